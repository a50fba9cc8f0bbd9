// The chart configuration dialogs over fake controls: upgrades of old chart nodes, the ratio
// radios, the template mark, new charts, and the data-set buttons through the selection dialog.
#include <gtest/gtest.h>

#include <memory>

#include "dialogs/charts/chartdlgs.h"
#include "dialogs/frame/fakecontrols.h"
#include "peer/testing/peertest.h"

namespace {

// The same small tree for every test: the folder Miners holding one chart, BHP. Counts of the
// folder's children therefore start at 1.
struct Folder {
  QevmsgField root{L"Workspace"};
  QevmsgField folder, chart;
  Folder() {
    folder.Seat(root.DeclareItem(L"Miners"));
    chart.Seat(folder.DeclareItem(L"BHP"));
  }
  QevmsgAttr& Attr() { return chart.r_Attr(); }
};

// Opens any of the chart dialogs and runs OnInitDialog. With isNew the dialog gets a null chart
// and has to make its own node. As fc is built from dlg.Def(), dlg must stay the first member.
template <class Dlg>
struct Open {
  Dlg dlg;
  FakeControls fc;
  ScriptedAsker asker;
  Open(Folder& f, bool isNew = false) : dlg(f.folder, isNew ? nullptr : &f.chart), fc(&dlg.Def()) {
    dlg.Attach(fc, asker);
    dlg.OnInitDialog();
  }
};

// Loads a chart with old keys and looks at the node twice. The renames and removals are expected
// straight after opening, while "EA" goes and the "OHLCv" child is written only at OK.
TEST(ChartDialogs, AnOldPriceChartIsUpgradedWhenItOpens) {
  Folder f;
  f.Attr().DeclareItem(L"$Ratio", QevmsgData(std::uint32_t{3}));
  f.Attr().DeclareItem(L"OHLCvsratio", QevmsgData(L".Shares.ASX.XJO", hvx::kWText2));
  f.Attr().DeclareItem(L"CopyrightStamp@Check", QevmsgData(std::int32_t{1}));
  f.Attr().DeclareItem(L"EA", QevmsgData(std::int32_t{1}));
  f.chart.DeclareItem(L"ShadeSetPath", QevmsgData(L".Shares.Shades", hvx::kWText2));
  Open<CChartOHLCvsDlg> o(f);
  EXPECT_FALSE(f.Attr().Exists(L"$Ratio"));
  // The mode moves to the new key with its value unchanged, 3 here and still 3 after OK.
  EXPECT_EQ(f.Attr().SelectItem(L"$OHLCvsratio").c_uint(), 3u);
  EXPECT_FALSE(f.Attr().Exists(L"OHLCvsratio"));
  EXPECT_STREQ(f.Attr().SelectItem(L"DSetRatioPath").c_wstr(), L".Shares.ASX.XJO");
  EXPECT_FALSE(f.Attr().Exists(L"CopyrightStamp@Check"));
  EXPECT_FALSE(f.chart.Exists(L"ShadeSetPath"));
  EXPECT_EQ(f.Attr().SelectItem(L"CopyrightStamp").r_Attr().SelectItem(L"Check").c_int(), 0);
  // No primary path was stored, so opening fills in the placeholder text.
  EXPECT_STREQ(f.Attr().SelectItem(L"DataSetPath").c_wstr(), L"<Path>");
  // Indexed is shown, with the secondary data set and its button enabled
  EXPECT_EQ(o.fc.radios[CChartOHLCvsDlg::kRatioRadios], 3);
  EXPECT_EQ(o.fc.texts[ChartDlgBase::kSecondary], L".Shares.ASX.XJO");
  EXPECT_TRUE(o.fc.enabled[ChartDlgBase::kSecondaryBtn]);
  EXPECT_EQ(o.fc.texts[ChartDlgBase::kSecondaryBtn], L"...");
  EXPECT_EQ(o.fc.title, L"Workspace OHLCvs Chart Configuration - BHP");
  EXPECT_TRUE(f.Attr().Exists(L"EA")) << "deleted only when written";
  ASSERT_TRUE(o.dlg.OnOK());
  EXPECT_FALSE(f.Attr().Exists(L"EA"));
  EXPECT_STREQ(f.chart.SelectItem(L"OHLCv").c_wstr(), L"OHLCv");
  EXPECT_EQ(f.Attr().SelectItem(L"$OHLCvsratio").c_uint(), 3u);
}

// The upgrade must not overwrite a newer value: the old key's 3 is dropped, the new key's 4 stays,
// and mode 4 shows as radio index 2.
TEST(ChartDialogs, BothRatioKeysStoredKeepTheNewOne) {
  Folder f;
  f.Attr().DeclareItem(L"$Ratio", QevmsgData(std::uint32_t{3}));
  f.Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(std::uint32_t{4}));
  Open<CChartOHLCvsDlg> o(f);
  EXPECT_FALSE(f.Attr().Exists(L"$Ratio"));
  EXPECT_EQ(f.Attr().SelectItem(L"$OHLCvsratio").c_uint(), 4u);
  EXPECT_EQ(o.fc.radios[CChartOHLCvsDlg::kRatioRadios], 2);
}

TEST(ChartDialogs, TheRatioModeAndItsRadios) {
  // stored mode -> radio shown (2184, 2187, 2185, 2186) -> mode stored back at OK
  struct Case {
    // The radio index follows the order of the ids above and not the mode, so modes 3 and 4 swap
    // places: 3 shows at index 3 and 4 at index 2. Values outside 1 to 4, such as 0 and 5, show
    // the first radio and are written back as 1.
    std::uint32_t stored;
    int radio;
    std::uint32_t written;
  } cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 1, 2}, {3, 3, 3}, {4, 2, 4}, {5, 0, 1}};
  for (const Case& c : cases) {
    Folder f;
    f.Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(c.stored));
    Open<CChartOHLCvsDlg> o(f);
    EXPECT_EQ(o.fc.radios[CChartOHLCvsDlg::kRatioRadios], c.radio) << c.stored;
    // Index 0 uses the primary data set alone, so everything that belongs to the secondary one is
    // disabled and its button reads N/A.
    const bool primaryOnly = c.radio == 0;
    EXPECT_EQ(o.fc.enabled[ChartDlgBase::kSecondary], !primaryOnly) << c.stored;
    EXPECT_EQ(o.fc.enabled[ChartDlgBase::kSecondaryBtn], !primaryOnly) << c.stored;
    EXPECT_EQ(o.fc.enabled[ChartDlgBase::kStaticSecondary], !primaryOnly) << c.stored;
    EXPECT_EQ(o.fc.texts[ChartDlgBase::kSecondaryBtn], primaryOnly ? L"N/A" : L"...") << c.stored;
    ASSERT_TRUE(o.dlg.OnOK());
    EXPECT_EQ(f.Attr().SelectItem(L"$OHLCvsratio").c_uint(), c.written) << c.stored;
  }
  // a click on a radio follows at once
  Folder f;
  Open<CChartOHLCvsDlg> o(f);
  // Changing the fake's index reports nothing to the dialog, so the command below has to follow.
  // Its id 2187 belongs to index 1.
  o.fc.radios[CChartOHLCvsDlg::kRatioRadios] = 1;
  o.dlg.OnCommand(2187);
  EXPECT_EQ(o.fc.texts[ChartDlgBase::kSecondaryBtn], L"...");
  EXPECT_TRUE(o.fc.enabled[ChartDlgBase::kSecondary]);
}

// The flag is the presence of the attribute, not its value. Going from off to on stores 1, on to
// on keeps the 7 already there, and on to off removes the attribute.
TEST(ChartDialogs, TheTemplateMarkIsStoredExactlyWithTheFlag) {
  for (bool before : {false, true}) {
    for (bool after : {false, true}) {
      Folder f;
      if (before) f.Attr().DeclareItem(L"$Template", QevmsgData(std::int32_t{7}));
      Open<CChartOHLCvsDlg> o(f);
      // The stored value is 7 and not 1, which shows that the box is ticked for a value other than
      // 1 as well.
      EXPECT_EQ(o.fc.checks[ChartDlgBase::kTemplate], before);
      o.fc.checks[ChartDlgBase::kTemplate] = after;
      ASSERT_TRUE(o.dlg.OnOK());
      EXPECT_EQ(f.Attr().Exists(L"$Template"), after);
      if (after) { EXPECT_EQ(f.Attr().SelectItem(L"$Template").c_int(), before ? 7 : 1) << "a stored value stays"; }
    }
  }
}

// Follows one chart through two openings. Ticking the ratio box stores "$OHLCvsratio" as 2, the
// second opening shows the box ticked from that, and clearing it removes the attribute instead of
// storing another mode.
TEST(ChartDialogs, APointAndFigureChartWithAndWithoutRatio) {
  Folder f;
  f.Attr().DeclareItem(L"$Ratio", QevmsgData(std::uint32_t{1}));
  f.Attr().DeclareItem(L"PFigureratio", QevmsgData(L".Shares.ASX.RIO", hvx::kWText2));
  {
    Open<CChartPFigureDlg> o(f);
    EXPECT_FALSE(f.Attr().Exists(L"$Ratio"));
    EXPECT_TRUE(f.Attr().Exists(L"$PFigureratio"));
    EXPECT_STREQ(f.Attr().SelectItem(L"DSetRatioPath").c_wstr(), L".Shares.ASX.RIO");
    EXPECT_FALSE(o.fc.checks[CChartPFigureDlg::kRatioChart]);
    EXPECT_FALSE(o.fc.enabled[ChartDlgBase::kSecondaryBtn]);
    o.fc.checks[CChartPFigureDlg::kRatioChart] = true;
    // Called directly because setting the fake's check reports no event. This is the step that
    // enables the secondary controls and the template radios.
    o.dlg.OnEdtChanged();
    for (int id : {ChartDlgBase::kStaticPrimary, ChartDlgBase::kStaticSecondary, ChartDlgBase::kSecondary,
                   ChartDlgBase::kSecondaryBtn})
      EXPECT_TRUE(o.fc.enabled[id]) << id;
    ASSERT_TRUE(o.dlg.OnOK());
    EXPECT_EQ(f.Attr().SelectItem(L"$OHLCvsratio").c_uint(), 2u);
    // The child node tells the chart's kind, so a point-and-figure chart gets "PFigure" and must
    // not get "OHLCv" as well.
    EXPECT_STREQ(f.chart.SelectItem(L"PFigure").c_wstr(), L"PFigure");
    EXPECT_FALSE(f.chart.Exists(L"OHLCv"));
  }
  {
    Open<CChartPFigureDlg> o(f);
    EXPECT_TRUE(o.fc.checks[CChartPFigureDlg::kRatioChart]);
    o.fc.checks[CChartPFigureDlg::kRatioChart] = false;
    ASSERT_TRUE(o.dlg.OnOK());
    EXPECT_FALSE(f.Attr().Exists(L"$OHLCvsratio"));
  }
}

// A new chart's node stays outside the folder until OK accepts its name. A refusal has to leave
// both the folder and the dialog usable, so the same dialog is corrected and confirmed afterwards.
TEST(ChartDialogs, ANewChartIsAppendedUnlessTheNameIsTaken) {
  // Declared before the dialogs, so it is already collecting when the first refusal is reported.
  peertest::TextLog log;
  Folder f;
  Open<CChartOHLCvsDlg> o(f, true);
  // Control 1 is the OK button. It waits for a name, but not for a unique one: "bhp" enables it,
  // and the clash shows only in OnOK.
  EXPECT_FALSE(o.fc.enabled[1]) << "no name yet";
  // Lower case on purpose: the folder holds "BHP", and the comparison has to ignore case for the
  // name to be refused.
  o.fc.Type(ChartDlgBase::kName, L"bhp");
  o.dlg.OnEdtChanged();
  EXPECT_TRUE(o.fc.enabled[1]);
  EXPECT_FALSE(o.dlg.OnOK());
  EXPECT_TRUE(log.Has({L"Chart name[bhp] already exists", L"CChartOHLCvsDlg::OnOK"})) << log.All();
  EXPECT_EQ(f.folder.r_Desc().GetCount(), 1u);
  // The refused node has no parent, so it was never appended, not even for a moment that the count
  // above would miss.
  EXPECT_FALSE(o.dlg.ChartNode().HasParent());
  o.fc.Type(ChartDlgBase::kName, L"RIO");
  o.fc.Type(ChartDlgBase::kPrimary, L".Shares.ASX.RIO");
  ASSERT_TRUE(o.dlg.OnOK());
  ASSERT_EQ(f.folder.r_Desc().GetCount(), 2u);
  QevmsgField rio = f.folder.SelectItem(L"RIO");
  // The dialog's handle refers to the node now in the folder, so a caller can go on using
  // ChartNode() after OK.
  EXPECT_TRUE(o.dlg.ChartNode().IsSame(rio));
  EXPECT_STREQ(rio.r_Attr().SelectItem(L"DataSetPath").c_wstr(), L".Shares.ASX.RIO");
  EXPECT_STREQ(rio.SelectItem(L"OHLCv").c_wstr(), L"OHLCv");

  // the point-and-figure and the missing-data-set dialogs refuse the same way
  Open<CChartPFigureDlg> pf(f, true);
  pf.fc.Type(ChartDlgBase::kName, L"RIO");
  EXPECT_FALSE(pf.dlg.OnOK());
  EXPECT_TRUE(log.Has({L"Chart name[RIO] already exists", L"CChartPFigureDlg::OnOK"})) << log.All();
  Open<CWSChartOHLCvsMissingDlg> miss(f, true);
  // The count is asked first because indexing the map would insert false for an id the dialog
  // never set. No entry at all means that the button was left as it was.
  EXPECT_TRUE(miss.fc.enabled.count(1) == 0 || miss.fc.enabled[1]) << "OK stays enabled";
  miss.fc.Type(ChartDlgBase::kName, L"BHP");
  EXPECT_FALSE(miss.dlg.OnOK());
  // This dialog's message leaves out the name, unlike the "[bhp]" and "[RIO]" of the other two.
  EXPECT_TRUE(log.Has({L"Chart name already exists", L"CWSChartOHLCvsMissingDlg::OnOK"})) << log.All();
  miss.fc.Type(ChartDlgBase::kName, L"WOW");
  ASSERT_TRUE(miss.dlg.OnOK());
  EXPECT_STREQ(f.folder.SelectItem(L"WOW").SelectItem(L"OHLCv").c_wstr(), L"OHLCv");
  // BHP, RIO and WOW. The two refusals in between added nothing.
  EXPECT_EQ(f.folder.r_Desc().GetCount(), 3u);
}

TEST(ChartDialogs, AnExistingChartIsRenamedWithoutACheck) {
  Folder f;
  f.folder.DeclareItem(L"RIO");
  Open<CChartPFigureDlg> o(f);
  // An empty name disables OK for an existing chart too, not only for a new one.
  o.fc.Type(ChartDlgBase::kName, L"");
  o.dlg.OnEdtChanged();
  EXPECT_FALSE(o.fc.enabled[1]);
  o.fc.Type(ChartDlgBase::kName, L"BHP daily");
  o.dlg.OnEdtChanged();
  // The title follows the typed name before anything is stored.
  EXPECT_EQ(o.fc.title, L"Workspace Point & Figure Chart Configuration - BHP daily");
  ASSERT_TRUE(o.dlg.OnOK());
  // The handle from before the rename still reaches the chart, so OK renames the node in place and
  // does not replace it.
  EXPECT_STREQ(f.chart.c_name(), L"BHP daily");
}

TEST(ChartDialogs, TheDataSetButtonsAskTheSelectionDialog) {
  Folder f;
  f.Attr().DeclareItem(L"DataSetPath", QevmsgData(L".Shares.ASX.BHP", hvx::kWText2));
  f.Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(std::uint32_t{2}));
  OfferedStores offered;
  // What one selection dialog was given. The records are kept and compared after all three clicks,
  // because each click's start path depends on the earlier ones.
  struct Asked {
    OfferedStores* offered;
    std::wstring start;
    std::list<std::wstring> filters;
  };
  std::vector<Asked> asked;
  // Builds a callback that plays one answer. The path and the result are captured by value, since
  // the callback runs after this call has returned.
  auto answer = [&](const std::wstring& path, int result) {
    return [&asked, path, result](CWSDataExplorerDlg& sel) {
      // The start path has to be recorded before the next line overwrites it with the answer.
      asked.push_back({sel.m_pListZypmsgMgr, sel.GetSelectedItemPath(), sel.m_listFilters});
      sel.GetSelectedItemPath() = path;
      return result;
    };
  };
  Open<CChartOHLCvsDlg> o(f);
  o.dlg.m_pListZypmsgMgr = &offered;
  o.fc.Type(ChartDlgBase::kDescription, L"typed before the click");
  o.dlg.runSelection = answer(L".Shares.ASX.XJO", 1);
  o.dlg.OnCommand(ChartDlgBase::kSecondaryBtn);
  o.dlg.runSelection = answer(L".Shares.ASX.RIO", 1);
  o.dlg.OnCommand(ChartDlgBase::kPrimaryBtn);
  // Returns 2 for Cancel but still changes the path, so the test notices a dialog that takes the
  // path without looking at the result.
  o.dlg.runSelection = answer(L".Other", 2);
  o.dlg.OnCommand(ChartDlgBase::kPrimaryBtn);
  ASSERT_EQ(asked.size(), 3u);
  for (const Asked& a : asked) {
    EXPECT_EQ(a.offered, &offered);
    EXPECT_EQ(a.filters, std::list<std::wstring>{L"$QVStore"});
  }
  // The secondary choice, XJO, does not move the starting point, so the second click starts at BHP
  // again. The third starts at RIO, the primary path picked just before, though the node still
  // holds BHP.
  EXPECT_EQ(asked[0].start, L".Shares.ASX.BHP") << "both buttons start at the primary data set";
  EXPECT_EQ(asked[1].start, L".Shares.ASX.BHP");
  EXPECT_EQ(asked[2].start, L".Shares.ASX.RIO");
  EXPECT_EQ(o.fc.texts[ChartDlgBase::kSecondary], L".Shares.ASX.XJO");
  EXPECT_EQ(o.fc.texts[ChartDlgBase::kPrimary], L".Shares.ASX.RIO") << "Cancel keeps the choice before";
  // The description was typed without an event, so showing the chosen path must not refill the
  // other controls from older values.
  EXPECT_EQ(o.fc.texts[ChartDlgBase::kDescription], L"typed before the click");
  EXPECT_STREQ(f.Attr().SelectItem(L"DataSetPath").c_wstr(), L".Shares.ASX.BHP") << "written only at OK";
  ASSERT_TRUE(o.dlg.OnOK());
  EXPECT_STREQ(f.Attr().SelectItem(L"DataSetPath").c_wstr(), L".Shares.ASX.RIO");
  EXPECT_STREQ(f.Attr().SelectItem(L"DSetRatioPath").c_wstr(), L".Shares.ASX.XJO");

  // the missing-data-set dialog's second button offers every store and fills the primary path
  Open<CWSChartOHLCvsMissingDlg> miss(f);
  asked.clear();
  miss.dlg.runSelection = answer(L".Moved.BHP", 1);
  // The button has the same id as the secondary one elsewhere, but in this dialog it sets the
  // primary path.
  miss.dlg.OnCommand(ChartDlgBase::kSecondaryBtn);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].filters.empty());
  EXPECT_EQ(miss.fc.texts[ChartDlgBase::kPrimary], L".Moved.BHP");
}

TEST(ChartDialogs, TheCopyrightStampAndItsCheck) {
  Folder f;
  Open<CChartOHLCvsDlg> o(f);
  EXPECT_FALSE(o.fc.enabled[ChartDlgBase::kCopyright]);
  EXPECT_EQ(o.fc.texts[ChartDlgBase::kCopyright], L"Your Copyright");
  o.fc.checks[ChartDlgBase::kCopyrightOn] = true;
  o.dlg.OnEdtChanged();
  EXPECT_TRUE(o.fc.enabled[ChartDlgBase::kCopyright]);
  o.fc.Type(ChartDlgBase::kCopyright, L"(c) Me");
  ASSERT_TRUE(o.dlg.OnOK());
  QevmsgField stamp = f.Attr().SelectItem(L"CopyrightStamp");
  EXPECT_STREQ(stamp.c_wstr(), L"(c) Me");
  EXPECT_EQ(stamp.r_Attr().SelectItem(L"Check").c_int(), 1);
}

}  // namespace
