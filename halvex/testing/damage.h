// For tests: damage a store file in place, as one flipped byte on the disk would.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace hvxtest {

// A file's bytes as they are on disk (empty when it cannot be read).
inline std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Replaces a file's bytes.
inline void PutFileBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Flips a byte in the middle of the section owned by position `owner` (0: the first section after
// the root's). False when the file has no such section.
inline bool DamageSection(const std::filesystem::path& file, std::uint64_t owner = 0) {
  std::string bytes = FileBytes(file);
  if (bytes.size() < 64 + 16) return false;
  std::uint64_t table = 0;
  std::uint32_t count = 0;
  std::memcpy(&table, bytes.data() + bytes.size() - 64 + 16, 8);
  std::memcpy(&count, bytes.data() + bytes.size() - 64 + 24, 4);
  for (std::uint32_t i = 1; i < count; ++i) {
    std::uint64_t at = 0, offset = 0, size = 0;
    std::memcpy(&at, bytes.data() + table + i * 64, 8);
    std::memcpy(&offset, bytes.data() + table + i * 64 + 16, 8);
    std::memcpy(&size, bytes.data() + table + i * 64 + 24, 8);
    if ((owner && at != owner) || size == 0) continue;
    bytes[offset + size / 2] ^= 0x21;
    PutFileBytes(file, bytes);
    return true;
  }
  return false;
}

// Flips a bit in the trailer of the file's last save (a save finished and damaged later) and
// returns the file's bytes as they are now; empty when the file is too short to hold one.
inline std::string DamageLastSave(const std::filesystem::path& file) {
  std::string bytes = FileBytes(file);
  if (bytes.size() < 64 + 16) return {};
  bytes[bytes.size() - 20] ^= 0x08;
  PutFileBytes(file, bytes);
  return bytes;
}

}  // namespace hvxtest
