// The chart-axis dialog over fake controls: the slots' defaults, the enabling rules, the tab in
// front, the template flag word and writes only at OK.
#include <gtest/gtest.h>

#include "dialogs/charts/axisdlg.h"
#include "dialogs/frame/fakecontrols.h"

namespace {

using Page = CChartOHLCvsAxisTabDlg;

// A small tree, Workspace > Miners > BHP, with one handle seated on each node. The root handle is
// declared first, so it is constructed before the nodes under it are declared and is destroyed
// last.
struct Chart {
  QevmsgField root{L"Workspace"};
  QevmsgField folder, chart;
  Chart() {
    folder.Seat(root.DeclareItem(L"Miners"));
    chart.Seat(folder.DeclareItem(L"BHP"));
  }
  // Looks the node up afresh on each call, so a test also finds a GlobalAxis that the dialog
  // declared after this fixture was built.
  QevmsgField Axis() { return chart.r_Attr().SelectItem(L"GlobalAxis"); }
  QevmsgField Slot(const wchar_t* name) { return Axis().SelectItem(name); }
};

// Holds the dialog in the state just after OnInitDialog. The member order matters: fc is built
// from dlg.Def(), so dlg has to be constructed first.
struct Open {
  CChartOHLCvsAxisDlg dlg;
  FakeControls fc;
  ScriptedAsker asker;
  explicit Open(Chart& c) : dlg(c.folder, c.chart), fc(&dlg.Def()) {
    // Has to be set before OnInitDialog, since the title checked right after opening already ends
    // in this name.
    dlg.m_chartName = L"BHP";
    dlg.Attach(fc, asker);
    dlg.OnInitDialog();
  }
  // The controls of page i in tab order: 0 to 2 are Adjacent-1 to Adjacent-3, and 3 to 5 are
  // Opposing-1 to Opposing-3.
  FakeControls& P(int i) { return fc.Page(CChartOHLCvsAxisDlg::kTabs, i); }
};

// The function acts only on a node marked with "$Charts". It fills in what is absent and leaves
// stored values alone, which is why the marked node here starts with a partly filled axis.
TEST(AxisDialog, InitGlobalAxisPropsOnlyOnChartsNodes) {
  QevmsgField plain(L"Chart");
  CChartOHLCvsAxisDlg::InitGlobalAxisProps(plain);
  EXPECT_FALSE(plain.r_Attr().Exists(L"GlobalAxis"));

  QevmsgField charts(L"Chart");
  charts.r_Attr().DeclareItem(L"$Charts", QevmsgData(std::int32_t{0}));
  QevmsgField axis(charts.r_Attr().DeclareItem(L"GlobalAxis", QevmsgData(std::int32_t{0})));
  axis.r_Attr().DeclareItem(L"OpposingAxisEoD", QevmsgData(std::int32_t{1}));
  axis.DeclareItem(L"Opposing-2", QevmsgData(std::int32_t{0}));
  CChartOHLCvsAxisDlg::InitGlobalAxisProps(charts);
  // This attribute was absent, so it is added with 0, while its stored opposite below keeps its 1.
  EXPECT_EQ(axis.r_Attr().SelectItem(L"AdjacentAxisEoD").c_int(), 0);
  EXPECT_EQ(axis.r_Attr().SelectItem(L"OpposingAxisEoD").c_int(), 1) << "a stored value wins";
  // Opposing-2 was declared above, so a count of six means that five slots were added and the
  // existing one was not doubled.
  ASSERT_EQ(axis.r_Desc().GetCount(), 6u);
  for (const wchar_t* slot : CharOHLCvsAxisTabCtrl::kPages)
    EXPECT_EQ(axis.SelectItem(slot).c_int(), std::wstring(slot) == L"Opposing-2" ? 0 : 1) << slot;
}

// The chart starts with two old keys and no GlobalAxis, so this covers both the upgrade at opening
// and the creation of the slots. Everything is checked without an OK, so these changes reach the
// node as soon as the dialog opens.
TEST(AxisDialog, OpensWithSixPagesAndTheirDefaults) {
  Chart c;
  c.chart.r_Attr().DeclareItem(L"$Ratio", QevmsgData(std::uint32_t{2}));
  c.chart.DeclareItem(L"ShadeSetPath");
  Open o(c);
  EXPECT_TRUE(c.folder.r_Desc().GetPermissions(4));
  EXPECT_TRUE(c.chart.r_Attr().Exists(L"$OHLCvsratio"));
  EXPECT_FALSE(c.chart.r_Attr().Exists(L"$Ratio"));
  EXPECT_FALSE(c.chart.Exists(L"ShadeSetPath"));
  auto& tabs = o.fc.tabs[CChartOHLCvsAxisDlg::kTabs];
  ASSERT_EQ(tabs.texts, (std::vector<std::wstring>{L"Adjacent-1", L"Adjacent-2", L"Adjacent-3", L"Opposing-1",
                                                   L"Opposing-2", L"Opposing-3"}));
  QevmsgField slot = c.Slot(L"Opposing-3");
  ASSERT_TRUE(slot.IsField());
  EXPECT_EQ(slot.c_int(), 0) << "a page creates its slot with 0";
  EXPECT_TRUE(slot.r_Desc().GetPermissions(4));
  EXPECT_STREQ(slot.SelectItem(L"AxisName").c_wstr(), L"<Axisname>");
  EXPECT_EQ(slot.SelectItem(L"$Template").c_uint(), 1u);
  EXPECT_EQ(slot.SelectItem(L"AxisEoD").c_int(), 0);
  EXPECT_EQ(o.fc.title, L"Workspace OHLCvs Chart-Axis Configuration - BHP");
  // No ratio is chosen on a fresh page, so its second data-set button reads N/A. Choosing one
  // turns the text into "...", as the ratio test further down shows.
  EXPECT_EQ(o.P(0).texts[Page::kSecondaryBtn], L"N/A");
}

// Runs all eight combinations of the two group boxes and the axes' own flag. A page's enable box
// follows its group alone, and its other fields need the group and the axis together. With
// adjacent on, opposing off and the axes on, pages 0 to 2 are fully enabled and pages 3 to 5 are
// fully disabled.
TEST(AxisDialog, TheGroupSwitchesAndEachAxisEnableItsFields) {
  for (bool adjacent : {false, true}) {
    for (bool opposing : {false, true}) {
      for (bool axisOn : {false, true}) {
        Chart c;
        // The axis flags are stored before the dialog opens, so the pages read them from the node
        // and need no clicks.
        QevmsgField axis(c.chart.r_Attr().DeclareItem(L"GlobalAxis", QevmsgData(std::int32_t{0})));
        for (const wchar_t* s : CharOHLCvsAxisTabCtrl::kPages)
          axis.DeclareItem(s).DeclareItem(L"AxisEoD", QevmsgData(std::int32_t{axisOn}));
        Open o(c);
        o.fc.checks[CChartOHLCvsAxisDlg::kAdjacent] = adjacent;
        o.fc.checks[CChartOHLCvsAxisDlg::kOpposing] = opposing;
        // One command is enough for both groups: the opposing pages are expected to follow their
        // box too, although only kAdjacent is reported.
        o.dlg.OnCommand(CChartOHLCvsAxisDlg::kAdjacent);
        for (int i = 0; i < 6; ++i) {
          const bool group = i < 3 ? adjacent : opposing;
          // Names the failing combination: page 4 with adjacent on, opposing off and the axes on
          // reads "4 101".
          const std::string at = std::to_string(i) + " " + std::to_string(adjacent) + std::to_string(opposing) +
                                 std::to_string(axisOn);
          EXPECT_EQ(o.P(i).enabled[Page::kEnable], group) << at;
          for (int id : {Page::kName, Page::kDescription, Page::kPrimary, Page::kTemplate})
            EXPECT_EQ(o.P(i).enabled[id], group && axisOn) << at << " control " << id;
        }
      }
    }
  }
}

TEST(AxisDialog, TheTabInFrontIsKeptAtOKOnly) {
  Chart c;
  QevmsgField axis(c.chart.r_Attr().DeclareItem(L"GlobalAxis", QevmsgData(std::int32_t{0})));
  axis.DeclareItem(L"ActiveTabIndex", QevmsgData(std::int32_t{4}));
  {
    // This dialog goes out of scope without OnOK, which is how the test cancels it.
    Open o(c);
    EXPECT_EQ(o.fc.tabs[CChartOHLCvsAxisDlg::kTabs].cur, 4);
    EXPECT_EQ(o.fc.tabs[CChartOHLCvsAxisDlg::kTabs].texts[4], L"Opposing-2");
    // Cancel after switching pages and editing one: nothing stored
    o.fc.SetCurTab(CChartOHLCvsAxisDlg::kTabs, 1);
    o.P(1).Type(Page::kName, L"Iron ore");
    o.P(1).checks[Page::kEnable] = true;
    // The page handles the edit here, so the checks below show that even a processed edit stays
    // out of the node without OK.
    o.dlg.Tabs().AxisPage(1)->OnCommand(Page::kName);
  }
  EXPECT_EQ(axis.SelectItem(L"ActiveTabIndex").c_int(), 4);
  // The slot does exist, because opening the dialog created it, but it still holds the defaults.
  EXPECT_STREQ(c.Slot(L"Adjacent-2").SelectItem(L"AxisName").c_wstr(), L"<Axisname>");
  EXPECT_EQ(c.Slot(L"Adjacent-2").SelectItem(L"AxisEoD").c_int(), 0);
  Open o(c);
  o.fc.SetCurTab(CChartOHLCvsAxisDlg::kTabs, 0);
  // Page 1 is edited while page 0 is in front, and no command is sent. OK therefore has to read
  // the controls of pages that are not showing.
  o.P(1).Type(Page::kName, L"Iron ore");
  ASSERT_TRUE(o.dlg.OnOK());
  EXPECT_EQ(axis.SelectItem(L"ActiveTabIndex").c_int(), 0);
  EXPECT_STREQ(c.Slot(L"Adjacent-2").SelectItem(L"AxisName").c_wstr(), L"Iron ore");
}

TEST(AxisDialog, TheTemplateFlagWordIsTakenFromTheControlsAtOK) {
  // The stored word is a sum: 2 for the template box, plus 4 for the primary radio or 8 for the
  // secondary one. Template on with the secondary radio gives 2 + 8 = 10, and template off with
  // the primary gives 4. The 1 of a new slot does not survive OK.
  struct Case {
    bool templateOn;
    int staticRadio;
    bool statusAfterClick;  // another edit ran a status update after the click
    std::uint32_t stored;
  } cases[] = {
      {true, 1, true, 10}, {true, 1, false, 10}, {true, 0, false, 6}, {false, 0, false, 4}, {false, 1, false, 8},
  };
  for (const Case& k : cases) {
    Chart c;
    {
      Open o(c);
      FakeControls& p = o.P(2);
      o.fc.checks[CChartOHLCvsAxisDlg::kAdjacent] = true;
      // The boxes are worked from the outside in, group, axis, then template, because each of the
      // first two enables the controls of the next step.
      o.dlg.OnCommand(CChartOHLCvsAxisDlg::kAdjacent);
      p.checks[Page::kEnable] = true;
      o.dlg.Tabs().AxisPage(2)->OnCommand(Page::kEnable);
      p.checks[Page::kTemplate] = k.templateOn;
      o.dlg.Tabs().AxisPage(2)->OnCommand(Page::kTemplate);
      p.radios[Page::kStaticPrimary] = k.staticRadio;
      // The fake keeps the group's choice under the id of its first radio, while the command
      // carries the id of the radio that was clicked.
      o.dlg.Tabs().AxisPage(2)->OnCommand(k.staticRadio ? Page::kStaticSecondary : Page::kStaticPrimary);
      if (k.statusAfterClick) o.dlg.Tabs().AxisPage(2)->OnCommand(Page::kDescription);
      ASSERT_TRUE(o.dlg.OnOK());
    }
    EXPECT_EQ(c.Slot(L"Adjacent-3").SelectItem(L"$Template").c_uint(), k.stored) << k.templateOn << k.staticRadio;
    // A second dialog on the same node has to turn the stored word back into the same box and
    // radio.
    Open again(c);
    EXPECT_EQ(again.P(2).checks[Page::kTemplate], k.templateOn);
    EXPECT_EQ(again.P(2).radios[Page::kStaticPrimary], k.staticRadio);
  }
}

TEST(AxisDialog, ARatioAndTheDataSetsOfAPage) {
  Chart c;
  OfferedStores offered;
  std::vector<std::wstring> starts;
  {
    Open o(c);
    CChartOHLCvsAxisTabDlg* page = o.dlg.Tabs().AxisPage(3);
    ASSERT_NE(page, nullptr);
    page->m_pListZypmsgMgr = &offered;
    // Stands in for the user in the selection dialog: it records the path offered at the start,
    // puts a chosen path in its place and returns 1 to accept it.
    page->runSelection = [&](CWSDataExplorerDlg& sel) {
      starts.push_back(sel.GetSelectedItemPath());
      EXPECT_EQ(sel.m_listFilters, std::list<std::wstring>{L"$QVStore"});
      EXPECT_EQ(sel.m_pListZypmsgMgr, &offered);
      sel.GetSelectedItemPath() = starts.size() == 1 ? L".Shares.ASX.BHP" : L".Shares.ASX.XJO";
      return 1;
    };
    // Index 1 is the radio with id 2187. The index is set by hand first, because the command only
    // tells the page to look again.
    o.P(3).radios[Page::kRatioRadios] = 1;
    page->OnCommand(2187);
    EXPECT_EQ(o.P(3).texts[Page::kSecondaryBtn], L"...");
    page->OnCommand(Page::kPrimaryBtn);
    page->OnCommand(Page::kSecondaryBtn);
    EXPECT_EQ(o.P(3).texts[Page::kSecondary], L".Shares.ASX.XJO") << "shown at once";
    ASSERT_TRUE(o.dlg.OnOK());
  }
  // The secondary button starts at the primary path. By then that is the path picked a moment
  // before, although nothing has been written yet.
  EXPECT_EQ(starts, (std::vector<std::wstring>{L"<Path>", L".Shares.ASX.BHP"}));
  QevmsgField slot = c.Slot(L"Opposing-1");
  // Radio index 1 is stored as mode 2. On a slot the mode is an attribute but the two paths are
  // child nodes, whereas a chart keeps all three as attributes.
  EXPECT_EQ(slot.r_Attr().SelectItem(L"$OHLCvsratio").c_uint(), 2u);
  EXPECT_STREQ(slot.SelectItem(L"DataSetPath").c_wstr(), L".Shares.ASX.BHP");
  EXPECT_STREQ(slot.SelectItem(L"DSetRatioPath").c_wstr(), L".Shares.ASX.XJO");
  Open again(c);
  EXPECT_EQ(again.P(3).radios[Page::kRatioRadios], 1);
}

TEST(AxisDialog, ThePriceChartOpensItOnItsOwnNode) {
  Chart c;
  CChartOHLCvsDlg chart(c.folder, &c.chart);
  FakeControls fc(&chart.Def());
  ScriptedAsker asker;
  chart.Attach(fc, asker);
  chart.OnInitDialog();
  fc.Type(ChartDlgBase::kName, L"BHP weekly");
  int runs = 0;
  // Replaces the running of the axis dialog, so its setup can be checked without showing it. The
  // name typed but not yet stored has to arrive, and the node has to be the chart's own and not a
  // copy.
  chart.runAxis = [&](CChartOHLCvsAxisDlg& axis) {
    ++runs;
    EXPECT_EQ(axis.m_chartName, L"BHP weekly");
    EXPECT_TRUE(axis.AxisNode().IsSame(c.Axis()));
    return 2;
  };
  chart.OnCommand(CChartOHLCvsDlg::kAxisBtn);
  // Without this count the test would pass even if the button never reached the callback and its
  // checks never ran.
  EXPECT_EQ(runs, 1);
}

}  // namespace
