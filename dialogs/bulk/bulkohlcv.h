// Headless model of the bulk end-of-day import: one file of one bar per stock code, written into
// every OHLCv data set under a start folder whose name is one of the file's codes. A wx dialog
// later only moves values between its controls and this.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/import/dayrecords.h"
#include "dialogs/import/lineparse.h"
#include "dialogs/import/parsertemplates.h"
#include "halvex/holders.h"
#include "halvex/store.h"

// One accepted line of the file, kept under its code (the map's key).
struct BulkOHLCvRow {
  DATE date = 0;
  double open = kParseMissing, high = kParseMissing, low = kParseMissing, close = kParseMissing;
  double volume = kParseMissing;
  bool failed = false;
};

// Codes in exact text order (code unit by code unit, case-sensitive), as std::wstring orders them,
// compared in place: the map is searched once per line of the file.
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
using BulkOHLCvRows = std::pmr::map<std::pmr::wstring, BulkOHLCvRow, BulkCodeLess>;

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
  // the map's nodes and codes come from a pool of the model: malloc is slow on the fragmented heap
  // of a long-running store
  std::pmr::unsynchronized_pool_resource m_rowPool;
  BulkOHLCvRows m_rows{&m_rowPool};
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
