// ZypmsgPython: the embedded Python bridge. Starts the interpreter once per process, runs advisor
// scripts against a chart stack and scan scripts against the scanner view, publishes what is
// running to the script modules, and finalises the interpreter at exit.
//
// Threads: a run may be made from any thread; one run at a time in the process (a second one is
// refused). The interpreter's lock is held only while a run or a module import is in progress, so
// threads a script started keep running between runs; they see no run context.
#pragma once
#include <cstdint>
#include <string>

struct PyModuleDef;
struct _object;
typedef struct _object PyObject;

class GraphCStack;

// What a script sees of the chart tab that runs it. The program's views derive from it; the
// program's modules take the view back with a dynamic_cast.
class ZyChartView {
 public:
  virtual ~ZyChartView() = default;
  // The file of the script run on the view, for its errors' traces ("" when it has none).
  virtual std::wstring ScriptFile() const { return {}; }
};

// What a script sees of the scanner view that runs a scan: its own chart stack (category scanner).
class ZyScanView {
 public:
  virtual ~ZyScanView() = default;
  virtual GraphCStack* ScanCStack() = 0;
  // The file of the scan script, for its errors' traces ("" when it has none).
  virtual std::wstring ScriptFile() const { return {}; }
};

// Definitions of the program's five modules, stored by its start-up before the first run (left
// null when the program runs elevated).
extern PyModuleDef* g_pPyModuleDef_ZyRoot;
extern PyModuleDef* g_pPyModuleDef_ZyHelpers;
extern PyModuleDef* g_pPyModuleDef_ZyView;
extern PyModuleDef* g_pPyModuleDef_ZyScanner;
extern PyModuleDef* g_pPyModuleDef_ZyModel;

// The run context as the program's modules read it: set for the length of one run, null otherwise.
// In an advisor run g_vpGraphCStack is the chart stack; in a scan run it is the scanner view (a
// ZyScanView*), as is g_vpCViewScanOHLCvs.
extern void* g_vpGraphCStack;
extern void* g_vpCViewOHLCvs;
extern void* g_vpCViewPFigure;
extern void* g_vpCViewScanOHLCvs;
extern void* g_vpCViewScanPFigure;

// Runs an advisor script against the tab's stack. 1 success; 0 failure, reported as an event.
int ExpertAdvisor_RunScript(ZyChartView* view, GraphCStack* stack, const char* script);
// Runs a scan script against the scanner view. 1 success; 0 failure, left as the thread's
// pending event for the caller to take.
int ExpertAdvisor_RunScan(ZyScanView* view, const char* script);
// g_vpGraphCStack as the calling thread sees it: null on any thread but the running one.
void* ExpertAdvisor_GetvpGraphCStack();

int PythonAutomation_IsInstalled();
// True when scripts are refused: the program runs as root and VANTELO_ALLOW_ROOT_SCRIPTS=1 does not
// allow it. What offers to run a script asks this, so that it offers what a run would do.
bool PythonAutomation_RootRefused();
// The interpreter's prefix ("/usr"); 1 found, 0 not (reported as an event).
int PythonAutomation_GetInstalledPath(std::wstring& path);
// 0 when the interpreter was never started (or already finalised); else the finalisation's
// result. A thread a script left running is reported and finalisation skipped (-1), so exit never
// waits on it.
int PythonAutomation_Finalise();

namespace zypy {
// What the program does while a script runs on the interpreter's main thread (the thread of the
// first run), called on that thread.
class RunWatch {
 public:
  virtual ~RunWatch() = default;
  // The script has run for about half a second, then again about every 100 ms while it runs:
  // false stops it (the run fails with "Script stopped by the user").
  virtual bool Running() = 0;
  // What the script writes to sys.stdout or sys.stderr, as it writes it.
  virtual void Printed(const std::string& utf8) = 0;
  // The run ended, stopped or not.
  virtual void Ended(bool stopped) = 0;
};
// Null for none; the watch stays alive while it is set.
void SetRunWatch(RunWatch* watch);
}  // namespace zypy

// "OHLC" or "OHLCv" in any case becomes "OHLCvs"; every other name stays.
void Refactor_OHLCvs(std::wstring& name, int unused = 0);

extern "C" {
PyObject* PyInit_ZyStack();
PyObject* PyInit_ZyChart();
PyObject* PyInit_ZyDraw();
PyObject* PyInit_ZySeries();
PyObject* PyInit_ZySeriesob();
PyObject* PyInit_ZyTrade();
PyObject* PyInit_ZyMarkup();
PyObject* PyInit_ZyRoot();
PyObject* PyInit_ZyHelpers();
PyObject* PyInit_ZyView();
PyObject* PyInit_ZyScanner();
PyObject* PyInit_ZyModelling();
}

class CZypmsgPython {
 public:
  CZypmsgPython() = default;
  CZypmsgPython(const CZypmsgPython&) = default;
  CZypmsgPython(CZypmsgPython&&) = default;
  // Nothing to copy: the object is answered unchanged.
  CZypmsgPython& operator=(const CZypmsgPython&) { return *this; }
  CZypmsgPython& operator=(CZypmsgPython&&) { return *this; }
};
