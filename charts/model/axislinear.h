// The value axes: GraphAxisLinear (a step table of 10, 5, 4, 2.5, 2 and 1 times a power of ten, at
// most 60 pixels a label) and GraphAxisLog10 (the linear axis, or decades with their multiples and
// tenths). Fonts, pens and tic sizes live in "GraphAxisPS1", shared by the value axes of a stack.
#pragma once
#include "charts/model/axis.h"

class GraphAxisLinear : public GraphAxis {
 public:
  GraphAxisLinear(const wchar_t* tag, int synchronised);
  ~GraphAxisLinear() override = default;

  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void CopyGridProps(QevmsgField& target, int flags) override;
  void PasteGridProps(QevmsgField& pasted, int flags) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  void DoDraw(CDC* dc, plat::Graphics& g) override;
  AxisPage BuildPage() override;
  int Axis2devX(double value, int offset) override;
  int Axis2devY(double value, int offset) override;
  using GraphAxis::Axis2devX;
  using GraphAxis::Axis2devY;
  int RecalcLayout_Scale() override;
  void Annotations() {}

  double MinorStep() const { return m_dMinorStep; }
  QevmsgField& LinearNode() { return m_nodeLinear; }
  Zypc_vBlob<LOGFONTcrx>& TitleFontExtra() { return m_fontTitleExtra; }

 protected:
  // The linear scale of the view limits; 1 when the scale changed or there is none.
  int ScaleLinear(double oldUnitsPerDevice);
  // Flips the scale of a flipped main or extra value axis.
  void ApplyFlip();
  void DrawLinear(CDC* dc, plat::Graphics& g);

  QevmsgField m_nodeLinear;
  double m_dMinorStep = 0;
};

class GraphAxisLog10 : public GraphAxisLinear {
 public:
  GraphAxisLog10(const wchar_t* tag, int synchronised);
  ~GraphAxisLog10() override = default;

  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void CopyGridProps(QevmsgField& target, int flags) override;
  void PasteGridProps(QevmsgField& pasted, int flags) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  void DoDraw(CDC* dc, plat::Graphics& g) override;
  AxisPage BuildPage() override;
  double Transform(double v) override;
  double Dev2ValueY(int y) override;
  double Device2worldY(int y) override;
  std::wstring GetNextLabel(LabelCursor*& position) override;
  int RecalcLayout_Scale() override;
  void OnDAxisContextRange(UINT command) override;
  void OnUpdateDAxisContextRange(AxisCmdUI& state) override;

  int Log10Subclass(int on);
  int GetLog10Subclass() const { return m_mode.Get() ? 1 : 0; }
  // True while the scale is logarithmic: the mode is on and the range lies above 0. Otherwise a
  // logarithmic axis draws its range linearly.
  bool IsLogScale() const { return m_bLogScale; }
  QevmsgField& LogNode() { return m_nodeLog; }

 private:
  QevmsgField m_nodeLog;
  ZYPBOOL m_mode{FALSE};
  Zypc_vBlob<LOGPEN> m_penAnno3;
  Zypint32 m_ticAnno3{2};
  bool m_bLogScale = false;
};
