// Shared pieces of the connection tests: an owner that catches what a connection posts, message
// makers, and a connection on one end of a socket pair whose completions the test serves.
#pragma once
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "peer/connections/zypeercon.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"
#include "platform/iocp.h"

namespace contest {

class CatchTarget : public ZypeerTarget {
 public:
  ZypeerMsg* PostZypeerMsg(ZypeerMsg* msg) override {
    caught.emplace_back(msg);
    return nullptr;
  }
  const wchar_t* GetZypaddrHub() override { return L"hub.a"; }
  std::vector<std::unique_ptr<ZypeerMsg>> caught;
};

inline ZypeerMsg* Msg(const std::wstring& name, unsigned char priority, std::size_t size = 4) {
  std::string data(size, 'd');
  auto* m = new ZypeerMsg(L"hub.a/src", L"hub.b/dst", name.c_str(), data.data(), unsigned(data.size()));
  m->SetPriority(priority);
  return m;
}

// The connection's own end is associated with the port; `far` is the other end.
struct SocketPairCon : ::testing::Test {
  plat::CompletionPort port{4};
  CatchTarget owner;
  ZypeerCon* con = new ZypeerCon(L"hub.b", nullptr);
  SafeConRef<ZypeerCon> hold{con};
  int far = -1;

  void SetUp() override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    far = sv[1];
    con->SetOwner(&owner);
    con->SetPort(&port);
    con->SetFileHandle(sv[0]);
    ASSERT_EQ(port.Associate(sv[0], con->GetCompletionKey()), 0u);
  }
  void TearDown() override {
    if (con->GetFileHandle() >= 0) plat::io_close(int(con->GetFileHandle()));
    close(far);
  }
};

// What a codec sees of a connection, without one: its own completion port, on which every posted
// record completes under key 1, and a count of the references the records in flight hold.
struct PortIo : ZypeerConIo {
  plat::CompletionPort port{1};
  int refs = 0;
  void prepareOVERLAPPED(OVERLAPPEDcon* r) override {
    r->inUse = 1;
    r->error = 0;
    ++refs;
  }
  std::int32_t releaseOVERLAPPED(OVERLAPPEDcon* r) override {
    r->inUse = 0;
    return --refs;
  }
  void PostOVERLAPPED(OVERLAPPEDcon* r, std::uint32_t error) override {
    prepareOVERLAPPED(r);
    port.Post(1, 0, &r->ov, error);
  }
  OVERLAPPEDcon* DropOVERLAPPED(OVERLAPPEDcon*, bool) override { return nullptr; }
};

}  // namespace contest
