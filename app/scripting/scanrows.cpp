/*
 * Builds the table of command rows for the scanner tab's ribbon page, plus one row for the script
 * tab, and hands the building function to the command registry. Each row ties a command id to its
 * scope, name, prompt and, for the scanner's rows, a ribbon group and an icon. Nothing is run from
 * here: the rows only describe commands whose handlers live in the tabs.
 */
#include "app/scripting/scanrows.h"

#include "app/charts/tabcommands.h"
#include "app/scripting/scancommands.h"

namespace scanrows {

std::vector<cmdreg::Row> Rows() {
  using namespace cmdreg;
  using R = RowBuilder;
  constexpr const wchar_t* kScan = kScanPage;
  std::vector<Row> t;
  auto add = [&](R r) { t.push_back(r.Take()); };
  const Scope S = Scope::ScanTab;
  // The order must follow the command ids, which run without a gap from yearly to daily.
  const wchar_t* units[] = {L"Yearly", L"Quarterly", L"Monthly", L"Weekly", L"Daily"};
  // A prompt holds the long text, a line break, then the short one.
  const wchar_t* prompts[] = {L"Scan yearly bars\nYearly", L"Scan quarterly bars\nQuarterly",
                              L"Scan monthly bars\nMonthly", L"Scan weekly bars\nWeekly", L"Scan daily bars\nDaily"};
  // The id is computed: i = 0 gives 40462, yearly, and i = 4 gives 40466, daily. OnDataPeriod in
  // the scan view turns the same distance back into a unit from 1 to 5.
  for (UINT i = 0; i < 5; ++i)
    add(R(ID_SCAN_PERIOD_YEARLY + i, S, units[i], prompts[i]).On(kScan, L"Period Units", Kind::Check).Icon(kPeriodIcons[i]));
  // SetLBPeriodsText in the scan view enforces the range promised here.
  add(R(ID_SPIN_LBPERIODS, S, L"Lookback Periods", L"Periods the scan looks back (1 to 99)\nLookback Periods")
          .On(kScan, L"Lookback", Kind::Edit).Icon("lookback"));
  add(R(ID_EDT_SCAN_REFDATE, S, L"Ref Date", L"The scan's reference date\nRef Date")
          .On(kScan, L"Scan", Kind::DatePicker, 0, L"Date").Icon("ref-date"));
  add(R(ID_BTN_REFDATE_TODAY, S, L"Use Today as Ref Date", L"Scan up to today\nUse Today as Ref Date").On(kScan, L"Scan", Kind::Check).Icon("ref-today"));
  add(R(ID_BTN_SCAN_STEP, S, L"Step", L"Scan the next data set\nStep").On(kScan, L"Run", Kind::Check).Icon("scan-step"));
  add(R(ID_BTN_SCAN_AUTO, S, L"Run Auto", L"Scan the data sets one after another\nRun Auto").On(kScan, L"Run", Kind::Check).Icon("scan-run"));
  add(R(ID_BTN_SCAN_PAUSE, S, L"Pause", L"Pause the automatic scan\nPause").On(kScan, L"Run", Kind::Check).Icon("scan-pause"));
  add(R(ID_BTN_SCAN_REWIND, S, L"Rewind", L"Start the scan again\nRewind").On(kScan, L"Run").Icon("scan-rewind"));
  add(R(ID_SCAN_REFRESH, S, L"Refresh", L"Read the scanner again and rewind\nRefresh").On(kScan, L"Scanner").Icon("view-refresh"));
  add(R(ID_SCAN_VIEW_CHART, S, L"View Scan Chart", L"Open the selected result as a chart\nView Scan Chart").On(kScan, L"Scanner").Icon("scan-chart"));
  add(R(ID_SCAN_CONFIGURE, S, L"Configure Scanner...", L"Change the scanner's settings\nConfigure Scanner").On(kScan, L"Scanner").Icon("configure"));
  add(R(ID_SCAN_PROPERTIES, S, L"Properties", L"Show the scanner's properties\nProperties").On(kScan, L"Scanner").Icon("document-properties"));
  add(R(ID_BTN_PYTHON_CALLBACKS, S, L"Callbacks", L"Trace the script callbacks\nCallbacks")
          .On(kScan, L"Python Help", Kind::Check).Icon("python-callbacks"));
  add(R(ID_BTN_PYTHON_CLEAR_CONSOLE, S, L"Clear Console", L"Clear the script console\nClear Console").On(kScan, L"Python Help").Icon("console-clear"));
  add(R(ID_SCAN_COPY_IMAGE, S, L"Copy Image", L"Copy Image to Clipboard\nCopy Image").On(kScan, L"Clipboard").Icon("copy-image"));
  // This row has the script tab's scope and no On() call, so it is given no place on the Scan
  // page.
  add(R(charts::stackcmd::kAdvisorRun, Scope::ScriptTab, L"Run LOCAL",
        L"Run the script as the local advisor of the price chart shown last\nRun LOCAL"));
  return t;
}

// Passes the function itself, not a finished list.
void AddScanRows() { cmdreg::AddRows(&Rows); }

}  // namespace scanrows
