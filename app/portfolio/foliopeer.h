// The portfolio pane's named peer map: chart markups register for trades and dividends, and ask
// for a contract to be edited or deleted. The target forwards each message to the pane's core on
// the user-interface thread, refuses what the core cannot serve (control options 2: not handled)
// and answers an event with an error reply carrying the advice line.
//
// Threads: delivered on the hub's pump; every handler but the broadcast swaps to the user-interface
// thread (0x9FFF to the main window) before it touches the core.
#pragma once
#include <functional>

#include "app/portfolio/foliopane.h"
#include "peer/Quorvan.h"

// What the portfolio and model panes' targets share: the core's sinks, and a request served on the
// user-interface thread with its refusal and its error reply.
class CWSPanePeer : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(CWSPanePeer, ZypeerTarget)

 public:
  // Registers under the parent (the pane's window target) and hands the core its sinks.
  CWSPanePeer(ZypeerTarget* parent, short order, CWSFolioView& core);
  ~CWSPanePeer() override;
  // Off where only one thread touches the core (tests of the handlers alone).
  bool swapToUi = true;

 protected:
  // The handler's 0 refuses the message (control options 2); an event becomes the error reply
  // with the advice line, reported too when `report` is set.
  int Serve(ZypeerMsg* msg, const std::function<int(const QevmsgField&)>& handler, const wchar_t* advice,
            bool report);
  // A broadcast command: its items are read, an event becomes the error reply.
  int Broadcast(ZypeerMsg* msg, const wchar_t* advice);

 private:
  CWSFolioView& m_pane;
};

class CWSFolioPeer : public CWSPanePeer {
  DECLARE_ZYPEER_MAPS(CWSFolioPeer, CWSPanePeer)

 public:
  CWSFolioPeer(ZypeerTarget* parent, short order, CWSFolioView& core);

  int On_BCastWSFolioCmd(ZypeerMsg* msg);
  int On_WSFolioTradeReg(ZypeerMsg* msg);
  int On_WSFolioTradeEdit(ZypeerMsg* msg);
  int On_WSFolioTradeDelete(ZypeerMsg* msg);
  int On_WSFolioDivnsReg(ZypeerMsg* msg);

 private:
  int Serve(ZypeerMsg* msg, int (CWSFolioView::*handler)(const QevmsgField&), const wchar_t* advice);
  CWSFolioView& m_core;
};

// The model pane's named peer map: the model-trade markups register, the modelled-trade dialog
// posts trades, and the markups ask for a trade to be edited or deleted. A post naming another
// model file is refused so that the other model pane takes it.
class CWSModelPeer : public CWSPanePeer {
  DECLARE_ZYPEER_MAPS(CWSModelPeer, CWSPanePeer)

 public:
  CWSModelPeer(ZypeerTarget* parent, short order, CWSModelView& core);

  int On_BCastWSModelCmd(ZypeerMsg* msg);
  int On_WSModelTradeReg(ZypeerMsg* msg);
  int On_WSModelTradePost(ZypeerMsg* msg);
  int On_WSModelTradeEdit(ZypeerMsg* msg);
  int On_WSModelTradeDelete(ZypeerMsg* msg);

 private:
  int Serve(ZypeerMsg* msg, int (CWSModelView::*handler)(const QevmsgField&), const wchar_t* advice);
  CWSModelView& m_core;
};
