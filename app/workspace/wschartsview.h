// The workspace explorer pane: a tree of the open workspace store, docked at the left of the main
// frame and registered as a peer target under the frame's hub "MFC". The decisions live in
// CWSChartsCore; this window owns the tree, the toolbar, the menus, the keys and the clipboard.
#pragma once
#include <functional>
#include <memory>

#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/toolbar.h>

#include "app/shell/workspacepane.h"
#include "app/workspace/wschartscore.h"
#include "peer/Quorvan.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uicontrols/zypmsgtreectrl.h"
#include "uihelpers/wndbcast.h"

class CWSChartsViewToolBar;
namespace plat {
class WxSinkPump;
}

// The tree of the pane: each item's image comes from its kind, and chart items are brought to the
// current layout when they are first shown.
class CWSChartsTree : public CZypmsgTreeCtrl {
 public:
  using CZypmsgTreeCtrl::CZypmsgTreeCtrl;
  std::int64_t RefreshZypmsg(const wxTreeItemId& item) override;
};

// ZypeerTarget comes first: the peer maps call their handlers through ZypeerTarget member pointers.
class CWSChartsView : public ZypeerTarget, public wxPanel, public CWnd, public CWorkspacePane {
 public:
  static constexpr int kTreeId = 4;

  // The pane shows the workspace; the asker and chooser default to the message box and the wx
  // file dialog.
  explicit CWSChartsView(WorkspaceDocument& workspace, Asker* asker = nullptr, CFileChooser* chooser = nullptr);
  ~CWSChartsView() override;
  bool Create(wxWindow* parent);

  // CWorkspacePane
  wxWindow* PaneWindow() override { return this; }
  ZypeerTarget* PaneTarget() override { return this; }
  // Reconnects the tree to the workspace's store and captions the pane.
  void RefreshView() override;
  // Keeps the tree's expanded items for the next open, then forgets the workspace: empty tree, no
  // store, the plain caption.
  void ResetView() override;
  const std::wstring& GetCaption() const override { return m_caption; }
  CZypmsgTreeCtrl* GetTree() const override { return m_tree; }
  ZypmsgMgr* GetStore() const override { return m_core.Store(); }
  CWSChartsViewToolBar* GetToolBar() const { return m_toolbar; }
  CWSChartsCore& Core() { return m_core; }
  // Command 33513: the workspace's properties in the properties pane.
  void OnProperties() { ShowProperties(wsch::ID_PROPS_WORKSPACE, 0); }
  // The properties list of a command for an item (not rebuilt while shown).
  void ShowProperties(UINT cmd, std::uint64_t pos);
  // Runs a command of the pane as the menus and the toolbar do.
  void RunCommand(int id);
  // The double-click action on the caret item (also Enter): true when it opened an item.
  bool OpenCaretItem();
  // The pane's window messages: 0x80A4 the active tab, WM_APP + 268 save all.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  HWND GetSafeHwnd() const override;
  // The context menu entries of a popup (for tests and the menu).
  static wxMenu* CreatePopup(int popup);
  DECLARE_ZYPEER_MAPS(CWSChartsView, ZypeerTarget)
 public:
  // 3057, an edit in the properties pane: handled (the pane repaints) while the pane shows one of
  // this pane's workspace, folder, OHLCvs-chart or seasonal lists.
  int On_ZypmsgProperties(QevmsgField* item, std::uint64_t w, std::int64_t l);

 private:
  void OnCommand(wxCommandEvent& e);
  void OnUpdate(wxUpdateUIEvent& e);
  void OnContextMenu(wxContextMenuEvent& e);
  void OnKey(wxKeyEvent& e);
  void OnBeginLabel(wxTreeEvent& e);
  void OnEndLabel(wxTreeEvent& e);
  void OnActivated(wxTreeEvent& e);
  void OnClick(wxMouseEvent& e);
  void OnExpandChange(wxTreeEvent& e);
  void OnPaint(wxPaintEvent& e);
  std::uint64_t CaretPos() const;
  void ApplyBold();
  void SortItem(std::uint64_t pos, std::uint32_t flags, const std::list<std::wstring>& markers);
  void Copy();
  void Paste();

  std::unique_ptr<CFileChooser> m_ownChooser;
  WorkspaceDocument& m_workspace;
  CWSChartsCore m_core;
  SafeZypropsConfig m_props;
  CWSChartsTree* m_tree = nullptr;
  wxImageList m_images;
  CWSChartsViewToolBar* m_toolbar = nullptr;
  std::unique_ptr<plat::WxSinkPump> m_pump;
  // The item shown bold, by position: items that move are made anew, the map follows them.
  std::uint64_t m_boldPos = 0;
  std::wstring m_caption = kCaption;
};
