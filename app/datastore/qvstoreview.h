// The data-store explorer pane on the explorer base: the store attached through QVStoreCore, the
// workspace's "QVStore" list, and the pane factory the main frame makes its attachment panes with.
#pragma once
#include "app/datastore/qvstore.h"
#include "app/shell/attachpanes.h"

class QVStoreView : public CAttachPaneCore {
 public:
  explicit QVStoreView(Asker& asker);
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

 private:
  QVStoreCore m_core;
};

// Data-store panes from here, the file kinds from the file-attachment pattern.
class QVStorePaneFactory : public CAttachPaneFactory {
 public:
  std::unique_ptr<CAttachPaneCore> Make(AttachKind kind, Asker& asker) override;
  bool IsListed(AttachKind kind, const std::wstring& path) override;
};
