// The chart markups: the base, the event, shade, announcement, time-line, dividend, portfolio
// trade and model trade kinds.
#pragma once
#include "charts/markups/graphmarkup.h"
#include "charts/markups/graphmarkupannounce.h"
#include "charts/markups/graphmarkupboxes.h"
#include "charts/markups/graphmarkupdivns.h"
#include "charts/markups/graphmarkupevents.h"
#include "charts/markups/graphmarkupshades.h"
#include "charts/markups/graphlabeltrades.h"
#include "charts/markups/graphmarkuptrades.h"
