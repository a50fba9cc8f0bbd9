/*
 * Default answers that derived pattern objects override: -DBL_MAX and INT32_MIN mark a missing
 * number, while a missing flag or text answers 0 or an empty string, like a real value.
 */
#include "charts/model/graphsvrdseriesob.h"

double GraphsvrDSeriesob::GetValue_d(const std::wstring&) { return -DBL_MAX; }
std::int32_t GraphsvrDSeriesob::GetValue_i(const std::wstring&) { return GDSERIESOB_MISSING_I; }
int GraphsvrDSeriesob::GetValue_b(const std::wstring&) { return 0; }
std::wstring GraphsvrDSeriesob::GetValue_s(const std::wstring&) { return std::wstring(); }
double GraphsvrDSeriesob::GetParam_d(const std::wstring&) { return -DBL_MAX; }
std::int32_t GraphsvrDSeriesob::GetParam_i(const std::wstring&) { return GDSERIESOB_MISSING_I; }
