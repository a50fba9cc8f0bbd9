// The workspace's list of open tabs, as its next start reopens them: in the tabs' order, the shown
// one marked. Save writes it into the workspace root's "Restarts"; until then the workspace counts
// as changed whenever the open tabs differ from the list its file holds (a tab opened, closed,
// moved or brought to the front), or a tab's document holds changes that the workspace saves.
//
// Threads: the user-interface thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "halvex/store.h"

class WorkspaceDocument;

// A tab the workspace reopens: it writes its own entry of the "Restarts" list.
class WorkspaceTab {
 public:
  virtual ~WorkspaceTab() = default;
  // Adds the tab's entry to the "Restarts" attribute of a workspace root; `active` marks the
  // shown tab. Failures are raised.
  virtual void WriteRestart(QevmsgField& workspaceRoot, bool active) = 0;
  // The document has changes that live in the workspace (they are saved with it).
  virtual bool HasWorkspaceChanges() const { return false; }
  // The workspace was saved: those changes are kept now.
  virtual void WorkspaceSaved() {}
  // The workspace the document's item lives in, handed in by whoever opens the document, before
  // it opens.
  virtual void SetWorkspace(WorkspaceDocument& workspace) { (void)workspace; }
  // The document keeps a file of its own (a script's): Save and Save As write it (wxDocument::Save),
  // not the workspace.
  virtual bool HasOwnFile() const { return false; }
};

// The opening of a document of the workspace (the workspace itself, a tab): what it writes into
// the workspace while it opens (the defaults its views declare, names moved on from older
// versions) is no change of the user's. Made before the open; Loaded() at its end marks a
// workspace that was unchanged before the open unchanged again.
class WorkspaceOpening {
 public:
  explicit WorkspaceOpening(ZypmsgMgr* workspace);
  void Loaded();

 private:
  std::uint64_t m_clean = 0;  // the workspace's store id while it was unchanged
};

class OpenTabs {
 public:
  struct Now {
    std::vector<WorkspaceTab*> tabs;  // in the tabs' order
    WorkspaceTab* active = nullptr;
  };
  // Where the open tabs are read from (the main window's tabs); without one there are none.
  void SetSource(std::function<Now()> source) { m_source = std::move(source); }

  // The list the workspace file holds now: read from the root's "Restarts" when a workspace is
  // opened (before its tabs are asked for again).
  void Opened(const QevmsgField& workspaceRoot);
  // Entries of that list the restore could not reopen (by their indexes in it): they stay listed
  // at their places, so that a save or a comparison sees them as the file holds them, until the
  // workspace closes.
  void KeepUnopened(const QevmsgField& workspaceRoot, const std::vector<std::uint32_t>& indexes);
  // No workspace: nothing saved, nothing to compare, nothing kept.
  void Closed();

  // The open tabs differ from the saved list, or one holds workspace changes.
  bool Changed() const;
  // Replaces the root's "Restarts" with the open tabs; that list is the saved one from now on
  // (a failed write leaves the old one in place and is raised).
  void Write(QevmsgField& workspaceRoot);
  // The workspace file was written: the tabs' own changes are kept.
  void Saved();

  // The "Restarts" list of a root in a comparable form (empty when it lists nothing).
  static std::wstring ListOf(const QevmsgField& workspaceRoot);

 private:
  Now Read() const { return m_source ? m_source() : Now{}; }
  QevmsgField Scratch() const;
  std::function<Now()> m_source;
  std::wstring m_saved;
  struct Kept {
    std::uint32_t index;
    QevmsgField entry;  // a tree of its own
  };
  std::vector<Kept> m_unopened;  // by index
};
