// The markups the panes of the price-chart tab ask for: event, time-line, announcement, model-trade
// and dividend markups of one pane, the shade sets of the whole stack, and the model-trade entry.
#include <wx/utils.h>

#include "app/charts/chartsguard.h"
#include "app/charts/stackintake.h"
#include "app/charts/tabohlcvs.h"
#include "app/charts/wschartsdoc.h"
#include "app/shell/tavrinapp.h"
#include "charts/controls/chartohlcctrl.h"
#include "charts/markups/graphmarkups.h"
#include "charts/model/graphform.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/base/graphdseries.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/text.h"
#include "uihelpers/coletime.h"

using namespace charts;

namespace {

// Ties the busy cursor to a scope, so that an early return or a thrown refusal in a handler still
// ends it. wx counts nested begins, so each begin needs its own end.
class WaitCursor {
 public:
  WaitCursor() { wxBeginBusyCursor(); }
  ~WaitCursor() { wxEndBusyCursor(); }
};

// A void field and a value that is not text both give an empty string. The copy goes by the stored
// length, not by a terminator.
std::wstring TextOf(const QevmsgField& f) {
  if (f.IsVoid()) return {};
  const QevmsgData& v = f.c_data();
  return v.IsText() ? std::wstring(v.c_wstr(), v.c_wlen()) : std::wstring();
}

// An item's value by key, whether kept as an attribute or a child.
QevmsgField ValueOf(QevmsgField& item, const wchar_t* key) {
  QevmsgField f = item.r_Attr().SelectItem(key);
  return f.IsVoid() ? item.r_Desc().SelectItem(key) : f;
}

// Takes the item's value as a whole number in year-month-day form: 20240315 becomes 15 March 2024,
// then the normalised date. A void item gives 0, so an entry without an end date is still
// appended.
double DateOf(QevmsgField item) {
  if (item.IsVoid()) return 0;
  return DATE2Normalised(YYYYMMDD_COleTime(static_cast<int>(item.c_data().c_int64())).m_dt);
}

// Reports through the event class, which throws. The texts go in through "%s", so a percent sign
// in them is not read as a format. The bare throw behind it keeps the noreturn promise: control
// cannot come back to the caller.
[[noreturn]] void Refuse(const wchar_t* module, const wchar_t* text) {
  Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module)->Message(L"%s", text)->Throw();
  throw;
}

// The numeric order is a contract: the load handlers pass 0 to 4 and LoadMarkup and FindMarkup
// cast them back. Reorder the names only together with those numbers.
enum class Kind { Events, Timelines, Announce, Models, Divns };

// What sets one kind of markup apart while LoadMarkup runs the shared path. A picked node must
// carry the accept1 attribute, or accept2 where the row has one; which of the two it carries later
// decides between registering a data path and a mere repaint.
struct KindRow {
  Kind kind;
  const wchar_t* module;
  const wchar_t* child;
  const wchar_t* marker;
  const wchar_t* filter;  // null: none
  const wchar_t* accept1;
  const wchar_t* accept2;  // null: none
  const wchar_t* refused;
  const wchar_t* question;
  bool owned;  // the question belongs to the tab
};

constexpr KindRow kKinds[] = {
    {Kind::Events, L"CTabViewChartOHLCvs::On_CtrlEventsLoad", L"MarkupEvents", L"$MarkupEvents", L"$WSEvent",
     L"$EventSet", nullptr, L"Selected item NOT an events data set", L"Events data items already exist, overwrite?",
     false},
    {Kind::Timelines, L"CTabViewChartOHLCvs::On_CtrlTimelinesLoad", L"MarkupTimelines", L"$MarkupTimelines", nullptr,
     L"$TimeSet", nullptr, L"Selected item NOT an timeline data set",
     L"Timelines data items already exist, overwrite?", false},
    {Kind::Announce, L"CTabViewChartOHLCvs::On_CtrlAnnouncementsLoad", L"MarkupAnnouncements",
     L"$MarkupAnnouncements", nullptr, L"$AnnounceSet", nullptr, L"Selected item NOT an announcements data set",
     L"Announcements data items already exist, overwrite?", false},
    {Kind::Models, L"CTabViewChartOHLCvs::On_CtrlModellingLoad", L"MarkupModels", L"$MarkupModels", L"$WSModel",
     L"$Transaction", L"$ModelSet", L"Selected item NOT a modelling positions data set",
     L"Models position data items already exists, overwrite?", true},
    {Kind::Divns, L"CTabViewChartOHLCvs::On_CtrlDivnPaymentsLoad", L"MarkupDivns", L"$MarkupDivns", L"$WSFolio",
     L"$Dividends", L"$Payments", L"Selected item NOT a dividend payments data set",
     L"Dividend payments data items already exists, overwrite?", true},
};

// Searches by kind, so the table's order does not matter. An unknown kind falls back to the events
// row, which keeps the returned reference valid.
const KindRow& RowOf(Kind k) {
  for (const KindRow& r : kKinds)
    if (r.kind == k) return r;
  return kKinds[0];
}

// A null markup matches no kind, since a dynamic_cast of null gives null.
bool IsOfKind(GraphPaneMarkup* m, Kind k) {
  switch (k) {
    case Kind::Events: return dynamic_cast<GraphMarkupEvents*>(m) != nullptr;
    case Kind::Timelines: return dynamic_cast<GraphMarkupTimelines*>(m) != nullptr;
    case Kind::Announce: return dynamic_cast<GraphMarkupAnnounce*>(m) != nullptr;
    case Kind::Models: return dynamic_cast<GraphMarkupModels*>(m) != nullptr;
    case Kind::Divns: return dynamic_cast<GraphMarkupDivns*>(m) != nullptr;
  }
  return false;
}

// The name a markup of the kind is known by on its form: the base tag is empty for events,
// announcements, time lines and dividends, so those go by their set name.
std::wstring NameOf(GraphPaneMarkup* m) {
  if (auto* g = dynamic_cast<GraphMarkup*>(m)) {
    if (!g->GetTag().empty()) return g->GetTag();
    return g->GetSetName();
  }
  return {};
}

}  // namespace

// Both kind and name must agree, so an event set and a time line of the same name stay separate
// markups on one pane. The name is compared with its case. No pane or no form counts as not found.
GraphPaneMarkup* CTabViewChartOHLCvs::FindMarkup(ChartCtrl* pane, int kind, const std::wstring& name) const {
  GraphForm* form = pane ? pane->GetGraphForm() : nullptr;
  if (!form) return nullptr;
  for (auto pos = form->EnumMarkups(); pos;) {
    GraphPaneMarkup* m = form->GetNextMarkup(pos);
    if (IsOfKind(m, static_cast<Kind>(kind)) && NameOf(m) == name) return m;
  }
  return nullptr;
}

// One path for the five kinds: let the user pick a node, check its attribute, find or make the
// markup on the pane that w stands for, then feed it. A non-zero result from SwapToUi is passed
// straight back and nothing else happens here. Otherwise the result is 1, also when the user
// cancels.
int CTabViewChartOHLCvs::LoadMarkup(int kindValue, std::uint64_t w) {
  if (int s = SwapToUi()) return s;
  const Kind kind = static_cast<Kind>(kindValue);
  const KindRow& row = RowOf(kind);
  charts::Guarded(row.module, [&] {
    WaitCursor wait;
    ChartCtrl* pane = PaneOf(w);
    if (!pane) return;
    // The pane's node for this kind and its marker are declared before the picker opens, so they
    // remain after a cancel. A new markup keeps its properties under this node.
    QevmsgField child = pane->r_GridProps().DeclareItem(row.child, QevmsgData(L""));
    child.r_Attr().DeclareItem(row.marker, QevmsgData(std::int32_t(0)));
    std::list<std::wstring> filters;
    if (row.filter) filters.push_back(row.filter);
    QevmsgField node;
    std::wstring path;
    if (!TheStackServices().PickAttachmentItem(this, filters, node, path)) return;
    // A picked account stands for its transactions: the node moves to the child marked
    // $Transaction, and the checks below judge that child, not the account.
    if (kind == Kind::Models && node.r_Attr().Exists(L"$Account")) node.Seat(Qevmsg_FindChildWithAttr(node, L"$Transaction"));
    const bool first = node.IsField() && node.r_Attr().Exists(row.accept1);
    if (!first && !(row.accept2 && node.IsField() && node.r_Attr().Exists(row.accept2))) Refuse(row.module, row.refused);
    std::wstring name = node.c_name();
    if (kind == Kind::Models) {
      QevmsgField account = Qevmsg_FindParentWithAttr(node, L"$Account");
      if (!account.IsField()) Refuse(row.module, L"Failed to find Account parent for transactions");
      // made under the account's name, so it is found under it again
      name = account.c_name();
    }
    // From here on found is the markup to feed, whether it was on the pane already or is made
    // below. Any answer but Yes leaves the existing one untouched.
    GraphPaneMarkup* found = FindMarkup(pane, kindValue, name);
    if (found) {
      if (TheAsker().Ask(name, row.question, AskButtons::YesNo, AskIcon::Question) != AskAnswer::Yes) return;
    } else {
      GraphMarkup* made = nullptr;
      switch (kind) {
        case Kind::Events: made = new GraphMarkupEvents(name.c_str()); break;
        case Kind::Timelines: made = new GraphMarkupTimelines(name.c_str()); break;
        case Kind::Announce: made = new GraphMarkupAnnounce(name.c_str()); break;
        case Kind::Models: made = new GraphMarkupModels(name.c_str(), pane->mainSeries); break;
        case Kind::Divns: made = new GraphMarkupDivns(name.c_str()); break;
      }
      // The order counts: properties first, then the attachment, then Release. Release gives up
      // the maker's own reference, so the pane must hold the markup by then; found is used after
      // it on the strength of that.
      made->CreateGridProps(this, child);
      // Events, time lines and announcements are placed against the price axis; models and
      // dividends are attached with an empty axis name.
      const bool priceAxis = kind == Kind::Events || kind == Kind::Timelines || kind == Kind::Announce;
      pane->AttachMarkups(made, L"Period", priceAxis ? L"Price" : L"");
      made->Release();
      found = made;
    }
    switch (kind) {
      case Kind::Events: {
        // The static casts in this switch hold because found either passed IsOfKind for this kind
        // or was just made as it.
        auto* m = static_cast<GraphMarkupEvents*>(found);
        m->SetEventsDataPath(path.c_str());
        m->SetEventsWildcard(m_strStockCode.c_str());
        m->Register4WSEvents();
        break;
      }
      case Kind::Timelines:
      case Kind::Announce: {
        // Two kinds share this branch, so the cast goes to their common base; the loop tests the
        // result for null.
        auto* m = dynamic_cast<GraphMarkupDatedSet*>(found);
        // a set kept in a page file of its own holds no entries until it is read back
        if (ZypmsgMgr* store = node.GetStore()) store->PageIn(node.GetZypos());
        // Begin, End, URL and Comments may each be an attribute or a child. A missing date arrives
        // as 0 and a missing text as empty.
        for (std::uint32_t i = 0; m && i < node.r_Desc().GetCount(); ++i) {
          QevmsgField it = node.r_Desc().GetAt(i);
          m->AppendItem(it.c_name(), DateOf(ValueOf(it, L"Begin")), DateOf(ValueOf(it, L"End")),
                        TextOf(ValueOf(it, L"URL")).c_str(), L"", TextOf(ValueOf(it, L"Comments")).c_str());
        }
        // Nothing is registered for these two kinds, so the new entries need a repaint of their
        // own.
        pane->Invalidate();
        break;
      }
      case Kind::Models: {
        auto* m = static_cast<GraphMarkupModels*>(found);
        if (first) {
          // The path is taken from the node itself, because the node may have moved from the
          // picked account to its transactions; the picker's path would still name the account.
          // Path and stock code are set before registering.
          m->SetTradeDataPath(Qevmsg_GetPath(node).c_str());
          m->SetStockCodeWildcard(m_strStockCode.c_str());
          m->Register4WSModelTrades();
        } else {
          pane->Invalidate();
        }
        break;
      }
      case Kind::Divns: {
        auto* m = static_cast<GraphMarkupDivns*>(found);
        if (first) {
          // The dividends node is never moved after the pick, so the picker's own path still fits
          // it.
          m->SetDivnDataPath(path.c_str());
          m->SetStockCodeWildcard(m_strStockCode.c_str());
          m->Register4WSFolioDivns();
        } else {
          pane->Invalidate();
        }
        break;
      }
    }
  });
  return 1;
}

// The number is the kind's place in Kind: 3, for example, loads models. The second argument is not
// used.
int CTabViewChartOHLCvs::On_CtrlEventsLoad(std::uint64_t w, std::int64_t) { return LoadMarkup(0, w); }
int CTabViewChartOHLCvs::On_CtrlTimelinesLoad(std::uint64_t w, std::int64_t) { return LoadMarkup(1, w); }
int CTabViewChartOHLCvs::On_CtrlAnnouncementsLoad(std::uint64_t w, std::int64_t) { return LoadMarkup(2, w); }
int CTabViewChartOHLCvs::On_CtrlModellingLoad(std::uint64_t w, std::int64_t) { return LoadMarkup(3, w); }
int CTabViewChartOHLCvs::On_CtrlDivnPaymentsLoad(std::uint64_t w, std::int64_t) { return LoadMarkup(4, w); }

// --- shade sets ------------------------------------------------------------------------------------------

void CTabViewChartOHLCvs::ShadesChanged() {
  // Marks the shade sets of every pane as due, then one redraw request covers the whole stack.
  for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart()) c->SetRecalcMask(CHART_RECALC_SHADESETS, 0);
  InvalidateRootWnd();
}

// Shade sets belong to the stack, not to one pane, so the sender is ignored and the set is copied
// into the Shadesy node of the chart's item. The panes are then told through ShadesChanged.
int CTabViewChartOHLCvs::On_CtrlShadesLoad(std::uint64_t, std::int64_t) {
  if (int s = SwapToUi()) return s;
  constexpr const wchar_t* kModule = L"CTabViewChartOHLCvs::On_CtrlShadesLoad";
  charts::Guarded(kModule, [&] {
    WaitCursor wait;
    if (!m_chartItem.IsField()) return;
    QevmsgField shadesy = m_chartItem.DeclareItem(L"Shadesy", QevmsgData(std::int32_t(0)));
    QevmsgField node;
    std::wstring path;
    if (!TheStackServices().PickAttachmentItem(this, {L"$WShades"}, node, path)) return;
    if (!node.IsField() || !node.r_Attr().Exists(L"$ShadeSet")) Refuse(kModule, L"Selected item NOT a shades data set");
    const std::wstring name = node.c_name();
    QevmsgField held = shadesy.SelectItem(name.c_str());
    // With 0, 1 or 2 sets held a new one passes, which makes at most 3; with 3 held a fourth is
    // refused and the message shows 3. Replacing a set of the same name is not counted.
    if (!held.IsVoid()) {
      if (TheAsker().Ask(name, L"Shades data set already exists, overwrite?", AskButtons::YesNo, AskIcon::Question) !=
          AskAnswer::Yes)
        return;
    } else if (shadesy.r_Desc().GetCount() > 2) {
      // a set already held replaces its copy; only a new one counts against the limit
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"%s", kModule)
          ->Message(L"Attempt to exceed maximum (%i) Shadesets", static_cast<int>(shadesy.r_Desc().GetCount()))
          ->Advice(L"Action abandoned")
          ->Advice(L"Drop an existing Shadeset from Label context menu and try again")
          ->Throw();
    }
    // The set is read in before its children are copied, as a paged-out set would yield none. It
    // waits until the questions are answered, so a cancel costs no read.
    if (ZypmsgMgr* store = node.GetStore()) store->PageIn(node.GetZypos());
    if (!held.IsVoid()) {
      // The held node keeps its place among the sets and only takes over new children. In the
      // other branch held is seated on the fresh copy, so the lines after both branches serve
      // either case.
      held.Truncate();
      held.r_Desc() += node.r_Desc();
    } else {
      held.Seat(shadesy.r_Desc().PushBack(node));
    }
    // The node's value records the path the set was picked from.
    held.SetData(QevmsgData(path));
    // the panes show the stack's sets by this mark
    held.r_Attr().DeclareItem(L"$Shades");
    Recalc_Shadesy(m_chartItem);
    ShadesChanged();
  });
  return 1;
}

// Here w is the markup's address as a number. It is turned into a tag first, since the same set
// has a markup of its own in other panes and a node in the chart's item.
int CTabViewChartOHLCvs::On_CtrlShadesDrop(std::uint64_t w, std::int64_t) {
  if (int s = SwapToUi()) return s;
  charts::Guarded(L"CTabViewChartOHLCvs::On_CtrlShadesDrop", [&] {
    if (!m_chartItem.IsField()) return;
    // the markup is only compared with the panes' own
    std::wstring tag;
    // Stops at the first pane that yields a tag. An address no pane knows leaves the tag empty and
    // nothing is dropped. The tag is a copy, so it outlives the markups destroyed below.
    for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c && tag.empty(); c = c->NextChart())
      if (GraphForm* form = c->GetGraphForm())
        for (auto pos = form->EnumMarkups(); pos;) {
          auto* g = dynamic_cast<GraphMarkup*>(form->GetNextMarkup(pos));
          if (g && reinterpret_cast<std::uint64_t>(g) == w && dynamic_cast<GraphMarkupShades*>(g)) tag = g->GetTag();
        }
    if (tag.empty()) return;
    QevmsgField shadesy = m_chartItem.DeclareItem(L"Shadesy", QevmsgData(std::int32_t(0)));
    QevmsgField held = shadesy.SelectItem(tag.c_str());
    // The question is asked only while the item still holds the set; markups left over without a
    // node are removed without asking.
    if (!held.IsVoid() &&
        TheAsker().Ask(tag,
                       L"Are you sure you wish to delete Shadeset from ChartStack?\nIt can be restored later via the "
                       L"Markups>>Shades item\nfrom the context menu for any Chart in the Stack",
                       AskButtons::YesNo, AskIcon::Question) != AskAnswer::Yes)
      return;
    for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart()) {
      GraphForm* form = c->GetGraphForm();
      if (!form) continue;
      // Destroying a markup changes the list being walked, so the walk starts again from the front
      // after each one and ends with a pass that finds no match.
      for (bool again = true; again;) {
        again = false;
        for (auto pos = form->EnumMarkups(); pos;) {
          auto* g = dynamic_cast<GraphMarkupShades*>(form->GetNextMarkup(pos));
          if (g && plat::iequals(g->GetTag(), tag)) {
            c->Destroy_Markups(g);
            again = true;
            break;
          }
        }
      }
    }
    if (!held.IsVoid()) shadesy.Delete(tag.c_str());
    ShadesChanged();
  });
  return 1;
}

// --- the model-trade entry ----------------------------------------------------------------------------------

int CTabViewChartOHLCvs::On_CtrlModelTrade(QevmsgField* data, std::uint64_t w, std::int64_t) {
  if (int s = SwapToUi()) return s;
  charts::Guarded(L"CTabViewChartOHLCvs::On_CtrlModelTrade", [&] {
    WaitCursor wait;
    ChartCtrl* pane = PaneOf(w);
    if (!pane || !data) return;
    // The trade will be kept under this pane's own models node, which is created here if the pane
    // has none.
    QevmsgField models = pane->r_GridProps().DeclareItem(L"MarkupModels", QevmsgData(L""));
    models.r_Attr().DeclareItem(L"$MarkupModels", QevmsgData(std::int32_t(0)));
    ModelTradePreset preset;
    preset.code = m_strStockCode;
    preset.description = m_strStockName;
    QevmsgField x = ValueOf(*data, L"CPointx");
    // The index is looked up in the price chart's OHLCv series, whichever pane sent the request.
    // Without a price chart, an index or a bar there, the preset keeps its default date and price,
    // and the dialog opens all the same.
    if (m_priceChart && !x.IsVoid()) {
      GraphForm* form = m_priceChart->GetGraphForm();
      auto* series = form ? dynamic_cast<GraphDSeries*>(form->SelectDSeries(L"OHLCv")) : nullptr;
      if (series)
        if (GraphDSet* bar = series->Client2DSetItem(static_cast<int>(x.c_data().c_int64()))) {
          preset.date = bar->date;
          preset.unitPrice = bar->close;
        }
    }
    TheStackServices().RunModelTradeDialog(this, models, preset);
  });
  return 1;
}
