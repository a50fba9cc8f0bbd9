// The harmonic-pattern series on a bare form, and bars built from (high, low) pairs.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "charts/model/graphform.h"
#include "charts/model/graphformat.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/series/patterns/graphdseriesharmonics.h"
#include "charts/tools/graphhtools.h"
#include "platform/text.h"

namespace harmonicstest {

constexpr double kDay = 45292;  // Monday 1 January 2024

struct Axes7 : LinearSeriesAxes {
  using LinearSeriesAxes::LinearSeriesAxes;
  int DaysinWeek() const override { return 7; }
};

// High and low of a bar; its close is their middle unless given.
struct HL {
  double high, low;
  double close = -1;
};

// The worked bullish Gartley: X (low 100), a rise to A (high 200), a bar that confirms the swing
// (low 170), B (low 140), C (high 180), D (low 130) and the bar whose high of 142 completes it.
inline std::vector<HL> Gartley() {
  return {{101, 100}, {150, 140}, {200, 190}, {185, 170}, {160, 140}, {180, 150}, {170, 130}, {142, 132}};
}

struct Rig {
  explicit Rig(const wchar_t* tag = L"Harmonics-A") {
    form = new GraphForm(L"GraphForm", CRect(0, 0, 1200, 1500));
    form->CreateGridProps(nullptr, chart);
    s = new GraphDSeriesHarmonics(tag, 8);
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", L"Price");
  }
  ~Rig() {
    const std::wstring tag = s->GetTag();
    s->Release();
    form->RemoveDSeries(tag.c_str());
    form->Release();
  }
  // Daily bars from kDay + first, one a calendar day.
  void Add(const std::vector<HL>& bars, double first = 0, wchar_t unit = L'D') {
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const HL& b = bars[i];
      const double close = b.close >= 0 ? b.close : (b.high + b.low) / 2;
      s->AppendOHLCv(kDay + first + static_cast<double>(i), unit, close, b.high, b.low, close, 1000);
    }
  }
  // As after new bars or a change of the label: the pass runs again.
  void Recalc() {
    s->SetNegateMask(0, SERIES_RECALC_DATA);
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(5);
  }
  HarmonicsItem* Item(std::size_t i) const { return static_cast<HarmonicsItem*>(s->GetGraphDSet()[i]); }
  std::size_t Count() const { return s->GetGraphDSet().GetCount(); }
  void Cursor(int i) {
    GraphOHLCvsCurs* c = s->GetOHLCvsCurs();
    if (i < 0)
      c->SetCursorPos(nullptr, nullptr, 0);
    else
      c->SetCursorPos(Item(static_cast<std::size_t>(i)), GraphDSetList::ToPos(static_cast<std::size_t>(i)), 5);
  }
  GraphLabelHarmonics* Label() const { return s->GetLabel(); }
  // The (X index, pattern) pairs in list order.
  std::vector<std::pair<std::size_t, GraphsvrDSeriesobHarmonic*>> Patterns() const {
    std::vector<std::pair<std::size_t, GraphsvrDSeriesobHarmonic*>> out;
    for (std::size_t i = 0; i < Count(); ++i)
      if (Item(i)->pattern) out.emplace_back(i, Item(i)->pattern);
    return out;
  }
  std::size_t IndexOf(const HarmonicsItem* it) const {
    for (std::size_t i = 0; i < Count(); ++i)
      if (Item(i) == it) return i;
    return static_cast<std::size_t>(-1);
  }
  QevmsgField chart{L"Chart"};
  Axes7 axes{kDay - 1, kDay + 40, 0, 300, 0, 0, 1200, 1500};
  GraphForm* form = nullptr;
  GraphDSeriesHarmonics* s = nullptr;
};

// What a call prints while script debugging is on.
template <typename Fn>
std::string Trace(GraphObject& o, Fn&& fn) {
  o.SetPythonDebug(1);
  testing::internal::CaptureStdout();
  fn();
  std::string out = testing::internal::GetCapturedStdout();
  o.SetPythonDebug(0);
  return out;
}

}  // namespace harmonicstest
