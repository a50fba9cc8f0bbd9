// The web-update dialogs of a stock's OHLCv data set (2047) and of an index data set (2053): one
// body driven by a table of what differs. The dialog opens the set's data page in the browser,
// watches a download folder on a pump thread of its own while it is open, offers the oldest new
// download that matches the set's wildcard and runs the set's import dialog on it.
//
// Threads: everything runs on the user-interface thread except the monitor body, which touches
// the dialog only through scans (under the scan lock, on a snapshot of the settings texts) and
// posted commands.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "dialogs/frame/dlgframe.h"
#include "dialogs/import/importmodel.h"
#include "dialogs/sets/openaddress.h"
#include "dialogs/sets/dsetdlgs.h"
#include "peer/core/zypeertarget.h"

class ZypmsgMgr;

// Every name and text by which the two dialogs differ.
struct WebUpdateFlavour {
  int idd;
  const wchar_t* caption;
  const wchar_t* className;  // settings and market blocks, pump, clipboard block, module prefix
  const wchar_t* wildcardKey;
  const wchar_t* wildcardDefault;
  bool indexParsers;          // parser folder: "Parsers" itself with the FRED entry, else "OHLCvWeb"
  const wchar_t* monitorRoutine;
  const wchar_t* placeholder;  // of the data-page address
  const wchar_t* codeCaption;  // caption of the data-page and file-name questions
  bool guardImport;            // hold the set and read its permissions back around the import
  const wchar_t* kind;         // clipboard kind word
  const wchar_t* manageTitle;
  const wchar_t* question;
  const wchar_t* listAdvice;   // a folder that cannot be listed
};
const WebUpdateFlavour& WebUpdateFlavour_OHLCv();
const WebUpdateFlavour& WebUpdateFlavour_Index();

namespace webupdate {
// Control and command ids.
inline constexpr int kOK = 1, kCancel = 2, kFilename = 1009, kBrowseFile = 1010, kUpdate = 1018, kManage = 2011,
                     kWildcard = 2022, kFolder = 2044, kBrowseFolder = 2045, kTime = 2049, kDate = 2050,
                     kStyle = 2051, kPageURL = 2069, kOpenURL = 2075, kScan = 2111, kStatus = 2176,
                     kAutoScan = 2177, kCopy = 16, kPaste = 32, kDownloadsTrigger = 32795;

// The user's download folder: XDG_DOWNLOAD_DIR, else ~/Downloads.
std::wstring DefaultDownloadDir();
// The user's download folder as it starts out, not made yet: it holds no download, and opening the
// dialog on it reports nothing (a folder the user chose that is gone is reported).
bool AbsentDefaultFolder(const std::wstring& folder);
// "<name>" (exact case) replaced by the user's name.
std::wstring ResolveFolder(const std::wstring& folder, const std::wstring& user);
// The wildcard with "<stockcode>" and then "<stock>" (any case) replaced by the code.
std::wstring ResolveWildcard(const std::wstring& wildcard, const std::wstring& code);

// The entries of one folder a scan looks at.
struct ScanEntry {
  std::string name;
  std::time_t mtime = 0;  // last write
  bool counts = false;  // a complete file of the user: regular, no link, no dot-file, owner-writable
};
// Lists the folder (entries in name order); false with errno set when it cannot be listed. With a
// wildcard, only the entries whose names match it (case-blind) are looked at and listed.
bool ListFolder(const std::string& dir, const std::set<std::string>& busy, std::vector<ScanEntry>& out,
                const std::wstring* wildcard = nullptr);

struct ScanResult {
  int pending = 0;
  double candidateTime = 0;
  std::string candidate;  // entry name; empty: none
};
// The scan's rule over a listing: entries that count, match the wildcard (case-blind) and were last
// written (as a local OLE date in whole seconds) after lastUpdate; the candidate is the oldest one not later than now (the last listed wins
// a tie).
ScanResult ScanEntries(const std::vector<ScanEntry>& entries, const std::wstring& wildcard, double lastUpdate,
                       double now);
}  // namespace webupdate

class WebUpdateDlg;
namespace webupdate {
// The wx view of a dialog, built (not shown) and opened: the model's OnInitDialog has run and
// the edit, check and picker notices reach it with their ids.
std::unique_ptr<wxDialog> MakeView(WebUpdateDlg& dlg, wxWindow* parent, Asker& asker);
}  // namespace webupdate

// The pump target first: the monitor body is called through a member pointer of that base.
class WebUpdateDlg : public ZypeerTarget, public TavrinDlg {
 public:
  ~WebUpdateDlg() override;

  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return m_flavour.className; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  std::wstring TitleName() const override { return m_code; }
  void OnCommand(int id) override;
  std::vector<MenuEntry> OnContextMenu(int hitRow, bool keyboard) override;
  bool MenuEnabled(int id) override;
  void BindView(wxDialog* view) override;

  // The parser folder; raises "Item has no Market parent".
  QevmsgField Serialise();
  // Runs the dialog in its wx view: kIdOk, kIdCancel, or -1.
  virtual int DoModal(ZypmsgMgr* store);
  virtual int DoModal(const QevmsgField& node, const std::wstring& filename, ZypmsgMgr* store);
  // The store, for a model driven without a view.
  void SetStore(ZypmsgMgr* store) { m_store = store; }

  // An edit, check or picker of the table changed (the view's notices).
  void OnEdit(int id);
  int DoScan4Download(int ask);
  void DoOK();
  void OnCboSelChangeImportFormat();
  void OnBtnClickedDownloadDirectory();
  void OnBtnClickedHPageURL();
  void OnBtnClickedScan4Downloads();
  void OnBnClickedAutoScan();
  void OnBnClickedImportFilename();
  void OnBnClickedUpdate();
  void OnBnClickedManage();
  void OnDownloadsTrigger();
  void OnWebUpdateCopy();
  void OnWebUpdatePaste();
  // The text of the paste entry: "Paste", then " - " and the kind word of a block on the clipboard.
  std::wstring PasteText();

  // --- what tests and the opener inject ---
  Asker* asker = nullptr;  // the questions of scans and pages (the view's asker when null)
  AddressOpener* opener = &DesktopOpener();
  SettingsClipboard* clipboard = &DesktopSettingsClipboard();
  std::function<double()> clock;                 // local time as an OLE date
  std::function<std::wstring()> username;
  // Runs the seated import model (its dialog): 1 for OK.
  std::function<int(ImportDialogModel& model)> runImport;
  // Runs the parser manager on the folder with the title: 1 for OK.
  std::function<int(QevmsgField& folder, const std::wstring& title)> runManage;
  // The open-file dialog: false when cancelled.
  std::function<bool(std::wstring& path)> chooseFile;
  // How long a change settles before the monitor scans (at most 250 ms).
  void SetSettleMs(std::uint32_t ms) { m_settleMs.store(ms < 250 ? ms : 250); }

  // --- posted commands: to the view when one is bound, else queued for DispatchPosted ---
  void Post(int command);
  // Waits (at most ms) until a command is queued; true when one is.
  bool WaitPosted(int ms);
  // Runs the queued commands on the calling thread; their ids in order.
  std::vector<int> DispatchPosted();
  // Every command posted so far, in order.
  std::vector<int> PostedLog();

  // --- state ---
  std::uint32_t PumpId() const { return m_pumpId.load(); }
  bool MonitorFailed() const { return m_monitorFailed.load(); }
  // The monitor's change notices are armed (a change from now on reaches it).
  bool Watching() const { return m_watching.load(); }
  int Pending() const { return m_pending.load(); }
  const std::wstring& Code() const { return m_code; }
  QevmsgField& SettingsBlock() { return m_block; }
  QevmsgField& MarketBlock() { return m_marketBlock; }
  QevmsgField& ParserFolder() { return m_parserFolder; }
  double LastUpdate();
  std::wstring Filename() const { return m_filename; }
  std::wstring Folder();
  std::wstring Wildcard();
  bool AutoScan() const { return m_autoScan; }
  const std::wstring& Format() const { return m_format; }
  const std::wstring& PageURL() const { return m_url; }
  std::wstring StatusText() const;
  // Changes the folder text and wildcard as typing them would (under the scan lock).
  void SetTexts(const std::wstring& folder, const std::wstring& wildcard);
  // The data-page address with the code in place of the placeholder.
  std::wstring PageAddress() const;

 protected:
  WebUpdateDlg(const WebUpdateFlavour& flavour, const QevmsgField& node, wxWindow* parent);
  // Starts (flag nonzero) or closes the monitor; returns 1.
  int ManagePump(int start);
  // The monitor body, on the pump thread.
  void RunMonitor();

 private:
  void FillStyles();
  void SelectFormat(const std::wstring& format);
  void ShowLastUpdate();
  double ReadPickers();
  void Watch();
  Asker& Ask() { return asker ? *asker : Questions(); }
  double Now() const;
  void ReportMonitor(Zypevent* e);

  const WebUpdateFlavour& m_flavour;
  wxWindow* m_parent;
  ZypmsgMgr* m_store = nullptr;
  QevmsgField m_node, m_block, m_marketBlock, m_parserFolder;
  std::wstring m_code;

  // Written only under m_scan: the monitor reads them.
  std::recursive_mutex m_scan;
  std::wstring m_folder, m_wildcard;
  double m_lastUpdate = 0;
  std::set<std::string> m_busy;  // files being written (known to the monitor)

  std::wstring m_format, m_url, m_filename;
  bool m_autoScan = false;
  std::vector<ParserChoice> m_styles;
  int m_styleSel = -1;
  std::atomic<int> m_pending{0};

  std::atomic<std::uint32_t> m_pumpId{0};
  std::thread m_pumpThread;
  std::atomic<bool> m_monitorFailed{false};
  std::atomic<bool> m_watching{false};
  std::atomic<std::uint32_t> m_settleMs{100};

  std::mutex m_postLock;
  std::condition_variable m_posted;
  std::deque<int> m_queue;
  std::vector<int> m_postLog;
  wxDialog* m_view = nullptr;
  bool m_quiet = false;
};

class QVStoreOHLCvWebUpdateDlg : public WebUpdateDlg {
 public:
  explicit QVStoreOHLCvWebUpdateDlg(const QevmsgField& node, wxWindow* parent = nullptr);
  int ManageOHLCvPump(int start) { return ManagePump(start); }
  void RunBulkOHLCvEoD() { RunMonitor(); }
};

class QVStoreWebIndexUpdateDlg : public WebUpdateDlg {
 public:
  explicit QVStoreWebIndexUpdateDlg(const QevmsgField& node, wxWindow* parent = nullptr);
  int ManageIndexDSetPump(int start) { return ManagePump(start); }
  void RunIndexDSetPump() { RunMonitor(); }
};
