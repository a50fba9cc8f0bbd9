// Event set markup.
#include "charts/markups/graphmarkupevents.h"
#include "charts/markups/markupitems.h"

#include <cstdio>

#include "charts/model/graphform.h"
#include "charts/model/graphformat.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/coletime.h"

// Keeps the set of dated event boxes shown on a chart. Register4WSEvents posts a request, and the
// notifications that follow reach On_WSEvents through the sink map and are written into the item
// list by ApplyRecord. DoDraw paints that list through the label found on the form, and SelectItem
// hit-tests it. The item SelectItem stores is what the edit request, the delete request and the
// property rows work on. Requests that come back share one catch handler.
BEGIN_ZYPEER_MSGMAP(GraphMarkupEvents)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 3)
    ZYP_ON_MSG_CATCH(L"WSEventsReg", On_WSEventsRegCatch)
    ZYP_ON_MSG_CATCH(L"WSEventsEdit", On_WSEventsRegCatch)
    ZYP_ON_MSG_CATCH(L"WSEventsDelete", On_WSEventsRegCatch)
  ZYP_ON_MSG_CATCH(L"WSEventsReg", On_WSEventsRegCatch)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(GraphMarkupEvents)
  ZYP_ON_SNC_FIELD(2844, On_WSEvents)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(GraphMarkupEvents) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(GraphMarkupEvents) END_ZYPEER_CONMAP()

namespace {
constexpr const char* kRegBanner = "--------------Register4WSEvents-------------";
constexpr const char* kEditBanner = "--------------WSEventsEdit-------------";

// Reads a date held as a yyyymmdd integer, so 20240315 stands for 15 March 2024. An absent field
// gives MARKUP_MISSING instead of a date.
double Day(const QevmsgField& node, const wchar_t* name) {
  QevmsgField f = node.SelectItem(name);
  if (!f.IsField()) return MARKUP_MISSING;
  return static_cast<double>(YYYYMMDD_COleTime(f.c_int()));
}

}  // namespace

GraphMarkupEvents::GraphMarkupEvents(const wchar_t* name)
    : GraphMarkup(Kind::Events, L"Events", name, 0, 0, nullptr), m_strName(name ? name : L"") {}

// The selection points into m_events, so it is cleared before the items are destroyed. The form
// finds the label by tag and owner, which is why the drop passes this object.
GraphMarkupEvents::~GraphMarkupEvents() {
  m_pSelected = nullptr;
  m_events.clear();
  if (m_pForm) m_pForm->DropLabel(kEventsLabelRow.tag, this);
}

// The set node is seated only once, so a repeated call reuses it. It must be seated before the
// base call, which receives it as parent, and before the path and wildcard are bound to its
// attributes.
void GraphMarkupEvents::CreateGridProps(GraphObject* owner, QevmsgField& parent) {
  if (!m_nodeSet.IsField()) m_nodeSet.Seat(parent.DeclareItem(m_strName.c_str()));
  m_nodeSet.r_Attr().DeclareItem(L"$Events", QevmsgData(std::int32_t(0)));
  GraphMarkup::CreateGridProps(owner, m_nodeSet);
  m_strDataPath.Bind(m_nodeSet.r_Attr().DeclareItem(L"EvtDatPth", m_strDataPath.c_data()));
  m_strWildcard.Bind(m_nodeSet.r_Attr().DeclareItem(L"WldCrdEvt", m_strWildcard.c_data()));
  parent.Print(stdout);
}

int GraphMarkupEvents::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  if (item.r_Attr().Exists(L"$MarkupEvents")) return 1;
  return GraphMarkup::UpdateGridProps(item, flags);
}

// Looks the label up on every call instead of caching it. The result is null without a form or
// when the label found has another type, so callers test it.
GraphLabelBoxes* GraphMarkupEvents::Label() const {
  return m_pForm ? dynamic_cast<GraphLabelBoxes*>(
                       m_pForm->SelectLabel(kEventsLabelRow.tag, const_cast<GraphMarkupEvents*>(this)))
                 : nullptr;
}

void GraphMarkupEvents::Attach2Form(GraphForm* form) {
  GraphMarkup::Attach2Form(form);
  if (!form) return;
  auto* label = new GraphLabelBoxes(this, kEventsLabelRow);
  if (m_nodeSet.IsField()) label->CreateGridProps(this, m_nodeSet);
  form->AttachLabel(label);
  // Gives up the creator's reference after AttachLabel; releasing before the attach would leave
  // nothing holding the label. The use on the next line relies on the pane's reference.
  label->Release();  // the pane holds it
  // Only the bits in 0x201 of the markup's state are handed on: flags of 0x205 reach the label as
  // 0x201.
  label->ObjectEoD(static_cast<int>(StateFlags() & 0x201u));
}

// A null path is stored as empty text. The returned reference is to m_strCache, which
// SetEventsWildcard also overwrites, so copy the text before calling either setter again.
const std::wstring& GraphMarkupEvents::SetEventsDataPath(const wchar_t* path) {
  m_strDataPath = path ? path : L"";
  m_strCache = m_strDataPath.Get();
  return m_strCache;
}

const std::wstring& GraphMarkupEvents::SetEventsWildcard(const wchar_t* wildcard) {
  m_strWildcard = wildcard ? wildcard : L"";
  m_strCache = m_strWildcard.Get();
  return m_strCache;
}

int GraphMarkupEvents::Register4WSEvents() {
  try {
    ZypeerMsg* msg = BuildMarkupMsg(kEventsMessages.reg, kEventsMessages, m_strDataPath.Get());
    msg->r_datn().DeclareItem(kEventsMessages.regKey, QevmsgData(m_strWildcard.Get()), 1);
    // The sink is registered before the request is posted, so it is in place for whatever the
    // request triggers.
    RegisterObjectCtrlSink(kEventsMessages.code);
    PostMarkupMsg(msg, kRegBanner);
  } catch (Zypevent* e) {
    e->Module_(L"GraphMarkupEvents::Register4WSEvents")->Cancel(true);
  }
  // Reached after a caught Zypevent too, so the result does not tell whether the request went out.
  return 1;
}

void GraphMarkupEvents::OnObjectEdit() {
  if (!m_pSelected) return;
  try {
    ZypeerMsg* msg = BuildMarkupMsg(kEventsMessages.edit, kEventsMessages, m_strDataPath.Get());
    msg->r_datn().DeclareItem(kEventsMessages.editKey, QevmsgData(m_pSelected->name), 1);
    PostMarkupMsg(msg, kEditBanner);
  } catch (Zypevent* e) {
    e->Module_(L"GraphMarkupEvents::OnObjectEdit")->Cancel(true);
  }
}

// Only posts a request for the selected item; the list itself is left as it is here.
void GraphMarkupEvents::OnObjectDelete() {
  if (!m_pSelected) return;
  try {
    ZypeerMsg* msg = BuildMarkupMsg(kEventsMessages.del, kEventsMessages, m_strDataPath.Get());
    QevmsgField data = msg->r_datn();
    data.DeclareItem(kEventsMessages.delKey, QevmsgData(m_pSelected->name), 1);
    // names need not be unique in a set: the place says which one
    if (m_pSelected->pos) data.DeclareItem(L"EventPos", QevmsgData(m_pSelected->pos), 1);
    PostMarkupMsg(msg, kRegBanner);
  } catch (Zypevent* e) {
    e->Module_(L"GraphMarkupEvents::OnObjectDelete")->Cancel(true);
  }
}

// A non-zero position identifies an item: two calls with 7 return the same one. Position 0 means
// unknown, so two calls with 0 append two items. The list owns the result, which stays valid while
// the list grows because the items are held by pointer.
SBoxItem* GraphMarkupEvents::CreateItem(const wchar_t* name, std::uint64_t pos) {
  if (pos)
    for (auto& it : m_events)
      if (it->pos == pos) return it.get();
  auto item = std::make_unique<SBoxItem>();
  item->name = name ? name : L"";
  item->pos = pos;
  m_events.push_back(std::move(item));
  return m_events.back().get();
}

int GraphMarkupEvents::AppendItem(const wchar_t* name, double, double, const wchar_t*, const wchar_t*,
                                  const wchar_t*) {
  if (m_nodeSet.IsField()) {
    QevmsgField n = m_nodeSet.DeclareItem(name ? name : L"");
    n.r_Attr().DeclareItem(L"$Event", QevmsgData(std::int32_t(0)));
  }
  CreateItem(name);
  m_nodeSet.Print(stdout);
  return 1;
}

int GraphMarkupEvents::RemoveItem(int, const wchar_t* wildcard) {
  const SBoxItem* sel = m_pSelected;
  const int n = RemoveBoxItems(m_events, wildcard);
  bool kept = false;
  // Compares addresses only, since the selected item may already be destroyed. The selection
  // survives if its item is still listed.
  for (auto& it : m_events) kept |= it.get() == sel;
  if (!kept) m_pSelected = nullptr;
  return n;
}

// A null record, one that is not a field, or one marked $REFRESH empties the set. Other records
// update the item with the same EventPos, or add one when no position is given.
void GraphMarkupEvents::ApplyRecord(QevmsgField* record) {
  if (!record || !record->IsField() || record->r_Attr().Exists(L"$REFRESH")) {
    RemoveItem(0, L"*");
    return;
  }
  record->Print(stdout);
  std::uint64_t pos = 0;
  if (QevmsgField p = record->r_Attr().SelectItem(L"EventPos"); p.IsField()) pos = p.c_data().c_uint64();
  SBoxItem* item = CreateItem(record->c_name(), pos);
  // These two texts belong to the whole set, so the latest record replaces them for every event.
  m_strDescription = markupitem::Attr(*record, L"Description");
  m_strWebRef = markupitem::Attr(*record, L"WebRef");
  // Unlike the fields below, an absent URL leaves the item's earlier one in place.
  if (record->Exists(L"URL")) item->url = markupitem::Text(*record, L"URL");
  // an absent field leaves the text empty and the date missing (not drawn, not hit)
  item->comments = markupitem::Text(*record, L"Comments");
  item->begin = Day(*record, L"Begin");
  item->end = Day(*record, L"End");
  // An item found by position still carries its old name, so a renamed event is updated here.
  item->name = record->c_name();
}

int GraphMarkupEvents::On_WSEvents(QevmsgField* record, std::uint64_t, std::int64_t) {
  // A non-zero result ends this call before the list is touched.
  if (int swap = SwapToUiThread()) return swap;
  MarkupWaitCursor busy;
  ApplyRecord(record);
  AfterNotification();
  return 1;
}

int GraphMarkupEvents::On_WSEventsRegCatch(ZypeerMsg* msg) {
  return CatchReturned(msg, nullptr,
                       {L"Event services request abandoned",
                        plat::wformat(L"Event markups for [%s] disabled", m_strName.c_str())},
                       true);
}

void GraphMarkupEvents::DoDraw(CDC* dc, plat::Graphics& gr) {
  GraphMarkup::DoDraw(dc, gr);
  GraphLabelBoxes* label = Label();
  if (!label) return;
  PaintBoxItems(*this, *label, m_events, dc, gr, label->GetArrowSize(), nullptr);
}

// Every call first clears the selection, so a miss or a type 1 hit leaves none. Type 1 opens the
// item's URL if it has one, types 2 and 4 store the item as selected, and other types just return
// it.
void* GraphMarkupEvents::SelectItem(const CPoint& pt, int type) {
  m_pSelected = nullptr;
  m_nSelectType = 0;
  const int hit = HitBoxItem(m_events, pt);
  if (hit < 0) {
    m_nListPos = -1;
    return nullptr;
  }
  m_nListPos = hit;
  SBoxItem* item = m_events[static_cast<std::size_t>(hit)].get();
  RenewPropsIdentity();
  if (type == 1) {
    if (!item->url.IsEmpty()) CWndApp_PostHtmlURL(item->url.c_wstr(), 0);
  } else if (type == 2 || type == 4) {
    m_pSelected = item;
    m_nSelectType = type;
  }
  return item;
}

CMFCPropertyGridProperty* GraphMarkupEvents::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                 CMFCPropertyGridProperty* group) {
  if (!m_pSelected || !pane) return nullptr;
  QevmsgField scratch(L"EventPage");
  auto text = [&](CMFCPropertyGridProperty* g, const wchar_t* name, const std::wstring& value, const wchar_t* desc) {
    QevmsgField f = scratch.DeclareItem(name, QevmsgData(value), 1);
    CMFCPropertyGridProperty* p = pane->AddItem(g, f, name, desc);
    if (p) p->ChangeFlag(wxPG_PROP_READONLY, true);
  };
  CMFCPropertyGridProperty* set = pane->AddGroup_HEADING(
      group, plat::wformat(L"Event Set - %s", m_strName.c_str()).c_str(), L"Event set details, shared across all events");
  text(set, L"Path", m_strDataPath.Get(), L"Full Vantelo events set account path");
  text(set, L"Description", m_strDescription, L"Events set description");
  text(set, L"Web Reference", m_strWebRef, L"Web reference common across all events in set");
  CMFCPropertyGridProperty* details = pane->AddGroup_HEADING(
      group, plat::wformat(L"%s Details", m_pSelected->name.c_str()).c_str(), L"Markup event details");
  text(details, L"Begins", COleTime_Format(m_pSelected->begin, L"%Y-%m-%d"), L"Date at which event begins (yyyy-mm-dd)");
  text(details, L"End", COleTime_Format(m_pSelected->end, L"%Y-%m-%d"), L"Date at which event ends (yyyy-mm-dd)");
  text(details, L"Comments", m_pSelected->comments.Get(), L"Markup event comments");
  text(details, L"Web Reference", m_pSelected->url.Get(), L"Markup event web reference");
  return details;
}

// Counts only shown events lying wholly inside the range: with 100 to 200, an event from 90 to 150
// is skipped. Values 5 and 9 inside it give 5 and 9; if nothing counts, both results stay
// MARKUP_MISSING.
void GraphMarkupEvents::SummariseLimitsX(double from, double to, double& least, double& greatest) {
  least = greatest = MARKUP_MISSING;
  for (auto& it : m_events) {
    if (!it->shown || it->begin < from || it->end > to) continue;
    const double v = it->value;
    if (v == MARKUP_MISSING) continue;
    if (least == MARKUP_MISSING || v < least) least = v;
    if (greatest == MARKUP_MISSING || v > greatest) greatest = v;
  }
}

int GraphMarkupEvents::ObjectEoD(int on) {
  const int r = GraphMarkup::ObjectEoD(on);
  // The label receives the state the base call returned, not the requested one.
  if (GraphLabelBoxes* l = Label()) l->ObjectEoD(r);
  return r;
}

wxMenu* GraphMarkupEvents::DoContextMenu(wxWindow*, const CPoint&) {
  // The menu is built on first use and the same one is returned afterwards.
  if (!m_pMenu) m_pMenu = MakeLabelMenu(MarkupMenu4053(L"Events(2)")->items);
  return m_pMenu;
}
