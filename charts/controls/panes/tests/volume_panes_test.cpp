// The volume and short-position panes without a display: the on-balance-volume overlay and its
// axis, the stored switch, the point-and-figure time axis, the label commands through the pane.
#include <gtest/gtest.h>

#include "charts/controls/panes/tests/panes_fixture.h"
#include "charts/controls/panes/volumepanes.h"
#include "charts/model/axispfigure.h"
#include "charts/model/axisperiod.h"
#include "charts/series/price/graphdseriespfigure.h"
#include "charts/series/volume/bars/graphdseriesshorts.h"
#include "charts/series/volume/bars/graphdseriesvolume.h"

namespace {

// EnumDSeries gives a start position that GetNextDSeries moves on, and a null position ends the
// walk. Counting by tag shows a second series under the same tag, which SelectDSeries could not
// show because it hands back a single object.
int NumSeries(IndicatorCtrl* p, const wchar_t* tag) {
  int n = 0;
  GraphForm* f = p->GetGraphForm();
  for (auto pos = f->EnumDSeries(); pos;)
    if (auto* s = dynamic_cast<GraphDSeries*>(f->GetNextDSeries(pos)); s && s->GetTag() == tag) ++n;
  return n;
}

class VolumePanes : public PanesTest {
 protected:
  // The optional field holds settings that exist before the pane does. The check is an EXPECT
  // because a gtest ASSERT can only be used in a function returning void.
  ChartVolumeCtrl* MakeVolume(QevmsgField* where = nullptr) {
    auto* p = dynamic_cast<ChartVolumeCtrl*>(Make(L"Volume", L"Volume", where));
    EXPECT_NE(nullptr, p);
    return p;
  }
  // A pane made as the point-and-figure tab makes it, with its series as the source.
  template <typename Pane>
  Pane* MakeWithSource(GraphDSeriesPFigure* source) {
    // The source is a constructor argument, so the pane is built here directly and then taken
    // through registration, CreateGridProps and Create by hand.
    auto* p = new Pane(L"PF", source);
    p->SetPUnits(PU_DAILY);
    tab.RegisterTarget(p, static_cast<short>(0xFF81));
    p->CreateGridProps(scanningRoot.get(), node);
    p->Create(0, RECT{0, 0, 150, 80}, nullptr, 20002);
    made.push_back(p);
    return p;
  }
};

}  // namespace

TEST_F(VolumePanes, OBVToggleKeepsOneSeriesAndOneAxisAndRightStaysGone) {
  ChartVolumeCtrl* p = MakeVolume();
  Feed(p);
  GraphForm* f = p->GetGraphForm();
  ASSERT_NE(nullptr, f->SelectAxis(L"Right"));
  EXPECT_EQ(0, p->OBVSwitch());
  EXPECT_EQ(0, State(p, ID_VOLUME_OBV).check);

  // The switch reads 0, so OnOBV takes the "on" path: it attaches the axis first, then fills a new
  // series from the volume series and attaches it to that axis by name.
  p->OnChartCommand(ID_VOLUME_OBV);
  auto* obv = dynamic_cast<GraphDSeries*>(f->SelectDSeries(L"OBV"));
  GraphAxis* axis = f->SelectAxis(L"OBV");
  ASSERT_NE(nullptr, obv);
  ASSERT_NE(nullptr, axis);
  EXPECT_EQ(L"OBV-Overlay", axis->GetTitle());
  EXPECT_EQ(nullptr, f->SelectAxis(L"Right"));
  EXPECT_TRUE(obv->IsOverlay());
  EXPECT_EQ(axis, obv->GetMapAxisY());
  EXPECT_EQ(p->OwnSeries()->GetCount_(), obv->GetCount_());  // the volume series' bars
  EXPECT_TRUE(obv->IsObjectEoD());
  EXPECT_TRUE(axis->IsObjectEoD());
  EXPECT_EQ(1, p->OBVSwitch());
  EXPECT_EQ(1, State(p, ID_VOLUME_OBV).check);

  // Switching off only clears the ObjectEoD flag of both objects and leaves them attached. That is
  // why the two pointers stay usable here and why "Right" does not return.
  p->OnChartCommand(ID_VOLUME_OBV);
  EXPECT_FALSE(obv->IsObjectEoD());
  EXPECT_FALSE(axis->IsObjectEoD());
  EXPECT_EQ(0, p->OBVSwitch());
  EXPECT_EQ(nullptr, f->SelectAxis(L"Right"));

  // The third command must find the hidden pair by name and show it again. The pointers are
  // compared as well as the count, so replacing the series with a new one would fail too.
  p->OnChartCommand(ID_VOLUME_OBV);
  EXPECT_EQ(obv, f->SelectDSeries(L"OBV"));
  EXPECT_EQ(axis, f->SelectAxis(L"OBV"));
  EXPECT_TRUE(obv->IsObjectEoD());
  EXPECT_EQ(1, NumSeries(p, L"OBV"));
  EXPECT_EQ(1, p->OBVSwitch());
  // The switch is stored with the pane's settings.
  EXPECT_EQ(1, p->r_GridProps().SelectItem(L"OBV").c_int());
}

TEST_F(VolumePanes, StoredSwitchWithoutOverlayMakesNothingAndAWindowlessPaneRestoresNothing) {
  // The stored value has to be in place before the pane is made, because CreateGridProps binds the
  // switch to this item and a stored state wins over the initial 0.
  QevmsgField stored(L"Stored");
  QevmsgField pane = stored.DeclareItem(L"Volume", QevmsgData(L"Volume", hvx::kWText2));
  std::int32_t one = 1;
  pane.DeclareItem(L"OBV", QevmsgData(&one, sizeof one, hvx::kInt32));
  // Create_SyncOverlays returns on the null window handle before it resets the switch, so the
  // stored 1 survives the making of the pane.
  ChartVolumeCtrl* p = MakeVolume(&stored);
  Feed(p);
  // Scanning: no window, so nothing was posted and nothing restored.
  EXPECT_EQ(1, p->OBVSwitch());
  EXPECT_EQ(nullptr, p->GetGraphForm()->SelectDSeries(L"OBV"));
  // The switch reads 1 but there is neither series nor axis: the command makes neither.
  p->OnOBV();
  // OnOBV works from the switch and not from what is attached: it read 1, so this call means
  // "off", creates nothing and writes 0.
  EXPECT_EQ(0, p->OBVSwitch());
  EXPECT_EQ(nullptr, p->GetGraphForm()->SelectDSeries(L"OBV"));
  EXPECT_EQ(nullptr, p->GetGraphForm()->SelectAxis(L"OBV"));
}

TEST_F(VolumePanes, OBVWithoutTheVolumeSeriesChangesNothing) {
  ChartVolumeCtrl* p = MakeVolume();
  // OnOBV looks the series up by this name and returns before it touches axis or switch, since the
  // overlay's data is derived from the volume bars.
  p->GetGraphForm()->RemoveDSeries(L"Volume");
  p->OnOBV();
  EXPECT_EQ(0, p->OBVSwitch());
  EXPECT_EQ(nullptr, p->GetGraphForm()->SelectAxis(L"OBV"));
}

TEST_F(VolumePanes, APointAndFigureSourceGivesThePeriodTimeAxis) {
  // The creator's reference is shared by both panes made below. After it is released, the pointer
  // is still good for the comparisons at the end, because each pane added a reference in its
  // constructor.
  auto* pf = new GraphDSeriesPFigure(L"OHLCv", DSPFIGURE_BOXES);
  auto* v = MakeWithSource<ChartVolumeCtrl>(pf);
  auto* s = MakeWithSource<ChartShortsCtrl>(pf);
  pf->Release();  // the panes and their series hold their own references
  for (IndicatorCtrl* p : {static_cast<IndicatorCtrl*>(v), static_cast<IndicatorCtrl*>(s)}) {
    GraphAxis* period = p->GetGraphForm()->SelectAxis(L"Period");
    ASSERT_NE(nullptr, period);
    EXPECT_NE(nullptr, dynamic_cast<GraphAxisPFigure*>(period));
    // Both kinds of time axis carry the name "Period", so only the class tells which of the two
    // branches of BuildHorizontalAxes ran.
    EXPECT_EQ(nullptr, dynamic_cast<GraphAxisPeriod*>(period));
    EXPECT_EQ(L"Non-linear Time (Years)", period->GetTitle());
    EXPECT_EQ(1u, period->GetAnnotations());
  }
  // MakeSeries passes the pane's source on, so the series must report the very same object and not
  // an equal one.
  EXPECT_EQ(pf, dynamic_cast<GraphDSeriesVolume*>(v->OwnSeries())->Source());
  EXPECT_EQ(pf, dynamic_cast<GraphDSeriesShorts*>(s->OwnSeries())->Source());
  // Without one the axis is the period axis.
  IndicatorCtrl* plain = Make(L"Shorts", L"Shorts");
  EXPECT_NE(nullptr, dynamic_cast<GraphAxisPeriod*>(plain->GetGraphForm()->SelectAxis(L"Period")));
}

TEST_F(VolumePanes, LabelCommandsReachTheContextLabelAndShowTheirMarks) {
  const struct {
    const wchar_t* type;
    UINT command;
    std::int32_t style;
  } cases[] = {{L"Volume", ID_VOLUME_LINE, DSVOLUME_LINE}, {L"Volume", ID_VOLUME_OPPBARS, DSVOLUME_OPPBARS},
               {L"Shorts", ID_SHORTS_POTOTAL, DSSHORTS_POTOTAL}, {L"Shorts", ID_SHORTS_OPPBARS, DSSHORTS_OPPBARS}};
  for (const auto& c : cases) {
    IndicatorCtrl* p = Make(c.type, c.type);
    Feed(p);
    // The label commands act on the context object, so the pane's own label is put there before
    // the first state is read.
    p->contextObject = p->OwnLabel();
    ASSERT_NE(nullptr, p->OwnLabel());
    EXPECT_EQ(0, State(p, c.command).check);
    p->OnChartCommand(c.command);
    // The whole style value is compared, so the command must replace the initial bar style and not
    // add to it. A fresh pane for each case keeps one style from reaching the next.
    EXPECT_EQ(c.style, p->OwnSeries()->GetDrawStyle());
    const ChartCmdState st = State(p, c.command);
    EXPECT_TRUE(st.enabled);
    EXPECT_EQ(1, st.check);
    Drop(p);
  }
}
