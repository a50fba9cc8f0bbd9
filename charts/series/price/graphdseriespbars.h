// GraphDSeriesPBars: how far each bar's close moved from the previous close, as a price or a
// percent change, drawn as bars from a zero line or as a line, with the age of each move.
// GraphLabelPBars: its legend label, settings, page and menu.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"

// The style numbers share 1 and 2 with the calculation types below but mean something else: DoDraw
// switches on the style, ValueOf tests the calculation type.
enum DrawStylePBars_e : std::int32_t { DSPBARS_LINE = 1, DSPBARS_BARS = 2 };
constexpr std::int32_t PBARS_PERCENT = 1;
constexpr std::int32_t PBARS_PRICE = 2;

constexpr UINT ID_PBARS_OPPOSING = 32979;
constexpr UINT ID_PBARS_PRICE = 32976;
constexpr UINT ID_PBARS_PERCENT = 32977;
constexpr UINT ID_PBARS_BAR = 32978;
constexpr UINT ID_PBARS_LINE = 32980;

// Extends a price item with results that RecalcDSetPUnits fills in; until it has run, both changes
// are missing and the age is 0.
class PBarsItem : public GraphDSet {
 public:
  double percentChange = GDSET_MISSING;
  double priceChange = GDSET_MISSING;
  std::int32_t PBage = 0;
};

class GraphLabelPBars;

// Holds the items and does the drawing, while pens, brushes and the opposing switch live in the
// label; without a label nothing is drawn and the limits stay missing.
class GraphDSeriesPBars : public GraphDSeries {
 public:
  GraphDSeriesPBars(const wchar_t* tag, DrawStylePBars_e style);
  ~GraphDSeriesPBars() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  // Adds no group of its own and hands back parent, so whatever the caller attaches to the result
  // goes straight under parent.
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd*, CMFCPropertyGridProperty* parent) override {
    return parent;
  }
  void RecalcDSetPUnits(int unit) override;
  void SummariseLimitsX(double xmin, double xmax, double& ymin, double& ymax) override;
  void AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                   double volume) override;
  CPoint DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) override;
  double GetValue_d(const wchar_t* name, int unit, int index) override;
  std::int32_t GetValue_i(const wchar_t* name, int unit, int index) override;

  // The three passes return the label's last value, which is also the result when there are no
  // axes; without a label they return 0.
  double DoDraw_OppBars(CDC* dc, plat::Graphics& gr, GraphLabelPBars* label);
  double DoDraw_Lines(CDC* dc, plat::Graphics& gr, GraphLabelPBars* label);
  double DoDraw_Bar(CDC* dc, plat::Graphics& gr, GraphLabelPBars* label);

  GraphLabelPBars* GetLabel();
  QevmsgField& r_Properties() { return m_nodePBars; }
  // The value the passes draw: percent change for calculation type 1, else the price change.
  double ValueOf(const PBarsItem* it) const;

 private:
  // Defined in the .cpp file, so it can be instantiated there alone; moving a caller to another
  // file means moving the definition too.
  template <typename Fn>
  void ForEachDrawn(Fn&& fn);
  QevmsgField m_nodePBars;
};

class GraphLabelPBars : public GraphLabel {
 public:
  explicit GraphLabelPBars(GraphDSeriesPBars* series);
  ~GraphLabelPBars() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& field, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  QevmsgField& r_GridProps() override { return m_nodeRoot; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  void OnLabelContextRange(UINT command) override;
  bool OnUpdateLabelContextRange(UINT command, bool& checked) const;
  // The menu's entries in order (resource 4024, pop-up "PBarsLabel(0)").
  static std::span<const LabelMenuItem> ContextMenu();
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override { return LoadMenu(ContextMenu()); }

  LOGPEN PenUp() const { return m_penUp.Get(); }
  LOGPEN PenDown() const { return m_penDown.Get(); }
  LOGPEN PenPBars() const { return m_penPBars.Get(); }
  LOGBRUSHcrx BrushUp() const { return m_brushUp.Get(); }
  LOGBRUSHcrx BrushDown() const { return m_brushDown.Get(); }
  int Opposing() const { return m_bOpposing.Get(); }
  int SetOpposing(int on) { return m_bOpposing = on, m_bOpposing.Get(); }
  double GetLastValue() const { return m_dLastValue; }
  std::int32_t GetLastPBage() const { return m_nLastPBage; }
  void SetLast(double v, std::int32_t age) { m_dLastValue = v, m_nLastPBage = age; }
  // Changes the value alone, so the age stays as the last SetLast left it; the line pass uses this
  // one.
  void SetLastValue(double v) { m_dLastValue = v; }

 private:
  // The unchecked cast holds as long as GetDSeries returns the GraphDSeriesPBars given to the
  // constructor.
  GraphDSeriesPBars* Series() const { return static_cast<GraphDSeriesPBars*>(GetDSeries()); }
  QevmsgField m_nodeRoot, m_nodeBars, m_nodeOppBars, m_nodeLines;
  ZYPDWORD m_colorLineUp{0}, m_colorLineDown{255};
  Zypint32 m_nLineWidth{1};
  ZYPDWORD m_colorBarsUp{0}, m_colorBarsDown{255};
  Zypint32 m_nBarsWidth{2};
  Zypc_vBlob<LOGBRUSHcrx> m_brushUp, m_brushDown;
  Zypc_vBlob<LOGPEN> m_penUp, m_penDown, m_penPBars;
  // On by default, so falls are drawn on the opposite side of the zero line and the range is
  // symmetric about it.
  ZYPBOOL m_bOpposing{1};
  // Starts at 0, which the passes return until a first value is drawn.
  double m_dLastValue = 0.0;
  std::int32_t m_nLastPBage = 0;
};
