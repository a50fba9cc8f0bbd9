// OscHostPane: a generic pane for any oscillator row, a fixture of the rows' tests and benchmarks
// (test support, not part of the program, whose panes are in charts/controls/panes). A form named by the
// short name with the period axis "Period" at the bottom, an axis "Top", a linear value axis
// named and titled by the short name on the right, and the row's series; the label's commands
// are direct calls.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>

#include "charts/controls/chartctrl.h"
#include "charts/model/axisperiod.h"
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

class GraphOHLCvsDSet;

// Commands of the oscillators' label pop-ups and pane.
constexpr UINT ID_OSC_BUYSIGNALS = 32827;
constexpr UINT ID_OSC_SELLSIGNALS = 32828;
constexpr UINT ID_OSC_SMOOTHING = 32829;
constexpr UINT ID_OSC_COPY = 33182;
constexpr UINT ID_OSC_PASTE = 33183;

class OscHostPane : public ChartCtrl {
 public:
  // Builds the form of `rect` (0, 0, 800, 250 when null) with the row's series in drawing style
  // `drawStyle`, its nodes below the pane's property tree, which starts as a copy of `stored`
  // (a tree kept from an earlier session, or none).
  OscHostPane(const OscRow& row, const RECT* rect = nullptr, std::int32_t drawStyle = 1,
              const QevmsgField& stored = QevmsgField());
  ~OscHostPane() override;

  const OscRow& Row() const { return *m_row; }
  GraphDSeries* Series() const { return m_series; }
  OscSeriesCore* Core() const { return OscCoreOf(m_series); }
  GraphLabelOsc* Label() const;
  GraphAxisPeriod* PeriodAxis() const { return m_period; }
  GraphAxis* ValueAxis() const { return m_value; }

  // Feeds the bars of a data set (all units) and marks the series for recalculation.
  void AttachBars(GraphOHLCvsDSet* set);
  // Recalculates all five units now and selects `unit`.
  void Recalculate(int unit = PU_DAILY);
  // Shows the dates from..to on the period axis.
  void Show(double from, double to);

  // The label's commands as the pane carries them out (false: not a command of this label),
  // and their enabled state and check mark.
  bool OnLabelCommand(UINT command);
  bool OnUpdateLabelCommand(UINT command, bool& enabled, bool& checked) const;
  UINT PropertiesCommand() const { return m_row->propertiesCommand; }

 private:
  const OscRow* m_row;
  GraphForm* m_form = nullptr;
  GraphAxisPeriod* m_period = nullptr;
  GraphAxis* m_value = nullptr;
  GraphDSeries* m_series = nullptr;  // the form holds the reference
};
