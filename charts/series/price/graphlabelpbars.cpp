// Price-bars label: settings, legend line, page and menu.
#include <cstring>

#include "charts/series/price/labelvalues.h"
#include "charts/model/graphdraw.h"
#include "charts/series/price/graphdseriespbars.h"
#include "platform/text.h"

using plat::iequals;

namespace {

// Ties a price-bars series to its stored look, its legend line, its property page and its context
// menu. CreateGridProps binds the member holders to items in the stored tree; the page offers
// those items for editing, and UpdateGridProps takes edits back by item name. Menu commands mostly
// change the series itself, while the opposing flag is held by the label. The legend and the menu
// ticks read the series again each time, so they follow its current calculation type and draw
// style.
LOGBRUSHcrx BrushPBars(COLORREF colour) {
  LOGBRUSHcrx b{};
  b.lb.lbColor = colour;
  b.lb.lbHatch = 3;
  b.opacity = 40;
  b.enabled = 1;
  return b;
}


}  // namespace

// COLORREF keeps red in its low byte, so 0x00FF00 is green and 0x0000FF is red. The pens are solid
// and one unit wide. These values matter beyond construction, because CreateGridProps passes the
// pens and brushes to DeclareItem as the values to declare.
GraphLabelPBars::GraphLabelPBars(GraphDSeriesPBars* series)
    : GraphLabel(series, L"PBars", nullptr),
      m_brushUp(BrushPBars(0x00FF00)),
      m_brushDown(BrushPBars(0x0000FF)),
      m_penUp(LOGPEN{0, {1, 0}, 0x000000}),
      m_penDown(LOGPEN{0, {1, 0}, 0x0000FF}),
      m_penPBars(LOGPEN{}) {
  m_nOrder = 2000;
}

GraphLabelPBars::~GraphLabelPBars() = default;

void GraphLabelPBars::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  // The label's node is declared only while m_nodeRoot is not yet a field. A repeated call skips
  // this step and goes on under the node already seated, which also receives the base class
  // settings on the next line.
  if (!m_nodeRoot.IsField()) m_nodeRoot.Seat(parent.DeclareItem(L"PBars", QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeRoot);
  for (auto* n : {&m_nodeBars, &m_nodeOppBars}) {
    n->Seat(m_nodeRoot.DeclareItem(n == &m_nodeBars ? L"DSeriesBars" : L"DSeriesOppBars", QevmsgData(L"", hvx::kWText2)));
    // The colours are declared with fixed values, 0 for black and 255 for red, not with what the
    // holders contain at this moment.
    m_colorBarsUp.Bind(n->DeclareItem(L"BarsColorUp", labelvalue::U32(0)));
    m_colorBarsDown.Bind(n->DeclareItem(L"BarsColorDown", labelvalue::U32(255)));
    m_nBarsWidth.Bind(n->DeclareItem(L"BarsWidth", labelvalue::I32(2)));
  }
  m_nodeLines.Seat(m_nodeRoot.DeclareItem(L"DSeriesLines", QevmsgData(L"", hvx::kWText2)));
  m_colorLineUp.Bind(m_nodeLines.DeclareItem(L"LineColorUp", labelvalue::U32(0)));
  m_colorLineDown.Bind(m_nodeLines.DeclareItem(L"LineColorDown", labelvalue::U32(255)));
  m_nLineWidth.Bind(m_nodeLines.DeclareItem(L"LineWidth", m_nLineWidth));
  // From here on each holder supplies its own current value for the declaration and is then bound
  // to the resulting item.
  m_penUp.Bind(m_nodeRoot.DeclareItem(L"PenUp", m_penUp));
  m_penDown.Bind(m_nodeRoot.DeclareItem(L"PenDown", m_penDown));
  m_penPBars.Bind(m_nodeRoot.DeclareItem(L"PenPBars", m_penPBars));
  m_brushUp.Bind(m_nodeRoot.DeclareItem(L"BrushUp", m_brushUp));
  m_brushDown.Bind(m_nodeRoot.DeclareItem(L"BrushDown", m_brushDown));
  m_bOpposing.Bind(m_nodeRoot.DeclareItem(L"OpposingPBars", m_bOpposing));
}

void GraphLabelPBars::DoDraw(CDC* dc, plat::Graphics& gr) {
  // Either bit 0 or bit 9 is enough to draw. With both clear the method leaves before the base
  // class draws its part.
  if (!(StateFlags() & 0x201u)) return;
  GraphLabel::DoDraw(dc, gr);
  const plat::FontHandle font = LabelFont(dc);
  if (!font) return;
  GraphDSeriesPBars* s = Series();
  // A missing series gives the "Price" title. With a last value of 12.5 and a count of 3 the line
  // reads "PBars(Price) 12.50,3", the value part taking the colour of m_penPBars.
  const std::wstring title =
      plat::wformat(L"PBars(%s) ", s && s->GetCalcType() == PBARS_PERCENT ? L"Percent" : L"Price");
  DoDraw_TitleValue(gr, font, title, COLORREF2ARGB(GetLabelFont().textColor),
                    plat::wformat(L"%.2f,%i", m_dLastValue, m_nLastPBage), COLORREF2ARGB(m_penPBars.Get().lopnColor));
}

int GraphLabelPBars::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  const wchar_t* name = f.c_name();
  const QevmsgData& d = item.c_data();
  // Each entry fills exactly one of the two pointers, so the loop can treat colours and widths
  // alike. A new colour or width setting needs one more entry here.
  struct Holder {
    const wchar_t* name;
    ZYPDWORD* colour;
    Zypint32* width;
  } holders[] = {{L"BarsColorUp", &m_colorBarsUp, nullptr},   {L"BarsColorDown", &m_colorBarsDown, nullptr},
                 {L"BarsWidth", nullptr, &m_nBarsWidth},       {L"LineColorUp", &m_colorLineUp, nullptr},
                 {L"LineColorDown", &m_colorLineDown, nullptr}, {L"LineWidth", nullptr, &m_nLineWidth}};
  for (const Holder& h : holders) {
    if (!iequals(name, h.name)) continue;
    // Nothing is copied when the edited item is the very item the holder is bound to. The name
    // still counts as handled and the method returns 1.
    if (h.colour && !h.colour->Item().IsSame(item)) *h.colour = d.c_uint();
    if (h.width && !h.width->Item().IsSame(item)) *h.width = d.c_int();
    return 1;
  }
  // Names outside the table, such as the pens, the brushes and OpposingPBars, are left to the base
  // class.
  return GraphLabel::UpdateGridProps(item, code);
}

void GraphLabelPBars::PasteGridProps(QevmsgField& field, int flag) {
  if (!iequals(field.c_name(), L"GraphLabel")) return;
  // A null text is replaced by an empty one, so the comparison gets a valid pointer. A label of
  // another kind is printed to stdout and left unapplied.
  if (!iequals(field.c_wstr() ? field.c_wstr() : L"", L"PBars")) {
    field.Print(stdout);
    return;
  }
  GraphLabel::PasteGridProps(field, flag);
}

std::span<const LabelMenuItem> GraphLabelPBars::ContextMenu() {
  // The table is static because the returned span only points at it and must outlive the call.
  static const LabelMenuItem kMenu[] = {
      {L"Opposing Limits", ID_PBARS_OPPOSING, 1}, {nullptr, 0, 0},           {L"Price", ID_PBARS_PRICE, 2},
      {L"Percent", ID_PBARS_PERCENT, 2},         {nullptr, 0, 0},           {L"Bar", ID_PBARS_BAR, 2},
      {L"Line", ID_PBARS_LINE, 2},               {nullptr, 0, 0},           {L"Copy", 33182, 0},
      {L"Paste", 33183, 0},                      {nullptr, 0, 0},           {L"Properties", 32990, 0},
  };
  return kMenu;
}

void GraphLabelPBars::OnLabelContextRange(UINT command) {
  GraphDSeriesPBars* s = Series();
  // Without a series nothing happens, not even for the opposing flag, although that flag lives in
  // the label.
  if (!s) return;
  switch (command) {
    case ID_PBARS_OPPOSING: m_bOpposing = m_bOpposing.Get() ? 0 : 1; break;
    case ID_PBARS_PRICE: s->SetCalcType(PBARS_PRICE); break;
    case ID_PBARS_PERCENT: s->SetCalcType(PBARS_PERCENT); break;
    case ID_PBARS_BAR: s->SetDrawStyle(DSPBARS_BARS); break;
    case ID_PBARS_LINE: s->SetDrawStyle(DSPBARS_LINE); break;
    // An unknown command returns here, so it causes neither a layout pass nor a repaint.
    default: return;
  }
  if (GraphObject* chart = GetChartObject()) chart->RecalcLayout(0xFFFFFFFFu, 1);
  InvalidateParentWnd();
}

// The return value tells whether the command is handled here, and the tick travels through
// checked. The tick is cleared first, so both early exits leave it false.
bool GraphLabelPBars::OnUpdateLabelContextRange(UINT command, bool& checked) const {
  GraphDSeriesPBars* s = Series();
  checked = false;
  if (!s) return false;
  switch (command) {
    case ID_PBARS_OPPOSING: checked = m_bOpposing.Get() != 0; return true;
    case ID_PBARS_PRICE: checked = s->GetCalcType() == PBARS_PRICE; return true;
    case ID_PBARS_PERCENT: checked = s->GetCalcType() == PBARS_PERCENT; return true;
    case ID_PBARS_BAR: checked = s->GetDrawStyle() == DSPBARS_BARS; return true;
    case ID_PBARS_LINE: checked = s->GetDrawStyle() == DSPBARS_LINE; return true;
    default: return false;
  }
}

CMFCPropertyGridProperty* GraphLabelPBars::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                              CMFCPropertyGridProperty* parent) {
  if (!pane) return parent;
  // True only for an existing series in the bars style. The flag picks the heading texts and also
  // the node whose colours and width are offered below.
  const bool bars = Series() && Series()->GetDrawStyle() == DSPBARS_BARS;
  pane->SetComboTag(L"PBars Chart Label");
  CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(
      parent, L"External (PBars) web references",
      bars ? L"Price Bars (PBars) Chart, reference URL's" : L"Opposing Price Bars (PBars) Chart, reference URL's");
  LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, L"PBars");
  CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(
      parent, L"Cosmetics", bars ? L"Price Bars (PBars) display cosmetics" : L"Opposing Price Bars (PBars) display cosmetics");
  // Colours and width are looked up by name under the node for the current style. An item that is
  // not found is left off the page.
  QevmsgField node = bars ? m_nodeBars : m_nodeOppBars;
  QevmsgField up = node.SelectObject(L"BarsColorUp"), down = node.SelectObject(L"BarsColorDown");
  QevmsgField width = node.SelectObject(L"BarsWidth");
  if (up.IsField())
    pane->AddItem_COLOR(cos, up, L"Traded Up",
                        L"Specifies the color that will be used to annotate close greater than open data sets");
  // The brushes are single items under the label's root node, so the same two are offered whatever
  // the draw style is.
  pane->AddItem_BRUSHcrx(cos, m_brushUp.Item(), L"Traded Up Brush", L"Brush used to fill the traded up bars");
  if (down.IsField())
    pane->AddItem_COLOR(cos, down, L"Traded Down",
                        L"Specifies the color that will be used to annotate close less than open data sets");
  pane->AddItem_BRUSHcrx(cos, m_brushDown.Item(), L"Traded Down Brush", L"Brush used to fill the traded down bars");
  if (width.IsField()) pane->AddItem(cos, width, L"Line Thickness", L"Specifies the line thickness in pixels (1-12)");
  LatchWithZypropsWnd_Common(pane, parent);
  return parent;
}
