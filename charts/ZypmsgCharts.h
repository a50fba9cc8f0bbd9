// ZypmsgCharts: chart objects, series, chart controls, tools and markups.
#pragma once

// Drawing and formatting helpers.
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphdrawgeom.h"
#include "charts/model/graphformat.h"

#include "charts/model/chartwnd.h"
#include "charts/model/graphobject.h"
#include "charts/model/graphstatics.h"
#include "charts/model/graphdset.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/model/graphsvrdseriesob.h"
