// Window broadcast registry: windows register for message numbers; a broadcast posts the message to
// every window registered for it, in registry order. One registry per process, kept by HalvexMFC;
// ZypmsgMFC's functions of the same names forward here. User-interface thread only.
#pragma once
#include "platform/msgsink.h"
#include "platform/types.h"

// A window that takes posted messages: anything that owns a message sink. The handle is read each
// time a message goes out. A window leaves the registry when it is destroyed.
class CWnd {
 public:
  CWnd() = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  virtual ~CWnd();
  virtual HWND GetSafeHwnd() const = 0;
};

// One registration, owned by the registry.
struct BCastRegister {
  CWnd* wnd = nullptr;
  UINT msg = 0;
};

// Registers the pair (moving it to the end when already held) or, with bRegister 0, removes it.
// Returns 1.
int CWnd_BCastRegister(CWnd* wnd, UINT msg, BOOL bRegister);
// Removes every registration of the window; 1 when one was removed.
int CWnd_BCastCancel(const CWnd* wnd);
// Posts the message to every window registered for it, in order; 1 when one matched.
int CWnd_BCastMessage(UINT msg, WPARAM wParam, LPARAM lParam);
