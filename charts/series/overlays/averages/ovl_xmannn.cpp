// The single moving averages: tags, the series (bars, averages per unit, smoothing, drawing,
// scripts) and the label (settings, pen with the manager's list, menu, copy and paste).
#include "charts/series/overlays/averages/ovl_xmannn.h"
#include "charts/model/graphstatics.h"

#include <array>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <map>
#include <memory>

#include <wx/app.h>
#include <wx/utils.h>

#include "charts/model/axismenus.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphform.h"
#include "charts/model/graphformat.h"
#include "charts/series/overlays/kernels/ovlkernels.h"
#include "charts/series/overlays/rows/ovl_rows.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/texthelpers.h"
#include "platform/canvas.h"

using plat::iequals;
using seriescalc::IsMissing;

namespace {

constexpr UINT kSmaOwn = 33380, kEmaOwn = 33480;  // first id of each kind's pop-up
// These ids are common to both kinds and lie outside the two id blocks, so OnLabelContextRange has
// to test copy and paste before it works out an offset.
constexpr UINT kCopyXma = 33182, kPasteXma = 33183, kPropertiesXma = 32991;
constexpr std::uint32_t kRelease = 2849;

// Offsets from the kind's first id.
enum : UINT { kOwn = 0, kSmoothing = 1, kYearly = 2, kQuarterly = 3, kMonthly = 4, kWeekly = 5, kDaily = 6 };

// The first text is a placeholder: OnUpdateLabelContextRange replaces it with the label's tag,
// such as SMA050d. The ids are built from the offsets above, which the handlers turn back into a
// unit.
const LabelMenuItem kSmaMenu[] = {
    {L"SMAnnn", kSmaOwn, 1},         {nullptr, 0, 0},         {L"Smoothing", kSmaOwn + kSmoothing, 1},
    {nullptr, 0, 0},                 {L"Yearly", kSmaOwn + kYearly, 1}, {L"Quarterly", kSmaOwn + kQuarterly, 1},
    {L"Monthly", kSmaOwn + kMonthly, 1}, {L"Weekly", kSmaOwn + kWeekly, 1}, {L"Daily", kSmaOwn + kDaily, 1},
    {nullptr, 0, 0},                 {L"Copy", kCopyXma, 0},     {L"Paste", kPasteXma, 0},
    {nullptr, 0, 0},                 {L"Properties", kPropertiesXma, 0}};
const LabelMenuItem kEmaMenu[] = {
    {L"EMAnnn", kEmaOwn, 1},         {nullptr, 0, 0},         {L"Smoothing", kEmaOwn + kSmoothing, 1},
    {nullptr, 0, 0},                 {L"Yearly", kEmaOwn + kYearly, 1}, {L"Quarterly", kEmaOwn + kQuarterly, 1},
    {L"Monthly", kEmaOwn + kMonthly, 1}, {L"Weekly", kEmaOwn + kWeekly, 1}, {L"Daily", kEmaOwn + kDaily, 1},
    {nullptr, 0, 0},                 {L"Copy", kCopyXma, 0},     {L"Paste", kPasteXma, 0},
    {nullptr, 0, 0},                 {L"Properties", kPropertiesXma, 0}};

// The null test makes a node without a text value count as no match.
bool Matches(const wchar_t* text, const wchar_t* pattern, int nocase) {
  return text && CString_Wildcard(CString(text), pattern, nocase);
}

// A pasted tree of either kind.
bool IsAverageTree(const QevmsgField& tree) {
  // The node's name says that it is a label, and its value carries the tag that tells an average
  // from other labels. Both kinds are accepted, so settings can pass between simple and
  // exponential averages.
  const wchar_t* v = tree.c_wstr();
  return iequals(tree.c_name(), L"GraphLabel") && (Matches(v, L"SMA#*", 0) || Matches(v, L"EMA#*", 0));
}

// Weekday of a serial date (day 0, 30 December 1899, was a Saturday): 0 Sunday .. 6 Saturday;
// -1 for a date that is no calendar day.
int Weekday(double date) {
  // The condition is written as a negated range so that a NaN, for which both comparisons fail, is
  // rejected as well.
  if (!(date > -657435.0 && date < 2958466.0)) return -1;  // years 100 to 9999
  const long day = static_cast<long>(std::floor(date));
  // The added 7 lifts the negative remainders of days before day 0, and the 6 shifts day 0 to
  // Saturday. Day 0 gives 6, day 1 gives 0 (Sunday) and day -1 gives 5 (Friday).
  return static_cast<int>(((day % 7) + 7 + 6) % 7);
}

// Gives the log lines of GetValue_d a readable name also for a unit outside 1 to 5.
const wchar_t* UnitName(int unit) {
  return unit >= 1 && unit <= 5 ? GraphLabelxMAnnn::UnitNodeName(unit) : L"PUnits?";
}

}  // namespace

// --- tags ------------------------------------------------------------------------------------

wchar_t GraphLabelxMAnnn::UnitLetter(int unit) {
  // The inverse of UnitOfLetter for 1 to 5. A unit without a letter yields a question mark, which
  // UnitOfLetter turns into 0, so a tag formatted from it does not parse.
  static const wchar_t kLetters[] = L"?yqmwd?";
  return unit >= 0 && unit <= 6 ? kLetters[unit] : L'?';
}

// Small letters alone are known; 0 stands for no unit and is what makes ParseMAnnnTag fail.
int GraphLabelxMAnnn::UnitOfLetter(wchar_t c) {
  switch (c) {
    case L'y': return 1;
    case L'q': return 2;
    case L'm': return 3;
    case L'w': return 4;
    case L'd': return 5;
    default: return 0;
  }
}

// The names are also the node names under which CreateGridProps keeps the pens of a unit, so a
// changed name would no longer find pens stored under the old one.
const wchar_t* GraphLabelxMAnnn::UnitNodeName(int unit) {
  static const wchar_t* const kNames[] = {L"", L"Year", L"Quarter", L"Month", L"Week", L"Day"};
  return unit >= 1 && unit <= 5 ? kNames[unit] : L"";
}

// Kind 1, period 50 and unit 5 give "SMA050d". A kind other than 1 is written as EMA. The tag is
// the key by which the series finds its label and the label its stored pen.
std::wstring GraphLabelxMAnnn::FormatMAnnnTag(int kind, std::uint32_t period, int unit) {
  return plat::wformat(kind == 1 ? L"SMA%03i%lc" : L"EMA%03i%lc", static_cast<int>(period),
                       static_cast<wint_t>(UnitLetter(unit)));
}

std::wstring GraphLabelxMAnnn::FormatMAnnnWildcard(int kind, int unit) {
  return plat::wformat(kind == 1 ? L"SMA#%lc" : L"EMA#%lc", static_cast<wint_t>(UnitLetter(unit)));
}

bool GraphLabelxMAnnn::ParseMAnnnTag(const std::wstring& tag, int& kind, int& period, int& unit) {
  // The outputs are cleared first, but a failure further down can leave kind and period set.
  // Callers have to go by the return value.
  kind = period = unit = 0;
  if (Matches(tag.c_str(), L"SMA#*", 0))
    kind = 1;
  else if (Matches(tag.c_str(), L"EMA#*", 0))
    kind = 2;
  else
    return false;
  // The digits, then one letter (what "%d%lc" reads); anything after the letter is not looked at.
  std::size_t i = 3;
  long value = 0;
  while (i < tag.size() && std::iswdigit(tag[i])) {
    // The cap avoids overflow on a long run of digits and still leaves a number too large to pass:
    // "SMA1234567d" gives 123456, which Factory refuses as above 999.
    if (value < 100000) value = value * 10 + (tag[i] - L'0');
    ++i;
  }
  period = static_cast<int>(value);
  // A tag that ends with its digits names no unit and is refused.
  if (i >= tag.size()) return false;
  unit = UnitOfLetter(tag[i]);
  return unit != 0;
}

namespace {
// The period colours of the averages' default pens, in the library's shared map from load on.
const std::pair<std::int32_t, COLORREF> kPeriodColours[] = {
    {5, 0xB1E2FF},  {10, 0xCC0099}, {15, 0xFFFF8E}, {20, 0xFFFF00},  {25, 0x6BC6FF},
    {40, 0x003250}, {45, 0x3399FF}, {50, 0x0000FF}, {100, 0xCC0099}, {200, 0xFF0000}};
// The customary period colours, darkened in their hue where a line of them would not read on the
// chart's white (3:1).
const auto kReadablePeriodColours = [] {
  std::array<std::pair<std::int32_t, COLORREF>, std::size(kPeriodColours)> out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = {kPeriodColours[i].first, plat::ReadableOn(kPeriodColours[i].second, RGB(255, 255, 255), 3.0)};
  return out;
}();
// The constant exists for its initialiser, which fills the shared map during static
// initialisation. It must stand below kReadablePeriodColours, because the objects of one source
// file are initialised in the order they are declared.
[[maybe_unused]] const bool kPeriodColoursLoaded =
    zcharts::FillColourMapOnce(zcharts::Statics().coloursxMAnnn, kReadablePeriodColours);
}  // namespace

// Builds a solid, opaque pen one pixel wide, coloured by period from the shared map. A period
// without an entry there gets colour 0, which is black.
LOGPENcrx GraphLabelxMAnnn::DefaultPen(std::uint32_t period) {
  const zcharts::PeriodColourMap& kColours = zcharts::Statics().coloursxMAnnn;
  LOGPENcrx pen{};
  pen.lp.lopnStyle = 0;
  pen.lp.lopnWidth.x = 1;
  const auto it = kColours.find(static_cast<std::int32_t>(period));
  pen.lp.lopnColor = it == kColours.end() ? 0 : it->second;
  pen.opacity = 255;
  pen.flag = 1;
  pen.reserved = 0;
  return pen;
}

// --- label -----------------------------------------------------------------------------------

GraphLabelxMAnnn::GraphLabelxMAnnn(GraphDSeriesxMAnnn* series, std::uint32_t period, int unit)
    : GraphLabel(series, series ? series->GetTag().c_str() : FormatMAnnnTag(1, period, unit).c_str(), nullptr),
      m_mask(1u << (unit >= 0 && unit <= 6 ? unit : 0)),
      m_units(unit),
      m_periods(period),
      m_pen(DefaultPen(period)),
      m_kind(series && series->GetCalcType() == 2 ? 2 : 1) {
  m_strObjectType = L"xMAnnnu";
  // The period is added to a base for the kind: a simple average of 50 gets 23050, an exponential
  // one of 20 gets 25020. With periods up to 999 the simple ones stay below the exponential ones
  // and each kind is ordered by period.
  m_nOrder = static_cast<std::int32_t>((m_kind == 1 ? 23000u : 25000u) + period);
}

GraphLabelxMAnnn::~GraphLabelxMAnnn() = default;

int GraphLabelxMAnnn::Kind() const { return m_kind; }

void GraphLabelxMAnnn::CreateGridProps(GraphObject* root, QevmsgField& seriesNode) {
  // A node that was seated earlier is kept; otherwise one named by the tag is declared under the
  // series' node.
  if (!m_node.IsField()) m_node.Seat(seriesNode.DeclareItem(m_strTag.c_str(), QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_node);
  m_mask.Bind(m_node.DeclareItem(L"Mask", m_mask));
  m_units.Bind(m_node.DeclareItem(L"Units", m_units, 1));
  m_periods.Bind(m_node.DeclareItem(L"Periods", m_periods, 1));
  m_skips.Bind(m_node.DeclareItem(L"SkipsLimit", m_skips));
  m_smoothPeriods.Bind(m_node.DeclareItem(L"SmoothPeriods", m_smoothPeriods));
  m_smoothEoD.Bind(m_node.DeclareItem(L"SmoothEoD", m_smoothEoD));
  m_node.Delete(L"SmoothAlpha");
  // The pen is kept in the per-unit list further down, not under this node. MakeCopy puts an item
  // of this name into its clone just for the clipboard.
  m_node.Delete(L"PenMAnnn");
  const int unit = m_units.Get();
  // Sets the bit of the label's own unit, so the line is shown there whatever mask was stored; a
  // daily average (unit 5) sets 32. The range test comes first because shifting by a negative
  // count or by 32 and more is undefined.
  if (unit >= 0 && unit < 32) m_mask = m_mask.Get() | (1u << unit);
  // Stored values outside what the line can be drawn with are brought into range.
  m_smoothPeriods = std::clamp<std::uint32_t>(m_smoothPeriods.Get(), 1, 50);
  if (m_skips.Get() > 12) m_skips = 12;
  // The pen lives with the manager's list of this unit, named by the tag.
  QevmsgField lists = Qevmsg_FindParentAttr(m_node, m_kind == 1 ? L"GraphLabelSMA" : L"GraphLabelEMA");
  // If no such list is found above this node, or the unit is outside 1 to 5, the pen stays
  // unbound: the line is drawn with the pen held in the member, and the properties pane leaves the
  // pen out.
  if (lists.IsField() && unit >= 1 && unit <= 5) {
    QevmsgField list = lists.SelectItem(UnitNodeName(unit));
    if (!list.IsField()) list = lists.DeclareItem(UnitNodeName(unit), QevmsgData(L"", hvx::kWText2));
    // The path is kind, unit, tag, for example GraphLabelSMA, Day, SMA050d. The present pen is
    // handed along when the item is declared, and the member is then tied to that item.
    m_pen.Bind(list.DeclareItem(m_strTag.c_str(), m_pen));
  }
}

int GraphLabelxMAnnn::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  // Tells this label's own items by the marker attribute that LatchWithZypropsWnd attaches to
  // them. Items without it belong to the base label and are handled there.
  if (!f.r_Attr().Exists(L"$LabelMAnnn")) return GraphLabel::UpdateGridProps(item, code);
  const wchar_t* name = f.c_name();
  const QevmsgData& d = item.c_data();
  if (iequals(name, m_strTag.c_str())) {
    // Type and size are tested before the bytes are copied into a pen. Data that fails the test
    // changes nothing, though the item still counts as handled.
    if (hvx::IsBinaryType(d.c_type()) && d.c_size() >= sizeof(LOGPENcrx)) {
      LOGPENcrx p;
      std::memcpy(&p, d.data(), sizeof p);
      // When the edited item is the one the pen is bound to, it needs no second write; the
      // assignment serves an edit that arrives through another item.
      if (!m_pen.Item().IsSame(item)) m_pen = p;
    }
  } else if (iequals(name, L"Units")) {
    m_units = std::clamp(d.c_int(), 0, 5);
  } else if (iequals(name, L"SmoothPeriods")) {
    m_smoothPeriods = static_cast<std::uint32_t>(std::clamp(d.c_int(), 1, 50));
    // The smoothed values are stored in the bars, so a new period needs a recalculation. The pen
    // and the skip limit are read while drawing, and the repaint at the end is enough for them.
    if (GraphDSeries* s = GetDSeries()) s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  } else if (iequals(name, L"SkipsLimit")) {
    m_skips = static_cast<std::uint32_t>(std::clamp(d.c_int(), 0, 12));
  } else {
    return 0;
  }
  InvalidateParentWnd();
  return 1;
}

void GraphLabelxMAnnn::PasteGridProps(QevmsgField& tree, int flag) {
  // Another node is passed over silently, while a label of a different type is reported to the
  // console. In both cases the label stays unchanged.
  if (!iequals(tree.c_name(), L"GraphLabel")) return;
  if (!IsAverageTree(tree)) {
    Qevmsg_fwprintf(stdout, L"GraphLabelxMAnnn: not a moving average label: %s=%s\n", tree.c_name(),
                    tree.c_wstr() ? tree.c_wstr() : L"");
    std::fflush(stdout);
    return;
  }
  // The skip limit is taken over just when the caller sets the flag. OnObjectPaste passes 0, so a
  // paste from the clipboard leaves it alone. Values above 12 become 12.
  if (flag && tree.Exists(L"SkipsLimit"))
    m_skips = std::min<std::uint32_t>(tree.SelectItem(L"SkipsLimit").c_data().c_uint(), 12);
  // Present in trees made by MakeCopy. The pen is checked and copied as in UpdateGridProps, and a
  // tree without one leaves the label's pen as it is.
  if (QevmsgField pen = tree.SelectItem(L"PenMAnnn"); pen.IsField()) {
    const QevmsgData& d = pen.c_data();
    if (hvx::IsBinaryType(d.c_type()) && d.c_size() >= sizeof(LOGPENcrx)) {
      LOGPENcrx p;
      std::memcpy(&p, d.data(), sizeof p);
      m_pen = p;
    }
  }
  if (tree.Exists(L"SmoothPeriods")) {
    // 0 would give the smoothing a weight of 2 and a line that runs away: held as an edit is.
    m_smoothPeriods = static_cast<std::uint32_t>(std::clamp(tree.SelectItem(L"SmoothPeriods").c_int(), 1, 50));
    if (GraphDSeries* s = GetDSeries()) s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  }
  if (tree.Exists(L"SmoothEoD")) m_smoothEoD = tree.SelectItem(L"SmoothEoD").c_data().c_uint();
  // The common cosmetics only: the calculation items stay this label's own.
  QevmsgField copy = tree.Clone();
  // The items are removed from a clone, so the caller's tree stays whole. Those that may be pasted
  // were taken over above; mask, unit and period are dropped here, and the label keeps its own.
  for (const wchar_t* own : {L"Mask", L"Units", L"Periods", L"SkipsLimit", L"SmoothPeriods", L"SmoothEoD", L"PenMAnnn"})
    copy.Delete(own);
  GraphLabel::PasteGridProps(copy, flag);
}

// The pen is not stored under the label's node, so it is added to a clone. PasteGridProps looks
// for it there under the same name.
QevmsgField GraphLabelxMAnnn::MakeCopy() {
  QevmsgField copy = m_node.Clone();
  copy.DeclareItem(L"PenMAnnn", m_pen.c_data());
  return copy;
}

void GraphLabelxMAnnn::OnObjectCopy() {
  QevmsgField copy = MakeCopy();
  // The kind and the tag given here are what OnUpdateObjectPaste and IsAverageTree test before
  // they accept a paste.
  Copy2Clipboard(L"GraphLabel", m_strTag.c_str(), copy);
}

int GraphLabelxMAnnn::OnUpdateObjectPaste(std::wstring* commandText) {
  // The base is called for what it does with the command text. Its result is dropped, because the
  // answer depends on the type copied last: an average of either kind enables the command.
  GraphLabel::OnUpdateObjectPaste(commandText);
  const std::wstring& type = LastCopiedType();
  return LastCopiedKind() == L"GraphLabel" && (Matches(type.c_str(), L"SMA#*", 0) || Matches(type.c_str(), L"EMA#*", 0))
             ? 1
             : 0;
}

void GraphLabelxMAnnn::OnObjectPaste() {
  // The busy cursor needs a running application object, and the pointer allows for none. It ends
  // with the method, on the early return too.
  std::unique_ptr<wxBusyCursor> wait;
  if (wxTheApp) wait = std::make_unique<wxBusyCursor>();
  QevmsgField pasted;
  // The clipboard can hold a label of another type even if the menu entry was enabled, so the tree
  // is checked again before it is used.
  if (!Clipboard2Paste(L"GraphLabel", pasted) || !IsAverageTree(pasted)) return;
  PasteGridProps(pasted, 0);
  InvalidateParentWnd();
}

void GraphLabelxMAnnn::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (!(StateFlags() & 0x201u)) return;
  GraphLabel::DoDraw(dc, gr);
  const plat::FontHandle font = LabelFont(dc);
  if (!font) return;
  const std::wstring title = plat::wformat(L"%s%lc ", m_strTag.c_str(), static_cast<wint_t>(MakeEAsummary()));
  // The value is the last point that DoDraw_SMA drew, which makes it the last one in view and not
  // necessarily the newest bar. A trailing "s", as in 52.31s, says that the smoothed line is
  // shown.
  const std::wstring value = plat::wformat(L"%.2f", m_lastValue) + (m_smoothEoD.Get() ? L"s" : L"");
  LOGPENcrx pen = m_pen.Get();
  DoDraw_TitleValue(gr, font, title, COLORREF2ARGB(GetLabelFont().textColor), value,
                    COLORREF2ARGB(pen.lp.lopnColor));
}

CMFCPropertyGridProperty* GraphLabelxMAnnn::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                               CMFCPropertyGridProperty* parent) {
  if (!pane) return parent;
  const bool simple = m_kind == 1;
  QevmsgField marker(L"attrs");
  // The marker goes with the items added below, and UpdateGridProps looks for it to recognise an
  // edit as its own. An item added without it would be passed to the base label.
  marker.r_Attr().DeclareItem(L"$LabelMAnnn", QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  pane->SetComboTag(plat::wformat(simple ? L"Simple Moving Average (%s) Overlay Label"
                                         : L"Exponential Moving Average (%s) Overlay Label",
                                  m_strTag.c_str())
                        .c_str());
  CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(
      parent, simple ? L"External (SMA) web references" : L"External (EMA) web references",
      simple ? L"Simple Moving Average (SMA) Overlay, external web reference URL's"
             : L"Exponential Moving Average (EMA) Overlay, external web reference URL's");
  if (GraphDSeries* s = GetDSeries()) s->LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, simple ? L"SMAnnn" : L"EMAnnn");
  if (refs) refs->SetExpanded(false);
  CMFCPropertyGridProperty* calc = pane->AddGroup_HEADING(
      parent, L"Calculations",
      simple ? L"Simple Moving Average (SMA) overlay calculation parameters"
             : L"Exponential Moving Average (EMA) overlay calculation parameters");
  pane->AddItem(calc, m_smoothPeriods.Item(), L"Smoothing Periods",
                L"Exponential smoothing periods value 1(minimal), 50(maximum)\nalpha = 2 / (periods + 1)", attrs);
  CMFCPropertyGridProperty* look = pane->AddGroup_HEADING(
      parent, L"Cosmetics",
      simple ? L"Simple Moving Average (SMA) overlay cosmetic parameters"
             : L"Exponential Moving Average (EMA) overlay cosmetic parameters");
  // The pen has an item only after CreateGridProps found the list it belongs to, so the entry is
  // left out when the pen is unbound.
  if (m_pen.Item().IsField())
    pane->AddItem_PENcrx(look, m_pen.Item(), (m_strTag + L" Pen").c_str(),
                         simple ? L"Pen used to draw the Simple Moving Average (SMA), thickness (1-12) pixels"
                                : L"Pen used to draw the Exponential Moving Average (EMA), thickness (1-12) pixels",
                         attrs);
  pane->AddItem(look, m_skips.Item(), L"Datasets Skip Limit",
                simple ? L"When drawing SMAnnnp, skip limit for bars with missing data sets, contiguous, thickness (0 - "
                         L"12) Datasets"
                       : L"When drawing EMAnnnp, skip limit for bars with missing data sets, contiguous, thickness (0 - "
                         L"12) Datasets",
                attrs);
  if (GraphDSeries* s = GetDSeries()) s->LatchWithZypropsWnd_Label(pane, parent);
  LatchWithZypropsWnd_Common(pane, parent);
  return parent;
}

wxMenu* GraphLabelxMAnnn::DoContextMenu(wxWindow*, const CPoint&) {
  return m_kind == 1 ? LoadMenu(kSmaMenu) : LoadMenu(kEmaMenu);
}

bool GraphLabelxMAnnn::OnUpdateLabelContextRange(UINT command, bool& checked, std::wstring* text) const {
  checked = false;
  // Picks the block by the command itself and not by the label's kind. A command outside the
  // exponential block is measured against the simple one, and the next line refuses it if it lies
  // outside that too.
  const UINT first = command >= kEmaOwn && command <= kEmaOwn + kDaily ? kEmaOwn : kSmaOwn;
  if (command < first || command > first + kDaily) return false;
  const GraphDSeries* s = GetDSeries();
  switch (command - first) {
    case kOwn:
      // Replaces the placeholder in the menu with the tag. The caller may pass no text pointer
      // when it wants just the state.
      if (text)
        *text = FormatMAnnnTag(m_kind, m_periods.Get(), m_units.Get());
      checked = s && s->IsObjectEoD();
      return true;
    case kSmoothing: checked = m_smoothEoD.Get() != 0; return true;
    default: {
      // Yearly is bit 1 ... Daily bit 5; a unit is offered only when coarser than the own one.
      const int unit = static_cast<int>(command - first) - 1;
      checked = (m_mask.Get() >> unit) & 1u;
      // The return value enables the entry. For a daily label, Weekly has offset 5 and so unit 4:
      // 5 > 4 enables it. Daily itself gives unit 5 and is greyed, though its tick still shows.
      return m_units.Get() > unit;
    }
  }
}

// Carries the answer of the overload above into the menu's state object. An empty text leaves the
// entry's wording alone.
void GraphLabelxMAnnn::OnUpdateLabelContextRange(AxisCmdUI& ui) const {
  bool checked = false;
  std::wstring text;
  const bool enabled = OnUpdateLabelContextRange(ui.Id(), checked, &text);
  ui.Enable(enabled);
  ui.SetCheck(checked ? 1 : 0);
  if (!text.empty()) ui.SetText(text);
}

void GraphLabelxMAnnn::OnLabelContextRange(UINT command) {
  if (command == kCopyXma) {
    OnObjectCopy();
    return;
  }
  if (command == kPasteXma) {
    OnObjectPaste();
    return;
  }
  const UINT first = command >= kEmaOwn && command <= kEmaOwn + kDaily ? kEmaOwn : kSmaOwn;
  if (command < first || command > first + kDaily) return;
  GraphDSeries* s = GetDSeries();
  switch (command - first) {
    case kOwn:
      if (s) {
        s->ObjectEoD(0);
        // The chart drops the series from its form and releases the reference handed with it.
        if (const std::uint32_t sink = s->RegisterPChartCtrlSink(1)) {
          // The message carries a raw pointer, so a reference is taken before it is posted. If
          // posting fails, nobody will receive that reference, and it is given back at once;
          // otherwise the series could not be freed.
          s->AddRef();
          if (!s->PostZypeerSnc(sink, kRelease, static_cast<std::uint64_t>(m_kind),
                                static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(s))))
            s->Release();
        }
      }
      break;
    // A repaint is enough here: the recalculation stores both the plain and the smoothed value in
    // a bar, and this setting decides which of them is drawn.
    case kSmoothing: m_smoothEoD = m_smoothEoD.Get() ? 0u : 1u; break;
    // Flips the bit of one unit, so a second choice undoes the first. Weekly has offset 5 and
    // toggles bit 4, the bit that DoDraw tests while weekly bars are shown.
    default: m_mask = m_mask.Get() ^ (1u << (command - first - 1)); break;
  }
  InvalidateParentWnd();
}

// --- series ----------------------------------------------------------------------------------

GraphDSeriesxMAnnn::GraphDSeriesxMAnnn(int kind, std::uint32_t period, int unit)
    : GraphDSeries(GraphLabelxMAnnn::FormatMAnnnTag(kind == 2 ? 2 : 1, period, unit).c_str(), kind == 2 ? 2 : 1, 1, 0),
      m_periods(period),
      m_cunits(static_cast<std::uint32_t>(unit)) {
  // The type holds the kind and the period without the unit, SMA050, while the tag also carries
  // the unit letter, SMA050d.
  m_strType = plat::wformat(kind == 2 ? L"EMA%03i" : L"SMA%03i", static_cast<int>(period));
  SetasOverlay(1);
}

GraphDSeriesxMAnnn::~GraphDSeriesxMAnnn() {
  // The label was created with a pointer to this series, so it is taken off the form before the
  // series is gone.
  if (m_pForm) m_pForm->DropLabel(L"*", this);
}

GraphDSeriesxMAnnn* GraphDSeriesxMAnnn::Factory(QevmsgField node) {
  // Builds a series from a stored node whose name is a tag, such as SMA050d. It returns null for a
  // name that does not parse or a period outside 1 to 999, and callers have to test for that.
  int kind = 0, period = 0, unit = 0;
  if (!node.IsField() || !GraphLabelxMAnnn::ParseMAnnnTag(node.c_name(), kind, period, unit)) return nullptr;
  if (period < 1 || period > 999) return nullptr;
  auto* s = new GraphDSeriesxMAnnn(kind, static_cast<std::uint32_t>(period), unit);
  // Seating the node here makes CreateGridProps use it instead of declaring a new one under the
  // parent.
  s->m_node.Seat(node);
  return s;
}

GraphLabelxMAnnn* GraphDSeriesxMAnnn::Label() const {
  // The label is looked up by tag on each call and not kept, so the series holds no pointer that
  // could outlive it. The result is null without a form or when the form has no such label.
  return m_pForm ? dynamic_cast<GraphLabelxMAnnn*>(m_pForm->SelectLabel(GetTag().c_str(), nullptr)) : nullptr;
}

void GraphDSeriesxMAnnn::Normalise() {
  // A calculation type other than 1 or 2 is turned into 1, the simple average, so the code that
  // follows has two kinds to deal with.
  if (GetCalcType() != 1 && GetCalcType() != 2) SetCalcType(1);
}

void GraphDSeriesxMAnnn::CreateGridProps(GraphObject* owner, QevmsgField& parent, const LOGPENcrx* /*pen*/) {
  const bool simple = GetCalcType() != 2;
  // A node seated by Factory is kept. Otherwise one is declared under the tag, with the period as
  // its value.
  if (!m_node.IsField())
    m_node.Seat(parent.DeclareItem(GetTag().c_str(), QevmsgData(static_cast<std::int32_t>(m_periods.Get()))));
  m_node.r_Desc().SetPermissions(4, 0);
  m_node.Delete(L"MAnnn");
  if (simple)
    ZypmsgDesc_WCDelete(parent.r_Desc(), L"DSeriesSMA#");
  else
    ZypmsgDesc_WCDelete(m_node.r_Desc(), L"DSeriesEMA#");
  GraphDSeries::CreateGridProps(owner, m_node);
  m_stateFlags.Bind(m_node.DeclareItem(L"EoD", m_stateFlags.c_data()));
  OvlDefaultAddresses(*this, simple ? L"SMAnnn" : L"EMAnnn", L"https://en.wikipedia.org/wiki/Moving_average",
                      L"https://www.youtube.com/results?search_query=moving+average+stock+chart");
  m_cunits.Bind(m_node.DeclareItem(L"CUnits", m_cunits));
  m_periods.Bind(m_node.DeclareItem(L"MAPeriods", m_periods));
  for (const wchar_t* old :
       {L"DSeriesOHLC", L"DSeriesHL", L"DSeriesCandles", L"DSeriesLine", L"DSeriesBars", L"DSeriesPercent"})
    m_node.Delete(old);
}

void GraphDSeriesxMAnnn::AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                                     double volume) {
  // Weekends are filtered for daily bars alone, since a weekly or longer bar may be dated on one.
  // The test also drops a daily bar whose date is no calendar day, for which Weekday gives -1.
  if (unit == L'D') {
    const int wd = Weekday(date);
    if (wd < 0 || wd == 0 || wd == 6) return;
  }
  auto it = NewBarItem<SMAnnnItem>(date, open, high, low, close, volume);
  // The value stays missing until a recalculation has run, so a fresh bar does not pass for one
  // with an average of 0.
  it->value = GDSET_MISSING;
  it->nPUnits = static_cast<std::uint8_t>(PUnitsFromLetter(unit));
  AddItem(std::move(it));
}

// Returns pointers to bars that the series still owns, so they must not be deleted or kept beyond
// a change of the list. The cast relies on the bars having been made as SMAnnnItem, as AppendOHLCv
// does.
std::vector<SMAnnnItem*> GraphDSeriesxMAnnn::Items(int unit) const {
  std::vector<SMAnnnItem*> out;
  ForEachOfUnit(unit, [&](GraphDSet* d) { out.push_back(static_cast<SMAnnnItem*>(d)); });
  return out;
}

void GraphDSeriesxMAnnn::EnsureOwnLabel() {
  // Without a form there is nowhere to put a label, and an existing one is kept, so repeated calls
  // do not add a second.
  if (!m_pForm || Label()) return;
  auto* made = new GraphLabelxMAnnn(this, m_periods.Get(), static_cast<int>(m_cunits.Get()));
  made->ObjectEoD(IsObjectEoD() ? 1 : 0);
  made->CreateGridProps(this, m_node);
  FormAttachLabel(made);
  // Gives up the reference from creating the label; after that the form holds it. The label is
  // therefore fetched again through Label(), which also shows whether the form took it.
  made->Release();
  if (GraphLabelxMAnnn* l = Label()) {
    // A period set in the series wins and is written to the label. If the series has 0, it takes
    // the label's period instead, so both agree afterwards.
    if (m_periods.Get()) l->SetPeriods(m_periods.Get());
    m_periods = l->Periods();
  }
}

void GraphDSeriesxMAnnn::RecalcDSetPUnits(int unit) {
  Normalise();
  // An average is calculated in the pass of its own unit and skipped in the others. Coarser units
  // get their values from the second walk of Recalc.
  if (unit != static_cast<int>(m_cunits.Get())) return;
  if (IsEMAnnn())
    RecalcDSet_EMA(unit);
  else
    RecalcDSet_SMA(unit);
}

void GraphDSeriesxMAnnn::RecalcDSet_SMA(int unit) { Recalc(unit, false); }
void GraphDSeriesxMAnnn::RecalcDSet_EMA(int unit) { Recalc(unit, true); }

void GraphDSeriesxMAnnn::Recalc(int unit, bool exponential) {
  EnsureOwnLabel();
  const int own = static_cast<int>(m_cunits.Get());
  // A unit outside 1 to 5 is not calculated. The first walk still clears its averages, so no old
  // values remain.
  const bool computes = unit == own && unit >= 1 && unit <= 5;
  const int period = static_cast<int>(std::clamp<std::uint32_t>(m_periods.Get(), 1, 999));
  m_closes.clear();
  const std::size_t n = m_items.GetCount();
  // First walk: reset the unit's averages and gather the closes that take part.
  for (std::size_t i = 0; i < n; ++i) {
    auto* it = static_cast<SMAnnnItem*>(m_items[i]);
    if (it->nPUnits != unit) continue;
    it->average = it->smoothed = GDSET_MISSING;
    // Missing closes are left out here, and the second walk has to leave out exactly the same
    // bars. A changed test must be changed in both places.
    if (computes && !IsMissing(it->close)) m_closes.push_back(it->close);
  }
  if (computes && !m_closes.empty()) {
    m_values.resize(m_closes.size());
    if (exponential)
      osc::avg::Ema(m_closes.data(), m_closes.size(), period, m_values.data());
    else
      osc::avg::Sma(m_closes.data(), m_closes.size(), period, m_values.data());
    // Second walk: the values to their items and on into the most recent bar of each coarser unit.
    std::array<SMAnnnItem*, 6> recent{};
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
      auto* it = static_cast<SMAnnnItem*>(m_items[i]);
      const int u = it->nPUnits;
      // Remembers the last bar met of each unit. The list is in mixed order, so when a bar of the
      // own unit comes up, these are the coarser bars that precede it.
      if (u >= 1 && u <= 5) recent[static_cast<std::size_t>(u)] = it;
      if (u != unit || IsMissing(it->close)) continue;
      // k moves on once per close gathered in the first walk, which pairs m_values[k] with its bar
      // without a stored index.
      it->average = m_values[k++];
      // Writes the average into the coarser bars as well, and later bars overwrite earlier ones.
      // If a weekly bar is followed by daily averages 10, 11 and 12, the weekly bar ends up with
      // 12. For a daily series the loop covers units 1 to 4.
      for (int c = 1; c < own; ++c)
        if (recent[static_cast<std::size_t>(c)]) recent[static_cast<std::size_t>(c)]->average = it->average;
    }
  }
  // Runs after the averages are in place, since it reads them. It also runs when nothing was
  // calculated and then turns the smoothed values to missing as well.
  RecalcDSet_Smoothing(unit, Label());
}

void GraphDSeriesxMAnnn::RecalcDSet_Smoothing(int unit, GraphLabelxMAnnn* label) {
  const double periods = label ? static_cast<double>(std::clamp<std::uint32_t>(label->SmoothPeriods(), 1, 50)) : 25.0;
  // With 4 periods alpha is 0.4: a smoothed value of 10 followed by an average of 12 gives 0.4 *
  // 12 + 0.6 * 10 = 10.8. With 1 period alpha is 1 and the smoothed line equals the average.
  const double alpha = 2.0 / (periods + 1.0);
  SMAnnnItem* prev = nullptr;
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    auto* it = static_cast<SMAnnnItem*>(m_items[i]);
    if (it->nPUnits != unit) continue;
    // The first bar, and a bar after a gap, start the smoothing anew from the plain average. With
    // alpha 0.4 the averages 10, 12, missing, 20 become 10, 10.8, missing, 20, so a gap does not
    // spread to the bars behind it.
    if (!prev || IsMissing(prev->average) || IsMissing(it->average))
      it->smoothed = it->average;
    else if (!IsMissing(prev->smoothed))
      it->smoothed = alpha * it->average + (1.0 - alpha) * prev->smoothed;
    else
      it->smoothed = GDSET_MISSING;
    // Set for a bar without an average too; that is how the next bar recognises the gap.
    prev = it;
  }
}

void GraphDSeriesxMAnnn::SummariseLimitsX(double from, double to, double& yMin, double& yMax) {
  yMin = yMax = GDSET_MISSING;
  // While a recalculation is due, the stored averages do not match the data, so the limits are
  // left missing.
  if (GetRecalcMask() & SERIES_RECALC_DATA) return;
  bool first = true;
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    const auto* it = static_cast<const SMAnnnItem*>(m_items[i]);
    if (it->nPUnits != m_nPUnits || it->date <= 0 || it->date < from || IsMissing(it->average)) continue;
    // Ending the walk here relies on the shown unit's bars being in ascending date order. Bars of
    // other units were passed over above and cannot end it.
    if (it->date > to) break;
    if (first) {
      yMin = yMax = it->average;
      first = false;
    } else {
      yMin = std::min(yMin, it->average);
      yMax = std::max(yMax, it->average);
    }
  }
  GraphDSeries::SummariseLimitsX(from, to, yMin, yMax);
}

int GraphDSeriesxMAnnn::ObjectEoD(int on) {
  Normalise();
  // The label is switched together with the series, so a series turned off does not leave its
  // label behind.
  if (m_pForm) m_pForm->EoDLabel(on, GetTag().c_str());
  return GraphDSeries::ObjectEoD(on);
}

void GraphDSeriesxMAnnn::DoDraw(CDC* dc, plat::Graphics& gr) {
  GraphDSeries::DoDraw(dc, gr);
  GraphLabelxMAnnn* label = Label();
  if (!label) return;
  const int shown = m_nPUnits;
  // A line appears in its own unit and in coarser ones, which have smaller numbers, provided the
  // mask has the unit's bit. A daily average (5) can show on weekly bars (4), but a weekly one
  // cannot show on daily bars. The range test keeps the shift defined.
  const bool visible = static_cast<int>(m_cunits.Get()) >= shown && shown >= 0 && shown < 32 &&
                       ((label->Mask() >> shown) & 1u);
  // Done before the early return, so the label disappears along with a line that the shown unit
  // does not allow.
  label->ObjectEoD(visible && IsObjectEoD() ? 1 : 0);
  if (!visible) return;
  label->ClearState();
  // Both kinds take the same path, because the bars hold the finished average whichever kernel
  // produced it.
  if (GetCalcType() == 1 || GetCalcType() == 2) DoDraw_SMA(gr, *label);
}

void GraphDSeriesxMAnnn::DoDraw_SMA(plat::Graphics& gr, GraphLabelxMAnnn& label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes) return;
  gr.setSmoothing(true);
  plat::GpPen pen;
  GDIp_SetPen(pen, label.Pen());
  DoDrawLineReset();
  double from = GDSET_MISSING, to = GDSET_MISSING;
  VisibleDates(from, to);
  const bool smoothed = label.SmoothEoD() != 0;
  const std::uint32_t limit = label.SkipsLimit();
  const int ofs = static_cast<int>(BarCenterOS());
  std::uint32_t gaps = 0;
  // Clears the positions in bars of every unit first, so a bar that is not reached below does not
  // keep the position of an earlier drawing.
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) m_items[i]->xDevice = -1;
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    auto* it = static_cast<SMAnnnItem*>(m_items[i]);
    if (it->nPUnits != m_nPUnits || it->date == 0.0 || IsMissing(it->date)) continue;
    if (OutsideView(it->date, from, to) || ReplayDiscontinueCheck(it)) continue;
    const int x = axes->Axis2devX(it->date) + ofs;
    // Set before the value is tested, so a visible bar without an average still has its position.
    it->xDevice = x;
    const double v = smoothed ? it->smoothed : it->average;
    if (IsMissing(v)) {
      // Gaps up to the limit are bridged. With a limit of 2, two missing bars in a row are joined
      // across and the third ends the line; with 0 the first one does. Bars passed over above do
      // not count as gaps.
      if (++gaps > limit) DoDrawLineFlush(gr, pen, 1);
      continue;
    }
    DoDrawLine(gr, pen, x, axes->Axis2devY(v));
    // Overwritten at each point, so after the loop the label holds the last value drawn, which its
    // own DoDraw prints.
    label.SetLastValue(v);
    gaps = 0;
  }
  // Draws the part collected since the last break; without it the end of the line would be lost.
  DoDrawLineFlush(gr, pen, 1);
}

// Makes the text of the legend: tag, value, then date and cursor value. In mode 11 the value is
// written as the script call that returns it, for example GetValue_d('SMA',5,0)=52.31, and
// otherwise as SMA: 52.31.
std::vector<std::wstring> GraphDSeriesxMAnnn::LegendLines(const SMAnnnItem* it, int mode, int cursorY) {
  Normalise();
  GraphLabelxMAnnn* label = Label();
  const bool script = mode == 11;
  const bool simple = IsSMAnnn() != 0;
  const bool smoothed = simple && label && label->SmoothEoD();
  const wchar_t* key = simple ? (smoothed ? L"SMAs" : L"SMA") : L"EMA";
  // Without a bar under the cursor the value counts as missing, and the lines are written without
  // a number.
  const double v = !it ? GDSET_MISSING : smoothed ? it->smoothed : it->average;
  std::vector<std::wstring> lines;
  lines.push_back(script ? L"DSeries" + GetTag() : GetTag());
  if (script)
    lines.push_back(IsMissing(v) ? plat::wformat(L"GetValue_d('%s',%i,0)=null", key, m_nPUnits)
                                 : plat::wformat(L"GetValue_d('%s',%i,0)=%.2f", key, m_nPUnits, v));
  else
    lines.push_back(IsMissing(v) ? plat::wformat(L"%s:", key) : plat::wformat(L"%s: %.2f", key, v));
  const std::wstring date = it ? std::wstring(COleTime_Format(it->date, L"%d-%b-%Y")) : std::wstring();
  lines.push_back(plat::wformat(L"Dte=%s  Y=%.2f", date.c_str(), Client2valueY(cursorY)));
  return lines;
}

CPoint GraphDSeriesxMAnnn::DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) {
  GraphDSeries::DoDrawLegend(dc, pt, size, mode);
  // The result is null when there is no bar at that position, which LegendLines allows for.
  auto* it = dynamic_cast<SMAnnnItem*>(Client2DSetItem(pt.x));
  return DrawLegendLines(dc, pt, LegendLines(it, mode, pt.y), size);
}

// Answers the two names of its own kind, SMA and SMAs or EMA and EMAs, in either case of letters.
// Other names go to the base, including EMA asked of a simple average.
double GraphDSeriesxMAnnn::GetValue_d(const wchar_t* name, int unit, int offset) {
  const bool simple = IsSMAnnn() != 0;
  const bool plain = name && iequals(name, simple ? L"SMA" : L"EMA");
  const bool smooth = name && iequals(name, simple ? L"SMAs" : L"EMAs");
  if (!plain && !smooth) return GraphDSeries::GetValue_d(name, unit, offset);
  const auto* it = dynamic_cast<SMAnnnItem*>(CA_SelectDSet(unit, offset));
  // An offset that reaches no bar gives the missing value, the same answer as for a bar without an
  // average.
  if (!it) return GDSET_MISSING;
  const double v = plain ? it->average : it->smoothed;
  const wchar_t* prefix = simple ? L"DSeriesSMA" : L"DSeriesEMA";
  // The missing value is logged as null, since the number that stands for it would look like a
  // price.
  if (IsMissing(v))
    PythonDebugMsg(L"%s%03i.GetValue_d('%s','%s',%i)=null\n\r", prefix, static_cast<int>(m_periods.Get()), name,
                   UnitName(unit), offset);
  else
    PythonDebugMsg(L"%s%03i.GetValue_d('%s','%s',%i)=%.2f\n\r", prefix, static_cast<int>(m_periods.Get()), name,
                   UnitName(unit), offset, v);
  return v;
}

std::int32_t GraphDSeriesxMAnnn::GetParam_i(const wchar_t* name) {
  GraphLabelxMAnnn* label = Label();
  // Without a label the answer is 0 for whatever name is asked, because this comes before the call
  // to the base.
  if (!label) return 0;
  if (name && iequals(name, L"PUnits")) {
    PythonDebugMsg(L"DSeries%s.GetParam_i('%s')=%i\n\r", m_strType.c_str(), name, label->Units());
    return label->Units();
  }
  // Both names return the label's period whatever the kind of the series; the name asked decides
  // just the wording of the log.
  if (name && (iequals(name, L"SMAperiods") || iequals(name, L"EMAperiods"))) {
    const auto v = static_cast<std::int32_t>(label->Periods());
    PythonDebugMsg(iequals(name, L"SMAperiods") ? L"DSeriesSMA%03i.GetParam_i('%s')=%i\n\r"
                                                : L"DSeriesEMA%03i.GetParam_i('%s')=%i\n\r",
                   static_cast<int>(m_periods.Get()), name, v);
    return v;
  }
  return GraphDSeries::GetParam_i(name);
}

double GraphDSeriesxMAnnn::GetLastValue(const wchar_t* name) {
  // An empty series has no last value and does not ask the base.
  if (isEmpty()) return GDSET_MISSING;
  return GraphDSeries::GetLastValue(name);
}

CMFCPropertyGridProperty* GraphDSeriesxMAnnn::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                 CMFCPropertyGridProperty* parent) {
  if (!pane) return parent;
  CMFCPropertyGridProperty* data = pane->AddGroup_HEADING(parent, L"OHLCv Data Series",
                                                          L"Open, High, Low, Close & volume data series display management");
  CMFCPropertyGridProperty* mas =
      pane->AddGroup_HEADING(parent, L"Moving Averages", L"Moving average data series display management");
  // Adds a heading under the moving averages for the children of the series' node, one at a time.
  // The method called checks again that the name exists there.
  if (m_node.IsField())
    for (std::uint32_t i = 0; i < m_node.r_Desc().GetCount(); ++i)
      LatchWithZypropsWnd_MAnnn(m_node.r_Desc().GetAt(i).c_name(), pane, mas);
  return data;
}

CMFCPropertyGridProperty* GraphDSeriesxMAnnn::LatchWithZypropsWnd_MAnnn(const wchar_t* name, CZypropertiesWnd* pane,
                                                                       CMFCPropertyGridProperty* parent) {
  if (!pane || !name || !m_node.IsField() || !m_node.Exists(name)) return nullptr;
  return pane->AddGroup_HEADING(parent, plat::wformat(L"%s Data Series", name).c_str(),
                                L"Moving average data series display management");
}

void GraphDSeriesxMAnnn::OnDSeriesRange(UINT) { InvalidateParentWnd(); }

void GraphDSeriesxMAnnn::OnUpdateDSeriesRange(AxisCmdUI& ui) {
  ui.Enable(IsObjectEoD() != 0);
  // Comes second so that these state bits override the enabling above.
  if (StateFlags() & 0x300u) ui.Enable(false);
}
