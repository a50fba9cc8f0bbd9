// The daily exception log: line format, rollover by size and by day, concurrent writers, event
// entries and failures to open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "halvex/halvex.h"
#include "peer/core/service/msgexceptionlog.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Builds the wall-clock value the tests feed to a log. A date the converter rejects is recorded as
// a test failure, but the test goes on, because EXPECT_TRUE does not end it.
double Ole(int y, int mo, int d, int h, int mi, int s) {
  double v = 0;
  EXPECT_TRUE(plat::ole_from_parts(y, mo, d, h, mi, s, v));
  return v;
}

// A settable wall clock shared with the writing threads.
struct TestClock {
  // Atomic because the log may read the clock from a writing thread while the test moves it.
  std::atomic<double> now{0};
  MsgexceptionLog::Clock fn() {
    // The returned function holds a pointer to this clock, so the clock must outlive the log that
    // uses it. The tests declare the clock before the log for that reason: locals are destroyed in
    // reverse order.
    return [this] { return now.load(); };
  }
};

// Splits a log file at CR LF. Binary mode keeps the bytes as written, so the tests check the real
// line ends. A missing or empty file gives an empty list, and a last line without CR LF is
// reported and left out.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string all = ss.str();
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t end = all.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << file << ": last line has no CR LF";
      break;
    }
    std::string line = all.substr(at, end - at);
    // The split took the first CR LF pair, so a CR or LF still inside the line stands alone. For
    // example "a\nb\r\n" yields "a\nb" and fails here.
    EXPECT_EQ(std::string::npos, line.find_first_of("\r\n")) << file << ": stray line end";
    lines.push_back(std::move(line));
    at = end + 2;
  }
  return lines;
}

// The text of a line after its 24-byte prefix.
std::string Body(const std::string& line) { return line.size() > 24 ? line.substr(24) : std::string(); }
// In "12:00:09[        Main]L Rollover" the time fills columns 0 to 7, the bracketed name 8 to 21,
// and the letter stands at 22. The body must match exactly, so a marker with a custom prefix such
// as "Rollover build v3.07" does not count.
bool IsRolloverLine(const std::string& line) { return line.size() >= 24 && line[22] == 'L' && Body(line) == "Rollover"; }
// Seconds since midnight from the time at the start of a line: "04:01:02" gives 4 * 3600 + 1 * 60
// + 2 = 14462. Call it just for lines that carry a time; std::stoi throws on the blanks of an
// indented line.
int SecondsOf(const std::string& line) {
  return std::stoi(line.substr(0, 2)) * 3600 + std::stoi(line.substr(3, 2)) * 60 + std::stoi(line.substr(6, 2));
}

// A private data folder per test, with the log's folder made (the log never creates it).
class ExceptionLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char tmpl[] = "/tmp/exlog-test-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(tmpl));
    m_root = tmpl;
    ::setenv("XDG_DATA_HOME", m_root.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    // Gives the owner access back before the removal. The error_code overloads keep a failed
    // cleanup from throwing out of TearDown.
    fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_root, ec);
  }
  fs::path LogsFolder(const std::string& name) const { return m_root / "Vantelo" / name / "Logs"; }
  // Must run before Startup wherever a test expects the log to open.
  fs::path MakeLogsFolder(const std::string& name) const {
    fs::create_directories(LogsFolder(name));
    return LogsFolder(name);
  }
  std::vector<fs::path> Files(const std::string& name) const {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error_code overload a missing folder gives an empty list instead of an exception.
    for (const auto& e : fs::directory_iterator(LogsFolder(name), ec)) files.push_back(e.path());
    // The names carry date and time, so sorting them puts the oldest file first. A numbered name
    // follows its plain one, because '.' sorts before '_': "..._120009.txt" comes before
    // "..._120009_1.txt".
    std::sort(files.begin(), files.end());
    return files;
  }
  fs::path m_root;
};

}  // namespace

TEST_F(ExceptionLogTest, LineFormatTable) {
  MakeLogsFolder("Fmt");
  TestClock clock;
  // The clock stands still in this test, so each stamped line starts with the same 24 bytes and
  // whole lines can be compared.
  clock.now = Ole(2026, 3, 4, 1, 2, 3);
  MsgexceptionLog log(L"Fmt");
  log.SetClock(clock.fn());
  ASSERT_EQ(1, log.Startup());
  EXPECT_EQ((LogsFolder("Fmt") / "Fmt_20260304_010203.txt").wstring(), log.GetFilePath());

  // 8 bytes of time, 14 of bracketed thread name padded to 12, the letter and a blank: 24 in all,
  // the same width as the padding of an indented line.
  const std::string head = "01:02:03[        Main]L ";
  ASSERT_EQ(24u, head.size());
  const std::string pad(24, ' ');
  const std::wstring euro(1000, L'\u20AC');  // 3 UTF-8 bytes each
  // Indents 7 and 3 both give 24 blanks, so the value matters just as zero or not. Blanks and line
  // ends are trimmed from the end of the text but a tab stops the trimming, and line ends inside
  // it become blanks, so one call yields one line. Long text is cut to 2048 - 2 - 24 = 2022 bytes.
  // The euro case stops at 2020, since another 3-byte sign would make 2023.
  struct Case {
    int indent;
    std::wstring text;
    std::string want;  // the whole line without CR LF
  } cases[] = {
      {0, L"plain text", head + "plain text"},
      {7, L"continued", pad + "continued"},
      {0, L"trailing blanks \r\n \n", head + "trailing blanks"},
      {0, L"tab stops trimming\t  ", head + "tab stops trimming\t"},
      {0, L"one\r\nforged line", head + "one  forged line"},
      {0, L"caf\u00e9", head + "caf\xc3\xa9"},
      {0, std::wstring(3000, L'x'), head + std::string(2046 - 24, 'x')},
      {3, std::wstring(3000, L'y'), pad + std::string(2046 - 24, 'y')},
      // 1 + 673 * 3 = 2020 bytes fit; a 674th euro sign would be split, so it is left out whole.
      {0, L"a" + euro, head + "a" + plat::to_utf8(euro.substr(0, 673))},
      {0, L"", head},
  };
  int expectLines = 1;  // the Startup line
  for (const Case& c : cases) {
    const int len = log.LogfileWrite(c.indent, c.text.c_str());
    // The returned length counts the CR LF, which the expected text leaves out.
    EXPECT_EQ(static_cast<int>(c.want.size() + 2), len) << plat::to_utf8(c.text.substr(0, 40));
    ++expectLines;
  }
  // 24 bytes of prefix, 79 equal signs and CR LF make 105. The text passed in does not appear in
  // the line.
  EXPECT_EQ(105, log.Breakpoint(L"not written"));
  ++expectLines;
  log.Shutdown();

  const auto lines = ReadLines(LogsFolder("Fmt") / "Fmt_20260304_010203.txt");
  // The Startup line, ten cases and the separator: 12 lines.
  ASSERT_EQ(static_cast<std::size_t>(expectLines), lines.size());
  EXPECT_EQ(head + "Startup", lines[0]);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Shifted by one because the Startup line comes first.
    EXPECT_EQ(cases[i].want, lines[i + 1]) << "case " << i;
    EXPECT_LE(lines[i + 1].size() + 2, MsgexceptionLog::kMaxLineBytes);
  }
  EXPECT_EQ("01:02:03[        Main]B " + std::string(79, '='), lines.back());
}

TEST_F(ExceptionLogTest, PrefixesAndHostName) {
  MakeLogsFolder("Pfx");
  TestClock clock;
  clock.now = Ole(2026, 3, 4, 5, 6, 7);
  MsgexceptionLog log(L"Pfx");
  log.SetClock(clock.fn());
  // Set before Startup, which writes the first line with this prefix.
  EXPECT_STREQ(L"Pfx", log.SetFirstentryPrefix("%s v%i.%02i", "build", 3, 7));
  ASSERT_EQ(1, log.Startup());
  // Crossing midnight makes the next write roll over, so one run shows the prefix in all three
  // places: the Startup line, the closing marker of the old file and the opening marker of the new
  // one.
  clock.now = Ole(2026, 3, 5, 0, 0, 1);
  log.LogfileWrite(0, L"next day");
  log.Shutdown();
  const auto files = Files("Pfx");
  ASSERT_EQ(2u, files.size());
  const auto first = ReadLines(files[0]), second = ReadLines(files[1]);
  ASSERT_EQ(2u, first.size());
  EXPECT_EQ("Startup build v3.07", Body(first[0]));
  EXPECT_EQ("Rollover build v3.07", Body(first[1]));
  EXPECT_EQ("Rollover build v3.07", Body(second[0]));

  char host[260] = {};
  // The buffer starts zeroed and its last byte is held back, so the name is terminated even if
  // gethostname cuts it short.
  ASSERT_EQ(0, ::gethostname(host, sizeof host - 1));
  EXPECT_EQ(plat::from_utf8(host), WSA_GetHostName());
}

// A full file holds 3000 lines, its closing Rollover line included; the next line opens a new file.
TEST_F(ExceptionLogTest, RolloverAtLineLimit) {
  MakeLogsFolder("Size");
  TestClock clock;
  clock.now = Ole(2026, 7, 1, 12, 0, 0);
  MsgexceptionLog log(L"Size");
  log.SetClock(clock.fn());
  ASSERT_EQ(1, log.Startup());
  int next = 0;
  // Numbers the lines across files, so the checks below can tell whether a line was lost, repeated
  // or put in the wrong file at a rollover.
  auto write = [&] { log.LogfileWrite(0, plat::wformat(L"line %05i", next++).c_str()); };
  while (log.GetLineCount() < MsgexceptionLog::kMaxLines - 1) write();
  // 2999 lines are in the file now; the last place is kept for the closing marker.
  EXPECT_EQ(1u, Files("Size").size());

  clock.now = Ole(2026, 7, 1, 12, 0, 9);
  write();  // rolls over
  ASSERT_EQ(2u, Files("Size").size());
  EXPECT_EQ(2, log.GetLineCount());
  // Again within the same second: the new file takes a numbered name instead of reopening a full one.
  while (log.GetLineCount() < MsgexceptionLog::kMaxLines - 1) write();
  write();
  log.Shutdown();

  const auto files = Files("Size");
  ASSERT_EQ(3u, files.size());
  EXPECT_EQ("Size_20260701_120000.txt", files[0].filename());
  EXPECT_EQ("Size_20260701_120009.txt", files[1].filename());
  EXPECT_EQ("Size_20260701_120009_1.txt", files[2].filename());
  const auto a = ReadLines(files[0]), b = ReadLines(files[1]), c = ReadLines(files[2]);
  ASSERT_EQ(3000u, a.size());
  ASSERT_EQ(3000u, b.size());
  ASSERT_EQ(2u, c.size());
  EXPECT_EQ("Startup", Body(a.front()));
  // Index 0 is the Startup line, so index 2998 holds the 2998th numbered line, which is 02997. The
  // next one, 02998, must be right behind the opening marker of the second file.
  EXPECT_EQ("line 02997", Body(a[2998]));
  EXPECT_TRUE(IsRolloverLine(a.back()));
  EXPECT_EQ("12:00:09[        Main]L Rollover", a.back());
  EXPECT_TRUE(IsRolloverLine(b.front()));
  EXPECT_EQ("line 02998", Body(b[1]));
  EXPECT_TRUE(IsRolloverLine(b.back()));
  EXPECT_TRUE(IsRolloverLine(c.front()));
  // The counter has already moved past the last line written, hence the minus one.
  EXPECT_EQ(plat::format("line %05i", next - 1), Body(c.back()));
}

TEST_F(ExceptionLogTest, RolloverAtDateChange) {
  // The first case rolls after seven seconds and the second does not after nearly 24 hours: the
  // calendar date decides, not the time elapsed.
  struct Case {
    double from, to;
    bool rolls;
    const char* newName;
  } cases[] = {
      {Ole(2026, 12, 11, 23, 59, 58), Ole(2026, 12, 12, 0, 0, 5), true, "Day_20261212_000005.txt"},
      {Ole(2026, 12, 12, 0, 0, 1), Ole(2026, 12, 12, 23, 59, 59), false, nullptr},
      // Same day of the month, a month later.
      {Ole(2026, 11, 12, 8, 0, 0), Ole(2026, 12, 12, 8, 0, 0), true, "Day_20261212_080000.txt"},
      {Ole(2026, 12, 31, 23, 0, 0), Ole(2027, 1, 1, 0, 0, 0), true, "Day_20270101_000000.txt"},
  };
  for (const Case& c : cases) {
    // The cases share one log name, so files left by an earlier case would spoil the count and the
    // order of the names.
    fs::remove_all(LogsFolder("Day"));
    MakeLogsFolder("Day");
    TestClock clock;
    clock.now = c.from;
    MsgexceptionLog log(L"Day");
    log.SetClock(clock.fn());
    ASSERT_EQ(1, log.Startup());
    log.LogfileWrite(0, L"before");
    clock.now = c.to;
    log.LogfileWrite(0, L"after");
    log.Shutdown();
    const auto files = Files("Day");
    ASSERT_EQ(c.rolls ? 2u : 1u, files.size()) << c.to;
    const auto old = ReadLines(files[0]);
    if (!c.rolls) {
      // Without a rollover the new line is simply the last one of the single file.
      EXPECT_EQ("after", Body(old.back()));
      continue;
    }
    EXPECT_EQ(c.newName, files[1].filename());
    // Startup, "before" and the closing marker. The line that caused the rollover must not be in
    // the old file.
    ASSERT_EQ(3u, old.size());
    EXPECT_EQ("before", Body(old[1]));
    EXPECT_TRUE(IsRolloverLine(old[2]));
    const auto now = ReadLines(files[1]);
    ASSERT_EQ(2u, now.size());
    EXPECT_TRUE(IsRolloverLine(now[0]));
    EXPECT_EQ("after", Body(now[1]));
    // The opening marker and the line that caused the rollover must show the same time.
    EXPECT_EQ(now[1].substr(0, 8), now[0].substr(0, 8));
  }
}

// Rolling over into a folder that has gone leaves the log closed; later writes are skipped quietly.
TEST_F(ExceptionLogTest, FailedRolloverLeavesLogClosed) {
  MakeLogsFolder("Gone");
  TestClock clock;
  clock.now = Ole(2026, 5, 5, 22, 0, 0);
  MsgexceptionLog log(L"Gone");
  log.SetClock(clock.fn());
  ASSERT_EQ(1, log.Startup());
  const fs::path moved = m_root / "moved";
  // Moving the folder does not disturb the file already open in it, so the closing marker can
  // still be written there. Opening the next file by its path then fails.
  fs::rename(LogsFolder("Gone"), moved);
  clock.now = Ole(2026, 5, 6, 0, 0, 1);
  // The length is returned as if the line had been written: 24 bytes of prefix, 5 of text and CR
  // LF. A caller cannot tell from it that the line was dropped; IsOpen tells.
  EXPECT_EQ(24 + 5 + 2, log.LogfileWrite(0, L"after"));
  EXPECT_FALSE(log.IsOpen());
  EXPECT_FALSE(log.GetOpenError().empty());
  EXPECT_EQ(24 + 5 + 2, log.LogfileWrite(0, L"later"));
  log.Shutdown();
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(moved)) left.push_back(e.path());
  ASSERT_EQ(1u, left.size());
  const auto lines = ReadLines(left[0]);
  // Just the Startup line and the closing marker: neither "after" nor "later" reached the old
  // file.
  ASSERT_EQ(2u, lines.size());
  EXPECT_TRUE(IsRolloverLine(lines[1]));
}

namespace {
// Collects the text of reported events. The mutex guards the list between the callback and the
// test that reads or clears it.
struct Captured {
  std::mutex mutex;
  std::vector<std::wstring> texts;
};
// A receiver owns the event it is given, so the text is stored before the event is deleted. The
// user pointer is the Captured object named at registration, which must outlive that registration.
int CaptureCB(int, void* user, Zypevent* e) {
  auto* c = static_cast<Captured*>(user);
  std::lock_guard<std::mutex> lock(c->mutex);
  c->texts.push_back(e->Format());
  delete e;
  return 1;
}
}  // namespace

// Reported events reach the log through the Halvex receivers: one entry per event, the time stamp
// on its first line only.
TEST_F(ExceptionLogTest, EventEntries) {
  MakeLogsFolder("Ev");
  TestClock clock;
  clock.now = Ole(2026, 8, 9, 10, 11, 12);
  MsgexceptionLog log(L"Ev");
  log.SetClock(clock.fn());
  ASSERT_EQ(1, log.Startup());

  const std::string head = "10:11:12[        Main]L ";
  const std::string pad(24, ' ');
  // With a module, the details follow on indented lines. Without one, the first detail joins the
  // label, as in "Info:  HRESULT: [7]". The Advice label appears once, before the first advice.
  // The last event has no content and must add no line at all.
  struct Case {
    Zypevent* event;
    std::vector<std::string> want;
  } cases[] = {
      {Zypevent::MakeEvent(Zypevent::kError)->Module_(L"Mod::Fn(%i)", 3)->Message(L"first")->Message(L"second"),
       {head + "Error: Mod::Fn(3)", pad + "first", pad + "second"}},
      {Zypevent::MakeEvent(Zypevent::kWarning)->Message(L"a\tb")->Message(L"c"),
       {head + "Warning:      a      b", pad + "c"}},
      {Zypevent::MakeEvent(Zypevent::kError)->Module_(L"M")->HResult(-5),
       {head + "Error: M", pad + "HRESULT: [-5]"}},
      {Zypevent::MakeEvent(Zypevent::kInfo)->HResult(7), {head + "Info:  HRESULT: [7]"}},
      {Zypevent::MakeEvent(Zypevent::kDebug)->Module_(L"D")->Advice(L"try this")->Advice(L"or that"),
       {head + "Debug: D", pad + "       Advice: try this", pad + "or that"}},
      {Zypevent::MakeEvent(Zypevent::kTrace)->Advice(L"only advice"), {head + "       Advice: only advice"}},
      {Zypevent::MakeEvent(Zypevent::kError), {}},
  };
  std::vector<std::string> want{head + "Startup"};
  for (Case& c : cases) {
    // Hands the event to the receivers, which delete it; the pointer must not be used afterwards.
    c.event->Cancel(true);
    want.insert(want.end(), c.want.begin(), c.want.end());
  }
  // A null event must add nothing, which the comparison below confirms.
  log.LogfileZypeventCB(nullptr);
  const fs::path file = Files("Ev").at(0);
  // Read while the log is still open, so the entries must reach the file without waiting for
  // Shutdown.
  EXPECT_EQ(want, ReadLines(file));

  log.Shutdown();
  // Reported with no log started: the file must stay as it was.
  Zypevent::MakeEvent(Zypevent::kError)->Module_(L"after shutdown")->Cancel(true);
  EXPECT_EQ(want, ReadLines(file));
}

// Two logs share the one receiver registration: each gets every event, and shutting one down
// leaves the other receiving.
TEST_F(ExceptionLogTest, TwoLogsShareDelivery) {
  MakeLogsFolder("One");
  MakeLogsFolder("Two");
  // Held by pointer so that the test can destroy this log while the other keeps running.
  auto one = std::make_unique<MsgexceptionLog>(L"One");
  MsgexceptionLog two(L"Two");
  ASSERT_EQ(1, one->Startup());
  ASSERT_EQ(1, two.Startup());
  Zypevent::MakeEvent(Zypevent::kError)->Module_(L"both")->Cancel(true);
  // Destroyed without a call to Shutdown, so the destructor itself has to end the delivery to this
  // log and leave the shared registration to the other.
  one.reset();
  Zypevent::MakeEvent(Zypevent::kError)->Module_(L"two only")->Cancel(true);
  two.Shutdown();
  const auto a = ReadLines(Files("One").at(0)), b = ReadLines(Files("Two").at(0));
  ASSERT_EQ(2u, a.size());
  EXPECT_EQ("Error: both", Body(a[1]));
  ASSERT_EQ(3u, b.size());
  EXPECT_EQ("Error: both", Body(b[1]));
  EXPECT_EQ("Error: two only", Body(b[2]));
}

// Events reported on another thread while logs start and end: no delivery runs into a destroyed
// log, and nothing is written after Shutdown returns.
TEST_F(ExceptionLogTest, ShutdownWaitsForDeliveries) {
  MakeLogsFolder("Churn");
  std::atomic<bool> stop{false};
  // Reports without pause, so that starts, shutdowns and destructions below are likely to meet a
  // delivery in progress.
  std::thread reporter([&] {
    while (!stop) Zypevent::MakeEvent(Zypevent::kError)->Module_(L"churn")->Cancel(true);
  });
  TestClock clock;
  clock.now = Ole(2026, 4, 4, 4, 4, 4);
  for (int round = 0; round < 100; ++round) {
    auto log = std::make_unique<MsgexceptionLog>(L"Churn");
    log->SetClock(clock.fn());
    ASSERT_EQ(1, log->Startup());
    // The clock stands still, so later rounds find the name taken and get a numbered one. The path
    // therefore has to come from the log itself.
    const fs::path file = log->GetFilePath();
    log->Shutdown();
    // Taken once Shutdown has returned; from here on the file must not grow, although the other
    // thread goes on reporting.
    const auto size = fs::file_size(file);
    log.reset();
    // An event from this thread as well, after the log is destroyed, so at least one report surely
    // falls between the two size checks.
    Zypevent::MakeEvent(Zypevent::kError)->Module_(L"after")->Cancel(true);
    EXPECT_EQ(size, fs::file_size(file));
  }
  stop = true;
  reporter.join();
}

// Eight threads report events while the log rolls over many times: every entry lands whole, once,
// in the file that was open at its time stamp, and no file passes the line limit.
TEST_F(ExceptionLogTest, EightThreadsThroughRollovers) {
  MakeLogsFolder("Mt");
  // The clock advances one second every 50 readings, so lines carry increasing times and every
  // file gets its own name.
  std::atomic<std::uint64_t> reads{0};
  const double base = Ole(2026, 2, 3, 4, 0, 0);
  MsgexceptionLog log(L"Mt");
  // Integer division makes the steps: readings 0 to 49 give 04:00:00, and reading 120 gives 120 /
  // 50 = 2 seconds later. One second is 1/86400 of an OLE date. The counter is atomic, so no step
  // is lost or repeated between threads.
  log.SetClock([&] { return base + static_cast<double>(reads++ / 50) / 86400.0; });
  ASSERT_EQ(1, log.Startup());

  constexpr int kThreads = 8, kEach = 1000;  // 2 lines an entry: 16,000 lines, 5 rollovers
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i)
        Zypevent::MakeEvent(Zypevent::kInfo)->Module_(L"T%i E%05i", t, i)->Message(L"body %i %05i", t, i)->Cancel(true);
    });
  for (auto& th : threads) th.join();
  log.Shutdown();

  const auto files = Files("Mt");
  // A full file holds 2998 event lines besides its first and last line. Five of them take 14,990
  // of the 16,000 lines, so a sixth file is needed.
  ASSERT_GE(files.size(), 6u);
  std::map<int, int> nextOf;  // thread -> next entry number expected
  // Kept across files, so an entry with rollover markers between its two lines would still be
  // matched up.
  std::string pendingBody;    // the continuation line the previous module line calls for
  int lastSeconds = -1, entries = 0;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const auto lines = ReadLines(files[f]);
    ASSERT_LE(lines.size(), 3000u) << files[f];
    const std::string name = files[f].filename().string();  // Mt_20260203_HHMMSS.txt
    // In the name the time starts at column 12: "Mt_" takes 3 characters, the date 8 and the
    // underscore 1.
    const int opened = std::stoi(name.substr(12, 2)) * 3600 + std::stoi(name.substr(14, 2)) * 60 +
                       std::stoi(name.substr(16, 2));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(f == 0 ? "Startup" : "Rollover", Body(lines.front()));
    // Each file but the last must have been closed because it was full.
    if (f + 1 < files.size()) {
      EXPECT_EQ(3000u, lines.size());
      EXPECT_TRUE(IsRolloverLine(lines.back()));
    }
    for (const std::string& line : lines) {
      // Continuation lines start with blanks and carry no time, so they are left out of the time
      // checks.
      if (line[0] != ' ') {
        const int s = SecondsOf(line);
        EXPECT_GE(s, opened) << name << ": " << line;
        // The last time is not reset between files, so times must not go back across a rollover
        // either.
        EXPECT_GE(s, lastSeconds) << name << ": " << line;
        lastSeconds = s;
      }
      // Checked before the pending body, so that markers are not taken for part of an entry.
      if (IsRolloverLine(line) || Body(line) == "Startup") continue;
      if (!pendingBody.empty()) {
        // The body must follow its own module line directly; a line from another thread in between
        // fails here.
        ASSERT_EQ(std::string(24, ' ') + pendingBody, line) << name;
        pendingBody.clear();
        continue;
      }
      int t = -1, i = -1;
      // %d reads the zero-padded number as decimal, where %i would take the leading zeros for
      // octal.
      ASSERT_EQ(2, std::sscanf(Body(line).c_str(), "Info:  T%d E%d", &t, &i)) << name << ": " << line;
      // A thread not seen before starts at 0 in the map. Each thread's entries must come in the
      // order it reported them, so a lost or doubled entry shows as a wrong number.
      EXPECT_EQ(nextOf[t], i) << "thread " << t;
      nextOf[t] = i + 1;
      pendingBody = plat::format("body %i %05i", t, i);
      ++entries;
    }
  }
  // The last entry must have its body too.
  EXPECT_TRUE(pendingBody.empty());
  EXPECT_EQ(kThreads * kEach, entries);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(kEach, nextOf[t]) << "thread " << t;
}

// A log that cannot open its file says why, reports it, stays closed and never crashes.
TEST_F(ExceptionLogTest, UnwritableFolderFailsClearly) {
  Captured captured;
  // A second receiver, for warnings alone, catches the report that a failed Startup makes.
  ASSERT_TRUE(Zypevent::Register4Zypevents(4242, &CaptureCB, 1u << Zypevent::kWarning, &captured));
  struct Case {
    const wchar_t* name;
    // Prepares the disk for the case. Where it does nothing, either the folder is missing or the
    // name itself must be refused.
    std::function<void(const fs::path& logs)> prepare;
    const char* reason;
  } cases[] = {
      {L"Missing", [](const fs::path&) {}, "No such file or directory"},
      {L"NotDir",
       [](const fs::path& logs) {
         fs::create_directories(logs.parent_path());
         // A plain file takes the place of the Logs folder, so the path leads through something
         // that is not a directory.
         std::ofstream(logs) << "a file where the folder should be";
       },
       "Not a directory"},
      {L"a/b", [](const fs::path&) {}, "not a plain file name"},
      {L"..", [](const fs::path&) {}, "not a plain file name"},
      {L"", [](const fs::path&) {}, "not a plain file name"},
  };
  for (const Case& c : cases) {
    const std::string name = plat::to_utf8(c.name);
    c.prepare(LogsFolder(name));
    {
      std::lock_guard<std::mutex> lock(captured.mutex);
      // Each case must count its own warning, not those of earlier cases.
      captured.texts.clear();
    }
    MsgexceptionLog log(c.name);
    EXPECT_EQ(0, log.Startup()) << name;
    EXPECT_FALSE(log.IsOpen());
    const std::string why = plat::to_utf8(log.GetOpenError());
    EXPECT_NE(std::string::npos, why.find(c.reason)) << name << ": " << why;
    {
      std::lock_guard<std::mutex> lock(captured.mutex);
      ASSERT_EQ(1u, captured.texts.size()) << name;
      EXPECT_NE(std::wstring::npos, captured.texts[0].find(L"not opened")) << name;
    }
    // The closed log still returns the lengths the lines would have had: 30 here and 105 for the
    // separator.
    EXPECT_EQ(24 + 4 + 2, log.LogfileWrite(0, L"lost"));
    EXPECT_EQ(105, log.Breakpoint());
    Zypevent::MakeEvent(Zypevent::kError)->Module_(L"nobody logs this")->Cancel(true);
    log.Shutdown();
  }
  if (::geteuid() != 0) {  // the superuser writes through folder permissions
    const fs::path logs = MakeLogsFolder("ReadOnly");
    // The folder can be listed and entered but no file can be created in it.
    fs::permissions(logs, fs::perms::owner_read | fs::perms::owner_exec);
    MsgexceptionLog log(L"ReadOnly");
    EXPECT_EQ(0, log.Startup());
    EXPECT_NE(std::wstring::npos, log.GetOpenError().find(L"Permission denied"));
  }
  // The registration holds the address of a local object, so it must end before that object does.
  Zypevent::Unregister4Zypevents(4242);
  std::error_code ec;
  // The name "a/b" must be refused before anything is created on disk.
  EXPECT_FALSE(fs::exists(m_root / "Vantelo" / "a", ec));
  EXPECT_TRUE(Files("Missing").empty());
}
