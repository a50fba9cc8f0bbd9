// The import's save into a store whose data sets page in and out of their cache files.
#include <cstdio>
#include <memory>

#include "app/datastore/tests/fixture.h"
#include "datastore/testing/dstoretest.h"
#include "dialogs/import/importmodel.h"

namespace {

using qvstest::StoreTest;

// Walks the set and keeps the date of each entry whose name begins with D and whose data reads as
// a bar. The dates come back in the order of the walk, so the comparisons below check the order of
// the stored days as well as their presence.
std::vector<int> DatesOf(const QevmsgField& set) {
  std::vector<int> out;
  ZypmsgRecurs walk(set, false);
  while (walk.Next()) {
    dstore::Bar b;
    if (walk.c_name()[0] == L'D' && dstore::ReadBar(walk.c_data(), b)) out.push_back(b.date);
  }
  return out;
}

class ImportIntoStore : public StoreTest {};

TEST_F(ImportIntoStore, PagedOutSetIsPagedOutAgainAndItsCacheHoldsTheBars) {
  QVStoreCore& pane = NewPane();
  pane.NewQVStoreMgr(tmp / "P.Kelmqvs");
  ZypmsgMgr* store = pane.Store();
  QevmsgField root;
  root.Seat(*store);
  QevmsgField country(root.r_Desc().PushBack(L"AU"));
  country.r_Attr().DeclareItem(L"$Country");
  country.r_Attr().DeclareItem(L"$Folder");
  QevmsgField market(country.r_Desc().PushBack(L"ASX"));
  market.r_Attr().DeclareItem(L"$Market");
  market.r_Attr().DeclareItem(L"$Folder");
  pane.MakeQVStoreFolder(country);
  pane.MakeQVStoreFolder(market);
  QevmsgField set(market.r_Desc().PushBack(L"BHP"));
  set.r_Attr().DeclareItem(L"$DataSet");
  set.r_Attr().DeclareItem(L"$OHLCvs");
  dstoretest::AddDay(set, dstoretest::Bar(20240102, 1, 2, 0.5, 1.5, 100));
  dstoretest::AddDay(set, dstoretest::Bar(20240105, 1, 2, 0.5, 1.5, 100));
  store->PageState(set, kZypPageLoaded | kZypPageModified, 0);
  // The position is taken while the set is still paged in. After the save the set is looked up
  // again by this position, not through the variable held from before.
  const std::uint64_t pos = set.GetZypos();
  ASSERT_EQ(pane.PageDatasetOut(pos, true), 0);
  ASSERT_NE(store->PageState(set, 0, 0) & kZypPagedOut, 0u);

  const fs::path file = tmp / "bhp.txt";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    // The rows are out of date order on purpose: 3 January falls between the two stored days and
    // 29 December before both, so the save has to insert at two different places.
    std::fputs("BHP,240103,45.10,45.80,44.90,45.50,1234567\nBHP,231229,44.00,45.00,43.90,44.50,7654321\n", f);
    std::fclose(f);
  }
  QVStoreParseOHLCvDSetModel m(store);
  m.Prepare4Period(set);
  m.OnInitDialog();
  m.OnCboSelChangeImportFormat(m.FindChoice(L"Metastock-TXT"));
  m.SetImportPath(plat::from_utf8(file.string()));
  m.OnBnClickedParse();
  ASSERT_EQ(m.ParsedRows(), 2);
  m.OnBnClickedSave();
  EXPECT_EQ(m.BarsUpdated(), 2);

  QevmsgObject node = store->Zypos2Object(pos);
  std::uint32_t bits = store->PageState(node, 0, 0);
  EXPECT_NE(bits & kZypPagedOut, 0u);
  // The cache file is opened as a store of its own, so the dates read from it come from what the
  // save wrote to disk and not from the pane's store in memory.
  std::unique_ptr<ZypmsgMgr> cache(ZypmsgMgr::Factory(*pane.GetItemDiskPath(QevmsgField(node)), 0));
  ASSERT_TRUE(cache);
  EXPECT_EQ(DatesOf(QevmsgField(*cache)), (std::vector<int>{20231229, 20240102, 20240103, 20240105}));
  // Paged in again, the set holds the same.
  ASSERT_GE(store->PageIn(pos), 0);
  EXPECT_EQ(DatesOf(QevmsgField(store->Zypos2Object(pos))), (std::vector<int>{20231229, 20240102, 20240103, 20240105}));
}

}  // namespace
