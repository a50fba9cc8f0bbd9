// While a Python script runs on the user-interface thread: a window that says so once the run
// takes a while, with a Cancel button that stops the script (the rest of the program waits), and
// what the script prints in the output pane's "Debug" list.
#pragma once

// Sets the program's watch on every script run (once; later calls change nothing).
void InstallScriptRunWatch();
