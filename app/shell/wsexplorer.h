// The explorer pane base without a window: what every attachment pane (data store, portfolio,
// model, scripts map) does with its store and its tree items, the menu and key tables of the
// pane, and the event-set service the chart markups use ("WSEventsReg", "WSEventsEdit",
// "WSEventsDelete"). The wx pane forwards its tree items here by node position.
//
// Threads: the user-interface thread only (the peer side swaps there before calling in).
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>

#include "app/shell/commandregistry.h"
#include "platform/messages.h"
#include "halvex/store.h"
#include "platform/types.h"
#include "uihelpers/asker.h"

class WorkspaceDocument;

// One markup registered for an event set of the pane's store.
struct WSExplorerSrvCntRegs {
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  std::uint32_t sinkId = 0;
  std::uint32_t code = 0;
  std::wstring eventsPath;
  std::wstring wildcard;  // recorded, not used to filter
  double first = 0, second = 0;
  double refreshed = 0;  // local time of the last refresh sent; 0 until then
};

namespace wsexp {
// Commands and messages of the pane.
constexpr UINT ID_SORT_TYPES = 145, ID_SORT_ALPHA = 146, ID_SORT_FOLDERS = 147, ID_SORT_ACCESS = 148;
constexpr UINT ID_PROPERTIES_FILENAME = 135;
constexpr UINT ID_FILE_WSPACE_SAVE = 32808, ID_FILE_WSPACE_DEFRAG = 32876, ID_FILE_WSPACE_CHECK = 32880;
constexpr UINT ID_NEW_FOLDER = 32779, ID_FOLDER_PROPERTIES = 32788, ID_REMOVE_FOLDER = 40380, ID_RENAME = 33360;
constexpr UINT ID_RELEASE = 33300;  // "Release from Workspace" (also the toolbar's)
constexpr UINT IDR_POPUP_EXPLORER = 323;
constexpr int kPopupRoot = 0, kPopupMiscellaneous = 5;
// The popup of menu 323 for a right click on the tree.
struct MenuEntry {
  int popup;
  UINT id;
  const wchar_t* text;
};
const std::vector<MenuEntry>& ExplorerMenu();  // id 0: a separator
// Whether the pane's handler runs the command (the pop-up's entries and the sort options).
bool Handles(UINT id);
// The pop-ups as the command registry reads them (ExplorerMenu, run when Handles); the registry
// has them from the start, as the output pane's.
std::vector<cmdreg::ExplorerEntry> CommandEntries();

// What the pane does with a key (in the order the pane tests them).
enum class KeyAction { Default, ToEditControl, Rename, PrintAttributes };
// key: a wx key code (27 Escape, 13 Enter, F2, F6 as WXK_F2/WXK_F6 values given by the caller).
KeyAction KeyFor(int key, bool keyDown, bool editing, int keyF2, int keyF6);

// The question before a tree item goes, naming it (caption and text); a folder that holds items
// says so. True only on Yes.
bool ConfirmRemoval(Asker& asker, const QevmsgField& node, bool isFolder);
// True when another child of the node's parent already has that name (names compare without regard
// to case, as the tree finds them); the user is told so and may pick another.
bool RefuseSiblingName(Asker& asker, const QevmsgField& node, const std::wstring& name);
}  // namespace wsexp

class CWSExplorerCore {
 public:
  CWSExplorerCore(Asker& asker, const wchar_t* paneName);
  CWSExplorerCore(const CWSExplorerCore&) = delete;
  CWSExplorerCore& operator=(const CWSExplorerCore&) = delete;
  // Closes the store as the pane's destruction does (CloseStore).
  virtual ~CWSExplorerCore();

  virtual ZypmsgMgr* Store() const { return m_store; }
  // The folder on disk that holds the files of an item (an event set's pages go there); empty for
  // a pane whose items have none.
  virtual std::wstring ItemFolder(QevmsgField& /*item*/) { return {}; }
  const std::wstring& PaneName() const { return m_paneName; }
  const std::wstring& AttachmentPath() const { return m_path; }
  // "%s View" with the pane name while nothing is attached.
  std::wstring IdleCaption() const { return m_paneName + L" View"; }

  // The pane's destruction: a store still attached is saved (unless the user refused saving a
  // damaged store: SetDoNotSave, or SavesAtClose says no), taken off the list of open stores and
  // closed. Save failures
  // are reported.
  virtual void CloseStore();
  void SetDoNotSave(bool on = true) { m_doNotSave = on; }
  bool DoNotSave() const { return m_doNotSave; }
  // Saves the attached store to its own file; raises the save's event.
  virtual void SaveAttachmentMgr();
  // Whether closing the pane saves its store: here at every close; a file attachment only when
  // something changed since it was read or saved, or its file is gone.
  virtual bool SavesAtClose() const { return true; }
  // The store's self-check (32880); raises with the module "CWSExplorerView::OnFileWSpaceAssertValid".
  void AssertValidStore() const;

  // Items, by node position (isRoot: the tree's root item).
  bool IsFolderItem(std::uint64_t pos, bool isRoot) const;
  bool IsNonFolderItem(std::uint64_t pos, bool isRoot, bool none = false) const;
  int ItemImage(std::uint64_t pos, bool expanded) const;
  // The first of "Folder", "Folder(0)" ... "Folder(8)" that the node does not hold; empty when all
  // ten are taken.
  static std::wstring NewFolderName(const QevmsgField& node);
  // 32779 under a root or folder item: the new folder's position, 0 when nothing was made. A folder
  // that would nest deeper than a tree may is not made: that raises (module
  // "CWSExplorerView::OnNewFolder").
  std::uint64_t NewFolder(std::uint64_t pos, bool isRoot);
  // TVN_ENDLABELEDIT: true when the node took the name; a sibling's name is refused with a message.
  bool Rename(std::uint64_t pos, const std::wstring& text);
  // 40380: asks once, naming the folder; true when the folder went.
  bool RemoveFolder(std::uint64_t pos, bool isRoot);
  // WM_APP + 291: drops the node at the position (nothing when it is gone).
  void RemoveItem(std::uint64_t pos);
  // Command enabling for the selected item.
  bool IsCommandEnabled(UINT id, std::uint64_t selected, bool selectedIsRoot, bool hasSelection) const;
  // Sort options 145-148: true when the option in force changed.
  bool SetSortOption(UINT id);
  UINT SortOption() const { return m_sort; }
  // The item in bold (the active tab's); 0 for none. 0x80A4: a store and position of the active tab.
  std::uint64_t BoldItem() const { return m_bold; }
  void SetBoldItem(std::uint64_t pos) { m_bold = pos; }
  void OnActiveTab(const ZypmsgMgr* store, std::uint64_t pos) { m_bold = (store && pos && store == Store()) ? pos : 0; }
  // 135: "Filename" of the store's root with the attachment path.
  void DeclareFilename();
  // 32788: the folder's name for its list in the properties pane; empty for an item that is no
  // folder.
  std::wstring FolderName(std::uint64_t pos, bool isRoot) const;

  // --- the event-set service ---
  // Posting a record to a markup's sink, and whether that sink still exists. The peer side gives
  // the runtime's; tests give recording ones. Without a poster nothing is sent.
  using SinkPoster = std::function<void(std::uint32_t sink, std::uint32_t code, const QevmsgField& record,
                                        std::uint64_t wParam, std::int64_t lParam)>;
  using SinkValid = std::function<bool(std::uint32_t sink)>;
  void SetSinkOps(SinkPoster post, SinkValid valid) {
    m_post = std::move(post);
    m_valid = std::move(valid);
  }
  // The editor the edit request opens (parent node, set node); set by the dialogs' registration.
  using EventsetEditor = std::function<void(CWSExplorerCore& pane, QevmsgField& parent, QevmsgField& set)>;
  static EventsetEditor& EventsetEditorHook();
  // The three handlers over the message's data: 1 handled, 0 not for this pane (the store does not
  // hold the path). Failures raise (the peer side answers the sender and reports).
  int On_WSEventsReg(const QevmsgField& data);
  int On_WSEventsEdit(const QevmsgField& data);
  // Without "EventPos" every event of the name goes; with it, only the item at that position when
  // it is an item of that name of the set.
  int On_WSEventsDelete(const QevmsgField& data);
  void RefreshEventRegistrations();
  const std::list<WSExplorerSrvCntRegs>& Registrations() const { return m_regs; }

 protected:
  QevmsgField NodeAt(std::uint64_t pos) const;
  QevmsgField EventSet(const QevmsgField& data) const;  // void when the store does not hold the path
  // The store is listed in the owner's attachments, which own it; closing takes it off that list.
  void SetStore(ZypmsgMgr* store, const std::wstring& path, WorkspaceDocument& owner) {
    m_store = store;
    m_path = path;
    m_owner = &owner;
  }

  Asker& m_asker;

 private:
  std::wstring m_paneName;
  std::wstring m_path;
  ZypmsgMgr* m_store = nullptr;  // listed in m_owner's attachments, which own it
  WorkspaceDocument* m_owner = nullptr;
  UINT m_sort = wsexp::ID_SORT_TYPES;
  std::uint64_t m_bold = 0;
  bool m_doNotSave = false;
  std::list<WSExplorerSrvCntRegs> m_regs;
  SinkPoster m_post;
  SinkValid m_valid;
};
