/*
 * Puts the attachment-pane interface in front of a QVStoreCore: wide path strings become
 * file-system paths through UTF-8 and go to the core, which does the attaching. The monitors are
 * switched on after the core's attach call has returned, so an attach that throws does not reach
 * that step. Closing runs the other way round: the monitors go first, then the core closes the
 * store. The factory at the end picks a pane for an attachment kind, taking a maker function when
 * there is one and the plain file pane otherwise.
 */
#include "app/datastore/qvstoreview.h"

#include "app/datastore/monitorlaunch.h"

#include "halvex/event.h"
#include "platform/text.h"

namespace {
fs::path PathOf(const std::wstring& w) { return fs::path(plat::to_utf8(w)); }
}  // namespace

QVStoreView::QVStoreView(Asker& asker, WorkspaceDocument& workspace)
    : CAttachPaneCore(asker, L"QVStore"), m_core(asker, workspace) {}

// Closing happens here and not in the base destructor, because by then this class's override and
// m_core would already be gone.
QVStoreView::~QVStoreView() { CloseStore(); }

void QVStoreView::NewMgr(const std::wstring& path) {
  m_core.NewQVStoreMgr(PathOf(path));
  StartMonitors();
}
void QVStoreView::OpenMgr(const std::wstring& path) {
  m_core.OpenQVStoreMgr(PathOf(path));
  StartMonitors();
}
void QVStoreView::RestoreMgr(const std::wstring& path) {
  // Kept before the attach: a restore that throws leaves the pane without a store, and
  // DropCustomState then needs this text to find the workspace entry.
  listedPath = path;
  m_core.RestoreQVStoreMgr(PathOf(path));
  StartMonitors();
}

void QVStoreView::StartMonitors() {
  // Each monitor runs under its own guard, so an error event from one does not keep the next from
  // being switched on.
  for (QVStoreMonitorKind k :
       {QVStoreMonitorKind::BulkOHLCvEoD, QVStoreMonitorKind::SingleOHLCvDSets, QVStoreMonitorKind::BulkOHLCsY2Date})
    Zypevent_Guard(L"QVStoreView::RefreshView", [&] { EnableMonitor(k, true); });
}

int QVStoreView::EnableMonitor(QVStoreMonitorKind kind, bool on) {
  // The monitor set is made at the first switch-on. Switching off before that, or having no store
  // or no parent target yet, answers 1 and makes nothing.
  if (!m_monitors) {
    if (!on || !m_core.Store() || !monitorParent) return 1;
    m_monitors = std::make_unique<QVStoreMonitors>(monitorParent, m_core, m_asker, QVStoreProgramImportLauncher(),
                                                   monitorWindow);
  }
  return m_monitors->Enable(kind, on);
}

void QVStoreView::DropCustomState() {
  if (m_core.Store())
    m_core.DropCustomState();
  else
    Zypevent_Guard(L"QVStoreView::DropCustomState", [&] { WorkspaceListDrop(L"QVStore", listedPath); });
}

std::wstring QVStoreView::Caption() const { return m_core.Store() ? m_core.Caption() : IdleCaption(); }

std::wstring QVStoreView::StoreFile() const { return plat::from_utf8(m_core.RootFile().string()); }

std::wstring QVStoreView::ItemFolder(QevmsgField& item) {
  const std::optional<std::filesystem::path> dir = m_core.GetItemDiskPath(item);
  return dir ? dir->wstring() : std::wstring();
}

void QVStoreView::CloseStore() {
  // the monitors read the store: they stop before it closes
  m_monitors.reset();
  m_core.CloseStore(!DoNotSave());
}

std::unique_ptr<CAttachPaneCore> QVStorePaneFactory::Make(AttachKind kind, Asker& asker, WorkspaceDocument& workspace) {
  switch (kind) {
    case AttachKind::DataStore: return std::make_unique<QVStoreView>(asker, workspace);
    case AttachKind::Folio:
      // A null maker falls through to the plain file pane.
      if (AttachCoreMaker make = FolioPaneMaker()) return make(asker, workspace);
      return std::make_unique<CWSFileAttachCore>(asker, workspace, AttachKind::Folio);
    case AttachKind::Model:
      if (AttachCoreMaker make = ModelPaneMaker()) return make(asker, workspace);
      return std::make_unique<CWSFileAttachCore>(asker, workspace, AttachKind::Model);
    case AttachKind::Advisor:
      if (AttachCoreMaker make = ScriptsMapPaneMaker()) return make(asker, workspace);
      return std::make_unique<CWSFileAttachCore>(asker, workspace, AttachKind::Advisor);
  }
  return nullptr;
}

bool QVStorePaneFactory::IsListed(AttachKind kind, const std::wstring& path, const WorkspaceDocument& workspace) {
  if (kind == AttachKind::DataStore) return QVStoreCore::FindCustomState(workspace, PathOf(path)) != 0;
  return CWSFileAttachCore::FindCustomState(kind, path);
}
