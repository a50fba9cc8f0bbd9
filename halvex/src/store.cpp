// ZypmsgMgr: the file-backed tree store.
//
// Store file format, version 2 (all little-endian):
//   Preamble, 16 bytes: magic "HVXSTOR\x1A", u32 version (2), u32 preamble size (16).
//   Then the saves, one after the other. Each starts with its record, 64 bytes: magic
//   "HVXSAVE\x1A", u64 its own offset, u64 the end it plans (where its trailer ends), u64 the end
//   of the save before (0 for a save written whole, whose record is at offset 16), f64 the save's
//   time (OLE date), u32 CRC-32 of the whole trailer it ends with, u32 0, u64 0, u32 0, u32 CRC-32
//   of the record's first 60 bytes. Then its sections, its table and its trailer.
//   Sections: section 0 holds the root node's record; every other section holds the descendants
//   of one node (its "owner") whose descendant list carries permission bit 4 (data sets,
//   folders). A record marked "sectioned" (see halvex/src/codec.h for the node form) has its
//   descendants in the section of its position, so a store opens by reading only the root
//   section and reads the others when their nodes are first reached.
//   Section table, 64 bytes per section:
//     u64 owner position, u64 parent owner position (0 for section 0), u64 offset, u64 size,
//     u64 lowest position, u64 highest position (of the records in the section),
//     u32 record count, u32 direct descendants of the owner, u32 CRC-32 of the section, u32 0.
//   Trailer, 64 bytes at the save's end:
//     u64 file size (the save's end), u64 next position, u64 table offset, u32 section count,
//     u32 factory arg1, u32 factory arg2, u32 CRC-32 of the table, u64 end of the previous save's
//     trailer (0: the table is whole), magic "HVXSTEND", u32 0, u32 CRC-32 of the first 60 bytes.
//   A save that adds at the file's end may write, instead of the whole table, its changes to the
//   table of the save before it (whose trailer ends where the u64 above says; its bytes are never
//   written over by such a save): 64-byte records, each an entry as above, or a run of entries
//   kept from that table, whole in order (owner 0, then u64 first index, u64 count, the rest 0).
//   The table is the previous one with the runs and entries put together in the records' order;
//   the section count is the whole table's.
// A reader walks the saves from offset 16 by their records and verifies each one's trailer and
// table at the end its record plans; it never searches the bytes. After the last save that
// verifies: nothing is the file as saved; fewer bytes than a record, a record or trailer of zero
// bytes, or a record planning an end past the file's end is a save cut short (read as the save
// before it); anything else is a finished save damaged later, reported with the newest save that
// reads. The newest save's own sections are checked too when it was added at the end.
// Version 1 (files written before) has no records: its last save is the trailer at the file's
// end, and when that does not check an earlier save is offered, never opened silently; its next
// save writes it whole in version 2.
// A save writes the whole file to a temporary file in the same folder (plat::AtomicFile: counted
// writes, fsync, rename), or adds at the end of its own file (AppendSaves). Sections not loaded
// since the last save are copied as they are (their checksum is verified on the way).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "halvex/changes.h"
#include "halvex/event.h"
#include "halvex/src/codec.h"
#include "halvex/src/store_ctx.h"
#include "halvex/store.h"
#include "platform/filewrite.h"
#include "platform/msgsink.h"
#include "platform/oledate.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;
using hvx::Live;
using hvx::Node;
using hvx::StoreCtx;

namespace {

constexpr char kMagic[8] = {'H', 'V', 'X', 'S', 'T', 'O', 'R', 0x1A};
constexpr char kEndMagic[8] = {'H', 'V', 'X', 'S', 'T', 'E', 'N', 'D'};
constexpr char kSaveMagic[8] = {'H', 'V', 'X', 'S', 'A', 'V', 'E', 0x1A};
constexpr std::uint32_t kVersion = 2;   // written: every save starts with its record
constexpr std::uint32_t kVersion1 = 1;  // read: saves found from the trailer at the end
constexpr std::size_t kPreamble = 16;
constexpr std::size_t kTrailer = 64;
constexpr std::size_t kEntry = 64;
constexpr std::size_t kRecord = 64;

struct Entry {
  std::uint64_t owner, parent, offset, size, minPos, maxPos;
  std::uint32_t count, children, crc, zero;
};
static_assert(sizeof(Entry) == kEntry);

struct Trailer {
  std::uint64_t fileSize, nextPos, tableOffset;
  std::uint32_t count, arg1, arg2, tableCrc;
  std::uint64_t prevEnd;  // 0: the table is whole; else its changes to the table of the frame ending there
  char magic[8];
  std::uint32_t zero, crc;
};
static_assert(sizeof(Trailer) == kTrailer);

struct SaveRecord {
  char magic[8];
  std::uint64_t at, end, prevEnd;  // its own offset, where its trailer ends, the save before's end
  double time;                     // 0 as written (a reader names a save by its place when 0)
  std::uint32_t trailerCrc, zero;  // CRC-32 of the whole trailer it ends with
  std::uint64_t reserved;
  std::uint32_t zero2, crc;  // CRC-32 of the first 60 bytes
};
static_assert(sizeof(SaveRecord) == kRecord);

bool ReadAt(int fd, void* buf, std::size_t size, std::uint64_t offset) {
  auto* p = static_cast<std::uint8_t*>(buf);
  while (size) {
    ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

std::wstring PathText(const fs::path& p) { return plat::from_utf8(p.string()); }

// Opens a store file for reading: never blocks on a FIFO or a device in its place, and refuses
// anything but a regular file (errno EISDIR for a folder, EINVAL otherwise). -1 with errno set.
int OpenStoreFile(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// The pending event of a file that could not be opened carries the system's reason as its result
// code: callers tell it from a file that was read and found damaged.
void FailOpen(const wchar_t* module, const fs::path& path, int err) {
  const char* why = err == EINVAL ? "not a regular file" : std::strerror(err);
  hvx::Fail(module, L"Cannot open %s: %hs", PathText(path).c_str(), why);
  if (Zypevent* e = Zypevent::GetZypevent()) e->HResult(static_cast<HRESULT>(err), plat::from_utf8(why).c_str())->SetLast();
}

hvx::StoreCtx::Stamp StampOf(const struct stat& st) {
  hvx::StoreCtx::Stamp t;
  t.set = true;
  t.dev = static_cast<std::uint64_t>(st.st_dev);
  t.ino = static_cast<std::uint64_t>(st.st_ino);
  t.size = static_cast<std::uint64_t>(st.st_size);
  t.sec = st.st_mtim.tv_sec;
  t.nsec = st.st_mtim.tv_nsec;
  return t;
}

// The file a save replaces: a symbolic link is followed to its target (which may not exist yet),
// so the link itself stays.
fs::path ResolveLinks(const fs::path& p) {
  fs::path at = p;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::error_code ec;
    fs::path link = fs::read_symlink(at, ec);
    if (ec) return at;
    at = link.is_absolute() ? link : at.parent_path() / link;
  }
  return at;  // a loop: the rename fails on it and reports why
}

// Temporary files of a save are named by plat::AtomicFile: "." + file name + "." + 16 hex digits
// + ".tmp", in the file's folder. Every save holds a shared lock on that folder while its
// temporary file exists; whoever gets the folder's lock exclusively therefore knows no save of
// ours is running there, and any such temporary file left is a killed writer's.
bool IsTempName(std::string_view name, std::string_view of) {
  constexpr std::size_t kHex = 16;
  if (name.size() != 1 + of.size() + 1 + kHex + 4 || name[0] != '.') return false;
  if (name.substr(1, of.size()) != of || name[1 + of.size()] != '.') return false;
  std::string_view hex = name.substr(2 + of.size(), kHex);
  if (!std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return false;
  return name.substr(name.size() - 4) == ".tmp";
}

bool LooksLikeTemp(std::string_view name) {
  return name.size() > 22 && name[0] == '.' && name.substr(name.size() - 4) == ".tmp" &&
         name[name.size() - 21] == '.';
}

// Folders swept with no temporary file left, by their modification time: a folder that has not
// changed since is not read again (page-ins open cache files in folders of thousands).
std::mutex g_sweptMutex;
std::unordered_map<std::string, timespec> g_swept;

// Removes stale temporary files of `file` (already resolved). With keepLock the folder's lock is
// kept shared and its descriptor returned (the caller writes then closes it); else -1.
int SweepTemps(const fs::path& file, bool keepLock) {
  fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return -1;
  struct stat st {};
  bool known = false;
  if (::fstat(dfd, &st) == 0) {
    std::lock_guard<std::mutex> lock(g_sweptMutex);
    auto it = g_swept.find(folder.string());
    known = it != g_swept.end() && it->second.tv_sec == st.st_mtim.tv_sec && it->second.tv_nsec == st.st_mtim.tv_nsec;
  }
  if (!known && ::flock(dfd, LOCK_EX | LOCK_NB) == 0) {
    int scan = ::dup(dfd);
    DIR* d = scan >= 0 ? ::fdopendir(scan) : nullptr;
    if (!d && scan >= 0) ::close(scan);
    bool any = false;
    std::string of = file.filename().string();
    while (d) {
      dirent* e = ::readdir(d);
      if (!e) break;
      std::string_view name = e->d_name;
      if (IsTempName(name, of))
        ::unlinkat(dfd, e->d_name, 0);
      else if (LooksLikeTemp(name))
        any = true;
    }
    if (d) ::closedir(d);
    if (!any && ::fstat(dfd, &st) == 0) {
      std::lock_guard<std::mutex> lock(g_sweptMutex);
      g_swept[folder.string()] = st.st_mtim;
    }
  }
  if (!keepLock) {
    ::close(dfd);
    return -1;
  }
  ::flock(dfd, LOCK_SH);  // from exclusive, or waiting for a sweeper elsewhere to finish
  return dfd;
}

// What a save must give back to the file it replaces.
struct Replaced {
  bool exists = false;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The parsed frame of a store file: preamble, trailer and table, all checked.
struct FileInfo {
  Trailer trailer{};
  std::vector<Entry> table;
  std::uint64_t size = 0;  // where the file's last whole trailer ends
  // saves since the table was last written whole, and the records they wrote
  std::uint32_t chainLength = 0;
  std::uint64_t chainRecords = 0;
  std::uint32_t version = 0;
  double time = 0;  // of the save, when its record says
};

// The most saves a table's changes may be chained over before the table is written whole again
// (each costs a read when the file is opened).
constexpr std::uint32_t kMaxChain = 32;

// Reads of the last bytes of a file, from one read of them: the table's changes and the trailers
// of the saves before lie near the end. Further back, a read takes the bytes before it too, where
// the chain's earlier tables and trailers lie (a trailer, then its table's changes just before it,
// then the save before's): a read or two a save chained, not two for each.
struct TailReader {
  static constexpr std::uint64_t kTail = 16u << 10;
  // a save adding a day to a set of years adds some kilobytes: a window holds several saves
  static constexpr std::uint64_t kWindow = 64u << 10;
  int fd;
  std::uint64_t from = 0;
  std::string bytes;
  mutable std::uint64_t windowFrom = 0;
  mutable std::string window;
  TailReader(int fd, std::uint64_t end) : fd(fd) {
    from = end > kTail ? end - kTail : 0;
    bytes.resize(static_cast<std::size_t>(end - from));
    if (!ReadAt(fd, bytes.data(), bytes.size(), from)) bytes.clear();
  }
  bool Read(void* buf, std::size_t size, std::uint64_t offset) const {
    if (offset >= from && offset - from + size <= bytes.size()) {
      std::memcpy(buf, bytes.data() + (offset - from), size);
      return true;
    }
    if (offset >= windowFrom && offset - windowFrom + size <= window.size()) {
      std::memcpy(buf, window.data() + (offset - windowFrom), size);
      return true;
    }
    if (size > kWindow) return ReadAt(fd, buf, size, offset);
    const std::uint64_t end = offset + size;
    windowFrom = end > kWindow ? end - kWindow : 0;
    window.resize(static_cast<std::size_t>(end - windowFrom));
    if (!ReadAt(fd, window.data(), window.size(), windowFrom)) {
      window.clear();
      return false;
    }
    std::memcpy(buf, window.data() + (offset - windowFrom), size);
    return true;
  }
};

// The trailer ending at `end` and its table's records as written; false with why.
template <class In>
bool TrailerAt(const In& in, std::uint64_t end, Trailer& t, std::vector<Entry>& records, std::wstring& why) {
  if (!in.Read(&t, kTrailer, end - kTrailer)) {
    why = L"cannot read the trailer";
    return false;
  }
  if (hvx::Crc32(&t, 60) != t.crc || std::memcmp(t.magic, kEndMagic, 8) != 0) {
    why = L"trailer checksum mismatch";
    return false;
  }
  if (t.fileSize != end) {
    why = plat::wformat(L"file size %llu differs from the recorded %llu", (unsigned long long)end,
                        (unsigned long long)t.fileSize);
    return false;
  }
  const std::uint64_t tableEnd = end - kTrailer;
  const std::uint64_t bytes = tableEnd - t.tableOffset;
  // a whole table has an entry a section; changes have at most an entry and a run each
  if (t.count == 0 || t.tableOffset < kPreamble || t.tableOffset > tableEnd ||
      (t.prevEnd ? bytes == 0 || bytes % kEntry != 0 || bytes / kEntry > 2 * std::uint64_t(t.count) + 1
                 : bytes != static_cast<std::uint64_t>(t.count) * kEntry) ||
      (t.prevEnd && (t.prevEnd > t.tableOffset || t.prevEnd < kPreamble + kTrailer))) {
    why = L"bad section table bounds";
    return false;
  }
  records.resize(static_cast<std::size_t>(bytes / kEntry));
  if (!in.Read(records.data(), static_cast<std::size_t>(bytes), t.tableOffset)) {
    why = L"cannot read the section table";
    return false;
  }
  if (hvx::Crc32(records.data(), static_cast<std::size_t>(bytes)) != t.tableCrc) {
    why = L"section table checksum mismatch";
    return false;
  }
  return true;
}

// Reads straight from the file: the forward walk reads each save's own bytes once.
struct DirectReader {
  int fd;
  bool Read(void* buf, std::size_t size, std::uint64_t offset) const { return ReadAt(fd, buf, size, offset); }
};

// The preamble: magic, a version this program reads, its size. False with why.
bool CheckPreamble(int fd, std::uint64_t actualSize, std::uint32_t& version, std::wstring& why) {
  if (actualSize < kPreamble + kTrailer) {
    why = L"file too short for a store";
    return false;
  }
  std::uint8_t pre[kPreamble];
  if (!ReadAt(fd, pre, kPreamble, 0)) {
    why = L"cannot read the preamble";
    return false;
  }
  if (std::memcmp(pre, kMagic, 8) != 0) {
    why = L"not a store file (magic)";
    return false;
  }
  std::uint32_t preSize;
  std::memcpy(&version, pre + 8, 4);
  std::memcpy(&preSize, pre + 12, 4);
  // a flipped bit in either field is damage, not a newer program's file: say which field
  if (version != kVersion && version != kVersion1) {
    why = plat::wformat(L"the header gives format version %u; this program reads versions %u and %u (the header "
                        L"is damaged or the file was written by a newer program)",
                        version, kVersion1, kVersion);
    return false;
  }
  if (preSize != kPreamble) {
    why = plat::wformat(L"the header is damaged: its size field reads %u, not %u", preSize,
                        static_cast<unsigned>(kPreamble));
    return false;
  }
  return true;
}

// The table of the save whose trailer ends at `end`: its trailer, then the chain of tables back to
// one written whole, put together and checked.
bool FrameAt(int fd, std::uint64_t end, FileInfo& info, std::wstring& why) {
  // the newest table first, back to one written whole
  const TailReader in(fd, end);
  std::vector<std::vector<Entry>> chain;
  std::uint64_t at = end;
  for (;;) {
    Trailer t{};
    chain.emplace_back();
    if (!TrailerAt(in, at, t, chain.back(), why)) return false;
    if (chain.size() == 1) info.trailer = t;
    if (!t.prevEnd) break;
    if (chain.size() > kMaxChain) {
      why = L"the section table's changes are chained too far back";
      return false;
    }
    at = t.prevEnd;
  }
  // each table's size from the whole one up, its runs checked against the table before; then the
  // newest table made in one pass, each run followed down to the entries it stands for (a copy of
  // every table of the chain cost each open the entries times the saves chained)
  info.chainLength = static_cast<std::uint32_t>(chain.size() - 1);
  info.chainRecords = 0;
  const std::size_t whole = chain.size() - 1;
  std::vector<std::uint64_t> sizes(chain.size());
  std::vector<std::vector<std::uint64_t>> starts(chain.size());  // of each record in its table
  sizes[whole] = chain[whole].size();
  for (std::size_t c = whole; c-- > 0;) {
    info.chainRecords += chain[c].size();
    std::uint64_t size = 0;
    starts[c].reserve(chain[c].size());
    for (const Entry& r : chain[c]) {
      starts[c].push_back(size);
      if (r.owner) {
        ++size;
        continue;
      }
      const std::uint64_t first = r.parent, n = r.offset, below = sizes[c + 1];
      if (n == 0 || first > below || n > below - first || r.size || r.minPos || r.maxPos || r.count ||
          r.children || r.crc || r.zero) {
        why = L"bad section table changes";
        return false;
      }
      size += n;
    }
    sizes[c] = size;
  }
  if (sizes[0] != info.trailer.count) {
    why = L"section table count mismatch";
    return false;
  }
  std::vector<Entry> table;
  if (whole == 0) {
    table = std::move(chain[0]);
  } else {
    table.reserve(static_cast<std::size_t>(sizes[0]));
    // appends entries [first, first + n) of the table at `level` (depth: at most the chain's)
    auto expand = [&](auto& self, std::size_t level, std::uint64_t first, std::uint64_t n) -> void {
      const std::vector<Entry>& recs = chain[level];
      if (level == whole) {
        table.insert(table.end(), recs.begin() + static_cast<std::ptrdiff_t>(first),
                     recs.begin() + static_cast<std::ptrdiff_t>(first + n));
        return;
      }
      const std::vector<std::uint64_t>& at = starts[level];
      std::size_t i = static_cast<std::size_t>(std::upper_bound(at.begin(), at.end(), first) - at.begin()) - 1;
      for (const std::uint64_t end = first + n; first < end; ++i) {
        const Entry& r = recs[i];
        const std::uint64_t skip = first - at[i], take = std::min((r.owner ? 1 : r.offset) - skip, end - first);
        if (r.owner)
          table.push_back(r);
        else
          self(self, level + 1, r.parent + skip, take);
        first += take;
      }
    };
    expand(expand, 0, 0, sizes[0]);
  }
  const Trailer& t = info.trailer;
  if (table.size() != t.count) {
    why = L"section table count mismatch";
    return false;
  }
  info.table = std::move(table);
  for (std::size_t i = 0; i < info.table.size(); ++i) {
    const Entry& e = info.table[i];
    if (e.offset < kPreamble || e.offset > t.tableOffset || e.size > t.tableOffset - e.offset || e.owner == 0 ||
        (i == 0) != (e.parent == 0)) {
      why = plat::wformat(L"bad section entry %zu", i);
      return false;
    }
  }
  info.size = end;
  return true;
}

// A save's record: written before everything else of the save, so a reader finds every save from
// the preamble on at positions it has verified.
bool RecordChecks(const SaveRecord& r, std::uint64_t at, std::uint64_t before) {
  return std::memcmp(r.magic, kSaveMagic, 8) == 0 && hvx::Crc32(&r, 60) == r.crc && r.at == at &&
         r.prevEnd == before && r.end >= at + kRecord + kEntry + kTrailer && !r.zero && !r.reserved && !r.zero2;
}

bool AllZero(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::all_of(b, b + n, [](std::uint8_t c) { return c == 0; });
}

// What opening found after the newest save that reads, when it is not the file's end.
struct Damage {
  bool found = false;    // a finished save cannot be read: never opened silently
  bool offered = false;  // info holds the newest save that reads
  std::uint32_t lost = 0;  // saves known to follow it that cannot be read
  bool more = false;     // and bytes after those that cannot be read as saves
};

struct SaveSeen {
  std::uint64_t at, end;
  double time;
  bool appended;
};

// The sections a save added (between its record and its table) against their checksums: a save
// whose table and trailer reached the disk and whose sections did not reads as damaged.
bool OwnSectionsCheck(int fd, const FileInfo& info, const SaveSeen& save, std::wstring& why) {
  std::string bytes;
  for (const Entry& e : info.table) {
    if (e.offset < save.at + kRecord || e.offset >= info.trailer.tableOffset) continue;
    bytes.resize(static_cast<std::size_t>(e.size));
    if (!ReadAt(fd, bytes.data(), bytes.size(), e.offset) || hvx::Crc32(bytes.data(), bytes.size()) != e.crc) {
      why = L"the sections it wrote fail their checksums";
      return false;
    }
  }
  return true;
}

// Version 2: the saves from the preamble on, each at the place its record gives, its frame
// verified at the end it plans. True: info is the file as saved, or the save before one cut short.
bool ReadSaves(int fd, std::uint64_t size, FileInfo& info, std::wstring& why, Damage& dmg) {
  std::vector<SaveSeen> saves;
  const DirectReader in{fd};
  std::wstring stop;  // why the bytes after the last save that verified cannot be read
  for (std::uint64_t pos = kPreamble; pos < size;) {
    if (size - pos < kRecord) break;  // cut short in its record
    SaveRecord r{};
    if (!ReadAt(fd, &r, kRecord, pos)) {
      stop = L"cannot read the record of a save";
      break;
    }
    if (AllZero(&r, kRecord)) break;  // never written
    if (!RecordChecks(r, pos, saves.empty() ? 0 : saves.back().end)) {
      stop = L"the record of a save fails its checks";
      break;
    }
    if (r.end > size) break;  // cut short before its end
    Trailer t{};
    std::vector<Entry> records;
    std::wstring whyNot;
    bool ok = TrailerAt(in, r.end, t, records, whyNot);
    if (ok && (t.tableOffset < pos + kRecord || hvx::Crc32(&t, kTrailer) != r.trailerCrc)) {
      whyNot = L"its trailer is not the one its record names";
      ok = false;
    }
    if (ok && t.prevEnd) {
      const auto it = std::lower_bound(saves.begin(), saves.end(), t.prevEnd,
                                       [](const SaveSeen& a, std::uint64_t end) { return a.end < end; });
      if (it == saves.end() || it->end != t.prevEnd) {
        whyNot = L"its table names no earlier save";
        ok = false;
      }
    }
    if (!ok) {
      std::uint8_t tail[kTrailer];
      if (!ReadAt(fd, tail, kTrailer, r.end - kTrailer) || !AllZero(tail, kTrailer)) stop = whyNot;
      break;  // a trailer never written is a save cut short
    }
    saves.push_back(SaveSeen{pos, r.end, r.time, r.prevEnd != 0});
    pos = r.end;
  }
  if (saves.empty()) {
    why = stop.empty() ? L"the file ends inside its first save" : stop;
    return false;
  }
  // the newest save whose table puts together and whose own sections check; a few tries back at
  // most (each reads a table chain)
  const std::size_t last = saves.size() - 1;
  std::wstring first;
  for (std::size_t k = last + 1; k-- > 0 && last - k <= kMaxChain + 1;) {
    FileInfo cand;
    std::wstring w;
    if (!FrameAt(fd, saves[k].end, cand, w) || (saves[k].appended && !OwnSectionsCheck(fd, cand, saves[k], w))) {
      if (first.empty()) first = w;
      continue;
    }
    cand.time = saves[k].time;
    info = std::move(cand);
    if (k == last && stop.empty()) return true;
    dmg.found = dmg.offered = true;
    dmg.lost = static_cast<std::uint32_t>(last - k);
    dmg.more = !stop.empty();
    why = stop.empty() ? first : stop;
    return false;
  }
  dmg.found = true;
  why = stop.empty() ? first : stop;
  return false;
}

// Version 1 has no records: its last save is the trailer at its end. When that does not check,
// one pass back finds the nearest earlier trailer that checks on its own, and only that one's
// table is read: offered to the user, never opened silently.
bool ReadChained(int fd, std::uint64_t size, FileInfo& info, std::wstring& why, Damage& dmg) {
  if (FrameAt(fd, size, info, why)) return true;
  dmg.found = dmg.more = true;
  constexpr std::size_t kMagicAt = offsetof(Trailer, magic);
  constexpr std::uint64_t kChunk = 1u << 20;
  constexpr std::uint64_t lowest = kPreamble + kTrailer;
  std::string buf;
  for (std::uint64_t top = size - 1; top >= lowest;) {  // the highest trailer end left to try
    const std::uint64_t bottom = top - lowest >= kChunk ? top - kChunk + 1 : lowest;
    const std::uint64_t lo = bottom - kTrailer;
    buf.resize(static_cast<std::size_t>(top - lo));
    if (!ReadAt(fd, buf.data(), buf.size(), lo)) return false;
    for (std::uint64_t end = top;; --end) {
      const char* p = buf.data() + (end - kTrailer - lo);
      Trailer t;
      if (std::memcmp(p + kMagicAt, kEndMagic, 8) == 0 && (std::memcpy(&t, p, kTrailer), true) &&
          hvx::Crc32(&t, 60) == t.crc && t.fileSize == end) {
        FileInfo earlier;
        std::wstring ignored;
        if (FrameAt(fd, end, earlier, ignored)) {
          info = std::move(earlier);
          dmg.offered = true;
        }
        return false;
      }
      if (end == bottom) break;
    }
    top = bottom - 1;
  }
  return false;
}

// The frame of the newest save that opens silently: the file as saved, or the save before one cut
// short. False with why; dmg says whether a finished save is damaged and an earlier one offered.
bool ReadFrame(int fd, std::uint64_t actualSize, FileInfo& info, std::wstring& why, Damage& dmg) {
  if (!CheckPreamble(fd, actualSize, info.version, why)) return false;
  const std::uint32_t version = info.version;
  const bool ok = version == kVersion1 ? ReadChained(fd, actualSize, info, why, dmg)
                                        : ReadSaves(fd, actualSize, info, why, dmg);
  info.version = version;
  return ok;
}

std::wstring SaveName(const FileInfo& info) {
  plat::DateParts d;
  if (info.time != 0 && plat::ole_to_parts(info.time, d))
    return plat::wformat(L"the save of %04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                         d.second);
  return plat::wformat(L"the save ending at byte %llu", (unsigned long long)info.size);
}

// The refusal of a file whose finished save is damaged, naming what cannot be read and what can.
void FailDamaged(const wchar_t* module, const fs::path& path, const FileInfo& info, const Damage& dmg,
                 const std::wstring& why) {
  const std::wstring file = PathText(path), earlier = SaveName(info);
  if (!dmg.offered) {
    hvx::Fail(module, L"%s is not a valid store: %s", file.c_str(), why.c_str());
    return;
  }
  if (dmg.more)
    hvx::Fail(module, L"The saves of %s after %s cannot be read (%s); %s can be opened", file.c_str(), earlier.c_str(),
              why.c_str(), earlier.c_str());
  else if (dmg.lost == 1)
    hvx::Fail(module, L"The last save of %s cannot be read (%s); %s can be opened", file.c_str(), why.c_str(),
              earlier.c_str());
  else
    hvx::Fail(module, L"The last %u saves of %s cannot be read (%s); %s can be opened", dmg.lost, file.c_str(),
              why.c_str(), earlier.c_str());
  if (Zypevent* e = Zypevent::GetZypevent()) e->HResult(kZypEarlierSave, L"an earlier save can be opened")->SetLast();
}

// A table entry's place, size and checks, as the store keeps a section.
void SectionFrom(const Entry& e, hvx::Section& sec) {
  sec.offset = e.offset;
  sec.size = e.size;
  sec.crc = e.crc;
  sec.count = e.count;
  sec.children = e.children;
  sec.minPos = e.minPos;
  sec.maxPos = e.maxPos;
  sec.parent = e.parent;
}

// The sections of a table (its entry 0 is the root's, which keeps none), in its order.
bool IndexTable(hvx::SectionIndex& sections, const Entry* table, std::size_t count) {
  sections.clear();
  sections.reserve(count);
  const std::uint64_t root = table[0].owner;
  for (std::size_t i = 1; i < count; ++i) {
    const Entry& e = table[i];
    auto [it, fresh] = sections.try_emplace(e.owner);
    if (!fresh || e.owner == root) return false;
    SectionFrom(e, it->second);
    it->second.tableAt = static_cast<std::uint32_t>(i);
  }
  return sections.LinkNested(count - 1, root, [table](std::size_t i) {
    return std::pair<std::uint64_t, std::uint64_t>{table[i + 1].owner, table[i + 1].parent};
  });
}

// Fills ctx's sections from the table and checks how they nest; false with why.
bool LoadTable(StoreCtx* ctx, const FileInfo& info, std::wstring& why) {
  if (!IndexTable(ctx->sections, info.table.data(), info.table.size())) {
    why = L"inconsistent section table";
    return false;
  }
  // a section's owner lies in the section it nests in: sections nest no deeper than trees do.
  // mark: 1 + the depth, once known
  const std::uint64_t root = info.table[0].owner;
  const std::size_t limit = static_cast<std::size_t>(hvx::kMaxDepth);
  for (auto& [owner, sec] : ctx->sections) sec.mark = 0;
  std::vector<hvx::Section*> chain;
  for (auto& [owner, sec] : ctx->sections) {
    chain.clear();
    std::uint64_t at = owner;
    std::size_t known = 0;  // 1 + the depth of `at`; 0 unknown
    while (chain.size() <= limit) {
      if (at == root) {
        known = 1;
        break;
      }
      auto it = ctx->sections.find(at);
      if (it == ctx->sections.end()) break;
      if (it->second.mark) {
        known = it->second.mark;
        break;
      }
      chain.push_back(&it->second);
      at = it->second.parent;
    }
    if (!known || known - 1 + chain.size() > limit) {
      why = L"sections nest too deep or in a loop";
      return false;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->mark = static_cast<std::uint32_t>(++known);
  }
  return true;
}
}  // namespace

namespace hvx {

StoreCtx::~StoreCtx() {
  if (fd >= 0) ::close(fd);
}

void StoreCtx::Unregister(Node* n) {
  if (closing) return;  // the index, sections and triggers go with the store
  index.erase(n->pos, n);
  if (!loading) {  // a page-out keeps the sections of the nodes it frees
    if (n->lazy) sections.erase(n->pos);
    dirty.erase(n->pos);
  }
  if (!triggers.empty()) triggers.ErasePos(n->pos);
}

void TriggerIndex::Add(std::uint64_t pos, HWND window, std::uint32_t mask) {
  if (!mask) return;
  Entries& list = m_byPos[pos];
  for (Entry& e : list)
    if (e.window == window) {
      e.mask |= mask;
      return;
    }
  list.push_back(Entry{window, mask});
  m_byWin[window].insert(pos);
  ++m_count;
}

std::uint32_t TriggerIndex::Mask(std::uint64_t pos, HWND window) const {
  auto it = m_byPos.find(pos);
  if (it == m_byPos.end()) return 0;
  for (const Entry& e : it->second)
    if (e.window == window) return e.mask;
  return 0;
}

void TriggerIndex::Targets(std::uint64_t pos, std::uint32_t bit, std::vector<HWND>& out) const {
  auto it = m_byPos.find(pos);
  if (it == m_byPos.end()) return;
  for (const Entry& e : it->second)
    if (e.mask & bit) out.push_back(e.window);
}

void TriggerIndex::Unlink(HWND window, std::uint64_t pos) {
  auto w = m_byWin.find(window);
  if (w == m_byWin.end()) return;
  w->second.erase(pos);
  if (w->second.empty()) m_byWin.erase(w);
}

int TriggerIndex::DropAt(Entries& list, std::uint64_t pos, std::uint32_t mask, HWND window) {
  std::size_t kept = 0;
  for (Entry& e : list) {
    if (!window || e.window == window) e.mask &= ~mask;
    if (e.mask)
      list[kept++] = e;  // order kept
    else
      Unlink(e.window, pos);
  }
  int removed = static_cast<int>(list.size() - kept);
  list.resize(kept);
  m_count -= static_cast<std::size_t>(removed);
  return removed;
}

int TriggerIndex::Drop(std::uint32_t mask, HWND window, std::uint64_t pos) {
  int removed = 0;
  auto dropAt = [&](std::unordered_map<std::uint64_t, Entries>::iterator it) {
    removed += DropAt(it->second, it->first, mask, window);
    return it->second.empty() ? m_byPos.erase(it) : std::next(it);
  };
  if (pos) {
    auto it = m_byPos.find(pos);
    if (it != m_byPos.end()) dropAt(it);
  } else if (window) {
    auto w = m_byWin.find(window);
    if (w == m_byWin.end()) return 0;
    // DropAt edits the window's set: walk a copy
    std::vector<std::uint64_t> positions(w->second.begin(), w->second.end());
    for (std::uint64_t p : positions) dropAt(m_byPos.find(p));
  } else {
    for (auto it = m_byPos.begin(); it != m_byPos.end();) it = dropAt(it);
  }
  return removed;
}

void TriggerIndex::ErasePos(std::uint64_t pos) {
  auto it = m_byPos.find(pos);
  if (it == m_byPos.end()) return;
  for (const Entry& e : it->second) Unlink(e.window, pos);
  m_count -= it->second.size();
  m_byPos.erase(it);
}

Node* StoreCtx::Find(std::uint64_t pos) {
  if (pos == 0) return nullptr;
  for (;;) {
    if (Node* hit = index.get(pos)) return hit;
    std::vector<Node*> candidates;
    for (auto& [owner, s] : sections) {
      if (pos < s.minPos || pos > s.maxPos) continue;
      Node* o = index.get(owner);
      if (o && o->lazy) candidates.push_back(o);
    }
    if (candidates.empty()) return nullptr;
    bool any = false;
    for (Node* c : candidates) any |= EnsureLoaded(c);
    if (!any) return nullptr;
  }
}

static bool IsOwner(const Node* n) { return n->lazy || (n->Perm() & 4u); }

// Marks the section holding n's own record: the nearest ancestor reached through its descendant
// list that keeps its descendants in a section of their own, else the root section.
// Notes a change at n for the watched nodes above it (WatchChanges).
static void NoteWatched(StoreCtx* ctx, Node* n, bool wholeList) {
  if (wholeList) {
    auto it = ctx->watched.find(n->pos);
    if (it != ctx->watched.end()) {
      it->second.all = true;
      return;
    }
  }
  for (Node *child = n, *p = n->parent; p; child = p, p = p->parent) {
    auto it = ctx->watched.find(p->pos);
    if (it == ctx->watched.end()) continue;
    if (!child->isAttr && p->Stack() != child) {
      auto& w = it->second;
      w.children.insert(child->pos);
      for (Node* m = n; m != p; m = m->parent)
        if (!m->isAttr && m->parent->Stack() != m) w.path.insert(m->pos);
      if (wholeList) w.lists.insert(n->pos);
    }
    return;
  }
}

void NoteListChanged(Node* n) {
  StoreCtx* ctx = n->ctx;
  if (ctx && !ctx->loading && !ctx->watched.empty()) NoteWatched(ctx, n, true);
}

void Touch(Node* n) {
  StoreCtx* ctx = n->ctx;
  if (!ctx || ctx->loading) return;
  ctx->modified = true;
  if (!ctx->watched.empty()) NoteWatched(ctx, n, false);
  Node* child = n;
  for (Node* p = n->parent; p; child = p, p = p->parent) {
    bool viaDesc = !child->isAttr && p->Stack() != child;
    if (viaDesc && IsOwner(p) && p->parent) {
      ctx->dirty[p->pos] = true;
      return;
    }
  }
  ctx->rootDirty = true;
}

// The descendant list of n changed as a whole (order, removal).
void TouchList(Node* n) {
  StoreCtx* ctx = n->ctx;
  if (!ctx || ctx->loading) return;
  ctx->modified = true;
  if (!ctx->watched.empty()) NoteWatched(ctx, n, true);
  if (IsOwner(n) && n->parent) {
    ctx->dirty[n->pos] = true;
    return;
  }
  Touch(n);
}

static bool OnSectioned(Node* n, std::uint32_t, void* user) {
  auto* ctx = static_cast<StoreCtx*>(user);
  return ctx->sections.contains(n->pos);
}

bool EnsureLoaded(Node* n) {
  if (!n || !n->lazy || n->dead) return true;
  StoreCtx* ctx = n->ctx;
  if (!ctx) {
    n->lazy = false;
    return true;
  }
  auto it = ctx->sections.find(n->pos);
  if (it == ctx->sections.end()) {
    n->lazy = false;
    Fail(L"ZypmsgMgr::PageIn", L"The section of node \"%s\" is missing", n->name.c_str());
    return false;
  }
  Section& s = it->second;
  std::string fileBytes;
  const std::string* bytes = &s.bytes;
  if (!s.inMemory) {
    fileBytes.resize(s.size);
    if (ctx->fd < 0 || !ReadAt(ctx->fd, fileBytes.data(), s.size, s.offset)) {
      Fail(L"ZypmsgMgr::PageIn", L"Cannot read the section of \"%s\" from %s", n->name.c_str(),
           PathText(ctx->path).c_str());
      return false;
    }
    if (Crc32(fileBytes.data(), fileBytes.size()) != s.crc) {
      Fail(L"ZypmsgMgr::PageIn", L"Section of \"%s\" in %s fails its checksum", n->name.c_str(),
           PathText(ctx->path).c_str());
      return false;
    }
    bytes = &fileBytes;
  }
  Reader r{reinterpret_cast<const std::uint8_t*>(bytes->data()),
           reinterpret_cast<const std::uint8_t*>(bytes->data()) + bytes->size(),
           {}};
  DecodeOptions opt;
  opt.store = true;
  opt.ctx = ctx;
  opt.depth = DepthOf(n);  // the section's records nest below n, wherever n lies
  opt.onSectioned = OnSectioned;
  opt.user = ctx;
  bool wasLoading = ctx->loading;
  ctx->loading = true;
  bool ok = DecodeChildren(r, n, s.children, opt) && r.Left() == 0;
  ctx->loading = wasLoading;
  if (!ok) {
    // undo a partial read
    while (!n->desc.empty()) {
      Node* c = n->desc.back();
      n->desc.pop_back();
      c->parent = nullptr;
      KillTree(c);
      if (--c->refs == 0) delete c;
    }
    Fail(L"ZypmsgMgr::PageIn", L"Section of \"%s\" is damaged: %s", n->name.c_str(),
         r.error.empty() ? L"bytes left over" : r.error.c_str());
    return false;
  }
  n->lazy = false;
  if (s.inMemory) {
    ctx->sections.erase(it);
    ctx->dirty[n->pos] = true;  // its file copy (if any) is older
  } else {
    // bytes holding a data set inline (written while it was paged out) do not match the sections
    // a save makes now: never copy them as they are
    std::vector<const Node*> work(n->desc.begin(), n->desc.end());
    while (!work.empty()) {
      const Node* c = work.back();
      work.pop_back();
      if (c->lazy) continue;
      if (c->Perm() & 4u) {
        ctx->dirty[n->pos] = true;
        break;
      }
      work.insert(work.end(), c->desc.begin(), c->desc.end());
    }
  }
  return true;
}

}  // namespace hvx

// --- saving ------------------------------------------------------------------------------

namespace {

// --- the file a save replaces ------------------------------------------------------------------
//
// A save takes an exclusive advisory lock (flock) on the file it replaces before it checks that
// the file is still the one this store read, and keeps it until its rename: a second save of the
// same file (another instance, or another store of this process) is refused while the first
// runs, and once the first has renamed, the file is no longer the one the second read. A store
// that holds its file (Hold) keeps that lock while it is open and carries it to each file it saves.

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Who holds the lock on fd, as the user is told it.
std::wstring HolderText(int fd) {
  const plat::LockHolder h = plat::lock_holder(fd);
  if (!h.pid) return L"another program, or a program on another computer";
  if (h.self) return plat::wformat(L"another window of this program (process %ld)", h.pid);
  if (h.program.empty()) return plat::wformat(L"process %ld on %s", h.pid, h.host.c_str());
  return plat::wformat(L"process %ld (%s) on %s", h.pid, h.program.c_str(), h.host.c_str());
}

// Whether this user may write the file by its permissions (a save replaces it by a rename, which
// asks only for the folder's): no write bit at all binds the superuser too.
bool MayWrite(const fs::path& file, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return true;
  if ((st.st_mode & 0222) == 0) return false;
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

// The file a save replaces, locked and checked.
struct Claim {
  int fd = -1;        // holds the lock; -1 when there is no file or its file system has no locks
  bool held = false;  // fd is the store's own descriptor (its hold), not the claim's
  bool exists = false;
  struct stat st {};
  Claim() = default;
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  ~Claim() { Release(); }
  void Release() {
    if (fd >= 0 && !held) ::close(fd);
    fd = -1;
  }
};

// Locks the file at `file` (target resolved) and checks it: when `stamped`, still the one the
// store read; and writable by this user. False with the refusal pending (module `module`).
bool ClaimFile(StoreCtx* ctx, const fs::path& target, const fs::path& file, bool stamped, const wchar_t* module,
               Claim& c) {
  for (int attempt = 0;; ++attempt) {
    struct stat now {};
    if (::stat(file.c_str(), &now) != 0) return true;  // nothing there yet: a first save
    c.exists = true;
    c.st = now;
    if (ctx->holding && ctx->fd >= 0) {
      struct stat mine {};
      if (::fstat(ctx->fd, &mine) == 0 && SameFile(mine, now)) {
        c.fd = ctx->fd;
        c.held = true;
        break;
      }
    }
    if (!S_ISREG(now.st_mode)) break;  // a device or FIFO in its place: the rename replaces it
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT && attempt < 8) continue;
      break;  // cannot be read, so cannot be locked: the checks below still apply
    }
    // a holder the system no longer lists let go since the try (its save just ended): the lock is
    // free now, and the checks below say what that save changed
    int err = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    if (err == EWOULDBLOCK && !plat::lock_holder(fd).pid) err = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    if (err) {
      if (err == EWOULDBLOCK) {
        const std::wstring who = HolderText(fd);
        ::close(fd);
        hvx::Fail(module, L"%s is in use by %s, which may save it: saving here would lose its changes, so nothing "
                  L"was written", PathText(target).c_str(), who.c_str());
        return false;
      }
      ::close(fd);  // a file system without locks: the stamp is all there is
      break;
    }
    struct stat locked {};
    if (::fstat(fd, &locked) == 0 && ::stat(file.c_str(), &now) == 0 && SameFile(locked, now)) {
      c.fd = fd;
      c.st = locked;
      break;
    }
    ::close(fd);  // replaced between the open and the lock: the new one is locked
    if (attempt >= 8) {
      hvx::Fail(module, L"%s keeps being replaced by another program; nothing was written", PathText(target).c_str());
      return false;
    }
  }
  if (!MayWrite(file, c.st)) {
    hvx::Fail(module, L"%s is read-only: its permissions do not let this user write it, so nothing was written "
              L"(make it writable, or save under another name)", PathText(target).c_str());
    return false;
  }
  if (stamped && ctx->stamp.set && !(StampOf(c.st) == ctx->stamp)) {
    // another instance (or program) saved the file since this store read it: writing over it
    // would silently lose that save
    hvx::Fail(module, L"%s changed on disk since it was opened here (saved by another program or window); saving "
              L"would lose those changes, so nothing was written", PathText(target).c_str());
    return false;
  }
  return true;
}

struct Saver {
  StoreCtx* ctx;
  bool compact;
  plat::AtomicFile file;
  std::string buf;
  std::uint64_t offset = 0;
  std::vector<Entry> table;
  std::vector<std::uint64_t> found;  // sectioned owners met while encoding
  std::wstring error;
  // Adding to the end of the store's own file: the bytes go to `sink`, and the sections of that
  // file that did not change stay where they are.
  std::string* sink = nullptr;

  bool Flush() {
    if (sink || buf.empty()) return true;
    if (!file.Write(buf.data(), buf.size())) {
      error = plat::from_utf8(file.error().message());
      return false;
    }
    buf.clear();
    return true;
  }
  bool Emit(const void* p, std::size_t n) {
    offset += n;
    if (sink) {
      sink->append(static_cast<const char*>(p), n);
      return true;
    }
    if (n >= (64u << 10)) {  // big sections go straight to the file: no copy, no fresh pages
      if (!Flush()) return false;
      if (!file.Write(p, n)) {
        error = plat::from_utf8(file.error().message());
        return false;
      }
      return true;
    }
    buf.append(static_cast<const char*>(p), n);
    return buf.size() < (4u << 20) || Flush();
  }
  static bool Sectioned(const Node* n, void* user) {
    auto* s = static_cast<Saver*>(user);
    if (!n->parent || !IsOwnerForSave(n)) return false;  // the root's descendants stay in section 0
    if (!n->lazy && (n->Page() & kZypPageCacheFile) && s->ctx->pageOut) return false;  // its cache holds them
    s->found.push_back(n->pos);
    return true;
  }
  static bool IsOwnerForSave(const Node* n) { return n->lazy || (n->Perm() & 4u); }

  // Writes encoded bytes as a section.
  bool EmitSection(std::uint64_t owner, std::uint64_t parent, const std::string& bytes,
                   const hvx::EncodeOptions& opt, std::uint32_t children) {
    Entry e{};
    e.owner = owner;
    e.parent = parent;
    e.offset = offset;
    e.size = bytes.size();
    e.minPos = opt.count ? opt.minPos : 0;
    e.maxPos = opt.maxPos;
    e.count = opt.count;
    e.children = children;
    e.crc = hvx::Crc32(bytes.data(), bytes.size());
    table.push_back(e);
    return Emit(bytes.data(), bytes.size());
  }

  // Writes the sections of the owners and of the sections nested in them, each followed by its
  // nested ones, without recursion: owners can nest as deep as trees do.
  bool WriteOwners(const std::vector<std::uint64_t>& owners, std::uint64_t parent) {
    constexpr std::size_t kWrite = ~std::size_t{0};
    struct Task {
      std::uint64_t pos, parent;
      std::size_t widen;  // kWrite: write pos's section; else widen that entry (its nested ones written)
    };
    std::vector<Task> work;
    for (auto it = owners.rbegin(); it != owners.rend(); ++it) work.push_back(Task{*it, parent, kWrite});
    std::vector<std::uint64_t> nested;
    while (!work.empty()) {
      const Task t = work.back();
      work.pop_back();
      if (t.widen != kWrite) {
        Widen(t.widen);
        continue;
      }
      std::size_t at = 0;
      nested.clear();
      if (!WriteOwner(t.pos, t.parent, nested, at)) return false;
      work.push_back(Task{0, 0, at});
      for (auto it = nested.rbegin(); it != nested.rend(); ++it) work.push_back(Task{*it, t.pos, kWrite});
    }
    return true;
  }

  // Writes one owner's section; nested gets the owners of the sections nested in it, at the index
  // of its table entry.
  bool WriteOwner(std::uint64_t pos, std::uint64_t parent, std::vector<std::uint64_t>& nested, std::size_t& at) {
    Node* n = ctx->index.get(pos);
    auto sec = ctx->sections.find(pos);
    bool raw = false;
    if (!n || n->lazy) {
      raw = true;
    } else if (!compact && sec != ctx->sections.end() && !sec->second.inMemory && !ctx->dirty.count(pos)) {
      raw = true;  // loaded but unchanged since it was read
    }
    if (raw) {
      if (sec == ctx->sections.end()) {
        error = plat::wformat(L"section of position %llu is missing", (unsigned long long)pos);
        return false;
      }
      const hvx::Section& s = sec->second;
      if (sink && !s.inMemory) {
        Entry e{};
        e.owner = pos;
        e.parent = parent;
        e.offset = s.offset;
        e.size = s.size;
        e.minPos = s.minPos;
        e.maxPos = s.maxPos;
        e.count = s.count;
        e.children = n && !n->lazy ? static_cast<std::uint32_t>(n->desc.size()) : s.children;
        e.crc = s.crc;
        at = table.size();
        table.push_back(e);
        const auto [first, count] = ctx->sections.Nested(s);
        nested.assign(first, first + count);
        return true;
      }
      std::string bytes;
      if (s.inMemory) {
        bytes = s.bytes;
      } else {
        bytes.resize(s.size);
        if (ctx->fd < 0 || !ReadAt(ctx->fd, bytes.data(), s.size, s.offset) ||
            hvx::Crc32(bytes.data(), bytes.size()) != s.crc) {
          error = plat::wformat(L"section of position %llu cannot be read back from the old file",
                                (unsigned long long)pos);
          return false;
        }
      }
      Entry e{};
      e.owner = pos;
      e.parent = parent;
      e.offset = offset;
      e.size = bytes.size();
      e.minPos = s.minPos;
      e.maxPos = s.maxPos;
      e.count = s.count;
      e.children = n && !n->lazy ? static_cast<std::uint32_t>(n->desc.size()) : s.children;
      e.crc = hvx::Crc32(bytes.data(), bytes.size());
      at = table.size();
      table.push_back(e);
      const auto [first, count] = ctx->sections.Nested(s);
      nested.assign(first, first + count);
      return Emit(bytes.data(), bytes.size());
    }
    hvx::EncodeOptions opt;
    opt.store = true;
    opt.sectioned = &Saver::Sectioned;
    opt.user = this;
    opt.depth = hvx::DepthOf(n);
    std::string bytes;
    std::size_t mark = found.size();
    if (!hvx::EncodeChildren(bytes, n, opt)) {
      error = TooDeep();
      return false;
    }
    nested.assign(found.begin() + static_cast<std::ptrdiff_t>(mark), found.end());
    found.resize(mark);
    at = table.size();
    return EmitSection(pos, parent, bytes, opt, static_cast<std::uint32_t>(n->desc.size()));
  }

  static std::wstring TooDeep() {
    return plat::wformat(L"the tree nests deeper than the %d levels a store file may hold", hvx::kMaxDepth);
  }

  // A section's position range covers its nested sections too, so a lookup of a position in an
  // unread nested section reads the sections on the way to it.
  void Widen(std::size_t at) {
    Entry& e = table[at];
    for (std::size_t i = at + 1; i < table.size(); ++i) {
      const Entry& c = table[i];
      if (!c.count && !c.minPos) continue;
      if (!e.count && !e.minPos) {
        e.minPos = c.minPos;
        e.maxPos = c.maxPos;
      }
      if (c.minPos < e.minPos) e.minPos = c.minPos;
      if (c.maxPos > e.maxPos) e.maxPos = c.maxPos;
    }
  }
};


// Nodes whose content lives in cache files, for one save: modified ones are written to their caches
// through the page-out callback first; then, while the store file is written, each is held without
// its descendants and with the page bits of a paged-out node.
class CacheFileNodes {
 public:
  explicit CacheFileNodes(StoreCtx* ctx) : m_ctx(ctx) {}
  CacheFileNodes(const CacheFileNodes&) = delete;
  CacheFileNodes& operator=(const CacheFileNodes&) = delete;
  ~CacheFileNodes() { Restore(); }

  // False (with a pending event) when a modified node's cache was not written.
  bool WriteCaches(ZypmsgMgr* mgr, Node* root) {
    std::vector<QevmsgObject> found;
    std::vector<Node*> work{root};
    while (!work.empty()) {
      Node* n = work.back();
      work.pop_back();
      if (n->lazy) continue;  // not read since the open: nothing in it changed
      if (n->parent && (n->Page() & kZypPageCacheFile)) {
        found.emplace_back(n);
        continue;
      }
      for (std::size_t i = n->desc.size(); i-- > 0;) work.push_back(n->desc[i]);  // tree order
    }
    for (const QevmsgObject& h : found) {
      Node* n = h.node();
      if (!Live(n) || !(n->Page() & kZypPageModified)) continue;
      std::wstring why;
      try {
        mgr->PageOut(n->pos, false);
      } catch (Zypevent* e) {
        why = e->GetMessageCount() ? e->GetMessage(0) : e->Format();
        e->Cancel(false);
      } catch (const std::exception& e) {
        why = plat::from_utf8(e.what());
      } catch (...) {
        why = L"unknown exception";
      }
      if (Live(n) && (n->Page() & kZypPageModified)) {
        if (why.empty())
          if (const Zypevent* e = Zypevent::PeekZypevent(); e && e->GetMessageCount()) why = e->GetMessage(0);
        hvx::Fail(L"ZypmsgMgr::Save", L"The cache file of \"%s\" was not written%s%s", n->name.c_str(),
                  why.empty() ? L"" : L": ", why.c_str());
        return false;
      }
    }
    std::unordered_set<const Node*> held;
    for (const QevmsgObject& h : found) {
      Node* n = h.node();
      if (!Live(n) || n->lazy) continue;
      m_held.push_back(h);
      held.insert(n);
    }
    // positions in unread sections below would be lost with the sections of the old file: they
    // are read now. Every unread node owns a section of the old file, so they are found through
    // its table (a walk of the held nodes' descendants would cost their whole content each save);
    // a section read may show unread nodes of its own, hence the rounds.
    std::unordered_set<const Node*> tried;
    for (bool more = !held.empty(); more;) {
      std::vector<Node*> unread;
      for (const auto& entry : m_ctx->sections) {
        Node* c = m_ctx->index.get(entry.first);
        if (!c || !c->lazy || c->dead || tried.count(c)) continue;
        for (const Node* p = c->parent; p; p = p->parent)
          if (held.count(p)) {
            unread.push_back(c);
            break;
          }
      }
      for (Node* c : unread) {
        tried.insert(c);
        hvx::EnsureLoaded(c);
      }
      more = !unread.empty();
    }
    return true;
  }

  // Takes the descendants away for the write.
  void Hold() {
    for (const QevmsgObject& h : m_held) {
      Node* n = h.node();
      Kept k;
      k.page = n->Page();
      k.desc.swap(n->desc);
      n->setPage((n->Page() | kZypPagedOut) & ~(kZypPageModified | kZypPageLoaded | kZypPageRewrite));
      m_kept.push_back(std::move(k));
    }
  }
  void Restore() {
    for (std::size_t i = 0; i < m_kept.size(); ++i) {
      Node* n = m_held[i].node();
      n->desc.swap(m_kept[i].desc);
      n->setPage(m_kept[i].page);
    }
    m_kept.clear();
  }

 private:
  struct Kept {
    std::uint32_t page = 0;
    hvx::NodeVec desc;
  };
  StoreCtx* m_ctx;
  std::vector<QevmsgObject> m_held;
  std::vector<Kept> m_kept;
};

// The sections of the file just written become the store's.
void AdoptTable(StoreCtx* ctx, const std::vector<Entry>& table, std::uint64_t rootPos) {
  ctx->table.assign(reinterpret_cast<const char*>(table.data()), table.size() * kEntry);
  // the save wrote each owner once, each nested in one it wrote before
  [[maybe_unused]] const bool ok = IndexTable(ctx->sections, table.data(), table.size());
  (void)rootPos;
  ctx->dirty.clear();
  ctx->rootDirty = false;
  ctx->modified = false;
}

bool EveryLazyWritten(StoreCtx* ctx, const std::vector<Entry>& table, std::wstring& error) {
  // every unread node owns a section of the file it was read from: its table names them all,
  // where a walk of the index would cost every node in memory each save. mark: 1 when written
  for (auto& entry : ctx->sections) entry.second.mark = 0;
  for (const Entry& e : table)
    if (auto it = ctx->sections.find(e.owner); it != ctx->sections.end()) it->second.mark = 1;
  std::uint64_t missing = 0;
  for (const auto& entry : ctx->sections) {
    const Node* n = ctx->index.get(entry.first);
    if (n && n->lazy && !entry.second.mark && (!missing || entry.first < missing)) missing = entry.first;
  }
  if (missing) error = plat::wformat(L"the section of position %llu was not written", (unsigned long long)missing);
  return !missing;
}

// The trailer after `records` written at tableOffset: the whole table of `count` entries, or
// (prevEnd not 0) its changes to the table of the frame ending at prevEnd.
Trailer MakeTrailer(StoreCtx* ctx, const std::vector<Entry>& records, std::size_t count, std::uint64_t tableOffset,
                    std::uint64_t prevEnd = 0) {
  Trailer t{};
  t.tableOffset = tableOffset;
  t.count = static_cast<std::uint32_t>(count);
  t.tableCrc = hvx::Crc32(records.data(), records.size() * kEntry);
  t.prevEnd = prevEnd;
  t.fileSize = tableOffset + records.size() * kEntry + kTrailer;
  t.nextPos = ctx->nextPos;
  t.arg1 = ctx->arg1;
  t.arg2 = ctx->arg2;
  std::memcpy(t.magic, kEndMagic, 8);
  t.crc = hvx::Crc32(&t, 60);
  return t;
}

// A save's record: at `at`, ending with trailer t; prevEnd the end of the save before (0: none).
SaveRecord MakeRecord(std::uint64_t at, const Trailer& t, std::uint64_t prevEnd) {
  SaveRecord r{};
  std::memcpy(r.magic, kSaveMagic, 8);
  r.at = at;
  r.end = t.fileSize;
  r.prevEnd = prevEnd;
  // no clock time: two saves of the same tree write the same bytes
  r.time = 0;
  r.trailerCrc = hvx::Crc32(&t, kTrailer);
  r.crc = hvx::Crc32(&r, 60);
  return r;
}

// The size past which a file that saves add to is written whole again: between 1.5 and 2.5 times
// what it holds, by a stable hash of its name, so the files of a store saved together each day
// reach it on different days.
std::uint64_t RewriteAbove(const fs::path& file, std::uint64_t live) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : file.filename().string()) h = (h ^ c) * 16777619u;
  return live + live * (512 + h % 1025) / 1024 + (16u << 10);
}

// The records that make `now` from the table `before` (raw entries): each entry that is not in
// `before` as it is, and a run for each stretch of entries kept from it in order.
// An entry kept as it was is one of a section the store read from `before` (or adopted with it):
// the index gives its place there.
std::vector<Entry> TableChanges(const std::string& before, const std::vector<Entry>& now,
                                const hvx::SectionIndex& sections) {
  const std::size_t n = before.size() / kEntry;
  std::vector<Entry> out;
  std::size_t run = ~std::size_t{0};  // the record of the run being extended
  for (const Entry& e : now) {
    auto it = sections.find(e.owner);
    const std::size_t was = it == sections.end() ? n : it->second.tableAt;
    if (was >= n || std::memcmp(before.data() + was * kEntry, &e, kEntry) != 0) {
      out.push_back(e);
      run = ~std::size_t{0};
      continue;
    }
    if (run < out.size() && out[run].parent + out[run].offset == was) {
      ++out[run].offset;
      continue;
    }
    Entry r{};
    r.parent = was;
    r.offset = 1;
    run = out.size();
    out.push_back(r);
  }
  return out;
}

// A save that adds the changed sections, a new table and a trailer at the end of the store's own
// file (claimed and unchanged since it was read). The bytes before the old end are never written:
// a save cut short leaves the old trailer the last whole one. 1 saved, 0 failed (pending event),
// -1 when the file is better written whole (too much of it would be unused, or a section would not
// encode: the whole save reports that).
int SaveAtEnd(StoreCtx* ctx, Node* root, const fs::path& target, const fs::path& file) {
  std::string out(kRecord, '\0');  // the save's record, filled in below
  Saver s{ctx, false, {}, {}, ctx->fileSize + kRecord, {}, {}, {}};
  s.sink = &out;
  hvx::EncodeOptions opt;
  opt.store = true;
  opt.sectioned = &Saver::Sectioned;
  opt.user = &s;
  std::string bytes;
  if (!hvx::EncodeNode(bytes, root, opt)) return -1;
  std::vector<std::uint64_t> top;
  top.swap(s.found);
  if (!s.EmitSection(root->pos, 0, bytes, opt, 0) || !s.WriteOwners(top, root->pos)) return -1;
  if (!EveryLazyWritten(ctx, s.table, s.error)) return -1;
  std::uint64_t live = kPreamble + s.table.size() * kEntry + kTrailer;
  for (const Entry& e : s.table) live += e.size;
  // the table's changes, while those chained since it was written whole stay fewer than its
  // entries: its bytes written in proportion to what changed, not to the sections it lists
  std::vector<Entry> records = TableChanges(ctx->table, s.table, ctx->sections);
  const bool chained = !ctx->table.empty() && ctx->chainLength < kMaxChain &&
                       ctx->chainRecords + records.size() <= s.table.size();
  if (!chained) records = s.table;
  const Trailer t = MakeTrailer(ctx, records, s.table.size(), s.offset, chained ? ctx->fileSize : 0);
  // unused bytes kept under the used ones: the file is at most about twice what it holds
  // most of it changed (written whole it is smaller), or the unused bytes would pass the used ones
  if (out.size() > live / 2 || t.fileSize > RewriteAbove(file, live)) return -1;
  const SaveRecord rec = MakeRecord(ctx->fileSize, t, ctx->fileSize);
  std::memcpy(out.data(), &rec, kRecord);
  const std::size_t sections = out.size();
  out.append(reinterpret_cast<const char*>(records.data()), records.size() * kEntry);
  out.append(reinterpret_cast<const char*>(&t), kTrailer);
  int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  int err = fd < 0 ? errno : 0;
  if (!err && ::lseek(fd, static_cast<off_t>(ctx->fileSize), SEEK_SET) < 0) err = errno;
  // the sections first, then the table and trailer that make them the file's
  std::error_code ec;
  if (!err && (!plat::write_all(fd, out.data(), sections, ec) ||
               !plat::write_all(fd, out.data() + sections, out.size() - sections, ec)))
    err = ec.value() ? ec.value() : EIO;
  // bytes a save cut short left after the old end go; then the new end is on the disk
  if (!err && ::ftruncate(fd, static_cast<off_t>(t.fileSize)) != 0) err = errno;
  if (!err && ::fdatasync(fd) != 0) err = errno;
  if (err) {
    if (fd >= 0) {
      (void)!::ftruncate(fd, static_cast<off_t>(ctx->fileSize));  // the old trailer ends the file again
      ::close(fd);
    }
    hvx::Fail(L"ZypmsgMgr::Save", L"Saving %s failed: %hs (the previous file is kept)", PathText(target).c_str(),
              std::strerror(err));
    return 0;
  }
  ::close(fd);
  ctx->fileSize = t.fileSize;
  if (struct stat st {}; ::fstat(ctx->fd, &st) == 0) ctx->stamp = StampOf(st);
  ctx->lastSaveBytes = out.size();
  AdoptTable(ctx, s.table, root->pos);
  ctx->chainLength = chained ? ctx->chainLength + 1 : 0;
  ctx->chainRecords = chained ? ctx->chainRecords + records.size() : 0;
  return 1;
}

}  // namespace

int ZypmsgMgr::Save(const wchar_t* path, bool compact) {
  StoreCtx* ctx = m_ctx;
  Node* root = m_node;
  fs::path target = path && *path ? fs::path(plat::to_utf8(path)) : ctx->path;
  if (target.empty()) {
    hvx::Fail(L"ZypmsgMgr::Save", L"The store has no file name");
    return 0;
  }
  const fs::path file = ResolveLinks(target);
  Claim claim;  // locked from this check until the rename
  if (!ClaimFile(ctx, target, file, target == ctx->path, L"ZypmsgMgr::Save", claim)) return 0;
  // a file of more than one link is written whole: its other links keep their bytes
  if (ctx->appendSaves && !compact && !ctx->pageOut && claim.exists && S_ISREG(claim.st.st_mode) &&
      claim.st.st_nlink == 1 && ctx->version == kVersion && target == ctx->path && ctx->fd >= 0 && ctx->stamp.set) {
    const int added = SaveAtEnd(ctx, root, target, file);
    if (added >= 0) return added;
  }
  if (ctx->beforeWholeSave) ctx->beforeWholeSave();
  CacheFileNodes cached(ctx);
  if (ctx->pageOut && !cached.WriteCaches(this, root)) return 0;
  Replaced old;
  if (claim.exists) {
    old.exists = true;
    old.mode = claim.st.st_mode & 07777;
    old.uid = claim.st.st_uid;
    old.gid = claim.st.st_gid;
  }
  struct FolderLock {
    int fd;
    ~FolderLock() {
      if (fd >= 0) ::close(fd);
    }
  } folderLock{SweepTemps(file, true)};
  Saver s{ctx, compact, {}, {}, 0, {}, {}, {}};
  if (!s.file.Open(file, old.exists ? old.mode : 0644)) {
    hvx::Fail(L"ZypmsgMgr::Save", L"Cannot create a temporary file for %s: %hs", PathText(target).c_str(),
              s.file.error().message().c_str());
    return 0;
  }
  cached.Hold();
  int written = -1;  // the new file, read-only
  bool writtenHeld = false;
  std::uint8_t pre[kPreamble];
  std::memcpy(pre, kMagic, 8);
  std::uint32_t v = kVersion, ps = kPreamble;
  std::memcpy(pre + 8, &v, 4);
  std::memcpy(pre + 12, &ps, 4);
  bool ok = s.Emit(pre, kPreamble);
  const std::uint8_t noRecord[kRecord] = {};
  if (ok) ok = s.Emit(noRecord, kRecord);  // filled in once the trailer is known
  std::vector<std::uint64_t> top;
  if (ok) {
    hvx::EncodeOptions opt;
    opt.store = true;
    opt.sectioned = &Saver::Sectioned;
    opt.user = &s;
    std::string& bytes = ctx->scratch;  // kept between saves: fresh pages are slow to fault in
    bytes.clear();
    ok = hvx::EncodeNode(bytes, root, opt);
    if (!ok) s.error = Saver::TooDeep();
    top.swap(s.found);
    if (ok) ok = s.EmitSection(root->pos, 0, bytes, opt, 0);
    if (bytes.capacity() > (16u << 20)) std::string().swap(bytes);
  }
  if (ok) ok = s.WriteOwners(top, root->pos);
  cached.Restore();
  // every node whose descendants are not in memory must have had its section written
  if (ok) ok = EveryLazyWritten(ctx, s.table, s.error);
  if (ok) {
    const Trailer t = MakeTrailer(ctx, s.table, s.table.size(), s.offset);
    ok = s.Emit(s.table.data(), s.table.size() * kEntry);
    if (ok) ok = s.Emit(&t, kTrailer);
    if (ok) ok = s.Flush();
    if (ok) {
      const SaveRecord rec = MakeRecord(kPreamble, t, 0);
      const int wfd = ::open(s.file.temp_path().c_str(), O_WRONLY | O_CLOEXEC);
      ok = wfd >= 0 && ::pwrite(wfd, &rec, kRecord, kPreamble) == static_cast<ssize_t>(kRecord);
      if (!ok) s.error = plat::from_utf8(std::strerror(errno));
      if (wfd >= 0) ::close(wfd);
    }
    if (ok) {
      // the written file, opened before it takes the target's place: a hold is on it from the
      // first moment another program can open it
      written = ::open(s.file.temp_path().c_str(), O_RDONLY | O_CLOEXEC);
      writtenHeld = written >= 0 && ctx->hold && ::flock(written, LOCK_EX | LOCK_NB) == 0;
    }
    if (ok && !s.file.Commit()) {
      ok = false;
      s.error = plat::from_utf8(s.file.error().message());
    }
  }
  if (!ok) {
    if (written >= 0) ::close(written);
    s.file.Abort();
    hvx::Fail(L"ZypmsgMgr::Save", L"Saving %s failed: %s (the previous file is kept)", PathText(target).c_str(),
              s.error.empty() ? L"write error" : s.error.c_str());
    return 0;
  }
  if (old.exists) {
    // the temporary file was made with our owner and the umask applied; the owner goes back
    // where we may set it (root, or a group we are in), then the exact mode
    struct stat now {};
    if (::stat(file.c_str(), &now) == 0 && (now.st_uid != old.uid || now.st_gid != old.gid))
      (void)!::chown(file.c_str(), old.uid, old.gid);
    ::chmod(file.c_str(), old.mode);
  }
  // The new file is in place: sections now come from it. Closing the old one ends a hold on it.
  claim.Release();
  int fd = written >= 0 ? written : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    hvx::Fail(L"ZypmsgMgr::Save", L"Saved %s but cannot reopen it", PathText(target).c_str());
    return 0;
  }
  if (ctx->fd >= 0) ::close(ctx->fd);
  ctx->fd = fd;
  ctx->holding = writtenHeld;
  ctx->path = target;
  ctx->fileSize = s.offset;
  ctx->lastSaveBytes = s.offset;
  if (struct stat st {}; ::fstat(fd, &st) == 0) ctx->stamp = StampOf(st);
  AdoptTable(ctx, s.table, root->pos);
  ctx->chainLength = 0;
  ctx->chainRecords = 0;
  ctx->version = kVersion;
  return 1;
}

// --- opening -----------------------------------------------------------------------------

ZypmsgMgr::ZypmsgMgr(const wchar_t* rootName) {
  m_ctx = new StoreCtx(this);
  if (!rootName) rootName = L"Root";
  Bind(hvx::NewNode(m_ctx, rootName, std::wcslen(rootName), nullptr));
}

ZypmsgMgr::~ZypmsgMgr() {
  if (m_node) {
    m_ctx->closing = true;
    hvx::KillTree(m_node);
  }
  delete m_ctx;
  m_ctx = nullptr;
}

ZypmsgMgr* ZypmsgMgr::Factory(const wchar_t* path, int mode, std::uint32_t arg1, std::uint32_t arg2) {
  if (!path || !*path) {
    hvx::Fail(L"ZypmsgMgr::Factory", L"No file name given");
    return nullptr;
  }
  return Factory(fs::path(plat::to_utf8(path)), mode, arg1, arg2);
}

ZypmsgMgr* ZypmsgMgr::Factory(const fs::path& path, int mode, std::uint32_t arg1, std::uint32_t arg2) {
  std::error_code ec;
  bool exists = fs::exists(path, ec);
  bool create = mode == 2 || (mode == 3 && !exists);
  if (mode == 4) {
    // the file is written by the first Save: a store that is filled and saved at once is then
    // written (and synced) once, not first empty
    auto* mgr = new ZypmsgMgr(plat::from_utf8(path.stem().string()).c_str());
    mgr->m_ctx->arg1 = arg1;
    mgr->m_ctx->arg2 = arg2;
    mgr->m_ctx->path = path;
    return mgr;
  }
  if (create) {
    auto* mgr = new ZypmsgMgr(plat::from_utf8(path.stem().string()).c_str());
    mgr->m_ctx->arg1 = arg1;
    mgr->m_ctx->arg2 = arg2;
    if (!mgr->Save(PathText(path).c_str())) {
      delete mgr;
      return nullptr;  // Save left the event
    }
    return mgr;
  }
  SweepTemps(ResolveLinks(path), false);
  int fd = OpenStoreFile(path);
  if (fd < 0) {
    FailOpen(L"ZypmsgMgr::Factory", path, errno);
    return nullptr;
  }
  struct stat st {};
  FileInfo info;
  std::wstring why;
  Damage dmg;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    hvx::Fail(L"ZypmsgMgr::Factory", L"%s is not a valid store: cannot stat", PathText(path).c_str());
    return nullptr;
  }
  if (!ReadFrame(fd, static_cast<std::uint64_t>(st.st_size), info, why, dmg)) {
    ::close(fd);
    FailDamaged(L"ZypmsgMgr::Factory", path, info, dmg, why);
    return nullptr;
  }
  auto* mgr = new ZypmsgMgr(L"");
  StoreCtx* ctx = mgr->m_ctx;
  mgr->Release();  // drop the empty root the constructor made; the file's root replaces it
  ctx->fd = fd;
  ctx->path = path;
  ctx->fileSize = info.size;
  ctx->stamp = StampOf(st);
  ctx->arg1 = info.trailer.arg1;
  ctx->arg2 = info.trailer.arg2;
  ctx->index.clear();
  ctx->table.assign(reinterpret_cast<const char*>(info.table.data()), info.table.size() * kEntry);
  ctx->chainLength = info.chainLength;
  ctx->chainRecords = info.chainRecords;
  ctx->version = info.version;
  const Entry& rootEntry = info.table[0];
  bool bad = !LoadTable(ctx, info, why);
  std::string bytes(rootEntry.size, '\0');
  if (!bad && (!ReadAt(fd, bytes.data(), bytes.size(), rootEntry.offset) ||
               hvx::Crc32(bytes.data(), bytes.size()) != rootEntry.crc)) {
    why = L"root section checksum mismatch";
    bad = true;
  }
  Node* root = nullptr;
  if (!bad) {
    hvx::Reader r{reinterpret_cast<const std::uint8_t*>(bytes.data()),
                  reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size(),
                  {}};
    hvx::DecodeOptions opt;
    opt.store = true;
    opt.ctx = ctx;
    opt.onSectioned = hvx::OnSectioned;
    opt.user = ctx;
    ctx->loading = true;
    root = hvx::DecodeNode(r, opt);
    ctx->loading = false;
    if (root && (r.Left() != 0 || root->pos != rootEntry.owner)) {
      hvx::KillTree(root);
      delete root;
      root = nullptr;
      r.error = L"root record does not match the table";
    }
    if (!root) why = r.error;
  }
  if (!root) {
    delete mgr;
    hvx::Fail(L"ZypmsgMgr::Factory", L"%s is not a valid store: %s", PathText(path).c_str(), why.c_str());
    return nullptr;
  }
  mgr->Bind(root);
  if (info.trailer.nextPos > ctx->nextPos) ctx->nextPos = info.trailer.nextPos;
  for (auto& [owner, sec] : ctx->sections)
    if (sec.maxPos >= ctx->nextPos) ctx->nextPos = sec.maxPos + 1;
  ctx->modified = false;
  ctx->rootDirty = false;
  return mgr;
}

ZypmsgMgr* ZypmsgMgr::OpenEarlierSave(const fs::path& path, fs::path* keptAs) {
  const wchar_t* module = L"ZypmsgMgr::OpenEarlierSave";
  const fs::path file = ResolveLinks(path);
  int fd = OpenStoreFile(file);
  if (fd < 0) {
    FailOpen(module, path, errno);
    return nullptr;
  }
  struct stat st {};
  FileInfo info;
  std::wstring why;
  Damage dmg;
  const bool whole = ::fstat(fd, &st) == 0 && ReadFrame(fd, static_cast<std::uint64_t>(st.st_size), info, why, dmg);
  if (whole || !dmg.offered) {
    ::close(fd);
    if (whole) return Factory(path, 0);
    FailDamaged(module, path, info, dmg, why.empty() ? L"cannot stat" : why);
    return nullptr;
  }
  // a save running on it now would be lost with the rename
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    hvx::Fail(module, L"%s is in use by %s; nothing was changed", PathText(path).c_str(), HolderText(fd).c_str());
    ::close(fd);
    return nullptr;
  }
  // the damaged file is kept as it is before anything is written
  const fs::path aside = plat::damaged_name(file);
  if (::rename(file.c_str(), aside.c_str()) != 0) {
    const int err = errno;
    ::close(fd);
    hvx::Fail(module, L"%s could not be kept aside as %s: %hs; nothing was changed", PathText(path).c_str(),
              PathText(aside).c_str(), std::strerror(err));
    return nullptr;
  }
  plat::AtomicFile out;
  bool ok = out.Open(file, st.st_mode & 07777);
  std::string buf;
  for (std::uint64_t at = 0; ok && at < info.size;) {
    buf.resize(static_cast<std::size_t>(std::min<std::uint64_t>(info.size - at, 1u << 20)));
    ok = ReadAt(fd, buf.data(), buf.size(), at) && out.Write(buf.data(), buf.size());
    at += buf.size();
  }
  ok = ok && out.Commit();
  ::close(fd);
  if (!ok) {
    out.Abort();
    const std::string err = out.error() ? out.error().message() : std::string("read error");
    if (::rename(aside.c_str(), file.c_str()) != 0)
      hvx::Fail(module, L"The earlier save of %s could not be written (%hs); the file is kept as %s",
                PathText(path).c_str(), err.c_str(), PathText(aside).c_str());
    else
      hvx::Fail(module, L"The earlier save of %s could not be written (%hs); nothing was changed",
                PathText(path).c_str(), err.c_str());
    return nullptr;
  }
  if (keptAs) *keptAs = aside;
  return Factory(path, 0);
}

ZypmsgMgr* ZypmsgMgr::OpenOrOffer(const fs::path& path, const std::function<bool(const std::wstring& question)>& agree) {
  if (ZypmsgMgr* store = Factory(path, 0)) return store;
  const Zypevent* e = Zypevent::PeekZypevent();
  if (!agree || !e || e->GetHRESULT() != kZypEarlierSave || !e->GetMessageCount()) return nullptr;
  if (!agree(e->GetMessage(0) + L"\n\nOpen that save? The damaged file is kept beside it as it is (Yes), or nothing is "
                                L"opened and the file stays as it is (No)."))
    return nullptr;
  Zypevent::ClearZypevent();
  return OpenEarlierSave(path);
}

bool ZypmsgMgr::LoadAll() {
  // Sections hang under attributes too (a market's parser settings): both lists are walked, and
  // every section that cannot be read is named in one pending event, not only the last.
  std::vector<std::wstring> failed;
  std::vector<Node*> work{m_node};
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    for (Node* c : n->attrs) work.push_back(c);
    if (!hvx::EnsureLoaded(n)) {
      Zypevent* e = Zypevent::GetZypevent();
      failed.push_back(e && e->GetMessageCount() ? e->GetMessage(0) : Qevmsg_GetPath(QevmsgObject(n)));
      if (e) e->Cancel(false);
      continue;
    }
    for (Node* c : n->desc) work.push_back(c);
  }
  if (failed.empty()) return true;
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError);
  e->Module_(L"ZypmsgMgr::LoadAll");
  for (const std::wstring& why : failed) e->Message(L"%s", why.c_str());
  e->SetLast();
  return false;
}

std::vector<std::wstring> ZypmsgMgr::DropUnreadable() {
  std::vector<std::wstring> dropped;
  std::vector<Node*> work{m_node};
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    for (Node* c : n->attrs) work.push_back(c);
    if (hvx::EnsureLoaded(n)) {
      for (Node* c : n->desc) work.push_back(c);
      continue;
    }
    if (Zypevent* e = Zypevent::GetZypevent()) e->Cancel(false);
    dropped.push_back(Qevmsg_GetPath(QevmsgObject(n)));
    // the section and those nested in it go; the node is written with no descendants next time
    std::vector<std::uint64_t> gone{n->pos};
    while (!gone.empty()) {
      const std::uint64_t pos = gone.back();
      gone.pop_back();
      auto it = m_ctx->sections.find(pos);
      if (it == m_ctx->sections.end()) continue;
      const auto [first, count] = m_ctx->sections.Nested(it->second);
      gone.insert(gone.end(), first, first + count);
      m_ctx->sections.erase(it);
    }
    n->lazy = false;
    m_ctx->dirty[n->pos] = true;
    hvx::Touch(n);
  }
  if (!dropped.empty()) m_ctx->modified = true;
  return dropped;
}

void ZypmsgMgr::AllowOverwrite() { m_ctx->stamp.set = false; }

bool ZypmsgMgr::Hold() {
  StoreCtx* ctx = m_ctx;
  ctx->hold = true;
  if (ctx->holding || ctx->fd < 0) return true;  // without a file yet, its first save takes the hold
  if (::flock(ctx->fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return true;  // a file system without locks: saves check the stamp only
    hvx::Fail(L"ZypmsgMgr::Hold", L"%s is open in %s", PathText(ctx->path).c_str(), HolderText(ctx->fd).c_str());
    return false;
  }
  // the lock is on the file this store read: one saved over it since is not held by it
  struct stat mine {}, now {};
  if (::fstat(ctx->fd, &mine) != 0 || ::stat(ResolveLinks(ctx->path).c_str(), &now) != 0 || !SameFile(mine, now)) {
    ::flock(ctx->fd, LOCK_UN);
    hvx::Fail(L"ZypmsgMgr::Hold", L"%s changed on disk since it was opened here", PathText(ctx->path).c_str());
    return false;
  }
  ctx->holding = true;
  return true;
}

bool ZypmsgMgr::IsHeld() const { return m_ctx->holding; }

void ZypmsgMgr::AppendSaves(bool on) { m_ctx->appendSaves = on; }
std::size_t ZypmsgMgr_SectionsBelow(const ZypmsgMgr& store, const QevmsgObject& node) {
  const Node* n = node.node();
  if (!Live(n)) return 0;
  auto it = store.ctx()->sections.find(n->pos);
  return it == store.ctx()->sections.end() ? 0 : it->second.nestedCount;
}
void ZypmsgMgr_BeforeWholeSave(ZypmsgMgr& store, std::function<void()> fn) { store.ctx()->beforeWholeSave = std::move(fn); }
std::uint64_t ZypmsgMgr::LastSaveBytes() const { return m_ctx->lastSaveBytes; }

void ZypmsgMgr::WatchChanges(const QevmsgObject& node) {
  if (Live(node.node()) && node.node()->ctx == m_ctx) m_ctx->watched[node.node()->pos] = {};
}
void ZypmsgMgr::UnwatchChanges(const QevmsgObject& node) {
  if (Live(node.node())) m_ctx->watched.erase(node.node()->pos);
}
bool ZypmsgMgr::ChangedChildren(const QevmsgObject& node, std::vector<std::uint64_t>& out) const {
  out.clear();
  if (!Live(node.node())) return false;
  auto it = m_ctx->watched.find(node.node()->pos);
  if (it == m_ctx->watched.end() || it->second.all) return false;
  out.assign(it->second.children.begin(), it->second.children.end());
  return true;
}
bool ZypmsgMgr_ChangedBelow(const QevmsgObject& node, std::unordered_set<std::uint64_t>& path,
                            std::unordered_set<std::uint64_t>& lists) {
  path.clear();
  lists.clear();
  if (!Live(node.node()) || !node.node()->ctx) return false;
  hvx::StoreCtx* ctx = node.node()->ctx;
  auto it = ctx->watched.find(node.node()->pos);
  if (it == ctx->watched.end() || it->second.all) return false;
  path = it->second.path;
  lists = it->second.lists;
  return true;
}

bool ZypmsgMgr::CheckSave() {
  if (m_ctx->path.empty()) return true;
  Claim claim;
  return ClaimFile(m_ctx, m_ctx->path, ResolveLinks(m_ctx->path), true, L"ZypmsgMgr::Save", claim);
}

std::uint64_t ZypmsgMgr::NextZypos() const { return m_ctx->nextPos; }

bool ZypmsgMgr::RewindZypos(std::uint64_t next) {
  hvx::StoreCtx& c = *m_ctx;
  if (next == c.nextPos) return true;
  if (next == 0 || next > c.nextPos || c.index.maxPos() >= next) return false;
  for (const auto& [owner, sec] : c.sections)
    if (owner >= next || sec.maxPos >= next) return false;
  c.nextPos = next;
  return true;
}

bool ZypmsgMgr::ReuseZypos(const QevmsgObject& node, std::uint64_t pos) {
  Node* n = node.node();
  hvx::StoreCtx& c = *m_ctx;
  if (!Live(n) || n->ctx != m_ctx || pos == 0 || pos >= c.nextPos) return false;
  if (n->pos == pos) return true;
  if (c.Find(pos)) return false;  // reads the sections that may hold it
  c.index.erase(n->pos, n);
  c.triggers.ErasePos(n->pos);
  n->pos = pos;
  c.index.insert(pos, n);
  hvx::Touch(n);
  return true;
}

bool ZypmsgMgr::IsModified() const { return m_ctx->modified; }
void ZypmsgMgr::SetModified(bool modified) {
  m_ctx->modified = modified;
  if (modified) m_ctx->rootDirty = true;
}

bool ZypmsgMgr::AssertValid() const {
  if (!QevmsgField::AssertValid()) return false;
  bool ok = true;
  m_ctx->index.for_each([&](std::uint64_t pos, const Node* n) {
    if (ok && (!n || n->dead || n->pos != pos || n->ctx != m_ctx)) {
      hvx::Fail(L"ZypmsgMgr::AssertValid", L"Position index entry %llu is stale", (unsigned long long)pos);
      ok = false;
    }
  });
  return ok;
}

// --- positions -----------------------------------------------------------------------------

bool ZypmsgMgr::IsField(std::uint64_t pos) { return m_ctx->Find(pos) != nullptr; }
QevmsgObject ZypmsgMgr::Zypos2Object(std::uint64_t pos, int) {
  Node* n = m_ctx->Find(pos);
  return n ? QevmsgObject(n) : QevmsgObject();
}
QevmsgField ZypmsgMgr::Zypos2Field(std::uint64_t pos) { return QevmsgField(Zypos2Object(pos)); }
QevmsgAttr ZypmsgMgr::Zypos2Attr(std::uint64_t pos) {
  Node* n = m_ctx->Find(pos);
  return n ? QevmsgAttr(n) : QevmsgAttr();
}
std::wstring ZypmsgMgr::Zypos2Path(std::uint64_t pos) {
  Node* n = m_ctx->Find(pos);
  return n ? Qevmsg_GetPath(QevmsgObject(n)) : std::wstring();
}
namespace {
// The node below n named by parts[at..]. A name may hold dots of its own ("CrossOver.pya"), so it
// may take several parts; the first reading that leads to the end wins.
Node* PathBelow(Node* n, const std::vector<std::wstring>& parts, std::size_t at) {
  if (at == parts.size()) return n;
  if (!hvx::EnsureLoaded(n)) return nullptr;
  std::wstring name;
  for (std::size_t end = at; end < parts.size(); ++end) {
    if (end > at) name += L'.';
    name += parts[end];
    if (Node* child = hvx::FindIn(n->desc, name.c_str()))
      if (Node* found = PathBelow(child, parts, end + 1)) return found;
  }
  return nullptr;
}
}  // namespace

QevmsgObject ZypmsgMgr::RootPath2Object(const wchar_t* path) {
  if (!path) return QevmsgObject();
  std::vector<std::wstring> parts = plat::tokenize(path, L".");
  if (parts.empty() || !plat::iequals(parts[0], m_node->name)) return QevmsgObject();
  Node* n = PathBelow(m_node, parts, 1);
  return n ? QevmsgObject(n) : QevmsgObject();
}
std::wstring ZypmsgMgr::GetFilename() const { return PathText(m_ctx->path); }
std::wstring ZypmsgMgr::GetRootname() const { return Live(m_node) ? m_node->name.str() : std::wstring(); }
std::uint64_t ZypmsgMgr::Sizeof() const { return m_ctx->fileSize; }
std::uint64_t ZypmsgMgr::GetNodeCount() const { return m_ctx->index.size(); }

// --- triggers ------------------------------------------------------------------------------

bool ZypmsgMgr::CreateTrigger(std::uint32_t mask, HWND window, std::uint64_t pos) {
  if (!m_ctx->Find(pos)) {
    hvx::Fail(L"ZypmsgMgr::CreateTrigger", L"Position %llu is not a node of the store", (unsigned long long)pos);
    return false;
  }
  m_ctx->triggers.Add(pos, window, mask);
  return true;
}

std::uint32_t ZypmsgMgr::SelectTrigger(std::uint64_t pos, HWND window) const {
  return m_ctx->triggers.Mask(pos, window);
}

int ZypmsgMgr::DropTriggers(std::uint32_t mask, HWND window, std::uint64_t pos) {
  return m_ctx->triggers.Drop(mask, window, pos);
}

namespace {
int PostTriggers(ZypmsgMgr* mgr, StoreCtx* ctx, std::uint64_t pos, std::uint32_t bit, UINT msg) {
  if (ctx->triggers.empty()) return 0;
  int posted = 0;
  std::vector<HWND> targets;
  ctx->triggers.Targets(pos, bit, targets);
  for (HWND w : targets)
    if (PostMessage(w, msg, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(mgr))) ++posted;
  return posted;
}
}  // namespace

int ZypmsgMgr::TriggerINSERT(const QevmsgObject& parent) {
  if (parent.IsVoid()) return 0;
  return PostTriggers(this, m_ctx, parent.GetZypos(), kZypTrigInsert, WM_ZypmsgTrigINSERT);
}
int ZypmsgMgr::TriggerUPDATE(const QevmsgObject& node) {
  if (node.IsVoid()) return 0;
  return PostTriggers(this, m_ctx, node.GetZypos(), kZypTrigUpdate, WM_ZypmsgTrigUPDATE);
}
int ZypmsgMgr::TriggerDELETE(const QevmsgObject& node) {
  if (node.IsVoid()) return 0;
  int posted = PostTriggers(this, m_ctx, node.GetZypos(), kZypTrigDelete, WM_ZypmsgTrigDELETE);
  // the node is going: so are the triggers on it and below it
  std::vector<Node*> work{node.node()};
  while (!work.empty() && !m_ctx->triggers.empty()) {
    Node* n = work.back();
    work.pop_back();
    m_ctx->triggers.ErasePos(n->pos);
    for (Node* c : n->attrs) work.push_back(c);
    if (!n->lazy)
      for (Node* c : n->desc) work.push_back(c);
  }
  return posted;
}

// --- paging --------------------------------------------------------------------------------

void ZypmsgMgr::RegisterPaging(ZypPageInFn in, ZypPageOutFn out) {
  m_ctx->pageIn = std::move(in);
  m_ctx->pageOut = std::move(out);
}
void ZypmsgMgr::GetPaging(ZypPageInFn& in, ZypPageOutFn& out) const {
  in = m_ctx->pageIn;
  out = m_ctx->pageOut;
}

namespace {
struct CallbackGuard {
  StoreCtx* ctx;
  std::uint64_t pos;
  bool entered;
  CallbackGuard(StoreCtx* c, std::uint64_t p) : ctx(c), pos(p) {
    entered = std::find(c->inCallback.begin(), c->inCallback.end(), p) == c->inCallback.end();
    if (entered) c->inCallback.push_back(p);
  }
  ~CallbackGuard() {
    if (entered) std::erase(ctx->inCallback, pos);
  }
};
}  // namespace

int ZypmsgMgr::PageIn(std::uint64_t pos) {
  if (m_ctx->pageIn) {
    CallbackGuard g(m_ctx, pos);
    if (!g.entered) return 0;
    ZypPageInFn fn = m_ctx->pageIn;  // the callback may change the registration
    return fn(pos);
  }
  Node* n = m_ctx->Find(pos);
  if (!n) {
    hvx::Fail(L"ZypmsgMgr::PageIn", L"Position %llu is not a node of the store", (unsigned long long)pos);
    return 0;
  }
  if (!hvx::EnsureLoaded(n)) return 0;
  std::uint32_t old = n->Page();
  n->setPage((n->Page() | kZypPageLoaded) & ~kZypPagedOut);
  if (old != n->Page()) hvx::Touch(n);
  return 1;
}

int ZypmsgMgr::PageOut(std::uint64_t pos, bool drop) {
  if (m_ctx->pageOut) {
    CallbackGuard g(m_ctx, pos);
    if (!g.entered) return 0;
    ZypPageOutFn fn = m_ctx->pageOut;
    return fn(pos, drop);
  }
  Node* n = m_ctx->Find(pos);
  if (!n) {
    hvx::Fail(L"ZypmsgMgr::PageOut", L"Position %llu is not a node of the store", (unsigned long long)pos);
    return 0;
  }
  if (!drop) {
    n->setPage(n->Page() & ~kZypPageModified);
    return 1;
  }
  if (n->Pins()) {
    hvx::Fail(L"ZypmsgMgr::PageOut", L"Node \"%s\" is held paged in", n->name.c_str());
    return 0;
  }
  if (!n->parent) {
    hvx::Fail(L"ZypmsgMgr::PageOut", L"The root cannot be paged out");
    return 0;
  }
  if (!n->lazy) {
    auto sec = m_ctx->sections.find(pos);
    bool fileCopyCurrent = sec != m_ctx->sections.end() && !sec->second.inMemory && (n->Perm() & 4u);
    // the file copy serves only when nothing below changed since it was read
    for (const auto& [dp, flag] : m_ctx->dirty) {
      if (!fileCopyCurrent) break;
      Node* hit = m_ctx->index.get(dp);
      if (!hit) continue;
      for (Node* p = hit; p; p = p->parent)
        if (p == n) {
          fileCopyCurrent = false;
          break;
        }
    }
    if (!fileCopyCurrent) {
      hvx::Touch(n);  // its record now says "in a section of its own"
      // keep the descendants as bytes (nested lazy nodes keep their own sections)
      hvx::Section s;
      s.inMemory = true;
      hvx::EncodeOptions opt;
      opt.store = true;
      struct Nested {
        std::vector<std::uint64_t> v;
      } nested;
      opt.sectioned = [](const Node* c, void* user) {
        if (!c->lazy) return false;
        static_cast<Nested*>(user)->v.push_back(c->pos);
        return true;
      };
      opt.user = &nested;
      opt.depth = hvx::DepthOf(n);
      if (!hvx::EncodeChildren(s.bytes, n, opt)) {
        hvx::Fail(L"ZypmsgMgr::PageOut", L"\"%s\" nests deeper than the %d levels a tree may hold", n->name.c_str(),
                  hvx::kMaxDepth);
        return 0;
      }
      s.size = s.bytes.size();
      s.count = opt.count;
      s.children = static_cast<std::uint32_t>(n->desc.size());
      s.minPos = opt.count ? opt.minPos : 0;
      s.maxPos = opt.maxPos;
      for (std::uint64_t c : nested.v) {
        auto it = m_ctx->sections.find(c);
        if (it == m_ctx->sections.end() || (!it->second.minPos && !it->second.maxPos)) continue;
        if (!s.minPos || it->second.minPos < s.minPos) s.minPos = it->second.minPos;
        if (it->second.maxPos > s.maxPos) s.maxPos = it->second.maxPos;
      }
      s.parent = n->parent ? n->parent->pos : 0;
      hvx::Section& kept = m_ctx->sections[pos];
      s.nestedAt = kept.nestedAt;  // its list so far, written over where it fits
      s.nestedCount = kept.nestedCount;
      kept = std::move(s);
      m_ctx->sections.SetNested(kept, nested.v);
    }
    // free the descendants (their positions come back with the page-in)
    bool wasLoading = m_ctx->loading;
    m_ctx->loading = true;
    while (!n->desc.empty()) {
      Node* c = n->desc.back();
      n->desc.pop_back();
      c->parent = nullptr;
      hvx::KillTree(c);
      if (--c->refs == 0) delete c;
    }
    m_ctx->loading = wasLoading;
    n->lazy = true;
  }
  n->setPage((n->Page() | kZypPagedOut) & ~kZypPageLoaded);
  return 1;
}

std::uint32_t ZypmsgMgr::PageState(const QevmsgObject& node, std::uint32_t set, std::uint32_t clear) {
  Node* n = node.node();
  if (!Live(n)) {
    hvx::Fail(L"ZypmsgMgr::PageState", L"Void handle");
    return 0;
  }
  std::uint32_t old = n->Page();
  n->setPage((old | set) & ~clear);
  if (n->Page() != old) hvx::Touch(n);
  return old;
}

// --- free functions ------------------------------------------------------------------------

namespace {

// Reads every record of a store file the way opening it and reading each section would, keeping
// nothing but positions (a position used twice is refused as the reader refuses it): the file's
// nesting, counts, names and values, not only its checksums. False with why.
bool CheckRecords(int fd, const FileInfo& info, std::wstring& why) {
  StoreCtx ctx(nullptr);
  if (!LoadTable(&ctx, info, why)) return false;
  ctx.loading = true;
  hvx::DecodeOptions opt;
  opt.store = true;
  opt.ctx = &ctx;
  opt.onSectioned = hvx::OnSectioned;
  opt.user = &ctx;
  // Frees a decoded tree, keeping its positions in the index and noting the nodes whose
  // descendants are in sections, with where they lie.
  std::vector<std::pair<std::uint64_t, int>> owners;
  auto drop = [&](Node* top, int depth) {
    std::vector<std::pair<Node*, int>> work{{top, depth}};
    while (!work.empty()) {
      auto [n, d] = work.back();
      work.pop_back();
      if (n->lazy) owners.emplace_back(n->pos, d);
      n->ctx = nullptr;  // freed below without leaving the index
      for (Node* c : n->attrs) work.emplace_back(c, d + 1);
      for (Node* c : n->desc) work.emplace_back(c, d + 1);
      if (n->Stack()) work.emplace_back(n->Stack(), d + 1);
    }
    hvx::KillTree(top);
    delete top;
  };
  const Entry& rootEntry = info.table[0];
  std::string bytes(rootEntry.size, '\0');
  if (!ReadAt(fd, bytes.data(), bytes.size(), rootEntry.offset)) {
    why = L"cannot read the root section";
    return false;
  }
  hvx::Reader r{reinterpret_cast<const std::uint8_t*>(bytes.data()),
                reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size(),
                {}};
  Node* root = hvx::DecodeNode(r, opt);
  if (!root) {
    why = r.error;
    return false;
  }
  const bool matches = r.Left() == 0 && root->pos == rootEntry.owner;
  drop(root, 0);
  if (!matches) {
    why = L"root record does not match the table";
    return false;
  }
  while (!owners.empty()) {
    const auto [pos, depth] = owners.back();
    owners.pop_back();
    const hvx::Section& sec = ctx.sections.find(pos)->second;  // the decoder took the node only with its section
    bytes.resize(sec.size);
    if (!ReadAt(fd, bytes.data(), bytes.size(), sec.offset)) {
      why = plat::wformat(L"cannot read the section of position %llu", (unsigned long long)pos);
      return false;
    }
    hvx::Reader rs{reinterpret_cast<const std::uint8_t*>(bytes.data()),
                   reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size(),
                   {}};
    Node* holder = hvx::NewNode(nullptr, L"", 0, nullptr);  // stands for the owner
    opt.depth = depth;
    const bool ok = hvx::DecodeChildren(rs, holder, sec.children, opt) && rs.Left() == 0;
    hvx::NodeVec children;
    children.swap(holder->desc);
    delete holder;
    for (Node* c : children) {
      c->parent = nullptr;
      --c->refs;
      drop(c, depth + 1);
    }
    if (!ok) {
      why = plat::wformat(L"the section of position %llu is damaged: %s", (unsigned long long)pos,
                          rs.error.empty() ? L"bytes left over" : rs.error.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

bool ZypmsgMgr_IsValid(const fs::path& path) {
  int fd = OpenStoreFile(path);
  if (fd < 0) {
    FailOpen(L"ZypmsgMgr_IsValid", path, errno);
    return false;
  }
  struct stat st {};
  FileInfo info;
  std::wstring why;
  Damage dmg;
  if (::fstat(fd, &st) != 0 || !ReadFrame(fd, static_cast<std::uint64_t>(st.st_size), info, why, dmg)) {
    ::close(fd);
    FailDamaged(L"ZypmsgMgr_IsValid", path, info, dmg, why.empty() ? L"cannot stat" : why);
    return false;
  }
  bool ok = true;
  std::string bytes;
  for (std::size_t i = 0; ok && i < info.table.size(); ++i) {
    const Entry& e = info.table[i];
    bytes.resize(e.size);
    if (!ReadAt(fd, bytes.data(), e.size, e.offset) || hvx::Crc32(bytes.data(), e.size) != e.crc) {
      why = plat::wformat(L"section %zu fails its checksum", i);
      ok = false;
    }
  }
  if (ok) ok = CheckRecords(fd, info, why);
  ::close(fd);
  if (!ok) hvx::Fail(L"ZypmsgMgr_IsValid", L"%s is not a valid store: %s", PathText(path).c_str(), why.c_str());
  return ok;
}

bool ZypmsgMgr_IsValid(const wchar_t* path) {
  if (!path || !*path) return false;
  return ZypmsgMgr_IsValid(fs::path(plat::to_utf8(path)));
}

bool ZypmsgMgr_Swap(ZypmsgMgr*, const QevmsgObject& a, const QevmsgObject& b) {
  Node* x = a.node();
  Node* y = b.node();
  if (!Live(x) || !Live(y) || !x->parent || x->parent != y->parent || x->isAttr != y->isAttr) {
    hvx::Fail(L"ZypmsgMgr_Swap", L"The nodes are not siblings");
    return false;
  }
  auto& v = x->isAttr ? x->parent->attrs : x->parent->desc;
  auto ix = std::find(v.begin(), v.end(), x);
  auto iy = std::find(v.begin(), v.end(), y);
  if (ix == v.end() || iy == v.end()) return false;
  std::iter_swap(ix, iy);
  hvx::TouchList(x->parent);
  return true;
}

bool ZypmsgMgr_Sort(ZypmsgMgr*, const QevmsgObject& node) {
  Node* n = node.node();
  if (!Live(n) || !hvx::EnsureLoaded(n)) return false;
  const auto before = [](const Node* a, const Node* b) { return plat::icompare(a->name, b->name) < 0; };
  // a list in order already is left untouched: nothing to write, the store not changed
  if (std::is_sorted(n->desc.begin(), n->desc.end(), before)) return true;
  std::stable_sort(n->desc.begin(), n->desc.end(), before);
  hvx::TouchList(n);
  return true;
}

double Qevmsg_GetTStamp(const QevmsgObject& node) { return Live(node.node()) ? node.node()->Tstamp() : 0; }

bool Qevmsg_SetTStamp(const QevmsgObject& node, double when, int recurse) {
  Node* n = node.node();
  if (!Live(n)) return false;
  double t = when == -1 ? plat::ole_now() : when;
  for (; n; n = recurse ? n->parent : nullptr) {
    n->setTstamp(t);
    hvx::Touch(n);
  }
  return true;
}

SafeDSetPaging::SafeDSetPaging(ZypmsgMgr* store, const QevmsgObject& node) : m_store(store), m_node(node) {
  if (m_store && Live(m_node.node())) {
    m_result = m_store->PageIn(m_node.GetZypos());
    m_node.node()->setPins(m_node.node()->Pins() + 1);
  }
}
SafeDSetPaging::~SafeDSetPaging() {
  if (m_node.node() && m_node.node()->Pins()) m_node.node()->setPins(m_node.node()->Pins() - 1);
}

SafeRegistrationPush::SafeRegistrationPush(ZypmsgMgr* store) : m_store(store) {
  if (m_store) m_store->GetPaging(m_in, m_out);
}
SafeRegistrationPush::~SafeRegistrationPush() {
  if (m_store) m_store->RegisterPaging(std::move(m_in), std::move(m_out));
}
