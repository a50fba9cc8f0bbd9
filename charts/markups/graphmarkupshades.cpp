// Shade set markup and its label.
#include "charts/markups/graphmarkupshades.h"
#include "charts/markups/markupitems.h"

#include <algorithm>
#include <cstdio>

#include "charts/model/axis.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphform.h"
#include "charts/model/graphformat.h"
#include "charts/model/storedrecord.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "platform/text.h"
#include "uihelpers/coletime.h"
#include "uihelpers/gdirecords.h"
#include "uihelpers/texthelpers.h"

using plat::iequals;

// Paints the date ranges of a shade set as bars across the whole value axis, and supplies the
// label that names the set and owns its pen, font and brush. A recalculation rebuilds the list
// from the set's node; notification records change the same list directly. Painting takes its
// cosmetics from the label found on the pane, so without an attached label no bar appears. The set
// and property nodes must be seated before the markup is attached, or the label stays unbound. The
// selection points into the list, so whatever moves or erases shades clears it first.
BEGIN_ZYPEER_MSGMAP(GraphMarkupShades)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 3)
    ZYP_ON_MSG_CATCH(L"WSShadesReg", On_WSShadesRegCatch)
    ZYP_ON_MSG_CATCH(L"WSShadesEdit", On_WSShadesRegCatch)
    ZYP_ON_MSG_CATCH(L"WSShadesDelete", On_WSShadesRegCatch)
  ZYP_ON_MSG_CATCH(L"WSShadesReg", On_WSShadesRegCatch)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(GraphMarkupShades)
  ZYP_ON_SNC_FIELD(2850, On_WSShades)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(GraphMarkupShades) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(GraphMarkupShades) END_ZYPEER_CONMAP()

using namespace chartcmd;

namespace {
constexpr const char* kRegBannerShade = "--------------Register4WSShades-------------";
constexpr const char* kEditBannerShade = "--------------WSShadesEdit-------------";
// Shared by the error state, the returned message and the label's red suffix, so all three say the
// same.
constexpr const wchar_t* kFailed = L"Registration Failed";

// Reads a date held as a whole number in yyyymmdd form, so 20240315 is 15 March 2024. A field that
// is absent gives MARKUP_MISSING, which callers must test before comparing dates.
double DayShade(const QevmsgField& node, const wchar_t* name) {
  QevmsgField f = node.SelectItem(name);
  if (!f.IsField()) return MARKUP_MISSING;
  return DATE2Normalised(static_cast<double>(YYYYMMDD_COleTime(f.c_int())));
}

// The built-in label font, in force until the set's stored font is bound. The negative height asks
// for a character height of 16 instead of a cell height.
LOGFONTcrx ShadeFont() {
  LOGFONTcrx f{};
  f.lf.lfHeight = -16;
  f.lf.lfWeight = 400;
  f.lf.lfOutPrecision = 7;
  f.lf.lfPitchAndFamily = 2;
  const wchar_t* face = L"Arial";
  // Copied unit by unit because wchar_t and char16_t need not have the same width. The loop stops
  // before the terminator, which the {} initialisation of the record provides.
  for (int i = 0; face[i]; ++i) f.lf.lfFaceName[i] = static_cast<char16_t>(face[i]);
  f.marker = 3300;
  f.pointSize = 8;
  return f;
}

// The default brush: green, with an opacity of 40 so that the chart shows through the bar.
LOGBRUSHcrx GreenBrush() {
  LOGBRUSHcrx b{};
  b.lb.lbColor = 0x00FF00;
  b.lb.lbHatch = 3;
  b.opacity = 40;
  b.enabled = 1;
  return b;
}

// Gives the label its order number from the set name, ignoring case: "shades-b" gives 30303. A
// name outside the three known ones shares 30301, below them all.
int ShadesOrder(const wchar_t* tag) {
  if (iequals(tag, L"Shades-A")) return 30302;
  if (iequals(tag, L"Shades-B")) return 30303;
  if (iequals(tag, L"Shades-C")) return 30304;
  return 30301;
}

// The first three ids stand for one shade set each. Their texts are placeholders: MenuEntries
// keeps the entry whose id is the markup's own, and OnUpdateLabelContextRange puts the real set
// name in.
constexpr LabelMenuItem kMenu4073[] = {{L"Shades(name1)", 33981, 1},       {L"Shades(name2)", 33982, 1},
                                       {L"Shades(name3)", 33983, 1},       {L"Drop...", kShadeDrop, 0},
                                       {L"Load Shades...", kShadeLoad, 0}, {L"Copy", kObjectCopy, 0},
                                       {L"Paste", kObjectPaste, 0},        {L"Properties", kLabelProperties, 0}};
}  // namespace

void AppendShadeLabelMenus(std::vector<MarkupSubmenu>& out) { out.push_back({L"4073", kMenu4073}); }

// No series goes to the base, since the bars need only the two axes. A null name is kept as an
// empty one.
GraphMarkupShades::GraphMarkupShades(const wchar_t* name)
    : GraphMarkup(Kind::Shades, L"Shades", name, 0, 0, nullptr), m_strName(name ? name : L"") {
  m_strLabelUserTag = m_strName;
}

// The label keeps a pointer back to this markup, so it has to leave the pane before the markup is
// gone.
GraphMarkupShades::~GraphMarkupShades() {
  m_pSelected = nullptr;
  m_shades.clear();
  if (m_pForm) m_pForm->DropLabel(m_strName.c_str(), this);
}

// Two nodes are in play: the set node holds the shades and shared cosmetics and is seated anew on
// each call, while the markup's own node, under "MarkupShades" and the set name, is seated once
// and then kept.
void GraphMarkupShades::CreateGridProps(GraphObject* owner, QevmsgField& gridProps, QevmsgField& setNode) {
  m_nodeSet.Seat(setNode);
  QevmsgField list = gridProps.DeclareItem(L"MarkupShades");
  if (!m_nodeProps.IsField()) m_nodeProps.Seat(list.DeclareItem(m_strName.c_str()));
  m_nodeProps.r_Attr().DeclareItem(L"$Shades", QevmsgData(std::int32_t(0)));
  GraphMarkup::CreateGridProps(owner, m_nodeProps);
  // Assigned after the base call, so that the set name wins over whatever the tag held by then.
  m_strLabelUserTag = m_strName;
  m_strLabelTag.clear();
}

// Deletes the stored markup nodes whose names match and returns how many went; a null wildcard
// matches them all. Being static, it does not touch a live markup that is still seated on such a
// node.
int GraphMarkupShades::DeleteGridProps(GraphObject*, QevmsgField& gridProps, const wchar_t* wildcard) {
  QevmsgField list = gridProps.SelectItem(L"MarkupShades");
  if (!list.IsField()) return 0;
  int n = 0;
  // The index moves on only when nothing was deleted. With A, B, C and B deleted at 1, C slides
  // into place 1 and must be tested there. The count is read afresh on each pass for the same
  // reason.
  for (std::uint32_t i = 0; i < list.r_Desc().GetCount();) {
    QevmsgField child = list.r_Desc().GetAt(i);
    if (CString_Wildcard(child.c_name(), wildcard ? wildcard : L"*", 1)) {
      list.r_Desc().DeleteAt(i);
      ++n;
    } else {
      ++i;
    }
  }
  return n;
}

// The bound values let go of their fields before the node holding them is deleted. Releasing the
// node at the end lets a later CreateGridProps seat a new one.
void GraphMarkupShades::DropGridProps() {
  m_stateFlags.Unbind();
  m_nPlotStyle.Unbind();
  m_nCalcStyle.Unbind();
  m_strLabelUserTag.Unbind();
  if (!m_nodeProps.IsField()) return;
  QevmsgField parent = m_nodeProps.GetParent();
  if (parent.IsField()) parent.Delete(m_strName.c_str());
  m_nodeProps.Release();
}

// Looked up on each call instead of being stored, so a label that the pane has dropped is not used
// by mistake. The result is null without a pane or when the label is of another type, and callers
// check for that.
GraphLabelShades* GraphMarkupShades::Label() const {
  return m_pForm ? dynamic_cast<GraphLabelShades*>(
                       m_pForm->SelectLabel(m_strName.c_str(), const_cast<GraphMarkupShades*>(this)))
                 : nullptr;
}

// A null form ends the work after the base has been told.
void GraphMarkupShades::Attach2Form(GraphForm* form) {
  GraphMarkup::Attach2Form(form);
  if (!form) return;
  auto* label = new GraphLabelShades(this, m_strName.c_str());
  // Binding needs both nodes. Without them the label keeps its built-in pen, font and brush.
  if (m_nodeProps.IsField() && m_nodeSet.IsField()) label->CreateGridProps_ShadeSet(this, m_nodeProps, m_nodeSet);
  form->AttachLabel(label);
  // This gives up only the creator's reference. The next line still uses the label, which the
  // pane's reference keeps alive, so the release must not come before AttachLabel.
  label->Release();
  label->ObjectEoD(static_cast<int>(StateFlags() & 0x201u));
}

// Rebuilds the list from the set node and gathers the span of all the shades: m_ext[0] is the
// earliest begin and m_ext[1] the latest end. Shades of 10 to 20 and 15 to 30 give 10 and 30.
// Without a seated node the list stays empty and the span missing.
int GraphMarkupShades::RecalcDSet() {
  m_pSelected = nullptr;
  m_shades.clear();
  m_ext[0] = m_ext[1] = m_ext[2] = m_ext[3] = MARKUP_MISSING;
  if (!m_nodeSet.IsField()) return 1;
  // Written on each recalculation, so the error state also goes away once the attribute has gone.
  ObjectinError(m_nodeSet.r_Attr().Exists(L"$ERROR") ? 1 : 0, kFailed);
  m_shades.reserve(m_nodeSet.r_Desc().GetCount());
  for (std::uint32_t i = 0; i < m_nodeSet.r_Desc().GetCount(); ++i) {
    QevmsgField n = m_nodeSet.r_Desc().GetAt(i);
    SShadeItem& s = m_shades.emplace_back();
    s.name = n.c_name();
    if (n.Exists(L"Comments")) s.comments = markupitem::Text(n, L"Comments");
    s.begin = DayShade(n, L"Begin");
    s.end = DayShade(n, L"End");
    // The missing marker is tested on both sides, or it would be taken for a date. A shade with
    // only one date still widens that side of the span.
    if (s.begin != MARKUP_MISSING && (m_ext[0] == MARKUP_MISSING || m_ext[0] > s.begin)) m_ext[0] = s.begin;
    if (s.end != MARKUP_MISSING && (m_ext[1] == MARKUP_MISSING || m_ext[1] < s.end)) m_ext[1] = s.end;
  }
  return 1;
}

// Paints the shades that overlap the visible dates and records in each where its bar went.
void GraphMarkupShades::DoDraw(CDC* dc, plat::Graphics& gr) {
  GraphMarkup::DoDraw(dc, gr);
  GraphLabelShades* label = Label();
  // Reset ahead of the early returns, so a paint that stops short does not leave last time's
  // rectangles behind.
  for (SShadeItem& s : m_shades) s.inView = 0, s.drawn = CRect(0, 0, 0, 0);
  if (!label || !m_pAxisX || !m_pAxisY) return;
  const double lo = m_pAxisX->ScaledLimitMin(), hi = m_pAxisX->ScaledLimitMax();
  // Turns the whole set away in one test when its span lies outside the axis. Touching counts as
  // outside: a set ending exactly at the axis minimum is skipped.
  if (m_ext[0] == MARKUP_MISSING || m_ext[1] == MARKUP_MISSING || m_ext[0] >= hi || lo >= m_ext[1]) return;
  plat::GpBrush brush;
  GDIp_SetBrush(brush, label->GetBrushShade());
  plat::GpPen pen;
  GDIp_SetPen(pen, label->GetPenShade());
  // The two ends are sorted, so it does not matter which way the axis runs. The bar goes 4 pixels
  // past each end: origin 300 and length 200 give 96 to 304.
  const int yA = m_pAxisY->GetOriginY();
  const int yB = m_pAxisY->GetOriginY() - m_pAxisY->GetLength();
  const int top = std::min(yA, yB) - 4, bottom = std::max(yA, yB) + 4;
  // An opaque solid pen one pixel wide covers the bar's edge pixels, smoothed or not, and the
  // brush covers every pixel inside them wholly: the inside alone, unsmoothed, gives the same bar,
  // and a box on whole pixels blends far quicker than a smoothed one with half-covered edges.
  const bool inkedEdges = (pen.color >> 24) == 0xFF && pen.width <= 1 && pen.dash == plat::DashStyle::Solid &&
                          (pen.join == plat::LineJoin::Miter || pen.join == plat::LineJoin::MiterClipped);
  const bool smooth = gr.smoothing();
  for (SShadeItem& s : m_shades) {
    // a shade without both dates has no place on the chart
    if (!s.shown || s.begin == MARKUP_MISSING || s.end == MARKUP_MISSING) continue;
    if (s.begin >= hi || lo >= s.end) continue;
    s.inView = 1;
    int left = m_pAxisX->Axis2devX(s.begin, 0), right = m_pAxisX->Axis2devX(s.end, 0);
    // The ends may come out reversed on the device. The loop below then widens a narrow bar by a
    // pixel on both sides until it is at least 6 wide: 100 to 100 becomes 97 to 103, and 100 to
    // 101 becomes 97 to 104.
    if (left > right) std::swap(left, right);
    while (right - left < 6) --left, ++right;
    s.drawn = CRect(left, top, right, bottom);
    // The height test makes sure that there is an inside left to fill between the two horizontal
    // edges.
    if (inkedEdges && bottom - top > 2) {
      gr.setSmoothing(false);
      // With left 10 and right 20 this fills the nine columns 11 to 19; the outline then inks
      // columns 10 and 20.
      gr.fillRectangle(brush, left + 1, top + 1, right - left - 1, bottom - top - 1);
      // Put back before the outline, so that the caller's smoothing holds for it and for whatever
      // is painted next.
      gr.setSmoothing(smooth);
      gr.drawRectangle(pen, left, top, right - left, bottom - top);
    } else {
      GDIp_DrawRectangle(gr, pen, s.drawn, &brush);
    }
  }
}

// Drops the earlier selection first, so a miss leaves nothing selected and the list position at
// -1.
void* GraphMarkupShades::SelectItem(const CPoint& pt, int type) {
  m_pSelected = nullptr;
  m_nSelectType = 0;
  for (std::size_t i = 0; i < m_shades.size(); ++i) {
    SShadeItem& s = m_shades[i];
    if (!s.shown) continue;
    // the box is never filled in, so nothing is ever hit
    if (pt.x >= s.box.left && pt.x < s.box.right && pt.y >= s.box.top && pt.y < s.box.bottom) {
      m_nListPos = static_cast<int>(i);
      RenewPropsIdentity();
      if (type == 2 || type == 4) m_pSelected = &s, m_nSelectType = type;
      return &s;
    }
  }
  m_nListPos = -1;
  return nullptr;
}

wxMenu* GraphMarkupShades::DoContextMenu(wxWindow*, const CPoint&) {
  if (!m_pMenu) m_pMenu = MakeLabelMenu(MarkupMenu4053(L"Events(2)")->items);
  return m_pMenu;
}

// Fills the property page for the selected shade, and returns null when there is none or no
// window. The group returned is the one with the shade's own details, not the one for the set.
CMFCPropertyGridProperty* GraphMarkupShades::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                 CMFCPropertyGridProperty* group) {
  if (!m_pSelected || !pane) return nullptr;
  QevmsgField scratch(L"ShadePage");
  // Each value goes in as a field of a scratch tree and its row is read-only, so the page shows
  // the shade without being bound to it.
  auto text = [&](CMFCPropertyGridProperty* g, const wchar_t* name, const std::wstring& value, const wchar_t* desc) {
    QevmsgField f = scratch.DeclareItem(name, QevmsgData(value), 1);
    if (CMFCPropertyGridProperty* p = pane->AddItem(g, f, name, desc)) p->ChangeFlag(wxPG_PROP_READONLY, true);
  };
  CMFCPropertyGridProperty* set = pane->AddGroup_HEADING(
      group, plat::wformat(L"Shade Set - %s", m_strName.c_str()).c_str(), L"Shade set details, shared across all events");
  text(set, L"Path", m_strDataPath, L"Full Vantelo Shadeset path");
  text(set, L"Description", m_strDescription, L"Shades set description");
  text(set, L"Web Reference", m_strWebRef, L"Web reference common across all events in set");
  CMFCPropertyGridProperty* details = pane->AddGroup_HEADING(
      group, plat::wformat(L"%s Details", m_pSelected->name.c_str()).c_str(), L"Markup event details");
  text(details, L"Begins", COleTime_Format(m_pSelected->begin, L"%Y-%m-%d"), L"Date at which event begins (yyyy-mm-dd)");
  text(details, L"End", COleTime_Format(m_pSelected->end, L"%Y-%m-%d"), L"Date at which event ends (yyyy-mm-dd)");
  text(details, L"Comments", m_pSelected->comments, L"Markup event comments");
  text(details, L"Web Reference", m_pSelected->url, L"Markup event web reference");
  return details;
}

// An item with this marker is reported as handled and changes nothing; others go to the base.
int GraphMarkupShades::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  if (item.r_Attr().Exists(L"$MarkupShades")) return 1;
  return GraphMarkup::UpdateGridProps(item, flags);
}

// The label receives the base's result, not the argument, so it follows the state the markup
// really took.
int GraphMarkupShades::ObjectEoD(int on) {
  const int r = GraphMarkup::ObjectEoD(on);
  if (GraphLabelShades* l = Label()) l->ObjectEoD(r);
  return r;
}

// Only a shade lying wholly between the two dates counts, not one that merely overlaps them. Both
// limits stay missing unless such a shade carries a value.
void GraphMarkupShades::SummariseLimitsX(double from, double to, double& least, double& greatest) {
  least = greatest = MARKUP_MISSING;
  for (const SShadeItem& s : m_shades) {
    if (!s.shown || s.begin < from || s.end > to) continue;
    const double v = s.value;
    if (v == MARKUP_MISSING) continue;
    if (least == MARKUP_MISSING || v < least) least = v;
    if (greatest == MARKUP_MISSING || v > greatest) greatest = v;
  }
}

// Finds the shade by name, ignoring case, or appends one. The pointer leads into the vector and
// holds only until the list next changes size, so use it at once and do not keep it.
SShadeItem* GraphMarkupShades::CreateItem(const wchar_t* name) {
  for (SShadeItem& s : m_shades)
    if (iequals(s.name.c_str(), name ? name : L"")) return &s;
  m_pSelected = nullptr;  // the list may move
  SShadeItem& s = m_shades.emplace_back();
  s.name = name ? name : L"";
  return &s;
}

// Unlike CreateItem this does not look for the name first, so two calls with one name leave two
// shades. The new shade has no dates yet, and DoDraw passes over it until it does.
int GraphMarkupShades::AppendItem(const wchar_t* name, double, double, const wchar_t*, const wchar_t*,
                                  const wchar_t*) {
  if (m_nodeProps.IsField())
    m_nodeProps.DeclareItem(name ? name : L"").r_Attr().DeclareItem(L"$Shade", QevmsgData(std::int32_t(0)));
  m_pSelected = nullptr;
  m_shades.emplace_back().name = name ? name : L"";
  m_nodeProps.Print(stdout);
  return 1;
}

// A null wildcard removes every shade; the result is the number removed. The selection goes first,
// because erasing shifts the later shades and the pointer would come to mean another one.
int GraphMarkupShades::RemoveItem(int, const wchar_t* wildcard) {
  m_pSelected = nullptr;
  const auto before = m_shades.size();
  std::erase_if(m_shades, [wildcard](const SShadeItem& s) { return CString_Wildcard(s.name, wildcard ? wildcard : L"*", 0); });
  return static_cast<int>(before - m_shades.size());
}

// The sink is registered before the message is posted, so that an answer cannot come in ahead of
// it. An event raised on the way is cancelled here, and the result is 1 either way.
int GraphMarkupShades::Register4WSShades_NLR() {
  try {
    ZypeerMsg* msg = BuildMarkupMsg(kShadesMessages.reg, kShadesMessages, m_strDataPath);
    msg->r_datn().DeclareItem(kShadesMessages.regKey, QevmsgData(m_strWildcard), 1);
    RegisterObjectCtrlSink(kShadesMessages.code);
    PostMarkupMsg(msg, kRegBannerShade);
  } catch (Zypevent* e) {
    e->Module_(L"GraphMarkupShades::Register4WSShades_NLR")->Cancel(true);
  }
  return 1;
}

// Sends only the name of the selected shade. The list is left alone; a change comes in later
// through ApplyRecord or RecalcDSet.
void GraphMarkupShades::OnObjectEdit() {
  if (!m_pSelected) return;
  try {
    ZypeerMsg* msg = BuildMarkupMsg(kShadesMessages.edit, kShadesMessages, m_strDataPath);
    msg->r_datn().DeclareItem(kShadesMessages.editKey, QevmsgData(m_pSelected->name), 1);
    PostMarkupMsg(msg, kEditBannerShade);
  } catch (Zypevent* e) {
    e->Module_(L"GraphMarkupShades::OnObjectEdit")->Cancel(true);
  }
}

// The shade stays in the list after the request has been posted, as this only asks for the
// deletion.
void GraphMarkupShades::OnObjectDelete() {
  if (!m_pSelected) return;
  try {
    ZypeerMsg* msg = BuildMarkupMsg(kShadesMessages.del, kShadesMessages, m_strDataPath);
    msg->r_datn().DeclareItem(kShadesMessages.delKey, QevmsgData(m_pSelected->name), 1);
    PostMarkupMsg(msg, kRegBannerShade);
  } catch (Zypevent* e) {
    e->Module_(L"GraphMarkupShades::OnObjectDelete")->Cancel(true);
  }
}

// Puts one record into the list, matching by name so that a repeated record updates its shade in
// place. A null record, one that is not a field or one marked "$REFRESH" empties the list instead.
void GraphMarkupShades::ApplyRecord(QevmsgField* record) {
  if (!record || !record->IsField() || record->r_Attr().Exists(L"$REFRESH")) {
    RemoveItem(0, L"*");
    return;
  }
  record->Print(stdout);
  SShadeItem* s = CreateItem(record->c_name());
  // Both texts belong to the set but arrive with each record, so the latest record decides them.
  m_strDescription = markupitem::Attr(*record, L"Description");
  m_strWebRef = markupitem::Attr(*record, L"WebRef");
  // A record without a URL keeps the old one, whereas comments and dates are overwritten each
  // time.
  if (record->Exists(L"URL")) s->url = markupitem::Text(*record, L"URL");
  s->comments = markupitem::Text(*record, L"Comments");
  s->begin = DayShade(*record, L"Begin");
  s->end = DayShade(*record, L"End");
}

// A nonzero swap result has to be returned at once, before the list is touched, because the work
// then belongs to the user-interface thread.
int GraphMarkupShades::On_WSShades(QevmsgField* record, std::uint64_t, std::int64_t) {
  if (int swap = SwapToUiThread()) return swap;
  MarkupWaitCursor busy;
  ApplyRecord(record);
  AfterNotification();
  return 1;
}

// The message map brings returned registration, edit and delete messages all to this one handler.
int GraphMarkupShades::On_WSShadesRegCatch(ZypeerMsg* msg) {
  return CatchReturned(msg, kFailed,
                       {L"Shade services request abandoned",
                        plat::wformat(L"Shade markups for [%s] disabled", m_strName.c_str())},
                       false);
}

// Answers only for the markup's own id and leaves the entries of other sets alone. For a set named
// "Shades-A" the text becomes "Shades(Shades-A)".
void GraphMarkupShades::OnUpdateLabelContextRange(ChartCmdUI& ui) {
  if (ui.Id() != GetObjectID()) return;
  ui.SetText(plat::wformat(L"Shades(%s)", m_strName.c_str()));
  ui.SetCheck(1);
}

// --- label ----------------------------------------------------------------------------------

GraphLabelShades::GraphLabelShades(GraphMarkupShades* markup, const wchar_t* tag)
    : GraphLabelMarkup(markup, tag, ShadesOrder(tag)),
      m_penShade(LOGPEN{0, {1, 0}, 0}),
      m_fontShade(ShadeFont()),
      m_brushShade(GreenBrush()) {}

// Binds pen, font and brush to attributes of the set node, not of the label, which is how labels
// on several charts share one look. The label's own node goes under the markup's node and is made
// only once.
void GraphLabelShades::CreateGridProps_ShadeSet(GraphObject* owner, QevmsgField& markupNode, QevmsgField& setNode) {
  QevmsgAttr& attrs = setNode.r_Attr();
  m_penShade.Bind(attrs.DeclareItem(L"PenShade", m_penShade));
  LOGFONTcrx font = m_fontShade.Get();
  // the font lives among the set's attributes too
  {
    QevmsgObject f = attrs.SelectObject(L"FontShade");
    // Declared only when absent, so a stored font is not replaced by the default.
    if (!QevmsgField(f).IsField()) attrs.DeclareItem(L"FontShade", QevmsgData(&font, sizeof font, 32));
    m_fontShade.Bind(attrs.SelectObject(L"FontShade"));
  }
  // Works on the stored brush attribute, and so comes before that attribute is declared and bound
  // as a LOGBRUSHcrx.
  LOGBRUSH2LOGBRUSHcrx(attrs, L"BrushShade");
  m_brushShade.Bind(attrs.DeclareItem(L"BrushShade", m_brushShade));
  if (!m_nodeLabel.IsField()) {
    QevmsgField own = markupNode.DeclareItem(m_strTag.c_str());
    GraphLabel::CreateGridProps(owner, own);
  }
}

// Takes only a "GraphLabel" tree whose text is "Shades"; the tree of another label kind is printed
// and otherwise ignored. Cosmetics missing from the tree keep their present values. Since they are
// bound to the set node, a paste reaches the other charts shading the same set.
void GraphLabelShades::PasteGridProps(QevmsgField& tree, int flags) {
  if (!iequals(tree.c_name(), L"GraphLabel")) return;
  const QevmsgData& d = tree.c_data();
  if (!d.IsText() || !iequals(d.c_wstr(), L"Shades")) {
    tree.Print(stdout);
    return;
  }
  if (QevmsgField f = tree.SelectItem(L"PenShade"); f.IsField()) m_penShade.Set(RecordOf<LOGPEN>(f.c_data()));
  if (QevmsgField f = tree.SelectItem(L"FontShade"); f.IsField()) m_fontShade.Set(RecordOf<LOGFONTcrx>(f.c_data()));
  if (QevmsgField f = tree.SelectItem(L"BrushShade"); f.IsField())
    m_brushShade.Set(RecordOf<LOGBRUSHcrx>(f.c_data()));
  if (GraphMarkupShades* m = Shades()) m->SetNegateMask(0, 0x200);
  InvalidateRootWnd();
  GraphLabel::PasteGridProps(tree, flags);
}

// The marker attribute tells the label's cosmetic rows, put up by LatchWithZypropsWnd, from the
// general ones, which go to the base.
int GraphLabelShades::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  if (!item.r_Attr().Exists(L"$LabelShades")) return GraphLabel::UpdateGridProps(item, flags);
  QevmsgField f(item);
  const wchar_t* name = f.c_name();
  // When the edited item is the bound field itself, it already holds the new value; only a
  // separate copy has to be read back.
  if (iequals(name, L"PenShade") && !m_penShade.Item().IsSame(item)) m_penShade.Set(RecordOf<LOGPEN>(item.c_data()));
  if (iequals(name, L"FontShade") && !m_fontShade.Item().IsSame(item))
    m_fontShade.Set(RecordOf<LOGFONTcrx>(item.c_data()));
  if (iequals(name, L"BrushShade") && !m_brushShade.Item().IsSame(item))
    m_brushShade.Set(RecordOf<LOGBRUSHcrx>(item.c_data()));
  if (GraphMarkupShades* m = Shades()) m->SetNegateMask(0, 0x200);
  InvalidateRootWnd();
  return 1;
}

// Writes title, set name and any error from left to right, with m_rect.right as the running
// position. When it is done, m_rect covers exactly what was written.
void GraphLabelShades::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (!(StateFlags() & 0x201u)) return;
  GraphLabel::DoDraw(dc, gr);
  const plat::FontHandle font = LabelFont(dc);
  GraphMarkupShades* m = Shades();
  if (!font || !m) return;
  const plat::ARGB colour = COLORREF2ARGB(GetLabelFont().textColor);
  m_rect.right = m_rect.left;
  std::wstring title = L"Shades";
  if (wchar_t lock = MakeEAsummary()) title += lock;
  DoDraw_String(gr, title, CPoint{m_rect.right, m_rect.top}, font, colour);
  m_rect.right += GDIp_MeasureStringWidth(gr, title, font);
  const std::wstring name = L"(" + m->GetSetName() + L")";
  const CRect box = GDIp_MeasureString(gr, name, font);
  plat::GpBrush swatch;
  // The name stands on a patch of the bars' own brush, which makes the label a legend. The patch
  // must be filled before the text is written.
  GDIp_SetBrush(swatch, m_brushShade.Get());
  gr.fillRectangle(swatch, m_rect.right, m_rect.top, box.Width(), box.Height());
  DoDraw_String(gr, name, CPoint{m_rect.right, m_rect.top}, font, colour);
  m_rect.right += box.Width();
  if (m->IsObjectinError()) {
    const std::wstring err = plat::wformat(L" In-Error(%s)", kFailed);
    DoDraw_String(gr, err, CPoint{m_rect.right, m_rect.top}, font, COLORREF2ARGB(RGB(255, 0, 0)));
    m_rect.right += GDIp_MeasureStringWidth(gr, err, font);
  }
  m_rect.bottom = m_rect.top + box.Height();
}

CMFCPropertyGridProperty* GraphLabelShades::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                CMFCPropertyGridProperty* group) {
  if (!pane) return group;
  pane->SetComboTag(L"Shades Markup Label");
  CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(group, L"External (Shades) web references",
                                                          L"Shades Markup, external web reference URL's");
  LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, L"Shades");
  if (refs) refs->SetExpanded(false);
  QevmsgField marker(L"attrs");
  // UpdateGridProps looks for this attribute to recognise edits that come from the three rows
  // below.
  marker.r_Attr().DeclareItem(L"$LabelShades", QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(group, L"Cosmetics", L"Shades markup display cosmetics");
  pane->AddItem_PEN(cos, m_penShade.Item(), L"Pen", L"Pen used to draw the Shades box", attrs);
  pane->AddItem_BRUSHcrx(cos, m_brushShade.Item(), L"Brush", L"Brush used to paint the Shades Markup background", attrs);
  pane->AddItem_FONTcrx(cos, m_fontShade.Item(), L"Font", L"Font used to label Shades on Chart", attrs);
  LatchWithZypropsWnd_Common(pane, group);
  return group;
}

// With the id 33982 the list keeps "Shades(name2)" and the five general entries. Without a markup
// the id is 0, and all three set entries drop out.
std::vector<LabelMenuItem> GraphLabelShades::MenuEntries() const {
  std::vector<LabelMenuItem> out;
  const std::uint64_t id = Shades() ? Shades()->GetObjectID() : 0;
  for (const LabelMenuItem& it : kMenu4073) {
    if (it.command >= 33981 && it.command <= 33983 && it.command != id) continue;
    out.push_back(it);
  }
  return out;
}

// The menu is built once and kept, so the markup needs its menu id before the first call.
wxMenu* GraphLabelShades::DoContextMenu(wxWindow*, const CPoint&) {
  if (m_pMenu) return m_pMenu;
  const std::vector<LabelMenuItem> entries = MenuEntries();
  return LoadMenu(entries);
}
