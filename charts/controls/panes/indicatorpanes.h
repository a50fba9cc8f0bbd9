// The members of the indicator pane frame: each keeps its class and passes its row. The rows are
// in indicatorrows.cpp; every member is registered there under its type name.
#pragma once
#include "charts/controls/panes/indicatorctrl.h"

const IndicatorRow& PaneRow_ADX();
const IndicatorRow& PaneRow_ATR();
const IndicatorRow& PaneRow_CCI();
const IndicatorRow& PaneRow_Coppock();
const IndicatorRow& PaneRow_DPO();
const IndicatorRow& PaneRow_Aroon();
const IndicatorRow& PaneRow_EhlerFT();
const IndicatorRow& PaneRow_KST();
const IndicatorRow& PaneRow_MACD();
const IndicatorRow& PaneRow_PMO();
const IndicatorRow& PaneRow_PPO();
const IndicatorRow& PaneRow_Ratio();
const IndicatorRow& PaneRow_ROC();
const IndicatorRow& PaneRow_Chaikin();
const IndicatorRow& PaneRow_CMF();
const IndicatorRow& PaneRow_EFI();
const IndicatorRow& PaneRow_MFI();
const IndicatorRow& PaneRow_OBV();
const IndicatorRow& PaneRow_PVO();
// Every row of this file, in the order above.
std::vector<const IndicatorRow*> IndicatorPaneRows();

// The remaining members (remainingrows.cpp).
const IndicatorRow& PaneRow_RSI();
const IndicatorRow& PaneRow_StochRSI();
const IndicatorRow& PaneRow_SLOPE();
const IndicatorRow& PaneRow_STO();
const IndicatorRow& PaneRow_STDEV();
const IndicatorRow& PaneRow_TRIX();
const IndicatorRow& PaneRow_TSI();
const IndicatorRow& PaneRow_VORTEX();
const IndicatorRow& PaneRow_WmR();
const IndicatorRow& PaneRow_MSA();
const IndicatorRow& PaneRow_PBars();
const IndicatorRow& PaneRow_Markups();
// The rows above, in that order.
std::vector<const IndicatorRow*> RemainingPaneRows();

#define VANTELO_INDICATOR_PANE(Short)                                                  \
  class Chart##Short##Ctrl : public IndicatorCtrl {                                    \
   public:                                                                             \
    explicit Chart##Short##Ctrl(const wchar_t* name) : IndicatorCtrl(PaneRow_##Short(), name) {} \
  };

VANTELO_INDICATOR_PANE(ADX)
VANTELO_INDICATOR_PANE(ATR)
VANTELO_INDICATOR_PANE(CCI)
VANTELO_INDICATOR_PANE(Coppock)
VANTELO_INDICATOR_PANE(DPO)
VANTELO_INDICATOR_PANE(Aroon)
VANTELO_INDICATOR_PANE(EhlerFT)
VANTELO_INDICATOR_PANE(KST)
VANTELO_INDICATOR_PANE(PMO)
VANTELO_INDICATOR_PANE(Ratio)
VANTELO_INDICATOR_PANE(ROC)
VANTELO_INDICATOR_PANE(Chaikin)
VANTELO_INDICATOR_PANE(CMF)
VANTELO_INDICATOR_PANE(EFI)
VANTELO_INDICATOR_PANE(MFI)
VANTELO_INDICATOR_PANE(OBV)
VANTELO_INDICATOR_PANE(PVO)
VANTELO_INDICATOR_PANE(StochRSI)
VANTELO_INDICATOR_PANE(SLOPE)
VANTELO_INDICATOR_PANE(STO)
VANTELO_INDICATOR_PANE(STDEV)
VANTELO_INDICATOR_PANE(TRIX)
VANTELO_INDICATOR_PANE(TSI)
VANTELO_INDICATOR_PANE(VORTEX)
VANTELO_INDICATOR_PANE(WmR)
VANTELO_INDICATOR_PANE(MSA)
VANTELO_INDICATOR_PANE(PBars)
VANTELO_INDICATOR_PANE(Markups)
#undef VANTELO_INDICATOR_PANE

class ChartRSICtrl : public IndicatorCtrl {
 public:
  explicit ChartRSICtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_RSI(), name) {}
  // The form's series of that name first, then the chart control's lookup; makes nothing.
  GraphDSeries* CreateEASeries(const wchar_t* name) override;
  // An RSI form without a series or a control: four axes and four containers.
  static GraphForm* GraphFormFactory(GraphObject* owner, QevmsgField& node);
};

class ChartMACDCtrl : public IndicatorCtrl {
 public:
  explicit ChartMACDCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_MACD(), name) {}
  // The property node's own check.
  int IsValid(int) const override;
  // A MACD form of 1600 x 500 without a control: axes, the series, the containers.
  static GraphForm* GraphFormFactory(GraphObject* parent, QevmsgField& node);
};

class ChartPPOCtrl : public IndicatorCtrl {
 public:
  explicit ChartPPOCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_PPO(), name) {}
  static GraphForm* GraphFormFactory(GraphObject* parent, QevmsgField& node);
};
