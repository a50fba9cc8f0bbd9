// The header strip: what the price and scan headers write where, the bar and advisor notices
// through the stack's sink, and the layout request when the fonts change.
#include <algorithm>

#include "charts/controls/graphlegend.h"
#include "charts/controls/tests/ctrl_fixture.h"
#include "platform/oledate.h"

namespace {

class RequestReceiver : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(RequestReceiver, ZypeerTarget)
 public:
  int On_Request(QevmsgField* tree, std::uint64_t w, std::int64_t) {
    ++requests;
    lastW = w;
    if (tree) lastChild = tree->SelectItem(L"RecalcLayout").IsVoid() ? L"" : L"RecalcLayout";
    return 1;
  }
  int requests = 0;
  std::uint64_t lastW = 99;
  std::wstring lastChild;
};

BEGIN_ZYPEER_MSGMAP(RequestReceiver)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(RequestReceiver)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(RequestReceiver)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(RequestReceiver)
    ZYP_ON_SNC_FIELD(CSTK_REQUEST, On_Request)
END_ZYPEER_SNKMAP()

double Aug15() {
  double d = 0;
  plat::ole_from_parts(2024, 8, 15, 0, 0, 0, d);
  return d;
}

void PinFace(LOGFONTcrx& f) {
  const char16_t face[] = u"DejaVu Sans";
  std::fill(std::begin(f.lf.lfFaceName), std::end(f.lf.lfFaceName), u'\0');
  std::copy(std::begin(face), std::end(face), f.lf.lfFaceName);
}

std::vector<std::wstring> Texts(const GraphLegend& g) {
  std::vector<std::wstring> t;
  for (const auto& p : g.Pieces()) t.push_back(p.text);
  return t;
}

bool Has(const GraphLegend& g, const std::wstring& text) {
  const auto t = Texts(g);
  return std::find(t.begin(), t.end(), text) != t.end();
}

void Draw(GraphLegend& g, int w = 900, int h = 44) {
  g.SetObjectRect(CRect(0, 0, w, h));
  plat::ImageCanvas c(w, h);
  plat::Graphics gr(c);
  g.DoDraw(&c, gr);
}

}  // namespace

TEST(LegendText, BarDateByPeriodUnit) {
  const struct {
    std::uint32_t unit;
    const wchar_t* want;
  } rows[] = {{0, L"2024"}, {1, L"2024"}, {2, L"Q3-2024"}, {3, L"Aug-2024"}, {4, L"15-Aug-2024"}, {5, L"15-Aug-2024"}};
  for (const auto& r : rows) EXPECT_EQ(r.want, GraphLegend::FormatBarDate(Aug15(), r.unit)) << r.unit;
}

TEST(LegendText, PriceHeaderPiecesAndOrder) {
  GraphLegend g(1);
  PinFace(g.TitleFont());
  PinFace(g.DetailsFont());
  g.Code() = L"ABC";
  g.StockName() = L"Alpha Beta";
  g.Exchange() = L"NYSE";
  g.Currency() = L"USD";
  g.CopyrightStamp() = L"Quotes Ltd";
  g.EAdvisor() = L"/home/u/scripts/trend.py";
  QevmsgField bar(L"SOHLCvSummary");
  SOHLCvSummary s;
  s.open = 10.5;
  s.high = -1;  // no high for this bar
  s.low = 9.25;
  s.close = 10;
  s.volume = 1234567;
  s.date = Aug15();
  s.nPUnits = 3;
  bar.SetData(QevmsgData(&s, sizeof s, hvx::kRecord));
  SetZypmsgUiThread(plat::thread_id());
  ASSERT_EQ(1, g.On_ZypmsgChartNotn(&bar, 0, 0));
  EXPECT_EQ(3u, g.periodUnit);
  Draw(g);
  EXPECT_EQ(L"ABC", Texts(g).front());
  for (const wchar_t* t : {L"Aug-2024", L"1,234,567", L"Volume ", L"Open ", L"Low ", L"Close ", L"USD  ",
                           L"REDezavaz:", L"trend.py  ", L"\u00A9 Quotes Ltd"})
    EXPECT_TRUE(Has(g, t)) << std::string(t, t + std::wcslen(t));
  EXPECT_FALSE(Has(g, L"High "));
  // Right-aligned pieces of each line follow one another without overlap, left to right:
  // "REDezavaz:" script stamp; currency Open .. Volume volume.
  auto piece = [&](const std::wstring& t) {
    for (const auto& p : g.Pieces())
      if (p.text == t) return p;
    return GraphLegend::Piece{};
  };
  const std::vector<std::wstring> first = {L"REDezavaz:", L"trend.py  ", L"\u00A9 Quotes Ltd"};
  const std::vector<std::wstring> second = {L"USD  ", L"Open ", L"10.50  ", L"Low ", L"9.25  ",
                                            L"Close ", L"10.00  ", L"Volume ", L"1,234,567"};
  for (const auto* line : {&first, &second})
    for (std::size_t i = 0; i + 1 < line->size(); ++i)
      EXPECT_LE(piece((*line)[i]).right, piece((*line)[i + 1]).left) << i;
  EXPECT_EQ(900, piece(L"1,234,567").right);

  g.OHLCvsratio() = 1;
  g.Coderatio() = L"XYZ";
  Draw(g);
  EXPECT_EQ(L"ABC:XYZ", Texts(g).front());
}

// A narrow chart (a 1024 px window with its panes docked leaves the header about 480 px) lays
// its header out without a text over another: shorter forms first, the extras left out last.
TEST(LegendText, NarrowPriceHeaderKeepsItsTextsApart) {
  GraphLegend g(1);
  PinFace(g.TitleFont());
  PinFace(g.DetailsFont());
  g.Code() = L"ALM0";
  g.StockName() = L"Aldren Mining Ltd (synthetic)";
  g.Exchange() = L"ASX";
  g.Currency() = L"AUD";
  g.CopyrightStamp() = L"Quotes Ltd";
  g.EAdvisor() = L"/home/u/scripts/trend.py";
  QevmsgField bar(L"SOHLCvSummary");
  SOHLCvSummary s;
  s.open = 141.69;
  s.high = 142.88;
  s.low = 141.28;
  s.close = 142.49;
  s.volume = 16298123;
  s.date = Aug15();
  s.nPUnits = 5;
  bar.SetData(QevmsgData(&s, sizeof s, hvx::kRecord));
  SetZypmsgUiThread(plat::thread_id());
  ASSERT_EQ(1, g.On_ZypmsgChartNotn(&bar, 0, 0));
  const struct {
    int width;
    bool fullLabels;  // "Open " and no "O " allowed
  } rows[] = {{900, true}, {640, false}, {480, false}, {360, false}};
  for (const auto& r : rows) {
    Draw(g, r.width);
    const auto& p = g.Pieces();
    for (std::size_t i = 0; i < p.size(); ++i) {
      EXPECT_GE(p[i].left, 0) << r.width << ": " << std::string(p[i].text.begin(), p[i].text.end());
      EXPECT_LE(p[i].right, r.width) << r.width;
      for (std::size_t j = i + 1; j < p.size(); ++j) {
        const bool apart = p[i].right <= p[j].left || p[j].right <= p[i].left || p[i].bottom <= p[j].top ||
                           p[j].bottom <= p[i].top;
        EXPECT_TRUE(apart) << r.width << ": \"" << std::string(p[i].text.begin(), p[i].text.end())
                           << "\" over \"" << std::string(p[j].text.begin(), p[j].text.end()) << "\"";
      }
    }
    // what matters most stays: the code, the date and the bar's prices
    EXPECT_TRUE(Has(g, L"ALM0")) << r.width;
    EXPECT_TRUE(Has(g, L"15-Aug-2024")) << r.width;
    EXPECT_TRUE(Has(g, L"Open ") || (!r.fullLabels && Has(g, L"O "))) << r.width;
    EXPECT_TRUE(Has(g, L"141.69  ") || (!r.fullLabels && Has(g, L"141.69 "))) << r.width;
    EXPECT_TRUE(Has(g, L"Close ") || (!r.fullLabels && Has(g, L"C "))) << r.width;
  }
}

TEST(LegendText, ModesAndScanHeader) {
  GraphLegend g(0);
  Draw(g);
  EXPECT_TRUE(g.Pieces().empty());
  EXPECT_EQ(1, g.Mode());
  Draw(g);
  EXPECT_FALSE(g.Pieces().empty());

  GraphLegend scan(3);
  scan.Code() = L"SCAN1";
  scan.CopyrightStamp() = L"Quotes Ltd";
  scan.EScannerScript() = L"breakout";
  scan.periodUnit = 5;
  scan.lookBackPeriods = 20;
  Draw(scan);
  EXPECT_TRUE(Has(scan, GraphLegend::FormatBarDate(plat::ole_today(), 5) + L"  "));  // no date: today
  EXPECT_TRUE(Has(scan, L"Day"));
  EXPECT_TRUE(Has(scan, L"20  "));
  auto at = [&](const wchar_t* t) {
    for (const auto& p : scan.Pieces())
      if (p.text == t) return p;
    return GraphLegend::Piece{};
  };
  EXPECT_LE(at(L"VIVivorar: ").right, at(L"breakout  ").left);
  EXPECT_LE(at(L"breakout  ").right, at(L"\u00A9 Quotes Ltd").left);
  // A marked-invalid reference date shows no date at all.
  scan.refDateValid = false;
  Draw(scan);
  EXPECT_TRUE(Has(scan, L"  "));
}

TEST_F(PaneTest, LegendNoticesAndLayoutRequest) {
  RequestReceiver receiver;
  hub.RegisterTarget(&receiver, 4);
  ASSERT_EQ(1, ZypmsgSinkRegister(stackSink, &receiver, CSTK_REQUEST));
  auto* g = new GraphLegend(1);
  tab.RegisterTarget(g, 5);
  g->Create(0, RECT{0, 0, 900, 40}, nullptr, 7);
  Pump();
  receiver.requests = 0;

  // The same fonts again: nothing to ask.
  g->RecalcLayout(0, 1);
  Pump();
  EXPECT_EQ(0, receiver.requests);
  const int before = g->ReferenceHeight();
  g->TitleFont().pointSize = 20;
  g->RecalcLayout(0, 1);
  g->RecalcLayout(0, 1);
  Pump();
  EXPECT_EQ(1, receiver.requests);
  EXPECT_EQ(0u, receiver.lastW);  // names no chart control
  EXPECT_EQ(L"RecalcLayout", receiver.lastChild);
  EXPECT_GT(g->ReferenceHeight(), before);

  // The bar and the advisor reach the legend through the stack's sink.
  SOHLCvSummary s;
  s.close = 12.5;
  s.date = Aug15();
  s.nPUnits = 2;
  tab.PostZypeerSnc(stackSink, CSTK_BAR, QevmsgField(L"SOHLCvSummary", QevmsgData(&s, sizeof s, hvx::kRecord)), 0, 0);
  tab.PostZypeerSnc(stackSink, CSTK_EADVISOR, QevmsgField(L"EA", QevmsgData(L"/x/ea.py")), 0, 0);
  Pump();
  EXPECT_EQ(12.5, g->Bar().close);
  EXPECT_EQ(2u, g->periodUnit);
  EXPECT_EQ(L"/x/ea.py", g->EAdvisor());

  // Pasting another pane's tree changes nothing; the legend's own tree brings its fonts.
  QevmsgField tree = g->CopyTree();
  GraphLegend other(1);
  QevmsgField foreign(L"Chart", QevmsgData(L"Price"));
  other.PasteGridProps(foreign, 0);
  EXPECT_EQ(12, other.TitleFont().pointSize);
  other.PasteGridProps(tree, 0);
  EXPECT_EQ(20, other.TitleFont().pointSize);

  ZypmsgSinkCancel(stackSink, &receiver, 0);
  hub.RemoveTarget(&receiver);
  tab.RemoveTarget(g);
  g->Release();
}

TEST(LegendProps, StoredFontsWinAndOldItemsGo) {
  QevmsgField chart(L"Chart");
  QevmsgField stored = chart.DeclareItem(L"Legend");
  LOGFONTcrx title{};
  title.pointSize = 16;
  title.lf.lfWeight = 700;
  stored.DeclareItem(L"TitleFont", QevmsgData(&title, sizeof title, hvx::kRecord));
  stored.DeclareItem(L"DetailsFont", QevmsgData(std::int32_t(3)));  // damaged: too short
  stored.DeclareItem(L"PenTest", QevmsgData(std::int32_t(1)));
  GraphLegend g(1);
  const LOGFONTcrx defaults = g.DetailsFont();
  g.CreateGridProps(nullptr, chart);
  EXPECT_EQ(16, g.TitleFont().pointSize);
  EXPECT_FALSE(stored.Exists(L"PenTest"));
  // The damaged font is written again from what the legend holds.
  EXPECT_EQ(defaults.pointSize, g.DetailsFont().pointSize);
  EXPECT_EQ(sizeof(LOGFONTcrx), stored.SelectItem(L"DetailsFont").c_data().c_size());
  // The legend form's cosmetics sit in the shared node, and a copy carries them.
  ASSERT_TRUE(g.r_GridPropsGlobal().Exists(L"GraphForm"));
  for (const wchar_t* name : {L"IBGBrush", L"OBGBrush", L"PenForm"}) {
    EXPECT_TRUE(g.r_GridPropsGlobal().SelectItem(L"GraphForm").Exists(name)) << name;
    EXPECT_TRUE(g.CopyTree().Exists(name)) << name;
  }
}
