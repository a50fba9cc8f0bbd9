/*
 * Returns the prefix set at build time, or an empty string.
 */
#include "app/shell/pythonbridge.h"

#include "platform/text.h"

std::wstring PythonAutomation_Prefix() {
#ifdef VANTELO_PYTHON_PREFIX
  return plat::from_utf8(VANTELO_PYTHON_PREFIX);
#else
  return {};
#endif
}
