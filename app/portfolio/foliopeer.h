// The portfolio pane's named peer map: chart markups register for trades and dividends, and ask
// for a contract to be edited or deleted. The target forwards each message to the pane's core on
// the user-interface thread, refuses what the core cannot serve (control options 2: not handled)
// and answers an event with an error reply carrying the advice line.
//
// Threads: delivered on the hub's pump; every handler but the broadcast swaps to the user-interface
// thread (0x9FFF to the main window) before it touches the core.
#pragma once
#include "app/portfolio/foliopane.h"
#include "peer/Quorvan.h"

class CWSFolioPeer : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(CWSFolioPeer, ZypeerTarget)

 public:
  // Registers under the parent (the pane's window target) and hands the core its sinks.
  CWSFolioPeer(ZypeerTarget* parent, short order, CWSFolioView& core);
  ~CWSFolioPeer() override;
  // Off where only one thread touches the core (tests of the handlers alone).
  bool swapToUi = true;

  int On_BCastWSFolioCmd(ZypeerMsg* msg);
  int On_WSFolioTradeReg(ZypeerMsg* msg);
  int On_WSFolioTradeEdit(ZypeerMsg* msg);
  int On_WSFolioTradeDelete(ZypeerMsg* msg);
  int On_WSFolioDivnsReg(ZypeerMsg* msg);

 private:
  int Serve(ZypeerMsg* msg, int (CWSFolioView::*handler)(const QevmsgField&), const wchar_t* advice);
  CWSFolioView& m_core;
};
