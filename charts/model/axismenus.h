// The axes' context menu (resource 4065) as tables, the command ids, and the update rules of its
// commands on a small command-state interface, so the rules run without a window.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/types.h"
#include "platform/wxids.h"

class wxMenu;
class wxUpdateUIEvent;

namespace axiscmd {
constexpr UINT kDrawingAxis = 33146;
constexpr UINT kCopy = 33182;
constexpr UINT kPaste = 33183;
constexpr UINT kLinear = 33581;
constexpr UINT kLogarithmic = 33582;
constexpr UINT kDynamicScaling = 33583;  // "Static Limits" on static axes
constexpr UINT kDSeriesScaling = 33584;
constexpr UINT kManualScaling = 33585;
constexpr UINT kPeriodProperties = 33586;
constexpr UINT kLogProperties = 33587;
constexpr UINT kLinearProperties = 33588;
constexpr UINT kAdjacent1 = 33589;
constexpr UINT kAdjacent3 = 33591;
constexpr UINT kEnableAdjacent = 33592;
constexpr UINT kOpposing1 = 33593;
constexpr UINT kOpposing3 = 33595;
constexpr UINT kEnableOpposing = 33596;
constexpr UINT kFlipAxis = 33597;
constexpr UINT kPeriodAxisToggle = 32808;  // the chart controls' "Period Axis" item
constexpr UINT kRangeFirst = 33580;
constexpr UINT kRangeLast = 33599;
constexpr UINT kMenuResource = 4065;
}  // namespace axiscmd

// One entry of a pop-up; id 0 is a separator.
struct AxisMenuItem {
  UINT id;
  const wchar_t* text;
};
struct AxisMenuPopup {
  const wchar_t* name;
  std::span<const AxisMenuItem> items;
};
// The pop-up at a sub-menu index (1 to 8); null for 0 (a plain item) and indexes past the end.
const AxisMenuPopup* AxisMenuAt(int index);
constexpr int kAxisMenuCount = 9;

// What an update handler sets on a command (the menu item or tool button).
class AxisCmdUI {
 public:
  virtual ~AxisCmdUI() = default;
  virtual UINT Id() const = 0;
  virtual void Enable(bool on) = 0;
  virtual void SetCheck(int check) = 0;
  virtual void SetRadio(bool on) = 0;
  virtual void SetText(const std::wstring& text) = 0;
};

// The state an axis gives the update rules.
struct AxisMenuState {
  DWORD style = 0;
  int type = 0;       // 1 linear, 2 logarithmic, 4 period, 8 point and figure
  int position = -1;  // GraphSize_e
  bool flipped = false;
  bool adjacentAxes = false;  // the pane's flags
  bool opposingAxes = false;
  std::function<bool(const wchar_t* tag)> paneHasAxis;  // an axis with that tag in the pane
};

// The base rules for the commands 33581 to 33597; any other id is disabled and unchecked.
void AxisUpdateCommand(const AxisMenuState& s, AxisCmdUI& ui);
// The scaling mode a command selects (0 for other commands); the mode bits are 0x1C0000.
DWORD AxisScalingCommandStyle(UINT id);
constexpr DWORD kScalingBits = 0x1C0000;
// The tag a command posts to the chart stack ("Adjacent-2", "Opposing", ...), null for others.
const wchar_t* AxisStackCommandTag(UINT id);
// True for the numbered tags (the post then says whether the pane has such an axis).
bool AxisStackTagNumbered(UINT id);
// How a menu names the last copied item on its "Paste" entry, each in the words it has always
// shown: a pane item's (labels, drawing and harmonic tools, curves, average lists) the type first,
// "Paste (Line DTools)"; an axis's the kind first and singular, "Paste (DTool Line)"; the legend's
// the kind first, "Paste (DTools Line)".
enum class PasteForm { Item, Axis, Legend };
// The text for the last copied kind and type; "Paste" for a kind the form does not name.
std::wstring PasteText(PasteForm form, const std::wstring& lastKind, const std::wstring& lastType);
// An axis's text.
inline std::wstring AxisPasteText(const std::wstring& lastKind, const std::wstring& lastType) {
  return PasteText(PasteForm::Axis, lastKind, lastType);
}
// A pane item's text into `text`; nothing without a type (the text stays).
void ItemPasteText(const std::wstring& lastKind, const std::wstring& lastType, std::wstring* text);

// ---- the wx face ----
// The menu items carry the commands' wx ids (CommandWxId, platform/wxids.h); the command-state
// interface and the handlers see the command ids.
// A new wxMenu of the pop-up at the index, null when there is none. Items with a check mark in
// the table rules are check items, "Linear" and "Logarithmic" one radio group.
wxMenu* MakeAxisMenu(int index);
// The command-state interface over a wxUpdateUIEvent.
class WxAxisCmdUI : public AxisCmdUI {
 public:
  explicit WxAxisCmdUI(wxUpdateUIEvent& e) : m_e(e) {}
  UINT Id() const override;
  void Enable(bool on) override;
  void SetCheck(int check) override;
  void SetRadio(bool on) override;
  void SetText(const std::wstring& text) override;

 private:
  wxUpdateUIEvent& m_e;
};
// Runs the handler over every command item of the menu, each with its own wxUpdateUIEvent, and
// applies what it set to the item.
void UpdateAxisMenu(wxMenu& menu, const std::function<void(AxisCmdUI&)>& handler);
