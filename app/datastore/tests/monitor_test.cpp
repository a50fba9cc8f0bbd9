// Download-folder monitors: the scan's entry rule and last-update bookkeeping, job lists from the
// markets' configuration, the monitor bodies on their pumps (files written or moved in, shared
// directories, failures, stopping), and the handler's questions and imports.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "app/datastore/generator.h"
#include "app/datastore/monitor.h"
#include "app/datastore/monitorlaunch.h"
#include "app/datastore/qvstoreview.h"
#include "app/datastore/raise.h"
#include "app/datastore/tests/fixture.h"
#include "dialogs/bulk/tests/bulktest.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/msgsink.h"
#include "platform/oledate.h"
#include "platform/sync.h"
#include "uihelpers/apphelpers.h"

namespace qvstest {
namespace {

using Kind = QVStoreMonitorKind;

// Answers from a list (No once it is empty) and keeps each question with the market's
// "LastUpdate" as it stood when the question came.
struct RecordingAsker : Asker {
  // lastUpdate holds the sampled value rather than a reference, so a test can later compare what
  // was stored at the time of each question, even though the field has moved on since.
  struct Asked {
    std::wstring caption, text;
    double lastUpdate;
  };
  // The sampler runs while m is held and std::mutex is not recursive, so lastUpdate must not call
  // Count() or take m itself. A question is recorded before its answer is chosen, which means
  // those answered by the default No are counted too.
  AskAnswer Ask(std::wstring_view caption, std::wstring_view text, AskButtons buttons, AskIcon) override {
    EXPECT_EQ(AskButtons::YesNoCancel, buttons);
    std::lock_guard<std::mutex> hold(m);
    asked.push_back({std::wstring(caption), std::wstring(text), lastUpdate ? lastUpdate() : 0});
    if (answers.empty()) return AskAnswer::No;
    const AskAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(m);
    return asked.size();
  }
  std::mutex m;
  std::deque<AskAnswer> answers;
  std::vector<Asked> asked;
  // Optional: while it is empty, each question records 0. The function may refer to a test's local
  // variables, so it has to be set again whenever those are replaced.
  std::function<double()> lastUpdate;
};

struct FakeLauncher : QVStoreImportLauncher {
  struct Call {
    Kind kind;
    std::wstring market, path, style;
  };
  void Launch(Kind kind, QevmsgField& market, const std::wstring& path, const std::wstring& style,
              ZypmsgMgr* store) override {
    EXPECT_NE(nullptr, store);
    // Recorded before the failure and before the forwarding, so a launch that throws still counts
    // as one call. The failure test relies on this to see that exactly one file was tried.
    calls.push_back({kind, market.c_name(), path, style});
    if (fail) throw qvs::Error(L"import")->Message(L"The file cannot be parsed");
    if (forward) forward->Launch(kind, market, path, style, store);
  }
  std::vector<Call> calls;
  bool fail = false;
  QVStoreImportLauncher* forward = nullptr;
};

std::time_t Now() { return std::time(nullptr); }

// last is an OLE date, the unit the scan compares and writes back to job.lastUpdate. Callers pass
// Ole(t) for a time_t, or 0 to start before any present-day file.
QVStoreMonitorJob Job(const fs::path& dir, double last) {
  QVStoreMonitorJob job;
  job.wildcard = L"*.csv";
  job.style = L"Style-A";
  job.dir = plat::from_utf8(dir.string());
  job.market = L"ASX";
  job.marketPath = L".S.AU.ASX";
  job.lastUpdate = last;
  return job;
}
double Ole(std::time_t t) { return plat::ole_from_time_t(t); }

// An mtime of 0 means "leave the time of writing", so the epoch itself cannot be requested. An
// empty text makes a file of zero length, which the scan treats differently from a written one.
void Write(const fs::path& p, std::time_t mtime = 0, const char* text = "2025-01-02,1,2,0.5,1.5,100\n") {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file. With a named stream still open below, the late flush would replace the time set by
  // utimensat.
  std::ofstream(p) << text;
  if (mtime) {
    // Access and modification time both get whole seconds with no nanoseconds, so a test can
    // compare a stored date with Ole(mtime) for equality.
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW)) << p;
  }
}

// The test thread plays the user-interface thread: a pump on the hub "MFC" and the main window's
// sink, drained by Pump().
class Monitor : public StoreTest {
 protected:
  // Builds from the bottom up: message runtime, hub and its thread, this thread's pump on that
  // hub, the window sink, then the store and the monitors, which are given the hub and the window
  // handle. The download folder exists before a test enables anything, because a monitor ends when
  // it cannot open its folder.
  void SetUp() override {
    StoreTest::SetUp();
    CleanupZypmsg();
    StartupZypmsg(64);
    hub = std::make_unique<peertest::PlainHub>(L"MFC");
    hubThread = hub->SpawnHub();
    ASSERT_TRUE(hubThread.joinable());
    ui = CreateZypmsgPump(hub->GetHubID(), L"MFC", hub.get());
    SetZypmsgUiThread(ui);
    window = std::make_unique<plat::MessageSink>();
    // Swap messages carry a target in wParam. Pump() hands it to CWnd_OnZypeerTarget; for a
    // message the sink discards instead, this callback passes the target to
    // CWnd_DiscardZypeerTarget.
    window->SetDiscard([](const MSG& m) { CWnd_DiscardZypeerTarget(m.wParam); });
    pane = &NewPane();
    pane->NewQVStoreMgr(tmp / "S.Kelmqvs");
    mon = std::make_unique<QVStoreMonitors>(hub.get(), *pane, ask, launcher, window->handle());
    mon->SetSettleMs(0);
    dl = tmp / "dl";
    fs::create_directories(dl);
  }
  // Takes things down in dependency order: monitors off, message count back to zero, then the
  // window, this thread's pump, the hub and its thread. The import test also calls this in the
  // middle of its loop and follows it with SetUp(), so whatever is released here must be something
  // SetUp() can build again.
  void TearDown() override {
    // The cast takes the kinds to be numbered 0 to 2, so a further kind would need a higher bound.
    // Kinds a test did not start are switched off as well.
    for (int k = 0; k < 3; ++k) mon->Enable(static_cast<Kind>(k), false);
    // Waits while the window and the hub still exist, so that messages in flight are finished or
    // dropped before the objects they may refer to go away.
    EXPECT_TRUE(peertest::WaitUntil([] { return GetZypmsgCount(0xFFFFFFFFu) == 0; }));
    window.reset();
    CloseZypmsgPump();
    hub->CloseHub();
    hubThread.join();
    // The hub's dispatch walks its targets: they go once its thread has ended.
    otherPane.reset();
    // The monitors were constructed with hub.get(), so they are released before the hub they point
    // to.
    mon.reset();
    hub.reset();
    CleanupZypmsg();
    SetZypmsgUiThread(0);
    StoreTest::TearDown();
  }

  // A market of a country with one monitor's configuration.
  QevmsgField Market(const wchar_t* name, Kind kind, const fs::path& dir, const wchar_t* wildcard = L"*.csv",
                     double last = 0, bool inCountry = true) {
    QevmsgField root(*pane->Store());
    QevmsgField parent = root;
    // Without a country the market hangs directly under the root. The single data set import
    // refuses such a market with "Item has no Country parent", which the failure test uses.
    if (inCountry) {
      parent.Seat(root.DeclareItem(L"AU"));
      parent.r_Attr().DeclareItem(L"$Country");
      parent.r_Attr().DeclareItem(L"$Folder");
    }
    QevmsgField m(parent.DeclareItem(name));
    m.r_Attr().DeclareItem(L"$Market");
    m.r_Attr().DeclareItem(L"$Folder");
    QevmsgField cfg(m.r_Attr().DeclareItem(L"Config"));
    // Both the node's name and its wildcard item come from the table row of the kind, so a market
    // set up for one monitor does not appear in the job list of another.
    QevmsgField node(cfg.DeclareItem(QVStoreMonitorTable(kind).config));
    node.DeclareItem(L"Monitor4Updates", QevmsgData(std::int32_t(1)));
    node.DeclareItem(QVStoreMonitorTable(kind).wildcard, QevmsgData(wildcard));
    node.DeclareItem(L"ParsingStyle", QevmsgData(L"Style-A"));
    node.DeclareItem(L"DownloadDir", QevmsgData(S2W(dir)));
    node.DeclareItem(L"LastUpdate", QevmsgData(last));
    return m;
  }
  static std::wstring S2W(const fs::path& p) { return plat::from_utf8(p.string()); }
  // Follows the path that Market() lays down: the Config attribute, the node of the kind, then
  // LastUpdate as an OLE date. It reads the store itself and not the monitor's job, so it shows
  // what has been written back.
  static double LastUpdate(QevmsgField market, Kind kind) {
    QevmsgField config(market.r_Attr().SelectObject(L"Config"));
    QevmsgField node(config.SelectObject(QVStoreMonitorTable(kind).config));
    return QevmsgField(node.SelectObject(L"LastUpdate")).c_double();
  }

  // Runs the user-interface thread's side (window sink and own pump) until pred holds (bounded).
  bool Pump(const std::function<bool()>& pred) {
    // The limit uses the steady clock, so a change of the wall clock cannot cut the wait short.
    // pred is tested before the limit, so a condition that already holds returns true at once
    // without handling any message.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(peertest::kBoundMs);
    std::uint32_t sig = 0;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      MSG m;
      // Each round waits up to 5 ms on the window sink and then serves this thread's own pump, so
      // neither source starves the other. CWnd_OnZypeerTarget is called on the test thread,
      // between two checks of pred.
      if (window->Wait(m, 5) && m.message == kZypmsgSwapMessage) CWnd_OnZypeerTarget(m.wParam, m.lParam);
      PumpZypmsg(0, sig);
    }
    return true;
  }

  std::unique_ptr<peertest::PlainHub> hub;
  std::thread hubThread;
  std::uint32_t ui = 0;
  std::unique_ptr<plat::MessageSink> window;
  // Not owned here: NewPane() returns a reference and the fixture keeps only its address.
  QVStoreCore* pane = nullptr;
  // SetUp() does not reset ask and launcher, so a test that rebuilds the fixture halfway clears
  // their records itself. Both are declared before the monitors that use them and so are destroyed
  // after them.
  RecordingAsker ask;
  FakeLauncher launcher;
  std::unique_ptr<QVStoreMonitors> mon;
  std::unique_ptr<QVStoreMonitors> otherPane;
  fs::path dl;
};

// --- the scan --------------------------------------------------------------------------------------

TEST(MonitorScan, OnlyCompleteMatchingUserFilesNewerThanTheLastUpdateAreTaken) {
  // The process id keeps test runs that share a temporary directory apart, and the removal clears
  // anything an earlier process with the same id left behind.
  const fs::path dir = fs::temp_directory_path() / ("qvs-scan-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // A directory whose name matches the wildcard: the name alone must not be enough for an entry to
  // be taken.
  fs::create_directories(dir / "sub.csv");
  const std::time_t t0 = Now() - 3600;
  // Times are set against a last update of t0. equal.csv at exactly t0 is refused and later.csv at
  // t0 + 1 is taken, so the bound is strict. The hidden and read-only files carry the same time as
  // good.csv, which leaves their own nature as the only ground for refusing them.
  struct Entry {
    const char* name;
    std::time_t mtime;
    bool taken;
  } entries[] = {
      {"good.csv", t0 + 10, true},   {".hidden.csv", t0 + 10, false}, {"ro.csv", t0 + 10, false},
      {"other.txt", t0 + 20, false}, {"equal.csv", t0, false},       {"later.csv", t0 + 1, true},
  };
  for (const auto& e : entries) Write(dir / e.name, e.mtime);
  ::chmod((dir / "ro.csv").c_str(), 0444);
  fs::create_symlink(dir / "good.csv", dir / "link.csv");
  // The link and the directory get the time of good.csv, so neither can be left out merely for its
  // date. The link needs AT_SYMLINK_NOFOLLOW, or the time would be set on good.csv instead.
  const timespec times[2] = {{t0 + 10, 0}, {t0 + 10, 0}};
  ::utimensat(AT_FDCWD, (dir / "link.csv").c_str(), times, AT_SYMLINK_NOFOLLOW);
  ::utimensat(AT_FDCWD, (dir / "sub.csv").c_str(), times, 0);

  QVStoreMonitorJob job = Job(dir, Ole(t0));
  std::unique_ptr<ZypeerMsg> msg(QVStoreScan4OHLCvEOD(job));
  ASSERT_TRUE(msg);
  EXPECT_STREQ(L"QVStoreOHLCvEOD", msg->c_name());
  EXPECT_STREQ(L"MFC", msg->GetDestin());
  std::vector<std::wstring> taken;
  QevmsgCurs items(msg->r_datn());
  // Goto(0) is false for an empty list and Next() is false past the last item, so the loop needs
  // no separate count.
  for (bool more = items.Goto(0); more; more = items.Next()) {
    EXPECT_STREQ(L"PathOHLCvEoD", items.c_name());
    const fs::path path(plat::to_utf8(items.c_wstr()));
    taken.push_back(plat::from_utf8(path.filename().string()));
    EXPECT_EQ(dir, path.parent_path());
    const QevmsgAttr& a = items.r_Attr();
    // DATE is the file's own time and not the job's last update: t0 + 10 for good.csv and t0 + 1
    // for later.csv, although the scan moves the job on to t0 + 20.
    EXPECT_EQ(Ole(fs::path(path).filename() == "good.csv" ? t0 + 10 : t0 + 1), QevmsgField(a.SelectObject(L"DATE")).c_double());
    EXPECT_STREQ(L"Style-A", QevmsgField(a.SelectObject(L"ParsingStyle")).c_wstr());
    EXPECT_STREQ(L"ASX", QevmsgField(a.SelectObject(L"Market")).c_wstr());
    EXPECT_STREQ(L".S.AU.ASX", QevmsgField(a.SelectObject(L"QVStorePath")).c_wstr());
  }
  // The comparison fixes the order as well as the set: good.csv at t0 + 10 comes before later.csv
  // at t0 + 1, so the items are not sorted by ascending date.
  EXPECT_EQ((std::vector<std::wstring>{L"good.csv", L"later.csv"}), taken);
  // Every dated entry moves the job on, the ones not taken too.
  EXPECT_EQ(Ole(t0 + 20), job.lastUpdate);

  // Nothing new; a renamed file is not offered again; a matching file moved in with an older time
  // (a download closed late) is offered once.
  EXPECT_EQ(nullptr, std::unique_ptr<ZypeerMsg>(QVStoreScan4OHLCvEOD(job)));
  // A rename keeps the file's modification time and its inode; only the name is new. A scan that
  // remembered offers by name alone would take renamed.csv for a new file.
  fs::rename(dir / "good.csv", dir / "renamed.csv");
  EXPECT_EQ(nullptr, std::unique_ptr<ZypeerMsg>(QVStoreScan4OHLCvEOD(job)));
  // At t0 + 15 this file lies below the job's last update of t0 + 20, so a comparison of dates
  // alone would miss it. The job therefore has to remember more than that one date between scans.
  Write(dir / "older.csv", t0 + 15);
  msg.reset(QVStoreScan4OHLCvEOD(job));
  ASSERT_TRUE(msg);
  ASSERT_EQ(1u, msg->r_datn().r_Desc().GetCount());
  EXPECT_EQ(dir / "older.csv", fs::path(plat::to_utf8(msg->r_datn().r_Desc().GetAt(0).c_wstr())));
  EXPECT_EQ(nullptr, std::unique_ptr<ZypeerMsg>(QVStoreScan4OHLCvEOD(job)));
  Write(dir / "newer.csv", t0 + 21);
  msg.reset(QVStoreScan4OHLCvEOD(job));
  ASSERT_TRUE(msg);
  EXPECT_EQ(1u, msg->r_datn().r_Desc().GetCount());

  // A file finished in the same second as the last one taken is still new to this monitor; a file
  // still being written is passed over and does not move the job on.
  Write(dir / "same.csv", t0 + 21);
  Write(dir / "writing.csv", t0 + 30);
  // The set holds bare file names without the directory. writing.csv is dated t0 + 30, so if it
  // were not passed over it would be offered here and raise the last update above t0 + 21.
  const std::set<std::string> busy{"writing.csv"};
  msg.reset(QVStoreScan4Monitor(QVStoreMonitorKind::BulkOHLCvEoD, job, &busy));
  ASSERT_TRUE(msg);
  ASSERT_EQ(1u, msg->r_datn().r_Desc().GetCount());
  EXPECT_EQ(dir / "same.csv", fs::path(plat::to_utf8(msg->r_datn().r_Desc().GetAt(0).c_wstr())));
  EXPECT_EQ(Ole(t0 + 21), job.lastUpdate);
  EXPECT_EQ(nullptr, std::unique_ptr<ZypeerMsg>(QVStoreScan4Monitor(QVStoreMonitorKind::BulkOHLCvEoD, job, &busy)));
  msg.reset(QVStoreScan4OHLCvEOD(job));  // closed now
  ASSERT_TRUE(msg);
  EXPECT_EQ(1u, msg->r_datn().r_Desc().GetCount());

  // An empty file has only just been made (a scan may see it before its change is read): it is
  // taken once written, not twice.
  Write(dir / "made.csv", t0 + 40, "");
  EXPECT_EQ(nullptr, std::unique_ptr<ZypeerMsg>(QVStoreScan4OHLCvEOD(job)));
  // Writing again truncates and fills the same file, so it keeps its inode. The scan that saw it
  // empty must not have noted it as offered, or this content would be lost to the monitor.
  Write(dir / "made.csv", t0 + 41);
  msg.reset(QVStoreScan4OHLCvEOD(job));
  ASSERT_TRUE(msg);
  ASSERT_EQ(1u, msg->r_datn().r_Desc().GetCount());
  EXPECT_EQ(dir / "made.csv", fs::path(plat::to_utf8(msg->r_datn().r_Desc().GetAt(0).c_wstr())));
  EXPECT_EQ(nullptr, std::unique_ptr<ZypeerMsg>(QVStoreScan4OHLCvEOD(job)));
  fs::remove_all(dir);
}

// Downloads closed late, or moved in from a staging folder, keep times older than files taken
// before them: 1,000 such files arrive in bursts between scans, and each is offered exactly once;
// files renamed after their offer are not offered again, and a monitor started again on the stored
// last update offers none of them twice.
TEST(MonitorScan, LateOrOutOfOrderFilesAreEachOfferedOnce) {
  const fs::path base = fs::temp_directory_path() / ("qvs-late-" + std::to_string(::getpid()));
  const fs::path dir = base / "dl", staging = base / "staging";
  fs::remove_all(base);
  fs::create_directories(dir);
  fs::create_directories(staging);
  const std::time_t t0 = Now() - 7200;
  // A fixed seed gives the same offsets and the same choice between direct and staged files on
  // each run, so a failure can be repeated.
  std::mt19937 rng(84);
  // Counts offers by file name. A file offered again after its rename would show up as an extra
  // key rather than as a count of 2, which is why the tests below compare the size too.
  std::map<std::string, int> offered;
  auto scan = [&](QVStoreMonitorJob& job) {
    std::unique_ptr<ZypeerMsg> msg(QVStoreScan4OHLCvEOD(job));
    if (!msg) return;
    QevmsgCurs items(msg->r_datn());
    for (bool more = items.Goto(0); more; more = items.Next())
      ++offered[fs::path(plat::to_utf8(items.c_wstr())).filename().string()];
  };
  QVStoreMonitorJob job = Job(dir, Ole(t0));
  std::vector<std::string> names;
  for (int burst = 0; burst < 50; ++burst) {
    for (int k = 0; k < 20; ++k) {
      const std::string name = "f" + std::to_string(burst * 20 + k) + ".csv";
      // The offset runs from 1 to 3,600 seconds after t0, and t0 is two hours back, so each time
      // is newer than the first last update and still about an hour or more in the past.
      const std::time_t when = t0 + 1 + std::time_t(rng() % 3600);  // any order, often older than the last taken
      if (rng() % 2) {
        Write(dir / name, when);
      } else {
        Write(staging / name, when);
        // The file appears in the watched folder complete and with its older time, as a download
        // moved in from a staging folder would.
        fs::rename(staging / name, dir / name);
      }
      names.push_back(name);
    }
    scan(job);
    // Runs after bursts 9, 19, 29, 39 and 49 and renames f9, f19, f29, f39 and f49. These came in
    // the first three bursts, so each has been offered before its name changes.
    if (burst % 10 == 9) fs::rename(dir / names[std::size_t(burst)], dir / ("renamed-" + names[std::size_t(burst)]));
  }
  scan(job);
  ASSERT_EQ(offered.size(), names.size());
  for (const std::string& name : names) EXPECT_EQ(offered[name], 1) << name;

  // The new job gets the stored date but none of the first job's memory of files. That date is the
  // newest time seen, so the strict bound shuts out all the old files. The second scan checks that
  // the files passed over by the first one are not then mistaken for late arrivals.
  QVStoreMonitorJob restarted = Job(dir, job.lastUpdate);
  scan(restarted);
  scan(restarted);
  EXPECT_EQ(offered.size(), names.size()) << "nothing new after a restart";
  for (const auto& [name, count] : offered) EXPECT_EQ(count, 1) << name;
  fs::remove_all(base);
}

TEST(MonitorScan, AnUnreadableDirectoryRaisesWithEachMonitorsTexts) {
  const struct {
    Kind kind;
    const wchar_t* module;
    const wchar_t* advice;
  } rows[] = {
      {Kind::BulkOHLCvEoD, L"QVStoreScan4OHLCvEOD", L"Automatic EoD update sequences abandoned until manually restarted"},
      {Kind::SingleOHLCvDSets, L"QVStoreScan4OHLCvDSet",
       L"Automatic Single OHLCv data set update sequences abandoned until manually restarted"},
      {Kind::BulkOHLCsY2Date, L"QVStoreScan4ShortsY2Date",
       L"Automatic Y2Date update sequences abandoned until manually restarted"},
  };
  for (const auto& r : rows) {
    QVStoreMonitorJob job = Job("/nonexistent/qvs-dl", 0);
    Zypevent* e = nullptr;
    try {
      // Deleting the result covers the case where the scan returns a message instead of throwing;
      // e then stays null and the assertion below stops the test.
      delete QVStoreScan4Monitor(r.kind, job);
    } catch (Zypevent* thrown) {
      // The event is thrown by pointer, so it can be kept past the handler while its texts are
      // checked. Cancel() is called on it once that is done.
      e = thrown;
    }
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(r.module, e->GetModule());
    EXPECT_EQ(L"[/nonexistent/qvs-dl] directory access failure", e->GetMessage(0));
    EXPECT_EQ(r.advice, e->GetAdvice(0));
    e->Cancel(false);
  }
}

TEST(MonitorScan, OnlyTheFirstKindOfPlaceholderFoundIsReplaced) {
  // The kind of placeholder decides, not its place in the path: in "/<name>/<user>/x/<user>" the
  // later <user> is chosen, both of its occurrences become "ann" and <name> stays. <name> is
  // replaced when it stands alone, and case matters, so <User> is left as it is.
  const struct {
    const wchar_t* dir;
    const wchar_t* want;
  } rows[] = {
      {L"/home/<username>/dl", L"/home/ann/dl"},
      {L"/<name>/<user>/x/<user>", L"/<name>/ann/x/ann"},
      {L"/d/<name>", L"/d/ann"},
      {L"/d/<User>", L"/d/<User>"},
      {L"/plain", L"/plain"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.want, QVStoreMonitorDir(r.dir, L"ann")) << S(r.dir);
}

// --- job lists -------------------------------------------------------------------------------------

TEST_F(Monitor, JobsComeFromConfiguredMarketsOnly) {
  // This folder is not created by the test: building the list reads the configuration, and a
  // folder that cannot be opened shows up when the monitor runs.
  Market(L"ASX", Kind::BulkOHLCvEoD, "/tmp/<username>/eod");
  QevmsgField off = Market(L"Off", Kind::BulkOHLCvEoD, dl);
  QevmsgField(QevmsgField(QevmsgField(off.r_Attr().SelectObject(L"Config")).SelectObject(L"BulkOHLCvEoD"))
                  .SelectObject(L"Monitor4Updates"))
      .SetData(QevmsgData(std::int32_t(0)));
  Market(L"NoWildcard", Kind::BulkOHLCvEoD, dl, L"");
  Market(L"Other", Kind::BulkOHLCsY2Date, dl);  // another monitor's
  QevmsgField bare(QevmsgField(*pane->Store()).DeclareItem(L"Bare"));
  bare.r_Attr().DeclareItem(L"$Market");

  // Five markets are declared and one qualifies: Off has its switch at 0, NoWildcard has an empty
  // pattern, Other is set up for a different monitor and Bare has no Config at all.
  ASSERT_EQ(1, mon->ListBulkOHLCvEoD());
  const QVStoreMonitorJob& job = mon->Jobs(Kind::BulkOHLCvEoD)[0];
  EXPECT_EQ(L"/tmp/" + CWndApp_GetUsername() + L"/eod", job.dir);
  EXPECT_EQ(L"ASX", job.market);
  EXPECT_EQ(L"Style-A", job.style);
  EXPECT_EQ(0, mon->ListSingleOHLCvDSets());
  EXPECT_EQ(1, mon->ListBulkOHLCsY2Date());
  // No job, no pump.
  EXPECT_EQ(1, mon->EnableSingleOHLCvDSets(true));
  EXPECT_EQ(0u, mon->PumpId(Kind::SingleOHLCvDSets));
}

// --- the bodies ------------------------------------------------------------------------------------

TEST_F(Monitor, FilesWrittenOrMovedInAreOfferedAndAcceptedOnesImported) {
  QevmsgField market = Market(L"ASX", Kind::BulkOHLCvEoD, dl);
  // Offered by the first scan: once it is asked about, the body watches for what comes next.
  Write(dl / "old.csv", Now() - 60);
  // One answer for each file in order of arrival: No for old.csv, so nothing is launched yet, then
  // Yes for a.csv and Yes for b.csv.
  ask.answers = {AskAnswer::No, AskAnswer::Yes, AskAnswer::Yes};
  mon->EnableBulkOHLCvEoD(true);
  ASSERT_NE(0u, mon->PumpId(Kind::BulkOHLCvEoD));
  ASSERT_TRUE(Pump([&] { return ask.Count() == 1; }));
  EXPECT_TRUE(launcher.calls.empty());

  // Taken before the file is written, so the file's time cannot be earlier than this second even
  // if the clock ticks over in between. That is why the check on the last update is "at least" and
  // not "equal".
  const std::time_t now = Now();
  Write(dl / "a.csv");
  ASSERT_TRUE(Pump([&] { return launcher.calls.size() == 1; }));
  const std::wstring a = S2W(dl / "a.csv");
  EXPECT_EQ(a, ask.asked[1].caption);
  EXPECT_EQ(std::wstring(QVStoreMonitorTable(Kind::BulkOHLCvEoD).question) + L"\t: Market=" + Qevmsg_GetPath(market),
            ask.asked[1].text);
  EXPECT_EQ(a, launcher.calls[0].path);
  EXPECT_EQ(L"Style-A", launcher.calls[0].style);
  EXPECT_EQ(L"ASX", launcher.calls[0].market);
  EXPECT_GE(LastUpdate(market, Kind::BulkOHLCvEoD), Ole(now));

  // Written elsewhere (dated later, so the first file's second does not hide it), then moved in.
  fs::create_directories(tmp / "elsewhere");
  Write(tmp / "elsewhere" / "b.csv", now + 5);
  fs::rename(tmp / "elsewhere" / "b.csv", dl / "b.csv");
  ASSERT_TRUE(Pump([&] { return launcher.calls.size() == 2; }));
  EXPECT_EQ(S2W(dl / "b.csv"), launcher.calls[1].path);
  EXPECT_EQ(Ole(now + 5), LastUpdate(market, Kind::BulkOHLCvEoD));
  EXPECT_EQ(3u, ask.Count());
  EXPECT_EQ(1, mon->EnableBulkOHLCvEoD(false));
  EXPECT_EQ(0u, mon->PumpId(Kind::BulkOHLCvEoD));
  EXPECT_TRUE(mon->Jobs(Kind::BulkOHLCvEoD).empty());
}

// Eight downloaders at once, each closing its files 0-1.5 s after writing them or moving them in
// from a staging folder with older times, out of order: the running monitor offers every one of
// 1,000 files, and none twice.
TEST_F(Monitor, ParallelLateClosingAndMovedInDownloadsAreEachOfferedOnce) {
  QevmsgField market = Market(L"ASX", Kind::BulkOHLCvEoD, dl);
  const fs::path staging = tmp / "staging";
  fs::create_directories(staging);
  Write(dl / "first.csv", Now() - 30);  // the watch is armed once this is offered
  // No answers are queued, so the asker says No to each question. The test counts offers, and the
  // launcher must stay unused to the end.
  mon->EnableBulkOHLCvEoD(true);
  ASSERT_TRUE(Pump([&] { return ask.Count() == 1; }));

  constexpr int kWriters = 8, kEach = 125;
  std::vector<std::thread> writers;
  // w is captured by value because the loop changes it while the threads run. The other captures
  // are references to locals that outlive the threads, which are joined further down. Each writer
  // has its own generator, seeded 84 to 91, so none is shared between threads.
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      std::mt19937 rng(84 + w);
      using Clock = std::chrono::steady_clock;
      std::vector<std::pair<Clock::time_point, int>> open;  // files written, closed later
      auto closeDue = [&](bool all) {
        for (auto it = open.begin(); it != open.end();)
          if (all || it->first <= Clock::now()) {
            ::close(it->second);
            it = open.erase(it);
          } else {
            ++it;
          }
      };
      for (int k = 0; k < kEach; ++k) {
        const std::string name = "w" + std::to_string(w) + "-" + std::to_string(k) + ".csv";
        const std::string line = "2025-01-02,1,2,0.5,1.5," + std::to_string(k + 1) + "\n";
        if (rng() % 2) {
          // The file is visible in the watched folder from here on but stays open after its line
          // is written. The monitor has to hold it back until the close, up to about 1.5 seconds
          // later.
          const int fd = ::open((dl / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          ASSERT_GE(fd, 0);
          ASSERT_EQ(ssize_t(line.size()), ::write(fd, line.data(), line.size()));
          open.emplace_back(Clock::now() + std::chrono::milliseconds(rng() % 1500), fd);
        } else {
          // Dated up to 599 seconds back, so many of these files are older than ones the monitor
          // has already taken when they are moved in.
          Write(staging / name, Now() - std::time_t(rng() % 600), line.c_str());
          fs::rename(staging / name, dl / name);
        }
        closeDue(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 20));  // the downloads' own pace
      }
      // Files still open after the last one was created are closed at their own due times and not
      // all at once, so the late closes stay spread out.
      while (!open.empty()) {
        closeDue(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  // Nothing is pumped while the writers run, so offers made in the meantime wait until the call
  // below drains them.
  for (std::thread& t : writers) t.join();
  // 1 + 8 * 125 = 1,001, counting first.csv; last.csv makes it 1,002 distinct names in the final
  // check.
  const std::size_t files = 1 + kWriters * kEach;
  // The result is not asserted: if offers are missing, the wait runs out and the comparison of the
  // counts further down shows how many arrived.
  Pump([&] { return ask.Count() >= files; });
  // a last file, offered after every earlier change was seen: a second offer of any would be in
  Write(dl / "last.csv");
  ASSERT_TRUE(Pump([&] {
    // Takes the asker's own lock because it looks at the last question itself, for which Count()
    // is not enough.
    std::lock_guard<std::mutex> hold(ask.m);
    return !ask.asked.empty() && ask.asked.back().caption == S2W(dl / "last.csv");
  }));
  std::map<std::wstring, int> offered;
  for (const auto& q : ask.asked) ++offered[q.caption];
  EXPECT_EQ(files + 1, offered.size()) << "every file offered";
  for (const auto& [path, count] : offered) EXPECT_EQ(1, count) << plat::to_utf8(path);
  EXPECT_TRUE(launcher.calls.empty());
}

TEST_F(Monitor, TwoMarketsOnOneDirectoryAreBothScanned) {
  Market(L"ASX", Kind::SingleOHLCvDSets, dl, L"*.csv");
  Market(L"NZX", Kind::SingleOHLCvDSets, dl, L"*.txt");
  mon->EnableSingleOHLCvDSets(true);
  fs::create_directories(tmp / "elsewhere");
  for (const char* name : {"x.csv", "y.txt"}) {
    Write(tmp / "elsewhere" / name);
    fs::rename(tmp / "elsewhere" / name, dl / name);
  }
  ASSERT_TRUE(Pump([&] { return ask.Count() == 2; }));
  std::vector<std::wstring> seen;
  // Joins the file name to the part of the question after its last dot. The question ends with the
  // market's path, so a path ending in ".AU.ASX" gives "x.csv@ASX".
  for (const auto& q : ask.asked) seen.push_back(fs::path(plat::to_utf8(q.caption)).filename().wstring() + L"@" +
                                                 q.text.substr(q.text.rfind(L'.') + 1));
  // The order in which the two markets' offers arrive is not part of the check, so the list is
  // sorted before it is compared.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ((std::vector<std::wstring>{L"x.csv@ASX", L"y.txt@NZX"}), seen);
}

TEST_F(Monitor, DirectoryFailuresEndTheMonitorWhichCanStartAgain) {
  peertest::TextLog log;
  const fs::path missing = tmp / "missing";
  Market(L"ASX", Kind::BulkOHLCvEoD, missing);
  mon->EnableBulkOHLCvEoD(true);
  // A plain wait is enough: the monitor ends on its own failure without any work by the
  // user-interface side, and its pump id then goes back to 0.
  ASSERT_TRUE(peertest::WaitUntil([&] { return mon->PumpId(Kind::BulkOHLCvEoD) == 0; }));
  EXPECT_TRUE(log.Has({L"FindFirstChangeNotification() failed",
                       (L"Download folder[" + S2W(missing) + L"]").c_str()}))
      << log.All();

  fs::create_directories(missing);
  mon->EnableBulkOHLCvEoD(true);
  const std::uint32_t id = mon->PumpId(Kind::BulkOHLCvEoD);
  ASSERT_NE(0u, id);
  Write(missing / "first.csv");  // the watch is armed once this is offered
  ASSERT_TRUE(Pump([&] { return ask.Count() == 1; }));
  // Here the folder vanishes under a running watch, so the failure comes from the next scan and
  // carries its texts. In the first case the folder was missing from the start and setting up the
  // change notification failed instead.
  fs::remove_all(missing);
  ASSERT_TRUE(peertest::WaitUntil([&] { return mon->PumpId(Kind::BulkOHLCvEoD) == 0; }));
  EXPECT_TRUE(log.Has({(L"[" + S2W(missing) + L"] directory access failure").c_str(),
                       L"Automatic EoD update sequences abandoned until manually restarted"}))
      << log.All();
  fs::create_directories(missing);
  mon->EnableBulkOHLCvEoD(true);
  EXPECT_NE(0u, mon->PumpId(Kind::BulkOHLCvEoD));
}

TEST_F(Monitor, SwitchingAnIdleMonitorOffEndsItsPumpPromptly) {
  Market(L"ASX", Kind::BulkOHLCsY2Date, dl);
  mon->EnableBulkOHLCsY2Date(true);
  const std::uint32_t id = mon->PumpId(Kind::BulkOHLCsY2Date);
  ASSERT_NE(0u, id);
  // Waits until the pump really exists, so that the switch-off below meets a running monitor and
  // not one that is still starting.
  ASSERT_TRUE(peertest::WaitUntil([&] { return ZypmsgPumpExists(id); }));
  const auto start = std::chrono::steady_clock::now();
  mon->EnableBulkOHLCsY2Date(false);
  // Far below the 60 s time-out: the close reached the body through its wake.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(peertest::kBoundMs));
  // Checked without a wait: once the switch-off has returned, the pump must already be gone.
  EXPECT_FALSE(ZypmsgPumpExists(id));
  EXPECT_EQ(0u, mon->PumpId(Kind::BulkOHLCsY2Date));
}

// Each monitor's Yes over a generated store: a file moved into the market's folder reaches the
// set named by its code. The price files bring a new day; the short report fills an existing one.
TEST_F(Monitor, AFileDroppedIntoAMarketsFolderIsImportedIntoAGeneratedStoreByItsMonitor) {
  struct Day {
    int y, m, d;
  };
  // Each text function writes a file in the format its style expects, with one line for the chosen
  // set and one for NOSUCHCODE, a code meant to match no set. The import has to get past that line
  // and still store the other.
  const struct {
    Kind kind;
    int sets;
    const wchar_t *wildcard, *style;
    const char* file;
    bool newDay;  // the file's day is 5 January 2026, not one the set already has
    std::string (*text)(const std::string& code, Day day);
  } cases[] = {
      {Kind::SingleOHLCvDSets, 3000, L"eod*.txt", L"Metastock-TXT", "eod260105.txt", true,
       [](const std::string& code, Day) { return code + ",260105,10,11,9,10.5,1000\nNOSUCHCODE,260105,1,2,1,2,3\n"; }},
      {Kind::BulkOHLCvEoD, 40, L"eod*.txt", L"StockEasy-TXT", "eod20260105.txt", true,
       [](const std::string& code, Day) {
         return "S0,20260105,1,2,1,1.5,10\n" + code + ",20260105,10,11,9,10.5,1000\nNOSUCHCODE,20260105,1,2,1,2,3\n";
       }},
      {Kind::BulkOHLCsY2Date, 40, L"*.csv", L"ASIC[Post2022]-CSV", "shorts.csv", false,
       [](const std::string& code, Day day) {
         const std::string date = std::to_string(day.d) + "/" + std::to_string(day.m) + "/" + std::to_string(day.y);
         return ",Trade Date," + date + "," + date + "\nProduct,Product Code,Reported Short Positions,%\n" +
                "SOME STOCK," + code + ",1234,0.5\nNO SUCH,NOSUCHCODE,1,0.1\n";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::to_utf8(QVStoreMonitorTable(c.kind).pump));
    // A fresh store, pump and monitors for each monitor.
    TearDown();
    // The framework has already run SetUp() once, so the first round throws that unused fixture
    // away, and the framework's own TearDown() ends the last one. The records of launcher and ask
    // survive this and are cleared by hand.
    SetUp();
    launcher.calls.clear();
    ask.asked.clear();
    qvs::GeneratorOptions options;
    options.sets = c.sets;
    options.years = 0;
    options.months = 1;
    options.shortsShare = 0;
    options.otherSets = false;
    const qvs::GeneratedStore made = qvs::GenerateQVStore(*pane, options);
    ASSERT_EQ(std::size_t(c.sets), made.sets.size());
    // A set written to its cache and paged out, one of its days, and its market.
    ASSERT_FALSE(made.flushed.empty());
    const std::uint64_t pos = made.flushed.back();
    const bulktest::Content before = bulktest::SetContent(*pane, pos);
    ASSERT_FALSE(before.empty());
    // The keys are zero-padded, as in "Y2026/M01/D05", so their text order is their date order and
    // the last key is the set's latest day.
    const std::wstring dayKey = std::prev(before.end())->first;
    Day day{};
    // %d reads decimal digits even after a leading zero, so "M01" gives 1 and "D05" gives 5. The
    // file text then writes the date without padding, as 5/1/2026 would be.
    ASSERT_EQ(3, std::swscanf(dayKey.c_str(), L"Y%d/M%d/D%d", &day.y, &day.m, &day.d)) << plat::to_utf8(dayKey);
    QevmsgField set(pane->Store()->Zypos2Field(pos));
    QevmsgField market = Qevmsg_FindParentWithAttr(set, L"$Market");
    ASSERT_TRUE(market.IsField());
    const QVStoreMonitorNames& n = QVStoreMonitorTable(c.kind);
    QevmsgField node(QevmsgField(market.r_Attr().DeclareItem(L"Config")).DeclareItem(n.config));
    node.DeclareItem(L"Monitor4Updates", QevmsgData(std::int32_t(1)));
    node.DeclareItem(n.wildcard, QevmsgData(c.wildcard));
    node.DeclareItem(L"ParsingStyle", QevmsgData(c.style));
    // Unlike Market(), this declares no LastUpdate item; a market that has never been updated must
    // still have its file offered.
    node.DeclareItem(L"DownloadDir", QevmsgData(S2W(dl)));

    QVStoreHeadlessImportLauncher import;
    launcher.forward = &import;
    ask.answers = {AskAnswer::Yes};
    ASSERT_EQ(1, mon->List(c.kind));
    mon->Enable(c.kind, true);
    const std::string code = plat::to_utf8(set.c_name());
    fs::create_directories(tmp / "elsewhere");
    Write(tmp / "elsewhere" / c.file, 0, c.text(code, day).c_str());
    fs::rename(tmp / "elsewhere" / c.file, dl / c.file);
    ASSERT_TRUE(Pump([&] { return launcher.calls.size() == 1; }));
    EXPECT_EQ(c.style, launcher.calls[0].style);

    const bulktest::Content after = bulktest::SetContent(*pane, pos);
    const std::wstring key = c.newDay ? L"Y2026/M01/D05" : dayKey;
    ASSERT_EQ(1u, after.count(key)) << "the record is not in the store";
    const dstore::Bar bar = bulktest::Decode(after.at(key));
    // A new day counts as an updated bar, one for each set saved. The number of sets is only
    // bounded from below because the bulk file also has a line for S0, which may belong to a set
    // of the store.
    if (c.newDay) {
      EXPECT_GE(import.DataSetsSaved(), 1);
      EXPECT_EQ(import.DataSetsSaved(), import.BarsUpdated());
      EXPECT_DOUBLE_EQ(10.5, bar.close);
      EXPECT_DOUBLE_EQ(1000, bar.volume);
    } else {
      // Filling short figures into an existing day saves the one set but does not count as an
      // updated bar.
      EXPECT_EQ(1, import.DataSetsSaved());
      EXPECT_EQ(0, import.BarsUpdated());
      ASSERT_TRUE(bar.hasShorts);
      EXPECT_DOUBLE_EQ(1234, bar.shorts);
      // The file gives 0.5 in its percent column and the record holds 50, so share is counted in
      // hundredths of a percent.
      EXPECT_EQ(50, bar.share);
      // Compares the 40 bytes from offset 4 of the raw record, so the prices must be unchanged bit
      // for bit while the short figures elsewhere in the record may differ.
      EXPECT_EQ(before.at(key).substr(4, 40), after.at(key).substr(4, 40)) << "the prices were touched";
    }
    // Nothing else of the set changed.
    for (const auto& [k, bytes] : before) {
      if (k == key) continue;
      // at() throws when a day is gone, so a lost record fails the test just as a changed one
      // does.
      EXPECT_EQ(bytes, after.at(k)) << plat::to_utf8(k);
    }
    launcher.forward = nullptr;
  }
}

// --- the handler -----------------------------------------------------------------------------------

class Handler : public Monitor {
 protected:
  // Three files for the market and the message of their scan, owned by the pane.
  ZypeerMsg* Scan(Kind kind, QevmsgField& market, bool inCountry = true) {
    // The caller's field is seated on the new market so that it can read the market's last update
    // afterwards.
    market.Seat(Market(L"ASX", kind, dl, L"*.csv", 0, inCountry));
    for (int i = 0; i < 3; ++i) Write(dl / ("f" + std::to_string(i) + ".csv"), t0 + i);
    EXPECT_EQ(1, mon->List(kind));
    // A copy: the scan moves this job's last update on and leaves the monitor's own list as it
    // was. The job starts from 0, so all three files count as new.
    QVStoreMonitorJob job = mon->Jobs(kind)[0];
    ZypeerMsg* msg = QVStoreScan4Monitor(kind, job);
    // Marks the message as this pane's, without which the handler would leave it alone and return
    // 0. The memory is still the caller's to free, which the tests do with a unique_ptr.
    mon->AssignOwnership(msg);
    return msg;
  }
  std::time_t t0 = Now() - 100;
};

TEST_F(Handler, AnswersDecideWhichFilesAreImportedAndLastUpdateRisesBeforeEachQuestion) {
  const struct {
    std::vector<AskAnswer> answers;
    std::vector<int> imported;
    std::size_t asked;
  } rows[] = {
      {{AskAnswer::Yes, AskAnswer::Yes, AskAnswer::Yes}, {0, 1, 2}, 3},
      {{AskAnswer::No, AskAnswer::Yes, AskAnswer::No}, {1}, 3},
      // Cancel skips its own file only: the other files are still offered
      {{AskAnswer::Cancel, AskAnswer::No, AskAnswer::No}, {}, 3},
      {{AskAnswer::Yes, AskAnswer::Cancel, AskAnswer::No}, {0}, 3},
      {{AskAnswer::Cancel, AskAnswer::Yes, AskAnswer::Yes}, {1, 2}, 3},
  };
  for (const auto& r : rows) {
    QevmsgField market;
    std::unique_ptr<ZypeerMsg> msg(Scan(Kind::BulkOHLCvEoD, market));
    ask.asked.clear();
    launcher.calls.clear();
    ask.answers.assign(r.answers.begin(), r.answers.end());
    // Refers to the market of this round, so it is set again for each row. It reads the store
    // during the question and so shows whether the date was written before or after asking.
    ask.lastUpdate = [&] { return LastUpdate(market, Kind::BulkOHLCvEoD); };
    EXPECT_EQ(1, mon->On_BulkUpdateOHLCvEoD(msg.get()));
    ASSERT_EQ(r.asked, ask.asked.size());
    for (std::size_t i = 0; i < r.asked; ++i) {
      EXPECT_EQ(S2W(dl / ("f" + std::to_string(i) + ".csv")), ask.asked[i].caption);
      // When file i is asked about, the stored date is already that file's: t0, then t0 + 1, then
      // t0 + 2. The answer plays no part, so files refused or cancelled move the date on as well.
      EXPECT_EQ(Ole(t0 + static_cast<std::time_t>(i)), ask.asked[i].lastUpdate) << i;
    }
    std::vector<int> imported;
    // The path ends in a name like "f1.csv". The extension takes the last four characters, so the
    // fifth from the end is the digit, here 1. A path that does not end in "v" gives -1, which
    // matches no expected list.
    for (const auto& c : launcher.calls) imported.push_back(c.path.back() == L'v' ? c.path[c.path.size() - 5] - L'0' : -1);
    EXPECT_EQ(r.imported, imported);
    for (const auto& c : launcher.calls) EXPECT_EQ(Kind::BulkOHLCvEoD, c.kind);
    // The next row starts from a fresh market.
    QevmsgField(*pane->Store()).Delete(L"AU");
  }
}

TEST_F(Handler, AnotherPanesMessageIsLeftToIt) {
  QevmsgField market;
  std::unique_ptr<ZypeerMsg> msg(Scan(Kind::BulkOHLCvEoD, market));
  otherPane = std::make_unique<QVStoreMonitors>(hub.get(), NewPane(), ask, launcher, window->handle());
  // The message changes hands after the scan, so the same message is first declined by one pane
  // with 0 and then handled by the other with 1.
  otherPane->AssignOwnership(msg.get());
  EXPECT_EQ(0, mon->On_BulkUpdateOHLCvEoD(msg.get()));
  EXPECT_EQ(1, otherPane->On_BulkUpdateOHLCvEoD(msg.get()));  // its pane has no store: reported, handled
  EXPECT_EQ(0u, ask.Count());
}

TEST_F(Handler, FailuresAreReportedWithTheMonitorsAdvice) {
  peertest::TextLog log;
  {
    QevmsgField market;
    std::unique_ptr<ZypeerMsg> msg(Scan(Kind::BulkOHLCsY2Date, market));
    launcher.fail = true;
    // Two answers are queued but the first launch throws, so the second file is not reached.
    ask.answers = {AskAnswer::Yes, AskAnswer::Yes};
    EXPECT_EQ(1, mon->On_BulkUpdateY2DateShorts(msg.get()));
    EXPECT_EQ(1u, launcher.calls.size());  // the rest of the message is abandoned
    EXPECT_TRUE(log.Has({L"The file cannot be parsed", L"Bulk Y2Date Shorts sequence abandoned"})) << log.All();
  }
  {
    QevmsgField market;
    // The market sits at the root here, so the missing country is reported before any launch. The
    // launcher is still set to fail, but the call list stays empty because it is not reached.
    std::unique_ptr<ZypeerMsg> msg(Scan(Kind::SingleOHLCvDSets, market, false));
    launcher.calls.clear();
    ask.answers = {AskAnswer::Yes};
    EXPECT_EQ(1, mon->On_QVStoreOHLCvDSet(msg.get()));
    EXPECT_TRUE(launcher.calls.empty());
    EXPECT_TRUE(log.Has({L"Item has no Country parent", L"QVStore single DSet update abandoned"})) << log.All();
  }
}

// The pane of an opened store starts the monitors its markets configure, and only those; closing
// the store stops them.
TEST_F(Monitor, AnOpenedStoresPaneRunsTheMonitorsItsMarketsConfigure) {
  const std::wstring path = S2W(tmp / "T.Kelmqvs");
  {
    // The inner scope ends this view before the same file is opened again below, so the second
    // view reads what was saved.
    QVStoreView made(ask, CTavrinApp::m_workspace);
    made.NewMgr(path);
    EXPECT_EQ(made.Monitors(), nullptr);  // no window gave a target: nothing runs
    QevmsgField root(*made.Store());
    QevmsgField m(root.DeclareItem(L"ASX"));
    m.r_Attr().DeclareItem(L"$Market");
    m.r_Attr().DeclareItem(L"$Folder");
    QevmsgField cfg(m.r_Attr().DeclareItem(L"Config"));
    QevmsgField node(cfg.DeclareItem(QVStoreMonitorTable(Kind::BulkOHLCvEoD).config));
    node.DeclareItem(L"Monitor4Updates", QevmsgData(std::int32_t(1)));
    node.DeclareItem(QVStoreMonitorTable(Kind::BulkOHLCvEoD).wildcard, QevmsgData(L"*.csv"));
    node.DeclareItem(L"ParsingStyle", QevmsgData(L"Style-A"));
    node.DeclareItem(L"DownloadDir", QevmsgData(S2W(dl)));
    made.SaveAttachmentMgr();
  }
  QVStoreView view(ask, CTavrinApp::m_workspace);
  // Both have to be set before OpenMgr(), since the monitors are started while the store opens;
  // the view above, which had neither, got none.
  view.monitorParent = hub.get();
  view.monitorWindow = window->handle();
  view.OpenMgr(path);
  ASSERT_NE(view.Monitors(), nullptr);
  EXPECT_NE(view.Monitors()->PumpId(Kind::BulkOHLCvEoD), 0u);
  EXPECT_EQ(view.Monitors()->PumpId(Kind::SingleOHLCvDSets), 0u);
  EXPECT_EQ(view.Monitors()->PumpId(Kind::BulkOHLCsY2Date), 0u);
  // The id is kept because Monitors() is null once the store is closed, and the end of the pump
  // can then be checked only by its number.
  const std::uint32_t pump = view.Monitors()->PumpId(Kind::BulkOHLCvEoD);
  view.CloseStore();
  EXPECT_EQ(view.Monitors(), nullptr);
  EXPECT_TRUE(peertest::WaitUntil([&] { return !ZypmsgPumpExists(pump); }));
}

}  // namespace
}  // namespace qvstest
