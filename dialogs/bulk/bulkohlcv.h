// Headless model of the bulk end-of-day import: one file of one bar per stock code, written into
// every OHLCv data set under a start folder whose name is one of the file's codes. A wx dialog
// later only moves values between its controls and this.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/import/dayrecords.h"
#include "dialogs/import/lineparse.h"
#include "dialogs/import/parsertemplates.h"
#include "halvex/holders.h"
#include "halvex/store.h"

// One accepted line of the file, kept under its code.
struct BulkOHLCvRow {
  DATE date = 0;
  double open = kParseMissing, high = kParseMissing, low = kParseMissing, close = kParseMissing;
  double volume = kParseMissing;
  bool failed = false;
};

// Codes in exact text order (code unit by code unit, case-sensitive), as std::wstring orders them.
struct BulkCodeLess {
  using is_transparent = void;
  bool operator()(std::wstring_view a, std::wstring_view b) const {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    const wchar_t* p = a.data();
    const wchar_t* q = b.data();
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] != q[i]) return p[i] < q[i];
    return a.size() < b.size();
  }
};

// The rows of a parse, one a code in code order; the first row a code was given is its row.
// Rows are added in file order and ordered all at once by Finish: a search per line cost more than
// the rest of the line's parse.
class BulkOHLCvRows {
 public:
  using value_type = std::pair<std::wstring_view, BulkOHLCvRow>;
  using const_iterator = std::vector<value_type>::const_iterator;

  // The buffers come from the rows of this thread's last parse, and go back to them: a day's file
  // is parsed by a model of its own, and fresh pages cost more than the parse.
  BulkOHLCvRows();
  ~BulkOHLCvRows();
  BulkOHLCvRows(const BulkOHLCvRows&) = delete;  // the codes are views of its own text
  BulkOHLCvRows& operator=(const BulkOHLCvRows&) = delete;

  // A row in the order of the file; it counts once Finish has run.
  void Add(std::wstring_view code, const BulkOHLCvRow& row) {
    m_b.added.push_back(Added{std::uint32_t(m_b.addedText.size()), std::uint32_t(code.size()), row});
    m_b.addedText.append(code);
  }
  // Orders the rows added by code, the earlier row of a code (and a row held before) winning.
  void Finish();

  const_iterator begin() const { return m_b.rows.begin(); }
  const_iterator end() const { return m_b.rows.end(); }
  std::size_t size() const { return m_b.rows.size(); }
  bool empty() const { return m_b.rows.empty(); }
  const_iterator find(std::wstring_view code) const;
  std::size_t count(std::wstring_view code) const { return find(code) != end(); }
  void clear();

 private:
  struct Added {
    std::uint32_t at, length;  // the code in addedText
    BulkOHLCvRow row;
  };
  struct Keyed {
    std::uint64_t key;  // the code packed, or 0
    std::uint32_t index;
  };
  struct Buffers {
    std::vector<Added> added;
    std::wstring addedText;
    std::vector<value_type> rows, spareRows;
    std::vector<wchar_t> text, spareText;  // of rows' codes
    std::vector<Keyed> sorted, other;
    void Clear();
  };
  static Buffers& Kept();
  Buffers m_b;
};

class CZURezavParseBulkOHLCvModel {
 public:
  // Finds the market, declares the settings block on it and clears older leftovers.
  explicit CZURezavParseBulkOHLCvModel(const QevmsgField& startFolder);

  // The parser folder ("OHLCvEoD" under the market's "Parsers"); void without a market.
  QevmsgField Serialise();
  // What DoModal does before the dialog shows: keeps the store, presets path and tag.
  void Prepare(ZypmsgMgr* store, const std::wstring& path = {}, const std::wstring& tag = {});

  // Handlers. Each reports the events it meets; the model keeps what it had at the failure.
  void OnInitDialog();
  void OnCboSelChangeImportFormat(int index);
  void OnFileChosen(const std::wstring& path);
  void OnBnClickedParse();
  void OnBnClickedSave();
  void OnBnClickedRadio(int level);
  void OnBnClickedSynthesize(int box, bool checked);
  void OnManageOK(int rememberedIndex);
  void OnOK();
  void DoStatusUpdate();

  void SetImportPath(const std::wstring& path) { m_path = path; }
  const std::wstring& ImportPath() const { return m_path; }
  void SetOverwrite(bool on) { m_overwrite = on; }
  bool Overwrite() const { return m_overwrite; }
  int PeriodLevel() const { return m_level; }
  // Whether the parse fills the list view; a run without a window leaves it off.
  void SetShowRows(bool on) { m_showRows = on; }

  const std::vector<ParserChoice>& Choices() const { return m_choices; }
  int ComboIndex() const { return m_comboIndex; }
  int FindChoice(const std::wstring& text) const;
  const std::wstring& Tag() const { return m_tag; }
  const std::wstring& TemplateText() const { return m_template; }
  const SynthesisBoxes& Boxes() const { return m_boxes; }
  const ParseListView& List() const { return m_list; }
  const std::wstring& Caption() const { return m_caption; }
  const std::wstring& ParseStatus() const { return m_parseStatus; }  // 2174
  const std::wstring& SaveStatus() const { return m_saveStatus; }    // 2175
  bool SaveEnabled() const { return m_saveEnabled; }
  bool ParseEnabled() const { return m_parseEnabled; }
  static const wchar_t* ManageCaption() { return L"OHLCv Parsing - EoD Formats Management Dialog"; }

  QevmsgField& ParserFolder() { return m_parserFolder; }
  QevmsgField& SettingsBlock() { return m_block; }
  const QevmsgField& Market() const { return m_market; }
  const BulkOHLCvRows& Rows() const { return m_rows; }
  int ParsedRows() const { return m_parsed; }
  int ParseErrors() const { return m_parseErrors; }
  int DataSetsUpdated() const { return m_updated; }
  int SaveErrors() const { return m_saveErrors; }

 private:
  void Parse();
  void Save();
  void ApplyTag();
  void Report(const wchar_t* handler, const std::function<void()>& step);

  QevmsgField m_start, m_market, m_block, m_parserFolder;
  ZypmsgMgr* m_store = nullptr;
  std::wstring m_path, m_tag, m_template, m_caption;
  std::vector<ParserChoice> m_choices;
  int m_comboIndex = -1;
  SynthesisBoxes m_boxes;
  Zypint32 m_synthesise{0};
  int m_level = DRL_DAILY;
  bool m_overwrite = false;
  bool m_showRows = true;
  ParseListView m_list;
  SParseItems m_items;
  BulkOHLCvRows m_rows;
  int m_parsed = 0, m_parseErrors = 0, m_updated = 0, m_saveErrors = 0;
  std::wstring m_parseStatus, m_saveStatus;
  bool m_saveEnabled = false, m_parseEnabled = false;
};

// The download monitors' way in: the dialog's steps without a window on a file and a parser tag
// (Overwrite as the settings block holds it, Daily bars). Events are reported as the dialog
// reports them.
struct BulkImportCounts {
  int parsed = 0, parseErrors = 0, updated = 0, saveErrors = 0;
};
BulkImportCounts CZURezavParseBulkOHLCv_Run(ZypmsgMgr* store, const QevmsgField& startFolder,
                                            const std::wstring& path, const std::wstring& tag);
