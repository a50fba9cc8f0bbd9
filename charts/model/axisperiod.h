// GraphAxisPeriod: the date axis at the bottom of a chart pane. It lays dates out by the pane's
// period unit (daily axes squeeze out the days that are not trading days, coarser axes give every
// period one width), walks the calendar with SPeriodWalker and draws year, quarter, month, week
// and day marks, each with its own font, pen and tic size. Fonts, pens, tic sizes and the masks of
// each period unit live in the "GraphAxisPeriod" node shared by the period axes of a stack.
#pragma once
#include <array>

#include "charts/model/axis.h"

class GraphAxisPeriod : public GraphAxis {
 public:
  GraphAxisPeriod(const wchar_t* tag, unsigned daysInWeek);
  ~GraphAxisPeriod() override = default;

  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void CopyGridProps(QevmsgField& target, int flags) override;
  void PasteGridProps(QevmsgField& pasted, int flags) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  void DoDraw(CDC* dc, plat::Graphics& g) override;
  int IsValid(int flag) const override;
  AxisPage BuildPage() override;
  double WorldValueShift(double date, double n) override;
  double Transform(double date) override;
  double Detransform(double x) override;
  double Descale(double offset) override;
  double Scale2axis(double x) override;
  int Axis2devX(double date, int offset) override;
  double Axis2devX_d(double date, int offset) override;
  int Axis2devY(double date, int offset) override;
  using GraphAxis::Axis2devX;
  using GraphAxis::Axis2devY;
  double Dev2ValueX(int x) override;
  double Dev2ValueY(int y) override;
  int RecalcLayout_Scale() override;
  int RecalcLayout_Titles() override;
  int RecalcLayout_Margins() override;
  void OnDAxisContextRange(UINT command) override;
  void OnUpdateDAxisContextRange(AxisCmdUI& state) override;
  virtual int NegotiateLabels();

  unsigned& DaysinWeek() { return m_days; }
  unsigned DaysinWeek() const { return m_days; }
  int GetPUnits() const { return m_unit; }
  int SetPUnits(int unit);

  // The unit holders, by unit 0 year .. 4 day.
  Zypc_vBlob<LOGPEN>& PeriodPen(int i) { return m_pens[static_cast<std::size_t>(i)]; }
  Zypint32& PeriodTic(int i) { return m_tics[static_cast<std::size_t>(i)]; }
  Zypc_vBlob<LOGFONTcrx>& PeriodFont(int i) { return m_fonts[static_cast<std::size_t>(i)]; }
  QevmsgField& PeriodNode() { return m_nodePeriod; }

  // From now on the annotation mask is this axis' own, stored in its own node, instead of the
  // stack's per-unit mask that every period axis of the tab shares. A pane whose annotations must
  // differ from its neighbours' (VORTEX) calls it before the axis joins the form; afterwards it
  // moves the current value out of the shared item, leaving that item untouched.
  void KeepOwnAnnotations();

  // The shared node's per-unit defaults: annotation and label masks of units 1 to 5.
  static DWORD DefaultAnnoMask(int unit);
  static DWORD DefaultLabelMask(int unit);

 private:
  QevmsgField SharedNode();
  void AnnotateUnit(plat::Graphics& g, double date, DWORD anno, int unit, int width, const plat::GpPen& pen, bool rule);

  QevmsgField m_nodePeriod;
  int m_unit = PU_WEEKLY;
  unsigned m_days;
  std::array<Zypc_vBlob<LOGPEN>, 5> m_pens;
  std::array<Zypint32, 5> m_tics;
  std::array<Zypc_vBlob<LOGFONTcrx>, 5> m_fonts;
  int m_lastMargin = 0, m_lastDepth = 0;
  bool m_ownAnno = false;
  // The coordinate of the scaled minimum, kept while minimum, unit and week stay the same.
  double m_t0Date = axis::kNoValue, m_t0 = 0;
  int m_t0Unit = 0;
  unsigned m_t0Days = 0;
};
