// Frame layer of the peer link, free of sockets and connections: the 8-byte head (size, image
// flags, layout generation, check word), head validation with its limits, the resynchronising scan
// and an incremental frame reader that the codecs and the fuzz target drive with raw bytes.
//
// Head, little-endian: u32 head word (bits 0-23 total size including the head, bits 24-25 image
// flags, bits 26-31 layout generation, top byte & 0xFC == 0xA4), u32 check word (complement).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zypframe {

constexpr std::uint32_t kHeadSize = 8;
constexpr std::uint32_t kMinFrame = 9;
constexpr std::uint32_t kMaxExpressible = 0xFFFFFF;
constexpr std::uint32_t kGeneration = 0xA4;        // top byte masked with 0xFC
constexpr std::uint32_t kDefaultMax = 0x8000;      // default maximum receive and send size

enum class HeadStatus {
  kOk = 0,
  kBadCheck,         // head + check != 0xFFFFFFFF: not a head, resynchronise
  kPreSentinel,      // generation bits all zero
  kOppositeEndian,   // the generation sits in the lowest byte
  kUnknownLayout,    // some other generation
  kOversize,         // above the receiver's maximum
  kUndersize,        // below 9 bytes
};

struct Head {
  std::uint32_t word = 0;
  std::uint32_t check = 0;
  std::uint32_t Size() const { return word & 0xFFFFFFu; }
  std::uint32_t Flags() const { return (word >> 24) & 3u; }
};

inline std::uint32_t LoadLe32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

// The head word for a frame of `total` bytes (head included) with image flags 0..3.
std::uint32_t MakeHeadWord(std::uint32_t total, std::uint32_t flags);
// Writes the 8 head bytes.
void WriteHead(std::uint8_t* out8, std::uint32_t total, std::uint32_t flags);
// Validates 8 head bytes against the receiver's maximum size, in the order check word, generation,
// size. `head` receives the two words in any case.
HeadStatus CheckHead(const std::uint8_t* p8, std::uint32_t maxRecv, Head* head = nullptr);
// The refusal text of a status for a head (empty for kOk and kBadCheck).
std::wstring HeadStatusText(HeadStatus status, const Head& head, std::uint32_t maxRecv);
// Whether a frame of `total` bytes may be sent under the agreed maximum (0: only the head's limit).
bool SendSizeAllowed(std::uint64_t total, std::uint32_t maxSend);

// Offset of the first position in [p, p+n) where a check word complements its head word; when
// none, the number of leading bytes that can be dropped for sure (n - 7, or 0 when n < 8).
std::size_t ScanForHead(const std::uint8_t* p, std::size_t n, bool* found);

// Incremental reader: bytes go in with Feed, whole frames come out of Next. Garbage before a head
// is skipped (counted in Skipped); a refused head stops the reader (the link is discontinued).
class FrameReader {
 public:
  enum class Result { kNeedMore, kFrame, kRefused };

  explicit FrameReader(std::uint32_t maxRecv = kDefaultMax) : m_max(maxRecv) {}
  void SetMaxRecv(std::uint32_t maxRecv) { m_max = maxRecv; }
  std::uint32_t MaxRecv() const { return m_max; }

  void Feed(const void* bytes, std::size_t n);
  // Room for at least `want` bytes behind those buffered, for a read straight into the reader; *room
  // receives how many fit there (the free tail, often more than `want`). What is buffered moves to
  // the front only when the tail is too short, so a stream read in large pieces is hardly ever
  // moved; storage that must grow grows to `grow` bytes at least. Commit counts in the n bytes
  // written there. The storage is never given back (a read may still be writing into it when the
  // link is reset).
  std::uint8_t* Room(std::size_t want, std::size_t grow, std::size_t* room);
  void Commit(std::size_t n);
  // kFrame: `frame` holds the whole frame, head included. kRefused: Refusal() says why; the reader
  // keeps refusing until Reset.
  Result Next(std::vector<std::uint8_t>& frame);
  // As Next, without copying: on kFrame *frame points at the whole frame inside the reader, valid
  // until the next call of Feed, Room, Next, NextView or Reset. The reader's caller may write into
  // the frame (to open it in place): it is not read again.
  Result NextView(const std::uint8_t** frame, std::size_t* size);
  HeadStatus Refusal() const { return m_refusal; }
  const Head& LastHead() const { return m_head; }
  std::uint64_t Skipped() const { return m_skipped; }
  std::size_t Buffered() const { return m_end - m_pos; }
  // How many more bytes the frame in progress needs (8 while looking for a head).
  std::size_t Wanted() const;
  void Reset();

 private:
  void Compact();
  // Free tail of at least `want` bytes: what is buffered moves to the front, the storage grows
  // (to `least` at least) only when that is not enough.
  void MakeRoom(std::size_t want, std::size_t least);
  std::vector<std::uint8_t> m_buf;  // storage: [m_pos, m_end) is buffered, the rest free
  std::size_t m_pos = 0;
  std::size_t m_end = 0;
  std::uint32_t m_max;
  std::uint32_t m_frameSize = 0;  // non-zero once a valid head sits at m_pos
  Head m_head;
  HeadStatus m_refusal = HeadStatus::kOk;
  std::uint64_t m_skipped = 0;
};

}  // namespace zypframe
