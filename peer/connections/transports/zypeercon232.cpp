/*
 * Runs a peer connection over a serial line. A port number is turned into a device path, then the
 * line is claimed exclusively, set to raw 115200 baud, flushed and attached for asynchronous I/O;
 * both Listen and Connect go through this opening. Since one line carries one peer, an accepted
 * connection keeps the listener's descriptor and a fresh object takes over the service role. Drop
 * and OnClose close the descriptor under the event lock before handing on to the base class.
 */
#include "peer/connections/transports/zypeercon232.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/text.h"
#include "peer/core/raise.h"

namespace {

std::mutex g_mapLock;
// Maps a port number to a device path. An entry takes precedence over the /dev/ttyS default and is
// looked up when a port is opened, so a change does not affect a line already open.
std::map<int, std::string> g_map;

using zypeer::Raise;

}  // namespace

ZypeerCon232::ZypeerCon232() : ZypeerConStream(nullptr) { SetComPort(0); }

ZypeerCon232::ZypeerCon232(int port, Zypeerio* codec) : ZypeerConStream(codec) { SetComPort(port); }

ZypeerCon232::ZypeerCon232(const wchar_t* address, int port, Zypeerio* codec) : ZypeerConStream(address, codec) {
  SetComPort(port);
}

ZypeerCon232::~ZypeerCon232() { ClosePort(); }

ZypeerCon232* ZypeerCon232::ClientFactory(const wchar_t* address, int port) {
  auto* c = new ZypeerCon232(address, port, new Zypeerio());
  c->SetMode(ZypeerCon_Connect);
  return c;
}

ZypeerCon232* ZypeerCon232::ServiceFactory(const wchar_t* address, int port) {
  auto* c = new ZypeerCon232(address, port, new Zypeerio());
  c->SetMode(ZypeerCon_SERVICE);
  return c;
}

void ZypeerCon232::SetComPort(int port) {
  m_port = std::int16_t(port);
  m_deviceName = L"\\\\.\\COM" + std::to_wstring(m_port);
}

void ZypeerCon232::MapComPort(int port, const std::string& devicePath) {
  std::lock_guard<std::mutex> hold(g_mapLock);
  if (devicePath.empty())
    g_map.erase(port);
  else
    g_map[port] = devicePath;
}

std::string ZypeerCon232::DevicePathOf(int port) {
  std::lock_guard<std::mutex> hold(g_mapLock);
  auto it = g_map.find(port);
  if (it != g_map.end()) return it->second;
  // Ports count from 1 and devices from 0, so port 3 gives /dev/ttyS2. An unmapped port below 1
  // gives an empty path, which OpenPort reports as ENOENT.
  return port >= 1 ? "/dev/ttyS" + std::to_string(port - 1) : std::string();
}

void ZypeerCon232::ConfigureComPort(int fd) {
  const wchar_t* dev = m_deviceName.c_str();
  termios t{};
  if (tcgetattr(fd, &t) != 0)
    Raise(MakeXEvent("ZypeerCon232::ConfigureComPort")
              ->Message(L"GetCommState(%s) failed", dev)
              ->HResult(static_cast<HRESULT>(plat::io_error_from_errno(errno))));
  // Raw mode stops echo, line editing and newline translation, which would alter binary frames.
  cfmakeraw(&t);
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  // With software flow control on, bytes 0x11 and 0x13 inside a frame would be taken as XON and
  // XOFF and lost.
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &t) != 0)
    Raise(MakeXEvent("ZypeerCon232::ConfigureComPort")
              ->Message(L"SetCommState(%s) failed", dev)
              ->HResult(static_cast<HRESULT>(plat::io_error_from_errno(errno))));
  // DTR and RTS on; a line without modem lines (a pseudo-terminal) refuses this harmlessly.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &lines);
}

void ZypeerCon232::OpenPort(const char* module) {
  const wchar_t* dev = m_deviceName.c_str();
  const std::string path = DevicePathOf(m_port);
  // O_NONBLOCK keeps the open from waiting for carrier, since CLOCAL is set later in
  // ConfigureComPort; O_NOCTTY keeps the line from becoming the process's controlling terminal.
  int fd = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  std::uint32_t err = fd < 0 ? plat::io_error_from_errno(path.empty() ? ENOENT : errno) : 0;
  // No sharing: the line is taken exclusively (TIOCEXCL stops other opens except the
  // administrator's; the lock stops every other connection of ours, the administrator's included).
  if (fd >= 0 && (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0)) {
    // Worked out before close, which may overwrite errno.
    err = plat::io_error_from_errno(isatty(fd) ? errno : ENOTTY);
    close(fd);
    fd = -1;
  }
  if (fd < 0)
    Raise(MakeXEvent(module)
              ->Message(L"CreateFile(%s) failed", dev)
              ->Advice(L"Check assignment for %s", dev)
              ->HResult(static_cast<HRESULT>(err)));
  SetFileHandle(fd);  // from here a failure below leaves it to the drop to close
  ConfigureComPort(fd);
  // Stale bytes go before the line is live: once associated the peer may be told it is open and
  // start writing, and a flush after that would discard its first frames.
  tcflush(fd, TCIOFLUSH);
  CreateIOCP(fd);
}

bool ZypeerCon232::Listen() {
  ZypeerCon::Listen();
  OpenPort("ZypeerCon232::Listen");
  PostNotice(zypcon::kListen);
  return true;
}

bool ZypeerCon232::Connect() {
  ZypeerCon::Connect();
  OpenPort("ZypeerCon232::Connect");
  if (m_connect == nullptr) m_connect = MakeOVERLAPPED(0);
  // Connect waits for no answer from the peer, so its completion is posted as soon as the port is
  // open.
  PostOVERLAPPED(m_connect);
  return true;
}

bool ZypeerCon232::Accept() {
  ZypeerCon::Accept();
  if (GetFileHandle() < 0) return true;
  if (m_accept && m_accept->inUse.load())
    Raise(Zypevent::MakeEvent(Zypevent::kError)->SetFParam(L"this", SetZypeventFParams())
              ->Module_(L"%hs[%ls-%ls]", "ZypeerCon232::Accept", GetIoHubAddress().c_str(), GetZypaddress().c_str())
              ->Message(L"Duplicate accepts attempted on single connection"));
  if (m_accept == nullptr) m_accept = MakeOVERLAPPED(0);
  prepareOVERLAPPED(m_accept);
  // A serial line has no connection request; incoming bytes that make it readable stand in for
  // one.
  const std::uint32_t err = plat::io_wait_readable(int(GetFileHandle()), &m_accept->ov);
  if (err != 0) {
    releaseOVERLAPPED(m_accept);
    Raise(MakeXEvent("ZypeerCon232::Accept")
              ->Message(L"WaitCommEvent(%s) failed", m_deviceName.c_str())
              ->HResult(static_cast<HRESULT>(err)));
  }
  return true;
}

ZypeerCon* ZypeerCon232::AcceptSpawn(ZypeerCon* con) {
  if (con == this) return con;
  if (GetFileHandle() < 0) return nullptr;
  // The new object gets the port number but no descriptor, so an Accept on it returns at once
  // until it has opened the line itself.
  auto* n = new ZypeerCon232();
  ZypeerCon::AcceptSpawn(n);
  n->SetComPort(m_port);
  n->SetMode(ZypeerCon_SERVICE);
  // This connection holds the open line: it becomes the link.
  SetMode(ZypeerCon_Accept);
  ArmAcceptedLink(32768);
  return n;
}

std::uint32_t ZypeerCon232::ClosePort() {
  std::uint32_t err = 0;
  // Clearing the handle lets a repeated close, as when the destructor follows Drop, skip the
  // descriptor and return 0.
  if (GetFileHandle() >= 0) {
    err = plat::io_close(int(GetFileHandle()));
    SetFileHandle(-1);
  }
  SetAssociated(false);
  return err;
}

void ZypeerCon232::Drop(Zypevent* event) {
  {
    std::lock_guard<std::mutex> hold(m_eventLock);
    const std::uint32_t err = ClosePort();
    // An event passed in by the caller is kept as the reason for the drop; a close error is
    // reported only when there is none.
    if (err != 0 && event == nullptr)
      event = MakeXEvent("ZypeerCon232::Drop")
                  ->Message(L"closehandle(%s) failed", m_deviceName.c_str())
                  ->Advice(L"Bug (SNHappen)")
                  ->HResult(static_cast<HRESULT>(err));
  }
  ZypeerCon::Drop(event);
}

int ZypeerCon232::OnClose() {
  {
    std::lock_guard<std::mutex> hold(m_eventLock);
    ClosePort();
  }
  return ZypeerCon::OnClose();
}
