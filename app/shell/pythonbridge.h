// What the shell takes of the Python bridge: the five program-module definitions and the
// interpreter's end at exit (python/ZypmsgPython.h), and the prefix the About box shows.
#pragma once
#include <string>

#include "python/ZypmsgPython.h"

// The embedded interpreter's prefix (the build's Python), empty when the program has none.
std::wstring PythonAutomation_Prefix();
