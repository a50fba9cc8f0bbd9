// The file-backed store: save and reopen, sections read on demand, damaged files, failed saves,
// triggers, paging, paths, swap, sort and time stamps.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <unordered_set>

#include "halvex/changes.h"
#include "halvex/halvex.h"
#include "halvex/testing/damage.h"
#include "halvex/testing/handmade.h"
#include "platform/msgsink.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

class HalvexStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("halvex-store-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    Zypevent::ClearZypevent();
  }
  void TearDown() override {
    plat::set_write_hook({});
    plat::set_rename_hook({});
    fs::remove_all(dir);
    Zypevent::ClearZypevent();
  }
  std::wstring P(const char* name) const { return (dir / name).wstring(); }
  fs::path dir;
};

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void WriteAll(const fs::path& p, const std::string& s) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(s.data(), static_cast<std::streamsize>(s.size()));
}

// A store of folders holding data sets (permission bit 4) holding day records.
struct Identity {
  std::uint64_t parent;
  std::wstring name;
  QevmsgData value;
};
struct Built {
  std::map<std::uint64_t, Identity> pathOf;  // position -> parent position, name, value
};
Built BuildStore(ZypmsgMgr& s, int folders, int sets, int days) {
  Built b;
  s.c_name(L"Root", 0);
  for (int f = 0; f < folders; ++f) {
    QevmsgField folder = s.DeclareItem((L"Folder" + std::to_wstring(f)).c_str());
    folder.r_Attr().DeclareItem(L"$Folder");
    folder.r_Desc().SetPermissions(4, 0);  // folders are sections too: sections nest
    for (int d = 0; d < sets; ++d) {
      QevmsgField set = folder.DeclareItem((L"Set" + std::to_wstring(d)).c_str());
      set.r_Attr().DeclareItem(L"$OHLCvs");
      set.r_Desc().SetPermissions(4, 0);
      for (int k = 0; k < days; ++k) {
        char rec[48];
        std::memset(rec, k & 0xFF, sizeof rec);
        set.r_Desc().PushBack((L"D" + std::to_wstring(20240101 + k)).c_str(), QevmsgData::Bytes(rec, sizeof rec));
      }
    }
  }
  // days added later have positions above every folder and set
  if (folders > 0)
    for (int d = 0; d < sets; ++d)
      s.SelectItem(L"Folder0").SelectItem((L"Set" + std::to_wstring(d)).c_str()).DeclareItem(L"D20990101");
  ZypmsgRecurs walk(s, true);
  while (walk.Next())
    b.pathOf[walk.GetZypos()] = Identity{walk.GetParent().GetZypos(), walk.c_name(), walk.c_data()};
  return b;
}

void ExpectSame(ZypmsgMgr& s, const Built& b) {
  for (auto it = b.pathOf.rbegin(); it != b.pathOf.rend(); ++it) {
    const auto& [pos, id] = *it;
    QevmsgObject o = s.Zypos2Object(pos);
    ASSERT_FALSE(o.IsVoid()) << "position " << pos << " lost";
    QevmsgField f(o);
    ASSERT_EQ(f.GetParent().GetZypos(), id.parent) << pos;
    ASSERT_STREQ(f.c_name(), id.name.c_str()) << pos;
    ASSERT_TRUE(f.c_data() == id.value) << pos;
  }
}

TEST_F(HalvexStore, HundredThousandNodesKeepTheirPositionsThroughSaveReopenAndCompaction) {
  Built built;
  {
    ZypmsgMgr* s = ZypmsgMgr::Factory(P("big.hvx").c_str(), 2, 2048, 0);
    ASSERT_NE(s, nullptr);
    built = BuildStore(*s, 10, 100, 99);  // 10 + 1000 + 99000 nodes + root
    ASSERT_GE(built.pathOf.size(), 100000u);
    ASSERT_TRUE(s->Save());
    EXPECT_FALSE(s->IsModified());
    EXPECT_TRUE(s->AssertValid());
    delete s;
  }
  EXPECT_TRUE(ZypmsgMgr_IsValid(P("big.hvx").c_str()));
  ZypmsgMgr* s = ZypmsgMgr::Factory(P("big.hvx").c_str(), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_LT(s->GetNodeCount(), 100u) << "folders and data sets are read only when reached";
  ExpectSame(*s, built);
  // an edit, a compacting save, and positions still hold
  QevmsgField set = s->Zypos2Field(built.pathOf.begin()->first).SelectItem(L"Folder3").SelectItem(L"Set7");
  ASSERT_FALSE(set.IsVoid());
  EXPECT_EQ(Qevmsg_GetPath(set), L".Root.Folder3.Set7");
  set.SelectItem(L"D20240105").Drop();
  std::uint64_t gone = 0;
  for (const auto& [pos, id] : built.pathOf)
    if (id.parent == set.GetZypos() && id.name == L"D20240105") gone = pos;
  ASSERT_NE(gone, 0u);
  built.pathOf.erase(gone);
  ASSERT_TRUE(s->Save(nullptr, true));
  delete s;
  s = ZypmsgMgr::Factory(P("big.hvx").c_str(), 0);
  ASSERT_NE(s, nullptr);
  ExpectSame(*s, built);
  EXPECT_FALSE(s->IsField(gone));
  Zypevent::ClearZypevent();
  EXPECT_TRUE(s->AssertValid());
  // a new node never reuses a position
  std::uint64_t fresh = s->DeclareItem(L"New").GetZypos();
  EXPECT_EQ(built.pathOf.count(fresh), 0u);
  EXPECT_NE(fresh, gone);
  delete s;
}

TEST_F(HalvexStore, UnloadedSectionsAreCopiedAndLoadedOnesRewrittenOnSave) {
  {
    ZypmsgMgr* s = ZypmsgMgr::Factory(P("s.hvx").c_str(), 2, 2048, 0);
    ASSERT_NE(s, nullptr);
    BuildStore(*s, 2, 3, 5);
    ASSERT_TRUE(s->Save());
    delete s;
  }
  ZypmsgMgr* s = ZypmsgMgr::Factory(P("s.hvx").c_str(), 0);
  ASSERT_NE(s, nullptr);
  std::uint64_t opened = s->GetNodeCount();
  QevmsgField set = QevmsgField(s->RootPath2Object(L".Root.Folder1.Set2"));
  ASSERT_FALSE(set.IsVoid());
  std::uint64_t before = s->GetNodeCount();
  EXPECT_GT(before, opened) << "the folder's section was read on the way";
  EXPECT_LT(before, opened + 10) << "but not the data sets' days";
  EXPECT_EQ(set.r_Desc().GetCount(), 5u);
  EXPECT_EQ(s->GetNodeCount(), before) << "counting does not read them either";
  EXPECT_STREQ(set.r_Desc().GetAt(4).c_name(), L"D20240105");
  EXPECT_GT(s->GetNodeCount(), before);
  set.DeclareItem(L"D20991231", QevmsgData(std::int32_t(1)));
  set.r_Attr().DeclareItem(L"DSetName", QevmsgData(L"Edited"));
  ASSERT_TRUE(s->Save());
  delete s;
  EXPECT_TRUE(ZypmsgMgr_IsValid(P("s.hvx").c_str()));
  s = ZypmsgMgr::Factory(P("s.hvx").c_str(), 0);
  ASSERT_NE(s, nullptr);
  set = QevmsgField(s->RootPath2Object(L".root.folder1.set2"));
  EXPECT_EQ(set.r_Desc().GetCount(), 6u);
  EXPECT_STREQ(set.r_Attr().SelectItem(L"DSetName").c_wstr(), L"Edited");
  EXPECT_EQ(QevmsgField(s->RootPath2Object(L".Root.Folder0.Set0")).r_Desc().GetCount(), 6u);  // 5 and the late day
  delete s;
}

// Positions handed out since a point go back to it only when every node made since is gone, in
// memory and in the sections not loaded: a tree put back as it was then saves the same bytes.
TEST_F(HalvexStore, PositionsRewindOnlyPastNodesThatAreGone) {
  {
    ZypmsgMgr* s = ZypmsgMgr::Factory(P("rw.hvx").c_str(), 2, 2048, 0);
    ASSERT_NE(s, nullptr);
    BuildStore(*s, 2, 3, 5);
    ASSERT_TRUE(s->Save());
    delete s;
  }
  const std::string saved = ReadAll(P("rw.hvx"));
  std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(P("rw.hvx").c_str(), 0));
  ASSERT_NE(s, nullptr);
  QevmsgField folder(s->RootPath2Object(L".Root.Folder1"));
  ASSERT_FALSE(folder.IsVoid());
  const std::uint64_t mark = s->NextZypos();
  EXPECT_FALSE(s->RewindZypos(mark - 1)) << "a node holds the position before";
  QevmsgField added = folder.DeclareItem(L"Added", QevmsgData(std::int32_t(1)));
  added.r_Attr().DeclareItem(L"Note");
  EXPECT_EQ(mark + 2, s->NextZypos());
  EXPECT_FALSE(s->RewindZypos(mark)) << "the added node is still there";
  EXPECT_EQ(mark + 2, s->NextZypos());
  folder.r_Desc().Delete(L"Added");
  EXPECT_TRUE(s->RewindZypos(mark));
  EXPECT_EQ(mark, s->NextZypos());
  EXPECT_TRUE(s->AssertValid());
  ASSERT_TRUE(s->Save());
  EXPECT_TRUE(saved == ReadAll(P("rw.hvx"))) << "the put-back tree saved other bytes";
  // a node made after the rewind takes a position no node holds
  const std::uint64_t fresh = folder.DeclareItem(L"Fresh").GetZypos();
  EXPECT_EQ(mark, fresh);
  EXPECT_EQ(L"Fresh", std::wstring(s->Zypos2Field(fresh).c_name()));
  EXPECT_FALSE(s->RewindZypos(0));
  EXPECT_FALSE(s->RewindZypos(s->NextZypos() + 1)) << "never forward";
}

// A day removed and made again takes its old position back (only one no node holds, handed out
// before), and the store then saves the bytes it saved before.
TEST_F(HalvexStore, ANodeMadeAgainTakesItsFreedPositionBack) {
  {
    ZypmsgMgr* s = ZypmsgMgr::Factory(P("reuse.hvx").c_str(), 2, 2048, 0);
    ASSERT_NE(s, nullptr);
    BuildStore(*s, 2, 3, 5);
    ASSERT_TRUE(s->Save());
    delete s;
  }
  const std::string saved = ReadAll(P("reuse.hvx"));
  std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(P("reuse.hvx").c_str(), 0));
  ASSERT_NE(s, nullptr);
  QevmsgField set(s->RootPath2Object(L".Root.Folder1.Set0"));
  ASSERT_FALSE(set.IsVoid());
  const std::uint64_t mark = s->NextZypos();
  QevmsgField first = set.r_Desc().GetAt(0);
  const std::wstring name = first.c_name();
  const QevmsgData value = first.c_data();
  const std::uint64_t was = first.GetZypos();
  const std::uint64_t held = set.r_Desc().GetAt(1).GetZypos();
  ASSERT_TRUE(set.r_Desc().DeleteAt(0));
  QevmsgField again(set.r_Desc().InsertAt(0, name.c_str(), value));
  ASSERT_TRUE(again.IsField());
  EXPECT_FALSE(s->ReuseZypos(again, held)) << "another node holds it";
  EXPECT_FALSE(s->ReuseZypos(again, s->NextZypos())) << "never handed out";
  EXPECT_FALSE(s->ReuseZypos(again, 0));
  EXPECT_TRUE(s->ReuseZypos(again, was));
  EXPECT_EQ(was, again.GetZypos());
  EXPECT_EQ(L"", s->Zypos2Path(mark)) << "the position it took first is free";
  EXPECT_TRUE(s->RewindZypos(mark)) << "the made node holds no later position";
  EXPECT_TRUE(s->AssertValid());
  ASSERT_TRUE(s->Save());
  EXPECT_TRUE(saved == ReadAll(P("reuse.hvx"))) << "the node made again saved other bytes";
}

// Writing the value a node holds already is no change: a saved store stays unchanged (a chart that
// lays out its fonts again must not make its workspace ask to be saved). Another value, or the
// same bytes as another type, is one.
TEST_F(HalvexStore, TheSameValueWrittenAgainIsNoChange) {
  std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(P("same.hvx").c_str(), 3));
  ASSERT_NE(s, nullptr);
  QevmsgField font = s->DeclareItem(L"Font", QevmsgData::Bytes("arial", 5));
  QevmsgField size = s->DeclareItem(L"Size", QevmsgData(std::int32_t(9)));
  ASSERT_TRUE(s->Save());
  ASSERT_FALSE(s->IsModified());
  EXPECT_TRUE(font.SetData(QevmsgData::Bytes("arial", 5)));
  EXPECT_TRUE(size.SetData(QevmsgData(std::int32_t(9))));
  EXPECT_FALSE(s->IsModified());
  EXPECT_TRUE(size.SetData(QevmsgData(std::uint32_t(9))));
  EXPECT_TRUE(s->IsModified()) << "another type is a change";
  ASSERT_TRUE(s->Save());
  EXPECT_TRUE(font.SetData(QevmsgData::Bytes("arian", 5)));
  EXPECT_TRUE(s->IsModified());
}

TEST_F(HalvexStore, FactoryModesAndBadFiles) {
  EXPECT_EQ(ZypmsgMgr::Factory(P("missing.hvx").c_str(), 0), nullptr);
  Zypevent* e = Zypevent::GetZypevent();
  ASSERT_NE(e, nullptr);
  delete e;
  ZypmsgMgr* s = ZypmsgMgr::Factory(P("cfg.hvx").c_str(), 3);
  ASSERT_NE(s, nullptr) << "mode 3 creates when missing";
  s->DeclareItem(L"Setting", QevmsgData(std::int32_t(5)));
  EXPECT_TRUE(s->IsModified());
  ASSERT_TRUE(s->Save());
  delete s;
  s = ZypmsgMgr::Factory(P("cfg.hvx").c_str(), 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->SelectItem(L"Setting").c_int(), 5) << "mode 3 opens when present";
  EXPECT_EQ(s->GetRootname(), L"cfg");
  EXPECT_EQ(fs::path(s->GetFilename()), dir / "cfg.hvx");
  delete s;
  // mode 4: nothing on disk before the first Save, which writes the store's own file
  s = ZypmsgMgr::Factory(P("late.hvx").c_str(), 4, 2048, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(fs::exists(dir / "late.hvx")) << "written before its first save";
  s->DeclareItem(L"Bars", QevmsgData(std::int32_t(7)));
  ASSERT_TRUE(s->Save());
  delete s;
  s = ZypmsgMgr::Factory(P("late.hvx").c_str(), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->SelectItem(L"Bars").c_int(), 7);
  EXPECT_EQ(s->GetRootname(), L"late");
  delete s;
  WriteAll(dir / "text.hvx", "just some text, not a store at all................................................");
  EXPECT_EQ(ZypmsgMgr::Factory(P("text.hvx").c_str(), 0), nullptr);
  EXPECT_FALSE(ZypmsgMgr_IsValid(P("text.hvx").c_str()));
  Zypevent::ClearZypevent();
  EXPECT_EQ(ZypmsgMgr::Factory((dir / "no-such-dir" / "x.hvx").wstring().c_str(), 2, 2024, 0), nullptr);
  Zypevent::ClearZypevent();
}

// A store of one folder holding sets, one set's section damaged on the disk, opened again.
std::unique_ptr<ZypmsgMgr> NestedWithADamagedSet(const fs::path& file) {
  {
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file.wstring().c_str(), 2, 2048, 0));
    BuildStore(*s, 1, 2, 3);
    if (!s->Save()) return nullptr;
  }
  std::string bytes = ReadAll(file);
  std::uint64_t table = 0, offset = 0, size = 0;
  std::memcpy(&table, bytes.data() + bytes.size() - 64 + 16, 8);
  std::memcpy(&offset, bytes.data() + table + 2 * 64 + 16, 8);  // a set nested in the folder
  std::memcpy(&size, bytes.data() + table + 2 * 64 + 24, 8);
  bytes[offset + size / 2] ^= 0x21;
  WriteAll(file, bytes);
  return std::unique_ptr<ZypmsgMgr>(ZypmsgMgr::Factory(file.wstring().c_str(), 0));
}

// A copy of a list whose nested section fails its check copies nothing and says so, rather than
// a list without that section's nodes.
TEST_F(HalvexStore, ACopyOverADamagedSectionCopiesNothingAndSaysWhy) {
  std::unique_ptr<ZypmsgMgr> s = NestedWithADamagedSet(dir / "nested.hvx");
  ASSERT_TRUE(s);
  QevmsgField folder = s->SelectItem(L"Folder0");
  QevmsgField into(L"Into");
  into.r_Desc() += folder.r_Desc();
  EXPECT_EQ(into.r_Desc().GetCount(), 0u);
  const Zypevent* e = Zypevent::PeekZypevent();
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->GetMessage(0).find(L"checksum"), std::wstring::npos);
  Zypevent::ClearZypevent();
  QevmsgField other(L"Other");
  EXPECT_FALSE(other.r_Desc().CopyFrom(folder.r_Desc()));
  EXPECT_EQ(other.r_Desc().GetCount(), 0u);
  Zypevent::ClearZypevent();
}

// The same for one node copied whole (a clone, a list entry made from it, a node given its
// content): nothing is copied, the reader says why, and a node copied over keeps what it held.
TEST_F(HalvexStore, ANodeCopiedOverADamagedSectionCopiesNothingAndSaysWhy) {
  std::unique_ptr<ZypmsgMgr> s = NestedWithADamagedSet(dir / "nested.hvx");
  ASSERT_TRUE(s);
  const QevmsgField folder = s->SelectItem(L"Folder0");
  const struct {
    const char* how;
    std::function<bool()> copied;  // whether anything of the folder arrived
  } rows[] = {
      {"Clone", [&] { return folder.Clone().IsField(); }},
      {"PushBack", [&] {
         QevmsgField into(L"Into");
         return into.r_Desc().PushBack(folder).IsField() || into.r_Desc().GetCount() > 0;
       }},
      {"InsertAt", [&] {
         QevmsgField into(L"Into");
         return into.r_Desc().InsertAt(0, folder).IsField() || into.r_Desc().GetCount() > 0;
       }},
      {"assigned to a void handle", [&] {
         QevmsgField none;
         none = folder;
         return none.IsField();
       }},
      {"assigned over a node", [&] {
         QevmsgField over(L"Over");
         over.DeclareItem(L"Kept");
         over = folder;
         return std::wstring(over.c_name()) != L"Over" || !over.Exists(L"Kept");
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    Zypevent::ClearZypevent();
    EXPECT_FALSE(row.copied());
    const Zypevent* e = Zypevent::PeekZypevent();
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->GetMessage(0).find(L"checksum"), std::wstring::npos) << plat::to_utf8(e->GetMessage(0));
  }
  Zypevent::ClearZypevent();
}

// A damaged section is found at open wherever it hangs, under an attribute as under a node; each
// one is named, and letting go of them leaves a store that saves and reopens whole.
TEST_F(HalvexStore, DamagedSectionsUnderNodesAndAttributesAreFoundNamedAndLetGo) {
  struct Case {
    const char* what;
    std::vector<const wchar_t*> damaged;  // paths of the owners whose sections are damaged
  };
  const Case cases[] = {
      {"under an attribute of the root", {L".Root.$Parser"}},
      {"under an attribute of a nested node", {L".Root.Folder0.Set1.$Settings"}},
      {"a node's section nested in another", {L".Root.Folder0.Set0"}},
      {"two at once", {L".Root.$Parser", L".Root.Folder0.Set1"}},
  };
  auto countBelow = [](ZypmsgMgr& s, const wchar_t* path) {
    return QevmsgField(s.RootPath2Object(path)).r_Desc().GetCount();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "attrs.hvx";
    std::map<std::wstring, std::uint64_t> owners;
    {
      std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, 2, 2048, 0));
      BuildStore(*s, 1, 2, 3);
      QevmsgField parser = s->r_Attr().DeclareItem(L"$Parser");
      parser.r_Desc().SetPermissions(4, 0);
      for (int i = 0; i < 4; ++i) parser.DeclareItem((L"Field" + std::to_wstring(i)).c_str(), QevmsgData(std::int32_t(i)));
      QevmsgField settings = s->SelectItem(L"Folder0").SelectItem(L"Set1").r_Attr().DeclareItem(L"$Settings");
      settings.r_Desc().SetPermissions(4, 0);
      for (int i = 0; i < 3; ++i) settings.DeclareItem((L"Key" + std::to_wstring(i)).c_str(), QevmsgData(L"value"));
      for (const wchar_t* p : {L".Root.$Parser", L".Root.Folder0.Set1.$Settings", L".Root.Folder0.Set0", L".Root.Folder0.Set1"}) {
        QevmsgObject o = p == std::wstring(L".Root.$Parser") ? QevmsgObject(parser)
                         : p == std::wstring(L".Root.Folder0.Set1.$Settings") ? QevmsgObject(settings)
                                                                              : s->RootPath2Object(p);
        ASSERT_FALSE(o.IsVoid()) << plat::to_utf8(p);
        owners[p] = o.GetZypos();
      }
      ASSERT_TRUE(s->Save());
    }
    for (const wchar_t* p : c.damaged) ASSERT_TRUE(hvxtest::DamageSection(file, owners[p])) << plat::to_utf8(p);
    Zypevent::ClearZypevent();
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, 0));
    ASSERT_TRUE(s) << "only the root section is read at open";
    EXPECT_FALSE(s->LoadAll());
    Zypevent* e = Zypevent::GetZypevent();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->GetMessageCount(), c.damaged.size());
    for (std::uint32_t i = 0; i < e->GetMessageCount(); ++i) {
      EXPECT_NE(e->GetMessage(i).find(file.wstring()), std::wstring::npos) << plat::to_utf8(e->GetMessage(i));
      EXPECT_NE(e->GetMessage(i).find(L"checksum"), std::wstring::npos) << plat::to_utf8(e->GetMessage(i));
    }
    e->Cancel(false);
    std::vector<std::wstring> dropped = s->DropUnreadable();
    std::vector<std::wstring> expected(c.damaged.begin(), c.damaged.end());
    std::sort(dropped.begin(), dropped.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dropped, expected);
    EXPECT_TRUE(s->IsModified());
    EXPECT_TRUE(s->AssertValid());
    ASSERT_TRUE(s->Save()) << "never stuck unsaveable";
    s.reset();
    s.reset(ZypmsgMgr::Factory(file, 0));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->LoadAll());
    auto kept = [&](const wchar_t* p) { return std::find(expected.begin(), expected.end(), p) == expected.end(); };
    EXPECT_EQ(countBelow(*s, L".Root.Folder0.Set0"), kept(L".Root.Folder0.Set0") ? 4u : 0u);  // 3 days, the late one
    EXPECT_EQ(countBelow(*s, L".Root.Folder0.Set1"), kept(L".Root.Folder0.Set1") ? 4u : 0u);
    EXPECT_EQ(s->r_Attr().SelectItem(L"$Parser").r_Desc().GetCount(), kept(L".Root.$Parser") ? 4u : 0u);
    Zypevent::ClearZypevent();
  }
}

// A flipped bit in the header says what is wrong with it, both at open and in the validity test.
TEST_F(HalvexStore, AFlippedHeaderBitSaysWhichFieldIsWrong) {
  {
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(dir / "h.hvx", 2, 2048, 0));
    s->DeclareItem(L"Item");
    ASSERT_TRUE(s->Save());
  }
  const std::string good = ReadAll(dir / "h.hvx");
  const struct {
    std::size_t at;
    char bit;
    const wchar_t* says;
  } cases[] = {
      {0, 0x04, L"not a store file"},
      {8, 0x01, L"the header gives format version 3; this program reads versions 1 and 2"},
      {12, 0x01, L"the header is damaged: its size field reads 17, not 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    std::string bad = good;
    bad[c.at] = static_cast<char>(bad[c.at] ^ c.bit);
    WriteAll(dir / "h.hvx", bad);
    Zypevent::ClearZypevent();
    EXPECT_EQ(ZypmsgMgr::Factory(dir / "h.hvx", 0), nullptr);
    for (int check = 0; check < 2; ++check) {
      if (check == 1) {
        Zypevent::ClearZypevent();
        EXPECT_FALSE(ZypmsgMgr_IsValid(dir / "h.hvx"));
      }
      const Zypevent* e = Zypevent::PeekZypevent();
      ASSERT_NE(e, nullptr);
      EXPECT_NE(e->GetMessage(0).find(c.says), std::wstring::npos) << plat::to_utf8(e->GetMessage(0));
      EXPECT_NE(e->GetMessage(0).find((dir / "h.hvx").wstring()), std::wstring::npos);
    }
    Zypevent::ClearZypevent();
  }
}

// Two instances on one file (two windows, two processes): the second save over a file the first
// has saved since it was read is refused and writes nothing, instead of silently losing the
// first's change. An instance's own saves, one after another, go through.
TEST_F(HalvexStore, ASaveOverAFileChangedSinceItWasReadIsRefused) {
  const struct {
    const char* what;
    int mode;
    bool otherProgram;  // the file replaced by another program rather than saved by an instance
  } cases[] = {{"two instances", 0, false}, {"a settings store (mode 3)", 3, false}, {"another program", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "shared.hvx";
    fs::remove(file);
    {
      std::unique_ptr<ZypmsgMgr> made(ZypmsgMgr::Factory(file, 2, 2024, 0));
      made->DeclareItem(L"Item", QevmsgData(std::int32_t(0)));
      ASSERT_TRUE(made->Save());
    }
    std::unique_ptr<ZypmsgMgr> first(ZypmsgMgr::Factory(file, c.mode));
    std::unique_ptr<ZypmsgMgr> second(ZypmsgMgr::Factory(file, c.mode));
    ASSERT_TRUE(first && second);
    first->SelectItem(L"Item").SetData(QevmsgData(std::int32_t(1)));
    first->SetModified();
    if (c.otherProgram) {
      std::unique_ptr<ZypmsgMgr> other(ZypmsgMgr::Factory(dir / "other.hvx", 2, 2024, 0));
      other->DeclareItem(L"Item", QevmsgData(std::int32_t(7)));
      ASSERT_TRUE(other->Save());
      other.reset();
      fs::rename(dir / "other.hvx", file);
    } else {
      ASSERT_TRUE(second->Save()) << "the first save of the file since it was read";
      second->SelectItem(L"Item").SetData(QevmsgData(std::int32_t(2)));
      second->SetModified();
      ASSERT_TRUE(second->Save()) << "and its own next one";
    }
    const std::string onDisk = ReadAll(file);
    Zypevent::ClearZypevent();
    EXPECT_EQ(first->Save(), 0);
    const Zypevent* e = Zypevent::PeekZypevent();
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->GetMessage(0).find(L"changed on disk since it was opened here"), std::wstring::npos)
        << plat::to_utf8(e->GetMessage(0));
    EXPECT_NE(e->GetMessage(0).find(file.wstring()), std::wstring::npos);
    Zypevent::ClearZypevent();
    EXPECT_EQ(ReadAll(file), onDisk) << "nothing written";
    EXPECT_TRUE(first->IsModified()) << "the change is still there to save elsewhere";
    EXPECT_TRUE(first->Save((dir / "mine.hvx").wstring().c_str())) << "saving elsewhere goes through";
    std::unique_ptr<ZypmsgMgr> back(ZypmsgMgr::Factory(dir / "mine.hvx", 0));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->SelectItem(L"Item").c_int(), 1);
    Zypevent::ClearZypevent();
  }
}

TEST_F(HalvexStore, AnyFlippedByteFailsValidity) {
  {
    ZypmsgMgr* s = ZypmsgMgr::Factory(P("v.hvx").c_str(), 2, 2048, 0);
    ASSERT_NE(s, nullptr);
    BuildStore(*s, 2, 2, 3);
    ASSERT_TRUE(s->Save());
    delete s;
  }
  const std::string good = ReadAll(dir / "v.hvx");
  ASSERT_TRUE(ZypmsgMgr_IsValid(P("v.hvx").c_str()));
  std::mt19937 rng(7);
  std::vector<std::size_t> offsets{0, 9, 16, 20, good.size() / 2, good.size() - 70, good.size() - 64,
                                   good.size() - 5, good.size() - 1};
  for (int i = 0; i < 40; ++i) offsets.push_back(rng() % good.size());
  for (std::size_t at : offsets) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ (1 << (rng() % 8)));
    WriteAll(dir / "v.hvx", bad);
    EXPECT_FALSE(ZypmsgMgr_IsValid(P("v.hvx").c_str())) << "byte " << at;
    Zypevent::ClearZypevent();
    // opening never crashes; if it opens (the flip was in an unread section) reading reports it
    if (ZypmsgMgr* s = ZypmsgMgr::Factory(P("v.hvx").c_str(), 0)) {
      s->LoadAll();
      delete s;
    }
    Zypevent::ClearZypevent();
  }
  WriteAll(dir / "v.hvx", good.substr(0, good.size() - 1));
  EXPECT_FALSE(ZypmsgMgr_IsValid(P("v.hvx").c_str()));
  Zypevent::ClearZypevent();
}

TEST_F(HalvexStore, FailedSavesReportFailureAndKeepTheOldFile) {
  ZypmsgMgr* s = ZypmsgMgr::Factory(P("a.hvx").c_str(), 2, 2024, 0);
  ASSERT_NE(s, nullptr);
  s->DeclareItem(L"Version", QevmsgData(std::int32_t(1)));
  ASSERT_TRUE(s->Save());
  const std::string old = ReadAll(dir / "a.hvx");
  s->SelectItem(L"Version").SetData(QevmsgData(std::int32_t(2)));
  for (int i = 0; i < 2000; ++i) s->r_Desc().PushBack(L"Fill", QevmsgData(std::wstring(40, L'x')));

  struct Case {
    const char* what;
    std::function<void()> arm;
  } cases[] = {
      {"disk full", [] { plat::set_write_hook([](int, const void*, std::size_t) -> long { errno = ENOSPC; return -1; }); }},
      {"short writes then full",
       [] {
         auto budget = std::make_shared<long>(3000);
         plat::set_write_hook([budget](int fd, const void* p, std::size_t n) -> long {
           if (*budget <= 0) {
             errno = ENOSPC;
             return -1;
           }
           long w = std::min<long>(static_cast<long>(n), std::min<long>(*budget, 512));
           *budget -= w;
           return ::write(fd, p, static_cast<std::size_t>(w));
         });
       }},
      {"killed before the rename", [] { plat::set_rename_hook([](const fs::path&, const fs::path&) { return false; }); }},
  };
  for (const auto& c : cases) {
    c.arm();
    EXPECT_EQ(s->Save(), 0) << c.what;
    plat::set_write_hook({});
    plat::set_rename_hook({});
    Zypevent* e = Zypevent::GetZypevent();
    ASSERT_NE(e, nullptr) << c.what;
    EXPECT_NE(e->GetMessage(0).find(L"previous file is kept"), std::wstring::npos) << c.what;
    delete e;
    EXPECT_EQ(ReadAll(dir / "a.hvx"), old) << c.what;
    EXPECT_TRUE(ZypmsgMgr_IsValid(P("a.hvx").c_str())) << c.what;
    EXPECT_TRUE(s->IsModified()) << c.what;
    std::size_t files = 0;
    for (auto& entry : fs::directory_iterator(dir)) (void)entry, ++files;
    EXPECT_EQ(files, 1u) << c.what << ": no temporary file left behind";
  }
  ZypmsgMgr* reopened = ZypmsgMgr::Factory(P("a.hvx").c_str(), 0);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->SelectItem(L"Version").c_int(), 1);
  delete reopened;
  ASSERT_TRUE(s->Save());
  delete s;
  s = ZypmsgMgr::Factory(P("a.hvx").c_str(), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->SelectItem(L"Version").c_int(), 2);
  EXPECT_EQ(s->r_Desc().GetCount(), 2001u);
  delete s;
}

TEST_F(HalvexStore, TriggersPostOneMessagePerChangeAndDieWithTheirNodes) {
  ZypmsgMgr* s = ZypmsgMgr::Factory(P("t.hvx").c_str(), 2, 2024, 0);
  ASSERT_NE(s, nullptr);
  plat::MessageSink tree, other;
  QevmsgField folder = s->DeclareItem(L"Folder");
  QevmsgField leaf = folder.DeclareItem(L"Leaf");
  QevmsgField deep = leaf.DeclareItem(L"Deep");
  ASSERT_TRUE(s->CreateTrigger(7, tree.handle(), folder.GetZypos()));
  ASSERT_TRUE(s->CreateTrigger(7, tree.handle(), leaf.GetZypos()));
  ASSERT_TRUE(s->CreateTrigger(7, tree.handle(), deep.GetZypos()));
  ASSERT_TRUE(s->CreateTrigger(kZypTrigUpdate, other.handle(), leaf.GetZypos()));
  EXPECT_EQ(s->SelectTrigger(leaf.GetZypos(), tree.handle()), 7u);
  EXPECT_EQ(s->SelectTrigger(leaf.GetZypos(), other.handle()), 2u);

  const struct {
    UINT msg;
    std::function<int()> fire;
    QevmsgField* at;
    std::size_t otherGets;
  } cases[] = {
      {0x80A2, [&] { folder.DeclareItem(L"New"); return s->TriggerINSERT(folder); }, &folder, 0},
      {0x80A1, [&] { leaf.c_name(L"Renamed", 0); return s->TriggerUPDATE(leaf); }, &leaf, 1},
  };
  for (const auto& c : cases) {
    std::uint64_t pos = c.at->GetZypos();
    c.fire();
    auto got = tree.Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, c.msg);
    EXPECT_EQ(got[0].wParam, pos);
    EXPECT_EQ(got[0].lParam, reinterpret_cast<LPARAM>(s));
    EXPECT_EQ(other.Drain().size(), c.otherGets);
  }
  // deleting a subtree: the delete is posted, then no trigger of the subtree is left
  std::uint64_t leafPos = leaf.GetZypos(), deepPos = deep.GetZypos();
  EXPECT_EQ(s->TriggerDELETE(leaf), 1);
  leaf.Drop();
  auto got = tree.Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, 0x80A3u);
  EXPECT_EQ(got[0].wParam, leafPos);
  EXPECT_EQ(s->SelectTrigger(leafPos, tree.handle()), 0u);
  EXPECT_EQ(s->SelectTrigger(deepPos, tree.handle()), 0u);
  EXPECT_EQ(s->SelectTrigger(leafPos, other.handle()), 0u);
  EXPECT_EQ(s->TriggerUPDATE(deep), 0);
  // a node dropped without TriggerDELETE takes its triggers along too
  QevmsgField x = folder.DeclareItem(L"X");
  std::uint64_t xPos = x.GetZypos();
  s->CreateTrigger(7, tree.handle(), xPos);
  x.Drop();
  EXPECT_EQ(s->SelectTrigger(xPos, tree.handle()), 0u);
  // dropping by window
  EXPECT_EQ(s->DropTriggers(0xFFFFFFFFu, tree.handle(), 0), 1);
  EXPECT_EQ(s->TriggerINSERT(folder), 0);
  delete s;
}

// The triggers are indexed by position and window; this checks them against the plain list they
// replace (creation order per position, OR-ed masks, drops by any filter, subtree deletes) over
// random runs, including the order in which messages reach the windows.
TEST_F(HalvexStore, TriggersMatchAPlainTriggerListOverRandomRuns) {
  struct Trig {
    std::uint64_t pos;
    HWND window;
    std::uint32_t mask;
  };
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    ZypmsgMgr s(L"Root");
    plat::MessageSink sinks[3];
    std::vector<HWND> order;  // windows in the order messages were queued
    for (auto& k : sinks) k.SetWakeup([&order, h = k.handle()] { order.push_back(h); });
    std::map<std::uint64_t, std::uint64_t> parentOf{{s.GetZypos(), 0}};  // live nodes
    std::vector<Trig> model;
    auto inSubtree = [&](std::uint64_t p, std::uint64_t top) {
      while (p && p != top) {
        auto it = parentOf.find(p);
        p = it == parentOf.end() ? 0 : it->second;
      }
      return p == top;
    };
    auto forget = [&](std::uint64_t top) {  // the subtree's triggers go
      std::erase_if(model, [&](const Trig& t) { return inSubtree(t.pos, top); });
    };
    auto dropped = [&](std::uint64_t top) {  // the subtree's nodes go
      forget(top);
      std::vector<std::uint64_t> gone;
      for (const auto& e : parentOf)
        if (inSubtree(e.first, top)) gone.push_back(e.first);
      for (std::uint64_t p : gone) parentOf.erase(p);
    };
    auto anyNode = [&] {
      auto it = parentOf.begin();
      std::advance(it, static_cast<std::ptrdiff_t>(pick(parentOf.size())));
      return it->first;
    };
    auto window = [&] { return sinks[pick(3)].handle(); };
    int serial = 0;
    for (int step = 0; step < 1500; ++step) {
      const std::size_t op = pick(10);
      if (op == 0 || parentOf.size() < 6) {  // grow the tree (descendant or attribute)
        QevmsgField parent(s.Zypos2Object(anyNode()));
        std::wstring name = L"N" + std::to_wstring(++serial);
        QevmsgField child = pick(4) ? parent.DeclareItem(name.c_str()) : parent.r_Attr().DeclareItem(name.c_str());
        ASSERT_TRUE(child.IsField());
        parentOf[child.GetZypos()] = parent.GetZypos();
      } else if (op <= 3) {
        std::uint64_t p = anyNode();
        HWND w = window();
        std::uint32_t mask = static_cast<std::uint32_t>(pick(8));
        ASSERT_TRUE(s.CreateTrigger(mask, w, p));
        auto it = std::find_if(model.begin(), model.end(), [&](const Trig& t) { return t.pos == p && t.window == w; });
        if (it != model.end())
          it->mask |= mask;
        else if (mask)
          model.push_back({p, w, mask});
      } else if (op == 4) {
        std::uint64_t p = pick(3) ? anyNode() : 0;
        HWND w = pick(3) ? window() : nullptr;
        std::uint32_t mask = pick(2) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(1u << pick(3));
        int removed = 0;
        for (auto& t : model)
          if ((!w || t.window == w) && (!p || t.pos == p)) {
            t.mask &= ~mask;
            if (!t.mask) ++removed;
          }
        std::erase_if(model, [](const Trig& t) { return t.mask == 0; });
        ASSERT_EQ(s.DropTriggers(mask, w, p), removed);
      } else if (op <= 8) {  // fire
        static constexpr struct {
          std::uint32_t bit;
          UINT msg;
        } kinds[] = {{kZypTrigInsert, 0x80A2}, {kZypTrigUpdate, 0x80A1}, {kZypTrigDelete, 0x80A3}};
        const auto& kind = kinds[pick(3)];
        std::uint64_t p = anyNode();
        std::vector<HWND> expect;
        for (const auto& t : model)
          if (t.pos == p && (t.mask & kind.bit)) expect.push_back(t.window);
        order.clear();
        QevmsgObject node = s.Zypos2Object(p);
        int posted = kind.bit == kZypTrigInsert   ? s.TriggerINSERT(node)
                     : kind.bit == kZypTrigUpdate ? s.TriggerUPDATE(node)
                                                  : s.TriggerDELETE(node);
        ASSERT_EQ(posted, static_cast<int>(expect.size()));
        ASSERT_EQ(order, expect);
        for (auto& k : sinks)
          for (const MSG& m : k.Drain()) {
            EXPECT_EQ(m.message, kind.msg);
            EXPECT_EQ(m.wParam, p);
          }
        if (kind.bit == kZypTrigDelete) {
          forget(p);
          if (p != s.GetZypos() && pick(2)) {  // and the node goes, as the application then does
            ASSERT_TRUE(QevmsgField(node).Drop());
            dropped(p);
          }
        }
      } else {  // a node dropped without TriggerDELETE: its subtree's triggers die with it
        std::uint64_t p = anyNode();
        if (p == s.GetZypos()) continue;
        ASSERT_TRUE(QevmsgField(s.Zypos2Object(p)).Drop());
        dropped(p);
      }
      if (step % 50 == 0)  // every mask as the plain list has it
        for (const auto& [p, parent] : parentOf)
          for (auto& k : sinks) {
            std::uint32_t want = 0;
            for (const auto& t : model)
              if (t.pos == p && t.window == k.handle()) want = t.mask;
            ASSERT_EQ(s.SelectTrigger(p, k.handle()), want) << "step " << step;
          }
    }
    for (auto& k : sinks) k.SetWakeup({});
  }
}

TEST_F(HalvexStore, PagedOutNodeComesBackWithItsEditsAndPositions) {
  ZypmsgMgr* s = ZypmsgMgr::Factory(P("p.hvx").c_str(), 2, 2048, 0);
  ASSERT_NE(s, nullptr);
  BuildStore(*s, 1, 2, 10);
  ASSERT_TRUE(s->Save());
  QevmsgField set(s->RootPath2Object(L".Root.Folder0.Set1"));
  ASSERT_FALSE(set.IsVoid());
  QevmsgField day = set.SelectItem(L"D20240103");
  std::uint64_t dayPos = day.GetZypos();
  day.SetData(QevmsgData(L"edited"));
  set.DeclareItem(L"Added", QevmsgData(std::int32_t(3)));
  std::uint64_t addedPos = set.SelectItem(L"Added").GetZypos();

  for (int cycle = 0; cycle < 2; ++cycle) {  // once with edits in memory, once after a save
    ASSERT_EQ(s->PageOut(set.GetZypos(), true), 1);
    EXPECT_TRUE(day.IsVoid()) << "handles into a dropped subtree go void";
    EXPECT_EQ(s->PageState(set, 0, 0) & kZypPagedOut, kZypPagedOut);
    ASSERT_EQ(s->PageIn(set.GetZypos()), 1);
    EXPECT_EQ(s->PageState(set, 0, 0) & (kZypPagedOut | kZypPageLoaded), kZypPageLoaded);
    day.Seat(s->Zypos2Object(dayPos));
    ASSERT_FALSE(day.IsVoid());
    EXPECT_STREQ(day.c_wstr(), L"edited");
    EXPECT_EQ(QevmsgField(s->Zypos2Object(addedPos)).c_int(), 3);
    EXPECT_EQ(set.r_Desc().GetCount(), 12u);  // 10 days, the late day, "Added"
    ASSERT_TRUE(s->Save());
  }
  // paged out at save time: the bytes still reach the file
  ASSERT_EQ(s->PageOut(set.GetZypos(), true), 1);
  ASSERT_TRUE(s->Save());
  delete s;
  s = ZypmsgMgr::Factory(P("p.hvx").c_str(), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(QevmsgField(s->Zypos2Object(dayPos)).c_wstr(), L"edited");
  // a paging guard keeps the node in
  QevmsgField again(s->RootPath2Object(L".Root.Folder0.Set1"));
  {
    SafeDSetPaging guard(s, again);
    EXPECT_EQ(s->PageOut(again.GetZypos(), true), 0);
    Zypevent::ClearZypevent();
  }
  EXPECT_EQ(s->PageOut(again.GetZypos(), true), 1);
  delete s;
}

TEST_F(HalvexStore, RegisteredPagingCallbacksAndTheirRegistrationGuard) {
  ZypmsgMgr* s = ZypmsgMgr::Factory(P("cb.hvx").c_str(), 2, 2048, 0);
  ASSERT_NE(s, nullptr);
  QevmsgField set = s->DeclareItem(L"Set");
  std::vector<std::pair<std::uint64_t, int>> calls;
  s->RegisterPaging([&](std::uint64_t pos) { calls.push_back({pos, -1}); return 0; },
                    [&](std::uint64_t pos, bool drop) { calls.push_back({pos, drop ? 1 : 0}); return 1; });
  EXPECT_EQ(s->PageIn(set.GetZypos()), 0);
  EXPECT_EQ(s->PageOut(set.GetZypos(), true), 1);
  {
    SafeRegistrationPush push(s);
    s->RegisterPaging([&](std::uint64_t) { ADD_FAILURE() << "temporary callback kept"; return 0; }, nullptr);
    s->ClearPaging();
    EXPECT_EQ(s->PageIn(set.GetZypos()), 1) << "without callbacks the store pages itself";
  }
  s->PageIn(set.GetZypos());
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], std::make_pair(set.GetZypos(), -1));
  EXPECT_EQ(calls[1], std::make_pair(set.GetZypos(), 1));
  EXPECT_EQ(calls[2], std::make_pair(set.GetZypos(), -1));
  // a callback re-entering for the same node is not called again
  int depth = 0;
  s->RegisterPaging([&](std::uint64_t pos) { ++depth; return s->PageIn(pos) + 10; }, nullptr);
  EXPECT_EQ(s->PageIn(set.GetZypos()), 10);
  EXPECT_EQ(depth, 1);
  delete s;
}

// A store of data sets whose content lives in cache files kept by the test (a map by name), with
// a plain folder of day records beside them that stays in the store file.
struct CacheBacked {
  std::map<std::wstring, std::string> caches;  // name -> image of the content at the last write
  std::vector<std::wstring> written;
  bool failWrites = false;
  ZypmsgMgr* s = nullptr;

  void Register() {
    s->RegisterPaging([](std::uint64_t) { return 1; },
                      [this](std::uint64_t pos, bool) {
                        QevmsgField n(s->Zypos2Object(pos));
                        if (failWrites) return 0;  // leaves it modified, as a full disk does
                        written.push_back(n.c_name());
                        caches[n.c_name()] = plat::to_utf8(n.ToText());
                        s->PageState(n, 0, kZypPageModified | kZypPageRewrite);
                        return 0;
                      });
  }
};

TEST_F(HalvexStore, CacheFileNodesAreWrittenThroughTheirCallbackAndStoredWithoutContent) {
  CacheBacked cb;
  cb.s = ZypmsgMgr::Factory(P("root.hvx").c_str(), 2, 2048, 0);
  ASSERT_NE(cb.s, nullptr);
  QevmsgField folder = cb.s->DeclareItem(L"Folder");
  folder.r_Desc().SetPermissions(4, 0);
  folder.DeclareItem(L"Keep").DeclareItem(L"D01", QevmsgData(7));
  for (const wchar_t* name : {L"A", L"B", L"C"}) {
    QevmsgField set = folder.DeclareItem(name);
    set.r_Attr().DeclareItem(L"$OHLCvs");
    set.r_Desc().SetPermissions(4, 0);
    for (int d = 1; d <= 200; ++d) set.DeclareItem((L"D" + std::to_wstring(d)).c_str(), QevmsgData(d));
    cb.s->PageState(set, kZypPageCacheFile | kZypPageLoaded, 0);
  }
  cb.s->PageState(folder.SelectItem(L"A"), kZypPageModified, 0);
  cb.s->PageState(folder.SelectItem(L"C"), kZypPageModified | kZypPageRewrite, 0);
  cb.Register();
  ASSERT_TRUE(cb.s->Save());
  EXPECT_EQ(cb.written, (std::vector<std::wstring>{L"A", L"C"})) << "only modified marked nodes";
  EXPECT_EQ(folder.SelectItem(L"B").r_Desc().GetCount(), 200u) << "memory keeps what the file leaves out";
  EXPECT_EQ(cb.s->PageState(folder.SelectItem(L"A"), 0, 0), kZypPageCacheFile | kZypPageLoaded);
  std::uintmax_t small = fs::file_size(dir / "root.hvx");

  // a second save writes no cache again
  cb.written.clear();
  ASSERT_TRUE(cb.s->Save());
  EXPECT_TRUE(cb.written.empty());

  // a failed cache write fails the save and leaves the file as it was
  std::string before = ReadAll(dir / "root.hvx");
  folder.SelectItem(L"B").DeclareItem(L"D999", QevmsgData(1));
  cb.s->PageState(folder.SelectItem(L"B"), kZypPageModified, 0);
  cb.failWrites = true;
  Zypevent::ClearZypevent();
  EXPECT_EQ(cb.s->Save(), 0);
  ZypSafePtr<Zypevent> e(Zypevent::GetZypevent());
  ASSERT_TRUE(e);
  EXPECT_NE(e->GetMessage(0).find(L"\"B\""), std::wstring::npos) << plat::to_utf8(e->Format());
  EXPECT_EQ(ReadAll(dir / "root.hvx"), before);
  EXPECT_TRUE(cb.s->PageState(folder.SelectItem(L"B"), 0, 0) & kZypPageModified);
  cb.failWrites = false;
  ASSERT_TRUE(cb.s->Save());
  EXPECT_EQ(cb.written, (std::vector<std::wstring>{L"B"}));
  delete cb.s;

  ZypmsgMgr* back = ZypmsgMgr::Factory(P("root.hvx").c_str(), 0);
  ASSERT_NE(back, nullptr);
  QevmsgField f = back->SelectItem(L"Folder");
  EXPECT_EQ(f.SelectItem(L"Keep").SelectItem(L"D01").c_int(), 7) << "unmarked content stays in the file";
  for (const wchar_t* name : {L"A", L"B", L"C"}) {
    QevmsgField set = f.SelectItem(name);
    EXPECT_TRUE(set.r_Attr().Exists(L"$OHLCvs")) << "attributes stay";
    EXPECT_EQ(set.r_Desc().GetCount(), 0u) << plat::to_utf8(name);
    EXPECT_EQ(back->PageState(set, 0, 0), kZypPageCacheFile | kZypPagedOut) << plat::to_utf8(name);
  }
  // without callbacks the mark changes nothing: content is saved with the node
  QevmsgField a = f.SelectItem(L"A");
  a.DeclareItem(L"D1", QevmsgData(1));
  ASSERT_TRUE(back->Save());
  delete back;
  back = ZypmsgMgr::Factory(P("root.hvx").c_str(), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->SelectItem(L"Folder").SelectItem(L"A").r_Desc().GetCount(), 1u);
  delete back;
  EXPECT_LT(small, 12000u) << "600 day records are not in the file";
}

// A data set read from the store file itself (saved before it had a cache), then marked as living
// in a cache file: the sections below it that were never read, nested at two depths, are read by
// the save that leaves the set's content out of the file, and stay readable after it.
TEST_F(HalvexStore, UnreadSectionsBelowACacheFileNodeSurviveTheSave) {
  {
    ZypmsgMgr* s = ZypmsgMgr::Factory(P("root.hvx").c_str(), 2, 2048, 0);
    ASSERT_NE(s, nullptr);
    QevmsgField folder = s->DeclareItem(L"Folder");
    folder.r_Desc().SetPermissions(4, 0);
    QevmsgField set = folder.DeclareItem(L"A");
    set.r_Attr().DeclareItem(L"$OHLCvs");
    set.r_Desc().SetPermissions(4, 0);
    for (const wchar_t* year : {L"Y2020", L"Y2021"}) {
      QevmsgField y = set.DeclareItem(year);
      y.r_Desc().SetPermissions(4, 0);
      QevmsgField q = y.DeclareItem(L"Q1");
      q.r_Desc().SetPermissions(4, 0);
      for (int d = 1; d <= 20; ++d) q.DeclareItem((L"D" + std::to_wstring(d)).c_str(), QevmsgData(d));
    }
    ASSERT_TRUE(s->Save());
    delete s;
  }
  CacheBacked cb;
  cb.s = ZypmsgMgr::Factory(P("root.hvx").c_str(), 0);
  ASSERT_NE(cb.s, nullptr);
  QevmsgField set = cb.s->SelectItem(L"Folder").SelectItem(L"A");
  ASSERT_EQ(std::wstring(QevmsgField(set.r_Desc().GetAt(1)).c_name()), L"Y2021");  // the set's section read
  cb.s->PageState(set, kZypPageCacheFile | kZypPageLoaded, 0);
  cb.Register();
  const bool saved = cb.s->Save();
  const Zypevent* e = Zypevent::PeekZypevent();
  ASSERT_TRUE(saved) << (e ? plat::to_utf8(e->Format()) : "");
  for (const wchar_t* year : {L"Y2020", L"Y2021"}) {
    QevmsgField q = set.SelectItem(year).SelectItem(L"Q1");
    ASSERT_TRUE(q.IsField()) << plat::to_utf8(year);
    EXPECT_EQ(q.r_Desc().GetCount(), 20u) << plat::to_utf8(year);
    EXPECT_EQ(q.SelectItem(L"D20").c_int(), 20) << plat::to_utf8(year);
  }
  EXPECT_TRUE(cb.s->AssertValid());
  delete cb.s;
}

TEST_F(HalvexStore, SaveKeepsTheModeAndWritesThroughSymbolicLinks) {
  const fs::path real = dir / "real.hvx";
  ZypmsgMgr* s = ZypmsgMgr::Factory(real, 2, 2048, 0);
  ASSERT_NE(s, nullptr);
  delete s;
  fs::create_directory(dir / "links");
  fs::create_symlink(real, dir / "links" / "abs.hvx");
  fs::create_symlink("../real.hvx", dir / "links" / "rel.hvx");
  fs::create_symlink("rel.hvx", dir / "links" / "chain.hvx");
  struct Case {
    const char* via;
    unsigned mode;
  } cases[] = {{"real.hvx", 0600}, {"real.hvx", 0664}, {"links/abs.hvx", 0640},
               {"links/rel.hvx", 0600}, {"links/chain.hvx", 0751}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.via);
    ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
    ZypmsgMgr* st = ZypmsgMgr::Factory(dir / c.via, 0);
    ASSERT_NE(st, nullptr);
    st->DeclareItem(L"Round", QevmsgData(++round), 1);
    ASSERT_TRUE(st->Save());
    EXPECT_EQ(st->GetFilename(), (dir / c.via).wstring());
    delete st;
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    for (const char* link : {"links/abs.hvx", "links/rel.hvx", "links/chain.hvx"})
      EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    ZypmsgMgr* back = ZypmsgMgr::Factory(real, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->SelectItem(L"Round").c_int(), round) << "the target got the new content";
    delete back;
  }
  if (::geteuid() == 0) {  // the owner can only be given back by a process allowed to set it
    ASSERT_EQ(::chown(real.c_str(), 4321, 4322), 0);
    ZypmsgMgr* st = ZypmsgMgr::Factory(dir / "links/rel.hvx", 0);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(st->Save());
    delete st;
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
  }
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "no second copy beside the link's target";
}

// Temporary files of this file's earlier saves.
std::vector<fs::path> Temps(const fs::path& folder, const std::string& of) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string n = e.path().filename().string();
    if (n.rfind("." + of + ".", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".tmp") out.push_back(e.path());
  }
  return out;
}

TEST_F(HalvexStore, TemporaryFilesOfKilledSavesGoAtTheNextOpenOrSave) {
  const fs::path file = dir / "s.hvx";
  ZypmsgMgr* s = ZypmsgMgr::Factory(file, 2, 2048, 0);
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < 2000; ++i) s->DeclareItem((L"N" + std::to_wstring(i)).c_str(), QevmsgData(i));
  ASSERT_TRUE(s->Save());
  const std::string saved = ReadAll(file);
  auto killedSave = [&] {
    pid_t child = ::fork();
    if (child == 0) {
      plat::set_rename_hook([](const fs::path&, const fs::path&) {
        ::kill(::getpid(), SIGKILL);
        return false;
      });
      s->DeclareItem(L"Late", QevmsgData(1));
      s->Save();
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  };
  struct Step {
    const char* what;
    std::function<void()> next;
  } steps[] = {
      {"open", [&] {
         ZypmsgMgr* o = ZypmsgMgr::Factory(file, 0);
         ASSERT_NE(o, nullptr);
         delete o;
       }},
      {"save", [&] { ASSERT_TRUE(s->Save()); }},
  };
  // an unrelated temporary file of another file, and one that is not ours, stay
  WriteAll(dir / ".other.hvx.0123456789abcdef.tmp", "x");
  WriteAll(dir / ".s.hvx.notours.tmp", "x");
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    killedSave();
    killedSave();  // its own save swept the first one's file
    ASSERT_EQ(Temps(dir, "s.hvx").size(), 2u) << "the killed writer's file and the foreign one";
    EXPECT_EQ(ReadAll(file).size(), saved.size());
    st.next();
    auto left = Temps(dir, "s.hvx");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].filename(), ".s.hvx.notours.tmp");
    EXPECT_TRUE(fs::exists(dir / ".other.hvx.0123456789abcdef.tmp"));
  }
  // while a writer holds the folder (a save running elsewhere) its temporary file is left alone
  killedSave();
  int held = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_SH), 0);
  ZypmsgMgr* o = ZypmsgMgr::Factory(file, 0);
  ASSERT_NE(o, nullptr);
  delete o;
  EXPECT_EQ(Temps(dir, "s.hvx").size(), 2u);
  ::close(held);
  ASSERT_TRUE(s->Save());
  EXPECT_EQ(Temps(dir, "s.hvx").size(), 1u);
  delete s;
}

TEST_F(HalvexStore, PathsSwapSortAndTimeStamps) {
  ZypmsgMgr* s = ZypmsgMgr::Factory(P("misc.hvx").c_str(), 2, 2024, 0);
  ASSERT_NE(s, nullptr);
  s->c_name(L"WS", 0);
  QevmsgField charts = s->DeclareItem(L"Charts");
  for (const wchar_t* n : {L"delta", L"Alpha", L"charlie", L"Bravo"}) charts.DeclareItem(n);
  std::uint64_t alpha = charts.SelectItem(L"alpha").GetZypos();
  EXPECT_EQ(s->Zypos2Path(alpha), L".WS.Charts.Alpha");
  EXPECT_EQ(s->RootPath2Object(L".WS.Charts.Alpha").GetZypos(), alpha);
  EXPECT_TRUE(s->RootPath2Object(L".Other.Charts").IsVoid());
  // names with dots of their own: a script file's name, and a folder that shares its first part
  // with a sibling, where only the longer reading leads on
  QevmsgField scripts = s->DeclareItem(L"Scripts");
  const std::uint64_t file = scripts.DeclareItem(L"CrossOver.pya").GetZypos();
  scripts.DeclareItem(L"v1");
  const std::uint64_t deep = scripts.DeclareItem(L"v1.2").DeclareItem(L"Run.py").GetZypos();
  EXPECT_EQ(s->RootPath2Object(L".WS.Scripts.CrossOver.pya").GetZypos(), file);
  EXPECT_EQ(s->RootPath2Object(L".ws.scripts.crossover.PYA").GetZypos(), file);
  EXPECT_EQ(s->RootPath2Object(L".WS.Scripts.v1.2.Run.py").GetZypos(), deep);
  EXPECT_EQ(s->Zypos2Path(deep), L".WS.Scripts.v1.2.Run.py");
  EXPECT_TRUE(s->RootPath2Object(L".WS.Scripts.CrossOver.py").IsVoid());
  EXPECT_TRUE(s->RootPath2Object(L".WS.Scripts.CrossOver.pya.x").IsVoid());
  EXPECT_TRUE(s->Zypos2Path(0).empty());
  ASSERT_TRUE(ZypmsgMgr_Sort(s, charts));
  std::wstring order;
  for (std::uint32_t i = 0; i < charts.r_Desc().GetCount(); ++i) order += charts.r_Desc().GetAt(i).c_name();
  EXPECT_EQ(order, L"AlphaBravocharliedelta");
  // a list in order already: sorting it again changes nothing, so nothing is left to save
  ASSERT_TRUE(s->Save());
  ASSERT_TRUE(ZypmsgMgr_Sort(s, charts));
  EXPECT_FALSE(s->IsModified()) << "sorting a sorted list marked the store changed";
  ASSERT_TRUE(ZypmsgMgr_Swap(s, charts.r_Desc().GetAt(0), charts.r_Desc().GetAt(3)));
  EXPECT_STREQ(charts.r_Desc().GetAt(0).c_name(), L"delta");
  EXPECT_FALSE(ZypmsgMgr_Swap(s, charts, charts.r_Desc().GetAt(0)));
  Zypevent::ClearZypevent();
  EXPECT_EQ(Qevmsg_GetTStamp(charts), 0.0);
  Qevmsg_SetTStamp(charts.SelectItem(L"Alpha"), 45000.5, 1);
  EXPECT_EQ(Qevmsg_GetTStamp(charts), 45000.5);
  Qevmsg_SetTStamp(charts, -1, 0);
  EXPECT_GT(Qevmsg_GetTStamp(charts), 40000.0);
  double stamp = Qevmsg_GetTStamp(charts);
  ASSERT_TRUE(s->Save());
  delete s;
  s = ZypmsgMgr::Factory(P("misc.hvx").c_str(), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Qevmsg_GetTStamp(s->SelectItem(L"Charts")), stamp);
  EXPECT_EQ(s->Zypos2Path(alpha), L".WS.Charts.Alpha");
  // store writes through the variant, with the stored type kept
  QevmsgField item = s->DeclareItem(L"Opt", QevmsgData(std::int32_t(1)));
  EXPECT_EQ(QevmsgData_var(s, item.GetZypos(), QevmsgVariant(std::uint32_t(9))), 1);
  EXPECT_EQ(item.c_type(), hvx::kInt32);
  EXPECT_EQ(item.c_int(), 9);
  EXPECT_EQ(QevmsgData_var(s, item.GetZypos(), QevmsgVariant(std::vector<std::uint8_t>{1, 2})), 0);
  Zypevent::ClearZypevent();
  delete s;
}

// Every node with its position, value, attributes, stack and bits, depth first.
std::wstring Dump(QevmsgField root) {
  std::wstring out;
  ZypmsgRecurs walk(root, true);
  while (walk.Next()) {
    out += std::to_wstring(walk.Depth()) + L" " + std::to_wstring(walk.GetZypos()) + L" " + walk.c_name() + L"=" +
           walk.c_data().ToString() + L" t" + std::to_wstring(walk.c_type()) + L" p" +
           std::to_wstring(walk.r_Desc().GetPermissions()) + L" a" + std::to_wstring(walk.GetAccess()) + L" s" +
           std::to_wstring(Qevmsg_GetTStamp(walk)) + L" [";
    for (std::uint32_t i = 0; i < walk.r_Attr().GetCount(); ++i) {
      QevmsgField a = walk.r_Attr().GetAt(i);
      out += std::to_wstring(a.GetZypos()) + L":" + a.c_name() + L"=" + a.c_data().ToString() + L";";
    }
    out += L"] ^";
    for (std::uint32_t i = 0; i < walk.r_Stck().GetCount(); ++i) out += walk.r_Stck().GetAt(i).c_data().ToString() + L";";
    out += L"\n";
  }
  return out;
}

// Random edits in a store with nested sections, saved and reopened: the file must give back
// exactly the tree that was saved, whichever sections were read, changed or paged out.
class HalvexStoreRandom : public HalvexStore, public ::testing::WithParamInterface<unsigned> {};

TEST_P(HalvexStoreRandom, RandomEditsSurviveSaveAndReopen) {
  std::mt19937 rng(GetParam());
  ZypmsgMgr* s = ZypmsgMgr::Factory(P("r.hvx").c_str(), 2, 2048, 0);
  ASSERT_NE(s, nullptr);
  BuildStore(*s, 3, 4, 6);
  ASSERT_TRUE(s->Save());
  auto pick = [&](ZypmsgMgr* st) {
    QevmsgField n(*st);
    int steps = static_cast<int>(rng() % 4);
    for (int i = 0; i < steps; ++i) {
      std::uint32_t c = n.r_Desc().GetCount();
      if (!c) break;
      n.Seat(n.r_Desc().GetAt(rng() % c));
    }
    return n;
  };
  for (int round = 0; round < 50; ++round) {
    if (rng() % 3 == 0) {  // sometimes start from a freshly opened file
      delete s;
      s = ZypmsgMgr::Factory(P("r.hvx").c_str(), 0);
      ASSERT_NE(s, nullptr);
    }
    std::wstring log;
    for (int op = 0; op < 6; ++op) {
      QevmsgField n = pick(s);
      unsigned what = rng() % 12;
      log += std::to_wstring(what) + L"@" + Qevmsg_GetPath(n) + L" ";
      switch (what) {
        case 0: n.SetData(QevmsgData(static_cast<std::int32_t>(rng()))); break;
        case 1: n.r_Attr().DeclareItem((L"A" + std::to_wstring(rng() % 3)).c_str(), QevmsgData(static_cast<std::int32_t>(rng())), 1); break;
        case 2: n.r_Attr().Truncate(0); break;
        case 3: n.r_Desc().PushBack((L"N" + std::to_wstring(rng() % 100)).c_str(), QevmsgData(L"new")); break;
        case 4: if (n.HasParent()) n.Drop(); break;
        case 5: if (n.HasParent()) n.c_name((L"R" + std::to_wstring(rng() % 100)).c_str(), 0); break;
        case 6: n.r_Desc().SetPermissions(n.r_Desc().GetPermissions(4) ? 0 : 4, n.r_Desc().GetPermissions(4)); break;
        case 7: n.r_Stck().Push(QevmsgData(L"hop")); break;
        case 8: if (n.HasParent()) s->PageOut(n.GetZypos(), true); break;
        case 9: ZypmsgMgr_Sort(s, n); break;
        case 10: Qevmsg_SetTStamp(n, 40000 + rng() % 1000, 0); n.SetAccess(rng() % 2, 0); break;
        case 11: if (n.r_Desc().GetCount() > 1) ZypmsgMgr_Swap(s, n.r_Desc().GetAt(0), n.r_Desc().GetAt(1)); break;
      }
      Zypevent::ClearZypevent();
    }
    if (rng() % 2) {
      QevmsgField n = pick(s);
      log += L"in@" + Qevmsg_GetPath(n) + L" ";
      s->PageIn(n.GetZypos());
    }
    std::wstring expected = Dump(*s);  // reads every section: unchanged ones are then copied raw
    for (int k = 0; k < 3; ++k) {  // and some go back out: copied from the old file or from memory
      QevmsgField n = pick(s);
      log += L"out@" + Qevmsg_GetPath(n) + L" ";
      if (n.HasParent()) s->PageOut(n.GetZypos(), true);
    }
    Zypevent::ClearZypevent();
    if (!s->Save(nullptr, rng() % 4 == 0)) {
      Zypevent* e = Zypevent::GetZypevent();
      FAIL() << "round " << round << ": " << (e ? plat::to_utf8(e->Format()) : "") << " after " << plat::to_utf8(log);
    }
    ASSERT_TRUE(ZypmsgMgr_IsValid(P("r.hvx").c_str())) << round;
    ZypmsgMgr* back = ZypmsgMgr::Factory(P("r.hvx").c_str(), 0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(Dump(*back), expected) << "round " << round << ": " << plat::to_utf8(log);
    ASSERT_TRUE(back->AssertValid());
    delete back;
  }
  delete s;
}

// A store saved by adding at its file's end: only changed sections are written, the bytes before
// the old end never change, and a save cut short at any byte reads as the save before it, is
// valid, and takes the next save. Junk where the save's own bytes belong (pages written out of
// order, or damage) is never read silently as the save before: the open is refused naming it,
// and the save before opens once asked for.
TEST_F(HalvexStore, SavesAddedAtTheEndWriteWhatChangedAndSurviveBeingCutShort) {
  const fs::path file = dir / "a.hvx";
  {
    ZypmsgMgr* s = ZypmsgMgr::Factory(P("a.hvx").c_str(), 2, 2048, 0);
    ASSERT_NE(s, nullptr);
    BuildStore(*s, 2, 20, 60);
    ASSERT_TRUE(s->Save());
    delete s;
  }
  const std::string before = ReadAll(file);
  std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(P("a.hvx").c_str(), 0));
  ASSERT_NE(s, nullptr);
  s->AppendSaves(true);
  QevmsgField set(s->RootPath2Object(L".Root.Folder1.Set7"));
  ASSERT_FALSE(set.IsVoid());
  set.DeclareItem(L"D20991231", QevmsgData(std::int32_t(9)));
  ASSERT_TRUE(s->Save());
  const std::string after = ReadAll(file);
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.compare(0, before.size(), before), 0) << "bytes before the old end were written";
  EXPECT_EQ(s->LastSaveBytes(), after.size() - before.size());
  EXPECT_LT(s->LastSaveBytes() * 20, before.size()) << "one set of forty was changed";
  EXPECT_TRUE(ZypmsgMgr_IsValid(file));
  s.reset();

  auto daysOf7 = [&](const fs::path& p) -> int {
    std::unique_ptr<ZypmsgMgr> r(ZypmsgMgr::Factory(p, 0));
    if (!r) return -1;
    return int(QevmsgField(r->RootPath2Object(L".Root.Folder1.Set7")).r_Desc().GetCount());
  };
  EXPECT_EQ(daysOf7(file), 61);
  // every byte of the trailer, and a spread over the table and sections before it
  std::vector<std::size_t> cuts;
  for (std::size_t cut = before.size(); cut < after.size(); cut += cut + 64 < after.size() ? 29 : 1) cuts.push_back(cut);
  for (std::size_t cut : cuts) {
    for (char junk : {'\0', '\x5A'}) {
      std::string torn = after.substr(0, cut);
      if (junk == '\x5A') torn.append(after.size() - cut, junk);  // pages written out of order
      WriteAll(file, torn);
      if (junk == '\0') {
        ASSERT_TRUE(ZypmsgMgr_IsValid(file)) << "cut at " << cut;
        ASSERT_EQ(daysOf7(file), 60) << "cut at " << cut;
        continue;
      }
      Zypevent::ClearZypevent();
      ASSERT_EQ(daysOf7(file), -1) << "cut at " << cut;
      ASSERT_NE(Zypevent::PeekZypevent(), nullptr);
      ASSERT_EQ(Zypevent::PeekZypevent()->GetHRESULT(), kZypEarlierSave) << "cut at " << cut;
      std::unique_ptr<ZypmsgMgr> earlier(ZypmsgMgr::OpenEarlierSave(file));
      ASSERT_NE(earlier, nullptr) << "cut at " << cut;
      ASSERT_EQ(QevmsgField(earlier->RootPath2Object(L".Root.Folder1.Set7")).r_Desc().GetCount(), 60u);
      ASSERT_TRUE(ZypmsgMgr_IsValid(file));
    }
  }
  // the next save goes over the junk; a reader opened before it still reads its own sections
  std::unique_ptr<ZypmsgMgr> again(ZypmsgMgr::Factory(file, 0));
  std::unique_ptr<ZypmsgMgr> reader(ZypmsgMgr::Factory(file, 0));
  ASSERT_TRUE(again && reader);
  again->AppendSaves(true);
  QevmsgField(again->RootPath2Object(L".Root.Folder1.Set7")).DeclareItem(L"D20991230", QevmsgData(std::int32_t(8)));
  ASSERT_TRUE(again->Save());
  EXPECT_EQ(QevmsgField(reader->RootPath2Object(L".Root.Folder0.Set3")).r_Desc().GetCount(), 61u);
  EXPECT_EQ(daysOf7(file), 61);
  EXPECT_TRUE(ZypmsgMgr_IsValid(file));

  // many small saves: the unused bytes stay under the used ones
  for (int i = 0; i < 20; ++i) {
    QevmsgField(again->RootPath2Object(L".Root.Folder0.Set2")).DeclareItem((L"D2098" + std::to_wstring(1000 + i)).c_str());
    ASSERT_TRUE(again->Save());
  }
  again.reset();
  EXPECT_LT(ReadAll(file).size(), 2 * before.size() + (20u << 10));
  EXPECT_EQ(daysOf7(file), 61);
  std::unique_ptr<ZypmsgMgr> last(ZypmsgMgr::Factory(file, 0));
  EXPECT_EQ(QevmsgField(last->RootPath2Object(L".Root.Folder0.Set2")).r_Desc().GetCount(), 81u);
}

// Saves adding at the file's end write the table's changes, not the whole table: a save changing
// one set of two hundred writes a small part of the table's bytes, over enough saves that the
// table is written whole again now and then, and the file reads as the store holds it after each
// one. A file whose saves added whole tables at the end (as files written before did) reads, and
// takes saves that add changes to its last table.
TEST_F(HalvexStore, SavesAddedAtTheEndWriteTheTablesChangesAndReadOldWholeTables) {
  const fs::path file = dir / "t.hvx";
  {
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, 2, 2048, 0));
    ASSERT_NE(s, nullptr);
    BuildStore(*s, 4, 50, 3);
    ASSERT_TRUE(s->Save());
  }
  // the old form: a file without save records (version 1) to which a save added a whole table
  // (here the same one) and its trailer at the end
  std::string bytes = ReadAll(file);
  bytes[8] = 1;
  std::uint64_t tableOffset = 0;
  std::uint32_t count = 0;
  std::memcpy(&tableOffset, bytes.data() + bytes.size() - 64 + 16, 8);
  std::memcpy(&count, bytes.data() + bytes.size() - 64 + 24, 4);
  const std::size_t tableBytes = std::size_t(count) * 64;
  ASSERT_GT(count, 200u);
  {
    std::string trailer = bytes.substr(bytes.size() - 64);
    const std::string table = bytes.substr(tableOffset, tableBytes);
    const std::uint64_t at = bytes.size(), end = at + tableBytes + 64;
    std::memcpy(&trailer[0], &end, 8);
    std::memcpy(&trailer[16], &at, 8);
    const std::uint32_t crc = hvx::Crc32(trailer.data(), 60, 0);
    std::memcpy(&trailer[60], &crc, 4);
    bytes += table + trailer;
    WriteAll(file, bytes);
  }
  std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, 0));
  ASSERT_NE(s, nullptr) << "the old form does not read";
  ASSERT_TRUE(ZypmsgMgr_IsValid(file));
  s->AppendSaves(true);
  std::uint64_t written = 0;
  const int saves = 100;
  for (int i = 0; i < saves; ++i) {
    SCOPED_TRACE(i);
    const std::wstring set = L".Root.Folder" + std::to_wstring(i % 4) + L".Set" + std::to_wstring(i * 7 % 50);
    QevmsgField(s->RootPath2Object(set.c_str())).DeclareItem((L"D2098" + std::to_wstring(1000 + i)).c_str());
    const std::string was = ReadAll(file);
    ASSERT_TRUE(s->Save());
    written += s->LastSaveBytes();
    const std::string now = ReadAll(file);
    if (i == 0) {
      // the old form is written whole once, in the new one
      ASSERT_EQ(now[8], 2);
      ASSERT_EQ(s->LastSaveBytes(), now.size());
    }
    if (i == 1) {
      // added to the new form, whose frame stays the last whole one before this save's end
      ASSERT_EQ(now.compare(0, was.size(), was), 0);
      WriteAll(dir / "cut.hvx", now.substr(0, was.size() + s->LastSaveBytes() - 1));
      ASSERT_TRUE(ZypmsgMgr_IsValid(dir / "cut.hvx"));
    }
    if (i % 9 == 0 || i == saves - 1) {
      std::unique_ptr<ZypmsgMgr> back(ZypmsgMgr::Factory(file, 0));
      ASSERT_NE(back, nullptr);
      ASSERT_TRUE(back->LoadAll());
      ASSERT_EQ(Dump(*back), Dump(*s));
      ASSERT_TRUE(ZypmsgMgr_IsValid(file));
    }
  }
  EXPECT_LT(written, saves * tableBytes / 4) << "the table is written whole at every save";
}

// A save killed at each of its writes (before and after each) and before its rename, in a child
// process stopped there: the file reads whole as the save before it until the save's last write
// is done, and as the save after from then on; never damaged, never a mix. The next save after the
// killed one (whose lock died with it) goes through. Once for a save adding at the file's end,
// once for a save writing the file whole.
TEST_F(HalvexStore, ASaveKilledAtAnyStepLeavesTheSaveBeforeOrTheSaveAfter) {
  const fs::path file = dir / "k.hvx";
  {
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, 2, 2048, 0));
    ASSERT_NE(s, nullptr);
    BuildStore(*s, 2, 20, 60);
    // a set big enough to be written on its own: a whole save then writes more than once
    QevmsgField big(s->RootPath2Object(L".Root.Folder1.Set0"));
    char rec[48] = {};
    for (int k = 0; k < 1500; ++k) big.r_Desc().PushBack((L"E" + std::to_wstring(k)).c_str(), QevmsgData::Bytes(rec, sizeof rec));
    ASSERT_TRUE(s->Save());
  }
  const std::string original = ReadAll(file);
  auto read = [&]() -> std::wstring {
    Zypevent::ClearZypevent();
    std::unique_ptr<ZypmsgMgr> r(ZypmsgMgr::Factory(file, 0));
    if (!r) return L"(does not open)";
    if (!r->LoadAll()) return L"(damaged)";
    if (!ZypmsgMgr_IsValid(file)) return L"(not valid)";
    return Dump(*r);
  };
  const std::wstring before = read();
  auto name = [&](const std::wstring& got, const std::wstring& after) {
    return got == before ? "the save before" : got == after ? "the save after" : plat::to_utf8(got.substr(0, 80));
  };
  for (bool append : {true, false}) {
    SCOPED_TRACE(append ? "added at the end" : "written whole");
    std::vector<std::wstring> seen;  // the file after the save was killed at step 1, 2, ...
    for (int stopAt = 1;; ++stopAt) {
      ASSERT_LT(stopAt, 100) << "the save never finished";
      WriteAll(file, original);
      int stopped[2];
      ASSERT_EQ(::pipe(stopped), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(stopped[0]);
        int step = 0;
        auto at = [&] {
          if (++step != stopAt) return;
          char c = 's';
          (void)!::write(stopped[1], &c, 1);
          for (;;) ::pause();  // killed here
        };
        plat::set_write_hook([&](int fd, const void* p, std::size_t n) -> long {
          at();
          const long w = long(::write(fd, p, n));
          at();
          return w;
        });
        plat::set_rename_hook([&](const fs::path&, const fs::path&) {
          at();
          return true;
        });
        std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, 0));
        if (!s) ::_exit(3);
        s->AppendSaves(append);
        QevmsgField set7(s->RootPath2Object(L".Root.Folder1.Set7"));
        set7.DeclareItem(L"D20991231", QevmsgData(std::int32_t(9)));
        QevmsgField(set7.r_Desc().GetAt(3)).SetData(QevmsgData(std::int32_t(7)));
        QevmsgField(s->RootPath2Object(L".Root.Folder0")).DeclareItem(L"Set99").DeclareItem(L"D20990101");
        ::_exit(s->Save() ? 0 : 1);
      }
      ::close(stopped[1]);
      char c = 0;
      const bool wasStopped = ::read(stopped[0], &c, 1) == 1;
      ::close(stopped[0]);
      if (wasStopped) ::kill(child, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      seen.push_back(read());
      if (!wasStopped) {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed: " << status;
        break;
      }
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      std::unique_ptr<ZypmsgMgr> next(ZypmsgMgr::Factory(file, 0));
      ASSERT_NE(next, nullptr) << "killed at step " << stopAt;
      next->AppendSaves(append);
      next->DeclareItem(L"Next");
      ASSERT_TRUE(next->Save()) << "the save after one killed at step " << stopAt;
      next.reset();
      std::unique_ptr<ZypmsgMgr> again(ZypmsgMgr::Factory(file, 0));
      ASSERT_NE(again, nullptr);
      EXPECT_TRUE(again->r_Desc().Exists(L"Next")) << "killed at step " << stopAt;
    }
    const std::wstring after = seen.back();
    ASSERT_NE(after, before);
    EXPECT_GE(seen.size(), 4u) << "too few steps to kill the save at";
    bool done = false;
    for (std::size_t k = 0; k < seen.size(); ++k) {
      done = done || seen[k] == after;
      EXPECT_TRUE(seen[k] == (done ? after : before))
          << "killed at step " << k + 1 << " of " << seen.size() << ": " << name(seen[k], after);
    }
    EXPECT_EQ(seen[seen.size() - 2], append ? after : before) << "the last write of a save adding at the end is "
                                                                    "its commit; a whole one's is its rename";
  }
}

// Which descendants of a watched node changed: under them, their record, an insertion; a change
// of the list as a whole is all of them.
TEST_F(HalvexStore, AWatchedNodeSaysWhichOfItsDescendantsChanged) {
  std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(P("w.hvx").c_str(), 2, 2048, 0));
  ASSERT_NE(s, nullptr);
  BuildStore(*s, 1, 4, 3);
  QevmsgField folder(s->RootPath2Object(L".Root.Folder0"));
  std::vector<std::uint64_t> changed;
  EXPECT_FALSE(s->ChangedChildren(folder, changed)) << "not watched";
  s->WatchChanges(folder);
  ASSERT_TRUE(s->ChangedChildren(folder, changed));
  EXPECT_TRUE(changed.empty());
  QevmsgField set1 = folder.SelectItem(L"Set1"), set3 = folder.SelectItem(L"Set3");
  QevmsgField(set1.r_Desc().GetAt(1)).SetData(QevmsgData(std::int32_t(5)));  // below it
  set3.SetData(QevmsgData(std::int32_t(6)));                                  // its own record
  folder.r_Attr().DeclareItem(L"Note");                                       // the watched node's own
  const std::uint64_t made = folder.DeclareItem(L"Set9").GetZypos();
  ASSERT_TRUE(s->ChangedChildren(folder, changed));
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (std::vector<std::uint64_t>{set1.GetZypos(), set3.GetZypos(), made}));
  s->WatchChanges(folder);
  ASSERT_TRUE(s->ChangedChildren(folder, changed));
  EXPECT_TRUE(changed.empty()) << "watching again starts over";
  ASSERT_TRUE(ZypmsgMgr_Swap(s.get(), set1, set3));
  EXPECT_FALSE(s->ChangedChildren(folder, changed)) << "a reorder is every one";
  s->UnwatchChanges(folder);
  EXPECT_FALSE(s->ChangedChildren(folder, changed));
}

// Below a watched node: every node on the way down to a change (an insertion deep down, an
// attribute, a removal), and the lists that lost a node or changed as a whole; the watched node's
// own list losing one is a change of them all.
TEST_F(HalvexStore, AWatchedNodeSaysWhichNodesBelowItChanged) {
  std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(P("w.hvx").c_str(), 2, 2048, 0));
  ASSERT_NE(s, nullptr);
  BuildStore(*s, 1, 4, 3);
  QevmsgField folder(s->RootPath2Object(L".Root.Folder0"));
  QevmsgField set0 = folder.SelectItem(L"Set0"), set1 = folder.SelectItem(L"Set1"),
              set2 = folder.SelectItem(L"Set2"), set3 = folder.SelectItem(L"Set3");
  std::unordered_set<std::uint64_t> path, lists;
  EXPECT_FALSE(ZypmsgMgr_ChangedBelow(folder, path, lists)) << "not watched";
  s->WatchChanges(folder);
  ASSERT_TRUE(ZypmsgMgr_ChangedBelow(folder, path, lists));
  EXPECT_TRUE(path.empty() && lists.empty());
  QevmsgField deep = set1.r_Desc().GetAt(1);
  const std::uint64_t leaf = deep.DeclareItem(L"Leaf").GetZypos();
  set3.r_Attr().DeclareItem(L"Note");
  ASSERT_TRUE(set2.r_Desc().DeleteAt(0));
  ASSERT_TRUE(ZypmsgMgr_ChangedBelow(folder, path, lists));
  for (std::uint64_t pos : {leaf, deep.GetZypos(), set1.GetZypos(), set2.GetZypos(), set3.GetZypos()})
    EXPECT_TRUE(path.count(pos)) << pos;
  EXPECT_FALSE(path.count(set0.GetZypos()) || path.count(folder.GetZypos()));
  EXPECT_EQ(lists, (std::unordered_set<std::uint64_t>{set2.GetZypos()}));
  ASSERT_TRUE(ZypmsgMgr_Swap(s.get(), set0.r_Desc().GetAt(0), set0.r_Desc().GetAt(1)));
  ASSERT_TRUE(ZypmsgMgr_ChangedBelow(folder, path, lists));
  EXPECT_EQ(lists, (std::unordered_set<std::uint64_t>{set0.GetZypos(), set2.GetZypos()}));
  s->WatchChanges(folder);
  ASSERT_TRUE(ZypmsgMgr_ChangedBelow(folder, path, lists));
  EXPECT_TRUE(path.empty() && lists.empty()) << "watching again starts over";
  ASSERT_TRUE(folder.r_Desc().DeleteAt(3));
  EXPECT_FALSE(ZypmsgMgr_ChangedBelow(folder, path, lists)) << "its own list lost one";
}

INSTANTIATE_TEST_SUITE_P(Seeds, HalvexStoreRandom, ::testing::Range(1u, 13u));

}  // namespace
