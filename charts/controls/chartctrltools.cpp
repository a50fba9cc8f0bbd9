// Placing and pasting drawing tools, harmonic tools and curve fits; the mouse and keys.
#include <wx/event.h>

#include <cstring>
#include <cwchar>

#include "charts/controls/chartctrl.h"
#include "charts/model/graphcontainers.h"
#include "charts/series/base/graphdseries.h"

namespace {

struct KindRow {
  std::uint32_t kind;
  const wchar_t* tagBase;
  const wchar_t* attribute;  // the type attribute of the containers' table
};

constexpr KindRow kDTools[] = {
    {1, L"TLine", L"$DToolLine"},        {2, L"Wedge", L"$DToolWedge"},      {4, L"Fibonacci", L"$Fibonacci"},
    {8, L"FibiHorz", L"$FibiHorz"},      {16, L"FibiFans", L"$FibiFans"},    {32, L"SRBar", L"$TrendSRBar"},
    {64, L"PBar", L"$TrendPBar"},        {128, L"Circle", L"$DToolCircle"},  {256, L"Ellipse", L"$DToolEllipse"},
    {512, L"Block", L"$DToolBlock"},     {1024, L"Tag", L"$DToolTag"},       {2048, L"Notes", L"$DToolNotes"},
    {4096, L"Flag", L"$DToolFlag"},      {0x4000, L"Channel", L"$DToolChannel"}};

constexpr KindRow kDCurves[] = {{2, L"DCurveLinear", L"$DCurveLinear"},
                                {4, L"DCurvePolyn", L"$DCurvePolyn"},
                                {8, L"DCurveExponential", L"$DCurveExponential"},
                                {16, L"DCurveLPPL", L"$DCurveLPPL"},
                                {32, L"DCurveANTIBUBBLE", L"$DCurveANTIBUBBLE"}};

const KindRow* HToolRow(std::uint32_t kind) {
  static constexpr KindRow bull{1, L"Bullxabcd", L"$HToolBullxabcd"};
  static constexpr KindRow bear{11, L"Bearish", L"$HToolBearish"};
  if (kind >= 1 && kind <= 9) return &bull;
  if (kind >= 11 && kind <= 19) return &bear;
  return nullptr;
}

template <std::size_t N>
const KindRow* ByKind(const KindRow (&table)[N], std::uint32_t kind) {
  for (const KindRow& r : table)
    if (r.kind == kind) return &r;
  return nullptr;
}

// The kind whose type attribute the item's stored node carries; 0 when none.
template <std::size_t N>
std::uint32_t KindOf(const KindRow (&table)[N], const QevmsgField& node) {
  for (const KindRow& r : table)
    if (node.r_Attr().Exists(r.attribute)) return r.kind;
  return 0;
}

QevmsgField TypeAttr(const wchar_t* attribute) {
  QevmsgField probe(L"Kind");
  probe.r_Attr().DeclareItem(attribute);
  return probe;
}

void Warn(const wchar_t* text) {
  if (Zypevent* ev = Zypevent::MakeEvent(Zypevent::kWarning)) {
    ev->Module_(L"ChartCtrl::Paste")->Message(L"%ls", text)->Cancel(true);
  }
}

}  // namespace

void ChartCtrl::DToolItemEoD(std::uint32_t kind) {
  itemStep = 0;
  if (dtoolDrawn) {
    if (!kind) EndPlacing(dtoolDrawn);
    return;
  }
  const KindRow* row = ByKind(kDTools, kind);
  auto* tools = form ? form->SelectDTools(L"DTools") : nullptr;
  if (!row || !tools) return;
  const auto* make = GraphFormDTools::KindRegistry().Find(TypeAttr(row->attribute).r_Attr());
  if (!make) return;
  GraphPaneDTool* tool = (*make)(tools->GetTag().c_str(), tools->GetUniqueItemTag(row->tagBase).c_str());
  if (!tool) return;
  tool->Attach2Form(form);
  tool->FocusEoD(0);
  dtoolDrawn = tool;
  Invalidate();
}

void ChartCtrl::HToolItemEoD(std::uint32_t kind) {
  itemStep = 0;
  if (htoolDrawn) {
    if (!kind) EndPlacing(htoolDrawn);
    return;
  }
  const KindRow* row = HToolRow(kind);
  auto* tools = form ? form->SelectHTools(L"HTools") : nullptr;
  if (!row || !tools) return;
  const auto* make = GraphFormHTools::KindRegistry().Find(TypeAttr(row->attribute).r_Attr());
  if (!make) return;
  GraphPaneHTool* tool = (*make)(tools->GetTag().c_str(), tools->GetUniqueItemTag(row->tagBase).c_str());
  if (!tool) return;
  tool->Attach2Form(form);
  tool->FocusEoD(0);
  htoolDrawn = tool;
  Invalidate();
}

void ChartCtrl::DCurveItemEoD(std::uint32_t kind) {
  itemStep = 0;
  if (dcurveDrawn) {
    if (!kind) EndPlacing(dcurveDrawn);
    return;
  }
  const KindRow* row = ByKind(kDCurves, kind);
  auto* curves = form ? form->SelectDCurves(L"DCurves") : nullptr;
  if (!row || !curves) return;
  const auto* make = GraphFormDCurves::KindRegistry().Find(TypeAttr(row->attribute).r_Attr());
  if (!make) return;
  GraphPaneDCurve* curve = (*make)(curves->GetTag().c_str(), curves->GetUniqueItemTag(row->tagBase).c_str());
  if (!curve) return;
  curve->SetDSeries(form->m_strMainSeriesTag.c_str());
  curve->Attach2Form(curves);
  curve->FocusEoD(0);
  dcurveDrawn = curve;
  Invalidate();
}

int ChartCtrl::PasteDTools(const QevmsgField& tree) {
  DToolItemEoD(0);
  if (wcscasecmp(tree.c_name(), L"GraphDTools") != 0) return 0;
  auto* tools = form ? form->SelectDTools(L"DTools") : nullptr;
  if (!tools) return 0;
  int placed = 0;
  QevmsgCurs child(tree);
  for (bool more = child.Goto(0); more; more = child.Next()) {
    const std::uint32_t kind = KindOf(kDTools, child);
    if (!kind) {
      Warn(L"A copied drawing tool of an unknown kind was skipped");
      continue;
    }
    DToolItemEoD(kind);
    auto* tool = static_cast<GraphPaneDTool*>(dtoolDrawn);
    if (!tool) continue;
    tools->AttachItem(tool);
    QevmsgField props(child);
    tool->PasteGridProps(props, 0);
    tool->FocusEoD(0);
    std::exchange(dtoolDrawn, nullptr)->Release();
    PostZypeerSnc(stackSink, CSTK_DTOOL, 0, 0);
    ++placed;
  }
  DToolItemEoD(0);
  Invalidate();
  return placed;
}

int ChartCtrl::PasteHTools(const QevmsgField& tree) {
  HToolItemEoD(0);
  if (wcscasecmp(tree.c_name(), L"GraphHTools") != 0) return 0;
  auto* tools = form ? form->SelectHTools(L"HTools") : nullptr;
  if (!tools) return 0;
  int placed = 0;
  QevmsgCurs child(tree);
  for (bool more = child.Goto(0); more; more = child.Next()) {
    std::uint32_t kind = 0;
    if (child.r_Attr().Exists(L"$HToolBullxabcd")) kind = 1;
    else if (child.r_Attr().Exists(L"$HToolBearish")) kind = 11;
    if (!kind) {
      Warn(L"A copied harmonic tool of an unknown kind was skipped");
      continue;
    }
    HToolItemEoD(kind);
    auto* tool = static_cast<GraphPaneHTool*>(htoolDrawn);
    if (!tool) continue;
    tools->AttachItem(tool);
    QevmsgField props(child);
    tool->PasteGridProps(props, 0);
    tool->FocusEoD(0);
    std::exchange(htoolDrawn, nullptr)->Release();
    PostZypeerSnc(stackSink, CSTK_HTOOL, 0, 0);
    ++placed;
  }
  HToolItemEoD(0);
  Invalidate();
  return placed;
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

void ChartCtrl::OnMouseMoveAt(std::uint32_t, CPoint pt) {
  if ((inspectSink && itemStep == 0) || replaySink) {
    const CPoint s = ClientToScreenPt(pt);
    PostZypeerSnc(inspectSink ? inspectSink : replaySink, CSTK_CURSOR, static_cast<std::uint64_t>(s.x), s.y);
  }
  const std::pair<GraphObject*, std::uint32_t> placing[] = {
      {dtoolDrawn, dtoolEnabled}, {htoolDrawn, htoolEnabled}, {dcurveDrawn, dcurveEnabled}};
  for (const auto& [item, enabled] : placing) {
    if (!item || !enabled || item->IsFocusEoD()) continue;
    item->FocusEoD(1);
    Invalidate();
  }
}

void ChartCtrl::OnMouseLeaveAt() {
  for (GraphObject* item : {dtoolDrawn, htoolDrawn, dcurveDrawn}) {
    if (!item) continue;
    item->FocusEoD(0);
    Invalidate();
  }
}

void ChartCtrl::OnLButtonDownAt(std::uint32_t flags, CPoint pt) {
  if (GetHandle()) SetFocus();
  const bool picking = (flags & 0xC) != 0;
  if (!form || !picking) return;
  if (!dtoolDrawn && !htoolDrawn && !dcurveDrawn) {
    if (GraphPaneDTool* t = form->SelectDTools(0, pt, 0)) {
      t->AddRef();
      dtoolDrawn = t;
      if (std::uint32_t kind = KindOf(kDTools, t->r_Props())) PostZypeerSnc(stackSink, CSTK_DTOOL, 1, kind);
      return;
    }
    if (GraphPaneHTool* t = form->SelectHTools(0, pt, 0)) {
      t->AddRef();
      htoolDrawn = t;
      if (t->r_Props().r_Attr().Exists(L"$HToolBullxabcd")) PostZypeerSnc(stackSink, CSTK_HTOOL, 1, 1);
      return;
    }
    if (GraphPaneDCurve* c = form->SelectDCurves(0, pt, 0)) {
      c->AddRef();
      dcurveDrawn = c;
      Invalidate();
      PostZypeerSnc(stackSink, CSTK_DCURVE, 1, KindOf(kDCurves, c->r_Props()));
    }
  }
}

void ChartCtrl::OnLButtonUpAt(std::uint32_t, CPoint) {
  if (inspectLines.x >= 0 || inspectLines.y >= 0) {
    if (inspectSink) PostZypeerSnc(inspectSink, CSTK_INSPECTCTRL, 1, itemStep == 0 ? 1 : 0);
    return;
  }
  // A new item is attached to its container on the button-up that ends its placing.
  if (auto* tool = static_cast<GraphPaneDTool*>(dtoolDrawn)) {
    if (auto* tools = form ? form->SelectDTools(tool->GetDToolsTag().c_str()) : nullptr;
        tools && !tools->SelectItem(tool->GetTag().c_str())) {
      tools->AttachItem(tool);
      tool->FocusEoD(0);
      std::exchange(dtoolDrawn, nullptr)->Release();
      PostZypeerSnc(stackSink, CSTK_DTOOL, 0, 0);
      Invalidate();
    }
    return;
  }
  if (auto* tool = static_cast<GraphPaneHTool*>(htoolDrawn)) {
    if (auto* tools = form ? form->SelectHTools(tool->GetHToolsTag().c_str()) : nullptr;
        tools && !tools->SelectItem(tool->GetTag().c_str())) {
      tools->AttachItem(tool);
      tool->FocusEoD(0);
      std::exchange(htoolDrawn, nullptr)->Release();
      PostZypeerSnc(stackSink, CSTK_HTOOL, 0, 0);
      Invalidate();
    }
    return;
  }
  if (dcurveDrawn) {
    dcurveDrawn->FocusEoD(0);
    std::exchange(dcurveDrawn, nullptr)->Release();
    PostZypeerSnc(stackSink, CSTK_DCURVE, 0, 0);
    Invalidate();
  }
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

void ChartCtrl::OnMouseEvent(wxMouseEvent& e) {
  const CPoint pt(e.GetX(), e.GetY());
  const std::uint32_t flags = (e.ShiftDown() ? 0x4u : 0u) | (e.ControlDown() ? 0x8u : 0u);
  const wxEventType t = e.GetEventType();
  if (t == wxEVT_MOUSEWHEEL && e.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL) {
    // Mouse events do not climb to the parent by themselves: hand the turn over explicitly.
    if (wxWindow* parent = GetParent()) {
      wxMouseEvent copy(e);
      copy.SetEventObject(this);
      parent->GetEventHandler()->ProcessEvent(copy);
    }
    return;
  }
  if (t == wxEVT_MOTION) OnMouseMoveAt(flags, pt);
  else if (t == wxEVT_LEFT_DOWN) OnLButtonDownAt(flags, pt);
  else if (t == wxEVT_LEFT_UP) OnLButtonUpAt(flags, pt);
  else if (t == wxEVT_LEAVE_WINDOW) OnMouseLeaveAt();
  e.Skip();
}

void ChartCtrl::OnKeyUpEvent(wxKeyEvent& e) {
  if (const int cmd = ReplayCommandForKey(e.GetKeyCode())) {
    wxCommandEvent* ev = new wxCommandEvent(wxEVT_MENU, cmd);
    ev->SetEventObject(this);
    QueueEvent(ev);
    return;
  }
  e.Skip();
}
