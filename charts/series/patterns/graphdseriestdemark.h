// The DeMark series of the price pane: setups, then countdowns or combo counts, counted bar by bar
// and written as characters above and below the price bars. Its look-backs, targets, options,
// pens and fonts belong to GraphLabelTDemark.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"
#include "charts/series/patterns/tdkernel.h"

class AxisCmdUI;
using DrawStyleTDemark_e = std::int32_t;

class TDemarkItem : public GraphDSet, public tdemark::Marks {
 public:
  double average = GDSET_MISSING;  // never computed
};

class GraphLabelTDemark;

class GraphDSeriesTDemark : public GraphDSeries {
 public:
  GraphDSeriesTDemark(const wchar_t* name, DrawStyleTDemark_e style);
  ~GraphDSeriesTDemark() override;

  void CreateGridProps(GraphObject* root, QevmsgField& node) override;
  void AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                   double volume) override;
  void RecalcDSetPUnits(int unit) override;
  // Each works on the bars of `unit` (the unit being recalculated).
  void RecalcDSet_Countdown(GraphLabelTDemark& label, int unit);
  void RecalcDSet_Combo(GraphLabelTDemark& label, int unit);
  void RecalcDSet_MAverage(GraphLabelTDemark& label, int unit);
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  CPoint DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) override;
  std::vector<std::wstring> LegendLines(const TDemarkItem* item, int y, int mode) const;
  int ObjectEoD(int on) override;
  void SummariseLimitsX(double from, double to, double& yMin, double& yMax) override;

  std::int32_t GetValue_i(const wchar_t* name, int unit, int offset) override;
  double GetValue_d(const wchar_t* name, int unit, int offset) override;
  std::int32_t GetParam_i(const wchar_t* name) override;

  GraphLabelTDemark* GetLabel();
  std::vector<TDemarkItem*> UnitItems(int unit) const;
  QevmsgField& r_Properties() { return m_nodeOwn; }

 private:
  int UnitOf(int unit) const { return unit == 0 ? m_nPUnits : unit; }
  // The unit's closes and marks, in list order, and back.
  void Gather(int unit, std::vector<TDemarkItem*>& items, std::vector<double>& closes,
              std::vector<tdemark::Marks>& marks) const;
  static void Scatter(std::span<TDemarkItem* const> items, std::span<const tdemark::Marks> marks);
  QevmsgField m_nodeOwn;
};

class GraphLabelTDemark : public GraphLabel {
 public:
  explicit GraphLabelTDemark(GraphDSeriesTDemark* series);
  ~GraphLabelTDemark() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& field, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  QevmsgField& r_GridProps() override { return m_nodeOwn; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  int IsOverlay() const override { return 1; }
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  void OnLabelContextRange(UINT command) override;
  bool OnUpdateLabelContextRange(UINT command, bool& enabled, bool& checked) const;
  void OnUpdateLabelContextRange(AxisCmdUI& ui) const;
  static std::span<const LabelMenuItem> ContextMenu();
  // The title by mode; with none of the mode bits the countdown mode is stored first.
  std::wstring TitleText();

  std::uint32_t Options() const { return m_options.Get(); }
  void SetOptions(std::uint32_t o) { m_options = o; }
  // The targets are held to what the glyph table can show (1..19).
  std::uint32_t SetupLB() const { return m_setupLB.Get(); }
  std::uint32_t Setup() const { return tdemark::HoldTarget(m_setup.Get()); }
  std::uint32_t CountdownLB() const { return m_countLB.Get(); }
  std::uint32_t Countdown() const { return tdemark::HoldTarget(m_count.Get()); }
  std::uint32_t ComboLB() const { return m_comboLB.Get(); }
  std::uint32_t Combo() const { return tdemark::HoldTarget(m_combo.Get()); }
  void SetPeriods(std::uint32_t setupLB, std::uint32_t setup, std::uint32_t countLB, std::uint32_t count,
                  std::uint32_t comboLB, std::uint32_t combo);
  LOGPEN PenSetup() const { return m_penSetup.Get(); }
  LOGPEN PenBuildup() const { return m_penBuildup.Get(); }
  LOGPEN PenCombo() const { return m_penCombo.Get(); }
  LOGPEN PenCountdown() const { return m_penCountdown.Get(); }
  LOGFONTcrx FontTags() const { return m_fontTags.Get(); }
  LOGFONTcrx FontCount() const { return m_fontCount.Get(); }
  LOGFONTcrx FontCombo() const { return m_fontCombo.Get(); }
  GraphDSeriesTDemark* Series() const;

 private:
  void HoldTargets();
  QevmsgField m_nodeOwn;
  Zypc_vBlob<LOGPEN> m_penSetup, m_penCombo, m_penCountdown, m_penBuildup;
  Zypc_vBlob<LOGFONTcrx> m_fontTags, m_fontCount, m_fontCombo;
  ZYPDWORD m_options{10};
  Zypuint32 m_setupLB{4}, m_setup{9}, m_countLB{2}, m_count{13}, m_comboLB{2}, m_combo{13};
};
