// The store pane's peer services without a window: the data-store broadcast and the
// stock-details request the trade and portfolio dialogs send.
//
// Threads: delivered on the hub's thread; the request moves itself onto the user-interface
// thread (0x9FFF to the main window) before it reads the store. Once moved it is this target's
// alone, so there it asks every live store's peer in turn, its own store first: the request does
// not come back to the others. Peers are made and destroyed on the user-interface thread.
#pragma once
#include "app/datastore/qvstore.h"
#include "peer/Quorvan.h"

class QVStorePeer : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(QVStorePeer, ZypeerTarget)

 public:
  QVStorePeer(ZypeerTarget* parent, short order, QVStoreCore& core);
  ~QVStorePeer() override;
  // Off for a store only one thread touches (tests): the request is served where it arrives.
  bool swapToUi = true;

  int On_BCastDStoreCmd(ZypeerMsg* msg);
  // 1 when a store answered; 0 without a match, so that a target further on may answer.
  int On_DStoreStockDetailsREQ(ZypeerMsg* msg);

 private:
  QVStoreCore& m_core;
};
