// Momentum-structure label: base-line period, per-style colours and widths, zero-line pen,
// the label line, pages and menu.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "charts/series/price/labelvalues.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/storedrecord.h"
#include "charts/series/price/graphdseriesmsa.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

using plat::iequals;

namespace {


// Default for the pen of the 0.0 bar: dash-dot-dot, two pixels wide and fully opaque. A COLORREF
// stores blue in the high byte, so 0x4080FF is red 255, green 128, blue 64, an orange.
LOGPENcrx MediumPen() {
  LOGPENcrx p{};
  p.lp.lopnStyle = 4;
  p.lp.lopnWidth = {2, 0};
  p.lp.lopnColor = 0x4080FF;
  p.opacity = 255;
  p.flag = 1;
  return p;
}

// All zeros is a valid LOGPEN: a solid black pen of width 0, which GDI draws one pixel wide. It
// gives the legend value a black colour until another pen is set.
LOGPEN ZeroPen() {
  LOGPEN p;
  std::memset(&p, 0, sizeof p);
  return p;
}

constexpr const wchar_t* kMarkerMsa = L"$LabelMSA";

}  // namespace

// Both pens get their defaults here, before a tree exists. m_penMedium is later bound to a tree
// item, whereas m_penValue is not bound in CreateGridProps and changes only through an edit or a
// paste of PenMSA.
GraphLabelMSA::GraphLabelMSA(GraphDSeriesMSA* series)
    : GraphLabel(series, L"MSA", nullptr), m_penValue(ZeroPen()), m_penMedium(MediumPen()) {
  m_nOrder = 2000;
}

GraphLabelMSA::~GraphLabelMSA() = default;

// Never returns less than 1, even if the stored item holds 0 or a negative number, so callers can
// use the result as a look-back length without a test of their own.
std::int32_t GraphLabelMSA::GetPeriods() const { return std::max<std::int32_t>(1, m_nPeriods.Get()); }

// Prepares the tree in a fixed order: bind the shared values, drop outdated items, rename the old
// OHLC node, then declare one branch per drawing style. Colours and widths are bound later by
// BindDrawStyle.
void GraphLabelMSA::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  if (!m_nodeMSA.IsField()) m_nodeMSA.Seat(parent.DeclareItem(L"MSA", QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeMSA);
  // The field's present value serves as the default for the declaration, and the field is then
  // tied to the item that results.
  m_nPeriods.Bind(m_nodeMSA.DeclareItem(L"PeriodsMSA", m_nPeriods));
  if (m_nPeriods.Get() < 1) m_nPeriods = 1;  // an older tree may hold 0
  for (const wchar_t* old : {L"LineWidth", L"DSeriesBars", L"DSeriesOpMSA", L"DSeriesLines", L"PenUp", L"PenDown",
                             L"PenMSA", L"LineWidth"})
    m_nodeMSA.Delete(old);
  m_penMedium.Bind(m_nodeMSA.DeclareItem(L"PenMedium", m_penMedium));
  // Must come before the loop below, which declares OHLCv itself. After that the new name would
  // exist, the rename would be skipped, and the old settings would stay under OHLC.
  if (m_nodeMSA.Exists(L"OHLC") && !m_nodeMSA.Exists(L"OHLCv")) QevmsgRefactor_Rename(m_nodeMSA, L"OHLC", L"OHLCv");
  // One row per style branch: the handle to seat, the node name, the default down colour and the
  // default width. A down colour of 255 is pure red, since red is the low byte of a COLORREF.
  struct Node {
    QevmsgField* handle;
    const wchar_t* name;
    COLORREF down;
    std::int32_t width;  // 0: no width item
  } nodes[] = {{&m_nodeOHLCv, L"OHLCv", 255, 2},  {&m_nodeHL, L"HL", 255, 2},
               {&m_nodeCandles, L"Candles", 255, 1}, {&m_nodeCandles, L"Heikin-Ashi", 255, 1},
               {&m_nodeLines, L"Lines", 0, 2},     {&m_nodeBars, L"Bars", 0, 0},
               {&m_nodePercent, L"Percent", 0, 2}, {&m_nodeSteps, L"Steps", 0, 2}};
  // m_nodeCandles occurs in two rows, so after the loop it is seated on the later one,
  // Heikin-Ashi. BindDrawStyle selects its node by name and seats the handle again, so this does
  // not decide what candles are drawn with.
  for (const Node& n : nodes) {
    n.handle->Seat(m_nodeMSA.DeclareItem(n.name, QevmsgData(L"", hvx::kWText2)));
    n.handle->DeclareItem(L"ColorUp", labelvalue::U32(0));
    n.handle->DeclareItem(L"ColorDown", labelvalue::U32(n.down));
    if (n.width) n.handle->DeclareItem(L"LineWidth", labelvalue::I32(n.width));
  }
  // Styles are numbered from 1, so 0 means that none is bound and makes the next BindDrawStyle do
  // its work.
  m_nBoundStyle = 0;
}

void GraphLabelMSA::BindDrawStyle() {
  GraphDSeriesMSA* s = Series();
  // Without a series the bound style is compared with itself, so the function returns without
  // changing a binding.
  const std::int32_t style = s ? s->GetDrawStyle() : m_nBoundStyle;
  if (style == m_nBoundStyle) return;
  // Stored before the switch, so an unknown style is examined once and not on each draw. In that
  // case the fields keep their earlier bindings.
  m_nBoundStyle = style;
  const wchar_t* name = nullptr;
  QevmsgField* handle = nullptr;
  bool width = true;
  switch (style) {
    case DSMSA_OHLC: name = L"OHLCv", handle = &m_nodeOHLCv; break;
    case DSMSA_HL: name = L"HL", handle = &m_nodeHL; break;
    case DSMSA_CANDLE: name = L"Candles", handle = &m_nodeCandles; break;
    case DSMSA_HEIKINASHI: name = L"Heikin-Ashi", handle = &m_nodeCandles; break;
    case DSMSA_STEPS: name = L"Steps", handle = &m_nodeSteps; break;
    case DSMSA_LINE: name = L"Lines", handle = &m_nodeLines; break;
    // The Bars node is declared without a LineWidth item. The flag keeps m_nLineWidth on its
    // earlier binding instead of binding it to an item that is not there.
    case DSMSA_BAR: name = L"Bars", handle = &m_nodeBars, width = false; break;
    case DSMSA_PERCENT: name = L"Percent", handle = &m_nodePercent; break;
    default: return;
  }
  if (m_nodeMSA.IsField()) {
    QevmsgField node = m_nodeMSA.SelectObject(name);
    if (node.IsField()) {
      // Needed above all for candles and Heikin-Ashi, which share one handle: it follows whichever
      // of the two was selected last.
      handle->Seat(node);
      m_colorUp.Bind(node.SelectObject(L"ColorUp"));
      m_colorDown.Bind(node.SelectObject(L"ColorDown"));
      if (width) m_nLineWidth.Bind(node.SelectObject(L"LineWidth"));
    }
  }
  // Percent leaves the stored pens as they are. Code that calls PenUp() or PenDown() still gets
  // current ones, because each call builds its pen anew.
  if (style == DSMSA_PERCENT) return;
  PenUp();
  PenDown();
}

// Rebuilds the pen from the bound width and colour on each call, so an edited value takes effect
// without a new binding. The reference is to a member that the next call overwrites; copy the pen
// if it has to outlast that.
const LOGPEN& GraphLabelMSA::PenUp() {
  m_penUp = LOGPEN{0, {m_nLineWidth.Get(), 1}, m_colorUp.Get()};
  return m_penUp;
}

const LOGPEN& GraphLabelMSA::PenDown() {
  m_penDown = LOGPEN{0, {m_nLineWidth.Get(), 1}, m_colorDown.Get()};
  return m_penDown;
}

// --- the label line --------------------------------------------------------------------------

std::wstring GraphLabelMSA::TitleText() const {
  const GraphDSeriesMSA* s = Series();
  const std::int32_t type = s ? s->GetCalcType() : 0;
  const std::int32_t style = s ? s->GetDrawStyle() : 0;
  // Ordered by style number, with style 1 at index 0. A new style has to be added at its own
  // position, and the upper limit of 8 below raised with it.
  static const wchar_t* const kStyles[] = {L"Line", L"OHLC", L"Candle", L"Percent",
                                           L"HL",   L"Bars", L"Heikin-Ashi", L"SteppedLine"};
  const wchar_t* styleName = style >= 1 && style <= 8 ? kStyles[style - 1] : L"Unknown";
  // With the percent and EMA bits set, style 2 and 5 periods this gives "MSA(Percent)(OHLC EMA05)
  // ". Without a series, type and style are both 0 and the text reads Price, Unknown and SMA.
  return plat::wformat(L"MSA(%s)(%s %s%02i) ", (type & MSA_PERCENT) ? L"Percent" : L"Price", styleName,
                       (type & MSA_EMA) ? L"EMA" : L"SMA", GetPeriods());
}

// Joins the value with two decimals and the count, so 12.5 and 3 become "12.50, 3".
std::wstring GraphLabelMSA::ValueText() const { return plat::wformat(L"%.2f, %i", m_dLegendValue, m_nLegendCount); }

void GraphLabelMSA::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (!(StateFlags() & 0x201u)) return;
  // Keeps the fields in step with a style changed since the last draw; OnLabelContextRange relies
  // on this and only repaints after a style command.
  BindDrawStyle();
  const plat::FontHandle font = LabelFont(dc);
  if (!font) return;
  // The value takes its colour from m_penValue, of which only the colour is used here, not from
  // the up or down colour of the style.
  DoDraw_TitleValue(gr, font, TitleText(), COLORREF2ARGB(GetLabelFont().textColor), ValueText(),
                    COLORREF2ARGB(m_penValue.Get().lopnColor));
}

// --- edits and paste -------------------------------------------------------------------------

int GraphLabelMSA::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  // The marker is put on items by LatchWithZypropsWnd. Items of the percent page carry a different
  // one, so their edits pass to the base class here.
  if (!f.r_Attr().Exists(kMarkerMsa)) return GraphLabel::UpdateGridProps(item, code);
  const wchar_t* name = f.c_name();
  const QevmsgData& d = item.c_data();
  if (iequals(name, L"PeriodsMSA")) {
    // Limits the input to 5 to 200, so 3 becomes 5 and 500 becomes 200. Unlike the fields below,
    // this is written even if the edited item is the bound one, because the limited number must
    // replace the one typed. The base line depends on it, hence the new layout.
    m_nPeriods = std::clamp<std::int32_t>(d.c_int(), 5, 200);
    if (GraphDSeriesMSA* s = Series()) s->RecalcLayout(2, 1);
  } else if (iequals(name, L"PenMSA")) {
    m_penValue.Set(RecordOf<LOGPEN>(d));
  } else if (iequals(name, L"PenMedium")) {
    if (!m_penMedium.Item().IsSame(item)) m_penMedium.Set(RecordOf<LOGPENcrx>(d));
  } else if (iequals(name, L"ColorUp")) {
    // The edited item need not be the bound one: the Bars page shows the colours of the OHLCv
    // node. In that case the value is copied to the bound field as well.
    if (!m_colorUp.Item().IsSame(item)) m_colorUp = d.c_uint();
  } else if (iequals(name, L"ColorDown")) {
    if (!m_colorDown.Item().IsSame(item)) m_colorDown = d.c_uint();
  } else if (iequals(name, L"LineWidth")) {
    if (!m_nLineWidth.Item().IsSame(item)) m_nLineWidth = d.c_int();
  } else {
    // Tells the caller that the item carried the marker but has a name not handled here; handled
    // names return 1.
    return 0;
  }
  return 1;
}

// Accepts only a copied label whose own value is MSA, and reports other labels on standard output
// without changing anything. The two pens are read here and the rest is left to the base class.
void GraphLabelMSA::PasteGridProps(QevmsgField& tree, int flag) {
  if (!iequals(tree.c_name(), L"GraphLabel")) return;
  if (!iequals(tree.c_wstr(), L"MSA")) {
    std::fwprintf(stdout, L"GraphLabelMSA: not a momentum-structure label: %ls=%ls\n", tree.c_name(), tree.c_wstr());
    return;
  }
  const QevmsgField value = tree.SelectObject(L"PenMSA");
  // A copy without this item leaves the current pen alone; the medium pen below is treated alike.
  if (value.IsField()) m_penValue.Set(RecordOf<LOGPEN>(value.c_data()));
  const QevmsgField medium = tree.SelectObject(L"PenMedium");
  if (medium.IsField()) m_penMedium.Set(RecordOf<LOGPENcrx>(medium.c_data()));
  GraphLabel::PasteGridProps(tree, flag);
  // Comes after the base paste so that it sees the final number. The floor is 1, not the 5 that
  // applies to typed input, so a pasted 3 stays 3.
  if (m_nPeriods.Get() < 1) m_nPeriods = 1;
}

// --- menu ------------------------------------------------------------------------------------

std::span<const LabelMenuItem> GraphLabelMSA::ContextMenu() {
  // Static, because the returned span refers to it after the call. The menu offers six drawing
  // styles; percent and bars are absent, and StyleOfCommandMsa has no command for them either.
  static const LabelMenuItem kMenu[] = {
      {L"Signal Line", ID_SIGNAL_LINE, 1},
      {nullptr, 0, 0},
      {L"Simple Moving Average", ID_MSA_SMA, 2},
      {L"Exponential Moving Average", ID_MSA_EMA, 2},
      {nullptr, 0, 0},
      {L"Price offsets", ID_MSA_PRICE, 2},
      {L"Percent offsets", ID_MSA_PERCENTOFS, 2},
      {nullptr, 0, 0},
      {L"Hi Lo", ID_MSA_HL, 2},
      {L"Open Hi Lo Close", ID_MSA_OHLC, 2},
      {L"Candles", ID_MSA_CANDLES, 2},
      {L"Heikin-Ashi", ID_MSA_HEIKINASHI, 2},
      {L"Line", ID_MSA_LINE, 2},
      {L"Stepped Line", ID_MSA_STEPS, 2},
      {nullptr, 0, 0},
      {L"Copy", 33182, 0},
      {L"Paste", 33183, 0},
      {nullptr, 0, 0},
      {L"Properties", 32991, 0},
  };
  return kMenu;
}

namespace {
// Returns 0 for a command that is not a style. Both callers use the result directly as a
// condition, which works because no style has the number 0.
std::int32_t StyleOfCommandMsa(UINT command) {
  switch (command) {
    case ID_MSA_OHLC: return DSMSA_OHLC;
    case ID_MSA_HL: return DSMSA_HL;
    case ID_MSA_CANDLES: return DSMSA_CANDLE;
    case ID_MSA_LINE: return DSMSA_LINE;
    case ID_MSA_HEIKINASHI: return DSMSA_HEIKINASHI;
    case ID_MSA_STEPS: return DSMSA_STEPS;
    default: return 0;
  }
}
// The bit a calculation command sets and the one it clears.
bool CalcOfCommand(UINT command, std::int32_t& set, std::int32_t& clear) {
  // The four commands form two independent pairs, SMA or EMA and price or percent. Naming the
  // partner bit to clear keeps each pair exclusive without touching the other. For other commands
  // set and clear keep their values and the result is false.
  switch (command) {
    case ID_MSA_SMA: set = MSA_SMA, clear = MSA_EMA; return true;
    case ID_MSA_EMA: set = MSA_EMA, clear = MSA_SMA; return true;
    case ID_MSA_PRICE: set = MSA_PRICE, clear = MSA_PERCENT; return true;
    case ID_MSA_PERCENTOFS: set = MSA_PERCENT, clear = MSA_PRICE; return true;
    default: return false;
  }
}
}  // namespace

// Tries the command as a calculation first, then as a drawing style; one that is neither is
// ignored.
void GraphLabelMSA::OnLabelContextRange(UINT command) {
  GraphDSeriesMSA* s = Series();
  if (!s) return;
  std::int32_t set = 0, clear = 0;
  if (CalcOfCommand(command, set, clear)) {
    // Clears before it sets. From EMA with price offsets, the percent command removes the price
    // bit and adds the percent bit, and EMA stays.
    s->SetCalcType((s->GetCalcType() & ~clear) | set);
    // A changed calculation alters the plotted values and so their range, which calls for a layout
    // of the whole chart. A changed style only needs the repaint below.
    if (GraphObject* chart = GetChartObject()) chart->RecalcLayout(0xFFFFFFFFu, 0);
    InvalidateParentWnd();
  } else if (const std::int32_t style = StyleOfCommandMsa(command)) {
    s->SetDrawStyle(style);
    InvalidateParentWnd();
  }
}

// Follows the same order as OnLabelContextRange, so the commands claimed here are the ones acted
// on there. A false result means the command is not handled by this label, not that it is
// unchecked.
bool GraphLabelMSA::OnUpdateLabelContextRange(UINT command, bool& checked) const {
  checked = false;
  const GraphDSeriesMSA* s = Series();
  if (!s) return false;
  std::int32_t set = 0, clear = 0;
  if (CalcOfCommand(command, set, clear)) {
    // Tests only the bit of the command itself, so one entry in each pair can be checked at the
    // same time, for instance EMA and percent.
    checked = (s->GetCalcType() & set) != 0;
    return true;
  }
  if (const std::int32_t style = StyleOfCommandMsa(command)) {
    checked = s->GetDrawStyle() == style;
    return true;
  }
  return false;
}

// --- pages -----------------------------------------------------------------------------------

CMFCPropertyGridProperty* GraphLabelMSA::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                            CMFCPropertyGridProperty* parent) {
  // The bound fields supply most items shown below, so they must already point at the nodes of the
  // current style.
  BindDrawStyle();
  if (!pane) return parent;
  pane->SetComboTag(L"MSA Chart Label");
  QevmsgField marker(L"attrs");
  // This mark is what lets UpdateGridProps recognise an edit as its own. An item added without it
  // would go to the base class instead.
  marker.r_Attr().DeclareItem(kMarkerMsa, QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  static const wchar_t* kWidthDesc = L"Specifies the line thickness in pixels (1-12)";
  static const wchar_t* kPeriodDesc = L"Look back periods for calculating momentum moving average base line";
  const std::int32_t style = m_nBoundStyle;
  // Shared by the pages that show the look-back period. The flag only selects the longer
  // description used for the line style; the item is the same one.
  auto calculations = [&](bool linePage) {
    CMFCPropertyGridProperty* calc =
        pane->AddGroup_HEADING(parent, L"Calculations", L"Momentum Structure Analysis calculation parameters");
    pane->AddItem(calc, m_nPeriods.Item(), L"Periods MSA",
                  linePage ? L"Look back periods for calculating momentum moving average base line (usually "
                             L"20)\nDSeriesMSA.\nGetParam_i('MSAperiods') &\nSetParam_i('MSAperiods',20)"
                           : kPeriodDesc,
                  attrs);
  };
  if (style == DSMSA_PERCENT) {
    CMFCPropertyGridProperty* group =
        pane->AddGroup_HEADING(parent, L"OHLCv Data Series (Percent)", L"Percent data series display management");
    // The percent page uses its own mark in place of this label's, which routes its edits past the
    // branches of UpdateGridProps.
    QevmsgField pmark(L"attrs");
    pmark.r_Attr().DeclareItem(L"$PERCENT", QevmsgData(L"", hvx::kWText2));
    // Taken from the Percent node by name and not from the bound fields, so the page shows that
    // node's items whatever was bound before.
    QevmsgField up = m_nodePercent.SelectObject(L"ColorUp"), down = m_nodePercent.SelectObject(L"ColorDown"),
                width = m_nodePercent.SelectObject(L"LineWidth");
    pane->AddItem_COLOR(group, up, L"Percent Color", L"Specifies the color that will be used to draw data point percents",
                        &pmark.r_Attr());
    pane->AddItem_COLOR(group, down, L"Percent Color Down",
                        L"Specifies the color that will be used to draw lines between falling data sets",
                        &pmark.r_Attr());
    pane->AddItem(group, width, L"Line Thickness", kWidthDesc, &pmark.r_Attr());
  } else if (style == DSMSA_STEPS) {
    // Replaces the general title set at the top of the function.
    pane->SetComboTag(L"MSA-Steps Chart Label");
    CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(
        parent, L"Steps chart", L"Stepped line chart reference URL's, calculation and cosmetic parameters");
    LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, L"MSA");
    if (refs) refs->SetExpanded(false);
    calculations(false);
    CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(parent, L"Cosmetics", L"Stepped line display cosmetics");
    pane->AddItem_COLOR(cos, m_colorUp.Item(), L"Color",
                        L"Specifies the color that will be used to annotate closing price stepped line", attrs);
    pane->AddItem(cos, m_nLineWidth.Item(), L"Line Thickness", kWidthDesc, attrs);
  } else if (style >= 1 && style <= 8) {
    const wchar_t* refsDesc = L"";
    const wchar_t* cosDesc = L"";
    switch (style) {
      case DSMSA_LINE:
        refsDesc = L"Momentum Structural Analysis (MSA) Line Chart, reference URL's";
        cosDesc = L"Line chart display cosmetics";
        break;
      case DSMSA_OHLC:
        refsDesc = L"Momentum Structural Analysis (MSA) OHLC Chart, reference URL's";
        cosDesc = L"Open, High, Low, Close (OHLC) display cosmetics";
        break;
      case DSMSA_CANDLE:
        refsDesc = L"Momentum Structural Analysis (MSA) Candle Chart, reference URL's";
        cosDesc = L"Open, High, Low, Close (Candles) display cosmetics";
        break;
      case DSMSA_HL:
        refsDesc = L"Momentum Structural Analysis (MSA) High-Low Chart, reference URL's";
        cosDesc = L"High, Low (HL) display cosmetics";
        break;
      case DSMSA_HEIKINASHI:
        refsDesc = L"Momentum Structural Analysis (MSA) Heikin-Ashi Chart, reference URL's";
        cosDesc = L"Open, High, Low, Close (Candles) display cosmetics";
        break;
      // Only bars can get here: the outer condition admits styles 1 to 8, percent and steps have
      // pages of their own above, and the other five have a case.
      default:  // bars
        refsDesc = L"Momentum Structural Analysis (MSA) Bars Chart, reference URL's";
        cosDesc = L"High, Low (Bars) display cosmetics";
        break;
    }
    CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(parent, L"External (MSA) web references", refsDesc);
    LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, L"MSA");
    if (refs) refs->SetExpanded(false);
    calculations(style == DSMSA_LINE);
    CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(parent, L"Cosmetics", cosDesc);
    pane->AddItem_PENcrx(cos, m_penMedium.Item(), L"Medium Pen", L"Pen used to draw the Medium (0.0) MSA bar", attrs);
    QevmsgField up = m_colorUp.Item(), down = m_colorDown.Item(), width = m_nLineWidth.Item();
    // The Bars node has no width item, so this page shows the colours and the width of the OHLCv
    // node. The edited items then differ from the bound ones, and UpdateGridProps copies their
    // values across.
    if (style == DSMSA_BAR) {
      up = m_nodeOHLCv.SelectObject(L"ColorUp");
      down = m_nodeOHLCv.SelectObject(L"ColorDown");
      width = m_nodeOHLCv.SelectObject(L"LineWidth");
    }
    pane->AddItem_COLOR(cos, up, L"Color - Traded Up",
                        L"Specifies the color that will be used to annotate close greater than open data sets", attrs);
    pane->AddItem_COLOR(cos, down, L"Color - Traded Down",
                        L"Specifies the color that will be used to annotate close less than open data sets", attrs);
    pane->AddItem(cos, width, L"Line Thickness", kWidthDesc, attrs);
  }
  // Added for each style, even one outside 1 to 8, for which it is the only content besides the
  // title.
  LatchWithZypropsWnd_Common(pane, parent);
  return parent;
}
