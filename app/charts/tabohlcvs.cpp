/*
 * Runs a chart tab that stacks a price chart and indicator panes over one shared zoom window.
 * Start-up binds the stored settings, opens the price data and rebuilds the panes from the chart's
 * item. User input then changes the window or a setting, raises bits in a recalculation mask and
 * asks for a redraw. RunOwnSteps works those bits off in a fixed order; a step clears its own bit
 * and may raise others, so RecalcLayout repeats the pass. Zoom steps wait until SetPeriodUnits has
 * bound a unit's stored window.
 */
#include "app/charts/tabohlcvs.h"
#include "app/charts/tabrows.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "app/charts/chartsguard.h"
#include "app/charts/stackintake.h"
#include "app/charts/ohlcvscommands.h"
#include "app/charts/ohlcvspanes.h"
#include "app/charts/wschartsdoc.h"
#include "app/shell/activetabs.h"
#include "app/shell/ribbonmenu.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/viewrequests.h"
#include "app/shell/framecommands.h"
#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/panes/indicatorctrl.h"
#include "charts/model/axisperiod.h"
#include "charts/model/axisscale.h"
#include "charts/model/graphform.h"
#include "charts/series/price/graphdseriesindex.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "charts/series/price/graphdseriesqva.h"
#include "charts/model/ohlcvsdset.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/text.h"
#include "uicontrols/props/propsmodel.h"
#include "uicontrols/props/zypropertieswnd.h"

using namespace charts;
namespace z = charts::zoom;

namespace {

// 0xFF81 does not fit a signed short as a positive number; the cast makes it -127.
constexpr short kChildOrder = static_cast<short>(0xFF81);
constexpr long kChildVisible = 0x50000000;
constexpr std::uint32_t kBitExtraAxes = 0x8000000;
constexpr std::uint32_t kBitNoticeAxes = 0x100;
// Steps raise bits for one another, so two of them could keep each other busy; this bounds the
// repeats in RecalcLayout.
constexpr int kMaxLayoutLoops = 16;
// Must name each bit that RunOwnSteps acts on. RunOwnSteps masks with it at its end, so a step's
// bit left out here would be lost whenever that step has to wait, as the zoom steps do before
// their values are bound.
constexpr std::uint32_t kOwnStepBits = kRecalcDToolLimits | kRecalcDateLimits | kBitExtraAxes | kBitNoticeAxes |
                                       kRecalcStackLayout | kRecalcStackLayoutToo | z::kBitBarLayout |
                                       z::kBitZoomWindow | z::kBitPivots | z::kBitPush | kRecalcStackMargins |
                                       z::kBitVertScroll | z::kBitNormalise;

// One count for all tabs of this kind. The constructor hands out its address, so it has to live as
// long as the program.
int g_openTabs = 0;

// Ignores case and takes null as an empty name, so the result of c_name can be passed without a
// test.
bool SameName(const wchar_t* a, const wchar_t* b) { return plat::iequals(a ? a : L"", b ? b : L""); }

std::wstring TextOf(const QevmsgField& f) {
  const QevmsgData& v = f.c_data();
  return v.IsText() ? std::wstring(v.c_wstr(), v.c_wlen()) : std::wstring();
}


// The constructor the pane libraries registered for a type: its own spelling first, then any.
ChartPaneMaker FindMaker(const wchar_t* type) {
  // The exact spelling is tried first because it needs no scan. The scan then ignores case, and
  // null means that no library registered the type.
  if (ChartPaneMaker m = FindChartPane(type)) return m;
  for (const std::wstring& t : ChartPaneTypes())
    if (SameName(t.c_str(), type)) return FindChartPane(t.c_str());
  return nullptr;
}

ChartCtrl* MakePriceChart(const wchar_t* name) { return new ChartOHLCCtrl(name); }

// The price chart is the tab's own kind: registered unless a library already did.
void RegisterPriceChart() {
  // The static initialiser runs once however many tabs are built. Looking first leaves a library's
  // own OHLCv constructor in place.
  static const bool once = [] {
    if (!FindChartPane(L"OHLCv")) RegisterChartPane(L"OHLCv", &MakePriceChart);
    return true;
  }();
  (void)once;
}

}  // namespace

// The message, system and connection maps are empty: this tab is driven through the sink map. The
// entries with FIELD in their macro hand the handler a QevmsgField ahead of the two numbers, so a
// handler's signature has to match its macro.
BEGIN_ZYPEER_MSGMAP(CTabViewChartOHLCvs)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(CTabViewChartOHLCvs)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(CTabViewChartOHLCvs)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(CTabViewChartOHLCvs)
    ZYP_ON_SNC_FIELD(CSTK_PROPERTIES, On_ZypmsgProperties)
    ZYP_ON_SNC(kSnkShadesLoad, On_CtrlShadesLoad)
    ZYP_ON_SNC(kSnkShadesDrop, On_CtrlShadesDrop)
    ZYP_ON_SNC(kSnkEventsLoad, On_CtrlEventsLoad)
    ZYP_ON_SNC(kSnkTimelinesLoad, On_CtrlTimelinesLoad)
    ZYP_ON_SNC(kSnkAnnounceLoad, On_CtrlAnnouncementsLoad)
    ZYP_ON_SNC(kSnkModelsLoad, On_CtrlModellingLoad)
    ZYP_ON_SNC(kSnkDivnsLoad, On_CtrlDivnPaymentsLoad)
    ZYP_ON_SNC_FIELD(kSnkModelTrade, On_CtrlModelTrade)
END_ZYPEER_SNKMAP()

// --- construction -----------------------------------------------------------------------------------

CTabViewChartOHLCvs::CTabViewChartOHLCvs() {
  // The price chart's constructor is registered before any pane can be asked for.
  RegisterPriceChart();
  // A provisional end for the zoom window: it holds until SetPeriodUnits binds the value stored
  // for a unit.
  m_zpMax.Set(plat::ole_now());
  ++g_openTabs;
  SetContextCategory(framecmd::kCtxChartOHLCvs, &g_openTabs);
  m_dates = DateLimits{};
}

// The count goes down first and is then posted as a plain value, so the message does not depend on
// this object. The price chart pointer is only cleared; it does not own the pane.
CTabViewChartOHLCvs::~CTabViewChartOHLCvs() {
  charts::Guarded(L"CTabViewChartOHLCvs::~CTabViewChartOHLCvs", [&] {
    --g_openTabs;
    TheChartsShell().PostMainWindow(appmsg::kContextCategory, framecmd::kCtxChartOHLCvs, g_openTabs);
    m_priceChart = nullptr;
  });
}

int CTabViewChartOHLCvs::OpenTabs() { return g_openTabs; }

// If the base window fails, nothing has been bound and the caller gets false.
bool CTabViewChartOHLCvs::Create(wxWindow* parent, CWSChartsDoc* doc, int id) {
  if (!CStackView::Create(parent, doc, id)) return false;
  Stack().SwapPeriodUnits(static_cast<EPUnits>(PeriodUnits()));
  // bound after the stack view's: these run first and replace its handlers
  Bind(wxEVT_PAINT, &CTabViewChartOHLCvs::OnPaint, this);
  Bind(wxEVT_SIZE, &CTabViewChartOHLCvs::OnSize, this);
  // The vertical and horizontal bars share these events; OnScrollWin tells them apart by
  // orientation and event type.
  Bind(wxEVT_SCROLLWIN_TOP, &CTabViewChartOHLCvs::OnScrollWin, this);
  Bind(wxEVT_SCROLLWIN_BOTTOM, &CTabViewChartOHLCvs::OnScrollWin, this);
  Bind(wxEVT_SCROLLWIN_LINEUP, &CTabViewChartOHLCvs::OnScrollWin, this);
  Bind(wxEVT_SCROLLWIN_LINEDOWN, &CTabViewChartOHLCvs::OnScrollWin, this);
  Bind(wxEVT_SCROLLWIN_PAGEUP, &CTabViewChartOHLCvs::OnScrollWin, this);
  Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CTabViewChartOHLCvs::OnScrollWin, this);
  Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CTabViewChartOHLCvs::OnScrollWin, this);
  Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CTabViewChartOHLCvs::OnScrollWin, this);
  Bind(wxEVT_MOUSEWHEEL, &CTabViewChartOHLCvs::OnWheel, this);
  Bind(wxEVT_IDLE, &CTabViewChartOHLCvs::OnIdle, this);
  // the ribbon's pane list is made as it opens
  Bind(EVT_RIBBON_MENU_ENTRIES, [this](RibbonMenuEvent& e) {
    const std::vector<RibbonMenuItem> items = OnBeforeShowRibbonItemMenu(e.Button());
    // An empty list is a real answer for the pane list, as a stack can have no panes. For other
    // buttons it means the tab has nothing to say, and Skip lets another handler fill the menu.
    if (items.empty() && e.Button() != kCmdEnableItem) {
      e.Skip();
      return;
    }
    for (const RibbonMenuItem& i : items)
      e.entries.push_back({i.id, i.text, i.description.empty() ? i.toolTip : i.description, e.Button() == kCmdEnableItem});
  });
  cmdreg::HandleWith(&HandlePriceRows);
  return true;
}

// The two renames form a chain, so their order matters: a node under the first name becomes the
// second and then the third. Swapped, such a node would stop halfway and its settings would not be
// found.
std::int32_t CTabViewChartOHLCvs::AttachViewConfig(QevmsgField& item) {
  QevmsgRefactor_Rename(item.r_Attr(), L"COHLCvChartView", L"CZypmsgOHLCvView");
  QevmsgRefactor_Rename(item.r_Attr(), L"CZypmsgOHLCvView", L"CTabViewChartOHLCvs");
  if (!m_viewConfig.IsField()) m_tabSettings.Seat(item.r_Attr().DeclareItem(L"CTabViewChartOHLCvs", QevmsgData(L"")));
  // older versions kept pane settings here
  m_tabSettings.r_Attr().Delete(L"OHLCv");
  m_tabSettings.r_Attr().Delete(L"OHLC");
  for (const wchar_t* name : LegacyChartNodes()) m_tabSettings.r_Desc().Delete(name);
  // A unit found directly in the tab's settings moves one level down, into the node the base view
  // reads. The value is copied before the old attribute is deleted.
  QevmsgField units = m_tabSettings.r_Attr().SelectItem(L"PeriodUnits");
  if (!units.IsVoid()) {
    m_viewConfig.Seat(m_tabSettings.r_Attr().DeclareItem(L"ZypmsgChartView", QevmsgData(L"")));
    m_viewConfig.r_Attr().DeclareItem(L"PeriodUnits", units.c_data(), 1);
    m_tabSettings.r_Attr().Delete(L"PeriodUnits");
  }
  QevmsgAttr& a = m_tabSettings.r_Attr();
  // Each item is declared with the member's present value and then bound to the member. A value
  // already stored wins, a missing one starts from the member, and later Set calls act on the
  // stored item.
  m_barSize.Bind(a.DeclareItem(L"BarSize", m_barSize.c_data()));
  m_barGap.Bind(a.DeclareItem(L"BarGap", m_barGap.c_data()));
  m_daysInWeek.Bind(a.DeclareItem(L"DaysinWeek", m_daysInWeek.c_data()));
  m_stackTypeID.Bind(a.DeclareItem(L"StackTypeID", m_stackTypeID.c_data()));
  m_stackHeight.Bind(a.DeclareItem(L"StackHeight", m_stackHeight.c_data()));
  m_aiSelectedLocalID.Bind(a.DeclareItem(L"AiSelectedLocalID", m_aiSelectedLocalID.c_data()));
  if (Workspace()) {
    QevmsgField root(*Workspace());
    TheChartsShell().DeclareAiDefaults(root);
  }
  // The base view gets the tab's own settings node, not the chart's item, so its configuration
  // sits one level deeper.
  return CStackView::AttachViewConfig(m_tabSettings);
}

// Keeps the first node named OHLC or OHLCv and drops later ones. After a delete the indices have
// shifted, so the walk restarts with nothing kept yet. For OHLC, X, OHLCv the first pass deletes
// index 2, the second finds only OHLC and ends the loop.
void CTabViewChartOHLCvs::KeepOnePriceChart(QevmsgField& item) {
  for (bool again = true; again;) {
    again = false;
    bool kept = false;
    QevmsgDesc& desc = item.r_Desc();
    for (std::uint32_t i = 0; i < desc.GetCount(); ++i) {
      const wchar_t* name = desc.GetAt(i).c_name();
      if (!SameName(name, L"OHLC") && !SameName(name, L"OHLCv")) continue;
      if (!kept) {
        kept = true;
        continue;
      }
      desc.DeleteAt(i);
      again = true;
      break;
    }
  }
}

void CTabViewChartOHLCvs::OnInitialUpdate() {
  CStackView::OnInitialUpdate();
  charts::Guarded(L"CTabViewChartOHLCvs::OnInitialUpdate", [&] {
    wxBusyCursor wait;
    // These are codes the sink map answers, along with the stack's requests. They are registered
    // before the document is looked at, so that happens even for a tab that returns early below.
    if (m_stackSink)
      for (std::uint32_t code : std::initializer_list<std::uint32_t>{CSTK_REQUEST, kSnkShadesLoad, kSnkShadesDrop, kSnkEventsLoad,
                                 kSnkTimelinesLoad, kSnkAnnounceLoad, kSnkModelsLoad, kSnkDivnsLoad, kSnkModelTrade})
        ZypmsgSinkRegister(m_stackSink, this, code);
    ZypmsgMgr* store = Workspace();
    if (!m_doc || !store) return;
    // From here the chart's item is where panes, shade sets and settings are kept; handlers that
    // need it test IsField first.
    m_chartItem.Seat(m_doc->ChartItem());
    if (GetSafeHwnd()) store->CreateTrigger(6, GetSafeHwnd(), m_chartItem.GetZypos());
    // Has to come before the legend, the stack type and the period unit are set up, as those work
    // on the settings bound here.
    AttachViewConfig(m_chartItem);
    // without its prices the chart still opens, empty, and its legend says why
    GraphOHLCvsDSet* set = OpenPriceDataSet();
    QevmsgField* dsetNode = set ? m_doc->GetOHLCvsDSet_r() : nullptr;
    Stack().LatchOHLCvsDSet(set);
    SetBits(kRecalcDateLimits);
    // Run at once instead of with the other steps: SetPeriodUnits below reads the date limits
    // through ZoomSpan to place the first window.
    RecalcDateLimits();
    QevmsgField path = m_chartItem.r_Attr().SelectItem(L"DataSetPath");
    if (!path.IsVoid()) m_chartItem.SetData(path.c_data());
    if (m_legend) m_legend->CreateGridProps(this, m_tabSettings);
    if (dsetNode) {
      Stack().ResetStock(*dsetNode);
      // The data set's node name serves as the stock code, which the markup loaders use as their
      // wildcard. The details are resolved before the legend is asked for the name.
      m_strStockCode = dsetNode->c_name();
      ResolveStockDetails();
      m_strStockName = m_legend ? m_legend->StockName() : L"";
    }
    m_chartItem.r_Desc().Delete(L"ShadeList");
    m_chartSettings.Seat(m_chartItem);
    // Done before the panes are built, because m_priceChart can refer to one price chart only.
    KeepOnePriceChart(m_chartItem);
    m_chartItem.r_Desc().Delete(L"Shades");
    // the panes in stored order; a node's value names its kind, its name the window
    QevmsgDesc& desc = m_chartItem.r_Desc();
    for (std::uint32_t i = 0; i < desc.GetCount(); ++i) {
      QevmsgField child = desc.GetAt(i);
      // A copy, because CreateChartCtrl may rename the very node this name came from.
      const std::wstring name = child.c_name();
      if (SameName(name.c_str(), L"Shadesy")) {
        Recalc_Shadesy(m_chartItem);
        continue;
      }
      const StoredPane p = ResolveStoredPane(name, TextOf(child));
      // A node that matches no pane kind is passed over and stays in the item.
      if (!p.row) continue;
      if (ChartCtrl* pane = CreateChartCtrl(p.type, name)) Stack().AddTailChartCtrl(pane);
    }
    Stack().ClearEALocks();
    SetStackType(m_stackTypeID.Get());
    // Setting the unit to itself is not idle: the call binds the zoom values stored for that unit
    // and lets the zoom steps run. It needs the date limits and the panes from above.
    SetPeriodUnits(PeriodUnits());
    SetBits(0x68F02000);
    PostCommand(kCmdStackProperties);
    m_doc->m_strTabKind = kRestartKind;
    SetBits(kRecalcStackLayout);
    SetPaintState(0, 0xC);
    InvalidateRootWnd();
  });
}

// --- panes ---------------------------------------------------------------------------------------------

ChartCtrl* CTabViewChartOHLCvs::CreateChartCtrl(const std::wstring& type, const std::wstring& windowName) {
  // Makes a pane, its window and its properties, and returns it to the caller, who puts it in the
  // stack. An unknown type or a missing constructor gives null; a failure halfway undoes the
  // registration, deletes the pane and throws on.
  const PaneType* row = FindPaneType(type);
  if (!row) return nullptr;
  ChartPaneMaker maker = FindMaker(row->type);
  // a kind without a constructor yet leaves its node as it is
  if (!maker) return nullptr;
  const std::wstring name = PaneWindowName(*row, windowName);
  // A node under the kind's former name is renamed so that its settings carry over. This is
  // skipped when the current name exists already, which would otherwise leave two nodes with one
  // name.
  if (row->legacyName && m_chartItem.IsField()) {
    QevmsgDesc& desc = m_chartItem.r_Desc();
    const int old = desc.Find(row->legacyName);
    if (old >= 0 && !desc.Exists(name.c_str())) desc.GetAt(static_cast<std::uint32_t>(old)).c_name(name.c_str(), 0);
  }
  QevmsgField loose(L"Charts");
  QevmsgField& node = m_chartItem.IsField() ? m_chartItem : loose;
  const std::uint32_t unit = static_cast<std::uint32_t>(PeriodUnits());
  ChartCtrl* pane = maker(name.c_str());
  if (!pane) return nullptr;
  try {
    pane->SetPUnits(unit);
    // Registered before its window exists; the catch block takes it back if a later step throws.
    RegisterTarget(pane, kChildOrder);
    pane->CreateGridProps(this, node);
    const RECT rc = row->priceChart ? RECT{0, 0, 300, 300} : RECT{0, 0, 150, 80};
    const int id = m_nextChildId++;
    // The price chart and the indicators have a Create of their own with fewer arguments, so the
    // call must go through the derived type. Any other pane is given its type and name explicitly.
    if (auto* price = dynamic_cast<ChartOHLCCtrl*>(pane))
      price->Create(kChildVisible, rc, this, id);
    else if (auto* indicator = dynamic_cast<IndicatorCtrl*>(pane))
      indicator->Create(kChildVisible, rc, this, id);
    else
      pane->Create(row->type, name.c_str(), kChildVisible, rc, this, id, nullptr);
    // The tab keeps a direct pointer to the price chart. Other panes carry their add command as
    // id, and the ribbon's add rows later look for that id to decide whether to show a tick.
    if (row->priceChart)
      m_priceChart = dynamic_cast<ChartOHLCCtrl*>(pane);
    else
      pane->SetCommandId(row->addCommand);
    // the chart area's menu of every pane offers the kinds this tab adds
    static const std::vector<ChartCtrl::StackAddItem> adds = [] {
      // Built once, for the first pane, and shared by the panes of all tabs; the list depends only
      // on the pane table.
      std::vector<ChartCtrl::StackAddItem> out;
      for (const PaneType* t : AddablePaneTypes()) out.push_back({t->addCommand, t->type});
      return out;
    }();
    pane->SetStackAddItems(adds);
    GraphForm* form = pane->GetGraphForm();
    // Panes with markups get their shades switched on. Otherwise the advisor's series is added,
    // provided that the pane has both axes it needs and holds no QVA series yet.
    if (row->markups) {
      pane->EoDShades(1, L"Period", L"Markups");
    } else if (row->advisorAxis && form && form->SelectAxis(L"Period") && form->SelectAxis(row->advisorAxis) &&
               !form->SelectDSeries(L"QVA")) {
      // the advisor's series waits, hidden, until a script uses it
      auto* qva = new GraphDSeriesQVA(L"QVA", DSQVA_SHADES);
      qva->CreateGridProps(this, pane->r_GridProps());
      pane->AttachDSeries(qva, L"Period", row->advisorAxis);
      // After Release the series lives by the pane's reference, so the attachment has to come
      // first. The next line still uses the pointer on that basis.
      qva->Release();
      qva->ObjectEoD(0);
    }
    pane->Connect2ChartStackProps(&node);
    pane->SetPUnits(unit);
  } catch (...) {
    // The pointer is cleared and the target removed before the delete, so neither is left pointing
    // at a dead pane. The exception then goes on to the caller.
    if (m_priceChart == pane) m_priceChart = nullptr;
    RemoveTarget(pane);
    delete pane;
    throw;
  }
  return pane;
}

void CTabViewChartOHLCvs::OnChartAdd(unsigned id) {
  const std::wstring type = AddCommandType(id);
  // An id with no pane type behind it is ignored.
  if (!type.empty()) AddPaneOf(id, type, L"CTabViewChartOHLCvs::OnChartAdd");
}

// Works through a list of named requests for one pane. Each one that changed something raises the
// pane bits and a redraw. The result is 1 if any request was carried out or the user turned a drop
// down, and 0 if none was.
int CTabViewChartOHLCvs::OnChartRequests(QevmsgField& data, ChartCtrl* pane) {
  int done = 0, declined = 0;
  charts::Guarded(L"CTabViewChartOHLCvs::On_ChartCtrl", [&] {
    QevmsgDesc& items = data.r_Desc();
    for (std::uint32_t i = 0; i < items.GetCount(); ++i) {
      QevmsgField item = items.GetAt(i);
      const wchar_t* request = item.c_name();
      bool acted = true;
      if (SameName(request, L"ShuffleUp") || SameName(request, L"ShuffleDown")) {
        if (pane) ShufflePane(pane, SameName(request, L"ShuffleUp"));
        acted = pane != nullptr;
      } else if (SameName(request, L"Drop") || SameName(request, L"EADrop")) {
        acted = false;
        // The second argument tells a plain Drop from an EADrop.
        if (pane && ConfirmPaneDrop(pane, SameName(request, L"Drop"))) {
          QevmsgField node = pane->r_GridProps();
          // The delete trigger fires while the pane's node still exists. The tab's own pointers to
          // the pane go next, and the stack drops the pane last.
          if (Workspace() && node.IsField()) Workspace()->TriggerDELETE(node);
          if (pane == m_priceChart) m_priceChart = nullptr;
          RemoveTarget(pane);
          Stack().DropChartCtrl(pane, &m_chartItem);
          // Later requests in the same list must not reach the dropped pane; those that need a
          // pane now count as not carried out.
          pane = nullptr;
          acted = true;
        } else if (pane) {
          // the user kept the pane: answered, nothing to change
          ++declined;
        }
      } else if (SameName(request, L"Hide")) {
        if (pane) {
          ShowPane(pane, false);
          Stack().ReorderChartCtrl();
        }
        acted = pane != nullptr;
      } else if (SameName(request, L"RecalcLayout") || SameName(request, L"PYCB_ChartCtrlEoD")) {
        // Both requests renew the order even without a pane; only the second also shows the pane
        // first.
        if (SameName(request, L"PYCB_ChartCtrlEoD") && pane) ShowPane(pane, true);
        Stack().ReorderChartCtrl();
      } else if (SameName(request, L"Show")) {
        // a pane hidden with "Hide" comes back where it was
        if (pane) {
          ShowPane(pane, true);
          Stack().ReorderChartCtrl();
        }
        acted = pane != nullptr;
      } else if (SameName(request, L"ChartAdd")) {
        const QevmsgData& v = item.c_data();
        // A text value counts as id 0. Whether the request is carried out depends on the id having
        // a pane type, not on the value's form.
        const unsigned id = v.IsText() ? 0u : static_cast<unsigned>(v.c_uint());
        acted = !AddCommandType(id).empty();
        if (acted) OnChartAdd(id);
      } else if (SameName(request, L"CreateChartCtrl")) {
        acted = CreateChartCtrl(Stack(), TextOf(item)) != nullptr;
      } else {
        acted = false;
      }
      if (!acted) continue;
      ++done;
      SetBits(kBitsPaneChange);
      InvalidateRootWnd();
    }
  });
  return done || declined ? 1 : 0;
}

// --- zoom window -------------------------------------------------------------------------------------------

z::Span CTabViewChartOHLCvs::ZoomSpan() const {
  // The dates the zoom may cover: the data's limits for the current unit, widened by those of the
  // drawing tools. With data from 45000 to 45200 and tools from 44990 to 45100 the span is 44990
  // to 45200.
  z::Span s;
  s.unit = PeriodUnits();
  s.daysInWeek = static_cast<int>(m_daysInWeek.Get());
  // The limits are kept in arrays by unit, so a unit outside 1 to 5 must not index them; the span
  // then starts from its defaults.
  if (s.unit >= 1 && s.unit <= 5) {
    s.first = m_dates.first[s.unit];
    s.last = m_dates.last[s.unit];
  }
  // A first date of 0 means that no data limit is known, so the tools' date is taken even though
  // it is not smaller.
  if (m_dtoolFirst != axis::kNoValue && (s.first == 0 || m_dtoolFirst < s.first)) s.first = m_dtoolFirst;
  if (m_dtoolLast != axis::kNoValue && m_dtoolLast > s.last) s.last = m_dtoolLast;
  return s;
}

z::Window CTabViewChartOHLCvs::ZoomWindow() const {
  // Gives a working copy with plain dates. Changes to it count only once PutZoomWindow writes them
  // back, so the callers read, alter and put.
  z::Window w;
  w.zpMin = Normalised2DATE(m_zpMin.Get());
  w.zpMax = Normalised2DATE(m_zpMax.Get());
  w.zPeriod = m_zPeriod.Get();
  w.zTypeID = m_zTypeID.Get();
  w.zAuto = m_zAuto.Get() != 0;
  w.pageSize = m_pageSize;
  return w;
}

void CTabViewChartOHLCvs::PutZoomWindow(const z::Window& w) {
  // Writes only what differs, compared in the normalised form that is stored, so an unchanged
  // window causes no writes to the bound items.
  if (m_zpMin.Get() != DATE2Normalised(w.zpMin)) m_zpMin.Set(DATE2Normalised(w.zpMin));
  if (m_zpMax.Get() != DATE2Normalised(w.zpMax)) m_zpMax.Set(DATE2Normalised(w.zpMax));
  if (m_zPeriod.Get() != w.zPeriod) m_zPeriod.Set(w.zPeriod);
  if (m_zTypeID.Get() != w.zTypeID) m_zTypeID.Set(w.zTypeID);
  // Compared as yes or no: a stored value of 2 already means on and is left as it is.
  if ((m_zAuto.Get() != 0) != w.zAuto) m_zAuto.Set(w.zAuto ? 1 : 0);
  m_pageSize = w.pageSize;
}

// Moves the tab to another period unit. The base call comes first because it settles the unit and
// its node; the window stored for that unit is then bound, and the zoom type is applied last, on
// the bound values.
void CTabViewChartOHLCvs::SetPeriodUnits(std::int32_t unit) {
  CStackView::SetPeriodUnits(unit);
  const z::Span s = ZoomSpan();
  // a unit shown for the first time opens on its latest bars; a stored window stays where it was
  m_openAtEnd = !(m_periodNode.IsField() && m_periodNode.r_Attr().Exists(L"ZPmin"));
  if (m_periodNode.IsField()) {
    QevmsgAttr& a = m_periodNode.r_Attr();
    // A unit without a stored window starts with the whole span as its default; a stored one keeps
    // its dates.
    m_zpMin.Bind(a.DeclareItem(L"ZPmin", ZYPDATE(DATE2Normalised(s.first)).c_data()));
    m_zpMax.Bind(a.DeclareItem(L"ZPmax", ZYPDATE(DATE2Normalised(s.last)).c_data()));
    m_zpFocus.Bind(a.DeclareItem(L"ZPFocus", ZYPDATE(DATE2Normalised(s.last)).c_data()));
  }
  // A stored start that lies before the first available date is moved up to it.
  if (Normalised2DATE(m_zpMin.Get()) < s.first) m_zpMin.Set(DATE2Normalised(s.first));
  SetBits(0x64F02000);
  if (m_periodNode.IsField()) {
    QevmsgAttr& a = m_periodNode.r_Attr();
    m_zPeriod.Bind(a.DeclareItem(L"ZPeriod", m_zPeriod.c_data()));
    m_zAuto.Bind(a.DeclareItem(L"ZAuto", m_zAuto.c_data()));
    m_zTypeID.Bind(a.DeclareItem(L"ZTypeID", m_zTypeID.c_data()));
  }
  // Opens the way for the zoom steps in RunOwnSteps, which until now would have worked on values
  // not bound to any unit.
  m_zoomBound = true;
  ApplyZoomType(m_zTypeID.Get());
}

void CTabViewChartOHLCvs::ApplyZoomType(std::uint32_t id) {
  z::Window w = ZoomWindow();
  const std::uint32_t bits = z::ApplyZoomType(w, ZoomSpan(), id, GetClientSize().x, m_barPitch);
  PutZoomWindow(w);
  SetBits(bits);
}

void CTabViewChartOHLCvs::SetStackType(std::uint32_t id) {
  // The vertical bar is due on a change of type, judged by the id as given. An id outside the
  // range is then replaced by kStackReferenceHeights, so a bad stored value cannot stay in force.
  if (id != m_stackTypeID.Get()) SetBits(z::kBitVertScroll);
  if (id < kStackFitClient || id > kStackReferenceHeights) id = kStackReferenceHeights;
  if (m_stackTypeID.Get() != id) m_stackTypeID.Set(id);
  RenewPropertiesPage(kCmdStackProperties);
}

int CTabViewChartOHLCvs::RecalcZoomWindow() {
  // The bit is cleared first, not last, because this step may raise it again for a further pass;
  // clearing at the end would lose that.
  m_ownMask &= ~z::kBitZoomWindow;
  z::Window w = ZoomWindow();
  // The calculation below alters w, while the resize case has to judge the window as it stood
  // before.
  const z::Window before = w;
  const z::Span s = ZoomSpan();
  const int width = GetClientSize().x;
  const z::ZoomResult r = z::RecalcZoomWindow(w, s, width, m_barPitch);
  std::uint32_t bits = r.bits;
  // the bars the tab's width holds: what a resize changes
  const int bars = width > 0 ? z::AutoPage(width, m_barPitch) : 0;
  if (width > 0 && s.last > s.first) {
    // The flag is used up only when the tab has a width and the data a real span; until then
    // opening at the latest bars stays pending.
    if (m_openAtEnd) {
      m_openAtEnd = false;
      z::ToRightEnd(w, s);
      bits |= z::kBitsWindowMoved | z::kBitNormalise;
    } else if (w.zTypeID == z::kZoomAuto && m_autoBars > 0 && bars != m_autoBars && before.zpMin <= s.last &&
               s.last <= before.zpMax) {
      // a tab made wider or narrower while it shows the latest bar keeps its right end there
      w.zpMin = std::floor(z::AddPeriods(std::floor(before.zpMax), -bars, s.unit, s.daysInWeek));
      w.zpMax = z::AddPeriods(w.zpMin, bars, s.unit, s.daysInWeek);
      bits |= z::kBitsWindowMoved | z::kBitNormalise | z::kBitZoomWindow;
    }
  }
  // A tab without width gives 0 bars and keeps the earlier count, so the next real size is still
  // compared with the last real one.
  if (bars > 0) m_autoBars = bars;
  PutZoomWindow(w);
  m_periodCount = r.periodCount;
  SetBits(bits);
  bool margins = false;
  // The operator |= does not cut short, so each pane gets the new dates even after one has
  // reported changed margins.
  for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart())
    margins |= c->SetZoomPeriod(w.zpMin, w.zpMax) != 0;
  if (margins) SetBits(kRecalcStackMargins);
  return 0;
}

// Works out bar width, gap and pitch and hands them to the series of each pane. The pitch decides
// how many bars fit the tab, which is why RunOwnSteps runs this ahead of the zoom window step.
int CTabViewChartOHLCvs::RecalcBarLayout() {
  m_ownMask &= ~z::kBitBarLayout;
  const z::BarLayout b = z::RecalcBarLayout(ZoomWindow(), ZoomSpan(), static_cast<int>(m_barSize.Get()),
                                            static_cast<int>(m_barGap.Get()), m_plotWidth);
  SetBits(b.bits);
  m_barPitch = b.pitch;
  const unsigned days = static_cast<unsigned>(z::WeekDays(static_cast<int>(m_daysInWeek.Get())));
  for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart()) {
    GraphForm* form = c->GetGraphForm();
    if (!form) continue;
    for (auto pos = form->EnumDSeries(); pos;)
      if (auto* s = dynamic_cast<GraphDSeries*>(form->GetNextDSeries(pos))) {
        s->BarSize() = static_cast<std::uint32_t>(b.width);
        s->BarGap() = static_cast<std::uint32_t>(b.gap);
      }
    for (int pos = form->EnumAxis(); pos;)
      if (auto* period = dynamic_cast<GraphAxisPeriod*>(form->GetNextAxis(pos)); period && period->DaysinWeek() != days) {
        // the axis maps dates by the week: a new week is a new scale
        period->DaysinWeek() = days;
        period->SetRecalcMask(AXIS_RECALC_SCALE | AXIS_RECALC_LABELS, 0);
        c->SetRecalcMask(CHART_RECALC_VPORT, 0);
        c->Invalidate(FALSE);
      }
  }
  return 0;
}

// Carries out a pending pivot request, if there is one. The window is pushed to the panes in
// either case, as that bit is raised before the request is looked for.
int CTabViewChartOHLCvs::RecalcPivots() {
  m_ownMask &= ~z::kBitPivots;
  SetBits(z::kBitPush);
  const wchar_t* key = z::PivotKey(PeriodUnits());
  // The attribute's presence is the request itself. It is deleted before the pivot is applied, so
  // one request moves the window once; requests under another unit's key stay where they are.
  if (key && m_chartItem.IsField() && m_chartItem.r_Attr().Exists(key)) {
    m_chartItem.r_Attr().Delete(key);
    z::Window w = ZoomWindow();
    SetBits(z::ApplyPivot(w, ZoomSpan()));
    PutZoomWindow(w);
  }
  InvalidateRootWnd();
  return 0;
}

// Hands the stored window to the panes as plain dates and redraws the legend. It reads the bound
// values afresh, so it passes on whatever the steps before it have put.
int CTabViewChartOHLCvs::PushZoomWindow() {
  m_ownMask &= ~z::kBitPush;
  const double lo = Normalised2DATE(m_zpMin.Get()), hi = Normalised2DATE(m_zpMax.Get());
  bool margins = false;
  for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart()) margins |= c->SetZoomPeriod(lo, hi) != 0;
  if (margins) SetBits(kRecalcStackMargins);
  if (m_legend && m_legend->GetHandle()) m_legend->Invalidate(FALSE);
  InvalidateRootWnd();
  return 0;
}

int CTabViewChartOHLCvs::UpdateVertScrollBar() {
  m_ownMask &= ~z::kBitVertScroll;
  const z::VertScroll v = z::VertScrollOf(m_stackTypeID.Get(), static_cast<int>(m_stackHeight.Get()),
                                          SumReferenceHeights(), GetLegendHeight(), GetClientSize().y,
                                          GetScrollPos(wxVERTICAL));
  // The calculation may settle on another stack type, which is then stored.
  if (v.stackType != m_stackTypeID.Get()) m_stackTypeID.Set(v.stackType);
  if (v.shown) {
    // wx takes a range as a count, while max is the last position: a max of 599 is a range of 600.
    if (GetScrollRange(wxVERTICAL) != v.max + 1) SetScrollbar(wxVERTICAL, v.pos, v.page, v.max + 1, false);
  } else {
    SetScrollbar(wxVERTICAL, 0, 0, 0);
  }
  return 0;
}

void CTabViewChartOHLCvs::SetHorzBar(const z::HorzScroll& h) {
  if (h.shown) {
    // The bar is set up anew only when it was hidden or its size changed; otherwise the thumb
    // alone is moved. m_hbar remembers what is shown, and the wheel and key handlers read it to
    // decide whether the window can move.
    if (!m_hbar.shown || m_hbar.max != h.max || m_hbar.page != h.page) SetScrollbar(wxHORIZONTAL, h.pos, h.page, h.max + 1);
    else SetScrollPos(wxHORIZONTAL, h.pos);
    m_hbar = h;
  } else {
    SetScrollbar(wxHORIZONTAL, 0, 0, 0);
    m_hbar = z::HorzScroll{};
  }
}

int CTabViewChartOHLCvs::NormaliseZoomWindow() {
  m_ownMask &= ~z::kBitNormalise;
  z::Window w = ZoomWindow();
  z::Span s = ZoomSpan();
  std::uint32_t bits = 0;
  const z::HorzScroll h = z::NormaliseZoomWindow(w, s, plat::ole_now(), bits);
  PutZoomWindow(w);
  SetBits(bits);
  const std::int64_t page = z::Periods(w.zpMin, w.zpMax, s.unit, s.daysInWeek);
  // With less than one period in the window or in the data, the bar keeps its last state, as there
  // is no sensible page for it.
  if (page >= 1 && h.periodCount >= 1) SetHorzBar(h);
  return 0;
}

// The order is part of the result: date limits come before the zoom steps that read them, the bar
// layout before the window that needs its pitch, and the push after the steps that move the
// window.
int CTabViewChartOHLCvs::RunOwnSteps() {
  int result = 0;
  // Looks at the mask anew on each call. A bit raised by an earlier step is thus served in the
  // same pass, as when RecalcPivots raises the push bit. A bit raised for an earlier step, or for
  // the one now running, waits for the next pass. A negated bit does not run.
  auto due = [&](std::uint32_t bit) { return (m_ownMask & ~GetNegateMask() & bit) != 0; };
  if (due(kRecalcDToolLimits)) result |= RecalcDToolLimits();
  if (due(kRecalcDateLimits)) result |= RecalcDateLimits();
  if (due(kBitExtraAxes)) RecalcExtraAxes();
  if (due(kBitNoticeAxes)) {
    // This notice has no step of its own; it is exchanged for other bits.
    m_ownMask &= ~kBitNoticeAxes;
    SetBits(0x20800000);
  }
  if (due(kRecalcStackLayout | kRecalcStackLayoutToo)) result |= RecalcStackLayout();
  // the zoom steps wait until a period unit's zoom values are bound (a pivot request is kept)
  if (m_zoomBound && due(z::kBitBarLayout)) RecalcBarLayout();
  if (m_zoomBound && due(z::kBitZoomWindow)) RecalcZoomWindow();
  if (m_zoomBound && due(z::kBitPivots)) RecalcPivots();
  if (m_zoomBound && due(z::kBitPush)) PushZoomWindow();
  if (due(kRecalcStackMargins)) result |= RecalcStackMargins();
  if (due(z::kBitVertScroll)) UpdateVertScrollBar();
  if (m_zoomBound && due(z::kBitNormalise)) NormaliseZoomWindow();
  // bits no step of the tab takes are the panes' alone
  m_ownMask &= kOwnStepBits;
  return result;
}

int CTabViewChartOHLCvs::RecalcLayout(DWORD mask, int flags) {
  wxBusyCursor wait;
  // Read before the base call, which works the mask off; afterwards it could no longer be told
  // whether there was anything to do.
  const bool pending = mask || GetRecalcSummary();
  int result = CStackView::RecalcLayout(mask, flags);
  // Without flags a single pass is made and the result is 0; bits raised on the way stay pending.
  if (!flags) return 0;
  if (pending) ++m_layoutRuns;
  // the steps set bits for one another: run until none is pending
  int loops = 0;
  while (GetRecalcSummary() && loops < kMaxLayoutLoops) {
    ++loops;
    result = CStackView::RecalcLayout(0, flags);
  }
  // The result is that of the last repeated pass, or 0 when the first pass left nothing to repeat.
  return loops ? result : 0;
}

namespace {

// One optional axis of the price chart. Its name serves three times: as the item in the axis
// settings, the axis's tag and the tag of the series drawn on it.
struct ExtraAxis {
  const wchar_t* name;
  int slot;
  CWSChartsDoc::Axis set;
  bool adjacent;
};
constexpr ExtraAxis kExtraAxes[] = {
    {L"Adjacent-1", 3, CWSChartsDoc::Adjacent1, true}, {L"Adjacent-2", 4, CWSChartsDoc::Adjacent2, true},
    {L"Adjacent-3", 5, CWSChartsDoc::Adjacent3, true}, {L"Opposing-1", 7, CWSChartsDoc::Opposing1, false},
    {L"Opposing-2", 8, CWSChartsDoc::Opposing2, false}, {L"Opposing-3", 9, CWSChartsDoc::Opposing3, false},
};

// An item of the axis settings, wherever the dialog keeps it.
QevmsgField AxisItem(QevmsgField& node, const wchar_t* name) {
  QevmsgField f = node.r_Attr().SelectItem(name);
  return f.IsVoid() ? node.r_Desc().SelectItem(name) : f;
}

// The document has a separate factory for each extra axis, so the axis picks the data set and the
// path only says what to load. An axis without a factory gives null.
GraphOHLCvsDSet* ExtraAxisDSet(CWSChartsDoc& doc, CWSChartsDoc::Axis axis, const wchar_t* path) {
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

}  // namespace

// Finds the series by the axis's tag. If the new set is of another type than the one the series
// had, the series is removed and null is returned, so that the caller makes one of the fitting
// class.
GraphDSeries* CTabViewChartOHLCvs::FindExtraAxisSeries(GraphAxis* axis, GraphOHLCvsDSet* set) {
  GraphForm* form = m_priceChart ? m_priceChart->GetGraphForm() : nullptr;
  if (!form || !axis) return nullptr;
  auto* series = dynamic_cast<GraphDSeries*>(form->SelectDSeries(axis->GetTag().c_str()));
  if (!series) return nullptr;
  const GraphOHLCvsDSet* had = series->GetOHLCvsDSet();
  if (had && set && had->GetDSetType() != set->GetDSetType()) {
    form->RemoveDSeries(axis->GetTag().c_str());
    return nullptr;
  }
  return series;
}

GraphDSeries* CTabViewChartOHLCvs::CreateExtraAxisSeries(GraphAxis* axis, GraphOHLCvsDSet* set) {
  // The axis and the price chart are used without a test; RecalcExtraAxes has checked both before
  // it calls.
  const std::wstring& name = axis->GetTag();
  // an index set gets its own series; any other set (a ratio too) the price series
  const bool index = set && set->GetDSetType() == DSET_INDEX;
  GraphDSeries* series = index ? static_cast<GraphDSeries*>(new GraphDSeriesIndex(name.c_str(), DSINDEX_LINE))
                               : static_cast<GraphDSeries*>(new GraphDSeriesOHLCv(name.c_str(), DSOHLCV_LINE));
  series->SetasOverlay(1);
  QevmsgField extra = m_priceChart->r_GridProps().DeclareItem(L"ExtraAxis", QevmsgData(L""));
  series->CreateGridProps(m_priceChart, extra);
  m_priceChart->AttachDSeries(series, L"Period", name.c_str());
  // The price chart holds the series from the line above, so the pointer stays good for the caller
  // after this reference is given up.
  series->Release();
  return series;
}

int CTabViewChartOHLCvs::RecalcExtraAxes() {
  // Brings the extra axes of the price chart in line with the GlobalAxis settings: for each one it
  // removes what is switched off, and makes, titles and fills what is on. The bit is cleared even
  // when there are no settings, so the step does not stay pending. The result is 1 only if the
  // axes were gone through.
  if (!(m_ownMask & kBitExtraAxes)) return 0;
  m_ownMask &= ~kBitExtraAxes;
  if (!m_chartItem.IsField() || !m_chartItem.r_Attr().Exists(L"GlobalAxis")) return 0;
  GraphForm* form = m_priceChart ? m_priceChart->GetGraphForm() : nullptr;
  if (!form || !m_doc) return 0;
  QevmsgField global = m_chartItem.r_Attr().SelectItem(L"GlobalAxis");
  const std::int32_t adjacent = AxisItem(global, L"AdjacentAxisEoD").c_int();
  const std::int32_t opposing = AxisItem(global, L"OpposingAxisEoD").c_int();
  form->m_bAdjacentAxes = adjacent;
  form->m_bOpposingAxes = opposing;
  m_priceChart->r_GridProps().DeclareItem(L"ExtraAxis", QevmsgData(L""));
  for (const ExtraAxis& x : kExtraAxes) {
    QevmsgField item = AxisItem(global, x.name);
    if (item.IsVoid()) continue;  // an item the settings do not hold stays as it is
    const bool family = (x.adjacent ? adjacent : opposing) != 0;
    // An axis needs both its family's switch and its own. With the family off the test stops
    // early, and the item gets no AxisEoD default.
    const bool wanted = family && item.r_Attr().DeclareItem(L"AxisEoD", QevmsgData(std::int32_t(0))).c_int() != 0;
    if (!wanted) {
      // The series goes before the axis it is drawn on.
      form->RemoveDSeries(x.name);
      if (form->SelectAxis(x.name)) form->RemoveAxis(x.name, 1);
      continue;
    }
    GraphAxis* axis = form->SelectAxis(x.name);
    if (!axis) {
      // Slot, style and annotations are given only when the axis is made; an axis already there
      // keeps its own.
      axis = form->AttachAxis(x.name, x.slot, 0);
      if (!axis) continue;
      axis->SetStyle(0x3020, 0);
      axis->SetAnnotations(0x3000000, 0);
      axis->NSDigitsMin() = 0;
    }
    const std::wstring path = TextOf(item.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(L"")));
    GraphOHLCvsDSet* set = ExtraAxisDSet(*m_doc, x.set, path.c_str());
    // Without a data set the axis stays on the form, untitled if it is new, and is tried again the
    // next time this step runs.
    if (!set) continue;
    axis->SetTitle(L"%s - %s", set->GetOHLCvsDSetname().c_str(), set->GetOHLCvsDSetdesc().c_str());
    // Adjacent axes go through the type check, which may replace the series. Opposing ones reuse
    // whatever series bears the name.
    GraphDSeries* series = x.adjacent ? FindExtraAxisSeries(axis, set)
                                      : dynamic_cast<GraphDSeries*>(form->SelectDSeries(x.name));
    if (!series) series = CreateExtraAxisSeries(axis, set);
    series->ObjectEoD(1);
    series->RecalcLayout(0x8100, 0);
    series->AttachOHLCvsDSet(set);
    SetBits(0x806000);
  }
  SetBits(0x10000000);
  return 1;
}

// --- scrolling and painting ----------------------------------------------------------------------------------

void CTabViewChartOHLCvs::OnHScroll(z::HCode code, int pos) {
  z::Window w = ZoomWindow();
  // A false result means the window did not move, so nothing is stored or redrawn. m_track is
  // passed in so that a thumb drag can be followed across calls.
  if (!z::HScroll(w, ZoomSpan(), code, pos, GetScrollPos(wxHORIZONTAL), m_track)) return;
  PutZoomWindow(w);
  SetBits(0xA00000);
  // The layout is run here and now, not left to the next paint.
  RecalcLayout(0, 1);
}

void CTabViewChartOHLCvs::OnMouseWheel(int delta) {
  if (!m_hbar.shown) return;
  // A turn of the wheel ends any thumb drag being followed.
  m_track = -1;
  // The remainder is handed in so that a part turn is not lost between events; the window moves by
  // whole notches only.
  const int notches = z::WheelNotches(m_wheelRemainder, delta);
  if (notches) {
    z::Window w = ZoomWindow();
    z::MoveBy(w, ZoomSpan(), notches);
    PutZoomWindow(w);
  }
  SetBits(z::kBitNormalise | z::kBitsWindowMoved);
  InvalidateRootWnd();
  Refresh(false);
}

std::optional<double> CTabViewChartOHLCvs::DateAt(ChartCtrl* pane, int x) {
  GraphForm* form = pane ? pane->GetGraphForm() : nullptr;
  GraphAxis* period = form ? form->SelectAxis(L"Period") : nullptr;
  // Without a period axis that has a length, a position cannot be turned into a date. The caller
  // then zooms about the right end of the window.
  if (!period || period->GetLength() <= 0) return std::nullopt;
  if (x < period->GetOriginX() || x > period->GetOriginX() + period->GetLength()) return std::nullopt;
  const double date = period->Dev2ValueX(x);
  // Written as a negated test so that a result that is not a number is refused along with zero and
  // negative dates.
  if (!(date > 0)) return std::nullopt;
  return date;
}

void CTabViewChartOHLCvs::ZoomBars(int steps, std::optional<double> anchor) {
  charts::Guarded(L"CTabViewChartOHLCvs::ZoomBars", [&] {
    const z::Span s = ZoomSpan();
    // Zooming needs a real span and bound zoom values; otherwise the window worked out here would
    // have nowhere to be kept.
    if (!steps || !(s.last > s.first) || !m_zoomBound) return;
    z::Window w = ZoomWindow();
    const int gap = static_cast<int>(m_barGap.Get());
    int size = static_cast<int>(m_barSize.Get());
    const bool wasAuto = w.zTypeID == z::kZoomAuto;
    if (!wasAuto) {
      // from a fixed interval or the whole sample: auto sizing, at the width the bars have now
      size = std::clamp(m_barPitch - gap, z::kMinBarSize, z::kMaxBarSize);
      w.zTypeID = z::kZoomAuto;
      w.zAuto = true;
    }
    const int next = z::StepBarSize(size, steps);
    // In auto mode an unchanged size means the limit is reached. Coming from another mode the call
    // goes on even then, because the switch to auto is itself a change.
    if (wasAuto && next == static_cast<int>(m_barSize.Get())) return;  // as far as it goes
    m_barSize.Set(static_cast<std::uint32_t>(next));
    // Set at once, without waiting for RecalcBarLayout, as the page worked out next depends on it.
    m_barPitch = next + gap;
    // Remembered so that RecalcZoomWindow does not take the new number of bars for a resize and
    // move the window away from the anchor.
    m_autoBars = z::AutoPage(GetClientSize().x, m_barPitch);
    z::ZoomAbout(w, s, anchor.value_or(w.zpMax), m_autoBars);
    PutZoomWindow(w);
    m_track = -1;
    SetBits(kBitsPaneChange | z::kBitsWindowMoved);
    InvalidateRootWnd();
    Refresh(false);
  });
}

void CTabViewChartOHLCvs::OnMouseHWheel(int delta) {
  // Counted before the bar is tested, so part turns add up even while there is nothing to scroll.
  // The remainder is shared with the vertical wheel.
  const int notches = z::WheelNotches(m_wheelRemainder, delta);
  if (!m_hbar.shown || !notches) return;
  z::Window w = ZoomWindow();
  z::MoveBy(w, ZoomSpan(), notches);
  PutZoomWindow(w);
  SetBits(z::kBitNormalise | z::kBitsWindowMoved);
  InvalidateRootWnd();
  Refresh(false);
}

// True means that the key was taken. Zoom keys act at once; the others are first turned into a
// scroll code, so that the keys and the scroll bar move the window through the same OnHScroll.
bool CTabViewChartOHLCvs::PreTranslateKey(int key) {
  switch (key) {
    case '+':
    case '=':  // the plus key's own cap, unshifted
    case WXK_NUMPAD_ADD: ZoomBars(1); return true;
    case '-':
    case WXK_NUMPAD_SUBTRACT: ZoomBars(-1); return true;
    default: break;
  }
  std::optional<z::HCode> code;
  switch (key) {
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP: code = z::HCode::PageLeft; break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN: code = z::HCode::PageRight; break;
    case WXK_END:
    case WXK_NUMPAD_END: code = z::HCode::Right; break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME: code = z::HCode::Left; break;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT: code = z::HCode::LineLeft; break;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT: code = z::HCode::LineRight; break;
    default: break;
  }
  if (code) {
    // with the whole data in the window there is nowhere to go, but the key is still the chart's
    if (m_hbar.shown) OnHScroll(*code, 0);
    return true;
  }
  return CStackView::PreTranslateKey(key);
}

void CTabViewChartOHLCvs::OnScrollWin(wxScrollWinEvent& e) {
  if (e.GetOrientation() == wxVERTICAL) {
    SetBits(z::kBitVertScroll);
    // The position is written to the bar straight away because UpdateVertScrollBar reads it back
    // from there when its step runs.
    SetScrollPos(wxVERTICAL, e.GetPosition());
    SetBits(kRecalcStackLayout);
    InvalidateRootWnd();
    Refresh(false);
    return;
  }
  const wxEventType t = e.GetEventType();
  // the thumb is put where it was let go, then the scroll ends
  OnHScroll(t == wxEVT_SCROLLWIN_THUMBRELEASE ? z::HCode::ThumbPosition : HScrollCode(t), e.GetPosition());
  // Letting go of the thumb takes two calls: the one above places the window, this one closes the
  // drag.
  if (t == wxEVT_SCROLLWIN_THUMBRELEASE) OnHScroll(z::HCode::EndScroll, 0);
}

void CTabViewChartOHLCvs::OnWheel(wxMouseEvent& e) {
  if (e.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL) {
    OnMouseHWheel(e.GetWheelRotation());
    return;
  }
  if (e.ControlDown()) {
    // Ctrl+wheel zooms about the date under the mouse; a turn away from the user widens the bars
    const int notches = z::WheelNotches(m_zoomRemainder, e.GetWheelRotation());
    if (!notches) return;
    // The event may come from any window. Only a pane that is a direct child of this tab gives a
    // date under the mouse, since the x position is relative to the window that got the event.
    ChartCtrl* pane = dynamic_cast<ChartCtrl*>(static_cast<wxObject*>(e.GetEventObject()));
    if (pane && pane->GetParent() != this) pane = nullptr;
    ZoomBars(notches, DateAt(pane, e.GetX()));
    return;
  }
  OnMouseWheel(e.GetWheelRotation());
}

void CTabViewChartOHLCvs::OnSize(wxSizeEvent& e) {
  charts::Guarded(L"CTabViewChartOHLCvs::OnSize", [&] {
    const wxSize size = e.GetSize();
    const z::Span s = ZoomSpan();
    // A size without area, or a tab without data, raises no bits, but the size is still remembered
    // below for the next comparison.
    if (size.x > 0 && size.y > 0 && GetSafeHwnd() && s.last > s.first) {
      std::uint32_t bits = 0x60800000 | z::kBitZoomWindow | z::kBitBarLayout;
      // Each bar is due only when its own direction changed: a tab made taller but not wider asks
      // for the vertical bar alone.
      if (size.x != m_lastSize.x) bits |= z::kBitNormalise;
      if (size.y != m_lastSize.y) bits |= z::kBitVertScroll;
      SetBits(bits);
      InvalidateRootWnd();
    }
    m_lastSize = size;
  });
  Refresh(false);
}


void CTabViewChartOHLCvs::OnPaint(wxPaintEvent&) {
  // The DC is made before anything can fail: a paint handler has to create one, or the system goes
  // on asking for the same area to be painted.
  wxPaintDC dc(this);
  charts::Guarded(L"CTabViewChartOHLCvs::OnDraw", [&] {
    // Only a completed paint arms the check in OnIdle.
    if (PaintTab(dc, true)) m_paintDone = true;
  });
}

void CTabViewChartOHLCvs::OnIdle(wxIdleEvent& e) {
  e.Skip();
  if (!m_paintDone) return;
  // Cleared before the notice is posted, so one paint leads to one check, not one for each idle
  // event.
  m_paintDone = false;
  // the tab and its panes have painted (what the panes recalculated on the way is posted before
  // this): a data change since the advisor's last run runs it again
  if (DataChangeMark() && m_stackSink) PostZypeerSnc(m_stackSink, kSnkDataChanged, 9, 0);
}

// --- commands ------------------------------------------------------------------------------------------------

void CTabViewChartOHLCvs::OnDataPeriod(unsigned id) {
  charts::Guarded(L"CTabViewChartOHLCvs::OnDataPeriod", [&] {
    // Command ids run from kPeriodFirst and units from 1, so kPeriodFirst + 2 means unit 3.
    SetPeriodUnits(static_cast<std::int32_t>(id - charts::pricecmd::kPeriodFirst + 1));
    InvalidateRootWnd();
    Refresh(false);
  });
}

std::vector<unsigned> CTabViewChartOHLCvs::BuildPaneListMenu() {
  // The ids come back in the order of the stack, which the ribbon menu relies on when it pairs
  // them with the panes.
  std::vector<const void*> panes;
  for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart()) panes.push_back(c);
  return PaneListMenu::Build(panes);
}

void CTabViewChartOHLCvs::RefreshAiURLList() {
  // Emptied first, so without a workspace the menus come out empty and do not show old addresses.
  m_aiURLs.clear();
  if (!Workspace()) return;
  QevmsgField root(*Workspace());
  m_aiURLs = ReadAiAddresses(AiRepository(root));
}

// The pointer leads into one of the stored menus and is good only until that menu is built again.
const AiAddress* CTabViewChartOHLCvs::AiMenuEntry(unsigned id) const {
  for (const auto* menu : {&m_aiLocal, &m_aiGlobal})
    for (const auto& [entry, address] : *menu)
      if (entry == id) return &address;
  return nullptr;
}

std::vector<CTabViewChartOHLCvs::RibbonMenuItem> CTabViewChartOHLCvs::OnBeforeShowRibbonItemMenu(unsigned button) {
  std::vector<RibbonMenuItem> out;
  if (button == kCmdEnableItem) {
    const std::vector<unsigned> ids = BuildPaneListMenu();
    const std::vector<ChartCtrl*> panes = Panes();
    // The ids and the panes are matched by position, so both lists must follow the same order.
    for (std::size_t i = 0; i < ids.size(); ++i)
      out.push_back({ids[i], panes[i]->GetUniqueTag(), L"", L"", static_cast<int>(i)});
  } else if (button == kCmdAiLocalMenu || button == kCmdAiGlobalMenu) {
    RefreshAiURLList();
    const bool local = button == kCmdAiLocalMenu;
    auto& menu = local ? m_aiLocal : m_aiGlobal;
    // The menu is kept, not just shown: the ids handed out here are turned back into addresses
    // when one is opened.
    menu = AiMenu(m_aiURLs, local ? kCmdAiLocalFirst : kCmdAiGlobalFirst);
    for (const auto& [id, a] : menu) out.push_back({id, a.name, a.toolTip, a.description, -1});
  }
  return out;
}

void CTabViewChartOHLCvs::OnBtnAiSpawn(bool local) {
  charts::Guarded(local ? L"CStackView::OnBtnAiSpawnLocal" : L"CStackView::OnBtnAiSpawnGlobal", [&] {
    const std::uint32_t id = local ? m_aiSelectedLocalID.Get() : m_aiSelectedGlobalID;
    // An id of 0 means that nothing was chosen yet. An id the current menu does not hold also
    // opens nothing.
    if (!id) return;
    for (const auto& [entry, address] : local ? m_aiLocal : m_aiGlobal)
      if (entry == id) {
        OpenAiAddress(address.url, local ? L"CStackView::OnBtnAiSpawnLocal" : L"CStackView::OnBtnAiSpawnGlobal");
        return;
      }
  });
}

void CTabViewChartOHLCvs::OnBtnAiSelect(unsigned id) {
  const bool local = id >= kAiLocalFirst && id <= kAiLocalLast;
  charts::Guarded(local ? L"CStackView::OnBtnAiSelectLocalURL" : L"CStackView::OnBtnAiSelectGlobalURL", [&] {
    if ((local ? m_aiLocal : m_aiGlobal).empty()) return;
    if (local)
      m_aiSelectedLocalID.Set(id);
    else
      m_aiSelectedGlobalID = id;
    // Choosing an address also opens it, by posting the command of the matching button.
    PostCommand(local ? kCmdAiSpawnLocal : kCmdAiSpawnGlobal);
  });
}

bool CTabViewChartOHLCvs::OnChartCommand(unsigned id) {
  // The tab's own command rows are asked first and the base view gets what they do not take.
  // OnUpdateChartCommand follows the same order, so a command's state comes from the side that
  // runs it.
  return RunTabRow(*this, cmdreg::Scope::PriceTab, id) || CStackView::OnChartCommand(id);
}

bool CTabViewChartOHLCvs::OnUpdateChartCommand(unsigned id, bool& enabled, bool& checked) {
  return TabRowState(*this, cmdreg::Scope::PriceTab, id, enabled, checked) ||
         CStackView::OnUpdateChartCommand(id, enabled, checked);
}

// Ties the price tab's command ids to what they do and how they show. The functions receive the
// tab as an argument and capture none, so one set of handlers serves all tabs of this kind;
// OnFront supplies the tab.
void CTabViewChartOHLCvs::HandlePriceRows() {
  AddChartTabRows();
  namespace price = charts::pricecmd;
  using T = CTabViewChartOHLCvs;
  using cmdreg::State;
  auto handle = [](UINT id, void (*run)(T&, UINT), void (*state)(T&, UINT, State&) = nullptr) {
    cmdreg::Handle(cmdreg::Scope::PriceTab, id, activetabs::OnFront<cmdreg::Scope::PriceTab, T>(run, state));
  };
  // what changes the stack's layout is drawn again at once
  static constexpr auto redraw = [](T& t) {
    t.InvalidateRootWnd();
    t.Refresh(false);
  };
  for (UINT id = price::kPeriodFirst; id <= price::kPeriodLast; ++id)
    handle(id, [](T& t, UINT id) { t.OnDataPeriod(id); },
           [](T& t, UINT id, State& s) { s.checked = static_cast<int>(id - price::kPeriodFirst + 1) == t.PeriodUnits(); });
  auto zoom = [](T& t, UINT id) {
    t.ApplyZoomType(id);
    t.SetBits(0x20800000);
    redraw(t);
  };
  // While auto zoom is on, no fixed zoom type is ticked, even if the stored id matches.
  auto zoomState = [](T& t, UINT id, State& s) { s.checked = id == t.m_zTypeID.Get() && !t.m_zAuto.Get(); };
  handle(price::kZoomInterval, zoom, zoomState);
  for (UINT id = price::kZoomFirst; id <= price::kZoomLast; ++id) handle(id, zoom, zoomState);
  handle(
      price::kZoomAuto,
      [](T& t, UINT) {
        t.ApplyZoomType(t.m_zAuto.Get() ? t.m_zTypeID.Get() : z::kZoomAuto);
        t.SetBits(0x20900000);
        redraw(t);
      },
      [](T& t, UINT, State& s) { s.checked = t.m_zAuto.Get() != 0; });
  handle(price::kProperties, [](T& t, UINT) { t.OnOHLCvChartProperties(); });
  // The state function of these two edits uses the ribbon's state poll to write the present number
  // into the edit box; it sets neither a tick nor the enabled flag.
  for (UINT id : {price::kBarSize, price::kBarGap})
    handle(
        id, [](T& t, UINT id) { t.OnBarEdit(id); },
        [](T& t, UINT id, State&) {
          TheChartsShell().SetRibbonEditText(id, plat::wformat(L"%i", (id == price::kBarSize ? t.m_barSize : t.m_barGap).Get()));
        });
  // the drop-downs' own ids run nothing
  handle(price::kAddChart, [](T&, UINT) {},
         [](T& t, UINT, State& s) { s.enabled = t.Panes().size() < static_cast<std::size_t>(kMaxStackPanes); });
  handle(price::kEnableItem, [](T&, UINT) {}, [](T& t, UINT, State& s) { s.enabled = t.Stack().GetHeadChartCtrl() != nullptr; });
  // Takes only the rows whose whole id range lies within the add commands. The tick asks whether
  // the stack has a pane carrying this id, which CreateChartCtrl gave it.
  for (const cmdreg::Row* r : cmdreg::RowsOf(cmdreg::Scope::PriceTab))
    if (r->id >= price::kAddFirst && r->last <= price::kAddLast)
      handle(r->id, [](T& t, UINT id) { t.OnChartAdd(id); },
             [](T& t, UINT id, State& s) { s.checked = t.Stack().FindNextChartCtrl(nullptr, id) != nullptr; });
  for (UINT id : {price::kStackNoScroll, price::kStackFixed, price::kStackDynamic})
    handle(
        id,
        [](T& t, UINT id) {
          t.SetStackType(id);
          t.SetBits(kBitsPaneChange);
          redraw(t);
        },
        [](T& t, UINT id, State& s) { s.checked = id == t.m_stackTypeID.Get(); });
  handle(
      price::kPaneListFirst,
      [](T& t, UINT id) {
        ChartCtrl* pane = t.PaneListed(id);
        if (!pane) return;
        // Turns the pane's present state round: an enabled pane is hidden, a hidden one shown. The
        // stack is reordered afterwards to close or make room.
        t.ShowPane(pane, !(pane->StateFlags() & GOBJ_ENABLED));
        t.SetBits(kBitsPaneChange);
        t.Stack().ReorderChartCtrl();
        redraw(t);
      },
      [](T& t, UINT id, State& s) {
        ChartCtrl* pane = t.PaneListed(id);
        s.enabled = pane != nullptr;
        s.checked = pane && (pane->StateFlags() & GOBJ_ENABLED) != 0;
      });
  // the AI addresses: the drop-downs list them as they open and stay enabled; the command itself
  // opens nothing until one was chosen
  for (UINT id : {kCmdAiSpawnLocal, kCmdAiSpawnGlobal})
    handle(
        id, [](T& t, UINT id) { t.OnBtnAiSpawn(id == kCmdAiSpawnLocal); },
        [](T& t, UINT id, State& s) {
          s.checked = (id == kCmdAiSpawnLocal ? t.m_aiSelectedLocalID.Get() : t.m_aiSelectedGlobalID) == id;
        });
  for (UINT id : {kAiLocalFirst, kAiGlobalFirst})
    handle(
        id, [](T& t, UINT id) { t.OnBtnAiSelect(id); },
        [](T& t, UINT id, State& s) {
          // One comparison is enough because only the local and the global range arrive here, and
          // the global ids lie above the local ones.
          const bool local = id <= kAiLocalLast;
          s.enabled = !(local ? t.m_aiLocal : t.m_aiGlobal).empty();
          s.checked = id == (local ? t.m_aiSelectedLocalID.Get() : t.m_aiSelectedGlobalID);
        });
}

void CTabViewChartOHLCvs::OnBarEdit(unsigned id) {
  std::wstring text;
  if (!TheChartsShell().RibbonEditText(id, text)) return;
  const bool size = id == charts::pricecmd::kBarSize;
  const auto v = size ? ParseBarSize(text) : ParseBarGap(text);
  // Text that does not parse leaves the stored size or gap as it was.
  if (!v) return;
  (size ? m_barSize : m_barGap).Set(static_cast<std::uint32_t>(*v));
  if (m_zoomBound && m_zTypeID.Get() == z::kZoomAuto) {
    // the window keeps its right end (the latest bars), as a zoom by the keys does
    z::Window w = ZoomWindow();
    // A size of 6 and a gap of 2 make a pitch of 8. It is needed at once for the page below, and
    // m_autoBars is renewed with it so that the next zoom step does not see a resize. In other
    // zoom modes only the layout bits are raised.
    m_barPitch = static_cast<int>(m_barSize.Get() + m_barGap.Get());
    m_autoBars = z::AutoPage(GetClientSize().x, m_barPitch);
    z::ZoomAbout(w, ZoomSpan(), w.zpMax, m_autoBars);
    PutZoomWindow(w);
    SetBits(z::kBitsWindowMoved);
  }
  SetBits(kBitsPaneChange);
  InvalidateRootWnd();
  Refresh(false);
}

// Finds the pane behind an id of the pane list, or null if it is no longer in this stack.
ChartCtrl* CTabViewChartOHLCvs::PaneListed(unsigned id) {
  std::vector<const void*> own;
  for (ChartCtrl* p = Stack().GetHeadChartCtrl(); p; p = p->NextChart()) own.push_back(p);
  // the id is only ever compared; the pane is reached through this tab's own chain
  const void* hit = PaneListMenu::Lookup(id, own);
  for (ChartCtrl* p = Stack().GetHeadChartCtrl(); p; p = p->NextChart())
    if (p == hit) return p;
  return nullptr;
}

// --- properties ----------------------------------------------------------------------------------------------

ChartPage CTabViewChartOHLCvs::StackPropertiesPage() {
  ChartPage page;
  QevmsgAttr& a = m_tabSettings.r_Attr();
  ChartPageGroup stack{L"OHLCvs Chart Stack", L"OHLCvs category chart stack properties", {}};
  ChartPageItem days;
  days.label = L"Days in Week";
  days.description = L"Number of observed week days, usually 5 alternatively 7";
  // The nodes are seated on the stored settings, so an edit acts on those items. It comes back to
  // On_ZypmsgProperties under the item's own name, such as DaysinWeek, not under the label.
  days.node.Seat(a.SelectItem(L"DaysinWeek"));
  stack.items.push_back(days);
  ChartPageItem type;
  type.kind = ChartItemKind::Bnum;
  type.label = L"Stack Type";
  type.description = L"Stack scrolling type from No Scrolling, Fixed or Dynamic";
  type.node.Seat(a.SelectItem(L"StackTypeID"));
  // The option values are the ribbon's stack commands, the same ids that SetStackType takes.
  type.options = {{L"No Scroll", charts::pricecmd::kStackNoScroll}, {L"Fixed", charts::pricecmd::kStackFixed},
                  {L"Dynamic", charts::pricecmd::kStackDynamic}};
  type.current = m_stackTypeID.Get();
  stack.items.push_back(type);
  ChartPageItem height;
  height.label = L"Fixed Size";
  height.description = L"Height of chart stack in pixels";
  height.node.Seat(a.SelectItem(L"StackHeight"));
  stack.items.push_back(height);
  page.groups.push_back(stack);
  ChartPageGroup scripts{L"Active Python Advisor Scripts", L"Active local and global Python Advisor scripts", {}};
  ChartPageItem local;
  local.label = L"Local Script";
  local.description = L"Local Advisor script, specific to this OHLCvs chart. Run via {LOCAL} button Automation panel";
  // a copy of its own: the script paths are shown, not edited
  local.node = QevmsgField(L"Local Script", QevmsgData(m_strLocalAdvisor, hvx::kWText2));
  scripts.items.push_back(local);
  ChartPageItem global;
  global.label = L"Global Script";
  global.description = L"Global Advisor script, common across all OHLCvs charts. Run via {GLOBAL} button Automation panel";
  global.node = QevmsgField(L"Global Script", QevmsgData(m_strGlobalAdvisor, hvx::kWText2));
  scripts.items.push_back(global);
  page.groups.push_back(scripts);
  return page;
}

void CTabViewChartOHLCvs::FillStackProperties(CZypropertiesWnd* pane) {
  if (!pane) return;
  pane->SetComboTag(L"OHLCvs Category");
  ChartPage page = StackPropertiesPage();
  RenderChartPage(pane, nullptr, page);
}

void CTabViewChartOHLCvs::OnOHLCvChartProperties() {
  // The filler builds the page anew whenever it is called, so it shows the settings as they are at
  // that moment.
  charts::Guarded(L"CTabViewChartOHLCvs::OnOHLCvChartProperties",
                  [&] { ShowPropertiesPage([this](CZypropertiesWnd* pane) { FillStackProperties(pane); }); });
}

int CTabViewChartOHLCvs::On_ZypmsgProperties(QevmsgField* item, std::uint64_t, std::int64_t) {
  if (int s = SwapToUi()) return s;
  // Changes are taken only while a properties page is up; otherwise 0 tells the sender that
  // nothing was done.
  if (!item || !PropertiesShown()) return 0;
  const wchar_t* name = item->c_name();
  if (SameName(name, L"StackHeight")) {
    m_stackHeight.Set(item->c_uint());
    // If a bar update is already pending it is carried out here, ahead of the redraw.
    if (m_ownMask & z::kBitNormalise) NormaliseZoomWindow();
  } else if (SameName(name, L"StackTypeID")) {
    // Goes through SetStackType so that an id out of range is replaced, as at start-up.
    SetStackType(item->c_uint());
  } else if (SameName(name, L"DaysinWeek")) {
    // Kept within the allowed range here; RecalcBarLayout is what passes a new week on to the
    // period axes of the panes.
    m_daysInWeek.Set(ClampDaysInWeek(item->c_int()));
    SetBits(kBitsPaneChange);
  }
  // Reached for an unknown name as well: the tab is redrawn and the result is still 1.
  InvalidateRootWnd();
  return 1;
}
