// The workspace explorer as the main frame knows it: a docked window over the open workspace
// store. The program makes it (CMainFrame::WorkspacePaneFactory); the shell never names its class.
//
// Threads: the user-interface thread only.
#pragma once
#include <functional>
#include <string>

class CZypmsgTreeCtrl;
class ZypeerTarget;
class ZypmsgMgr;
class wxWindow;

class CWorkspacePane {
 public:
  static constexpr int kPaneId = 220;
  // The pane's own command: the workspace's properties in the properties pane.
  static constexpr int kCmdProperties = 33513;
  static constexpr const wchar_t* kCaption = L"Workspace Explorer";

  virtual ~CWorkspacePane() = default;
  virtual wxWindow* PaneWindow() = 0;
  // The peer target the frame's hub offers commands to.
  virtual ZypeerTarget* PaneTarget() = 0;
  // Reconnects the pane to the workspace store and captions it.
  virtual void RefreshView() = 0;
  // Forgets the workspace: empty tree, no store, the plain caption.
  virtual void ResetView() = 0;
  virtual ZypmsgMgr* GetStore() const = 0;
  virtual CZypmsgTreeCtrl* GetTree() const = 0;
  virtual const std::wstring& GetCaption() const = 0;

  // Told when the caption changes (the frame retitles the docked pane).
  std::function<void(const std::wstring&)> onCaption;
};
