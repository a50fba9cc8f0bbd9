/*
 * Watches the download directories configured in the store's markets and offers new files to the
 * user for import. Enable lists the markets' jobs and starts one pump thread per kind; Watch waits
 * there for directory changes and has ScanAll look for files not offered before. What a scan finds
 * travels as a message to Handle, which moves to the user-interface thread, where HandleItems asks
 * about each file and launches the import. The job list is shared without a lock, so it is rebuilt
 * or cleared only while that kind's thread is not running.
 */
#include "app/datastore/monitor.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

#include "app/datastore/raise.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeermsg.h"
#include "platform/dirwatch.h"
#include "platform/oledate.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"

namespace {

#define QVS_QUESTION_TAIL L"Do you wish to parse and update this file now?\nNOTES\t: Alternatively, manually parse into QVStore later.\n"

// Indexed by the numeric value of QVStoreMonitorKind, so the rows must keep the order of that
// enum, as must kBodies in Enable. The message names in the fourth column must equal those in the
// message map below, or the scans' messages find no handler.
const QVStoreMonitorNames kTable[3] = {
    {L"QVStore", L"BulkOHLCvEoD", L"Wildcard4EoD", L"QVStoreOHLCvEOD", L"PathOHLCvEoD",
     L"QVStoreView::RunBulkOHLCvEoD", L"QVStoreScan4OHLCvEOD", L"QVStoreView::On_BulkUpdateOHLCvEoD",
     L"Download folder[%s]", L"Automatic EoD update sequences abandoned until manually restarted",
     L"New End-of-Day OHLCv file found in download directory.\n" QVS_QUESTION_TAIL,
     L"Bulk End-of-Day OHLCv sequence abandoned"},
    {L"QVStoreOHLCvDSets", L"SingleOHLCvDSets", L"Wildcard4SDSets", L"QVStoreOHLCvDSet", L"PathOHLCvDSet",
     L"QVStoreView::RunSingleOHLCvDSet", L"QVStoreScan4OHLCvDSet", L"QVStoreView::On_QVStoreOHLCvDSet",
     L"Download directory[%s]", L"Automatic Single OHLCv data set update sequences abandoned until manually restarted",
     L"New OHLCv data set file found in download directory.\n" QVS_QUESTION_TAIL,
     L"QVStore single DSet update abandoned"},
    {L"QVStoreY2Date", L"BulkOHLCsY2Date", L"Wildcard4Y2Date", L"QVStoreOHLCsY2Date", L"PathOHLCsY2Date",
     L"QVStoreView::RunBulkOHLCsY2Date", L"QVStoreScan4ShortsY2Date", L"QVStoreView::On_BulkUpdateY2DateShorts",
     L"Download directory[%s]", L"Automatic Y2Date update sequences abandoned until manually restarted",
     L"New Y2Date Shorts file found in download directory.\n" QVS_QUESTION_TAIL,
     L"Bulk Y2Date Shorts sequence abandoned"},
};

// The last-write time as a local OLE date; false when a conversion fails or the date does not
// convert back to the same calendar second.
bool LocalOleDate(std::time_t t, double& out) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return false;
  // A tm counts years from 1900 and months from 0, so 125 and 0 stand for January 2025.
  if (!plat::ole_from_parts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, out))
    return false;
  plat::DateParts p;
  return plat::ole_to_parts(out, p) && p.year == tm.tm_year + 1900 && p.month == tm.tm_mon + 1 &&
         p.day == tm.tm_mday && p.hour == tm.tm_hour && p.minute == tm.tm_min && p.second == tm.tm_sec;
}

QevmsgField Sub(const QevmsgObject& node, const wchar_t* name) { return QevmsgField(node).SelectObject(name); }

// Builds the event and leaves the throw to the caller. The error number comes as a parameter
// because the calls made here could change errno.
Zypevent* DirFailure(const QVStoreMonitorNames& n, const std::wstring& dir, int err) {
  return qvs::WithErrno(
      qvs::Error(n.scan)->Message(L"[%s] directory access failure", dir.c_str())->Advice(L"%s", n.scanAdvice), err);
}

}  // namespace

const QVStoreMonitorNames& QVStoreMonitorTable(QVStoreMonitorKind kind) { return kTable[static_cast<int>(kind)]; }

// The first placeholder of the list that occurs is replaced at each place it stands, and the other
// two are then left alone. The search runs over the original text, so a user name that itself
// looks like a placeholder is not expanded again.
std::wstring QVStoreMonitorDir(const std::wstring& dir, const std::wstring& user) {
  for (const wchar_t* placeholder : {L"<user>", L"<username>", L"<name>"}) {
    const std::wstring p(placeholder);
    if (dir.find(p) == std::wstring::npos) continue;
    std::wstring out;
    std::size_t from = 0;
    for (std::size_t at; (at = dir.find(p, from)) != std::wstring::npos; from = at + p.size())
      out += dir.substr(from, at - from) + user;
    return out + dir.substr(from);
  }
  return dir;
}

// --- scans -----------------------------------------------------------------------------------------

ZypeerMsg* QVStoreScan4Monitor(QVStoreMonitorKind kind, QVStoreMonitorJob& job, const std::set<std::string>* busy,
                               std::vector<std::string>* taken) {
  // Compares the directory with what the job remembers and returns a message with one item per new
  // file, or null when there is none; the caller owns it. Files named in busy are passed over, and
  // taken receives the names that went into the message. The job's memory is changed on the way,
  // which is why ScanAll keeps a copy to undo a scan.
  const QVStoreMonitorNames& n = QVStoreMonitorTable(kind);
  const std::string dir = plat::to_utf8(job.dir);
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), &::closedir);
  if (!listing) throw DirFailure(n, job.dir, errno);
  // Entries in name order, so that the user is asked in a stable order.
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure, and errno alone tells them apart. It is
  // cleared again before each call, since the work in the loop may set it.
  errno = 0;
  while (dirent* e = ::readdir(listing.get())) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  if (errno) throw DirFailure(n, job.dir, errno);
  std::sort(names.begin(), names.end());

  // Stays fixed while latest rises, so that a newer file early in the name order does not hide an
  // older new one after it.
  const double since = job.lastUpdate;
  double latest = since;
  std::vector<std::pair<std::string, std::int64_t>> atLatest = job.seenAtLast;
  // Inode and exact time of the files met in this scan, used at the end to forget entries that
  // have gone.
  std::set<std::pair<std::uint64_t, std::int64_t>> present;
  std::unique_ptr<ZypeerMsg> msg;
  const int dfd = ::dirfd(listing.get());
  for (const std::string& name : names) {
    struct stat st;
    // Links are not followed, so a link shows its own type and fails the test for regular files
    // below.
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    // Nanoseconds, because the OLE date made below holds whole seconds: two writes within one
    // second have the same date but differ here. A time of 5 s and 20 ns gives 5000000020.
    const std::int64_t exact = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (busy && busy->count(name)) {
      // its close brings another scan; an offer of it stays known (a late change note of a file
      // already offered would otherwise make it new again at that scan)
      present.emplace(std::uint64_t(st.st_ino), exact);
      continue;
    }
    double date;
    if (!LocalOleDate(st.st_mtime, date)) continue;
    if (date > latest) {
      latest = date;
      atLatest.clear();
    }
    if (date == latest) atLatest.emplace_back(name, exact);
    const auto entry = std::make_pair(std::uint64_t(st.st_ino), exact);
    present.insert(entry);
    // after the first scan, what was not offered yet is new whatever its time; at the first, only
    // what is newer than the last update (older files were offered before a restart)
    const bool newer = job.scanned ? !job.known.count(entry) : date > since;
    // Remembers the files the first scan leaves out as old. From the second scan on the date no
    // longer counts, so without this they would all be offered then.
    if (!job.scanned && !newer) job.known.insert(entry);
    // Complete files of the user only: no links, directories, hidden or read-only files, and none
    // still empty (just made: its write, with a new time, brings it again).
    if (!newer || !S_ISREG(st.st_mode) || name[0] == '.' || !(st.st_mode & S_IWUSR) || st.st_size == 0) continue;
    const std::wstring wname = plat::from_utf8(name);
    // A newer file refused here or above does not enter known, so later scans look at it again. A
    // download renamed from a temporary name to a matching one keeps its inode and time and is
    // offered then.
    if (!Wildcard(job.wildcard.c_str(), wname.c_str())) continue;
    // Made at the first hit, so that a scan without new files returns null and nothing is posted.
    if (!msg) msg = std::make_unique<ZypeerMsgnn<2>>(n.message);
    const std::wstring path = plat::from_utf8((std::filesystem::path(dir) / name).string());
    QevmsgField item = msg->r_datn().r_Desc().PushBack(n.item, QevmsgData(path, hvx::kWText2));
    // HandleItems reads these attributes back by the same names.
    item.r_Attr().DeclareItem(L"DATE", QevmsgData(date));
    item.r_Attr().DeclareItem(L"ParsingStyle", QevmsgData(job.style, hvx::kWText2));
    item.r_Attr().DeclareItem(L"Market", QevmsgData(job.market, hvx::kWText2));
    item.r_Attr().DeclareItem(L"QVStorePath", QevmsgData(job.marketPath, hvx::kWText2));
    if (taken) taken->push_back(name);
    job.known.insert(entry);
  }
  // Forgets files that were deleted or written again, so that the set does not grow with each
  // download that passes through the directory.
  for (auto it = job.known.begin(); it != job.known.end();) it = present.count(*it) ? std::next(it) : job.known.erase(it);
  job.lastUpdate = latest;
  job.seenAtLast = std::move(atLatest);
  job.scanned = true;
  return msg.release();
}

// Runs the shared scan by itself, with no busy files to pass over and no list of taken names.
ZypeerMsg* QVStoreScan4OHLCvEOD(QVStoreMonitorJob& job) {
  return QVStoreScan4Monitor(QVStoreMonitorKind::BulkOHLCvEoD, job);
}
ZypeerMsg* QVStoreScan4OHLCvDSet(QVStoreMonitorJob& job) {
  return QVStoreScan4Monitor(QVStoreMonitorKind::SingleOHLCvDSets, job);
}
ZypeerMsg* QVStoreScan4ShortsY2Date(QVStoreMonitorJob& job) {
  return QVStoreScan4Monitor(QVStoreMonitorKind::BulkOHLCsY2Date, job);
}

// --- the monitors ----------------------------------------------------------------------------------

BEGIN_ZYPEER_MSGMAP(QVStoreMonitors)
  ZYP_ON_MSG(L"QVStoreOHLCvEOD", On_BulkUpdateOHLCvEoD)
  ZYP_ON_MSG(L"QVStoreOHLCvDSet", On_QVStoreOHLCvDSet)
  ZYP_ON_MSG(L"QVStoreOHLCsY2Date", On_BulkUpdateY2DateShorts)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(QVStoreMonitors) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(QVStoreMonitors) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(QVStoreMonitors) END_ZYPEER_CONMAP()

QVStoreMonitors::QVStoreMonitors(ZypeerTarget* parent, QVStoreCore& core, Asker& asker,
                                 QVStoreImportLauncher& launcher, HWND mainWindow)
    : ZypeerTarget(parent, -127), m_core(core), m_asker(asker), m_launcher(launcher), m_window(mainWindow) {
  SetTargetName(L"QVStoreMonitors");
}

// The pump threads work on this object's members, so they are ended and joined before those go.
QVStoreMonitors::~QVStoreMonitors() {
  for (int k = 0; k < 3; ++k) Enable(static_cast<QVStoreMonitorKind>(k), false);
}

// Returns 1 in each case, also when no market wants this kind of monitor and no thread is started.
// A pump id other than 0 means that the monitor runs, and switching it on again changes nothing.
// To take in a changed configuration it must be switched off and on, since the jobs are listed at
// the start.
int QVStoreMonitors::Enable(QVStoreMonitorKind kind, bool on) {
  Monitor& m = At(kind);
  if (on) {
    if (m.pumpId.load()) return 1;
    // Must come before List, which rebuilds the jobs that the old thread worked on.
    if (m.thread.joinable()) m.thread.join();  // a body that ended by itself
    if (!List(kind)) return 1;
    static constexpr ZypeerPumpBody kBodies[3] = {
        static_cast<ZypeerPumpBody>(&QVStoreMonitors::RunBulkOHLCvEoD),
        static_cast<ZypeerPumpBody>(&QVStoreMonitors::RunSingleOHLCvDSet),
        static_cast<ZypeerPumpBody>(&QVStoreMonitors::RunBulkOHLCsY2Date)};
    m.thread = SpawnPump(&ZypeerTarget::ProcPump, kBodies[static_cast<int>(kind)], QVStoreMonitorTable(kind).pump,
                         &m.pumpId);
    return 1;
  }
  if (const std::uint32_t id = m.pumpId.load()) {
    try {
      ClosePump(id);
    } catch (Zypevent* e) {
      e->Cancel(false);  // it ended by itself meanwhile
    }
    m.pumpId.store(0);
    if (m.thread.joinable()) m.thread.join();
    // Cleared after the join, because Watch keeps pointers into these jobs.
    m.jobs.clear();
  } else if (m.thread.joinable()) {
    m.thread.join();
  }
  return 1;
}

// Walks the store for markets whose configuration turns this kind on, and returns the number of
// jobs found. A market lacking a wildcard, a parsing style or a directory is left out without a
// message.
int QVStoreMonitors::List(QVStoreMonitorKind kind) {
  const QVStoreMonitorNames& n = QVStoreMonitorTable(kind);
  std::vector<QVStoreMonitorJob>& jobs = At(kind).jobs;
  jobs.clear();
  ZypmsgMgr* store = m_core.Store();
  if (!store) return 0;
  const std::wstring user = CWndApp_GetUsername();
  ZypmsgRecurs walk(*store, false);
  bool descend = true;
  while (walk.Next(descend)) {
    // Markets hold no markets, and nothing inside a data set is one.
    descend = !qvs::Has(walk, L"$Market") && !qvs::IsCacheNode(walk);
    // A node the walk may enter is neither a market nor a cache node, so there is nothing to read
    // from it. The next line then drops the cache nodes.
    if (descend) continue;
    if (!qvs::Has(walk, L"$Market")) continue;
    QevmsgField config(walk.r_Attr().SelectObject(L"Config"));
    if (config.IsVoid()) continue;
    QevmsgField node = Sub(config, n.config);
    if (node.IsVoid() || Sub(node, L"Monitor4Updates").c_int() == 0) continue;
    QVStoreMonitorJob job;
    job.wildcard = Sub(node, n.wildcard).c_wstr();
    job.style = Sub(node, L"ParsingStyle").c_wstr();
    job.dir = Sub(node, L"DownloadDir").c_wstr();
    if (job.wildcard.empty() || job.style.empty() || job.dir.empty()) continue;
    job.dir = QVStoreMonitorDir(job.dir, user);
    // The value HandleItems raised when it last offered a file, so the first scan after a restart
    // starts from there.
    job.lastUpdate = Sub(node, L"LastUpdate").c_double();
    job.market = walk.c_name();
    // The market travels as a path, which HandleItems resolves again when the message arrives.
    job.marketPath = Qevmsg_GetPath(walk);
    jobs.push_back(std::move(job));
  }
  return static_cast<int>(jobs.size());
}

// Catches whatever Watch throws and cancels it as an event, so that no exception leaves through
// here. The monitor has then ended and stays off until Enable starts it again.
void QVStoreMonitors::Run(QVStoreMonitorKind kind) {
  const wchar_t* module = QVStoreMonitorTable(kind).body;
  try {
    SetZypmsgPumpFunc(0, module);
    Watch(kind);
  } catch (Zypevent* e) {
    e->Cancel();
  } catch (const std::exception& e) {
    Zypevent_catch(e)->Module_(L"%s", module)->Cancel();
  } catch (...) {
    qvs::Error(module)->Message(L"Unknown exception")->Cancel();
  }
}

// Sets up the watches, scans once, then alternates between the pump's messages and directory
// changes until a signal ends it. Failures are thrown to Run. The jobs must not be added to or
// removed while it runs, since pointers to their directories and file sets are held throughout.
void QVStoreMonitors::Watch(QVStoreMonitorKind kind) {
  const QVStoreMonitorNames& n = QVStoreMonitorTable(kind);
  Monitor& m = At(kind);
  ZypmsgPumpWake* wake = GetZypmsgPumpHANDLE();
  const int wakeFd = wake ? wake->Fd() : -1;
  if (wakeFd < 0) throw qvs::WithErrno(qvs::Error(n.body)->Message(L"The pump's wake cannot be waited on"), errno);
  plat::DirWatch watch;
  if (watch.fd() < 0)
    throw qvs::WithErrno(qvs::Error(n.body)->Message(L"FindFirstChangeNotification() failed"), watch.error());
  std::vector<std::pair<int, const std::wstring*>> watched;  // watch id and directory
  // Jobs on the same directory can share a watch id, so the sets of unfinished files are kept per
  // watch and not per job.
  std::vector<int> jobWatch;  // each job's watch id
  for (const QVStoreMonitorJob& job : m.jobs) {
    int err = 0;
    const std::size_t before = watch.Count();
    const std::filesystem::path dir(plat::to_utf8(job.dir));
    if (before >= kMaxDirs) {
      // Only a directory not watched yet would pass the limit.
      bool known = false;
      // Looks at the jobs before this one; a directory found among them is being watched already.
      for (const QVStoreMonitorJob& o : m.jobs) {
        if (&o == &job) break;
        known = known || o.dir == job.dir;
      }
      if (!known)
        throw qvs::Error(n.body)
            ->Message(L"More than %i download directories in one monitor", static_cast<int>(kMaxDirs))
            ->Message(n.folderLine, job.dir.c_str());
    }
    const int wd = watch.Add(dir, &err);
    if (wd < 0)
      throw qvs::WithErrno(
          qvs::Error(n.body)->Message(L"FindFirstChangeNotification() failed")->Message(n.folderLine, job.dir.c_str()),
          err);
    watched.emplace_back(wd, &job.dir);
    jobWatch.push_back(wd);
  }
  // Per watch, the files written and not yet closed: a scan passes them over.
  std::map<int, std::set<std::string>> writing;
  std::vector<const std::set<std::string>*> busy(m.jobs.size());
  // Looking up the id creates the empty set. Map elements stay where they are when others are
  // added, so these pointers hold until Watch returns.
  for (std::size_t j = 0; j < m.jobs.size(); ++j) busy[j] = &writing[jobWatch[j]];
  std::vector<plat::DirWatch::Change> changes;
  // Takes in a batch of changes; true when one of them completed an entry.
  auto apply = [&]() {
    bool finished = false;
    for (const auto& c : changes) {
      // A directory deleted or moved away (even if another takes its name) is no longer watched.
      if (plat::DirWatch::Gone(c.mask))
        for (const auto& [wd, dirText] : watched)
          if (wd == c.watch) throw DirFailure(n, *dirText, ENOENT);
      finished = finished || plat::DirWatch::Finished(c.mask);
      if (c.mask & IN_Q_OVERFLOW)  // closes may be lost: take every file as finished
        for (auto& w : writing) w.second.clear();
      auto at = writing.find(c.watch);
      if (at == writing.end() || c.name.empty()) continue;
      // A file counts as being written from its creation or first change until it is closed,
      // deleted or moved. Directories get no such close and are kept out.
      if ((c.mask & (IN_CREATE | IN_MODIFY)) && !(c.mask & IN_ISDIR)) at->second.insert(c.name);
      if (c.mask & (IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) at->second.erase(c.name);
    }
    return finished;
  };
  // A file created or written while a scan ran may have been taken half written, before its
  // changes were read: its close would bring it again. Such a scan is done once more.
  auto meanwhile = [&](const std::vector<std::vector<std::string>>& taken) {
    int err = 0;
    changes.clear();
    if (!watch.Read(changes, &err))
      throw qvs::WithErrno(qvs::Error(n.body)->Message(L"FindNextChangeNotification(1) failed"), err);
    // Taking in the changes also updates the sets of busy files, so a repeated scan passes over a
    // file whose writing has just begun. A completed entry asks for a new scan by itself;
    // otherwise a change must name a file that was taken.
    bool again = apply();
    for (const auto& c : changes)
      for (std::size_t j = 0; j < taken.size() && !again; ++j)
        again = c.watch == jobWatch[j] &&
                std::find(taken[j].begin(), taken[j].end(), c.name) != taken[j].end();
    return again;
  };
  // Finds the files that came while no monitor ran. The watches are already set, so a file
  // arriving during this scan still leaves a change to read.
  ScanAll(kind, busy, meanwhile);

  for (;;) {
    // Drained before the pump is asked: a message that comes in after this raises the wake again
    // and ends the wait below. In the other order its wake could be swept away and the message
    // left lying.
    wake->Drain();
    std::uint32_t sig = 0;
    const unsigned r = PumpZypmsg(0, sig);
    if (sig == 1 || sig == 2) return;
    // Goes round until no message is left, and waits only then.
    if (r == zypmsg::kHandled) continue;

    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {watch.fd(), POLLIN, 0}};
    // Waits for a message or a directory change, for a minute at most; a timeout just leads back
    // to the pump.
    const int ready = ::poll(fds, 2, 60000);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw qvs::WithErrno(qvs::Error(n.body)->Message(L"The wait for directory changes failed"), errno);
    }
    if (ready == 0 || !(fds[1].revents & (POLLIN | POLLERR | POLLHUP))) continue;

    // A burst of changes (a download, a copy of many files) is gathered, then scanned once.
    bool finished = false;
    // Fixed at the start of the burst, so that a steady stream of changes cannot put the scan off
    // without end. With a settling time of 500 ms and a file closed after 100 ms, the wait below
    // lasts at most 400 ms more.
    const std::uint64_t until = plat::tick_ms() + m_settleMs.load();
    for (;;) {
      int err = 0;
      changes.clear();
      if (!watch.Read(changes, &err))
        throw qvs::WithErrno(qvs::Error(n.body)->Message(L"FindNextChangeNotification(1) failed"), err);
      if (apply()) finished = true;
      if (!finished) break;  // files still being written: their close comes later
      const std::uint64_t now = plat::tick_ms();
      if (now >= until) break;
      pollfd more[2] = {{watch.fd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
      // A further change leads back to the read. Time running out or a message for the pump ends
      // the gathering, and the scan follows at once.
      if (::poll(more, 2, static_cast<int>(until - now)) <= 0 || (more[1].revents & POLLIN)) break;
    }
    if (finished) ScanAll(kind, busy, meanwhile);
  }
}

// Scans each job and posts what was found. When meanwhile reports that files changed under the
// scan, the jobs are put back as they were and scanned again, so that a half-written file is not
// posted while a quieter pass is still possible.
void QVStoreMonitors::ScanAll(QVStoreMonitorKind kind, const std::vector<const std::set<std::string>*>& busy,
                              const std::function<bool(const std::vector<std::vector<std::string>>&)>& meanwhile) {
  // Bounds the scans of a folder that keeps changing under them; the last one is posted anyway.
  constexpr int kScans = 8;
  std::vector<QVStoreMonitorJob>& jobs = At(kind).jobs;
  std::vector<std::unique_ptr<ZypeerMsg>> found(jobs.size());
  std::vector<std::vector<std::string>> taken(jobs.size());
  for (int scan = 1;; ++scan) {
    // The parts of a job that QVStoreScan4Monitor changes. Another field changed there must be
    // saved and restored here too, or a repeated scan would miss files.
    struct Seen {
      double lastUpdate;
      std::vector<std::pair<std::string, std::int64_t>> seenAtLast;
      bool scanned;
      std::set<std::pair<std::uint64_t, std::int64_t>> known;
    };
    std::vector<Seen> before;
    before.reserve(jobs.size());
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      before.push_back({jobs[j].lastUpdate, jobs[j].seenAtLast, jobs[j].scanned, jobs[j].known});
      taken[j].clear();
      // Replacing the pointer also frees the message of the pass that was undone.
      found[j].reset(QVStoreScan4Monitor(kind, jobs[j], busy[j], &taken[j]));
    }
    // At the eighth scan meanwhile is not called, so changes that came during it stay unread and
    // wake the loop in Watch.
    if (scan == kScans || !meanwhile(taken)) break;
    // Undone, so that the next scan takes the same files again.
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      jobs[j].lastUpdate = before[j].lastUpdate;
      jobs[j].seenAtLast = std::move(before[j].seenAtLast);
      jobs[j].scanned = before[j].scanned;
      jobs[j].known = std::move(before[j].known);
    }
  }
  for (auto& f : found) {
    if (!f) continue;
    ZypeerMsg* msg = f.release();
    // Handle tests this mark to tell its own messages from those of other targets.
    AssignOwnership(msg);
    // A message handed back was not taken and is still ours to delete. The throw ends the monitor,
    // and the messages not yet posted are freed with found.
    if (ZypeerMsg* back = PostZypeerMsg(msg)) {
      delete back;
      throw qvs::Pending(QVStoreMonitorTable(kind).body);
    }
  }
}

// Returns 0 for a message of another owner, so that it can go on to its own handler, and 1 once
// the items were gone through, even if that failed. Failures do not leave as exceptions: they go
// back to the sender as a reply and are then canceled.
int QVStoreMonitors::Handle(QVStoreMonitorKind kind, ZypeerMsg* msg) {
  if (!msg || !HasOwnership(msg)) return 0;  // another pane's
  // The questions need the user-interface thread, so elsewhere the call stops here and passes on
  // the result of the context swap.
  if (!ZypeerContext(GetZypmsgUiThread())) return ZypeerContextSwap(m_window, kZypmsgSwapMessage);
  const QVStoreMonitorNames& n = QVStoreMonitorTable(kind);
  Zypevent* failure = nullptr;
  try {
    HandleItems(kind, msg);
  } catch (Zypevent* e) {
    failure = e;
  } catch (const std::exception& e) {
    failure = Zypevent_catch(e)->Module_(L"%s", n.handler);
  } catch (...) {
    failure = qvs::Error(n.handler)->Message(L"Unknown exception");
  }
  if (failure) {
    failure->Advice(L"%s", n.handlerAdvice);
    try {
      // Deletes the reply if the post hands it back; deleting null when it was taken does nothing.
      if (ZypeerMsg* reply = msg->ExceptionFactory(failure)) delete PostZypeerMsg(reply);
    } catch (Zypevent* e) {
      e->Cancel();
    }
    // Comes last, since the reply above is made from this event.
    failure->Cancel();
  }
  return 1;
}

// Takes the items in the order the scan added them, by file name. An exception at one item leaves
// the ones after it unasked.
void QVStoreMonitors::HandleItems(QVStoreMonitorKind kind, ZypeerMsg* msg) {
  const QVStoreMonitorNames& n = QVStoreMonitorTable(kind);
  ZypmsgMgr* store = m_core.Store();
  if (!store) throw qvs::Error(n.handler)->Message(L"No data store is attached");
  QevmsgCurs items(msg->r_datn());
  for (bool more = items.Goto(0); more; more = items.Next()) {
    const QevmsgAttr& attrs = items.r_Attr();
    const std::wstring path = items.c_wstr();
    const std::wstring style = QevmsgField(attrs.SelectObject(L"ParsingStyle")).c_wstr();
    const std::wstring marketPath = QevmsgField(attrs.SelectObject(L"QVStorePath")).c_wstr();
    const double date = QevmsgField(attrs.SelectObject(L"DATE")).c_double();
    // Looked up afresh, since the market may have been removed or renamed between the scan and
    // this moment.
    QevmsgField market(store->RootPath2Object(marketPath.c_str()));
    if (market.IsVoid() || !qvs::Has(market, L"$Market"))
      throw qvs::Error(n.handler)->Message(L"Market[%s] is no longer in the data store", marketPath.c_str());
    // Raised before asking: a file the user declines is not offered again, after a restart too.
    QevmsgField config(market.r_Attr().DeclareItem(L"Config"));
    QevmsgField node(config.DeclareItem(n.config));
    QevmsgField last(node.DeclareItem(L"LastUpdate", QevmsgData(0.0)));
    // Moves forward only, as name order is not time order: after 45000.5, a file dated 45000.25
    // leaves the value alone.
    if (date > last.c_double()) last.SetData(QevmsgData(date));

    const std::wstring text = std::wstring(n.question) + L"\t: Market=" + marketPath;
    // No and Cancel skip this file; the others of the message are still offered (they are known
    // to the scan now and would not come again)
    const AskAnswer answer = m_asker.Ask(path, text, AskButtons::YesNoCancel, AskIcon::Question);
    if (answer != AskAnswer::Yes) continue;
    if (kind == QVStoreMonitorKind::SingleOHLCvDSets) QVStoreView_GetParentCountry(market);
    m_launcher.Launch(kind, market, path, style, store);
  }
}
