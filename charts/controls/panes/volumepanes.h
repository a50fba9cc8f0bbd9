// The panes of traded volume and of short positions. Both are members of the indicator pane
// frame with bodies of their own: either may follow a point-and-figure series (then its time
// axis is the point-and-figure one), and the volume pane lays the on-balance-volume overlay over
// itself on command and brings it back when its settings are loaded again.
//
// Threads: user-interface thread only.
#pragma once
#include "charts/controls/panes/indicatorctrl.h"
#include "halvex/holders.h"

class GraphDSeriesPFigure;

const IndicatorRow& PaneRow_Volume();
const IndicatorRow& PaneRow_Shorts();

constexpr UINT ID_VOLUME_OBV = 33579;

class ChartVolumeCtrl : public IndicatorCtrl {
 public:
  explicit ChartVolumeCtrl(const wchar_t* name, GraphDSeriesPFigure* source = nullptr);
  ~ChartVolumeCtrl() override;

  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void BuildCommandTable(ChartCommandTable& table) override;
  // Shows the on-balance-volume overlay and its axis "OBV", or hides both.
  void OnOBV();
  void OnUpdateOBV(ChartCmdUI& ui);
  // The overlay-restoring step of Create on its own.
  void Create_SyncOverlays();
  std::int32_t OBVSwitch() const { return m_obv.Get(); }
  GraphDSeriesPFigure* Source() const { return m_source; }

 protected:
  void BuildHorizontalAxes(GraphForm* f) override;
  GraphDSeries* MakeSeries() override;
  void BeforeMarkups() override { Create_SyncOverlays(); }

 private:
  Zypint32 m_obv{0};
  GraphDSeriesPFigure* m_source = nullptr;
};

class ChartShortsCtrl : public IndicatorCtrl {
 public:
  explicit ChartShortsCtrl(const wchar_t* name, GraphDSeriesPFigure* source = nullptr);
  ~ChartShortsCtrl() override;
  GraphDSeriesPFigure* Source() const { return m_source; }

 protected:
  void BuildHorizontalAxes(GraphForm* f) override;
  GraphDSeries* MakeSeries() override;

 private:
  GraphDSeriesPFigure* m_source = nullptr;
};

// The horizontal axes of a pane that follows a point-and-figure series: the time face named
// "Period" and the plain "Top".
void AttachPFigureTimeAxes(GraphForm* f);
