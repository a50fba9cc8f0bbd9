// The workspace, scan and script-map dialogs.
#include "dialogs/workspace/wsdlgs.h"

#include <cstdio>

#include "halvex/event.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"

namespace {
// Lets the user edit nodes of a message tree through four dialogs: the workspace configuration, a
// folder, a scan item and a script map. OnInitDialog reads the node into members, DoDataExchange
// moves members to the controls (false) or back (true), and OnOK writes members to the node. The
// three dialogs based on WsNodeDlg can also create a node: it stays detached until AppendIfNew
// puts it under the parent and seats m_node on the added one, so that call has to come before the
// attribute writes. Work on the tree runs inside Guard, and a name clash is reported through
// Report.
void Report(const std::wstring& module, const std::wstring& text) {
  Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module.c_str())->Message(L"%s", text.c_str())->Cancel(true);
}
// Descendant `from` renamed to `to` unless `to` exists already.
void MoveDesc(QevmsgField& node, const wchar_t* from, const wchar_t* to) {
  // With both names present neither is touched, so content already under `to` is kept. Once
  // renamed, a further call finds no `from` and does nothing.
  if (node.r_Desc().Exists(from) && !node.r_Desc().Exists(to)) QevmsgRefactor_Rename(node, from, to);
}
}  // namespace

WsNodeDlg::WsNodeDlg(const QevmsgField& parent, const QevmsgField* node, wxWindow* parentWnd)
    : m_parentWnd(parentWnd) {
  m_parent.Seat(parent);
  // A null pointer and a void field both mean a new node. It gets an empty name and no parent, and
  // the missing parent is how OnOK later tells a new node from an existing one.
  if (node && !node->IsVoid())
    m_node.Seat(*node);
  else
    m_node = QevmsgField(L"");
}

// A node that already has a parent passes at once, so callers can run this on each OK; the
// duplicate check is for new nodes. It compares m_name, so the controls must have been read with
// DoDataExchange(true) first.
bool WsNodeDlg::AppendIfNew(const std::wstring& duplicate) {
  if (m_node.HasParent()) return true;
  if (m_parent.r_Desc().Exists(m_name.c_str())) {
    Report(Module(L"OnOK"), duplicate);
    return false;
  }
  // The node takes its name while still detached, so it enters the parent's list under the name
  // just checked.
  m_node.c_name(m_name.c_str(), 0);
  QevmsgField added = m_parent.r_Desc().PushBack(m_node);
  // A void field means the append failed. Leaving here keeps m_node on the detached node, and the
  // caller's ok flag stays false.
  if (added.IsVoid()) Zypevent::ThrowZypevent();
  // From here on m_node is the node in the parent's tree. Without this the callers' following
  // writes would go to the detached one, and a second OK would try to append again.
  m_node.Seat(added);
  return true;
}

// ---- workspace configuration -------------------------------------------------------------------

CWSChartsConfigDlg::CWSChartsConfigDlg(const QevmsgField& config, wxWindow* parentWnd) : m_parentWnd(parentWnd) {
  m_config.Seat(config);
  // A default the owner may replace after construction. OnCommand tests it before the call, so an
  // emptied function makes the Test buttons post nothing.
  postUrl = [](const std::wstring& url) { CWndApp_PostHtmlURL(url.c_str(), 0); };
}

const DlgDef& CWSChartsConfigDlg::Def() const {
  // Built on the first call and shared by all instances, so nothing belonging to one node may go
  // in here. Values reach the controls through DoDataExchange, which finds them by the k... ids;
  // the labels and groups have id 0 and are not exchanged.
  static const DlgDef def{
      2014,
      L"Workspace Explorer Configuration Dialog",
      {
          {0, CtlKind::Label, L"Workspace name:"},
          {kName, CtlKind::Edit, L"", 127},
          {0, CtlKind::Label, L"Description:"},
          {kDescription, CtlKind::Edit, L"", 127},
          {0, CtlKind::Group, L"External web site URL integration:"},
          {0, CtlKind::Label, L"Broker URL:"},
          {kBroker, CtlKind::Edit, L"", 255},
          {kTestBroker, CtlKind::Button, L"Test"},
          {0, CtlKind::Label, L"News Feed #1 URL:"},
          {kNews1, CtlKind::Edit, L"", 255},
          {kTestNews1, CtlKind::Button, L"Test"},
          {0, CtlKind::Label, L"News Feed #2 URL:"},
          {kNews2, CtlKind::Edit, L"", 255},
          {kTestNews2, CtlKind::Button, L"Test"},
          {0, CtlKind::Label, L"News Feed #3 URL:"},
          {kNews3, CtlKind::Edit, L"", 255},
          {kTestNews3, CtlKind::Button, L"Test"},
          {0, CtlKind::Group, L""},
          {0, CtlKind::Note, L"NOTES:"},
          {0, CtlKind::Note, L"1. Should workspaces be exchanged, consideration should be given to your data privacy."},
          {1, CtlKind::Button, L"OK"},
          {2, CtlKind::Button, L"Cancel"},
      },
      DlgKeys::Frame};
  return def;
}

bool CWSChartsConfigDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    // Takes effect on opening, so Cancel does not bring the key back. The same holds for the
    // CustomTA keys below.
    m_config.r_Attr().Delete(L"Monitor4Update");
    m_description = dlgframe::DeclareAttrText(m_config, L"Description", L"<Description>");
    m_broker = dlgframe::DeclareAttrText(m_config, L"StockTradingURL", kDefaultBroker);
    m_news[0] = dlgframe::DeclareAttrText(m_config, L"NewsFeedURL1", L"");
    m_news[1] = dlgframe::DeclareAttrText(m_config, L"NewsFeedURL2", L"");
    m_news[2] = dlgframe::DeclareAttrText(m_config, L"NewsFeedURL3", L"");
    for (const wchar_t* old : {L"CustomTA1", L"CustomTA2", L"CustomTA3"}) m_config.r_Attr().Delete(old);
  });
  // DoStatusUpdate builds the title from m_caption, so the caption has to be read before it.
  ReadCaption();
  DoStatusUpdate();
  return true;
}

bool CWSChartsConfigDlg::DoDataExchange(bool save) {
  // the workspace name is shown only
  if (!save) Exchange(false, kName, m_workspaceName);
  // The chain stops at the first field that fails, and the members after it keep their former
  // values. Callers therefore give up when a save returns false.
  return Exchange(save, kDescription, m_description) && Exchange(save, kBroker, m_broker) &&
         Exchange(save, kNews1, m_news[0]) && Exchange(save, kNews2, m_news[1]) && Exchange(save, kNews3, m_news[2]);
}

void CWSChartsConfigDlg::DoStatusUpdate() {
  DoDataExchange(false);
  // OnOK does not write the workspace name, so its box is disabled to show that typing there has
  // no effect.
  Ctl().Enable(kName, false);
  Ctl().SetTitle(m_caption + L" - " + m_workspaceName);
}

// The controls are read first, so a Test button posts the address as it stands in the box, even if
// it has not been saved. For example kTestNews2 picks m_news[1]. Other ids leave url null and only
// refresh the controls. The node itself is not touched.
void CWSChartsConfigDlg::OnCommand(int id) {
  const std::wstring* url = nullptr;
  if (!DoDataExchange(true)) return;
  switch (id) {
    case kTestBroker: url = &m_broker; break;
    case kTestNews1: url = &m_news[0]; break;
    case kTestNews2: url = &m_news[1]; break;
    case kTestNews3: url = &m_news[2]; break;
    default: break;
  }
  // as typed: placeholders such as <stockcode> are the browser tab's to fill
  if (url && postUrl) postUrl(*url);
  DoDataExchange(false);
}

bool CWSChartsConfigDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  // No step in here can decline, so Guard's own result serves as the answer. The other dialogs
  // need a separate flag because AppendIfNew can refuse.
  return Guard(L"OnOK", [&] {
    dlgframe::WriteAttrText(m_config, L"Description", m_description);
    dlgframe::WriteAttrText(m_config, L"StockTradingURL", m_broker);
    dlgframe::WriteAttrText(m_config, L"NewsFeedURL1", m_news[0]);
    dlgframe::WriteAttrText(m_config, L"NewsFeedURL2", m_news[1]);
    dlgframe::WriteAttrText(m_config, L"NewsFeedURL3", m_news[2]);
  });
}

// ---- workspace folder --------------------------------------------------------------------------

const DlgDef& CWSChartsConfigFolderDlg::Def() const {
  static const DlgDef def{2044,
                          L"Workspace Explorer Folder Configuration Dialog",
                          {
                              {0, CtlKind::Label, L"Folder name: "},
                              {kName, CtlKind::Edit, L"", 127, 0, true},
                              {0, CtlKind::Label, L"Description:"},
                              {kDescription, CtlKind::Edit, L"", 255, 0, true},
                              {1, CtlKind::Button, L"OK"},
                              {2, CtlKind::Button, L"Cancel"},
                          },
                          DlgKeys::ClassLibrary};
  return def;
}

bool CWSChartsConfigFolderDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    m_description = dlgframe::DeclareAttrText(m_node, L"Description", L"Description");
    // A new node was created with an empty name, so the name box starts empty.
    m_name = m_node.c_name();
  });
  ReadCaption();
  DoStatusUpdate();
  return true;
}

bool CWSChartsConfigFolderDlg::DoDataExchange(bool save) {
  return Exchange(save, kName, m_name) && Exchange(save, kDescription, m_description);
}

bool CWSChartsConfigFolderDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  // A return inside the lambda leaves the lambda and not OnOK. The flag is set as the last step,
  // so a refused name or an exception on the way both give false and the dialog is not accepted.
  bool ok = false;
  Guard(L"OnOK", [&] {
    if (!AppendIfNew(L"Workspace folder name already exists")) return;
    // AppendIfNew has already named a new node; this line is what renames an existing one.
    m_node.c_name(m_name.c_str(), 0);
    dlgframe::WriteAttrText(m_node, L"Description", m_description);
    ok = true;
  });
  return ok;
}

// ---- scan item ---------------------------------------------------------------------------------

const DlgDef& CWSChartsEAdvisorScanDlg::Def() const {
  static const DlgDef def{
      2042,
      L"Workspace Python Scanning Configuration Dialog",
      {
          {0, CtlKind::Label, L"Scan name:"},
          {kName, CtlKind::Edit, L"", 127, 0, true},
          {0, CtlKind::Label, L"Description:"},
          {kDescription, CtlKind::Edit, L"", 255, 0, true},
          {kCopyrightOn, CtlKind::Check, L"Copyright stamp:", 0, 0, true},
          {kCopyright, CtlKind::Edit, L"", 31},
          {0, CtlKind::Label, L"Datasets Folder:"},
          {kFolder, CtlKind::Edit, L"", 255, 0, true},
          {kFolderBtn, CtlKind::Button, L"..."},
          {0, CtlKind::Label, L"Scanning script:"},
          {kScript, CtlKind::Edit, L"", 255, 0, true},
          {kScriptBtn, CtlKind::Button, L"..."},
          {0, CtlKind::Note, L"SCAN MANAGEMENT NOTES:"},
          {0, CtlKind::Note, L"1. Select or drop the datasets folder from the Datastore explorer."},
          {0, CtlKind::Note, L"2. Select or drop the scanning script from the Python advisors map explorer."},
          {1, CtlKind::Button, L"OK"},
          {2, CtlKind::Button, L"Cancel"},
      },
      DlgKeys::ClassLibrary};
  return def;
}

bool CWSChartsEAdvisorScanDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    m_description = dlgframe::DeclareAttrText(m_node, L"Description", L"Description");
    m_name = m_node.c_name();
    m_copyright = dlgframe::DeclareAttrText(m_node, L"CopyrightStamp", L"Your Copyright");
    m_node.r_Attr().Delete(L"CopyrightStamp@Check");
    m_copyrightOn = chartdlg::CopyrightCheck(m_node).c_int() != 0;
    m_description = dlgframe::DeclareAttrText(m_node, L"Description", L"Description");
    m_folder = dlgframe::DeclareAttrText(m_node, L"DatasetFolder", L"<DatasetFolder>");
    m_script = dlgframe::DeclareAttrText(m_node, L"EAdvisorScan", L"<PythonScanScript>");
    // The file path has no control of its own. It comes from the node, changes when a script is
    // selected in OnCommand, and is offered to callers through ScriptFile().
    m_file = dlgframe::DeclareAttrText(m_node, L"EAdvisorFile", L"<PythonScanFile>");
    // This removes a descendant. The attribute of the same name, read above, is a separate item
    // and stays.
    m_node.r_Desc().Delete(L"DatasetFolder");
  });
  ReadCaption();
  DoStatusUpdate();
  return true;
}

bool CWSChartsEAdvisorScanDlg::DoDataExchange(bool save) {
  return Exchange(save, kName, m_name) && Exchange(save, kDescription, m_description) &&
         ExchangeCheck(save, kCopyrightOn, m_copyrightOn) && Exchange(save, kCopyright, m_copyright) &&
         Exchange(save, kFolder, m_folder) && Exchange(save, kScript, m_script);
}

void CWSChartsEAdvisorScanDlg::DoStatusUpdate() {
  DoDataExchange(false);
  // The stamp text can be edited only while the stamp is switched on. The flag comes from the node
  // or from the last save exchange.
  Ctl().Enable(kCopyright, m_copyrightOn);
  Ctl().SetTitle(m_caption + L" - " + m_name);
}

void CWSChartsEAdvisorScanDlg::OnCommand(int id) {
  if (id != kFolderBtn && id != kScriptBtn) return;
  // Keeps what has been typed so far: DoStatusUpdate at the end writes the members back over the
  // controls and would otherwise undo it.
  if (!DoDataExchange(true)) return;
  CWSDataExplorerDlg sel;
  sel.m_pListZypmsgMgr = m_pListZypmsgMgr;
  sel.SetSelectedItemPath(m_folder);
  sel.m_listFilters.push_back(id == kFolderBtn ? L"$QVStore" : L"$WSAdvisors");
  // With no runner set, or any result but OK, the folder, script and file keep their values.
  if (runSelection && runSelection(sel) == dlgframe::kIdOk) {
    if (id == kFolderBtn) {
      m_folder = sel.GetSelectedItemPath();
    } else {
      m_script = sel.GetSelectedItemPath();
      // a script node holds its file's path as its value
      const QevmsgField script(sel.GetSelectedObject());
      const wchar_t* file = script.IsField() ? script.c_wstr() : nullptr;
      // A selection that is not a field, or has no text, clears the path, so the former script's
      // file is not left beside the new script.
      m_file = file ? file : L"";
    }
  }
  DoStatusUpdate();
}

bool CWSChartsEAdvisorScanDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  bool ok = false;
  Guard(L"OnOK", [&] {
    // Tested before AppendIfNew, because afterwards the node has a parent and would look like an
    // existing one.
    if (!m_node.HasParent()) {
      if (!AppendIfNew(L"Python Advisor scan name already exists")) return;
      // The rename must come before the declaration below. With EAscan already there, MoveDesc
      // would leave OHLCv in place.
      MoveDesc(m_node, L"OHLCv", L"EAscan");
      m_node.r_Desc().DeclareItem(L"EAscan", QevmsgData(L"EAscan", hvx::kWText2), 0);
    }
    // Outside the branch above, so existing scans that still carry the old name are converted on
    // their next OK too.
    MoveDesc(m_node, L"PythonScript", L"EAdvisorScan");
    m_node.c_name(m_name.c_str(), 0);
    dlgframe::WriteAttrText(m_node, L"Description", m_description);
    dlgframe::WriteAttrText(m_node, L"DatasetFolder", m_folder);
    dlgframe::WriteAttrText(m_node, L"EAdvisorScan", m_script);
    dlgframe::WriteAttrText(m_node, L"EAdvisorFile", m_file);
    dlgframe::WriteAttrText(m_node, L"CopyrightStamp", m_copyright);
    // Stored as 1 or 0; OnInitDialog reads it back by comparing with 0.
    chartdlg::CopyrightCheck(m_node).SetData(QevmsgData(std::int32_t{m_copyrightOn ? 1 : 0}));
    m_node.r_Attr().Delete(L"EA");
    ok = true;
  });
  return ok;
}

// ---- script map --------------------------------------------------------------------------------

const DlgDef& CMapEAdvisorsDlg::Def() const {
  static const DlgDef def{2030,
                          L"Python Automation Folder Map Dialog",
                          {
                              {0, CtlKind::Label, L"Map name: "},
                              {kName, CtlKind::Edit, L"", 127, 0, true},
                              {0, CtlKind::Label, L"Hints && Notes::"},
                              {kHints, CtlKind::Memo, L"", 1023, 0, true},
                              {0, CtlKind::Label, L"Mapped Folder:"},
                              {kFolder, CtlKind::Edit, L"", 127, 0, true},
                              {kFolderBtn, CtlKind::Button, L"..."},
                              {1, CtlKind::Button, L"OK"},
                              {2, CtlKind::Button, L"Cancel"},
                          },
                          DlgKeys::DialogOnly};
  return def;
}

bool CMapEAdvisorsDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    m_hints = dlgframe::DeclareAttrText(m_node, L"Description", L"<Description>");
    m_name = m_node.c_name();
    // The key is spelled this way in OnOK as well. Changing one place alone would lose sight of
    // folders already stored.
    m_folder = dlgframe::DeclareAttrText(m_node, L"MappeDirectory", L"<Folder>");
  });
  ReadCaption();
  DoStatusUpdate();
  return true;
}

bool CMapEAdvisorsDlg::DoDataExchange(bool save) {
  return Exchange(save, kName, m_name) && Exchange(save, kHints, m_hints) && Exchange(save, kFolder, m_folder);
}

void CMapEAdvisorsDlg::DoStatusUpdate() {
  DoDataExchange(false);
  // Id 1 is the OK button. A new map has an empty name, so it opens with OK disabled.
  Ctl().Enable(1, !m_name.empty() && !m_folder.empty());
  Ctl().SetTitle(m_caption + L" - " + m_name);
}

void CMapEAdvisorsDlg::OnCommand(int id) {
  if (id != kFolderBtn || !DoDataExchange(true)) return;
  std::wstring path;
  // A cancelled choice or an empty path keeps the present folder. The update below runs either
  // way, so a name typed before the button was pressed now counts towards enabling OK.
  if (Ctl().ChooseFolder(L"Select Python Advisors script Folder", path) && !path.empty()) m_folder = path;
  DoStatusUpdate();
}

bool CMapEAdvisorsDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  // the OK button is disabled then; Return reaching OK some other way changes nothing
  if (m_name.empty() || m_folder.empty()) return false;
  bool ok = false;
  Guard(L"OnOK", [&] {
    if (!m_node.HasParent()) {
      if (!AppendIfNew(plat::wformat(L"Advisors map name[%s] already exists", m_name.c_str()))) return;
      // The two marker attributes are set once, when the map is created, and after the append so
      // that they land on the node in the parent's tree.
      m_node.r_Attr().DeclareItem(L"$EAMap", QevmsgData(std::int32_t{0}), 0);
      m_node.r_Attr().DeclareItem(L"$Folder", QevmsgData(std::int32_t{0}), 0);
    }
    m_node.c_name(m_name.c_str(), 0);
    dlgframe::WriteAttrText(m_node, L"Description", m_hints);
    dlgframe::WriteAttrText(m_node, L"MappeDirectory", m_folder);
    // The folder is kept twice, as an attribute and as the node's own value, so code that changes
    // one must change the other.
    m_node.SetData(QevmsgData(m_folder, hvx::kWText2));
    ok = true;
  });
  return ok;
}
