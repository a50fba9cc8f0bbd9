// The single moving averages of the price pane: a simple (SMA) or exponential (EMA) average of
// the closes, of one period on one period unit, named by a tag such as "SMA020d". The average is
// computed on its own unit only and copied into the most recent bar of every coarser unit, so a
// 20-day average read on a weekly chart shows the last daily value of each week. The pairs are
// made and listed by the moving-average managers (ChartxMAnnnMgr); the label keeps the settings,
// its pen lives with the manager's per-unit list.
// Threads: user-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"
#include "halvex/holders.h"

class AxisCmdUI;

// One bar of any unit with the average and its smoothed value (both missing until computed).
struct SMAnnnItem : GraphDSet {
  double average = GDSET_MISSING;
  double smoothed = GDSET_MISSING;
};

class GraphDSeriesxMAnnn;

class GraphLabelxMAnnn : public GraphLabel {
 public:
  GraphLabelxMAnnn(GraphDSeriesxMAnnn* series, std::uint32_t period, int unit);
  ~GraphLabelxMAnnn() override;

  // --- tags ---
  // "SMA%03i%lc" for kind 1, "EMA%03i%lc" for any other kind.
  static std::wstring FormatMAnnnTag(int kind, std::uint32_t period, int unit);
  // "SMA#%lc" / "EMA#%lc": every average of one kind and unit.
  static std::wstring FormatMAnnnWildcard(int kind, int unit);
  // Kind, period and unit of a tag (case matters); false when it is none.
  static bool ParseMAnnnTag(const std::wstring& tag, int& kind, int& period, int& unit);
  // 'y' 'q' 'm' 'w' 'd' for units 1 to 5, '?' otherwise; and back (0 for any other letter).
  static wchar_t UnitLetter(int unit);
  static int UnitOfLetter(wchar_t c);
  // "Year" ... "Day" for units 1 to 5, empty otherwise.
  static const wchar_t* UnitNodeName(int unit);
  // The pen a new average of that period gets (colour by period, else black).
  static LOGPENcrx DefaultPen(std::uint32_t period);

  // --- GraphObject / GraphLabel ---
  void CreateGridProps(GraphObject* root, QevmsgField& seriesNode) override;
  void PasteGridProps(QevmsgField& tree, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  QevmsgField& r_GridProps() override { return m_node; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  void ClearState() override { m_lastValue = 0.0; }
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  void OnLabelContextRange(UINT command) override;
  void OnObjectCopy() override;
  int OnUpdateObjectPaste(std::wstring* commandText) override;
  void OnObjectPaste() override;
  // Enabled, checked and the item's text of a pop-up command (false: disabled).
  bool OnUpdateLabelContextRange(UINT command, bool& checked, std::wstring* text) const;
  void OnUpdateLabelContextRange(AxisCmdUI& ui) const;
  // The tree the copy puts on the clipboard: the label's node with the pen as "PenMAnnn".
  QevmsgField MakeCopy();

  // --- settings ---
  int Kind() const;
  std::uint32_t Mask() const { return m_mask.Get(); }
  std::int32_t Units() const { return m_units.Get(); }
  std::uint32_t Periods() const { return m_periods.Get(); }
  std::uint32_t SkipsLimit() const { return m_skips.Get(); }
  std::uint32_t SmoothPeriods() const { return m_smoothPeriods.Get(); }
  std::uint32_t SmoothEoD() const { return m_smoothEoD.Get(); }
  LOGPENcrx Pen() const { return m_pen.Get(); }
  void SetPen(const LOGPENcrx& p) { m_pen = p; }
  void SetMask(std::uint32_t m) { m_mask = m; }
  void SetPeriods(std::uint32_t p) { m_periods = p; }
  void SetSkipsLimit(std::uint32_t s) { m_skips = s; }
  void SetSmoothPeriods(std::uint32_t s) { m_smoothPeriods = s; }
  void SetSmoothEoD(std::uint32_t s) { m_smoothEoD = s; }
  double LastValue() const { return m_lastValue; }
  void SetLastValue(double v) { m_lastValue = v; }
  QevmsgField& PenItem() { return m_pen.Item(); }

 private:
  QevmsgField m_node;
  Zypuint32 m_mask;
  Zypint32 m_units;
  Zypuint32 m_periods;
  Zypuint32 m_skips{1};
  Zypuint32 m_smoothPeriods{25};
  Zypuint32 m_smoothEoD{0};
  Zypc_vBlob<LOGPENcrx> m_pen;
  double m_lastValue = 0.0;
  int m_kind;
};

class GraphDSeriesxMAnnn : public GraphDSeries {
 public:
  GraphDSeriesxMAnnn(int kind, std::uint32_t period, int unit);
  ~GraphDSeriesxMAnnn() override;

  // A series for a stored node named by a tag (bound to it), or null when the name is none.
  static GraphDSeriesxMAnnn* Factory(QevmsgField node);

  // --- GraphObject / GraphDSeries ---
  void CreateGridProps(GraphObject* owner, QevmsgField& parent) override { CreateGridProps(owner, parent, nullptr); }
  virtual void CreateGridProps(GraphObject* owner, QevmsgField& parent, const LOGPENcrx* pen);
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  int ObjectEoD(int on) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd*, CMFCPropertyGridProperty* parent) override {
    return parent;
  }
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_MAnnn(const wchar_t* name, CZypropertiesWnd* pane,
                                                              CMFCPropertyGridProperty* parent);
  void RecalcDSetPUnits(int unit) override;
  void SummariseLimitsX(double from, double to, double& yMin, double& yMax) override;
  void AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                   double volume) override;
  CPoint DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) override;
  double GetValue_d(const wchar_t* name, int unit, int offset) override;
  std::int32_t GetParam_i(const wchar_t* name) override;
  double GetLastValue(const wchar_t* name) override;
  virtual QevmsgField& r_Properties() { return m_node; }
  virtual void OnDSeriesRange(UINT command);
  virtual void OnUpdateDSeriesRange(AxisCmdUI& ui);

  // --- calculation ---
  void RecalcDSet_SMA(int unit);
  void RecalcDSet_EMA(int unit);
  void RecalcDSet_Smoothing(int unit, GraphLabelxMAnnn* label);
  // The lines of the cursor legend at an item (null: none) in a mode.
  std::vector<std::wstring> LegendLines(const SMAnnnItem* it, int mode, int cursorY);

  int IsSMAnnn() const { return GetCalcType() == 1; }
  int IsEMAnnn() const { return GetCalcType() == 2; }
  std::uint32_t Periods() const { return m_periods.Get(); }
  std::uint32_t CUnits() const { return m_cunits.Get(); }
  GraphLabelxMAnnn* Label() const;
  // The items of one unit in list order.
  std::vector<SMAnnnItem*> Items(int unit) const;

 private:
  void Normalise();
  void EnsureOwnLabel();
  void Recalc(int unit, bool exponential);
  void DoDraw_SMA(plat::Graphics& gr, GraphLabelxMAnnn& label);

  QevmsgField m_node;
  Zypuint32 m_periods;
  Zypuint32 m_cunits;
  std::vector<double> m_closes, m_values;  // scratch of a recalculation
};
