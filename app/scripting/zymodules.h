// The program's own script modules: ZyRoot and ZyHelpers (the run's environment), ZyView (the tab
// a script runs for) with the view-tab table, and the scan table that ZyView.OpenCScanner fills
// for ZyScanner. Handles are ids, never addresses: a view keeps its id across runs and loses it
// when the view is destroyed (ZyView_ReleaseCViewTab).
//
// Threads: user-interface thread only, as the scripts that call them.
#pragma once
#include <cstdint>
#include <string>

#include "python/ZypmsgPython.h"

class GraphCStack;
class GraphObject;

// What the modules need of a chart tab; the chart tabs implement it.
class ZyViewTab : public ZyChartView {
 public:
  virtual GraphCStack& TabCStack() = 0;
  // 1 Year .. 5 Day.
  virtual std::int32_t TabPeriodUnits() const = 0;
  virtual void TabSetPeriodUnits(std::int32_t unit) = 0;
  // The tab's chart object, whose paint-state bit 4 switches its painting off.
  virtual GraphObject& TabObject() = 0;
};

// What ZyScanner needs of a scanner view beyond its chart stack; the scanner view implements it.
class ZyScanTab : public ZyScanView {
 public:
  // The look-back setting (the view hands it to its stack); answers the stored value.
  virtual std::int32_t ScanSetLBPeriods(std::int32_t value) = 0;
  // "RefDATE" and the other verbs of Getenvar_d (0 for one it does not know).
  virtual double GetScanEnvar_d(const std::wstring& name) = 0;
  // The view's chart object: the diagnostics lines go to it.
  virtual GraphObject& ScanObject() = 0;
};

// Scanner views alive now: only these are taken for a handle given directly.
void ZyScanner_AddLiveView(ZyScanView* view);
void ZyScanner_RemoveLiveView(ZyScanView* view);
// The live scanner view whose id is the handle; null for any other value.
ZyScanView* ZyScanner_LiveView(std::int64_t handle);

// A record of the view-tab table.
struct tagPYCB_CViewTab {
  std::int64_t handle = 0;
  ZyChartView* chartView = nullptr;  // advisor runs
  ZyScanView* scanView = nullptr;    // scan runs
};

// A record of the scan table.
struct tagPYCB_CScanTab {
  std::int64_t handle = 0;
  ZyScanView* scanView = nullptr;
  GraphCStack* stack = nullptr;
};

// The id of a live view (issued on first use); 0 for null.
std::int64_t ZyView_Handle(const void* view);
// The record of a view handle; null when none.
tagPYCB_CViewTab* ZyView_FindCViewTab(std::int64_t handle);
// The scan record of a scanner handle; null when OpenCScanner made none.
tagPYCB_CScanTab* ZyView_FindCScanTab(std::int64_t handle);
// The chart stack a stack handle names: the running stack, or that of a view in the view-tab
// table. Null for any other id.
GraphCStack* ZyView_StackOf(std::int64_t handle);
// For the views' destructors: forgets the view's records and its id.
void ZyView_ReleaseCViewTab(const void* view);
// Empties both tables (at exit).
void ZyView_ReleaseAll();
std::size_t ZyView_TableSize();

// Hands the definitions to the bridge before its first run; skipped when the program runs
// elevated (`elevated` null: the process's own check) unless VANTELO_ALLOW_ROOT_SCRIPTS=1 lets
// root run scripts. Answers whether they were set.
bool ZyScripting_RegisterModules(bool (*elevated)() = nullptr);

PyModuleDef* ZyRoot_ModuleDef();
PyModuleDef* ZyHelpers_ModuleDef();
PyModuleDef* ZyView_ModuleDef();
PyModuleDef* ZyScanner_ModuleDef();
PyModuleDef* ZyModel_ModuleDef();

class CWSModelView;
// A record of ZyModel's account table: one per AccountOpen, dropped when the run that made it has
// ended or its model pane has closed.
struct tagPYCB_Account {
  std::int64_t attachment = 0;    // the pane id given to AccountOpen
  CWSModelView* pane = nullptr;   // the pane the id named then
  std::int64_t handle = 0;        // the record's own id; the key
  std::uint64_t position = 0;     // the account item in the pane's store; 0 when there is none
  std::wstring path;              // its path in the model tree
  std::wstring code, tag;
  std::uint64_t run = 0;          // the run that made it
};
// Records in the account table now.
std::size_t ZyModel_AccountCount();
