// Announcements and time-lines markups.
#include "charts/markups/graphmarkupannounce.h"

#include <cstdio>

#include "charts/model/graphform.h"
#include "charts/model/graphformat.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"

using plat::iequals;

// Keeps a set of dated entries and shows them as boxes on a pane, one class serving two kinds that
// differ by a table row of names and flags. Entries come from stored settings in CreateGridProps
// or from AppendItem, and both tie them to their nodes through Bind. Attach2Form gives the pane
// the label without which DoDraw paints nothing. SelectItem remembers the chosen entry in
// m_pSelected, LatchWithZypropsWnd lists it in the properties pane, and UpdateGridProps writes
// edits back to it. That pointer is borrowed from m_entries, so it must be reset before entries
// are destroyed.
const DatedSetRow kAnnounceRow = {GraphMarkup::Kind::Announce,
                                  L"Announcements",
                                  L"$Announcements",
                                  L"$Announcement",
                                  L"$MarkupAnnounce",
                                  L"Announcements(1)",
                                  L"Markup announcement details",
                                  kAnnounceLabelRow,
                                  0,
                                  false};
const DatedSetRow kTimelinesRow = {GraphMarkup::Kind::Timelines,
                                   L"Timelines",
                                   L"$Timelines",
                                   L"$Timeline",
                                   L"$MarkupTimelines",
                                   L"Timelines(4)",
                                   L"Markup time line details",
                                   kTimelinesLabelRow,
                                   1,
                                   true};

// The name serves twice: the base keeps it as the object's unique tag, and m_strName names the
// settings node. Null becomes an empty name.
GraphMarkupDatedSet::GraphMarkupDatedSet(const DatedSetRow& row, const wchar_t* name)
    : GraphMarkup(row.kind, row.type, name, 0, 0, nullptr), m_row(row), m_strName(name ? name : L"") {}

GraphMarkupDatedSet::~GraphMarkupDatedSet() {
  m_pSelected = nullptr;
  m_entries.clear();
  // The label must be dropped here, while m_pForm is still held; the base destructor releases the
  // form afterwards.
  if (m_pForm) m_pForm->DropLabel(m_row.label.tag, this);
}

void GraphMarkupDatedSet::Bind(SBoxItem& item, QevmsgField& node, bool overwrite, double begin, double end,
                               const wchar_t* url, const wchar_t* desc, const wchar_t* comments) {
  // With overwrite off, the arguments are mere defaults for fields the node lacks; with it on,
  // they replace what is stored.
  const int ow = overwrite ? 1 : 0;
  item.begin.Bind(node.DeclareItem(L"ValueX1", QevmsgData(begin), ow));
  item.end.Bind(node.DeclareItem(L"ValueX2", QevmsgData(end), ow));
  // Overwritten in both modes, so a stored Y does not survive loading. The entry has no Y until
  // one is set, and SummariseLimitsX skips it until then.
  item.value.Bind(node.DeclareItem(L"ValueY", QevmsgData(MARKUP_MISSING), 1));
  item.url.Bind(node.DeclareItem(L"URL", QevmsgData(std::wstring(url ? url : L"")), ow));
  item.desc.Bind(node.DeclareItem(L"Desc", QevmsgData(std::wstring(desc ? desc : L"")), ow));
  item.comments.Bind(node.DeclareItem(L"Comments", QevmsgData(std::wstring(comments ? comments : L"")), ow));
}

void GraphMarkupDatedSet::CreateGridProps(GraphObject* owner, QevmsgField& parent) {
  if (!m_nodeSet.IsField()) m_nodeSet.Seat(parent.DeclareItem(m_strName.c_str()));
  m_nodeSet.r_Attr().DeclareItem(m_row.setMarker, QevmsgData(std::int32_t(0)));
  // The set's node is passed as the parent, so the base's "Markup" settings go beneath this set,
  // unless the markup has a node of its own.
  GraphMarkup::CreateGridProps(owner, m_nodeSet);
  m_nodeSet.Print(stdout);
  for (std::uint32_t i = 0; i < m_nodeSet.r_Desc().GetCount(); ++i) {
    QevmsgField child = m_nodeSet.r_Desc().GetAt(i);
    // The set's node also holds children that are not entries, such as the base's settings; the
    // item marker tells them apart.
    if (!child.r_Attr().Exists(m_row.itemMarker)) continue;
    auto item = std::make_unique<SBoxItem>();
    item->name = child.c_name();
    // The zeros and nulls are just defaults, since stored values are to be kept.
    Bind(*item, child, false, 0, 0, nullptr, nullptr, nullptr);
    m_entries.push_back(std::move(item));
  }
  parent.Print(stdout);
}

int GraphMarkupDatedSet::AppendItem(const wchar_t* name, double begin, double end, const wchar_t* url,
                                    const wchar_t* desc, const wchar_t* comments) {
  const wchar_t* n = name ? name : L"";
  QevmsgField node = m_nodeSet.IsField() ? m_nodeSet.DeclareItem(n) : QevmsgField(n);
  // The marker is what CreateGridProps looks for when the settings are read back; without it the
  // entry would be skipped.
  node.r_Attr().DeclareItem(m_row.itemMarker, QevmsgData(std::int32_t(0)));
  auto item = std::make_unique<SBoxItem>();
  item->name = n;
  Bind(*item, node, true, begin, end, url, desc, comments);
  m_entries.push_back(std::move(item));
  m_nodeSet.Print(stdout);
  return 1;
}

int GraphMarkupDatedSet::RemoveItem(int, const wchar_t* wildcard) {
  // The removal may destroy the selected entry, so the selection is given up first, whether or not
  // that entry matches.
  m_pSelected = nullptr;
  return RemoveBoxItems(m_entries, wildcard);
}

GraphLabelBoxes* GraphMarkupDatedSet::Label() const {
  // Null without a form, or when the label found under this tag is of another class, so callers
  // test the result.
  return m_pForm ? dynamic_cast<GraphLabelBoxes*>(
                       m_pForm->SelectLabel(m_row.label.tag, const_cast<GraphMarkupDatedSet*>(this)))
                 : nullptr;
}

void GraphMarkupDatedSet::Attach2Form(GraphForm* form) {
  // The base stores the form first, because Label() and the destructor reach the label through
  // m_pForm. A null form detaches and makes no label.
  GraphMarkup::Attach2Form(form);
  if (!form) return;
  auto* label = new GraphLabelBoxes(this, m_row.label);
  if (m_nodeSet.IsField()) label->CreateGridProps(this, m_nodeSet);
  form->AttachLabel(label);
  // Gives up the creator's reference. The next line still uses the label, so the form must hold
  // its own reference by now.
  label->Release();
  label->ObjectEoD(static_cast<int>(StateFlags() & 0x201u));
}

void GraphMarkupDatedSet::DoDraw(CDC* dc, plat::Graphics& gr) {
  GraphMarkup::DoDraw(dc, gr);
  GraphLabelBoxes* label = Label();
  // Label() is null without a form, so this return also covers the use of m_pForm below.
  if (!label) return;
  label->ClearState();
  CRect window = m_pForm->GetClientRect();
  // The client rectangle is passed just for rows with cull set; the others pass null.
  PaintBoxItems(*this, *label, m_entries, dc, gr, 80, m_row.cull ? &window : nullptr);
}

void* GraphMarkupDatedSet::SelectItem(const CPoint& pt, int type) {
  // Cleared before the test, so a miss, or a hit of a type other than 2 or 4, leaves nothing
  // selected. The entry hit is returned for every type and stays owned by m_entries.
  m_pSelected = nullptr;
  m_nSelectType = 0;
  const int hit = HitBoxItem(m_entries, pt);
  if (hit < 0) {
    m_nListPos = -1;
    return nullptr;
  }
  m_nListPos = hit;
  SBoxItem* item = m_entries[static_cast<std::size_t>(hit)].get();
  // Renewed on each hit, even on the same entry, unlike CalloutSelected, which renews only on a
  // change.
  RenewPropsIdentity();
  if (type == 1) {
    // the receiver decides what may open
    if (!item->url.IsEmpty()) CWndApp_PostHtmlURL(item->url.c_wstr(), m_row.browserFlag);
  } else if (type == 2 || type == 4) {
    m_pSelected = item;
    m_nSelectType = type;
  }
  return item;
}

CMFCPropertyGridProperty* GraphMarkupDatedSet::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                   CMFCPropertyGridProperty* group) {
  if (!m_pSelected || !pane) return nullptr;
  QevmsgField marker(L"attrs");
  // Goes along with the editable rows. UpdateGridProps knows an edit of this set by the marker and
  // leaves items without it to the base.
  marker.r_Attr().DeclareItem(m_row.editMarker, QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  QevmsgField scratch(L"Page");
  CMFCPropertyGridProperty* head = pane->AddGroup_HEADING(
      group, plat::wformat(L"%s Details", m_pSelected->name.c_str()).c_str(), m_row.detailsText);
  pane->AddItem(head, m_pSelected->url.Item(), L"Web Reference", L"Markup event web reference", attrs);
  auto fixed = [&](const wchar_t* name, double date, const wchar_t* desc) {
    // The dates are shown as formatted text in a scratch field and made read-only, so the pane
    // does not work on the bound begin and end values.
    QevmsgField f = scratch.DeclareItem(name, QevmsgData(COleTime_Format(date, L"%Y-%m-%d")), 1);
    if (CMFCPropertyGridProperty* p = pane->AddItem(head, f, name, desc)) p->ChangeFlag(wxPG_PROP_READONLY, true);
  };
  fixed(L"Begins", m_pSelected->begin, L"Date at which event begins (yyyy-mm-dd)");
  fixed(L"End", m_pSelected->end, L"Date at which event ends (yyyy-mm-dd)");
  pane->AddItem(head, m_pSelected->desc.Item(), L"Description", L"Markup event description", attrs);
  pane->AddItem(head, m_pSelected->comments.Item(), L"Comments", L"Markup event comments", attrs);
  return head;
}

int GraphMarkupDatedSet::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  // Marked edits go to the selected entry. With none selected they still return 1 but change
  // nothing; the two date names are accepted without storing, and unknown names return 0.
  if (!item.r_Attr().Exists(m_row.editMarker)) return GraphMarkup::UpdateGridProps(item, flags);
  QevmsgField f(item);
  const wchar_t* name = f.c_name();
  const QevmsgData& d = item.c_data();
  const std::wstring value = d.IsText() ? std::wstring(d.c_wstr()) : d.ToString();
  if (iequals(name, L"URL")) {
    if (m_pSelected) m_pSelected->url = value;
  } else if (iequals(name, L"Desc")) {
    if (m_pSelected) m_pSelected->desc = value;
  } else if (iequals(name, L"Comments")) {
    if (m_pSelected) m_pSelected->comments = value;
  } else if (!iequals(name, L"ValueX1") && !iequals(name, L"ValueX2")) {
    return 0;
  }
  return 1;
}

void GraphMarkupDatedSet::SummariseLimitsX(double from, double to, double& least, double& greatest) {
  least = greatest = MARKUP_MISSING;
  for (auto& it : m_entries) {
    // An entry counts only when it lies wholly inside the range. For 10 to 20, entries at 12-18
    // with value 5 and 11-14 with value 7 give 5 and 7, while one at 8-15 is left out. With no
    // match both results stay MARKUP_MISSING.
    if (!it->shown || it->begin < from || it->end > to) continue;
    const double v = it->value;
    // The missing value is the lowest double and would otherwise win as the least.
    if (v == MARKUP_MISSING) continue;
    if (least == MARKUP_MISSING || v < least) least = v;
    if (greatest == MARKUP_MISSING || v > greatest) greatest = v;
  }
}

int GraphMarkupDatedSet::ObjectEoD(int on) {
  const int r = GraphMarkup::ObjectEoD(on);
  // The label gets the state the base returned, which need not equal the one asked for.
  if (GraphLabelBoxes* l = Label()) l->ObjectEoD(r);
  return r;
}

wxMenu* GraphMarkupDatedSet::DoContextMenu(wxWindow*, const CPoint&) {
  // Built on first use and kept. The lookup result is used without a null test, so the row's
  // submenu name must match an entry of menu 4053 exactly.
  if (!m_pMenu) m_pMenu = MakeLabelMenu(MarkupMenu4053(m_row.submenu)->items);
  return m_pMenu;
}
