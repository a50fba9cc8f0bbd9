// The price-chart tab in a frame over a generated 30-year store: panes made by type name through
// registered constructors, the stored stack made again, pane requests, the zoom window under the
// keys and the wheel, and the pane-list menu across tabs.
#include <wx/frame.h>

#include <cstdlib>
#include <thread>

#include "app/charts/ohlcvscommands.h"
#include "app/charts/tabohlcvs.h"
#include "app/shell/viewrequests.h"
#include "app/charts/tests/doc_fixture.h"
#include "app/shell/commandregistry.h"
#include "app/shell/commands.h"
#include "app/shell/ribbonmenu.h"
#include "app/shell/framecommands.h"
#include "app/charts/tabcommands.h"
#include "charts/model/chartcommands.h"
#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/panes/indicatorpanes.h"
#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/series/oscillators/rows/osc_range.h"
#include "charts/series/price/graphdseriesindex.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "charts/tools/dtoolkinds.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "platform/sync.h"
#include "peer/testing/peertest.h"
#include "platform/testing/wxtest.h"
#include "uihelpers/asker.h"
#include "uicontrols/props/zypropertieswnd.h"

using namespace chartstest;
namespace z = charts::zoom;

namespace {

class MainTarget : public ZypeerTarget {};

// A pane of any kind: its node is named after its window and holds its type, as the pane
// libraries' panes write it; its form has "Period" and a value axis named by the type.
class FakePane : public ChartCtrl {
 public:
  FakePane(const wchar_t* type, const wchar_t* name) : ChartCtrl(type, name), m_type(type) {}
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override {
    if (!m_node.IsField()) m_node.Seat(node.DeclareItem(GetUniqueTag().c_str(), QevmsgData(m_type, hvx::kWText2), 1));
    ChartCtrl::CreateGridProps(parent, m_node);
  }
  QevmsgField& r_GridProps() override { return m_node; }
  int Create(const wchar_t* cls, const wchar_t* name, long style, const RECT& rect, wxWindow* parent, int id,
             void* context) override {
    const int made = ChartCtrl::Create(cls, name, style, rect, parent, id, context);
    auto* f = new GraphForm(L"GraphForm", CRect(0, 0, 400, 100));
    QevmsgField chart(L"Chart");
    f->CreateGridProps(nullptr, chart);
    static_cast<GraphAxisPeriod*>(f->AttachAxis(L"Period", GS_BOTTOM, 0))->SetPUnits(PU_DAILY);
    f->AttachAxis(new GraphAxisLinear(m_type.c_str(), 1), GS_LEFT, 0);
    AttachForm(f);
    return made;
  }

 private:
  std::wstring m_type;
  QevmsgField m_node;
};

constexpr const wchar_t* kFakeTypes[] = {L"TSI", L"Markups", L"WmR", L"STDEV", L"Volume"};
template <int I>
ChartCtrl* MakeFake(const wchar_t* name) {
  return new FakePane(kFakeTypes[I], name);
}


// A pane whose table routes none of the numbers of its menus: every command of it climbs.
class BarePane : public FakePane {
 public:
  using FakePane::FakePane;
  void BuildCommandTable(ChartCommandTable&) override {}
};
ChartCtrl* MakeBare(const wchar_t* name) { return new BarePane(L"STDEV", name); }

// Every kind the tab knows has a constructor now: SLOPE's stands in for one that makes no pane,
// as a kind without a constructor.
ChartCtrl* MakeNothing(const wchar_t*) { return nullptr; }

void RegisterFakes() {
  RegisterChartPane(L"TSI", &MakeFake<0>);
  RegisterChartPane(L"Markups", &MakeFake<1>);
  RegisterChartPane(L"WmR", &MakeFake<2>);
  RegisterChartPane(L"STDEV", &MakeFake<3>);
  RegisterChartPane(L"Volume", &MakeFake<4>);
  RegisterChartPane(L"SLOPE", &MakeNothing);
}

std::wstring g_reported;
void CaptureText(int, const wchar_t* text, void*) { g_reported += text ? text : L""; }

}  // namespace

class TabGuiTest : public qvstest::StoreTest {
 protected:
  void SetUp() override {
    qvstest::StoreTest::SetUp();
    SetChartsShell(&shell);
    core = std::make_unique<CountingCore>(asker, CTavrinApp::m_workspace);
    core->NewQVStoreMgr(tmp / "Prices.Kelmqvs");
    qvs::GeneratorOptions o;
    o.folderDepth = 0;
    o.sets = 2;
    o.years = years;
    o.splitShare = 0;
    o.flushedShare = 0;
    o.otherSets = otherSets;
    o.shortsShare = 0;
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
    RegisterFakes();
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
  std::wstring PathOf(std::uint64_t pos) { return store->Zypos2Path(pos); }
  QevmsgField Item(const wchar_t* name) {
    QevmsgField root(*workspace);
    QevmsgField item = root.r_Desc().PushBack(name);
    item.r_Attr().DeclareItem(L"$Charts");
    item.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(PathOf(generated.sets[0])));
    return item;
  }
  static void Pane(QevmsgField& item, const wchar_t* name, const wchar_t* value) {
    QevmsgField n = item.r_Desc().PushBack(name);
    if (value) n.SetData(QevmsgData(value, hvx::kWText2));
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
  CTabViewChartOHLCvs* Open(QevmsgField& item, wxSize size = wxSize(1000, 760)) {
    auto doc = std::make_unique<CWSChartsDoc>();
    doc->SetWorkspace(CTavrinApp::m_workspace);
    EXPECT_TRUE(doc->OnOpenDocument(plat::wformat(L"7|%I64i", (long long)item.GetZypos()).c_str()));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Chart tab", wxPoint(0, 0), size);
    frames.push_back(frame);
    auto* tab = new CTabViewChartOHLCvs;
    EXPECT_TRUE(tab->Create(frame, doc.get()));
    tab->SetAsker(&answers);
    frame->Show();
    tab->SetSize(frame->GetClientSize());
    tab->OnInitialUpdate();
    docs.push_back(std::move(doc));
    return tab;
  }
  void Close(CTabViewChartOHLCvs* tab) {
    wxWindow* frame = tab->GetParent();
    frames.erase(std::find(frames.begin(), frames.end(), frame));
    frame->Destroy();
    PumpUntil([&] { return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), frame) == wxTopLevelWindows.end(); });
  }
  static std::vector<std::wstring> Names(CTabViewChartOHLCvs* tab) {
    std::vector<std::wstring> out;
    for (ChartCtrl* c : tab->Panes()) out.push_back(c->GetUniqueTag());
    return out;
  }
  static std::vector<std::wstring> NodeNames(QevmsgField& item) {
    std::vector<std::wstring> out;
    for (std::uint32_t i = 0; i < item.r_Desc().GetCount(); ++i) out.push_back(item.r_Desc().GetAt(i).c_name());
    return out;
  }
  void Settle(CTabViewChartOHLCvs* tab) {
    tab->RecalcLayout(0xFFFFFFFFu, 1);
    PumpFor([&] { return tab->GetRecalcSummary() == 0; }, 3000);
  }

  int years = 30;
  bool otherSets = false;
  RecordingShell shell;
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

TEST_F(TabGuiTest, PanesByTypeNameThroughRegisteredConstructors) {
  QevmsgField item = Item(L"Factory");
  CTabViewChartOHLCvs* tab = Open(item);
  struct Case {
    const wchar_t* type;
    const wchar_t* window;  // null: nothing made
    unsigned add;
    const wchar_t* axis;    // the advisor series' value axis; null: none
  } cases[] = {
      {L"tsi", L"TSI", 32955, L"TSI"},
      {L"VOLUME", L"Volume", 32956, L"Volume"},
      {L"Markups", L"Markups", 32964, nullptr},
      {L"Shades", nullptr, 0, nullptr},
      {L"Nonsense", nullptr, 0, nullptr},
      {L"SLOPE", nullptr, 0, nullptr},  // a kind without a constructor
  };
  ASSERT_EQ(&MakeNothing, FindChartPane(L"SLOPE"));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::wstring(c.type).size());
    const std::size_t nodes = item.r_Desc().GetCount();
    ChartCtrl* pane = tab->CreateChartCtrl(c.type, c.window ? c.window : c.type);
    if (!c.window) {
      EXPECT_EQ(nullptr, pane);
      EXPECT_EQ(nodes, item.r_Desc().GetCount());  // no trace
      continue;
    }
    ASSERT_NE(nullptr, pane);
    EXPECT_EQ(c.window, pane->GetUniqueTag());
    EXPECT_EQ(c.add, pane->GetCommandId());
    QevmsgField node = item.r_Desc().SelectItem(c.window);
    ASSERT_FALSE(node.IsVoid());
    GraphForm* form = pane->GetGraphForm();
    GraphPaneSeries* qva = form->SelectDSeries(L"QVA");
    if (c.axis) {
      ASSERT_NE(nullptr, qva);
      EXPECT_FALSE(static_cast<GraphDSeries*>(qva)->IsObjectEoD());  // waits for a script
    } else {
      EXPECT_EQ(nullptr, qva);
      EXPECT_NE(nullptr, form->SelectShades(c.window));  // the markups' end-of-day shades
    }
    tab->Stack().AddTailChartCtrl(pane);
  }
  // a script's request makes the pane at once and locks it for the advisor
  ChartCtrl* made = tab->Stack().PYCB_CreateChartCtrl(L"STDEV");
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(L"STDEV", made->GetUniqueTag());
  EXPECT_NE(0u, made->SetEALocks(0, 0) & 256u);
}

TEST_F(TabGuiTest, StoredStackComesBackWhole) {
  QevmsgField item = Item(L"Stored");
  Pane(item, L"OHLCv", L"OHLCv");
  Pane(item, L"OHLC", nullptr);  // a second price chart goes
  Pane(item, L"Williams", nullptr);
  Pane(item, L"StdDev", L"StdDev");
  Pane(item, L"SLOPE", L"SLOPE");  // no constructor yet: kept as it is
  QevmsgField pvo = item.r_Desc().SelectItem(L"SLOPE");
  pvo.r_Attr().DeclareItem(L"Fast", QevmsgData(std::int32_t(9)));
  pvo.r_Desc().PushBack(L"Series").r_Attr().DeclareItem(L"Colour", QevmsgData(std::uint32_t(0xff0000)));
  const std::wstring pvoText = pvo.ToText();

  CTabViewChartOHLCvs* tab = Open(item);
  ASSERT_NE(nullptr, tab->PriceChart());
  for (int i = 0; i < 3; ++i) tab->OnChartAdd(32960);  // MACD, MACD-01, MACD-02
  EXPECT_EQ((std::vector<std::wstring>{L"OHLCv", L"WmR", L"STDEV", L"MACD", L"MACD-01", L"MACD-02"}), Names(tab));
  // each MACD pane keeps settings of its own
  int k = 0;
  for (const wchar_t* n : {L"MACD", L"MACD-01", L"MACD-02"})
    item.r_Desc().SelectItem(n).r_Attr().DeclareItem(L"Mark", QevmsgData(std::int32_t(++k)), 1);
  Close(tab);
  EXPECT_EQ(pvoText, item.r_Desc().SelectItem(L"SLOPE").ToText());

  tab = Open(item);
  EXPECT_EQ((std::vector<std::wstring>{L"OHLCv", L"WmR", L"STDEV", L"MACD", L"MACD-01", L"MACD-02"}), Names(tab));
  EXPECT_EQ((std::vector<std::wstring>{L"OHLCv", L"WmR", L"STDEV", L"SLOPE", L"MACD", L"MACD-01", L"MACD-02"}),
            NodeNames(item));
  k = 0;
  for (ChartCtrl* c : tab->Panes())
    if (c->GetChartType() == L"MACD") {
      EXPECT_NE(nullptr, dynamic_cast<ChartMACDCtrl*>(c));
      EXPECT_EQ(++k, item.r_Desc().SelectItem(c->GetUniqueTag().c_str()).r_Attr().SelectItem(L"Mark").c_int());
    }
  EXPECT_EQ(3, k);
  Close(tab);
  EXPECT_EQ(pvoText, item.r_Desc().SelectItem(L"SLOPE").ToText());
}

// A layout is not an edit: once the tab has opened, its window made larger, smaller, very short
// (a pane docked below it, a small screen) lays the chart out again and leaves it unmodified.
TEST_F(TabGuiTest, ALayoutIsNotAnEdit) {
  QevmsgField item = Item(L"Layout");
  Pane(item, L"OHLCv", L"OHLCv");
  Pane(item, L"StdDev", L"StdDev");
  CTabViewChartOHLCvs* tab = Open(item, wxSize(700, 500));
  CWSChartsDoc& doc = *docs.back();
  wxFrame* frame = frames.back();
  Settle(tab);
  PumpOnce();
  ASSERT_FALSE(doc.IsModified()) << "the opening counted as an edit";
  for (const wxSize size : {wxSize(1400, 900), wxSize(500, 260), wxSize(900, 120), wxSize(1000, 760)}) {
    SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
    frame->SetSize(size);
    tab->SetSize(frame->GetClientSize());
    PumpFor([&] { return tab->GetRecalcSummary() == 0; }, 3000);
    PumpOnce();
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(std::wstring::npos, doc.GetTitle().find(L'*'));
  }
  // an edit still is one
  tab->OnChartAdd(32960);
  PumpOnce();
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(TabGuiTest, AddingShufflingHidingAndDropping) {
  QevmsgField item = Item(L"Requests");
  Pane(item, L"OHLCv", L"OHLCv");
  CTabViewChartOHLCvs* tab = Open(item);
  g_reported.clear();
  void* prevUser = nullptr;
  ZypeventTextSink prev = Zypevent::SetTextSink(&CaptureText, nullptr, &prevUser);
  for (int i = 0; i < 4; ++i) tab->OnChartAdd(32955);  // TSI x 4
  Zypevent::SetTextSink(prev, prevUser);
  EXPECT_NE(std::wstring::npos, g_reported.find(L"Attempt to exceed 3 TSI items in chart stack")) << g_reported;
  EXPECT_EQ((std::vector<std::wstring>{L"OHLCv", L"TSI", L"TSI-01", L"TSI-02"}), Names(tab));
  tab->OnChartAdd(32961);  // Shades: nothing
  EXPECT_EQ(4u, tab->Panes().size());

  auto request = [&](ChartCtrl* pane, const wchar_t* what) {
    QevmsgField data(L"ChartCtrl");
    data.DeclareItem(what);
    return tab->OnChartRequests(data, pane);
  };
  std::vector<ChartCtrl*> p = tab->Panes();
  // a hidden pane of the kind comes back instead of a new one
  request(p[1], L"Hide");
  EXPECT_FALSE(p[1]->StateFlags() & GOBJ_ENABLED);
  tab->OnChartAdd(32955);
  EXPECT_TRUE(p[1]->StateFlags() & GOBJ_ENABLED);
  EXPECT_EQ(4u, tab->Panes().size());

  // up over two hidden panes: above the first shown one, in the chain and in the store
  request(p[1], L"Hide");
  request(p[2], L"Hide");
  request(p[3], L"ShuffleUp");
  EXPECT_EQ((std::vector<std::wstring>{L"TSI-02", L"OHLCv", L"TSI", L"TSI-01"}), Names(tab));
  EXPECT_EQ(Names(tab), NodeNames(item));
  request(p[3], L"ShuffleDown");  // past the shown price chart only
  EXPECT_EQ((std::vector<std::wstring>{L"OHLCv", L"TSI-02", L"TSI", L"TSI-01"}), Names(tab));
  EXPECT_EQ(Names(tab), NodeNames(item));

  // Drop answered No or Cancel keeps pane and node, yet is answered (else the sender reports an
  // unhandled request); Yes drops both
  answers.Push(AskAnswer::No);
  answers.Push(AskAnswer::Cancel);
  EXPECT_EQ(1, request(p[3], L"Drop"));
  EXPECT_EQ(1, request(p[3], L"Drop"));
  EXPECT_EQ(4u, tab->Panes().size());
  EXPECT_TRUE(item.r_Desc().Exists(L"TSI-02"));
  ASSERT_EQ(2u, answers.Asked().size());
  EXPECT_EQ(L"TSI-02", answers.Asked()[0].caption);
  answers.Push(AskAnswer::Yes);
  EXPECT_EQ(1, request(p[3], L"Drop"));
  EXPECT_EQ((std::vector<std::wstring>{L"OHLCv", L"TSI", L"TSI-01"}), Names(tab));
  EXPECT_FALSE(item.r_Desc().Exists(L"TSI-02"));
  EXPECT_EQ(Names(tab), NodeNames(item));
  // a request from something that is not a pane of this stack moves nothing
  QevmsgField data(L"ChartCtrl");
  data.DeclareItem(L"ShuffleUp");
  EXPECT_EQ(0, tab->On_ChartCtrl(&data, 12345, 0));
}

TEST_F(TabGuiTest, PaneListOfAClosedTabDoesNothing) {
  QevmsgField a = Item(L"A"), b = Item(L"B");
  Pane(a, L"OHLCv", L"OHLCv");
  Pane(a, L"TSI", L"TSI");
  Pane(b, L"OHLCv", L"OHLCv");
  Pane(b, L"TSI", L"TSI");
  Pane(b, L"Volume", L"Volume");
  CTabViewChartOHLCvs* tabA = Open(a);
  CTabViewChartOHLCvs* tabB = Open(b);
  EXPECT_EQ((std::vector<unsigned>{33007, 33008, 33009}), tabB->BuildPaneListMenu());
  bool enabled = false, checked = false;
  ASSERT_TRUE(tabB->OnUpdateChartCommand(33008, enabled, checked));
  EXPECT_TRUE(enabled && checked);
  EXPECT_EQ((std::vector<unsigned>{33007, 33008}), tabA->BuildPaneListMenu());
  Close(tabA);  // its panes are gone; the shared map still names them
  for (unsigned id : {33007u, 33008u}) {
    EXPECT_TRUE(tabB->OnUpdateChartCommand(id, enabled, checked));
    EXPECT_FALSE(enabled);
    tabB->OnChartCommand(id);
  }
  for (ChartCtrl* c : tabB->Panes()) EXPECT_TRUE(c->StateFlags() & GOBJ_ENABLED);
  // its own menu toggles its panes; the menu names them in stack order
  const auto menu = tabB->OnBeforeShowRibbonItemMenu(33006);
  ASSERT_EQ(3u, menu.size());
  EXPECT_EQ(33008u, menu[1].id);
  EXPECT_EQ(L"TSI", menu[1].text);
  EXPECT_EQ(1, menu[1].image);
  EXPECT_TRUE(tabB->OnBeforeShowRibbonItemMenu(40490).empty());  // no addresses in this workspace
  EXPECT_TRUE(tabB->OnBeforeShowRibbonItemMenu(12345).empty());
  tabB->OnChartCommand(33008);
  EXPECT_FALSE(tabB->Panes()[1]->StateFlags() & GOBJ_ENABLED);
  tabB->OnChartCommand(33008);
  EXPECT_TRUE(tabB->Panes()[1]->StateFlags() & GOBJ_ENABLED);
}

// What the ribbon's Price Chart page offers runs on the tab by its row, each to its own handler:
// some numbers mean another command in a pane's menus (33201 an object's Edit, 33221-33223 replay
// steps, 33252 a tool's Edit), and the ribbon's must not run those.
TEST_F(TabGuiTest, RibbonCommandsReachTheirOwnHandlers) {
  QevmsgField item = Item(L"Ribbon");
  Pane(item, L"OHLCv", L"OHLCv");
  Pane(item, L"TSI", L"TSI");
  CTabViewChartOHLCvs* tab = Open(item);
  Settle(tab);
  // every button, drop-down and entry of the page has a handler in the tab (the frame would show it
  // disabled otherwise)
  int seen = 0;
  for (const shellcmd::Command& c : shellcmd::Commands()) {
    if (std::wstring(c.page) != L"Price Chart" || c.kind == shellcmd::Kind::Edit) continue;
    bool enabled = false, checked = false;
    EXPECT_TRUE(tab->OnUpdateChartCommand(c.id, enabled, checked)) << c.id << " " << plat::to_utf8(c.text);
    ++seen;
  }
  EXPECT_GT(seen, 100);
  auto run = [&](unsigned id) { return tab->OnChartCommand(id); };
  // the drawing tools arm their kinds, the replay is left alone
  struct Tool {
    unsigned id;
    std::uint32_t kind;
  } tools[] = {{33201, 1}, {33202, 2}, {33203, 4096}, {33204, 16384}, {33223, 4}, {33221, 8}, {33222, 16}};
  for (const Tool& t : tools) {
    ASSERT_TRUE(run(t.id)) << t.id;
    EXPECT_EQ(t.kind, tab->Modes().dtoolKind) << t.id;
    EXPECT_EQ(0, tab->Modes().replay) << t.id;
    for (ChartCtrl* c : tab->Panes()) EXPECT_FALSE(c->ReplayRuns()) << t.id;
  }
  ASSERT_TRUE(run(33222));  // again: disarmed
  EXPECT_EQ(0u, tab->Modes().dtoolKind);
  // the axis configuration is no tool's Edit: no edit mode comes on
  run(33252);
  EXPECT_EQ(0, tab->Modes().dtoolEdit);
  // the add commands and the pane list act on the stack
  ASSERT_TRUE(run(32960));
  EXPECT_EQ((std::vector<std::wstring>{L"OHLCv", L"TSI", L"MACD"}), Names(tab));
  RibbonMenuEvent panes(33006);
  ASSERT_TRUE(tab->GetEventHandler()->ProcessEventLocally(panes));
  ASSERT_EQ(3u, panes.entries.size());
  EXPECT_EQ(L"TSI", panes.entries[1].text);
  ASSERT_TRUE(run(panes.entries[1].id));
  EXPECT_FALSE(tab->Panes()[1]->StateFlags() & GOBJ_ENABLED);
  ASSERT_TRUE(run(panes.entries[1].id));
  EXPECT_TRUE(tab->Panes()[1]->StateFlags() & GOBJ_ENABLED);
}

// A pane's command that the pane has no route for stops at the tab: the numbers of the panes'
// menus are theirs (33201 an object's Edit, 33221-33223 replay steps, 33252 a tool's Edit), and the
// tab's commands of the same numbers (a drawing tool, the axis configuration) must not run.
TEST_F(TabGuiTest, APanesCommandsStopAtThePane) {
  RegisterChartPane(L"STDEV", &MakeBare);  // this test's STDEV pane routes nothing (SetUp registers the usual)
  QevmsgField item = Item(L"Pane ids");
  Pane(item, L"OHLCv", L"OHLCv");
  Pane(item, L"TSI", L"TSI");
  Pane(item, L"STDEV", L"STDEV");
  CTabViewChartOHLCvs* tab = Open(item);
  Settle(tab);
  ASSERT_EQ((std::vector<std::wstring>{L"OHLCv", L"TSI", L"STDEV"}), Names(tab));
  ASSERT_NE(nullptr, dynamic_cast<BarePane*>(tab->Panes()[2]));
  int climbed = 0;
  for (ChartCtrl* pane : tab->Panes())
    for (UINT id : {chartcmd::kObjectEdit, chartcmd::kReplayStep, chartcmd::kReplayMove, chartcmd::kReplayRewind,
                    chartcmd::kDToolEdit}) {
      climbed += pane->CommandTable().Find(id) ? 0 : 1;  // no route of the pane: it climbs
      wxCommandEvent cmd(wxEVT_MENU, CommandWxId(id));
      cmd.SetEventObject(pane);
      pane->ProcessWindowEvent(cmd);
      EXPECT_EQ(0u, tab->Modes().dtoolKind) << id;
      EXPECT_EQ(0, tab->Modes().dtoolEdit) << id;
      EXPECT_TRUE(answers.Asked().empty()) << id;
    }
  EXPECT_GE(climbed, 5);  // the bare pane's climbed to the tab
  // the tab's own command of those numbers still runs from the ribbon
  ASSERT_TRUE(tab->OnChartCommand(FindDToolKind(1)->command));
  EXPECT_EQ(1u, tab->Modes().dtoolKind);
}

// Every registry row of the price tab's scope and of the chart tabs' is handled by a price tab:
// its row's handler answers on it (the frame shows a row nobody answers disabled), the first and
// last id of a family alike.
class Reach : public TabGuiTest {};
TEST_F(Reach, EveryRowOfThePriceTabsScopesIsHandledByIt) {
  QevmsgField item = Item(L"Reach");
  Pane(item, L"OHLCv", L"OHLCv");
  Pane(item, L"TSI", L"TSI");
  CTabViewChartOHLCvs* tab = Open(item);
  Settle(tab);
  int rows = 0;
  for (cmdreg::Scope scope : {cmdreg::Scope::PriceTab, cmdreg::Scope::ChartTab})
    for (const cmdreg::Row* r : cmdreg::RowsOf(scope)) {
      for (UINT id : {r->id, r->last}) {
        bool enabled = false, checked = false;
        EXPECT_TRUE(tab->OnUpdateChartCommand(id, enabled, checked)) << id << " " << plat::to_utf8(r->caption);
      }
      ++rows;
    }
  EXPECT_GT(rows, 100);
}

TEST_F(TabGuiTest, ThirtyYearsWithPriceMacdAndRsi) {
  QevmsgField item = Item(L"Thirty years");
  Pane(item, L"OHLCv", L"OHLCv");
  Pane(item, L"MACD", L"MACD");
  Pane(item, L"RSI", L"RSI");
  item.r_Attr().DeclareItem(L"Pivot-Day");  // as the scanner asks: the window at the end
  CTabViewChartOHLCvs* tab = Open(item, wxSize(1280, 860));
  ASSERT_EQ((std::vector<std::wstring>{L"OHLCv", L"MACD", L"RSI"}), Names(tab));
  auto* rsi = dynamic_cast<ChartRSICtrl*>(tab->Panes()[2]);
  ASSERT_NE(nullptr, rsi);
  Settle(tab);
  const z::Span s = tab->ZoomSpan();
  ASSERT_GT(z::Periods(s.first, s.last, 5, 5), 7000);  // 30 years of days
  EXPECT_FALSE(item.r_Attr().Exists(L"Pivot-Day"));     // consumed once
  EXPECT_GT(tab->ZoomWindow().zpMax, s.last);
  // the RSI pane computed the tab's bars like the other panes
  ASSERT_NE(nullptr, rsi->OwnSeries());
  EXPECT_GT(rsi->OwnSeries()->GetCount_(), 7000);
  tab->Refresh();
  const bool composed = PumpFor([&] {
    for (ChartCtrl* c : tab->Panes())
      if (!c->CompositionCount()) return false;
    return true;
  });
  if (const char* shot = std::getenv("CHARTTAB47_SHOT")) {
    PumpUntil([] { return false; }, 1500);
    const int rc = std::system((std::string("import -window root ") + shot).c_str());
    EXPECT_EQ(0, rc) << shot;
  }
  EXPECT_TRUE(composed);

  tab->SetRecalcMask(z::kBitZoomWindow, 0);  // the pivot placed the window once; auto sizing again
  Settle(tab);
  z::Window w = tab->ZoomWindow();
  EXPECT_EQ(z::kZoomAuto, w.zTypeID);
  EXPECT_GE(w.zpMin, s.first);
  ASSERT_TRUE(tab->HorzBar().shown);
  // auto sizing: the window is as wide as the tab holds bars
  z::Window same = w;
  z::ZoomAutoSize(same, s, tab->GetClientSize().x, tab->BarPitch());
  EXPECT_DOUBLE_EQ(w.zpMin, same.zpMin);
  EXPECT_DOUBLE_EQ(w.zpMax, same.zpMax);
  for (ChartCtrl* c : tab->Panes()) {
    EXPECT_DOUBLE_EQ(w.zpMin, c->ZoomMin());
    EXPECT_DOUBLE_EQ(w.zpMax, c->ZoomMax());
  }

  // keys and the wheel move the window as the arithmetic says: the move, then the layout's
  // zoom and normalising steps
  auto model = [&](const std::function<void(z::Window&)>& move) {
    z::Window want = tab->ZoomWindow();
    move(want);
    z::RecalcZoomWindow(want, s, tab->GetClientSize().x, tab->BarPitch());
    z::Span span = s;
    std::uint32_t bits = 0;
    z::NormaliseZoomWindow(want, span, 0, bits);
    return want;
  };
  auto key = [&](int code, z::HCode h) {
    int track = -1;
    const z::Window want = model([&](z::Window& m) { z::HScroll(m, s, h, 0, 0, track); });
    tab->PreTranslateKey(code);
    Settle(tab);
    EXPECT_DOUBLE_EQ(want.zpMin, tab->ZoomWindow().zpMin) << code;
    EXPECT_DOUBLE_EQ(want.zpMax, tab->ZoomWindow().zpMax) << code;
  };
  key(WXK_END, z::HCode::Right);
  EXPECT_GT(tab->ZoomWindow().zpMax, s.last);
  key(WXK_LEFT, z::HCode::LineLeft);
  key(WXK_PAGEUP, z::HCode::PageLeft);
  key(WXK_RIGHT, z::HCode::LineRight);
  const double before = tab->ZoomWindow().zpMin;
  tab->OnMouseWheel(-60);
  Settle(tab);
  EXPECT_DOUBLE_EQ(before, tab->ZoomWindow().zpMin);
  const z::Window want = model([&](z::Window& m) { z::MoveBy(m, s, -1); });
  tab->OnMouseWheel(-60);
  Settle(tab);
  EXPECT_DOUBLE_EQ(want.zpMin, tab->ZoomWindow().zpMin);
  EXPECT_LT(tab->ZoomWindow().zpMin, before);
  key(WXK_HOME, z::HCode::Left);
  EXPECT_DOUBLE_EQ(s.first, tab->ZoomWindow().zpMin);

  // a resize lays out once, from the queue: the paint that sees it pending defers; once more only
  // when the toolkit changes the client after that with no size event of its own (a scroll bar it
  // shows taking room, then laid over the content), so the panes fill the client they end with
  Settle(tab);
  const int loops = tab->LayoutRuns();
  tab->GetParent()->SetSize(wxSize(1200, 860));
  const bool laid = PumpFor([&] { return tab->LayoutRuns() > loops && tab->GetRecalcSummary() == 0; });
  ASSERT_TRUE(laid);
  PumpFor([] { return false; }, 300);
  EXPECT_GE(tab->LayoutRuns() - loops, 1);
  EXPECT_LE(tab->LayoutRuns() - loops, 2);
  ASSERT_FALSE(tab->Panes().empty());
  // (each pane's share rounded down: short of the foot by less than a pixel a pane)
  const int foot = tab->Panes().back()->GetRect().GetBottom() + 1;
  EXPECT_LE(foot, tab->GetClientSize().y);
  EXPECT_GT(foot + static_cast<int>(tab->Panes().size()), tab->GetClientSize().y) << "the panes are laid out for another client";
  same = tab->ZoomWindow();
  z::ZoomAutoSize(same, s, tab->GetClientSize().x, tab->BarPitch());
  EXPECT_DOUBLE_EQ(tab->ZoomWindow().zpMax, same.zpMax);

  // paging alone makes the panes paint the window they were given
  std::vector<std::uint64_t> composedBefore;
  for (ChartCtrl* c : tab->Panes()) composedBefore.push_back(c->CompositionCount());
  for (int i = 0; i < 3; ++i) tab->PreTranslateKey(WXK_PAGEDOWN);
  Settle(tab);
  EXPECT_TRUE(PumpFor([&] { return tab->Panes()[0]->CompositionCount() > composedBefore[0] && tab->Panes()[1]->CompositionCount() > composedBefore[1]; }));
  // and once painted, an idle tab composes nothing more
  PumpFor([] { return false; }, 300);
  std::vector<std::uint64_t> settled;
  for (ChartCtrl* c : tab->Panes()) settled.push_back(c->CompositionCount());
  PumpFor([] { return false; }, 700);
  for (std::size_t i = 0; i < settled.size(); ++i) EXPECT_EQ(settled[i], tab->Panes()[i]->CompositionCount()) << i;
  if (const char* shot = std::getenv("CHARTTAB47_SHOT2")) {
    PumpUntil([] { return false; }, 1500);
    EXPECT_EQ(0, std::system((std::string("import -window root ") + shot).c_str()));
  }
}

// Two years of prices.
class TabAxesTest : public TabGuiTest {
 protected:
  void SetUp() override {
    years = 2;
    TabGuiTest::SetUp();
  }
};

TEST_F(TabAxesTest, ExtraAxesFollowTheSettings) {
  QevmsgField item = Item(L"Axes");
  Pane(item, L"OHLCv", L"OHLCv");
  CTabViewChartOHLCvs* tab = Open(item);
  ASSERT_NE(nullptr, tab->PriceChart());
  GraphForm* form = tab->PriceChart()->GetGraphForm();
  auto run = [&] {
    tab->SetRecalcMask(0x8000000, 0);
    return tab->RecalcExtraAxes();
  };
  EXPECT_EQ(0, run());  // no settings: the price chart is left as it is

  QevmsgField g = item.r_Attr().DeclareItem(L"GlobalAxis");
  g.r_Attr().DeclareItem(L"AdjacentAxisEoD", QevmsgData(std::int32_t(1)));
  g.r_Attr().DeclareItem(L"OpposingAxisEoD", QevmsgData(std::int32_t(1)));
  auto axisItem = [&](const wchar_t* name, const std::wstring& path) {
    QevmsgField a = g.r_Desc().DeclareItem(name);
    a.r_Attr().DeclareItem(L"AxisEoD", QevmsgData(std::int32_t(1)), 1);
    a.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(path), 1);
  };
  axisItem(L"Adjacent-1", PathOf(generated.sets[1]));
  axisItem(L"Opposing-1", PathOf(generated.sets[0]));
  // an axis the settings do not name
  ASSERT_NE(nullptr, form->AttachAxis(L"Adjacent-2", 4, 0));

  EXPECT_EQ(1, run());
  ASSERT_NE(nullptr, form->SelectAxis(L"Adjacent-1"));
  auto* adj = dynamic_cast<GraphDSeriesOHLCv*>(form->SelectDSeries(L"Adjacent-1"));
  ASSERT_NE(nullptr, adj);
  EXPECT_TRUE(adj->IsObjectEoD());
  EXPECT_EQ(L"S1", adj->GetOHLCvsDSet()->GetOHLCvsDSetname());
  EXPECT_NE(std::wstring::npos, form->SelectAxis(L"Adjacent-1")->GetTitle().find(L"S1 - "));
  EXPECT_NE(nullptr, dynamic_cast<GraphDSeriesOHLCv*>(form->SelectDSeries(L"Opposing-1")));  // whatever the set
  EXPECT_TRUE(form->AdjacentAxesOn() && form->OpposingAxesOn());

  // a set of the same type keeps the series; another type replaces it
  axisItem(L"Adjacent-1", PathOf(generated.sets[0]));
  run();
  EXPECT_EQ(adj, form->SelectDSeries(L"Adjacent-1"));
  EXPECT_EQ(L"S0", adj->GetOHLCvsDSet()->GetOHLCvsDSetname());
  // (the document makes no set of an index path yet: the series rules on sets of each type)
  GraphAxis* axis = form->SelectAxis(L"Adjacent-1");
  GraphOHLCvsDSet* index = GraphOHLCvsDSet::Factory(L"Index");
  index->SetDSetType(DSET_INDEX);
  GraphOHLCvsDSet* ratio = GraphOHLCvsDSet::Factory(L"Ratio");
  ratio->SetDSetType(DSET_RATIO);
  EXPECT_EQ(adj, tab->FindExtraAxisSeries(axis, adj->GetOHLCvsDSet()));
  EXPECT_EQ(nullptr, tab->FindExtraAxisSeries(axis, index));
  EXPECT_EQ(nullptr, form->SelectDSeries(L"Adjacent-1"));
  GraphDSeries* made = tab->CreateExtraAxisSeries(axis, index);
  EXPECT_NE(nullptr, dynamic_cast<GraphDSeriesIndex*>(made));
  EXPECT_EQ(made, form->SelectDSeries(L"Adjacent-1"));
  made->AttachOHLCvsDSet(index);
  EXPECT_EQ(nullptr, tab->FindExtraAxisSeries(axis, ratio));
  // a ratio set on an adjacent axis gets a price series rather than none
  made = tab->CreateExtraAxisSeries(axis, ratio);
  EXPECT_NE(nullptr, dynamic_cast<GraphDSeriesOHLCv*>(made));
  made->AttachOHLCvsDSet(ratio);
  index->Release();
  ratio->Release();

  // the family off removes its axes, whatever their own switches; the unnamed one stays
  g.r_Attr().DeclareItem(L"AdjacentAxisEoD", QevmsgData(std::int32_t(0)), 1);
  run();
  EXPECT_EQ(nullptr, form->SelectAxis(L"Adjacent-1"));
  EXPECT_EQ(nullptr, form->SelectDSeries(L"Adjacent-1"));
  EXPECT_NE(nullptr, form->SelectAxis(L"Adjacent-2"));
  EXPECT_NE(nullptr, form->SelectDSeries(L"Opposing-1"));
  EXPECT_FALSE(form->AdjacentAxesOn());
}

TEST_F(TabAxesTest, StackPropertiesAndTheirEdits) {
  QevmsgField item = Item(L"Properties");
  Pane(item, L"OHLCv", L"OHLCv");
  CTabViewChartOHLCvs* tab = Open(item);
  QevmsgField days = tab->TabSettings().r_Attr().SelectItem(L"DaysinWeek");
  ASSERT_FALSE(days.IsVoid());
  // without the pane showing this tab an edit is not this tab's
  days.SetData(QevmsgData(std::uint32_t(9)));
  EXPECT_EQ(0, tab->On_ZypmsgProperties(&days, 0, 0));

  auto* props = new CZypropertiesWnd();
  ASSERT_TRUE(props->Create(tab->GetParent()));
  tab->OnOHLCvChartProperties();
  ASSERT_TRUE(tab->PropertiesShown());
  const ChartPage page = tab->StackPropertiesPage();
  ASSERT_EQ(2u, page.groups.size());
  const ChartPageGroup* stack = page.Find(L"OHLCvs Chart Stack");
  ASSERT_NE(nullptr, stack);
  ASSERT_EQ(3u, stack->items.size());
  EXPECT_EQ(L"Days in Week", stack->items[0].label);
  EXPECT_TRUE(stack->items[0].node.IsSame(days));
  EXPECT_EQ(L"Stack Type", stack->items[1].label);
  EXPECT_EQ((std::vector<std::pair<std::wstring, DWORD>>{{L"No Scroll", 33001}, {L"Fixed", 33002}, {L"Dynamic", 33003}}),
            stack->items[1].options);
  EXPECT_EQ(L"Fixed Size", stack->items[2].label);
  EXPECT_NE(nullptr, page.Find(L"Active Python Advisor Scripts"));

  struct Edit {
    std::uint32_t typed, stored;
  } edits[] = {{9, 7}, {3, 5}, {6, 6}};
  for (const Edit& e : edits) {
    days.SetData(QevmsgData(e.typed));
    EXPECT_EQ(1, tab->On_ZypmsgProperties(&days, 0, 0));
    EXPECT_EQ(e.stored, tab->m_daysInWeek.Get());
    EXPECT_EQ(e.stored, days.c_uint());
  }
  QevmsgField type = tab->TabSettings().r_Attr().SelectItem(L"StackTypeID");
  tab->m_stackTypeID.Set(33001);  // bound to the node the pane edits
  type.SetData(QevmsgData(std::uint32_t(33002)));
  EXPECT_EQ(1, tab->On_ZypmsgProperties(&type, 0, 0));
  EXPECT_EQ(33002u, tab->m_stackTypeID.Get());
  // the stack type changed while the pane shows the tab: the page comes again
  EXPECT_FALSE(tab->PropertiesShown());
  props->Destroy();
}

TEST_F(TabAxesTest, ZoomAndStackCommands) {
  QevmsgField item = Item(L"Commands");
  Pane(item, L"OHLCv", L"OHLCv");
  CTabViewChartOHLCvs* tab = Open(item);
  Settle(tab);
  bool enabled = false, checked = false;
  auto state = [&](unsigned id) {
    EXPECT_TRUE(tab->OnUpdateChartCommand(id, enabled, checked)) << id;
    return checked;
  };
  EXPECT_TRUE(state(32874));  // auto sizing
  // an interval while auto sizing is on turns it off and is checked
  tab->OnChartCommand(32833);
  EXPECT_FALSE(state(32874));
  EXPECT_TRUE(state(32833));
  EXPECT_FALSE(state(32834));
  EXPECT_EQ(365, tab->ZoomWindow().zPeriod);
  tab->OnChartCommand(32874);
  EXPECT_TRUE(state(32874));
  EXPECT_FALSE(state(32833));
  tab->OnChartCommand(32874);  // again: still on
  EXPECT_TRUE(state(32874));
  // the period units
  tab->OnChartCommand(32824);
  EXPECT_EQ(3, tab->PeriodUnits());
  EXPECT_TRUE(state(32824));
  EXPECT_FALSE(state(32826));
  // stack types
  tab->OnChartCommand(33003);
  EXPECT_TRUE(state(33003));
  EXPECT_FALSE(state(33001));
  // bar size and gap from the ribbon's edits
  struct Ribbon : RecordingShell {
    bool RibbonEditText(unsigned id, std::wstring& text) const override {
      text = id == 32902 ? size : gap;
      return true;
    }
    void SetRibbonEditText(unsigned id, const std::wstring& text) override { shown[id] = text; }
    std::wstring size, gap;
    std::map<unsigned, std::wstring> shown;
  } ribbon;
  SetChartsShell(&ribbon);
  struct Typed {
    const wchar_t* text;
    std::uint32_t size, gap;
  } typed[] = {{L"0", 5, 0}, {L"0x10", 16, 16}, {L"010", 8, 8}, {L"100", 8, 8}, {L"abc", 8, 8}};
  for (const Typed& t : typed) {
    ribbon.size = ribbon.gap = t.text;
    tab->OnChartCommand(32902);
    tab->OnChartCommand(32903);
    EXPECT_EQ(t.size, tab->m_barSize.Get()) << t.text;
    EXPECT_EQ(t.gap, tab->m_barGap.Get()) << t.text;
  }
  state(32902);
  state(32903);
  EXPECT_EQ(L"8", ribbon.shown[32902]);
  EXPECT_EQ(L"8", ribbon.shown[32903]);
  SetChartsShell(&shell);
  // the add button while fewer than 99 panes; the pane-list button with a pane
  tab->OnUpdateChartCommand(32901, enabled, checked);
  EXPECT_TRUE(enabled);
  tab->OnUpdateChartCommand(33006, enabled, checked);
  EXPECT_TRUE(enabled);
}

TEST_F(TabAxesTest, ActivationAndTheOpenTabCount) {
  struct Posts : RecordingShell {
    void PostMainWindow(std::uint32_t msg, std::uint64_t w, std::int64_t l) override {
      if (msg == appmsg::kContextCategory && w == framecmd::kCtxChartOHLCvs) counts.push_back(l);
    }
    void Broadcast(std::uint32_t msg, std::uint64_t w, std::int64_t l) override {
      if (msg == appmsg::kItemActive) items.push_back(l), stores.push_back(w);
    }
    std::vector<std::int64_t> counts, items;
    std::vector<std::uint64_t> stores;
  } posts;
  posts.main = &main;
  SetChartsShell(&posts);
  QevmsgField a = Item(L"A"), b = Item(L"B");
  Pane(a, L"OHLCv", L"OHLCv");
  Pane(b, L"OHLCv", L"OHLCv");
  const int open = CTabViewChartOHLCvs::OpenTabs();
  CTabViewChartOHLCvs* tabA = Open(a);
  CTabViewChartOHLCvs* tabB = Open(b);
  EXPECT_EQ(open + 2, CTabViewChartOHLCvs::OpenTabs());
  tabA->OnActivateView(true);
  tabA->OnActivateView(false);
  tabB->OnActivateView(true);
  EXPECT_EQ((std::vector<std::int64_t>{static_cast<std::int64_t>(a.GetZypos()), static_cast<std::int64_t>(b.GetZypos())}),
            posts.items);
  // the workspace named by its id, which finds it while it is open
  for (std::uint64_t id : posts.stores) EXPECT_EQ(workspace.get(), storeid::Find(id));
  ASSERT_EQ(2u, posts.counts.size());
  EXPECT_EQ(open + 2, posts.counts.back());
  Close(tabB);
  EXPECT_EQ(open + 1, posts.counts.back());
  Close(tabA);
  EXPECT_EQ(open, posts.counts.back());  // the last one closed: the main frame hides the category
  SetChartsShell(&shell);
}
