// Writes the seed inputs of peer_frame_fuzz: the input's first byte sets the receive limit
// (9 + 16 * byte), the second the chunk size, the rest is the stream. The streams are message
// images as a link sends them: one, several back to back, large, sealed (with a key the target
// does not hold, so they must not open), behind stray bytes, over the receiver's limit, and the
// same images as records of the foreign length-prefixed stream.
// Usage: peer_frame_fuzz_seeds <folder>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "halvex/event.h"
#include "peer/connections/codec/zypbstr.h"
#include "peer/connections/codec/zypeeriogcm.h"
#include "peer/connections/codec/zypframeseal.h"
#include "peer/core/zypeermsg.h"
#include "platform/paths.h"
#include "platform/testing/fuzzseeds.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Image(ZypeerMsg& m) {
  const std::uint32_t n = m.PrepareZypiomage();
  const auto* image = reinterpret_cast<const std::uint8_t*>(m.Zypiomage());
  return Bytes(image, image + n);
}

Bytes Message(const wchar_t* verb, const std::string& data) {
  ZypeerMsg m(L"Host.Hub.Con1", L"Peer.Hub", verb, data.data(), static_cast<unsigned>(data.size()));
  return Image(m);
}

bool Write(const fs::path& dir, const char* name, std::uint8_t limit, std::uint8_t chunk,
           const std::vector<Bytes>& parts) {
  Bytes input{limit, chunk};
  for (const Bytes& p : parts) input.insert(input.end(), p.begin(), p.end());
  return plat::atomic_write(dir / name, input.data(), input.size());
}

bool WriteSeeds(const fs::path& dir) {
  const Bytes tick = Message(L"Tick", "tick 42"), ping = Message(L"Ping", "");
  const Bytes bulk = Message(L"Bulk", std::string(3000, 'x'));
  ZypeerMsg addressed(L"Host.Hub.Con1", L"Peer.Hub.Target", L"Quote", "q", 1);
  addressed.SetScope(L"Peer.Hub.Scope");
  addressed.SetConmap(L"Map1");
  const Bytes quote = Image(addressed);

  // sealed as a keyed link sends them
  ZypeerioGcm cipher;
  const std::uint8_t key[ZypeerioGcm::kKeySize] = {9, 8, 7};
  cipher.SetKey(key, ZypeerioGcm::kKeySize, 0, 0);
  Bytes sealed;
  bool ok = zypframe::AppendSealedFrame(cipher, tick.data(), tick.size(), 0, sealed) == zypframe::SealStatus::kOk &&
            zypframe::AppendSealedFrame(cipher, quote.data(), quote.size(), 0, sealed) == zypframe::SealStatus::kOk;

  Bytes records, one;
  for (const Bytes* b : {&tick, &ping, &quote}) {
    ok &= zypbstr::Encode(b->data(), b->size(), one);
    records.insert(records.end(), one.begin(), one.end());
  }
  ok &= zypbstr::Encode(nullptr, 0, one);
  records.insert(records.end(), one.begin(), one.end());

  ok &= Write(dir, "one", 0xFF, 63, {tick});
  ok &= Write(dir, "several-bytewise", 0xFF, 0, {tick, ping, quote});
  ok &= Write(dir, "large", 0xFF, 40, {bulk, tick});
  ok &= Write(dir, "sealed", 0xFF, 17, {sealed});
  ok &= Write(dir, "stray-bytes", 0xFF, 5, {Bytes{0x01, 0xA4, 0x00}, ping, quote});
  ok &= Write(dir, "over-limit", 0x02, 63, {bulk});
  ok &= Write(dir, "cut-short", 0xFF, 63, {tick, Bytes(quote.begin(), quote.begin() + quote.size() / 2)});
  ok &= Write(dir, "records", 0xFF, 9, {records});
  Zypevent::ClearZypevent();
  return ok;
}

}  // namespace

int main(int argc, char** argv) { return fuzzseeds::Main(argc, argv, WriteSeeds); }
