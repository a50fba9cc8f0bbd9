/*
 * Runs a script over the data sets of a folder, one stock at a time, and gathers the stocks it
 * selects into a result table. OnInitialUpdate loads the settings and starts the document's walk;
 * a single step or a timed automatic run then calls DoNextStockScan, which latches the next bar
 * set to the chart stack, runs the script and lets StockScanUpdate fill the table. m_runState
 * holds the run's flags, m_stepRunning marks a step in progress, and a negative m_lastResult stops
 * stepping until a walk is set up again. Changes that the window has to show go out through the
 * host.
 */
#include "app/scripting/scanview.h"

#include <chrono>
#include <cstdlib>
#include <cwchar>

#include "app/charts/ohlcvspanes.h"
#include "app/scripting/advisordoc.h"
#include "app/shell/tavrinapp.h"
#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/panes/indicatorctrl.h"
#include "charts/model/graphform.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/base/graphdseries.h"
#include "halvex/event.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "python/ZypmsgPython.h"
#include "python/zypymodules.h"
#include "uihelpers/apphelpers.h"

namespace {

constexpr const wchar_t* kModuleStep = L"CWSAdvisorScanView::OnBtnEAdvisorStep";

// Void fields and values that are not text read as empty.
std::wstring TextOf(const QevmsgField& f) {
  if (!f.IsField()) return {};
  const QevmsgData& d = f.c_data();
  return d.IsText() ? std::wstring(d.c_wstr(), d.c_wlen()) : std::wstring();
}

// A value stored as text is not parsed: it gives the fallback, as a missing field does.
std::int64_t IntOf(const QevmsgField& f, std::int64_t fallback) {
  if (!f.IsField()) return fallback;
  const QevmsgData& d = f.c_data();
  if (d.IsText()) return fallback;
  return d.c_int64();
}

// The fallback covers a missing field only.
double DoubleOf(const QevmsgField& f, double fallback) {
  if (!f.IsField()) return fallback;
  return f.c_data().c_double();
}

// The texts scripts set on series (ZySeries "Summary") live in the series' properties, which stay
// with the scan charts from one stock to the next: each stock starts without them.
void ClearSeriesTexts(GraphCStack& stack) {
  for (ChartCtrl* c = stack.GetHeadChartCtrl(); c; c = c->NextChart())
    if (GraphForm* form = c->GetGraphForm())
      for (auto pos = form->EnumDSeries(); pos;)
        if (auto* s = dynamic_cast<GraphDSeries*>(form->GetNextDSeries(pos)))
          if (!zypy::SeriesSummary(*s).empty()) zypy::SetSeriesSummary(*s, L"");
}

// A shade brush as a new scanner has it: solid, drawn at opacity 20.
LOGBRUSHcrx ShadeBrush(std::uint32_t colour) {
  LOGBRUSHcrx b{};
  b.lb.lbStyle = 0;
  b.lb.lbColor = colour;
  b.lb.lbHatch = 3;
  b.opacity = 20;
  b.enabled = 1;
  return b;
}

QevmsgData BrushData(const LOGBRUSHcrx& b) { return QevmsgData(&b, sizeof b, hvx::kRecord); }

// Cuts the time off a date: 45000.75 becomes 45000, so two times on the same day compare equal.
double StartOfDay(double d) { return static_cast<double>(static_cast<long long>(d < 0 ? d - 1 : d)); }

}  // namespace

// Without a host the view uses its own m_noHost, so m_host can be called without a null check. The
// view joins the list of live views last, when its stack, brushes and date are set.
CWSAdvisorScanView::CWSAdvisorScanView(CWSAdvisorScanDoc& doc, ScanViewHost* host)
    : m_doc(doc), m_host(host ? host : &m_noHost), m_stack(m_object) {
  // the stack of a scanner: category scanner, price data
  m_stack.category = 2;
  m_stack.dataKind = 1;
  m_stack.periodUnit = static_cast<EPUnits>(m_periodUnits);
  m_stack.SetOwner(this);
  m_target.RegisterTarget(&m_stack, static_cast<short>(0xFF81));
  // Colours are laid out as in COLORREF, blue in the high byte and red in the low: 0x0000FF is
  // red, and 0x3399FF is red 255, green 153, blue 51. The order follows the brush numbers from
  // kBrushBullish on.
  const std::uint32_t shades[] = {0x00FF00, 0x0000FF, 0x0000FF, 0x3399FF, 0xCC0099, 0x00C000};
  for (int i = kBrushBullish; i < kScanBrushes; ++i) m_brushes[i] = ShadeBrush(shades[i - kBrushBullish]);
  m_refDate = Now();
  ZyScanner_AddLiveView(static_cast<ZyScanView*>(this));
}

// Takes the set-up apart from the outside in: the view first leaves the live list and its script
// object is released, then the stack lets go of its bars and charts and loses its owner and
// target. The view's own reference to the bar set goes last.
CWSAdvisorScanView::~CWSAdvisorScanView() {
  ZyScanner_RemoveLiveView(static_cast<ZyScanView*>(this));
  ZyView_ReleaseCViewTab(static_cast<ZyScanView*>(this));
  m_stack.LatchOHLCvsDSet(nullptr);
  m_stack.RemoveAllChartCtrl();
  m_stack.SetOwner(nullptr);
  m_target.RemoveTarget(&m_stack);
  if (m_heldDSet) std::exchange(m_heldDSet, nullptr)->Release();
}

// A clock set in m_clock replaces the system time everywhere the view asks for the present.
double CWSAdvisorScanView::Now() const { return m_clock ? m_clock() : plat::ole_now(); }

// Before BindScanViewConfig has seated the settings node this does nothing; afterwards the stored
// value is replaced.
void CWSAdvisorScanView::WriteSetting(const wchar_t* name, const QevmsgData& value) {
  if (m_settings.IsField()) m_settings.r_Attr().DeclareItem(name, value, 1);
}

// Reads the settings from the item and, in the same calls, adds those that are missing. After it
// the node holds a value for each setting read here, and WriteSetting has a place to write to.
void CWSAdvisorScanView::BindScanViewConfig() {
  QevmsgField& item = m_doc.ScannerItem();
  if (!item.IsField()) return;
  if (!m_settings.IsField()) m_settings.Seat(item.r_Attr().DeclareItem(L"CWSAdvisorScanView"));
  QevmsgAttr& a = m_settings.r_Attr();
  // stored values win over the defaults
  m_periodUnits = static_cast<std::int32_t>(IntOf(a.DeclareItem(L"PeriodUnits", QevmsgData(std::int32_t(5)), 0), 5));
  // Units run from 1, yearly, to 5, daily; a stored value outside that range is read as daily.
  if (m_periodUnits < 1 || m_periodUnits > 5) m_periodUnits = 5;
  m_lbPeriods = static_cast<std::int32_t>(IntOf(a.DeclareItem(L"LBPeriods", QevmsgData(std::int32_t(6)), 0), 6));
  m_scanDate = DoubleOf(a.DeclareItem(L"ScanDATE", QevmsgData(0.0), 0), 0);
  m_barSize = static_cast<std::uint32_t>(IntOf(a.DeclareItem(L"BarSize", QevmsgData(std::uint32_t(5)), 0), 5));
  m_barGap = static_cast<std::uint32_t>(IntOf(a.DeclareItem(L"BarGap", QevmsgData(std::uint32_t(1)), 0), 1));
  m_daysInWeek = static_cast<std::uint32_t>(IntOf(a.DeclareItem(L"DaysinWeek", QevmsgData(std::uint32_t(5)), 0), 5));
  m_pythonDebug = IntOf(a.DeclareItem(L"PythonDebug", QevmsgData(std::int32_t(0)), 0), 0) != 0;
  m_refDateToday = IntOf(a.DeclareItem(L"RefDateToday", QevmsgData(std::int32_t(1)), 0), 1) != 0;
  // The default is the time at which the view was constructed, so a new scanner starts from the
  // present.
  m_refDate = DoubleOf(a.DeclareItem(L"RefDate", QevmsgData(m_refDate), 0), m_refDate);
  m_object.SetPythonDebug(m_pythonDebug ? 1 : 0);
  // the background brushes live in the view's own form node (stored values win); the six shade
  // brushes are written with the view's values each time
  QevmsgField form = a.DeclareItem(L"GraphForm");
  for (int i : {kBrushIBG, kBrushOBG}) {
    // The brush is then bound to this item, so an edit made in the settings tree reaches the view
    // without being copied; OnPropertiesEdit relies on that.
    m_brushItems[i] = form.r_Attr().DeclareItem(BrushKey(i), BrushData(m_brushes[i].Get()), 0);
    m_brushes[i].Bind(m_brushItems[i]);
  }
  QevmsgField brushes = a.DeclareItem(L"Brushes");
  for (int i = kBrushBullish; i < kScanBrushes; ++i) {
    m_brushItems[i] = brushes.r_Attr().DeclareItem(BrushKey(i), BrushData(m_brushes[i].Get()), 1);
    m_brushes[i].Bind(m_brushItems[i]);
  }
}

// The order of the names must match the brush numbers, as they index this table; a number outside
// it gives an empty name.
const wchar_t* CWSAdvisorScanView::BrushKey(int brush) {
  static const wchar_t* const keys[kScanBrushes] = {L"IBGBrush",     L"OBGBrush",     L"BrushBullish", L"BrushOBought",
                                                    L"BrushSell",    L"BrushBearish", L"BrushOSold",   L"BrushBuy"};
  return brush >= 0 && brush < kScanBrushes ? keys[brush] : L"";
}

// Prepares the settings that the scan's charts are created with and that a generated chart item
// copies. With truncate the tree is rebuilt from nothing; without it, what the charts have put
// there stays. The bar settings only fill gaps, while the period unit is written each time and so
// follows the view.
void CWSAdvisorScanView::BuildChartViewConfig(bool truncate) {
  if (truncate) {
    m_chartSettings.r_Attr().Truncate();
    m_chartSettings.r_Desc().Truncate();
  }
  QevmsgField tab = m_chartSettings.r_Attr().DeclareItem(L"CTabViewChartOHLCvs");
  tab.r_Attr().DeclareItem(L"BarSize", QevmsgData(m_barSize), 0);
  tab.r_Attr().DeclareItem(L"BarGap", QevmsgData(m_barGap), 0);
  tab.r_Attr().DeclareItem(L"DaysinWeek", QevmsgData(m_daysInWeek), 0);
  QevmsgField view = tab.r_Desc().DeclareItem(L"ZypmsgChartView");
  view.r_Attr().DeclareItem(L"PeriodUnits", QevmsgData(m_periodUnits), 1);
}

// A mapped path comes first; a script dropped from the file system has none and is shown by its
// file.
std::wstring CWSAdvisorScanView::ScriptShown() const {
  return m_doc.ScanScriptPath().empty() ? m_doc.ScanScriptFile() : m_doc.ScanScriptPath();
}

void CWSAdvisorScanView::OnInitialUpdate() {
  Zypevent_Guard(L"CWSAdvisorScanView::OnInitialUpdate", [&] {
    // the sinks the charts look up: requests reach this view directly (GraphCStackOwner)
    if (!m_stack.stackSink) {
      // Made once: a second OnInitialUpdate finds the sink and does not register the codes again.
      m_stack.stackSink = m_target.CreateTargetSink(L"ChartStack_Sink");
      for (std::uint32_t code : {CSTK_REQUEST, CSTK_CTRLCHART}) m_target.RegisterWithTargetSink(m_stack.stackSink, code);
    }
    if (!m_axisSink) m_axisSink = m_target.CreateTargetSink(L"AxisFormSync_Sink");
    // Must run before ResetScanStack and BuildChartViewConfig, which copy the values read here
    // into the stack and the chart settings.
    BindScanViewConfig();
    QevmsgField& item = m_doc.ScannerItem();
    if (item.IsField()) {
      item.r_Desc().SetPermissions(4, 0);
      item.r_Attr().DeclareItem(L"EAdvisorScan", QevmsgData(L"", hvx::kWText2), 0);
      m_folder = TextOf(item.r_Attr().SelectItem(L"DatasetFolder"));
      m_legend.name = item.c_name();
      m_legend.description = m_legend.detail = TextOf(item.r_Attr().SelectItem(L"Description"));
      // chart items earlier "View Scan Chart" commands generated are made again on request
      QevmsgDesc& desc = item.r_Desc();
      // Runs from the end because a deletion moves the later children down. With three children it
      // visits 2, 1 and 0; with none the test fails at once, before the unsigned index could be
      // used.
      for (std::uint32_t i = desc.GetCount(); i-- > 0;) {
        QevmsgField c = desc.GetAt(i);
        // OnOHLCvsChartView sets both marks on the items it makes; a child with only one of them
        // is kept.
        if (c.r_Attr().Exists(L"$Charts") && c.r_Attr().Exists(L"$EAscan")) desc.DeleteAt(i);
      }
      item.r_Attr().Delete(L"CZypmsgOHLCvView");
    }
    m_legend.refDate = m_refDateToday ? Now() : m_refDate;
    m_legend.folder = m_folder;
    m_legend.scriptPath = ScriptShown();
    ResetScanStack();
    StockScanUpdate();
    if (!m_folder.empty()) m_lastResult = m_doc.InitDatasetScan(m_folder);
    BuildChartViewConfig(true);
    NullifyListCntrl();
    m_doc.m_strTabKind = L"$CWSAdvisorScanView";
  });
}

// Gives the next run an empty stack with the present period unit and look-back. The charts are
// removed as well, so the script's requests create them anew.
void CWSAdvisorScanView::ResetScanStack() {
  m_stack.LatchOHLCvsDSet(nullptr);
  m_stack.RemoveAllChartCtrl();
  m_stack.periodUnit = static_cast<EPUnits>(m_periodUnits);
  m_stack.lookBackCount = m_lbPeriods;
  m_legend.periodUnit = m_periodUnits;
  m_legend.lbPeriods = m_lbPeriods;
  m_stack.comments.clear();
  m_legend.detail = m_stack.comments;
  m_host->ScanLegendChanged();
  BuildChartViewConfig(true);
}

// Goes back to the two fixed columns. Their null record tells them from chart and series columns,
// which are inserted between them as the scan meets new charts. Rows and results are cleared
// together because each row holds an index into m_results.
void CWSAdvisorScanView::NullifyListCntrl() {
  m_rows.clear();
  m_results.clear();
  m_columns.clear();
  m_columns.push_back({L"StockCode", 100, nullptr});
  m_columns.push_back({L"Comments", 300, nullptr});
  m_codeColumn = 0;
  m_commentsColumn = 1;
  m_nSelectedRow = -1;
  m_status = m_doc.CurrentDatasetPath() + L"[]";
  m_host->ScanTimer(false);
  m_host->ScanTableChanged();
  m_host->ScanStatusChanged();
}

// Takes over changes made to the item from elsewhere. The walk is started again only when the
// folder or the script really differs, ignoring case; a change of name or description just
// refreshes the legend.
void CWSAdvisorScanView::RefreshScannerItem() {
  Zypevent_Guard(L"CWSAdvisorScanView::RefreshScannerItem", [&] {
    QevmsgField& item = m_doc.ScannerItem();
    if (!item.IsField()) return;
    m_legend.name = item.c_name();
    m_legend.description = TextOf(item.r_Attr().SelectItem(L"Description"));
    QevmsgField stamp = item.r_Attr().SelectItem(L"CopyrightStamp");
    // The stamp is shown only while its Check attribute is not zero.
    m_legend.stamp = stamp.IsField() && IntOf(stamp.r_Attr().SelectItem(L"Check"), 0) ? TextOf(stamp) : L"";
    bool scriptChanged = false;
    const std::wstring script = TextOf(item.r_Attr().SelectItem(L"EAdvisorScan"));
    // An empty path is not taken as a change, so a script dropped as a file stays attached.
    if (!script.empty() && !plat::iequals(script, ScriptShown())) {
      m_doc.AttachNewScanScript(script);
      m_legend.scriptPath = ScriptShown();
      scriptChanged = true;
    }
    const std::wstring folder = TextOf(item.r_Attr().SelectItem(L"DatasetFolder"));
    if (!plat::iequals(folder, m_folder) || scriptChanged) {
      m_folder = m_legend.folder = folder;
      // Needed before InitDatasetScan, which returns 0 at once while the document still has a
      // store.
      m_doc.ResetDatasetScan();
      m_lastResult = m_folder.empty() ? -1 : m_doc.InitDatasetScan(m_folder);
    }
    m_host->ScanLegendChanged();
  });
}

// --- the scan cycle -------------------------------------------------------------------------------

void CWSAdvisorScanView::Fail(const wchar_t*) {
  // Stops the timer and drops the run flags but leaves m_lastResult alone. After a script has
  // failed it still holds the number of that data set, so a further step goes on with the next
  // one.
  ClearStepFlags();
  m_status = m_folder + L"Scan Completed with error";
  m_runState = 0;
  m_host->ScanTimer(false);
  m_host->ScanStatusChanged();
}

// A press while a step is in progress is ignored. Otherwise the press also ends an automatic run
// or a pause, since both flags are cleared before the single step.
void CWSAdvisorScanView::OnBtnEAdvisorStep() {
  if (m_stepRunning) return;
  try {
    m_host->ScanTimer(false);
    m_runState &= ~(kScanPaused | kScanAuto);
    ClearStepFlags();
    // Below zero there is no walk to continue: none could be set up, or the last one has ended.
    if (m_lastResult < 0) return;
    if (!PythonAutomation_IsInstalled()) return;
    m_stepRunning = 1;
    DoNextStockScan();
    m_stepRunning = 0;
  } catch (...) {
    Zypevent_ReportCaught(kModuleStep);
    Fail(kModuleStep);
  }
}

// Serves both to start an automatic run and to carry it on. It takes on data sets until the time
// budget is used up, then returns so that the window can handle its messages.
void CWSAdvisorScanView::OnRunAuto(int budgetMs) {
  if (m_stepRunning) return;
  if (!PythonAutomation_IsInstalled()) {
    ClearStepFlags();
    m_runState = 0;
    return;
  }
  // A close asked for during the run is carried out here, between two steps, when no script is
  // using the view.
  if (m_runState & kScanCloseAsked) {
    m_runState &= ~kScanAuto;
    m_host->ScanCloseFrame();
    return;
  }
  // Only the first call of a run starts the timer; later ones find kScanAuto already set.
  if (!(m_runState & kScanAuto)) m_host->ScanTimer(true);
  m_runState &= ~(kScanPaused | kScanStepMark);
  m_runState |= kScanAuto | kScanStepping;
  if (m_lastResult < 0) return;
  // several sets a tick: one set per 50 ms tick would put a floor of minutes under a large scan
  const auto start = std::chrono::steady_clock::now();
  // The test comes after the step, so even a budget of 0 handles one data set. Time is looked at
  // between steps only: with a budget of 40 ms and scripts taking 30 ms, the second step still
  // starts and the call lasts about 60 ms.
  do {
    DoNextStockScan();
  } while (m_lastResult >= 0 && (m_runState & kScanAuto) && !(m_runState & kScanCloseAsked) &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(budgetMs));
  if (m_lastResult >= 0) {
    // While this flag is set TimerWantsStep answers false, so without clearing it the run would
    // stop after one tick.
    m_runState &= ~kScanStepping;
    m_autoStepDone = 1;
  }
}

// True only between two steps of an automatic run that still has a walk to follow.
bool CWSAdvisorScanView::TimerWantsStep() const {
  return (m_runState & kScanAuto) && !(m_runState & kScanStepping) && !m_stepRunning && m_lastResult >= 0;
}

// An automatic run is not closed under its script: the wish is noted, false is returned, and the
// run closes the frame itself before its next step. A paused run has no kScanAuto and may close at
// once.
bool CWSAdvisorScanView::RequestClose() {
  if (m_runState & kScanAuto) {
    m_runState |= kScanCloseAsked;
    return false;
  }
  return true;
}

void CWSAdvisorScanView::OnDestroy() {
  // Clearing the automatic flag keeps TimerWantsStep false for a tick that still arrives after the
  // window has gone.
  m_runState &= ~kScanAuto;
  m_runState |= kScanDone;
  m_script.clear();
  m_scriptLoaded = false;
  m_host->ScanTimer(false);
}

// The button toggles. The first press clears kScanAuto along with setting the pause; since that
// flag is gone, the OnRunAuto call of the second press starts the timer again.
void CWSAdvisorScanView::OnBtnEAdvisorPause() {
  Zypevent_Guard(L"CWSAdvisorScanView::OnBtnEAdvisorPause", [&] {
    m_host->ScanTimer(false);
    if (!(m_runState & kScanPaused)) {
      m_runState |= kScanPaused;
      m_runState &= ~kScanAuto;
      m_autoStepDone = 0;
      return;
    }
    m_runState &= ~kScanPaused;
    OnRunAuto();
  });
}

void CWSAdvisorScanView::OnBtnEAdvisorRewind() {
  Zypevent_Guard(L"CWSAdvisorScanView::OnBtnEAdvisorRewind", [&] {
    m_host->ScanTimer(false);
    // Zeroing m_runState ends the loop in OnRunAuto after the present step. The rewind itself is
    // posted and comes back here once the view is idle.
    if (m_stepRunning || (m_runState & kScanAuto)) {
      // after the step in progress; nothing sleeps meanwhile
      m_runState = 0;
      m_host->ScanPostRewind();
      return;
    }
    // The table goes before m_charts is cleared, because its columns hold the addresses of the
    // records in m_charts.
    NullifyListCntrl();
    ResetScanStack();
    m_charts.clear();
    ClearStepFlags();
    m_stack.LatchOHLCvsDSet(nullptr);
    m_doc.ResetDatasetScan();
    // Without its text the script counts as not loaded, so the next step asks for confirmation and
    // reads the file again.
    m_script.clear();
    m_scriptLoaded = false;
    m_lastResult = m_folder.empty() ? -1 : m_doc.InitDatasetScan(m_folder);
    m_selected = m_scanned = 0;
    m_legend.folder = m_folder;
    m_legend.scriptPath = ScriptShown();
    // Removes the scanner item's children, among them the chart items generated from earlier
    // results.
    if (m_doc.ScannerItem().IsField()) m_doc.ScannerItem().r_Desc().Truncate();
    m_runState = 0;
    m_host->ScanLegendChanged();
    m_host->ScanStatusChanged();
  });
}

// Handles one data set and returns 1, or returns 0 when there was nothing to do, the walk ended or
// something failed. It catches its own exceptions, so the loop in OnRunAuto sees a failure only
// through the cleared run flags.
int CWSAdvisorScanView::DoNextStockScan() {
  if (m_runState & kScanCloseAsked) {
    m_runState &= ~kScanAuto;
    m_host->ScanCloseFrame();
    return 0;
  }
  m_runState &= ~kScanStepping;
  m_stepRunning = 0;
  if (m_lastResult < 0) return 0;
  if (!PythonAutomation_IsInstalled()) {
    m_runState = 0;
    ClearStepFlags();
    return 0;
  }
  try {
    m_runState |= kScanStepping;
    m_stack.ClearEnvironmentals();
    ClearSeriesTexts(m_stack);
    // The stack lets go of the old bars before GetNextScanDataset releases the document's
    // reference to them.
    m_stack.LatchOHLCvsDSet(nullptr);
    // each stock starts unselected: a selection never carries over to the stocks after it
    m_stack.ES_Selected(0);
    QevmsgField node;
    m_lastResult = m_doc.GetNextScanDataset(node);
    if (m_lastResult < 0) {
      m_status = m_folder + L"[Scan Completed]";
      // Replaces the whole state, kScanAuto included, which ends an automatic run.
      m_runState = kScanDone;
      m_host->ScanTimer(false);
      m_host->ScanStatusChanged();
      return 0;
    }
    ++m_scanned;
    m_stepRunning = 1;
    GraphOHLCvsDSet* set = m_doc.GetScanOHLCvsDSet();
    m_stack.ResetStock(node);
    m_stack.LatchOHLCvsDSet(set);
    m_legend.scriptPath = ScriptShown();
    // Must follow the latch, as the script works on the bars of the stack, and precede
    // StockScanUpdate, which reads what the script has selected and written.
    RunScanScript();
    StockScanUpdate();
    m_runState &= ~kScanStepping;
    m_stepRunning = 0;
    return 1;
  } catch (...) {
    Zypevent_ReportCaught(L"CWSAdvisorScanView::DoNextStockScan");
    Fail(L"CWSAdvisorScanView::DoNextStockScan");
    return 0;
  }
}

// Confirms and loads the script on the first run after a rewind or a failure, then runs the kept
// text for each data set. Failures are raised, and DoNextStockScan turns them into a stopped scan.
void CWSAdvisorScanView::RunScanScript() {
  const std::wstring file = m_doc.ScanScriptFile();
  m_stack.PythonDebugMsg(L"----------%s----------\n\r", file.c_str());
  if (!m_scriptLoaded) {
    m_stack.runCount = 0;
    // Asked before the file is read; a refusal leaves m_scriptLoaded false, so the next step asks
    // again.
    if (!m_host->ScanConfirmScript(m_doc.ScannerItem(), file))
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"CWSAdvisorScanView::RunScanScript")
          ->Message(L"%s", file.c_str())
          ->Message(L"Scan script not confirmed")
          ->Throw();
    m_script = advdoc::Load(file);
    m_scriptLoaded = true;
    // the stack's charts learn that an advisor script drives them, and which
    if (m_stack.stackSink) {
      m_target.PostZypeerSnc(m_stack.stackSink, CSTK_CTRLCHART, 10, 0);
      m_target.PostZypeerSnc(m_stack.stackSink, CSTK_EADVISOR,
                             QevmsgField(L"EAScript", QevmsgData(m_doc.ScanScriptPath().c_str(), hvx::kWText2)), 0, 0);
    }
    m_stack.ClearEALocks();
  }
  if (!ExpertAdvisor_RunScan(static_cast<ZyScanView*>(this), m_script.c_str())) {
    ClearStepFlags();
    // The text is dropped so that a script corrected on disk is read afresh by the next step.
    m_script.clear();
    m_scriptLoaded = false;
    // The pending event tells more than a general message, so a new one is made only when there is
    // none to throw.
    Zypevent* e = Zypevent::GetZypevent();
    if (!e)
      e = Zypevent::MakeEvent(Zypevent::kError)->Module_(L"CWSAdvisorScanView::RunScanScript")->Message(L"Scan script failed");
    throw e;
  }
  ++m_stack.runCount;
  // one record per chart type, with the chart's series, made the first time the type is seen
  for (ChartCtrl* c = m_stack.GetHeadChartCtrl(); c; c = c->NextChart()) {
    bool known = false;
    // Types are compared ignoring case, so a second chart of a type gets no record and therefore
    // no columns.
    for (const ScanChart& r : m_charts)
      if (plat::iequals(r.type, c->GetChartType())) known = true;
    if (known) continue;
    // StockScanUpdate uses the addresses of these records to recognise their columns, so they must
    // neither move nor go away while the columns stand. The series are taken down once, when the
    // type is first seen.
    ScanChart& r = m_charts.emplace_back();
    r.type = c->GetChartType();
    r.ctrl = c;
    c->SetEALocks(0, 0x100);
    if (GraphForm* form = c->GetGraphForm())
      for (auto pos = form->EnumDSeries(); pos;)
        if (auto* s = dynamic_cast<GraphDSeries*>(form->GetNextDSeries(pos))) {
          _ScanDSeries& d = r.series.emplace_back();
          d.tag = s->GetTag();
          d.series = s;
          s->SetEALocks(0, 0x100);
        }
  }
}

// Inserts before the comments, which stay the last column. With StockCode at 0 and Comments at 1,
// a new column gets 1 and Comments becomes 2. Each existing row gets an empty cell at the same
// place, keeping its cell count equal to the column count, and columns further left keep their
// numbers.
int CWSAdvisorScanView::AddColumnBefore(const std::wstring& title, const void* record) {
  const int at = m_commentsColumn;
  m_columns.insert(m_columns.begin() + at, ScanColumn{title, 60, record});
  for (ScanRow& row : m_rows) row.cells.insert(row.cells.begin() + at, std::wstring());
  ++m_commentsColumn;
  return at;
}

// Adds a row only if the script selected the stock, but creates missing columns in either case.
// Called before the first scan, it finds no chart records and just refreshes the display.
void CWSAdvisorScanView::StockScanUpdate() {
  Zypevent_Guard(L"CWSAdvisorScanView::StockScanUpdate", [&] {
    m_status = m_doc.CurrentDatasetPath() + L"[" + m_stack.DataSetName() + L"]";
    ScanRow* row = nullptr;
    if (m_stack.selectedScript) {
      ++m_selected;
      m_results.push_back({m_stack.StockCode(), m_doc.CurrentStorePath()});
      ScanRow& r = m_rows.emplace_back();
      r.cells.resize(m_columns.size());
      // The row refers to its result by index, and OnOHLCvsChartView follows that index rather
      // than the row's own place.
      r.result = m_results.size() - 1;
      r.cells[static_cast<std::size_t>(m_codeColumn)] = m_stack.StockCode();
      r.cells[static_cast<std::size_t>(m_commentsColumn)] = m_stack.comments;
      row = &r;
      m_legend.detail = m_stack.description;
      m_host->ScanLegendChanged();
    }
    // Finds a column by the address of its record. The fixed columns have a null record and so
    // never match.
    auto columnOf = [&](const void* record) {
      for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].record == record) return static_cast<int>(i);
      return -1;
    };
    for (ScanChart& c : m_charts) {
      // Headings have two lines: the chart's type stands on the first, and a series leaves that
      // line empty and puts its tag on the second. Adding a column changes the cells inside the
      // rows but not m_rows, so row stays valid.
      if (columnOf(&c) < 0) AddColumnBefore(c.type + L"\nChart", &c);
      c.column = columnOf(&c);
      if (row && c.ctrl && !c.ctrl->environmentText.empty())
        row->cells[static_cast<std::size_t>(c.column)] = c.ctrl->environmentText;
      for (_ScanDSeries& s : c.series) {
        if (columnOf(&s) < 0) AddColumnBefore(L"\n" + s.tag, &s);
        s.column = columnOf(&s);
        if (row && s.series) {
          const std::wstring text = zypy::SeriesSummary(*s.series);
          if (!text.empty()) row->cells[static_cast<std::size_t>(s.column)] = text;
        }
      }
    }
    m_host->ScanTableChanged();
    m_host->ScanStatusChanged();
  });
}

// --- charts ---------------------------------------------------------------------------------------------

ChartCtrl* CWSAdvisorScanView::CreateScanChartCtrl(const std::wstring& type) {
  // The three price names lead to the same pane type; other names are looked up as they are.
  const bool price = plat::iequals(type, L"OHLC") || plat::iequals(type, L"OHLCv") || plat::iequals(type, L"OHLCvs");
  const charts::PaneType* row = charts::FindPaneType(price ? std::wstring(L"OHLC") : type);
  if (!row) return nullptr;  // "Shades" and unknown names make nothing
  ChartCtrl* pane = nullptr;
  const std::uint32_t unit = static_cast<std::uint32_t>(m_periodUnits);
  // the charts of a scanner are calculation engines for the script: no windows of their own
  if (row->priceChart) {
    auto* price = new ChartOHLCCtrl(L"OHLCv");
    price->SetScanning(1);
    pane = price;
    pane->SetPUnits(unit);
    m_target.RegisterTarget(pane, static_cast<short>(0xFF81));
    pane->CreateGridProps(&m_object, m_chartSettings);
    price->Create(0, RECT{0, 0, 300, 300}, nullptr, m_nextChildId++);
  } else {
    const wchar_t* current = CurrentPaneType(row->type);
    // The exact name is tried first, then the registered types are searched ignoring case, and the
    // maker is fetched under the name as registered.
    ChartPaneMaker maker = FindChartPane(current);
    if (!maker)
      for (const std::wstring& t : ChartPaneTypes())
        if (plat::iequals(t, current)) maker = FindChartPane(t.c_str());
    if (!maker) return nullptr;
    // Settings kept under a type's older name are renamed, but only where none exist under the
    // present name, so newer ones are not replaced.
    if (m_chartSettings.r_Desc().SelectItem(current).IsVoid() && row->legacyName)
      QevmsgRefactor_Rename(m_chartSettings, row->legacyName, current);
    pane = maker(current);
    if (!pane) return nullptr;
    pane->SetScanning(1);
    pane->SetPUnits(unit);
    m_target.RegisterTarget(pane, static_cast<short>(0xFF81));
    pane->CreateGridProps(&m_object, m_chartSettings);
    if (auto* ind = dynamic_cast<IndicatorCtrl*>(pane))
      ind->Create(0, RECT{0, 0, 150, 80}, nullptr, m_nextChildId++);
    else
      pane->Create(current, current, 0, RECT{0, 0, 150, 80}, nullptr, m_nextChildId++, nullptr);
    pane->SetCommandId(row->addCommand);
  }
  // The view takes its own reference for the bars given to the chart, since the document releases
  // its reference at the next step. The set held for the chart made before is given back first.
  if (m_heldDSet) std::exchange(m_heldDSet, nullptr)->Release();
  if ((m_heldDSet = m_doc.GetScanOHLCvsDSet())) {
    m_heldDSet->AddRef();
    if (GraphForm* f = pane->GetGraphForm()) f->LatchOHLCvsDSet(m_heldDSet);
  }
  pane->SetPUnits(unit);
  pane->ObjectEoD(1);
  return pane;
}

// Gives null for a type that makes no chart; OnChartRequests then does not count the request.
ChartCtrl* CWSAdvisorScanView::CreateChartCtrl(GraphCStack& stack, const std::wstring& type) {
  ChartCtrl* pane = nullptr;
  Zypevent_Guard(L"CWSAdvisorScanView::On_ChartCtrl", [&] {
    pane = CreateScanChartCtrl(type);
    if (!pane) return;
    stack.AddTailChartCtrl(pane);
    pane->SetEALocks(0, 0x100);
    pane->SetRecalcMask(0, 0x900);
  });
  return pane;
}

void CWSAdvisorScanView::ShowChartCtrl(GraphCStack& stack, ChartCtrl*) { stack.ReorderChartCtrl(); }

// Returns the position of the chart item for a result row, or 0 when the row does not exist or no
// item is bound.
std::uint64_t CWSAdvisorScanView::OnOHLCvsChartView(int rowIndex) {
  std::uint64_t pos = 0;
  Zypevent_Guard(L"CWSAdvisorScanView::OnOHLCvsChartView", [&] {
    if (rowIndex < 0 || static_cast<std::size_t>(rowIndex) >= m_rows.size()) return;
    const ScanResults& result = m_results[m_rows[static_cast<std::size_t>(rowIndex)].result];
    BuildChartViewConfig(false);
    QevmsgField& item = m_doc.ScannerItem();
    if (!item.IsField()) return;
    // The name is the key: scanner "Breakout" and stock "ABC" give "[Breakout]ABC". Asking again
    // for the same stock finds this item and opens it as it is.
    const std::wstring name = L"[" + std::wstring(item.c_name()) + L"]" + result.stockCode;
    QevmsgField chart = item.r_Desc().SelectItem(name.c_str());
    if (chart.IsVoid()) {
      chart.Seat(item.r_Desc().PushBack(name.c_str()));
      // The item gets the scan's chart settings, so the chart opens with the indicators and bar
      // settings that the scan used.
      chart.r_Attr() += m_chartSettings.r_Attr();
      chart.r_Desc() += m_chartSettings.r_Desc();
      // These two marks let OnInitialUpdate recognise the item as generated and delete it.
      chart.r_Attr().DeclareItem(L"$Charts");
      chart.r_Attr().DeclareItem(L"$EAscan");
      chart.r_Attr().DeclareItem(L"Description", QevmsgData(L"Generated by [] scan script", hvx::kWText2), 1);
      QevmsgField stamp = item.r_Attr().SelectItem(L"CopyrightStamp");
      const bool checked = stamp.IsField() && IntOf(stamp.r_Attr().SelectItem(L"Check"), 0) != 0;
      QevmsgField copy =
          chart.r_Attr().DeclareItem(L"CopyrightStamp", QevmsgData(checked ? TextOf(stamp).c_str() : L"", hvx::kWText2), 1);
      copy.r_Attr().DeclareItem(L"Check", QevmsgData(std::int32_t(checked ? 1 : 0)), 1);
      chart.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(result.storePath.c_str(), hvx::kWText2), 1);
      for (const wchar_t* pivot : {L"Pivot-Year", L"Pivot-Quarter", L"Pivot-Month", L"Pivot-Week", L"Pivot-Day"})
        chart.r_Attr().DeclareItem(pivot, QevmsgData(m_scanDate), 1);
      QevmsgField tab = chart.r_Attr().DeclareItem(L"CTabViewChartOHLCvs");
      QevmsgField view = tab.r_Desc().DeclareItem(L"ZypmsgChartView");
      QevmsgField globals = view.r_Attr().DeclareItem(L"Globals");
      QevmsgField replay = globals.r_Desc().DeclareItem(L"MarketReplay");
      replay.r_Attr().DeclareItem(L"ScanRefDate", QevmsgData(m_refDateToday ? Now() : m_refDate), 1);
    }
    pos = chart.GetZypos();
    m_host->ScanPostChartItem(pos);
    if (ZypmsgMgr* ws = m_doc.Workspace()) ws->TriggerINSERT(item);
  });
  return pos;
}

// --- reference date and the other commands ----------------------------------------------------------

void CWSAdvisorScanView::SetScanDate(double date) {
  const double now = Now();
  // A picked date has no useful time of day. If it is 45000 and the present is 45000.6, the scan
  // date becomes 45000.6; 44999 is kept as given.
  if (StartOfDay(date) == StartOfDay(now)) date = now;
  m_scanDate = date;
  WriteSetting(L"ScanDATE", QevmsgData(m_scanDate));
  m_legend.refDate = date;
  m_host->ScanLegendChanged();
}

void CWSAdvisorScanView::SetRefDate(double date) {
  // While "today" is in force a picked date is ignored, and the stored reference date stays for
  // later.
  if (!SettingsEditable() || m_refDateToday) return;
  m_refDate = date;
  WriteSetting(L"RefDate", QevmsgData(m_refDate));
  SetScanDate(m_refDateToday ? Now() : m_refDate);
}

// Switching "today" on moves the scan date to the present at once. Switching it off leaves the
// scan date as it was until a reference date is set.
void CWSAdvisorScanView::ToggleRefDateToday() {
  if (!SettingsEditable()) return;
  m_refDateToday = !m_refDateToday;
  WriteSetting(L"RefDateToday", QevmsgData(std::int32_t(m_refDateToday ? 1 : 0)));
  if (m_refDateToday) SetScanDate(Now());
}

// Answers a script's question by name. Only RefDATE is known, in any case of letters; another name
// is traced and gives 0, and a negative date is also returned as 0.
double CWSAdvisorScanView::GetScanEnvar_d(const std::wstring& name) {
  if (!plat::iequals(name, L"RefDATE")) {
    m_object.PythonDebugMsg(L"CScannner.Getenvar_d('%s')=Unknown Verb error\n\r", name.c_str());
    return 0;
  }
  double v = m_refDateToday ? Now() : m_refDate;
  if (v < 0) v = 0;
  m_object.PythonDebugMsg(L"CScanner.Getenvar_d('%s')=%f\n\r", name.c_str(), v);
  return v;
}

void CWSAdvisorScanView::OnDataPeriod(unsigned id) {
  if (id < ID_SCAN_PERIOD_YEARLY || id > ID_SCAN_PERIOD_DAILY || !SettingsEditable()) return;
  // The ids are consecutive: 40462 gives 1, yearly, and 40466 gives 5, daily.
  m_periodUnits = static_cast<std::int32_t>(id - ID_SCAN_PERIOD_YEARLY + 1);
  WriteSetting(L"PeriodUnits", QevmsgData(m_periodUnits));
  m_stack.SwapPeriodUnits(static_cast<EPUnits>(m_periodUnits));
  m_legend.periodUnit = m_periodUnits;
  m_object.SetRecalcMask(0x900800, 0);
  m_host->ScanLegendChanged();
}

bool CWSAdvisorScanView::SetLBPeriodsText(const std::wstring& text) {
  if (!SettingsEditable()) return false;
  // C rules: "0x1F" hexadecimal, "010" octal
  const long v = std::wcstol(text.c_str(), nullptr, 0);
  if (v < 1 || v > 99) return false;
  m_lbPeriods = static_cast<std::int32_t>(v);
  WriteSetting(L"LBPeriods", QevmsgData(m_lbPeriods));
  m_stack.lookBackCount = m_lbPeriods;
  m_legend.lbPeriods = m_lbPeriods;
  m_host->ScanLegendChanged();
  return true;
}

// Does not ask SettingsEditable() and stores the value as given; the legend's data changes without
// the host being told.
std::int32_t CWSAdvisorScanView::ScanSetLBPeriods(std::int32_t value) {
  m_lbPeriods = value;
  WriteSetting(L"LBPeriods", QevmsgData(m_lbPeriods));
  m_stack.lookBackCount = m_lbPeriods;
  m_legend.lbPeriods = m_lbPeriods;
  return m_lbPeriods;
}

BEGIN_ZYPEER_MSGMAP(ScanViewTarget)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(ScanViewTarget)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(ScanViewTarget)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(ScanViewTarget)
    ZYP_ON_SNC_FIELD(3057, On_ZypmsgProperties)
    ZYP_ON_SNC_FIELD(CSTK_REQUEST, On_ChartCtrl)
    ZYP_ON_SNC(CSTK_CTRLCHART, On_CtrlChart)
END_ZYPEER_SNKMAP()

int ScanViewTarget::On_ZypmsgProperties(QevmsgField* item, std::uint64_t, std::int64_t) {
  // The rest may run on the user-interface thread only. A call from another thread is passed over
  // to it, through the main window if there is one, and the result of that transfer is returned.
  if (!ZypeerContext(GetZypmsgUiThread())) {
    if (HWND main = CWndApp_GetMainWindow()) return ZypeerContextSwap(main, kZypmsgSwapMessage);
    return ZypeerContextSwap(GetZypmsgUiThread());
  }
  int taken = 0;
  Zypevent_Guard(L"CWSAdvisorScanView::On_ZypmsgProperties", [&] {
    if (item) taken = m_view.OnPropertiesEdit(*item);
  });
  return taken;
}

int ScanViewTarget::On_ChartCtrl(QevmsgField* item, std::uint64_t, std::int64_t) {
  if (!ZypeerContext(GetZypmsgUiThread())) {
    if (HWND main = CWndApp_GetMainWindow()) return ZypeerContextSwap(main, kZypmsgSwapMessage);
    return ZypeerContextSwap(GetZypmsgUiThread());
  }
  return item && m_view.OnChartRequests(*item) ? 1 : 0;
}

// Works through a batch of requests and returns how many were carried out; unknown names are
// passed over. A chart that cannot be made is reported inside CreateChartCtrl, so the requests
// after it are still handled.
int CWSAdvisorScanView::OnChartRequests(QevmsgField& data) {
  int done = 0;
  Zypevent_Guard(L"CWSAdvisorScanView::On_ChartCtrl", [&] {
    QevmsgDesc& items = data.r_Desc();
    for (std::uint32_t i = 0; i < items.GetCount(); ++i) {
      QevmsgField item = items.GetAt(i);
      const std::wstring request = item.c_name();
      if (plat::iequals(request, L"RecalcLayout")) {
        m_stack.ReorderChartCtrl();
        ++done;
      } else if (plat::iequals(request, L"CreateChartCtrl")) {
        if (CreateChartCtrl(m_stack, TextOf(item))) ++done;
      }
    }
  });
  return done;
}

// Returns 1 when the edit was taken, 0 when it is not this view's. Edits count only while the host
// shows this scanner's properties, since the same message may concern another object.
int CWSAdvisorScanView::OnPropertiesEdit(QevmsgField& item) {
  if (!m_host->ScanPropertiesShown() || !item.IsField()) return 0;
  const std::wstring name = item.c_name();
  if (plat::iequals(name, L"DaysinWeek")) {
    OnPropertyEdit(name, static_cast<std::uint32_t>(IntOf(item, 5)));
    return 1;
  }
  // a background brush: its bound holder has the value already
  for (int i : {kBrushIBG, kBrushOBG})
    if (plat::iequals(name, BrushKey(i))) {
      m_host->ScanLegendChanged();
      return 1;
    }
  return 0;
}

void CWSAdvisorScanView::OnPropertyEdit(const std::wstring& name, std::uint32_t value) {
  if (plat::iequals(name, L"IBGBrush") || plat::iequals(name, L"OBGBrush")) {
    // the bound brush already holds the edit
  } else if (plat::iequals(name, L"DaysinWeek")) {
    // Held between 5 and 7: 3 becomes 5 and 9 becomes 7.
    m_daysInWeek = value < 5 ? 5 : value > 7 ? 7 : value;
    WriteSetting(L"DaysinWeek", QevmsgData(m_daysInWeek));
    return;
  } else {
    return;
  }
  m_host->ScanLegendChanged();
}

void CWSAdvisorScanView::OnAppSetScanPythonScript(const std::wstring& scriptPath) {
  Zypevent_Guard(L"CWSAdvisorScanView::OnAppSetScanPythonScript", [&] {
    // Raises when the path is not mapped, so the legend goes on showing the script that is still
    // attached.
    m_doc.AttachNewScanScript(scriptPath);
    m_legend.scriptPath = ScriptShown();
    m_host->ScanLegendChanged();
  });
}

void CWSAdvisorScanView::OnAppSetScanDataset(const std::wstring& folderPath) {
  Zypevent_Guard(L"CWSAdvisorScanView::OnAppSetScanDataset", [&] {
    m_folder = folderPath;
    if (m_doc.ScannerItem().IsField()) {
      m_doc.ScannerItem().r_Attr().DeclareItem(L"DatasetFolder", QevmsgData(m_folder.c_str(), hvx::kWText2), 1);
      m_doc.SetModifiedFlag(true);
    }
    // The old walk must go first: InitDatasetScan would otherwise return 0 and keep walking the
    // previous folder.
    m_doc.ResetDatasetScan();
    BuildChartViewConfig(true);
    m_lastResult = m_doc.InitDatasetScan(m_folder);
    m_legend.folder = m_folder;
    m_host->ScanLegendChanged();
  });
}

// Takes one thing from a drop, in this order: a mapped script, a data-set folder, a lone data set,
// then files. The return value says whether the drop was accepted.
bool CWSAdvisorScanView::OnDrop(const std::wstring& scriptPath, const std::wstring& folderPath, bool onlyDataSet,
                                const std::vector<std::wstring>& files) {
  bool accepted = false;
  Zypevent_Guard(L"CWSAdvisorScanView::OnDrop", [&] {
    if (!scriptPath.empty()) {
      m_doc.AttachNewScanScript(scriptPath);
      accepted = true;
    } else if (!folderPath.empty()) {
      m_folder = m_legend.folder = folderPath;
      m_doc.ResetDatasetScan();
      accepted = true;
    } else if (onlyDataSet) {
      accepted = true;
      // A lone data set is accepted but changes nothing, so the legend update and the rewind are
      // skipped.
      return;
    } else {
      for (const std::wstring& f : files) {
        // The length is tested first because size() - 4 would wrap round for a shorter name and
        // make substr throw. The first script file is taken and the rest are ignored.
        if (f.size() < 4 || !plat::iequals(f.substr(f.size() - 4), L".pys")) continue;
        m_doc.AttachExternalScanScript(f);
        accepted = true;
        break;
      }
    }
    if (!accepted) return;
    m_legend.scriptPath = ScriptShown();
    m_object.SetRecalcMask(0x05600101, 0);
    m_host->ScanLegendChanged();
    // Posted, not called, so the drop finishes first; the rewind then sets up the walk from
    // m_folder and loads the new script.
    m_host->ScanPostRewind();
  });
  return accepted;
}

void CWSAdvisorScanView::TogglePythonDebug() {
  m_pythonDebug = !m_pythonDebug;
  m_object.SetPythonDebug(m_pythonDebug ? 1 : 0);
  // Stored so that BindScanViewConfig switches the trace on again when the scanner is next opened.
  WriteSetting(L"PythonDebug", QevmsgData(std::int32_t(m_pythonDebug ? 1 : 0)));
}
