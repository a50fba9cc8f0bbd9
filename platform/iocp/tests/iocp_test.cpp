/*
 * Drives a completion port from both of its sides, by packets posted by hand and by real sockets,
 * pipes, terminals and regular files. The posting tests check delivery, the limit on running
 * threads, time-outs and shutdown. The I/O tests associate a descriptor with a key, start an
 * operation with an Overlapped record and then take its result from the port. The value an io_
 * call returns tells only whether the operation was started; its outcome arrives as a Completion
 * carrying key, record, bytes and error. A thread that took a completion counts as running until
 * its next Get or its end, so the tests with a limit of 1 go on by calling Get again.
 */
#include "platform/iocp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace plat;

namespace {

constexpr std::uint32_t kBound = 10000;  // generous bound for anything we expect to happen

// Takes the next completion or fails the test.
Completion next(CompletionPort& port, std::uint32_t timeout = kBound) {
  Completion c;
  GetResult r = port.Get(c, timeout);
  // A non-fatal check, since a function that returns a value can't use ASSERT. After a time-out
  // the caller goes on with c as Get left it, so its own checks on key and record fail too.
  EXPECT_EQ(r, GetResult::Completion) << "nothing came";
  return c;
}

// Owns both ends of a connected stream socket pair. An end of -1 is not open: that is the state
// after a failed socketpair, and a test that closes an end itself must store -1 there, or the
// destructor would close a number that may by then belong to another descriptor.
struct Pair {
  int a = -1, b = -1;
  Pair() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
      a = sv[0];
      b = sv[1];
    }
  }
  ~Pair() {
    if (a >= 0) io_close(a);
    if (b >= 0) io_close(b);
  }
};

}  // namespace

TEST(CompletionPort, EveryPostDeliveredOnceUnderTheConcurrencyLimit) {
  constexpr int kProducers = 8, kWaiters = 4, kEach = 5000;
  // All bits set, so it can't collide with the producers' keys 1 to 8.
  constexpr std::uintptr_t kStop = ~std::uintptr_t(0);
  CompletionPort port(2);
  std::vector<std::atomic<int>> seen(kProducers * kEach);
  std::atomic<int> running{0}, max_running{0}, stray{0};

  std::vector<std::thread> waiters;
  for (int w = 0; w < kWaiters; ++w) {
    waiters.emplace_back([&] {
      bool counted = false;
      for (;;) {
        // The count drops before Get, because Get is where the port takes this thread's slot back.
        // Dropping it afterwards would let another waiter be released and counted first, and
        // max_running could show 3 though the port kept its limit.
        if (counted) running.fetch_sub(1);
        counted = false;
        Completion c;
        if (port.Get(c, kBound) != GetResult::Completion) {
          stray.fetch_add(1);
          return;
        }
        int now = running.fetch_add(1) + 1;
        counted = true;
        // Raises the maximum without a lock. A failed exchange reloads prev, so the loop ends once
        // this thread has stored its value or another has stored one at least as large.
        int prev = max_running.load();
        while (now > prev && !max_running.compare_exchange_weak(prev, now)) {
        }
        if (c.key == kStop) {
          running.fetch_sub(1);
          return;
        }
        // Gives each packet its own counter: key 1 with bytes 0 is slot 0, key 8 with bytes 4999
        // is slot 39999. A foreign key may wrap here, which does no harm, as the slot is used only
        // after the range check below.
        std::size_t slot = (c.key - 1) * kEach + c.bytes;
        // The error is derived from the key, so a packet whose fields were mixed with those of
        // another producer's packet counts as stray.
        if (c.key < 1 || c.key > kProducers || c.bytes >= kEach || c.error != 7u * c.key)
          stray.fetch_add(1);
        else
          seen[slot].fetch_add(1);
      }
    });
  }
  std::vector<std::thread> producers;
  for (int p = 1; p <= kProducers; ++p)
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i)
        ASSERT_TRUE(port.Post(p, i, nullptr, 7u * p));
    });
  for (auto& t : producers) t.join();
  // A waiter returns after one stop packet, so one is posted for each of them.
  for (int w = 0; w < kWaiters; ++w) port.Post(kStop, 0, nullptr);
  for (auto& t : waiters) t.join();

  EXPECT_EQ(stray.load(), 0);
  int wrong = 0;
  // A count of 0 is a lost packet and 2 a doubled one; both are wrong.
  for (auto& s : seen) wrong += s.load() != 1;
  EXPECT_EQ(wrong, 0) << "completions lost or delivered twice";
  EXPECT_LE(max_running.load(), 2);
  EXPECT_EQ(port.Pending(), 0u);
}

TEST(CompletionPort, TimeoutIsDistinctFromWakePacket) {
  CompletionPort port(1);
  Completion c;
  // A time-out of 0 polls: it returns at once when nothing is queued.
  EXPECT_EQ(port.Get(c, 0), GetResult::Timeout);
  EXPECT_EQ(c.error, kErrWaitTimeout);
  EXPECT_EQ(c.record, nullptr);
  EXPECT_EQ(port.Get(c, 20), GetResult::Timeout);
  EXPECT_EQ(c.error, kErrWaitTimeout);

  // The wake packet wakes a waiter blocked without a time-out (before this thread runs a
  // completion itself, which would hold the only slot).
  Overlapped wake;
  Completion got;
  // Starts as Timeout, so the check below can pass only if the waiter stored a result. Both r and
  // got are plain variables because they are read only after the join.
  GetResult r = GetResult::Timeout;
  std::thread waiter([&] { r = port.Get(got, CompletionPort::kInfinite); });
  ASSERT_TRUE(port.Post(0, 0, &wake));
  waiter.join();
  EXPECT_EQ(r, GetResult::Completion);
  EXPECT_EQ(got.key, 0u);
  EXPECT_EQ(got.record, &wake);
  EXPECT_EQ(got.error, 0u);

  // A posted packet that itself carries 258 is still a completion, not a time-out.
  Overlapped other;
  ASSERT_TRUE(port.Post(5, 0, &other, kErrWaitTimeout));
  // The error is the same as after the time-outs above; only the returned result tells the two
  // apart.
  EXPECT_EQ(port.Get(c, 0), GetResult::Completion);
  EXPECT_EQ(c.record, &other);
  EXPECT_EQ(c.error, kErrWaitTimeout);
}

TEST(CompletionPort, RunningThreadHoldsItsSlotUntilNextGetOrExit) {
  CompletionPort port(1);
  ASSERT_TRUE(port.Post(1, 0, nullptr));
  // The two flags keep the runner between its Get and its end: holding tells this thread that the
  // slot is taken, leave lets the runner finish.
  std::atomic<bool> holding{false};
  std::atomic<bool> leave{false};
  std::thread runner([&] {
    Completion c;
    ASSERT_EQ(port.Get(c, kBound), GetResult::Completion);
    holding = true;
    while (!leave) std::this_thread::yield();
  });
  while (!holding) std::this_thread::yield();

  ASSERT_TRUE(port.Post(2, 0, nullptr));
  Completion c;
  // The only slot is taken: a packet is queued, yet this waiter is not released.
  EXPECT_EQ(port.Get(c, 100), GetResult::Timeout);
  EXPECT_EQ(port.Pending(), 1u);
  // The runner ends without another Get: its end frees the slot.
  leave = true;
  runner.join();
  c = next(port);
  EXPECT_EQ(c.key, 2u);
  // This thread now runs; its own next Get frees its slot for itself.
  ASSERT_TRUE(port.Post(3, 0, nullptr));
  // With a limit of 1 this would time out if the thread's own slot still counted against it.
  EXPECT_EQ(next(port).key, 3u);
}

TEST(CompletionPort, DestroyingThePortReleasesWaiters) {
  auto port = std::make_unique<CompletionPort>(1);
  // The waiters use a plain pointer, since reset() changes the unique_ptr while they are inside
  // Get.
  CompletionPort* raw = port.get();
  std::atomic<int> closed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      Completion c;
      if (raw->Get(c, CompletionPort::kInfinite) == GetResult::Closed && c.error == kErrAbandonedWait &&
          c.record == nullptr)
        closed++;
    });
  while (port->Waiting() < 3) std::this_thread::yield();
  // Runs only once all three threads wait inside the port. A thread that entered Get later would
  // use a destroyed object.
  port.reset();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(closed.load(), 3);
}

TEST(CompletionPortIo, AssociationRules) {
  CompletionPort port(1);
  Pair p;
  Overlapped rec;
  char buf[4];
  EXPECT_EQ(io_read(p.a, buf, sizeof buf, &rec), kErrInvalidHandle);  // not associated
  ASSERT_EQ(port.Associate(p.a, 11), 0u);
  // A descriptor keeps its first association: neither a new key on the same port nor another port
  // is accepted.
  EXPECT_EQ(port.Associate(p.a, 12), kErrInvalidParameter);
  CompletionPort other(1);
  EXPECT_EQ(other.Associate(p.a, 13), kErrInvalidParameter);
  EXPECT_EQ(io_read(p.a, buf, sizeof buf, nullptr), kErrInvalidParameter);
  EXPECT_EQ(io_read(p.a, buf, 0, &rec), kErrInvalidParameter);
  EXPECT_TRUE(io_is_associated(p.a));
  EXPECT_EQ(port.Associate(-1, 1), kErrInvalidHandle);

  char path[] = "/tmp/vantelo-iocp-XXXXXX";
  // mkstemp writes the chosen name into path, which is why it is an array and not a literal. The
  // name is removed while the file is open, so nothing stays behind whichever way the check goes.
  int f = ::mkstemp(path);
  ASSERT_GE(f, 0);
  ::unlink(path);
  EXPECT_EQ(port.Associate(f, 1), kErrNotSupported);
  ::close(f);
}

TEST(CompletionPortIo, CloseOrCancelUnderOutstandingReadCompletesWithError) {
  CompletionPort port(1);
  Pair p;
  ASSERT_EQ(port.Associate(p.a, 21), 0u);
  Overlapped rec;
  char buf[16];

  // Cancel: the read completes aborted, the descriptor stays usable.
  ASSERT_EQ(io_read(p.a, buf, sizeof buf, &rec), 0u);
  Completion c;
  EXPECT_EQ(port.Get(c, 0), GetResult::Timeout);  // nothing to read yet
  ASSERT_EQ(io_cancel(p.a), 0u);
  c = next(port);
  EXPECT_EQ(c.key, 21u);
  EXPECT_EQ(c.record, &rec);
  EXPECT_EQ(c.error, kErrOperationAborted);
  // The record holds the same status as the completion.
  EXPECT_EQ(rec.Internal, kErrOperationAborted);

  // The record and buffer may be used again because the cancelled read has already completed.
  ASSERT_EQ(io_read(p.a, buf, sizeof buf, &rec), 0u);
  ASSERT_EQ(::write(p.b, "hi", 2), 2);
  c = next(port);
  EXPECT_EQ(c.error, 0u);
  EXPECT_EQ(c.bytes, 2u);
  EXPECT_EQ(std::string(buf, 2), "hi");

  // Close: the outstanding read and write complete aborted; the number is free again.
  Overlapped rec2;
  ASSERT_EQ(io_read(p.a, buf, sizeof buf, &rec), 0u);
  std::vector<char> big(8 << 20, 'x');  // more than the socket buffers hold
  ASSERT_EQ(io_write(p.a, big.data(), big.size(), &rec2), 0u);
  ASSERT_EQ(io_close(p.a), 0u);
  // The number is kept for the checks below, while the pair gives it up so that its destructor
  // won't close it again.
  int closed_fd = p.a;
  p.a = -1;
  int got = 0;
  for (int i = 0; i < 2; ++i) {
    c = next(port);
    EXPECT_EQ(c.error, kErrOperationAborted);
    // Part of the write may have gone into the socket buffers before the close, so any count short
    // of the whole is accepted.
    EXPECT_LT(c.bytes, big.size());
    // One bit per record: 1 for the read, 2 for the write, 4 for anything else. The sum 3 needs
    // both; the same record twice would leave 1 or 2.
    got |= c.record == &rec ? 1 : c.record == &rec2 ? 2 : 4;
  }
  EXPECT_EQ(got, 3);
  EXPECT_FALSE(io_is_associated(closed_fd));
  EXPECT_EQ(io_read(closed_fd, buf, sizeof buf, &rec), kErrInvalidHandle);
  EXPECT_EQ(port.Get(c, 0), GetResult::Timeout);
}

TEST(CompletionPortIo, NumberClosedBehindThePortsBackIsNotLeftHanging) {
  CompletionPort port(1);
  Pair p;
  ASSERT_EQ(port.Associate(p.a, 31), 0u);
  Overlapped rec;
  char buf[8];
  ASSERT_EQ(io_read(p.a, buf, sizeof buf, &rec), 0u);
  {
    // Let the epoll thread finish with the events of p.a first: a read that only it can
    // complete, on a descriptor associated later, comes back after them.
    Pair q;
    ASSERT_EQ(port.Associate(q.a, 33), 0u);
    Overlapped qr;
    char qb[1];
    ASSERT_EQ(io_read(q.a, qb, 1, &qr), 0u);
    ASSERT_EQ(::write(q.b, "q", 1), 1);
    EXPECT_EQ(next(port).record, &qr);
  }
  int number = p.a;
  ::close(p.a);  // not io_close
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  // The new pair may or may not receive the old number. If not, dup2 puts the socket there and the
  // surplus descriptor is closed, so the number is in use again either way.
  int reused = sv[0] == number ? sv[0] : ::dup2(sv[0], number);
  if (reused != sv[0]) ::close(sv[0]);
  ASSERT_EQ(reused, number);
  ASSERT_EQ(port.Associate(number, 32), 0u);
  // Associating the reused number brings out the old read, under its old key 31 and not the new
  // 32.
  Completion c = next(port);
  EXPECT_EQ(c.record, &rec);
  EXPECT_EQ(c.key, 31u);
  EXPECT_EQ(c.error, kErrOperationAborted);
  p.a = number;
  io_close(sv[1]);
}

TEST(CompletionPortIo, SocketPairReadWriteEndOfStream) {
  CompletionPort port(2);
  Pair p;
  ASSERT_EQ(port.Associate(p.a, 1), 0u);
  ASSERT_EQ(port.Associate(p.b, 2), 0u);

  // Data already there: the read succeeds at once and still completes through the port.
  ASSERT_EQ(::send(p.b, "abc", 3, 0), 3);
  Overlapped r1;
  char small[8] = {};
  ASSERT_EQ(io_read(p.a, small, sizeof small, &r1), 0u);
  // Polls with 0, so the completion must already be queued when io_read returns.
  Completion c = next(port, 0);
  EXPECT_EQ(c.key, 1u);
  EXPECT_EQ(c.record, &r1);
  EXPECT_EQ(c.bytes, 3u);
  EXPECT_EQ(r1.InternalHigh, 3u);
  EXPECT_EQ(std::string(small, 3), "abc");

  // A write far larger than the socket buffers completes whole, in order, with a reader that
  // drains it through the port read by read.
  std::vector<unsigned char> out(3 << 20);
  // i * 131 alone repeats every 256 bytes; i >> 12 shifts the pattern by one for each 4096-byte
  // block. Byte 0 is 0 and byte 4096 is 1, so neighbouring blocks that were swapped would show in
  // the comparison.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(i * 131 + (i >> 12));
  std::vector<unsigned char> in(out.size());
  Overlapped w, r;
  ASSERT_EQ(io_write(p.b, out.data(), out.size(), &w), 0u);
  std::size_t got = 0;
  bool wrote = false;
  ASSERT_EQ(io_read(p.a, in.data(), 65536, &r), 0u);
  // The write's completion and the last read's may come in either order, so the loop waits for
  // both.
  while (!wrote || got < in.size()) {
    c = next(port);
    ASSERT_EQ(c.error, 0u);
    if (c.record == &w) {
      EXPECT_EQ(c.key, 2u);
      EXPECT_EQ(c.bytes, out.size());
      wrote = true;
    } else {
      ASSERT_EQ(c.record, &r);
      // Zero bytes would mean end of stream, and the loop would ask again without getting further.
      ASSERT_GT(c.bytes, 0u);
      got += c.bytes;
      if (got < in.size()) {
        // One read is outstanding at a time, which keeps the data in order. Its length is cut to
        // what is left, and got < in.size() keeps it above zero, a length io_read refuses.
        ASSERT_EQ(io_read(p.a, in.data() + got, std::min<std::size_t>(65536, in.size() - got), &r), 0u);
      }
    }
  }
  EXPECT_TRUE(in == out);

  // The peer's orderly close: zero bytes, no error. Writing then meets a broken pipe.
  ASSERT_EQ(io_read(p.a, small, sizeof small, &r), 0u);
  ::shutdown(p.b, SHUT_WR);
  c = next(port);
  EXPECT_EQ(c.record, &r);
  EXPECT_EQ(c.bytes, 0u);
  EXPECT_EQ(c.error, 0u);

  io_close(p.b);
  p.b = -1;
  ASSERT_EQ(io_write(p.a, "zz", 2, &w), 0u);
  c = next(port);
  EXPECT_EQ(c.record, &w);
  EXPECT_EQ(c.error, kErrBrokenPipe);
}

TEST(CompletionPortIo, PipeWriteToClosedReaderFailsWithoutSignal) {
  CompletionPort port(1);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(port.Associate(fds[0], 1), 0u);
  ASSERT_EQ(port.Associate(fds[1], 2), 0u);
  Overlapped r, w;
  char buf[8];
  // The read starts on an empty pipe, so the write below is what supplies its data.
  ASSERT_EQ(io_read(fds[0], buf, sizeof buf, &r), 0u);
  ASSERT_EQ(io_write(fds[1], "pipe", 4, &w), 0u);
  int seen = 0;
  for (int i = 0; i < 2; ++i) {
    Completion c = next(port);
    EXPECT_EQ(c.error, 0u);
    EXPECT_EQ(c.bytes, 4u);
    seen |= c.record == &r ? 1 : 2;
  }
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(std::string(buf, 4), "pipe");
  ASSERT_EQ(io_close(fds[0]), 0u);
  ASSERT_EQ(io_write(fds[1], "x", 1, &w), 0u);  // would raise SIGPIPE and end the test program
  Completion c = next(port);
  EXPECT_EQ(c.error, kErrBrokenPipe);
  io_close(fds[1]);
}

TEST(CompletionPortIo, TtyWaitForFirstCharacterThenRead) {
  CompletionPort port(1);
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);
  // In its default line mode the terminal would hold input back until a newline, and the three
  // bytes sent below contain none. Raw mode passes them on at once and unchanged.
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  ASSERT_EQ(port.Associate(slave, 5), 0u);
  ASSERT_EQ(port.Associate(master, 6), 0u);

  Overlapped wait, r, w;
  ASSERT_EQ(io_wait_readable(slave, &wait), 0u);
  Completion c;
  EXPECT_EQ(port.Get(c, 0), GetResult::Timeout);
  ASSERT_EQ(io_write(master, "\x55\xAA\x01", 3, &w), 0u);
  bool waited = false, written = false;
  // The end of the wait and the end of the write are separate completions, taken in whichever
  // order they come.
  while (!waited || !written) {
    c = next(port);
    EXPECT_EQ(c.error, 0u);
    waited |= c.record == &wait;
    written |= c.record == &w;
  }
  unsigned char buf[8] = {};
  ASSERT_EQ(io_read(slave, buf, sizeof buf, &r), 0u);
  c = next(port);
  EXPECT_EQ(c.record, &r);
  EXPECT_EQ(c.key, 5u);
  ASSERT_EQ(c.bytes, 3u);  // the wait consumed nothing
  EXPECT_EQ(buf[0], 0x55);
  EXPECT_EQ(buf[2], 0x01);
  io_close(slave);
  io_close(master);
}

TEST(CompletionPortIo, LoopbackTcpAcceptConnectAndExchange) {
  CompletionPort port(4);
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  socklen_t len = sizeof addr;
  // The bind left the port number at 0, so the system chose one. Reading it back into addr gives
  // both connects below their target.
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ASSERT_EQ(port.Associate(listener, 100), 0u);

  Overlapped acc;
  ASSERT_EQ(io_accept(listener, &acc), 0u);
  Completion c;
  EXPECT_EQ(port.Get(c, 0), GetResult::Timeout);  // nobody has connected

  int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ASSERT_EQ(port.Associate(client, 200), 0u);
  Overlapped con;
  ASSERT_EQ(io_connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr, &con), 0u);

  int accepted = -1;
  bool connected = false;
  while (accepted < 0 || !connected) {
    c = next(port);
    ASSERT_EQ(c.error, 0u);
    if (c.record == &acc) {
      EXPECT_EQ(c.key, 100u);
      // The new socket is handed over in the record. It belongs to the test from here on and needs
      // its own Associate before any I/O.
      accepted = acc.AcceptedFd;
    } else {
      ASSERT_EQ(c.record, &con);
      EXPECT_EQ(c.key, 200u);
      connected = true;
    }
  }
  ASSERT_GE(accepted, 0);
  EXPECT_TRUE(::fcntl(accepted, F_GETFL) & O_NONBLOCK);
  ASSERT_EQ(port.Associate(accepted, 300), 0u);

  Overlapped w, r;
  char buf[32] = {};
  ASSERT_EQ(io_read(accepted, buf, sizeof buf, &r), 0u);
  ASSERT_EQ(io_write(client, "hello hub", 9, &w), 0u);
  std::size_t got = 0;
  bool wrote = false;
  // TCP keeps no message boundaries, so the nine bytes may arrive in pieces; each further read
  // continues at buf + got.
  while (!wrote || got < 9) {
    c = next(port);
    ASSERT_EQ(c.error, 0u);
    if (c.record == &w) {
      wrote = true;
      EXPECT_EQ(c.bytes, 9u);
    } else {
      ASSERT_EQ(c.record, &r);
      EXPECT_EQ(c.key, 300u);
      got += c.bytes;
      if (got < 9) {
        ASSERT_EQ(io_read(accepted, buf + got, sizeof buf - got, &r), 0u);
      }
    }
  }
  EXPECT_EQ(std::string(buf, 9), "hello hub");

  // A reset peer ends the other side's read with the socket flavour of the error.
  linger hard{1, 0};
  // Linger switched on with a time of 0 makes the close send a reset instead of an orderly end,
  // which the other side would read as zero bytes without error.
  ASSERT_EQ(::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
  ASSERT_EQ(io_read(accepted, buf, sizeof buf, &r), 0u);
  ASSERT_EQ(io_close(client), 0u);
  c = next(port);
  EXPECT_EQ(c.record, &r);
  EXPECT_EQ(c.error, kErrNetnameDeleted);

  // A refused connect completes through the port with its error.
  io_close(listener);
  int late = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(port.Associate(late, 400), 0u);
  // addr still names the closed listener's port, where nothing listens now. The call itself
  // reports success; the refusal comes with the completion.
  ASSERT_EQ(io_connect(late, reinterpret_cast<sockaddr*>(&addr), sizeof addr, &con), 0u);
  c = next(port);
  EXPECT_EQ(c.record, &con);
  EXPECT_EQ(c.error, kErrConnectionRefused);
  io_close(late);
  io_close(accepted);
}
