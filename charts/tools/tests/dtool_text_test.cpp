// Tags and notes: "?" for an empty message, the underline that follows the address, the mode-1
// hit that posts it (a "javascript:" address the receiver refuses), texts measured only when they
// change, a tag made as scripts make one, the note's side drags and new sizes, and pastes.
#include <string>

#include "charts/tools/graphdtooltext.h"
#include "charts/tools/tests/dtool_fixture.h"
#include "uihelpers/apphelpers.h"

using namespace dtool;

namespace {
// Builds a page edit like the one for shapes, but takes the attribute to declare, since tags and
// notes go by different ones: "$DToolTag" and "$DToolNotes".
QevmsgField Edit(const wchar_t* name, const QevmsgData& value, const wchar_t* attr) {
  QevmsgField f(name, value);
  f.r_Attr().DeclareItem(attr);
  return f;
}
// Wraps a literal as the text type the message and address rows take. The type matters: TagText
// given an int32 is refused with a mismatch further down.
QevmsgData Text(const wchar_t* s) { return QevmsgData(std::wstring(s), hvx::kWText2); }

// Records posted addresses for as long as it lives. The poster holds a pointer to the spy, so the
// destructor has to empty it; nothing earlier is restored.
struct UrlSpy {
  UrlSpy() { SetUrlPoster([this](const std::wstring& u) { posted.push_back(u); }); }
  ~UrlSpy() { SetUrlPoster({}); }
  std::vector<std::wstring> posted;
};

// Runs f and returns the message of the Zypevent it throws. These are thrown as pointers, so the
// catch takes a pointer, and the text is copied out before Cancel. When nothing is thrown the
// marker text comes back, so a comparison fails readably; other exception types pass through.
std::wstring Thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (Zypevent* e) {
    std::wstring text = e->GetMessage(0);
    e->Cancel(true);
    return text;
  }
  return L"(nothing thrown)";
}
}  // namespace

TEST_F(ToolTest, TagsAndNotesShowTheirMessageUnderlinedWhileAnAddressIsSet) {
  Attach();
  auto* tag = Placed<GraphDToolTag>(L"Tag[0]", Mid());
  auto* note = Placed<GraphDToolNotes>(L"Notes[0]", CPoint(Mid().x - 150, Mid().y + 60));
  plat::ImageCanvas c(W, H);
  Paint(c);
  ASSERT_EQ(1, tag->IsVisibleTool());
  ASSERT_EQ(1, note->IsVisibleTool());
  EXPECT_EQ(L"Tag Message", tag->Shown());
  EXPECT_EQ(L"Notes Message", note->Shown());
  EXPECT_EQ(0, tag->Font().lf.lfUnderline);
  // The baseline is taken after the first paint, so the measuring that paint needed is not counted
  // against the second.
  const int measured = tag->Measurements() + note->Measurements();
  Paint(c);
  EXPECT_EQ(measured, tag->Measurements() + note->Measurements());  // unchanged texts are not measured again

  // The message is emptied and the address set before a single paint, and the shown text and
  // underline are read after it. Each edit must carry the attribute of its own tool.
  tag->UpdateGridProps(Edit(L"TagText", Text(L""), L"$DToolTag"), 0);
  note->UpdateGridProps(Edit(L"NotesText", Text(L""), L"$DToolNotes"), 0);
  tag->UpdateGridProps(Edit(L"URL", Text(L"https://example.com/t"), L"$DToolTag"), 0);
  note->UpdateGridProps(Edit(L"URL", Text(L"https://example.com/n"), L"$DToolNotes"), 0);
  Paint(c);
  EXPECT_EQ(L"?", tag->Shown());
  EXPECT_EQ(L"?", note->Shown());
  EXPECT_EQ(1, tag->Font().lf.lfUnderline);
  EXPECT_EQ(1, note->Font().lf.lfUnderline);
  // Only the address is taken away here; the message stays empty, so the underline is shown to
  // depend on the address alone.
  tag->UpdateGridProps(Edit(L"URL", Text(L""), L"$DToolTag"), 0);
  Paint(c);
  EXPECT_EQ(0, tag->Font().lf.lfUnderline);
}

TEST_F(ToolTest, AModeOneHitInTheMessagePostsTheAddressOnce) {
  Attach();
  auto* tag = Placed<GraphDToolTag>(L"Tag[0]", Mid());
  auto* note = Placed<GraphDToolNotes>(L"Notes[0]", CPoint(Mid().x - 150, Mid().y + 60));
  UrlSpy spy;
  plat::ImageCanvas c(W, H);
  Paint(c);
  // Tag and note share the GraphDToolPaged interface, so one loop covers both. The rectangles are
  // copied after the first paint, before an address is set, and their points are used again after
  // the repaint.
  struct Row {
    GraphDToolPaged* tool;
    const wchar_t* attr;
    CRect rect;
  } rows[] = {{tag, L"$DToolTag", tag->GetObjectRect()}, {note, L"$DToolNotes", note->GetObjectRect()}};
  for (Row& r : rows) {
    const CPoint in((r.rect.left + r.rect.right) / 2, (r.rect.top + r.rect.bottom) / 2);
    const CPoint out(r.rect.right + 30, r.rect.bottom + 30);
    // Without an address: a hit, nothing posted.
    EXPECT_EQ(1, r.tool->ContextHitTest(0, in, 1));
    EXPECT_TRUE(spy.posted.empty());
    // The edit takes the "javascript:" address and a hit still posts it. Telling web addresses
    // apart is left to CWndApp_IsWebAddress, which is asked about the posted string below.
    r.tool->UpdateGridProps(Edit(L"URL", Text(L"javascript:alert(1)"), r.attr), 0);
    Paint(c);
    // Of these three calls only the middle one is both inside and in mode 1, so exactly one
    // address is expected.
    EXPECT_EQ(0, r.tool->ContextHitTest(0, out, 1));
    EXPECT_EQ(1, r.tool->ContextHitTest(0, in, 1));
    EXPECT_EQ(1, r.tool->ContextHitTest(0, in, 0));  // other modes hit without posting
    ASSERT_EQ(1u, spy.posted.size());
    // What a stored or pasted tree carries is only posted: the receiver opens web addresses alone.
    EXPECT_FALSE(CWndApp_IsWebAddress(spy.posted[0].c_str()));
    EXPECT_TRUE(CWndApp_IsWebAddress(L"https://example.com/t"));
    // The next row begins by expecting an empty list and then counts to one, so this row's address
    // must go.
    spy.posted.clear();
  }
}

// A label formatted from numbers is kept between paints: each call must still give the text
// of the numbers it was given, whichever of them changed (-0.0 prints differently from 0.0).
TEST(TextLayoutFormat, FollowsEveryNumberAndTheFormat) {
  // Each layout serves its whole table, so the order of rows matters: a text wrongly kept from one
  // row would turn up in the next. Repeated rows cover the unchanged case.
  TextLayout one, three;
  const wchar_t* price = L"X(%.2f)";
  const wchar_t* percent = L"%.0f";
  // 0.0 and -0.0 compare equal, so a plain == on the kept number would return "X(0.00)" for the
  // fifth row. The last row keeps the number and changes only the format.
  const struct {
    const wchar_t* format;
    double value;
    const wchar_t* text;
  } ones[] = {{price, 1.5, L"X(1.50)"}, {price, 1.5, L"X(1.50)"},  {price, 2.25, L"X(2.25)"},
              {price, 0.0, L"X(0.00)"}, {price, -0.0, L"X(-0.00)"}, {percent, -0.0, L"-0"}};
  for (const auto& c : ones) EXPECT_EQ(one.Format(c.format, c.value), c.text);
  const wchar_t* level = L"%c%c %.3f";
  // The rows change one argument at a time: the second letter, the first letter, then the ratio.
  const struct {
    char a, b;
    double ratio;
    const wchar_t* text;
  } threes[] = {{'X', 'A', 0.618, L"XA 0.618"}, {'X', 'B', 0.618, L"XB 0.618"}, {'A', 'B', 0.618, L"AB 0.618"},
                {'A', 'B', 1.272, L"AB 1.272"}, {'A', 'B', 1.272, L"AB 1.272"}};
  for (const auto& c : threes) EXPECT_EQ(three.Format(level, c.a, c.b, c.ratio), c.text);
}

TEST_F(ToolTest, ATagMadeAsScriptsMakeOne) {
  Attach();
  GraphDToolTag* tag = GraphDToolTag::Create(form);
  ASSERT_NE(nullptr, tag);
  // Create returns a tag that can already be looked up by its own name, so the test does not
  // attach it or release it.
  EXPECT_EQ(tag, Loaded<GraphDToolTag>(tag->GetTag().c_str()));
  // With a start position of 0, rfind can match only at the very beginning, so this tests for a
  // prefix.
  EXPECT_EQ(0u, tag->GetTag().rfind(L"Tag", 0));
  EXPECT_EQ(static_cast<GraphDSeries*>(series), tag->GetDSeries());
  // Two points, bar 260 at 45 and bar 250 at 40. The first date becomes View().X, and both prices
  // matter for the limits below.
  DToolViewTag v{64, kViewVersion, BarDate(260), 45.0, BarDate(250), 40.0, {}};
  tag->UpdateGridProp(L"TagText", Text(L"Breakout"));
  tag->UpdateGridProp(L"tagview", QevmsgData(&v, sizeof v, hvx::kRecord));
  EXPECT_EQ(L"Breakout", tag->Text());
  EXPECT_EQ(BarDate(260), tag->View().X);
  plat::ImageCanvas c(W, H);
  Paint(c);
  EXPECT_EQ(1, tag->IsVisibleTool());
  EXPECT_EQ(L"Breakout", tag->Shown());
  EXPECT_EQ(L"Nope grid property does not exist", Thrown([&] { tag->UpdateGridProp(L"Nope", Text(L"x")); }));
  EXPECT_EQ(L"TagText grid property type mismatch [26 vs 5]",
            Thrown([&] { tag->UpdateGridProp(L"TagText", QevmsgData(std::int32_t(3))); }));
  // The refused update has left the earlier message in place.
  EXPECT_EQ(L"Breakout", tag->Text());
  // Its price range for a window holding its date, none for one that does not.
  double lo = 0, hi = 0;
  // The first point's date decides. This window holds bar 260 but not 250, yet gives both prices;
  // the next one ends on bar 250 and gives none, overwriting lo and hi with kNone rather than
  // leaving 40 and 45.
  tag->SummariseLimitsX(BarDate(255), BarDate(270), lo, hi);
  EXPECT_EQ(40.0, lo);
  EXPECT_EQ(45.0, hi);
  tag->SummariseLimitsX(BarDate(200), BarDate(250), lo, hi);
  EXPECT_EQ(kNone, lo);
  EXPECT_EQ(kNone, hi);
}

TEST_F(ToolTest, NoteSideHandlesResizeAroundTheOtherSide) {
  Attach();
  auto* note = Placed<GraphDToolNotes>(L"Notes[0]", Mid());
  // A known width of 50 puts the sides 25 pixels either side of the centre, which the drags below
  // rely on.
  note->UpdateGridProps(Edit(L"NotesWidth", QevmsgData(std::int32_t(50)), L"$DToolNotes"), 0);
  plat::ImageCanvas c(W, H);
  Paint(c);
  note->FocusEoD(1);
  note->DoItemEdit(1);
  const int cx = period->World2devX(note->View().X, 0), cy = price->World2devY(note->View().Y, 0);
  ASSERT_EQ(1, note->EditHitTest(0x1, CPoint(cx - 25, cy)));
  // For a note, handle 3 is the left side, whereas the shapes number their right side 3.
  ASSERT_EQ(3, note->EditHitState());
  // The right side is at cx + 25, so this would leave a width of 5. The move is ignored but the
  // grab lasts, and the next move needs no new hit test.
  note->DoMouseMove(nullptr, nullptr, CPoint(cx + 20, cy));  // within 9 pixels of the right side
  EXPECT_EQ(50, note->Width());
  note->DoMouseMove(nullptr, nullptr, CPoint(cx - 45, cy));
  // The right side stays at cx + 25 and the left goes to cx - 45, so the width is 25 + 45 = 70.
  // The view then sits at cx - 11, one pixel left of the exact midpoint.
  EXPECT_EQ(70, note->Width());
  EXPECT_DOUBLE_EQ(period->Device2worldX(cx - 11), note->View().X);
  // Page clamps.
  note->UpdateGridProps(Edit(L"NotesWidth", QevmsgData(std::int32_t(900)), L"$DToolNotes"), 0);
  note->UpdateGridProps(Edit(L"NotesHeight", QevmsgData(std::int32_t(5)), L"$DToolNotes"), 0);
  EXPECT_EQ(500, note->Width());
  EXPECT_EQ(10, note->Height());
}

TEST_F(ToolTest, NewNotesAreSizedFromTheAxesAndPastesAppendPasted) {
  Attach();
  // A large and a small pane, so that the sizes are checked for axes of quite different lengths.
  for (auto [w, h] : {std::pair{800, 400}, {160, 110}}) {
    PricePane p(w, h, 300, 100);
    ASSERT_TRUE(p.ctrl.PaintInto(w, h));
    auto* n = new GraphDToolNotes(L"DTools", L"Notes[9]");
    n->SetMapAxisX(L"Period");
    n->SetMapAxisY(L"Price");
    n->SetDSeries(L"OHLCv");
    n->Attach2Form(p.form);
    n->FocusEoD(1);
    n->DoItemEdit(1);
    const CRect g = p.form->GetClientRectGraphIS();
    n->DoMouseMove(nullptr, nullptr, CPoint((g.left + g.right) / 2, (g.top + g.bottom) / 2));
    const int lx = p.period->GetLength(), ly = p.form->SelectAxis(L"Price")->GetLength();
    // A new note has other limits than a page edit: 5 to 300 across and 5 to 50 down. A price axis
    // of 300 pixels would give 60, held to 50.
    EXPECT_EQ(std::clamp(lx / 5, 5, 300), n->Width()) << lx;
    EXPECT_EQ(std::clamp(ly / 5, 5, 50), n->Height()) << ly;
    EXPECT_TRUE(n->TagState() & kStatePlaced);
    n->Release();
  }
  auto* src = Placed<GraphDToolNotes>(L"Notes[0]", Mid());
  src->UpdateGridProps(Edit(L"NotesWidth", QevmsgData(std::int32_t(120)), L"$DToolNotes"), 0);
  QevmsgField copy = src->r_Props().Clone();
  auto* fresh = NewTool<GraphDToolNotes>(L"Notes[1]");
  EXPECT_EQ(1, fresh->Clipboard2Paste(copy));
  // The message gains the suffix while the width arrives unchanged.
  EXPECT_EQ(L"Notes Message(Pasted)", fresh->Text());
  EXPECT_EQ(120, fresh->Width());
  QevmsgField other(L"Other");
  EXPECT_EQ(L"Attempt to paste non-Notes object", Thrown([&] { fresh->Clipboard2Paste(other); }));
  fresh->Release();
  auto* tag = NewTool<GraphDToolTag>(L"Tag[1]");
  EXPECT_EQ(L"Attempt to paste non-tag object", Thrown([&] { tag->Clipboard2Paste(other); }));
  // This tree has the name and the "$DToolTag" item but no properties, and is still accepted; the
  // tag keeps its own default message and adds the suffix to that.
  QevmsgField tagTree(L"Tag");
  tagTree.r_Attr().DeclareItem(L"$DToolTag");
  EXPECT_EQ(1, tag->Clipboard2Paste(tagTree));
  EXPECT_EQ(L"Tag Message(Pasted)", tag->Text());
  tag->Release();
}
