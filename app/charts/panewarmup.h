// Work a process's first chart tab would otherwise pay for, done once while the program is idle
// after start-up. On a machine where memory fresh from the system costs tens of microseconds a
// page, the first tab's open cost several times a later one's: its pane buffers and the heap its
// series are built in came fresh from the system, and so did the display connection's shared
// memory its frames are uploaded through.
//
// Threads: the user-interface thread only.
#pragma once
#include <wx/gdicmn.h>

class wxWindow;

namespace charts {

// Pane buffers of a price tab (a price pane over two indicator panes) filling area are made and
// given back to the buffer pool, each uploaded once to an off-screen surface of shown's display
// (nothing on the screen changes); the heap is grown by what a tab over decades of bars builds its
// series in, its pages touched and left free to the allocator; the busy cursor and the panes' text
// font are loaded. Only the
// first call works; later ones, and calls for a window not shown or an empty area, return at once.
// The time spent, in milliseconds (0 when nothing was done).
double WarmPanePainting(wxWindow* shown, const wxSize& area);

}  // namespace charts
