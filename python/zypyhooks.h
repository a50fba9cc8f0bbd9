// Seams of the bridge for tests: the elevation check and the interpreter the bridge starts.
#pragma once
#include <string>

namespace zypy {

// Null restores the default: effective user id 0.
using ElevatedCheck = bool (*)();
void SetElevatedCheck(ElevatedCheck check);

// The program name the interpreter is set up with; its prefix is two levels up. Only effective
// before the first run. Default "/usr/bin/python3.11".
void SetProgramName(const std::wstring& name);

// Number of compiled scripts kept for reruns of the same text.
std::size_t CachedScripts();

}  // namespace zypy
