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
#include "app/scripting/scanrows.h"
#include "app/scripting/scanviewwx.h"
#include "app/scripting/tests/zyfixture.h"
#include "app/scripting/zymodules.h"
#include "app/shell/commands.h"
#include "app/shell/framecommands.h"
#include "app/program/framepanes.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/tests/templatehost.h"
#include "app/workspace/wschartsdialogs.h"
#include "halvex/testing/eventlog.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/testing/wxtest.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uicontrols/ribbondatepicker.h"

namespace fs = std::filesystem;

// The scanner's rows, added as the program's start adds them: the frame's Scan page is built from
// them.
const bool kScanRows = (scanrows::AddScanRows(), true);

namespace {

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
    ZySeries.Setenvar_s(p, "Summary", "%+.1f%%" % (100 * (closes[-1] / sma - 1)))
    Z.ES_Selected(h, 1)
)PY";

class ScanGui : public ::testing::Test {
 protected:
  void SetUp() override {
    zytest::RegisterModules();
    tmp = fs::temp_directory_path() / ("scangui80-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
    StartupZypmsg(64);
    CTavrinApp::RegisterClipboardFormats();
    CTavrinApp::m_workspace.store = ZypmsgMgr::Factory(tmp / "ws.Kelmws", 2, 2024, 0);
    ASSERT_NE(CTavrinApp::GetZypconfig(tmp / "Vantelo.Zypconfig", tmp / "Tavrin.Zypconfig"), nullptr);
    InstallFramePanes();
    frame = new CMainFrame;
    ASSERT_TRUE(frame->Create(asker));
    frame->SetSize(1400, 900);
    frame->Show();
    PumpOnce();
    core = std::make_unique<QVStoreCore>(asker, CTavrinApp::m_workspace);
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
    QevmsgField ws(*CTavrinApp::m_workspace.store);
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
    EXPECT_TRUE(HandleTabRequest(*host, appmsg::kAdvisorScan, static_cast<WPARAM>(storeid::Of(CTavrinApp::m_workspace.store)),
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
  auto* doc = dynamic_cast<CWSAdvisorScanDocWx*>(view->GetDocument());
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(doc->IsModified());
  std::ofstream(tmp / "all.pys") << "import ZyView, ZyScanner as Z\nZ.ES_Selected(ZyView.OpenCScanner(ZyView.Open('This')), 1)\n";
  EXPECT_FALSE(view->DropFiles({W(tmp / "notes.txt")}));
  EXPECT_TRUE(view->DropFiles({W(tmp / "notes.txt"), W(tmp / "all.pys")}));
  ASSERT_TRUE(PumpUntil([&] { return view->Engine()->ScannedCount() == 0 && view->Engine()->LastResult() == 0; }));
  EXPECT_EQ(view->Engine()->Doc().ScanScriptFile(), W(tmp / "all.pys"));
  // the scanner's item changed: the document framework sees it until the workspace is saved
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(doc->HasWorkspaceChanges());
  doc->WorkspaceSaved();
  EXPECT_FALSE(doc->IsModified());
  view->RunCommand(ID_BTN_SCAN_AUTO);
  ASSERT_TRUE(PumpUntil([&] { return Completed(view); }));
  EXPECT_EQ(view->List()->GetItemCount(), 24);

  // a dragged price data set changes nothing; a dragged store folder rewinds the scan onto it
  const std::wstring country = view->Engine()->DatasetFolder();
  EXPECT_TRUE(view->DropStorePath(513, country + L".Market0.S0"));
  EXPECT_EQ(view->Engine()->DatasetFolder(), country);
  EXPECT_EQ(view->List()->GetItemCount(), 24);
  EXPECT_FALSE(view->DropStorePath(514, country));
  EXPECT_TRUE(view->DropStorePath(515, country + L".Market1"));
  ASSERT_TRUE(PumpUntil([&] { return view->List()->GetItemCount() == 0 && view->Engine()->LastResult() == 0; }));
  EXPECT_EQ(view->Engine()->DatasetFolder(), country + L".Market1");
  view->RunCommand(ID_BTN_SCAN_AUTO);
  ASSERT_TRUE(PumpUntil([&] { return Completed(view); }));
  EXPECT_GT(view->List()->GetItemCount(), 0);
  EXPECT_LT(view->List()->GetItemCount(), 24);
}

TEST_F(ScanGui, TheAutomaticRunsSlicesFollowEachOtherWithoutWaitingForTheTimer) {
  CWSAdvisorScanViewWx* view = Open();
  ASSERT_NE(view, nullptr);
  view->Engine()->SetAutoTickMs(0);  // a set a slice: the idle handling must run every slice after the first
  view->RunCommand(ID_BTN_SCAN_AUTO);
  ASSERT_LT(view->Engine()->ScannedCount(), 24) << "one slice scanned every set: nothing to show here";
  // only idle handling runs here, never the timer: the run must still end
  {
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    for (int i = 0; i < 100000 && !Completed(view); ++i) wxTheApp->ProcessIdle();
  }
  EXPECT_TRUE(Completed(view)) << plat::to_utf8(view->StatusText());
  EXPECT_EQ(view->Engine()->ScannedCount(), 24);
  EXPECT_EQ(view->List()->GetItemCount(), view->Engine()->SelectedCount());
  // the status bar shows the end, though it is no longer painted for every set
  EXPECT_EQ(view->Frame()->StatusBar()->GetStatusText(1),
            wxString::Format("Sel %i ", static_cast<int>(view->Engine()->SelectedCount())));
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

// The scanner dialog as the user would fill it: a new description, OK.
struct DescribingDialogs : WSChartsDialogs {
  int Run(Dialog dialog, QevmsgField&, QevmsgField& item, const std::wstring&, const std::vector<ZypmsgMgr*>&,
          wxWindow*) override {
    ++runs;
    if (dialog != Dialog::EAdvisorScan) return 2;
    item.r_Attr().DeclareItem(L"Description", QevmsgData(L"Configured again", hvx::kWText2), 1);
    return 1;
  }
  int runs = 0;
};

// A command as the ribbon sends it, and its state as the ribbon asks for it.
void Command(CMainFrame* frame, unsigned id) {
  wxCommandEvent e(wxEVT_MENU, CommandWxId(id));
  frame->ProcessWindowEvent(e);
}
wxUpdateUIEvent State(CMainFrame* frame, unsigned id) {
  wxUpdateUIEvent e(CommandWxId(id));
  frame->ProcessWindowEvent(e);
  return e;
}

TEST_F(ScanGui, TheScanPageDrivesTheActiveScanner) {
  CWSAdvisorScanViewWx* view = Open();
  ASSERT_NE(view, nullptr);
  view->Activate(true);
  ASSERT_TRUE(PumpUntil([&] { return frame->IsContextCategoryShown(framecmd::kCtxScriptScan); }));
  auto* picker = frame->RibbonDatePicker(ID_EDT_SCAN_REFDATE);
  ASSERT_NE(picker, nullptr);
  // the page's states follow the scanner's
  EXPECT_TRUE(State(frame, ID_SCAN_PERIOD_DAILY).GetChecked());
  EXPECT_FALSE(State(frame, ID_SCAN_PERIOD_DAILY - 1).GetChecked());
  EXPECT_TRUE(State(frame, ID_BTN_SCAN_STEP).GetEnabled());
  EXPECT_FALSE(State(frame, ID_SCAN_VIEW_CHART).GetEnabled());
  EXPECT_TRUE(State(frame, ID_BTN_REFDATE_TODAY).GetChecked());
  EXPECT_EQ(frame->RibbonEdit(ID_SPIN_LBPERIODS)->GetValue(), "6");
  // period, look-back (C rules) and reference date from the page
  Command(frame, ID_SCAN_PERIOD_DAILY - 1);
  EXPECT_EQ(view->Engine()->PeriodUnits(), 4);
  frame->RibbonEdit(ID_SPIN_LBPERIODS)->ChangeValue("010");
  Command(frame, ID_SPIN_LBPERIODS);
  EXPECT_EQ(view->Engine()->LBPeriods(), 8);
  Command(frame, ID_BTN_REFDATE_TODAY);
  EXPECT_FALSE(view->Engine()->RefDateToday());
  State(frame, ID_BTN_REFDATE_TODAY);
  EXPECT_FALSE(picker->IsDisabled());
  picker->SetDate(plat::OleDateTime(45000.0));
  Command(frame, ID_EDT_SCAN_REFDATE);
  EXPECT_EQ(view->Engine()->RefDate(), 45000.0);
  EXPECT_EQ(view->Engine()->ScanDATE(), 45000.0);
  // a step fixes the settings: the page's settings go grey, the picker too
  Command(frame, ID_BTN_SCAN_STEP);
  EXPECT_EQ(view->Engine()->ScannedCount(), 1);
  EXPECT_FALSE(State(frame, ID_SCAN_PERIOD_DAILY).GetEnabled());
  State(frame, ID_BTN_REFDATE_TODAY);
  EXPECT_TRUE(picker->IsDisabled());
  view->Engine()->OnRunAuto(0);  // one set: the run stays on
  EXPECT_TRUE(State(frame, ID_BTN_SCAN_AUTO).GetChecked());
  Command(frame, ID_BTN_SCAN_PAUSE);
  EXPECT_TRUE(State(frame, ID_BTN_SCAN_PAUSE).GetChecked());
  EXPECT_FALSE(State(frame, ID_BTN_SCAN_AUTO).GetChecked());
  for (const std::wstring& t : events.texts) ADD_FAILURE() << plat::to_utf8(t);
}

TEST_F(ScanGui, ConfigurePropertiesAndColumnWidths) {
  DescribingDialogs dialogs;
  SetWSChartsDialogs(&dialogs);
  CWSAdvisorScanViewWx* view = Open();
  ASSERT_NE(view, nullptr);
  view->Activate(true);
  Command(frame, ID_BTN_SCAN_STEP);
  ASSERT_EQ(view->Engine()->ScannedCount(), 1);
  // Configure Scanner: the dialog's OK rewinds and reads the item again
  Command(frame, ID_SCAN_CONFIGURE);
  EXPECT_EQ(dialogs.runs, 1);
  ASSERT_TRUE(PumpUntil([&] { return view->Engine()->Legend().description == L"Configured again"; }));
  EXPECT_EQ(view->Engine()->ScannedCount(), 0);
  SetWSChartsDialogs(nullptr);

  // the properties: "Python Scanner" with the brushes as records of the scanner's settings
  CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
  ASSERT_NE(pane, nullptr);
  Command(frame, ID_SCAN_PROPERTIES);
  EXPECT_EQ(pane->GetComboBox()->GetValue(), "Python Scanner");
  wxPropertyGrid* grid = pane->GetGridCtrl();
  ASSERT_NE(grid, nullptr);
  for (const char* label : {"Name", "Description", "Dataset Path", "Python Script", "Inner BackGround Brush",
                            "Outer BackGround Brush", "Bullish Shades Brush", "Buy Brush"})
    EXPECT_NE(grid->GetPropertyByLabel(label), nullptr) << label;
  const LOGBRUSHcrx bullish = view->Engine()->Brush(kBrushBullish);
  EXPECT_EQ(bullish.lb.lbColor, 0x00FF00u);
  EXPECT_EQ(bullish.opacity, 20u);
  QevmsgField stored = view->Engine()->BrushItem(kBrushBullish);
  ASSERT_TRUE(stored.IsField());
  EXPECT_EQ(stored.c_data().c_size(), sizeof(LOGBRUSHcrx));
  // an edit of the outer background reaches the scanner through its peer target
  LOGBRUSHcrx red{};
  red.lb.lbColor = 0x0000FF;
  red.enabled = 1;
  QevmsgField obg = view->Engine()->BrushItem(kBrushOBG);
  obg.SetData(QevmsgData(&red, sizeof red, hvx::kRecord));
  EXPECT_EQ(view->Engine()->OnPropertiesEdit(obg), 1);
  EXPECT_EQ(view->Engine()->Brush(kBrushOBG).lb.lbColor, 0x0000FFu);

  // the widths of the standing columns outlive the tab
  view->List()->SetColumnWidth(0, 157);
  view->CloseTab();
  ASSERT_TRUE(PumpUntil([&] { return AllTabViews().empty(); }));
  view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->List()->GetColumnWidth(0), 157);
}

}  // namespace
