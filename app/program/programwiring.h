// The program's wiring: which window each attachment kind gets, where the panes' "Post as Chart"
// and script runs go, the tab templates, the dialogs behind the libraries' interfaces and the
// script modules. main() installs it before the application starts; so do the journey tests,
// which start the same application in their own process.
#pragma once

// Installs everything once per process (a second call does nothing). Call before wxWidgets starts:
// it also sets the process environment the toolkit reads at start-up.
void InstallProgramWiring();
