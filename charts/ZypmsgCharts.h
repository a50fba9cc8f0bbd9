// ZypmsgCharts: chart objects, series, chart controls, tools and markups.
#pragma once

// Drawing and formatting helpers.
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphdrawgeom.h"
#include "charts/model/graphformat.h"
