/*
 * Carries a peer link over a Unix domain socket whose file stands for a named pipe, so both ends
 * are on one machine. A service binds the socket on its first Accept, not in Listen, and then
 * waits for one client at a time. When a client arrives, AcceptSpawn turns the accepting object
 * itself into the link and hands the listening socket to a new object, which goes on accepting. A
 * client connects in one step and posts its own completion. Drop, OnClose and the destructor all
 * release through CloseHandles, which clears what it releases so that it can run again.
 */
#include "peer/connections/transports/zypeerconpipe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <mutex>

#include "peer/core/runtime/zypmsgswap.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "peer/core/raise.h"

namespace {

constexpr std::uint32_t kErrBadPathname = 161;

using zypeer::Raise;

// Returns what follows the nine-character prefix, or an empty string when the name is not a local
// pipe name. The size test asks for at least one character after the prefix. Only the prefix is
// compared in lower case; the rest keeps its case. A further slash of either kind is refused, so
// the result is a single path component: "\\.\pipe\Foo" gives "Foo", "\\.\pipe\a\b" gives nothing.
std::wstring PipeNamePart(const std::wstring& name) {
  if (name.size() < 10) return L"";
  std::wstring head = name.substr(0, 9);
  head = plat::to_lower(head);
  if (head != L"\\\\.\\pipe\\" && head != L"//./pipe/") return L"";
  std::wstring rest = name.substr(9);
  if (rest.find_first_of(L"\\/") != std::wstring::npos) return L"";
  return rest;
}

// The folder of the socket files: private to the user (0700).
std::string PipeFolder() {
  const std::filesystem::path dir = plat::runtime_dir() / "quorvan-pipes";
  // A folder that already exists is fine here; the checks below decide whether it can be used.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  // lstat does not follow a symbolic link, so a link standing at this path fails the directory
  // test. The folder must also belong to the effective user, otherwise the empty result makes
  // SocketPath fail.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
  if ((st.st_mode & 0077) != 0) chmod(dir.c_str(), 0700);
  return dir.string();
}

std::atomic<void (*)()> g_beforeListenHook{nullptr};

// A lock on the folder of the socket files. A service holds it exclusively from bind to listen, a
// client shares it for its connect: no client meets a name that exists but does not listen yet, and
// no second service takes such a name for a stale file.
class FolderLock {
 public:
  // Locks the folder holding the socket file, not the file itself, which may not exist yet or may
  // be replaced. When the folder cannot be opened, m_fd stays -1 and the destructor has nothing to
  // close.
  FolderLock(const std::string& socketPath, int how) {
    const std::string dir = socketPath.substr(0, socketPath.rfind('/'));
    m_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) return;
    // A signal can interrupt the wait for the lock, so it is tried again; any other failure ends
    // the loop.
    while (flock(m_fd, how) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (m_fd >= 0) close(m_fd);  // closing the last descriptor lets go of the lock
  }
  // A copy would close the same descriptor a second time.
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int m_fd = -1;
};

// Fills a zeroed address and refuses an empty path or one that leaves no room for the closing
// zero. On Linux sun_path holds 108 bytes, so a path of 107 bytes fits and one of 108 is refused.
// Both callers turn a refusal into kErrBadPathname.
bool MakeAddress(const std::string& path, sockaddr_un* out) {
  std::memset(out, 0, sizeof(*out));
  out->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(out->sun_path)) return false;
  std::memcpy(out->sun_path, path.data(), path.size());
  return true;
}

}  // namespace

ZypeerConPipe::ZypeerConPipe() : ZypeerConStream(nullptr) {}

ZypeerConPipe::ZypeerConPipe(const wchar_t* pipeName, Zypeerio* codec)
    : ZypeerConStream(codec), m_pipeName(pipeName ? pipeName : L"") {}

ZypeerConPipe::ZypeerConPipe(const wchar_t* address, const wchar_t* pipeName, Zypeerio* codec)
    : ZypeerConStream(address, codec), m_pipeName(pipeName ? pipeName : L"") {}

ZypeerConPipe::~ZypeerConPipe() { CloseHandles(); }

// The constructor takes no mode, so the factory sets it; TrustClass reads it as long as there is
// no handle.
ZypeerConPipe* ZypeerConPipe::ClientFactory(const wchar_t* address, const wchar_t* pipeName) {
  auto* c = new ZypeerConPipe(address, pipeName, new Zypeerio());
  c->SetMode(ZypeerCon_Connect);
  return c;
}

ZypeerConPipe* ZypeerConPipe::ServiceFactory(const wchar_t* address, const wchar_t* pipeName) {
  auto* c = new ZypeerConPipe(address, pipeName, new Zypeerio());
  c->SetMode(ZypeerCon_SERVICE);
  return c;
}

// A mode out of range changes nothing, the text included. The mode is read when the socket is
// created and again for each accepted client, so it belongs before the first Accept; a spawned
// listener inherits it.
void ZypeerConPipe::SetPipeAccess(int mode, const wchar_t* sddl) {
  if (mode < 0 || mode > ZypeerConPipeAccess_Legacy) return;
  m_access = mode;
  m_sddl = sddl ? sddl : L"";
}

// CreateListenPipe calls the hook between bind and listen, with the folder lock still held.
void ZypeerConPipe::SetBeforeListenHookForTests(void (*hook)()) {
  g_beforeListenHook.store(hook, std::memory_order_release);
}

bool ZypeerConPipe::IsLocalPipeName(const std::wstring& pipeName) { return !PipeNamePart(pipeName).empty(); }

// Maps a pipe name to its socket file, "\\.\pipe\Foo" to "foo" in the private folder. An empty
// result means the name or the folder was refused. "." and ".." are excluded because they name
// directories.
std::string ZypeerConPipe::SocketPath(const std::wstring& pipeName) {
  std::wstring part = PipeNamePart(pipeName);
  if (part.empty() || part == L"." || part == L"..") return {};
  // Pipe names are case-blind: two names that differ only in case are one pipe.
  part = plat::to_lower(part);
  const std::string folder = PipeFolder();
  if (folder.empty()) return {};
  return folder + "/" + plat::to_utf8(part);
}

// An open handle is judged by m_local, which whoever opened it has set. Without one the answer is
// a forecast: a client goes by the form of its pipe name, anything else by its access mode.
int ZypeerConPipe::TrustClass() const {
  if (GetFileHandle() >= 0) return m_local ? ZypeerConTrust_Local : ZypeerConTrust_Wire;
  if (GetMode() == ZypeerCon_Connect) return IsLocalPipeName(m_pipeName) ? ZypeerConTrust_Local : ZypeerConTrust_Wire;
  return m_access == ZypeerConPipeAccess_Legacy ? ZypeerConTrust_Wire : ZypeerConTrust_Local;
}

bool ZypeerConPipe::HasDroppedOut(std::uint32_t code) const {
  // A local socket whose peer closed reads its end: that is the pipe breaking.
  return code == plat::kErrBrokenPipe || code == plat::kErrHandleEof;
}

// --- listening -------------------------------------------------------------------------------

void ZypeerConPipe::CreateListenPipe() {
  const char* module = "ZypeerConPipe::CreateListenPipe";
  const wchar_t* name = m_pipeName.c_str();
  if (m_access == ZypeerConPipeAccess_Custom)
    // Access texts of another system's security model cannot be honoured here; the owner-only mode
    // is the safe form.
    Raise(MakeXEvent(module)
              ->Message(L"SDDL(%s) for pipe %s does not parse", m_sddl.c_str(), name)
              ->Advice(L"Check the string given to SetPipeAccess, or ask for ZypeerConPipeAccess_Owner")
              ->HResult(static_cast<HRESULT>(plat::kErrNotSupported)));
  const std::string path = SocketPath(m_pipeName);
  sockaddr_un sun;
  if (!MakeAddress(path, &sun))
    Raise(MakeXEvent(module)
              ->Message(L"CreateNamePipe(%s) failed", name)
              ->Advice(L"Check assignment for %s", name)
              ->HResult(static_cast<HRESULT>(kErrBadPathname)));
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    Raise(MakeXEvent(module)
              ->Message(L"CreateNamePipe(%s) failed", name)
              ->Advice(L"Check assignment for %s", name)
              ->HResult(static_cast<HRESULT>(plat::io_error_from_errno(errno, true))));
  // Held until the function returns or raises, so it covers bind, the probe for a stale file and
  // listen.
  FolderLock named(path, LOCK_EX);
  // The mask has to be in place before bind creates the file: 0777 without 0177 leaves 0600. It
  // stays through the second bind below and is then restored.
  const mode_t old = umask(0177);
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&sun), sizeof sun);
  int err = rc == 0 ? 0 : errno;
  if (err == EADDRINUSE) {
    // A socket file nobody listens on is left over from a process that ended: replace it.
    // Under the folder lock a name that refuses is not one another service is still setting up.
    // The probe never waits (clients wait on the lock): a full queue answers EAGAIN, which is live.
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const bool stale = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&sun), sizeof sun) != 0 &&
                       errno == ECONNREFUSED;
    if (probe >= 0) close(probe);
    struct stat st {};
    // The file is removed only if it is a socket of this user that refused the probe. If any test
    // fails, err keeps EADDRINUSE and the name counts as taken.
    if (stale && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid() &&
        unlink(path.c_str()) == 0) {
      rc = bind(fd, reinterpret_cast<sockaddr*>(&sun), sizeof sun);
      err = rc == 0 ? 0 : errno;
    }
  }
  umask(old);
  if (err != 0) {
    close(fd);
    // Legacy access skips this refusal and gets the general error below.
    if (err == EADDRINUSE && m_access != ZypeerConPipeAccess_Legacy)
      Raise(MakeXEvent(module)
                ->Message(L"CreateNamedPipe(%s) refused: the name already has an instance and this service creates "
                          L"the first",
                          name)
                ->Advice(L"Another process holds %s - a server still running, or a squatter.  Refused rather than "
                         L"joined, because a joined pipe keeps the FIRST creator's descriptor, not this one's",
                         name)
                ->Advice(L"Stop the other holder, or choose a name")
                ->HResult(static_cast<HRESULT>(plat::kErrAccessDenied)));
    Raise(MakeXEvent(module)
              ->Message(L"CreateNamePipe(%s) failed", name)
              ->Advice(L"Check assignment for %s", name)
              ->HResult(static_cast<HRESULT>(plat::io_error_from_errno(err, true))));
  }
  if (m_access != ZypeerConPipeAccess_Legacy) chmod(path.c_str(), 0600);
  // The inode is kept so that CloseHandles can tell this file from a later one of the same name.
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) m_boundInode = st.st_ino;
  m_boundPath = path;
  // Handle and m_local are set before the fence is asked, because TrustClass judges an open handle
  // by m_local.
  SetFileHandle(fd);
  m_local = m_access != ZypeerConPipeAccess_Legacy;
  if (TrustFenceRefusesClass(TrustClass())) {
    // Read before CloseHandles, which clears the handle and m_local that the class depends on.
    const int cls = TrustClass();
    CloseHandles();
    Raise(MakeXEvent(module)
              ->Message(L"Pipe %s is trust class %i and its hub holds no link below class %i", name, cls,
                        TrustFenceFloor())
              ->Advice(L"0 wire, 1 kernel-local, 2 in-process")
              ->Advice(L"SetPipeAccess() asked for a pipe of a class this hub was fenced to refuse - drop the "
                       L"ZypeerConPipeAccess_Legacy, or widen the fence with RequireTrustAtLeast()")
              ->Advice(L"Listener not created"));
  }
  if (auto hook = g_beforeListenHook.load(std::memory_order_acquire)) hook();
  if (listen(fd, 8) != 0) {
    // Taken before CloseHandles, whose own system calls may change errno.
    const std::uint32_t e = plat::io_error_from_errno(errno, true);
    CloseHandles();
    Raise(MakeXEvent(module)->Message(L"CreateNamePipe(%s) failed", name)->Advice(L"Check assignment for %s", name)->HResult(static_cast<HRESULT>(e)));
  }
  CreateIOCP(fd);
}

bool ZypeerConPipe::Listen() {
  ZypeerCon::Listen();
  PostNotice(zypcon::kListen);
  return true;
}

bool ZypeerConPipe::Accept() {
  ZypeerCon::Accept();
  // The first Accept creates the socket. A listener made by AcceptSpawn already has its handle,
  // but on a new descriptor, which the next line associates when needed.
  if (GetFileHandle() < 0) CreateListenPipe();
  if (!plat::io_is_associated(int(GetFileHandle()))) CreateIOCP(GetFileHandle());
  // One accept at a time: a record in flight is left alone.
  if (m_accept && m_accept->inUse.load()) return true;
  if (m_accept == nullptr) m_accept = MakeOVERLAPPED(0);
  // A client that was accepted but never taken by AcceptSpawn is closed here, before the record is
  // used again.
  if (m_accept->ov.AcceptedFd >= 0) close(m_accept->ov.AcceptedFd);
  m_accept->ov.AcceptedFd = -1;
  prepareOVERLAPPED(m_accept);
  const std::uint32_t err = plat::io_accept(int(GetFileHandle()), &m_accept->ov);
  if (err != 0) {
    // Undoes prepareOVERLAPPED, since no completion will come for an accept that did not start.
    releaseOVERLAPPED(m_accept);
    Raise(MakeXEvent("ZypeerConPipe::Accept")->Message(L"ConnectNamePipe() failed")->HResult(static_cast<HRESULT>(err)));
  }
  return true;
}

// Returns the new listener, while this object becomes the link to the accepted client. Null means
// that no client was waiting or that it was refused; this object then remains the listener.
ZypeerCon* ZypeerConPipe::AcceptSpawn(ZypeerCon* con) {
  if (con == this) return con;
  if (m_accept == nullptr || m_accept->inUse.load() || m_accept->ov.AcceptedFd < 0) return nullptr;
  const int fd = m_accept->ov.AcceptedFd;
  // The descriptor leaves the record at once, so neither Accept nor CloseHandles can close it a
  // second time.
  m_accept->ov.AcceptedFd = -1;
  ucred cred{};
  socklen_t len = sizeof cred;
  const bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred;
  // The owner's pipe admits the owner and the system's administrator only.
  if (m_access != ZypeerConPipeAccess_Legacy && (!known || (cred.uid != geteuid() && cred.uid != 0))) {
    if (ZypmsgTraceWanted())
      MakeXEvent("ZypeerConPipe::AcceptSpawn")
          ->SetClass(Zypevent::kTrace)
          ->Message(L"Accept refused, peer user %u does not own pipe %s", unsigned(cred.uid), m_pipeName.c_str())
          ->Cancel(true);
    close(fd);
    return nullptr;
  }
  auto* n = new ZypeerConPipe();
  n->m_pipeName = m_pipeName;
  n->m_access = m_access;
  n->m_sddl = m_sddl;
  n->m_spawned = true;
  ZypeerCon::AcceptSpawn(n);
  n->SetMode(ZypeerCon_SERVICE);
  {
    // The name passes to the spawned listener; this connection becomes the link.
    std::lock_guard<std::mutex> hold(m_eventLock);
    // The duplicate is made before the original is closed, so the listening socket stays open
    // throughout and clients already queued on it are not lost.
    const int lfd = fcntl(int(GetFileHandle()), F_DUPFD_CLOEXEC, 0);
    n->SetFileHandle(lfd);
    n->m_local = m_local;
    n->m_boundPath = m_boundPath;
    n->m_boundInode = m_boundInode;
    // Only the new listener may unlink the file. If the path stayed here, closing this link would
    // take the name away from a running service.
    m_boundPath.clear();
    m_boundInode = 0;
    plat::io_close(int(GetFileHandle()));
    SetFileHandle(fd);
    // The handle is now a different descriptor; CreateIOCP below associates it.
    SetAssociated(false);
  }
  m_peerPid = known ? cred.pid : 0;
  m_local = true;
  SetMode(ZypeerCon_Accept);
  CreateIOCP(fd);
  ArmAcceptedLink(32768);
  return n;
}

// An address may confirm the present one or fill an empty one, but not replace it: with "A" set,
// "B" raises, while "A", an empty text or null passes on to the base.
void ZypeerConPipe::OnAccept(const wchar_t* address) {
  const std::wstring own = GetZypaddress();
  if (address && *address && !own.empty() && own != address)
    Raise(MakeXEvent("ZypeerConPipe::OnAccept")
              ->Message(L"Attempt to swap ZypeerID's from [%s] to [%s]", own.c_str(), address));
  ZypeerCon::OnAccept(address);
}

// --- connecting ------------------------------------------------------------------------------

bool ZypeerConPipe::Connect() {
  ZypeerCon::Connect();
  const wchar_t* name = m_pipeName.c_str();
  const std::string path = SocketPath(m_pipeName);
  sockaddr_un sun;
  // This value stands when MakeAddress refuses the path and no connect is tried.
  std::uint32_t err = kErrBadPathname;
  int fd = -1;
  if (MakeAddress(path, &sun)) {
    // Never waits on the pump: a listener whose queue is full answers busy at once.
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Shared, so clients do not hold each other up, but a service between bind and listen does.
    FolderLock named(path, LOCK_SH);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&sun), sizeof sun) == 0) {
      err = 0;
    } else {
      err = errno == EAGAIN ? plat::kErrPipeBusy : plat::io_error_from_errno(errno, true);
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }
  if (err != 0)
    Raise(MakeXEvent("ZypeerConPipe::Connect")
              ->Message(L"CreateFile(%s) failed", name)
              ->Advice(L"Check assignment for %s", name)
              ->HResult(static_cast<HRESULT>(err)));
  ucred cred{};
  socklen_t len = sizeof cred;
  // The link counts as local only if the kernel names the peer process; otherwise its class is
  // wire and the peer pid 0.
  m_local = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.pid > 0;
  m_peerPid = m_local ? cred.pid : 0;
  SetFileHandle(fd);
  CreateIOCP(fd);
  if (m_connect == nullptr) m_connect = MakeOVERLAPPED(0);
  // The socket is already connected, so the completion is posted by hand for the connect to finish
  // like any other I/O.
  PostOVERLAPPED(m_connect);
  return true;
}

// --- ending ----------------------------------------------------------------------------------

std::uint32_t ZypeerConPipe::CloseHandles() {
  std::uint32_t err = 0;
  // A record still in flight is left untouched, as its accept may yet write to it.
  if (m_accept && !m_accept->inUse.load() && m_accept->ov.AcceptedFd >= 0) {
    close(m_accept->ov.AcceptedFd);
    m_accept->ov.AcceptedFd = -1;
  }
  if (!m_boundPath.empty()) {
    // Only the file this listener made; a later service of the name may have replaced it.
    struct stat st {};
    if (lstat(m_boundPath.c_str(), &st) == 0 && st.st_ino == m_boundInode) unlink(m_boundPath.c_str());
    m_boundPath.clear();
  }
  if (GetFileHandle() >= 0) {
    err = plat::io_close(int(GetFileHandle()));
    SetFileHandle(-1);
  }
  SetAssociated(false);
  m_local = false;
  return err;
}

void ZypeerConPipe::Drop(Zypevent* event) {
  {
    // The same lock covers the exchange of handles in AcceptSpawn. Its scope ends before the base
    // Drop is called.
    std::lock_guard<std::mutex> hold(m_eventLock);
    const std::uint32_t err = CloseHandles();
    // A failed close becomes the reason for the drop only if the caller gave none.
    if (err != 0 && event == nullptr)
      event = MakeXEvent("ZypeerConPipe::Drop")
                  ->Message(L"closehandle(%s) failed", m_pipeName.c_str())
                  ->Advice(L"Bug (SNHappen)")
                  ->HResult(static_cast<HRESULT>(err));
  }
  ZypeerCon::Drop(event);
}

int ZypeerConPipe::OnClose() {
  {
    // The handle and the socket file are released before the base class handles the close, which
    // runs without the lock.
    std::lock_guard<std::mutex> hold(m_eventLock);
    CloseHandles();
  }
  return ZypeerCon::OnClose();
}
