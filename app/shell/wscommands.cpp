// The workspace commands: New, Open, Close, Save, Save As, Save All and the recent-file entries.
#include <filesystem>
#include <memory>
#include <optional>

#include "app/shell/commands.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/treefiles.h"
#include "app/shell/viewrequests.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const std::wstring& w) { return fs::path(plat::to_utf8(w)); }
std::wstring FileNameOf(const std::wstring& path) { return plat::from_utf8(PathOf(path).filename().string()); }

void SaveRecentList() {
  if (!CTavrinApp::m_settings) return;
  CTavrinApp::m_recent.WriteList(*CTavrinApp::m_settings);
  CTavrinApp::m_settings->Save();
}

void AddRecent(const std::wstring& path) {
  CTavrinApp::m_recent.Add(path);
  SaveRecentList();
}

constexpr const wchar_t* kFilter = L"Vantelo Workspace Files (Kelmws)|*.Kelmws|All Files (*.*)|*.*||";

// flags turns on hideReadOnly and overwritePrompt together. Save As passes true and leaves the
// overwrite question to the dialog; New passes false because its own loop asks about an existing
// file, and the user would otherwise be asked twice.
CFileDialogSpec WorkspaceDialog(bool save, const wchar_t* title, bool flags) {
  CFileDialogSpec spec;
  spec.save = save;
  spec.title = title;
  spec.defaultExt = L"Kelmws";
  spec.filter = kFilter;
  spec.hideReadOnly = flags;
  spec.overwritePrompt = flags;
  return spec;
}

struct WaitCursor {
  explicit WaitCursor(CTavrinAppHost& h) : host(h) { host.BeginWaitCursor(); }
  ~WaitCursor() { host.EndWaitCursor(); }
  CTavrinAppHost& host;
};

// The save question before leaving the workspace: false when the command must end (Cancel, or the
// save after Yes failed; the failure is raised).
bool SaveQuestion(CTavrinAppHost& host, const wchar_t* text) {
  // May be null here. IsModified is false without a store, so the next line returns before ws is
  // used.
  ZypmsgMgr* ws = CTavrinApp::m_workspace.store;
  if (!CTavrinApp::m_workspace.IsModified()) return true;
  const AskAnswer a = host.AppAsker().Ask(FileNameOf(ws->GetFilename()), text, AskButtons::YesNoCancel, AskIcon::Question);
  if (a == AskAnswer::Cancel) return false;
  // No falls through to true with the changes still unsaved, and the caller's LeaveWorkspace then
  // discards them. Yes with a failed save throws, so the caller does not get that far.
  if (a == AskAnswer::Yes) {
    WaitCursor wait(host);
    if (!CTavrinApp::m_workspace.Save()) Zypevent::ThrowZypevent();
  }
  return true;
}

// Closes the documents and the attachment panes and frees the workspace unsaved.
void LeaveWorkspace(CTavrinAppHost& host) {
  // Documents and panes go while the workspace store still exists, since Free deletes it. Nothing
  // here asks about or saves the workspace, so SaveQuestion has to come first.
  host.CloseAllDocuments();
  host.SendMainWindow(appmsg::kCloseAttachments, 0, 0);
  CTavrinApp::m_workspace.Free();
  CTavrinApp::m_workspace.tabs.Closed();
}

// Takes a store opened as the workspace (a step that raises leaves nothing behind). The one it
// replaces is gone by now, so its hold on the same file does not count as another copy's.
void Adopt(CTavrinAppHost& host, std::unique_ptr<ZypmsgMgr> store, const std::wstring& path) {
  // Overwrites the raw pointer without deleting what it held, so callers run LeaveWorkspace first.
  // From here the workspace owns the store and Free deletes it.
  CTavrinApp::m_workspace.store = store.release();
  CTavrinApp::HoldWorkspace(host.AppAsker());
  // Posted rather than sent, so the callers that still have to run DeclareReadWorkspaceRoot on the
  // new store can do so before the refresh is handled.
  host.PostMainWindow(appmsg::kRefreshWorkspace, 0, 0);
  AddRecent(path);
}

}  // namespace

// The returned pointer belongs to the caller. Until the last line a unique_ptr holds the store, so
// a check that raises destroys it and the current workspace is untouched.
ZypmsgMgr* CTavrinApp::OpenWorkspaceStore(const std::wstring& path, const wchar_t* module, Asker& asker) {
  std::unique_ptr<ZypmsgMgr> store(OpenTreeFile(path, &asker));
  if (!store) Zypevent::ThrowZypevent();
  // a workspace opened over any other file would rewrite it as a workspace at the next save
  RequireTreeFileKind(*store, L"$Kelmws", path, module, L"Invalid or corrupted Vantelo workspace file");
  CheckTreeFileSections(*store, path, TreeFileKindOfMarker(L"$Kelmws"), asker, module);
  // an older workspace carries the other spelling of the mark
  if (!store->r_Attr().Exists(L"$Kelmws")) store->r_Attr().DeclareItem(L"$Kelmws");
  return store.release();
}

// Answers 0 when the workspace is open and 1 after reporting a failure. It asks nothing about
// unsaved changes; OnMRUFileHandler does that beforehand. The first try block ends before anything
// is closed, so a file that cannot be opened or is of the wrong kind leaves the current workspace
// in place. A failure in the second block also answers 1, but the old workspace may already be
// gone.
int CTavrinApp::OpenWorkspace(CTavrinAppHost& host, const std::wstring& path) {
  std::unique_ptr<ZypmsgMgr> store;
  try {
    store.reset(OpenWorkspaceStore(path, L"CTavrinApp::OpenWorkspace", host.AppAsker()));
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::OpenWorkspace");
    return 1;
  }
  try {
    LeaveWorkspace(host);
    Adopt(host, std::move(store), path);
    WaitCursor wait(host);
    DeclareReadWorkspaceRoot(*m_workspace.store, path);
    return 0;
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::OpenWorkspace");
    return 1;
  }
}

void CTavrinApp::OnFileNewWorkspace(CTavrinAppHost& host, CFileChooser& chooser) {
  try {
    if (!SaveQuestion(host, L"Save existing workspace changes?")) return;
    std::optional<std::wstring> path;
    // a mistyped name must not empty a workspace: an existing file is replaced only when the user
    // says so (No chooses another name)
    for (;;) {
      path = chooser.Choose(WorkspaceDialog(true, L"New Workspace Name", false));
      if (!path) return;
      std::error_code ec;
      // The error_code overload does not throw; a path that cannot be examined counts as absent
      // and ends the loop without a question.
      if (!fs::exists(PathOf(*path), ec)) break;
      const AskAnswer a = host.AppAsker().Ask(*path,
                                              L"Selected workspace already exists\nReplace it with a new, empty workspace?"
                                              L"\nNOTES: Everything it holds is lost. No chooses another name.",
                                              AskButtons::YesNoCancel, AskIcon::Warning);
      if (a == AskAnswer::Yes) break;
      if (a == AskAnswer::Cancel) return;
    }
    // The chosen name may be the open workspace's own file, so that workspace is left before
    // Factory runs. Unlike Open, a failure to make the new store therefore ends with no workspace
    // open.
    LeaveWorkspace(host);
    std::unique_ptr<ZypmsgMgr> store(ZypmsgMgr::Factory(path->c_str(), 2, 2024, 0));
    if (!store) Zypevent::ThrowZypevent();
    WaitCursor wait(host);
    DeclareWorkspaceRoot(*store, *path);
    Adopt(host, std::move(store), *path);
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::OnFileNewWorkspace");
  }
}

void CTavrinApp::OnFileOpenWorkspace(CTavrinAppHost& host, CFileChooser& chooser) {
  try {
    if (!SaveQuestion(host, L"Save existing workspace changes?")) return;
    if (const auto path = chooser.Choose(WorkspaceDialog(false, L"Open Workspace Name", false))) {
      // the chosen file is opened and checked before the current workspace is left: a refused
      // pick keeps what is open
      std::unique_ptr<ZypmsgMgr> store(OpenWorkspaceStore(*path, L"CTavrinApp::OnFileOpenWorkspace", host.AppAsker()));
      LeaveWorkspace(host);
      Adopt(host, std::move(store), *path);
    }
    if (m_workspace.store) {
      WaitCursor wait(host);
      DeclareReadWorkspaceRoot(*m_workspace.store, m_workspace.store->GetFilename());
    }
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::OnFileOpenWorkspace");
  }
}

void CTavrinApp::OnFileCloseWorkspace(CTavrinAppHost& host) {
  try {
    if (!m_workspace.store) return;
    if (!SaveQuestion(host, L"Save workspace changes?")) return;
    LeaveWorkspace(host);
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::OnFileCloseWorkspace");
  }
}

void CTavrinApp::OnFileSaveWorkspace(CTavrinAppHost& host) {
  try {
    WaitCursor wait(host);
    if (m_workspace.IsModified() && !m_workspace.Save()) Zypevent::ThrowZypevent();
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::OnFileSaveWorkspace");
  }
}

void CTavrinApp::OnFileSaveWorkspaceAs(CTavrinAppHost& host, CFileChooser& chooser) {
  try {
    if (!m_workspace.store) return;
    const auto path = chooser.Choose(WorkspaceDialog(true, L"Save Workspace As", true));
    if (!path) return;
    WaitCursor wait(host);
    // Saves without testing IsModified, since an unchanged workspace still has to be written under
    // the new name.
    if (!m_workspace.Save(path->c_str())) Zypevent::ThrowZypevent();
    AddRecent(m_workspace.store->GetFilename());
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::OnFileSaveWorkspaceAs");
  }
}

void CTavrinApp::OnFileSaveAll(CTavrinAppHost& host) {
  try {
    if (!m_workspace.store) return;
    WaitCursor wait(host);
    // Panes and documents are saved first and the workspace save is only posted, so its IsModified
    // test runs after this handler and sees whatever they changed. If either step raises, the
    // workspace save is not posted.
    host.BroadcastPanes(appmsg::kSaveAllPanes);
    host.SaveModifiedDocuments();
    host.PostMainWindow(WM_COMMAND, shellcmd::ID_FILE_SAVE_WORKSPACE, 0);
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::OnFileSaveAll");
  }
}

void CTavrinApp::OnMRUFileHandler(CTavrinAppHost& host, UINT id) {
  try {
    // For an id below the first entry this unsigned subtraction wraps to a huge number, so the
    // test below looks at id itself first. The first id gives index 0, the third gives 2.
    const std::size_t index = id - shellcmd::ID_FILE_MRU_FIRST;
    if (id < shellcmd::ID_FILE_MRU_FIRST || index >= m_recent.Count() || m_recent[index].empty())
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"CTavrinApp::OnMRUFileHandler")
          ->Message(L"Invalid argument")->Message(L"Recent file entry %u", id)->Throw();
    // A copy, because a successful OpenWorkspace calls AddRecent, which changes the list this
    // entry came from.
    const std::wstring path = m_recent[index];
    std::error_code ec;
    if (fs::exists(PathOf(path), ec)) {
      if (!SaveQuestion(host, L"Save existing workspace changes?")) return;
      if (OpenWorkspace(host, path) == 1) {
        m_recent.Remove(index);
        SaveRecentList();
      }
      return;
    }
    // Only Yes removes the entry; No and Cancel both keep it. The list has not changed since index
    // was computed, so index still names this entry.
    if (host.AppAsker().Ask(path, L"Selected workspace does not exist\nRemove from list", AskButtons::YesNoCancel,
                            AskIcon::Question) == AskAnswer::Yes) {
      m_recent.Remove(index);
      SaveRecentList();
    }
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::OnMRUFileHandler");
  }
}

bool CTavrinApp::IsWorkspaceCommandEnabled(UINT id) {
  switch (id) {
    case shellcmd::ID_FILE_CLOSE_WORKSPACE:
    case shellcmd::ID_FILE_SAVE_WORKSPACE_AS: return m_workspace.store != nullptr;
    // False without a workspace too, so Save needs no separate test for an open store.
    case shellcmd::ID_FILE_SAVE_WORKSPACE: return m_workspace.IsModified();
    default: return true;
  }
}
