// The volume oscillators as rows of the indicator frame: on-balance volume, the Chaikin
// oscillator, Chaikin money flow, the Elder force index, the money flow index and the percentage
// volume oscillator. Each class only passes its row (and the calculation type its creator gives).
#pragma once
#include <cstdint>

#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

// Columns of the items (the record's own doubles, in order).
enum ObvColumn : int { kObvObv = 0, kObvCalc, kObvColumns };
enum ChaikinColumn : int { kChaikinAd = 0, kChaikinOsc, kChaikinColumns };
enum CmfColumn : int { kCmfCmf = 0, kCmfMfv, kCmfColumns };
enum EfiColumn : int { kEfiForce = 0, kEfiEfi, kEfiColumns };
enum MfiColumn : int { kMfiTypical = 0, kMfiPositive, kMfiNegative, kMfiMfi, kMfiColumns };
enum PvoColumn : int { kPvoFast = 0, kPvoSlow, kPvoPvo, kPvoSignal, kPvoHist, kPvoColumns };

const OscRow& OscRow_OBV();
const OscRow& OscRow_Chaikin();
const OscRow& OscRow_CMF();
const OscRow& OscRow_EFI();
const OscRow& OscRow_MFI();
const OscRow& OscRow_PVO();

using OBVItem = OscItem;
using ChaikinItem = OscItem;
using CMFItem = OscItem;
using EFIItem = OscItem;
using MFIItem = OscItem;
using PVOItem = OscItem;
using GraphLabelOBV = GraphLabelOsc;
using GraphLabelChaikin = GraphLabelOsc;
using GraphLabelCMF = GraphLabelOsc;
using GraphLabelEFI = GraphLabelOsc;
using GraphLabelMFI = GraphLabelOsc;
using GraphLabelPVO = GraphLabelOsc;
using DrawStyleOBV_e = std::int32_t;
using CalcTypeChaikin_e = std::int32_t;
using DrawStyleChaikin_e = std::int32_t;
using CalcTypeCMF_e = std::int32_t;
using DrawStyleCMF_e = std::int32_t;
using DrawStyleEFI_e = std::int32_t;
using CalcTypeMFI_e = std::int32_t;
using DrawStyleMFI_e = std::int32_t;
using DrawStylePVO_e = std::int32_t;

class GraphDSeriesOBV : public GraphDSeriesOscSignal {
 public:
  GraphDSeriesOBV(const wchar_t* /*tag "OBV"*/, DrawStyleOBV_e style) : GraphDSeriesOscSignal(OscRow_OBV(), style) {}
};

class GraphDSeriesChaikin : public GraphDSeriesOscSignal {
 public:
  GraphDSeriesChaikin(const wchar_t* /*tag "Chaikin"*/, CalcTypeChaikin_e calc, DrawStyleChaikin_e style)
      : GraphDSeriesOscSignal(OscRow_Chaikin(), style) {
    SetCalcType(calc);
  }
};

class GraphDSeriesCMF : public GraphDSeriesOscSignal {
 public:
  GraphDSeriesCMF(const wchar_t* /*tag "CMF"*/, CalcTypeCMF_e calc, DrawStyleCMF_e style)
      : GraphDSeriesOscSignal(OscRow_CMF(), style) {
    SetCalcType(calc);
  }
};

class GraphDSeriesEFI : public GraphDSeriesOsc {
 public:
  GraphDSeriesEFI(const wchar_t* /*tag "EFI"*/, DrawStyleEFI_e style) : GraphDSeriesOsc(OscRow_EFI(), style) {}
};

class GraphDSeriesMFI : public GraphDSeriesOscSignal {
 public:
  // calc 1: the traditional index (the label's page and level defaults follow it).
  GraphDSeriesMFI(const wchar_t* /*tag "MFI"*/, CalcTypeMFI_e calc, DrawStyleMFI_e style)
      : GraphDSeriesOscSignal(OscRow_MFI(), style) {
    SetCalcType(calc);
    SetDrawStyle(style);
  }
};

class GraphDSeriesPVO : public GraphDSeriesOsc {
 public:
  // Drawing style and calculation type 1 whatever is passed.
  GraphDSeriesPVO(const wchar_t* /*tag "PVO"*/, DrawStylePVO_e style) : GraphDSeriesOsc(OscRow_PVO(), style) {}
};

namespace volrow {
// The script answers the volume rows share: 0 for any parameter key while the form holds no label.
bool NoLabelNoParam(OscSeriesCore& s, const wchar_t* name, std::int32_t& out);
}  // namespace volrow
