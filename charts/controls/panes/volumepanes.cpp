// The volume and short-position panes: their axes with a point-and-figure source, the series,
// the on-balance-volume overlay and its restoring, and their registration by type name.
#include "charts/controls/panes/volumepanes.h"

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/axispfigure.h"
#include "charts/model/graphform.h"
#include "charts/series/price/graphdseriespfigure.h"
#include "charts/series/volume/bars/graphdseriesshorts.h"
#include "charts/series/volume/bars/graphdseriesvolume.h"
#include "charts/series/volume/rows/vol_rows.h"
#include "platform/msgsink.h"

void AttachPFigureTimeAxes(GraphForm* f) {
  auto* time = new GraphAxisPFigure(PFT_TIME, L"Period");
  time->SetTitle(L"%s", L"Non-linear Time (Years)");
  time->SetStyle(4128, 0);
  time->SetAnnotations(1, 0xFFFFFFFE);
  time->SetLabellings(32, 0xFFFFFFDF);
  f->AttachAxis(time, GS_BOTTOM, 0);
  f->AttachAxis(new GraphAxis(L"Top"), GS_TOP, 0);
  if (GraphAxis* top = f->SelectAxis(L"Top")) top->SetStyle(0, 0x3020);
}

namespace {
// The frame's period axis, with style 0x2000 left as it is.
void AttachPeriodAxes(GraphForm* f) {
  auto* period = new GraphAxisPeriod(L"Period", 7);
  period->SetStyle(0x20, 0);
  period->SetAnnotations(0x3, 0);
  f->AttachAxis(period, GS_BOTTOM, 0);
  f->AttachAxis(new GraphAxis(L"Top"), GS_TOP, 0);
  if (GraphAxis* top = f->SelectAxis(L"Top")) top->SetStyle(0, 0x3020);
}
}  // namespace

// --- volume ------------------------------------------------------------------------------------------

ChartVolumeCtrl::ChartVolumeCtrl(const wchar_t* name, GraphDSeriesPFigure* source)
    : IndicatorCtrl(PaneRow_Volume(), name), m_source(source) {
  if (m_source) m_source->AddRef();
}

ChartVolumeCtrl::~ChartVolumeCtrl() {
  if (m_source) m_source->Release();
}

void ChartVolumeCtrl::BuildHorizontalAxes(GraphForm* f) {
  if (m_source)
    AttachPFigureTimeAxes(f);
  else
    AttachPeriodAxes(f);
}

GraphDSeries* ChartVolumeCtrl::MakeSeries() { return new GraphDSeriesVolume(L"Volume", DSVOLUME_BARS, m_source); }

void ChartVolumeCtrl::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  IndicatorCtrl::CreateGridProps(parent, node);
  QevmsgField& own = PropsNodeRef();
  // A stored state wins over the switch's current value.
  m_obv.Bind(own.DeclareItem(L"OBV", m_obv));
  ChartCtrl::CreateGridProps(parent, own);
}

void ChartVolumeCtrl::Create_SyncOverlays() {
  // The stored switch is brought back by the command itself once the window runs its loop; a
  // pane without a window restores nothing.
  if (!GetHandle() || !m_obv.Get()) return;
  m_obv = 0;
  if (HWND h = GetSafeHwnd()) PostMessage(h, WM_COMMAND, ID_VOLUME_OBV, 0);
}

void ChartVolumeCtrl::OnOBV() {
  if (!form) return;
  auto* volume = dynamic_cast<GraphDSeriesVolume*>(form->SelectDSeries(L"Volume"));
  if (!volume) return;
  const bool on = m_obv.Get() == 0;
  // The axis first, so that a new series finds it when attached.
  GraphAxis* axis = form->SelectAxis(L"OBV");
  if (axis || on) {
    if (!axis) {
      auto* made = new GraphAxisLinear(L"OBV", 1);
      made->SetTitle(L"%s", L"OBV-Overlay");
      made->SetStyle(12320, 0);
      made->SetAnnotations(0x3000000, 0);
      made->NSDigitsMin() = 0;
      // Replaces the plain "Right", which does not come back.
      axis = form->AttachAxis(made, 6, 1);
      if (axis) axis->ObjectEoD(0);
    }
    if (axis) axis->ObjectEoD(on ? 1 : 0);
  }
  auto* obv = dynamic_cast<GraphDSeries*>(form->SelectDSeries(L"OBV"));
  if (!obv && on) {
    auto* made = new GraphDSeriesOBV(L"OBV", 1);
    made->SetasOverlay(1);
    made->CreateGridProps(this, PropsNodeRef());
    volume->AppendIntoOHLCv(made);
    form->AttachDSeries(made, L"Period", L"OBV");
    made->Release();
    obv = made;
  }
  if (obv) obv->ObjectEoD(on ? 1 : 0);
  m_obv = on ? 1 : 0;
  RecalcLayout(0x8100, 1);
  if (obv) obv->ObjectEoD(on ? 1 : 0);
  InvalidateChartWnd();
}

void ChartVolumeCtrl::OnUpdateOBV(ChartCmdUI& ui) {
  if (form)
    if (auto* obv = dynamic_cast<GraphDSeries*>(form->SelectDSeries(L"OBV")))
      ui.Enable((obv->StateFlags() & 0x380u) == 0);
  if (m_obv.Get()) ui.SetCheck(1);
}

void ChartVolumeCtrl::BuildCommandTable(ChartCommandTable& t) {
  t.Add(ID_VOLUME_OBV, [this](UINT) { OnOBV(); }, [this](ChartCmdUI& ui) { OnUpdateOBV(ui); });
  IndicatorCtrl::BuildCommandTable(t);
}

// --- short positions ------------------------------------------------------------------------------------

ChartShortsCtrl::ChartShortsCtrl(const wchar_t* name, GraphDSeriesPFigure* source)
    : IndicatorCtrl(PaneRow_Shorts(), name), m_source(source) {
  if (m_source) m_source->AddRef();
}

ChartShortsCtrl::~ChartShortsCtrl() {
  if (m_source) m_source->Release();
}

void ChartShortsCtrl::BuildHorizontalAxes(GraphForm* f) {
  if (m_source)
    AttachPFigureTimeAxes(f);
  else
    AttachPeriodAxes(f);
}

GraphDSeries* ChartShortsCtrl::MakeSeries() { return new GraphDSeriesShorts(L"Shorts", DSSHORTS_BARS, m_source); }
