// Signal-line series base: the switch, the line's computation and drawing, script names.
#include "charts/series/base/seriesnames.h"
#include "charts/series/base/graphdseriessignal.h"

#include <cstring>
#include <deque>

#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphformat.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

using plat::iequals;
using seriescalc::IsMissing;

namespace {
}  // namespace

GraphDSeriesSignal::GraphDSeriesSignal(const wchar_t* tag, std::int32_t calcType, std::int32_t drawStyle,
                                       int signalsOffered)
    : GraphDSeries(tag, calcType, drawStyle, signalsOffered) {}

GraphDSeriesSignal::~GraphDSeriesSignal() = default;

// --- settings --------------------------------------------------------------------------------

void GraphDSeriesSignal::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  // The node is seated once only, so a repeated call keeps it. The base properties then go beneath
  // this node, not directly beneath the parent.
  if (!m_nodeSignal.IsField()) m_nodeSignal.Seat(parent);
  GraphDSeries::CreateGridProps(root, m_nodeSignal);
  m_bSignaline.Bind(m_nodeSignal.DeclareItem(L"Signaline", m_bSignaline));
}

// Takes the two smoothing settings itself and lays the series out again after either; other names
// go to the base.
int GraphDSeriesSignal::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  const wchar_t* name = f.c_name();
  if (seriesname::Named(name, L"Smoothing")) {
    m_nSmoothing = item.c_data().c_uint();
  } else if (seriesname::Named(name, L"SmoothingAlpha")) {
    m_dSmoothingAlpha = item.c_data().c_double();
  } else {
    return GraphDSeries::UpdateGridProps(item, code);
  }
  RecalcLayout(2, 1);
  return 1;
}

std::uint32_t GraphDSeriesSignal::SetSmoothing(std::uint32_t n) {
  m_nSmoothing = n;
  RecalcLayout(2, 1);
  return m_nSmoothing.Get();
}

// Adds the signal cosmetics group, with an entry only for those fields that exist. It returns the
// parent it was given, not the new group, so later entries do not land inside the group.
CMFCPropertyGridProperty* GraphDSeriesSignal::LatchWithZypropsWnd_Label(CZypropertiesWnd* pane,
                                                                        CMFCPropertyGridProperty* parent) {
  if (!pane) return parent;
  CMFCPropertyGridProperty* group = pane->AddGroup_HEADING(
      parent, L"Buy-Sell Cosmetics", L"SLOPE data series buy and sell (X-Over) signal cosmetics");
  QevmsgField& node = r_DSeriesProps();
  if (node.IsField()) {
    QevmsgField buy = node.SelectObject(L"PenBuySignal");
    QevmsgField sell = node.SelectObject(L"PenSellSignal");
    QevmsgField radius = node.SelectObject(L"SignalRadius");
    if (buy.IsField()) pane->AddItem_PEN(group, buy, L"Buy signal pen", L"Pen that will be used to mark up SLOPE buy signals");
    if (sell.IsField())
      pane->AddItem_PEN(group, sell, L"Sell signal pen", L"Pen that will be used to mark up SLOPE sell signals");
    if (radius.IsField())
      pane->AddItem(group, radius, L"Signal Radius", L"Radius of drawn circular buy-sell signal image in pixels");
  }
  return parent;
}

// --- the label -------------------------------------------------------------------------------

GraphLabelSignal* GraphDSeriesSignal::FindLabelSignal() const {
  // Gives null both when no label has this name and when the label found is of another type.
  return dynamic_cast<GraphLabelSignal*>(const_cast<GraphDSeriesSignal*>(this)->SelectLabel(L"Signal", 0));
}

// Finds the label, or makes it if the line is on. With the line off nothing is created, but an
// existing label is still returned, so a non-null result does not mean the line is on.
GraphLabelSignal* GraphDSeriesSignal::SelectLabelSignal() {
  GraphLabelSignal* label = FindLabelSignal();
  if (!label) {
    if (!IsSignaline()) return nullptr;
    label = dynamic_cast<GraphLabelSignal*>(EnsureLabel(L"Signal", [&]() -> GraphPaneLabel* {
      auto* l = new GraphLabelSignal(this);
      l->CreateGridProps(this, m_nodeSignal);
      return l;
    }));
    if (!label) return nullptr;
  }
  // Runs for an existing label too, so that switching the line off reaches it.
  label->ObjectEoD(IsSignaline());
  return label;
}

// Call after m_bSignaline has its new value, because the label is made or updated from it. The
// recalculation is needed as signal values are not computed while the line is off.
void GraphDSeriesSignal::SwitchChanged() {
  SelectLabelSignal();
  SetRecalcMask(SERIES_RECALC_DATA, 0);
  InvalidateParentWnd();
}

// Flips the switch on its own command and ignores any other.
void GraphDSeriesSignal::OnDSeriesContextRange(UINT command) {
  if (command != ID_SIGNAL_LINE) return;
  m_bSignaline = IsSignaline() ? 0 : 1;
  SwitchChanged();
}

bool GraphDSeriesSignal::OnUpdateDSeriesContextRange(UINT command, bool& checked) const {
  checked = false;
  if (command != ID_SIGNAL_LINE) return false;
  checked = IsSignaline() != 0;
  return true;
}

// --- computation -----------------------------------------------------------------------------

void GraphDSeriesSignal::RecalcDSet_Signaline(int unit) {
  // The calc values of the unit must be in place before this runs, as both averages read them.
  if (!IsSignaline() || !seriescalc::IsValidPUnits(unit)) return;
  GraphLabelSignal* label = SelectLabelSignal();
  if (!label) return;
  const double period = label->GetPeriods();
  const std::int32_t kind = label->GetSignalType();
  if (kind == 2) {
    double s = 0.0;
    double i = 0.0;
    // Exponential average with a warm-up: i counts the values used so far, and the weight starts
    // at 1 and falls until it meets the fixed 2 / (period + 1). With period 3, the values 10, 20,
    // 30, 40 get weights 1, 0.67, 0.5, 0.5 and give 10, 16.67, 23.33, 31.67.
    ForEachOfUnit(unit, [&](GraphDSet* g) {
      auto* it = static_cast<SignalItem*>(g);
      it->signal = GDSET_MISSING;
      // A bar without a value gets no signal and leaves s and i alone, so the average carries on
      // across the gap.
      if (IsMissing(it->calc)) return;
      if (i < period) {
        const double c = 2.0 / (i + 2.0);
        s = s * (1.0 - c) + it->calc * c;
      } else {
        const double c = 2.0 / (period + 1.0);
        s = it->calc * c + (1.0 - c) * s;
      }
      it->signal = s;
      i += 1.0;
    });
  } else if (kind == 1) {
    // Simple average over a sliding window of valid bars, with a running sum so that each bar
    // costs little. With period 3, the values 10, 20, 30, 40 give missing, 15, 20, 30.
    std::deque<const SignalItem*> queue;
    double sum = 0.0;
    ForEachOfUnit(unit, [&](GraphDSet* g) {
      auto* it = static_cast<SignalItem*>(g);
      it->signal = GDSET_MISSING;
      if (IsMissing(it->calc)) return;
      queue.push_back(it);
      sum += it->calc;
      // The first valid bar gets no signal; from the second on, the average covers what there is
      // until the window is full.
      if (queue.size() <= 1) return;
      // Relies on a period of at least 1, which keeps one item in the queue and the divisor below
      // above zero.
      while (queue.size() > period) {
        sum -= queue.front()->calc;
        queue.pop_front();
      }
      it->signal = sum / static_cast<double>(queue.size());
    });
  } else {
    label->SetSignalType(1);
  }
}

// --- drawing ---------------------------------------------------------------------------------

void GraphDSeriesSignal::DoDraw_Signaline(CDC*, plat::Graphics& gr) {
  if (!IsSignaline()) return;
  // Looks the label up without creating one, so painting does not change the series.
  GraphLabelSignal* label = FindLabelSignal();
  SeriesAxes* axes = GetAxisMap();
  if (!label || !axes) return;
  // Zeroes the last signal, which the loop below fills again; it stays 0 when no bar is drawn.
  label->ClearState();
  double from = GDSET_MISSING, to = GDSET_MISSING;
  VisibleDates(from, to);
  const int centre = static_cast<int>(BarCenterOS());
  GDIp_SetClip(gr);
  gr.setSmoothingMode(4);
  plat::GpPen pen;
  GDIp_SetPen(pen, label->GetPenSignal());
  const LOGBRUSHcrx shortRec = label->GetBrushShort(), longRec = label->GetBrushLong();
  plat::GpBrush brushShort, brushLong;
  GDIp_SetBrush(brushShort, shortRec);
  GDIp_SetBrush(brushLong, longRec);
  bool havePrev = false;
  int xp = 0, tp = 0, up = 0;
  // Carries the previous bar's device position along, so each bar draws the segment and the shaded
  // area that lead up to it from the left.
  ForEachOfUnit(m_nPUnits, [&](GraphDSet* g) {
    auto* it = static_cast<SignalItem*>(g);
    if (IsMissing(it->x) || OutsideView(it->x, from, to) || ReplayDiscontinueCheck(it)) return;
    const int x = axes->Axis2devX(it->x) + centre;
    // A missing value breaks the line here, so no segment bridges the gap. The bars skipped above
    // do not break it.
    if (IsMissing(it->calc) || IsMissing(it->signal)) {
      havePrev = false;
      return;
    }
    const int t = axes->Axis2devY(it->calc), u = axes->Axis2devY(it->signal);
    if (havePrev) {
      gr.drawLine(pen, xp, up, x, u);
      // The four-sided area between the two lines from the previous bar to this one, closed by
      // repeating its first point.
      const plat::Point poly[] = {{xp, tp}, {x, t}, {x, u}, {xp, up}, {xp, tp}};
      // Each region takes its own brush only: a switched-off short fill leaves short regions bare.
      if (t > u) {
        // Device y grows downward, so t > u puts the calculated line below the signal line on
        // screen, as with 220 against 200. Only the right-hand bar decides, so a segment in which
        // the lines cross has a single colour.
        if (shortRec.enabled) gr.fillPolygon(brushShort, poly);
      } else if (longRec.enabled) {
        gr.fillPolygon(brushLong, poly);
      }
    }
    xp = x, tp = t, up = u;
    havePrev = true;
    // Each drawn bar overwrites this, which leaves the label with the value of the last one.
    label->SetLastSignal(it->signal);
  });
}

// --- script names ----------------------------------------------------------------------------

double GraphDSeriesSignal::GetValue_d(const wchar_t* name, int unit, int offset) {
  // Only these three names are answered here. CalcDiff is calc minus signal, so 55 and 50 give 5,
  // and it is missing when either part is.
  const bool ours = seriesname::Named(name, L"Calc") || seriesname::Named(name, L"CalcSignal") || seriesname::Named(name, L"CalcDiff");
  if (!ours) return GraphDSeries::GetValue_d(name, unit, offset);
  const auto* it = static_cast<const SignalItem*>(CA_SelectDSet(unit, offset));
  if (!it) return GDSET_MISSING;
  double v;
  if (seriesname::Named(name, L"Calc"))
    v = it->calc;
  else if (seriesname::Named(name, L"CalcSignal"))
    v = it->signal;
  else
    v = IsMissing(it->calc) || IsMissing(it->signal) ? GDSET_MISSING : it->calc - it->signal;
  if (IsMissing(v))
    PythonDebugMsg(L"DSeriesSignal.GetValue_d('%s','%s',%i)=null\n\r", name, GetPUnits_s(unit), offset);
  else
    PythonDebugMsg(L"DSeriesSignal.GetValue_d('%s','%s',%i)=%.2f\n\r", name, GetPUnits_s(unit), offset, v);
  return v;
}

std::int32_t GraphDSeriesSignal::GetValue_i(const wchar_t* name, int unit, int offset) {
  // The bar must exist for any name, including those the base answers.
  if (!CA_SelectDSet(unit, offset)) return GDSET_NOINT;
  if (seriesname::Named(name, L"BoS") || seriesname::Named(name, L"BoSage")) return 0;
  return GraphDSeries::GetValue_i(name, unit, offset);
}

std::int32_t GraphDSeriesSignal::GetParam_i(const wchar_t* name) {
  GraphLabelSignal* label = FindLabelSignal();
  if (!label) return 0;
  if (seriesname::Named(name, L"PeriodSignal")) {
    const auto v = static_cast<std::int32_t>(label->GetPeriods());
    PythonDebugMsg(L"DSeriesSignal.GetParam_i('%s')=%i\n\r", name, v);
    return v;
  }
  return GraphDSeries::GetParam_i(name);
}

// Signaline takes any non-zero value as on and returns the resulting state. The two average names
// ignore the value: the name alone picks the kind, and the result is the type number used in
// RecalcDSet_Signaline, 2 for exponential and 1 for simple.
std::int32_t GraphDSeriesSignal::SetConfig_i(const wchar_t* name, std::int32_t value) {
  if (seriesname::Named(name, L"Signaline")) {
    m_bSignaline = value != 0 ? 1 : 0;
    SwitchChanged();
    PythonDebugMsg(L"DSeriesSignal.SetConfig_i('%s',%i)=%i\n\r", name, value, IsSignaline());
    return IsSignaline();
  }
  const bool ema = seriesname::Named(name, L"SignalineEMA");
  if (ema || seriesname::Named(name, L"SignalineSMA")) {
    GraphLabelSignal* label = SelectLabelSignal();
    // There is no label to set while the line is off and none was made before, so the line has to
    // be switched on first.
    if (!label) return GDSET_NOINT;
    label->OnLabelContextRange(ema ? ID_SIGNAL_EMA : ID_SIGNAL_SMA);
    InvalidateParentWnd();
    const std::int32_t r = ema ? 2 : 1;
    PythonDebugMsg(L"DSeriesSignal.SetConfig_i('%s',%i)=%i\n\r", name, value, r);
    return r;
  }
  return GraphDSeries::SetConfig_i(name, value);
}

// Asks the base only when the unit has at least one item; an empty unit gives the missing value.
double GraphDSeriesSignal::GetLastValue(const wchar_t* name) {
  bool any = false;
  ForEachOfUnit(m_nPUnits, [&](GraphDSet*) { any = true; });
  if (!any) return GDSET_MISSING;
  return GraphDSeries::GetLastValue(name);
}

// Gives the signal value at a date when the name is null or begins with X. Other names give 0, and
// a date without an item gives the missing value.
double GraphDSeriesSignal::MapDate2value(double date, const wchar_t* name) {
  const auto* it = static_cast<const SignalItem*>(Date2DSetItem(date));
  if (!it) return GDSET_MISSING;
  if (!name || name[0] == L'X') return it->signal;
  return 0.0;
}
