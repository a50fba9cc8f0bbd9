// Candlestick-reversal label: masks, EMA period, styles, legend line, page, menu and paste.
#include <wx/menu.h>

#include <algorithm>

#include "charts/model/axismenus.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/series/patterns/graphdseriesreversals.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/gdirecords.h"

using plat::iequals;

namespace {

// Property items that carry this attribute are handled by UpdateGridProps here; the rest go to
// GraphLabel.
constexpr wchar_t kMarkerReversals[] = L"$LabelReversals";
// Both blocks put select all at 28, deselect all at 29 and enable at 30 from their first command.
// OnLabelContextRange relies on that when it compares either direction with the bullish
// differences.
constexpr UINT kBullFirst = 33801, kBullSelectAll = 33829, kBullDeselectAll = 33830, kBullEnable = 33831;
constexpr UINT kBearFirst = 33851, kBearSelectAll = 33879, kBearDeselectAll = 33880, kBearEnable = 33881;
constexpr UINT kEMA = 33882;
// Bits 1 to 17, the union of the bits in either table below. A pattern added to a table needs its
// bit here as well, or select all and deselect all would miss it.
constexpr std::uint32_t kPatternBits = 0x3FFFE;

// Ties a menu text to its command and its mask bit. The bit has to be stored because it can't be
// worked out from the command: 33812 stands for 0x2000 but 33813 for 0x1000.
struct Entry {
  const wchar_t* text;
  UINT command;
  std::uint32_t bit;
};
// The pattern entries of the two pop-ups, in their menu order.
constexpr Entry kBullEntries[] = {
    {L"Engulfing", 33801, 0x2},         {L"Hammer", 33802, 0x4},           {L"Piercing", 33803, 0x8},
    {L"Morning Star", 33804, 0x10},     {L"3 White Soldiers", 33805, 0x20}, {L"White Marubozu", 33806, 0x40},
    {L"3 Upside Down", 33807, 0x80},    {L"Harami", 33808, 0x100},          {L"Abandoned Baby", 33809, 0x200},
    {L"Inverted Bottom", 33810, 0x400}, {L"3 Outside Up", 33811, 0x800},    {L"Deliberation", 33812, 0x2000},
    {L"Matching Low", 33813, 0x1000},   {L"Tri Star", 33814, 0x4000},       {L"Squeeze Alert", 33815, 0x8000},
    {L"3 Gap Down", 33816, 0x10000},    {L"Homing Pigeon", 33817, 0x20000},
};
// Menu order and command order differ here: the first entry is 33853, while kBearFirst, 33851, is
// Hanging Man with bit 0x4. The bits run parallel to the bullish table, so one kPatternBits serves
// both masks.
constexpr Entry kBearEntries[] = {
    {L"Engulfing", 33853, 0x2},         {L"Hanging Man", 33851, 0x4},      {L"Dark Cloud Cover", 33852, 0x8},
    {L"Evening Star", 33854, 0x10},     {L"3 Black Crows", 33855, 0x20},   {L"Black Marubozu", 33856, 0x40},
    {L"3 Inside Down", 33857, 0x80},    {L"Harami", 33858, 0x100},         {L"Shooting Star", 33859, 0x200},
    {L"Abandoned Baby", 33860, 0x400},  {L"3 Outside Down", 33861, 0x800}, {L"Deliberation", 33862, 0x2000},
    {L"Matching High", 33863, 0x1000},  {L"Tri Star", 33864, 0x4000},      {L"Squeeze Alert", 33865, 0x8000},
    {L"3 Gap Up", 33866, 0x10000},      {L"Descending Hawk", 33867, 0x20000},
};

// Searches both tables and returns null for commands that are in neither, such as select all or
// enable. The flag bullish is written only on a match, so it must not be read after a null result.
// The pointer refers to a static table and stays valid.
const Entry* FindEntry(UINT command, bool& bullish) {
  for (const Entry& e : kBullEntries)
    if (e.command == command) return bullish = true, &e;
  for (const Entry& e : kBearEntries)
    if (e.command == command) return bullish = false, &e;
  return nullptr;
}

LOGPEN PenReversals(std::uint32_t colour) { return LOGPEN{0, {1, 1}, colour}; }

const wchar_t* const kTagsReversals[3] = {L"Reversals-A", L"Reversals-B", L"Reversals-C"};

}  // namespace

GraphLabelReversals::GraphLabelReversals(GraphDSeriesReversals* series)
    : GraphLabelPatterns(series, L"Reversals", kTagsReversals, 29120), m_penBox(PenReversals(0)), m_penEMA(PenReversals(0x0000FF)) {}

GraphLabelReversals::~GraphLabelReversals() = default;

// Null when the series is of another type, which is why callers test it.
GraphDSeriesReversals* GraphLabelReversals::Series() const {
  return dynamic_cast<GraphDSeriesReversals*>(GetDSeries());
}

void GraphLabelReversals::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  DeclareOwnNode(root, parent);
  // Carries a value stored under the former key over to the bullish mask. It has to run before
  // ReversalsBull is declared, because the declared item would make the second test fail.
  if (m_nodeOwn.Exists(L"Reversals") && !m_nodeOwn.Exists(L"ReversalsBull"))
    QevmsgRefactor_Rename(m_nodeOwn, L"Reversals", L"ReversalsBull");
  m_bull.Bind(m_nodeOwn.DeclareItem(L"ReversalsBull", m_bull));
  m_bear.Bind(m_nodeOwn.DeclareItem(L"ReversalsBear", m_bear));
  m_periods.Bind(m_nodeOwn.DeclareItem(L"PeriodsEMA", m_periods));
  m_penBox.Bind(m_nodeOwn.DeclareItem(L"PenBox", m_penBox));
  BindBoxStyles();
  m_penEMA.Bind(m_nodeOwn.DeclareItem(L"PenEMA", m_penEMA));
}

int GraphLabelReversals::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  if (!f.r_Attr().Exists(kMarkerReversals)) return GraphLabel::UpdateGridProps(item, code);
  const wchar_t* name = f.c_name();
  GraphDSeriesReversals* s = Series();
  // The body is empty because the condition does the work: Take and TakeBoxStyle store the value
  // when the name is theirs. The period has its own branch since it needs a range check.
  if (Take(name, L"PenBox", m_penBox, item) || Take(name, L"PenEMA", m_penEMA, item) || TakeBoxStyle(name, item)) {
  } else if (name && iequals(name, L"PeriodsEMA")) {
    // If the edited item is the one the holder is bound to, the new value is already in the
    // holder; otherwise it is read from the item.
    const long long v = m_periods.Item().IsSame(item) ? m_periods.Get() : item.c_data().c_int();
    // Clamped as a signed 64-bit number before the cast, so that a negative entry becomes 4
    // instead of wrapping to a huge unsigned value. An entry of 3 gives 4 and one of 120 gives 50.
    m_periods = static_cast<std::uint32_t>(std::clamp<long long>(v, 4, 50));
    // The period changes the calculation, so the series is recalculated at once; a pen or brush
    // edit goes straight to the mask call below.
    if (s) s->RecalcLayout(SERIES_RECALC_DATA, 1);
  }
  if (s) s->SetNegateMask(0, SERIES_RECALC_DATA);
  return 1;
}

void GraphLabelReversals::PasteGridProps(QevmsgField& field, int flag) {
  if (!iequals(field.c_name(), L"GraphLabel") || !IsOwnCopy(field)) return;
  // With flag 0 only the styles are taken, and the label keeps its own period and pattern masks.
  if (flag) {
    Paste(field, L"PeriodsEMA", m_periods);
    Paste(field, L"ReversalsBull", m_bull);
    Paste(field, L"ReversalsBear", m_bear);
  }
  Paste(field, L"PenBox", m_penBox);
  PasteBoxStyles(field);
  Paste(field, L"PenEMA", m_penEMA);
  if (GraphDSeriesReversals* s = Series()) s->SetNegateMask(0, SERIES_RECALC_DATA);
  // The base copies every item both trees hold: the calculation values stay out unless asked for.
  QevmsgField copy = field.Clone();
  // Deletes from the clone, so the caller's field stays whole and can be pasted again.
  if (!flag)
    for (const wchar_t* key : {L"PeriodsEMA", L"ReversalsBull", L"ReversalsBear"}) copy.Delete(key);
  GraphLabel::PasteGridProps(copy, flag);
}

// Names the directions that are enabled, whatever patterns are chosen in them. With both on, the
// second text brings its own leading blank: "Bullish(Enabled) Bearish(Enabled)". With neither on,
// just the tag and its mark remain.
std::wstring GraphLabelReversals::CaptionText() const {
  std::wstring text = plat::wformat(L"%s%c ", m_strTag.c_str(), MakeEAsummary());
  const bool bull = BullMask() & candle::kEnable, bear = BearMask() & candle::kEnable;
  if (bull) text += L"Bullish(Enabled)";
  if (bear) text += bull ? L" Bearish(Enabled)" : L"Bearish(Enabled)";
  return text;
}

void GraphLabelReversals::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (!IsObjectEoD()) return;
  GraphLabel::DoDraw(dc, gr);
  const plat::FontHandle font = LabelFont(dc);
  if (!font) return;
  const plat::ARGB colour = COLORREF2ARGB(GetLabelFont().textColor);
  // The title part is left empty and the whole caption goes in as the value, so one colour covers
  // the line.
  DoDraw_TitleValue(gr, font, L"", colour, CaptionText(), colour);
}

CMFCPropertyGridProperty* GraphLabelReversals::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                   CMFCPropertyGridProperty* parent) {
  if (!pane) return parent;
  QevmsgField marker(L"attrs");
  // The returned attributes are passed along with each item below, which is how UpdateGridProps
  // later recognises an edit as this label's.
  QevmsgAttr* attrs = PageHead(pane, parent, marker, L"Reversals Overlay Label", kMarkerReversals,
                               L"External (Reversals) web references", L"Reversals Overlay, external web reference URL's");
  CMFCPropertyGridProperty* calc =
      pane->AddGroup_HEADING(parent, L"Calculations", L"Reversals overlay calculation parameters");
  pane->AddItem(calc, m_periods.Item(), L"EMA Periods",
                L"Number of periods (4-50) used to calculate exponential moving average for closing price. Slope is "
                L"subsequently then used to establish bullish or bearish market conditions.\nDSeriesReversals.\n"
                L"GetParam_i('EMAperiods') & SetParam_i('EMAperiods',5)",
                attrs);
  CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(parent, L"Cosmetics", L"Reversals overlay display cosmetics");
  pane->AddItem_PEN(cos, m_penBox.Item(), L"Pen", L"Pen used to draw the Reversals box", attrs);
  pane->AddItem_BRUSHcrx(cos, m_brushBull.Item(), L"Brush Bullish",
                         L"Brush used to paint the Bullish reversals background", attrs);
  pane->AddItem_BRUSHcrx(cos, m_brushBear.Item(), L"Brush Bearish",
                         L"Brush used to paint the Bearish reversals background", attrs);
  pane->AddItem_PEN(cos, m_penEMA.Item(), L"Pen", L"Pen used to optionally draw the EMA bullish-bearish reference line",
                    attrs);
  LatchWithZypropsWnd_Common(pane, parent);
  return parent;
}

// --- menu ------------------------------------------------------------------------------------------

std::vector<LabelMenuItem> GraphLabelReversals::ContextMenu() const {
  // Pop-ups are marked by a null text with command 1 (bullish) or 2 (bearish).
  std::vector<LabelMenuItem> rows;
  // Adds only the row of the label's own tag. Its command, 33791 to 33793, lies outside the ranges
  // handled below, so choosing it changes nothing here.
  for (int i = 0; i < 3; ++i)
    if (iequals(m_strTag, kTagsReversals[i])) rows.push_back({kTagsReversals[i], static_cast<UINT>(33791 + i), 1});
  rows.push_back({nullptr, 0, 0});
  rows.push_back({L"EMA", kEMA, 1});
  rows.push_back({nullptr, 0, 0});
  rows.push_back({L"Bullish", 1, 0});
  rows.push_back({L"Bearish", 2, 0});
  rows.push_back({nullptr, 0, 0});
  rows.push_back({L"Copy", 33182, 0});
  rows.push_back({L"Paste", 33183, 0});
  rows.push_back({nullptr, 0, 0});
  rows.push_back({L"Properties", 33931, 0});
  return rows;
}

wxMenu* GraphLabelReversals::DoContextMenu(wxWindow*, const CPoint&) {
  return MenuFromRows(ContextMenu(), [](bool bullish) {
    std::vector<MaskEntry> entries;
    // The pop-up is filled from the same table that FindEntry searches, so each text shown has a
    // command that leads back to its bit.
    for (const Entry& e : bullish ? std::span<const Entry>(kBullEntries) : std::span<const Entry>(kBearEntries))
      entries.push_back({e.text, e.command});
    return MaskPopup(entries, bullish ? kBullSelectAll : kBearSelectAll, bullish ? kBullDeselectAll : kBearDeselectAll,
                     bullish ? kBullEnable : kBearEnable);
  });
}

void GraphLabelReversals::OnLabelContextRange(UINT command) {
  const bool bullRange = command >= kBullFirst && command <= kBullEnable;
  const bool bearRange = command >= kBearFirst && command <= kBearEnable;
  // Leaves early for commands that are not this label's to change, such as Properties, so that
  // they cause no repaint or recalculation.
  if (command != kEMA && !bullRange && !bearRange) return;
  if (command == kEMA) {
    SetEMALine(!EMALine());
  } else {
    // From here the command is known to be in one of the two ranges, so testing the bullish one
    // settles the direction.
    ZYPDWORD& mask = bullRange ? m_bull : m_bear;
    const UINT first = bullRange ? kBullFirst : kBearFirst;
    const UINT rel = command - first;
    bool bullish = false;
    // Patterns are looked up first; the three block commands are not in the tables and are told
    // apart by their place. For example 33880 is 29 past kBearFirst and clears the bearish pattern
    // bits, leaving the enable bit as it was.
    if (const Entry* e = FindEntry(command, bullish))
      mask = mask.Get() ^ e->bit;
    else if (rel == kBullSelectAll - kBullFirst)
      mask = mask.Get() | kPatternBits;
    else if (rel == kBullDeselectAll - kBullFirst)
      mask = mask.Get() & ~kPatternBits;
    else if (rel == kBullEnable - kBullFirst)
      mask = mask.Get() ^ candle::kEnable;
    else
      return;  // the unused commands of the range
  }
  InvalidateParentWnd();
  if (GraphDSeriesReversals* s = Series()) {
    s->SetNegateMask(0, SERIES_RECALC_DATA);
    // Done after the mask or the EMA switch has its new value, so that the recalculation works
    // with it.
    s->RecalcLayout(SERIES_RECALC_DATA, 1);
  }
}

// Gives the state of a menu entry and returns false for commands outside the label's ranges. It
// starts from enabled, so the branches below only need to withdraw that.
bool GraphLabelReversals::OnUpdateLabelContextRange(UINT command, bool& enabled, bool& checked) const {
  enabled = true;
  checked = false;
  if (command == kEMA) {
    checked = EMALine();
    return true;
  }
  const bool bullRange = command >= kBullFirst && command <= kBullEnable;
  const bool bearRange = command >= kBearFirst && command <= kBearEnable;
  if (!bullRange && !bearRange) return false;
  const std::uint32_t mask = bullRange ? BullMask() : BearMask();
  const UINT rel = command - (bullRange ? kBullFirst : kBearFirst);
  bool bullish = false;
  if (const Entry* e = FindEntry(command, bullish)) {
    checked = (mask & e->bit) != 0;
    // A pattern is greyed while its direction is off, yet still shows whether it is chosen.
    enabled = (mask & candle::kEnable) != 0;
  } else if (rel == kBullEnable - kBullFirst) {
    checked = (mask & candle::kEnable) != 0;
  } else if (rel != kBullSelectAll - kBullFirst && rel != kBullDeselectAll - kBullFirst) {
    // Unused commands of a range are greyed but reported as handled. Select all and deselect all
    // skip this branch and stay enabled even when the direction is off.
    enabled = false;
  }
  return true;
}

void GraphLabelReversals::OnUpdateLabelContextRange(AxisCmdUI& ui) const {
  bool enabled = false, checked = false;
  if (!OnUpdateLabelContextRange(ui.Id(), enabled, checked)) return;
  ui.SetCheck(checked ? 1 : 0);
  // The EMA entry gets its check mark only; its enabled state is left as the menu has it.
  if (ui.Id() != kEMA) ui.Enable(enabled);
}
