// Rebuilds message records from arbitrary bytes: must refuse bad images cleanly and give back the
// same image for every one it accepts.
#include <cstdint>
#include <cstring>
#include <memory>

#include "halvex/halvex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // an exact-size copy so any read past the end is caught
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[size ? size : 1]);
  if (size) std::memcpy(buf.get(), data, size);
  QevmsgBSTR rec;
  if (rec.Rebuild(buf.get(), size)) {
    std::uint32_t n = rec.PrepareZypiomage();
    QevmsgBSTR again;
    if (!n || !again.Rebuild(rec.Zypiomage(), n)) __builtin_trap();
    if (again.PrepareZypiomage() != n || std::memcmp(again.Zypiomage(), rec.Zypiomage(), n) != 0) __builtin_trap();
    rec.AssertValid();
  }
  Zypevent::ClearZypevent();
  return 0;
}
