// The data store a store pane holds: attaching it (new, open, restore), the workspace's list of
// attached stores, the item-kind tests, the mapping of nodes to directories and cache files, and
// the paging of data sets and sets in and out of their cache files.
//
// This is the pane's model without a window: the operations keep the names the pane's commands
// and the other panes use; the pane forwards its tree items here as (position, root item) pairs.
// Errors are thrown as event objects (Zypevent*) unless an operation says otherwise.
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/datastore/qvskinds.h"
#include "halvex/store.h"
#include "uihelpers/asker.h"

class WorkspaceDocument;

namespace fs = std::filesystem;

// A tree item of the pane: the node position it carries, and whether it is the tree's root item.
struct QVStoreItem {
  std::uint64_t pos = 0;
  bool isRoot = false;
};

class QVStoreCore {
 public:
  QVStoreCore(Asker& asker, WorkspaceDocument& workspace);
  QVStoreCore(const QVStoreCore&) = delete;
  QVStoreCore& operator=(const QVStoreCore&) = delete;
  // Saves an attached store (its caches first) and leaves it in the list of open stores.
  virtual ~QVStoreCore();

  // Attaching. Each raises; a failed attach leaves the pane without a store, and a store it had
  // opened is closed unsaved (a foreign tree file is never rewritten).
  void NewQVStoreMgr(const fs::path& dir);
  void OpenQVStoreMgr(const fs::path& dir);
  void RestoreQVStoreMgr(const fs::path& dir);

  // The workspace list of attached stores (root attribute "QVStore", entries "QVS").
  static std::uint64_t FindCustomState(const WorkspaceDocument& workspace, const fs::path& dir);  // 0 when absent; errors reported
  void SaveCustomState();                                     // errors reported
  void DropCustomState();                                     // errors reported

  // The caption "Datastore Attachment - <name>" and the root check; raises
  // "Cannot isolate QVStore entry point in nominated file". Without a store the caption is empty.
  void RefreshView();
  const std::wstring& Caption() const { return m_caption; }

  // The pane's settings: the attribute "QVStoreView" of the configuration node (declared when
  // absent), held so that edits reach the configuration tree.
  void AttachViewConfig(const QevmsgField& config);
  const QevmsgField& ViewConfig() const { return m_config; }

  ZypmsgMgr* Store() const { return m_store; }
  // The workspace the store is attached to.
  WorkspaceDocument& Workspace() const { return m_workspace; }
  // The pane that has the store attached; null when none (for readers that hold only the store).
  static QVStoreCore* OfStore(const ZypmsgMgr* store);
  const fs::path& StoreDir() const { return m_dir; }
  // Removes a directory of the store: moved aside at once (one rename into the store's folder,
  // under a name no item has), then deleted on a thread of its own, so that a market of thousands
  // of files leaves at once however slow the disk is at unlinking. False when it cannot be moved
  // (the caller removes it in place). Closing the store waits for these deletions; one cut short
  // by a crash is swept at the next open.
  bool RemoveDirAside(const fs::path& dir);
  const fs::path& RootFile() const { return m_rootFile; }
  // Why the store is open read-only (its folder may not be written, with the system's reason; or
  // part of its file is damaged and the user chose to open what could be read, the damaged items
  // named); empty when it may be saved. A read-only store refuses every write of its own file or
  // of a cache.
  const std::wstring& ReadOnlyReason() const { return m_readOnly; }
  // Saves the store to its own file (caches first, through the page-out callback); raises the
  // save's event on failure.
  void SaveAttachmentMgr();
  // The pane's destruction: saves the store when asked (failures reported), takes it off the list
  // of open stores and closes it.
  void CloseStore(bool save);

  // Disk forms. GetItemDiskPath: nothing for a node without one; raises for a name that cannot
  // name a file. MakeQVStoreFolder creates the directory of a country, market, markups folder
  // or folder (one level) when missing; raises when it cannot.
  std::optional<fs::path> GetItemDiskPath(const QevmsgObject& node) const;
  void MakeQVStoreFolder(const QevmsgObject& node) const;

  // Kind tests on tree items: false without a store, for the root item, a 0 position or one that
  // is no longer a node; climb searches the ancestors too. The data-set tests answer the item's
  // own position or the nearest such ancestor's (0 when none).
  bool IsCountryItem(const QVStoreItem& item) const;
  bool IsMarketItem(const QVStoreItem& item, bool climb = false) const;
  bool IsMarkupItem(const QVStoreItem& item, bool climb = false) const;
  std::uint64_t IsOHLCvsItem(const QVStoreItem& item, bool climb = false) const;
  std::uint64_t IsIndexDSetItem(const QVStoreItem& item, bool climb = false) const;
  bool IsEventSetItem(const QVStoreItem& item) const;
  bool IsTimeSetItem(const QVStoreItem& item) const;
  bool IsTradeSetItem(const QVStoreItem& item) const;
  bool IsShadeSetItem(const QVStoreItem& item) const;
  bool IsSetItem(const QVStoreItem& item) const;
  bool IsYearItem(const QVStoreItem& item) const;
  bool IsMonthItem(const QVStoreItem& item) const;
  bool IsDayItem(const QVStoreItem& item) const;
  bool IsPeriodItem(const QVStoreItem& item, wchar_t letter) const;
  bool IsFolderItem(const QVStoreItem& item) const;
  std::wstring GetItemTypeText(const QVStoreItem& item) const;

  // The "DSort" bits of a folder or root item (declared 17 when absent) and its group list; false
  // for any other item. The tree control does the sort; errors are reported.
  bool Sort4Folder(const QVStoreItem& item, std::uint32_t& bits, std::vector<std::wstring>& groups) const;

  // Paging (the store's registered callbacks forward here).
  virtual int PageDatasetIn(std::uint64_t pos);
  virtual int PageDatasetOut(std::uint64_t pos, bool drop);
  virtual std::uint32_t PageDatasetState(const QevmsgObject& node, std::uint32_t set, std::uint32_t clear);
  // The cache of a paged-out data set or index data set read for a reader that only looks (its
  // root holds what the set would hold paged in): nothing goes into the store, nothing is marked.
  // Null when the set is paged in, holds edits made while paged out, or has no cache that reads
  // whole; the reader pages it in then, which reports what is wrong.
  std::unique_ptr<ZypmsgMgr> ReadPagedOutDataset(std::uint64_t pos);
  // Writes every data set and set below the node (or the node itself when it is one); errors are
  // reported and the walk goes on. Always 0.
  int PageDatasetSave(const QevmsgObject& node, std::uint32_t bits, bool drop);
  // Pages out (drop) the data sets and sets at these positions, several written at once; one that
  // could not be written is paged out once more alone, which raises its failure.
  void PageDatasetsOut(const std::vector<std::uint64_t>& sets);

  // Listeners told (store, set position) once paging has dropped or replaced the descendants of a
  // data set or set: positions and handles inside it are stale from then on. A listener may be
  // called in the middle of a page-in and must not touch the store then. The id removes it.
  using SetContentListener = std::function<void(ZypmsgMgr*, std::uint64_t)>;
  static int AddSetContentListener(SetContentListener fn);
  static void RemoveSetContentListener(int id);

  // The cache store of a new data set under parent, or null when the user cancelled or making it
  // failed (a pending event says why). The caller owns and closes it.
  ZypmsgMgr* MakeOHLCvZypmsgMgr(const QevmsgObject& parent, const wchar_t* name);
  ZypmsgMgr* MakeIndexDSetZypmsgMgr(const QevmsgObject& parent, const wchar_t* name);

 private:
  QevmsgField Node(const QVStoreItem& item) const;  // void when the kind tests answer false
  std::uint64_t ClimbTo(const QVStoreItem& item, const wchar_t* marker, bool climb) const;
  void Attach(const fs::path& dir, bool create, bool check, const wchar_t* module);
  // Raises unless dir holds a root file that opens as a data store (marked "$QVStore"): the
  // proof a folder must give before anything in it is locked or swept. Reads only.
  void ProveStore(const fs::path& dir, bool check, const wchar_t* module) const;
  // A store whose file has damaged sections (LoadAll failed, its event pending): the user is shown
  // the items lost and asked whether to open the rest read-only. True when it opens (the damaged
  // parts let go, the store read-only); false with the refusal pending.
  bool OpenDamaged(ZypmsgMgr& store, const wchar_t* module);
  void RegisterPaging();
  void MarkCacheNodes();
  void Detach(bool close);
  // Takes the advisory lock of the store in dir (a lock file beside the root file). When another
  // process has the store open: with readIfHeld the store opens read-only (ReadOnlyReason names
  // the holder's process), else this raises, naming it.
  void LockStore(const fs::path& dir, bool readIfHeld, const wchar_t* module);
  void CheckInside(const fs::path& path, const wchar_t* module) const;
  // Case twins. OwnedByNode: whether some node of the store has p as its disk form. OnDisk: the
  // disk spelling of a node's path, never another node's file or folder. CaseTwin: the disk name
  // of a child of parent (other than self) that differs from diskName by case only, else empty.
  bool OwnedByNode(const fs::path& p) const;
  // Raises when links on the way make a node's path (node at self, 0 for a new one) reach the file
  // or folder of another node: two sets would share one file.
  void CheckOwnFile(const fs::path& path, std::uint64_t self, const wchar_t* module) const;
  fs::path OnDisk(const fs::path& want) const;
  // CheckInside, OnDisk and CheckOwnFile of a set's file in one: its path as found on disk.
  fs::path CheckedOnDisk(const fs::path& where, std::uint64_t self, const wchar_t* module) const;
  std::wstring CaseTwin(const QevmsgObject& parent, const std::wstring& diskName, std::uint64_t self) const;
  ZypmsgMgr* MakeDSetZypmsgMgr(const QevmsgObject& parent, const wchar_t* name, bool index);
  static void EmptyContentOf(QevmsgField& node);
  // A page-out split at its cache file's save: PrepareOut does everything before it (ask false:
  // a cache that cannot be read answers -1 and is left for PageDatasetOut to ask about), the
  // caller saves and closes job.cache, FinishOut sets the page bits after a successful save.
  struct CacheWrite {
    std::uint64_t pos = 0;
    bool drop = false, editsOnly = false;
    std::unique_ptr<ZypmsgMgr> cache;
  };
  // A set's cache file opened ahead of its PrepareOut by WriteCaches' opener thread: where the
  // set's path was when asked, whether it lies plainly below the store's folder (no link on the
  // way) and, when the file was there and read, its store.
  struct OpenedAhead {
    fs::path where;
    bool plain = false;
    std::unique_ptr<ZypmsgMgr> cache;
  };
  int PrepareOut(std::uint64_t pos, bool drop, bool ask, CacheWrite& job, OpenedAhead* ahead = nullptr);
  void FinishOut(const CacheWrite& job);
  // Writes the caches of every modified data set and set, several at a time (no drop); what
  // fails is left modified for the store's save, which pages it out one by one and reports.
  void WriteModifiedCaches();
  // The same for the sets given, dropping their content once written when drop is set.
  void WriteCaches(const std::vector<std::uint64_t>& sets, bool drop);
  // Writes, one by one, each data set and set still modified; answers those that could not be
  // written (reported once per cause). Raises when the user abandons the flush.
  std::vector<std::uint64_t> WriteLeftCaches();
  std::vector<std::uint64_t> ModifiedCacheNodes() const;

  Asker& m_asker;
  WorkspaceDocument& m_workspace;
  std::string m_lockKey;  // the store whose lock this pane took (held by the process until closed)
  bool m_lockFresh = false;  // taken by this attach, not already held by the process
  std::wstring m_readOnly;   // see ReadOnlyReason
  bool m_damaged = false;    // read-only because part of its file is damaged
  bool m_held = false;       // read-only because another process has it open
  // What the user can do to change a read-only store, after `first` ("Changes cannot be saved").
  std::wstring ReadOnlyAdvice(const wchar_t* first) const;
  [[noreturn]] void RaiseReadOnly(const wchar_t* module) const;
  std::vector<std::thread> m_removals;  // deletions of directories moved aside
  void JoinRemovals();
  bool m_abandon = false;  // the user answered Cancel to a damaged cache: the flush ends
  ZypmsgMgr* m_store = nullptr;  // owned by the list of open stores once listed
  fs::path m_dir, m_rootFile;
  std::wstring m_caption;
  QevmsgField m_config;
};

// The nearest node, the given one included, marked "$OHLCvs"; raises "Item has no OHLCvs parent".
QevmsgField QVStoreView_GetParentOHLCvs(const QevmsgObject& node);
// The attribute "ImportFormats" (declared when absent) of the nearest node, the given one
// included, marked "$Country"; raises "Item has no Country parent".
QevmsgField QVStoreView_GetParentCountry(const QevmsgObject& node);
