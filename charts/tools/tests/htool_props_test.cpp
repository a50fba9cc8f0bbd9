// The harmonic tools' stored properties: the bytes a chart holding a bullish and a bearish tool
// is saved as (new tools, and the same tools read back and saved again), pinned.
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "charts/tools/tests/htool_fixture.h"
#include "charts/tools/tests/stored_bytes.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

// The saved file of the two tools, as every earlier version of the tools stores it.
constexpr std::size_t kStoredSize = 9720;  // the tools' bytes, in a file whose save starts with its 64-byte record
constexpr std::uint64_t kStoredFnv = 0x4e6d8cebc8314db4ull;

constexpr int kBars[5] = {210, 220, 230, 240, 250};

// The keys of a page that reached the sink with their stored item.
struct PageCount : dtool::PageSink {
  void Combo(const wchar_t*) override {}
  void* Group(void*, const wchar_t*, const wchar_t*) override { return this; }
  void Item(void*, const dtool::PageRow& row, QevmsgField& node, QevmsgAttr*,
            const std::vector<std::pair<const wchar_t*, std::uint32_t>>&) override {
    // the reference addresses are the page's, kept with the chart's, not the tool's
    if (row.kind != dtool::PageItem::Url && !node.IsVoid() && plat::iequals(node.c_name(), row.key)) shown.insert(row.key);
  }
  std::set<std::wstring> shown;
};

class HToolProps : public HToolTest {
 protected:
  stored::TempDir temp{"htool_props"};
  const fs::path& dir = temp.path;
};

}  // namespace

TEST_F(HToolProps, BothDirectionsAreStoredAsBefore) {
  Attach();
  const double prices[5] = {100, 200, 141, 180, 120};
  PlacedAt<GraphHToolBullish>(L"Bullxabcd[0000]", 1, kBars, prices);
  PlacedAt<GraphHToolBearish>(L"Bearish[0000]", 11, kBars, prices);
  const std::string placed = stored::Saved(dir, "placed", pane->chart);
  ASSERT_FALSE(placed.empty());
  // each item read by a tool of its direction: a tool that loads declares nothing new
  QevmsgField box = HBox();
  {
    auto* bull = new GraphHToolBullish(L"HTools", L"Bullxabcd[0000]");
    bull->CreateGridProps(&pane->ctrl, box);
    bull->Release();
    auto* bear = new GraphHToolBearish(L"HTools", L"Bearish[0000]");
    bear->CreateGridProps(&pane->ctrl, box);
    bear->Release();
  }
  const std::string again = stored::Saved(dir, "again", pane->chart);
  stored::ExpectStoredAsBefore(dir, placed, again, "VANTELO_HTOOL_STORE_DUMP", kStoredSize, kStoredFnv);
}

// Each direction's table names every key of its "HTool" node but the binding's once, bound to the
// holder that draws and edits it; its page shows each row; an edit of a row reaches it; a paste
// takes the rows marked for it.
TEST_F(HToolProps, TheTableIsTheItemThePageTheEditsAndThePastes) {
  Attach();
  const double prices[5] = {100, 200, 141, 180, 120};
  GraphHTool* tools[] = {PlacedAt<GraphHToolBullish>(L"Bullxabcd[0000]", 1, kBars, prices),
                         PlacedAt<GraphHToolBearish>(L"Bearish[0000]", 11, kBars, prices)};
  for (GraphHTool* t : tools) {
    SCOPED_TRACE(t->GetTag());
    const dtool::Props props = t->Properties();
    QevmsgField node = t->r_Props().SelectObject(L"HTool");
    auto stored = [&](const dtool::Prop& p) { return QevmsgField(node.SelectObject(p.key)); };
    ASSERT_FALSE(node.IsVoid());
    std::set<std::wstring> keys, paged;
    stored::ExpectRowsBound(props.rows, stored, keys, paged);
    QevmsgCurs c(node);
    for (bool more = c.Goto(0); more; more = c.Next()) {
      const std::wstring key = c.c_name();
      if (key == L"Tag" || key == L"AxisTagX" || key == L"AxisTagY" || key == L"DSeriesTag" || key == L"XABCDView") continue;
      EXPECT_TRUE(keys.count(key)) << plat::to_utf8(key) << " is stored but not in the table";
    }
    PageCount page;
    int parent = 0;
    if (auto* twin = dynamic_cast<GraphHToolBullish*>(t)) twin->RenderPageTo(page, &parent);
    if (auto* twin = dynamic_cast<GraphHToolBearish*>(t)) twin->RenderPageTo(page, &parent);
    EXPECT_EQ(paged, page.shown) << "the page and the table differ";

    // a paste of a copy with every row changed
    std::vector<QevmsgData> before;
    for (const dtool::Prop& p : props.rows) before.push_back(stored(p).c_data());
    QevmsgField copy = GraphObject::CopyTree(L"GraphHTools", t->GetHarmonicType().c_str(), t->r_Props());
    for (const dtool::Prop& p : props.rows) {
      QevmsgField at = QevmsgField(copy.SelectObject(L"HTool")).SelectObject(p.key);
      at.SetData(stored::Edited(at.c_data()));
    }
    t->PasteGridProps(copy, 0);
    for (std::size_t r = 0; r < props.rows.size(); ++r) {
      const dtool::Prop& p = props.rows[r];
      const bool takes = p.paste == dtool::Prop::Paste::Always;
      EXPECT_EQ(takes, !(stored(p).c_data() == before[r]))
          << plat::to_utf8(p.key) << (takes ? " was not pasted" : " was pasted");
    }
    // edits: each row's item as the page sends it back
    for (const dtool::Prop& p : props.rows) {
      QevmsgField edit(p.key, stored::Edited(stored(p).c_data()));
      EXPECT_EQ(1, t->UpdateGridProps(edit, 1)) << plat::to_utf8(p.key);
      EXPECT_TRUE(stored(p).c_data() == edit.c_data()) << "an edit of " << plat::to_utf8(p.key) << " did not reach it";
    }
  }
}
