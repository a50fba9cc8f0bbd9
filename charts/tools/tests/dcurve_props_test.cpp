// The curve fits' stored properties: the bytes a chart holding one fit of each kind is saved as
// (new fits, and the same fits read back and saved again), pinned.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "charts/tools/graphdcurvelppl.h"
#include "charts/tools/tests/dcurve_fixture.h"
#include "charts/tools/tests/stored_bytes.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

// The saved file of the fits, as every earlier version of the fits stores it.
constexpr std::size_t kStoredSize = 11640;  // the tools' bytes, in a file whose save starts with its 64-byte record
constexpr std::uint64_t kStoredFnv = 0x25d66088a4810696ull;

// The keys of a page that reached the sink with their stored item.
struct PageCount : dcurve::PageSink {
  void Combo(const wchar_t*) override {}
  void* Heading(void*, const wchar_t*, const wchar_t*) override { return this; }
  void Row(void*, const std::wstring&, const wchar_t*, const wchar_t*) override {}
  void Item(void*, QevmsgField& node, const wchar_t*, const wchar_t*, QevmsgAttr*) override {
    if (!node.IsVoid()) shown.insert(node.c_name());
  }
  void Pen(void*, dcurve::PenKind, QevmsgField& node, const wchar_t*, const wchar_t*, QevmsgAttr*) override {
    if (!node.IsVoid()) shown.insert(node.c_name());
  }
  std::set<std::wstring> shown;
};

class DCurveProps : public CurveTest {
 protected:
  QevmsgField Box() { return pane->chart.DeclareItem(L"DCurves[DCurves]", QevmsgData(L"DCurves")); }
  // One fit of each kind over the same bars.
  void FitEveryKind() {
    const double a = BarDate(5), b = BarDate(60);
    Fitted<GraphDCurveLinear>(L"DCurveLinear0", a, b, 5);
    Fitted<GraphDCurveExponential>(L"DCurveExponential0", a, b, 5);
    Fitted<GraphDCurvePolyn>(L"DCurvePolyn0", a, b, 5);
    Fitted<GraphDCurveBubble>(L"DCurveLPPL0", a, b, 5);
    Fitted<GraphDCurveAntiBubble>(L"DCurveAntiBubble0", a, b, 5);
  }
  stored::TempDir temp{"dcurve_props"};
  const fs::path& dir = temp.path;
};

std::vector<Bar> Rising(int n) {
  return WeekdayBars(n, 44200, [](int i, double) { return 30 + 0.2 * i + 2 * std::sin(i * 0.4); });
}

}  // namespace

TEST_F(DCurveProps, EveryKindIsStoredAsBefore) {
  Build(Rising(80));
  FitEveryKind();
  const std::string placed = stored::Saved(dir, "placed", pane->chart);
  ASSERT_FALSE(placed.empty());
  // each item read by a fit of its kind: a fit that loads declares nothing new
  QevmsgField box = Box();
  for (GraphDCurve* c : std::initializer_list<GraphDCurve*>{
           new GraphDCurveLinear(L"DCurves", L"DCurveLinear0"), new GraphDCurveExponential(L"DCurves", L"DCurveExponential0"),
           new GraphDCurvePolyn(L"DCurves", L"DCurvePolyn0"), new GraphDCurveBubble(L"DCurves", L"DCurveLPPL0"),
           new GraphDCurveAntiBubble(L"DCurves", L"DCurveAntiBubble0")}) {
    c->CreateGridProps(&pane->ctrl, box);
    c->Release();
  }
  const std::string again = stored::Saved(dir, "again", pane->chart);
  stored::ExpectStoredAsBefore(dir, placed, again, "VANTELO_DCURVE_STORE_DUMP", kStoredSize, kStoredFnv);
}

// Each kind's table names every key of its item and of its "DCurveItem" but the binding's once,
// bound to the holder that draws and edits it; its page shows each row; an edit of a row reaches
// it; a paste takes the rows marked for it.
TEST_F(DCurveProps, EachKindsTableIsItsItemItsPageItsEditsAndItsPastes) {
  Build(Rising(80));
  FitEveryKind();
  int kinds = 0;
  for (auto pos = curves->EnumItems(); pos;) {
    auto* c = dynamic_cast<GraphDCurve*>(curves->GetNextItem(pos));
    ASSERT_NE(nullptr, c);
    ++kinds;
    SCOPED_TRACE(c->GetTag());
    const dtool::Props props = c->Properties();
    QevmsgField item = c->r_Props();
    QevmsgField base = item.SelectObject(L"DCurveItem");
    ASSERT_FALSE(base.IsVoid());
    auto stored = [&](const dtool::Prop& p) { return QevmsgField((p.base ? base : item).SelectObject(p.key)); };
    std::set<std::wstring> keys, paged;
    stored::ExpectRowsBound(props.rows, stored, keys, paged);
    for (QevmsgField* in : {&item, &base}) {
      QevmsgCurs cur(*in);
      for (bool more = cur.Goto(0); more; more = cur.Next()) {
        const std::wstring key = cur.c_name();
        if (key == L"DCurveItem" || key == L"Tag" || key == L"AxisTagX" || key == L"AxisTagY" || key == L"DSeriesTag" ||
            key == L"ViewDCurve")
          continue;
        EXPECT_TRUE(keys.count(key)) << plat::to_utf8(key) << " is stored but not in the table";
      }
    }
    PageCount page;
    int parent = 0;
    c->BuildPage(page, &parent);
    EXPECT_EQ(paged, page.shown) << "the page and the table differ";

    // a paste of a copy with every row changed
    std::vector<QevmsgData> before;
    for (const dtool::Prop& p : props.rows) before.push_back(stored(p).c_data());
    QevmsgField copy = GraphObject::CopyTree(L"GraphDCurve", c->GetDCurveType().c_str(), item);
    for (const dtool::Prop& p : props.rows) {
      QevmsgField at = (p.base ? QevmsgField(copy.SelectObject(L"DCurveItem")) : copy).SelectObject(p.key);
      at.SetData(stored::Edited(at.c_data()));
    }
    c->PasteGridProps(copy, 0);
    for (std::size_t r = 0; r < props.rows.size(); ++r) {
      const dtool::Prop& p = props.rows[r];
      const bool takes = p.paste == dtool::Prop::Paste::Always;
      EXPECT_EQ(takes, !(stored(p).c_data() == before[r])) << plat::to_utf8(p.key) << (takes ? " was not pasted" : " was pasted");
    }
    // edits: each row's item as the page sends it back, a size within its clamp
    for (const dtool::Prop& p : props.rows) {
      QevmsgField edit(p.key, stored::Edited(stored(p).c_data()));
      EXPECT_EQ(1, c->UpdateGridProps(edit, 1)) << plat::to_utf8(p.key);
      if (p.hi > p.lo) {
        EXPECT_EQ(std::clamp<std::int64_t>(edit.c_data().c_int64(), p.lo, p.hi), stored(p).c_data().c_int64())
            << plat::to_utf8(p.key) << " was not held within its clamp";
      } else {
        EXPECT_TRUE(stored(p).c_data() == edit.c_data()) << "an edit of " << plat::to_utf8(p.key) << " did not reach it";
      }
    }
  }
  EXPECT_EQ(5, kinds);
}
