// Sealing and opening whole frames with a frame cipher: the sealed frame keeps the clear frame's
// image flags under a new head whose size counts the sealed payload (n + 28), and that head is
// the associated data of the seal, so a head changed in transit does not open.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class ZypeerioCrypto;

namespace zypframe {

enum class SealStatus {
  kOk = 0,
  kBadFrame,     // the clear frame's head does not check out
  kTooLarge,     // the sealed frame would exceed the agreed maximum send size (or the head's limit)
  kNonsense,     // the cipher reported a sealed size below the payload
  kFailed,       // the cipher refused (for a frame cipher: its counter is used up)
};

// maxSend: the agreed maximum frame size (0: only the head's own limit). The size is checked
// before anything is sealed, so the caller can answer the sender instead of sending a frame the
// peer must refuse.
SealStatus SealFrame(ZypeerioCrypto& cipher, const std::uint8_t* frame, std::size_t n, std::uint32_t maxSend,
                     std::vector<std::uint8_t>& out);
// The same, appending the sealed frame to `out` behind the frames already in it; on any status but
// kOk `out` is left as it was.
SealStatus AppendSealedFrame(ZypeerioCrypto& cipher, const std::uint8_t* frame, std::size_t n, std::uint32_t maxSend,
                             std::vector<std::uint8_t>& out);
// As AppendSealedFrame, writing the sealed frame at out[at] and growing `out` only when it is too
// short (what lies behind `at` is left as it is, nothing is zeroed first); *end receives the
// offset just past the sealed frame.
SealStatus SealFrameAt(ZypeerioCrypto& cipher, const std::uint8_t* frame, std::size_t n, std::uint32_t maxSend,
                       std::vector<std::uint8_t>& out, std::size_t at, std::size_t* end);
// As OpenFrame, writing the clear frame at the start of `out`, which only grows (never zeroed
// first); *size receives its length.
bool OpenFrameInto(ZypeerioCrypto& cipher, const std::uint8_t* frame, std::size_t n, std::vector<std::uint8_t>& out,
                   std::size_t* size);
// True with the clear frame in `out`; false when the frame does not open (the caller turns that
// into a cipher-exception notice and reads on).
bool OpenFrame(ZypeerioCrypto& cipher, const std::uint8_t* frame, std::size_t n, std::vector<std::uint8_t>& out);

}  // namespace zypframe
