#include "dialogs/bulk/bulkohlcv.h"

#include <stdexcept>
#include <tuple>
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
  if (m_start.IsVoid()) return;
  BulkImport_FindSettings(m_start, kDlgClass, m_market, m_block);
  // Leftovers of older trees on the start folder.
  for (const wchar_t* name : {L"Filename", L"Format", L"OHLCvFormats"}) m_start.r_Attr().Delete(name);
  QevmsgRefactor_Delete(m_start, kDlgClass);
  QevmsgRefactor_DeleteFromParents(m_start, L"OHLCvFormats");
}

QevmsgField CZURezavParseBulkOHLCvModel::Serialise() {
  if (m_market.IsVoid()) return m_parserFolder;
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
  if (!path.empty()) m_path = path;
  if (!tag.empty()) m_tag = tag;
}

void CZURezavParseBulkOHLCvModel::Report(const wchar_t* handler, const std::function<void()>& step) {
  Zypevent_Guard(Module(handler).c_str(), step);
}

int CZURezavParseBulkOHLCvModel::FindChoice(const std::wstring& text) const {
  return ParserFolder_FindChoice(m_choices, text);
}

void CZURezavParseBulkOHLCvModel::OnInitDialog() {
  Report(L"OnInitDialog", [&] {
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
  if (level >= DRL_YEARLY && level <= DRL_DAILY) m_level = level;
  DoStatusUpdate();
}

void CZURezavParseBulkOHLCvModel::OnBnClickedSynthesize(int box, bool checked) {
  if (box >= 0 && box < 4) m_boxes.checked[box] = checked;
  m_list.DeleteAllColumns();
  m_list.DeleteAllItems();
  m_rows.clear();
  DoStatusUpdate();
}

void CZURezavParseBulkOHLCvModel::OnManageOK(int rememberedIndex) {
  Report(L"OnBnClickedManage", [&] {
    m_parsed = m_parseErrors = m_updated = 0;
    m_choices = ParserFolder_Choices(m_parserFolder);
    m_comboIndex = ParserFolder_Reselect(m_choices, m_tag, rememberedIndex);
    DoStatusUpdate();
  });
}

void CZURezavParseBulkOHLCvModel::OnOK() {
  Report(L"OnOK", [&] { BulkImport_WriteOverwrite(m_block, m_overwrite); });
}

void CZURezavParseBulkOHLCvModel::DoStatusUpdate() {
  m_saveEnabled = !m_rows.empty();
  m_parseEnabled = !m_path.empty() && !m_template.empty();
  m_parseStatus = m_parseErrors ? plat::wformat(L"Datasets:%i Errors:%i", m_parsed, m_parseErrors)
                                : plat::wformat(L"Datasets:%i", m_parsed);
  m_saveStatus = m_saveErrors ? plat::wformat(L"Datasets:%i Errors:%i", m_updated, m_saveErrors)
                 : m_updated  ? plat::wformat(L"Datasets:%i", m_updated)
                              : std::wstring();
}

// ---- parse ----------------------------------------------------------------------------------

void CZURezavParseBulkOHLCvModel::OnBnClickedParse() {
  Report(L"OnBnClickedParse", [&] { Parse(); });
  DoStatusUpdate();
}

void CZURezavParseBulkOHLCvModel::Parse() {
  m_parsed = m_parseErrors = m_updated = m_saveErrors = 0;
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
  auto last = m_rows.end();  // the row of the code kept last
  for (int i = 0; reader.Next(line, fault); ++i) {
    if (view) view->InsertItem(i, L"Item");
    ParseLineOutcome out = parser.Parse(line, fault, std::wstring(), m_boxes, !m_rows.empty(), row, view, i);
    if (!out.kept) {
      ++m_parseErrors;  // headings and blank lines count too
      continue;
    }
    ++m_parsed;
    const std::wstring_view code(row.code);
    // A day's file mostly lists its codes in order: the place after the last code is tried first.
    auto at = m_rows.end();
    if (last != m_rows.end() && m_rows.key_comp()(last->first, code) &&
        (std::next(last) == m_rows.end() || m_rows.key_comp()(code, std::next(last)->first)))
      at = std::next(last);
    else
      at = m_rows.lower_bound(code);
    if (at != m_rows.end() && !m_rows.key_comp()(code, at->first)) continue;  // the first row of a code is kept
    at = m_rows.emplace_hint(at, std::piecewise_construct, std::forward_as_tuple(code), std::forward_as_tuple());
    last = at;
    BulkOHLCvRow& r = at->second;
    r.date = row.date;
    r.open = row.open;
    r.high = row.high;
    r.low = row.low;
    r.close = row.close;
    r.volume = row.volume;
    r.failed = row.failed;
  }
  if (reader.ReadFailed()) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"%s", Module(L"OnBnClickedParse").c_str())
        ->Message(L"Reading stopped early: %s", m_path.c_str())
        ->Throw(true);
  }
  if (m_parseErrors) {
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
    if (m_store) ++m_updated;
  };
  if (m_start.IsField()) BulkImport_ForEachNamed(m_start, m_rows, write);

  if (m_block.IsField()) {
    for (const wchar_t* name : {L"Filename", L"Format"}) QevmsgRefactor_Move(m_block, name);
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
    if (m.ComboIndex() < 0 || m.TemplateText().empty()) {
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"%s", Module(L"DoModal").c_str())
          ->Message(L"Unknown parsing format [%s]", tag.c_str())
          ->Cancel(true);
      return;
    }
    m.OnBnClickedParse();
    c.parsed = m.ParsedRows();
    c.parseErrors = m.ParseErrors();
    if (!m.Rows().empty()) m.OnBnClickedSave();
    c.updated = m.DataSetsUpdated();
    c.saveErrors = m.SaveErrors();
  });
  return c;
}
