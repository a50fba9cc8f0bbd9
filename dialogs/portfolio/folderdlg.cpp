// The folder dialogs.
#include "dialogs/portfolio/folderdlg.h"

#include "dialogs/portfolio/foliotree.h"

// Edits three account attributes of a folder that is searched for from the node given, by its
// marker. OnInitDialog finds the folder and copies the attributes into members, DoDataExchange
// moves them to and from the boxes, and OnOK writes them back to the same folder. The derived
// dialogs differ only in marker, dialog number, captions and whether the title follows typing.
// m_folder stays void when the search fails, and the later steps depend on that.
FolioFolderDlg::FolioFolderDlg(const QevmsgField& node, const wchar_t* marker, wxWindow* parentWnd)
    : m_marker(marker), m_parentWnd(parentWnd) {
  m_start.Seat(node);
}

// Returned by value; each Def keeps its result in a static, so the reference it hands out stays
// valid.
DlgDef FolioFolderDlg::MakeDef(int idd, const wchar_t* caption, const wchar_t* group, bool titleFollows) {
  return DlgDef{idd,
                caption,
                {
                    {0, CtlKind::Group, group},
                    {2104, CtlKind::Label, L"Account Id:"},
                    {kAccId, CtlKind::Edit, L"", 127, 0, titleFollows},
                    {2106, CtlKind::Label, L"Account Name:"},
                    {kAccName, CtlKind::Edit, L"", 127, 0, titleFollows},
                    {2108, CtlKind::Label, L"HIN:"},
                    {kHin, CtlKind::Edit, L"", 127, 0, titleFollows},
                    {0, CtlKind::Group, L""},
                    {1, CtlKind::Button, L"OK"},
                    {2, CtlKind::Button, L"Cancel"},
                },
                DlgKeys::Frame};
}

bool FolioFolderDlg::OnInitDialog() {
  ReadCaption();
  Guard(L"OnInitDialog", [&] {
    QevmsgField found = folio::FindFolder(m_start, m_marker, Module(L"SynchroniseFolders"));
    // The members stay empty and the dialog still opens, with blank boxes.
    if (found.IsVoid()) return;
    m_folder.Seat(found);
    const QevmsgAttr& a = m_folder.r_Attr();
    // Each attribute name is paired with the member it fills. An absent attribute leaves its
    // member empty and is not created by reading.
    for (auto [name, into] : {std::pair{L"AccId", &m_accId}, std::pair{L"AccNam", &m_accName}, std::pair{L"HIN", &m_hin}}) {
      QevmsgObject v = a.SelectObject(name);
      if (!v.IsVoid()) *into = QevmsgField(v).c_wstr();
    }
  });
  // Outside the Guard, so the boxes and the title are set even when the search or the reading has
  // failed.
  DoDataExchange(false);
  DoStatusUpdate();
  return true;
}

bool FolioFolderDlg::DoDataExchange(bool save) {
  return Exchange(save, kAccId, m_accId) && Exchange(save, kAccName, m_accName) && Exchange(save, kHin, m_hin);
}

// Reads the boxes first so that the title carries the account id as typed, then shows the members
// again.
void FolioFolderDlg::DoStatusUpdate() {
  DoDataExchange(true);
  for (int id : {kAccId, kAccName, kHin}) Ctl().Enable(id, true);
  Ctl().SetTitle(m_caption + L" - " + m_accId);
  DoDataExchange(false);
}

bool FolioFolderDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  // opened where no folder is (the callers never do): nothing to write, the dialog closes
  if (m_folder.IsVoid()) return true;
  // The result of Guard is the answer to OK, so a failed write is not reported as success.
  return Guard(L"OnOK", [&] {
    dlgframe::WriteAttrText(m_folder, L"AccId", m_accId);
    dlgframe::WriteAttrText(m_folder, L"AccNam", m_accName);
    dlgframe::WriteAttrText(m_folder, L"HIN", m_hin);
  });
}

CWSFolioTransactionDlg::CWSFolioTransactionDlg(const QevmsgField& node, wxWindow* parentWnd)
    : FolioFolderDlg(node, folio::kTransaction, parentWnd) {}

const DlgDef& CWSFolioTransactionDlg::Def() const {
  // The true is what sets this dialog apart from the other two: its edit boxes are marked so that
  // the title follows them.
  static const DlgDef def =
      MakeDef(2022, L"Portfolio Account - Transactions Configuration", L"Transaction Account Details:", true);
  return def;
}

CWSFolioDividendsDlg::CWSFolioDividendsDlg(const QevmsgField& node, const QevmsgField*, wxWindow* parentWnd)
    : FolioFolderDlg(node, folio::kDividends, parentWnd) {}

const DlgDef& CWSFolioDividendsDlg::Def() const {
  static const DlgDef def =
      MakeDef(2026, L"Transaction Account Management Dialog", L"Dividend Account Details:", false);
  return def;
}

// Searches for the same marker as the portfolio transactions dialog; only the dialog number,
// caption and title flag differ.
CWSModelTransactionDlg::CWSModelTransactionDlg(const QevmsgField& node, const QevmsgField*, wxWindow* parentWnd)
    : FolioFolderDlg(node, folio::kTransaction, parentWnd) {}

const DlgDef& CWSModelTransactionDlg::Def() const {
  static const DlgDef def = MakeDef(2045, L"Modelling Account - Transactions Configuration Dialog",
                                    L"Transaction Account Details:", false);
  return def;
}
