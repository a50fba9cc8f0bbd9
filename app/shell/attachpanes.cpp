/*
 * Carries attachment panes from a file choice to a closed store: the New and Open commands claim a
 * free entry, attach a store and list its path in the workspace, while Release and workspace close
 * save and remove panes again. Several tables are indexed by casting AttachKind to int, so the
 * enum's order and the order of their rows must change together. Failures travel as Zypevents,
 * thrown by the panes or left pending by Create, and the command handlers report them. Listing
 * writes into the open workspace, so panes must be closed before that workspace goes away. Drop
 * destroys the pane as its last step because the destruction closes the store.
 */
#include "app/shell/attachpanes.h"
#include "app/shell/treefiles.h"

#include <filesystem>

#include "app/shell/tavrinapp.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// One kind's run of entries is first to first + count - 1. The runs abut (0-7, 8-9, 10-11, 12) and
// add up to kEntries. KindOfEntry and OnCloseAttachments repeat these bounds as literals, so a
// changed limit has to be carried there too.
struct KindRow {
  std::size_t first, count;
  const wchar_t* caption;  // "%i" with the number below
  // Brings numbering back to 1 for each kind: entry 9 with base -7 gives "WSF2", and entry 12 with
  // base -11 gives "WSA1".
  int captionBase;         // number = entry + captionBase
  // Indexed by entry - first; slots past count are zero and belong to no pane.
  int ids[8];
  const wchar_t* limit;
  const wchar_t* windowFailed;
};

const KindRow& Row(AttachKind kind) {
  // The scripts map's id is ours: it needs one of its own for the docking layout.
  static const KindRow rows[] = {
      {0, 8, L"QVS%i", 1, {277, 278, 279, 280, 281, 282, 283, 284}, L"Attempt to exceed Vantelo Data Store limit[=%i]",
       L"Failed to create Vantelo Data Store Window"},
      {8, 2, L"WSF%i", -7, {250, 251}, L"Attempt to exceed Workspace Folio limit[=%i]",
       L"Failed to create Workspace Portfolio Window"},
      {10, 2, L"WSM%i", -9, {259, 260}, L"Attempt to exceed Workspace Model limit[=%i]",
       L"Failed to create Workspace Modelling Window"},
      {12, 1, L"WSA%i", -11, {262}, L"Attempt to exceed Workspace Advisor limit[=%i]",
       L"Failed to create Workspace Advisor Window"},
  };
  return rows[static_cast<int>(kind)];
}

AttachKind KindOfEntry(std::size_t entry) {
  return entry < 8 ? AttachKind::DataStore : entry < 10 ? AttachKind::Folio : entry < 12 ? AttachKind::Model : AttachKind::Advisor;
}

// Path text goes to the file system as UTF-8 bytes. Code that turns a part of such a path back
// into wide text must use plat::from_utf8, as NewMgr and SaveOrAsk do.
fs::path PathOf(const std::wstring& w) { return fs::path(plat::to_utf8(w)); }

// Ends the wait cursor on every way out of the scope, including an early return or an exception.
struct WaitCursor {
  explicit WaitCursor(CAttachPaneHost& h) : host(h) { host.BeginWaitCursor(); }
  ~WaitCursor() { host.EndWaitCursor(); }
  CAttachPaneHost& host;
};

// Only builds the event; the caller adds its message lines and must call Throw for it to be
// raised.
Zypevent* Error(const wchar_t* module) { return Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module); }

// Reports what the command caught: an event without a module (the table's own pending events)
// takes the command's; force gives every event the command's module.
void ReportWith(const wchar_t* module, bool force) {
  try {
    // Rethrows the exception being handled so that its type can be sorted out here. This works
    // only when called from a catch block: with no exception in flight, a bare throw ends the
    // program.
    throw;
  } catch (Zypevent* e) {
    if (force || e->GetModule().empty()) e->Module_(L"%s", module);
    e->Cancel();
  } catch (...) {
    Zypevent_ReportCaught(module);
  }
}

}  // namespace

// --- workspace lists -----------------------------------------------------------------------------

bool WorkspaceListHas(const wchar_t* name, const std::wstring& path) {
  QevmsgField list = CTavrinApp::m_workspace.AttachList(name, false);
  if (!list.IsField() || path.empty()) return false;
  for (std::uint32_t i = 0; i < list.r_Desc().GetCount(); ++i) {
    const wchar_t* t = list.r_Desc().GetAt(i).c_wstr();
    if (t && plat::iequals(t, path)) return true;
  }
  return false;
}

// Removes every entry that matches, not just the first, so a path listed twice is gone after one
// call.
void WorkspaceListDrop(const wchar_t* name, const std::wstring& path) {
  QevmsgField list = CTavrinApp::m_workspace.AttachList(name, false);
  if (!list.IsField() || path.empty()) return;
  QevmsgDesc& d = list.r_Desc();
  // Runs from the end because a deletion moves the later entries down; going forward, the entry
  // after a deleted one would be skipped. The test comes before the decrement, so the unsigned
  // index stops at 0 and an empty list does nothing.
  for (std::uint32_t i = d.GetCount(); i-- > 0;) {
    const wchar_t* t = d.GetAt(i).c_wstr();
    if (t && plat::iequals(t, path)) d.DeleteAt(i);
  }
}

// --- panes ---------------------------------------------------------------------------------------

std::wstring CAttachPaneCore::StoreFile() const { return Store() ? Store()->GetFilename() : std::wstring(); }

// The switch names each kind and has no default; 0 is reached only by a value outside the enum.
UINT CAttachPaneCore::ReleaseMessage() const {
  switch (Kind()) {
    case AttachKind::DataStore: return appmsg::kDropStorePane;
    case AttachKind::Folio: return appmsg::kDropFolioPane;
    case AttachKind::Model: return appmsg::kDropModelPane;
    case AttachKind::Advisor: return appmsg::kDropAdvisorPane;
  }
  return 0;
}

namespace {
const wchar_t* PaneNameOf(AttachKind k) {
  switch (k) {
    case AttachKind::Folio: return L"WSFolio";
    case AttachKind::Model: return L"WSModel";
    case AttachKind::Advisor: return L"EAdvisors";
    default: return L"QVStore";
  }
}
}  // namespace

// The pane name is taken from the kind parameter, not from m_kind, because the base class is built
// before the members.
CWSFileAttachCore::CWSFileAttachCore(Asker& asker, WorkspaceDocument& workspace, AttachKind kind)
    : CAttachPaneCore(asker, PaneNameOf(kind)), m_workspace(workspace), m_kind(kind) {}

// Closes the store here rather than leaving it to a base destructor: at this point virtual calls
// still reach this class's overrides, such as SavesAtClose and Kind, and m_workspace is still
// usable.
CWSFileAttachCore::~CWSFileAttachCore() { CloseStore(); }

// The scripts map goes by three different names: "EAdvisors" as pane name, "WScripts" as workspace
// list and "$WSAdvisors" as marker. One cannot be derived from another.
const wchar_t* CWSFileAttachCore::ListName(AttachKind kind) {
  switch (kind) {
    case AttachKind::Folio: return L"WSFolio";
    case AttachKind::Model: return L"WSModel";
    case AttachKind::Advisor: return L"WScripts";
    default: return L"QVStore";
  }
}

// The marker is written into the file by NewMgr and demanded by Attach, so changing one of these
// strings makes files created with the old one fail to attach.
const wchar_t* CWSFileAttachCore::Marker(AttachKind kind) {
  switch (kind) {
    case AttachKind::Folio: return L"$WSFolio";
    case AttachKind::Model: return L"$WSModel";
    case AttachKind::Advisor: return L"$WSAdvisors";
    default: return L"$QVStore";
  }
}

// An error during the lookup is reported by the guard and counts as not listed.
bool CWSFileAttachCore::FindCustomState(AttachKind kind, const std::wstring& path) {
  bool found = false;
  Zypevent_Guard(L"CWSExplorerView::FindCustomState", [&] { found = WorkspaceListHas(ListName(kind), path); });
  return found;
}

// Can be called repeatedly: a path already in the list is not added again, which matters because
// workspace close calls it once directly and once through Drop. The lookup reads the application's
// workspace while the addition goes to the pane's own; they agree because Create hands the factory
// CTavrinApp::m_workspace.
void CWSFileAttachCore::SaveCustomState() {
  Zypevent_Guard(L"CWSExplorerView::SaveCustomState", [&] {
    if (!m_workspace.store || !Store() || AttachmentPath().empty()) return;
    if (WorkspaceListHas(ListName(m_kind), AttachmentPath())) return;
    m_workspace.AttachList(ListName(m_kind), true).r_Desc().PushBack(PaneName().c_str(), QevmsgData(AttachmentPath()));
  });
}

// Without a store the path comes from listedPath, which only a restore sets. For a New or Open
// that failed before attaching it is empty, so nothing is unlisted and another pane's entry for
// the same file stays.
void CWSFileAttachCore::DropCustomState() {
  Zypevent_Guard(L"CWSExplorerView::DropCustomState", [&] {
    WorkspaceListDrop(ListName(m_kind), Store() ? AttachmentPath() : listedPath);
  });
}

std::wstring CWSFileAttachCore::Caption() const {
  if (!Store()) return IdleCaption();
  static const wchar_t* words[] = {L"Datastore", L"Portfolio", L"Modelling", L"Python Scripts"};
  return std::wstring(words[static_cast<int>(m_kind)]) + L" Attachment - " + Store()->GetRootname();
}

bool CWSFileAttachCore::SavesAtClose() const {
  // an unchanged map or portfolio is not written again: its file keeps its bytes and its time
  const ZypmsgMgr* s = Store();
  std::error_code ec;
  // A missing file makes even an unchanged store worth saving. The error_code form of exists
  // returns false on an error instead of throwing, so a file that cannot be examined counts as
  // missing.
  return !s || s->IsModified() || !fs::exists(PathOf(s->GetFilename()), ec);
}

// Takes ownership of store at once: if a check raises, the store is deleted here and the caller
// must not delete it again. The checks run before the store is registered with the workspace, and
// the pane receives it last, so a refused file leaves the pane without a store.
void CWSFileAttachCore::Attach(ZypmsgMgr* store, const std::wstring& path, const wchar_t* module) {
  std::unique_ptr<ZypmsgMgr> owned(store);
  // a listed or chosen file is only ever taken as a store of this kind: another kind's file would
  // be rewritten as this one at the next save
  const std::wstring invalid = L"Invalid or corrupted " + PaneName() + L" attachment file";
  RequireTreeFileKind(*owned, Marker(m_kind), path, module, invalid.c_str());
  if (!owned->r_Attr().Exists(Marker(m_kind))) Error(module)->Message(L"%s", path.c_str())->Message(L"%s", invalid.c_str())->Throw();
  CheckTreeFileSections(*owned, path, TreeFileKindOfMarker(Marker(m_kind)), m_asker, module);
  m_workspace.InsertDStore(owned.get());
  SetStore(owned.release(), path, m_workspace);
}

// Creates the file, saves it and then attaches it through the same checks as an opened one. The
// marker therefore has to be declared before Attach runs.
void CWSFileAttachCore::NewMgr(const std::wstring& path) {
  const wchar_t* module = m_kind == AttachKind::Folio   ? L"CWSFolioView::NewWSFolioMgr"
                          : m_kind == AttachKind::Model ? L"CWSModelView::NewWSModelMgr"
                                                        : L"CWSEAdvisorView::NewWSAdvisorMgr";
  if (Store()) Error(module)->Message(L"Previously opened attachment exists")->Throw();
  std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(path.c_str(), 2, 2024, 0));
  if (!s) Zypevent::ThrowZypevent();
  // The root is named after the file without its last extension: "plan.v2.Kelmpfo" gives
  // "plan.v2".
  s->c_name(plat::from_utf8(PathOf(path).stem().string()).c_str(), 0);
  s->r_Attr().DeclareItem(Marker(m_kind));
  s->r_Attr().DeclareItem(L"$Root");
  if (!s->Save()) Zypevent::ThrowZypevent();
  Attach(s.release(), path, module);
}

void CWSFileAttachCore::OpenMgr(const std::wstring& path) {
  const wchar_t* module = m_kind == AttachKind::Folio   ? L"CWSFolioView::OpenWSFolioMgr"
                          : m_kind == AttachKind::Model ? L"CWSModelView::OpenWSModelMgr"
                                                        : L"CWSEAdvisorView::OpenWSAdvisorMgr";
  if (Store()) Error(module)->Message(L"Previously opened attachment exists")->Throw();
  ZypmsgMgr* s = OpenTreeFile(path, &m_asker);
  if (!s) Zypevent::ThrowZypevent();
  Attach(s, path, module);
}

// Reattaches a file the workspace already lists; a path no longer in the list is refused before
// the file is opened.
void CWSFileAttachCore::RestoreMgr(const std::wstring& path) {
  struct Words {
    const wchar_t *module, *exists, *missing;
    bool pathLine;
  };
  // Indexed by kind; the blank first row only holds the data store's place so that the other kinds
  // line up.
  static const Words words[] = {
      {L"", L"", L"", false},
      {L"CWSFolioView::RestoreWSFolioMgr", L"Previously opened Portfolio Attachment exists",
       L"Portfolio Attachment does not exist", true},
      {L"CWSModelView::RestoreWSModelMgr", L"Previously opened Modelling Attachment exists",
       L"Modelling Attachment does not exist", true},
      {L"CWSEAdvisorView::RestoreWSAdvisorMgr", L"Previously opened Python Scripts Map exists",
       L"Python Scripts map does not exist", false},
  };
  const Words& w = words[static_cast<int>(m_kind)];
  // Set before anything can raise, so that a pane whose restore fails still knows which list entry
  // to remove when it is released.
  listedPath = path;
  if (Store()) Error(w.module)->Message(L"%s", w.exists)->Throw();
  if (!FindCustomState(m_kind, path)) {
    Zypevent* e = Error(w.module)->Message(L"%s", w.missing);
    if (w.pathLine) e->Message(L"%s", path.c_str());
    e->Throw();
  }
  std::unique_ptr<ZypmsgMgr> s(OpenTreeFile(path, &m_asker));
  if (!s) {
    // Uses the pending event left by the failed open, so its reason is kept, and makes a bare
    // error when there is none. Either way the event carries this restore's module.
    Zypevent* e = Zypevent::GetZypevent();
    if (!e) e = Zypevent::MakeEvent(Zypevent::kError);
    e->Module_(L"%s", w.module)->Throw();
  }
  // The marker is tested first so that the callback never works on a file of another kind, which
  // Attach is about to refuse.
  if (onRestoreOpened && s->r_Attr().Exists(Marker(m_kind))) onRestoreOpened(*s);
  try {
    // For the length of this call both s and Attach's own pointer hold the store. s has to let go
    // on success and on failure alike, or the store would be deleted twice.
    Attach(s.get(), path, w.module);
    s.release();
  } catch (...) {
    s.release();  // Attach owned and closed it
    throw;
  }
}

// Returns a reference so that the kind's own code can install its maker by assignment. The
// function-local static is initialised on first use, so installing works even during another
// unit's static initialisation; until then the maker is null.
AttachCoreMaker& FolioPaneMaker() {
  static AttachCoreMaker maker = nullptr;
  return maker;
}

AttachCoreMaker& ModelPaneMaker() {
  static AttachCoreMaker maker = nullptr;
  return maker;
}

AttachCoreMaker& ScriptsMapPaneMaker() {
  static AttachCoreMaker maker = nullptr;
  return maker;
}

// --- the table -------------------------------------------------------------------------------------

CAttachPaneTable::~CAttachPaneTable() {
  // Destroys the panes in entry order, 0 to 12; left to the array itself they would go in reverse.
  // Unlike Drop, this neither records the tree session nor closes windows through the host.
  for (auto& e : m_entries) e.reset();
}

// Entry 9 lies in the run starting at 8, so it gets ids[1], which is 251. The entry must be below
// kEntries; it is not checked.
int CAttachPaneTable::ControlId(std::size_t entry) {
  const KindRow& r = Row(KindOfEntry(entry));
  return r.ids[entry - r.first];
}

std::wstring CAttachPaneTable::CreationCaption(std::size_t entry) {
  const KindRow& r = Row(KindOfEntry(entry));
  return plat::wformat(r.caption, static_cast<int>(entry) + r.captionBase);
}

std::size_t CAttachPaneTable::Free(AttachKind kind) const {
  const KindRow& r = Row(kind);
  for (std::size_t i = r.first; i < r.first + r.count; ++i)
    if (!m_entries[i]) return i;
  return kEntries;
}

// Failures are left as the pending event instead of being thrown, so a caller that gets null can
// raise it with ThrowZypevent, as OnNew and OnOpen do. The table is changed only after the window
// exists: a failed window deletes the new pane and leaves the entry free.
CAttachPaneCore* CAttachPaneTable::Create(AttachKind kind) {
  const KindRow& r = Row(kind);
  const std::size_t entry = Free(kind);
  if (entry == kEntries) {
    Zypevent::MakeEvent(Zypevent::kError)->Message(r.limit, static_cast<int>(r.count))->SetLast();
    return nullptr;
  }
  std::unique_ptr<CAttachPaneCore> pane = m_factory.Make(kind, m_host.PaneAsker(), CTavrinApp::m_workspace);
  if (!pane || !m_host.CreatePaneWindow(*pane, entry, CreationCaption(entry), ControlId(entry))) {
    Zypevent::MakeEvent(Zypevent::kError)->Message(L"%s", r.windowFailed)->SetLast();
    return nullptr;
  }
  m_entries[entry] = std::move(pane);
  return m_entries[entry].get();
}

// Moving the pointer out leaves the entry null, so it is free for a new pane before the old one
// has been destroyed. Null comes back when the pane is not in the table.
std::unique_ptr<CAttachPaneCore> CAttachPaneTable::Take(CAttachPaneCore* pane) {
  std::unique_ptr<CAttachPaneCore> owned;
  for (auto& e : m_entries)
    if (e.get() == pane) owned = std::move(e);
  return owned;
}

// The order matters. The tree session is recorded while the window still exists, and the list is
// updated while the store is attached, since the path comes from it. After the call the caller's
// pointer is dangling.
void CAttachPaneTable::Drop(CAttachPaneCore* pane, bool keep) {
  if (!pane) return;
  m_host.RecordTreeSession(*pane);
  m_host.ClosePaneWindow(*pane);
  std::unique_ptr<CAttachPaneCore> owned = Take(pane);
  if (keep)
    pane->SaveCustomState();
  else
    pane->DropCustomState();
  owned.reset();  // the pane's destruction saves and closes its store
}

namespace {
struct CommandRow {
  const wchar_t* newModule;
  const wchar_t* openModule;
  const wchar_t* ext;
  const wchar_t* newFilter;
  const wchar_t* openFilter;
  const wchar_t* newTitle;
  const wchar_t* openTitle;
  const wchar_t* listed;
};
const CommandRow& Cmd(AttachKind kind) {
  static const CommandRow rows[] = {
      {L"CMainFrame::OnNewQVStore", L"CMainFrame::OnOpenQVStore", L"Kelmqvs",
       L"Workspace Datastore Files (Kelmqvs)|*.Kelmqvs|All Files (*.*)|*.*||", L"",
       L"New Datastore root folder Name", L"Open QVStore", L"Datastore already attached"},
      {L"CMainFrame::OnNewWSFolio", L"CMainFrame::OnOpenWSFolio", L"Kelmpfo",
       L"Workspace Portfolio Files (Kelmpfo)|*.Kelmpfo|All Files (*.*)|*.*||",
       L"Workspace Portfolio Files (Kelmpfo)|*.Kelmpfo|All Files (*.*)|*.*||", L"New Portfolio Name",
       L"Open Portfolio", L"Workspace Portfolio file already loaded"},
      {L"CMainFrame::OnNewWSModel", L"CMainFrame::OnOpenWSModel", L"Kelmpmo",
       L"Workspace Modelling Files (Kelmpmo)|*.Kelmpmo|All Files (*.*)|*.*||",
       L"Workspace Modelling Files (Kelmpmo)|*.Kelmpmo|All Files (*.*)|*.*||", L"New Modelling Name",
       L"Open Modelling", L"Workspace Modelling file already loaded"},
      {L"CMainFrame::OnNewWSAdvisor", L"CMainFrame::OnOpenWSAdvisor", L"Kelmpsm",
       L"Python Scripts Map files (Kelmpsm)|*.Kelmpsm|All Files (*.*)|*.*||",
       L"Workspace Advisor Files (Kelmpsm)|*.Kelmpsm|All Files (*.*)|*.*||", L"New Python Scripts Map Name",
       L"Open Advisors", L"Python scripts map attachment already loaded"},
  };
  return rows[static_cast<int>(kind)];
}
}  // namespace

// Any exception after the pane was made ends in the catch block, which reports it and drops the
// pane unlisted, so a failed command gives its entry back. When the failure came before that, pane
// is still null and Drop does nothing.
void CAttachPaneTable::OnNew(AttachKind kind) {
  const CommandRow& c = Cmd(kind);
  CAttachPaneCore* pane = nullptr;
  try {
    CFileDialogSpec spec;
    spec.defaultExt = c.ext;
    spec.filter = c.newFilter;
    spec.title = c.newTitle;
    // a new file is named by the user: the chooser that asks for a name
    spec.save = true;
    spec.hideReadOnly = spec.overwritePrompt = true;
    spec.noRecent = kind == AttachKind::DataStore;
    std::wstring path;
    for (;;) {
      const auto chosen = m_host.PaneChooser().Choose(spec);
      if (!chosen) return;
      path = *chosen;
      std::error_code ec;
      // An existing data store is never replaced: Retry opens the chooser again and Cancel ends
      // the command. For the file kinds the chooser's overwrite prompt, set above, is the only
      // question.
      if (kind == AttachKind::DataStore && fs::exists(PathOf(path), ec)) {
        if (m_host.PaneAsker().Ask(path, L"Selected Datastore already exists\nNOTES: Manually remove or select alternative name.",
                                   AskButtons::RetryCancel, AskIcon::Question) == AskAnswer::Retry)
          continue;
        return;
      }
      break;
    }
    // Checked before Create, so a duplicate takes no entry and opens no window. The path stands in
    // the event's module field and stays there, because ReportWith is called without force.
    if (m_factory.IsListed(kind, path, CTavrinApp::m_workspace)) Error(path.c_str())->Message(L"%s", c.listed)->Throw();
    pane = Create(kind);
    if (!pane) Zypevent::ThrowZypevent();
    pane->NewMgr(path);
    m_host.RefreshPane(*pane);
    pane->SaveCustomState();
    Dock(*pane);
  } catch (...) {
    ReportWith(c.newModule, false);
    Drop(pane, false);
  }
}

void CAttachPaneTable::OnOpen(AttachKind kind) {
  const CommandRow& c = Cmd(kind);
  CAttachPaneCore* pane = nullptr;
  try {
    CFileDialogSpec spec;
    spec.title = c.openTitle;
    // A data store is opened by picking its folder, so the extension and filter are left empty for
    // it.
    spec.folder = kind == AttachKind::DataStore;
    spec.defaultExt = spec.folder ? L"" : c.ext;
    spec.filter = c.openFilter;
    const auto chosen = m_host.PaneChooser().Choose(spec);
    if (!chosen) return;
    // Starts after the chooser has closed. Being local to the try block, it ends before the catch
    // block runs, so an error is reported with the normal cursor back.
    WaitCursor wait(m_host);
    // Ends the command without an event when ".kelmpds" occurs anywhere in the chosen path, in any
    // case, not just at its end.
    if (kind == AttachKind::DataStore && plat::to_lower(*chosen).find(L".kelmpds") != std::wstring::npos) return;
    pane = Create(kind);
    if (!pane) Zypevent::ThrowZypevent();
    pane->OpenMgr(*chosen);
    m_host.RefreshPane(*pane);
    pane->SaveCustomState();
    Dock(*pane);
  } catch (...) {
    ReportWith(c.openModule, false);
    Drop(pane, false);
  }
}

// Finds the pane by comparing window addresses and never follows the pointer, so a message that
// arrives after its pane is gone matches nothing. The result is 1 whether or not a pane was found.
LRESULT CAttachPaneTable::OnDrop(AttachKind kind, const CWSExplorerView* window, bool save) {
  static const wchar_t* modules[] = {L"CMainFrame::OnDropQVStore", L"CMainFrame::OnDropWSFolio",
                                     L"CMainFrame::OnDropWSModel", L"CMainFrame::OnDropWSAdvisor"};
  WaitCursor wait(m_host);
  const KindRow& r = Row(kind);
  for (std::size_t i = r.first; i < r.first + r.count; ++i) {
    CAttachPaneCore* pane = m_entries[i].get();
    if (!pane || pane->window != window) continue;
    if (save) {
      try {
        m_host.RecordTreeSession(*pane);
        pane->SaveAttachmentMgr();
      } catch (...) {
        // Force replaces the module of whatever the save raised with the command's own. The pane
        // is dropped afterwards all the same.
        ReportWith(modules[static_cast<int>(kind)], true);
      }
    }
    Drop(pane, false);
  }
  return 1;
}

// Settles the fate of the store's changes before Drop destroys the pane. If the file on disk still
// passes the validity test, the store is saved without a question and only when SavesAtClose says
// so; otherwise the user decides.
void CAttachPaneTable::SaveOrAsk(CAttachPaneCore& pane, const wchar_t* question) {
  if (!pane.Store()) return;
  m_host.RecordTreeSession(pane);
  const std::wstring file = pane.StoreFile();
  if (ZypmsgMgr_IsValid(file.c_str())) {
    if (pane.SavesAtClose()) Zypevent_Guard(L"CMainFrame::OnCloseAttachments", [&] { pane.SaveAttachmentMgr(); });
    return;
  }
  const std::wstring caption = plat::from_utf8(PathOf(file).filename().string());
  if (m_host.PaneAsker().Ask(caption, question, AskButtons::YesNo, AskIcon::Question) == AskAnswer::Yes) {
    pane.Store()->AllowOverwrite();  // the user chose to replace what is on disk now
    Zypevent_Guard(L"CMainFrame::OnCloseAttachments", [&] { pane.SaveAttachmentMgr(); });
  } else
    pane.SetDoNotSave();  // No means no: the pane's destruction must not save it either
}

// A dry run over the panes: stores without changes are passed over, and CheckSave's pending event
// supplies the reason.
std::vector<std::wstring> CAttachPaneTable::RefusedSaves() const {
  std::vector<std::wstring> out;
  for (const auto& pane : m_entries) {
    ZypmsgMgr* store = pane ? pane->Store() : nullptr;
    if (!store || !store->IsModified() || store->CheckSave()) continue;
    Zypevent* e = Zypevent::GetZypevent();
    // Takes the event's first message, or the file name when there is no event or it has no
    // message, so each refused store yields one line.
    out.push_back(e && e->GetMessageCount() ? e->GetMessage(0) : pane->StoreFile());
    // The event is used up here; left pending, it could be taken for the reason of the next
    // store's refusal.
    if (e) e->Cancel(false);
  }
  return out;
}

// Closes data stores first, then portfolios, models and the scripts map. Panes are dropped with
// keep, so their paths stay in the workspace list for the next restore.
LRESULT CAttachPaneTable::OnCloseAttachments() {
  for (std::size_t i = 0; i < 8; ++i) {
    CAttachPaneCore* pane = m_entries[i].get();
    if (!pane) continue;
    WaitCursor wait(m_host);
    // Listed before the save so that the path is already in the workspace when SaveOrAsk puts its
    // question.
    pane->SaveCustomState();
    SaveOrAsk(*pane, L"Vantelo datastore has become corrupted, Save changes?");
    Drop(pane, true);
  }
  const std::pair<std::size_t, const wchar_t*> files[] = {
      {8, L"Workspace portfolio has become corrupted, Save changes?"},
      {9, L"Workspace portfolio has become corrupted, Save changes?"},
      {10, L"Workspace modelling has become corrupted, Save changes?"},
      {11, L"Workspace modelling has become corrupted, Save changes?"}};
  for (auto [i, question] : files) {
    CAttachPaneCore* pane = m_entries[i].get();
    if (!pane) continue;
    pane->SaveCustomState();
    SaveOrAsk(*pane, question);
    Drop(pane, true);
  }
  // The scripts map gets no validity question; its saving is left to the pane's destruction inside
  // Drop.
  if (m_entries[12]) Drop(m_entries[12].get(), true);
  // Comes after the last Drop, because dropping a pane still updates the workspace's lists.
  m_host.ResetWorkspacePane();
  m_host.SetFrameTitle(L"Vantelo");
  return 1;
}
