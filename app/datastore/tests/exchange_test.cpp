// Store items carried between stores on disk: market and data-set exchange files, single-item
// files of markups folders, copy and paste, and what every incoming tree must pass; removal by
// kind, flush and cache, sorting, new markups folders, folders and sets, and their property lists;
// pastes and new folders that would nest deeper than a store may.
#include <functional>
#include <map>
#include <set>

#include "app/datastore/exchange.h"
#include "app/datastore/generator.h"
#include "app/datastore/storepane.h"
#include "app/datastore/tests/fixture.h"
#include "datastore/TavrinDStore.h"
#include "datastore/testing/dstoretest.h"
#include "halvex/nesting.h"

namespace qvstest {
namespace {

using qvsview::Kind;

// Paths reach the pane and its questions as wide text. The path's narrow string is read as UTF-8,
// so a test can compare a question that names a file with W(file).
std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }

// Collects the text of each event it is handed between construction and destruction. Tests declare
// one just before the call under test, so that earlier events don't mix with that call's. The
// registration holds the address of this object, so a log must stay where it was built until its
// destructor unregisters it.
class EventLog {
 public:
  EventLog() { Zypevent::Register4Zypevents(kId, &EventLog::Got, 0xFFFFFFFFu, this); }
  ~EventLog() { Zypevent::Unregister4Zypevents(kId); }
  std::vector<std::wstring> texts;
  // The part must lie within a single event's text, with the same letter case; text running over
  // two events is not found. With no events at all the answer is false, even for an empty part.
  bool Has(const std::wstring& part) const {
    for (const auto& t : texts)
      if (t.find(part) != std::wstring::npos) return true;
    return false;
  }
  // Joins the events one to a line. The checks stream it into their failure messages, so a failed
  // expectation shows what was reported instead.
  std::string All() const {
    std::wstring all;
    for (const auto& t : texts) all += t + L"\n";
    return S(all);
  }

 private:
  static constexpr int kId = 4361;
  // It is static because the registration takes a plain function; the log comes back through the
  // user pointer, which is the `this` given there. The text is formatted and stored before Cancel
  // is called on the event.
  static int Got(int, void* user, Zypevent* e) {
    static_cast<EventLog*>(user)->texts.push_back(e->Format());
    e->Cancel(false);
    return 0;
  }
};

// Every file and folder below dir with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Keys are relative to dir, so a snapshot doesn't depend on where the temporary folder lies.
    const std::string rel = fs::relative(e.path(), dir).string();
    // Anything with ".lock" in its relative path is left out, so lock files that come and go can't
    // make two snapshots differ.
    if (rel.find(".lock") != std::string::npos) continue;
    // A folder is entered with a fixed mark in place of bytes. An empty folder that appears or
    // vanishes therefore changes the snapshot too, and not just changed files.
    out[rel] = e.is_regular_file() ? ReadAll(e.path()) : std::string("<dir>");
  }
  return out;
}

// Bars of a set as the readers give them: dates, units, values, shorts and splits.
std::vector<std::string> Bars(const QevmsgField& set) {
  // Each bar becomes one line of text, so that a failed comparison prints readable values. Prices
  // and volume go through %g, which keeps six significant digits, and the date keeps one decimal;
  // bars that differ by less than that compare equal.
  OHLCvsPeriodList list;
  DStoreExtract_OHLCvsItems(set, list);
  std::vector<std::string> out;
  for (const OHLCvsPeriod& p : list)
    out.push_back(plat::to_utf8(plat::wformat(L"%c %.1f %g %g %g %g %g %g %d %u %u %u", static_cast<wchar_t>(p.unit),
                                              p.date, p.open, p.high, p.low, p.close, p.volume, p.shorts,
                                              p.shortsShare, p.splitKind, p.sharesBefore, p.sharesAfter)));
  return out;
}

// Two stores next to each other in the temporary folder: most tests build a tree in side 0, carry
// it over through a file or a clipboard tree, and look at what arrived in side 1. The panes run
// without a window: the file chooser and posted commands are hooks that record what they were
// asked, and questions are answered from the shared asker's queue.
class Exchange : public StoreTest {
 protected:
  struct Side {
    QVStoreCore* core = nullptr;
    std::unique_ptr<qvsview::QVStorePane> pane;
    fs::path dir;
    QevmsgField root;
  };
  void SetUp() override {
    StoreTest::SetUp();
    for (int i = 0; i < 2; ++i) {
      Side& s = side[i];
      s.dir = tmp / (i == 0 ? "A.Kelmqvs" : "B.Kelmqvs");
      // The store is created before the root is seated on it and before the pane is built on the
      // core; both need a store that exists.
      s.core = &NewPane();
      s.core->NewQVStoreMgr(s.dir);
      s.root.Seat(*s.core->Store());
      s.pane = std::make_unique<qvsview::QVStorePane>(*s.core, asker);
      // The chooser notes what it was asked and answers with nextFile. A test sets nextFile once,
      // and the same name then serves the export from one side and the import into the other.
      s.pane->hooks.chooseFile = [this](const qvsview::FileAsk& a) {
        asks.push_back(a);
        return nextFile;
      };
      // Posted commands are recorded and not carried out, so a test can check which command would
      // follow without any dialog opening.
      s.pane->hooks.postCommand = [this](UINT id) { posts.push_back(id); };
    }
  }
  void TearDown() override {
    // Each pane was given a reference to its core, so the panes go before the base class takes
    // down what they refer to.
    for (Side& s : side) s.pane.reset();
    StoreTest::TearDown();
  }
  // An item's kind comes from its marker attributes, such as $Folder or $Market, and not from its
  // name. This touches the tree in memory only: a test that needs the directory on disk calls
  // MakeQVStoreFolder after it, once the markers are there.
  static QevmsgField Add(QevmsgField parent, const wchar_t* name, std::initializer_list<const wchar_t*> markers) {
    QevmsgField n(parent.r_Desc().PushBack(name));
    for (const wchar_t* m : markers) n.r_Attr().DeclareItem(m);
    return n;
  }
  // An ordinary item is addressed by its node's position with the flag false; the store's root is
  // written as {0, true} in these tests.
  static QVStoreItem Item(const QevmsgObject& n) { return QVStoreItem{n.GetZypos(), false}; }
  // The path starts with a dot and leaves out the store's name, which is put in front here:
  // L".C.M" is looked up as a dot, the store's name, then ".C.M". Callers check IsField() before
  // they use a node that may be absent.
  QevmsgField At(int s, const wchar_t* path) {
    return QevmsgField(side[s].core->Store()->RootPath2Object((std::wstring(L".") + side[s].core->Store()->c_name() + path).c_str()));
  }
  // A country with a market, a data set of a few days and a folder holding another.
  QevmsgField SmallMarket(int s, const wchar_t* country = L"C") {
    // The country gets its directory first, because the market's lies inside it
    // (C.Kelmcountry/M.Kelmmarket). The market is returned without sets, which the tests add
    // themselves; its GetParent() is the country.
    QevmsgField c = Add(side[s].root, country, {L"$Country", L"$Folder"});
    side[s].core->MakeQVStoreFolder(c);
    QevmsgField m = Add(c, L"M", {L"$Market", L"$Folder"});
    side[s].core->MakeQVStoreFolder(m);
    return m;
  }
  // All four prices of a day get the same value, so one number tells which store a day came from:
  // a test gives the file's set 5 or 7 and the store's own set 1, and later reads the close back.
  QevmsgField AddSet(int s, QevmsgField parent, const wchar_t* name, std::initializer_list<int> dates, double close) {
    QevmsgField set = Add(parent, name, {L"$DataSet", L"$OHLCvs"});
    set.r_Desc().SetPermissions(4, 0);
    for (int d : dates) {
      dstoretest::Day day;
      day.date = d;
      day.open = day.high = day.low = day.close = close;
      day.volume = 100;
      dstoretest::AddDay(set, day);
    }
    // The days were built in memory and not read from a cache file, so the page state is set by
    // hand: loaded, and modified so that a later save or flush has something to write. No file
    // exists yet at this point.
    side[s].core->PageDatasetState(set, kZypPageCacheFile | kZypPageModified | kZypPageLoaded, 0);
    return set;
  }
  // Returns -1 when the set is missing, 0 when the set is there but the day is not, and otherwise
  // the day's close. It pages the set in and leaves it so; a test that wants to see a set paged
  // out must check that before it calls this.
  double CloseOf(int s, const wchar_t* setPath, int date) {
    QevmsgField set = At(s, setPath);
    if (!set.IsField()) return -1;
    side[s].core->PageDatasetIn(set.GetZypos());
    // The date is split into the year, month and day nodes: 20240103 gives 2024, then 202401 % 100
    // = 1, then 3, so the path ends in ".Y2024.M01.D03".
    const std::wstring day = std::wstring(setPath) + plat::wformat(L".Y%04d.M%02d.D%02d", date / 10000, date / 100 % 100, date % 100);
    QevmsgField n = At(s, day.c_str());
    if (!n.IsField()) return 0;
    double v[6];
    std::int32_t share = 0;
    DStoreExtract_OHLCvs(n, v[0], v[1], v[2], v[3], v[4], v[5], share);
    return v[3];
  }

  Side side[2];
  // The file chooser's answer on both sides. It stays until a test changes it, so a second export
  // or import without a new value goes to the same file.
  std::wstring nextFile;
  std::vector<qvsview::FileAsk> asks;
  // Grows over the whole test on both sides; a test clears it before the call whose posted
  // commands it compares as a whole list.
  std::vector<UINT> posts;
};

TEST_F(Exchange, MarketExportAndImportCarryEveryPagedOutSetWithItsDays) {
  qvs::GeneratorOptions o;
  o.countries = 1;
  o.marketsPerCountry = 1;
  o.folderDepth = 2;
  o.sets = 9;
  o.months = 3;
  o.years = 0;
  o.shortsShare = 0.5;
  o.splitShare = 0.5;
  // With a share of 1 each generated set starts out paged out, which the count of 9 below
  // confirms. The export therefore has to fetch the days from the cache files, as the tree in
  // memory lacks them.
  o.flushedShare = 1.0;
  qvs::GeneratedStore made = qvs::GenerateQVStore(*side[0].core, o);
  side[0].core->SaveAttachmentMgr();
  ASSERT_EQ(made.flushed.size(), 9u);
  QevmsgField market = At(0, L".Country0.Market0");
  ASSERT_TRUE(market.IsField());

  nextFile = W(tmp / "m.Kelm#Market");
  ASSERT_TRUE(side[0].pane->MarketExport(Item(market)));
  EXPECT_EQ(asks.back().title, L"Export Market Dataset - Market0");
  // the export put the paged-out sets back out of memory
  for (std::uint64_t pos : made.flushed)
    EXPECT_EQ(side[0].core->Store()->PageState(side[0].core->Store()->Zypos2Object(pos), 0, 0) & kZypPagedOut,
              kZypPagedOut);

  // Side 1 gets a country of the same name and nothing in it. The market is new there, so no
  // answers are queued, and the sets end up at the same paths as in side 0.
  QevmsgField country = Add(side[1].root, L"Country0", {L"$Country", L"$Folder"});
  side[1].core->MakeQVStoreFolder(country);
  ASSERT_TRUE(side[1].pane->MarketImport(Item(country)));
  // the imported sets were written to their caches; the store is saved, closed and reopened
  side[1].core->SaveAttachmentMgr();
  for (std::uint64_t pos : made.sets) {
    QevmsgField a(side[0].core->Store()->Zypos2Object(pos));
    // The names are gathered from the set upwards, each put in front of the last; the store's root
    // has no parent, so its own name stays out. What remains, from Country0 down to the set, is
    // then followed from side 1's root, whose store has another name.
    std::vector<std::wstring> names;
    for (QevmsgField n = a; n.HasParent(); n.Seat(n.GetParent())) names.insert(names.begin(), n.c_name());
    QevmsgField b = side[1].root;
    for (const std::wstring& name : names) b.Seat(b.r_Desc().SelectObject(name.c_str()));
    const std::string inStore = S(Qevmsg_GetPath(a));
    ASSERT_TRUE(b.IsField()) << inStore;
    // Both sets must be in memory before their bars are read, since a paged-out set holds no days
    // to list.
    side[0].core->PageDatasetIn(a.GetZypos());
    side[1].core->PageDatasetIn(b.GetZypos());
    const auto bars = Bars(a);
    // Two empty lists would compare equal. Asking for more than 40 bars from three months of days
    // makes sure the comparison below has something to compare.
    EXPECT_GT(bars.size(), 40u);
    EXPECT_EQ(bars, Bars(b)) << inStore;
    EXPECT_TRUE(fs::exists(*side[1].core->GetItemDiskPath(b)));
  }
}

TEST_F(Exchange, QuestionsOnExistingItemsMergeSkipOrEndTheImport) {
  // the file: a market with a folder F (set X) and a set S, each with a day the store lacks
  QevmsgField m = SmallMarket(0);
  QevmsgField f = Add(m, L"F", {L"$Folder"});
  side[0].core->MakeQVStoreFolder(f);
  AddSet(0, f, L"X", {20240102, 20240103}, 5);
  AddSet(0, m, L"S", {20240102, 20240103}, 7);
  nextFile = W(tmp / "m.Kelm#Market");
  ASSERT_TRUE(side[0].pane->MarketExport(Item(m)));

  // The store already has M, F, X and S, so a run of Yes asks four times. No at a folder also
  // drops the questions below it: in the second row X is never asked about, three answers suffice,
  // and its new day stays absent (0). No at the market leaves one question. No is a normal choice;
  // Cancel alone is expected to report an error.
  struct Case {
    std::vector<AskAnswer> answers;  // market, then F, X in F, and S
    double xNew, sOld, sNew;         // X's new day, S's kept and new day (0 absent, -1 no set)
    bool error;
  } cases[] = {
      {{AskAnswer::Yes, AskAnswer::Yes, AskAnswer::Yes, AskAnswer::Yes}, 5, 1, 7, false},
      {{AskAnswer::Yes, AskAnswer::No, AskAnswer::Yes}, 0, 1, 7, false},  // No skips F and all it holds
      {{AskAnswer::Yes, AskAnswer::Yes, AskAnswer::Yes, AskAnswer::No}, 5, 1, 0, false},
      {{AskAnswer::Yes, AskAnswer::Yes, AskAnswer::Yes, AskAnswer::Cancel}, 5, 1, 0, true},  // X stays merged
      {{AskAnswer::No}, 0, 1, 0, false},
      {{AskAnswer::Cancel}, 0, 1, 0, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // Each case works in a country of its own, K0, K1 and so on, because they share one store and
    // would otherwise see each other's merged days. The file starts at the market, so it can be
    // imported into any country.
    const std::wstring country = L"K" + std::to_wstring(n++);
    QevmsgField store = SmallMarket(1, country.c_str());
    QevmsgField sf = Add(store, L"F", {L"$Folder"});
    side[1].core->MakeQVStoreFolder(sf);
    AddSet(1, sf, L"X", {20240102}, 1);
    AddSet(1, store, L"S", {20240102}, 1);
    for (AskAnswer a : c.answers) asker.Push(a);
    // The asker keeps its questions over all the cases, so the count before the import is needed
    // to tell this case's questions from earlier ones.
    const std::size_t asked = asker.Asked().size();
    EventLog log;
    side[1].pane->MarketImport(Item(store.GetParent()));
    // No answers left over, together with the exact count of questions below, shows that the
    // import asked just what the case foresees. Either check alone would leave room for a question
    // too few or too many.
    EXPECT_EQ(asker.Pending(), 0u);
    ASSERT_EQ(asker.Asked().size() - asked, c.answers.size()) << log.All();
    EXPECT_EQ(asker.Asked()[asked].text, L"Market data structure already exists\nDo you wish to update?");
    EXPECT_EQ(asker.Asked()[asked].caption, L"M");
    EXPECT_EQ(log.Has(L"import sequence abandoned"), c.error) << log.All();
    const std::wstring base = L"." + country + L".M";
    EXPECT_EQ(CloseOf(1, (base + L".F.X").c_str(), 20240103), c.xNew);
    // Yes merges day by day: the store's own day stays where the file has the same one
    EXPECT_EQ(CloseOf(1, (base + L".S").c_str(), 20240102), c.sNew ? 7 : c.sOld);
    EXPECT_EQ(CloseOf(1, (base + L".S").c_str(), 20240103), c.sNew);
  }
}

// New sets of an import are written in batches: an import that a Cancel ends still writes and
// pages out the new sets it took in before.
TEST_F(Exchange, ANewSetImportedBeforeACancelIsWrittenToItsCacheFile) {
  QevmsgField m = SmallMarket(0);
  QevmsgField f = Add(m, L"F", {L"$Folder"});
  side[0].core->MakeQVStoreFolder(f);
  // F with X is put into the market before S, so X has already been taken in when the import comes
  // to its question about S.
  AddSet(0, f, L"X", {20240102, 20240103}, 5);
  AddSet(0, m, L"S", {20240102}, 7);
  nextFile = W(tmp / "m.Kelm#Market");
  ASSERT_TRUE(side[0].pane->MarketExport(Item(m)));
  QevmsgField store = SmallMarket(1);
  // M and S exist in the target, F and X do not. That gives exactly two questions, and X is a new
  // set, which is the kind this test is about.
  AddSet(1, store, L"S", {20240102}, 1);
  asker.Push(AskAnswer::Yes);     // the market exists
  asker.Push(AskAnswer::Cancel);  // so does S: the import ends there
  EventLog log;
  side[1].pane->MarketImport(Item(store.GetParent()));
  EXPECT_TRUE(log.Has(L"import sequence abandoned")) << log.All();
  QevmsgField x = At(1, L".C.M.F.X");
  ASSERT_TRUE(x.IsField());
  // Both flags are masked but only the paged-out one is expected, so this also demands that the
  // modified flag is clear: X was written and then dropped from memory, with nothing left to save.
  EXPECT_EQ(side[1].core->Store()->PageState(x, 0, 0) & (kZypPagedOut | kZypPageModified), kZypPagedOut);
  EXPECT_TRUE(fs::exists(*side[1].core->GetItemDiskPath(x)));
  // X is out of memory here, so its day can only come back from the cache file. Getting 5 shows
  // that the file holds the days and is more than an empty shell.
  EXPECT_EQ(CloseOf(1, L".C.M.F.X", 20240103), 5);
}

TEST_F(Exchange, HostileOrDamagedFilesAreRefusedWholeAndTheStoreStaysByteIdentical) {
  QevmsgField m = SmallMarket(1);
  AddSet(1, m, L"Keep", {20240102}, 3);
  // The starting state is written out first. Otherwise the save after a refused import would write
  // pending changes of this setup, and the snapshots would differ for that reason.
  side[1].core->PageDatasetSave(side[1].root, 0, true);
  side[1].core->SaveAttachmentMgr();
  QevmsgField country = m.GetParent();

  enum Cmd { MarketImport, OHLCvsImport, MarkupImport };
  // Each row builds a file of its own, runs one of the three imports on it and names a text that
  // some reported event must contain. Damage is empty in most rows; it is for faults that can't be
  // made through the tree and need the finished file's bytes changed.
  struct Case {
    const char* what;
    Cmd cmd;
    std::function<void(QevmsgField& root)> build;
    const wchar_t* error;
    std::function<void(const fs::path& file)> damage = {};  // after the file is written
  };
  // The root's name and value tell the imports what kind of file they have. The rows below use
  // "Market-OHLCvs" for the market import and "Market-Folder-OHLCvs" for the data-set import, and
  // swap them to get a refusal.
  auto marketRoot = [](QevmsgField& r, const wchar_t* value) {
    r.c_name(L"DIRerididad", 0);
    r.SetData(QevmsgData(value));
  };
  auto market = [](QevmsgField& r, const wchar_t* name) {
    QevmsgField mk = r.r_Desc().PushBack(name);
    mk.r_Attr().DeclareItem(L"$Market");
    mk.r_Attr().DeclareItem(L"$Folder");
    return mk;
  };
  // The set holds one real day, so a file that was wrongly let in would bring nodes along and show
  // up in the node count.
  auto set = [](QevmsgField parent, const wchar_t* name) {
    QevmsgField s = parent.r_Desc().PushBack(name);
    s.r_Attr().DeclareItem(L"$DataSet");
    s.r_Attr().DeclareItem(L"$OHLCvs");
    dstoretest::Day d;
    d.date = 20240105;
    d.open = d.high = d.low = d.close = 2;
    dstoretest::AddDay(s, d);
    return s;
  };
  const Case cases[] = {
      {"dot-dot market", MarketImport,
       [&](QevmsgField& r) {
         marketRoot(r, L"Market-OHLCvs");
         market(r, L"Good");  // a good one first: nothing of it may arrive either
         market(r, L"..");
       },
       L"cannot name a file"},
      {"slash in a set", OHLCvsImport,
       [&](QevmsgField& r) {
         marketRoot(r, L"Market-Folder-OHLCvs");
         // The bad name sits one level down in F, next to a sound set at the top: checking just
         // the top items of the file would not find it.
         QevmsgField f = r.r_Desc().PushBack(L"F");
         f.r_Attr().DeclareItem(L"$Folder");
         set(r, L"Fine");
         set(f, L"a/b");
       },
       L"cannot name a file"},
      {"case twins", MarketImport,
       [&](QevmsgField& r) {
         marketRoot(r, L"Market-OHLCvs");
         QevmsgField mk = market(r, L"Good");
         set(mk, L"Twin");
         set(mk, L"TWIN");
       },
       L"differ only by letter case"},
      {"nesting", OHLCvsImport,
       [&](QevmsgField& r) {
         marketRoot(r, L"Market-Folder-OHLCvs");
         // `at` moves into each new folder, so the 400 folders lie inside one another and not side
         // by side.
         QevmsgField at = r;
         for (int i = 0; i < 400; ++i) {
           at.Seat(at.r_Desc().PushBack(L"F"));
           at.r_Attr().DeclareItem(L"$Folder");
         }
       },
       L"nested deeper"},
      {"wrong root name", MarketImport,
       [&](QevmsgField& r) {
         // The value is the right one here and the name is not; both must match before the import
         // looks at the items.
         r.c_name(L"Other", 0);
         r.SetData(QevmsgData(L"Market-OHLCvs"));
         market(r, L"Good");
       },
       L"Import file not Datastore compatible"},
      {"data-set file to market import", MarketImport,
       [&](QevmsgField& r) {
         marketRoot(r, L"Market-Folder-OHLCvs");
         market(r, L"Good");
       },
       L"Import file not Market-OHLCvs compatible chunk"},
      {"market file to data-set import", OHLCvsImport,
       [&](QevmsgField& r) {
         marketRoot(r, L"Market-OHLCvs");
         market(r, L"Good");
       },
       L"Import file not Market-Folder-OHLCvs compatible chunk"},
      {"non-market in a market file", MarketImport,
       [&](QevmsgField& r) {
         // The value is in small letters on purpose. The expected error is the later one about the
         // loose set, so the check of the root must accept the value whatever its letter case.
         marketRoot(r, L"market-ohlcvs");
         market(r, L"Good");
         set(r, L"Loose");
       },
       L"Attempt to import non-Market dataset into Market structure"},
      {"dataset file of another kind", MarkupImport,
       [&](QevmsgField& r) {
         r.c_name(L"KELMWS", 0);
         r.SetData(QevmsgData(L"Workspace"));
         set(r, L"S");
       },
       L"Dataset import file not .Kelm#Dataset compatible chunk"},
      {"dataset file with a dot-dot folder", MarkupImport,
       [&](QevmsgField& r) {
         // This name and value get past the check on the file's kind that refuses the row before,
         // so the refusal here has to come from the names inside the tree. The bad one is again
         // below the top, in F.
         r.c_name(L"Kelmws", 0);
         r.SetData(QevmsgData(L"ZURezav"));
         QevmsgField f = r.r_Desc().PushBack(L"F");
         f.r_Attr().DeclareItem(L"$Folder");
         QevmsgField g = f.r_Desc().PushBack(L"..");
         g.r_Attr().DeclareItem(L"$Folder");
         set(g, L"escape");
       },
       L"cannot name a file"},
      // a market's parser settings hang under an attribute: a damaged section there is found
      {"damaged section under a market's attribute", MarketImport,
       [&](QevmsgField& r) {
         marketRoot(r, L"Market-OHLCvs");
         QevmsgField mk = market(r, L"Good");
         QevmsgField formats = mk.r_Attr().DeclareItem(L"ImportFormats");
         formats.r_Desc().SetPermissions(4, 0);
         formats.r_Desc().PushBack(L"Tmpl", QevmsgData(L"<YYYY><MM><DD>,<Close>"));
       },
       L"fails its checksum", [](const fs::path& file) { FlipNestedSection(file); }},
  };
  // The target of the markup import is added and saved before the snapshot, so that it belongs to
  // the state each refusal is compared with.
  QevmsgField markups = Add(country, L"Markups", {L"$Markup", L"$Folder"});
  side[1].core->MakeQVStoreFolder(markups);
  side[1].core->SaveAttachmentMgr();
  const auto before = Snapshot(side[1].dir);
  // The node count watches the tree in memory and the snapshot watches the disk. An item that was
  // taken in but not yet written would show in the first alone.
  const std::uint64_t nodes = side[1].core->Store()->GetNodeCount();
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = tmp / ("hostile" + std::to_string(i++) + ".x");
    {
      // The inner block closes the new file before its bytes are damaged or the import opens it,
      // so both work on a complete file.
      std::unique_ptr<ZypmsgMgr> f(ZypmsgMgr::Factory(file, 2, 2024, 0));
      ASSERT_TRUE(f);
      QevmsgField r(static_cast<const QevmsgObject&>(*f));
      c.build(r);
      ASSERT_TRUE(f->Save());
    }
    if (c.damage) c.damage(file);
    nextFile = W(file);
    EventLog log;
    switch (c.cmd) {
      case MarketImport: side[1].pane->MarketImport(Item(country)); break;
      case OHLCvsImport: side[1].pane->OHLCvsImport(Item(m)); break;
      case MarkupImport: side[1].pane->MarkupImport(Item(markups)); break;
    }
    EXPECT_TRUE(log.Has(c.error)) << log.All();
    EXPECT_EQ(side[1].core->Store()->GetNodeCount(), nodes);
    // Saving after the refusal pushes any leftover change out of memory. If the import had altered
    // something without writing it, the snapshot below would now differ.
    side[1].core->SaveAttachmentMgr();
    EXPECT_EQ(Snapshot(side[1].dir), before);
  }
  // a file that is no tree file at all
  std::ofstream(tmp / "junk.x") << std::string(300, '\x7f');
  nextFile = W(tmp / "junk.x");
  EventLog log;
  side[1].pane->MarketImport(Item(country));
  // The wording is left open for a file that can't be read as a tree at all; it is enough that
  // something is reported.
  EXPECT_FALSE(log.texts.empty());
  EXPECT_EQ(Snapshot(side[1].dir), before);
}

TEST_F(Exchange, AnImportedNameOfAnItemOfAnotherKindNeverChangesThatItem) {
  // the file: a market "Mk" holding a folder "S" that claims to be an event set too
  QevmsgField m = Add(Add(side[0].root, L"C", {L"$Country", L"$Folder"}), L"Mk", {L"$Market", L"$Folder"});
  side[0].core->MakeQVStoreFolder(m.GetParent());
  side[0].core->MakeQVStoreFolder(m);
  // The folder carries the markers of an event set and of a markups folder besides its own. Kinds
  // are read from markers, so copying them all into an existing folder would change what that
  // folder is.
  QevmsgField f = Add(m, L"F", {L"$Folder", L"$EventSet", L"$Markup"});
  nextFile = W(tmp / "m.Kelm#Market");
  ASSERT_TRUE(side[0].pane->MarketExport(Item(m)));
  // the store: "Mk" is a markups folder; a market "Mk2"... and a folder F in a market of that name
  QevmsgField c = Add(side[1].root, L"C", {L"$Country", L"$Folder"});
  side[1].core->MakeQVStoreFolder(c);
  QevmsgField mk = Add(c, L"Mk", {L"$Markup", L"$Folder"});
  side[1].core->MakeQVStoreFolder(mk);
  // A Yes to the question is not enough here: the item of that name has to be a market as well, or
  // the import reports it and leaves it alone.
  asker.Push(AskAnswer::Yes);
  EventLog log;
  side[1].pane->MarketImport(Item(c));
  EXPECT_TRUE(log.Has(L"exists and is no market")) << log.All();
  EXPECT_FALSE(mk.r_Attr().Exists(L"$Market"));
  EXPECT_EQ(side[1].pane->KindOf(Item(mk)), Kind::Markups);
  // into a market of that name the folder comes as a folder only
  mk.Drop();
  // The name is used again, this time for a real market, so the same file now gets past the check
  // on the market and reaches the folder F.
  QevmsgField market = Add(c, L"Mk", {L"$Market", L"$Folder"});
  side[1].core->MakeQVStoreFolder(market);
  QevmsgField folder = Add(market, L"F", {L"$Folder"});
  side[1].core->MakeQVStoreFolder(folder);
  asker.Push(AskAnswer::Yes);
  asker.Push(AskAnswer::Yes);
  side[1].pane->MarketImport(Item(c));
  EXPECT_EQ(side[1].pane->KindOf(Item(folder)), Kind::Folder);
  EXPECT_FALSE(folder.r_Attr().Exists(L"$EventSet"));
  EXPECT_FALSE(folder.r_Attr().Exists(L"$Markup"));
  // Three answers were queued: one for the first import, and two for the second, where the market
  // and then F exist. None may be left.
  EXPECT_EQ(asker.Pending(), 0u);
}

TEST_F(Exchange, ItemFilesCarryPagedOutDaysAndEveryImportedSetSurvivesAFlush) {
  QevmsgField m = SmallMarket(0);
  QevmsgField f = Add(m, L"F", {L"$Folder"});
  side[0].core->MakeQVStoreFolder(f);
  AddSet(0, f, L"X", {20240102, 20240103}, 5);
  // Y lies in a folder within the exported folder, so that the checks below reach deeper than the
  // direct children of F.
  QevmsgField inner = Add(f, L"G", {L"$Folder"});
  side[0].core->MakeQVStoreFolder(inner);
  AddSet(0, inner, L"Y", {20240104}, 6);
  side[0].core->PageDatasetSave(f, 0, true);  // every set paged out
  nextFile = W(tmp / "f.Kelm#Dataset");
  ASSERT_TRUE(side[0].pane->ItemExport(Item(f), false));
  EXPECT_EQ(asks.back().ext, L"Kelm#Dataset");

  QevmsgField c = Add(side[1].root, L"C", {L"$Country", L"$Folder"});
  // This runs before any flush, while the imported days exist in memory only. A set not marked as
  // modified would be dropped later without being written.
  side[1].core->MakeQVStoreFolder(c);
  QevmsgField mk = Add(c, L"Markups", {L"$Markup", L"$Folder"});
  side[1].core->MakeQVStoreFolder(mk);
  ASSERT_TRUE(side[1].pane->MarkupImport(Item(mk)));
  ASSERT_TRUE(side[1].pane->MarkupImport(Item(mk)));  // the second arrives as F(0)
  ASSERT_TRUE(At(1, L".C.Markups.F(0).G.Y").IsField());
  // every set of the subtree is marked for writing, not the top alone
  for (const wchar_t* p : {L".C.Markups.F.X", L".C.Markups.F.G.Y"})
    EXPECT_EQ(side[1].core->Store()->PageState(At(1, p), 0, 0) & (kZypPageModified | kZypPageLoaded),
              kZypPageModified | kZypPageLoaded)
        << S(p);
  // the folder flush writes every set of the imported subtrees, also those below the top
  side[1].pane->Flush(Item(mk));
  // The list includes a set of the second copy, F(0), so that one flush of the markups folder has
  // to reach both imports and the folders within them.
  for (const wchar_t* p : {L".C.Markups.F.X", L".C.Markups.F.G.Y", L".C.Markups.F(0).G.Y"}) {
    QevmsgField s = At(1, p);
    ASSERT_TRUE(s.IsField()) << S(p);
    EXPECT_TRUE(side[1].core->Store()->PageState(s, 0, 0) & kZypPagedOut) << S(p);
    EXPECT_TRUE(fs::exists(*side[1].core->GetItemDiskPath(s))) << S(p);
  }
  // After the flush the days are gone from memory, so these closes are read back from the cache
  // files under the markups folder.
  EXPECT_EQ(CloseOf(1, L".C.Markups.F.X", 20240103), 5);
  EXPECT_EQ(CloseOf(1, L".C.Markups.F(0).G.Y", 20240104), 6);

  // an OHLCv set inside a markups folder takes the period update instead
  posts.clear();
  // The set's kind decides: instead of importing anything, the command posts the period update and
  // returns false, without a file being taken in.
  EXPECT_FALSE(side[1].pane->MarkupImport(Item(At(1, L".C.Markups.F.X"))));
  EXPECT_EQ(posts, std::vector<UINT>{qvsview::ID_PERIOD_UPDATE});
}

// Every export asks before it replaces a file, naming it: No writes nothing and keeps the old file.
TEST_F(Exchange, AnExportAsksBeforeReplacingAFile) {
  Side& a = side[0];
  QevmsgField m = SmallMarket(0);
  QevmsgField set = AddSet(0, m, L"S", {20240102}, 5);
  QevmsgField mk = Add(m.GetParent(), L"Mk", {L"$Markup", L"$Folder"});
  a.core->MakeQVStoreFolder(mk);
  QevmsgField shade = Add(mk, L"Sh", {L"$ShadeSet"});
  a.core->PageDatasetState(shade, kZypPageCacheFile | kZypPageModified | kZypPageLoaded, 0);
  shade.r_Desc().PushBack(L"E1");
  // Each row holds a call that captures the nodes above by reference, so the same three steps can
  // be run for four kinds of export. The nodes must outlive the table.
  const struct {
    const char* what;
    std::function<bool()> run;
    const char* file;
  } rows[] = {
      {"market", [&] { return a.pane->MarketExport(Item(m)); }, "m.Kelm#Market"},
      {"OHLCv sets", [&] { return a.pane->OHLCvsExport(Item(m)); }, "s.Kelm#OHLCvs"},
      {"data set", [&] { return a.pane->ItemExport(Item(set), false); }, "d.Kelm#Dataset"},
      {"shades", [&] { return a.pane->ItemExport(Item(shade), true); }, "h.Kelm#Shades"},
  };
  fs::create_directories(tmp / "out");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const fs::path file = tmp / "out" / r.file;
    // The stream is a temporary and closes at the end of the statement, so the old contents are on
    // disk before the export looks at the file.
    std::ofstream(file) << "old contents";
    nextFile = W(file);
    const std::size_t asked = asker.Asked().size();
    asker.Push(AskAnswer::No);
    EXPECT_FALSE(r.run());
    EXPECT_EQ(ReadAll(file), "old contents");
    ASSERT_EQ(asker.Asked().size(), asked + 1);
    EXPECT_EQ(S(asker.Asked().back().text), S(W(file) + L" already exists.\nDo you want to replace it?"));
    EXPECT_EQ(asker.Asked().back().buttons, AskButtons::YesNo);
    asker.Push(AskAnswer::Yes);
    EXPECT_TRUE(r.run());
    EXPECT_NE(ReadAll(file), "old contents");
    // a new file: no question
    fs::remove(file);
    EXPECT_TRUE(r.run());
    EXPECT_TRUE(fs::exists(file));
    // Two questions came from the first two runs, so the total of asked + 2 shows that the third,
    // after the file was removed, asked nothing.
    EXPECT_EQ(asker.Asked().size(), asked + 2);
  }
  EXPECT_EQ(asker.Pending(), 0u);
}

TEST_F(Exchange, AFailedExportLeavesTheOldFileAndReportsIt) {
  QevmsgField m = SmallMarket(0);
  AddSet(0, m, L"S", {20240102}, 5);
  const fs::path file = tmp / "out" / "m.Kelm#Market";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "old contents";
  ::chmod(file.parent_path().c_str(), 0500);  // no new file can be made beside it
  nextFile = W(file);
  // The question comes before the writing, so this Yes is needed for the export to get as far as
  // the folder it can't write in.
  asker.Push(AskAnswer::Yes);  // replace it
  EventLog log;
  const bool wrote = side[0].pane->MarketExport(Item(m));
  ::chmod(file.parent_path().c_str(), 0700);
  // Root may write in a folder whatever its permission bits say, so the export can succeed there.
  // The result is therefore judged for other users only.
  if (::geteuid() != 0) {
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(log.texts.empty());
    EXPECT_EQ(ReadAll(file), "old contents");
  }
  // a directory where the file should go cannot be replaced: it stays as it was
  const fs::path blocked = tmp / "out" / "dir.Kelm#Market";
  // With a folder inside, the directory can't be removed as an empty one either, so an export that
  // tried to clear the way first would fail as well.
  fs::create_directories(blocked / "inside");
  nextFile = W(blocked);
  EventLog log2;
  EXPECT_FALSE(side[0].pane->MarketExport(Item(m)));
  EXPECT_TRUE(log2.Has(L"Failed to write export file")) << log2.All();
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
  fs::remove_all(blocked);
  // a good export replaces the old file whole
  nextFile = W(file);
  asker.Push(AskAnswer::Yes);
  ASSERT_TRUE(side[0].pane->MarketExport(Item(m)));
  // The file is opened afresh and searched for the market, which shows that the result is a
  // readable tree and not just different bytes.
  std::unique_ptr<ZypmsgMgr> read(ZypmsgMgr::Factory(file, 0));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->r_Desc().Exists(L"M"));
  EXPECT_EQ(fs::directory_iterator(file.parent_path()) == fs::directory_iterator(), false);
  // Only regular files are counted. One means the export itself; a temporary file left by the
  // failed or the good attempt would make it two.
  int entries = 0;
  for (auto& e : fs::directory_iterator(file.parent_path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);  // no temporary file left behind
}

TEST_F(Exchange, PasteNamesCopiesAndAPastedPagedOutSetKeepsItsDays) {
  QevmsgField m = SmallMarket(0);
  QevmsgField alpha = Add(m, L"Alpha", {L"$Folder"});
  side[0].core->MakeQVStoreFolder(alpha);
  AddSet(0, alpha, L"S", {20240102, 20240103}, 9);
  side[0].core->PageDatasetSave(alpha, 0, true);
  QevmsgField clip = side[0].pane->Copy(Item(alpha));
  ASSERT_TRUE(clip.IsField());
  EXPECT_STREQ(clip.c_name(), L"QVStore");
  // the copy left the set paged out
  EXPECT_TRUE(side[0].core->Store()->PageState(At(0, L".C.M.Alpha.S"), 0, 0) & kZypPagedOut);

  QevmsgField target = SmallMarket(1);
  // The same clipboard tree is pasted three times into one market. The first finds the name free,
  // the second gets " - Copy", and from the third on a number follows, starting at 2.
  for (const wchar_t* expect : {L"Alpha", L"Alpha - Copy", L"Alpha - Copy(2)"}) {
    auto made = side[1].pane->Paste(Item(target), clip);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(QevmsgField(side[1].core->Store()->Zypos2Object(made[0])).c_name(), std::wstring(expect));
  }
  // The third copy is checked because its folder has a new name: its set needs a cache file of its
  // own under that name, from which the day is then read.
  QevmsgField pasted = At(1, L".C.M.Alpha - Copy(2).S");
  ASSERT_TRUE(pasted.IsField());
  EXPECT_TRUE(side[1].core->Store()->PageState(pasted, 0, 0) & kZypPagedOut);
  EXPECT_EQ(CloseOf(1, L".C.M.Alpha - Copy(2).S", 20240103), 9);

  // a clipboard tree with a name that cannot name a folder adds nothing
  QevmsgField bad(L"QVStore");
  // The tree is made by hand, since a folder named ".." is not something to copy out of a store.
  // The node count before and after shows that nothing of it went in.
  QevmsgField b = bad.r_Desc().PushBack(L"..");
  b.r_Attr().DeclareItem(L"$Folder");
  const std::uint64_t nodes = side[1].core->Store()->GetNodeCount();
  EventLog log;
  EXPECT_TRUE(side[1].pane->Paste(Item(target), bad).empty());
  EXPECT_TRUE(log.Has(L"cannot name a file")) << log.All();
  EXPECT_EQ(side[1].core->Store()->GetNodeCount(), nodes);
  // copy is refused for a time set, paste accepts one
  QevmsgField mk = Add(target.GetParent(), L"Mk", {L"$Markup", L"$Folder"});
  side[1].core->MakeQVStoreFolder(mk);
  QevmsgField ts = Add(mk, L"T", {L"$TimeSet"});
  EXPECT_FALSE(side[1].pane->Copy(Item(ts)).IsField());
  // Copy gives nothing for a time set, so the clipboard tree is put together here. T is still in
  // Mk when it is pasted there, hence the name "T - Copy".
  QevmsgField timeClip(L"QVStore");
  timeClip.r_Desc().PushBack(ts);
  EXPECT_EQ(side[1].pane->Paste(Item(mk), timeClip).size(), 1u);
  EXPECT_TRUE(At(1, L".C.Mk.T - Copy").IsField());
}

// Below a folder so deep that a pasted folder's days would pass the nesting limit, the paste is
// refused whole with a message before anything goes in, and so is a new folder at the limit.
TEST_F(Exchange, PastesAndNewFoldersThatWouldNestTooDeepAreRefusedWhole) {
  QevmsgField m = SmallMarket(0);
  QevmsgField alpha = Add(m, L"Alpha", {L"$Folder"});
  side[0].core->MakeQVStoreFolder(alpha);
  AddSet(0, alpha, L"S", {20240102}, 9);
  QevmsgField clip = side[0].pane->Copy(Item(alpha));
  ASSERT_TRUE(clip.IsField());
  // A paste puts Alpha one level below the target, just as it lies below this root, so the
  // target's depth plus reach is the deepest level the paste would need. With a reach of 7 and a
  // limit of 1024, a folder at depth 1017 still fits (1024) and one at 1018 does not (1025).
  const int reach = Qevmsg_GetHeight(clip);  // Alpha lies one below the clipboard root
  QevmsgField deep = SmallMarket(1);
  while (Qevmsg_GetDepth(deep) + reach <= kZypmsgMaxDepth) deep.Seat(Add(deep, L"F", {L"$Folder"}));
  ZypmsgMgr* store = side[1].core->Store();
  const std::uint64_t nodes = store->GetNodeCount();
  {
    EventLog log;
    EXPECT_TRUE(side[1].pane->Paste(Item(deep), clip).empty());
    // The depth in the message is computed from the tree, so the test holds whatever number of
    // levels the loop above needed.
    EXPECT_TRUE(log.Has(L"Cannot put \"Alpha\" in \"F\": \"F\" lies " + std::to_wstring(Qevmsg_GetDepth(deep)) +
                        L" levels deep, and a tree nests at most 1024 levels"))
        << log.All();
    EXPECT_TRUE(log.Has(L"QVStoreView::OnItemEditPaste")) << log.All();
    EXPECT_EQ(store->GetNodeCount(), nodes);
    // An unchanged node count could hide a node added here and one lost elsewhere; the target
    // itself must be empty too.
    EXPECT_EQ(deep.r_Desc().GetCount(), 0u);
  }
  // a folder whose own mark would pass the limit is not made
  while (Qevmsg_GetDepth(deep) < kZypmsgMaxDepth - 1) deep.Seat(Add(deep, L"F", {L"$Folder"}));
  // The folder now lies at least 1023 levels deep. A folder in it would be at 1024 or below, and
  // the marker attribute it needs lies deeper still.
  const std::uint64_t before = store->GetNodeCount();
  EventLog log;
  // Zero stands for no new item; otherwise the result is the position of the folder made.
  EXPECT_EQ(side[1].pane->FolderNew(Item(deep)), 0u);
  EXPECT_TRUE(log.Has(L"QVStoreView::OnFolderNew")) << log.All();
  EXPECT_TRUE(log.Has(L"a tree nests at most 1024 levels")) << log.All();
  EXPECT_EQ(store->GetNodeCount(), before);
}

TEST_F(Exchange, RemovalByKindAsksRemovesFilesAndFoldersAndLeavesOthersInPlace) {
  Side& a = side[0];
  QevmsgField m = SmallMarket(0);
  QevmsgField f = Add(m, L"F", {L"$Folder"});
  a.core->MakeQVStoreFolder(f);
  // The days fall in two years, so that a single day and a whole year can be removed as separate
  // cases while the set itself stays.
  AddSet(0, f, L"S", {20230102, 20240102, 20240103}, 5);
  QevmsgField gone = AddSet(0, m, L"Gone", {20240102}, 5);
  QevmsgField index = Add(m, L"I", {L"$IndexDSet"});
  a.core->PageDatasetState(index, kZypPageCacheFile | kZypPageModified | kZypPageLoaded, 0);
  // Three days here and one in Gone give both forms of the count in the question: "3 bars" and "1
  // bar".
  for (int d : {20240102, 20240103, 20240104}) {
    dstoretest::Day day;
    day.date = d;
    day.open = day.high = day.low = day.close = 90;
    dstoretest::AddDay(index, day);
  }
  QevmsgField mk = Add(m.GetParent(), L"Mk", {L"$Markup", L"$Folder"});
  a.core->MakeQVStoreFolder(mk);
  QevmsgField empty = Add(mk, L"G", {L"$Folder"});
  a.core->MakeQVStoreFolder(empty);
  QevmsgField shade = Add(mk, L"Sh", {L"$ShadeSet"});
  a.core->PageDatasetState(shade, kZypPageCacheFile | kZypPageModified | kZypPageLoaded, 0);
  shade.r_Desc().PushBack(L"E1");
  // No markers at all, so the item has no kind the pane knows, which is the case of the unknown
  // item at the end of the table.
  Add(a.root, L"Odd", {});
  a.core->PageDatasetSave(a.root, 0, false);
  a.core->PageDatasetOut(gone.GetZypos(), true);  // its bars are counted from its file
  a.core->SaveAttachmentMgr();
  // a trade set pasted into the market: no directory of its own
  QevmsgField trades(L"QVStore");
  QevmsgField t = trades.r_Desc().PushBack(L"Trades");
  t.r_Attr().DeclareItem(L"$TradeSet");
  t.r_Desc().PushBack(L"Buy1");
  // The trade set goes in after the sets were saved, and a save of the store follows so that the
  // cases start from an unmodified one.
  ASSERT_EQ(a.pane->Paste(Item(m), trades).size(), 1u);
  a.core->SaveAttachmentMgr();

  const fs::path mDir = a.dir / "C.Kelmcountry" / "M.Kelmmarket";
  const fs::path fDir = mDir / "F.Kelmfolder", mkDir = a.dir / "C.Kelmcountry" / "Mk.Kelmmarkup";
  ASSERT_TRUE(fs::exists(fDir / "S.KelmOHLCvs"));
  // The rows run in order on one store and depend on it: refused removals come before the granted
  // ones of the same item, and M goes after the rows that need something inside it. An empty path
  // means that nothing is checked on disk for that side.
  struct Case {
    const wchar_t* path;
    std::vector<AskAnswer> answers;
    const wchar_t* question;  // start of the question, null: none asked
    bool removed, saved;
    const wchar_t* event;     // part of a reported event, or null
    fs::path goneOnDisk, keptOnDisk;
  } cases[] = {
      {L".C.M.F.S.Y2024.M01.D03", {AskAnswer::Yes}, L"Are you sure you wish to remove this OHLCvs Daily dataset?\nNOTES",
       true, false, nullptr, {}, fDir / "S.KelmOHLCvs"},
      {L".C.M.F.S.Y2023", {AskAnswer::No}, L"Are you sure you wish to remove this OHLCvs Yearly", false, false, nullptr,
       {}, {}},
      // a whole set asks, naming it and its bars: only Yes removes it and its file
      {L".C.M.Gone", {AskAnswer::Cancel}, L"Are you sure you wish to remove the OHLCvs data set \"Gone\" holding 1 bar?\n",
       false, false, nullptr, {}, mDir / "Gone.KelmOHLCvs"},
      {L".C.M.Gone", {AskAnswer::Yes}, L"Are you sure you wish to remove the OHLCvs data set \"Gone\" holding 1 bar?\n",
       true, true, nullptr, mDir / "Gone.KelmOHLCvs", mDir},
      {L".C.M.I", {AskAnswer::No}, L"Are you sure you wish to remove the Index data set \"I\" holding 3 bars?\n", false,
       false, nullptr, {}, mDir / "I.QVIndexDSet"},
      {L".C.M.I", {AskAnswer::Yes}, L"Are you sure you wish to remove the Index data set \"I\" holding 3 bars?\n", true,
       true, nullptr, mDir / "I.QVIndexDSet", mDir},
      {L".C.Mk.Sh", {}, nullptr, true, true, nullptr, mkDir / "Sh.KelmShades", mkDir},
      {L".C.M.Trades", {AskAnswer::Yes}, L"Are you sure you wish to remove a NON-empty unknown folder?", true, true,
       L"Usually a result of legacy bug", {}, fDir / "S.KelmOHLCvs"},
      {L".C.Mk.G", {}, nullptr, true, true, nullptr, mkDir / "G.Kelmfolder", mkDir},
      {L".C", {AskAnswer::Yes}, L"Are you sure you wish to remove a NON-empty Country folder?", false, true,
       L"Failed to delete Datastore Country directory", {}, mDir},
      {L".C.M.F", {AskAnswer::No}, L"Are you sure you wish to remove a NON-empty Market folder?", false, true, nullptr,
       {}, fDir},
      {L".C.M", {AskAnswer::Yes}, L"Are you sure you wish to remove a NON-empty Market folder?", true, true, nullptr,
       mDir, a.dir / "C.Kelmcountry"},
      {L".Odd", {AskAnswer::Yes}, L"Are you sure you wish to remove a unknown item?", true, true,
       L"Deleted unknown folder", {}, a.dir / "C.Kelmcountry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(S(c.path));
    QevmsgField node = At(0, c.path);
    ASSERT_TRUE(node.IsField());
    // The position and the path are taken before the removal, because the node may be gone
    // afterwards and could no longer be asked for either.
    const std::uint64_t pos = node.GetZypos();
    const std::wstring nodePath = Qevmsg_GetPath(node);
    QevmsgField set;
    // For a day or a year within S, the set is found beforehand too. Such a removal changes the
    // set's contents and not its file, so the set must end up marked as modified.
    if (std::wstring(c.path).find(L".S.") != std::wstring::npos) set.Seat(At(0, L".C.M.F.S"));
    // Each case starts with a saved store, so the modified flag afterwards can only come from this
    // removal.
    a.core->SaveAttachmentMgr();
    for (AskAnswer ans : c.answers) asker.Push(ans);
    const std::size_t asked = asker.Asked().size();
    EventLog log;
    EXPECT_EQ(a.pane->Remove(Item(node)), c.removed) << log.All();
    ASSERT_EQ(asker.Asked().size() - asked, c.question ? 1u : 0u);
    if (c.question) {
      // rfind with position 0 can match at the very start only, so this is a test for a prefix;
      // the rest of the question stays open.
      EXPECT_EQ(asker.Asked().back().text.rfind(c.question, 0), 0u) << S(asker.Asked().back().text);
      EXPECT_EQ(asker.Asked().back().caption, nodePath);
    }
    EXPECT_EQ(a.core->Store()->IsField(pos), !c.removed);
    // A removal within a set leaves the store modified, while removing a whole item saves it at
    // once. The flag is looked at only where something was removed, so the saved column has no
    // effect in the other rows.
    if (c.removed) { EXPECT_EQ(a.core->Store()->IsModified(), !c.saved); }
    if (c.event) { EXPECT_TRUE(log.Has(c.event)) << log.All(); }
    if (!c.goneOnDisk.empty()) { EXPECT_FALSE(fs::exists(c.goneOnDisk)); }
    if (!c.keptOnDisk.empty()) { EXPECT_TRUE(fs::exists(c.keptOnDisk)); }
    if (set.IsField() && c.removed) { EXPECT_TRUE(a.core->Store()->PageState(set, 0, 0) & kZypPageModified); }
  }
  // the market's directory went aside and is deleted by the time the store closes
  a.core->CloseStore(false);
  for (const auto& e : fs::directory_iterator(a.dir))
    EXPECT_EQ(e.path().filename().string().rfind(".removing-", 0), std::string::npos) << e.path();
}

TEST_F(Exchange, FlushCacheSortNamesAndPropertyLists) {
  Side& a = side[0];
  QevmsgField m = SmallMarket(0);
  QevmsgField set = AddSet(0, m, L"S", {20240102}, 5);
  const fs::path cache = a.dir / "C.Kelmcountry" / "M.Kelmmarket" / "S.KelmOHLCvs";
  // Adding the set changed memory only. This makes sure that the file seen after the flush was
  // made by the flush.
  ASSERT_FALSE(fs::exists(cache));
  // flush makes the missing cache file, writes the days and drops them; cache brings them back
  ASSERT_TRUE(a.pane->FlushSet(Item(set), false));
  EXPECT_TRUE(fs::exists(cache));
  EXPECT_TRUE(a.pane->IsPagedOut(Item(set)));
  EXPECT_FALSE(a.pane->IsLoaded(Item(set)));
  // The days are gone from the tree while the set's own node stays, so `set` remains usable for
  // the call that loads them again.
  EXPECT_EQ(set.r_Desc().GetCount(), 0u);
  ASSERT_TRUE(a.pane->FlushSet(Item(set), true));
  EXPECT_TRUE(a.pane->IsLoaded(Item(set)));
  EXPECT_EQ(CloseOf(0, L".C.M.S", 20240102), 5);
  EXPECT_FALSE(a.pane->FlushSet(Item(m), false));  // a market is no set
  EXPECT_TRUE(a.pane->AssertValid(QVStoreItem{0, true}));
  EXPECT_TRUE(a.pane->AssertValid(Item(set)));

  // "DSort": 17 when absent; 148 gives 20, 147 then 4; the root and folders only
  QevmsgField f = Add(m, L"F", {L"$Folder"});
  EXPECT_EQ(a.pane->Sort(Item(f), qvsview::ID_SORT_ACCESS), 20u);
  EXPECT_EQ(a.pane->Sort(Item(f), qvsview::ID_SORT_FOLDERS), 4u);
  // The order is kept as an attribute of the folder itself. A set has no order of its own: the
  // call returns 0 there and must not leave the attribute behind.
  EXPECT_EQ(f.r_Attr().SelectItem(L"DSort").c_uint(), 4u);
  EXPECT_EQ(a.pane->Sort(Item(f), qvsview::ID_SORT_ALPHA), 1u);
  EXPECT_EQ(a.pane->Sort(Item(set), qvsview::ID_SORT_ALPHA), 0u);
  EXPECT_FALSE(set.r_Attr().Exists(L"DSort"));
  EXPECT_FALSE(a.pane->Enabled(qvsview::ID_EDIT_CUT, Item(f)));

  // names: Markup and Markup(0) taken gives Markup(1); Folder, then Folder(0)
  QevmsgField c = m.GetParent();
  // Both names are taken in the tree without any directory being made for them, so the next free
  // name has to be found among the country's items and not on disk.
  Add(c, L"Markup", {L"$Markup", L"$Folder"});
  Add(c, L"Markup(0)", {L"$Markup", L"$Folder"});
  const std::uint64_t mk = a.pane->MarkupNew(Item(c));
  ASSERT_NE(mk, 0u);
  QevmsgField markup(a.core->Store()->Zypos2Object(mk));
  EXPECT_STREQ(markup.c_name(), L"Markup(1)");
  EXPECT_TRUE(fs::is_directory(a.dir / "C.Kelmcountry" / "Markup(1).Kelmmarkup"));
  QevmsgField f1(a.core->Store()->Zypos2Object(a.pane->FolderNew(Item(markup))));
  QevmsgField f2(a.core->Store()->Zypos2Object(a.pane->FolderNew(Item(markup))));
  EXPECT_STREQ(f1.c_name(), L"Folder");
  EXPECT_STREQ(f2.c_name(), L"Folder(0)");
  EXPECT_TRUE(fs::is_directory(a.dir / "C.Kelmcountry" / "Markup(1).Kelmmarkup" / "Folder(0).Kelmfolder"));
  // ten names taken: nothing is made
  for (int i = 1; i < 10; ++i) a.pane->SetNew(Item(markup), qvsview::ID_TIMESET_NEW);
  // Nine time sets exist by now: Timeset, then Timeset(0) to Timeset(7). The next call makes the
  // tenth, Timeset(8), and the one after it finds no free name and returns 0, so the count rises
  // by exactly one.
  const std::uint32_t before = markup.r_Desc().GetCount();
  EXPECT_NE(a.pane->SetNew(Item(markup), qvsview::ID_TIMESET_NEW), 0u);  // Timeset(8)
  EXPECT_EQ(a.pane->SetNew(Item(markup), qvsview::ID_TIMESET_NEW), 0u);
  EXPECT_EQ(markup.r_Desc().GetCount(), before + 1);
  // a new shade set opens its editor on itself; a time set opens nothing
  posts.clear();
  a.pane->SetNew(Item(markup), qvsview::ID_SHADESET_NEW);
  EXPECT_EQ(posts, std::vector<UINT>{qvsview::ID_EDIT_SHADESET});

  // property rows: a markups folder declares its "Description"
  std::wstring tag;
  // Asking for the properties is not a pure read: the folder had no "Description" before, and the
  // call declares it with its own name as the value, as the check on the attribute below shows.
  auto rows = a.pane->MarkupProperties(Item(markup), &tag);
  EXPECT_EQ(tag, L"Datastore Markups");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].heading, L"Datastore Markup - Markup(1)");
  EXPECT_EQ(rows[1].value, L"Description");
  EXPECT_EQ(markup.r_Attr().SelectItem(L"Description").c_wstr(), std::wstring(L"Description"));
  EXPECT_EQ(a.pane->PropertiesCommand(Item(markup)), qvsview::ID_MARKUP_PROPS);
  EXPECT_EQ(a.pane->PropertiesCommand(Item(f1)), qvsview::ID_FOLDER_PROPS);
  EXPECT_EQ(a.pane->PropertiesCommand(QVStoreItem{0, true}), qvsview::kClickRootProperties);
  // The command has to suit the item's kind: asked for a shade set's properties, a plain folder
  // gives no rows.
  EXPECT_TRUE(a.pane->SetProperties(Item(f1), qvsview::ID_SHADE_PROPS).empty());
}

}  // namespace
}  // namespace qvstest
