// The display server reached beside the toolkit: the pointer moved and pressed through XTest (so the
// toolkit's own drag and drop runs) and the screen read back. Xlib's macros (None, Bool, Status)
// stay in xdisplay.cpp, which compiles alone; the journeys share batches.
#pragma once
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/window.h>

#include <memory>
#include <string>
#include <vector>

namespace journey {

class Pointer {
 public:
  Pointer();
  ~Pointer();
  Pointer(const Pointer&) = delete;
  Pointer& operator=(const Pointer&) = delete;
  bool Ready() const;
  void Move(wxPoint screen);
  // Button 1 the left; 4 and 5 turn the wheel away from and towards the user.
  void Button(bool down, unsigned number = 1);

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

// What the screen showed in a rectangle, as the display server gave it: kept so to be compared with
// another read cheaply (a picture is made only of the read that is kept). A read buffer reused
// keeps its memory.
struct ScreenRead {
  wxSize size;
  bool rgb = false;                 // bytes are RGB; otherwise 32-bit pixels of the masks below
  unsigned long masks[3] = {};      // red, green, blue
  std::vector<unsigned char> bytes;
  wxImage Image() const;
};
bool SameRead(const ScreenRead& a, const ScreenRead& b);
// Keys pressed through the display server (XTest) as a keyboard presses them, so that a window
// manager sees them first: each key of `keysyms` down in order, then up in reverse. False when the
// server cannot fake keys.
bool PressKeysOnDisplay(const std::vector<unsigned long>& keysyms);
// Their keysyms (X11/keysym.h, whose macros stay out of the journeys).
constexpr unsigned long kKeysymAltL = 0xffe9, kKeysymF4 = 0xffc1;
// Whether a window manager runs on the display, and whether it manages the top-level window (it
// framed it: the window has _NET_FRAME_EXTENTS).
bool WindowManagerRuns();
bool ManagedByWindowManager(wxWindow* top);
// The top-level windows the window manager manages for a process (by _NET_WM_PID): their ids,
// titles and whether each is a dialog.
struct ClientWindow {
  unsigned long id = 0;
  std::string title;
  bool dialog = false;
};
std::vector<ClientWindow> ClientsOfProcess(long pid);
// Asks the window manager to make the window the active one (as a click on it does); true once it
// is.
bool ActivateWindow(unsigned long id);

// The screen read on the toolkit's own connection (after everything it drew); false when nothing
// could be read.
bool ReadScreen(wxRect rect, ScreenRead& out);

// What the screen shows in a rectangle, read from the display server on the toolkit's own
// connection (after everything it drew). wxScreenDC is not used: on GTK 3 it keeps giving the
// picture of its first use.
wxImage GrabScreen(wxRect rect);
// The whole screen, read on a connection of its own: the toolkit's may be the one that broke.
wxImage GrabWholeScreenAlone();

}  // namespace journey
