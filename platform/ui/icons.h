// The program's icons by name. A name is a freedesktop icon name (document-open, view-refresh...)
// or one of our own drawings (resources/icons/NAME.svg, built into the program). A freedesktop
// name is asked of the desktop's icon theme first; where the theme lacks it our drawing of the
// same name stands in, so a picture never depends on what the desktop installed.
//
// Threads: the user-interface thread only (the art provider and the theme are its).
#pragma once
#include <wx/bmpbndl.h>

#include <string>
#include <vector>

namespace icons {

// Where a name's picture comes from.
enum class From { None, Theme, Own };

// The picture of `name`, `size` device-independent pixels square (16 for lists and toolbars, 32
// for large buttons); the bundle gives twice that on a high-density screen. Not IsOk() for a name
// we neither draw nor find in the theme.
wxBitmapBundle Get(const std::string& name, int size);
// The same, as a bitmap for `window`'s screen (for controls that take no bundle yet).
wxBitmap BitmapFor(const std::string& name, int size, const class wxWindow* window);
// Where Get takes `name` from.
From Source(const std::string& name);
// Our own drawings' names.
std::vector<std::string> OwnNames();

}  // namespace icons
