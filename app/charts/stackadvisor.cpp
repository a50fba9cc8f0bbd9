// The stack view's advisor runs, the environment values scripts read, the web references of the
// charted stock and the AI address test.
#include <filesystem>
#include <memory>

#include <wx/utils.h>

#include "app/charts/chartsguard.h"
#include "app/charts/chartsshell.h"
#include "app/charts/stackintake.h"
#include "app/charts/stackview.h"
#include "app/charts/wschartsdoc.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/viewrequests.h"
#include "app/workspace/wschartscore.h"
#include "charts/model/ohlcvsdset.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "uicontrols/files/filehelpers.h"

using namespace charts;

namespace {

// Loads a script's text, runs it against the chart stack and repeats the run when the replay
// position or the data changes. The run commands settle which path goes into m_strRunScript;
// RunAdvisorScript then reads the file once and keeps the text for reruns until a stop clears it.
// g_advisorRunning is raised during a run, and the stamp taken afterwards lets On_DataChange tell
// new data from the run's own drawing. The other methods keep an update trigger on the charted
// data set and open addresses filled from its details.
int g_advisorRunning = 0;

// Ties the busy cursor to a scope, so a load or run that throws still restores it.
class WaitCursor {
 public:
  WaitCursor() { wxBeginBusyCursor(); }
  ~WaitCursor() { wxEndBusyCursor(); }
};

std::wstring TextOf(const QevmsgField& f) {
  if (f.IsVoid()) return {};
  const QevmsgData& v = f.c_data();
  return v.IsText() ? std::wstring(v.c_wstr(), v.c_wlen()) : std::wstring();
}

// Drops the folder and the last extension: trend.v2.pya gives trend.v2.
std::wstring Stem(const std::wstring& path) { return std::filesystem::path(path).stem().wstring(); }

}  // namespace

int CStackView::AdvisorRunning() { return g_advisorRunning; }

// Rereads the advisor paths from the chart item's EA1 and the workspace's Config node. The local
// path is left alone while a script is loaded, so it keeps naming the one in memory.
void CStackView::ResolveCustomTAs() {
  charts::Guarded(L"CStackView::ResolveCustomTAs", [&] {
    ZypmsgMgr* ws = Workspace();
    if (!ws || !m_doc) return;
    if (!AdvisorLoaded()) {
      QevmsgField& item = m_doc->ChartItem();
      m_strLocalAdvisor = TextOf(item.r_Attr().DeclareItem(L"EA1", QevmsgData(L"")));
      m_strLocalAdvisorName = Stem(m_strLocalAdvisor);
    }
    QevmsgField root(*ws);
    QevmsgField config = root.r_Attr().DeclareItem(L"Config", QevmsgData(std::int32_t(0)));
    // no global advisor is the usual case: asked by name only where it is, so no error is left behind
    QevmsgField global;
    if (config.r_Attr().Exists(L"EAdvisorGlobal"))
      global.Seat(config.r_Attr().SelectItem(L"EAdvisorGlobal"));
    else if (config.r_Desc().Exists(L"EAdvisorGlobal"))
      global.Seat(config.r_Desc().SelectItem(L"EAdvisorGlobal"));
    // Without a stored global advisor the member keeps its earlier path.
    if (!global.IsVoid()) m_strGlobalAdvisor = TextOf(global);
  });
}

// Start 0 unloads the script; any other value runs it, reading the file first if none is loaded. A
// rerun uses the text in memory, so an edited file takes effect after a stop and a new run.
void CStackView::RunAdvisorScript(int start) {
  if (!start) {
    g_advisorRunning = 0;
    m_dataChanged = false;
    Stack().PYCB_VisualsEoD(1);
    m_scriptText.clear();
    Stack().PYCB_ShadeBarClear(static_cast<EPUnits>(0));
    QevmsgField unloaded(L"EAScript", QevmsgData(L""));
    if (m_stackSink) PostZypmsgSink(m_stackSink, kSnkAdvisor, nullptr, unloaded, 2, 0);
    Stack().ClearEALocks();
    Stack().DSeriesEoD(L"QVA", 0);
    RenewAdvisorReplayRegistration();
    return;
  }
  WaitCursor wait;
  Stack().PythonDebugMsg(L"\n\r\n\r----------%s----------\n\r", m_strRunScript.c_str());
  // The question is put for a path equal to the chart item's own EA1; a refusal returns before the
  // file is read, so nothing is loaded.
  if (!AdvisorLoaded()) {
    // a script that came with an imported or pasted item runs only once the user trusts it
    if (m_doc && !m_strRunScript.empty() &&
        m_strRunScript == TextOf(QevmsgField(m_doc->ChartItem().r_Attr().SelectObject(L"EA1"))) &&
        !wsch::ConfirmItemScript(m_doc->ChartItem(), m_strRunScript, TheAsker()))
      return;
    // Counts completed runs since the load: two good runs give 2, and a run that throws adds
    // nothing.
    m_advisorRuns = 0;
    std::unique_ptr<char[]> text(CFile_Load2Memory(m_strRunScript.c_str(), static_cast<DWORD>(kMaxScriptBytes)));
    if (!text) Zypevent::ThrowZypevent();
    m_scriptText = text.get();
    QevmsgField loaded(L"EAScript", QevmsgData(m_strRunScript));
    if (m_stackSink) PostZypmsgSink(m_stackSink, kSnkAdvisor, nullptr, loaded, 1, 0);
    Stack().ClearEALocks();
    RenewAdvisorReplayRegistration();
  }
  // The destructor lowers the flag even when the script throws; left up, it would keep
  // On_DataChange from marking changes.
  struct Running {
    CStackView& v;
    explicit Running(CStackView& view) : v(view) {
      g_advisorRunning = 1;
      v.SetPaintState(0, 4);
    }
    ~Running() {
      v.SetPaintState(0, 4);
      g_advisorRunning = 0;
    }
  };
  {
    Running running(*this);
    // what a failed run throws is its own: an earlier lookup's leftover would be reported as it
    Zypevent::ClearZypevent();
    if (!TheStackServices().RunAdvisor(*this, Stack(), m_scriptText)) {
      if (Zypevent::PeekZypevent()) Zypevent::ThrowZypevent();
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"CStackView::RunAdvisorScript")
          ->Message(L"%s", m_strRunScript.c_str())
          ->Message(L"Advisor script run failed")
          ->Throw();
    }
  }
  Stack().PYCB_VisualsEoD(1);
  ++m_advisorRuns;
  Stack().DSeriesEoD(L"QVA", 1);
  // The stamp is taken after the drawing is closed and the mark is cleared last, because notices
  // raised by DSeriesEoD come with the running flag already down and could otherwise ask for
  // another run.
  m_runStamp = StampOfData();
  m_dataChanged = false;
}

// Sums up the data by set pointer, bar count, and the last bar's date and close. A last close
// moving from 10 to 10.5 changes the stamp although the count stays. Without a set or bars the
// remaining fields keep their defaults.
CStackView::DataStamp CStackView::StampOfData() const {
  DataStamp s;
  const GraphOHLCvsDSet* set = Stack().GetOHLCvsDSet();
  s.set = set;
  if (!set) return s;
  const auto* list = set->GetOHLCvsDataset();
  s.count = list->GetCount();
  if (s.count) {
    const OHLCvsDSet* last = list->GetTail();
    s.lastDate = last->date;
    s.lastClose = last->close;
  }
  return s;
}

// Holds the replay registration while a script is loaded and replay is on, and cancels it
// otherwise, so it has to be called after either changes. The sink is looked up once and kept
// until a cancel resets it to 0.
void CStackView::RenewAdvisorReplayRegistration() {
  if (!AdvisorLoaded() || !m_modes.replay) {
    if (m_replaySink) ZypmsgSinkCancel(m_replaySink, this, kSnkReplay);
    m_replaySink = 0;
    if (!AdvisorLoaded()) return;
  }
  if (!m_modes.replay) return;
  if (!m_replaySink) m_replaySink = LookupTargetSink(L"ChartStack_Sink");
  if (m_replaySink) ZypmsgSinkRegister(m_replaySink, this, kSnkReplay);
}

void CStackView::ReplayToggled(bool) {
  charts::Guarded(L"CStackView::OnBtnReplayCursor", [&] {
    RenewAdvisorReplayRegistration();
    if (AdvisorLoaded()) RunAdvisorScript(1);
  });
}

// A nonzero result from SwapToUi is handed straight back with no work done here. A notice whose w
// is this view's own replay sink starts no run.
int CStackView::On_ReplayChange(std::uint64_t w, std::int64_t) {
  if (int s = SwapToUi()) return s;
  charts::Guarded(L"CStackView::On_CtrlReplay", [&] {
    if (AdvisorLoaded() && w != m_replaySink) RunAdvisorScript(1);
  });
  return 1;
}

// Works in two steps: notice 1 marks changed data, notice 9 runs the script if the mark is set.
// Three notices 1 followed by one 9 give one run.
int CStackView::On_DataChange(std::uint64_t w, std::int64_t) {
  if (int s = SwapToUi()) return s;
  charts::Guarded(L"CStackView::On_DataChange", [&] {
    if (w == 1) {
      // every recalculated series says so, the ones a run's own drawing recalculates too: only
      // data other than what the last run saw is a change to run again for
      if (!g_advisorRunning && AdvisorLoaded() && StampOfData() != m_runStamp) m_dataChanged = true;
    } else if (w == 9 && m_dataChanged) {
      // Cleared before the run, so a script that fails is not started again by the next notice 9
      // unless new data has set the mark.
      m_dataChanged = false;
      if (AdvisorLoaded()) RunAdvisorScript(1);
    }
  });
  return 1;
}

void CStackView::OnBtnEAdvisorRun() {
  charts::Guarded(L"CStackView::OnBtnEAdvisorRun", [&] {
    if (AdvisorLoaded()) {
      // The stop is queued ahead of the run, which must find no script loaded to read the path and
      // file again; in reverse order the stop would end the fresh run.
      PostCommand(kCmdAdvisorStop);
      PostCommand(kCmdAdvisorRun);
      return;
    }
    ResolveCustomTAs();
    m_strRunScript = m_strLocalAdvisor;
    RunAdvisorScript(1);
  });
}

void CStackView::OnBtnEAdvisorRunGlobal() {
  charts::Guarded(L"CStackView::OnBtnEAdvisorRunGlobal", [&] {
    if (AdvisorLoaded()) {
      PostCommand(kCmdAdvisorStop);
      PostCommand(kCmdAdvisorRunGlobal);
      return;
    }
    ResolveCustomTAs();
    m_strRunScript = m_strGlobalAdvisor;
    RunAdvisorScript(1);
  });
}

void CStackView::OnBtnEAdvisorStop() {
  charts::Guarded(L"CStackView::OnBtnEAdvisorStop", [&] {
    RunAdvisorScript(0);
    InvalidateRootWnd();
  });
}

// The running script is stopped even when the position turns out to hold no field. The path is
// stored where ResolveCustomTAs reads it back, EA1 or Config, so that the queued run does not fall
// back to the earlier one.
void CStackView::OnRunAdvisorMessage(bool global, ZypmsgMgr* map, std::uint64_t pos) {
  charts::Guarded(global ? L"CStackView::OnAppRunGlobalAdvisor" : L"CStackView::OnAppRunLocalAdvisor", [&] {
    RunAdvisorScript(0);
    if (!map || !pos || !map->IsField(pos)) Zypevent::ThrowZypevent();
    const std::wstring path = TextOf(QevmsgField(map->Zypos2Object(pos)));
    if (!global) {
      m_strLocalAdvisor = m_strRunScript = path;
      if (m_doc) m_doc->ChartItem().r_Attr().DeclareItem(L"EA1", QevmsgData(path), 1);
      m_strLocalAdvisorName = Stem(path);
      PostCommand(kCmdAdvisorRun);
      return;
    }
    m_strGlobalAdvisor = path;
    if (ZypmsgMgr* ws = Workspace()) {
      QevmsgField root(*ws);
      QevmsgField config = root.r_Attr().DeclareItem(L"Config", QevmsgData(std::int32_t(0)));
      config.r_Attr().DeclareItem(L"EAdvisorGlobal", QevmsgData(path), 1);
    }
    PostCommand(kCmdAdvisorRunGlobal);
  });
}

// Names match without regard to case. A null or unknown name cancels an error event and gives 0;
// nothing is thrown into the script.
std::int32_t CStackView::PYCB_GetEnvar_i(const wchar_t* name) {
  const std::wstring n = name ? name : L"";
  if (plat::iequals(n, L"PUnits")) return PeriodUnits();
  if (plat::iequals(n, L"PaintEoD")) return PYCB_GetPaintEoD();
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"CStackView::PYCB_GetEnvar_i")
      ->Message(L"Unknown environmental variable=%s", n.c_str())
      ->Advice(L"Only'Punits' observed at this level")
      ->Cancel(true);
  return 0;
}

void CStackView::OnWebReference(unsigned id) {
  charts::Guarded(L"CStackView::OnBtnWebReference", [&] {
    for (const WebRefCommand& r : kWebRefCommands) {
      if (r.id != id) continue;
      const std::wstring& stored = m_webRefs[r.slot].first;
      if (stored.empty()) return;
      // the same filling as the browser tab's own reference entries
      const std::wstring url = webtab::RefCommandAddress(this, r.slot);
      g_pLastWebAddressView = this;
      // a browser tab the address opens in takes this chart as the origin of its references
      AskForWebTab();
      TheStackServices().OpenAddress(url, TheAsker(), L"CStackView::OnBtnWebReference");
    }
  });
}

// Moves the update trigger to the given node, dropping the old one before its place is
// overwritten. The store is remembered by id, so one that is gone is looked up as null and
// skipped.
void CStackView::WatchDataSet(const QevmsgField& node) {
  ZypmsgMgr* store = node.GetStore();
  const HWND window = GetSafeHwnd();
  if (!store || !window) return;
  const std::uint64_t id = storeid::Of(store), pos = node.GetZypos();
  if (id == m_dsetStoreId && pos == m_dsetPos) return;
  if (ZypmsgMgr* old = storeid::Find(m_dsetStoreId); old && m_dsetPos) old->DropTriggers(kZypTrigUpdate, window, m_dsetPos);
  m_dsetStoreId = id;
  m_dsetPos = pos;
  store->CreateTrigger(kZypTrigUpdate, window, pos);
}

// Position and store must both match, since another store can use the same position. False leaves
// the message to the caller.
bool CStackView::OnDataSetTrigger(const MSG& m) {
  if (m.message != WM_ZypmsgTrigUPDATE || !m_dsetPos || static_cast<std::uint64_t>(m.wParam) != m_dsetPos) return false;
  ZypmsgMgr* store = storeid::Find(m_dsetStoreId);
  if (!store || !storeid::IsTriggerOf(m.lParam, store)) return false;
  // the set's dialog saved: its name and web references as they are now
  charts::Guarded(L"CStackView::OnDataSetTrigger", [&] { ResolveStockDetails(); });
  InvalidateRootWnd();
  return true;
}

bool CStackView::OpenAiAddress(const std::wstring& tmpl, const wchar_t* module) {
  std::wstring exchange = L"Exchange";
  if (m_doc && !m_strStockCode.empty()) {
    if (QevmsgField* node = m_doc->GetOHLCvsDSet_r())
      exchange = TextOf(node->r_Attr().DeclareItem(L"ExchangeCode", QevmsgData(L"Exchange")));
    Zypevent::ClearZypevent();
  }
  AskForWebTab();
  return TheStackServices().OpenAddress(SubstituteAiAddress(tmpl, m_strStockCode, exchange), TheAsker(), module);
}

// Valid k runs from 0 to kRefs - 1. The check comes before the cast, which would turn a negative k
// into a huge index.
std::wstring CStackView::WebRefTemplate(int k) const {
  return k >= 0 && k < kRefs ? m_webRefs[static_cast<std::size_t>(k)].first : std::wstring();
}
std::wstring CStackView::WebRefLabel(int k) const {
  return k >= 0 && k < kRefs ? m_webRefs[static_cast<std::size_t>(k)].second : std::wstring();
}

// A nonzero w opens the field's text as an address template; zero asks the main window and this
// view to close the browser tabs.
int CStackView::On_TestAiURL(QevmsgField* field, std::uint64_t w, std::int64_t) {
  if (int s = SwapToUi()) return s;
  charts::Guarded(L"CStackView::On_TestAiURL", [&] {
    if (w) {
      if (field) OpenAiAddress(TextOf(*field), L"CStackView::On_TestAiURL");
      return;
    }
    TheChartsShell().PostMainWindow(appmsg::kCloseBrowserTabs, 0, 0);
    if (HWND h = GetSafeHwnd()) PostMessage(h, appmsg::kCloseBrowserTabs, 0, 0);
  });
  return 1;
}

void CStackView::OnBtnAiManageURLs() {
  try {
    QevmsgField repository = TheStackServices().AiRepository(m_viewConfig);
    if (m_stackSink) ZypmsgSinkRegister(m_stackSink, this, kSnkAiTest);
    m_aiDialogRegistered = true;
    // Ends the registration when the dialog returns or throws. RunAiURLsDialog has to hold until
    // the dialog closes, or its tests would no longer reach this view.
    struct Withdraw {
      CStackView& v;
      ~Withdraw() {
        if (v.m_stackSink) ZypmsgSinkCancel(v.m_stackSink, &v, kSnkAiTest);
        v.m_aiDialogRegistered = false;
      }
    } withdraw{*this};
    TheStackServices().RunAiURLsDialog(this, repository, L"Ai URL's - Chart context based Ai URL's", kSnkAiTest,
                                       m_stackSink);
  } catch (...) {
    charts::CaughtEvent(L"CStackView::OnBtnAiManageURLs", std::current_exception())->Cancel(true);
  }
}
