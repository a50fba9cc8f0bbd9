// ZypmsgCharts: chart objects, series, chart controls, tools and markups.
#pragma once
#include "charts/model/chartwnd.h"
#include "charts/model/graphobject.h"
#include "charts/model/graphstatics.h"
#include "charts/model/graphdset.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/model/graphsvrdseriesob.h"
