// The data-store explorer pane on the explorer base: the store attached through QVStoreCore, the
// workspace's "QVStore" list, and the pane factory the main frame makes its attachment panes with.
#pragma once
#include <memory>

#include "app/datastore/monitor.h"
#include "app/datastore/qvstore.h"
#include "app/shell/attachpanes.h"

class QVStoreView : public CAttachPaneCore {
 public:
  QVStoreView(Asker& asker, WorkspaceDocument& workspace);
  ~QVStoreView() override;
  AttachKind Kind() const override { return AttachKind::DataStore; }
  ZypmsgMgr* Store() const override { return m_core.Store(); }
  void NewMgr(const std::wstring& path) override;
  void OpenMgr(const std::wstring& path) override;
  void RestoreMgr(const std::wstring& path) override;
  void SaveCustomState() override { m_core.SaveCustomState(); }
  void DropCustomState() override;
  std::wstring Caption() const override;
  std::wstring StoreFile() const override;
  void SaveAttachmentMgr() override { m_core.SaveAttachmentMgr(); }
  void CloseStore() override;
  QVStoreCore& Core() { return m_core; }
  std::wstring ItemFolder(QevmsgField& item) override;

  // The store's three download-folder monitors: started after each open, restore or new store,
  // in the order of their table, each only when its job list is not empty; switched off when the
  // store closes. They run once the window that hosts the pane gives its peer target and the
  // window their handlers swap to (the program's pane does; a pane without a window runs none).
  ZypeerTarget* monitorParent = nullptr;
  HWND monitorWindow = nullptr;
  int EnableMonitor(QVStoreMonitorKind kind, bool on);
  QVStoreMonitors* Monitors() const { return m_monitors.get(); }

 private:
  void StartMonitors();
  QVStoreCore m_core;
  std::unique_ptr<QVStoreMonitors> m_monitors;
};

// Data-store panes from here, the file kinds from the file-attachment pattern.
class QVStorePaneFactory : public CAttachPaneFactory {
 public:
  std::unique_ptr<CAttachPaneCore> Make(AttachKind kind, Asker& asker, WorkspaceDocument& workspace) override;
  bool IsListed(AttachKind kind, const std::wstring& path, const WorkspaceDocument& workspace) override;
};
