// The main frame's attachment panes without windows: the 13-entry table with its limits, the
// New and Open commands of the four kinds, the Release drops, closing every pane when the
// workspace closes, and the file-attachment pattern of the portfolio, model and scripts-map panes.
// The frame gives the windows (CAttachPaneHost); the data-store pane comes from the pane factory.
//
// Threads: the user-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "app/shell/filechooser.h"
#include "app/shell/wsdocument.h"
#include "app/shell/wsexplorer.h"

enum class AttachKind { DataStore, Folio, Model, Advisor };

// The open workspace's list of attachments of the name (WorkspaceDocument::AttachList): whether it
// holds the path (case ignored), and the path taken off it.
bool WorkspaceListHas(const wchar_t* name, const std::wstring& path);
void WorkspaceListDrop(const wchar_t* name, const std::wstring& path);

class CWSExplorerView;

// A pane's window as its release message carries it (WPARAM): the frame compares it with the
// windows it made and never turns it back into a pointer. Taking the window typed makes the
// compiler apply the base offset of whatever pane class sends it.
inline WPARAM PaneWindowParam(const CWSExplorerView* window) { return reinterpret_cast<WPARAM>(window); }

// What every attachment pane offers the table.
class CAttachPaneCore : public CWSExplorerCore {
 public:
  using CWSExplorerCore::CWSExplorerCore;
  virtual AttachKind Kind() const = 0;
  // Attach the store (each raises; a failed attach leaves the pane without a store).
  virtual void NewMgr(const std::wstring& path) = 0;
  virtual void OpenMgr(const std::wstring& path) = 0;
  virtual void RestoreMgr(const std::wstring& path) = 0;
  // The workspace list of the kind (errors reported).
  virtual void SaveCustomState() = 0;
  virtual void DropCustomState() = 0;
  // The pane's caption once a store is attached.
  virtual std::wstring Caption() const = 0;
  // The store's own file (for the save question's caption and the validity check).
  virtual std::wstring StoreFile() const;
  // The Release command's message to the frame.
  UINT ReleaseMessage() const;
  // The window the frame made for the pane (null headless).
  CWSExplorerView* window = nullptr;
  // The workspace list entry a restore tried (kept for the Release of a pane left without store).
  std::wstring listedPath;
};

// Portfolio, model and scripts-map panes: one file store whose root carries the kind's marker.
class CWSFileAttachCore : public CAttachPaneCore {
 public:
  CWSFileAttachCore(Asker& asker, WorkspaceDocument& workspace, AttachKind kind);
  ~CWSFileAttachCore() override;
  AttachKind Kind() const override { return m_kind; }
  void NewMgr(const std::wstring& path) override;
  void OpenMgr(const std::wstring& path) override;
  void RestoreMgr(const std::wstring& path) override;
  void SaveCustomState() override;
  void DropCustomState() override;
  std::wstring Caption() const override;
  bool SavesAtClose() const override;
  // The workspace list of a file kind: "WSFolio", "WSModel" or "WScripts".
  static const wchar_t* ListName(AttachKind kind);
  static const wchar_t* Marker(AttachKind kind);
  static bool FindCustomState(AttachKind kind, const std::wstring& path);
  // Called with the store after it is opened at restore and before it is registered (the scripts
  // map's folder refresh as its page-in callback).
  std::function<void(ZypmsgMgr&)> onRestoreOpened;

 private:
  void Attach(ZypmsgMgr* store, const std::wstring& path, const wchar_t* module);

 protected:
  // The workspace the pane's store is attached to.
  WorkspaceDocument& m_workspace;

 private:
  AttachKind m_kind;
};

// What the frame gives the table: windows, docking, questions and file dialogs.
class CAttachPaneHost {
 public:
  virtual ~CAttachPaneHost() = default;
  virtual Asker& PaneAsker() = 0;
  virtual CFileChooser& PaneChooser() = 0;
  // Creates the pane's window with the caption and control id of its entry; false on failure.
  virtual bool CreatePaneWindow(CAttachPaneCore& pane, std::size_t entry, const std::wstring& caption, int ctrlId) = 0;
  // Docks the new pane as a tab beside the last pane of its kind, or the workspace pane.
  virtual void DockAsTab(CAttachPaneCore& pane) = 0;
  // Hides the pane, takes it out of the docking and closes its window.
  virtual void ClosePaneWindow(CAttachPaneCore& pane) = 0;
  // Records which items of the pane's tree are expanded in its store, before each save, so that
  // the next attach shows them again.
  virtual void RecordTreeSession(CAttachPaneCore&) {}
  // The workspace pane: reconnected to the workspace (restore) or forgotten (close).
  virtual void RefreshWorkspacePane() = 0;
  virtual void ResetWorkspacePane() = 0;
  virtual void ShowStandardPanes() {}
  // The events list comes into view: a restore reported something the user must see.
  virtual void ShowEventsPane() {}
  // The pane's store was attached (or its attach failed): its tree and caption follow.
  virtual void RefreshPane(CAttachPaneCore&) {}
  virtual void SetFrameTitle(const std::wstring& title) = 0;
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
};

// Makes the panes of each kind (the data-store pane lives with the data store's code).
class CAttachPaneFactory {
 public:
  virtual ~CAttachPaneFactory() = default;
  virtual std::unique_ptr<CAttachPaneCore> Make(AttachKind kind, Asker& asker, WorkspaceDocument& workspace) = 0;
  // Whether the workspace list of the kind holds the path (case ignored).
  virtual bool IsListed(AttachKind kind, const std::wstring& path, const WorkspaceDocument& workspace) = 0;
};

class CAttachPaneTable {
 public:
  static constexpr std::size_t kEntries = 13;
  CAttachPaneTable(CAttachPaneHost& host, CAttachPaneFactory& factory) : m_host(host), m_factory(factory) {}
  CAttachPaneTable(const CAttachPaneTable&) = delete;
  CAttachPaneTable& operator=(const CAttachPaneTable&) = delete;
  // The frame's destruction: the panes still held are deleted (each saves its store).
  ~CAttachPaneTable();

  CAttachPaneCore* Entry(std::size_t i) const { return i < kEntries ? m_entries[i].get() : nullptr; }
  static int ControlId(std::size_t entry);
  static std::wstring CreationCaption(std::size_t entry);

  // A new pane of the kind in the first free entry of its kind, with its window; null with a
  // pending event when the kind is at its limit or the window failed.
  CAttachPaneCore* Create(AttachKind kind);
  void Dock(CAttachPaneCore& pane) { m_host.DockAsTab(pane); }
  // Closes and deletes a pane; keep leaves it in the workspace list (else it is unlisted). The
  // deletion saves an attached store unless the pane is marked do-not-save.
  void Drop(CAttachPaneCore* pane, bool keep);

  // The frame's commands.
  void OnNew(AttachKind kind);
  void OnOpen(AttachKind kind);
  // Release of a pane (WM_APP + 281, 272, 274, 277; the message carries PaneWindowParam of the
  // pane's window and 1 to save first): save first when asked, then drop unlisted.
  LRESULT OnDrop(AttachKind kind, const CWSExplorerView* window, bool save);
  // WM_CLOSEATTACHMENTS.
  LRESULT OnCloseAttachments();
  // The panes' stores holding changes whose save would be refused now (another copy saved or holds
  // the file, or it is read-only), each with why; nothing is written.
  std::vector<std::wstring> RefusedSaves() const;

  CAttachPaneHost& Host() { return m_host; }
  CAttachPaneFactory& Factory() { return m_factory; }

 private:
  std::size_t Free(AttachKind kind) const;  // kEntries when none
  void SaveOrAsk(CAttachPaneCore& pane, const wchar_t* question);
  std::unique_ptr<CAttachPaneCore> Take(CAttachPaneCore* pane);

  CAttachPaneHost& m_host;
  CAttachPaneFactory& m_factory;
  std::array<std::unique_ptr<CAttachPaneCore>, kEntries> m_entries;
};

// The portfolio, model and scripts-map panes live with their own code, which installs their
// makers; without one (the shell's own tests) a pane is the plain file attachment of its kind.
using AttachCoreMaker = std::unique_ptr<CAttachPaneCore> (*)(Asker&, WorkspaceDocument&);
AttachCoreMaker& FolioPaneMaker();
AttachCoreMaker& ModelPaneMaker();
AttachCoreMaker& ScriptsMapPaneMaker();
