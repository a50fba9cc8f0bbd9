/*
 * Turns a text file of daily prices into bars in a data store. An opening seats the target node
 * and its settings block and readies the parser folder; OnInitDialog then loads the choices and
 * settings, and the chosen tag yields the template that Parse applies line by line. Parse leaves
 * its result in m_rows, which Save filters by stock code and writes through WriteRows, while
 * DoStatusUpdate derives button states and status texts from the same members. The two derived
 * models supply the code check, the reports and the save status. Openings come first, then
 * OnInitDialog, a parse and a save, because each step relies on members the earlier one filled.
 */
#include "dialogs/import/importmodel.h"

#include <algorithm>

#include "dialogs/common/dlgcommon.h"
#include "halvex/event.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/coletime.h"

// The model keeps a reference to its flavour, so the object is a function static that outlives it.
// Values are matched to ImportFlavour's fields by position; reordering that struct means
// reordering both lists.
const ImportFlavour& ImportFlavour_OHLCv() {
  static const ImportFlavour kFlavour{
      L"QVStoreParseOHLCvDSetDlg",
      L"Datastore Market OHLCv Period Update Dialog",
      L"OHLCv Parsing - Period Formats Management Dialog",
      L"Text files (*.txt)|*.txt|Comma Separated Variable files (*.csv)|*.csv|Vantelo Dataset Import files "
      L"(.Kelm#Dataset)|*.Kelm#Dataset|All files (*.*)|*.*||",
      ParseTokenSet::Single,
      L"$OHLCvs",
      L"OHLCv",
      L"OHLCvs data sets with errors not updated",
      L"Cannot isolate Datastore OHLCvs entry for stock[%s]",
  };
  return kFlavour;
}

// The null entry is setMarkerOld: index data sets are recognised by the one marker, and Save tests
// for null before looking up the older one.
const ImportFlavour& ImportFlavour_Index() {
  static const ImportFlavour kFlavour{
      L"QVStoreParseIndexDSetDlg",
      L"Datastore Market IndexDSet Period Update Dialog",
      L"IndexDSet Parsing - Period Formats Management Dialog",
      L"Text files (*.txt)|*.txt|Comma Separated Variable files (*.csv)|*.csv|Vantelo Dataset Import files "
      L"(.QV#IndexDSet)|*.QV#IndexDSet|All files (*.*)|*.*||",
      ParseTokenSet::Index,
      L"$IndexDSet",
      nullptr,
      L"IndexDSet's with errors not updated",
      L"Cannot isolate Datastore IndexDSet entry for stock[%s]",
  };
  return kFlavour;
}

namespace {

// Openings rename the attribute of this name to the flavour's dlgClass before they declare the
// settings block, so the declaration meets the older block under its new name.
const wchar_t* const kOldSettingsKey = L"CZURezavParseOHLCvDlg";
// Lines read before the row list is sized for the whole file.
constexpr int kSizingLines = 256;
// Counted in rows: 4 x 1,048,576 = 4,194,304. It bounds just the advance reservation; a longer
// file still parses, as the row list grows by itself.
constexpr std::size_t kSizingCap = std::size_t(4) << 20;

// The texts travel as "%s" arguments, so a percent sign in a path is not taken for a format. The
// final throw keeps the noreturn promise should the event call ever return.
[[noreturn]] void RaiseError(const std::wstring& module, const std::wstring& message) {
  Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module.c_str())->Message(L"%s", message.c_str())->Throw(true);
  throw std::logic_error("event not thrown");
}

// Searching resumes behind the inserted user name, so a name that itself contained the placeholder
// could not loop forever. With user "ann", "D:\<name>\x.csv" is replaced at 3, searched again from
// 6, and gives "D:\ann\x.csv".
std::wstring ReplaceName(std::wstring path) {
  static const std::wstring kName = L"<name>";
  std::size_t at = plat::ifind(path, kName);
  if (at == std::wstring::npos) return path;
  std::wstring user = CWndApp_GetUsername();
  while (at != std::wstring::npos) {
    path.replace(at, kName.size(), user);
    at = plat::ifind(path, kName, at + user.size());
  }
  return path;
}

// Moves every descendant of `from` into `to`. A folder meeting a folder of the same name is merged
// into it; anything else replaces the node of its name in `to`, so a user's entry wins over the
// copy there (the defaults declared afterwards still restore their own texts).
void MoveDescendants(QevmsgField& from, QevmsgField& to) {
  // Index 0 is taken on each pass because the deletion at the end of the loop brings the next item
  // to the front; counting upwards would skip items.
  while (from.r_Desc().GetCount()) {
    QevmsgField item = from.r_Desc().GetAt(0);
    QevmsgField there(to.SelectObject(item.c_name()));
    // An attribute "Parse" marks a parser entry, which is replaced as a whole and never merged,
    // even if it has descendants.
    bool folders = item.r_Desc().GetCount() && !item.r_Attr().Exists(L"Parse") && there.IsField() &&
                   !there.r_Attr().Exists(L"Parse");
    if (folders) {
      ZypmsgAttr_AbsoluteMerge(there.r_Attr(), item.r_Attr());
      MoveDescendants(item, there);
    } else if (there.IsField()) {
      there = item;
    } else if (to.r_Desc().PushBack(item).IsVoid()) {
      Zypevent::ThrowZypevent();
    }
    // The item is removed after it has been placed, so an event raised above leaves it in `from`.
    from.r_Desc().DeleteAt(0);
  }
}

// An older tree kept its parser entries under the settings block's descendant "Parsers"; the
// upgrade renames it to `key`, but the import reads the attribute `key`. Move what it holds there:
// folders merge by name, entries lying loose in it go into the import's own folder.
void MoveOlderParsers(QevmsgField& block, const wchar_t* key, QevmsgField& holder, const wchar_t* folderName) {
  QevmsgField old(block.SelectObject(key));
  // With nothing under the old descendant there is nothing to move, which makes a repeated opening
  // harmless.
  if (!old.IsField() || !old.r_Desc().GetCount()) return;
  ZypmsgAttr_AbsoluteMerge(holder.r_Attr(), old.r_Attr());
  QevmsgField loose(L"Loose");
  // The index advances only past items that stay. For entry A, folder B, entry C: A leaves at 0, B
  // stays at 0, C leaves at 1.
  for (std::uint32_t i = 0; i < old.r_Desc().GetCount();) {
    QevmsgField item = old.r_Desc().GetAt(i);
    if (item.r_Attr().Exists(L"Parse")) {
      if (loose.r_Desc().PushBack(item).IsVoid()) Zypevent::ThrowZypevent();
      old.r_Desc().DeleteAt(i);
    } else {
      ++i;
    }
  }
  MoveDescendants(old, holder);
  // Loose entries were set aside first so that they don't land beside the folders in `holder`. The
  // import's own folder is declared here just when there are some to receive.
  if (loose.r_Desc().GetCount()) {
    QevmsgField folder(holder.DeclareItem(folderName));
    if (folder.IsVoid()) Zypevent::ThrowZypevent();
    MoveDescendants(loose, folder);
  }
}

}  // namespace

ImportDialogModel::ImportDialogModel(const ImportFlavour& flavour, ZypmsgMgr* store)
    : m_flavour(flavour), m_store(store), m_caption(flavour.caption) {}

std::wstring ImportDialogModel::Module(const wchar_t* handler) const {
  // Gives for example "QVStoreParseOHLCvDSetDlg::OnInitDialog", the source named in events.
  return std::wstring(m_flavour.dlgClass) + L"::" + handler;
}

void ImportDialogModel::Report(const wchar_t* handler, const std::function<void()>& step) {
  Zypevent_Guard(Module(handler).c_str(), step);
}

// ---- openings -------------------------------------------------------------------------------

QevmsgField ImportDialogModel::PrepareParserFolder(QevmsgField node, bool period) {
  // The steps build on each other: older names are brought up to date, block and holder are
  // declared, older parsers move in, and the defaults come last. Period and end-of-day parsers
  // have separate keys, so one node can hold both.
  const wchar_t* key = period ? L"Parsers4Period" : L"Parsers4EoD";
  QevmsgRefactor_Rename(node.r_Attr(), kOldSettingsKey, m_flavour.dlgClass);
  QevmsgField block(node.r_Attr().DeclareItem(m_flavour.dlgClass));
  if (block.IsVoid()) Zypevent::ThrowZypevent();
  QevmsgRefactor_Delete(block, L"Parse");
  QevmsgRefactor_Rename(block, L"Parsers", key);
  QevmsgField holder(block.r_Attr().DeclareItem(key));
  if (holder.IsVoid()) Zypevent::ThrowZypevent();
  // Must run before the defaults are declared in the same holder; a move afterwards would let
  // older entries replace the default texts.
  MoveOlderParsers(block, key, holder, period ? L"OHLCvPeriod" : L"OHLCvEoD");
  m_parserFolder.Seat(period ? ParsingDefs4OHLCvPeriod(holder, 1) : ParsingDefs4OHLCvEoD(holder, 1));
  return m_parserFolder;
}

// Period parsers are kept in the settings of the parent market, not of the data set, so the sets
// of one market share them. Without a data set or market the folder seated earlier is returned
// unchanged.
QevmsgField ImportDialogModel::Serialise4Period() {
  if (m_dset.IsVoid()) return m_parserFolder;
  QevmsgField market;
  try {
    market.Seat(DIRerididad_GetParentMarket(m_dset));
  } catch (Zypevent* e) {  // a set outside any market keeps the folder it has
    e->Cancel(false);
  }
  if (market.IsVoid()) return m_parserFolder;
  return PrepareParserFolder(market, true);
}

// End-of-day parsers sit on the very node the import was opened on. Which node that is depends on
// m_mode, so the openings set the mode and seat the node before calling this.
QevmsgField ImportDialogModel::Serialise4EoD() {
  QevmsgField& node = m_mode == Mode::Item ? m_dset : m_folder;
  if (node.IsVoid()) return m_parserFolder;
  return PrepareParserFolder(node, false);
}

// Takes no path or tag: OnInitDialog passes those members to ImportSettings_Open together with the
// block seated here.
void ImportDialogModel::Prepare4Period(const QevmsgField& dset) {
  m_mode = Mode::Period;
  m_dset.Seat(dset);
  QevmsgRefactor_Rename(m_dset.r_Attr(), kOldSettingsKey, m_flavour.dlgClass);
  m_block.Seat(m_dset.r_Attr().DeclareItem(m_flavour.dlgClass));
  m_dset.r_Desc().SetPermissions(4, 0);
  m_dsetName = m_dset.c_name();
  Serialise4Period();
}

void ImportDialogModel::Prepare4FolderOHLCvs(const QevmsgField& folder, const std::wstring& path,
                                             const std::wstring& tag) {
  m_mode = Mode::EndOfDay;
  m_folder.Seat(folder);
  // When the folder is not a field, the block is not seated here; later uses of m_block test
  // IsField first.
  if (m_folder.IsField()) {
    QevmsgRefactor_Rename(m_folder.r_Attr(), kOldSettingsKey, m_flavour.dlgClass);
    m_block.Seat(m_folder.r_Attr().DeclareItem(m_flavour.dlgClass));
  }
  m_path = path;
  m_tag = tag;
  Serialise4EoD();
}

void ImportDialogModel::Prepare4ItemOHLCvs(const QevmsgField& item, const std::wstring& path,
                                           const std::wstring& tag) {
  m_mode = Mode::Item;
  m_dset.Seat(item);
  if (m_dset.IsField()) {
    QevmsgRefactor_Rename(m_dset.r_Attr(), kOldSettingsKey, m_flavour.dlgClass);
    m_block.Seat(m_dset.r_Attr().DeclareItem(m_flavour.dlgClass));
    m_dset.r_Desc().SetPermissions(4, 0);
  }
  // The item's name becomes both the default code of parsed lines and the code Save looks for. A
  // folder opening sets no such name.
  m_dsetName = m_dset.c_name();
  m_path = path;
  m_tag = tag;
  Serialise4EoD();
}

// Period mode makes Save write straight into `dset`. No renaming, permission change or parser
// upgrade happens here, so the caller must hand over nodes that are already prepared.
int ImportDialogModel::SubClass_AsOHLCvWebUpdate(const QevmsgField& block, const QevmsgField& dset,
                                                 const QevmsgField& parserFolder, const std::wstring& tag,
                                                 const std::wstring& path) {
  m_mode = Mode::Period;
  m_block.Seat(block);
  m_dset.Seat(dset);
  m_dsetName = m_dset.c_name();
  m_parserFolder.Seat(parserFolder);
  m_tag = tag;
  m_path = path;
  return 1;
}

// The choices are a list taken at this moment; after a change to the parser folder they must be
// filled again, as OnManageOK does.
void ImportDialogModel::FillCombo() { m_choices = ParserFolder_Choices(m_parserFolder); }

int ImportDialogModel::FindChoice(const std::wstring& text) const {
  return ParserFolder_FindChoice(m_choices, text);
}

std::wstring ImportDialogModel::ComboText() const { return ParserFolder_TagAt(m_choices, m_comboIndex); }

void ImportDialogModel::OnInitDialog() {
  Report(L"OnInitDialog", [&] {
    // Must come before FindChoice below, which searches this list.
    FillCombo();
    // Older data sets carried these settings as their own attributes. They move into the block
    // before ImportSettings_Open is given it; "Overwrite" is dropped without being carried over.
    if (m_mode == Mode::Period && m_dset.IsField() && m_block.IsField()) {
      for (const wchar_t* name : {L"Filename", L"Format"}) {
        QevmsgObject old = m_dset.r_Attr().SelectObject(name);
        if (old.IsVoid()) continue;
        m_block.DeclareItem(name, QevmsgField(old).c_data(), 1);
        m_dset.r_Attr().Delete(name);
      }
      m_dset.r_Attr().Delete(L"Overwrite");
    }
    if (m_block.IsField()) {
      ImportSettings_Open(m_block, m_path, m_tag, m_overwrite);
      // Ties the member to the block's attribute, declared with 0, meaning no box ticked by
      // default. Save stores the boxes through it.
      m_synthesise.Bind(m_block.r_Attr().DeclareItem(L"Synthesise", QevmsgData(std::int32_t(0))));
    }
    m_comboIndex = FindChoice(m_tag);
    // The boxes are set before ApplyTag, which passes them on when the template is applied.
    m_boxes.SetBits(m_synthesise.Get());
    ApplyTag();
    std::wstring where = m_mode == Mode::Period ? Qevmsg_GetPath(m_dset) : std::wstring();
    // Built from the flavour's caption, not from m_caption, so a second call does not append
    // another path. Outside period mode the brackets stay empty.
    m_caption = std::wstring(m_flavour.caption) + L" (" + where + L")";
  });
}

// ---- tag, status ----------------------------------------------------------------------------

void ImportDialogModel::ApplyTag() {
  // Rows read under another tag or from another file no longer fit, so they go, and saving stays
  // disabled until the next parse.
  m_rows.clear();
  // The tag becomes the full text of the selected choice. As the search accepts a beginning, a
  // stored "Dai" can turn into "Daily" here.
  m_tag = ComboText();
  ParserFolder_ApplyTemplate(m_parserFolder, m_tag, m_flavour.tokens, m_list, m_items, &m_boxes, m_template);
  DoStatusUpdate();
}

void ImportDialogModel::OnCboSelChangeImportFormat(int index) {
  Report(L"OnCboSelChangeImportFormat", [&] {
    m_comboIndex = index;
    ApplyTag();
  });
}

void ImportDialogModel::OnFileChosen(const std::wstring& path) {
  Report(L"OnBnClickedImportFilename", [&] {
    // Set before ApplyTag, whose status update enables parsing on a non-empty path and template.
    m_path = path;
    ApplyTag();
  });
}

void ImportDialogModel::OnBnClickedRadio(int level) {
  // A level outside the range is ignored and the previous one stays. Parsed rows remain valid,
  // since the level is used only when bars are written.
  if (level >= DRL_YEARLY && level <= DRL_DAILY) m_level = level;
  DoStatusUpdate();
}

// The boxes decide which missing prices a parse fills in, so rows and list from the earlier
// setting are discarded. The new setting reaches the settings block at the next successful save.
void ImportDialogModel::OnBnClickedSynthesize(int box, bool checked) {
  if (box >= 0 && box < 4) m_boxes.checked[box] = checked;
  m_list.DeleteAllColumns();
  m_list.DeleteAllItems();
  m_rows.clear();
  DoStatusUpdate();
}

void ImportDialogModel::OnManageOK(int rememberedIndex) {
  Report(L"OnBnClickedManage", [&] {
    m_choices.clear();
    m_parsed = m_parseErrors = m_barsUpdated = m_dsetsSaved = 0;
    FillCombo();
    // Needs the old m_tag, so it runs before ApplyTag overwrites it; the remembered index is
    // passed along for the reselection.
    m_comboIndex = ParserFolder_Reselect(m_choices, m_tag, rememberedIndex);
    ApplyTag();
  });
}

// Derives its values afresh from the current members and is therefore called after whatever
// changes rows, path, template or counters. "Datasets" in the parse text counts kept rows.
void ImportDialogModel::DoStatusUpdate() {
  m_saveEnabled = !m_rows.empty();
  m_parseEnabled = !m_path.empty() && !m_template.empty();
  m_parseStatus = m_parseErrors ? plat::wformat(L"Datasets:%i Errors:%i", m_parsed, m_parseErrors)
                                : plat::wformat(L"Datasets:%i", m_parsed);
  m_saveStatus = SaveStatusText();
}

// ---- parse ----------------------------------------------------------------------------------

void ImportDialogModel::OnBnClickedParse() {
  // The status update stands outside the guarded step, so counts and buttons also match a parse
  // that an event cut short.
  Report(L"OnBnClickedParse", [&] { Parse(); });
  DoStatusUpdate();
}

void ImportDialogModel::Parse() {
  m_parsed = m_parseErrors = m_dsetsSaved = m_barsUpdated = m_saveErrors = 0;
  m_items.clear();
  // Translated anew for each parse because OnBnClickedSynthesize may have removed the columns and
  // changed the boxes since the tag was applied.
  if (!TranslateParserTemplate(m_template.c_str(), m_flavour.tokens, &m_list, m_items, &m_boxes))
    Zypevent::ThrowZypevent();  // a template that does not fit its fields

  std::wstring path = ReplaceName(m_path);
  ImportLineReader reader;
  ImportLineReader_Open(reader, path, Module(L"OnBnClickedParse"));
  // The parser copies the items in its constructor, so it has to be built after the translation
  // has filled them.
  ImportLineParser parser(m_items, m_flavour.tokens);
  // Lines whose template has no code field take this name. In end-of-day mode it is empty, and
  // WriteRows skips rows without a code, so such a template must read the code itself.
  const std::wstring defaultCode = m_mode == Mode::Period || m_mode == Mode::Item ? m_dsetName : std::wstring();
  m_list.DeleteAllItems();
  std::wstring line;
  LineFault fault;
  _STradeData row;
  // Lines get a list row at their own index whether they are kept or refused, so the list mirrors
  // the file. `row` is reused; the parser resets it for each line.
  for (int i = 0; reader.Next(line, fault); ++i) {
    // a row holds the line and its fields' texts, at most about as long again
    m_list.InsertItem(i, L"Item", 2 * line.size() + 64);
    ParseLineOutcome out = parser.Parse(line, fault, defaultCode, m_boxes, !m_rows.empty(), row, &m_list, i);
    // Runs once, at the 257th line. With 200 rows kept and 10,000 lines estimated, room is made
    // for 200 + 10,000 + 256 = 10,456 rows.
    if (i == kSizingLines)  // a hint only: a wild estimate must not ask for more than a large file needs
      m_rows.reserve(m_rows.size() + std::min<std::size_t>(reader.RoomForRemainingLines(kSizingLines), kSizingCap) +
                     kSizingLines);
    // A heading or blank line is neither kept nor an error and enters no count. One heading, 250
    // good and 3 damaged lines show as "Datasets:250 Errors:3".
    if (out.kept) {
      m_rows.push_back(row);
      ++m_parsed;
    } else if (out.error) {
      ++m_parseErrors;
    }
  }
  // Checked after the loop because a failed read ends it just as the end of the file does. Rows
  // kept until then stay in m_rows.
  if (reader.ReadFailed())
    RaiseError(Module(L"OnBnClickedParse"), L"Reading stopped early: " + path);
  if (m_parseErrors) {
    // The counts are brought up to date before the error report is raised, not just after the
    // handler ends.
    DoStatusUpdate();
    ImportParse_ReportErrors(Module(L"OnBnClickedParse"), m_parseErrors, m_flavour.parseAdvice);
  }
}

// ---- save -----------------------------------------------------------------------------------

void ImportDialogModel::OnBnClickedSave() {
  Report(L"OnBnClickedSave", [&] { Save(); });
  DoStatusUpdate();
}

int ImportDialogModel::WriteRows(const std::wstring& code, QevmsgField& dset) {
  // Runs before the bracket opens, so a mismatch raises while the data set is still untouched.
  CheckCode(code);
  int updated = 0;
  {
    // The inner scope ends the bracket before the totals are raised and the data set is reported.
    DayRecordsEditBracket bracket(m_store, dset);
    // m_rows may hold several stocks; those of another code are passed over. With three rows of
    // ABC and two of XYZ, code ABC tries to write three bars.
    for (const _STradeData& r : m_rows) {
      if (r.failed) {
        ++m_saveErrors;
        continue;
      }
      // Codes are matched as the code check matches them: without regard to case.
      if (code.empty() || r.code.empty() || !plat::iequals(r.code, code)) continue;
      dstore::Bar bar;
      bar.open = r.open;
      bar.high = r.high;
      bar.low = r.low;
      bar.close = r.close;
      bar.volume = r.volume;
      // Counts the bars the write confirms, so `updated` can be lower than the number of matching
      // rows.
      if (DayRecords_WriteBar(dset, Normalised2DATE(r.date), bar, m_level, m_overwrite)) ++updated;
    }
    // Written after the bars: an event raised in the loop leaves the previously stored settings in
    // place.
    if (m_block.IsField()) ImportSettings_Write(m_block, m_path, m_tag, m_overwrite);
  }
  m_barsUpdated += updated;
  ReportDataSet(dset.c_name(), updated);
  return updated;
}

void ImportDialogModel::Save() {
  m_saveErrors = m_barsUpdated = m_dsetsSaved = 0;
  if (m_mode == Mode::Period) {
    WriteRows(m_dsetName, m_dset);
    ++m_dsetsSaved;
  } else {
    // One save handles one stock: the data set's name if known, otherwise the code of the first
    // row. For rows ABC, ABC, XYZ from a folder opening, only sets named ABC are written. An empty
    // code matches nothing and ends in the isolate error below.
    std::wstring code = !m_dsetName.empty() ? m_dsetName : m_rows.empty() ? std::wstring() : m_rows.front().code.str();
    int found = 0;
    // The name alone is not enough: a node must also carry the flavour's marker, so a plain folder
    // named like the stock is not written to.
    auto matches = [&](QevmsgField& node) {
      bool marked = node.r_Attr().Exists(m_flavour.setMarker) ||
                    (m_flavour.setMarkerOld && node.r_Attr().Exists(m_flavour.setMarkerOld));
      return marked && !code.empty() && plat::iequals(node.c_name(), code);
    };
    auto save = [&](QevmsgField& node) {
      // Sets found by walking a folder were not touched by the opening, so they get here the
      // permissions the other openings give their data set.
      node.r_Desc().SetPermissions(4, 0);
      WriteRows(code, node);
      ++m_dsetsSaved;
      ++found;
    };
    // A std::function because the lambda calls itself. The walk goes on after a match, so equally
    // named sets in different folders are each written, and it descends only into children marked
    // "$Folder".
    std::function<void(QevmsgField&)> walk = [&](QevmsgField& folder) {
      QevmsgDesc& desc = folder.r_Desc();
      for (std::uint32_t i = 0; i < desc.GetCount(); ++i) {
        QevmsgField child = desc.GetAt(i);
        if (!child.IsItem()) continue;
        if (matches(child)) save(child);
        if (child.r_Attr().Exists(L"$Folder")) walk(child);
      }
    };
    // The walk examines a folder's children but not the node it starts from, so a single item is
    // tested directly.
    if (m_mode == Mode::Item) {
      if (m_dset.IsField() && matches(m_dset)) save(m_dset);
    } else if (m_folder.IsField()) {
      walk(m_folder);
    }
    if (!found) RaiseError(Module(L"OnBnClickedSave"), plat::wformat(m_flavour.isolateMessage, code.c_str()));
  }
  // Reached only when the writing raised nothing, so a failed save keeps the stored box setting
  // and gives no summary.
  m_synthesise.Set(m_boxes.Bits());
  ReportSave();
}

// ---- the OHLCv import -----------------------------------------------------------------------

QVStoreParseOHLCvDSetModel::QVStoreParseOHLCvDSetModel(ZypmsgMgr* store)
    : ImportDialogModel(ImportFlavour_OHLCv(), store) {}

// Calls WriteRows without Save's reset, so bars add to the running total and m_dsetsSaved does not
// change.
void QVStoreParseOHLCvDSetModel::DoEquitySave(const std::wstring& code, QevmsgField& dset) { WriteRows(code, dset); }

// Compares the first row only; later rows of other stocks are skipped in WriteRows. An empty row
// list also raises, shown as "[] vs [ABC]".
void QVStoreParseOHLCvDSetModel::CheckCode(const std::wstring& code) {
  std::wstring first = m_rows.empty() ? std::wstring() : m_rows.front().code.str();
  if (m_rows.empty() || !plat::iequals(first, code))
    RaiseError(Module(L"DoEquitySave"), plat::wformat(L"Equity code mismatch [%ls] vs [%ls]", first.c_str(), code.c_str()));
}

void QVStoreParseOHLCvDSetModel::ReportDataSet(const std::wstring& name, int updated) {
  Zypevent::MakeEvent(Zypevent::kInfo)
      ->Module_(L"%s", Module(L"DoEquitySave").c_str())
      ->Message(L"Updated OHLCvs DSet:%s %i(OHLCv)", name.c_str(), updated)
      ->Cancel(true);
}

void QVStoreParseOHLCvDSetModel::ReportSave() {
  Zypevent::MakeEvent(Zypevent::kInfo)
      ->Module_(L"%s", Module(L"OnBnClickedSave").c_str())
      ->Message(L"Updated OHLCvs DSets: %i(OHLCv) Errors: %i", m_barsUpdated, m_saveErrors)
      ->Cancel(true);
}

// The first number is data sets, the second bars: one set with 250 bars reads "Datasets:1/250".
// The text is empty while nothing has been written or refused.
std::wstring QVStoreParseOHLCvDSetModel::SaveStatusText() const {
  if (m_saveErrors) return plat::wformat(L"Datasets:%i/%i Errors:%i", m_dsetsSaved, m_barsUpdated, m_saveErrors);
  if (m_barsUpdated) return plat::wformat(L"Datasets:%i/%i", m_dsetsSaved, m_barsUpdated);
  return {};
}

// ---- the index import -----------------------------------------------------------------------

QVStoreParseIndexDSetModel::QVStoreParseIndexDSetModel(ZypmsgMgr* store)
    : ImportDialogModel(ImportFlavour_Index(), store) {}

// When Save takes the code from the first row, this holds by itself. It matters when the code is
// the data set's name, as when the file belongs to another index.
void QVStoreParseIndexDSetModel::CheckCode(const std::wstring& code) {
  std::wstring first = m_rows.empty() ? std::wstring() : m_rows.front().code.str();
  if (m_rows.empty() || !plat::iequals(first, code))
    RaiseError(Module(L"DoEquitySave"), plat::wformat(L"Equity code mismatch [%ls] vs [%ls]", first.c_str(), code.c_str()));
}

void QVStoreParseIndexDSetModel::ReportDataSet(const std::wstring& name, int updated) {
  Zypevent::MakeEvent(Zypevent::kInfo)
      ->Module_(L"%s", Module(L"OnBnClickedSave").c_str())
      ->Message(L"Updated IndexDSet:%s %i(IndexDSet)", name.c_str(), updated)
      ->Cancel(true);
}

void QVStoreParseIndexDSetModel::ReportSave() {
  Zypevent::MakeEvent(Zypevent::kInfo)
      ->Module_(L"%s", Module(L"OnBnClickedSave").c_str())
      ->Message(L"Updated IndexDSets: %i(Index) Errors: %i", m_barsUpdated, m_saveErrors)
      ->Cancel(true);
}

// Unlike the OHLCv text, the single number here is the count of bars, not of data sets.
std::wstring QVStoreParseIndexDSetModel::SaveStatusText() const {
  if (m_saveErrors) return plat::wformat(L"Datasets:%i Errors:%i", m_barsUpdated, m_saveErrors);
  if (m_barsUpdated) return plat::wformat(L"Datasets:%i", m_barsUpdated);
  return {};
}

// Returns copies, so changing them does not affect a later save. The index level is the row's
// close; absent prices stay kParseMissing, while rowMark and errorText keep their defaults.
std::vector<_SIndexDSetData> QVStoreParseIndexDSetModel::IndexRows() const {
  std::vector<_SIndexDSetData> out;
  out.reserve(m_rows.size());
  for (const _STradeData& r : m_rows) {
    _SIndexDSetData d;
    d.code = r.code.str();
    d.date = r.date;
    d.open = r.open;
    d.high = r.high;
    d.low = r.low;
    d.index = r.close;
    d.adjClose = r.adjClose;
    d.ignore = r.ignore;
    d.volume = r.volume;
    d.errorMark = r.failed ? 1 : 0;
    out.push_back(std::move(d));
  }
  return out;
}
