// Where the Apply buttons put the main window, and the presets dialog driving a fake frame.
#include <gtest/gtest.h>

#include "dialogs/frame/fakecontrols.h"
#include "dialogs/sets/presetsdlg.h"
#include "dialogs/sets/resizegeom.h"

namespace {

using resizegeom::Box;

// Runs the four placement functions on one 1920 by 1080 screen. The App rows ignore viewArea and
// also check the size written back; the View rows take the size by value, so their last column is
// not compared.
TEST(ResizeGeometry, ApplyButtonsPlaceTheWindow) {
  enum Fn { AppW, AppH, ViewW, ViewH };
  struct Case {
    const char* what;
    Fn fn;
    Box window;
    int viewArea;
    std::uint32_t entered;
    Box expected;
    std::uint32_t shown;  // what the width or height box holds after AppW and AppH
  };
  const Box screen{0, 0, 1920, 1080};
  // For the view pushed past the edge, 900 - 600 adds 300: the right edge goes from 1800 to 2100,
  // 180 too far, so the left edge moves from 1000 to 820. The last row does the same vertically:
  // 1000 + 200 is 120 below the screen, giving 180 to 1080.
  const Case cases[] = {
      {"wider than the screen: the screen's width, flush", AppW, {200, 0, 1200, 800}, 0, 3000, {0, 0, 1920, 800}, 1920},
      {"would pass the right edge: flush right", AppW, {1500, 0, 2100, 800}, 0, 1000, {920, 0, 1920, 800}, 1000},
      {"fits: keeps its left edge", AppW, {200, 0, 900, 800}, 0, 1000, {200, 0, 1200, 800}, 1000},
      {"height the same way", AppH, {0, 500, 800, 900}, 0, 700, {0, 380, 800, 1080}, 700},
      {"taller than the screen", AppH, {0, 100, 800, 900}, 0, 5000, {0, 0, 800, 1080}, 1080},
      {"view wider by 200: the right edge moves", ViewW, {100, 0, 1300, 800}, 600, 800, {100, 0, 1500, 800}, 0},
      {"view narrower", ViewW, {100, 0, 1300, 800}, 600, 400, {100, 0, 1100, 800}, 0},
      {"view push past the right edge: shifted left", ViewW, {1000, 0, 1800, 800}, 600, 900, {820, 0, 1920, 800}, 0},
      {"wider than the screen: starts at 0 and passes the edge", ViewW, {100, 0, 1800, 800}, 1500, 2500,
       {0, 0, 2700, 800}, 0},
      {"view height pushing below the screen: moved up, same height", ViewH, {0, 300, 800, 1000}, 500, 700,
       {0, 180, 800, 1080}, 0},
  };
  for (const Case& c : cases) {
    // A copy, because AppWidth and AppHeight overwrite it and the table is const.
    std::uint32_t v = c.entered;
    Box got;
    switch (c.fn) {
      case AppW: got = resizegeom::AppWidth(c.window, screen, v); break;
      case AppH: got = resizegeom::AppHeight(c.window, screen, v); break;
      case ViewW: got = resizegeom::ViewWidth(c.window, c.viewArea, screen, v); break;
      case ViewH: got = resizegeom::ViewHeight(c.window, c.viewArea, screen, v); break;
    }
    EXPECT_EQ(got, c.expected) << c.what << ": " << got.left << "," << got.top << " - " << got.right << ","
                               << got.bottom;
    if (c.fn == AppW || c.fn == AppH) {
      EXPECT_EQ(v, c.shown) << c.what;
    }
  }
  // a second display to the right: flush with its own right edge
  std::uint32_t w = 1000;
  // 2500 + 1000 passes 3200, so the left edge becomes 2200. Measured from 0 instead of the
  // display's own edges the result would differ.
  EXPECT_EQ(resizegeom::AppWidth({2500, 0, 3000, 600}, {1920, 0, 3200, 1024}, w), (Box{2200, 0, 3200, 600}));
}

// A frame whose view area is the window less fixed borders.
struct FakeFrame : ResizeHost {
  Box window{100, 50, 1300, 850};
  Box screen{0, 0, 1920, 1080};
  int chromeW = 600, chromeH = 300;  // the view is window minus these
  bool hasView = true;
  int moves = 0;
  Box Window() override { return window; }
  Box ViewArea() override {
    if (!hasView) return {};
    return {0, 0, window.Width() - chromeW, window.Height() - chromeH};
  }
  Box Screen() override { return screen; }
  void Move(const Box& w) override {
    window = w;
    ++moves;
  }
};

// The members are initialised in this order, and it matters: the dialog takes config, and the
// controls take the dialog's definition. OnInitDialog is left to the tests, so they can change the
// frame or add presets first.
struct Rig {
  QevmsgField config{L"Config"};
  FakeFrame frame;
  QVAppResizingDlg dlg{config};
  FakeControls fc{&dlg.Def()};
  ScriptedAsker asker;
  Rig() {
    dlg.host = &frame;
    dlg.dumpTo = nullptr;
    dlg.Attach(fc, asker);
  }
};

// With no presets no row is selected and nothing is pending, hence the empty, disabled button 2020
// and a title that ends after the dash.
TEST(ResizingDialog, OpensWithTheDefaultsAndAnEmptyDisabledActionButton) {
  Rig r;
  r.dlg.OnInitDialog();
  EXPECT_TRUE(r.config.Exists(L"QVAppResizingDlg"));
  EXPECT_EQ(r.fc.texts[2098], L"640");
  EXPECT_EQ(r.fc.texts[2155], L"480");
  EXPECT_EQ(r.fc.texts[2156], L"100");
  EXPECT_EQ(r.fc.texts[2157], L"100");
  EXPECT_EQ(r.fc.texts[2020], L"");
  EXPECT_FALSE(r.fc.enabled[2020]);
  EXPECT_TRUE(r.fc.enabled[2159]);
  EXPECT_TRUE(r.fc.enabled[2160]);
  EXPECT_EQ(r.fc.title, L"Vantelo Resizing and Presets Dialog - ");
}

TEST(ResizingDialog, ApplyButtonsMoveTheFrameAndShowTheNewSizes) {
  Rig r;
  r.dlg.OnInitDialog();
  // the view is 600 wide: 800 makes the window span 100 to 1500
  r.fc.Type(2156, L"800");
  r.dlg.OnCommand(2159);
  EXPECT_EQ(r.frame.window, (Box{100, 50, 1500, 850}));
  EXPECT_EQ(r.fc.texts[2156], L"800");
  EXPECT_EQ(r.fc.texts[2098], L"1400");
  // the view's height: the window grows down, pushed up at the screen's bottom
  r.fc.Type(2157, L"900");
  r.dlg.OnCommand(2160);
  EXPECT_EQ(r.frame.window, (Box{100, 0, 1500, 1200})) << "pushed up past the top: starts at 0";
  EXPECT_EQ(r.fc.texts[2155], L"1200");
  EXPECT_EQ(r.fc.texts[2157], L"900") << "the view height keeps the value entered";
  // the application's width
  r.fc.Type(2098, L"3000");
  // Capped at 1920, the window fits only from the left edge, and the 600 of borders leave 1320 for
  // the view.
  r.dlg.OnCommand(2111);
  EXPECT_EQ(r.frame.window.left, 0);
  EXPECT_EQ(r.frame.window.right, 1920);
  EXPECT_EQ(r.fc.texts[2098], L"1920");
  EXPECT_EQ(r.fc.texts[2156], L"1320") << "the view's new width";
}

TEST(ResizingDialog, WidthPlusHeightRunsViewThenApplicationSteps) {
  Rig r;
  r.dlg.OnInitDialog();
  // The 1000 typed here is lost. The view's 700 widens the window by 100 to 1300, and that
  // replaces the entry before the application's width is applied. The view's 400 lowers the window
  // by 100, to 700.
  r.fc.Type(2098, L"1000");
  r.fc.Type(2155, L"700");
  r.fc.Type(2156, L"700");
  r.fc.Type(2157, L"400");
  r.dlg.OnCommand(2165);
  // the view steps first set the boxes the application steps then read: the view's sizes win
  EXPECT_EQ(r.frame.window, (Box{100, 50, 1400, 750}));
  EXPECT_EQ(r.fc.texts[2098], L"1300");
  EXPECT_EQ(r.fc.texts[2155], L"700");
  // Two view steps and two application steps, counted even where the window ends up in the same
  // place.
  EXPECT_EQ(r.frame.moves, 4);
}

// Tries values just outside the limits and one that is no number. A refusal shows one message,
// returns the focus to the box at fault and leaves the frame alone. The last row uses Width +
// Height, so the boxes must be checked before its first step moves anything.
TEST(ResizingDialog, SizesOutOfRangeAreRefusedWithNothingMoved) {
  for (const auto& [box, button, text] : std::vector<std::tuple<int, int, const wchar_t*>>{
           {2098, 2111, L"639"}, {2098, 2111, L"10001"}, {2155, 2112, L"479"}, {2156, 2159, L"99"},
           {2157, 2160, L"x"}, {2156, 2165, L"10001"}}) {
    Rig r;
    // Replaces the Rig's asker, which has no answer queued for the message.
    ScriptedAsker refusals{AskAnswer::OK};
    r.dlg.Attach(r.fc, refusals);
    r.dlg.OnInitDialog();
    const Box before = r.frame.window;
    r.fc.Type(box, text);
    r.dlg.OnCommand(button);
    EXPECT_EQ(r.frame.window, before);
    EXPECT_EQ(r.frame.moves, 0);
    EXPECT_EQ(refusals.Asked().size(), 1u);
    EXPECT_EQ(r.fc.focused.back(), box);
  }
}

TEST(ResizingDialog, ResetTakesTheCurrentSizesAndKeepsATinyViewsEntries) {
  Rig r;
  // 800 - 792 leaves 8, too small for the view's height button to be enabled or for Reset to take
  // over, so the typed 345 stays.
  r.frame.chromeH = 792;  // a view 8 pixels high
  r.dlg.OnInitDialog();
  EXPECT_FALSE(r.fc.enabled[2160]);
  r.fc.Type(2157, L"345");
  r.dlg.OnCommand(2163);
  EXPECT_EQ(r.fc.texts[2098], L"1200");
  EXPECT_EQ(r.fc.texts[2155], L"800");
  EXPECT_EQ(r.fc.texts[2156], L"600");
  EXPECT_EQ(r.fc.texts[2157], L"345");
  // without a view window: its buttons are disabled and Width + Height sizes the window only
  Rig n;
  n.frame.hasView = false;
  n.dlg.OnInitDialog();
  EXPECT_FALSE(n.fc.enabled[2159]);
  EXPECT_FALSE(n.fc.enabled[2160]);
  n.fc.Type(2098, L"1000");
  n.dlg.OnCommand(2165);
  // The width comes from the box, 100 + 1000, and the height from the default 480, so the bottom
  // is 50 + 480.
  EXPECT_EQ(n.frame.window, (Box{100, 50, 1100, 530})) << "the window is not grown by the view's entries";
}

TEST(ResizingDialog, AppendCopiesTheLastPresetAndOKWritesNothing) {
  Rig r;
  // Stored under the key the dialog uses, before it opens, so the preset is in the list from the
  // start.
  QevmsgField presets = r.config.DeclareItem(L"QVAppResizingDlg");
  QevmsgField p = presets.DeclareItem(L"Laptop");
  p.DeclareItem(L"PresetName", QevmsgData(L"Laptop"));
  p.DeclareItem(L"AppWidth", QevmsgData(std::uint32_t{1366}));
  p.DeclareItem(L"AppHeight", QevmsgData(std::uint32_t{768}));
  p.DeclareItem(L"ViewWidth", QevmsgData(std::uint32_t{1000}));
  p.DeclareItem(L"ViewHeight", QevmsgData(std::uint32_t{500}));
  r.dlg.OnInitDialog();
  EXPECT_EQ(r.fc.lists[2014].rows[0],
            (std::vector<std::wstring>{L"Laptop", L"1366", L"768", L"1000", L"500", L""}));
  EXPECT_EQ(r.fc.title, L"Vantelo Resizing and Presets Dialog - Laptop");
  // Typed so that the 1366 seen after Append must come from the preset and not from the box.
  r.fc.Type(2098, L"999");
  // Append fills the fields but adds nothing to the node yet; the action button does that.
  r.dlg.OnCommand(32777);
  EXPECT_EQ(r.fc.texts[2098], L"1366");
  EXPECT_EQ(r.fc.texts[2019], L"Laptop");
  EXPECT_EQ(presets.r_Desc().GetCount(), 1u);
  r.dlg.OnCommand(2020);
  ASSERT_EQ(presets.r_Desc().GetCount(), 2u);
  EXPECT_EQ(presets.r_Desc().GetAt(1).SelectItem(L"AppWidth").c_uint(), 1366u);
  // The whole tree as text, so a change anywhere in the configuration would show.
  const std::wstring before = r.config.ToText();
  r.fc.Type(2098, L"1500");
  EXPECT_TRUE(r.dlg.OnOK());
  EXPECT_EQ(r.config.ToText(), before);
  EXPECT_EQ(r.frame.moves, 0);
}

}  // namespace
