// The diagnostics console's plumbing: while open, the process's standard output and error go into
// a pipe whose text a reader thread hands to a window; closing puts the original descriptors back.
//
// Threads: Open and Close on one thread (the user-interface thread); the text callback runs on the
// reader thread.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <thread>

class CDiagConsole {
 public:
  using TextFn = std::function<void(const std::string& text)>;
  CDiagConsole() = default;
  ~CDiagConsole();
  CDiagConsole(const CDiagConsole&) = delete;
  CDiagConsole& operator=(const CDiagConsole&) = delete;

  // Where the text goes; set before Open.
  void SetTextSink(TextFn fn) { m_text = std::move(fn); }
  // Takes over descriptors 1 and 2. False (errno kept) when it could not; nothing changed then.
  bool Open();
  // Restores descriptors 1 and 2 and waits until the reader has handed over every byte.
  bool Close();
  bool IsOpen() const { return m_open; }

 private:
  void Read(int fd);
  TextFn m_text;
  bool m_open = false;
  int m_savedOut = -1, m_savedErr = -1, m_write = -1, m_stop = -1;
  std::thread m_reader;
};
