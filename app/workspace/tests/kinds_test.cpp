// The explorer's decisions over a workspace store: kinds and images, the upgrade of stored chart
// items, sizes, new folders, sorting, command enabling, opening, removal, rename, property lists and
// the dialogs of new and configured items.
#include "app/workspace/tests/wsfixture.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "app/shell/commandregistry.h"
#include "dialogs/charts/axisdlg.h"
#include "dialogs/charts/chartdlgs.h"
#include "dialogs/frame/fakecontrols.h"
#include "dialogs/workspace/wsdlgs.h"
#include "app/shell/viewrequests.h"
#include "platform/text.h"

using namespace wstest;
using namespace wsch;

namespace {

// Each row becomes a real node under one folder, with the row's markers set on it, and that same
// node is then asked for its kind, image, pop-up, properties list and open messages. A change to
// the order in which markers are tested shows up here as a wrong row.
TEST_F(WsTest, KindsImagesPopupsAndOpenMessagesInTheDisplayOrder) {
  QevmsgField root = Root();
  QevmsgField folder = Add(root, L"Folder", {kFolder});
  // dblclk and view are kept apart because the two paths test the markers in a different order and
  // can disagree for one node. A 0 in either means the item opens nothing.
  struct Row {
    const wchar_t* name;
    std::initializer_list<const wchar_t*> markers;
    Kind kind;
    int image, popup;
    UINT click, dblclk, view;
  };
  // A template marker changes the image and nothing else: "Plain" draws 3 and "Tmpl" 9, "PF" draws
  // 7 and "PFT" 10, while kind, pop-up and messages stay those of the plain item.
  const Row rows[] = {
      {L"Plain", {kCharts}, Kind::Charts, 3, 2, ID_PROPS_OHLCVS, appmsg::kReqChartOHLCvs, appmsg::kReqChartOHLCvs},
      {L"Tmpl", {kCharts, kTemplate}, Kind::Charts, 9, 2, ID_PROPS_OHLCVS, appmsg::kReqChartOHLCvs, appmsg::kReqChartOHLCvs},
      {L"PF", {kPFigure}, Kind::PFigure, 7, 3, ID_PROPS_PFIGURE, appmsg::kReqChartPFigure, appmsg::kReqChartPFigure},
      {L"PFT", {kPFigure, kTemplate}, Kind::PFigure, 10, 3, ID_PROPS_PFIGURE, appmsg::kReqChartPFigure, appmsg::kReqChartPFigure},
      {L"Season", {kSeasonal}, Kind::Seasonal, 3, 4, ID_PROPS_SEASONAL, appmsg::kReqSeasonal, appmsg::kReqSeasonal},
      {L"Scan", {kEAscan}, Kind::Scanner, 8, 5, ID_PROPS_SCANNER, appmsg::kAdvisorScan, appmsg::kAdvisorScan},
      {L"Ratio", {kRatio}, Kind::Ratio, 3, 6, ID_PROPS_WORKSPACE, 0, 0},
      {L"Other", {}, Kind::Other, 0, 6, ID_PROPS_WORKSPACE, 0, 0},
      // two markers: the first the display tests wins ("$Charts" before "$Folder")
      {L"Both", {kFolder, kCharts}, Kind::Charts, 3, 2, ID_PROPS_OHLCVS, appmsg::kReqChartOHLCvs, appmsg::kReqChartOHLCvs},
      // a seasonal scanner: double-click tests seasonal first, View tests scanner first
      {L"SeasonScan", {kEAscan, kSeasonal}, Kind::Seasonal, 3, 4, ID_PROPS_SEASONAL, appmsg::kReqSeasonal, appmsg::kAdvisorScan},
  };
  for (const Row& r : rows) {
    // The checks in this loop print only the two values that differ, so the trace is what tells
    // which row failed.
    SCOPED_TRACE(plat::to_utf8(r.name));
    QevmsgField n = Add(folder, r.name, r.markers);
    EXPECT_EQ(r.kind, KindOf(n));
    EXPECT_EQ(r.image, ImageOf(n, false));
    EXPECT_EQ(r.popup, PopupOf(n));
    EXPECT_EQ(r.click, ClickPropertiesOf(n));
    EXPECT_EQ(r.dblclk, OpenMessageOf(n, false));
    EXPECT_EQ(r.view, OpenMessageOf(n, true));
  }
  EXPECT_EQ(Kind::Root, KindOf(root));
  EXPECT_EQ(6, ImageOf(root, false));
  // The root's image hangs on its marker: 6 with it, 0 once it is deleted. The root's pop-up is 0
  // even without the marker.
  root.r_Attr().Delete(kRoot);
  EXPECT_EQ(0, ImageOf(root, false));
  EXPECT_EQ(0, PopupOf(root));
  // The second argument says whether the folder is expanded: 4 is the closed image, 5 the open
  // one.
  EXPECT_EQ(4, ImageOf(folder, false));
  EXPECT_EQ(5, ImageOf(folder, true));
  // A field that refers to no node gets pop-up 7, the one for a click on vacant space.
  EXPECT_EQ(7, PopupOf(QevmsgField()));
  // the kind tests are false for the root even when it carries a marker
  root.r_Attr().DeclareItem(kFolder);
  EXPECT_FALSE(IsFolder(root));
  EXPECT_EQ(0u, core->NewFolder(0));
}

// The older layout keeps a chart's settings as child fields in its description. The upgrade moves
// them to the attributes, lifts the panes out of "ViewList" to be direct children, and adds the
// chart marker. It answers true only when it changed something, so a second run on the same item
// must answer false.
TEST_F(WsTest, UpgradeMovesFieldsDissolvesViewListAndMarksOnlyOlderCharts) {
  QevmsgField root = Root();
  QevmsgField old = Add(root, L"Old", {kRatio});
  old.r_Desc().PushBack(L"Description", QevmsgData(L"older"));
  old.r_Desc().PushBack(L"DataSetPath", QevmsgData(L".QVStore.ASX.BHP"));
  // Nothing below looks this field up in the attributes; that it left the description is shown
  // only by the final count of two.
  old.r_Desc().PushBack(L"CopyrightStamp@Check", QevmsgData(1u));
  // The list sits between plain fields, with one more added after it, so the upgrade has to go on
  // moving fields past the place where the list was dissolved.
  QevmsgField list = old.r_Desc().PushBack(L"ViewList");
  list.r_Desc().PushBack(L"PaneA");
  list.r_Desc().PushBack(L"PaneB");
  old.r_Desc().PushBack(L"COHLCvsChartView", QevmsgData(L"settings"));

  EXPECT_TRUE(UpgradeChartItem(old));
  EXPECT_TRUE(old.r_Attr().Exists(L"Description"));
  EXPECT_STREQ(L".QVStore.ASX.BHP", old.r_Attr().SelectItem(L"DataSetPath").c_wstr());
  EXPECT_TRUE(old.r_Attr().Exists(L"COHLCvsChartView"));
  EXPECT_TRUE(old.r_Attr().Exists(kCharts));
  ASSERT_EQ(2u, old.r_Desc().GetCount());  // the two panes, nothing else
  EXPECT_STREQ(L"PaneA", old.r_Desc().GetAt(0).c_name());
  EXPECT_STREQ(L"PaneB", old.r_Desc().GetAt(1).c_name());
  EXPECT_FALSE(UpgradeChartItem(old));  // in the current layout already

  // the dialogs' ratio setting reads as the older marker: items of another kind stay as they are
  struct Case {
    const wchar_t* marker;
    bool gainsCharts;
  } cases[] = {{kPFigure, false}, {kSeasonal, false}, {kEAscan, false}, {kCharts, true}};
  for (const Case& c : cases) {
    // Adding 1 to the pointer skips the marker's leading "$", which gives each item a name of its
    // own: the one marked "$PFigure" is called "PFigure".
    QevmsgField item = Add(root, c.marker + 1, {c.marker});
    item.r_Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(2u));
    UpgradeChartItem(item);
    EXPECT_EQ(c.gainsCharts, item.r_Attr().Exists(kCharts)) << plat::to_utf8(c.marker);
    if (!c.gainsCharts) {
      // If one of these items had gained the chart marker it could open as a price chart, since
      // that marker is tested early. This checks the effect a user would see, not just the
      // attribute.
      EXPECT_NE(appmsg::kReqChartOHLCvs, OpenMessageOf(item, false)) << plat::to_utf8(c.marker);
    }
  }
}

// Units are decimal and are picked from the byte count before rounding. So 999999999 is still
// below the gigabyte step, is divided by 1000000 to 999.999999, and prints with three decimals as
// "1000.000 Mbytes" rather than moving up to "1.000 Gbytes".
TEST(WsSizeText, ThresholdsOfBytesMegabytesAndGigabytes) {
  struct Case {
    std::uint64_t bytes;
    const wchar_t* text;
  } cases[] = {{0, L"0 bytes"},
               {999999, L"999999 bytes"},
               {1000000, L"1.000 Mbytes"},
               {999999999, L"1000.000 Mbytes"},
               {1000000000, L"1.000 Gbytes"},
               {2500000000ull, L"2.500 Gbytes"}};
  for (const Case& c : cases) EXPECT_EQ(c.text, SizeText(c.bytes)) << c.bytes;
}

// NewFolder answers the position of the folder it made, or 0 when it made none. Callers tell
// success from refusal by that value alone.
TEST_F(WsTest, NewFolderTakesTheFirstFreeOfTenNamesAndNothingWhenAllAreTaken) {
  QevmsgField folder = Add(Root(), L"Top", {kFolder});
  const std::uint64_t first = core->NewFolder(folder.GetZypos());
  ASSERT_NE(0u, first);
  EXPECT_STREQ(L"Folder", store->Zypos2Field(first).c_name());
  EXPECT_TRUE(HasMarker(store->Zypos2Field(first), kFolder));
  // With the first call this makes ten folders: nine more after plain "Folder", which uses up the
  // names through "Folder(8)". The next call therefore finds none free.
  for (int i = 0; i < 9; ++i) ASSERT_NE(0u, core->NewFolder(folder.GetZypos()));
  EXPECT_TRUE(folder.Exists(L"Folder(8)"));
  // Taken before the refused call, so the equal count afterwards proves that no half-made folder
  // was left behind.
  const std::uint32_t count = folder.r_Desc().GetCount();
  EXPECT_EQ(0u, core->NewFolder(folder.GetZypos()));
  EXPECT_EQ(count, folder.r_Desc().GetCount());
  EXPECT_FALSE(folder.Exists(L"Folder(9)"));
  // Running out of names is a silent refusal. The refusal for nesting too deep, tested with the
  // window, does report a message.
  EXPECT_TRUE(events.lines.empty());
  // not under a chart item
  QevmsgField chart = Add(folder, L"Chart", {kCharts});
  EXPECT_EQ(0u, core->NewFolder(chart.GetZypos()));
}

// Alphabetical (1) and access (4) replace each other, while folders (16) and types (32) are
// toggled and leave the rest alone. From 17, access gives 17 - 1 + 4 = 20, types gives 17 + 32 =
// 49, and types again returns to 17. Choosing the order already in force changes nothing.
TEST_F(WsTest, SortCommandsSetFlagsWriteWSortAndResortTheNode) {
  struct Case {
    UINT cmd;
    std::uint32_t before, after;
  } cases[] = {{ID_SORT_ALPHA, 4, 1},   {ID_SORT_ALPHA, 17, 17},  {ID_SORT_ACCESS, 17, 20}, {ID_SORT_ACCESS, 4, 4},
               {ID_SORT_TYPES, 17, 49}, {ID_SORT_TYPES, 49, 17},  {ID_SORT_FOLDERS, 17, 1}, {ID_SORT_FOLDERS, 1, 17}};
  for (const Case& c : cases) EXPECT_EQ(c.after, SortCommandFlags(c.before, c.cmd)) << c.cmd << " " << c.before;

  QevmsgField folder = Add(Root(), L"F", {kFolder});
  EXPECT_EQ(17u, SortFlagsOf(folder));  // absent: 17
  EXPECT_TRUE(core->IsChecked(ID_SORT_ALPHA, folder.GetZypos()));
  EXPECT_TRUE(core->IsChecked(ID_SORT_FOLDERS, folder.GetZypos()));
  EXPECT_FALSE(core->IsChecked(ID_SORT_TYPES, folder.GetZypos()));
  core->OnSortOrder(folder.GetZypos(), ID_SORT_TYPES);
  // The folder had no WSort yet, so the command starts from the default 17 and stores 17 + 32 =
  // 49. The attribute appears with the first sort command, not when the flags are read.
  EXPECT_EQ(49u, folder.r_Attr().SelectItem(L"WSort").c_uint());
  ASSERT_EQ(1u, sorts.size());
  EXPECT_EQ(folder.GetZypos(), sorts[0].pos);
  // With both the folder and the type flag set, the tree is told to gather these markers in this
  // order, so the sequence matters as much as the contents.
  EXPECT_EQ((std::list<std::wstring>{L"$Folder", L"$Charts", L"$PFigure", L"$Scanner"}), sorts[0].markers);
  core->OnSortOrder(folder.GetZypos(), ID_SORT_ACCESS);
  EXPECT_EQ(ID_SORT_ACCESS, core->SortCommand());
  // 49 - 1 + 4 = 52: changing to access order keeps the folder and type flags.
  EXPECT_EQ(52u, folder.r_Attr().SelectItem(L"WSort").c_uint());
  // This takes the type flag off again, 52 - 32 = 20, which leaves folders as the only group.
  core->OnSortOrder(folder.GetZypos(), ID_SORT_TYPES);
  EXPECT_EQ((std::list<std::wstring>{L"$Folder"}), sorts.back().markers);
  // 20 - 16 = 4 leaves no grouping at all. The list passed on is still not empty: it holds the
  // single entry "$N0th1ng$".
  core->OnSortOrder(folder.GetZypos(), ID_SORT_FOLDERS);
  EXPECT_EQ((std::list<std::wstring>{L"$N0th1ng$"}), sorts.back().markers);
  // a chart item is no sort target; the menu button's command still follows 146
  QevmsgField chart = Add(folder, L"C", {kCharts});
  const std::size_t n = sorts.size();
  core->OnSortOrder(chart.GetZypos(), ID_SORT_ALPHA);
  EXPECT_EQ(n, sorts.size());
  EXPECT_EQ(ID_SORT_ALPHA, core->SortCommand());
  EXPECT_FALSE(chart.r_Attr().Exists(L"WSort"));
}

// The last two arguments of IsEnabled are the clipboard's state: whether the item format is
// registered, and whether there is something to paste. Both are true in the table, so there the
// answer depends only on the command and the selected node.
TEST_F(WsTest, CommandEnablingFollowsTheSelectedKind) {
  QevmsgField root = Root();
  QevmsgField folder = Add(root, L"F", {kFolder});
  QevmsgField chart = Add(folder, L"C", {kCharts});
  QevmsgField ratio = Add(folder, L"R", {kRatio});
  QevmsgField other = Add(folder, L"O", {});
  const std::uint64_t r = root.GetZypos(), f = folder.GetZypos(), c = chart.GetZypos(), q = ratio.GetZypos(),
                      o = other.GetZypos();
  // A selection of 0 means nothing is selected. Among the rows: charts can be made in a folder but
  // not directly under the root, a new seasonal chart is offered in neither, and an item without
  // markers can be exported but not copied or removed.
  struct Case {
    UINT id;
    std::uint64_t sel;
    bool enabled;
  } cases[] = {
      {ID_NEW_FOLDER, r, true},   {ID_IMPORT, r, true},        {ID_NEW_OHLCV, r, false},    {ID_NEW_PFIGURE, r, false},
      {ID_NEW_SCANNER, r, false}, {ID_NEW_OHLCV, f, true},     {ID_NEW_SEASONAL, f, false}, {ID_NEW_SEASONAL, r, false},
      {ID_EDIT_CUT, c, false},    {ID_EDIT_COPY, r, false},    {ID_EDIT_COPY, f, true},     {ID_EDIT_COPY, q, true},
      {ID_EDIT_COPY, o, false},   {ID_EDIT_PASTE, r, false},   {ID_REMOVE, r, false},       {ID_RENAME2, c, true},
      {ID_REMOVE, o, false},      {ID_EXPORT_ITEM, r, false},  {ID_EXPORT_ITEM, o, true},   {ID_VIEW_OHLCVS, q, true},
      {ID_VIEW_OHLCVS, f, false}, {ID_FOLDER_CONFIG, f, true}, {ID_FOLDER_CONFIG, r, false}, {ID_SORT_ALPHA, c, false},
      {ID_SORT_ALPHA, r, true},   {ID_WS_ASSERTVALID, 0, false}, {ID_PROPS_SCANNER, 0, true}, {ID_WS_CONFIG, 0, true},
  };
  for (const Case& k : cases) EXPECT_EQ(k.enabled, core->IsEnabled(k.id, k.sel, true, true)) << k.id << " on " << k.sel;
  EXPECT_FALSE(core->IsEnabled(ID_EDIT_COPY, f, false, false));  // format not registered
  EXPECT_FALSE(core->IsEnabled(ID_EDIT_PASTE, f, true, false));  // nothing on the clipboard

  // The flag is set by hand both ways, so the answers do not depend on what adding the nodes above
  // did to it.
  store->SetModified(false);
  EXPECT_FALSE(core->IsEnabled(ID_WS_SAVE, 0, true, true));
  store->SetModified(true);
  EXPECT_TRUE(core->IsEnabled(ID_WS_SAVE, 0, true, true));
  EXPECT_TRUE(core->IsEnabled(ID_WS_DEFRAG, 0, true, true));
  // Nothing in the store changes between the two checks of ID_WS_DEFRAG. An active tab on one of
  // its items is enough to turn the command off.
  core->OnActiveTab(store.get(), c);
  EXPECT_FALSE(core->IsEnabled(ID_WS_DEFRAG, 0, true, true));
  // This must come last, as the checks above need the store. ID_WS_CONFIG was enabled without a
  // selection, yet goes off here, and f is now a position in a store the core no longer has.
  core->SetStore(nullptr);
  for (UINT id : {ID_WS_CONFIG, ID_WS_SAVE, ID_NEW_FOLDER, ID_EDIT_COPY}) EXPECT_FALSE(core->IsEnabled(id, f, true, true)) << id;
}

TEST_F(WsTest, DoubleClickPostsAndBoldsViewPostsOnlyBroadcastFollowsTheStore) {
  QevmsgField folder = Add(Root(), L"F", {kFolder});
  QevmsgField season = Add(folder, L"S", {kSeasonal});
  QevmsgField ratio = Add(folder, L"R", {kRatio});
  QevmsgField chart = Add(folder, L"C", {kCharts});
  // The return value says whether the core took the double-click. False leaves it to the window,
  // which expands or collapses the node.
  EXPECT_TRUE(core->OnDoubleClick(season.GetZypos()));
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ(appmsg::kReqSeasonal, posted[0].msg);
  // The message carries the store's id and not its address. It may be handled after the store has
  // closed, and an id that was forgotten simply finds nothing.
  EXPECT_EQ(static_cast<WPARAM>(storeid::Of(store.get())), posted[0].w);
  EXPECT_EQ(static_cast<LPARAM>(season.GetZypos()), posted[0].l);
  EXPECT_EQ(season.GetZypos(), core->BoldItem());

  core->OnViewItem(chart.GetZypos());
  ASSERT_EQ(2u, posted.size());
  EXPECT_EQ(appmsg::kReqChartOHLCvs, posted[1].msg);
  EXPECT_EQ(season.GetZypos(), core->BoldItem());  // View leaves the bold item

  EXPECT_TRUE(core->OnDoubleClick(ratio.GetZypos()));  // taken, but opens nothing
  EXPECT_EQ(2u, posted.size());
  EXPECT_FALSE(core->OnDoubleClick(folder.GetZypos()));  // a folder toggles in the window
  EXPECT_FALSE(core->OnDoubleClick(0));

  ZypmsgMgr other(L"Other");
  // The position is the chart's, but the store is another one. The item must not turn bold on a
  // matching position alone, and the season item that was bold loses its mark.
  core->OnActiveTab(&other, chart.GetZypos());
  EXPECT_EQ(0u, core->BoldItem());
  core->OnActiveTab(store.get(), chart.GetZypos());
  EXPECT_EQ(chart.GetZypos(), core->BoldItem());
  // Position 0 in the core's own store also clears the bold item.
  core->OnActiveTab(store.get(), 0);
  EXPECT_EQ(0u, core->BoldItem());
}

// The scripted asker hands out queued answers, so each answer has to be pushed before the call
// that asks for it.
TEST_F(WsTest, RemovalAsksNamingTheItemAndRenameRefusesRootBadAndSiblingNames) {
  QevmsgField root = Root();
  QevmsgField empty = Add(root, L"Empty", {kFolder});
  QevmsgField full = Add(root, L"Full", {kFolder});
  Add(full, L"C", {kCharts});
  QevmsgField item = Add(root, L"Item", {kPFigure});
  // only Yes removes; each question names what goes
  const struct {
    QevmsgField node;
    const wchar_t* text;
  } rows[] = {
      {empty, L"Are you sure you wish to remove the folder \"Empty\"?"},
      {item, L"Are you sure you wish to remove the item \"Item\"?"},
      {full, L"Are you sure you wish to remove a NON-empty folder?\nThe folder \"Full\" holds 1 item; they go with it."},
  };
  for (const auto& r : rows) {
    // Copied now because the node is gone after the Yes below, while the name is still needed for
    // the checks that follow.
    const std::wstring name = r.node.c_name();
    // The refusals come first, so the same node is still there for the final Yes.
    for (AskAnswer a : {AskAnswer::No, AskAnswer::Cancel}) {
      asker.Push(a);
      EXPECT_FALSE(core->Remove(r.node.GetZypos())) << plat::to_utf8(name);
      EXPECT_TRUE(root.Exists(name.c_str())) << plat::to_utf8(name);
    }
    asker.Push(AskAnswer::Yes);
    EXPECT_TRUE(core->Remove(r.node.GetZypos()));
    EXPECT_FALSE(root.Exists(name.c_str())) << plat::to_utf8(name);
    ASSERT_FALSE(asker.Asked().empty());
    EXPECT_EQ(name, asker.Asked().back().caption);
    EXPECT_EQ(r.text, asker.Asked().back().text);
  }
  // Three nodes with three answers each. A question skipped or asked twice would change the total
  // even if the texts were right.
  EXPECT_EQ(9u, asker.Asked().size());
  EXPECT_FALSE(core->Remove(root.GetZypos()));

  QevmsgField a = Add(root, L"A", {kCharts});
  Add(root, L"B", {kCharts});
  EXPECT_FALSE(core->CanRename(root.GetZypos()));
  EXPECT_FALSE(core->Rename(root.GetZypos(), L"Renamed"));
  // The root's name is the store's own name, so this is where a rename that slipped through would
  // show.
  EXPECT_STREQ(L"$Kelmws", store->c_name());
  for (const wchar_t* bad : {L"", L"a.b", L"x/y", L" lead"}) {
    EXPECT_FALSE(core->Rename(a.GetZypos(), bad)) << plat::to_utf8(bad);
    EXPECT_STREQ(L"A", a.c_name());
  }
  // a sibling's name, in any case, is refused with a message; its own name in another case is not
  for (const wchar_t* taken : {L"B", L"b"}) {
    // The number of questions so far, so that the check below can require exactly one message for
    // each refused name.
    const std::size_t asked = asker.Asked().size();
    asker.Push(AskAnswer::OK);
    EXPECT_FALSE(core->Rename(a.GetZypos(), taken));
    EXPECT_STREQ(L"A", a.c_name());
    ASSERT_EQ(asked + 1, asker.Asked().size());
    // The message quotes the name as it was typed: for "b" it says "b", though the sibling is
    // called "B".
    EXPECT_NE(std::wstring::npos, asker.Asked().back().text.find(std::wstring(L"\"") + taken + L"\" is already"));
  }
  EXPECT_TRUE(core->Rename(a.GetZypos(), L"a"));
  EXPECT_STREQ(L"a", a.c_name());
  EXPECT_TRUE(core->Rename(a.GetZypos(), L"C"));
  EXPECT_STREQ(L"C", a.c_name());
}

TEST_F(WsTest, PropertyListsFillByKindAndAreNotRebuiltForTheSameItem) {
  QevmsgField root = Root();
  // The workspace's description is kept on the root's "Config" attribute, not on the root itself.
  // BuildProperties has to look there for its third row.
  root.r_Attr().DeclareItem(L"Config").r_Attr().DeclareItem(L"Description", QevmsgData(L"My shares"));
  ASSERT_TRUE(store->Save());
  // The workspace list belongs to no item, so it is asked for with position 0.
  PropList ws = core->BuildProperties(ID_PROPS_WORKSPACE, 0);
  EXPECT_EQ(L"Workspace", ws.combo);
  EXPECT_EQ(L"Vantelo Workspace", ws.heading);
  ASSERT_EQ(3u, ws.rows.size());
  EXPECT_EQ(L"Filename", ws.rows[0].label);
  EXPECT_EQ(SizeText(store->Sizeof()), ws.rows[1].value);
  EXPECT_EQ(L"My shares", ws.rows[2].value);

  QevmsgField scan = Add(root, L"Scan", {kEAscan});
  scan.r_Attr().DeclareItem(L"DatasetFolder", QevmsgData(L".QVStore.ASX"));
  scan.r_Attr().DeclareItem(L"EAdvisorFile", QevmsgData(L"/home/me/scan.pys"));
  PropList s = core->BuildProperties(ID_PROPS_SCANNER, scan.GetZypos());
  EXPECT_EQ(L"Automation Scanner", s.heading);
  ASSERT_EQ(3u, s.rows.size());  // Name, Dataset Folder, Script Path (no Description, no scripts-map path)
  EXPECT_EQ(L"Scan", s.rows[0].value);
  EXPECT_EQ(L"Dataset Folder", s.rows[1].label);
  EXPECT_EQ(L"Script Path", s.rows[2].label);
  // the wrong kind: the list exists, empty
  PropList wrong = core->BuildProperties(ID_PROPS_SEASONAL, scan.GetZypos());
  EXPECT_EQ(L"Seasonal Chart", wrong.combo);
  EXPECT_TRUE(wrong.rows.empty());

  QevmsgField pf = Add(root, L"PF", {kPFigure});
  EXPECT_FALSE(core->IsShown(ID_PROPS_OHLCVS, pf.GetZypos()));
  // What is remembered is the pair of list and item. This item is not even of the list's kind, but
  // it still counts as shown, while another item in the same list, or the same item in another
  // list, does not.
  core->MarkShown(ID_PROPS_OHLCVS, pf.GetZypos());
  EXPECT_TRUE(core->IsShown(ID_PROPS_OHLCVS, pf.GetZypos()));
  EXPECT_FALSE(core->IsShown(ID_PROPS_OHLCVS, scan.GetZypos()));
  EXPECT_FALSE(core->IsShown(ID_PROPS_PFIGURE, pf.GetZypos()));
  core->MarkShown(ID_PROPS_WORKSPACE, 0);
  EXPECT_TRUE(core->IsShown(ID_PROPS_WORKSPACE, 123));  // the workspace list: the tag alone
  // The tags tell the lists apart in the properties pane. If two were equal, one list could be
  // taken for the other and not be rebuilt.
  EXPECT_NE(0, std::memcmp(&core->ListTag(ID_PROPS_OHLCVS), &core->ListTag(ID_PROPS_PFIGURE), sizeof(GUID)));
}

TEST_F(WsTest, NewAndConfiguredItemsGoThroughTheirDialogs) {
  QevmsgField folder = Add(Root(), L"F", {kFolder});
  struct Case {
    UINT cmd;
    WSChartsDialogs::Dialog dialog;
    const wchar_t* marker;
  } cases[] = {{ID_NEW_OHLCV, WSChartsDialogs::Dialog::ChartOHLCvs, kCharts},
               {ID_NEW_PFIGURE, WSChartsDialogs::Dialog::ChartPFigure, kPFigure},
               {ID_NEW_SCANNER, WSChartsDialogs::Dialog::EAdvisorScan, kEAscan}};
  int i = 0;
  for (const Case& c : cases) {
    // A fresh name for each pass keeps the new item from meeting a sibling of the same name in the
    // folder.
    dialogs.newName = L"Item" + std::to_wstring(i++);
    const std::uint64_t made = core->NewItem(folder.GetZypos(), c.cmd);
    ASSERT_NE(0u, made) << c.cmd;
    EXPECT_EQ(c.dialog, dialogs.calls.back().dialog);
    EXPECT_EQ(L"F", dialogs.calls.back().parent);
    EXPECT_TRUE(HasMarker(store->Zypos2Field(made), c.marker));
    if (c.cmd == ID_NEW_SCANNER) EXPECT_NE(made, core->BoldItem());  // bold only while the dialog is open
    else EXPECT_EQ(made, core->BoldItem());
  }
  // Making an item stamps the folder that received it, not only the new item.
  EXPECT_GT(Qevmsg_GetTStamp(folder), 0.0);
  // seasonal charts are never made; Cancel makes nothing
  const std::size_t calls = dialogs.calls.size();
  EXPECT_EQ(0u, core->NewItem(folder.GetZypos(), ID_NEW_SEASONAL));
  EXPECT_EQ(calls, dialogs.calls.size());
  // 2 is the dialog's answer for Cancel and 1 the one that accepts. It is set back to 1 before the
  // configure calls, which expect success.
  dialogs.answer = 2;
  EXPECT_EQ(0u, core->NewItem(folder.GetZypos(), ID_NEW_OHLCV));
  // The three items come from the table above; neither refused call added a fourth.
  EXPECT_EQ(3u, folder.r_Desc().GetCount());

  dialogs.answer = 1;
  QevmsgField season = Add(folder, L"Season", {kSeasonal});
  EXPECT_TRUE(core->ConfigureItem(season.GetZypos()));
  // A seasonal chart has no dialog of its own and is configured through the price chart's.
  EXPECT_EQ(WSChartsDialogs::Dialog::ChartOHLCvs, dialogs.calls.back().dialog);
  EXPECT_EQ(L"Season", dialogs.calls.back().item);
  EXPECT_STREQ(L"edited", season.r_Attr().SelectItem(L"Description").c_wstr());
  EXPECT_TRUE(core->ConfigureFolder(folder.GetZypos()));
  EXPECT_EQ(WSChartsDialogs::Dialog::FolderConfig, dialogs.calls.back().dialog);
  EXPECT_EQ(L"$Kelmws", dialogs.calls.back().parent);
  EXPECT_TRUE(core->ConfigureWorkspace());
  EXPECT_EQ(WSChartsDialogs::Dialog::WorkspaceConfig, dialogs.calls.back().dialog);
  // The dialog edits the "Config" field, whose name says nothing of the workspace, so the
  // workspace's name is passed beside it.
  EXPECT_EQ(L"Config", dialogs.calls.back().item);
  EXPECT_EQ(L"$Kelmws", dialogs.calls.back().name);
}

// The real dialogs' models over controls without windows, each opened as the program opens it
// (the price chart's axis dialog from its button too) and then cancelled.
class OpenedThenCancelled : public WSChartsDialogs {
 public:
  // Builds the real dialog for the request on the real fields and lets Cancel run it. Every path
  // answers 2, so the core takes each dialog as cancelled, and any change found in the store
  // afterwards was made while opening it.
  int Run(Dialog dialog, QevmsgField& parent, QevmsgField& item, const std::wstring& name,
          const std::vector<ZypmsgMgr*>&, wxWindow*) override {
    switch (dialog) {
      case Dialog::WorkspaceConfig: {
        CWSChartsConfigDlg d(item);
        d.m_workspaceName = name;
        return Cancel(d);
      }
      case Dialog::FolderConfig: {
        CWSChartsConfigFolderDlg d(parent, &item);
        return Cancel(d);
      }
      case Dialog::ChartOHLCvs: {
        CChartOHLCvsDlg d(parent, &item);
        // Pressing the axis button would run a nested dialog. This hook receives it and cancels it
        // in the same way, so no window is needed and its opening is covered too.
        d.runAxis = [](CChartOHLCvsAxisDlg& axis) { return Cancel(axis); };
        return Cancel(d, CChartOHLCvsDlg::kAxisBtn);
      }
      case Dialog::ChartPFigure: {
        CChartPFigureDlg d(parent, &item);
        return Cancel(d);
      }
      case Dialog::EAdvisorScan: {
        CWSChartsEAdvisorScanDlg d(parent, &item);
        return Cancel(d);
      }
    }
    return 2;
  }

 private:
  // Attaches controls laid out from the dialog's own definition, runs its initialisation, presses
  // one button if press is not 0, and detaches without ever accepting. Detach has to come before
  // the return, because the controls and the asker are locals that the dialog refers to while
  // attached.
  template <class Dlg>
  static int Cancel(Dlg& d, int press = 0) {
    FakeControls fc(&d.Def());
    ScriptedAsker asker;
    d.Attach(fc, asker);
    d.OnInitDialog();
    if (press) d.OnCommand(press);
    d.Detach();
    return 2;
  }
};

// Configure... on the workspace, a folder, a price chart (its axis dialog opened too), a P&F chart
// and a scanner, and a new price chart's dialog, each cancelled: the next save writes the bytes
// the last one wrote, and the workspace does not count as changed.
TEST_F(WsTest, ACancelledConfigureDialogLeavesTheNextSaveByteForByte) {
  QevmsgField folder = Add(Root(), L"Shares", {kFolder});
  QevmsgField chart = Add(folder, L"BHP", {kCharts});
  chart.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(L".Store.ASX.BHP", hvx::kWText2));
  // Makes the byte comparison sensitive to a key renamed while the dialog opens, a change that
  // would otherwise survive the Cancel.
  chart.r_Attr().DeclareItem(L"$Ratio", QevmsgData(std::uint32_t{3}));  // an older key the dialog renames
  QevmsgField pf = Add(folder, L"BHP P&F", {kPFigure});
  QevmsgField scan = Add(folder, L"Scan", {kEAscan});
  OpenedThenCancelled cancelled;
  // Replaces the dialogs for this test only once the nodes exist. The object is a local, so the
  // core must not run a dialog after this test's body ends.
  core->dialogs = &cancelled;
  // Marks the store changed, saves it and reads the whole file back as binary. The save also
  // leaves the modified flag clear, which is the state each row below starts from.
  const auto saved = [&] {
    store->SetModified();
    EXPECT_TRUE(store->Save());
    std::ifstream f(dir / "Investing.Kelmws", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  const std::string before = saved();
  // The calls are wrapped in functions so that they run inside the loop, one at a time between two
  // saves, and not while the table is built. For the new chart, NewItem answers 0 and the
  // comparison turns that into false like the others.
  const struct Row {
    const char* dialog;
    std::function<bool()> configure;
  } rows[] = {
      {"the workspace's Configure...", [&] { return core->ConfigureWorkspace(); }},
      {"a folder's Configure...", [&] { return core->ConfigureFolder(folder.GetZypos()); }},
      {"Configure OHLCvs Chart...", [&] { return core->ConfigureItem(chart.GetZypos()); }},
      {"Configure PFigure Chart...", [&] { return core->ConfigureItem(pf.GetZypos()); }},
      {"Configure Scanner...", [&] { return core->ConfigureItem(scan.GetZypos()); }},
      {"New OHLCvs Chart...", [&] { return core->NewItem(folder.GetZypos(), ID_NEW_OHLCV) != 0; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dialog);
    EXPECT_FALSE(row.configure());
    // Has to be checked before saved() runs, since saved() sets the modified flag itself.
    EXPECT_FALSE(store->IsModified());
    EXPECT_EQ(before, saved());
  }
}

}  // namespace

// Every command the explorer runs is on one of its pop-ups, or named here with the reason it is
// not; every pop-up entry is one it runs.
TEST(Reach, WorkspaceExplorerPopupsOfferEveryCommandItRuns) {
  // The test compares only the id. The reason is there for whoever reads or extends the list.
  const struct {
    UINT id;
    const char* reason;
  } notOffered[] = {
      {ID_CONFIG_ITEM, "any kind's Configure: each kind's pop-up offers its own (33527, 33517, 33239)"},
      {ID_EXPORT_ITEM, "any kind's Export: each kind's pop-up offers its own"},
      {ID_PROPS_HOVER, "the properties of the item under the pointer: a click on it shows them"},
      {ID_SORT_TYPES, "the pane's Sort tool button lists the sort options"},
      {ID_SORT_ALPHA, "the pane's Sort tool button"},
      {ID_SORT_FOLDERS, "the pane's Sort tool button"},
      {ID_SORT_ACCESS, "the pane's Sort tool button"},
  };
  // the pop-ups as the registry has them: each entry run by the explorer, one meaning per id in a
  // pop-up
  cmdreg::AddExplorer(CommandTable());
  std::vector<cmdreg::Row> rows;
  for (const cmdreg::Row& r : cmdreg::ExplorerRows())
    if (r.scope == cmdreg::Scope::WorkspaceExplorer) rows.push_back(r);
  // Without this, an empty selection would let the registry check below pass with nothing to look
  // at.
  ASSERT_FALSE(rows.empty());
  // Check returns one text for each problem. They are added as failures that do not stop the test,
  // so a single run lists them all.
  for (const std::wstring& p : cmdreg::Check(rows)) ADD_FAILURE() << plat::to_utf8(p);
  std::set<UINT> offered;
  for (const cmdreg::Row& r : rows) offered.insert(r.id);
  // Goes from the commands the pane runs to the pop-ups, the opposite way to the check above. A
  // command passes if some pop-up offers it or if the list names it; a new one with neither fails
  // here with its id.
  for (UINT id : PaneCommands()) {
    if (offered.count(id)) continue;
    bool named = false;
    for (const auto& n : notOffered) named = named || n.id == id;
    EXPECT_TRUE(named) << id << " is run by the explorer and offered nowhere";
  }
}
