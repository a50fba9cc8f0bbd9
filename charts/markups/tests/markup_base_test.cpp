// The markup base: a new markup, the recalculation masks, the draw style, legend placement, older
// settings, the label user tag as the pane's identity, and removal by identity.
#include "charts/markups/tests/markup_fixture.h"

namespace {

using namespace markuptest;

// Counts recalculations.
struct CountingAnnounce : GraphMarkupAnnounce {
  CountingAnnounce() : GraphMarkupAnnounce(L"Results") {}
  // Replaces the real recalculation, so a test sees only that one was asked for. Nothing else in
  // the markup changes through it.
  int RecalcDSet() override { return ++recalcs; }
  int recalcs = 0;
};

using MarkupBase = PaneFixture;

// The markup here is never attached to a pane, so the test holds the only reference and ends with
// Release itself.
TEST_F(MarkupBase, ANewMarkupHoldsNothing) {
  auto* m = new GraphMarkupEvents(L"Earnings");
  EXPECT_EQ(0, m->GetCount());
  EXPECT_EQ(nullptr, m->GetMapAxisX());
  EXPECT_EQ(nullptr, m->GetMapAxisY());
  EXPECT_EQ(nullptr, m->GetForm());
  for (double v : {m->ValueXmin(), m->ValueXmax(), m->ValueYmin(), m->ValueYmax()}) EXPECT_EQ(MARKUP_MISSING, v);
  EXPECT_EQ(4u, m->BarCenterOS());
  EXPECT_EQ(L"Markup", m->GetObjectType());
  // The kind word has to be read before the tag. As the checks below show, GetTag changes what a
  // later GetMarkupType returns, so swapping these lines would fail the test.
  EXPECT_EQ(L"Events", m->GetMarkupType());
  EXPECT_EQ(L"", m->GetTag());  // the label user tag, not the set's name
  EXPECT_EQ(L"", m->GetMarkupType()) << "the tag is written over the kind word";
  EXPECT_EQ(L"Earnings", m->GetSetName());
  // The later day goes in first, so the X range must come from comparing dates, not from the order
  // of appending. The second append passes 0 as its value and as its last argument, and the
  // minimum of 12.5 shows that this zero stays out of the Y range.
  m->AppendDSet(kDay0 + 5, 1, 12.5, 1);
  m->AppendDSet(kDay0 + 2, 1, 0, 0);
  EXPECT_EQ(kDay0 + 2, m->ValueXmin());
  EXPECT_EQ(kDay0 + 5, m->ValueXmax());
  EXPECT_EQ(12.5, m->ValueYmin());
  m->Release();
}

// The first half uses a markup that was given the form for its settings but was never attached.
// The second half repeats the call on attached markups, where a recalculation can really happen.
TEST_F(MarkupBase, OnlyTheDataBitReachesTheMaskAndRecalculatesOnAPane) {
  auto* loose = new CountingAnnounce;
  QevmsgField list(L"MarkupAnnouncements");
  loose->CreateGridProps(form, list);
  // Ten bits are offered and only 0x200 may stay. Bit 0 is masked out of the comparison, so the
  // test says nothing about it.
  loose->SetRecalcMask(0x3FF, 0);
  EXPECT_EQ(0x200u, loose->GetRecalcMask() & ~0x1u);
  // The pending bit is used up even though no recalculation runs, so it does not linger until a
  // pane turns up.
  loose->RecalcLayout(0, 1);
  EXPECT_EQ(0, loose->recalcs) << "no pane: no recalculation";
  EXPECT_EQ(0u, loose->GetRecalcMask() & 0x200u);
  loose->Release();

  // Row one is the plain case. Each later row changes one thing that must stop the recalculation:
  // the negate mask covers the same bit, commit is 0, or the flags (0x8000 and 0x100) lack 0x200.
  struct Row {
    DWORD flags;
    DWORD negate;
    int commit;
    int recalcs;
  } rows[] = {{0x200, 0, 1, 1}, {0x200, 0x200, 1, 0}, {0x200, 0, 0, 0}, {0x8100, 0, 1, 0}};
  for (const Row& r : rows) {
    // Gives each row its own number in a failure message: 513, 8705, 512 and 33025.
    SCOPED_TRACE(r.flags + r.negate * 16 + r.commit);
    auto* m = Attach(new CountingAnnounce, list);
    // Attaching leaves work pending. It is run off here and the counter reset, otherwise the first
    // counted call would include it.
    m->RecalcLayout(0, 1);  // what attaching marked
    m->recalcs = 0;
    m->SetNegateMask(r.negate, 0);
    m->RecalcLayout(r.flags, r.commit);
    EXPECT_EQ(r.recalcs, m->recalcs);
    // The pane held the last reference after Attach, so m must not be touched once it has been
    // removed.
    form->RemoveMarkup(m, 1);
  }
}

TEST_F(MarkupBase, TheSameDrawStyleDoesNotRecalculate) {
  QevmsgField list(L"MarkupAnnouncements");
  auto* m = Attach(new CountingAnnounce, list);
  // Clears what attaching left pending, so that the counter below reacts to the setters alone.
  m->RecalcLayout(0, 1);
  m->recalcs = 0;
  EXPECT_EQ(0, m->SetDrawStyle(0));
  EXPECT_EQ(0, m->SetCalcType(0));
  EXPECT_EQ(0, m->recalcs);
  // A real change returns the new style, recalculates exactly once and is written to the PlotStyle
  // attribute at once, with no separate save.
  EXPECT_EQ(3, m->SetDrawStyle(3));
  EXPECT_EQ(1, m->recalcs);
  EXPECT_EQ(3, m->r_GridProps().r_Attr().SelectItem(L"PlotStyle").c_int());
}

TEST_F(MarkupBase, TheLegendStaysInsideThePaneAndItsBackgroundIsSaved) {
  QevmsgField list(L"MarkupAnnouncements");
  auto* m = Attach(new GraphMarkupAnnounce(L"A"), list);
  plat::ImageCanvas canvas(800, 400);
  plat::Graphics g(canvas);
  // The expected points are box centres on the 800 by 400 form. In the second row 450 lies right
  // of the middle, so the box moves left by its width to -150; that would stick out, so the centre
  // becomes 300, half of 600. In the third row 350 + 600 = 950 is too far right and becomes 800 -
  // 300 = 500.
  struct Row {
    CPoint at;
    CSize size;
    CPoint expect;
  } rows[] = {
      {{790, 200}, {100, 20}, {690, 220}},  // right of the middle: moved left, fits
      {{450, 10}, {600, 20}, {300, 30}},    // pushed past the left edge: half the width in
      {{350, 390}, {600, 20}, {500, 370}},  // past the right edge
      {{200, 250}, {100, 300}, {300, 150}}, // past the top
      {{200, 150}, {100, 300}, {300, 250}}, // past the bottom
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.at.x * 1000 + r.at.y);
    const CPoint p = m->DoDrawLegend(&canvas, g, r.at, r.size);
    EXPECT_EQ(r.expect.x, p.x);
    EXPECT_EQ(r.expect.y, p.y);
    // Turns the returned centre back into the legend's rectangle. The saved background may be
    // larger, but it must cover all of this or undoing would leave traces behind.
    const CRect box(p.x - r.size.cx / 2, p.y - r.size.cy / 2, p.x + r.size.cx / 2, p.y + r.size.cy / 2);
    ASSERT_NE(nullptr, m->LegendBackground());
    const RECT& saved = m->LegendBackground()->GetSavedRect();
    EXPECT_LE(saved.left, box.left);
    EXPECT_LE(saved.top, box.top);
    EXPECT_GE(saved.right, box.right);
    EXPECT_GE(saved.bottom, box.bottom);
    // Empties the saved background again, so that each row starts from the same state on the
    // shared canvas.
    m->UndoLegend(&canvas);
    EXPECT_TRUE(m->LegendBackground()->IsEmpty());
  }
}

TEST_F(MarkupBase, OlderSettingsAreUpgradedWhenTheMarkupIsMade) {
  QevmsgField list(L"MarkupEvents");
  QevmsgField set = list.DeclareItem(L"Earnings");
  // Builds a settings node by hand without a LabelUserTag, with an attribute the markup does not
  // keep and with the kind word as a child item.
  QevmsgField old = set.DeclareItem(L"Markup");
  old.DeclareItem(L"BuySignals", QevmsgData(std::int32_t(1)));
  old.r_Attr().DeclareItem(L"PlotStyle", QevmsgData(std::int32_t(7)));
  old.r_Attr().DeclareItem(L"Stale", QevmsgData(std::int32_t(1)));
  old.DeclareItem(L"Events", QevmsgData(std::int32_t(1)));
  auto* m = new GraphMarkupEvents(L"Earnings");
  m->CreateGridProps(nullptr, list);
  // Looked up again by name, so the checks read what now stands under the set and not the handle
  // taken before the upgrade.
  QevmsgField node = set.SelectItem(L"Markup");
  EXPECT_FALSE(node.r_Attr().Exists(L"Stale"));
  EXPECT_EQ(0, m->GetDrawStyle()) << "the older layout's style is dropped";
  EXPECT_FALSE(node.Exists(L"Events"));
  EXPECT_TRUE(node.r_Attr().Exists(L"LabelUserTag"));
  m->Release();
}

TEST_F(MarkupBase, TheLabelUserTagIsWhatThePaneFinds) {
  QevmsgField list(L"MarkupEvents");
  auto* m = Attach(new GraphMarkupEvents(L"Earnings"), list);
  // The set name is no key for the lookup: until a label user tag is given, the pane does not find
  // the markup under "Earnings".
  EXPECT_EQ(nullptr, form->SelectMarkup(L"Earnings"));
  QevmsgField edit(L"LabelUserTag", QevmsgData(std::wstring(L"Mine")));
  edit.r_Attr().DeclareItem(L"$Markup");
  m->UpdateGridProps(edit, 0);
  EXPECT_EQ(m, form->SelectMarkup(L"Mine"));
  // Carries the same $Markup attribute as the accepted edit, so it is the field itself that is
  // refused. Style 4 differs from the current 0, so a change would show.
  QevmsgField other(L"PlotStyle", QevmsgData(std::int32_t(4)));
  other.r_Attr().DeclareItem(L"$Markup");
  EXPECT_EQ(0, m->UpdateGridProps(other, 0));
  EXPECT_EQ(0, m->GetDrawStyle());
  EXPECT_EQ(L"Mine", m->GetTag());
}

// The shades label keeps, of the three set entries of its menu, only its markup's own.
TEST_F(MarkupBase, TheShadesLabelMenuKeepsOnlyItsOwnSetEntry) {
  QevmsgField grid(L"Grid"), set(L"Recessions");
  auto* m = new GraphMarkupShades(L"Recessions");
  // This id comes back as the first entry of the label's menu below, while its neighbour 33983
  // must be missing from the list.
  m->SetContextMenuId(33982);
  m->CreateGridProps(nullptr, grid, set);
  form->AttachMarkup(m, L"Period", L"Price");
  m->Release();
  std::vector<UINT> ids;
  for (const LabelMenuItem& it : m->Label()->MenuEntries()) ids.push_back(it.command);
  EXPECT_EQ((std::vector<UINT>{33982, 33988, 33987, 33182, 33183, 32991}), ids);
  // Both states pass through the same handler. Only the one with the markup's own id gets a text
  // and a check mark; the other must come back untouched.
  ChartCmdState own(33982), other(33983);
  m->OnUpdateLabelContextRange(own);
  m->OnUpdateLabelContextRange(other);
  EXPECT_EQ(L"Shades(Recessions)", own.text);
  EXPECT_EQ(1, own.check);
  EXPECT_EQ(L"", other.text);
  // a faulty set puts the markup in error at each recalculation
  set.r_Attr().DeclareItem(L"$ERROR");
  // The error was written through the test's own handle to the set, and the markup picks it up
  // only when it recalculates. Clearing it below likewise needs another call.
  m->RecalcDSet();
  EXPECT_EQ(1, m->IsObjectinError());
  EXPECT_EQ(L"Registration Failed", m->GetObjectinErrorText());
  set.r_Attr().Delete(L"$ERROR");
  m->RecalcDSet();
  EXPECT_EQ(0, m->IsObjectinError());
}

// The box labels' kind names each stand for the one class; each markup puts on its pane the label
// of its own kind.
TEST_F(MarkupBase, EachBoxMarkupMakesTheLabelOfItsKind) {
  QevmsgField events(L"MarkupEvents"), announce(L"MarkupAnnounce"), timelines(L"MarkupTimelines");
  GraphLabelEvents* e = Attach(new GraphMarkupEvents(L"Earnings"), events)->Label();
  GraphLabelAnnounce* a = Attach(new GraphMarkupAnnounce(L"Results"), announce)->Label();
  GraphLabelTimelines* t = Attach(new GraphMarkupTimelines(L"Eras"), timelines)->Label();
  const struct {
    GraphLabelBoxes* label;
    const BoxLabelRow* row;
    const wchar_t* tag;
  } cases[] = {{e, &kEventsLabelRow, L"Events"}, {a, &kAnnounceLabelRow, L"Announcements"},
               {t, &kTimelinesLabelRow, L"Timelines"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.tag)));
    ASSERT_NE(nullptr, c.label);
    // Compares addresses, so the label must refer to the shared row itself and not to a copy with
    // equal contents.
    EXPECT_EQ(c.row, &c.label->Row());
    EXPECT_EQ(std::wstring(c.tag), c.label->Row().tag);
    EXPECT_TRUE(c.label->IsMarkup());
  }
}

// Several kinds keep an empty tag: removing by tag took the first of them, whatever its kind.
TEST_F(MarkupBase, RemovalByIdentityTakesTheMarkupAskedFor) {
  QevmsgField events(L"MarkupEvents"), timelines(L"MarkupTimelines");
  auto* e = Attach(new GraphMarkupEvents(L"Earnings"), events);
  auto* t = Attach(new GraphMarkupTimelines(L"Eras"), timelines);
  // The precondition of the test: with equal tags, a removal by tag could not tell the two markups
  // apart.
  ASSERT_EQ(e->GetTag(), t->GetTag());
  // Keeps t alive through the removal. With 0 as second argument RemoveMarkup leaves the pane's
  // reference to the caller, so two Release calls follow at the end: one for this AddRef and one
  // for the pane's share.
  t->AddRef();
  EXPECT_EQ(t, form->RemoveMarkup(t, 0));
  auto p = form->EnumMarkups();
  ASSERT_TRUE(p);
  EXPECT_EQ(e, form->GetNextMarkup(p));
  // The position runs out after one step, so e is the only markup left on the pane.
  EXPECT_FALSE(p);
  t->Release();
  t->Release();
}

}  // namespace
