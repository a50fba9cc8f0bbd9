// What the program hands the Python bridge before its interpreter starts: the definitions of its
// five script modules (null: the bridge gives no such module), and the interpreter's end at exit.
#pragma once
#include <string>

struct PyModuleDef;

extern PyModuleDef* g_pPyModuleDef_ZyRoot;
extern PyModuleDef* g_pPyModuleDef_ZyView;
extern PyModuleDef* g_pPyModuleDef_ZyModel;
extern PyModuleDef* g_pPyModuleDef_ZyHelpers;
extern PyModuleDef* g_pPyModuleDef_ZyScanner;

// Finalises the embedded interpreter when it was started; nothing otherwise. Called once at exit.
void PythonAutomation_Finalise();
// Whether the embedded interpreter runs (set by whoever starts it).
bool PythonAutomation_IsStarted();
void PythonAutomation_SetStarted(bool started, void (*finalise)());
// The embedded interpreter's prefix (the build's Python), empty when the program has none.
std::wstring PythonAutomation_Prefix();
