/*
 * Diverts descriptors 1 and 2 into a pipe and reads it on a second thread until closed. Open saves
 * the originals, redirects, then starts the reader; Close restores them, signals the reader
 * through an eventfd and joins it. The reader owns the pipe's read end and closes it itself.
 */
#include "app/shell/diagconsole.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

CDiagConsole::~CDiagConsole() {
  if (m_open) Close();
}

bool CDiagConsole::Open() {
  if (m_open) return true;
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return false;
  // Text buffered before the switch still belongs to the original output.
  std::fflush(stdout);
  std::fflush(stderr);
  // The minimum of 3 keeps the saved copies clear of the standard descriptors.
  m_savedOut = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  m_savedErr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (m_savedOut < 0 || m_savedErr < 0 || ::dup2(p[1], 1) < 0 || ::dup2(p[1], 2) < 0) {
    // The clean-up calls below may overwrite errno.
    const int err = errno;
    if (m_savedOut >= 0) ::dup2(m_savedOut, 1), ::close(m_savedOut);
    if (m_savedErr >= 0) ::dup2(m_savedErr, 2), ::close(m_savedErr);
    m_savedOut = m_savedErr = -1;
    ::close(p[0]);
    ::close(p[1]);
    errno = err;
    return false;
  }
  m_write = p[1];
  // Must exist before the reader starts, as the reader polls it.
  m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ::fcntl(p[0], F_SETFL, ::fcntl(p[0], F_GETFL) | O_NONBLOCK);
  m_reader = std::thread([this, fd = p[0]] { Read(fd); });
  m_open = true;
  return true;
}

bool CDiagConsole::Close() {
  if (!m_open) return true;
  std::fflush(stdout);
  std::fflush(stderr);
  bool ok = ::dup2(m_savedOut, 1) >= 0;
  ok = ::dup2(m_savedErr, 2) >= 0 && ok;
  ::close(m_savedOut);
  ::close(m_savedErr);
  ::close(m_write);
  // A child may still hold a write end: the reader takes what is written so far and stops.
  const std::uint64_t one = 1;
  if (m_stop < 0 || ::write(m_stop, &one, sizeof one) != sizeof one) ok = false;
  m_savedOut = m_savedErr = m_write = -1;
  // The reader may still poll m_stop, so join before closing it.
  if (m_reader.joinable()) m_reader.join();
  if (m_stop >= 0) ::close(m_stop);
  m_stop = -1;
  m_open = false;
  return ok;
}

void CDiagConsole::Read(int fd) {
  char buf[4096];
  bool stopping = false;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // Runs on the reader thread; a chunk can end inside a multibyte character.
      if (m_text) m_text(std::string(buf, static_cast<std::size_t>(n)));
      continue;
    }
    // Zero means every write end is closed; EAGAIN means the pipe is empty for now.
    if (n == 0 || stopping || (errno != EAGAIN && errno != EINTR)) break;
    pollfd p[2] = {{fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
    if (::poll(p, m_stop >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) break;
    if (p[1].revents & POLLIN) stopping = true;  // one more read takes what is left
  }
  ::close(fd);
}
