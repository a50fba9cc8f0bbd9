// The portfolio and model explorer panes' windows over their cores: menu 323 (324) by item kind,
// the sort button, the commands, the properties of the clicked item, double clicks that open the
// list tabs and the dialogs, and rename in place. The portfolio pane carries its named peer map
// as a child target.
//
// Threads: the user-interface thread only.
#pragma once
#include <functional>
#include <memory>

#include "app/portfolio/foliopane.h"
#include "app/portfolio/foliopeer.h"
#include "app/shell/wsexplorerview.h"
#include "uicontrols/props/zypropertieswnd.h"

class CWSFolioPane : public CWSExplorerView {
 public:
  explicit CWSFolioPane(CWSFolioView& core);
  ~CWSFolioPane() override;
  bool Create(wxWindow* parent, int id);
  CWSFolioView& Folio() { return m_folio; }
  CWSFolioPeer* Peer() const { return m_peer.get(); }
  CWSModelPeer* ModelPeer() const { return m_modelPeer.get(); }

  // The list tabs' messages go to the application thread (message, store, position); tests record.
  std::function<void(UINT, WPARAM, LPARAM)> postApp;
  // Runs a command on the selected item as the menu does.
  void RunCommand(UINT command);
  // A double click on the item.
  void DoubleClickItem(const wxTreeItemId& item);
  // The context menu of the item as it would show (tests read it).
  std::vector<std::pair<UINT, std::wstring>> MenuFor(const wxTreeItemId& item) const;
  const wsfolio::PropList& ShownProperties() const { return m_shown; }

 private:
  std::uint64_t Selected(bool& isRoot, bool& any) const;
  void ShowProperties(UINT command, std::uint64_t pos, bool isRoot);
  void OnContext(wxContextMenuEvent& e);
  void OnMenu(wxCommandEvent& e);
  void OnUpdateUI(wxUpdateUIEvent& e);
  void OnEndLabel(wxTreeEvent& e);
  void OnActivated(wxTreeEvent& e);
  void OnSelChanged(wxTreeEvent& e);
  void Sort(UINT command);
  const wchar_t* Module(const wchar_t* handler) const;

  CWSFolioView& m_folio;
  std::unique_ptr<CWSFolioPeer> m_peer;
  std::unique_ptr<CWSModelPeer> m_modelPeer;
  SafeZypropsConfig m_props;
  wsfolio::PropList m_shown;
  // attachment, folder, account, transactions, contract
  static constexpr int kLists = 5;
  GUID m_tags[kLists]{};
  // The item each list last showed.
  std::uint64_t m_listItem[kLists] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
};

// Installs the two panes' makers for the attachment table, their windows for the frame, and the
// document templates of the three list tabs.
void RegisterPortfolioPanes();
