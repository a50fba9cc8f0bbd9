// Headless models of the single data-set import and its index twin: the openings with their
// parser folders and upgrades, the chosen tag, the parse into rows, the save into day records and
// the status texts. A wx dialog later only moves values between its controls and these.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/import/dayrecords.h"
#include "dialogs/import/lineparse.h"
#include "dialogs/import/parsertemplates.h"
#include "halvex/holders.h"
#include "halvex/store.h"

// What differs between the OHLCv import and the index import.
struct ImportFlavour {
  const wchar_t* dlgClass;        // settings key and module prefix
  const wchar_t* caption;
  const wchar_t* manageCaption;
  const wchar_t* fileFilter;
  ParseTokenSet tokens;
  const wchar_t* setMarker;       // data sets written in end-of-day mode
  const wchar_t* setMarkerOld;    // an older marker of the same, or null
  const wchar_t* parseAdvice;     // second advice line of "Parsing errors(=%i) encountered"
  const wchar_t* isolateMessage;  // no data set of the code
};

class ImportDialogModel {
 public:
  enum class Mode { None, Period, EndOfDay, Item };

  ImportDialogModel(const ImportFlavour& flavour, ZypmsgMgr* store);
  virtual ~ImportDialogModel() = default;

  // Openings: everything the dialog does before it shows (the view then calls OnInitDialog).
  void Prepare4Period(const QevmsgField& dset);
  void Prepare4FolderOHLCvs(const QevmsgField& folder, const std::wstring& path, const std::wstring& tag);
  // A data-set item as a folder of its own: the save writes into the item, its name the code.
  void Prepare4ItemOHLCvs(const QevmsgField& item, const std::wstring& path, const std::wstring& tag);
  // Seats the model on given nodes without any opening steps; returns 1.
  int SubClass_AsOHLCvWebUpdate(const QevmsgField& block, const QevmsgField& dset, const QevmsgField& parserFolder,
                                const std::wstring& tag, const std::wstring& path);
  QevmsgField Serialise4Period();
  QevmsgField Serialise4EoD();

  // Handlers. Each reports the events it meets and leaves the model as it was at the failure.
  void OnInitDialog();
  void OnCboSelChangeImportFormat(int index);  // -1: nothing selected
  void OnFileChosen(const std::wstring& path);  // the file dialog's OK
  void OnBnClickedParse();
  void OnBnClickedSave();
  void OnBnClickedRadio(int level);
  void OnBnClickedSynthesize(int box, bool checked);
  // The parser manager runs on ParserFolder() with ManageCaption(); after its OK the view calls
  // this with the combo index remembered before it ran.
  void OnManageOK(int rememberedIndex);

  void DoStatusUpdate();

  // Control values.
  void SetImportPath(const std::wstring& path) { m_path = path; }
  const std::wstring& ImportPath() const { return m_path; }
  void SetOverwrite(bool on) { m_overwrite = on; }
  bool Overwrite() const { return m_overwrite; }
  int PeriodLevel() const { return m_level; }
  const std::vector<ParserChoice>& Choices() const { return m_choices; }
  int ComboIndex() const { return m_comboIndex; }
  std::wstring ComboText() const;
  // The combo's own search: the first tag beginning with text, case-blind; -1 when none.
  int FindChoice(const std::wstring& text) const;
  const std::wstring& Tag() const { return m_tag; }
  const std::wstring& TemplateText() const { return m_template; }
  const SynthesisBoxes& Boxes() const { return m_boxes; }
  const ParseListView& List() const { return m_list; }
  const SParseItems& Items() const { return m_items; }
  const std::wstring& Caption() const { return m_caption; }
  const std::wstring& ParseStatus() const { return m_parseStatus; }  // 2174
  const std::wstring& SaveStatus() const { return m_saveStatus; }    // 2175
  bool SaveEnabled() const { return m_saveEnabled; }
  bool ParseEnabled() const { return m_parseEnabled; }
  const wchar_t* ManageCaption() const { return m_flavour.manageCaption; }
  const wchar_t* FileFilter() const { return m_flavour.fileFilter; }
  Mode GetMode() const { return m_mode; }

  QevmsgField& ParserFolder() { return m_parserFolder; }
  QevmsgField& SettingsBlock() { return m_block; }
  const std::wstring& DataSetName() const { return m_dsetName; }

  const ImportRowList& Rows() const { return m_rows; }
  int ParsedRows() const { return m_parsed; }
  int ParseErrors() const { return m_parseErrors; }
  int DataSetsSaved() const { return m_dsetsSaved; }
  int BarsUpdated() const { return m_barsUpdated; }
  int SaveErrors() const { return m_saveErrors; }

 protected:
  // The parse and save steps, raising events; the handlers above wrap them.
  void Parse();
  void Save();
  // Writes the rows of one stock into one data set (paging bracket, settings block, report).
  int WriteRows(const std::wstring& code, QevmsgField& dset);
  virtual void ReportDataSet(const std::wstring& name, int updated) = 0;
  virtual void ReportSave() = 0;
  virtual std::wstring SaveStatusText() const = 0;
  virtual void CheckCode(const std::wstring& code) = 0;

  void ApplyTag();
  void FillCombo();
  QevmsgField PrepareParserFolder(QevmsgField holder, bool period);
  void Report(const wchar_t* handler, const std::function<void()>& step);
  std::wstring Module(const wchar_t* handler) const;

  const ImportFlavour& m_flavour;
  ZypmsgMgr* m_store;
  Mode m_mode = Mode::None;
  QevmsgField m_dset;    // period mode: the data set; item mode: the item
  QevmsgField m_folder;  // end-of-day mode
  QevmsgField m_block;
  QevmsgField m_parserFolder;
  std::wstring m_dsetName;
  std::wstring m_path, m_tag, m_template, m_caption;
  std::vector<ParserChoice> m_choices;
  int m_comboIndex = -1;
  SynthesisBoxes m_boxes;
  Zypint32 m_synthesise{0};
  int m_level = DRL_DAILY;
  bool m_overwrite = false;
  ParseListView m_list;
  SParseItems m_items;
  ImportRowList m_rows;
  int m_parsed = 0, m_parseErrors = 0, m_dsetsSaved = 0, m_barsUpdated = 0, m_saveErrors = 0;
  std::wstring m_parseStatus, m_saveStatus;
  bool m_saveEnabled = false, m_parseEnabled = false;
};

// The single data-set import ("Datastore Market OHLCv Period Update Dialog").
class QVStoreParseOHLCvDSetModel : public ImportDialogModel {
 public:
  explicit QVStoreParseOHLCvDSetModel(ZypmsgMgr* store);
  // Writes the kept rows of one stock into one data set; raises "Equity code mismatch" when the
  // first kept row is of another stock.
  void DoEquitySave(const std::wstring& code, QevmsgField& dset);

 protected:
  void ReportDataSet(const std::wstring& name, int updated) override;
  void ReportSave() override;
  std::wstring SaveStatusText() const override;
  void CheckCode(const std::wstring& code) override;
};

// Index rows as the index import keeps them.
struct _SIndexDSetData {
  std::wstring code;
  double date = 0;
  double open = kParseMissing, high = kParseMissing, low = kParseMissing, index = kParseMissing;
  double adjClose = kParseMissing, ignore = kParseMissing, volume = kParseMissing;
  std::int32_t rowMark = 1;
  std::uint32_t errorMark = 0;
  std::wstring errorText;
};

// The index import ("Datastore Market IndexDSet Period Update Dialog").
class QVStoreParseIndexDSetModel : public ImportDialogModel {
 public:
  explicit QVStoreParseIndexDSetModel(ZypmsgMgr* store);
  std::wstring GetImportFormat() const { return m_tag; }
  std::vector<_SIndexDSetData> IndexRows() const;

 protected:
  void ReportDataSet(const std::wstring& name, int updated) override;
  void ReportSave() override;
  std::wstring SaveStatusText() const override;
  void CheckCode(const std::wstring& code) override;
};

const ImportFlavour& ImportFlavour_OHLCv();
const ImportFlavour& ImportFlavour_Index();
