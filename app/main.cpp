// Vantelo: the program. Start-up and exit are the application's (app/shell/tavrinwx.*).
#include <stdlib.h>

#include "app/shell/tavrinwx.h"

wxIMPLEMENT_APP_NO_MAIN(VanteloApp);

int main(int argc, char** argv) {
  // Nothing here draws with OpenGL; without this GTK probes it at start-up and loads the whole
  // software renderer (a quarter of the start-up time). A value the user set is kept.
  setenv("GDK_GL", "disable", 0);
  return wxEntry(argc, argv);
}
