// Work a process's first chart tab would otherwise pay for, done once while the program is idle
// after start-up. On a machine where memory fresh from the system costs tens of microseconds a
// page, the first tab's open cost several times a later one's: its pane buffers and the heap its
// series are built in came fresh from the system, and so did the display connection's shared
// memory its frames are uploaded through and the display server's image of its first frame; its
// fonts and the toolkit's scrolled window were made for the first time.
//
// Threads: the user-interface thread only.
#pragma once
#include <wx/gdicmn.h>

class wxWindow;

namespace charts {

// The legend's and the axes' fonts are loaded and a line drawn in each; pane buffers of a price
// tab (a legend strip, a price pane over two indicator panes) filling area are made and given back
// to the buffer pool, each uploaded once to an off-screen surface of shown's display, and an
// off-screen image of area filled there (nothing on the screen changes); the heap is grown by what
// a tab over decades of bars builds its series in, its pages touched and left free to the
// allocator; a hidden scrolled child of shown is made and destroyed; the busy cursor is loaded.
// Only the first call works; later ones, and calls for a window not shown or an empty area, return
// at once. The time spent, in milliseconds (0 when nothing was done).
double WarmPanePainting(wxWindow* shown, const wxSize& area);

}  // namespace charts
