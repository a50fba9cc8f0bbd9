// The members of the indicator pane frame: each keeps its class and passes its row. The rows are
// in indicatorrows.cpp; every member is registered there under its type name.
#pragma once
#include "charts/controls/panes/indicatorctrl.h"

// Each accessor defined in indicatorrows.cpp builds its row on the first call and hands out the
// same object from then on, so a pane or a list may keep the address until the statics are
// destroyed at exit. As functions rather than globals, they can also be called during another
// file's static initialisation without depending on the order of that initialisation.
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

// Adds no state and no overrides: what sets this pane apart from its neighbours is the row it
// gives to the base. It is still a type of its own because the table in panekinds.cpp picks the
// pane to make by its class.
class ChartADXCtrl : public IndicatorCtrl {
 public:
  // The row is fetched while the base is being constructed, so the first pane made also builds the
  // row if nothing asked for it earlier. This one-argument form is what MakePaneOfKind calls, so a
  // class that wants another argument also needs another maker. It is explicit so that a bare
  // string does not turn into a pane.
  explicit ChartADXCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_ADX(), name) {}
};

class ChartATRCtrl : public IndicatorCtrl {
 public:
  explicit ChartATRCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_ATR(), name) {}
};

class ChartCCICtrl : public IndicatorCtrl {
 public:
  explicit ChartCCICtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_CCI(), name) {}
};

class ChartCoppockCtrl : public IndicatorCtrl {
 public:
  explicit ChartCoppockCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_Coppock(), name) {}
};

class ChartDPOCtrl : public IndicatorCtrl {
 public:
  explicit ChartDPOCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_DPO(), name) {}
};

class ChartAroonCtrl : public IndicatorCtrl {
 public:
  explicit ChartAroonCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_Aroon(), name) {}
};

class ChartEhlerFTCtrl : public IndicatorCtrl {
 public:
  explicit ChartEhlerFTCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_EhlerFT(), name) {}
};

class ChartKSTCtrl : public IndicatorCtrl {
 public:
  explicit ChartKSTCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_KST(), name) {}
};

class ChartPMOCtrl : public IndicatorCtrl {
 public:
  explicit ChartPMOCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_PMO(), name) {}
};

class ChartRatioCtrl : public IndicatorCtrl {
 public:
  explicit ChartRatioCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_Ratio(), name) {}
};

class ChartROCCtrl : public IndicatorCtrl {
 public:
  explicit ChartROCCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_ROC(), name) {}
};

class ChartChaikinCtrl : public IndicatorCtrl {
 public:
  explicit ChartChaikinCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_Chaikin(), name) {}
};

class ChartCMFCtrl : public IndicatorCtrl {
 public:
  explicit ChartCMFCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_CMF(), name) {}
};

class ChartEFICtrl : public IndicatorCtrl {
 public:
  explicit ChartEFICtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_EFI(), name) {}
};

class ChartMFICtrl : public IndicatorCtrl {
 public:
  explicit ChartMFICtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_MFI(), name) {}
};

class ChartOBVCtrl : public IndicatorCtrl {
 public:
  explicit ChartOBVCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_OBV(), name) {}
};

// The row gives this pane the same edit handling, stacking flag and popup count as MACD and PPO,
// but unlike those two it declares no maker for a form without a control.
class ChartPVOCtrl : public IndicatorCtrl {
 public:
  explicit ChartPVOCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_PVO(), name) {}
};

// From here down to ChartRSICtrl the rows come from the second group of accessors, the one listed
// by RemainingPaneRows().
class ChartStochRSICtrl : public IndicatorCtrl {
 public:
  explicit ChartStochRSICtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_StochRSI(), name) {}
};

class ChartSLOPECtrl : public IndicatorCtrl {
 public:
  explicit ChartSLOPECtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_SLOPE(), name) {}
};

class ChartSTOCtrl : public IndicatorCtrl {
 public:
  explicit ChartSTOCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_STO(), name) {}
};

class ChartSTDEVCtrl : public IndicatorCtrl {
 public:
  explicit ChartSTDEVCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_STDEV(), name) {}
};

class ChartTRIXCtrl : public IndicatorCtrl {
 public:
  explicit ChartTRIXCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_TRIX(), name) {}
};

class ChartTSICtrl : public IndicatorCtrl {
 public:
  explicit ChartTSICtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_TSI(), name) {}
};

class ChartVORTEXCtrl : public IndicatorCtrl {
 public:
  explicit ChartVORTEXCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_VORTEX(), name) {}
};

class ChartWmRCtrl : public IndicatorCtrl {
 public:
  explicit ChartWmRCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_WmR(), name) {}
};

class ChartMSACtrl : public IndicatorCtrl {
 public:
  explicit ChartMSACtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_MSA(), name) {}
};

class ChartPBarsCtrl : public IndicatorCtrl {
 public:
  explicit ChartPBarsCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_PBars(), name) {}
};

// Built like the other panes, but its entry in panekinds.cpp differs: it has the markups flag set
// and no advisor axis.
class ChartMarkupsCtrl : public IndicatorCtrl {
 public:
  explicit ChartMarkupsCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_Markups(), name) {}
};

// More than a row: it replaces one of the base's virtual functions and adds a static maker, which
// can be called without any pane existing.
class ChartRSICtrl : public IndicatorCtrl {
 public:
  explicit ChartRSICtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_RSI(), name) {}
  // The form's series of that name first, then the chart control's lookup; makes nothing.
  GraphDSeries* CreateEASeries(const wchar_t* name) override;
  // An RSI form without a series or a control: four axes and four containers.
  static GraphForm* GraphFormFactory(GraphObject* owner, QevmsgField& node);
};

// The static maker and the pane are separate routes: the constructor relies on the row, while
// GraphFormFactory builds its form by hand and never reads the row. A change to the row's
// containers therefore does not reach such a form.
class ChartMACDCtrl : public IndicatorCtrl {
 public:
  explicit ChartMACDCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_MACD(), name) {}
  // The property node's own check.
  int IsValid(int) const override;
  // A MACD form of 1600 x 500 without a control: axes, the series, the containers.
  static GraphForm* GraphFormFactory(GraphObject* parent, QevmsgField& node);
};

// Its form maker goes through the same builder as MACD's, so a change made there for one of them
// affects both.
class ChartPPOCtrl : public IndicatorCtrl {
 public:
  explicit ChartPPOCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_PPO(), name) {}
  // Makes the form as MACD does but without the HTools container. The build runs inside a guard,
  // and the result is null unless the build gets as far as returning a form, so callers have to
  // test it.
  static GraphForm* GraphFormFactory(GraphObject* parent, QevmsgField& node);
};
