/*
 * Turns clear frames into sealed ones and back through the cipher it is given. SealFrame and
 * AppendSealedFrame both end in SealFrameAt, which checks the clear head, asks the cipher for the
 * sealed size, writes the new head and encrypts behind it. OpenFrameInto and OpenFrame do the
 * reverse and differ in how they treat the output buffer. With a cipher that counts frames, they
 * must be opened in the order they were sealed.
 */
#include "peer/connections/codec/zypframeseal.h"

#include "peer/connections/codec/zypeeriogcm.h"
#include "peer/connections/codec/zypframe.h"

namespace zypframe {

SealStatus SealFrame(ZypeerioCrypto& cipher, const std::uint8_t* frame, std::size_t n, std::uint32_t maxSend,
                     std::vector<std::uint8_t>& out) {
  out.clear();
  return AppendSealedFrame(cipher, frame, n, maxSend, out);
}

SealStatus AppendSealedFrame(ZypeerioCrypto& cipher, const std::uint8_t* frame, std::size_t n, std::uint32_t maxSend,
                             std::vector<std::uint8_t>& out) {
  const std::size_t at = out.size();
  std::size_t end = at;
  const SealStatus st = SealFrameAt(cipher, frame, n, maxSend, out, at, &end);
  // On failure this cuts off whatever SealFrameAt had already grown or written behind the old end.
  out.resize(st == SealStatus::kOk ? end : at);
  return st;
}

SealStatus SealFrameAt(ZypeerioCrypto& cipher, const std::uint8_t* frame, std::size_t n, std::uint32_t maxSend,
                       std::vector<std::uint8_t>& out, std::size_t at, std::size_t* end) {
  *end = at;
  Head head;
  if (frame == nullptr || n < kMinFrame || CheckHead(frame, kMaxExpressible, &head) != HeadStatus::kOk ||
      head.Size() != n)
    return SealStatus::kBadFrame;
  const std::int64_t payload = std::int64_t(n) - kHeadSize;
  const std::int64_t sealed = cipher.SealedSize(payload);
  if (sealed <= 0 || sealed < payload) return SealStatus::kNonsense;
  // With 28 bytes of overhead, a 40-byte frame has a payload of 32, sealed 60, so 68 is compared
  // with the limit.
  if (!SendSizeAllowed(std::uint64_t(sealed) + kHeadSize, maxSend)) return SealStatus::kTooLarge;
  const std::size_t need = at + std::size_t(sealed) + kHeadSize;
  if (out.size() < need) out.resize(need);
  // Taken after the resize, which may move the storage; for the same reason `frame` must not point
  // into `out`.
  std::uint8_t* dst = out.data() + at;
  // Must come before Encrypt, which reads these 8 bytes as associated data.
  WriteHead(dst, std::uint32_t(sealed + kHeadSize), head.Flags());
  if (!cipher.Encrypt(frame + kHeadSize, dst + kHeadSize, payload, dst, int(kHeadSize))) return SealStatus::kFailed;
  *end = need;
  return SealStatus::kOk;
}

bool OpenFrameInto(ZypeerioCrypto& cipher, const std::uint8_t* frame, std::size_t n, std::vector<std::uint8_t>& out,
                   std::size_t* size) {
  *size = 0;
  Head head;
  if (frame == nullptr || n < kMinFrame || CheckHead(frame, kMaxExpressible, &head) != HeadStatus::kOk ||
      head.Size() != n)
    return false;
  const std::int64_t payload = std::int64_t(n) - kHeadSize;
  const std::int64_t opened = cipher.OpenedSize(payload);
  if (opened <= 0 || opened > payload) return false;  // an empty clear payload is never a frame
  const std::size_t need = std::size_t(opened) + kHeadSize;
  if (out.size() < need) out.resize(need);
  WriteHead(out.data(), std::uint32_t(need), head.Flags());
  // The associated data is the received head, not the rebuilt one, whose size differs. On failure
  // `out` may hold leftovers, and only *size = 0 tells.
  if (!cipher.Decrypt(frame + kHeadSize, payload, out.data() + kHeadSize, frame, int(kHeadSize))) return false;
  *size = need;
  return true;
}

bool OpenFrame(ZypeerioCrypto& cipher, const std::uint8_t* frame, std::size_t n, std::vector<std::uint8_t>& out) {
  out.clear();
  Head head;
  if (frame == nullptr || n < kMinFrame || CheckHead(frame, kMaxExpressible, &head) != HeadStatus::kOk ||
      head.Size() != n)
    return false;
  const std::int64_t payload = std::int64_t(n) - kHeadSize;
  const std::int64_t opened = cipher.OpenedSize(payload);
  if (opened <= 0 || opened > payload) return false;  // an empty clear payload is never a frame
  // After the clear this zero-fills the whole frame, a cost OpenFrameInto avoids.
  out.resize(std::size_t(opened) + kHeadSize);
  WriteHead(out.data(), std::uint32_t(opened + kHeadSize), head.Flags());
  if (!cipher.Decrypt(frame + kHeadSize, payload, out.data() + kHeadSize, frame, int(kHeadSize))) {
    // Leaves no partly opened bytes for the caller to mistake for a frame.
    out.clear();
    return false;
  }
  return true;
}

}  // namespace zypframe
