// A stand-in for the database peer: the program's hub "MFC" hands it every "SQLDriverConnect"
// for the database address; it keeps the connection string and answers "SQLconnect2server",
// reflected (connected) or as an exception (refused).
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "dialogs/server/serverdlgs.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeermsg.h"
#include "peer/testing/peertest.h"
#include "platform/sync.h"

class FakeDatabaseHub : public peertest::PlainHub {
 public:
  FakeDatabaseHub() : PlainHub(L"MFC") {}
  std::atomic<bool> accept{true};
  std::mutex m;
  std::vector<std::wstring> received;
  std::vector<std::uint32_t> threads;

  int PeekZypeerMsg(ZypeerMsg* msg) override {
    const wchar_t* dst = msg->GetDestin();
    if (!msg->Map_MatchName(L"SQLDriverConnect") || !dst || std::wstring(dst) != sqlconnect::kDestination)
      return PlainHub::PeekZypeerMsg(msg);
    {
      std::lock_guard<std::mutex> hold(m);
      QevmsgField cs = msg->r_datn().SelectItem(L"ConnectionString");
      received.push_back(cs.IsField() ? cs.c_wstr() : L"(none)");
      threads.push_back(plat::thread_id());
    }
    if (!accept) {
      msg->SetName(L"SQLconnect2server");
      return 0;  // undeliverable from here: the hub answers the sender with an exception
    }
    // the answer goes back to the sender's target (its tag), reflected
    auto* answer = new ZypeerMsg(*msg);
    answer->SetName(L"SQLconnect2server");
    ZypeerMsg_DstSwapSrc(answer);
    ZypeerMsg_SetReflected(answer, true);
    delete PostZypeerMsg(answer);
    return 1;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(m);
    return received.size();
  }
};
