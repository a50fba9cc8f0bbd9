// The curves' property pages, recorded: the rows each kind shows and when, their texts and the
// pen items of the cosmetics.
#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

#include "charts/tools/tests/dcurve_fixture.h"
#include "platform/text.h"

namespace {

// Records what a curve's BuildPage sends to its sink, so that a page can be compared as plain text
// without a window. Each test builds bars, fits curves over a range of their dates, gives a new
// recorder to BuildPage and then looks the captions up. Headings, items and rows stay in the order
// they arrive. The recorder is not cleared between pages, so one recorder serves one page. Many
// expected values are asked from the curve or its solver itself, which ties the page to the fit
// behind it.
class RecordingSink : public dcurve::PageSink {
 public:
  void Combo(const wchar_t* text) override { combo = text; }
  void* Heading(void*, const wchar_t* label, const wchar_t*) override {
    headings.push_back(label);
    // The handle is the heading's number cast to a pointer, 1 for the first, so it is not null. It
    // points at no object: the other methods ignore their parent argument and must not follow it.
    return reinterpret_cast<void*>(headings.size());
  }
  void Row(void*, const std::wstring& value, const wchar_t* caption, const wchar_t*) override {
    rows.emplace_back(caption, value);
  }
  void Item(void*, QevmsgField& node, const wchar_t* caption, const wchar_t*, QevmsgAttr* attrs) override {
    items.push_back(caption);
    // A void node adds 0 while its caption is still listed, so an item without a stored key shows
    // as bound falling behind items.size().
    bound += !node.IsVoid();
    marked += attrs != nullptr;
  }
  void Pen(void*, dcurve::PenKind, QevmsgField& node, const wchar_t* caption, const wchar_t*, QevmsgAttr*) override {
    items.push_back(caption);
    bound += !node.IsVoid();
  }
  std::wstring Value(const wchar_t* caption) const {
    for (const auto& [c, v] : rows)
      if (c == caption) return v;
    return L"<none>";
  }
  std::wstring combo;
  std::vector<std::wstring> headings, items;
  std::vector<std::pair<std::wstring, std::wstring>> rows;
  int bound = 0, marked = 0;
};

TEST_F(CurveTest, PagesOfTheFits) {
  // The value follows the date and not the bar's index, so days left out between bars do not bend
  // the line and its gradient is 0.5 per day.
  std::vector<Bar> bars = WeekdayBars(60, 44200, [](int i, double date) { (void)i;
    return 10 + 0.5 * (date - 44200);
  });
  Build(bars);
  auto* line = Fitted<GraphDCurveLinear>(L"DCurveLinear0", bars[0].date, bars[59].date, 5);
  RecordingSink lp;
  line->BuildPage(lp, nullptr);
  EXPECT_EQ(L"Linear Regression Curve", lp.combo);
  EXPECT_EQ((std::vector<std::wstring>{L"Calculations", L"Cosmetics"}), lp.headings);
  EXPECT_EQ(L"Day", lp.Value(L"Linear curve units"));
  EXPECT_EQ(line->EncodeParameter(L"B"), lp.Value(L"B - Gradient"));
  EXPECT_EQ(L"0.5", lp.Value(L"B - Gradient"));
  EXPECT_EQ((std::vector<std::wstring>{L"Draw Pen", L"Edit Pen", L"Regression Pen", L"Extension Pen"}), lp.items);
  EXPECT_EQ(4, lp.bound);

  auto* poly = Fitted<GraphDCurvePolyn>(L"DCurvePolyn0", bars[0].date, bars[59].date, 5);
  QevmsgField deg(L"PolynDegree", QevmsgData(std::uint32_t{3}));
  // Set before the page is built: with degree 3 the rows must reach B3 and stop before B4.
  poly->UpdateGridProps(deg, 0);
  RecordingSink pp;
  poly->BuildPage(pp, nullptr);
  EXPECT_EQ(L"Polynomial Regression Curve", pp.combo);
  EXPECT_EQ(L"Polynomial Degree", pp.items.front());
  EXPECT_EQ(1, pp.marked);  // the degree comes back to the curve
  EXPECT_NE(L"<none>", pp.Value(L"B3 - 3rd Degree Poly"));
  EXPECT_EQ(L"<none>", pp.Value(L"B4 - 4th Degree Poly"));
  // The units row names the variable of the coefficients.
  const std::wstring units = pp.Value(L"Polynomial curve units");
  EXPECT_EQ(0u, units.find(L"Day, x = (date - "));
  EXPECT_NE(std::wstring::npos, units.find(L" days"));
  EXPECT_EQ(poly->EncodeParameter(5, L"R"), pp.Value(L"Goodness of Fit"));
  EXPECT_EQ(L"?", poly->EncodeParameter(5, L"B10"));
  EXPECT_EQ(L"?", poly->EncodeParameter(0, L"B1"));

  // The exponential page has no rows while its exponent is 0.
  auto* e = Fitted<GraphDCurveExponential>(L"DCurveExponential0", bars[0].date, bars[1].date, 5);
  RecordingSink ep;
  e->BuildPage(ep, nullptr);
  EXPECT_TRUE(ep.rows.empty());
  EXPECT_EQ(L"Exponential Regression Curve", ep.combo);
}

// On real dates the fits' coefficients are small or tiny (the multiplier at day 0 of a year-2021
// growth curve is about 1e-57): each page row gives the coefficient with its significant digits,
// read back within a part in 1e5, never "0.00"; the stored values stay as the fit made them.
TEST_F(CurveTest, FitPagesShowCoefficientsWithTheirSignificantDigits) {
  constexpr int kDaily = 5;
  // Growth of 0.3 % a day from 10 at date 44200. Carried back to date 0 that is 10 * 1.003^-44200,
  // about 3e-57.
  std::vector<Bar> bars = WeekdayBars(120, 44200, [](int, double date) { return 10 * std::pow(1.003, date - 44200); });
  Build(bars);
  auto* e = Fitted<GraphDCurveExponential>(L"DCurveExponential0", bars[0].date, bars[119].date, 5);
  auto* line = Fitted<GraphDCurveLinear>(L"DCurveLinear0", bars[0].date, bars[119].date, 5);
  // Read before the pages are built, so that the last checks can tell whether building a page
  // changed the fit.
  const double a = e->A(kDaily), b = e->B(kDaily), c = e->C(kDaily);
  ASSERT_LT(c, 1e-40) << "the sample is meant to give a tiny multiplier";
  RecordingSink ep, lp;
  e->BuildPage(ep, nullptr);
  line->BuildPage(lp, nullptr);
  const struct {
    RecordingSink* page;
    const wchar_t* row;
    double stored;
  } rows[] = {{&ep, L"A - Exponent", a},        {&ep, L"B - Multiplier", b},
              {&ep, L"C - Intercept", c},       {&lp, L"A - Intercept", line->A(kDaily)},
              {&lp, L"B - Gradient", line->B(kDaily)}};
  for (const auto& r : rows) {
    const std::wstring shown = r.page->Value(r.row);
    SCOPED_TRACE(plat::to_utf8(std::wstring(r.row) + L" = " + shown));
    ASSERT_FALSE(shown.empty());
    const double read = std::wcstod(shown.c_str(), nullptr);
    EXPECT_NE(0.0, read);
    // The tolerance is relative: an absolute one would accept 0 for a coefficient near 3e-57.
    EXPECT_NEAR(r.stored, read, std::fabs(r.stored) * 1e-5);
  }
  EXPECT_NE(std::wstring::npos, ep.Value(L"C - Intercept").find(L"e-")) << "a tiny multiplier in scientific notation";
  EXPECT_EQ(a, e->A(kDaily));
  EXPECT_EQ(b, e->B(kDaily));
  EXPECT_EQ(c, e->C(kDaily));
}

TEST_F(CurveTest, PageOfTheBubble) {
  std::vector<Bar> bars = WeekdayBars(90, 44200, [](int i, double) { return 20 + 0.1 * i + std::sin(i * 0.5); });
  Build(bars);
  auto* b = Fitted<GraphDCurveBubble>(L"DCurveLPPL0", bars[0].date, bars[89].date, 20);
  RecordingSink sp;
  b->BuildPage(sp, nullptr);
  EXPECT_EQ(L"Sornettes LPPL Spec-Bubble Curve", sp.combo);
  EXPECT_EQ((std::vector<std::wstring>{L"External LPPL web references", L"Calculations", L"Cosmetics"}), sp.headings);
  const SolveLPPL* s = b->Solver(5);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(dcurve::FormatDate(s->tc), sp.Value(L"Critical Time"));
  EXPECT_EQ(s->EncodeParameter(L"z"), sp.Value(L"Exponential Growth"));
  EXPECT_EQ(s->EncodeParameter(L"w"), sp.Value(L"Oscillations Amplitude"));
  EXPECT_EQ(L"Day", sp.Value(L"Bubble curve units"));
  EXPECT_EQ(4u, sp.items.size());
  // The solver has a phase, but gives no text for it under this name.
  EXPECT_EQ(L"?", s->EncodeParameter(L"phase"));
}

}  // namespace
