// What the three callout-box kinds share (events, announcements, time lines): the dated item,
// the legend label that owns the boxes' cosmetics, and the painting and hit test of the boxes.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "charts/markups/graphmarkup.h"

// One dated item drawn as a captioned box centred on the middle of its range.
struct SBoxItem {
  std::wstring name;
  ZYPDATE begin{MARKUP_MISSING};
  ZYPDATE end{MARKUP_MISSING};
  Zypdouble value{MARKUP_MISSING};
  Zypc_str<hvx::kWText> url;
  Zypc_str<hvx::kWText> desc;
  Zypc_str<hvx::kWText> comments;
  CRect box{0, 0, 0, 0};
  int shown = 1;
  int drawn = 0;
  std::uint64_t pos = 0;  // the record's place in the pane's store (events), 0 when unknown
  // the caption's measured size, kept while the caption and the font stay the same
  std::wstring measuredFor;
  const void* measuredFont = nullptr;
  int measuredW = 0, measuredH = 0;
};
using SBoxItemList = std::vector<std::unique_ptr<SBoxItem>>;

// What tells the three box labels apart.
struct BoxLabelRow {
  const wchar_t* tag;          // "Events", "Announcements", "Timelines"
  int order;                   // legend order
  const wchar_t* legend;       // "Events ", "Timelines "
  const wchar_t* marker;       // attribute of its page's items
  const wchar_t* paneName;     // object name in the properties pane (null: none)
  const wchar_t* cosmetics;    // description of the "Cosmetics" heading
  const wchar_t* penText;
  const wchar_t* fontText;
  const wchar_t* brushText;
  bool arrow;                  // carries "ArrowSize"
  int fontHeight;              // default "FontBox" height
  int fontPoints;              // default "FontBox" point size
  std::span<const LabelMenuItem> menu;
  bool pasteNeedsLabelTree;    // paste takes only a "GraphLabel" tree of its own tag
};
extern const BoxLabelRow kEventsLabelRow;
extern const BoxLabelRow kAnnounceLabelRow;
extern const BoxLabelRow kTimelinesLabelRow;

class GraphLabelBoxes : public GraphLabelMarkup {
 public:
  GraphLabelBoxes(GraphMarkup* markup, const BoxLabelRow& row);

  void CreateGridProps(GraphObject* owner, QevmsgField& markupNode) override;
  void PasteGridProps(QevmsgField& tree, int flags) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group) override;
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  // The announcements' page is bound to the label itself and opens expanded; the others are
  // bound to the given target (the chart) as every label's.
  void DoLabelProperties(ZypeerTarget* target, unsigned code, int force) override;

  const BoxLabelRow& Row() const { return m_row; }
  LOGPEN GetPenBox() const { return m_penBox.Get(); }
  LOGFONTcrx GetFontBox() const { return m_fontBox.Get(); }
  LOGBRUSHcrx GetBrushBox() const { return m_brushBox.Get(); }
  int GetArrowSize() const { return m_nArrowSize.Get(); }
  void SetArrowSize(int v) { m_nArrowSize = v < 0 ? 0 : v > 200 ? 200 : v; }
  static LOGFONTcrx DefaultFont(int height, int points);

 private:
  const BoxLabelRow& m_row;
  Zypc_vBlob<LOGPEN> m_penBox;
  Zypc_vBlob<LOGFONTcrx> m_fontBox;
  Zypc_vBlob<LOGBRUSHcrx> m_brushBox;
  Zypint32 m_nArrowSize{80};
};

// The events, announcements and time-lines labels: this one class, told apart by its row (made with
// kEventsLabelRow, kAnnounceLabelRow or kTimelinesLabelRow). Nothing makes them by type name, so
// the names are aliases.
using GraphLabelEvents = GraphLabelBoxes;
using GraphLabelAnnounce = GraphLabelBoxes;
using GraphLabelTimelines = GraphLabelBoxes;

// Paints the shown items as callout boxes with the label's cosmetics; the pointer reaches the
// window row `arrowRow`. With `cull`, boxes that neither overlap nor touch `window` are measured
// and placed (so they stay hittable) but not drawn.
void PaintBoxItems(GraphMarkup& markup, GraphLabelBoxes& label, SBoxItemList& items, CDC* dc, plat::Graphics& gr,
                   int arrowRow, const CRect* cull);
// The index of the first shown item whose box holds the point (right and bottom exclusive), or -1.
int HitBoxItem(const SBoxItemList& items, const CPoint& pt);
// Removes the items whose names match the wildcard (letter case significant); the count.
int RemoveBoxItems(SBoxItemList& items, const wchar_t* wildcard);
