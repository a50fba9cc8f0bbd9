#include "app/portfolio/foliowx.h"

#include <cstring>
#include <list>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/menu.h>

#include "app/datastore/sortimages.h"
#include "app/portfolio/foliotabs.h"
#include "app/shell/mainframe.h"
#include "app/shell/panetoolbars.h"
#include "app/shell/tavrinapp.h"
#include "app/workspace/wschartscore.h"
#include "halvex/event.h"
#include "platform/msgsink.h"
#include "platform/wxids.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/proplisttag.h"
#include "uihelpers/zypclipboard.h"

using namespace wsfolio;

namespace {

constexpr const wchar_t* kClipFormat = L"ZURezavCBFormat";

bool ClipboardHasFolder() {
  wxClipboardLocker lock;
  return !!lock && wxTheClipboard->IsSupported(wxDataFormat(wxString(kClipFormat)));
}

}  // namespace

CWSFolioPane::CWSFolioPane(CWSFolioView& core) : CWSExplorerView(core), m_folio(core) {
  for (int i = 0; i < kLists; ++i) m_tags[i] = PropListTag(this, 0xF0110000u, i, "WSFolio!");
}

CWSFolioPane::~CWSFolioPane() {
  m_props.Release();
  m_peer.reset();
  m_modelPeer.reset();
  if (m_folio.peerParent == this) m_folio.peerParent = nullptr;
  m_folio.waitCursor = nullptr;
}

const wchar_t* CWSFolioPane::Module(const wchar_t* handler) const {
  static thread_local std::wstring text;
  text = std::wstring(m_folio.IsModel() ? L"CWSModelView::" : L"CWSFolioView::") + handler;
  return text.c_str();
}

bool CWSFolioPane::Create(wxWindow* parent, int id) {
  if (!CWSExplorerView::Create(parent, id)) return false;
  CZypmsgTreeCtrl* tree = GetTree();
  auto& filters = tree->GetListZypmsgFilters();
  filters.clear();
  for (const wchar_t* f : {L"$Folder", L"$DataSet", L"$ShadeSet", L"$Root"}) filters.push_back(f);
  GetToolBar()->AddSeparator();
  if (m_folio.IsModel())
    CWSModelViewMenuButton().AddTo(GetToolBar(), CommandWxId(ID_SORT_ALPHA), "Sort");
  else
    CWSFolioViewMenuButton().AddTo(GetToolBar(), CommandWxId(ID_SORT_ALPHA), "Sort");
  GetToolBar()->Realize();
  ShowSortImage(GetToolBar(), CommandWxId(ID_SORT_ALPHA), m_folio.SortOptionCommand());
  // bound after the base: these run first and skip what they leave to it
  Bind(wxEVT_MENU, &CWSFolioPane::OnMenu, this);
  Bind(wxEVT_UPDATE_UI, &CWSFolioPane::OnUpdateUI, this);
  tree->Bind(wxEVT_CONTEXT_MENU, &CWSFolioPane::OnContext, this);
  tree->Bind(wxEVT_TREE_END_LABEL_EDIT, &CWSFolioPane::OnEndLabel, this);
  tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, &CWSFolioPane::OnActivated, this);
  tree->Bind(wxEVT_TREE_SEL_CHANGED, &CWSFolioPane::OnSelChanged, this);
  // each pane's named peer map
  if (!m_folio.IsModel())
    m_peer = std::make_unique<CWSFolioPeer>(this, 1, m_folio);
  else
    m_modelPeer = std::make_unique<CWSModelPeer>(this, 1, static_cast<CWSModelView&>(m_folio));
  m_folio.waitCursor = [](bool on) {
    if (on)
      wxBeginBusyCursor();
    else
      wxEndBusyCursor();
  };
  postApp = [](UINT m, WPARAM w, LPARAM l) { PostThreadMessage(CWndApp_GetMainThreadId(), m, w, l); };
  return true;
}

std::uint64_t CWSFolioPane::Selected(bool& isRoot, bool& any) const {
  const wxTreeItemId item = GetTree()->GetSelection();
  any = item.IsOk();
  isRoot = any && item == GetTree()->GetRootItem();
  return any ? GetTree()->GetItemZypos(item) : 0;
}

void CWSFolioPane::ShowProperties(UINT command, std::uint64_t pos, bool isRoot) {
  Zypevent_Guard(Module(L"OnWSFolioProperties"), [&] {
    const Cmd cmd = CommandOf(command, m_folio.IsModel());
    int which = 0;
    switch (cmd) {
      case Cmd::FolderProperties: which = 1; break;
      case Cmd::AccountProperties: which = 2; break;
      case Cmd::TransactionsProperties: which = 3; break;
      case Cmd::ContractProperties: which = 4; break;
      default: break;
    }
    // the attachment's list is one list whatever the click; the others record their item
    const std::uint64_t item = which == 0 ? 0 : pos;
    CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
    // the list already on show for this item stays as it is
    if (pane && m_props.IsLoaded(this, m_tags[which]) && m_listItem[which] == item) return;
    m_shown = m_folio.PropertiesFor(cmd, pos, isRoot);
    if (!pane) return;
    m_props.Release();
    pane = m_props.CreatePropList(this, m_tags[which], kPropertiesSink);
    if (!pane) return;
    m_listItem[which] = item;
    if (!m_shown.combo.empty()) pane->SetComboTag(m_shown.combo.c_str());
    CMFCPropertyGridProperty* group = pane->AddGroup_HEADING(nullptr, m_shown.heading.c_str(), m_shown.headingHelp.c_str());
    for (const PropRow& row : m_shown.rows) pane->AddGroup(group, row.value.c_str(), row.name.c_str(), row.help.c_str());
  });
}

void CWSFolioPane::Sort(UINT command) {
  bool isRoot = false, any = false;
  const std::uint64_t pos = Selected(isRoot, any);
  const std::uint32_t flags = m_folio.SortCommand(command, pos, isRoot);
  // the button shows the option in force, with or without an item to sort
  if (SortCommandSticks(command)) ShowSortImage(GetToolBar(), CommandWxId(ID_SORT_ALPHA), m_folio.SortOptionCommand());
  if (!flags || !any) return;
  const std::vector<std::wstring> groups = SortGroups(flags, m_folio.IsModel());
  const std::list<std::wstring> markers(groups.begin(), groups.end());
  CZypmsgTreeCtrl_Sort4Folder(*GetTree(), GetTree()->GetSelection(), flags, markers, 0xFFFFFFFFu);
}

void CWSFolioPane::RunCommand(UINT command) {
  bool isRoot = false, any = false;
  const std::uint64_t pos = Selected(isRoot, any);
  CZypmsgTreeCtrl* tree = GetTree();
  const wxTreeItemId item = tree->GetSelection();
  const bool model = m_folio.IsModel();
  const Cmd cmd = CommandOf(command, model);
  if (cmd != Cmd::Release && cmd != Cmd::Properties && cmd != Cmd::NoHandler &&
      !m_folio.IsCommandEnabled(command, pos, isRoot, any, Env{CTavrinApp::m_cfZURezav != 0, true}))
    return;
  auto reselect = [&] {
    if (item.IsOk()) tree->SelectItem(item);
  };
  switch (cmd) {
    case Cmd::SortTypes:
    case Cmd::SortAlpha:
    case Cmd::SortFolders:
    case Cmd::SortAccess: Sort(command); return;
    case Cmd::Release:
      if (m_folio.ConfirmRelease() && postFrame)
        postFrame(model ? appmsg::kDropModelPane : appmsg::kDropFolioPane, PaneWindowParam(this), m_folio.Store() ? 1 : 0);
      return;
    case Cmd::Configure: m_folio.Configure(); return;
    case Cmd::Save: {
      wxBusyCursor wait;
      m_folio.SaveAttachmentMgr();
      return;
    }
    case Cmd::Defrag: {
      wxBusyCursor wait;
      tree->RecyleThisObject();
      if (!m_folio.Store()->Save(nullptr, true)) Zypevent::ThrowZypevent();
      RefreshView();
      return;
    }
    case Cmd::AssertValid: {
      wxBusyCursor wait;
      m_folio.AssertValidStore();
      return;
    }
    case Cmd::Properties:
    case Cmd::AccountProperties:
    case Cmd::TransactionsProperties:
    case Cmd::ContractProperties:
    case Cmd::FolderProperties: {
      // the account, transactions and contract lists take the item under the mouse
      std::uint64_t at = pos;
      bool atRoot = isRoot;
      if (!model && (cmd == Cmd::AccountProperties || cmd == Cmd::TransactionsProperties || cmd == Cmd::ContractProperties))
        if (wxTreeItemId hot = tree->GetCursorItem(); hot.IsOk()) {
          at = tree->GetItemZypos(hot);
          atRoot = hot == tree->GetRootItem();
        }
      ShowProperties(command, at, atRoot);
      return;
    }
    case Cmd::NewAccount:
      if (m_folio.NewAccount() == kIdOk) {
        tree->Expand(tree->GetRootItem());
        QevmsgField root(*m_folio.Store());
        if (root.r_Desc().GetCount())
          if (wxTreeItemId made = tree->MappedItem(root.r_Desc().GetAt(root.r_Desc().GetCount() - 1).GetZypos()); made.IsOk()) {
            tree->SelectItem(made);
            wxCommandEvent next(wxEVT_MENU, CommandWxId(IdOf(Cmd::EditAccount, model)));
            wxPostEvent(this, next);
          }
      }
      return;
    case Cmd::EditAccount:
      if (m_folio.EditAccount(pos) == kIdOk) reselect();
      return;
    case Cmd::Rename:
      tree->SetFocus();
      if (any) tree->EditLabel(item);
      return;
    case Cmd::Remove:
      if (m_folio.ItemRemove(pos, isRoot) && item.IsOk()) tree->Delete(item);
      return;
    case Cmd::EditTransactions:
      if (m_folio.EditTransactions(pos) == kIdOk) reselect();
      return;
    case Cmd::EditDividends:
      if (m_folio.EditDividends(pos) == kIdOk) reselect();
      return;
    case Cmd::ViewTransactions:
    case Cmd::ViewDividends:
      if (postApp) postApp(m_folio.ViewMessage(cmd), static_cast<WPARAM>(storeid::Of(m_folio.Store())), static_cast<LPARAM>(pos));
      return;
    case Cmd::ParseTrans: m_folio.ParseTrans(pos); return;
    case Cmd::ParseDivns: m_folio.ParseDivns(pos); return;
    case Cmd::Buy:
    case Cmd::Sell: m_folio.ContractNew(pos, cmd == Cmd::Sell); return;
    case Cmd::ContractEdit:
      m_folio.ContractEdit(pos);
      reselect();
      return;
    case Cmd::ContractRemove:
      if (m_folio.ContractRemove(pos) && item.IsOk()) tree->Delete(item);
      return;
    case Cmd::PaymentNew: m_folio.PaymentNew(pos); return;
    case Cmd::PaymentEdit:
      if (m_folio.PaymentEdit(pos) == kIdOk) reselect();
      return;
    case Cmd::PaymentRemove:
      if (m_folio.PaymentRemove(pos) && item.IsOk()) tree->Delete(item);
      return;
    case Cmd::Copy: {
      tree->SelectCutItem(wxTreeItemId());
      wxBusyCursor wait;
      QevmsgField field = m_folio.CopyField(pos, isRoot);
      if (field.IsField()) Zypmsg_Copy2Clipboard(nullptr, CTavrinApp::m_cfZURezav, field);
      return;
    }
    case Cmd::Paste: {
      QevmsgField clip;
      if (!Zypmsg_Clipboard2Paste(nullptr, CTavrinApp::m_cfZURezav, clip)) return;
      m_folio.PasteField(pos, isRoot, clip);
      return;
    }
    case Cmd::NewFolder:
      if (m_folio.NewFolder(pos, isRoot) && any) tree->Expand(item);
      return;
    case Cmd::Import: {
      wxFileDialog dlg(this, "Import Dataset", CWndApp_ChooserFolder(L"Kelm#Dataset"), wxEmptyString,
                       "Workspace Dataset import files (.Kelm#Dataset)|*.Kelm#Dataset|Workspace Dataset import files "
                       "(.Kelm#Shades)|*.Kelm#Shades|All Files (*.*)|*.*",
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST);
      if (dlg.ShowModal() != wxID_OK) return;
      CWndApp_RememberChooserFolder(L"Kelm#Dataset", dlg.GetPath().ToStdWstring());
      if (!m_folio.ImportFile(pos, dlg.GetPath().ToStdWstring()).empty() && item.IsOk()) tree->Expand(item);
      return;
    }
    case Cmd::Export: {
      QevmsgField node = tree->GetItemItem(item);
      wxFileDialog dlg(this, "Export Dataset", CWndApp_ChooserFolder(L"Kelm#Dataset"),
                       wxString(node.c_name()) + ".Kelm#Dataset",
                       "Workspace Dataset import files (.Kelm#Dataset)|*.Kelm#Dataset|All Files (*.*)|*.*",
                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
      if (dlg.ShowModal() != wxID_OK) return;
      CWndApp_RememberChooserFolder(L"Kelm#Dataset", dlg.GetPath().ToStdWstring());
      wxBusyCursor wait;
      m_folio.ExportFile(pos, dlg.GetPath().ToStdWstring());
      return;
    }
    default: return;
  }
}

void CWSFolioPane::OnMenu(wxCommandEvent& e) {
  const UINT command = CommandFromWxId(e.GetId());
  if (command == static_cast<UINT>(CWSExplorerView::kCmdRelease)) {
    try {
      RunCommand(IdOf(Cmd::Release, m_folio.IsModel()));
    } catch (...) {
      Zypevent_ReportCaught(Module(L"OnReleaseAttachment"));
    }
    return;
  }
  const Cmd cmd = CommandOf(command, m_folio.IsModel());
  // the base's own toolbar commands (save, check, new folder) stay its
  if (cmd == Cmd::None || cmd == Cmd::NoHandler) {
    e.Skip();
    return;
  }
  try {
    RunCommand(command);
  } catch (...) {
    Zypevent_ReportCaught(Module(L"OnCommand"));
  }
}

void CWSFolioPane::OnUpdateUI(wxUpdateUIEvent& e) {
  const UINT command = CommandFromWxId(e.GetId());
  if (command == static_cast<UINT>(CWSExplorerView::kCmdRelease)) {
    e.Enable(true);
    return;
  }
  if (CommandOf(command, m_folio.IsModel()) == Cmd::None) {
    e.Skip();
    return;
  }
  bool isRoot = false, any = false;
  const std::uint64_t pos = Selected(isRoot, any);
  Env env{CTavrinApp::m_cfZURezav != 0, false};
  if (CommandOf(command, m_folio.IsModel()) == Cmd::Paste) env.clipboardData = ClipboardHasFolder();
  e.Enable(m_folio.IsCommandEnabled(command, pos, isRoot, any, env));
  if (command >= ID_SORT_TYPES && command <= ID_SORT_ACCESS) e.Check(m_folio.IsSortChecked(command, pos, isRoot));
}

std::vector<std::pair<UINT, std::wstring>> CWSFolioPane::MenuFor(const wxTreeItemId& item) const {
  const bool model = m_folio.IsModel();
  ItemKind kind = ItemKind::None;
  if (item.IsOk()) kind = m_folio.KindOf(GetTree()->GetItemZypos(item), item == GetTree()->GetRootItem());
  const int popup = PopupFor(kind, model);
  std::vector<std::pair<UINT, std::wstring>> out;
  for (const MenuEntry& entry : ContextMenu(model))
    if (entry.popup == popup) out.emplace_back(entry.id, entry.id ? entry.text : L"");
  return out;
}

void CWSFolioPane::OnContext(wxContextMenuEvent& e) {
  CZypmsgTreeCtrl* tree = GetTree();
  const wxPoint at = e.GetPosition();
  tree->SetFocus();
  if (at == wxDefaultPosition) return;  // from the keyboard: the focus only
  int flags = 0;
  const wxTreeItemId hit = tree->HitTest(tree->ScreenToClient(at), flags);
  if (hit.IsOk())
    tree->SelectItem(hit);
  else if (m_folio.IsModel())
    tree->UnselectAll();
  wxMenu menu;
  bool lastSeparator = true;
  for (const auto& [id, text] : MenuFor(hit)) {
    if (!id) {
      if (!lastSeparator) menu.AppendSeparator();
      lastSeparator = true;
      continue;
    }
    if (id >= ID_SORT_TYPES && id <= ID_SORT_ACCESS)
      menu.AppendCheckItem(CommandWxId(id), wxString(text));
    else
      menu.Append(CommandWxId(id), wxString(text));
    lastSeparator = false;
  }
  const ItemKind kind = hit.IsOk() ? m_folio.KindOf(tree->GetItemZypos(hit), hit == tree->GetRootItem()) : ItemKind::None;
  if (HasSortMenu(kind)) {
    auto* sort = new wxMenu;
    for (const MenuEntry& entry : SortMenu()) sort->AppendCheckItem(CommandWxId(entry.id), wxString(entry.text));
    menu.AppendSubMenu(sort, "Sort");
  }
  PopupMenu(&menu, ScreenToClient(at));
}

void CWSFolioPane::OnEndLabel(wxTreeEvent& e) {
  if (e.IsEditCancelled()) return;
  if (!m_folio.RenameItem(GetTree()->GetItemZypos(e.GetItem()), e.GetLabel().ToStdWstring())) e.Veto();
}

void CWSFolioPane::DoubleClickItem(const wxTreeItemId& item) {
  try {
    CZypmsgTreeCtrl* tree = GetTree();
    if (!item.IsOk()) return;
    const std::uint64_t pos = tree->GetItemZypos(item);
    const auto d = m_folio.DoubleClickAction(pos, item == tree->GetRootItem());
    if (!d.handled) return;
    const std::uint64_t previous = m_folio.BoldItem();
    if (previous)
      if (wxTreeItemId old = tree->MappedItem(previous); old.IsOk()) tree->SetItemBold(old, false);
    m_folio.SetBoldItem(pos);
    tree->SetItemBold(item, true);
    tree->SelectItem(item);
    if (d.message && postApp) postApp(d.message, static_cast<WPARAM>(storeid::Of(m_folio.Store())), static_cast<LPARAM>(pos));
    if (d.command) {
      wxCommandEvent cmd(wxEVT_MENU, CommandWxId(d.command));
      wxPostEvent(this, cmd);
    }
  } catch (...) {
    Zypevent_ReportCaught(Module(L"OnNMDblclk"));
  }
}

void CWSFolioPane::OnActivated(wxTreeEvent& e) { DoubleClickItem(e.GetItem()); }

void CWSFolioPane::OnSelChanged(wxTreeEvent& e) {
  e.Skip();
  CZypmsgTreeCtrl* tree = GetTree();
  const wxTreeItemId item = e.GetItem();
  const bool isRoot = item.IsOk() && item == tree->GetRootItem();
  const std::uint64_t pos = item.IsOk() ? tree->GetItemZypos(item) : 0;
  ShowProperties(m_folio.ClickCommand(pos, isRoot), pos, isRoot);
}

// --- registration -------------------------------------------------------------------------------------

void RegisterPortfolioPanes() {
  FolioPaneMaker() = [](Asker& asker, WorkspaceDocument& workspace) -> std::unique_ptr<CAttachPaneCore> {
    return std::make_unique<CWSFolioView>(asker, workspace);
  };
  ModelPaneMaker() = [](Asker& asker, WorkspaceDocument& workspace) -> std::unique_ptr<CAttachPaneCore> {
    return std::make_unique<CWSModelView>(asker, workspace);
  };
  CMainFrame::PaneWindowMaker previous = CMainFrame::PaneWindowFactory();
  CMainFrame::PaneWindowFactory() = [previous](CAttachPaneCore& pane, Asker& asker, wxWindow* parent,
                                               int id) -> CWSExplorerView* {
    auto* folio = dynamic_cast<CWSFolioView*>(&pane);
    if (!folio) return previous ? previous(pane, asker, parent, id) : nullptr;
    auto* view = new CWSFolioPane(*folio);
    if (!view->Create(parent, id)) {
      delete view;
      return nullptr;
    }
    return view;
  };
  RegisterPortfolioTemplates();
}
