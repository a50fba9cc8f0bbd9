// Headless model of the bulk short-position import: a regulator's year-to-date report (shares
// reported short and the percentage of the issue, per stock and trading day) written into the
// existing day records of every OHLCv data set under a start folder named by one of its codes.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dialogs/import/dayrecords.h"
#include "dialogs/import/parsertemplates.h"
#include "halvex/store.h"

// One stock of the report: figures by list column (dates from column 2); 0 means none.
struct BulkShortsRow {
  std::wstring description, code;
  std::vector<double> shares, percent;
};

class CZURezavParseBulkShortsModel {
 public:
  // Reports with more dates than this are refused before anything is written.
  static constexpr int kMaxDates = 2000;

  explicit CZURezavParseBulkShortsModel(const QevmsgField& startFolder);
  // Declares the format folder; 0 without a market.
  int Serialise();
  void Prepare(ZypmsgMgr* store, const std::wstring& path = {}, const std::wstring& format = {});

  void OnInitDialog();
  void OnCboSelChangeImportFormat(int index);
  void OnFileChosen(const std::wstring& path);
  void OnBnClickedParse();
  void OnBnClickedSave();
  void OnBnClickedRadio(int level);
  void OnManageOK(int rememberedIndex);
  void OnOK();
  void DoStatusUpdate();

  void SetImportPath(const std::wstring& path) { m_path = path; }
  const std::wstring& ImportPath() const { return m_path; }
  void SetOverwrite(bool on) { m_overwrite = on; }
  bool Overwrite() const { return m_overwrite; }
  int PeriodLevel() const { return m_level; }
  void SetShowRows(bool on) { m_showRows = on; }

  const std::vector<ParserChoice>& Choices() const { return m_choices; }
  int ComboIndex() const { return m_comboIndex; }
  int FindChoice(const std::wstring& text) const;
  const std::wstring& Format() const { return m_format; }
  const std::wstring& Description() const { return m_description; }
  const ParseListView& List() const { return m_list; }
  const std::wstring& Caption() const { return m_caption; }
  const std::wstring& Progress() const { return m_progress; }  // 2172
  bool SaveEnabled() const { return m_saveEnabled; }
  bool ParseEnabled() const { return m_parseEnabled; }

  QevmsgField& FormatFolder() { return m_formatFolder; }
  QevmsgField& SettingsBlock() { return m_block; }
  // OLE dates by list column; 0 in columns 0 and 1.
  const std::vector<DATE>& Dates() const { return m_dates; }
  const std::map<std::wstring, BulkShortsRow>& Rows() const { return m_rows; }
  int DataSetsUpdated() const { return m_dsets; }

 private:
  void Parse();
  void ParseFormat1(class ImportLineReader& reader);
  void ParseFormat2(class ImportLineReader& reader);
  // The stock lines after a report's header: description and code, then the day pairs that
  // `readPairs` reads (false fails the line), each kept through the function it is handed. A
  // description or code too long for its field fails the line with an error event of `method`.
  template <typename ReadPairs>
  void ReadStocks(class ImportLineReader& reader, bool tabs, const std::vector<DATE>& dates, int lastYear,
                  const wchar_t* method, ReadPairs readPairs);
  void Save();
  void ApplyFormat();
  void Report(const wchar_t* handler, const std::function<void()>& step);

  QevmsgField m_start, m_market, m_block, m_formatFolder;
  ZypmsgMgr* m_store = nullptr;
  std::wstring m_path, m_format, m_description, m_caption, m_progress;
  std::vector<ParserChoice> m_choices;
  int m_comboIndex = -1;
  int m_level = DRL_DAILY;
  bool m_overwrite = false;
  bool m_showRows = true;
  ParseListView m_list;
  std::vector<DATE> m_dates;
  std::map<std::wstring, BulkShortsRow> m_rows;
  int m_dsets = 0;
  bool m_saveEnabled = false, m_parseEnabled = false;
};

// The download monitors' way in: parse the report in the named format and save (Overwrite as the
// settings block holds it, Daily records). Returns the data sets updated.
int CZURezavParseBulkShorts_Run(ZypmsgMgr* store, const QevmsgField& startFolder, const std::wstring& path,
                                const std::wstring& format);
