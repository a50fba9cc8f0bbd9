// The chart-axis dialog, its tab control and its pages.
#include "dialogs/charts/axisdlg.h"

#include "halvex/event.h"

namespace {
constexpr std::uint32_t kDescInSection = 4;  // permission bit: descendants kept in a section of their own
}

// ---- page --------------------------------------------------------------------------------------

CChartOHLCvsAxisTabDlg::CChartOHLCvsAxisTabDlg(QevmsgField& axis, const wchar_t* pageName) : m_pageName(pageName) {
  // The page works on one slot under the axis node, named after the page and declared here if need
  // be, so a page object has somewhere to read and write before its controls exist. Throughout
  // these dialogs the last argument of DeclareItem is 0 where a value is declared and read back,
  // and 1 where an OK handler stores one.
  m_axis.Seat(axis);
  m_slot.Seat(axis.DeclareItem(pageName, QevmsgData(std::int32_t{0}), 0));
  // Every later method uses m_slot without testing it, so a slot that could not be made has to end
  // the construction here.
  if (m_slot.IsVoid()) Zypevent::ThrowZypevent();
  m_slot.r_Desc().SetPermissions(kDescInSection, 0);
}

const DlgDef& CChartOHLCvsAxisTabDlg::Def() const {
  // The last number of a radio entry names its group, and the members hold a position within that
  // group, not a control id. The ratio ids are out of numeric order, so position follows this
  // list: 0 primary only, 1 ratio, 2 spread, 3 indexed. Moving an entry changes what m_radio means
  // to RadioOfMode and ModeOfRadio.
  static const DlgDef def{2050,
                          L"",
                          {
                              {0, CtlKind::Label, L"Axis name:"},
                              {kName, CtlKind::Edit, L"", 127, 0, true},
                              {0, CtlKind::Label, L"Axis Description:"},
                              {kDescription, CtlKind::Edit, L"", 255, 0, true},
                              {kEnable, CtlKind::Check, L"Enable this Axis:", 0, 0, true},
                              {0, CtlKind::Label, L"[P]rimary DSet:"},
                              {kPrimary, CtlKind::Edit, L"", 255, 0, true},
                              {kPrimaryBtn, CtlKind::Button, L"..."},
                              {0, CtlKind::Label, L"[S]econdary DSet:"},
                              {kSecondary, CtlKind::Edit, L"", 127},
                              {kSecondaryBtn, CtlKind::Button, L"..."},
                              {0, CtlKind::Group, L"Translate Primary DSet with OHLCvs or Index DSet"},
                              {2184, CtlKind::Radio, L"Primary Only[P]", 0, kRatioRadios},
                              {2187, CtlKind::Radio, L"Ratio [P/S]", 0, kRatioRadios},
                              {2185, CtlKind::Radio, L"Spread[P-S]", 0, kRatioRadios},
                              {2186, CtlKind::Radio, L"Indexed", 0, kRatioRadios},
                              {0, CtlKind::Group, L"TEMPLATE MODE"},
                              {kTemplate, CtlKind::Check, L"Template Mode:", 0, 0, true},
                              {kStaticPrimary, CtlKind::Radio, L"Static [P]rimary(OHLCvs)", 0, kStaticPrimary},
                              {kStaticSecondary, CtlKind::Radio, L"Static [S]econdary", 0, kStaticPrimary},
                          },
                          DlgKeys::ClassLibrary};
  return def;
}

// Packs the template check and the static radio into the word kept as "$Template": bit 2 is
// template mode, 4 static primary, 8 static secondary. Template on with radio 1 gives 2 | 8 = 10.
// The radio's bit is set even with template mode off, so (false, 0) gives 4 and the choice
// outlives switching the mode off. Any other radio position, such as none selected, sets neither 4
// nor 8.
std::uint32_t CChartOHLCvsAxisTabDlg::MakeFlagWord(bool templateOn, int staticRadio) {
  return (templateOn ? 2u : 0u) | (staticRadio == 1 ? 8u : staticRadio == 0 ? 4u : 0u);
}

bool CChartOHLCvsAxisTabDlg::OnInitDialog() {
  // Declared outside the guarded block because the radio is worked out after it; if the block ends
  // early, mode is still 0.
  std::uint32_t mode = 0;
  dlgframe::Guard(L"CChartOHLCvsAxisTabDlg::OnInitDialog", [&] {
    m_axisName = dlgframe::DeclareText(m_slot, L"AxisName", L"<Axisname>");
    m_description = dlgframe::DeclareText(m_slot, L"Description", L"Description");
    m_pageName = m_slot.c_name();
    m_enable = m_slot.DeclareItem(L"AxisEoD", QevmsgData(std::int32_t{0}), 0).c_int() != 0;
    m_primary = dlgframe::DeclareText(m_slot, L"DataSetPath", L"<Path>");
    m_secondary = dlgframe::DeclareText(m_slot, L"DSetRatioPath", L"<Path>");
    // The member's present value serves as the default, so a slot with no "$Template" yet starts
    // from what the page was constructed with.
    m_flags = m_slot.DeclareItem(L"$Template", QevmsgData(std::uint32_t{m_flags}), 0).c_uint();
    m_slot.r_Desc().Delete(L"ShadeSetPath");
    mode = m_slot.r_Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(std::uint32_t{0}), 0).c_uint();
  });
  m_radio = chartdlg::RadioOfMode(mode);
  m_templateOn = (m_flags & 2) != 0;
  // Only bit 8 is tested, so a word with neither static bit selects static primary. A stored 0
  // therefore shows as radio 0, and once DoStatusUpdate has rebuilt the word from the controls
  // m_flags is 4.
  m_staticRadio = (m_flags & 8) ? 1 : 0;
  DoStatusUpdate();
  return true;
}

// Moves the page's values between controls and members, with save meaning controls to members. It
// touches only memory; the slot is written in DoOK.
void CChartOHLCvsAxisTabDlg::Exchange(bool save) {
  DlgControls& c = *m_ctl;
  if (save) {
    m_axisName = c.GetText(kName);
    m_description = c.GetText(kDescription);
    m_enable = c.GetCheck(kEnable);
    m_primary = c.GetText(kPrimary);
    m_secondary = c.GetText(kSecondary);
    const int r = c.GetRadio(kRatioRadios);
    // A negative position means no radio is selected and counts as primary only. The static radio
    // below is kept as read, since MakeFlagWord accepts a missing selection.
    m_radio = r < 0 ? 0 : r;
    m_templateOn = c.GetCheck(kTemplate);
    m_staticRadio = c.GetRadio(kStaticPrimary);
    return;
  }
  c.SetText(kName, m_axisName);
  c.SetText(kDescription, m_description);
  c.SetCheck(kEnable, m_enable);
  c.SetText(kPrimary, m_primary);
  c.SetText(kSecondary, m_secondary);
  c.SetRadio(kRatioRadios, m_radio);
  c.SetCheck(kTemplate, m_templateOn);
  c.SetRadio(kStaticPrimary, m_staticRadio);
}

// Refreshes the controls from the members, then sets which of them are usable. The members win, so
// a handler reacting to user input must run Exchange(true) first or the input is overwritten.
void CChartOHLCvsAxisTabDlg::DoStatusUpdate() {
  if (!m_ctl) return;
  DlgControls& c = *m_ctl;
  Exchange(false);
  // An axis can be edited only when both its group and the axis itself are enabled. The axis's own
  // check box depends on the group alone; tied to this flag as well, it could never be ticked
  // again once cleared.
  const bool a = m_group && m_enable;
  for (int id : {kName, kDescription, kPrimary, kSecondary, kTemplate}) c.Enable(id, a);
  c.Enable(kEnable, m_group);
  const bool primaryOnly = c.GetRadio(kRatioRadios) <= 0;
  c.Enable(kSecondaryBtn, !primaryOnly);
  c.Enable(kSecondary, !primaryOnly);
  c.SetText(kSecondaryBtn, primaryOnly ? L"N/A" : L"...");
  const bool templateOn = c.GetCheck(kTemplate);
  c.Enable(kStaticPrimary, templateOn && a);
  c.Enable(kStaticSecondary, templateOn && a);
  // Taken from the controls after the refresh, so the word agrees with what the page shows.
  m_flags = MakeFlagWord(templateOn, c.GetRadio(kStaticPrimary));
}

void CChartOHLCvsAxisTabDlg::DoEnableThisAxis(bool on) {
  m_group = on;
  DoStatusUpdate();
}

void CChartOHLCvsAxisTabDlg::OnEdtChanged() {
  if (!m_ctl) return;
  Exchange(true);
  DoStatusUpdate();
}

// Lets the user pick a data set for the given member, which is m_primary or m_secondary. The
// controls are read before the selection runs, because reading them afterwards would replace the
// chosen path with the old text. DoStatusUpdate then shows the result. If the selection is
// cancelled or no runSelection is set, the member keeps the text just read.
void CChartOHLCvsAxisTabDlg::Choose(std::wstring& into) {
  Exchange(true);
  CWSDataExplorerDlg sel;
  sel.m_pListZypmsgMgr = m_pListZypmsgMgr;
  sel.SetSelectedItemPath(m_primary);
  sel.m_listFilters.push_back(L"$QVStore");
  if (runSelection && runSelection(sel) == dlgframe::kIdOk) into = sel.GetSelectedItemPath();
  DoStatusUpdate();
}

void CChartOHLCvsAxisTabDlg::OnCommand(int id) {
  if (id == kPrimaryBtn) return Choose(m_primary);
  if (id == kSecondaryBtn) return Choose(m_secondary);
  // edits, check boxes and the ratio radios; the static radios are read at OK as they stand
  if (id != kStaticPrimary && id != kStaticSecondary) OnEdtChanged();
}

void CChartOHLCvsAxisTabDlg::DoOK() {
  // A page that has no controls has nothing newer than its slot, so it leaves the stored values
  // alone.
  if (!m_ctl) return;
  dlgframe::Guard(L"CChartOHLCvsAxisTabDlg::DoOK", [&] {
    Exchange(true);
    // from the controls as they stand: a click on a static radio right before OK counts
    m_flags = MakeFlagWord(m_templateOn, m_staticRadio);
    dlgframe::WriteText(m_slot, L"AxisName", m_axisName);
    dlgframe::WriteText(m_slot, L"Description", m_description);
    dlgframe::WriteText(m_slot, L"DataSetPath", m_primary);
    dlgframe::WriteText(m_slot, L"DSetRatioPath", m_secondary);
    m_slot.DeclareItem(L"AxisEoD", QevmsgData(std::int32_t{m_enable ? 1 : 0}), 1);
    m_slot.DeclareItem(L"$Template", QevmsgData(std::uint32_t{m_flags}), 1);
    // The ratio choice is stored as a mode, not as the radio's position, and as an attribute of
    // the slot, where OnInitDialog looks for it; the other values are items beneath the slot.
    m_slot.r_Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(chartdlg::ModeOfRadio(m_radio)), 1);
  });
}

// ---- tab control -------------------------------------------------------------------------------

namespace {
// Builds one factory per page name. Each holds only the host pointer and reads the host's store
// list and selection hook when it runs, so both must be set on the host before the pages are
// built.
std::vector<DlgTabHost::Factory> AxisPages(CharOHLCvsAxisTabCtrl* host) {
  std::vector<DlgTabHost::Factory> f;
  for (std::size_t i = 0; i < CharOHLCvsAxisTabCtrl::kPages.size(); ++i)
    f.push_back([host, i](QevmsgField& axis) -> std::unique_ptr<TavrinPage> {
      auto page = std::make_unique<CChartOHLCvsAxisTabDlg>(axis, CharOHLCvsAxisTabCtrl::kPages[i]);
      page->m_pListZypmsgMgr = host->m_pListZypmsgMgr;
      page->runSelection = host->runSelection;
      // The group follows from the position in kPages: the first three are adjacent, the rest
      // opposing. Reordering that list moves pages between the two group switches.
      page->m_kind = i < 3 ? CChartOHLCvsAxisTabDlg::kAdjacent : CChartOHLCvsAxisTabDlg::kOpposing;
      return page;
    });
  return f;
}
}  // namespace

CharOHLCvsAxisTabCtrl::CharOHLCvsAxisTabCtrl(int tabId) : DlgTabHost(tabId, AxisPages(this)) {}

// ---- dialog ------------------------------------------------------------------------------------

void CChartOHLCvsAxisDlg::InitGlobalAxisProps(QevmsgField& node) {
  // Only nodes marked "$Charts" receive the axis defaults; any other node is left untouched.
  if (!node.r_Attr().Exists(L"$Charts")) return;
  QevmsgField axis(node.r_Attr().DeclareItem(L"GlobalAxis", QevmsgData(std::int32_t{0}), 0));
  if (axis.IsVoid()) return;
  axis.r_Attr().DeclareItem(L"AdjacentAxisEoD", QevmsgData(std::int32_t{0}), 0);
  axis.r_Attr().DeclareItem(L"OpposingAxisEoD", QevmsgData(std::int32_t{0}), 0);
  for (const wchar_t* slot : CharOHLCvsAxisTabCtrl::kPages) axis.DeclareItem(slot, QevmsgData(std::int32_t{1}), 0);
}

CChartOHLCvsAxisDlg::CChartOHLCvsAxisDlg(const QevmsgField& parent, const QevmsgField& chart, wxWindow* parentWnd)
    : m_parentWnd(parentWnd) {
  // The axis settings hang on the chart as its "GlobalAxis" attribute. A void result is not
  // reported here but in OnInitDialog, where the throw happens under a Guard.
  m_parent.Seat(parent);
  m_chart.Seat(chart);
  m_axis.Seat(m_chart.r_Attr().DeclareItem(L"GlobalAxis", QevmsgData(std::int32_t{0}), 0));
  if (m_parent.IsField()) m_parent.r_Desc().SetPermissions(kDescInSection, 0);
}

const DlgDef& CChartOHLCvsAxisDlg::Def() const {
  static const DlgDef def{
      2051,
      L"Workspace OHLCvs Chart-Axis Configuration",
      {
          {kAdjacent, CtlKind::Check, L"Enable adjacent axis", 0, 0, true},
          {kOpposing, CtlKind::Check, L"Enable opposing axis:", 0, 0, true},
          {kTabs, CtlKind::Tab},
          {0, CtlKind::Note, L"CHART-AXIS MANAGEMENT NOTES:"},
          {0, CtlKind::Note,
           L"1. Adjacent axes stand beside the chart's own value axis, opposing axes on the other side.\n"
           L"2. An axis is drawn when its group and the axis itself are enabled."},
          {1, CtlKind::Button, L"OK"},
          {2, CtlKind::Button, L"Cancel"},
      },
      DlgKeys::ClassLibrary};
  return def;
}

bool CChartOHLCvsAxisDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    if (m_axis.IsVoid()) Zypevent::ThrowZypevent();
    m_adjacent = m_axis.r_Attr().DeclareItem(L"AdjacentAxisEoD", QevmsgData(std::int32_t{m_adjacent}), 0).c_int() != 0;
    m_opposing = m_axis.r_Attr().DeclareItem(L"OpposingAxisEoD", QevmsgData(std::int32_t{m_opposing}), 0).c_int() != 0;
    chartdlg::MoveAttr(m_chart, L"$Ratio", L"$OHLCvsratio");
    chartdlg::MoveAttr(m_chart, L"OHLCvsratio", L"DSetRatioPath");
    chartdlg::MoveAttr(m_chart, L"$Ratio", L"$OHLCvsratio");
    m_chart.r_Desc().Delete(L"ShadeSetPath");
  });
  ReadCaption();
  // Both must be handed over before Build, since the page factories copy them from the tab control
  // as they create each page.
  m_tabs.m_pListZypmsgMgr = m_pListZypmsgMgr;
  m_tabs.runSelection = runSelection;
  // The code after the guarded block runs even when that block ended early, so the axis is tested
  // again; without one the dialog opens with no pages.
  if (m_axis.IsField()) m_tabs.Build(m_axis, Ctl());
  DoStatusUpdate();
  return true;
}

bool CChartOHLCvsAxisDlg::DoDataExchange(bool save) {
  // The opposing switch is exchanged only if the adjacent one succeeded.
  return ExchangeCheck(save, kAdjacent, m_adjacent) && ExchangeCheck(save, kOpposing, m_opposing);
}

void CChartOHLCvsAxisDlg::DoStatusUpdate() {
  // Shows the two group switches, then passes each one to the pages of its kind, which enable or
  // disable their own controls.
  DoDataExchange(false);
  for (std::size_t i = 0; i < m_tabs.PageCount(); ++i)
    if (auto* p = m_tabs.AxisPage(i); p && p->m_kind == CChartOHLCvsAxisTabDlg::kOpposing) p->DoEnableThisAxis(m_opposing);
  for (std::size_t i = 0; i < m_tabs.PageCount(); ++i)
    if (auto* p = m_tabs.AxisPage(i); p && p->m_kind == CChartOHLCvsAxisTabDlg::kAdjacent) p->DoEnableThisAxis(m_adjacent);
  Ctl().SetTitle(m_caption + L" - " + m_chartName);
}

void CChartOHLCvsAxisDlg::OnCommand(int id) {
  if (id == kAdjacent || id == kOpposing) OnEdtChanged();
}

bool CChartOHLCvsAxisDlg::OnOK() {
  // A failed exchange returns before anything is stored. Otherwise the two group switches are
  // written first and the tab pages follow under the same Guard, whose result becomes the answer.
  if (!DoDataExchange(true)) return false;
  return Guard(L"OnOK", [&] {
    m_axis.r_Attr().DeclareItem(L"AdjacentAxisEoD", QevmsgData(std::int32_t{m_adjacent ? 1 : 0}), 1);
    m_axis.r_Attr().DeclareItem(L"OpposingAxisEoD", QevmsgData(std::int32_t{m_opposing ? 1 : 0}), 1);
    m_tabs.OnOK();
  });
}

// ---- the price-chart dialog's axis button ------------------------------------------------------

void CChartOHLCvsDlg::OpenAxisDialog() {
  // The price-chart dialog's own fields are read first, so m_name, used for the axis dialog's
  // title, is current; if that fails the axis dialog does not open.
  if (!DoDataExchange(true)) return;
  CChartOHLCvsAxisDlg axis(m_parent, m_chart);
  axis.m_chartName = m_name;
  axis.m_pListZypmsgMgr = m_pListZypmsgMgr;
  axis.runSelection = runSelection;
  // A runAxis hook, when set, takes the place of the modal loop and its return value is treated
  // the same way: only OK refreshes this dialog.
  const int r = runAxis ? runAxis(axis) : axis.DoModal();
  if (r == dlgframe::kIdOk) DoStatusUpdate();
}
