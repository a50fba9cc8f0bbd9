// GraphDSeriesShorts: the reported short positions of every bar, their change from one report to
// the next and their share of the total, drawn as bars of the change, opposing bars, a line of
// the positions or a line of the share; with a point-and-figure source one bar per column.
// GraphLabelShorts: its cosmetics, legend line, page and pop-up.
//
// Threads: user-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "charts/series/volume/bars/graphdseriesvolume.h"

// The values are written out because a style travels as a plain std::int32_t, in the constructor
// and in GetDrawType_s, so renumbering an entry changes what a passed number selects.
enum DrawStyleShorts_e : std::int32_t {
  DSSHORTS_LINE = 1,
  DSSHORTS_BARS = 2,
  DSSHORTS_OPPBARS = 3,
  DSSHORTS_POTOTAL = 4
};

// The order differs from DrawStyleShorts_e: the bar command is 33071 while DSSHORTS_BARS is 2, and
// the line command is 33072 while DSSHORTS_LINE is 1. A style therefore can't be had by
// subtracting a base from the command.
constexpr UINT ID_SHORTS_BAR = 33071;
constexpr UINT ID_SHORTS_LINE = 33072;
constexpr UINT ID_SHORTS_OPPBARS = 33073;
constexpr UINT ID_SHORTS_POTOTAL = 33074;
constexpr UINT ID_SHORTS_OVERLAY = 33070;

// The positions and the percentage start as missing, which keeps a bar without a report apart from
// one that reported 0. The change starts at 0, so an unset change looks the same as no change.
class ShortsItem : public GraphDSet {
 public:
  double shorts = GDSET_MISSING;
  double PoT = GDSET_MISSING;  // percentage of the total
  double delta = 0;
};

// Adds no field to its base. As a type of its own, its vectors are not vectors of
// PFigureVolumeItem, so code shared by both kinds has to be a template or work item by item.
class PFigureShortsItem : public PFigureVolumeItem {};

class GraphLabelShorts;

class GraphDSeriesShorts : public GraphDSeries {
 public:
  GraphDSeriesShorts(const wchar_t* tag, std::int32_t drawStyle, GraphDSeriesPFigure* source = nullptr);
  ~GraphDSeriesShorts() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  int ObjectEoD(int on) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  void RecalcDSetPUnits(int unit) override;
  void SummariseLimitsX(double from, double to, double& yMin, double& yMax) override;
  void AppendOHLCvs(double date, wchar_t unit, double open, double high, double low, double close, double volume,
                    double shorts, std::int32_t share) override;
  CPoint DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) override;
  std::wstring GetDrawType_s(std::int32_t style) override;
  double GetValue_d(const wchar_t* name, int unit, int index) override;
  std::int32_t GetParam_i(const wchar_t* name) override;
  // The changes of the current unit's bars with a positive close and positions of 0 or more.
  virtual void RecalcDSet_Deltas();
  virtual void RecalcDSetPUnits_PFigure(int unit);

  double DoDraw_Bars(CDC* dc, plat::Graphics& gr, GraphLabelShorts* label);
  double DoDraw_Lines(CDC* dc, plat::Graphics& gr, GraphLabelShorts* label);
  double DoDraw_OppBars(CDC* dc, plat::Graphics& gr, GraphLabelShorts* label);
  double DoDraw_PoTotal(CDC* dc, plat::Graphics& gr, GraphLabelShorts* label);
  void DoDraw_PFigure(CDC* dc, plat::Graphics& gr);
  void SummariseLimitsX_PFigure(double from, double to, double& yMin, double& yMax);
  void SummariseLimitsX_PoTotal(double from, double to, double& yMin, double& yMax);
  void SummariseLimitsX_Shorts(double from, double to, double& yMin, double& yMax);

  GraphLabelShorts* GetLabel();
  GraphDSeriesPFigure* Source() const { return m_source; }
  // A unit outside 0 to 5 falls back to slot 0, so unit 6 or -1 reads m_columns[0] instead of
  // running past the array. The result refers to the member itself, so iterators into it do not
  // survive a rebuild of that unit's columns.
  const std::vector<PFigureShortsItem>& Columns(int unit) const {
    return m_columns[unit >= 0 && unit < 6 ? static_cast<std::size_t>(unit) : 0];
  }
  // Hands out the index's own list of raw pointers to the items, so neither the list nor the
  // pointers should be kept across a change of the data.
  const std::vector<ShortsItem*>& UnitItems(int unit) const { return m_index.Of(m_items, unit); }
  // The first and last dates of the bars the last pass took (the daily ones after a full pass).
  double ValueXmin() override;
  double ValueXmax() override;
  std::vector<std::wstring> LegendLines(const ShortsItem* it, int mode, int y);
  QevmsgField& r_Properties() { return m_nodeShorts; }

 private:
  // Declared without a body, so its callers have to sit in the source file that defines it.
  template <typename Fn>
  void ForEachDrawn(Fn&& fn);
  double DrawBars(plat::Graphics& gr, GraphLabelShorts& label, bool opposing);
  void Deltas(int unit, bool minZero, bool setLimits);

  QevmsgField m_nodeShorts;
  // One list per unit, indexed directly by the unit number.
  std::array<std::vector<PFigureShortsItem>, 6> m_columns;
  // Null when the series draws its own bars instead of point-and-figure columns.
  GraphDSeriesPFigure* m_source = nullptr;
  UnitIndex<ShortsItem> m_index;
  // Before the first pass the flag is false and both dates are missing.
  bool m_bTakenRange = false;
  double m_dTakenFrom = GDSET_MISSING, m_dTakenTo = GDSET_MISSING;
};

class GraphLabelShorts : public GraphLabel, public LabelRangeChecks {
 public:
  explicit GraphLabelShorts(GraphDSeries* series);
  ~GraphLabelShorts() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& field, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  QevmsgField& r_GridProps() override { return m_nodeOwn; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  // Resets just the last value; pens, brushes and colours are settings and survive. After a draw
  // that finds no bar, LastValue() then gives 0 and not the value of an earlier draw.
  void ClearState() override { m_dLast = 0; }
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  void OnLabelContextRange(UINT command) override;
  bool CheckLabelRange(UINT command, bool& checked) const override;
  // The span does not own its entries, so the table behind it has to outlive the caller's use.
  // Being static, the choice can depend on `overlay` but not on a label's state.
  static std::span<const LabelMenuItem> ContextMenu(bool overlay);
  std::wstring CaptionText() const;

  // The getters return copies: changing a returned pen or brush leaves the label as it was.
  LOGPEN PenBarsUp() const { return m_penBarsUp.Get(); }
  LOGPEN PenBarsDown() const { return m_penBarsDown.Get(); }
  LOGBRUSHcrx BrushUp() const { return m_brushUp.Get(); }
  LOGBRUSHcrx BrushDown() const { return m_brushDown.Get(); }
  COLORREF ColorLineUp() const { return m_colorLineUp.Get(); }
  COLORREF ColorLineDown() const { return m_colorLineDown.Get(); }
  std::int32_t LineWidth() const { return m_nLineWidth.Get(); }
  double LastValue() const { return m_dLast; }
  void SetLast(double v) { m_dLast = v; }

 private:
  // Null when the label hangs on a series of another type, so the result needs a check before use.
  GraphDSeriesShorts* Series() const { return dynamic_cast<GraphDSeriesShorts*>(GetDSeries()); }
  QevmsgField m_nodeOwn;
  // A COLORREF holds its bytes as 0x00BBGGRR: 0x00FF00 is green and 0x0000FF is red, not blue.
  ZYPDWORD m_colorLineUp{0x00FF00}, m_colorLineDown{0x0000FF};
  Zypint32 m_nLineWidth{2};
  Zypc_vBlob<LOGBRUSHcrx> m_brushUp, m_brushDown;
  Zypc_vBlob<LOGPEN> m_penBarsUp, m_penBarsDown;
  double m_dLast = 0.0;
  wxMenu* m_overlayMenu = nullptr;
};
