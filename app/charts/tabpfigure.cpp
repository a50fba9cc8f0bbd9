/*
 * Runs a chart tab with at most one point-and-figure pane and a stack of volume and shorts panes
 * beside it. Commands, scroll events, sink messages and edit boxes change the settings, the pane
 * list or the shared window m_zoom, raise bits for the work that follows and ask for a repaint.
 * RecalcLayout repeats the stack view's passes until no bits are left or a pass limit is met, and
 * RunOwnSteps does the tab's own part in a fixed order, from stack and grid to counts, window,
 * rows and scroll bar. The first column, first row and mode also live in bound settings, so code
 * that moves the window calls GetZoom first and PutZoom after. On opening, the configuration has
 * to be attached before the panes are created, and the panes have to exist before the period unit
 * and mode can be applied to them.
 */
#include "app/charts/tabpfigure.h"
#include "app/charts/tabrows.h"

#include <algorithm>
#include <cstring>

#include <wx/dcclient.h>
#include <wx/utils.h>

#include "app/charts/chartsguard.h"
#include "app/charts/ohlcvscommands.h"
#include "app/charts/ohlcvspanes.h"
#include "app/charts/tabohlcvs.h"
#include "app/charts/wschartsdoc.h"
#include "app/shell/activetabs.h"
#include "app/shell/ribbonmenu.h"
#include "app/shell/tavrinapp.h"
#include "charts/controls/panes/pfigurepane.h"
#include "charts/controls/panes/volumepanes.h"
#include "charts/markups/graphmarkup.h"
#include "charts/model/axis.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphform.h"
#include "charts/series/price/graphdseriespfigure.h"
#include "charts/series/base/graphlabel.h"
#include "charts/series/price/graphdseriesqva.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/canvas.h"
#include "platform/text.h"
#include "uihelpers/gdirecords.h"
#include "uicontrols/props/propsmodel.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "platform/messages.h"
#include "app/shell/viewrequests.h"
#include "app/shell/framecommands.h"

using namespace charts;
using namespace charts::pfigure;
namespace z = charts::zoom;

namespace {

constexpr short kChildOrder = static_cast<short>(0xFF81);
constexpr long kChildVisible = 0x50000000;
// The stack requests the tab registers for: pane requests, a no-op, box-mode choices, and three
// the stack view answers.
constexpr std::uint32_t kSinkCodes[] = {2829, 2822, 2828, 2832, 2836, 2837};
constexpr unsigned kCmdProperties = charts::pfigurecmd::kProperties;
constexpr unsigned kCmdStackTypeFirst = charts::pfigurecmd::kStackTypeFirst, kCmdStackTypeLast = charts::pfigurecmd::kStackTypeLast;
constexpr unsigned kCmdPaneFirst = charts::pfigurecmd::kPaneListFirst;
// RunOwnSteps keeps just these bits in m_ownMask when it ends. The bit of a newly added step has
// to be listed here, or a request for it raised during a pass is dropped.
constexpr std::uint32_t kOwnStepBits = kBitStack | kBitStackToo | kBitGrid | kBitCounts | kBitZoomStep | kBitZoom |
                                       kBitMargins | kBitRows | kBitHorz;

// The address of this count is given to SetContextCategory in the constructor, so it has to
// outlive the single tabs. It is a plain int without a lock: tabs have to be created and destroyed
// on one thread.
int g_openTabs = 0;

// Copies by the stored length, not up to a terminator. Data that is not text gives an empty
// string, which CreateChartCtrl answers with no pane.
std::wstring TextOf(const QevmsgField& f) {
  const QevmsgData& v = f.c_data();
  return v.IsText() ? std::wstring(v.c_wstr(), v.c_wlen()) : std::wstring();
}


// A null pointer is compared as an empty string, so an item without a name matches none of the
// request names.
bool Same(const wchar_t* a, const wchar_t* b) { return plat::iequals(a ? a : L"", b ? b : L""); }

// The record starts zeroed, so the text is level. By the LOGFONT rule a negative height asks for
// the height of the characters, not of the whole text cell; here that is 16 units.
LOGFONTcrx DefaultFont() {
  LOGFONTcrx f{};
  f.lf.lfHeight = -16;
  f.lf.lfWeight = 700;
  f.lf.lfItalic = 1;
  f.lf.lfCharSet = 1;
  f.lf.lfOutPrecision = 7;
  LOGFONT_SetFaceName(f.lf, L"Arial");
  f.marker = kLOGFONTcrxMarker;
  return f;
}

}  // namespace

// The first three maps are empty. Ribbon commands arrive through the rows set up in
// HandlePFigureRows and window events through the Bind calls in Create; just the sink messages
// come by a map.
BEGIN_ZYPEER_MSGMAP(CTabViewChartPFigure)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(CTabViewChartPFigure)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(CTabViewChartPFigure)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(CTabViewChartPFigure)
    ZYP_ON_SNC_FIELD(CSTK_PROPERTIES, On_ZypmsgProperties)
    ZYP_ON_SNC(2822, On_Handled)
    ZYP_ON_SNC_FIELD(CSTK_PFIGURE_MODE, On_PFigureFormat)
END_ZYPEER_SNKMAP()

// --- construction -----------------------------------------------------------------------------------

CTabViewChartPFigure::CTabViewChartPFigure() : m_font(DefaultFont()) {
  // Unit 5 is the top of the range 1 to 5 that SetPeriodUnits and RecalcDateLimits clamp to before
  // they index the per-unit arrays.
  m_periodUnits.Set(5);
  ++g_openTabs;
  SetContextCategory(framecmd::kCtxChartPFigure, &g_openTabs);
}

CTabViewChartPFigure::~CTabViewChartPFigure() {
  charts::Guarded(L"CTabViewChartPFigure::~CTabViewChartPFigure", [&] {
    // Counted down before the message is posted, because the message carries the new count. The
    // panes are not deleted here; the lines below just let go of the pointers.
    --g_openTabs;
    TheChartsShell().PostMainWindow(appmsg::kContextCategory, framecmd::kCtxChartPFigure, g_openTabs);
    m_pfChart = nullptr;
    m_pfSeries = nullptr;
  });
}

int CTabViewChartPFigure::OpenTabs() { return g_openTabs; }

bool CTabViewChartPFigure::Create(wxWindow* parent, CWSChartsDoc* doc, int id) {
  if (!CStackView::Create(parent, doc, id)) return false;
  Stack().SwapPeriodUnits(static_cast<EPUnits>(PeriodUnits()));
  // bound after the stack view's: these run first and replace its handlers
  Bind(wxEVT_PAINT, &CTabViewChartPFigure::OnPaint, this);
  Bind(wxEVT_SIZE, &CTabViewChartPFigure::OnSize, this);
  // Both scroll bars send these same events. OnScrollWin tells them apart by their orientation.
  for (const auto* t : {&wxEVT_SCROLLWIN_TOP, &wxEVT_SCROLLWIN_BOTTOM, &wxEVT_SCROLLWIN_LINEUP, &wxEVT_SCROLLWIN_LINEDOWN,
                        &wxEVT_SCROLLWIN_PAGEUP, &wxEVT_SCROLLWIN_PAGEDOWN, &wxEVT_SCROLLWIN_THUMBTRACK,
                        &wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(*t, &CTabViewChartPFigure::OnScrollWin, this);
  Bind(wxEVT_MOUSEWHEEL, &CTabViewChartPFigure::OnWheel, this);
  // the ribbon's pane list is made as it opens
  Bind(EVT_RIBBON_MENU_ENTRIES, [this](RibbonMenuEvent& e) {
    // Skip lets another handler answer for the buttons this tab has no list for.
    if (e.Button() != kCmdEnableItem) {
      e.Skip();
      return;
    }
    for (const RibbonMenuItem& i : OnBeforeShowRibbonItemMenu(e.Button())) e.entries.push_back({i.id, i.text, L"", true});
  });
  // HandlePFigureRows is static and its handlers are given the tab as an argument, so nothing
  // registered here holds a pointer to this tab.
  cmdreg::HandleWith(&HandlePFigureRows);
  return true;
}

// --- configuration -----------------------------------------------------------------------------------

void CTabViewChartPFigure::RemoveLegacy(QevmsgField& item) {
  // an older layout kept the configuration as a child holding the point-and-figure pane
  QevmsgField old = item.r_Desc().SelectItem(L"CPFigureChartView");
  // The stored pane moves up to be a direct child, unless there is one already, which then wins.
  // The old parent is deleted in either case, so a second run finds nothing to do.
  if (!old.IsVoid()) {
    QevmsgField pane = old.r_Desc().SelectItem(L"PFigure");
    if (!pane.IsVoid() && !item.r_Desc().Exists(L"PFigure")) item.r_Desc().PushBack(L"PFigure").SetData(pane.c_data());
    item.r_Desc().Delete(L"CPFigureChartView");
  }
  for (const wchar_t* name : {L"CopyrightStamp@Check", L"COHLCvChartView", L"ViewList"}) item.r_Desc().Delete(name);
  // Moves the unit from the configuration itself to its ZypmsgChartView child. The value is copied
  // before the old attribute is deleted. m_pfConfig has to be seated by now, which
  // AttachViewConfig does first.
  QevmsgField units = m_pfConfig.r_Attr().SelectItem(L"PeriodUnits");
  if (!units.IsVoid()) {
    QevmsgField view = m_pfConfig.r_Attr().DeclareItem(L"ZypmsgChartView", QevmsgData(L""));
    view.r_Attr().DeclareItem(L"PeriodUnits", units.c_data(), 1);
    m_pfConfig.r_Attr().Delete(L"PeriodUnits");
  }
  m_pfConfig.r_Desc().Delete(L"Reversals");
  m_pfConfig.r_Attr().Delete(L"Reversals");
}

// The order matters. m_pfConfig is seated before CreateGridProps and RemoveLegacy use it, and the
// old layout is converted before the stack view attaches to the same node, so that a moved
// PeriodUnits is in its new place by then.
std::int32_t CTabViewChartPFigure::AttachViewConfig(QevmsgField& item) {
  if (!m_viewConfig.IsField()) m_pfConfig.Seat(item.r_Attr().DeclareItem(L"CPFigureChartView", QevmsgData(L"")));
  CreateGridProps(nullptr, m_pfConfig);
  RemoveLegacy(item);
  m_mode.Bind(m_pfConfig.r_Attr().DeclareItem(L"FormatID", m_mode.c_data()));
  const std::int32_t debug = CStackView::AttachViewConfig(m_pfConfig);
  // the label of the point-and-figure series draws its marks with the same font
  LOGFONTcrx def = m_font.Get();
  // The font is declared in the global properties, not under this tab's own node. PropertiesPage
  // and On_ZypmsgProperties look for it by this same name, so the three have to change together.
  m_font.Bind(LOGFONTcrxDeclareItem(r_GridPropsGlobal(), L"FontPFigure", def));
  return debug;
}

// Stores the font, kept level whatever the caller's record says, and marks the work. The grid size
// that follows from its height is worked out in RecalcGridSize; ZoomGrid calls that at once
// because it needs the new size.
void CTabViewChartPFigure::SetFont(const LOGFONTcrx& f) {
  LOGFONTcrx v = f;
  v.lf.lfEscapement = 0;
  m_font.Set(v);
  SetBits(0x900000);
}

// Brings the bound settings into m_zoom before a step computes with it. A first column or row
// changed in m_zoom alone is overwritten by the next call, so such a change has to be followed by
// PutZoom.
void CTabViewChartPFigure::GetZoom() {
  m_zoom.firstCol = m_firstCol.Get();
  m_zoom.firstRow = m_firstRow.Get();
  m_zoom.mode = m_mode.Get();
}

// Writes a value only if it differs, so the settings are not touched when nothing moved. The mode
// is not written back: SetPFigureFormat sets both copies itself.
void CTabViewChartPFigure::PutZoom() {
  if (m_firstCol.Get() != m_zoom.firstCol) m_firstCol.Set(m_zoom.firstCol);
  if (m_firstRow.Get() != m_zoom.firstRow) m_firstRow.Set(m_zoom.firstRow);
}

void CTabViewChartPFigure::SetPeriodUnits(std::int32_t unit) {
  CStackView::SetPeriodUnits(unit);
  // The unit indexes the per-unit arrays from here on, so it has to be within 1 to 5: a unit of 0
  // uses slot 1 and a unit of 9 uses slot 5.
  const int u = std::clamp(PeriodUnits(), 1, 5);
  // These are the limits kept from the last time the unit was shown. They serve until
  // SetPFigureFormat, called at the end, leads to RecalcDateLimits and fresh values.
  m_zoom.curFirstCol = m_unitFirstCol[u];
  m_zoom.curLastCol = m_unitLastCol[u];
  // a unit shown for the first time opens on its latest columns; a stored window stays
  m_openAtEnd = !(m_periodNode.IsField() && m_periodNode.r_Desc().Exists(L"ZPmin"));
  m_rowFit = RowFit::Centre;
  if (m_periodNode.IsField()) {
    QevmsgDesc& d = m_periodNode.r_Desc();
    for (const wchar_t* old : {L"ZPmax", L"ZPFocus", L"ZRmax", L"ZRFocus", L"ZPeriod", L"ZAuto"}) d.Delete(old);
    m_firstCol.Bind(d.DeclareItem(L"ZPmin", QevmsgData(m_unitFirstCol[u])));
  }
  SetDataLimits(m_zoom, m_zoom.curFirstCol, m_zoom.curLastCol, m_unitLo[u], m_unitHi[u]);
  if (m_periodNode.IsField()) m_firstRow.Bind(m_periodNode.r_Desc().DeclareItem(L"ZRmin", m_firstRow.c_data()));
  SetBits(kBitsPaneChange);
  // The mode is bound to this unit's own node before it is read back and applied, so that each
  // unit can keep a mode of its own.
  if (m_periodNode.IsField()) m_mode.Bind(m_periodNode.r_Desc().DeclareItem(L"ZFormatID", m_mode.c_data()));
  SetPFigureFormat(m_mode.Get());
}

// Each named mode has its own child under the period node for its first column, first row and
// trend lines, so a change of mode goes to that mode's own window. Without a name or a period node
// the old bindings stay.
void CTabViewChartPFigure::BindModeNodes() {
  const wchar_t* name = ModeNodeName(m_mode.Get());
  if (!name || !m_periodNode.IsField()) return;
  QevmsgField node = m_periodNode.r_Desc().DeclareItem(name, QevmsgData(L""));
  // a mode's columns are boxes of another size: its rows are fitted again
  m_rowFit = RowFit::Centre;
  // The present values are handed over as those of a mode that has none stored yet. m_zoom still
  // holds the previous window until the next GetZoom.
  m_firstCol.Bind(node.r_Desc().DeclareItem(L"ZoomPeriodMin", m_firstCol.c_data()));
  m_firstRow.Bind(node.r_Desc().DeclareItem(L"ZoomPRangeMin", m_firstRow.c_data()));
  m_trendLines.Seat(node.r_Desc().DeclareItem(L"TrendLines", QevmsgData(L"")));
}

void CTabViewChartPFigure::SetPFigureFormat(unsigned mode) {
  m_mode.Set(mode);
  m_zoom.mode = mode;
  if (!m_pfChart) return;  // only stored until there is a pane to apply it to
  m_modes.DisarmAll();
  // A mode without a chart style is replaced by the traditional one through a second call.
  // ChartStyleOf has to know kModeTraditional, or these calls would not end.
  const int style = ChartStyleOf(mode);
  if (!style) {
    SetPFigureFormat(kModeTraditional);
    return;
  }
  // The style comes before the layout and the limits, since another way of sizing boxes makes
  // other columns. RecalcDateLimits at the end reads what the new style produced.
  m_pfChart->SetChartStyle(static_cast<CalcTypePFigure_e>(style));
  BindModeNodes();
  SetBits(0x1600000);
  for (ChartCtrl* c : Stack().ShownCharts()) c->RecalcLayout(2, 0);
  RecalcDateLimits();
}

// An id outside the known range is taken as kStackReferenceHeights. The type is stored and the
// rows are marked only on a change, but the properties page is renewed in either case.
void CTabViewChartPFigure::SetStackType(std::uint32_t id) {
  if (id < kStackFitClient || id > kStackReferenceHeights) id = kStackReferenceHeights;
  if (id != m_stackTypeID.Get()) {
    m_stackTypeID.Set(id);
    SetBits(kBitRows);
  }
  RenewPropertiesPage(kCmdProperties);
}

// --- opening -------------------------------------------------------------------------------------------

void CTabViewChartPFigure::OnInitialUpdate() {
  CStackView::OnInitialUpdate();
  charts::Guarded(L"CTabViewChartPFigure::OnInitialUpdate", [&] {
    wxBusyCursor wait;
    if (m_stackSink)
      for (std::uint32_t code : kSinkCodes) ZypmsgSinkRegister(m_stackSink, this, code);
    m_periodSyncSink = CreateTargetSink(L"AxisPeriodSync_Sink");
    m_linearSyncSink = CreateTargetSink(L"AxisLinearSync_Sink");
    ZypmsgMgr* store = Workspace();
    // The sinks above are registered even if there is no document or workspace. The chart item,
    // the configuration and the panes need both, so the rest is left out without them.
    if (!m_doc || !store) return;
    m_chartItem.Seat(m_doc->ChartItem());
    if (GetSafeHwnd()) store->CreateTrigger(6, GetSafeHwnd(), m_chartItem.GetZypos());
    AttachViewConfig(m_chartItem);
    // without its prices the chart still opens, empty, and its legend says why
    GraphOHLCvsDSet* set = OpenPriceDataSet();
    // Latched before the panes are created further down, and also when it is null.
    Stack().LatchOHLCvsDSet(set);
    SetBits(kBitDataLimits);
    QevmsgField path = m_chartItem.r_Attr().SelectItem(L"DataSetPath");
    if (!path.IsVoid()) m_chartItem.SetData(path.c_data());
    if (m_legend) m_legend->CreateGridProps(this, m_pfConfig);
    // Without a data set dsetNode is null, so the stock code and name keep their values. The name
    // is taken from the legend after ResolveStockDetails has run.
    if (QevmsgField* dsetNode = set ? m_doc->GetOHLCvsDSet_r() : nullptr) {
      Stack().ResetStock(*dsetNode);
      m_strStockCode = dsetNode->c_name();
      ResolveStockDetails();
      m_strStockName = m_legend ? m_legend->StockName() : L"";
    }
    m_chartItem.r_Desc().Delete(L"ShadeList");
    m_chartSettings.Seat(m_chartItem);
    // every child naming a pane kind, so "Volume-01" comes back as well as "Volume"
    QevmsgDesc& desc = m_chartItem.r_Desc();
    for (std::uint32_t i = 0; i < desc.GetCount(); ++i) {
      QevmsgField child = desc.GetAt(i);
      const std::wstring name = child.c_name();
      const std::wstring kind = StoredPaneKind(name, TextOf(child));
      if (kind.empty()) continue;
      // A second stored point-and-figure child gives no pane, because CreateChartCtrl returns null
      // once m_pfChart is set. Other panes are created under their stored name, so "Volume-01"
      // does not come back as "Volume".
      if (ChartCtrl* pane = CreateChartCtrl(kind, kind == L"PFigure" ? kind : name)) {
        if (pane == m_pfChart) pane->EoDShades(1, L"PFigure", L"Price");
        Stack().AddTailChartCtrl(pane);
      }
    }
    Stack().ClearEALocks();
    SetBits(kBitsPaneChange);
    // The stack and the grid are worked out first, then the unit with its mode and limits, which
    // need the panes. The full layout runs last, with flags set so that it repeats until the steps
    // settle.
    RecalcStackLayout();
    RecalcGridSize();
    SetPeriodUnits(PeriodUnits());
    RecalcLayout(0, 1);
    PostCommand(kCmdProperties);
    m_doc->m_strTabKind = kRestartKind;
    SetBits(kBitStack);
    SetPaintState(0, 0xC);
    InvalidateRootWnd();
  });
}

// --- panes ---------------------------------------------------------------------------------------------

ChartCtrl* CTabViewChartPFigure::CreateChartCtrl(const std::wstring& type, const std::wstring& name) {
  const std::uint32_t unit = static_cast<std::uint32_t>(PeriodUnits());
  // Used as the property list when the tab has no chart item yet, so the calls below have a field
  // to work on. It lasts for this call only.
  QevmsgField loose(L"Charts");
  QevmsgField& list = m_chartItem.IsField() ? m_chartItem : loose;
  if (plat::iequals(type, L"PFigure")) {
    if (m_pfChart) return nullptr;  // one point-and-figure pane per tab
    auto* pf = new ChartPFigureCtrl(L"PFigure");
    // If a step throws, the pane is taken off the target list before it is deleted, so no message
    // can be sent to a dead pane. m_pfChart is still null at that point, and the exception goes on
    // to the caller.
    try {
      pf->SetPUnits(unit);
      RegisterTarget(pf, kChildOrder);
      pf->CreateGridProps(this, m_pfConfig.IsField() ? m_pfConfig : loose);
      pf->Create(kChildVisible, RECT{0, 0, 300, 300}, this, m_nextChildId++);
    } catch (...) {
      RemoveTarget(pf);
      delete pf;
      throw;
    }
    // The pane and its series are set together, and dropping the pane clears them together. Code
    // that has tested m_pfSeries, such as RecalcZoom, relies on that when it uses m_pfChart.
    m_pfChart = pf;
    m_pfSeries = pf->PriceSeries();
    pf->SetGridSize(m_gridSize);
    pf->EoDShades(1, L"Period", L"Price");
    return pf;
  }
  const bool volume = plat::iequals(type, L"Volume");
  // Any other type, an empty one included, gives null, so callers have to test the result.
  if (!volume && !plat::iequals(type, L"Shorts")) return nullptr;
  IndicatorCtrl* pane = volume ? static_cast<IndicatorCtrl*>(new ChartVolumeCtrl(name.c_str(), m_pfSeries))
                               : static_cast<IndicatorCtrl*>(new ChartShortsCtrl(name.c_str(), m_pfSeries));
  try {
    pane->SetPUnits(unit);
    RegisterTarget(pane, kChildOrder);
    pane->CreateGridProps(this, list);
    pane->Create(kChildVisible, RECT{0, 0, 150, 80}, this, m_nextChildId++);
    pane->SetCommandId(volume ? kCmdAddVolume : kCmdAddShorts);
    GraphForm* form = pane->GetGraphForm();
    const wchar_t* valueAxis = volume ? L"Volume" : L"Shorts";
    // The advisor's series is added only if the form has both axes and no QVA series yet, so a
    // form that already brought one does not get a second.
    if (form && form->SelectAxis(L"Period") && form->SelectAxis(valueAxis) && !form->SelectDSeries(L"QVA")) {
      // the advisor's series waits, hidden, until a script uses it
      auto* qva = new GraphDSeriesQVA(L"QVA", DSQVA_SHADES);
      qva->CreateGridProps(this, pane->r_GridProps());
      pane->AttachDSeries(qva, L"Period", valueAxis);
      // Gives up the reference held since new. The call on the next line counts on the one taken
      // by AttachDSeries to keep the series alive.
      qva->Release();
      qva->ObjectEoD(0);
    }
    pane->Connect2ChartStackProps(&list);
    pane->SetPUnits(unit);
  } catch (...) {
    RemoveTarget(pane);
    delete pane;
    throw;
  }
  return pane;
}

void CTabViewChartPFigure::OnChartAdd(unsigned id) {
  AddPaneOf(id, AddKind(id), L"CTabViewChartPFigure::OnChartAdd");
  Refresh(false);
}

int CTabViewChartPFigure::OnChartRequests(QevmsgField& data, ChartCtrl* pane) {
  charts::Guarded(L"CTabViewChartPFigure::On_ChartCtrl", [&] {
    QevmsgDesc& items = data.r_Desc();
    // One message can hold several requests, carried out in order on the same pane. The create and
    // layout requests also work when pane is null.
    for (std::uint32_t i = 0; i < items.GetCount(); ++i) {
      QevmsgField item = items.GetAt(i);
      const wchar_t* request = item.c_name();
      if (Same(request, L"ShuffleUp") || Same(request, L"ShuffleDown")) {
        if (pane) ShufflePane(pane, Same(request, L"ShuffleUp"));
      } else if (Same(request, L"Drop") || Same(request, L"EADrop")) {
        // Drop and EADrop differ only in the flag given to ConfirmPaneDrop. A refusal goes on to
        // the next request without marking a layout.
        if (!pane || !ConfirmPaneDrop(pane, Same(request, L"Drop"))) continue;
        // Taken before the pane is dropped, because the node is still needed afterwards to tell
        // whether it has a parent.
        QevmsgField node = pane->r_GridProps();
        if (Workspace() && node.IsField()) Workspace()->TriggerDELETE(node);
        if (pane == m_pfChart) {
          // the volume and shorts panes hold their own reference to the series
          m_pfChart = nullptr;
          m_pfSeries = nullptr;
          if (m_chartItem.IsField()) m_chartItem.r_Desc().Delete(L"PFigure");
        }
        RemoveTarget(pane);
        Stack().DropChartCtrl(pane, node.GetParent().IsField() ? &m_chartItem : nullptr);
        // Cleared so that later requests in the same message do not reach the dropped pane: a Hide
        // after a Drop does nothing to it.
        pane = nullptr;
      } else if (Same(request, L"Hide")) {
        if (pane) {
          ShowPane(pane, false);
          Stack().ReorderChartCtrl();
        }
      } else if (Same(request, L"RecalcLayout")) {
        Stack().ReorderChartCtrl();
      } else if (Same(request, L"CreateChartCtrl")) {
        if (ChartCtrl* made = CreateChartCtrl(TextOf(item), TextOf(item))) {
          Stack().AddTailChartCtrl(made);
          made->SetEALocks(256, 0);
        }
      } else {
        // An unknown request skips the two lines below, so it causes neither a layout nor a
        // repaint.
        continue;
      }
      SetBits(kBitsPaneChange);
      InvalidateRootWnd();
    }
  });
  return 1;
}

// A non-zero result of SwapToUi ends the call with that value, before the data are looked at. The
// modes are posted as commands, not set here, so a message takes the same way as a ribbon button;
// names that give mode 0 are passed over.
int CTabViewChartPFigure::On_PFigureFormat(QevmsgField* data, std::uint64_t, std::int64_t) {
  if (int s = SwapToUi()) return s;
  if (!data) return 0;
  QevmsgDesc& items = data->r_Desc();
  for (std::uint32_t i = 0; i < items.GetCount(); ++i)
    if (const unsigned mode = ModeOfName(items.GetAt(i).c_name())) PostCommand(mode);
  return 1;
}

// Entry i pairs the id made for the i-th pane of the chain with the i-th pane of Panes(). Both
// have to list the panes in the same order, or a menu text would switch another pane.
std::vector<CTabViewChartPFigure::RibbonMenuItem> CTabViewChartPFigure::OnBeforeShowRibbonItemMenu(unsigned button) {
  std::vector<RibbonMenuItem> out;
  if (button != kCmdEnableItem) return out;
  std::vector<const void*> panes;
  for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart()) panes.push_back(c);
  const std::vector<unsigned> ids = PaneListMenu::Build(panes);
  const std::vector<ChartCtrl*> list = Panes();
  for (std::size_t i = 0; i < ids.size(); ++i) out.push_back({ids[i], list[i]->GetUniqueTag(), static_cast<int>(i)});
  return out;
}

// --- commands --------------------------------------------------------------------------------------------

void CTabViewChartPFigure::Repaint() {
  // Refresh asks wx for a paint event without erasing the background first, which avoids a flash
  // between frames.
  InvalidateRootWnd();
  Refresh(false);
}

bool CTabViewChartPFigure::OnChartCommand(unsigned id) {
  // The tab's own rows are tried first. The stack view sees the command only if no row took it, so
  // a row here overrides one of the same id there.
  return RunTabRow(*this, cmdreg::Scope::PFigureTab, id) || CStackView::OnChartCommand(id);
}

bool CTabViewChartPFigure::OnUpdateChartCommand(unsigned id, bool& enabled, bool& checked) {
  return TabRowState(*this, cmdreg::Scope::PFigureTab, id, enabled, checked) ||
         CStackView::OnUpdateChartCommand(id, enabled, checked);
}

void CTabViewChartPFigure::HandlePFigureRows() {
  charts::AddChartTabRows();
  using T = CTabViewChartPFigure;
  using cmdreg::State;
  // The handlers are passed as plain function pointers, so the lambdas below must not capture
  // anything. What they need of a tab comes in through their first argument.
  auto handle = [](UINT id, void (*run)(T&, UINT), void (*state)(T&, UINT, State&) = nullptr) {
    cmdreg::Handle(cmdreg::Scope::PFigureTab, id, activetabs::OnFront<cmdreg::Scope::PFigureTab, T>(run, state));
  };
  // The ids map to units by their distance from the first: kCmdPeriodFirst is unit 1 and
  // kCmdPeriodFirst + 4 is unit 5. The state handler uses the same sum, so the two have to change
  // together.
  for (UINT id = kCmdPeriodFirst; id <= kCmdPeriodLast; ++id)
    handle(
        id,
        [](T& t, UINT id) {
          charts::Guarded(L"CTabViewChartPFigure::OnDataPeriod", [&] {
            t.SetPeriodUnits(static_cast<std::int32_t>(id - kCmdPeriodFirst + 1));
            t.Repaint();
          });
        },
        [](T& t, UINT id, State& s) { s.checked = static_cast<int>(id - kCmdPeriodFirst + 1) == t.PeriodUnits(); });
  handle(kCmdProperties, [](T& t, UINT) { t.OnPFigureChartProperties(); });
  // The state handler leaves State alone and writes the present number into the edit box.
  // RecalcGridSize can change the grid without the box being used, and this is how the box
  // follows.
  handle(kCmdGridSize, [](T& t, UINT) { t.OnEditBoxWidth(); },
         [](T& t, UINT id, State&) { TheChartsShell().SetRibbonEditText(id, plat::wformat(L"%i", t.m_gridSize)); });
  handle(kCmdReversals, [](T& t, UINT) { t.OnEditReversals(); }, [](T& t, UINT id, State&) {
    TheChartsShell().SetRibbonEditText(id, plat::wformat(L"%i", t.m_pfSeries ? t.m_pfSeries->GetReversals() : 1u));
  });
  // a box size is edited in its mode only; an empty box shows the series' size
  auto sizeState = [](T& t, UINT id, State& s) {
    const bool manual = id == kCmdManualSize;
    // Calculation type 2 belongs to the manual size and 3 to the percent size. Without a series
    // the type counts as 0, so both boxes are disabled.
    s.enabled = (t.m_pfSeries ? t.m_pfSeries->GetCalcType() : 0) == (manual ? 2 : 3);
    std::wstring text;
    // Filled only when empty, so that a number being typed is not overwritten at the next update.
    // OnActivateView empties both boxes for this reason when another tab comes to the front.
    if (t.m_pfSeries && TheChartsShell().RibbonEditText(id, text) && text.empty())
      TheChartsShell().SetRibbonEditText(
          id, plat::wformat(L"%.2f", manual ? t.m_pfSeries->GetManualSize() : t.m_pfSeries->GetPercentSize()));
  };
  handle(kCmdManualSize, [](T& t, UINT) { t.OnEditManualBoxSize(); }, sizeState);
  handle(kCmdPercentSize, [](T& t, UINT) { t.OnEditPercentBoxSize(); }, sizeState);
  for (UINT id : {kModeTraditional, kModePercent, kModeManual})
    handle(
        id,
        [](T& t, UINT id) {
          t.SetPFigureFormat(id);
          t.SetBits(0x20800000);
          t.Repaint();
        },
        [](T& t, UINT id, State& s) { s.checked = id == t.m_mode.Get(); });
  // the drop-downs' own ids run nothing
  handle(kCmdAddChart, [](T&, UINT) {},
         [](T& t, UINT, State& s) { s.enabled = t.Panes().size() < static_cast<std::size_t>(kMaxStackPanes); });
  // Only the checked state is taken from the stack view. Its enabled answer is replaced: the list
  // can be opened as soon as the stack has a pane.
  handle(kCmdEnableItem, [](T&, UINT) {}, [](T& t, UINT id, State& s) {
    bool enabled = false, checked = false;
    t.CStackView::OnUpdateChartCommand(id, enabled, checked);
    s.checked = checked;
    s.enabled = t.Stack().GetHeadChartCtrl() != nullptr;
  });
  for (const cmdreg::Row* r : cmdreg::RowsOf(cmdreg::Scope::PFigureTab)) {
    // A row can cover a range of ids, so its first and its last id both have to lie within the add
    // commands for it to be handled here.
    if (r->id >= kCmdAddFirst && r->last <= kCmdAddLast)
      handle(r->id, [](T& t, UINT id) { t.OnChartAdd(id); }, [](T& t, UINT id, State& s) {
        s.checked = t.Stack().FindNextChartCtrl(nullptr, id) != nullptr;
        s.enabled = id != kCmdAddMarkups;
      });
    if (r->id >= kCmdStackTypeFirst && r->last <= kCmdStackTypeLast)
      handle(
          r->id,
          [](T& t, UINT id) {
            t.SetStackType(id);
            t.SetBits(kBitsPaneChange);
            t.Repaint();
          },
          [](T& t, UINT id, State& s) { s.checked = id == t.m_stackTypeID.Get(); });
  }
  handle(
      kCmdPaneFirst,
      [](T& t, UINT id) {
        std::vector<const void*> own;
        for (ChartCtrl* p = t.Stack().GetHeadChartCtrl(); p; p = p->NextChart()) own.push_back(p);
        // the id is only compared; the pane is reached through this tab's own chain
        const void* hit = PaneListMenu::Lookup(id, own);
        for (ChartCtrl* p = t.Stack().GetHeadChartCtrl(); p; p = p->NextChart())
          if (p == hit) {
            // The flag is read from the pane itself, so choosing the same entry twice brings the
            // pane back.
            t.ShowPane(p, !(p->StateFlags() & GOBJ_ENABLED));
            t.SetBits(kBitsPaneChange);
            t.Stack().ReorderChartCtrl();
            t.Repaint();
          }
      },
      [](T& t, UINT id, State& s) {
        // The same list and lookup as in the handler above. An id whose pane has gone finds
        // nothing: the entry is disabled and its check mark is left alone.
        std::vector<const void*> own;
        for (ChartCtrl* p = t.Stack().GetHeadChartCtrl(); p; p = p->NextChart()) own.push_back(p);
        const void* hit = PaneListMenu::Lookup(id, own);
        s.enabled = hit != nullptr;
        for (ChartCtrl* p = t.Stack().GetHeadChartCtrl(); p; p = p->NextChart())
          if (p == hit) s.checked = (p->StateFlags() & GOBJ_ENABLED) != 0;
      });
}

void CTabViewChartPFigure::OnEditBoxWidth() {
  std::wstring text;
  if (!TheChartsShell().RibbonEditText(kCmdGridSize, text)) return;
  const auto v = ParseGridOrReversals(text);
  if (!v) return;
  // This sets the grid without changing the font. The next RecalcGridSize takes the size from the
  // font again, so an entered number lasts until then.
  m_gridSize = static_cast<unsigned>(*v);
  // the boxes are drawn at the grid and the counts divide by it
  if (m_pfChart) m_pfChart->SetGridSize(m_gridSize);
  SetBits(kBitZoom | kBitCounts);
  Repaint();
}

void CTabViewChartPFigure::OnEditReversals() {
  std::wstring text;
  if (!TheChartsShell().RibbonEditText(kCmdReversals, text)) return;
  const auto v = ParseGridOrReversals(text);
  // Text that does not parse leaves the series as it was, and without a series there is nothing to
  // set.
  if (!v || !m_pfSeries) return;
  m_pfSeries->SetReversals(static_cast<std::uint32_t>(*v));
  for (ChartCtrl* c : Stack().ShownCharts()) c->RecalcLayout(2, 0);
  // another reversal count makes other columns: the limits follow
  RecalcDateLimits();
  SetBits(kBitZoom);
  Repaint();
}

void CTabViewChartPFigure::OnEditManualBoxSize() {
  std::wstring text;
  if (!m_pfSeries || !TheChartsShell().RibbonEditText(kCmdManualSize, text)) return;
  // The parse is given the series' highest value for the present unit, which is why the series has
  // to be tested before this.
  const auto v = ParseManualSize(text, m_pfSeries->ValueYmax(PeriodUnits()));
  if (!v) return;
  m_pfSeries->SetManualSize(*v);
  // The mode is the same, but applying it again is what lays the charts out with the new size and
  // reads the new column limits.
  SetPFigureFormat(m_mode.Get());
  SetBits(0x20800000);
  Repaint();
}

void CTabViewChartPFigure::OnEditPercentBoxSize() {
  std::wstring text;
  if (!TheChartsShell().RibbonEditText(kCmdPercentSize, text)) return;
  const auto v = ParsePercentSize(text);
  if (!v) return;
  if (v->rangeError) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"CTabViewChartPFigure::OnEditPercentBoxSize")
        ->Message(L"%s", PercentRangeMessage(v->entered).c_str())
        ->Advice(L"%s", kPercentAdviceLow)
        ->Advice(L"%s", kPercentAdviceHigh)
        ->Cancel(true);
    // Emptied so that the state handler fills in the size the series really has. The code goes on
    // after a range error: v->value is what gets set, while v->entered is used just for the
    // message.
    TheChartsShell().SetRibbonEditText(kCmdPercentSize, L"");
  }
  if (!m_pfSeries) return;
  m_pfSeries->SetPercentSize(v->value);
  SetPFigureFormat(m_mode.Get());
  SetBits(0x20800000);
  Repaint();
}

// --- properties --------------------------------------------------------------------------------------------

ChartPage CTabViewChartPFigure::PropertiesPage() {
  ChartPage page;
  ChartPageGroup view{L"Point & Figure Chart View", L"Workspace Point & Figure Chart properties", {}};
  ChartPageItem font;
  font.kind = ChartItemKind::Font;
  font.label = L"Point & Figure Font";
  font.description =
      L"Font used to generate the Point & Figure chart 'X' and 'O' markings, effectively controls grid size";
  font.node.Seat(r_GridPropsGlobal().r_Desc().SelectItem(L"FontPFigure"));  // declared among descendants
  // push_back copies, so an item has to be complete before it goes into its group, and a group
  // before it goes into the page.
  view.items.push_back(font);
  page.groups.push_back(view);
  ChartPageGroup scripts{L"Active Python Advisor Scripts", L"Active local and global Python Advisor scripts", {}};
  ChartPageItem local;
  local.label = L"Local Script";
  local.description = L"Local Advisor script, specific to this PFigure chart. Run via {LOCAL} button on Automation panel";
  // copies: the script paths are shown, not edited
  local.node = QevmsgField(L"Local Script", QevmsgData(m_strLocalAdvisor, hvx::kWText2));
  scripts.items.push_back(local);
  ChartPageItem global;
  global.label = L"Global Script";
  global.description =
      L"Global Advisor script, common across all PFigure charts. Run via {GLOBAL} button on Automation panel";
  global.node = QevmsgField(L"Global Script", QevmsgData(m_strGlobalAdvisor, hvx::kWText2));
  scripts.items.push_back(global);
  page.groups.push_back(scripts);
  return page;
}

void CTabViewChartPFigure::OnPFigureChartProperties() {
  charts::Guarded(L"CTabViewChartPFigure::OnPFigureChartProperties", [&] {
    // The page is built inside the callback, when the pane asks for it, so it shows the font and
    // scripts of that moment. The callback may be given no pane.
    ShowPropertiesPage([this](CZypropertiesWnd* pane) {
      if (!pane) return;
      pane->SetComboTag(L"PFigure Chart");
      ChartPage page = PropertiesPage();
      RenderChartPage(pane, nullptr, page);
    });
  });
}

int CTabViewChartPFigure::On_ZypmsgProperties(QevmsgField* item, std::uint64_t, std::int64_t) {
  if (int s = SwapToUi()) return s;
  // The font is taken over only while the properties page is shown. A change to another item, or
  // one made while it is hidden, just repaints.
  if (item && PropertiesShown() && Same(item->c_name(), L"FontPFigure")) {
    LOGFONTcrx f{};
    const QevmsgData& d = item->c_data();
    // Data shorter than a LOGFONTW are refused. Anything longer is cut to the size of the record,
    // and what a bare LOGFONTW does not cover keeps the zeros set above.
    if (hvx::IsBinaryType(d.c_type()) && d.c_size() >= sizeof(LOGFONTW)) {
      std::memcpy(&f, d.data(), std::min<std::size_t>(d.c_size(), sizeof f));
      SetFont(f);
    }
  }
  Repaint();
  return 1;
}

// --- activation and painting ---------------------------------------------------------------------------------

void CTabViewChartPFigure::OnActivateView(bool activate) {
  if (activate)
    charts::Guarded(L"CTabViewChartPFigure::OnActivateView", [&] {
      // emptied, so that their update handlers fill them with this tab's values
      TheChartsShell().SetRibbonEditText(kCmdManualSize, L"");
      TheChartsShell().SetRibbonEditText(kCmdPercentSize, L"");
    });
  CStackView::OnActivateView(activate);
}


void CTabViewChartPFigure::OnPaint(wxPaintEvent&) {
  // wx requires a paint DC in every paint handler, even when nothing is drawn, so it is made
  // outside the guarded part.
  wxPaintDC dc(this);
  charts::Guarded(L"CTabViewChartPFigure::OnDraw", [&] { PaintTab(dc, m_pfChart != nullptr); });
}

// --- recalculation -----------------------------------------------------------------------------------------

int CTabViewChartPFigure::RecalcLayout(DWORD mask, int flags) {
  // Without the pane the requests are gathered in m_pending instead of being lost, and just the
  // stack layout is done.
  if (!m_pfChart) {
    // kept until there is a pane to run them on; the panes there are still fill the tab
    m_pending |= mask | m_ownMask;
    m_ownMask = 0;
    if (m_pending & (kBitStack | kBitStackToo)) RecalcStackLayout();
    return 0;
  }
  // The gathered requests join the first call that has a pane and are cleared, so they are carried
  // over once.
  mask |= m_pending;
  m_pending = 0;
  wxBusyCursor wait;
  int result = CStackView::RecalcLayout(mask, flags);
  m_lastPasses = 0;
  if (!flags) return result;
  // A step can raise bits for another one, so the passes go on with an empty mask until none are
  // left. kMaxPasses stops steps that keep raising each other's bits.
  while (GetRecalcSummary() && m_lastPasses < kMaxPasses) {
    ++m_lastPasses;
    result = CStackView::RecalcLayout(0, flags);
  }
  // a pane fits its value axis to the columns it shows; the rows are the tab's
  if (!RowLimitsHeld()) RecalcRowLimits();
  return result;
}

// Without a price axis or a series there is nothing to hold, which counts as held. The comparison
// is exact, so the sums here have to be the ones RecalcRowLimits sets; a difference would ask for
// the rows again in each pass.
bool CTabViewChartPFigure::RowLimitsHeld() const {
  GraphForm* form = m_pfChart ? m_pfChart->GetGraphForm() : nullptr;
  GraphAxis* price = form ? form->SelectAxis(L"Price") : nullptr;
  return !price || !m_pfSeries ||
         (price->GetViewLimitMin() == m_zoom.firstRow && price->GetViewLimitMax() == m_zoom.lastRow + m_freeRows);
}

int CTabViewChartPFigure::RunOwnSteps() {
  m_ownMask &= kBitsPassKeep & ~GetNegateMask();
  // the value axis gets its length from the pane's layout: the counts follow it
  if (m_pfSeries) {
    // Compares what the counts were made from with the present label rows, axis length and client
    // width, so that a change which raised no bit is still noticed.
    GraphAxis* ax = m_pfSeries->GetMapAxisY();
    if (LabelRows() != m_freeRows || BoxLength(ax) != m_zoom.visRows * m_gridSize ||
        WholeSteps(GetClientSize().x, m_gridSize) != m_zoom.visCols)
      m_ownMask |= kBitCounts;
  }
  if (!RowLimitsHeld()) m_ownMask |= kBitRows;
  int result = 0;
  // Reads m_ownMask afresh at each call, so a bit added on the way is met later in the same pass,
  // as kBitZoom is when kBitZoomStep turns into it.
  auto due = [&](std::uint32_t bit) { return (m_ownMask & bit) != 0; };
  // The order follows what each step needs: the counts divide by the grid, the window is clamped
  // with the counts, and the rows take their limits from the window.
  if (due(kBitStack | kBitStackToo)) result |= RecalcStackLayout();
  if (due(kBitGrid)) RecalcGridSize();
  if (due(kBitCounts)) RecalcVisibleCounts();
  if (due(kBitZoomStep)) {
    m_ownMask &= ~kBitZoomStep;
    m_ownMask |= kBitZoom;
  }
  if (due(kBitZoom)) RecalcZoom();
  if (due(kBitMargins)) result |= RecalcStackMargins();
  if (due(kBitRows)) RecalcRowLimits();
  if (due(kBitHorz)) UpdateHorzScrollBar();
  m_ownMask &= kOwnStepBits;
  return result;
}

int CTabViewChartPFigure::RecalcDateLimits() {
  // Cleared before the test for a series, so that a tab without one does not keep asking for this
  // step.
  m_ownMask &= ~kBitDataLimits;
  SetBits(kBitZoom);
  if (!m_pfSeries || !m_pfChart) return 0;
  // Laid out first so that the extremes read below belong to the present columns.
  m_pfChart->RecalcLayout(0, 1);
  const int u = std::clamp(PeriodUnits(), 1, 5);
  double first = m_pfSeries->ValueXmin(), last = m_pfSeries->ValueXmax();
  double lo = m_pfSeries->ValueYmin(u), hi = m_pfSeries->ValueYmax(u);
  // A value that is not equal to itself is NaN, which counts as missing too.
  auto missing = [](double v) { return v == GDSET_MISSING || v != v; };
  // If either end is missing both become 0. An empty chart then has equal limits, which the tests
  // for curLastCol > curFirstCol elsewhere take as having no columns to show.
  if (missing(first) || missing(last)) first = last = 0;
  if (missing(lo) || missing(hi)) lo = hi = 0;
  m_unitFirstCol[u] = first;
  m_unitLastCol[u] = last;
  m_unitLo[u] = lo;
  m_unitHi[u] = hi;
  SetDataLimits(m_zoom, first, last, lo, hi);
  return 0;
}

int CTabViewChartPFigure::RecalcStackLayout() {
  // without the point-and-figure pane the stack fills the client area, legend on top
  if (!m_pfChart && m_stackTypeID.Get() != kStackFitClient) m_stackTypeID.Set(kStackFitClient);
  return CStackView::RecalcStackLayout();
}

int CTabViewChartPFigure::RecalcGridSize() {
  m_ownMask &= ~kBitGrid;
  // Forgets the measured label line, so LabelRows measures it again after a change of font or
  // resolution.
  m_labelLine = 0;
  LOGFONTcrx f = m_font.Get();
  f.lf.lfEscapement = 0;
  f.lf.lfOrientation = 0;
  const int dpi = LOGFONTcrxScreenDPI() > 0 ? LOGFONTcrxScreenDPI() : 96;
  plat::MeasureCanvas dc(dpi);
  dc.selectFont(plat::Font::fromRecord(f, dpi));
  // A box is as large as the height of a level "X" in the chart's font, which is why zooming works
  // by changing the font height.
  const unsigned grid = GridFromTextHeight(dc.measureTextGdi(L"X").height());
  if (grid != m_gridSize) {
    m_gridSize = grid;
    if (m_pfChart) m_pfChart->SetGridSize(grid);
    SetBits(0x1E02000);
  }
  // Done even when the grid did not change, because a pane added since the last call still has its
  // own bar sizes.
  for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart()) {
    GraphForm* form = c->GetGraphForm();
    if (!form) continue;
    for (auto pos = form->EnumDSeries(); pos;)
      if (auto* s = dynamic_cast<GraphDSeries*>(form->GetNextDSeries(pos))) {
        // A bar one grid wide with no gap fills exactly one column, so volume and shorts bars line
        // up with the boxes.
        s->BarSize() = grid;
        s->BarGap() = 0;
      }
    for (auto pos = form->EnumMarkups(); pos;)
      if (auto* m = dynamic_cast<GraphMarkup*>(form->GetNextMarkup(pos))) {
        m->BarSize() = grid;
        m->BarGap() = 0;
      }
    for (int pos = form->EnumAxis(); pos;)
      if (auto* period = dynamic_cast<GraphAxisPeriod*>(form->GetNextAxis(pos))) period->DaysinWeek() = 7;
  }
  return 0;
}

int CTabViewChartPFigure::RecalcVisibleCounts() {
  m_ownMask &= ~kBitCounts;
  if (!m_pfSeries) return 0;
  // the rows under the pane's labels stay free of boxes: the view runs that many rows higher
  const int freeRows = LabelRows();
  // Stored before VisibleCounts runs, because BoxLength takes m_freeRows off the axis length.
  if (freeRows != m_freeRows) {
    m_freeRows = freeRows;
    m_pfSeries->SetFreeTopRows(freeRows);
    SetBits(kBitRows);
  }
  GetZoom();
  const Zoom before = m_zoom;
  std::uint32_t bits = VisibleCounts(m_zoom, GetClientSize().x, BoxLength(m_pfSeries->GetMapAxisY()), m_gridSize);
  // With columns 40 to 100 in view and the latest at 100, a window that shrinks from 60 to 50
  // columns would end at 90. It starts at 100 - 50 = 50 instead, so 100 stays in view. A former
  // count of 1 or less means there was no real window to keep.
  if (m_zoom.visCols != before.visCols && before.visCols > 1 && m_zoom.curLastCol > m_zoom.curFirstCol &&
      m_zoom.curLastCol >= before.firstCol && m_zoom.curLastCol <= before.lastCol) {
    // a window showing the latest column keeps its right end where it was
    m_zoom.firstCol = before.lastCol - m_zoom.visCols;
    PutZoom();
    bits |= kBitsColumnMoved;
  }
  // a window of another size (resized, maximised, zoomed) fits its rows to its columns again
  if (bits) m_rowFit = RowFit::Centre;
  SetBits(bits);
  return 0;
}

// Finds the lowest and highest box in the columns in view and, if the newest column is among them,
// that column's own span. Returns false without a series or without boxes in view; lo and hi are
// of no use then.
bool CTabViewChartPFigure::VisibleBoxRows(double& lo, double& hi, std::optional<BoxSpan>& newest) const {
  newest.reset();
  if (!m_pfSeries) return false;
  lo = hi = GDSET_MISSING;
  const int unit = m_pfSeries->PeriodUnits();
  auto missing = [](double v) { return v == GDSET_MISSING || v != v; };
  const GraphDSetList& items = m_pfSeries->GetGraphDSet();
  // The newest column is sought over the whole series, before the test for the window, so that it
  // is known even when it is scrolled out of view.
  double last = GDSET_MISSING;
  for (std::size_t i = 0; i < items.GetCount(); ++i) {
    // The cast is unchecked: the series' list has to hold PFigureItem objects and nothing else.
    const auto* it = static_cast<const PFigureItem*>(items[i]);
    if (it->nPUnits != unit || missing(it->close) || missing(it->box)) continue;
    if (missing(last) || it->column > last) last = it->column;
    if (it->column < m_zoom.firstCol || it->column > m_zoom.lastCol) continue;
    if (missing(lo) || it->box < lo) lo = it->box;
    if (missing(hi) || it->box > hi) hi = it->box;
  }
  if (missing(lo) || missing(hi)) return false;
  // Needs a second pass, since the newest column is not known until the first one has ended.
  if (last >= m_zoom.firstCol && last <= m_zoom.lastCol) {
    BoxSpan span{GDSET_MISSING, GDSET_MISSING};
    for (std::size_t i = 0; i < items.GetCount(); ++i) {
      const auto* it = static_cast<const PFigureItem*>(items[i]);
      if (it->nPUnits != unit || it->column != last || missing(it->close) || missing(it->box)) continue;
      if (missing(span.lo) || it->box < span.lo) span.lo = it->box;
      if (missing(span.hi) || it->box > span.hi) span.hi = it->box;
    }
    if (!missing(span.lo)) newest = span;
  }
  return true;
}

// Gives the pixels left for boxes, in full grid steps and without the free rows. A length of 500
// with a grid of 16 holds 31 steps; less 2 free rows that is 29 * 16 = 464. A missing axis, or
// more free rows than steps, gives 0.
int CTabViewChartPFigure::BoxLength(GraphAxis* axis) const {
  const int length = axis ? axis->GetLength() : 0;
  const int boxes = WholeSteps(length, m_gridSize) - m_freeRows;
  return std::max(0, boxes) * static_cast<int>(std::max(m_gridSize, 1u));
}

int CTabViewChartPFigure::LabelRows() {
  GraphForm* form = m_pfChart ? m_pfChart->GetGraphForm() : nullptr;
  if (!form) return 0;
  // the form stacks its shown labels 4 pixels below the plot's top, one text line each
  int lines = 0;
  GraphLabel* first = nullptr;
  for (auto pos = form->EnumLabels(); pos;) {
    auto* l = dynamic_cast<GraphLabel*>(form->GetNextLabel(pos));
    if (!l || !l->IsObjectEoD()) continue;
    if (!first) first = l;
    ++lines;
  }
  if (!lines) return 0;
  // Measured once with the first shown label's font and kept until RecalcGridSize clears it.
  // Without a font a line counts as 12 pixels.
  if (!m_labelLine) {
    plat::MeasureCanvas dc(96);
    plat::Graphics gr(dc);
    const plat::FontHandle font = first->LabelFont(&dc);
    m_labelLine = font ? std::max(1, static_cast<int>(GDIp_MeasureString(gr, L"X", font).Height())) : 12;
  }
  const int grid = static_cast<int>(std::max(m_gridSize, 1u));
  // Rounds up to full rows, so a partly covered row stays free as well. Two lines of 14 need 4 +
  // 28 = 32 pixels, which is 2 rows at a grid of 16; three need 46, which is 3.
  return (4 + lines * m_labelLine + grid - 1) / grid;
}

int CTabViewChartPFigure::RecalcZoom() {
  m_ownMask &= ~kBitZoom;
  if (!m_pfSeries) return 0;
  GetZoom();
  // The wish to open at the end stays until there are real counts and limits, because the last
  // columns cannot be worked out before.
  if (m_openAtEnd && m_zoom.visCols > 1 && m_zoom.curLastCol > m_zoom.curFirstCol) {
    m_openAtEnd = false;
    SetBits(ToLastColumns(m_zoom));
    m_rowFit = RowFit::Centre;
  }
  // The columns have to be final before the rows are fitted to them. The window is clamped again
  // after the fit, as the fitted first row can lie outside the limits.
  SetBits(ClampZoom(m_zoom));
  if (m_rowFit != RowFit::None && m_zoom.visRows >= 1) {
    double lo = 0, hi = 0;
    std::optional<BoxSpan> newest;
    if (VisibleBoxRows(lo, hi, newest)) {
      SetBits(SetZoomPRangeMin(m_zoom, FittedFirstRow(m_zoom, m_rowFit, lo, hi, newest)));
      SetBits(ClampZoom(m_zoom));
    }
    // The fit is used up even if no box was in view. With no visible rows yet this is not reached,
    // and the fit waits for a later call.
    m_rowFit = RowFit::None;
  }
  PutZoom();
  // The point-and-figure pane is also given the rows, with the label rows added on top. The loop
  // below gives the panes of the stack the columns alone, and marks more work where a pane reports
  // a change.
  m_pfChart->SetZoomPeriod(m_zoom.firstCol, m_zoom.lastCol, m_zoom.firstRow, m_zoom.lastRow + m_freeRows);
  if (m_legend && m_legend->GetHandle()) m_legend->Invalidate(FALSE);
  for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart())
    if (c->SetZoomPeriod(m_zoom.firstCol, m_zoom.lastCol)) SetBits(0x40002000);
  return 0;
}

int CTabViewChartPFigure::RecalcRowLimits() {
  m_ownMask &= ~kBitRows;
  for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart()) {
    GraphForm* form = c->GetGraphForm();
    GraphAxis* price = form ? form->SelectAxis(L"Price") : nullptr;
    // Panes without a Price axis keep their own value range.
    if (!price) continue;
    price->SetViewLimitMin(m_zoom.firstRow);
    // RowLimitsHeld tests for this same sum, so the two have to change together.
    price->SetViewLimitMax(m_zoom.lastRow + m_freeRows);
    price->RecalcLayout(AXIS_RECALC_SCALE, 0);
    c->Invalidate(FALSE);
  }
  return UpdateVertScrollBar();
}

int CTabViewChartPFigure::UpdateVertScrollBar() {
  const VertBar v = VertScrollBar(m_zoom, m_stackTypeID.Get(), static_cast<int>(m_stackHeight.Get()) + GetLegendHeight(),
                                  GetClientSize().y);
  // The scroll bar calculation can answer with another stack type, which is stored so that the
  // next layout uses it.
  if (v.stackType != m_stackTypeID.Get()) m_stackTypeID.Set(v.stackType);
  if (v.shown)
    SetScrollbar(wxVERTICAL, v.pos, v.page, v.max);
  else
    SetScrollbar(wxVERTICAL, 0, 0, 0);
  // OnWheel reads this to decide whether a plain turn of the wheel scrolls the rows or the
  // columns.
  m_vertShown = v.shown;
  return 0;
}

int CTabViewChartPFigure::UpdateHorzScrollBar() {
  m_ownMask &= ~kBitHorz;
  GetZoom();
  std::uint32_t bits = 0;
  const HorzBar h = HorzScrollBar(m_zoom, bits);
  // HorzScrollBar is given m_zoom to change, so the window is stored again before anything else
  // reads the settings.
  PutZoom();
  SetBits(bits);
  if (!h.set) return 0;
  if (!h.shown) {
    SetScrollbar(wxHORIZONTAL, 0, 0, 0);
    // Reset so that the next time the bar is shown its range and page are set in full, not just
    // its position.
    m_hbar = HorzBar{};
    m_horzShown = false;
    return 0;
  }
  // Range and page are set again only if the bar was hidden or they changed. A plain scroll moves
  // just the thumb.
  if (!m_hbar.shown || m_hbar.max != h.max || m_hbar.page != h.page)
    SetScrollbar(wxHORIZONTAL, h.pos, h.page, h.max);
  else
    SetScrollPos(wxHORIZONTAL, h.pos);
  m_hbar = h;
  m_horzShown = true;
  return 0;
}

// --- scrolling ------------------------------------------------------------------------------------------------

void CTabViewChartPFigure::OnHScroll(z::HCode code, int track) {
  GetZoom();
  // No bits means the window is already at its end or the code moves nothing, so neither the
  // settings nor the screen are touched.
  const std::uint32_t bits = HScroll(m_zoom, code, track, static_cast<int>(m_zoom.firstCol));
  if (!bits) return;
  // a jump to either end fits the rows there; a step keeps the boxes in view
  m_rowFit = code == z::HCode::Left || code == z::HCode::Right ? RowFit::Centre : RowFit::InView;
  PutZoom();
  SetBits(bits);
  Repaint();
}

void CTabViewChartPFigure::OnVScroll(VCode code, int track) {
  GetZoom();
  // the bar's position as this tab set it, rows counted from the top
  const int current = std::max(0, static_cast<int>(m_zoom.totalRows - m_zoom.lastRow));
  // Unlike a scroll of the columns, this leaves m_rowFit alone, so the rows the user has chosen
  // are not fitted again.
  const std::uint32_t bits = VScroll(m_zoom, code, track, current);
  if (!bits) return;
  PutZoom();
  SetBits(bits);
  Repaint();
}

void CTabViewChartPFigure::OnMouseWheel(int delta) {
  GetZoom();
  SetBits(Wheel(m_zoom, delta));
  PutZoom();
  Repaint();
}

void CTabViewChartPFigure::OnMouseHWheel(int delta) {
  GetZoom();
  const std::uint32_t bits = HWheel(m_zoom, delta, m_horzShown);
  if (!bits) return;
  // Other columns can have their boxes at other heights, so the rows follow just far enough to
  // keep them in view.
  m_rowFit = RowFit::InView;
  PutZoom();
  SetBits(bits);
  Repaint();
}

// True means the key is used up, even when the window was at its end and nothing moved. Any other
// key goes to the stack view.
bool CTabViewChartPFigure::PreTranslateKey(int key) {
  switch (key) {
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT: OnHScroll(z::HCode::LineLeft, 0); return true;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT: OnHScroll(z::HCode::LineRight, 0); return true;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP: OnHScroll(z::HCode::PageLeft, 0); return true;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN: OnHScroll(z::HCode::PageRight, 0); return true;
    case WXK_HOME:
    case WXK_NUMPAD_HOME: OnHScroll(z::HCode::Left, 0); return true;
    case WXK_END:
    case WXK_NUMPAD_END: OnHScroll(z::HCode::Right, 0); return true;
    case WXK_UP:
    case WXK_NUMPAD_UP: OnVScroll(VCode::LineUp, 0); return true;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN: OnVScroll(VCode::LineDown, 0); return true;
    case '+':
    case '=':  // the plus key's own cap, unshifted
    case WXK_NUMPAD_ADD: ZoomGrid(1); return true;
    case '-':
    case WXK_NUMPAD_SUBTRACT: ZoomGrid(-1); return true;
    default: break;
  }
  return CStackView::PreTranslateKey(key);
}

void CTabViewChartPFigure::ZoomGrid(int steps, ChartCtrl* pane, int x) {
  charts::Guarded(L"CTabViewChartPFigure::ZoomGrid", [&] {
    if (!steps || !m_pfChart) return;
    LOGFONTcrx f = m_font.Get();
    const int height = StepFontHeight(f.lf.lfHeight, steps);
    if (height == f.lf.lfHeight) return;  // as far as it goes
    GetZoom();
    // the column that keeps its place, and its offset in pixels from the window's left
    double column = std::max(m_zoom.firstCol, m_zoom.lastCol - 1);
    // Taken with the old grid, before the font changes. With columns 40 to 100 in view and a grid
    // of 16 the column is 99 and its offset 59 * 16 = 944 pixels.
    int offset = static_cast<int>((column - m_zoom.firstCol) * m_gridSize);
    GraphForm* form = pane ? pane->GetGraphForm() : nullptr;
    GraphAxis* time = form && m_pfSeries ? m_pfSeries->GetMapAxisX() : nullptr;
    // The mouse position is used only if it lies within the time axis of a pane that belongs to
    // this tab; otherwise the last column keeps its place.
    if (time && pane->GetParent() == this && x >= time->GetOriginX() && x <= time->GetOriginX() + time->GetLength()) {
      offset = x - time->GetOriginX();
      // An offset of 100 pixels at a grid of 16 is 6.25 columns, so with 40 as the first column
      // the one under the mouse is 46.
      column = m_zoom.firstCol + std::floor(static_cast<double>(offset) / std::max(m_gridSize, 1u));
    }
    f.lf.lfHeight = height;
    SetFont(f);
    // Called directly instead of being left to the bits, because KeepUnder on the next line needs
    // the new grid size.
    RecalcGridSize();
    m_zoom.firstCol = KeepUnder(column, offset, m_gridSize);
    m_rowFit = RowFit::Centre;
    PutZoom();
    SetBits(kBitsColumnMoved | kBitCounts | kBitHorz | kBitRows);
    Repaint();
  });
}

void CTabViewChartPFigure::OnScrollWin(wxScrollWinEvent& e) {
  const wxEventType t = e.GetEventType();
  if (e.GetOrientation() == wxVERTICAL) {
    // Letting go of the thumb matches none of the tests below and so stays EndScroll.
    VCode code = VCode::EndScroll;
    if (t == wxEVT_SCROLLWIN_LINEUP) code = VCode::LineUp;
    else if (t == wxEVT_SCROLLWIN_LINEDOWN) code = VCode::LineDown;
    else if (t == wxEVT_SCROLLWIN_PAGEUP) code = VCode::PageUp;
    else if (t == wxEVT_SCROLLWIN_PAGEDOWN) code = VCode::PageDown;
    else if (t == wxEVT_SCROLLWIN_TOP) code = VCode::Top;
    else if (t == wxEVT_SCROLLWIN_BOTTOM) code = VCode::Bottom;
    else if (t == wxEVT_SCROLLWIN_THUMBTRACK) code = VCode::ThumbTrack;
    OnVScroll(code, e.GetPosition());
    return;
  }
  OnHScroll(HScrollCode(t), e.GetPosition());
}

void CTabViewChartPFigure::OnWheel(wxMouseEvent& e) {
  // Tested before Ctrl, so a turn with both keys held scrolls the columns and does not zoom.
  if (e.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || e.ShiftDown()) {
    // Shift turns the wheel into the columns' (as the wheel of a mouse without a second one)
    OnMouseHWheel(e.GetWheelRotation());
    return;
  }
  if (e.ControlDown()) {
    // Ctrl+wheel zooms about the column under the mouse; a turn away from the user enlarges
    const int notches = z::WheelNotches(m_zoomRemainder, e.GetWheelRotation());
    // m_zoomRemainder carries on from one event to the next, so turns too small for a notch zoom
    // nothing by themselves. If the event did not come from a chart pane the cast gives null, and
    // ZoomGrid keeps the last column in place.
    if (notches) ZoomGrid(notches, dynamic_cast<ChartCtrl*>(static_cast<wxObject*>(e.GetEventObject())), e.GetX());
    return;
  }
  // the wheel scrolls the rows while they scroll, else the columns (through time, as on a price
  // chart)
  if (m_vertShown)
    OnMouseWheel(e.GetWheelRotation());
  else
    OnMouseHWheel(e.GetWheelRotation());
}

void CTabViewChartPFigure::OnSize(wxSizeEvent& e) {
  charts::Guarded(L"CTabViewChartPFigure::OnSize", [&] {
    const wxSize size = e.GetSize();
    // A window without an area, or a chart without columns, has nothing to count or fit, so only
    // the stack and its margins are marked.
    if (size.x > 0 && size.y > 0 && GetSafeHwnd() && m_zoom.curLastCol > m_zoom.curFirstCol) {
      std::uint32_t bits = 0x60800000 | kBitCounts;
      m_rowFit = RowFit::Centre;
      // Compared with the size at the last event: a change of width alone marks the horizontal
      // bar, and a change of height alone marks the rows.
      if (size.x != m_lastSize.x) bits |= kBitHorz;
      if (size.y != m_lastSize.y) bits |= kBitRows;
      SetBits(bits);
    } else {
      SetBits(kBitStack | kBitMargins);
    }
    m_lastSize = size;
    Repaint();
  });
}
