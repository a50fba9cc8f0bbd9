// What a price-chart tab takes in, on a real tab over a generated store: drops through the tab's
// own drop target, posted data sets, data sets dropped on the templated extra axes, the panes'
// extra-axis requests, markup and shade loads through a fake attachment picker, the shade copies,
// advisor runs through a fake runner, and the web and AI addresses.
#include <wx/frame.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/charts/ohlcvscommands.h"
#include "app/charts/stackdroptarget.h"
#include "app/charts/stackintake.h"
#include "app/charts/tabohlcvs.h"
#include "app/charts/tests/doc_fixture.h"
#include "app/shell/commandregistry.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/viewrequests.h"
#include "app/shell/webtab.h"
#include "charts/controls/chartohlcctrl.h"
#include "charts/markups/graphmarkups.h"
#include "charts/model/axis.h"
#include "charts/model/graphform.h"
#include "charts/series/price/graphdseriesindex.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/sync.h"
#include "platform/testing/wxtest.h"
#include "uihelpers/asker.h"

using namespace chartstest;
using charts::StackServices;

namespace {

// Adds nothing to ZypeerTarget. The fixture needs one object that it can register on the hub, hand
// to the shell as its main target, and take off again before the hub closes.
class MainTarget : public ZypeerTarget {};

// Keeps only the message number and drops both parameters, so a test can compare the whole vector
// with the exact list of messages it expects.
class PostingShell : public RecordingShell {
 public:
  void PostMainWindow(std::uint32_t msg, std::uint64_t, std::int64_t) override { posted.push_back(msg); }
  std::vector<std::uint32_t> posted;
};

// The services the tab's intake uses, recording what they are given.
class FakeServices : public StackServices {
 public:
  // The filter is recorded before the void check, so a load that ends without a pick still shows
  // which filter it asked for. A void pick plays the cancelled dialog: false comes back with node
  // and path untouched. The pick stays seated between calls, so loading twice without seating
  // another one picks the same item again.
  bool PickAttachmentItem(wxWindow*, const std::list<std::wstring>& f, QevmsgField& node, std::wstring& path) override {
    filters.push_back(f);
    if (!pick.IsField()) return false;
    node.Seat(pick);
    path = Qevmsg_GetPath(pick);
    return true;
  }
  // Records the set type and path whatever the answer is, so a test can tell a drop that was asked
  // about and declined from one that was turned away before the question.
  bool ConfirmAxisDrop(wxWindow*, GraphOHLCvsDSet*, int type, const std::wstring& path) override {
    axisAsks.emplace_back(type, path);
    return confirmAxis;
  }
  // The node and preset are kept because they are looked at only after the tab's handler has
  // returned.
  int RunModelTradeDialog(wxWindow*, QevmsgField& node, const charts::ModelTradePreset& p) override {
    preset = p;
    modelNode.Seat(node);
    ++modelRuns;
    return 1;
  }
  // Posts to the sink while this call is still on the stack, the only moment at which the view is
  // meant to listen. The return value goes to testDuring: 1 here, against the 0 that the same kind
  // of post gives once the dialog has closed. The address itself is opened later, when the
  // messages are pumped.
  int RunAiURLsDialog(wxWindow*, QevmsgField&, const std::wstring& t, std::uint32_t code, std::uint32_t sink) override {
    title = t;
    // the view hears the dialog's tests while it runs
    testDuring = PostZypmsgSink(sink, code, nullptr, QevmsgField(L"T", QevmsgData(L"https://a.example/<stockcode>")), 1, 0);
    return 1;
  }
  int PythonInstalled() override { return installed; }
  // The text and the running flag are recorded before the hook and the failure branch, so runs
  // counts attempts, failed ones included. The hook fires while the tab still counts as running,
  // which lets a test send notices from inside a run. A failure raises an error event and returns
  // 0, as opposed to 1 for success.
  int RunAdvisor(CStackView&, GraphCStack&, const std::string& text) override {
    runs.push_back(text);
    runningSeen.push_back(CStackView::AdvisorRunning());
    if (during) during();
    if (fail) {
      Zypevent::MakeEvent(Zypevent::kError)->Module_(L"ExpertAdvisor_RunScript")->Message(L"boom")->SetLast();
      return 0;
    }
    return 1;
  }
  bool Elevated() override { return elevated; }
  // Replaces the base method completely: the address is noted and no browser starts. The base
  // method's check of the scheme does not run here, so it has a test of its own on a plain
  // StackServices.
  bool OpenAddress(const std::wstring& url, Asker&, const std::wstring&) override {
    opened.push_back(url);
    return true;
  }

  QevmsgField pick;
  std::vector<std::list<std::wstring>> filters;
  bool confirmAxis = true;
  std::vector<std::pair<int, std::wstring>> axisAsks;
  charts::ModelTradePreset preset;
  QevmsgField modelNode;
  int modelRuns = 0;
  std::wstring title;
  int testDuring = -1;
  int installed = 1;
  bool fail = false;
  bool elevated = false;
  // Run inside RunAdvisor when set. It stays in force for later runs until it is set back to
  // nullptr.
  std::function<void()> during;
  std::vector<std::string> runs;
  std::vector<int> runningSeen;
  std::vector<std::wstring> opened;
};

// Events are reported on the thread that raises them: a hub's pump reports a registration nobody
// served while the test reads what the tab reported.
std::mutex g_reportedLock;
std::wstring g_reported;
// Texts are appended without a separator, so a search finds a phrase in whichever report held it.
// A null text counts as empty.
void CaptureText(int, const wchar_t* text, void*) {
  std::lock_guard<std::mutex> hold(g_reportedLock);
  g_reported += text ? text : L"";
}
// Narrows character by character, which is good enough for the ASCII text of a failure message but
// not for comparing wide text.
std::string ReportedText() {
  std::lock_guard<std::mutex> hold(g_reportedLock);
  return std::string(g_reported.begin(), g_reported.end());
}
// Called before a step whose expected text an earlier step may already have produced; otherwise
// the old report would satisfy the check.
void ClearReported() {
  std::lock_guard<std::mutex> hold(g_reportedLock);
  g_reported.clear();
}

// Routes event text into the shared buffer for the lifetime of the object and puts the previous
// sink back at the end. The buffer is emptied before the sink is installed, so nothing reported
// earlier is seen. The buffer is global, so a second object made inside the scope of a first would
// wipe what the first had collected.
struct Reports {
  Reports() {
    ClearReported();
    prev = Zypevent::SetTextSink(&CaptureText, nullptr, &prevUser);
  }
  ~Reports() { Zypevent::SetTextSink(prev, prevUser); }
  bool Has(const std::wstring& text) const {
    std::lock_guard<std::mutex> hold(g_reportedLock);
    return g_reported.find(text) != std::wstring::npos;
  }
  ZypeventTextSink prev = nullptr;
  void* prevUser = nullptr;
};

// GetNextMarkup moves pos on by reference and a zero position ends the walk, so n grows by one for
// each markup. An empty form gives 0.
std::size_t MarkupCount(GraphForm* form) {
  std::size_t n = 0;
  for (auto pos = form->EnumMarkups(); pos;) form->GetNextMarkup(pos), ++n;
  return n;
}

std::string UriList(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& p : paths) out += "file://" + p + "\r\n";
  return out;
}

}  // namespace

// Runs a real tab on the test's own thread, which also acts as the user-interface thread, while
// the hub has a thread to itself. A posted notice therefore has no effect until the test pumps.
// The usual order is Item, further attributes, Open, an action, then PumpFor or Drain, and only
// then the checks.
class IntakeTest : public qvstest::StoreTest {
 protected:
  void SetUp() override {
    qvstest::StoreTest::SetUp();
    // The shell and the services are set before any tab exists, so a tab cannot reach the real
    // dialogs, runner or browser at any point of its life.
    SetChartsShell(&shell);
    charts::SetStackServices(&services);
    core = std::make_unique<CountingCore>(asker, CTavrinApp::m_workspace);
    core->NewQVStoreMgr(tmp / "Prices.Kelmqvs");
    qvs::GeneratorOptions o;
    o.folderDepth = 0;
    // The three sets carry the codes S0, S1 and S2 in the order of generated.sets; the tests rely
    // on sets[i] being shown as "S" followed by i.
    o.sets = 3;
    o.years = 2;
    o.splitShare = 0;
    o.flushedShare = 0;
    // Asks for the sets that are not price sets: index, event, time and shade sets. Other() looks
    // them up by their marker.
    o.otherSets = true;
    o.shortsShare = 0;
    generated = qvs::GenerateQVStore(*core, o);
    store = core->Store();
    ASSERT_NE(nullptr, store);
    // Clears whatever message layer an earlier user left behind before a new one starts. The hub
    // has to run before a pump can be created on its id, and the pump's id is then declared the
    // user-interface thread, which is where notices from other threads are carried.
    CleanupZypmsg();
    StartupZypmsg(64);
    hubThread = hub.SpawnHub();
    ui = CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub);
    SetZypmsgUiThread(ui);
    hub.RegisterTarget(&main, 1);
    shell.main = &main;
    // The advisor tests compare the runner's text with this file's content byte for byte, the
    // final newline included.
    script = (tmp / "advisor.pya").wstring();
    std::ofstream(tmp / "advisor.pya") << "print('advisor')\n";
  }
  // The order matters. Frames go first, and since wxWidgets deletes top-level windows late, the
  // loop pumps until none is left. Only then may the documents go, because the tabs point at them.
  // The target leaves the hub before it closes, and closing it is what lets the thread end and
  // join return. The services and the shell outlive the tabs, and the stores go last.
  void TearDown() override {
    for (wxFrame* f : frames) f->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    docs.clear();
    hub.RemoveTarget(&main);
    CloseZypmsgPump();
    hub.CloseHub();
    hubThread.join();
    CleanupZypmsg();
    charts::SetStackServices(nullptr);
    SetChartsShell(nullptr);
    core2.reset();
    core.reset();
    qvstest::StoreTest::TearDown();
  }
  std::wstring PathOf(std::uint64_t pos) { return store->Zypos2Path(pos); }
  // Returns the first set that carries the marker, or a void field when there is none, so a caller
  // that depends on one should check IsField. A non-null in switches the position list to
  // generated2 as well, so it must be the manager those positions belong to.
  QevmsgField Other(const wchar_t* marker, ZypmsgMgr* in = nullptr) {
    ZypmsgMgr* s = in ? in : store;
    for (std::uint64_t pos : (in ? generated2 : generated).others) {
      QevmsgField n(s->Zypos2Object(pos));
      if (n.r_Attr().Exists(marker)) return n;
    }
    return QevmsgField();
  }
  // Makes the smallest item that opens as a chart: the "$Charts" mark, a data set path to S0 and a
  // single "OHLCv" child, which gives one price pane. Tests keep the returned field to change the
  // item behind an open tab and to read back what the tab wrote.
  QevmsgField Item(const wchar_t* name) {
    QevmsgField root(*workspace);
    QevmsgField item = root.r_Desc().PushBack(name);
    item.r_Attr().DeclareItem(L"$Charts");
    item.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(PathOf(generated.sets[0])));
    item.r_Desc().PushBack(L"OHLCv").SetData(QevmsgData(L"OHLCv", hvx::kWText2));
    return item;
  }
  // Turns the message pump before every look at the condition, because a plain window-event loop
  // would leave the posted notices undelivered. Answers whether the condition came true within ms.
  bool PumpFor(const std::function<bool()>& done, int ms = 5000) {
    return PumpUntil(
        [&] {
          std::uint32_t sig = 0;
          PumpZypmsg(5, sig);
          return done();
        },
        ms);
  }
  // The condition stays false, so this runs its full 150 ms. It suits checks that something did
  // not happen, where there is no event to wait for; PumpFor with a real condition returns sooner
  // and is better where there is one.
  void Drain() { PumpFor([] { return false; }, 150); }
  // Uses EXPECT rather than ASSERT because a fatal assertion can't be used in a function that
  // returns a value. The asker is set before OnInitialUpdate, so questions raised while the tab
  // loads go to the scripted answers. The tab belongs to its frame; the caller must not delete it.
  CTabViewChartOHLCvs* Open(QevmsgField& item) {
    auto doc = std::make_unique<CWSChartsDoc>();
    doc->SetWorkspace(CTavrinApp::m_workspace);
    // The document is opened by a text made of "7|" and the item's position in decimal: an item at
    // position 4096 gives "7|4096".
    EXPECT_TRUE(doc->OnOpenDocument(plat::wformat(L"7|%I64i", (long long)item.GetZypos()).c_str()));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Intake", wxPoint(0, 0), wxSize(1000, 700));
    frames.push_back(frame);
    auto* tab = new CTabViewChartOHLCvs;
    EXPECT_TRUE(tab->Create(frame, doc.get()));
    tab->SetAsker(&answers);
    frame->Show();
    tab->SetSize(frame->GetClientSize());
    tab->OnInitialUpdate();
    // Moving the pointer into the vector doesn't move the document, so the address the tab was
    // created with stays good until TearDown clears docs.
    docs.push_back(std::move(doc));
    tab->RecalcLayout(0xFFFFFFFFu, 1);
    // Waits for the recalculation to settle, so that a test starts from a quiet tab. The result is
    // ignored: after two seconds the tab is returned as it is.
    PumpFor([&] { return tab->GetRecalcSummary() == 0; }, 2000);
    return tab;
  }
  // A second data store named "Gone", attached on demand.
  void AttachGone() {
    // Creating this store makes paths that begin with "Gone" resolve, which they do not before
    // this call. It goes into core2, which TearDown releases before core.
    core2 = std::make_unique<CountingCore>(asker, CTavrinApp::m_workspace);
    core2->NewQVStoreMgr(tmp / "Gone.Kelmqvs");
    qvs::GeneratorOptions o;
    o.folderDepth = 0;
    o.sets = 1;
    o.years = 1;
    o.flushedShare = 0;
    o.splitShare = 0;
    generated2 = qvs::GenerateQVStore(*core2, o);
  }

  PostingShell shell;
  FakeServices services;
  std::unique_ptr<CountingCore> core, core2;
  qvs::GeneratedStore generated, generated2;
  // Borrowed from core and valid only until core is reset.
  ZypmsgMgr* store = nullptr;
  peertest::PlainHub hub{L"Host"};
  std::thread hubThread;
  std::uint32_t ui = 0;
  MainTarget main;
  // Raw pointers, because wxWidgets deletes a frame itself some time after Destroy is called;
  // holding them in smart pointers would delete them twice.
  std::vector<wxFrame*> frames;
  std::vector<std::unique_ptr<CWSChartsDoc>> docs;
  ScriptedAsker answers;
  std::wstring script;
  // Gives an empty question when nothing was asked, so a comparison fails with a readable message
  // instead of reading the back of an empty list.
  ScriptedAsker::Question LastAsked() const {
    return answers.Asked().empty() ? ScriptedAsker::Question{} : answers.Asked().back();
  }
};

// --- keys, addresses ---------------------------------------------------------------------------------

TEST(IntakeKeys, PostedDataSetKeyByMode) {
  // Modes 2, 3 and 4 write to the ratio's path; mode 1, mode 0 and a missing mode write to the
  // primary one. Zero and missing are separate rows because in one the attribute exists with the
  // value 0 and in the other it is not there at all.
  struct Case {
    const wchar_t* mode;  // null: never built
    std::uint32_t value;
    const wchar_t* key;
  } cases[] = {{nullptr, 0, L"DataSetPath"},   {L"$OHLCvsratio", 1, L"DataSetPath"},
               {L"$OHLCvsratio", 2, L"DSetRatioPath"}, {L"$OHLCvsratio", 3, L"DSetRatioPath"},
               {L"$OHLCvsratio", 4, L"DSetRatioPath"}, {L"$OHLCvsratio", 0, L"DataSetPath"}};
  for (const Case& c : cases) {
    QevmsgField item(L"Item");
    if (c.mode) item.r_Attr().DeclareItem(c.mode, QevmsgData(c.value));
    EXPECT_STREQ(c.key, charts::PostedDataSetKey(item)) << c.value;
  }
}

// Both functions match the placeholders without regard to case, but only the AI one fills in the
// exchange. An empty code leaves the whole template as written, so in the second row the exchange
// stays unfilled although "ASX" is given.
TEST(IntakeAddresses, SubstitutionTable) {
  struct Case {
    const wchar_t* tmpl;
    const wchar_t* code;
    const wchar_t* exchange;
    const wchar_t* ai;   // SubstituteAiAddress
    const wchar_t* web;  // webtab::FillTemplate, what the chart's reference buttons open
  } cases[] = {
      {L"https://x.example/q?s=<StockCode>&e=<EXCHANGE>", L"BHP", L"ASX", L"https://x.example/q?s=BHP&e=ASX",
       L"https://x.example/q?s=BHP&e=<EXCHANGE>"},
      {L"https://x.example/<stockcode>/<exchange>", L"", L"ASX", L"https://x.example/<stockcode>/<exchange>",
       L"https://x.example/<stockcode>/<exchange>"},
      // without the word the exchange stays as written
      {L"https://x.example/<stockcode>", L"BHP", L"", L"https://x.example/BHP", L"https://x.example/BHP"},
      {L"https://x.example/?q=<stockcode>&x=<exchange>", L"A&B=C/../?#", L"N Y",
       L"https://x.example/?q=A%26B%3DC%2F..%2F%3F%23&x=N%20Y", L"https://x.example/?q=A%26B%3DC%2F..%2F%3F%23&x=<exchange>"},
      {L"https://x.example/<STOCKCODE><stockcode>", L"\u00e9", L"", L"https://x.example/%C3%A9%C3%A9",
       L"https://x.example/%C3%A9%C3%A9"},
  };
  // Values are percent-encoded as they go in, so they can't add parts to the address: in
  // "A&B=C/../?#" the ampersand becomes %26, the equals sign %3D, each slash %2F, the question
  // mark %3F and the hash %23, while the dots stay. U+00E9 is encoded from its two UTF-8 bytes,
  // giving %C3%A9 once per placeholder.
  for (const Case& c : cases) {
    EXPECT_EQ(c.ai, charts::SubstituteAiAddress(c.tmpl, c.code, c.exchange)) << c.tmpl;
    EXPECT_EQ(c.web, webtab::FillTemplate(c.tmpl, c.code)) << c.tmpl;
  }
}

// Uses the base class itself, because the fake overrides OpenAddress. A bare path without a scheme
// is refused just like a foreign scheme.
TEST(IntakeAddresses, PlainServicesOpenOnlyWebAddresses) {
  Reports reports;
  StackServices plain;
  ScriptedAsker none;
  for (const wchar_t* refused : {L"file:///etc/passwd", L"/usr/bin/xterm", L"javascript:alert(1)", L"ftp://x.example/"}) {
    ClearReported();
    EXPECT_FALSE(plain.OpenAddress(refused, none, L"CStackView::OnBtnAiSpawnLocal")) << refused;
    EXPECT_TRUE(reports.Has(L"Only http and https addresses are opened")) << refused;
  }
  ClearReported();
  // The result is not checked, since whether a browser can be started depends on the machine. What
  // counts is that the scheme was not refused and that the user was not asked anything.
  plain.OpenAddress(L"https://x.example/BHP", none, L"m");
  EXPECT_FALSE(reports.Has(L"Only http and https"));
  EXPECT_TRUE(none.Asked().empty());
}

// --- drops and posts --------------------------------------------------------------------------------------

TEST_F(IntakeTest, DropTable) {
  // a scripts map holding one script
  ZypmsgMgr* map = ZypmsgMgr::Factory(tmp / "Scripts.Kelmadv", 2, 2024, 0);
  ASSERT_NE(nullptr, map);
  QevmsgField mapRoot(*map);
  // The mark makes this store a scripts map. Its entry holds the script's file path as data, so a
  // drop that names the entry has to be followed in two steps, from store path to entry and from
  // entry to file.
  mapRoot.r_Attr().DeclareItem(L"$WSAdvisors");
  QevmsgField mapped = mapRoot.r_Desc().PushBack(L"adv", QevmsgData(script));
  const std::wstring mappedPath = Qevmsg_GetPath(mapped);
  // Attached to the workspace so that the path of the mapped entry can be resolved when it is
  // dropped.
  CTavrinApp::m_workspace.InsertDStore(map);

  // A different set from the S0 that each item starts with, so a chart that switched can be told
  // from one that stayed.
  const std::wstring other = PathOf(generated.sets[1]);
  const std::wstring index = Qevmsg_GetPath(Other(L"$IndexDSet"));
  const std::string gone = (tmp / "missing.pya").string();
  const std::string text = (tmp / "notes.txt").string();
  std::ofstream(tmp / "notes.txt") << "x";
  enum Action { Nothing, DataSet, AxisAsked, LocalScript, FileScript, Missing };
  // The answer while hovering and the answer to the drop are kept apart because they differ in
  // some rows. Over an axis the hover offers a copy, but the drop yields none once the dialog
  // declines; a move off the axes is offered as a copy and answered as a move, yet changes
  // nothing.
  struct Case {
    unsigned format;
    bool templ;
    bool onAxis;
    wxDragResult asked;
    DROPEFFECT offered;  // the drag-over answer
    DROPEFFECT effect;   // the drop's
    Action action;
  } cases[] = {
      // a price data set is charted by any price chart, as "Post as Chart" charts it
      {513, false, false, wxDragCopy, DROPEFFECT_COPY, DROPEFFECT_COPY, DataSet},
      {513, true, false, wxDragCopy, DROPEFFECT_COPY, DROPEFFECT_COPY, DataSet},
      {513, true, false, wxDragMove, DROPEFFECT_COPY, DROPEFFECT_MOVE, Nothing},  // a move off the axes is ignored
      {514, true, false, wxDragCopy, DROPEFFECT_COPY, DROPEFFECT_COPY, Nothing},
      {514, false, false, wxDragCopy, DROPEFFECT_NONE, DROPEFFECT_NONE, Nothing},
      // on an axis the drop is the dialog's answer, a move too: not confirmed here
      {513, false, true, wxDragCopy, DROPEFFECT_COPY, DROPEFFECT_NONE, AxisAsked},
      {513, false, true, wxDragMove, DROPEFFECT_COPY, DROPEFFECT_NONE, AxisAsked},
      {514, false, true, wxDragCopy, DROPEFFECT_COPY, DROPEFFECT_NONE, AxisAsked},
      {517, false, false, wxDragCopy, DROPEFFECT_COPY, DROPEFFECT_COPY, LocalScript},
      {516, false, false, wxDragCopy, DROPEFFECT_COPY, DROPEFFECT_COPY, LocalScript},
      {CF_HDROP, false, false, wxDragCopy, DROPEFFECT_COPY, DROPEFFECT_COPY, FileScript},
      {CF_HDROP, false, false, wxDragCopy, DROPEFFECT_COPY, DROPEFFECT_COPY, Missing},
      {CF_HDROP, false, false, wxDragCopy, DROPEFFECT_NONE, DROPEFFECT_NONE, Nothing},  // no "*.pya" in the list
  };
  services.installed = 0;  // the posted runs find no runner
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    // The counter has already moved on in SCOPED_TRACE, so the row traced as 0 uses the item
    // "Drop1".
    QevmsgField item = Item(plat::wformat(L"Drop%i", row).c_str());
    if (c.templ) item.r_Attr().DeclareItem(L"$Template");
    CTabViewChartOHLCvs* tab = Open(item);
    ChartOHLCCtrl* price = tab->PriceChart();
    ASSERT_NE(nullptr, price);
    // A point for the rows that drop off the axes; the axis rows replace it with one found by hit
    // testing.
    wxPoint at(500, 20);
    if (c.onAxis) {
      // An axis shows only when both its family and the axis itself are on, so both switches are
      // set before the recalculation that makes the tab create it.
      QevmsgField g = item.r_Attr().DeclareItem(L"GlobalAxis");
      g.r_Attr().DeclareItem(L"AdjacentAxisEoD", QevmsgData(std::int32_t(1)));
      GraphForm* form = price->GetGraphForm();
      // the axis as the settings make it
      QevmsgField a = g.r_Desc().DeclareItem(L"Adjacent-1");
      a.r_Attr().DeclareItem(L"AxisEoD", QevmsgData(std::int32_t(1)));
      a.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(PathOf(generated.sets[2])));
      tab->SetRecalcMask(0xFFFFFFFFu, 0);
      tab->RecalcLayout(0xFFFFFFFFu, 1);
      PumpFor([&] { return tab->GetRecalcSummary() == 0; }, 2000);
      GraphAxis* axis = form->SelectAxis(L"Adjacent-1");
      ASSERT_NE(nullptr, axis);
      tab->Refresh();
      price->Refresh();
      // the pane lays its form out as it composes
      ASSERT_TRUE(PumpFor([&] { return axis->GetObjectRect().Width() > 10; }));
      const CRect r = axis->GetObjectRect();
      ASSERT_GT(r.right, r.left);
      ASSERT_GT(r.bottom, r.top);
      // Looks for a point that the form itself attributes to this axis, trying every second pixel
      // row and each column. The rectangle alone is not enough, as another object may answer for
      // part of it. The result is the first hit and not the middle; -1 means none was found.
      CPoint centre(-1, -1);
      for (int y = r.top; y < r.bottom && centre.x < 0; y += 2)
        for (int x = r.left; x < r.right; ++x)
          if (form->SelectAxis(CPoint(x, y), 0) == axis) {
            centre = CPoint(x, y);
            break;
          }
      ASSERT_GE(centre.x, 0);
      // The hit was found in the pane's coordinates, but the drop target works in the tab's, so
      // the point goes through screen coordinates.
      at = tab->ScreenToClient(price->ClientToScreen(wxPoint(centre.x, centre.y)));
    }
    // Takes a snapshot of the four attributes a drop could write. A missing attribute shows as
    // "-", so one that is created empty still counts as a change.
    auto keys = [&] {
      std::wstring out;
      for (const wchar_t* k : {L"DataSetPath", L"DSetRatioPath", L"EA1", L"GlobalAxis"}) {
        QevmsgField f = item.r_Attr().SelectItem(k);
        out += std::wstring(k) + L"=" + (f.IsVoid() ? L"-" : f.ToText()) + L";";
      }
      return out;
    };
    // Taken after the axis was set up, so the "GlobalAxis" that the row itself added is not
    // mistaken for an effect of the drop.
    const std::wstring before = keys();
    const std::size_t asks = services.axisAsks.size();
    Reports reports;
    // The same payload is prepared twice: as raw bytes for the drop and as a whole data object for
    // the hover, which has to look inside a file list to decide whether it holds a script.
    std::string bytes;
    if (c.format == CF_HDROP)
      bytes = UriList({c.action == Missing ? gone : c.action == FileScript ? (tmp / "advisor.pya").string() : text});
    else
      bytes = dragitem::Encode(c.format == 514 ? index : c.format >= 516 ? mappedPath : other);
    services.confirmAxis = false;
    COleDataObject whole;
    if (c.format == CF_HDROP)
      whole.SetFiles({std::filesystem::path(c.action == Missing ? gone : c.action == FileScript ? (tmp / "advisor.pya").string() : text).wstring()});
    else
      whole.SetData(c.format, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // Hover first and then drop, at the same point, in the order a real drag brings them.
    EXPECT_EQ(c.offered, tab->OnDragOver(&whole, MK_LBUTTON, CPoint(at.x, at.y)));
    const DROPEFFECT effect = tab->DropTarget()->DeliverForTest(c.format, bytes, at.x, at.y, c.asked);
    EXPECT_EQ(c.effect, effect);
    // The drop posts its work, so the item and the tab are looked at only after the messages have
    // been pumped. The rows that expect nothing need the full wait.
    Drain();
    switch (c.action) {
      case Nothing: EXPECT_EQ(before, keys()); break;
      case DataSet:
        EXPECT_EQ(other, item.r_Attr().SelectItem(L"DataSetPath").c_wstr());
        EXPECT_EQ(L"S1", tab->m_strStockCode);
        break;
      case AxisAsked:
        ASSERT_EQ(asks + 1, services.axisAsks.size());
        // The dialog is told the kind of the dropped set: 3 for the index set of format 514 and 1
        // for the price set of format 513.
        EXPECT_EQ(c.format == 514 ? 3 : 1, services.axisAsks.back().first);
        EXPECT_EQ(before, keys());  // not confirmed: nothing changed
        break;
      case LocalScript:
        // "EA1" receives the script's file path taken from the entry, not the path of the entry
        // within the map.
        EXPECT_EQ(script, item.r_Attr().SelectItem(L"EA1").c_wstr());
        EXPECT_EQ(script, tab->RunScriptPath());
        break;
      case FileScript:
        EXPECT_EQ(script, item.r_Attr().SelectItem(L"EA1").c_wstr());
        EXPECT_EQ(script, tab->m_strLocalAdvisor);
        break;
      case Missing:
        EXPECT_EQ(before, keys());
        EXPECT_TRUE(reports.Has(L"Advisor file does not exist"));
        EXPECT_TRUE(reports.Has(L"CWSChartsDoc::AttachExternalAdvisorScript"));
        break;
    }
  }
}

// Both keys start at S0 and S1 is posted. In mode 1 "DataSetPath" changes and the chart shows S1.
// In modes 2 and 4 "DSetRatioPath" changes instead, "DataSetPath" keeps its value, and the chart
// still reads S0.
TEST_F(IntakeTest, PostsAndDropsWriteTheKeyOfTheMode) {
  const std::wstring first = PathOf(generated.sets[0]), second = PathOf(generated.sets[1]);
  struct Case {
    int mode;  // 0: an item never built
    const wchar_t* changed;
    const wchar_t* kept;
    const wchar_t* shown;  // the stock the tab shows after the refresh
  } cases[] = {{1, L"DataSetPath", L"DSetRatioPath", L"S1"},
               {2, L"DSetRatioPath", L"DataSetPath", L"S0"},
               {4, L"DSetRatioPath", L"DataSetPath", L"S0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    QevmsgField item = Item(plat::wformat(L"Mode%i", c.mode).c_str());
    item.r_Attr().DeclareItem(L"DSetRatioPath", QevmsgData(first));
    CTabViewChartOHLCvs* tab = Open(item);
    // Written after the tab has opened, so the post has to take the mode from the item as it
    // stands now and not from what was loaded.
    item.r_Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(std::uint32_t(c.mode)), 1);
    tab->OnAppOHLCvsPost2Chart(store, generated.sets[1]);
    EXPECT_EQ(second, item.r_Attr().SelectItem(c.changed).c_wstr());
    EXPECT_EQ(first, item.r_Attr().SelectItem(c.kept).c_wstr());
    // Waits for the recalculation as well as the code, because in modes 2 and 4 the legend reads
    // S0 from the start and the code alone would prove nothing.
    ASSERT_TRUE(PumpFor([&] { return tab->Legend()->Code() == c.shown && tab->GetRecalcSummary() == 0; }));
  }
  // an item never built takes the primary key
  QevmsgField raw(L"Raw");
  EXPECT_STREQ(L"DataSetPath", charts::PostedDataSetKey(raw));
  // the window message reaches the handler
  QevmsgField item = Item(L"Posted");
  CTabViewChartOHLCvs* tab = Open(item);
  // The message carries the store's id and the set's position, not a pointer to the store, so the
  // handler has to find the store again from the id.
  PostMessage(tab->GetSafeHwnd(), appmsg::kPostToChart, static_cast<WPARAM>(storeid::Of(store)),
              static_cast<LPARAM>(generated.sets[2]));
  EXPECT_TRUE(PumpFor([&] { return tab->m_strStockCode == L"S2"; }));
  EXPECT_EQ(PathOf(generated.sets[2]), item.r_Attr().SelectItem(L"DataSetPath").c_wstr());
}

// The explorer's drag, as its pane makes it, handed to the tab's drop target.
TEST_F(IntakeTest, ExplorerDragSwitchesTheChart) {
  QevmsgField item = Item(L"Dragged");
  item.r_Attr().DeclareItem(L"$Template");
  CTabViewChartOHLCvs* tab = Open(item);
  ASSERT_NE(nullptr, tab->DropTarget());
  EXPECT_EQ(tab->DropTarget(), tab->GetDropTarget());
  const std::wstring path = PathOf(generated.sets[2]);
  // Checks that encoding and decoding give the path back. Both temporaries live until the end of
  // the full expression, so the pointer into the first is still good while Decode reads it.
  ASSERT_EQ(path, dragitem::Decode(dragitem::Encode(path).data(), dragitem::Encode(path).size()));
  EXPECT_EQ(DROPEFFECT_COPY, tab->DropTarget()->DeliverForTest(513, dragitem::Encode(path), 300, 300));
  // Waits for the set that the chart has loaded, not just the key: the key is written first and
  // the data follows with the recalculation.
  ASSERT_TRUE(PumpFor([&] {
    GraphOHLCvsDSet* set = tab->Stack().GetOHLCvsDSet();
    return set && set->GetOHLCvsDSetname() == L"S2" && tab->GetRecalcSummary() == 0;
  }));
  EXPECT_EQ(L"S2", tab->Legend()->Code());
  EXPECT_EQ(path, item.r_Attr().SelectItem(L"DataSetPath").c_wstr());
}

// --- extra axes -------------------------------------------------------------------------------------------

TEST_F(IntakeTest, AxisDropsOnTheRealPricePane) {
  QevmsgField item = Item(L"Axes");
  CTabViewChartOHLCvs* tab = Open(item);
  ChartOHLCCtrl* price = tab->PriceChart();
  GraphForm* form = price->GetGraphForm();
  QevmsgField g = item.r_Attr().DeclareItem(L"GlobalAxis");
  g.r_Attr().DeclareItem(L"AdjacentAxisEoD", QevmsgData(std::int32_t(1)));
  g.r_Attr().DeclareItem(L"OpposingAxisEoD", QevmsgData(std::int32_t(1)));
  // Each axis gets its own switch, and the two families were switched on above. The axes are then
  // attached to the form directly, so the drops can be tried without a recalculation in between.
  for (const wchar_t* n : {L"Adjacent-1", L"Opposing-1", L"Opposing-3"})
    g.r_Desc().DeclareItem(n).r_Attr().DeclareItem(L"AxisEoD", QevmsgData(std::int32_t(1)));
  GraphAxis* adj = form->AttachAxis(L"Adjacent-1", 3, 0);
  GraphAxis* opp1 = form->AttachAxis(L"Opposing-1", 7, 0);
  GraphAxis* opp3 = form->AttachAxis(L"Opposing-3", 9, 0);
  ASSERT_TRUE(adj && opp1 && opp3);
  const std::wstring s1 = PathOf(generated.sets[1]);
  const std::wstring idx = Qevmsg_GetPath(Other(L"$IndexDSet"));

  // not confirmed: nothing changes
  services.confirmAxis = false;
  // The text of the whole item is compared, so a declined drop that wrote to any part of it would
  // show.
  const std::wstring before = item.ToText();
  EXPECT_FALSE(tab->DropOnExtraAxis(price, opp3, s1));
  EXPECT_EQ(before, item.ToText());
  EXPECT_EQ(nullptr, form->SelectDSeries(L"Opposing-3"));
  services.confirmAxis = true;

  // "Opposing-3" behaves as "Opposing-1"
  for (GraphAxis* a : {opp1, opp3}) {
    const std::wstring name = a->GetTag();
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    // One confirmed drop has several results: a series under the axis' own tag, the path and the
    // stock code in the axis' settings, and the code in the title. All of them must agree, since
    // the settings are what a later recalculation reads.
    EXPECT_TRUE(tab->DropOnExtraAxis(price, a, s1));
    auto* series = dynamic_cast<GraphDSeriesOHLCv*>(form->SelectDSeries(name.c_str()));
    ASSERT_NE(nullptr, series);
    EXPECT_TRUE(series->IsObjectEoD());
    EXPECT_EQ(L"S1", series->GetOHLCvsDSet()->GetOHLCvsDSetname());
    QevmsgField node = g.r_Desc().SelectItem(name.c_str());
    EXPECT_EQ(s1, node.r_Attr().SelectItem(L"DataSetPath").c_wstr());
    EXPECT_EQ(std::wstring(L"S1"), node.r_Attr().SelectItem(L"AxisName").c_wstr());
    EXPECT_NE(std::wstring::npos, a->GetTitle().find(L"S1"));
  }
  // Takes a picture only when the variable names an output path. The tab gets 1.5 seconds to
  // repaint before the import command captures the X root window; in an ordinary run the block is
  // skipped.
  if (const char* shot = std::getenv("INTAKE62_SHOT")) {
    tab->RecalcLayout(0xFFFFFFFFu, 1);
    tab->Refresh();
    PumpFor([] { return false; }, 1500);
    EXPECT_EQ(0, std::system((std::string("import -window root ") + shot).c_str()));
  }
  // an adjacent axis given an index set replaces its price series
  EXPECT_TRUE(tab->DropOnExtraAxis(price, adj, s1));
  // An axis has one series, found under the axis' tag, so after the second drop the same tag must
  // give the other class. The cast is what tells the two kinds apart.
  ASSERT_NE(nullptr, dynamic_cast<GraphDSeriesOHLCv*>(form->SelectDSeries(L"Adjacent-1")));
  EXPECT_TRUE(tab->DropOnExtraAxis(price, adj, idx));
  auto* index = dynamic_cast<GraphDSeriesIndex*>(form->SelectDSeries(L"Adjacent-1"));
  ASSERT_NE(nullptr, index);
  EXPECT_EQ(DSET_INDEX, index->GetOHLCvsDSet()->GetDSetType());
  EXPECT_EQ(3, services.axisAsks.back().first);
  // a hidden axis, or its family off, loses its series
  g.r_Desc().SelectItem(L"Opposing-1").r_Attr().DeclareItem(L"AxisEoD", QevmsgData(std::int32_t(0)), 1);
  // The answer is still true, because the drop was confirmed. The switches only decide whether the
  // axis then keeps a series.
  EXPECT_TRUE(tab->DropOnExtraAxis(price, opp1, s1));
  EXPECT_EQ(nullptr, form->SelectDSeries(L"Opposing-1"));
  g.r_Attr().DeclareItem(L"AdjacentAxisEoD", QevmsgData(std::int32_t(0)), 1);
  EXPECT_TRUE(tab->DropOnExtraAxis(price, adj, s1));
  EXPECT_EQ(nullptr, form->SelectDSeries(L"Adjacent-1"));
  // without "GlobalAxis" nothing happens
  item.r_Attr().Delete(L"GlobalAxis");
  // The count must not move: a missing "GlobalAxis" is noticed before the user is asked, so nobody
  // confirms a drop that can't be carried out.
  const std::size_t asks = services.axisAsks.size();
  EXPECT_FALSE(tab->DropOnExtraAxis(price, opp3, s1));
  EXPECT_EQ(asks, services.axisAsks.size());
}

TEST_F(IntakeTest, ExtraAxisActions) {
  QevmsgField item = Item(L"Actions");
  CTabViewChartOHLCvs* tab = Open(item);
  GraphForm* form = tab->PriceChart()->GetGraphForm();
  // Calls the handler directly, with the axis' or family's name as the field's data, then lays the
  // tab out so that the form's axes follow the changed settings. Going by the results below, 1 and
  // 2 show and hide a single axis, 3 and 4 switch a family on and off.
  auto notice = [&](const wchar_t* name, std::int64_t action) {
    QevmsgField f(name, QevmsgData(name, hvx::kWText2));
    const int r = tab->On_CtrlExtraAxis(&f, 0, action);
    tab->RecalcLayout(0, 1);
    return r;
  };
  auto axisEoD = [&](const wchar_t* name) {
    return item.r_Attr().SelectItem(L"GlobalAxis").r_Attr().SelectItem(name).r_Attr().SelectItem(L"AxisEoD").c_int();
  };
  auto family = [&](const wchar_t* key) { return item.r_Attr().SelectItem(L"GlobalAxis").r_Attr().SelectItem(key).c_int(); };
  EXPECT_EQ(1, notice(L"Opposing-2", 1));
  ASSERT_TRUE(item.r_Attr().Exists(L"GlobalAxis"));  // made with its defaults
  // The axis' switch and the family's are independent. "Opposing-2" is on here but is not attached
  // until "Opposing" is switched on too, and it then appears without being asked for again.
  EXPECT_EQ(1, axisEoD(L"Opposing-2"));
  EXPECT_EQ(0, family(L"OpposingAxisEoD"));
  EXPECT_EQ(nullptr, form->SelectAxis(L"Opposing-2"));  // its family is off
  notice(L"Opposing", 3);
  EXPECT_EQ(1, family(L"OpposingAxisEoD"));
  EXPECT_NE(nullptr, form->SelectAxis(L"Opposing-2"));
  // Written in lower case on purpose: the name is matched without regard to case, and the setting
  // under "Opposing-2" is the one that changes.
  notice(L"opposing-2", 2);
  EXPECT_EQ(0, axisEoD(L"Opposing-2"));
  EXPECT_EQ(nullptr, form->SelectAxis(L"Opposing-2"));
  notice(L"Adjacent", 3);
  EXPECT_EQ(1, family(L"AdjacentAxisEoD"));
  notice(L"Adjacent", 4);
  EXPECT_EQ(0, family(L"AdjacentAxisEoD"));
  // An unknown family, a name with a trailing letter and an action out of range must each leave
  // the item exactly as it was.
  const std::wstring before = item.ToText();
  notice(L"Sideways", 3);
  notice(L"Adjacent-1x", 1);
  notice(L"Opposing", 7);
  EXPECT_EQ(before, item.ToText());

  // from a worker thread the notice is carried to the user-interface thread
  const std::uint32_t uiThread = plat::thread_id();
  // A thread needs a pump of its own to post, and closes it before it ends. Joining before pumping
  // is fine: the notice is queued by then, and the handler runs only when this thread pumps. The
  // axis was hidden above, so its switch going back to 1 shows that the notice arrived.
  std::thread worker([&] {
    const std::uint32_t pump = CreateZypmsgPump(hub.GetHubID(), L"Worker", nullptr);
    QevmsgField f(L"Opposing-2", QevmsgData(L"Opposing-2", hvx::kWText2));
    PostZypmsgSink(tab->StackSink(), charts::kSnkAxis, nullptr, f, 0, 1);
    (void)pump;
    CloseZypmsgPump();
  });
  worker.join();
  ASSERT_TRUE(PumpFor([&] { return axisEoD(L"Opposing-2") == 1; }));
  EXPECT_EQ(uiThread, tab->LastNoticeThread());
}

// --- markups ------------------------------------------------------------------------------------------------

TEST_F(IntakeTest, PortfolioAndMarkupTables) {
  QevmsgField item = Item(L"Markups");
  CTabViewChartOHLCvs* tab = Open(item);
  ChartOHLCCtrl* pane = tab->PriceChart();
  GraphForm* form = pane->GetGraphForm();
  // Cast to ChartCtrl* before it becomes a number, because a base can sit at another address than
  // the derived object. A number taken from the ChartOHLCCtrl pointer directly need not be the
  // ChartCtrl address.
  const std::uint64_t w = reinterpret_cast<std::uint64_t>(static_cast<ChartCtrl*>(pane));
  // a portfolio with an account whose transactions come first after a note
  QevmsgField root(*workspace);
  QevmsgField folio = root.r_Desc().PushBack(L"Folio");
  folio.r_Attr().DeclareItem(L"$WSFolio");
  QevmsgField account = folio.r_Desc().PushBack(L"Acct");
  account.r_Attr().DeclareItem(L"$Account");
  // Placed ahead of the transactions so that taking the account's first child would be wrong; the
  // folder has to be found by its "$Transaction" mark.
  account.r_Desc().PushBack(L"Note");
  QevmsgField trans = account.r_Desc().PushBack(L"Trans");
  trans.r_Attr().DeclareItem(L"$Transaction");
  QevmsgField trades = account.r_Desc().PushBack(L"Trades");
  trades.r_Attr().DeclareItem(L"$TradeSet");
  QevmsgField t1 = trades.r_Desc().PushBack(L"T1");
  t1.r_Attr().DeclareItem(L"BuySell", QevmsgData(L"Buy"));
  t1.r_Attr().DeclareItem(L"Date", QevmsgData(std::int32_t(20240105)));
  t1.r_Attr().DeclareItem(L"Units", QevmsgData(std::uint32_t(100)));
  t1.r_Attr().DeclareItem(L"Cost", QevmsgData(12.5));
  QevmsgField lone = root.r_Desc().PushBack(L"Lone");  // an account without transactions
  lone.r_Attr().DeclareItem(L"$Account");
  QevmsgField events = Other(L"$EventSet"), times = Other(L"$TimeSet");
  QevmsgField divns = folio.r_Desc().PushBack(L"Divs");
  divns.r_Attr().DeclareItem(L"$Dividends");
  QevmsgField models = account.r_Desc().PushBack(L"Models");
  models.r_Attr().DeclareItem(L"$ModelSet");

  Reports reports;
  // the trades of an account: its transactions folder, registered under the account's name
  services.pick.Seat(account);
  EXPECT_EQ(1, tab->On_CtrlPortfolioLoad(w, 0));
  EXPECT_EQ(std::list<std::wstring>{L"$WSFolio"}, services.filters.back());
  auto* folioMarkup = dynamic_cast<GraphMarkupFolio*>(form->SelectMarkup(L"Acct"));
  ASSERT_NE(nullptr, folioMarkup);
  EXPECT_EQ(Qevmsg_GetPath(trans), folioMarkup->GetTradeDataPath());
  EXPECT_EQ(tab->m_strStockCode, folioMarkup->GetStockCodeWildcard());
  EXPECT_TRUE(pane->r_GridProps().SelectItem(L"MarkupTrades").r_Attr().Exists(L"$MarkupTrades"));
  // again: asked, No keeps it
  answers.Push(AskAnswer::No);
  // The pick is still the account, so this is the same load a second time. The pushed answer must
  // be there before the call, as the question is asked within it.
  tab->On_CtrlPortfolioLoad(w, 0);
  EXPECT_EQ(L"Trades position data items already exist, overwrite?", LastAsked().text);
  // a trade set fills the markup's trades
  answers.Push(AskAnswer::Yes);
  services.pick.Seat(trades);
  // Loads into the markup that already exists: folioMarkup, obtained before this call, is read
  // right after it and must now hold the single trade.
  tab->On_CtrlPortfolioLoad(w, 0);
  ASSERT_EQ(1u, folioMarkup->Items().size());
  // the wrong kinds
  struct Wrong {
    QevmsgField node;
    const wchar_t* text;
  } wrong[] = {{lone, L"Selected item NOT a Portfolio positions data set"},
               {events, L"Selected item NOT a Portfolio positions data set"}};
  for (Wrong& x : wrong) {
    // Both rows expect the same text, so without clearing, the first report would also satisfy the
    // second row.
    ClearReported();
    services.pick.Seat(x.node);
    tab->On_CtrlPortfolioLoad(w, 0);
    EXPECT_TRUE(reports.Has(x.text)) << x.text;
  }

  // the pane's markups: each kind's filter, the right kind creates, the wrong kind refuses
  struct Load {
    std::uint32_t code;
    QevmsgField node;
    const wchar_t* filter;  // empty: none
    const wchar_t* child;
    const wchar_t* refused;
  } loads[] = {
      {2830, events, L"$WSEvent", L"MarkupEvents", L"Selected item NOT an events data set"},
      {2831, times, L"", L"MarkupTimelines", L"Selected item NOT an timeline data set"},
      {2840, divns, L"$WSFolio", L"MarkupDivns", L"Selected item NOT a dividend payments data set"},
      {2836, account, L"$WSModel", L"MarkupModels", L"Selected item NOT a modelling positions data set"},
      {2833, events, L"", L"MarkupAnnouncements", L"Selected item NOT an announcements data set"},
  };
  for (Load& l : loads) {
    SCOPED_TRACE(l.code);
    // a node of no kind is refused with the kind's text and makes nothing
    services.pick.Seat(lone);
    ClearReported();
    const std::size_t markups = MarkupCount(form);
    // Goes through the tab's sink rather than a direct call, so it also covers the way from the
    // notice code to the right handler.
    PostZypmsgSink(tab->StackSink(), l.code, nullptr, w, 0);
    ASSERT_TRUE(PumpFor([&] { return reports.Has(l.refused); }));
    // A refused load adds no markup, yet the settings child is there afterwards. The presence of
    // that child is therefore no sign that anything was loaded.
    EXPECT_EQ(markups, MarkupCount(form));
    EXPECT_TRUE(pane->r_GridProps().SelectItem(l.child).IsField());
    if (*l.filter)
      EXPECT_EQ(std::list<std::wstring>{l.filter}, services.filters.back());
    else
      EXPECT_TRUE(services.filters.back().empty());
    if (l.code == 2833) continue;  // no announcement set in the store
    if (l.code == 2831) {
      // the time set kept in its page file: the load reads its entries back
      store->PageOut(times.GetZypos(), true);
      ASSERT_EQ(0u, times.r_Desc().GetCount());
    }
    services.pick.Seat(l.node);
    // Zero matches none of the tab's panes. The call must return without making a markup, or the
    // count awaited below would be passed.
    tab->On_CtrlEventsLoad(0, 0);  // a pane not of this tab: nothing
    PostZypmsgSink(tab->StackSink(), l.code, nullptr, w, 0);
    ASSERT_TRUE(PumpFor([&] { return MarkupCount(form) == markups + 1; }));
  }
  auto* ev = dynamic_cast<GraphMarkupEvents*>(tab->FindMarkup(pane, 0, events.c_name()));
  ASSERT_NE(nullptr, ev);
  EXPECT_EQ(Qevmsg_GetPath(events), ev->GetEventsDataPath());
  EXPECT_EQ(tab->m_strStockCode, ev->GetEventsWildcard());
  // The entries were paged out before the load and read as zero, so finding three shows that the
  // load fetched them from the page file.
  auto* tl = dynamic_cast<GraphMarkupTimelines*>(tab->FindMarkup(pane, 1, times.c_name()));
  ASSERT_NE(nullptr, tl);
  EXPECT_EQ(3u, tl->Items().size()) << "the time set's entries";
  EXPECT_EQ(static_cast<std::size_t>(times.r_Desc().GetCount()), tl->Items().size());
  auto* dv = dynamic_cast<GraphMarkupDivns*>(tab->FindMarkup(pane, 4, divns.c_name()));
  ASSERT_NE(nullptr, dv);
  EXPECT_EQ(Qevmsg_GetPath(divns), dv->GetDivnDataPath());
  // the model trades of an account: its transactions, under the account's name
  auto* md = dynamic_cast<GraphMarkupModels*>(tab->FindMarkup(pane, 3, L"Acct"));
  ASSERT_NE(nullptr, md);
  EXPECT_EQ(Qevmsg_GetPath(trans), md->GetTradeDataPath());
  // a second model load for the same account finds it: asked, and on Yes no second markup
  const std::size_t count = MarkupCount(form);
  answers.Push(AskAnswer::Yes);
  services.pick.Seat(trans);
  tab->On_CtrlModellingLoad(w, 0);
  EXPECT_EQ(L"Models position data items already exists, overwrite?", LastAsked().text);
  EXPECT_EQ(L"Acct", LastAsked().caption);
  EXPECT_EQ(count, MarkupCount(form));
  // a second event load answered No leaves the pane as it was
  answers.Push(AskAnswer::No);
  services.pick.Seat(events);
  tab->On_CtrlEventsLoad(w, 0);
  EXPECT_EQ(L"Events data items already exist, overwrite?", LastAsked().text);
  EXPECT_EQ(count, MarkupCount(form));
  // the model-trade set only repaints: no data path
  services.pick.Seat(models);
  tab->On_CtrlModellingLoad(w, 0);
  EXPECT_EQ(count + 0, MarkupCount(form));
  // Each pushed answer must have been used up; one left over would mean that a question expected
  // above was not asked.
  EXPECT_EQ(0u, answers.Pending());
}

TEST_F(IntakeTest, ShadeSetsLoadedDroppedAndCopied) {
  QevmsgField item = Item(L"Shades");
  // Gives the chart a second pane, because shade sets belong to the chart as a whole and must be
  // shown in each pane.
  item.r_Desc().PushBack(L"Volume").SetData(QevmsgData(L"Volume", hvx::kWText2));
  CTabViewChartOHLCvs* tab = Open(item);
  const std::uint64_t w = reinterpret_cast<std::uint64_t>(static_cast<ChartCtrl*>(tab->PriceChart()));
  // four shade sets: the generated one and three more beside it
  QevmsgField first = Other(L"$ShadeSet");
  ASSERT_TRUE(first.IsField());
  std::vector<QevmsgField> sets{first};
  for (int i = 1; i < 4; ++i) {
    QevmsgField s = first.GetParent().r_Desc().PushBack(first);
    // Renamed because the sets are told apart by name: the name becomes the markup's tag and the
    // key under which the held copy is found.
    s.c_name(plat::wformat(L"Shades%i", i).c_str(), 0);
    sets.push_back(s);
  }
  Reports reports;
  for (int i = 0; i < 3; ++i) {
    services.pick.Seat(sets[i]);
    tab->On_CtrlShadesLoad(w, 0);
  }
  // The chart keeps its shade sets here, in loading order. Each entry has the source's path as its
  // data and a copy of the source's content below it.
  QevmsgField shadesy = item.r_Desc().SelectItem(L"Shadesy");
  ASSERT_EQ(3u, shadesy.r_Desc().GetCount());
  EXPECT_EQ(Qevmsg_GetPath(sets[1]), shadesy.r_Desc().GetAt(1).c_wstr());
  EXPECT_EQ(std::list<std::wstring>{L"$WShades"}, services.filters.back());
  const std::wstring held = shadesy.ToText();
  // a fourth is refused showing 3, the held sets unchanged
  services.pick.Seat(sets[3]);
  tab->On_CtrlShadesLoad(w, 0);
  EXPECT_TRUE(reports.Has(L"Attempt to exceed maximum (3) Shadesets"));
  EXPECT_TRUE(reports.Has(L"Drop an existing Shadeset from Label context menu and try again"));
  EXPECT_EQ(held, shadesy.ToText());
  // reloading one already held while three are held: asked, and accepted on Yes
  sets[1].r_Desc().PushBack(L"Extra", QevmsgData(std::int32_t(20240101)));
  answers.Push(AskAnswer::Yes);
  services.pick.Seat(sets[1]);
  ClearReported();
  tab->On_CtrlShadesLoad(w, 0);
  EXPECT_EQ(L"Shades data set already exists, overwrite?", LastAsked().text);
  EXPECT_FALSE(reports.Has(L"Attempt to exceed"));
  ASSERT_EQ(3u, shadesy.r_Desc().GetCount());
  EXPECT_TRUE(shadesy.r_Desc().GetAt(1).r_Desc().Exists(L"Extra"));
  // answered No, the held copy stays
  sets[1].r_Desc().Delete(L"Extra");
  answers.Push(AskAnswer::No);
  tab->On_CtrlShadesLoad(w, 0);
  EXPECT_TRUE(shadesy.r_Desc().GetAt(1).r_Desc().Exists(L"Extra"));

  // every pane shows the sets once laid out; a dropped set leaves every pane
  tab->RecalcLayout(0xFFFFFFFFu, 1);
  PumpFor([&] { return tab->GetRecalcSummary() == 0; }, 2000);
  const std::wstring tag = sets[1].c_name();
  // Finds the pane's markup that is a shade and has this tag, or null. The last return is cast
  // because a lambda with two returns needs the same type from both, and a bare nullptr would not
  // match.
  auto shows = [&](ChartCtrl* c) {
    GraphForm* f = c->GetGraphForm();
    for (auto pos = f->EnumMarkups(); pos;)
      if (auto* m = dynamic_cast<GraphMarkup*>(f->GetNextMarkup(pos)); m && m->IsShade() && m->GetTag() == tag)
        return m;
    return static_cast<GraphMarkup*>(nullptr);
  };
  std::vector<ChartCtrl*> panes = tab->Panes();
  ASSERT_EQ(2u, panes.size());
  GraphMarkup* onPrice = shows(panes[0]);
  ASSERT_NE(nullptr, onPrice);
  ASSERT_NE(nullptr, shows(panes[1]));
  answers.Push(AskAnswer::Yes);
  // The drop is given one markup but works by its tag on every pane and on the item. The markup is
  // gone from the form afterwards, so the panes are searched again and onPrice isn't used any
  // more.
  tab->On_CtrlShadesDrop(reinterpret_cast<std::uint64_t>(onPrice), 0);
  EXPECT_EQ(nullptr, shows(panes[0]));
  EXPECT_EQ(nullptr, shows(panes[1]));
  EXPECT_FALSE(shadesy.r_Desc().Exists(tag.c_str()));
  EXPECT_EQ(2u, shadesy.r_Desc().GetCount());
}

TEST_F(IntakeTest, RecalcShadesyMarksTheDetachedEntry) {
  QevmsgField item = Item(L"Recalc");
  CTabViewChartOHLCvs* tab = Open(item);
  QevmsgField shade = Other(L"$ShadeSet");
  const std::wstring path = Qevmsg_GetPath(shade);
  std::wstring gonePath = path;
  // Swaps the store's name at the front of the path and keeps the rest, so the path is well formed
  // but leads to a store that isn't attached.
  gonePath.replace(gonePath.find(L"Prices"), 6, L"Gone");
  QevmsgField shadesy = item.r_Desc().DeclareItem(L"Shadesy");
  // The entry that can't be resolved stands between two good ones, so the third being refreshed
  // shows that one failure doesn't end the pass.
  for (const std::wstring& p : {path, gonePath, path}) {
    QevmsgField e = shadesy.r_Desc().PushBack(L"E", QevmsgData(p));
    e.r_Attr().DeclareItem(L"$Shadeset");
  }
  shadesy.r_Desc().PushBack(L"Loose");  // no mark: passed over
  Reports reports;
  tab->Recalc_Shadesy(item);
  QevmsgField a = shadesy.r_Desc().GetAt(0), b = shadesy.r_Desc().GetAt(1), c = shadesy.r_Desc().GetAt(2);
  EXPECT_FALSE(a.r_Attr().Exists(L"$ERROR"));
  EXPECT_TRUE(b.r_Attr().Exists(L"$ERROR"));
  EXPECT_FALSE(c.r_Attr().Exists(L"$ERROR"));
  EXPECT_TRUE(reports.Has(L"Datastore does not exist"));
  EXPECT_TRUE(reports.Has(L"Shadeset display disabled"));
  EXPECT_TRUE(reports.Has(L"Design change, reload shades dataset?"));
  // the third was refreshed: the set's items and attributes copied in
  EXPECT_EQ(shade.r_Desc().GetCount(), c.r_Desc().GetCount());
  EXPECT_TRUE(c.r_Attr().Exists(L"$ShadeSet"));
  // The failed entry is only marked. Nothing is copied into it until its store can be reached.
  EXPECT_EQ(0u, b.r_Desc().GetCount());
  // once the store is back the mark goes
  AttachGone();
  ClearReported();
  tab->Recalc_Shadesy(item);
  EXPECT_FALSE(b.r_Attr().Exists(L"$ERROR")) << ReportedText();
  EXPECT_GT(b.r_Desc().GetCount(), 0u);
}

TEST_F(IntakeTest, ModelTradeEntryPresetFromTheBar) {
  QevmsgField item = Item(L"Model");
  CTabViewChartOHLCvs* tab = Open(item);
  ChartOHLCCtrl* pane = tab->PriceChart();
  GraphForm* form = pane->GetGraphForm();
  auto* series = dynamic_cast<GraphDSeries*>(form->SelectDSeries(L"OHLCv"));
  ASSERT_NE(nullptr, series);
  // The bar under the middle of the pane is looked up with the series' own mapping, and its date
  // and close are the values the preset must bring to the dialog.
  const int x = pane->GetClientSize().x / 2;
  GraphDSet* bar = series->Client2DSetItem(x);
  ASSERT_NE(nullptr, bar);
  // The handler takes the clicked point from two named children of the field, not from its numeric
  // arguments.
  QevmsgField data(L"");
  data.DeclareItem(L"CPointx", QevmsgData(static_cast<std::uint32_t>(x)), 1);
  data.DeclareItem(L"CPointy", QevmsgData(std::uint32_t(5)), 1);
  tab->On_CtrlModelTrade(&data, reinterpret_cast<std::uint64_t>(static_cast<ChartCtrl*>(pane)), 0);
  ASSERT_EQ(1, services.modelRuns);
  EXPECT_EQ(5, services.preset.mode);
  EXPECT_EQ(L"S0", services.preset.code);
  EXPECT_EQ(tab->m_strStockName, services.preset.description);
  EXPECT_DOUBLE_EQ(bar->date, services.preset.date);
  EXPECT_DOUBLE_EQ(bar->close, services.preset.unitPrice);
  // The dialog is given the pane's "MarkupModels" settings node, already marked, so it has a place
  // to work on even though no model was loaded before.
  EXPECT_TRUE(services.modelNode.r_Attr().Exists(L"$MarkupModels"));
  EXPECT_STREQ(L"MarkupModels", services.modelNode.c_name());
}

// --- advisor runs -----------------------------------------------------------------------------------------------

TEST_F(IntakeTest, AdvisorRunsWithTheFakeRunner) {
  QevmsgField item = Item(L"Advisor");
  // Set before the tab opens, so the run command has a script to find.
  item.r_Attr().DeclareItem(L"EA1", QevmsgData(script));
  CTabViewChartOHLCvs* tab = Open(item);
  bool enabled = false, checked = false;
  tab->ResolveCustomTAs();
  // elevated or without the runner the run commands are disabled
  for (auto [installed, elevated, want] : {std::tuple{1, false, true}, {0, false, false}, {1, true, false}}) {
    services.installed = installed;
    services.elevated = elevated;
    tab->OnUpdateChartCommand(charts::kCmdAdvisorRun, enabled, checked);
    EXPECT_EQ(want, enabled) << installed << elevated;
    EXPECT_FALSE(checked);
  }
  services.elevated = false;
  services.installed = 1;

  // The first run happens within the command, so the checks follow without pumping. The flag read
  // 1 inside the runner and must be back at 0 afterwards, since other work is held back while it
  // is set.
  tab->OnChartCommand(charts::kCmdAdvisorRun);
  ASSERT_EQ(1u, services.runs.size());
  EXPECT_EQ("print('advisor')\n", services.runs[0]);
  EXPECT_EQ(1, services.runningSeen[0]);
  EXPECT_EQ(0, CStackView::AdvisorRunning());
  EXPECT_TRUE(tab->AdvisorLoaded());
  EXPECT_EQ(1, tab->AdvisorRuns());
  tab->OnUpdateChartCommand(charts::kCmdAdvisorStop, enabled, checked);
  EXPECT_TRUE(enabled && checked);
  EXPECT_EQ(0u, tab->ReplaySink());  // the replay cursor is off

  // run again while loaded: stopped, then loaded afresh
  std::ofstream((tmp / "advisor.pya").string()) << "print('second')\n";
  tab->OnChartCommand(charts::kCmdAdvisorRun);
  // With a script already loaded the run is posted and not made at once, hence the wait. The new
  // text shows that the file is read again, and the count of runs is 1 because loading starts it
  // over.
  ASSERT_TRUE(PumpFor([&] { return services.runs.size() == 2; }));
  EXPECT_EQ("print('second')\n", services.runs[1]);
  EXPECT_EQ(1, tab->AdvisorRuns());

  // the replay registration: only while loaded with the cursor on
  tab->OnChartCommand(charts::kCmdReplay);
  ASSERT_EQ(3u, services.runs.size());  // switching the cursor runs again
  EXPECT_EQ(tab->StackSink(), tab->ReplaySink());
  // The value names the sender. 777 is not this tab's sink, so the notice causes a run; with the
  // tab's own sink as the value the notice is ignored, otherwise a tab would keep answering
  // itself.
  PostZypmsgSink(tab->StackSink(), charts::kSnkReplay, nullptr, 777, 0);
  EXPECT_TRUE(PumpFor([&] { return services.runs.size() == 4; }));
  PostZypmsgSink(tab->StackSink(), charts::kSnkReplay, nullptr, tab->StackSink(), 0);  // its own
  Drain();
  EXPECT_EQ(4u, services.runs.size());

  // data changes: marked, run once when the tab has painted; a run's own changes mark nothing
  Drain();
  EXPECT_FALSE(tab->DataChangeMark());  // what the runs recalculated is no change
  EXPECT_EQ(4u, services.runs.size());
  // A notice alone isn't enough: the tab compares the data and finds it unchanged, so there is
  // neither a mark nor a run.
  for (int i = 0; i < 3; ++i) PostZypmsgSink(tab->StackSink(), charts::kSnkDataChanged, nullptr, 1, 0);
  Drain();
  EXPECT_FALSE(tab->DataChangeMark());  // the same data
  GraphOHLCvsDSet* set = tab->Stack().GetOHLCvsDSet();
  ASSERT_NE(nullptr, set);
  const OHLCvsDSet* last = set->GetOHLCvsDataset()->GetTail();
  // One day after the last bar, with open 10, high 11, low 9 and close 10.5, so the data really
  // differs. The three notices that follow lead to a single run, from 4 to 5, because the mark is
  // acted on once, when the tab paints.
  set->AppendOHLCvsDSet(last->date + 1, L'D', 10, 11, 9, 10.5, 1000, 0, 0);  // a new bar
  for (int i = 0; i < 3; ++i) PostZypmsgSink(tab->StackSink(), charts::kSnkDataChanged, nullptr, 1, 0);
  tab->Refresh();
  EXPECT_TRUE(PumpFor([&] { return services.runs.size() == 5; }));  // the tab painted
  Drain();
  PostZypmsgSink(tab->StackSink(), charts::kSnkDataChanged, nullptr, 9, 0);
  Drain();
  EXPECT_EQ(5u, services.runs.size());
  EXPECT_FALSE(tab->DataChangeMark());
  // Sends a data notice from inside the run, as a script that changes the data would. Were it
  // taken as a change, each run would bring about the next one.
  services.during = [&] { PostZypmsgSink(tab->StackSink(), charts::kSnkDataChanged, nullptr, 1, 0); };
  PostZypmsgSink(tab->StackSink(), charts::kSnkReplay, nullptr, 777, 0);
  EXPECT_TRUE(PumpFor([&] { return services.runs.size() == 6; }));
  Drain();
  EXPECT_FALSE(tab->DataChangeMark());
  // Taken off again, or the later runs would send the notice too and disturb their counts.
  services.during = nullptr;
  // the refresh runs it again
  tab->OnChartCommand(charts::kCmdRefresh);
  EXPECT_EQ(7u, services.runs.size());

  // a failing run clears the running flag and counts nothing
  services.fail = true;
  Reports reports;
  // The two counts part here: services.runs grows to 8 because the runner was called, while
  // AdvisorRuns keeps its value because it counts only runs that succeeded.
  const int runs = tab->AdvisorRuns();
  PostZypmsgSink(tab->StackSink(), charts::kSnkReplay, nullptr, 777, 0);
  EXPECT_TRUE(PumpFor([&] { return services.runs.size() == 8; }));
  EXPECT_EQ(0, CStackView::AdvisorRunning());
  EXPECT_EQ(runs, tab->AdvisorRuns());
  EXPECT_TRUE(reports.Has(L"boom"));
  services.fail = false;

  // stop: unloaded, the registration withdrawn
  tab->OnChartCommand(charts::kCmdAdvisorStop);
  EXPECT_FALSE(tab->AdvisorLoaded());
  EXPECT_EQ(0u, tab->ReplaySink());
  // The same kinds of notice that were sent while the script was loaded; after the stop not one of
  // them may reach the runner.
  PostZypmsgSink(tab->StackSink(), charts::kSnkReplay, nullptr, 777, 0);
  PostZypmsgSink(tab->StackSink(), charts::kSnkDataChanged, nullptr, 1, 0);
  PostZypmsgSink(tab->StackSink(), charts::kSnkDataChanged, nullptr, 9, 0);
  Drain();
  EXPECT_EQ(8u, services.runs.size());
  tab->OnChartCommand(charts::kCmdReplay);  // the cursor off again
  EXPECT_EQ(8u, services.runs.size());

  // a script larger than the loader takes is not run
  std::ofstream((tmp / "advisor.pya").string()) << std::string(200001, '#');
  tab->OnChartCommand(charts::kCmdAdvisorRun);
  EXPECT_EQ(8u, services.runs.size());
  EXPECT_FALSE(tab->AdvisorLoaded());
}

TEST_F(IntakeTest, AdvisorMessagesAndTheUnconfirmedMark) {
  QevmsgField item = Item(L"Messages");
  CTabViewChartOHLCvs* tab = Open(item);
  QevmsgField root(*workspace);
  QevmsgField entry = root.r_Desc().PushBack(L"Script", QevmsgData(script));
  // With false the entry is taken as the chart's own script: its data, the file path, is written
  // to "EA1" of the item, and the run follows once the messages are pumped.
  tab->OnRunAdvisorMessage(false, workspace.get(), entry.GetZypos());
  EXPECT_EQ(script, item.r_Attr().SelectItem(L"EA1").c_wstr());
  ASSERT_TRUE(PumpFor([&] { return services.runs.size() == 1; }));
  PostMessage(tab->GetSafeHwnd(), appmsg::kRunGlobalAdvisor, static_cast<WPARAM>(storeid::Of(workspace.get())),
              static_cast<LPARAM>(entry.GetZypos()));
  ASSERT_TRUE(PumpFor([&] { return services.runs.size() == 2; }));
  // The global script is kept in the workspace's configuration and not on the chart item, so it is
  // shared beyond this chart.
  EXPECT_EQ(script, root.r_Attr().SelectItem(L"Config").r_Attr().SelectItem(L"EAdvisorGlobal").c_wstr());
  EXPECT_EQ(script, tab->m_strGlobalAdvisor);
  // Unloads first, so that the next command is a fresh start that has to pass the question.
  tab->OnChartCommand(charts::kCmdAdvisorStop);

  // an item that came from elsewhere asks before its script first runs
  item.r_Attr().DeclareItem(L"$EAUnconfirmed");
  answers.Push(AskAnswer::No);
  tab->OnChartCommand(charts::kCmdAdvisorRun);
  EXPECT_EQ(2u, services.runs.size());
  ASSERT_EQ(1u, answers.Asked().size());
  EXPECT_NE(std::wstring::npos, LastAsked().text.find(script));
  // After No the mark must stay, so the next attempt asks again. Only Yes removes it, and from
  // then on the script runs without a question.
  EXPECT_TRUE(item.r_Attr().Exists(L"$EAUnconfirmed"));
  answers.Push(AskAnswer::Yes);
  tab->OnChartCommand(charts::kCmdAdvisorRun);
  EXPECT_EQ(3u, services.runs.size());
  EXPECT_FALSE(item.r_Attr().Exists(L"$EAUnconfirmed"));
  tab->OnChartCommand(charts::kCmdAdvisorStop);
  tab->OnChartCommand(charts::kCmdAdvisorRun);  // asked once only
  EXPECT_EQ(4u, services.runs.size());
  EXPECT_EQ(2u, answers.Asked().size());
}

// The data set's dialog saves and the store announces the set: an open chart reads its references
// again (the browser tab's entries and the chart's buttons open the new address), and a chart
// moved to another set no longer hears the old one.
TEST_F(IntakeTest, AnOpenChartSeesItsDataSetsReferencesChange) {
  QevmsgField item = Item(L"Refs");
  QevmsgField dset(store->Zypos2Object(generated.sets[0]));
  dset.r_Attr().DeclareItem(L"StockHPageURL", QevmsgData(L"https://old.example/<stockcode>"), 1);
  CTabViewChartOHLCvs* tab = Open(item);
  const std::wstring code = tab->m_strStockCode;
  ASSERT_FALSE(code.empty());
  const int home = webtab::RefIndexOfCommand(charts::kCmdWebHome), ref4 = webtab::RefIndexOfCommand(charts::kCmdWebRef4);
  EXPECT_EQ(L"https://old.example/" + code, webtab::RefCommandAddress(tab, home));
  dset.r_Attr().DeclareItem(L"StockHPageURL", QevmsgData(L"https://new.example/?s=<STOCKCODE>"), 1);
  dset.r_Attr().DeclareItem(L"StockStat2URL", QevmsgData(L"https://stat.example/<stockcode>"), 1);
  // Returns 1 because the open chart listens to this set. After the chart has moved on, the same
  // call for the old set returns 0, and the new set gives 1.
  EXPECT_EQ(1, store->TriggerUPDATE(dset));
  // The notice travels through the message layer, so the new address shows only after pumping.
  EXPECT_TRUE(PumpFor([&] { return webtab::RefCommandAddress(tab, home) == L"https://new.example/?s=" + code; }))
      << plat::to_utf8(webtab::RefCommandAddress(tab, home));
  EXPECT_EQ(L"https://stat.example/" + code, webtab::RefCommandAddress(tab, ref4));
  EXPECT_TRUE(webtab::RefCommandUpdate(tab, ref4).enabled);
  // The caption is the address without its scheme and with the placeholder left as written; only
  // the address that gets opened has the code filled in.
  EXPECT_EQ(L"stat.example/<stockcode>", webtab::RefCommandUpdate(tab, ref4).text);
  services.opened.clear();
  tab->OnChartCommand(charts::kCmdWebHome);
  tab->OnChartCommand(charts::kCmdWebRef4);
  EXPECT_EQ((std::vector<std::wstring>{L"https://new.example/?s=" + code, L"https://stat.example/" + code}), services.opened);
  // posted another set, the chart watches that one only
  QevmsgField other(store->Zypos2Object(generated.sets[1]));
  tab->OnAppOHLCvsPost2Chart(store, generated.sets[1]);
  EXPECT_EQ(0, store->TriggerUPDATE(dset));
  EXPECT_EQ(1, store->TriggerUPDATE(other));
  Drain();
}

TEST_F(IntakeTest, EnvironmentWebAndAiAddresses) {
  QevmsgField item = Item(L"Web");
  QevmsgField dset(store->Zypos2Object(generated.sets[0]));
  // The ampersand is there to show the encoding: left as it is, it would start a new parameter in
  // the AI address.
  dset.r_Attr().DeclareItem(L"ExchangeCode", QevmsgData(L"A&X"), 1);
  dset.r_Attr().DeclareItem(L"StockHPageURL", QevmsgData(L"https://home.example/<stockcode>"), 1);
  dset.r_Attr().DeclareItem(L"StockBlog1URL", QevmsgData(L"https://blog.example/<StockCode>"), 1);
  CTabViewChartOHLCvs* tab = Open(item);
  // Overrides the code directly on the tab, so the addresses below must be filled from the tab's
  // current code: "S&0" becomes "S%260".
  tab->m_strStockCode = L"S&0";
  Reports reports;
  EXPECT_EQ(tab->PeriodUnits(), tab->PYCB_GetEnvar_i(L"punits"));
  // Names are matched without regard to case. An unknown name gives 0 and two reports, so a 0
  // alone does not tell a caller whether the variable exists.
  EXPECT_EQ(tab->PYCB_GetPaintEoD(), tab->PYCB_GetEnvar_i(L"PAINTEOD"));
  EXPECT_EQ(0, tab->PYCB_GetEnvar_i(L"Other"));
  EXPECT_TRUE(reports.Has(L"Unknown environmental variable=Other"));
  EXPECT_TRUE(reports.Has(L"Only'Punits' observed at this level"));

  bool enabled = false, checked = false;
  tab->OnUpdateChartCommand(charts::kCmdWebRef2, enabled, checked);
  // Nothing was stored for the second reference, so its command is disabled and its caption falls
  // back to the default text.
  EXPECT_FALSE(enabled);
  EXPECT_EQ(L"Webref #2", tab->WebRefText(charts::kCmdWebRef2));
  EXPECT_EQ(tab->m_webRefs[2].second, tab->WebRefText(charts::kCmdWebRef1));
  EXPECT_FALSE(tab->m_webRefs[2].second.empty());
  tab->OnUpdateChartCommand(charts::kCmdWebRef1, enabled, checked);
  EXPECT_TRUE(enabled);
  // the state the frame shows is the row's on the tab: the caption is the site's name, or the default
  for (unsigned id : {charts::kCmdWebRef1, charts::kCmdWebRef2}) {
    const cmdreg::Row* row = cmdreg::Find(cmdreg::Scope::ChartTab, id);
    ASSERT_NE(nullptr, row);
    cmdreg::State state;
    ASSERT_TRUE(row->handler.StateOn(static_cast<CStackView&>(*tab), id, state));
    ASSERT_TRUE(state.text);
    EXPECT_EQ(tab->WebRefText(id), *state.text);
  }
  // Still null, because neither updating the commands nor reading captions counts as opening an
  // address.
  EXPECT_EQ(nullptr, g_pLastWebAddressView);
  EXPECT_FALSE(tab->TakeWebTabAsk());
  tab->OnChartCommand(charts::kCmdWebHome);
  EXPECT_EQ(tab, g_pLastWebAddressView);
  // the browser tab the address opens in offers this chart's references, filled with its code;
  // one tab takes it
  EXPECT_TRUE(tab->TakeWebTabAsk());
  EXPECT_FALSE(tab->TakeWebTabAsk());
  // The browser tab knows the chart only through this interface. The pointer can outlive the
  // chart, so IsLive is the check to make before it is used.
  const IWebRefOrigin* origin = tab;
  ASSERT_TRUE(IWebRefOrigin::IsLive(origin));
  const int home = webtab::RefIndexOfCommand(charts::kCmdWebHome), ref1 = webtab::RefIndexOfCommand(charts::kCmdWebRef1),
            ref2 = webtab::RefIndexOfCommand(charts::kCmdWebRef2);
  EXPECT_EQ(L"https://home.example/S%260", webtab::RefCommandAddress(origin, home));
  EXPECT_EQ(L"https://blog.example/S%260", webtab::RefCommandAddress(origin, ref1));
  EXPECT_EQ(tab->WebRefText(charts::kCmdWebRef1), webtab::RefCommandUpdate(origin, ref1).text);
  EXPECT_TRUE(webtab::RefCommandUpdate(origin, ref1).enabled);
  EXPECT_FALSE(webtab::RefCommandUpdate(origin, ref2).enabled);
  EXPECT_EQ(L"", webtab::RefCommandAddress(origin, ref2));
  tab->OnChartCommand(charts::kCmdWebRef1);
  tab->OnChartCommand(charts::kCmdWebRef2);  // empty: nothing
  EXPECT_EQ((std::vector<std::wstring>{L"https://home.example/S%260", L"https://blog.example/S%260"}),
            services.opened);

  // the AI test: a flag opens the substituted template, 0 closes the browser tabs
  services.opened.clear();
  QevmsgField t(L"T", QevmsgData(L"https://ai.example/?q=<stockcode>+<exchange>", hvx::kWText2));
  tab->On_TestAiURL(&t, 1, 0);
  // Both placeholders are filled and encoded, "S&0" to "S%260" and "A&X" to "A%26X", while the
  // plus sign between them belongs to the template and stays.
  EXPECT_EQ((std::vector<std::wstring>{L"https://ai.example/?q=S%260+A%26X"}), services.opened);
  tab->On_TestAiURL(&t, 0, 0);
  EXPECT_EQ(std::vector<std::uint32_t>{appmsg::kCloseBrowserTabs}, shell.posted);
  // the manage dialog hears its tests only while it runs
  tab->OnChartCommand(charts::kCmdAiManage);
  EXPECT_EQ(L"Ai URL's - Chart context based Ai URL's", services.title);
  EXPECT_EQ(1, services.testDuring);
  // Two addresses by now: the one from the direct call above and the one the dialog's test posted,
  // which is opened only when the messages are pumped.
  EXPECT_TRUE(PumpFor([&] { return services.opened.size() == 2; }));
  // The dialog has closed and its registration is withdrawn, so the post finds nobody listening
  // and returns 0.
  EXPECT_EQ(0, PostZypmsgSink(tab->StackSink(), charts::kSnkAiTest, nullptr, t, 1, 0));

  // the menus: choosing an entry selects and opens it
  QevmsgField root(*workspace);
  QevmsgField repo = root.r_Attr().DeclareItem(L"CManageAiURLsDlg").DeclareItem(L"AiURLs");
  // Removes any entries already there, so that the first menu command is sure to mean "Ask".
  repo.r_Desc().Truncate();
  repo.r_Desc().PushBack(L"Ask").r_Attr().DeclareItem(L"AiURL", QevmsgData(L"https://ai.example/<stockcode>"));
  // Showing the menu is what ties the command ids to the entries. Without this step the command
  // has no entry to act on, as the global menu at the end shows.
  tab->OnBeforeShowRibbonItemMenu(charts::kCmdAiLocalMenu);
  services.opened.clear();
  tab->OnChartCommand(charts::kCmdAiLocalFirst);
  EXPECT_TRUE(PumpFor([&] { return services.opened.size() == 1; }));
  EXPECT_EQ(L"https://ai.example/S%260", services.opened[0]);
  tab->OnUpdateChartCommand(charts::kCmdAiLocalFirst, enabled, checked);
  EXPECT_TRUE(enabled && checked);
  // the global menu, never built, takes nothing
  tab->OnChartCommand(charts::kCmdAiGlobalFirst);
  Drain();
  EXPECT_EQ(0u, tab->AiSelectedGlobalID());
}
