// GraphLabelPFigure: the legend label of the point-and-figure series. It names the series and its
// box method and stores the series' settings (reversals, manual and percent sizes, box colours);
// the box font is stored once for the whole chart stack.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "charts/series/base/graphlabel.h"

class GraphDSeriesPFigure;

class GraphLabelPFigure : public GraphLabel {
 public:
  explicit GraphLabelPFigure(GraphDSeriesPFigure* series);
  ~GraphLabelPFigure() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& tree, int flags) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  QevmsgField& r_GridProps() override { return m_nodeOwn; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  static std::span<const LabelMenuItem> ContextMenu();
  wxMenu* DoContextMenu(wxWindow*, const CPoint&) override { return LoadMenu(ContextMenu()); }

  // The legend text by the series' box method (empty for an unknown method).
  std::wstring TitleText() const;
  COLORREF ColorUp() const { return m_colorUp.Get(); }
  COLORREF ColorDown() const { return m_colorDown.Get(); }
  Zypc_vBlob<LOGFONTcrx>& BoxFont() { return m_fontBox; }
  double ManualSize() const { return m_dManualSize.Get(); }
  double PercentSize() const { return m_dPercentSize.Get(); }
  std::uint32_t Reversals() const { return m_nReversals.Get(); }

  static double ClampPercentSize(double v) { return v < 0.01 ? 0.01 : v > 5.2 ? 5.2 : v; }
  static double ClampManualSize(double v) { return v < 0.01 ? 0.01 : v > 10000000.0 ? 10000000.0 : v; }

 private:
  GraphDSeriesPFigure* Series() const;
  QevmsgField m_nodeOwn;
  Zypc_vBlob<LOGFONTcrx> m_fontBox;
  ZYPDWORD m_colorUp{0};
  ZYPDWORD m_colorDown{255};
  Zypdouble m_dManualSize{1.0};
  Zypdouble m_dPercentSize{0.5};
  Zypuint32 m_nReversals{3};
  double m_dLastValue = 0.0;
};
