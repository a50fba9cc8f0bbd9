// The harmonic-pattern detector of the price pane: a percentage zigzag over the bars of each unit,
// whose confirmed swings are fitted by the kinds its label enables. Every completed fit becomes a
// pattern object held by its X bar and a fitted harmonic tool in a container of the series' own,
// which the series paints itself with the zigzag and its labels. The parameters belong to
// GraphLabelHarmonics.
//
// The fitted tools are detector output, rebuilt on every pass: their container keeps them on a
// node that is never part of the chart's stored tree, and names them without a limit. The tools
// themselves sit above the series: they hand the series the maker of a fitted tool when they
// register their kinds (GraphDSeriesHarmonics::SetFittedHToolMaker), and the series holds each
// through the pane's view of a harmonic tool (GraphPaneHTool).
//
// Threads: user-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "charts/model/graphcontainers.h"
#include "charts/model/graphsvrdseriesob.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"
#include "charts/series/patterns/patternparts.h"
#include "charts/series/patterns/htoolalgo.h"

class GraphDSeriesHarmonics;
class GraphLabelHarmonics;
class AxisCmdUI;
using DrawStyleHarmonics_e = std::int32_t;

class GraphsvrDSeriesobHarmonic;

// One bar.
class HarmonicsItem : public GraphDSet {
 public:
  HarmonicsItem() = default;
  ~HarmonicsItem() override;
  HarmonicsItem(const HarmonicsItem&) = delete;
  HarmonicsItem& operator=(const HarmonicsItem&) = delete;
  double zigzag = GDSET_MISSING;  // the price as a pivot; missing for no pivot
  // The pattern whose X is this bar, held with one reference.
  GraphsvrDSeriesobHarmonic* pattern = nullptr;
  void DropPattern();
};

class GraphsvrDSeriesobHarmonic : public GraphsvrDSeriesobPattern {
 public:
  GraphsvrDSeriesobHarmonic(HToolItem_e kind, int bullish);
  ~GraphsvrDSeriesobHarmonic() override;

  GraphDSeriesHarmonics* AttachDSeries(GraphDSeriesHarmonics* series);
  void SetHarmonicsItems(HarmonicsItem* x, HarmonicsItem* a, HarmonicsItem* b, HarmonicsItem* c, HarmonicsItem* d);
  // Takes the tool (its reference passes to the object).
  void SetTool(GraphPaneHTool* tool);
  GraphPaneHTool* Tool() const { return m_tool; }
  // Forgets the series and the bars (a script may hold the object longer).
  void Detach();

  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  int ContextHitTest(const CPoint& pt) override;
  std::int32_t GetValue_i(const std::wstring& name) override;
  std::wstring GetValue_s(const std::wstring& name) override;
  // Draws nothing: a fitted object has all five points.
  virtual int DoDraw_Ellipse(plat::Graphics& gr, const plat::GpBrush& bull, const plat::GpBrush& bear,
                             const plat::GpPen& pen);

  HToolItem_e kind;
  GraphDSeriesHarmonics* series = nullptr;
  std::array<HarmonicsItem*, 5> items{};

 protected:
  const GraphDSet* FirstBar() const override;

 private:
  GraphPaneHTool* m_tool = nullptr;
};

// The detector's own container of fitted tools.
class GraphFormHToolsFitted : public GraphFormHTools {
 public:
  explicit GraphFormHToolsFitted(const wchar_t* tag);
  // Binds the container to a node of its own, outside the given tree.
  void CreateGridProps(GraphObject* parent, QevmsgField& tree) override;
  // prefix[0000], prefix[0001], ...: a new number for every call until the container is emptied.
  std::wstring NextFittedTag(const wchar_t* prefix);
  // Attaches a tool whose tag NextFittedTag gave: its item is appended to the container's node
  // with no search for an earlier one of that tag.
  template <typename Tool>
  void AttachFitted(Tool* tool) {
    QevmsgField own(m_nodeOwn);
    tool->DeclareNewItem(own);
    AttachItem(tool);
  }
  int RemoveAll();

 private:
  QevmsgField m_detached{L"Harmonics"};
  std::uint64_t m_next = 0;
};

// A completed fit's tool as the harmonic tools make it.
struct FittedHTool {
  GraphPaneHTool* tool = nullptr;  // with its creation reference
  std::wstring name;               // the tool's pattern type name
  bool holdsSeries = false;        // the tool found the series on its form and holds a reference
};

class GraphDSeriesHarmonics : public GraphDSeriesPatterns {
 public:
  // Makes the tool of the fit's direction and kind (container tag "HTools", the given tag): maps
  // it to the series' axes, binds it to the series, appends it to the series' container
  // (AttachFitted), attaches it to the series' form, hands it the fit, and leaves it out of focus
  // and edit.
  using FittedHToolMaker = FittedHTool (*)(GraphDSeriesHarmonics& series, const std::wstring& tag,
                                           const HToolAlgo& fit);
  // Installed by the harmonic tools; until then a completed fit gets a pattern object without a
  // tool.
  static void SetFittedHToolMaker(FittedHToolMaker maker);

  GraphDSeriesHarmonics(const wchar_t* tag, DrawStyleHarmonics_e style);
  ~GraphDSeriesHarmonics() override;

  void CreateGridProps(GraphObject* root, QevmsgField& node) override;
  void AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                   double volume) override;
  int RecalcDSet() override;
  void RecalcDSetPUnits(int unit) override;
  void RemoveAllFittedHTools();
  std::uint32_t Release(int flag = 0) override;
  int ObjectEoD(int on) override;
  void* SelectItem(const CPoint& pt, int mode) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  void SummariseLimitsX(double from, double to, double& yMin, double& yMax) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  std::vector<std::wstring> LegendLines(const GraphDSet* item, int y, int mode) const override;
  // The zigzag label of a pivot against the previous one, by the display options.
  static std::wstring PivotText(const HarmonicsItem& pivot, const HarmonicsItem& previous, std::uint32_t options);

  // --- scripts ---
  std::int32_t GetValue_i(const wchar_t* name, int unit, int offset) override;
  double GetParam_d(const wchar_t* name) override;
  double SetParam_d(const wchar_t* name, double value) override;
  std::int32_t GetParam_i(const wchar_t* name) override;
  std::int32_t SetParam_i(const wchar_t* name, std::int32_t value) override;
  // The pattern object of a "First", "Last", "Prev" or "Next" walk; null when none. `current` is
  // the object the handle names (null for none).
  GraphsvrDSeriesobHarmonic* GetObjectW(const wchar_t* name, int unit, std::int64_t handle, const wchar_t* request,
                                        GraphsvrDSeriesobHarmonic* current);
  std::int64_t GetObject(const wchar_t* name, int unit, std::int64_t handle, const wchar_t* verb) override;

  // --- the pattern factory ---
  GraphsvrDSeriesobHarmonic* HToolFactory(const HToolBullishAlgo& fit);
  GraphsvrDSeriesobHarmonic* HToolFactory(const HToolBearishAlgo& fit);

  GraphLabelHarmonics* GetLabel();
  // The series' item of the unit at the cursor; null while the cursor is unset.
  GraphDSet* CursorItem(int unit);
  GraphFormHToolsFitted* HTools() const { return m_pHTools; }
  GraphsvrDSeriesobHarmonic* Selected() const { return m_pSelected; }
  const std::vector<GraphsvrDSeriesobHarmonic*>& Drawn() const { return m_drawn; }
  std::vector<HarmonicsItem*> UnitItems(int unit) const;
  void RenderHarmonicSeriesSafe();

 private:
  void EnsureHTools();
  template <typename Algo>
  GraphsvrDSeriesobHarmonic* Factory(const Algo& fit, bool bullish);
  GraphFormHToolsFitted* m_pHTools = nullptr;
  GraphForm* m_pHToolsForm = nullptr;  // the form the container was handed to
  std::uint32_t m_fittedRefs = 0;      // references the fitted tools hold on the series
  std::vector<GraphsvrDSeriesobHarmonic*> m_drawn;
  GraphsvrDSeriesobHarmonic* m_pSelected = nullptr;
};

class GraphLabelHarmonics : public GraphLabelPatterns {
 public:
  explicit GraphLabelHarmonics(GraphDSeriesHarmonics* series);
  ~GraphLabelHarmonics() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& field, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  void OnLabelContextRange(UINT command) override;
  // Enabled state and mark of a command of the label's menu; false: not this label's.
  bool OnUpdateLabelContextRange(UINT command, bool& enabled, bool& checked) const;
  void OnUpdateLabelContextRange(AxisCmdUI& ui) const;
  // Menu 4072 as the label shows it: of the three series switches only its own is kept. Pop-ups
  // are rows with a null text and command 1 (bullish) or 2 (bearish).
  std::vector<LabelMenuItem> ContextMenu() const;
  // The legend's lines.
  std::vector<std::wstring> LegendLines() const;

  std::uint32_t BullMask() const { return m_bull.Get(); }
  std::uint32_t BearMask() const { return m_bear.Get(); }
  void SetBullMask(std::uint32_t m) { m_bull = m; }
  void SetBearMask(std::uint32_t m) { m_bear = m; }
  std::uint32_t Options() const { return m_options.Get(); }
  void SetOptions(std::uint32_t o) { m_options = o; }
  double TriggerPc() const { return m_trigger.Get(); }
  double BullTolPc() const { return m_bullTol.Get(); }
  double BearTolPc() const { return m_bearTol.Get(); }
  void SetTriggerPc(double v) { m_trigger = v; }
  void SetBullTolPc(double v) { m_bullTol = v; }
  void SetBearTolPc(double v) { m_bearTol = v; }
  LOGPEN PenBull() const { return m_penBull.Get(); }
  LOGPEN PenBear() const { return m_penBear.Get(); }
  // The fixed zigzag styles.
  const LOGFONTcrx& ZigZagFont() const { return m_zigFont; }
  const LOGPEN& ZigZagBoxPen() const { return m_zigBoxPen; }
  const LOGPEN& ZigZagLinePen() const { return m_zigLinePen; }
  GraphDSeriesHarmonics* Series() const;

 private:
  void Changed();
  Zypc_vBlob<LOGPEN> m_penBull;
  Zypc_vBlob<LOGPEN> m_penBear;
  ZYPDWORD m_bull{0x7FF};
  ZYPDWORD m_bear{0x7FF};
  LOGFONTcrx m_zigFont{};
  LOGPEN m_zigBoxPen{};
  LOGPEN m_zigLinePen{};
  ZYPDWORD m_options{15};
  Zypdouble m_trigger{7.5};
  Zypdouble m_bullTol{5.0};
  Zypdouble m_bearTol{5.0};
};
