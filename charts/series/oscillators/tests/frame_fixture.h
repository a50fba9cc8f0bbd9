// A frame series on a bare form, mapped linearly: one day is ten pixels from `kDay`, values
// -50..50 over 1000 pixels. Bars are fed by close; open, high and low sit around it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charts/model/graphform.h"
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

namespace oscfix {

// Sets up a form, one series and a linear axis map so that a test can feed bars, calculate and
// read the items back. The order is to build the rig, add bars, call Recalc and then look at items
// or draw. The label is there only after a first Recalc, and changed parameters need another one
// to take effect.
constexpr double M = GDSET_MISSING;
constexpr double kDay = 45292;  // a Monday

inline QevmsgField Marked(const OscRow& row, const wchar_t* name, const QevmsgData& value) {
  QevmsgField f(name, value);
  f.r_Attr().DeclareItem((L"$Label" + std::wstring(row.MarkerName())).c_str(), QevmsgData(L"", hvx::kWText2));
  return f;
}
inline QevmsgData I32(std::int32_t v) { return QevmsgData(&v, sizeof v, hvx::kInt32); }
inline QevmsgData F64(double v) { return QevmsgData(&v, sizeof v, hvx::kDouble); }

struct Rig {
  explicit Rig(const OscRow& r, QevmsgField stored = QevmsgField(L"Chart")) : row(r), chart(std::move(stored)) {
    form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 1000));
    form->CreateGridProps(nullptr, chart);
    // A row with its own drawRow hook is made with its calcType, any other row with type 1.
    s = OscMakeSeries(row, row.hooks.drawRow ? row.calcType : 1);  // as the row's pane makes it
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", row.shortName);  // the value axis' name
    core = OscCoreOf(s);
  }
  // The body runs before the members are destroyed, so the axis map the series points to is still
  // alive while series and form are let go.
  ~Rig() {
    s->Release();
    form->RemoveDSeries(row.SeriesTag());
    form->Release();
  }
  void Bar(double date, wchar_t unit, double c) {
    // Missing input gives a bar without prices or volume. A close of 40 gives open 39.5, high 41,
    // low 39 and volume 100.
    if (c == M)
      s->AppendOHLCv(date, unit, M, M, M, M, 0);
    else
      s->AppendOHLCv(date, unit, c - 0.5, c + 1, c - 1, c, 100);
  }
  void Ohlc(double date, wchar_t unit, double o, double h, double l, double c, double v = 100) {
    s->AppendOHLCv(date, unit, o, h, l, c, v);
  }
  void Closes(const std::vector<double>& closes, wchar_t unit = L'D') {
    for (std::size_t i = 0; i < closes.size(); ++i) Bar(kDay + static_cast<double>(i), unit, closes[i]);
  }
  // Unit 5 is the day, matching the default letter of Closes.
  void Recalc(int unit = 5) {
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(unit);
  }
  GraphLabelOsc* Label() { return core->Label(); }
  // Indexes the whole list with its units interleaved; Unit gives the items of one unit.
  OscItem* At(std::size_t i) const { return static_cast<OscItem*>(s->GetGraphDSet()[i]); }
  const std::vector<OscItem*>& Unit(int u) const { return core->UnitItems(u); }

  const OscRow& row;
  QevmsgField chart;
  LinearSeriesAxes axes{kDay, kDay + 100, -50, 50, 0, 0, 1000, 1000};
  GraphForm* form = nullptr;
  GraphDSeries* s = nullptr;
  OscSeriesCore* core = nullptr;
};

}  // namespace oscfix
