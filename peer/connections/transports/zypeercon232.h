// ZypeerCon232: a peer link over a serial line (a tty in raw mode, 115200 8N1, no flow control).
// A port number names the line ("\\.\COM%d"); which device it is on this machine is a setting
// (MapComPort), "/dev/ttyS<n-1>" by default. The service end accepts when the first character
// arrives; the codec's resynchronising reader skips line noise between frames.
#pragma once
#include <cstdint>
#include <string>

#include "peer/connections/transports/zypeerconstream.h"

class ZypeerCon232 : public ZypeerConStream {
 public:
  ZypeerCon232();
  ZypeerCon232(int port, Zypeerio* codec);
  ZypeerCon232(const wchar_t* address, int port, Zypeerio* codec);
  ~ZypeerCon232() override;

  static ZypeerCon232* ClientFactory(const wchar_t* address, int port);
  static ZypeerCon232* ServiceFactory(const wchar_t* address, int port);

  void SetComPort(int port);
  int GetComPort() const { return m_port; }
  const std::wstring& GetDeviceName() const { return m_deviceName; }
  // The device a port number opens; an empty path restores the default.
  static void MapComPort(int port, const std::string& devicePath);
  static std::string DevicePathOf(int port);

  bool Listen() override;
  bool Connect() override;
  bool Accept() override;
  ZypeerCon* AcceptSpawn(ZypeerCon* con) override;
  void Drop(Zypevent* event) override;
  int OnClose() override;

 private:
  // Opens and configures the line; throws.
  void OpenPort(const char* module);
  void ConfigureComPort(int fd);
  std::uint32_t ClosePort();

  int m_port = 0;
  std::wstring m_deviceName;
};
