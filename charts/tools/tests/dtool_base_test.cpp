// What every drawing tool shares: stored keys and their migrations, the visibility rule, the
// orphan bar, the unit commands, paste enabling and texts, key edits by name and the script text.
#include <bit>
#include <cstring>
#include <set>
#include <string>

#include "charts/tools/dtoolkinds.h"
#include "charts/tools/tests/dtool_fixture.h"
#include "uihelpers/gdirecords.h"

using namespace dtool;

namespace {

// Drives drawing tools through the chart fixture and checks the behaviour they share, mostly on a
// trend line. Tests of stored items write them before Attach, which makes them into live tools;
// the others attach first and then place a tool, or make one without a chart. Many tests then
// change a key, paint and ask the tool what it drew, since what is shown is settled by the
// painting. Trend and Attr reach the keys in the tool's own tree, so writing to a field they
// return changes the tool.
QevmsgField Trend(GraphDTool* t) { return t->r_Props().SelectObject(L"TrendItem"); }
// Reaches one attribute of a key under TrendItem. A caller that means to write through the result
// checks IsVoid first, as a misspelt name would otherwise go unnoticed.
QevmsgField Attr(GraphDTool* t, const wchar_t* key, const wchar_t* attr) {
  return QevmsgField(Trend(t).SelectObject(key)).r_Attr().SelectObject(attr);
}

}  // namespace

TEST_F(ToolTest, StoredBaseKeysAreMigratedWhenDeclared) {
  LOGPEN old{};  // the 16-byte pen of older trees
  old.lopnStyle = 1;
  old.lopnWidth = {3, 3};
  old.lopnColor = 0x123456;
  LOGBRUSHcrx bar{};
  bar.lb.lbColor = 0x00AA00;
  bar.opacity = 120;
  // The four items cover both spellings of the old series name, and a unit that is missing, 0, 7
  // or valid.
  struct Case {
    const wchar_t* tag;
    const wchar_t* series;
    int unit;  // -1: none stored
  } cases[] = {{L"TLine[0]", L"Price", -1}, {L"TLine[1]", L"PRICE", 0}, {L"TLine[2]", L"OHLCv", 7}, {L"TLine[3]", L"OHLCv", 3}};
  for (const Case& c : cases) {
    QevmsgField item = Stored(c.tag, L"$DToolLine", c.series);
    QevmsgField trend = item.SelectObject(L"TrendItem");
    if (c.unit >= 0)
      QevmsgField(trend.SelectObject(L"DSeriesTag")).r_Attr().DeclareItem(L"Unit", QevmsgData(std::uint32_t(c.unit)));
    trend.DeclareItem(L"PenDraw", QevmsgData(&old, sizeof old, hvx::kRecord));
    // An older name of the key: after loading, its colour must be found under OrphanBar and the
    // old key must be gone.
    trend.DeclareItem(L"BrushBar", QevmsgData(&bar, sizeof bar, hvx::kRecord));
  }
  Attach();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.tag, c.tag + wcslen(c.tag)));
    auto* t = Loaded<GraphDToolLine>(c.tag);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(L"OHLCv", t->GetDSeriesTag());
    EXPECT_EQ(static_cast<GraphDSeries*>(series), t->GetDSeries());
    // Of the stored units just 3 is kept; the missing one, 0 and 7 become 5.
    const std::uint32_t unit = c.unit == 3 ? 3 : 5;
    EXPECT_EQ(unit, t->Unit());
    // The mask has one bit for each unit, so unit 5 needs bit 32 and unit 3 needs bit 8. Without
    // its own bit a tool would be hidden on the very unit it belongs to.
    EXPECT_TRUE(t->Mask() & (1u << unit));
    // The corrected unit must also be written back to the tree, not just held by the tool.
    EXPECT_EQ(unit, Attr(t, L"DSeriesTag", L"Unit").c_uint());
    const LOGPENcrx pen = t->PenDraw();
    // The 16-byte pen has been replaced by the 28-byte record. Colour and width carry over, and
    // the opacity, which the old pen did not have, starts at 255.
    EXPECT_EQ(28u, QevmsgField(Trend(t).SelectObject(L"PenDraw")).c_data().c_size());
    EXPECT_EQ(0x123456u, pen.lp.lopnColor);
    EXPECT_EQ(3, pen.lp.lopnWidth.x);
    EXPECT_EQ(255u, pen.opacity);
    EXPECT_FALSE(Trend(t).Exists(L"BrushBar"));
    EXPECT_EQ(0x00AA00u, t->OrphanBar().lb.lbColor);
    // Declared keys in their order, the axes' types taken from the axes.
    EXPECT_EQ(static_cast<std::uint32_t>(period->GetType()), t->TypeX());
    EXPECT_EQ(static_cast<std::uint32_t>(price->GetType()), t->TypeY());
  }
}

TEST_F(ToolTest, AToolIsShownOnlyInItsContext) {
  Attach();
  auto* t = Placed<GraphDToolLine>(L"TLine[0]", Mid());
  plat::ImageCanvas c(W, H);
  Paint(c);
  ASSERT_EQ(1, t->IsVisibleTool());
  ASSERT_EQ(0, t->IsBarDrawn());
  // (what is changed, the value) -> tool, bar or nothing.
  enum Shown { kTool, kBar, kNothing };
  // Kept so that each case can move one value off by one and put it back afterwards.
  const std::uint32_t draw = t->DrawKey(), calc = t->CalcKey(), tx = t->TypeX(), ty = t->TypeY();
  struct Case {
    const wchar_t* key;
    const wchar_t* attr;  // null: the key's own value
    std::uint32_t value, restore;
    Shown shown;
  } cases[] = {
      {L"DSeriesTag", L"Mask", 1u << 4, 1u << 5, kNothing},  // weekly only, shown daily
      {L"DSeriesTag", L"Draw", draw + 1, draw, kBar},
      {L"DSeriesTag", L"Calc", calc + 1, calc, kBar},
      {L"AxisTagX", L"Type", tx + 1, tx, kBar},
      {L"AxisTagY", L"Type", ty + 1, ty, kBar},
      {L"EoD", nullptr, 0, 1, kBar},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::string(k.key, k.key + wcslen(k.key)));
    QevmsgField f = k.attr ? Attr(t, k.key, k.attr) : QevmsgField(Trend(t).SelectObject(k.key));
    ASSERT_FALSE(f.IsVoid());
    // The value goes back in the type it was stored with, signed or unsigned, so that a case
    // changes the number and nothing else about the key.
    const std::uint8_t type = f.c_type();
    auto set = [&](std::uint32_t v) {
      if (type == hvx::kInt32)
        f.SetData(QevmsgData(static_cast<std::int32_t>(v)));
      else
        f.SetData(QevmsgData(v));
    };
    set(k.value);
    Paint(c);
    // A tool replaced by its bar still counts as visible; only the mask case gives 0 here.
    EXPECT_EQ(k.shown != kNothing, t->IsVisibleTool() != 0);
    EXPECT_EQ(k.shown == kBar, t->IsBarDrawn() != 0);
    set(k.restore);
    Paint(c);
    // With the value restored the tool itself must return, so each case starts from the same
    // state.
    EXPECT_EQ(1, t->IsVisibleTool());
    EXPECT_EQ(0, t->IsBarDrawn());
  }
}

TEST_F(ToolTest, OrphanBarSpansTheToolOrEightyPixels) {
  Attach();
  auto* t = Placed<GraphDToolLine>(L"TLine[0]", Mid());
  QevmsgField trend = Trend(t);
  // The record starts zeroed, so this brush is both too faint and not enabled; painting has to
  // correct both.
  LOGBRUSHcrx faint{};
  faint.lb.lbColor = RGB(0, 0, 255);
  faint.opacity = 20;
  QevmsgField(trend.SelectObject(L"OrphanBar")).SetData(QevmsgData(&faint, sizeof faint, hvx::kRecord));
  // With this flag at 0 the tool draws its bar in place of itself.
  t->ObjectEoD(0);
  plat::ImageCanvas c(W, H);
  const int y = period->GetOriginY();
  // Two bars 30 px apart give 80 px about their middle; two far apart give their own span.
  const struct {
    int first, last;
  } spans[] = {{250, 255}, {220, 280}};
  for (const auto& s : spans) {
    // The points are written straight into the tool's view, without a drag, so the span in pixels
    // follows from the two bars alone.
    DToolViewLine v = t->View();
    v.X1 = BarDate(s.first);
    v.X2 = BarDate(s.last);
    *t->r_View() = v;
    Paint(c);
    ASSERT_EQ(1, t->IsBarDrawn());
    int x1 = period->Axis2devX(v.X1, 0), x2 = period->Axis2devX(v.X2, 0);
    // Ends at 300 and 330 are 30 apart: the middle is 315 and the bar runs from 275 to 355.
    if (x2 - x1 < 80) {
      const int mid = (x1 + x2) / 2;
      x1 = mid - 40;
      x2 = mid + 40;
    }
    EXPECT_EQ(CRect(x1, y - 12, x2, y - 1), t->GetObjectRect());
    EXPECT_NE(RGB(255, 255, 255), c.pixel((x1 + x2) / 2, y - 6));
    // Three pixels left of the bar the pane is still white, so the bar is no wider than its
    // rectangle says.
    EXPECT_EQ(RGB(255, 255, 255), c.pixel(x1 - 3, y - 6));
    EXPECT_EQ(1, t->ContextHitTest(0, CPoint((x1 + x2) / 2, y - 6), 2));
  }
  // The faint brush was raised for good; a stronger one is left as it is.
  EXPECT_EQ(100u, t->OrphanBar().opacity);
  EXPECT_EQ(1u, t->OrphanBar().enabled);
  // Starts from the brush already raised, so that opacity is the one value that differs.
  LOGBRUSHcrx strong = t->OrphanBar();
  strong.opacity = 150;
  QevmsgField(trend.SelectObject(L"OrphanBar")).SetData(QevmsgData(&strong, sizeof strong, hvx::kRecord));
  Paint(c);
  EXPECT_EQ(150u, t->OrphanBar().opacity);
}

TEST_F(ToolTest, UnitCommandsToggleTheMaskButNotTheToolsOwnUnit) {
  Attach();
  auto* t = Placed<GraphDToolLine>(L"TLine[0]", Mid());
  ASSERT_EQ(5u, t->Unit());
  ASSERT_EQ(32u, t->Mask());
  t->OnDToolContextRange(kCmdYearly + 3);  // "Weekly"
  // The weekly command sets bit 4 beside the daily bit 5: 16 + 32 = 48.
  EXPECT_EQ(48u, t->Mask());
  const struct {
    UINT id;
    int check;
    bool enabled;
  } states[] = {{kCmdYearly, 0, true}, {kCmdYearly + 3, 1, true}, {kCmdDaily, 1, false}, {kCmdFlip, 0, true}};
  for (const auto& s : states) {
    ChartCmdState ui(s.id);
    // 7 is neither ticked nor unticked, so an update that leaves the state alone is noticed.
    ui.check = 7;
    t->OnUpdateDToolContextRange(ui);
    EXPECT_EQ(s.check, ui.check) << s.id;
    EXPECT_EQ(s.enabled, ui.enabled) << s.id;
  }
  t->OnDToolContextRange(kCmdYearly + 3);
  t->OnDToolContextRange(kCmdFlip);  // not a unit: the mask stays
  EXPECT_EQ(32u, t->Mask());
}

TEST_F(ToolTest, PasteFollowsWhatWasCopied) {
  Attach();
  auto* line = Placed<GraphDToolLine>(L"TLine[0]", Mid());
  auto* channel = Placed<GraphDToolChannel>(L"Channel[0]", Mid());
  // The last copied kind and type are shared by the whole program, so setting them here stands for
  // a copy made anywhere in it.
  auto& statics = zcharts::Statics();
  statics.lastCopiedKind = L"GraphDTools";
  statics.lastCopiedType = L"Line";
  std::wstring text;
  EXPECT_EQ(1, line->OnUpdateObjectPaste(&text));
  EXPECT_EQ(L"Paste (Line DTools)", text);
  // The kind fits but the type does not: a channel refuses a copied line.
  EXPECT_EQ(0, channel->OnUpdateObjectPaste(&text));
  statics.lastCopiedKind = L"GraphLabel";
  statics.lastCopiedType = L"MACD";
  // The menu text is filled in even when the paste is refused, so it names what was copied and not
  // what the tool takes.
  EXPECT_EQ(0, line->OnUpdateObjectPaste(&text));
  EXPECT_EQ(L"Paste (MACD Label)", text);
  // a harmonic tool copied: named as the harmonic tools and the curves name it, and not taken
  statics.lastCopiedKind = L"GraphHTools";
  statics.lastCopiedType = L"Gartley";
  EXPECT_EQ(0, line->OnUpdateObjectPaste(&text));
  EXPECT_EQ(L"Paste (Gartley HTools)", text);

  // A pasted tree takes the pens, not the points or (from the menu) the series.
  QevmsgField tree(L"GraphDTools", QevmsgData(L"Line"));
  QevmsgField trend = tree.DeclareItem(L"TrendItem");
  LOGPENcrx green = line->PenDraw();
  green.lp.lopnColor = RGB(0, 160, 0);
  trend.DeclareItem(L"PenDraw", QevmsgData(&green, sizeof green, hvx::kRecord));
  // A series that differs from the line's own, so that taking it over would show in the check
  // below.
  trend.DeclareItem(L"DSeriesTag", QevmsgData(L"Other"));
  const DToolViewLine before = line->View();
  line->PasteGridProps(tree, 0);
  EXPECT_EQ(RGB(0, 160, 0), line->PenDraw().lp.lopnColor);
  EXPECT_EQ(L"OHLCv", line->GetDSeriesTag());
  const DToolViewLine after = line->View();
  // Compares the whole view record byte by byte, so a change to any point is caught.
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
  // The channel takes only a channel's.
  channel->PasteGridProps(tree, 0);
  EXPECT_NE(RGB(0, 160, 0), channel->PenDraw().lp.lopnColor);
  // The type in lower case is accepted, so the kind of a copied tree is compared without regard to
  // case.
  tree.SetData(QevmsgData(L"channel"));
  channel->PasteGridProps(tree, 0);
  EXPECT_EQ(RGB(0, 160, 0), channel->PenDraw().lp.lopnColor);
}

TEST_F(ToolTest, EditsByNameAndFromThePane) {
  Attach();
  auto* t = Placed<GraphDToolLine>(L"TLine[0]", Mid());
  // Gives "module: message" for a thrown event and an empty text when the edit goes through. The
  // event is caught by pointer and deleted here once its text is copied.
  auto message = [&](const wchar_t* name, const QevmsgData& v) -> std::wstring {
    try {
      t->UpdateGridProp(name, v);
    } catch (Zypevent* e) {
      std::wstring m = e->GetModule() + L": " + (e->GetMessageCount() ? e->GetMessage(0) : L"");
      delete e;
      return m;
    }
    return L"";
  };
  EXPECT_EQ(L"GraphDTool::UpdateGridProp: Nothing grid property does not exist", message(L"Nothing", QevmsgData(1u)));
  EXPECT_EQ(L"GraphDTool::UpdateGridProp: TagState grid property type mismatch [6 vs 26]",
            message(L"TagState", QevmsgData(L"x")));
  const std::uint32_t state = t->TagState();
  // Adds one bit to the present state, so the check also shows that the other bits survive.
  EXPECT_EQ(L"", message(L"TagState", QevmsgData(state | 0x40u)));
  EXPECT_EQ(state | 0x40u, t->TagState());

  // A pen edited to opacity 5 becomes 50.
  LOGPENcrx faint = t->PenEdit();
  faint.opacity = 5;
  // Cleared on purpose: the edit must set the flag again as well as raise the opacity.
  faint.flag = 0;
  QevmsgField edited(L"PenEdit", QevmsgData(&faint, sizeof faint, hvx::kRecord));
  EXPECT_EQ(1, t->UpdateGridProps(edited, 0));
  EXPECT_EQ(50u, t->PenEdit().opacity);
  EXPECT_EQ(1u, t->PenEdit().flag);
  // An unknown key gives 0 here, where UpdateGridProp throws for it.
  EXPECT_EQ(0, t->UpdateGridProps(QevmsgField(L"Other", QevmsgData(1u)), 0));
}

TEST_F(ToolTest, ScriptTextNamesTypeAndToday) {
  SetClock([] { return 45356.75; });  // 2024-03-05, evening
  // Neither tool is attached to a chart: the text needs just the type and the clock.
  GraphDToolLine line(L"DTools", L"TLine[0]");
  GraphDToolFlag flag(L"DTools", L"Flag[0]");
  EXPECT_EQ(L"[Line][2024-03-05]", line.PythonSerialise());
  EXPECT_EQ(L"[Flag][2024-03-05]", flag.PythonSerialise());
  // An empty function takes the fixed clock away, so that it does not reach tests that run later
  // in the same process.
  SetClock({});
  EXPECT_GT(Today(), 45356.0);
}

TEST(DrawingToolsMenu, FourteenPopupsFromTheTable) {
  const ChartMenu& menu = DrawingToolsMenu();
  // Entry 0 is the menu's title and entries 1 to 14 are the popups, so a popup's number is also
  // its entry's index; 0 and 15 give null.
  ASSERT_EQ(15u, menu.Entries().size());
  EXPECT_EQ(L"DrawingTools(0)", menu.Entries()[0].text);
  EXPECT_EQ(nullptr, DrawingToolsPopup(0));
  EXPECT_EQ(nullptr, DrawingToolsPopup(15));
  // The lists are compared in order, so a command that moves within a popup fails as well as one
  // that is missing.
  const std::vector<UINT> withUnits = {kCmdTitle, kCmdEdit, kCmdYearly, kCmdYearly + 1, kCmdYearly + 2, kCmdYearly + 3,
                                       kCmdDaily, kCmdCopy, kCmdPaste, kCmdDelete, kCmdDeleteType, kCmdProperties};
  const std::vector<UINT> withFlip = {kCmdTitle, kCmdEdit, kCmdFlip, kCmdCopy, kCmdPaste, kCmdDelete, kCmdDeleteType, kCmdProperties};
  const std::vector<UINT> plain = {kCmdTitle, kCmdEdit, kCmdCopy, kCmdPaste, kCmdDelete, kCmdDeleteType, kCmdProperties};
  for (int i = 1; i <= 14; ++i) {
    const ChartMenu* p = DrawingToolsPopup(i);
    ASSERT_NE(nullptr, p) << i;
    // Popup 2 has the flip command, 3 and 4 have neither flip nor units, and the other eleven have
    // the units.
    EXPECT_EQ(i == 2 ? withFlip : (i == 3 || i == 4) ? plain : withUnits, p->Commands()) << i;
  }
  EXPECT_EQ(L"TrendLines(1)", menu.Entries()[1].text);
  EXPECT_EQ(L"Trend DTool", DrawingToolsPopup(1)->Entries()[0].text);
  EXPECT_EQ(L"Channel(10)", menu.Entries()[10].text);
  EXPECT_EQ(L"Channel DTool", DrawingToolsPopup(10)->Entries()[0].text);
  // Each tool answers with its own popup.
  GraphDToolLine line(L"DTools", L"a");
  GraphDToolChannel channel(L"DTools", L"b");
  GraphDToolWedge wedge(L"DTools", L"c");
  GraphDToolFlag flag(L"DTools", L"d");
  EXPECT_EQ(DrawingToolsPopup(1), line.ContextPopup());
  EXPECT_EQ(DrawingToolsPopup(10), channel.ContextPopup());
  EXPECT_EQ(DrawingToolsPopup(8), wedge.ContextPopup());
  EXPECT_EQ(DrawingToolsPopup(9), flag.ContextPopup());
}

// The kinds' table: each bit, attribute, tag base, caption and icon once, one row the panes' New
// entry; a stored item of each row's attribute (and of its older ones, the one the tool renames and
// the one the container renames) is made by the row's maker into a tool that declares that
// attribute and no other row's.
TEST_F(ToolTest, KindsTableNamesEachToolOnceAndMakesIt) {
  std::set<std::wstring> attributes, tagBases, captions;
  std::set<std::string> icons;
  std::uint32_t bits = 0;
  int paneNew = 0;
  for (const DToolKind& k : DToolKinds()) {
    paneNew += k.paneNew;
    if (k.renamedOnLoad) {
      // Present, older and renamed attributes share one set, so a name used in two roles fails,
      // even within a single row.
      EXPECT_TRUE(attributes.insert(k.renamedOnLoad).second);
      // The tag joins a prefix and the row's bit, so the second loop can find the item again. It
      // has to be stored before Attach, which makes the tools.
      Stored((L"Oldest" + std::to_wstring(k.bit)).c_str(), k.renamedOnLoad);
    }
    EXPECT_EQ(1, std::popcount(k.bit)) << k.bit;
    // Bits are gathered as the rows go by, so an overlap is reported at the later of the two rows.
    EXPECT_FALSE(bits & k.bit) << "a second row of bit " << k.bit;
    bits |= k.bit;
    EXPECT_TRUE(attributes.insert(k.attribute).second);
    if (k.olderAttribute) {
      EXPECT_TRUE(attributes.insert(k.olderAttribute).second);
    }
    EXPECT_TRUE(tagBases.insert(k.tagBase).second);
    EXPECT_TRUE(captions.insert(k.caption).second);
    EXPECT_TRUE(icons.insert(k.icon).second);
    ASSERT_NE(nullptr, k.make) << "a kind without a maker";
    // Compares addresses: the lookup must return the table's own row, not an equal copy.
    EXPECT_EQ(&k, FindDToolKind(k.bit));
    Stored((L"New" + std::to_wstring(k.bit)).c_str(), k.attribute);
    if (k.olderAttribute) Stored((L"Old" + std::to_wstring(k.bit)).c_str(), k.olderAttribute);
  }
  EXPECT_EQ(1, paneNew);
  EXPECT_TRUE(PaneNewDTool().paneNew);
  Attach();
  for (const DToolKind& k : DToolKinds())
    for (const wchar_t* prefix : {L"New", L"Old", L"Oldest"}) {
      // Rows without an older name stored no such item, so there is nothing to look for.
      if (prefix == std::wstring(L"Old") && !k.olderAttribute) continue;
      if (prefix == std::wstring(L"Oldest") && !k.renamedOnLoad) continue;
      const std::wstring tag = prefix + std::to_wstring(k.bit);
      SCOPED_TRACE(testing::Message() << std::string(tag.begin(), tag.end()));
      GraphPaneDTool* t = dtools->SelectItem(tag.c_str());
      ASSERT_NE(nullptr, t) << "the stored item was not made";
      // The present attribute is expected even for items stored under an older one, which shows
      // that loading renamed it.
      for (const DToolKind& other : DToolKinds())
        EXPECT_EQ(&other == &k, t->r_Props().r_Attr().Exists(other.attribute)) << "the row's maker makes another kind";
    }
}
