// The period bar and the support-and-resistance bar: text alignment, page clamps, the swap of a
// dragged start, whole-tool pastes, the property paste of a copied bar and the bar's address.
#include <string>

#include "charts/tools/graphdtoolbars.h"
#include "charts/tools/tests/dtool_fixture.h"

using namespace dtool;

namespace {
// An edit from the page: the item carries the tool's attribute.
QevmsgField Edit(const wchar_t* name, const QevmsgData& value, const wchar_t* attr) {
  QevmsgField f(name, value);
  f.r_Attr().DeclareItem(attr);
  return f;
}

// Gives a thrown Zypevent as "message|advice". A call that returns gives a text unlike the
// expected ones, so a missing throw fails the comparison. Other exception types pass through.
std::wstring Thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (Zypevent* e) {
    std::wstring text = e->GetMessage(0) + L"|" + e->GetAdvice(0);
    // The texts are copied out first; the event is not touched after Cancel.
    e->Cancel(true);
    return text;
  }
  return L"(nothing thrown)";
}

// The poster holds a pointer to this object, so the destructor takes it away before the list goes.
// A copy of the spy would not be the one that records.
struct UrlSpy {
  UrlSpy() { SetUrlPoster([this](const std::wstring& u) { posted.push_back(u); }); }
  ~UrlSpy() { SetUrlPoster({}); }
  std::vector<std::wstring> posted;
};
}  // namespace

TEST_F(ToolTest, BarTextsAlignByTheirMask) {
  Attach();
  auto* pbar = Placed<GraphDToolPBar>(L"PBar[0]", Mid());
  auto* srbar = Placed<GraphDToolSRBar>(L"SRBar[0]", CPoint(Mid().x, Mid().y + 80));
  plat::ImageCanvas c(W, H);
  plat::Graphics g(c);
  // 768 is 512 and 256 together and centres the text; 512 alone sets it right, while 128 and 0
  // both leave it left.
  struct Case {
    std::uint32_t mask;
    char where;  // l, c, r
  } cases[] = {{768, 'c'}, {512, 'r'}, {128, 'l'}, {0, 'l'}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mask);
    pbar->UpdateGridProps(Edit(L"PBarBMask", QevmsgData(k.mask), L"$TrendPBar"), 0);
    srbar->UpdateGridProps(Edit(L"SRBarBMask", QevmsgData(k.mask), L"$TrendSRBar"), 0);
    Paint(c);
    for (GraphDToolBar* bar : {static_cast<GraphDToolBar*>(pbar), static_cast<GraphDToolBar*>(srbar)}) {
      ASSERT_EQ(1, bar->IsVisibleTool());
      const DToolViewBar v = bar->View();
      const int xs = period->World2devX(v.X1, 0), xe = period->World2devX(v.X2, 0);
      const std::wstring text = bar == pbar ? pbar->Text1() : srbar->Text();
      // Measured with the bar's own font at 96 dpi and cut to whole pixels; other rounding would
      // move the centred and right positions by a pixel.
      const int w = static_cast<int>(g.measureString(text, plat::Font::fromRecord(bar->Font(), 96)).width);
      // For a bar from 100 to 300 and a text 60 wide: centred 200 - 30 = 170, right 300 - 60 - 2 =
      // 238, left 102.
      const int want = k.where == 'c' ? (xs + xe) / 2 - w / 2 : k.where == 'r' ? xe - w - 2 : xs + 2;
      EXPECT_EQ(want, bar->TextX(0));
    }
  }
  // An empty text draws no text; the bar itself is still drawn.
  QevmsgField empty = Edit(L"PBarText1", QevmsgData(std::wstring(), hvx::kWText2), L"$TrendPBar");
  pbar->UpdateGridProps(empty, 0);
  Paint(c);
  EXPECT_EQ(1, pbar->IsVisibleTool());
  // INT32_MIN stands for a text that was not drawn. The second text keeps its position, so one
  // empty text does not drop the other.
  EXPECT_EQ(INT32_MIN, pbar->TextX(0));
  EXPECT_NE(INT32_MIN, pbar->TextX(1));
}

TEST_F(ToolTest, BarHeightsFromThePageAreHeldInRange) {
  Attach();
  auto* pbar = Placed<GraphDToolPBar>(L"PBar[0]", Mid());
  auto* srbar = Placed<GraphDToolSRBar>(L"SRBar[0]", Mid());
  // The range is 10 to 400 with both ends allowed. 37 comes last because the check after the loop
  // expects it to be still there.
  for (auto [in, out] : {std::pair{5, 10}, {1000, 400}, {37, 37}}) {
    EXPECT_EQ(1, pbar->UpdateGridProps(Edit(L"PBarHeight", QevmsgData(std::int32_t(in)), L"$TrendPBar"), 0));
    // The key is in lower case here and still reaches the height, so names match without regard to
    // case.
    EXPECT_EQ(1, srbar->UpdateGridProps(Edit(L"srbarheight", QevmsgData(std::int32_t(in)), L"$TrendSRBar"), 0));
    EXPECT_EQ(out, pbar->Height());
    EXPECT_EQ(out, srbar->Height());
    // The stored key must hold the clamped height as well, or a saved chart would carry the raw
    // one.
    EXPECT_EQ(out, QevmsgField(pbar->r_Props().SelectObject(L"PBarHeight")).c_int());
  }
  // Without the tool's attribute an edit is the base's (which knows no heights).
  EXPECT_EQ(0, pbar->UpdateGridProps(QevmsgField(L"PBarHeight", QevmsgData(std::int32_t(3))), 0));
  EXPECT_EQ(37, pbar->Height());
}

TEST_F(ToolTest, ADraggedBarStartPastItsEndSwapsAndStaysGrabbed) {
  Attach();
  auto* bar = Placed<GraphDToolPBar>(L"PBar[0]", Mid());
  plat::ImageCanvas c(W, H);
  Paint(c);
  // The bar is put in focus and into editing before the hit test that grabs its start.
  bar->FocusEoD(1);
  bar->DoItemEdit(1);
  const DToolViewBar v = bar->View();
  const CPoint s(period->World2devX(v.X1, 0), price->World2devY(v.Y, 0));
  const CPoint e(period->World2devX(v.X2, 0), s.y);
  ASSERT_EQ(1, bar->EditHitTest(0x1, s));
  ASSERT_EQ(2, bar->EditHitState());
  bar->DoMouseMove(nullptr, nullptr, CPoint(e.x - 3, s.y));  // within 5 pixels of the end: stays
  EXPECT_EQ(v.X1, bar->View().X1);
  bar->DoMouseMove(nullptr, nullptr, CPoint(e.x + 40, s.y));
  // State 2 is the start and 3 the end. Once the start passes the end, the old end becomes X1, the
  // pointer's date becomes X2 and the grab changes to 3, so the next move drags the new end and
  // leaves X1 alone.
  EXPECT_EQ(3, bar->EditHitState());
  EXPECT_EQ(v.X2, bar->View().X1);
  EXPECT_DOUBLE_EQ(period->Device2worldX(e.x + 40), bar->View().X2);
  bar->DoMouseMove(nullptr, nullptr, CPoint(e.x + 60, s.y));
  EXPECT_DOUBLE_EQ(period->Device2worldX(e.x + 60), bar->View().X2);
  EXPECT_EQ(v.X2, bar->View().X1);
}

TEST_F(ToolTest, WholeBarPastesAppendPastedAndRefuseOtherKinds) {
  Attach();
  auto* src = Placed<GraphDToolPBar>(L"PBar[0]", Mid());
  src->UpdateGridProps(Edit(L"PBarHeight", QevmsgData(std::int32_t(44)), L"$TrendPBar"), 0);
  QevmsgField copy = src->r_Props().Clone();
  auto* fresh = NewTool<GraphDToolPBar>(L"PBar[1]");
  EXPECT_EQ(1, fresh->Clipboard2Paste(copy));
  EXPECT_EQ(L"Bar Message1(Pasted)", fresh->Text1());
  EXPECT_EQ(L"Bar Message2(Pasted)", fresh->Text2());
  EXPECT_EQ(44, fresh->Height());
  // Holds the other kind's attribute and no keys, so the refusal can only rest on the attribute.
  QevmsgField other(L"Other");
  other.r_Attr().DeclareItem(L"$TrendSRBar");
  EXPECT_EQ(L"Attempt to paste non-Period bar|Corrupted paste object", Thrown([&] { fresh->Clipboard2Paste(other); }));
  // A refused paste leaves the texts of the earlier one, without a second "(Pasted)".
  EXPECT_EQ(L"Bar Message1(Pasted)", fresh->Text1());
  fresh->Release();

  auto* sr = NewTool<GraphDToolSRBar>(L"SRBar[1]");
  QevmsgField tree = other.Clone();
  EXPECT_EQ(1, sr->Clipboard2Paste(tree));
  EXPECT_EQ(L"Bar Message(Pasted)", sr->Text());
  EXPECT_EQ(L"Attempt to paste non-support/resistance bar|Corrupted paste object",
            Thrown([&] { sr->Clipboard2Paste(copy); }));
  sr->Release();
}

TEST_F(ToolTest, ACopiedSRBarPastesItsKeysOntoAnother) {
  Attach();
  auto* a = Placed<GraphDToolSRBar>(L"SRBar[0]", Mid());
  auto* b = Placed<GraphDToolSRBar>(L"SRBar[1]", Mid());
  a->UpdateGridProps(Edit(L"SRBarHeight", QevmsgData(std::int32_t(55)), L"$TrendSRBar"), 0);
  // The tree a copy puts on the clipboard: the item's keys under "GraphDTools" valued "SRBar".
  QevmsgField copied(L"GraphDTools", QevmsgData(a->GetDToolType(), hvx::kWText2));
  copied.r_Attr().CopyFrom(a->r_Props().r_Attr());
  copied.r_Desc().CopyFrom(a->r_Props().r_Desc());
  b->PasteGridProps(copied, 0);
  EXPECT_EQ(55, b->Height());
  // Another kind's copy changes nothing.
  QevmsgField wrong = copied.Clone();
  wrong.SetData(QevmsgData(std::wstring(L"PBar"), hvx::kWText2));
  // The copy still holds 55, which b has already taken; 99 makes a wrongly accepted paste visible.
  QevmsgField(wrong.SelectObject(L"SRBarHeight")).SetData(QevmsgData(std::int32_t(99)));
  b->PasteGridProps(wrong, 0);
  EXPECT_EQ(55, b->Height());
}

TEST_F(ToolTest, APeriodBarOpensItsAddressFromTheDrawnBar) {
  Attach();
  auto* bar = Placed<GraphDToolPBar>(L"PBar[0]", Mid());
  UrlSpy spy;
  plat::ImageCanvas c(W, H);
  Paint(c);
  const DToolViewBar v = bar->View();
  // Twenty pixels right of the bar's middle and three below its line, a point inside the bar.
  const CPoint inside((period->World2devX(v.X1, 0) + period->World2devX(v.X2, 0)) / 2 + 20, price->World2devY(v.Y, 0) + 3);
  EXPECT_EQ(1, bar->ContextHitTest(0, inside, 1));  // no address: a hit, nothing posted
  EXPECT_TRUE(spy.posted.empty());
  bar->UpdateGridProps(Edit(L"URL", QevmsgData(std::wstring(L"https://example.com/bar"), hvx::kWText2), L"$TrendPBar"), 0);
  Paint(c);
  EXPECT_EQ(1, bar->ContextHitTest(0, inside, 1));
  EXPECT_EQ(0, bar->ContextHitTest(0, CPoint(inside.x, inside.y + 60), 1));
  // Just one post after a hit and a miss: the click 60 pixels below the bar sent nothing.
  ASSERT_EQ(1u, spy.posted.size());
  EXPECT_EQ(L"https://example.com/bar", spy.posted[0]);
}
