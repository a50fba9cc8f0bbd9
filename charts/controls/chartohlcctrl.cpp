/*
 * Builds an open-high-low-close price chart and switches its overlays on and off. Create lays out
 * the form, axes, price series and drawing tools, then Create_SyncOverlays replays the stored
 * overlay flags as commands, so a restored chart and a menu click run through the same toggle
 * handlers. Those handlers share one pattern: give up if the price series is missing, make or find
 * the overlay by tag, show or hide it, store the new flag, then lay out and redraw.
 * CreateGridProps ties the flags to the property tree, and must have seated priceChartProps before
 * Create hands that node to the form's parts. Scripts enter through CreateEASeries, which carries
 * out the same commands and returns the resulting series.
 */
#include "charts/controls/chartohlcctrl.h"
#include "charts/model/formorder.h"

#include <cwctype>
#include <memory>

#include <wx/app.h>
#include <wx/utils.h>

#include "charts/markups/graphmarkups.h"
#include "charts/controls/chartohlcseries.h"
#include "charts/series/overlays/averages/ovl_xmannn.h"
#include "charts/series/overlays/pivots/ovl_pivot.h"
#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphshades.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/texthelpers.h"

using namespace ohlccmd;

namespace {
constexpr DWORD kLayoutMask = 0x10008100;
const wchar_t kModule[] = L"ChartOHLCCtrl::Create";

// Overlay names a script may ask for, with the command that makes each and the series' tag.
struct EAName {
  // Compared without regard to case by CreateEASeries, which stops at the first match.
  const wchar_t* name;
  UINT command;
  // Looked up when no series carries the script's own name: PIVOT-FIBO is found as PIVOTS, the one
  // series that all the pivot kinds share.
  const wchar_t* tag;
};
constexpr EAName kEANames[] = {
    {L"Kaufman", kKaufman, L"Kaufman"},
    {L"MAMA", kEhlersMAMA, L"EhlersMAMA"},
    {L"Keltner", kKeltner, L"Keltner"},
    {L"PIVOT-STANDARD", kPivotStandard, L"PIVOTS"},
    {L"PIVOT-FIBO", kPivotFibo, L"PIVOTS"},
    {L"PIVOT-DEMARK", kPivotDemark, L"PIVOTS"},
    {L"PBV", kPBV, L"PBV"},
    {L"PBS", kPBS, L"PBS"},
    {L"Donchian", kDonchian, L"Donchian"},
    {L"SAR", kSAR, L"SAR"},
    {L"BB", kBollinger, L"BB"},
    {L"Chandelier-LONG", kChandelierLong, L"Chandelier"},
    {L"Chandelier-SHORT", kChandelierShort, L"Chandelier"},
    {L"Ichimoku", kIchimoku, L"Ichimoku"},
    {L"Rainbow", kRainbow, L"Rainbow"},
    {L"Reversals-A", kReversalsA, L"Reversals-A"},
    {L"Reversals-B", kReversalsB, L"Reversals-B"},
    {L"Reversals-C", kReversalsC, L"Reversals-C"},
    {L"Harmonics-A", kHarmonicsA, L"Harmonics-A"},
    {L"Harmonics-B", kHarmonicsB, L"Harmonics-B"},
    {L"Harmonics-C", kHarmonicsC, L"Harmonics-C"},
    {L"TDemark", kTDemark, L"TDemark"},
    {L"TDMAI-A", kTDMA_A, L"TDMAI-A"},
    {L"TDMAI-B", kTDMA_B, L"TDMAI-B"},
    {L"TDMAI-C", kTDMA_C, L"TDMAI-C"},
    {L"MMA", kMMA, L"MMA"},
    {L"Volume", kVolume, L"Volume"},
    {L"ZigZag", kZigZag, L"ZigZag"},
};

// Variant bit and tag of the detector and DeMark-average commands; bit 0 for the others of a range.
struct Variant {
  std::int32_t bit;
  const wchar_t* tag;
};
// Relies on the three command ids being consecutive. The second of a range, id = a + 1, gives 2 <<
// 1 = 4 and tags[1]; an id outside the range gives bit 0 and a null tag, so callers test the bit
// before using the tag.
Variant VariantOf(UINT id, UINT a, const wchar_t* const tags[3]) {
  if (id >= a && id <= a + 2) return {std::int32_t(2) << (id - a), tags[id - a]};
  return {0, nullptr};
}
const wchar_t* const kReversalTags[3] = {L"Reversals-A", L"Reversals-B", L"Reversals-C"};
const wchar_t* const kHarmonicTags[3] = {L"Harmonics-A", L"Harmonics-B", L"Harmonics-C"};
const wchar_t* const kTDMATags[3] = {L"TDMAI-A", L"TDMAI-B", L"TDMAI-C"};

bool Bit(const Zypint32& flags, std::int32_t bit) { return (flags.Get() & bit) != 0; }

}  // namespace

// Of these maps only the sink map has an entry. Its GOBJ_PROPSCODE is the code
// OnPriceChartsProperties gives the port when it binds this chart.
BEGIN_ZYPEER_MSGMAP(ChartOHLCCtrl)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(ChartOHLCCtrl)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(ChartOHLCCtrl)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(ChartOHLCCtrl)
    ZYP_ON_SNC_FIELD(GOBJ_PROPSCODE, On_ZypmsgProperties)
END_ZYPEER_SNKMAP()

// --- construction ------------------------------------------------------------------------------------

ChartOHLCCtrl::ChartOHLCCtrl(const wchar_t* windowName)
    : ChartCtrl(L"OHLCv", windowName), pricePropsGuid(zprops::NewGuid()) {
  mainSeriesName = L"OHLCv";
}

ChartOHLCCtrl::~ChartOHLCCtrl() {
  // A manager exists only once OnMAnnnEoD has made it, so either pointer may still be null here.
  for (ChartxMAnnnMgr** mgr : {&smaMgr, &emaMgr})
    if (*mgr) {
      // The target is taken off this chart before the reference is given up, so the chart does not
      // keep a registration for a manager that may be gone.
      if ((*mgr)->IsRegistered() == this) RemoveTarget(*mgr);
      std::exchange(*mgr, nullptr)->Release();
    }
}

bool ChartOHLCCtrl::HasWindow() const { return GetHandle() != nullptr; }

// With a window the command runs later, from the event queue, and the caller must not expect its
// effect on return. Without one it has run by the time this returns.
void ChartOHLCCtrl::PostCommand(UINT id) {
  if (HasWindow()) {
    // restored and script commands come back through the window's queue, as its menus' do
    auto* ev = new wxCommandEvent(wxEVT_MENU, CommandWxId(id));
    ev->SetEventObject(this);
    // wxQueueEvent takes ownership of the event, so it is neither deleted nor touched after this.
    wxQueueEvent(this, ev);
  } else {
    OnChartCommand(id);
  }
}

int ChartOHLCCtrl::Create(long style, const RECT& rect, wxWindow* parent, int id) {
  if (!ChartCtrl::Create(L"ChartOHLCvCtrl_CLASSNAME", L"ChartOHLCCtrl", style, rect, parent, id, nullptr) &&
      !IsScanning())
    Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", kModule)->Message(L"The window could not be made")->Cancel(true);
  chartProps.r_Attr().DeclareItem(L"RefHeight", QevmsgData(std::int32_t(300)), 0);
  if (GetHandle())
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
      const wxPoint p = e.GetPosition();
      // wxWidgets reports the default position when the menu was asked for from the keyboard; the
      // second argument passes that on, as the point then means nothing.
      OnContextMenuAt(CPoint(p.x, p.y), p == wxDefaultPosition);
    });
  // Stands in for the client area while scanning or when there is no window to measure.
  CRect rc(0, 0, 800, 250);
  if (!IsScanning() && GetHandle()) {
    const wxSize sz = GetClientSize();
    rc = CRect(0, 0, sz.x, sz.y);
  }
  Zypevent_Guard(kModule, [&] {
    auto* f = new GraphForm(L"OHLCv", rc);
    f->m_ePUnits = static_cast<EPUnits>(periodUnit);
    AttachForm(f);
    form->CreateGridProps(this, priceChartProps);
    form->SetStyle(0x200, 0);

    // The axes go on first because the series, shades, tools and curves below are attached by the
    // axis names Period, Price and Volume.
    auto* period = new GraphAxisPeriod(L"Period", 7);
    period->SetStyle(0x20, 0);
    period->SetAnnotations(3, 0);
    form->AttachAxis(period, GS_BOTTOM, 0);
    form->AttachAxis(new GraphAxis(L"Top"), GS_TOP, 0);
    if (GraphAxis* top = form->SelectAxis(L"Top")) top->SetStyle(0, 0x3020);
    auto* price = new GraphAxisLog10(L"Price", 1);
    price->SetTitle(L"Price");
    price->SetStyle(0x20, 0);
    price->SetAnnotations(0x201, 0);
    price->NSDigitsMin() = 2;
    form->AttachAxis(price, GS_LEFT, 0);
    auto* volume = new GraphAxisLinear(L"Volume", 1);
    volume->SetTitle(L"Volume");
    volume->SetStyle(0x3020, 0);
    volume->SetAnnotations(0x3000000, 0);
    volume->NSDigitsMin() = 0;
    volume->SetPercentEffective(25);
    form->AttachAxis(volume, GS_RIGHT, 0);
    // The volume axis starts hidden; OnVolume shows and hides it together with the volume series.
    volume->ObjectEoD(0);

    auto* series = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
    series->CreateGridProps(this, priceChartProps);
    // The overlay handlers do nothing until a series tagged OHLCv is on the form, so this has to
    // come before the overlays are restored.
    AttachDSeries(series, L"Period", L"Price");
    mainSeries = series;
    // Gives up the reference held since new, now that the series is attached. The shades, tools
    // and curves below follow the same create, attach, release order.
    series->Release();

    EoDShades(1, L"Period", L"Price");
    SinkRegister(ownSink, CSTK_RELEASE);
    auto* shades = new GraphFormShades(L"Shades", false);
    form->AttachShades(shades, L"Period", L"Price");
    shades->Release();
    auto* dtools = new GraphFormDTools(L"DTools");
    dtools->CreateGridProps(this, priceChartProps);
    form->AttachDTools(dtools, L"Period", L"Price");
    dtools->Release();
    auto* htools = new GraphFormHTools(L"HTools");
    htools->CreateGridProps(this, priceChartProps);
    form->AttachHTools(htools, L"Period", L"Price");
    htools->Release();
    auto* dcurves = new GraphFormDCurves(L"DCurves");
    dcurves->CreateGridProps(this, priceChartProps);
    form->AttachDCurves(dcurves, L"Period", L"Price");
    dcurves->Release();
    // Only queues commands, so the overlays themselves appear after Create has returned and the
    // event loop runs.
    Create_SyncOverlays();
    Create_Markups(this, priceChartProps, L"Period", L"Price", mainSeries);
  });
  return 1;
}

// Turns stored flags back into overlays. The handlers toggle, so each set flag is cleared before
// its command is posted; left set, the command would switch the overlay off. With pivotsFlags at
// 0x6, the bits 0x2 and 0x4 are cleared and two commands posted, whose handlers flip them back to
// 0x6 one after the other.
void ChartOHLCCtrl::Create_SyncOverlays() {
  // Without a window the flags stay as they were stored and no overlay is made.
  if (!HasWindow()) return;
  auto single = [this](Zypint32& flag, UINT id) {
    if (!flag.Get()) return;
    flag = 0;
    PostCommand(id);
  };
  // Clears just the one bit, so the other variants kept in the same flags still hold their stored
  // state when their turn comes.
  auto bits = [this](Zypint32& flags, std::int32_t bit, UINT id) {
    if (!(flags.Get() & bit)) return;
    flags = flags.Get() & ~bit;
    PostCommand(id);
  };
  single(bollingerBandsFlag, kBollinger);
  bits(chandelierExitFlags, 0x1, kChandelierLong);
  bits(chandelierExitFlags, 0x2, kChandelierShort);
  single(ichimokuCloudFlag, kIchimoku);
  single(kaufmanFlag, kKaufman);
  single(ehlersMAMAFlag, kEhlersMAMA);
  single(keltnerFlag, kKeltner);
  single(parabolicSARFlag, kSAR);
  bits(pivotsFlags, 0x2, kPivotStandard);
  bits(pivotsFlags, 0x4, kPivotFibo);
  bits(pivotsFlags, 0x8, kPivotDemark);
  single(pbvFlag, kPBV);
  single(pbsFlag, kPBS);
  single(donchianFlag, kDonchian);
  single(rainbowFlag, kRainbow);
  // Both managers are made on every Create; the handler turns the flag back, so a hidden one
  // comes back hidden.
  smaMgrFlag = smaMgrFlag.Get() == 0 ? 1 : 0;
  // A stored 1 becomes 0 here, and the handler then shows the manager and writes 1; a stored 0
  // becomes 1, and the handler makes the manager, hides it and writes 0.
  PostCommand(kSMAEoD);
  emaMgrFlag = emaMgrFlag.Get() == 0 ? 1 : 0;
  PostCommand(kEMAEoD);
  single(mmaFlag, kMMA);
  bits(reversalsFlags, 0x2, kReversalsA);
  bits(reversalsFlags, 0x4, kReversalsB);
  bits(reversalsFlags, 0x8, kReversalsC);
  bits(harmonicsFlags, 0x2, kHarmonicsA);
  bits(harmonicsFlags, 0x4, kHarmonicsB);
  bits(harmonicsFlags, 0x8, kHarmonicsC);
  single(tdemarkFlag, kTDemark);
  bits(tdmaFlags, 0x2, kTDMA_A);
  bits(tdmaFlags, 0x4, kTDMA_B);
  bits(tdmaFlags, 0x8, kTDMA_C);
  single(volumeFlag, kVolume);
  single(zigZagFlag, kZigZag);
}

// --- properties --------------------------------------------------------------------------------------

void ChartOHLCCtrl::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // Seated once; a later call keeps the node already in use and declares the items below it again.
  if (!priceChartProps.IsField()) priceChartProps.Seat(node.DeclareItem(GetUniqueTag().c_str(), QevmsgData(L"OHLCv", hvx::kWText2), 1));
  QevmsgField& n = priceChartProps;
  // Declares the item with the member's present value and binds the member to it, so the flag the
  // handlers read and write is the one in the property tree.
  auto flag = [&n](Zypint32& holder, const wchar_t* name) { holder.Bind(n.DeclareItem(name, holder.c_data())); };
  // Renamed before the new name is declared, so that an item stored under the old name is the one
  // taken up instead of a fresh one.
  QevmsgRefactor_Rename(n.r_Desc(), L"SMAnnn", L"DSeriesMgrSMA");
  smaMgrProps.Seat(n.DeclareItem(L"DSeriesMgrSMA", smaMgrFlag.c_data()));
  QevmsgRefactor_Rename(n.r_Desc(), L"EMAnnn", L"DSeriesMgrEMA");
  emaMgrProps.Seat(n.DeclareItem(L"DSeriesMgrEMA", emaMgrFlag.c_data()));
  flag(kaufmanFlag, L"Kaufman");
  flag(ehlersMAMAFlag, L"EhlersMAMA");
  flag(keltnerFlag, L"Keltner");
  flag(pivotsFlags, L"PIVOTS");
  n.Delete(L"PricebyVolume");
  flag(pbvFlag, L"DSeriesPBV");
  n.Delete(L"PricebyShorts");
  flag(pbsFlag, L"DSeriesPBS");
  flag(donchianFlag, L"Donchian");
  flag(parabolicSARFlag, L"ParabolicSAR");
  flag(bollingerBandsFlag, L"BollingerBands");
  flag(chandelierExitFlags, L"ChandelierExit");
  flag(ichimokuCloudFlag, L"IchimokuCloud");
  flag(rainbowFlag, L"Rainbow");
  n.Delete(L"SMAnnnEoD");
  // The manager's on/off state is the value of its own node, not of a child item, so this comes
  // after the node has been seated.
  smaMgrFlag.Bind(smaMgrProps);
  n.Delete(L"EMAnnnEoD");
  emaMgrFlag.Bind(emaMgrProps);
  flag(reversalsFlags, L"Reversals");
  flag(harmonicsFlags, L"Harmonics");
  flag(tdemarkFlag, L"TDemark");
  flag(tdmaFlags, L"TDMA");
  flag(mmaFlag, L"MMA");
  flag(volumeFlag, L"Volume");
  flag(zigZagFlag, L"ZigZag");
  // The base class gets the chart's own node instead of the caller's, which puts its properties
  // beneath the same item.
  ChartCtrl::CreateGridProps(parent, priceChartProps);
  DeclareRefURLs();
}

// Fills in the reference addresses without overwriting one the user has set.
void ChartOHLCCtrl::DeclareRefURLs() {
  QevmsgField urls = priceChartProps.r_Attr().DeclareItem(L"RefURLs");
  const struct {
    const wchar_t* name;
    const wchar_t* address;
  } defaults[] = {{L"HomePage", L"https://en.wikipedia.org/wiki/Open-high-low-close_chart"},
                  {L"Blog1", L"https://hotcopper.com.au/asx/<stockcode>"},
                  {L"Blog2", L""}};
  for (const auto& d : defaults) {
    QevmsgField item = urls.DeclareItem(d.name, QevmsgData(d.address, hvx::kWText2));
    // Declaring an item does not replace what it already holds, so the default is written again
    // when the value is blank or not text. Blanking an address therefore brings its default back
    // the next time the properties are created.
    if (!item.c_data().IsText() || !*item.c_wstr()) item.SetData(QevmsgData(d.address, hvx::kWText2));
  }
}

// The web reference group must stay first: LatchWithZypropsWnd takes only the front group from
// this page and has the stack's groups added separately.
ChartPage ChartOHLCCtrl::PagePrice() {
  ChartPage page;
  page.groups.push_back({L"External (OHLCvs) Web References",
                         L"Open-High-Low-Close (OHLCvs) Volume-Shorts Chart community reference URL's",
                         {}});
  ChartPage stack = PageOHLCvStack();
  for (ChartPageGroup& g : stack.groups) page.groups.push_back(std::move(g));
  return page;
}

CMFCPropertyGridProperty* ChartOHLCCtrl::LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  // Recorded before the pane is checked, so the page name is set even when there is no pane to
  // draw on.
  m_shownPage = L"OHLCvs Chart";
  if (!pane) return nullptr;
  pane->SetComboTag(m_shownPage.c_str());
  ChartPage page;
  page.groups.push_back(PagePrice().groups.front());
  CMFCPropertyGridProperty* web = RenderChartPage(pane, parent, page);
  LatchWithZypropsWnd_OHLCvStack(pane, parent);
  return web;
}

void ChartOHLCCtrl::OnPriceChartsProperties() {
  ChartPropsPort& port = PropsPort();
  if (!form || !port.Available()) return;
  // Bound with the guid and code that On_ZypmsgProperties later checks, so edits made on the page
  // find their way back to this chart.
  port.Bind(this, pricePropsGuid, GOBJ_PROPSCODE);
  LatchWithZypropsWnd(port.Pane(), nullptr);
  port.ExpandAll();
}

// Forgets the page name even when the port is unavailable; only the unbinding needs the port.
void ChartOHLCCtrl::ClearPane() {
  ChartPropsPort& port = PropsPort();
  m_shownPage.clear();
  if (port.Available()) port.Bind(nullptr, GUID{}, 0);
}

int ChartOHLCCtrl::On_ZypmsgProperties(QevmsgField* tree, std::uint64_t w, std::int64_t l) {
  // A nonzero result is the answer for the whole call, and nothing below runs.
  if (const int swapped = SwapToUi()) return swapped;
  ChartPropsPort& port = PropsPort();
  if (!port.Available()) return 0;
  // An edit goes to the owner of the page on show: the price page first, then the page of the
  // context object, and failing both to GraphObject.
  if (port.Shows(this, pricePropsGuid)) {
    if (!tree) return 1;
    if (plat::iequals(tree->c_name(), L"?Whatever?")) {
      InvalidateChartWnd();
      return 1;
    }
    // The chart is offered the change first, then the form; the first to accept it ends the
    // search. The price series sees only what both have declined, and its result is what the
    // caller gets.
    if (UpdateGridProps(*tree, 1) || (form && form->UpdateGridProps(*tree, 1))) {
      InvalidateChartWnd();
      return 1;
    }
    GraphDSeries* price = PriceSeries();
    const int r = price ? price->UpdateGridProps(*tree, 1) : 0;
    InvalidateChartWnd();
    return r;
  }
  if (contextObject && port.Shows(this, contextObject->r_PropsConfig().m_guid)) {
    if (tree) contextObject->UpdateGridProps(*tree, 1);
    OnLabelContextProperties();
    InvalidateChartWnd();
    return 1;
  }
  return GraphObject::On_ZypmsgProperties(tree, w, l);
}

// --- period and zoom ---------------------------------------------------------------------------------

int ChartOHLCCtrl::SetZoomPeriod(double from, double to) {
  // PBV and PBS are marked for recalculation before the base class applies the new range, so any
  // layout it sets off already finds them out of date. The other series are not marked here.
  for (const wchar_t* tag : {L"PBV", L"PBS"})
    if (GraphDSeries* s = Series(tag)) s->SetRecalcMask(2, 0);
  return ChartCtrl::SetZoomPeriod(from, to);
}

std::uint32_t& ChartOHLCCtrl::SetPUnits(std::uint32_t unit) {
  for (const wchar_t* tag : {L"PBV", L"PBS"})
    if (GraphDSeries* s = Series(tag)) s->SetRecalcMask(2, 0);
  return ChartCtrl::SetPUnits(unit);
}

// --- series ------------------------------------------------------------------------------------------

GraphDSeries* ChartOHLCCtrl::Series(const wchar_t* tag) const {
  // Null when there is no form, no series with that tag, or the object found is not a
  // GraphDSeries, so callers can use one null test for all three.
  return form ? dynamic_cast<GraphDSeries*>(form->SelectDSeries(tag)) : nullptr;
}

// Also the handlers' precondition: a non-null result proves that form is set, which is why they
// use form afterwards without a test.
GraphDSeries* ChartOHLCCtrl::PriceSeries() const { return Series(L"OHLCv"); }

// Takes over the reference that came with new and gives it up once the form has the series, so the
// returned pointer is borrowed and must not be released. The form has to exist already.
GraphDSeries* ChartOHLCCtrl::AddOverlay(GraphDSeries* s) {
  s->SetasOverlay(1);
  s->CreateGridProps(this, priceChartProps);
  form->AttachDSeries(s, L"Period", L"Price");
  s->Release();
  return s;
}

// --- toggles -----------------------------------------------------------------------------------------

void ChartOHLCCtrl::ToggleSwitch(Zypint32& flag, const wchar_t* tag, const Maker& make, bool late) {
  // Leaves before the flag is touched, so a command that cannot be carried out does not change the
  // stored state.
  if (!PriceSeries()) return;
  // The state before the toggle: 0 means this call switches on. A flag that is on without a series
  // just goes back to 0, and make is not called.
  const int a = flag.Get();
  GraphDSeries* s = Series(tag);
  if (s) {
    // With late set, the series is shown or hidden only after the chart's layout has been
    // recalculated, further down.
    if (!late) s->ObjectEoD(a == 0);
  } else if (a == 0) {
    s = AddOverlay(make());
    if (!late) s->ObjectEoD(1);
  }
  flag = a == 0 ? 1 : 0;
  RecalcLayout(kLayoutMask, 1);
  if (late && s) s->ObjectEoD(a == 0);
  // A hidden series is not recalculated; it gets its turn when it is next switched on.
  if (s && s->IsObjectEoD()) s->RecalcLayout(2, 1);
  InvalidateChartWnd();
}

// Long and short share one series, with a bit each. From 0x1, the short command gives 0x3 and both
// are drawn; the long command then leaves 0x2. An id that is neither gives bit 0, which changes
// nothing in the flags.
void ChartOHLCCtrl::OnChandelierExit(UINT id) {
  if (!PriceSeries()) return;
  const std::int32_t bit = id == kChandelierLong ? 0x1 : id == kChandelierShort ? 0x2 : 0;
  const std::int32_t flags = chandelierExitFlags.Get() ^ bit;
  chandelierExitFlags = flags;
  GraphDSeries* s = Series(L"Chandelier");
  // With nothing to show and no series to hide, none is created just to be hidden.
  if (!s && flags == 0) {
    RecalcLayout(kLayoutMask, 1);
    InvalidateChartWnd();
    return;
  }
  if (!s) s = AddOverlay(new GraphDSeriesChandelier(L"Chandelier", flags, flags));
  // The whole mask serves as the on value: any bit set shows the series, and 0 hides it.
  s->ObjectEoD(flags);
  s->SetDrawStyle(flags);
  s->SetCalcType(flags);
  // The calculation type has just changed, so the earlier results no longer fit and the series is
  // marked before the layout pass.
  s->SetRecalcMask(2, 0);
  RecalcLayout(kLayoutMask, 1);
  if (flags) s->RecalcLayout(2, 1);
  InvalidateChartWnd();
}

// The three pivot kinds share the PIVOTS series. With standard on (0x2), the DeMark command adds
// 0x8 and the series is set to 0xA; it is hidden only when the last bit goes.
void ChartOHLCCtrl::OnPivotPoints(UINT id) {
  if (!PriceSeries()) return;
  const std::int32_t bit = id == kPivotStandard ? 0x2 : id == kPivotFibo ? 0x4 : id == kPivotDemark ? 0x8 : 0;
  const std::int32_t flags = pivotsFlags.Get() ^ bit;
  GraphDSeries* s = Series(L"PIVOTS");
  // Built with the new bit alone, but the lines below give it the full mask before it is laid out.
  if (!s && flags) s = AddOverlay(new GraphDSeriesPIVOT(L"PIVOTS", bit));
  if (s) {
    s->SetDrawStyle(flags);
    s->SetCalcType(flags);
    s->ObjectEoD(flags);
  }
  pivotsFlags = flags;
  RecalcLayout(kLayoutMask, 1);
  if (s && flags) s->RecalcLayout(2, 1);
  InvalidateChartWnd();
}

// Each variant has a series of its own, but they share one set of flags. With 0x2 stored, variant
// C gives 0xA, and only C's series is touched.
void ChartOHLCCtrl::OnDetector(UINT id, bool harmonics) {
  if (!PriceSeries()) return;
  const Variant v = harmonics ? VariantOf(id, kHarmonicsA, kHarmonicTags) : VariantOf(id, kReversalsA, kReversalTags);
  if (!v.bit) return;
  // Created only in a GUI application. It lives until the function returns, so the busy cursor
  // covers the layout passes as well as the making of the series.
  std::unique_ptr<wxBusyCursor> wait;
  if (wxAppConsole::GetInstance() && wxAppConsole::GetInstance()->IsGUI()) wait = std::make_unique<wxBusyCursor>();
  Zypint32& flag = harmonics ? harmonicsFlags : reversalsFlags;
  const std::int32_t flags = flag.Get() ^ v.bit;
  GraphDSeries* s = Series(v.tag);
  if (!s)
    s = AddOverlay(harmonics ? static_cast<GraphDSeries*>(new GraphDSeriesHarmonics(v.tag, 8))
                             : static_cast<GraphDSeries*>(new GraphDSeriesReversals(v.tag, 8)));
  s->ObjectEoD(flags & v.bit);
  flag = flags;
  RecalcLayout(kLayoutMask, 1);
  if (flags & v.bit) s->RecalcLayout(2, 1);
  InvalidateChartWnd();
}

// Whether to show or hide is read from the series, not from the flag, and a new series is always
// switched on. Flipping the bit keeps the two in step only if they agreed before, which is why
// Create_SyncOverlays clears the bit before posting.
void ChartOHLCCtrl::OnTDemarkAverages(UINT id) {
  if (!PriceSeries()) return;
  if (id == kTDMA_EoD) {
    OnTDemarkAveragesAll();
    return;
  }
  const Variant v = VariantOf(id, kTDMA_A, kTDMATags);
  if (!v.bit) return;
  GraphDSeries* s = Series(v.tag);
  bool on = true;
  if (s)
    on = s->IsObjectEoD() == 0;
  else
    s = AddOverlay(new GraphDSeriesTDMA(v.tag, 1));
  s->ObjectEoD(on ? 1 : 0);
  tdmaFlags = tdmaFlags.Get() ^ v.bit;
  RecalcLayout(kLayoutMask, 1);
  if (on) s->RecalcLayout(2, 1);
  InvalidateChartWnd();
}

// Built from what the series report, not from tdmaFlags; an average that has not been made yet
// counts as hidden.
std::int32_t ChartOHLCCtrl::ShownTDemarkAverages() const {
  std::int32_t shown = 0;
  for (UINT id = kTDMA_A; id <= kTDMA_C; ++id) {
    const Variant v = VariantOf(id, kTDMA_A, kTDMATags);
    if (GraphDSeries* s = Series(v.tag); s && s->IsObjectEoD()) shown |= v.bit;
  }
  return shown;
}

// The popup's "TDMA" entry switches the DeMark averages as one overlay: off hides those shown,
// on brings back those it hid (the first average when none were).
void ChartOHLCCtrl::OnTDemarkAveragesAll() {
  const std::int32_t shown = ShownTDemarkAverages();
  // Must be worked out before tdmaHidden is overwritten. With 0x6 shown, toggle is 0x6, both go
  // off and 0x6 is remembered; the next call finds nothing shown and toggles the same 0x6 back on.
  const std::int32_t toggle = shown ? shown : tdmaHidden ? tdmaHidden : 0x2;
  tdmaHidden = shown;
  for (UINT id = kTDMA_A; id <= kTDMA_C; ++id)
    if (toggle & VariantOf(id, kTDMA_A, kTDMATags).bit) OnTDemarkAverages(id);
}

void ChartOHLCCtrl::OnVolume() {
  if (!PriceSeries()) return;
  const int a = volumeFlag.Get();
  GraphDSeries* s = Series(L"Volume");
  if (s) {
    s->ObjectEoD(a == 0);
  } else if (a == 0) {
    // Attached here and not through AddOverlay, because that helper ties the series to the Price
    // axis.
    s = new GraphDSeriesVolume(L"Volume", 2, nullptr);
    s->SetasOverlay(1);
    s->CreateGridProps(this, priceChartProps);
    AttachDSeries(s, L"Period", L"Volume");
    s->Release();
    s->ObjectEoD(1);
  }
  // The axis follows the series, so the scale does not remain when the volume is hidden.
  if (GraphAxis* axis = form->SelectAxis(L"Volume")) axis->ObjectEoD(a == 0);
  if (s) s->RecalcLayout(2, 1);
  volumeFlag = a == 0 ? 1 : 0;
  RecalcLayout(kLayoutMask, 1);
  form->RecalcLayout(0x400, 1);
  InvalidateChartWnd();
}

void ChartOHLCCtrl::OnMAnnnEoD(int kind) {
  GraphDSeries* price = PriceSeries();
  if (!price) return;
  Zypint32& flag = kind == 1 ? smaMgrFlag : emaMgrFlag;
  // A reference to the member, so the manager made below is stored in the chart and found again by
  // later calls.
  ChartxMAnnnMgr*& mgr = kind == 1 ? smaMgr : emaMgr;
  const int a = flag.Get();
  // The manager is made on the first call and kept from then on; later calls only show or hide it.
  if (!mgr) {
    priceChartProps.Delete(L"DSeriesMAnnn");
    mgr = new ChartxMAnnnMgr(form, kind == 1 ? MANNN_SIMPLE : MANNN_EXPONENTIAL);
    mgr->SetOwner(price, this);
    mgr->CreateGridProps(this, priceChartProps);
    RegisterTarget(mgr, kFormChildOrder);
    // Runs even when the manager is about to be hidden, so its averages are there when it is shown
    // later.
    if (kind == 1)
      mgr->RecreateSMAaverages();
    else
      mgr->RecreateEMAaverages();
  }
  mgr->ObjectEoD(a == 0);
  flag = a == 0 ? 1 : 0;
  RecalcLayout(kLayoutMask, 1);
  InvalidateChartWnd();
}

void ChartOHLCCtrl::OnOverlayChartsMAnnnMgr(UINT id) {
  // Ids 33299 to 33379 go to the simple averages and 33401 to 33479 to the exponential ones; one
  // in the gap, such as 33390, is ignored, as is any id whose manager has not been made.
  ChartxMAnnnMgr* mgr = id >= 33299 && id <= 33379 ? smaMgr : id >= 33401 && id <= 33479 ? emaMgr : nullptr;
  if (mgr) mgr->OnDSeriesRange(id);
}

// Removes the overlay under the context menu by posting its toggle command, so a row counts only
// while its overlay is on.
void ChartOHLCCtrl::OnDropOverlay() {
  if (!contextObject) return;
  const std::wstring name = contextObject->GetUniqueTag();
  // These names are matched against the context object's tag and differ in places from the script
  // names: KAMA here is the overlay that kEANames calls Kaufman.
  const struct {
    const wchar_t* name;
    bool on;
    UINT command;
  } rows[] = {
      {L"BB", bollingerBandsFlag.Get() != 0, kBollinger},
      {L"Chandelier-Long", Bit(chandelierExitFlags, 0x1), kChandelierLong},
      {L"Chandelier-Short", Bit(chandelierExitFlags, 0x2), kChandelierShort},
      {L"Ichimoku", ichimokuCloudFlag.Get() != 0, kIchimoku},
      {L"KAMA", kaufmanFlag.Get() != 0, kKaufman},
      {L"MAMA", ehlersMAMAFlag.Get() != 0, kEhlersMAMA},
      {L"Keltner", keltnerFlag.Get() != 0, kKeltner},
      {L"SAR", parabolicSARFlag.Get() != 0, kSAR},
      {L"PIVOT-Standard", Bit(pivotsFlags, 0x2), kPivotStandard},
      {L"PIVOT-Fibo", Bit(pivotsFlags, 0x4), kPivotFibo},
      {L"PIVOT-Demark", Bit(pivotsFlags, 0x8), kPivotDemark},
      {L"Donchian", donchianFlag.Get() != 0, kDonchian},
      {L"PBV", pbvFlag.Get() != 0, kPBV},
      {L"PBS", pbsFlag.Get() != 0, kPBS},
      {L"Rainbow", rainbowFlag.Get() != 0, kRainbow},
      {L"SMAnnn", smaMgrFlag.Get() != 0, kSMAEoD},
      // Only a shown manager is dropped: posting regardless would show a hidden one.
      {L"EMAnnn", emaMgrFlag.Get() != 0, kEMAEoD},
      {L"MMA", mmaFlag.Get() != 0, kMMA},
      {L"Reversals-A", Bit(reversalsFlags, 0x2), kReversalsA},
      {L"Reversals-B", Bit(reversalsFlags, 0x4), kReversalsB},
      {L"Reversals-C", Bit(reversalsFlags, 0x8), kReversalsC},
      {L"Harmonics-A", Bit(harmonicsFlags, 0x2), kHarmonicsA},
      {L"Harmonics-B", Bit(harmonicsFlags, 0x4), kHarmonicsB},
      {L"Harmonics-C", Bit(harmonicsFlags, 0x8), kHarmonicsC},
      {L"TDemark", tdemarkFlag.Get() != 0, kTDemark},
      {L"Volume", volumeFlag.Get() != 0, kVolume},
      {L"ZigZag", zigZagFlag.Get() != 0, kZigZag},
  };
  for (const auto& r : rows)
    if (plat::iequals(name, r.name) && r.on) {
      PostCommand(r.command);
      return;
    }
}

// --- scripts -----------------------------------------------------------------------------------------

GraphDSeries* ChartOHLCCtrl::CreateEASeries(const wchar_t* name) {
  if (!name || !form) return nullptr;
  // A series already on the form under this exact name is returned as it is, without the command
  // or the locks below.
  if (GraphDSeries* s = Series(name)) return s;
  const EAName* hit = nullptr;
  for (const EAName& e : kEANames)
    if (plat::iequals(name, e.name)) {
      hit = &e;
      break;
    }
  if (!hit) {
    const CString text(name);
    // Moving averages are not in the table because period and unit are part of the name; the
    // parser behind these calls checks both.
    if (CString_Wildcard(text, L"SMA#*", 0)) return PYCB_CreateDSeriesSMA(name);
    if (CString_Wildcard(text, L"EMA#*", 0)) return PYCB_CreateDSeriesEMA(name);
    const bool price = std::wstring(name) == L"OHLCvs" || std::wstring(name) == L"OHLCv";
    return ChartCtrl::CreateEASeries(price ? L"Price" : name);
  }
  // Carried out here and now, so the series is there to be found at once; an overlay already on
  // (its item checked) is left on rather than toggled off.
  ChartCmdState state(hit->command);
  OnUpdateChartCommand(state);
  if (!state.check) OnChartCommand(hit->command);
  GraphDSeries* s = Series(name);
  // The shared and differently tagged overlays are found here: asking for MAMA finds no series of
  // that name, then finds EhlersMAMA.
  if (!s) s = Series(hit->tag);
  if (s) s->SetEALocks(0x300, 0);
  return s;
}

GraphDSeries* ChartOHLCCtrl::PYCB_CreateDSeriesMA(int kind, const wchar_t* name) {
  const wchar_t* module = kind == 1 ? L"ChartOHLCCtrl::PYCB_CreateDSeriesSMA" : L"ChartOHLCCtrl::PYCB_CreateDSeriesEMA";
  const std::wstring text = name ? name : L"";
  // "SMA" (or "EMA"), the period, a unit letter.
  int period = 0, unit = 0;
  // Starts past the three-letter prefix. For "SMA50d" the digits give 50 and i stops at 5, the
  // last character, which is read as the unit.
  std::size_t i = 3;
  if (text.size() >= 3 && plat::iequals(text.substr(0, 3), kind == 1 ? L"SMA" : L"EMA")) {
    // The loop stops once the value reaches 100000, so it cannot pass 999999 and a long run of
    // digits cannot overflow; such a value is then refused by the range check.
    long value = 0;
    while (i < text.size() && std::iswdigit(text[i]) && value < 100000) value = value * 10 + (text[i++] - L'0');
    period = static_cast<int>(value);
    // Exactly one character must be left. "SMA50" and "SMA50dd" both keep unit 0 and are refused
    // below.
    if (i + 1 == text.size()) unit = GraphLabelxMAnnn::UnitOfLetter(plat::fold_case(text[i]));  // scripts: either case
  }
  // A name without the right prefix keeps period 0 and is caught here too.
  if (period < 2 || period > 999)
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"%s", module)
        ->Message(L"%s", kind == 1 ? L"SMAperiods out of range 2-999" : L"EMAperiods out of range 2-999")
        ->Throw(true);
  if (unit < 1 || unit > 5)
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"%s", module)
        ->Message(L"Period units out of range 1-5 or [y|q|m|w|d]")
        ->Throw(true);
  // The handler is a toggle, so it is called only while the flag is off; otherwise asking for a
  // second average would hide the first.
  if ((kind == 1 ? smaMgrFlag : emaMgrFlag).Get() == 0) OnMAnnnEoD(kind);
  ChartxMAnnnMgr* mgr = kind == 1 ? smaMgr : emaMgr;
  // Null when no manager could be made, as when the price series is missing.
  return mgr ? mgr->PYCB_DSeriesMAnnnFactory(period, unit) : nullptr;
}

// --- update handlers ---------------------------------------------------------------------------------

void ChartOHLCCtrl::UpdateSwitch(ChartCmdUI& ui, const Zypint32& flag, const wchar_t* tag) {
  ui.Enable(PriceSeries() != nullptr);
  // Overrides the line above: an overlay that exists but is locked has its item disabled even
  // though the price series is there.
  if (GraphDSeries* s = Series(tag)) ui.Enable(s->IsLocked(0x380) == 0);
  if (flag.Get()) ui.SetCheck(1);
}
