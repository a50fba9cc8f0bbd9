// The chart markups: the base, the event, shade, announcement and time-line kinds, and the trade
// and dividend kinds still on stand-ins.
#pragma once
#include "charts/markups/graphmarkup.h"
#include "charts/markups/graphmarkupannounce.h"
#include "charts/markups/graphmarkupboxes.h"
#include "charts/markups/graphmarkupevents.h"
#include "charts/markups/graphmarkupshades.h"
