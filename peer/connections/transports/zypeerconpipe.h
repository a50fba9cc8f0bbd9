// ZypeerConPipe: a peer link over a local stream socket named like a pipe ("\\.\pipe\name" or
// "//./pipe/name"), kept in the user's runtime folder. The service holds the first instance of the
// name; each accepted client turns the listening connection into the link and a spawned listener
// takes over the name. Links never leave the machine: a remote name is refused.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "peer/connections/transports/zypeerconstream.h"

enum ZypeerConPipeAccess_e {
  ZypeerConPipeAccess_Owner = 0,
  ZypeerConPipeAccess_Custom = 1,
  ZypeerConPipeAccess_Legacy = 2,
};

class ZypeerConPipe : public ZypeerConStream {
 public:
  ZypeerConPipe();
  ZypeerConPipe(const wchar_t* pipeName, Zypeerio* codec);
  ZypeerConPipe(const wchar_t* address, const wchar_t* pipeName, Zypeerio* codec);
  ~ZypeerConPipe() override;

  static ZypeerConPipe* ClientFactory(const wchar_t* address, const wchar_t* pipeName);
  static ZypeerConPipe* ServiceFactory(const wchar_t* address, const wchar_t* pipeName);

  // Modes above 2 are ignored.
  void SetPipeAccess(int mode, const wchar_t* sddl);
  int GetPipeAccess() const { return m_access; }
  const std::wstring& GetPipeName() const { return m_pipeName; }
  bool IsSpawned() const { return m_spawned; }
  bool IsLocal() const { return m_local; }
  // The socket file a local pipe name maps to (empty for a name that is not of the local form).
  static std::string SocketPath(const std::wstring& pipeName);
  static bool IsLocalPipeName(const std::wstring& pipeName);
  // Tests only: called by a service after it bound its name and before it listens.
  static void SetBeforeListenHookForTests(void (*hook)());
  // The peer process of the open link (0 when unknown).
  pid_t GetPeerProcessId() const { return m_peerPid; }

  bool Listen() override;
  bool Connect() override;
  bool Accept() override;
  ZypeerCon* AcceptSpawn(ZypeerCon* con) override;
  using ZypeerCon::OnAccept;
  // Refuses to take a different non-empty address than the one the link already has.
  void OnAccept(const wchar_t* address) override;
  void Drop(Zypevent* event) override;
  int OnClose() override;
  bool RecvZeroIsOrderlyClose() const override { return true; }
  bool HasDroppedOut(std::uint32_t code) const override;
  int TrustClass() const override;

 private:
  // Binds the listening socket of the name (the first instance) and associates it.
  void CreateListenPipe();
  // Closes the handle; a listener that made the socket file removes it.
  std::uint32_t CloseHandles();

  std::wstring m_pipeName;
  int m_access = ZypeerConPipeAccess_Owner;
  std::wstring m_sddl;
  bool m_local = false;
  bool m_spawned = false;
  pid_t m_peerPid = 0;
  // The socket file this listener bound, removed when the last listener of the name closes.
  std::string m_boundPath;
  ino_t m_boundInode = 0;
};
