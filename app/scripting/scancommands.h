// The scanner tab's command ids, the numbers its ribbon page and pop-up use: declared here once,
// read by the tab's rows (scanrows.cpp) and by its handlers.
#pragma once

// Command ids of the "Scan" ribbon category and the context menu.
enum : unsigned {
  ID_SCAN_PERIOD_YEARLY = 40462,
  ID_SCAN_PERIOD_DAILY = 40466,
  ID_SPIN_LBPERIODS = 32918,
  ID_EDT_SCAN_REFDATE = 40418,
  ID_BTN_REFDATE_TODAY = 40482,
  ID_BTN_SCAN_STEP = 33236,
  ID_BTN_SCAN_AUTO = 40422,
  ID_BTN_SCAN_PAUSE = 40415,
  ID_BTN_SCAN_REWIND = 40414,
  ID_SCAN_VIEW_CHART = 40416,
  ID_SCAN_REFRESH = 40473,
  ID_SCAN_CONFIGURE = 33239,
  ID_SCAN_PROPERTIES = 40425,
  ID_BTN_PYTHON_CALLBACKS = 40459,
  ID_BTN_PYTHON_CLEAR_CONSOLE = 40472,
  ID_SCAN_COPY_IMAGE = 32870,
  ID_SCAN_LIST_PROPERTIES = 40417,  // the list pop-up's last entry, which runs nothing
};
