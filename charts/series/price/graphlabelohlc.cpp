// Price label: per-style settings, binding to the style in use, the legend line, pages and menu.
#include "charts/series/price/graphlabelohlc.h"

#include "charts/model/graphdraw.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/model/storedrecord.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "platform/text.h"
#include "uihelpers/texthelpers.h"

using plat::iequals;

namespace {

// Builds the starting fill for a candle brush. In a COLORREF the low byte is red, so the
// constructor's 0x00FF00 is green and 0x0000FF is red. Style 0 is a solid brush, for which GDI
// ignores the hatch value.
LOGBRUSHcrx Brush(COLORREF colour, std::uint32_t enabled) {
  LOGBRUSHcrx b{};
  b.lb.lbStyle = 0;
  b.lb.lbColor = colour;
  b.lb.lbHatch = 3;
  b.opacity = 40;
  b.enabled = enabled;
  return b;
}

// The byte size and the type tag travel separately, so changing the width of either helper's
// argument means changing its hvx tag too.
QevmsgData U32(std::uint32_t v) { return QevmsgData(&v, sizeof v, hvx::kUInt32); }
QevmsgData I32(std::int32_t v) { return QevmsgData(&v, sizeof v, hvx::kInt32); }

}  // namespace

// The up brush starts disabled and the down brush enabled. CreateGridProps passes these two
// members on as the declared values of the candle brushes, so changing them here changes those
// defaults.
GraphLabelOHLC::GraphLabelOHLC(GraphDSeriesOHLCv* series, const wchar_t* tag)
    : GraphLabel(series, tag, nullptr), m_brushUp(Brush(0x00FF00, 0)), m_brushDown(Brush(0x0000FF, 1)) {
  m_nOrder = OrderForTag(m_strTag);
}

GraphLabelOHLC::~GraphLabelOHLC() = default;

// The constructor accepts only a GraphDSeriesOHLCv, which is what the downcast relies on. A null
// series stays null through the cast, so callers test the result before using it.
GraphDSeriesOHLCv* GraphLabelOHLC::Series() const { return static_cast<GraphDSeriesOHLCv*>(GetDSeries()); }

// Derives the order key from the tag's stem and its numbered ending. "Adj*" is tried first, then
// the tag is matched against "Adj*-1" to "Adj*-3": a tag such as "AdjX-2" stops at n = 2 and gives
// 10012. Both stems share the same numbers, so "OppX-2" gives 10012 as well.
std::int32_t GraphLabelOHLC::OrderForTag(const std::wstring& tag) {
  for (const wchar_t* stem : {L"Adj*", L"Opp*"}) {
    if (!CString_Wildcard(tag, stem, 0)) continue;
    for (int n = 1; n <= 3; ++n)
      if (CString_Wildcard(tag, plat::wformat(L"%s-%i", stem, n).c_str(), 0)) return 10010 + n;
    // A known stem with an ending outside 1 to 3, such as "AdjX-4", gets the same key as a tag
    // with no known stem.
    return 10001;
  }
  return 10001;
}

// Lays out one settings node per draw style under the label's own node. BindDrawStyle later finds
// these nodes and their items by name, so a name changed here has to change there as well.
void GraphLabelOHLC::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  // The root is seated once. Later calls reuse it and go on to declare the items again.
  if (!m_nodeRoot.IsField()) m_nodeRoot.Seat(parent.DeclareItem(m_strTag.c_str(), QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeRoot);
  // Carries settings stored under the old name "OHLC" over to "OHLCv". This has to run before the
  // style nodes are declared: once an "OHLCv" node exists the rename is skipped, and the delete
  // that follows would drop the old settings. When both names are present, "OHLCv" wins.
  if (m_nodeRoot.Exists(L"OHLC") && !m_nodeRoot.Exists(L"OHLCv")) QevmsgRefactor_Rename(m_nodeRoot, L"OHLC", L"OHLCv");
  m_nodeRoot.Delete(L"OHLC");
  // Seats the member handle on the named node and returns a copy of the handle, through which the
  // caller declares the items.
  auto node = [&](QevmsgField& h, const wchar_t* name) {
    h.Seat(m_nodeRoot.DeclareItem(name, QevmsgData(L"", hvx::kWText2)));
    return h;
  };
  for (auto* n : {&m_nodeOHLCv, &m_nodeHL}) {
    QevmsgField f = node(*n, n == &m_nodeOHLCv ? L"OHLCv" : L"HL");
    // Colours are COLORREF values, so 0 is black and 255 is pure red.
    f.DeclareItem(L"ColorUp", U32(0));
    f.DeclareItem(L"ColorDown", U32(255));
    f.DeclareItem(L"LineWidth", I32(2));
  }
  QevmsgField candles = node(m_nodeCandles, L"Candles");
  // Heikin-Ashi has no member handle of its own. It is reached by name from the root, and it takes
  // the same five items as Candles.
  QevmsgField heikin = m_nodeRoot.DeclareItem(L"Heikin-Ashi", QevmsgData(L"", hvx::kWText2));
  for (QevmsgField* f : {&candles, &heikin}) {
    f->DeclareItem(L"ColorUp", U32(0));
    f->DeclareItem(L"BrushUp", m_brushUp);
    f->DeclareItem(L"ColorDown", U32(255));
    f->DeclareItem(L"BrushDown", m_brushDown);
    f->DeclareItem(L"LineWidth", I32(1));
  }
  QevmsgField lines = node(m_nodeLines, L"Lines");
  lines.DeclareItem(L"ColorUp", U32(0));
  lines.DeclareItem(L"ColorDown", U32(0));
  lines.DeclareItem(L"LineWidth", I32(2));
  lines.DeclareItem(L"SkipsLimit", m_nSkipsLimit);
  // Bars is the one style node without a LineWidth, which is why BindDrawStyle clears its width
  // flag for that style.
  QevmsgField bars = node(m_nodeBars, L"Bars");
  bars.DeclareItem(L"ColorUp", U32(0));
  bars.DeclareItem(L"ColorDown", U32(0));
  for (auto* n : {&m_nodePercent, &m_nodeSteps}) {
    QevmsgField f = node(*n, n == &m_nodePercent ? L"Percent" : L"Steps");
    f.DeclareItem(L"ColorUp", U32(0));
    f.DeclareItem(L"ColorDown", U32(0));
    f.DeclareItem(L"LineWidth", I32(2));
  }
  // Forgets the bound style, so that the next BindDrawStyle looks the items up again in the nodes
  // just declared.
  m_nBoundStyle = -1;
}

// Points the shared holders for colours, brushes, width and skip limit at the node of the series'
// current style. Lookup happens only when the style differs from the bound one; code that changes
// the nodes therefore sets m_nBoundStyle to -1 to force it. With no series the style compares
// equal to itself and the bindings stay as they are.
void GraphLabelOHLC::BindDrawStyle() {
  GraphDSeriesOHLCv* s = Series();
  const std::int32_t style = s ? s->GetDrawStyle() : m_nBoundStyle;
  if (style != m_nBoundStyle) {
    // Recorded before the lookup, so a style whose node is missing is not searched for again until
    // the style changes or the value is reset to -1.
    m_nBoundStyle = style;
    const wchar_t* name = nullptr;
    // These flags mirror what CreateGridProps declares: brushes for the two candle styles, a width
    // for all but Bars, a skip limit for Lines alone. A holder whose flag is off is not rebound.
    bool brushes = false, width = true, skips = false;
    switch (style) {
      case DSOHLCV_OHLC: name = L"OHLCv"; break;
      case DSOHLCV_HL: name = L"HL"; break;
      case DSOHLCV_CANDLE: name = L"Candles", brushes = true; break;
      case DSOHLCV_HEIKINASHI: name = L"Heikin-Ashi", brushes = true; break;
      case DSOHLCV_LINE: name = L"Lines", skips = true; break;
      case DSOHLCV_BAR: name = L"Bars", width = false; break;
      case DSOHLCV_PERCENT: name = L"Percent"; break;
      case DSOHLCV_STEPS: name = L"Steps"; break;
      default: break;
    }
    if (name && m_nodeRoot.IsField()) {
      QevmsgField n = m_nodeRoot.SelectObject(name);
      if (n.IsField()) {
        m_colorUp.Bind(n.SelectObject(L"ColorUp"));
        m_colorDown.Bind(n.SelectObject(L"ColorDown"));
        if (brushes) {
          m_brushUp.Bind(n.SelectObject(L"BrushUp"));
          m_brushDown.Bind(n.SelectObject(L"BrushDown"));
        }
        if (width) m_nLineWidth.Bind(n.SelectObject(L"LineWidth"));
        if (skips) m_nSkipsLimit.Bind(n.SelectObject(L"SkipsLimit"));
      }
    }
  }
  // The pens are rebuilt on every call, outside the style test, because a colour or width can be
  // edited while the style stays the same. Pen style 0 is solid, and GDI uses only the x part of
  // the width, so the 1 has no effect.
  const std::int32_t w = m_nLineWidth.Get();
  m_penUp = LOGPEN{0, {w, 1}, m_colorUp.Get()};
  m_penDown = LOGPEN{0, {w, 1}, m_colorDown.Get()};
}

// Composes the legend text from the series title, the mark character and the period unit. With
// title "ABC", mark "*" and unit "Day", the candle style gives "ABC* (Candles, Day)". An unknown
// style returns the bare title, and no series gives an empty string.
std::wstring GraphLabelOHLC::TitleText() {
  GraphDSeriesOHLCv* s = Series();
  if (!s) return {};
  const std::wstring title = SeriesTitle(*s);
  const wchar_t mark = MakeEAsummary();
  const wchar_t* unit = s->GetPeriodUnits_s().c_str();
  // The formats assigned below share one wformat call, so each must take a string, a character and
  // a string in that order. Percent leaves out the title and therefore formats its own text.
  const wchar_t* fmt = nullptr;
  switch (s->GetDrawStyle()) {
    case DSOHLCV_LINE: fmt = L"%s%lc (Line, %s)"; break;
    case DSOHLCV_OHLC: fmt = L"%s%lc (Open-Hi-Lo-Close, %s)"; break;
    case DSOHLCV_CANDLE: fmt = L"%s%lc (Candles, %s)"; break;
    case DSOHLCV_PERCENT: return plat::wformat(L"None%lc (%s)", mark, unit);
    case DSOHLCV_HL: fmt = L"%s%lc (Hi-Lo, %s)"; break;
    case DSOHLCV_BAR: fmt = L"%s%lc (Bars, %s)"; break;
    case DSOHLCV_HEIKINASHI: fmt = L"%s%lc (Heikin-Ashi, %s)"; break;
    case DSOHLCV_STEPS: fmt = L"%s%lc (Stepline, %s)"; break;
    default: return title;
  }
  return plat::wformat(fmt, title.c_str(), mark, unit);
}

void GraphLabelOHLC::DoDraw(CDC* dc, plat::Graphics& gr) {
  // With neither of these two state bits set nothing is drawn, not even the base label.
  if (!(StateFlags() & 0x201u)) return;
  GraphLabel::DoDraw(dc, gr);
  // Has to come before the colours are read, since the value is painted in the up colour of the
  // style in use. The leading space in the value's format separates it from the title: 12.5 is
  // written as " 12.50".
  BindDrawStyle();
  const plat::FontHandle font = LabelFont(dc);
  if (!font) return;
  DoDraw_TitleValue(gr, font, TitleText(), COLORREF2ARGB(GetLabelFont().textColor),
                    plat::wformat(L" %.2f", m_dLastValue), COLORREF2ARGB(m_colorUp.Get()));
}

// Takes an edit from the property pane. Items carrying the $LabelOHLCv attribute, which
// LatchWithZypropsWnd hands to the pane, are handled here and others go to the base class. Returns
// 1 for a recognised name and 0 for a marked item with an unknown one.
int GraphLabelOHLC::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  QevmsgField f(item);
  const bool ours = f.r_Attr().Exists(L"$LabelOHLCv");
  if (!ours) return GraphLabel::UpdateGridProps(item, flags);
  // Makes the next BindDrawStyle fetch the holders again and so pick up the edited nodes.
  m_nBoundStyle = -1;
  const wchar_t* name = f.c_name();
  const QevmsgData& d = item.c_data();
  if (iequals(name, L"ColorUp")) {
    // When the edited item is the very one the holder is bound to, there is nothing to copy;
    // otherwise its value is assigned. The branches below follow the same rule. Matching is on the
    // item's name, not its caption, so "Percent Color" arrives here as ColorUp.
    if (!m_colorUp.Item().IsSame(item)) m_colorUp = d.c_uint();
  } else if (iequals(name, L"ColorDown")) {
    if (!m_colorDown.Item().IsSame(item)) m_colorDown = d.c_uint();
  } else if (iequals(name, L"LineWidth")) {
    if (!m_nLineWidth.Item().IsSame(item)) m_nLineWidth = d.c_int();
  } else if (iequals(name, L"SkipsLimit")) {
    if (!m_nSkipsLimit.Item().IsSame(item)) m_nSkipsLimit = d.c_uint();
  } else if (iequals(name, L"BrushUp")) {
    if (!m_brushUp.Item().IsSame(item)) m_brushUp.Set(RecordOf<LOGBRUSHcrx>(d));
  } else if (iequals(name, L"BrushDown")) {
    if (!m_brushDown.Item().IsSame(item)) m_brushDown.Set(RecordOf<LOGBRUSHcrx>(d));
  } else {
    return 0;
  }
  return 1;
}

// A copied price label holds the style nodes of its tag's node; an older copy holds that node
// itself under the tag. Either lands in this label's nodes, whatever its own tag.
QevmsgField GraphLabelOHLC::StyleNodesOf(const QevmsgField& tree) {
  // The true argument makes this a trial run that counts matching nodes. The tree itself is tried
  // first, then its child under this label's tag, and an unseated field tells the callers that
  // neither fits.
  if (PasteOwnNodes(tree, true) > 0) return tree;
  QevmsgField child = QevmsgField(tree).SelectObject(m_strTag.c_str());
  return child.IsField() ? child : QevmsgField();
}

// Answers how many style nodes a paste would take, without pasting. It applies the same name test
// and the same StyleNodesOf search as PasteGridProps, and the two have to stay in step for the
// count to match.
int GraphLabelOHLC::CountPastable(const QevmsgField& tree) {
  if (!iequals(QevmsgField(tree).c_name(), L"GraphLabel")) return 0;
  const QevmsgField from = StyleNodesOf(tree);
  return from.IsField() ? PasteOwnNodes(from, true) : 0;
}

void GraphLabelOHLC::PasteGridProps(QevmsgField& tree, int flags) {
  if (!iequals(tree.c_name(), L"GraphLabel")) return;
  const QevmsgField from = StyleNodesOf(tree);
  // A paste that takes no style node ends here, before the binding is reset or the inherited paste
  // runs.
  if (!from.IsField() || PasteOwnNodes(from) == 0) return;
  m_nBoundStyle = -1;
  // The inherited paste receives the whole tree, not the node that StyleNodesOf picked.
  GraphObject::PasteGridProps(tree, flags);
}

std::span<const LabelMenuItem> GraphLabelOHLC::ContextMenu() {
  // The table is static because the returned span only refers to it and must remain valid after
  // the call.
  static const LabelMenuItem kMenu[] = {
      {L"Hi-Lo", ID_OHLCV_HL, 2},
      {L"Open-Hi-Lo-Close", ID_OHLCV_OHLC, 2},
      {L"Candles", ID_OHLCV_CANDLES, 2},
      {L"Heikin-Ashi", ID_OHLCV_HEIKINASHI, 2},
      {L"Line", ID_OHLCV_LINE, 2},
      {L"Percentage Change", ID_OHLCV_PERCENT, 2},
      {L"Stepped Line", ID_OHLCV_STEPS, 2},
      {nullptr, 0, 0},
      {L"Copy", 33182, 0},
      {L"Paste", 33183, 0},
      {nullptr, 0, 0},
      {L"Properties", 32991, 0},
  };
  return kMenu;
}

namespace {
// Zero means that the command does not choose a style, as with Copy or Properties. Both callers
// test for it, so a style offered in the menu needs a nonzero constant. A new style entry in
// ContextMenu needs a case here too.
std::int32_t StyleOfCommand(UINT command) {
  switch (command) {
    case ID_OHLCV_HL: return DSOHLCV_HL;
    case ID_OHLCV_OHLC: return DSOHLCV_OHLC;
    case ID_OHLCV_CANDLES: return DSOHLCV_CANDLE;
    case ID_OHLCV_HEIKINASHI: return DSOHLCV_HEIKINASHI;
    case ID_OHLCV_LINE: return DSOHLCV_LINE;
    case ID_OHLCV_PERCENT: return DSOHLCV_PERCENT;
    case ID_OHLCV_STEPS: return DSOHLCV_STEPS;
    default: return 0;
  }
}
}  // namespace

// Applies a style picked from the menu: sets it on the series, recalculates the layout and
// repaints. The holders are not rebound here; the reset to -1 leaves that to the next
// BindDrawStyle, which the redraw reaches through DoDraw.
void GraphLabelOHLC::OnLabelContextRange(UINT command) {
  m_nBoundStyle = -1;
  const std::int32_t style = StyleOfCommand(command);
  GraphDSeriesOHLCv* s = Series();
  if (!style || !s) return;
  s->SetDrawStyle(style);
  // Candles recalculates the series alone, while other styles go through the chart object. Without
  // a chart object those styles are still set and repainted, just without a recalculation.
  if (style == DSOHLCV_CANDLE)
    s->RecalcLayout(0xFFFFFFFFu, 1);
  else if (GraphObject* chart = GetChartObject())
    chart->RecalcLayout(0xFFFFFFFFu, 1);
  InvalidateParentWnd();
}

bool GraphLabelOHLC::OnUpdateLabelContextRange(UINT command, bool& checked) const {
  const std::int32_t style = StyleOfCommand(command);
  // Written in both directions, so a mark left in the caller's variable is cleared. While candles
  // are shown, the Line command comes back enabled but unchecked. Enabling depends on the command
  // alone, not on there being a series.
  checked = style && Series() && Series()->GetDrawStyle() == style;
  return style != 0;
}

// Fills the property pane for the style in use. Binding comes first because the Item() calls below
// must return that style's items. Percent returns its new heading group, the table styles return
// the parent, and an unknown style returns null although the common section is still added.
CMFCPropertyGridProperty* GraphLabelOHLC::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                             CMFCPropertyGridProperty* parent) {
  BindDrawStyle();
  if (!pane) return nullptr;
  struct Page {
    std::int32_t style;
    const wchar_t *combo, *caption, *description, *urlKind, *cosmetics;
  };
  // Percent is absent because it has its own branch below, without a reference URL section. A
  // style missing from both gets no page of its own.
  static const Page kPages[] = {
      {DSOHLCV_OHLC, L"OHLCv-OHLC Chart Label", L"OHLCv - Open, High, Low, Close chart",
       L"Open, High, Low, Close (OHLC) chart reference URL's, calculation and cosmetic parameters", L"OHLCv",
       L"Open, High, Low, Close (OHLCv) display cosmetics"},
      {DSOHLCV_HL, L"OHLCv-HL Chart Label", L"OHLCv - High, Low (HL) variant chart",
       L"High, Low (HL) chart reference URL's, calculation and cosmetic parameters", L"OHLCv",
       L"High, Low (HL) display cosmetics"},
      {DSOHLCV_BAR, L"OHLCv-Bars Chart Label", L"Bars - High, Low chart",
       L"High, Low (Bars) chart reference URL's, calculation and cosmetic parameters", L"OHLCv",
       L"High, Low (Bars) display cosmetics"},
      {DSOHLCV_CANDLE, L"OHLCv-Candles Chart Label", L"Candles - Open, High, Low, Close chart",
       L"Candlesticks (OHLCv) chart reference URL's, calculation and cosmetic parameters", L"OHLCv",
       L"Open, High, Low, Close (Candles) display cosmetics"},
      {DSOHLCV_HEIKINASHI, L"OHLCv-Heikin_Ashi Chart Label", L"Heikin-Ashi - Open, High, Low, Close chart",
       L"Heikin-Ashi Candles (OHLCv) chart reference URL's, calculation and cosmetic parameters", L"OHLC",
       L"Open, High, Low, Close (Candles) display cosmetics"},
      {DSOHLCV_LINE, L"OHLCv-Line Chart Label", L"Line - Base on Close chart",
       L"Line chart reference URL's, calculation and cosmetic parameters", L"OHLC", L"Line chart display cosmetics"},
      {DSOHLCV_STEPS, L"OHLCv-Steps Chart Label", L"Steps chart",
       L"Stepped line chart reference URL's, calculation and cosmetic parameters", L"OHLCv",
       L"Stepped line display cosmetics"},
  };
  // The attribute set given to each item added below; its $LabelOHLCv entry is what
  // UpdateGridProps looks for. attrs points into marker, so marker has to outlive those calls.
  QevmsgField marker(L"attrs");
  marker.r_Attr().DeclareItem(L"$LabelOHLCv", QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  // Taken from the binding rather than asked of the series again, so that the page chosen matches
  // the items the holders point at.
  const std::int32_t style = m_nBoundStyle;
  CMFCPropertyGridProperty* result = nullptr;
  static const wchar_t* kWidthDesc = L"Specifies the line thickness in pixels (1-12)";
  if (style == DSOHLCV_PERCENT) {
    pane->SetComboTag(L"OHLCv-Percent Chart Label");
    result = pane->AddGroup_HEADING(parent, L"OHLCv Data Series (Percent)", L"Percent data series display management");
    QevmsgField up = m_colorUp.Item();
    up.r_Attr().DeclareItem(L"$PERCENT", QevmsgData(L"", hvx::kWText2));
    pane->AddItem_COLOR(result, up, L"Percent Color", L"Specifies the color that will be used to draw data point percents",
                        attrs);
    pane->AddItem_COLOR(result, m_colorDown.Item(), L"Percent Color Down",
                        L"Specifies the color that will be used to draw lines between falling data sets", attrs);
    pane->AddItem(result, m_nLineWidth.Item(), L"Line Thickness", kWidthDesc, attrs);
  } else {
    for (const Page& p : kPages) {
      // Each style occurs once in the table, so at most one page is built even though the loop
      // runs to its end.
      if (p.style != style) continue;
      pane->SetComboTag(p.combo);
      CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(parent, p.caption, p.description);
      LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, p.urlKind);
      CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(parent, L"Cosmetics", p.cosmetics);
      switch (style) {
        case DSOHLCV_CANDLE:
        case DSOHLCV_HEIKINASHI:
          pane->AddItem_COLOR(cos, m_colorUp.Item(), L"Close > Open - Color",
                              L"Pen color that will be used to outline CLOSE greater than OPEN price candles", attrs);
          pane->AddItem_BRUSHcrx(cos, m_brushUp.Item(), L"             - Brush",
                                 L"Brush used to fill candles with CLOSE greater than OPEN price", attrs);
          pane->AddItem_COLOR(cos, m_colorDown.Item(), L"Close < Open - Color",
                              L"Pen color that will be used to outline CLOSE less than OPEN price candles", attrs);
          pane->AddItem_BRUSHcrx(cos, m_brushDown.Item(), L"             - Brush",
                                 L"Brush used to fill candles with CLOSE less than OPEN price", attrs);
          pane->AddItem(cos, m_nLineWidth.Item(), L"Pen Thickness",
                        L"Pen thickness in pixels, used to draw candles (1-12)", attrs);
          break;
        // Lines and Steps show a single colour, the up one, though their nodes hold a ColorDown as
        // well.
        case DSOHLCV_LINE:
          pane->AddItem_COLOR(cos, m_colorUp.Item(), L"Line Color",
                              L"Specifies the color that will be used to draw line joining 'Close' data set points ",
                              attrs);
          pane->AddItem(cos, m_nLineWidth.Item(), L"Line Thickness", kWidthDesc, attrs);
          pane->AddItem(cos, m_nSkipsLimit.Item(), L"Datasets Skip Limit",
                        L"When drawing Line, skip limit for bars with missing data sets, contiguous, thickness (0 - 12) "
                        L"Datasets",
                        attrs);
          break;
        case DSOHLCV_STEPS:
          pane->AddItem_COLOR(cos, m_colorUp.Item(), L"Color",
                              L"Specifies the color that will be used to annotate closing price stepped line", attrs);
          pane->AddItem(cos, m_nLineWidth.Item(), L"Line Thickness", kWidthDesc, attrs);
          break;
        // Reached by OHLC, HL and Bars. A style added to the table without a case of its own would
        // also get these two colours and the thickness.
        default:
          pane->AddItem_COLOR(cos, m_colorUp.Item(), L"Color - Traded Up",
                              L"Specifies the color that will be used to annotate close greater than open data sets",
                              attrs);
          pane->AddItem_COLOR(cos, m_colorDown.Item(), L"Color - Traded Down",
                              L"Specifies the color that will be used to annotate close less than open data sets", attrs);
          pane->AddItem(cos, m_nLineWidth.Item(), L"Line Thickness", kWidthDesc, attrs);
          break;
      }
      result = parent;
    }
  }
  LatchWithZypropsWnd_Common(pane, parent);
  return result;
}
