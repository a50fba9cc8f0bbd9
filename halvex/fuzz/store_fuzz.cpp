// Opens store files made of arbitrary bytes: must refuse damaged files cleanly, and a store it
// opens must read every section (or report the damaged one) without faults.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "halvex/halvex.h"

namespace hvx {
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc);
}

namespace {
// Rewrites the checksums of a mutated file (when its frame allows) so the mutations reach the
// section parser instead of stopping at the first checksum.
void FixChecksums(std::string& b) {
  if (b.size() < 80) return;
  std::size_t t = b.size() - 64;
  std::uint64_t tableOffset;
  std::uint32_t count;
  std::memcpy(&tableOffset, &b[t + 16], 8);
  std::memcpy(&count, &b[t + 24], 4);
  if (tableOffset > t || (t - tableOffset) != std::uint64_t(count) * 64) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    char* e = &b[tableOffset + i * 64];
    std::uint64_t off, sz;
    std::memcpy(&off, e + 16, 8);
    std::memcpy(&sz, e + 24, 8);
    if (off > b.size() || sz > b.size() - off) continue;
    std::uint32_t crc = hvx::Crc32(b.data() + off, sz, 0);
    std::memcpy(e + 56, &crc, 4);
  }
  std::uint32_t tcrc = hvx::Crc32(b.data() + tableOffset, count * 64, 0);
  std::memcpy(&b[t + 36], &tcrc, 4);
  std::uint64_t fileSize = b.size();
  std::memcpy(&b[t], &fileSize, 8);
  std::uint32_t crc = hvx::Crc32(&b[t], 60, 0);
  std::memcpy(&b[t + 60], &crc, 4);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/halvex-store-fuzz-" + std::to_string(::getpid()) + ".hvx";
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size % 2 == 0) FixChecksums(bytes);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  if (ZypmsgMgr* s = ZypmsgMgr::Factory(std::filesystem::path(path), 0)) {
    s->LoadAll();
    s->AssertValid();
    for (std::uint64_t pos = 1; pos < 64; ++pos) s->Zypos2Path(pos);
    QevmsgBSTR rec;
    rec.InitItem(16) += *s;  // the whole tree through an image
    rec.PrepareZypiomage();
    delete s;
  }
  Zypevent::ClearZypevent();
  return 0;
}
