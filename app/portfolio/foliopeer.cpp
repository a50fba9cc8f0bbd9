/*
 * Delivers peer messages to the core of a portfolio or model pane and turns the outcome into an
 * answer. A message map picks the handler, the handler names a core method and an advice line, and
 * the shared Serve moves to the user-interface thread, runs the method and answers handled,
 * refused or failed. Broadcasts skip the swap because they do not reach the core. The core must
 * outlive its target, whose destructor still calls into it.
 */
#include "app/portfolio/foliopeer.h"

#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "uihelpers/apphelpers.h"

BEGIN_ZYPEER_MSGMAP(CWSPanePeer) END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(CWSPanePeer) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(CWSPanePeer) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(CWSPanePeer) END_ZYPEER_CONMAP()

CWSPanePeer::CWSPanePeer(ZypeerTarget* parent, short order, CWSFolioView& core)
    : ZypeerTarget(parent, order), m_pane(core) {
  core.peerParent = this;
  // The posting function captures this target, so the core must not keep it past the destructor.
  core.SetNotifySinks(
      [this](std::uint32_t sink, std::uint32_t code, const QevmsgField& rec, std::uint64_t wp, std::int64_t lp) {
        PostZypeerSnc(sink, code, rec, wp, lp);
      },
      [](std::uint32_t sink) { return ZypmsgSinkIsValid(sink) != 0; });
}

CWSPanePeer::~CWSPanePeer() {
  // Taken back first, since the posting function would otherwise be called on a dead object.
  m_pane.SetNotifySinks(nullptr, nullptr);
  // Cleared only while it still names this target, so a parent set since then stays.
  if (m_pane.peerParent == this) m_pane.peerParent = nullptr;
  ZypmsgForgetTarget(this);
}

// Returns 1 when the message is done with and 0 when it is refused. Off the main thread the
// handler is not run here: the swap's result is returned instead, before the core has been
// touched.
int CWSPanePeer::Serve(ZypeerMsg* msg, const std::function<int(const QevmsgField&)>& handler, const wchar_t* advice,
                       bool report) {
  // a second attachment of the kind may hold the item: all are asked again on the UI thread
  if (swapToUi && !ZypeerContext(CWndApp_GetMainThreadId()))
    return SwapZypmsgContextFromTop(this, CWndApp_GetMainWindow(), kZypmsgSwapMessage);
  try {
    if (handler(msg->r_datn())) return 1;
    // not ours: the runtime goes on to the other panes and, at the end, tells the sender
    ZypeerMsg_SetCtrlOptions(msg, 2, 0);
    return 0;
  } catch (Zypevent* e) {
    // The advice goes in before the reply is built from the event, and Cancel comes last because
    // both steps still use the event.
    e->Advice(L"%s", advice);
    // Nothing is posted when the factory gives no reply; a message that PostZypeerMsg hands back
    // is still ours and is deleted.
    if (ZypeerMsg* reply = msg->ExceptionFactory(e))
      if (ZypeerMsg* left = PostZypeerMsg(reply)) delete left;
    e->Cancel(report);
    // Still 1: the error has been answered here, so the request is not refused on to another pane.
    return 1;
  }
}

int CWSPanePeer::Broadcast(ZypeerMsg* msg, const wchar_t* advice) {
  try {
    QevmsgField data = msg->r_datn();
    const QevmsgDesc& items = data.r_Desc();
    // The values are dropped; the walk only reads the items, and a failure goes to the catch
    // below.
    for (std::uint32_t i = 0; i < items.GetCount(); ++i) (void)items.GetAt(i);
  } catch (Zypevent* e) {
    e->Advice(L"%s", advice);
    if (ZypeerMsg* reply = msg->ExceptionFactory(e))
      if (ZypeerMsg* left = PostZypeerMsg(reply)) delete left;
    e->Cancel(true);
  }
  return 1;
}

// --- the portfolio pane ----------------------------------------------------------------------------

BEGIN_ZYPEER_MSGMAP(CWSFolioPeer)
  ZYP_ON_MSG(L"BCastWSFolioCmd", On_BCastWSFolioCmd)
  ZYP_ON_MSG(L"WSFolioTradeReg", On_WSFolioTradeReg)
  ZYP_ON_MSG(L"WSFolioTradeEdit", On_WSFolioTradeEdit)
  ZYP_ON_MSG(L"WSFolioTradeDelete", On_WSFolioTradeDelete)
  ZYP_ON_MSG(L"WSFolioDivnsReg", On_WSFolioDivnsReg)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(CWSFolioPeer) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(CWSFolioPeer) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(CWSFolioPeer) END_ZYPEER_CONMAP()

CWSFolioPeer::CWSFolioPeer(ZypeerTarget* parent, short order, CWSFolioView& core)
    : CWSPanePeer(parent, order, core), m_core(core) {}

// Hides the base's Serve, hence the qualified call. The lambda refers to this call's arguments,
// which is enough because the base runs it before returning or not at all.
int CWSFolioPeer::Serve(ZypeerMsg* msg, int (CWSFolioView::*handler)(const QevmsgField&), const wchar_t* advice) {
  // the reply tells the sender: the event itself is not reported
  return CWSPanePeer::Serve(msg, [&](const QevmsgField& d) { return (m_core.*handler)(d); }, advice, false);
}

int CWSFolioPeer::On_BCastWSFolioCmd(ZypeerMsg* msg) {
  return Broadcast(msg, L"Portfolio services request abandoned");
}

int CWSFolioPeer::On_WSFolioTradeReg(ZypeerMsg* msg) {
  return Serve(msg, &CWSFolioView::On_WSFolioTradeReg, L"Portfolio services request abandoned");
}
int CWSFolioPeer::On_WSFolioDivnsReg(ZypeerMsg* msg) {
  return Serve(msg, &CWSFolioView::On_WSFolioDivnsReg, L"Portfolio dividends services request abandoned");
}
int CWSFolioPeer::On_WSFolioTradeEdit(ZypeerMsg* msg) {
  return Serve(msg, &CWSFolioView::On_WSFolioTradeEdit, L"Folio trade edit request abandoned");
}
int CWSFolioPeer::On_WSFolioTradeDelete(ZypeerMsg* msg) {
  return Serve(msg, &CWSFolioView::On_WSFolioTradeDelete, L"Folio delete trade request abandoned");
}

// --- the model pane ------------------------------------------------------------------------------------

BEGIN_ZYPEER_MSGMAP(CWSModelPeer)
  ZYP_ON_MSG(L"BCastWSModelCmd", On_BCastWSModelCmd)
  ZYP_ON_MSG(L"WSModelTradeReg", On_WSModelTradeReg)
  ZYP_ON_MSG(L"WSModelTradePost", On_WSModelTradePost)
  ZYP_ON_MSG(L"WSModelTradeEdit", On_WSModelTradeEdit)
  ZYP_ON_MSG(L"WSModelTradeDelete", On_WSModelTradeDelete)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(CWSModelPeer) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(CWSModelPeer) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(CWSModelPeer) END_ZYPEER_CONMAP()

CWSModelPeer::CWSModelPeer(ZypeerTarget* parent, short order, CWSModelView& core)
    : CWSPanePeer(parent, order, core), m_core(core) {}

int CWSModelPeer::Serve(ZypeerMsg* msg, int (CWSModelView::*handler)(const QevmsgField&), const wchar_t* advice) {
  // The same binding for the model core, but with report set: a failure is reported here as well
  // as answered to the sender.
  return CWSPanePeer::Serve(msg, [&](const QevmsgField& d) { return (m_core.*handler)(d); }, advice, true);
}

int CWSModelPeer::On_BCastWSModelCmd(ZypeerMsg* msg) {
  return Broadcast(msg, L"Modelling services request abandoned");
}

int CWSModelPeer::On_WSModelTradeReg(ZypeerMsg* msg) {
  return Serve(msg, &CWSModelView::On_WSModelTradeReg, L"Modelling services request abandoned");
}
int CWSModelPeer::On_WSModelTradePost(ZypeerMsg* msg) {
  return Serve(msg, &CWSModelView::On_WSModelTradePost, L"Modelling post trade request abandoned");
}
int CWSModelPeer::On_WSModelTradeEdit(ZypeerMsg* msg) {
  return Serve(msg, &CWSModelView::On_WSModelTradeEdit, L"Modelling edit trade request abandoned");
}
int CWSModelPeer::On_WSModelTradeDelete(ZypeerMsg* msg) {
  return Serve(msg, &CWSModelView::On_WSModelTradeDelete, L"Delete Modelling trade request abandoned");
}
