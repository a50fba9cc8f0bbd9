#include "charts/controls/ohlcstandins.h"

#include <cstring>
#include <cwctype>

#include "charts/model/graphform.h"
#include "halvex/event.h"
#include "platform/text.h"

// --- overlays --------------------------------------------------------------------------------------

GraphDSeriesStandin::GraphDSeriesStandin(const wchar_t* className, const wchar_t* tag, std::int32_t calcType,
                                         std::int32_t drawStyle)
    : GraphDSeries(tag, calcType, drawStyle, 0), m_className(className), m_ctorCalc(calcType), m_ctorDraw(drawStyle) {}

void GraphDSeriesStandin::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  QevmsgField own = node.DeclareItem((L"DSeries" + GetTag()).c_str());
  GraphDSeries::CreateGridProps(parent, own);
  m_stateFlags.Bind(own.DeclareItem(L"EoD", m_stateFlags.c_data()));
}

int GraphDSeriesStandin::RecalcLayout(DWORD mask, int recalcData) {
  if ((mask & SERIES_RECALC_DATA) && recalcData) ++dataRecalcs;
  return GraphDSeries::RecalcLayout(mask, recalcData);
}

// --- tags ----------------------------------------------------------------------------------------------

namespace mannn {

wchar_t UnitLetter(int unit) {
  static const wchar_t kLetters[] = L"?yqmwd";
  return unit >= 1 && unit <= 5 ? kLetters[unit] : L'?';
}

int UnitOfLetter(wchar_t c) {
  switch (plat::fold_case(c)) {
    case L'y': return 1;
    case L'q': return 2;
    case L'm': return 3;
    case L'w': return 4;
    case L'd': return 5;
    default: return 0;
  }
}

std::wstring FormatTag(int kind, int period, int unit) {
  return plat::wformat(L"%s%03i%lc", kind == 2 ? L"EMA" : L"SMA", period, static_cast<wint_t>(UnitLetter(unit)));
}

std::wstring FormatWildcard(int kind, int unit) {
  return plat::wformat(L"%s#%lc", kind == 2 ? L"EMA" : L"SMA", static_cast<wint_t>(UnitLetter(unit)));
}

const wchar_t* UnitNodeName(int unit) {
  static const wchar_t* kNames[] = {L"", L"Year", L"Quarter", L"Month", L"Week", L"Day"};
  return unit >= 1 && unit <= 5 ? kNames[unit] : L"";
}

bool ParseTag(const std::wstring& tag, int& kind, int& period, int& unit) {
  if (tag.size() < 5) return false;
  const std::wstring head = tag.substr(0, 3);
  if (head == L"SMA" || head == L"sma")
    kind = 1;
  else if (head == L"EMA" || head == L"ema")
    kind = 2;
  else
    return false;
  std::size_t i = 3;
  long value = 0;
  while (i < tag.size() && std::iswdigit(tag[i]) && value < 100000) value = value * 10 + (tag[i++] - L'0');
  if (i == 3 || i + 1 != tag.size()) return false;
  period = static_cast<int>(value);
  unit = UnitOfLetter(tag[i]);
  return true;
}

std::vector<int> ParseList(const std::wstring& text) {
  std::vector<int> out;
  std::size_t i = 0;
  while (i < text.size()) {
    // An entry runs to the next comma; only its digits count, and one without any is skipped.
    long value = 0;
    bool digits = false, bad = false;
    for (; i < text.size() && text[i] != L','; ++i) {
      if (std::iswdigit(text[i])) {
        if (value < 100000) value = value * 10 + (text[i] - L'0');
        digits = true;
      } else if (text[i] != L' ') {
        bad = true;
      }
    }
    ++i;
    if (digits && !bad && value > 0 && value <= 999) out.push_back(static_cast<int>(value));
  }
  return out;
}

LOGPENcrx DefaultPen() {
  LOGPENcrx pen{};
  pen.lp.lopnStyle = 0;  // solid
  pen.lp.lopnWidth.x = 1;
  pen.lp.lopnColor = RGB(0, 128, 0);
  pen.opacity = 255;
  pen.flag = 1;
  pen.reserved = 0;
  return pen;
}

}  // namespace mannn

// --- moving averages ----------------------------------------------------------------------------------

GraphDSeriesxMAnnn::GraphDSeriesxMAnnn(int kind, int period, int unit)
    : GraphDSeries(mannn::FormatTag(kind, period, unit).c_str(), kind == 2 ? 2 : 1, 1, 0),
      m_kind(kind == 2 ? 2 : 1),
      m_period(period),
      m_unit(unit),
      m_pen(mannn::DefaultPen()) {
  SetasOverlay(1);
}

void GraphDSeriesxMAnnn::CreateGridProps(GraphObject* parent, QevmsgField& node, const LOGPENcrx* pen) {
  QevmsgField own = node.DeclareItem(GetTag().c_str());
  own.DeclareItem(L"Period", QevmsgData(std::int32_t(m_period)), 1);
  own.DeclareItem(L"PUnits", QevmsgData(std::int32_t(m_unit)), 1);
  own.DeclareItem(L"CalcType", QevmsgData(std::int32_t(m_kind)), 1);
  if (pen) m_pen = *pen;
  QevmsgField p = own.DeclareItem(L"Pen", QevmsgData(&m_pen, sizeof m_pen, hvx::kRecord), pen ? 1 : 0);
  if (hvx::IsBinaryType(p.c_data().c_type()) && p.c_data().c_size() >= sizeof m_pen)
    std::memcpy(&m_pen, p.c_data().data(), sizeof m_pen);
  GraphDSeries::CreateGridProps(parent, own);
  m_stateFlags.Bind(own.DeclareItem(L"EoD", m_stateFlags.c_data()));
}

GraphDSeriesxMAnnn* GraphDSeriesxMAnnn::Factory(const QevmsgField& child) {
  int kind = 0, period = 0, unit = 0;
  const bool tagged = mannn::ParseTag(child.c_name(), kind, period, unit);
  const int storedPeriod = child.SelectItem(L"Period").c_int();
  const int storedUnit = child.SelectItem(L"PUnits").c_int();
  if (!tagged || period != storedPeriod || unit != storedUnit || period < 2 || period > 999 || unit < 1 || unit > 5)
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"GraphDSeriesxMAnnn::Factory")
        ->Message(L"Not a moving average: %s", child.c_name())
        ->Throw(true);
  return new GraphDSeriesxMAnnn(kind, period, unit);
}

void GraphDSeriesxMAnnn::RecalcDSetPUnits(int unit) {
  if (m_kind == 2)
    RecalcDSet_EMA(unit);
  else
    RecalcDSet_SMA(unit);
}

namespace {
std::vector<double> ClosesOf(GraphForm* form, int unit) {
  std::vector<double> out;
  auto* price = form ? dynamic_cast<GraphDSeries*>(form->SelectDSeries(L"OHLCv")) : nullptr;
  if (!price) return out;
  std::vector<GraphDSet*> items;
  price->GetGraphDSetVector(unit, items);
  out.reserve(items.size());
  for (const GraphDSet* d : items) out.push_back(d->close);
  return out;
}
}  // namespace

void GraphDSeriesxMAnnn::RecalcDSet_SMA(int unit) {
  if (unit < 0 || unit > 5) return;
  const std::vector<double> closes = ClosesOf(m_pForm, unit);
  std::vector<double>& out = m_values[unit];
  out.assign(closes.size(), GDSET_MISSING);
  double sum = 0;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    sum += closes[i];
    if (i >= static_cast<std::size_t>(m_period)) sum -= closes[i - m_period];
    if (i + 1 >= static_cast<std::size_t>(m_period)) out[i] = sum / m_period;
  }
}

void GraphDSeriesxMAnnn::RecalcDSet_EMA(int unit) {
  if (unit < 0 || unit > 5) return;
  const std::vector<double> closes = ClosesOf(m_pForm, unit);
  std::vector<double>& out = m_values[unit];
  out.assign(closes.size(), GDSET_MISSING);
  const double k = 2.0 / (m_period + 1);
  double ema = 0, seed = 0;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    if (i < static_cast<std::size_t>(m_period)) {
      seed += closes[i];
      if (i + 1 == static_cast<std::size_t>(m_period)) out[i] = ema = seed / m_period;
    } else {
      out[i] = ema = ema + k * (closes[i] - ema);
    }
  }
}
