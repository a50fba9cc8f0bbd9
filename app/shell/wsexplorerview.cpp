/*
 * Turns user input, frame messages and peer messages into calls on the pane's core, then brings
 * the tree into line with what the core answers. Tree items and store nodes are matched by 64-bit
 * positions, where 0 stands for no position. Create has to succeed before the tree is used, and
 * RefreshView then fills the tree from the core's store. Changes of the bold item follow one
 * order: read the core's old position, let the core take the new one, then call ApplyBold with the
 * old. Open folders outlive a closed store in one of two places, the store itself or a map held
 * for the session, depending on whether the store was modified.
 */
#include "app/shell/viewrequests.h"
#include "app/shell/wsexplorerview.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <vector>

#include <wx/imaglist.h>
#include <wx/menu.h>

#include "app/shell/panetoolbars.h"
#include "dialogs/frame/dlgframe.h"
#include "dialogs/sets/datedsets.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "platform/ui/icons.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/ctrlhelpers.h"
#include "uihelpers/proplisttag.h"

BEGIN_ZYPEER_MSGMAP(CWSExplorerView)
  ZYP_ON_MSG(L"WSEventsReg", On_WSEventsReg)
  ZYP_ON_MSG(L"WSEventsEdit", On_WSEventsEdit)
  ZYP_ON_MSG(L"WSEventsDelete", On_WSEventsDelete)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(CWSExplorerView) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(CWSExplorerView) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(CWSExplorerView) END_ZYPEER_CONMAP()

namespace {

// "WSEventsEdit" opens the event-set editor over the pane, its name preset to the set's; a set
// renamed there moves its page file in the markup folder's directory.
void InstallEventsetEditor() {
  // The hook is reached by reference through a static member, so what is assigned here serves
  // other panes too. The function captures nothing and is handed its pane at each call, so it
  // stays usable after the view that installed it is gone.
  CWSExplorerCore::EventsetEditor& hook = CWSExplorerCore::EventsetEditorHook();
  if (hook) return;  // one given already (tests record with their own)
  hook = [](CWSExplorerCore& pane, QevmsgField& parent, QevmsgField& set) {
    const std::wstring folder = pane.ItemFolder(parent);
    wxWindow* owner = nullptr;
    if (auto* attached = dynamic_cast<CAttachPaneCore*>(&pane))
      owner = attached->window;
    // Only OK marks the store as modified. The store is asked for after the dialog has returned,
    // and a pane without one is passed over.
    if (EditEventset(parent, set, set.c_name(), folder, owner) == dlgframe::kIdOk && pane.Store())
      pane.Store()->SetModified();
  };
}

// The open folders of stores closed unchanged (the record alone is no reason to write a file): kept
// for this session, by store file, as the items' positions parents first.
std::map<std::wstring, std::vector<std::uint64_t>>& SessionFolders() {
  static std::map<std::wstring, std::vector<std::uint64_t>> folders;
  return folders;
}

// Walks depth first and writes a parent before its children. A closed item ends the walk on its
// branch: with A open, B closed inside it and C open inside B, only A is recorded. An open item at
// position 0 is left out, but its children are still visited.
void CollectOpen(CZypmsgTreeCtrl& tree, const wxTreeItemId& item, std::vector<std::uint64_t>& out) {
  if (!item.IsOk() || !tree.IsExpanded(item)) return;
  if (const std::uint64_t pos = tree.GetItemZypos(item)) out.push_back(pos);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree.GetFirstChild(item, cookie); c.IsOk(); c = tree.GetNextChild(item, cookie))
    CollectOpen(tree, c, out);
}

}  // namespace

CWSExplorerView::CWSExplorerView(CAttachPaneCore& core) : m_core(core) {
  InstallEventsetEditor();
  // The first function captures this view, while the core is only referenced and may live longer.
  // The destructor therefore has to take both functions back.
  m_core.SetSinkOps(
      [this](std::uint32_t sink, std::uint32_t code, const QevmsgField& rec, std::uint64_t wp, std::int64_t lp) {
        PostZypeerSnc(sink, code, rec, wp, lp);
      },
      [](std::uint32_t sink) { return ZypmsgSinkIsValid(sink) != 0; });
}

// The core's callbacks are cleared while the view still exists, since one of them posts through
// it. The tree is null when Create was not called or stopped early, hence the test. The tree
// window itself is a child of the panel and is deleted by wxWidgets.
CWSExplorerView::~CWSExplorerView() {
  m_props.Release();
  m_core.SetSinkOps(nullptr, nullptr);
  if (m_tree) m_tree->RecyleThisObject();
  ZypmsgForgetTarget(this);
}

// A false return comes before the tree is made, so the methods that use the tree without a test
// must not be called after it.
bool CWSExplorerView::Create(wxWindow* parent, int id) {
  if (!wxPanel::Create(parent, id)) return false;
  auto* bar = new CClassToolBar;
  if (!bar->Create(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER))
    return false;
  m_toolbar = bar;
  m_toolbar->AddTool(wsexp::ID_NEW_FOLDER, "New Folder", icons::Get("folder-new", 16), "New folder");
  m_toolbar->AddTool(wsexp::ID_FILE_WSPACE_SAVE, "Save", icons::Get("document-save", 16), "Save the attachment");
  m_toolbar->AddTool(wsexp::ID_FILE_WSPACE_CHECK, "Check", icons::Get("check", 16), "Check the attachment");
  m_toolbar->AddTool(kCmdRelease, "Release", icons::Get("release", 16), "Release from Workspace");
  m_toolbar->Realize();
  m_tree = new CZypmsgTreeCtrl(this, 4, wxDefaultPosition, wxDefaultSize,
                               wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS);
  // The toolbar on top, the tree under it. A pane made short (a small main window) still gives the
  // tree the length of its scroll bars (GTK complains of a shorter one; a sizer would squeeze it).
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    const wxSize client = GetClientSize();
    const int bar = m_toolbar->GetBestSize().y;
    const int least = ScrollBarMinLength(this);
    m_toolbar->SetSize(0, 0, client.x, bar);
    // With a client area of 200 by 300 and a toolbar 30 high, the tree sits at 1, 31 and measures
    // 198 by 268, which leaves a one-pixel edge. At a height of 20 the sum gives -12, and the
    // scroll bar length is used instead.
    m_tree->SetSize(1, bar + 1, std::max(client.x - 2, least), std::max(client.y - bar - 2, least));
  });
  // the base's images; a derived pane with images of its own replaces them
  UseKindImages([this](const wxTreeItemId& item, bool expanded) {
    return m_core.ItemImage(m_tree->GetItemZypos(item), expanded);
  });
  // wxWidgets sends toolbar clicks with the same event type as menu commands, so this binding
  // serves the toolbar, the context menu and the rename command that OnKey posts.
  Bind(wxEVT_MENU, &CWSExplorerView::OnCommand, this);
  Bind(wxEVT_UPDATE_UI, &CWSExplorerView::OnUpdate, this);
  m_tree->Bind(wxEVT_CONTEXT_MENU, &CWSExplorerView::OnContextMenu, this);
  m_tree->Bind(wxEVT_KEY_DOWN, &CWSExplorerView::OnKey, this);
  m_tree->Bind(wxEVT_TREE_END_LABEL_EDIT, &CWSExplorerView::OnEndLabel, this);
  m_tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, &CWSExplorerView::OnDoubleClick, this);
  return true;
}

std::wstring CWSExplorerView::RefreshView() {
  m_tree->RecyleThisObject();
  m_tree->DeleteAllItems();
  // The items are gone and their bold with them, so the core's position is zeroed without
  // ApplyBold. A position left standing would also keep the defragment command from running.
  m_core.SetBoldItem(0);
  if (ZypmsgMgr* s = m_core.Store()) {
    // showing the folders as they were left open takes their marks off the nodes: no change of
    // the user's
    const bool clean = !s->IsModified();
    m_tree->Connect(s, s->GetZypos(), m_tree->GetSafeHwnd(), -1, -1);
    if (m_tree->GetRootItem().IsOk()) m_tree->Expand(m_tree->GetRootItem());
    // The positions were recorded parents first, so a folder is expanded before those inside it
    // are looked up. A position that no longer has an item is passed over.
    if (auto kept = SessionFolders().find(s->GetFilename()); kept != SessionFolders().end())
      for (std::uint64_t pos : kept->second)
        if (const wxTreeItemId item = m_tree->MappedItem(pos); item.IsOk()) m_tree->Expand(item);
    // A store that was already modified on entry keeps its flag, so the user's unsaved changes
    // still count as such.
    if (clean) s->SetModified(false);
  }
  const std::wstring caption = m_core.Caption();
  if (onCaption) onCaption(caption);
  return caption;
}

// Has to run before the store is saved or closed, because it reads the live tree. An unmodified
// store is not touched and its open folders go to the session map; a modified one gets the marks
// written into it.
void CWSExplorerView::RecordTreeSession() {
  // the open folders are kept with a save of the user's changes; alone they are no reason to write
  ZypmsgMgr* store = m_core.Store();
  if (!store || !m_tree || !m_tree->GetHandle()) return;
  const wxTreeItemId root = m_tree->GetRootItem();
  if (!root.IsOk()) return;
  if (!store->IsModified()) {
    // kept for this session instead
    std::vector<std::uint64_t>& open = SessionFolders()[store->GetFilename()];
    // The list is rebuilt from nothing, so folders collapsed since the last record do not open
    // again.
    open.clear();
    CollectOpen(*m_tree, root, open);
    return;
  }
  // The store now carries the marks itself. An older session list left behind would be applied on
  // top of them by the next RefreshView.
  SessionFolders().erase(store->GetFilename());
  CZypmsgTreeCtrl_SerialiseSession(*m_tree, root);
}

// A result of 0 does not tell an empty selection from an item without a position, so callers that
// must know ask for any. Both pointers may be null, and both flags are false when nothing is
// selected.
std::uint64_t CWSExplorerView::SelectedPos(bool* isRoot, bool* any) const {
  const wxTreeItemId item = m_tree ? m_tree->GetSelection() : wxTreeItemId();
  if (any) *any = item.IsOk();
  if (isRoot) *isRoot = item.IsOk() && item == m_tree->GetRootItem();
  return item.IsOk() ? m_tree->GetItemZypos(item) : 0;
}

// Expects the core to hold the new position already. When old and new are the same, the item loses
// its bold and gets it back, so it ends bold. A position without an item in this tree is skipped.
void CWSExplorerView::ApplyBold(std::uint64_t previous) {
  if (previous)
    if (wxTreeItemId old = m_tree->MappedItem(previous); old.IsOk()) m_tree->SetItemBold(old, false);
  if (const std::uint64_t now = m_core.BoldItem())
    if (wxTreeItemId item = m_tree->MappedItem(now); item.IsOk()) m_tree->SetItemBold(item, true);
}

LRESULT CWSExplorerView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == appmsg::kItemActive) {
    const std::uint64_t previous = m_core.BoldItem();
    // a store closed since the broadcast finds nothing: no item stays bold
    m_core.OnActiveTab(storeid::Find(static_cast<std::uint64_t>(wParam)), static_cast<std::uint64_t>(lParam));
    ApplyBold(previous);
    return 0;
  }
  if (message == appmsg::kRemoveItem) {
    if (wxTreeItemId item = m_tree->MappedItem(static_cast<std::uint64_t>(lParam)); item.IsOk()) m_tree->Delete(item);
    // The tree item goes first, found by its position, and then the core removes the node. The
    // core is asked even when the tree had no such item.
    m_core.RemoveItem(static_cast<std::uint64_t>(lParam));
    return 0;
  }
  return 0;
}

void CWSExplorerView::OnContextMenu(wxContextMenuEvent& e) {
  const wxPoint at = e.GetPosition();
  m_tree->SetFocus();
  if (at == wxDefaultPosition) return;  // from the keyboard: the focus only
  int flags = 0;
  const wxTreeItemId hit = m_tree->HitTest(m_tree->ScreenToClient(at), flags);
  // The commands and their enabling both read the tree's selection, so the item under the pointer
  // is selected before the menu opens. A click on empty space leaves the selection alone and gets
  // the menu for ordinary items.
  if (hit.IsOk()) m_tree->SelectItem(hit);
  const int popup = hit.IsOk() && hit == m_tree->GetRootItem() ? wsexp::kPopupRoot : wsexp::kPopupMiscellaneous;
  wxMenu menu;
  for (const wsexp::MenuEntry& entry : wsexp::ExplorerMenu()) {
    if (entry.popup != popup) continue;
    if (entry.id)
      menu.Append(static_cast<int>(entry.id), wxString(entry.text));
    else
      menu.AppendSeparator();
  }
  // The event's position is in screen coordinates. The hit test above needed it relative to the
  // tree; the menu needs it relative to the panel that shows it.
  PopupMenu(&menu, ScreenToClient(at));
}

// The selection is read once, before the command runs. Exceptions end in the catch below and are
// reported there, so none reaches the event loop.
void CWSExplorerView::OnCommand(wxCommandEvent& e) {
  bool isRoot = false, any = false;
  const std::uint64_t pos = SelectedPos(&isRoot, &any);
  try {
    switch (static_cast<UINT>(e.GetId())) {
      case wsexp::ID_NEW_FOLDER:
        if (m_core.NewFolder(pos, isRoot) && any) m_tree->Expand(m_tree->GetSelection());
        return;
      case wsexp::ID_REMOVE_FOLDER: {
        const wxTreeItemId item = m_tree->GetSelection();
        wxBusyCursor wait;
        // The item was fetched before the core call, and it leaves the tree only if the core did
        // remove the folder.
        if (m_core.RemoveFolder(pos, isRoot) && item.IsOk()) m_tree->Delete(item);
        return;
      }
      case wsexp::ID_RENAME:
        if (any) m_tree->EditLabel(m_tree->GetSelection());
        return;
      case wsexp::ID_FILE_WSPACE_SAVE: {
        wxBusyCursor wait;
        // Comes before the save so that the open-folder marks of a modified store are part of what
        // is written.
        RecordTreeSession();
        m_core.SaveAttachmentMgr();
        return;
      }
      case wsexp::ID_FILE_WSPACE_DEFRAG: {
        // Does nothing without a store or while an item is bold. A save that fails is thrown to
        // the catch below; after a good one RefreshView connects the tree again.
        if (!m_core.Store() || m_core.BoldItem()) return;
        wxBusyCursor wait;
        m_tree->RecyleThisObject();
        if (!m_core.Store()->Save(nullptr, true)) Zypevent::ThrowZypevent();
        RefreshView();
        return;
      }
      case wsexp::ID_FILE_WSPACE_CHECK: {
        wxBusyCursor wait;
        m_core.AssertValidStore();
        return;
      }
      case wsexp::ID_PROPERTIES_FILENAME: m_core.DeclareFilename(); return;
      case wsexp::ID_FOLDER_PROPERTIES: ShowFolderProperties(pos, isRoot); return;
      case kCmdRelease:
        // The last argument is 1 with a store attached and 0 without, so an empty pane can be
        // released too. With no postFrame set the command has no effect.
        if (postFrame)
          postFrame(m_core.ReleaseMessage(), PaneWindowParam(this), m_core.Store() ? 1 : 0);
        return;
      default:
        // The sort commands are recognised as a range, here and in OnUpdate, so their ids must
        // stay contiguous, with ID_SORT_TYPES lowest and ID_SORT_ACCESS highest.
        if (static_cast<UINT>(e.GetId()) >= wsexp::ID_SORT_TYPES && static_cast<UINT>(e.GetId()) <= wsexp::ID_SORT_ACCESS) {
          if (m_core.SetSortOption(static_cast<UINT>(e.GetId()))) m_toolbar->Refresh();
          return;
        }
        e.Skip();
    }
  } catch (...) {
    Zypevent_ReportCaught(e.GetId() == wsexp::ID_FILE_WSPACE_CHECK ? L"CWSExplorerView::OnFileWSpaceAssertValid"
                                                                    : L"CWSExplorerView::OnCommand");
  }
}

void CWSExplorerView::ShowFolderProperties(std::uint64_t pos, bool isRoot) {
  // The default window only serves as a test that a property window exists; the pointer is
  // replaced below by the list made for this folder. Without a window or a folder name the method
  // returns before the release, so the list already shown stays.
  CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
  const std::wstring name = m_core.FolderName(pos, isRoot);
  if (!pane || name.empty()) return;
  m_props.Release();
  pane = m_props.CreatePropList(this, PropListTag(this, 0xF0120000u, 0, "WSExplor"), 3057);
  if (!pane) return;
  CMFCPropertyGridProperty* group = pane->AddGroup_HEADING(nullptr, L"Dataspace Folder", L"Personnel data space folder properties");
  pane->AddGroup(group, name.c_str(), L"Name", L"Name assigned to data space folder in the explorer tree");
}

void CWSExplorerView::OnUpdate(wxUpdateUIEvent& e) {
  bool isRoot = false, any = false;
  const std::uint64_t pos = SelectedPos(&isRoot, &any);
  const UINT id = static_cast<UINT>(e.GetId());
  if (id >= wsexp::ID_SORT_TYPES && id <= wsexp::ID_SORT_ACCESS) {
    e.Check(id == m_core.SortOption());
    return;
  }
  // Release stays enabled without a store or a selection, since it acts on the pane itself.
  if (id == static_cast<UINT>(kCmdRelease)) {
    e.Enable(true);
    return;
  }
  e.Enable(m_core.IsCommandEnabled(id, pos, isRoot, any));
}

void CWSExplorerView::OnKey(wxKeyEvent& e) {
  // Escape hands the tree an invalid item as its cut item and then goes on through the switch like
  // other keys.
  if (e.GetKeyCode() == WXK_ESCAPE) m_tree->SelectCutItem(wxTreeItemId());
  switch (wsexp::KeyFor(e.GetKeyCode(), true, m_tree->GetEditControl() != nullptr, WXK_F2, WXK_F6)) {
    case wsexp::KeyAction::ToEditControl: e.Skip(); return;  // the edit control takes it
    case wsexp::KeyAction::Rename: {
      wxCommandEvent cmd(wxEVT_MENU, wsexp::ID_RENAME);
      // The command is posted, not called, so label editing starts after this key event is
      // finished. wxPostEvent queues a copy, which lets the local event go out of scope. The key
      // is not skipped, so the tree does not handle it as well.
      wxPostEvent(this, cmd);
      return;
    }
    case wsexp::KeyAction::PrintAttributes:
      if (QevmsgField n = m_tree->GetItemItem(m_tree->GetSelection()); n.IsField()) n.Print(stdout, 0, 1);
      e.Skip();
      return;
    default: e.Skip();
  }
}

void CWSExplorerView::OnEndLabel(wxTreeEvent& e) {
  if (e.IsEditCancelled()) return;
  // The core decides on the new name. The veto makes the control drop the typed text and keep the
  // old label.
  if (!m_core.Rename(m_tree->GetItemZypos(e.GetItem()), e.GetLabel().ToStdWstring())) e.Veto();
}

void CWSExplorerView::OnDoubleClick(wxTreeEvent& e) {
  try {
    const std::uint64_t pos = m_tree->GetItemZypos(e.GetItem());
    // An item without a position is ignored; going on would set the bold position to 0 and clear
    // the current mark.
    if (!pos) return;
    const std::uint64_t previous = m_core.BoldItem();
    m_core.SetBoldItem(pos);
    ApplyBold(previous);
  } catch (...) {
    Zypevent_ReportCaught(L"CWSExplorerView::OnNMDblclk");
  }
}

// Shared body of the three event-set handlers. Off the UI thread it returns the context swap's
// result before touching the core, so nothing that uses the core may be placed above that test.
int CWSExplorerView::Serve(ZypeerMsg* msg, int (CWSExplorerCore::*handler)(const QevmsgField&), const wchar_t* advice) {
  // every attachment pane answers these for its own store: all are asked again on the UI thread
  if (!ZypeerContext(CWndApp_GetMainThreadId()))
    return SwapZypmsgContextFromTop(this, CWndApp_GetMainWindow(), kZypmsgSwapMessage);
  try {
    return (m_core.*handler)(msg->r_datn());
  } catch (Zypevent* e) {
    // The advice goes in as an argument to a fixed format, so a percent sign in it would not be
    // read as a format code.
    e->Advice(L"%s", advice);
    if (ZypeerMsg* reply = msg->ExceptionFactory(e)) {
      // A pointer that comes back from posting is a reply still owned here, so it is deleted.
      if (ZypeerMsg* left = PostZypeerMsg(reply)) delete left;
    }
    // Cancelled last, because the advice and the reply are both made from this event.
    e->Cancel();
    return 1;
  }
}

int CWSExplorerView::On_WSEventsReg(ZypeerMsg* msg) {
  return Serve(msg, &CWSExplorerCore::On_WSEventsReg, L"Event services request abandoned");
}
int CWSExplorerView::On_WSEventsEdit(ZypeerMsg* msg) {
  return Serve(msg, &CWSExplorerCore::On_WSEventsEdit, L"Event edit request abandoned");
}
int CWSExplorerView::On_WSEventsDelete(ZypeerMsg* msg) {
  return Serve(msg, &CWSExplorerCore::On_WSEventsDelete, L"Event delete request abandoned");
}

namespace {

// The attachment panes' tree images, by the index their kinds give.
const char* const kExplorerImages[] = {"data-store",     "folder",         "folder-open",    "text-x-generic", "text-x-generic",
                                       "text-x-generic", "text-x-generic", "data-set",       "event-set",      "index-set"};

}  // namespace

// An image's index is its place in the array above: 2 gives "folder-open" and 7 gives "data-set".
// Reordering the names would change the pictures of existing kinds. May be called again to replace
// the picker.
void CWSExplorerView::UseKindImages(std::function<int(const wxTreeItemId&, bool)> imageOf) {
  auto* images = new wxImageList(16, 16, true, std::size(kExplorerImages));
  for (const char* name : kExplorerImages) images->Add(icons::Get(name, 16).GetBitmap(wxSize(16, 16)));
  // AssignImageList, unlike SetImageList, hands the list to the control, which deletes it.
  m_tree->AssignImageList(images);
  // The picker is still empty on the first call only, so the two events are bound once however
  // often it is replaced. The handlers go through the tree, so they use whichever picker is
  // current.
  if (!m_tree->itemImage) {
    auto onExpanded = [this](wxTreeEvent& e) {
      m_tree->ApplyItemImage(e.GetItem());
      e.Skip();
    };
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDED, onExpanded);
    m_tree->Bind(wxEVT_TREE_ITEM_COLLAPSED, onExpanded);
  }
  m_tree->itemImage = std::move(imageOf);
}

// Visits the item before its children. Each level of the recursion has its own cookie, so a nested
// walk does not disturb its parent's. An invalid item, such as the root of an empty tree, does
// nothing.
void CWSExplorerView::ApplyImages(const wxTreeItemId& item) {
  if (!item.IsOk()) return;
  m_tree->ApplyItemImage(item);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = m_tree->GetFirstChild(item, cookie); c.IsOk(); c = m_tree->GetNextChild(item, cookie))
    ApplyImages(c);
}
