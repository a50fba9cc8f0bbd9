// The drop target of a chart tab's window: the private drag formats of the data-store explorer
// (513, 514) and of the scripts map (516, 517), and file lists from the desktop, turned into the
// view's drag-over and drop calls. The formats' bytes are the item's store path as UTF-16LE.
//
// Threads: user-interface thread only.
#pragma once
#include <cstddef>
#include <string>

#include <wx/dnd.h>

#include "uicontrols/files/dragdrop.h"
#include "uicontrols/files/dragitems.h"

class CStackView;


class ChartTabDropTarget : public wxDropTarget {
 public:
  explicit ChartTabDropTarget(CStackView* view);
  void Detach() { m_view = nullptr; }

  wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
  void OnLeave() override;
  bool OnDrop(wxCoord x, wxCoord y) override;
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

  // For tests: the data object as a drag source of that format makes it, delivered at the point
  // with the effect asked; the effect of the drop.
  DROPEFFECT DeliverForTest(unsigned format, const std::string& bytes, int x, int y, wxDragResult asked = wxDragCopy);

 private:
  wxDragResult Deliver(wxCoord x, wxCoord y, wxDragResult asked);
  void Offered();

  CStackView* m_view;
  wxDataObjectComposite* m_composite;
  wxCustomDataObject* m_formats[5];  // 513, 514, 516, 517 and text/uri-list
  COleDataObject m_drag;
};
