// The scanner without windows over a generated data store: real scan scripts through the embedded
// interpreter, the walk and its paging, the result list, the scan charts and ZyScanner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "app/datastore/generator.h"
#include "app/datastore/qvstore.h"
#include "app/scripting/scanview.h"
#include "app/scripting/tests/zyfixture.h"
#include "app/shell/tavrinapp.h"
#include "charts/controls/chartctrl.h"
#include "charts/model/ohlcvsdset.h"
#include "datastore/TavrinDStore.h"
#include "datastore/splitwalk.h"
#include "datastore/testing/dstoretest.h"
#include "halvex/testing/eventlog.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "uihelpers/asker.h"

namespace fs = std::filesystem;

namespace {

// Goes through UTF-8, so a path with characters outside ASCII gives the same wide text on each
// call. Tests compare script paths as strings built this way.
std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }

// A record of the host's calls.
struct Host : ScanViewHost {
  // Keeps the last request only, so a test sees whether the timer was left on, not how often it
  // was switched.
  void ScanTimer(bool on) override { timer = on; }
  void ScanPostRewind() override { ++rewinds; }
  void ScanCloseFrame() override { ++closes; }
  void ScanPostChartItem(std::uint64_t pos) override { posted.push_back(pos); }
  // The path is recorded before the answer is given, so a refusal leaves its trace in asked as
  // well. Setting confirm to false makes the host refuse.
  bool ScanConfirmScript(QevmsgField&, const std::wstring& path) override {
    asked.push_back(path);
    return confirm;
  }
  bool timer = false, confirm = true;
  int rewinds = 0, closes = 0;
  std::vector<std::uint64_t> posted;
  std::vector<std::wstring> asked;
};

// Every file under a folder with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Files(const fs::path& dir) {
  // The map is keyed by path, so two snapshots compare equal whatever order the directory is read
  // in, and differ as soon as a file is added, removed, resized or rewritten. Lock files are left
  // out of the comparison.
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() != ".lock")
      out[e.path().string()] = {e.file_size(), e.last_write_time()};
  return out;
}

// Fixture that builds a workspace, a generated market store and one scanner item anew for each
// test. Open puts a script, a document and a view on that item; StepAll drives the view as the
// step button would. Set, Periods and Closes read the store directly, without the interpreter, and
// so supply the expected values. The store and the workspace are reached through the global
// CTavrinApp::m_workspace, so two fixtures cannot live in one process at the same time.
class ScanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zytest::RegisterModules();
  }
  void SetUp() override {
    // Prefers the memory-backed folder when it is writable, which keeps the many small store files
    // off the disk.
    const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    // The process id and the test name keep test processes that run side by side out of each
    // other's folders.
    tmp = base / ("scan80-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so a folder left by an aborted run is cleared first.
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    workspace.reset(ZypmsgMgr::Factory(tmp / "ws.Kelmws", 2, 2024, 0));
    ASSERT_TRUE(workspace);
    // The global holds a plain pointer while the unique_ptr keeps ownership, so TearDown has to
    // null it before the workspace is released. It is set here because the store core below is
    // built over the same global.
    CTavrinApp::m_workspace.store = workspace.get();
    Zypevent::ClearZypevent();
    CleanupZypmsg();
    StartupZypmsg(64);
    ASSERT_TRUE(hub.CreateHub(nullptr, 15));
    SetZypmsgUiThread(plat::thread_id());
    core = std::make_unique<QVStoreCore>(asker, CTavrinApp::m_workspace);
    core->NewQVStoreMgr(tmp / "Market");
    qvs::GeneratorOptions o;
    // The tests rely on these numbers: one country gives the single folder .Country0, and ten sets
    // below it give the counts of 10, and of 9 after one loss, that they check.
    o.countries = 1;
    o.marketsPerCountry = 2;
    o.folderDepth = 1;
    o.sets = 10;
    // Three months of daily bars is more than the 20 closes the moving average needs.
    o.months = 3;
    o.years = 0;
    // Half of the sets are written out and dropped from memory, so one store offers both sets that
    // must be read from their cache and sets already loaded.
    o.flushedShare = 0.5;
    made = qvs::GenerateQVStore(*core, o);
    // Saved before the test body starts, so a later change among the files under Market comes from
    // the test itself.
    core->SaveAttachmentMgr();
    root = L"." + std::wstring(core->Store()->GetRootname());
    QevmsgField ws(*workspace);
    // The item is a child of the workspace root, and its name Breakouts turns up again in the
    // names of the charts created from scan results.
    item.Seat(ws.r_Desc().PushBack(L"Breakouts"));
    item.r_Attr().DeclareItem(L"DatasetFolder", QevmsgData((root + L".Country0").c_str(), hvx::kWText2));
    item.r_Attr().DeclareItem(L"Description", QevmsgData(L"close above its average", hvx::kWText2));
  }
  void TearDown() override {
    // The target lives inside the view, so it leaves the hub before the view is destroyed. The
    // check covers tests that open no view or have already released it.
    if (view) hub.RemoveTarget(&view->PeerTarget());
    // Taken down in the reverse order of building: the view refers to the document, and the core
    // to the global workspace, whose pointer is nulled before its owner lets the store go.
    view.reset();
    doc.reset();
    core.reset();
    CTavrinApp::m_workspace.attachments.Clear();
    CTavrinApp::m_workspace.store = nullptr;
    workspace.reset();
    Zypevent::ClearZypevent();
    hub.CloseHub();
    CleanupZypmsg();
    fs::remove_all(tmp);
  }
  // A scanner over the item running the script text (written to a file).
  void Open(const std::string& script) {
    // Each script is written with kHead in front, so the snippets can use Z, v and h without
    // defining them.
    const fs::path file = tmp / "scan.pys";
    std::ofstream(file, std::ios::binary) << kHead << script;
    doc = std::make_unique<CWSAdvisorScanDoc>();
    doc->SetWorkspace(CTavrinApp::m_workspace);
    ASSERT_TRUE(doc->OpenItem(item));
    doc->AttachExternalScanScript(W(file));
    view = std::make_unique<CWSAdvisorScanView>(*doc, &host);
    // The target is registered before OnInitialUpdate, so the view is already known to the hub
    // when it initialises.
    hub.RegisterTarget(&view->PeerTarget(), 1);
    view->OnInitialUpdate();
  }
  // Steps until the walk ends (at most `limit` steps).
  int StepAll(int limit = 100) {
    // A negative LastResult marks the end of the walk, and the step that finds the end is counted
    // too: ten sets take 11 steps. If the walk is still going after limit steps, the last
    // comparison raises the counter once more and limit + 1 is returned, which tells a runaway
    // walk from one that ended on its last permitted step.
    int steps = 0;
    while (view->LastResult() >= 0 && steps++ < limit) view->OnBtnEAdvisorStep();
    return steps;
  }
  std::vector<std::wstring> Column(int c) const {
    std::vector<std::wstring> out;
    // The bounds-checked at() throws for a row with fewer cells than the column asked for, so a
    // short row fails the test instead of reading past its end.
    for (const ScanRow& r : view->Rows()) out.push_back(r.cells.at(static_cast<std::size_t>(c)));
    return out;
  }
  // Looks the position up anew on each call. Periods uses that to fetch the field again after
  // paging in, instead of keeping the one it got before.
  QevmsgField Set(std::uint64_t pos) { return QevmsgField(core->Store()->Zypos2Object(pos)); }
  // The periods of a set as the store gives them (split-adjusted), paged back out after.
  OHLCvsPeriodList Periods(std::uint64_t pos) {
    QevmsgField set = Set(pos);
    // With both masks zero PageState changes nothing and just returns the current bits.
    const bool wasIn = core->Store()->PageState(set, 0, 0) & kZypPageLoaded;
    core->Store()->PageIn(pos);
    OHLCvsPeriodList periods;
    DStoreExtract_OHLCvsItems(Set(pos), periods);
    // Only a set that was out is paged out again. Without this the helper itself would load sets,
    // and the tests that check what a scan leaves in memory would be measuring the helper.
    if (!wasIn) core->Store()->PageOut(pos, true);
    return periods;
  }
  // The daily closes of a set as the store gives them.
  std::vector<double> Closes(std::uint64_t pos) {
    std::vector<double> closes;
    // The list holds periods of other units as well, so the daily ones are picked by their letter.
    for (const OHLCvsPeriod& p : Periods(pos))
      if (p.unit == u'D') closes.push_back(p.close);
    return closes;
  }

  static inline const std::string kHead = R"PY(
import ZyRoot, ZyView, ZyScanner as Z, ZyChart, ZySeries
v = ZyView.Open("This")
h = ZyView.OpenCScanner(v)
)PY";
  // the last daily close above its 20-day average, both in the comment
  static inline const std::string kSma = R"PY(
Z.Prerequisites(h, "OHLCv")
c = Z.ChartOpen(h, "OHLC")
p = ZyChart.DSeriesOpen(c, "OHLCv")
Z.FastForward(h)
Z.Step(h, 5, -19)
closes = [ZySeries.GetValue_d(p, "Close", 5, i) for i in range(20)]
sma = sum(closes) / 20
if closes[-1] > sma:
    Z.Setenvar_s(h, "Comments", "%.4f>%.4f" % (closes[-1], sma))
    Z.ES_Selected(h, 1)
)PY";

  peertest::PlainHub hub{L"Host"};
  fs::path tmp;
  std::unique_ptr<ZypmsgMgr> workspace;
  ScriptedAsker asker;
  std::unique_ptr<QVStoreCore> core;
  qvs::GeneratedStore made;
  std::wstring root;
  QevmsgField item;
  Host host;
  std::unique_ptr<CWSAdvisorScanDoc> doc;
  // Declared after host and doc, which it refers to, so it is destroyed before them even if
  // TearDown has not released it.
  std::unique_ptr<CWSAdvisorScanView> view;
  // Collects the texts of events. Tests that expect a quiet run turn each collected text into a
  // failure, so a script error shows its message and not just a wrong count.
  hvxtest::EventLog events;
};

TEST_F(ScanTest, CloseAboveItsSma20ListsExactlyTheReferenceStocks) {
  // the reference, from the store's own bars, in the walk's order (depth first)
  std::vector<std::wstring> codes, comments;
  QevmsgField country(core->Store()->RootPath2Object((root + L".Country0").c_str()));
  ZypmsgRecurs walk(country);
  std::vector<std::uint64_t> order;
  // The flag passed to Next says whether to enter the node visited last. Only nodes marked $Folder
  // are entered, so the contents of a data set are not walked as if they were further sets.
  for (bool descend = true; walk.Next(descend);) {
    descend = walk.r_Attr().Exists(L"$Folder");
    if (walk.r_Attr().Exists(L"$OHLCvs")) order.push_back(walk.GetZypos());
  }
  ASSERT_EQ(order.size(), 10u);
  for (std::uint64_t pos : order) {
    std::vector<double> closes = Closes(pos);
    ASSERT_GE(closes.size(), 20u);
    double sum = 0;
    // The start index is unsigned and would wrap for fewer than 20 closes; the assertion above
    // rules that out. With 60 closes the loop adds indexes 40 to 59.
    for (std::size_t i = closes.size() - 20; i < closes.size(); ++i) sum += closes[i];
    const double last = closes.back(), sma = sum / 20;
    if (last > sma) {
      codes.push_back(Set(pos).c_name());
      // Uses the same four-decimal format as the script, so the comments can be compared as plain
      // text.
      comments.push_back(plat::wformat(L"%.4f>%.4f", last, sma));
    }
  }
  // Together with the next line this makes sure that some stocks qualify and some do not. With
  // none or all of them, a scanner that ignores the condition could still pass.
  ASSERT_FALSE(codes.empty());
  ASSERT_LT(codes.size(), 10u);

  // The script goes to the last bar and back 19 days, then reads offsets 0 to 19 forwards. With 60
  // bars that is index 59 back to 40, then 40 to 59, so closes[-1] is the latest close, the same
  // window as the reference sum.
  Open(kSma);
  ASSERT_EQ(view->LastResult(), 0);
  // Ten steps scan the ten sets and the eleventh finds nothing left and completes the run.
  EXPECT_EQ(StepAll(), 11);
  EXPECT_EQ(view->StatusText(), root + L".Country0[Scan Completed]");
  EXPECT_EQ(view->RunState(), kScanDone);
  EXPECT_EQ(view->ScannedCount(), 10);
  EXPECT_EQ(view->SelectedCount(), static_cast<int>(codes.size()));
  EXPECT_EQ(Column(0), codes);
  // Comments is the last column whatever chart columns stand before it, hence the index from the
  // end.
  EXPECT_EQ(Column(static_cast<int>(view->Columns().size()) - 1), comments);
  for (const std::wstring& t : events.texts) ADD_FAILURE() << plat::to_utf8(t);
}

}  // namespace

namespace {

// Only the third stock selects itself. If the selection stayed set, the seven stocks after it
// would be listed too and the list would hold eight rows.
TEST_F(ScanTest, ASelectionDoesNotCarryOverToTheStocksAfterIt) {
  // the run counter is 0 for the first stock of a walk
  Open(R"PY(
if ZyRoot.Instance() == 2:
    Z.ES_Selected(h, 1)
)PY");
  StepAll();
  ASSERT_EQ(view->Rows().size(), 1u);
  // Rows and Results run in parallel: the same index means the same stock in both.
  EXPECT_EQ(view->Results()[0].stockCode, view->Rows()[0].cells[0]);
  EXPECT_EQ(view->SelectedCount(), 1);
  EXPECT_EQ(view->ScannedCount(), 10);
  EXPECT_NE(view->Results()[0].storePath.find(root + L".Country0."), std::wstring::npos);
}

// Reading the script again restarts the run counter, so the fourth set sees the value 1 just as
// the failing second one did. The variable failed outlives the reload and keeps the script from
// raising a second time.
TEST_F(ScanTest, AFailingScriptStopsTheStepAndTheNextStepGoesOn) {
  Open(R"PY(
# the run counter starts again when the script is read again: the second stock fails once
if ZyRoot.Declvar_i("failed", 0) == 0 and ZyRoot.Instance() == 1:
    ZyRoot.Setvar_i("failed", 1)
    raise RuntimeError("no data for this one")
Z.ES_Selected(h, 1)
)PY");
  view->OnBtnEAdvisorStep();
  view->OnBtnEAdvisorStep();
  EXPECT_EQ(view->StatusText(), root + L".Country0Scan Completed with error");
  // No run bit is left, neither done nor paused, which is why a further step is still accepted.
  EXPECT_EQ(view->RunState(), 0u);
  // The failed set counts as walked: the position stands at 2 although only one row was listed, so
  // the next step takes the third set and does not repeat the second.
  EXPECT_EQ(view->LastResult(), 2);
  EXPECT_FALSE(view->ScriptLoaded());
  EXPECT_TRUE(events.Has(L"no data for this one"));
  EXPECT_EQ(view->Rows().size(), 1u);
  // the script is read again and the walk continues with the third set
  view->OnBtnEAdvisorStep();
  EXPECT_EQ(view->LastResult(), 3);
  EXPECT_EQ(view->Rows().size(), 2u);
  StepAll();
  EXPECT_EQ(view->StatusText(), root + L".Country0[Scan Completed]");
  // Ten sets less the one that failed.
  EXPECT_EQ(view->Rows().size(), 9u);
}

TEST_F(ScanTest, AFolderWithoutDataSetsCompletesAtOnce) {
  // Replaces the folder that SetUp put on the item, and does so before Open, so the document opens
  // with the new one.
  item.r_Attr().DeclareItem(L"DatasetFolder", QevmsgData((root + L".Country0.Markups").c_str(), hvx::kWText2), 1);
  Open("Z.ES_Selected(h, 1)\n");
  // An empty folder is not noticed on opening. The walk starts at 0 like any other, and the first
  // step turns it to -1.
  ASSERT_EQ(view->LastResult(), 0);
  view->OnBtnEAdvisorStep();
  EXPECT_EQ(view->StatusText(), root + L".Country0.Markups[Scan Completed]");
  EXPECT_EQ(view->RunState(), kScanDone);
  EXPECT_EQ(view->ScannedCount(), 0);
  EXPECT_EQ(view->SelectedCount(), 0);
  EXPECT_EQ(view->LastResult(), -1);
}

TEST_F(ScanTest, SetsPagedOutStayOutAndTheScanWritesNoCache) {
  // Both kinds of set must be present, or one side of the paging check in the loop below would
  // never be exercised.
  ASSERT_GE(made.flushed.size(), 2u);
  ASSERT_LT(made.flushed.size(), made.sets.size());
  // Taken before the document opens, so writes during opening would be caught too. The script file
  // lies outside Market and does not disturb the comparison.
  const auto before = Files(tmp / "Market");
  Open(kSma);
  StepAll();
  EXPECT_EQ(view->ScannedCount(), 10);
  for (std::uint64_t pos : made.sets) {
    const bool flushed = std::find(made.flushed.begin(), made.flushed.end(), pos) != made.flushed.end();
    const std::uint32_t bits = core->Store()->PageState(Set(pos), 0, 0);
    // Checked in two ways: the loaded bit must be as it was before the scan, and a set that is out
    // must have no child fields left in memory.
    EXPECT_EQ((bits & kZypPageLoaded) != 0, !flushed) << pos;
    EXPECT_EQ(Set(pos).r_Desc().GetCount() == 0, flushed) << pos;
  }
  EXPECT_EQ(Files(tmp / "Market"), before);
}

TEST_F(ScanTest, ADamagedCacheEndsTheWalkAndLosesNoBarOnceRestored) {
  std::map<std::uint64_t, std::size_t> bars;
  // Counted while the cache files are still whole; Closes puts each paged-out set back out after
  // reading it.
  for (std::uint64_t pos : made.sets) bars[pos] = Closes(pos).size();
  // A paged-out set is needed, because its bars have to come from the cache file. A set already in
  // memory could be scanned without touching the damaged file.
  const std::uint64_t victim = made.flushed.back();
  const fs::path cache = *core->GetItemDiskPath(Set(victim));
  ASSERT_TRUE(fs::exists(cache));
  fs::rename(cache, tmp / "kept");
  std::ofstream(cache, std::ios::binary) << "not a store file at all";
  Open("Z.ES_Selected(h, 1)\n");
  StepAll();
  EXPECT_EQ(view->StatusText(), root + L".Country0[Scan Completed]");
  // Only an upper bound is checked, not an exact number of scanned sets.
  EXPECT_LT(view->ScannedCount(), 10);
  EXPECT_TRUE(events.Has(L"Corrupted dataset will be nullified"));
  for (const ScanResults& r : view->Results()) EXPECT_NE(r.stockCode, Set(victim).c_name());
  fs::remove(cache);
  fs::rename(tmp / "kept", cache);
  view.reset();
  doc.reset();
  // Saved only once the good file is back. Had the failed read left the emptied set marked as
  // modified, this save would write it over the restored cache and the bar counts below would
  // drop.
  core->SaveAttachmentMgr();
  for (std::uint64_t pos : made.sets) EXPECT_EQ(Closes(pos).size(), bars[pos]) << pos;
}

// Each step's price data set holds exactly its own set's periods and splits as the store gives
// them, paged out or in, with or without splits and shorts: nothing of the set read before it.
TEST_F(ScanTest, EachStepHoldsThePeriodsOfItsOwnSetAlone) {
  // a split that adjusts the prices from the first day on, in a set paged out and in one in memory
  std::vector<std::uint64_t> split{made.flushed.front()};
  for (std::uint64_t pos : made.sets)
    if (std::find(made.flushed.begin(), made.flushed.end(), pos) == made.flushed.end()) {
      // The first set found in memory is enough; together with the paged-out one it covers both
      // ways the read path can meet a split.
      split.push_back(pos);
      break;
    }
  for (std::uint64_t pos : split) {
    const bool wasIn = core->Store()->PageState(Set(pos), 0, 0) & kZypPageLoaded;
    core->Store()->PageIn(pos);
    QevmsgField set = Set(pos);
    dstore::Bar first;
    // The split needs the date of the set's first bar, which is why the set is paged in before
    // this.
    ASSERT_TRUE(dstore::ReadBar(dstore::FirstDay(set).c_data(), first));
    dstoretest::Split s;
    s.date = first.date;
    s.number = 1;
    // The two factors cancel out in turnover: 100 shares at 10 become 200 at 5, and both make
    // 1000.
    s.pfactor = 0.5;
    s.vfactor = 2;
    dstoretest::AddSplit(set, s);
    core->Store()->PageState(set, kZypPageModified, 0);  // written by the page-out
    // Returns the set to the state it was found in, so the scan must read this split back from the
    // cache.
    if (!wasIn) core->Store()->PageOut(pos, true);
  }
  Open("Z.ES_Selected(h, 1)\n");
  int sets = 0, pagedOut = 0, withSplits = 0, withShorts = 0;
  while (view->LastResult() >= 0) {
    view->OnBtnEAdvisorStep();
    // The last step finds the end of the walk and has no set of its own, so nothing is compared
    // for it.
    if (view->LastResult() < 0) break;
    const GraphOHLCvsDSet* dset = doc->GetScanOHLCvsDSet();
    ASSERT_NE(dset, nullptr);
    const QevmsgField set(core->Store()->RootPath2Object(doc->CurrentStorePath().c_str()));
    ASSERT_TRUE(set.IsField());
    ++sets;
    // Read straight after the step, before Periods touches the set. The comparison yields 0 or 1
    // and is added as a count.
    pagedOut += (core->Store()->PageState(set, 0, 0) & kZypPageLoaded) == 0;
    const OHLCvsPeriodList want = Periods(set.GetZypos());
    const auto* records = dset->GetOHLCvsDataset();
    // Must hold before the loop, which indexes the records by the length of the expected list.
    ASSERT_EQ(records->GetCount(), want.size()) << set.c_name();
    std::vector<const OHLCvsPeriod*> splits;
    bool shorts = false;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const OHLCvsDSet& r = *(*records)[i];
      const OHLCvsPeriod& p = want[i];
      // Exact equality, with no tolerance, also for the prices: both sides are read from the same
      // stored bars, so a difference means a wrong or stale record.
      EXPECT_EQ(r.date, p.date) << i;
      EXPECT_EQ(r.nPLetter, static_cast<std::uint32_t>(p.unit)) << i;
      EXPECT_EQ(r.open, p.open) << i;
      EXPECT_EQ(r.high, p.high) << i;
      EXPECT_EQ(r.low, p.low) << i;
      EXPECT_EQ(r.close, p.close) << i;
      EXPECT_EQ(r.volume, p.volume) << i;
      EXPECT_EQ(r.shorts, p.shorts) << i;
      EXPECT_EQ(r.flag, p.shortsShare) << i;
      // The pointers refer into want, which does not change and lives until the end of this pass.
      if (p.splitKind) splits.push_back(&p);
      shorts = shorts || p.shorts != dstore::kMissing;
    }
    std::size_t n = 0;
    // GetNextSplit moves the position on and leaves it null after the last split, which ends the
    // loop. The assertion inside catches a split too many, the comparison after the loop one too
    // few.
    for (POSITION pos = dset->EnumSplits(); pos; ++n) {
      const OHLCvsSplit* s = dset->GetNextSplit(pos);
      ASSERT_LT(n, splits.size());
      EXPECT_EQ(s->date, splits[n]->date);
      EXPECT_EQ(s->kind, splits[n]->splitKind);
      EXPECT_EQ(s->before, splits[n]->sharesBefore);
      EXPECT_EQ(s->after, splits[n]->sharesAfter);
      EXPECT_EQ(s->factor, splits[n]->demerge);
    }
    EXPECT_EQ(n, splits.size());
    withSplits += !splits.empty();
    withShorts += shorts;
  }
  EXPECT_EQ(sets, 10);
  // the fixture holds every kind of set the read path tells apart
  EXPECT_GT(pagedOut, 0);
  EXPECT_LT(pagedOut, sets);
  // Just the two sets given a split above. A larger number would mean that splits of one set were
  // still there when the next was read.
  EXPECT_EQ(withSplits, 2);
  EXPECT_GT(withShorts, 0);
}

TEST_F(ScanTest, RewindStartsTheWalkAgainWithTheSameResults) {
  Open(kSma);
  StepAll();
  // A copy, because the rewind below empties the view's own list.
  const auto rows = view->Rows();
  ASSERT_FALSE(rows.empty());
  view->OnBtnEAdvisorRewind();
  EXPECT_TRUE(view->Rows().empty());
  EXPECT_EQ(view->LastResult(), 0);
  EXPECT_EQ(view->ScannedCount(), 0);
  // The rewind drops the script as well, so the next run reads it again with its run counter back
  // at 0.
  EXPECT_FALSE(view->ScriptLoaded());
  // the automatic run: several sets a tick, to the end
  view->OnRunAuto(60000);
  // The time allowed is large enough for the whole walk to finish within this one call, so no
  // timer is left running.
  EXPECT_TRUE(host.timer == false);
  EXPECT_EQ(view->RunState(), kScanDone);
  ASSERT_EQ(view->Rows().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(view->Rows()[i].cells, rows[i].cells);
}

// Timer ticks, as the window's timer gives them while the run wants them (at most 100).
template <class F>
bool TicksUntil(CWSAdvisorScanView& view, F done) {
  // The condition is tested before each tick, and a paused view gets none. If it is still unmet
  // after 100 rounds, the final call returns false and the caller's assertion fails, where an open
  // loop would hang.
  for (int i = 0; i < 100 && !done(); ++i)
    if (view.TimerWantsStep()) view.OnRunAuto();
  return done();
}

TEST_F(ScanTest, PauseStopsTheAutomaticRunAndACloseWaitsForTheNextTick) {
  Open("Z.ES_Selected(h, 1)\n");
  view->OnRunAuto(0);  // one set this tick
  EXPECT_EQ(view->LastResult(), 1);
  EXPECT_TRUE(view->TimerWantsStep());
  view->OnBtnEAdvisorPause();
  // The mask looks at two bits only: pausing sets the paused bit and clears the automatic one.
  EXPECT_EQ(view->RunState() & (kScanPaused | kScanAuto), kScanPaused);
  EXPECT_FALSE(view->TimerWantsStep());
  view->OnBtnEAdvisorPause();  // resumes as Run Auto: this tick's time takes it to the end
  ASSERT_TRUE(TicksUntil(*view, [&] { return view->LastResult() < 0; }));
  EXPECT_EQ(view->RunState(), kScanDone);
  EXPECT_EQ(view->Rows().size(), 10u);
  view->OnBtnEAdvisorRewind();
  view->OnRunAuto(0);
  EXPECT_EQ(view->LastResult(), 1);
  // A close asked for during the automatic run is put off, so the host hears nothing yet. The next
  // tick closes the frame in place of scanning, and LastResult therefore stays at 1.
  EXPECT_FALSE(view->RequestClose());
  EXPECT_EQ(host.closes, 0);
  view->OnRunAuto(0);
  EXPECT_EQ(host.closes, 1);
  EXPECT_EQ(view->LastResult(), 1);
  // a Rewind during the automatic run is handled after it
  view->SetRunState(0);
  view->OnRunAuto(0);
  // During the automatic run the rewind is posted to the host and not carried out here. The
  // earlier rewind in this test came after the run was done and posted nothing, so the count is 1.
  view->OnBtnEAdvisorRewind();
  EXPECT_EQ(host.rewinds, 1);
  EXPECT_EQ(view->RunState(), 0u);
}

TEST_F(ScanTest, ColumnsOncePerChartTypeAndSeriesAndViewScanChartReusesItsItem) {
  // OHLCv and ohlc name the same chart type, so three prerequisites give two charts, and no column
  // title may appear twice.
  Open(R"PY(
Z.Prerequisites(h, "OHLCv")
Z.Prerequisites(h, "ohlc")
Z.Prerequisites(h, "RSI")
Z.ES_Selected(h, 1)
)PY");
  StepAll();
  ASSERT_EQ(view->Rows().size(), 10u);
  std::map<std::wstring, int> titles;
  for (const ScanColumn& c : view->Columns()) ++titles[c.title];
  for (const auto& [title, n] : titles) EXPECT_EQ(n, 1) << plat::to_utf8(title);
  EXPECT_EQ(view->ScanCharts().size(), 2u);
  EXPECT_EQ(titles.count(L"RSI\nChart"), 1u);
  EXPECT_EQ(view->Columns().front().title, L"StockCode");
  EXPECT_EQ(view->Columns().back().title, L"Comments");
  for (const ScanRow& r : view->Rows()) EXPECT_EQ(r.cells.size(), view->Columns().size());

  // Creates the chart item for the second result under the scanner's own item.
  const std::uint64_t pos = view->OnOHLCvsChartView(1);
  ASSERT_NE(pos, 0u);
  QevmsgField chart(workspace->Zypos2Object(pos));
  EXPECT_EQ(std::wstring(chart.c_name()), L"[Breakouts]" + view->Results()[1].stockCode);
  for (const wchar_t* a : {L"$Charts", L"$EAscan", L"Description", L"CopyrightStamp", L"DataSetPath", L"Pivot-Year",
                           L"Pivot-Day", L"CTabViewChartOHLCvs"})
    EXPECT_TRUE(chart.r_Attr().Exists(a)) << plat::to_utf8(a);
  const QevmsgData path = chart.r_Attr().SelectItem(L"DataSetPath").c_data();
  // The text is built from pointer and length, so it does not depend on a terminating zero.
  EXPECT_EQ(std::wstring(path.c_wstr(), path.c_wlen()), view->Results()[1].storePath);
  const std::uint32_t children = item.r_Desc().GetCount();
  // The second call finds the item made by the first: same position and no new child. The host is
  // still asked to show it, hence two equal entries in posted.
  EXPECT_EQ(view->OnOHLCvsChartView(1), pos);
  EXPECT_EQ(item.r_Desc().GetCount(), children);
  EXPECT_EQ(host.posted, (std::vector<std::uint64_t>{pos, pos}));
}

TEST_F(ScanTest, SeriesTextsFillTheirColumnOnlyForTheStockThatSetThem) {
  // every stock is listed; only the third sets its series' summary
  Open(R"PY(
Z.Prerequisites(h, "OHLCv")
p = ZyChart.DSeriesOpen(Z.ChartOpen(h, "OHLCv"), "OHLCv")
if ZyRoot.Instance() == 2:
    ZySeries.Setenvar_s(p, "Summary", "third " + Z.StockCode(h))
Z.ES_Selected(h, 1)
)PY");
  StepAll();
  ASSERT_EQ(view->Rows().size(), 10u);
  int column = -1;
  for (std::size_t i = 0; i < view->Columns().size(); ++i)
    if (view->Columns()[i].title == L"\nOHLCv") column = static_cast<int>(i);
  // Fails both for a title that was not found, where the index stays -1, and for column 0, which
  // holds the stock code.
  ASSERT_GT(column, 0);
  // Nine of the ten cells must stay empty. A text that lingered in the series would also show up
  // in the rows after the third.
  std::vector<std::wstring> want(10);
  want[2] = L"third " + view->Rows()[2].cells[0];
  EXPECT_EQ(Column(column), want);
  for (const std::wstring& t : events.texts) ADD_FAILURE() << plat::to_utf8(t);
}

TEST_F(ScanTest, ChartRequestsCreateChartsByTypeAndIgnorePaneRequests) {
  Open("pass\n");
  QevmsgField data(L"Requests");
  for (const auto& [name, value] : std::vector<std::pair<const wchar_t*, const wchar_t*>>{
           {L"Hide", L""}, {L"CreateChartCtrl", L"MACD"}, {L"ShuffleUp", L""}, {L"CreateChartCtrl", L"Shades"},
           {L"CreateChartCtrl", L"ohlcv"}, {L"RecalcLayout", L""}})
    data.r_Desc().PushBack(name, QevmsgData(value, hvx::kWText2));
  // Three of the six requests ask for a chart and all three are counted, yet the stack ends up
  // with two charts, so the result is not the number of charts created.
  EXPECT_EQ(view->OnChartRequests(data), 3);
  std::vector<std::wstring> types;
  for (ChartCtrl* c = view->Stack().GetHeadChartCtrl(); c; c = c->NextChart()) types.push_back(c->GetChartType());
  EXPECT_EQ(types.size(), 2u);
  EXPECT_TRUE(view->Stack().FindChartCtrl(L"MACD"));
  for (const std::wstring& t : events.texts) ADD_FAILURE() << plat::to_utf8(t);
}

// The whole part is the day and the fraction the time: .75 is 18:00.
double FixedNow() { return 46000.75; }

TEST_F(ScanTest, ReferenceDateLookBackAndPeriodRules) {
  Open("pass\n");
  // Fixes what counts as today; without it the first date below would match only on one real day.
  view->m_clock = &FixedNow;
  view->SetScanDate(46000.0);  // today: stored with the time of day
  EXPECT_EQ(view->ScanDATE(), 46000.75);
  // Another day is kept as given, with no time added.
  view->SetScanDate(45990.0);
  EXPECT_EQ(view->ScanDATE(), 45990.0);
  // This variable follows the clock and not the scan date, which is 45990 by now.
  EXPECT_EQ(view->GetScanEnvar_d(L"refdate"), 46000.75);
  // the ribbon edit: C rules, 1 to 99
  const struct {
    const wchar_t* text;
    bool taken;
    int value;
  } cases[] = {{L"010", true, 8}, {L"0x10", true, 16}, {L"99", true, 99}, {L"100", false, 16}, {L"0", false, 16},
               {L"abc", false, 16}};
  for (const auto& c : cases) {
    EXPECT_EQ(view->SetLBPeriodsText(c.text), c.taken) << plat::to_utf8(c.text);
    EXPECT_EQ(view->LBPeriods(), c.taken ? c.value : view->LBPeriods());
  }
  // 99 was the last text accepted; the three refused after it left the value alone.
  EXPECT_EQ(view->Stack().lookBackCount, 99);
  // The command ids run in unit order from yearly, and the units count from 1, so an offset of 3
  // gives unit 4, the week.
  view->OnDataPeriod(ID_SCAN_PERIOD_YEARLY + 3);
  EXPECT_EQ(view->PeriodUnits(), 4);
  // Values outside the range are moved to its nearest end: 9 becomes 7, and 2 becomes 5.
  view->OnPropertyEdit(L"DaysinWeek", 9);
  EXPECT_EQ(view->DaysInWeek(), 7u);
  view->OnPropertyEdit(L"DaysinWeek", 2);
  EXPECT_EQ(view->DaysInWeek(), 5u);
  // settings are fixed once a set has been scanned
  view->OnBtnEAdvisorStep();
  // The step has scanned a set, so this command is ignored and the unit stays weekly.
  view->OnDataPeriod(ID_SCAN_PERIOD_DAILY);
  EXPECT_EQ(view->PeriodUnits(), 4);
}

TEST_F(ScanTest, ZyScannerAnswersAndFailsWithItsTexts) {
  // Each row gives a label, an expression, and the expected printed result or exception text. The
  // rows depend on their order: RSI must be created before it can be reported as existing, and the
  // look-back of 20 set here is checked again after the step. The guard on the run counter keeps
  // the table to the first stock.
  Open("\nimport datetime" + zytest::kCheckRows + R"PY(
if ZyRoot.Instance() == 0:
    check([
        ("handles", 'h == Z.Open("CView", "THIS") == ZyRoot.CScannerOpen("this") == v != 0', "True"),
        ("type", 'Z.CScanType(h)', "'CScanOHLCvs'"),
        ("type 0", 'Z.CScanType(0)', "ValueError: ZyScanner_CScanType() Invalid handle"),
        ("open parent", 'Z.Open("CFrame", "this")', "ValueError: ZyScanner_Open() Unknown parent"),
        ("open child", 'Z.Open("CView", "that")', "ValueError: ZyScanner_Open() Unknown Stack"),
        ("summary none", 'Z.ChartSummary(h, "ohlc")', "'nochart'"),
        ("pre created", 'Z.Prerequisites(h, "RSI")', "'created'"),
        ("pre exists", 'Z.Prerequisites(hCScanner=h, Chart="RSI")', "'exists'"),
        ("pre args", 'Z.Prerequisites("x")', "ValueError: ZyScanner_Prerequisites() Invalid arguments"),
        ("pre unknown", 'Z.Prerequisites(h, "Nonsense")', "ValueError: ZyScanner_Prerequisites(Nonsense) failed"),
        ("create again", 'Z.ChartCreate(h, "RSI")', "ValueError: ZyScanner_ChartCreate() Unknown chart"),
        ("open none", 'Z.ChartOpen(h, "MACD")', "ValueError: ZyScanner_ChartOpen() Unknown chart"),
        ("summary", 'Z.ChartSummary(h, "RSI")', "'exists'"),
        ("lb 101", 'Z.Setenvar_i(h, "LBPeriods", 101)', "0"),
        ("lb 20", 'Z.Setenvar_i(h, "lbperiods", 20), Z.LBPeriods(h), Z.Getenvar_i(h, "LBPeriods")', "(20, 20, 20)"),
        ("punits 0", 'Z.Setenvar_i(h, "PUnits", 0)', "ValueError: ZyScanner_Setenvar_i() Vantelo exception"),
        ("punits 4", 'Z.Setenvar_i(h, "PUnits", 4), Z.Getenvar_s(h, "punits")', "(4, 'Week')"),
        ("painteod", 'Z.Getenvar_i(h, "PaintEoD")', "0"),
        ("unknown i", 'Z.Getenvar_i(h, "Colour")', "ValueError: ZyScanner_Getenvar_i() Unknown environment variable"),
        ("unknown d", 'Z.Getenvar_d(h, "Colour")', "0.0"),
        ("unknown dt", 'Z.Getenvar_dt(h, "Colour")', "datetime.datetime(1899, 12, 30, 0, 0)"),
        ("refdate", 'Z.Getenvar_d(h, "RefDATE") > 40000', "True"),
        ("args d", 'Z.Getenvar_d(h)', "ValueError: ZyScanner_Getenvar_d(hCSanner,sEnvname) Invalid parameter list"),
        ("args dt", 'Z.Getenvar_dt("h", 1)', "ValueError: ZyScanner_Getenvar_dt(hCSanner,sEnvname) Invalid parameter list"),
        ("ca type 6", 'Z.CA_Update(h, 5, 0, 6, 1)', "ValueError: ZyScanner_CA_Update() Invalid shade bar type"),
        ("ca type -1", 'Z.CA_Update(h, 5, 0, -1, 1)', "ValueError: ZyScanner_CA_Update() Invalid shade bar type"),
        ("declvar_d", 'Z.Declvar_d(h, "x", 2.5), Z.Getvar_d(h, "x"), ZyRoot.Getvar_d("x", 0.0)', "(2.5, 2.5, 2.5)"),
        ("var handle", 'Z.Getvar_d(12345, "x")', "ValueError: ZyScanner_Getvar_d() Invalid handle"),
        ("var handle 0", 'Z.Declvar_i(0, "n", 1)', "ValueError: ZyScanner_Declvar_i() Invalid handle"),
        ("var args", 'Z.Setvar_d(h, "x")', "ValueError: ZyScanner_Setvar_d() Invalid parameter list"),
        ("var set get", 'Z.Declvar_i(h, "k", 3), Z.Setvar_i(h, "k", 4), Z.Getvar_i(h, "k")', "(3, 4, 4)"),
        ("table handle", 'Z.StockCode(12345)', "ValueError: ZyScanner_StockCode() Invalid handle"),
        ("stock", 'Z.StockCode(h) != ""', "True"),
        ("dsetdate args", 'Z.GetDSetDATE(h, "x")', "ValueError: ZyScanner_GetDSetDATE(hSCanner,sDSetname,ePUnits) Invalid parameter list"),
        ("dsetdate", 'type(Z.GetDSetDATE(h, "x", 0))', "<class 'float'>"),
        ("comments", 'Z.Setenvar_s(h, "Comments", "seen")', "0"),
        ("selected", 'Z.ES_Selected(h, 1)', "1"),
        ("list args", 'Z.StockCode()', "ValueError: ZyScanner_StockCode() Invalid parameter list"),
    ])
)PY");
  view->OnBtnEAdvisorStep();
  // the one event: the period unit out of range, reported
  ASSERT_EQ(events.texts.size(), 1u) << plat::to_utf8(events.texts.back());
  // The refused unit 0 shows twice: as an exception inside the script and as this event.
  EXPECT_NE(events.texts[0].find(L"PUnits=0 out of range 1-5"), std::wstring::npos);
  ASSERT_EQ(view->Rows().size(), 1u);
  EXPECT_EQ(view->Rows()[0].cells.back(), L"seen");
  // What the script set is visible in the view, and the 101 tried before it was not taken.
  EXPECT_EQ(view->LBPeriods(), 20);
}

TEST_F(ScanTest, ScriptsResolveInTheOpenScriptsMapAndUnconfirmedScriptsAsk) {
  const fs::path file = tmp / "mapped.pys";
  // This script goes in without kHead, because it is attached by its path in the map and not
  // through Open, so it imports its modules and opens its handle itself.
  std::ofstream(file) << "import ZyView, ZyScanner as Z\nZ.ES_Selected(ZyView.OpenCScanner(ZyView.Open('This')), 1)\n";
  std::unique_ptr<ZypmsgMgr> map(ZypmsgMgr::Factory(tmp / "Experts.Kelmpsm", 2, 2024, 0));
  ASSERT_TRUE(map);
  QevmsgField(*map).r_Attr().DeclareItem(L"$WSAdvisors");
  QevmsgField scans = QevmsgField(*map).r_Desc().PushBack(L"Scans");
  scans.r_Desc().PushBack(L"Mapped", QevmsgData(W(file).c_str(), hvx::kWText2));
  // as the map lists a file: by its name, dots and all
  const fs::path dotted = tmp / "v1.2.pys";
  fs::copy_file(file, dotted);
  scans.r_Desc().PushBack(L"v1.2.pys", QevmsgData(W(dotted).c_str(), hvx::kWText2));
  // Read before the next line moves the map away and leaves the local pointer null. From then on
  // the workspace's attachments own it, and TearDown clears them.
  const std::wstring mapRoot = L"." + std::wstring(map->GetRootname());
  CTavrinApp::m_workspace.attachments.Append(std::move(map));

  doc = std::make_unique<CWSAdvisorScanDoc>();
  doc->SetWorkspace(CTavrinApp::m_workspace);
  ASSERT_TRUE(doc->OpenItem(item));
  const std::wstring bad = mapRoot + L".Scans.Missing";
  try {
    doc->AttachNewScanScript(bad);
    ADD_FAILURE() << "nothing raised";
  } catch (Zypevent* e) {
    EXPECT_NE(e->Format().find(L"does not exist in Python Scripts Map"), std::wstring::npos);
    // The event is thrown as a pointer, so the handler has to finish with it explicitly.
    e->Cancel(false);
  }
  EXPECT_FALSE(doc->IsModified()) << "a refused script changes nothing";
  // Dots also separate the levels of a map path, so the last part must be matched against the
  // whole entry name v1.2.pys and not split further.
  doc->AttachNewScanScript(mapRoot + L".Scans.v1.2.pys");
  EXPECT_EQ(doc->ScanScriptFile(), W(dotted));
  // the scanner's item changed: the document says so until the workspace keeps it
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(doc->DoFileSave());
  EXPECT_FALSE(doc->IsModified());
  {
    // A second document on the same item shows that the script path is kept with the item and not
    // just in the first document.
    CWSAdvisorScanDoc again;
    again.SetWorkspace(CTavrinApp::m_workspace);
    EXPECT_TRUE(again.OpenItem(item));
    EXPECT_EQ(again.ScanScriptFile(), W(dotted));
  }
  doc->AttachNewScanScript(mapRoot + L".Scans.Mapped");
  EXPECT_EQ(doc->ScanScriptFile(), W(file));
  // a scanner opened on the item finds its script again; one whose path is gone does not open
  CWSAdvisorScanDoc again;
  again.SetWorkspace(CTavrinApp::m_workspace);
  EXPECT_TRUE(again.OpenItem(item));
  EXPECT_EQ(again.ScanScriptFile(), W(file));
  item.r_Attr().DeclareItem(L"EAdvisorScan", QevmsgData(bad.c_str(), hvx::kWText2), 1);
  CWSAdvisorScanDoc lost;
  lost.SetWorkspace(CTavrinApp::m_workspace);
  EXPECT_FALSE(lost.OpenItem(item));
  EXPECT_TRUE(events.Has(L"Mapped scanner script does not exist"));
  // Puts a valid path back on the item, since the rest of the test goes on scanning with it.
  item.r_Attr().DeclareItem(L"EAdvisorScan", QevmsgData((mapRoot + L".Scans.Mapped").c_str(), hvx::kWText2), 1);

  // a refused confirmation scans nothing
  view = std::make_unique<CWSAdvisorScanView>(*doc, &host);
  hub.RegisterTarget(&view->PeerTarget(), 1);
  view->OnInitialUpdate();
  host.confirm = false;
  view->OnBtnEAdvisorStep();
  // The host is asked with the resolved file path, not with the path in the map.
  EXPECT_EQ(host.asked, std::vector<std::wstring>{W(file)});
  EXPECT_TRUE(view->Rows().empty());
  EXPECT_EQ(view->StatusText(), root + L".Country0Scan Completed with error");
  host.confirm = true;
  StepAll();
  // The refused step used up the first set, so nine of the ten remain to be listed.
  EXPECT_EQ(view->Rows().size(), 9u);
}

}  // namespace

namespace {

// The replay cursor read a day at a time: stepping from the first bar, and reading ahead of it by
// offset, both give every daily close of the set in order.
TEST_F(ScanTest, DailyStepsAndOffsetsReadEveryDailyBar) {
  // The script first reads ahead from the first bar by offset, then walks the same bars one step
  // at a time until Step no longer returns 1. Both lists go into the comment, joined by a bar. A
  // set with closes 1 and 2 would give 1.0000,2.0000|1.0000,2.0000.
  Open(R"PY(
Z.Prerequisites(h, "OHLCv")
c = Z.ChartOpen(h, "OHLC")
p = ZyChart.DSeriesOpen(c, "OHLCv")
def f(v):
    return "None" if v is None else "%.4f" % v
Z.Rewind(h)
ahead = [f(ZySeries.GetValue_d(p, "Close", 5, k)) for k in range(ZySeries.BarCount(p, 5))]
stepped = [f(ZySeries.GetValue_d(p, "Close", 5, 0))]
while Z.Step(h, 5, 1) == 1:
    stepped.append(f(ZySeries.GetValue_d(p, "Close", 5, 0)))
Z.Setenvar_s(h, "Comments", ",".join(stepped) + "|" + ",".join(ahead))
Z.ES_Selected(h, 1)
)PY");
  QevmsgField country(core->Store()->RootPath2Object((root + L".Country0").c_str()));
  ZypmsgRecurs walk(country);
  std::vector<std::wstring> want;
  for (bool descend = true; walk.Next(descend);) {
    descend = walk.r_Attr().Exists(L"$Folder");
    if (!walk.r_Attr().Exists(L"$OHLCvs")) continue;
    std::wstring closes;
    for (double c : Closes(walk.GetZypos())) closes += (closes.empty() ? L"" : L",") + plat::wformat(L"%.4f", c);
    // The same text stands on both sides, because the two ways of reading must agree with the
    // store and with each other.
    want.push_back(closes + L"|" + closes);
  }
  StepAll();
  for (const std::wstring& t : events.texts) ADD_FAILURE() << plat::to_utf8(t);
  ASSERT_EQ(view->Rows().size(), 10u);
  EXPECT_EQ(Column(static_cast<int>(view->Columns().size()) - 1), want);
}

}  // namespace

namespace {

// The price bars of every unit and an indicator's values of every unit, read by a scanner that
// shows the weeks: the other units' passes run only when a unit is read, and give what a scanner
// showing that unit (its pass made with the stock's) reads, for sets paged out and in alike.
TEST_F(ScanTest, EveryUnitReadsAsWhenItIsTheShownOne) {
  // The unit list is pasted into the script as Python source. For each unit the cursor is set to
  // the first bar, so offsets 0 to n - 1 cover them all. A missing value is written as a dash, so
  // a gap is compared as well as a number.
  const auto script = [](const std::string& units) {
    return "UNITS = " + units + R"PY(
Z.Prerequisites(h, "OHLCv")
Z.Prerequisites(h, "RSI")
p = ZyChart.DSeriesOpen(Z.ChartOpen(h, "OHLC"), "OHLCv")
r = ZyChart.DSeriesOpen(Z.ChartOpen(h, "RSI"), "RSI")
def f(v):
    return "-" if v is None else "%.6f" % v
out = []
for unit in UNITS:
    Z.SetCursorPos(h, 0, unit)
    n = ZySeries.BarCount(p, unit)
    bars = [f(ZySeries.GetValue_d(p, k, unit, i)) for i in range(n) for k in ("Open", "High", "Low", "Close", "Volume")]
    out.append(",".join(bars) + "/" + ",".join(f(ZySeries.GetValue_d(r, "RSI", unit, i)) for i in range(n)))
Z.Setenvar_s(h, "Comments", "|".join(out))
Z.ES_Selected(h, 1)
)PY";
  };
  // the comments of every stock, a scanner showing `shown` running the script over `units`
  const auto run = [&](int shown, const std::string& units) {
    Open(script(units));
    // The unit has to be chosen before the first step, as it is fixed once a set has been scanned.
    // Unit 1 maps to the yearly command and unit 5 to the one four places after it.
    view->OnDataPeriod(ID_SCAN_PERIOD_YEARLY + static_cast<unsigned>(shown - 1));
    EXPECT_EQ(view->PeriodUnits(), shown);
    StepAll();
    for (const std::wstring& t : events.texts) ADD_FAILURE() << plat::to_utf8(t);
    EXPECT_EQ(view->Rows().size(), 10u);
    // Copied out before the view that holds the rows is released.
    const std::vector<std::wstring> comments = Column(static_cast<int>(view->Columns().size()) - 1);
    // Open assigns a new document before a new view, so the old view must be gone before the next
    // run, and its target must leave the hub before that.
    hub.RemoveTarget(&view->PeerTarget());
    view.reset();
    doc.reset();
    return comments;
  };
  const std::vector<std::wstring> all = run(4, "[1, 2, 3, 4, 5]");
  std::vector<std::wstring> want(10);
  for (int unit = 1; unit <= 5; ++unit) {
    const std::vector<std::wstring> one = run(unit, "[" + std::to_string(unit) + "]");
    // Joins the single-unit texts with the same bar the script uses, so five runs of one unit each
    // build what the weekly scanner produced in one run over all five.
    for (std::size_t i = 0; i < want.size() && i < one.size(); ++i) want[i] += (unit > 1 ? L"|" : L"") + one[i];
  }
  EXPECT_EQ(all, want);

  // the days (three months of them) have bars and RSI values
  for (const std::wstring& stock : all) {
    // The days are unit 5 and come last, so their part starts after the final bar.
    const std::wstring days = stock.substr(stock.rfind(L'|') + 1);
    // Only formatted numbers contain a point, a missing value being a dash, so a point proves a
    // real value. The next line looks for one after the slash, where the RSI values begin. Without
    // these checks two equally empty texts would pass the comparison above.
    EXPECT_NE(days.find(L'.'), std::wstring::npos);
    EXPECT_NE(days.find(L'.', days.find(L'/')), std::wstring::npos);
  }
}

}  // namespace
