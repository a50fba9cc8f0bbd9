// The images of the sort commands on the explorer panes' sort menu buttons: the button shows the
// image of the pane's current sort command, and "Sort Alphabetically" (146) and "Sort by Access"
// (148) make themselves the current one when chosen.
//
// Threads: the user-interface thread only.
#pragma once
#include <wx/bitmap.h>
#include <wx/toolbar.h>

#include "platform/types.h"

// 16 by 16 pixels: 145 three kinds in groups, 146 "A" over "Z", 147 a folder above items, 148 a
// clock; an empty bitmap for any other command.
wxBitmap SortCommandBitmap(UINT command);

// Gives the toolbar's sort button (its tool id) the image of the command and repaints the bar.
void ShowSortImage(wxToolBar* bar, int toolId, UINT command);

// True for the two commands that become the pane's current sort command (146, 148).
inline bool SortCommandSticks(UINT command) { return command == 146 || command == 148; }
