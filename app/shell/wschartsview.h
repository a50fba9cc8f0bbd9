// The workspace explorer pane: a tree of the open workspace store, docked at the left of the main
// frame and registered as a peer target under the frame's hub "MFC".
#pragma once
#include <wx/panel.h>
#include <wx/toolbar.h>

#include "peer/Quorvan.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uicontrols/zypmsgtreectrl.h"

class CWSChartsViewToolBar;

class CWSChartsView : public wxPanel, public ZypeerTarget {
 public:
  static constexpr int kPaneId = 220;
  static constexpr int kCmdProperties = 33513;
  static constexpr const wchar_t* kCaption = L"Workspace Explorer";

  CWSChartsView();
  ~CWSChartsView() override;
  bool Create(wxWindow* parent);

  // Reconnects the tree to the workspace store (CTavrinApp::m_pWSpaceMgr) and captions the pane.
  void RefreshView();
  // Forgets the workspace: empty tree, no store, the plain caption.
  void ResetView();
  const std::wstring& GetCaption() const { return m_caption; }
  CZypmsgTreeCtrl* GetTree() const { return m_tree; }
  ZypmsgMgr* GetStore() const { return m_store; }
  CWSChartsViewToolBar* GetToolBar() const { return m_toolbar; }
  // Command 33513: the properties of the current item in the properties pane.
  void OnProperties();
  // Told when the caption changes (the frame retitles the docked pane).
  std::function<void(const std::wstring&)> onCaption;

 private:
  CZypmsgTreeCtrl* m_tree = nullptr;
  CWSChartsViewToolBar* m_toolbar = nullptr;
  ZypmsgMgr* m_store = nullptr;
  std::wstring m_caption = kCaption;
  SafeZypropsConfig m_props;
  QevmsgField m_propNode;  // the item shown in the properties pane
};
