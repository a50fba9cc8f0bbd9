// Interpreter start-up and finalisation, the script runner and the two kinds of run.
#include "python/ZypmsgPython.h"

#include <Python.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "charts/controls/graphcstack.h"
#include "halvex/event.h"
#include "platform/text.h"
#include "python/zypyhelpers.h"
#include "python/zypyhooks.h"
#include "python/zypymodules.h"
#include "uihelpers/apphelpers.h"

PyModuleDef* g_pPyModuleDef_ZyRoot = nullptr;
PyModuleDef* g_pPyModuleDef_ZyHelpers = nullptr;
PyModuleDef* g_pPyModuleDef_ZyView = nullptr;
PyModuleDef* g_pPyModuleDef_ZyScanner = nullptr;
PyModuleDef* g_pPyModuleDef_ZyModel = nullptr;

void* g_vpGraphCStack = nullptr;
void* g_vpCViewOHLCvs = nullptr;
void* g_vpCViewPFigure = nullptr;
void* g_vpCViewScanOHLCvs = nullptr;
void* g_vpCViewScanPFigure = nullptr;

namespace {

constexpr const wchar_t* kInitModule = L"ExpertAdvisor_Initialise";
constexpr const wchar_t* kPathModule = L"PythonAutomation_GetInstalledPath";
constexpr const wchar_t* kAdvisorModule = L"ExpertAdvisor_RunScript";
constexpr const wchar_t* kScanModule = L"ExpertAdvisor_RunScan";
constexpr const wchar_t* kFinaliseModule = L"PythonAutomation_Finalise";

enum class State { kNotStarted, kRunning, kFailed, kFinalised };

struct Interpreter {
  std::mutex lock;  // start-up and finalisation
  State state = State::kNotStarted;
  bool initialised = false;               // Py_InitializeFromConfig succeeded
  PyThreadState* mainThread = nullptr;    // saved while no run holds the lock
  ZypSafePtr<Zypevent> failure;           // why start-up failed, answered to every later run
  std::wstring programName = L"/usr/bin/python3.11";
  zypy::ElevatedCheck elevated = nullptr;
};

Interpreter& Interp() {
  static Interpreter* i = new Interpreter;  // lives to the process's end: exit handlers may run
  return *i;
}

std::atomic<bool> g_runInProgress{false};

Zypevent* InstallOutputTee();

PyObject* g_PYCB_return = nullptr;
PyObject* g_PYCB_error = nullptr;

// Compiled scripts by text: the scanner reruns one script for every stock.
struct CodeCache {
  static constexpr std::size_t kMax = 32;
  std::list<std::string> order;  // most recent first
  std::unordered_map<std::string, std::pair<PyObject*, std::list<std::string>::iterator>> byText;

  // A new reference to the compiled text, or null with the compile error set. The file names the
  // script in its traces ("<string>" when it has none).
  PyObject* Get(const char* text, const std::string& file) {
    std::string key = file + '\0' + text;
    if (auto it = byText.find(key); it != byText.end()) {
      order.splice(order.begin(), order, it->second.second);
      Py_INCREF(it->second.first);
      return it->second.first;
    }
    PyObject* code = Py_CompileStringExFlags(text, file.empty() ? "<string>" : file.c_str(), Py_file_input, nullptr, -1);
    if (!code) return nullptr;
    if (byText.size() >= kMax) {
      auto last = byText.find(order.back());
      Py_DECREF(last->second.first);
      byText.erase(last);
      order.pop_back();
    }
    order.push_front(key);
    byText.emplace(std::move(key), std::make_pair(code, order.begin()));
    Py_INCREF(code);
    return code;
  }
  void Clear() {
    for (auto& [text, entry] : byText) Py_DECREF(entry.first);
    byText.clear();
    order.clear();
  }
};
CodeCache g_codes;

bool Elevated() {
  Interpreter& in = Interp();
  return in.elevated ? in.elevated() : IsRunAsAdministrator() != 0;
}

// Root may run scripts only when the environment says so explicitly.
bool ScriptsBlocked() {
  if (!Elevated()) return false;
  const char* allow = std::getenv("VANTELO_ALLOW_ROOT_SCRIPTS");
  return !(allow && std::string(allow) == "1");
}

std::filesystem::path PrefixOf(const std::wstring& programName) {
  return std::filesystem::path(programName).parent_path().parent_path();
}

// The installation's prefix, or an event saying why there is none.
Zypevent* FindInstallation(std::wstring& path) {
  path.clear();
  Interpreter& in = Interp();
  if (in.initialised && in.state == State::kRunning) {
    PyGILState_STATE g = PyGILState_Ensure();
    PyObject* prefix = PySys_GetObject("prefix");  // borrowed
    const char* utf8 = prefix && PyUnicode_Check(prefix) ? PyUnicode_AsUTF8(prefix) : nullptr;
    if (utf8) path = plat::from_utf8(utf8);
    PyErr_Clear();
    PyGILState_Release(g);
    if (utf8) return nullptr;
    return Zypevent::MakeEvent(1)
        ->Module_(kPathModule)
        ->Message(L"Cannot retrieve Python3.11 installation path")
        ->HResult(13);
  }
  const std::filesystem::path prefix = PrefixOf(in.programName);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(in.programName, ec) ||
      !std::filesystem::is_regular_file(prefix / "lib" / "python3.11" / "os.py", ec))
    return Zypevent::MakeEvent(1)
        ->Module_(kPathModule)
        ->Message(L"Python3.11 not installed on this machine")
        ->Advice(L"Automation facilities disabled");
  path = prefix.wstring();
  return nullptr;
}

Zypevent* StatusEvent(const PyStatus& status, const wchar_t* step) {
  return Zypevent::MakeEvent(1)
      ->Module_(kInitModule)
      ->Message(L"%s failed", step)
      ->Message(L"%s", plat::from_utf8(status.err_msg ? status.err_msg : "").c_str());
}

PyObject* NewExceptionType(const char* name) {
  PyObject* type = PyErr_NewException(name, nullptr, nullptr);
  if (type) Py_INCREF(type);  // kept for the life of the process
  return type;
}

// Sets the interpreter up the way /usr/bin/python3.11 is, without signal handlers or argv, then
// the PYCB module. Null on success, else the failure. Runs once, under the interpreter lock.
Zypevent* StartInterpreter(Interpreter& in) {
  struct Builtin {
    const char* name;
    PyObject* (*init)();
    PyModuleDef* const* def;  // null: always registered
  };
  static const Builtin kBuiltins[] = {
      {"ZyRoot", PyInit_ZyRoot, &g_pPyModuleDef_ZyRoot},
      {"ZyHelpers", PyInit_ZyHelpers, &g_pPyModuleDef_ZyHelpers},
      {"ZyStack", PyInit_ZyStack, nullptr},
      {"ZyScanner", PyInit_ZyScanner, &g_pPyModuleDef_ZyScanner},
      {"ZyChart", PyInit_ZyChart, nullptr},
      {"ZyDraw", PyInit_ZyDraw, nullptr},
      {"ZySeries", PyInit_ZySeries, nullptr},
      {"ZySeriesob", PyInit_ZySeriesob, nullptr},
      {"ZyModel", PyInit_ZyModelling, &g_pPyModuleDef_ZyModel},
      {"ZyView", PyInit_ZyView, &g_pPyModuleDef_ZyView},
      {"ZyTrade", PyInit_ZyTrade, nullptr},
      {"ZyMarkup", PyInit_ZyMarkup, nullptr},
  };
  for (const Builtin& b : kBuiltins) {
    if (b.def && !*b.def) continue;
    if (const int rc = PyImport_AppendInittab(b.name, b.init); rc != 0) {
      // The scanner's text is as it always read.
      const std::string shown = std::string(b.name) == "ZyScanner" ? "ZyScannerl" : b.name;
      return Zypevent::MakeEvent(1)
          ->Module_(kInitModule)
          ->Message(L"PyImport_AppendInittab(%hs) failed", shown.c_str())
          ->HResult(rc);
    }
  }

  std::wstring folder;
  if (Zypevent* e = FindInstallation(folder)) return e;

  PyPreConfig pre;
  PyPreConfig_InitPythonConfig(&pre);
  pre.utf8_mode = 1;          // texts cross as UTF-8, whatever the locale
  pre.configure_locale = 0;   // the program's locale is its own
  pre.parse_argv = 0;
  PyStatus status = Py_PreInitialize(&pre);
  if (PyStatus_Exception(status)) return StatusEvent(status, L"Py_PreInitialize");

  PyConfig config;
  PyConfig_InitPythonConfig(&config);
  config.install_signal_handlers = 0;
  config.parse_argv = 0;
  config.configure_c_stdio = 0;
  config.pathconfig_warnings = 0;
  // The fixed program name decides the prefix: no python3 found on PATH does.
  status = PyConfig_SetString(&config, &config.program_name, in.programName.c_str());
  if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) return StatusEvent(status, L"Py_InitializeFromConfig");
  in.initialised = true;

  Zypevent* failure = nullptr;
  PyObject* pycb = PyImport_AddModule("PYCB");  // borrowed
  if (!g_PYCB_return) g_PYCB_return = NewExceptionType("PYCB.PYCB_return");
  if (!g_PYCB_error) g_PYCB_error = NewExceptionType("PYCB.PYCB_error");
  // threading learns its main thread from the thread that imports it first: this one, which
  // also finalises.
  PyObject* threading = PyImport_ImportModule("threading");
  if (!pycb || !g_PYCB_return || !g_PYCB_error || !threading ||
      PyModule_AddObjectRef(pycb, "PYCB_return", g_PYCB_return) < 0 ||
      PyModule_AddObjectRef(pycb, "PYCB_error", g_PYCB_error) < 0)
    failure = Zypevent::MakeEvent(1)->Module_(kInitModule)->Message(L"Module PYCB could not be created");
  Py_XDECREF(threading);
  PyErr_Clear();
  if (!failure) failure = InstallOutputTee();
  in.mainThread = PyEval_SaveThread();
  return failure;
}

// --- what a script prints, and a run that goes on ----------------------------------------------

std::atomic<zypy::RunWatch*> g_watch{nullptr};

// _ZyOut.write(text): what the script writes to sys.stdout or sys.stderr, handed to the watch
// while a run is in progress on this thread.
PyObject* ZyOut_write(PyObject*, PyObject* args) {
  PyObject* str = nullptr;
  if (!PyArg_ParseTuple(args, "U:write", &str)) return nullptr;
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(str, &size);
  if (!text) return nullptr;
  if (zypy::RunWatch* w = g_watch.load(); w && zypy::Context() && size > 0) {
    try {
      w->Printed(std::string(text, static_cast<std::size_t>(size)));
    } catch (...) {
    }
  }
  Py_RETURN_NONE;
}

PyMethodDef g_zyOutMethods[] = {{"write", ZyOut_write, METH_VARARGS, "write(text) Hands script output to the program"},
                                {nullptr, nullptr, 0, nullptr}};
PyModuleDef g_zyOutModule = {PyModuleDef_HEAD_INIT, "_ZyOut", nullptr, -1, g_zyOutMethods, nullptr, nullptr, nullptr, nullptr};

// sys.stdout and sys.stderr still write where they wrote (the console), and also to the program.
Zypevent* InstallOutputTee() {
  PyObject* module = PyModule_Create(&g_zyOutModule);
  PyObject* modules = PyImport_GetModuleDict();  // borrowed
  const bool added = module && PyDict_SetItemString(modules, "_ZyOut", module) == 0;
  Py_XDECREF(module);
  const int rc = added ? PyRun_SimpleString(
                             "import sys, _ZyOut\n"
                             "class _ZyTee:\n"
                             "    def __init__(self, stream):\n"
                             "        self._stream = stream\n"
                             "    def write(self, text):\n"
                             "        _ZyOut.write(text)\n"
                             "        return self._stream.write(text) if self._stream is not None else len(text)\n"
                             "    def flush(self):\n"
                             "        if self._stream is not None:\n"
                             "            self._stream.flush()\n"
                             "    def __getattr__(self, name):\n"
                             "        return getattr(self._stream, name)\n"
                             "sys.stdout = _ZyTee(sys.stdout)\n"
                             "sys.stderr = _ZyTee(sys.stderr)\n"
                             "del _ZyTee\n")
                       : -1;
  PyErr_Clear();
  if (rc == 0) return nullptr;
  return Zypevent::MakeEvent(1)->Module_(kInitModule)->Message(L"Script output could not be redirected");
}

// Watches one run on the interpreter's main thread: after a while a thread of its own asks the
// interpreter, between two steps of the script, to call the watch, and again about every 100 ms;
// the watch's "stop" ends the script with KeyboardInterrupt.
class WatchedRun {
 public:
  static constexpr auto kFirst = std::chrono::milliseconds(500), kEvery = std::chrono::milliseconds(100);

  WatchedRun() : m_watch(g_watch.load()) {
    if (!m_watch) return;
    static std::atomic<std::uintptr_t> serials{0};
    m_serial = ++serials;
    s_current = this;
    m_thread = std::thread([this] { Tick(); });
  }
  ~WatchedRun() {
    if (!m_watch) return;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_done = true;
    }
    m_wake.notify_all();
    // the thread may be waiting for the interpreter's lock, which this one holds
    Py_BEGIN_ALLOW_THREADS
    m_thread.join();
    Py_END_ALLOW_THREADS
    s_current = nullptr;
    try {
      m_watch->Ended(m_stopped);
    } catch (...) {
    }
  }
  bool Stopped() const { return m_stopped; }

 private:
  void Tick() {
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_wake.wait_for(hold, kFirst, [&] { return m_done; })) return;
    do {
      if (!m_asked.exchange(true)) {
        Py_AddPendingCall(&WatchedRun::Call, reinterpret_cast<void*>(m_serial));
        // a call asked for from another thread waits until the running thread takes the lock
        // again: it is made to hand the lock over once
        hold.unlock();
        const PyGILState_STATE gil = PyGILState_Ensure();
        PyGILState_Release(gil);
        hold.lock();
      }
    } while (!m_wake.wait_for(hold, kEvery, [&] { return m_done; }));
  }
  // On the interpreter's main thread, between two steps of a script.
  static int Call(void* serial) {
    WatchedRun* run = s_current;
    // a call asked for by a run that has ended meanwhile
    if (!run || reinterpret_cast<std::uintptr_t>(serial) != run->m_serial) return 0;
    run->m_asked = false;
    bool goOn = true;
    try {
      goOn = run->m_watch->Running();
    } catch (...) {
    }
    if (goOn) return 0;
    run->m_stopped = true;
    // every further line raises again: a bare "except:" cannot keep the script going
    PyEval_SetTrace(&WatchedRun::Unwind, nullptr);
    PyErr_SetString(PyExc_KeyboardInterrupt, "Script stopped by the user");
    return -1;
  }
  static int Unwind(PyObject*, PyFrameObject*, int what, PyObject*) {
    if (what != PyTrace_LINE && what != PyTrace_CALL) return 0;
    PyErr_SetString(PyExc_KeyboardInterrupt, "Script stopped by the user");
    return -1;
  }
  zypy::RunWatch* m_watch;
  std::uintptr_t m_serial = 0;
  std::thread m_thread;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_done = false;
  std::atomic<bool> m_asked{false};
  bool m_stopped = false;
  static inline WatchedRun* s_current = nullptr;
};

// Starts the interpreter on the first call. Null when it is running; otherwise a new event saying
// why no script can run (the same failure every time).
Zypevent* EnsureStarted() {
  Interpreter& in = Interp();
  std::lock_guard<std::mutex> hold(in.lock);
  switch (in.state) {
    case State::kRunning:
      return nullptr;
    case State::kFailed:
      return new Zypevent(*in.failure);
    case State::kFinalised:
      return Zypevent::MakeEvent(1)->Module_(kInitModule)->Message(L"Python interpreter has been finalised");
    case State::kNotStarted:
      break;
  }
  Zypevent* failure = nullptr;
  try {
    failure = StartInterpreter(in);
  } catch (Zypevent* e) {
    failure = e;
  } catch (const std::exception& e) {
    failure = Zypevent_catch(e, false)->Module_(kInitModule);
  } catch (...) {
    failure = Zypevent::MakeEvent(1)->Module_(kInitModule)->Message(L"Unknown exception");
  }
  if (!failure) {
    in.state = State::kRunning;
    return nullptr;
  }
  in.state = State::kFailed;
  in.failure.Attach(new Zypevent(*failure));
  return failure;
}

// What went wrong, to the script's own output as Python itself prints it (the output pane's list
// beside its print lines, and the console).
void WriteToScriptOutput(const std::string& text) {
  if (text.empty()) return;
  PyObject* err = PySys_GetObject("stderr");  // borrowed
  if (err && PyFile_WriteString(text.c_str(), err) == 0 && text.back() != '\n') PyFile_WriteString("\n", err);
  PyErr_Clear();
}

// Runs the text in one fresh dictionary (globals and locals alike, as a module runs). 0 success,
// -1 failure with the error text in UTF-8 (empty when there is none to tell). The file (UTF-8)
// names the script in the error's trace.
int RunText(const char* text, const std::string& file, std::string& error) {
  error.clear();
  // watched to the end: what went wrong reaches the output with the run's own lines
  WatchedRun watched;
  PyObject* dict = PyDict_New();
  PyObject* name = PyUnicode_FromString("__main__");
  int result = 0;
  if (!dict || !name || PyDict_SetItemString(dict, "__builtins__", PyEval_GetBuiltins()) < 0 ||
      PyDict_SetItemString(dict, "__name__", name) < 0) {
    result = -1;
  } else if (PyObject* code = g_codes.Get(text, file)) {
    PyObject* r = PyEval_EvalCode(code, dict, dict);
    Py_DECREF(code);
    Py_XDECREF(r);
    if (watched.Stopped()) {
      PyEval_SetTrace(nullptr, nullptr);
      PyErr_Clear();
      error = "Script stopped by the user";
      result = -1;
    }
  }
  if (PyErr_Occurred()) {
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb && value) PyException_SetTraceback(value, tb);
    if (g_PYCB_return && PyErr_GivenExceptionMatches(type, g_PYCB_return)) {
      result = 0;
    } else if (g_PYCB_error && PyErr_GivenExceptionMatches(type, g_PYCB_error)) {
      result = -1;
      if (PyObject* s = value ? PyObject_Str(value) : nullptr) {
        if (const char* utf8 = PyUnicode_AsUTF8(s)) error = utf8;
        Py_DECREF(s);
      }
    } else {
      result = -1;
      PyObject* traceback = PyImport_ImportModule("traceback");
      PyObject* lines = traceback ? PyObject_CallMethod(traceback, "format_exception", "OOO", type ? type : Py_None,
                                                        value ? value : Py_None, tb ? tb : Py_None)
                                  : nullptr;
      PyObject* empty = lines ? PyUnicode_FromString("") : nullptr;
      PyObject* joined = empty ? PyUnicode_Join(empty, lines) : nullptr;
      if (const char* utf8 = joined ? PyUnicode_AsUTF8(joined) : nullptr) error = utf8;
      Py_XDECREF(joined);
      Py_XDECREF(empty);
      Py_XDECREF(lines);
      Py_XDECREF(traceback);
    }
    PyErr_Clear();
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    if (result != 0) WriteToScriptOutput(error);
  }
  Py_XDECREF(name);
  Py_XDECREF(dict);
  return result;
}

// Holds the interpreter's lock for the calling thread.
class HoldGIL {
 public:
  HoldGIL() : m_state(PyGILState_Ensure()) {}
  ~HoldGIL() { PyGILState_Release(m_state); }

 private:
  PyGILState_STATE m_state;
};

// Claims the one run the process may have in progress.
class RunClaim {
 public:
  RunClaim() : m_owned(!g_runInProgress.exchange(true)) {}
  ~RunClaim() {
    if (m_owned) g_runInProgress.store(false);
  }
  bool Owned() const { return m_owned; }

 private:
  bool m_owned;
};

Zypevent* ElevatedEvent(const wchar_t* module) {
  return Zypevent::MakeEvent(1)
      ->Module_(module)
      ->Message(L"Application has been run as root (superuser privileges)")
      ->Advice(L"Python scripting has been blocked")
      ->Advice(L"Start Vantelo with VANTELO_ALLOW_ROOT_SCRIPTS=1 in its environment to run scripts as root");
}

Zypevent* BusyEvent(const wchar_t* module) {
  return Zypevent::MakeEvent(1)->Module_(module)->Message(L"Python script run already in progress");
}

// Everything before the script: the refusal, the run claim and the start-up. Null to go on.
Zypevent* Precheck(const wchar_t* module, const RunClaim& claim) {
  if (ScriptsBlocked()) return ElevatedEvent(module);
  if (!claim.Owned()) return BusyEvent(module);
  return EnsureStarted();
}

}  // namespace

// --- the run context ------------------------------------------------------------------------------

namespace {
const ZyRunContext* g_context = nullptr;         // written only by the running thread
std::atomic<std::thread::id> g_contextThread{};  // the thread that may read g_context
std::uint64_t g_runSerial = 0, g_runSerials = 0;
}  // namespace

ZyRunScope::ZyRunScope(const ZyRunContext& ctx)
    : m_prevCtx(g_context),
      m_prevSerial(g_runSerial),
      m_prevThread(g_contextThread.load()),
      m_prev{g_vpGraphCStack, g_vpCViewOHLCvs, g_vpCViewPFigure, g_vpCViewScanOHLCvs} {
  g_context = &ctx;
  g_runSerial = ++g_runSerials;
  g_contextThread.store(std::this_thread::get_id());
  if (ctx.kind == ZyRunContext::kAdvisor) {
    g_vpGraphCStack = ctx.stack;
    g_vpCViewOHLCvs = ctx.view;
    g_vpCViewScanOHLCvs = nullptr;
  } else {
    g_vpGraphCStack = ctx.scanView;
    g_vpCViewOHLCvs = nullptr;
    g_vpCViewScanOHLCvs = ctx.scanView;
  }
  g_vpCViewPFigure = nullptr;
}

ZyRunScope::~ZyRunScope() {
  g_vpGraphCStack = m_prev[0];
  g_vpCViewOHLCvs = m_prev[1];
  g_vpCViewPFigure = m_prev[2];
  g_vpCViewScanOHLCvs = m_prev[3];
  g_contextThread.store(m_prevThread);
  g_context = m_prevCtx;
  g_runSerial = m_prevSerial;
}

std::uint64_t zypy::RunSerial() { return Context() ? g_runSerial : 0; }

const ZyRunContext* zypy::Context() {
  if (g_contextThread.load() != std::this_thread::get_id()) return nullptr;
  return g_context;
}

void* ExpertAdvisor_GetvpGraphCStack() {
  const ZyRunContext* ctx = zypy::Context();
  if (!ctx) return nullptr;
  return ctx->kind == ZyRunContext::kAdvisor ? static_cast<void*>(ctx->stack) : static_cast<void*>(ctx->scanView);
}

// --- runs -----------------------------------------------------------------------------------------

int ExpertAdvisor_RunScript(ZyChartView* view, GraphCStack* stack, const char* script) {
  RunClaim claim;
  try {
    if (Zypevent* refused = Precheck(kAdvisorModule, claim)) return refused->Cancel(true);
    int result = 0;
    std::string error;
    {
      HoldGIL gil;
      ZyRunContext ctx;
      ctx.kind = ZyRunContext::kAdvisor;
      ctx.stack = stack;
      ctx.view = view;
      ZyRunScope scope(ctx);
      result = RunText(script ? script : "", view ? plat::to_utf8(view->ScriptFile()) : std::string(), error);
    }
    if (result == 0) return 1;
    Zypevent* e = Zypevent::MakeEvent(1)->Module_(kAdvisorModule)->HResult(result);
    if (error.empty())
      e->Message(L"PyRun_SimpleString() failed")
          ->Advice(L"Refer Vantelo Diagnostic Console for further details")
          ->Advice(L"Activate via [Home] ribbon bar tab >> [x] Console Window check box");
    else
      e->Message(L"%s", plat::from_utf8(error).c_str())
          ->Advice(L"Refer Vantelo Diagnostic Console for further details")
          ->Advice(L"Activate via [Home] ribbon bar tab >> Console Window check box");
    return e->Cancel(true);
  } catch (Zypevent* e) {
    return e->Cancel(true);
  } catch (const std::exception& ex) {
    return Zypevent_catch(ex, false)->Module_(kAdvisorModule)->Cancel(true);
  } catch (...) {
    return Zypevent::MakeEvent(1)
        ->Module_(kAdvisorModule)
        ->Message(L"Exception whilst running python script")
        ->Advice(L"Python scripting has been blocked")
        ->Cancel(true);
  }
}

int ExpertAdvisor_RunScan(ZyScanView* view, const char* script) {
  RunClaim claim;
  try {
    if (Zypevent* refused = Precheck(kScanModule, claim)) {
      refused->SetLast();
      return 0;
    }
    int result = 0;
    std::string error;
    {
      HoldGIL gil;
      ZyRunContext ctx;
      ctx.kind = ZyRunContext::kScan;
      ctx.scanView = view;
      ZyRunScope scope(ctx);
      result = RunText(script ? script : "", view ? plat::to_utf8(view->ScriptFile()) : std::string(), error);
    }
    if (result == 0) return 1;
    Zypevent* e = Zypevent::MakeEvent(1)->Module_(kScanModule)->HResult(result);
    if (error.empty())
      e->Message(L"PyRun_SimpleString()=%i failed", result);
    else
      e->Message(L"%s", plat::from_utf8(error).c_str());
    e->Advice(L"Refer Vantelo Diagnostic Console for further details")
        ->Advice(L"Activate via [Home] ribbon bar tab >> Console Window check box")
        ->SetLast();
  } catch (Zypevent* e) {
    e->SetLast();
  } catch (const std::exception& ex) {
    Zypevent_catch(ex, false)->Module_(kScanModule)->SetLast();
  } catch (...) {
    Zypevent::MakeEvent(1)->Module_(kScanModule)->Message(L"Unknown exception")->SetLast();
  }
  return 0;
}

// --- installation, finalisation -------------------------------------------------------------------

int PythonAutomation_IsInstalled() { return 1; }

bool PythonAutomation_RootRefused() { return ScriptsBlocked(); }

int PythonAutomation_GetInstalledPath(std::wstring& path) {
  if (Zypevent* e = FindInstallation(path)) return e->Cancel(true);
  return 1;
}

namespace {

// Non-daemon threads that a script started and left running; Py_FinalizeEx would wait for them.
long LeftThreads() {
  PyObject* dict = PyDict_New();
  if (!dict) return 0;
  PyDict_SetItemString(dict, "__builtins__", PyEval_GetBuiltins());
  PyObject* r = PyRun_String(
      "import sys\n"
      "t = sys.modules.get('threading')\n"
      "n = 0 if t is None else sum(1 for x in t.enumerate()\n"
      "        if x is not t.main_thread() and x is not t.current_thread() and not x.daemon and x.is_alive())\n",
      Py_file_input, dict, dict);
  long n = 0;
  if (PyObject* v = r ? PyDict_GetItemString(dict, "n") : nullptr) n = PyLong_AsLong(v);
  PyErr_Clear();
  Py_XDECREF(r);
  Py_DECREF(dict);
  return n;
}

}  // namespace

int PythonAutomation_Finalise() {
  Interpreter& in = Interp();
  std::lock_guard<std::mutex> hold(in.lock);
  if (in.state == State::kNotStarted || in.state == State::kFinalised) return 0;
  if (!in.initialised) {
    in.state = State::kFinalised;
    return 0;
  }
  RunClaim claim;
  if (!claim.Owned()) {
    // A run holds the interpreter: finalising under it would pull the ground from its feet.
    Zypevent::MakeEvent(1)
        ->Module_(kFinaliseModule)
        ->Message(L"Python script run in progress; the interpreter is not finalised")
        ->Cancel(true);
    return -1;
  }
  in.state = State::kFinalised;
  PyEval_RestoreThread(in.mainThread);
  in.mainThread = nullptr;
  if (const long left = LeftThreads(); left > 0) {
    in.mainThread = PyEval_SaveThread();
    Zypevent::MakeEvent(1)
        ->Module_(kFinaliseModule)
        ->Message(L"%li Python script thread(s) still running", left)
        ->Advice(L"The interpreter is left running so that exit does not wait for them")
        ->Cancel(true);
    return -1;
  }
  g_codes.Clear();
  zypy::ReleaseModuleState();
  return Py_FinalizeEx();
}

void Refactor_OHLCvs(std::wstring& name, int) {
  auto same = [&](const wchar_t* other) {
    return plat::iequals(name, other);
  };
  if (same(L"OHLC") || same(L"OHLCv")) name = L"OHLCvs";
}

// --- seams ----------------------------------------------------------------------------------------

void zypy::SetRunWatch(RunWatch* watch) { g_watch.store(watch); }

void zypy::SetElevatedCheck(ElevatedCheck check) { Interp().elevated = check; }

void zypy::SetProgramName(const std::wstring& name) {
  Interpreter& in = Interp();
  std::lock_guard<std::mutex> hold(in.lock);
  in.programName = name;
}

std::size_t zypy::CachedScripts() { return g_codes.byText.size(); }
