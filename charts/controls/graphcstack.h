// GraphCStack: the panes of one chart tab (or of the stock scanner). It keeps the chain of chart
// controls in display order and the list of those shown, latches the tab's price data set into
// every pane with a replay cursor over it, and carries what Python scripts see while they run
// against the tab: integer and double variables, environment values, the period unit, advisor
// locks, the model-limits switch and handles of charts, series and pattern objects.
//
// The stack has no window. Requests only the tab can carry out (making a pane by type name,
// showing a pane a script enabled) go to its owner through GraphCStackOwner, at once; without an
// owner they are posted to "ChartStack_Sink" as before.
//
// Threads: user-interface thread only; nothing is locked.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "charts/controls/chartctrl.h"
#include "charts/model/graphobject.h"
#include "halvex/holders.h"
#include "uihelpers/coletime.h"

class GraphCStack;
class GraphDSeries;
class GraphOHLCvsDSet;
class GraphOHLCvsCurs;
class GraphsvrDSeriesob;

// The tab that owns the stack. Each call runs to completion before it returns and must leave the
// stack alive: a script is still running against it.
class GraphCStackOwner {
 public:
  virtual ~GraphCStackOwner() = default;
  // Makes the pane of that type, appends it (AddTailChartCtrl) and marks it made by a script
  // (state bit 0x100). The new pane, or null when the type is unknown.
  virtual ChartCtrl* CreateChartCtrl(GraphCStack& stack, const std::wstring& type) = 0;
  // Shows a pane a script enabled (its state bit 0x200 is already set) and reorders the stack.
  virtual void ShowChartCtrl(GraphCStack& stack, ChartCtrl* ctrl) = 0;
};

// Handles scripts hold: opaque ids (0 none), never addresses. A series or pattern object is held
// with a reference while it has a handle, so an id never names freed memory; a series is given
// out only while a pane of the stack still shows it. Panes are forgotten when the stack drops them.
// Ids come from one counter shared by every registry of the process, so an id one stack issued
// is never taken for an object of another stack.
class GraphCStackHandles {
 public:
  GraphCStackHandles() = default;
  GraphCStackHandles(const GraphCStackHandles&) = delete;
  GraphCStackHandles& operator=(const GraphCStackHandles&) = delete;
  ~GraphCStackHandles() { Clear(); }
  // The object's handle, issued on first use; 0 for null. `counted` takes a reference.
  std::int64_t Issue(GraphObject* object, bool counted);
  GraphObject* Find(std::int64_t handle) const;
  // Forgets the object's handle (releasing what was held); false when it had none.
  bool Forget(GraphObject* object);
  bool ForgetHandle(std::int64_t handle);
  void Clear();
  std::size_t Count() const { return m_byId.size(); }

 private:
  struct Entry {
    GraphObject* object;
    bool counted;
  };
  std::unordered_map<std::int64_t, Entry> m_byId;
  std::unordered_map<const GraphObject*, std::int64_t> m_byObject;
};

class GraphCStack : public GraphObject {
 public:
  explicit GraphCStack(GraphObject& root);
  ~GraphCStack() override;
  // No notices of its own: the peer target's map.
  const ZYP_SNKMAP* GetZypeerSnkMap() const override { return ZypeerTarget::GetZypeerSnkMap(); }

  void SetOwner(GraphCStackOwner* owner) { m_pOwner = owner; }
  GraphCStackOwner* GetOwner() const { return m_pOwner; }

  // --- chain ---
  ChartCtrl* AddTailChartCtrl(ChartCtrl* ctrl);
  ChartCtrl* DropChartCtrl(ChartCtrl* ctrl, QevmsgField* parentNode);
  void RemoveAllChartCtrl();
  std::int64_t ReorderChartCtrl();
  ChartCtrl* GetHeadChartCtrl() const;
  ChartCtrl* GetTailChartCtrl() const;
  ChartCtrl* FindChartCtrl(const wchar_t* name) const;
  virtual GraphForm* FindGraphForm_(const wchar_t* name);
  ChartCtrl* FindNextChartCtrl(ChartCtrl* after, std::uint32_t commandId) const;
  void SwapPeriodUnits(EPUnits unit);
  const std::vector<ChartCtrl*>& ShownCharts() const { return shownCharts; }

  // --- data set and cursor ---
  GraphOHLCvsDSet* LatchOHLCvsDSet(GraphOHLCvsDSet* set);
  GraphOHLCvsDSet* GetOHLCvsDSet() const { return dataSet; }
  GraphOHLCvsCurs* GetOHLCvsCurs();
  void ResetStock(QevmsgField& node);
  const std::wstring& StockCode() const { return stockCode; }
  const std::wstring& DataSetName() const { return dataSetName; }

  // --- category ---
  const wchar_t* CategoryType() const;
  bool IsCStack() const { return category == 3; }
  bool IsCScanner() const { return category == 2; }
  bool IsOHLC() const { return dataKind == 1; }
  bool IsPandF() const { return dataKind == 1; }

  // --- script variables ---
  std::int32_t Declvar_i(const std::wstring& name, std::int32_t value, int overwrite);
  double Declvar_d(const std::wstring& name, double value, int overwrite);
  std::int32_t Getvar_i(const std::wstring& name);
  double Getvar_d(const std::wstring& name);
  std::int32_t Setvar_i(const std::wstring& name, std::int32_t value);
  double Setvar_d(const std::wstring& name, double value);
  std::uint64_t ClearAllvars();

  // --- environment ---
  double Getenvar_d(const std::wstring& verb);
  double Getenvar_dt(const std::wstring& verb);
  void ClearEnvironmentals();
  // The clock "ModelEnd" reads when no stop is stored (local time as an OLE date).
  using Clock = double (*)();
  void SetClock(Clock clock) { m_clock = clock ? clock : &plat::ole_now; }
  // Local time by the stack's clock (the operative date's stand-in while that is unset).
  double Now() const { return m_clock(); }

  // --- handles ---
  std::int64_t HandleOf(GraphObject* object);
  // The handle of `object` in the stack whose panes show `series`; 0 when none shows it.
  static std::int64_t IssueShownHandle(const GraphDSeries* series, GraphObject* object);
  // The object a handle names in the stack whose panes show `series`; null when none.
  static GraphObject* ShownObject(const GraphDSeries* series, std::int64_t handle);
  ChartCtrl* Handle2Chart(std::int64_t handle);
  GraphDSeries* Handle2DSeries(std::int64_t handle);
  GraphsvrDSeriesob* Handle2DSeriesob(std::int64_t handle);
  bool ReleaseHandle(std::int64_t handle) { return m_handles.ForgetHandle(handle); }
  std::size_t HandleCount() const { return m_handles.Count(); }

  // --- script callbacks ---
  ChartCtrl* PYCB_CreateChartCtrl(const wchar_t* type);
  ChartCtrl* PYCB_EnableChartCtrl(ChartCtrl* ctrl);
  virtual std::int32_t PYCB_Rewind();
  virtual std::int32_t PYCB_FastForward();
  virtual std::int32_t PYCB_Step(EPUnits unit, std::int32_t count);
  virtual double PYCB_SetCursorPos(double date, EPUnits unit);
  virtual double PYCB_GetCursorPos();
  std::int32_t PYCB_ShadeBarClear(EPUnits unit);
  std::uint32_t PYCB_ShadeBarMask(EPUnits unit, std::uint32_t mask);
  std::int32_t PYCB_ShadeBarUpdate(EPUnits unit, std::int32_t offset, std::uint32_t type, std::int32_t value);
  int PYCB_VisualsEoD(int on) override;
  virtual int PYCB_ModelLimitsEoD(int on);
  void ClearEALocks() override;
  void DSeriesEoD(const wchar_t* pattern, int on);
  std::int32_t ES_Selected(std::int32_t index) { return selectedScript = index; }
  // Clears the console the program runs in: the terminal clear sequence when standard output is
  // a terminal, nothing otherwise. No shell is started.
  static void ClearConsole();
  // The same on a given descriptor; the bytes written (0 when it is not a terminal).
  static int ClearConsoleFd(int fd);

  // --- properties, paint and recalculation ---
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  std::uint32_t SetPaintState(DWORD set, DWORD clear) override;
  int DoRecalcMask(DWORD mask) override;

  // --- state the views and the script bridge read and set ---
  std::int32_t dataKind = 0;
  std::int32_t category = 3;
  EPUnits periodUnit{};
  std::wstring environmentText;
  double stackDate = 0;
  ZYPDATE scanRefDate{0.0};
  std::int32_t selectedScript = 0;
  std::int32_t modelLimitsEoD = 0;
  Zypdouble advisorStart{0.0};
  Zypdouble advisorStop{0.0};
  std::uint32_t stackSink = 0;
  std::int32_t runCount = 0;       // set to 0 and raised by the owning view
  std::int32_t lookBackCount = 6;  // look-back periods
  std::wstring comments;           // "Comments", set by scripts
  std::wstring description;        // "Description", set by scripts
  std::wstring stockTypeMask;
  std::int32_t paintFlag = 1;      // the last PYCB_VisualsEoD switch

 private:
  template <typename Fn>
  void ForEachChart(Fn&& fn) const {
    for (ChartCtrl* c = GetHeadChartCtrl(); c;) {
      ChartCtrl* next = c->NextChart();
      fn(c);
      c = next;
    }
  }
  bool InChain(const ChartCtrl* ctrl) const;
  bool SeriesShown(const GraphDSeries* series) const;
  std::uint32_t StackSink();
  void PostRequest(const wchar_t* item, const std::wstring& value);
  double EnvironmentValue(const std::wstring& verb, bool& known);

  ChartCtrl* chainAnchor = nullptr;
  std::vector<ChartCtrl*> shownCharts;
  std::wstring stockCode;
  std::wstring dataSetName;
  std::map<std::wstring, std::int32_t> intVars;
  std::map<std::wstring, double> doubleVars;
  GraphOHLCvsDSet* dataSet = nullptr;
  GraphOHLCvsCurs* cursor = nullptr;
  std::uint32_t lockFlags = 0;
  std::int32_t savedModelLimits = 0;
  GraphCStackOwner* m_pOwner = nullptr;
  GraphCStackHandles m_handles;
  Clock m_clock = &plat::ole_now;
};
