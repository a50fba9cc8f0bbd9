// The account dialogs.
#include "dialogs/portfolio/accountdlg.h"

#include "dialogs/portfolio/foliotree.h"
#include "halvex/event.h"
#include "platform/text.h"

// Lets the user name and describe an account, and writes it to the tree only on OK. The
// constructor takes an existing account or starts a detached one, and having no parent is what
// later marks it as new. OnInitDialog reads the node into m_name and m_description, DoDataExchange
// carries them to and from the controls, and OnOK checks the name before Place writes. The
// portfolio and modelling dialogs share all of this and differ in their definition and their
// duplicate-name text.
FolioAccountDlg::FolioAccountDlg(const QevmsgField& parentNode, const QevmsgField* account, wxWindow* parentWnd)
    : m_parentWnd(parentWnd) {
  m_parent.Seat(parentNode);
  if (account && !account->IsVoid())
    m_account.Seat(*account);
  else
    m_account.Seat(QevmsgField(L""));  // belongs to no tree until OK places it
}

// The kind word is set into both notes: "portfolio" gives "to satisfy portfolio requirements."
DlgDef FolioAccountDlg::MakeDef(int idd, const wchar_t* caption, const wchar_t* kindWord) {
  const std::wstring word(kindWord);
  return DlgDef{idd,
                caption,
                {
                    {0, CtlKind::Label, L"Account name: "},
                    {kName, CtlKind::Edit, L"", 127, 0, true},
                    {0, CtlKind::Label, L"Description"},
                    {kDescription, CtlKind::Edit, L"", 255, 0, true},
                    {0, CtlKind::Group, L"ACCOUNT MANAGEMENT NOTES:"},
                    {0, CtlKind::Note,
                     L"1. Create accounts as deemed necessary to satisfy " + word + L" requirements."},
                    {0, CtlKind::Note, L"2. Reference accounts as per " + word + L" markups explorer."},
                    {0, CtlKind::Group, L""},
                    {1, CtlKind::Button, L"OK"},
                    {2, CtlKind::Button, L"Cancel"},
                },
                DlgKeys::ClassLibrary};
}

const DlgDef& CWSFolioAccountDlg::Def() const {
  // Built on the first call and kept, so the returned reference stays valid.
  static const DlgDef def = MakeDef(2019, L"Workspace Portfolio Account Configuration Dialog", L"portfolio");
  return def;
}

const DlgDef& CWSModelAccountDlg::Def() const {
  static const DlgDef def = MakeDef(2027, L"Workspace Modelling Account Configuration Dialog", L"modelling");
  return def;
}

bool FolioAccountDlg::OnInitDialog() {
  ReadCaption();
  Guard(L"OnInitDialog", [&] {
    m_description = dlgframe::DeclareAttrText(m_account, folio::kDescription, L"");
    m_name = m_account.c_name();
  });
  DoStatusUpdate();
  return true;
}

bool FolioAccountDlg::DoDataExchange(bool save) {
  // A failed exchange of the name stops here and leaves the description unexchanged.
  return Exchange(save, kName, m_name) && Exchange(save, kDescription, m_description);
}

bool FolioAccountDlg::NameTaken(const std::wstring& name) const {
  const QevmsgDesc& d = m_parent.r_Desc();
  for (std::uint32_t i = 0, n = d.GetCount(); i < n; ++i) {
    QevmsgField child = d.GetAt(i);
    // Skipping the account itself lets it keep its name or change only the case, "Broker" to
    // "broker". Children of any kind count, not just accounts.
    if (!child.IsSame(m_account) && plat::iequals(std::wstring_view(child.c_name()), name)) return true;
  }
  return false;
}

bool FolioAccountDlg::OnOK() {
  // Must come first, as the check below reads m_name.
  if (!DoDataExchange(true)) return false;
  // A name taken by another child of the root is refused for a new account and for a renamed one
  // alike: trades are filed into the first account of a name.
  if (NameTaken(m_name)) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"%s", Module(L"OnOK").c_str())
        ->Message(L"%s", DuplicateText())
        ->Cancel(true);
    // Returns before Place, so a refused name leaves the tree unchanged.
    return false;
  }
  return Guard(L"OnOK", [&] { Place(); });
}

void FolioAccountDlg::Place() {
  if (!m_account.HasParent()) {
    m_account.c_name(m_name.c_str(), 0);
    QevmsgField placed(m_parent.r_Desc().PushBack(m_account));
    if (placed.IsVoid()) Zypevent::ThrowZypevent();
    // From here on the account is the node in the tree, so the description, markers and folders
    // below are written there.
    m_account.Seat(placed);
  }
  // For an existing account this is the rename; a new one already has the name.
  m_account.c_name(m_name.c_str(), 0);
  dlgframe::WriteAttrText(m_account, folio::kDescription, m_description);
  m_account.r_Attr().DeclareItem(folio::kAccount);
  m_account.r_Attr().DeclareItem(folio::kFolder);
  struct Folder {
    const wchar_t* name;
    const wchar_t* marker;
    bool details;
  };
  for (const Folder& f : {Folder{L"Transactions", folio::kTransaction, true}, Folder{L"Positions", folio::kPosition, false},
                          Folder{L"Dividends", folio::kDividends, true}}) {
    QevmsgField folder(m_account.DeclareItem(f.name));
    if (folder.IsVoid()) Zypevent::ThrowZypevent();
    folder.r_Attr().DeclareItem(folio::kFolder);
    folder.r_Attr().DeclareItem(f.marker);
    // Positions stops here, with its two markers; only Transactions and Dividends get the account
    // details.
    if (!f.details) continue;
    dlgframe::DeclareAttrText(folder, L"AccId", L"<AccountId>");
    dlgframe::DeclareAttrText(folder, L"AccNam", L"<Name>");
    dlgframe::DeclareAttrText(folder, L"HIN", L"HIN");
  }
}
