// The market configuration dialog and the price data-store configuration dialog: a name, a
// description and three tab pages that store how the download folders are watched. One page class
// serves all six pages, each a row of texts and upgrade steps.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/frame/dlgframe.h"

enum class ParserSource { CountryEoD, Shorts, Fixed };

struct MonitorPageRow {
  const wchar_t* className;
  int idd;
  const wchar_t* tabText;
  const wchar_t* nodeName;
  const wchar_t* groupText;
  const wchar_t* dirLabel;
  const wchar_t* dirDefault;
  int dirLimit;
  const wchar_t* wildcardItem;
  const wchar_t* wildcardLabel;
  const wchar_t* wildcardDefault;
  const wchar_t* styleLabel;    // null: the page has no parsing style
  const wchar_t* styleDefault;
  ParserSource source;
  std::vector<std::wstring> fixedEntries;
  const wchar_t* checkLabel;
  const wchar_t* chooserTitle;
  // Manage: the button runs the parser manager on the page's parser folder; Inert: it does nothing
  enum { NoManage, Manage, ManageInert } manage;
  // Upgrades of older stores while the page is built.
  const wchar_t* configDescFrom = nullptr;  // a descendant of the configuration node renamed
  const wchar_t* configDescTo = nullptr;
  const wchar_t* configAttrFrom = nullptr;  // an attribute of the configuration node renamed
  const wchar_t* configAttrTo = nullptr;
  const wchar_t* olderWildcard = nullptr;   // the wildcard's older name (null: the item's own)
  const wchar_t* dropDesc = nullptr;        // a descendant of the page node deleted
  const wchar_t* pageDescFrom = nullptr;    // a descendant of the page node renamed
  const wchar_t* pageDescTo = nullptr;
};

namespace monitorpage {
// Control ids shared by the pages.
constexpr int kDir = 2043, kDirButton = 2041, kWildcard = 2020, kMonitor = 2042, kStyle = 2047, kManage = 2011,
              kDate = 2048, kTime = 2049;
extern const MonitorPageRow kMarket1, kMarket2, kMarket3, kZURezav1, kZURezav2, kZURezav3;
}  // namespace monitorpage

class StoreMonitorPage : public TavrinPage {
 public:
  // Runs the row's upgrade steps and seats the page node (declared empty when absent).
  StoreMonitorPage(const MonitorPageRow& row, QevmsgField& config);
  const DlgDef& Def() const override;
  std::wstring TabText() const override { return m_row.tabText; }
  const wchar_t* ClassName() const override { return m_row.className; }
  void Attach(DlgControls& c) override { m_ctl = &c; }
  bool OnInitDialog() override;
  void DoOK() override;
  void DoStatusUpdate();
  void OnEdtChanged();
  void OnBtnClickedDownloadDirectory();
  // Runs the parser manager; after its OK the parser list is filled again and the stored style
  // (else the entry at the index selected before) selected.
  void OnBnClickedManage();
  void OnCommand(int id) override;
  // Runs the parser manager on a folder and answers its result (tests replace it).
  std::function<int(QevmsgField& folder)> runManager;

  QevmsgField& PageNode() { return m_page; }
  QevmsgField& ParserFolder() { return m_parsers; }
  const std::wstring& Style() const { return m_style; }
  bool Opened() const { return m_opened; }

 private:
  void DoDataExchange(bool save);
  void FillCombo();

  const MonitorPageRow& m_row;
  QevmsgField m_page, m_parsers;
  DlgControls* m_ctl = nullptr;
  std::wstring m_dir, m_wildcard, m_style;
  bool m_monitor = false;
  double m_date = 0, m_time = 0;
  bool m_opened = false;
};

struct QVStoreConfigMarket1Dlg : StoreMonitorPage {
  explicit QVStoreConfigMarket1Dlg(QevmsgField& c) : StoreMonitorPage(monitorpage::kMarket1, c) {}
};
struct QVStoreConfigMarket2Dlg : StoreMonitorPage {
  explicit QVStoreConfigMarket2Dlg(QevmsgField& c) : StoreMonitorPage(monitorpage::kMarket2, c) {}
};
struct QVStoreConfigMarket3Dlg : StoreMonitorPage {
  explicit QVStoreConfigMarket3Dlg(QevmsgField& c) : StoreMonitorPage(monitorpage::kMarket3, c) {}
};
struct CZURezavConfig1Dlg : StoreMonitorPage {
  explicit CZURezavConfig1Dlg(QevmsgField& c) : StoreMonitorPage(monitorpage::kZURezav1, c) {}
};
struct CZURezavConfig2Dlg : StoreMonitorPage {
  explicit CZURezavConfig2Dlg(QevmsgField& c) : StoreMonitorPage(monitorpage::kZURezav2, c) {}
};
struct CZURezavConfig3Dlg : StoreMonitorPage {
  explicit CZURezavConfig3Dlg(QevmsgField& c) : StoreMonitorPage(monitorpage::kZURezav3, c) {}
};

class QVStoreConfigMarketTabCtrl : public DlgTabHost {
 public:
  QVStoreConfigMarketTabCtrl();
};
class CZURezavConfigTabCtrl : public DlgTabHost {
 public:
  CZURezavConfigTabCtrl();
};

class QVStoreConfigMarketDlg : public TavrinDlg {
 public:
  static constexpr int kName = 2045, kCurrency = 2088, kDescription = 2046, kTab = 2083;
  // Declares "Config" on the market and upgrades it; the upgrades stay after Cancel.
  explicit QVStoreConfigMarketDlg(const QevmsgField& market);
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"QVStoreConfigMarketDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  std::wstring TitleName() const override { return m_storeName; }

  static int RenameMarket(QevmsgField* node, const std::wstring& folderPath, const std::wstring& oldName,
                          const std::wstring& newName);

  std::wstring m_storeName;   // the data store's name, shown in the title
  std::wstring m_folderPath;  // the folder on disk of the market's parent
  std::wstring m_name;        // the market's name
  QevmsgField& Config() { return m_config; }
  QVStoreConfigMarketTabCtrl& Tabs() { return m_tabs; }

 private:
  QevmsgField m_market, m_config;
  std::wstring m_oldName, m_currency, m_description;
  QVStoreConfigMarketTabCtrl m_tabs;
};

class CZURezavConfigDlg : public TavrinDlg {
 public:
  static constexpr int kName = 2045, kDescription = 2046, kTab = 2083;
  explicit CZURezavConfigDlg(const QevmsgField& config);
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CZURezavConfigDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;  // the name is never stored
  bool DoDataExchange(bool save) override;
  std::wstring TitleName() const override { return m_name; }

  std::wstring m_name;
  CZURezavConfigTabCtrl& Tabs() { return m_tabs; }

 private:
  QevmsgField m_config;
  std::wstring m_description;
  CZURezavConfigTabCtrl m_tabs;
};
