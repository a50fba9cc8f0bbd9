// Completion port: a queue of completions (key, bytes, record, error) with a concurrency limit,
// fed by posts from any thread and by an epoll thread that performs socket, pipe and serial I/O
// on associated descriptors.
//
// Errors are reported as Windows error codes (the constants below), because the code that pumps
// the port compares them with those values; errno values are translated by io_error_from_errno.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include <sys/socket.h>

namespace plat {

// Error codes carried by completions and returned by the operations.
constexpr std::uint32_t kErrSuccess = 0;
constexpr std::uint32_t kErrFileNotFound = 2;
constexpr std::uint32_t kErrAccessDenied = 5;
constexpr std::uint32_t kErrInvalidHandle = 6;
constexpr std::uint32_t kErrNotEnoughMemory = 8;
constexpr std::uint32_t kErrHandleEof = 38;
constexpr std::uint32_t kErrNotSupported = 50;
constexpr std::uint32_t kErrNetnameDeleted = 64;  // a socket peer reset the link
constexpr std::uint32_t kErrInvalidParameter = 87;
constexpr std::uint32_t kErrBrokenPipe = 109;  // a pipe or local-socket peer went away
constexpr std::uint32_t kErrSemTimeout = 121;
constexpr std::uint32_t kErrPipeBusy = 231;
constexpr std::uint32_t kErrWaitTimeout = 258;
constexpr std::uint32_t kErrAbandonedWait = 735;  // the port was closed under a waiter
constexpr std::uint32_t kErrOperationAborted = 995;  // cancelled, or its descriptor was closed
constexpr std::uint32_t kErrIoPending = 997;
constexpr std::uint32_t kErrIoDevice = 1117;
constexpr std::uint32_t kErrConnectionRefused = 1225;
constexpr std::uint32_t kErrNetworkUnreachable = 1231;
constexpr std::uint32_t kErrHostUnreachable = 1232;
constexpr std::uint32_t kErrConnectionAborted = 1236;
constexpr std::uint32_t kErrAddressInUse = 10048;
constexpr std::uint32_t kErrAddressNotAvailable = 10049;
constexpr std::uint32_t kErrNotConnected = 10057;
// errno values without a closer equivalent come back as kErrErrnoBase | errno.
constexpr std::uint32_t kErrErrnoBase = 0x20000000u;

// Translates errno; local_link picks the pipe flavour (kErrBrokenPipe) over the socket one
// (kErrNetnameDeleted) for a peer that went away.
std::uint32_t io_error_from_errno(int err, bool local_link = false);

// The header of an I/O record. The caller owns the record (usually a larger structure that
// begins with or contains this one) and keeps it, and any buffer given with it, alive until its
// completion has been taken from the port.
struct Overlapped {
  std::uintptr_t Internal = 0;      // the operation's error code once complete; kErrIoPending meanwhile
  std::uintptr_t InternalHigh = 0;  // bytes transferred
  std::uint32_t Offset = 0;         // unused by stream I/O
  std::uint32_t OffsetHigh = 0;
  void* hEvent = nullptr;           // unused by stream I/O
  int AcceptedFd = -1;              // io_accept: the connected descriptor (owned by the caller)
};

struct Completion {
  std::uintptr_t key = 0;
  std::uint32_t bytes = 0;
  Overlapped* record = nullptr;
  std::uint32_t error = 0;  // 0, the I/O's error; kErrWaitTimeout / kErrAbandonedWait without a packet
};

enum class GetResult {
  Completion,  // a packet was taken (its error may be non-zero)
  Timeout,     // nothing came within the time-out
  Closed,      // the port was closed
};

namespace detail {
struct PortCore;
}

class CompletionPort {
 public:
  static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

  // concurrency: how many threads may run completions of this port at once (0: one per CPU).
  explicit CompletionPort(std::uint32_t concurrency);
  // Closes the port: waiters return Closed; associated descriptors lose their association and
  // their outstanding operations are discarded (there is no port left to complete them on).
  ~CompletionPort();
  CompletionPort(const CompletionPort&) = delete;
  CompletionPort& operator=(const CompletionPort&) = delete;

  std::uint32_t Concurrency() const;

  // Queues a completion; any thread. False (port closed) means nothing was queued.
  bool Post(std::uintptr_t key, std::uint32_t bytes, Overlapped* record, std::uint32_t error = 0);

  // Associates a socket, pipe or tty descriptor; its I/O completions carry key. The descriptor
  // is made non-blocking. Returns 0, kErrInvalidParameter when it is already associated with a
  // port, kErrNotSupported when it cannot be polled (a regular file), or the system error.
  std::uint32_t Associate(int fd, std::uintptr_t key);

  // Takes one completion, waiting up to timeout_ms (kInfinite: forever). A thread counts as
  // running on the port from a returned completion until its next Get (or its end); while as many
  // threads run as the concurrency allows, further waiters stay blocked.
  GetResult Get(Completion& out, std::uint32_t timeout_ms);

  // Packets queued and not yet taken; threads blocked in Get.
  std::size_t Pending() const;
  std::size_t Waiting() const;

 private:
  std::shared_ptr<detail::PortCore> m_core;
};

// Overlapped operations on an associated descriptor. Each returns 0 when the operation was
// accepted: its completion (with the association's key and this record) then always arrives
// through the port, also when it finished at once or failed. Any other result means no completion
// will come: kErrInvalidHandle for a descriptor that is not associated (or was closed),
// kErrInvalidParameter for a missing record or buffer.
// Operations of one direction on one descriptor complete in the order they were issued.

// Reads 1 to count bytes; 0 bytes with no error is the end of the stream.
std::uint32_t io_read(int fd, void* buffer, std::uint32_t count, Overlapped* record);
// Writes all count bytes (bytes = count) unless an error ends it (bytes = what was written).
std::uint32_t io_write(int fd, const void* buffer, std::uint32_t count, Overlapped* record);
// Accepts one connection on a listening socket; record->AcceptedFd receives it (non-blocking,
// close-on-exec, not associated).
std::uint32_t io_accept(int listen_fd, Overlapped* record);
// Connects a stream socket; the completion's error is the connect's outcome.
std::uint32_t io_connect(int fd, const sockaddr* address, socklen_t length, Overlapped* record);
// Completes (0 bytes) when data can be read or the other end hung up; reads nothing.
std::uint32_t io_wait_readable(int fd, Overlapped* record);

// Completes every outstanding operation of fd with kErrOperationAborted; fd stays associated.
// Returns 0, or kErrInvalidHandle when fd is not associated.
std::uint32_t io_cancel(int fd);
// Closes fd. An associated descriptor first loses its association and its outstanding operations
// complete with kErrOperationAborted. Returns 0 or the close's error.
std::uint32_t io_close(int fd);
// True when fd is associated with a port.
bool io_is_associated(int fd);

}  // namespace plat
