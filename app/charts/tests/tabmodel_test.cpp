// The price tab's tables without windows: pane kinds by type name, stored pane nodes, window
// names of further panes, the command map, the ribbon edits and the pane-list menu.
#include <gtest/gtest.h>

#include <set>

#include "app/charts/ohlcvscommands.h"
#include "app/charts/ohlcvspanes.h"

using namespace charts;

// Drives the pane and command lookups with literal tables and compares each answer with the
// expected one, so no window or document is opened. Names resolve to rows, command ids resolve
// back to the same rows, and stored nodes resolve to a kind plus a window name. The naming test
// feeds each result back into the set its predicate reads. The pane-list menu keeps what it last
// built between static calls, so the order of Build, Lookup and Clear matters there.
TEST(OHLCvsPanes, TypeTable) {
  struct Case {
    const wchar_t* name;
    const wchar_t* type;  // null: makes nothing
    unsigned add;
    const wchar_t* axis;
  } cases[] = {
      {L"OHLC", L"OHLCv", 0, L"Price"},    {L"ohlcv", L"OHLCv", 0, L"Price"},  {L"macd", L"MACD", 32960, L"MACD"},
      {L"Williams", L"WmR", 32958, L"WmR"}, {L"WMR", L"WmR", 32958, L"WmR"},    {L"StdDev", L"STDEV", 32952, L"STDEV"},
      {L"Markups", L"Markups", 32964, nullptr}, {L"RSI", L"RSI", 32953, L"RSI"}, {L"Shades", nullptr, 0, nullptr},
      {L"Nonsense", nullptr, 0, nullptr},  {L"", nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    // The trace shows the length of the name, not the name: 4 stands for OHLC as well as macd.
    SCOPED_TRACE(testing::Message() << std::wstring(c.name).size());
    const PaneType* row = FindPaneType(c.name);
    if (!c.type) {
      EXPECT_EQ(nullptr, row);
      continue;
    }
    ASSERT_NE(nullptr, row);
    EXPECT_STREQ(c.type, row->type);
    EXPECT_EQ(c.add, row->addCommand);
    // Markups is the row without an advisor axis, and its null must be compared as a pointer, not
    // as text.
    if (c.axis) EXPECT_STREQ(c.axis, row->advisorAxis);
    else EXPECT_EQ(nullptr, row->advisorAxis);
  }
  EXPECT_TRUE(FindPaneType(L"Markups")->markups);
  EXPECT_TRUE(FindPaneType(L"OHLC")->priceChart);
  // Shades counts as a type name although FindPaneType has no row for it, so the two calls are not
  // interchangeable.
  EXPECT_TRUE(IsPaneTypeName(L"shades"));
  // every add command names a row (but Shades) whose add command it is
  std::set<unsigned> seen;
  // The range runs past 32973 on purpose: the ids from 32974 to 32990 must give an empty type.
  for (unsigned id = 32940; id <= 32990; ++id) {
    const std::wstring type = AddCommandType(id);
    if (id > 32973) {
      EXPECT_EQ(L"", type) << id;
      continue;
    }
    if (type == L"Shades") continue;
    const PaneType* row = FindPaneType(type);
    ASSERT_NE(nullptr, row) << id;
    EXPECT_EQ(id, row->addCommand);
    seen.insert(id);
  }
  // 32940 to 32973 are 34 ids; with the one for Shades skipped, 33 remain.
  EXPECT_EQ(33u, seen.size());
}

TEST(OHLCvsPanes, StoredNodesNameTheirKindByValue) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    const wchar_t* type;  // null: not a pane
    const wchar_t* window;
  } cases[] = {
      {L"MACD", L"MACD", L"MACD", L"MACD"},
      {L"MACD-01", L"MACD", L"MACD", L"MACD-01"},  // a second pane of a kind comes back
      {L"MACD-02", L"MACD", L"MACD", L"MACD-02"},
      {L"OHLC", L"", L"OHLCv", L"OHLCv"},
      {L"OHLCv", L"OHLCv", L"OHLCv", L"OHLCv"},
      {L"Williams", L"", L"WmR", L"WmR"},
      {L"StdDev", L"StdDev", L"STDEV", L"STDEV"},
      {L"RSI", L"", L"RSI", L"RSI"},  // an older node without a value
      {L"Shadesy", L"", nullptr, L""},
      {L"ShadeList", L"whatever", nullptr, L""},
  };
  // A filled value decides the kind and the node's name stays the window name, as with MACD-01.
  // With an empty value the name decides, through the same aliases: Williams gives WmR.
  for (const Case& c : cases) {
    const StoredPane p = ResolveStoredPane(c.name, c.value);
    if (!c.type) {
      EXPECT_EQ(nullptr, p.row);
      continue;
    }
    ASSERT_NE(nullptr, p.row);
    EXPECT_EQ(c.type, p.type);
    EXPECT_EQ(c.window, p.windowName);
    // A rename is due just when the window name differs from the node's: OHLC becomes OHLCv, while
    // MACD-01 stays. The std::wstring makes this compare text, not addresses.
    EXPECT_EQ(std::wstring(c.window) != c.name, p.rename);
  }
}

TEST(OHLCvsPanes, FurtherPanesOfAKind) {
  std::set<std::wstring> nodes;
  // Captures the set by reference, so names inserted or erased later count at the next call.
  auto taken = [&](const std::wstring& n) { return nodes.count(n) > 0; };
  for (const wchar_t* want : {L"MACD", L"MACD-01", L"MACD-02"}) {
    auto name = NextPaneWindowName(L"MACD", taken);
    ASSERT_TRUE(name);
    EXPECT_EQ(want, *name);
    // Asking for a name doesn't reserve it; without this insert the next round would get MACD
    // again.
    nodes.insert(*name);
  }
  EXPECT_FALSE(NextPaneWindowName(L"MACD", taken));
  EXPECT_EQ(L"Attempt to exceed 3 MACD items in chart stack", TooManyPanesText(L"MACD"));
  // a gap is filled first
  nodes.erase(L"MACD-01");
  EXPECT_EQ(L"MACD-01", *NextPaneWindowName(L"MACD", taken));
}

TEST(OHLCvsCommands, RibbonEditsAndPaneList) {
  struct Text {
    const wchar_t* text;
    int size;  // -1 refused
    int gap;
  } texts[] = {{L"0", -1, 0},    {L"0x10", 16, 16}, {L"010", 8, 8},  {L"100", -1, -1}, {L"abc", -1, -1},
               {L"99", 99, 99},  {L" 7 ", 7, 7},    {L"7x", -1, -1}, {L"", -1, -1},    {L"-1", -1, -1},
               {L"99999999999999999999", -1, -1}};
  // The prefix sets the base, so 0x10 is 16 and 010 is 8. Blanks around the number pass, trailing
  // letters don't. Both limits end at 99, but 0 is a valid gap and no valid size.
  for (const Text& t : texts) {
    SCOPED_TRACE(testing::Message() << std::wstring(t.text).size() << " chars");
    const auto size = ParseBarSize(t.text), gap = ParseBarGap(t.text);
    EXPECT_EQ(t.size, size ? *size : -1);
    EXPECT_EQ(t.gap, gap ? *gap : -1);
  }
  // Days in a week are held within 5 to 7.
  EXPECT_EQ(7u, ClampDaysInWeek(9));
  EXPECT_EQ(5u, ClampDaysInWeek(3));
  EXPECT_EQ(6u, ClampDaysInWeek(6));

  // three panes give 33007 to 33009; another tab's menu reaches none of this tab's panes
  int a1, a2, a3, b1;
  const void* tabA[] = {&a1, &a2, &a3};
  const void* tabB[] = {&b1};
  EXPECT_EQ((std::vector<unsigned>{33007, 33008, 33009}), PaneListMenu::Build(tabA));
  EXPECT_EQ(&a2, PaneListMenu::Lookup(33008, tabA));
  // 33007 is a valid first position in tab B too, yet the menu was built from tab A, so the lookup
  // must also find the remembered pane among those passed in.
  EXPECT_EQ(nullptr, PaneListMenu::Lookup(33007, tabB));
  EXPECT_EQ(nullptr, PaneListMenu::Lookup(33010, tabA));
  PaneListMenu::Build(tabB);
  // Building for tab B replaced tab A's entries, which leaves 33007 as the sole id.
  EXPECT_EQ(nullptr, PaneListMenu::Lookup(33008, tabA));
  EXPECT_EQ(&b1, PaneListMenu::Lookup(33007, tabB));
  // The menu outlives this test, but the locals whose addresses it was given do not.
  PaneListMenu::Clear();
}

TEST(OHLCvsCommands, AiAddressMenus) {
  QevmsgField root(L"Workspace");
  // With no repository node under the root yet, reading gives an empty list.
  EXPECT_TRUE(ReadAiAddresses(AiRepository(root)).empty());
  QevmsgField repo = root.r_Attr().DeclareItem(L"CManageAiURLsDlg").r_Desc().DeclareItem(L"AiURLs");
  for (const wchar_t* name : {L"Summary", L"Outlook"}) {
    QevmsgField a = repo.r_Desc().PushBack(name);
    a.r_Desc().DeclareItem(L"AiURL", QevmsgData(std::wstring(L"https://ai.example/") + name, hvx::kWText2));
    a.r_Desc().DeclareItem(L"ToolTip", QevmsgData(std::wstring(L"tip ") + name, hvx::kWText2));
  }
  const std::vector<AiAddress> list = ReadAiAddresses(AiRepository(root));
  ASSERT_EQ(2u, list.size());
  // The last member stays empty because the loop declares only AiURL and ToolTip.
  EXPECT_EQ((AiAddress{L"Summary", L"https://ai.example/Summary", L"tip Summary", L""}), list[0]);
  EXPECT_EQ(L"Outlook", list[1].name);
  // An entry's id is the first command plus its index, so Outlook at index 1 gets 40502 locally
  // and 40602 globally.
  const auto local = AiMenu(list, kCmdAiLocalFirst), global = AiMenu(list, kCmdAiGlobalFirst);
  EXPECT_EQ(40501u, local[0].first);
  EXPECT_EQ(40502u, local[1].first);
  EXPECT_EQ(40602u, global[1].first);
  EXPECT_EQ(list[1], global[1].second);
}
