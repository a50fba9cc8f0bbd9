/*
 * Ties a chart to its item in the workspace tree and builds the data sets it draws. A workspace
 * has to be set before OnOpenDocument, which seats m_item on the item's node; the main factory and
 * the title then work from the attributes of that item. The factories take the first part of a
 * dotted path as the name of an attached datastore, look the node up there, page it in and copy
 * its periods into a GraphOHLCvsDSet. The document holds the main and axis sets until they are
 * rebuilt or it is destroyed. Failures travel as Zypevent objects, which some methods throw and
 * others cancel or record.
 */
#include "app/charts/wschartsdoc.h"

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/charts/chartsguard.h"
#include "app/charts/chartsshell.h"
#include "app/charts/ratiodset.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/viewrequests.h"
#include "charts/controls/graphcstack.h"
#include "charts/controls/graphlegend.h"
#include "charts/model/ohlcvsdset.h"
#include "datastore/TavrinDStore.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace {

constexpr const wchar_t* kFactory = L"CWSChartsDoc::DSeriesDSetFactory";
constexpr const wchar_t* kAttachAdvice =
    L"Refer Ribbon Bar >> Attachments Tab >> Datastore Group for connecting datastore services";

// Only builds the event; nothing is raised until the caller ends the chain with Throw(). The
// module name goes in through "%s", so a percent sign in it is not read as a format.
Zypevent* Error(const wchar_t* module) { return Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module); }

[[noreturn]] void ThrowStoreMissing(const wchar_t* module, const std::wstring& path, const std::wstring& root) {
  Error(module)
      ->Message(L"%s", path.c_str())
      ->Message(L"Requested Datastore attachment[%s] not loaded", root.c_str())
      ->Advice(L"%s", kAttachAdvice)
      ->Throw();
  // Keeps the [[noreturn]] promise even if Throw() came back: with no exception in flight a bare
  // throw ends in std::terminate.
  throw;  // not reached
}

[[noreturn]] void ThrowDSetMissing(const wchar_t* module, const std::wstring& path, ZypmsgMgr* store) {
  Error(module)
      ->Message(L"%s", path.c_str())
      ->Message(L"Dataset does not exist in Datastore[%s]", store->GetRootname().c_str())
      ->Throw();
  throw;
}

// The attached data store of the path's root name and the node at the path; throws the two
// failures of the factories.
QevmsgField FindDSetNode(const wchar_t* module, const std::wstring& path, ZypmsgMgr*& store) {
  const std::wstring root = ChartPathRootName(path.c_str());
  // The store is handed back through the reference because callers still need it, to page the node
  // in and to name the root in their messages.
  store = CTavrinApp::FindDStore(root.c_str());
  if (!store) ThrowStoreMissing(module, path, root);
  QevmsgObject node = store->RootPath2Object(path.c_str());
  Zypevent::ClearZypevent();  // a lookup's own miss is replaced by the answer below
  if (node.IsVoid()) ThrowDSetMissing(module, path, store);
  return QevmsgField(node);
}

// Pages the node in through the store; a failing page-in is the store's to report.
void PageIn(ZypmsgMgr* store, const QevmsgField& node) { store->PageIn(node.GetZypos()); }

// A missing attribute reads as an empty string, so callers need no check of their own; an item
// without a DataSetPath simply fails later in the store lookup.
std::wstring TextOf(const QevmsgField& item) { return item.IsVoid() ? std::wstring() : item.c_wstr(); }

// A descendant of the item moved onto its attribute list (replacing an attribute of that name).
void MoveDescToAttr(QevmsgField& item, const wchar_t* name) {
  // Without such a descendant nothing changes, so repeated upgrades are harmless. The old
  // attribute goes before the append, which keeps the name single, and the descendant goes last,
  // once its copy is in place.
  QevmsgField desc = item.r_Desc().SelectItem(name);
  if (desc.IsVoid()) return;
  item.r_Attr().Delete(name);
  item.r_Attr() += desc;
  item.r_Desc().Delete(name);
}

// Gives the attribute the type that the later c_uint() reads expect. An attribute already of that
// type is left untouched. DigestOf mixes in value types, so a cast changes the digest even when
// the number stays the same.
void CastAttrToUInt32(QevmsgField& item, const wchar_t* name) {
  QevmsgField a = item.r_Attr().SelectItem(name);
  if (a.IsVoid() || a.c_type() == hvx::kUInt32) return;
  a.SetData(QevmsgData(static_cast<std::uint32_t>(a.c_data().c_int64())));
}

void FillFromNode(GraphOHLCvsDSet& set, QevmsgField& node) {
  OHLCvsPeriodList periods;
  DStoreExtract_OHLCvsItems(node, periods);
  set.SetOHLCvsDSetname(node.c_name());
  // The two renames bring index and stock nodes to one name, so the description below is read from
  // a single attribute. They change the node's own attribute list.
  QevmsgRefactor_Rename(node.r_Attr(), L"IndexName", L"DSetName");
  QevmsgRefactor_Rename(node.r_Attr(), L"StockName", L"DSetName");
  if (!node.r_Attr().Exists(L"DSetName")) {
    // a diagnostic for a node of no known layout
    for (std::uint32_t i = 0, n = node.r_Attr().GetCount(); i < n; ++i) node.r_Attr().GetAt(i).Print(stdout, 1, 1);
    std::fflush(stdout);
  }
  set.SetOHLCvsDSetdesc(TextOf(node.r_Attr().SelectItem(L"DSetName")).c_str());
  charts::AppendPeriods(set, periods);
}

// A digest of a subtree: names, value types and bytes, attributes and descendants in order.
std::uint64_t DigestOf(const QevmsgField& top) {
  // Walks the tree with a list of its own instead of recursion, so a deep tree does not use up the
  // call stack.
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  auto mix = [&h](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  // The tag tells the top (0), an attribute (1) and a descendant (2) apart, so moving an item from
  // one list to the other changes the digest even if its content stays the same.
  std::vector<std::pair<QevmsgField, std::uint8_t>> work{{top, 0}};
  while (!work.empty()) {
    // Copied out before pop_back, which would leave a reference dangling.
    QevmsgField n = work.back().first;
    const std::uint8_t tag = work.back().second;
    work.pop_back();
    const std::wstring name = n.c_name();
    const QevmsgData& v = n.c_data();
    const std::uint8_t type = v.c_type();
    const std::uint32_t attrs = n.r_Attr().GetCount(), descs = n.r_Desc().GetCount();
    mix(&tag, 1);
    mix(name.data(), name.size() * sizeof(wchar_t));
    mix(&type, 1);
    mix(v.data(), v.c_size());
    // The counts fix the shape: a node with one child and the same two nodes side by side would
    // otherwise feed in similar bytes.
    mix(&attrs, sizeof attrs);
    mix(&descs, sizeof descs);
    // Pushed in reverse and descendants first, because the list is taken from its end: the
    // attributes then come out first, each list in its own order.
    for (std::uint32_t i = descs; i-- > 0;) work.emplace_back(n.r_Desc().GetAt(i), 2);
    for (std::uint32_t i = attrs; i-- > 0;) work.emplace_back(n.r_Attr().GetAt(i), 1);
  }
  return h;
}

}  // namespace

// Returns the first non-empty part between dots, so "Store.Group.Code" and ".Store" both give
// "Store". A null path, an empty one or one of dots alone gives an empty string.
std::wstring ChartPathRootName(const wchar_t* path) {
  for (const std::wstring& part : plat::tokenize(path ? path : L"", L"."))
    if (!part.empty()) return part;
  return {};
}

// Accepts two whole numbers with exactly one character between them: "12|345" gives store 12 and
// position 345. Blanks, a second separator or trailing text make it return nullopt.
std::optional<ChartOpenPath> ParseChartOpenPath(const wchar_t* path) {
  if (!path) return std::nullopt;
  const std::wstring text(path);
  // Reads an optional sign and at least one digit. On failure neither the position in the text nor
  // the output is changed.
  auto number = [&](std::size_t& at, std::int64_t& out) {
    std::size_t i = at;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    const std::size_t digits = i;
    unsigned long long v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
      const unsigned d = static_cast<unsigned>(text[i] - L'0');
      // Tests before multiplying, so v cannot overflow. With v = 922337203685477580 a next digit 7
      // gives the largest int64 and passes, while an 8 is refused. The limit holds for negative
      // numbers too, so the smallest int64 is refused as well.
      if (v > (0x7FFFFFFFFFFFFFFFull - d) / 10) return false;
      v = v * 10 + d;
    }
    if (i == digits) return false;
    out = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    at = i;
    return true;
  };
  ChartOpenPath p;
  std::size_t at = 0;
  if (!number(at, p.store) || at >= text.size()) return std::nullopt;
  const wchar_t sep = text[at++];
  // A sign cannot separate, since "12-5" could be read in two ways; "12,-5" is accepted and gives
  // position -5.
  if ((sep >= L'0' && sep <= L'9') || sep == L'-' || sep == L'+') return std::nullopt;
  if (!number(at, p.position) || at != text.size()) return std::nullopt;
  return p;
}

CWSChartsDoc::CWSChartsDoc() = default;

// Gives back the document's reference to each set and takes it off the target it was registered
// with, which m_parentTarget remembers, so that target keeps no pointer to a dead document.
CWSChartsDoc::~CWSChartsDoc() {
  if (m_main) m_main->Release();
  for (GraphOHLCvsDSet*& s : m_axis)
    if (s) s->Release(), s = nullptr;
  m_bound.reset();
  if (m_registered && m_parentTarget) m_parentTarget->RemoveTarget(this);
}

GraphCStack& CWSChartsDoc::MakeStack(GraphObject& root) {
  // The new stack is built before the old one is destroyed, so both exist for a moment. The
  // returned reference holds until the next MakeStack or DropStack.
  m_stack = std::make_unique<GraphCStack>(root);
  return *m_stack;
}

void CWSChartsDoc::DropStack() { m_stack.reset(); }

// Keeps an id instead of the pointer, and Workspace() looks it up on each call. Callers have to
// test the result for null and should not hold on to it.
void CWSChartsDoc::SetWorkspace(ZypmsgMgr& workspace) { m_workspace = storeid::Of(&workspace); }

ZypmsgMgr* CWSChartsDoc::Workspace() const { return storeid::Find(m_workspace); }

bool CWSChartsDoc::OnOpenDocument(const wchar_t* path) {
  return charts::Guarded(L"CWSChartsDoc::OnOpenDocument", [&] {
    // Registers once per document, however often it is opened. If there is no main target yet, the
    // flag stays false and the next open tries again.
    if (!m_registered) {
      if (ZypeerTarget* main = TheChartsShell().MainTarget()) {
        main->RegisterTarget(this, -127);
        m_parentTarget = main;
        m_registered = true;
      }
    }
    const std::optional<ChartOpenPath> p = ParseChartOpenPath(path);
    if (!p) Error(L"CWSChartsDoc::OnOpenDocument")->Message(L"Malformed chart path[%s]", path ? path : L"")->Throw();
    ZypmsgMgr* ws = Workspace();
    if (!ws) Error(L"CWSChartsDoc::OnOpenDocument")->Message(L"No workspace is open")->Throw();
    const std::uint64_t pos = static_cast<std::uint64_t>(p->position);
    if (!ws->IsField(pos)) {
      // Drops whatever event the lookup left, so that the one raised below stands alone.
      Zypevent::ClearZypevent();
      Error(L"CWSChartsDoc::OnOpenDocument")
          ->Message(L"Chart item[%I64i] does not exist in the workspace", p->position)
          ->Throw();
    }
    m_item.Seat(ws->Zypos2Object(pos));
    m_pos = pos;
    // Has to follow the seating of m_item, because it takes the digest of that item as the clean
    // state and builds the title from its name.
    SetModifiedFlag(false);
  });
}

// Going clean also takes a new baseline digest, against which RefreshModified compares later.
// Going modified leaves the baseline alone.
void CWSChartsDoc::SetModifiedFlag(bool modified) {
  m_modified = modified;
  if (!modified && m_item.IsField()) m_cleanHash = DigestOf(m_item);
  SetTitle();
}

// Brings the flag in line with the workspace and returns true only if it changed. A clean
// workspace makes the chart clean. In a modified one the digest tells whether this item changed or
// just some other part. Once set, the flag stays until the workspace is clean again, even if the
// item returns to its old content.
bool CWSChartsDoc::RefreshModified() {
  ZypmsgMgr* ws = Workspace();
  if (!ws || !m_item.IsField()) return false;
  const bool was = m_modified;
  if (!ws->IsModified()) {
    // whatever the workspace holds now is what its file holds, or what it takes for clean
    SetModifiedFlag(false);
  } else if (!m_modified && DigestOf(m_item) != m_cleanHash) {
    SetModifiedFlag(true);
  }
  if (m_modified == was) return false;
  // Called after the flag and the title are up to date, so the callback can read both.
  if (m_onModified) m_onModified();
  return true;
}

void CWSChartsDoc::SetTitle(const wchar_t*) {
  // Builds the title from the item alone and ignores the argument: a modified template named Trend
  // becomes the section sign, then "Trend*".
  std::wstring t;
  if (m_item.r_Attr().Exists(L"$Template")) t += L"\u00a7";
  if (m_item.r_Attr().Exists(L"$PFigure")) t += L"\u2051";
  t += m_item.c_name();
  if (m_modified) t += L"*";
  m_title = t;
}

// Brings an item of an older layout to the current one in place. The main factory runs it on each
// call, before it reads any attribute.
void CWSChartsDoc::UpgradeItem() {
  for (const wchar_t* name : {L"Description", L"CopyrightStamp", L"DataSetPath", L"$Template"})
    MoveDescToAttr(m_item, name);
  // Comes before the mode is read below, so that c_uint() meets an unsigned value.
  CastAttrToUInt32(m_item, L"$OHLCvsratio");
  if (m_item.r_Attr().Exists(L"$PFigure")) {
    // A point-and-figure item carries the mode only as a ratio chart: its configuration takes the
    // mode's presence for "Ratio Chart". A primary-only mode an earlier version declared goes.
    QevmsgField mode = m_item.r_Attr().SelectItem(L"$OHLCvsratio");
    // Mode 1 means the primary set alone. Deleting it loses nothing for the main factory, which
    // takes a missing mode for 1.
    if (!mode.IsVoid() && mode.c_uint() == 1) m_item.r_Attr().Delete(L"$OHLCvsratio");
  } else {
    m_item.r_Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(std::uint32_t(1)));
  }
  // The rename comes before the declaration, so a path stored under the old name is already in
  // place when the placeholder is declared.
  QevmsgRefactor_Rename(m_item.r_Attr(), L"OHLCvsratio", L"DSetRatioPath");
  m_item.r_Attr().DeclareItem(L"DSetRatioPath", QevmsgData(L"<path>"));
}

void CWSChartsDoc::DropBoundNode() { m_bound.reset(); }

// Builds the main set, or returns the one it has unless a rebuild is asked for. In either case the
// item is upgraded and the bound node dropped, so a pointer from GetOHLCvsDSet_r does not outlive
// this call. A missing store or data set is thrown to the caller.
GraphOHLCvsDSet* CWSChartsDoc::DSeriesDSetFactory(GraphLegend* legend, int rebuild) {
  if (rebuild && m_main) {
    m_main->Release();
    m_main = nullptr;
  }
  UpgradeItem();
  QevmsgField modeAttr = m_item.r_Attr().SelectItem(L"$OHLCvsratio");
  const std::uint32_t mode = modeAttr.IsVoid() ? 1 : modeAttr.c_uint();
  const std::wstring path = TextOf(m_item.r_Attr().SelectItem(L"DataSetPath"));
  DropBoundNode();
  if (m_main) return m_main;

  ZypmsgMgr* store = nullptr;
  m_dsetNode.Seat(FindDSetNode(kFactory, path, store));
  // The periods are extracted from the node right after this, so its content has to be in first.
  PageIn(store, m_dsetNode);
  OHLCvsPeriodList primary;
  DStoreExtract_OHLCvsItems(m_dsetNode, primary);

  if (mode == 1) {
    if (legend) {
      legend->OHLCvsratio() = 0;
      QevmsgField cc = m_dsetNode.r_Attr().SelectItem(L"CurrencyCode");
      if (!cc.IsVoid()) legend->Currency() = cc.c_wstr();
    }
    GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"DSet");
    // The document takes the set before it is filled, so if a later step throws, the destructor
    // still releases it.
    m_main = set;
    set->SetOHLCvsDSetname(m_dsetNode.c_name());
    set->SetDSetType(DSET_OHLCV);
    QevmsgRefactor_Rename(m_dsetNode.r_Attr(), L"StockName", L"DSetName");
    set->SetOHLCvsDSetdesc(TextOf(m_dsetNode.r_Attr().SelectItem(L"DSetName")).c_str());
    charts::AppendPeriods(*set, primary);
    return m_main;
  }

  // two sets: the secondary lies in the primary's store
  if (legend) legend->OHLCvsratio() = 1;
  const std::wstring ratioPath = TextOf(m_item.r_Attr().SelectItem(L"DSetRatioPath"));
  // Looked up directly in the primary's store, with no search by the root name of the ratio path.
  QevmsgObject second = store->RootPath2Object(ratioPath.c_str());
  Zypevent::ClearZypevent();
  if (second.IsVoid())
    Error(kFactory)
        ->Message(L"%s", ratioPath.c_str())
        ->Message(L"Ratio Dataset does not exist in Datastore[%s]", store->GetRootname().c_str())
        ->Throw();
  m_ratioNode.Seat(second);
  PageIn(store, m_ratioNode);
  QevmsgRefactor_Rename(m_ratioNode.r_Attr(), L"StockName", L"DSetName");
  const std::wstring code2 = m_ratioNode.c_name();
  const std::wstring name2 = TextOf(m_ratioNode.r_Attr().SelectItem(L"DSetName"));
  if (legend) {
    legend->Coderatio() = code2;
    legend->StockNameratio() = name2;
    legend->Exchangeratio() = TextOf(m_ratioNode.r_Attr().SelectItem(L"ExchangeCode"));
    QevmsgField c1 = m_dsetNode.r_Attr().SelectItem(L"CurrencyCode");
    if (!c1.IsVoid()) legend->Currency() = c1.c_wstr();
    QevmsgField c2 = m_ratioNode.r_Attr().SelectItem(L"CurrencyCode");
    // Gives a pair such as "USD:EUR", the primary's currency first.
    if (!c2.IsVoid()) legend->Currency() += std::wstring(L":") + c2.c_wstr();
  }
  OHLCvsPeriodList secondary;
  DStoreExtract_OHLCvsItems(m_ratioNode, secondary);
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"DSet");
  m_main = set;
  set->SetDSetType(charts::RatioSetType(mode));
  charts::AppendPaired(*set, charts::PairOHLCvsPeriods(primary, secondary, mode), primary);
  // A set of two carries the code and name of the second data set, whereas in mode 1 it carries
  // those of the primary.
  set->SetOHLCvsDSetname(code2.c_str());
  set->SetOHLCvsDSetdesc(name2.c_str());
  return m_main;
}

// With a set passed in, a missing store or node is not an error: the set gets a state text and
// comes back without periods. Without one the same miss is thrown. AxisFactory relies on the first
// form.
GraphOHLCvsDSet* CWSChartsDoc::DSeriesDSetFactory(GraphOHLCvsDSet* set, const wchar_t* path) {
  const std::wstring p = path ? path : L"";
  const std::wstring root = ChartPathRootName(p.c_str());
  ZypmsgMgr* store = CTavrinApp::FindDStore(root.c_str());
  QevmsgObject found = store ? store->RootPath2Object(p.c_str()) : QevmsgObject();
  Zypevent::ClearZypevent();
  if (!store || found.IsVoid()) {
    if (!set) {
      if (!store) ThrowStoreMissing(kFactory, p, root);
      ThrowDSetMissing(kFactory, p, store);
    }
    set->SetState(L"DSet not found");
    return set;
  }
  QevmsgField node(found);
  PageIn(store, node);
  const QevmsgAttr& attrs = node.r_Attr();
  // Zero means that the node carries none of the four marks; the set then keeps the type it had.
  int type = 0;
  if (attrs.Exists(L"$OHLCvs") || attrs.Exists(L"$DSetOHLCvs"))
    type = DSET_OHLCV;
  else if (attrs.Exists(L"$DSetIndex") || attrs.Exists(L"$IndexDSet"))
    type = DSET_INDEX;
  // Created only after the lookup and the page-in went through, so a failure there leaves no new
  // set behind.
  if (!set) set = GraphOHLCvsDSet::Factory(L"DSet");
  if (type) set->SetDSetType(type);
  FillFromNode(*set, node);
  return set;
}

GraphOHLCvsDSet* CWSChartsDoc::AxisFactory(Axis axis, const wchar_t* path) {
  // Both tables are indexed by the axis, so their order has to match the Axis enumeration:
  // opposing 1 to 3, then adjacent 1 to 3.
  static const wchar_t* const kModules[kAxes] = {
      L"CWSChartsDoc::OHLCvsDSetOpp1Factory", L"CWSChartsDoc::OHLCvsDSetOpp2Factory",
      L"CWSChartsDoc::OHLCvsDSetOpp3Factory", L"CWSChartsDoc::OHLCvsDSetAdj1Factory",
      L"CWSChartsDoc::OHLCvsDSetAdj2Factory", L"CWSChartsDoc::OHLCvsDSetAdj3Factory"};
  static const wchar_t* const kAdvice[kAxes] = {
      L"Opposing1 axis dataset issue", L"Opposing2 axis dataset issue", L"Opposing3 axis dataset issue",
      L"Adjacent1 axis dataset issue", L"Adjacent2 axis dataset issue", L"Adjacent3 axis dataset issue"};
  try {
    if (m_axis[axis]) {
      m_axis[axis]->Release();
      m_axis[axis] = nullptr;
    }
    // The slot gets an empty set first, so a failure while filling it still leaves the caller a
    // set to work with. The factory returns the same pointer it is given, so no reference is lost.
    m_axis[axis] = GraphOHLCvsDSet::Factory(L"DSet");
    m_axis[axis] = DSeriesDSetFactory(m_axis[axis], path);
  } catch (Zypevent* e) {
    // The event is cancelled here instead of passed on, so a bad data set on one axis does not
    // stop the rest of the chart.
    e->Advice(L"%s", kAdvice[axis])->Cancel(true);
  } catch (...) {
    charts::CaughtEvent(kModules[axis], std::current_exception())->Cancel(true);
  }
  return m_axis[axis];
}

// Tells the kind from the node's marks without paging it in; the first mark found decides, and 0
// means none. A missing store or node is thrown.
int CWSChartsDoc::DSetType(const wchar_t* path) {
  ZypmsgMgr* store = nullptr;
  const QevmsgField node = FindDSetNode(L"CWSChartsDoc::DSetType", path ? path : L"", store);
  const QevmsgAttr& a = node.r_Attr();
  if (a.Exists(L"$OHLCvs")) return 1;
  if (a.Exists(L"$IndexDSet")) return 3;
  if (a.Exists(L"$RatioDSet")) return 2;
  return 0;
}

// Returns the item's data node, looked up once and then kept in m_bound. The pointer holds until
// DropBoundNode, which the main factory calls. On failure the result is null and the reason is
// left as the last event, not thrown.
QevmsgField* CWSChartsDoc::GetOHLCvsDSet_r() {
  if (m_bound) return m_bound.get();
  constexpr const wchar_t* module = L"CWSChartsDoc::GetOHLCvsDSet_r";
  try {
    const std::wstring path = TextOf(m_item.r_Attr().SelectItem(L"DataSetPath"));
    const std::wstring root = ChartPathRootName(path.c_str());
    ZypmsgMgr* store = CTavrinApp::FindDStore(root.c_str());
    if (!store)
      Error(module)
          ->SetFParam(L"strOHLCvsDSetPath", QevmsgData(path))
          ->Message(L"Requested Datastore [%s] not Attached", root.c_str())
          ->Advice(L"%s", kAttachAdvice)
          ->Throw();
    QevmsgObject node = store->RootPath2Object(path.c_str());
    Zypevent::ClearZypevent();
    if (node.IsVoid())
      Error(module)
          ->SetFParam(L"strOHLCvsDSetPath", QevmsgData(path))
          ->Message(L"%s", path.c_str())
          ->Message(L"Requested OHLCvs dataset does not exist in Datastore Attachment[%s]", store->GetRootname().c_str())
          ->Throw();
    m_bound = std::make_unique<QevmsgField>(node);
    PageIn(store, *m_bound);
    return m_bound.get();
  } catch (...) {
    charts::CaughtEvent(module, std::current_exception())->SetLast();
  }
  // The node is bound before it is paged in, so a failed page-in would otherwise leave it here for
  // the next call to return.
  m_bound.reset();
  return nullptr;
}

void CWSChartsDoc::AttachNewLocalAdvisorScript(const wchar_t* path) {
  const std::wstring p = path ? path : L"";
  const std::wstring root = ChartPathRootName(p.c_str());
  ZypmsgMgr* map = CTavrinApp::SelectAttachment(0, L"$WSAdvisors", root.c_str());
  QevmsgObject node = map->RootPath2Object(p.c_str());
  Zypevent::ClearZypevent();
  if (node.IsVoid())
    Error(L"CWSChartsDoc::AttachNewLocalAdvisorScript")
        ->SetFParam(L"lpszAdvisorScriptPath", QevmsgData(p))
        ->Message(L"%s", p.c_str())
        ->Message(L"Advisor path [%s] does not exist in Python Scripts Map[%s]", root.c_str(), p.c_str())
        ->Throw();
  // What is stored is the text held in the node, not the path that led to it.
  const std::wstring script = TextOf(QevmsgField(node));
  m_item.r_Attr().DeclareItem(L"EA1", QevmsgData(script), 1);
  m_advisorPath = script;
  m_advisorCopy = script;
}

void CWSChartsDoc::AttachExternalAdvisorScript(const wchar_t* path) {
  const std::wstring p = path ? path : L"";
  std::error_code ec;
  // With the error code this call does not throw for a path it cannot examine; such a path, like a
  // directory, counts as no file.
  if (p.empty() || !std::filesystem::is_regular_file(std::filesystem::path(p), ec))
    Error(L"CWSChartsDoc::AttachExternalAdvisorScript")
        ->SetFParam(L"lpszAdvisorScriptPath", QevmsgData(p))
        ->Message(L"%s", p.c_str())
        ->Message(L"Advisor file does not exist")
        ->Throw();
  m_item.r_Attr().DeclareItem(L"EA1", QevmsgData(p), 1);
  m_advisorPath = p;
  m_advisorCopy = p;
}

// Records this chart under "Restarts" by its position: position 345 gives an entry named "345"
// with the value 345. The tab kind is added if there is one, and the active chart also gets a mark
// of its own.
void CWSChartsDoc::WriteRestartRecord(QevmsgField& workspaceRoot, bool active) const {
  QevmsgField restarts = workspaceRoot.r_Attr().DeclareItem(L"Restarts");
  const std::wstring name = plat::wformat(L"%I64i", static_cast<long long>(m_pos));
  QevmsgField entry = restarts.r_Desc().DeclareItem(name.c_str(), QevmsgData(static_cast<std::uint64_t>(m_pos)), 1);
  // Without an entry the attributes below would have nowhere to go, so the event behind the
  // failure is raised instead.
  if (entry.IsVoid()) Zypevent::ThrowZypevent();
  if (!m_strTabKind.empty()) entry.r_Attr().DeclareItem(m_strTabKind.c_str(), QevmsgData(std::int32_t(0)));
  if (active) entry.r_Attr().DeclareItem(L"$TabViewActive", QevmsgData(static_cast<std::uint64_t>(m_pos)));
}

