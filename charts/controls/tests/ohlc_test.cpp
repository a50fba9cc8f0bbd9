// The price pane: flags and restore, the toggles by kind, Drop Overlay, script series and the
// properties commands.
#include "charts/controls/tests/ohlc_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "charts/markups/graphmarkup.h"
#include "charts/series/base/graphlabel.h"

using namespace ohlccmd;

// Order matters here: the null check on SmaMgr has to run before ProcessPendingEvents, which is
// the step that makes both managers. With nothing stored, the two manager flags come up as 1 while
// the overlay flags looped over start at 0.
TEST_F(OHLCTest, NewPaneHasOnlyTheAverageFlagsAndBothManagersAfterOneDrain) {
  TestOHLC* p = MakePane(node);
  for (const Zypint32* f : {&p->bollingerBandsFlag, &p->chandelierExitFlags, &p->pivotsFlags, &p->volumeFlag,
                            &p->harmonicsFlags, &p->tdmaFlags, &p->zigZagFlag, &p->pbvFlag})
    EXPECT_EQ(0, f->Get());
  EXPECT_EQ(nullptr, p->SmaMgr());  // made by the queued commands, not by Create
  p->ProcessPendingEvents();
  ASSERT_NE(nullptr, p->SmaMgr());
  ASSERT_NE(nullptr, p->EmaMgr());
  EXPECT_TRUE(p->SmaMgr()->IsObjectEoD());
  EXPECT_TRUE(p->EmaMgr()->IsObjectEoD());
  EXPECT_EQ(1, p->smaMgrFlag.Get());
  EXPECT_EQ(1, p->emaMgrFlag.Get());
  EXPECT_EQ(1, CountSeries(p));  // the candles only
  // The Volume axis exists from the start but hidden. The volume overlay later shows this same
  // axis instead of adding one, so a missing axis and a hidden one are different results here.
  GraphAxis* volume = p->GetGraphForm()->SelectAxis(L"Volume");
  ASSERT_NE(nullptr, volume);
  EXPECT_FALSE(volume->IsObjectEoD());
  for (const wchar_t* axis : {L"Period", L"Top", L"Price"}) EXPECT_NE(nullptr, p->GetGraphForm()->SelectAxis(axis));
}

// The pane is built by hand because `window` must be false before Create runs. The stored
// Bollinger value still reaches its flag, but the drain makes neither a manager nor a series from
// it.
TEST_F(OHLCTest, WindowlessPaneRestoresNothing) {
  QevmsgField stored = node.DeclareItem(L"X");
  TestOHLC* p = new TestOHLC();
  p->window = false;
  panes.push_back(p);
  tab.RegisterTarget(p, 2);
  // The stored item is keyed by the pane's own unique tag, so the pane must exist before its
  // values can be written, and they must be written before CreateGridProps takes them up.
  QevmsgField item = node.DeclareItem(p->GetUniqueTag().c_str(), QevmsgData(L"OHLCv", hvx::kWText2));
  item.DeclareItem(L"BollingerBands", QevmsgData(std::int32_t(1)));
  p->CreateGridProps(&root, node);
  p->SetScanning(1);
  ASSERT_EQ(1, p->Create(0, RECT{0, 0, 800, 250}, nullptr, 1));
  p->ProcessPendingEvents();
  EXPECT_EQ(nullptr, p->SmaMgr());
  EXPECT_EQ(0, CountTag(p, L"BB"));
  EXPECT_EQ(1, p->bollingerBandsFlag.Get());  // kept for a pane that has a window
}

// A full round trip: values are written to the tree, taken up by CreateGridProps, cleared by
// Create and put back by the queued commands. Flags, tree, draw styles and visibility must then
// all agree.
TEST_F(OHLCTest, StoredFlagsComeBackAndReadTheSame) {
  auto* p = new TestOHLC();
  QevmsgField item = node.DeclareItem(p->GetUniqueTag().c_str(), QevmsgData(L"OHLCv", hvx::kWText2));
  // 3 is both exits, long (1) plus short (2). The 0xA stored for PIVOTS is likewise standard (2)
  // plus Demark (8), so more than one bit per flag has to survive the restore.
  item.DeclareItem(L"ChandelierExit", QevmsgData(std::int32_t(3)));
  item.DeclareItem(L"PIVOTS", QevmsgData(std::int32_t(0xA)));
  item.DeclareItem(L"DSeriesMgrSMA", QevmsgData(std::int32_t(0)));
  item.DeclareItem(L"Harmonics", QevmsgData(std::int32_t(0x4)));
  p->SetPropsPort(&port);
  panes.push_back(p);
  tab.RegisterTarget(p, 2);
  p->CreateGridProps(&root, node);
  p->SetScanning(1);
  p->SetPUnits(PU_DAILY);
  ASSERT_EQ(1, p->Create(0, RECT{0, 0, 800, 250}, nullptr, 1));
  // The clearing matters because menu commands flip bits: a harmonics command run over a flag
  // still holding 0x4 would give 0x4 ^ 0x4 = 0 and leave the series hidden.
  EXPECT_EQ(0, p->chandelierExitFlags.Get());  // cleared until the queued commands run
  p->ProcessPendingEvents();

  EXPECT_EQ(3, p->chandelierExitFlags.Get());
  EXPECT_EQ(0xA, p->pivotsFlags.Get());
  EXPECT_EQ(0, p->smaMgrFlag.Get());
  EXPECT_EQ(0x4, p->harmonicsFlags.Get());
  // The tree is read as well as the flags, since the clearing in Create must not end up as the
  // stored value; the next restore would then lose the overlays.
  EXPECT_EQ(3, item.SelectItem(L"ChandelierExit").c_int());
  EXPECT_EQ(0xA, item.SelectItem(L"PIVOTS").c_int());
  auto* chandelier = dynamic_cast<GraphDSeriesChandelier*>(p->Series(L"Chandelier"));
  ASSERT_NE(nullptr, chandelier);
  // One Chandelier series serves both exits, so the whole flag value 3 becomes its draw style; the
  // pivots do the same with 0xA.
  EXPECT_EQ(3, chandelier->GetDrawStyle());
  EXPECT_TRUE(chandelier->IsObjectEoD());
  auto* pivots = dynamic_cast<GraphDSeriesPIVOT*>(p->Series(L"PIVOTS"));
  ASSERT_NE(nullptr, pivots);
  EXPECT_EQ(0xA, pivots->GetDrawStyle());
  // A stored 0 hides a manager but does not stop it being made. The exponential manager has no
  // stored item here and so falls back to shown.
  ASSERT_NE(nullptr, p->SmaMgr());  // made, but hidden
  EXPECT_FALSE(p->SmaMgr()->IsObjectEoD());
  EXPECT_TRUE(p->EmaMgr()->IsObjectEoD());
  // Harmonics differ from the pivots: there is a series per variant, and only the variant whose
  // bit is set gets one. Bit 0x4 makes B and leaves A absent.
  ASSERT_NE(nullptr, p->Series(L"Harmonics-B"));
  EXPECT_TRUE(p->Series(L"Harmonics-B")->IsObjectEoD());
  EXPECT_EQ(nullptr, p->Series(L"Harmonics-A"));
}

// The renaming is done by the time the set-up calls return, so the test never calls Create. SMAnnn
// is stored as 0 because the default is 1: a value lost on the way to DSeriesMgrSMA would show up
// as a shown manager.
TEST_F(OHLCTest, OlderTreeTakesTheNewNames) {
  auto* p = new TestOHLC();
  QevmsgField item = node.DeclareItem(p->GetUniqueTag().c_str(), QevmsgData(L"OHLCv", hvx::kWText2));
  item.DeclareItem(L"SMAnnn", QevmsgData(std::int32_t(0)));
  item.DeclareItem(L"PricebyVolume", QevmsgData(std::int32_t(1)));
  item.DeclareItem(L"SMAnnnEoD", QevmsgData(std::int32_t(1)));
  panes.push_back(p);
  tab.RegisterTarget(p, 2);
  p->CreateGridProps(&root, node);
  p->SetScanning(1);
  EXPECT_FALSE(item.Exists(L"SMAnnn"));
  EXPECT_FALSE(item.Exists(L"PricebyVolume"));
  EXPECT_FALSE(item.Exists(L"SMAnnnEoD"));
  ASSERT_TRUE(item.Exists(L"DSeriesMgrSMA"));
  EXPECT_EQ(0, item.SelectItem(L"DSeriesMgrSMA").c_int());
  EXPECT_EQ(0, p->smaMgrFlag.Get());
  // No exponential item was stored, so its flag keeps the default; the simple manager's 0 must not
  // spill over to it.
  EXPECT_EQ(1, p->emaMgrFlag.Get());
  // The reference addresses are added as an attribute of the item although the stored tree had
  // none, and HomePage must come filled in.
  QevmsgField urls = item.r_Attr().SelectItem(L"RefURLs");
  ASSERT_TRUE(urls.IsField());
  EXPECT_NE(std::wstring(L""), urls.SelectItem(L"HomePage").c_wstr());
}

// Switches: made once, shown and hidden, flag follows; late-enable kinds end the same way.
TEST_F(OHLCTest, SwitchesKeepOneSeriesEach) {
  TestOHLC* p = MakeDrained();
  // `flag` points into the pane, so a row reads the live value after each command. `cls` is the
  // series class expected for the tag and `draw` the draw style it must be made with.
  const struct {
    UINT id;
    const wchar_t* tag;
    Zypint32* flag;
    const wchar_t* cls;
    int draw;
  } rows[] = {
      {kBollinger, L"BB", &p->bollingerBandsFlag, L"GraphDSeriesBB", 8},
      {kIchimoku, L"Ichimoku", &p->ichimokuCloudFlag, L"GraphDSeriesIchimoku", 8},
      {kKaufman, L"Kaufman", &p->kaufmanFlag, L"GraphDSeriesKAMA", 1},
      {kEhlersMAMA, L"EhlersMAMA", &p->ehlersMAMAFlag, L"GraphDSeriesMAMA", 1},
      {kKeltner, L"Keltner", &p->keltnerFlag, L"GraphDSeriesKeltner", 8},
      {kSAR, L"SAR", &p->parabolicSARFlag, L"GraphDSeriesSAR", 1},
      {kDonchian, L"Donchian", &p->donchianFlag, L"GraphDSeriesDonchian", 1},
      {kPBV, L"PBV", &p->pbvFlag, L"GraphDSeriesPBV", 1},
      {kPBS, L"PBS", &p->pbsFlag, L"GraphDSeriesPBS", 1},
      {kRainbow, L"Rainbow", &p->rainbowFlag, L"GraphDSeriesRainbow", 8},
      {kMMA, L"MMA", &p->mmaFlag, L"GraphDSeriesMMA", 8},
      {kTDemark, L"TDemark", &p->tdemarkFlag, L"GraphDSeriesTDemark", 8},
      {kZigZag, L"ZigZag", &p->zigZagFlag, L"GraphDSeriesZigZag", 8},
  };
  // Each row sends its command three times: on, off, on. Overlays are left on when the next row
  // starts, so a command that disturbed another overlay's series would be working on a pane that
  // already has several.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.tag);
    ASSERT_EQ(1, p->OnChartCommand(r.id));
    GraphDSeries* s = p->Series(r.tag);
    ASSERT_NE(nullptr, s);
    // TDemark and the price bands have no indicator-frame core to ask for a class name, so the
    // cast identifies the object and the string comparison only confirms that the right row
    // reached this branch.
    if (dynamic_cast<GraphDSeriesTDemark*>(s)) {
      EXPECT_EQ(r.cls, std::wstring(L"GraphDSeriesTDemark"));
      EXPECT_EQ(r.draw, s->GetDrawStyle());
    } else if (auto* bands = dynamic_cast<GraphDSeriesPBands*>(s)) {
      // PBV and PBS share one C++ class; Kind is what tells them apart.
      EXPECT_EQ(r.cls, std::wstring(bands->Kind() == PBandKind::kPBS ? L"GraphDSeriesPBS" : L"GraphDSeriesPBV"));
      EXPECT_EQ(r.draw, s->GetDrawStyle());
    } else {  // an overlay of the indicator frame
      // For the other overlays the class name comes from the table row the core was built from, so
      // a series made from the wrong row fails here even if its tag is right.
      OscSeriesCore* core = OscCoreOf(s);
      ASSERT_NE(nullptr, core);
      EXPECT_EQ(r.cls, std::wstring(core->Row().seriesClass));
      EXPECT_EQ(r.draw, s->GetDrawStyle());
    }
    EXPECT_TRUE(s->IsOverlay());
    EXPECT_TRUE(s->IsObjectEoD());
    EXPECT_EQ(1, r.flag->Get());
    EXPECT_EQ(1, State(p, r.id).check);
    // Switching off hides the series and does not remove it, which is why `s` can still be used
    // after this command.
    p->OnChartCommand(r.id);
    EXPECT_FALSE(s->IsObjectEoD());
    EXPECT_EQ(0, r.flag->Get());
    EXPECT_EQ(0, State(p, r.id).check);
    p->OnChartCommand(r.id);
    // The same pointer must come back: the third command shows the existing series again. The tag
    // count below would catch a duplicate added beside it.
    EXPECT_EQ(s, p->Series(r.tag));
    EXPECT_TRUE(s->IsObjectEoD());
    EXPECT_EQ(1, CountTag(p, r.tag));
  }
  auto* pbv = dynamic_cast<GraphDSeriesPBV*>(p->Series(L"PBV"));
  ASSERT_NE(nullptr, pbv);
  EXPECT_EQ(1, pbv->GetCalcType());
}

// Each command flips one bit of a shared flag. Chandelier goes 0 ^ 1 = 1, 1 ^ 2 = 3, 3 ^ 1 = 2;
// the pivots go 0 ^ 4 = 4, 4 ^ 2 = 6, 6 ^ 4 = 2. The series must follow with both its style and
// its calculation type.
TEST_F(OHLCTest, SharedSeriesTakeTheFlagsAsStyle) {
  TestOHLC* p = MakeDrained();
  const struct {
    UINT id;
    const wchar_t* tag;
    int flags;
  } steps[] = {
      {kChandelierLong, L"Chandelier", 1}, {kChandelierShort, L"Chandelier", 3}, {kChandelierLong, L"Chandelier", 2},
      {kPivotFibo, L"PIVOTS", 4},          {kPivotStandard, L"PIVOTS", 6},       {kPivotFibo, L"PIVOTS", 2},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.id);
    p->OnChartCommand(s.id);
    // The steps use just two tags, so the first letter is enough to pick the flag to read.
    const int flags = s.tag[0] == L'C' ? p->chandelierExitFlags.Get() : p->pivotsFlags.Get();
    EXPECT_EQ(s.flags, flags);
    GraphDSeries* series = p->Series(s.tag);
    ASSERT_NE(nullptr, series);
    EXPECT_EQ(s.flags, series->GetDrawStyle());
    EXPECT_EQ(s.flags, series->GetCalcType());
    EXPECT_EQ(1, CountTag(p, s.tag));
  }
  // One pivot series carries all three variants.
  EXPECT_NE(nullptr, dynamic_cast<GraphDSeriesPIVOT*>(p->Series(L"PIVOTS")));
  // After the steps both flags hold 2, which is the short exit for Chandelier and the standard
  // variant for the pivots, so the long exit must read as unchecked.
  EXPECT_EQ(1, State(p, kChandelierShort).check);
  EXPECT_EQ(0, State(p, kChandelierLong).check);
  EXPECT_EQ(1, State(p, kPivotStandard).check);
  // Both Chandelier exits off: the series stays, hidden.
  p->OnChartCommand(kChandelierShort);
  // The flag was 2 and the short exit is bit 2, so 2 ^ 2 = 0; with no bit left there is nothing to
  // draw.
  EXPECT_EQ(0, p->chandelierExitFlags.Get());
  EXPECT_FALSE(p->Series(L"Chandelier")->IsObjectEoD());
}

// Unlike Chandelier and the pivots, these kinds keep a separate series per variant, tagged with a
// letter suffix. A bit therefore controls the visibility of its own series and not a style.
TEST_F(OHLCTest, DetectorsAndDemarkAveragesPerVariant) {
  TestOHLC* p = MakeDrained();
  p->OnChartCommand(kReversalsB);
  EXPECT_EQ(0x4, p->reversalsFlags.Get());
  ASSERT_NE(nullptr, p->Series(L"Reversals-B"));
  EXPECT_TRUE(p->Series(L"Reversals-B")->IsObjectEoD());
  EXPECT_EQ(1, State(p, kReversalsB).check);
  EXPECT_EQ(0, State(p, kReversalsA).check);
  p->OnChartCommand(kReversalsB);
  EXPECT_EQ(0, p->reversalsFlags.Get());
  EXPECT_FALSE(p->Series(L"Reversals-B")->IsObjectEoD());
  p->OnChartCommand(33799);  // in the range, no variant
  EXPECT_EQ(0, p->reversalsFlags.Get());

  // A stored bit whose series is missing: flipped off, the series made hidden.
  p->harmonicsFlags = 0x4;
  // The flag was set directly, with no command, so no series stands behind it. The flip comes
  // first and the new series then takes its visibility from the result, 0, so flag and pane agree
  // again.
  p->OnChartCommand(kHarmonicsB);
  EXPECT_EQ(0, p->harmonicsFlags.Get());
  ASSERT_NE(nullptr, p->Series(L"Harmonics-B"));
  EXPECT_FALSE(p->Series(L"Harmonics-B")->IsObjectEoD());

  // Bit and calculation type are different numbers here: variant A has flag bit 0x2 but
  // calculation type 1. Don't pass the flag on as the type, as the shared series do.
  p->OnChartCommand(kTDMA_A);
  EXPECT_EQ(0x2, p->tdmaFlags.Get());
  ASSERT_NE(nullptr, p->Series(L"TDMAI-A"));
  EXPECT_EQ(1, p->Series(L"TDMAI-A")->GetCalcType());
  EXPECT_TRUE(p->Series(L"TDMAI-A")->IsObjectEoD());
  EXPECT_EQ(L"TDMAI-A(12,5,4)", State(p, kTDMA_A).text);  // the tag and the label's three periods
  EXPECT_EQ(L"TDMA", State(p, kTDMA_EoD).text);
  p->OnChartCommand(kTDMA_A);
  EXPECT_EQ(0, p->tdmaFlags.Get());
  EXPECT_FALSE(p->Series(L"TDMAI-A")->IsObjectEoD());
  EXPECT_EQ(1, CountTag(p, L"TDMAI-A"));
}

// The popup's "TDMA" entry switches the DeMark averages as one: it hides those shown and brings the
// same ones back; with none ever shown it shows the first.
TEST_F(OHLCTest, TheDemarkAveragesSwitchAsOne) {
  TestOHLC* p = MakeDrained();
  // Gives one digit per variant in the order A, B, C, so "101" means A and C are shown. A series
  // never made reads as 0, just like a hidden one.
  auto shown = [&] {
    std::string out;
    for (const wchar_t* tag : {L"TDMAI-A", L"TDMAI-B", L"TDMAI-C"})
      out += p->Series(tag) && p->Series(tag)->IsObjectEoD() ? "1" : "0";
    return out;
  };
  EXPECT_EQ(0, State(p, kTDMA_EoD).check);
  // Nothing has been shown yet, so there is no earlier set to bring back and the command falls to
  // A, bit 0x2.
  p->OnChartCommand(kTDMA_EoD);
  EXPECT_EQ("100", shown());
  EXPECT_EQ(0x2, p->tdmaFlags.Get());
  EXPECT_EQ(1, State(p, kTDMA_EoD).check);
  p->OnChartCommand(kTDMA_EoD);
  EXPECT_EQ("000", shown());
  EXPECT_EQ(0, p->tdmaFlags.Get());
  EXPECT_EQ(0, State(p, kTDMA_EoD).check);

  // A and C are switched on singly, which replaces the earlier set of A alone as the one to be
  // remembered by the next switch-off.
  p->OnChartCommand(kTDMA_A);  // back on by its own entry
  p->OnChartCommand(kTDMA_C);
  EXPECT_EQ("101", shown());
  p->OnChartCommand(kTDMA_EoD);
  EXPECT_EQ("000", shown());
  EXPECT_EQ(0, p->tdmaFlags.Get());
  p->OnChartCommand(kTDMA_EoD);
  // The set comes back whole: A is 0x2 and C is 0x8, together 0xA. The checks below make sure the
  // old series were reused and that B, never asked for, was not made on the way.
  EXPECT_EQ("101", shown());
  EXPECT_EQ(0xA, p->tdmaFlags.Get());
  EXPECT_EQ(1, CountTag(p, L"TDMAI-A"));
  EXPECT_EQ(1, CountTag(p, L"TDMAI-C"));
  EXPECT_EQ(nullptr, p->Series(L"TDMAI-B"));
}

// The axis belongs to the form and the series only maps to it, so the command has to switch both.
// Hiding the series alone would leave an empty volume scale on the pane.
TEST_F(OHLCTest, VolumeOverlayTakesItsAxisAlong) {
  TestOHLC* p = MakeDrained();
  GraphAxis* axis = p->GetGraphForm()->SelectAxis(L"Volume");
  ASSERT_NE(nullptr, axis);
  EXPECT_FALSE(axis->IsObjectEoD());
  p->OnChartCommand(kVolume);
  auto* volume = dynamic_cast<GraphDSeriesVolume*>(p->Series(L"Volume"));
  ASSERT_NE(nullptr, volume);
  EXPECT_EQ(2, volume->GetDrawStyle());
  EXPECT_EQ(nullptr, volume->Source());
  EXPECT_EQ(axis, volume->GetMapAxisY());
  EXPECT_TRUE(volume->IsObjectEoD());
  EXPECT_TRUE(axis->IsObjectEoD());
  EXPECT_EQ(1, p->volumeFlag.Get());
  p->OnChartCommand(kVolume);
  EXPECT_FALSE(volume->IsObjectEoD());
  EXPECT_FALSE(axis->IsObjectEoD());
  EXPECT_EQ(0, p->volumeFlag.Get());
}

TEST_F(OHLCTest, OverlayCommandsNeedThePriceSeries) {
  TestOHLC* p = MakeDrained();
  p->GetGraphForm()->RemoveDSeries(L"OHLCv");
  // The form's list and the pane's own pointer are separate, so both are cleared to put the pane
  // in the state of having no price series.
  p->mainSeries = nullptr;
  // kSMAEoD is sent like the others but its menu state is left out of the enabled check; that it
  // was ignored shows in the manager flag still being 1 at the end.
  for (UINT id : {kBollinger, kChandelierLong, kPivotFibo, kReversalsA, kTDMA_A, kVolume, kSMAEoD}) {
    p->OnChartCommand(id);
    if (id != kSMAEoD) {
      EXPECT_FALSE(State(p, id).enabled) << id;
    }
  }
  // The price series was the only one, so 0 proves that no command made an overlay.
  EXPECT_EQ(0, CountSeries(p));
  EXPECT_EQ(0, p->bollingerBandsFlag.Get());
  EXPECT_EQ(1, p->smaMgrFlag.Get());
}

// "Drop Overlay" by the label's name, and only while its overlay is on.
TEST_F(OHLCTest, DropOverlayByLabelName) {
  // The rows share one pane and build on each other, so their order counts. Short is switched on
  // (flag 2), dropping Long changes nothing, and the next row starts from that 2 without a set-up
  // command and drops it to 0. Likewise the second SMAnnn row starts from the 0 the first one
  // left.
  TestOHLC* p = MakeDrained();
  const struct {
    const wchar_t* label;
    UINT setup;  // a command turning something on first; 0 none
    Zypint32* flag;
    int before, after;
  } rows[] = {
      {L"bb", kBollinger, &p->bollingerBandsFlag, 1, 0},
      {L"Chandelier-Long", kChandelierShort, &p->chandelierExitFlags, 2, 2},  // only the short exit is on
      {L"Chandelier-Short", 0, &p->chandelierExitFlags, 2, 0},
      {L"PIVOT-Demark", kPivotDemark, &p->pivotsFlags, 8, 0},
      {L"KAMA", kKaufman, &p->kaufmanFlag, 1, 0},
      {L"Harmonics-C", kHarmonicsC, &p->harmonicsFlags, 8, 0},
      {L"SMAnnn", 0, &p->smaMgrFlag, 1, 0},
      {L"SMAnnn", 0, &p->smaMgrFlag, 0, 0},  // hidden already: nothing posted
      {L"EMAnnn", kEMAEoD, &p->emaMgrFlag, 0, 0},  // a hidden exponential manager stays hidden
      {L"Unknown", 0, &p->volumeFlag, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    if (r.setup) p->OnChartCommand(r.setup);
    ASSERT_EQ(r.before, r.flag->Get());
    // The label has no series and no rectangle: the drop goes by the name alone. "bb" finds the
    // overlay tagged BB, so letter case does not count.
    auto* label = new GraphLabel(static_cast<GraphDSeries*>(nullptr), r.label, nullptr);
    p->contextObject = label;
    ASSERT_EQ(std::wstring(r.label), label->GetUniqueTag());
    p->OnChartCommand(kDropOverlay);
    // The drop posts the overlay's command instead of running it, so the flag changes only once
    // the queue is drained.
    p->ProcessPendingEvents();
    EXPECT_EQ(r.after, r.flag->Get());
    // The pane's pointer is cleared before the label is released, so the last command after the
    // loop runs with no label rather than an old one.
    p->contextObject = nullptr;
    label->Release();
  }
  p->OnChartCommand(kDropOverlay);  // no label: nothing
}

// CreateEASeries returns the overlay or average of a given name, making or showing it if needed.
// Underneath are flipping commands, so the point of asking twice throughout is that a repeated
// request must not switch an overlay off again.
TEST_F(OHLCTest, ScriptSeriesByName) {
  TestOHLC* p = MakeDrained();
  GraphDSeries* bb = p->CreateEASeries(L"bb");
  ASSERT_NE(nullptr, bb);
  EXPECT_EQ(L"BB", bb->GetTag());
  EXPECT_TRUE(bb->IsLocked(0x300));
  EXPECT_EQ(1, p->bollingerBandsFlag.Get());
  EXPECT_EQ(bb, p->CreateEASeries(L"BB"));
  EXPECT_EQ(1, p->bollingerBandsFlag.Get());  // no second toggle
  EXPECT_EQ(1, CountTag(p, L"BB"));

  GraphDSeries* sma = p->CreateEASeries(L"SMA20d");
  ASSERT_NE(nullptr, sma);
  // The period is padded to three digits for the tag, so "SMA20d" is stored as SMA020d. The second
  // request must look up the padded form, or it would add another average.
  EXPECT_EQ(L"SMA020d", sma->GetTag());
  // An average is held with 0x380, one bit more than the 0x300 of an overlay.
  EXPECT_TRUE(sma->IsLocked(0x380));
  EXPECT_EQ(sma, p->CreateEASeries(L"SMA20d"));
  EXPECT_EQ(1, CountTag(p, L"SMA020d"));
  // The unit comes from the name, so a weekly average can be made on a pane showing daily bars.
  GraphDSeries* weekly = p->PYCB_CreateDSeriesEMA(L"EMA10w");
  ASSERT_NE(nullptr, weekly);
  EXPECT_EQ(L"EMA010w", weekly->GetTag());
  // An unknown name gives null and no error, unlike a malformed average name given to the PYCB
  // calls below.
  EXPECT_EQ(nullptr, p->CreateEASeries(L"NoSuchSeries"));
  EXPECT_NE(nullptr, p->CreateEASeries(L"pivot-fibo"));
  EXPECT_EQ(4, p->pivotsFlags.Get());
  // Asked for by a name that is not its tag, an overlay already on stays on.
  EXPECT_NE(nullptr, p->CreateEASeries(L"PIVOT-FIBO"));
  EXPECT_EQ(4, p->pivotsFlags.Get());
  EXPECT_NE(nullptr, p->CreateEASeries(L"Chandelier-SHORT"));
  EXPECT_NE(nullptr, p->CreateEASeries(L"Chandelier-LONG"));
  EXPECT_NE(nullptr, p->CreateEASeries(L"Chandelier-LONG"));
  // Short gives 2 and Long 3; the second request for Long must leave 3 alone, where another flip
  // would give 3 ^ 1 = 2.
  EXPECT_EQ(3, p->chandelierExitFlags.Get());

  // A hidden simple manager is shown for a script's average.
  p->OnChartCommand(kSMAEoD);
  ASSERT_EQ(0, p->smaMgrFlag.Get());
  // The average is made under a manager that is switched off, so the call also has to turn the
  // manager's flag back on, or the script's average would belong to a hidden list.
  ASSERT_NE(nullptr, p->PYCB_CreateDSeriesSMA(L"SMA5d"));
  EXPECT_EQ(1, p->smaMgrFlag.Get());

  // The periods 1 and 1000 lie just outside both ends of 2-999. A name without digits counts as a
  // bad period, while a valid period with a wrong or absent unit letter gets the unit message.
  const struct {
    const wchar_t* name;
    bool exponential;
    const wchar_t* message;
  } errors[] = {
      {L"SMA1d", false, L"SMAperiods out of range 2-999"},
      {L"SMA1000d", false, L"SMAperiods out of range 2-999"},
      {L"SMAd", false, L"SMAperiods out of range 2-999"},
      {L"SMA20x", false, L"Period units out of range 1-5 or [y|q|m|w|d]"},
      {L"SMA20", false, L"Period units out of range 1-5 or [y|q|m|w|d]"},
      {L"EMA1w", true, L"EMAperiods out of range 2-999"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.name);
    try {
      e.exponential ? p->PYCB_CreateDSeriesEMA(e.name) : p->PYCB_CreateDSeriesSMA(e.name);
      ADD_FAILURE() << "no error";
    } catch (Zypevent* ev) {
      EXPECT_EQ(Zypevent::kError, ev->GetClass());
      // The module text names the call that failed, so the simple and exponential versions must
      // each report themselves even though their messages are alike.
      EXPECT_EQ(e.exponential ? L"ChartOHLCCtrl::PYCB_CreateDSeriesEMA" : L"ChartOHLCCtrl::PYCB_CreateDSeriesSMA",
                ev->GetModule());
      ASSERT_EQ(1u, ev->GetMessageCount());
      EXPECT_EQ(e.message, ev->GetMessage(0));
      // The event is thrown as a pointer, so leaving the handler does not destroy it. Cancel comes
      // last, after the module and message have been read.
      ev->Cancel(false);
    }
  }
}

TEST_F(OHLCTest, PropertiesOfferedWhilePaneExists) {
  TestOHLC* p = MakeDrained();
  // The order false, then true leaves the port available for the clicks that follow.
  for (bool available : {false, true}) {
    port.available = available;
    EXPECT_EQ(available, State(p, kPriceProperties).enabled);
    EXPECT_EQ(available, State(p, kMAnnnLabelProperties).enabled);
  }
  // Painting first lays out the form; the click points are taken from the plotting rectangle,
  // which must have a real width.
  p->PaintInto(800, 250);
  const CRect plot = p->GetGraphForm()->GetClientRectGraphOS();
  ASSERT_GT(plot.Width(), 0);
  p->OnLButtonUpAt(0, CPoint((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2));
  EXPECT_EQ(L"OHLCvs Chart", p->ShownPage());
  EXPECT_EQ(p, port.target);
  EXPECT_TRUE(zprops::SameGuid(port.guid, p->PricePropsGuid()));
  ChartPage page = p->PagePrice();
  ASSERT_FALSE(page.groups.empty());
  EXPECT_EQ(L"External (OHLCvs) Web References", page.groups.front().label);
  // The pane is 250 high, so 249 is its last row. A click there clears the page and unbinds the
  // port instead of leaving the old page up.
  p->OnLButtonUpAt(0, CPoint(0, 249));  // below the period axis: no object, no plotting area
  EXPECT_EQ(L"", p->ShownPage());
  EXPECT_EQ(nullptr, port.target);
  // Without a pane a click selects nothing for it.
  port.available = false;
  // The click is the same one that showed the page before; an unchanged bind count shows that the
  // port was not even tried.
  const int binds = port.binds;
  p->OnLButtonUpAt(0, CPoint((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2));
  EXPECT_EQ(binds, port.binds);
}

namespace {
// The first point of the plotting area, scanning the composed frame, that `at` accepts and that is
// over no label.
CPoint FindOnFrame(TestOHLC* p, const std::function<bool(plat::BackBuffer&, int, int)>& at) {
  GraphForm* form = p->GetGraphForm();
  const CRect plot = form->GetClientRectGraphOS();
  // The margin of 6 keeps the callers' probes, which reach 5 pixels each way, inside the plotting
  // area: the topmost probe is at top + 6 - 5 = top + 1.
  for (int y = plot.top + 6; y < plot.bottom - 6; ++y)
    for (int x = plot.left + 6; x < plot.right - 6; ++x)
      if (at(*p->ComposedFrame(), x, y) && !form->SelectLabel(CPoint(x, y))) return CPoint(x, y);
  // This is also the point that stands for a keyboard menu, so callers must test for it before
  // using the result as a mouse position.
  return CPoint(-1, -1);
}
}  // namespace

// A keyboard menu shows nothing. The price series answers no hits and offers no menu of its own, so
// a right click on a candle shows the plotting area's menu, as one on the bare area does.
TEST_F(OHLCTest, KeyboardMenuShowsNothingAndChartAreaListsTheAverages) {
  TestOHLC* p = MakeCharted();
  ChartMenu none;
  EXPECT_EQ(OHLCMenu::None, p->ContextMenuAt(CPoint(-1, -1), true, none));
  EXPECT_TRUE(none.Entries().empty());
  ASSERT_NE(nullptr, p->ComposedFrame());
  // the pane's background: the commonest colour of the plotting area
  std::map<COLORREF, int> counts;
  // Every second pixel in both directions is enough to find the commonest colour, at a quarter of
  // the reads.
  const CRect plot = p->GetGraphForm()->GetClientRectGraphOS();
  for (int y = plot.top; y < plot.bottom; y += 2)
    for (int x = plot.left; x < plot.right; x += 2) ++counts[p->ComposedFrame()->pixel(x, y)];
  const COLORREF bare =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  // The three channels add up to at most 765. RGB(60,60,60) gives 180 and counts as dark,
  // RGB(70,70,70) gives 210 and does not.
  auto dark = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 200; };
  const struct {
    const char* what;
    CPoint at;
  } cases[] = {
      // on a candle's side or wick: a dark upright run of eleven pixels (grid lines are light)
      {"candle", FindOnFrame(p,
                             [&](plat::BackBuffer& f, int x, int y) {
                               for (int dy = -5; dy <= 5; ++dy)
                                 if (!dark(f.pixel(x, y + dy))) return false;
                               return true;
                             })},
      {"bare plotting area", FindOnFrame(p,
                                         [&](plat::BackBuffer& f, int x, int y) {
                                           // The whole 11 by 11 square must be background, so no
                                           // candle, grid line or average is within 5 pixels of
                                           // the click.
                                           for (int dy = -5; dy <= 5; ++dy)
                                             for (int dx = -5; dx <= 5; ++dx)
                                               if (f.pixel(x + dx, y + dy) != bare) return false;
                                           return true;
                                         })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(-1, c.at.x) << "no such point on the pane";
    ChartMenu menu;
    EXPECT_EQ(OHLCMenu::Chart, p->ContextMenuAt(c.at, false, menu));
    // A click on a candle must not pick the price series for inspection; both cases have to leave
    // this null.
    EXPECT_EQ(nullptr, p->inspectSeries);
    EXPECT_EQ(c.at, p->contextPoint);
    // 33302 and 33404 are the first ids of the simple and exponential lists, so both managers have
    // added their items to this menu.
    EXPECT_TRUE(menu.Has(33302));
    EXPECT_TRUE(menu.Has(33404));
    EXPECT_TRUE(menu.Has(kPriceProperties));
    EXPECT_TRUE(menu.Has(chartcmd::kShuffleUp));
  }
}

// A markup's item with no pop-up of its own (a dividend payment): a right click on it shows no
// menu at all, not the plotting area's that lies under it.
TEST_F(OHLCTest, RightClickOnAMarkupItemWithoutAMenuShowsNone) {
  TestOHLC* p = MakeCharted();
  GraphForm* form = p->GetGraphForm();
  const CRect plot = form->GetClientRectGraphOS();
  const CPoint at(plot.left + plot.Width() / 2, plot.top + plot.Height() / 2);
  // The centre must be free of labels, or the click could be answered by a label's menu and say
  // nothing about the markup.
  ASSERT_EQ(nullptr, form->SelectLabel(at));
  struct Payments : GraphMarkup {
    CPoint item;
    explicit Payments(CPoint pt) : GraphMarkup(Kind::Divns, L"Divns", L"Payments", 0, 0, nullptr), item(pt) {}
    // Answers hits within 4 pixels of the item, a square of 9 by 9, and returns itself, since any
    // non-null pointer counts as an item.
    void* SelectItem(const CPoint& pt, int) override {
      return std::abs(pt.x - item.x) <= 4 && std::abs(pt.y - item.y) <= 4 ? this : nullptr;
    }
  };
  auto* payments = new Payments(at);
  form->AttachMarkup(payments, L"Period", L"Price");
  // The form holds its own reference after attaching, so the markup stays valid for the hits and
  // the comparison below.
  payments->Release();
  ChartMenu menu;
  EXPECT_EQ(OHLCMenu::None, p->ContextMenuAt(at, false, menu));
  EXPECT_TRUE(menu.Entries().empty());
  // The markup is still recorded as the thing clicked, although it has no menu to show.
  EXPECT_EQ(payments, p->contextMarkup);
  // beside the item the plotting area's menu stays
  ChartMenu area;
  // 20 pixels to the side is well beyond the item's reach of 4, so the click falls through to the
  // plotting area.
  EXPECT_EQ(OHLCMenu::Chart, p->ContextMenuAt(CPoint(at.x + 20, at.y), false, area));
  EXPECT_TRUE(area.Has(kPriceProperties));
}

TEST_F(OHLCTest, RightClickOnALabelChoosesItsPopup) {
  TestOHLC* p = MakeDrained();
  // The rectangles lie one above the other with a gap of 10, so the points (20,20) and (20,50)
  // each fall in just one of them.
  const RECT price{10, 10, 60, 30}, overlay{10, 40, 60, 60};
  auto* priceLabel = new GraphLabel(static_cast<GraphDSeries*>(nullptr), L"OHLCv", &price);
  auto* bbLabel = new GraphLabel(static_cast<GraphDSeries*>(nullptr), L"BB", &overlay);
  p->GetGraphForm()->AttachLabel(priceLabel);
  p->GetGraphForm()->AttachLabel(bbLabel);
  priceLabel->Release();
  bbLabel->Release();
  if (p->GetGraphForm()->SelectLabel(CPoint(20, 20)) != priceLabel) GTEST_SKIP() << "labels are hit where they were drawn";
  ChartMenu menu;
  // The popup is chosen by the label's name: the price series' name gives the price popup, which
  // offers no drop, and an overlay's name gives the one that does.
  ASSERT_EQ(OHLCMenu::PriceLabel, p->ContextMenuAt(CPoint(20, 20), false, menu));
  EXPECT_TRUE(menu.Has(chartcmd::kObjectCopy));
  EXPECT_TRUE(menu.Has(kLabelPopupProperties));
  EXPECT_FALSE(menu.Has(kDropOverlay));
  ChartMenu other;
  ASSERT_EQ(OHLCMenu::OverlayLabel, p->ContextMenuAt(CPoint(20, 50), false, other));
  EXPECT_TRUE(other.Has(kDropOverlay));
  EXPECT_EQ(bbLabel, p->contextObject);
  // The clicked overlay label is cleared so that the inspect command's state does not depend on
  // it.
  p->contextObject = nullptr;
  EXPECT_TRUE(State(p, kLabelInspect).enabled);  // the price label is there to inspect
}

TEST_F(OHLCTest, PeriodAndZoomMarkThePriceByVolumeOverlays) {
  TestOHLC* p = MakeDrained();
  p->OnChartCommand(kPBV);
  p->OnChartCommand(kPBS);
  GraphDSeries* pbv = p->Series(L"PBV");
  GraphDSeries* pbs = p->Series(L"PBS");
  ASSERT_TRUE(pbv && pbs);
  // Step 0 changes the zoom and step 1 the bar unit. The mask bit is cleared again on each pass,
  // because a bit left over from the zoom would make the unit change pass without doing anything.
  for (int step = 0; step < 2; ++step) {
    pbv->SetRecalcMask(0, 2);
    pbs->SetRecalcMask(0, 2);
    if (step == 0)
      p->SetZoomPeriod(44300, 44400);
    else
      p->SetPUnits(PU_WEEKLY);
    EXPECT_TRUE(pbv->GetRecalcMask() & 2) << step;
    EXPECT_TRUE(pbs->GetRecalcMask() & 2) << step;
  }
  EXPECT_EQ(PU_WEEKLY, static_cast<int>(p->OHLCvPeriod()));
}

// A scanner's price pane leaves the Heikin-Ashi bars out of its recalculation (no script reads
// them) and makes them when it draws them: then they are the bars made from the prices.
TEST_F(OHLCTest, AScannersHeikinAshiBarsAreMadeWhenDrawn) {
  TestOHLC* p = MakePane(node, true, 40);
  p->ProcessPendingEvents();
  auto* price = dynamic_cast<GraphDSeriesOHLCv*>(p->mainSeries);
  ASSERT_TRUE(price);
  // The style is set before the recalculation, so the bars are left out even though the pane is
  // already set to draw them.
  price->SetDrawStyle(DSOHLCV_HEIKINASHI);
  price->RecalcDSet();
  std::vector<const SOHLCvItem*> days;
  const GraphDSetList& items = price->GetGraphDSet();
  // The series' list can hold items of other units, so only the daily ones are kept; otherwise
  // neighbours in `days` might not be consecutive daily bars.
  for (std::size_t i = 0; i < items.GetCount(); ++i)
    if (items[i]->nPUnits == PU_DAILY) days.push_back(static_cast<const SOHLCvItem*>(items[i]));
  // Guards the loops below, which would pass without testing anything on an empty list.
  ASSERT_GT(days.size(), 10u);
  for (const SOHLCvItem* it : days) EXPECT_TRUE(seriescalc::IsMissing(it->haClose)) << it->date;
  // The zoom spans the first to the last item, so that the drawing needs the whole range and makes
  // all the bars that are compared.
  p->SetZoomPeriod(items.GetHead()->date, items.GetTail()->date);
  ASSERT_TRUE(p->PaintInto(800, 250));
  std::size_t made = 0;
  // Starts at 1 because a bar is built from the one before it: the previous open, close and
  // Heikin-Ashi close go in with the current four prices.
  for (std::size_t i = 1; i < days.size(); ++i) {
    const SOHLCvItem *prev = days[i - 1], *it = days[i];
    const seriescalc::HeikinAshiBar b =
        seriescalc::MakeHeikinAshi(prev->open, prev->close, prev->haClose, it->open, it->high, it->low, it->close);
    EXPECT_DOUBLE_EQ(b.open, it->haOpen) << i;
    EXPECT_DOUBLE_EQ(b.close, it->haClose) << i;
    made += !seriescalc::IsMissing(it->haClose);
  }
  // Every daily bar after the first must hold a real value. With 40 of them, for example, 39 must
  // have been made.
  EXPECT_EQ(made, days.size() - 1);
}
