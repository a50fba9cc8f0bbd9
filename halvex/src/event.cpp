// Zypevent: building, the per-thread pending event, reporting to the text sink and receivers.
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "halvex/event.h"
#include "halvex/src/node.h"
#include "platform/msgsink.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace {

struct WindowReceiver {
  HWND window;
  UINT msg;
  std::uint32_t mask;
  void* user;
};
struct CallbackReceiver {
  int id;
  ZypeventCB cb;
  std::uint32_t mask;
  void* user;
};

struct Reporting {
  std::mutex mutex;
  std::vector<WindowReceiver> windows;
  std::vector<CallbackReceiver> callbacks;
  ZypeventTextSink sink = nullptr;
  void* sinkUser = nullptr;
  // Calls of the sink under way outside the lock: a sink replaced is not called after
  // SetTextSink returns, so its owner may go.
  int sinkCalls = 0;
  std::condition_variable sinkIdle;
  bool forceText = false;
  int configA = 0, configB = 0;
  std::wstring service;
  // Events reported while no window listened (at start-up, before the events list exists), kept
  // from KeepUnheardEvents until a listener takes them; the first ones only.
  static constexpr std::size_t kEarlyMax = 64;
  std::vector<Zypevent*> early;
  bool keepEarly = false;
};

// Set while this thread is inside the text sink.
thread_local bool t_inSink = false;

Reporting& R() {
  static Reporting* r = new Reporting;  // never destroyed: reports may come from exiting threads
  return *r;
}

// The pending event of this thread; freed when the thread ends.
struct Pending {
  Zypevent* event = nullptr;
  ~Pending() { delete event; }
};
thread_local Pending t_pending;

bool Matches(std::uint32_t mask, int cls) { return cls >= 0 && cls < 32 && (mask & (1u << cls)); }

void Report(const Zypevent& e) {
  int cls = e.GetClass();
  std::wstring text = e.Format();
  Reporting& r = R();
  ZypeventTextSink sink;
  void* sinkUser;
  bool force;
  std::vector<WindowReceiver> windows;
  std::vector<CallbackReceiver> callbacks;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    sink = r.sink;
    sinkUser = r.sinkUser;
    if (sink) ++r.sinkCalls;
    force = r.forceText;
    for (const auto& w : r.windows)
      if (Matches(w.mask, cls)) windows.push_back(w);
    for (const auto& c : r.callbacks)
      if (Matches(c.mask, cls)) callbacks.push_back(c);
    if (r.keepEarly && r.windows.empty() && r.early.size() < Reporting::kEarlyMax) r.early.push_back(new Zypevent(e));
  }
  if (sink) {
    struct Call {
      Reporting& r;
      bool was = t_inSink;
      explicit Call(Reporting& rep) : r(rep) { t_inSink = true; }
      ~Call() {
        t_inSink = was;
        std::lock_guard<std::mutex> lock(r.mutex);
        if (--r.sinkCalls == 0) r.sinkIdle.notify_all();
      }
    } call(r);
    sink(cls, text.c_str(), sinkUser);
  }
  if (force) {
    std::string u = plat::to_utf8(text);
    std::fprintf(stderr, "%s\n", u.c_str());
  }
  std::vector<HWND> gone;
  for (const auto& w : windows) {
    Zypevent* copy = new Zypevent(e);
    if (!PostMessage(w.window, w.msg, reinterpret_cast<WPARAM>(copy), reinterpret_cast<LPARAM>(w.user))) {
      delete copy;
      gone.push_back(w.window);
    }
  }
  for (const auto& c : callbacks) c.cb(c.id, c.user, new Zypevent(e));
  if (!gone.empty()) {
    std::lock_guard<std::mutex> lock(r.mutex);
    for (HWND h : gone)
      std::erase_if(r.windows, [h](const WindowReceiver& w) { return w.window == h; });
  }
}

void AddLine(Zypevent* e, const wchar_t* list, const std::wstring& line) {
  QevmsgField l = e->r_Desc().DeclareItem(list, QevmsgData());
  l.r_Desc().PushBack(L"L", QevmsgData(line));
}

std::wstring LineAt(const Zypevent* e, const wchar_t* list, std::uint32_t i) {
  QevmsgObject o = e->r_Desc().SelectObject(list);
  if (o.IsVoid()) return L"";
  QevmsgField l(o);
  QevmsgField item = l.r_Desc().GetAt(i);
  return item.IsVoid() ? L"" : std::wstring(item.c_wstr());
}

std::uint32_t LineCount(const Zypevent* e, const wchar_t* list) {
  QevmsgObject o = e->r_Desc().SelectObject(list);
  if (o.IsVoid()) return 0;
  return QevmsgField(o).r_Desc().GetCount();
}

std::wstring AttrText(const Zypevent* e, const wchar_t* name) {
  QevmsgObject o = e->r_Attr().SelectObject(name);
  if (o.IsVoid()) return L"";
  QevmsgField f(o);
  return std::wstring(f.c_wstr());
}

}  // namespace

namespace hvx {
void Fail(const wchar_t* module, const wchar_t* fmt, ...) {
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError);
  e->Module_(L"%s", module);
  va_list ap;
  va_start(ap, fmt);
  e->VMessage(fmt, ap);
  va_end(ap);
  e->SetLast();
}
}  // namespace hvx

Zypevent::Zypevent(int cls) : QevmsgField(L"Zypevent", QevmsgData(static_cast<std::int32_t>(cls))) {
  r_Attr().DeclareItem(L"Time", QevmsgData::Date(plat::ole_now()));
}
Zypevent::Zypevent(const Zypevent& o) : QevmsgField(o.Clone()) {}
Zypevent::Zypevent(const QevmsgField& tree) : QevmsgField(tree.IsVoid() ? QevmsgField(L"Zypevent") : tree.Clone()) {}
Zypevent::~Zypevent() {
  if (t_pending.event == this) t_pending.event = nullptr;
}

Zypevent* Zypevent::MakeEvent(int cls) { return new Zypevent(cls); }

Zypevent* Zypevent::Module_(const wchar_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::wstring text = fmt ? plat::vwformat(fmt, ap) : std::wstring();
  va_end(ap);
  r_Attr().DeclareItem(L"Mod", QevmsgData(text), 1);
  return this;
}
Zypevent* Zypevent::VMessage(const wchar_t* fmt, va_list ap) {
  AddLine(this, L"Dsc", fmt ? plat::vwformat(fmt, ap) : std::wstring());
  return this;
}
Zypevent* Zypevent::Message(const wchar_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VMessage(fmt, ap);
  va_end(ap);
  return this;
}
Zypevent* Zypevent::Advice(const wchar_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::wstring text = fmt ? plat::vwformat(fmt, ap) : std::wstring();
  va_end(ap);
  AddLine(this, L"Adv", text);
  return this;
}
Zypevent* Zypevent::Group(const wchar_t* group) {
  r_Attr().DeclareItem(L"Grp", QevmsgData(group ? group : L""), 1);
  return this;
}
Zypevent* Zypevent::HResult(HRESULT code, const wchar_t* text) {
  r_Attr().DeclareItem(L"HR", QevmsgData(static_cast<std::int32_t>(code)), 1);
  std::wstring t;
  if (text)
    t = text;
  else if (code > 0 && code < 4096)
    t = plat::from_utf8(std::strerror(code));
  else if (code != 0)
    t = plat::wformat(L"0x%08X", static_cast<unsigned>(code));
  r_Attr().DeclareItem(L"HRT", QevmsgData(t), 1);
  return this;
}
Zypevent* Zypevent::SetFParam(const wchar_t* name, const QevmsgObject& tree) {
  QevmsgField prm = r_Desc().DeclareItem(L"Prm", QevmsgData());
  prm.r_Desc().Delete(name);
  if (tree.IsVoid()) {
    prm.r_Desc().PushBack(name, QevmsgData());
    return this;
  }
  // A tree too deep to copy below "Prm" is named, not kept: the refusal would otherwise replace
  // the thread's pending event, which may be this one.
  if (hvx::DepthOf(prm.node()) + 1 + hvx::HeightOf(tree.node()) > hvx::kMaxDepth) {
    prm.r_Desc().PushBack(name, QevmsgData(L"(a tree nesting too deep to keep)"));
    return this;
  }
  QevmsgField copy = prm.r_Desc().PushBack(tree);
  copy.c_name(name ? name : L"", 0);
  return this;
}
Zypevent* Zypevent::SetFParam(const wchar_t* name, const QevmsgData& value) {
  QevmsgField prm = r_Desc().DeclareItem(L"Prm", QevmsgData());
  prm.r_Desc().DeclareItem(name, value, 1);
  return this;
}
Zypevent* Zypevent::SetClass(int cls) {
  SetData(QevmsgData(static_cast<std::int32_t>(cls)));
  return this;
}

Zypevent* Zypevent::Throw(bool doThrow) {
  Isolate();
  if (doThrow) throw this;
  return SetLast();
}

int Zypevent::Cancel(bool report) {
  Isolate();
  if (report) Report(*this);
  delete this;
  return 0;
}

Zypevent* Zypevent::Display(HWND) {
  Report(*this);
  return this;
}

Zypevent* Zypevent::SetLast() {
  if (t_pending.event != this) {
    delete t_pending.event;
    t_pending.event = this;
  }
  return this;
}

Zypevent* Zypevent::Isolate() {
  if (t_pending.event == this) t_pending.event = nullptr;
  return this;
}

Zypevent* Zypevent::GetZypevent() {
  Zypevent* e = t_pending.event;
  t_pending.event = nullptr;
  return e;
}
const Zypevent* Zypevent::PeekZypevent() { return t_pending.event; }
void Zypevent::ClearZypevent() {
  delete t_pending.event;
  t_pending.event = nullptr;
}
void Zypevent::ThrowZypevent() {
  Zypevent* e = GetZypevent();
  if (!e) e = MakeEvent(kError)->Module_(L"Zypevent::ThrowZypevent")->Message(L"No pending event to throw");
  throw e;
}

int Zypevent::GetClass() const { return c_data().c_int(); }
const wchar_t* Zypevent::ClassText(int cls) {
  switch (cls) {
    case 1: return L"Error";
    case 2: return L"Warning";
    case 3: return L"Info";
    case 4: return L"Debug";
    case 5: return L"Trace";
    case 6: return L"Audit";
    case 7: return L"Security";
    default: return L"Event";
  }
}
const wchar_t* Zypevent::GetClassText() const { return ClassText(GetClass()); }
std::wstring Zypevent::GetModule() const { return AttrText(this, L"Mod"); }
std::wstring Zypevent::GetGroup() const { return AttrText(this, L"Grp"); }
HRESULT Zypevent::GetHRESULT() const {
  QevmsgObject o = r_Attr().SelectObject(L"HR");
  return o.IsVoid() ? 0 : QevmsgField(o).c_int();
}
std::wstring Zypevent::GetHRESULText() const { return AttrText(this, L"HRT"); }
std::uint32_t Zypevent::GetMessageCount() const { return LineCount(this, L"Dsc"); }
std::wstring Zypevent::GetMessage(std::uint32_t i) const { return LineAt(this, L"Dsc", i); }
std::uint32_t Zypevent::GetAdviceCount() const { return LineCount(this, L"Adv"); }
std::wstring Zypevent::GetAdvice(std::uint32_t i) const { return LineAt(this, L"Adv", i); }
QevmsgField Zypevent::GetFParam(const wchar_t* name) const {
  QevmsgObject prm = r_Desc().SelectObject(L"Prm");
  if (prm.IsVoid()) return QevmsgField();
  return QevmsgField(QevmsgField(prm).r_Desc().SelectObject(name));
}
double Zypevent::GetTime() const {
  QevmsgObject o = r_Attr().SelectObject(L"Time");
  return o.IsVoid() ? 0 : QevmsgField(o).c_double();
}

std::wstring Zypevent::Format() const {
  std::wstring s = GetClassText();
  s += L": ";
  s += GetModule();
  for (std::uint32_t i = 0, n = GetMessageCount(); i < n; ++i) {
    s += L"\n\t";
    s += GetMessage(i);
  }
  for (std::uint32_t i = 0, n = GetAdviceCount(); i < n; ++i) {
    s += L"\n\tAdvice: ";
    s += GetAdvice(i);
  }
  if (HRESULT hr = GetHRESULT())
    s += plat::wformat(L"\n\tHRESULT: [%i] %s", static_cast<int>(hr), GetHRESULText().c_str());
  std::wstring g = GetGroup();
  if (!g.empty()) s += L"\n\tGroup: " + g;
  return s;
}

void Zypevent::Print(FILE* f) const {
  if (!f) return;
  std::string u = plat::to_utf8(Format());
  std::fprintf(f, "%s\n", u.c_str());
}

void Zypevent::Configure(int a, int b) {
  std::lock_guard<std::mutex> lock(R().mutex);
  R().configA = a;
  R().configB = b;
}
void Zypevent::ForceTextOutput(bool on) {
  std::lock_guard<std::mutex> lock(R().mutex);
  R().forceText = on;
}
ZypeventTextSink Zypevent::SetTextSink(ZypeventTextSink sink, void* user, void** prevUser) {
  Reporting& r = R();
  std::unique_lock<std::mutex> lock(r.mutex);
  ZypeventTextSink prev = r.sink;
  if (prevUser) *prevUser = r.sinkUser;
  r.sink = sink;
  r.sinkUser = user;
  // A sink that replaces itself would wait for its own call.
  if (!t_inSink) r.sinkIdle.wait(lock, [&] { return r.sinkCalls == 0; });
  return prev;
}
void Zypevent::Service(const wchar_t* name) {
  std::lock_guard<std::mutex> lock(R().mutex);
  R().service = name ? name : L"";
}
std::wstring Zypevent::GetServiceName() {
  std::lock_guard<std::mutex> lock(R().mutex);
  return R().service;
}

void Zypevent::KeepUnheardEvents() {
  std::vector<Zypevent*> old;
  {
    std::lock_guard<std::mutex> lock(R().mutex);
    R().keepEarly = true;
    old.swap(R().early);
  }
  for (Zypevent* e : old) delete e;
}

std::vector<Zypevent*> Zypevent::TakeEarlyEvents() {
  std::lock_guard<std::mutex> lock(R().mutex);
  R().keepEarly = false;
  return std::exchange(R().early, {});
}

bool Zypevent::Register4Zypevents(HWND window, UINT msg, std::uint32_t classMask, void* user) {
  if (!window) {
    hvx::Fail(L"Zypevent::Register4Zypevents", L"No window given");
    return false;
  }
  std::lock_guard<std::mutex> lock(R().mutex);
  for (auto& w : R().windows)
    if (w.window == window) {
      w = WindowReceiver{window, msg, classMask, user};
      return true;
    }
  R().windows.push_back(WindowReceiver{window, msg, classMask, user});
  return true;
}
bool Zypevent::Register4Zypevents(int id, ZypeventCB cb, std::uint32_t classMask, void* user) {
  if (!cb) return Unregister4Zypevents(id);
  std::lock_guard<std::mutex> lock(R().mutex);
  for (auto& c : R().callbacks)
    if (c.id == id) {
      c = CallbackReceiver{id, cb, classMask, user};
      return true;
    }
  R().callbacks.push_back(CallbackReceiver{id, cb, classMask, user});
  return true;
}
bool Zypevent::Unregister4Zypevents(HWND window) {
  std::lock_guard<std::mutex> lock(R().mutex);
  return std::erase_if(R().windows, [window](const WindowReceiver& w) { return w.window == window; }) > 0;
}
bool Zypevent::Unregister4Zypevents(int id) {
  std::lock_guard<std::mutex> lock(R().mutex);
  return std::erase_if(R().callbacks, [id](const CallbackReceiver& c) { return c.id == id; }) > 0;
}

Zypevent* Zypevent_catch(const std::exception& e, bool report) {
  Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
  ev->Message(L"%hs", e.what());
  if (report) ev->Display();
  return ev;
}

void Zypevent_ReportCaught(const wchar_t* module) {
  try {
    throw;
  } catch (Zypevent* e) {
    e->Cancel(true);
  } catch (const std::exception& e) {
    Zypevent_catch(e)->Module_(L"%s", module)->Cancel(true);
  } catch (...) {
    Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module)->Message(L"Unknown exception")->Cancel(true);
  }
}
