/*
 * Keeps a pane's drawing tools, harmonic tools and curve fits in two places at once: a list of
 * live, reference-counted items and a node of the property tree that outlives them.
 * CreateGridProps binds the node and has to come before Attach2Form, which builds live items from
 * whatever the node holds. Each stored item then goes through rename, build, declare, attach and a
 * mapping test, and the subclasses supply the steps that differ by kind. Removal takes the live
 * items out first and deletes stored items afterwards. Painting finds the focused item, which a
 * second pass draws on top; curve fits skip that pass and instead stack their tag boxes clear of
 * each other.
 */
#include "charts/model/graphcontainers.h"
#include "charts/model/formorder.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cwchar>

#include "charts/model/graphform.h"
#include "uihelpers/gdihelpers.h"
#include "uihelpers/texthelpers.h"
#include "platform/text.h"

namespace {


// Pads with zeros on the left and never cuts: prefix "Arc" with n 7 gives "Arc[0007]" at width 4
// and "Arc[7]" at width 0. A null prefix counts as empty.
std::wstring Numbered(const wchar_t* prefix, int n, int width) {
  std::wstring digits = std::to_wstring(n);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), L'0');
  return std::wstring(prefix ? prefix : L"") + L"[" + digits + L"]";
}

// A stored item's older type attribute under the name its kind goes by now.
void RenameOlder(const std::vector<std::pair<std::wstring, std::wstring>>& renames, QevmsgAttr& attrs) {
  // Each rename sees the result of the ones before it. With a to b and then b to c registered, an
  // item carrying a ends up with c; registered the other way round it would stop at b.
  for (const auto& [older, attribute] : renames) QevmsgRefactor_Rename(attrs, older.c_str(), attribute.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared

GraphFormItems::GraphFormItems(const wchar_t* tag, const wchar_t* kindName, const wchar_t* tagFormat, int tagCount)
    : m_strTag(tag ? tag : L""),
      m_ext{axis::kNoValue, axis::kNoValue, axis::kNoValue, axis::kNoValue},
      m_kindName(kindName),
      m_tagFormat(tagFormat),
      m_tagCount(tagCount) {}

// The list holds one reference per item and the container one on the form, and both are given back
// here. m_pFocus only borrows an item from the list, so it is cleared without a Release.
GraphFormItems::~GraphFormItems() {
  m_pFocus = nullptr;
  while (!m_items.IsEmpty()) m_items.RemoveHead()->Release();
  if (m_pForm) m_pForm->Release();
  m_pForm = nullptr;
}

void GraphFormItems::CreateGridProps(GraphObject* parent, QevmsgField& tree) {
  if (!m_nodeOwn.IsField() && tree.IsField()) {
    // The rename has to precede DeclareItem, so that a container stored under the older name is
    // met under the new one together with its items. For tag "Main" in the drawing tools,
    // "Trends[Main]" becomes "DTools[Main]".
    const std::wstring name = std::wstring(m_kindName) + L"[" + m_strTag + L"]";
    QevmsgRefactor_Rename(tree, (L"Trends[" + m_strTag + L"]").c_str(), name.c_str());
    QevmsgRefactor_Delete(tree, L"Trends[Trends]");
    m_nodeOwn.Seat(tree.DeclareItem(name.c_str(), QevmsgData(m_strTag)));
  }
  QevmsgField own(m_nodeOwn);
  GraphObject::CreateGridProps(parent, own);
}

void GraphFormItems::Attach2Form(GraphForm* form) {
  // The new reference is taken before the old one is dropped, so attaching the same form again
  // cannot free it in between. A null form just lets go of the old one.
  if (form) form->AddRef();
  if (m_pForm) m_pForm->Release();
  m_pForm = form;
  if (form && IsRegistered() != form) form->RegisterTarget(this, kFormChildOrder);
  LoadStored();
}

// Does nothing, AfterLoad included, until CreateGridProps has bound the node. Items are built in
// stored order, which becomes the order for drawing and hit testing.
void GraphFormItems::LoadStored() {
  if (!m_nodeOwn.IsField()) return;
  QevmsgDesc& stored = m_nodeOwn.r_Desc();
  std::vector<std::wstring> unmapped;
  for (std::uint32_t i = 0; i < stored.GetCount(); ++i) {
    QevmsgField node = stored.GetAt(i);
    if (!node.IsItem()) continue;
    // Renaming comes first because BuildStored picks the builder by attribute name, and would not
    // find a kind under an attribute that has since been renamed.
    MigrateStored(node.r_Attr());
    GraphPaneItem* item = BuildStored(node.r_Attr(), node.c_name());
    if (!item) {
      // A kind this build does not know: shown, and left in the tree for one that does.
      node.Print(stdout, 1, 1);
      std::fflush(stdout);
      continue;
    }
    BeforeDeclare(item);
    QevmsgField own(m_nodeOwn);
    item->CreateGridProps(this, own);
    AttachBuilt(item, true);
    // Asked only after AttachBuilt, once the item has been handed its form or container.
    if (item->IsMapped()) {
      m_items.AddTail(item);  // keeps the reference it was built with
    } else {
      // Its axis may be attached later or its tag put right: keep the stored item.
      unmapped.push_back(item->GetTag());
      // Drops the reference the item was built with. The tag was copied into the vector
      // beforehand, because the item may be gone after this.
      item->Release();
    }
  }
  if (!unmapped.empty()) {
    Zypevent* e = Zypevent::MakeEvent(Zypevent::kWarning)
                      ->Module_(L"GraphForm%s::Attach2Form", m_kindName)
                      ->Message(L"%i stored item(s) of [%s] name no axis of this pane and were not loaded",
                                static_cast<int>(unmapped.size()), m_strTag.c_str());
    for (const std::wstring& t : unmapped) e->Message(L"%s", t.c_str());
    e->Advice(L"The items stay stored and load once their axes are in the pane");
    e->Cancel(true);
  }
  AfterLoad();
}

// Unlike LoadStored, this adds a reference for the list, so the caller keeps its own and still has
// to release it. There is no mapping test either: an item attached here stays listed even when it
// has no axis.
void GraphFormItems::AttachItemBase(GraphPaneItem* item) {
  if (!item) return;
  m_items.AddTail(item);
  item->AddRef();
  QevmsgField own(m_nodeOwn);
  item->CreateGridProps(this, own);
  AttachBuilt(item, false);
}

// Looks in the stored tree and not in the list, so the names of stored items that were not loaded
// stay taken. Gaps are filled: with [0] and [2] stored, the result is [1]. Nothing is reserved, so
// a second call returns the same name until an item has been declared under it.
std::wstring GraphFormItems::GetUniqueItemTag(const wchar_t* prefix) const {
  const int width = std::wcscmp(m_tagFormat, L"%04i") == 0 ? 4 : 0;
  for (int n = 0; n < m_tagCount; ++n) {
    std::wstring name = Numbered(prefix, n, width);
    if (!m_nodeOwn.IsField() || !m_nodeOwn.Exists(name.c_str())) return name;
  }
  return std::wstring();
}

// Exact, case-sensitive match; the first one in list order wins and a null tag finds nothing. The
// pointer comes back without an added reference.
GraphPaneItem* GraphFormItems::SelectItemBase(const wchar_t* tag) const {
  ItemList::Pos p = m_items.Find([tag](GraphPaneItem* i) { return tag && i->GetTag() == tag; });
  return p ? p->value : nullptr;
}

// A nonzero context chooses ContextHitTest, zero chooses EditHitTest. The first hit from the head
// of the list is returned, again without an added reference.
GraphPaneItem* GraphFormItems::SelectItemBase(int mode, const CPoint& pt, int context) const {
  for (ItemList::Pos p = m_items.GetHeadPosition(); p;) {
    GraphPaneItem* i = m_items.GetNext(p);
    if (context ? i->ContextHitTest(mode, pt, context) : i->EditHitTest(mode, pt)) return i;
  }
  return nullptr;
}

template <typename Match>
int GraphFormItems::DropItems(Match match) {
  int n = 0;
  for (ItemList::Pos p = m_items.GetHeadPosition(); p;) {
    ItemList::Pos cur = p;
    // Steps p on before RemoveAt takes the current entry out, so the walk never continues from a
    // removed position.
    GraphPaneItem* i = m_items.GetNext(p);
    if (!match(i)) continue;
    m_items.RemoveAt(cur);
    // m_pFocus holds no reference, so it must be cleared before the Release or DoDraw_Focus could
    // draw a freed item.
    if (m_pFocus == i) m_pFocus = nullptr;
    i->Release();
    ++n;
  }
  return n;
}

template <typename Match>
int GraphFormItems::DeleteStored(Match match) {
  if (!m_nodeOwn.IsField()) return 0;
  QevmsgDesc& stored = m_nodeOwn.r_Desc();
  int n = 0;
  // The index moves on only when nothing was deleted. With A, B, C stored and A and B matching,
  // both are deleted at index 0 and C is then tested there.
  for (std::uint32_t i = 0; i < stored.GetCount();) {
    QevmsgField node = stored.GetAt(i);
    if (node.IsItem() && match(node)) {
      stored.DeleteAt(i);
      ++n;
    } else {
      ++i;
    }
  }
  return n;
}

// The return value is the container's own mask, not the items'. Code that needs a bit on the
// container itself calls GraphObject::SetRecalcMask, as RecalcLayout_FormDTools does.
std::uint32_t GraphFormItems::SetRecalcMask(DWORD set, DWORD clear) {
  for (ItemList::Pos p = m_items.GetHeadPosition(); p;) m_items.GetNext(p)->SetRecalcMask(set, clear);
  return GetRecalcMask();
}

int GraphFormItems::RecalcLayout(DWORD mask, int final) {
  for (ItemList::Pos p = m_items.GetHeadPosition(); p;) m_items.GetNext(p)->RecalcLayout(mask, final);
  return GraphObject::RecalcLayout(mask, final);
}

void GraphFormItems::DoDraw(CDC* dc, plat::Graphics& gr) {
  // The focus is found afresh in every paint, so DoDraw_Focus has to follow DoDraw. Between paints
  // m_pFocus keeps the result of the last one.
  m_pFocus = nullptr;
  for (ItemList::Pos p = m_items.GetHeadPosition(); p;) {
    GraphPaneItem* i = m_items.GetNext(p);
    if (i->IsFocusEoD())
      m_pFocus = i;  // drawn on top by DoDraw_Focus
    else
      i->DoDraw(dc, gr);
  }
}

int GraphFormItems::DoDraw_Focus(CDC* dc, plat::Graphics& gr) {
  if (!DrawsFocus() || !m_pFocus) return 0;
  m_pFocus->DoDraw_Save(dc, gr, nullptr);
  m_pFocus->DoDraw(dc, gr);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Drawing tools

GraphFormDTools::Kinds& GraphFormDTools::KindRegistry() {
  // the tools' kind table (charts/tools) registers every kind and older attribute as its library loads
  static Kinds kinds{};
  // Being local to the function, the table is constructed on the first call, so a library
  // registering while it loads finds it ready whatever the load order. It starts empty, so when an
  // item carries several known attributes the one registered first decides.
  return kinds;
}

GraphFormDTools::GraphFormDTools(const wchar_t* tag) : GraphFormItems(tag, L"DTools", L"%i", 256) {}

void GraphFormDTools::MigrateStored(QevmsgAttr& attrs) { RenameOlder(KindRegistry().Renames(), attrs); }

// Null means either that no registered kind matches or that the builder itself returned null;
// LoadStored treats both alike.
GraphPaneItem* GraphFormDTools::BuildStored(const QevmsgAttr& attrs, const wchar_t* itemTag) {
  const Kinds::Factory* f = KindRegistry().Find(attrs);
  return f ? (*f)(m_strTag.c_str(), itemTag) : nullptr;
}

// The cast holds because items enter this list only from this registry's typed builders or through
// AttachItem, which takes a GraphPaneDTool.
void GraphFormDTools::AttachBuilt(GraphPaneItem* item, bool) {
  static_cast<GraphPaneDTool*>(item)->Attach2Form(m_pForm);
}

void GraphFormDTools::AfterLoad() {
  m_bExtentsStale = true;
  // With final 0 this pass leaves the extents alone, hence the explicit refresh on the next line.
  RecalcLayout(8, 0);
  RecalcLayout_FormDTools();
}

void GraphFormDTools::AttachItem(GraphPaneDTool* tool) {
  AttachItemBase(tool);
  m_bExtentsStale = true;
  RecalcLayout_FormDTools();
}

// Decides on the live tools and carries the decision to the tree through the mark, so a stored
// item that was not loaded stays unless it already bears one. The count returned is of stored
// items, while the extents are refreshed only if a live tool went.
template <typename Match>
int GraphFormDTools::RemoveWhere(Match match) {
  const int dropped = DropItems([&](GraphPaneItem* i) {
    auto* t = static_cast<GraphPaneDTool*>(i);
    if (!match(*t)) return false;
    // The mark lands in the tool's own stored item; the sweep below removes every marked one.
    t->r_Props().DeclareItem(L"$Delete");
    return true;
  });
  const int deleted = DeleteStored([](const QevmsgField& node) { return node.Exists(L"$Delete"); });
  if (dropped) {
    m_bExtentsStale = true;
    RecalcLayout_FormDTools();
  }
  return deleted;
}

int GraphFormDTools::RemoveItem(const wchar_t* tagPattern, const wchar_t* dtoolsPattern) {
  const wchar_t* tags = tagPattern ? tagPattern : L"*";
  const wchar_t* owners = dtoolsPattern ? dtoolsPattern : L"*";
  return RemoveWhere([&](GraphPaneDTool& t) {
    return CString_Wildcard(t.GetTag(), tags, 1) && CString_Wildcard(t.GetDToolsTag(), owners, 1);
  });
}

int GraphFormDTools::RemoveKind(GraphPaneDTool& like) {
  // taken before the sweep: `like` goes with its kind
  const Kinds::Factory* kind = KindRegistry().Find(like.r_Props().r_Attr());
  if (!kind) return 0;
  // Find returns the address of the builder inside the registry, so equal pointers mean the same
  // registered attribute. Since kind is not null here, tools of an unknown kind are left alone.
  return RemoveWhere([&](GraphPaneDTool& t) { return KindRegistry().Find(t.r_Props().r_Attr()) == kind; });
}

// Bit 0x10 goes to the tools as a recalculation bit and is kept out of the layout mask: a mask of
// 0x18 sets 0x10 on every tool and then lays each out with 8. If any tool reports a change, all of
// them get 0x10, and the extents wait as stale until a call with final set.
int GraphFormDTools::RecalcLayout(DWORD mask, int final) {
  SetRecalcMask(mask & 0x10, 0);
  int changed = 0;
  for (ItemList::Pos p = m_items.GetHeadPosition(); p;) changed |= m_items.GetNext(p)->RecalcLayout(mask & ~0x10u, final);
  int r = 0;
  if (changed) {
    SetRecalcMask(0x10, 0);
    m_bExtentsStale = true;
    r |= 1;
  }
  if (final) r |= RecalcLayout_FormDTools();
  return r | GraphObject::RecalcLayout(mask & ~0x10u, final);
}

// Works only when something has marked the extents stale, and clears the mark first, so an
// immediate second call returns 0. The other two containers never fill m_ext and keep the
// constructor's kNoValue.
int GraphFormDTools::RecalcLayout_FormDTools() {
  if (!m_bExtentsStale) return 0;
  m_bExtentsStale = false;
  double ext[4] = {axis::kNoValue, axis::kNoValue, axis::kNoValue, axis::kNoValue};
  auto lower = [](double& into, double v) {
    // A missing value is skipped and the first real one replaces kNoValue: minima of 5, none and 3
    // take the result to 5, leave it there, then lower it to 3. Once the last tool is gone all
    // four are back at kNoValue, which counts as a change if they held values.
    if (axis::HasValue(v) && (!axis::HasValue(into) || v < into)) into = v;
  };
  auto upper = [](double& into, double v) {
    if (axis::HasValue(v) && (!axis::HasValue(into) || v > into)) into = v;
  };
  for (ItemList::Pos p = m_items.GetHeadPosition(); p;) {
    auto* t = static_cast<GraphPaneDTool*>(m_items.GetNext(p));
    lower(ext[0], t->ValueXmin());
    upper(ext[1], t->ValueXmax());
    lower(ext[2], t->ValueYmin(0));
    upper(ext[3], t->ValueYmax(0));
  }
  if (std::equal(std::begin(ext), std::end(ext), std::begin(m_ext))) return 0;
  std::copy(std::begin(ext), std::end(ext), std::begin(m_ext));
  // The stack owner widens the dates shown to the tools on this bit.
  GraphObject::SetRecalcMask(0x2000000, 0);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Harmonic tools

GraphFormHTools::Kinds& GraphFormHTools::KindRegistry() {
  // the harmonic tools' kind table (charts/tools) registers both sides as its library loads
  static Kinds kinds{};
  return kinds;
}

// Four digits and 1024 names, so tags run from [0000] to [1023].
GraphFormHTools::GraphFormHTools(const wchar_t* tag) : GraphFormItems(tag, L"HTools", L"%04i", 1024) {}

void GraphFormHTools::MigrateStored(QevmsgAttr& attrs) { RenameOlder(KindRegistry().Renames(), attrs); }

GraphPaneItem* GraphFormHTools::BuildStored(const QevmsgAttr& attrs, const wchar_t* itemTag) {
  const Kinds::Factory* f = KindRegistry().Find(attrs);
  return f ? (*f)(m_strTag.c_str(), itemTag) : nullptr;
}

void GraphFormHTools::AttachBuilt(GraphPaneItem* item, bool) {
  static_cast<GraphPaneHTool*>(item)->Attach2Form(m_pForm);
}

void GraphFormHTools::AttachItem(GraphPaneHTool* tool) { AttachItemBase(tool); }

int GraphFormHTools::RemoveItem(const wchar_t* pattern) {
  const wchar_t* pat = pattern ? pattern : L"*";
  DropItems([pat](GraphPaneItem* i) { return CString_Wildcard(i->GetTag(), pat, 0); });
  // Matches stored items by their own names instead of by a mark, so those that were not loaded
  // are deleted as well.
  return DeleteStored([pat](const QevmsgField& node) { return CString_Wildcard(node.c_name(), pat, 0); });
}

// ---------------------------------------------------------------------------------------------
// Curve fits

GraphFormDCurves::Kinds& GraphFormDCurves::KindRegistry() {
  // the curve fits' kind table (charts/tools) registers every kind as its library loads
  static Kinds kinds{};
  return kinds;
}

GraphFormDCurves::GraphFormDCurves(const wchar_t* tag) : GraphFormItems(tag, L"DCurves", L"%i", 256) {}

void GraphFormDCurves::MigrateStored(QevmsgAttr& attrs) { RenameOlder(KindRegistry().Renames(), attrs); }

GraphPaneItem* GraphFormDCurves::BuildStored(const QevmsgAttr& attrs, const wchar_t* itemTag) {
  const Kinds::Factory* f = KindRegistry().Find(attrs);
  return f ? (*f)(m_strTag.c_str(), itemTag) : nullptr;
}

void GraphFormDCurves::BeforeDeclare(GraphPaneItem* item) {
  // A series tag stored with the curve replaces this one when the curve declares its items.
  if (m_pForm) static_cast<GraphPaneDCurve*>(item)->SetDSeries(m_pForm->m_strCurveSeriesTag.c_str());
}

void GraphFormDCurves::AttachBuilt(GraphPaneItem* item, bool loading) {
  // Curves are attached to this container, not to the form as the tools are, which lets them reach
  // RecalcDCurveTag.
  static_cast<GraphPaneDCurve*>(item)->Attach2Form(this);
  // Only a curve read from the tree gets this bit here; one added through AttachItem does not.
  if (loading) item->SetRecalcMask(0x4, 0);
}

void GraphFormDCurves::AttachItem(GraphPaneDCurve* curve) { AttachItemBase(curve); }

int GraphFormDCurves::RemoveItem(const wchar_t* tag) {
  // Null removes nothing here, whereas in the other containers it stands for "*". Apart from a
  // lone "*", the tag is taken literally and not as a pattern.
  if (!tag) return 0;
  const bool all = std::wcscmp(tag, L"*") == 0;
  DropItems([&](GraphPaneItem* i) { return all || i->GetTag() == tag; });
  // "*" deletes the stored curves too, or removed fits would come back on reload.
  return DeleteStored([&](const QevmsgField& node) { return all || plat::iequals(node.c_name(), tag); });
}

void GraphFormDCurves::DoDraw(CDC* dc, plat::Graphics& gr) {
  // Boxes left from the previous paint would otherwise push this paint's tags upwards.
  m_tagRects.RemoveAll();
  for (ItemList::Pos p = m_items.GetHeadPosition(); p;) m_items.GetNext(p)->DoDraw(dc, gr);
}

// Changes the caller's rect in place; y grows downwards, so a move up gives a negative shift. The
// search starts again from the head after each move, since the moved rect may now meet a box
// already passed.
int GraphFormDCurves::RecalcDCurveTag(GraphPaneDCurve* curve, CRect& rect) {
  rect.NormalizeRect();
  int shift = 0;
  // Each restart drops a box or moves rect up; the bound only guards against degenerate boxes.
  for (int guard = 0; guard < 100000; ++guard) {
    bool restart = false;
    for (GraphFormList<CRect>::Pos p = m_tagRects.GetHeadPosition(); p;) {
      GraphFormList<CRect>::Pos cur = p;
      const CRect r = m_tagRects.GetNext(p);
      // The curve's own earlier box is recognised by its coordinates and dropped, so that a curve
      // placed again does not dodge itself. This relies on GetObjectRect still giving the box as
      // it was recorded.
      if (curve && plat::Rect(r) == plat::Rect(curve->GetObjectRect())) {
        m_tagRects.RemoveAt(cur);
        restart = true;
        break;
      }
      if (RECT_Overlap(r, rect)) {
        // The step is the height of the box in the way plus one, not the exact overlap, so
        // clearing it can take several. With r from 100 to 120 and rect from 110 to 130, d is -21:
        // rect goes to 89..109, still overlaps, then to 68..88, for a shift of -42. Recorded boxes
        // are normalized, so d is at most -1 and each step moves up.
        const int d = r.top - r.bottom - 1;
        rect.top += d;
        rect.bottom += d;
        shift += d;
        restart = true;
        break;
      }
    }
    if (!restart) break;
  }
  m_tagRects.AddTail(rect);
  return shift;
}

// --- the pane item's page --------------------------------------------------------------------------

namespace {
// Stored keys whose names begin with '$' are markers, not settings.
bool IsSetting(const QevmsgField& f) {
  const wchar_t* name = QevmsgField(f).c_name();
  return name && *name && *name != L'$';
}
}  // namespace

// Shows two levels of the stored tree: an item without children becomes a line in the group, one
// with children a subgroup listing those that have none themselves. Anything deeper is left out.
// Without a pane the parent comes back unchanged; without a stored node the group stays empty.
CMFCPropertyGridProperty* GraphPaneItem::LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  if (!pane) return parent;
  const std::wstring title = GetTag().empty() ? m_strObjectType : m_strObjectType + L" (" + GetTag() + L")";
  CMFCPropertyGridProperty* group =
      pane->AddGroup(parent, L"", title.c_str(), L"The item's stored settings");
  QevmsgField& own = r_GridProps();
  if (!own.IsField()) return group;
  for (std::uint32_t i = 0; i < own.r_Desc().GetCount(); ++i) {
    QevmsgField item = own.r_Desc().GetAt(i);
    if (!IsSetting(item)) continue;
    if (item.r_Desc().GetCount() == 0) {
      pane->AddItem(group, item, item.c_name(), L"");
      continue;
    }
    CMFCPropertyGridProperty* sub = pane->AddGroup(group, L"", item.c_name(), L"");
    for (std::uint32_t j = 0; j < item.r_Desc().GetCount(); ++j) {
      QevmsgField leaf = item.r_Desc().GetAt(j);
      if (IsSetting(leaf) && leaf.r_Desc().GetCount() == 0) pane->AddItem(sub, leaf, leaf.c_name(), L"");
    }
  }
  return group;
}
