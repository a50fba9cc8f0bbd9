// The bulk imports of broker trade files: CWSFolioParseTransDlg files trades into a portfolio
// account's "Transactions" folder, CWSFolioParseDivnsDlg the same records into its "Dividends"
// folder. A format is a named template of the "Transactions" parser set; Parse reads the file into
// the list and the records, Save files the records as contracts in year folders.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dialogs/frame/dlgframe.h"
#include "dialogs/import/parsertemplates.h"
#include "dialogs/import/tradeparse.h"

// Files one record as a contract of the year folder of its date, named by its contract number;
// with overwrite off an existing contract keeps its fields and only its time stamp is renewed.
// False (nothing written) for a record without a contract number or a date.
bool SaveTradeRecord(QevmsgField& folder, const STransData& rec, bool overwrite);

// The same for a run of records into one folder: the year folders and their items are looked up
// by name once, so a save grows with the records, not with records times folder size.
class TradeRecordSaver {
 public:
  explicit TradeRecordSaver(QevmsgField& folder) : m_folder(folder) {}
  bool Save(const STransData& rec, bool overwrite);

 private:
  // A year folder's items by case-blind name, the first of a name. The index is open-addressed
  // slots of (hash, item number): a lookup reads one slot and, on a matching hash, the item's name,
  // so its cost stays flat as a folder outgrows the processor's caches, where a map of strings
  // read several scattered blocks per record.
  struct Year {
    QevmsgField node;
    std::vector<QevmsgObject> items;
    std::vector<std::uint64_t> slots;  // hash << 32 | item number + 1; 0: free
  };
  Year& YearOf(double date);
  static QevmsgObject* Find(Year& y, const wchar_t* name, std::uint32_t hash);
  static void Index(Year& y, const QevmsgObject& item, std::uint32_t hash);

  QevmsgField& m_folder;
  std::unordered_map<int, Year> m_years;
  Year* m_last = nullptr;  // records of a file mostly come in runs of one year
  int m_lastYear = 0;
};

class FolioParseDlg : public TavrinDlg {
 public:
  static constexpr int kAccId = 2105, kAccName = 2107, kHin = 2109, kPath = 1009, kBrowse = 1010, kList = 1012,
                       kParse = 1013, kStyle = 1016, kTemplate = 1017, kSave = 1018, kOverwrite = 2008,
                       kManage = 2011;
  static constexpr const wchar_t* kFileFilter =
      L"Comma Separated Variable files (*.csv)|*.csv|Text files (*.txt)|*.txt|Vantelo Dataset Import files "
      L"(.Kelm#Transactions)|*.Kelm#Transactions|All files (*.*)|*.*||";

  int DoModal() { return TavrinDlg::DoModal(m_parentWnd); }

  bool OnInitDialog() override;
  bool OnOK() override { return true; }  // Save writes; OK only closes
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  void OnCommand(int id) override;
  std::wstring TitleName() const override { return m_accName; }

  void OnCboSelChangeImportFormat();
  void OnBnClickedImportFilename();
  void OnBnClickedManage();
  void OnBnClickedParse();
  void OnBnClickedSave();

  // Who asks for the file (the file-open dialog by default) and who manages the formats (the
  // parser manager by default, answering its dialog result); tests pass their own.
  std::function<bool(const std::wstring& title, const std::wstring& filter, std::wstring& path)> chooseFile;
  std::function<int(QevmsgField& set, const std::wstring& title)> manage;

  QevmsgField& ParserSet() { return m_set; }
  QevmsgField& Target() { return m_target; }
  const ParseListView& List() const { return m_view; }
  virtual std::size_t RecordCount() const = 0;

  std::wstring m_accId, m_accName, m_hin, m_fileName, m_format, m_template;
  bool m_overwrite = false;

 protected:
  FolioParseDlg(const QevmsgField& target, const wchar_t* marker, wxWindow* parentWnd);
  static DlgDef MakeDef(int idd, const wchar_t* caption, const wchar_t* group, const wchar_t* fileLabel);
  virtual bool DividendWidths() const = 0;
  virtual const wchar_t* NewRowText() const = 0;
  virtual const wchar_t* ManageTitle() const = 0;
  virtual void ClearRecords() = 0;
  virtual void ParseRecords(ImportLineReader& reader, const SParseItems& items) = 0;
  virtual void SaveRecords(bool overwrite) = 0;

  ParseListView& List_() { return m_view; }

  QevmsgField m_target, m_set;

 private:
  void FillFormats();
  void ShowList();

  const wchar_t* m_marker;
  wxWindow* m_parentWnd = nullptr;
  ParseListView m_view;
  int m_shownSel = -1;  // the format selected when the list was last set up
};

class CWSFolioParseTransDlg : public FolioParseDlg {
 public:
  // folder: a transactions folder below an account; raises "Item has no Account parent" without one.
  explicit CWSFolioParseTransDlg(QevmsgField& folder, wxWindow* parentWnd = nullptr);
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSFolioParseTransDlg"; }
  // The account's parser set "Transactions" (with "Commsec - CSV" rewritten); call once before DoModal.
  QevmsgField Serialise();
  std::size_t RecordCount() const override { return m_records.size(); }
  const TradeRecordList<STransData>& Records() const { return m_records; }

 protected:
  bool DividendWidths() const override { return false; }
  const wchar_t* NewRowText() const override { return L""; }
  const wchar_t* ManageTitle() const override { return L"Transaction Parsing - Trade Formats Management Dialog"; }
  void ClearRecords() override { m_records.clear(); }
  void ParseRecords(ImportLineReader& reader, const SParseItems& items) override;
  void SaveRecords(bool overwrite) override;

 private:
  QevmsgField m_settings;
  TradeRecordList<STransData> m_records;
};

class CWSFolioParseDivnsDlg : public FolioParseDlg {
 public:
  // formats: the root's "ParseFormats" item, rebuilt here with the one format "Commsec - CSV";
  // folder: a dividends folder.
  CWSFolioParseDivnsDlg(QevmsgField& formats, QevmsgField& folder, wxWindow* parentWnd = nullptr);
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSFolioParseDivnsDlg"; }
  std::size_t RecordCount() const override { return m_records.size(); }
  const TradeRecordList<SDivnsData>& Records() const { return m_records; }

 protected:
  bool DividendWidths() const override { return true; }
  const wchar_t* NewRowText() const override { return L"Item"; }
  const wchar_t* ManageTitle() const override { return L""; }
  void ClearRecords() override { m_records.clear(); }
  void ParseRecords(ImportLineReader& reader, const SParseItems& items) override;
  void SaveRecords(bool overwrite) override;

 private:
  TradeRecordList<SDivnsData> m_records;
};
