// MsgexceptionLog: the daily exception log and its link to event reporting.
#include "peer/core/service/msgexceptionlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kThreadLabel = "Main";
constexpr std::size_t kMaxPrefixChars = 1919;
// Files opened within one second share a name; this many numbered variants are tried.
constexpr int kMaxNameSuffix = 999;

// ---- delivery of reported events -----------------------------------------------------------
// Halvex keeps one callback per id, so every started log shares the one registration and the
// callback fans out. Halvex calls receivers outside its own lock, so a delivery may still be
// running when a log unregisters: each log counts the deliveries in progress and Shutdown waits
// for them, so no event reaches a log after Shutdown returns.
struct DeliveryEntry {
  MsgexceptionLog* log;
  int busy;
  bool live;
};

struct Delivery {
  std::mutex reg;  // serialises attach/detach with the Halvex registration they switch
  std::mutex mutex;
  std::condition_variable idle;
  std::vector<DeliveryEntry> logs;
};

Delivery& D() {
  static Delivery* d = new Delivery;  // never destroyed: events may be reported while exiting
  return *d;
}

DeliveryEntry* FindEntry(Delivery& d, const MsgexceptionLog* log) {
  for (auto& e : d.logs)
    if (e.log == log) return &e;
  return nullptr;
}

// ---- line building -------------------------------------------------------------------------
bool TimeParts(const plat::OleDateTime& t, plat::DateParts& p) {
  if (plat::ole_to_parts(t.m_dt, p)) return true;
  p.year = p.month = p.day = p.hour = p.minute = p.second = -1;
  return false;
}

bool SameDate(const plat::OleDateTime& a, const plat::OleDateTime& b) {
  plat::DateParts pa, pb;
  const bool va = TimeParts(a, pa), vb = TimeParts(b, pb);
  if (va != vb) return false;
  return pa.year == pb.year && pa.month == pb.month && pa.day == pb.day;
}

// Cuts at most `room` bytes of UTF-8 without splitting a character.
void CutUtf8(std::string& s, std::size_t room) {
  if (s.size() <= room) return;
  std::size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  s.resize(cut);
}

// Trailing blanks and line ends go; any line end left inside is blanked, so one call writes
// exactly one line and a text cannot forge further entries.
void TrimText(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
}

std::wstring ExpandTabs(const std::wstring& s) {
  std::wstring out;
  out.reserve(s.size() + 8);
  for (wchar_t c : s) {
    if (c != L'\t') {
      out += c;
      continue;
    }
    do out += L' ';
    while (out.size() % 7 != 0);
  }
  return out;
}

std::string ErrnoText(int err) {
  char buf[256];
  return std::string(strerror_r(err, buf, sizeof buf));
}

bool IsPlainName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find(L'/') == std::wstring::npos &&
         name.find(L'\0') == std::wstring::npos;
}

}  // namespace

MsgexceptionLog::MsgexceptionLog(const wchar_t* logName)
    : m_strLogName(logName ? logName : L""), m_strStartupPrefix(L"Startup "), m_strRolloverPrefix(L"Rollover ") {}

MsgexceptionLog::~MsgexceptionLog() { Shutdown(); }

plat::OleDateTime MsgexceptionLog::Now() const { return plat::OleDateTime(m_clock ? m_clock() : plat::ole_now()); }

void MsgexceptionLog::SetClock(Clock clock) {
  std::lock_guard<plat::CriticalSection> lock(m_lock);
  m_clock = std::move(clock);
}

std::wstring MsgexceptionLog::GetFilePath() const {
  std::lock_guard<plat::CriticalSection> lock(m_lock);
  return m_strFilePath;
}
std::wstring MsgexceptionLog::GetOpenError() const {
  std::lock_guard<plat::CriticalSection> lock(m_lock);
  return m_strOpenError;
}
bool MsgexceptionLog::IsOpen() const {
  std::lock_guard<plat::CriticalSection> lock(m_lock);
  return m_fd >= 0;
}
int MsgexceptionLog::GetLineCount() const {
  std::lock_guard<plat::CriticalSection> lock(m_lock);
  return m_nLineCount;
}

int MsgexceptionLog::Startup() {
  {
    std::lock_guard<plat::CriticalSection> lock(m_lock);
    try {
      m_strBaseFolder = plat::from_utf8(plat::user_data_dir().string());
    } catch (const std::exception& e) {
      m_strBaseFolder.clear();
      m_strOpenError = L"no user data folder: " + plat::from_utf8(e.what());
    }
    if (m_strBaseFolder.empty() || !LogfileOpen(Now())) {
      m_fd = -1000;
    } else if (!m_strStartupPrefix.empty()) {
      LogfileWrite(0, m_strStartupPrefix.c_str());
    }
  }
  if (!IsOpen()) return ReportOpenFailure();
  if (!m_nEventSinkID && !AttachDelivery()) {
    std::lock_guard<plat::CriticalSection> lock(m_lock);
    m_strOpenError = L"event delivery could not be registered";
    LogfileClose();
    return ReportOpenFailure();
  }
  return 1;
}

int MsgexceptionLog::ReportOpenFailure() {
  // Reported before this log takes events, so the report cannot come back to it.
  Zypevent::MakeEvent(Zypevent::kWarning)
      ->Module_(L"MsgexceptionLog::Startup")
      ->Message(L"Exception log \"%s\" not opened: %s", m_strLogName.c_str(), GetOpenError().c_str())
      ->Cancel(true);
  return 0;
}

void MsgexceptionLog::Shutdown() {
  if (m_nEventSinkID) DetachDelivery();
  std::lock_guard<plat::CriticalSection> lock(m_lock);
  LogfileClose();
}

const wchar_t* MsgexceptionLog::SetFirstentryPrefix(const char* format, ...) {
  std::wstring text;
  va_list ap;
  va_start(ap, format);
  try {
    if (format) {
      std::string narrow = plat::vformat(format, ap);
      CutUtf8(narrow, kMaxPrefixChars);
      text = plat::from_utf8(narrow);
    }
  } catch (Zypevent* e) {
    e->Cancel(true);
  } catch (const std::exception& x) {
    Zypevent_catch(x)->Module_(L"MsgexceptionLog::SetFirstentryPrefix")->Cancel(true);
  } catch (...) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"MsgexceptionLog::SetFirstentryPrefix")
        ->Message(L"Unknown exception")
        ->Cancel(true);
  }
  va_end(ap);
  std::lock_guard<plat::CriticalSection> lock(m_lock);
  m_strRolloverPrefix = L"Rollover " + text;
  m_strStartupPrefix = L"Startup " + text;
  return m_strLogName.c_str();
}

// ---- delivery ------------------------------------------------------------------------------

bool MsgexceptionLog::AttachDelivery() {
  Delivery& d = D();
  std::lock_guard<std::mutex> reg(d.reg);
  bool first;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!FindEntry(d, this)) d.logs.push_back(DeliveryEntry{this, 0, true});
    first = d.logs.size() == 1;
  }
  if (first && !Zypevent::Register4Zypevents(kDeliveryId, &MsgexceptionLog::MsgexceptionCB, 0xFFFFFFFFu, nullptr)) {
    std::lock_guard<std::mutex> lock(d.mutex);
    std::erase_if(d.logs, [this](const DeliveryEntry& e) { return e.log == this; });
    return false;
  }
  m_nEventSinkID = kDeliveryId;
  return true;
}

// Must not be called from inside a delivery to this log (it would wait for itself).
void MsgexceptionLog::DetachDelivery() {
  Delivery& d = D();
  std::lock_guard<std::mutex> reg(d.reg);
  bool last;
  {
    std::unique_lock<std::mutex> lock(d.mutex);
    if (DeliveryEntry* e = FindEntry(d, this)) {
      e->live = false;
      d.idle.wait(lock, [&] { return FindEntry(d, this)->busy == 0; });
      std::erase_if(d.logs, [this](const DeliveryEntry& x) { return x.log == this; });
    }
    last = d.logs.empty();
  }
  if (last) Zypevent::Unregister4Zypevents(kDeliveryId);
  m_nEventSinkID = 0;
}

int MsgexceptionLog::MsgexceptionCB(int /*id*/, void* user, Zypevent* event) {
  ZypSafePtr<Zypevent> owned(event);
  if (!event) return 0;
  Delivery& d = D();
  std::vector<MsgexceptionLog*> targets;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    for (auto& e : d.logs)
      if (e.live && (!user || e.log == user)) {
        ++e.busy;
        targets.push_back(e.log);
      }
  }
  for (MsgexceptionLog* log : targets) log->LogfileZypeventCB(event);
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    for (MsgexceptionLog* log : targets) --FindEntry(d, log)->busy;
  }
  d.idle.notify_all();
  return static_cast<int>(targets.size());
}

// ---- file ----------------------------------------------------------------------------------

int MsgexceptionLog::LogfileOpen(const plat::OleDateTime& time) {
  std::lock_guard<plat::CriticalSection> lock(m_lock);
  if (m_fd >= 0) LogfileClose();
  m_timeOpen = time;
  m_fd = -1000;
  if (!IsPlainName(m_strLogName)) {
    m_strOpenError = L"the log name \"" + m_strLogName + L"\" is not a plain file name";
    return 0;
  }
  if (m_strBaseFolder.empty()) {
    m_strOpenError = L"no base folder (Startup not called)";
    return 0;
  }
  plat::DateParts p;
  TimeParts(time, p);
  const std::wstring stem = plat::wformat(L"%s_%04d%02d%02d_%02d%02d%02d", m_strLogName.c_str(), p.year, p.month,
                                          p.day, p.hour, p.minute, p.second);
  const fs::path folder = fs::path(plat::to_utf8(m_strBaseFolder)) / plat::to_utf8(m_strLogName) / "Logs";
  // A file is always new: a name already taken (a rollover within the same second, a restart)
  // gets a number, so no file grows past its line limit.
  for (int n = 0; n <= kMaxNameSuffix; ++n) {
    const std::wstring name = n ? plat::wformat(L"%s_%i.txt", stem.c_str(), n) : stem + L".txt";
    const fs::path path = folder / plat::to_utf8(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      m_fd = fd;
      m_strFilePath = plat::from_utf8(path.string());
      m_nLineCount = 0;
      m_strOpenError.clear();
      return 1;
    }
    const int err = errno;
    if (err == EEXIST) continue;
    m_strOpenError = plat::from_utf8(path.string() + ": " + ErrnoText(err));
    return 0;
  }
  m_strOpenError = plat::from_utf8((folder / plat::to_utf8(stem)).string() + "*.txt: every name is taken");
  return 0;
}

int MsgexceptionLog::LogfileClose() {
  std::lock_guard<plat::CriticalSection> lock(m_lock);
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  return 1;
}

bool MsgexceptionLog::NeedsRollover(const plat::OleDateTime& time) const {
  // The last line of a full file is its Rollover line.
  return m_nLineCount >= kMaxLines - 1 || !SameDate(m_timeOpen, time);
}

int MsgexceptionLog::LogfileRollover(const plat::OleDateTime& time) {
  std::lock_guard<plat::CriticalSection> lock(m_lock);
  if (m_bRollover || !NeedsRollover(time)) return 1;
  m_bRollover = true;
  int result = 0;
  try {
    WriteLine(BuildLine(0, m_strRolloverPrefix.c_str(), time), time);
    LogfileClose();
    if (LogfileOpen(time)) {
      WriteLine(BuildLine(0, m_strRolloverPrefix.c_str(), time), time);
      result = 1;
    }
  } catch (...) {
  }
  if (!result) {
    LogfileClose();
    m_fd = -1000;
  }
  m_bRollover = false;
  return result;
}

// Rollover check, count and write under the log's lock, so the line always goes to the file that
// is open after the check and no other thread closes it underneath.
int MsgexceptionLog::WriteLine(const std::string& line, const plat::OleDateTime& now) {
  std::lock_guard<plat::CriticalSection> lock(m_lock);
  if (m_fd >= 0) LogfileRollover(now);
  if (m_fd < 0) return static_cast<int>(line.size());
  ++m_nLineCount;
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(m_fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // disk full or a failing device: the line is dropped, the log goes on
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return static_cast<int>(line.size());
}

std::string MsgexceptionLog::BuildLine(int indent, const wchar_t* text, const plat::OleDateTime& now) const {
  std::string line;
  if (indent > 0) {
    line.assign(kPrefixBytes, ' ');
  } else {
    plat::DateParts p;
    TimeParts(now, p);
    line = plat::format("%02i:%02i:%02i[%12s]%c ", p.hour, p.minute, p.second, kThreadLabel, 'L');
  }
  std::string body = plat::to_utf8(text ? text : L"");
  CutUtf8(body, kMaxLineBytes - 2 - line.size());
  TrimText(body);
  line += body;
  line += "\r\n";
  return line;
}

int MsgexceptionLog::LogfileWrite(int indent, const wchar_t* text) {
  try {
    std::lock_guard<plat::CriticalSection> lock(m_lock);
    const plat::OleDateTime now = Now();
    return WriteLine(BuildLine(indent, text, now), now);
  } catch (...) {
    return indent + 1;
  }
}

int MsgexceptionLog::Breakpoint(const wchar_t* /*text*/) {
  std::lock_guard<plat::CriticalSection> lock(m_lock);
  try {
    const plat::OleDateTime now = Now();
    plat::DateParts p;
    TimeParts(now, p);
    return WriteLine(plat::format("%02i:%02i:%02i[%12s]%c %50s\r\n", p.hour, p.minute, p.second, kThreadLabel, 'B',
                                  std::string(79, '=').c_str()),
                     now);
  } catch (...) {
    return m_nLineCount;
  }
}

void MsgexceptionLog::LogfileZypeventCB(const Zypevent* event) {
  if (!event) return;
  // One entry stays together: other threads' lines wait for the whole entry.
  std::lock_guard<plat::CriticalSection> lock(m_lock);
  try {
    int n = 0;
    auto put = [&](const std::wstring& text) { n = LogfileWrite(n, ExpandTabs(text).c_str()); };
    std::wstring lead = std::wstring(event->GetClassText()) + L":\t";
    const std::wstring module = event->GetModule();
    if (!module.empty()) {
      put(lead + module);
      lead.clear();
    }
    for (std::uint32_t i = 0, c = event->GetMessageCount(); i < c; ++i) {
      put(lead + event->GetMessage(i));
      lead.clear();
    }
    if (const HRESULT hr = event->GetHRESULT()) {
      put(lead + plat::wformat(L"HRESULT: [%i] ", static_cast<int>(hr)));
      lead.clear();
    }
    for (std::uint32_t i = 0, c = event->GetAdviceCount(); i < c; ++i)
      put(i == 0 ? L"\tAdvice: " + event->GetAdvice(0) : event->GetAdvice(i));
  } catch (Zypevent* e) {
    e->Cancel(false);  // reporting it would come straight back here
  } catch (...) {
  }
}

std::wstring WSA_GetHostName() {
  char name[260] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return L"Error";
  return plat::from_utf8(name);
}
