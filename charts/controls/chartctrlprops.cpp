// A pane's properties: the items it declares (and the older names it upgrades), the groups it
// shows in the properties pane, how edits are applied, and the commands that fill the pane.
#include <algorithm>
#include <cstring>
#include <cwctype>

#include "charts/controls/chartctrl.h"
#include "charts/markups/graphmarkups.h"
#include "charts/model/axis.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"
#include "charts/tools/graphdcurve.h"
#include "charts/tools/graphhtool.h"
#include "uihelpers/gdirecords.h"
#include "platform/text.h"

namespace {

// The comparison ignores case through plat::fold_case. The loop stops when either string ends, so
// the last test holds only when both end together: "wiki" matches "Wiki", while "Wiki" against
// "Wiki2" compares the terminator with '2' and fails. A null name matches nothing; want itself
// must not be null.
bool NameIs(const wchar_t* name, const wchar_t* want) {
  if (!name) return false;
  for (; *name && *want; ++name, ++want)
    if (plat::fold_case(*name) != plat::fold_case(*want)) return false;
  return *name == *want;
}

// The stored bytes are taken only when the data is of a binary type and holds at least one whole
// LOGPENcrx; otherwise the caller's fallback comes back. The callers pass the pen in force, so a
// malformed value leaves that pen as it was. Bytes beyond the record are ignored.
LOGPENcrx PenOf(const QevmsgField& item, const LOGPENcrx& fallback) {
  const QevmsgData& d = item.c_data();
  if (!hvx::IsBinaryType(d.c_type()) || d.c_size() < sizeof(LOGPENcrx)) return fallback;
  LOGPENcrx p;
  // Copied bytewise because nothing guarantees that the item's buffer is aligned for a LOGPENcrx.
  std::memcpy(&p, d.data(), sizeof p);
  return p;
}

// More lenient than PenOf: a record as short as a plain LOGFONTW is accepted, although the result
// is the larger LOGFONTcrx.
LOGFONTcrx FontOf(const QevmsgField& item, const LOGFONTcrx& fallback) {
  const QevmsgData& d = item.c_data();
  if (!hvx::IsBinaryType(d.c_type()) || d.c_size() < sizeof(LOGFONTW)) return fallback;
  // Starting from the fallback matters for short records: the members past the stored bytes keep
  // the fallback's values instead of being uninitialised. The min in the copy also caps an
  // oversized record at the size of f, so it cannot write past it.
  LOGFONTcrx f = fallback;
  std::memcpy(&f, d.data(), std::min<std::size_t>(sizeof f, d.c_size()));
  return f;
}

// Packs the whole record, so a pen stored this way meets the length test in PenOf when it is read
// back.
QevmsgData PenData(const LOGPENcrx& p) { return QevmsgData(&p, sizeof p, hvx::kRecord); }

// Items the stack now keeps in "MarketReplay" that older trees kept per pane.
constexpr const wchar_t* kMovedToStack[] = {L"InsCursPen", L"InsCursFont", L"ReplayPen0", L"ReplayPen1",
                                            L"EAdvisorPen0"};

// Every call looks up the default properties window again instead of keeping a pointer, so the
// port holds no state and cannot go stale when the window comes or goes. Without a window the
// queries answer false or null and the actions do nothing.
class WxPropsPort : public ChartPropsPort {
 public:
  bool Available() override { return CZypropertiesWnd::GetDefaultWnd() != nullptr; }
  CZypropertiesWnd* Pane() override { return CZypropertiesWnd::GetDefaultWnd(); }
  // Target and GUID must both match. One pane fills the window under several GUIDs (period axis,
  // inspection, a series, a tool), so the target alone would not tell its pages apart.
  bool Shows(const ZypeerTarget* target, const GUID& guid) override {
    CZypropertiesWnd* p = Pane();
    return p && p->GetTarget() == target && zprops::SameGuid(p->GetGuid(), guid);
  }
  void Bind(ZypeerTarget* target, const GUID& guid, unsigned code) override {
    if (CZypropertiesWnd* p = Pane()) p->CreatePropList(target, guid, code);
  }
  // Unlike Bind, this ties the list to a window handle and a message number instead of a
  // ZypeerTarget.
  void BindWindow(const GUID& guid, HWND window, unsigned message) override {
    if (CZypropertiesWnd* p = Pane()) p->CreatePropList(guid, window, message);
  }
  void ExpandAll() override {
    if (CZypropertiesWnd* p = Pane()) p->OnExpandAllProperties();
  }
};

}  // namespace

// The function-local static is built on the first call and then shared by the panes that have no
// port of their own.
ChartPropsPort& DefaultChartPropsPort() {
  static WxPropsPort port;
  return port;
}

// A port set on the pane wins over the shared default, so the commands below can run against
// something other than the application's properties window.
ChartPropsPort& ChartCtrl::PropsPort() { return m_propsPort ? *m_propsPort : DefaultChartPropsPort(); }

// --- declaring ----------------------------------------------------------------------------------------

void ChartCtrl::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // Only a node that has no parent yet is moved into the tree. A pane already seated keeps its
  // node, and the call goes on to declare and bind its items there.
  if (!chartProps.HasParent()) {
    QevmsgField item = node.r_Attr().DeclareItem(L"ChartCtrl");
    // What Create already put on the free node (the reference height) goes along.
    if (!item.IsSame(chartProps) && chartProps.IsField())
      for (std::uint32_t i = 0; i < chartProps.r_Attr().GetCount(); ++i) {
        QevmsgField a = chartProps.r_Attr().GetAt(i);
        item.r_Attr().DeclareItem(a.c_name(), a.c_data(), 0);
      }
    // Seated only after the loop: until this point chartProps must still refer to the free node,
    // or there would be nothing left to copy from.
    chartProps.Seat(item);
  }
  focusLabel.r_Item().Seat(chartProps.DeclareItem(L"SafeLegendCLabel", QevmsgData(L"Undefinedathistage")));
  // The base class receives chartProps, not the node passed in, so its items land beside the
  // pane's own.
  GraphObject::CreateGridProps(parent, chartProps);
  // The field offers its own current data as the default for the item it is then bound to. The
  // split, replay and advisor fields below are declared in the same way.
  m_stateFlags.Bind(chartProps.DeclareItem(L"EoD", m_stateFlags.c_data()));
  GraphObject* root = parent ? parent->GetRootObject() : nullptr;
  // From here on the work needs the root's global node, which the panes of a stack share. A pane
  // without a parent, or whose root has no such node, stops here: its pens, fonts and replay dates
  // stay unbound, and the removal and renaming of older items do not run.
  if (!root || root->r_GridPropsGlobal().IsVoid()) return;

  marketReplay.Seat(root->r_GridPropsGlobal().DeclareItem(L"MarketReplay"));
  const struct {
    const wchar_t* name;
    Zypc_vBlob<LOGPENcrx>* pen;
  } pens[] = {{L"InsCursPen", &inspectPen}, {L"ReplayPen0", &replayPens[0]}, {L"ReplayPen1", &replayPens[1]},
              {L"EAdvisorPen0", &advisorPen}, {L"PenScanRefDate", &scanRefPen}};
  for (const auto& p : pens) {
    // Has to run before the item is declared and read: a record shorter than LOGPENcrx would fail
    // the length test in PenOf and give way to the default.
    LOGPEN2LOGPENcrx(marketReplay, p.name);
    // Saved before Bind ties the pen to the stored item, so that the default is still at hand if
    // that item turns out to hold no valid pen.
    const LOGPENcrx fallback = p.pen->Get();
    QevmsgField item = marketReplay.DeclareItem(p.name, PenData(fallback));
    p.pen->Bind(item);
    *p.pen = PenOf(item, fallback);  // a stored value that is no pen is replaced by the default
  }
  // An item not stored yet takes the pane's default (set when it was made).
  LOGPEN2LOGPENcrx(marketReplay, L"PenSplits");
  splitsPen.Bind(marketReplay.DeclareItem(L"PenSplits", PenData(splitsPen.Get())));
  for (const auto& [name, font] : {std::pair{L"InsCursFont", &inspectFont}, std::pair{L"FontSplits", &splitsFont}}) {
    LOGFONTcrx def = font->Get();
    font->Bind(LOGFONTcrxDeclareItem(marketReplay, name, def));
  }
  // The per-pane copies are removed without being read, so the stack's own value prevails over
  // whatever an older pane had stored.
  for (const wchar_t* name : kMovedToStack) QevmsgRefactor_Delete(chartProps, name);

  // The rename precedes the declaration so that DeclareItem finds the older choice under its new
  // name instead of starting from the default.
  QevmsgRefactor_Rename(chartProps, L"SplitsDisplay", L"SplitsEoD");
  // This item stays in the pane's own node: each chart switches its split lines on or off for
  // itself, while their pen, font and label position are shared by the stack.
  splitsEoD.Bind(chartProps.DeclareItem(L"SplitsEoD", splitsEoD.c_data()));

  splitsLabel.Bind(marketReplay.DeclareItem(L"SplitsLabel", splitsLabel.c_data()));
  for (const auto& [name, field] : {std::pair{L"Limit", &replayLimit}, std::pair{L"Cursor", &replayCursor},
                                    std::pair{L"StartEA", &advisorStart}, std::pair{L"StopEA", &advisorStop}})
    field->Bind(marketReplay.DeclareItem(name, field->c_data()));
  // Selected, not declared: a stack without a stored scan date gets no item for it, and
  // scanRefDate keeps the value it already has.
  if (marketReplay.Exists(L"ScanRefDate")) scanRefDate.Bind(marketReplay.SelectItem(L"ScanRefDate"));
}

// ReplayEvent and SetEADate call this after changing their dates, so the pane the user acted on is
// the source and the other panes of the chain receive its four values.
void ChartCtrl::StoreReplayDates() {
  // Panes declared under the same stack share the "MarketReplay" items already; the copy reaches
  // those that are not declared (or under another root).
  for (ChartCtrl* c = HeadChart(); c; c = c->nextChart) {
    if (c == this) continue;
    c->replayLimit = replayLimit.Get();
    c->replayCursor = replayCursor.Get();
    c->advisorStart = advisorStart.Get();
    c->advisorStop = advisorStop.Get();
  }
}

QevmsgField ChartCtrl::CreateGridProps_OHLCvRefURLs(GraphObject* from, const wchar_t* name) {
  return QevmsgField(GraphObject::CreateGridProps_OHLCvRefURLs(from, name));
}

// --- edits --------------------------------------------------------------------------------------------

int ChartCtrl::UpdateGridProps(const QevmsgField& item, DWORD) {
  // The result tells the caller whether the name was recognised here: 1 for handled, 0 for
  // unknown. The reference height and the two links store their value themselves and return early;
  // the other branches update the live field and meet at the tail, which follows up in
  // "MarketReplay" and repaints.
  const wchar_t* name = item.c_name();
  const QevmsgData& value = item.c_data();
  // Shared pens and fonts show on the other panes too, so the root window is repainted first; the
  // pane repaints just itself when that call reports failure.
  auto invalidateStack = [this] {
    if (!InvalidateRootWnd()) Invalidate();
  };
  if (NameIs(name, L"InsCursPen")) {
    inspectPen = PenOf(item, inspectPen);
  } else if (NameIs(name, L"InsCursFont")) {
    inspectFont.Set(FontOf(item, inspectFont.Get()));
  } else if (NameIs(name, L"PenSplits")) {
    splitsPen.Set(PenOf(item, splitsPen.Get()));
  } else if (NameIs(name, L"FontSplits")) {
    splitsFont.Set(FontOf(item, splitsFont.Get()));
  } else if (NameIs(name, L"SplitsLabel")) {
    splitsLabel.Set(value.c_uint());
  } else if (NameIs(name, L"SplitsEoD")) {
    splitsEoD.Set(value.c_uint());
  } else if (NameIs(name, L"ReplayPen0") || NameIs(name, L"ReplayPen1") || NameIs(name, L"EAdvisorPen0")) {
    // The overlays draw straight from these records: nothing cached to drop.
    Zypc_vBlob<LOGPENcrx>& pen = NameIs(name, L"ReplayPen0")   ? replayPens[0]
                                 : NameIs(name, L"ReplayPen1") ? replayPens[1]
                                                               : advisorPen;
    pen = PenOf(item, pen.Get());
  } else if (NameIs(name, L"PenScanRefDate")) {
    // Below this threshold the edit does not touch the pen, yet the name still counts as handled.
    // PageOHLCvStack uses the same test to decide whether the pen is listed at all.
    if (scanRefDate > 1000.0) scanRefPen = PenOf(item, scanRefPen.Get());
  } else if (NameIs(name, L"RefHeight")) {
    // Read as 64 bits so that the limits are applied to the full value before it is narrowed: 5
    // becomes 20, 300 stays 300 and 4000 becomes 1000. After that the cast to 32 bits cannot lose
    // anything.
    std::int64_t h = value.c_int64();
    h = h < 20 ? 20 : h > 1000 ? 1000 : h;
    chartProps.r_Attr().DeclareItem(L"RefHeight", QevmsgData(static_cast<std::int32_t>(h)), 1);
    // A new height changes sizes and not just colours, so this branch asks for a new layout and
    // returns before the repaint at the end.
    PostRequest(L"RecalcLayout");
    return 1;
  } else if (NameIs(name, L"Wiki") || NameIs(name, L"UTube1")) {
    // The links are looked up by chart type, so an edit made here applies to that type and not to
    // a single pane's node.
    QevmsgField urls = CreateGridProps_OHLCvRefURLs(this, chartType.c_str());
    // The literal is passed instead of name because NameIs ignores case: an edit arriving as
    // "wiki" is still stored under "Wiki".
    if (urls.IsField()) urls.DeclareItem(NameIs(name, L"Wiki") ? L"Wiki" : L"UTube1", value, 1);
    return 1;
  } else {
    return 0;
  }
  // A pen or font item: the stored value follows the edit too.
  if (marketReplay.IsField() && marketReplay.Exists(name) && !NameIs(name, L"SplitsEoD"))
    marketReplay.SelectItem(name).SetData(value);
  invalidateStack();
  return 1;
}

// --- pages --------------------------------------------------------------------------------------------

const ChartPageGroup* ChartPage::Find(const std::wstring& label) const {
  // Labels are compared exactly, case included, and the first match wins. The pointer aims into
  // groups, so adding a group afterwards may leave it dangling.
  for (const ChartPageGroup& g : groups)
    if (g.label == label) return &g;
  return nullptr;
}

// Builds a description only and touches no window; RenderChartPage turns it into rows. The same
// division holds for PageOHLCvStack, so a page's contents can be examined without a properties
// window.
ChartPage ChartCtrl::PageOwn() {
  ChartPage page;
  page.groups.push_back({L"Chart Stack", L"Common chart stack cosmetics and sizing parameters", {}});
  page.groups.back().items.push_back(
      {ChartItemKind::Value, L"Reference Height",
       L"Chart reference height used for {No-Scrolling}, {Fixed Size} and {Dynamic} stack scaling",
       chartProps.r_Attr().SelectItem(L"RefHeight"), {}, 0});
  return page;
}

// Items are listed even when their stored node is missing, for instance on a pane that was never
// declared under a stack. RenderChartPage leaves such items out, so the page needs no checks of
// its own.
ChartPage ChartCtrl::PageOHLCvStack() {
  ChartPage page;
  // The reference returned is good only until the next call, whose push_back may move the groups.
  // Each group is therefore filled completely before the next one is opened.
  auto group = [&](const wchar_t* label, const wchar_t* description) -> ChartPageGroup& {
    page.groups.push_back({label, description, {}});
    return page.groups.back();
  };
  auto item = [](ChartPageGroup& g, ChartItemKind kind, const wchar_t* label, const wchar_t* description,
                 QevmsgField node) -> ChartPageItem& {
    g.items.push_back({kind, label, description, std::move(node), {}, 0});
    return g.items.back();
  };
  QevmsgField mr = marketReplay;
  item(group(L"Chart Stack Sizing", L"Common and Local chart stack sizing parameters"), ChartItemKind::Value,
       L"Reference Height",
       L"This Chart reference height used for {No-Scrolling}, {Fixed Size} and {Dynamic} stack scaling",
       chartProps.r_Attr().SelectItem(L"RefHeight"));
  {
    ChartPageGroup& g = group(L"Inspection Cursor", L"Common chart stack inspection cursor parameters");
    item(g, ChartItemKind::Pen, L"Inspection Pen",
         L"Pen used to draw the vertical inspection cursor.  Common to all charts within a given chart stack",
         mr.SelectItem(L"InsCursPen"));
    item(g, ChartItemKind::Font, L"Inspection Font", L"Common chart stack font used to tabulate inspection legends",
         mr.SelectItem(L"InsCursFont"));
  }
  {
    ChartPageGroup& g = group(L"Relay Cursor", L"Common chart stack market replay inspection cursor parameters");
    item(g, ChartItemKind::Pen, L"Replay Limits Pen",
         L"Pen used to draw the vertical market replay limit bars.  Common to all charts within this stack",
         mr.SelectItem(L"ReplayPen0"));
    item(g, ChartItemKind::Pen, L"Replay Cursor Pen",
         L"Pen used to draw the vertical market replay cursor.  Common to all charts within this stack",
         mr.SelectItem(L"ReplayPen1"));
  }
  item(group(L"Advisor Cursor", L"Common chart stack Advisor inspection cursor parameters"), ChartItemKind::Pen,
       L"Advisor Limits Pen",
       L"Pen used to draw the vertical left and right Python advisor limit bars.  Common to all charts within this "
       L"chart stack",
       mr.SelectItem(L"EAdvisorPen0"));
  // The scanning group exists only while a scan date is in force, so the number of groups on this
  // page varies; look groups up by label and not by position.
  if (scanRefDate > 1000.0)
    item(group(L"Scanning Cursor", L"Common chart stack Scanning cursor parameters"), ChartItemKind::Pen,
         L"Scan RefDate Pen",
         L"Pen used to draw the vertical scanning reference date bar.  Common to all charts within this chart stack",
         mr.SelectItem(L"PenScanRefDate"));
  {
    ChartPageGroup& g = group(L"Splits",
                              L"Common chart stack splits annotation parameters.  Only appear in OHLCvs data sets "
                              L"containing stock splits");
    item(g, ChartItemKind::Pen, L"Splits Pen",
         L"Pen used to draw the vertical OHLCvs data set splits line.  Common to all charts within this chart stack.",
         mr.SelectItem(L"PenSplits"));
    // Options and current value must be set before the next item() call, since its push_back may
    // move the items and invalidate this reference. The splits label entry below depends on the
    // same order.
    ChartPageItem& onOff = item(g, ChartItemKind::Bnum, L"Splits Display",
                                L"Toggles annotation of splits on and off for this chart",
                                chartProps.SelectItem(L"SplitsEoD"));
    // Off is 2 and not 0: each choice has its own bit, and the mask of the chosen one is what
    // splitsEoD holds. The label positions 128, 32 and 64 work in the same way.
    onOff.options = {{L"On", 1}, {L"Off", 2}};
    onOff.current = splitsEoD.Get();
    item(g, ChartItemKind::Font, L"Splits Font",
         L"Font used to label OHLCvs splits line.  Common to all charts within this chart stack",
         mr.SelectItem(L"FontSplits"));
    ChartPageItem& where = item(g, ChartItemKind::Bnum, L"Splits Label",
                                L"Activates combo for selection of splits label offset from (Top | Middle | Bottom)",
                                mr.SelectItem(L"SplitsLabel"));
    where.options = {{L"Top", 128}, {L"Middle", 32}, {L"Bottom", 64}};
    where.current = splitsLabel.Get();
  }
  {
    ChartPageGroup& g = group(L"Chart Stack Cosmetics", L"Common chart stack cosmetic parameters");
    QevmsgField formNode;
    // The brushes and the form pen belong to the root's "GraphForm" item, not to "MarketReplay".
    // Without a root or its global node, formNode stays unseated.
    if (GraphObject* root = GetRootObject(); root && root->r_GridPropsGlobal().IsField())
      formNode.Seat(root->r_GridPropsGlobal().SelectItem(L"GraphForm"));
    item(g, ChartItemKind::Brush, L"Inner Background Brush",
         L"Brush used to paint all inner chart backgrounds.  Common to all charts within a given chart stack",
         formNode.SelectItem(L"IBGBrush"));
    item(g, ChartItemKind::Brush, L"Outer Background Brush",
         L"Brush used to paint all outer chart backgrounds.  Common to all charts within a given chart stack",
         formNode.SelectItem(L"OBGBrush"));
    item(g, ChartItemKind::Pen, L"Form boundary pen",
         L"Pen used to draw all outer chart boundaries.  Common to all charts within a given chart stack",
         formNode.SelectItem(L"PenForm"));
  }
  return page;
}

// Adds one heading per group and one editor per item, in page order. The result is the heading of
// the last group, not its last row; it is null when there is no pane or the page has no groups.
CMFCPropertyGridProperty* RenderChartPage(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent, ChartPage& page) {
  if (!pane) return nullptr;
  CMFCPropertyGridProperty* last = nullptr;
  for (ChartPageGroup& group : page.groups) {
    // The heading goes in before the items are examined, so a group whose items all lack a node
    // still appears, without rows.
    CMFCPropertyGridProperty* g = pane->AddGroup_HEADING(parent, group.label.c_str(), group.description.c_str());
    last = g;
    for (ChartPageItem& it : group.items) {
      if (it.node.IsVoid()) continue;  // nothing stored to edit (no stack node yet)
      const wchar_t* l = it.label.c_str();
      const wchar_t* d = it.description.c_str();
      switch (it.kind) {
        case ChartItemKind::Pen: pane->AddItem_PENcrx(g, it.node, l, d); break;
        case ChartItemKind::Font: pane->AddItem_FONTcrx(g, it.node, l, d); break;
        case ChartItemKind::Brush: pane->AddItem_BRUSHcrx(g, it.node, l, d); break;
        case ChartItemKind::URL: pane->AddItem_URL(g, it.node, l, d); break;
        case ChartItemKind::Bnum: {
          // The cast covers both a null result and a row of another type; such a row simply gets
          // no options. The options go in before SetBMask because the mask picks among them.
          auto* p = dynamic_cast<CMFCPropertyGridBnumProperty*>(pane->AddItem_BNUM(g, it.node, l, d));
          if (p) {
            for (const auto& [text, mask] : it.options) p->AddOptionBMask(text.c_str(), mask);
            p->SetBMask(it.current);
          }
          break;
        }
        // ChartItemKind::Value, used for the reference height, is edited through this plain row.
        default: pane->AddItem(g, it.node, l, d); break;
      }
    }
  }
  return last;
}

CMFCPropertyGridProperty* ChartCtrl::LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  ChartPage page = PageOwn();
  return RenderChartPage(pane, parent, page);
}

CMFCPropertyGridProperty* ChartCtrl::LatchWithZypropsWnd_OHLCvStack(CZypropertiesWnd* pane,
                                                                    CMFCPropertyGridProperty* group) {
  ChartPage page = PageOHLCvStack();
  CMFCPropertyGridProperty* last = RenderChartPage(pane, group, page);
  // Falls back to the caller's own group when nothing was rendered, so a caller can go on adding
  // beneath it. LatchWithZypropsWnd passes the null on instead.
  return last ? last : group;
}

CMFCPropertyGridProperty* LatchWithZypropsWnd_OHLCvRefURLs(ChartCtrl* ctrl, CZypropertiesWnd* pane,
                                                           CMFCPropertyGridProperty* group) {
  // The group passed in is returned on both paths; the result of the member call is not used.
  if (!ctrl || !pane) return group;
  ctrl->LatchWithZypropsWnd_OHLCvRefURLs(pane, group, ctrl->GetChartType());
  return group;
}

// --- commands that fill the pane ------------------------------------------------------------------------

bool ChartCtrl::ShowProps(const GUID& guid, const std::function<void(CZypropertiesWnd*)>& fill, bool window) {
  ChartPropsPort& port = PropsPort();
  // Refuses when there is no properties window, and also when this very page is already showing,
  // so repeating a command does not rebuild the list. While m_reshowing is set the second test is
  // skipped and the page is filled anew.
  if (!port.Available() || (!m_reshowing && port.Shows(this, guid))) return false;
  if (window)
    port.BindWindow(guid, GetSafeHwnd(), 0x80A5);
  else
    port.Bind(this, guid, GOBJ_PROPSCODE);
  // The order is fixed: the list is created for the new page first, then filled, and expanded last
  // because only rows that already exist can be opened.
  if (fill) fill(port.Pane());
  port.ExpandAll();
  return true;
}

namespace {
// The GUID is made on the first request and kept in the object's configuration, so later calls
// return the same one and ShowProps can recognise the page. The reference points into the object
// and lives no longer than it does.
const GUID& IdentityOf(GraphObject* object) {
  SafeZypropsConfig& c = object->r_PropsConfig();
  static const GUID kNone{};
  if (zprops::SameGuid(c.m_guid, kNone)) c.m_guid = zprops::NewGuid();
  return c.m_guid;
}
}  // namespace

// This command and the inspection and shading ones below show the same axis under three different
// GUIDs, so the window treats them as separate pages. Capturing the raw axis pointer works because
// ShowProps runs the callback before it returns.
void ChartCtrl::OnPeriodAxisProperties() {
  GraphAxis* axis = form ? form->SelectAxis(periodAxisName) : nullptr;
  if (!axis) return;
  ShowProps(propsGuid, [axis](CZypropertiesWnd* pane) {
    if (pane) axis->LatchWithZypropsWnd(pane, nullptr);
  });
}

void ChartCtrl::OnInspectProperties() {
  GraphAxis* axis = form ? form->SelectAxis(periodAxisName) : nullptr;
  if (!axis) return;
  ShowProps(inspectPropsGuid, [axis](CZypropertiesWnd* pane) {
    if (pane) axis->LatchWithZypropsWnd(pane, nullptr);
  });
}

// The only command here that asks ShowProps to bind by window handle, through the final true; the
// others bind the pane as the target.
void ChartCtrl::OnShadeProperties() {
  GraphAxis* axis = form ? form->SelectAxis(periodAxisName) : nullptr;
  if (!axis) return;
  ShowProps(
      shadePropsGuid,
      [axis](CZypropertiesWnd* pane) {
        if (pane) axis->LatchWithZypropsWnd(pane, nullptr);
      },
      true);
}

// The axis opens its own page, so the already-showing test in ShowProps does not apply on this
// path.
void ChartCtrl::OnAxisContextProperties() {
  if (contextAxis) contextAxis->OnDAxisProperties();
}

void ChartCtrl::OnDSeriesItemProperties() {
  GraphDSeries* s = inspectSeries;
  if (!s) return;
  ShowProps(s->GetIdentity(), [s](CZypropertiesWnd* pane) {
    if (pane) s->LatchWithZypropsWnd(pane, nullptr);
  });
}

// A label opens its page only when a series or a markup owns it. In every other case, including a
// context object that is no label, the context is cleared so that a later command does not act on
// it.
void ChartCtrl::OnLabelContextProperties() {
  auto* label = dynamic_cast<GraphLabel*>(contextObject);
  if (label && (label->GetOwnerDSeries() || label->GetOwnerMarkup())) {
    label->DoLabelProperties(this, GOBJ_PROPSCODE, 0);
    return;
  }
  contextObject = nullptr;
}

// The page's identity comes from the object itself and its rows from its GraphPaneItem side. If
// the cast fails, the page is still bound but gets no rows. The harmonic tool and curve commands
// below follow the same path.
void ChartCtrl::OnDToolItemProperties() {
  if (!dtoolContext) return;
  auto* item = dynamic_cast<GraphPaneItem*>(dtoolContext);
  ShowProps(IdentityOf(dtoolContext), [item](CZypropertiesWnd* pane) {
    if (pane && item) item->LatchWithZypropsWnd(pane, nullptr);
  });
}

void ChartCtrl::OnHToolItemProperties() {
  if (!htoolContext) return;
  auto* tool = dynamic_cast<GraphPaneItem*>(htoolContext);
  ShowProps(IdentityOf(htoolContext), [tool](CZypropertiesWnd* pane) {
    if (pane && tool) tool->LatchWithZypropsWnd(pane, nullptr);
  });
}

void ChartCtrl::OnDCurveItemProperties() {
  if (!dcurveContext) return;
  auto* curve = dynamic_cast<GraphPaneItem*>(dcurveContext);
  ShowProps(IdentityOf(dcurveContext), [curve](CZypropertiesWnd* pane) {
    if (pane && curve) curve->LatchWithZypropsWnd(pane, nullptr);
  });
}

void ChartCtrl::OnMarkupProperties() {
  if (GraphMarkup* m = contextMarkup)
    ShowProps(m->PropsIdentity(), [m](CZypropertiesWnd* pane) {
      if (pane) m->LatchWithZypropsWnd(pane, nullptr);
    });
}
