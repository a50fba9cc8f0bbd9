// Signal-line label: the line's settings, legend line, property pages and menu.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/storedrecord.h"
#include "charts/series/base/graphdseriessignal.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

using plat::iequals;

namespace {

// With lbStyle 0, a solid brush, GDI ignores lbHatch; the 3 counts only once the style is changed
// to a hatched one.
LOGBRUSHcrx Brush(COLORREF colour) {
  LOGBRUSHcrx b{};
  b.lb.lbStyle = 0;
  b.lb.lbColor = colour;
  b.lb.lbHatch = 3;
  b.opacity = 40;
  b.enabled = 1;
  return b;
}

// Attribute name that LatchWithZypropsWnd_Signal hands to its property rows and UpdateGridProps
// looks for. Both must use the same string, or edits of these rows go to the base class.
constexpr const wchar_t* kMarker = L"$LabelSignal";

}  // namespace

GraphLabelSignal::GraphLabelSignal(GraphDSeriesSignal* series)
    : GraphLabel(series, L"Signal", nullptr),
      m_penSignal(LOGPEN{0, {1, 0}, 0x0000FF}),
      m_brushShort(Brush(0x0000FF)),
      m_brushLong(Brush(0x80FF80)) {
  m_nOrder = 25000;
}

GraphLabelSignal::~GraphLabelSignal() = default;

// Clamps on reading as well as in SetPeriods, because a bound tree can leave 0 in the field
// without passing through the setter. A stored 0 reads as 1.
std::uint32_t GraphLabelSignal::GetPeriods() const { return std::max<std::uint32_t>(1, m_nPeriods.Get()); }

void GraphLabelSignal::SetPeriods(std::uint32_t n) { m_nPeriods = std::max<std::uint32_t>(1, n); }

// Seats the label's own node once, lets the base declare its items under it, then declares each
// setting with its current value and binds the field to the item returned. The check for 0 has to
// follow the binding, since that value comes from the tree.
void GraphLabelSignal::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  if (!m_nodeSignal.IsField()) m_nodeSignal.Seat(parent.DeclareItem(m_strTag.c_str(), QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeSignal);
  m_nSignalType.Bind(m_nodeSignal.DeclareItem(L"SignalType", m_nSignalType));
  m_nPeriods.Bind(m_nodeSignal.DeclareItem(L"Periods", m_nPeriods));
  m_penSignal.Bind(m_nodeSignal.DeclareItem(L"PenSignal", m_penSignal));
  m_brushLong.Bind(m_nodeSignal.DeclareItem(L"BrushLong", m_brushLong));
  m_brushShort.Bind(m_nodeSignal.DeclareItem(L"BrushShort", m_brushShort));
  if (m_nPeriods.Get() == 0) SetPeriods(1);  // an older tree may hold 0
}

// Takes settings only from a GraphLabel record whose value is Signal. Another name is ignored
// silently, another kind of label is reported on stdout, and neither changes a setting.
void GraphLabelSignal::PasteGridProps(QevmsgField& field, int flag) {
  if (!iequals(field.c_name(), L"GraphLabel")) return;
  if (!iequals(field.c_wstr(), L"Signal")) {
    std::fwprintf(stdout, L"GraphLabelSignal: not a signal label: %ls=%ls\n", field.c_name(), field.c_wstr());
    return;
  }
  for (const wchar_t* name : {L"BrushLong", L"BrushShort", L"PenSignal"}) {
    const QevmsgField from = field.SelectObject(name);
    if (!from.IsField()) continue;
    if (iequals(name, L"BrushLong"))
      m_brushLong.Set(RecordOf<LOGBRUSHcrx>(from.c_data()));
    else if (iequals(name, L"BrushShort"))
      m_brushShort.Set(RecordOf<LOGBRUSHcrx>(from.c_data()));
    else
      m_penSignal.Set(RecordOf<LOGPEN>(from.c_data()));
  }
  // The zero check follows the base's paste, so a period count of 0 left by any earlier step ends
  // as 1.
  GraphLabel::PasteGridProps(field, flag);
  if (m_nPeriods.Get() == 0) SetPeriods(1);
}

// Applies one edited row. Rows without the marker go to the base; marked rows are matched by item
// name, ignoring case. Returns 1 when a marked row was handled and 0 when its name is unknown.
int GraphLabelSignal::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  if (!f.r_Attr().Exists(kMarker)) return GraphLabel::UpdateGridProps(item, code);
  const wchar_t* name = f.c_name();
  const QevmsgData& d = item.c_data();
  if (iequals(name, L"BrushShort")) {
    // When the edited item is the bound one, the setting already holds the edit and is not written
    // again.
    if (!m_brushShort.Item().IsSame(item)) m_brushShort.Set(RecordOf<LOGBRUSHcrx>(d));
  } else if (iequals(name, L"BrushLong")) {
    if (!m_brushLong.Item().IsSame(item)) m_brushLong.Set(RecordOf<LOGBRUSHcrx>(d));
  } else if (iequals(name, L"PenSignal")) {
    if (!m_penSignal.Item().IsSame(item)) m_penSignal.Set(RecordOf<LOGPEN>(d));
  } else if (iequals(name, L"Periods")) {
    // The edited item may be the bound one itself: clamp either way.
    SetPeriods(d.c_uint());
    // Of the settings handled here only the period count asks the series for a new layout; pen and
    // brush edits do not.
    if (GraphDSeriesSignal* s = Series()) s->RecalcLayout(2, 1);
  } else {
    return 0;
  }
  return 1;
}

// --- legend ----------------------------------------------------------------------------------

void GraphLabelSignal::DoDraw(CDC* dc, plat::Graphics& gr) {
  // Either bit, 0x200 or 0x001, is enough: state 0x200 draws and state 0x002 does not.
  if (!(StateFlags() & 0x201u)) return;
  SafeCDC guard(dc);
  switch (m_nSignalType.Get()) {
    case 2: DoDraw_SignalEMA(dc, gr); break;
    case 1: DoDraw_SignalSMA(dc, gr); break;
    default: break;
  }
}

// Any type other than 1 is titled EMA. Type 1 with 15 periods gives Signaline, the character from
// MakeEAsummary, then (SMA,15).
std::wstring GraphLabelSignal::LegendText() const {
  const wchar_t* fmt = m_nSignalType.Get() == 1 ? L"Signaline%lc(SMA,%i)" : L"Signaline%lc(EMA,%i)";
  return plat::wformat(fmt, MakeEAsummary(), static_cast<int>(GetPeriods()));
}

void GraphLabelSignal::DoDraw_SignalEMA(CDC* dc, plat::Graphics& gr) { DoDraw_Legend(dc, gr); }
void GraphLabelSignal::DoDraw_SignalSMA(CDC* dc, plat::Graphics& gr) { DoDraw_Legend(dc, gr); }

// Repeats DoDraw's state test, so the EMA and SMA entries also hold to it when called directly.
// The value is drawn in the pen's colour, matching the line.
void GraphLabelSignal::DoDraw_Legend(CDC* dc, plat::Graphics& gr) {
  if (!(StateFlags() & 0x201u)) return;
  const plat::FontHandle font = LabelFont(dc);
  if (!font) return;
  DoDraw_TitleValue(gr, font, LegendText(), COLORREF2ARGB(GetLabelFont().textColor),
                    plat::wformat(L"%.2f", m_dLastSignal), COLORREF2ARGB(m_penSignal.Get().lopnColor));
}

// --- menu ------------------------------------------------------------------------------------

std::span<const LabelMenuItem> GraphLabelSignal::ContextMenu() {
  // Static, because the returned span points into it. In MakeLabelMenu a zero command becomes a
  // separator, mark 1 a check item and mark 2 a radio item; the separators keep SMA and EMA a
  // radio group of their own.
  static const LabelMenuItem kMenu[] = {
      {L"Signal Line", ID_SIGNAL_LINE, 1},
      {nullptr, 0, 0},
      {L"SMA Signaline", ID_SIGNAL_SMA, 2},
      {L"EMA Signaline", ID_SIGNAL_EMA, 2},
      {nullptr, 0, 0},
      {L"Copy", 33182, 0},
      {L"Paste", 33183, 0},
      {nullptr, 0, 0},
      {L"Properties", 32991, 0},
  };
  return kMenu;
}

void GraphLabelSignal::OnLabelContextRange(UINT command) {
  if (command == ID_SIGNAL_LINE) {
    if (GraphDSeriesSignal* s = Series()) s->OnDSeriesContextRange(command);
    return;
  }
  if (command == ID_SIGNAL_EMA)
    m_nSignalType = 2;
  else if (command == ID_SIGNAL_SMA)
    m_nSignalType = 1;
  else
    return;
  // Reached only after a type command; the signal-line switch was passed to the series above, and
  // other commands have returned without change.
  if (GraphDSeriesSignal* s = Series()) s->SetRecalcMask(0x10000902, 0);
  InvalidateParentWnd();
}

// The result tells whether the command is known here, and checked carries its mark. Without a
// series the signal-line command answers false.
bool GraphLabelSignal::OnUpdateLabelContextRange(UINT command, bool& checked) const {
  checked = false;
  if (command == ID_SIGNAL_LINE) {
    const GraphDSeriesSignal* s = Series();
    return s && s->OnUpdateDSeriesContextRange(command, checked);
  }
  if (command == ID_SIGNAL_EMA) {
    checked = m_nSignalType.Get() == 2;
    return true;
  }
  if (command == ID_SIGNAL_SMA) {
    checked = m_nSignalType.Get() == 1;
    return true;
  }
  return false;
}

// --- pages -----------------------------------------------------------------------------------

CMFCPropertyGridProperty* GraphLabelSignal::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                               CMFCPropertyGridProperty* parent) {
  // A type other than 1 or 2 is stored as 2 before the page is chosen, so page and setting agree:
  // a stored 0 opens the EMA page and stays 2.
  const std::int32_t type = m_nSignalType.Get();
  if (type != 1 && type != 2) m_nSignalType = 2;
  return m_nSignalType.Get() == 2 ? LatchWithZypropsWnd_SignalEMA(pane, parent)
                                   : LatchWithZypropsWnd_SignalSMA(pane, parent);
}

CMFCPropertyGridProperty* GraphLabelSignal::LatchWithZypropsWnd_Signal(CZypropertiesWnd* pane,
                                                                      CMFCPropertyGridProperty* parent, bool ema) {
  if (!pane) return parent;
  pane->SetComboTag(L"Signaline Overlay Label");
  CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(
      parent, L"External Signaline web references",
      ema ? L"Exponential Moving Average (EMA) Overlay, external web reference URL's"
          : L"Simple Moving Average (SMA) Overlay, external web reference URL's");
  LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, ema ? L"EMAnnn" : L"SMAnnn");
  if (refs) refs->SetExpanded(false);
  // The attributes live in this local field, so attrs is valid only until the method returns. The
  // common rows at the end are added without them, which leaves their edits to the base class.
  QevmsgField marker(L"attrs");
  marker.r_Attr().DeclareItem(kMarker, QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  CMFCPropertyGridProperty* cos =
      pane->AddGroup_HEADING(parent, L"Cosmetics",
                             ema ? L"Exponential Moving Average (EMA) overlay cosmetic parameters"
                                 : L"Simple Moving Average (SMA) overlay cosmetic parameters");
  pane->AddItem_PEN(cos, m_penSignal.Item(), L"Pen Signal",
                    ema ? L"Pen used to draw the calculated EMA signal line"
                        : L"Pen used to draw the calculated SMA signal line",
                    attrs);
  pane->AddItem_BRUSHcrx(cos, m_brushLong.Item(), L"Brush Long",
                         L"Brush used to fill regions between the calculated Signaline > Oscillator or Indicator "
                         L"values.  Regions in which long positions are usually taken.",
                         attrs);
  pane->AddItem_BRUSHcrx(cos, m_brushShort.Item(), L"Brush Short",
                         L"Brush used to fill regions between the calculated Oscillator or Indicator > Signaline "
                         L"values.  Regions in which short positions are usually taken.",
                         attrs);
  CMFCPropertyGridProperty* calc = pane->AddGroup_HEADING(
      parent, L"Calculations",
      ema ? L"Exponential Moving Average (EMAnnn) signal overlay calculation parameters"
          : L"Simple Moving Average (SMA) signal overlay calculation parameters");
  // The shown title is free text: UpdateGridProps matches the item's declared name, Periods, not
  // the words Signal periods.
  pane->AddItem(calc, m_nPeriods.Item(), L"Signal periods",
                ema ? L"Exponential periods over which Signal line is averaged (20) daily, weekly, monthly or yearly"
                    : L"Simple Moving Average periods over which Signal line is averaged (15) daily, weekly, monthly "
                      L"or yearly",
                attrs);
  LatchWithZypropsWnd_Common(pane, parent);
  return parent;
}
