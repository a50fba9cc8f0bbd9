// Damaged, hostile and old store files, and what opening each gives: the file as saved, the save
// before one cut short (silently), or a refusal naming the file and the earlier save that reads,
// which OpenEarlierSave then opens after keeping the damaged file aside.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "halvex/halvex.h"
#include "halvex/testing/damage.h"
#include "halvex/testing/handmade.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

using hvxtest::FileBytes;
using hvxtest::PutFileBytes;
template <class T>
T At(const std::string& s, std::size_t at) {
  T v{};
  std::memcpy(&v, s.data() + at, sizeof v);
  return v;
}

constexpr int kDays = 30;   // of the watched set in the first save; each later save adds one
constexpr int kSaves = 4;   // added at the end after the first
const wchar_t* const kSet = L".Root.Folder1.Set7";

// Days of the watched set: which save a store shows (-1 when it has no such set).
int Days(ZypmsgMgr& s) {
  QevmsgField set(s.RootPath2Object(kSet));
  return set.IsVoid() ? -1 : int(set.r_Desc().GetCount());
}

// A store file saved whole, then kSaves times by adding at its end; ends[k] is where save k ends.
struct Chain {
  std::string bytes;
  std::vector<std::size_t> ends;
  std::size_t record = 0;  // bytes of a save's record before its sections
};

Chain MakeChain(const fs::path& file, const std::function<void(ZypmsgMgr&, int)>& lastChange = {}) {
  Chain c;
  {
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, 2, 2048, 0));
    s->c_name(L"Root", 0);
    for (int f = 0; f < 2; ++f) {
      QevmsgField folder = s->DeclareItem((L"Folder" + std::to_wstring(f)).c_str());
      folder.r_Desc().SetPermissions(4, 0);
      for (int d = 0; d < 20; ++d) {
        QevmsgField set = folder.DeclareItem((L"Set" + std::to_wstring(d)).c_str());
        set.r_Desc().SetPermissions(4, 0);
        char rec[48];
        for (int k = 0; k < kDays; ++k) {
          std::memset(rec, k, sizeof rec);
          set.r_Desc().PushBack((L"D" + std::to_wstring(20240101 + k)).c_str(), QevmsgData::Bytes(rec, sizeof rec));
        }
      }
    }
    EXPECT_TRUE(s->Save());
  }
  c.ends.push_back(fs::file_size(file));
  c.record = FileBytes(file)[8] == 2 ? 64 : 0;
  for (int k = 1; k <= kSaves; ++k) {
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, 0));
    s->AppendSaves(true);
    QevmsgField(s->RootPath2Object(kSet)).DeclareItem((L"D2099010" + std::to_wstring(k)).c_str());
    if (k == kSaves && lastChange) lastChange(*s, k);
    EXPECT_TRUE(s->Save());
    c.ends.push_back(fs::file_size(file));
  }
  c.bytes = FileBytes(file);
  return c;
}

std::string Version1(std::string bytes) {
  bytes[8] = 1;
  return bytes;
}

// A whole frame (a root section, its table and trailer) as it would lie at `at` in a file.
std::string FrameImage(std::uint64_t at, const fs::path& scratch) {
  { std::unique_ptr<ZypmsgMgr> empty(ZypmsgMgr::Factory(scratch, 2, 2048, 0)); }
  const std::string tiny = FileBytes(scratch);
  const std::uint64_t tableAt = At<std::uint64_t>(tiny, tiny.size() - 64 + 16);
  std::string entry = tiny.substr(tableAt, 64);
  const std::string root = tiny.substr(At<std::uint64_t>(entry, 16), At<std::uint64_t>(entry, 24));
  std::memcpy(&entry[16], &at, 8);
  std::string trailer = tiny.substr(tiny.size() - 64);
  const std::uint64_t end = at + root.size() + 64 + 64, table = at + root.size();
  std::memcpy(&trailer[0], &end, 8);
  std::memcpy(&trailer[16], &table, 8);
  std::uint32_t crc = hvx::Crc32(entry.data(), 64, 0);
  std::memcpy(&trailer[36], &crc, 4);
  crc = hvx::Crc32(trailer.data(), 60, 0);
  std::memcpy(&trailer[60], &crc, 4);
  return root + entry + trailer;
}

enum class Opens { AsSave, Refused };

struct Row {
  std::string name;
  std::function<fs::path(const fs::path& dir)> make;  // writes the file, returns the path to open
  Opens outcome;
  int save;  // shown (AsSave) or offered (Refused); -1 none offered
  bool full = true;  // also check validity and open the earlier save (once for each kind of damage)
};

class StoreDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("halvex-damage-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    chain = MakeChain(dir / "chain.hvx");
  }
  void TearDown() override {
    fs::remove_all(dir);
    Zypevent::ClearZypevent();
  }
  // The chain's file with `edit` applied, as its own file.
  std::function<fs::path(const fs::path&)> Edited(std::function<void(std::string&)> edit) const {
    return [this, edit](const fs::path& d) {
      std::string b = chain.bytes;
      edit(b);
      PutFileBytes(d / "f.hvx", b);
      return d / "f.hvx";
    };
  }
  fs::path dir;
  Chain chain;
};

TEST_F(StoreDamage, EachFileOpensAsSavedAsTheSaveBeforeOneCutShortOrIsRefusedNamingTheSaveThatReads) {
  const Chain& c = chain;
  const std::size_t last = c.ends[kSaves], tableAt = At<std::uint64_t>(c.bytes, last - 64 + 16);
  std::vector<Row> rows;
  for (std::size_t i = 0; i < 64; ++i)
    rows.push_back({"last trailer, byte " + std::to_string(i),
                    Edited([=](std::string& b) { b[last - 64 + i] ^= 0x10; }), Opens::Refused, kSaves - 1, i == 0});
  for (std::size_t at = tableAt; at < last - 64; ++at)
    rows.push_back({"last table, byte " + std::to_string(at - tableAt),
                    Edited([=](std::string& b) { b[at] ^= 0x01; }), Opens::Refused, kSaves - 1, at == tableAt});
  rows.push_back({"an earlier trailer of the chain", Edited([&](std::string& b) { b[c.ends[2] - 64 + 8] ^= 0x04; }),
                  Opens::Refused, 1});
  rows.push_back({"the last save's sections zeroed under its table and trailer", Edited([&](std::string& b) {
                    std::memset(&b[c.ends[kSaves - 1] + c.record], 0, tableAt - c.ends[kSaves - 1] - c.record);
                  }),
                  Opens::Refused, kSaves - 1});
  rows.push_back({"cut short", Edited([&](std::string& b) { b.resize(last - 100); }), Opens::AsSave, kSaves - 1});
  rows.push_back({"a frame inside a value, then a cut", [&](const fs::path& d) {
                    // the value's place, from a save of the same size; then the save again with a
                    // frame in its value, cut short after it
                    std::size_t at = 0, size = 4096;
                    const std::string filler(size, '\xEE');
                    for (int pass = 0; pass < 2; ++pass) {
                      std::string value = filler;
                      if (pass == 1) {
                        value = FrameImage(at, d / "tiny.hvx");
                        value.resize(size, '\0');
                      }
                      Chain v = MakeChain(d / "v.hvx", [&](ZypmsgMgr& s, int) {
                        QevmsgField(s.RootPath2Object(kSet)).DeclareItem(L"Note", QevmsgData::Bytes(value.data(), value.size()));
                      });
                      at = v.bytes.find(value);
                      EXPECT_NE(at, std::string::npos);
                      if (pass == 1) PutFileBytes(d / "v.hvx", v.bytes.substr(0, at + value.size()));
                    }
                    return d / "v.hvx";
                  },
                  Opens::AsSave, kSaves - 1});
  rows.push_back({"a link of the file, after a save through another", [&](const fs::path& d) {
                    PutFileBytes(d / "h.hvx", c.bytes);
                    fs::create_hard_link(d / "h.hvx", d / "h-link.hvx");
                    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(d / "h.hvx", 0));
                    s->AppendSaves(true);
                    QevmsgField(s->RootPath2Object(kSet)).DeclareItem(L"D20990201");
                    EXPECT_TRUE(s->Save());
                    EXPECT_TRUE(FileBytes(d / "h-link.hvx") == c.bytes) << "the other link changed";
                    return d / "h-link.hvx";
                  },
                  Opens::AsSave, kSaves});
  rows.push_back({"version 1, written whole", [&](const fs::path& d) {
                    PutFileBytes(d / "w1.hvx", Version1(c.bytes.substr(0, c.ends[0])));
                    return d / "w1.hvx";
                  },
                  Opens::AsSave, 0});
  rows.push_back({"version 1, saves added at its end", Edited([](std::string& b) { b = Version1(b); }), Opens::AsSave,
                  kSaves});
  rows.push_back({"version 1, its last trailer damaged",
                  Edited([=](std::string& b) { b = Version1(b), b[last - 30] ^= 0x40; }), Opens::Refused, kSaves - 1});
  for (std::size_t size : {16u << 10, 64u << 10, 256u << 10}) {
    const std::string kb = std::to_string(size >> 10) + " KB";
    auto grow = [=](std::string& b, const std::string& unit) {
      while (b.size() + unit.size() <= last + size) b += unit;
    };
    rows.push_back({"the trailer's magic repeated, " + kb, Edited([=](std::string& b) { grow(b, "HVXSTEND"); }),
                    Opens::Refused, kSaves});
    rows.push_back({"trailers with right checksums, " + kb, Edited([=](std::string& b) {
                      while (b.size() + 64 <= last + size) b += hvxtest::ForgedTrailer(b.size() + 64);
                    }),
                    Opens::Refused, kSaves});
    rows.push_back({"zeros, " + kb, Edited([=](std::string& b) { b.resize(last + size); }), Opens::AsSave, kSaves});
    rows.push_back({"version 1, trailers with right checksums, " + kb, Edited([=](std::string& b) {
                      b = Version1(b);
                      while (b.size() + 64 <= last + size) b += hvxtest::ForgedTrailer(b.size() + 64);
                    }),
                    Opens::Refused, -1});
  }

  // each row on its own: one that fails does not hide the others
  auto check = [&](const Row& row) {
    const fs::path d = dir / "row";
    fs::remove_all(d);
    fs::create_directories(d);
    const fs::path file = row.make(d);
    const std::string damaged = FileBytes(file);
    Zypevent::ClearZypevent();
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, 0));
    if (row.outcome == Opens::AsSave) {
      ASSERT_NE(s, nullptr) << plat::to_utf8(Zypevent::PeekZypevent() ? Zypevent::PeekZypevent()->Format() : L"");
      EXPECT_EQ(Days(*s), kDays + row.save);
      EXPECT_TRUE(ZypmsgMgr_IsValid(file));
      return;
    }
    ASSERT_EQ(s, nullptr) << "opened silently, showing " << Days(*s) << " days";
    const Zypevent* e = Zypevent::PeekZypevent();
    ASSERT_NE(e, nullptr);
    ASSERT_GT(e->GetMessageCount(), 0);
    EXPECT_NE(e->GetMessage(0).find(file.wstring()), std::wstring::npos) << plat::to_utf8(e->GetMessage(0));
    EXPECT_EQ(e->GetHRESULT() == kZypEarlierSave, row.save >= 0) << plat::to_utf8(e->GetMessage(0));
    if (!row.full) return;
    EXPECT_FALSE(ZypmsgMgr_IsValid(file));
    if (row.save < 0) return;
    fs::path kept;
    std::unique_ptr<ZypmsgMgr> earlier(ZypmsgMgr::OpenEarlierSave(file, &kept));
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(Days(*earlier), kDays + row.save);
    EXPECT_TRUE(FileBytes(kept) == damaged) << "the damaged file is kept as it was";
    EXPECT_NE(kept.filename().string().find("f.hvx.damaged-"), std::string::npos) << kept;
    // the store opened takes saves, and reads back
    earlier->AppendSaves(true);
    QevmsgField(earlier->RootPath2Object(kSet)).DeclareItem(L"D20990301");
    ASSERT_TRUE(earlier->Save());
    earlier.reset();
    std::unique_ptr<ZypmsgMgr> again(ZypmsgMgr::Factory(file, 0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Days(*again), kDays + row.save + 1);
    EXPECT_TRUE(FileBytes(kept) == damaged);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    check(row);
  }
}

}  // namespace
