/*
 * Runs completion-based I/O over epoll for sockets, pipes and ttys. An operation is tried at once
 * in the caller's thread when nothing is queued ahead of it in its direction; otherwise it waits
 * in its descriptor's queue, which the port's epoll thread drains when the descriptor turns ready.
 * Outcomes go into the caller's record and then into the port's packet queue, from which Get hands
 * them out while fewer threads run than the concurrency limit allows. A process-wide registry maps
 * descriptor numbers to entries, and it is shared by the ports. Locks nest in the order registry,
 * entry, then iomutex or qmutex, and those last two are not held together.
 */
#include "platform/iocp.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

std::uint32_t io_error_from_errno(int err, bool local_link) {
  switch (err) {
    case 0: return kErrSuccess;
    case ENOENT: return kErrFileNotFound;
    case EACCES:
    case EPERM: return kErrAccessDenied;
    case EBADF: return kErrInvalidHandle;
    case ENOMEM:
    case ENOBUFS: return kErrNotEnoughMemory;
    case EINVAL: return kErrInvalidParameter;
    case EOPNOTSUPP: return kErrNotSupported;
    case EPIPE:
    case ECONNRESET: return local_link ? kErrBrokenPipe : kErrNetnameDeleted;
    case ETIMEDOUT: return kErrSemTimeout;
    case ECANCELED: return kErrOperationAborted;
    case EIO: return kErrIoDevice;
    case ECONNREFUSED: return kErrConnectionRefused;
    case ENETUNREACH: return kErrNetworkUnreachable;
    case EHOSTUNREACH: return kErrHostUnreachable;
    case ECONNABORTED: return kErrConnectionAborted;
    case EADDRINUSE: return kErrAddressInUse;
    case EADDRNOTAVAIL: return kErrAddressNotAvailable;
    case ENOTCONN: return kErrNotConnected;
    // EMFILE, which is 24 on Linux, comes back as 0x20000018, so the errno can still be read from
    // the low bits.
    default: return kErrErrnoBase | static_cast<std::uint32_t>(err);
  }
}

namespace detail {

enum class OpKind { Read, Write, Accept, Connect, WaitReadable };

// One requested operation, copied by value between the queues. It owns neither the record nor the
// data buffer, so both must outlive it; the connect address is a copy of its own.
struct Op {
  OpKind kind = OpKind::Read;
  Overlapped* record = nullptr;
  char* buffer = nullptr;
  std::uint32_t count = 0;
  // Kept across tries: a write of 10000 bytes that stalls after 4096 resumes at offset 4096 with
  // 5904 left.
  std::uint32_t done = 0;     // bytes written so far (writes)
  bool started = false;       // connect() issued
  sockaddr_storage address{};
  socklen_t length = 0;
};

// One association of a descriptor with a port, shared by the registry, the port's entries map and
// the threads at work on it. A thread that looked it up earlier may still hold it after it was
// removed, which is why dead is checked under the mutex.
struct FdEntry {
  int fd = -1;
  std::uintptr_t key = 0;
  // The epoll tag, used instead of fd because numbers are reused. An event fetched just before a
  // close finds no entry under its old id, so it cannot reach a newer association of the same
  // number.
  std::uint64_t id = 0;
  bool is_socket = false;
  bool local_link = false;
  // The identity of the open object, compared in Associate to tell a repeated association from a
  // number that now names something else.
  dev_t dev = 0;
  ino_t ino = 0;
  // Weak, because the port's entries map owns this entry and a strong pointer back would keep both
  // alive in a cycle.
  std::weak_ptr<PortCore> port;

  std::mutex mutex;
  bool dead = false;  // closed, or its port went away
  std::deque<Op> in;  // reads, accepts, readiness waits
  std::deque<Op> out; // writes, connects
};

// The state behind a CompletionPort. It may outlive that object, since threads in Get and running
// slots hold references, so closed is what tells that the port has ended. The packet queue,
// active, waiting and closed belong to qmutex; the epoll thread's setup, stopping, next_id and
// entries belong to iomutex.
struct PortCore {
  explicit PortCore(std::uint32_t c) : concurrency(c) {}

  const std::uint32_t concurrency;

  mutable std::mutex qmutex;
  std::condition_variable qcv;
  std::deque<Completion> queue;
  // Threads holding a packet they have not finished with. Get raises it, and release_slot lowers
  // it when the thread comes back or ends.
  std::uint32_t active = 0;
  std::size_t waiting = 0;
  bool closed = false;

  std::mutex iomutex;
  int epfd = -1;
  int wakefd = -1;
  std::thread thread;
  bool stopping = false;
  std::uint64_t next_id = 1;  // 0 is the wake descriptor's tag
  std::unordered_map<std::uint64_t, std::shared_ptr<FdEntry>> entries;

  bool post(const Completion& c) {
    {
      std::lock_guard<std::mutex> lk(qmutex);
      if (closed)
        return false;
      queue.push_back(c);
    }
    qcv.notify_one();
    return true;
  }

  bool is_closed() const {
    std::lock_guard<std::mutex> lk(qmutex);
    return closed;
  }

  // Gives back a running slot. A packet may have been held up by the limit alone, its post's
  // wake-up already spent, so a waiter is woken again here; without that it could sleep on with
  // work queued.
  void release_slot() {
    bool wake;
    {
      std::lock_guard<std::mutex> lk(qmutex);
      if (active > 0)
        --active;
      wake = !queue.empty();
    }
    if (wake)
      qcv.notify_one();
  }

  std::uint32_t start_thread_locked();
  void run();
  void shutdown();
};

namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<int, std::shared_ptr<FdEntry>> fds;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: descriptors may be closed during exit
  return *r;
}

std::shared_ptr<FdEntry> lookup(int fd) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lk(r.mutex);
  auto it = r.fds.find(fd);
  return it == r.fds.end() ? nullptr : it->second;
}

// The thread's running slot: held from a returned completion until the thread's next Get or end.
struct RunningSlot {
  // Keeps the core alive until the slot is returned, even if the port object is destroyed while
  // this thread still handles its packet.
  std::shared_ptr<PortCore> core;
  void release() {
    if (core) {
      core->release_slot();
      core.reset();
    }
  }
  ~RunningSlot() { release(); }
};
thread_local RunningSlot t_slot;

// Writes to a pipe or tty must not raise SIGPIPE in the process; sockets use MSG_NOSIGNAL.
ssize_t write_no_sigpipe(int fd, const void* buf, std::size_t n) {
  // A failed write raises SIGPIPE for the calling thread, so blocking it here makes it pending
  // instead of delivered. It has to be taken off before the old mask returns, or it would be
  // delivered then. One that was pending beforehand came from elsewhere and is left in place.
  sigset_t pipe_set, old_mask, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
  ssize_t r = ::write(fd, buf, n);
  // The signal calls below may change errno, and the caller decides between retry, wait and
  // failure by the write's value.
  const int saved = errno;
  if (r < 0 && saved == EPIPE && !was_pending) {
    timespec zero{};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved;
  return r;
}

bool is_accept_retry(int err) {
  // Errors of a connection that died in the backlog: the listener itself is fine.
  switch (err) {
    case EINTR: case ECONNABORTED: case EPROTO: case ENETDOWN: case ENOPROTOOPT:
    case EHOSTDOWN: case ENONET: case EHOSTUNREACH: case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

// WouldBlock leaves the operation at the head of its queue, so later ones of the same direction
// cannot overtake it.
enum class Attempt { Done, WouldBlock };

// One try of op on e (entry lock held). On Done, err and bytes hold the outcome.
Attempt attempt(FdEntry& e, Op& op, std::uint32_t& err, std::uint32_t& bytes) {
  err = 0;
  bytes = 0;
  switch (op.kind) {
    case OpKind::Read: {
      for (;;) {
        ssize_t n = e.is_socket ? ::recv(e.fd, op.buffer, op.count, MSG_DONTWAIT)
                                : ::read(e.fd, op.buffer, op.count);
        if (n >= 0) {
          // Zero bytes also ends the operation, without an error: the end of the stream.
          bytes = static_cast<std::uint32_t>(n);
          return Attempt::Done;
        }
        if (errno == EINTR)
          continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
          return Attempt::WouldBlock;
        err = io_error_from_errno(errno, e.local_link);
        return Attempt::Done;
      }
    }
    case OpKind::Write: {
      while (op.done < op.count) {
        const char* p = op.buffer + op.done;
        const std::size_t left = op.count - op.done;
        ssize_t n = e.is_socket ? ::send(e.fd, p, left, MSG_DONTWAIT | MSG_NOSIGNAL)
                                : write_no_sigpipe(e.fd, p, left);
        // A short write is not an outcome yet. The loop goes on until all bytes are written, the
        // descriptor would block or an error ends it, and then the bytes already written are
        // reported along with the error.
        if (n > 0) {
          op.done += static_cast<std::uint32_t>(n);
          continue;
        }
        if (n < 0 && errno == EINTR)
          continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
          return Attempt::WouldBlock;
        err = n < 0 ? io_error_from_errno(errno, e.local_link) : kErrIoDevice;
        bytes = op.done;
        return Attempt::Done;
      }
      bytes = op.done;
      return Attempt::Done;
    }
    case OpKind::Accept: {
      for (;;) {
        int a = ::accept4(e.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (a >= 0) {
          op.record->AcceptedFd = a;
          return Attempt::Done;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
          return Attempt::WouldBlock;
        if (is_accept_retry(errno))
          continue;
        err = io_error_from_errno(errno, e.local_link);
        return Attempt::Done;
      }
    }
    case OpKind::Connect: {
      // The first try issues the connect; later tries ask whether it has finished. The flag is
      // stored in the operation, so a queued connect is not issued a second time.
      if (!op.started) {
        op.started = true;
        int r = ::connect(e.fd, reinterpret_cast<const sockaddr*>(&op.address), op.length);
        if (r == 0)
          return Attempt::Done;
        if (errno == EINPROGRESS || errno == EINTR)  // EINTR: the connect goes on asynchronously
          return Attempt::WouldBlock;
        // On a non-blocking local socket, EAGAIN means the listener's backlog is full. No connect
        // is under way to wait for, so it ends as a busy pipe.
        err = errno == EAGAIN ? kErrPipeBusy : io_error_from_errno(errno, e.local_link);
        return Attempt::Done;
      }
      pollfd p{e.fd, POLLOUT, 0};
      if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLOUT | POLLERR | POLLHUP)))
        return Attempt::WouldBlock;
      // Becoming writable does not tell success from failure. SO_ERROR holds the connect's result,
      // and 0 translates to kErrSuccess.
      int so_error = 0;
      socklen_t len = sizeof(so_error);
      if (::getsockopt(e.fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0)
        so_error = errno;
      err = io_error_from_errno(so_error, e.local_link);
      return Attempt::Done;
    }
    case OpKind::WaitReadable: {
      pollfd p{e.fd, POLLIN | POLLRDHUP, 0};
      // Hang-up and error count as ready too, so that a waiter learns of a peer that left; the
      // read that follows shows which it was.
      if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)))
        return Attempt::WouldBlock;
      return Attempt::Done;
    }
  }
  return Attempt::WouldBlock;
}

// Records the outcome in the record and queues its completion. False when the port is gone.
bool complete(PortCore* port, FdEntry& e, Op& op, std::uint32_t err, std::uint32_t bytes) {
  // The record is filled in before the packet is posted, since another thread may take the packet
  // at once and reuse or free the record. After a successful post it must not be touched, and the
  // test below reads it just when posting failed.
  op.record->Internal = err;
  op.record->InternalHigh = bytes;
  bool posted = port && port->post(Completion{e.key, bytes, op.record, err});
  if (!posted && op.kind == OpKind::Accept && op.record->AcceptedFd >= 0 && err == 0) {
    ::close(op.record->AcceptedFd);  // nobody will ever learn of it
    op.record->AcceptedFd = -1;
  }
  return posted;
}

// Completes operations from the head until one would block or none is left; the entry lock must be
// held. Epoll reports edges, so stopping early with work still possible could leave the rest
// waiting for an event that does not come.
void drain_queue(PortCore* port, FdEntry& e, std::deque<Op>& q) {
  while (!q.empty()) {
    std::uint32_t err, bytes;
    if (attempt(e, q.front(), err, bytes) == Attempt::WouldBlock)
      return;
    // The head was tried in place so that its progress stays in the queue; it is copied out here
    // because pop_front destroys it.
    Op op = q.front();
    q.pop_front();
    complete(port, e, op, err, bytes);
  }
}

// Takes every outstanding operation off e (entry lock held) and completes it as aborted.
void abort_all(PortCore* port, FdEntry& e) {
  // Reads, accepts and waits complete first, then writes and connects, each group in the order
  // issued. A write stopped after 4096 of 10000 bytes reports 4096. With a null port the records
  // are still marked, but no packet is queued.
  std::deque<Op> ops;
  ops.swap(e.in);
  for (Op& op : e.out)
    ops.push_back(op);
  e.out.clear();
  for (Op& op : ops)
    complete(port, e, op, kErrOperationAborted, op.kind == OpKind::Write ? op.done : 0);
}

// Common path of the io_ functions. The try and the queueing happen under one entry lock, so an
// edge arriving between them is handled by the epoll thread after the operation is in the queue
// and is not lost.
std::uint32_t submit(int fd, Op op, bool input) {
  if (!op.record)
    return kErrInvalidParameter;
  std::shared_ptr<FdEntry> e = lookup(fd);
  if (!e)
    return kErrInvalidHandle;
  std::lock_guard<std::mutex> lk(e->mutex);
  std::shared_ptr<PortCore> port = e->port.lock();
  // The core can still be locked after its port was destroyed, as a running slot may hold it, so
  // closed is checked as well.
  if (e->dead || !port || port->is_closed())
    return kErrInvalidHandle;
  op.record->Internal = kErrIoPending;
  op.record->InternalHigh = 0;
  if (op.kind == OpKind::Accept)
    op.record->AcceptedFd = -1;
  std::deque<Op>& q = input ? e->in : e->out;
  // Trying at once is required, not just quicker: data that arrived earlier has already used up
  // its edge and may raise no further event. With others queued, the operation goes behind them to
  // keep the order.
  if (q.empty()) {
    std::uint32_t err, bytes;
    if (attempt(*e, op, err, bytes) == Attempt::Done)
      return complete(port.get(), *e, op, err, bytes) ? 0 : kErrInvalidHandle;
  }
  q.push_back(op);
  return 0;
}

}  // namespace

// Called with iomutex held. The epoll thread starts with the first association, so a port used for
// posts alone has none. On failure, what was opened is closed again and a later association can
// retry.
std::uint32_t PortCore::start_thread_locked() {
  if (epfd >= 0)
    return 0;
  int ep = ::epoll_create1(EPOLL_CLOEXEC);
  if (ep < 0)
    return io_error_from_errno(errno);
  int wk = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wk < 0) {
    std::uint32_t err = io_error_from_errno(errno);
    ::close(ep);
    return err;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = 0;
  if (::epoll_ctl(ep, EPOLL_CTL_ADD, wk, &ev) != 0) {
    std::uint32_t err = io_error_from_errno(errno);
    ::close(wk);
    ::close(ep);
    return err;
  }
  // Set before the thread starts, because run reads both descriptors.
  epfd = ep;
  wakefd = wk;
  try {
    thread = std::thread([this] { run(); });
  } catch (...) {
    ::close(wk);
    ::close(ep);
    epfd = wakefd = -1;
    return kErrNotEnoughMemory;
  }
  return 0;
}

void PortCore::run() {
  epoll_event events[64];
  for (;;) {
    int n = ::epoll_wait(epfd, events, 64, -1);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return;  // the epoll descriptor is unusable; nothing sensible is left to do
    }
    for (int i = 0; i < n; ++i) {
      // epoll_event is packed: its 64-bit data field is misaligned, so copy it out before use.
      const std::uint64_t key = events[i].data.u64;
      if (key == 0) {
        std::uint64_t v;
        // Empties the counter; the eventfd is non-blocking, so the read fails once it is zero and
        // the loop ends.
        while (::read(wakefd, &v, sizeof v) > 0) {
        }
        std::lock_guard<std::mutex> lk(iomutex);
        if (stopping)
          return;
        continue;
      }
      std::shared_ptr<FdEntry> e;
      {
        std::lock_guard<std::mutex> lk(iomutex);
        auto it = entries.find(key);
        if (it != entries.end())
          e = it->second;
      }
      if (!e)
        continue;
      std::lock_guard<std::mutex> lk(e->mutex);
      if (e->dead)
        continue;
      // Both directions are tried whatever the event says, since a try that is not ready just
      // reports WouldBlock.
      drain_queue(this, *e, e->in);
      drain_queue(this, *e, e->out);
    }
  }
}

void PortCore::shutdown() {
  {
    // Closing comes first: from here posts fail and waiters return, so operations finishing during
    // the steps below queue nothing. Packets not yet taken are dropped.
    std::lock_guard<std::mutex> lk(qmutex);
    closed = true;
    queue.clear();
  }
  qcv.notify_all();

  std::unordered_map<std::uint64_t, std::shared_ptr<FdEntry>> gone;
  {
    std::lock_guard<std::mutex> lk(iomutex);
    stopping = true;
    gone.swap(entries);
  }
  // Joined without iomutex, which the thread needs in order to see stopping. After the join, no
  // event handling runs alongside the cleanup below.
  if (thread.joinable()) {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(wakefd, &one, sizeof one);
    thread.join();
  }
  for (auto& [id, e] : gone) {
    {
      Registry& r = registry();
      std::lock_guard<std::mutex> lk(r.mutex);
      auto it = r.fds.find(e->fd);
      // The number may since have been associated anew, perhaps with another port; that entry must
      // stay.
      if (it != r.fds.end() && it->second == e)
        r.fds.erase(it);
    }
    std::lock_guard<std::mutex> lk(e->mutex);
    e->dead = true;
    e->in.clear();
    e->out.clear();
    if (epfd >= 0)
      ::epoll_ctl(epfd, EPOLL_CTL_DEL, e->fd, nullptr);
  }
  if (wakefd >= 0)
    ::close(wakefd);
  if (epfd >= 0)
    ::close(epfd);
  wakefd = epfd = -1;
}

}  // namespace detail

using detail::FdEntry;
using detail::Op;
using detail::OpKind;
using detail::PortCore;

CompletionPort::CompletionPort(std::uint32_t concurrency) {
  if (concurrency == 0) {
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown, and a limit of 0 would let no
    // packet out.
    concurrency = n ? n : 1;
  }
  m_core = std::make_shared<PortCore>(concurrency);
}

CompletionPort::~CompletionPort() { m_core->shutdown(); }

std::uint32_t CompletionPort::Concurrency() const { return m_core->concurrency; }

bool CompletionPort::Post(std::uintptr_t key, std::uint32_t bytes, Overlapped* record,
                          std::uint32_t error) {
  return m_core->post(Completion{key, bytes, record, error});
}

std::size_t CompletionPort::Pending() const {
  std::lock_guard<std::mutex> lk(m_core->qmutex);
  return m_core->queue.size();
}

std::size_t CompletionPort::Waiting() const {
  std::lock_guard<std::mutex> lk(m_core->qmutex);
  return m_core->waiting;
}

GetResult CompletionPort::Get(Completion& out, std::uint32_t timeout_ms) {
  // This reference keeps the mutex and condition alive while the thread waits, even if the port is
  // destroyed. It is declared before the lock, so on return the lock is released first.
  std::shared_ptr<PortCore> core = m_core;
  // Given up before waiting, whichever port it belongs to; otherwise, with a limit of 1, a thread
  // calling Get again would block on its own slot.
  detail::t_slot.release();

  // Not used for kInfinite, which would otherwise end after about 49.7 days.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::unique_lock<std::mutex> lk(core->qmutex);
  for (;;) {
    if (core->closed) {
      out = Completion{};
      out.error = kErrAbandonedWait;
      return GetResult::Closed;
    }
    // With a limit of 2 and two threads out with packets, a third waits here although the queue
    // has entries; if its time runs out first, it gets Timeout.
    if (!core->queue.empty() && core->active < core->concurrency) {
      out = core->queue.front();
      core->queue.pop_front();
      ++core->active;
      lk.unlock();
      detail::t_slot.core = std::move(core);
      return GetResult::Completion;
    }
    if (timeout_ms == 0)
      break;
    ++core->waiting;
    if (timeout_ms == kInfinite) {
      core->qcv.wait(lk);
    } else if (core->qcv.wait_until(lk, deadline) == std::cv_status::timeout) {
      timeout_ms = 0;  // one last look, then give up
    }
    --core->waiting;
  }
  out = Completion{};
  out.error = kErrWaitTimeout;
  return GetResult::Timeout;
}

std::uint32_t CompletionPort::Associate(int fd, std::uintptr_t key) {
  if (fd < 0)
    return kErrInvalidHandle;
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return io_error_from_errno(errno);
  auto e = std::make_shared<FdEntry>();
  e->fd = fd;
  e->key = key;
  e->dev = st.st_dev;
  e->ino = st.st_ino;
  e->is_socket = S_ISSOCK(st.st_mode);
  if (e->is_socket) {
    int domain = 0;
    socklen_t len = sizeof(domain);
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) == 0)
      e->local_link = domain == AF_UNIX;
  } else {
    e->local_link = S_ISFIFO(st.st_mode);
  }
  e->port = m_core;

  detail::Registry& r = detail::registry();
  // Held to the end, so two threads cannot both associate the same number.
  std::lock_guard<std::mutex> rlk(r.mutex);
  auto it = r.fds.find(fd);
  if (it != r.fds.end()) {
    std::shared_ptr<FdEntry> old = it->second;
    if (old->dev == e->dev && old->ino == e->ino)
      return kErrInvalidParameter;
    // The number was closed behind the port's back and now names another object: what was
    // outstanding on the old one can never finish, so it completes as aborted.
    r.fds.erase(it);
    std::lock_guard<std::mutex> olk(old->mutex);
    old->dead = true;
    std::shared_ptr<PortCore> oport = old->port.lock();
    detail::abort_all(oport.get(), *old);
    // The old port may be this very one, so its iomutex is released with this block before it is
    // taken again below.
    if (oport) {
      std::lock_guard<std::mutex> ilk(oport->iomutex);
      oport->entries.erase(old->id);
    }
  }

  // Reads and writes on pipes and ttys have no per-call flag against blocking, and a blocking call
  // would stall the epoll thread while it holds the entry lock.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
    return io_error_from_errno(errno);

  // The epoll thread looks ids up under this lock, so an event raised right after registration
  // waits until the entry is in the map.
  std::lock_guard<std::mutex> ilk(m_core->iomutex);
  if (m_core->stopping)
    return kErrInvalidHandle;
  if (std::uint32_t err = m_core->start_thread_locked())
    return err;
  e->id = m_core->next_id++;
  epoll_event ev{};
  // Registered once for both directions and edge-triggered, so nothing is re-armed per operation,
  // and an idle descriptor with unread data does not keep waking the thread.
  ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
  ev.data.u64 = e->id;
  if (::epoll_ctl(m_core->epfd, EPOLL_CTL_ADD, fd, &ev) != 0) {
    int err = errno;
    if (err == EEXIST) {
      // A stale registration of the same number (closed behind our back): replace it.
      if (::epoll_ctl(m_core->epfd, EPOLL_CTL_MOD, fd, &ev) != 0)
        return io_error_from_errno(errno);
    } else {
      return err == EPERM ? kErrNotSupported : io_error_from_errno(err);
    }
  }
  m_core->entries.emplace(e->id, e);
  r.fds.emplace(fd, e);
  return 0;
}

std::uint32_t io_read(int fd, void* buffer, std::uint32_t count, Overlapped* record) {
  // An empty read would complete with 0 bytes, which means the end of the stream. An empty write
  // is allowed and completes with 0 bytes.
  if (!buffer || count == 0)
    return kErrInvalidParameter;
  Op op;
  op.kind = OpKind::Read;
  op.record = record;
  op.buffer = static_cast<char*>(buffer);
  op.count = count;
  return detail::submit(fd, op, true);
}

std::uint32_t io_write(int fd, const void* buffer, std::uint32_t count, Overlapped* record) {
  if (!buffer && count != 0)
    return kErrInvalidParameter;
  Op op;
  op.kind = OpKind::Write;
  op.record = record;
  op.buffer = const_cast<char*>(static_cast<const char*>(buffer));
  op.count = count;
  return detail::submit(fd, op, false);
}

std::uint32_t io_accept(int listen_fd, Overlapped* record) {
  Op op;
  op.kind = OpKind::Accept;
  op.record = record;
  return detail::submit(listen_fd, op, true);
}

std::uint32_t io_connect(int fd, const sockaddr* address, socklen_t length, Overlapped* record) {
  if (!address || length == 0 || length > sizeof(sockaddr_storage))
    return kErrInvalidParameter;
  Op op;
  op.kind = OpKind::Connect;
  op.record = record;
  // Copied, so the caller's address may go away as soon as this returns; the length check above
  // keeps the copy within the storage.
  std::memcpy(&op.address, address, length);
  op.length = length;
  return detail::submit(fd, op, false);
}

std::uint32_t io_wait_readable(int fd, Overlapped* record) {
  Op op;
  op.kind = OpKind::WaitReadable;
  op.record = record;
  return detail::submit(fd, op, true);
}

std::uint32_t io_cancel(int fd) {
  std::shared_ptr<FdEntry> e = detail::lookup(fd);
  if (!e)
    return kErrInvalidHandle;
  std::lock_guard<std::mutex> lk(e->mutex);
  if (e->dead)
    return kErrInvalidHandle;
  std::shared_ptr<PortCore> port = e->port.lock();
  detail::abort_all(port.get(), *e);
  return 0;
}

std::uint32_t io_close(int fd) {
  std::shared_ptr<FdEntry> e;
  {
    detail::Registry& r = detail::registry();
    std::lock_guard<std::mutex> lk(r.mutex);
    auto it = r.fds.find(fd);
    if (it != r.fds.end()) {
      e = it->second;
      // Out of the registry first, so new operations no longer find the entry; those that already
      // did are turned away by dead.
      r.fds.erase(it);
    }
  }
  if (!e)
    return ::close(fd) == 0 ? 0 : io_error_from_errno(errno);

  // Held across the close, so no other thread does I/O for this entry on a number that is already
  // closed and perhaps reused.
  std::lock_guard<std::mutex> lk(e->mutex);
  e->dead = true;
  std::shared_ptr<PortCore> port = e->port.lock();
  if (port) {
    std::lock_guard<std::mutex> ilk(port->iomutex);
    if (port->epfd >= 0)
      ::epoll_ctl(port->epfd, EPOLL_CTL_DEL, fd, nullptr);
    port->entries.erase(e->id);
  }
  std::uint32_t rc = ::close(fd) == 0 ? 0 : io_error_from_errno(errno);
  // Aborted after the close, so whoever takes these completions finds the descriptor already
  // closed. This happens even when close reported an error.
  detail::abort_all(port.get(), *e);
  return rc;
}

bool io_is_associated(int fd) { return detail::lookup(fd) != nullptr; }

}  // namespace plat
