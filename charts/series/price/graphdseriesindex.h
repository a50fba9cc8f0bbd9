// GraphDSeriesIndex: the closes of a market index over a price chart, as a line or a stepped
// line on an extra value axis of its own; always an overlay, always drawn from daily bars.
// GraphLabelIndex is its legend label: tag, style, unit and the last close drawn, with the
// colour, width and skip limit of each style.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>

#include "charts/series/price/graphdseriesbars.h"
#include "charts/series/base/graphlabel.h"

class GraphLabelIndex;

// Fixed to 32 bits to match the integer style of the base interface. No style may take the value
// 0, which GetDrawType_s reads as a request for the current one.
enum DrawStyleIndex_e : std::int32_t { DSINDEX_LINE = 1, DSINDEX_STEPS = 2 };

// Context commands of the label's menu (4074).
constexpr UINT ID_INDEX_LINE = 33623;
constexpr UINT ID_INDEX_STEPS = 33627;

// The list entry of this series. A bar that came without short figures holds the missing value in
// shorts, so it can be told from a real zero.
struct SIndexItem : GraphDSet {
  double shorts = GDSET_MISSING;
  std::int32_t ShortsPoT = 0;
};

// Bars come in through the inherited append calls. A recalculation then makes the label and the
// unit's range, and DoDraw picks one of the two passes, which take their pen from the label and
// leave the last close in it.
class GraphDSeriesIndex : public GraphDSeriesBars {
 public:
  GraphDSeriesIndex(const wchar_t* tag, DrawStyleIndex_e style);
  ~GraphDSeriesIndex() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  // The label adds no heading of its own to the properties pane, so callers get null here.
  CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd* pane,
                                                      CMFCPropertyGridProperty* parent) override {
    (void)pane, (void)parent;
    return nullptr;
  }
  void RecalcDSetPUnits(int unit) override;
  void SummariseLimitsX(double from, double to, double& ymin, double& ymax) override;
  CPoint DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) override;
  std::int32_t SetDrawStyle(std::int32_t style) override;
  std::wstring GetDrawType_s(std::int32_t style) override;
  double GetValue_d(const wchar_t* name, int unit, int offset) override;
  std::int32_t GetParam_i(const wchar_t* name) override;
  double GetLastValue(const wchar_t* name) override;
  double MapDate2value(double date, const wchar_t* key) override;

  CMFCPropertyGridProperty* LatchWithZypropsWnd_MAnnn(const wchar_t* name, CZypropertiesWnd* pane,
                                                      CMFCPropertyGridProperty* group) override;
  void AppendIntoIndexv(GraphDSeries* target);
  void AppendIntoIndexvs(GraphDSeries* target);
  QevmsgField& r_Properties() { return m_nodeIndex; }
  int isIndexDataSet() const { return 1; }

  // Both passes return the last bar in view, or null when there is no axis map, label or bar. They
  // also set xDevice on the daily bars.
  SIndexItem* DoDraw_Line(CDC* dc, plat::Graphics& gr, GraphLabelIndex* label);
  SIndexItem* DoDraw_Step(CDC* dc, plat::Graphics& gr, GraphLabelIndex* label);
  GraphLabelIndex* GetLabel();

 private:
  void Append(double date, wchar_t unit, double open, double high, double low, double close, double volume,
              double shorts, std::int32_t shortsPoT, bool withIndex) override;
  // Seated by CreateGridProps; the label's settings are declared beneath it.
  QevmsgField m_nodeIndex;
  double m_dAppendMin = GDSET_MISSING;
  double m_dAppendMax = GDSET_MISSING;
};

// Holds what the passes need for drawing and what they report back. ClearState and BindDrawStyle
// come before a pass, SetLastValue during it.
class GraphLabelIndex : public GraphLabel {
 public:
  GraphLabelIndex(GraphDSeriesIndex* series, const wchar_t* tag);
  ~GraphLabelIndex() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& tree, int flag) override;
  int CountPastable(const QevmsgField& tree) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  QevmsgField& r_GridProps() override { return m_nodeIndexLabel; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  // Resets to 0.0 and not to the missing value, so a reader cannot tell a cleared label from a
  // close of zero.
  void ClearState() override { m_dLastValue = 0.0; }
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override {
    (void)window, (void)pt;
    return LoadMenu(ContextMenu());
  }
  void OnLabelContextRange(UINT command) override;
  bool OnUpdateLabelContextRange(UINT command, bool& checked) const;
  static std::span<const LabelMenuItem> ContextMenu();

  void BindDrawStyle();
  COLORREF ColorUp() const { return m_colorUp.Get(); }
  std::int32_t LineWidth() const { return m_nLineWidth.Get(); }
  std::uint32_t SkipsLimit() const { return m_nSkipsLimit.Get(); }
  // Returned for writing: the step pass stores the current colour and width in it before making
  // its pen.
  LOGPEN& PenUp() { return m_penUp; }
  double GetLastValue() const { return m_dLastValue; }
  void SetLastValue(double v) { m_dLastValue = v; }
  std::int32_t BoundStyle() const { return m_nBoundStyle; }
  std::wstring TitleText();

 private:
  QevmsgField StyleNodesOf(const QevmsgField& tree);
  // An unchecked cast. It holds because the constructor accepts only a GraphDSeriesIndex, and it
  // must go on doing so.
  GraphDSeriesIndex* Series() const { return static_cast<GraphDSeriesIndex*>(GetDSeries()); }
  QevmsgField m_nodeIndexLabel;
  QevmsgField m_nodeLines, m_nodeSteps;
  // Starts at 0, which is neither of the two styles, so a label that was never bound can be
  // recognised.
  std::int32_t m_nBoundStyle = 0;
  double m_dLastValue = 0.0;
  ZYPDWORD m_colorUp{0};
  ZYPDWORD m_colorDown{0};
  Zypint32 m_nLineWidth{2};
  // How many missing closes in a row the line pass bridges; at the default of 1 a second one
  // breaks the line.
  Zypuint32 m_nSkipsLimit{1};
  LOGPEN m_penUp{};
  LOGPEN m_penDown{};
};
