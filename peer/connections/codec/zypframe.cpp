/*
 * Builds and checks the 8-byte frame head and cuts a byte stream into whole frames. FrameReader
 * keeps its unread bytes in one buffer between m_pos and m_end: Feed, or Room followed by Commit,
 * adds at the end, while NextView scans for a head, checks it and waits until the whole frame is
 * there. Next is NextView plus a copy. A refused head is remembered, so no further frame comes out
 * until Reset.
 */
#include "peer/connections/codec/zypframe.h"

#include <algorithm>
#include <cstring>

namespace zypframe {
namespace {

std::wstring Hex2(std::uint32_t v) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring s = L"0x";
  s += kDigits[(v >> 4) & 15];
  s += kDigits[v & 15];
  return s;
}

// Host-order load on this little-endian target; memcpy keeps it free of alignment faults.
inline std::uint32_t Word(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the scan reads little-endian words directly");

}  // namespace

std::uint32_t MakeHeadWord(std::uint32_t total, std::uint32_t flags) {
  // A total of 40 with flags 1 gives 0xA5000028. A total above 24 bits is cut silently, so callers
  // must bound it first.
  return (total & 0xFFFFFFu) | ((flags & 3u) << 24) | (kGeneration << 24);
}

void WriteHead(std::uint8_t* out8, std::uint32_t total, std::uint32_t flags) {
  std::uint32_t w = MakeHeadWord(total, flags);
  StoreLe32(out8, w);
  StoreLe32(out8 + 4, ~w);
}

HeadStatus CheckHead(const std::uint8_t* p8, std::uint32_t maxRecv, Head* head) {
  Head h;
  h.word = LoadLe32(p8);
  h.check = LoadLe32(p8 + 4);
  // Stored before the checks so that a refusal text can quote the size and generation.
  if (head) *head = h;
  if (h.word + h.check != 0xFFFFFFFFu) return HeadStatus::kBadCheck;
  std::uint32_t gen = (h.word >> 24) & 0xFCu;
  if (gen != kGeneration) {
    if (gen == 0) return HeadStatus::kPreSentinel;
    // A byte-swapped head still passes the check word, since complementing works on each byte
    // separately; that is why it can be recognised here.
    if ((h.word & 0xFCu) == kGeneration) return HeadStatus::kOppositeEndian;
    return HeadStatus::kUnknownLayout;
  }
  if (h.Size() > maxRecv) return HeadStatus::kOversize;
  if (h.Size() < kMinFrame) return HeadStatus::kUndersize;
  return HeadStatus::kOk;
}

std::wstring HeadStatusText(HeadStatus status, const Head& head, std::uint32_t maxRecv) {
  auto generation = [&](const wchar_t* why) {
    return L"Message image layout generation " + Hex2((head.word >> 24) & 0xFCu) + L" is not this build's " +
           Hex2(kGeneration) + L" (" + why + L")";
  };
  switch (status) {
    case HeadStatus::kPreSentinel: return generation(L"a pre-sentinel peer");
    case HeadStatus::kOppositeEndian: return generation(L"opposite endianness");
    case HeadStatus::kUnknownLayout: return generation(L"a layout this build does not implement");
    case HeadStatus::kOversize:
      return L"Attempt to exceed maximum (" + std::to_wstring(maxRecv) + L") buffer size (" +
             std::to_wstring(head.Size()) + L")";
    case HeadStatus::kUndersize:
      return L"Undersized message (" + std::to_wstring(head.Size()) + L") below minimum header size (" +
             std::to_wstring(kMinFrame) + L")";
    default: return std::wstring();
  }
}

bool SendSizeAllowed(std::uint64_t total, std::uint32_t maxSend) {
  // The total is compared as 64 bits, before anything narrows it to the head's 24-bit field.
  if (total < kMinFrame || total > kMaxExpressible) return false;
  return maxSend == 0 || total <= maxSend;
}

std::size_t ScanForHead(const std::uint8_t* p, std::size_t n, bool* found) {
  *found = false;
  if (n < kHeadSize) return 0;
  std::size_t last = n - kHeadSize;
  for (std::size_t i = 0; i <= last; ++i) {
    if (Word(p + i) + Word(p + i + 4) == 0xFFFFFFFFu) {
      *found = true;
      return i;
    }
  }
  // With n = 20 and no match, offsets 0 to 12 are ruled out and 13 is returned.
  return last + 1;  // the final 7 bytes may still start a head
}

void FrameReader::Feed(const void* bytes, std::size_t n) {
  if (n == 0) return;
  Compact();
  MakeRoom(n, 0);
  std::memcpy(m_buf.data() + m_end, bytes, n);
  m_end += n;
}

std::uint8_t* FrameReader::Room(std::size_t want, std::size_t grow, std::size_t* room) {
  Compact();
  // Asking for 0 still yields at least one free byte, so a read never gets an empty buffer.
  MakeRoom(want == 0 ? 1 : want, grow);
  *room = m_buf.size() - m_end;
  return m_buf.data() + m_end;
}

void FrameReader::Commit(std::size_t n) { m_end += std::min(n, m_buf.size() - m_end); }

std::size_t FrameReader::Wanted() const {
  std::size_t have = m_end - m_pos;
  // With a 40-byte frame in progress and 15 bytes buffered, 25 are wanted; with no head yet and 7
  // buffered, 1.
  std::size_t need = m_frameSize ? m_frameSize : kHeadSize;
  return have >= need ? 0 : need - have;
}

void FrameReader::Compact() {
  if (m_pos == m_end) m_pos = m_end = 0;  // all consumed: the next bytes go to the front
}

// For example, with 100 bytes of storage, m_pos 60, m_end 90 and want 30, the tail of 10 is too
// short; moving the 30 unread bytes to the front leaves 70 free and nothing grows. Either step
// invalidates pointers into the buffer.
void FrameReader::MakeRoom(std::size_t want, std::size_t least) {
  if (m_buf.size() - m_end >= want) return;
  if (m_pos != 0) {
    // Only the unconsumed rest moves (at most a frame and the bytes read behind it).
    std::memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
    m_end -= m_pos;
    m_pos = 0;
    if (m_buf.size() - m_end >= want) return;
  }
  // Grown (zeroed once) and kept: later reads and feeds reuse it.
  m_buf.resize(std::max({m_end + want, least, 2 * m_buf.size()}));
}

FrameReader::Result FrameReader::Next(std::vector<std::uint8_t>& frame) {
  const std::uint8_t* p = nullptr;
  std::size_t n = 0;
  const Result r = NextView(&p, &n);
  if (r == Result::kFrame) frame.assign(p, p + n);
  return r;
}

FrameReader::Result FrameReader::NextView(const std::uint8_t** frame, std::size_t* size) {
  Compact();  // the frame handed out last is no longer needed
  if (m_refusal != HeadStatus::kOk) return Result::kRefused;
  // A non-zero m_frameSize means the head was accepted on an earlier call, so it is neither
  // searched for nor checked again, even if SetMaxRecv has changed the limit since.
  if (m_frameSize == 0) {
    bool found = false;
    std::size_t skip = ScanForHead(m_buf.data() + m_pos, m_end - m_pos, &found);
    m_pos += skip;
    m_skipped += skip;
    if (!found) {
      Compact();
      return Result::kNeedMore;
    }
    HeadStatus st = CheckHead(m_buf.data() + m_pos, m_max, &m_head);
    // Stray bytes that happen to complement each other count as a head too: a wrong generation or
    // size stops the reader instead of resuming the scan.
    if (st != HeadStatus::kOk) {
      m_refusal = st;
      return Result::kRefused;
    }
    m_frameSize = m_head.Size();
  }
  if (m_end - m_pos < m_frameSize) return Result::kNeedMore;
  *frame = m_buf.data() + m_pos;
  *size = m_frameSize;
  // Only the index moves; the frame's bytes stay in place for the caller's view.
  m_pos += m_frameSize;
  m_frameSize = 0;
  return Result::kFrame;
}

void FrameReader::Reset() {
  // The storage and the receive limit survive a reset.
  m_pos = m_end = 0;
  m_frameSize = 0;
  m_head = Head{};
  m_refusal = HeadStatus::kOk;
  m_skipped = 0;
}

}  // namespace zypframe
