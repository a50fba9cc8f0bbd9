// GraphDSeriesOHLCv: the price series. One item per bar of every period unit of its data set,
// each bar's direction against the previous complete bar, Heikin-Ashi values, seven drawing
// passes, the inspection box, script values, and the last bar drawn handed to the chart stack.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "charts/series/price/graphdseriesbars.h"

class GraphLabelOHLC;

// The last bar a price series drew (all zero but the unit when none). A fixed little-endian
// record: it travels by value in the 2834 notice.
struct SOHLCvSummary {
  std::int64_t reserved = 0;
  double open = 0.0;
  double close = 0.0;
  double high = 0.0;
  double low = 0.0;
  double volume = 0.0;
  double date = 0.0;
  std::int32_t nPUnits = 0;
  std::int32_t pad = 0;
};
static_assert(sizeof(SOHLCvSummary) == 64);

enum DrawStyleOHLCv_e : std::int32_t {
  DSOHLCV_LINE = 1,
  DSOHLCV_OHLC = 2,
  DSOHLCV_CANDLE = 3,
  DSOHLCV_PERCENT = 4,
  DSOHLCV_HL = 5,
  DSOHLCV_BAR = 6,
  DSOHLCV_HEIKINASHI = 7,
  DSOHLCV_STEPS = 8,
};

class SOHLCvItem : public GraphDSet {
 public:
  double shorts = GDSET_MISSING;
  std::int32_t ShortsPoT = 0;
  std::int32_t trend = 0;
  std::int32_t noShadow = 0;
  double haOpen = GDSET_MISSING;
  double haClose = GDSET_MISSING;
  double haHigh = GDSET_MISSING;
  double haLow = GDSET_MISSING;
  std::int32_t haTrend = 0;
  std::int32_t haNoShadow = 0;

  bool IsComplete() const {
    using seriescalc::IsMissing;
    return !IsMissing(open) && !IsMissing(high) && !IsMissing(low) && !IsMissing(close);
  }
};

// Reads the summary a 2834 notice carries; false when the field holds none.
bool SOHLCvSummaryFromField(const QevmsgField& field, SOHLCvSummary& out);
// The summary of the last bar a series drew (null: none) in its unit.
SOHLCvSummary SOHLCvSummaryOf(const GraphDSet* last, std::int32_t unit);

class GraphDSeriesOHLCv : public GraphDSeriesBars {
 public:
  GraphDSeriesOHLCv(const wchar_t* tag, DrawStyleOHLCv_e style);
  ~GraphDSeriesOHLCv() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd*, CMFCPropertyGridProperty*) override {
    return nullptr;
  }
  void RecalcDSetPUnits(int unit) override;
  // The passes set trends, shadow marks and Heikin-Ashi bars; dates and closes are set once, when
  // a bar is appended, so a recalculation leaves curves' copies of them valid.
  bool PassesWriteValues() const override { return false; }
  void SummariseLimitsX(double xmin, double xmax, double& ymin, double& ymax) override;
  void AppendIntoOHLCv(GraphDSeries* target) override;
  void AppendIntoOHLCvs(GraphDSeries* target) override;
  CPoint DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) override;
  std::int32_t SetDrawStyle(std::int32_t style) override;
  std::wstring GetDrawType_s(std::int32_t style) override;
  double GetValue_d(const wchar_t* name, int unit, int index) override;
  std::int32_t GetParam_i(const wchar_t* name) override;
  double GetLastValue(const wchar_t* name) override;
  double MapDate2value(double date, const wchar_t* key) override;

  CMFCPropertyGridProperty* LatchWithZypropsWnd_MAnnn(const wchar_t* name, CZypropertiesWnd* pane,
                                                      CMFCPropertyGridProperty* parent) override;
  virtual void RecalcDSetPUnits_HA(int unit);
  // Each unit's pass reads that unit's bars alone.
  bool UnitPassesOnRead() const override { return true; }
  virtual QevmsgField& r_Properties() { return m_nodeOHLCv; }
  virtual int isOHLCvDataSet() const { return 1; }

  // The passes; each returns the last item it drew or reported (null when none qualified).
  SOHLCvItem* DoDraw_Line(CDC* dc, plat::Graphics& gr, GraphLabelOHLC* label);
  SOHLCvItem* DoDraw_OHLC(CDC* dc, plat::Graphics& gr, GraphLabelOHLC* label);
  SOHLCvItem* DoDraw_Candles(CDC* dc, plat::Graphics& gr, GraphLabelOHLC* label);
  SOHLCvItem* DoDraw_PChange(CDC* dc, plat::Graphics& gr, GraphLabelOHLC* label);
  SOHLCvItem* DoDraw_HL(CDC* dc, plat::Graphics& gr, GraphLabelOHLC* label);
  SOHLCvItem* DoDraw_HeikinAshi(CDC* dc, plat::Graphics& gr, GraphLabelOHLC* label);
  SOHLCvItem* DoDraw_Step(CDC* dc, plat::Graphics& gr, GraphLabelOHLC* label);

  const SOHLCvSummary& GetSummary() const { return m_summary; }
  GraphLabelOHLC* GetLabel();

 private:
  void Append(double date, wchar_t unit, double open, double high, double low, double close, double volume,
              double shorts, std::int32_t shortsPoT, bool withIndex) override;
  // The pass's items: of the current unit, dated, inside the view and not cut by replay.
  template <typename Fn>
  void ForEachDrawn(Fn&& fn);
  SOHLCvItem* DrawCandles(CDC* dc, plat::Graphics& gr, GraphLabelOHLC* label, bool heikinAshi);
  // Trend flags and no-shadow marks of the unit's items.
  void RecalcDSetPUnits_Marks(int unit);

  QevmsgField m_nodeOHLCv;
  SOHLCvSummary m_summary;
  std::uint32_t m_haLeft = 0;  // a bit per unit whose Heikin-Ashi bars wait for a drawing
  std::uint32_t m_marksLeft = 0;  // a bit per unit whose candles' flags and marks wait for one
};
