// Placing and pasting drawing tools, harmonic tools and curve fits; the mouse and keys.
#include <wx/event.h>

#include <cstring>
#include <cwchar>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "charts/controls/chartctrl.h"
#include "charts/model/graphcontainers.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"
#include "charts/tools/graphdcurve.h"
#include "charts/tools/dcurvekinds.h"
#include "charts/tools/dtoolkinds.h"
#include "charts/tools/graphdtool.h"
#include "charts/tools/graphhtool.h"
#include "charts/tools/htoolkinds.h"
#include "platform/text.h"

namespace {

struct KindRow {
  const wchar_t* tagBase;
  const wchar_t* attribute;  // the type attribute of the containers' table
};

// A row of a kind catalogue (drawing tools, a harmonic side, curve fits) as the placing below reads
// rows; none for a kind of no row.
template <typename Kind>
std::optional<KindRow> RowOf(const Kind* k) {
  if (!k) return std::nullopt;
  return KindRow{k->tagBase, k->attribute};
}

// The catalogue row whose type attribute the item's stored node carries; null when none.
template <typename Kind>
const Kind* StoredKind(std::span<const Kind> kinds, const QevmsgField& node) {
  for (const Kind& k : kinds)
    if (node.r_Attr().Exists(k.attribute)) return &k;
  return nullptr;
}

// The drawing-tool kind of a stored node; 0 when none.
std::uint32_t DToolKindOf(const QevmsgField& node) {
  const DToolKind* k = StoredKind(DToolKinds(), node);
  return k ? k->bit : 0;
}

// The curve-fit kind of a stored node; 0 when none.
std::uint32_t DCurveKindOf(const QevmsgField& node) {
  const DCurveKind* k = StoredKind(DCurveKinds(), node);
  return k ? k->bit : 0;
}

QevmsgField TypeAttr(const wchar_t* attribute) {
  QevmsgField probe(L"Kind");
  probe.r_Attr().DeclareItem(attribute);
  return probe;
}

// A new item of the row's kind in `items`, attached by `attach`, in its editing step and held in
// `drawn`; `drawn` stays null when the kind has no maker.
template <typename Items, typename Attach>
void StartPlacing(Items& items, const KindRow& row, Attach attach, std::uint32_t periodUnit, GraphObject*& drawn) {
  const auto* make = Items::KindRegistry().Find(TypeAttr(row.attribute).r_Attr());
  if (!make) return;
  auto* item = (*make)(items.GetTag().c_str(), items.GetUniqueItemTag(row.tagBase).c_str());
  if (!item) return;
  attach(item);
  item->FocusEoD(0);
  item->SetPUnits(static_cast<EPUnits>(periodUnit));
  item->DoItemEdit(1);
  drawn = item;
}

// Maps a new item to the axes of the form's main series and, unless told not to, binds it to
// that series.
void MapToMainSeries(GraphForm* form, GraphPaneItem* item, bool series = true) {
  GraphPaneSeries* main = form ? form->SelectDSeries(form->m_strMainSeriesTag.c_str()) : nullptr;
  if (!main) return;
  if (GraphAxis* x = main->GetMapAxisX()) item->SetMapAxisX(x->GetTag().c_str());
  if (GraphAxis* y = main->GetMapAxisY()) item->SetMapAxisY(y->GetTag().c_str());
  if (series) item->SetDSeries(main->GetTag().c_str());
}

// Stores a copied tool item under the new item's tag in the container's node, so that the new
// item declares itself from the copy: settings and points. Its tag stays its own and its axes,
// series and their context are those it was mapped to here.
void SeedPasted(QevmsgField& box, GraphPaneItem* item, const QevmsgField& copied) {
  if (box.IsVoid()) return;
  const std::wstring tag = item->GetTag();
  QevmsgField seeded = box.DeclareItem(tag.c_str(), QevmsgData(tag), 1);
  seeded.r_Desc().CopyFrom(copied.r_Desc());
  ZypmsgAttr_AbsoluteMerge(seeded.r_Attr(), copied.r_Attr());
  QevmsgField trend = seeded.SelectObject(L"TrendItem");
  if (trend.IsVoid()) trend = seeded.SelectObject(L"HTool");
  if (trend.IsVoid()) return;
  if (trend.Exists(L"Tag")) trend.DeclareItem(L"Tag", QevmsgData(tag), 1);
  for (const wchar_t* k : {L"AxisTagX", L"AxisTagY", L"DSeriesTag"}) trend.Delete(k);
}

void Warn(const wchar_t* text) {
  if (Zypevent* ev = Zypevent::MakeEvent(Zypevent::kWarning)) {
    ev->Module_(L"ChartCtrl::Paste")->Message(L"%ls", text)->Cancel(true);
  }
}

}  // namespace

bool ChartCtrl::PlacingUnderWay(std::uint32_t kind, GraphObject*& drawn) {
  itemStep = 0;
  if (!drawn) return false;
  if (!kind) EndPlacing(drawn);
  return true;
}

void ChartCtrl::DToolItemEoD(std::uint32_t kind) {
  if (PlacingUnderWay(kind, dtoolDrawn)) return;
  const std::optional<KindRow> row = RowOf(FindDToolKind(kind));
  if (auto* tools = form ? form->SelectDTools(L"DTools") : nullptr; row && tools)
    StartPlacing(
        *tools, *row,
        [this](GraphPaneDTool* t) {
          MapToMainSeries(form, t);
          t->Attach2Form(form);
        },
        periodUnit, dtoolDrawn);
  if (dtoolDrawn) Invalidate();
}

void ChartCtrl::HToolItemEoD(std::uint32_t kind) {
  if (PlacingUnderWay(kind, htoolDrawn)) return;
  const std::optional<KindRow> row = RowOf(FindHToolSide(kind));
  if (auto* tools = form ? form->SelectHTools(L"HTools") : nullptr; row && tools)
    StartPlacing(
        *tools, *row,
        [this, kind](GraphPaneHTool* t) {
          if (auto* h = dynamic_cast<GraphHTool*>(t)) h->StartKind(static_cast<int>(kind));
          MapToMainSeries(form, t);
          t->Attach2Form(form);
        },
        periodUnit, htoolDrawn);
  if (htoolDrawn) Invalidate();
}

void ChartCtrl::DCurveItemEoD(std::uint32_t kind) {
  if (PlacingUnderWay(kind, dcurveDrawn)) return;
  const std::optional<KindRow> row = RowOf(FindDCurveKind(kind));
  auto* curves = form ? form->SelectDCurves(L"DCurves") : nullptr;
  if (!row || !curves) return;
  auto attach = [&](GraphPaneDCurve* curve) {
    MapToMainSeries(form, curve, false);
    curve->SetDSeries(form->m_strMainSeriesTag.c_str());
    curve->Attach2Form(curves);
  };
  StartPlacing(*curves, *row, attach, periodUnit, dcurveDrawn);
  if (dcurveDrawn) Invalidate();
}

template <typename Tool, typename Tools, typename KindOfChild>
int ChartCtrl::PasteTools(const QevmsgField& tree, const wchar_t* treeName, void (ChartCtrl::*place)(std::uint32_t),
                          GraphObject*& drawn, Tools selectTools, KindOfChild kindOf, const wchar_t* unknownKind,
                          std::uint32_t notice) {
  (this->*place)(0);
  if (!plat::iequals(tree.c_name(), treeName)) return 0;
  auto* tools = selectTools();
  if (!tools) return 0;
  int placed = 0;
  // One copied tool carries its kind itself; a set holds one tool item per child.
  std::vector<QevmsgField> copies;
  if (kindOf(tree)) {
    copies.push_back(tree);
  } else {
    QevmsgCurs child(tree);
    for (bool more = child.Goto(0); more; more = child.Next()) copies.emplace_back(QevmsgField(child));
  }
  for (const QevmsgField& copy : copies) {
    const std::uint32_t kind = kindOf(copy);
    if (!kind) {
      Warn(unknownKind);
      continue;
    }
    (this->*place)(kind);
    auto* tool = static_cast<Tool*>(drawn);
    if (!tool) continue;
    SeedPasted(tools->r_GridProps(), tool, copy);
    tools->AttachItem(tool);
    tool->MoveToPoint(contextPoint);  // lands, shape kept, where the menu was opened
    tool->DoItemEdit(0);
    tool->FocusEoD(0);
    std::exchange(drawn, nullptr)->Release();
    PostZypeerSnc(stackSink, notice, 0, 0);
    ++placed;
  }
  (this->*place)(0);
  Invalidate();
  return placed;
}

int ChartCtrl::PasteDTools(const QevmsgField& tree) {
  return PasteTools<GraphPaneDTool>(
      tree, L"GraphDTools", &ChartCtrl::DToolItemEoD, dtoolDrawn,
      [this] { return form ? form->SelectDTools(L"DTools") : nullptr; },
      [](const QevmsgField& child) { return DToolKindOf(child); },
      L"A copied drawing tool of an unknown kind was skipped", CSTK_DTOOL);
}

int ChartCtrl::PasteHTools(const QevmsgField& tree) {
  return PasteTools<GraphPaneHTool>(
      tree, L"GraphHTools", &ChartCtrl::HToolItemEoD, htoolDrawn,
      [this] { return form ? form->SelectHTools(L"HTools") : nullptr; },
      [](const QevmsgField& child) {
        const HToolSide* s = StoredKind(HToolSides(), child);
        return s ? s->first : 0u;
      },
      L"A copied harmonic tool of an unknown kind was skipped", CSTK_HTOOL);
}

void ChartCtrl::OnObjectDToolsPaste() {
  if (GraphObject::LastCopiedKind() != L"GraphDTools") return;
  DToolItemEoD(0);
  QevmsgField tree;
  if (Clipboard2Paste(L"GraphDTools", tree)) PasteDTools(tree);
}

void ChartCtrl::OnObjectHToolsPaste() {
  if (GraphObject::LastCopiedKind() != L"GraphHTools") return;
  HToolItemEoD(0);
  QevmsgField tree;
  if (Clipboard2Paste(L"GraphHTools", tree)) PasteHTools(tree);
}

// --- placing commands of the tab ---------------------------------------------------------------------

namespace {
std::vector<ChartPlacingCommand>& PlacingTable() {
  static std::vector<ChartPlacingCommand> table;
  return table;
}
}  // namespace

void ChartCtrl::SetPlacingCommands(std::vector<ChartPlacingCommand> commands) {
  if (commands.size() > chartcmd::kPlaceLast - chartcmd::kPlaceFirst + 1)
    commands.resize(chartcmd::kPlaceLast - chartcmd::kPlaceFirst + 1);
  PlacingTable() = std::move(commands);
}

const std::vector<ChartPlacingCommand>& ChartCtrl::PlacingCommands() { return PlacingTable(); }

void ChartCtrl::AppendPlacingMenus(ChartMenu& menu) const {
  const std::vector<ChartPlacingCommand>& table = PlacingTable();
  if (table.empty()) return;
  using F = ChartPlacingCommand::Family;
  for (auto [family, caption] : {std::pair{F::Drawing, L"Drawing Tools"}, std::pair{F::Harmonic, L"Harmonic Tools"},
                                 std::pair{F::Curve, L"Curve Fits"}}) {
    ChartMenu* popup = nullptr;
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (table[i].family != family) continue;
      if (!popup) popup = &menu.AppendPopup(caption);
      popup->Append(chartcmd::kPlaceFirst + static_cast<UINT>(i), table[i].text, true);
    }
  }
  menu.AppendSeparator();
}

void ChartCtrl::AddPlacingRoutes(ChartCommandTable& table) {
  // The tab arms the tool on all its panes and keeps the armed kind: the choice is its command.
  auto command = [](UINT id) -> const ChartPlacingCommand* {
    const std::size_t i = id - chartcmd::kPlaceFirst;
    return i < PlacingTable().size() ? &PlacingTable()[i] : nullptr;
  };
  table.Add(
      chartcmd::kPlaceFirst, chartcmd::kPlaceLast,
      [this, command](UINT id) {
        const ChartPlacingCommand* c = command(id);
        wxWindow* parent = GetHandle() ? GetParent() : nullptr;
        if (!c || !parent) return;
        wxCommandEvent e(wxEVT_MENU, CommandWxId(c->tabCommand));
        e.SetEventObject(this);
        parent->GetEventHandler()->ProcessEvent(e);
      },
      [this, command](ChartCmdUI& ui) {
        const ChartPlacingCommand* c = command(ui.Id());
        wxWindow* parent = GetHandle() ? GetParent() : nullptr;
        wxUpdateUIEvent u(CommandWxId(c ? c->tabCommand : 0));
        u.SetEventObject(this);
        if (!c || !parent || !parent->GetEventHandler()->ProcessEvent(u)) {
          ui.Enable(false);
          return;
        }
        if (u.GetSetEnabled()) ui.Enable(u.GetEnabled());
        if (u.GetSetChecked()) ui.SetCheck(u.GetChecked() ? 1 : 0);
      });
}

GraphDSeries* ChartCtrl::CreateEASeries(const wchar_t* name) {
  // The request is carried out directly by the derived pane before this lookup; no window
  // messages are run here, so nothing else can re-enter the pane meanwhile.
  if (!form || !name) return nullptr;
  return dynamic_cast<GraphDSeries*>(form->SelectDSeries(name));
}

// --- mouse ------------------------------------------------------------------------------------------

CPoint ChartCtrl::ClientToScreenPt(CPoint client) const {
  if (!GetHandle()) return client;
  const wxPoint p = ClientToScreen(wxPoint(client.x, client.y));
  return CPoint(p.x, p.y);
}

namespace {

GraphPaneItem* Item(GraphObject* o) { return static_cast<GraphPaneItem*>(o); }

}  // namespace

bool ChartCtrl::IsPlacedAttached(GraphObject* item) const {
  if (!item || !form) return false;
  if (item == dtoolDrawn) {
    auto* t = static_cast<GraphPaneDTool*>(item);
    auto* c = form->SelectDTools(t->GetDToolsTag().c_str());
    return c && c->SelectItem(t->GetTag().c_str()) == t;
  }
  if (item == htoolDrawn) {
    auto* t = static_cast<GraphPaneHTool*>(item);
    auto* c = form->SelectHTools(t->GetHToolsTag().c_str());
    return c && c->SelectItem(t->GetTag().c_str()) == t;
  }
  auto* c = form->SelectDCurves(L"DCurves");
  auto* curve = static_cast<GraphPaneDCurve*>(item);
  return c && c->SelectItem(curve->GetTag().c_str()) == curve;
}

void ChartCtrl::OnMouseMoveAt(std::uint32_t, CPoint pt) {
  if ((inspectSink && itemStep == 0) || replaySink) {
    const CPoint s = ClientToScreenPt(pt);
    PostZypeerSnc(inspectSink ? inspectSink : replaySink, CSTK_CURSOR, static_cast<std::uint64_t>(s.x), s.y);
  }
  const std::pair<GraphObject*, std::uint32_t> placing[] = {
      {dtoolDrawn, dtoolEnabled}, {htoolDrawn, htoolEnabled}, {dcurveDrawn, dcurveEnabled}};
  for (const auto& [item, enabled] : placing) {
    if (!item || !enabled) continue;
    if (!IsPlacedAttached(item) && !item->IsFocusEoD()) {
      Register4MouseLeave(0);
      item->FocusEoD(1);
    }
    auto* tool = dynamic_cast<GraphDTool*>(item);
    if (tool && tool->IsEditEoD() && !tool->IsFocusEoD() && IsPlacedAttached(item)) {
      // A placed tool being dragged takes the focus: the next composition keeps the pixels
      // under it, over which its later moves are drawn.
      tool->FocusEoD(1);
      tool->DoItemEdit(1);
    }
    auto* curve = dynamic_cast<GraphDCurve*>(item);
    if (curve && curve->IsEditEoD() && !curve->IsFocusEoD() && IsPlacedAttached(item)) {
      // A placed curve whose limit is dragged takes the focus: its limit lines are drawn.
      curve->FocusEoD(1);
      curve->DoItemEdit(1);
    }
    const bool overlay = curve && curve->IsFocusEoD() && !curve->TouchedStrips().empty();
    Item(item)->DoMouseMove(Screen(), nullptr, pt);
    // A drawing tool redraws itself over the pixels it saved: only the strip it touched is shown
    // again. Without saved pixels the item follows the mouse in the next composition. A curve's
    // limit lines are overlays on the frame: the strips they left and entered are shown again.
    if (tool && m_frame && !m_needCompose && tool->HasSavedBackground() && tool->IsFocusEoD()) {
      RefreshStrip(tool->TouchedRect());
    } else if (curve && overlay && m_frame && !m_needCompose && !curve->TouchedStrips().empty()) {
      for (const CRect& r : curve->TouchedStrips()) RefreshStrip(r);
    } else {
      Invalidate();
    }
  }
}

void ChartCtrl::OnEscapeKey() {
  DToolItemEoD(0);
  HToolItemEoD(0);
  DCurveItemEoD(0);
}

void ChartCtrl::OnMouseLeaveAt() {
  for (GraphObject* item : {dtoolDrawn, htoolDrawn, dcurveDrawn}) {
    if (!item || IsPlacedAttached(item)) continue;
    item->FocusEoD(0);
    Invalidate();
  }
}

void ChartCtrl::OnLButtonDownAt(std::uint32_t flags, CPoint pt) {
  if (GetHandle()) SetFocus();
  const bool picking = (flags & 0xC) != 0;
  if (form) {
    if (!dtoolDrawn && !htoolDrawn && !dcurveDrawn && picking) {
      if (GraphPaneDTool* t = form->SelectDTools(0, pt, 0)) {
        t->AddRef();
        dtoolDrawn = t;
        t->DoItemEdit(1);
        if (std::uint32_t kind = DToolKindOf(t->r_Props())) PostZypeerSnc(stackSink, CSTK_DTOOL, 1, kind);
      }
    }
    // A new tool follows the pointer whole from its first move and is dropped where the button
    // is let go: the press that starts the drag does not grab one of its parts instead (its hit
    // test would let go of the whole where the press misses a handle).
    if (dtoolDrawn && dtoolEnabled && !dcurveDrawn && IsPlacedAttached(dtoolDrawn) &&
        Item(dtoolDrawn)->EditHitTest(static_cast<int>(flags | 0x1001), pt))
      Item(dtoolDrawn)->DoItemEdit(1);
    if (!htoolDrawn && !dtoolDrawn && !dcurveDrawn && picking) {
      if (GraphPaneHTool* t = form->SelectHTools(0, pt, 0)) {
        t->AddRef();
        htoolDrawn = t;
        t->DoItemEdit(1);
        // the bullish side alone tells the stack of the pick, by its first kind
        if (const HToolSide* s = StoredKind(HToolSides(), t->r_Props()); s && s->bullish) PostZypeerSnc(stackSink, CSTK_HTOOL, 1, s->first);
      }
    }
    if (htoolDrawn && htoolEnabled && !dtoolDrawn && !dcurveDrawn &&
        Item(htoolDrawn)->EditHitTest(static_cast<int>(flags | 0x1000), pt))
      Item(htoolDrawn)->DoItemEdit(1);
    if (!dcurveDrawn && !dtoolDrawn && picking) {
      if (GraphPaneDCurve* c = form->SelectDCurves(0, pt, 0)) {
        c->AddRef();
        dcurveDrawn = c;
        c->DoItemEdit(1);
        Invalidate();
        PostZypeerSnc(stackSink, CSTK_DCURVE, 1, DCurveKindOf(c->r_Props()));
      }
    }
    // Likewise a new curve: its end limit lies under the pointer, and a drag that took that limit
    // would pull the end onto the start instead of carrying the whole curve.
    if (dcurveDrawn && dcurveEnabled && !dtoolDrawn && IsPlacedAttached(dcurveDrawn) &&
        Item(dcurveDrawn)->EditHitTest(static_cast<int>(flags | 0x1000), pt)) {
      Item(dcurveDrawn)->DoItemEdit(1);
      Invalidate();
    }
  }
  if (auto* label = dynamic_cast<GraphLabel*>(contextObject)) focusLabel = label;
}

// The button-up steps of one family: a new item is attached once, an edited one leaves its
// step, or the context item of an active requester becomes the placed one. True when one applied.
bool ChartCtrl::ButtonUpFamily(GraphObject*& drawn, GraphObject* context, std::uint32_t sink, std::uint32_t code) {
  if (drawn && !IsPlacedAttached(drawn)) {
    if (drawn == dtoolDrawn) {
      auto* t = static_cast<GraphPaneDTool*>(drawn);
      if (auto* c = form ? form->SelectDTools(t->GetDToolsTag().c_str()) : nullptr) c->AttachItem(t);
    } else if (drawn == htoolDrawn) {
      auto* t = static_cast<GraphPaneHTool*>(drawn);
      if (auto* c = form ? form->SelectHTools(t->GetHToolsTag().c_str()) : nullptr) c->AttachItem(t);
    } else if (auto* c = form ? form->SelectDCurves(L"DCurves") : nullptr) {
      c->AttachItem(static_cast<GraphPaneDCurve*>(drawn));
    }
    Item(drawn)->DoItemEdit(0);
    drawn->FocusEoD(0);
    std::exchange(drawn, nullptr)->Release();
    PostZypeerSnc(stackSink, code, 0, 0);
    Invalidate();
    return true;
  }
  if (drawn && Item(drawn)->IsItemEdit()) {
    Item(drawn)->DoItemEdit(0);
    Invalidate();
    return true;
  }
  if (context && context != drawn && sink) {
    if (drawn) {
      drawn->FocusEoD(0);
      drawn->Release();
    }
    context->AddRef();
    drawn = context;
    drawn->FocusEoD(1);
    Item(drawn)->DoItemEdit(1);
    Invalidate();
    return true;
  }
  return false;
}

void ChartCtrl::OnLButtonUpAt(std::uint32_t, CPoint pt) {
  if (auto* label = dynamic_cast<GraphLabel*>(contextObject)) focusLabel = label;
  if (inspectLines.x < 0 && inspectLines.y < 0) {
    ButtonUpFamily(dtoolDrawn, dtoolContext, dtoolSink, CSTK_DTOOL);
    if (!ButtonUpFamily(htoolDrawn, htoolContext, htoolSink, CSTK_HTOOL))
      ButtonUpFamily(dcurveDrawn, dcurveContext, dcurveSink, CSTK_DCURVE);
    return;
  }
  if (focusLabel.IsPending()) DoDraw_CursorInspect(pt);
  if (!inspectSink) return;
  if (!contextObject || itemStep) PostZypeerSnc(inspectSink, CSTK_INSPECTCTRL, 1, itemStep == 0 ? 1 : 0);
  if (itemStep && form && form->SelectAxis(periodAxisName)) {
    const CPoint s = ClientToScreenPt(pt);
    PostZypeerSnc(inspectSink, CSTK_CURSOR, static_cast<std::uint64_t>(s.x), s.y);
  }
}

void ChartCtrl::OnLButtonDblClkAt(std::uint32_t flags, CPoint pt) {
  try {
    if (!form || form->SelectMarkup(pt, 1)) return;
    if (form->SelectDTools(1, pt, static_cast<int>(flags))) return;
    form->SelectHTools(1, pt, static_cast<int>(flags));
  } catch (Zypevent* ev) {
    ev->Cancel(true);
  } catch (...) {
    Zypevent_ReportCaught(L"ChartCtrl::OnLButtonDblClk");
  }
}

void ChartCtrl::OnObjectLabelPaste() {
  try {
    QevmsgField tree;
    if (GraphObject::LastCopiedKind() == L"GraphLabel" && Clipboard2Paste(L"GraphLabel", tree)) {
      DToolItemEoD(0);
      HToolItemEoD(0);
      // The items are walked but not applied: a label takes its settings through its own paste.
      QevmsgCurs item(tree);
      for (bool more = item.Goto(0); more; more = item.Next()) {
      }
    }
  } catch (Zypevent* ev) {
    ev->Cancel(true);
  } catch (...) {
    Zypevent_ReportCaught(L"ChartCtrl::OnObjectLabelPaste");
  }
  DToolItemEoD(0);
  HToolItemEoD(0);
}

int ChartCtrl::ReplayCommandForKey(int key) const {
  if (!(replayEnabled && replaySink)) return 0;
  switch (key) {
    case WXK_RIGHT: return 33221;
    case WXK_LEFT: return 33225;
    case WXK_HOME: return 33223;
    case WXK_END: return 33226;
    default: return 0;
  }
}

bool ChartCtrl::PreTranslateMessage(wxEvent& e) {
  const wxEventType t = e.GetEventType();
  if (t == wxEVT_MOUSEWHEEL) {
    // Mouse events do not climb to the parent by themselves: hand the turn over, sent. Both
    // wheels are the tab's: it scrolls and zooms the window every pane shows (the position
    // stays the pane's, the pane is the event's object).
    if (wxWindow* parent = GetParent()) {
      wxMouseEvent copy(static_cast<wxMouseEvent&>(e));
      copy.SetEventObject(this);
      parent->GetEventHandler()->ProcessEvent(copy);
    }
    return true;
  }
  if (t == wxEVT_KEY_DOWN) {
    // a key the focused pane does not take is the tab's (the navigation keys): offered to it
    // first, as the frame's key hook offers it when the key comes from the keyboard
    if (wxWindow* parent = GetParent()) {
      wxKeyEvent copy(static_cast<wxKeyEvent&>(e));
      copy.SetEventObject(this);
      if (parent->GetEventHandler()->ProcessEvent(copy)) return true;
    }
    return false;
  }
  if (t == wxEVT_KEY_UP) {
    if (const int cmd = ReplayCommandForKey(static_cast<wxKeyEvent&>(e).GetKeyCode())) {
      wxCommandEvent* ev = new wxCommandEvent(wxEVT_MENU, CommandWxId(static_cast<UINT>(cmd)));
      ev->SetEventObject(this);
      QueueEvent(ev);
      return true;
    }
  }
  return false;
}

bool ChartCtrl::TryBefore(wxEvent& e) {
  if (e.GetEventObject() == this && PreTranslateMessage(e)) return true;
  return wxWindow::TryBefore(e);
}

void ChartCtrl::OnMouseEvent(wxMouseEvent& e) {
  const CPoint pt(e.GetX(), e.GetY());
  const std::uint32_t flags = (e.ShiftDown() ? 0x4u : 0u) | (e.ControlDown() ? 0x8u : 0u);
  const wxEventType t = e.GetEventType();
  if (t == wxEVT_MOTION) OnMouseMoveAt(flags, pt);
  else if (t == wxEVT_LEFT_DOWN) OnLButtonDownAt(flags, pt);
  else if (t == wxEVT_LEFT_UP) OnLButtonUpAt(flags, pt);
  else if (t == wxEVT_LEFT_DCLICK) OnLButtonDblClkAt(flags, pt);
  else if (t == wxEVT_LEAVE_WINDOW) OnMouseLeaveAt();
  e.Skip();
}

void ChartCtrl::OnKeyUpEvent(wxKeyEvent& e) {
  if (e.GetKeyCode() == WXK_ESCAPE) OnEscapeKey();
  e.Skip();
}
