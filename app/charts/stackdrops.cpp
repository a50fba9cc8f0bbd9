// The stack view's intake: data sets and scripts dropped or posted onto the chart, data sets
// dropped on the templated extra axes, the extra-axis requests of the panes, trade markups and the
// shade sets copied into the chart item.
#include <filesystem>

#include <wx/utils.h>

#include "app/charts/chartsguard.h"
#include "app/charts/stackdroptarget.h"
#include "app/charts/stackintake.h"
#include "app/charts/stackview.h"
#include "app/charts/wschartsdoc.h"
#include "app/shell/wsdocument.h"
#include "charts/controls/chartctrl.h"
#include "charts/markups/graphmarkups.h"
#include "charts/model/axis.h"
#include "charts/model/graphform.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphdseriesindex.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "uihelpers/coletime.h"
#include "uicontrols/files/filehelpers.h"

using namespace charts;

namespace {

// Turns drops and requests into settings of the chart item and then brings the panes in line with
// them. A drop or post ends as a path: a data set path is written to the item and a refresh is
// queued, a script is attached to the document and a stop and a run are queued, and a set dropped
// on an extra axis becomes a series there at once. The axis methods share the GlobalAxis node and
// the slot table, whose names also tag the graph's axes and series. Trades go into a markup per
// account, and shade sets are copied from their stores into the item's settings.
class WaitCursor {
 public:
  WaitCursor() { wxBeginBusyCursor(); }
  ~WaitCursor() { wxEndBusyCursor(); }
};

std::uint64_t AsParam(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

// A void field and a value that is not text both give an empty string, so callers cannot tell them
// from stored empty text.
std::wstring TextOf(const QevmsgField& f) {
  if (f.IsVoid()) return {};
  const QevmsgData& v = f.c_data();
  return v.IsText() ? std::wstring(v.c_wstr(), v.c_wlen()) : std::wstring();
}

// The path a drag carries in the format's bytes.
std::wstring DragPath(COleDataObject* data, UINT format) {
  // The block belongs to this function once fetched and is freed below. The path has to be decoded
  // into its own string while the block is still locked.
  HGLOBAL block = data->GetGlobalData(format);
  if (!block) return {};
  const std::size_t size = GlobalSize(block);
  const void* bytes = GlobalLock(block);
  std::wstring path = dragitem::Decode(bytes, size);
  GlobalUnlock(block);
  GlobalFree(block);
  return path;
}

// Links the name of an axis in the settings with the document's axis value and its family. The
// same name tags the graph's axis and its series, so changing one would cut the link to stored
// items.
struct AxisSlot {
  const wchar_t* name;
  CWSChartsDoc::Axis set;
  bool adjacent;
};
constexpr AxisSlot kAxisSlots[] = {
    {L"Adjacent-1", CWSChartsDoc::Adjacent1, true},  {L"Adjacent-2", CWSChartsDoc::Adjacent2, true},
    {L"Adjacent-3", CWSChartsDoc::Adjacent3, true},  {L"Opposing-1", CWSChartsDoc::Opposing1, false},
    {L"Opposing-2", CWSChartsDoc::Opposing2, false}, {L"Opposing-3", CWSChartsDoc::Opposing3, false},
};

// Case is ignored, so "adjacent-1" finds Adjacent-1. Callers go on with the slot's own spelling,
// and the pointer stays valid because the table is constant and static.
const AxisSlot* FindAxisSlot(const std::wstring& name) {
  for (const AxisSlot& s : kAxisSlots)
    if (plat::iequals(name, s.name)) return &s;
  return nullptr;
}

// An axis value outside the six extra ones gives null, which DropOnExtraAxis takes as no set to
// attach.
GraphOHLCvsDSet* AxisFactory(CWSChartsDoc& doc, CWSChartsDoc::Axis axis, const wchar_t* path) {
  switch (axis) {
    case CWSChartsDoc::Opposing1: return doc.OHLCvsDSetOpp1Factory(path);
    case CWSChartsDoc::Opposing2: return doc.OHLCvsDSetOpp2Factory(path);
    case CWSChartsDoc::Opposing3: return doc.OHLCvsDSetOpp3Factory(path);
    case CWSChartsDoc::Adjacent1: return doc.OHLCvsDSetAdj1Factory(path);
    case CWSChartsDoc::Adjacent2: return doc.OHLCvsDSetAdj2Factory(path);
    case CWSChartsDoc::Adjacent3: return doc.OHLCvsDSetAdj3Factory(path);
    default: return nullptr;
  }
}

// An item of the axis settings, whether kept as an attribute or a child.
QevmsgField AxisItem(QevmsgField& node, const wchar_t* name) {
  QevmsgField f = node.r_Attr().SelectItem(name);
  // The attribute wins when both are there; the result is void when neither is.
  return f.IsVoid() ? node.r_Desc().SelectItem(name) : f;
}

// "GlobalAxis" with its defaults: both families off, each axis node hidden without a set.
QevmsgField DeclareGlobalAxis(QevmsgField& item) {
  QevmsgField global = item.r_Attr().DeclareItem(L"GlobalAxis", QevmsgData(std::int32_t(0)));
  global.r_Attr().DeclareItem(L"AdjacentAxisEoD", QevmsgData(std::int32_t(0)));
  global.r_Attr().DeclareItem(L"OpposingAxisEoD", QevmsgData(std::int32_t(0)));
  for (const AxisSlot& s : kAxisSlots) {
    // A node that exists in either form is left untouched, so the user's switches and path
    // survive. Values missing beneath it are filled in later by AxisValue.
    if (!AxisItem(global, s.name).IsVoid()) continue;
    QevmsgField n = global.r_Attr().DeclareItem(s.name, QevmsgData(std::int32_t(0)));
    n.r_Attr().DeclareItem(L"AxisEoD", QevmsgData(std::int32_t(0)));
    n.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(L""));
    n.r_Attr().DeclareItem(L"AxisName", QevmsgData(L""));
  }
  return global;
}

// A value of an axis node (attribute or child), declared as an attribute when absent.
QevmsgField AxisValue(QevmsgField& axisNode, const wchar_t* name, const QevmsgData& def) {
  // The default is used just where the value is absent, so the result can be read or written
  // without a void check.
  QevmsgField f = AxisItem(axisNode, name);
  return f.IsVoid() ? axisNode.r_Attr().DeclareItem(name, def) : f;
}

}  // namespace

// The parameter is compared with the addresses of the panes now in the stack and is not itself
// dereferenced, so one naming a pane that is gone gives null.
ChartCtrl* CStackView::PaneOf(std::uint64_t param) const {
  for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart())
    if (AsParam(c) == param) return c;
  return nullptr;
}

// The first pane of type OHLCv in stack order, whatever its letter case, or null for a stack
// without a price chart.
ChartCtrl* CStackView::PriceCtrl() const {
  for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart())
    if (plat::iequals(c->GetChartType(), L"OHLCv")) return c;
  return nullptr;
}

// --- drag and drop ---------------------------------------------------------------------------------

namespace {
// The templated axis of the price pane under a point of the view; null when none.
GraphAxis* TemplatedAxisAt(ChartCtrl* pane, wxWindow* view, CPoint point) {
  if (!pane || !pane->GetGraphForm()) return nullptr;
  wxPoint p(point.x, point.y);
  // The point goes from view to screen to pane coordinates. With the view at screen (100,50) and
  // the pane at (110,60), the point (30,40) becomes (130,90) and then (20,30).
  if (pane->GetHandle()) p = pane->ScreenToClient(view->ClientToScreen(p));
  GraphAxis* axis = pane->GetGraphForm()->SelectAxis(CPoint(p.x, p.y), 0);
  return axis && axis->IsTemplated() ? axis : nullptr;
}
}  // namespace

// Answers copy or none, first match first. An item with $Template takes price and index sets
// anywhere, a price chart takes price sets anywhere, and an index set otherwise needs a templated
// axis under the pointer.
DROPEFFECT CStackView::OnDragOver(COleDataObject* data, DWORD, CPoint point) {
  if (!data || !m_doc) return DROPEFFECT_NONE;
  const bool dset = data->IsDataAvailable(kDragOHLCvs) || data->IsDataAvailable(kDragIndex);
  if (dset && m_doc->ChartItem().r_Attr().Exists(L"$Template")) return DROPEFFECT_COPY;
  // A price data set dropped on a price chart is charted there, as "Post as Chart" charts it.
  if (data->IsDataAvailable(kDragOHLCvs) && PriceCtrl()) return DROPEFFECT_COPY;
  if (dset && TemplatedAxisAt(PriceCtrl(), this, point)) return DROPEFFECT_COPY;
  if (data->IsDataAvailable(kDragScriptPyw) || data->IsDataAvailable(kDragScriptPya)) return DROPEFFECT_COPY;
  // Files dragged in from outside count just as *.pya, while the program's own drag formats cover
  // both script kinds.
  if (data->IsDataAvailable(CF_HDROP) && COleDropTarget_Wildcard(data, L"*.pya")) return DROPEFFECT_COPY;
  return DROPEFFECT_NONE;
}

BOOL CStackView::OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) {
  bool result = true;
  charts::Guarded(L"CStackView::OnDrop", [&] {
    if (!data || !m_doc) return;
    ChartCtrl* price = PriceCtrl();
    // The axis under the point is tried before the effect is looked at and before the whole chart
    // is considered, so a price set dropped on a templated axis does not replace the charted one.
    for (UINT format : {kDragOHLCvs, kDragIndex}) {
      if (!data->IsDataAvailable(format)) continue;
      if (GraphAxis* axis = TemplatedAxisAt(price, this, point)) {
        result = DropOnExtraAxis(price, axis, DragPath(data, format));
        return;
      }
      // One available format settles it: the point is the same for both, so the other format would
      // find no axis either.
      break;
    }
    if (effect != DROPEFFECT_COPY) return;
    QevmsgField& item = m_doc->ChartItem();
    if (data->IsDataAvailable(kDragOHLCvs)) {
      const std::wstring path = DragPath(data, kDragOHLCvs);
      // The old binding is dropped before the new path is written and resolved, so the details do
      // not come from the set charted before. The refresh is queued last, when the item is
      // complete.
      m_doc->ForgetBoundNode();
      item.r_Attr().DeclareItem(PostedDataSetKey(item), QevmsgData(path), 1);
      ResolveStockDetailsQuietly();
      PostCommand(kCmdRefresh);
      return;
    }
    bool start = false;
    if (data->IsDataAvailable(kDragScriptPyw) || data->IsDataAvailable(kDragScriptPya)) {
      const std::wstring path = DragPath(data, data->IsDataAvailable(kDragScriptPya) ? kDragScriptPya : kDragScriptPyw);
      m_doc->AttachNewLocalAdvisorScript(path.c_str());
      start = true;
    } else if (data->IsDataAvailable(CF_HDROP)) {
      COleDataObjectEx files(data);
      // Of several dropped files the first one matching is attached; without a match the drop ends
      // here and a running advisor goes on.
      POSITION pos = files.EnumerateFiles(L"*.pya");
      if (!pos) return;
      const std::wstring file = files.GetNextFile(pos);
      m_doc->AttachExternalAdvisorScript(file.c_str());
      start = true;
    }
    if (!start) return;
    // the dropped advisor replaces a running one: stop first, then run
    m_strLocalAdvisor = m_strRunScript = m_doc->AdvisorPath();
    m_strLocalAdvisorName = std::filesystem::path(m_strLocalAdvisor).stem().wstring();
    PostCommand(kCmdAdvisorStop);
    PostCommand(kCmdAdvisorRun);
  });
  return result ? TRUE : FALSE;
}

// Handles Zypevent pointers; any other exception goes on to the caller's Guarded block. Both
// callers queue a refresh afterwards, which still happens when the set was not found.
void CStackView::ResolveStockDetailsQuietly() {
  // a data set that does not exist shows when the refresh reports it
  try {
    ResolveStockDetails();
  } catch (Zypevent* e) {
    e->Cancel(false);
  }
  Zypevent::ClearZypevent();
}

// Takes the same steps as a price set dropped on the chart, with the path worked out from the
// store position. An empty path throws before the item is changed.
void CStackView::OnAppOHLCvsPost2Chart(ZypmsgMgr* store, std::uint64_t pos) {
  charts::Guarded(L"CStackView::OnAppOHLCvsPost2Chart", [&] {
    if (!m_doc || !store || !pos) return;
    const std::wstring path = store->Zypos2Path(pos);
    if (path.empty()) Zypevent::ThrowZypevent();
    m_doc->ForgetBoundNode();
    QevmsgField& item = m_doc->ChartItem();
    item.r_Attr().DeclareItem(PostedDataSetKey(item), QevmsgData(path), 1);
    ResolveStockDetailsQuietly();
    PostCommand(kCmdRefresh);
  });
}

// Gives false when the drop is refused or has no usable target, and true once the slot has been
// dealt with. OnDrop passes this on as its own result.
bool CStackView::DropOnExtraAxis(ChartCtrl* pane, GraphAxis* axis, const std::wstring& path) {
  if (!m_doc || !pane || !axis) return false;
  QevmsgField& item = m_doc->ChartItem();
  if (!item.r_Attr().Exists(L"GlobalAxis")) return false;
  QevmsgField global = item.r_Attr().SelectItem(L"GlobalAxis");
  const std::int32_t adjacentOn = AxisItem(global, L"AdjacentAxisEoD").IsVoid() ? 0 : AxisItem(global, L"AdjacentAxisEoD").c_int();
  const std::int32_t opposingOn = AxisItem(global, L"OpposingAxisEoD").IsVoid() ? 0 : AxisItem(global, L"OpposingAxisEoD").c_int();
  GraphForm* form = pane->GetGraphForm();
  const std::wstring name = axis->GetTag();
  const AxisSlot* slot = FindAxisSlot(name);
  if (!slot || !form) return false;
  const int type = m_doc->DSetType(path.c_str());
  // Asked before the first change to settings or graph, so a refusal leaves both as they were.
  if (!TheStackServices().ConfirmAxisDrop(this, m_doc->AxisDSet(slot->set), type, path)) return false;
  QevmsgField axisNode = AxisItem(global, slot->name);
  if (axisNode.IsVoid()) axisNode.Seat(global.r_Attr().DeclareItem(slot->name, QevmsgData(std::int32_t(0))));
  // Two switches must both be on for a series to show: the family's and the axis's own. With
  // Adjacent at 1 and Adjacent-1 at 0, the drop takes the else branch, which removes the slot's
  // series.
  const bool family = (slot->adjacent ? adjacentOn : opposingOn) != 0;
  const bool shown = AxisValue(axisNode, L"AxisEoD", QevmsgData(std::int32_t(0))).c_int() != 0;
  if (family && shown) {
    GraphOHLCvsDSet* set = AxisFactory(*m_doc, slot->set, path.c_str());
    if (set) {
      AxisValue(axisNode, L"DataSetPath", QevmsgData(L"")).SetData(QevmsgData(path));
      auto* series = dynamic_cast<GraphDSeries*>(form->SelectDSeries(slot->name));
      // The series class follows the set's type, so a series with no set or one of another type is
      // removed and built anew. The pointer is reset because the removed series must not be used
      // again.
      if (series && (!series->GetOHLCvsDSet() || series->GetOHLCvsDSet()->GetDSetType() != set->GetDSetType())) {
        form->RemoveDSeries(slot->name);
        series = nullptr;
      }
      if (!series) {
        // An index series is made for an index set on an adjacent axis; an opposing axis gets the
        // price line series whatever the set's type.
        const bool index = slot->adjacent && set->GetDSetType() == DSET_INDEX;
        series = index ? static_cast<GraphDSeries*>(new GraphDSeriesIndex(slot->name, DSINDEX_LINE))
                       : static_cast<GraphDSeries*>(new GraphDSeriesOHLCv(slot->name, DSOHLCV_LINE));
        series->SetasOverlay(1);
        QevmsgField extra = pane->r_GridProps().DeclareItem(L"ExtraAxis", QevmsgData(L""));
        series->CreateGridProps(pane, extra);
        pane->AttachDSeries(series, L"Period", slot->name);
        // Gives up this function's own reference after the pane has taken the series. The pointer
        // is still used below, so the attach has to come first.
        series->Release();
      }
      const std::wstring setName = set->GetOHLCvsDSetname();
      AxisValue(axisNode, L"AxisName", QevmsgData(L"")).SetData(QevmsgData(setName));
      series->ObjectEoD(1);
      axis->SetTitle(L"%s", setName.c_str());
      axis->SetRecalcMask(0x8100, 0);
      // Reached by new and reused series alike, so a reused one of the same type just changes its
      // set.
      series->AttachOHLCvsDSet(set);
      SetRecalcMask(0x18800000, 0);
    }
  } else {
    form->RemoveDSeries(slot->name);
  }
  pane->Invalidate();
  return true;
}

// The value l picks the request: 1 and 2 switch one axis on and off, 3 and 4 a whole family. An
// unknown axis or family name returns before any switch is changed.
int CStackView::On_CtrlExtraAxis(QevmsgField* field, std::uint64_t, std::int64_t l) {
  if (int s = SwapToUi()) return s;
  m_lastNoticeThread = plat::thread_id();
  charts::Guarded(L"CStackView::On_CtrlExtraAxis", [&] {
    if (!m_doc || !field) return;
    QevmsgField global = DeclareGlobalAxis(m_doc->ChartItem());
    // The field's text names the axis; a field without text is taken by its own name.
    const std::wstring name = TextOf(*field).empty() ? std::wstring(field->c_name()) : TextOf(*field);
    ChartCtrl* price = PriceCtrl();
    GraphForm* form = price ? price->GetGraphForm() : nullptr;
    if (l == 1 || l == 2) {
      const AxisSlot* slot = FindAxisSlot(name);
      if (!slot) return;
      QevmsgField axisNode = AxisItem(global, slot->name);
      AxisValue(axisNode, L"AxisEoD", QevmsgData(std::int32_t(0))).SetData(QevmsgData(std::int32_t(l == 1 ? 1 : 0)));
      // The setting is kept even without a price pane; where the axis is already drawn, it follows
      // at once.
      if (form)
        if (GraphAxis* axis = form->SelectAxis(slot->name)) axis->ObjectEoD(l == 1 ? 1 : 0);
      SetRecalcMask(0xFFFFFFFFu, 0);
    } else if (l == 3 || l == 4) {
      const wchar_t* key = plat::iequals(name, L"Adjacent")   ? L"AdjacentAxisEoD"
                           : plat::iequals(name, L"Opposing") ? L"OpposingAxisEoD"
                                                              : nullptr;
      if (!key) return;
      AxisValue(global, key, QevmsgData(std::int32_t(0))).SetData(QevmsgData(std::int32_t(l == 3 ? 1 : 0)));
      SetRecalcMask(0xFFFFFFFFu, 0);
    }
    InvalidateRootWnd();
  });
  return 1;
}

// --- trade markups -------------------------------------------------------------------------------------

int CStackView::On_CtrlPortfolioLoad(std::uint64_t w, std::int64_t) {
  if (int s = SwapToUi()) return s;
  charts::Guarded(L"CStackView::On_CtrlPortfolioLoad", [&] {
    WaitCursor wait;
    // w carries the pane's address, looked up among the live panes, so a request for one closed in
    // the meantime does nothing.
    ChartCtrl* pane = PaneOf(w);
    if (!pane) return;
    QevmsgField trades = pane->r_GridProps().DeclareItem(L"MarkupTrades", QevmsgData(L""));
    trades.r_Attr().DeclareItem(L"$MarkupTrades", QevmsgData(std::int32_t(0)));
    QevmsgField node;
    std::wstring path;
    if (!TheStackServices().PickAttachmentItem(this, {L"$WSFolio"}, node, path)) return;
    // For an account, its child carrying $Transaction is used instead. If there is none, the node
    // no longer holds a field and the check below rejects it.
    if (node.r_Attr().Exists(L"$Account")) node.Seat(Qevmsg_FindChildWithAttr(node, L"$Transaction"));
    const bool transactions = node.IsField() && node.r_Attr().Exists(L"$Transaction");
    if (!transactions && !(node.IsField() && node.r_Attr().Exists(L"$TradeSet")))
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"CStackView::On_CtrlPortfolioLoad")
          ->Message(L"Selected item NOT a Portfolio positions data set")
          ->Throw();
    QevmsgField account = Qevmsg_FindParentWithAttr(node, L"$Account");
    if (!account.IsField())
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"CStackView::On_CtrlPortfolioLoad")
          ->Message(L"Failed to find Account parent for transactions")
          ->Throw();
    // The account's name serves as the markup's tag, which is how a second load from the same
    // account finds the markup already on the pane.
    const std::wstring name = account.c_name();
    GraphForm* form = pane->GetGraphForm();
    if (!form) return;
    GraphMarkupFolio* markup = nullptr;
    for (auto pos = form->EnumMarkups(); pos;)
      if (auto* m = dynamic_cast<GraphMarkupFolio*>(form->GetNextMarkup(pos)); m && m->GetTag() == name) markup = m;
    if (markup) {
      if (TheAsker().Ask(name, L"Trades position data items already exist, overwrite?", AskButtons::YesNo,
                         AskIcon::Question) != AskAnswer::Yes)
        return;
    } else {
      markup = new GraphMarkupFolio(name.c_str(), pane->mainSeries);
      markup->CreateGridProps(this, trades);
      pane->AttachMarkups(markup, L"Period", L"");
      markup->Release();
    }
    // A transactions node is not copied here: the markup gets its path and the stock code as a
    // filter and registers for the trades itself. Both have to be set before the registration.
    if (transactions) {
      markup->SetTradeDataPath(Qevmsg_GetPath(node).c_str());
      markup->SetStockCodeWildcard(m_strStockCode.c_str());
      markup->Register4WSFolioTrades();
      return;
    }
    for (std::uint32_t i = 0; i < node.r_Desc().GetCount(); ++i) {
      QevmsgField t = node.r_Desc().GetAt(i);
      // Looks for a value as an attribute first and then as a child, since a trade may keep it
      // either way.
      auto child = [&](const wchar_t* key) {
        QevmsgField f = t.r_Attr().SelectItem(key);
        return f.IsVoid() ? t.r_Desc().SelectItem(key) : f;
      };
      QevmsgField date = child(L"Date"), units = child(L"Units"), cost = child(L"Cost");
      // The date is kept as a number, so 20240315 is read as 15 March 2024 and then normalised to
      // the chart's dates. A trade without a date gets 0.
      const double when = date.IsVoid() ? 0 : DATE2Normalised(YYYYMMDD_COleTime(static_cast<int>(date.c_data().c_int64())).m_dt);
      markup->AppendItem(t.c_name(), TextOf(child(L"BuySell")).c_str(), when,
                         units.IsVoid() ? 0u : static_cast<std::uint32_t>(units.c_data().c_int64()),
                         cost.IsVoid() ? 0.0 : cost.c_data().c_double(), TextOf(child(L"URL")).c_str(), L"",
                         TextOf(child(L"Comments")).c_str());
    }
    pane->Invalidate();
  });
  return 1;
}

// --- shade sets -----------------------------------------------------------------------------------------

void CStackView::Recalc_Shadesy(QevmsgField& settings) {
  try {
    QevmsgField shadesy = settings.r_Desc().SelectItem(L"Shadesy");
    if (shadesy.IsVoid()) return;
    for (std::uint32_t i = 0; i < shadesy.r_Desc().GetCount(); ++i) {
      QevmsgField entry = shadesy.r_Desc().GetAt(i);
      if (!entry.r_Attr().Exists(L"$Shadeset")) continue;
      // Each entry has its own try, so a set that cannot be found marks that entry and the loop
      // goes on with the next.
      try {
        const std::wstring path = TextOf(entry);
        const std::wstring root = ChartPathRootName(path.c_str());
        // A missing document gives a null store and throws below, so m_doc is known to be there
        // when the attachment is selected.
        ZypmsgMgr* store = m_doc ? m_doc->Attachments().FindDStore(root.c_str()) : nullptr;
        if (!store)
          Zypevent::MakeEvent(Zypevent::kError)
              ->Module_(L"CStackView::Recalc_Shadesy")
              ->Message(L"Datastore does not exist")
              ->Message(L"%s", path.c_str())
              ->Throw();
        store = m_doc->Attachments().SelectAttachment(L"$QVStore", root.c_str());
        QevmsgObject found = store->RootPath2Object(path.c_str());
        if (found.IsVoid()) Zypevent::ThrowZypevent();
        QevmsgField set(found);
        // Paged in before its children are read for the copy.
        store->PageIn(set.GetZypos());
        // Emptied before the copy, or a recalculation would double the list: 3 shades would become
        // 6. It comes after the lookup, so a set that was not found leaves the earlier copy in
        // place.
        entry.r_Desc().Truncate();
        entry.r_Desc() += set.r_Desc();
        ZypmsgAttr_AbsoluteMerge(entry.r_Attr(), set.r_Attr());
        // A successful copy takes back the mark an earlier failure left on the entry.
        entry.r_Attr().Delete(L"$ERROR");
      } catch (Zypevent* e) {
        // The mark stays in the settings until a later recalculation succeeds. Exceptions other
        // than Zypevent pointers pass to the outer handlers and end the loop.
        entry.r_Attr().DeclareItem(L"$ERROR", QevmsgData(std::int32_t(0)));
        e->Advice(L"Shadeset display disabled")->Advice(L"Design change, reload shades dataset?")->Cancel(true);
      }
    }
  } catch (const std::exception& x) {
    // The text of a standard exception is narrow, hence %hs in the wide format string.
    Zypevent::MakeEvent(Zypevent::kError)->Module_(L"CStackView::Recalc_Shadesy")->Message(L"%hs", x.what())->Cancel(true);
  } catch (...) {
    Zypevent::MakeEvent(Zypevent::kError)->Module_(L"CStackView::Recalc_Shadesy")->Message(L"Unknown exception")->Cancel(true);
  }
}
