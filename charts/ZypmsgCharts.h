// ZypmsgCharts: chart objects, series, chart controls, tools and markups.
#pragma once

// Chart objects, price data sets, the replay cursor and library statics.
#include "charts/model/chartwnd.h"
#include "charts/model/graphobject.h"
#include "charts/model/graphstatics.h"
#include "charts/model/graphdset.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/model/graphsvrdseriesob.h"

// Drawing and formatting helpers.
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphdrawgeom.h"
#include "charts/model/graphformat.h"

// Axes.
#include "charts/model/axis.h"
#include "charts/model/axislabels.h"
#include "charts/model/axislinear.h"
#include "charts/model/axismenus.h"
#include "charts/model/axispage.h"
#include "charts/model/axisperiod.h"
#include "charts/model/axisscale.h"

// The chart pane and its containers.
#include "charts/model/graphformgeom.h"
#include "charts/model/graphformitems.h"
#include "charts/model/graphform.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphshades.h"
