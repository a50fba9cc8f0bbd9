// Halvex events: the error and event object, the thread's pending event, receivers and text sink.
//
// An event is a tree: attributes "Cls" (class), "Mod" (module), "Grp" (group), "HR" and "HRT"
// (result code and its text); descendant lists "Dsc" (message lines), "Adv" (advice lines) and
// "Prm" (named parameters).
//
// Threads: events may be made, thrown and cancelled on any thread; one event object is used by one
// thread at a time. The pending event (SetLast / GetZypevent / ThrowZypevent) is per thread.
// Receivers and the text sink may be registered from any thread; reporting (Cancel(true),
// Display) reaches them from the reporting thread.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "halvex/tree.h"
#include "platform/messages.h"
#include "platform/types.h"

class Zypevent;

// Callback receivers: (registration id, user value, event). The event is a heap copy the callback
// owns: it must delete it (or Cancel(false)).
using ZypeventCB = int (*)(int id, void* user, Zypevent* event);
// Text sink: (class, formatted text of the event, user value).
using ZypeventTextSink = void (*)(int cls, const wchar_t* text, void* user);

class Zypevent : public QevmsgField {
 public:
  enum Class { kError = 1, kWarning = 2, kInfo = 3, kDebug = 4, kTrace = 5 };

  explicit Zypevent(int cls = kError);
  // A deep copy of another event, or an event rebuilt from a stored event tree.
  Zypevent(const Zypevent& o);
  explicit Zypevent(const QevmsgField& tree);
  Zypevent& operator=(const Zypevent&) = delete;
  ~Zypevent() override;

  // A new heap event of the class.
  static Zypevent* MakeEvent(int cls);

  // Builders (printf-style formats with the Windows wide meaning: %s wide, %hs narrow).
  Zypevent* Module_(const wchar_t* fmt, ...);
  Zypevent* Message(const wchar_t* fmt, ...);  // appends a line to "Dsc"
  Zypevent* Advice(const wchar_t* fmt, ...);   // appends a line to "Adv"
  Zypevent* Group(const wchar_t* group);
  Zypevent* HResult(HRESULT code, const wchar_t* text = nullptr);
  Zypevent* SetFParam(const wchar_t* name, const QevmsgObject& tree);  // a deep copy
  Zypevent* SetFParam(const wchar_t* name, const QevmsgData& value);
  Zypevent* SetClass(int cls);
  Zypevent* VMessage(const wchar_t* fmt, va_list ap);

  // Throw(true) throws this pointer; Throw(false) makes it the pending event instead and returns.
  Zypevent* Throw(bool doThrow = true);
  // Cancel(true) reports the event (text sink, receivers) and frees it; Cancel(false) frees it.
  // Returns 0. Events are heap objects (MakeEvent): Cancel deletes this.
  int Cancel(bool report = true);
  // Reports the event without freeing it (window: unused on this platform).
  Zypevent* Display(HWND window = nullptr);
  // Makes this the calling thread's pending event (frees a previous one). Returns this.
  Zypevent* SetLast();
  // Takes this event out of the thread's pending slot if it is there. Returns this.
  Zypevent* Isolate();

  // The calling thread's pending event, taken (caller owns it); null when none.
  static Zypevent* GetZypevent();
  // Looks at the pending event without taking it.
  static const Zypevent* PeekZypevent();
  static void ClearZypevent();
  // Throws the pending event; without one, throws a new error event saying so.
  [[noreturn]] static void ThrowZypevent();

  // Readers.
  int GetClass() const;
  const wchar_t* GetClassText() const;  // "Error", "Warning", "Info", "Debug", "Trace", ...
  static const wchar_t* ClassText(int cls);
  std::wstring GetModule() const;
  std::wstring GetGroup() const;
  HRESULT GetHRESULT() const;
  std::wstring GetHRESULText() const;
  std::uint32_t GetMessageCount() const;
  std::wstring GetMessage(std::uint32_t i) const;
  std::uint32_t GetAdviceCount() const;
  std::wstring GetAdvice(std::uint32_t i) const;
  QevmsgField GetFParam(const wchar_t* name) const;  // void when absent
  double GetTime() const;                            // OLE date of creation (local)
  std::wstring Format() const;                       // the text the sink gets
  void Print(FILE* f) const;

  // Reporting control.
  static void Configure(int a, int b);  // kept for callers; (0, n) keeps at most n lines per list
  static void ForceTextOutput(bool on);  // also write reports to stderr
  // Installs a text sink; returns the previous one (and its user value through prevUser).
  static ZypeventTextSink SetTextSink(ZypeventTextSink sink, void* user = nullptr, void** prevUser = nullptr);
  static void Service(const wchar_t* name);  // the service name used in texts
  static std::wstring GetServiceName();

  // Receivers: a window gets posted heap copies (message `msg`, wParam event, lParam user); a
  // callback registration (fixed ids such as 9999) gets heap copies passed to the callback.
  // Class mask: bit n takes events of class n. Registering the same window or id again replaces
  // the registration. Returns true on success.
  static bool Register4Zypevents(HWND window, UINT msg, std::uint32_t classMask, void* user);
  // From KeepUnheardEvents (at a program's start) until TakeEarlyEvents (when its events list
  // listens), the events reported (Cancel(true), Display) while no window was registered are kept,
  // the first 64: what went wrong at start-up before anyone could listen. Take returns them oldest
  // first (the caller owns them) and stops keeping.
  static void KeepUnheardEvents();
  static std::vector<Zypevent*> TakeEarlyEvents();
  static bool Register4Zypevents(int id, ZypeventCB cb, std::uint32_t classMask, void* user);
  static bool Unregister4Zypevents(HWND window);
  static bool Unregister4Zypevents(int id);
};

// Converts a class-library exception into an error event (module empty, message = what()).
Zypevent* Zypevent_catch(const std::exception& e, bool report = false);

// Reports the exception being handled the way every handler reports failures: an event is
// cancelled as it is, a class-library exception becomes an error event of the module, anything
// else an error event of the module saying "Unknown exception". Call only inside a catch block.
void Zypevent_ReportCaught(const wchar_t* module);

// Runs the step and reports whatever it throws as Zypevent_ReportCaught does. True when the step
// returned normally.
template <typename F>
bool Zypevent_Guard(const wchar_t* module, F&& step) {
  try {
    step();
    return true;
  } catch (...) {
    Zypevent_ReportCaught(module);
    return false;
  }
}

// Owns a heap object; deletes it (for events: frees silently) unless detached.
template <typename T>
class ZypSafePtr {
 public:
  ZypSafePtr() = default;
  explicit ZypSafePtr(T* p) : m_p(p) {}
  ZypSafePtr(const ZypSafePtr&) = delete;
  ZypSafePtr& operator=(const ZypSafePtr&) = delete;
  ZypSafePtr(ZypSafePtr&& o) noexcept : m_p(o.Detach()) {}
  ZypSafePtr& operator=(ZypSafePtr&& o) noexcept {
    if (this != &o) Attach(o.Detach());
    return *this;
  }
  ~ZypSafePtr() { delete m_p; }
  void Attach(T* p) {
    if (p != m_p) delete m_p;
    m_p = p;
  }
  T* Detach() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  operator T*() const { return m_p; }

 private:
  T* m_p = nullptr;
};
