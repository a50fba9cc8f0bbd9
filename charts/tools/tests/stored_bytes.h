// What the tools' storage tests share: a chart's tree saved as a workspace file, its bytes and
// their hash, and another value of a stored item's type.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "charts/tools/dtoolkit.h"
#include "halvex/store.h"
#include "platform/text.h"

namespace stored {

inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::size_t FirstDiff(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

inline std::uint64_t Fnv(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The chart's tree saved as a workspace file's root under dir/folder (the file's name is the same
// for every save); the file's bytes.
inline std::string Saved(const std::filesystem::path& dir, const char* folder, QevmsgField& chart) {
  std::filesystem::create_directories(dir / folder);
  const std::filesystem::path file = dir / folder / "chart.hvx";
  std::unique_ptr<ZypmsgMgr> store(ZypmsgMgr::Factory(file, 2, 2024, 0));
  EXPECT_NE(nullptr, store);
  if (!store) return {};
  QevmsgField root(*store);
  QevmsgField copy = root.DeclareItem(L"Chart");
  copy.r_Attr().CopyFrom(chart.r_Attr());
  copy.r_Desc().CopyFrom(chart.r_Desc());
  EXPECT_TRUE(store->Save());
  store.reset();
  return ReadAll(file);
}

// The saved file read and saved again as it is: the same bytes.
inline void ExpectResavedAlike(const std::filesystem::path& dir, const char* folder, const std::string& bytes) {
  std::unique_ptr<ZypmsgMgr> reread(ZypmsgMgr::Factory(dir / folder / "chart.hvx", 0));
  ASSERT_NE(nullptr, reread);
  ASSERT_TRUE(reread->LoadAll());
  std::filesystem::create_directories(dir / "resaved");
  const std::filesystem::path resaved = dir / "resaved" / "chart.hvx";
  ASSERT_TRUE(reread->Save(resaved.wstring().c_str()));
  reread.reset();
  const std::string again = ReadAll(resaved);
  EXPECT_TRUE(bytes == again) << "a save of what was read differs from byte " << FirstDiff(bytes, again);
}

// A folder of the test's own under the temporary folder, removed with it.
struct TempDir {
  explicit TempDir(const char* name)
      : path(std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// The file first saved (`placed`, under dir/placed) against what the tools stored before: the
// chart saved again after its tools were read back (`again`: reading declares nothing new), the
// first file read and saved as it is, and the pinned size and hash. The bytes go to the file the
// environment variable `dump` names, for pinning them again.
inline void ExpectStoredAsBefore(const std::filesystem::path& dir, const std::string& placed, const std::string& again,
                                 const char* dump, std::size_t size, std::uint64_t fnv) {
  EXPECT_TRUE(placed == again) << "the tools read back changed their items, from byte " << FirstDiff(placed, again);
  ExpectResavedAlike(dir, "placed", placed);
  if (const char* out = std::getenv(dump)) std::ofstream(out, std::ios::binary) << placed;
  EXPECT_EQ(size, placed.size());
  EXPECT_EQ(fnv, Fnv(placed)) << std::hex << Fnv(placed);
}

// A tool's table against its stored item: each row's key once, in the item (`stored` finds it) and
// bound to the row's holder. The keys, and those on the page, are gathered.
inline void ExpectRowsBound(const std::vector<dtool::Prop>& rows, const std::function<QevmsgField(const dtool::Prop&)>& stored,
                            std::set<std::wstring>& keys, std::set<std::wstring>& paged) {
  for (const dtool::Prop& p : rows) {
    EXPECT_TRUE(keys.insert(p.key).second) << "two rows of " << plat::to_utf8(p.key);
    const QevmsgField at = stored(p);
    if (at.IsVoid()) {
      ADD_FAILURE() << plat::to_utf8(p.key) << " is not in the item";
      continue;
    }
    EXPECT_TRUE(std::visit([&](auto* h) { return h->Item().IsSame(at); }, p.holder))
        << plat::to_utf8(p.key) << "'s holder is bound elsewhere";
    if (p.group) paged.insert(p.key);
  }
}

// Another value of the same type: a text grown, a size within every clamp, bits of a mask flipped,
// a record with a byte of its colour or face changed.
inline QevmsgData Edited(const QevmsgData& d) {
  if (d.IsText()) return QevmsgData(std::wstring(d.c_wstr()) + L"+", d.c_type());
  if (d.c_type() == hvx::kInt32) return QevmsgData(std::int32_t(d.c_int64() == 37 ? 38 : 37));
  if (d.c_type() == hvx::kUInt32) return QevmsgData(std::uint32_t(d.c_uint() ^ 0x300u));
  std::vector<unsigned char> bytes(static_cast<const unsigned char*>(d.data()),
                                   static_cast<const unsigned char*>(d.data()) + d.c_size());
  if (bytes.size() > 13) bytes[13] ^= 0x5A;
  return QevmsgData(bytes.data(), bytes.size(), d.c_type());
}

}  // namespace stored
