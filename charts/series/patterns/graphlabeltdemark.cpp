// DeMark label: look-backs, targets, options, pens and fonts; the title, page, menu and paste.
#include "charts/model/axismenus.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/series/patterns/graphdseriestdemark.h"
#include "charts/series/patterns/patternparts.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/gdirecords.h"

using plat::iequals;

namespace {

// The property page puts this attribute on the items it adds, and UpdateGridProps uses it to pick
// out this label's items.
constexpr wchar_t kMarkerTDemark[] = L"$LabelTDemark";
constexpr UINT kSequentialCmd = 33106, kComboCmd = 33107, kCountdownCmd = 33108, kTagsCmd = 33109,
               kProjectionCmd = 33110, kAverageCmd = 33111, kPropertiesCmd = 33120;

// The detectors' box font in red.
LOGFONTcrx TagsFont() {
  // Starts from the shared default so that face and size follow it, and changes the colour alone.
  // Red is the low byte of the colour value.
  LOGFONTcrx f = GraphLabelPatterns::DefaultBoxFont();
  f.textColor = 0x0000FF;
  return f;
}

// The width comes from x; GDI ignores y. Styles 1 and 2, as passed by the constructor, are the
// dashed and dotted GDI pens.
LOGPEN Pen(std::uint32_t style, std::uint32_t colour) { return LOGPEN{style, {4, 4}, colour}; }

// Claims an edited item by name, ignoring case, and copies its data into the holder's bound item.
// When the item is that bound item the data is already in place and the copy is skipped. True
// means the name matched, even if the holder is not bound yet and nothing was copied, so callers
// can stop looking.
template <typename Holder>
bool Take(const wchar_t* name, const wchar_t* key, Holder& holder, const QevmsgField& item) {
  if (!name || !iequals(name, key)) return false;
  QevmsgField& bound = holder.Item();
  if (bound.IsField() && !bound.IsSame(item)) bound.SetData(item.c_data());
  return true;
}

// Copies one setting from a pasted tree. A key the tree lacks, or a holder that is not bound,
// leaves the setting as it was.
template <typename Holder>
void Paste(QevmsgField& tree, const wchar_t* key, Holder& holder) {
  QevmsgField it = tree.SelectItem(key);
  if (it.IsField() && holder.Item().IsField()) holder.Item().SetData(it.c_data());
}

// The order must match the periods arrays in CreateGridProps, UpdateGridProps and PasteGridProps,
// which pair key and holder by index. Swapping two keys here would store, say, a look-back under a
// target's name.
constexpr const wchar_t* kPeriodKeys[] = {L"PeriodSetupLB",   L"PeriodSetup",   L"PeriodCountdownLB",
                                          L"PeriodCountdown", L"PeriodComboLB", L"PeriodCombo"};

}  // namespace

GraphLabelTDemark::GraphLabelTDemark(GraphDSeriesTDemark* series)
    : GraphLabel(series, L"TDemark", nullptr),
      m_penSetup(Pen(1, 0x800000)),
      m_penCombo(Pen(1, 0x0099CC)),
      m_penCountdown(Pen(1, 0x8C8C00)),
      m_penBuildup(Pen(2, 0x009600)),
      m_fontTags(TagsFont()),
      m_fontCount(TagsFont()),
      m_fontCombo(TagsFont()) {
  m_nOrder = 29140;
}

GraphLabelTDemark::~GraphLabelTDemark() = default;

// Null if the series is of another type; callers test it before asking for a recalculation.
GraphDSeriesTDemark* GraphLabelTDemark::Series() const { return dynamic_cast<GraphDSeriesTDemark*>(GetDSeries()); }

// Brings the three targets into the range the glyph table can show and writes only those that
// change. The look-backs are not limited here. The getters hold the targets as well, so this keeps
// the stored value in step with the one in use.
void GraphLabelTDemark::HoldTargets() {
  for (Zypuint32* t : {&m_setup, &m_count, &m_combo})
    if (t->Get() != tdemark::HoldTarget(t->Get())) *t = tdemark::HoldTarget(t->Get());
}

void GraphLabelTDemark::SetPeriods(std::uint32_t setupLB, std::uint32_t setup, std::uint32_t countLB,
                                   std::uint32_t count, std::uint32_t comboLB, std::uint32_t combo) {
  m_setupLB = setupLB, m_setup = setup, m_countLB = countLB, m_count = count, m_comboLB = comboLB, m_combo = combo;
  // Runs after all six are stored, since it works on the holders and not on the arguments.
  HoldTargets();
}

void GraphLabelTDemark::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  // The own node is seated once; later calls reuse it. It has to exist before the base call, which
  // gets it as the parent for the common label items.
  if (!m_nodeOwn.IsField()) m_nodeOwn.Seat(parent.DeclareItem(m_strTag.c_str(), QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeOwn);
  m_penSetup.Bind(m_nodeOwn.DeclareItem(L"PenSetup", m_penSetup));
  m_penCombo.Bind(m_nodeOwn.DeclareItem(L"PenCombo", m_penCombo));
  m_penCountdown.Bind(m_nodeOwn.DeclareItem(L"PenCountdown", m_penCountdown));
  m_penBuildup.Bind(m_nodeOwn.DeclareItem(L"PenBuildup", m_penBuildup));
  for (auto [key, holder] : {std::pair{L"FontTags", &m_fontTags}, std::pair{L"FontCount", &m_fontCount},
                             std::pair{L"FontCombo", &m_fontCombo}}) {
    // Fonts go through their own declare helper, which is given a local copy of the holder's
    // current font.
    LOGFONTcrx def = holder->Get();
    holder->Bind(LOGFONTcrxDeclareItem(m_nodeOwn, key, def));
  }
  m_options.Bind(m_nodeOwn.DeclareItem(L"TDemarkOptions", m_options));
  Zypuint32* periods[] = {&m_setupLB, &m_setup, &m_countLB, &m_count, &m_comboLB, &m_combo};
  for (int i = 0; i < 6; ++i) periods[i]->Bind(m_nodeOwn.DeclareItem(kPeriodKeys[i], *periods[i]));
  // Comes after the binding, when the holders work on the tree's items, so that targets kept there
  // are brought into range too.
  HoldTargets();
}

int GraphLabelTDemark::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  if (!f.r_Attr().Exists(kMarkerTDemark)) return GraphLabel::UpdateGridProps(item, code);
  const wchar_t* name = f.c_name();
  // Pens and fonts affect only the drawing, so these edits end here without a recalculation.
  if (Take(name, L"PenSetup", m_penSetup, item) || Take(name, L"PenCombo", m_penCombo, item) ||
      Take(name, L"PenCountdown", m_penCountdown, item) || Take(name, L"PenBuildup", m_penBuildup, item) ||
      Take(name, L"FontTags", m_fontTags, item) || Take(name, L"FontCount", m_fontCount, item) ||
      Take(name, L"FontCombo", m_fontCombo, item))
    return 1;
  Zypuint32* periods[] = {&m_setupLB, &m_setup, &m_countLB, &m_count, &m_comboLB, &m_combo};
  for (int i = 0; i < 6; ++i) {
    if (!Take(name, kPeriodKeys[i], *periods[i], item)) continue;
    // The targets are held before the series recalculates, so that it and the property page's item
    // agree on the number.
    HoldTargets();
    if (GraphDSeriesTDemark* s = Series()) s->RecalcLayout(SERIES_RECALC_DATA, 1);
    return 1;
  }
  // An item with the marker but an unknown name is reported as not handled.
  return 0;
}

void GraphLabelTDemark::PasteGridProps(QevmsgField& field, int flag) {
  if (!iequals(field.c_name(), L"GraphLabel")) return;
  // The node's own text names the kind of label it was copied from. Another kind is printed to
  // stdout and ignored; a null text is replaced first so that the compare gets a string.
  if (!iequals(field.c_wstr() ? field.c_wstr() : L"", L"TDemark")) {
    field.Print(stdout);
    return;
  }
  Paste(field, L"PenSetup", m_penSetup);
  Paste(field, L"PenCombo", m_penCombo);
  Paste(field, L"PenCountdown", m_penCountdown);
  Paste(field, L"PenBuildup", m_penBuildup);
  Paste(field, L"FontTags", m_fontTags);
  Paste(field, L"FontCount", m_fontCount);
  Paste(field, L"FontCombo", m_fontCombo);
  // The options, and with them the counting mode, are pasted whatever the flag says; the six
  // periods need it set.
  Paste(field, L"TDemarkOptions", m_options);
  Zypuint32* periods[] = {&m_setupLB, &m_setup, &m_countLB, &m_count, &m_comboLB, &m_combo};
  if (flag)
    for (int i = 0; i < 6; ++i) Paste(field, kPeriodKeys[i], *periods[i]);
  // The base gets a clone without the period keys when they are not wanted, or it could copy them
  // after all. The caller's field is not altered.
  QevmsgField copy = field.Clone();
  if (!flag)
    for (const wchar_t* key : kPeriodKeys) copy.Delete(key);
  GraphLabel::PasteGridProps(copy, flag);
  // Comes last because both the loop above and the base call can bring in a target outside the
  // range.
  HoldTargets();
}

std::wstring GraphLabelTDemark::TitleText() {
  std::uint32_t o = Options();
  const wchar_t mark = MakeEAsummary();
  // Combo is tested first and countdown next, so if several mode bits are set the title follows
  // that order, and Sequential shows only when it stands alone. With look-back 4 and target 9 the
  // setup part reads "(Setup 4,9)".
  if (o & tdemark::kCombo)
    return plat::wformat(L"TDemark%c (Setup %i,%i)(Combo %i,%i)", mark, SetupLB(), Setup(), ComboLB(), Combo());
  if (!(o & (tdemark::kCountdown | tdemark::kSequential))) {
    // No mode chosen: countdown, stored (the series takes it from its next recalculation).
    o |= tdemark::kCountdown;
    SetOptions(o);
  }
  if (o & tdemark::kCountdown)
    return plat::wformat(L"TDemark%c (Setup %i,%i)(Countdown %i,%i)", mark, SetupLB(), Setup(), CountdownLB(),
                         Countdown());
  return plat::wformat(L"TDemark%c (Sequential)", mark);
}

void GraphLabelTDemark::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (!IsObjectEoD()) return;
  GraphLabel::DoDraw(dc, gr);
  const plat::FontHandle font = LabelFont(dc);
  // Asked for before the font test, so the mode that TitleText stores when none is set is kept
  // even if there is no font to draw with.
  const std::wstring title = TitleText();
  if (!font) return;
  const plat::ARGB colour = COLORREF2ARGB(GetLabelFont().textColor);
  DoDraw_TitleValue(gr, font, L"", colour, title, colour);
}

// The table is static, so the returned span stays valid after the call.
std::span<const LabelMenuItem> GraphLabelTDemark::ContextMenu() {
  static const LabelMenuItem kMenu[] = {
      {L"TDemark", 33105, 1},        {nullptr, 0, 0},          {L"Countdown", kCountdownCmd, 2},
      {L"Sequential", kSequentialCmd, 2}, {L"Combo", kComboCmd, 2}, {nullptr, 0, 0},
      {L"Moving Average", kAverageCmd, 1}, {nullptr, 0, 0},     {L"Tags", kTagsCmd, 1},
      {L"Projection", kProjectionCmd, 1}, {nullptr, 0, 0},      {L"Copy", 33182, 0},
      {L"Paste", 33183, 0},          {nullptr, 0, 0},          {L"Properties", kPropertiesCmd, 0},
  };
  return kMenu;
}

wxMenu* GraphLabelTDemark::DoContextMenu(wxWindow*, const CPoint&) { return LoadMenu(ContextMenu()); }

void GraphLabelTDemark::OnLabelContextRange(UINT command) {
  std::uint32_t o = Options();
  switch (command) {
    // The three modes exclude each other: each case clears the other two bits and sets its own.
    // Choosing the current mode again leaves it on, whereas the switches further down flip with
    // each choice.
    case kCountdownCmd: o = (o & ~(tdemark::kSequential | tdemark::kCombo)) | tdemark::kCountdown; break;
    case kSequentialCmd: o = (o & ~(tdemark::kCombo | tdemark::kCountdown)) | tdemark::kSequential; break;
    case kComboCmd: o = (o & ~(tdemark::kSequential | tdemark::kCountdown)) | tdemark::kCombo; break;
    case kAverageCmd: o ^= tdemark::kAverage; break;
    case kTagsCmd: o ^= tdemark::kTags; break;
    case kProjectionCmd: o ^= tdemark::kProjection; break;
    default: return;  // "Properties": the chart shows the page after routing the command here
  }
  SetOptions(o);
  // Runs after SetOptions so that the series counts with the new mode; the windows are repainted
  // after that.
  if (GraphDSeriesTDemark* s = Series()) s->RecalcLayout(SERIES_RECALC_DATA, 1);
  InvalidateRootWnd();
}

// Modes and switches read their state from the option bits and are always enabled. Properties is
// known but has no check mark; the remaining commands, such as the title row's 33105, return false
// and keep their menu state.
bool GraphLabelTDemark::OnUpdateLabelContextRange(UINT command, bool& enabled, bool& checked) const {
  enabled = true;
  checked = false;
  const std::uint32_t o = Options();
  switch (command) {
    case kCountdownCmd: checked = o & tdemark::kCountdown; return true;
    case kSequentialCmd: checked = o & tdemark::kSequential; return true;
    case kComboCmd: checked = o & tdemark::kCombo; return true;
    case kAverageCmd: checked = o & tdemark::kAverage; return true;
    case kTagsCmd: checked = o & tdemark::kTags; return true;
    case kProjectionCmd: checked = o & tdemark::kProjection; return true;
    case kPropertiesCmd: return true;
    default: return false;
  }
}

void GraphLabelTDemark::OnUpdateLabelContextRange(AxisCmdUI& ui) const {
  bool enabled = false, checked = false;
  if (!OnUpdateLabelContextRange(ui.Id(), enabled, checked)) return;
  ui.Enable(enabled);
  ui.SetCheck(checked ? 1 : 0);
}

CMFCPropertyGridProperty* GraphLabelTDemark::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                 CMFCPropertyGridProperty* parent) {
  if (!pane) return parent;
  pane->SetComboTag(L"DeMark Setup and Countdown (TDemark) Overlay Label");
  QevmsgField marker(L"attrs");
  // The same attributes are handed to each item added below. Without the marker UpdateGridProps
  // would pass the edits to GraphLabel, and the periods would not trigger a recalculation.
  marker.r_Attr().DeclareItem(kMarkerTDemark, QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(parent, L"TDemark Overlay",
                                                          L"TDemark Overlay, external web reference URL's");
  LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, L"TDemark");
  // The heading can be null, so it is tested before it is collapsed.
  if (refs) refs->SetExpanded(false);
  CMFCPropertyGridProperty* calc =
      pane->AddGroup_HEADING(parent, L"Calculations", L"TDemark overlay calculation parameters");
  // Pairs each period holder with its page texts so that one loop adds them all. The loop uses the
  // holders' bound items, so CreateGridProps has to come before the page is built.
  const struct {
    Zypuint32* holder;
    const wchar_t* caption;
    const wchar_t* text;
  } numbers[] = {
      {&m_setupLB, L"Setup LB Periods",
       L"Number of TDemark setup lookback periods (usually 4)\nDSeriesTDemark.\nGetParam_i('LBperiods') &\n"
       L"SetParam_i('LBperiods',4)"},
      {&m_setup, L"Setup Periods",
       L"Number of TDemark setup periods (usually 9)\nDSeriesTDemark.\nGetParam_i('SetupPeriods') &\n"
       L"SetParam_i('SetupPeriods',9)"},
      {&m_countLB, L"Countdown LB Periods",
       L"Number of TDemark countdown lookback periods (usually 2)\nDSeriesTDemark.\nGetParam_i('CountdownLBperiods') "
       L"&\nSetParam_i('CountdownLBperiods',2)"},
      {&m_count, L"Countdown Periods",
       L"Number of Demark countdown periods (usually 13)\nDSeriesTDemark.\nGetParam_i('CountdownPeriods') &\n"
       L"SetParam_i('CountdownPeriods',13)"},
      {&m_comboLB, L"Combo LB Periods",
       L"Number of Demark combo lookback periods (usually 2)\nDSeriesTDemark.\nGetParam_i('ComboLBperiods') &\n"
       L"SetParam_i('ComboLBperiods',2)"},
      {&m_combo, L"Combo Periods",
       L"Number of Demark combo periods (usually 13)\nDSeriesTDemark.\nGetParam_i('ComboPeriods') &\n"
       L"SetParam_i('ComboPeriods',4)"},
  };
  for (const auto& n : numbers) pane->AddItem(calc, n.holder->Item(), n.caption, n.text, attrs);
  CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(parent, L"Cosmetics", L"TDemark overlay display cosmetics");
  pane->AddItem_PEN(cos, m_penSetup.Item(), L"Setup Pen", L"Pen used to draw the TDemark setup sequences", attrs);
  pane->AddItem_PEN(cos, m_penCombo.Item(), L"Combo Pen", L"Pen used to draw the TDemark combo sequences", attrs);
  pane->AddItem_PEN(cos, m_penCountdown.Item(), L"Countdown Pen",
                    L"Pen used to draw the TDemark countdown sequences", attrs);
  pane->AddItem_PEN(cos, m_penBuildup.Item(), L"Buildup Pen",
                    L"Pen used to draw incomplete TDemark setups (build-up sequences)", attrs);
  pane->AddItem_FONTcrx(cos, m_fontTags.Item(), L"Tags Font",
                        L"Font used to tag the Setup, Combo and Countdown overlay sequences", attrs);
  pane->AddItem_FONTcrx(cos, m_fontCount.Item(), L"Countdown Font", L"Font used to label Countdown overlay sequences",
                        attrs);
  pane->AddItem_FONTcrx(cos, m_fontCombo.Item(), L"Combo Font", L"Font used to label Combo overlay sequences", attrs);
  LatchWithZypropsWnd_Common(pane, parent);
  return parent;
}
