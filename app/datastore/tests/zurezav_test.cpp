// The rows of the data-set list tabs over a real store with its paging: cells, edits written into
// the day records and kept through flushes, the document path and the restart entries.
#include <cstring>

#include "app/datastore/tests/fixture.h"
#include "app/datastore/zurezavrows.h"
#include "app/shell/viewrequests.h"
#include "datastore/testing/dstoretest.h"
#include "halvex/testing/eventlog.h"

namespace qvstest {
namespace {

using dstoretest::Day;
using zurezav::CZURezavRows;
using zurezav::ListKind;

using hvxtest::EventLog;

class ListRows : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    pane = &NewPane();
    pane->NewQVStoreMgr(tmp / "L.Kelmqvs");
    store = pane->Store();
    QevmsgField root;
    root.Seat(*store);
    QevmsgField c(root.r_Desc().PushBack(L"C"));
    c.r_Attr().DeclareItem(L"$Country");
    c.r_Attr().DeclareItem(L"$Folder");
    market.Seat(c.r_Desc().PushBack(L"M"));
    market.r_Attr().DeclareItem(L"$Market");
    market.r_Attr().DeclareItem(L"$Folder");
    pane->MakeQVStoreFolder(c);
    pane->MakeQVStoreFolder(market);
  }
  QevmsgField NewSet(const wchar_t* name, const std::vector<Day>& days, bool index = false) {
    QevmsgField set(market.r_Desc().PushBack(name));
    set.r_Attr().DeclareItem(L"$DataSet");
    set.r_Attr().DeclareItem(index ? L"$IndexDSet" : L"$OHLCvs");
    for (const Day& d : days) dstoretest::AddDay(set, d);
    store->PageState(set, kZypPageLoaded | kZypPageModified, 0);
    return set;
  }
  // The close stored for a date, read from the set's cache file (what a reopen reads).
  double CachedClose(const QevmsgField& set, int date) {
    std::unique_ptr<ZypmsgMgr> cache(ZypmsgMgr::Factory(*pane->GetItemDiskPath(set), 0));
    if (!cache) return -1;
    dstore::Bar b;
    QevmsgField day = dstoretest::DayNode(QevmsgField(*cache), date);
    return day && dstore::ReadBar(day.c_data(), b) ? b.close : -1;
  }
  // Flush as the explorer's command does it: caches written and dropped, the store saved.
  void Flush() {
    pane->PageDatasetSave(QevmsgField(*store), 0, true);
    ASSERT_TRUE(store->Save());
  }
  int CellCol(const CZURezavRows& rows, const wchar_t* title) {
    for (std::size_t i = 0; i < rows.Cols().size(); ++i)
      if (std::wcscmp(rows.Cols()[i].title, title) == 0) return static_cast<int>(i);
    return -1;
  }

  QVStoreCore* pane = nullptr;
  ZypmsgMgr* store = nullptr;
  QevmsgField market;
};

TEST_F(ListRows, CellsOfEachKindOfRecord) {
  Day shortsNone = dstoretest::Bar(20240304, 1, 2, 0.5, 1.5, 100);  // a 44-byte record in a shorts set
  Day shortsZero = dstoretest::BarShorts(20240305, 10, 11, 9, 10.5, 2000, 0, 0);
  Day shorts = dstoretest::BarShorts(20240306, 10, 11, 9, 10.25, 3000, 1234, 457);
  Day noClose = dstoretest::Bar(20240307, 10, 11, 9, dstore::kMissing, dstore::kMissing);
  QevmsgField set = NewSet(L"BHP", {shortsNone, shortsZero, shorts, noClose});
  set.r_Attr().DeclareItem(L"$SHORTS");
  // a node "Dx" of 44 bytes is a day wherever it stands; a short "D" node and what lies below a
  // day are not
  QevmsgField month(QevmsgField(set.r_Desc().SelectObject(L"Y2024")).r_Desc().SelectObject(L"M03"));
  QevmsgField dx(month.r_Desc().PushBack(L"Dx", dstoretest::Record(dstore::Bar{20240308, 5, 6, 4, 5.5, 10})));
  dx.r_Desc().PushBack(L"D99", dstoretest::Record(dstore::Bar{20240309, 1, 1, 1, 1, 1}));
  month.r_Desc().PushBack(L"Dshort", QevmsgData::Bytes("12345678", 8));
  dstoretest::AddSplit(set, dstoretest::Split{20240306, 1, 1, 2});

  CZURezavRows rows(ListKind::OHLCvs);
  rows.Attach(store, set.GetZypos());
  rows.ReadColumns();
  ASSERT_EQ(rows.Cols().size(), 11u);
  ASSERT_EQ(rows.Refill(), 5u);
  struct Row {
    std::size_t row;
    std::vector<std::wstring> cells;  // Year .. Comments
  } expected[] = {
      {0, {L"2024", L"   3", L"   4", L"1.00", L"2.00", L"0.50", L"1.50", L"100", L"", L"", L""}},
      {1, {L"2024", L"   3", L"   5", L"10.00", L"11.00", L"9.00", L"10.50", L"2000", L"", L"", L""}},
      {2,
       {L"2024", L"   3", L"   6", L"10.00", L"11.00", L"9.00", L"10.25", L"3000", L"1234", L"4.570",
        L"Stock Split 1 to 2"}},
      {3, {L"2024", L"   3", L"   7", L"10.00", L"11.00", L"9.00", L"", L"", L"", L"", L""}},
      {4, {L"2024", L"   3", L"   8", L"5.00", L"6.00", L"4.00", L"5.50", L"10", L"", L"", L""}},
  };
  for (const Row& r : expected) {
    SCOPED_TRACE(r.row);
    for (std::size_t c = 0; c < r.cells.size(); ++c) EXPECT_EQ(rows.Cell(r.row, static_cast<int>(c)), r.cells[c]) << c;
  }

  // without "$SHORTS" nine columns; an index set five, its Index the close
  set.r_Attr().Delete(L"$SHORTS");
  rows.ReadColumns();
  EXPECT_EQ(rows.Cols().size(), 9u);
  QevmsgField index = NewSet(L"XJO", {dstoretest::Bar(20240305, 1, 2, 3, 7012.345, 0), noClose}, true);
  CZURezavRows ix(ListKind::IndexDSet);
  ix.Attach(store, index.GetZypos());
  ix.ReadColumns();
  ASSERT_EQ(ix.Cols().size(), 5u);
  ASSERT_EQ(ix.Refill(), 2u);
  EXPECT_EQ(ix.Cell(0, 3), L"7012.35");
  EXPECT_EQ(ix.Cell(1, 3), L"");
  EXPECT_EQ(ix.Cell(0, 4), L"");
}

TEST_F(ListRows, EditsWriteTheRecordAndMarkTheSet) {
  QevmsgField set = NewSet(L"BHP", {dstoretest::Bar(20240305, 10, 11, 9, 10.5, 2000)});
  ASSERT_EQ(pane->PageDatasetOut(set.GetZypos(), false), 0);  // written: the set is clean now
  store->SetModified(false);
  CZURezavRows rows(ListKind::OHLCvs);
  rows.Attach(store, set.GetZypos());
  rows.ReadColumns();
  ASSERT_EQ(rows.Refill(), 1u);
  struct Edit {
    const wchar_t* column;
    const wchar_t* text;
    const wchar_t* shown;
    double stored;  // kMissing: the missing value
  } edits[] = {
      {L"Close", L"12.5", L"12.50", 12.5},
      {L"Volume", L"1500", L"1500.00", 1500},
      {L"Open", L"abc", L"", dstore::kMissing},
      {L"High", L"  7 ", L"7.00", 7},
      {L"Low", L"1e999", L"", dstore::kMissing},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.column);
    const int col = CellCol(rows, e.column);
    ASSERT_TRUE(rows.Editable(col));
    EXPECT_EQ(rows.EndEdit(0, col, e.text), e.shown);
    EXPECT_EQ(rows.Cell(0, col), e.shown);
    dstore::Bar b;
    ASSERT_TRUE(dstore::ReadBar(rows.DayNode(0).c_data(), b));
    const double got = e.column[0] == L'C' ? b.close : e.column[0] == L'V' ? b.volume : e.column[0] == L'O' ? b.open
                                                                          : e.column[0] == L'H' ? b.high : b.low;
    EXPECT_EQ(got, e.stored);
  }
  EXPECT_TRUE(store->IsModified());
  EXPECT_TRUE(store->PageState(set, 0, 0) & kZypPageModified);
  // the volume shows its own format again after a refill
  rows.Refill();
  EXPECT_EQ(rows.Cell(0, CellCol(rows, L"Volume")), L"1500");
  for (const wchar_t* fixed : {L"Year", L"Month", L"Day", L"Comments"}) EXPECT_FALSE(rows.Editable(CellCol(rows, fixed)));

  // the index view: the index is the close; its Comments are not edited
  QevmsgField index = NewSet(L"XJO", {dstoretest::Bar(20240305, 1, 2, 3, 7000, 0)}, true);
  CZURezavRows ix(ListKind::IndexDSet);
  ix.Attach(store, index.GetZypos());
  ix.ReadColumns();
  ix.Refill();
  EXPECT_EQ(ix.EndEdit(0, 3, L"1234.5"), L"1234.50");
  dstore::Bar b;
  ASSERT_TRUE(dstore::ReadBar(ix.DayNode(0).c_data(), b));
  EXPECT_EQ(b.close, 1234.5);
  EXPECT_EQ(b.open, 1);
  EXPECT_FALSE(ix.Editable(4));
  EXPECT_EQ(ix.EndEdit(0, 4, L"a comment"), L"");
  EXPECT_EQ(ix.Cell(0, 4), L"");
}

TEST_F(ListRows, AnEditSurvivesFlushAndReopen) {
  QevmsgField set = NewSet(L"BHP", dstoretest::History({1, 20240101, 20240331}));
  Flush();  // the set is in its cache file and paged out
  ASSERT_TRUE(store->PageState(set, 0, 0) & kZypPagedOut);
  {
    CZURezavRows rows(ListKind::OHLCvs);
    rows.Attach(store, set.GetZypos());
    rows.ReadColumns();
    // a paged-out set is paged in to fill: never an empty list
    ASSERT_GT(rows.Refill(), 50u);
    const int date = rows.Row(10).bar.date;
    rows.EndEdit(10, CellCol(rows, L"Close"), L"99.25");
    Flush();
    EXPECT_EQ(CachedClose(set, date), 99.25);
  }
  const fs::path dir = pane->StoreDir();
  const std::uint64_t pos = set.GetZypos();
  pane->CloseStore(true);
  panes.clear();
  CTavrinApp::m_workspace.attachments.Clear();
  QVStoreCore& again = NewPane();
  again.OpenQVStoreMgr(dir);
  CZURezavRows rows(ListKind::OHLCvs);
  rows.Attach(again.Store(), pos);
  rows.ReadColumns();
  ASSERT_GT(rows.Refill(), 50u);
  EXPECT_EQ(rows.Cell(10, CellCol(rows, L"Close")), L"99.25");
}

TEST_F(ListRows, AFlushWhileOpenMakesTheRowsStaleAndAnEditStillLands) {
  QevmsgField set = NewSet(L"BHP", dstoretest::History({2, 20240101, 20240331}));
  CZURezavRows rows(ListKind::OHLCvs);
  int staleCalls = 0;
  rows.onStale = [&] { ++staleCalls; };
  rows.Attach(store, set.GetZypos());
  rows.ReadColumns();
  const std::size_t n = rows.Refill();
  ASSERT_GT(n, 50u);
  EXPECT_EQ(staleCalls, 0);  // its own page-in does not count
  const std::uint64_t before = rows.Row(5).pos;
  Flush();  // the days' nodes are freed
  EXPECT_TRUE(rows.Stale());
  EXPECT_EQ(staleCalls, 1);
  EXPECT_FALSE(store->IsField(before));
  const int date = rows.Row(5).bar.date;
  EXPECT_EQ(rows.EndEdit(5, CellCol(rows, L"Close"), L"42"), L"42.00");
  EXPECT_NE(rows.Row(5).pos, before);
  Flush();
  EXPECT_EQ(CachedClose(set, date), 42);
  // a refill sees the edit and is fresh again
  EXPECT_EQ(rows.Refill(), n);
  EXPECT_FALSE(rows.Stale());
  EXPECT_EQ(rows.Cell(5, CellCol(rows, L"Close")), L"42.00");
}

TEST_F(ListRows, ADayDeletedMeanwhileIsReportedNotWritten) {
  QevmsgField set = NewSet(L"BHP", {dstoretest::Bar(20240305, 1, 2, 3, 4, 5), dstoretest::Bar(20240306, 1, 2, 3, 4, 5)});
  CZURezavRows rows(ListKind::OHLCvs);
  rows.Attach(store, set.GetZypos());
  rows.ReadColumns();
  rows.Refill();
  dstoretest::DayNode(set, 20240306).Drop();
  const std::wstring text = Raised([&] { rows.EndEdit(1, CellCol(rows, L"Close"), L"9"); });
  EXPECT_NE(text.find(L"no longer in the data set"), std::wstring::npos) << S(text);
  dstore::Bar b;
  ASSERT_TRUE(dstore::ReadBar(rows.DayNode(0).c_data(), b));
  EXPECT_EQ(b.close, 4);
}

TEST_F(ListRows, DocumentPaths) {
  QevmsgField set = NewSet(L"BHP", {dstoretest::Bar(20240305, 1, 2, 3, 4, 5)});
  // a document path names its store by the store's id, never by its address
  const long long s = static_cast<long long>(storeid::Of(store));
  const long long p = static_cast<long long>(set.GetZypos());
  ZypmsgMgr* other = new ZypmsgMgr(L"Unlisted");  // a store, but not an open one
  const long long u = static_cast<long long>(storeid::Of(other));
  storeid::Forget(other);
  struct Case {
    std::wstring path;
    bool ok;
  } cases[] = {
      {plat::wformat(L"%lld:%lld", s, p), true},
      {plat::wformat(L"%lld|%lld", s, p), true},
      {plat::wformat(L"%lld:%lld", u, p), false},       // a store that is not open
      {plat::wformat(L"%lld:%lld", s + 1000, p), false},  // an id never given
      {plat::wformat(L"%lld:%lld", static_cast<long long>(reinterpret_cast<std::intptr_t>(store)), p),
       false},  // the store's address is no id
      {plat::wformat(L"%lld:%lld", s, 999999ll), false},  // no such node
      {plat::wformat(L"%lld:0", s), false},
      {plat::wformat(L"%lld:%lldx", s, p), false},
      {plat::wformat(L"%lld", s), false},
      {L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(S(c.path));
    EventLog log;
    ZypmsgMgr* got = nullptr;
    std::uint64_t pos = 1;
    EXPECT_EQ(zurezav::OpenDocPath(c.path, got, pos, L"CZURezavDoc::OnOpenDocument"), c.ok);
    EXPECT_EQ(got, c.ok ? store : nullptr);
    EXPECT_EQ(pos, c.ok ? static_cast<std::uint64_t>(p) : 0u);
    EXPECT_EQ(log.Has(L"CZURezavDoc::OnOpenDocument"), !c.ok);
  }
  delete other;
}

TEST_F(ListRows, RestartEntriesOfBothViews) {
  QevmsgField set = NewSet(L"BHP", {dstoretest::Bar(20240305, 1, 2, 3, 4, 5)});
  QevmsgField index = NewSet(L"XJO", {dstoretest::Bar(20240305, 1, 2, 3, 4, 5)}, true);
  QevmsgField root(*workspace);
  QevmsgField restarts(root.r_Attr().DeclareItem(L"Restarts"));
  // an entry of the same name from another store stays
  QevmsgField foreign(restarts.r_Desc().PushBack(std::to_wstring(set.GetZypos()).c_str(), QevmsgData(std::uint64_t{7})));
  foreign.r_Attr().DeclareItem(L"QVDStoreName", QevmsgData(L"OtherStore"));
  zurezav::RecordRestart(root, *store, set.GetZypos(), zurezav::ViewKindName(ListKind::OHLCvs), false);
  zurezav::RecordRestart(root, *store, index.GetZypos(), zurezav::ViewKindName(ListKind::IndexDSet), true);
  // recorded twice (the same tab): replaced, not doubled
  zurezav::RecordRestart(root, *store, index.GetZypos(), zurezav::ViewKindName(ListKind::IndexDSet), true);
  ASSERT_EQ(restarts.r_Desc().GetCount(), 3u);
  QevmsgField a = restarts.r_Desc().GetAt(1), b = restarts.r_Desc().GetAt(2);
  EXPECT_EQ(std::wstring(a.c_name()), std::to_wstring(set.GetZypos()) + L" (2)");
  EXPECT_EQ(a.c_data().c_uint64(), set.GetZypos());
  EXPECT_TRUE(a.r_Attr().Exists(L"$CTabViewListOHLCvs"));
  EXPECT_FALSE(a.r_Attr().Exists(L"$TabViewActive"));
  EXPECT_EQ(std::wstring(b.c_name()), std::to_wstring(index.GetZypos()));
  EXPECT_EQ(b.c_data().c_uint64(), index.GetZypos());
  EXPECT_TRUE(b.r_Attr().Exists(L"$CTabViewListIndexDSet"));
  EXPECT_EQ(QevmsgField(b.r_Attr().SelectObject(L"$TabViewActive")).c_data().c_uint64(), index.GetZypos());
  // the restore finds the store by the recorded name
  const std::wstring name = QevmsgField(b.r_Attr().SelectObject(L"QVDStoreName")).c_wstr();
  EXPECT_EQ(CTavrinApp::m_workspace.FindDStore(name.c_str()), store);
  EXPECT_EQ(QevmsgField(restarts.r_Desc().GetAt(0)).c_data().c_uint64(), 7u);
}

}  // namespace
}  // namespace qvstest
