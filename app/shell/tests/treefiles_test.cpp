// Opening a tree file whose last save cannot be read while the save before can: the user is
// asked, and only a Yes opens the earlier save, with the damaged file kept beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/shell/treefiles.h"
#include "halvex/halvex.h"
#include "halvex/testing/damage.h"

namespace fs = std::filesystem;

namespace {

// Saves a tree file twice, damages the last save and opens the result through OpenTreeFile once
// per row: answered Yes, answered No, and with no asker at all. Each row then checks how many
// questions were put, whether a store came back and what lies in the folder. FileBytes reads a
// file whole and in binary, so the copy set aside, or the file left in place, can be compared byte
// for byte with what DamageLastSave returned.
std::string FileBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(TreeFiles, ALastSaveThatCannotBeReadIsOpenedAsTheSaveBeforeOnlyAfterAYes) {
  const fs::path dir = fs::temp_directory_path() / ("treefiles-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "P.Kelmws";
  struct Row {
    const char* what;
    bool asker;
    AskAnswer answer;
    bool opened;
  } rows[] = {{"yes", true, AskAnswer::Yes, true}, {"no", true, AskAnswer::No, false}, {"no one to ask", false, {}, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Emptied for each row, or a copy set aside by the Yes row would be counted again in the No
    // row.
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    {
      std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, 2, 2024, 0));
      for (int f = 0; f < 10; ++f) {
        QevmsgField folder = s->DeclareItem((L"Folder" + std::to_wstring(f)).c_str());
        folder.r_Desc().SetPermissions(4, 0);  // a section of its own: a save adds only the one changed
        for (int i = 0; i < 20; ++i) folder.DeclareItem((L"Item" + std::to_wstring(i)).c_str());
      }
      ASSERT_TRUE(s->Save());
      // Set only after the first save, so Later, declared next, belongs to the last save alone,
      // the one that gets damaged.
      s->AppendSaves(true);
      QevmsgField(s->RootPath2Object(L".P.Folder3")).DeclareItem(L"Later");
      ASSERT_TRUE(s->Save());
    }
    const std::string bytes = hvxtest::DamageLastSave(file);

    ScriptedAsker asker;
    if (r.asker) asker.Push(r.answer);
    // Drops events left by earlier steps, so the one peeked at below comes from this opening.
    Zypevent::ClearZypevent();
    std::unique_ptr<ZypmsgMgr> s(OpenTreeFile(file, r.asker ? &asker : nullptr));
    EXPECT_EQ(asker.Asked().size(), r.asker ? 1u : 0u);
    if (r.asker) EXPECT_NE(asker.Asked()[0].text.find(L"can be opened"), std::wstring::npos);
    ASSERT_EQ(s != nullptr, r.opened);
    std::size_t aside = 0;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("P.Kelmws.damaged-", 0) == 0) {
        ++aside;
        EXPECT_TRUE(FileBytes(e.path()) == bytes);
      }
    EXPECT_EQ(aside, r.opened ? 1u : 0u);
    if (s) {
      // Item19 was in the first save and Later only in the second: finding one without the other
      // proves which save was opened.
      EXPECT_TRUE(QevmsgField(s->RootPath2Object(L".P.Folder3.Item19")).IsField());
      EXPECT_TRUE(QevmsgField(s->RootPath2Object(L".P.Folder3.Later")).IsVoid());
      continue;
    }
    EXPECT_TRUE(FileBytes(file) == bytes) << "the file stays as it is";
    const Zypevent* e = Zypevent::PeekZypevent();
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->GetMessage(0).find(file.wstring()), std::wstring::npos);
    EXPECT_EQ(e->GetHRESULT(), kZypEarlierSave);
  }
  fs::remove_all(dir);
}

}  // namespace
