/*
 * Implements a chart pane as window, chain link and message target at once. Notices from the stack
 * and from tool drivers arrive through the sink map. The handlers store what they carry, keep the
 * sink fields registered through MoveRegistration, hand cursors and limits to the attached form
 * and then redraw or call Invalidate. Handlers that touch the display first call SwapToUi and
 * return its result if it is not zero. Create has to run before stack notices can arrive, since it
 * looks up the stack's sink and registers for its codes. A scanning pane goes through the same
 * steps without a window, so code that needs a handle checks for one.
 */
#include "charts/controls/chartctrl.h"

#include <utility>

#include <cstring>

#include "charts/markups/graphmarkups.h"
#include "charts/model/axis.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphshades.h"
#include "charts/series/base/graphdseries.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "platform/sinkpump.h"
#include "platform/sync.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/wndbcast.h"

namespace {

// As a signed short 0xFF81 is -127, the order under which the form is registered as a target of
// the pane.
constexpr short kFormOrder = static_cast<short>(0xFF81);

// The structure is zeroed first, so fields not set here stay 0; the pen is fully opaque until a
// caller lowers the opacity.
LOGPENcrx SolidPen(int width, COLORREF c) {
  LOGPENcrx p{};
  p.lp.lopnStyle = 0;
  p.lp.lopnWidth.x = width;
  p.lp.lopnColor = c;
  p.opacity = 255;
  return p;
}

// Height and point size are passed separately and have to agree with the fixed 96 dpi: 8 points go
// with about 11 pixels of glyph size, and the callers choose the logical height themselves.
LOGFONTcrx ArialFont(int height, int points, int charset, int pitch) {
  LOGFONTcrx f{};
  f.lf.lfHeight = height;
  f.lf.lfWeight = 400;
  f.lf.lfCharSet = static_cast<decltype(f.lf.lfCharSet)>(charset);
  f.lf.lfOutPrecision = 7;
  f.lf.lfPitchAndFamily = static_cast<decltype(f.lf.lfPitchAndFamily)>(pitch);
  const char16_t face[] = u"Arial";
  std::copy(std::begin(face), std::end(face), f.lf.lfFaceName);
  f.marker = 3300;
  f.pointSize = points;
  f.dpi = 96;
  return f;
}

}  // namespace

void ChartCtrl::SetMainWindow(HWND window) { CWndApp_SetMainWindow(window); }

// --- sink map -------------------------------------------------------------------------------------

BEGIN_ZYPEER_MSGMAP(ChartCtrl)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(ChartCtrl)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(ChartCtrl)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(ChartCtrl)
    ZYP_ON_SNC(CSTK_CTRLCHART, On_CtrlChart)
    ZYP_ON_SNC(CSTK_RELEASE, On_CtrlReleaseObject)
    ZYP_ON_SNC(CSTK_PERIOD, On_Period)
    ZYP_ON_SNC(CSTK_CURSOR, On_Cursor)
    ZYP_ON_SNC(CSTK_INSPECT, On_Inspect)
    ZYP_ON_SNC(CSTK_INSPECTCTRL, On_InspectCtrl)
    ZYP_ON_SNC(CSTK_REPLAY, On_CtrlReplay)
    ZYP_ON_SNC(CSTK_DTOOL, On_DToolItem)
    ZYP_ON_SNC(CSTK_HTOOL, On_HToolItem)
    ZYP_ON_SNC(CSTK_DCURVE, On_DCurveItem)
    ZYP_ON_SNC_FIELD(CSTK_EADVISOR, On_CtrlEAdvisor)
    ZYP_ON_SNC_FIELD(CSTK_SHADES, On_CtrlShades)
    ZYP_ON_SNC_FIELD(CSTK_PROPERTIES, On_ZypmsgProperties)
END_ZYPEER_SNKMAP()

// --- construction ---------------------------------------------------------------------------------

ChartCtrl::ChartCtrl(const wchar_t* typeName, const wchar_t* windowName)
    : chartProps(L"ChartCtrl"),
      chartType(typeName ? typeName : L""),
      windowName(windowName ? windowName : L"") {
  inspectPen = SolidPen(4, RGB(192, 192, 192));
  replayPens[0] = SolidPen(4, RGB(162, 162, 162));
  replayPens[1] = SolidPen(4, RGB(192, 192, 192));
  advisorPen = SolidPen(4, RGB(192, 192, 192));
  scanRefPen = SolidPen(4, RGB(192, 192, 192));
  // The defaults of the items the stack keeps in "MarketReplay" (the pens above too).
  LOGPENcrx splits = SolidPen(4, RGB(192, 192, 192));
  // Only the splits pen is translucent, so it is changed in a local copy before it is stored.
  splits.opacity = 100;
  splitsPen = splits;
  inspectFont = ArialFont(-16, 8, 0, 2);
  splitsFont = ArialFont(-20, 10, 1, 0);
  propsGuid = zprops::NewGuid();
  // The window name serves both as the unique tag and as the target name, while the main series
  // starts out under the chart type.
  m_strUniqueTag = this->windowName;
  SetTargetName(this->windowName.c_str());
  m_strObjectType = L"Chart";
  m_pParentWnd = this;
  mainSeriesName = chartType;
  // Posted commands (33586, 33652, a price pane's restored overlays), replay keys and menus of this
  // window arrive as menu events under CommandWxId; an id no route holds goes on to the parent.
  // Bound with the object, not at Create, as the price pane's queued commands always were.
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
    if (!OnChartCommand(CommandFromWxId(e.GetId()))) e.Skip();
  });
}

// The order matters: placed items are released and sinks cancelled while the form still exists,
// the form goes next, and the pump goes after the last use of the window handle. The chain is
// closed over the gap at the end.
ChartCtrl::~ChartCtrl() {
  for (GraphObject** item : {&dtoolDrawn, &htoolDrawn, &dcurveDrawn})
    if (*item) std::exchange(*item, nullptr)->Release();
  // This pointer is only cleared, since no reference is released for it here.
  legendSeries = nullptr;
  focusLabel.Release();
  CWnd_BCastCancel(this);
  // Sinks the stack already closed are skipped: their ids may be reused by now.
  for (std::uint32_t sink : {inspectSink, replaySink, stackSink, dtoolSink, htoolSink, dcurveSink, advisorSink, ownSink})
    if (sink && ZypmsgSinkIsValid(sink)) SinkCancel(sink, 0);
  if (form) {
    // Series go through RemoveDSeries so the axes let them go too; dropping the form alone
    // leaves each series and its axes holding one another.
    std::vector<std::wstring> tags;
    // The tags are copied out first, because removing a series while walking the form's list would
    // change the list under the enumeration.
    for (auto pos = form->EnumDSeries(); pos;) tags.push_back(form->GetNextDSeries(pos)->GetTag());
    for (const std::wstring& tag : tags) form->RemoveDSeries(tag.c_str());
    form->DetachAll();  // the containers hold the form: let go of them first
    RemoveTarget(form);
    std::exchange(form, nullptr)->Release();
  }
  // GetSafeHwnd answers null once the pump is gone, so the properties pane has to be detached
  // before the pump is reset.
  if (HWND h = GetSafeHwnd()) CZypropertiesWnd::DetachDefaultWnd(h);
  m_pump.reset();
  UnlinkChart();
}

// Returns 1 on success and 0 if a windowed pane has no parent or its window can't be made; in both
// failures no sink has been registered yet. A scanning pane skips the window and ignores the
// rectangle, going on with a client area of 800 by 100.
int ChartCtrl::Create(const wchar_t*, const wchar_t* name, long style, const RECT& rect, wxWindow* parent, int id,
                      void*) {
  CRect client(0, 0, 800, 100);
  if (!IsScanning()) {
    if (!parent) return 0;
    // Set before the window is made, so that it starts out with a background left to the paint
    // handler.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxWindow::Create(parent, id, wxPoint(rect.left, rect.top),
                          wxSize(rect.right - rect.left, rect.bottom - rect.top), style | wxFULL_REPAINT_ON_RESIZE,
                          wxString(name ? name : windowName.c_str())))
      return 0;
    Bind(wxEVT_PAINT, &ChartCtrl::OnPaintEvent, this);
    Bind(wxEVT_SIZE, &ChartCtrl::OnSizeEvent, this);
    Bind(wxEVT_ERASE_BACKGROUND, &ChartCtrl::OnEraseEvent, this);
    Bind(wxEVT_MOTION, &ChartCtrl::OnMouseEvent, this);
    Bind(wxEVT_LEFT_DOWN, &ChartCtrl::OnMouseEvent, this);
    Bind(wxEVT_LEFT_UP, &ChartCtrl::OnMouseEvent, this);
    Bind(wxEVT_LEAVE_WINDOW, &ChartCtrl::OnMouseEvent, this);
    Bind(wxEVT_MOUSEWHEEL, &ChartCtrl::OnMouseEvent, this);
    Bind(wxEVT_KEY_UP, &ChartCtrl::OnKeyUpEvent, this);
    Bind(wxEVT_LEFT_DCLICK, &ChartCtrl::OnMouseEvent, this);
    m_pump = std::make_unique<plat::WxSinkPump>(this, [this](const MSG& m) { OnWindowMessage(m); });
    const wxSize sz = GetClientSize();
    client = CRect(0, 0, sz.x, sz.y);
  }
  // The height is stored as a positive number for ReferenceHeight to read back: a scanning pane
  // stores 100, a windowed one its client height at this moment.
  chartProps.r_Attr().DeclareItem(L"RefHeight", QevmsgData(std::int32_t(std::abs(client.Height()))), 1);
  stackSink = LookupTargetSink(L"ChartStack_Sink");
  // A sink made by an earlier call is kept, so the pane doesn't end up with two of its own.
  if (!ownSink) ownSink = CreateTargetSink(L"ThisChart_Sink");
  SinkRegister(ownSink, CSTK_RELEASE);
  for (std::uint32_t code : {CSTK_CTRLCHART, CSTK_PERIOD, CSTK_INSPECT, CSTK_INSPECTCTRL, CSTK_DTOOL, CSTK_HTOOL, CSTK_DCURVE})
    SinkRegister(stackSink, code);
  SetRecalcMask(CHART_RECALC_SHADESETS, 0);
  return 1;
}

// Takes over the caller's reference: the new form gets no AddRef, while the old one is taken out
// of the targets and released. Null just detaches the old form. Passing the form already attached
// changes nothing, its reference count included.
void ChartCtrl::AttachForm(GraphForm* f) {
  if (form == f) return;
  if (form) {
    RemoveTarget(form);
    form->Release();
  }
  form = f;
  if (!form) return;
  form->SetWnd(this);
  RegisterTarget(form, kFormOrder);
  m_needCompose = true;
}

std::int32_t ChartCtrl::ReferenceHeight() {
  return chartProps.r_Attr().SelectItem(L"RefHeight").c_int();
}

void ChartCtrl::Connect2ChartStackProps(QevmsgField* node) {
  if (node) stackProps.Seat(*node);
}

// --- chain ----------------------------------------------------------------------------------------

void ChartCtrl::LinkChart(ChartCtrl* prev, ChartCtrl* next) {
  // One neighbour is enough, as the other is read from it: in a chain A, B, linking after A with
  // no next finds B and gives A, this, B. With both null the pane stands alone. The pane's former
  // neighbours are not updated, so a pane already in a chain has to be unlinked first.
  if (prev && !next) next = prev->nextChart;
  if (next && !prev) prev = next->prevChart;
  prevChart = prev;
  nextChart = next;
  if (prev) prev->nextChart = this;
  if (next) next->prevChart = this;
}

// The neighbours are joined to each other, and the pane's own links are cleared so that a second
// call does nothing.
void ChartCtrl::UnlinkChart() {
  if (nextChart) nextChart->prevChart = prevChart;
  if (prevChart) prevChart->nextChart = nextChart;
  prevChart = nextChart = nullptr;
}

void ChartCtrl::SwapChart(ChartCtrl* other) {
  if (!other || other == this) return;
  ChartCtrl* a = this;
  ChartCtrl* b = other;
  if (b->nextChart == a) std::swap(a, b);  // a directly above b when neighbours
  // Neighbours need their own case, since plainly exchanging the links would leave each pane
  // pointing at itself. P, A, B, N becomes P, B, A, N; P or N may be missing at the ends of the
  // chain.
  if (a->nextChart == b) {
    ChartCtrl* before = a->prevChart;
    ChartCtrl* after = b->nextChart;
    b->prevChart = before;
    b->nextChart = a;
    a->prevChart = b;
    a->nextChart = after;
    if (before) before->nextChart = b;
    if (after) after->prevChart = a;
    return;
  }
  std::swap(a->prevChart, b->prevChart);
  std::swap(a->nextChart, b->nextChart);
  // The exchanged links are right only from the two panes outwards, so the panes around them are
  // pointed back. This also holds with a single pane between them: A, X, B becomes B, X, A, with
  // both of X's links rewritten.
  for (ChartCtrl* c : {a, b}) {
    if (c->prevChart) c->prevChart->nextChart = c;
    if (c->nextChart) c->nextChart->prevChart = c;
  }
}

// Rebuilds the list in chain order from the head, whichever pane is passed in. Hidden panes stay
// in the chain but are left out of the list and the count returned, so they can come back in their
// old place.
int ChartCtrl_Reorder(std::vector<ChartCtrl*>& list, ChartCtrl* any) {
  list.clear();
  if (!any) return 0;
  for (ChartCtrl* c = any->HeadChart(); c; c = c->NextChart()) {
    const bool shown = c->IsObjectEoD() != 0;
    if (shown) list.push_back(c);
    // Panes without a window, such as scanning ones, are listed all the same but have nothing to
    // show or hide.
    if (c->GetHandle()) c->Show(shown);
  }
  return static_cast<int>(list.size());
}

// --- ChartWnd ---------------------------------------------------------------------------------------

HWND ChartCtrl::GetSafeHwnd() const { return GetHandle() && m_pump ? m_pump->handle() : nullptr; }

void ChartCtrl::OnWindowMessage(const MSG& m) {
  if (m.message == CHART_WM_PROPERTIES) {
    OnZypmsgProperties(m.wParam, m.lParam);
  } else if (m.message == WM_COMMAND) {
    // The command number is the low 16 bits of wParam. Sending it on as a menu event brings posted
    // commands to the same handler, bound in the constructor, as menu choices.
    wxCommandEvent ev(wxEVT_MENU, CommandWxId(static_cast<UINT>(m.wParam & 0xFFFF)));
    ev.SetEventObject(this);
    ProcessWindowEvent(ev);
  }
}

int ChartCtrl::Register4ChartInspection(int on) { return CWnd_BCastRegister(this, CHART_WM_INSPECTION, on ? 1 : 0); }

// The frame is marked stale even without a window, so that a scanning pane keeps the mark too. The
// argument is ignored, and the refresh never asks for the background to be erased.
void ChartCtrl::Invalidate(BOOL) {
  m_needCompose = true;
  if (GetHandle()) Refresh(false);
}

CDC* ChartCtrl::GetDC() { return Screen(); }

// --- sinks ----------------------------------------------------------------------------------------

int ChartCtrl::SinkRegister(std::uint32_t sink, std::uint32_t code) { return RegisterWithTargetSink(sink, code); }

int ChartCtrl::SinkCancel(std::uint32_t sink, std::uint32_t code) {
  return CancelTargetSinkRegistration(sink, code);
}

// Moves one code from the sink in the field to a new sink, cancelling the old one first. With 5 in
// the field and 9 passed in, 5 is cancelled and 9 registered; with 0 passed in, 5 is only
// cancelled; with 5 again nothing happens. The caller must pass the code that goes with the field.
void ChartCtrl::MoveRegistration(std::uint32_t& field, std::uint32_t sink, std::uint32_t code) {
  if (field && field != sink) SinkCancel(field, code);
  const bool changed = field != sink;
  field = sink;
  if (sink && changed) SinkRegister(sink, code);
}

// Zero means the handler is already in the UI thread's context and may go on. Any other value is
// the result of the swap, which the handler must return at once without doing its work here. The
// main window is preferred as the way across, with the thread itself as the fallback.
int ChartCtrl::SwapToUi() {
  if (ZypeerTarget::ZypeerContext(GetZypmsgUiThread())) return 0;
  if (HWND main = CWndApp_GetMainWindow()) return ZypeerContextSwap(main, kZypmsgSwapMessage);
  return ZypeerContextSwap(GetZypmsgUiThread());
}

int ChartCtrl::On_Period(std::uint64_t w, std::int64_t) {
  periodUnit = static_cast<std::uint32_t>(w);
  return 1;
}

// A missing tree or one the pane doesn't accept is only reported as an event; the notice counts as
// handled either way.
int ChartCtrl::On_SyncPropsChart(QevmsgField* tree, std::uint64_t, std::int64_t) {
  if (!tree || !UpdateGridProps(*tree, 2))
    Zypevent::MakeEvent(1)
        ->Module_(L"ChartCtrl::On_SyncPropsChart")
        ->Message(L"Unknown Chart axis synchronisation item")
        ->Cancel(true);
  return 1;
}

// The two arguments are screen coordinates. One overlay at most is drawn per notice: inspection
// goes before replay, and replay before the advisor limits, which don't use the point.
int ChartCtrl::On_Cursor(std::uint64_t w, std::int64_t l) {
  if (int s = SwapToUi()) return s;
  const CPoint at = ScreenToClientPt(CPoint(static_cast<int>(w), static_cast<int>(l)));
  if (inspectSink)
    DoDraw_CursorInspect(at);
  else if (replaySink)
    DoDraw_CursorReplay(at);
  else if (advisorSink)
    DoDraw_PythonLimits();
  return 1;
}

int ChartCtrl::On_Inspect(std::uint64_t w, std::int64_t l) {
  if (int s = SwapToUi()) return s;
  // Reset before the comparison below, so a repeated notice from the same sink still clears the
  // step.
  itemStep = 0;
  const auto sink = static_cast<std::uint32_t>(w);
  if (sink == inspectSink) return 1;
  // A mode of 0 stays 0 whatever the notice carries; only a mode already set is replaced.
  if (inspectMode) inspectMode = static_cast<std::uint32_t>(l);
  MoveRegistration(inspectSink, sink, CSTK_CURSOR);
  DoDraw_CursorInspect(CPoint(-1, -1));
  return 1;
}

int ChartCtrl::On_InspectCtrl(std::uint64_t w, std::int64_t l) {
  if (int s = SwapToUi()) return s;
  if (w == 1) itemStep = static_cast<std::int32_t>(l);
  return 1;
}

// The first argument picks the action, and the second is read accordingly: as a sink number for 1
// to 4, 6, 8 and 11, and as the address of the asking pane for 5, 7 and 9. The cases that break
// share the Invalidate at the end; the others return by themselves.
int ChartCtrl::On_CtrlChart(std::uint64_t w, std::int64_t l) {
  if (int s = SwapToUi()) return s;
  const auto sink = static_cast<std::uint32_t>(l);
  auto takeContext = [&](GraphObject* context, GraphObject*& drawn) {
    // the asking pane sent its own address: compared, never dereferenced
    if (static_cast<std::uint64_t>(l) != static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(static_cast<const void*>(this))) ||
        !context)
      return false;
    // The new item is referenced before the old one is released, and the pane then holds one
    // reference until EndPlacing or the destructor drops it. An item already held is only given
    // the focus again, without a second reference.
    if (drawn != context) {
      context->AddRef();
      if (drawn) drawn->Release();
      drawn = context;
    }
    drawn->FocusEoD(1);
    return true;
  };
  // A pane with the tool switched off passes 0, which cancels its registration and ends the
  // placing of an item it still holds.
  auto placing = [&](std::uint32_t enabled, std::uint32_t& field, std::uint32_t code, GraphObject*& drawn) {
    MoveRegistration(field, enabled ? sink : 0, code);
    if (!field && drawn) EndPlacing(drawn);
  };
  switch (w) {
    case 1:
    case 11:
      if (inspectMode) inspectMode = static_cast<std::uint32_t>(w);
      MoveRegistration(inspectSink, sink, CSTK_INSPECT);
      if (form) form->SetReplayCursor(static_cast<int>(inspectSink), replayCursor);
      DoDraw_CursorInspect(CPoint(-1, -1));
      return 1;
    case 2:
      MoveRegistration(replaySink, replayEnabled ? sink : 0, CSTK_REPLAY);
      if (replaySink) {
        // Values up to 0.01 count as not set. With a zoom from 100 to 300 and nothing set, the
        // limit becomes 200 and the cursor 202; values set earlier are kept. The limit has to come
        // first, as the cursor is derived from it.
        if (replayLimit <= 0.01) replayLimit = (zoomMin + zoomMax) / 2;
        if (replayCursor <= 0.01) replayCursor = replayLimit + 2;
      }
      if (form) form->SetReplayCursor(static_cast<int>(replaySink), replayCursor);
      DoDraw_CursorLimit();
      DoDraw_CursorReplay(CPoint(-1, -1));
      Invalidate();
      return 1;
    case 3:
      MoveRegistration(advisorSink, advisorEnabled ? sink : 0, CSTK_EADVISOR);
      if (advisorSink) {
        // An unset start falls back to the left edge of the zoom, and a stop that isn't after the
        // start becomes the right edge. With a zoom from 100 to 300 and both at 0, the limits
        // become 100 and 300. The start is settled first because the stop is compared with it.
        if (advisorStart <= 0.01 && !(advisorStart > zoomMin)) advisorStart = zoomMin;
        if (!(advisorStop > advisorStart)) advisorStop = zoomMax;
      }
      if (form) form->SetLimitEA(advisorStart, advisorStop);
      DoDraw_PythonLimits();
      Invalidate();
      return 1;
    case 4: placing(dcurveEnabled, dcurveSink, CSTK_DCURVE, dcurveDrawn); break;
    case 5:
      if (!takeContext(dcurveContext, dcurveDrawn)) return 1;
      break;
    case 6: placing(dtoolEnabled, dtoolSink, CSTK_DTOOL, dtoolDrawn); break;
    case 7:
      if (!takeContext(dtoolContext, dtoolDrawn)) return 1;
      // The driver asked for the tool to be edited, not only shown with the focus.
      if (auto* item = dynamic_cast<GraphPaneItem*>(dtoolDrawn)) item->DoItemEdit(1);
      break;
    case 8: placing(htoolEnabled, htoolSink, CSTK_HTOOL, htoolDrawn); break;
    case 9:
      if (!takeContext(htoolContext, htoolDrawn)) return 1;
      // Posted rather than called, so the command runs after this handler has returned. It comes
      // back through OnWindowMessage as a menu event; a pane without a window handle skips it.
      if (HWND h = GetSafeHwnd()) PostMessage(h, WM_COMMAND, CHART_CMD_HTOOLPROPS, 0);
      break;
    default: return 1;
  }
  Invalidate();
  return 1;
}

int ChartCtrl::On_CtrlReplay(std::uint64_t w, std::int64_t) {
  if (int s = SwapToUi()) return s;
  if (w == replaySink) return 1;
  // The form gets the cursor before anything is drawn. Codes 1 and 2 then redraw only the replay
  // cursor, while 3 to 8 mark the whole frame for painting.
  if (form) form->SetReplayCursor(static_cast<int>(replaySink), replayCursor);
  if (w == 1 || w == 2)
    DoDraw_CursorReplay(CPoint(-1, -1));
  else if (w >= 3 && w <= 8)
    Invalidate();
  return 1;
}

int ChartCtrl::On_CtrlEAdvisor(QevmsgField*, std::uint64_t w, std::int64_t) {
  if (int s = SwapToUi()) return s;
  if (w == advisorSink) return 1;
  // The form takes the limits for every code that gets this far, but only 1, 2 and 4 ask for a
  // repaint.
  if (form) form->SetLimitEA(advisorStart, advisorStop);
  if (w == 1 || w == 2 || w == 4) Invalidate();
  return 1;
}

// The second argument must be the address of a live GraphPaneSeries, sent along with one reference
// that this handler releases. Other codes or a null address are passed over.
int ChartCtrl::On_CtrlReleaseObject(std::uint64_t w, std::int64_t l) {
  if (int s = SwapToUi()) return s;
  if ((w != 1 && w != 2) || !l) return 1;
  auto* series = reinterpret_cast<GraphPaneSeries*>(l);
  series->ObjectEoD(0);
  // The tag is copied before the removal. The reference from the notice keeps the series alive
  // while the form lets go of its own, so it must be released last.
  const std::wstring tag = series->GetTag();
  if (form) form->RemoveDSeries(tag.c_str());  // drops the form's reference
  series->Release();                           // the one the notice handed over
  Invalidate();
  return 1;
}

// Takes the pane's pointer by reference and leaves it null, so a second call does nothing.
void ChartCtrl::EndPlacing(GraphObject*& item) {
  if (!item) return;
  // An edit still under way ends without a drop: the item goes back to what it stored.
  if (auto* placed = dynamic_cast<GraphPaneItem*>(item); placed && IsPlacedAttached(item))
    placed->IsItemEdit() ? placed->DoItemEscape() : placed->DoItemEdit(0);
  // The focus is taken away while the pane's reference still holds the item, since the release
  // after it may be the last one.
  item->FocusEoD(0);
  std::exchange(item, nullptr)->Release();
  Invalidate();
}

int ChartCtrl::On_DToolItem(std::uint64_t w, std::int64_t) {
  if (int s = SwapToUi()) return s;
  itemStep = 0;
  // Only a zero argument ends the placing; any other value just resets the step. The handlers for
  // the other two kinds of item follow the same rule.
  if (!w) EndPlacing(dtoolDrawn);
  return 1;
}

int ChartCtrl::On_HToolItem(std::uint64_t w, std::int64_t) {
  if (int s = SwapToUi()) return s;
  itemStep = 0;
  if (!w) EndPlacing(htoolDrawn);
  return 1;
}

int ChartCtrl::On_DCurveItem(std::uint64_t w, std::int64_t) {
  if (int s = SwapToUi()) return s;
  itemStep = 0;
  if (!w) EndPlacing(dcurveDrawn);
  return 1;
}

// --- shades ---------------------------------------------------------------------------------------

int ChartCtrl::On_CtrlShades(QevmsgField* tree, std::uint64_t w, std::int64_t l) {
  if (int s = SwapToUi()) return s;
  Invalidate();
  // Code 1 appends a shade, 2 removes one, 4 updates one, and 3 only repaints. The repaint has
  // been asked for by now even if the code is refused.
  if (w < 1 || w > 4) return 0;
  // The stack's own shades go to the private container; a pane whose shades were switched on
  // under its window name keeps them there.
  GraphFormShades* shades = form ? form->SelectShades(L"Private") : nullptr;
  if (!shades && form) shades = form->SelectShades(windowName.c_str());
  if (!shades || !tree || w == 3) return 1;
  const auto id = static_cast<std::uint64_t>(l);
  const wchar_t* name = tree->c_name();
  if (w == 2) {
    shades->RemoveItem(id, name);
    return 1;
  }
  const QevmsgData& value = tree->c_data();
  // The copy below reads a full SChartShade, so a shorter value has to be turned away before it.
  if (value.c_size() < sizeof(SChartShade)) {
    if (Zypevent* ev = Zypevent::MakeEvent(Zypevent::kWarning))
      ev->Module_(L"ChartCtrl::On_CtrlShades")->Message(L"A shade of %i bytes was refused", int(value.c_size()))->Cancel(true);
    return 1;
  }
  // The bytes are copied instead of being read through a cast pointer, because a blob needn't be
  // aligned for the structure.
  SChartShade shade;
  const auto* bytes = static_cast<const std::uint8_t*>(value.c_vBlob());
  // If a record is 8 bytes longer than the structure, this first copy leaves the flag with bytes
  // from the middle of the record, and the second copy replaces them with those at its end.
  std::memcpy(&shade, bytes, sizeof shade);
  // A longer record of a newer writer still ends with the shown flag.
  std::memcpy(&shade.shown, bytes + value.c_size() - sizeof shade.shown, sizeof shade.shown);
  if (w == 1)
    shades->AppendItem(id, name, shade.begin, shade.end, 0, 0, shade.colour, static_cast<int>(shade.shown));
  else
    shades->UpdateItem(id, name, shade.begin, shade.end, 0, 0, shade.colour, static_cast<int>(shade.shown));
  return 1;
}

ChartCtrl::ShadeSetMaker& ChartCtrl::ShadeSetFactory() {
  // One maker is shared by all panes. It is returned by reference, so assigning to the result
  // changes how later shade sets are made.
  static ShadeSetMaker maker = [](const wchar_t* name) -> GraphPaneMarkup* { return new GraphMarkupShades(name); };
  return maker;
}

// --- properties -----------------------------------------------------------------------------------

namespace {

// The identity under which the object's list is shown in the properties pane.
GUID ListIdentity(GraphObject* object) {
  // Axes and series supply an identity of their own and are tried first; anything else answers
  // with the one in its properties configuration. The object must not be null.
  if (auto* axis = dynamic_cast<const GraphAxis*>(object)) return axis->PropsIdentity();
  if (auto* series = dynamic_cast<const GraphDSeries*>(object)) return series->GetIdentity();
  return object->r_PropsConfig().m_guid;
}

}  // namespace

// Every list goes back up through the command that showed it first, so an edited tool, curve or
// markup looks the same as when it was opened.
void ChartCtrl::ReshowProperties(GraphObject* object) {
  m_reshowing = true;  // the edited list is the one shown: it is built again all the same
  // A null object fails this cast and so reaches the branch for the pane's own list. The tool,
  // curve and markup branches compare addresses, so an object that is no longer the current
  // context shows nothing.
  if (auto* axis = dynamic_cast<GraphAxis*>(object))
    axis->DoAxisProperties_(this, CSTK_PROPERTIES, true);
  else if (!object)
    OnPeriodAxisProperties();  // the pane's own list
  else if (object == dtoolContext)
    OnDToolItemProperties();
  else if (object == htoolContext)
    OnHToolItemProperties();
  else if (object == dcurveContext)
    OnDCurveItemProperties();
  else if (object == contextMarkup)
    OnMarkupProperties();
  // The mark has to be cleared on every way out, so a new branch above must not return early.
  m_reshowing = false;
}

// Returns 1 only if the list on show belongs to this pane or to one of its context objects; 0
// leaves the notice to other targets. Without a tree no value is applied, but the list is still
// built again.
int ChartCtrl::On_ZypmsgProperties(QevmsgField* tree, std::uint64_t, std::int64_t) {
  if (int s = SwapToUi()) return s;
  Invalidate();
  ChartPropsPort& port = PropsPort();
  if (!port.Available()) return 0;
  GraphObject* candidates[] = {contextAxis, dtoolContext, htoolContext, dcurveContext, contextMarkup};
  // The first object whose list is on show takes the edit. Its values are applied before the list
  // is emptied and rebuilt, so the new list shows what the object really accepted.
  for (GraphObject* object : candidates) {
    if (!object || !port.Shows(this, ListIdentity(object))) continue;
    if (tree) object->UpdateGridProps(*tree, 1);
    CZypropertiesWnd::EmptyDefaultWnd();
    ReshowProperties(object);
    Invalidate();
    return 1;
  }
  if (!port.Shows(this, propsGuid)) return 0;  // another target's list
  // Edits in the pane's own list go to the period axis, if the form has one.
  if (GraphAxis* period = form ? form->SelectAxis(periodAxisName) : nullptr; period && tree)
    period->UpdateGridProps(*tree, 1);
  CZypropertiesWnd::EmptyDefaultWnd();
  ReshowProperties(nullptr);
  Invalidate();
  return 1;
}

int ChartCtrl::OnZypmsgProperties(WPARAM w, LPARAM l) {
  Invalidate();
  CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
  // Only the pane whose own list is on show passes the message up to its parent, with both
  // arguments unchanged.
  if (!pane || !zprops::SameGuid(pane->GetGuid(), propsGuid)) return 0;
  // The parent is reached through its own message sink when it has one.
  if (auto* parent = dynamic_cast<CWnd*>(GetParent()))
    if (HWND h = parent->GetSafeHwnd()) PostMessage(h, CHART_WM_PROPERTIES, w, l);
  // The message counts as handled even if there was no parent with a handle to post it to.
  return 1;
}
