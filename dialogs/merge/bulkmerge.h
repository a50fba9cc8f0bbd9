// The bulk merge of a price data store kept in an outside file (".Kelmpds") into an open store:
// an item is selected in each store's tree, and every data set under the destination item takes
// the days of the source data set of the same name under the source item. The model runs without
// windows; the wx view (bulkmergeview.cpp) gives it two CZypmsgTreeCtrl trees.
//
// The source file is outside input: it is opened read only, checked whole before anything of it
// is used, and closed unsaved. The destination store is not saved here.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "halvex/store.h"
#include "uihelpers/asker.h"

class wxWindow;

class CZURezavBulkMergeDlg {
 public:
  static constexpr int kIdd = 2018;
  static constexpr const wchar_t* kCaption = L"ZURezav - Bulk Merge Dialog";
  static constexpr int kFilename = 2084, kBrowse = 2085, kSourceTree = 2086, kDestinTree = 2002, kSourceLabel = 2089,
                       kDestinLabel = 2090, kMerge = 1019, kOHLCv = 2127, kShades = 2128, kEvents = 2129,
                       kTimeSets = 2130;

  // node: where the settings block "CZURezavBulkMergeDlg" lives (declared when absent; an older
  // "Filename" attribute of the block moves into it). asker: where the question about a source
  // whose last saves cannot be read goes (the message box when null).
  explicit CZURezavBulkMergeDlg(const QevmsgField& node, wxWindow* parent = nullptr, Asker* asker = nullptr);
  ~CZURezavBulkMergeDlg();
  CZURezavBulkMergeDlg(const CZURezavBulkMergeDlg&) = delete;
  CZURezavBulkMergeDlg& operator=(const CZURezavBulkMergeDlg&) = delete;

  int AttachZURezavMsgMgr(ZypmsgMgr* destination);
  // Sets the file name (empty: the stored one) and runs the wx view: 1 OK, 2 Cancel, -1 when it
  // cannot be made.
  int DoModal(const std::wstring& filename = L"");

  // The steps the view drives; errors are reported (never thrown).
  void OnInitDialog();
  // Opens the file named by Filename() as the source (the previous one closed unsaved); false
  // when it cannot be opened or fails the check. A file whose last saves cannot be read while an
  // earlier one can is offered as the program offers any tree file: Yes takes that save as the
  // source, the damaged file kept beside it.
  bool PopulateSource();
  void SetFilename(const std::wstring& name) { m_filename = name.substr(0, 255); }
  const std::wstring& Filename() const { return m_filename; }
  void OnSelectedItemSource(std::uint64_t pos) { m_source = pos; }
  void OnSelectedItemDestin(std::uint64_t pos) { m_destin = pos; }
  bool CanMerge() const { return m_source != 0 && m_destin != 0 && m_src && m_dst; }
  // "Merge >>": the count of destination sets that changed.
  int OnBnClickedMerge();
  // OK: the file name kept in the settings block.
  void OnOK();

  ZypmsgMgr* Source() const { return m_src.get(); }
  ZypmsgMgr* Destination() const { return m_dst; }
  std::array<bool, 4> boxes{true, true, true, true};  // "OHLCv", "Shades", "Events", "Time Sets"
  std::wstring sourceLabel, destinLabel;               // 2089 and 2090
  QevmsgField& Settings() { return m_settings; }
  wxWindow* Parent() const { return m_parent; }

 private:
  bool MergeSet(QevmsgField& dst, QevmsgField& src);
  QevmsgField m_settings;
  std::wstring m_filename;
  std::unique_ptr<ZypmsgMgr> m_src;
  ZypmsgMgr* m_dst = nullptr;
  std::uint64_t m_source = 0, m_destin = 0;
  wxWindow* m_parent;
  Asker& m_asker;
};
