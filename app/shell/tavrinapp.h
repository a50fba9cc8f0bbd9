// The application's state that the store panes, dialogs and documents share: the open workspace
// store and the list of open attachment stores. No windows here: the shell's frame takes these
// over and adds its own.
//
// Threads: the user-interface thread only.
#pragma once
#include <memory>
#include <vector>

#include "halvex/store.h"

// The application's open attachment stores (data stores, portfolios, models, scripts maps). The
// list owns them: a store leaves the list only to be closed.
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
  void Clear() { m_stores.clear(); }

 private:
  std::vector<std::unique_ptr<ZypmsgMgr>> m_stores;
};

extern ZypmsgMgrList g_listZypmsgMgr;

class CTavrinApp {
 public:
  // The open workspace store, null while none is open. Its root holds the attribute "QVStore"
  // (the attached data-store directories) and "Restarts".
  static ZypmsgMgr* m_pWSpaceMgr;

  // The attached data store (root marked "$QVStore") of that root name, case ignored; null when
  // none.
  static ZypmsgMgr* FindDStore(const wchar_t* rootName);
  // Takes the store into the list of open stores; raises (the store stays the caller's) when a
  // store of the same root name is already listed.
  static void InsertDStore(void* reserved, ZypmsgMgr* store);
  // The attached store of that kind (root marker) and root name; raises
  // "Vantelo %s[%s] attachment not found" otherwise.
  static ZypmsgMgr* SelectAttachment(int reserved, const wchar_t* kind, const wchar_t* rootName);
};
