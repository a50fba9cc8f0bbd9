#include "dialogs/import/linereader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "halvex/event.h"
#include "platform/text.h"

namespace {

constexpr std::size_t kChunk = std::size_t(1) << 20;

// 0x80-0x9F of Windows-1252; the five unassigned bytes keep their C1 code points.
const wchar_t k1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr wchar_t kNulShown = 0x2400;  // SYMBOL FOR NULL

}  // namespace

wchar_t Windows1252ToWide(unsigned char b) { return b >= 0x80 && b < 0xA0 ? k1252High[b - 0x80] : wchar_t(b); }

ImportLineReader::~ImportLineReader() {
  if (m_file) std::fclose(m_file);
}

bool ImportLineReader::Open(const std::string& path) {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_size = m_filled = 0;
  // Only a regular file is imported: a FIFO would block the open, a device (/dev/zero) never end.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  if (fd >= 0) {
    m_file = ::fdopen(fd, "rb");
    if (!m_file) ::close(fd);
  }
  // what the file held when opened is read, and no more: a file still growing ends there
  if (m_file) m_size = std::uint64_t(st.st_size);
  m_buf.clear();
  m_begin = m_end = 0;
  m_eof = m_readError = m_started = false;
  m_first = true;
  m_encoding = LineEncoding::Windows1252;
  return m_file != nullptr;
}

void ImportLineReader::OpenBytes(std::string_view bytes) {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_buf.assign(bytes.begin(), bytes.end());
  m_size = m_filled = bytes.size();
  m_begin = 0;
  m_end = m_buf.size();
  m_eof = true;
  m_readError = m_started = false;
  m_first = true;
  m_encoding = LineEncoding::Windows1252;
}

bool ImportLineReader::Fill() {
  if (m_eof || !m_file) return false;
  if (m_begin > 0) {  // keep the unread bytes at the front
    std::memmove(m_buf.data(), m_buf.data() + m_begin, m_end - m_begin);
    m_end -= m_begin;
    m_begin = 0;
  }
  if (m_filled >= m_size) {
    m_eof = true;
    return false;
  }
  // a small file gets a buffer of its size, not a whole chunk
  std::size_t chunk = kChunk;
  if (m_size - m_filled < chunk) chunk = std::size_t(m_size - m_filled);
  if (m_buf.size() < m_end + chunk) m_buf.resize(m_end + chunk);
  std::size_t n = std::fread(m_buf.data() + m_end, 1, chunk, m_file);
  m_end += n;
  m_filled += n;
  if (n < chunk) {
    if (std::ferror(m_file)) m_readError = true;
    m_eof = true;
  }
  return n > 0;
}

void ImportLineReader::DetectEncoding() {
  m_started = true;
  while (m_end - m_begin < 3 && Fill()) {
  }
  const unsigned char* b = reinterpret_cast<const unsigned char*>(m_buf.data() + m_begin);
  std::size_t n = m_end - m_begin;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    m_encoding = LineEncoding::Utf8;
    m_begin += 3;
  } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    m_encoding = LineEncoding::Utf16LE;
    m_begin += 2;
  } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    m_encoding = LineEncoding::Utf16BE;
    m_begin += 2;
  }
}

void ImportLineReader::Decode(const char* b, std::size_t n, std::wstring& out) const {
  switch (m_encoding) {
    case LineEncoding::Windows1252:
    {
      out.resize(n);  // the line's last text is overwritten: only growth is filled
      wchar_t* o = out.data();
      unsigned char high = 0;
      for (std::size_t i = 0; i < n; ++i) high |= static_cast<unsigned char>(b[i]);
      if (high < 0x80) {  // plain ASCII, the common file: a straight widening
        for (std::size_t i = 0; i < n; ++i) o[i] = wchar_t(static_cast<unsigned char>(b[i]));
        break;
      }
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        o[i] = c - 0x80u < 0x20u ? k1252High[c - 0x80] : wchar_t(c);
      }
      break;
    }
    case LineEncoding::Utf8: out = plat::from_utf8(std::string_view(b, n)); break;
    case LineEncoding::Utf16LE:
    case LineEncoding::Utf16BE: {
      std::u16string units(n / 2, u'\0');
      bool be = m_encoding == LineEncoding::Utf16BE;
      for (std::size_t i = 0; i < units.size(); ++i) {
        unsigned char lo = static_cast<unsigned char>(b[2 * i + (be ? 1 : 0)]);
        unsigned char hi = static_cast<unsigned char>(b[2 * i + (be ? 0 : 1)]);
        units[i] = char16_t(lo | (hi << 8));
      }
      out = plat::from_utf16(units);
      break;
    }
  }
}

std::size_t ImportLineReader::EstimateRemainingLines(std::size_t linesSoFar) const {
  const std::uint64_t consumed = m_filled - (m_end - m_begin);
  if (consumed == 0 || m_size <= consumed) return 0;
  return std::size_t(double(m_size - consumed) * double(linesSoFar) / double(consumed)) + 1;
}

bool ImportLineReader::Next(std::wstring& line, LineFault& fault) {
  if (!m_started) DetectEncoding();
  // line is not cleared here: every way out below sets it, and decoding over the last line's
  // characters spares filling them first
  fault = LineFault::None;
  const std::size_t unit = UnitSize();
  const bool be = m_encoding == LineEncoding::Utf16BE;
  const std::size_t maxBytes = kMaxLineChars * (unit == 2 ? 2 : 4);
  auto unitAt = [&](std::size_t at) -> unsigned {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_buf.data() + at);
    if (unit == 1) return p[0];
    return be ? unsigned(p[0] << 8 | p[1]) : unsigned(p[1] << 8 | p[0]);
  };

  std::size_t scanOff = 0;  // where the search for the line end goes on, from m_begin
  bool tooLong = false, nul = false, any = false;
  std::wstring shown;
  for (;;) {
    // Find the end of the line in what is buffered.
    std::size_t stop = m_end - (m_end - m_begin) % unit;
    std::size_t at = m_begin + scanOff;
    if (unit == 1) {
      const char* base = m_buf.data();
#if defined(__SSE2__)
      // Sixteen bytes at a time while none of them is a line end or a NUL (all are above CR).
      const __m128i cr = _mm_set1_epi8('\r');
      for (; at + 16 <= stop; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, cr), v))) break;
      }
#endif
      for (; at < stop; ++at) {
        const unsigned char c = static_cast<unsigned char>(base[at]);
        if (c > '\r') continue;  // one test for the bytes of text
        if (c == '\n' || c == '\r') break;
        if (c == 0) nul = true;
      }
    } else if (unit == 2) {
      for (; at < stop; at += 2) {
        unsigned u = unitAt(at);
        if (u == '\r' || u == '\n') break;
        if (u == 0) nul = true;
      }
    }
    if (at < stop) {  // a line end is buffered
      unsigned u = unitAt(at);
      if (u == '\r' && at + unit >= m_end && !m_eof) {  // CR at the buffer's end: is LF next?
        scanOff = at - m_begin;
        Fill();
        continue;
      }
      if (!tooLong) Decode(m_buf.data() + m_begin, at - m_begin, line);
      std::size_t next = at + unit;
      if (u == '\r' && next + unit <= m_end && unitAt(next) == '\n') next += unit;
      m_begin = next;
      any = true;
      break;
    }
    // No line end buffered yet.
    if (at - m_begin > maxBytes && !tooLong) {
      tooLong = true;
      Decode(m_buf.data() + m_begin, std::min(at - m_begin, kShownChars * unit), shown);
    }
    if (tooLong) m_begin = at;  // drop what was scanned, keep reading to the end of the line
    scanOff = at - m_begin;
    if (!Fill()) {
      std::size_t rest = m_end - m_begin;
      if (rest == 0 && !tooLong) {
        line.clear();
        return any;
      }
      if (!tooLong) Decode(m_buf.data() + m_begin, rest - rest % unit, line);
      m_begin = m_end;
      break;
    }
  }
  if (tooLong) {
    if (shown.size() > kShownChars) shown.resize(kShownChars);
    line = std::move(shown);
    fault = LineFault::TooLong;
  } else if (line.size() > kMaxLineChars) {  // multi-byte text longer in characters than allowed
    line.resize(kShownChars);
    fault = LineFault::TooLong;
  } else if (nul) {
    for (wchar_t& c : line)
      if (c == 0) c = kNulShown;
    fault = LineFault::HasNul;
  }
  if (m_first) {
    m_first = false;
    std::size_t k = 0;
    while (k < line.size() && line[k] == 0xFEFF) ++k;  // a stray byte-order mark
    line.erase(0, k);
  }
  return true;
}

void ImportLineReader_Open(ImportLineReader& reader, const std::wstring& path, const std::wstring& module) {
  if (reader.Open(plat::to_utf8(path))) return;
  int err = errno;
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%s", module.c_str())
      ->Message(L"%s", path.c_str())
      ->HResult(HRESULT(err), err == EINVAL ? L"not a regular file" : plat::from_utf8(std::strerror(err)).c_str())
      ->Throw(true);
}
