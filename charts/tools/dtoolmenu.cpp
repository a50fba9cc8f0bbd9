// Menu 4049, the drawing tools' popups, built once from a table.
#include "charts/tools/graphdtool.h"

namespace dtool {

namespace {

// Picks the block between the edit rows and the common tail. With None nothing is added, so the
// separator under Edit also serves as the one above Copy.
enum class Middle { Units, Flip, None };

struct PopupRow {
  const wchar_t* caption;
  const wchar_t* title;
  Middle middle;
};

// Positions 1..14 of the menu.
constexpr PopupRow kPopups[] = {
    {L"TrendLines(1)", L"Trend DTool", Middle::Units},
    {L"Fibi-Retracements(2)", L"Fibi-Retracements DTool", Middle::Flip},
    {L"Fibi-Zones(3)", L"Fibi-Zones DTool", Middle::None},
    {L"Fibi-Fans(4)", L"Fibi-Fans DTool", Middle::None},
    {L"SRBars(5)", L"SRBar DTool", Middle::Units},
    {L"PBars(6)", L"Period Bar DTool", Middle::Units},
    {L"Tags(7)", L"Tag DTool", Middle::Units},
    {L"Wedges(8)", L"Wedge DTool", Middle::Units},
    {L"Flags(9)", L"Flag DTool", Middle::Units},
    {L"Channel(10)", L"Channel DTool", Middle::Units},
    {L"Circle(11)", L"Circle DTool", Middle::Units},
    {L"Ellipse(12)", L"Ellipse DTool", Middle::Units},
    {L"Block(13)", L"Block DTool", Middle::Units},
    {L"Notes(14)", L"Notes DTool", Middle::Units},
};

constexpr ChartMenuRow kTailRows[] = {{kCmdCopy, L"Copy"},
                                      {kCmdPaste, L"Paste"},
                                      {kCmdDelete, L"Delete..."},
                                      {kCmdDeleteType, L"Delete All for Type.."},
                                      {0, L""},
                                      {kCmdProperties, L"Properties"}};

// A popup's position follows from its row's place in kPopups: the plain item takes position 0, so
// TrendLines lands at 1 and Notes at 14. Moving a table row therefore moves its popup.
ChartMenu Build() {
  ChartMenu menu;
  // Position 0 is a plain item: no tool has popup 0.
  menu.Append(1, L"DrawingTools(0)");
  for (const PopupRow& row : kPopups) {
    // The reference is used only within this pass, before the next AppendPopup call can change the
    // menu's storage.
    ChartMenu& p = menu.AppendPopup(row.caption);
    p.Append(kCmdTitle, row.title, true);
    p.Append(kCmdEdit, L"Edit", true);
    p.AppendSeparator();
    if (row.middle == Middle::Units) {
      toolbind::AppendUnitRows(p, kCmdYearly);
      p.AppendSeparator();
    } else if (row.middle == Middle::Flip) {
      p.Append(kCmdFlip, L"Flip");
      p.AppendSeparator();
    }
    p.AppendRows(kTailRows);
  }
  return menu;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference, and
// pointers to popups inside it.
const ChartMenu& DrawingToolsMenu() {
  static const ChartMenu menu = Build();
  return menu;
}

const ChartMenu* DrawingToolsPopup(int index) { return toolbind::PopupAt(DrawingToolsMenu(), index); }

}  // namespace dtool
