// DeMark series: bars, the passes per unit, the marks on the price pane, the inspection box and
// the script verbs.
#include "charts/series/patterns/graphdseriestdemark.h"

#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphform.h"
#include "charts/model/graphformat.h"
#include "platform/text.h"

using plat::iequals;
using seriescalc::IsMissing;

namespace {

// Ties a script name to the member of Marks that holds it, so the legend and GetValue_i read a
// mark through one table instead of six branches.
struct MarkName {
  const wchar_t* name;
  wchar_t tdemark::Marks::*mark;
};
// The order matters beyond lookup: LegendLines picks entries by position, so moving a row here
// changes the order of the legend.
constexpr MarkName kMarkNames[] = {
    {L"TDsetupBuy", &tdemark::Marks::setupBuy},   {L"TDsetupSell", &tdemark::Marks::setupSell},
    {L"TDcountBuy", &tdemark::Marks::countBuy},   {L"TDcountSell", &tdemark::Marks::countSell},
    {L"TDcomboBuy", &tdemark::Marks::comboBuy},   {L"TDcomboSell", &tdemark::Marks::comboSell},
};

// A font record with no face and no height was never set: the canvas's own font stands in.
plat::FontHandle FontOf(CDC* dc, const LOGFONTcrx& rec) {
  // Either a height or a face name is enough for the record to count as set. Without a canvas an
  // unset record gives a null font, which DoDraw tolerates, while a set one is built for 96 dpi.
  if (rec.lf.lfHeight == 0 && rec.lf.lfFaceName[0] == 0) return dc ? dc->font() : nullptr;
  return plat::Font::fromRecord(rec, dc ? dc->dpi() : 96);
}

}  // namespace

GraphDSeriesTDemark::GraphDSeriesTDemark(const wchar_t* name, DrawStyleTDemark_e style)
    : GraphDSeries(name, 1, style, 0) {
  SetCalcType(1);
  SetDrawStyle(8);
  m_strType = L"TDemark";
}

GraphDSeriesTDemark::~GraphDSeriesTDemark() { m_nodeOwn.Release(); }

void GraphDSeriesTDemark::CreateGridProps(GraphObject* root, QevmsgField& node) {
  // The series' own node is declared once and then kept, so a repeated call goes on using the same
  // field.
  if (!m_nodeOwn.IsField()) m_nodeOwn.Seat(node.DeclareItem(L"TDemark", QevmsgData(L"", hvx::kWText2)));
  // Drops any entry under this other name from the node passed in; the base class then works on
  // m_nodeOwn, not on that node.
  node.Delete(L"DSeriesTDemark");
  GraphDSeries::CreateGridProps(root, m_nodeOwn);
  QevmsgField refs = CreateGridProps_OHLCvRefURLs(root, L"TDemark");
  if (refs.IsVoid()) return;
  QevmsgField wiki = refs.SelectItem(L"Wiki");
  // The default address is written only when the field holds no text or an empty one, so an
  // address already entered survives.
  if (wiki.IsField() && (!wiki.c_data().IsText() || !*wiki.c_wstr()))
    wiki.SetData(QevmsgData(L"https://en.wikipedia.org/wiki/Thomas_DeMark", hvx::kWText2));
}

void GraphDSeriesTDemark::AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                                      double volume) {
  auto it = NewBarItem<TDemarkItem>(date, open, high, low, close, volume);
  it->value = GDSET_MISSING;
  // The unit may come as a letter or as the number itself. When the letter lookup gives 0, the low
  // byte is taken as the unit number, so a character of value 3 that is no unit letter is stored
  // as unit 3.
  const int fromLetter = PUnitsFromLetter(unit);
  it->nPUnits = static_cast<std::uint8_t>(fromLetter ? fromLetter : (unit & 0xFF));
  AddItem(std::move(it));
}

GraphLabelTDemark* GraphDSeriesTDemark::GetLabel() {
  // The cast gives null both when there is no such label and when it has another type, so callers
  // must test the result.
  return dynamic_cast<GraphLabelTDemark*>(SelectLabel(L"TDemark", 0));
}

// Returns borrowed pointers in the order ForEachOfUnit visits the items. The downcast is
// unchecked: it relies on the series holding only TDemarkItem objects, which is what AppendOHLCv
// creates.
std::vector<TDemarkItem*> GraphDSeriesTDemark::UnitItems(int unit) const {
  std::vector<TDemarkItem*> out;
  ForEachOfUnit(unit, [&](GraphDSet* it) { out.push_back(static_cast<TDemarkItem*>(it)); });
  return out;
}

// Fills three parallel arrays in which index i is the same bar throughout. The marks are copies,
// so what a pass changes in them reaches the bars only through Scatter.
void GraphDSeriesTDemark::Gather(int unit, std::vector<TDemarkItem*>& items, std::vector<double>& closes,
                                 std::vector<tdemark::Marks>& marks) const {
  items = UnitItems(unit);
  closes.resize(items.size());
  marks.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    closes[i] = items[i]->close;
    marks[i] = *items[i];
  }
}

// Writes back just the Marks part of each bar; prices, dates and the average stay untouched.
// `marks` must be at least as long as `items`, since its length is not checked.
void GraphDSeriesTDemark::Scatter(std::span<TDemarkItem* const> items, std::span<const tdemark::Marks> marks) {
  for (std::size_t i = 0; i < items.size(); ++i) static_cast<tdemark::Marks&>(*items[i]) = marks[i];
}

void GraphDSeriesTDemark::RecalcDSetPUnits(int unit) {
  // The comparison relies on PU_YEARLY being the lowest and PU_DAILY the highest unit number;
  // anything outside is ignored.
  if (unit < PU_YEARLY || unit > PU_DAILY) return;
  GraphLabelTDemark* label = GetLabel();
  // The label owns the periods and options the passes need, so it is created here on first use,
  // but only once the series has a form. Without a label the bars keep the marks they had.
  if (!label && m_pForm) {
    EnsureLabel(L"TDemark", [&]() -> GraphPaneLabel* {
      auto* l = new GraphLabelTDemark(this);
      l->CreateGridProps(this, m_nodeOwn);
      return l;
    });
    label = GetLabel();
  }
  if (!label) return;
  std::vector<TDemarkItem*> items;
  std::vector<double> closes;
  std::vector<tdemark::Marks> marks;
  Gather(unit, items, closes, marks);
  tdemark::Setup(closes, marks, label->SetupLB(), label->Setup());
  // Must come before the further passes: each of them gathers afresh from the bars and so starts
  // from the marks this pass has just stored.
  Scatter(items, marks);
  // The further passes run on the unit being recalculated, so that every unit carries its marks.
  const std::uint32_t options = label->Options();
  if (options & tdemark::kCountdown) RecalcDSet_Countdown(*label, unit);
  if (options & tdemark::kCombo) RecalcDSet_Combo(*label, unit);
  if (options & tdemark::kSequential) RecalcDSet_Countdown(*label, unit);
  RecalcDSet_MAverage(*label, unit);
}

void GraphDSeriesTDemark::RecalcDSet_Countdown(GraphLabelTDemark& label, int unit) {
  std::vector<TDemarkItem*> items;
  std::vector<double> closes;
  std::vector<tdemark::Marks> marks;
  Gather(unit, items, closes, marks);
  tdemark::Countdown(closes, marks, label.CountdownLB(), label.Countdown());
  Scatter(items, marks);
}

void GraphDSeriesTDemark::RecalcDSet_Combo(GraphLabelTDemark& label, int unit) {
  std::vector<TDemarkItem*> items;
  std::vector<double> closes;
  std::vector<tdemark::Marks> marks;
  Gather(unit, items, closes, marks);
  tdemark::Combo(closes, marks, label.ComboLB(), label.Combo());
  Scatter(items, marks);
}

void GraphDSeriesTDemark::RecalcDSet_MAverage(GraphLabelTDemark&, int unit) {
  for (TDemarkItem* it : UnitItems(unit)) it->average = GDSET_MISSING;
}

int GraphDSeriesTDemark::ObjectEoD(int on) {
  // The label is told first; the result returned is the base class's alone.
  if (GraphLabelTDemark* l = GetLabel()) l->ObjectEoD(on);
  return GraphDSeries::ObjectEoD(on);
}

void GraphDSeriesTDemark::SummariseLimitsX(double from, double to, double& yMin, double& yMax) {
  // Both limits are set to missing up front, so that while a data recalculation is pending the
  // caller gets no range rather than one from stale bars.
  yMin = yMax = GDSET_MISSING;
  if (GetRecalcMask() & SERIES_RECALC_DATA) return;
  GraphDSeries::SummariseLimitsX(from, to, yMin, yMax);
}

// --- drawing ---------------------------------------------------------------------------------------

void GraphDSeriesTDemark::DoDraw(CDC* dc, plat::Graphics& gr) {
  GraphLabelTDemark* label = GetLabel();
  if (!label) return;
  label->ClearState();
  GraphDSeries::DoDraw(dc, gr);
  SeriesAxes* axes = GetAxisMap();
  double from = GDSET_MISSING, to = GDSET_MISSING;
  if (!axes || !VisibleDates(from, to) || IsMissing(from) || IsMissing(to)) return;
  GDIp_SetClip(gr);
  if (dc) CDCp_SetClip(dc, 0);
  gr.setSmoothingMode(4);
  plat::GpPen penSetup, penBuildup;
  GDIp_SetPen(penSetup, label->PenSetup());
  GDIp_SetPen(penBuildup, label->PenBuildup());
  const LOGFONTcrx tagsRec = label->FontTags(), countRec = label->FontCount(), comboRec = label->FontCombo();
  const plat::FontHandle tags = FontOf(dc, tagsRec), count = FontOf(dc, countRec), combo = FontOf(dc, comboRec);
  const plat::ARGB tagsColour = COLORREF2ARGB(tagsRec.textColor), countColour = COLORREF2ARGB(countRec.textColor),
                   comboColour = COLORREF2ARGB(comboRec.textColor);
  // A null font counts as height 0 here, and the text lambda below draws nothing with it.
  const int countHeight = count ? static_cast<int>(gr.lineHeight(count)) : 0;
  const double comboHeight = combo ? gr.lineHeight(combo) : 0.0;
  const bool numbers = (label->Options() & tdemark::kTags) != 0;
  const int c = static_cast<int>(BarCenterOS());
  // State of a setup run carried from bar to bar. Buy and sell each have their own, so the two can
  // overlap.
  struct Run {
    bool open = false;
    int number = 0;
    int x = 0, y = 0;
    bool buildup = false;
  } buy, sell;
  auto text = [&](const std::wstring& s, const plat::FontHandle& font, plat::ARGB colour, int x, double y) {
    if (font) gr.drawString(s, font, plat::PointF{static_cast<float>(x), static_cast<float>(y)}, colour);
  };
  // Advances one run by one bar. A first or build-up mark opens it and stores the line's start;
  // the last mark draws a line from there to this bar's close and closes it. With c = 4, a run
  // from x = 100 to x = 180 gives a line from 104 to 184. A run still open at the end gets no
  // line, and a new opening mark restarts the run without drawing the old one.
  auto setup = [&](Run& run, wchar_t mark, int x, int numberY, int lineY, bool hex) {
    if (mark == tdemark::kFirst || mark == tdemark::kBuildup) {
      run.open = true;
      run.number = 0;
      run.x = x + c;
      run.y = lineY;
      run.buildup = mark == tdemark::kBuildup;
    }
    // Numbering precedes the test for the last mark, so the closing bar gets its number too. Sell
    // runs count in hexadecimal: the tenth bar reads "a" there and "10" in a buy run.
    if (run.open && numbers) text(plat::wformat(hex ? L"%x" : L"%i", ++run.number), tags, tagsColour, x, numberY);
    if (run.open && mark == tdemark::kLast) {
      gr.drawLine(run.buildup ? penBuildup : penSetup, run.x, run.y, x + c, lineY);
      run.open = false;
      run.number = 0;
    }
  };
  for (TDemarkItem* it : UnitItems(m_nPUnits)) {
    // Reset first, so that a bar skipped for a missing date or close keeps -1 instead of a
    // position from an earlier drawing. Skipping leaves an open run open, and its number does not
    // advance.
    it->xDevice = -1;
    if (IsMissing(it->date) || IsMissing(it->close)) continue;
    it->xDevice = axes->Axis2devX(it->date);
    if (ReplayDiscontinueCheck(it)) continue;
    const int x = it->xDevice;
    const int yLow = axes->Axis2devY(it->low), yHigh = axes->Axis2devY(it->high), yClose = axes->Axis2devY(it->close);
    // Buy marks hang below the low and sell marks stand above the high, since device y grows
    // downwards. The run's line, however, joins closes.
    setup(buy, it->setupBuy, x, yLow + 10, yClose, false);
    setup(sell, it->setupSell, x, yHigh - 22, yClose, true);
    // A bar that also has a setup mark gets its count further out, clear of the setup number: with
    // a font height of 16 that is 28 pixels below the low instead of 10.
    if (it->countBuy)
      text(std::wstring(1, it->countBuy), count, countColour, x, yLow + (it->setupBuy ? countHeight + 12 : 10));
    // The same on the other side: with a height of 16 the text starts 40 pixels above the high
    // beside a setup mark, otherwise 22.
    if (it->countSell)
      text(std::wstring(1, it->countSell), count, countColour, x, yHigh - (it->setupSell ? countHeight + 24 : 22));
    if (it->comboBuy)
      text(std::wstring(1, it->comboBuy), combo, comboColour, x, yLow + (it->setupBuy ? 10 + comboHeight + 2 : 10));
    if (it->comboSell)
      text(std::wstring(1, it->comboSell), combo, comboColour, x, yHigh - (it->setupSell ? 22 + comboHeight + 2 : 22));
  }
}

std::vector<std::wstring> GraphDSeriesTDemark::LegendLines(const TDemarkItem* it, int y, int mode) const {
  std::vector<std::wstring> lines;
  lines.push_back(mode == 11 ? L"DSeriesTDemark" : L"TDemark");
  // Lists the setup sell mark before the setup buy mark, unlike the table; the rest keep the
  // table's order.
  static const MarkName kOrder[] = {kMarkNames[1], kMarkNames[0], kMarkNames[2],
                                    kMarkNames[3], kMarkNames[4], kMarkNames[5]};
  for (const MarkName& m : kOrder) {
    // Without a bar under the pointer every mark reads as 0 and the date below stays empty, so the
    // box keeps the same number of lines.
    const wchar_t mark = it ? (*it).*(m.mark) : 0;
    if (mode == 11)
      lines.push_back(mark ? plat::wformat(L"GetValue_d('%s',%i,0)=%lc", m.name, m_nPUnits, mark)
                           : plat::wformat(L"GetValue_d('%s',%i,0)=0", m.name, m_nPUnits));
    else
      lines.push_back(mark ? plat::wformat(L"%s: %lc", m.name, mark) : plat::wformat(L"%s: 0", m.name));
  }
  const std::wstring date = it ? COleTime_Format(it->date, L"%d-%b-%Y") : std::wstring();
  lines.push_back(plat::wformat(L"Dte=%s  Y=%.2f", date.c_str(), Client2valueY(y)));
  return lines;
}

CPoint GraphDSeriesTDemark::DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) {
  GraphDSeries::DoDrawLegend(dc, pt, size, mode);
  // Null when the pointer is over no bar, which LegendLines accepts.
  const auto* it = dynamic_cast<const TDemarkItem*>(Client2DSetItem(pt.x));
  if (!dc) return pt;
  return DrawLegendLines(dc, pt, LegendLines(it, pt.y, mode), size, 3);
}

// --- scripts ---------------------------------------------------------------------------------------

std::int32_t GraphDSeriesTDemark::GetValue_i(const wchar_t* name, int unit, int offset) {
  const MarkName* found = nullptr;
  for (const MarkName& m : kMarkNames)
    if (name && iequals(name, m.name)) found = &m;
  // Unknown names and a null name go to the base class, so the name is known to be non-null in the
  // message below.
  if (!found) return GraphDSeries::GetValue_i(name, unit, offset);
  const auto* it = dynamic_cast<const TDemarkItem*>(CA_SelectDSet(UnitOf(unit), offset));
  // The result is the mark's character code, not its digit: a mark of '9' returns 57. A bar
  // without the mark and an offset without a bar both give 0.
  const wchar_t mark = it ? (*it).*(found->mark) : 0;
  const std::wstring head =
      plat::wformat(L"DSeriesTDemark.GetValue_i('%s','%s',%i)", name, GetPUnits_s(UnitOf(unit)), offset);
  if (mark)
    PythonDebugMsg(L"%s=%lc or (%i)\n\r", head.c_str(), mark, static_cast<int>(mark));
  else
    PythonDebugMsg(L"%s=0\n\r", head.c_str());
  return static_cast<std::int32_t>(mark);
}

double GraphDSeriesTDemark::GetValue_d(const wchar_t* name, int unit, int offset) {
  if (!name || !iequals(name, L"MAverage")) return GraphDSeries::GetValue_d(name, unit, offset);
  const auto* it = dynamic_cast<const TDemarkItem*>(CA_SelectDSet(UnitOf(unit), offset));
  const double v = it ? it->average : GDSET_MISSING;
  // A missing average is returned as GDSET_MISSING and only the debug message words it as null.
  if (IsMissing(v))
    PythonDebugMsg(L"DSeriesTDemark.GetValue_d('%s','%s',%i)=null\n\r", name, GetPUnits_s(UnitOf(unit)), offset);
  else
    PythonDebugMsg(L"DSeriesTDemark.GetValue_d('%s','%s',%i)=%.2f\n\r", name, GetPUnits_s(UnitOf(unit)), offset, v);
  return v;
}

std::int32_t GraphDSeriesTDemark::GetParam_i(const wchar_t* name) {
  // Must stay in step with `values` below and with the loop bound of 6: the index found here picks
  // the value there, so "ComboPeriods" at index 5 reads Combo().
  static const wchar_t* const kNames[] = {L"LBperiods",        L"SetupPeriods",   L"CountdownLBperiods",
                                          L"CountdownPeriods", L"ComboLBperiods", L"ComboPeriods"};
  int which = -1;
  for (int i = 0; i < 6; ++i)
    if (name && iequals(name, kNames[i])) which = i;
  if (which < 0) return GraphDSeries::GetParam_i(name);
  GraphLabelTDemark* l = GetLabel();
  // Stays 0 when the series has no label to ask.
  std::uint32_t v = 0;
  if (l) {
    const std::uint32_t values[] = {l->SetupLB(), l->Setup(), l->CountdownLB(), l->Countdown(), l->ComboLB(),
                                    l->Combo()};
    v = values[which];
  }
  PythonDebugMsg(L"DSeriesTDemark.GetParam_i('%s')=%i\n\r", name, static_cast<int>(v));
  return static_cast<std::int32_t>(v);
}
