// For tests: store files and record images made by hand, byte by byte, for what no save or image
// of the library would make: files and images nesting deeper than a tree may, 50,000 levels deep
// and more.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hvx {
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc);
}

namespace hvxtest {

// One record of the node form, without name or value.
inline void PutRecord(std::string& out, bool store, std::uint64_t pos, std::uint8_t flags, std::uint32_t nattr,
                      std::uint32_t ndesc) {
  auto put = [&](const auto& v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
  if (store) put(pos);
  put(flags);
  put(std::uint16_t{0});  // name
  put(std::uint8_t{0});   // type
  put(std::uint32_t{0});  // value bytes
  put(nattr);
  put(ndesc);
}

// Records nesting `levels` deep below the first, positions from `pos` on; the last one's
// descendants in a section of `tail` descendants when tail is nonzero.
inline std::string ChainRecords(bool store, std::uint64_t pos, int levels, std::uint32_t tail = 0) {
  std::string out;
  for (int i = 0; i <= levels; ++i) {
    const bool last = i == levels;
    PutRecord(out, store, pos + static_cast<std::uint64_t>(i), last && tail ? 16 : 0, 0, last ? tail : 1);
  }
  return out;
}

// A store file of sections (the first the root's), each a parent owner's position and the owner.
struct HandSection {
  std::uint64_t owner, parent;
  std::uint32_t children;
  std::string bytes;
};
inline std::string StoreFile(const std::vector<HandSection>& sections, std::uint64_t nextPos) {
  std::string out("HVXSTOR\x1A", 8);
  const std::uint32_t version = 1, pre = 16;
  out.append(reinterpret_cast<const char*>(&version), 4);
  out.append(reinterpret_cast<const char*>(&pre), 4);
  std::string table;
  for (const HandSection& s : sections) {
    const std::uint64_t e[6] = {s.owner, s.parent, out.size(), s.bytes.size(), 1, nextPos - 1};
    const std::uint32_t f[4] = {0, s.children, hvx::Crc32(s.bytes.data(), s.bytes.size(), 0), 0};
    table.append(reinterpret_cast<const char*>(e), sizeof e);
    table.append(reinterpret_cast<const char*>(f), sizeof f);
    out += s.bytes;
  }
  const std::uint64_t tableOffset = out.size();
  out += table;
  struct {
    std::uint64_t fileSize, nextPos, tableOffset;
    std::uint32_t count, arg1, arg2, tableCrc;
    std::uint8_t reserved[8];
    char magic[8];
    std::uint32_t zero, crc;
  } t{};
  static_assert(sizeof t == 64);
  t.fileSize = out.size() + 64;
  t.nextPos = nextPos;
  t.tableOffset = tableOffset;
  t.count = static_cast<std::uint32_t>(sections.size());
  t.arg1 = 2024;
  t.tableCrc = hvx::Crc32(table.data(), table.size(), 0);
  std::memcpy(t.magic, "HVXSTEND", 8);
  t.crc = hvx::Crc32(&t, 60, 0);
  out.append(reinterpret_cast<const char*>(&t), sizeof t);
  return out;
}

// A trailer ending at `end` whose own checks pass (checksum, magic, its end), over a table that is
// not there: what a hostile file repeats.
inline std::string ForgedTrailer(std::uint64_t end) {
  std::string t(64, '\0');
  const std::uint64_t fields[3] = {end, 1, end - 128};
  std::memcpy(&t[0], fields, sizeof fields);
  const std::uint32_t count = 1;
  std::memcpy(&t[24], &count, 4);
  std::memcpy(&t[48], "HVXSTEND", 8);
  const std::uint32_t crc = hvx::Crc32(t.data(), 60, 0);
  std::memcpy(&t[60], &crc, 4);
  return t;
}

// A record image whose root has one descendant, which has one, ... `levels` deep.
inline std::string ChainImage(int levels) {
  std::string img(8, '\0');
  img.push_back(1);  // body version
  img += ChainRecords(false, 0, levels);
  const std::uint32_t head = 0xA4000000u | static_cast<std::uint32_t>(img.size()), check = ~head;
  std::memcpy(&img[0], &head, 4);
  std::memcpy(&img[4], &check, 4);
  return img;
}

}  // namespace hvxtest
