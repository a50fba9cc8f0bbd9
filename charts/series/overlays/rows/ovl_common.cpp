// What the overlay rows share: default reference addresses and the cloud's calendar shift.
#include <algorithm>
#include <cmath>

#include "charts/series/overlays/rows/ovl_rows.h"

// Supplies default reference links to the overlay rows and moves dates forward for the Ichimoku
// cloud. OvlDefaultAddresses writes a link only where the item exists and is still empty, so a
// user's own address survives, and a null link is skipped. IchimokuCloudDate picks a shift by
// unit; for the longer units AddMonths converts the serial day to a calendar date, moves the month
// and converts back.
void OvlDefaultAddresses(GraphDSeries& series, const wchar_t* group, const wchar_t* wiki, const wchar_t* video) {
  QevmsgField refs = series.CreateGridProps_OHLCvRefURLs(series.GetParentObject(), group);
  if (refs.IsVoid()) return;
  const struct {
    const wchar_t* item;
    const wchar_t* url;
  } defaults[] = {{L"Wiki", wiki}, {L"UTube1", video}};
  for (const auto& d : defaults) {
    if (!d.url) continue;
    QevmsgField item = refs.SelectItem(d.item);
    if (item.IsVoid()) continue;
    const wchar_t* text = item.c_wstr();
    if (!text || !*text) item.SetData(QevmsgData(d.url));
  }
}

namespace {

// Serial day numbers (day 0 = 30 December 1899) to and from the civil calendar.
constexpr long kSerialToEpoch = 25569;  // 1 January 1970

// Years are counted from 1 March, which puts the leap day last and keeps the month arithmetic
// regular; January and February are moved back to the next civil year at the end. Serial 25569
// gives 1 January 1970.
void CivilFromSerial(long serial, long& y, int& m, int& d) {
  long z = serial - kSerialToEpoch + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

long SerialFromCivil(long y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + kSerialToEpoch;
}

int DaysInMonth(long y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

double AddMonths(double date, long months) {
  const double whole = std::floor(date);
  long y = 0;
  int m = 1, d = 1;
  CivilFromSerial(static_cast<long>(whole), y, m, d);
  const long index = y * 12 + (m - 1) + months;
  // Rounds down for negative indexes too, so the month stays within 1 to 12.
  const long ny = index >= 0 ? index / 12 : (index - 11) / 12;
  const int nm = static_cast<int>(index - ny * 12) + 1;
  // 31 December 2023 plus 26 months becomes 28 February 2026 and doesn't spill into March.
  const int nd = std::min(d, DaysInMonth(ny, nm));
  return static_cast<double>(SerialFromCivil(ny, nm, nd)) + (date - whole);
}

}  // namespace

double IchimokuCloudDate(double date, int unit) {
  switch (unit) {
    case 1: return AddMonths(date, 26 * 12);
    case 2: return AddMonths(date, 26 * 3);
    case 3: return AddMonths(date, 26);
    case 4: return date + 26 * 7;
    // 26 trading days are five weeks of five days and one more, so 36 calendar days.
    default: return date + 5 * 7 + 1;
  }
}
