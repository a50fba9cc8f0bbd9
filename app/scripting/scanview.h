// The stock scanner without its window: the scanner view's settings, its own chart stack, the
// step cycle (Step, Run Auto, Pause, Rewind), the script run per data set, the result list as a
// table, the scan charts scripts ask for, "View Scan Chart" and the reference date. The wx view
// draws the legend and the list from here and forwards its commands and timer.
//
// Threads: the user-interface thread only; scripts run synchronously inside a step.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "app/scripting/scancommands.h"
#include "app/scripting/scandoc.h"
#include "app/scripting/zymodules.h"
#include "charts/controls/graphcstack.h"
#include "charts/model/graphobject.h"
#include "halvex/holders.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeertarget.h"
#include "platform/canvas_records.h"

class ChartCtrl;
class GraphDSeries;
class CWSAdvisorScanView;

// The view's peer target: property edits of its list (3057) and the stack's chart notices (2842,
// which the view ignores) reach the view through it; the charts are its children.
class ScanViewTarget : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(ScanViewTarget, ZypeerTarget)
 public:
  explicit ScanViewTarget(CWSAdvisorScanView& view) : m_view(view) {}
  int On_ZypmsgProperties(QevmsgField* item, std::uint64_t w, std::int64_t l);
  int On_ChartCtrl(QevmsgField* item, std::uint64_t w, std::int64_t l);
  int On_CtrlChart(std::uint64_t, std::int64_t) { return 1; }

 private:
  CWSAdvisorScanView& m_view;
};

// Run-state bits.
enum : std::uint32_t {
  kScanPaused = 1,
  kScanAuto = 2,
  kScanStepMark = 4,  // never set: the check mark of Step
  kScanStepping = 8,
  kScanDone = 0x10,
  kScanCloseAsked = 0x20,
};

constexpr int kScanTimerId = 187;

struct ScanResults {
  std::wstring stockCode;
  std::wstring storePath;  // the data set's store path
};

struct _ScanDSeries {
  std::wstring tag;
  GraphDSeries* series = nullptr;  // not owned
  int column = -1;
  int reserved1 = 0, reserved2 = 0;
};

struct ScanChart {
  std::wstring type;
  int column = -1;
  ChartCtrl* ctrl = nullptr;  // not owned
  std::list<_ScanDSeries> series;
};

// A column of the result list: its title, width and the record it shows (null for "StockCode"
// and "Comments").
struct ScanColumn {
  std::wstring title;
  int width = 60;
  const void* record = nullptr;
};

struct ScanRow {
  std::vector<std::wstring> cells;  // by column
  std::size_t result = 0;           // index in the results
};

// What the window does for the engine; every call has a do-nothing default.
class ScanViewHost {
 public:
  virtual ~ScanViewHost() = default;
  virtual void ScanTableChanged() {}    // rows or columns
  virtual void ScanLegendChanged() {}
  virtual void ScanStatusChanged() {}
  virtual void ScanTimer(bool on) {}    // timer 187 started or killed
  virtual void ScanPostRewind() {}      // a Rewind to handle after the step in progress
  virtual void ScanCloseFrame() {}      // WM_CLOSE to the parent frame
  // A scanner item marked "$EAUnconfirmed" asks before its script runs (true: run).
  virtual bool ScanConfirmScript(QevmsgField& item, const std::wstring& path) { return true; }
  // WM_CHARTVIEWSCANRESULT with the workspace store and the chart item's position.
  virtual void ScanPostChartItem(std::uint64_t pos) {}
  // Whether the default properties window shows this view's list (edits count only then).
  virtual bool ScanPropertiesShown() { return false; }
};

// The view's eight brushes: the two backgrounds, then the six shades.
enum ScanBrush { kBrushIBG, kBrushOBG, kBrushBullish, kBrushOBought, kBrushSell, kBrushBearish, kBrushOSold, kBrushBuy,
                 kScanBrushes };

// The legend's texts (the window draws them).
struct ScanLegend {
  std::wstring name, description, detail, stamp, scriptPath, folder;
  double refDate = 0;
  std::int32_t periodUnit = 5, lbPeriods = 6;
};

class CWSAdvisorScanView : public ZyScanTab, public GraphCStackOwner {
 public:
  CWSAdvisorScanView(CWSAdvisorScanDoc& doc, ScanViewHost* host = nullptr);
  ~CWSAdvisorScanView() override;
  CWSAdvisorScanView(const CWSAdvisorScanView&) = delete;
  CWSAdvisorScanView& operator=(const CWSAdvisorScanView&) = delete;

  void OnInitialUpdate();

  // --- the scan cycle ---
  void OnBtnEAdvisorStep();
  // One tick of the automatic run: scans sets back to back for about `budgetMs` (the view's tick
  // length when not given), then hands back (several sets a tick; the results are those of one
  // set a tick).
  void OnRunAuto() { OnRunAuto(m_autoTickMs); }
  void OnRunAuto(int budgetMs);
  void SetAutoTickMs(int ms) { m_autoTickMs = ms; }
  void OnBtnEAdvisorPause();
  void OnBtnEAdvisorRewind();
  // Timer 187: whether the tick should run the automatic step.
  bool TimerWantsStep() const;
  // Closing the tab: during an automatic run only marks it (the next tick closes); true when the
  // frame may close now.
  bool RequestClose();
  // The frame's close during a run sets kScanCloseAsked through here.
  void SetRunState(std::uint32_t bits) { m_runState = bits; }
  void OnDestroy();
  int DoNextStockScan();
  void RunScanScript();
  void StockScanUpdate();
  void NullifyListCntrl();
  void ResetScanStack();
  void RefreshScannerItem();

  // --- charts ---
  ChartCtrl* CreateScanChartCtrl(const std::wstring& type);
  // Chart-stack requests (sink 2829): "RecalcLayout" and "CreateChartCtrl" act, the pane requests
  // ("ShuffleUp", "ShuffleDown", "Drop", "EADrop", "Hide") are ignored; the requests acted on.
  int OnChartRequests(QevmsgField& data);
  // "View Scan Chart" on a result row: the chart item (made when missing); its position.
  std::uint64_t OnOHLCvsChartView(int row);

  // --- reference date, period, look-back, properties, script and data set ---
  void SetScanDate(double date);
  void SetRefDate(double date);  // ID_EDT_SCAN_REFDATE
  void ToggleRefDateToday();     // ID_BTN_REFDATE_TODAY
  void OnDataPeriod(unsigned id);
  // The ribbon edit: C rules (any base prefix), 1 to 99; false when ignored.
  bool SetLBPeriodsText(const std::wstring& text);
  void OnPropertyEdit(const std::wstring& name, std::uint32_t value);
  // A property edit (sink 3057): only while the properties window shows this view; 1 when taken.
  int OnPropertiesEdit(QevmsgField& item);
  void OnAppSetScanPythonScript(const std::wstring& scriptPath);
  void OnAppSetScanDataset(const std::wstring& folderPath);
  // A drop: a script path (516/518), a store folder (515), only a data set (513), or files.
  bool OnDrop(const std::wstring& scriptPath, const std::wstring& folderPath, bool onlyDataSet,
              const std::vector<std::wstring>& files);
  void TogglePythonDebug();
  bool SettingsEditable() const { return m_lastResult <= 0 && m_rows.empty(); }

  // --- ZyScanTab ---
  GraphCStack* ScanCStack() override { return &m_stack; }
  std::wstring ScriptFile() const override { return m_doc.ScanScriptFile(); }
  std::int32_t ScanSetLBPeriods(std::int32_t value) override;
  double GetScanEnvar_d(const std::wstring& name) override;
  GraphObject& ScanObject() override { return m_object; }

  // --- GraphCStackOwner ---
  ChartCtrl* CreateChartCtrl(GraphCStack& stack, const std::wstring& type) override;
  void ShowChartCtrl(GraphCStack& stack, ChartCtrl* ctrl) override;

  // --- what the window and the tests read ---
  CWSAdvisorScanDoc& Doc() { return m_doc; }
  // The view's peer target: the window registers it under its parent; the charts are its children.
  ZypeerTarget& PeerTarget() { return m_target; }
  GraphCStack& Stack() { return m_stack; }
  const std::vector<ScanColumn>& Columns() const { return m_columns; }
  const std::vector<ScanRow>& Rows() const { return m_rows; }
  const std::vector<ScanResults>& Results() const { return m_results; }
  const std::list<ScanChart>& ScanCharts() const { return m_charts; }
  const ScanLegend& Legend() const { return m_legend; }
  const std::wstring& StatusText() const { return m_status; }
  std::uint32_t RunState() const { return m_runState; }
  int LastResult() const { return m_lastResult; }
  int SelectedCount() const { return m_selected; }
  int ScannedCount() const { return m_scanned; }
  bool StepRunning() const { return m_stepRunning != 0; }
  const std::wstring& DatasetFolder() const { return m_folder; }
  std::int32_t PeriodUnits() const { return m_periodUnits; }
  std::int32_t LBPeriods() const { return m_lbPeriods; }
  bool RefDateToday() const { return m_refDateToday; }
  double RefDate() const { return m_refDate; }
  double ScanDATE() const { return m_scanDate; }
  std::uint32_t DaysInWeek() const { return m_daysInWeek; }
  bool ScriptLoaded() const { return m_scriptLoaded; }
  bool PythonDebug() const { return m_pythonDebug; }
  static const wchar_t* BrushKey(int brush);
  LOGBRUSHcrx Brush(int brush) const { return m_brushes[brush].Get(); }
  // The settings item of a brush (void before the settings are bound).
  QevmsgField BrushItem(int brush) const { return m_brushItems[brush]; }
  int m_nSelectedRow = -1;
  // The clock of "today" (tests set it).
  double (*m_clock)() = nullptr;

 private:
  double Now() const;
  void BindScanViewConfig();
  void BuildChartViewConfig(bool truncate);
  void Fail(const wchar_t* module);
  void ClearStepFlags() { m_autoStepDone = m_stepRunning = 0; }
  std::wstring ScriptShown() const;
  void WriteSetting(const wchar_t* name, const QevmsgData& value);
  int AddColumnBefore(const std::wstring& title, const void* record);

  CWSAdvisorScanDoc& m_doc;
  ScanViewHost* m_host;
  ScanViewTarget m_target{*this};
  std::uint32_t m_axisSink = 0;
  ScanViewHost m_noHost;
  GraphObject m_object{1};  // the view's chart object: its charts are scanning charts, without windows
  GraphCStack m_stack;
  int m_selected = 0, m_scanned = 0;
  std::wstring m_status;
  std::wstring m_folder;
  std::uint32_t m_runState = 0;
  QevmsgField m_settings;
  QevmsgField m_chartSettings{L"ChartSettings"};
  ScanLegend m_legend;
  std::int32_t m_periodUnits = 5, m_lbPeriods = 6;
  std::int32_t m_autoStepDone = 0, m_stepRunning = 0;
  bool m_pythonDebug = false, m_refDateToday = true;
  double m_refDate = 0, m_scanDate = 0;
  std::uint32_t m_barSize = 5, m_barGap = 1, m_daysInWeek = 5;
  std::string m_script;
  bool m_scriptLoaded = false;
  int m_lastResult = -1;
  // Between ticks the loop brings the whole window up to date, whatever changed: at 30 ms ticks
  // that took a tenth of the run from the program; 100 ms still answers a click at once.
  int m_autoTickMs = 100;
  std::list<ScanChart> m_charts;
  GraphOHLCvsDSet* m_heldDSet = nullptr;
  std::vector<ScanResults> m_results;
  std::vector<ScanColumn> m_columns;
  std::vector<ScanRow> m_rows;
  int m_codeColumn = 0, m_commentsColumn = 1;
  int m_nextChildId = 20002;
  Zypc_vBlob<LOGBRUSHcrx> m_brushes[kScanBrushes];
  QevmsgField m_brushItems[kScanBrushes];
};
