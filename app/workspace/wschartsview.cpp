/*
 * Joins a workspace tree, its toolbar, menus, keys and clipboard to a core object that decides
 * what each command may do. User actions mostly arrive as menu events: OnUpdate asks the core
 * whether a command is enabled, and OnCommand reads the caret's position, calls the core and then
 * brings the tree, bold mark and properties list up to date. Items travel as 64-bit store
 * positions, zero meaning no item, and are looked up again in the tree after steps that may
 * replace tree items. Create has to succeed before RefreshView connects the tree to a store;
 * ResetView undoes that connection.
 */
#include "app/shell/viewrequests.h"
#include "app/workspace/wschartsview.h"

#include <algorithm>

#include <cstdio>
#include <cstring>

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "app/shell/panetoolbars.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/wxfilechooser.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "platform/sinkpump.h"
#include "platform/ui/icons.h"
#include "platform/wxids.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/zypclipboard.h"

using namespace wsch;

BEGIN_ZYPEER_MSGMAP(CWSChartsView) END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(CWSChartsView) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(CWSChartsView) END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(CWSChartsView)
  ZYP_ON_SNC_FIELD(kPropsSinkCode, On_ZypmsgProperties)
END_ZYPEER_SNKMAP()

namespace {

// The tree's images, in the order ImageOf numbers them.
const char* const kImages[kImageCount] = {"workspace",     "workspace",     "workspace",   "chart-candles",
                                          "folder",        "folder-open",   "workspace",   "chart-pfigure",
                                          "scanner",       "chart-template", "pfigure-template"};

// Both OnCommand and OnUpdate pass on events whose id fails this test. The sign check comes first,
// so a negative id is rejected before the cast could turn it into a large unsigned value.
bool IsPaneCommand(int id) {
  const std::vector<UINT>& ids = PaneCommands();
  return id > 0 && std::find(ids.begin(), ids.end(), static_cast<UINT>(id)) != ids.end();
}

// Gives OnCommand's catch block the name to report for a failed command. Ids without a case of
// their own, such as ID_WS_SAVE or ID_RENAME, are reported under the default name.
const wchar_t* ModuleOf(int id) {
  switch (id) {
    case ID_WS_CONFIG: return L"CWSChartsView::OnWSChartsConfig";
    case ID_WS_ASSERTVALID: return L"CWSChartsView::OnFileWSChartsAssertValid";
    case ID_NEW_FOLDER: return L"CWSChartsView::OnNewFolder";
    case ID_NEW_OHLCV: return L"CWSChartsView::OnNewOHLCvChart";
    case ID_NEW_PFIGURE: return L"CWSChartsView::OnNewPFigureChart";
    case ID_NEW_SEASONAL: return L"CWSChartsView::OnNewSeasonalChart";
    case ID_NEW_SCANNER: return L"CWSChartsView::OnNewScanner";
    case ID_FOLDER_CONFIG: return L"CWSChartsView::OnFolderConfig";
    case ID_CONFIG_OHLCVS:
    case ID_CONFIG_PFIGURE:
    case ID_CONFIG_SCANNER:
    case ID_CONFIG_ITEM: return L"CWSChartsView::OnItemConfig";
    case ID_VIEW_OHLCVS:
    case ID_VIEW_PFIGURE:
    case ID_VIEW_SCANNER: return L"CWSChartsView::OnViewItem";
    case ID_EDIT_COPY: return L"CWSChartsView::OnEditCopy";
    case ID_EDIT_PASTE: return L"CWSChartsView::OnEditPaste";
    case ID_REMOVE:
    case ID_REMOVE2: return L"CWSChartsView::OnItemRemove";
    case ID_IMPORT: return L"CWSChartsView::OnItemImport";
    case ID_EXPORT_FOLDER:
    case ID_EXPORT_OHLCVS:
    case ID_EXPORT_PFIGURE:
    case ID_EXPORT_SCANNER:
    case ID_EXPORT_ITEM: return L"CWSChartsView::OnItemExport";
    case ID_SORT_TYPES:
    case ID_SORT_ALPHA:
    case ID_SORT_FOLDERS:
    case ID_SORT_ACCESS: return L"CWSChartsView::Sort4Folder";
    default: return L"CWSChartsView::OnWSChartProperties";
  }
}

}  // namespace

// A position that is zero or no longer a field in the store leaves the item untouched. The upgrade
// runs before ImageOf, so the image is chosen from the upgraded node; the HasParent test keeps the
// root out of the upgrade.
std::int64_t CWSChartsTree::RefreshZypmsg(const wxTreeItemId& item) {
  ZypmsgMgr* store = GetZypmsgMgr();
  const std::uint64_t pos = GetItemZypos(item);
  if (!store || !pos || !store->IsField(pos)) return 0;
  QevmsgField node = store->Zypos2Field(pos);
  if (node.HasParent() && (HasMarker(node, kCharts) || HasMarker(node, kRatio))) UpgradeChartItem(node);
  const int image = ImageOf(node, IsExpanded(item));
  SetItemImage(item, image, wxTreeItemIcon_Normal);
  // The selected state has an image of its own, so both are set; otherwise a selected folder would
  // keep its old picture when opened.
  SetItemImage(item, image, wxTreeItemIcon_Selected);
  return 0;
}

// m_ownChooser is declared before m_core and so is built first, which matters because m_core's
// initialiser dereferences it. It stays null when the caller passes a chooser, and that chooser is
// not owned here.
CWSChartsView::CWSChartsView(WorkspaceDocument& workspace, Asker* asker, CFileChooser* chooser)
    : m_ownChooser(chooser ? nullptr : std::make_unique<CWxFileChooser>()),
      m_workspace(workspace),
      m_core(asker ? *asker : MessageBoxAsker(), chooser ? *chooser : *m_ownChooser),
      m_images(16, 16, true, kImageCount) {
  m_core.SetWorkspace(&m_workspace);
  m_core.postThread = [](UINT msg, WPARAM w, LPARAM l) { PostThreadMessage(CWndApp_GetMainThreadId(), msg, w, l); };
  // The core knows positions, not tree items, so a sort comes back through this callback to the
  // window that can map one to the other.
  m_core.sortFolder = [this](std::uint64_t pos, std::uint32_t flags, const std::list<std::wstring>& markers) {
    SortItem(pos, flags, markers);
  };
  m_core.waitCursor = [](bool on) {
    // wx treats an end without a matching begin as an error, hence the check that a busy cursor is
    // on.
    if (on) wxBeginBusyCursor();
    else if (wxIsBusy()) wxEndBusyCursor();
  };
}

// The null checks cover a view whose Create was not called or failed early. The broadcasts
// registered in Create are cancelled here, so none is sent to a destroyed view.
CWSChartsView::~CWSChartsView() {
  m_props.Release();
  if (m_pump) CZypropertiesWnd::DetachDefaultWnd(m_pump->handle());
  CWnd_BCastCancel(this);
  if (m_tree) m_tree->RecyleThisObject();
  ZypmsgForgetTarget(this);
}

// This is the handle of the message pump, not of the wx panel, and it is null until Create has
// made the pump.
HWND CWSChartsView::GetSafeHwnd() const { return m_pump ? m_pump->handle() : nullptr; }

bool CWSChartsView::Create(wxWindow* parent) {
  if (!wxPanel::Create(parent, kPaneId)) return false;
  // Messages sent to the pump's handle end up in WindowProc; its result is dropped here.
  m_pump = std::make_unique<plat::WxSinkPump>(this, [this](const MSG& m) { WindowProc(m.message, m.wParam, m.lParam); });
  m_core.owner = this;
  // Only the view's own file dialog gets this panel as parent. With a caller's chooser
  // m_ownChooser is null, the cast gives null and nothing is set.
  if (auto* chooser = dynamic_cast<CWxFileChooser*>(m_ownChooser.get())) chooser->SetParent(this);
  // An icon's index in m_images is its place in kImages, so "folder" is 4 and "folder-open" is 5.
  // Each bitmap has to match the 16 by 16 size the list was built with.
  for (const char* name : kImages) m_images.Add(icons::Get(name, 16).GetBitmap(wxSize(16, 16)));
  m_toolbar = new CWSChartsViewToolBar(this);
  m_toolbar->SetOwnerPane(this);
  m_toolbar->AddTool(CommandWxId(ID_NEW_FOLDER), "New Folder", icons::Get("folder-new", 16), "New Folder");
  m_toolbar->AddTool(CommandWxId(ID_WS_SAVE), "Save", icons::Get("document-save", 16), "Save the workspace");
  m_toolbar->Realize();
  // The panel is the parent, so wx destroys the tree and toolbar with it and the raw pointers own
  // nothing. wxTR_EDIT_LABELS is what lets the rename commands open an edit field.
  m_tree = new CWSChartsTree(this, kTreeId, wxDefaultPosition, wxDefaultSize,
                             wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS);
  m_tree->SetImageList(&m_images);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_toolbar, 0, wxEXPAND);
  // The one pixel border leaves room for the frame that OnPaint draws round the tree.
  sizer->Add(m_tree, 1, wxEXPAND | wxALL, 1);
  SetSizer(sizer);
  Bind(wxEVT_MENU, &CWSChartsView::OnCommand, this);
  Bind(wxEVT_UPDATE_UI, &CWSChartsView::OnUpdate, this);
  Bind(wxEVT_PAINT, &CWSChartsView::OnPaint, this);
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) {
    if (m_tree) m_tree->SetFocus();
  });
  // These handlers are bound on the tree itself because mouse and key events do not travel up to
  // the parent panel.
  m_tree->Bind(wxEVT_CONTEXT_MENU, &CWSChartsView::OnContextMenu, this);
  m_tree->Bind(wxEVT_KEY_DOWN, &CWSChartsView::OnKey, this);
  m_tree->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CWSChartsView::OnBeginLabel, this);
  m_tree->Bind(wxEVT_TREE_END_LABEL_EDIT, &CWSChartsView::OnEndLabel, this);
  m_tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, &CWSChartsView::OnActivated, this);
  m_tree->Bind(wxEVT_LEFT_UP, &CWSChartsView::OnClick, this);
  m_tree->Bind(wxEVT_TREE_ITEM_EXPANDED, &CWSChartsView::OnExpandChange, this);
  m_tree->Bind(wxEVT_TREE_ITEM_COLLAPSED, &CWSChartsView::OnExpandChange, this);
  CWnd_BCastRegister(this, appmsg::kItemActive, TRUE);
  CWnd_BCastRegister(this, appmsg::kSaveAllPanes, TRUE);
  return true;
}

// Starts from an empty tree each time, so it serves for a first open as well as for a store that
// was replaced or defragmented. Without a store it stops after setting the plain caption.
void CWSChartsView::RefreshView() {
  m_tree->RecyleThisObject();
  m_tree->DeleteAllItems();
  m_boldPos = 0;
  m_core.SetStore(m_workspace.store);
  // Clears the record of the list last shown; otherwise ShowProperties could take a list of the
  // previous store for the current one.
  m_core.ForgetShown();
  ZypmsgMgr* store = m_core.Store();
  m_caption = kCaption;
  if (onCaption) onCaption(m_caption);
  if (!store) return;
  if (store->GetZypos()) {
    m_tree->Connect(store, store->GetZypos(), m_tree->GetSafeHwnd(), 6, 6);
    if (wxTreeItemId root = m_tree->GetRootItem(); root.IsOk()) {
      m_tree->SetItemImage(root, ImageOf(*store, false));
      m_tree->Expand(root);
    }
    CZypropertiesWnd::EmptyDefaultWnd();
    // Queued, so the command is handled after this refresh has returned to the event loop. wx
    // takes ownership of the event and deletes it.
    wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, kCmdProperties));
  }
}

void CWSChartsView::ResetView() {
  // The session is written first, while the tree still has its items and the core still has its
  // store; after the steps below there would be nothing left to write.
  if (m_tree && m_tree->GetHandle() && m_core.Store())
    if (const wxTreeItemId root = m_tree->GetRootItem(); root.IsOk()) CZypmsgTreeCtrl_SerialiseSession(*m_tree, root);
  if (m_tree) {
    m_tree->RecyleThisObject();
    m_tree->DeleteAllItems();
  }
  m_boldPos = 0;
  m_core.SetStore(nullptr);
  m_core.ForgetShown();
  m_caption = kCaption;
  if (onCaption) onCaption(m_caption);
}

// Returns zero when there is no tree or no selection, so callers can pass the result on without
// testing for an item.
std::uint64_t CWSChartsView::CaretPos() const {
  const wxTreeItemId item = m_tree ? m_tree->GetSelection() : wxTreeItemId();
  return item.IsOk() ? m_tree->GetItemZypos(item) : 0;
}

// Called after core calls that may have changed the bold item. m_boldPos is the item marked last
// time and the core holds the wanted one, so the old mark goes before the new one is set.
void CWSChartsView::ApplyBold() {
  // The root stays bold even when it stops being the bold item; any other item goes back to normal
  // weight.
  if (const wxTreeItemId old = m_boldPos ? m_tree->MappedItem(m_boldPos) : wxTreeItemId(); old.IsOk())
    m_tree->SetItemBold(old, old == m_tree->GetRootItem());
  m_boldPos = m_core.BoldItem();
  if (const wxTreeItemId item = m_boldPos ? m_tree->MappedItem(m_boldPos) : wxTreeItemId(); item.IsOk())
    m_tree->SetItemBold(item, true);
}

// Sorting can replace tree items, so the expanded state is read before it and restored after it,
// and the bold mark is applied again.
void CWSChartsView::SortItem(std::uint64_t pos, std::uint32_t flags, const std::list<std::wstring>& markers) {
  const wxTreeItemId item = m_tree->MappedItem(pos);
  if (!item.IsOk()) return;
  const bool open = m_tree->IsExpanded(item);
  CZypmsgTreeCtrl_Sort4Folder(*m_tree, item, flags, markers, 0xFFFFFFFFu);
  if (open) m_tree->Expand(item);
  ApplyBold();
}

LRESULT CWSChartsView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // wParam carries the id of the store and lParam the position of the active item in it.
  if (message == appmsg::kItemActive) {
    // a store closed since the broadcast finds nothing: no item stays bold
    m_core.OnActiveTab(storeid::Find(static_cast<std::uint64_t>(wParam)), static_cast<std::uint64_t>(lParam));
    ApplyBold();
  } else if (message == appmsg::kSaveAllPanes) {
    wxBusyCursor wait;  // the application's save command saves the workspace
  }
  return 0;
}

// The core gets the first chance to open the item. If it declines, a folder is expanded or
// collapsed instead, and the result stays false.
bool CWSChartsView::OpenCaretItem() {
  const wxTreeItemId item = m_tree->GetSelection();
  if (!item.IsOk()) return false;
  bool opened = false;
  Zypevent_Guard(L"CWSChartsView::OnNMDblclk", [&] {
    const std::uint64_t pos = m_tree->GetItemZypos(item);
    opened = m_core.OnDoubleClick(pos);
    if (opened) ApplyBold();
    else if (IsFolder(m_core.Node(pos))) m_tree->Toggle(item);
  });
  return opened;
}

void CWSChartsView::OnActivated(wxTreeEvent& e) {
  // OpenCaretItem works on the selection, so the activated item has to be selected first.
  if (e.GetItem().IsOk() && e.GetItem() != m_tree->GetSelection()) m_tree->SelectItem(e.GetItem());
  OpenCaretItem();
}

void CWSChartsView::OnClick(wxMouseEvent& e) {
  e.Skip();
  int flags = 0;
  const wxTreeItemId hit = m_tree->HitTest(e.GetPosition(), flags);
  // Only a hit on the icon or label selects. A hit elsewhere in the row, such as on the expand
  // button, still supplies the position for the properties below.
  if (hit.IsOk() && (flags & wxTREE_HITTEST_ONITEM)) m_tree->SelectItem(hit);
  const std::uint64_t pos = hit.IsOk() ? m_tree->GetItemZypos(hit) : 0;
  const UINT cmd = ClickPropertiesOf(m_core.Node(pos));
  // Deferred until the tree has finished with the click. The position is captured rather than the
  // tree item, which might be gone by then.
  CallAfter([this, cmd, pos] { ShowProperties(cmd, pos); });
}

// Runs after the item has changed state, so RefreshZypmsg sees the new IsExpanded value and picks
// the open or closed image.
void CWSChartsView::OnExpandChange(wxTreeEvent& e) {
  e.Skip();
  if (e.GetItem().IsOk()) m_tree->RefreshZypmsg(e.GetItem());
}

void CWSChartsView::OnPaint(wxPaintEvent&) {
  // The paint DC has to be created even when there is no tree to frame, because a paint handler
  // without one leaves the area invalid and Windows keeps asking for it again.
  wxPaintDC dc(this);
  if (!m_tree) return;
  // Grown by one pixel on each side to fall on the sizer's border: a tree at (1, 30) sized 100 by
  // 200 gives a frame at (0, 29) sized 102 by 202.
  const wxRect r = m_tree->GetRect().Inflate(1);
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(r);
}

void CWSChartsView::ShowProperties(UINT cmd, std::uint64_t pos) {
  Zypevent_Guard(L"CWSChartsView::OnWSChartProperties", [&] {
    CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
    if (!pane) return;
    // The workspace list belongs to no item, so one fixed position keeps the shown test below from
    // depending on what the caller passed.
    if (cmd == ID_PROPS_WORKSPACE) pos = 0;
    const GUID& tag = m_core.ListTag(cmd);
    // Both tests are needed: the GUID tells whether the pane still carries this kind of list, and
    // the core remembers which item it was filled for.
    if (std::memcmp(&pane->GetGuid(), &tag, sizeof(GUID)) == 0 && m_core.IsShown(cmd, pos)) return;
    const PropList list = m_core.BuildProperties(cmd, pos);
    m_props.Release();
    pane = m_props.CreatePropList(this, tag, kPropsSinkCode);
    if (!pane) return;
    pane->SetComboTag(list.combo.c_str());
    // Marked only once the pane exists, so a failed creation is tried again next time. It comes
    // before the heading test, so a list without a heading counts as shown too.
    m_core.MarkShown(cmd, pos);
    if (list.heading.empty()) return;
    CMFCPropertyGridProperty* group = pane->AddGroup_HEADING(nullptr, list.heading.c_str(), list.headingDescription.c_str());
    for (const PropRow& row : list.rows)
      pane->AddGroup(group, row.value.c_str(), row.label.c_str(), row.description.c_str());
    // Lists of the workspace or a folder never switch the tab; an item's list does so only for the
    // item that is currently bold.
    if (cmd != ID_PROPS_WORKSPACE && cmd != ID_PROPS_FOLDER && pos && pos == m_core.BoldItem())
      wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, ID_PROPERTIES_TAB));
  });
}

int CWSChartsView::On_ZypmsgProperties(QevmsgField*, std::uint64_t, std::int64_t) {
  // Window work belongs to the main thread, so when this check fails the call is handed over
  // through the main window before the pane is touched.
  if (!ZypeerContext(CWndApp_GetMainThreadId())) return ZypeerContextSwap(CWndApp_GetMainWindow(), kZypmsgSwapMessage);
  CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
  if (!pane) return 0;
  for (UINT cmd : {ID_PROPS_WORKSPACE, ID_PROPS_FOLDER, ID_PROPS_OHLCVS, ID_PROPS_SEASONAL})
    if (std::memcmp(&pane->GetGuid(), &m_core.ListTag(cmd), sizeof(GUID)) == 0) {
      Refresh();
      return 1;
    }
  return 0;
}

// The caller owns the returned menu. An entry with id zero is a separator, and lastSeparator
// starts true so that leading and repeated ones are dropped: separator, A, separator, separator, B
// becomes A, separator, B.
wxMenu* CWSChartsView::CreatePopup(int popup) {
  auto* menu = new wxMenu;
  bool lastSeparator = true;
  for (const MenuEntry& entry : ContextMenu()) {
    if (entry.popup != popup) continue;
    if (!entry.id) {
      if (!lastSeparator) menu->AppendSeparator();
      lastSeparator = true;
      continue;
    }
    menu->Append(CommandWxId(entry.id), wxString(entry.text));
    lastSeparator = false;
  }
  return menu;
}

void CWSChartsView::OnContextMenu(wxContextMenuEvent& e) {
  const wxPoint at = e.GetPosition();
  m_tree->SetFocus();
  if (at == wxDefaultPosition) return;  // from the keyboard: the focus only
  int flags = 0;
  const wxTreeItemId hit = m_tree->HitTest(m_tree->ScreenToClient(at), flags);
  // Popup 7 is for a click that hits no item; a hit replaces it with the popup of the item's kind,
  // and the root is always 0.
  int popup = 7;
  if (hit.IsOk() && (flags & (wxTREE_HITTEST_ONITEM | wxTREE_HITTEST_ONITEMRIGHT))) {
    m_tree->SelectItem(hit);
    popup = PopupOf(m_core.Node(m_tree->GetItemZypos(hit)));
    if (hit == m_tree->GetRootItem()) popup = 0;
    // With the selection cleared, CaretPos gives zero and the chosen command gets no item.
    if (popup == 6) m_tree->Unselect();
  } else {
    m_tree->Unselect();
  }
  // PopupMenu returns after the menu has closed and does not take ownership, so the pointer frees
  // it here. The point is converted for the panel, while HitTest above needed it relative to the
  // tree.
  std::unique_ptr<wxMenu> menu(CreatePopup(popup));
  PopupMenu(menu.get(), ScreenToClient(at));
}

void CWSChartsView::OnKey(wxKeyEvent& e) {
  const int key = e.GetKeyCode();
  // Escape drops the cut mark even while a label is being edited, and the edit control still
  // receives the key below.
  if (key == WXK_ESCAPE) m_tree->SelectCutItem(wxTreeItemId());
  if (m_tree->GetEditControl() && (key == WXK_RETURN || key == WXK_ESCAPE)) {
    e.Skip();  // the edit control takes it
    return;
  }
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    // The tree turns Enter into an activation, which runs the double-click action once.
    e.Skip();
    return;
  }
  if (key == WXK_F2) {
    wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, ID_RENAME2));
    return;
  }
  if (key == WXK_F6) {
    CZypmsgTreeCtrl_PrintItemAttr(*m_tree, stdout, m_tree->GetSelection());
    return;
  }
  e.Skip();
}

void CWSChartsView::OnBeginLabel(wxTreeEvent& e) {
  // The root's name is the workspace's: refused in place as the rename commands refuse it.
  if (!m_core.CanRename(m_tree->GetItemZypos(e.GetItem()))) e.Veto();
}

void CWSChartsView::OnEndLabel(wxTreeEvent& e) {
  if (e.IsEditCancelled()) return;
  // The tree shows the typed text unless the event is vetoed, so a name the core refuses falls
  // back to the old label.
  if (!m_core.Rename(m_tree->GetItemZypos(e.GetItem()), e.GetLabel().ToStdWstring())) e.Veto();
}

void CWSChartsView::Copy() {
  // The cut mark goes even when there turns out to be nothing to copy.
  m_tree->SelectCutItem(wxTreeItemId());
  QevmsgField block = m_core.CopyBlock(CaretPos());
  if (!block.IsField() || !CTavrinApp::m_cfWSCharts) return;
  wxBusyCursor wait;
  Zypmsg_Copy2Clipboard(GetSafeHwnd(), CTavrinApp::m_cfWSCharts, block);
}

void CWSChartsView::Paste() {
  const std::uint64_t pos = CaretPos();
  if (!CTavrinApp::m_cfWSCharts || !IsFolderOrItem(m_core.Node(pos))) return;
  wxBusyCursor wait;
  QevmsgField block(L"WSCharts");
  // The core is called only with a block that was read completely; a clipboard without this format
  // leaves the store unchanged.
  if (!Zypmsg_Clipboard2Paste(GetSafeHwnd(), CTavrinApp::m_cfWSCharts, block)) return;
  m_core.Paste(pos, block);
}

// Runs at once and returns when the command is done, unlike the events queued elsewhere in this
// class.
void CWSChartsView::RunCommand(int id) {
  wxCommandEvent e(wxEVT_MENU, id);
  OnCommand(e);
}

void CWSChartsView::OnCommand(wxCommandEvent& e) {
  const int id = static_cast<int>(CommandFromWxId(e.GetId()));
  if (!IsPaneCommand(id)) {
    e.Skip();
    return;
  }
  // Both are read once, before the command changes anything. The position stays usable for a new
  // lookup when the command causes the tree item to be replaced.
  const std::uint64_t pos = CaretPos();
  const wxTreeItemId caret = m_tree->GetSelection();
  try {
    switch (id) {
      case ID_WS_CONFIG:
        if (m_core.ConfigureWorkspace()) {
          // Without this, ShowProperties would find the workspace list already shown and keep the
          // old values.
          m_core.ForgetShown();
          ShowProperties(ID_PROPS_WORKSPACE, 0);
        }
        return;
      case ID_WS_SAVE: {
        if (!m_core.Store()) return;
        wxBusyCursor wait;
        // The expanded items are written before the core saves, so that the save includes them.
        if (wxTreeItemId root = m_tree->GetRootItem(); root.IsOk()) CZypmsgTreeCtrl_SerialiseSession(*m_tree, root);
        m_core.Save();
        return;
      }
      case ID_WS_ASSERTVALID: m_core.AssertValid(pos); return;
      case ID_WS_DEFRAG: {
        // Refused while an item is bold, that is, while the core still counts one as active.
        if (!m_core.Store() || m_core.BoldItem()) return;
        wxBusyCursor wait;
        // The tree is emptied before the store is defragmented, so no tree item holds a position
        // across it; RefreshView then builds the tree again.
        m_tree->RecyleThisObject();
        m_tree->DeleteAllItems();
        m_boldPos = 0;
        m_caption = kCaption;
        if (onCaption) onCaption(m_caption);
        m_core.Defragment();
        RefreshView();
        return;
      }
      case ID_NEW_FOLDER:
        if (m_core.NewFolder(pos) && caret.IsOk()) {
          // Pending changes are applied first, so the new folder is in the tree when its parent is
          // expanded.
          m_tree->DrainTriggers();
          m_tree->Expand(caret);
        }
        return;
      case ID_NEW_OHLCV:
      case ID_NEW_PFIGURE:
      case ID_NEW_SEASONAL:
      case ID_NEW_SCANNER: {
        if (!IsRootOrFolder(m_core.Node(pos))) return;
        const bool scanner = id == ID_NEW_SCANNER;
        if (!scanner) {
          // A new chart makes its parent the bold item before it is created; a scanner leaves the
          // bold mark alone.
          m_core.SetBoldItem(pos);
          ApplyBold();
        }
        const std::uint64_t made = m_core.NewItem(pos, static_cast<UINT>(id));
        m_tree->DrainTriggers();
        // The parent may have been replaced while the item was made, so it is looked up by
        // position, with the old tree item as fallback.
        if (caret.IsOk()) m_tree->Expand(m_tree->MappedItem(pos).IsOk() ? m_tree->MappedItem(pos) : caret);
        RunMsgPump2Completion();
        // A new chart becomes the selection, while a new scanner leaves the selection on its
        // parent.
        if (made && !scanner)
          if (wxTreeItemId item = m_tree->MappedItem(made); item.IsOk()) m_tree->SelectItem(item);
        if (made && scanner)
          if (wxTreeItemId item = m_tree->MappedItem(pos); item.IsOk()) m_tree->SelectItem(item);
        ApplyBold();
        return;
      }
      case ID_FOLDER_CONFIG:
        if (m_core.ConfigureFolder(pos)) {
          if (wxTreeItemId item = m_tree->MappedItem(pos); item.IsOk()) m_tree->SelectItem(item);
          CZypropertiesWnd::EmptyDefaultWnd();
          m_core.ForgetShown();
          ShowProperties(ID_PROPS_FOLDER, pos);
        }
        return;
      case ID_CONFIG_OHLCVS:
      case ID_CONFIG_PFIGURE:
      case ID_CONFIG_SCANNER:
      case ID_CONFIG_ITEM:
        if (m_core.ConfigureItem(pos)) m_core.ForgetShown();
        ApplyBold();
        return;
      case ID_VIEW_OHLCVS:
      case ID_VIEW_PFIGURE:
      case ID_VIEW_SCANNER: m_core.OnViewItem(pos); return;
      case ID_EDIT_CUT: return;
      case ID_EDIT_COPY: Copy(); return;
      case ID_EDIT_PASTE: Paste(); return;
      case ID_REMOVE:
      case ID_REMOVE2:
        // The callback lets the core have waiting messages and tree changes processed at the point
        // it chooses during the removal.
        m_core.Remove(pos, [this] {
          RunMsgPump2Completion();
          m_tree->DrainTriggers();
        });
        ApplyBold();
        return;
      case ID_RENAME:
      case ID_RENAME2:
        if (caret.IsOk() && m_core.CanRename(pos)) {
          m_tree->SetFocus();
          m_tree->EditLabel(caret);
        }
        return;
      case ID_IMPORT: m_core.Import(pos); return;
      case ID_EXPORT_FOLDER:
      case ID_EXPORT_OHLCVS:
      case ID_EXPORT_PFIGURE:
      case ID_EXPORT_SCANNER:
      case ID_EXPORT_ITEM: m_core.Export(pos); return;
      case ID_PROPS_WORKSPACE: ShowProperties(ID_PROPS_WORKSPACE, 0); return;
      case ID_PROPS_FOLDER: ShowProperties(ID_PROPS_FOLDER, IsFolder(m_core.Node(pos)) ? pos : 0); return;
      case ID_PROPS_OHLCVS:
      case ID_PROPS_PFIGURE:
      case ID_PROPS_SEASONAL:
      case ID_PROPS_SCANNER:
      case ID_PROPS_HOVER: {
        // These take the item under the mouse pointer.
        int flags = 0;
        const wxTreeItemId hit = m_tree->HitTest(m_tree->ScreenToClient(wxGetMousePosition()), flags);
        // With no item under the pointer, the caret's item is used instead.
        const std::uint64_t at = hit.IsOk() ? m_tree->GetItemZypos(hit) : pos;
        UINT cmd = static_cast<UINT>(id);
        if (id == ID_PROPS_HOVER) {
          const QevmsgField n = m_core.Node(at);
          cmd = IsCharts(n) ? ID_PROPS_OHLCVS : IsPFigure(n) ? ID_PROPS_PFIGURE : IsSeasonal(n) ? ID_PROPS_SEASONAL
                : IsScanner(n) ? ID_PROPS_SCANNER : 0;
          if (!cmd) return;
        }
        ShowProperties(cmd, at);
        return;
      }
      default:
        // The sort commands are tested as a range, so their ids have to stay contiguous from
        // ID_SORT_TYPES to ID_SORT_ACCESS.
        if (id >= static_cast<int>(ID_SORT_TYPES) && id <= static_cast<int>(ID_SORT_ACCESS)) {
          m_core.OnSortOrder(pos, static_cast<UINT>(id));
          m_toolbar->Refresh();
        }
        return;
    }
  } catch (...) {
    // Exceptions stop here instead of passing into the wx event loop; the report names the command
    // that failed.
    Zypevent_ReportCaught(ModuleOf(id));
  }
}

void CWSChartsView::OnUpdate(wxUpdateUIEvent& e) {
  const int id = static_cast<int>(CommandFromWxId(e.GetId()));
  if (!IsPaneCommand(id)) {
    e.Skip();
    return;
  }
  const std::uint64_t pos = CaretPos();
  const UINT cf = CTavrinApp::m_cfWSCharts;
  bool available = false;
  // The clipboard is read only for the paste command, since update events arrive often and for
  // each command separately.
  if (cf && id == ID_EDIT_PASTE) {
    QevmsgField probe(L"WSCharts");
    // Only whether the format is there: reading is cheap for a small block.
    available = Zypmsg_Clipboard2Paste(GetSafeHwnd(), cf, probe);
  }
  e.Enable(m_core.IsEnabled(static_cast<UINT>(id), pos, cf != 0, available));
  if (id >= static_cast<int>(ID_SORT_TYPES) && id <= static_cast<int>(ID_SORT_ACCESS)) e.Check(m_core.IsChecked(static_cast<UINT>(id), pos));
}
