// The explorer pane window over its core: the toolbar above the tree, the keys, the context menu
// of menu 323, the folder commands, the store commands, the bold item of the active tab, and the
// pane's peer target under the frame's hub "MFC" that answers the event-set messages.
//
// Threads: the window on the GUI thread; the peer handlers swap there (0x9FFF) before they touch
// the core.
#pragma once
#include <functional>

#include <wx/panel.h>
#include <wx/toolbar.h>

#include "app/shell/attachpanes.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "peer/Quorvan.h"
#include "uicontrols/zypmsgtreectrl.h"

// ZypeerTarget comes first: the message map calls its handlers through ZypeerTarget member pointers.
class CWSExplorerView : public ZypeerTarget, public wxPanel {
 public:
  static constexpr int kCmdRelease = wsexp::ID_RELEASE;  // "Release from Workspace"
  explicit CWSExplorerView(CAttachPaneCore& core);
  ~CWSExplorerView() override;
  bool Create(wxWindow* parent, int id);

  CAttachPaneCore& Core() { return m_core; }
  CZypmsgTreeCtrl* GetTree() const { return m_tree; }
  wxToolBar* GetToolBar() const { return m_toolbar; }
  // Connects the tree to the core's store (or empties it) and returns the caption to show.
  std::wstring RefreshView();
  // The pane's window messages: 0x80A4 the active tab, WM_APP + 291 remove an item.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The Release command posts this to the frame (message, window, store).
  std::function<void(UINT, WPARAM, LPARAM)> postFrame;
  // Told when the caption changes.
  std::function<void(const std::wstring&)> onCaption;
  // The explorers' 16-pixel images (0 store, 1 folder, 2 open folder, 7 data set or file, 8 set,
  // 9 index set) as the tree's image list; imageOf picks an item's image (-1 none) and is asked
  // again when the item is expanded or collapsed.
  void UseKindImages(std::function<int(const wxTreeItemId& item, bool expanded)> imageOf);
  // Marks the expanded items of the tree in the attached store (kept with it when it saves).
  void RecordTreeSession();
  // Sets the images of the item and everything below it.
  void ApplyImages(const wxTreeItemId& item);

  DECLARE_ZYPEER_MAPS(CWSExplorerView, ZypeerTarget)
 public:
  int On_WSEventsReg(ZypeerMsg* msg);
  int On_WSEventsEdit(ZypeerMsg* msg);
  int On_WSEventsDelete(ZypeerMsg* msg);

 private:
  int Serve(ZypeerMsg* msg, int (CWSExplorerCore::*handler)(const QevmsgField&), const wchar_t* advice);
  void OnContextMenu(wxContextMenuEvent& e);
  void OnCommand(wxCommandEvent& e);
  void OnUpdate(wxUpdateUIEvent& e);
  void OnKey(wxKeyEvent& e);
  void OnEndLabel(wxTreeEvent& e);
  void OnDoubleClick(wxTreeEvent& e);
  std::uint64_t SelectedPos(bool* isRoot = nullptr, bool* any = nullptr) const;
  void ApplyBold(std::uint64_t previous);
  void ShowFolderProperties(std::uint64_t pos, bool isRoot);

  CAttachPaneCore& m_core;
  SafeZypropsConfig m_props;
  CZypmsgTreeCtrl* m_tree = nullptr;
  wxToolBar* m_toolbar = nullptr;
};
