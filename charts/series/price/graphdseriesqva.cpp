// Advisor series: shade states, tags, model trades and their statistics, the shade columns and
// callouts, selection and the tag and trade pages.
#include "charts/series/price/graphdseriesqva.h"

#include <cmath>
#include <cstdio>

#include "charts/model/axis.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphformat.h"
#include "halvex/event.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/apphelpers.h"

using plat::iequals;
using seriescalc::IsMissing;
using seriescalc::IsValidPUnits;

// Keeps what an advisor script attaches to the bars of a chart: six shade states per bar, text
// tags and modelled trades. The PYCB_ and EA_ methods find a bar by unit and offset and change
// these records; a buy stays open until a sell closes it, and RecalcDSet_ModelT derives the open
// and closed totals from the buys. DoDraw paints the shades, then the tag and trade callouts, and
// stores each callout's box. SelectItem tests clicks against those boxes, so a draw must come
// first, and the selection decides which property page is built.
std::wstring QVA_MoneyText(double v) {
  return v >= 0 ? plat::wformat(L"%.2f", v) : plat::wformat(L"(%.2f)", -v);
}

std::wstring QVA_PercentText(double p) {
  return p >= 0 ? plat::wformat(L"%.1f%%", p) : plat::wformat(L"(%.2f)", -p);
}

namespace {
// A base of 0.001 or less, negative ones included, gives 0 instead of a division by nearly
// nothing; 25 on a base of 200 gives 12.5.
double Percent(double v, double base) { return base <= 0.001 ? 0.0 : v / base * 100.0; }
std::wstring Day(double date) { return COleTime_Format(date, L"%Y-%m-%d"); }
// A handle is the address of the stored item, so it holds only while the item stays in place in
// its container. Handles are only compared, never turned back into pointers, and 0 is free to mean
// none or all.
template <typename T>
std::uint64_t HandleOf(T* p) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}
// Removes the item of the handle (0: every item), dropping the selection with it; returns how
// many went.
template <typename Items, typename Item>
std::int32_t RemoveByHandle(Items& items, std::uint64_t handle, Item*& selected) {
  if (handle == 0) {
    const auto n = static_cast<std::int32_t>(items.size());
    items.clear();
    selected = nullptr;
    return n;
  }
  for (auto i = items.begin(); i != items.end(); ++i) {
    if (HandleOf(&*i) != handle) continue;
    // The selection is compared before the erase, since afterwards it would point at a destroyed
    // item.
    if (selected == &*i) selected = nullptr;
    items.erase(i);
    return 1;
  }
  return 0;
}
}  // namespace

GraphDSeriesQVA::GraphDSeriesQVA(const wchar_t* tag, DrawStyleQVA_e style) : GraphDSeries(tag, 1, style, 1) {
  m_strType = L"QVA";
  SetDrawStyle(DSQVA_SHADES);
}

GraphDSeriesQVA::~GraphDSeriesQVA() = default;

void GraphDSeriesQVA::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  // The node is seated once; later calls reuse it and only let the base fill it again.
  if (!m_nodeQVA.IsField()) {
    parent.Delete(L"DSeriesCTA");
    m_nodeQVA.Seat(parent.DeclareItem(L"DSeriesQVA", QevmsgData(L"", hvx::kWText2)));
  }
  GraphDSeries::CreateGridProps(root, m_nodeQVA);
  // These entries are deleted after the base call, so that whatever the base puts there under
  // these names does not remain.
  for (const wchar_t* n : {L"BuySignals", L"PenBuySignal", L"SellSignals", L"PenSellSignal", L"SignalRadius"})
    r_DSeriesProps().Delete(n);
}

GraphPaneLabel* GraphDSeriesQVA::SelectLabel(const wchar_t* tag, int create) {
  // The base is asked only to look, never to create, so that a missing label is made below as a
  // GraphLabelQVA.
  GraphPaneLabel* found = GraphDSeries::SelectLabel(tag, 0);
  if (found || !create) return found;
  GraphPaneLabel* made = EnsureLabel(tag, [&]() -> GraphPaneLabel* {
    auto* l = new GraphLabelQVA(this);
    l->CreateGridProps(this, m_nodeQVA);
    return l;
  });
  // A new label takes over the series' present on or off state, because ObjectEoD only reaches a
  // label that already exists.
  if (made) made->ObjectEoD(IsObjectEoD() ? 1 : 0);
  return made;
}

// Creates the label on first use. The result is null when the label under this tag is of another
// type, so callers have to check it.
GraphLabelQVA* GraphDSeriesQVA::GetLabel() { return dynamic_cast<GraphLabelQVA*>(SelectLabel(L"QVA", 1)); }

int GraphDSeriesQVA::ObjectEoD(int enable) {
  // Looks the label up without creating it, so switching the series on or off does not bring a
  // label into being.
  if (GraphPaneLabel* l = GraphDSeries::SelectLabel(L"QVA", 0)) l->ObjectEoD(enable);
  return GraphDSeries::ObjectEoD(enable);
}

// There are no values to compute for a unit; the call only makes sure the label exists.
void GraphDSeriesQVA::RecalcDSetPUnits(int) { GetLabel(); }

void GraphDSeriesQVA::SummariseLimitsX(double from, double to, double& ymin, double& ymax) {
  // The shades span the pane whatever its scale, and the series shares the price (or indicator)
  // axis: a range of its own (0 to 2) would stretch that axis to 0 and squash the bars.
  ymin = ymax = GDSET_MISSING;
  GraphDSeries::SummariseLimitsX(from, to, ymin, ymax);
}

void GraphDSeriesQVA::AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                                  double volume) {
  AppendItem<QVAItem>([&](QVAItem& it) {
    SetBar(it, date, open, high, low, close, volume);
    it.value = GDSET_MISSING;
    it.nPUnits = static_cast<std::uint8_t>(PUnitsFromLetter(unit));
  });
}

CPoint GraphDSeriesQVA::DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) {
  GraphDSeries::DoDrawLegend(dc, pt, size, mode);
  return CPoint(0, 0);  // takes no legend space
}

double GraphDSeriesQVA::MapDate2value(double date, const wchar_t* name) {
  const GraphDSet* it = Date2DSetItem(date);
  if (!it) return GDSET_MISSING;
  // Only the first letter counts, in upper case: X or D returns the date of the bar found. Other
  // names return 0 for a date that has a bar, and a date without one gives the missing value.
  if (name && (name[0] == L'X' || name[0] == L'D')) return it->date;
  return 0.0;
}

double GraphDSeriesQVA::GetLastValue(const wchar_t* name) {
  if (m_items.IsEmpty()) return GDSET_MISSING;
  const GraphDSet* last = nullptr;
  // Walks all bars of the current unit and keeps the last one, so the result follows the unit on
  // show. RecalcDSet_ModelT values open trades with this close.
  ForEachOfUnit(m_nPUnits, [&](const GraphDSet* it) { last = it; });
  if (!last) return GDSET_MISSING;
  if (name && iequals(name, L"Close")) return last->close;
  return GraphDSeries::GetLastValue(name);
}

std::int32_t GraphDSeriesQVA::GetParam_i(const wchar_t* name) {
  // Called for its side effect: the label exists before the base looks the parameter up.
  GetLabel();
  return GraphDSeries::GetParam_i(name);
}

// --- shade states ----------------------------------------------------------------------------

bool GraphDSeriesQVA::ShadeTypeOk(int type, const wchar_t* module) const {
  if (type >= 0 && type < kShadeTypes) return true;
  // Below 0 as well as above 5: either would reach outside the six states.
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(module)
      ->Message(L"Shade bar type (%i) out of range (0 to %i)", type, kShadeTypes - 1)
      ->Throw(false);
  return false;
}

int GraphDSeriesQVA::PYCB_ShadeBarUpdate(int unit, int offset, int type, int value) {
  if (!ShadeTypeOk(type, L"GraphDSeriesQVA::PYCB_ShadeBarUpdate")) return 0;
  // Only the low eight bits are kept: 256 is stored as 0 and switches the shade off, while 255
  // becomes -1, which still counts as on because drawing tests for non-zero. The return value is 0
  // whether or not a bar was found.
  if (auto* it = static_cast<QVAItem*>(CA_SelectDSet(unit, offset)))
    it->shades[static_cast<std::size_t>(type)] = static_cast<std::int8_t>(value & 0xFF);
  return 0;
}

int GraphDSeriesQVA::PYCB_ShadeBarSelect(int unit, int offset, int type) {
  if (!ShadeTypeOk(type, L"GraphDSeriesQVA::PYCB_ShadeBarSelect")) return 0;
  const auto* it = static_cast<const QVAItem*>(CA_SelectDSet(unit, offset));
  // A bar that does not exist reads as 0, the same as a shade that is off.
  const int v = it ? it->shades[static_cast<std::size_t>(type)] : 0;
  PythonDebugMsg(L"DSeriesQVA.PYCB_ShadeBarSelect('%s','%i',%i)=%i\n\r", GetPUnits_s(unit), offset, type, v);
  return v;
}

int GraphDSeriesQVA::PYCB_ShadeBarClear(int unit) {
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    auto* it = static_cast<QVAItem*>(m_items[i]);
    // Unit 0 clears the bars of every unit.
    if (unit == 0 || it->nPUnits == unit) it->shades.fill(0);
  }
  return 0;
}

int GraphDSeriesQVA::PYCB_ShadeBarMask(int unit, std::uint32_t mask) {
  auto* label = dynamic_cast<GraphLabelQVA*>(SelectLabel(L"QVA", 0));
  // The label is not created here; 1 tells the caller that there was none to set.
  if (!label) return 1;
  if (!IsValidPUnits(unit)) return 0;
  // Unit 0 stands for units 1 to 5. Only the six low bits, one for each shade type, are replaced;
  // the higher bits, which DoDraw reads as unit switches, stay as they are. A mask of 0x0F3F given
  // 0x05 becomes 0x0F05.
  for (int u = (unit == 0 ? 1 : unit); u <= (unit == 0 ? 5 : unit); ++u)
    label->SetMask(u, (label->GetMask(u) & ~0x3Fu) | (mask & 0x3Fu));
  return 0;
}

// --- tags ------------------------------------------------------------------------------------

std::uint64_t GraphDSeriesQVA::PYCB_TagAttach(int unit, const wchar_t* text, const wchar_t* message) {
  const GraphDSet* bar = CA_SelectDSet(unit, 0);
  // Without a bar nothing is stored, and the 0 returned cannot be mistaken for a tag, as a stored
  // item never has address 0.
  if (!bar) return 0;
  _GraphTagPYCB& t = m_tags.emplace_back();
  t.nPUnits = unit;
  t.date = bar->date;
  t.text = text ? text : L"";
  t.message = message ? message : L"";
  return HandleOf(&t);
}

std::int32_t GraphDSeriesQVA::PYCB_TagRemove(std::uint64_t handle) {
  return RemoveByHandle(m_tags, handle, m_pSelTag);
}

// --- model trades ----------------------------------------------------------------------------

bool GraphDSeriesQVA::InAdvisorWindow(double date) const {
  // Both ends belong to the window. Trades dated outside it stay stored but are not sold, counted
  // or drawn.
  return date >= GetLimitEAFrom() && date <= GetLimitEATo();
}

std::uint64_t GraphDSeriesQVA::EA_AttachModelBuy(int unit, const wchar_t* name, const wchar_t* message,
                                                 double amount) {
  const GraphDSet* bar = CA_SelectDSet(unit, 0);
  if (!bar) return 0;
  _ModelItemPYCB& t = m_trades.emplace_back();
  t.nPUnits = unit;
  t.date = bar->date;
  t.kind = L'B';
  t.state = L'O';
  t.price = bar->close;
  t.tradeValue = t.costBasis = amount;
  // The amount is money, not units: 1000 at a close of 25 buys 40. A price under 0.001 gives a
  // quantity of 0 rather than a huge number.
  t.quantity = t.price >= 0.001 ? amount / t.price : 0.0;
  t.name = name ? name : L"";
  t.message = message ? message : L"";
  // The recount also fills in the new trade's market value and profit when its date is inside the
  // window.
  RecalcDSet_ModelT();
  return HandleOf(&t);
}

std::uint64_t GraphDSeriesQVA::EA_ModelTradeSell(int unit, const wchar_t* name, const wchar_t* message,
                                                 std::uint64_t handle) {
  const GraphDSet* bar = CA_SelectDSet(unit, 0);
  if (!bar) return 0;
  // The sell is put together outside the list and added only when it closed something. Adding it
  // earlier would change m_trades while the loop below walks it.
  _ModelItemPYCB sell;
  sell.nPUnits = unit;
  sell.date = bar->date;
  sell.kind = L'S';
  sell.state = L'C';
  sell.price = bar->close;
  sell.name = name ? name : L"";
  sell.message = message ? message : L"";
  const std::wstring day = Day(bar->date);
  std::fwprintf(stdout, L"Sell Trade %ls\n", day.c_str());
  const double p = sell.price;
  for (_ModelItemPYCB& b : m_trades) {
    // Takes open buys inside the window that still have something left to sell; a non-zero handle
    // narrows this to one buy, while 0 sells them all.
    if (b.kind != L'B' || b.state != L'O' || !InAdvisorWindow(b.date) || !(b.consumed < b.quantity)) continue;
    if (handle != 0 && HandleOf(&b) != handle) continue;
    std::fwprintf(stdout, L"Consume Trade %ls\n", day.c_str());
    // A buy is always closed whole. 40 units bought for 1000 and sold at 30 give a closed value of
    // 1200 and a profit of 200.
    b.marketValue = b.closedValue = b.quantity * p;
    b.profit = b.closedValue - b.tradeValue;
    // The sell gathers the sums of the buys it closes, so one sell can stand for several of them.
    // This line must come before consumed is raised, or it would add 0.
    sell.quantity += b.quantity - b.consumed;
    b.consumed = b.quantity;
    b.state = L'C';
    sell.tradeValue += b.tradeValue;
    sell.closedValue += b.closedValue;
    sell.profit += b.profit;
  }
  // No buy matched, so no trade is recorded and the totals stay untouched.
  if (!(sell.quantity > 0)) return 0;
  sell.marketValue = sell.quantity * p;
  // The handle must come from the stored element; sell has been moved from and goes away on
  // return.
  _ModelItemPYCB& added = m_trades.emplace_back(std::move(sell));
  RecalcDSet_ModelT();
  return HandleOf(&added);
}

std::int32_t GraphDSeriesQVA::EA_RemoveModelTrade(std::uint64_t handle) {
  const std::int32_t removed = RemoveByHandle(m_trades, handle, m_pSelTrade);
  // The totals are recounted when every trade or none went; removing one trade leaves them.
  if (handle == 0 || removed == 0) RecalcDSet_ModelT();
  return removed;
}

// Rebuilds both totals from nothing, so it can be called at any time and as often as needed. Only
// buys are counted: a sell repeats the sums of the buys it closed and would count them twice.
void GraphDSeriesQVA::RecalcDSet_ModelT() {
  m_open = {};
  m_closed = {};
  for (_ModelItemPYCB& t : m_trades) {
    if (t.kind != L'B' || !InAdvisorWindow(t.date)) continue;
    if (t.state == L'O') {
      t.costBasis = t.tradeValue;
      t.lastClose = GetLastValue(L"Close");
      // With no last close the trade is valued at 0, so the missing-value marker does not get into
      // the sums.
      if (IsMissing(t.lastClose)) t.lastClose = 0.0;
      t.marketValue = t.lastClose * t.quantity;
      t.profit = t.marketValue - t.costBasis;
      m_open.quantity += t.quantity;
      m_open.tradeValue += t.tradeValue;
      m_open.marketValue += t.marketValue;
      m_open.profit += t.profit;
    } else if (t.state == L'C') {
      // A closed buy keeps the values fixed by EA_ModelTradeSell; unlike an open one it is not
      // valued again at the last close.
      m_closed.quantity += t.quantity;
      m_closed.tradeValue += t.tradeValue;
      m_closed.closedValue += t.closedValue;
      m_closed.profit += t.profit;
    }
  }
}

// --- drawing ---------------------------------------------------------------------------------

void GraphDSeriesQVA::DoDraw(CDC* dc, plat::Graphics& gr) {
  GraphLabelQVA* label = GetLabel();
  if (!label) return;
  GraphDSeries::DoDraw(dc, gr);
  SeriesAxes* axes = GetAxisMap();
  const int u = m_nPUnits;
  // Unit 0 passes IsValidPUnits but has no shade row of its own, so it is ruled out separately.
  if (!axes || !IsValidPUnits(u) || u == 0) return;
  const std::uint32_t m = label->GetMask(u);
  std::array<plat::GpBrush, kShadeTypes> brushes;
  for (int t = 0; t < kShadeTypes; ++t) GDIp_SetBrush(brushes[static_cast<std::size_t>(t)], label->ShadeBrush(t));
  int top, bottom;
  if (GraphAxis* y = GetMapAxisY()) {
    // The axis origin is its lower end and its length runs upwards, so the shades fill the full
    // height of the pane.
    bottom = y->GetOriginY();
    top = bottom - y->GetLength();
  } else {
    double lo = 0, hi = 0;
    axes->ViewLimitsY(lo, hi);
    top = axes->Axis2devY(hi);
    bottom = axes->Axis2devY(lo);
  }
  const int slot = static_cast<int>(BarSize() + BarGap());
  // The latest states seen for each unit, indexed by unit number with row 0 unused. A state
  // carries on over the following bars until the next bar of the same unit replaces it.
  std::array<std::array<std::int8_t, kShadeTypes>, 6> rows{};
  int right = 0;
  double from = GDSET_MISSING, to = GDSET_MISSING;
  VisibleDates(from, to);
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    auto* it = static_cast<QVAItem*>(m_items[i]);
    const int r = it->nPUnits;
    if (r < 1 || r > u) continue;
    // Bit 8 plus the unit number switches that unit on, so unit 2 depends on bit 10. A unit that
    // is off is zeroed and paints nothing.
    if (m & (1u << (8 + r)))
      rows[static_cast<std::size_t>(r)] = it->shades;
    else
      rows[static_cast<std::size_t>(r)].fill(0);
    // This test has to follow the update of rows: bars left of the view still set the states that
    // reach into it.
    if (r != u || OutsideView(it->date, from, to)) continue;
    if (ReplayDiscontinueCheck(it)) break;
    const int x = axes->Axis2devX(it->date);
    it->xDevice = x;
    // Starts where the previous column ended so that no strip is painted twice. With a slot of 10,
    // bars at 100 and 106 fill 100 to 110 and 110 to 116; a second bar at the same x is left with
    // no width and is skipped.
    const int left = std::max(x, right);
    right = x + slot;
    if (right <= left) continue;
    // All states that are on fill the same rectangle, so higher units and, within a unit, higher
    // types are painted over lower ones.
    for (int row = 1; row <= u; ++row)
      for (int t = 0; t < kShadeTypes; ++t)
        if (rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(t)] && (m & (1u << t)))
          gr.fillRectangle(brushes[static_cast<std::size_t>(t)], left, top, right - left, bottom - top);
  }
  // The callouts follow the shades so that these do not cover them.
  if (!m_tags.empty()) DoDrawPYCBtags(dc, gr, label);
  if (!m_trades.empty()) DoDrawModelItems(dc, gr, label);
}

namespace {
// Where the callouts stand: the value axis' origin, else the bottom of the view.
int CalloutFoot(GraphDSeries& series, SeriesAxes& axes) {
  if (GraphAxis* y = series.GetMapAxisY()) return y->GetOriginY();
  double lo = 0, hi = 0;
  axes.ViewLimitsY(lo, hi);
  return axes.Axis2devY(lo);
}

// One callout at the foot of the pane, centred on its bar; returns its box.
RECT DrawFootCallout(plat::Graphics& gr, CDC* dc, const std::wstring& text, const LOGPEN& penRec,
                     const LOGFONTcrx& fontRec, const plat::GpBrush& fill, int centre, int foot) {
  plat::GpPen pen;
  GDIp_SetPen(pen, penRec);
  const plat::FontHandle font = plat::Font::fromRecord(fontRec, dc ? dc->dpi() : 96);
  // Without a font the callout still gets a box of 8 by 8 pixels, which can be seen and clicked.
  const CRect size = font ? GDIp_MeasureString(gr, text, font) : CRect(0, 0, 8, 8);
  const int half = static_cast<int>(penRec.lopnWidth.x) / 2;
  // The right edge is worked out from the left one, so an odd width loses no pixel: a width of 41
  // centred on 100 runs from 80 to 121.
  RECT box{centre - size.Width() / 2, foot - size.Height(), centre - size.Width() / 2 + size.Width(), foot};
  box.left -= half, box.top -= half, box.right += half, box.bottom += half;
  // The tip points 8 pixels above the middle of the box. It is not part of the box returned, so a
  // click on it does not select the callout.
  GDIp_DrawCallout(gr, pen, box.left, box.top, box.right, box.bottom, (box.left + box.right) / 2, box.top - 8, &fill);
  if (font) gr.drawString(text, font, plat::PointF{static_cast<float>(box.left), static_cast<float>(box.top)},
                          COLORREF2ARGB(fontRec.textColor));
  return box;
}
}  // namespace

void GraphDSeriesQVA::DoDrawPYCBtags(CDC* dc, plat::Graphics& gr, GraphLabelQVA* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return;
  double from = GDSET_MISSING, to = GDSET_MISSING;
  VisibleDates(from, to);
  // Axis2devX gives the start of a bar's slot here; adding half of it, 5 pixels for a slot of 10,
  // centres the callout on the bar.
  const int half = static_cast<int>((BarSize() + BarGap() + 1) / 2);
  const int foot = CalloutFoot(*this, *axes);
  plat::GpBrush fill;
  GDIp_SetBrush(fill, label->EntryBrush());
  for (_GraphTagPYCB& t : m_tags) {
    // Cleared before the filters, so a tag that is no longer shown cannot be clicked through the
    // box of an earlier draw.
    t.drawn = 0;
    // Tags of a lower unit than the one on show are left out; those of the same or a higher unit
    // are drawn.
    if (t.nPUnits < m_nPUnits || OutsideView(t.date, from, to)) continue;
    if (GetReplayCursor() && t.date > GetReplayDate()) continue;
    // An empty tag shows a question mark so that it still has a box to see and click.
    const std::wstring text = t.text.empty() ? L"?" : t.text;
    t.rect = DrawFootCallout(gr, dc, text, label->TagPen(), label->TagFont(), fill, axes->Axis2devX(t.date) + half,
                             foot);
    t.drawn = 1;
  }
}

void GraphDSeriesQVA::DoDrawModelItems(CDC* dc, plat::Graphics& gr, GraphLabelQVA* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return;
  double from = GDSET_MISSING, to = GDSET_MISSING;
  VisibleDates(from, to);
  const int half = static_cast<int>((BarSize() + BarGap() + 1) / 2);
  const int foot = CalloutFoot(*this, *axes);
  plat::GpBrush fill;
  GDIp_SetBrush(fill, label->ShadeBrush(SBTYPE_Buy));
  for (_ModelItemPYCB& t : m_trades) {
    t.drawn = 0;
    // Besides the view and unit tests that tags have, a trade must lie in the advisor window, so
    // moving its limits hides or shows trades.
    if (t.nPUnits < m_nPUnits || OutsideView(t.date, from, to) || !InAdvisorWindow(t.date)) continue;
    if (GetReplayCursor() && t.date > GetReplayDate()) continue;
    const std::wstring text = plat::wformat(L"%lc%.0f@%.02f", t.kind, std::fabs(t.quantity), t.price);
    t.rect = DrawFootCallout(gr, dc, text, label->ModelPen(), label->ModelFont(), fill,
                             axes->Axis2devX(t.date) + half, foot);
    t.drawn = 1;
  }
}

// --- selection and pages ---------------------------------------------------------------------

void* GraphDSeriesQVA::SelectItem(const CPoint& pt, int mode) {
  // Both selections are dropped first, so a click on empty space clears them and at most one is
  // set afterwards. Tags are tried before trades and win where the two overlap.
  m_pSelTag = nullptr;
  m_pSelTrade = nullptr;
  void* hit = SelectItem_EAtags(pt, mode);
  if (!hit) hit = SelectItem_EAModelTrade(pt, mode);
  // A new object for the properties pane: the page of the entry just clicked, not the last one's.
  if (hit) NewIdentity();
  return hit;
}

namespace {
bool Inside(const RECT& r, const CPoint& pt) {
  // The right and bottom edges lie outside, so boxes that touch do not share a pixel.
  return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

// The topmost drawn callout under pt, kept as the selection; mode 1 also opens its web address
// (the receiver opens only plain web addresses: CWndApp_IsWebAddress).
template <typename Callouts, typename Callout>
Callout* SelectCallout(Callouts& callouts, const CPoint& pt, int mode, Callout*& selected) {
  // Runs backwards because callouts are drawn in list order, which leaves the last one on top.
  for (auto i = callouts.rbegin(); i != callouts.rend(); ++i) {
    if (!i->drawn || !Inside(i->rect, pt)) continue;
    if (mode == 1 && !i->url.empty()) CWndApp_PostHtmlURL(i->url.c_str(), 1);
    selected = &*i;
    return selected;
  }
  return nullptr;
}
}  // namespace

_GraphTagPYCB* GraphDSeriesQVA::SelectItem_EAtags(const CPoint& pt, int mode) {
  // While the series is switched off nothing can be selected, even though boxes of an earlier draw
  // may still be stored.
  if (!IsObjectEoD()) return nullptr;
  return SelectCallout(m_tags, pt, mode, m_pSelTag);
}

_ModelItemPYCB* GraphDSeriesQVA::SelectItem_EAModelTrade(const CPoint& pt, int mode) {
  if (!IsObjectEoD()) return nullptr;
  return SelectCallout(m_trades, pt, mode, m_pSelTrade);
}

CMFCPropertyGridProperty* GraphDSeriesQVA::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                               CMFCPropertyGridProperty* parent) {
  if (m_pSelTag) return LatchWithZypropsWnd_PYCBtags(pane, parent);
  if (m_pSelTrade) return LatchWithZypropsWnd_ModelTrade(pane, parent);
  // With nothing selected no page is added and the caller gets its own parent back.
  return parent;
}

namespace {
void Row(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group, const wchar_t* name, const std::wstring& value,
         const wchar_t* description) {
  // AddGroup takes the value before the name, the reverse of the order used by Row.
  pane->AddGroup(group, value.c_str(), name, description);
}
}  // namespace

CMFCPropertyGridProperty* GraphDSeriesQVA::LatchWithZypropsWnd_PYCBtags(CZypropertiesWnd* pane,
                                                                        CMFCPropertyGridProperty* parent) {
  if (!pane || !m_pSelTag) return parent;
  CMFCPropertyGridProperty* g = pane->AddGroup_HEADING(
      parent, plat::wformat(L"Python Advisor Tag - %s", m_pSelTag->text.c_str()).c_str(), L"Python Advisor Tag details");
  Row(pane, g, L"Tag Date", Day(m_pSelTag->date), L"Date to which tag assigned");
  Row(pane, g, L"Message", m_pSelTag->message, L"Python Advisor tag message");
  return g;
}

CMFCPropertyGridProperty* GraphDSeriesQVA::LatchWithZypropsWnd_ModelTrade(CZypropertiesWnd* pane,
                                                                          CMFCPropertyGridProperty* parent) {
  // Recounted before the page is built, because EA_RemoveModelTrade leaves the totals alone after
  // removing a single trade and the last close may have moved since.
  RecalcDSet_ModelT();
  if (!pane || !m_pSelTrade) return parent;
  const _ModelItemPYCB& t = *m_pSelTrade;
  auto num = [](double v) { return plat::wformat(L"%.2f", v); };
  CMFCPropertyGridProperty* g = pane->AddGroup_HEADING(
      parent, plat::wformat(L"Python Advisor Model Trade - %s", t.name.c_str()).c_str(),
      L"Python Advisor Model Trade details");
  Row(pane, g, L"Trade Date", Day(t.date), L"Date to which Buy-Sell trade assigned");
  Row(pane, g, L"Code", t.code, L"Stock Code");
  Row(pane, g, L"Description", t.description, L"Stock Description");
  Row(pane, g, L"Quantity", num(t.quantity), L"Modelled Trade Buy-Sell Quantity");
  Row(pane, g, L"Trade Price", num(t.price), L"Modelled Trade Price, based on modelled trade date");
  Row(pane, g, L"Trade Value", num(t.tradeValue), L"Modelled Trade value, exclusive of brokerage and taxes");
  Row(pane, g, L"Web reference", t.url, L"Contract note web reference");
  Row(pane, g, L"Message", t.message, L"Python Advisor tag message");
  const wchar_t* pctDesc = L"Percentage modelled trade profit or (loss) based on last closing price";
  const wchar_t* diffDesc = L"Modelled raw price difference based on last closing price";
  g = pane->AddGroup_HEADING(parent, L"Model Trade Statistics",
                             L"Modelled trade markup statistics (synthetic contract ID)");
  Row(pane, g, L"Market Value", num(t.marketValue), L"Total modelled trade market value");
  Row(pane, g, L"Profit or (Loss)", QVA_MoneyText(t.profit),
      L"Modelled trade profit or (loss) based on last closing price");
  Row(pane, g, L"Percentage", QVA_PercentText(Percent(t.profit, t.costBasis)), pctDesc);
  Row(pane, g, L"Price difference", QVA_MoneyText(t.lastClose - t.price), diffDesc);
  g = pane->AddGroup_HEADING(parent, L"Open Model Trades", L"Open Modelled trades");
  Row(pane, g, L"Quantity", num(m_open.quantity), L"Open Modelled Trade Buy Quantity");
  Row(pane, g, L"Trade Value (Buy)", num(m_open.tradeValue), L"Open modelled trade purchase value");
  Row(pane, g, L"Market Value (Open)", num(m_open.marketValue), L"Open modelled trade market value");
  Row(pane, g, L"Profit or (Loss)", QVA_MoneyText(m_open.profit),
      L"Modelled trade profit or (loss) based on last closing price");
  // The percentage is taken on the sum of the purchases, so larger trades weigh more than they
  // would in an average of the single percentages.
  Row(pane, g, L"Percentage", QVA_PercentText(Percent(m_open.profit, m_open.tradeValue)), pctDesc);
  Row(pane, g, L"Price difference", num(0.0), diffDesc);
  g = pane->AddGroup_HEADING(parent, L"Closed Model Trades", L"Closed Modelled trade summary, exclusive of open trades");
  Row(pane, g, L"Quantity", num(m_closed.quantity), L"Closed Modelled Trade Sell Quantity");
  Row(pane, g, L"Trade Value (Buy)", num(m_closed.tradeValue), L"Closed modelled trade value");
  Row(pane, g, L"Trade Value (Closed)", num(m_closed.closedValue), L"Closed modelled trade market value");
  Row(pane, g, L"Profit or (Loss)", QVA_MoneyText(m_closed.profit),
      L"Modelled trade profit or (loss) based on trade price");
  Row(pane, g, L"Percentage", QVA_PercentText(Percent(m_closed.profit, m_closed.tradeValue)), pctDesc);
  Row(pane, g, L"Price difference", num(0.0), diffDesc);
  // Sets everything paid against sale proceeds plus the present value of open trades. Buys of 1000
  // sold for 1200 and an open 500 now worth 450 give 1500 against 1650, a profit of 150 or 10.0%.
  const double b = m_closed.tradeValue + m_open.tradeValue;
  const double v = m_closed.closedValue + m_open.marketValue;
  g = pane->AddGroup_HEADING(
      parent, plat::wformat(L"Model Summary [%s]- [%s]", Day(GetLimitEAFrom()).c_str(), Day(GetLimitEATo()).c_str()).c_str(),
      L"Modelled trade markup statistics (synthetic contract ID)");
  Row(pane, g, L"Trade Value (Buy)", num(b), L"Modelled purchase Trade value, exclusive of brokerage and taxes");
  Row(pane, g, L"Open & Closed Value", num(v),
      L"Modelled open and closed Trade value, exclusive of brokerage and taxes");
  Row(pane, g, L"Profit or (Loss)", QVA_MoneyText(v - b), L"Modelling profit or (loss) based on last closing price");
  Row(pane, g, L"Percentage", QVA_PercentText(Percent(v - b, b)), pctDesc);
  Row(pane, g, L"Price difference", num(0.0), L"Modelled average raw price difference based on last closing price");
  Row(pane, g, L"Quantity", num(m_closed.quantity + m_open.quantity), L"Modelled Trade Quantity");
  return parent;
}
