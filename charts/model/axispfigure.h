// GraphAxisPFigure: the axes of a point-and-figure chart. The price face counts box rows, the
// time face columns; both scale in whole units with one mark per unit and draw no labels of their
// own (the series queues years and row prices through the label queue).
#pragma once
#include <cstdint>

#include "charts/model/axislinear.h"

enum PFigureType_e : std::int32_t {
  PFT_PRICE = 1,
  PFT_TIME = 2,
};

class GraphAxisPFigure : public GraphAxisLinear {
 public:
  GraphAxisPFigure(PFigureType_e face, const wchar_t* tag);
  ~GraphAxisPFigure() override;

  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void CopyGridProps(QevmsgField& target, int flags) override;
  void PasteGridProps(QevmsgField& pasted, int flags) override;
  int RecalcLayout(DWORD mask, int force) override { return GraphAxisLinear::RecalcLayout(mask, force); }
  void DoDraw(CDC* dc, plat::Graphics& g) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  AxisPage BuildPage() override;
  void Encode(double value, std::wstring& text) override;
  void SetSize(int position, int originX, int originY, int length, int depth) override {
    GraphAxisLinear::SetSize(position, originX, originY, length, depth);
  }
  int RecalcLayout_Scale() override;
  int IsPFigure() override { return 1; }

  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_Price(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_Time(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);

  void DoScaling_Price();
  void DoScaling_Time();
  void DoDraw_Time(CDC* dc, plat::Graphics& g);
  void DoDraw_Price(CDC* dc, plat::Graphics& g) { DoDraw_Time(dc, g); }
  void RenderAxisSafe() { m_style = m_style.Get() | kStyle; }

  PFigureType_e GetFace() const { return m_face; }
  AxisPage BuildPage_Price();
  AxisPage BuildPage_Time();
  QevmsgField& PFigureNode() { return m_nodePFigure; }

 private:
  static constexpr DWORD kStyle = AXIS_STYLE_LABELS | AXIS_STYLE_LANDSCAPE | AXIS_STYLE_TITLE;
  void DoScaling(bool price);

  PFigureType_e m_face;
  QevmsgField m_nodePFigure;
};
