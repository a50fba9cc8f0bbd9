// GraphDSeriesMSA: the momentum-structure series. Each bar is restated as the distances of its
// prices from a moving base line (the simple average of recent closes), in price units or in
// percent, drawn around a zero line in one of six styles; the close offset drives the signal line.
// GraphLabelMSA is its label ("MSA"): base-line period, per-style colours and widths, zero-line pen.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>

#include "charts/series/base/graphdseriessignal.h"

class GraphLabelMSA;

enum DrawStyleMSA_e : std::int32_t {
  DSMSA_LINE = 1,
  DSMSA_OHLC = 2,
  DSMSA_CANDLE = 3,
  DSMSA_PERCENT = 4,
  DSMSA_HL = 5,
  DSMSA_BAR = 6,
  DSMSA_HEIKINASHI = 7,
  DSMSA_STEPS = 8,
};

// Calculation type bits.
constexpr std::int32_t MSA_PERCENT = 1;
constexpr std::int32_t MSA_PRICE = 2;
constexpr std::int32_t MSA_SMA = 4;
constexpr std::int32_t MSA_EMA = 8;

// Context commands of the label's menu (4062).
constexpr UINT ID_MSA_EMA = 33551;
constexpr UINT ID_MSA_SMA = 33552;
constexpr UINT ID_MSA_PRICE = 33553;
constexpr UINT ID_MSA_PERCENTOFS = 33554;
constexpr UINT ID_MSA_OHLC = 33555;
constexpr UINT ID_MSA_HL = 33556;
constexpr UINT ID_MSA_CANDLES = 33560;
constexpr UINT ID_MSA_LINE = 33561;
constexpr UINT ID_MSA_HEIKINASHI = 33562;
constexpr UINT ID_MSA_STEPS = 33564;

struct MSAItem : SignalItem {
  double baseLine = GDSET_MISSING;
  double openOfs = GDSET_MISSING;
  double closeOfs = GDSET_MISSING;
  double highOfs = GDSET_MISSING;
  double lowOfs = GDSET_MISSING;
  std::int32_t kind = 0;  // 1 up, 2 down; +4 when the open offset lies above the close offset
  double haOpen = GDSET_MISSING;
  double haClose = GDSET_MISSING;
  double haHigh = GDSET_MISSING;
  double haLow = GDSET_MISSING;
  std::int32_t haKind = 0;
  std::int32_t haNoShadow = 0;
  double percentChange = GDSET_MISSING;
  double priceChange = GDSET_MISSING;
  std::int32_t PBage = 0;
};

class GraphDSeriesMSA : public GraphDSeriesSignal {
 public:
  GraphDSeriesMSA(const wchar_t* tag, DrawStyleMSA_e style);
  ~GraphDSeriesMSA() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  void RecalcDSetPUnits(int unit) override;
  void SummariseLimitsX(double from, double to, double& ymin, double& ymax) override;
  void AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                   double volume) override;
  CPoint DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) override;
  double GetValue_d(const wchar_t* name, int unit, int offset) override;
  std::int32_t GetValue_i(const wchar_t* name, int unit, int offset) override;
  std::int32_t GetParam_i(const wchar_t* name) override;
  double GetLastValue(const wchar_t* name) override;
  double MapDate2value(double date, const wchar_t* key) override;

  MSAItem* DoDraw_Line(CDC* dc, plat::Graphics& gr, GraphLabelMSA* label);
  MSAItem* DoDraw_Step(CDC* dc, plat::Graphics& gr, GraphLabelMSA* label);
  MSAItem* DoDraw_OHLC(CDC* dc, plat::Graphics& gr, GraphLabelMSA* label);
  MSAItem* DoDraw_HL(CDC* dc, plat::Graphics& gr, GraphLabelMSA* label);
  MSAItem* DoDraw_Candles(CDC* dc, plat::Graphics& gr, GraphLabelMSA* label);
  MSAItem* DoDraw_HeikinAshi(CDC* dc, plat::Graphics& gr, GraphLabelMSA* label);
  void DoDraw_CosmeticBars(plat::Graphics& gr, GraphLabelMSA* label);
  void RecalcDSetPUnits_HA(int unit);

  GraphLabelMSA* GetLabel();
  QevmsgField& r_MSAProps() { return m_nodeMSA; }

 private:
  template <typename Fn>
  void ForEachDrawn(Fn&& fn);
  MSAItem* DrawCandles(plat::Graphics& gr, GraphLabelMSA* label, bool heikinAshi);
  // The OHLC pass, and with ticks off the high-low pass.
  MSAItem* DrawRanges(plat::Graphics& gr, GraphLabelMSA* label, bool ticks);
  QevmsgField m_nodeMSA;
};

class GraphLabelMSA : public GraphLabel {
 public:
  explicit GraphLabelMSA(GraphDSeriesMSA* series);
  ~GraphLabelMSA() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& tree, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  QevmsgField& r_GridProps() override { return m_nodeMSA; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override {
    (void)window, (void)pt;
    return LoadMenu(ContextMenu());
  }
  void OnLabelContextRange(UINT command) override;
  bool OnUpdateLabelContextRange(UINT command, bool& checked) const;
  static std::span<const LabelMenuItem> ContextMenu();

  void BindDrawStyle();
  // Never below 1: a zero from an older tree would divide by zero.
  std::int32_t GetPeriods() const;
  COLORREF ColorUp() const { return m_colorUp.Get(); }
  COLORREF ColorDown() const { return m_colorDown.Get(); }
  std::int32_t LineWidth() const { return m_nLineWidth.Get(); }
  // The pens with the current colours and width (edits show at the next paint).
  const LOGPEN& PenUp();
  const LOGPEN& PenDown();
  LOGPENcrx GetPenMedium() const { return m_penMedium.Get(); }
  double GetLastValue() const { return m_dLastValue; }
  void SetLastValue(double v) { m_dLastValue = v; }
  // The second text of the label line: the last bar drawn's close offset and its move age.
  void SetLegend(double value, std::int32_t count) { m_dLegendValue = value, m_nLegendCount = count; }
  std::int32_t BoundStyle() const { return m_nBoundStyle; }
  std::wstring TitleText() const;
  std::wstring ValueText() const;

 private:
  GraphDSeriesMSA* Series() const { return static_cast<GraphDSeriesMSA*>(GetDSeries()); }
  QevmsgField m_nodeMSA;
  QevmsgField m_nodeOHLCv, m_nodeHL, m_nodeCandles, m_nodeLines, m_nodePercent, m_nodeBars, m_nodeSteps;
  std::int32_t m_nBoundStyle = 0;
  Zypint32 m_nLineWidth{1};
  Zypint32 m_nPeriods{20};
  LOGPEN m_penUp{};
  LOGPEN m_penDown{};
  Zypc_vBlob<LOGPEN> m_penValue;
  Zypc_vBlob<LOGPENcrx> m_penMedium;
  double m_dLastValue = 0.0;
  ZYPDWORD m_colorUp{0};
  ZYPDWORD m_colorDown{255};
  double m_dLegendValue = 0.0;
  std::int32_t m_nLegendCount = 0;
};
