// Node kinds, disk paths and the name check, mapped folders, kind tests, type texts, ancestry and
// the folder sort groups.
#include "app/datastore/tests/fixture.h"

namespace qvstest {
namespace {

// Holds one store in one pane for a test. Nodes are declared straight into the store's tree, so
// their markers and ancestors decide the answers, while folders and files exist on disk only where
// a test or a called method makes them.
class Layout : public StoreTest {
 protected:
  // The base setup has to run first: it makes tmp and the workspace store that the pane is built
  // on. root can be seated only once NewQVStoreMgr has given the pane a store.
  void SetUp() override {
    StoreTest::SetUp();
    dir = tmp / "My.Data.Kelmqvs";
    pane = &NewPane();
    pane->NewQVStoreMgr(dir);
    root.Seat(*pane->Store());
  }
  // Appends a child below parent and declares the markers as attributes on it. An empty marker
  // list gives a plain node, as used for years, months and days. Nothing is created on disk.
  QevmsgField Add(QevmsgField parent, const wchar_t* name, std::initializer_list<const wchar_t*> markers) {
    QevmsgField n(parent.r_Desc().PushBack(name));
    for (const wchar_t* m : markers) n.r_Attr().DeclareItem(m);
    return n;
  }
  // Carries the node's position, not the node, so the item goes stale once the node is dropped.
  // The false says that this is not the root item.
  QVStoreItem Item(const QevmsgObject& n) const { return QVStoreItem{n.GetZypos(), false}; }
  fs::path dir;
  QVStoreCore* pane = nullptr;
  QevmsgField root;
};

// A path is the chain of ancestors, with an extension chosen by each one's kind: S1 in F1 in M1 in
// C1 gives C1.Kelmcountry/M1.Kelmmarket/F1.Kelmfolder/S1.KelmOHLCvs. A trade set, a year inside a
// data set and a misplaced country give no path.
TEST_F(Layout, EveryKindMapsToItsDirectoryOrCacheFileAndOthersToNoPath) {
  QevmsgField c1 = Add(root, L"C1", {L"$Country", L"$Folder"});
  QevmsgField m1 = Add(c1, L"M1", {L"$Market", L"$Folder"});
  QevmsgField f1 = Add(m1, L"F1", {L"$Folder"});
  QevmsgField f2 = Add(f1, L"F2", {L"$Folder"});
  QevmsgField s1 = Add(f1, L"S1", {L"$DataSet", L"$OHLCvs"});
  QevmsgField n1 = Add(c1, L"N1", {L"$Markup", L"$Folder"});
  QevmsgField t1 = Add(n1, L"T1", {L"$TimeSet"});
  QevmsgField e2 = Add(root, L"E2", {L"$EventSet"});
  QevmsgField i1 = Add(root, L"I1", {L"$IndexDSet"});
  QevmsgField sh = Add(f2, L"Sh", {L"$ShadeSet"});
  QevmsgField trade = Add(m1, L"Trades", {L"$TradeSet"});
  QevmsgField year = Add(s1, L"Y2024", {});
  // A $Root node maps to the fixed folder Root.Kelmqvs; its own name, Legacy, does not appear in
  // the path.
  QevmsgField old = Add(root, L"Legacy", {L"$Root"});
  QevmsgField oc = Add(old, L"OC", {L"$Country", L"$Folder"});
  QevmsgField misplaced = Add(s1, L"C9", {L"$Country", L"$Folder"});  // a country inside a data set
  struct Row {
    QevmsgField node;
    const char* want;  // below the store directory; "" the directory itself; null no path
  } rows[] = {
      {root, ""},
      {c1, "C1.Kelmcountry"},
      {f2, "C1.Kelmcountry/M1.Kelmmarket/F1.Kelmfolder/F2.Kelmfolder"},
      {s1, "C1.Kelmcountry/M1.Kelmmarket/F1.Kelmfolder/S1.KelmOHLCvs"},
      {t1, "C1.Kelmcountry/N1.Kelmmarkup/T1.KelmTimes"},
      {e2, "E2.KelmEvents"},
      {i1, "I1.QVIndexDSet"},
      {sh, "C1.Kelmcountry/M1.Kelmmarket/F1.Kelmfolder/F2.Kelmfolder/Sh.KelmShades"},
      {old, "Root.Kelmqvs"},
      {oc, "Root.Kelmqvs/OC.Kelmcountry"},
      {trade, nullptr},
      {year, nullptr},
      {misplaced, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(S(r.node.c_name()));
    std::optional<fs::path> p = pane->GetItemDiskPath(r.node);
    if (!r.want) {
      // The streamed text is evaluated only when the expectation fails, which is when p holds a
      // path, so the dereference never meets an empty optional.
      EXPECT_FALSE(p) << p->string();
      continue;
    }
    ASSERT_TRUE(p);
    // The empty case compares with dir itself, because dir / "" would add a trailing separator and
    // compare unequal.
    EXPECT_EQ(*p, *r.want ? dir / r.want : dir);
  }
}

TEST_F(Layout, HostileNamesAreRefusedWhereverTheyStandOnThePath) {
  // The explicit length 3 keeps the NUL and the letter after it in the string. The 201 characters
  // stand one above the longest accepted name, which is tested with 200 further down.
  const std::wstring hostile[] = {L"", L".", L"..", L"a/b", L"a\\b", std::wstring(L"a\0b", 3), L"tab\there",
                                  L"bell\x7f", L" lead", L"trail ", L"dot.", std::wstring(201, L'x')};
  for (const std::wstring& name : hostile) {
    SCOPED_TRACE(S(name));
    EXPECT_FALSE(qvs::IsSafePathName(name));
    if (name.find(L'\0') != std::wstring::npos) continue;  // node names stop at a NUL
    QevmsgField m = Add(Add(root, L"C", {L"$Country", L"$Folder"}), L"M", {L"$Market", L"$Folder"});
    // The name is tried first on the data set itself and then on a market above a well-named set,
    // so a check of the last path element alone would not pass.
    QevmsgField as_set = Add(m, L"x", {L"$OHLCvs"});
    as_set.c_name(name.c_str(), 0);
    EXPECT_NE(Raised([&] { pane->GetItemDiskPath(as_set); }).find(L"cannot name"), std::wstring::npos);
    QevmsgField as_market = Add(root, L"y", {L"$Market", L"$Folder"});
    as_market.c_name(name.c_str(), 0);
    QevmsgField below = Add(as_market, L"S", {L"$OHLCvs"});
    EXPECT_NE(Raised([&] { pane->GetItemDiskPath(below); }).find(L"cannot name"), std::wstring::npos);
    // Unlike GetItemDiskPath, which throws, this call reports a refused name by a null result and
    // leaves an event to be fetched with GetZypevent.
    EXPECT_EQ(pane->MakeOHLCvZypmsgMgr(m, name.c_str()), nullptr);
    ZypSafePtr<Zypevent> e(Zypevent::GetZypevent());
    EXPECT_TRUE(e);
  }
  // Dots and spaces are refused at the end of a name but accepted inside it, and letters outside
  // ASCII are accepted too.
  for (const std::wstring& fine : {std::wstring(L"My.Data"), std::wstring(L"a b"), std::wstring(L"Ünïcødé"),
                                   std::wstring(L"x"), std::wstring(200, L'y')})
    EXPECT_TRUE(qvs::IsSafePathName(fine)) << S(fine);
}

TEST_F(Layout, MappedFoldersAreMadeInsideTheStoreOnly) {
  QevmsgField old = Add(root, L"Legacy", {L"$Root"});
  QevmsgField oc = Add(old, L"OC", {L"$Country", L"$Folder"});
  // The test makes this folder by hand because MakeQVStoreFolder does not make one for a $Root
  // node; without it the country below would have no parent folder.
  fs::create_directory(dir / "Root.Kelmqvs");
  pane->MakeQVStoreFolder(old);  // never made by us, but a country below it is
  pane->MakeQVStoreFolder(oc);
  EXPECT_TRUE(fs::is_directory(dir / "Root.Kelmqvs" / "OC.Kelmcountry"));
  fs::remove_all(dir / "Root.Kelmqvs");
  pane->MakeQVStoreFolder(old);
  EXPECT_FALSE(fs::exists(dir / "Root.Kelmqvs"));

  QevmsgField c = Add(root, L"C", {L"$Country", L"$Folder"});
  QevmsgField m = Add(c, L"M", {L"$Market", L"$Folder"});
  QevmsgField s = Add(m, L"S", {L"$OHLCvs"});
  // the parent must exist: one level at a time, with the kind's text
  EXPECT_EQ(Raised([&] { pane->MakeQVStoreFolder(m); }), L"Failed to create Datastore mapped cache Market folder|" +
                                                              plat::from_utf8((dir / "C.Kelmcountry/M.Kelmmarket").string()));
  pane->MakeQVStoreFolder(c);
  pane->MakeQVStoreFolder(m);
  pane->MakeQVStoreFolder(m);  // existing: nothing
  pane->MakeQVStoreFolder(s);  // a data set: nothing
  EXPECT_TRUE(fs::is_directory(dir / "C.Kelmcountry/M.Kelmmarket"));
  EXPECT_FALSE(fs::exists(dir / "C.Kelmcountry/M.Kelmmarket/S.KelmOHLCvs"));

  // a country folder that is a link to a folder outside the store
  fs::create_directory(tmp / "outside");
  // The link bears the very name that node L maps to, so the path looks as if it lies in the store
  // and only following the link shows that it leads out.
  fs::create_directory_symlink(tmp / "outside", dir / "L.Kelmcountry");
  QevmsgField l = Add(root, L"L", {L"$Country", L"$Folder"});
  QevmsgField lm = Add(l, L"LM", {L"$Market", L"$Folder"});
  EXPECT_NE(Raised([&] { pane->MakeQVStoreFolder(lm); }).find(L"outside the store"), std::wstring::npos);
  EXPECT_TRUE(fs::is_empty(tmp / "outside"));
  EXPECT_EQ(pane->MakeOHLCvZypmsgMgr(lm, L"S"), nullptr);
  // The failed call above left its event pending; it is removed here so that it does not linger
  // into the calls that follow.
  delete Zypevent::GetZypevent();
  QevmsgField ls = Add(lm, L"S", {L"$OHLCvs"});
  // The set is marked loaded and modified so that paging out has something to write. The loaded
  // mark is taken off again before paging in, so that there is something to read.
  pane->Store()->PageState(ls, kZypPageModified | kZypPageLoaded, 0);
  EXPECT_NE(Raised([&] { pane->PageDatasetOut(ls.GetZypos(), true); }).find(L"outside the store"), std::wstring::npos);
  pane->Store()->PageState(ls, 0, kZypPageLoaded);
  EXPECT_NE(Raised([&] { pane->PageDatasetIn(ls.GetZypos()); }).find(L"outside the store"), std::wstring::npos);
  EXPECT_TRUE(fs::is_empty(tmp / "outside"));
  // The store folder does not count as inside itself.
  EXPECT_FALSE(qvs::IsInsideStore(dir, dir));
  // The sibling's name begins with the store's full name, so a bare comparison of leading
  // characters would wrongly accept it.
  EXPECT_FALSE(qvs::IsInsideStore(dir, dir / ".." / "My.Data.Kelmqvs2"));
  // A path need not exist to count as inside.
  EXPECT_TRUE(qvs::IsInsideStore(dir, dir / "C.Kelmcountry" / "new"));
}

// The quick answer of the checks: plain names below the store with no link on the way, or no
// answer (the full checks follow links).
TEST_F(Layout, APathIsPlainBelowTheStoreOnlyWithNoLinkOnTheWay) {
  fs::create_directories(dir / "C.Kelmcountry" / "M.Kelmmarket");
  fs::create_directory(tmp / "outside");
  fs::create_directory_symlink(tmp / "outside", dir / "L.Kelmcountry");
  // This link stays within the store and still makes a path not plain, so a false answer means
  // only that the quick check cannot decide, not that the path is outside.
  fs::create_directory_symlink(dir / "C.Kelmcountry", dir / "C.Kelmcountry" / "Back.Kelmmarket");
  const fs::path slash = dir.string() + "/";  // a store folder given with a trailing separator
  // One call and its expected answers; exists is compared only for rows that are plain.
  struct Row {
    fs::path store, path;
    bool plain, exists;
  } rows[] = {
      {dir, dir / "C.Kelmcountry" / "M.Kelmmarket", true, true},
      {slash, dir / "C.Kelmcountry" / "M.Kelmmarket", true, true},
      {dir, dir / "C.Kelmcountry" / "new" / "S.KelmOHLCvs", true, false},
      {dir, dir / "L.Kelmcountry" / "LM", false, false},
      {slash, dir / "L.Kelmcountry" / "LM", false, false},
      {dir, dir / "C.Kelmcountry" / "Back.Kelmmarket" / "M.Kelmmarket", false, false},
      {dir, dir / ".." / "outside", false, false},
      {dir, dir / "C.Kelmcountry" / "." / "M.Kelmmarket", false, false},
      {dir, dir, false, false},
      {dir, tmp / "outside" / "S.KelmOHLCvs", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.store.string() + " " + r.path.string());
    // Starts as the opposite of the expected value, so a call that never writes it fails the
    // comparison.
    bool exists = !r.exists;
    EXPECT_EQ(qvs::PlainBelowStore(r.store, r.path, &exists), r.plain);
    if (r.plain) { EXPECT_EQ(exists, r.exists); }
    // plain is never said of a path the full check finds outside
    if (r.plain) { EXPECT_TRUE(qvs::IsInsideStore(r.store, r.path)); }
  }
}

TEST_F(Layout, AFileSpelledInAnotherCaseIsFoundAndRenamed) {
  QevmsgField c = Add(root, L"C", {L"$Country", L"$Folder"});
  QevmsgField n = Add(c, L"N", {L"$Markup", L"$Folder"});
  QevmsgField t = Add(n, L"T", {L"$TimeSet"});
  // The country folder and the file's extension differ in case from the wanted path while the
  // markup folder already matches, so both a folder and a file have to be renamed.
  fs::create_directories(dir / "c.KELMCOUNTRY" / "N.Kelmmarkup");
  std::ofstream(dir / "c.KELMCOUNTRY" / "N.Kelmmarkup" / "T.Kelmtimes") << "x";
  fs::path want = dir / "C.Kelmcountry/N.Kelmmarkup/T.KelmTimes";
  // MatchOnDisk takes the path wanted by the tree, renames what it finds under another spelling
  // and answers the wanted path.
  EXPECT_EQ(qvs::MatchOnDisk(dir, *pane->GetItemDiskPath(t)), want);
  EXPECT_TRUE(fs::exists(want));
  EXPECT_FALSE(fs::exists(dir / "c.KELMCOUNTRY"));
  // With no match in any case the path comes back unchanged.
  EXPECT_EQ(qvs::MatchOnDisk(dir, dir / "none.KelmTimes"), dir / "none.KelmTimes");
}

TEST_F(Layout, KindTestsAndTypeTexts) {
  QevmsgField c = Add(root, L"C", {L"$Country", L"$Folder"});
  QevmsgField m = Add(c, L"M", {L"$Market", L"$Folder"});
  QevmsgField f = Add(m, L"F", {L"$Folder"});
  QevmsgField s = Add(f, L"S", {L"$DataSet", L"$OHLCv"});  // an older marker
  QevmsgField y = Add(s, L"Y2024", {});
  QevmsgField mo = Add(y, L"M07", {});
  QevmsgField d = Add(mo, L"D31", {});
  // Day names need two digits: D31 passes the day test below and D7 does not.
  QevmsgField bad = Add(mo, L"D7", {});
  // Like $OHLCv above, this marker is replaced by a newer one, $IndexDSet, when the kind test
  // meets it.
  QevmsgField idx = Add(root, L"I", {L"$DSetIndex"});
  QevmsgField iy = Add(idx, L"Y2020", {});
  QevmsgField n = Add(c, L"N", {L"$Markup", L"$Folder"});
  QevmsgField ev = Add(n, L"E", {L"$EventSet", L"Event"});
  QevmsgField tm = Add(n, L"T", {L"$TimeSet", L"Times"});
  QevmsgField sh = Add(n, L"H", {L"$ShadeSet"});
  QevmsgField tr = Add(m, L"R", {L"$TradeSet"});
  QVStoreCore& p = *pane;
  // The test itself rewrites the marker, so this call has to come before the two attribute checks.
  // It answers the position of the set, with 0 for no match.
  EXPECT_EQ(p.IsOHLCvsItem(Item(s)), s.GetZypos());
  EXPECT_TRUE(s.r_Attr().Exists(L"$OHLCvs"));
  EXPECT_FALSE(s.r_Attr().Exists(L"$OHLCv")) << "upgraded";
  // With true the search climbs through the ancestors: D31, M07, Y2024, then S, whose position is
  // answered. With false only D31 itself is looked at.
  EXPECT_EQ(p.IsOHLCvsItem(Item(d), true), s.GetZypos());
  EXPECT_EQ(p.IsOHLCvsItem(Item(d), false), 0u);
  EXPECT_EQ(p.IsIndexDSetItem(Item(idx)), idx.GetZypos());
  EXPECT_TRUE(idx.r_Attr().Exists(L"$IndexDSet"));
  EXPECT_TRUE(p.IsCountryItem(Item(c)));
  EXPECT_TRUE(p.IsMarketItem(Item(d), true));
  EXPECT_FALSE(p.IsMarketItem(Item(d), false));
  EXPECT_TRUE(p.IsMarkupItem(Item(ev), true));
  EXPECT_TRUE(p.IsTradeSetItem(Item(tr)));
  EXPECT_TRUE(p.IsSetItem(Item(ev)) && p.IsSetItem(Item(tm)) && p.IsSetItem(Item(sh)));
  EXPECT_FALSE(p.IsSetItem(Item(s)));
  EXPECT_TRUE(p.IsYearItem(Item(y)) && p.IsMonthItem(Item(mo)) && p.IsDayItem(Item(d)));
  EXPECT_FALSE(p.IsDayItem(Item(bad)) || p.IsYearItem(Item(mo)) || p.IsMonthItem(Item(y)));
  // Years below an index set count as well, not just those below an OHLCvs set.
  EXPECT_TRUE(p.IsPeriodItem(Item(iy), L'Y'));
  EXPECT_TRUE(p.IsPeriodItem(Item(d), L'D'));
  EXPECT_FALSE(p.IsPeriodItem(Item(d), L'W'));
  EXPECT_TRUE(p.IsFolderItem(Item(f)) && p.IsFolderItem(Item(c)) && p.IsFolderItem(Item(n)));

  // every test is false for the root item, a 0 position and a deleted node
  const std::uint64_t gone = f.GetZypos();
  // The position is saved before the drop, giving an item that points at a node no longer there.
  // rootItem has a valid position but carries the root flag.
  const QVStoreItem dead{gone, false}, zero{0, false}, rootItem{root.GetZypos(), true};
  QevmsgField(f).Drop();
  // The third item has the position of a real country; the root flag alone must turn the answers
  // false.
  for (const QVStoreItem& it : {dead, zero, QVStoreItem{c.GetZypos(), true}}) {
    EXPECT_FALSE(p.IsCountryItem(it) || p.IsMarketItem(it, true) || p.IsMarkupItem(it, true) ||
                 p.IsOHLCvsItem(it, true) || p.IsIndexDSetItem(it, true) || p.IsSetItem(it) ||
                 p.IsTradeSetItem(it) || p.IsYearItem(it) || p.IsDayItem(it) || p.IsPeriodItem(it, L'D') ||
                 p.IsFolderItem(it));
  }
  // The texts are coarser than the kind tests: a country reads as Folder, and a shade set reads as
  // Unknown although IsSetItem accepts it.
  struct Text {
    QVStoreItem item;
    const wchar_t* want;
  } texts[] = {{dead, L"NULL"}, {zero, L"NULL"}, {rootItem, L"Root"}, {Item(c), L"Folder"},
               {Item(tr), L"Unknown"}, {Item(ev), L"Events"}, {Item(tm), L"Times"}, {Item(sh), L"Unknown"}};
  for (const Text& t : texts) EXPECT_EQ(p.GetItemTypeText(t.item), t.want) << S(t.want);
  // A pane that has opened no store answers NULL and false even for a position that is valid in
  // another pane.
  QVStoreCore detached(asker, CTavrinApp::m_workspace);
  EXPECT_EQ(detached.GetItemTypeText(Item(c)), L"NULL");
  EXPECT_FALSE(detached.IsCountryItem(Item(c)));
}

TEST_F(Layout, AncestryAndSortGroups) {
  QevmsgField c = Add(root, L"C", {L"$Country", L"$Folder"});
  QevmsgField m = Add(c, L"M", {L"$Market", L"$Folder"});
  QevmsgField s = Add(m, L"S", {L"$OHLCvs"});
  QevmsgField d = Add(Add(s, L"Y2024", {}), L"M01", {});
  // The search starts at the node itself, so the day and the set both lead to S, while a market
  // above the set raises an event.
  EXPECT_EQ(QVStoreView_GetParentOHLCvs(d).GetZypos(), s.GetZypos());
  EXPECT_EQ(QVStoreView_GetParentOHLCvs(s).GetZypos(), s.GetZypos());
  EXPECT_EQ(Raised([&] { QVStoreView_GetParentOHLCvs(m); }), L"Item has no OHLCvs parent");
  // Despite its name this answers the ImportFormats node below the country, declaring it on first
  // use; the second call from C finds the same node.
  QevmsgField formats = QVStoreView_GetParentCountry(d);
  EXPECT_STREQ(formats.c_name(), L"ImportFormats");
  EXPECT_EQ(formats.GetParent().GetZypos(), c.GetZypos());
  EXPECT_EQ(QVStoreView_GetParentCountry(c).GetZypos(), formats.GetZypos()) << "declared once";
  EXPECT_EQ(Raised([&] { QVStoreView_GetParentCountry(root); }), L"Item has no Country parent");

  std::uint32_t bits = 0;
  std::vector<std::wstring> groups;
  // M has no DSort yet, so the call declares the default 17, which is 16 + 1. The 16 brings in the
  // $Folder group; the 1 adds no group, as the last case shows.
  ASSERT_TRUE(pane->Sort4Folder(Item(m), bits, groups));
  EXPECT_EQ(bits, 17u);
  EXPECT_EQ(m.r_Attr().SelectItem(L"DSort").c_uint(), 17u) << "declared with the default";
  EXPECT_EQ(groups, std::vector<std::wstring>{L"$Folder"});
  // 0x21 is 32 + 1. Here the single bit 32 yields eight groups, so groups do not correspond one to
  // one with bits.
  root.r_Attr().DeclareItem(L"DSort", QevmsgData(std::uint32_t{0x21}), 1);
  ASSERT_TRUE(pane->Sort4Folder(QVStoreItem{root.GetZypos(), true}, bits, groups));
  EXPECT_EQ(groups.size(), 8u);
  EXPECT_EQ(groups[1], L"$OHLCvs");
  // This replaces the 17 that the first call declared. With no group bit left the list is not
  // empty but holds one placeholder name.
  m.r_Attr().DeclareItem(L"DSort", QevmsgData(std::uint32_t{1}), 1);
  ASSERT_TRUE(pane->Sort4Folder(Item(m), bits, groups));
  EXPECT_EQ(groups, std::vector<std::wstring>{L"$N0th1ng$"});
  EXPECT_FALSE(pane->Sort4Folder(Item(s), bits, groups)) << "not a folder";
}

}  // namespace
}  // namespace qvstest
