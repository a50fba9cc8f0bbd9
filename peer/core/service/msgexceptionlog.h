// MsgexceptionLog: a daily plain-text log of every event reported in the process.
//
// Files: <user data folder>/<name>/Logs/<name>_YYYYMMDD_HHMMSS.txt, named by the time the file was
// opened ("_1", "_2", ... before ".txt" when a file of that name already exists). The folder is
// not created: a log writes only where its folder has been made. A file holds at most 3000 lines,
// its closing "Rollover" line included; at that size, and at the first write on a new day, the log
// rolls over to a new file. Each line is UTF-8 ending in CR LF, at most 2048 bytes.
//
// Threads: any thread may write or report events; one lock per log covers the rollover check and
// the write, and holds a whole event entry together so entries never interleave. Startup and
// Shutdown are called by the owner, not concurrently with each other.
// Failures: writes never throw; a log that cannot open its file stays closed and writes nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "halvex/halvex.h"
#include "platform/oledate.h"
#include "platform/sync.h"

class MsgexceptionLog : public QevmsgField {
 public:
  // Local wall-clock time as an OLE date; replaceable so tests can drive day changes.
  using Clock = std::function<double()>;

  static constexpr int kMaxLines = 3000;
  static constexpr std::size_t kMaxLineBytes = 2048;  // CR LF included
  static constexpr std::size_t kPrefixBytes = 24;
  // The registration id under which reported events reach the open logs.
  static constexpr int kDeliveryId = 9999;

  explicit MsgexceptionLog(const wchar_t* logName);
  ~MsgexceptionLog() override;
  MsgexceptionLog(const MsgexceptionLog&) = delete;
  MsgexceptionLog& operator=(const MsgexceptionLog&) = delete;

  // Opens today's file under the user data folder and starts receiving reported events. Returns 1;
  // 0 when the file cannot be opened (the reason is reported as a warning event and kept in
  // GetOpenError()): the log then stays closed and receives nothing.
  int Startup();
  // Stops event delivery (no event reaches the log after it returns) and closes the file.
  void Shutdown();

  // Sets the rollover and startup prefixes to "Rollover " / "Startup " plus the formatted text
  // (narrow printf format, at most 1919 characters kept). Returns the log name.
  const wchar_t* SetFirstentryPrefix(const char* format = nullptr, ...);

  // Event delivery: writes the event to the given log, or to every started log when user is null.
  // Owns the event (deletes it), as every Halvex callback receiver does.
  static int MsgexceptionCB(int id, void* user, Zypevent* event);
  // Writes one event as an entry: first line with the time stamp, the rest indented.
  void LogfileZypeventCB(const Zypevent* event);

  // Writes a separator line; returns its length, or the line count on failure.
  int Breakpoint(const wchar_t* text = nullptr);

  int LogfileOpen(const plat::OleDateTime& time);
  int LogfileClose();
  int LogfileRollover(const plat::OleDateTime& time);
  // Writes one line (indented by 24 spaces when indent > 0); returns its length in bytes, CR LF
  // included, whether or not a file is open; indent + 1 when building the line failed.
  int LogfileWrite(int indent, const wchar_t* text);

  // Replaces the clock (an empty function restores the system's local time). The clock is called
  // under the log's lock, from any writing thread.
  void SetClock(Clock clock);

  const std::wstring& GetLogName() const { return m_strLogName; }
  std::wstring GetFilePath() const;
  std::wstring GetOpenError() const;
  bool IsOpen() const;
  int GetLineCount() const;

 private:
  plat::OleDateTime Now() const;
  // Whether the file open now must be replaced before a line written at `time`.
  bool NeedsRollover(const plat::OleDateTime& time) const;
  int WriteLine(const std::string& line, const plat::OleDateTime& now);
  std::string BuildLine(int indent, const wchar_t* text, const plat::OleDateTime& now) const;
  int ReportOpenFailure();
  // The one place that joins this log to the process's event reporting.
  bool AttachDelivery();
  void DetachDelivery();

  std::uint32_t m_nEventSinkID = 0;  // kDeliveryId while events are delivered, else 0
  std::wstring m_strBaseFolder;
  std::wstring m_strFilePath;
  std::wstring m_strLogName;
  std::wstring m_strStartupPrefix;
  std::wstring m_strRolloverPrefix;
  int m_fd = -1;  // -1 closed, -1000 after a failed open
  int m_nLineCount = 0;
  plat::OleDateTime m_timeOpen;

  bool m_bRollover = false;  // set while this log rolls over (its own marker lines skip the check)
  std::wstring m_strOpenError;
  Clock m_clock;
  mutable plat::CriticalSection m_lock;
};

// The computer's host name, or "Error" when it cannot be read.
std::wstring WSA_GetHostName();
