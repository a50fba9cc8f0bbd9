// The point-and-figure tab in a frame over a generated 30-year store: opening, zoom and scrolling
// in whole boxes, the zoom and mode kept per unit and per mode, the ribbon edits, the volume and
// shorts panes and their reopening, and the grid from the font. With PFIGURE_TAB_SHOT set the
// first test leaves a picture of the screen at that path.
#include <wx/frame.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "app/charts/tabpfigure.h"
#include "app/shell/commandregistry.h"
#include "app/charts/tests/doc_fixture.h"
#include "app/shell/framecommands.h"
#include "charts/controls/panes/pfigurepane.h"
#include "charts/model/axis.h"
#include "charts/model/graphform.h"
#include "charts/series/price/graphdseriespfigure.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/canvas.h"
#include "platform/testing/wxtest.h"
#include "uihelpers/asker.h"

using namespace chartstest;
using namespace charts::pfigure;
namespace z = charts::zoom;

namespace {

class MainTarget : public ZypeerTarget {};

// A shell whose ribbon holds the tab's edits.
class EditShell : public RecordingShell {
 public:
  bool RibbonEditText(unsigned id, std::wstring& text) const override {
    auto it = edits.find(id);
    if (it == edits.end()) return false;
    text = it->second;
    return true;
  }
  void SetRibbonEditText(unsigned id, const std::wstring& text) override { edits[id] = text; }
  void PostMainWindow(std::uint32_t msg, std::uint64_t w, std::int64_t l) override {
    posted.push_back({msg, w, l});
  }
  std::map<unsigned, std::wstring> edits;
  struct Post {
    std::uint32_t msg;
    std::uint64_t w;
    std::int64_t l;
  };
  std::vector<Post> posted;
};

// A pane that never settles: the tab must stop after its seventh pass anyway.
class Stubborn : public ChartCtrl {
 public:
  Stubborn() : ChartCtrl(L"Stubborn", L"Stubborn") {}
  std::uint32_t GetRecalcSummary() override { return 0x10; }
  int RecalcLayout(DWORD, int) override { return 0; }
};

std::wstring g_reported;
void CaptureText(int, const wchar_t* text, void*) {
  g_reported += text ? text : L"";
  g_reported += L"\n";
}

}  // namespace

class PFigureTabTest : public qvstest::StoreTest {
 protected:
  void SetUp() override {
    qvstest::StoreTest::SetUp();
    plat::setUiFontFamily(L"DejaVu Sans");
    SetChartsShell(&shell);
    core = std::make_unique<CountingCore>(asker, CTavrinApp::m_workspace);
    core->NewQVStoreMgr(tmp / "Prices.Kelmqvs");
    qvs::GeneratorOptions o;
    o.folderDepth = 0;
    o.sets = 1;
    o.years = 30;
    o.splitShare = 0;
    o.flushedShare = 0;
    o.otherSets = false;
    generated = qvs::GenerateQVStore(*core, o);
    store = core->Store();
    ASSERT_NE(nullptr, store);
    CleanupZypmsg();
    StartupZypmsg(64);
    hubThread = hub.SpawnHub();
    ui = CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub);
    SetZypmsgUiThread(ui);
    hub.RegisterTarget(&main, 1);
    shell.main = &main;
  }
  void TearDown() override {
    for (wxFrame* f : frames) f->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    docs.clear();
    hub.RemoveTarget(&main);
    CloseZypmsgPump();
    hub.CloseHub();
    hubThread.join();
    CleanupZypmsg();
    SetChartsShell(nullptr);
    core.reset();
    qvstest::StoreTest::TearDown();
  }
  QevmsgField Item(const wchar_t* name, bool withPane = true) {
    QevmsgField root(*workspace);
    QevmsgField item = root.r_Desc().PushBack(name);
    item.r_Attr().DeclareItem(L"$PFigure");
    item.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(store->Zypos2Path(generated.sets[0])));
    if (withPane) item.r_Desc().PushBack(L"PFigure");
    return item;
  }
  bool PumpFor(const std::function<bool()>& done, int ms = 10000) {
    return PumpUntil(
        [&] {
          std::uint32_t sig = 0;
          PumpZypmsg(5, sig);
          return done();
        },
        ms);
  }
  CTabViewChartPFigure* Open(QevmsgField& item, wxSize size = wxSize(1000, 760)) {
    auto doc = std::make_unique<CWSChartsDoc>();
    doc->SetWorkspace(CTavrinApp::m_workspace);
    EXPECT_TRUE(doc->OnOpenDocument(plat::wformat(L"7|%I64i", (long long)item.GetZypos()).c_str()));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Point and figure", wxPoint(0, 0), size);
    frames.push_back(frame);
    auto* tab = new CTabViewChartPFigure;
    EXPECT_TRUE(tab->Create(frame, doc.get()));
    tab->SetAsker(&answers);
    frame->Show();
    tab->SetSize(frame->GetClientSize());
    tab->OnInitialUpdate();
    docs.push_back(std::move(doc));
    Settle(tab);
    return tab;
  }
  void Close(CTabViewChartPFigure* tab) {
    wxWindow* frame = tab->GetParent();
    frames.erase(std::find(frames.begin(), frames.end(), frame));
    frame->Destroy();
    PumpUntil([&] { return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), frame) == wxTopLevelWindows.end(); });
  }
  void Settle(CTabViewChartPFigure* tab) {
    tab->RecalcLayout(0, 1);
    PumpFor([&] { return tab->GetRecalcSummary() == 0; }, 3000);
    tab->RecalcLayout(0, 1);
  }
  static std::vector<std::wstring> Names(CTabViewChartPFigure* tab) {
    std::vector<std::wstring> out;
    for (ChartCtrl* c : tab->Panes()) out.push_back(c->GetUniqueTag());
    return out;
  }
  std::wstring Reported(const std::function<void()>& f) {
    g_reported.clear();
    void* prevUser = nullptr;
    ZypeventTextSink prev = Zypevent::SetTextSink(&CaptureText, nullptr, &prevUser);
    f();
    Zypevent::SetTextSink(prev, prevUser);
    return g_reported;
  }

  EditShell shell;
  std::unique_ptr<CountingCore> core;
  qvs::GeneratedStore generated;
  ZypmsgMgr* store = nullptr;
  peertest::PlainHub hub{L"Host"};
  std::thread hubThread;
  std::uint32_t ui = 0;
  MainTarget main;
  std::vector<wxFrame*> frames;
  std::vector<std::unique_ptr<CWSChartsDoc>> docs;
  ScriptedAsker answers;
};

TEST_F(PFigureTabTest, OpensOverThirtyYearsScrollsInWholeBoxesAndSwitchesModes) {
  QevmsgField item = Item(L"Thirty years");
  CTabViewChartPFigure* tab = Open(item, wxSize(1200, 800));
  ASSERT_NE(nullptr, tab->PFigureChart());
  ASSERT_NE(nullptr, tab->PFigureSeries());
  EXPECT_EQ((std::vector<std::wstring>{L"PFigure"}), Names(tab));
  EXPECT_EQ(L"$CPFigureChartView", docs.back()->m_strTabKind);
  EXPECT_EQ(kModeTraditional, tab->Mode());
  EXPECT_EQ(1, tab->PFigureSeries()->GetCalcType());
  // the item's value is its data set's path; the pane keeps its settings in the configuration
  EXPECT_EQ(item.r_Attr().SelectItem(L"DataSetPath").c_wstr(), std::wstring(item.c_wstr()));
  EXPECT_TRUE(tab->PFigureConfig().r_Desc().Exists(L"PFigure"));

  // whole boxes: the window's columns and rows are the client width and axis length in grid steps
  const Zoom& zm = tab->ZoomState();
  const unsigned grid = tab->GridSize();
  ASSERT_GT(grid, 1u);
  EXPECT_EQ(zm.visCols, tab->GetClientSize().x / static_cast<int>(grid));
  EXPECT_GT(zm.visRows, 5);
  EXPECT_GT(zm.curLastCol, zm.visCols);  // thirty years make more columns than fit
  EXPECT_EQ(zm.totalCols, zm.visCols * 0.25 + zm.curLastCol);
  EXPECT_EQ(zm.lastCol, zm.firstCol + zm.visCols);
  EXPECT_TRUE(tab->HorzShown());
  EXPECT_LE(tab->LastPasses(), kMaxPasses);

  // a window not stored before opens on the latest columns: the last one whole in view, one free
  // column after it
  EXPECT_EQ(zm.curLastCol + 2 - zm.visCols, zm.firstCol);
  // keys move whole columns and pages; Home and End go to the ends
  tab->PreTranslateKey(WXK_HOME);
  Settle(tab);
  EXPECT_EQ(zm.curFirstCol, zm.firstCol);
  const double first = zm.firstCol;
  tab->PreTranslateKey(WXK_RIGHT);
  Settle(tab);
  EXPECT_EQ(first + 1, zm.firstCol);
  tab->PreTranslateKey(WXK_PAGEDOWN);
  Settle(tab);
  EXPECT_EQ(first + 1 + zm.visCols, zm.firstCol);
  tab->PreTranslateKey(WXK_END);
  Settle(tab);
  EXPECT_EQ(zm.curLastCol + 2 - zm.visCols, zm.firstCol);
  tab->PreTranslateKey(WXK_HOME);
  Settle(tab);
  EXPECT_EQ(zm.curFirstCol, zm.firstCol);

  // wheels: a whole notch moves a row or a column, half a notch nothing
  tab->PreTranslateKey(WXK_RIGHT);
  tab->PreTranslateKey(WXK_RIGHT);
  Settle(tab);
  const double col = zm.firstCol, row = zm.firstRow;
  tab->OnMouseHWheel(60);
  tab->OnMouseWheel(-60);
  Settle(tab);
  EXPECT_EQ(col, zm.firstCol);
  EXPECT_EQ(row, zm.firstRow);
  tab->OnMouseHWheel(-120);
  Settle(tab);
  EXPECT_EQ(col - 1, zm.firstCol);
  tab->OnMouseWheel(120);
  Settle(tab);
  EXPECT_EQ(std::min(row + 1, std::max(zm.lo, zm.totalRows - zm.visRows)), zm.firstRow);
  EXPECT_EQ(zm.lastRow, zm.firstRow + zm.visRows);
  {
    // the pane shows the tab's rows, not rows fitted to the columns it shows
    GraphAxis* price = tab->PFigureChart()->GetGraphForm()->SelectAxis(L"Price");
    EXPECT_EQ(zm.firstRow, price->GetViewLimitMin());
    EXPECT_EQ(zm.lastRow + tab->FreeRows(), price->GetViewLimitMax());
  }

  // a mode switch recomputes the series and keeps the window on it
  tab->OnChartCommand(kModePercent);
  Settle(tab);
  EXPECT_EQ(kModePercent, tab->Mode());
  EXPECT_EQ(3, tab->PFigureSeries()->GetCalcType());
  EXPECT_GE(zm.firstCol, zm.curFirstCol);
  EXPECT_LE(zm.firstCol, std::max(zm.curFirstCol, zm.totalCols - zm.visCols));
  tab->OnChartCommand(kModeTraditional);
  Settle(tab);
  tab->PreTranslateKey(WXK_END);
  Settle(tab);

  // activation shows the ribbon's category with the count of open tabs
  tab->OnActivateView(true);
  ASSERT_FALSE(shell.posted.empty());
  EXPECT_EQ(0x810Du, shell.posted.back().msg);
  EXPECT_EQ(framecmd::kCtxChartPFigure, shell.posted.back().w);
  EXPECT_EQ(CTabViewChartPFigure::OpenTabs(), shell.posted.back().l);

  {
    GraphAxis* price = tab->PFigureChart()->GetGraphForm()->SelectAxis(L"Price");
    EXPECT_EQ(zm.firstRow, price->GetViewLimitMin());
    EXPECT_EQ(zm.lastRow + tab->FreeRows(), price->GetViewLimitMax());
  }
  // the picture: a volume pane on the same columns under the boxes, the rows of the last years
  tab->OnChartAdd(kCmdAddVolume);
  Settle(tab);
  const double bottom = zm.firstRow;
  for (int i = 0; i < 25; ++i) tab->PreTranslateKey(WXK_UP);
  Settle(tab);
  EXPECT_EQ(std::min(bottom + 25, zm.totalRows - zm.visRows), zm.firstRow);
  // the pane shows the tab's rows, not rows fitted to the columns it shows
  GraphAxis* price = tab->PFigureChart()->GetGraphForm()->SelectAxis(L"Price");
  EXPECT_EQ(zm.firstRow, price->GetViewLimitMin());
  EXPECT_EQ(zm.lastRow + tab->FreeRows(), price->GetViewLimitMax());
  tab->Refresh();
  EXPECT_TRUE(PumpFor([&] {
    for (ChartCtrl* c : tab->Panes())
      if (!c->CompositionCount()) return false;
    return true;
  }));
  {
    // the rows beside the pane's labels hold no boxes: the view runs the labels' rows higher
    ASSERT_GT(tab->FreeRows(), 0);
    GraphForm* form = tab->PFigureChart()->GetGraphForm();
    plat::BackBuffer* frame = tab->PFigureChart()->ComposedFrame();
    ASSERT_NE(nullptr, frame);
    const CRect plot = form->GetClientRectGraphOS();
    const int boxTop = tab->PFigureSeries()->GetAxisMap()->Axis2devY(zm.lastRow);
    int labels = 0, boxPixels = 0;
    for (auto pos = form->EnumLabels(); pos;) {
      GraphPaneLabel* l = form->GetNextLabel(pos);
      if (!l->IsObjectEoD()) continue;
      ++labels;
      const CRect r = l->GetObjectRect();
      EXPECT_LE(r.bottom, boxTop);
      for (int y = std::max(r.top, int(plot.top)); y < r.bottom; ++y)
        for (int x = r.right + 2; x < plot.right - 1; ++x) {
          const COLORREF c = frame->pixel(x, y);
          const int red = GetRValue(c), green = GetGValue(c), blue = GetBValue(c);
          if ((red < 128 && green < 128 && blue < 128) || (red > 180 && green < 90 && blue < 90)) ++boxPixels;
        }
    }
    EXPECT_GT(labels, 0);
    EXPECT_EQ(0, boxPixels);
  }
  if (const char* shot = std::getenv("PFIGURE_TAB_SHOT")) {
    PumpUntil([] { return false; }, 1500);
    const wxRect r = tab->GetParent()->GetScreenRect();
    const std::string crop = std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
                             "+" + std::to_string(r.y);
    EXPECT_EQ(0, std::system((std::string("import -window root -crop ") + crop + " " + shot).c_str())) << shot;
  }
  const int open = CTabViewChartPFigure::OpenTabs();
  Close(tab);
  EXPECT_EQ(open - 1, CTabViewChartPFigure::OpenTabs());
  EXPECT_EQ(0x810Du, shell.posted.back().msg);
  EXPECT_EQ(open - 1, shell.posted.back().l);
}

TEST_F(PFigureTabTest, ZoomAndModeArePerUnitAndPerModeAndWaitForThePane) {
  QevmsgField item = Item(L"Bindings");
  CTabViewChartPFigure* tab = Open(item);
  const Zoom& zm = tab->ZoomState();
  auto cols = [&](int n) {
    for (int i = 0; i < n; ++i) tab->PreTranslateKey(WXK_RIGHT);
    Settle(tab);
  };
  ASSERT_EQ(5, tab->PeriodUnits());
  cols(3);
  const double dailyTraditional = zm.firstCol;
  tab->OnChartCommand(kModePercent);
  Settle(tab);
  EXPECT_EQ(dailyTraditional, zm.firstCol);  // a mode used first starts at the current window
  cols(5);
  const double dailyPercent = zm.firstCol;
  ASSERT_NE(dailyTraditional, dailyPercent);

  // weekly: its own zoom, and the mode in use when it was first bound
  tab->OnChartCommand(32929);
  Settle(tab);
  EXPECT_EQ(4, tab->PeriodUnits());
  EXPECT_EQ(kModePercent, tab->Mode());
  tab->OnChartCommand(kModeManual);
  Settle(tab);
  cols(2);
  const double weeklyManual = zm.firstCol;

  struct Step {
    unsigned command;
    unsigned mode;
    double first;
  } steps[] = {
      {32930, kModePercent, dailyPercent},          // daily: its mode and that mode's zoom
      {kModeTraditional, kModeTraditional, dailyTraditional},
      {32929, kModeManual, weeklyManual},
  };
  for (const Step& s : steps) {
    tab->OnChartCommand(s.command);
    Settle(tab);
    EXPECT_EQ(s.mode, tab->Mode()) << s.command;
    EXPECT_EQ(s.first, zm.firstCol) << s.command;
  }
  // the store holds it: unit nodes, mode nodes with their zoom and trend lines
  QevmsgField config = item.r_Attr().SelectItem(L"CPFigureChartView");
  ASSERT_TRUE(config.IsField());
  QevmsgField units = config.r_Attr().SelectItem(L"ZypmsgChartView").r_Attr().SelectItem(L"PeriodUnits");
  QevmsgField day = units.r_Desc().SelectItem(L"Day");
  ASSERT_TRUE(day.IsField());
  EXPECT_EQ(kModeTraditional, day.r_Desc().SelectItem(L"ZFormatID").c_uint());
  EXPECT_EQ(dailyPercent, day.r_Desc().SelectItem(L"Percent").r_Desc().SelectItem(L"ZoomPeriodMin").c_double());
  EXPECT_TRUE(day.r_Desc().SelectItem(L"Traditional").r_Desc().Exists(L"TrendLines"));

  // an unknown mode is applied as Traditional
  tab->SetPFigureFormat(32921);
  EXPECT_EQ(kModeTraditional, tab->Mode());

  // a pane that never settles: the seventh pass is the last
  auto* stubborn = new Stubborn;
  tab->Stack().AddTailChartCtrl(stubborn);
  tab->RecalcLayout(0x2000, 1);
  EXPECT_EQ(kMaxPasses, tab->LastPasses());
  tab->Stack().DropChartCtrl(stubborn, nullptr);

  // an item without the point-and-figure pane: no pane, the mode only stored, requests kept
  QevmsgField bare = Item(L"Bare", false);
  CTabViewChartPFigure* empty = Open(bare);
  EXPECT_EQ(nullptr, empty->PFigureChart());
  EXPECT_TRUE(empty->Panes().empty());
  empty->OnChartCommand(kModeManual);
  EXPECT_EQ(kModeManual, empty->Mode());
  EXPECT_EQ(kModeManual, empty->PeriodNode().r_Desc().SelectItem(L"ZFormatID").c_uint());
  const unsigned grid = empty->GridSize();
  LOGFONTcrx f = empty->Font();
  f.lf.lfHeight = -40;
  empty->SetFont(f);  // asks for the grid step
  empty->RecalcLayout(0, 1);
  EXPECT_EQ(grid, empty->GridSize());
  EXPECT_NE(0u, empty->Pending() & kBitGrid);
  // the pane made later runs what was asked before it existed
  ChartCtrl* made = empty->CreateChartCtrl(L"PFigure", L"PFigure");
  ASSERT_NE(nullptr, made);
  ASSERT_EQ(made, empty->PFigureChart());
  empty->Stack().AddTailChartCtrl(made);
  empty->RecalcLayout(0, 1);
  EXPECT_EQ(0u, empty->Pending());
  EXPECT_GT(empty->GridSize(), grid);
}

TEST_F(PFigureTabTest, RibbonEdits) {
  QevmsgField item = Item(L"Edits");
  CTabViewChartPFigure* tab = Open(item);
  GraphDSeriesPFigure* s = tab->PFigureSeries();
  ASSERT_NE(nullptr, s);
  auto edit = [&](unsigned id, const wchar_t* text) {
    shell.edits[id] = text;
    return Reported([&] { tab->OnChartCommand(id); });
  };

  // percent: reported and clamped; the edit emptied for its update handler to refill
  std::wstring said = edit(kCmdPercentSize, L"0.5");
  EXPECT_NE(std::wstring::npos, said.find(L"Percentage 0.50 outside of range (1.0 to 10.0)")) << said;
  EXPECT_NE(std::wstring::npos, said.find(kPercentAdviceLow)) << said;
  EXPECT_NE(std::wstring::npos, said.find(kPercentAdviceHigh)) << said;
  EXPECT_EQ(L"", shell.edits[kCmdPercentSize]);
  EXPECT_EQ(1.0, s->GetPercentSize());
  edit(kCmdPercentSize, L"12");
  EXPECT_EQ(10.0, s->GetPercentSize());
  EXPECT_EQ(L"", edit(kCmdPercentSize, L"2.5"));
  EXPECT_EQ(2.5, s->GetPercentSize());

  // reversals and grid: 0 and 100 ignored silently, 1 and 99 taken
  struct IntCase {
    const wchar_t* text;
    unsigned reversals, grid;
  } ints[] = {{L"0", 3, 0}, {L"100", 3, 0}, {L"1", 1, 1}, {L"99", 99, 99}};
  const unsigned grid0 = tab->GridSize();
  for (const IntCase& c : ints) {
    EXPECT_EQ(L"", edit(kCmdReversals, c.text));
    EXPECT_EQ(c.reversals, s->GetReversals()) << c.text;
    EXPECT_EQ(L"", edit(kCmdGridSize, c.text));
    EXPECT_EQ(c.grid ? c.grid : grid0, tab->GridSize()) << c.text;
  }
  edit(kCmdReversals, L"3");

  // manual: up to the series' highest value
  tab->OnChartCommand(kModeManual);
  Settle(tab);
  const double highest = s->ValueYmax(tab->PeriodUnits());
  ASSERT_GT(highest, 1.0);
  edit(kCmdManualSize, plat::wformat(L"%.17g", highest).c_str());
  EXPECT_EQ(highest, s->GetManualSize());
  edit(kCmdManualSize, plat::wformat(L"%.17g", highest * 1.5).c_str());
  EXPECT_EQ(highest, s->GetManualSize());

  // the size edits are enabled in their own mode only; an empty edit is filled
  struct Enabled {
    unsigned mode;
    bool manual, percent;
  } modes[] = {{kModeTraditional, false, false}, {kModeManual, true, false}, {kModePercent, false, true}};
  for (const Enabled& m : modes) {
    tab->OnChartCommand(m.mode);
    bool enabled = false, checked = false;
    tab->OnUpdateChartCommand(kCmdManualSize, enabled, checked);
    EXPECT_EQ(m.manual, enabled) << m.mode;
    tab->OnUpdateChartCommand(kCmdPercentSize, enabled, checked);
    EXPECT_EQ(m.percent, enabled) << m.mode;
    tab->OnUpdateChartCommand(m.mode, enabled, checked);
    EXPECT_TRUE(checked);
  }
  shell.edits[kCmdPercentSize] = L"";
  bool enabled = false, checked = false;
  tab->OnUpdateChartCommand(kCmdPercentSize, enabled, checked);
  EXPECT_EQ(L"2.50", shell.edits[kCmdPercentSize]);
}

TEST_F(PFigureTabTest, VolumeAndShortsPanesComeBackWhole) {
  QevmsgField item = Item(L"Stack");
  CTabViewChartPFigure* tab = Open(item);
  std::wstring said = Reported([&] {
    for (int i = 0; i < 4; ++i) tab->OnChartAdd(kCmdAddVolume);
  });
  EXPECT_NE(std::wstring::npos, said.find(L"Attempt to exceed 3 Volume items in chart stack")) << said;
  EXPECT_NE(std::wstring::npos, said.find(L"Sequence abandoned")) << said;
  tab->OnChartAdd(kCmdAddShorts);
  EXPECT_EQ(L"", Reported([&] { tab->OnChartAdd(kCmdAddMarkups); }));
  EXPECT_EQ((std::vector<std::wstring>{L"PFigure", L"Volume", L"Volume-01", L"Volume-02", L"Shorts"}), Names(tab));
  bool enabled = true, checked = false;
  tab->OnUpdateChartCommand(kCmdAddMarkups, enabled, checked);
  EXPECT_FALSE(enabled);
  tab->OnUpdateChartCommand(kCmdAddVolume, enabled, checked);
  EXPECT_TRUE(checked);

  // a hidden one comes back through the add command instead of a fourth
  std::vector<ChartCtrl*> p = tab->Panes();
  QevmsgField hide(L"ChartCtrl");
  hide.DeclareItem(L"Hide");
  tab->OnChartRequests(hide, p[2]);
  EXPECT_FALSE(p[2]->StateFlags() & GOBJ_ENABLED);
  EXPECT_EQ(L"", Reported([&] { tab->OnChartAdd(kCmdAddVolume); }));
  EXPECT_TRUE(p[2]->StateFlags() & GOBJ_ENABLED);
  EXPECT_EQ(5u, tab->Panes().size());
  Settle(tab);
  // the volume panes follow the point-and-figure columns
  EXPECT_EQ(tab->ZoomState().firstCol, p[1]->GetGraphForm()->SelectAxis(L"Period")->GetViewLimitMin());

  // the pane list: one entry per pane
  const auto menu = tab->OnBeforeShowRibbonItemMenu(33006);
  ASSERT_EQ(5u, menu.size());
  EXPECT_EQ(L"Volume-01", menu[2].text);

  Close(tab);
  tab = Open(item);
  EXPECT_EQ((std::vector<std::wstring>{L"PFigure", L"Volume", L"Volume-01", L"Volume-02", L"Shorts"}), Names(tab));
}

TEST_F(PFigureTabTest, TheFontSetsTheGrid) {
  QevmsgField item = Item(L"Font");
  CTabViewChartPFigure* tab = Open(item);
  const Zoom& zm = tab->ZoomState();
  // the grid is the height of "X" less 2
  LOGFONTcrx f = tab->Font();
  {
    plat::MeasureCanvas dc(96);
    dc.selectFont(plat::Font::fromRecord(f, 96));
    EXPECT_EQ(static_cast<unsigned>(dc.measureTextGdi(L"X").height() - 2), tab->GridSize());
  }
  // the Properties list offers the stored font (an item with nothing stored is left out of it)
  const ChartPage page = tab->PropertiesPage();
  const ChartPageGroup* view = page.Find(L"Point & Figure Chart View");
  ASSERT_NE(nullptr, view);
  ASSERT_FALSE(view->items.empty());
  EXPECT_EQ(L"Point & Figure Font", view->items[0].label);
  const QevmsgField& stored = view->items[0].node;
  ASSERT_TRUE(stored.IsField()) << "no stored font under the item";
  ASSERT_GE(stored.c_data().c_size(), sizeof(LOGFONTW));
  EXPECT_EQ(0, std::memcmp(&f.lf, stored.c_data().data(), sizeof(LOGFONTW)));
  const unsigned grid = tab->GridSize();
  const double cols = zm.visCols, rows = zm.visRows;
  f.lf.lfHeight = -32;
  tab->SetFont(f);
  Settle(tab);
  EXPECT_GT(tab->GridSize(), grid);
  EXPECT_LT(zm.visCols, cols);
  EXPECT_LT(zm.visRows, rows);
  EXPECT_EQ(zm.visCols, tab->GetClientSize().x / static_cast<int>(tab->GridSize()));
  // the series draws at the grid, bars have no gaps
  EXPECT_EQ(tab->GridSize(), tab->PFigureSeries()->GetGridSize());
  EXPECT_EQ(tab->GridSize(), tab->PFigureSeries()->BarSize());
  // a tiny font keeps a grid of one pixel
  f.lf.lfHeight = -2;
  tab->SetFont(f);
  Settle(tab);
  EXPECT_EQ(1u, tab->GridSize());
  EXPECT_EQ(zm.visCols, tab->GetClientSize().x);
}

// Every registry row of the point-and-figure tab's scope and of the chart tabs' is handled by a
// point-and-figure tab: its row's handler answers on it, the first and last id of a family alike.
class Reach : public PFigureTabTest {};
TEST_F(Reach, EveryRowOfThePointAndFigureTabsScopesIsHandledByIt) {
  QevmsgField item = Item(L"Reach");
  CTabViewChartPFigure* tab = Open(item);
  int rows = 0;
  for (cmdreg::Scope scope : {cmdreg::Scope::PFigureTab, cmdreg::Scope::ChartTab})
    for (const cmdreg::Row* r : cmdreg::RowsOf(scope)) {
      for (UINT id : {r->id, r->last}) {
        bool enabled = false, checked = false;
        EXPECT_TRUE(tab->OnUpdateChartCommand(id, enabled, checked)) << id << " " << plat::to_utf8(r->caption);
      }
      ++rows;
    }
  EXPECT_GT(rows, 100);
}
