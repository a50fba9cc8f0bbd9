#include "charts/model/graphstatics.h"

namespace zcharts {

namespace {
// Constructed at load with the library's other statics, so it exists before any chart object.
ChartStatics g_statics;
}  // namespace

ChartStatics& Statics() { return g_statics; }

}  // namespace zcharts
