// One price pane painted off-screen: a period axis at the bottom, a logarithmic "Price" axis on
// the left, a stand-in line series over 500 daily bars and two shades, laid out as a one-pane
// stack and painted in the chart control's order. The picture is kept beside the test binary
// (artefacts/chart-pane.png) for people to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphform.h"
#include "charts/model/graphshades.h"
#include "charts/model/tests/form_stubs.h"

namespace {

using namespace formtest;

constexpr COLORREF kInner = RGB(250, 248, 236);
constexpr COLORREF kShade1 = RGB(255, 226, 170);
constexpr COLORREF kShade2 = RGB(196, 226, 255);

// A close line through the pane's axes, standing in for the price series.
class LineSeries : public StubSeries {
 public:
  LineSeries() : StubSeries(L"OHLCv") {
    double price = 40;
    for (int i = 0, day = 0; i < 500; ++day) {
      const double date = 44200 + day;  // 2021-01-04 is a Monday
      const int weekday = (static_cast<int>(date) - 2) % 7;  // 0 Monday .. 6 Sunday
      if (weekday >= 5) continue;
      price *= 1.0 + 0.012 * std::sin(i * 0.07) + 0.006 * std::sin(i * 0.61);
      bars.emplace_back(date, price);
      ++i;
    }
  }
  // Maps through the axes the way a series does: listed once on each, so the price axis scales to
  // the bars.
  void SetMapAxisX(GraphAxis* axis) override { Relist(m_x, axis); }
  void SetMapAxisY(GraphAxis* axis) override { Relist(m_y, axis); }
  double ValueXmin() override { return bars.front().first; }
  double ValueXmax() override { return bars.back().first; }
  double VPortYmin() override { return Low(); }
  double VPortYmax() override { return High(); }
  double ValueYmin(int) override { return Low(); }
  double ValueYmax(int) override { return High(); }
  void Relist(GraphAxis*& held, GraphAxis* axis) {
    if (held == axis) return;
    if (held) held->RemoveDSeries(GetTag().c_str());
    held = axis;
    if (axis) axis->AttachDSeries(this);
  }
  void DoDraw(CDC*, plat::Graphics& gr) override {
    GraphAxis* x = GetMapAxisX();
    GraphAxis* y = GetMapAxisY();
    if (!x || !y) return;
    std::vector<plat::Point> pts;
    for (auto [date, close] : bars)
      if (date >= x->ScaledLimitMin() && date <= x->ScaledLimitMax())
        pts.push_back({x->Axis2devX(date, 0), y->Axis2devY(close, 0)});
    gr.drawLines(plat::GpPen{0xFF1F4E9A, 2}, pts);
  }
  double Low() const {
    double v = bars.front().second;
    for (auto& b : bars) v = std::min(v, b.second);
    return v;
  }
  double High() const {
    double v = bars.front().second;
    for (auto& b : bars) v = std::max(v, b.second);
    return v;
  }
  std::vector<std::pair<double, double>> bars;
};

bool IsInk(COLORREF c) { return GetRValue(c) < 140 && GetGValue(c) < 140 && GetBValue(c) < 140; }

int InkIn(plat::ImageCanvas& canvas, const CRect& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += IsInk(canvas.pixel(x, y));
  return n;
}

TEST(FormPicture, PricePaneOffScreen) {
  QevmsgField chart(L"Chart");
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 800, 400));
  form->CreateGridProps(nullptr, chart);
  LOGBRUSHcrx inner = form->GetInnerBrushRecord();
  inner.lb.lbColor = kInner;
  inner.opacity = 255;
  form->UpdateGridProps(QevmsgField(L"IBGBrush", QevmsgData(&inner, sizeof inner, hvx::kRecord)), 0);
  form->m_ePUnits = PU_DAILY;

  auto* period = static_cast<GraphAxisPeriod*>(form->AttachAxis(L"Period", GS_BOTTOM, 0));
  period->SetPUnits(PU_DAILY);
  auto* price = static_cast<GraphAxisLog10*>(form->AttachAxis(L"Price", GS_LEFT, 0));
  price->Log10Subclass(1);

  auto* line = new LineSeries();
  form->AttachDSeries(line, L"Period", L"Price");
  line->Release();
  period->SetScale(0, line->bars.front().first, line->bars.back().first);

  auto* shades = new GraphFormShades(L"Private", false);
  shades->CreateGridProps(form, chart);
  form->AttachShades(shades, L"Period", L"Price");
  shades->Release();
  const double d0 = line->bars[90].first, d1 = line->bars[140].first;
  const double d2 = line->bars[330].first, d3 = line->bars[360].first;
  shades->AppendItem(1, L"Earnings", d0, d1, 0, 0, kShade1, 1);
  shades->AppendItem(1, L"Dividend", d2, d3, 0, 0, kShade2, 1);

  int passes = 0;
  for (int changed = 1; changed && passes < 6; ++passes) {
    changed = form->RecalcLayout(0, 1);
    changed |= form->SynchroniseStack(FormGeometry_MergeStack(std::span(form->GetCalcGeometry(), 1)));
  }
  EXPECT_LE(passes, 6);
  EXPECT_EQ(form->RecalcLayout(0, 1), 0) << "the layout settles within six passes";

  plat::ImageCanvas canvas(800, 400);
  plat::Graphics gr(canvas);
  gr.setSmoothingMode(4);
  form->DoDraw_Bckground(&canvas, gr);
  form->DoDraw_Shades(&canvas, gr);
  form->DoDraw_Form(&canvas, gr);
  form->DoDraw_Series(&canvas, gr);
  form->DoDraw_DTools(&canvas, gr);
  form->DoDraw_HTools(&canvas, gr);
  form->DoDraw_Markups(&canvas, gr);
  form->DoDraw_DCurves(&canvas, gr);
  form->DoDraw_Focus(&canvas, gr);

  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(canvas.writePng((dir / "chart-pane.png").string()), plat::GpStatus::Ok);

  const CRect in = form->GetClientRectGraphIS();
  ASSERT_GT(in.Width(), 600);
  ASSERT_GT(in.Height(), 300);
  // Plot background just inside the top-right corner, clear of bands and line.
  EXPECT_EQ(canvas.pixel(in.right - 3, in.top + 8), kInner);
  // Bands of their own colour (grid lines may cross them) near the plot's bottom edge.
  for (auto [from, to, colour] : {std::tuple{d0, d1, kShade1}, std::tuple{d2, d3, kShade2}}) {
    const int left = period->Axis2devX(from, 0), right = period->Axis2devX(to, 0);
    ASSERT_GT(right - left, 10);
    int own = 0;
    for (int x = left + 1; x < right - 1; ++x) own += canvas.pixel(x, in.bottom - 6) == colour;
    EXPECT_GT(own, (right - left) * 3 / 4);
  }
  // Label ink in both axis bands.
  const CRect& o = form->GetClientRect();
  EXPECT_GT(InkIn(canvas, CRect(in.left, in.bottom + 2, in.right, o.bottom)), 50);
  EXPECT_GT(InkIn(canvas, CRect(o.left, in.top, in.left - 2, in.bottom)), 50);

  form->DetachAll();
  form->Release();
}

}  // namespace
