// The store's download-folder monitor as its user meets it: a market's End-of-Day download folder
// set and watched from the market's Configure dialog, a day's bulk file landing there, the question
// answered Yes, the bulk import dialog parsing and saving it, and the stocks' bar lists showing the
// day; a damaged line, an impossible date and codes of no stock of the market change nothing. A
// second day's file is moved in while the program runs, a third lands while it is closed and is
// offered at the next start.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>

#include "app/tests/journeys/journey.h"
#include "platform/text.h"

namespace journey::monitor_journey {
namespace {

constexpr const char* kStorePane = "Datastore Attachment";
constexpr const char* kCountry = "SampleDatastore|Samplia (synthetic prices)";
constexpr const char* kNorth = "North Exchange (synthetic prices)";
constexpr const char* kSouth = "South Exchange (synthetic prices)";
constexpr const wchar_t* kFound = L"New End-of-Day OHLCv file found in download directory.";
constexpr const char* kTemplate = "StockEasy-TXT";  // <Code>,<YYYY><MM><DD>,<Open>,<High>,<Low>,<Close>,<Volume>

// The market dialog's End-of-Day page, and the bulk import dialog, by their controls' ids.
constexpr int kDir = 2043, kWildcard = 2020, kMonitor = 2042, kPageStyle = 2047, kLastDate = 2048;
constexpr int kPath = 1009, kParse = 1013, kStyle = 1016, kSave = 1018, kParseCounts = 2174, kSaveCounts = 2175;

// A bar list's rows: Year, Month, Day, Open, High, Low, Close, Volume.
using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// What the bulk dialog showed and what its user pressed.
struct ImportSeen {
  bool done = false;
  std::string path, style, parsed, saved;
};

class MonitorImport : public Journey {
 protected:
  // the journey shows lists in two programs started one after the other
  void SetUp() override {
    Journey::SetUp();
    DrawHeadersGenerically();
  }

  fs::path Downloads() const { return Home() / "Downloads" / "EoD"; }

  // A stock's bars as its list shows them: opened with a double click in the store's tree, read,
  // and closed again.
  Rows Bars(const char* market, const char* code) {
    Rows rows;
    wxTreeCtrl* tree = ExplorerTree(kStorePane);
    if (!tree) return rows;
    const wxTreeItemId stock = FindItem(tree, wxString(kCountry) + "|" + market + "|" + code);
    if (!stock.IsOk()) return rows;
    const std::size_t tabs = TabTitles().size();
    DoubleClick(tree, stock);
    wxListCtrl* list = nullptr;
    if (!WaitFor([&] {
          return TabTitles().size() == tabs + 1 && ActiveTab() && (list = FindFirst<wxListCtrl>(ActiveTab())) &&
                 list->GetItemCount() > 0;
        })) {
      ADD_FAILURE() << "the bar list of " << code << " did not open";
      return rows;
    }
    Settle();
    for (long i = 0; i < list->GetItemCount(); ++i) {
      Row row;
      for (int c = 0; c < 8; ++c) row.push_back(list->GetItemText(i, c).Trim().Trim(false).utf8_string());
      rows.push_back(std::move(row));
    }
    CloseTab(ActiveTitle());
    return rows;
  }

  // The market's Configure dialog: on its End-of-Day page the download folder typed, a wildcard,
  // the parsing style chosen, the monitor ticked and the last update put three days back (files
  // since then are new), then OK.
  void WatchTheFolder() {
    wxTreeCtrl* tree = ExplorerTree(kStorePane);
    ASSERT_NE(nullptr, tree);
    const wxTreeItemId market = FindItem(tree, wxString(kCountry) + "|" + kNorth);
    ASSERT_TRUE(market.IsOk());
    bool ok = false;
    OnNextDialog([&](wxDialog& dlg) {
      auto* book = FindFirst<wxNotebook>(&dlg);
      ASSERT_NE(nullptr, book);
      int page = wxNOT_FOUND;
      for (size_t i = 0; i < book->GetPageCount(); ++i)
        if (book->GetPageText(i) == "OHLCv EoD") page = static_cast<int>(i);
      ASSERT_NE(wxNOT_FOUND, page) << "no End-of-Day page";
      book->SetSelection(static_cast<size_t>(page));  // a click on its tab
      Settle();
      wxWindow* eod = book->GetPage(static_cast<size_t>(page));
      SetField(dlg, kDir, wxString::FromUTF8(Downloads().string()));
      SetField(dlg, kWildcard, "*.txt");
      auto* style = dynamic_cast<wxOwnerDrawnComboBox*>(eod->FindWindow(kPageStyle));
      ASSERT_NE(nullptr, style);
      const int at = style->FindString(kTemplate);
      ASSERT_NE(wxNOT_FOUND, at) << "the page does not offer " << kTemplate;
      style->SetSelection(at);
      wxCommandEvent picked(wxEVT_COMBOBOX, style->GetId());
      picked.SetEventObject(style);
      picked.SetInt(at);
      picked.SetString(style->GetString(static_cast<unsigned>(at)));
      style->ProcessWindowEvent(picked);
      auto* watch = dynamic_cast<wxCheckBox*>(eod->FindWindow(kMonitor));
      ASSERT_NE(nullptr, watch);
      ASSERT_TRUE(watch->IsShownOnScreen() && watch->IsEnabled());
      watch->SetValue(true);
      wxCommandEvent ticked(wxEVT_CHECKBOX, watch->GetId());
      ticked.SetEventObject(watch);
      ticked.SetInt(1);
      watch->ProcessWindowEvent(ticked);
      auto* last = dynamic_cast<wxDatePickerCtrl*>(eod->FindWindow(kLastDate));
      ASSERT_NE(nullptr, last);
      last->SetValue(wxDateTime::Today() - wxDateSpan::Days(3));
      wxDateEvent dated(last, last->GetValue(), wxEVT_DATE_CHANGED);
      last->ProcessWindowEvent(dated);
      Settle();
      PressButton(dlg, wxID_OK);
      ok = true;
    });
    const std::size_t shown = DialogsShown();
    RightClickPick(tree, market, "Configure...");
    Settle();
    ASSERT_EQ(shown + 1, DialogsShown()) << "the market's Configure dialog did not open";
    ASSERT_TRUE(ok);
  }

  // A file finished in the folder as a download finishes: written beside it, dated, moved in.
  void Download(const std::string& name, const std::string& text, std::chrono::hours age) {
    const fs::path part = Home() / "Downloads" / (name + ".part");
    fs::create_directories(part.parent_path());
    std::ofstream(part, std::ios::binary) << text;
    fs::last_write_time(part, fs::file_time_type::clock::now() - age);
    fs::rename(part, Downloads() / name);
  }

  // The monitor's question (its caption the file) answered Yes; in the bulk dialog it opens, the
  // file's path and style checked, Parse and Save pressed, then OK.
  void ExpectTheImport(ImportSeen& seen) {
    AnswerNextQuestion(AskAnswer::Yes, kFound);
    OnNextDialog([&seen](wxDialog& dlg) {
      if (auto* path = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(kPath))) seen.path = path->GetValue().utf8_string();
      if (auto* style = dynamic_cast<wxChoice*>(dlg.FindWindow(kStyle))) seen.style = style->GetStringSelection().utf8_string();
      PressButton(dlg, kParse);
      if (wxWindow* counts = dlg.FindWindow(kParseCounts)) seen.parsed = counts->GetLabel().utf8_string();
      PressButton(dlg, kSave);
      if (wxWindow* counts = dlg.FindWindow(kSaveCounts)) seen.saved = counts->GetLabel().utf8_string();
      PressButton(dlg, wxID_OK);
      seen.done = true;
    });
  }

  // The question and the import, awaited; then what the dialog showed.
  void AwaitTheImport(const ImportSeen& seen, const fs::path& file) {
    // the monitor gathers a burst of changes for at most a quarter of a second before it scans
    ASSERT_TRUE(WaitFor([&] { return seen.done; })) << "no import of " << file << " (questions asked: " << Questions().size() << ")";
    Settle();
    ASSERT_FALSE(Questions().empty());
    EXPECT_EQ(file.wstring(), Questions().back().caption) << "the question names another file";
    EXPECT_EQ(file.string(), seen.path) << "the dialog opened on another file";
    EXPECT_EQ(kTemplate, seen.style);
  }

  void ExpectNoErrors() {
    for (const std::wstring& e : Errors()) ADD_FAILURE() << "the program reported " << plat::to_utf8(e);
  }
};

// Rows of `before` then `added`.
Rows Then(Rows before, const std::vector<Row>& added) {
  before.insert(before.end(), added.begin(), added.end());
  return before;
}

// The first differing row of two lists, for the failure's message.
std::string FirstDifference(const Rows& want, const Rows& got) {
  auto text = [](const Rows& rows, std::size_t i) {
    if (i >= rows.size()) return std::string("(none)");
    std::string s;
    for (const std::string& c : rows[i]) s += c + " ";
    return s;
  };
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i)
    if (i >= want.size() || i >= got.size() || want[i] != got[i])
      return "rows " + std::to_string(want.size()) + " wanted, " + std::to_string(got.size()) + " shown; row " +
             std::to_string(i) + " wanted " + text(want, i) + "shown " + text(got, i);
  return {};
}

void ExpectBars(const Rows& want, const Rows& got, const char* what) {
  EXPECT_TRUE(want == got) << what << ": " << FirstDifference(want, got);
}

TEST_F(MonitorImport, ADayFileInTheWatchedFolderIsOfferedAndItsStocksGainTheDay) {
  fs::create_directories(Downloads());
  // the stocks the files name: three of the market, one of the other market of the country
  const Rows alm = Bars(kNorth, "ALM0"), cam = Bars(kNorth, "CAM0"), esm = Bars(kNorth, "ESM0"),
             glm = Bars(kNorth, "GLM0"), bom = Bars(kSouth, "BOM0");
  for (const Rows* r : {&alm, &cam, &esm, &glm, &bom}) ASSERT_GT(r->size(), 1000u) << "the sample's stocks have years of bars";
  ASSERT_LT(alm.back()[0], "2026") << "the sample's bars end before the files' days";

  WatchTheFolder();
  if (HasFatalFailure()) return;

  // day one, downloaded yesterday: a code of no stock, a damaged price, an impossible date, a
  // stock of the other market; the last line has no line end
  const fs::path day1 = Downloads() / "EOD20260105.txt";
  ImportSeen first;
  ExpectTheImport(first);
  Download(day1.filename().string(),
           "ALM0,20260105,41.10,42.00,40.80,41.75,120300\n"
           "ZZZ9,20260105,1.00,1.10,0.90,1.05,500\n"
           "ESM0,20260105,12.x0,13.00,11.50,12.40,5000\n"
           "GLM0,20260132,7.00,7.20,6.90,7.10,800\n"
           "BOM0,20260105,3.30,3.45,3.20,3.40,7700\n"
           "CAM0,20260105,18.20,18.90,18.05,18.60,64000",
           std::chrono::hours(24));
  AwaitTheImport(first, day1);
  if (HasFatalFailure()) return;
  EXPECT_EQ("Datasets:4 Errors:2", first.parsed) << "four lines read, the damaged and the impossible refused";
  EXPECT_EQ("Datasets:2", first.saved) << "ALM0 and CAM0 saved";

  const Row alm5{"2026", "1", "5", "41.10", "42.00", "40.80", "41.75", "120300"};
  const Row cam5{"2026", "1", "5", "18.20", "18.90", "18.05", "18.60", "64000"};
  ExpectBars(Then(alm, {alm5}), Bars(kNorth, "ALM0"), "ALM0");
  ExpectBars(Then(cam, {cam5}), Bars(kNorth, "CAM0"), "CAM0 (the file's last line)");
  ExpectBars(esm, Bars(kNorth, "ESM0"), "ESM0 (damaged line)");
  ExpectBars(glm, Bars(kNorth, "GLM0"), "GLM0 (impossible date)");
  ExpectBars(bom, Bars(kSouth, "BOM0"), "BOM0 (another market's stock)");
  ExpectNoErrors();

  // day two, a file of this morning moved in while the program runs: the monitor's watch sees it
  const fs::path day2 = Downloads() / "EOD20260106.txt";
  ImportSeen second;
  ExpectTheImport(second);
  Download(day2.filename().string(),
           "ALM0,20260106,41.80,43.25,41.60,43.10,98700\n"
           "ESM0,20260106,12.50,12.90,12.20,12.80,45000\n",
           std::chrono::hours(12));
  AwaitTheImport(second, day2);
  if (HasFatalFailure()) return;
  EXPECT_EQ("Datasets:2", second.parsed);
  EXPECT_EQ("Datasets:2", second.saved);

  // day three lands while the program is closed; the next start offers it, and only it
  const fs::path day3 = Downloads() / "EOD20260107.txt";
  ImportSeen third;
  Restart(AskAnswer::Yes, [&] {
    ExpectTheImport(third);
    Download(day3.filename().string(),
             "ALM0,20260107,43.00,43.40,42.15,42.35,101500\n"
             "ESM0,20260107,12.80,13.10,12.60,12.70,39000\n",
             std::chrono::hours(0));
  });
  AwaitTheImport(third, day3);
  if (HasFatalFailure()) return;
  EXPECT_EQ("Datasets:2", third.saved);
  const Row alm6{"2026", "1", "6", "41.80", "43.25", "41.60", "43.10", "98700"};
  const Row alm7{"2026", "1", "7", "43.00", "43.40", "42.15", "42.35", "101500"};
  const Row esm6{"2026", "1", "6", "12.50", "12.90", "12.20", "12.80", "45000"};
  const Row esm7{"2026", "1", "7", "12.80", "13.10", "12.60", "12.70", "39000"};
  ExpectBars(Then(alm, {alm5, alm6, alm7}), Bars(kNorth, "ALM0"), "ALM0 after the restart");
  ExpectBars(Then(esm, {esm6, esm7}), Bars(kNorth, "ESM0"), "ESM0 after the restart");
  std::size_t asked = 0;
  for (const Question& q : Questions()) asked += q.text.find(kFound) != std::wstring::npos;
  EXPECT_EQ(3u, asked) << "each file offered once";
  ExpectNoErrors();
}

}  // namespace
}  // namespace journey::monitor_journey
