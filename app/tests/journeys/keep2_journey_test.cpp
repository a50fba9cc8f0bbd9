// Cancel changes nothing: the store explorer's dialogs opened and cancelled leave the user's files
// as they were, ask nothing at the exit, and print nothing on standard output while they are open.
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "app/tests/journeys/journey.h"
#include "app/tests/journeys/output.h"

namespace journey {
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

class KeepCancel : public Journey {
 protected:
  // After a File > Save All (a save writes what the open tabs hold, as any save does), every dialog
  // of the rows opened and cancelled: no file changes, nothing is printed on standard output while
  // it is open, and the exit after them asks nothing. (The store saved after them, by Save All or
  // at the exit, still holds a few bytes more: not checked here yet.)
  void CancelEach(const std::vector<CancelRow>& rows) {
    PressRibbon("File", "Save All");
    Settle();
    const auto start = Files(Home());
    ASSERT_FALSE(start.empty());
    for (const CancelRow& row : rows) {
      SCOPED_TRACE(row.pane + ": " + row.item + ": " + row.menu);
      wxTreeCtrl* tree = ExplorerTree(row.pane);
      ASSERT_NE(nullptr, tree);
      const wxTreeItemId item = FindItem(tree, row.item);
      ASSERT_TRUE(item.IsOk());
      const std::size_t shown = DialogsShown();
      std::string written;
      {
        // standard output: where the trees went (GTK's own warnings go to standard error)
        Output out(false);
        OnNextDialog([](wxDialog& dlg) { PressButton(dlg, wxID_CANCEL); });
        RightClickPick(tree, item, row.menu);
        Settle();
        written = out.End();
      }
      EXPECT_EQ(shown + 1, DialogsShown()) << "no dialog opened";
      EXPECT_EQ("", written) << "printed on standard output while the dialog was open";
      EXPECT_EQ("", Differences(start, Files(Home()))) << "files changed by a cancelled dialog";
    }
    const std::size_t asked = Questions().size();
    Restart(AskAnswer::No);
    EXPECT_EQ(asked, Questions().size()) << "the exit after the cancelled dialogs asked a question";
  }
};

TEST_F(KeepCancel, EveryStoreExplorerDialogCancelledChangesNoFile) { CancelEach(kStoreRows); }

}  // namespace
}  // namespace journey
