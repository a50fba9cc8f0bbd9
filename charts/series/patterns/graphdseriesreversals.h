// The candlestick-reversal detector of the price pane: every bar of each unit runs through the
// candle kernel; the first pattern found on a bar becomes a pattern object held by that bar. The
// series draws a box around each pattern's bars and, optionally, the EMA of the trend filter, and
// answers scripts. Its masks, EMA period and styles belong to GraphLabelReversals.
//
// Threads: user-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "charts/model/graphsvrdseriesob.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"
#include "charts/series/patterns/candlekernel.h"
#include "charts/series/patterns/patternparts.h"

class GraphDSeriesReversals;
class GraphLabelReversals;
class AxisCmdUI;
using DrawStyleReversals_e = std::int32_t;

class GraphsvrDSeriesobReversals;

// One bar: the price record and what the pass keeps of it.
class ReversalsItem : public GraphDSet, public candle::Bar {
 public:
  ReversalsItem() = default;
  ~ReversalsItem() override;
  ReversalsItem(const ReversalsItem&) = delete;
  ReversalsItem& operator=(const ReversalsItem&) = delete;
  // Held with one reference; releasing detaches it from its series and bars first.
  GraphsvrDSeriesobReversals* pattern = nullptr;
  void DropPattern();
};

class GraphsvrDSeriesobReversals : public GraphsvrDSeriesobPattern {
 public:
  GraphsvrDSeriesobReversals(std::uint32_t type, int bullish);

  GraphDSeriesReversals* AttachDSeries(GraphDSeriesReversals* series);
  void SetReversalItems(ReversalsItem* b0, ReversalsItem* b1, ReversalsItem* b2, ReversalsItem* b3,
                        ReversalsItem* fifth);
  // Forgets the series and the bars (the object may outlive them while a script holds it).
  void Detach();
  int CompareType(const wchar_t* pattern);

  double GetValue_d(const std::wstring& name) override;
  std::int32_t GetValue_i(const std::wstring& name) override;
  std::wstring GetValue_s(const std::wstring& name) override;
  // The pattern's box; 1 when drawn, 0 for an object with a fifth bar or without bars.
  virtual int DoDraw_Ellipse(plat::Graphics& gr, const plat::GpBrush& bull, const plat::GpBrush& bear,
                             const plat::GpPen& pen);
  // The box's rectangle for `DoDraw_Ellipse`, in device pixels; false without bars or axes.
  bool BoxRect(CRect& r) const;
  int ContextHitTest(const CPoint& pt) override;

  std::uint32_t type;
  GraphDSeriesReversals* series = nullptr;
  std::array<ReversalsItem*, 5> items{};
  int BarCount() const;

 protected:
  const GraphDSet* FirstBar() const override;
};

class GraphDSeriesReversals : public GraphDSeriesPatterns {
 public:
  GraphDSeriesReversals(const wchar_t* tag, DrawStyleReversals_e style);
  ~GraphDSeriesReversals() override;

  void CreateGridProps(GraphObject* root, QevmsgField& node) override;
  void AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                   double volume) override;
  int RecalcDSet() override;
  void RecalcDSetPUnits(int unit) override;
  void RemoveAllFittedReversals();
  std::uint32_t Release(int flag = 0) override;
  int ObjectEoD(int on) override;
  void* SelectItem(const CPoint& pt, int mode) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  void SummariseLimitsX(double from, double to, double& yMin, double& yMax) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  void DoDraw_EMA(CDC* dc, plat::Graphics& gr);
  std::vector<std::wstring> LegendLines(const GraphDSet* item, int y, int mode) const override;

  // --- scripts ---
  std::int32_t GetValue_i(const wchar_t* name, int unit, int offset) override;
  std::int32_t GetParam_i(const wchar_t* name) override;
  std::int32_t SetParam_i(const wchar_t* name, std::int32_t value) override;
  // The pattern object a "First", "Last", "Prev" or "Next" walk finds; null when none.
  GraphsvrDSeriesobReversals* GetObjectW(const wchar_t* name, int unit, std::int64_t handle, const wchar_t* request);
  // The same as a script handle of the stack that shows the series; 0 when none.
  std::int64_t GetObject(const wchar_t* name, int unit, std::int64_t handle, const wchar_t* verb) override;

  GraphLabelReversals* GetLabel();
  GraphsvrDSeriesobReversals* Selected() const { return m_pSelected; }
  const std::vector<GraphsvrDSeriesobReversals*>& Drawn() const { return m_drawn; }
  // The items of a unit in list order.
  std::vector<ReversalsItem*> UnitItems(int unit) const;
  void RenderReversalsSeriesSafe();

  // --- pattern pages ---
  struct PatternPage {
    std::uint32_t type;
    bool bullish;
    const wchar_t* set;
    const wchar_t* comboTag;
    const wchar_t* heading;
    const wchar_t* wordWeb;   // in the references' description
    const wchar_t* wordCalc;  // in the calculations' description
    const wchar_t* wiki;      // default addresses, null for none
    const wchar_t* video;
  };
  static std::span<const PatternPage> PatternPages();
  static const PatternPage* FindPage(std::uint32_t type, bool bullish);
  CMFCPropertyGridProperty* LatchWithZypropsWnd_Pattern(const PatternPage& page, CZypropertiesWnd* pane,
                                                        CMFCPropertyGridProperty* parent);

 private:
  std::vector<GraphsvrDSeriesobReversals*> m_drawn;
  GraphsvrDSeriesobReversals* m_pSelected = nullptr;
};

class GraphLabelReversals : public GraphLabelPatterns {
 public:
  explicit GraphLabelReversals(GraphDSeriesReversals* series);
  ~GraphLabelReversals() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& field, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  void ClearState() override {}
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  void OnLabelContextRange(UINT command) override;
  // Enabled state and check mark of a command of the label's menu; false: not this label's.
  bool OnUpdateLabelContextRange(UINT command, bool& enabled, bool& checked) const;
  void OnUpdateLabelContextRange(AxisCmdUI& ui) const;
  // Menu 4026 as the label shows it: only its own series' switch is kept.
  std::vector<LabelMenuItem> ContextMenu() const;
  std::wstring CaptionText() const;

  std::uint32_t BullMask() const { return m_bull.Get(); }
  std::uint32_t BearMask() const { return m_bear.Get(); }
  void SetBullMask(std::uint32_t m) { m_bull = m; }
  void SetBearMask(std::uint32_t m) { m_bear = m; }
  std::uint32_t PeriodsEMA() const { return m_periods.Get(); }
  void SetPeriodsEMA(std::uint32_t n) { m_periods = n; }
  bool EMALine() const { return m_emaLine.Get() != 0; }
  void SetEMALine(bool on) { m_emaLine = on ? 1 : 0; }
  LOGPEN PenBox() const { return m_penBox.Get(); }
  LOGPEN PenEMA() const { return m_penEMA.Get(); }
  GraphDSeriesReversals* Series() const;

 private:
  Zypc_vBlob<LOGPEN> m_penBox;
  Zypc_vBlob<LOGPEN> m_penEMA;
  ZYPDWORD m_bull{candle::kMaskBits};
  ZYPDWORD m_bear{candle::kMaskBits};
  Zypuint32 m_periods{5};
  ZYPBOOL m_emaLine{1};
};
