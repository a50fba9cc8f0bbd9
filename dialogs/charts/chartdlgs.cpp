// The chart configuration dialogs.
#include "dialogs/charts/chartdlgs.h"

#include "halvex/event.h"
#include "platform/text.h"

namespace chartdlg {

int RunSelectionModal(CWSDataExplorerDlg& dlg) { return dlg.DoModal(); }

// A no-op when repeated, so it can run at each opening. Since an existing `to` blocks the rename,
// callers must run it before they declare a default for `to`.
void MoveAttr(QevmsgField& node, const wchar_t* from, const wchar_t* to) {
  QevmsgAttr& attr = node.r_Attr();
  if (!attr.Exists(from) || attr.Exists(to)) return;
  QevmsgRefactor_Rename(attr, from, to);
}

// Requires the stamp to exist already and throws otherwise; only the "Check" below it is created
// on demand. Hands back the item itself, so ReadCommon can read it and WriteCommon can set it.
QevmsgField CopyrightCheck(QevmsgField& node) {
  QevmsgField stamp(node.r_Attr().SelectItem(L"CopyrightStamp"));
  if (stamp.IsVoid()) Zypevent::ThrowZypevent();
  return stamp.r_Attr().DeclareItem(L"Check", QevmsgData(std::int32_t{0}), 0);
}

// Radio numbers are positions in the dialog table, not control ids, and they do not follow the
// mode numbers: mode 4 is radio 2, while mode 3 is radio 3. Mode 0, the default declared for a
// chart without one, lands on radio 0 together with mode 1.
int RadioOfMode(std::uint32_t mode) {
  switch (mode) {
    case 2: return 1;  // Ratio [P/S]
    case 4: return 2;  // Spread[P-S]
    case 3: return 3;  // Indexed
    default: return 0;  // Primary Only
  }
}

// Inverse of RadioOfMode for modes 1 to 4. A stored 0 does not come back as 0: it shows as radio 0
// and is written as 1 at OK.
std::uint32_t ModeOfRadio(int radio) {
  switch (radio) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 3;
    default: return 1;
  }
}

// Has to be taken before the dialog runs, because OnInitDialog renames keys and declares defaults
// on the live node long before the user confirms.
DlgCancelUndo KeptForCancel(const QevmsgField& folder, const QevmsgField& item) {
  // an item's attributes, their items ("Check" of the copyright stamp) and "GlobalAxis" with its
  // slots and their fields; the item's own descendants (a chart's stack) are not the dialog's
  constexpr int kItemLevels = 5;
  DlgCancelUndo kept(folder.GetStore(), {}, 0);
  if (item.IsField()) kept.Add(item, kItemLevels, 1);
  kept.Add(folder, 0, 0);
  return kept;
}

}  // namespace chartdlg

namespace {

using namespace std::string_literals;

// Name, description and copyright: the head of every chart dialog's table.
void Head(std::vector<CtlDef>& c) {
  c.push_back({0, CtlKind::Label, L"Chart name:"});
  c.push_back({ChartDlgBase::kName, CtlKind::Edit, L"", 127, 0, true});
  c.push_back({0, CtlKind::Label, L"Description:"});
  c.push_back({ChartDlgBase::kDescription, CtlKind::Edit, L"", 255, 0, true});
  c.push_back({ChartDlgBase::kCopyrightOn, CtlKind::Check, L"Copyright stamp:", 0, 0, true});
  c.push_back({ChartDlgBase::kCopyright, CtlKind::Edit, L"", 31});
}

// 1 and 2 are the standard Windows IDOK and IDCANCEL; the price and point-and-figure dialogs
// disable id 1 while the name is empty.
void Tail(std::vector<CtlDef>& c) {
  c.push_back({1, CtlKind::Button, L"OK"});
  c.push_back({2, CtlKind::Button, L"Cancel"});
}

}  // namespace

// ---- shared body -------------------------------------------------------------------------------

ChartDlgBase::ChartDlgBase(const QevmsgField& parent, const QevmsgField* chart, wxWindow* parentWnd)
    : m_parentWnd(parentWnd) {
  m_parent.Seat(parent);
  // A null and a void chart both mean "new". The separate tree made for it has no parent, and that
  // is how AppendIfNew later tells a new chart from one already in the folder.
  if (chart && !chart->IsVoid())
    m_chart.Seat(*chart);
  else
    m_chart = QevmsgField(L"");  // a new chart: a tree of its own until OK appends it
}

// Reading also writes: each missing attribute is declared with its default, so opening the dialog
// already changes an existing node.
void ChartDlgBase::ReadCommon() {
  m_description = dlgframe::DeclareAttrText(m_chart, L"Description", L"Description");
  m_name = m_chart.c_name();
  m_copyright = dlgframe::DeclareAttrText(m_chart, L"CopyrightStamp", L"Your Copyright");
  m_chart.r_Attr().Delete(L"CopyrightStamp@Check");
  m_copyrightOn = chartdlg::CopyrightCheck(m_chart).c_int() != 0;
  m_description = dlgframe::DeclareAttrText(m_chart, L"Description", L"Description");
  m_primary = dlgframe::DeclareAttrText(m_chart, L"DataSetPath", L"<Path>");
}

// With save true the controls go to the members, otherwise the other way. The chain stops at the
// first failure, so a false result can leave some members updated and the later ones as they were;
// callers give up on the save then.
bool ChartDlgBase::ExchangeCommon(bool save) {
  return Exchange(save, kName, m_name) && Exchange(save, kDescription, m_description) &&
         ExchangeCheck(save, kCopyrightOn, m_copyrightOn) && Exchange(save, kCopyright, m_copyright) &&
         Exchange(save, kPrimary, m_primary) && ExchangeCheck(save, kTemplate, m_template);
}

// Takes a position within the group, so 0 selects kStaticPrimary and 1 kStaticSecondary.
// DoDataExchange does not carry this group, which is why OnInitDialog calls this itself.
void ChartDlgBase::StaticRadiosToControls() { Ctl().SetRadio(kStaticPrimary, m_staticRadio); }

bool ChartDlgBase::AppendIfNew(const std::wstring& duplicate) {
  // Once a new chart has been appended and m_chart reseated on it, another OK passes here instead
  // of clashing with its own name.
  if (m_chart.HasParent()) return true;
  if (m_parent.r_Desc().Exists(m_name.c_str())) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"%s", Module(L"OnOK").c_str())
        ->Message(L"%s", duplicate.c_str())
        ->Cancel(true);
    return false;
  }
  // Named before it is appended, so that it enters the folder under the name just checked.
  m_chart.c_name(m_name.c_str(), 0);
  QevmsgField added = m_parent.r_Desc().PushBack(m_chart);
  if (added.IsVoid()) Zypevent::ThrowZypevent();
  // From here on m_chart is the node inside the folder; without this WriteCommon would go on
  // filling the separate tree.
  m_chart.Seat(added);
  return true;
}

// Expects AppendIfNew to have succeeded, so that the writes reach the folder's node. `secondary`
// is false for a dialog that does not load m_secondary.
void ChartDlgBase::WriteCommon(bool secondary) {
  m_chart.c_name(m_name.c_str(), 0);
  dlgframe::WriteAttrText(m_chart, L"Description", m_description);
  dlgframe::WriteAttrText(m_chart, L"DataSetPath", m_primary);
  if (secondary) {
    chartdlg::MoveAttr(m_chart, L"OHLCvsratio", L"DSetRatioPath");
    dlgframe::WriteAttrText(m_chart, L"DSetRatioPath", m_secondary);
  }
  dlgframe::WriteAttrText(m_chart, L"CopyrightStamp", m_copyright);
  chartdlg::CopyrightCheck(m_chart).SetData(QevmsgData(std::int32_t{m_copyrightOn ? 1 : 0}));
  m_chart.r_Attr().Delete(L"EA");
  // The dialogs test only whether "$Template" exists, so switching the mode off has to delete the
  // item; storing 0 would still read as on.
  if (m_template)
    m_chart.r_Attr().DeclareItem(L"$Template", QevmsgData(std::int32_t{1}), 0);
  else
    m_chart.r_Attr().Delete(L"$Template");
}

// `into` refers to the member that receives the path, m_primary or m_secondary, and stays
// unchanged unless the selection is confirmed. If the controls cannot be saved, no selection
// dialog opens.
void ChartDlgBase::ChooseDataSet(std::wstring& into, bool dataStoresOnly) {
  // what was typed is kept: the refresh after the choice writes the members back
  if (!DoDataExchange(true)) return;
  CWSDataExplorerDlg sel;
  sel.m_pListZypmsgMgr = m_pListZypmsgMgr;
  sel.SetSelectedItemPath(m_primary);
  if (dataStoresOnly) sel.m_listFilters.push_back(L"$QVStore");
  // An empty runSelection counts as a cancelled choice; calling an empty std::function would
  // throw.
  if (runSelection && runSelection(sel) == dlgframe::kIdOk) into = sel.GetSelectedItemPath();
  DoStatusUpdate();
}

// Derived dialogs handle their own ids first and pass the rest on to this one.
void ChartDlgBase::OnCommand(int id) {
  if (id == kPrimaryBtn) {
    ChooseDataSet(m_primary, true);
    return;
  }
  if (id == kStaticPrimary || id == kStaticSecondary) {
    m_staticRadio = id == kStaticSecondary ? 1 : 0;
    return;
  }
}

// ---- price chart -------------------------------------------------------------------------------

const DlgDef& CChartOHLCvsDlg::Def() const {
  // Built once, on first use, and shared by all instances of the dialog, so nothing that depends
  // on a particular chart may go in here; DoStatusUpdate sets such texts and states.
  static const DlgDef def = [] {
    std::vector<CtlDef> c;
    Head(c);
    c.push_back({0, CtlKind::Label, L"[P]rimary DSet:"});
    c.push_back({kPrimary, CtlKind::Edit, L"", 255, 0, true});
    c.push_back({kPrimaryBtn, CtlKind::Button, L"..."});
    c.push_back({0, CtlKind::Label, L"[S]econdary DSet:"});
    c.push_back({kSecondary, CtlKind::Edit, L"", 127});
    c.push_back({kSecondaryBtn, CtlKind::Button, L"..."});
    c.push_back({kTemplate, CtlKind::Check, L"Template Mode:", 0, 0, true});
    c.push_back({kAxisBtn, CtlKind::Button, L"Configure OHLCvs Axis..."});
    c.push_back({0, CtlKind::Group, L"Translate Primary DSet with OHLCvs or Index DSet"});
    // The order of these four rows is what RadioOfMode and ModeOfRadio count: 2184 is 0, 2187 is
    // 1, 2185 is 2 and 2186 is 3. Mode 4 gives radio 2, the third row, Spread. Moving a row
    // without changing both functions would store the wrong mode.
    c.push_back({2184, CtlKind::Radio, L"Primary Only[P]", 0, kRatioRadios});
    c.push_back({2187, CtlKind::Radio, L"Ratio [P/S]", 0, kRatioRadios});
    c.push_back({2185, CtlKind::Radio, L"Spread[P-S]", 0, kRatioRadios});
    c.push_back({2186, CtlKind::Radio, L"Indexed", 0, kRatioRadios});
    c.push_back({0, CtlKind::Group, L"TEMPLATE MODE"});
    // A group of its own, keyed by kStaticPrimary, so choosing here leaves the ratio radios alone.
    c.push_back({kStaticPrimary, CtlKind::Radio, L"Static [P]rimary(OHLCvs)", 0, kStaticPrimary});
    c.push_back({kStaticSecondary, CtlKind::Radio, L"Static [S]econdary", 0, kStaticPrimary});
    c.push_back({0, CtlKind::Group, L""});
    c.push_back({0, CtlKind::Note,
                 L"NOTES:\n1. A ratio, spread or indexed chart translates the primary dataset with the secondary.\n"
                 L"2. Templated charts accept dynamically posted or drag and dropped OHLCvs datasets."});
    Tail(c);
    return DlgDef{2001, L"Workspace OHLCvs Chart Configuration", std::move(c), DlgKeys::ClassLibrary};
  }();
  return def;
}

bool CChartOHLCvsDlg::OnInitDialog() {
  // Stays 0, shown as Primary Only, if a step before the last one in the block throws.
  std::uint32_t mode = 0;
  Guard(L"OnInitDialog", [&] {
    ReadCommon();
    // Both renames precede the declarations of their targets below. Declared first, "$OHLCvsratio"
    // would already exist with 0 and the mode stored under "$Ratio" would never be taken over; the
    // same goes for the secondary path.
    chartdlg::MoveAttr(m_chart, L"$Ratio", L"$OHLCvsratio");
    chartdlg::MoveAttr(m_chart, L"OHLCvsratio", L"DSetRatioPath");
    m_secondary = dlgframe::DeclareAttrText(m_chart, L"DSetRatioPath", L"<Path>");
    m_template = m_chart.r_Attr().Exists(L"$Template");
    m_chart.r_Attr().Delete(L"$Ratio");  // left only when both keys were stored
    m_chart.r_Desc().Delete(L"ShadeSetPath");
    mode = m_chart.r_Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(std::uint32_t{0}), 0).c_uint();
  });
  ReadCaption();
  // Set before DoStatusUpdate, which copies m_radio to the controls and then enables the secondary
  // ones by it.
  m_radio = chartdlg::RadioOfMode(mode);
  StaticRadiosToControls();
  DoStatusUpdate();
  return true;
}

bool CChartOHLCvsDlg::DoDataExchange(bool save) {
  if (!ExchangeCommon(save) || !Exchange(save, kSecondary, m_secondary)) return false;
  if (save) {
    // A negative position means no radio is selected and is taken as Primary Only, so ModeOfRadio
    // gets a valid position.
    const int r = Ctl().GetRadio(kRatioRadios);
    m_radio = r < 0 ? 0 : r;
  } else {
    Ctl().SetRadio(kRatioRadios, m_radio);
  }
  return true;
}

// Starts by writing the members over the controls, so typed text that has not been saved is lost;
// ChooseDataSet saves first for this reason.
void CChartOHLCvsDlg::DoStatusUpdate() {
  DoDataExchange(false);
  Ctl().Enable(kCopyright, m_copyrightOn);
  Ctl().Enable(1, !m_name.empty());
  Ctl().Enable(kAxisBtn, true);
  const int r = Ctl().GetRadio(kRatioRadios);
  const bool primaryOnly = r <= 0;
  // Primary Only just disables the secondary controls. The path stays in m_secondary and is still
  // stored at OK, so it is there again when a combined mode is chosen later.
  Ctl().Enable(kStaticSecondary, !primaryOnly);
  Ctl().Enable(kSecondaryBtn, !primaryOnly);
  Ctl().Enable(kSecondary, !primaryOnly);
  Ctl().SetText(kSecondaryBtn, primaryOnly ? L"N/A" : L"...");
  Ctl().SetTitle(m_caption + L" - " + m_name);
}

void CChartOHLCvsDlg::OnCommand(int id) {
  // The range covers all four ratio radios, whose ids are consecutive although the table lists
  // them in another order.
  if (id >= 2184 && id <= 2187) {
    OnEdtChanged();
    return;
  }
  if (id == kSecondaryBtn) {
    ChooseDataSet(m_secondary, true);
    return;
  }
  if (id == kAxisBtn) {
    OpenAxisDialog();
    return;
  }
  ChartDlgBase::OnCommand(id);
}

bool CChartOHLCvsDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  // Set only after the last write, so neither a duplicate name nor an exception can end in a true
  // result.
  bool ok = false;
  Guard(L"OnOK", [&] {
    if (!AppendIfNew(plat::wformat(L"Chart name[%s] already exists", m_name.c_str()))) return;
    WriteCommon(true);
    m_chart.r_Desc().DeclareItem(L"OHLCv", QevmsgData(L"OHLCv", hvx::kWText2), 0);
    // Passes 1 where the opening passed 0: the item exists since OnInitDialog declared it, and the
    // chosen mode has to replace its value. Radio 2, for example, stores 4.
    m_chart.r_Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(chartdlg::ModeOfRadio(m_radio)), 1);
    ok = true;
  });
  return ok;
}

// ---- point and figure --------------------------------------------------------------------------

const DlgDef& CChartPFigureDlg::Def() const {
  static const DlgDef def = [] {
    std::vector<CtlDef> c;
    Head(c);
    c.push_back({0, CtlKind::Label, L"OHLCvs Dataset:"});
    c.push_back({kPrimary, CtlKind::Edit, L"", 255, 0, true});
    c.push_back({kPrimaryBtn, CtlKind::Button, L"..."});
    c.push_back({kTemplate, CtlKind::Check, L"Template Mode:", 0, 0, true});
    c.push_back({0, CtlKind::Group, L"RATIO CHART"});
    c.push_back({kRatioChart, CtlKind::Check, L"Ratio Chart:", 0, 0, true});
    c.push_back({0, CtlKind::Label, L"OHLCvsratio:"});
    c.push_back({kSecondary, CtlKind::Edit, L"", 127});
    c.push_back({kSecondaryBtn, CtlKind::Button, L"..."});
    c.push_back({kStaticPrimary, CtlKind::Radio, L"Static Numerator(OHLCvs)", 0, kStaticPrimary});
    c.push_back({kStaticSecondary, CtlKind::Radio, L"Static Denominator", 0, kStaticPrimary});
    c.push_back({0, CtlKind::Group, L""});
    Tail(c);
    return DlgDef{2046, L"Workspace Point & Figure Chart Configuration", std::move(c), DlgKeys::ClassLibrary};
  }();
  return def;
}

bool CChartPFigureDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    ReadCommon();
    chartdlg::MoveAttr(m_chart, L"$Ratio", L"$PFigureratio");
    // Runs before the default path is declared, because an existing "DSetRatioPath" would block
    // the rename and hide the old path.
    chartdlg::MoveAttr(m_chart, L"PFigureratio", L"DSetRatioPath");
    m_secondary = dlgframe::DeclareAttrText(m_chart, L"DSetRatioPath", L"<Path>");
    m_template = m_chart.r_Attr().Exists(L"$Template");
    chartdlg::MoveAttr(m_chart, L"$Ratio", L"$PFigureratio");
    // The check box reflects only whether the attribute exists; its number is not looked at.
    m_ratio = m_chart.r_Attr().Exists(L"$OHLCvsratio");
    m_chart.r_Desc().Delete(L"ShadeSetPath");
  });
  ReadCaption();
  StaticRadiosToControls();
  DoStatusUpdate();
  return true;
}

bool CChartPFigureDlg::DoDataExchange(bool save) {
  return ExchangeCommon(save) && Exchange(save, kSecondary, m_secondary) && ExchangeCheck(save, kRatioChart, m_ratio);
}

void CChartPFigureDlg::DoStatusUpdate() {
  DoDataExchange(false);
  Ctl().Enable(kCopyright, m_copyrightOn);
  // These four follow the ratio check box; m_secondary keeps its text while they are disabled.
  for (int id : {kStaticPrimary, kStaticSecondary, kSecondary, kSecondaryBtn}) Ctl().Enable(id, m_ratio);
  Ctl().Enable(1, !m_name.empty());
  Ctl().SetTitle(m_caption + L" - " + m_name);
}

bool CChartPFigureDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  bool ok = false;
  Guard(L"OnOK", [&] {
    if (!AppendIfNew(plat::wformat(L"Chart name[%s] already exists", m_name.c_str()))) return;
    WriteCommon(true);
    // 2 is the mode the price chart dialog shows as Ratio [P/S]. Unchecking deletes the attribute,
    // since the opening tests for its existence.
    if (m_ratio)
      m_chart.r_Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(std::uint32_t{2}), 0);
    else
      m_chart.r_Attr().Delete(L"$OHLCvsratio");
    m_chart.r_Desc().DeclareItem(L"PFigure", QevmsgData(L"PFigure", hvx::kWText2), 0);
    ok = true;
  });
  return ok;
}

// ---- a chart whose data set is missing ---------------------------------------------------------

const DlgDef& CWSChartOHLCvsMissingDlg::Def() const {
  static const DlgDef def = [] {
    std::vector<CtlDef> c;
    Head(c);
    c.push_back({0, CtlKind::Label, L"[P]rimary DSet:"});
    c.push_back({kPrimary, CtlKind::Edit, L"", 255, 0, true});
    c.push_back({kPrimaryBtn, CtlKind::Button, L"..."});
    // There is no secondary edit in this table; the button is a second way to pick the primary
    // path, with a wider choice of stores.
    c.push_back({kSecondaryBtn, CtlKind::Button, L"..."});
    c.push_back({kTemplate, CtlKind::Check, L"Template Mode:", 0, 0, true});
    Tail(c);
    return DlgDef{2001, L"Workspace OHLCvs Chart Configuration", std::move(c), DlgKeys::ClassLibrary};
  }();
  return def;
}

// Leaves the ratio keys as they are, old names included, because this dialog neither shows nor
// writes the secondary path or the mode.
bool CWSChartOHLCvsMissingDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    ReadCommon();
    m_template = m_chart.r_Attr().Exists(L"$Template");
    m_chart.r_Desc().Delete(L"ShadeSetPath");
  });
  ReadCaption();
  DoStatusUpdate();
  return true;
}

bool CWSChartOHLCvsMissingDlg::DoDataExchange(bool save) { return ExchangeCommon(save); }

void CWSChartOHLCvsMissingDlg::DoStatusUpdate() {
  DoDataExchange(false);
  Ctl().Enable(kCopyright, m_copyrightOn);
  Ctl().SetTitle(m_caption + L" - " + m_name);
}

void CWSChartOHLCvsMissingDlg::OnCommand(int id) {
  if (id == kSecondaryBtn) {
    // any store: the missing data set may have been moved to another kind of attachment
    ChooseDataSet(m_primary, false);
    return;
  }
  ChartDlgBase::OnCommand(id);
}

bool CWSChartOHLCvsMissingDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  bool ok = false;
  Guard(L"OnOK", [&] {
    // Must be read before AppendIfNew, which gives a new chart its parent and so removes the
    // difference.
    const bool isNew = !m_chart.HasParent();
    if (!AppendIfNew(L"Chart name already exists")) return;
    if (isNew) m_chart.r_Desc().DeclareItem(L"OHLCv", QevmsgData(L"OHLCv", hvx::kWText2), 0);
    // false keeps a stored secondary path: m_secondary was never loaded here, and writing it would
    // replace that path with an empty text.
    WriteCommon(false);
    ok = true;
  });
  return ok;
}
