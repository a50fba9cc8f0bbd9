// The download-folder monitors of a store pane: three twins (bulk end-of-day prices, single
// data-set prices, year-to-date short positions) that watch the download directories named in the
// markets' configuration, each on a pump thread of its own, and post what they find back to the
// pane, which asks the user about each file on the user-interface thread and hands the accepted
// ones to the import launcher.
//
// Threads: Enable…, List… and the handlers' second half run on the user-interface thread; the
// bodies and scans on their pump threads. A body reads the job list (built before its pump is
// spawned, emptied after it is closed) and writes only the jobs' last-update fields.
#pragma once
#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <functional>
#include <vector>

#include "app/datastore/qvstore.h"
#include "peer/core/zypeertarget.h"
#include "platform/types.h"
#include "uihelpers/asker.h"

// The monitors, in the order the store's open switches them on.
enum class QVStoreMonitorKind { BulkOHLCvEoD = 0, SingleOHLCvDSets = 1, BulkOHLCsY2Date = 2 };

// One row of the monitors' table: every name and text by which the twins differ.
struct QVStoreMonitorNames {
  const wchar_t* pump;          // pump name
  const wchar_t* config;        // the market's configuration node
  const wchar_t* wildcard;      // its wildcard field
  const wchar_t* message;       // the peer message a scan posts
  const wchar_t* item;          // the item name of one file in it
  const wchar_t* body;          // module texts of body, scan and handler
  const wchar_t* scan;
  const wchar_t* handler;
  const wchar_t* folderLine;    // the line naming a directory that cannot be watched
  const wchar_t* scanAdvice;    // the advice of a directory that cannot be read
  const wchar_t* question;      // the question about one file
  const wchar_t* handlerAdvice; // the advice of a failed handling
};
const QVStoreMonitorNames& QVStoreMonitorTable(QVStoreMonitorKind kind);

// One directory watched for one market.
struct QVStoreMonitorJob {
  std::wstring wildcard, style, dir, market, marketPath;
  double lastUpdate = 0;  // OLE date; the monitor's own copy, advanced by every scan
  // Dates count whole seconds, so two files may share the last update's second: the entries a scan
  // saw in that second (name and exact modification time) let a later scan take only the others.
  std::vector<std::pair<std::string, std::int64_t>> seenAtLast;
  bool scanned = false;  // seenAtLast is known (not for a last update read from the store)
  // Files (inode, exact modification time: a renamed file stays known) offered by this monitor, or
  // present and older than the last update at its first scan. A download closed late or moved in
  // keeps an older time than files taken since: after the first scan a file is offered when it is
  // not known here, whatever its time. Files gone from the folder are forgotten.
  std::set<std::pair<std::uint64_t, std::int64_t>> known;
};

// Runs the import of one accepted file: the bulk end-of-day import, the single data-set import in
// end-of-day mode for the market as its folder, or the bulk short-position import. Errors are
// thrown as events.
class QVStoreImportLauncher {
 public:
  virtual ~QVStoreImportLauncher() = default;
  virtual void Launch(QVStoreMonitorKind kind, QevmsgField& market, const std::wstring& path,
                      const std::wstring& style, ZypmsgMgr* store) = 0;
};

// The scan of one job (any thread): the message of the files taken, or null; the job's last
// update moves to the latest valid date seen. Entries named in busy (still being written) are
// passed over; the names of the files taken go to `taken` when given. Raises "[%s] directory access
// failure".
ZypeerMsg* QVStoreScan4Monitor(QVStoreMonitorKind kind, QVStoreMonitorJob& job,
                               const std::set<std::string>* busy = nullptr, std::vector<std::string>* taken = nullptr);
ZypeerMsg* QVStoreScan4OHLCvEOD(QVStoreMonitorJob& job);
ZypeerMsg* QVStoreScan4OHLCvDSet(QVStoreMonitorJob& job);
ZypeerMsg* QVStoreScan4ShortsY2Date(QVStoreMonitorJob& job);

// The download directory with the first kind of placeholder found ("<user>", then "<username>",
// then "<name>") replaced everywhere by the user name.
std::wstring QVStoreMonitorDir(const std::wstring& dir, const std::wstring& user);

class QVStoreMonitors : public ZypeerTarget {
 public:
  // parent: the pane's target chain towards the hub; mainWindow: the sink the handlers swap to.
  QVStoreMonitors(ZypeerTarget* parent, QVStoreCore& core, Asker& asker, QVStoreImportLauncher& launcher,
                  HWND mainWindow);
  // Switches all three off.
  ~QVStoreMonitors() override;

  int EnableBulkOHLCvEoD(bool on) { return Enable(QVStoreMonitorKind::BulkOHLCvEoD, on); }
  int EnableSingleOHLCvDSets(bool on) { return Enable(QVStoreMonitorKind::SingleOHLCvDSets, on); }
  int EnableBulkOHLCsY2Date(bool on) { return Enable(QVStoreMonitorKind::BulkOHLCsY2Date, on); }
  int Enable(QVStoreMonitorKind kind, bool on);

  int ListBulkOHLCvEoD() { return List(QVStoreMonitorKind::BulkOHLCvEoD); }
  int ListSingleOHLCvDSets() { return List(QVStoreMonitorKind::SingleOHLCvDSets); }
  int ListBulkOHLCsY2Date() { return List(QVStoreMonitorKind::BulkOHLCsY2Date); }
  int List(QVStoreMonitorKind kind);

  void RunBulkOHLCvEoD() { Run(QVStoreMonitorKind::BulkOHLCvEoD); }
  void RunSingleOHLCvDSet() { Run(QVStoreMonitorKind::SingleOHLCvDSets); }
  void RunBulkOHLCsY2Date() { Run(QVStoreMonitorKind::BulkOHLCsY2Date); }

  int On_BulkUpdateOHLCvEoD(ZypeerMsg* msg) { return Handle(QVStoreMonitorKind::BulkOHLCvEoD, msg); }
  int On_QVStoreOHLCvDSet(ZypeerMsg* msg) { return Handle(QVStoreMonitorKind::SingleOHLCvDSets, msg); }
  int On_BulkUpdateY2DateShorts(ZypeerMsg* msg) { return Handle(QVStoreMonitorKind::BulkOHLCsY2Date, msg); }

  // 0 while the monitor is not running.
  std::uint32_t PumpId(QVStoreMonitorKind kind) const { return At(kind).pumpId.load(); }
  const std::vector<QVStoreMonitorJob>& Jobs(QVStoreMonitorKind kind) const { return At(kind).jobs; }
  // How long a body gathers a burst of changes before it scans (at most 250 ms; tests use 0).
  void SetSettleMs(std::uint32_t ms) { m_settleMs.store(ms < 250 ? ms : 250); }

  // More directories than this in one monitor end it with an error.
  static constexpr std::size_t kMaxDirs = 1000;

 private:
  DECLARE_ZYPEER_MAPS(QVStoreMonitors, ZypeerTarget)

  struct Monitor {
    std::vector<QVStoreMonitorJob> jobs;
    std::atomic<std::uint32_t> pumpId{0};
    std::thread thread;
  };
  Monitor& At(QVStoreMonitorKind kind) { return m_mon[static_cast<int>(kind)]; }
  const Monitor& At(QVStoreMonitorKind kind) const { return m_mon[static_cast<int>(kind)]; }

  void Run(QVStoreMonitorKind kind);
  void Watch(QVStoreMonitorKind kind);
  // Scans every job and posts what was found. `meanwhile` reads the changes that came during the
  // scan, given each job's files taken; true when the scan may have seen a file half written, so
  // it is done again instead of posted.
  void ScanAll(QVStoreMonitorKind kind, const std::vector<const std::set<std::string>*>& busy,
               const std::function<bool(const std::vector<std::vector<std::string>>&)>& meanwhile);
  int Handle(QVStoreMonitorKind kind, ZypeerMsg* msg);
  void HandleItems(QVStoreMonitorKind kind, ZypeerMsg* msg);

  QVStoreCore& m_core;
  Asker& m_asker;
  QVStoreImportLauncher& m_launcher;
  HWND m_window;
  std::atomic<std::uint32_t> m_settleMs{250};
  Monitor m_mon[3];
};
