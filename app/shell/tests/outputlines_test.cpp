// The output pane's lines: an event's layout with tabs expanded, and the 500-line cap.
#include "app/shell/outputlines.h"

#include <gtest/gtest.h>

#include "halvex/event.h"

namespace {

TEST(OutputLines, EventBecomesItsLinesWithTabsExpanded) {
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError);
  e->Module_(L"CTavrinApp::OnFileOpenWorkspace")
      ->HResult(5)
      ->Message(L"First line")
      ->Message(L"Second\tline")
      ->Advice(L"Try again");
  // The class text is copied and the lines are built before Cancel, so nothing below reads the
  // event again.
  const std::wstring cls = e->GetClassText();
  const std::vector<std::wstring> lines = COutputLines::FormatEvent(*e);
  e->Cancel(false);
  // Tab stops every 7 columns: "Error:" pads to column 7.
  std::wstring head = cls + L":";
  // A tab always moves on: a 6-character head gets one space, and one of exactly 7 gets seven
  // more, to column 14.
  head.append(7 - head.size() % 7, L' ');
  const std::vector<std::wstring> expected = {
      head + L"CTavrinApp::OnFileOpenWorkspace",
      L"       HRESULT: [5] ",
      L"       First line",
      L"       Second line",  // "       Second" is 13 wide: one space to column 14
      L"       Advice: Try again",
  };
  EXPECT_EQ(expected, lines);
}

// With no module or HRESULT set, the class head shares a line with the first message instead of
// standing alone.
TEST(OutputLines, HeadMovesToTheFirstLineThereIs) {
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kWarning);
  e->Message(L"Only a line")->Advice(L"one")->Advice(L"two");
  std::wstring head = std::wstring(e->GetClassText()) + L":";
  const std::vector<std::wstring> lines = COutputLines::FormatEvent(*e);
  e->Cancel(false);
  head.append(7 - head.size() % 7, L' ');
  // The second advice lines up under the first one's text: 7 columns of indent plus the 8 of
  // "Advice: " make 15.
  const std::vector<std::wstring> expected = {head + L"Only a line", L"       Advice: one",
                                              std::wstring(15, L' ') + L"two"};
  EXPECT_EQ(expected, lines);
}

TEST(OutputLines, CapKeepsAtMost500LinesPlusTheNewestEvent) {
  COutputLines out;
  std::size_t shown = 0;  // what a list mirroring the changes holds
  for (int i = 0; i < 600; ++i) {
    Zypevent* e = Zypevent::MakeEvent(Zypevent::kInfo);
    e->Module_(L"Mod")->Message(L"event %i", i)->Message(L"second")->Advice(L"advice");
    const COutputLines::Change c = out.AddEvent(*e);
    e->Cancel(false);
    // Checked before the subtraction, which is unsigned and would wrap if more lines were removed
    // than shown.
    ASSERT_LE(c.removed, shown);
    shown = shown - c.removed + c.added;
    // Module, two messages and advice give one line each.
    ASSERT_EQ(4u, c.added);
    ASSERT_LE(out.size(), COutputLines::kMaxLines + 4);
  }
  EXPECT_EQ(shown, out.size());
  EXPECT_GE(out.size(), COutputLines::kMaxLines);
  // The newest event holds the last four lines, so its first message is third from the end.
  EXPECT_NE(std::wstring::npos, out[out.size() - 3].find(L"event 599"));
}

}  // namespace
