// Vantelo: the program. Start-up and exit are the application's (app/shell/tavrinwx.*).
#include "app/shell/tavrinwx.h"

wxIMPLEMENT_APP(VanteloApp);
