// GraphForm: structure, properties and layout. Painting and hit tests are in graphformpaint.cpp,
// replay and script calls in graphformreplay.cpp.
#include "charts/model/graphform.h"
#include "charts/model/formorder.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <type_traits>
#include <utility>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/model/graphshades.h"
#include "uihelpers/gdirecords.h"
#include "uihelpers/texthelpers.h"
#include "platform/text.h"

namespace {


// A solid brush in light grey: the red, green and blue bytes are all 0xF4, so the byte order of
// the colour makes no difference here.
LOGBRUSHcrx DefaultBackground() {
  LOGBRUSHcrx b{};
  b.lb.lbStyle = 0;
  b.lb.lbColor = 0xF4F4F4;
  b.lb.lbHatch = 0;
  b.opacity = 10;
  b.enabled = 1;
  return b;
}

// In a Windows colour value the low byte is red, so 0xE6E3E3 is red 0xE3, green 0xE3, blue 0xE6.
// The width is a POINT of which only x counts, and FramePenWidth reads the same x for the layout.
LOGPENcrx DefaultFramePen() {
  LOGPENcrx p{};
  p.lp.lopnStyle = 0;
  p.lp.lopnWidth = {1, 0};
  p.lp.lopnColor = 0xE6E3E3;
  p.opacity = 200;
  p.flag = 1;
  return p;
}

// A null tag matches nothing, not even an object whose tag is empty; the comparison is
// case-sensitive.
bool SameTag(const std::wstring& a, const wchar_t* b) { return b && a == b; }

// The depth an axis asks of the pane, and the width and offset a stack grants it.
int AxisMargin(GraphAxis& a) { return a.GetAxisGeometry()[axisgeo::kMargin]; }
int AxisGrantOffset(GraphAxis& a) { return a.GetAxisGeometry()[axisgeo::kStackOffset]; }
// Writes straight into the axis's own geometry record and marks nothing for recalculation, so
// whoever grants space has to call RecalcLayout afterwards, as both SynchroniseStack methods do.
void SetAxisGrant(GraphAxis& a, int width, int offset) {
  _SAxisGeometry& g = a.GetAxisGeometry();
  g[axisgeo::kDepth] = width;
  g[axisgeo::kStackOffset] = offset;
}

}  // namespace

// The one name seeds the object's name, type and unique tag, null counting as empty. The rectangle
// is stored directly and not through SetObjectRect, so construction requests no layout.
GraphForm::GraphForm(const wchar_t* name, const RECT& rect)
    : m_strName(name ? name : L""),
      m_brushInner(DefaultBackground()),
      m_brushOuter(DefaultBackground()),
      m_penForm(DefaultFramePen()) {
  m_strObjectType = m_strName;
  m_strUniqueTag = m_strName;
  m_rect = rect;
}

GraphForm::~GraphForm() { DetachAll(); }

// Each object leaves its list or slot before it is released, so nothing that runs during the
// release can reach it through the pane. Afterwards the lists are empty and the pointers null,
// which makes a second call harmless.
void GraphForm::DetachAll() {
  // Release, never delete: a tool, curve fit or caller may still hold any of these, and each one
  // that goes frees itself. One that lives on is no longer a child target of this pane.
  auto drop = [this](GraphObject* o) {
    // The attach methods leave an object alone when it is already registered elsewhere, so only a
    // registration with this pane is undone. It has to come before Release, which may destroy the
    // object.
    if (o->IsRegistered() == this) RemoveTarget(o);
    o->Release();
  };
  while (!m_htools.IsEmpty()) drop(m_htools.RemoveHead());
  while (!m_markups.IsEmpty()) drop(m_markups.RemoveHead().object);
  while (!m_dtools.IsEmpty()) drop(m_dtools.RemoveHead());
  while (!m_dcurves.IsEmpty()) drop(m_dcurves.RemoveHead());
  while (!m_shades.IsEmpty()) drop(m_shades.RemoveHead().object);
  while (!m_labels.IsEmpty()) drop(m_labels.RemoveHead());
  while (!m_series.IsEmpty()) drop(m_series.RemoveHead().object);
  for (GraphAxis*& axis : m_axes)
    if (GraphAxis* a = std::exchange(axis, nullptr)) drop(a);
  if (m_pCurs) m_pCurs->Release();
  m_pCurs = nullptr;
  if (m_pDSet) m_pDSet->Release();
  m_pDSet = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Properties

void GraphForm::CreateGridProps(GraphObject* parent, QevmsgField& tree) {
  // The pane's own node is declared once and then kept; it is seated again only when it is no
  // field or has lost its parent.
  if (!m_nodeOwn.IsField() || !m_nodeOwn.HasParent()) {
    QevmsgField item = tree.DeclareItem(L"GraphForm");
    m_nodeOwn.Seat(item);
  }
  QevmsgField own(m_nodeOwn);
  GraphObject::CreateGridProps(parent, own);
  // Brushes and frame pen live in the root's global tree, not under the pane's own node. While no
  // global node is seated, the method stops below and the holders keep their present values
  // unbound.
  if (GraphObject* root = GetRootObject(); root && root->r_GridPropsGlobal().IsField())
    m_treeGlobal.Seat(root->r_GridPropsGlobal().DeclareItem(L"GraphForm"));
  QevmsgRefactor_Rename(m_nodeOwn, L"BGBrush", L"IBGBrush");
  if (!m_treeGlobal.IsField()) return;
  // The holder's current bytes go in with the declaration, and the holder is then tied to the
  // resulting item. The constructor's brush is therefore what the item is offered at first.
  m_brushInner.Bind(m_treeGlobal.DeclareItem(L"IBGBrush", m_brushInner.c_data()));
  m_brushOuter.Bind(m_treeGlobal.DeclareItem(L"OBGBrush", m_brushOuter.c_data()));
  // Has to run before the pen is declared and bound, so that Bind meets the item in the form this
  // call leaves it.
  LOGPEN2LOGPENcrx(m_treeGlobal, L"PenForm");
  m_penForm.Bind(m_treeGlobal.DeclareItem(L"PenForm", m_penForm.c_data()));
}

// Returns 1 when the item is one of the pane's three, matched without regard to case, and 0 for
// any other name, in which case nothing is stored or repainted.
int GraphForm::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  (void)flags;
  const QevmsgData& v = item.c_data();
  auto copy = [&](auto& holder) {
    using T = std::remove_cvref_t<decltype(holder.Get())>;
    // The record starts zeroed and takes at most its own size. Shorter stored data leaves the
    // remaining fields zero, longer data is cut off, and an empty value gives an all-zero record.
    T rec{};
    std::memcpy(&rec, v.data(), std::min<std::size_t>(v.c_size(), sizeof rec));
    holder.Set(rec);
  };
  if (plat::iequals(item.c_name(), L"IBGBrush")) {
    copy(m_brushInner);
  } else if (plat::iequals(item.c_name(), L"OBGBrush")) {
    copy(m_brushOuter);
  } else if (plat::iequals(item.c_name(), L"PenForm")) {
    copy(m_penForm);
    // The frame width enters the placement and the axes' width adjustment, so a new pen needs a
    // layout while a new brush needs just a repaint. Of 0xC00, bit 0x400 makes
    // RecalcLayout_FormCalc measure again and 0x800 makes RecalcLayout_FormSync place again.
    SetRecalcMask(0xC00, 0);
  } else {
    return 0;
  }
  InvalidateRootWnd();
  return 1;
}

void GraphForm::PasteGridProps(QevmsgField& tree, int flags) {
  auto take = [&](const wchar_t* name, auto& holder) {
    QevmsgObject o = tree.SelectObject(name);
    // An item missing from the pasted tree leaves its holder as it was, so a partial tree changes
    // just what it contains.
    if (!o.IsField()) return;
    QevmsgField f(o);
    using T = std::remove_cvref_t<decltype(holder.Get())>;
    T rec{};
    std::memcpy(&rec, f.c_data().data(), std::min<std::size_t>(f.c_data().c_size(), sizeof rec));
    holder.Set(rec);
  };
  take(L"IBGBrush", m_brushInner);
  take(L"OBGBrush", m_brushOuter);
  take(L"PenForm", m_penForm);
  // Marked without checking whether the pen was among the pasted items. The layout itself waits
  // for a RecalcLayout call with final set.
  SetRecalcMask(0xC00, 0);
  InvalidateParentWnd();
  GraphObject::PasteGridProps(tree, flags);
}

CMFCPropertyGridProperty* GraphForm::LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  // Older trees named the item "BGBrush"; CreateGridProps has renamed it, so the stored inner
  // brush is what the item edits.
  QevmsgField& tree = m_treeGlobal.IsField() ? m_treeGlobal : m_nodeOwn;
  QevmsgObject o = tree.SelectObject(L"IBGBrush");
  // Without a pane or a stored item nothing is added; the caller gets its own parent property back
  // in either case.
  if (pane && o.IsField()) {
    QevmsgField item(o);
    pane->AddItem_BRUSHcrx(parent, item, L"Background Brush", L"Common Brush used to paint all chart backgrounds");
  }
  return parent;
}

std::uint32_t GraphForm::SetStyle(std::uint32_t set, std::uint32_t clear) {
  // Clearing is done last and wins for a bit named in both arguments: from style 0, set 3 with
  // clear 1 gives 2.
  m_dwFormStyle = (m_dwFormStyle | set) & ~clear;
  return m_dwFormStyle;
}

// ---------------------------------------------------------------------------------------------
// Geometry and layout

CRect& GraphForm::SetObjectRect(const RECT& rect) {
  if (plat::Rect(rect) != plat::Rect(m_rect)) {
    // With final 0 this marks the work and places nothing, so it may precede the assignment of the
    // new rectangle. The pane keeps 0x900 of 0x8900: the axes are placed anew, but without 0x400
    // their margins are not measured again. An equal rectangle costs no layout.
    RecalcLayout(0x8900, 0);
    m_rect = rect;
  }
  return m_rect;
}

int GraphForm::FramePenWidth() const { return static_cast<int>(m_penForm.Get().lp.lopnWidth.x); }

std::uint32_t GraphForm::SetRecalcMask(DWORD set, DWORD clear) {
  // The pane itself keeps just bits 0x100, 0x400 and 0x800 of the set mask, while clear passes
  // unfiltered. The shown children below receive the full masks. The base class is named
  // explicitly because a plain call would come back into this method.
  GraphObject::SetRecalcMask(set & 0xD00, clear);
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;)
    if (GraphPaneSeries* s = m_series.GetNext(p).object; Shown(s)) s->SetRecalcMask(set, clear);
  for (DCurvesList::Pos p = m_dcurves.GetHeadPosition(); p;)
    if (GraphFormDCurves* c = m_dcurves.GetNext(p); Shown(c)) c->SetRecalcMask(set, clear);
  for (HToolsList::Pos p = m_htools.GetHeadPosition(); p;)
    if (GraphFormHTools* c = m_htools.GetNext(p); Shown(c)) c->SetRecalcMask(set, clear);
  for (DToolsList::Pos p = m_dtools.GetHeadPosition(); p;)
    if (GraphFormDTools* c = m_dtools.GetNext(p); Shown(c)) c->SetRecalcMask(set, clear);
  for (MarkupList::Pos p = m_markups.GetHeadPosition(); p;)
    if (GraphPaneMarkup* m = m_markups.GetNext(p).object; Shown(m)) m->SetRecalcMask(set, clear);
  for (GraphAxis* a : m_axes)
    if (Shown(a)) a->SetRecalcMask(set, clear);
  return GetRecalcMask();
}

// Children run first and the pane last, because its geometry is worked out from the margins the
// axes report. The results are combined with OR, so a nonzero return means at least one part
// returned nonzero. With final 0 the pane's own bits stay pending for a later final call.
int GraphForm::RecalcLayout(DWORD mask, int final) {
  SetRecalcMask(mask & 0xD00, 0);
  int r = 0;
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;)
    if (GraphPaneSeries* s = m_series.GetNext(p).object; Shown(s)) r |= s->RecalcLayout(mask, final);
  for (DCurvesList::Pos p = m_dcurves.GetHeadPosition(); p;)
    if (GraphFormDCurves* c = m_dcurves.GetNext(p); Shown(c)) r |= c->RecalcLayout(mask, final);
  for (HToolsList::Pos p = m_htools.GetHeadPosition(); p;)
    if (GraphFormHTools* c = m_htools.GetNext(p); Shown(c)) r |= c->RecalcLayout(mask, final);
  for (DToolsList::Pos p = m_dtools.GetHeadPosition(); p;)
    if (GraphFormDTools* c = m_dtools.GetNext(p); Shown(c)) r |= c->RecalcLayout(mask, final);
  for (MarkupList::Pos p = m_markups.GetHeadPosition(); p;)
    if (GraphPaneMarkup* m = m_markups.GetNext(p).object; Shown(m)) r |= m->RecalcLayout(mask, final);
  const int pen = FramePenWidth();
  for (GraphAxis* a : m_axes) {
    if (!Shown(a)) continue;
    // The axis is told the frame width before its own pass, so that pass already works with the
    // current pen.
    r |= a->SetWidthAdj(pen);
    r |= a->RecalcLayout(mask, final);
  }
  if (final) {
    // Measuring comes before placing, because RecalcLayout_FormSync reads the m_calc that this
    // step writes. Each step checks its own bits: a pending 0x800 alone places without measuring,
    // 0xC00 does both.
    r |= RecalcLayout_FormCalc();
    r |= RecalcLayout_FormSync();
  }
  return r | GraphObject::RecalcLayout(mask, final);
}

int GraphForm::RecalcLayout_FormCalc() {
  // Works out what space the pane's axes need and stores it in m_calc. Returns 1 only when that
  // differs from the previous result.
  if (!(GetRecalcMask() & 0x400)) return 0;
  // The bit is used up before the early return below, so an unchanged result is not calculated
  // again on the next pass.
  m_dwRecalcMask &= ~0x400u;
  const SFormGeometry before = m_calc;
  FormAxisNeed needs[formslot::kCount];
  for (int slot = 0; slot < formslot::kCount; ++slot) {
    GraphAxis* a = m_axes[slot];
    if (!a) continue;
    // A hidden axis is still reported as present, with its visibility passed separately; an empty
    // slot keeps the default entry. FormGeometry_Calc can thus tell the two apart.
    needs[slot] = {true, Shown(a), AxisMargin(*a)};
  }
  m_calc = FormGeometry_Calc(needs);
  if (m_calc == before) return 0;
  // The stack owner resynchronises the panes on this bit.
  GraphObject::SetRecalcMask(0x40000000, 0);
  return 1;
}

int GraphForm::RecalcLayout_FormSync() {
  // Either bit, 0x100 or 0x800, is enough to place the axes anew, and both are used up together.
  if (!(GetRecalcMask() & 0x900)) return 0;
  m_dwRecalcMask &= ~0x900u;
  bool present[formslot::kCount] = {};
  for (int slot = 0; slot < formslot::kCount; ++slot) present[slot] = m_axes[slot] != nullptr;
  // Combines the pane's own needs (m_calc) with the space the stack granted (m_sync), so panes
  // with different axes can still line up. Both rectangles and the axis places come from this one
  // result and agree with each other.
  const FormPlacement p = FormGeometry_Place(m_rect, m_calc, m_sync, FramePenWidth(), present);
  m_rectOuter = p.outer;
  m_rectInner = p.inner;
  for (int slot = 0; slot <= formslot::kLastPlaced; ++slot) {
    const FormAxisPlace& a = p.axes[slot];
    // Slots without a place keep the size they had. The axis pointer is used directly below, so
    // placed has to imply that the slot was reported as present.
    if (!a.placed) continue;
    m_axes[slot]->SetSize(slot, a.x, a.y, a.length, a.depth);
    m_axes[slot]->SetGridWidth(a.grid);
  }
  // Placing reports no change of its own; the need for another pass over the stack is signalled by
  // RecalcLayout_FormCalc alone.
  return 0;
}

// Takes over the geometry the panes of a stack share. Returns 0 without any layout when the sides
// already agree, so a stack owner can call it repeatedly until the panes settle.
int GraphForm::SynchroniseStack(const SFormGeometry& geometry) {
  if (FormGeometry_SameSides(m_sync, geometry)) return 0;
  // The heights at top and bottom stay this pane's own, so they are saved across the assignment of
  // the whole record.
  const int top = m_sync.TopHeight, bottom = m_sync.BottomHeight;
  m_sync = geometry;
  m_sync.TopHeight = top;
  m_sync.BottomHeight = bottom;
  // Starts at GS_LEFT, so grants of width and offset go to the side axes, extra ones included.
  for (int slot = GS_LEFT; slot <= formslot::kLastPlaced; ++slot)
    if (GraphAxis* a = m_axes[slot]) SetAxisGrant(*a, geometry.SlotWidth(slot), geometry.SlotOffset(slot));
  // The grants and m_sync have to be in place first, since this call lays out at once. It asks for
  // placing only; margins are measured again just when 0x400 was already pending.
  RecalcLayout(0x800, 1);
  return 1;
}

// Sets four explicit sizes, top and bottom included, where the other overload keeps those two.
// Extra axis slots are not touched.
int GraphForm::SynchroniseStack(int leftWidth, int topHeight, int rightWidth, int bottomHeight) {
  if (leftWidth == m_sync.LeftWidth && topHeight == m_sync.TopHeight && rightWidth == m_sync.RightWidth &&
      bottomHeight == m_sync.BottomHeight)
    return 0;
  m_sync.LeftWidth = leftWidth;
  m_sync.TopHeight = topHeight;
  m_sync.RightWidth = rightWidth;
  m_sync.BottomHeight = bottomHeight;
  const std::pair<int, int> grants[] = {{GS_LEFT, leftWidth}, {GS_TOP, topHeight}, {GS_RIGHT, rightWidth},
                                        {GS_BOTTOM, bottomHeight}};
  // Only the width is new: the offset is read back and written unchanged, so an earlier grant from
  // the stack keeps its offset.
  for (auto [slot, width] : grants)
    if (GraphAxis* a = m_axes[slot]) SetAxisGrant(*a, width, AxisGrantOffset(*a));
  RecalcLayout(0x800, 1);
  return 1;
}

// Tells what kind of work is pending without doing it. The bits are not a complete union over the
// pane: when the pane has bits of its own the series and tools are not asked, and otherwise the
// first nonzero answer ends the search.
std::uint32_t GraphForm::GetRecalcSummary() {
  std::uint32_t summary = GetRecalcMask();
  if (summary) {
    // Pane 0x400 with a shown axis at 0x800 gives 0xC00.
    for (GraphAxis* a : m_axes)
      if (Shown(a)) summary |= a->GetRecalcSummary();
    return summary;
  }
  auto ask = [&summary](GraphObject* o) {
    // Once one child has answered, the later ones are skipped: if the first series gives 0x100,
    // that is the result whatever the markups hold.
    if (!summary && Shown(o)) summary = o->GetRecalcSummary();
  };
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;) ask(m_series.GetNext(p).object);
  for (DCurvesList::Pos p = m_dcurves.GetHeadPosition(); p;) ask(m_dcurves.GetNext(p));
  for (HToolsList::Pos p = m_htools.GetHeadPosition(); p;) ask(m_htools.GetNext(p));
  for (DToolsList::Pos p = m_dtools.GetHeadPosition(); p;) ask(m_dtools.GetNext(p));
  for (MarkupList::Pos p = m_markups.GetHeadPosition(); p;) ask(m_markups.GetNext(p).object);
  return summary;
}

// ---------------------------------------------------------------------------------------------
// Axes

void GraphForm::CheckSlotFree(int slot, int replace) const {
  // The range is checked first because the next test indexes m_axes with the slot. Both failures
  // are raised before the caller has changed anything.
  if (slot < 0 || slot >= formslot::kCount) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"GraphForm::AttachAxis")
        ->Message(L"No axis slot %i", slot)
        ->Throw();
  }
  if (m_axes[slot] && !replace) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"GraphForm::AttachAxis")
        ->Message(L"Axis already attached to axis %i", slot)
        ->Throw();
  }
}

void GraphForm::PlaceNewAxis(GraphAxis* axis, int slot) {
  // Slots up to GS_TOP run along the width of the inner rectangle, the others along its height.
  // The depth stays 0 until RecalcLayout_FormSync places the axis.
  const int length = slot <= GS_TOP ? m_rectInner.Width() : m_rectInner.Height();
  axis->SetSize(slot, 0, 0, length, 0);
  // The slot takes over the reference it is handed and adds none, unlike the series and markups,
  // which get an AddRef. RemoveAxis later releases this reference or passes it on.
  m_axes[slot] = axis;
  QevmsgField own(m_nodeOwn);
  axis->CreateGridProps(this, own);
  if (!axis->IsRegistered()) RegisterTarget(axis, kFormChildOrder);
}

GraphAxis* GraphForm::AttachAxis(const wchar_t* name, int slot, int replace) {
  // Has to come before the old axis is removed, so a refused call leaves the slot as it was.
  CheckSlotFree(slot, replace);
  if (GraphAxis* old = m_axes[slot]) RemoveAxis(old->GetTag().c_str(), 1);
  GraphAxis* axis = nullptr;
  if (slot <= GS_TOP)
    axis = new GraphAxisPeriod(name, 5);
  else if (slot <= formslot::kLastPlaced)
    axis = new GraphAxisLog10(name, slot == GS_LEFT || slot == GS_RIGHT ? 1 : 0);
  else
    return nullptr;
  PlaceNewAxis(axis, slot);
  // Marks only, as final is 0. Of 0x48800 the pane keeps 0x800, which requests placing; the shown
  // children get the whole mask.
  RecalcLayout(0x48800, 0);
  return axis;
}

// On success the pane takes over the caller's reference, so the caller must not release it too.
// When the call throws, the reference stays with the caller.
GraphAxis* GraphForm::AttachAxis(GraphAxis* axis, int slot, int replace) {
  CheckSlotFree(slot, replace);
  // Only the main slots take a ready-made axis; refuse the rest before the slot is touched, so the
  // axis already there stays and the offered one stays the caller's.
  if (slot != GS_BOTTOM && slot != GS_TOP && slot != GS_LEFT && slot != GS_RIGHT) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"GraphForm::AttachAxis")
        ->Message(L"Axis slot %i takes no existing axis", slot)
        ->Advice(L"Attach extra axes by name")
        ->Throw();
  }
  // Tested after the slot checks, so a null axis for an unsuitable slot still raises the error.
  // For a suitable slot it gives null and keeps the axis already there.
  if (!axis) return nullptr;
  if (GraphAxis* old = m_axes[slot]) RemoveAxis(old->GetTag().c_str(), 1);
  PlaceNewAxis(axis, slot);
  // A ready-made axis may come with another period, so it is brought to the pane's.
  if (auto* period = dynamic_cast<GraphAxisPeriod*>(axis)) period->SetPUnits(m_ePUnits);
  RecalcLayout(0x58800, 0);
  return axis;
}

// With release nonzero the result is null whether or not an axis was found. With 0 the caller
// receives the axis together with the slot's reference. Series mapped to the axis keep their
// pointers, so a caller that swaps axes has to remap them, as ReplaceAxis does.
GraphAxis* GraphForm::RemoveAxis(const wchar_t* tag, int release) {
  for (GraphAxis*& slot : m_axes) {
    if (!slot || !SameTag(slot->GetTag(), tag)) continue;
    GraphAxis* axis = slot;
    slot = nullptr;
    if (axis->IsRegistered() == this) RemoveTarget(axis);
    RecalcLayout(0xC00, 0);
    if (release) {
      axis->Release();
      return nullptr;
    }
    return axis;
  }
  return nullptr;
}

// The new axis finds its slot by carrying the same tag as the one it replaces; when no slot holds
// that tag, the result is null and nothing changes. On success the pane owns the new axis and has
// released the old.
GraphAxis* GraphForm::ReplaceAxis(GraphAxis* axis) {
  if (!axis) return nullptr;
  int slot = -1;
  for (int i = 0; i < formslot::kCount; ++i)
    if (m_axes[i] && m_axes[i]->GetTag() == axis->GetTag()) {
      slot = i;
      break;
    }
  if (slot < 0) return nullptr;
  const int side = m_axes[slot]->GetSide();
  // Refuse before the old axis leaves its slot.
  if (side != GS_BOTTOM && side != GS_TOP && side != GS_LEFT && side != GS_RIGHT) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"GraphForm::ReplaceAxis")
        ->Message(L"Axis slot %i takes no existing axis", side)
        ->Advice(L"Attach extra axes by name")
        ->Throw();
  }
  // Taken out without a release: the old axis must stay alive to be put back on failure and to be
  // compared with the series' axes below.
  GraphAxis* old = RemoveAxis(axis->GetTag().c_str(), 0);
  try {
    // The slot was just emptied, so replace 0 is enough.
    AttachAxis(axis, side, 0);
  } catch (...) {
    // Put the old axis back: nothing changes when the new one cannot go in.
    m_axes[slot] = old;
    if (!old->IsRegistered()) RegisterTarget(old, kFormChildOrder);
    throw;
  }
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;) {
    GraphPaneSeries* s = m_series.GetNext(p).object;
    bool moved = false;
    if (s->GetMapAxisX() == old) {
      s->SetMapAxisX(axis);
      moved = true;
    }
    if (s->GetMapAxisY() == old) {
      s->SetMapAxisY(axis);
      moved = true;
    }
    // One call for a series even when both of its axes were replaced. It comes after the new
    // mapping is set, so the axis meets a series that already points to it.
    if (moved) axis->AttachDSeries(s);
  }
  // Last, because the loop above still compares against this pointer.
  old->Release();
  return axis;
}

GraphAxis* GraphForm::SelectAxis(const wchar_t* tag) const {
  for (GraphAxis* a : m_axes)
    if (a && SameTag(a->GetTag(), tag)) return a;
  return nullptr;
}

GraphAxis* GraphForm::SelectAxis(int slot) const { return slot >= 0 && slot < formslot::kCount ? m_axes[slot] : nullptr; }

GraphAxis* GraphForm::GetNextAxis(int& position) const {
  // Positions count from 1, and 0 marks the end. A walk starts at 1 and has to test the position,
  // not the result, because an empty slot gives null while the walk goes on. From kCount the last
  // slot is returned and the position becomes 0.
  if (position < 1 || position > formslot::kCount) return nullptr;
  GraphAxis* a = m_axes[position - 1];
  position = position == formslot::kCount ? 0 : position + 1;
  return a;
}

// ---------------------------------------------------------------------------------------------
// Series

template <typename List, typename Match>
auto GraphForm::RemoveRotating(List& list, Match match) -> typename List::Pos {
  // Entries are taken from the head and those that do not match go back at the tail, so the ones
  // before a removed entry end up after the ones that followed it (drawing order follows).
  for (std::size_t n = list.GetCount(); n; --n) {
    // The match is left at the head for the caller to remove. With A B C D and C wanted, two
    // rotations give C D A B, and removal leaves D A B. Without a match the list has made one full
    // turn and is in its old order.
    if (match(list.GetHead())) return list.GetHeadPosition();
    list.RotateHead();
  }
  return nullptr;
}

void GraphForm::MapEntry(SGraphDSeries& e) const {
  // A tag that names no axis maps the series to null, which also clears an earlier mapping.
  e.object->SetMapAxisX(SelectAxis(e.xTag.c_str()));
  e.object->SetMapAxisY(SelectAxis(e.yTag.c_str()));
}

GraphPaneSeries* GraphForm::AttachDSeries(GraphPaneSeries* series, const wchar_t* xTag, const wchar_t* yTag) {
  if (!series) return nullptr;
  SGraphDSeries& e = m_series.GetAt(m_series.AddTail({series, xTag ? xTag : L"", yTag ? yTag : L""}));
  // The list holds a reference of its own, so the caller keeps the one it had and still has to
  // release it.
  series->AddRef();
  series->Attach2Form(this);
  MapEntry(e);
  series->SetPUnits(m_ePUnits);
  if (!series->IsRegistered()) RegisterTarget(series, kFormChildOrder);
  // The first series attached becomes the main one; later ones leave the tag alone.
  if (m_strMainSeriesTag.empty()) m_strMainSeriesTag = series->GetTag();
  // Only a series without records gets the pane's data set; one that arrives filled keeps its own
  // data.
  if (m_pDSet && series->GetCount_() == 0) series->AttachOHLCvsDSet(m_pDSet);
  const std::uint32_t state = GetPaintState(0xFFFFFFFF);
  // The complement is passed as the bits to clear, so the series takes on the pane's whole state
  // and not just its set bits.
  series->SetPaintState(state, ~state);
  return series;
}

GraphPaneSeries* GraphForm::RemoveDSeries(const wchar_t* tag) {
  if (SeriesList::Pos p = RemoveRotating(m_series, [tag](const SGraphDSeries& e) { return SameTag(e.object->GetTag(), tag); })) {
    GraphPaneSeries* s = m_series.GetAt(p).object;
    // Labels and axis links are undone while the series is still held and still knows its axes.
    // The axes are asked to drop it by tag before the two mappings are cleared, since the loop
    // reads them from the series.
    DropLabel(L"*", s);
    for (GraphAxis* a : {s->GetMapAxisX(), s->GetMapAxisY()})
      if (a) a->RemoveDSeries(s->GetTag().c_str());
    s->SetMapAxisX(nullptr);
    s->SetMapAxisY(nullptr);
    m_series.RemoveAt(p);
    if (s->IsRegistered() == this) RemoveTarget(s);
    s->Release();
  }
  // Of 0x450 the pane keeps 0x400, so the axis margins are measured again: the labels of the
  // remaining series may need a different width. It is marked even when no series matched.
  RecalcLayout(0x450, 0);
  return nullptr;
}

GraphPaneSeries* GraphForm::SelectDSeries(const wchar_t* tag) const {
  SeriesList::Pos p = m_series.Find([tag](const SGraphDSeries& e) { return SameTag(e.object->GetTag(), tag); });
  return p ? p->value.object : nullptr;
}

GraphPaneSeries* GraphForm::SelectDSeries(std::uint32_t id) const {
  SeriesList::Pos p = m_series.Find([id](const SGraphDSeries& e) { return e.object->GetObjectID() == id; });
  return p ? p->value.object : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Labels

GraphPaneLabel* GraphForm::AttachLabel(GraphPaneLabel* label) {
  if (!label) return nullptr;
  const int order = label->GetOrder();
  // Keeps the list in ascending order, equal orders in the sequence they were attached: a new 3 in
  // 1 3 3 5 goes in before the 5. Changing a label's order after attaching would not move it.
  LabelList::Pos at = m_labels.Find([order](GraphPaneLabel* l) { return l->GetOrder() > order; });
  m_labels.InsertBefore(at, label);
  label->AddRef();
  return label;
}

void GraphForm::DropLabel(GraphPaneLabel* label) {
  for (LabelList::Pos p = m_labels.GetHeadPosition(); p;) {
    // GetNext moves p on before the entry is removed, so the walk does not stand on a removed
    // entry. Each entry found gives back its own reference.
    LabelList::Pos cur = p;
    if (m_labels.GetNext(p) == label) m_labels.RemoveAt(cur)->Release();
  }
}

void GraphForm::DropLabel(const wchar_t* pattern, GraphObject* owner) {
  const wchar_t* pat = pattern ? pattern : L"*";
  bool dropped = false;
  for (LabelList::Pos p = m_labels.GetHeadPosition(); p;) {
    LabelList::Pos cur = p;
    GraphPaneLabel* l = m_labels.GetNext(p);
    if (!CString_Wildcard(l->GetUniqueTag(), pat, 0)) continue;
    // An owner counts whether the label belongs to it as a series or as a markup; a null owner
    // accepts any label that fits the pattern.
    if (owner && l->GetOwnerDSeries() != owner && l->GetOwnerMarkup() != owner) continue;
    m_labels.RemoveAt(cur);
    // Another holder may keep the label alive after the release, so it is told to let go of the
    // owner first; the owner may be on its way out itself, as in RemoveDSeries.
    if (owner) l->DropOwner(owner);
    l->Release();
    dropped = true;
  }
  if (dropped) InvalidateParentWnd();
}

// Returns how many labels fit the pattern, whether or not the call altered them; a null pattern
// means all labels.
int GraphForm::EoDLabel(int enable, const wchar_t* pattern) {
  int n = 0;
  for (LabelList::Pos p = m_labels.GetHeadPosition(); p;) {
    GraphPaneLabel* l = m_labels.GetNext(p);
    if (CString_Wildcard(l->GetUniqueTag(), pattern ? pattern : L"*", 0)) {
      l->ObjectEoD(enable);
      ++n;
    }
  }
  return n;
}

GraphPaneLabel* GraphForm::SelectLabel(const wchar_t* tag, GraphObject* owner) {
  for (LabelList::Pos p = m_labels.GetHeadPosition(); p;) {
    GraphPaneLabel* l = m_labels.GetNext(p);
    // The tag has to match exactly here, without the wildcards DropLabel accepts. The label found
    // is lent: no reference is added for the caller.
    if (!SameTag(l->GetUniqueTag(), tag)) continue;
    if (owner && l->GetOwnerDSeries() != owner && l->GetOwnerMarkup() != owner) continue;
    return l;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Markups

GraphPaneMarkup* GraphForm::AttachMarkup(GraphPaneMarkup* markup, const wchar_t* xTag, const wchar_t* yTag) {
  if (!markup) return nullptr;
  SGraphMarkup& e = m_markups.GetAt(m_markups.AddTail({markup, xTag ? xTag : L"", yTag ? yTag : L""}));
  markup->AddRef();
  markup->Attach2Form(this);
  markup->SetMapAxisX(SelectAxis(e.xTag.c_str()));
  markup->SetMapAxisY(SelectAxis(e.yTag.c_str()));
  markup->PeriodUnits() = static_cast<int>(m_ePUnits);
  if (!markup->IsRegistered()) RegisterTarget(markup, kFormChildOrder);
  const std::uint32_t state = GetPaintState(0xFFFFFFFF);
  markup->SetPaintState(state, ~state);
  // Unlike a series, a markup gets the pane's data set in any case, whatever it held before and
  // even when the pane has none yet.
  markup->AttachOHLCvsDSet(m_pDSet);
  return markup;
}

// With release 0 the caller receives the markup along with the list's reference; with release
// nonzero the result is null, found or not. The search rotates the list, so the drawing order of
// the remaining markups can change.
GraphPaneMarkup* GraphForm::RemoveMarkup(const wchar_t* tag, int release) {
  MarkupList::Pos p = RemoveRotating(m_markups, [tag](const SGraphMarkup& e) { return SameTag(e.object->GetTag(), tag); });
  return RemoveMarkupAt(p, release);
}

GraphPaneMarkup* GraphForm::RemoveMarkup(GraphPaneMarkup* markup, int release) {
  if (!markup) return nullptr;
  MarkupList::Pos p = RemoveRotating(m_markups, [markup](const SGraphMarkup& e) { return e.object == markup; });
  return RemoveMarkupAt(p, release);
}

// The common end of both RemoveMarkup overloads, where a null position means nothing was found.
// The mappings are cleared because a markup that lives on must not keep pointers to axes it no
// longer shares with this pane.
GraphPaneMarkup* GraphForm::RemoveMarkupAt(MarkupList::Pos p, int release) {
  if (!p) return nullptr;
  GraphPaneMarkup* m = m_markups.RemoveAt(p).object;
  m->SetMapAxisX(nullptr);
  m->SetMapAxisY(nullptr);
  if (m->IsRegistered() == this) RemoveTarget(m);
  if (release) {
    m->Release();
    return nullptr;
  }
  return m;
}

GraphPaneMarkup* GraphForm::SelectMarkup(const wchar_t* tag) const {
  MarkupList::Pos p = m_markups.Find([tag](const SGraphMarkup& e) { return SameTag(e.object->GetTag(), tag); });
  return p ? p->value.object : nullptr;
}

GraphPaneMarkup* GraphForm::SelectMarkup(std::uint64_t id) const {
  MarkupList::Pos p = m_markups.Find([id](const SGraphMarkup& e) { return e.object->GetObjectID() == id; });
  return p ? p->value.object : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Shades

GraphFormShades* GraphForm::AttachShades(GraphFormShades* shades, const wchar_t* xTag, const wchar_t* yTag) {
  if (!shades) return nullptr;
  // Attaching the same shades twice just replaces the axis tags; a second entry would hold a
  // second reference and list them twice.
  if (ShadesList::Pos p = m_shades.Find([shades](const SGraphShades& e) { return e.object == shades; })) {
    p->value.xTag = xTag ? xTag : L"";
    p->value.yTag = yTag ? yTag : L"";
    return shades;
  }
  m_shades.AddTail({shades, xTag ? xTag : L"", yTag ? yTag : L""});
  shades->AddRef();
  shades->Attach2Form(this);
  shades->PeriodUnits() = m_ePUnits;
  const std::uint32_t state = GetPaintState(0xFFFFFFFF);
  shades->SetPaintState(state, ~state);
  return shades;
}

void GraphForm::DetachShades(GraphFormShades* shades) {
  for (ShadesList::Pos p = m_shades.GetHeadPosition(); p;) {
    // The position is kept before GetNext moves on, so removing the entry does not break the walk.
    ShadesList::Pos cur = p;
    if (m_shades.GetNext(p).object == shades) m_shades.RemoveAt(cur).object->Release();
  }
}

GraphFormShades* GraphForm::SelectShades(const wchar_t* tag) const {
  ShadesList::Pos p = m_shades.Find([tag](const SGraphShades& e) { return SameTag(e.object->GetTag(), tag); });
  return p ? p->value.object : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Containers of tools and curve fits

namespace {
template <typename C>
void AttachContainer(GraphForm* form, C* c, EPUnits units) {
  // The caller has already put the container in its list; this adds the reference that entry
  // stands for. The container then takes on the pane's period and its full paint state, with the
  // unset bits cleared.
  c->AddRef();
  c->Attach2Form(form);
  c->PeriodUnits() = units;
  const std::uint32_t state = form->GetPaintState(0xFFFFFFFF);
  c->SetPaintState(state, ~state);
}
}  // namespace

GraphFormDTools* GraphForm::AttachDTools(GraphFormDTools* c, const wchar_t*, const wchar_t*) {
  if (!c) return nullptr;
  m_dtools.AddTail(c);
  AttachContainer(this, c, m_ePUnits);
  return c;
}

GraphFormHTools* GraphForm::AttachHTools(GraphFormHTools* c, const wchar_t*, const wchar_t*) {
  if (!c) return nullptr;
  m_htools.AddTail(c);
  AttachContainer(this, c, m_ePUnits);
  return c;
}

GraphFormDCurves* GraphForm::AttachDCurves(GraphFormDCurves* c, const wchar_t*, const wchar_t*) {
  if (!c) return nullptr;
  m_dcurves.AddTail(c);
  AttachContainer(this, c, m_ePUnits);
  return c;
}

namespace {
template <typename List>
typename List::Pos FindTagged(List& list, const wchar_t* tag, bool nocase) {
  // The tag is tested before either comparison, so a null tag finds nothing.
  return list.Find([&](auto* c) {
    return tag && (nocase ? plat::iequals(c->GetTag(), tag) : c->GetTag() == tag);
  });
}
}  // namespace

// The container comes back still carrying the reference AttachContainer added, so the caller has
// to release it. The tag must match in case.
GraphFormDTools* GraphForm::RemoveDTools(const wchar_t* tag) {
  DToolsList::Pos p = RemoveRotating(m_dtools, [tag](GraphFormDTools* c) { return SameTag(c->GetTag(), tag); });
  if (!p) return nullptr;
  GraphFormDTools* c = m_dtools.RemoveAt(p);
  if (c->IsRegistered() == this) RemoveTarget(c);
  return c;
}

GraphFormHTools* GraphForm::RemoveHTools(const wchar_t* tag) {
  HToolsList::Pos p = RemoveRotating(m_htools, [tag](GraphFormHTools* c) { return SameTag(c->GetTag(), tag); });
  if (!p) return nullptr;
  GraphFormHTools* c = m_htools.RemoveAt(p);
  if (c->IsRegistered() == this) RemoveTarget(c);
  return c;
}

// Finds the container by identity, so another with the same tag is not taken. As with the tag
// version, the list's reference passes to the caller.
GraphFormHTools* GraphForm::RemoveHTools(GraphFormHTools* container) {
  HToolsList::Pos p = RemoveRotating(m_htools, [container](GraphFormHTools* c) { return c == container; });
  if (!p) return nullptr;
  GraphFormHTools* c = m_htools.RemoveAt(p);
  if (c->IsRegistered() == this) RemoveTarget(c);
  return c;
}

GraphFormDCurves* GraphForm::RemoveDCurves(const wchar_t* tag) {
  DCurvesList::Pos p = RemoveRotating(m_dcurves, [tag](GraphFormDCurves* c) { return SameTag(c->GetTag(), tag); });
  if (!p) return nullptr;
  GraphFormDCurves* c = m_dcurves.RemoveAt(p);
  if (c->IsRegistered() == this) RemoveTarget(c);
  return c;
}

GraphFormDTools* GraphForm::SelectDTools(const wchar_t* tag) const {
  // Tool containers are looked up without regard to case, the two kinds below exactly.
  // RemoveDTools compares exactly, so pass it the tag of the container found here and not the text
  // that was searched for.
  DToolsList::Pos p = FindTagged(m_dtools, tag, true);
  return p ? p->value : nullptr;
}

GraphFormHTools* GraphForm::SelectHTools(const wchar_t* tag) const {
  HToolsList::Pos p = FindTagged(m_htools, tag, false);
  return p ? p->value : nullptr;
}

GraphFormDCurves* GraphForm::SelectDCurves(const wchar_t* tag) const {
  DCurvesList::Pos p = FindTagged(m_dcurves, tag, false);
  return p ? p->value : nullptr;
}
