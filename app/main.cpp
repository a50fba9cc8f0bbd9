// Vantelo: the program. Start-up and exit are the application's (app/shell/tavrinwx.*), the wiring
// of its parts app/program/programwiring.*.
#include "app/program/programwiring.h"
#include "app/shell/tavrinwx.h"

wxIMPLEMENT_APP_NO_MAIN(VanteloApp);

int main(int argc, char** argv) {
  InstallProgramWiring();
  return wxEntry(argc, argv);
}
