// The generic oscillator pane: form, axes, series and the label's commands.
#include "charts/series/oscillators/tests/oschostpane.h"

#include "charts/model/axislinear.h"
#include "charts/model/ohlcvsdset.h"

// Keeps a pointer to `row`, so the row must outlive the pane. The property tree is filled first,
// then the form and its axes are made, and the series is attached last because it refers to its
// axes by name.
OscHostPane::OscHostPane(const OscRow& row, const RECT* rect, std::int32_t drawStyle, const QevmsgField& stored)
    : ChartCtrl(row.shortName, row.shortName), m_row(&row) {
  mainSeriesName = row.shortName;
  QevmsgField& props = r_GridProps();
  // The stored tree is copied before the form and the series create their nodes in `props`, so
  // both are handed the earlier values.
  if (!stored.IsVoid()) {
    props.r_Attr().CopyFrom(stored.r_Attr());
    props.r_Desc().CopyFrom(stored.r_Desc());
  }
  const CRect r = rect ? CRect(*rect) : CRect(0, 0, 800, 250);
  m_form = new GraphForm(row.shortName, r);
  m_form->CreateGridProps(nullptr, props);
  m_form->m_ePUnits = PU_DAILY;
  // The cast is unchecked and relies on the form making a GraphAxisPeriod for the name "Period".
  m_period = static_cast<GraphAxisPeriod*>(m_form->AttachAxis(L"Period", GS_BOTTOM, 0));
  m_period->SetPUnits(PU_DAILY);
  m_form->AttachAxis(L"Top", GS_TOP, 0);
  auto* value = new GraphAxisLinear(row.shortName, 0);
  // The name goes in as an argument, so a percent sign in it is not read as a format.
  value->SetTitle(L"%s", row.shortName);
  m_value = m_form->AttachAxis(value, GS_RIGHT, 0);
  m_series = OscMakeSeries(row, drawStyle);
  m_series->CreateGridProps(this, props);
  // Both names must equal those the axes were attached under above.
  m_form->AttachDSeries(m_series, L"Period", row.shortName);
  m_series->Release();  // the form keeps its own reference
  AttachForm(m_form);
  SetObjectRect(r);
}

OscHostPane::~OscHostPane() = default;

GraphLabelOsc* OscHostPane::Label() const { return Core() ? Core()->Label() : nullptr; }

void OscHostPane::AttachBars(GraphOHLCvsDSet* set) {
  m_series->AttachOHLCvsDSet(set);
  m_series->SetRecalcMask(SERIES_RECALC_DATA, 0);
}

void OscHostPane::Recalculate(int unit) {
  // Sets the mark itself instead of relying on an earlier AttachBars.
  m_series->SetRecalcMask(SERIES_RECALC_DATA, 0);
  m_series->RecalcDSet();
  m_series->SetPUnits(unit);
}

void OscHostPane::Show(double from, double to) {
  // The axis scale and the pane's zoom period get the same range and must be changed together.
  m_period->SetScale(0, from, to);
  SetZoomPeriod(from, to);
}

// Signals and smoothing act on the series and its core, so they are handled before the label is
// required; the remaining commands need one.
bool OscHostPane::OnLabelCommand(UINT command) {
  GraphLabelOsc* label = Label();
  OscSeriesCore* core = Core();
  if (command == ID_OSC_BUYSIGNALS || command == ID_OSC_SELLSIGNALS) {
    if (!m_series->SignalsOffered()) return false;
    if (command == ID_OSC_BUYSIGNALS)
      m_series->SetBuySignals(!m_series->GetBuySignals());
    else
      m_series->SetSellSignals(!m_series->GetSellSignals());
    Invalidate();
    return true;
  }
  if (command == ID_OSC_SMOOTHING && core && core->HasSmoothing()) {
    // A toggle: any nonzero smoothing becomes 0, and 0 becomes 1.
    core->SetSmoothing(core->GetSmoothing() ? 0 : 1);
    Invalidate();
    return true;
  }
  if (!label) return false;
  if (command == ID_OSC_COPY) {
    label->OnObjectCopy();
    return true;
  }
  if (command == ID_OSC_PASTE) {
    label->OnObjectPaste();
    return true;
  }
  if (command == m_row->propertiesCommand) {
    label->DoLabelProperties(this, GOBJ_PROPSCODE, 0);
    return true;
  }
  bool checked = false;
  // Used here only to ask whether the command belongs to the label; the check mark it reports is
  // ignored.
  if (label->OnUpdateLabelContextRange(command, checked)) {
    label->OnLabelContextRange(command);
    Invalidate();
    return true;
  }
  return false;
}

// Tests the commands under the same conditions as OnLabelCommand, so a change to one belongs in
// the other too.
bool OscHostPane::OnUpdateLabelCommand(UINT command, bool& enabled, bool& checked) const {
  enabled = checked = false;
  GraphLabelOsc* label = Label();
  if (command == ID_OSC_BUYSIGNALS || command == ID_OSC_SELLSIGNALS) {
    if (!m_series->SignalsOffered()) return false;
    enabled = true;
    checked = (command == ID_OSC_BUYSIGNALS ? m_series->GetBuySignals() : m_series->GetSellSignals()) != 0;
    return true;
  }
  if (command == ID_OSC_SMOOTHING && Core() && Core()->HasSmoothing()) {
    enabled = true;
    checked = Core()->GetSmoothing() != 0;
    return true;
  }
  if (!label) return false;
  if (command == ID_OSC_COPY || command == m_row->propertiesCommand) {
    enabled = true;
    return true;
  }
  if (command == ID_OSC_PASTE) {
    // Returns true even when pasting is impossible: the command is still the label's, only
    // disabled.
    enabled = label->OnUpdateObjectPaste(nullptr) != 0;
    return true;
  }
  // `enabled` briefly receives the check mark, which is moved to `checked` before `enabled` is set
  // to true.
  if (label->OnUpdateLabelContextRange(command, enabled)) {
    checked = enabled;
    enabled = true;
    return true;
  }
  return false;
}
