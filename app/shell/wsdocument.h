// The open workspace as one document: its store, the attachment stores it lists, its open tabs,
// whether it holds unsaved changes, and its save. The application keeps one; what works on the
// workspace is handed it.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "app/shell/opentabs.h"
#include "halvex/store.h"

// The open attachment stores (data stores, portfolios, models, scripts maps). The list owns them:
// a store leaves the list only to be closed.
class ZypmsgMgrList {
 public:
  ZypmsgMgrList() = default;
  ZypmsgMgrList(const ZypmsgMgrList&) = delete;
  ZypmsgMgrList& operator=(const ZypmsgMgrList&) = delete;

  std::size_t size() const { return m_stores.size(); }
  ZypmsgMgr* at(std::size_t i) const { return m_stores[i].get(); }
  bool Contains(const ZypmsgMgr* store) const;
  void Append(std::unique_ptr<ZypmsgMgr> store);
  // Closes the store unsaved and takes it off the list; false when it was not listed.
  bool Close(ZypmsgMgr* store);
  // Closes every store unsaved.
  void Clear();

 private:
  std::vector<std::unique_ptr<ZypmsgMgr>> m_stores;
};

class WorkspaceDocument {
 public:
  WorkspaceDocument() = default;
  WorkspaceDocument(const WorkspaceDocument&) = delete;
  WorkspaceDocument& operator=(const WorkspaceDocument&) = delete;
  // No workspace: nothing open, nothing attached (for a document not given one).
  static const WorkspaceDocument& None();

  // The workspace store, null while none is open; owned (Free). Its root holds the attribute "QVStore"
  // (the attached data-store directories) and "Restarts".
  ZypmsgMgr* store = nullptr;
  // The open tabs, written into "Restarts" when the workspace is saved.
  OpenTabs tabs;
  // The attachment stores open with it.
  ZypmsgMgrList attachments;

  // Unsaved changes: in the store, in the list of open tabs or in a tab's document. False without
  // a workspace.
  bool IsModified() const;
  // Writes the open tabs into the store and saves it (to `path` when given: Save As); false with
  // the failure pending as the thread's last event.
  bool Save(const wchar_t* path = nullptr);
  // Frees the store unsaved: the ids handed out for it find nothing from now on.
  void Free();

  // The attached data store (root marked "$QVStore") of that root name, case ignored; null when
  // none.
  ZypmsgMgr* FindDStore(const wchar_t* rootName) const;
  // Takes the store into the attachments and answers their new count; raises "Application data
  // store [%s] already exists" (the store stays the caller's) when a data store of the same root
  // name is listed. Stores of every kind are compared with the listed data stores only.
  std::size_t InsertDStore(ZypmsgMgr* store);
  // The attached store of that kind (root marker) and root name; raises
  // "Vantelo %s[%s] attachment not found" otherwise ("Workspace", "Datastore", "Portfolio",
  // "Modelling" for the four kinds, the marker itself for any other).
  ZypmsgMgr* SelectAttachment(const wchar_t* kind, const wchar_t* rootName) const;
  // A list of attachments in the store: the root attribute of the name, or (older workspaces) a
  // root descendant of the name; declared as an attribute when asked. Entries are text items.
  // Void without a workspace.
  QevmsgField AttachList(const wchar_t* name, bool declare) const;
  // The attachment stores in their order: what the dialogs offer to pick from.
  std::vector<ZypmsgMgr*> Attached() const;
};
