#include "app/shell/pythonbridge.h"

#include "platform/text.h"

PyModuleDef* g_pPyModuleDef_ZyRoot = nullptr;
PyModuleDef* g_pPyModuleDef_ZyView = nullptr;
PyModuleDef* g_pPyModuleDef_ZyModel = nullptr;
PyModuleDef* g_pPyModuleDef_ZyHelpers = nullptr;
PyModuleDef* g_pPyModuleDef_ZyScanner = nullptr;

namespace {
bool g_started = false;
void (*g_finalise)() = nullptr;
}  // namespace

bool PythonAutomation_IsStarted() { return g_started; }

void PythonAutomation_SetStarted(bool started, void (*finalise)()) {
  g_started = started;
  g_finalise = finalise;
}

void PythonAutomation_Finalise() {
  if (!g_started) return;
  g_started = false;
  if (g_finalise) g_finalise();
}

std::wstring PythonAutomation_Prefix() {
#ifdef VANTELO_PYTHON_PREFIX
  return plat::from_utf8(VANTELO_PYTHON_PREFIX);
#else
  return {};
#endif
}
