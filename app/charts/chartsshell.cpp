/*
 * Keeps two process-wide pointers that the setters replace without deleting, so an installed
 * object must outlive its use or be reset with null.
 */
#include "app/charts/chartsshell.h"

namespace {
ChartsShell g_nullShell;
ChartsShell* g_shell = &g_nullShell;
ChartDialogLauncher* g_launcher = nullptr;
}  // namespace

ChartsShell& TheChartsShell() { return *g_shell; }
void SetChartsShell(ChartsShell* shell) { g_shell = shell ? shell : &g_nullShell; }
ChartDialogLauncher* TheChartDialogLauncher() { return g_launcher; }
void SetChartDialogLauncher(ChartDialogLauncher* launcher) { g_launcher = launcher; }
