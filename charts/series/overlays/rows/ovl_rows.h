// The price overlays as rows of the indicator frame: Bollinger bands, Chandelier exits, Donchian
// channels, the Ichimoku cloud, Keltner channels, Kaufman's and the MESA adaptive averages, the
// parabolic SAR, the TD moving averages and ZigZag. Each class only passes its row.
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
enum KAMAColumn : int { kKamaValue = 0, kKamaER, kKamaColumns };
enum MAMAColumn : int { kMamaValue = 0, kMamaFama, kMamaPeriod, kMamaColumns };
// SAR: the level of every walked bar, the same from the third usable bar on (the base value),
// the trend (AoB) as +1, -1 or 0.
enum SARColumn : int { kSarLevel = 0, kSarValue, kSarTrend, kSarColumns };
enum TDMAColumn : int { kTdBull = 0, kTdBear, kTdColumns };
enum ZigZagColumn : int { kZzPrice = 0, kZzColumns };
// ZigZag display options ("ZigZagOptions").
enum : std::uint32_t { kZzLimitHigh = 1, kZzLine = 2, kZzLimitLow = 4, kZzAbsolute = 8, kZzPercentage = 0x10 };

const OscRow& OscRow_BB();
const OscRow& OscRow_Chandelier();
const OscRow& OscRow_Donchian();
const OscRow& OscRow_Ichimoku();
const OscRow& OscRow_Keltner();
const OscRow& OscRow_KAMA();
const OscRow& OscRow_MAMA();
const OscRow& OscRow_SAR();
// One row per instance: "TDMAI-A", "TDMAI-B", "TDMAI-C" (another tag gives the first).
const OscRow& OscRow_TDMA(const wchar_t* tag);
const OscRow& OscRow_ZigZag();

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
using KAMAItem = OscItem;
using MAMAItem = OscItem;
using SARItem = OscItem;
using TDaverItem = OscItem;
using ZigZagItem = OscItem;
using GraphLabelKAMA = GraphLabelOsc;
using GraphLabelMAMA = GraphLabelOsc;
using GraphLabelSAR = GraphLabelOsc;
using GraphLabelTDMA = GraphLabelOsc;
using GraphLabelZigZag = GraphLabelOsc;
using DrawStyleKAMA_e = std::int32_t;
using DrawStyleMAMA_e = std::int32_t;
using DrawStyleSAR_e = std::int32_t;
using CalcTypeTDaver_e = std::int32_t;
using DrawStyleZigZag_e = std::int32_t;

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

class GraphDSeriesKAMA : public GraphDSeriesOsc {
 public:
  GraphDSeriesKAMA(const wchar_t* /*tag "Kaufman"*/, DrawStyleKAMA_e style) : GraphDSeriesOsc(OscRow_KAMA(), style) {}
  // The form's "Kaufman" series, or a new overlay declared below `node` and attached to the axes.
  static GraphDSeriesOsc* OverlayFactory(GraphObject* owner, QevmsgField& node, GraphForm* form, const wchar_t* axisX,
                                         const wchar_t* axisY) {
    return GraphDSeriesOsc::Factory(OscRow_KAMA(), owner, node, form, axisX, axisY);
  }
};

class GraphDSeriesMAMA : public GraphDSeriesOsc {
 public:
  GraphDSeriesMAMA(const wchar_t* /*tag "EhlersMAMA"*/, DrawStyleMAMA_e style) : GraphDSeriesOsc(OscRow_MAMA(), style) {}
};

class GraphDSeriesSAR : public GraphDSeriesOsc {
 public:
  GraphDSeriesSAR(const wchar_t* /*tag "SAR"*/, DrawStyleSAR_e style) : GraphDSeriesOsc(OscRow_SAR(), style) {}
};

class GraphDSeriesTDMA : public GraphDSeriesOsc {
 public:
  // Draw style 8 and calculation type 1 whatever is passed; the label's menu switches the type.
  GraphDSeriesTDMA(const wchar_t* tag, CalcTypeTDaver_e) : GraphDSeriesOsc(OscRow_TDMA(tag), 8) {}
};

class GraphDSeriesZigZag : public GraphDSeriesOsc {
 public:
  // Draw style 8 and calculation type 1 whatever is passed.
  GraphDSeriesZigZag(const wchar_t* /*tag "ZigZag"*/, DrawStyleZigZag_e) : GraphDSeriesOsc(OscRow_ZigZag(), 8) {}
};
