// Where a user could lose work or be misled by one click: removing a whole data set from the store
// explorer asks first and names what goes; the point-and-figure chart's Tag and Notes buttons arm
// their tools instead of erasing the drawings.
#include <regex>

#include "app/shell/mainframe.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/panes/pfigurepane.h"

namespace journey {
namespace {

constexpr const char* kMarket = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)";

// The live files of the test's folders whose name starts with `stem` (the store maps each set to
// one file); the pristine copy the homes are made from is left out.
std::vector<fs::path> FilesNamed(const fs::path& home, const std::string& stem) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home.parent_path(), ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && it->path().filename() == "pristine") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && it->path().filename().string().rfind(stem + ".", 0) == 0) out.push_back(it->path());
  }
  return out;
}

class Mend : public Journey {
 protected:
  wxString ActiveTitle() {
    const int n = Tabs()->GetSelection();
    return n < 0 ? wxString() : Tabs()->GetPageText(static_cast<size_t>(n));
  }
};

// "Remove" on a stock's OHLCv set: No and Cancel leave the tree and the set's file as they were;
// Yes removes both. The question names the set and how many bars it holds.
TEST_F(Mend, RemovingAWholeDataSetAsksFirstAndOnlyYesRemovesIt) {
  wxTreeCtrl* tree = ExplorerTree("Datastore Attachment");
  ASSERT_NE(nullptr, tree);
  const wxString stock = wxString(kMarket) + "|CAM0";
  ASSERT_TRUE(FindItem(tree, stock).IsOk());
  const std::vector<fs::path> files = FilesNamed(Home(), "CAM0");
  ASSERT_EQ(1u, files.size()) << "the sample store maps CAM0 to one file";
  for (AskAnswer keep : {AskAnswer::No, AskAnswer::Cancel}) {
    const std::size_t asked = Questions().size();
    AnswerNextQuestion(keep, L"CAM0");
    RightClickPick(tree, FindItem(tree, stock), "Remove");
    Settle();
    ASSERT_EQ(asked + 1, Questions().size()) << "no question before a whole set is removed";
    const std::wstring text = Questions().back().text;
    std::wsmatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::wregex(LR"(\"CAM0\" holding (\d+) bars)"))) << text;
    EXPECT_GT(std::stoi(m[1].str()), 100) << text;
    EXPECT_TRUE(FindItem(tree, stock).IsOk()) << "the set left the tree after " << static_cast<int>(keep);
    EXPECT_TRUE(fs::exists(files[0])) << "the set's file went after " << static_cast<int>(keep);
  }
  AnswerNextQuestion(AskAnswer::Yes, L"CAM0");
  RightClickPick(tree, FindItem(tree, stock), "Remove");
  Settle();
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(files[0]); })) << "Yes kept the set's file";
  wxTreeItemId market = FindItem(tree, kMarket);
  ASSERT_TRUE(market.IsOk());
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(market, cookie); c.IsOk(); c = tree->GetNextChild(market, cookie))
    EXPECT_NE("CAM0", tree->GetItemText(c)) << "Yes kept the set in the tree";
  EXPECT_TRUE(Errors().empty());
}

// The point-and-figure ribbon's Tag and Notes each arm their tool, as the price chart's Words menu
// does: no question (the Tag button used to offer to erase every drawing), and a drag on the boxes
// places the tool there; the chart around it stays as it was.
TEST_F(Mend, PointAndFigureTagAndNotesPlaceTheirTools) {
  wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  DoubleClick(tree, FindItem(tree, "SampleWorkspace|ALM0 P&F"));
  ASSERT_TRUE(WaitFor([&] { return ActiveTitle().Contains("ALM0 P&F") && FindFirst<ChartPFigureCtrl>(ActiveTab()); }));
  Settle();
  ChartPFigureCtrl* pane = FindFirst<ChartPFigureCtrl>(ActiveTab());
  const wxSize size = pane->GetClientSize();
  const struct {
    const char* button;
    wxPoint from, to;
  } rows[] = {
      {"Tag", wxPoint(size.x / 3, size.y / 3), wxPoint(size.x / 3 + 40, size.y / 3 + 30)},
      {"Notes", wxPoint(size.x * 2 / 3, size.y * 2 / 3), wxPoint(size.x * 2 / 3 + 60, size.y * 2 / 3 + 40)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.button);
    const wxImage before = Shot(pane);
    const std::size_t asked = Questions().size();
    PressRibbon("Point && Figure", r.button);
    Settle();
    EXPECT_EQ(asked, Questions().size()) << "the button asked a question";
    Drag(pane, r.from, r.to);
    Settle();
    const wxImage after = Shot(pane);
    ASSERT_TRUE(before.IsOk() && after.IsOk() && before.GetSize() == after.GetSize());
    // the tool and its label drawn, the chart itself unmoved: few pixels change, not the whole
    // plot (the scroll bars at the right and bottom come and go with the pointer: left out)
    int changed = 0;
    const int w = after.GetWidth() - 24, h = after.GetHeight() - 24;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (before.GetRed(x, y) != after.GetRed(x, y) || before.GetGreen(x, y) != after.GetGreen(x, y) ||
            before.GetBlue(x, y) != after.GetBlue(x, y))
          ++changed;
    EXPECT_GT(changed, 100) << "nothing was placed";
    EXPECT_LT(changed, w * h / 20) << "the chart itself changed";
  }
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace journey
