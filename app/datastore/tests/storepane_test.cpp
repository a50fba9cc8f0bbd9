// The store pane's decisions without a window: the kind table, menu 326, renaming in place on a
// store on disk, new countries, markets and data sets, release, flush, the configuration dialogs'
// monitor restart and the size text.
#include <fstream>
#include <functional>
#include <iterator>

#include "app/datastore/storepane.h"
#include "app/datastore/tests/fixture.h"
#include "app/shell/attachpanes.h"
#include "app/shell/commandregistry.h"
#include "app/shell/viewrequests.h"
#include "dialogs/import/dayrecords.h"
#include "dialogs/importui/aiurlsdlg.h"
#include "platform/msgsink.h"
#include "platform/text.h"
#include "platform/wxids.h"
#include "uihelpers/coletime.h"

#include <set>
#include "halvex/testing/eventlog.h"

namespace qvstest {
namespace {

using qvsview::Kind;

using hvxtest::EventLog;

// Drives a QVStorePane with no window, over a QVStoreCore whose store lies under tmp. A test
// builds nodes in the store, gives the pane their positions and then checks three places: the node
// tree, the files below dir, and what the pane handed to its hooks or asked through the asker. The
// hooks are plain functions, so a test replaces those it watches with recorders or with scripted
// dialog answers. Nodes made with Add exist in memory only; tests that look at files make the
// files themselves or let the pane write them. The tree stays alive for a whole test, so later
// expectations build on earlier steps.
class StorePane : public StoreTest {
 protected:
  // The base set-up comes first because tmp is used right after it. The store must exist before
  // root is seated on it and before the pane is built on the core. Both recorders capture the
  // fixture by reference and read core when called, so they follow the store current at that time.
  void SetUp() override {
    StoreTest::SetUp();
    dir = tmp / "Pane.Kelmqvs";
    core = &NewPane();
    core->NewQVStoreMgr(dir);
    root.Seat(*core->Store());
    pane = std::make_unique<qvsview::QVStorePane>(*core, asker);
    // Writes a posted message as one line: its offset from WM_APP, "store" if the WPARAM is the id
    // of this core's store and "?" if not, then the LPARAM. WM_APP + 265 for this store and
    // position 57 gives "265 store 57".
    pane->hooks.postThread = [&](UINT m, WPARAM w, LPARAM l) {
      posts.push_back(plat::wformat(L"%u %s %llu", m - WM_APP, w == static_cast<WPARAM>(storeid::Of(core->Store())) ? L"store" : L"?",
                                    static_cast<unsigned long long>(l)));
    };
    // Command posts go into the same list as the thread posts, so a test sees the order and total
    // of both kinds. The "command" prefix tells them apart.
    pane->hooks.postCommand = [&](UINT id) { posts.push_back(plat::wformat(L"command %u", id)); };
  }
  // The pane was built on the core and the asker, so it is destroyed before the base class takes
  // its part down.
  void TearDown() override {
    pane.reset();
    StoreTest::TearDown();
  }
  // Appends a child and declares each marker as an attribute without a value. The markers make the
  // node a country, market or data set; the name alone does not. Nothing is written to disk, and
  // the returned field refers to the node in the tree.
  QevmsgField Add(QevmsgField parent, const wchar_t* name, std::initializer_list<const wchar_t*> markers) {
    QevmsgField n(parent.r_Desc().PushBack(name));
    for (const wchar_t* m : markers) n.r_Attr().DeclareItem(m);
    return n;
  }
  // A country "C" holding a market "M", with the folders the store keeps for them.
  struct Branch {
    QevmsgField country, market;
  };
  // Makes the two nodes and, separately, the matching folders. The folder names are the node names
  // plus the extension for the kind, which is how the pane's file operations find them.
  Branch AddMarketOnDisk() {
    QevmsgField country = Add(root, L"C", {L"$Country", L"$Folder"});
    QevmsgField market = Add(country, L"M", {L"$Market", L"$Folder"});
    fs::create_directories(dir / "C.Kelmcountry" / "M.Kelmmarket");
    return {country, market};
  }
  // The pane takes items by position, not by object. The second member is true for the root alone,
  // so root items are written out by hand and do not come from here.
  static QVStoreItem Item(const QevmsgObject& n) { return QVStoreItem{n.GetZypos(), false}; }
  // Leaves a one-byte file, enough for tests that look only at whether a file exists or has moved.
  // Such a file is no store, so a test that reads a cache back has to let the pane write it.
  static void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  fs::path dir;
  QVStoreCore* core = nullptr;
  QevmsgField root;
  std::unique_ptr<qvsview::QVStorePane> pane;
  std::vector<std::wstring> posts;
};

// One tree holds an example of each kind, and one table states what each kind gives. Placement
// matters as much as markers: "$Folder" under a market is a Folder but under markups a
// MarkupsFolder, and the unmarked nodes below a data set get their kind from where they stand and
// what they are called.
TEST_F(StorePane, EveryKindHasItsImagePopupClickAndDoubleClick) {
  QevmsgField c = Add(root, L"C", {L"$Country", L"$Folder"});
  QevmsgField m = Add(c, L"M", {L"$Market", L"$Folder"});
  QevmsgField f = Add(m, L"F", {L"$Folder"});
  QevmsgField mk = Add(c, L"Mk", {L"$Markup", L"$Folder"});
  QevmsgField mkf = Add(mk, L"MkF", {L"$Folder"});
  QevmsgField s = Add(f, L"S", {L"$DataSet", L"$OHLCvs"});
  QevmsgField old = Add(f, L"Old", {L"$DataSet", L"OHLCv"});  // an older marker, upgraded when told
  QevmsgField y = Add(s, L"Y2024", {});
  QevmsgField mo = Add(y, L"M03", {});
  QevmsgField d = Add(mo, L"D04", {});
  // Stands beside Y2024 in the same set but is not named like a period, so it is expected as
  // PeriodOther and not as MonthYear or Day.
  QevmsgField info = Add(s, L"Info", {});
  // This index set carries "$DSetIndex", while the rename test gives its index set "$IndexDSet".
  // Both markers have to lead to index set behaviour.
  QevmsgField ix = Add(m, L"Ix", {L"$DataSet", L"$DSetIndex"});
  QevmsgField ixIn = Add(ix, L"Y2020", {});
  QevmsgField sh = Add(mk, L"Sh", {L"$ShadeSet"});
  QevmsgField ev = Add(mk, L"Ev", {L"$EventSet"});
  QevmsgField ti = Add(mk, L"Ti", {L"$TimeSet"});
  QevmsgField tr = Add(m, L"Tr", {L"$TradeSet"});
  QevmsgField other = Add(root, L"Loose", {});
  QevmsgField gone = Add(root, L"Gone", {});
  // The position is taken while the node still exists. After Drop it refers to nothing, and the
  // pane must treat such a stale position as Kind::Other, the same as position 0.
  const std::uint64_t gonePos = gone.GetZypos();
  gone.Drop();
  using qvsview::DblAction;
  struct Row {
    const char* what;
    QVStoreItem item;
    // True when the click hits no item at all. That differs from an item whose position leads
    // nowhere: the first is Vacant with popup 12, the second Other with popup 9.
    bool none;
    Kind kind;
    int image, imageOpen, popup;
    UINT click;
    const wchar_t* dbl;  // what the double-click posts; null: nothing opens
  } rows[] = {
      {"vacant", {}, true, Kind::Vacant, -2, -2, 12, qvsview::kClickRootProperties, nullptr},
      {"root", {root.GetZypos(), true}, false, Kind::Root, 0, 0, 0, qvsview::kClickRootProperties, nullptr},
      {"country", Item(c), false, Kind::Country, 1, 2, 1, 33332, nullptr},
      {"market", Item(m), false, Kind::Market, 1, 2, 2, 33321, nullptr},
      {"market folder", Item(f), false, Kind::Folder, 1, 2, 3, 33334, nullptr},
      {"markups", Item(mk), false, Kind::Markups, 1, 2, 10, 33325, nullptr},
      {"markups folder", Item(mkf), false, Kind::MarkupsFolder, 1, 2, 11, 33334, nullptr},
      {"ohlcvs", Item(s), false, Kind::OHLCvs, 7, 7, 4, 33357, L"265 store"},
      {"older ohlcvs", Item(old), false, Kind::OHLCvs, 7, 7, 4, 33357, L"265 store"},
      {"year", Item(y), false, Kind::MonthYear, 7, 7, 14, 33357, nullptr},
      {"month", Item(mo), false, Kind::MonthYear, 7, 7, 14, 33357, nullptr},
      {"day", Item(d), false, Kind::Day, 7, 7, 13, 33357, nullptr},
      {"other in set", Item(info), false, Kind::PeriodOther, 7, 7, 9, 33357, nullptr},
      {"index", Item(ix), false, Kind::IndexDSet, 9, 9, 15, 40487, L"293 store"},
      {"in index", Item(ixIn), false, Kind::IndexInner, 9, 9, 9, 40487, nullptr},
      {"shade", Item(sh), false, Kind::ShadeSet, 8, 8, 5, 33354, L"command 33355"},
      {"event", Item(ev), false, Kind::EventSet, 8, 8, 6, 40420, L"command 33351"},
      {"time", Item(ti), false, Kind::TimeSet, 8, 8, 7, 40404, L"command 33349"},
      {"trade", Item(tr), false, Kind::TradeSet, 8, 8, 9, qvsview::kClickNothing, nullptr},
      {"other", Item(other), false, Kind::Other, 7, 7, 9, qvsview::kClickRootProperties, nullptr},
      {"gone", {gonePos, false}, false, Kind::Other, 7, 7, 9, qvsview::kClickRootProperties, nullptr},
      {"no position", {0, false}, false, Kind::Other, 7, 7, 9, qvsview::kClickRootProperties, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(pane->KindOf(r.item, r.none), r.kind);
    // With no item there is nothing to draw, so the -2 images of the vacant row are placeholders
    // that are not compared.
    if (!r.none) {
      EXPECT_EQ(pane->DisplayImage(r.item, false), r.image);
      EXPECT_EQ(pane->DisplayImage(r.item, true), r.imageOpen);
    }
    EXPECT_EQ(pane->ContextPopup(r.item, r.none), r.popup);
    EXPECT_EQ(pane->ClickCommand(r.item, r.none), r.click);
    posts.clear();
    // A double-click that opens something leaves its item bold. Without this reset, the bold item
    // of one row would still be set in the next and break its check for 0.
    pane->SetBoldItem(0);
    EXPECT_EQ(pane->DoubleClick(r.item), r.dbl != nullptr);
    if (r.dbl) {
      ASSERT_EQ(posts.size(), 1u);
      // The table cannot hold positions, as they are known only at run time. A command post is
      // compared as it stands; a thread post gets the item's position appended first, so "265
      // store" becomes "265 store 57" for an item at 57.
      EXPECT_EQ(S(posts[0]), S(r.dbl + (posts[0].rfind(L"command", 0) == 0 ? std::wstring() : plat::wformat(L" %llu", static_cast<unsigned long long>(r.item.pos)))));
      EXPECT_EQ(pane->BoldItem(), r.item.pos);
    } else {
      EXPECT_TRUE(posts.empty());
      EXPECT_EQ(pane->BoldItem(), 0u);
    }
  }
  // The node was added with "OHLCv" alone. Asking the pane about it has declared the current
  // marker as well, so looking at an older data set changes its attributes.
  EXPECT_TRUE(old.r_Attr().Exists(L"$OHLCvs"));
  std::uint32_t children = 0;
  pane->DisplayImage(Item(s), false, &children);
  // Counts direct children: Y2024 and Info make 2, while M03 and D04 further down are left out.
  EXPECT_EQ(children, 2u);
  // drags: data sets themselves, anything else inside a market, nothing outside
  EXPECT_EQ(pane->DragFormat(Item(s)), 513u);
  // The format depends on the kind first and the place second: 513 for an OHLCvs set, 514 for an
  // index set, 515 for other items from the market downwards. The country lies above the market
  // and the markups beside it, so both give 0, meaning no drag.
  EXPECT_EQ(pane->DragFormat(Item(ix)), 514u);
  EXPECT_EQ(pane->DragFormat(Item(d)), 515u);
  EXPECT_EQ(pane->DragFormat(Item(m)), 515u);
  EXPECT_EQ(pane->DragFormat(Item(c)), 0u);
  EXPECT_EQ(pane->DragFormat(Item(mk)), 0u);
  EXPECT_EQ(pane->DragFormat({root.GetZypos(), true}), 0u);
  EXPECT_EQ(S(pane->DragPath(Item(d))), S(Qevmsg_GetPath(d)));
}

TEST_F(StorePane, MenuPopupsHoldTheirCommandsOnceWithText) {
  for (int p = 0; p < qvsview::kPopupCount; ++p) {
    SCOPED_TRACE(p);
    const auto entries = qvsview::PopupEntries(p);
    EXPECT_FALSE(entries.empty());
    // The key is the id together with the submenu. One command may therefore stand in a popup
    // twice if the entries are in different submenus; a null submenu counts as the empty name.
    std::set<std::pair<UINT, std::wstring>> seen;
    for (const auto& e : entries) {
      EXPECT_NE(std::wstring(e.text), L"");
      EXPECT_TRUE(seen.insert({e.id, e.sub ? e.sub : L""}).second) << e.id;
    }
  }
  auto has = [](int popup, UINT id, const wchar_t* text) {
    for (const auto& e : qvsview::PopupEntries(popup))
      if (e.id == id && std::wstring(e.text) == text) return true;
    return false;
  };
  EXPECT_TRUE(has(0, 33330, L"&Save"));
  EXPECT_TRUE(has(12, 33331, L"Release from Workspace"));
  EXPECT_TRUE(has(4, 40424, L"Post as Chart OHLCvs Dataset"));
  // The same command has a different text in popups 3 and 4, so a text belongs to the pair of
  // popup and id and cannot be looked up by id alone.
  EXPECT_TRUE(has(3, 33340, L"Export OHLCvs Folder..."));
  EXPECT_TRUE(has(4, 33340, L"Export OHLCvs Dataset..."));
  EXPECT_TRUE(has(13, 32840, L"Stock Split..."));
  EXPECT_STREQ(qvsview::PopupName(14), L"Ynnnn or Mnn(14)");
  // every command reaches wx under an id below 0x7FFF and comes back as itself
  for (const auto& e : qvsview::StoreMenu()) {
    // The store's command ids reach beyond 0x7FFF (33330, for one, is above 32767), so they are
    // mapped into the lower range for wx. The mapping has to be reversible, or a menu choice would
    // run another command.
    const int id = CommandWxId(e.id);
    EXPECT_TRUE(id > 0 && id < 0x7FFF) << e.id;
    EXPECT_EQ(CommandFromWxId(id), e.id);
  }
  // 33360 is above 32767 and so is not an id that CommandWxId may hand out. It must pass through
  // the way back unchanged.
  EXPECT_EQ(CommandFromWxId(33360), 33360u) << "a command posted under its own number";
}

// Every command the pane runs is on one of its pop-ups, or named here with the reason it is not;
// every pop-up entry is a command the pane runs.
TEST(Reach, StorePanePopupsOfferEveryCommandThePaneRuns) {
  using namespace qvsview;
  // Each entry is an inclusive range, so a single command has the same first and last. A new
  // command that is run but put on no popup fails the test until it is offered or gets a range and
  // a reason here.
  const struct {
    UINT first, last;
    const char* reason;
  } notOffered[] = {
      {ID_MARKUP_IMPORT2, ID_MARKUP_IMPORT2, "the markup import under its older number; the pop-ups offer 33342"},
      {ID_SORT_TYPES, ID_SORT_ACCESS, "the pane's Sort tool button lists them"},
      {ID_AIURL_FIRST, ID_AIURL_LAST, "entries of Run AiURL, made as the data set's pop-up opens"},
  };
  // the pane's pop-ups as the registry has them: each entry run by the pane's handler (Run AiURL
  // holds the addresses' entries) and one meaning per id in a pop-up
  cmdreg::AddExplorer(CommandTable());
  // The registry also has rows of other scopes. Keeping only those of the store explorer stops a
  // command offered elsewhere from counting as offered here.
  std::vector<cmdreg::Row> rows;
  for (const cmdreg::Row& r : cmdreg::ExplorerRows())
    if (r.scope == cmdreg::Scope::StoreExplorer) rows.push_back(r);
  ASSERT_FALSE(rows.empty());
  // Check returns its complaints as texts, and each becomes a failure of its own, so one run shows
  // them all.
  for (const std::wstring& p : cmdreg::Check(rows)) ADD_FAILURE() << plat::to_utf8(p);
  std::set<UINT> offered;
  for (const cmdreg::Row& r : rows) offered.insert(r.id);
  // Goes from what the pane handles to what is offered. An id passes if some row has it or if it
  // lies in one of the ranges above.
  for (UINT id : HandledCommands()) {
    if (offered.count(id)) continue;
    bool named = false;
    for (const auto& n : notOffered) named = named || (id >= n.first && id <= n.last);
    EXPECT_TRUE(named) << id << " is run by the pane and offered nowhere";
  }
  // where the exchange commands stand
  auto on = [&](int popup, UINT id) {
    const std::wstring name = PopupName(popup);
    // Matches the first popup named in a row, either exactly or followed by a bar, as an entry in
    // a submenu would have it. The bar keeps a popup name from matching a longer name that merely
    // begins the same way.
    for (const cmdreg::Row& r : rows)
      if (r.id == id && (r.panePopups[0] == name || r.panePopups[0].starts_with(name + L"|"))) return true;
    return false;
  };
  EXPECT_TRUE(on(5, ID_SHADES_EXPORT));
  EXPECT_TRUE(on(1, ID_MARKUP_IMPORT));
  EXPECT_TRUE(on(10, ID_MARKUP_IMPORT));
  EXPECT_TRUE(on(10, ID_ITEM_EXPORT));
  EXPECT_TRUE(on(6, ID_EVENT_PROPS));
  EXPECT_TRUE(on(7, ID_TIME_PROPS));
}

// The rows run in order on one tree and rely on each other. Items are renamed before the folders
// that hold them, so later paths contain earlier new names: S becomes Sx, F becomes G, M becomes
// N, C becomes D, and the last row looks for Iy below D.Kelmcountry/N.Kelmmarket.
TEST_F(StorePane, RenameMovesEachKindsFileOrFolderAndSavesTheStore) {
  EventLog log;
  QevmsgField c = Add(root, L"C", {L"$Country", L"$Folder"});
  QevmsgField m = Add(c, L"M", {L"$Market", L"$Folder"});
  QevmsgField f = Add(m, L"F", {L"$Folder"});
  QevmsgField s = Add(f, L"S", {L"$DataSet", L"$OHLCvs"});
  QevmsgField s2 = Add(f, L"S2", {L"$DataSet", L"$OHLCvs"});
  QevmsgField ix = Add(m, L"Ix", {L"$DataSet", L"$IndexDSet"});
  // Renaming this node later has to cope with the absent marker; the check after the loop expects
  // "$Folder" to have been declared by then.
  QevmsgField mk = Add(c, L"Mk", {L"$Markup"});  // an older markups folder without "$Folder"
  QevmsgField mkf = Add(mk, L"Mf", {L"$Folder"});
  QevmsgField ev = Add(mkf, L"Ev", {L"$EventSet"});
  QevmsgField sh = Add(mkf, L"Sh", {L"$ShadeSet"});
  QevmsgField t1 = Add(mk, L"T1", {L"$TimeSet"});
  QevmsgField t2 = Add(mk, L"T2", {L"$TimeSet"});
  QevmsgField t3 = Add(mk, L"T3", {L"$TimeSet"});
  QevmsgField t4 = Add(mk, L"T4", {L"$TimeSet"});
  QevmsgField t5 = Add(mk, L"T5", {L"$TimeSet"});
  QevmsgField tr = Add(m, L"Tr", {L"$TradeSet"});
  const fs::path C = dir / "C.Kelmcountry", M = C / "M.Kelmmarket", F = M / "F.Kelmfolder", MK = C / "Mk.Kelmmarkup",
                 MKF = MK / "Mf.Kelmfolder";
  // Only containers get real folders. T1 has no file on purpose: its rename must succeed in the
  // tree although there is nothing to move on disk.
  for (const fs::path& p : {C, M, F, MK, MKF}) fs::create_directories(p);
  Touch(F / "S.KelmOHLCvs");
  Touch(F / "S2.KelmOHLCvs");
  Touch(M / "Ix.QVIndexDSet");
  Touch(MKF / "Ev.KelmEvents");
  Touch(MKF / "Sh.KelmShades");
  Touch(MK / "T2.KelmTimes");
  // The node is called T3. The rename has to find this file despite its spelling, and the moved
  // file gets the usual one, T3b.KelmTimes.
  Touch(MK / "t3.kelmtimes");  // another spelling, found case-blind
  Touch(MK / "T4.KelmTimes");
  // T4 has files under both the old and the new name, and T5 only under the new one. Both renames
  // are refused, since moving on would overwrite or adopt a page file that belongs to no known
  // node.
  Touch(MK / "T4b.KelmTimes");
  Touch(MK / "T5b.KelmTimes");
  // Starts from a saved store, so that the modified flag in the loop comes from the loop alone.
  ASSERT_TRUE(core->Store()->Save());
  struct Row {
    const char* what;
    QevmsgField node;
    const wchar_t* to;
    // What Rename returns, and also whether the node has the new name afterwards. The trade set is
    // the case with false here and no error text: it is refused without a report.
    bool applied;
    const char* gone;   // below the store directory, moved away (null: nothing moved)
    const char* there;  // below the store directory, present afterwards
    const wchar_t* error;
  } rows[] = {
      {"data set", s, L"Sx", true, "C.Kelmcountry/M.Kelmmarket/F.Kelmfolder/S.KelmOHLCvs",
       "C.Kelmcountry/M.Kelmmarket/F.Kelmfolder/Sx.KelmOHLCvs", nullptr},
      {"clash", s2, L"Sx", false, nullptr, "C.Kelmcountry/M.Kelmmarket/F.Kelmfolder/S2.KelmOHLCvs",
       L"Renamed item [Sx] already exists"},
      {"unchanged", s2, L"S2", false, nullptr, "C.Kelmcountry/M.Kelmmarket/F.Kelmfolder/S2.KelmOHLCvs",
       L"Renamed item [S2] already exists"},
      {"index set", ix, L"Iy", true, "C.Kelmcountry/M.Kelmmarket/Ix.QVIndexDSet", "C.Kelmcountry/M.Kelmmarket/Iy.QVIndexDSet", nullptr},
      {"event set", ev, L"Ew", true, "C.Kelmcountry/Mk.Kelmmarkup/Mf.Kelmfolder/Ev.KelmEvents",
       "C.Kelmcountry/Mk.Kelmmarkup/Mf.Kelmfolder/Ew.KelmEvents", nullptr},
      {"shade set", sh, L"Sw", true, "C.Kelmcountry/Mk.Kelmmarkup/Mf.Kelmfolder/Sh.KelmShades",
       "C.Kelmcountry/Mk.Kelmmarkup/Mf.Kelmfolder/Sw.KelmShades", nullptr},
      {"time set without page file", t1, L"T1b", true, nullptr, nullptr, nullptr},
      {"time set", t2, L"T2b", true, "C.Kelmcountry/Mk.Kelmmarkup/T2.KelmTimes", "C.Kelmcountry/Mk.Kelmmarkup/T2b.KelmTimes", nullptr},
      {"time set, other spelling", t3, L"T3b", true, "C.Kelmcountry/Mk.Kelmmarkup/t3.kelmtimes",
       "C.Kelmcountry/Mk.Kelmmarkup/T3b.KelmTimes", nullptr},
      {"time set, both files", t4, L"T4b", false, nullptr, "C.Kelmcountry/Mk.Kelmmarkup/T4.KelmTimes",
       L"Both old and new Times page files exist, corruption?"},
      {"time set, new file only", t5, L"T5b", false, nullptr, "C.Kelmcountry/Mk.Kelmmarkup/T5b.KelmTimes",
       L"New Times page file exists, corruption?"},
      {"trade set", tr, L"Trx", false, nullptr, nullptr, nullptr},
      {"markups folder inside", mkf, L"Mg", true, "C.Kelmcountry/Mk.Kelmmarkup/Mf.Kelmfolder",
       "C.Kelmcountry/Mk.Kelmmarkup/Mg.Kelmfolder/Ew.KelmEvents", nullptr},
      {"markups", mk, L"Mz", true, "C.Kelmcountry/Mk.Kelmmarkup", "C.Kelmcountry/Mz.Kelmmarkup/T2b.KelmTimes", nullptr},
      {"folder", f, L"G", true, "C.Kelmcountry/M.Kelmmarket/F.Kelmfolder", "C.Kelmcountry/M.Kelmmarket/G.Kelmfolder/Sx.KelmOHLCvs",
       nullptr},
      {"market", m, L"N", true, "C.Kelmcountry/M.Kelmmarket", "C.Kelmcountry/N.Kelmmarket/G.Kelmfolder", nullptr},
      {"country", c, L"D", true, "C.Kelmcountry", "D.Kelmcountry/N.Kelmmarket/Iy.QVIndexDSet", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    log.texts.clear();
    const std::wstring before = r.node.c_name();
    // Sets the flag by hand so that a save shows. An applied rename must save and clear it; a
    // refused one must leave the store unsaved and the flag set.
    core->Store()->SetModified();
    EXPECT_EQ(pane->Rename(Item(r.node), r.to), r.applied);
    EXPECT_EQ(S(r.node.c_name()), S(r.applied ? std::wstring(r.to) : before));
    EXPECT_EQ(core->Store()->IsModified(), !r.applied) << "a rename saves the store";
    if (r.gone) { EXPECT_FALSE(fs::exists(dir / r.gone)); }
    if (r.there) { EXPECT_TRUE(fs::exists(dir / r.there)); }
    // "rror" leaves out the first letter so that it matches both "Error" and "error". Rows without
    // an expected text must log nothing of that kind.
    if (r.error)
      EXPECT_TRUE(log.Has(r.error)) << (log.texts.empty() ? "" : S(log.texts[0]));
    else
      EXPECT_FALSE(log.Has(L"rror")) << (log.texts.empty() ? "" : S(log.texts[0]));
  }
  EXPECT_TRUE(mk.r_Attr().Exists(L"$Folder"));
}

// Renaming the root changes the name under which charts find the store, so the pane asks first.
// The test goes through No, Cancel, Yes with a name that is taken, and Yes with a free name; only
// the last one changes anything.
TEST_F(StorePane, RootRenameAsksAndRefusesTheNameOfAnotherOpenStore) {
  EventLog log;
  QVStoreCore& second = NewPane();
  second.NewQVStoreMgr(tmp / "Other.Kelmqvs");
  const std::wstring otherName = second.Store()->GetRootname();
  const std::wstring name = root.c_name();
  const QVStoreItem item{root.GetZypos(), true};
  // Each pushed answer serves one question. No and Cancel have the same effect here: Rename
  // returns false and the name stays.
  asker.Push(AskAnswer::No);
  EXPECT_FALSE(pane->Rename(item, L"Renamed"));
  asker.Push(AskAnswer::Cancel);
  EXPECT_FALSE(pane->Rename(item, L"Renamed"));
  EXPECT_EQ(S(root.c_name()), S(name));
  asker.Push(AskAnswer::Yes);
  // The clash is found after the user has agreed. The pane then reports it and puts the old name
  // back, which is why two texts are expected in the log.
  EXPECT_FALSE(pane->Rename(item, otherName));
  EXPECT_TRUE(log.Has(L"Vantelo data store with mapped name[" + otherName + L"] already exists"));
  EXPECT_TRUE(log.Has(L"Original mapped name[" + name + L"] restored"));
  EXPECT_EQ(S(root.c_name()), S(name));
  asker.Push(AskAnswer::Yes);
  // Marks the store as changed, so that the cleared flag further down proves that the accepted
  // rename saved it.
  core->Store()->SetModified();
  EXPECT_TRUE(pane->Rename(item, L"Renamed"));
  EXPECT_EQ(S(core->Store()->GetRootname()), "Renamed");
  EXPECT_FALSE(core->Store()->IsModified());
  EXPECT_TRUE(fs::exists(dir / "Kelmqvs.Kelmroot")) << "no file changes its name";
  // Four attempts, four questions: the attempt with the taken name was asked about like the
  // others.
  ASSERT_EQ(asker.Asked().size(), 4u);
  EXPECT_EQ(S(asker.Asked()[0].text),
            S(L"Vantelo data store name remapping from [" + name +
              L"] to [Renamed]\nInvalidates all chart data links to this store\nHowever, original disk file name will "
              L"remain the same\nAre you sure you wish to continue?"));
  EXPECT_EQ(asker.Asked()[0].buttons, AskButtons::YesNoCancel);
}

TEST_F(StorePane, NewItemsTakeTheFirstFreeOfTenNamesAndNothingIsMadeWhenAllAreTaken) {
  EventLog log;
  const QVStoreItem rootItem{root.GetZypos(), true};
  std::vector<std::uint64_t> countries;
  // Names run from "Country" through "Country(0)" to "Country(8)", which makes 1 + 9 = 10. The
  // eleventh call finds all of them taken, returns 0 and creates neither a node nor a folder.
  for (int i = 0; i < 11; ++i) countries.push_back(pane->CountryNew(rootItem));
  EXPECT_EQ(countries.back(), 0u);
  EXPECT_TRUE(log.Has(L"Every name from Country to Country(8) is taken"));
  EXPECT_EQ(root.r_Desc().GetCount(), 10u);
  EXPECT_TRUE(fs::is_directory(dir / "Country.Kelmcountry"));
  EXPECT_TRUE(fs::is_directory(dir / "Country(8).Kelmcountry"));
  EXPECT_FALSE(fs::exists(dir / "Country(9).Kelmcountry"));
  // The second country made, and so the one with the first numbered name. Numbering starts at 0,
  // not at 1.
  QevmsgField country(core->Store()->Zypos2Object(countries[1]));
  EXPECT_EQ(S(country.c_name()), "Country(0)");
  EXPECT_TRUE(country.r_Attr().Exists(L"$Country") && country.r_Attr().Exists(L"$Folder"));
  // a market only under a country
  EXPECT_EQ(pane->MarketNew(rootItem), 0u);
  std::uint64_t market = 0;
  for (int i = 0; i < 11; ++i) {
    const std::uint64_t made = pane->MarketNew(Item(country));
    if (i == 0) market = made;
    // Holds in both directions: the first ten calls must give a position, and the call with i ==
    // 10 must give 0.
    EXPECT_EQ(made == 0, i == 10);
  }
  EXPECT_FALSE(fs::exists(dir / "Country(0).Kelmcountry" / "Market(9).Kelmmarket"));
  EXPECT_TRUE(fs::is_directory(dir / "Country(0).Kelmcountry" / "Market(8).Kelmmarket"));
  // data sets in a market, with their cache files
  posts.clear();
  QevmsgField m(core->Store()->Zypos2Object(market));
  const fs::path mdir = dir / "Country(0).Kelmcountry" / "Market.Kelmmarket";
  for (int i = 0; i < 11; ++i) EXPECT_EQ(pane->OHLCvsNew(Item(m)) == 0, i == 10);
  EXPECT_EQ(m.r_Desc().GetCount(), 10u);
  EXPECT_FALSE(fs::exists(mdir / "OHLCvs(9).KelmOHLCvs"));
  // Each new set posts the command that opens its configuration. Eleven calls leave ten posts, so
  // the failed one posts nothing.
  EXPECT_EQ(posts.size(), 10u);
  EXPECT_EQ(S(posts[0]), "command 33301");
  for (const char* f : {"OHLCvs.KelmOHLCvs", "OHLCvs(8).KelmOHLCvs"}) {
    // Opens the file as a store of its own, which shows that it is a readable cache and not just
    // an entry in the folder. The pointer owns the opened store and closes it at the end of each
    // turn.
    std::unique_ptr<ZypmsgMgr> cache(ZypmsgMgr::Factory(mdir / f, 0));
    EXPECT_TRUE(cache) << f;
  }
  QevmsgField set = m.r_Desc().GetAt(0);
  EXPECT_TRUE(set.r_Attr().Exists(L"$DataSet") && set.r_Attr().Exists(L"$OHLCvs"));
  // A new set counts as loaded at once, because its content is in memory and has not been paged
  // out yet.
  EXPECT_EQ(core->Store()->PageState(set, 0, 0) & kZypPageLoaded, kZypPageLoaded);
  // never inside a data set itself
  EXPECT_EQ(pane->OHLCvsNew(Item(set)), 0u);
  EXPECT_EQ(set.r_Desc().GetCount(), 0u);
}

// With unsaved changes there are two questions, first whether to save and then whether to release;
// without changes only the second is asked. The frame gets its message only if the release itself
// is answered with Yes.
TEST_F(StorePane, ReleaseAsksTheFrameToSaveOnlyAfterYes) {
  struct Row {
    bool modified;
    std::initializer_list<AskAnswer> answers;
    std::size_t questions;
    bool savedNow;       // the store saved by the pane
    int posted;          // -1 nothing posted, 0 posted without a store, 1 with it
    // Expected only for No followed by Yes. With No and then Cancel the pane stays open, so the
    // wish not to save must not be passed on.
    bool doNotSave;
  } rows[] = {
      {true, {AskAnswer::Yes, AskAnswer::Yes}, 2, true, 1, false},
      {true, {AskAnswer::No, AskAnswer::Yes}, 2, false, 0, true},
      {true, {AskAnswer::Cancel}, 1, false, -1, false},
      {true, {AskAnswer::Yes, AskAnswer::No}, 2, true, -1, false},
      {true, {AskAnswer::No, AskAnswer::Cancel}, 2, false, -1, false},
      {false, {AskAnswer::Yes}, 1, false, 1, false},
      {false, {AskAnswer::No}, 1, false, -1, false},
  };
  ASSERT_TRUE(core->Store()->Save());
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.modified << " " << r.questions << " " << r.posted);
    // Every row has its own asker and its own pane, so neither leftover answers nor hooks carry
    // over. The store is shared, which is why each row ends by cleaning it up.
    ScriptedAsker answers(r.answers);
    qvsview::QVStorePane p(*core, answers);
    int posted = -1;
    bool doNotSave = false;
    // An arbitrary value that the frame hook must receive as WPARAM, showing that the pane names
    // its own window.
    p.window = 77;
    p.hooks.postFrame = [&](UINT msg, WPARAM w, LPARAM l) {
      EXPECT_EQ(msg, appmsg::kDropStorePane);
      EXPECT_EQ(w, 77u);
      // Any LPARAM other than 0 or 1 becomes 2, a value no row expects, so an unexpected argument
      // fails the comparison.
      posted = l == 1 ? 1 : l == 0 ? 0 : 2;  // 1: save first
    };
    p.hooks.doNotSave = [&] { doNotSave = true; };
    // Adding a node is the unsaved change of the row.
    if (r.modified) Add(root, L"X", {});
    p.Release();
    EXPECT_EQ(answers.Asked().size(), r.questions);
    // All scripted answers must be used up. Together with the count above, this catches a pane
    // that stops asking too early.
    EXPECT_EQ(answers.Pending(), 0u);
    if (r.modified) { EXPECT_EQ(!core->Store()->IsModified(), r.savedNow); }
    EXPECT_EQ(posted, r.posted);
    EXPECT_EQ(doNotSave, r.doNotSave);
    if (r.modified) { EXPECT_EQ(S(answers.Asked()[0].caption), S(plat::from_utf8(dir.string()))); }
    // Takes the change back and saves, so that the next row starts with an unmodified store
    // whatever this row's answers left behind.
    root.r_Desc().Delete(L"X");
    ASSERT_TRUE(core->Store()->Save());
  }
}

// A flush of a folder writes the changed sets below it to their cache files, saves the store and
// then drops the days from memory. The test checks both halves: the file holds the year, and the
// set is marked as paged out.
TEST_F(StorePane, FlushWritesTheCachesAndDropsTheDaysOfTheFolder) {
  QevmsgField c = Add(root, L"C", {L"$Country", L"$Folder"});
  QevmsgField m = Add(c, L"M", {L"$Market", L"$Folder"});
  const std::uint64_t setPos = pane->OHLCvsNew(Item(m));
  ASSERT_NE(setPos, 0u);
  QevmsgField set(core->Store()->Zypos2Object(setPos));
  QevmsgField y = set.r_Desc().PushBack(L"Y2024");
  // The second argument holds bits to set, and a call with zeros just reads the state. The year
  // was added straight to the tree, so the set has to be marked as changed for the flush to write
  // it.
  core->PageDatasetState(set, kZypPageModified, 0);
  fs::remove_all(dir / "C.Kelmcountry");  // the flush makes the folders again
  pane->Flush(Item(c));
  const fs::path cache = dir / "C.Kelmcountry" / "M.Kelmmarket" / "OHLCvs.KelmOHLCvs";
  ASSERT_TRUE(fs::exists(cache));
  EXPECT_FALSE(core->Store()->IsModified());
  // Masks both bits and compares with one of them, so the set must be paged out and must no longer
  // count as loaded.
  EXPECT_EQ(core->Store()->PageState(set, 0, 0) & (kZypPagedOut | kZypPageLoaded), kZypPagedOut);
  std::unique_ptr<ZypmsgMgr> written(ZypmsgMgr::Factory(cache, 0));
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->r_Desc().Exists(L"Y2024"));
  // a data set is no folder: nothing happens
  pane->Flush(Item(set));
}

// After a dialog closed with OK, the pane turns the three monitors off and on again so that they
// take up the new settings. Cancel or an exception in the dialog leaves them running untouched.
TEST_F(StorePane, ConfigurationDialogsRestartTheMonitorsOnlyAfterOK) {
  EventLog log;
  QevmsgField c = Add(root, L"C", {L"$Country", L"$Folder"});
  QevmsgField m = Add(c, L"M", {L"$Market", L"$Folder"});
  QevmsgField mk = Add(c, L"Mk", {L"$Markup", L"$Folder"});
  std::vector<std::string> calls;
  // The result the dialog hook gives back: 1 stands for OK and 2 for Cancel.
  int answer = 1;
  bool fail = false;
  std::uint64_t boldDuring = 0;
  pane->hooks.enableMonitor = [&](QVStoreMonitorKind k, bool on) {
    calls.push_back((on ? "on" : "off") + std::to_string(static_cast<int>(k)));
    return 1;
  };
  // Records the dialog with its parent and node, and notes which item is bold at that moment. The
  // entry is made before the throw, so a failing dialog still shows that it was opened.
  pane->hooks.runDialog = [&](qvsview::Dialog d, QevmsgField& parent, QevmsgField& node) {
    calls.push_back("dialog " + std::to_string(static_cast<int>(d)) + " " + S(parent.c_name()) + "/" + S(node.c_name()));
    boldDuring = pane->BoldItem();
    if (fail) Zypevent::MakeEvent(Zypevent::kError)->Message(L"dialog failed")->Throw();
    return answer;
  };
  // All three are switched off before the first is switched on again. The exact comparison also
  // fails if the order changes.
  const std::vector<std::string> restart{"off0", "off1", "off2", "on0", "on1", "on2"};
  // Empties the record, runs one pane call and returns a copy, so each expectation sees the calls
  // of its own command.
  auto run = [&](auto f) {
    calls.clear();
    f();
    return calls;
  };
  auto with = [&](std::string first) {
    std::vector<std::string> v{std::move(first)};
    v.insert(v.end(), restart.begin(), restart.end());
    return v;
  };
  EXPECT_EQ(run([&] { pane->MarketConfig(Item(m)); }), with("dialog 2 C/M"));
  EXPECT_EQ(boldDuring, 0u) << "no bold item for the market dialog";
  EXPECT_EQ(run([&] { pane->CountryConfig(Item(c)); }), with("dialog 1 " + S(root.c_name()) + "/C"));
  EXPECT_EQ(boldDuring, c.GetZypos());
  EXPECT_EQ(pane->BoldItem(), 0u);
  EXPECT_EQ(run([&] { pane->MarkupConfig(Item(mk)); }), with("dialog 3 C/Mk"));
  // The root's settings live in a "Config" node below the root, and that node is what the dialog
  // receives.
  EXPECT_EQ(run([&] { pane->RootConfigure(); }), with("dialog 0 " + S(root.c_name()) + "/Config"));
  answer = 2;
  EXPECT_EQ(run([&] { pane->MarketConfig(Item(m)); }), std::vector<std::string>{"dialog 2 C/M"});
  answer = 1;
  // The exception must not leave the pane: its text arrives in the log, and the record ends with
  // the dialog, with no monitor calls.
  fail = true;
  EXPECT_EQ(run([&] { pane->MarketConfig(Item(m)); }), std::vector<std::string>{"dialog 2 C/M"});
  EXPECT_TRUE(log.Has(L"dialog failed"));
  // the wrong kind opens nothing
  EXPECT_TRUE(run([&] { pane->MarketConfig(Item(c)); }).empty());
}

// The data sets' configuration dialogs: the set read back from its cache file and shown bold while
// the dialog runs; an update trigger only after OK; another kind opens nothing.
TEST_F(StorePane, DataSetConfigurationKeepsTheSetInMemoryAndUpdatesAfterOK) {
  EventLog log;
  const Branch branch = AddMarketOnDisk();
  QevmsgField c(branch.country), m(branch.market);
  QevmsgField set(core->Store()->Zypos2Object(pane->OHLCvsNew(Item(m))));
  ASSERT_TRUE(set.IsField());
  // Gives the set a year, marks it as changed and flushes it, so that the year is in the cache
  // file but not in memory. If the dialog later sees it, the pane must have read it back.
  set.r_Desc().PushBack(L"Y2024");
  core->PageDatasetState(set, kZypPageModified, 0);
  pane->Flush(Item(c));
  ASSERT_FALSE(set.r_Desc().Exists(L"Y2024")) << "the days were dropped";
  QevmsgField ix(core->Store()->Zypos2Object(pane->SetNew(Item(m), qvsview::ID_INDEX_NEW)));
  ASSERT_TRUE(ix.IsField());
  plat::MessageSink window;
  // The triggers post to the window when a node is updated. They are created after the flush, so
  // the messages counted below come from the dialogs.
  ASSERT_TRUE(core->Store()->CreateTrigger(kZypTrigUpdate, window.handle(), set.GetZypos()));
  ASSERT_TRUE(core->Store()->CreateTrigger(kZypTrigUpdate, window.handle(), ix.GetZypos()));
  // Empties the window's queue and returns the positions of the updated nodes. Because it drains
  // the queue, each row sees its own updates only.
  auto updates = [&] {
    std::vector<std::uint64_t> v;
    MSG msg;
    while (window.Get(msg))
      if (msg.message == WM_ZypmsgTrigUPDATE) v.push_back(msg.wParam);
    return v;
  };
  std::vector<std::string> ran;
  int answer = 1;
  // Adds " bold" and " days" according to what holds while the dialog is open. Afterwards the bold
  // item is cleared again, so this is the only moment to see it.
  pane->hooks.runDialog = [&](qvsview::Dialog d, QevmsgField& parent, QevmsgField& node) {
    ran.push_back(std::to_string(static_cast<int>(d)) + " " + S(parent.c_name()) + "/" + S(node.c_name()) +
                  (pane->BoldItem() == node.GetZypos() ? " bold" : "") + (node.r_Desc().Exists(L"Y2024") ? " days" : ""));
    return answer;
  };
  const std::string ohlcvs = std::to_string(static_cast<int>(qvsview::Dialog::OHLCvsConfig)) + " M/OHLCvs bold days";
  // No " days" here: the index set was never given a year.
  const std::string index =
      std::to_string(static_cast<int>(qvsview::Dialog::IndexDSetConfig)) + " M/" + S(ix.c_name()) + " bold";
  const struct {
    const char* what;
    bool ohlcvsCommand;
    QevmsgField node;
    int answer;
    // Points to one of the two strings above, which outlive the table.
    const std::string* dialog;  // null: nothing opens
    bool updated;
  } rows[] = {
      {"ohlcvs, OK", true, set, 1, &ohlcvs, true},      {"ohlcvs, Cancel", true, set, 2, &ohlcvs, false},
      {"ohlcvs on a market", true, m, 1, nullptr, false}, {"ohlcvs on an index set", true, ix, 1, nullptr, false},
      {"index, OK", false, ix, 1, &index, true},        {"index on an ohlcv set", false, set, 1, nullptr, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ran.clear();
    answer = r.answer;
    if (r.ohlcvsCommand)
      pane->EditOHLCvs(Item(r.node));
    else
      pane->EditIndexDSet(Item(r.node));
    EXPECT_EQ(ran, r.dialog ? std::vector<std::string>{*r.dialog} : std::vector<std::string>{});
    // Exactly one update, for the configured node, after OK. Cancel and the commands on a wrong
    // kind must post none; "ohlcvs, Cancel" does open its dialog but ends with an empty list.
    EXPECT_EQ(updates(), r.updated ? std::vector<std::uint64_t>{r.node.GetZypos()} : std::vector<std::uint64_t>{});
    EXPECT_EQ(pane->BoldItem(), 0u);
  }
  for (const auto& t : log.texts) ADD_FAILURE() << S(t);
}

// The dialogs that page a set in for themselves, cancelled, leave the set paged out as it was: its
// days leave memory again, its bits are as before, the store counts as unchanged and saves the
// bytes it saved before (the days' positions handed out again). After OK the set stays in.
TEST_F(StorePane, CancelledSetDialogsPageTheirSetOutAgain) {
  EventLog log;
  const Branch branch = AddMarketOnDisk();
  QevmsgField c(branch.country), m(branch.market);
  QevmsgField set(core->Store()->Zypos2Object(pane->OHLCvsNew(Item(m))));
  ASSERT_TRUE(set.IsField());
  dstore::Bar bar;
  bar.open = bar.high = bar.low = bar.close = 2;
  bar.volume = 10;
  // Two real days, so that there is something to page out and in and to be seen by the dialog.
  ASSERT_TRUE(DayRecords_WriteBar(set, COleDateTime(2024, 3, 4, 0, 0, 0), bar, DRL_DAILY, true));
  ASSERT_TRUE(DayRecords_WriteBar(set, COleDateTime(2024, 3, 5, 0, 0, 0), bar, DRL_DAILY, true));
  core->PageDatasetState(set, kZypPageModified, 0);
  pane->Flush(Item(c));
  ASSERT_EQ(0u, set.r_Desc().GetCount()) << "the days were dropped";
  ZypmsgMgr* store = core->Store();
  // the branch the period update makes for its formats is there already
  QVStoreView_GetParentCountry(set);
  // The bytes compared later are those of this save. It must come after the call above, or the
  // branch that call makes would appear as a difference caused by the dialog.
  ASSERT_TRUE(store->Save());
  const auto fileBytes = [&] {
    std::ifstream in(fs::path(plat::to_utf8(store->GetFilename())), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string saved = fileBytes();
  // The full set of bits is kept, not just the paged-out one, so the later comparison also notices
  // a stray modified or loaded bit.
  const std::uint32_t bits = core->PageDatasetState(set, 0, 0);
  ASSERT_TRUE(bits & kZypPagedOut);
  bool sawDays = false;
  int answer = 2;
  // Notes whether the days were in memory while the dialog ran. Without this check a pane that
  // never pages the set in would pass the rest of the loop.
  pane->hooks.runDialog = [&](qvsview::Dialog, QevmsgField&, QevmsgField& node) {
    sawDays = node.r_Desc().GetCount() > 0;
    return answer;
  };
  const struct {
    const char* what;
    std::function<void()> run;
  } rows[] = {
      {"configure", [&] { pane->EditOHLCvs(Item(set)); }},
      {"period update", [&] { pane->PeriodUpdate(Item(set)); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    sawDays = false;
    r.run();
    EXPECT_TRUE(sawDays) << "the dialog ran without the days";
    EXPECT_EQ(0u, set.r_Desc().GetCount()) << "the days stay in memory";
    EXPECT_EQ(bits, core->PageDatasetState(set, 0, 0));
    EXPECT_FALSE(store->IsModified());
    // Saves again although nothing counts as changed, to compare the content itself. A leftover
    // that does not set the modified flag would still show in the bytes.
    ASSERT_TRUE(store->Save());
    EXPECT_TRUE(saved == fileBytes()) << "the store saved after Cancel writes other bytes";
  }
  // From here on the dialog answers OK, and the same command must leave the days in memory.
  answer = 1;
  pane->EditOHLCvs(Item(set));
  EXPECT_NE(0u, set.r_Desc().GetCount()) << "after OK the set stays in memory";
  for (const auto& t : log.texts) ADD_FAILURE() << S(t);
}

// New sets flushed with their folder before anything was put in them: paged out only with a cache
// file to page them in from, so their configuration opens without a missing-file report.
TEST_F(StorePane, NewSetsFlushedWithTheirFolderKeepACacheFile) {
  EventLog log;
  const Branch branch = AddMarketOnDisk();
  QevmsgField c(branch.country), m(branch.market);
  QevmsgField ix(core->Store()->Zypos2Object(pane->SetNew(Item(m), qvsview::ID_INDEX_NEW)));
  QevmsgField set(core->Store()->Zypos2Object(pane->OHLCvsNew(Item(m))));
  ASSERT_TRUE(ix.IsField());
  ASSERT_TRUE(set.IsField());
  // Both sets are empty and unmarked at this point. The flush must page them out and still see to
  // it that each has a cache file.
  pane->Flush(Item(c));
  std::vector<std::string> opened;
  pane->hooks.runDialog = [&](qvsview::Dialog, QevmsgField&, QevmsgField& node) {
    opened.push_back(S(node.c_name()));
    // Cancel, so the dialogs change nothing; the test is about opening them without a report in
    // the log.
    return 2;
  };
  for (QevmsgField* n : {&ix, &set}) {
    SCOPED_TRACE(S(n->c_name()));
    EXPECT_EQ(core->Store()->PageState(*n, 0, 0) & kZypPagedOut, kZypPagedOut);
    const std::optional<fs::path> file = core->GetItemDiskPath(*n);
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(fs::exists(*file)) << "paged out without a cache file";
  }
  pane->EditIndexDSet(Item(ix));
  pane->EditOHLCvs(Item(set));
  EXPECT_EQ(opened, (std::vector<std::string>{S(ix.c_name()), S(set.c_name())}));
  for (const auto& t : log.texts) ADD_FAILURE() << S(t);
}

// The size text uses decimal units: plain bytes below 1,000,000, then Mbytes, and Gbytes from
// 1,000,000,000, with three decimals. The unit is chosen before rounding, so 999,999,999 is still
// shown in Mbytes and rounds up to "1000.000 Mbytes".
TEST_F(StorePane, SizeTextAndRootProperties) {
  struct Row {
    std::uint64_t bytes;
    const char* text;
  } rows[] = {{999999, "999999 bytes"},
              {1000000, "1.000 Mbytes"},
              {999999999, "1000.000 Mbytes"},
              {1000000000, "1.000 Gbytes"},
              {0, "0 bytes"}};
  for (const Row& r : rows) EXPECT_EQ(S(qvsview::SizeText(r.bytes)), r.text) << r.bytes;
  root.r_Attr().DeclareItem(L"Config").r_Attr().DeclareItem(L"Description", QevmsgData(L"Prices"));
  ASSERT_TRUE(core->Store()->Save());
  const auto props = pane->RootProperties();
  // The rows come in a fixed order: directory, description, size. The description is read from the
  // root's "Config".
  ASSERT_EQ(props.size(), 3u);
  EXPECT_EQ(S(props[0].second), dir.string());
  EXPECT_EQ(S(props[1].second), "Prices");
  EXPECT_EQ(props[2].second, qvsview::SizeText(core->Store()->Sizeof()));
}

TEST_F(StorePane, AiAddressesEncodeTheSubstitutedValuesAndOpenOnlyWebAddresses) {
  struct Row {
    const wchar_t *tmpl, *code, *exchange, *want;
  } rows[] = {
      {L"https://ai.example/q?s=<STOCKCODE>&x=<ExChAnGe>", L"BHP", L"ASX", L"https://ai.example/q?s=BHP&x=ASX"},
      {L"https://ai.example/<stockcode>/<stockcode>", L"A&B", L"", L"https://ai.example/A%26B/A%26B"},
      {L"http://ai.example/q?s=<stockcode>", L"", L"ASX", L"http://ai.example/q?s=<stockcode>"},
      {L"https://ai.example/q?x=<exchange>", L"BHP", L"", L"https://ai.example/q?x="},
      {L"https://ai.example/q?s=<stockcode>", L"a b/#?", L"", L"https://ai.example/q?s=a%20b%2F%23%3F"},
      {L"file:///etc/passwd?<stockcode>", L"BHP", L"", L""},
      {L"javascript:alert(<stockcode>)", L"BHP", L"", L""},
  };
  // Placeholders match in any case, and values are percent-encoded, so "A&B" becomes "A%26B" at
  // both places. An empty code leaves its placeholder standing, whereas an empty exchange replaces
  // it with nothing. A template that is neither http nor https gives an empty address.
  for (const Row& r : rows) EXPECT_EQ(S(qvsview::AiAddress(r.tmpl, r.code, r.exchange)), S(r.want)) << S(r.tmpl);

  EventLog log;
  QevmsgField c = Add(root, L"C", {L"$Country", L"$Folder"});
  QevmsgField m = Add(c, L"M", {L"$Market", L"$Folder"});
  m.r_Attr().DeclareItem(L"ExchangeCode", QevmsgData(L"X&Y"));
  QevmsgField set = Add(m, L"S P", {L"$DataSet", L"$OHLCvs"});
  QevmsgField day = Add(set, L"D01", {});
  // the market's repository: three entries of its own, the six built-in ones added after them
  QevmsgField repo = CManageAiURLsDlg::GetAiURLsObject(m, true);
  for (auto [tag, url] : {std::pair{L"A", L"https://a.example/<stockcode>?e=<exchange>"},
                          std::pair{L"B", L"https://b.example/<stockcode>"}, std::pair{L"C", L"ftp://c.example/"}})
    QevmsgField(repo.DeclareItem(tag)).DeclareItem(L"AiURL", QevmsgData(std::wstring(url), hvx::kWText2));
  std::vector<std::wstring> opened;
  pane->hooks.postHtml = [&](const std::wstring& u) { opened.push_back(u); };
  EXPECT_TRUE(pane->AddMenuItemsAiURLs(Item(day)).empty()) << "a day node gets no submenu";
  EXPECT_TRUE(pane->AddMenuItemsAiURLs(Item(m)).empty()) << "nor does a market";
  EXPECT_TRUE(pane->AiTable().empty());
  // Three own entries and six built-in ones make nine tags, numbered from 40702 to 40710 in order.
  // That is why 40711 is expected to be missing from the table.
  const std::vector<std::wstring> tags = pane->AddMenuItemsAiURLs(Item(set));
  ASSERT_EQ(tags.size(), 9u);
  EXPECT_EQ(S(tags[0] + tags[1] + tags[2]), "ABC");
  EXPECT_EQ(S(pane->AiTable().at(40702).url), "https://a.example/<stockcode>?e=<exchange>");
  EXPECT_EQ(pane->AiTable().at(40710).pos, set.GetZypos());
  EXPECT_EQ(pane->AiTable().count(40711), 0u);
  // The set has no repository of its own, and building its menu must not create one.
  EXPECT_FALSE(set.r_Attr().Exists(L"CManageAiURLsDlg")) << "the market's repository serves the set";

  EXPECT_EQ(pane->LastAiCommand(), 1u);
  // The table was filled for the set, but the values come from the item passed in. The market's
  // name "M" is the code, and its "X&Y" arrives as "X%26Y".
  EXPECT_EQ(S(pane->RunAiURL(40702, Item(m))), "https://a.example/M?e=X%26Y");
  EXPECT_EQ(S(pane->RunAiURL(40703, Item(set))), "https://b.example/S%20P");
  // Entry C is an ftp address. It is in the menu like the others, but running it gives an empty
  // result and a log entry.
  EXPECT_EQ(pane->RunAiURL(40704, Item(set)), L"");
  EXPECT_TRUE(log.Has(L"is not a web address"));
  EXPECT_EQ(pane->RunAiURL(40711, Item(set)), L"") << "beyond the list";
  EXPECT_EQ(pane->RunAiURL(40702, Item(day)), L"") << "a day node runs nothing";
  // 40703 ran in between, and the latest call was 40702 on the day node, which opened nothing. The
  // expected value is the number of that latest call.
  EXPECT_EQ(pane->LastAiCommand(), 40702u);
  // Only the runs of 40702 on the market and 40703 on the set reached the hook.
  EXPECT_EQ(opened.size(), 2u);

  // the dialog's test: the selected set's name and exchange, in any case; without, tabs closed
  set.r_Attr().DeclareItem(L"ExchangeCode", QevmsgData(L"E&1"));
  std::vector<UINT> frame;
  pane->hooks.postFrame = [&](UINT msg, WPARAM, LPARAM) { frame.push_back(msg); };
  EXPECT_EQ(S(pane->TestAiURL(L"https://t.example/<STOCKCODE>/<Exchange>", true, Item(set))),
            "https://t.example/S%20P/E%261");
  EXPECT_EQ(pane->TestAiURL(L"https://t.example/<stockcode>", true, Item(day)), L"") << "no climb";
  EXPECT_EQ(pane->TestAiURL(L"https://t.example/<stockcode>", true, Item(m)), L"");
  EXPECT_TRUE(frame.empty());
  // With false there is no address to test: the frame gets a message, nothing is opened, and even
  // the day node is accepted.
  EXPECT_EQ(pane->TestAiURL(L"", false, Item(day)), L"");
  EXPECT_EQ(frame, std::vector<UINT>{WM_APP + 294});
  EXPECT_EQ(opened.size(), 3u);

  // the management dialog: the node's own repository with the built-in entries, and its title
  std::vector<std::wstring> dialogs;
  // Adds the number of entries to the title, so that one string shows which repository the dialog
  // was given.
  pane->hooks.manageAi = [&](QevmsgField& r, const std::wstring& title) {
    dialogs.push_back(title + plat::wformat(L" %u", r.r_Desc().GetCount()));
    return 1;
  };
  EXPECT_EQ(pane->ManageAiURLs(Item(set)), 1);
  EXPECT_EQ(pane->ManageAiURLs(Item(m)), 1);
  EXPECT_EQ(pane->ManageAiURLs(Item(day)), 0);
  // The set's own repository holds the 6 built-in entries, and the market's holds 3 + 6 = 9. The
  // day node returns 0 and opens no dialog.
  EXPECT_EQ(dialogs, (std::vector<std::wstring>{L"Manage Ai URL's - OHLCvs DSet S P 6", L"Manage Ai URL's - Market M 9"}));
}

// The bulk imports, the period update and the stock split open their dialogs on the nodes the
// commands take, the item bold while they run; the short import and the period update declare
// the country's "ImportFormats", and the split works the set's splits in only after OK.
TEST_F(StorePane, BulkPeriodAndSplitDialogsRunOnTheirNodes) {
  QevmsgField c = Add(root, L"C", {L"$Country", L"$Folder"});
  QevmsgField m = Add(c, L"M", {L"$Market", L"$Folder"});
  QevmsgField f = Add(m, L"F", {L"$Folder"});
  QevmsgField set = Add(f, L"S", {L"$DataSet", L"$OHLCvs"});
  // A market directly below the root. It separates the import that needs a country from the one
  // that does not.
  QevmsgField loose = Add(root, L"Loose", {L"$Market", L"$Folder"});  // no country above
  dstore::Bar bar;
  bar.open = bar.high = bar.low = bar.close = 2;
  bar.volume = 10;
  ASSERT_TRUE(DayRecords_WriteBar(set, COleDateTime(2024, 3, 4, 0, 0, 0), bar, DRL_DAILY, true));
  ASSERT_TRUE(DayRecords_WriteBar(set, COleDateTime(2024, 3, 5, 0, 0, 0), bar, DRL_DAILY, true));
  QevmsgField first = set.SelectItem(L"Y2024").SelectItem(L"M03").SelectItem(L"D04");
  QevmsgField second = set.SelectItem(L"Y2024").SelectItem(L"M03").SelectItem(L"D05");
  ASSERT_TRUE(second.IsField());
  std::vector<std::wstring> ran;
  int answer = 1;
  pane->hooks.runDialog = [&](qvsview::Dialog d, QevmsgField& parent, QevmsgField& node) {
    // Notes the dialog, the parent and the node, and whether the node is bold during the call.
    // Refused commands leave no entry, so the final comparison also proves that they opened
    // nothing.
    ran.push_back(plat::wformat(L"%d %s %s%s", static_cast<int>(d), parent.c_name(), node.c_name(),
                                pane->BoldItem() == node.GetZypos() ? L" bold" : L""));
    return answer;
  };
  using qvsview::Dialog;
  EventLog log;
  EXPECT_TRUE(pane->BulkImport(Item(m), qvsview::ID_BULK_OHLCV));
  EXPECT_FALSE(c.r_Attr().Exists(L"ImportFormats"));
  // Called on folder F, yet "ImportFormats" appears on country C two levels up: the pane climbs to
  // the country for it.
  EXPECT_TRUE(pane->BulkImport(Item(f), qvsview::ID_BULK_SHORTS));
  EXPECT_TRUE(c.r_Attr().Exists(L"ImportFormats"));
  EXPECT_FALSE(pane->BulkImport(Item(set), qvsview::ID_BULK_OHLCV)) << "a data set itself";
  EXPECT_FALSE(pane->BulkImport(Item(c), qvsview::ID_BULK_OHLCV)) << "outside a market";
  EXPECT_TRUE(pane->BulkImport(Item(loose), qvsview::ID_BULK_OHLCV));
  // The same node was accepted for the other import just before. This one needs the country for
  // its formats, finds none, and reports that without opening a dialog.
  EXPECT_FALSE(pane->BulkImport(Item(loose), qvsview::ID_BULK_SHORTS));
  EXPECT_TRUE(log.Has(L"Item has no Country parent"));
  EXPECT_TRUE(pane->PeriodUpdate(Item(set)));
  EXPECT_FALSE(pane->PeriodUpdate(Item(first))) << "a day node";
  EXPECT_FALSE(pane->StockSplit(Item(set))) << "the set itself";
  answer = 2;
  // The dialog does open here, but Cancel makes the call return false, and the set stays as it
  // was.
  EXPECT_FALSE(pane->StockSplit(Item(second)));
  EXPECT_FALSE(first.r_Attr().Exists(L"Split")) << "Cancel works nothing in";
  answer = 1;
  EXPECT_TRUE(pane->StockSplit(Item(second)));
  EXPECT_TRUE(first.r_Attr().Exists(L"Split")) << "the first day carries the base marker";
  const auto row = [](Dialog d, const wchar_t* rest) { return plat::wformat(L"%d %s", static_cast<int>(d), rest); };
  // Six dialogs ran. The split is listed twice, once for Cancel and once for OK, and its parent is
  // the data set S, not the month M03 that holds the day.
  EXPECT_EQ(ran, (std::vector<std::wstring>{
                     row(Dialog::BulkOHLCv, L"C M bold"), row(Dialog::BulkShorts, L"M F bold"),
                     row(Dialog::BulkOHLCv, (std::wstring(root.c_name()) + L" Loose bold").c_str()), row(Dialog::PeriodUpdate, L"F S bold"),
                     row(Dialog::StockSplit, L"S D05 bold"), row(Dialog::StockSplit, L"S D05 bold")}));
  EXPECT_EQ(pane->BoldItem(), 0u);
}

TEST_F(StorePane, PropertyListsOfCountriesMarketsDataSetsAndDays) {
  QevmsgField c = Add(root, L"C", {L"$Country", L"$Folder"});
  c.r_Attr().DeclareItem(L"Description", QevmsgData(L"Down under"));
  QevmsgField m = Add(c, L"M", {L"$Market", L"$Folder"});
  QevmsgField empty = Add(m, L"E", {L"$DataSet", L"$OHLCvs"});
  QevmsgField set = Add(m, L"S", {L"$DataSet", L"$OHLCvs"});
  dstore::Bar bar;
  bar.open = 1.5;
  bar.high = 2.25;
  bar.low = 1;
  // The close stays unset for the first date. The day's list must then say "No Data" instead of
  // showing a number.
  bar.volume = 12345;  // no close
  const DATE d1 = COleDateTime(2024, 3, 4, 0, 0, 0), d2 = COleDateTime(2024, 5, 6, 0, 0, 0);
  ASSERT_TRUE(DayRecords_WriteBar(set, d1, bar, DRL_DAILY, true));
  ASSERT_TRUE(DayRecords_WriteBar(set, d1, bar, DRL_DAILY, true)) << "the same day twice";
  bar.close = 2;
  ASSERT_TRUE(DayRecords_WriteBar(set, d2, bar, DRL_DAILY, true));
  // Returns "(absent)" for a row that is not there, so a missing row can be told from a row with
  // an empty value.
  auto find = [](const std::vector<qvsview::PropRow>& rows, const wchar_t* name) -> std::wstring {
    for (const auto& r : rows)
      if (r.name == name) return r.value;
    return L"(absent)";
  };
  std::wstring tag;
  auto country = pane->CountryProperties(Item(c), &tag);
  EXPECT_EQ(S(tag), "Datastore Country");
  EXPECT_EQ(S(find(country, L"Description")), "Down under");
  EXPECT_EQ(S(country[0].heading), "Datastore Country - C");
  EXPECT_TRUE(pane->CountryProperties(Item(m)).empty());
  auto market = pane->MarketProperties(Item(m), &tag);
  EXPECT_EQ(S(tag), "Datastore Market");
  EXPECT_EQ(S(find(market, L"Path")), S(Qevmsg_GetPath(m)));
  // The market was added without a "Config", so this node has been declared along the way. Showing
  // properties can therefore add to the tree.
  EXPECT_TRUE(m.r_Attr().Exists(L"Config"));
  auto none = pane->OHLCvsProperties(Item(empty));
  // An empty set still has an "Items" row with 0, but no dates and no period, as there is no first
  // or last day to take them from.
  EXPECT_EQ(S(find(none, L"Items")), "0");
  EXPECT_EQ(S(find(none, L"From")), "(absent)");
  EXPECT_EQ(S(find(none, L"Period Units")), "(absent)");
  auto full = pane->OHLCvsProperties(Item(set), &tag);
  EXPECT_EQ(S(tag), "Datastore Market-OHLCvs");
  // Three bars were written, two of them for the same date. The second one replaced the first, so
  // 2 days are counted.
  EXPECT_EQ(S(find(full, L"Items")), "2");
  EXPECT_EQ(S(find(full, L"From")), "2024-03-04");
  EXPECT_EQ(S(find(full, L"To")), "2024-05-06");
  EXPECT_EQ(S(find(full, L"Period Units")), "Day");
  QevmsgField dayNode = set.r_Desc().SelectItem(L"Y2024").r_Desc().SelectItem(L"M03").r_Desc().SelectItem(L"D04");
  ASSERT_TRUE(dayNode.IsField());
  auto day = pane->OHLCvsProperties(Item(dayNode));
  EXPECT_EQ(S(find(day, L"Open")), "1.50");
  EXPECT_EQ(S(find(day, L"High")), "2.25");
  EXPECT_EQ(S(find(day, L"Close")), "No Data");
  EXPECT_EQ(S(find(day, L"Volume")), "12345");
  EXPECT_EQ(S(find(day, L"Shorts")), "No Data");
  for (const auto& r : day)
    if (r.name == L"Close") { EXPECT_EQ(S(r.description), "Closing price for Day"); }
}

// The search goes depth first in child order, enters folders only and matches names by pattern
// with case. The first data set that fits answers.
TEST_F(StorePane, StockDetailsFindTheFirstDataSetByPatternThroughFoldersOnly) {
  QevmsgField c = Add(root, L"C", {L"$Country", L"$Folder"});
  QevmsgField m = Add(c, L"M", {L"$Market", L"$Folder"});
  QevmsgField f = Add(m, L"F", {L"$Folder"});
  // Lies in folder F, which was added before S1. "S*" fits both, and this one is reached first, so
  // "Early" is the answer.
  QevmsgField early = Add(f, L"SAB", {L"$DataSet", L"$OHLCvs"});
  early.r_Attr().DeclareItem(L"DSetName", QevmsgData(L"Early"));
  QevmsgField s1 = Add(m, L"S1", {L"$DataSet", L"$OHLCvs"});
  // The name is stored under an older attribute. Finding the set must move it to "DSetName", which
  // is checked after the loop.
  s1.r_Attr().DeclareItem(L"StockName", QevmsgData(L"Old Name"));
  s1.r_Attr().DeclareItem(L"ExchangeCode", QevmsgData(L"X1"));
  Add(m, L"IDX", {L"$IndexDSet"});
  QevmsgField inSet = Add(s1, L"Q1", {L"$DataSet", L"$OHLCvs"});  // inside a data set: never reached
  // Only the older marker and no name at all: it still counts as a data set, and its answer
  // carries an empty name.
  QevmsgField legacy = Add(m, L"L1", {L"OHLCv"});
  QevmsgField trades = Add(m, L"Tr", {L"$TradeSet"});
  Add(trades, L"T1", {L"$DataSet"});  // under a non-folder
  struct Row {
    const wchar_t* code;
    const char* name;  // DSetName answered; null: no answer
  } rows[] = {{L"S1", "Old Name"}, {L"S*", "Early"}, {L"s1", nullptr}, {L"IDX", nullptr},
              {L"Q1", nullptr},    {L"L1", ""},      {L"T1", nullptr},      {L"?1", "Old Name"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(S(r.code));
    QevmsgField reply(L"Data");
    const bool found = qvsview::StockDetails(*core->Store(), r.code, reply);
    EXPECT_EQ(found, r.name != nullptr);
    if (!found) {
      // A search without a match must leave the caller's reply empty, so that the next store can
      // be asked with the same one.
      EXPECT_EQ(reply.r_Desc().GetCount(), 0u);
      continue;
    }
    QevmsgField stk = reply.r_Desc().SelectItem(L"StkCde");
    ASSERT_TRUE(stk.IsField());
    // The reply repeats the code as it was asked for. For "S*" that is "S*", not the name of the
    // set that was found.
    EXPECT_EQ(S(stk.c_wstr()), S(r.code));
    QevmsgField name = stk.r_Desc().SelectItem(L"DSetName");
    EXPECT_EQ(name.IsField() ? S(name.c_wstr()) : std::string(), r.name);
  }
  EXPECT_TRUE(s1.r_Attr().Exists(L"DSetName"));
  EXPECT_FALSE(s1.r_Attr().Exists(L"StockName"));
  QevmsgField reply(L"Data");
  ASSERT_TRUE(qvsview::StockDetails(*core->Store(), L"S1", reply));
  EXPECT_EQ(S(reply.r_Desc().SelectItem(L"StkCde").r_Desc().SelectItem(L"ExchangeCode").c_wstr()), "X1");
  (void)inSet;
  (void)legacy;
}

// Save and save-all write the changed caches and the store while the sets stay in memory, unlike a
// flush. Defragmenting rebuilds more, so it is refused as long as an item is bold, which is the
// sign that a dialog or command is working on it.
TEST_F(StorePane, SaveSaveAllAndDefragmentWriteTheStoreAndDefragmentWaitsForNoBoldItem) {
  QevmsgField c = Add(root, L"C", {L"$Country", L"$Folder"});
  QevmsgField m = Add(c, L"M", {L"$Market", L"$Folder"});
  const std::uint64_t setPos = pane->OHLCvsNew(Item(m));
  QevmsgField set(core->Store()->Zypos2Object(setPos));
  set.r_Desc().PushBack(L"Y2024");
  // The year was added directly to the tree, so without this mark the save would have no reason to
  // write the cache file.
  core->PageDatasetState(set, kZypPageModified, 0);
  const fs::path cache = dir / "C.Kelmcountry" / "M.Kelmmarket" / "OHLCvs.KelmOHLCvs";
  pane->Save();
  EXPECT_FALSE(core->Store()->IsModified());
  EXPECT_EQ(core->Store()->PageState(set, 0, 0) & kZypPageLoaded, kZypPageLoaded) << "kept in memory";
  {
    // The reader lives in a block of its own, so it is closed before the same file is written
    // again.
    std::unique_ptr<ZypmsgMgr> written(ZypmsgMgr::Factory(cache, 0));
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->r_Desc().Exists(L"Y2024"));
  }
  set.r_Desc().PushBack(L"Y2025");
  core->PageDatasetState(set, kZypPageModified, 0);
  pane->SaveAllBroadcast();
  EXPECT_FALSE(core->Store()->IsModified());
  {
    std::unique_ptr<ZypmsgMgr> written(ZypmsgMgr::Factory(cache, 0));
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->r_Desc().Exists(L"Y2025"));
  }
  int detached = 0, refreshed = 0;
  pane->hooks.detachTree = [&] { ++detached; };
  pane->hooks.refreshView = [&] { ++refreshed; };
  pane->SetBoldItem(setPos);
  // An unsaved change, so that it shows whether the defragment ran: the refused call must leave
  // the store modified.
  Add(root, L"X", {});
  EXPECT_FALSE(pane->CanDefragment());
  pane->Defragment();
  EXPECT_TRUE(core->Store()->IsModified());
  EXPECT_EQ(refreshed, 0);
  pane->SetBoldItem(0);
  pane->Defragment();
  EXPECT_FALSE(core->Store()->IsModified());
  // Once each: the refused attempt touched neither hook. The tree is detached because its items
  // refer to positions in the store that is being rewritten, and the view is filled again
  // afterwards.
  EXPECT_EQ(detached, 1);
  EXPECT_EQ(refreshed, 1);
}

}  // namespace
}  // namespace qvstest
