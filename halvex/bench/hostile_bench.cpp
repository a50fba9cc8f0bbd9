// Opening hostile store files of 1, 2 and 8 MB: the time per MB stays flat, and each is refused
// with a message naming the file, or opened as the save before one cut short where that is what
// it is. Target: 8 MB well under 2 s on one core.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "halvex/halvex.h"
#include "halvex/testing/damage.h"
#include "halvex/testing/handmade.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

using hvxtest::FileBytes;
using hvxtest::PutFileBytes;

enum Kind { kMagic, kTrailers, kZeros, kFrameInValue, kMagicV1, kTrailersV1 };
const char* const kNames[] = {"magic repeated", "trailers with right checksums", "zeros", "a frame inside a value, cut",
                              "magic repeated, version 1", "trailers with right checksums, version 1"};

// A small store of a few sets, saved whole. With a value: a set of twice its size first, then a
// save added at the end that stores the value in another set.
std::string SmallStore(const fs::path& file, const std::string& value = {}) {
  std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, 2, 2048, 0));
  for (int d = 0; d < 10; ++d) {
    QevmsgField set = s->DeclareItem((L"Set" + std::to_wstring(d)).c_str());
    set.r_Desc().SetPermissions(4, 0);
    for (int k = 0; k < 30; ++k) set.DeclareItem((L"D" + std::to_wstring(k)).c_str(), QevmsgData(std::int32_t(k)));
  }
  if (!value.empty()) {
    const std::string bulk(2 * value.size(), 'b');
    QevmsgField(s->RootPath2Object(L".h.Set1")).DeclareItem(L"Bulk", QevmsgData::Bytes(bulk.data(), bulk.size()));
  }
  s->Save();
  if (!value.empty()) {
    s->AppendSaves(true);
    QevmsgField(s->RootPath2Object(L".h.Set3")).DeclareItem(L"Note", QevmsgData::Bytes(value.data(), value.size()));
    s->Save();
  }
  return FileBytes(file);
}

std::string Hostile(Kind kind, std::size_t size, const fs::path& file) {
  if (kind == kFrameInValue) {
    std::string value;
    const std::string t = hvxtest::ForgedTrailer(1 << 20);
    while (value.size() + t.size() <= size / 3) value += t;
    std::string b = SmallStore(file, value);
    b.resize(b.size() - 10);  // the last save cut short before its trailer's end
    return b;
  }
  std::string b = SmallStore(file);
  if (kind == kMagicV1 || kind == kTrailersV1) b[8] = 1;
  if (kind == kMagic || kind == kMagicV1)
    while (b.size() + 8 <= size) b += "HVXSTEND";
  else if (kind == kTrailers || kind == kTrailersV1)
    while (b.size() + 64 <= size) b += hvxtest::ForgedTrailer(b.size() + 64);
  else
    b.resize(size);
  return b;
}

void BM_HostileOpen(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const std::size_t size = std::size_t(state.range(1)) << 20;
  const fs::path dir = fs::temp_directory_path() / ("halvex-hostile-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "h.hvx";
  PutFileBytes(file, Hostile(kind, size, file));
  const bool opens = kind == kZeros || kind == kFrameInValue;
  double seconds = 0;
  for (auto _ : state) {
    Zypevent::ClearZypevent();
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, 0));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const Zypevent* e = Zypevent::PeekZypevent();
    const bool named = e && e->GetMessageCount() && e->GetMessage(0).find(file.wstring()) != std::wstring::npos;
    if (opens ? !s : (s || !named)) {
      const std::string why = e && e->GetMessageCount() ? plat::to_utf8(e->GetMessage(0)) : std::string();
      state.SkipWithError((std::string(opens ? "not opened as the save before: " : "not refused with the file named: ") + why).c_str());
      break;
    }
  }
  state.SetLabel(kNames[kind]);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
  if (state.iterations()) state.counters["ms_per_MB"] = seconds * 1e3 / double(state.iterations()) / double(state.range(1));
  fs::remove_all(dir);
}
BENCHMARK(BM_HostileOpen)
    ->ArgsProduct({{kMagic, kTrailers, kZeros, kFrameInValue, kMagicV1, kTrailersV1}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
