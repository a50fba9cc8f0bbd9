// The first price overlays as rows of the indicator frame: Bollinger bands, Chandelier exits,
// Donchian channels, the Ichimoku cloud and Keltner channels. Each class only passes its row.
#pragma once
#include <cstdint>

#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

// Columns of the items (the record's own doubles, in order).
enum BBColumn : int { kBBUpper = 0, kBBMiddle, kBBLower, kBBColumns };
enum ChandelierColumn : int { kChTr = 0, kChAtr, kChLong, kChShort, kChColumns };
enum DonchianColumn : int { kDcUpper = 0, kDcLower, kDcMean, kDcColumns };
enum IchimokuColumn : int { kIcTenkan = 0, kIcKijun, kIcChikou, kIcSenkouA, kIcSenkouB, kIcColumns };
enum KeltnerColumn : int { kKcUnused = 0, kKcEma, kKcAtr, kKcUpper, kKcLower, kKcColumns };

const OscRow& OscRow_BB();
const OscRow& OscRow_Chandelier();
const OscRow& OscRow_Donchian();
const OscRow& OscRow_Ichimoku();
const OscRow& OscRow_Keltner();

// Fills the empty "Wiki" and "UTube1" items of a reference-address group (null: left alone).
void OvlDefaultAddresses(GraphDSeries& series, const wchar_t* group, const wchar_t* wiki, const wchar_t* video);
// The date a bar's cloud point is drawn at: 26 units of its own period ahead (daily bars: 5 weeks
// and 1 day; weekly: 26 weeks; monthly, quarterly, yearly: 26 months, quarters or years, the day
// of the month kept where the month has it).
double IchimokuCloudDate(double date, int unit);

using BBItem = OscItem;
using ChandelierItem = OscItem;
using DonchianItem = OscItem;
using IchimokuItem = OscItem;
using KeltnerItem = OscItem;
using GraphLabelBB = GraphLabelOsc;
using GraphLabelChandelier = GraphLabelOsc;
using GraphLabelDonchian = GraphLabelOsc;
using GraphLabelIchimoku = GraphLabelOsc;
using GraphLabelKeltner = GraphLabelOsc;
using DrawStyleBB_e = std::int32_t;
using CalcTypeChandelier_e = std::int32_t;
using DrawStyleChandelier_e = std::int32_t;
using DrawStyleDonchian_e = std::int32_t;
using DrawStyleIchimoku_e = std::int32_t;
using DrawStyleKeltner_e = std::int32_t;

class GraphDSeriesBB : public GraphDSeriesOsc {
 public:
  GraphDSeriesBB(const wchar_t* /*tag "BB"*/, DrawStyleBB_e style) : GraphDSeriesOsc(OscRow_BB(), style) {}
};

class GraphDSeriesChandelier : public GraphDSeriesOsc {
 public:
  // calc: the exits computed (1 long, 2 short); style: those drawn.
  GraphDSeriesChandelier(const wchar_t* /*tag "Chandelier"*/, CalcTypeChandelier_e calc, DrawStyleChandelier_e style)
      : GraphDSeriesOsc(OscRow_Chandelier(), style) {
    SetCalcType(calc);
  }
};

class GraphDSeriesDonchian : public GraphDSeriesOsc {
 public:
  GraphDSeriesDonchian(const wchar_t* /*tag "Donchian"*/, DrawStyleDonchian_e style)
      : GraphDSeriesOsc(OscRow_Donchian(), style) {}
};

class GraphDSeriesIchimoku : public GraphDSeriesOsc {
 public:
  // Draw style 8 and calculation type 1 whatever is passed.
  GraphDSeriesIchimoku(const wchar_t* /*tag "Ichimoku"*/, DrawStyleIchimoku_e)
      : GraphDSeriesOsc(OscRow_Ichimoku(), 8) {}
};

class GraphDSeriesKeltner : public GraphDSeriesOsc {
 public:
  GraphDSeriesKeltner(const wchar_t* /*tag "Keltner"*/, DrawStyleKeltner_e style)
      : GraphDSeriesOsc(OscRow_Keltner(), style) {}
};
