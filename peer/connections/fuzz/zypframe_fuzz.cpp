// Frame decoder fuzz target (also the foreign record reader and the frame opener): arbitrary bytes, fed in chunks whose sizes come from the input, must
// yield only frames whose heads check out and sizes stay within the limit.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "peer/connections/codec/zypbstr.h"
#include "peer/connections/codec/zypeeriogcm.h"
#include "peer/connections/codec/zypframe.h"
#include "peer/connections/codec/zypframeseal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::uint32_t maxRecv = 9 + (std::uint32_t(data[0]) << 4);
  std::size_t chunk = 1 + data[1] % 64;
  data += 2;
  size -= 2;
  zypframe::FrameReader reader(maxRecv);
  zypbstr::RecordReader records(maxRecv);
  static ZypeerioGcm* cipher = [] {
    auto* c = new ZypeerioGcm;
    std::uint8_t key[32] = {5};
    c->SetKey(key, 32, 0, 0);
    return c;
  }();
  std::vector<std::uint8_t> frame, opened, record;
  // The same bytes as a foreign record stream: records never exceed the capacity.
  records.Feed(data, size);
  while (records.Next(record) == zypbstr::RecordReader::Result::kRecord)
    if (record.size() + 4 > maxRecv) std::abort();
  for (std::size_t at = 0; at < size; at += chunk) {
    reader.Feed(data + at, std::min(chunk, size - at));
    for (;;) {
      auto r = reader.Next(frame);
      if (r == zypframe::FrameReader::Result::kFrame) {
        if (frame.size() < zypframe::kMinFrame || frame.size() > maxRecv) std::abort();
        if (zypframe::CheckHead(frame.data(), maxRecv) != zypframe::HeadStatus::kOk) std::abort();
        // Hostile frames must never open (and must not be read past their end).
        if (zypframe::OpenFrame(*cipher, frame.data(), frame.size(), opened)) std::abort();
        continue;
      }
      if (r == zypframe::FrameReader::Result::kRefused) {
        if (zypframe::HeadStatusText(reader.Refusal(), reader.LastHead(), maxRecv).empty()) std::abort();
        return 0;
      }
      break;
    }
  }
  return 0;
}
