// The store pane's peer services without a window: the data-store broadcast and the
// stock-details request the trade and portfolio dialogs send.
//
// Threads: delivered on the hub's thread; the request moves itself onto the user-interface
// thread (0x9FFF to the main window) before it reads the store.
#pragma once
#include "app/datastore/qvstore.h"
#include "peer/Quorvan.h"

class QVStorePeer : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(QVStorePeer, ZypeerTarget)

 public:
  QVStorePeer(ZypeerTarget* parent, short order, QVStoreCore& core)
      : ZypeerTarget(parent, order), m_core(core) {}
  ~QVStorePeer() override;
  // Off for a store only one thread touches (tests): the request is served where it arrives.
  bool swapToUi = true;

  int On_BCastDStoreCmd(ZypeerMsg* msg);
  // 1 when this store answered; 0 without a match, so that a pane further on may answer.
  int On_DStoreStockDetailsREQ(ZypeerMsg* msg);

 private:
  QVStoreCore& m_core;
};
