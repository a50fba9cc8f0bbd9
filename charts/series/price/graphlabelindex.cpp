// Index label: per-style colours, widths and skip limit, the label line, pages and menu.
#include <cstring>

#include "charts/series/price/labelvalues.h"
#include "charts/model/axis.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphdseriesindex.h"
#include "charts/series/price/graphlabelohlc.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

using plat::iequals;

namespace {
constexpr const wchar_t* kMarkerIndex = L"$LabelOHLCv";
}  // namespace

// The tag does double duty: it decides the sort order and later names this label's node in the
// property tree, so labels with different tags keep separate settings.
GraphLabelIndex::GraphLabelIndex(GraphDSeriesIndex* series, const wchar_t* tag) : GraphLabel(series, tag, nullptr) {
  m_nOrder = GraphLabelOHLC::OrderForTag(m_strTag);  // the same keys as the price labels of extra axes
}

GraphLabelIndex::~GraphLabelIndex() = default;

// Builds the tree branches for both drawing styles but binds no value to them. Binding waits for
// BindDrawStyle, which knows the style in use.
void GraphLabelIndex::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  // Seats the node once; a repeated call keeps the node it already has and only goes through the
  // declarations below it.
  if (!m_nodeIndexLabel.IsField())
    m_nodeIndexLabel.Seat(parent.DeclareItem(m_strTag.c_str(), QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeIndexLabel);
  // Moves settings stored under the old name to the new one, but only if the new one does not
  // exist yet, so newer settings win. The deletion must come after the rename, or the old settings
  // would be lost; it then removes a leftover when both names were present.
  if (m_nodeIndexLabel.Exists(L"OHLC") && !m_nodeIndexLabel.Exists(L"OHLCv"))
    QevmsgRefactor_Rename(m_nodeIndexLabel, L"OHLC", L"OHLCv");
  m_nodeIndexLabel.Delete(L"OHLC");
  m_nodeLines.Seat(m_nodeIndexLabel.DeclareItem(L"Lines", QevmsgData(L"", hvx::kWText2)));
  m_nodeLines.DeclareItem(L"ColorUp", labelvalue::U32(0));
  m_nodeLines.DeclareItem(L"ColorDown", labelvalue::U32(0));
  m_nodeLines.DeclareItem(L"LineWidth", labelvalue::I32(2));
  m_nodeLines.DeclareItem(L"SkipsLimit", labelvalue::U32(1));
  // The stepped style has no SkipsLimit item, which is why BindDrawStyle binds one field fewer for
  // it.
  m_nodeSteps.Seat(m_nodeIndexLabel.DeclareItem(L"Steps", QevmsgData(L"", hvx::kWText2)));
  m_nodeSteps.DeclareItem(L"ColorUp", labelvalue::U32(0));
  m_nodeSteps.DeclareItem(L"ColorDown", labelvalue::U32(0));
  m_nodeSteps.DeclareItem(L"LineWidth", labelvalue::I32(2));
  // No style has the value -1, so the next BindDrawStyle cannot take its early exit and has to
  // bind to the nodes just declared.
  m_nBoundStyle = -1;
}

// Points the shared colour and width fields at the nodes of the current style and rebuilds the
// pens from them. It is cheap to call before each use, since an unchanged style returns at once.
// That early return also skips the pens, so code that changes a colour or width must first set
// m_nBoundStyle to -1.
void GraphLabelIndex::BindDrawStyle() {
  GraphDSeriesIndex* s = Series();
  if (!s) return;
  std::int32_t style = s->GetDrawStyle();
  if (style == m_nBoundStyle) return;
  if (style != DSINDEX_LINE && style != DSINDEX_STEPS) {
    s->GraphDSeries::SetDrawStyle(DSINDEX_LINE);  // the base's: the series' own would bind again
    style = DSINDEX_LINE;
  }
  // Recorded even when the tree node is not there yet. That does no lasting harm because
  // CreateGridProps resets it after making the nodes.
  m_nBoundStyle = style;
  if (m_nodeIndexLabel.IsField()) {
    if (style == DSINDEX_LINE) {
      m_nodeLines.Seat(m_nodeIndexLabel.SelectObject(L"Lines"));
      if (m_nodeLines.IsField()) {
        m_colorUp.Bind(m_nodeLines.SelectObject(L"ColorUp"));
        m_colorDown.Bind(m_nodeLines.SelectObject(L"ColorDown"));
        m_nLineWidth.Bind(m_nodeLines.SelectObject(L"LineWidth"));
        m_nSkipsLimit.Bind(m_nodeLines.SelectObject(L"SkipsLimit"));
      }
    } else {
      // m_nSkipsLimit is left with whatever binding it had, as the Steps node holds no such item.
      m_nodeSteps.Seat(m_nodeIndexLabel.SelectObject(L"Steps"));
      if (m_nodeSteps.IsField()) {
        m_colorUp.Bind(m_nodeSteps.SelectObject(L"ColorUp"));
        m_colorDown.Bind(m_nodeSteps.SelectObject(L"ColorDown"));
        m_nLineWidth.Bind(m_nodeSteps.SelectObject(L"LineWidth"));
      }
    }
  }
  // The pens hold copies of the width and colour, not links to the fields, so they have to be
  // rebuilt here. Style 0 is a solid pen, and only the x part of the width counts for GDI.
  m_penUp = LOGPEN{0, {m_nLineWidth.Get(), 1}, m_colorUp.Get()};
  m_penDown = LOGPEN{0, {m_nLineWidth.Get(), 1}, m_colorDown.Get()};
}

std::wstring GraphLabelIndex::TitleText() {
  GraphDSeriesIndex* s = Series();
  if (!s) return {};
  const std::wstring title = SeriesTitle(*s);
  // The two formats take the same arguments in the same order: the series title, one summary
  // character for %lc, and the period text. Keep them in step when changing either.
  const wchar_t* fmt = s->GetDrawStyle() == DSINDEX_STEPS ? L"%s%lc (Stepline, %s)" : L"%s%lc (Line, %s)";
  return plat::wformat(fmt, title.c_str(), MakeEAsummary(), s->GetPeriodUnits_s().c_str());
}

void GraphLabelIndex::DoDraw(CDC* dc, plat::Graphics& gr) {
  // One of the two bits, 0x200 or 0x001, is enough to draw; the label is skipped only when both
  // are clear.
  if (!(StateFlags() & 0x201u)) return;
  GraphLabel::DoDraw(dc, gr);
  // Has to run before m_colorUp is read below, otherwise the value could be painted in the colour
  // of the style used before.
  BindDrawStyle();
  const plat::FontHandle font = LabelFont(dc);
  if (!font) return;
  COLORREF colour = GetLabelFont().textColor;
  GraphDSeriesIndex* s = Series();
  // A standalone series with its own vertical axis takes the title colour from the axis label
  // font, so the title matches its scale. The value keeps the line colour in either case.
  if (s && s->IsStandalone() && s->GetMapAxisY()) colour = s->GetMapAxisY()->LabelFont(1).Get().textColor;
  DoDraw_TitleValue(gr, font, TitleText(), COLORREF2ARGB(colour), plat::wformat(L" %.2f", m_dLastValue),
                    COLORREF2ARGB(m_colorUp.Get()));
}

int GraphLabelIndex::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  // Only items carrying the marker that LatchWithZypropsWnd puts on its own entries are taken
  // here; other edits go to the base class.
  if (!f.r_Attr().Exists(kMarkerIndex)) return GraphLabel::UpdateGridProps(item, code);
  // Makes the next BindDrawStyle rebuild the pens, which would otherwise keep the old colour or
  // width while the style stays the same.
  m_nBoundStyle = -1;
  const wchar_t* name = f.c_name();
  const QevmsgData& d = item.c_data();
  if (iequals(name, L"ColorUp")) {
    // Copies the value only if the edited item is not the one the field is bound to. When they are
    // the same item, there is nothing to carry over.
    if (!m_colorUp.Item().IsSame(item)) m_colorUp = d.c_uint();
  } else if (iequals(name, L"ColorDown")) {
    if (!m_colorDown.Item().IsSame(item)) m_colorDown = d.c_uint();
  } else if (iequals(name, L"LineWidth")) {
    if (!m_nLineWidth.Item().IsSame(item)) m_nLineWidth = d.c_int();
  } else if (iequals(name, L"SkipsLimit")) {
    if (!m_nSkipsLimit.Item().IsSame(item)) m_nSkipsLimit = d.c_uint();
  } else {
    return 0;
  }
  return 1;
}

// As the price label: the copied style nodes, or an older copy's node under the tag.
QevmsgField GraphLabelIndex::StyleNodesOf(const QevmsgField& tree) {
  // With true, PasteOwnNodes is used as a trial that only tells how many nodes would be taken. A
  // count above zero means the style nodes sit directly in this tree.
  if (PasteOwnNodes(tree, true) > 0) return tree;
  // The child found here is not tested for usable nodes, so both callers look at the count from
  // PasteOwnNodes again.
  QevmsgField child = QevmsgField(tree).SelectObject(m_strTag.c_str());
  return child.IsField() ? child : QevmsgField();
}

int GraphLabelIndex::CountPastable(const QevmsgField& tree) {
  if (!iequals(QevmsgField(tree).c_name(), L"GraphLabel")) return 0;
  const QevmsgField from = StyleNodesOf(tree);
  return from.IsField() ? PasteOwnNodes(from, true) : 0;
}

// Works in two passes: it finds where the style nodes are, then pastes them for real. If nothing
// was pasted it stops before the base step, leaving the label as it was.
void GraphLabelIndex::PasteGridProps(QevmsgField& tree, int flag) {
  if (!iequals(tree.c_name(), L"GraphLabel")) return;
  const QevmsgField from = StyleNodesOf(tree);
  if (!from.IsField() || PasteOwnNodes(from) == 0) return;
  // The pasted values may belong to the style now shown, so the fields and pens must be bound
  // afresh.
  m_nBoundStyle = -1;
  // The qualified call goes straight to GraphObject, past any paste step of GraphLabel.
  GraphObject::PasteGridProps(tree, flag);
}

std::span<const LabelMenuItem> GraphLabelIndex::ContextMenu() {
  // The table is static so that the returned span stays valid after the call. Entries with a null
  // text separate the groups.
  static const LabelMenuItem kMenu[] = {
      {L"Line", ID_INDEX_LINE, 2}, {L"Stepped Line", ID_INDEX_STEPS, 2}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
      {L"Paste", 33183, 0},        {nullptr, 0, 0},                       {L"Properties", 32991, 0},
  };
  return kMenu;
}

void GraphLabelIndex::OnLabelContextRange(UINT command) {
  GraphDSeriesIndex* s = Series();
  if (!s || (command != ID_INDEX_LINE && command != ID_INDEX_STEPS)) return;
  // Set before SetDrawStyle, because the series binds the label again from within that call. With
  // -1 in place the binding is done even if the chosen style is already active.
  m_nBoundStyle = -1;
  s->SetDrawStyle(command == ID_INDEX_LINE ? DSINDEX_LINE : DSINDEX_STEPS);
  if (GraphObject* chart = GetChartObject()) chart->RecalcLayout(0xFFFFFFFFu, 0);
  InvalidateParentWnd();
}

// The result tells whether the command belongs to this label, and checked tells whether its style
// is active. With a line shown, ID_INDEX_STEPS gives true with checked false, while ID_INDEX_LINE
// gives true for both.
bool GraphLabelIndex::OnUpdateLabelContextRange(UINT command, bool& checked) const {
  checked = false;
  const GraphDSeriesIndex* s = Series();
  if (!s || (command != ID_INDEX_LINE && command != ID_INDEX_STEPS)) return false;
  checked = s->GetDrawStyle() == (command == ID_INDEX_LINE ? DSINDEX_LINE : DSINDEX_STEPS);
  return true;
}

CMFCPropertyGridProperty* GraphLabelIndex::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                              CMFCPropertyGridProperty* parent) {
  // The page shows the items the fields are bound to, so binding comes first. It also happens when
  // there is no pane.
  BindDrawStyle();
  if (!pane) return parent;
  QevmsgField marker(L"attrs");
  marker.r_Attr().DeclareItem(kMarkerIndex, QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  static const wchar_t* kWidthDesc = L"Specifies the line thickness in pixels (1-12)";
  // Read from the bound style, which BindDrawStyle has just reduced to line or steps. Without a
  // series it may still be -1, and the line page is shown.
  const bool steps = m_nBoundStyle == DSINDEX_STEPS;
  pane->SetComboTag(steps ? L"OHLCv-Steps Chart Label" : L"OHLCv-Line Chart Label");
  CMFCPropertyGridProperty* refs =
      steps ? pane->AddGroup_HEADING(parent, L"Steps chart",
                                     L"Stepped line chart reference URL's, calculation and cosmetic parameters")
            : pane->AddGroup_HEADING(parent, L"Line - Base on Close chart",
                                     L"Line chart reference URL's, calculation and cosmetic parameters");
  LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, steps ? L"OHLCv" : L"OHLC");
  if (refs) refs->SetExpanded(false);
  CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(
      parent, L"Cosmetics", steps ? L"Stepped line display cosmetics" : L"Line chart display cosmetics");
  // Both pages offer a single colour, the up colour. Only the line page has the skip limit,
  // matching the items declared for each style.
  if (steps) {
    pane->AddItem_COLOR(cos, m_colorUp.Item(), L"Color",
                        L"Specifies the color that will be used to annotate closing price stepped line", attrs);
    pane->AddItem(cos, m_nLineWidth.Item(), L"Line Thickness", kWidthDesc, attrs);
  } else {
    pane->AddItem_COLOR(cos, m_colorUp.Item(), L"Line Color",
                        L"Specifies the color that will be used to draw line joining 'Close' data set points ", attrs);
    pane->AddItem(cos, m_nLineWidth.Item(), L"Line Thickness", kWidthDesc, attrs);
    pane->AddItem(cos, m_nSkipsLimit.Item(), L"Datasets Skip Limit",
                  L"When drawing Line, skip limit for bars with missing data sets, contiguous, thickness (0 - 12) "
                  L"Datasets",
                  attrs);
  }
  LatchWithZypropsWnd_Common(pane, parent);
  return parent;
}
