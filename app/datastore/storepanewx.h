// The data-store pane as a wx window: the explorer base's pane with the store's own images, the
// context menu of menu 326 chosen by item kind, rename in place, the click that names the
// properties command, the double-click that opens a list view or editor, and the drags of data
// sets and market items.
//
// Threads: the GUI thread only.
#pragma once
#include <memory>

#include <wx/dataobj.h>

#include "app/datastore/qvstoreview.h"
#include "app/datastore/storepane.h"
#include "app/datastore/storepeer.h"
#include "app/shell/wsexplorerview.h"
#include "platform/sinkpump.h"
#include "platform/wxids.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/wndbcast.h"

// The pane takes two window broadcasts: 0x80A4 (the active tab's store and item: that item in
// bold) and WM_APP + 268 (save all: the data sets to their cache files, then the store).
// As a peer target it keeps the sink "WSDStoreSink" (made with the window, so the peer runtime
// must be up): 0xBF1 from the properties pane repaints after an edit of one of its lists, 0xB24
// from the AI address dialog tests an address; its child target answers the store's messages.
class QVStoreWxPane : public CWSExplorerView, public CWnd {
  DECLARE_ZYPEER_MAPS(QVStoreWxPane, CWSExplorerView)

 public:
  QVStoreWxPane(QVStoreView& view, Asker& asker);
  ~QVStoreWxPane() override;
  HWND GetSafeHwnd() const override { return m_pump ? m_pump->handle() : nullptr; }
  bool Create(wxWindow* parent, int id);
  qvsview::QVStorePane& Pane() { return m_pane; }
  // Rebuilds the tree over the attached store and sets the images of the items shown.
  std::wstring Refresh();
  // The drag data of a tree item (null when it does not drag); the caller owns it.
  wxCustomDataObject* MakeDragData(const wxTreeItemId& item) const;
  // The label edit's end as the tree reports it; true when the item took the name.
  bool EndLabelEdit(const wxTreeItemId& item, const wxString& text, bool cancelled);
  // The popup of menu 326 for a right click on the item (none: empty space), built from the table.
  wxMenu* BuildPopup(const wxTreeItemId& item, int* popup = nullptr);
  // The properties command the last click named (kClickRootProperties for the root list).
  UINT LastClick() const { return m_lastClick; }
  void Click(const wxTreeItemId& item);
  // Shows the item's property list (a properties command, 33305 or kClickRootProperties) in the
  // properties pane; nothing when the item is not of the command's kind.
  void ShowProperties(UINT command, const wxTreeItemId& item);
  // The sort menu button's tool on the pane's toolbar.
  static int SortToolId() { return CommandWxId(qvsview::ID_SORT_ALPHA); }
  // The pane's target sink and its store's peer services.
  std::uint32_t StoreSink() const { return m_sink; }
  QVStorePeer& Peer() { return m_peer; }

  int On_ZypmsgProperties(QevmsgField* field, std::uint64_t wParam, std::int64_t lParam);
  int On_TestAiURL(QevmsgField* value, std::uint64_t on, std::int64_t lParam);

 private:
  QVStoreItem ItemOf(const wxTreeItemId& item) const;
  // Copy, Cut and Paste on an item of the pane: the pane's own rule and, for Paste, the clipboard.
  bool EditEnabled(UINT command, const wxTreeItemId& item) const;
  void OnContext(wxContextMenuEvent& e);
  void OnEndLabel(wxTreeEvent& e);
  void OnActivated(wxTreeEvent& e);
  void OnBeginDrag(wxTreeEvent& e);
  void OnLeftUp(wxMouseEvent& e);
  void OnMenu(wxCommandEvent& e);
  // The configuration dialogs the pane's commands open; 1 for OK.
  int RunDialog(qvsview::Dialog d, QevmsgField& parent, QevmsgField& node);

  void OnBroadcast(const MSG& m);

  QVStoreView& m_view;
  qvsview::QVStorePane m_pane;
  std::unique_ptr<plat::WxSinkPump> m_pump;
  QVStorePeer m_peer;
  std::uint32_t m_sink = 0;
  UINT m_lastClick = 0;
  // The properties pane's binding, and per list its identity and the position it last showed.
  SafeZypropsConfig m_props;
  struct PropList {
    UINT command;
    GUID tag;
    std::uint64_t shown;
  };
  std::vector<PropList> m_lists;
};
