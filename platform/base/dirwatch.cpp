/*
 * Watches directories through one non-blocking inotify descriptor. Add registers a folder and
 * returns the descriptor number that Read later puts into each Change, and Finished and Gone
 * classify the mask of such a change. If the constructor could not open inotify, its errno is kept
 * and Add reports it.
 */
#include "platform/dirwatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plat {

std::uint32_t DirWatch::Mask() {
  return IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE | IN_DELETE_SELF |
         IN_MOVE_SELF | IN_ONLYDIR;
}

DirWatch::DirWatch() {
  m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_fd < 0) m_error = errno;
}

DirWatch::~DirWatch() {
  if (m_fd >= 0) ::close(m_fd);
}

int DirWatch::Add(const std::filesystem::path& dir, int* err) {
  if (m_fd < 0) {
    if (err) *err = m_error;
    return -1;
  }
  const int wd = ::inotify_add_watch(m_fd, dir.c_str(), Mask());
  if (wd < 0) {
    if (err) *err = errno;
    return -1;
  }
  // inotify returns the same number when a folder is added twice, so only a new number raises the
  // count.
  if (std::find(m_watches.begin(), m_watches.end(), wd) == m_watches.end()) {
    m_watches.push_back(wd);
    ++m_count;
  }
  return wd;
}

bool DirWatch::Read(std::vector<Change>& out, int* err) {
  alignas(inotify_event) char buf[16384];
  for (;;) {
    const ssize_t n = ::read(m_fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An empty queue is the normal end: the loop reads until nothing is pending, appending to
      // out.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (err) *err = errno;
      return false;
    }
    if (n == 0) return true;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event ev;
      std::memcpy(&ev, buf + at, sizeof ev);
      Change c;
      c.watch = ev.wd;
      c.mask = ev.mask;
      // ev.len includes the NUL padding after the name, so strnlen finds the real end.
      if (ev.len) c.name.assign(buf + at + sizeof ev, ::strnlen(buf + at + sizeof ev, ev.len));
      out.push_back(std::move(c));
      at += static_cast<ssize_t>(sizeof ev + ev.len);
    }
  }
}

// A lost queue may have hidden any of them.
bool DirWatch::Finished(std::uint32_t mask) {
  return (mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB | IN_Q_OVERFLOW)) != 0;
}

bool DirWatch::Gone(std::uint32_t mask) {
  return (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
}

}  // namespace plat
