// Shades on a pane: the notices of the private container, the stack's shade sets rebuilt from
// "Shadesy", the period unit reaching series and markups, and an off-screen probe of the layer
// order (shade under series under tool).
#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/controls/tests/price_pane.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphshades.h"
#include "charts/model/tests/form_stubs.h"

using namespace formtest;

namespace {

QevmsgField ShadeNotice(const wchar_t* name, double begin, double end, COLORREF colour, std::uint32_t shown = 1) {
  SChartShade s;
  s.begin = begin;
  s.end = end;
  s.colour = colour;
  s.shown = shown;
  return QevmsgField(name, QevmsgData(&s, sizeof s, hvx::kRecord));
}

std::vector<std::wstring> ItemTags(GraphFormShades* shades) {
  std::vector<std::wstring> tags;
  for (auto pos = shades->EnumItems(); pos;) {
    GraphShadeItem* i = shades->GetNextItem(pos);
    tags.push_back(i->GetItemTag() + L"@" + std::to_wstring(i->GetSeriesTag()));
  }
  return tags;
}

// A shade-set markup as the rebuild sees it.
struct FakeShadeSet : StubMarkup, ChartShadeSet {
  explicit FakeShadeSet(const wchar_t* name) : StubMarkup(name) { Log().push_back(L"made " + m_tag); }
  ~FakeShadeSet() override { Log().push_back(L"gone " + m_tag); }
  void SetContextMenuId(UINT id) override { menuId = id; }
  void DropGridProps() override { Log().push_back(L"drop " + m_tag); }
  int RecalcDSet() override {
    ++recalcs;
    return 0;
  }
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override {
    declaredIn = node.c_name();
    GraphObject::CreateGridProps(parent, node);
  }
  UINT menuId = 0;
  int recalcs = 0;
  std::wstring declaredIn;
};

struct ShadeFactoryScope {
  ShadeFactoryScope() {
    prev = ChartCtrl::ShadeSetFactory();
    ChartCtrl::ShadeSetFactory() = [](const wchar_t* name) { return new FakeShadeSet(name); };
  }
  ~ShadeFactoryScope() { ChartCtrl::ShadeSetFactory() = prev; }
  ChartCtrl::ShadeSetMaker prev;
};

// A tool that fills its box with one colour.
struct BoxTool : StubDTool {
  using StubDTool::StubDTool;
  void DoDraw(CDC* dc, plat::Graphics&) override { dc->fillSolidRect(box, colour); }
  CRect box;
  COLORREF colour = RGB(0, 0, 255);
};

}  // namespace

TEST_F(PaneTest, ShadeNoticesAppendRemoveAndUpdateThePrivateItems) {
  RecordingCtrl c;
  c.live = false;
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 200, 100));
  c.AttachForm(form);
  QevmsgField n = ShadeNotice(L"Rally", 45000, 45010, RGB(1, 2, 3));
  // Without the container nothing is kept, but the codes still answer.
  EXPECT_EQ(1, c.On_CtrlShades(&n, 1, 7));
  auto* shades = new GraphFormShades(L"Private", true);
  form->AttachShades(shades, L"Period", L"Price");
  shades->Release();

  QevmsgField dip = ShadeNotice(L"Dip", 45020, 45030, RGB(4, 5, 6), 0);
  QevmsgField moved = ShadeNotice(L"Rally", 45100, 45110, RGB(7, 8, 9));
  QevmsgField shortValue(L"Rally", QevmsgData(std::int32_t(5)));
  // A longer record: the shown flag is its last field.
  struct {
    SChartShade head;
    std::uint32_t extra[3] = {0xAAAA, 0xBBBB, 0};
  } longer;
  longer.head.begin = 45200;
  longer.head.end = 45210;
  longer.head.shown = 1;
  QevmsgField wide(L"Wide", QevmsgData(&longer, sizeof longer, hvx::kRecord));
  const struct {
    QevmsgField* tree;
    std::uint64_t w;
    std::int64_t id;
    int result;
    std::vector<std::wstring> after;
  } rows[] = {
      {&n, 1, 7, 1, {L"Rally@7"}},
      {&dip, 1, 8, 1, {L"Rally@7", L"Dip@8"}},
      {&moved, 4, 7, 1, {L"Dip@8", L"Rally@7"}},   // an update replaces the item
      {&dip, 2, 9, 1, {L"Dip@8", L"Rally@7"}},     // another id removes nothing
      {&dip, 3, 8, 1, {L"Dip@8", L"Rally@7"}},     // handled, nothing to do
      {&shortValue, 1, 7, 1, {L"Dip@8", L"Rally@7"}},  // a damaged shade is refused
      {&dip, 5, 8, 0, {L"Dip@8", L"Rally@7"}},
      {&dip, 0, 8, 0, {L"Dip@8", L"Rally@7"}},
      {&dip, 2, 8, 1, {L"Rally@7"}},
      {&wide, 1, 3, 1, {L"Rally@7", L"Wide@3"}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.result, c.On_CtrlShades(r.tree, r.w, r.id)) << r.w;
    EXPECT_EQ(r.after, ItemTags(shades)) << r.w;
  }
  GraphShadeItem* rally = shades->GetNextItem(*std::make_unique<GraphFormShades::ItemList::Pos>(shades->EnumItems()));
  EXPECT_EQ(45100, rally->ValueXmin());
  EXPECT_EQ(45110, rally->ValueXmax());
  EXPECT_EQ(RGB(7, 8, 9), rally->Colorref());
  EXPECT_EQ(1, rally->IsEoD());
  auto pos = shades->EnumItems();
  shades->GetNextItem(pos);
  EXPECT_EQ(0, shades->GetNextItem(pos)->IsEoD());  // hidden by the record's last field
  Zypevent::ClearZypevent();
}

TEST_F(PaneTest, ShadeSetsFollowTheStacksList) {
  ShadeFactoryScope factory;
  Log().clear();
  RecordingCtrl c;
  c.live = false;
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 200, 100));
  c.AttachForm(form);
  c.markupAxisX = L"Period";
  c.markupAxisY = L"Price";
  QevmsgField stack(L"Stack");
  QevmsgField shadesy = stack.DeclareItem(L"Shadesy");
  for (const wchar_t* name : {L"Recessions", L"Elections"}) shadesy.DeclareItem(name).r_Attr().DeclareItem(L"$Shades");
  c.Connect2ChartStackProps(&stack);

  // Without the rebuild bit nothing is made; the bit set by Create (here by hand) builds once.
  c.RecalcLayout(0, 1);
  EXPECT_TRUE(Log().empty());
  c.SetRecalcMask(CHART_RECALC_SHADESETS, 0);
  c.RecalcLayout(0, 1);
  auto* a = dynamic_cast<FakeShadeSet*>(form->SelectMarkup(L"Recessions"));
  auto* b = dynamic_cast<FakeShadeSet*>(form->SelectMarkup(L"Elections"));
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(CHART_SHADESET_MENU0, a->menuId);
  EXPECT_EQ(CHART_SHADESET_MENU0 + 1, b->menuId);
  EXPECT_EQ(L"Recessions", a->declaredIn);
  EXPECT_EQ(1, a->recalcs);
  EXPECT_EQ((std::vector<std::wstring>{L"made Recessions", L"made Elections"}), Log());

  // A set the stack dropped leaves; the other is kept (not made again) and recomputed.
  QevmsgRefactor_Delete(shadesy, L"Recessions");
  c.SetRecalcMask(CHART_RECALC_SHADESETS, 0);
  c.RecalcLayout(0, 1);
  EXPECT_EQ(nullptr, form->SelectMarkup(L"Recessions"));
  EXPECT_EQ(b, form->SelectMarkup(L"Elections"));
  EXPECT_EQ(2, b->recalcs);
  EXPECT_EQ((std::vector<std::wstring>{L"made Recessions", L"made Elections", L"drop Recessions", L"gone Recessions"}),
            Log());
  // Other markups are never taken for shade sets.
  auto* events = new StubMarkup(L"Events");
  form->AttachMarkup(events, L"Period", L"Price");
  events->Release();
  c.SetRecalcMask(CHART_RECALC_SHADESETS, 0);
  c.RecalcLayout(0, 1);
  EXPECT_NE(nullptr, form->SelectMarkup(L"Events"));
}

TEST_F(PaneTest, PeriodUnitReachesSeriesAndMarkupsThatDiffer) {
  PricePane p(300, 200, 400, 100);
  auto* m = new StubMarkup(L"Events");
  p.form->AttachMarkup(m, L"Period", L"Price");
  m->Release();
  m->m_units = PU_DAILY;
  p.series->SetRecalcMask(0, 0xFFFFFFFF);
  ASSERT_EQ(PU_DAILY, p.series->PeriodUnits());
  // The same unit leaves them untouched.
  p.ctrl.SetPUnits(PU_DAILY);
  EXPECT_EQ(0u, p.series->GetRecalcMask() & SERIES_RECALC_DATA);
  p.ctrl.SetPUnits(PU_WEEKLY);
  EXPECT_EQ(PU_WEEKLY, p.series->PeriodUnits());
  EXPECT_NE(0u, p.series->GetRecalcMask() & SERIES_RECALC_DATA);
  EXPECT_EQ(PU_WEEKLY, m->m_units);
  EXPECT_EQ(PU_WEEKLY, p.form->m_ePUnits);
  EXPECT_EQ(PU_WEEKLY, p.period->GetPUnits());
  EXPECT_EQ(static_cast<std::uint32_t>(PU_WEEKLY), p.ctrl.OHLCvPeriod());
}

TEST_F(PaneTest, ShadeLiesUnderTheSeriesAndTheToolOverBoth) {
  constexpr int W = 400, H = 240;
  PricePane p(W, H, 300, 120);
  ChartCtrl& c = p.ctrl;
  auto* shades = new GraphFormShades(L"Private", true);
  p.form->AttachShades(shades, L"Period", L"Price");
  shades->Release();
  ASSERT_TRUE(c.PaintInto(W, H));
  plat::Image bare = c.ComposedFrame()->copyRect({0, 0, W, H});

  constexpr COLORREF kShade = RGB(255, 236, 0);
  const auto& items = p.series->GetGraphDSet();
  QevmsgField n = ShadeNotice(L"S", items[220]->date, items[260]->date, kShade);
  ASSERT_EQ(1, c.On_CtrlShades(&n, 1, 1));
  ASSERT_TRUE(c.PaintInto(W, H));
  plat::BackBuffer* f = c.ComposedFrame();
  GraphShadeItem* item = shades->GetNextItem(*std::make_unique<GraphFormShades::ItemList::Pos>(shades->EnumItems()));
  const CRect band = item->GetObjectRect();
  ASSERT_GT(band.Width(), 20);
  ASSERT_GT(band.Height(), 40);
  int under = 0, covered = 0;
  for (int y = band.top + 1; y < band.bottom - 24; ++y)  // the tag stands at the band's foot
    for (int x = band.left + 1; x < band.right - 1; ++x) {
      const COLORREF before = bare.pixel(x, y);
      const int r = GetRValue(before), gg = GetGValue(before), b = GetBValue(before);
      if (std::min({r, gg, b}) >= 0xFE) {  // background
        EXPECT_EQ(kShade, f->pixel(x, y)) << x << "," << y;
        ++under;
      } else if (std::min({r, gg, b}) < 0xE0) {
        // Candle ink stays on top: opaque ink unchanged, anti-aliased edges blended, none lost.
        EXPECT_NE(kShade, f->pixel(x, y)) << x << "," << y;
        covered += before == f->pixel(x, y) && r + gg + b < 384;
      }
    }
  EXPECT_GT(under, 1000);
  EXPECT_GT(covered, 50);

  // A tool across the band paints over shade and candles alike.
  auto* tools = p.form->AttachDTools(new GraphFormDTools(L"DTools"), L"Period", L"Price");
  tools->Release();
  auto* tool = new BoxTool(L"DTools", L"Block0", L"$DToolBlock");
  tool->box = CRect(band.left - 10, band.top + 10, band.right + 10, band.bottom - 30);
  tools->AttachItem(tool);
  tool->Release();
  plat::Image shaded = f->copyRect({0, 0, W, H});
  c.Invalidate();
  ASSERT_TRUE(c.PaintInto(W, H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool in = x >= tool->box.left && x < tool->box.right && y >= tool->box.top && y < tool->box.bottom;
      if (in)
        ASSERT_EQ(RGB(0, 0, 255), f->pixel(x, y)) << x << "," << y;
      else
        ASSERT_EQ(shaded.pixel(x, y), f->pixel(x, y)) << x << "," << y;
    }
}
