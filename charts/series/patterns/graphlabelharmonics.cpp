// Harmonics label: zigzag trigger, tolerances, kinds, display options, styles, legend, page, menu
// 4072 and paste.
#include <wx/menu.h>

#include <algorithm>
#include <cstdio>

#include "charts/model/axismenus.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/series/patterns/graphdseriesharmonics.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/gdirecords.h"

using plat::iequals;

namespace {

// Marks the property-page items that belong to this label. LatchWithZypropsWnd hands it to
// PageHead for the attributes given to its items, and UpdateGridProps looks for it to tell them
// from items it must pass on to GraphLabel.
constexpr wchar_t kMarkerHarmonics[] = L"$LabelHarmonics";
constexpr UINT kSwitchFirst = 33655;
// The bullish and bearish blocks share one layout, counted from their first command: eight kinds
// at 0 to 7, HaS at 8, select all at 12, deselect all at 13 and enable at 14. The handlers use the
// bullish differences for both directions, so a command moved in one block must move in the other
// too.
constexpr UINT kBullFirstHarmonics = 33661, kBullHaS = 33669, kBullSelectAllHarmonics = 33673, kBullDeselectAllHarmonics = 33674,
               kBullEnableHarmonics = 33675;
constexpr UINT kBearFirstHarmonics = 33676, kBearHaS = 33684, kBearSelectAllHarmonics = 33688, kBearDeselectAllHarmonics = 33689,
               kBearEnableHarmonics = 33690;
// The distance from kLimitHigh is used as a bit number for the first three, so they must stay
// consecutive and in this order. The update handler also treats all five as one unbroken range.
constexpr UINT kLimitHigh = 33691, kZigZagLine = 33692, kLimitLow = 33693, kAbsolute = 33694, kPercentage = 33695;
constexpr UINT kPropertiesHarmonics = 33699;
// Bits 1 to 8, one for each kind that can be switched. Bit 0 of the same mask enables the whole
// direction and is left out here, so select all and deselect all don't touch it.
constexpr std::uint32_t kKindBits = 0x1FE;
const wchar_t* const kTagsHarmonics[3] = {L"Harmonics-A", L"Harmonics-B", L"Harmonics-C"};
const wchar_t* const kKindTexts[9] = {L"Gartley", L"Butterfly", L"Bat",        L"Crab", L"Shark",
                                      L"Cypher",  L"AB=CD",     L"Pattern5-0", L"HaS"};

// GDI takes a LOGPEN's width from x and ignores y, so y stays 0. The colour has red in its low
// byte, which makes 0x00FF00 green.
LOGPEN Pen(UINT style, int width, std::uint32_t colour) { return LOGPEN{style, {width, 0}, colour}; }

// The command's direction (1 bullish, 2 bearish) and its place from the direction's first command.
int Direction(UINT command, UINT& rel) {
  // The comma expression stores the place in rel and yields the direction. Command 33678, for
  // example, lies in the bearish block and gives rel 2 and direction 2. Outside both blocks rel is
  // left alone and the result is 0, so callers can test the direction in an if.
  if (command >= kBullFirstHarmonics && command <= kBullEnableHarmonics) return rel = command - kBullFirstHarmonics, 1;
  if (command >= kBearFirstHarmonics && command <= kBearEnableHarmonics) return rel = command - kBearFirstHarmonics, 2;
  return 0;
}

}  // namespace

GraphLabelHarmonics::GraphLabelHarmonics(GraphDSeriesHarmonics* series)
    : GraphLabelPatterns(series, L"Harmonics", kTagsHarmonics, 24020),
      m_penBull(Pen(0, 1, 0x00FF00)),
      m_penBear(Pen(0, 0, 0)),
      m_zigFont(DefaultBoxFont()),
      m_zigBoxPen(Pen(0, 1, 0)),
      m_zigLinePen(Pen(1, 2, 0)) {
  m_strDisplay = L"Harmonics";
}

GraphLabelHarmonics::~GraphLabelHarmonics() = default;

// Null when the label's series is of another type; callers test the result before use.
GraphDSeriesHarmonics* GraphLabelHarmonics::Series() const { return dynamic_cast<GraphDSeriesHarmonics*>(GetDSeries()); }

void GraphLabelHarmonics::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  DeclareOwnNode(root, parent);
  // Moves a value stored under the former key to the bullish one. It must come before the
  // DeclareItem for HToolBullish, since once that key exists the condition fails and the old value
  // would not be carried over.
  if (m_nodeOwn.Exists(L"Harmonics") && !m_nodeOwn.Exists(L"HToolBullish"))
    QevmsgRefactor_Rename(m_nodeOwn, L"Harmonics", L"HToolBullish");
  // No holder is bound to these two keys; ZigZagXApc below is the one trigger for both directions.
  m_nodeOwn.Delete(L"BullishXApc");
  m_nodeOwn.Delete(L"BearishXApc");
  // Each holder offers its current value to DeclareItem and is then bound to the item that comes
  // back. The property page works on these bound items through Item().
  m_bull.Bind(m_nodeOwn.DeclareItem(L"HToolBullish", m_bull));
  m_bear.Bind(m_nodeOwn.DeclareItem(L"HToolBearish", m_bear));
  m_trigger.Bind(m_nodeOwn.DeclareItem(L"ZigZagXApc", m_trigger));
  m_bullTol.Bind(m_nodeOwn.DeclareItem(L"BullishOSpc", m_bullTol));
  m_bearTol.Bind(m_nodeOwn.DeclareItem(L"BearishOSpc", m_bearTol));
  m_options.Bind(m_nodeOwn.DeclareItem(L"ZigZagOptions", m_options));
  m_penBull.Bind(m_nodeOwn.DeclareItem(L"PenBull", m_penBull));
  m_penBear.Bind(m_nodeOwn.DeclareItem(L"PenBear", m_penBear));
  BindBoxStyles();
}

int GraphLabelHarmonics::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  if (!f.r_Attr().Exists(kMarkerHarmonics)) return GraphLabel::UpdateGridProps(item, code);
  const wchar_t* name = f.c_name();
  // The empty body is intended: each call takes the item if the name is its own, and the || chain
  // stops at the first that does.
  if (Take(name, L"PenBull", m_penBull, item) || Take(name, L"PenBear", m_penBear, item) ||
      TakeBoxStyle(name, item) || Take(name, L"ZigZagXApc", m_trigger, item) ||
      Take(name, L"BullishOSpc", m_bullTol, item) || Take(name, L"BearishOSpc", m_bearTol, item)) {
  }
  // Reached for every marked item, whether or not a name matched. Unlike Changed, it does not call
  // RecalcLayout itself.
  if (GraphDSeriesHarmonics* s = Series()) s->SetNegateMask(0, SERIES_RECALC_DATA);
  return 1;
}

void GraphLabelHarmonics::PasteGridProps(QevmsgField& field, int flag) {
  // Nothing is changed unless the field is a label node and passes IsOwnCopy, so a copy from
  // another kind of label is dropped before the first Paste.
  if (!iequals(field.c_name(), L"GraphLabel") || !IsOwnCopy(field)) return;
  Paste(field, L"HToolBullish", m_bull);
  Paste(field, L"HToolBearish", m_bear);
  Paste(field, L"ZigZagXApc", m_trigger);
  Paste(field, L"PenBull", m_penBull);
  Paste(field, L"PenBear", m_penBear);
  PasteBoxStyles(field);
  if (GraphDSeriesHarmonics* s = Series()) s->SetNegateMask(0, SERIES_RECALC_DATA);
  GraphLabel::PasteGridProps(field, flag);
}

std::vector<std::wstring> GraphLabelHarmonics::LegendLines() const {
  std::vector<std::wstring> lines;
  lines.push_back(plat::wformat(L"%s%c XA(%.1f%%)", m_strTag.c_str(), MakeEAsummary(), TriggerPc()));
  // A direction gets its line only when it is enabled and has at least one kind chosen. A mask of
  // 0x1 is enabled but empty and adds nothing; 0x3 adds the line with the tolerance.
  if ((BullMask() & 1u) && (BullMask() & kKindBits)) lines.push_back(plat::wformat(L"Bullish(%.1f)", BullTolPc()));
  if ((BearMask() & 1u) && (BearMask() & kKindBits)) lines.push_back(plat::wformat(L"Bearish(%.1f)", BearTolPc()));
  return lines;
}

void GraphLabelHarmonics::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (!(StateFlags() & 0x201u)) return;
  GraphLabel::DoDraw(dc, gr);
  const plat::FontHandle font = LabelFont(dc);
  // Without a font the method leaves before m_rect is touched, so the label keeps its former
  // rectangle.
  if (!font) return;
  const plat::ARGB colour = COLORREF2ARGB(GetLabelFont().textColor);
  // The lines are stacked from the top left corner, y moving down by each measured height while
  // right keeps the widest line. The rectangle is written back after the loop because m_rect.left
  // and m_rect.top are the anchor while drawing.
  int y = m_rect.top, right = m_rect.left;
  for (const std::wstring& line : LegendLines()) {
    DoDraw_String(gr, line, CPoint{m_rect.left, y}, font, colour);
    const CRect box = GDIp_MeasureString(gr, line, font);
    right = std::max(right, m_rect.left + box.Width());
    y += box.Height();
  }
  m_rect.right = right;
  m_rect.bottom = y;
}

CMFCPropertyGridProperty* GraphLabelHarmonics::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                   CMFCPropertyGridProperty* parent) {
  if (!pane) return parent;
  QevmsgField marker(L"attrs");
  // These attributes go with every item added below; without the marker in them UpdateGridProps
  // would send the edits to the base class.
  QevmsgAttr* attrs = PageHead(pane, parent, marker, L"Harmonics Overlay Label", kMarkerHarmonics,
                               L"External (Harmonics) web references", L"Harmonics Overlay, external web reference URL's");
  CMFCPropertyGridProperty* calc =
      pane->AddGroup_HEADING(parent, L"Calculations", L"Harmonic overlay calculation parameters");
  pane->AddItem(calc, m_trigger.Item(), L"Trigger (XA) Percent",
                L"Bullish and Bearish XA percentage variation trigger, usually 7.5pc", attrs);
  pane->AddItem(calc, m_bullTol.Item(), L"Bullish Tolerance Percent",
                L"Bullish tolerance percentage variation or overshoot, usually 5.0pc", attrs);
  pane->AddItem(calc, m_bearTol.Item(), L"Bearish Tolerance Percent",
                L"Bearish tolerance percentage variation or overshoot, usually 5.0pc", attrs);
  CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(parent, L"Cosmetics", L"Harmonics overlay display cosmetics");
  pane->AddItem_PEN(cos, m_penBull.Item(), L"Pen Bullish", L"Pen used to annotate the bullish Harmonics path", attrs);
  pane->AddItem_BRUSHcrx(cos, m_brushBull.Item(), L"Brush Bullish",
                         L"Brush used to fill the bullish Harmonics background", attrs);
  pane->AddItem_PEN(cos, m_penBear.Item(), L"Pen Bearish", L"Pen used to annotate the bearish Harmonics path", attrs);
  pane->AddItem_BRUSHcrx(cos, m_brushBear.Item(), L"Brush Bearish",
                         L"Brush used to paint the bearish Harmonics ellipse background", attrs);
  LatchWithZypropsWnd_Common(pane, parent);
  return parent;
}

// --- menu ------------------------------------------------------------------------------------------

std::vector<LabelMenuItem> GraphLabelHarmonics::ContextMenu() const {
  std::vector<LabelMenuItem> rows;
  // Shows just the row of the label's own tag, A, B or C, with the command that matches its place
  // in the tag table.
  for (int i = 0; i < 3; ++i)
    if (iequals(m_strTag, kTagsHarmonics[i])) rows.push_back({kTagsHarmonics[i], kSwitchFirst + static_cast<UINT>(i), 0});
  rows.push_back({nullptr, 0, 0});
  rows.push_back({L"Bullish", 1, 0});
  rows.push_back({L"Bearish", 2, 0});
  rows.push_back({nullptr, 0, 0});
  rows.push_back({L"Limit High", kLimitHigh, 1});
  rows.push_back({L"ZigZag Line", kZigZagLine, 1});
  rows.push_back({L"Limit Low", kLimitLow, 1});
  rows.push_back({nullptr, 0, 0});
  rows.push_back({L"Absolute", kAbsolute, 2});
  rows.push_back({L"Percentage", kPercentage, 2});
  rows.push_back({nullptr, 0, 0});
  rows.push_back({L"Copy", 33182, 0});
  rows.push_back({L"Paste", 33183, 0});
  rows.push_back({nullptr, 0, 0});
  rows.push_back({L"Properties", kPropertiesHarmonics, 0});
  return rows;
}

wxMenu* GraphLabelHarmonics::DoContextMenu(wxWindow*, const CPoint&) {
  // MenuFromRows calls back with the direction to build each pop-up. The kinds get consecutive
  // commands from the direction's first, which is what lets Direction turn a command back into a
  // place. HaS, the ninth, lands on place 8.
  return MenuFromRows(ContextMenu(), [](bool bullish) {
    const UINT first = bullish ? kBullFirstHarmonics : kBearFirstHarmonics;
    MaskEntry kinds[9];
    for (UINT i = 0; i < 9; ++i) kinds[i] = {kKindTexts[i], first + i};
    return MaskPopup(kinds, bullish ? kBullSelectAllHarmonics : kBearSelectAllHarmonics, bullish ? kBullDeselectAllHarmonics : kBearDeselectAllHarmonics,
                     bullish ? kBullEnableHarmonics : kBearEnableHarmonics);
  });
}

// Common end of a menu change: repaints the parent, then marks the series and recalculates it at
// once.
void GraphLabelHarmonics::Changed() {
  InvalidateParentWnd();
  if (GraphDSeriesHarmonics* s = Series()) {
    s->SetNegateMask(0, SERIES_RECALC_DATA);
    s->RecalcLayout(SERIES_RECALC_DATA, 1);
  }
}

void GraphLabelHarmonics::OnLabelContextRange(UINT command) {
  UINT rel = 0;
  if (const int dir = Direction(command, rel)) {
    // One set of branches serves both directions through this reference. Place 2, Bat, flips bit 3
    // (0x8), because bit 0 is taken by the enable switch.
    ZYPDWORD& mask = dir == 1 ? m_bull : m_bear;
    if (rel <= 7)
      mask = mask.Get() ^ (1u << (rel + 1));
    else if (rel == kBullEnableHarmonics - kBullFirstHarmonics)
      mask = mask.Get() ^ 1u;
    else if (rel == kBullSelectAllHarmonics - kBullFirstHarmonics)
      mask = mask.Get() | kKindBits;
    else if (rel == kBullDeselectAllHarmonics - kBullFirstHarmonics)
      mask = mask.Get() & ~kKindBits;
    else
      return;  // "HaS" and the unused commands
  } else if (command == kLimitHigh || command == kZigZagLine || command == kLimitLow) {
    // Limit Low is 2 past kLimitHigh, so it flips 0x4; the three switches are independent of each
    // other.
    m_options = m_options.Get() ^ (1u << (command - kLimitHigh));
  } else if (command == kAbsolute || command == kPercentage) {
    // Clears both bits before setting one, so that absolute and percentage are never on together
    // after a choice here.
    m_options = (m_options.Get() & ~0x18u) | (command == kAbsolute ? 0x8u : 0x10u);
  } else {
    // Other commands, Properties among them, leave without a repaint or a recalculation.
    return;
  }
  Changed();
}

bool GraphLabelHarmonics::OnUpdateLabelContextRange(UINT command, bool& enabled, bool& checked) const {
  enabled = false;
  checked = false;
  UINT rel = 0;
  if (const int dir = Direction(command, rel)) {
    const std::uint32_t mask = dir == 1 ? BullMask() : BearMask();
    if (rel <= 7) {
      // Uses the same shift as the command handler. Kinds are greyed while their direction is off
      // but keep their check mark, so the choice stays visible.
      checked = (mask & (1u << (rel + 1))) != 0;
      enabled = (mask & 1u) != 0;
    } else if (rel == kBullEnableHarmonics - kBullFirstHarmonics) {
      checked = (mask & 1u) != 0;
      enabled = true;
    } else if (rel == kBullSelectAllHarmonics - kBullFirstHarmonics || rel == kBullDeselectAllHarmonics - kBullFirstHarmonics) {
      // Select all and deselect all work even with the direction off. HaS and the unused places
      // match no branch and stay greyed, though the command still counts as handled.
      enabled = true;
    }
    return true;
  }
  if (command >= kLimitHigh && command <= kPercentage) {
    const std::uint32_t bit = command <= kLimitLow ? 1u << (command - kLimitHigh) : command == kAbsolute ? 0x8u : 0x10u;
    checked = (Options() & bit) != 0;
    enabled = true;
    return true;
  }
  // False tells the caller to leave the menu entry as it is.
  return false;
}

void GraphLabelHarmonics::OnUpdateLabelContextRange(AxisCmdUI& ui) const {
  bool enabled = false, checked = false;
  if (!OnUpdateLabelContextRange(ui.Id(), enabled, checked)) return;
  // This pair is an exclusive choice and is shown with radio marks; the other entries get check
  // marks.
  if (ui.Id() == kAbsolute || ui.Id() == kPercentage)
    ui.SetRadio(checked ? 1 : 0);
  else
    ui.SetCheck(checked ? 1 : 0);
  ui.Enable(enabled);
}
