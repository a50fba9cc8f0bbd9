// A poster that counts the refusals it is answered with, for the tests of bounded links.
#pragma once
#include <cstdint>
#include <mutex>

#include "halvex/event.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"
#include "peer/core/runtime/zypmsgruntime.h"

// Each test file that includes this has a copy of its own (the maps define statics).
namespace {
// Posts to a peer (or the far hub) and keeps the codes of the exception replies it gets back.
class Poster : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Poster, ZypeerTarget)
 public:
  explicit Poster(ZypeerTarget* hub) : ZypeerTarget(hub, 0) {}
  ~Poster() override { ForgetZypeerTarget(); }
  int On_Exception(ZypeerMsg* m) {
    Zypevent* e = m->ExtractZypevent();
    const std::uint32_t code = e ? std::uint32_t(e->GetHRESULT()) : 0;
    if (e) e->Cancel(false);
    std::lock_guard<std::mutex> hold(m_m);
    ++m_codes[code == zypmsg::kErrFull ? 0 : code == 0x1000001 ? 1 : 2];
    return 1;
  }
  // Replies for a full link or queue, for a link that closed, and any other.
  int Count(int which) {
    std::lock_guard<std::mutex> hold(m_m);
    return m_codes[which];
  }

 private:
  std::mutex m_m;
  int m_codes[3] = {};
};

BEGIN_ZYPEER_MSGMAP(Poster)
  ZYP_ON_MSG(L"ZypmsgException", On_Exception)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Poster) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Poster) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Poster) END_ZYPEER_CONMAP()
}  // namespace
