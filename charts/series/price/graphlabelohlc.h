// GraphLabelOHLC: the legend label of the price series. It writes the series' title, style and
// unit with the last close, keeps the colours, brushes, line width and skip limit of every draw
// style in the series' settings and binds its holders to the style in use.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>

#include "charts/series/base/graphlabel.h"

class GraphDSeriesOHLCv;

// Context commands of the label's menu (4034).
constexpr UINT ID_OHLCV_HL = 33622;
constexpr UINT ID_OHLCV_OHLC = 33621;
constexpr UINT ID_OHLCV_CANDLES = 33624;
constexpr UINT ID_OHLCV_HEIKINASHI = 33625;
constexpr UINT ID_OHLCV_LINE = 33623;
constexpr UINT ID_OHLCV_PERCENT = 33626;
constexpr UINT ID_OHLCV_STEPS = 33627;

class GraphLabelOHLC : public GraphLabel {
 public:
  GraphLabelOHLC(GraphDSeriesOHLCv* series, const wchar_t* tag);
  ~GraphLabelOHLC() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& tree, int flags) override;
  int CountPastable(const QevmsgField& tree) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  QevmsgField& r_GridProps() override { return m_nodeRoot; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  void ClearState() override { m_dLastValue = 0.0; }
  void OnLabelContextRange(UINT command) override;
  // Enabled state and radio mark of a context command.
  bool OnUpdateLabelContextRange(UINT command, bool& checked) const;
  // The menu's entries in order (resource 4034, pop-up "OHLCvLabel(0)").
  static std::span<const LabelMenuItem> ContextMenu();
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override { return LoadMenu(ContextMenu()); }

  void BindDrawStyle();
  // The order key for a tag ("Adj*-1" 10011 ... "Opp*-3" 10013, else 10001).
  static std::int32_t OrderForTag(const std::wstring& tag);

  COLORREF ColorUp() const { return m_colorUp.Get(); }
  COLORREF ColorDown() const { return m_colorDown.Get(); }
  std::int32_t LineWidth() const { return m_nLineWidth.Get(); }
  LOGBRUSHcrx BrushUp() const { return m_brushUp.Get(); }
  LOGBRUSHcrx BrushDown() const { return m_brushDown.Get(); }
  std::uint32_t SkipsLimit() const { return m_nSkipsLimit.Get(); }
  const LOGPEN& PenUp() const { return m_penUp; }
  const LOGPEN& PenDown() const { return m_penDown; }
  double GetLastValue() const { return m_dLastValue; }
  void SetLastValue(double v) { m_dLastValue = v; }
  std::int32_t BoundStyle() const { return m_nBoundStyle; }
  // The first line as drawn.
  std::wstring TitleText();

 private:
  QevmsgField StyleNodesOf(const QevmsgField& tree);
  GraphDSeriesOHLCv* Series() const;
  QevmsgField m_nodeRoot;
  QevmsgField m_nodeOHLCv, m_nodeHL, m_nodeCandles, m_nodeLines, m_nodePercent, m_nodeBars, m_nodeSteps;
  ZYPDWORD m_colorUp{0};
  Zypc_vBlob<LOGBRUSHcrx> m_brushUp;
  ZYPDWORD m_colorDown{255};
  Zypc_vBlob<LOGBRUSHcrx> m_brushDown;
  Zypint32 m_nLineWidth{1};
  Zypuint32 m_nSkipsLimit{1};
  double m_dLastValue = 0.0;
  std::int32_t m_nBoundStyle = -1;
  LOGPEN m_penUp{};
  LOGPEN m_penDown{};
};
