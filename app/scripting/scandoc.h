// The document of a stock-scanner tab without its window: the scanner item of the workspace it
// binds, the scan script the item names (in an open scripts map or, dropped, from the file
// system), and the walk over a data-store folder, one stock data set at a time.
//
// Paging goes through the data store's own paging (the attachment pane's callbacks), which merges
// into an existing cache and asks before replacing one it cannot read: the scan never writes a
// cache file itself. A paged-out set without edits is read from its cache without paging it in;
// any other set paged in by a step is dropped from memory again after it.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "datastore/TavrinDStore.h"
#include "halvex/store.h"
#include "halvex/tree.h"

class GraphOHLCvsDSet;
class WorkspaceDocument;

class CWSAdvisorScanDoc {
 public:
  CWSAdvisorScanDoc() = default;
  CWSAdvisorScanDoc(const CWSAdvisorScanDoc&) = delete;
  CWSAdvisorScanDoc& operator=(const CWSAdvisorScanDoc&) = delete;
  virtual ~CWSAdvisorScanDoc();

  // The workspace the scanner item lives in, given by whoever opens the document (before
  // OnOpenDocument). Its store is held by id: a workspace closed meanwhile is simply not found.
  void SetWorkspace(WorkspaceDocument& workspace);
  // The workspace store given, while it is open; null otherwise.
  ZypmsgMgr* Workspace() const;
  // The stores attached to that workspace (none before it is given).
  const WorkspaceDocument& Attachments() const;
  // "<store>:<position>" of the scanner item in the workspace store; the first number is not
  // used. Binds the item and resolves its mapped script; every failure is reported (false).
  bool OnOpenDocument(const wchar_t* path);
  // The same for an item at hand.
  bool OpenItem(const QevmsgField& item);
  // The scanner item's name, with "*" while modified.
  std::wstring Title() const;
  // Set when the scanner's item changes (its script, its data-set folder): the workspace saves it.
  void SetModifiedFlag(bool modified) { m_modified = modified; }
  bool IsModified() const { return m_modified; }
  // Nothing is written: the settings live in the workspace.
  bool DoFileSave() {
    m_modified = false;
    return true;
  }
  // The tab's entry under the "Restarts" of a workspace root (named and valued by the item's
  // position, marked "$TabViewActive" when active); nothing without an item. Failures raise.
  void WriteRestart(QevmsgField& workspaceRoot, bool active) const;

  // A script item of an open scripts map ("$WSAdvisors"); raises "Scanner path [%s] does not
  // exist in Python Scripts Map".
  void AttachNewScanScript(const std::wstring& scriptPath);
  // A script file from the file system; raises "Scan script file does not exist".
  void AttachExternalScanScript(const std::wstring& file);

  // 0 set up (or already set up), -1 failed (store not loaded: reported; folder missing: left
  // pending).
  int InitDatasetScan(const std::wstring& folderPath);
  // The running number of the data set now current (node seated on it); -1 at the end or on a
  // failure (reported), which ends the walk.
  int GetNextScanDataset(QevmsgField& node);
  // The current data set's bars (built on first request, held).
  GraphOHLCvsDSet* GetScanOHLCvsDSet();
  void ResetDatasetScan();
  // The node's cache file, through the store pane's checked path; nothing when the node has none
  // or no pane holds the store.
  std::optional<std::filesystem::path> GetItemDatasetPath(const QevmsgObject& node) const;

  // Paging, forwarded to the store's own.
  int PageDatasetIn(std::uint64_t pos);
  int PageDatasetOut(std::uint64_t pos, bool drop);
  std::uint32_t DatasetPagingState(const QevmsgObject& node, std::uint32_t set, std::uint32_t clear);

  QevmsgField& ScannerItem() { return m_item; }
  const std::wstring& ScanScriptPath() const { return m_scriptPath; }
  const std::wstring& ScanScriptFile() const { return m_scriptFile; }
  const std::wstring& CurrentDatasetPath() const { return m_datasetPath; }
  const std::wstring& CurrentStorePath() const { return m_storePath; }
  ZypmsgMgr* DataStore() const { return m_store; }
  int Count() const { return m_count; }
  bool Walking() const { return m_walker != nullptr; }
  std::wstring m_strTabKind;  // the restart kind, set by the view

 private:
  void ReleaseDSet();
  // The current data set's bars from content (the set itself, or its cache's root).
  GraphOHLCvsDSet* BuildDSet(const QevmsgField& content);

  std::uint64_t m_workspace = 0;  // storeid
  WorkspaceDocument* m_document = nullptr;
  QevmsgField m_item;
  std::unique_ptr<ZypmsgRecurs> m_walker;
  ZypmsgMgr* m_store = nullptr;
  std::wstring m_storePath;    // Qevmsg_GetPath of the current data set
  std::wstring m_scriptPath;   // in the scripts map
  std::wstring m_scriptFile;   // on disk
  std::wstring m_datasetPath;  // the same path, set while a price data set is held
  GraphOHLCvsDSet* m_dset = nullptr;
  // The periods of the set being read: kept from one set to the next, so that a scan over
  // thousands of sets grows it once instead of for every set.
  OHLCvsPeriodList m_periods;
  QevmsgField m_current;
  int m_count = 0;
  bool m_modified = false;
};

// The first part of a dotted store path (".root.a.b" -> "root").
std::wstring ScanPathRootName(const std::wstring& path);
// The item of a scripts map at a dotted path from its root (".map.folder.script.pys"), as the map
// writes it: a script's file name keeps its dots. Void when there is none.
QevmsgField MapPathItem(ZypmsgMgr& map, const std::wstring& path);
