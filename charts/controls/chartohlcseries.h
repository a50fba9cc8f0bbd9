// The series classes the price pane makes from its menu and its stored flags: the overlays, the
// detectors, the volume overlay and the price bands.
// Threads: user-interface thread only.
#pragma once
#include "charts/series/base/graphdseries.h"
// The overlays that exist: Bollinger, Chandelier, Donchian, Ichimoku, Keltner, KAMA, MAMA, SAR,
// the TD averages and ZigZag.
#include "charts/series/overlays/rows/ovl_rows.h"
// The harmonic-pattern, candlestick-reversal and DeMark detectors.
#include "charts/series/patterns/graphdseriesharmonics.h"
#include "charts/series/patterns/graphdseriesreversals.h"
#include "charts/series/patterns/graphdseriestdemark.h"
// The volume overlay and the price bands.
#include "charts/series/volume/bands/graphdseriespbands.h"
#include "charts/series/volume/bars/graphdseriesvolume.h"
