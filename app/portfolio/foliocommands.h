// The transaction list tabs' command ids (a portfolio's and a model's): declared here once, read
// by the tabs' rows (foliorows.cpp) and by their handlers.
#pragma once
#include "platform/types.h"

// Commands of the list tabs.
constexpr UINT ID_FOLIO_REFRESH = 40431, ID_MODEL_REFRESH = 40430, ID_PORTFOLIO_FILTERS_BUY = 40365,
               ID_PORTFOLIO_FILTERS_SELL = 40366, ID_PORTFOLIO_FILTERS_OPEN = 40367,
               ID_PORTFOLIO_FILTERS_CLOSED = 40368;
