// The oscillator series frame: one series class over either base (GraphDSeries or
// GraphDSeriesSignal) that does what its row says. OscSeriesCore is what both share and what
// the rows' hooks see: the row, the items of a unit, the label, the smoothing settings and the
// value lookups. GraphDSeriesOsc and GraphDSeriesOscSignal are the two instantiations; a row's
// own class (GraphDSeriesMACD ...) only passes its row.
//
// Threads: user-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphdseriessignal.h"
#include "charts/series/oscillators/frame/oscholders.h"
#include "charts/series/oscillators/frame/oscrow.h"

class GraphLabelOsc;

class OscSeriesCore {
 public:
  explicit OscSeriesCore(const OscRow& row) : m_row(&row), m_seriesHolders(&row.seriesParams, &row.seriesStyles) {}
  virtual ~OscSeriesCore() = default;
  OscSeriesCore(const OscSeriesCore&) = delete;
  OscSeriesCore& operator=(const OscSeriesCore&) = delete;

  const OscRow& Row() const { return *m_row; }
  virtual GraphDSeries& Series() = 0;
  const GraphDSeries& Series() const { return const_cast<OscSeriesCore*>(this)->Series(); }
  // The form's label of this row (found by the short name at every use), or null.
  GraphLabelOsc* Label();
  // The label of one of the row's variants, or null.
  GraphLabelOsc* VariantLabel(int variant);
  // Finds the label or makes it, declares it below the series node and attaches it to the form.
  GraphLabelOsc* EnsureLabel();
  QevmsgField& r_SeriesNode() { return m_nodeSeries; }

  // Items of one unit in list order (unit checked 1..5; others give none). The five lists are
  // made in one walk and kept until an item is appended or the list changes size.
  const std::vector<OscItem*>& UnitItems(int unit) const;
  // The unit's items dated from..to (bounds included; all of them when either is missing). The
  // list is in date order: the view's first item is found by halving, not by a walk.
  std::vector<OscItem*> UnitItemsInView(int unit, double from, double to) const;
  static double ValueOf(const OscItem& it, const OscValue& v);
  double ValueOf(const OscItem& it, int valueIndex) const;

  // Series-level smoothing ("Smoothing", "SmoothingAlpha") of rows that have it.
  std::uint32_t GetSmoothing() const { return m_smoothing.Get(); }
  std::uint32_t SetSmoothing(std::uint32_t on);  // recalculates at once
  double GetSmoothingAlpha() const { return m_smoothingAlpha.Get(); }
  bool HasSmoothing() const { return m_row->smoothing.smoothed >= 0; }
  // Series-level items of the row (seriesParams, seriesStyles).
  OscHolders& SeriesHolders() { return m_seriesHolders; }
  // What the kernel adapter gets for a unit (label params, series settings).
  OscParamValues ComputeParams(int unit);

  // --- the frame's steps, callable from hooks ---
  // One unit from the kernel to the item records: write-back and unit limits; without an
  // afterUnit hook also the smoothing and the crossings, from the columns in the same pass.
  void RecalcUnit(int unit);
  void ComputeUnit(int unit);         // kernel, write-back, unit limits
  void SmoothUnit(int unit);          // the drawn line's smoothing for the unit just computed
  void CrossingsUnit(int unit);       // BoS / BoSage and the signal records
  // The row's on-request columns of the unit's items, computed now when the unit's last
  // calculation left them out; a reader calls it before it reads one of them.
  void EnsureOnRequest(int unit);
  // Whether a column, or a value's columns, wait for a request.
  bool OnRequest(int column) const;
  bool OnRequest(const OscValue& v) const;
  // Stores a unit's value limits (the value axis' range for that unit).
  virtual void SetUnitLimits(int unit, double low, double high) = 0;
  // The period axis' visible first and last dates (missing without them); for hooks that draw.
  virtual bool ViewDates(double& from, double& to) const = 0;

 protected:
  // Declared in CreateGridProps; the base's items live in its child "DSeries".
  void DeclareSeriesNode(GraphObject* root, QevmsgField& parent);
  void DeclareSeriesItems();
  // Groups of node items under `parent`; the first group made, or null when there are none.
  CMFCPropertyGridProperty* AddNodeGroups(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent,
                                          const std::vector<OscSeriesPageGroup>& groups);
  int UpdateSeriesItem(const QevmsgField& item, bool& handled);

  // Items were appended or removed: the unit lists are made again at their next use (and the
  // on-request columns at theirs).
  void ItemsChanged() {
    ++m_generation;
    m_requestReady.fill(false);
  }
  // The own doubles of a new item (all missing); the first item of an empty list starts the
  // blocks afresh.
  double* TakeValues(bool listEmpty);

  // For the drawing operations: the row the drawing style chooses stands in for the row of the
  // calculation until the scope ends.
  class DrawRowScope {
   public:
    explicit DrawRowScope(OscSeriesCore& s) : m_s(s), m_saved(s.m_row) {
      if (s.m_row->hooks.drawRow)
        if (const OscRow* r = s.m_row->hooks.drawRow(s)) s.m_row = r;
    }
    ~DrawRowScope() { m_s.m_row = m_saved; }
    DrawRowScope(const DrawRowScope&) = delete;
    DrawRowScope& operator=(const DrawRowScope&) = delete;

   private:
    OscSeriesCore& m_s;
    const OscRow* m_saved;
  };

  const OscRow* m_row;
  QevmsgField m_nodeSeries;
  ZYPDWORD m_smoothing{1};
  Zypdouble m_smoothingAlpha{0.5};
  OscHolders m_seriesHolders;

 private:
  // One unit's calculation: kernel columns, then (fused) smoothing and crossings.
  void Compute(int unit, bool fused);
  mutable std::array<std::vector<OscItem*>, 6> m_units;
  mutable std::uint64_t m_unitsGeneration = ~std::uint64_t(0);
  mutable std::size_t m_unitsCount = 0;
  std::uint64_t m_generation = 0;
  // Per unit: the on-request columns hold what the unit's last calculation would have given.
  std::array<bool, 6> m_requestReady{};
  // Scratch of the crossings, kept between units and recalculations.
  std::vector<std::int32_t> m_bos, m_age;
  // Blocks of the items' own doubles (from the record lists' pool); never moved while an item
  // points into them.
  std::vector<RecordBlock> m_valueBlocks;
  std::size_t m_valueUsed = 0;
};

// A series of any row. Base is GraphDSeries or GraphDSeriesSignal (the row's base).
template <class Base>
class GraphDSeriesOscT : public Base, public OscSeriesCore {
 public:
  GraphDSeriesOscT(const OscRow& row, std::int32_t drawStyle);
  ~GraphDSeriesOscT() override;

  GraphDSeries& Series() override { return *this; }

  // --- GraphObject / GraphDSeries ---
  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd* pane,
                                                      CMFCPropertyGridProperty* parent) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd_OHLCvStack(CZypropertiesWnd* pane,
                                                           CMFCPropertyGridProperty* parent) override;
  void RecalcDSetPUnits(int unit) override;
  // A unit's values come from that unit's bars alone.
  bool UnitPassesOnRead() const override { return true; }
  void RecalcDSet_Signals(int unit) override;
  void SummariseLimitsX(double from, double to, double& yMin, double& yMax) override;
  void AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                   double volume) override;
  CPoint DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) override;
  double GetValue_d(const wchar_t* name, int unit, int offset) override;
  std::int32_t GetValue_i(const wchar_t* name, int unit, int offset) override;
  double GetParam_d(const wchar_t* name) override;
  std::int32_t GetParam_i(const wchar_t* name) override;
  double GetLastValue(const wchar_t* name) override;
  double MapDate2value(double date, const wchar_t* name) override;
  void SetUnitLimits(int unit, double low, double high) override { this->SetUnitRange(unit, low, high); }
  bool ViewDates(double& from, double& to) const override { return this->VisibleDates(from, to); }
  // Overlays: the switch and the style reach the labels (a variant's label shows while the
  // style has its bit).
  int ObjectEoD(int on) override;
  std::int32_t SetDrawStyle(std::int32_t style) override;

  // The lines of the cursor legend for an item (null: none under the cursor) in a mode.
  std::vector<std::wstring> LegendLines(const OscItem* it, int mode, int cursorY);
  // The static factory of the panes: the form's series with the short name, else a new overlay
  // series (drawing style 1) declared below `parent` and attached with the two axis names.
  static GraphDSeriesOscT* Factory(const OscRow& row, GraphObject* owner, QevmsgField& parent, GraphForm* form,
                                   const wchar_t* axisX, const wchar_t* axisY);

  // Drawing passes (each skips items outside the view and after the replay cursor).
  void DrawLine(plat::Graphics& gr, GraphLabelOsc& label, const OscLine& line);
  double DrawHistogram(plat::Graphics& gr, GraphLabelOsc& label, const OscHistogram& h);
  void DrawLevel(plat::Graphics& gr, GraphLabelOsc& label, const OscLevel& level);
  void DrawFillZero(plat::Graphics& gr, GraphLabelOsc& label, const OscFillZero& fill);
  void DrawBand(plat::Graphics& gr, GraphLabelOsc& label, const OscBand& band);
  void DrawLineGdi(CDC* dc, GraphLabelOsc& label, const OscLine& line);
  int XOffset() const;
  int XOffset(OscX x) const;
  // The unit's items to draw at their own dates, or (shifted) at the row's shifted dates, in view.
  std::vector<OscItem*> ItemsToDraw(bool shifted, double from, double to) const;
};

using GraphDSeriesOsc = GraphDSeriesOscT<GraphDSeries>;
using GraphDSeriesOscSignal = GraphDSeriesOscT<GraphDSeriesSignal>;
extern template class GraphDSeriesOscT<GraphDSeries>;
extern template class GraphDSeriesOscT<GraphDSeriesSignal>;

// The frame of a series, or null when it is no oscillator.
OscSeriesCore* OscCoreOf(GraphObject* series);
// Makes the series of a row on its base (the caller owns the reference).
GraphDSeries* OscMakeSeries(const OscRow& row, std::int32_t drawStyle = 1);
