// Headless tests of the window, clipboard, drawing and application helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "halvex/halvex.h"
#include "halvex/nesting.h"
#include "platform/canvas.h"
#include "platform/msgsink.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/gdihelpers.h"
#include "uihelpers/gdirecords.h"
#include "uihelpers/wndbcast.h"
#include "uihelpers/zypclipboard.h"

namespace {

// ---------------------------------------------------------------- stored forms

TEST(StoredForms, RecordLayoutsKeepTheirWindowsSizes) {
  // The wide pen is the 16-byte LOGPEN followed by three 4-byte fields: opacity at 16, flag at 20
  // and reserved at 24, which makes 28. The wide font is the 92-byte LOGFONTW plus marker,
  // textColor, pointSize and dpi, so 92 + 4 * 4 = 108. Other tests here copy stored bytes straight
  // into these structs, so a moved field would misread records that were written earlier.
  EXPECT_EQ(sizeof(LOGPENcrx), 28u);
  EXPECT_EQ(sizeof(LOGBRUSHcrx), 32u);
  EXPECT_EQ(sizeof(LOGFONTcrx), 108u);
  EXPECT_EQ(sizeof(LOGFONTW), 92u);
  // The face name takes the last 64 bytes, 28 to 92: 32 units of 16 bits each. It therefore can't
  // be copied directly from a wchar_t string where wchar_t is 32 bits wide.
  EXPECT_EQ(offsetof(LOGFONTW, lfFaceName), 28u);
  EXPECT_EQ(offsetof(LOGFONTcrx, marker), 92u);
  EXPECT_EQ(offsetof(LOGFONTcrx, textColor), 96u);
  EXPECT_EQ(offsetof(LOGFONTcrx, pointSize), 100u);
  EXPECT_EQ(offsetof(LOGFONTcrx, dpi), 104u);
  EXPECT_EQ(offsetof(LOGBRUSHcrx, enabled), 20u);
  EXPECT_EQ(offsetof(LOGPENcrx, flag), 20u);
}

// The result is rounded to the nearest whole number, with halves going away from zero on both
// sides: 3 * 1 / 2 = 1.5 gives 2 and -1.5 gives -2. 8 * 96 / 72 = 10.67 gives 11. A zero divisor
// gives -1 instead of a fault. The font heights further down depend on this rounding.
TEST(StoredForms, MulDivRoundsLikeThePlatform) {
  struct Case {
    int a, b, c, want;
  } cases[] = {{10, 96, 72, 13}, {8, 96, 72, 11}, {9, 96, 72, 12}, {16, 72, 96, 12}, {-16, 72, 96, -12},
               {3, 1, 2, 2},     {-3, 1, 2, -2},  {1, 1, 3, 0},    {5, 5, 0, -1},    {12, 144, 72, 24}};
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

// Wraps raw struct bytes as a kRecord value of exactly n bytes. The widening functions tell the
// old form from the wide one by what is stored, so n has to be the size of the form being
// imitated.
QevmsgData Bytes(const void* p, std::size_t n) { return QevmsgData(p, n, hvx::kRecord); }

// Reads an item back as a T. A record that is too short fails the size check but doesn't stop the
// test, so the copy is limited to the bytes that are there.
template <typename T>
T Stored(const QevmsgField& item) {
  T v;
  // Whatever a short record doesn't cover keeps the value 0xEE, so it can't pass for a proper zero
  // field in the checks that follow.
  std::memset(&v, 0xEE, sizeof v);
  EXPECT_GE(item.c_data().c_size(), sizeof(T));
  std::memcpy(&v, item.c_data().data(), std::min<std::size_t>(sizeof v, item.c_data().c_size()));
  return v;
}

// Runs LOGPEN2LOGPENcrx over four cases: the plain 16-byte pen, a pen cut short, one that is
// already wide, and an item that isn't there. The return value is 1 only when the item was
// rewritten in the tree.
TEST(StoredForms, PenWideningTable) {
  QevmsgField root(L"Obj");
  LOGPEN old{1, {3, 0}, 0x0000FF};
  root.DeclareItem(L"Old", Bytes(&old, 16));
  // Half a pen: the style 2 and the x width 5 as little-endian numbers, with no y width and no
  // colour. Widening has to fill the rest with zeros, hence the colour 0 expected below.
  const std::uint8_t eight[8] = {2, 0, 0, 0, 5, 0, 0, 0};
  root.DeclareItem(L"Short", Bytes(eight, 8));
  // The trailing values differ from the 255 and 1 that widening fills in, so a wide record that
  // was widened again by mistake would show up in the byte comparison.
  LOGPENcrx wide{{4, {7, 0}, 0x123456}, 99, 0, 0};
  root.DeclareItem(L"Wide", Bytes(&wide, 28));

  EXPECT_EQ(LOGPEN2LOGPENcrx(root, L"Old"), 1);
  LOGPENcrx got = Stored<LOGPENcrx>(root.SelectItem(L"Old"));
  EXPECT_EQ(root.SelectItem(L"Old").c_data().c_size(), 28u);
  EXPECT_EQ(got.lp.lopnStyle, 1u);
  EXPECT_EQ(got.lp.lopnWidth.x, 3);
  EXPECT_EQ(got.lp.lopnWidth.y, 0);
  EXPECT_EQ(got.lp.lopnColor, 0x0000FFu);
  // The old form has no opacity or flag. Widening supplies full opacity and a flag of 1, so a pen
  // stored before these fields existed keeps its look.
  EXPECT_EQ(got.opacity, 255u);
  EXPECT_EQ(got.flag, 1u);
  EXPECT_EQ(got.reserved, 0u);
  // A second call finds the wide form and leaves it.
  EXPECT_EQ(LOGPEN2LOGPENcrx(root, L"Old"), 0);
  EXPECT_EQ(std::memcmp(root.SelectItem(L"Old").c_data().data(), &got, 28), 0);

  EXPECT_EQ(LOGPEN2LOGPENcrx(root, L"Short"), 1);
  got = Stored<LOGPENcrx>(root.SelectItem(L"Short"));
  EXPECT_EQ(got.lp.lopnStyle, 2u);
  EXPECT_EQ(got.lp.lopnWidth.x, 5);
  EXPECT_EQ(got.lp.lopnColor, 0u);
  EXPECT_EQ(got.opacity, 255u);

  EXPECT_EQ(LOGPEN2LOGPENcrx(root, L"Wide"), 0);
  EXPECT_EQ(std::memcmp(root.SelectItem(L"Wide").c_data().data(), &wide, 28), 0);
  // A name that isn't found and a null name both count as nothing to widen; neither creates an
  // item.
  EXPECT_EQ(LOGPEN2LOGPENcrx(root, L"Missing"), 0);
  EXPECT_EQ(LOGPEN2LOGPENcrx(root, nullptr), 0);
  // Drops any event the calls left pending, so that a later test which looks for one sees only its
  // own.
  Zypevent::ClearZypevent();
}

// The same name is declared both among the descendants and in the attribute list. Each pass widens
// one of the two, and the second pass still returns 1, which shows that the first left the
// attribute untouched.
TEST(StoredForms, BrushWideningInDescendantsAndAttributes) {
  QevmsgField root(L"Obj");
  LOGBRUSH old{0, 0x00FF00, 3};
  root.DeclareItem(L"Fill", Bytes(&old, 16));
  root.r_Attr().DeclareItem(L"Fill", Bytes(&old, 16));
  LOGBRUSHcrx wide{{1, 0xABCDEF, 5}, 40, 0, 0};
  root.r_Attr().DeclareItem(L"Wide", Bytes(&wide, 32));

  for (int pass = 0; pass < 2; ++pass) {
    const int widened = pass == 0 ? LOGBRUSH2LOGBRUSHcrx(root, L"Fill") : LOGBRUSH2LOGBRUSHcrx(root.r_Attr(), L"Fill");
    EXPECT_EQ(widened, 1) << pass;
    QevmsgField item = pass == 0 ? root.SelectItem(L"Fill") : root.r_Attr().SelectItem(L"Fill");
    EXPECT_EQ(item.c_data().c_size(), 32u);
    LOGBRUSHcrx got = Stored<LOGBRUSHcrx>(item);
    EXPECT_EQ(got.lb.lbStyle, 0u);
    EXPECT_EQ(got.lb.lbColor, 0x00FF00u);
    EXPECT_EQ(got.lb.lbHatch, 3u);
    EXPECT_EQ(got.opacity, 255u);
    EXPECT_EQ(got.enabled, 1u);
    EXPECT_EQ(got.reserved, 0u);
  }
  // Both lists now hold the 32-byte form, so another call finds nothing to do, and the record that
  // was wide from the start keeps its opacity 40 and enabled 0 byte for byte.
  EXPECT_EQ(LOGBRUSH2LOGBRUSHcrx(root, L"Fill"), 0);
  EXPECT_EQ(LOGBRUSH2LOGBRUSHcrx(root.r_Attr(), L"Wide"), 0);
  EXPECT_EQ(std::memcmp(root.r_Attr().SelectItem(L"Wide").c_data().data(), &wide, 32), 0);
  // The attribute list is not searched by the descendant form, nor the other way round.
  EXPECT_EQ(LOGBRUSH2LOGBRUSHcrx(root, L"Wide"), 0);
  Zypevent::ClearZypevent();
}

class FontForms : public ::testing::Test {
 protected:
  // The screen resolution is state shared by the whole program. Each font test starts from 96, so
  // the expected heights don't depend on the machine or on the test that ran before.
  void SetUp() override { LOGFONTcrxSetScreenDPI(96); }
  // Puts back the resolution 0 and an empty measurer. A lambda left installed here would go on
  // answering for later tests with a made-up resolution.
  void TearDown() override {
    LOGFONTcrxSetScreenDPI(0);
    LOGFONTcrxSetDPIMeasurer({});
    Zypevent::ClearZypevent();
  }
  // Builds a record that has a point size but no height and no dpi, since both stay 0 from the
  // initialiser. The functions under test have to derive them: height = -(points * dpi / 72),
  // rounded as MulDiv does.
  static LOGFONTcrx Font(std::int32_t points, const wchar_t* face = L"Arial") {
    LOGFONTcrx f{};
    f.lf.lfWeight = 400;
    LOGFONT_SetFaceName(f.lf, face);
    f.marker = kLOGFONTcrxMarker;
    f.textColor = 0x112233;
    f.pointSize = points;
    return f;
  }
};

// Fonts declared at 96 pixels per inch, then brought into step on a 144 pixels-per-inch screen.
TEST_F(FontForms, FontsFollowTheScreenFrom96To144) {
  // Each height comes from the point size, not from the other height. 8 points give 8 * 96 / 72 =
  // 10.67, so -11, and 8 * 144 / 72 = 16, so -16. Scaling the rounded -11 by 1.5 would give -17
  // instead, and such errors would grow with each change of screen.
  struct Row {
    std::int32_t points, at96, at144;
  } table[] = {{8, -11, -16}, {9, -12, -18}, {10, -13, -20}, {12, -16, -24}, {14, -19, -28}, {24, -32, -48}};
  QevmsgField root(L"Chart");
  for (const Row& r : table) {
    LOGFONTcrx def = Font(r.points);
    const std::wstring name = L"Font" + std::to_wstring(r.points);
    // LOGFONTcrxDeclareItem takes the default by reference and works in two ways: if the item is
    // missing, it brings the default into step and stores it; if it exists, it brings the stored
    // record into step and returns that.
    QevmsgObject item = LOGFONTcrxDeclareItem(root, name.c_str(), def);
    ASSERT_FALSE(item.IsVoid());
    // The caller's default is brought into step too.
    EXPECT_EQ(def.lf.lfHeight, r.at96) << r.points;
    EXPECT_EQ(def.dpi, 96);
    QevmsgField f(item);
    EXPECT_EQ(f.c_type(), hvx::kBigRecord);
    LOGFONTcrx stored = Stored<LOGFONTcrx>(f);
    EXPECT_EQ(stored.lf.lfHeight, r.at96);
    EXPECT_EQ(stored.pointSize, r.points);
    EXPECT_EQ(stored.dpi, 96);
  }
  // Only the resolution changes here. The stored records still say 96, and that mismatch makes the
  // next declare work out their heights afresh.
  LOGFONTcrxSetScreenDPI(144);
  for (const Row& r : table) {
    const std::wstring name = L"Font" + std::to_wstring(r.points);
    // 99 points match no row of the table, so a default that wrongly replaced the stored font
    // would be noticed at once.
    LOGFONTcrx def = Font(99);
    QevmsgField f(LOGFONTcrxDeclareItem(root, name.c_str(), def));
    LOGFONTcrx stored = Stored<LOGFONTcrx>(f);
    EXPECT_EQ(stored.lf.lfHeight, r.at144) << r.points;
    EXPECT_EQ(stored.pointSize, r.points);
    EXPECT_EQ(stored.dpi, 144);
    EXPECT_EQ(stored.textColor, 0x112233u);
    EXPECT_EQ(LOGFONT_GetFaceName(stored.lf), L"Arial");
    // A stored item wins over the default, which is left alone.
    EXPECT_EQ(def.pointSize, 99);
    EXPECT_EQ(def.lf.lfHeight, 0);
  }
  // Declaring each name twice must not add a second item: six rows, six descendants.
  EXPECT_EQ(root.r_Desc().GetCount(), std::size(table));

  // A stored record that lost its point size keeps its size through the resolution it was made at.
  LOGFONTcrx lost = Font(0);
  lost.lf.lfHeight = -16;
  lost.dpi = 96;
  root.DeclareItem(L"Lost", QevmsgData(&lost, sizeof lost, hvx::kBigRecord));
  LOGFONTcrx def = Font(10);
  LOGFONTcrx got = Stored<LOGFONTcrx>(QevmsgField(LOGFONTcrxDeclareItem(root, L"Lost", def)));
  EXPECT_EQ(got.pointSize, 12);
  EXPECT_EQ(got.lf.lfHeight, -24);
  EXPECT_EQ(got.dpi, 144);
}

TEST_F(FontForms, LocaliseRemeasuresTheScreenAndSerialiseRestoreConvert) {
  LOGFONTcrx f = Font(12);
  f.lf.lfHeight = -16;
  f.dpi = 96;
  LOGFONTcrxSetDPIMeasurer([] { return 144; });
  // The 120 is there only to disagree with the record's 96. LOGFONTcrxLocaliseDPI then asks the
  // measurer and adopts its 144, giving -24; had it trusted 120, the height would have become -20.
  LOGFONTcrxSetScreenDPI(120);  // differs from the record: measured again
  LOGFONTcrxLocaliseDPI(f);
  EXPECT_EQ(LOGFONTcrxScreenDPI(), 144);
  EXPECT_EQ(f.lf.lfHeight, -24);
  EXPECT_EQ(f.dpi, 144);
  // In step: nothing to do, nothing measured.
  LOGFONTcrxSetDPIMeasurer([] { return 300; });
  LOGFONTcrxLocaliseDPI(f);
  EXPECT_EQ(f.lf.lfHeight, -24);
  // A canvas names the resolution itself.
  plat::MeasureCanvas at96(96);
  // Restore goes from points to height and Serialise from height to points. With a canvas, its
  // resolution is used and not the record's 144: 12 * 96 / 72 = 16, and back from -20, 20 * 72 /
  // 96 = 15.
  LOGFONTcrxRestore(f, &at96);
  EXPECT_EQ(f.lf.lfHeight, -16);
  f.lf.lfHeight = -20;
  LOGFONTcrxSerialise(f, &at96);
  EXPECT_EQ(f.pointSize, 15);
  // Globalise fills a missing point size from the height at the screen resolution.
  LOGFONTcrxSetScreenDPI(96);
  LOGFONTcrx g = Font(0);
  g.lf.lfHeight = -16;
  LOGFONTcrxGlobalise(g);
  EXPECT_EQ(g.pointSize, 12);
  EXPECT_EQ(g.dpi, 96);
}

// Three shorter layouts are told apart by size and brought to 108 bytes in place. Each differs in
// where the colour stands and in whether a point size was kept, so reading one with the offsets of
// another would mix up the two.
TEST_F(FontForms, OlderStoredFontsAreWidened) {
  QevmsgField root(L"Chart");
  // 96 bytes: LOGFONTW and the colour at 92.
  std::uint8_t b96[96] = {};
  LOGFONTW lf{};
  lf.lfHeight = -16;
  lf.lfWeight = 700;
  LOGFONT_SetFaceName(lf, L"MS Sans Serif");
  std::memcpy(b96, &lf, 92);
  const std::uint32_t red = 0x0000FF;
  std::memcpy(b96 + 92, &red, 4);
  root.DeclareItem(L"F96", Bytes(b96, 96));
  // 104 bytes: the colour at 96 and the point size at 100.
  std::uint8_t b104[104] = {};
  lf.lfHeight = -13;
  std::memcpy(b104, &lf, 92);
  const std::uint32_t green = 0x00FF00;
  const std::int32_t ten = 10;
  std::memcpy(b104 + 96, &green, 4);
  std::memcpy(b104 + 100, &ten, 4);
  root.DeclareItem(L"F104", Bytes(b104, 104));
  // 92 bytes with height 0: the default 8 points.
  lf.lfHeight = 0;
  root.DeclareItem(L"F92", Bytes(&lf, 92));

  // The default carries another colour and another face than the stored records, so values leaking
  // from it into a widened font would fail the checks. It can be reused for all three calls
  // because a stored item leaves the default alone.
  LOGFONTcrx def = Font(10);
  LOGFONTcrx f = Stored<LOGFONTcrx>(QevmsgField(LOGFONTcrxDeclareItem(root, L"F96", def)));
  EXPECT_EQ(f.pointSize, 12);
  EXPECT_EQ(f.lf.lfHeight, -16);
  EXPECT_EQ(f.lf.lfWeight, 700);
  EXPECT_EQ(f.textColor, red);
  EXPECT_EQ(f.marker, 3300u);
  EXPECT_EQ(f.dpi, 96);
  EXPECT_EQ(LOGFONT_GetFaceName(f.lf), L"MS Sans Serif");
  EXPECT_EQ(root.SelectItem(L"F96").c_data().c_size(), 108u);

  f = Stored<LOGFONTcrx>(QevmsgField(LOGFONTcrxDeclareItem(root, L"F104", def)));
  EXPECT_EQ(f.pointSize, 10);
  EXPECT_EQ(f.textColor, green);
  EXPECT_EQ(f.lf.lfHeight, -13);

  f = Stored<LOGFONTcrx>(QevmsgField(LOGFONTcrxDeclareItem(root, L"F92", def)));
  EXPECT_EQ(f.pointSize, 8);
  EXPECT_EQ(f.lf.lfHeight, -11);
  EXPECT_EQ(f.textColor, 0u);
}

// The sign of lfHeight decides its meaning in these helpers: negative is a pixel height, positive
// is a point size. Each function converts only when the value isn't already in the wanted unit.
TEST_F(FontForms, PointAndPixelConversions) {
  plat::MeasureCanvas at96(96), at144(144);
  LOGFONTW lf{};
  lf.lfHeight = 9;
  EXPECT_EQ(LOGFONT2PointSize(&at96, lf), 9u);  // a positive height is a point size
  lf.lfHeight = -12;
  // 12 pixels are 12 * 72 / 96 = 9 points at 96 pixels per inch, but 12 * 72 / 144 = 6 on the
  // finer canvas.
  EXPECT_EQ(LOGFONT2PointSize(&at96, lf), 9u);
  EXPECT_EQ(LOGFONT2PointSize(&at144, lf), 6u);
  EXPECT_EQ(LOGFONT2PointSize(-12L), 9L);  // the screen: 96 here
  EXPECT_EQ(LOGFONT2PixelSize(&at96, lf), 12u);
  // Now the 12 counts as points, so it becomes 12 * 96 / 72 = 16 pixels, or 24 at 144.
  lf.lfHeight = 12;
  EXPECT_EQ(LOGFONT2PixelSize(&at96, lf), 16u);
  EXPECT_EQ(LOGFONT2PixelSize(&at144, 12L), 24u);
  EXPECT_EQ(Point2LOGFONTSize(&at96, 10), -13);
  // Without a canvas the screen resolution stands in, which the fixture has set to 96: 12 * 96 /
  // 72 = 16.
  EXPECT_EQ(Point2LOGFONTSize(nullptr, 12), -16);
  EXPECT_EQ(LOGFONT2cellHeight(nullptr, lf), 0);
  lf.lfHeight = -16;
  LOGFONT_SetFaceName(lf, L"Arial");
  // The cell height comes from real font metrics and varies with the fonts installed, so only a
  // range is checked. It can't be below the 16-pixel character height, and doubling the font must
  // make it grow.
  const long cell = LOGFONT2cellHeight(&at96, lf);
  EXPECT_GE(cell, 16);
  EXPECT_LE(cell, 24);
  lf.lfHeight = -32;
  EXPECT_GT(LOGFONT2cellHeight(&at96, lf), cell);
}

// The last argument replaces the stock face name when it isn't null. The name field holds 32 units
// including the closing zero, so a longer name is cut to 31.
TEST(StoredForms, StockFontsAndLongFaceNames) {
  LOGFONTW lf;
  EXPECT_EQ(StockObject2LOGFONT(DEFAULT_GUI_FONT, lf, nullptr), 1);
  EXPECT_EQ(LOGFONT_GetFaceName(lf), L"MS Shell Dlg");
  EXPECT_LT(lf.lfHeight, 0);
  StockObject2LOGFONT(DEFAULT_GUI_FONT, lf, L"A face name far longer than thirty-one characters");
  EXPECT_EQ(LOGFONT_GetFaceName(lf).size(), 31u);
  EXPECT_EQ(lf.lfFaceName[31], u'\0');
  // Outside the basic plane: stored as a surrogate pair, never cut in half.
  std::wstring face(30, L'x');
  face += L"\U0001F600";
  LOGFONT_SetFaceName(lf, face.c_str());
  EXPECT_EQ(LOGFONT_GetFaceName(lf), std::wstring(30, L'x'));
}

// ---------------------------------------------------------------- broadcast registry

struct Logged : CWnd {
  // A window that makes the broadcast order visible: its name is added to a shared log whenever
  // its handle is read, and its own sink collects the posts that arrive.
  Logged(const char* n, std::string* log) : name(n), log(log) {}
  HWND GetSafeHwnd() const override {
    *log += name;  // the registry reads the handle as it posts, in registry order
    return sink.handle();
  }
  std::string name;
  // Borrowed, not owned. The string has to outlive the window, which is why each test declares its
  // log before its windows.
  std::string* log;
  plat::MessageSink sink;
};

constexpr UINT kMsg = 0x80A4, kOther = 0x8A01;

// The order can be explained by a lookup that moves every entry it passes to the back of the list.
// The checks pin down that visible effect, so a registry rewritten with a plain search would fail
// them.
TEST(Broadcast, OrderFollowsTheRotatingLookup) {
  std::string order;
  Logged a("A", &order), b("B", &order), c("C", &order), d("D", &order);
  for (Logged* w : {&a, &b, &c, &d}) EXPECT_EQ(CWnd_BCastRegister(w, kMsg, TRUE), 1);
  EXPECT_EQ(CWnd_BCastMessage(kMsg, 1, 2), 1);
  EXPECT_EQ(order, "ABCD");
  // Registering a held pair again: those that stood before it end up behind those after it.
  order.clear();
  // From ABCD, the lookup for b moves A to the back, giving BCDA; b is then put last as the newest
  // entry, giving CDAB.
  CWnd_BCastRegister(&b, kMsg, TRUE);
  CWnd_BCastMessage(kMsg, 1, 2);
  EXPECT_EQ(order, "CDAB");
  order.clear();
  // From CDAB, the lookup for d moves C to the back, giving DABC; taking d out leaves ABC.
  CWnd_BCastRegister(&d, kMsg, FALSE);
  CWnd_BCastMessage(kMsg, 1, 2);
  EXPECT_EQ(order, "ABC");
  // Each window got one post per broadcast it was registered for, with the parameters.
  EXPECT_EQ(a.sink.Pending(), 3u);
  EXPECT_EQ(d.sink.Pending(), 2u);
  MSG m;
  ASSERT_TRUE(c.sink.Get(m));
  EXPECT_EQ(m.message, kMsg);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(m.lParam, 2);
  // The registry is shared by the tests, so the windows are taken out before the next one counts
  // its own entries.
  for (Logged* w : {&a, &b, &c, &d}) CWnd_BCastCancel(w);
}

// An entry is a pair of window and message number. Registering the same pair twice keeps one
// entry, unregistering removes one pair, and cancelling removes all pairs of a window. A broadcast
// returns 1 if the number had a receiver and 0 if not.
TEST(Broadcast, DuplicatesUnregisterAndCancel) {
  std::string order;
  Logged a("A", &order), b("B", &order);
  CWnd_BCastRegister(&a, kMsg, TRUE);
  CWnd_BCastRegister(&a, kMsg, TRUE);
  CWnd_BCastRegister(&a, kOther, TRUE);
  CWnd_BCastRegister(&b, kOther, TRUE);
  EXPECT_EQ(CWnd_BCastMessage(kMsg, 0, 0), 1);
  EXPECT_EQ(a.sink.Pending(), 1u);  // one entry for the pair

  // A number nobody registered reaches no window: the total stays at the one post from before.
  EXPECT_EQ(CWnd_BCastMessage(0x7777, 0, 0), 0);
  EXPECT_EQ(a.sink.Pending() + b.sink.Pending(), 1u);

  CWnd_BCastRegister(&a, kMsg, FALSE);
  EXPECT_EQ(CWnd_BCastRegister(&a, kMsg, FALSE), 1);  // not held: nothing happens
  EXPECT_EQ(CWnd_BCastMessage(kMsg, 0, 0), 0);
  order.clear();
  EXPECT_EQ(CWnd_BCastMessage(kOther, 0, 0), 1);
  EXPECT_EQ(order, "AB");  // a keeps its other number

  EXPECT_EQ(CWnd_BCastCancel(&a), 1);
  // The first cancel removed the last entry of a, so this one finds nothing and says so with 0.
  // Unregistering a pair that isn't held returns 1 all the same.
  EXPECT_EQ(CWnd_BCastCancel(&a), 0);
  order.clear();
  CWnd_BCastMessage(kOther, 0, 0);
  EXPECT_EQ(order, "B");
  {
    // Declared before the window that writes to it, so that the log is destroyed after c.
    std::string gone;
    Logged c("C", &gone);
    CWnd_BCastRegister(&c, kOther, TRUE);
  }  // a destroyed window leaves the registry
  order.clear();
  EXPECT_EQ(CWnd_BCastMessage(kOther, 0, 0), 1);
  EXPECT_EQ(order, "B");
  CWnd_BCastCancel(&b);
  EXPECT_EQ(CWnd_BCastMessage(kOther, 0, 0), 0);
}

// ---------------------------------------------------------------- application helpers

class EnvGuard {
 public:
  // Saves a variable on construction and puts it back on destruction, also when a failed ASSERT
  // leaves the test early. The value is copied because a later setenv may invalidate the pointer
  // that getenv returned.
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v, had_ = true;
  }
  ~EnvGuard() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  // Null removes the variable, which is a different case from setting it to an empty string.
  void Set(const char* v) { v ? setenv(name_, v, 1) : unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the guard; string literals do.
  const char* name_;
  std::string old_;
  // Tells a variable that was unset from one that was set but empty, since old_ is empty in both
  // cases.
  bool had_ = false;
};

TEST(AppHelpers, DataPathsFallBackToTheXdgDefaults) {
  // The process id in the name keeps test runs that overlap from sharing a folder.
  const std::filesystem::path tmp = std::filesystem::temp_directory_path() / ("uihgui-" + std::to_string(getpid()));
  std::filesystem::create_directories(tmp);
  EnvGuard data("XDG_DATA_HOME"), home("HOME"), dirs("XDG_DATA_DIRS");
  // HOME points into the temporary folder as well, so the fallback paths tried below are created
  // there and not in the home folder of whoever runs the test.
  home.Set(tmp.c_str());

  data.Set((tmp / "data").c_str());
  EXPECT_EQ(CWinApp_LocalAppDataFilePath(L"Vantelo.Zypconfig"),
            (tmp / "data" / "Vantelo" / "Vantelo.Zypconfig").wstring());
  // No folder in the environment (or a relative one): the XDG default under home, never the root.
  for (const char* v : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    data.Set(v);
    EXPECT_EQ(CWinApp_LocalAppDataFilePath(L"Vantelo.Zypconfig"),
              (tmp / ".local" / "share" / "Vantelo" / "Vantelo.Zypconfig").wstring())
        << (v ? v : "(unset)");
  }
  // The test made only tmp itself, so this folder exists because asking for the path created it.
  EXPECT_TRUE(std::filesystem::is_directory(tmp / ".local" / "share" / "Vantelo"));

  // The list is searched from the left and the relative entry is skipped, so /opt/shared wins over
  // /usr/share. With the variable unset, the first folder of the XDG default list is used.
  dirs.Set("relative:/opt/shared:/usr/share");
  EXPECT_EQ(CWinApp_ProgramDataFilePath(L"x.cfg"), L"/opt/shared/Vantelo/x.cfg");
  dirs.Set(nullptr);
  EXPECT_EQ(CWinApp_ProgramDataFilePath(L"x.cfg"), L"/usr/local/share/Vantelo/x.cfg");

  const std::wstring module = CWinApp_ModuleFolderPath();
  ASSERT_FALSE(module.empty());
  // The closing slash is part of the result, so a file name can be appended directly.
  EXPECT_EQ(module.back(), L'/');
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(module)));
  std::filesystem::remove_all(tmp);
}

// File choosers start where the user's files are, never in the folder the program was started
// from; each kind keeps the folder last chosen for it.
TEST(AppHelpers, ChoosersStartInTheUsersFolderAndKeepTheLastOnePerKind) {
  namespace fs = std::filesystem;
  const fs::path tmp = fs::temp_directory_path() / ("uihchooser-" + std::to_string(getpid()));
  // The preferred starting folder. It has to exist to be offered; its removal further down makes
  // the choice fall back to its parent.
  fs::create_directories(tmp / "data" / "Vantelo" / "Vantelo");
  fs::create_directories(tmp / "elsewhere");
  fs::create_directories(tmp / "cwd");
  EnvGuard data("XDG_DATA_HOME"), home("HOME");
  home.Set(tmp.c_str());
  data.Set((tmp / "data").c_str());
  const fs::path cwd = fs::current_path();
  // The working folder is moved to a place that no expected result names, so a chooser that fell
  // back to it would be caught.
  fs::current_path(tmp / "cwd");

  EXPECT_EQ((tmp / "data" / "Vantelo" / "Vantelo").wstring(), CWndApp_ChooserFolder(L"csv"));
  // A file path is given, and its folder is what is kept. The file itself doesn't have to exist:
  // prices.csv is never created here.
  CWndApp_RememberChooserFolder(L"csv", (tmp / "elsewhere" / "prices.csv").wstring());
  EXPECT_EQ((tmp / "elsewhere").wstring(), CWndApp_ChooserFolder(L"csv"));
  // Another kind isn't affected by what was remembered for csv.
  EXPECT_EQ((tmp / "data" / "Vantelo" / "Vantelo").wstring(), CWndApp_ChooserFolder(L"Kelmws"));
  CWndApp_RememberChooserFolder(L"folder", (tmp / "elsewhere").wstring());  // a chosen folder itself
  EXPECT_EQ((tmp / "elsewhere").wstring(), CWndApp_ChooserFolder(L"folder"));
  // a remembered folder that has gone, and no Vantelo folder yet: the data folder, then home
  fs::remove_all(tmp / "elsewhere");
  fs::remove_all(tmp / "data" / "Vantelo" / "Vantelo");
  EXPECT_EQ((tmp / "data" / "Vantelo").wstring(), CWndApp_ChooserFolder(L"csv"));
  // The old working folder is restored before the removal, as the process would otherwise be left
  // in a deleted folder.
  fs::current_path(cwd);
  fs::remove_all(tmp);
}

// The user part is whatever follows the last backslash: two separators leave only carol, a name
// without one is returned whole, and a closing backslash leaves an empty string.
TEST(AppHelpers, UserNameAndElevation) {
  struct Case {
    const wchar_t* account;
    const wchar_t* user;
  } cases[] = {{L"DOMAIN\\alice", L"alice"}, {L"bob", L"bob"}, {L"A\\B\\carol", L"carol"}, {L"ends\\", L""}, {L"", L""}};
  for (const Case& c : cases) EXPECT_EQ(CWndApp_AccountUserPart(c.account), c.user) << c.account;
  const std::wstring me = CWndApp_GetUsername();
  EXPECT_FALSE(me.empty());
  EXPECT_EQ(me.find(L'\\'), std::wstring::npos);
  EXPECT_EQ(IsRunAsAdministrator() != 0, geteuid() == 0);
}

TEST(AppHelpers, PostHtmlUrlNeedsTheMessageNumberAndALiveThread) {
  // The sink for this thread has to exist before anything is posted, since a post to a thread
  // without one fails, as the end of the test shows.
  auto sink = plat::MessageSink::ForThread();
  const DWORD saved = CWndApp_GetMainThreadId();
  CWndApp_SetMainThreadId(plat::thread_id());

  // The message number 0 means that none has been assigned yet, so the call gives up before
  // posting.
  g_uiWM_PostHtmlURL = 0;
  EXPECT_EQ(CWndApp_PostHtmlURL(L"https://example.com/", 1), 0);
  EXPECT_EQ(sink->Pending(), 0u);

  g_uiWM_PostHtmlURL = appmsg::kReqBrowser;
  EXPECT_EQ(appmsg::kReqBrowser, 0x810Fu);
  EXPECT_NE(CWndApp_PostHtmlURL(L"https://example.com/a b", 7), 0);
  MSG m;
  ASSERT_TRUE(sink->Get(m));
  EXPECT_EQ(m.message, 0x810Fu);
  EXPECT_EQ(m.lParam, 7);
  // The post carries a heap copy of the address in wParam, and whoever takes the message owns it.
  // The unique_ptr plays the part of the receiver and deletes it.
  std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(m.wParam));
  EXPECT_EQ(*text, L"https://example.com/a b");

  // A thread nobody listens on: nothing posted, and the copy is not leaked (the sanitizer checks).
  CWndApp_SetMainThreadId(0x7FFFFFF0u);
  EXPECT_EQ(CWndApp_PostHtmlURL(L"https://example.com/", 0), 0);

  // Both values are global to the program, so they are put back for the tests that follow.
  CWndApp_SetMainThreadId(saved);
  g_uiWM_PostHtmlURL = 0;
  EXPECT_EQ(g_dwRunMsgPump2Completion, 1u);
  RunMsgPump2Completion();  // no application: returns at once
}

// An address passes only with an http or https scheme in any letter case, followed by // and a
// host that isn't empty. User name, port, bracketed IPv6 host, path, query and fragment are
// optional.
TEST(AppHelpers, OnlyHttpAndHttpsAddressesLeaveTheProgram) {
  const wchar_t* accepted[] = {L"http://example.com", L"HTTPS://Example.com/path?q=1#frag", L"https://user@host:8080/x",
                               L"http://[::1]/", L"https://example.com:443"};
  for (const wchar_t* u : accepted) EXPECT_TRUE(CWndApp_IsWebAddress(u)) << u;
  // The list covers other schemes, plain paths and option-like text, then addresses with a missing
  // host, including those with only a port or a user name before the path, and last those with a
  // space or control character at any place. Empty and null are refused too.
  const wchar_t* refused[] = {L"file:///etc/passwd",
                              L"javascript:alert(1)",
                              L"ftp://example.com/",
                              L"mailto:someone@example.com",
                              L"smb://server/share",
                              L"/usr/bin/xterm",
                              L"--help",
                              L"http://",
                              L"https:///path",
                              L"http:example.com",
                              L"http://:80/",
                              L"http://user@/x",
                              L" http://example.com",
                              L"http://exa mple.com",
                              L"http://example.com\n--new-window",
                              L"http://example.com\t",
                              L"httpx://example.com",
                              L"",
                              nullptr};
  for (const wchar_t* u : refused) {
    EXPECT_FALSE(CWndApp_IsWebAddress(u)) << (u ? u : L"(null)");
    // The opener has to apply the same check itself. Only refused addresses are passed to it here,
    // because an accepted one would be handed on to an outside program.
    EXPECT_FALSE(CWndApp_OpenExternalURL(u)) << (u ? u : L"(null)");
  }
}

// ---------------------------------------------------------------- drawing helpers

constexpr COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0);

// Pen and brush get the same colour, so a pixel test needn't care whether the outline or the
// filling painted it.
void UseRed(plat::Canvas& dc) {
  dc.selectPen(plat::GdiPen{kRed, 1});
  dc.selectBrush(plat::GdiBrush{kRed});
}

TEST(Drawing, RectangleHelpersCoverTheRightPixels) {
  plat::ImageCanvas dc(40, 40);
  UseRed(dc);
  // This form takes a centre and a size: 5 / 2 = 2 pixels on each side of 10, so 8 to 12, which is
  // 5 pixels. Every pixel of the canvas is checked, so a rectangle one pixel too large fails as
  // well.
  ASSERT_TRUE(CDC_Rect(&dc, 10, 10, 5, 5));  // 8..12 both ways
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j) {
      const bool in = i >= 8 && i <= 12 && j >= 8 && j <= 12;
      ASSERT_EQ(dc.pixel(i, j), in ? kRed : kWhite) << i << "," << j;
    }
  plat::ImageCanvas dc2(20, 20);
  UseRed(dc2);
  // This form takes two corners, here with the larger one first, so they have to be put in order.
  // The end pixels belong to the shape, unlike in a plain GDI rectangle, which leaves out its
  // right and bottom edge. The last argument asks for filling.
  ASSERT_TRUE(CDC_Rect(&dc2, 5, 5, 2, 2, 1));  // both corners included: 2..5
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      const bool in = i >= 2 && i <= 5 && j >= 2 && j <= 5;
      ASSERT_EQ(dc2.pixel(i, j), in ? kRed : kWhite) << i << "," << j;
    }
  // The outline through the corners leaves the inside alone.
  plat::ImageCanvas dc3(20, 20);
  UseRed(dc3);
  ASSERT_TRUE(CDC_Rect(&dc3, 2, 2, 8, 8, 0));
  EXPECT_EQ(dc3.pixel(2, 2), kRed);
  EXPECT_EQ(dc3.pixel(8, 8), kRed);
  EXPECT_EQ(dc3.pixel(2, 8), kRed);
  EXPECT_EQ(dc3.pixel(5, 5), kWhite);
  EXPECT_EQ(dc3.pixel(9, 9), kWhite);
}

// Edges count as part of the rectangle, so two that share only the point 10,10 overlap, while a
// gap of one does not. Win32's IntersectRect would call the touching pair empty, so it can't
// simply take the place of this function.
TEST(Drawing, RectOverlapCountsTouchingEdges) {
  struct Case {
    RECT a, b;
    bool overlap;
  } cases[] = {{{0, 0, 10, 10}, {10, 10, 20, 20}, true},
               {{0, 0, 10, 10}, {11, 0, 20, 10}, false},
               {{0, 0, 10, 10}, {2, 2, 3, 3}, true},
               {{0, 0, 10, 10}, {0, 11, 10, 20}, false},
               {{5, 5, 6, 6}, {0, 0, 5, 5}, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(RECT_Overlap(c.a, c.b), c.overlap);
    // Swapping the arguments must not change the answer, whichever rectangle lies inside, left of
    // or above the other.
    EXPECT_EQ(RECT_Overlap(c.b, c.a), c.overlap);
    EXPECT_EQ(CRect_Intersect(CRect(c.a), CRect(c.b)), c.overlap ? 1 : 0);
  }
}

TEST(Drawing, SafeCDCRestoresTheStateItSaved) {
  {
    // A guard without a context is allowed; it has nothing to save or to restore.
    SafeCDC none(nullptr);
    EXPECT_EQ(static_cast<CDC*>(none), nullptr);
  }
  plat::ImageCanvas a(10, 10), b(10, 10);
  {
    SafeCDC guard(&a);
    a.setTextColor(kRed);
    a.setClip(RECT{1, 1, 4, 4});
    guard = &b;  // restores a, then guards b
    EXPECT_EQ(a.textColor(), RGB(0, 0, 0));
    EXPECT_FALSE(a.clip().has_value());
    b.setTextColor(kRed);
    // Were the state restored and saved again here, the red text colour would be lost and the next
    // check would see black.
    guard = &b;  // the same context: nothing happens
    EXPECT_EQ(b.textColor(), kRed);
  }
  // The end of the guard's scope restores b to the state it had when it was assigned.
  EXPECT_EQ(b.textColor(), RGB(0, 0, 0));
}

// Draws a pattern where no two neighbouring pixels are alike.
void Pattern(plat::Canvas& dc) {
  // Red moves by 7 with each column and green by 11 with each row, both wrapping at 256. A picture
  // restored one pixel off therefore differs everywhere.
  for (int y = 0; y < dc.height(); ++y)
    for (int x = 0; x < dc.width(); ++x)
      dc.fillSolidRect(RECT{x, y, x + 1, y + 1}, RGB(BYTE(x * 7), BYTE(y * 11), BYTE((x ^ y) * 13)));
}

// Lists the pixels row by row, so the pixel x,y stands at index y * width + x. The comparisons
// below rely on that order.
std::vector<COLORREF> Pixels(plat::ImageCanvas& dc) {
  std::vector<COLORREF> out;
  for (int y = 0; y < dc.height(); ++y)
    for (int x = 0; x < dc.width(); ++x) out.push_back(dc.pixel(x, y));
  return out;
}

TEST(Drawing, SavedPixelsComeBackExactly) {
  plat::ImageCanvas dc(64, 48);
  Pattern(dc);
  const std::vector<COLORREF> before = Pixels(dc);

  CBitmapExt saved;
  EXPECT_TRUE(saved.IsEmpty());
  EXPECT_EQ(saved.Restore2DC(&dc), nullptr);  // nothing held, nothing painted
  EXPECT_EQ(Pixels(dc), before);

  // Right and bottom are exclusive: 45 - 5 = 40 columns and 37 - 7 = 30 rows.
  const RECT r{5, 7, 45, 37};
  ASSERT_NE(saved.SaveFromDC(&dc, &r), nullptr);
  EXPECT_EQ(saved.GetImage().width(), 40);
  EXPECT_EQ(saved.GetImage().height(), 30);
  // A moving object drawn over the area, then the background painted back.
  UseRed(dc);
  // Larger than the saved area, so that a red border must remain around it after the restore. That
  // shows the restore painting its own rectangle and nothing beyond.
  dc.rectangle(0, 0, 50, 40);
  ASSERT_NE(saved.Restore2DC(&dc), nullptr);
  std::vector<COLORREF> after = Pixels(dc);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= 5 && x < 45 && y >= 7 && y < 37;
      // Three zones: the saved area shows the old pixels again, the rest of the 50 by 40 rectangle
      // stays red, and what lies outside was never touched.
      const COLORREF want = inside ? before[std::size_t(y * 64 + x)] : (x < 50 && y < 40 ? kRed : before[std::size_t(y * 64 + x)]);
      ASSERT_EQ(after[std::size_t(y * 64 + x)], want) << x << "," << y;
    }

  // Painted back elsewhere: the saved rectangle moves and stays moved.
  const CPoint to(20, 10);
  saved.Restore2DC(&dc, &to);
  EXPECT_EQ(saved.GetSavedRect(), (RECT{20, 10, 60, 40}));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(dc.pixel(20 + x, 10 + y), before[std::size_t((7 + y) * 64 + 5 + x)]) << x << "," << y;

  // The header describes the held image, not the canvas. After Empty there is no image and the
  // call returns null.
  const BITMAPINFO* info = saved.GetBITMAPINFO(&dc);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->bmiHeader.biSize, 40u);
  EXPECT_EQ(info->bmiHeader.biWidth, 40);
  EXPECT_EQ(info->bmiHeader.biHeight, 30);
  saved.Empty();
  EXPECT_TRUE(saved.IsEmpty());
  EXPECT_EQ(saved.GetBITMAPINFO(&dc), nullptr);
}

TEST(Drawing, SavingPastTheLeftEdgeKeepsEveryVisibleColumnInPlace) {
  plat::ImageCanvas dc(40, 20);
  Pattern(dc);
  const std::vector<COLORREF> before = Pixels(dc);
  CBitmapExt saved;
  // The left edge lies 5 pixels outside the canvas. Only columns 0 to 19 exist, so the image is 20
  // wide and not 25, while the saved rectangle keeps its -5. The restore has to allow for that
  // difference, or every column would land 5 pixels too far left.
  const RECT r{-5, 2, 20, 12};
  ASSERT_NE(saved.SaveFromDC(&dc, &r), nullptr);
  EXPECT_EQ(saved.GetImage().width(), 20);  // as wide as its right edge
  EXPECT_EQ(saved.GetSavedRect(), r);
  UseRed(dc);
  dc.rectangle(0, 0, 40, 20);
  saved.Restore2DC(&dc);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool kept = x < 20 && y >= 2 && y < 12;
      ASSERT_EQ(dc.pixel(x, y), kept ? before[std::size_t(y * 40 + x)] : kRed) << x << "," << y;
    }
  // Nothing right of 0 at all: nothing held.
  const RECT gone{-10, 0, -2, 5};
  EXPECT_EQ(saved.SaveFromDC(&dc, &gone), nullptr);
  EXPECT_TRUE(saved.IsEmpty());
}

// Text sizes depend on the font in use, so they are compared with the canvas's own metrics and
// with each other. An empty string has an empty rectangle and the width 0.
TEST(Drawing, TextAndShapeHelpers) {
  plat::ImageCanvas dc(120, 60);
  EXPECT_TRUE(CDC_GetStringRect(&dc, L"").isEmpty());
  EXPECT_EQ(CDC_GetStringWidth(&dc, L""), 0);
  const RECT ag = CDC_GetStringRect(&dc, L"Ag");
  EXPECT_GT(ag.width(), 0);
  EXPECT_EQ(ag.height(), dc.textMetrics().cellHeight);
  EXPECT_GT(CDC_GetStringWidth(&dc, L"Agggg"), ag.width());
  // Row 1, column 4 of the text grid; the alignment is left set.
  ASSERT_TRUE(CDC_TexttyOut(&dc, 4, 1, plat::TA_LEFT | plat::TA_TOP, L"X"));
  EXPECT_EQ(dc.textAlign(), plat::TA_LEFT | plat::TA_TOP);
  const int h = dc.textMetrics().cellHeight;
  bool ink = false;
  for (int y = h; y < 2 * h; ++y)
    for (int x = 4 * h / 2; x < 4 * h / 2 + ag.width(); ++x) ink = ink || dc.pixel(x, y) != kWhite;
  EXPECT_TRUE(ink);

  UseRed(dc);
  ASSERT_TRUE(CDC_Circle(&dc, 90, 30, 10));
  EXPECT_EQ(dc.pixel(90, 30), kRed);
  EXPECT_EQ(dc.pixel(90 + 12, 30), kWhite);
  ASSERT_TRUE(CDC_Circle(&dc, 90, 30, 20, 0));
  // The offset of -10 and -8 lies about 12.8 from the centre: outside the filled circle of radius
  // 10 and inside the ring of radius 20. It is white only if the second circle was drawn without
  // filling.
  EXPECT_EQ(dc.pixel(90 - 20 + 10, 30 - 10 + 2), kWhite);  // between the filled circle and the ring
  plat::ImageCanvas cross(20, 20);
  UseRed(cross);
  // The arms are 6 wide and 4 high around 10,10. The far end is left out: x runs from 7 to 12 and
  // y from 8 to 11, so 13 and 12 stay white.
  ASSERT_TRUE(CDC_Cross(&cross, 10, 10, 6, 4));
  EXPECT_EQ(cross.pixel(7, 10), kRed);
  EXPECT_EQ(cross.pixel(12, 10), kRed);
  EXPECT_EQ(cross.pixel(13, 10), kWhite);
  EXPECT_EQ(cross.pixel(10, 8), kRed);
  EXPECT_EQ(cross.pixel(10, 12), kWhite);
}

TEST(Drawing, BitmapFilesLoadAndDamagedOnesAreRefused) {
  const std::string dir = ::testing::TempDir();
  plat::ImageCanvas dc(6, 4);
  Pattern(dc);
  // PNG stores pixels without loss, so the loaded picture can be compared for equality.
  ASSERT_EQ(dc.writePng(dir + "uihgui.png"), plat::GpStatus::Ok);
  CBitmapExt bmp;
  ASSERT_NE(bmp.LoadFromFile(plat::from_utf8(dir + "uihgui.png").c_str()), nullptr);
  ASSERT_EQ(bmp.GetImage().width(), 6);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(bmp.GetImage().pixel(x, y), dc.pixel(x, y));
  EXPECT_EQ(bmp.GetBitmap().bmWidth, 6);

  {
    FILE* f = std::fopen((dir + "uihgui-bad.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The right PNG signature followed by text that is no valid chunk, so the file can be
    // recognised as a PNG and still fail to decode.
    const char junk[] = "\x89PNG\r\n\x1a\n not really";
    std::fwrite(junk, 1, sizeof junk, f);
    std::fclose(f);
  }
  EXPECT_EQ(bmp.LoadFromFile(plat::from_utf8(dir + "uihgui-bad.png").c_str()), nullptr);
  // A failed load leaves the object empty instead of keeping the picture loaded before.
  EXPECT_TRUE(bmp.IsEmpty());
  EXPECT_EQ(bmp.LoadFromFile(L"/nonexistent/file.bmp"), nullptr);
}

// ---------------------------------------------------------------- clipboard blocks

QevmsgField SampleTree() {
  // A small tree with something of each sort: values on the root, on children and on a grandchild,
  // attributes at two levels, and text, whole number, floating-point and Boolean values. The deep
  // text includes a character outside the basic plane, which takes two UTF-16 units.
  QevmsgField t(L"Portfolio", QevmsgData(L"main"));
  t.r_Attr().DeclareItem(L"Ver", QevmsgData(std::int32_t(3)));
  QevmsgField a = t.DeclareItem(L"Alpha", QevmsgData(1.5));
  a.DeclareItem(L"Deep", QevmsgData(L"text \u00e9\U0001F600"));
  a.r_Attr().DeclareItem(L"Flag", QevmsgData::Bool(true));
  t.DeclareItem(L"Beta", QevmsgData(std::uint64_t(0x1122334455667788ull)));
  return t;
}

TEST(ClipboardBlock, TreeRoundTripsThroughItsBlock) {
  QevmsgField tree = SampleTree();
  std::vector<std::uint8_t> block = Zypmsg_Tree2ClipboardBlock(tree);
  ASSERT_FALSE(block.empty());
  // The target has a name of its own, so the equal text also shows that the block replaces the
  // name and value of the root, not just its children.
  QevmsgField out(L"Target");
  ASSERT_TRUE(Zypmsg_ClipboardBlock2Tree(block.data(), block.size(), out));
  EXPECT_EQ(out.ToText(), tree.ToText());
  EXPECT_EQ(out.CountNodes(), tree.CountNodes());
}

// The block keeps a tree two levels below its own root: a tree reaching deeper than that leaves the
// limit no room and gives no block (with the reason pending), never a block without the tree.
TEST(ClipboardBlock, ATreeTooDeepForTheBlockGivesNoBlock) {
  // The two heights lie on either side of the limit: a chain of kZypmsgMaxDepth - 2 items below
  // the top still fits, and one more does not.
  for (int height : {kZypmsgMaxDepth - 2, kZypmsgMaxDepth - 1}) {
    QevmsgField tree(L"Top");
    QevmsgField at(tree);
    // The handle at moves down to each new child, so the tree becomes a single chain that is
    // height items deep.
    for (int d = 0; d < height; ++d) at.Seat(at.DeclareItem(L"L"));
    // Without this, an event left from building the tree could be mistaken for the reason the
    // block failed.
    Zypevent::ClearZypevent();
    const std::vector<std::uint8_t> block = Zypmsg_Tree2ClipboardBlock(tree);
    EXPECT_EQ(block.empty(), height > kZypmsgMaxDepth - 2) << height;
    EXPECT_EQ(Zypevent::PeekZypevent() != nullptr, block.empty()) << height;
    Zypevent::ClearZypevent();
    if (block.empty()) continue;
    QevmsgField out(L"Target");
    ASSERT_TRUE(Zypmsg_ClipboardBlock2Tree(block.data(), block.size(), out));
    EXPECT_EQ(out.CountNodes(), tree.CountNodes());
  }
}

TEST(ClipboardBlock, DamagedBlocksLeaveTheTargetAlone) {
  std::vector<std::uint8_t> block = Zypmsg_Tree2ClipboardBlock(SampleTree());
  QevmsgField target(L"Keep", QevmsgData(L"me"));
  target.DeclareItem(L"Child");
  const std::wstring before = target.ToText();

  // True only if the call failed, left an event saying why, and kept the target's text as it was.
  // The event is fetched and cancelled, so the next call is judged by its own.
  auto refused = [&](const void* p, std::size_t n) {
    const bool ok = Zypmsg_ClipboardBlock2Tree(p, n, target);
    Zypevent* e = Zypevent::GetZypevent();
    const bool told = e != nullptr;
    if (e) e->Cancel(false);
    return !ok && told && target.ToText() == before;
  };
  EXPECT_TRUE(refused(nullptr, 0));
  EXPECT_TRUE(refused(block.data(), 4));
  // A single missing byte at the end is enough for a refusal.
  EXPECT_TRUE(refused(block.data(), block.size() - 1));
  for (std::size_t i : {std::size_t(0), std::size_t(3), std::size_t(4), std::size_t(9)}) {
    std::vector<std::uint8_t> bad = block;
    // Exclusive or with a value other than zero always changes the byte, whatever it held. Each
    // round works on a fresh copy, so just one byte is damaged at a time.
    bad[i] ^= 0x5A;
    EXPECT_TRUE(refused(bad.data(), bad.size())) << i;
  }
  // A well-formed image without the tree-name item, or naming a tree it does not hold.
  QevmsgBSTR noName(2, 2024);
  // The value is a number where the tree's name is expected as text. This image and the next are
  // undamaged, so the refusal has to come from looking at the contents.
  noName.InitItem(16).SetData(QevmsgData(std::int32_t(5)));
  noName.PrepareZypiomage();
  EXPECT_TRUE(refused(noName.Zypiomage(), Zypiomage_Sizeof(noName.Zypiomage())));
  QevmsgBSTR wrongName(2, 2024);
  QevmsgField datn = wrongName.InitItem(16);
  datn.SetData(QevmsgData(L"Missing"));
  // The name item says Missing while its only child is called Other, so the tree it names can't be
  // found.
  datn.DeclareItem(L"Other");
  wrongName.PrepareZypiomage();
  EXPECT_TRUE(refused(wrongName.Zypiomage(), Zypiomage_Sizeof(wrongName.Zypiomage())));
}

TEST(ClipboardBlock, MovableBlocksAndTheirGuard) {
  // A movable block is known by its handle, and the memory behind it is reached only through
  // GlobalLock.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
  ASSERT_NE(h, nullptr);
  {
    SafeHGLOBAL g(h);
    auto* p = static_cast<std::uint8_t*>(g.GlobalLock());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g.GlobalLock(), p);  // locked once
    EXPECT_EQ(p[15], 0);
    p[0] = 42;
    // Deref returns the handle and ends the guard's ownership. Without it, the guard would free
    // the block at the end of this scope and the checks below would read freed memory.
    EXPECT_EQ(g.Deref(), h);  // given up: not freed here
    EXPECT_EQ(g.Handle(), nullptr);
  }
  EXPECT_EQ(GlobalSize(h), 16u);
  EXPECT_EQ(static_cast<std::uint8_t*>(GlobalLock(h))[0], 42);
  GlobalUnlock(h);
  {
    SafeHGLOBAL g;
    // The guard needs a block of its own first, so that the assignment below has something to
    // free.
    ASSERT_NE(g.GlobalAlloc(GMEM_MOVEABLE, 8), nullptr);
    g = h;  // frees its own block, holds h; h is freed when g ends (the sanitizer checks)
    EXPECT_EQ(g.Handle(), h);
  }
}

}  // namespace
