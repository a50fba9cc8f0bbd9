#include "charts/model/graphstatics.h"

namespace zcharts {

// Made on first use: the label kinds fill their colour maps from their own files while the library
// loads, in whatever order those files' load-time objects are made.
ChartStatics& Statics() {
  static ChartStatics statics;
  return statics;
}

}  // namespace zcharts
