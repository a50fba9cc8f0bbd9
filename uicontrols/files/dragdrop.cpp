// The file-list block, uri-list parsing, the dropped-data object, the wildcard test and the
// enumerating wrapper.
#include "uicontrols/files/dragdrop.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <exception>

#include "halvex/halvex.h"
#include "platform/text.h"
#include "uihelpers/texthelpers.h"

namespace {

// Built byte by byte, so the pointer needs no alignment and the host's byte order does not matter:
// 14 00 00 00 gives 20.
std::uint32_t read_u32le(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void put_u32le(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

bool matches(const std::wstring& name, const wchar_t* filter) {
  return CString_Wildcard(name, filter ? filter : L"", 1);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds only A to Z, whatever the locale; other bytes must be equal.
bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_local_host(std::string_view host) {
  if (host.empty() || iequals_ascii(host, "localhost")) return true;
  char name[HOST_NAME_MAX + 1] = {};
  // If the name cannot be read, the host counts as remote. The last byte of the buffer is held
  // back to keep the name terminated.
  if (::gethostname(name, sizeof name - 1) != 0) return false;
  return iequals_ascii(host, name);
}

// One uri-list line to a local path; empty when the entry is not one.
std::wstring file_uri_path(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || !iequals_ascii(uri.substr(0, colon), "file")) return {};
  std::string_view rest = uri.substr(colon + 1);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || !is_local_host(rest.substr(0, slash))) return {};
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return {};
  // Cut before decoding, so an escaped %3F or %23 remains part of the file name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string bytes;
  bytes.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '%') {
      // Both digits must be present: %20 gives 2 * 16 + 0 = 32, a space. A bad escape rejects the
      // whole entry.
      if (i + 2 >= rest.size()) return {};
      const int hi = hex_value(rest[i + 1]), lo = hex_value(rest[i + 2]);
      if (hi < 0 || lo < 0) return {};
      c = char(hi * 16 + lo);
      // A zero byte would end the path early wherever it is used as a C string.
      if (c == '\0') return {};
      i += 2;
    }
    bytes.push_back(c);
  }
  // Converted only once all bytes are there, since one character may span several escapes, as in
  // %C3%A9.
  return plat::from_utf8(bytes);
}

}  // namespace

// ---- the file-list block -------------------------------------------------------------------

std::vector<std::uint8_t> FileDropBlock_Make(const std::vector<std::wstring>& names, bool wide) {
  // The header is five 32-bit values, 20 bytes, followed by the terminated names and one more
  // terminator. The wide flag lands at byte 16, where FileDropBlock_Parse reads it.
  std::vector<std::uint8_t> out;
  put_u32le(out, std::uint32_t(kFileDropHeaderSize));  // offset of the first name
  put_u32le(out, 0);                                   // drop point
  put_u32le(out, 0);
  put_u32le(out, 0);  // point in client coordinates
  put_u32le(out, wide ? 1 : 0);
  std::string bytes;
  for (const std::wstring& n : names) {
    if (wide) {
      plat::append_utf16le(bytes, n);
      bytes.append(2, '\0');
    } else {
      bytes += plat::to_utf8(n);
      bytes.push_back('\0');
    }
  }
  // The closing empty name: the single wide name "/a" takes 6 bytes with its terminator, plus 2
  // here. An empty string among the names would end the list early for a reader.
  bytes.append(wide ? 2 : 1, '\0');
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// The result tells how far parsing got: header is set once the offset is usable, sound only when
// the closing empty name was found. Names read before the damage stay in the list, so callers must
// check sound.
FileDropList FileDropBlock_Parse(const void* bytes, std::size_t size) {
  FileDropList list;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  if (!p || size < kFileDropHeaderSize) return list;
  const std::uint32_t offset = read_u32le(p);
  list.wide = read_u32le(p + 16) != 0;
  if (offset < kFileDropHeaderSize || offset > size) return list;
  list.header = true;
  const std::size_t unit = list.wide ? 2 : 1;
  std::size_t at = offset;
  for (;;) {
    // Find the name's terminator inside the block.
    std::size_t end = at;
    while (end + unit <= size && (unit == 1 ? p[end] != 0 : (p[end] | p[end + 1]) != 0)) end += unit;
    // Needs a whole terminator inside the block, so an odd last byte of a wide list is not read.
    if (end + unit > size) return list;  // runs off the block
    if (end == at) break;                // the empty name ends the list
    if (list.wide)
      list.names.push_back(plat::read_utf16le(p + at, (end - at) / 2));
    else
      list.names.push_back(plat::from_utf8(std::string_view(reinterpret_cast<const char*>(p + at), end - at)));
    at = end + unit;
  }
  list.sound = true;
  return list;
}

// ---- text/uri-list -------------------------------------------------------------------------

std::vector<std::wstring> ParseUriList(std::string_view text) {
  std::vector<std::wstring> paths;
  text = text.substr(0, text.find('\0'));  // some sources end the list with a zero byte
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may lack a newline; the rest is then consumed whole, which ends the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // A line starting with # is a comment in the uri-list format.
    if (line.empty() || line.front() == '#') continue;
    std::wstring path = file_uri_path(line);
    // Entries that are not local files are left out without notice, so there may be fewer paths
    // than lines.
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

// ---- the dropped data ----------------------------------------------------------------------

void COleDataObject::Offer(UINT format) { m_offered.insert(format); }

void COleDataObject::SetData(UINT format, std::vector<std::uint8_t> bytes) {
  m_offered.insert(format);
  m_data[format] = std::move(bytes);
}

void COleDataObject::SetFiles(const std::vector<std::wstring>& names) { SetData(CF_HDROP, FileDropBlock_Make(names)); }

void COleDataObject::SetText(const std::wstring& text) {
  std::string bytes;
  plat::append_utf16le(bytes, text);
  // The text ends with a two-byte zero, so "Hi" takes 6 bytes.
  bytes.append(2, '\0');
  SetData(CF_UNICODETEXT, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void COleDataObject::Empty() {
  m_offered.clear();
  m_data.clear();
}

// Tests the offered formats, not the stored bytes: a format given only to Offer is available here,
// although GetGlobalData returns null for it.
BOOL COleDataObject::IsDataAvailable(UINT format) const { return m_offered.count(format) ? TRUE : FALSE; }

// Returns a new copy each time, which the caller must free; null if there are no bytes or memory
// runs out.
HGLOBAL COleDataObject::GetGlobalData(UINT format) const {
  const auto it = m_data.find(format);
  if (it == m_data.end()) return nullptr;
  HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, it->second.size());
  if (!h) return nullptr;
  void* p = ::GlobalLock(h);
  if (!p) {
    ::GlobalFree(h);
    return nullptr;
  }
  if (!it->second.empty()) std::memcpy(p, it->second.data(), it->second.size());
  ::GlobalUnlock(h);
  return h;
}

// ---- the wildcard test ---------------------------------------------------------------------

int COleDropTarget_Wildcard(COleDataObject* data, const wchar_t* filter) {
  // Returns 1 if at least one dropped name matches. The block is a private copy and is freed here.
  if (!data) return 0;
  HGLOBAL h = data->GetGlobalData(CF_HDROP);
  if (!h) return 0;
  int result = 0;
  if (const void* p = ::GlobalLock(h)) {
    const FileDropList list = FileDropBlock_Parse(p, ::GlobalSize(h));
    // A damaged block answers no, even for the names read before the damage.
    if (list.wide && list.sound)
      for (const std::wstring& name : list.names)
        if (matches(name, filter)) result = 1;
    ::GlobalUnlock(h);
  }
  ::GlobalFree(h);
  return result;
}

// ---- the enumerating wrapper ---------------------------------------------------------------

namespace {
constexpr const wchar_t* kEnumModule = L"COleDataObjectEx::EnumerateFiles";

// Positions are the index plus one, so that the first file does not look like the null that marks
// the end.
POSITION to_position(std::size_t index) { return reinterpret_cast<POSITION>(std::uintptr_t(index) + 1); }

[[noreturn]] void raise(const wchar_t* message) {
  // The text is passed as an argument to %s, so a percent sign in it is not taken as a format.
  Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", kEnumModule)->Message(L"%s", message)->HResult(0)->Throw(true);
  std::abort();
}
}  // namespace

COleDataObjectEx::COleDataObjectEx(COleDataObject* data) : m_data(data) {}

COleDataObjectEx::~COleDataObjectEx() {
  // The block must be unlocked before it is freed.
  if (m_locked) ::GlobalUnlock(m_block);
  if (m_block) ::GlobalFree(m_block);
}

// Fetches and locks the block on the first call and keeps it for the object's life, so later calls
// only filter the same names again. Each call replaces m_files, which makes earlier positions and
// the pointers from GetNextFile invalid. Null means no match or a failure; errors raised here are
// caught below and cancelled, not passed on.
POSITION COleDataObjectEx::EnumerateFiles(const wchar_t* filter) {
  m_filter = filter ? filter : L"";
  m_files.clear();
  try {
    if (!m_block) {
      m_block = m_data ? m_data->GetGlobalData(CF_HDROP) : nullptr;
      if (!m_block) raise(L"GetGlobalData() failed");
    }
    if (!m_locked) {
      m_locked = ::GlobalLock(m_block);
      if (!m_locked) return nullptr;
    }
    const FileDropList list = FileDropBlock_Parse(m_locked, ::GlobalSize(m_block));
    // Tested before sound, so a narrow list with a good header gets its own message. A block with
    // a bad header is reported as damaged.
    if (list.header && !list.wide) raise(L"ANSI characters are not supported, only Unicode");
    if (!list.sound) raise(L"The dropped file list is damaged");
    for (const std::wstring& name : list.names)
      if (matches(name, m_filter.c_str())) m_files.push_back(name);
    return m_files.empty() ? nullptr : to_position(0);
  } catch (Zypevent* e) {
    e->Cancel(true);
  } catch (const std::exception& x) {
    Zypevent_catch(x)->Module_(L"%s", kEnumModule)->Cancel(true);
  } catch (...) {
    Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", kEnumModule)->Message(L"Unknown exception")->Cancel(true);
  }
  m_files.clear();
  return nullptr;
}

// With two files, position 1 returns the first and becomes 2; position 2 returns the second and
// becomes null. A null or too large position gives an empty string.
const wchar_t* COleDataObjectEx::GetNextFile(POSITION& position) const {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(position);
  if (at == 0 || at > m_files.size()) {
    position = nullptr;
    return L"";
  }
  const std::size_t index = at - 1;
  position = index + 1 < m_files.size() ? to_position(index + 1) : nullptr;
  return m_files[index].c_str();
}

// Runs a full enumeration, so it also replaces the file list that an ongoing GetNextFile loop is
// using.
int COleDataObjectEx::Wildcard(const wchar_t* filter) { return EnumerateFiles(filter) ? 1 : 0; }
