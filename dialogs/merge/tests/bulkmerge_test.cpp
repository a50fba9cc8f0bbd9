// The bulk merge without windows: sets found by name under the two selections, days added,
// replaced field by field and kept, placeholders and shorts, properties only with "Overwrite",
// the "OHLCv" box, and a hostile source refused.
#include <gtest/gtest.h>

#include <fstream>

#include "dialogs/merge/bulkmerge.h"
#include "dialogs/merge/tests/mergestores.h"
#include "halvex/event.h"
#include "halvex/testing/damage.h"

namespace mergetest {
namespace {

using dstoretest::AddDay;
using dstoretest::Bar;
using dstoretest::BarShorts;

// Runs the merge dialog's class without a window, over a source store saved to a temporary file
// and a destination store held in memory. SetUp fills both so that each day of set A stands for
// one merge rule, and saves the source, which the dialog then opens by file name. Most tests get
// their dialog from Dialog(), select a node on each side by its Zypos, press Merge through its
// handler and read the destination back by path. The last three turn to where the source comes
// from: the stored file name, a refused file, and a file whose last save is damaged.
class BulkMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    Zypevent::ClearZypevent();
    source = tmp.dir / "src.Kelmpds";
    std::unique_ptr<ZypmsgMgr> f(ZypmsgMgr::Factory(source, 2, 2024, 0));
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a half-built
    // source.
    ASSERT_TRUE(f);
    QevmsgField root(static_cast<const QevmsgObject&>(*f));
    root.c_name(L"Prices", 0);
    QevmsgField folder = AddFolder(root, L"F");
    QevmsgField a = AddSet(folder, L"A", L"OHLCv");
    AddDay(a, Bar(20240102, 2, 2, 2, 2, 20));  // replaces
    AddDay(a, Bar(20240103, 3, 3, 3, 3, 30));  // added
    AddDay(a, Bar(20240105, 9, 9, 9, 9, 90));  // the destination's shorts stay
    dstoretest::Day placeholder = Bar(20240108, 8, 8, 8, 8, 80);
    placeholder.size = 20;  // shorter than a bar: never written
    AddDay(a, placeholder);
    a.r_Attr().DeclareItem(L"StockName", QevmsgData(L"Alpha Ltd"));
    a.r_Attr().DeclareItem(L"StockWikiURL", QevmsgData(L""));
    QevmsgField c = AddSet(root, L"C", L"$OHLCvs");
    AddDay(c, Bar(20240102, 4, 4, 4, 4, 40));
    QevmsgField lower = AddSet(root, L"b", L"OHLCv");
    AddDay(lower, Bar(20240102, 5, 5, 5, 5, 50));
    ASSERT_TRUE(f->Save());
    // Taken from this instance of the store but used after the dialog has opened the file itself,
    // so the tests count on a node's Zypos surviving the save and reopening.
    srcFolder = f->RootPath2Object(L".Prices.F").GetZypos();

    QevmsgField droot(static_cast<const QevmsgObject&>(dest));
    QevmsgField df = AddFolder(droot, L"F");
    QevmsgField da = AddSet(df, L"A", L"OHLCv");
    AddDay(da, Bar(20240102, 1, 1, 1, 1, 10));
    AddDay(da, Bar(20240104, 1, 1, 1, 1, 10));  // kept
    AddDay(da, BarShorts(20240105, 1, 1, 1, 1, 10, 777, 5));
    AddDay(da, Bar(20240108, 1, 1, 1, 1, 10));
    da.r_Attr().DeclareItem(L"StockWikiURL", QevmsgData(L"https://wiki.example/a"));
    QevmsgField dc = AddSet(droot, L"C", L"$OHLCvs");
    AddDay(dc, Bar(20240101, 1, 1, 1, 1, 1));
    QevmsgField db = AddSet(droot, L"B", L"OHLCv");
    AddDay(db, Bar(20240101, 1, 1, 1, 1, 1));
    settings = QevmsgField(L"Settings");
  }
  // The file name has to be set before OnInitDialog, which opens the source. The fixture owns the
  // dialog, so the reference holds only until dlg is assigned again.
  CZURezavBulkMergeDlg& Dialog() {
    dlg = std::make_unique<CZURezavBulkMergeDlg>(settings);
    dlg->AttachZURezavMsgMgr(&dest);
    dlg->SetFilename(source.wstring());
    dlg->OnInitDialog();
    return *dlg;
  }
  // Looks the path up in dest, the very store the dialog merges into, so results are seen without
  // saving.
  QevmsgField D(const wchar_t* path) { return QevmsgField(dest.RootPath2Object(path)); }

  // Declared first and therefore destroyed last: the directory is removed only after dlg, the last
  // member, has been destroyed.
  TempDir tmp{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  fs::path source;
  std::uint64_t srcFolder = 0;
  ZypmsgMgr dest{L"Dest"};
  QevmsgField settings;
  std::unique_ptr<CZURezavBulkMergeDlg> dlg;
};

TEST_F(BulkMerge, DaysAreAddedReplacedFieldByFieldAndKept) {
  CZURezavBulkMergeDlg& d = Dialog();
  ASSERT_TRUE(d.Source());
  EXPECT_FALSE(d.CanMerge());
  d.OnSelectedItemSource(d.Source()->GetZypos());  // the whole source
  d.OnSelectedItemDestin(dest.GetZypos());
  ASSERT_TRUE(d.CanMerge());
  EXPECT_EQ(d.OnBnClickedMerge(), 2);  // A and C; "b" is no namesake of "B"
  const QevmsgField a = D(L".Dest.F.A");
  // Source closes are 2, 3, 9 and 8, and the destination starts with 1 everywhere. So 2 is a
  // replacement, 3 an addition, and 1 a day left alone, either because the source lacks it
  // (20240104) or has only a placeholder (20240108). 20240105 takes the close 9 but keeps shorts
  // of 777, since the source bar carries none.
  struct Row {
    int date;
    double close;
    bool shorts;
  } rows[] = {{20240102, 2, false}, {20240103, 3, false}, {20240104, 1, false}, {20240105, 9, true}, {20240108, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.date);
    const dstore::Bar b = BarOf(a, r.date);
    EXPECT_EQ(b.date, r.date);
    EXPECT_EQ(b.close, r.close);
    EXPECT_EQ(b.hasShorts, r.shorts);
    if (r.shorts) { EXPECT_EQ(b.shorts, 777); }
  }
  EXPECT_EQ(BarOf(D(L".Dest.C"), 20240102).close, 4);  // a "$OHLCvs" set is found
  // Date 0 means the day is absent: the 20240102 bar of "b" did not reach "B".
  EXPECT_EQ(BarOf(D(L".Dest.B"), 20240102).date, 0);
  // without "Overwrite" the properties stay
  EXPECT_FALSE(a.r_Attr().Exists(L"DSetName"));
  // The label names the set merged last, and C comes after F.A.
  EXPECT_EQ(d.destinLabel, L".Dest.C");
}

TEST_F(BulkMerge, PropertiesOnlyWithOverwriteAndNothingWithTheBoxOff) {
  QevmsgField a = D(L".Dest.F.A");
  CZURezavBulkMergeDlg& d = Dialog();
  d.OnSelectedItemSource(srcFolder);
  d.OnSelectedItemDestin(a.GetZypos());
  d.boxes[0] = false;
  // The text of the whole set is compared, so a change to a day or a property would both show.
  const std::wstring before = a.ToText(1);
  EXPECT_EQ(d.OnBnClickedMerge(), 0);
  EXPECT_EQ(a.ToText(1), before);

  // The mark sits on the destination set, not on the source, and is added only after the run with
  // the box off. Without it the name would stay unset, as the first test shows.
  a.r_Attr().DeclareItem(L"Overwrite", QevmsgData(std::int32_t{1}));
  d.boxes[0] = true;
  EXPECT_EQ(d.OnBnClickedMerge(), 1);
  // The source's StockName arrives under another name, DSetName.
  EXPECT_EQ(std::wstring(a.r_Attr().SelectItem(L"DSetName").c_wstr()), L"Alpha Ltd");
  // an empty source value never clears the destination's
  EXPECT_EQ(std::wstring(a.r_Attr().SelectItem(L"StockWikiURL").c_wstr()), L"https://wiki.example/a");
  EXPECT_EQ(d.sourceLabel, L".Prices.F.A");
  EXPECT_EQ(d.destinLabel, L".Dest.F.A");
}

TEST_F(BulkMerge, TheFileNameIsKeptAndAnOlderLayoutMovedIn) {
  settings.r_Attr().DeclareItem(L"CZURezavBulkMergeDlg").r_Attr().DeclareItem(L"Filename", QevmsgData(source.wstring()));
  // Built directly because Dialog() sets the file name itself, which would hide whether the stored
  // one is read.
  CZURezavBulkMergeDlg d(settings);
  EXPECT_EQ(std::wstring(d.Settings().r_Desc().SelectItem(L"Filename").c_wstr()), source.wstring());
  // The constructor moves the value rather than copying it, so one place is left to read from.
  EXPECT_FALSE(d.Settings().r_Attr().Exists(L"Filename"));
  d.OnInitDialog();
  EXPECT_EQ(d.Filename(), source.wstring());
  EXPECT_TRUE(d.Source());
  d.SetFilename(L"/elsewhere.Kelmpds");
  d.OnOK();
  EXPECT_EQ(std::wstring(d.Settings().r_Desc().SelectItem(L"Filename").c_wstr()), L"/elsewhere.Kelmpds");
}

TEST_F(BulkMerge, AHostileOrUnreadableSourceIsRefusedAndNothingIsMerged) {
  {
    // The block closes this store before the dialog opens the same file.
    std::unique_ptr<ZypmsgMgr> f(ZypmsgMgr::Factory(source, 0));
    ASSERT_TRUE(f);
    QevmsgField folder(f->RootPath2Object(L".Prices.F"));
    AddSet(folder, L"a", L"OHLCv");  // beside "A": both would share one name
    ASSERT_TRUE(f->Save());
  }
  CZURezavBulkMergeDlg& d = Dialog();
  EXPECT_FALSE(d.Source());
  EXPECT_FALSE(d.CanMerge());
  // The temporary stream is destroyed at the end of the statement, so the text is on disk before
  // PopulateSource reads it.
  std::ofstream(tmp.dir / "junk.Kelmpds") << "not a store";
  d.SetFilename((tmp.dir / "junk.Kelmpds").wstring());
  EXPECT_FALSE(d.PopulateSource());
  Zypevent::ClearZypevent();
}

// A source whose last save was damaged after it was made is asked about: No opens nothing and
// leaves the file as it is; Yes takes the save before it as the source.
TEST_F(BulkMerge, ASourceWhoseLastSaveIsDamagedIsOfferedAsItsEarlierSave) {
  {
    std::unique_ptr<ZypmsgMgr> f(ZypmsgMgr::Factory(source, 0));
    ASSERT_TRUE(f);
    QevmsgField root(static_cast<const QevmsgObject&>(*f));
    // folders in sections of their own, which the later save leaves where they are: it is added
    // at the end of the file
    for (int i = 0; i < 10; ++i) {
      QevmsgField folder = AddFolder(root, (L"G" + std::to_wstring(i)).c_str());
      folder.r_Desc().SetPermissions(4, 0);
      for (int j = 0; j < 20; ++j) {
        QevmsgField set = AddSet(folder, (L"S" + std::to_wstring(j)).c_str(), L"OHLCv");
        AddDay(set, Bar(20240102, 1, 1, 1, 1, 1));
      }
    }
    ASSERT_TRUE(f->Save());
    f->AppendSaves(true);
    AddSet(QevmsgField(f->RootPath2Object(L".Prices.F")), L"Later", L"OHLCv");
    ASSERT_TRUE(f->Save());
    // Proves that the second save was appended. Had the file been rewritten whole, damaging the
    // last save would leave no earlier one to offer.
    ASSERT_LT(f->LastSaveBytes(), fs::file_size(source)) << "the later save was written whole";
  }
  const std::string damaged = hvxtest::DamageLastSave(source);
  // No has to come first: it must leave the file untouched, so that Yes meets the same damage.
  for (AskAnswer answer : {AskAnswer::No, AskAnswer::Yes}) {
    SCOPED_TRACE(static_cast<int>(answer));
    ScriptedAsker asker{answer};
    dlg = std::make_unique<CZURezavBulkMergeDlg>(settings, nullptr, &asker);
    dlg->SetFilename(source.wstring());
    dlg->OnInitDialog();
    ASSERT_EQ(asker.Asked().size(), 1u);
    EXPECT_NE(asker.Asked()[0].text.find(L"can be opened"), std::wstring::npos);
    Zypevent::ClearZypevent();
    if (answer == AskAnswer::No) {
      EXPECT_FALSE(dlg->Source());
      std::ifstream in(source, std::ios::binary);
      // Compared inside EXPECT_TRUE so that a failure doesn't print two binary files.
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == damaged) << "the file changed";
      continue;
    }
    ASSERT_TRUE(dlg->Source());
    EXPECT_TRUE(QevmsgField(dlg->Source()->RootPath2Object(L".Prices.F.A")).IsField());
    // "Later" was added only in the damaged save, so its absence, with A present, shows that the
    // earlier save was opened.
    EXPECT_TRUE(QevmsgField(dlg->Source()->RootPath2Object(L".Prices.F.Later")).IsVoid());
  }
}

}  // namespace
}  // namespace mergetest
