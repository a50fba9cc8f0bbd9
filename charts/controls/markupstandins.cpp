/*
 * Keeps the common state of a pane's markups and writes each one's item into a property tree. A
 * markup takes counted references on its form and data set and gives them up when another is
 * attached or the markup dies. Its tag names the item, an attribute records its kind, and the
 * state flags are bound to "EoD". Registrations go to one hook shared by all markups, so the hook
 * has to be set before a markup registers.
 */
#include "charts/controls/markupstandins.h"

#include <utility>

#include "charts/model/graphform.h"
#include "charts/model/ohlcvsdset.h"
#include "uihelpers/texthelpers.h"

namespace {
GraphMarkup::Explorer& ExplorerHook() {
  static GraphMarkup::Explorer hook;
  return hook;
}
}  // namespace

void GraphMarkup::SetExplorer(Explorer explorer) { ExplorerHook() = std::move(explorer); }

GraphMarkup::GraphMarkup(Kind kind, const wchar_t* name, GraphDSeries* series)
    : m_kind(kind), m_strTag(name ? name : L""), m_pSeries(series) {
  m_strUniqueTag = m_strTag;
  m_strObjectType = L"Markup";
}

GraphMarkup::~GraphMarkup() {
  if (m_pDSet) m_pDSet->Release();
  if (m_pForm) std::exchange(m_pForm, nullptr)->Release();
}

// The new form gains its reference before the old one is released, so attaching the same form
// again cannot destroy it midway. Null just detaches.
void GraphMarkup::Attach2Form(GraphForm* form) {
  if (form) form->AddRef();
  if (m_pForm) m_pForm->Release();
  m_pForm = form;
}

void GraphMarkup::AttachOHLCvsDSet(GraphOHLCvsDSet* set) {
  if (set) set->AddRef();
  if (m_pDSet) m_pDSet->Release();
  m_pDSet = set;
}

const wchar_t* GraphMarkup::KindAttribute(Kind kind) {
  switch (kind) {
    case Kind::Events: return L"$Events";
    case Kind::Announce: return L"$Announcements";
    case Kind::Timelines: return L"$Timelines";
    case Kind::Folio: return L"$Trades";
    case Kind::Models: return L"$Models";
    case Kind::Divns: return L"$Divns";
    case Kind::Shades: return L"$Shades";
  }
  // Reached only by a value outside the enum.
  return L"";
}

void GraphMarkup::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  QevmsgField item = node.DeclareItem(m_strTag.c_str());
  item.r_Attr().DeclareItem(KindAttribute(m_kind), QevmsgData(std::int32_t(0)));
  GraphObject::CreateGridProps(parent, item);
  m_stateFlags.Bind(item.DeclareItem(L"EoD", m_stateFlags.c_data()));
}

void GraphMarkup::DropGridProps() {
  m_stateFlags.Unbind();
  if (m_nodeOwn.IsField()) m_nodeOwn.Drop();
}

// Without a hook the registration is dropped, not queued for later.
void GraphMarkup::Register(const wchar_t* service) {
  if (ExplorerHook()) ExplorerHook()(this, service);
}

void GraphMarkupShades::CreateGridProps(GraphObject* parent, QevmsgField& node, QevmsgField& item) {
  QevmsgField sets = node.DeclareItem(L"Shadeset");
  QevmsgField own = sets.DeclareItem(m_strTag.c_str());
  own.r_Attr().DeclareItem(L"$Shades", QevmsgData(std::int32_t(0)));
  if (item.IsField()) own.r_Attr().DeclareItem(L"Source", QevmsgData(std::wstring(item.c_name())));
  GraphObject::CreateGridProps(parent, own);
  m_stateFlags.Bind(own.DeclareItem(L"EoD", m_stateFlags.c_data()));
}

// A null pattern becomes "*". The index moves on only past a kept child, because a deletion brings
// the next one to the same place: with A and B matching and C not, i stays 0 twice, then becomes
// 1, and the result is 2.
int GraphMarkupShades::DeleteGridProps(GraphObject*, QevmsgField& node, const wchar_t* pattern) {
  QevmsgField sets = node.SelectItem(L"Shadeset");
  if (sets.IsVoid()) return 0;
  int count = 0;
  for (std::uint32_t i = 0; i < sets.r_Desc().GetCount();) {
    QevmsgField child = sets.r_Desc().GetAt(i);
    if (CString_Wildcard(child.c_name(), pattern ? pattern : L"*", 0)) {
      sets.r_Desc().DeleteAt(i);
      ++count;
    } else {
      ++i;
    }
  }
  return count;
}
