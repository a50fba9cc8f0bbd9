// The charts document: opening, title, the main and extra-axis data sets, the bound node, the
// advisor attachment and the restart record.
#include <optional>

#include "app/charts/tests/doc_fixture.h"

#include "app/shell/viewrequests.h"
#include "datastore/TavrinDStore.h"

using namespace chartstest;
using qvstest::StoreTest;

namespace {

// The set's bars and splits as (date, unit, o, h, l, c, volume, shorts, flag) rows.
struct Row {
  double date;
  std::uint32_t unit;
  double o, h, l, c, v, s;
  std::int32_t flag;
  // Compares the doubles exactly, without a tolerance, so two lists match only when their values
  // are identical.
  bool operator==(const Row&) const = default;
};
// Copies the values out, so the rows stay usable after the set is rebuilt or its document is gone.
std::vector<Row> Rows(GraphOHLCvsDSet* set) {
  std::vector<Row> out;
  const auto* list = set->GetOHLCvsDataset();
  for (std::size_t i = 0; i < list->GetCount(); ++i) {
    const OHLCvsDSet* r = (*list)[i];
    out.push_back({r->date, r->nPLetter, r->open, r->high, r->low, r->close, r->volume, r->shorts, r->flag});
  }
  return out;
}
// The same row layout from an extraction. shortsShare lands in the flag column, so comparing with
// a set's rows also checks that the set's flag carries that value.
std::vector<Row> Rows(const OHLCvsPeriodList& list) {
  std::vector<Row> out;
  for (const OHLCvsPeriod& p : list)
    out.push_back({p.date, static_cast<std::uint32_t>(p.unit), p.open, p.high, p.low, p.close, p.volume, p.shorts,
                   p.shortsShare});
  return out;
}
// GetNextSplit moves pos on, and the loop ends when it becomes null; a set without splits gives an
// empty list.
std::vector<std::tuple<double, std::uint32_t, std::uint32_t>> Splits(GraphOHLCvsDSet* set) {
  std::vector<std::tuple<double, std::uint32_t, std::uint32_t>> out;
  for (POSITION pos = set->EnumSplits(); pos;) {
    const OHLCvsSplit* s = set->GetNextSplit(pos);
    out.emplace_back(s->date, s->kind, s->after);
  }
  return out;
}

}  // namespace

// The workspace comes from whoever opens the document, not from the program's open one; once it
// closes the document reaches nothing.
TEST_F(DocTest, OpensInTheWorkspaceItIsGiven) {
  QevmsgField item = Item(L"Chart One", L"");
  const std::wstring path = plat::wformat(L"0|%I64i", static_cast<long long>(item.GetZypos()));
  // Without a workspace even a good path fails to open. The event is cleared afterwards so that
  // nothing from this failure is pending when the second document opens.
  CWSChartsDoc none;
  EXPECT_FALSE(none.OnOpenDocument(path.c_str()));
  EXPECT_EQ(nullptr, none.Workspace());
  Zypevent::ClearZypevent();

  CWSChartsDoc doc;
  doc.SetWorkspace(CTavrinApp::m_workspace);
  ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
  EXPECT_EQ(workspace.get(), doc.Workspace());
  storeid::Forget(workspace.get());  // as closing the workspace does
  // The workspace object is still alive here, held by the fixture. The null shows that the
  // document goes by the registration and not by a pointer of its own.
  EXPECT_EQ(nullptr, doc.Workspace());
}

// A path opens when it is a number, one separator character and the decimal position of an
// existing node, with nothing after it. The leading number may be negative and does not choose the
// item. The 20-digit case is larger than the biggest 64-bit value, 18446744073709551615, and must
// be refused, not wrapped to some other position.
TEST_F(DocTest, OpenPathsAndTitle) {
  QevmsgField item = Item(L"Chart One", L"");
  const long long pos = static_cast<long long>(item.GetZypos());
  struct Case {
    std::wstring path;
    bool opens;
  } cases[] = {
      {plat::wformat(L"0|%I64i", pos), true},
      {plat::wformat(L"99:%I64i", pos), true},   // another store number and separator: same item
      {plat::wformat(L"-5#%I64i", pos), true},
      {plat::wformat(L"1||%I64i", pos), false},  // two separators
      {plat::wformat(L"1%I64i", pos), false},    // none
      {plat::wformat(L"1|%I64ix", pos), false},
      {L"1|99999999999999999999", false},
      {L"1|987654", false},                        // no such node
  };
  for (const Case& k : cases) {
    CWSChartsDoc doc;
    doc.SetWorkspace(CTavrinApp::m_workspace);
    EXPECT_EQ(k.opens, doc.OnOpenDocument(k.path.c_str())) << plat::to_utf8(k.path);
    if (k.opens) {
      EXPECT_EQ(item.GetZypos(), doc.ItemPos());
    }
  }
  // The refused paths above may have left an event pending; the title checks start without one.
  Zypevent::ClearZypevent();

  CWSChartsDoc doc;
  doc.SetWorkspace(CTavrinApp::m_workspace);
  ASSERT_TRUE(doc.OnOpenDocument(plat::wformat(L"0|%I64i", pos).c_str()));
  EXPECT_EQ(L"Chart One", doc.GetTitle());
  // The attributes are declared after the open and still show in the title, so it is put together
  // when asked for. The two marks go before the item's name and the star for the modified flag
  // after it; the text given to SetTitle has no effect.
  item.r_Attr().DeclareItem(L"$Template");
  item.r_Attr().DeclareItem(L"$PFigure");
  doc.SetModifiedFlag();
  doc.SetTitle(L"ignored");
  EXPECT_EQ(L"\u00a7\u2051Chart One*", doc.GetTitle());
}

// Builds the main set from a paged-out data set and compares it with a direct extraction from the
// same node, then checks what the build wrote into the item and when a second build reads again.
TEST_F(DocTest, MainSetEqualsTheExtractionAndPagesIn) {
  const std::uint64_t pos = generated.sets[1];
  QevmsgField node(store->Zypos2Object(pos));
  // the split numbered as an import leaves it, then written out and dropped again
  store->PageIn(pos);
  ASSERT_EQ(1, QVStorePreprocess_OHLCvsSplits(node));
  store->PageState(node, kZypPageModified, 0);
  core->PageDatasetOut(pos, true);
  // Reset after the preparation, so that the count below belongs to the factory alone.
  core->pageIns = 0;
  // If the set were still in memory, the page-in expected from the factory would prove nothing.
  ASSERT_TRUE(store->PageState(node, 0, 0) & kZypPagedOut);
  QevmsgField item = Item(L"Chart", PathOf(pos));
  auto doc = Open(item);
  GraphLegend legend(GraphLegend::LEGEND_OHLCV);
  // A value the build has to overwrite: the check for 0 further down would pass by itself if the
  // legend started at 0.
  legend.OHLCvsratio() = 7;
  GraphOHLCvsDSet* set = doc->DSeriesDSetFactory(&legend, 0);
  ASSERT_NE(nullptr, set);
  EXPECT_GE(core->pageIns, 1);
  const std::uint32_t bits = store->PageState(node, 0, 0);
  EXPECT_TRUE(bits & kZypPageLoaded);
  EXPECT_FALSE(bits & kZypPagedOut);

  OHLCvsPeriodList expected;
  DStoreExtract_OHLCvsItems(node, expected);
  // Keeps the row comparison from passing on two empty or very short lists.
  ASSERT_GT(expected.size(), 400u);
  EXPECT_EQ(Rows(expected), Rows(set));
  // The extraction keeps splits on the periods themselves, where a zero kind means none; the set
  // keeps them in a list of its own. Collecting the non-zero ones in period order makes the two
  // comparable.
  std::vector<std::tuple<double, std::uint32_t, std::uint32_t>> splits;
  for (const OHLCvsPeriod& p : expected)
    if (p.splitKind) splits.emplace_back(p.date, p.splitKind, p.sharesAfter);
  EXPECT_FALSE(splits.empty());
  EXPECT_EQ(splits, Splits(set));
  EXPECT_EQ(1, set->GetDSetType());
  EXPECT_EQ(L"S1", set->GetOHLCvsDSetname());
  EXPECT_EQ(L"Stock 1", set->GetOHLCvsDSetdesc());
  EXPECT_EQ(0, legend.OHLCvsratio());
  // the upgraded item
  EXPECT_EQ(1u, item.r_Attr().SelectItem(L"$OHLCvsratio").c_uint());
  EXPECT_EQ(hvx::kUInt32, item.r_Attr().SelectItem(L"$OHLCvsratio").c_type());
  EXPECT_EQ(std::wstring(L"<path>"), item.r_Attr().SelectItem(L"DSetRatioPath").c_wstr());

  // no rebuild: the same set and no read; a rebuild reads again
  const int ins = core->pageIns;
  // With 0 as the second argument the set already built is returned; with 1 the data set is paged
  // in exactly once more, even though it was loaded.
  EXPECT_EQ(set, doc->DSeriesDSetFactory(&legend, 0));
  EXPECT_EQ(ins, core->pageIns);
  GraphOHLCvsDSet* again = doc->DSeriesDSetFactory(&legend, 1);
  EXPECT_EQ(ins + 1, core->pageIns);
  EXPECT_EQ(Rows(expected), Rows(again));
}

// Each case shapes an item in an older layout, opens it and builds once; afterwards all of them
// must have the same layout, with only the mode and the ratio path differing.
TEST_F(DocTest, ItemUpgrades) {
  const std::wstring path = PathOf(generated.sets[0]);
  struct Case {
    const char* what;
    std::function<void(QevmsgField&)> make;
    std::uint32_t mode;
    std::wstring ratioPath;
  } cases[] = {
      {"bare", [](QevmsgField&) {}, 1, L"<path>"},
      {"older descendants",
       [&](QevmsgField& i) {
         // Item() has already stored the path as an attribute. It is moved among the descendants
         // here, and the build must bring it back and remove the descendant.
         i.r_Attr().Delete(L"DataSetPath");
         i.r_Desc().PushBack(L"DataSetPath", QevmsgData(path));
         i.r_Desc().PushBack(L"Description", QevmsgData(L"old"));
         i.r_Desc().PushBack(L"$Template");
       },
       1, L"<path>"},
      {"older mode type and ratio key",
       [&](QevmsgField& i) {
         // The mode is stored signed here and must come out unsigned with its value 4 kept. The
         // key without the dollar sign holds the ratio path, which must move to DSetRatioPath.
         i.r_Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(std::int32_t(4)));
         i.r_Attr().DeclareItem(L"OHLCvsratio", QevmsgData(PathOf(generated.sets[2])));
       },
       4, PathOf(generated.sets[2])},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    QevmsgField item = Item(plat::wformat(L"C%i", n++).c_str(), path);
    // The item is reshaped before it is opened, so the upgrade works on what it would find in an
    // old workspace.
    k.make(item);
    auto doc = Open(item);
    ASSERT_NE(nullptr, doc->DSeriesDSetFactory(nullptr, 0));
    EXPECT_EQ(k.mode, item.r_Attr().SelectItem(L"$OHLCvsratio").c_uint());
    EXPECT_EQ(hvx::kUInt32, item.r_Attr().SelectItem(L"$OHLCvsratio").c_type());
    EXPECT_EQ(k.ratioPath, item.r_Attr().SelectItem(L"DSetRatioPath").c_wstr());
    EXPECT_FALSE(item.r_Attr().Exists(L"OHLCvsratio"));
    EXPECT_EQ(path, item.r_Attr().SelectItem(L"DataSetPath").c_wstr());
    EXPECT_FALSE(item.r_Desc().Exists(L"DataSetPath"));
    EXPECT_FALSE(item.r_Desc().Exists(L"Description"));
  }
  // The cases above only check that the older descendants are gone; this one checks that their
  // content arrived, the description's text and the template marker both becoming attributes.
  QevmsgField item = Item(L"Moved", path);
  item.r_Desc().PushBack(L"Description", QevmsgData(L"old text"));
  item.r_Desc().PushBack(L"$Template");
  // The temporary document lives to the end of this statement. The upgrade outlasts it because it
  // was written to the workspace item.
  Open(item)->DSeriesDSetFactory(nullptr, 0);
  EXPECT_EQ(std::wstring(L"old text"), item.r_Attr().SelectItem(L"Description").c_wstr());
  EXPECT_TRUE(item.r_Attr().Exists(L"$Template"));
}

// A point-and-figure item has the mode only as a ratio chart (its configuration reads the mode's
// presence as "Ratio Chart"): opening one adds none, and drops the primary-only mode an earlier
// version added, while its bars are built as before.
TEST_F(DocTest, APointAndFigureItemKeepsTheModeOnlyAsARatioChart) {
  const std::wstring p = PathOf(generated.sets[0]), s = PathOf(generated.sets[3]);
  // stored is the mode before opening and kept the one expected after the build, where an empty
  // value means no attribute. For example, a stored 1 is removed and the set is still of type 1,
  // while a stored 2 stays and gives type 2.
  const struct {
    const char* what;
    std::optional<std::uint32_t> stored, kept;
    int setType;
  } cases[] = {{"none", std::nullopt, std::nullopt, 1}, {"primary only", 1u, std::nullopt, 1}, {"ratio", 2u, 2u, 2}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QevmsgField item = Item(plat::wformat(L"PF%i", n++).c_str(), p);
    // Item() marks its items as ordinary charts; swapping the marker is what makes this one a
    // point-and-figure item.
    item.r_Attr().Delete(L"$Charts");
    item.r_Attr().DeclareItem(L"$PFigure");
    if (c.stored) item.r_Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(*c.stored));
    // Given in all three cases, so the test also shows that a ratio path without the mode does not
    // make a ratio chart.
    item.r_Attr().DeclareItem(L"DSetRatioPath", QevmsgData(s));
    auto doc = Open(item);
    GraphOHLCvsDSet* set = doc->DSeriesDSetFactory(nullptr, 0);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(c.setType, set->GetDSetType());
    EXPECT_GT(set->GetOHLCvsDataset()->GetCount(), 100u);
    QevmsgField mode = item.r_Attr().SelectItem(L"$OHLCvsratio");
    EXPECT_EQ(c.kept.has_value(), !mode.IsVoid());
    // A failed expectation does not stop the test, so the value is read only when the attribute is
    // there.
    if (c.kept && !mode.IsVoid()) {
      EXPECT_EQ(*c.kept, mode.c_uint());
    }
  }
}

// Runs modes 2 to 5 over the same two data sets. The legend takes its ratio names from the
// secondary set and joins both currencies with the primary's first.
TEST_F(DocTest, RatioAndSpreadThroughTheDocument) {
  QevmsgField secondary(store->Zypos2Object(generated.sets[3]));
  // With DSetName gone, the name has to come from StockName; both the legend and the set's
  // description are expected to show it.
  secondary.r_Attr().Delete(L"DSetName");
  secondary.r_Attr().DeclareItem(L"StockName", QevmsgData(L"Second Co"));
  secondary.r_Attr().DeclareItem(L"CurrencyCode", QevmsgData(L"EUR"));
  QevmsgField(store->Zypos2Object(generated.sets[0])).r_Attr().DeclareItem(L"CurrencyCode", QevmsgData(L"USD"));
  const std::wstring p = PathOf(generated.sets[0]), s = PathOf(generated.sets[3]);

  std::vector<Row> spread;
  for (std::uint32_t mode : {2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(mode);
    QevmsgField item = Item(plat::wformat(L"R%u", mode).c_str(), p);
    item.r_Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(mode));
    item.r_Attr().DeclareItem(L"DSetRatioPath", QevmsgData(s));
    auto doc = Open(item);
    GraphLegend legend(GraphLegend::LEGEND_OHLCV);
    GraphOHLCvsDSet* set = doc->DSeriesDSetFactory(&legend, 0);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(1, legend.OHLCvsratio());
    EXPECT_EQ(L"S3", legend.Coderatio());
    EXPECT_EQ(L"Second Co", legend.StockNameratio());
    EXPECT_EQ(L"C3", legend.Exchangeratio());
    EXPECT_EQ(L"USD:EUR", legend.Currency());
    EXPECT_EQ(L"S3", set->GetOHLCvsDSetname());
    EXPECT_EQ(L"Second Co", set->GetOHLCvsDSetdesc());
    // Mode 2 gives type 2, modes 3 and 4 give type 4, and mode 5 gives type 1 with no bars at all,
    // which is why the loop moves on early for it.
    EXPECT_EQ(mode == 2 ? 2 : mode == 5 ? 1 : 4, set->GetDSetType());
    if (mode == 5) {
      EXPECT_EQ(0u, set->GetOHLCvsDataset()->GetCount());
      continue;
    }
    EXPECT_GT(set->GetOHLCvsDataset()->GetCount(), 100u);
    // Mode 4 is compared with these rows, so 3 has to come before 4 in the list of modes.
    if (mode == 3) spread = Rows(set);
    if (mode == 4) {
      EXPECT_EQ(spread, Rows(set));  // "Indexed" is the spread
    }
  }
}

TEST_F(DocTest, FailureTexts) {
  // Flattens an event into one string: the module, then the messages, then the advice lines marked
  // "adv:", joined by bars. One comparison then covers the texts, their number and their order.
  auto lines = [](Zypevent* e) {
    std::wstring t = e->GetModule();
    for (std::uint32_t i = 0; i < e->GetMessageCount(); ++i) t += L"|" + e->GetMessage(i);
    for (std::uint32_t i = 0; i < e->GetAdviceCount(); ++i) t += L"|adv:" + e->GetAdvice(i);
    return t;
  };
  const std::wstring good = PathOf(generated.sets[0]);
  const std::wstring root = store->GetRootname();
  const std::wstring advice = L"|adv:Refer Ribbon Bar >> Attachments Tab >> Datastore Group for connecting datastore services";
  // Builds an item with the given main path, mode and ratio path and returns the text of the event
  // the build throws. The text is copied out before the event is cancelled, and a failed build
  // must leave the document without a main set.
  auto factory = [&](const std::wstring& path, std::uint32_t mode, const std::wstring& ratio) {
    QevmsgField item = Item(L"E", path);
    item.r_Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(mode));
    item.r_Attr().DeclareItem(L"DSetRatioPath", QevmsgData(ratio));
    auto doc = Open(item);
    GraphLegend legend(GraphLegend::LEGEND_OHLCV);
    try {
      doc->DSeriesDSetFactory(&legend, 0);
    } catch (Zypevent* e) {
      std::wstring t = lines(e);
      e->Cancel(false);
      EXPECT_EQ(nullptr, doc->MainDSet());
      return t;
    }
    // Reached when the build succeeds; the text matches no expected one, so a missing failure
    // shows up as a mismatch.
    return std::wstring(L"(nothing raised)");
  };
  // No item is opened on this document: DSetType needs only the workspace to resolve a path.
  CWSChartsDoc typing;
  typing.SetWorkspace(CTavrinApp::m_workspace);
  auto dsetType = [&](const std::wstring& path) {
    try {
      return std::to_wstring(typing.DSetType(path.c_str()));
    } catch (Zypevent* e) {
      std::wstring t = lines(e);
      e->Cancel(false);
      return t;
    }
  };
  // The calls run while this array is being filled, so all failures have happened before the loop
  // compares them. The first part of a path names the datastore: an unknown one gets the advice on
  // attaching it, while a missing node in a known one does not.
  struct Case {
    std::wstring got, want;
  } cases[] = {
      {factory(L".Nowhere.A.B", 1, L""),
       L"CWSChartsDoc::DSeriesDSetFactory|.Nowhere.A.B|Requested Datastore attachment[Nowhere] not loaded" + advice},
      {factory(L"." + root + L".Country0.Nope", 1, L""),
       L"CWSChartsDoc::DSeriesDSetFactory|." + root + L".Country0.Nope|Dataset does not exist in Datastore[" + root + L"]"},
      {factory(good, 2, L"." + root + L".Gone"),
       L"CWSChartsDoc::DSeriesDSetFactory|." + root + L".Gone|Ratio Dataset does not exist in Datastore[" + root + L"]"},
      {dsetType(L".Nowhere.X"),
       L"CWSChartsDoc::DSetType|.Nowhere.X|Requested Datastore attachment[Nowhere] not loaded" + advice},
      {dsetType(L"." + root + L".Nope"),
       L"CWSChartsDoc::DSetType|." + root + L".Nope|Dataset does not exist in Datastore[" + root + L"]"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.want, k.got);

  // the bound node: failures stay pending with the named value, and the answer is null
  for (const auto& [path, want] : {std::pair{std::wstring(L".Nowhere.Y"),
                                             L"CWSChartsDoc::GetOHLCvsDSet_r|Requested Datastore [Nowhere] not Attached" + advice},
                                   std::pair{L"." + root + L".Nope",
                                             L"CWSChartsDoc::GetOHLCvsDSet_r|." + root + L".Nope|Requested OHLCvs dataset does not exist in Datastore Attachment[" + root + L"]"}}) {
    auto doc = Open(Item(L"B", path));
    // GetOHLCvsDSet_r leaves its event pending instead of throwing it. Clearing first makes sure
    // that the event found below comes from this call.
    Zypevent::ClearZypevent();
    EXPECT_EQ(nullptr, doc->GetOHLCvsDSet_r());
    Zypevent* e = Zypevent::GetZypevent();
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(want, lines(e));
    EXPECT_EQ(path, std::wstring(e->GetFParam(L"strOHLCvsDSetPath").c_wstr()));
    e->Cancel(false);
  }
}

// DSetType only reads a node's marker, while the path factory fills a set and may bring the node
// up to date. The nodes added here cover no marker, the ratio marker and an older marker.
TEST_F(DocTest, DSetTypeAndPathFactory) {
  QevmsgField root(*store);
  QevmsgField plain = root.r_Desc().PushBack(L"Plain");  // neither marker nor any name
  plain.r_Attr().DeclareItem(L"Remark", QevmsgData(L"odd node"));
  QevmsgField ratio = root.r_Desc().PushBack(L"Ratio");
  ratio.r_Attr().DeclareItem(L"$RatioDSet");
  QevmsgField older = root.r_Desc().PushBack(L"Older");
  older.r_Attr().DeclareItem(L"$DSetOHLCvs");
  older.r_Attr().DeclareItem(L"IndexName", QevmsgData(L"Old Index"));
  const std::wstring r = L"." + store->GetRootname();
  CWSChartsDoc doc;
  doc.SetWorkspace(CTavrinApp::m_workspace);
  EXPECT_EQ(1, doc.DSetType(PathOf(generated.sets[0]).c_str()));
  EXPECT_EQ(2, doc.DSetType((r + L".Ratio").c_str()));
  EXPECT_EQ(0, doc.DSetType((r + L".Older").c_str()));  // older markers count 0
  EXPECT_EQ(0, doc.DSetType((r + L".Plain").c_str()));

  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"DSet");
  // A type the factory would not arrive at for this node, so that leaving it alone can be told
  // from setting it.
  set->SetDSetType(3);
  // Building from a node without a marker prints its attributes to standard output; the capture
  // looks for the odd one declared above.
  testing::internal::CaptureStdout();
  doc.DSeriesDSetFactory(set, (r + L".Plain").c_str());
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Remark"));
  EXPECT_EQ(3, set->GetDSetType());  // no marker: the type is left as it was
  set->Release();
  // Given no set, the factory makes one, which the caller releases. The type is 1 although
  // DSetType gave 0 for the same path, and the older IndexName serves as the description.
  GraphOHLCvsDSet* made = doc.DSeriesDSetFactory(nullptr, (r + L".Older").c_str());
  EXPECT_EQ(1, made->GetDSetType());
  EXPECT_EQ(L"Old Index", made->GetOHLCvsDSetdesc());
  // The upgrade is written to the store's node itself and not only to the set built from it.
  EXPECT_TRUE(older.r_Attr().Exists(L"DSetName"));
  made->Release();

  // extra axes: a missing set is marked, a present one filled
  auto axes = Open(Item(L"Axes", PathOf(generated.sets[0])));
  // A path that leads nowhere raises nothing for an extra axis: a set still comes back, with its
  // state text telling what happened.
  GraphOHLCvsDSet* missing = axes->OHLCvsDSetOpp2Factory((r + L".Gone").c_str());
  ASSERT_NE(nullptr, missing);
  EXPECT_EQ(L"DSet not found", missing->GetState());
  GraphOHLCvsDSet* adj = axes->OHLCvsDSetAdj3Factory(PathOf(generated.sets[4]).c_str());
  // The document keeps the axis set and hands out the same pointer later, so it is not released
  // here.
  EXPECT_EQ(adj, axes->AxisDSet(CWSChartsDoc::Adjacent3));
  EXPECT_EQ(L"S4", adj->GetOHLCvsDSetname());
  EXPECT_GT(adj->GetOHLCvsDataset()->GetCount(), 100u);
}

TEST_F(DocTest, BoundNodeIsKeptUntilTheNextBuild) {
  auto doc = Open(Item(L"Bound", PathOf(generated.sets[2])));
  QevmsgField* node = doc->GetOHLCvsDSet_r();
  ASSERT_NE(nullptr, node);
  EXPECT_EQ(generated.sets[2], node->GetZypos());
  const int ins = core->pageIns;
  // Asking again gives the same pointer without another page-in.
  EXPECT_EQ(node, doc->GetOHLCvsDSet_r());
  EXPECT_EQ(ins, core->pageIns);
  doc->DSeriesDSetFactory(nullptr, 0);
  // Counted after the build, which may page in itself, so the one further read belongs to the new
  // binding. The earlier node pointer is not touched again, because the build dropped it.
  const int before = core->pageIns;
  ASSERT_NE(nullptr, doc->GetOHLCvsDSet_r());
  EXPECT_EQ(before + 1, core->pageIns);  // bound anew: the build dropped it
}

// The path given names an entry in an attached scripts map; what ends up in the item and the
// document is the entry's data, the script's file path, and not the path of the entry.
TEST_F(DocTest, LocalAdvisorScript) {
  std::unique_ptr<ZypmsgMgr> map(ZypmsgMgr::Factory(tmp / "Scripts.Kelmpya", 2, 2048, 0));
  ASSERT_TRUE(map);
  map->r_Attr().DeclareItem(L"$WSAdvisors");
  QevmsgField(*map).r_Desc().PushBack(L"Trend", QevmsgData(L"/home/u/trend.py"));
  // Taken before the map is moved into the attachments, since the pointer is null from then on.
  const std::wstring root = map->GetRootname();
  CTavrinApp::m_workspace.attachments.Append(std::move(map));
  QevmsgField item = Item(L"Adv", PathOf(generated.sets[0]));
  // An earlier script is already stored, so the attachment has to replace it and not only add one.
  item.r_Attr().DeclareItem(L"EA1", QevmsgData(L"/old.py"));
  auto doc = Open(item);
  doc->AttachNewLocalAdvisorScript((L"." + root + L".Trend").c_str());
  EXPECT_EQ(std::wstring(L"/home/u/trend.py"), item.r_Attr().SelectItem(L"EA1").c_wstr());
  EXPECT_EQ(L"/home/u/trend.py", doc->AdvisorPath());
  EXPECT_EQ(L"/home/u/trend.py", doc->AdvisorPathCopy());
  // A map that is attached but lacks the entry gives a different text from a map that is not
  // attached, which is tried below.
  EXPECT_EQ(L"." + root + L".Gone|Advisor path [" + root + L"] does not exist in Python Scripts Map[." + root + L".Gone]",
            StoreTest::Raised([&] { doc->AttachNewLocalAdvisorScript((L"." + root + L".Gone").c_str()); }));
  EXPECT_NE(std::wstring::npos,
            StoreTest::Raised([&] { doc->AttachNewLocalAdvisorScript(L".NoMap.Trend"); }).find(L"attachment not found"));
}

// The entries a workspace's save writes for two open chart tabs, the second one shown.
TEST_F(DocTest, RestartRecords) {
  QevmsgField a = Item(L"A", PathOf(generated.sets[0]));
  QevmsgField b = Item(L"B", PathOf(generated.sets[1]));
  auto docA = Open(a);
  auto docB = Open(b);
  // The tab kind becomes the name of the marker attribute in the document's restart entry.
  docA->m_strTabKind = L"$COHLCvsChartView";
  docB->m_strTabKind = L"$CPFigureChartView";
  QevmsgField root(*workspace);

  docA->WriteRestartRecord(root, false);
  docB->WriteRestartRecord(root, true);
  QevmsgField restarts = root.r_Attr().SelectItem(L"Restarts");
  ASSERT_FALSE(restarts.IsVoid());
  ASSERT_EQ(2u, restarts.r_Desc().GetCount());
  // Entries are keyed by the item's position as decimal text and hold the same position as
  // unsigned 64-bit data.
  QevmsgField ea = restarts.r_Desc().SelectItem(std::to_wstring(a.GetZypos()).c_str());
  QevmsgField eb = restarts.r_Desc().SelectItem(std::to_wstring(b.GetZypos()).c_str());
  EXPECT_EQ(a.GetZypos(), ea.c_data().c_uint64());
  EXPECT_EQ(hvx::kUInt64, ea.c_type());
  EXPECT_TRUE(ea.r_Attr().Exists(L"$COHLCvsChartView"));
  EXPECT_FALSE(ea.r_Attr().Exists(L"$TabViewActive"));
  EXPECT_TRUE(eb.r_Attr().Exists(L"$CPFigureChartView"));
  // The marker of the shown tab carries the item's position too; the other entry must not have the
  // marker at all.
  EXPECT_EQ(b.GetZypos(), eb.r_Attr().SelectItem(L"$TabViewActive").c_data().c_uint64());

  // an entry written again is overwritten, not doubled
  ea.SetData(QevmsgData(std::uint64_t(1)));
  docA->WriteRestartRecord(root, false);
  EXPECT_EQ(2u, restarts.r_Desc().GetCount());
  EXPECT_EQ(a.GetZypos(), restarts.r_Desc().SelectItem(std::to_wstring(a.GetZypos()).c_str()).c_data().c_uint64());
}

// The chart's "*": an edit under its item, of the item's record or of its attributes marks it; an
// edit under another chart, of the workspace's own entries, or another chart taken out does not.
// Documents of charts side by side each see their own, whichever looks first; a clean workspace
// takes the marks away.
TEST_F(DocTest, AnEditUnderTheChartMarksItAndOneElsewhereDoesNot) {
  QevmsgField a = Item(L"A", PathOf(generated.sets[0]));
  QevmsgField b = Item(L"B", PathOf(generated.sets[1]));
  Item(L"C", PathOf(generated.sets[2]));
  // Declared before the documents open, so it belongs to the state they start from and does not
  // count as an edit.
  QevmsgField pane = a.DeclareItem(L"Pane");
  auto docA = Open(a);
  auto docB = Open(b);
  QevmsgField root(*workspace);
  // RefreshModified tells whether the mark changed, in either direction, and not whether the chart
  // is modified; the flag and the title are therefore checked as well.
  const auto unchanged = [&](const char* what) {
    EXPECT_FALSE(docA->RefreshModified()) << what;
    EXPECT_FALSE(docA->IsModified()) << what;
    EXPECT_EQ(L"A", docA->GetTitle()) << what;
  };
  unchanged("as opened");
  // Only the first document looks after this edit. The second looks several edits later and must
  // still find its own.
  QevmsgField(b.DeclareItem(L"Pane")).SetData(QevmsgData(std::int32_t(3)));
  unchanged("an edit of another chart");
  root.r_Attr().DeclareItem(L"Restarts").DeclareItem(L"7", QevmsgData(std::uint64_t(7)));
  root.DeclareItem(L"Folder").DeclareItem(L"Note");
  unchanged("edits of the workspace's own entries");
  // Chart C exists only to be removed here.
  ASSERT_EQ(1, root.r_Desc().Delete(L"C"));
  unchanged("another chart taken out");
  EXPECT_TRUE(docB->RefreshModified()) << "the other chart's edit was lost to the first look";
  EXPECT_EQ(L"B*", docB->GetTitle());

  pane.DeclareItem(L"Tool").SetData(QevmsgData(std::int32_t(4)));
  EXPECT_TRUE(docA->RefreshModified());
  EXPECT_EQ(L"A*", docA->GetTitle());
  // Saving makes the workspace clean. Both refreshes then return true because the marks go away,
  // and the titles lose their stars.
  ASSERT_TRUE(workspace->Save());
  EXPECT_TRUE(docA->RefreshModified());
  EXPECT_TRUE(docB->RefreshModified());
  EXPECT_EQ(L"A", docA->GetTitle());
  EXPECT_EQ(L"B", docB->GetTitle());
  // Both charts are unmarked again, so this edit alone has to mark the first chart and leave the
  // second as it is.
  a.r_Attr().DeclareItem(L"EA1", QevmsgData(L".Scripts.Trend"));
  EXPECT_TRUE(docA->RefreshModified()) << "an attribute of the item";
  EXPECT_FALSE(docB->RefreshModified());
}
