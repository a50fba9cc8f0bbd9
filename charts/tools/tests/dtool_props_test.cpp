// Every drawing-tool kind's stored properties: the bytes a workspace holding one of each is saved
// as (new tools, and the same tools read back and saved again), pinned.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "charts/tools/dtoolkinds.h"
#include "charts/tools/dtoolkit.h"
#include "charts/tools/graphdtool.h"
#include "charts/tools/tests/dtool_fixture.h"
#include "charts/tools/tests/stored_bytes.h"
#include "halvex/store.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

// The saved file of one tool of each kind, as every earlier version of the tools stores it.
constexpr std::size_t kStoredSize = 24782;  // the tools' bytes, in a file whose save starts with its 64-byte record
constexpr std::uint64_t kStoredFnv = 0x9a427b830022855aull;

using stored::Edited;

// What a page renders: its groups and the rows that reached the sink with their stored item.
struct PageCount : dtool::PageSink {
  void Combo(const wchar_t*) override {}
  void* Group(void*, const wchar_t*, const wchar_t*) override { return this; }
  void Item(void*, const dtool::PageRow& row, QevmsgField& node, QevmsgAttr*,
            const std::vector<std::pair<const wchar_t*, std::uint32_t>>&) override {
    if (!node.IsVoid() && plat::iequals(node.c_name(), row.key)) shown.insert(row.key);
  }
  std::set<std::wstring> shown;
};

class DToolProps : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    dtool::SetClock([] { return 45000.0; });
  }
  void TearDown() override {
    dtool::SetClock({});
    ToolTest::TearDown();
  }
  // One tool of every kind placed at the middle of the pane, as the pane places one.
  void PlaceEveryKind() {
    int n = 0;
    for (const DToolKind& k : DToolKinds()) {
      const std::wstring tag = std::wstring(k.tagBase) + L"[" + std::to_wstring(n++) + L"]";
      auto* t = dynamic_cast<GraphDTool*>(k.make(L"DTools", tag.c_str()));
      ASSERT_NE(nullptr, t) << k.tagBase;
      Place(Editing(t), Mid());
    }
  }
  std::string Saved(const char* folder) { return stored::Saved(dir, folder, pane->chart); }

  stored::TempDir temp{"dtool_props"};
  const fs::path& dir = temp.path;
};

}  // namespace

TEST_F(DToolProps, EveryKindIsStoredAsBefore) {
  Attach();
  PlaceEveryKind();
  const std::string placed = Saved("placed");
  ASSERT_FALSE(placed.empty());
  // each item read by a tool of its kind: a tool that loads declares nothing new
  QevmsgField box = Box();
  int read = 0;
  QevmsgCurs c(box);
  for (bool more = c.Goto(0); more; more = c.Next()) {
    QevmsgAttr& attrs = c.r_Attr();
    for (const DToolKind& k : DToolKinds()) {
      if (!attrs.Exists(k.attribute)) continue;
      auto* t = dynamic_cast<GraphDTool*>(k.make(L"DTools", c.c_name()));
      ASSERT_NE(nullptr, t);
      t->CreateGridProps(&pane->ctrl, box);
      t->Release();
      ++read;
    }
  }
  EXPECT_EQ(static_cast<int>(DToolKinds().size()), read);
  const std::string again = Saved("again");
  stored::ExpectStoredAsBefore(dir, placed, again, "VANTELO_DTOOL_STORE_DUMP", kStoredSize, kStoredFnv);
}

// Over the catalogue: each kind's table names every key of its item once, bound to the holder that
// draws and edits it; its page shows each row it puts there; an edit of a row reaches that row's
// stored item; a paste takes exactly the rows marked for it, and a whole-tool paste those marked
// for that, with its texts marked pasted.
TEST_F(DToolProps, EachKindsTableIsItsItemItsPageItsEditsAndItsPastes) {
  Attach();
  PlaceEveryKind();
  int tables = 0;
  for (auto pos = dtools->EnumItems(); pos;) {
    auto* t = dynamic_cast<GraphDToolPaged*>(dtools->GetNextItem(pos));
    ASSERT_NE(nullptr, t) << "a kind without a table";
    ++tables;
    SCOPED_TRACE(t->GetTag());
    const dtool::Props props = t->Properties();
    QevmsgField item = t->r_Props();
    QevmsgField trend = item.SelectObject(L"TrendItem");
    auto stored = [&](const dtool::Prop& p) { return QevmsgField((p.base ? trend : item).SelectObject(p.key)); };
    std::set<std::wstring> keys, paged;
    stored::ExpectRowsBound(props.rows, stored, keys, paged);
    PageCount page;
    int parent = 0;
    t->RenderPageTo(page, &parent);
    EXPECT_EQ(paged, page.shown) << "the page and the table differ";

    // pastes: a copy with every row changed
    const auto copyEdited = [&] {
      QevmsgField copy = GraphObject::CopyTree(L"GraphDTools", t->GetDToolType().c_str(), item);
      for (const dtool::Prop& p : props.rows) {
        QevmsgField at = (p.base ? QevmsgField(copy.SelectObject(L"TrendItem")) : copy).SelectObject(p.key);
        if (!at.IsVoid()) at.SetData(Edited(at.c_data()));
      }
      return copy;
    };
    for (const int withSeries : {0, 1}) {
      std::vector<QevmsgData> before;
      for (const dtool::Prop& p : props.rows) before.push_back(stored(p).c_data());
      QevmsgField copy = copyEdited();
      t->PasteGridProps(copy, withSeries);
      for (std::size_t r = 0; r < props.rows.size(); ++r) {
        const dtool::Prop& p = props.rows[r];
        if (p.base) continue;  // the base's own paste
        const bool takes = p.paste == dtool::Prop::Paste::Always || (p.paste == dtool::Prop::Paste::WithSeries && withSeries);
        EXPECT_EQ(takes, !(stored(p).c_data() == before[r]))
            << plat::to_utf8(p.key) << (takes ? " was not pasted" : " was pasted") << " with series " << withSeries;
      }
    }
    {
      std::vector<QevmsgData> before;
      for (const dtool::Prop& p : props.rows) before.push_back(stored(p).c_data());
      QevmsgField copy = copyEdited();
      const bool whole = std::any_of(props.rows.begin(), props.rows.end(), [](const dtool::Prop& p) { return p.whole; });
      EXPECT_EQ(whole ? 1 : 0, t->Clipboard2Paste(copy));
      for (std::size_t r = 0; r < props.rows.size(); ++r) {
        const dtool::Prop& p = props.rows[r];
        const QevmsgData now = stored(p).c_data();
        if (p.marked) {
          EXPECT_EQ(std::wstring(before[r].c_wstr()) + L"(Pasted)", std::wstring(now.c_wstr())) << plat::to_utf8(p.key);
        } else {
          EXPECT_EQ(p.whole, !(now == before[r])) << plat::to_utf8(p.key) << " in a whole-tool paste";
        }
      }
    }

    // edits: each row's item as the page sends it back
    for (const dtool::Prop& p : props.rows) {
      const QevmsgData before = stored(p).c_data();
      QevmsgField edit(p.key, Edited(before));
      if (p.attribute) edit.r_Attr().DeclareItem(props.page.attribute);
      EXPECT_EQ(1, t->UpdateGridProps(edit, 1)) << plat::to_utf8(p.key);
      const QevmsgData now = stored(p).c_data();
      EXPECT_FALSE(now == before) << "an edit of " << plat::to_utf8(p.key) << " did not reach it";
      if (!p.base) {
        EXPECT_TRUE(now == edit.c_data()) << plat::to_utf8(p.key) << " was not taken as edited";
      }
    }
  }
  EXPECT_EQ(static_cast<int>(DToolKinds().size()), tables);
}
