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

// Series and label bases; the price and price-bars series.
#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"
#include "charts/series/base/seriesaxes.h"
#include "charts/series/base/seriescalc.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "charts/series/price/graphdseriespbars.h"
#include "charts/series/price/graphlabelohlc.h"

// Chart pane windows, their commands, menus and property pages, the chart stack and the markups.
#include "charts/model/chartcommands.h"
#include "charts/controls/chartctrl.h"
#include "charts/controls/graphcstack.h"
#include "charts/controls/graphlegend.h"
#include "charts/markups/graphmarkups.h"

// Signal-line series base and its label.
#include "charts/series/base/graphdseriessignal.h"

// Momentum-structure series and its label.
#include "charts/series/price/graphdseriesmsa.h"

// Index series and its label.
#include "charts/series/price/graphdseriesindex.h"

// Advisor series and its label.
#include "charts/series/price/graphdseriesqva.h"

// Point-and-figure axes, series and label.
#include "charts/model/axisdropdlg.h"
#include "charts/model/axisdropdlgmodel.h"
#include "charts/model/axispfigure.h"
#include "charts/series/price/graphdseriespfigure.h"
#include "charts/series/price/graphlabelpfigure.h"
#include "charts/series/price/pfigurecalc.h"
#include "charts/series/volume/bands/graphdseriespbands.h"

// Oscillators: the rows, the frame series and label, the generic pane, MACD and PPO.
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscrow.h"
#include "charts/series/oscillators/frame/oscseries.h"
#include "charts/series/oscillators/rows/osc_coppock.h"
#include "charts/series/oscillators/rows/osc_dpo.h"
#include "charts/series/oscillators/rows/osc_kst.h"
#include "charts/series/oscillators/rows/osc_macd.h"
#include "charts/series/oscillators/rows/osc_pmo.h"
#include "charts/series/oscillators/rows/osc_range.h"
#include "charts/series/oscillators/rows/osc_roc.h"
#include "charts/series/oscillators/rows/osc_slope.h"
#include "charts/series/oscillators/rows/osc_trix.h"
#include "charts/series/oscillators/rows/osc_tsi.h"
