// A stock whose cache file's last save was damaged on the disk after it was made (a flipped bit in
// its trailer) while the save before it reads: the program started again opens the workspace's
// chart of the stock, tells the user which file cannot be read and which save can, and asks. Yes
// shows that save's bars at once (its data grid one bar short), the damaged file kept beside it
// byte for byte; No reads nothing and changes no file of the store.
#include <wx/listctrl.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/tests/journeys/journey.h"
#include "halvex/testing/damage.h"
#include "platform/text.h"

namespace journey::damaged_journey {
namespace {

constexpr const char* kStorePane = "Datastore Attachment";
constexpr const char* kStock = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)|ALM0";

using hvxtest::FileBytes;

// Every file below a folder, by path, with its bytes; the save lock a running program keeps
// beside an open store is no file of the store.
std::map<fs::path, std::string> FilesBelow(const fs::path& dir) {
  std::map<fs::path, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() != ".lock") out[e.path()] = FileBytes(e.path());
  return out;
}

// The date a bar list's row shows ("2026-1-5").
std::string RowDate(wxListCtrl* list, long row) {
  std::string out;
  for (int c = 0; c < 3; ++c) out += (c ? "-" : "") + list->GetItemText(row, c).Trim().Trim(false).utf8_string();
  return out;
}

class Damaged : public Journey {
 protected:
  void SetUp() override {
    Journey::SetUp();
    DrawHeadersGenerically();  // lists are shown across a restart
  }

  wxTreeCtrl* Tree() { return ExplorerTree(kStorePane); }

  // One day of prices (a downloaded file's line, "2026-01-05,...") imported into the stock by its
  // Period Update, then File > Save All.
  void ImportDayAndSaveAll(const std::string& line) {
    const fs::path file = Home() / "day.csv";
    std::ofstream(file) << "Date,Open,High,Low,Close,Adj Close,Volume\n" << line << "\n";
    wxTreeCtrl* tree = Tree();
    ASSERT_NE(nullptr, tree);
    const wxTreeItemId stock = FindItem(tree, kStock);
    ASSERT_TRUE(stock.IsOk());
    constexpr int kPath = 1009, kParse = 1013, kStyle = 1016, kSave = 1018;
    OnNextDialog([&](wxDialog& dlg) {
      SetField(dlg, kPath, file.string());
      ASSERT_TRUE(Choose(dlg, kStyle, "Yahoo-CSV"));
      PressButton(dlg, kParse);
      PressButton(dlg, kSave);
      PressButton(dlg, wxID_OK);
    });
    RightClickPick(tree, stock, "OHLCvs Dataset Period Update...");
    Settle();
    PressRibbon("File", "Save All");
    Settle();
  }

  // The stock's cache file: the samples lie where the first-run wizard put them, in the shared
  // data folder beside the home.
  fs::path Cache() {
    for (const auto& e : fs::recursive_directory_iterator(Home().parent_path() / "common"))
      if (e.path().filename() == "ALM0.KelmOHLCvs") return e.path();
    return {};
  }

  // The store's folder (holding the cache, some levels up).
  static fs::path StoreFolder(fs::path p) {
    while (p.has_parent_path() && p != p.parent_path() && p.extension() != ".Kelmqvs") p = p.parent_path();
    return p;
  }

  // The stock given two days the way a user adds them, each saved with Save All, the second
  // written at the cache's end; the grid's bar count then taken and the program ended; the last
  // save's trailer damaged on the disk and the program started again, its first question (the
  // chart of the stock the workspace shows) answered. Returns the damaged bytes; earlier gets the
  // cache's length before the second save, bars the grid's bar count before the damage and
  // before the store's files as they were when the program started.
  std::string MakeDamagedCacheAndStart(AskAnswer answer, std::uintmax_t& earlier, long& bars,
                                       std::map<fs::path, std::string>& before) {
    ImportDayAndSaveAll("2026-01-05,41.10,42.00,40.80,41.75,41.75,120300");
    const fs::path cache = Cache();
    EXPECT_FALSE(cache.empty()) << "the stock has no cache file";
    if (cache.empty()) return {};
    const std::string first = FileBytes(cache);
    ImportDayAndSaveAll("2026-01-06,41.80,43.25,41.60,43.10,43.10,98700");
    const std::string second = FileBytes(cache);
    EXPECT_GT(second.size(), first.size());
    EXPECT_TRUE(second.compare(0, first.size(), first) == 0) << "the second day's save was not added at the end";
    wxListCtrl* grid = OpenGrid();
    EXPECT_NE(nullptr, grid);
    if (HasFailure() || !grid) return {};
    EXPECT_EQ("2026-1-6", RowDate(grid, grid->GetItemCount() - 1));
    bars = grid->GetItemCount();
    earlier = first.size();
    std::string damaged;
    asked = 0;
    Restart(AskAnswer::No, [&] {
      damaged = hvxtest::DamageLastSave(cache);
      before = FilesBelow(StoreFolder(cache));
      asked = Questions().size();
      AnswerNextQuestion(answer, L"can be opened");
    });
    return damaged;
  }

  // The stock's data grid opened with a double click in the store explorer; its list once it
  // shows bars (null if it shows none).
  wxListCtrl* OpenGrid() {
    wxTreeCtrl* tree = Tree();
    const wxTreeItemId stock = tree ? FindItem(tree, kStock) : wxTreeItemId();
    if (!stock.IsOk()) {
      ADD_FAILURE() << "no stock in the store explorer";
      return nullptr;
    }
    DoubleClick(tree, stock);
    wxListCtrl* bars = nullptr;
    WaitFor([&] { return ActiveTab() && (bars = FindFirst<wxListCtrl>(ActiveTab())) && bars->GetItemCount() > 0; }, 10000);
    Settle();
    return bars && bars->GetItemCount() > 0 ? bars : nullptr;
  }

  // The question about the cache, asked once since the program started again.
  void ExpectAskedOnce(const fs::path& cache) {
    ASSERT_EQ(asked + 1, Questions().size()) << "the damaged cache was not asked about";
    const Question& q = Questions().back();
    EXPECT_NE((q.caption + q.text).find(cache.filename().wstring()), std::wstring::npos) << plat::to_utf8(q.text);
    EXPECT_NE(q.text.find(L"cannot be read"), std::wstring::npos) << plat::to_utf8(q.text);
  }

  std::size_t asked = 0;  // the questions asked before the program started again
};

TEST_F(Damaged, YesShowsTheEarlierSaveAndKeepsTheDamagedFileBesideIt) {
  std::uintmax_t earlier = 0;
  long bars = 0;
  std::map<fs::path, std::string> before;
  const std::string damaged = MakeDamagedCacheAndStart(AskAnswer::Yes, earlier, bars, before);
  ASSERT_FALSE(damaged.empty());
  const fs::path cache = Cache();
  ExpectAskedOnce(cache);
  SaveShot(&Frame(), "earlier-save-charted");
  wxListCtrl* grid = OpenGrid();
  ASSERT_NE(nullptr, grid) << "the earlier save's bars are not shown";
  EXPECT_EQ(asked + 1, Questions().size()) << "asked again";
  SaveShot(&Frame(), "earlier-save-listed");
  EXPECT_EQ(bars - 1, grid->GetItemCount()) << "the grid does not show the earlier save";
  EXPECT_EQ("2026-1-5", RowDate(grid, grid->GetItemCount() - 1)) << "the last bar is not the earlier save's";
  for (const std::wstring& e : Errors())
    // a test machine that runs everything as root: the program says so and goes on without scripts
    if (e.find(L"run as root") == std::wstring::npos) ADD_FAILURE() << "the program reported " << plat::to_utf8(e);

  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(cache.parent_path()))
    if (e.path().filename().string().starts_with("ALM0.KelmOHLCvs.damaged-")) kept.push_back(e.path());
  ASSERT_EQ(1u, kept.size()) << "the damaged file is not kept beside it";
  EXPECT_TRUE(FileBytes(kept[0]) == damaged) << "the kept file is not the damaged file as it was";
  EXPECT_TRUE(FileBytes(cache) == damaged.substr(0, earlier)) << "the cache is not its earlier save";
}

TEST_F(Damaged, NoReadsNothingAndChangesNoFileOfTheStore) {
  std::uintmax_t earlier = 0;
  long bars = 0;
  std::map<fs::path, std::string> before;
  ASSERT_FALSE(MakeDamagedCacheAndStart(AskAnswer::No, earlier, bars, before).empty());
  const fs::path cache = Cache();
  ExpectAskedOnce(cache);
  SaveShot(&Frame(), "nothing-read");
  bool told = false;
  for (const std::wstring& e : Errors())
    told = told || (e.find(L"cannot be read") != std::wstring::npos && e.find(cache.filename().wstring()) != std::wstring::npos &&
                    e.find(L"nullified") == std::wstring::npos);
  EXPECT_TRUE(told) << "the user was not told what cannot be read";
  const auto after = FilesBelow(StoreFolder(cache));
  for (const auto& [path, bytes] : after) {
    const auto was = before.find(path);
    EXPECT_TRUE(was != before.end() && was->second == bytes) << (was == before.end() ? "new: " : "changed: ") << path;
  }
  for (const auto& [path, bytes] : before) EXPECT_TRUE(after.count(path)) << "gone: " << path;
}

}  // namespace
}  // namespace journey::damaged_journey
