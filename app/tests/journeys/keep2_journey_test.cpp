// Cancel changes nothing: the store, workspace, scripts map, portfolio and model explorers' dialogs
// opened and cancelled leave the user's files as they were, in memory as on disk, ask nothing at
// the exit, and print nothing on standard output while they are open.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "app/shell/mainframe.h"
#include "app/tests/journeys/journey.h"
#include "app/tests/journeys/output.h"
#include "halvex/event.h"
#include "halvex/store.h"
#include "platform/text.h"

namespace journey::keep2_journey {
namespace {

// The user's files as bytes: every file of the home and of the shared data folder (the workspace,
// the data store, the portfolio, the model, the scripts map and what they keep beside them), but
// the program's own settings.
std::map<std::string, std::string> Files(const fs::path& home) {
  std::map<std::string, std::string> out;
  std::vector<fs::path> roots{home};
  if (const char* dirs = std::getenv("XDG_DATA_DIRS")) {
    const std::string first = std::string(dirs).substr(0, std::string(dirs).find(':'));
    if (!first.empty()) roots.emplace_back(first);
  }
  for (const fs::path& root : roots) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      const fs::path& p = it->path();
      if (p.extension() == ".Zypconfig") continue;
      std::ifstream in(p, std::ios::binary);
      std::string& bytes = out[p.string()];
      bytes.resize(static_cast<std::size_t>(it->file_size(ec)));
      in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
  }
  return out;
}

// What differs between two takes of the files.
std::string Differences(const std::map<std::string, std::string>& was, const std::map<std::string, std::string>& now) {
  std::string out;
  for (const auto& [path, bytes] : now) {
    auto it = was.find(path);
    if (it == was.end())
      out += "\n  new: " + path;
    else if (it->second != bytes)
      out += "\n  changed: " + path + " (" + std::to_string(it->second.size()) + " -> " +
             std::to_string(bytes.size()) + " bytes)";
  }
  for (const auto& [path, bytes] : was)
    if (!now.count(path)) out += "\n  gone: " + path;
  return out;
}

// The tree a tree file's bytes hold, as the program reads it back; empty for other files.
std::string TreeOf(const std::string& bytes) {
  const fs::path p = fs::temp_directory_path() / ("keep2-" + std::to_string(::getpid()) + ".tree");
  {
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string text;
  if (ZypmsgMgr* m = ZypmsgMgr::Factory(p, 0)) {
    m->LoadAll();
    text = plat::to_utf8(QevmsgField(*m).ToText(1));
    delete m;
  }
  Zypevent::ClearZypevent();
  std::error_code ec;
  fs::remove(p, ec);
  return text;
}

// What differs between two takes of the files in what they hold: a tree file saved again may
// place its nodes otherwise, the tree it holds is what counts.
std::string TreeDifferences(const std::map<std::string, std::string>& was,
                            const std::map<std::string, std::string>& now) {
  std::string out;
  for (const auto& [path, bytes] : now) {
    auto it = was.find(path);
    if (it == was.end()) {
      out += "\n  new: " + path;
    } else if (it->second != bytes) {
      const std::string before = TreeOf(it->second), after = TreeOf(bytes);
      if (before.empty() || after.empty() || before != after)
        out += "\n  changed: " + path + "\n--- was:\n" + before + "\n--- now:\n" + after;
    }
  }
  for (const auto& [path, bytes] : was)
    if (!now.count(path)) out += "\n  gone: " + path;
  return out;
}

struct CancelRow {
  std::string pane;  // the explorer pane's caption, as it starts
  std::string item;  // the tree's path
  std::string menu;  // the popup's item
};

constexpr const char* kNorth = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)";
constexpr const char* kMarkups = "SampleDatastore|Samplia (synthetic prices)|Markups";
constexpr const char* kStorePane = "Datastore Attachment";

// The dialogs of the store explorer (those that choose a file first are left out: a journey cannot
// answer the file chooser; so is the index's web update, which opens nothing without an address).
const std::vector<CancelRow> kStoreRows = {
    {kStorePane, "SampleDatastore", "Configure..."},
    {kStorePane, "SampleDatastore|Samplia (synthetic prices)", "Configure..."},
    {kStorePane, kNorth, "Configure..."},
    {kStorePane, kNorth, "Bulk OHLCvs Update..."},
    {kStorePane, kNorth, "Bulk Shorts Update..."},
    {kStorePane, kNorth, "Manage Ai URL's..."},
    {kStorePane, std::string(kNorth) + "|ALM0", "Configure OHLCvs Dataset..."},
    {kStorePane, std::string(kNorth) + "|ALM0", "OHLCvs Dataset Period Update..."},
    {kStorePane, std::string(kNorth) + "|ALM0", "OHLCvs Dataset Web Update..."},
    {kStorePane, std::string(kNorth) + "|ALM0", "Manage Ai URL's..."},
    {kStorePane, kMarkups, "Configure..."},
    {kStorePane, std::string(kMarkups) + "|Events", "Edit Eventset..."},
    {kStorePane, std::string(kMarkups) + "|Times", "Edit Timeset..."},
    {kStorePane, std::string(kMarkups) + "|Shades", "Edit Shadeset..."},
    {kStorePane, "SampleDatastore|Index", "Configure IndexDSet..."},
};

constexpr const char* kFolioPane = "Portfolio Attachment";
constexpr const char* kModelPane = "Modelling Attachment";
constexpr const char* kBroker = "SamplePortfolio|Sample Broker Account";
constexpr const char* kModelAccount = "SampleModelling|Sample Model Account";
// The first item below a folder, whatever its label (a contract's label holds its trading day):
// "*" stands for it.
const std::vector<CancelRow> kFolioRows = {
    {kFolioPane, "SamplePortfolio", "New Account"},
    {kFolioPane, "SamplePortfolio", "Configure..."},
    {kFolioPane, kBroker, "Configure..."},
    {kFolioPane, std::string(kBroker) + "|Transactions", "Buy"},
    {kFolioPane, std::string(kBroker) + "|Transactions", "Sell"},
    {kFolioPane, std::string(kBroker) + "|Transactions", "Bulk Additions..."},
    {kFolioPane, std::string(kBroker) + "|Transactions", "Configure..."},
    {kFolioPane, std::string(kBroker) + "|Transactions|Y2023|*", "Contract Edit..."},
    {kFolioPane, std::string(kBroker) + "|Transactions|Y2025|*", "Contract Edit..."},
    {kFolioPane, std::string(kBroker) + "|Dividends", "Add Payment..."},
    {kFolioPane, std::string(kBroker) + "|Dividends", "Bulk Additions..."},
    {kFolioPane, std::string(kBroker) + "|Dividends", "Edit..."},
    {kFolioPane, std::string(kBroker) + "|Dividends|Y2023|*", "Edit..."},
    {kModelPane, "SampleModelling", "New Account"},
    {kModelPane, "SampleModelling", "Configure..."},
    {kModelPane, kModelAccount, "Configure..."},
    {kModelPane, std::string(kModelAccount) + "|Transactions", "Configure..."},
};

constexpr const char* kWorkspacePane = "Workspace Explorer";
constexpr const char* kScriptsPane = "Python Scripts Map Explorer";
// The workspace explorer's and the scripts map's dialogs of the items the samples hold.
const std::vector<CancelRow> kWorkspaceRows = {
    {kWorkspacePane, "SampleWorkspace", "Configure..."},
    {kWorkspacePane, "SampleWorkspace|ALM0 Daily", "Configure OHLCvs Chart..."},
    {kWorkspacePane, "SampleWorkspace|ALM0 P&F", "Configure PFigure Chart..."},
    {kWorkspacePane, "SampleWorkspace|Above 50-day average", "Configure Scanner..."},
    {kScriptsPane, "SampleScriptsmap", "Configure..."},
    {kScriptsPane, "SampleScriptsmap", "Map Python Experts..."},
    {kScriptsPane, "SampleScriptsmap|PythonScripts", "Configure Map..."},
};

std::vector<CancelRow> operator+(std::vector<CancelRow> a, const std::vector<CancelRow>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class KeepCancel : public Journey {
 protected:
  // The row's item; a last part "*" is the first child of the item before it.
  wxTreeItemId RowItem(wxTreeCtrl* tree, const std::string& path) {
    if (path.size() < 2 || path.compare(path.size() - 2, 2, "|*") != 0) return FindItem(tree, path);
    const wxTreeItemId folder = FindItem(tree, path.substr(0, path.size() - 2));
    if (!folder.IsOk()) return folder;
    if (!tree->IsExpanded(folder)) {
      tree->Expand(folder);  // the user opens the branch
      Settle();
    }
    wxTreeItemIdValue cookie;
    return tree->GetFirstChild(folder, cookie);
  }

  // Every dialog of the rows opened and cancelled: no file changes, nothing is printed on standard
  // output or error while it is open (no GTK warning either: a page built late once gave a group box
  // less room than its label).
  void CancelRows(const std::vector<CancelRow>& rows, const std::map<std::string, std::string>& start) {
    for (const CancelRow& row : rows) {
      SCOPED_TRACE(row.pane + ": " + row.item + ": " + row.menu);
      wxTreeCtrl* tree = ExplorerTree(row.pane);
      ASSERT_NE(nullptr, tree);
      const wxTreeItemId item = RowItem(tree, row.item);
      ASSERT_TRUE(item.IsOk());
      const std::size_t shown = DialogsShown();
      std::string written;
      {
        Output out;
        OnNextDialog([](wxDialog& dlg) { PressButton(dlg, wxID_CANCEL); });
        RightClickPick(tree, item, row.menu);
        Settle();
        written = out.End();
      }
      EXPECT_EQ(shown + 1, DialogsShown()) << "no dialog opened";
      EXPECT_EQ("", written) << "printed on standard output or error while the dialog was open";
      EXPECT_EQ("", Differences(start, Files(Home()))) << "files changed by a cancelled dialog";
    }
  }

  enum class Then { SaveAll, Exit };

  // The rows' dialogs cancelled leave the trees as they were in memory, byte for byte: a File >
  // Save All after them writes the bytes the one before them wrote (the branches the user opens to
  // reach the rows are opened before it: the explorers keep which branches are open). They mark
  // nothing changed either: the exit, at once or after that Save All, asks nothing and writes
  // nothing.
  void CancelEach(const std::vector<CancelRow>& rows, Then then) {
    for (const CancelRow& row : rows) ASSERT_TRUE(RowItem(ExplorerTree(row.pane), row.item).IsOk()) << row.item;
    // a save writes what the open tabs hold, as any save does
    PressRibbon("File", "Save All");
    Settle();
    const auto start = Files(Home());
    ASSERT_FALSE(start.empty());
    CancelRows(rows, start);
    if (then == Then::SaveAll) {
      PressRibbon("File", "Save All");
      Settle();
      const auto saved = Files(Home());
      EXPECT_EQ("", TreeDifferences(start, saved)) << "a Save All after the cancelled dialogs wrote changes";
      EXPECT_EQ("", Differences(start, saved)) << "a Save All after the cancelled dialogs wrote other bytes";
    }
    const std::size_t asked = Questions().size();
    Restart(AskAnswer::No);
    EXPECT_EQ(asked, Questions().size()) << "the exit after the cancelled dialogs asked a question";
    EXPECT_EQ("", Differences(start, Files(Home()))) << "the exit after the cancelled dialogs wrote changes";
  }
};

TEST_F(KeepCancel, EveryStoreWorkspaceAndScriptsDialogCancelledChangesNoFile) {
  CancelEach(kStoreRows + kWorkspaceRows, Then::SaveAll);
  // the chart tabs' own configuration buttons, each dialog cancelled: a Save All after them writes
  // the bytes the one before them wrote
  OpenFromWorkspace("ALM0 P&F");
  PressRibbon("File", "Save All");
  Settle();
  const auto saved = Files(Home());
  const struct {
    const char* tab;
    const char* page;
    const char* button;
  } buttons[] = {
      {"ALM0 Daily", "Price Chart", "Configure OHLCvs Chart..."},
      {"ALM0 Daily", "Price Chart", "Configure OHLCvs Axis..."},
      {"ALM0 P&F", "Point && Figure", "Configure PFigure Chart..."},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.button);
    const std::vector<wxString> titles = TabTitles();
    const auto tab = std::find_if(titles.begin(), titles.end(), [&](const wxString& t) { return t.Contains(b.tab); });
    ASSERT_NE(titles.end(), tab) << "no tab " << b.tab;
    ASSERT_TRUE(SelectTab(*tab));
    Settle();
    const std::size_t shown = DialogsShown();
    OnNextDialog([](wxDialog& dlg) { PressButton(dlg, wxID_CANCEL); });
    PressRibbon(b.page, b.button);
    Settle();
    EXPECT_EQ(shown + 1, DialogsShown()) << "no dialog opened";
  }
  PressRibbon("File", "Save All");
  Settle();
  EXPECT_EQ("", Differences(saved, Files(Home()))) << "a Save All after the chart tab's cancelled dialogs wrote";
  // File > New Workspace given the name of the open workspace (a slip of the hand) asks before it
  // would empty it; Cancel keeps the workspace open and every file as it was
  const auto start = Files(Home());
  const std::vector<wxString> tabs = TabTitles();
  const std::size_t asked = Questions().size();
  ChooseNextFile(Workspace());
  AnswerNextQuestion(AskAnswer::Cancel, L"Selected workspace already exists");
  PressRibbon("File", "New Workspace");
  Settle();
  EXPECT_EQ(asked + 1, Questions().size()) << "no question before the workspace was replaced";
  EXPECT_EQ(tabs, TabTitles());
  EXPECT_EQ("", Differences(start, Files(Home()))) << "New Workspace over an existing one changed files";
  SaveShot(&Frame(), "new-workspace-over-existing");
}

class KeepCancelExit : public KeepCancel {};

TEST_F(KeepCancelExit, EveryStoreWorkspaceAndScriptsDialogCancelledLeavesNothingToSave) {
  CancelEach(kStoreRows + kWorkspaceRows, Then::Exit);
}

class KeepCancelFolio : public KeepCancel {};

TEST_F(KeepCancelFolio, EveryPortfolioAndModelDialogCancelledChangesNoFile) { CancelEach(kFolioRows, Then::SaveAll); }

class KeepCancelFolioExit : public KeepCancel {};

TEST_F(KeepCancelFolioExit, EveryPortfolioAndModelDialogCancelledLeavesNothingToSave) {
  CancelEach(kFolioRows, Then::Exit);
}

}  // namespace
}  // namespace journey::keep2_journey
