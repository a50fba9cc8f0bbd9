/*
 * Holds the context menus of the chart axes as constant tables and decides, from an axis's state,
 * which commands are enabled and checked. AxisMenuAt hands out a pop-up by its sub-menu index, and
 * AxisUpdateCommand then sets one command at a time through the AxisCmdUI it is given. The id
 * lookups feed those rules, and the paste functions word the Paste entry. The tables are constant,
 * so results depend on the arguments alone.
 */
#include "charts/model/axismenus.h"

namespace {
using namespace axiscmd;

#define AXIS_SCALING {kDynamicScaling, L"Dynamic Scaling"}, {kDSeriesScaling, L"DSeries Scaling"}, \
                     {kManualScaling, L"Manual Scaling"}
// Carries its own separator between the adjacent and the opposing run. The second entry of a run
// is written as first id plus one, so the ids of a run must stay consecutive.
#define AXIS_EXTRAS {kAdjacent1, L"Adjacent-1"}, {kAdjacent1 + 1, L"Adjacent-2"}, {kAdjacent3, L"Adjacent-3"}, \
                    {kEnableAdjacent, L"Enable Adjacent Axis"}, {0, nullptr}, {kOpposing1, L"Opposing-1"},      \
                    {kOpposing1 + 1, L"Opposing-2"}, {kOpposing3, L"Opposing-3"},                                  \
                    {kEnableOpposing, L"Enable Opposing Axis"}

constexpr AxisMenuItem kPeriod[] = {{kCopy, L"Copy"}, {kPaste, L"Paste"}, {0, nullptr},
                                    {kPeriodProperties, L"Properties"}};
constexpr AxisMenuItem kLinearMenu[] = {{kFlipAxis, L"Flip Axis"}, {0, nullptr}, AXIS_SCALING, {0, nullptr},
                                        {kCopy, L"Copy"}, {kPaste, L"Paste"}, {0, nullptr}, AXIS_EXTRAS,
                                        {0, nullptr}, {kLinearProperties, L"Properties"}};
constexpr AxisMenuItem kLog[] = {AXIS_SCALING, {0, nullptr}, {kCopy, L"Copy"}, {kPaste, L"Paste"},
                                 {0, nullptr}, {kLogProperties, L"Properties"}};
constexpr AxisMenuItem kLogLinear[] = {{kFlipAxis, L"Flip Axis"}, {0, nullptr}, {kLinear, L"Linear"},
                                       {kLogarithmic, L"Logarithmic"}, {0, nullptr}, AXIS_SCALING, {0, nullptr},
                                       {kCopy, L"Copy"}, {kPaste, L"Paste"}, {0, nullptr}, AXIS_EXTRAS,
                                       {0, nullptr}, {kLogProperties, L"Properties"}};
constexpr AxisMenuItem kPFigure[] = {{kCopy, L"Copy"}, {kPaste, L"Paste"}, {0, nullptr},
                                     {kLinearProperties, L"Properties"}};
// Reuses kDynamicScaling under another text, so its check mark follows the same style bit,
// 0x40000, as Dynamic Scaling in the other tables.
constexpr AxisMenuItem kStatic[] = {{kDynamicScaling, L"Static Limits"}, {0, nullptr}, {kCopy, L"Copy"},
                                    {kPaste, L"Paste"}, {0, nullptr}, {kLinearProperties, L"Properties"}};
#undef AXIS_SCALING
#undef AXIS_EXTRAS

// The position in this array is the sub-menu index, so the order matters. Entry 0 is a placeholder
// that AxisMenuAt refuses; 5 and 6 share one table, as do 4 and 8.
const AxisMenuPopup kPopups[kAxisMenuCount] = {
    {nullptr, {}},
    {L"PeriodAxis(1)", kPeriod},
    {L"LinearAxis(2)", kLinearMenu},
    {L"LogAxis(3)", kLog},
    {L"LogLinearAxis(4)", kLogLinear},
    {L"PFigurePeriodAxis(5)", kPFigure},
    {L"PFigureLinearAxis(6)", kPFigure},
    {L"StaticLinearAxis(7)", kStatic},
    {L"Extra-Axis(8)", kLogLinear},
};
}  // namespace

const AxisMenuPopup* AxisMenuAt(int index) {
  if (index < 1 || index >= kAxisMenuCount) return nullptr;
  return &kPopups[index];
}

// The three values are separate bits that together make kScalingBits: 0x40000 + 0x80000 + 0x100000
// = 0x1C0000. AxisUpdateCommand tests them against the axis style.
DWORD AxisScalingCommandStyle(UINT id) {
  switch (id) {
    case kDynamicScaling: return 0x40000;
    case kDSeriesScaling: return 0x80000;
    case kManualScaling: return 0x100000;
    default: return 0;
  }
}

// The literal ids equal kAdjacent1 to kEnableOpposing in the header and must move with them.
const wchar_t* AxisStackCommandTag(UINT id) {
  switch (id) {
    case 33589: return L"Adjacent-1";
    case 33590: return L"Adjacent-2";
    case 33591: return L"Adjacent-3";
    case 33592: return L"Adjacent";
    case 33593: return L"Opposing-1";
    case 33594: return L"Opposing-2";
    case 33595: return L"Opposing-3";
    case 33596: return L"Opposing";
    default: return nullptr;
  }
}

bool AxisStackTagNumbered(UINT id) {
  return (id >= kAdjacent1 && id <= kAdjacent3) || (id >= kOpposing1 && id <= kOpposing3);
}

namespace {
// The word each form names a copied kind by (null: the form does not name it).
struct PasteWords {
  const wchar_t* kind;
  const wchar_t* item;
  const wchar_t* axis;
  const wchar_t* legend;
};
constexpr PasteWords kPasteWords[] = {
    {L"GraphLabel", L"Label", L"Label", L"Label"},   {L"GraphDTools", L"DTools", L"DTool", L"DTools"},
    {L"GraphHTools", L"HTools", L"HTool", L"HTools"}, {L"GraphDCurve", L"DCurve", L"DCurve", L"DCurve"},
    {L"GraphAxis", nullptr, L"Axis", nullptr},        {L"Chart", nullptr, nullptr, L"Chart"},
};
}  // namespace

std::wstring PasteText(PasteForm form, const std::wstring& kind, const std::wstring& type) {
  for (const PasteWords& w : kPasteWords) {
    if (kind != w.kind) continue;
    const wchar_t* word = form == PasteForm::Item ? w.item : form == PasteForm::Axis ? w.axis : w.legend;
    // A kind without a word for this form ends the search: GraphAxis in the Item form gives plain
    // "Paste", while the Axis form with type Period gives "Paste (Axis Period)".
    if (!word) break;
    const std::wstring named = form == PasteForm::Item ? type + L" " + word : word + (L" " + type);
    return L"Paste (" + named + L")";
  }
  return L"Paste";
}

void ItemPasteText(const std::wstring& kind, const std::wstring& type, std::wstring* text) {
  if (text && !type.empty()) *text = PasteText(PasteForm::Item, kind, type);
}

void AxisUpdateCommand(const AxisMenuState& s, AxisCmdUI& ui) {
  const UINT id = ui.Id();
  // An empty paneHasAxis counts as no axis; calling an empty std::function would throw.
  const auto has = [&](UINT cmd) {
    const wchar_t* tag = AxisStackCommandTag(cmd);
    return tag && s.paneHasAxis && s.paneHasAxis(tag);
  };
  switch (id) {
    case kDynamicScaling:
    case kDSeriesScaling:
    case kManualScaling:
      ui.Enable(true);
      ui.SetCheck((s.style & AxisScalingCommandStyle(id)) ? 1 : 0);
      return;
    case kLinear:
      // Disabled whatever the type: the mark reports the axis type, it does not offer a choice.
      ui.Enable(false);
      ui.SetCheck(s.type == 1 ? 1 : 0);
      return;
    case kLogarithmic:
      ui.Enable(false);
      ui.SetCheck(s.type == 2 ? 1 : 0);
      return;
    case kLogProperties:
    case kLinearProperties:
      ui.Enable(true);
      ui.SetCheck(0);
      return;
    case kEnableAdjacent:
      ui.Enable(true);
      ui.SetCheck(s.adjacentAxes ? 1 : 0);
      return;
    case kEnableOpposing:
      ui.Enable(true);
      ui.SetCheck(s.opposingAxes ? 1 : 0);
      return;
    case kFlipAxis: {
      // Positions 2 to 5 and 7 to 9 can flip; the default -1 and 6 leave the command disabled,
      // though its check still shows the flipped flag.
      const bool side = (s.position >= 2 && s.position <= 5) || (s.position >= 7 && s.position <= 9);
      ui.Enable(side);
      ui.SetCheck(s.flipped ? 1 : 0);
      return;
    }
    default:
      if (id >= kAdjacent1 && id <= kAdjacent3) {
        // Enabling follows the pane's flag while the mark follows the axes present, so Adjacent-2
        // can be ticked and greyed at once.
        ui.Enable(s.adjacentAxes);
        ui.SetCheck(has(id) ? 1 : 0);
      } else if (id >= kOpposing1 && id <= kOpposing3) {
        ui.Enable(s.opposingAxes);
        ui.SetCheck(has(id) ? 1 : 0);
      } else {
        ui.Enable(false);
        ui.SetCheck(0);
      }
  }
}
