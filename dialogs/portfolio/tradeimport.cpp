// The bulk trade and dividend imports.
#include "dialogs/portfolio/tradeimport.h"

#include <wx/filedlg.h>

#include <algorithm>

#include "dialogs/common/dlgcommon.h"
#include "dialogs/importui/parsersdlg.h"
#include "dialogs/portfolio/foliotree.h"
#include "halvex/event.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"

namespace {

// FNV-1a over the folded characters, finished with a multiply so that the low bits, which pick
// the slot, depend on every character.
std::uint32_t NameHash(const wchar_t* name) {
  std::uint64_t h = 14695981039346656037ull;
  for (; *name; ++name) {
    // The folding has to agree with plat::iequals in Find. Two names equal there but hashed
    // differently would miss each other, and Save would append a second contract of the same name.
    h ^= std::uint32_t(plat::fold_case(*name));
    h *= 1099511628211ull;
  }
  // Brings high bits down before the multiply carries them up again; the result is the upper half
  // of the product.
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  return std::uint32_t(h >> 32);
}

// fresh: c was just made (and stamped), so it has no fields yet and each is appended without a
// look through the ones before it.
void WriteContract(QevmsgField& c, const STransData& rec, bool overwrite, bool fresh = false) {
  const int ow = overwrite ? 1 : 0;
  auto put = [&](QevmsgList& list, const wchar_t* name, const QevmsgData& value, int over) {
    if (fresh)
      list.PushBack(name, value);
    else
      list.DeclareItem(name, value, over);
  };
  // the time stamp of the contract item is renewed whatever overwrite says
  if (!fresh) c.SetData(QevmsgData::Date(plat::ole_now()));
  // Passes 0 even when overwrite is on, so overwriting a contract's fields does not reset this
  // attribute.
  put(c.r_Attr(), folio::kContract, QevmsgData(std::int32_t{0}), 0);
  QevmsgDesc& d = c.r_Desc();
  put(d, folio::kCde, QevmsgData(rec.code.c_str()), ow);
  put(d, folio::kCpyDsc, QevmsgData(rec.company.c_str()), ow);
  put(d, folio::kCntNum, QevmsgData(rec.contractNo.c_str()), ow);
  put(d, folio::kDte, QevmsgData(rec.date), ow);
  put(d, folio::kTrdTyp, folio::TradeTypeValue(rec.bos), ow);
  put(d, folio::kBrkage, QevmsgData(rec.brokerage), ow);
  put(d, folio::kTotVal, QevmsgData(rec.totalValue), ow);
  put(d, folio::kTrdVal, QevmsgData(rec.tradeValue), ow);
  put(d, folio::kUntPrc, QevmsgData(rec.unitPrice), ow);
  put(d, folio::kQty, QevmsgData(rec.quantity), ow);
  put(d, folio::kGST, QevmsgData(rec.gst), ow);
}

}  // namespace

bool SaveTradeRecord(QevmsgField& folder, const STransData& rec, bool overwrite) {
  // Written as a negation so that a NaN date is turned away too, along with zero and negative
  // ones.
  if (rec.contractNo.empty() || !(rec.date > 0)) return false;
  QevmsgField year(folio::DeclareYearFolder(folder, rec.date));
  QevmsgField c(year.DeclareItem(rec.contractNo.c_str(), QevmsgData::Date(plat::ole_now()), 1));
  if (c.IsVoid()) Zypevent::ThrowZypevent();
  // fresh stays false because DeclareItem may have returned an existing contract, whose fields
  // must be looked up by name and not appended a second time.
  WriteContract(c, rec, overwrite);
  return true;
}

// Returns the index of a date's year folder, building it on first use. A run of records of one
// year is answered from m_last, a year met earlier from m_years, and a new year has its folder
// declared and its items indexed. References into an unordered_map survive its growth, so m_last
// stays good while years are added.
TradeRecordSaver::Year& TradeRecordSaver::YearOf(double date) {
  plat::DateParts p;
  const int year = plat::ole_to_parts(date, p) ? p.year : -1;  // as the folder's name has it
  if (m_last && m_lastYear == year) return *m_last;
  auto [it, made] = m_years.try_emplace(year);
  Year& y = it->second;
  if (made) {
    y.node.Seat(folio::DeclareYearFolder(m_folder, date));
    const QevmsgDesc& d = y.node.r_Desc();
    for (std::uint32_t i = 0, n = d.GetCount(); i < n; ++i) {
      QevmsgField item = d.GetAt(i);
      if (!item.IsItem()) continue;
      const std::uint32_t hash = NameHash(item.c_name());
      // Of several items with the same case-blind name only the first is indexed. Growing the
      // table seats the slots again in table order, which may differ from the order they came in,
      // so with both indexed Find could later return the second.
      if (!Find(y, item.c_name(), hash)) Index(y, item, hash);
    }
  }
  m_last = &y;
  m_lastYear = year;
  return y;
}

// Probes slot after slot from the hash's own place until the name or a free slot turns up. It ends
// because Index keeps at least half of the slots free. The pointer leads into y.items and holds
// only until the next Index, which may move that storage.
QevmsgObject* TradeRecordSaver::Find(Year& y, const wchar_t* name, std::uint32_t hash) {
  if (y.slots.empty()) return nullptr;
  // The table has 64 slots or a doubling of that, always a power of two, so size - 1 works as a
  // bit mask: hash 130 in 64 slots starts at slot 2.
  const std::size_t mask = y.slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t s = y.slots[i];
    if (s == 0) return nullptr;
    // The hash kept in the slot is compared first, so an item's name is read only when all 32 bits
    // agree.
    if (std::uint32_t(s >> 32) != hash) continue;
    QevmsgObject& item = y.items[std::uint32_t(s) - 1];
    if (plat::iequals(item.c_name(), name)) return &item;
  }
}

void TradeRecordSaver::Index(Year& y, const QevmsgObject& item, std::uint32_t hash) {
  // The first item finds no slots and makes 64. Items up to the 32nd fit (2 * 32 = 64); the 33rd
  // gives 66 > 64 and doubles the table to 128.
  if (2 * (y.items.size() + 1) > y.slots.size()) {  // at most half full
    std::vector<std::uint64_t> old(std::max<std::size_t>(64, 2 * y.slots.size()), 0);
    old.swap(y.slots);
    const std::size_t mask = y.slots.size() - 1;
    for (std::uint64_t s : old) {
      if (s == 0) continue;
      // The hash in the slot's upper half is enough to find the new place, so growing reads no
      // item names.
      std::size_t i = (s >> 32) & mask;
      while (y.slots[i] != 0) i = (i + 1) & mask;
      y.slots[i] = s;
    }
  }
  // Comes before the slot is written, because items.size() is then the item's number plus one. The
  // first item is stored as 1, so a used slot is never 0, even with a hash of 0.
  y.items.push_back(item);
  const std::size_t mask = y.slots.size() - 1;
  std::size_t i = hash & mask;
  while (y.slots[i] != 0) i = (i + 1) & mask;
  y.slots[i] = std::uint64_t{hash} << 32 | y.items.size();
}

bool TradeRecordSaver::Save(const STransData& rec, bool overwrite) {
  if (rec.contractNo.empty() || !(rec.date > 0)) return false;
  Year& y = YearOf(rec.date);
  const wchar_t* name = rec.contractNo.c_str();
  const std::uint32_t hash = NameHash(name);
  QevmsgField c;
  const QevmsgObject* item = Find(y, name, hash);  // a removed item has no name: never found
  if (item) {
    c.Seat(*item);
  } else {
    // Can append without a lookup because Find has just shown that the name is absent. That holds
    // only as long as nothing else adds contracts to the folder during the saver's life.
    c.Seat(y.node.r_Desc().PushBack(name, QevmsgData::Date(plat::ole_now())));
    if (c.IsVoid()) Zypevent::ThrowZypevent();
    // Indexed at once, so a later record with the same contract number finds this contract and
    // updates it instead of adding another.
    Index(y, c, hash);
  }
  // item is only compared with null here: it tells whether the contract was just made and its
  // fields can be appended.
  WriteContract(c, rec, overwrite, item == nullptr);
  return true;
}

// ---- the shared dialog ----------------------------------------------------------------------

FolioParseDlg::FolioParseDlg(const QevmsgField& target, const wchar_t* marker, wxWindow* parentWnd)
    : m_marker(marker), m_parentWnd(parentWnd) {
  m_target.Seat(target);
  chooseFile = [this](const std::wstring& title, const std::wstring& filter, std::wstring& path) {
    std::wstring f = filter;
    while (!f.empty() && f.back() == L'|') f.pop_back();  // the toolkit's filter has no closing "||"
    wxFileDialog files(m_parentWnd, title, CWndApp_ChooserFolder(L"trades"), wxEmptyString, f,
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    files.SetFilterIndex(0);
    // On cancel the caller's path is left as it was.
    if (files.ShowModal() != wxID_OK) return false;
    path = files.GetPath().ToStdWstring();
    CWndApp_RememberChooserFolder(L"trades", path);
    return true;
  };
  manage = [this](QevmsgField& set, const std::wstring& title) {
    CManageParsersOHLCvDlg dlg(set, m_parentWnd);
    dlg.m_title = title;
    return dlg.DoModal();
  };
}

// The layout shared by both imports, which differ only in number, caption, group title and file
// label. Controls that the code never addresses have id 0; the template label has an id because
// DoDataExchange writes its text.
DlgDef FolioParseDlg::MakeDef(int idd, const wchar_t* caption, const wchar_t* group, const wchar_t* fileLabel) {
  return DlgDef{idd,
                caption,
                {
                    {0, CtlKind::Group, group},
                    {0, CtlKind::Label, L"Account Id:"},
                    {kAccId, CtlKind::Edit, L"", 127},
                    {0, CtlKind::Label, L"Account Name:"},
                    {kAccName, CtlKind::Edit, L"", 127},
                    {0, CtlKind::Label, L"HIN:"},
                    {kHin, CtlKind::Edit, L"", 127},
                    {0, CtlKind::Group, L""},
                    {0, CtlKind::Label, fileLabel},
                    {kPath, CtlKind::Edit, L"", 127, 0, true},
                    {kBrowse, CtlKind::Button, L"..."},
                    {0, CtlKind::Label, L"Import parsing style:"},
                    {kStyle, CtlKind::Combo, L"", 0, 1, true},
                    {kManage, CtlKind::Button, L"Manage..."},
                    {kTemplate, CtlKind::Label, L""},
                    {kList, CtlKind::List},
                    {kParse, CtlKind::Button, L"Parse"},
                    {kSave, CtlKind::Button, L"Save"},
                    {kOverwrite, CtlKind::Check, L"Overwrite"},
                    {1, CtlKind::Button, L"OK"},
                    {2, CtlKind::Button, L"Cancel"},
                },
                DlgKeys::ClassLibrary};
}

// Starts from an empty list, so callers set the selection again: OnInitDialog from the saved
// format, OnBnClickedManage from the one chosen before.
void FolioParseDlg::FillFormats() {
  Ctl().ComboReset(kStyle);
  for (const ParserChoice& c : ParserFolder_Choices(m_set)) Ctl().ComboAdd(kStyle, c.tag, c.position);
}

bool FolioParseDlg::OnInitDialog() {
  ReadCaption();
  Guard(L"OnInitDialog", [&] {
    QevmsgField found = folio::FindFolder(m_target, m_marker, Module(L"SynchroniseFolders"));
    // Leaves only this step: without a matching folder the account fields stay empty, and the
    // formats are still filled in below.
    if (found.IsVoid()) return;
    const QevmsgAttr& a = found.r_Attr();
    for (auto [name, into] : {std::pair{L"AccId", &m_accId}, std::pair{L"AccNam", &m_accName}, std::pair{L"HIN", &m_hin}}) {
      QevmsgObject v = a.SelectObject(name);
      if (!v.IsVoid()) *into = QevmsgField(v).c_wstr();
    }
  });
  Guard(L"OnInitDialog", [&] {
    FillFormats();
    const QevmsgAttr& a = m_target.r_Attr();
    QevmsgObject file = a.SelectObject(L"Filename");
    if (!file.IsVoid()) m_fileName = QevmsgField(file).c_wstr();
    QevmsgObject format = a.SelectObject(L"Format");
    if (!format.IsVoid()) {
      std::vector<std::wstring> texts;
      for (int i = 0, n = Ctl().ComboCount(kStyle); i < n; ++i) texts.push_back(Ctl().ComboText(kStyle, i));
      // FindPrefix answers a negative index when no text fits, and then no format is selected.
      Ctl().ComboSetSel(kStyle, dlgframe::FindPrefix(texts, QevmsgField(format).c_wstr()));
    }
  });
  // Must come before the format is set up. DoStatusUpdate, at the end of that, reads the path back
  // from the window and would replace the saved file name with an empty text.
  DoDataExchange(false);
  OnCboSelChangeImportFormat();
  return true;
}

// With save on, a changed format leads through OnCboSelChangeImportFormat and DoStatusUpdate back
// here with save off. That pass only writes to the window, so the round ends there.
bool FolioParseDlg::DoDataExchange(bool save) {
  if (!Exchange(save, kPath, m_fileName) || !ExchangeCheck(save, kOverwrite, m_overwrite)) return false;
  if (save) {
    const int sel = Ctl().ComboGetSel(kStyle);
    // a new choice in the format list sets the list up anew
    if (sel != m_shownSel || (sel >= 0 && Ctl().ComboText(kStyle, sel) != m_format)) OnCboSelChangeImportFormat();
  } else {
    Ctl().SetText(kAccId, m_accId);
    Ctl().SetText(kAccName, m_accName);
    Ctl().SetText(kHin, m_hin);
    Ctl().SetText(kTemplate, m_template);
  }
  return true;
}

void FolioParseDlg::ShowList() {
  std::vector<ListColumn> columns;
  for (const ParseListColumn& c : m_view.Columns()) columns.push_back(ListColumn{c.title, c.width});
  Ctl().ListColumns(kList, columns);
  // the list reads its rows from the view as it draws them (a row's data is its index): a million
  // lines are neither made into cells nor copied here. The view outlives the window's list, and
  // each new set-up of the view comes back here to give the list its rows again.
  const ParseListView* view = &m_view;
  Ctl().ListRows(kList, m_view.GetItemCount(), [view](int row, int column) { return view->GetItemText(row, column); });
}

// Drops rows, columns and records together, since they belong to the old format, then takes the
// new columns from the template. With nothing selected, format and template stay empty and Parse
// is disabled.
void FolioParseDlg::OnCboSelChangeImportFormat() {
  const int sel = Ctl().ComboGetSel(kStyle);
  m_shownSel = sel;
  m_view.DeleteAllItems();
  m_view.DeleteAllColumns();
  ClearRecords();
  m_format = sel >= 0 ? Ctl().ComboText(kStyle, sel) : std::wstring();
  m_template.clear();
  if (!m_format.empty() && ParserFolder_Template(m_set, m_format, m_template)) {
    // Translated here only for the columns it gives the view; OnBnClickedParse translates again
    // for the items it parses with.
    SParseItems discarded;
    if (!TranslateTradeTemplate(m_template.c_str(), &m_view, discarded, DividendWidths()))
      Zypevent::ClearZypevent();  // the parse says so line by line
  }
  ShowList();
  DoStatusUpdate();
}

void FolioParseDlg::DoStatusUpdate() {
  // The path and the check box are read first, or the DoDataExchange(false) at the end would write
  // older values over what the user entered. Calling DoDataExchange(true) instead could set up the
  // format and come back here.
  Exchange(true, kPath, m_fileName);
  ExchangeCheck(true, kOverwrite, m_overwrite);
  Ctl().Enable(kSave, RecordCount() > 0);
  Ctl().Enable(kParse, !m_fileName.empty() && !m_template.empty());
  for (int id : {kAccId, kAccName, kHin}) Ctl().Enable(id, false);
  Ctl().SetTitle(m_caption + L" - " + m_accName);
  DoDataExchange(false);
}

void FolioParseDlg::OnCommand(int id) {
  switch (id) {
    case kBrowse: OnBnClickedImportFilename(); break;
    case kManage: OnBnClickedManage(); break;
    case kParse: OnBnClickedParse(); break;
    case kSave: OnBnClickedSave(); break;
    default: break;
  }
}

void FolioParseDlg::OnBnClickedImportFilename() {
  DoDataExchange(true);
  std::wstring path;
  if (!chooseFile || !chooseFile(L"Import File", kFileFilter, path)) return;
  m_fileName = path;
  // The window must hold the new path before DoStatusUpdate, which reads it back and would
  // otherwise restore the old one.
  Exchange(false, kPath, m_fileName);
  // Parse is enabled at once for the file chosen
  DoStatusUpdate();
}

void FolioParseDlg::OnBnClickedManage() {
  DoDataExchange(true);
  // For trades the set is void until Serialise has run, and the button then does nothing.
  if (m_set.IsVoid() || !manage) return;
  const int remembered = Ctl().ComboGetSel(kStyle);
  const std::wstring previous = m_format;
  if (manage(m_set, ManageTitle()) != dlgframe::kIdOk) return;
  FillFormats();
  std::vector<std::wstring> texts;
  for (int i = 0, n = Ctl().ComboCount(kStyle); i < n; ++i) texts.push_back(Ctl().ComboText(kStyle, i));
  int sel = dlgframe::FindPrefix(texts, previous);
  if (sel < 0) sel = std::min<int>(remembered, int(m_set.r_Desc().GetCount()));
  Ctl().ComboSetSel(kStyle, sel);
  // the same format under its new index keeps the list and records
  if (Ctl().ComboGetSel(kStyle) >= 0 && Ctl().ComboText(kStyle, Ctl().ComboGetSel(kStyle)) == m_format)
    m_shownSel = Ctl().ComboGetSel(kStyle);
  // If another format is now selected, the list is not set up anew yet. The next
  // DoDataExchange(true) sees that the choice differs from m_shownSel or m_format and does it.
  DoStatusUpdate();
}

void FolioParseDlg::OnBnClickedParse() {
  DoDataExchange(true);
  SParseItems items;
  if (!TranslateTradeTemplate(m_template.c_str(), &m_view, items, DividendWidths())) Zypevent::ClearZypevent();
  Guard(L"OnBnClickedParse", [&] {
    ImportLineReader reader;
    ImportLineReader_Open(reader, m_fileName, Module(L"OnBnClickedParse"));
    ParseRecords(reader, items);
  });
  // Gives the window's list the new row count; DoStatusUpdate then enables Save if the parse left
  // any records.
  ShowList();
  DoStatusUpdate();
}

void FolioParseDlg::OnBnClickedSave() {
  // A format chosen since the last Parse clears the records here, so lines read with the old
  // format are not filed under the new choice.
  DoDataExchange(true);
  Guard(L"OnBnClickedSave", [&] {
    SaveRecords(m_overwrite);
    // Written after the records, so a save that raises does not get this far. OnInitDialog reads
    // both attributes to offer the same file and format next time.
    dlgframe::WriteAttrText(m_target, L"Filename", m_fileName);
    dlgframe::WriteAttrText(m_target, L"Format", m_format);
  });
}

// ---- the trade import -----------------------------------------------------------------------

CWSFolioParseTransDlg::CWSFolioParseTransDlg(QevmsgField& folder, wxWindow* parentWnd)
    : FolioParseDlg(folder, folio::kTransaction, parentWnd) {
  folder.r_Desc().SetPermissions(4, 0);
  QevmsgField account = DIRerididad_GetParentAccount(folder);
  m_settings.Seat(account.r_Attr().DeclareItem(L"CWSFolioParseTransDlg"));
}

const DlgDef& CWSFolioParseTransDlg::Def() const {
  // Built on the first call and kept, so the reference returned stays good however many dialogs
  // are made.
  static const DlgDef def = MakeDef(2020, L"Transactions Bulk Import", L"Transaction Account Details:",
                                    L"Transaction Import filename:");
  return def;
}

// Seats m_set on the parser set kept below the account's settings, so formats added through Manage
// are still there for the next dialog. Without a settings item it returns m_set unchanged.
QevmsgField CWSFolioParseTransDlg::Serialise() {
  if (m_settings.IsVoid()) return m_set;
  QevmsgField parsers(m_settings.r_Attr().DeclareItem(L"Parsers"));
  if (parsers.IsVoid()) Zypevent::ThrowZypevent();
  m_set.Seat(ParsingDefs4Transactions(parsers, 1));
  return m_set;
}

void CWSFolioParseTransDlg::ParseRecords(ImportLineReader& reader, const SParseItems& items) {
  // Rows go to the view and records to m_records, and their numbers may differ: a line that fails
  // to parse keeps a row but gives no record.
  ParseTradeLines(reader, items, &List_(), NewRowText(), m_records);
}

void CWSFolioParseTransDlg::SaveRecords(bool overwrite) {
  // Made anew for each save, so its index starts from the folder as it is now, with the contracts
  // of earlier saves.
  TradeRecordSaver saver(m_target);
  STransData r;
  for (std::size_t i = 0; i < m_records.size(); ++i) {
    m_records.Get(i, r);
    saver.Save(r, overwrite);
  }
}

// ---- the dividend import --------------------------------------------------------------------

CWSFolioParseDivnsDlg::CWSFolioParseDivnsDlg(QevmsgField& formats, QevmsgField& folder, wxWindow* parentWnd)
    : FolioParseDlg(folder, folio::kDividends, parentWnd) {
  // Formats left from an earlier dialog are dropped, so each dividend import starts with the
  // default one alone.
  formats.Truncate();
  folder.r_Desc().SetPermissions(4, 0);
  QevmsgField set(formats.DeclareItem(L"Transactions"));
  if (set.IsVoid()) Zypevent::ThrowZypevent();
  const ParserDefault& d = ParserDefaultTransactions();
  QevmsgField entry(set.DeclareItem(d.tag));
  if (entry.IsVoid() || entry.r_Attr().DeclareItem(L"Parse", QevmsgData(d.parse), 1).IsVoid())
    Zypevent::ThrowZypevent();
  // Seated last, when the entry has its template; a void item on the way raises before m_set is
  // touched. No Serialise call is needed for this dialog.
  m_set.Seat(set);
}

const DlgDef& CWSFolioParseDivnsDlg::Def() const {
  static const DlgDef def = MakeDef(2024, L"Dividends - Bulk Import Dialog", L"Dividend Account Details:",
                                    L"Dividend Import filename:");
  return def;
}

void CWSFolioParseDivnsDlg::ParseRecords(ImportLineReader& reader, const SParseItems& items) {
  ParseTradeLines(reader, items, &List_(), NewRowText(), m_records);
}

void CWSFolioParseDivnsDlg::SaveRecords(bool overwrite) {
  TradeRecordSaver saver(m_target);
  SDivnsData r;
  for (std::size_t i = 0; i < m_records.size(); ++i) {
    m_records.Get(i, r);
    // Save takes an STransData, so a dividend is filed with the same fields and in the same kind
    // of year folder as a trade, only below the dividends folder.
    saver.Save(r, overwrite);
  }
}
