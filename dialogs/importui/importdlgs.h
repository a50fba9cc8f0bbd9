// The price-data import dialogs on wx: one view for the single data-set import and its index twin
// (dialogs 2000 and 2054), and the bulk end-of-day (2009) and short-position (2028) imports, each
// over its headless model. The view only moves values between its controls and the model.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "dialogs/bulk/bulkohlcv.h"
#include "dialogs/bulk/bulkshorts.h"
#include "dialogs/import/importmodel.h"

class wxDialog;
class wxWindow;

namespace importdlg {
// Control ids of the import dialogs.
inline constexpr int kPath = 1009, kBrowse = 1010, kList = 1012, kParse = 1013, kStyle = 1016, kTemplate = 1017,
                     kSave = 1018, kYearly = 1019, kMonthly = 1020, kDaily = 1021, kOverwrite = 2008,
                     kManage = 2011, kOpen = 2031, kHigh = 2032, kLow = 2033, kClose = 2034, kProgress = 2172,
                     kParseCounts = 2174, kSaveCounts = 2175;

// The views, built (not shown) over a prepared model; the model's OnInitDialog has run and the
// controls show it. Tests drive them through their controls.
std::unique_ptr<wxDialog> MakeView(wxWindow* parent, ImportDialogModel& model);
std::unique_ptr<wxDialog> MakeView(wxWindow* parent, CZURezavParseBulkOHLCvModel& model);
std::unique_ptr<wxDialog> MakeView(wxWindow* parent, CZURezavParseBulkShortsModel& model);

// Runs a prepared model in its view modally: 1 for OK, 2 for Cancel.
int RunModal(wxWindow* parent, ImportDialogModel& model);
int RunModal(wxWindow* parent, CZURezavParseBulkOHLCvModel& model);
int RunModal(wxWindow* parent, CZURezavParseBulkShortsModel& model);
}  // namespace importdlg

// Dialog 2000 and its index twin 2054: the openings of the model, then the view.
template <class Model>
class ImportDSetDlgT {
 public:
  explicit ImportDSetDlgT(ZypmsgMgr* store, wxWindow* parent = nullptr) : m_model(store), m_parent(parent) {}
  virtual ~ImportDSetDlgT() = default;
  virtual int DoModal4Period(const QevmsgField& dset) {
    m_model.Prepare4Period(dset);
    return DoModal();
  }
  virtual int DoModal4FolderOHLCvs(const QevmsgField& folder, const std::wstring& path, const std::wstring& tag) {
    m_model.Prepare4FolderOHLCvs(folder, path, tag);
    return DoModal();
  }
  virtual int DoModal4ItemOHLCvs(const QevmsgField& item, const std::wstring& path, const std::wstring& tag) {
    m_model.Prepare4ItemOHLCvs(item, path, tag);
    return DoModal();
  }
  int SubClass_AsOHLCvWebUpdate(const QevmsgField& block, const QevmsgField& dset, const QevmsgField& parserFolder,
                                const std::wstring& tag, const std::wstring& path) {
    return m_model.SubClass_AsOHLCvWebUpdate(block, dset, parserFolder, tag, path);
  }
  QevmsgField Serialise4Period() { return m_model.Serialise4Period(); }
  QevmsgField Serialise4EoD() { return m_model.Serialise4EoD(); }
  int DoModal() { return importdlg::RunModal(m_parent, m_model); }
  Model& GetModel() { return m_model; }

 private:
  Model m_model;
  wxWindow* m_parent;
};

class QVStoreParseOHLCvDSetDlg : public ImportDSetDlgT<QVStoreParseOHLCvDSetModel> {
 public:
  using ImportDSetDlgT::ImportDSetDlgT;
};

class QVStoreParseIndexDSetDlg : public ImportDSetDlgT<QVStoreParseIndexDSetModel> {
 public:
  using ImportDSetDlgT::ImportDSetDlgT;
  std::wstring GetImportFormat() { return GetModel().GetImportFormat(); }
};

// Dialog 2009: constructed on the start folder, Serialise() once, then DoModal.
class CZURezavParseBulkOHLCvDlg {
 public:
  explicit CZURezavParseBulkOHLCvDlg(const QevmsgField& startFolder, wxWindow* parent = nullptr)
      : m_model(startFolder), m_parent(parent) {}
  QevmsgField Serialise() { return m_model.Serialise(); }
  int DoModal(ZypmsgMgr* store);
  int DoModal(const std::wstring& path, const std::wstring& tag, ZypmsgMgr* store);
  CZURezavParseBulkOHLCvModel& GetModel() { return m_model; }

 private:
  CZURezavParseBulkOHLCvModel m_model;
  wxWindow* m_parent;
};

// Dialog 2028.
class CZURezavParseBulkShortsDlg {
 public:
  explicit CZURezavParseBulkShortsDlg(const QevmsgField& startFolder, wxWindow* parent = nullptr)
      : m_model(startFolder), m_parent(parent) {}
  int Serialise() { return m_model.Serialise(); }
  virtual ~CZURezavParseBulkShortsDlg() = default;
  virtual int DoModal(ZypmsgMgr* store);
  int DoModal(const std::wstring& path, const std::wstring& format, ZypmsgMgr* store);
  CZURezavParseBulkShortsModel& GetModel() { return m_model; }

 private:
  CZURezavParseBulkShortsModel m_model;
  wxWindow* m_parent;
};
