// GraphDSeriesSignal: the base of the oscillator series that can draw a signal line, a moving
// average (exponential or simple) of their own calculated values, with the area between the two
// lines shaded by which one is on top. GraphLabelSignal is the line's label ("Signal"): it owns
// the average kind, the periods, the pen and the two shading brushes.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>

#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"

class GraphLabelSignal;

// Context commands of the signal line (menu 4069).
constexpr UINT ID_SIGNAL_LINE = 33134;
constexpr UINT ID_SIGNAL_SMA = 33129;
constexpr UINT ID_SIGNAL_EMA = 33128;

// The item of every signal-line series.
struct SignalItem : GraphDSet {
  double calc = GDSET_MISSING;    // the oscillator's value of the bar
  double signal = GDSET_MISSING;  // the signal line's value of the bar
};

class GraphDSeriesSignal : public GraphDSeries {
 public:
  GraphDSeriesSignal(const wchar_t* tag, std::int32_t calcType, std::int32_t drawStyle, int signalsOffered);
  ~GraphDSeriesSignal() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override {
    (void)pane;
    return parent;
  }
  CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd* pane,
                                                      CMFCPropertyGridProperty* parent) override;
  double GetValue_d(const wchar_t* name, int unit, int offset) override;
  std::int32_t GetValue_i(const wchar_t* name, int unit, int offset) override;
  std::int32_t GetParam_i(const wchar_t* name) override;
  std::int32_t SetConfig_i(const wchar_t* name, std::int32_t value) override;
  double GetLastValue(const wchar_t* name) override;
  double MapDate2value(double date, const wchar_t* name) override;
  void OnDSeriesContextRange(UINT command) override;
  // Enabled state and check mark of a context command.
  bool OnUpdateDSeriesContextRange(UINT command, bool& checked) const;

  // The form's "Signal" label; made and attached when the line is on and there is none yet.
  GraphLabelSignal* SelectLabelSignal();
  // The line's values for one unit, from the calculated values already in place.
  void RecalcDSet_Signaline(int unit);
  void DoDraw_Signaline(CDC* dc, plat::Graphics& gr);
  std::uint32_t GetSmoothing() const { return m_nSmoothing.Get(); }
  std::uint32_t SetSmoothing(std::uint32_t n);
  double GetSmoothingAlpha() const { return m_dSmoothingAlpha.Get(); }
  int IsSignaline() const { return m_bSignaline.Get() != 0; }
  QevmsgField& r_SignalProps() { return m_nodeSignal; }

 protected:
  QevmsgField m_nodeSignal;
  Zypint32 m_bSignaline{0};
  ZYPDWORD m_nSmoothing{1};
  Zypdouble m_dSmoothingAlpha{0.5};

 private:
  GraphLabelSignal* FindLabelSignal() const;
  void SwitchChanged();
};

class GraphLabelSignal : public GraphLabel {
 public:
  explicit GraphLabelSignal(GraphDSeriesSignal* series);
  ~GraphLabelSignal() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& field, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  QevmsgField& r_GridProps() override { return m_nodeSignal; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  void ClearState() override { m_dLastSignal = 0.0; }
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override {
    (void)window, (void)pt;
    return LoadMenu(ContextMenu());
  }
  void OnLabelContextRange(UINT command) override;
  bool OnUpdateLabelContextRange(UINT command, bool& checked) const;
  virtual void DoDraw_SignalEMA(CDC* dc, plat::Graphics& gr);
  virtual void DoDraw_SignalSMA(CDC* dc, plat::Graphics& gr);
  // The entries of menu 4069, pop-up "SignalLabel(0)".
  static std::span<const LabelMenuItem> ContextMenu();

  std::int32_t GetSignalType() const { return m_nSignalType.Get(); }
  void SetSignalType(std::int32_t type) { m_nSignalType = type; }
  // Never below 1: a period of 0 would divide by zero.
  std::uint32_t GetPeriods() const;
  void SetPeriods(std::uint32_t n);
  LOGPEN GetPenSignal() const { return m_penSignal.Get(); }
  LOGBRUSHcrx GetBrushShort() const { return m_brushShort.Get(); }
  LOGBRUSHcrx GetBrushLong() const { return m_brushLong.Get(); }
  double GetLastSignal() const { return m_dLastSignal; }
  void SetLastSignal(double v) { m_dLastSignal = v; }
  // The legend's first part as drawn ("Signaline (EMA,15)").
  std::wstring LegendText() const;
  // The page for each kind of signal line; LatchWithZypropsWnd picks one by the signal type.
  CMFCPropertyGridProperty* LatchWithZypropsWnd_SignalEMA(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
    return LatchWithZypropsWnd_Signal(pane, parent, true);
  }
  CMFCPropertyGridProperty* LatchWithZypropsWnd_SignalSMA(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
    return LatchWithZypropsWnd_Signal(pane, parent, false);
  }

 private:
  GraphDSeriesSignal* Series() const { return static_cast<GraphDSeriesSignal*>(GetDSeries()); }
  void DoDraw_Legend(CDC* dc, plat::Graphics& gr);
  CMFCPropertyGridProperty* LatchWithZypropsWnd_Signal(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent,
                                                       bool ema);
  QevmsgField m_nodeSignal;
  Zypint32 m_nSignalType{2};
  Zypuint32 m_nPeriods{15};
  Zypc_vBlob<LOGPEN> m_penSignal;
  Zypc_vBlob<LOGBRUSHcrx> m_brushShort;
  Zypc_vBlob<LOGBRUSHcrx> m_brushLong;
  double m_dLastSignal = 0.0;
};
