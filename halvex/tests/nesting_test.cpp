// The one nesting limit: what the calls refuse past it (and the tree they leave), what saves and
// images at the limit read back as, hostile files and images nesting far deeper, and trees at the
// limit walked on a small stack.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "halvex/halvex.h"
#include "halvex/nesting.h"
#include "halvex/testing/handmade.h"
#include "platform/text.h"

namespace fs = std::filesystem;

using namespace hvxtest;

namespace {

constexpr int kLimit = kZypmsgMaxDepth;

class HalvexNesting : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("halvex-nesting-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    Zypevent::ClearZypevent();
  }
  void TearDown() override {
    fs::remove_all(dir);
    Zypevent::ClearZypevent();
  }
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

// The first line of the pending event (taken), or "" without one.
std::string TakeMessage() {
  Zypevent* e = Zypevent::GetZypevent();
  std::string m = e && e->GetMessageCount() ? plat::to_utf8(e->GetMessage(0)) : "";
  delete e;
  return m;
}

// Items below top, each the only descendant of the one before, until one lies at depth `to`;
// with sections every one keeps its descendants in a section of its own. Returns the deepest.
QevmsgField Chain(const QevmsgField& top, int to, bool sections = false) {
  QevmsgField at(top);
  for (int d = Qevmsg_GetDepth(top) + 1; d <= to; ++d) {
    QevmsgField next = at.r_Desc().PushBack(std::to_wstring(d).c_str(), QevmsgData(static_cast<std::int32_t>(d)));
    if (next.IsVoid()) return next;
    if (sections) next.r_Desc().SetPermissions(4, 0);
    at.Seat(next);
  }
  return at;
}

// The last of the chain of first descendants below top.
QevmsgField Deepest(const QevmsgField& top) {
  QevmsgField at(top);
  while (at.r_Desc().GetCount()) at.Seat(at.r_Desc().GetAt(0));
  return at;
}

// Everything a save must keep: each node's depth, name and value, its attributes and its stack
// entries, depth first.
std::wstring Text(const QevmsgField& root) {
  std::wstring out;
  std::vector<std::pair<QevmsgField, int>> work{{root, 0}};
  while (!work.empty()) {
    auto [n, d] = work.back();
    work.pop_back();
    out += std::to_wstring(d) + (n.IsList() ? L" [list]" : L" ") + n.c_name() + L"=" + n.c_data().ToString() + L" [";
    for (std::uint32_t i = 0; i < n.r_Attr().GetCount(); ++i)
      out += n.r_Attr().GetAt(i).c_name() + std::wstring(L"=") + n.r_Attr().GetAt(i).c_data().ToString() + L";";
    out += L"] ^";
    for (std::uint32_t i = 0; i < n.r_Stck().GetCount(); ++i) out += n.r_Stck().GetAt(i).c_data().ToString() + L";";
    out += L"\n";
    for (std::uint32_t i = n.r_Desc().GetCount(); i-- > 0;) work.emplace_back(n.r_Desc().GetAt(i), d + 1);
  }
  return out;
}

// What makes the deepest level of a tree in the table.
enum class Last { Item, Attribute, StackEntry, Inserted, Copy, CopyOfThree, List, EmptySection };
int LevelsOf(Last l) { return l == Last::StackEntry ? 2 : l == Last::CopyOfThree ? 3 : 1; }
QevmsgField AddLast(QevmsgField& owner, Last last) {
  switch (last) {
    case Last::Item: return owner.DeclareItem(L"Deepest", QevmsgData(L"here"));
    case Last::Attribute: return owner.r_Attr().DeclareItem(L"Mark", QevmsgData(7));
    case Last::StackEntry: return owner.r_Stck().Push(QevmsgData(L"hop"));
    case Last::Inserted: return owner.r_Desc().InsertAt(0, L"First", QevmsgData(1.5));
    case Last::Copy: return owner.r_Desc().PushBack(QevmsgField(L"Copied", QevmsgData(L"c")));
    case Last::CopyOfThree: {
      QevmsgField three(L"Three");
      three.DeclareItem(L"Two").r_Attr().DeclareItem(L"One", QevmsgData(1));
      return owner.r_Desc().PushBack(three);
    }
    case Last::List: return owner.r_Desc().PushBackList();
    case Last::EmptySection: {  // a section of its own, with nothing in it
      QevmsgField made = owner.DeclareItem(L"Owner");
      if (made.IsField()) made.r_Desc().SetPermissions(4, 0);
      return made;
    }
  }
  return {};
}

// Trees whose deepest node lies at the limit - 1, the limit and the limit + 1, built through the
// calls that nest: saved, checked and reopened up to the limit; past it the call is refused and
// neither the tree nor what a save writes changes.
TEST_F(HalvexNesting, TreesUpToTheLimitSaveCheckAndReopenAndDeeperInsertsAreRefused) {
  const struct Case {
    const char* what;
    Last last;
    bool sections;
  } cases[] = {
      {"item", Last::Item, false},
      {"item below nested sections", Last::Item, true},
      {"attribute", Last::Attribute, false},
      {"stack entry", Last::StackEntry, false},
      {"inserted item", Last::Inserted, false},
      {"copied item", Last::Copy, true},
      {"copy three levels deep", Last::CopyOfThree, false},
      {"list node", Last::List, false},
      {"empty section of the deepest item", Last::EmptySection, true},
  };
  for (const Case& c : cases) {
    for (int target : {kLimit - 1, kLimit, kLimit + 1}) {
      SCOPED_TRACE(std::string(c.what) + " at depth " + std::to_string(target));
      const fs::path file = dir / (std::to_string(target) + c.what);
      ZypmsgMgr* s = ZypmsgMgr::Factory(file, 2, 2024, 0);
      ASSERT_NE(s, nullptr);
      QevmsgField owner = Chain(*s, target - LevelsOf(c.last), c.sections);
      ASSERT_EQ(Qevmsg_GetDepth(owner), target - LevelsOf(c.last));
      ASSERT_TRUE(s->Save());
      const std::string saved = ReadAll(file);
      const std::wstring before = Text(*s);
      const std::uint64_t nodes = s->GetNodeCount();
      QevmsgField made = AddLast(owner, c.last);
      if (target <= kLimit) {
        ASSERT_TRUE(made.IsField()) << TakeMessage();
        QevmsgField deepest = c.last == Last::CopyOfThree ? QevmsgField(made.SelectItem(L"Two").r_Attr().GetAt(0)) : made;
        EXPECT_EQ(Qevmsg_GetDepth(deepest), target);
        const std::wstring expected = Text(*s);
        ASSERT_TRUE(s->Save()) << TakeMessage();
        EXPECT_TRUE(ZypmsgMgr_IsValid(file)) << TakeMessage();
        ZypmsgMgr* back = ZypmsgMgr::Factory(file, 0);
        ASSERT_NE(back, nullptr) << TakeMessage();
        EXPECT_TRUE(back->LoadAll()) << TakeMessage();
        EXPECT_TRUE(back->AssertValid()) << TakeMessage();
        EXPECT_EQ(back->GetNodeCount(), s->GetNodeCount());
        EXPECT_TRUE(Text(*back) == expected);
        QevmsgObject found = back->Zypos2Object(deepest.GetZypos());
        ASSERT_TRUE(found.IsField());
        EXPECT_EQ(Qevmsg_GetDepth(found), target);
        delete back;
      } else {
        EXPECT_TRUE(made.IsVoid());
        const std::string why = TakeMessage();
        EXPECT_NE(why.find("1024 levels"), std::string::npos) << why;
        EXPECT_NE(why.find(std::to_string(target - LevelsOf(c.last)) + " levels deep"), std::string::npos) << why;
        EXPECT_FALSE(s->IsModified());
        EXPECT_EQ(s->GetNodeCount(), nodes);
        EXPECT_TRUE(Text(*s) == before);
        EXPECT_EQ(ReadAll(file), saved);
        ASSERT_TRUE(s->Save());  // and a save now writes the tree as it was
        EXPECT_TRUE(ZypmsgMgr_IsValid(file)) << TakeMessage();
        ZypmsgMgr* back = ZypmsgMgr::Factory(file, 0);
        ASSERT_NE(back, nullptr) << TakeMessage();
        EXPECT_TRUE(back->LoadAll());
        EXPECT_TRUE(Text(*back) == before);
        delete back;
      }
      delete s;
      Zypevent::ClearZypevent();
    }
  }
}

// Copies that would carry a subtree past the limit are refused whole, whichever call makes them;
// the target keeps what it had.
TEST_F(HalvexNesting, CopiesPastTheLimitAreRefusedWholeAndLeaveTheTargetAlone) {
  QevmsgField root(L"Root");
  QevmsgField deep = Chain(root, kLimit - 2);  // room for one level below it, then its attributes
  deep.DeclareItem(L"Kept", QevmsgData(L"k"));
  QevmsgField source(L"Source");
  source.DeclareItem(L"Child").DeclareItem(L"Grandchild").DeclareItem(L"Great");  // three levels below its root
  QevmsgField fits(L"Fits", QevmsgData(3));
  fits.r_Attr().DeclareItem(L"A");
  const struct Case {
    const char* what;
    std::function<bool()> copy;  // true when the call reported success
  } cases[] = {
      {"push back", [&] { return deep.r_Desc().PushBack(source).IsField(); }},
      {"insert at", [&] { return deep.r_Desc().InsertAt(0, source).IsField(); }},
      {"list +=", [&] { return (deep.r_Desc() += source.r_Desc(), !Zypevent::PeekZypevent()); }},
      {"field +=", [&] { return (deep += source, !Zypevent::PeekZypevent()); }},
      {"list copy", [&] { return deep.r_Desc().CopyFrom(source.r_Desc()); }},
      {"assignment", [&] {
         QevmsgField kept = deep.SelectItem(L"Kept");
         return (kept = source, !Zypevent::PeekZypevent());
       }},
      {"stack copy", [&] {
         QevmsgField withStack(L"S");
         withStack.r_Stck().Push(QevmsgData(L"a"));
         withStack.r_Stck().Top().DeclareItem(L"below");
         return deep.SelectItem(L"Kept").r_Stck().CopyFrom(withStack.r_Stck());
       }},
  };
  const std::wstring before = Text(root);
  for (const Case& c : cases) {
    Zypevent::ClearZypevent();
    EXPECT_FALSE(c.copy()) << c.what;
    const std::string why = TakeMessage();
    EXPECT_NE(why.find("deeper than the 1024 levels"), std::string::npos) << c.what << ": " << why;
    EXPECT_TRUE(Text(root) == before) << c.what;
    EXPECT_TRUE(root.AssertValid()) << c.what;
  }
  // the same calls with a copy that fits
  Zypevent::ClearZypevent();
  EXPECT_TRUE(deep.r_Desc().PushBack(fits).IsField());
  EXPECT_TRUE(deep.SelectItem(L"Kept").r_Desc().CopyFrom(fits.r_Desc()));
  EXPECT_EQ(Zypevent::PeekZypevent(), nullptr);
  EXPECT_TRUE(Qevmsg_HasRoomBelow(deep, 2, L"x", L"test"));
  EXPECT_FALSE(Qevmsg_HasRoomBelow(deep, 3, L"Folder", L"test"));
  EXPECT_NE(TakeMessage().find("Cannot put \"Folder\" in"), std::string::npos);
}

// Restoring values from a backup reaches every level a tree may have.
TEST_F(HalvexNesting, RestoringFromABackupReachesTheDeepestLevel) {
  QevmsgField item(L"Item");
  Chain(item, kLimit);
  QevmsgField backup = item.Clone();
  for (QevmsgField at(backup); at.r_Desc().GetCount(); at.Seat(at.r_Desc().GetAt(0)))
    at.r_Desc().GetAt(0).SetData(QevmsgData(-1));
  EXPECT_EQ(ZypmsgField_AND(item, backup), kLimit);
  QevmsgField deepest = Deepest(item);
  EXPECT_EQ(Qevmsg_GetDepth(deepest), kLimit);
  EXPECT_EQ(deepest.c_int(), -1);
}

// --- store files and images made by hand ----------------------------------------------------

// Files no save makes, nesting up to the limit and past it: the check and the reader agree on
// each, a file nesting 50,000 levels (an exchange file from elsewhere) is refused without a fault,
// and sections count from the root, not each from its owner.
TEST_F(HalvexNesting, HandMadeFilesAreReadAndCheckedAlikeAtAndPastTheLimit) {
  const int kHalf = kLimit / 2 + 100;  // two sections of this many levels pass the limit together
  const struct Case {
    const char* what;
    std::vector<HandSection> sections;
    bool opens, reads;
  } cases[] = {
      {"root section at the limit", {{1, 0, 0, ChainRecords(true, 1, kLimit)}}, true, true},
      {"root section past the limit", {{1, 0, 0, ChainRecords(true, 1, kLimit + 1)}}, false, false},
      {"50,000 levels", {{1, 0, 0, ChainRecords(true, 1, 50000)}}, false, false},
      {"two sections reaching the limit",
       {{1, 0, 0, ChainRecords(true, 1, kHalf, 1)},
        {std::uint64_t(1 + kHalf), 1, 1, ChainRecords(true, 2 + kHalf, kLimit - kHalf - 1)}},
       true,
       true},
      {"two sections passing the limit",
       {{1, 0, 0, ChainRecords(true, 1, kHalf, 1)},
        {std::uint64_t(1 + kHalf), 1, 1, ChainRecords(true, 2 + kHalf, kHalf)}},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "hand.Kelmws";
    WriteAll(file, StoreFile(c.sections, 200000));
    Zypevent::ClearZypevent();
    EXPECT_EQ(ZypmsgMgr_IsValid(file), c.reads);
    const std::string checked = TakeMessage();
    if (!c.reads) {
      EXPECT_NE(checked.find("nesting deeper than the 1024 levels allowed"), std::string::npos) << checked;
    }
    ZypmsgMgr* s = ZypmsgMgr::Factory(file, 0);
    EXPECT_EQ(s != nullptr, c.opens);
    if (!s) {
      EXPECT_NE(TakeMessage().find("nesting deeper than the 1024 levels allowed"), std::string::npos);
      continue;
    }
    EXPECT_EQ(s->LoadAll(), c.reads);
    if (c.reads) {
      EXPECT_EQ(s->CountNodes(), static_cast<std::uint64_t>(kLimit + 1));
      EXPECT_TRUE(s->AssertValid()) << TakeMessage();
    } else {
      EXPECT_NE(TakeMessage().find("nesting deeper"), std::string::npos);
      EXPECT_TRUE(s->AssertValid()) << TakeMessage();  // the refused section is left unread
    }
    delete s;
  }
}

// Images (messages, clipboard blocks) nesting to the limit rebuild and give back the same image;
// deeper ones, 50,000 levels among them, are refused.
TEST_F(HalvexNesting, ImagesAtTheLimitRebuildAndDeeperOnesAreRefused) {
  for (int levels : {kLimit - 1, kLimit, kLimit + 1, 50000}) {
    SCOPED_TRACE(levels);
    const std::string img = ChainImage(levels);
    QevmsgBSTR rec;
    const bool ok = rec.Rebuild(img.data(), img.size());
    EXPECT_EQ(ok, levels <= kLimit);
    if (!ok) {
      EXPECT_NE(TakeMessage().find("nesting deeper than the 1024 levels allowed"), std::string::npos);
      continue;
    }
    ASSERT_EQ(rec.PrepareZypiomage(), img.size());
    EXPECT_EQ(std::memcmp(rec.Zypiomage(), img.data(), img.size()), 0);
  }
  // built through the calls: a record's tree at the limit goes out and comes back
  QevmsgBSTR rec;
  QevmsgField deepest = Chain(rec.InitItem(16), kLimit);
  ASSERT_EQ(Qevmsg_GetDepth(deepest), kLimit);
  EXPECT_TRUE(deepest.DeclareItem(L"Deeper").IsVoid());
  Zypevent::ClearZypevent();
  const std::uint32_t size = rec.PrepareZypiomage();
  ASSERT_NE(size, 0u);
  QevmsgBSTR back;
  ASSERT_TRUE(back.Rebuild(rec.Zypiomage(), size)) << TakeMessage();
  EXPECT_TRUE(Text(back.r_root()) == Text(rec.r_root()));
}

// --- bounded stack ----------------------------------------------------------------------------

// Runs the step on a thread with a small stack: a walk whose stack use grows with the depth of
// the tree overflows it long before the limit.
void OnSmallStack(const std::function<void()>& step) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 128 * 1024);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&step)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST_F(HalvexNesting, ATreeAtTheLimitIsWalkedOnASmallStack) {
  const fs::path file = dir / "deep.hvx";
  std::string failures;
  auto check = [&](bool ok, const char* what) {
    if (!ok) failures += std::string(what) + "; ";
  };
  OnSmallStack([&] {
    ZypmsgMgr* s = ZypmsgMgr::Factory(file, 2, 2024, 0);
    QevmsgField mid = Chain(*s, kLimit / 2, true);  // sections from the middle down
    QevmsgField deepest = Chain(mid, kLimit - 1);
    deepest.r_Attr().DeclareItem(L"A", QevmsgData(1));
    check(s->Save() != 0, "save");
    check(ZypmsgMgr_IsValid(file), "check");
    QevmsgField copy = QevmsgField(*s).Clone();  // copy
    check(copy.CountNodes() == s->CountNodes(), "clone");
    check(ZypmsgField_AND(copy, *s) == 0, "compare");
    check(copy.AssertValid(), "self-check");
    check(!copy.ToText(1).empty(), "print");
    QevmsgBSTR rec;
    rec.InitItem(1).r_Desc().PushBack(copy.r_Desc().GetAt(0).r_Desc().GetAt(0));  // below the record's two levels
    const std::uint32_t size = rec.PrepareZypiomage();  // encode
    check(size != 0, "image");
    QevmsgBSTR back;
    check(back.Rebuild(rec.Zypiomage(), size), "image rebuild");  // decode
    delete s;
    ZypmsgMgr* reopened = ZypmsgMgr::Factory(file, 0);  // decode, sections on demand
    check(reopened && reopened->LoadAll(), "reopen");
    check(reopened && reopened->CountNodes() == copy.CountNodes(), "reopened nodes");
    delete reopened;  // free
  });
  EXPECT_EQ(failures, "");
  Zypevent::ClearZypevent();
}

}  // namespace
