/*
 * Imports a file of daily bars into the data sets below a start folder that the file's codes name.
 * Serialise seats the parser folder, Prepare sets store, path and tag, and OnInitDialog turns
 * these and the stored settings into a template, so they run in that order before a parse. Parse
 * reads lines into the row table, whose Finish sorts and merges them by code; Save then walks the
 * folders and looks up each data set's name in that table. CZURezavParseBulkOHLCv_Run drives the
 * same steps without a window.
 */
#include "dialogs/bulk/bulkohlcv.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "dialogs/bulk/bulkimport.h"
#include "dialogs/common/dlgcommon.h"
#include "halvex/event.h"
#include "platform/text.h"
#include "uihelpers/coletime.h"

namespace {

const wchar_t* const kDlgClass = L"CZURezavParseBulkOHLCvDlg";
const wchar_t* const kCaption = L"Vantelo Datastore Explorer Bulk OHLCv-EoD Update Dialog";

std::wstring Module(const wchar_t* handler) { return std::wstring(kDlgClass) + L"::" + handler; }

}  // namespace

CZURezavParseBulkOHLCvModel::CZURezavParseBulkOHLCvModel(const QevmsgField& startFolder) : m_caption(kCaption) {
  m_start.Seat(startFolder);
  // Without a start folder the market and the block stay void; the later steps test for that and
  // skip the settings.
  if (m_start.IsVoid()) return;
  BulkImport_FindSettings(m_start, kDlgClass, m_market, m_block);
  // Leftovers of older trees on the start folder.
  for (const wchar_t* name : {L"Filename", L"Format", L"OHLCvFormats"}) m_start.r_Attr().Delete(name);
  QevmsgRefactor_Delete(m_start, kDlgClass);
  QevmsgRefactor_DeleteFromParents(m_start, L"OHLCvFormats");
}

QevmsgField CZURezavParseBulkOHLCvModel::Serialise() {
  // Outside a market there is nowhere to declare parsers, so the folder is returned as it stands.
  if (m_market.IsVoid()) return m_parserFolder;
  // A failed country lookup is cancelled, so that it does not stop the parsers from being declared
  // below.
  try {
    QevmsgField country(DIRerididad_GetParentCountry(m_market));
    if (country.IsField()) QevmsgRefactor_Delete(country, L"OHLCvEOD");
  } catch (Zypevent* e) {
    e->Cancel(false);
  }
  QevmsgField holder(m_market.r_Attr().DeclareItem(L"Parsers"));
  if (holder.IsVoid()) Zypevent::ThrowZypevent();
  m_parserFolder.Seat(ParsingDefs4OHLCvEoD(holder, 1));
  return m_parserFolder;
}

void CZURezavParseBulkOHLCvModel::Prepare(ZypmsgMgr* store, const std::wstring& path, const std::wstring& tag) {
  m_store = store;
  // An empty path or tag keeps the value already set, so a caller can replace one without the
  // other.
  if (!path.empty()) m_path = path;
  if (!tag.empty()) m_tag = tag;
}

// Runs a handler's step under the guard with the handler's full name, such as
// CZURezavParseBulkOHLCvDlg::OnOK.
void CZURezavParseBulkOHLCvModel::Report(const wchar_t* handler, const std::function<void()>& step) {
  Zypevent_Guard(Module(handler).c_str(), step);
}

int CZURezavParseBulkOHLCvModel::FindChoice(const std::wstring& text) const {
  return ParserFolder_FindChoice(m_choices, text);
}

void CZURezavParseBulkOHLCvModel::OnInitDialog() {
  Report(L"OnInitDialog", [&] {
    // The order matters: the choices are read before FindChoice searches them, and the boxes are
    // set before ApplyTag hands them to the template.
    m_choices = ParserFolder_Choices(m_parserFolder);
    if (m_block.IsField()) {
      ImportSettings_Open(m_block, m_path, m_tag, m_overwrite);
      m_synthesise.Bind(m_block.r_Attr().DeclareItem(L"Synthesise", QevmsgData(std::int32_t(0))));
    }
    m_comboIndex = FindChoice(m_tag);
    m_boxes.SetBits(m_synthesise.Get());
    ApplyTag();
    m_caption = std::wstring(kCaption) + L" (" + (m_start.IsField() ? Qevmsg_GetPath(m_start) : std::wstring()) + L")";
  });
}

void CZURezavParseBulkOHLCvModel::ApplyTag() {
  // Rows parsed under the previous format or path are dropped, which disables Save until the next
  // parse. The tag is then taken from the combo index, so the index decides when the two differ.
  m_rows.clear();
  m_tag = ParserFolder_TagAt(m_choices, m_comboIndex);
  ParserFolder_ApplyTemplate(m_parserFolder, m_tag, ParseTokenSet::EndOfDay, m_list, m_items, &m_boxes, m_template);
  DoStatusUpdate();
}

void CZURezavParseBulkOHLCvModel::OnCboSelChangeImportFormat(int index) {
  Report(L"OnCboSelChangeImportFormat", [&] {
    m_comboIndex = index;
    ApplyTag();
  });
}

void CZURezavParseBulkOHLCvModel::OnFileChosen(const std::wstring& path) {
  Report(L"OnBnClickedImportFilename", [&] {
    m_path = path;
    ApplyTag();
  });
}

void CZURezavParseBulkOHLCvModel::OnBnClickedRadio(int level) {
  // A level outside the yearly to daily range is ignored and the earlier one stays; Save passes
  // the level on with each bar.
  if (level >= DRL_YEARLY && level <= DRL_DAILY) m_level = level;
  DoStatusUpdate();
}

void CZURezavParseBulkOHLCvModel::OnBnClickedSynthesize(int box, bool checked) {
  if (box >= 0 && box < 4) m_boxes.checked[box] = checked;
  // The list and the rows were built under the old box settings, so both go and a new parse is
  // needed before Save.
  m_list.DeleteAllColumns();
  m_list.DeleteAllItems();
  m_rows.clear();
  DoStatusUpdate();
}

void CZURezavParseBulkOHLCvModel::OnManageOK(int rememberedIndex) {
  Report(L"OnBnClickedManage", [&] {
    m_parsed = m_parseErrors = m_updated = 0;
    // The choices are read again before the tag is looked for, since managing the parsers may have
    // moved its position.
    m_choices = ParserFolder_Choices(m_parserFolder);
    m_comboIndex = ParserFolder_Reselect(m_choices, m_tag, rememberedIndex);
    DoStatusUpdate();
  });
}

void CZURezavParseBulkOHLCvModel::OnOK() {
  Report(L"OnOK", [&] { BulkImport_WriteOverwrite(m_block, m_overwrite); });
}

void CZURezavParseBulkOHLCvModel::DoStatusUpdate() {
  // Save needs rows; Parse needs both a path and a template. With 3 parsed and 1 error the parse
  // text is "Datasets:3 Errors:1"; the save text is blank while both of its counts are zero.
  m_saveEnabled = !m_rows.empty();
  m_parseEnabled = !m_path.empty() && !m_template.empty();
  m_parseStatus = m_parseErrors ? plat::wformat(L"Datasets:%i Errors:%i", m_parsed, m_parseErrors)
                                : plat::wformat(L"Datasets:%i", m_parsed);
  m_saveStatus = m_saveErrors ? plat::wformat(L"Datasets:%i Errors:%i", m_updated, m_saveErrors)
                 : m_updated  ? plat::wformat(L"Datasets:%i", m_updated)
                              : std::wstring();
}

// ---- rows ---------------------------------------------------------------------------------

namespace {

// A code of up to eight characters from U+0001 to U+00FF as a number that orders as the code does
// (a shorter code before a longer one it begins); false for any other code.
bool PackedCode(std::wstring_view code, std::uint64_t& key) {
  if (code.size() > 8) return false;
  std::uint64_t k = 0;
  for (wchar_t c : code) {
    // Zero is refused because the padding below is zero: a code ending in it would share its key
    // with the same code without it.
    if (c < 1 || c > 0xFF) return false;
    k = k << 8 | std::uint64_t(c);
  }
  // The code moves to the top bytes, so S1 gives 0x5331000000000000 and S10 gives
  // 0x5331300000000000, which sort in that order. The empty code is set apart because shifting by
  // all 64 bits is undefined.
  key = code.empty() ? 0 : k << (8 * (8 - code.size()));
  return true;
}

// Sorts by key, keeping the order of equal keys: a pass a byte, from the lowest, skipping the
// bytes every key shares.
template <typename Keyed>
void RadixSort(std::vector<Keyed>& items, std::vector<Keyed>& other) {
  other.resize(items.size());
  // One read fills the counts of all eight bytes. They hold for every pass, since a pass reorders
  // the keys without changing them.
  std::vector<std::uint32_t> counts(8 * 256, 0);
  for (const Keyed& k : items)
    for (int b = 0; b < 8; ++b) ++counts[std::size_t(b) * 256 + ((k.key >> (8 * b)) & 0xFF)];
  for (int b = 0; b < 8; ++b) {
    std::uint32_t* c = counts.data() + std::size_t(b) * 256;
    // Reading front() needs at least one item; Finish returns early when nothing was added.
    if (c[(items.front().key >> (8 * b)) & 0xFF] == items.size()) continue;
    std::uint32_t sum = 0;
    // Turns counts into start positions: 2, 0, 3 become 0, 2, 2. Keys then take the next free
    // place of their byte in the order read, which preserves the order set by the lower bytes.
    for (int v = 0; v < 256; ++v) sum += std::exchange(c[v], sum);
    for (const Keyed& k : items) other[c[(k.key >> (8 * b)) & 0xFF]++] = k;
    items.swap(other);
  }
}

}  // namespace

// Each thread has its own buffers, so tables built one after another on it reuse the memory
// without a lock.
BulkOHLCvRows::Buffers& BulkOHLCvRows::Kept() {
  thread_local Buffers kept;
  return kept;
}

void BulkOHLCvRows::Buffers::Clear() {
  added.clear();
  addedText.clear();
  rows.clear();
  spareRows.clear();
  text.clear();
  spareText.clear();
  sorted.clear();
  other.clear();
}

// Moving the buffers out means that a second table alive on the same thread does not share them
// with this one.
BulkOHLCvRows::BulkOHLCvRows() : m_b(std::move(Kept())) { m_b.Clear(); }

BulkOHLCvRows::~BulkOHLCvRows() {
  Buffers& kept = Kept();
  // The set with more room for added rows stays with the thread. Old contents do no harm, as the
  // constructor clears them.
  if (kept.added.capacity() <= m_b.added.capacity()) kept = std::move(m_b);
}

// Runs after adding and before find, which searches only the merged rows. The first row of a code
// wins, over later lines and later parses: with A and C held, adding B, C, B gives A, the first B
// and the held C.
void BulkOHLCvRows::Finish() {
  std::vector<Added>& added = m_b.added;
  if (added.empty()) return;
  auto addedCode = [&](std::uint32_t i) {
    return std::wstring_view(m_b.addedText.data() + added[i].at, added[i].length);
  };
  // The added rows by code, in file order within a code.
  std::vector<Keyed>& sorted = m_b.sorted;
  sorted.resize(added.size());
  bool packed = true;
  // Stops at the first code that does not fit a key; the entries are then all filled again below
  // and whole codes are compared.
  for (std::uint32_t i = 0; i < added.size() && packed; ++i) {
    sorted[i].index = i;
    packed = PackedCode(addedCode(i), sorted[i].key);
  }
  if (packed) {
    RadixSort(sorted, m_b.other);
  } else {
    for (std::uint32_t i = 0; i < added.size(); ++i) sorted[i] = {0, i};
    // The sort must be stable, so that the earliest line of a code comes first and is the one kept
    // below.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Keyed& a, const Keyed& b) {
      return BulkCodeLess()(addedCode(a.index), addedCode(b.index));
    });
  }
  // the first row of each code
  std::size_t firsts = 0;
  // Moves the kept entries to the front, with firsts - 1 as the last one kept. Lines B, A, B sort
  // to indexes 1, 0, 2 and leave 1, 0.
  for (std::size_t i = 0; i < sorted.size(); ++i)
    if (i == 0 || (packed ? sorted[i].key != sorted[firsts - 1].key
                          : addedCode(sorted[i].index) != addedCode(sorted[firsts - 1].index)))
      sorted[firsts++] = sorted[i];
  sorted.resize(firsts);

  // Merged with the rows held before, which keep their place; the codes into one text.
  std::size_t chars = m_b.text.size();
  // This is an upper bound: a code that is already held is counted twice but copied once.
  for (const Keyed& k : sorted) chars += added[k.index].length;
  std::vector<wchar_t>& text = m_b.spareText;
  std::vector<value_type>& rows = m_b.spareRows;
  text.clear();
  text.reserve(chars);  // the views below stay where they are
  rows.clear();
  rows.reserve(m_b.rows.size() + sorted.size());
  auto keep = [&](std::wstring_view code, const BulkOHLCvRow& row) {
    const std::size_t at = text.size();
    text.insert(text.end(), code.begin(), code.end());
    rows.emplace_back(std::wstring_view(text.data() + at, code.size()), row);
  };
  const BulkCodeLess less;
  auto held = m_b.rows.begin();
  for (const Keyed& k : sorted) {
    const std::wstring_view code = addedCode(k.index);
    for (; held != m_b.rows.end() && less(held->first, code); ++held) keep(held->first, held->second);
    // `held` is not advanced here; the loop for the next code, or the one after the last code,
    // copies its row.
    if (held != m_b.rows.end() && !less(code, held->first)) continue;  // held before: it stays
    keep(code, added[k.index].row);
  }
  for (; held != m_b.rows.end(); ++held) keep(held->first, held->second);
  // A swap exchanges the buffers without moving the characters, so the views in the new rows stay
  // valid. Rows and text must be swapped together.
  m_b.rows.swap(rows);
  m_b.text.swap(text);
  added.clear();
  m_b.addedText.clear();
}

BulkOHLCvRows::const_iterator BulkOHLCvRows::find(std::wstring_view code) const {
  // The binary search relies on the order Finish leaves, by the same comparison. It lands on the
  // first code not below the one asked for, hence the test for equality.
  auto at = std::lower_bound(m_b.rows.begin(), m_b.rows.end(), code,
                             [](const value_type& r, std::wstring_view c) { return BulkCodeLess()(r.first, c); });
  return at != m_b.rows.end() && at->first == code ? at : m_b.rows.end();
}

void BulkOHLCvRows::clear() { m_b.Clear(); }

// ---- parse ----------------------------------------------------------------------------------

void CZURezavParseBulkOHLCvModel::OnBnClickedParse() {
  Report(L"OnBnClickedParse", [&] { Parse(); });
  DoStatusUpdate();
}

void CZURezavParseBulkOHLCvModel::Parse() {
  m_parsed = m_parseErrors = m_updated = m_saveErrors = 0;
  // The items are rebuilt from the template for each parse and must be ready before the parser is
  // made from them.
  m_items.clear();
  if (!TranslateParserTemplate(m_template.c_str(), ParseTokenSet::EndOfDay, &m_list, m_items, &m_boxes))
    Zypevent::ThrowZypevent();  // a template that does not fit its fields

  ImportLineReader reader;
  ImportLineReader_Open(reader, m_path, Module(L"OnBnClickedParse"));
  // Day and month are range-checked and impossible dates refused, as in the single import.
  ImportLineParser parser(m_items, ParseTokenSet::EndOfDay);
  parser.SetKeepFailedCells(true);  // the list shows how far a failed line was read
  m_list.DeleteAllItems();
  ParseListView* view = m_showRows ? &m_list : nullptr;
  std::wstring line;
  LineFault fault;
  _STradeData row;
  const std::wstring noCode;
  // True from the start when an earlier parse left rows, since the counts are reset above but the
  // table is not.
  bool anyKept = !m_rows.empty();
  try {
    for (int i = 0; reader.Next(line, fault); ++i) {
      ParseLineOutcome out;
      if (view) {
        view->InsertItem(i, L"Item");
        out = parser.Parse(line, fault, noCode, m_boxes, anyKept, row, view, i);
      } else {
        out = parser.ParseWhole(line, fault, noCode, m_boxes, anyKept, row);
      }
      if (!out.kept) {
        ++m_parseErrors;  // headings and blank lines count too
        continue;
      }
      // Counts kept lines, not codes: two lines for one code count 2 and leave one row. A line can
      // be kept with `failed` set, and Save then counts it as an error.
      ++m_parsed;
      anyKept = true;
      m_rows.Add(row.code, BulkOHLCvRow{row.date, row.open, row.high, row.low, row.close, row.volume, row.failed});
    }
  } catch (...) {
    m_rows.Finish();  // the rows kept before the throw count
    throw;
  }
  m_rows.Finish();
  // Checked after Finish, so the rows read before the break are already merged when this throws.
  if (reader.ReadFailed()) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"%s", Module(L"OnBnClickedParse").c_str())
        ->Message(L"Reading stopped early: %s", m_path.c_str())
        ->Throw(true);
  }
  if (m_parseErrors) {
    // The status is refreshed before the report, so it already shows the new counts when the
    // report goes out.
    DoStatusUpdate();
    ImportParse_ReportErrors(Module(L"OnBnClickedParse"), m_parseErrors, L"OHLCvs data sets with errors not updated");
  }
}

// ---- save -----------------------------------------------------------------------------------

void CZURezavParseBulkOHLCvModel::OnBnClickedSave() {
  Report(L"OnBnClickedSave", [&] { Save(); });
  DoStatusUpdate();
}

void CZURezavParseBulkOHLCvModel::Save() {
  m_updated = m_saveErrors = 0;
  auto write = [&](QevmsgField& dset, const BulkOHLCvRow& r) {
    // A failed row writes no bar and counts one error for each data set that bears its name.
    if (r.failed) {
      ++m_saveErrors;
      return;
    }
    dstore::Bar bar;
    bar.open = r.open;
    bar.high = r.high;
    bar.low = r.low;
    bar.close = r.close;
    bar.volume = r.volume;
    // A paged-out set is written behind: the Overwrite rule is judged against its stored bars when
    // its edits are merged into its cache at the next page-in or save.
    DayRecords_WriteInto(m_store, dset, Normalised2DATE(r.date), bar, m_level, m_overwrite);
    // Without a store no data set counts as updated.
    if (m_store) ++m_updated;
  };
  if (m_start.IsField()) BulkImport_ForEachNamed(m_start, m_rows, write);

  if (m_block.IsField()) {
    for (const wchar_t* name : {L"Filename", L"Format"}) QevmsgRefactor_Move(m_block, name);
    // The bars have been passed on by now, so a failure here concerns only the remembered
    // settings. If Filename fails, Format is not tried, and the throw also skips the synthesise
    // bits.
    bool ok = !m_block.DeclareItem(L"Filename", QevmsgData(m_path), 1).IsVoid();
    ok = ok && !m_block.DeclareItem(L"Format", QevmsgData(m_tag), 1).IsVoid();
    if (!ok) Zypevent::ThrowZypevent();
    m_synthesise.Set(m_boxes.Bits());
  }
  Zypevent::MakeEvent(Zypevent::kInfo)
      ->Module_(L"%s", Module(L"OnBnClickedSave").c_str())
      ->Message(L"Updated OHLCvs DSets: %i(OHLCv) Errors: %i", m_updated, m_saveErrors)
      ->Cancel(true);
}

BulkImportCounts CZURezavParseBulkOHLCv_Run(ZypmsgMgr* store, const QevmsgField& startFolder,
                                            const std::wstring& path, const std::wstring& tag) {
  BulkImportCounts c;
  // No window catches for a monitor's thread: what the steps raise (a market's settings that cannot
  // be read) is reported here.
  Zypevent_Guard(Module(L"DoModal").c_str(), [&] {
    CZURezavParseBulkOHLCvModel m(startFolder);
    m.Serialise();
    m.Prepare(store, path, tag);
    m.SetShowRows(false);
    m.OnInitDialog();
    // The message uses the tag asked for, because ApplyTag has already replaced the model's own
    // with the one at the combo index.
    if (m.ComboIndex() < 0 || m.TemplateText().empty()) {
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"%s", Module(L"DoModal").c_str())
          ->Message(L"Unknown parsing format [%s]", tag.c_str())
          ->Cancel(true);
      return;
    }
    m.OnBnClickedParse();
    // Counts are copied after each step, so if a later one raises, the caller still gets those
    // gathered so far.
    c.parsed = m.ParsedRows();
    c.parseErrors = m.ParseErrors();
    // With no rows the save is skipped, so the stored file name and format stay as they were and
    // `updated` is the zero that Parse set.
    if (!m.Rows().empty()) m.OnBnClickedSave();
    c.updated = m.DataSetsUpdated();
    c.saveErrors = m.SaveErrors();
  });
  return c;
}
