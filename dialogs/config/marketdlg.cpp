// The market and price data-store configuration dialogs and their download-monitoring pages.
#include "dialogs/config/marketdlg.h"

#include <cmath>
#include <cstdio>

#include "datastore/storenames.h"
#include "dialogs/bulk/bulkshorts.h"
#include "dialogs/common/dlgcommon.h"
#include "dialogs/config/storedlgs.h"
#include "dialogs/import/parsertemplates.h"
#include "dialogs/importui/parsersdlg.h"
#include "halvex/event.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace monitorpage {

// Six constant rows drive one page class, StoreMonitorPage, which edits how a download folder is
// watched; three rows serve the market dialog and three the price data-store dialog. A dialog's
// constructor first upgrades its configuration node, then OnInitDialog hands that node to the tab
// host, whose factories construct the pages. A page moves older values into its own child node,
// reads them into members and shows them, and its DoOK writes them back. The upgrades run during
// construction and do not wait for OK. Pages share the configuration node, so the order of the
// upgrade steps matters.
const MonitorPageRow kMarket1{L"QVStoreConfigMarket1Dlg", 2032, L"OHLCv EoD", L"BulkOHLCvEoD",
                              L"Datastore End-of-Day (EoD) file update monitoring",
                              L"EoDay download directory to be monitored (<name> resolves to current username):",
                              // the monitors put the signed-in user's name in for "<name>"
                              L"/home/<name>/Downloads", 255, L"Wildcard4EoD", L"EoD File Wildcard:",
                              L"<Wildcard4EoD>", L"EoD Parsing Style:", L"StockEasy", ParserSource::CountryEoD, {},
                              L"Monitor EoD download directory for updates", L"Select EoD Download Directory",
                              MonitorPageRow::Manage};
// The upgrade columns turn a "BulkZURezav" descendant of the configuration node into this page's
// "SingleOHLCvDSets", and inside it "WildCard4EoD" into the wildcard item the page reads. The four
// nulls between them skip the attribute rename, the older wildcard and the deletion.
const MonitorPageRow kMarket2{
    L"QVStoreConfigMarket2Dlg", 2033, L"OHLCv DSet", L"SingleOHLCvDSets", L"Datastore DSet file monitoring",
    L"OHLCv data set download directory to be monitored (<name> resolves to current username):",
    L"<Download Directory>", 63, L"Wildcard4SDSets", L"Data Set File Wildcard:", L"<Wildcard4SDSets>",
    L"DSet Parsing Style:", L"StockEasy", ParserSource::CountryEoD, {},
    L"Monitor Data Sets download directory for updates", L"Select QVStore Download Directory",
    MonitorPageRow::Manage, L"BulkZURezav", L"SingleOHLCvDSets", nullptr, nullptr, nullptr, nullptr,
    L"WildCard4EoD", L"Wildcard4SDSets"};
// The two leading nulls skip the descendant rename; the next pair renames an attribute of the
// configuration node instead. ParserSource::Shorts makes OnInitDialog take the parser list from
// the bulk shorts model and not from the country.
const MonitorPageRow kMarket3{
    L"QVStoreConfigMarket3Dlg", 2034, L"Y2Date Shorts", L"BulkOHLCsY2Date",
    L"Datastore Short Selling daily year to date (Y2Date) file update monitoring",
    L"Y2Date download directory to be monitored (<name> resolves to current username):", L"<Download Directory>", 255,
    L"Wildcard4Y2Date", L"Y2Date File Wildcard:", L"<Wildcard4Y2Date>", L"Y2Date Parsing Style:", L"ASIC - CSV",
    ParserSource::Shorts, {}, L"Monitor Y2Date download directory for updates",
    L"Select Short Selling Y2Date Download Directory", MonitorPageRow::Manage, nullptr, nullptr,
    L"BulkY2DateShorts", L"BulkOHLCsY2Date"};

const MonitorPageRow kZURezav1{L"CZURezavConfig1Dlg", 2017, L"OHLCv EoD", L"BulkOHLCvEoD",
                               L"ZURezav End-of-Day (EoD) file update monitoring",
                               L"EoDay download directory to be monitored:", L"<Download Directory>", 255,
                               L"Wildcard4EoD", L"EoD File Wildcard:", L"<Wildcard4EoD>", L"EoD Parsing Style:",
                               L"StockEasy", ParserSource::Fixed,
                               {L"Metastock", L"EzyChart", L"InsightTrader", L"StockEasy", L"MetastockVol"},
                               L"Monitor EoD download directory for updates", L"Select EoD Download Directory",
                               MonitorPageRow::NoManage};
// A null style label leaves out the combo and its label, and FillCombo, OnInitDialog and DoOK then
// skip the parsing style. The upgrade for this page also deletes a "ParsingStyle" left in its
// node.
const MonitorPageRow kZURezav2{L"CZURezavConfig2Dlg", 2016, L"ZURezav Merge", L"BulkZURezavMerge",
                               L"ZURezav file update monitoring", L"ZURezav download directory to be monitored:",
                               L"<Download Directory>", 63, L"Wildcard4Merge", L"ZURezav File Wildcard:",
                               L"<Wildcard4Merge>", nullptr, nullptr, ParserSource::Fixed, {},
                               L"Monitor EoD download directory for updates", L"Select ZURezav Download Directory",
                               MonitorPageRow::NoManage, L"BulkZURezav", L"BulkZURezavMerge", nullptr, nullptr,
                               L"Wildcard4EoD", L"ParsingStyle", L"WildCard4EoD", L"Wildcard4Merge"};
// ManageInert still puts the "Manage..." button on the page, but OnBnClickedManage returns at once
// for it. The style list is the single fixed entry, which is also the default.
const MonitorPageRow kZURezav3{L"CZURezavConfig3Dlg", 2029, L"Y2Date Shorts", L"BulkY2DateShorts",
                               L"ZURezav Short Selling daily year to date (Y2Date) file update monitoring",
                               L"Y2Date download directory to be monitored:", L"<Download Directory>", 255,
                               L"Wildcard4Y2Date", L"Y2Date File Wildcard:", L"<Wildcard4Y2Date>",
                               L"Y2Date Parsing Style:", L"ASIC - CSV", ParserSource::Fixed, {L"ASIC - CSV"},
                               L"Monitor Y2Date download directory for updates",
                               L"Select Short Selling Y2Date Download Directory", MonitorPageRow::ManageInert};

}  // namespace monitorpage

using namespace monitorpage;

namespace {

// An attribute of `from` becomes a descendant of `to` (its value replacing one already there).
void MoveAttr(QevmsgField& from, QevmsgField& to, const wchar_t* name) {
  // Looks only among the attributes of the source node; when the name is absent nothing is
  // changed, so running the upgrade again on a converted store does no harm to the descendant.
  QevmsgField a(from.r_Attr().SelectObject(name));
  if (a.IsVoid()) return;
  // Source and target are compared by address: the constructor passes the page node twice to turn
  // its own attributes into descendants, and that case is left to the refactor helper.
  if (&from == &to) {
    QevmsgRefactor_Move(to, name);
    return;
  }
  // The new item is declared before the attribute is deleted, so a failed declaration throws while
  // the old value is still in place.
  if (to.DeclareItem(name, a.c_data(), 1).IsVoid()) Zypevent::ThrowZypevent();
  from.r_Attr().Delete(name);
}

// The attribute and the descendant whose name is empty.
void DeleteUnnamed(QevmsgField& node) {
  // Both lists are walked from the end, because a deletion shifts the entries behind it. With
  // three entries the indexes are 2, 1, 0; with none the test fails before the unsigned index is
  // used.
  for (QevmsgList* list : {static_cast<QevmsgList*>(&node.r_Attr()), static_cast<QevmsgList*>(&node.r_Desc())})
    for (std::uint32_t i = list->GetCount(); i-- > 0;)
      if (*list->GetAt(i).c_name() == 0) list->DeleteAt(i);
}

// The upgrades a root configuration node gets when its dialog is built.
void UpgradeConfig(QevmsgField& config) {
  // Runs from both dialog constructors, thus before any page is built on the node. Names passed
  // with the node itself and names passed with r_Attr() address different places, so the two forms
  // are not interchangeable.
  QevmsgRefactor_Delete(config, L"CQDStoreConfigDlg");
  DeleteUnnamed(config);
  QevmsgRefactor_Move(config, L"Description");
  // The folder is kept per page, as "DownloadDir" in the page's own node, so the one on the shared
  // configuration node is dropped and not handed to a page.
  QevmsgRefactor_Delete(config.r_Attr(), L"DownloadDir");
  QevmsgRefactor_Delete(config.r_Attr(), L"FileTimeLast");
}

// Takes the calendar day from the first value and the clock time from the second, since the page
// edits them in two controls. A date of 10 March 2024 and a time value reading 15:30:00 on some
// other day give 10 March 2024 15:30:00. A time of zero is plain midnight; only a zero date means
// no update.
double JoinDateTime(double date, double time) {
  if (date == 0) return 0;  // no date: never updated
  plat::DateParts d, t;
  double out = 0;
  // The checks short-circuit, so the parts are combined only after both values were split. A
  // failure throws, and DoOK's guard receives it before "LastUpdate" is written.
  if (!plat::ole_to_parts(date, d) || !plat::ole_to_parts(time, t) ||
      !plat::ole_from_parts(d.year, d.month, d.day, t.hour, t.minute, t.second, out))
    Zypevent::MakeEvent(Zypevent::kError)->Message(L"The last update's date or time cannot be read")->Throw();
  return out;
}

// Turns the rows into dialog definitions whose controls carry the same ids on every page, which is
// what lets one class serve them. Controls that are never addressed have id 0.
std::vector<DlgDef> PageDefs() {
  std::vector<DlgDef> defs;
  for (const MonitorPageRow* r : {&kMarket1, &kMarket2, &kMarket3, &kZURezav1, &kZURezav2, &kZURezav3}) {
    DlgDef d{r->idd, r->tabText, {}, DlgKeys::Frame};
    d.controls = {{0, CtlKind::Group, r->groupText},
                  {0, CtlKind::Label, r->dirLabel},
                  {kDir, CtlKind::Edit, L"", r->dirLimit},
                  {kDirButton, CtlKind::Button, L"..."},
                  {0, CtlKind::Label, r->wildcardLabel},
                  {kWildcard, CtlKind::Edit, L"", 255}};
    // The combo exists only with a style label, so code that touches kStyle has to test the label
    // first.
    if (r->styleLabel) {
      d.controls.push_back({0, CtlKind::Label, r->styleLabel});
      d.controls.push_back({kStyle, CtlKind::Combo, L"", 0, 1});
    }
    // Tests for NoManage and not for Manage, so that an inert button is laid out as well.
    if (r->manage != MonitorPageRow::NoManage) d.controls.push_back({kManage, CtlKind::Button, L"Manage..."});
    d.controls.push_back({kMonitor, CtlKind::Check, r->checkLabel});
    d.controls.push_back({0, CtlKind::Label, L"Last Update:"});
    d.controls.push_back({kDate, CtlKind::Date, L"", 0, 0, false, true});  // never updated: no date
    d.controls.push_back({kTime, CtlKind::Time});
    defs.push_back(std::move(d));
  }
  return defs;
}

// The definitions are built at the first call and then kept for the life of the program, so the
// returned reference stays valid. The lookup relies on the dialog ids of the six rows being
// distinct; an id not found yields the first definition.
const DlgDef& PageDef(const MonitorPageRow& row) {
  static const std::vector<DlgDef> defs = PageDefs();
  for (const DlgDef& d : defs)
    if (d.idd == row.idd) return d;
  return defs.front();
}

}  // namespace

// ---- page --------------------------------------------------------------------------------------

StoreMonitorPage::StoreMonitorPage(const MonitorPageRow& row, QevmsgField& config) : m_row(row) {
  // Renames on the configuration node come before the page node is declared. In the other order
  // DeclareItem would not find the older node under its new name and would add an empty one beside
  // it.
  if (row.configDescFrom) QevmsgRefactor_Rename(config, row.configDescFrom, row.configDescTo);
  if (row.configAttrFrom) QevmsgRefactor_Rename(config.r_Attr(), row.configAttrFrom, row.configAttrTo);
  m_page.Seat(config.DeclareItem(row.nodeName));
  if (m_page.IsVoid()) Zypevent::ThrowZypevent();
  // The older name is used while values are being moved; OnInitDialog and DoOK use wildcardItem
  // alone.
  const wchar_t* wildcard = row.olderWildcard ? row.olderWildcard : row.wildcardItem;
  // These values sit on the node shared by the pages, and MoveAttr deletes them there, so the page
  // constructed first takes them and later pages find nothing to move.
  for (const wchar_t* name : {wildcard, L"Monitor4Updates", L"ParsingStyle", L"LastUpdate"})
    MoveAttr(config, m_page, name);
  // Same node as source and target: values the page node still holds as attributes become its
  // descendants, the form in which OnInitDialog reads them.
  for (const wchar_t* name : {L"Description", L"DownloadDir", wildcard, L"Monitor4Updates", L"ParsingStyle",
                              L"LastUpdate"})
    MoveAttr(m_page, m_page, name);
  // Deletion and rename follow the moves, so that they also reach items which have only just
  // become descendants.
  if (row.dropDesc) QevmsgRefactor_Delete(m_page, row.dropDesc);
  if (row.pageDescFrom) QevmsgRefactor_Rename(m_page, row.pageDescFrom, row.pageDescTo);
  // Clears the attributes that remain. It has to stay last, as a value not yet moved would be lost
  // here.
  m_page.r_Attr().Truncate(0);
}

const DlgDef& StoreMonitorPage::Def() const { return PageDef(m_row); }

// Refills the list from the start and selects nothing; callers choose the entry afterwards. Fixed
// entries carry their index as item data, parser entries their position in the folder m_parsers is
// seated on, so that folder must be seated first.
void StoreMonitorPage::FillCombo() {
  if (!m_row.styleLabel) return;
  m_ctl->ComboReset(kStyle);
  if (m_row.source == ParserSource::Fixed) {
    for (std::size_t i = 0; i < m_row.fixedEntries.size(); ++i) m_ctl->ComboAdd(kStyle, m_row.fixedEntries[i], i);
    return;
  }
  for (const ParserChoice& c : ParserFolder_Choices(m_parsers)) m_ctl->ComboAdd(kStyle, c.tag, c.position);
}

bool StoreMonitorPage::OnInitDialog() {
  const std::wstring module = std::wstring(m_row.className) + L"::OnInitDialog";
  // The guard's result is kept in m_opened, which DoOK checks, while the function itself returns
  // true either way. The order inside is fixed: parser folder, list, stored values, selection,
  // display.
  m_opened = dlgframe::Guard(module, [&] {
    // Parser definitions belong to the country above the page's node, held under its "Parsers"
    // attribute. The end-of-day and data set pages of a market therefore work on the same
    // definitions.
    if (m_row.source == ParserSource::CountryEoD) {
      QevmsgField country;
      try {
        country.Seat(DIRerididad_GetParentCountry(m_page));
      } catch (Zypevent* e) {
        throw e->Module_(L"%s", module.c_str());  // reported as this page's failure
      }
      QevmsgField holder(country.r_Attr().DeclareItem(L"Parsers"));
      if (holder.IsVoid()) Zypevent::ThrowZypevent();
      m_parsers.Seat(ParsingDefs4OHLCvEoD(holder, 1));
    } else if (m_row.source == ParserSource::Shorts) {
      CZURezavParseBulkShortsModel bulk(m_page);
      // A false result means the node cannot be placed in a market; it is turned into an event so
      // that the guard marks the page as not opened.
      if (!bulk.Serialise())
        Zypevent::MakeEvent(Zypevent::kError)->Message(L"The page's node lies in no market")->Throw();
      m_parsers.Seat(bulk.FormatFolder());
    }
    FillCombo();
    if (m_page.r_Attr().Exists(L"Monitor4Update")) QevmsgRefactor_Delete(m_page.r_Attr(), L"Monitor4Update");
    // A missing item is declared with the row's default, so opening the page can already add items
    // to the node, before OK.
    m_dir = dlgframe::DeclareText(m_page, L"DownloadDir", m_row.dirDefault);
    m_wildcard = dlgframe::DeclareText(m_page, m_row.wildcardItem, m_row.wildcardDefault);
    if (m_row.styleLabel) m_style = dlgframe::DeclareText(m_page, L"ParsingStyle", m_row.styleDefault);
    // The last argument 0 keeps a stored value and uses the given one only when the item is
    // absent; DoOK passes 1 to overwrite.
    m_monitor = m_page.DeclareItem(L"Monitor4Updates", QevmsgData(std::int32_t{0}), 0).c_int() != 0;
    // Both members receive the whole date and time, and JoinDateTime later picks the day from one
    // and the clock from the other. A node without the item starts at the present moment, whereas
    // a stored 0 stays 0, meaning never updated.
    m_date = m_time = m_page.DeclareItem(L"LastUpdate", QevmsgData(plat::ole_now()), 0).c_double();
    if (m_row.styleLabel) {
      std::vector<std::wstring> texts;
      // The texts are read back from the control, so the index found is one the control itself
      // uses, whatever order it keeps its entries in.
      for (int i = 0, n = m_ctl->ComboCount(kStyle); i < n; ++i) texts.push_back(m_ctl->ComboText(kStyle, i));
      m_ctl->ComboSetSel(kStyle, dlgframe::FindPrefix(texts, m_style));
    }
    DoStatusUpdate();
  });
  return true;
}

// Copies between members and controls in the given direction. The parsing style is left out: it
// lives in the combo's selection, and m_style changes only in OnInitDialog and DoOK.
void StoreMonitorPage::DoDataExchange(bool save) {
  if (!save) {
    m_ctl->SetText(kDir, m_dir);
    m_ctl->SetText(kWildcard, m_wildcard);
    m_ctl->SetCheck(kMonitor, m_monitor);
    m_ctl->SetDateTime(kDate, m_date);
    m_ctl->SetDateTime(kTime, m_time);
    return;
  }
  m_dir = m_ctl->GetText(kDir);
  m_wildcard = m_ctl->GetText(kWildcard);
  m_monitor = m_ctl->GetCheck(kMonitor);
  m_date = m_ctl->GetDateTime(kDate);
  m_time = m_ctl->GetDateTime(kTime);
}

void StoreMonitorPage::DoStatusUpdate() { DoDataExchange(false); }

// Takes over what the controls hold and writes it back, so members and display agree after an
// edit.
void StoreMonitorPage::OnEdtChanged() {
  DoDataExchange(true);
  DoStatusUpdate();
}

void StoreMonitorPage::OnBtnClickedDownloadDirectory() {
  std::wstring path;
  // A cancelled chooser or an empty path leaves members and controls as they were.
  if (!m_ctl->ChooseFolder(m_row.chooserTitle, path) || path.empty()) return;
  // The controls are read first because DoStatusUpdate rewrites them all; unsaved edits in the
  // other boxes would otherwise be lost. The chosen folder is assigned after this read, or the old
  // text of the box would replace it.
  DoDataExchange(true);
  m_dir = path;
  DoStatusUpdate();
}

void StoreMonitorPage::OnBnClickedManage() {
  // Also returns when no parser folder is seated, as happens when OnInitDialog failed before
  // reaching it.
  if (m_row.manage != MonitorPageRow::Manage || !m_parsers.IsField()) return;
  // Taken before FillCombo resets the list, which discards the selection.
  const int remembered = m_ctl->ComboGetSel(kStyle);
  // A replacement set by the caller runs in place of the real dialog and must answer with the same
  // result codes.
  const int answer = runManager ? runManager(m_parsers) : CManageParsersOHLCvDlg(m_parsers).DoModal();
  if (answer != dlgframe::kIdOk) return;
  dlgframe::Guard(std::wstring(m_row.className) + L"::OnBnClickedManage", [&] {
    DoDataExchange(true);
    FillCombo();
    std::vector<std::wstring> texts;
    for (int i = 0, n = m_ctl->ComboCount(kStyle); i < n; ++i) texts.push_back(m_ctl->ComboText(kStyle, i));
    // m_style is the style last loaded or saved, not an entry picked since then, so the stored
    // style takes precedence over the current selection.
    int sel = dlgframe::FindPrefix(texts, m_style);
    // If the stored style is gone from the list, the former index is used while it still fits.
    // With three entries, a remembered 2 is selected again, but a remembered 3 gives -1, no
    // selection, and DoOK then leaves the stored style alone.
    if (sel < 0) sel = remembered >= 0 && remembered < int(texts.size()) ? remembered : -1;
    m_ctl->ComboSetSel(kStyle, sel);
    DoStatusUpdate();
  });
}

void StoreMonitorPage::OnCommand(int id) {
  if (id == kDirButton) OnBtnClickedDownloadDirectory();
  if (id == kManage) OnBnClickedManage();
}

void StoreMonitorPage::DoOK() {
  // a page that could not read its node writes nothing over it
  if (!m_opened) return;
  const std::wstring module = std::wstring(m_row.className) + L"::DoOK";
  dlgframe::Guard(module, [&] {
    // Fetches the boxes, check mark and date controls into members; the style is fetched
    // separately below.
    DoDataExchange(true);
    dlgframe::WriteText(m_page, L"DownloadDir", m_dir);
    dlgframe::WriteText(m_page, m_row.wildcardItem, m_wildcard);
    // Stored as a 32-bit 1 or 0, matching the test against zero in OnInitDialog.
    m_page.DeclareItem(L"Monitor4Updates", QevmsgData(std::int32_t{m_monitor ? 1 : 0}), 1);
    if (m_row.styleLabel) {
      // with no entry selected the stored style stays: an empty one stops the monitor parsing
      const int sel = m_ctl->ComboGetSel(kStyle);
      if (sel >= 0) {
        m_style = m_ctl->ComboText(kStyle, sel);
        dlgframe::WriteText(m_page, L"ParsingStyle", m_style);
      }
    }
    // The two controls are merged into one value again; a cleared date is stored as 0, which the
    // page shows as no date when it is next opened.
    m_page.DeclareItem(L"LastUpdate", QevmsgData(JoinDateTime(m_date, m_time)), 1);
  });
}

// ---- tab controls ------------------------------------------------------------------------------

namespace {
// Wraps a page class in a function that needs only the configuration node. This works because the
// page classes bind their row in their own constructors.
template <class Page>
DlgTabHost::Factory Make() {
  return [](QevmsgField& config) -> std::unique_ptr<TavrinPage> { return std::make_unique<Page>(config); };
}
}  // namespace

// The host is tied to the control id kTab, so the dialog's definition must contain a tab control
// with that id.
QVStoreConfigMarketTabCtrl::QVStoreConfigMarketTabCtrl()
    : DlgTabHost(QVStoreConfigMarketDlg::kTab, {Make<QVStoreConfigMarket1Dlg>(), Make<QVStoreConfigMarket2Dlg>(),
                                                Make<QVStoreConfigMarket3Dlg>()}) {}

CZURezavConfigTabCtrl::CZURezavConfigTabCtrl()
    : DlgTabHost(CZURezavConfigDlg::kTab,
                 {Make<CZURezavConfig1Dlg>(), Make<CZURezavConfig2Dlg>(), Make<CZURezavConfig3Dlg>()}) {}

// ---- market dialog -----------------------------------------------------------------------------

QVStoreConfigMarketDlg::QVStoreConfigMarketDlg(const QevmsgField& market) {
  m_market.Seat(market);
  // A failure is caught here and does not leave the constructor. If "Config" could not be
  // declared, m_config stays void and OnInitDialog raises the matching event.
  dlgframe::Guard(L"QVStoreConfigMarketDlg::QVStoreConfigMarketDlg", [&] {
    m_config.Seat(m_market.r_Attr().DeclareItem(L"Config", QevmsgData(std::int32_t{0}), 0));
    if (m_config.IsVoid()) Zypevent::ThrowZypevent();
    UpgradeConfig(m_config);
  });
}

// Built once, at the first call. The ids must match the constants used in DoDataExchange and by
// the tab host; buttons 1 and 2 are OK and Cancel.
const DlgDef& QVStoreConfigMarketDlg::Def() const {
  static const DlgDef def{
      2031,
      L"Datastore Country-Market Configuration Dialog",
      {
          {0, CtlKind::Label, L"Market name:"},
          {kName, CtlKind::Edit, L"", 127},
          {2087, CtlKind::Label, L"Default Currency:"},
          {kCurrency, CtlKind::Edit, L"", 127},
          {0, CtlKind::Label, L"Description:"},
          {kDescription, CtlKind::Edit, L"", 127},
          {kTab, CtlKind::Tab},
          {0, CtlKind::Note, L"NOTES:"},
          {0, CtlKind::Note, L"1. Should Datastores be exchanged, consideration should be given to your data privacy."},
          {0, CtlKind::Note,
           L"2. Only text or CSV files whose records carry stock codes can be updated this way: codes are matched to "
           L"items of the market with the same code, and records without a match are ignored."},
          {1, CtlKind::Button, L"OK"},
          {2, CtlKind::Button, L"Cancel"},
      },
      DlgKeys::Frame};
  return def;
}

// Static, so a market can also be renamed without opening the dialog; the checks and the move on
// disk are in StoreRename with the market's texts and extension.
int QVStoreConfigMarketDlg::RenameMarket(QevmsgField* node, const std::wstring& folderPath,
                                         const std::wstring& oldName, const std::wstring& newName) {
  return StoreRename(storerename::kMarket, node, folderPath, oldName, newName);
}

bool QVStoreConfigMarketDlg::OnInitDialog() {
  const bool read = Guard(L"OnInitDialog", [&] {
    if (m_config.IsVoid()) Zypevent::MakeEvent(Zypevent::kError)->Message(L"The market has no configuration")->Throw();
    if (m_config.r_Attr().Exists(L"Monitor4Update")) QevmsgRefactor_Delete(m_config.r_Attr(), L"Monitor4Update");
    // Remembers the name the caller supplied, before the box can change it; OnOK compares against
    // it to decide on a rename.
    m_oldName = m_name;
    m_description = dlgframe::DeclareText(m_config, L"Description", L"<Description>");
    m_currency = dlgframe::DeclareText(m_config, L"CurrencyCode", L"<Currency>");
  });
  // The pages are built on the configuration node, so they are left out when it could not be read.
  if (read) m_tabs.Build(m_config, Ctl());
  ReadCaption();
  DoStatusUpdate();
  return true;
}

bool QVStoreConfigMarketDlg::DoDataExchange(bool save) {
  // The chain stops at the first exchange that fails, and OnOK then returns before renaming or
  // writing.
  return Exchange(save, kName, m_name) && Exchange(save, kCurrency, m_currency) &&
         Exchange(save, kDescription, m_description);
}

// The rename comes before the writes: it is the step that can be refused, for example when the new
// folder already exists, and the configuration is then still untouched.
bool QVStoreConfigMarketDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  if (!plat::iequals(m_oldName, m_name)) {
    try {
      RenameMarket(&m_market, m_folderPath, m_oldName, m_name);
    } catch (Zypevent* e) {
      e->Cancel(true);
      return false;
    } catch (...) {
      return false;
    }
    // The folder now bears the new name. Without this, another OK after a failed write would try
    // to rename from a name that is no longer on disk.
    m_oldName = m_name;
  }
  return Guard(L"OnOK", [&] {
    // The dialog's own texts are stored first and the pages after them, under one guard whose
    // result is returned.
    dlgframe::WriteText(m_config, L"Description", m_description);
    dlgframe::WriteText(m_config, L"CurrencyCode", m_currency);
    m_tabs.OnOK();
  });
}

// ---- price data-store dialog -------------------------------------------------------------------

CZURezavConfigDlg::CZURezavConfigDlg(const QevmsgField& config) {
  // Takes the configuration node itself, unlike the market dialog, which declares it on the
  // market.
  m_config.Seat(config);
  dlgframe::Guard(L"CZURezavConfigDlg::CZURezavConfigDlg", [&] { UpgradeConfig(m_config); });
}

const DlgDef& CZURezavConfigDlg::Def() const {
  static const DlgDef def{
      2010,
      L"ZURezav Configuration Dialog",
      {
          {0, CtlKind::Label, L"ZURezav name:"},
          {kName, CtlKind::Edit, L"", 127},
          {0, CtlKind::Label, L"Description:"},
          {kDescription, CtlKind::Edit, L"", 127},
          {kTab, CtlKind::Tab},
          {0, CtlKind::Note, L"NOTES:"},
          {0, CtlKind::Note, L"1. Should ZURezav's be exchanged, consideration should be given to your data privacy."},
          {1, CtlKind::Button, L"OK"},
          {2, CtlKind::Button, L"Cancel"},
      },
      DlgKeys::Frame};
  return def;
}

bool CZURezavConfigDlg::OnInitDialog() {
  const bool read = Guard(L"OnInitDialog", [&] {
    if (m_config.r_Attr().Exists(L"Monitor4Update")) QevmsgRefactor_Delete(m_config.r_Attr(), L"Monitor4Update");
    m_description = dlgframe::DeclareText(m_config, L"Description", L"<Description>");
  });
  // Skipped after a failed read, as in the market dialog; the caption and boxes are still filled.
  if (read) m_tabs.Build(m_config, Ctl());
  ReadCaption();
  DoStatusUpdate();
  return true;
}

bool CZURezavConfigDlg::DoDataExchange(bool save) {
  // The name is only sent to its box. On saving it is not read, so an edit there leaves m_name
  // unchanged.
  if (!save) Exchange(false, kName, m_name);
  return Exchange(save, kDescription, m_description);
}

bool CZURezavConfigDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  return Guard(L"OnOK", [&] {
    dlgframe::WriteText(m_config, L"Description", m_description);
    m_tabs.OnOK();
  });
}
