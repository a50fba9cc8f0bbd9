// The scanner tab under a display, in the real main frame over a generated data store: the
// automatic run to "[Scan Completed]" with the expected rows, Pause and Rewind, a close during the
// run taking effect at the next tick, and a dropped ".pys" file rewinding the scan.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <wx/aui/auibook.h>
#include <wx/docview.h>
#include <wx/listctrl.h>

#include "app/datastore/generator.h"
#include "app/datastore/qvstore.h"
#include "app/scripting/scanviewwx.h"
#include "app/scripting/zymodules.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/tests/templatehost.h"
#include "halvex/testing/eventlog.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/testing/wxtest.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

bool NotElevated() { return false; }
std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }

void Shot(const char* name) {
  const char* dir = std::getenv("VANTELO_SHOT_DIR");
  if (!dir) return;
  for (int i = 0; i < 20; ++i) PumpOnce();
  const std::string cmd = std::string("import -window root '") + dir + "/" + name + ".png'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

struct Host : TemplateTabHost {
  Host() : TemplateTabHost(&RegisterScanTemplate, {11}) {}
};

const char* kScript = R"PY(
import ZyView, ZyScanner as Z, ZyChart, ZySeries
h = ZyView.OpenCScanner(ZyView.Open("This"))
Z.Prerequisites(h, "OHLCv")
p = ZyChart.DSeriesOpen(Z.ChartOpen(h, "OHLCv"), "OHLCv")
Z.FastForward(h)
Z.Step(h, 5, -19)
closes = [ZySeries.GetValue_d(p, "Close", 5, i) for i in range(20)]
sma = sum(closes) / 20
if closes[-1] > sma:
    Z.Setenvar_s(h, "Comments", "close %.2f above its 20-day average %.2f" % (closes[-1], sma))
    Z.ES_Selected(h, 1)
)PY";

class ScanGui : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 1);
    ZyScripting_RegisterModules(&NotElevated);
    tmp = fs::temp_directory_path() / ("scangui80-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
    StartupZypmsg(64);
    CTavrinApp::RegisterClipboardFormats();
    CTavrinApp::m_pWSpaceMgr = ZypmsgMgr::Factory(tmp / "ws.Kelmws", 2, 2024, 0);
    ASSERT_NE(CTavrinApp::GetZypconfig(tmp / "Vantelo.Zypconfig", tmp / "Tavrin.Zypconfig"), nullptr);
    frame = new CMainFrame;
    ASSERT_TRUE(frame->Create(asker));
    frame->SetSize(1400, 900);
    frame->Show();
    PumpOnce();
    core = std::make_unique<QVStoreCore>(asker);
    core->NewQVStoreMgr(tmp / "Market");
    qvs::GeneratorOptions o;
    o.countries = 1;
    o.marketsPerCountry = 2;
    o.folderDepth = 1;
    o.sets = 24;
    o.months = 6;
    o.years = 0;
    qvs::GenerateQVStore(*core, o);
    core->SaveAttachmentMgr();
    std::ofstream(tmp / "sma20.pys") << kScript;
    QevmsgField ws(*CTavrinApp::m_pWSpaceMgr);
    item.Seat(ws.r_Desc().PushBack(L"Above SMA20"));
    const std::wstring folder = L"." + std::wstring(core->Store()->GetRootname()) + L".Country0";
    item.r_Attr().DeclareItem(L"DatasetFolder", QevmsgData(folder.c_str(), hvx::kWText2));
    item.r_Attr().DeclareItem(L"Description", QevmsgData(L"Daily close above its 20-day average", hvx::kWText2));
    item.r_Attr().DeclareItem(L"EAdvisorFile", QevmsgData(W(tmp / "sma20.pys").c_str(), hvx::kWText2));
  }
  void TearDown() override {
    host.reset();
    if (frame) frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    core.reset();
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
    fs::remove_all(tmp);
  }
  CWSAdvisorScanViewWx* Open() {
    EXPECT_TRUE(HandleTabRequest(*host, WM_REQ_ADVISORSCANVIEW, reinterpret_cast<WPARAM>(CTavrinApp::m_pWSpaceMgr),
                                 static_cast<LPARAM>(item.GetZypos())));
    std::vector<ITabView*> v = AllTabViews();
    return v.size() == 1 ? dynamic_cast<CWSAdvisorScanViewWx*>(v[0]) : nullptr;
  }
  static bool Completed(CWSAdvisorScanViewWx* view) {
    const std::wstring s = view->StatusText();
    return s.size() > 16 && s.substr(s.size() - 16) == L"[Scan Completed]";
  }

  fs::path tmp;
  ScriptedAsker asker;
  CMainFrame* frame = nullptr;
  std::unique_ptr<QVStoreCore> core;
  QevmsgField item;
  std::unique_ptr<Host> host = std::make_unique<Host>();
  hvxtest::EventLog events;
};

TEST_F(ScanGui, TheAutomaticRunListsTheSelectedStocksAndRewindsOnADroppedScript) {
  CWSAdvisorScanViewWx* view = Open();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->Engine()->LastResult(), 0);
  EXPECT_EQ(frame->GetTabs()->GetPageText(0), "Above SMA20");
  view->RunCommand(ID_BTN_SCAN_AUTO);
  ASSERT_TRUE(PumpUntil([&] { return Completed(view); }));
  EXPECT_EQ(view->Engine()->ScannedCount(), 24);
  const long rows = view->List()->GetItemCount();
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 24);
  EXPECT_EQ(rows, view->Engine()->SelectedCount());
  EXPECT_EQ(view->List()->GetItemText(0, 0), wxString(view->Engine()->Rows()[0].cells[0]));
  EXPECT_TRUE(view->List()->GetItemText(0, view->List()->GetColumnCount() - 1).StartsWith("close "));
  view->Frame()->UpdateStatus();
  EXPECT_EQ(view->Frame()->StatusBar()->GetStatusText(1), wxString::Format("Sel %i ", static_cast<int>(rows)));
  view->List()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  for (const std::wstring& t : events.texts) ADD_FAILURE() << plat::to_utf8(t);
  Shot("scan-results");

  // Pause stops the automatic run; Rewind empties the list
  view->RunCommand(ID_BTN_SCAN_REWIND);
  EXPECT_EQ(view->List()->GetItemCount(), 0);
  view->Engine()->OnRunAuto(0);
  EXPECT_EQ(view->Engine()->LastResult(), 1);
  view->RunCommand(ID_BTN_SCAN_PAUSE);
  EXPECT_TRUE(view->Engine()->RunState() & kScanPaused);
  for (int i = 0; i < 10; ++i) PumpOnce();
  EXPECT_EQ(view->Engine()->LastResult(), 1);

  // a dropped script file rewinds the scan onto it
  std::ofstream(tmp / "all.pys") << "import ZyView, ZyScanner as Z\nZ.ES_Selected(ZyView.OpenCScanner(ZyView.Open('This')), 1)\n";
  EXPECT_FALSE(view->DropFiles({W(tmp / "notes.txt")}));
  EXPECT_TRUE(view->DropFiles({W(tmp / "notes.txt"), W(tmp / "all.pys")}));
  ASSERT_TRUE(PumpUntil([&] { return view->Engine()->ScannedCount() == 0 && view->Engine()->LastResult() == 0; }));
  EXPECT_EQ(view->Engine()->Doc().ScanScriptFile(), W(tmp / "all.pys"));
  view->RunCommand(ID_BTN_SCAN_AUTO);
  ASSERT_TRUE(PumpUntil([&] { return Completed(view); }));
  EXPECT_EQ(view->List()->GetItemCount(), 24);
}

TEST_F(ScanGui, ClosingDuringTheAutomaticRunClosesAtTheNextTick) {
  CWSAdvisorScanViewWx* view = Open();
  ASSERT_NE(view, nullptr);
  view->Engine()->OnRunAuto(0);  // the run is on, one set done
  ASSERT_TRUE(view->Engine()->RunState() & kScanAuto);
  EXPECT_FALSE(view->Frame()->CloseTab());
  EXPECT_EQ(frame->GetTabs()->GetPageCount(), 1u);
  EXPECT_TRUE(PumpUntil([&] { return frame->GetTabs()->GetPageCount() == 0; }));
}

}  // namespace
