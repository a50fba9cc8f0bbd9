// Short-positions label: cosmetics, legend line, page and pop-up.
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/series/volume/bars/graphdseriesshorts.h"
#include "charts/series/volume/bars/volbarholders.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/texthelpers.h"

using plat::iequals;

// Up parts default to a green fill with a black pen, down parts to red for both: COLORREF keeps
// red in the low byte, so 0x0000FF is red.
GraphLabelShorts::GraphLabelShorts(GraphDSeries* series)
    : GraphLabel(series, L"Shorts", nullptr),
      m_brushUp(volbarholders::Brush(0x00FF00)),
      m_brushDown(volbarholders::Brush(0x0000FF)),
      m_penBarsUp(LOGPEN{0, {1, 1}, 0x000000}),
      m_penBarsDown(LOGPEN{0, {1, 1}, 0x0000FF}) {
  // A null series counts as not overlaid and gets 2000. The overlay value differs from the volume
  // label's 29180, while outside an overlay both labels use 2000.
  m_nOrder = series && series->IsOverlay() ? 29130 : 2000;
}

// Only the overlay pop-up is freed here, because DoContextMenu makes it for this label and keeps
// the pointer. It may still be null, which delete accepts.
GraphLabelShorts::~GraphLabelShorts() { volbarholders::FreeMenu(m_overlayMenu); }

// Binds the cosmetic holders to items under the label's own node, which is seated once and kept on
// later calls. This has to run before an edit or paste can take effect, since Take and Paste write
// only through a bound item, and LatchWithZypropsWnd hands the same items to the pane.
void GraphLabelShorts::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  if (!m_nodeOwn.IsField()) m_nodeOwn.Seat(parent.DeclareItem(m_strTag.c_str(), QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeOwn);
  m_penBarsUp.Bind(m_nodeOwn.DeclareItem(L"PenBarsUp", m_penBarsUp));
  m_penBarsDown.Bind(m_nodeOwn.DeclareItem(L"PenBarsDown", m_penBarsDown));
  m_brushUp.Bind(m_nodeOwn.DeclareItem(L"BrushUp", m_brushUp));
  m_brushDown.Bind(m_nodeOwn.DeclareItem(L"BrushDown", m_brushDown));
  m_colorLineUp.Bind(m_nodeOwn.DeclareItem(L"ColorLineUp", m_colorLineUp));
  m_colorLineDown.Bind(m_nodeOwn.DeclareItem(L"ColorLineDown", m_colorLineDown));
  m_nLineWidth.Bind(m_nodeOwn.DeclareItem(L"LineWidth", m_nLineWidth));
  m_nodeOwn.Delete(L"PeriodsShorts");
}

// Returns 1 once a holder has claimed the item by name, otherwise whatever the base class answers.
// The || chain stops at the first match, so at most one holder is written; a null name matches
// none and goes on to the base class.
int GraphLabelShorts::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  const wchar_t* name = f.c_name();
  using volbarholders::Take;
  if (Take(name, L"PenBarsUp", m_penBarsUp, item) || Take(name, L"PenBarsDown", m_penBarsDown, item) ||
      Take(name, L"BrushUp", m_brushUp, item) || Take(name, L"BrushDown", m_brushDown, item) ||
      Take(name, L"ColorLineUp", m_colorLineUp, item) || Take(name, L"ColorLineDown", m_colorLineDown, item) ||
      Take(name, L"LineWidth", m_nLineWidth, item))
    return 1;
  return GraphLabel::UpdateGridProps(item, code);
}

// Takes cosmetics only from a GraphLabel node whose value is Shorts, in any letter case. Keys the
// tree lacks leave their holders as they were, so a partial copy changes just what it contains.
void GraphLabelShorts::PasteGridProps(QevmsgField& field, int flag) {
  if (!iequals(field.c_name(), L"GraphLabel")) return;
  // A null value is replaced before the comparison. A label of another kind is printed to stdout
  // and nothing is taken from it, not even by the base class.
  if (!iequals(field.c_wstr() ? field.c_wstr() : L"", L"Shorts")) {
    field.Print(stdout);
    return;
  }
  using volbarholders::Paste;
  Paste(field, L"PenBarsUp", m_penBarsUp);
  Paste(field, L"PenBarsDown", m_penBarsDown);
  Paste(field, L"BrushUp", m_brushUp);
  Paste(field, L"BrushDown", m_brushDown);
  Paste(field, L"ColorLineUp", m_colorLineUp);
  Paste(field, L"ColorLineDown", m_colorLineDown);
  Paste(field, L"LineWidth", m_nLineWidth);
  GraphLabel::PasteGridProps(field, flag);
}

// Builds as one string the text that DoDraw passes on in two parts, so a change of format belongs
// in both. The value is rounded to a whole number first: 1234567.4 becomes " 1234567" before the
// separators go in.
std::wstring GraphLabelShorts::CaptionText() const {
  GraphDSeriesShorts* s = Series();
  const std::wstring type = s ? s->GetDrawType_s(0) : std::wstring(L"Shorts");
  return plat::wformat(L"Shorts%lc(%s)", static_cast<wint_t>(MakeEAsummary()), type.c_str()) +
         CString_FormatwithCommas(plat::wformat(L" %.0f", m_dLast));
}

void GraphLabelShorts::DoDraw(CDC* dc, plat::Graphics& gr) {
  // Either bit of 0x201 is enough: flags of 0x200 or 0x001 draw, while 0x100 alone returns before
  // even the base class has drawn.
  if (!(StateFlags() & 0x201u)) return;
  GraphLabel::DoDraw(dc, gr);
  const plat::FontHandle font = LabelFont(dc);
  if (!font) return;
  GraphDSeriesShorts* s = Series();
  const std::wstring type = s ? s->GetDrawType_s(0) : std::wstring(L"Shorts");
  const plat::ARGB colour = COLORREF2ARGB(GetLabelFont().textColor);
  DoDraw_TitleValue(gr, font, plat::wformat(L"Shorts%lc(%s)", static_cast<wint_t>(MakeEAsummary()), type.c_str()),
                    colour, CString_FormatwithCommas(plat::wformat(L" %.0f", m_dLast)), colour);
}

// The tables are static, so the returned span stays valid after the call. Properties carries 32991
// directly here, where the volume label has an id of its own and posts 32991 in its place.
std::span<const LabelMenuItem> GraphLabelShorts::ContextMenu(bool overlay) {
  static const LabelMenuItem kPane[] = {
      {L"Bar", ID_SHORTS_BAR, 2},   {L"Opposing Bars", ID_SHORTS_OPPBARS, 2}, {L"Line", ID_SHORTS_LINE, 2},
      {L"PoTotal Line", ID_SHORTS_POTOTAL, 2}, {nullptr, 0, 0},
      {L"Copy", 33182, 0},          {L"Paste", 33183, 0},                       {nullptr, 0, 0},
      {L"Properties", 32991, 0},
  };
  static const LabelMenuItem kOverlay[] = {
      {L"Shorts", ID_SHORTS_OVERLAY, 1}, {nullptr, 0, 0},
      {L"Bar", ID_SHORTS_BAR, 2},   {L"Opposing Bars", ID_SHORTS_OPPBARS, 2}, {L"Line", ID_SHORTS_LINE, 2},
      {L"PoTotal Line", ID_SHORTS_POTOTAL, 2}, {nullptr, 0, 0},
      {L"Copy", 33182, 0},          {L"Paste", 33183, 0},                       {nullptr, 0, 0},
      {L"Properties", 32991, 0},
  };
  if (overlay) return kOverlay;
  return kPane;
}

// An overlay's pop-up is built on the first request and reused afterwards. The label still owns
// it, so a caller must not delete it.
wxMenu* GraphLabelShorts::DoContextMenu(wxWindow*, const CPoint&) {
  if (IsOverlay()) {
    if (!m_overlayMenu) m_overlayMenu = volbarholders::MakeMenu(ContextMenu(true));
    return m_overlayMenu;
  }
  return LoadMenu(ContextMenu(false));
}

// A style command changes the series first, so that the layout and repaint that follow work with
// the new style. Ids without a case, such as Copy and Paste, return before either.
void GraphLabelShorts::OnLabelContextRange(UINT command) {
  GraphDSeriesShorts* s = Series();
  if (!s) return;
  switch (command) {
    case ID_SHORTS_BAR: s->SetDrawStyle(DSSHORTS_BARS); break;
    case ID_SHORTS_LINE: s->SetDrawStyle(DSSHORTS_LINE); break;
    case ID_SHORTS_OPPBARS: s->SetDrawStyle(DSSHORTS_OPPBARS); break;
    case ID_SHORTS_POTOTAL: s->SetDrawStyle(DSSHORTS_POTOTAL); break;
    default: return;
  }
  if (GraphObject* chart = GetChartObject()) chart->RecalcLayout(0x10078002, 1);
  InvalidateParentWnd();
}

// True means the command is one of the four draw styles, even without a series; `checked` tells
// whether it is the current one. With the line style set, ID_SHORTS_BAR gives true but unchecked.
bool GraphLabelShorts::CheckLabelRange(UINT command, bool& checked) const {
  checked = false;
  GraphDSeriesShorts* s = Series();
  std::int32_t style = 0;
  switch (command) {
    case ID_SHORTS_BAR: style = DSSHORTS_BARS; break;
    case ID_SHORTS_LINE: style = DSSHORTS_LINE; break;
    case ID_SHORTS_OPPBARS: style = DSSHORTS_OPPBARS; break;
    case ID_SHORTS_POTOTAL: style = DSSHORTS_POTOTAL; break;
    default: return false;
  }
  checked = s && s->GetDrawStyle() == style;
  return true;
}

// Chooses the cosmetics by the draw style at the time of the call, so the page has to be filled
// again after a style change to offer the matching items.
CMFCPropertyGridProperty* GraphLabelShorts::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                               CMFCPropertyGridProperty* parent) {
  if (!pane) return parent;
  pane->SetComboTag(L"Shorts Data Series");
  CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(
      parent, L"Shorts - Short positions overlay", L"Shorts Overlay reference URL's, calculation and cosmetic parameters");
  LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, L"Shorts");
  if (refs) refs->SetExpanded(false);
  const std::int32_t style = Series() ? Series()->GetDrawStyle() : 0;
  if (style == DSSHORTS_BARS || style == DSSHORTS_OPPBARS) {
    CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(
        parent, L"Cosmetics",
        style == DSSHORTS_BARS ? L"Short selling bars, display cosmetics" : L"Shorts (Opposing Bars) display cosmetics");
    pane->AddItem_PEN(cos, m_penBarsUp.Item(), L"Buyback Pen",
                      L"Color used to draw bars where buyback volume exceeds short selling volume.");
    pane->AddItem_BRUSHcrx(cos, m_brushUp.Item(), L"Buy Brush", L"Brush used to fill short buy back bars");
    pane->AddItem_PEN(cos, m_penBarsDown.Item(), L"Selling Pen",
                      L"Color used to draw bars where short selling volume exceeds buyback volume.");
    pane->AddItem_BRUSHcrx(cos, m_brushDown.Item(), L"Sell Brush", L"Brush used to fill short selling bars");
  } else if (style == DSSHORTS_POTOTAL) {
    // This style and the line style edit the same two colours and width, so a change made under
    // one also applies to the other. Only the wording differs: here the colour follows the rise or
    // fall of the total.
    CMFCPropertyGridProperty* cos =
        pane->AddGroup_HEADING(parent, L"Cosmetics", L"Shorts (Percentage of Totals) display cosmetics");
    pane->AddItem_COLOR(cos, m_colorLineUp.Item(), L"Buyback Color",
                        L"Color used to draw lines where total short selling volume is decreasing (buybacks).");
    pane->AddItem_COLOR(cos, m_colorLineDown.Item(), L"Selling Color",
                        L"Color used to draw lines where total short selling volume is increasing.");
    pane->AddItem(cos, m_nLineWidth.Item(), L"Line Width", L"Thickness of Short selling lines in pixels (1-12)");
  } else {
    CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(parent, L"Cosmetics", L"Shorts (Lines) display cosmetics");
    pane->AddItem_COLOR(cos, m_colorLineUp.Item(), L"Buyback Pen",
                        L"Color used to draw lines where buyback volume exceeds short selling volume.");
    pane->AddItem_COLOR(cos, m_colorLineDown.Item(), L"Selling Pen",
                        L"Color used to draw lines where short selling volume exceeds buyback volume.");
    pane->AddItem(cos, m_nLineWidth.Item(), L"Line Width", L"Thickness of Short selling lines in pixels (1-12)");
  }
  LatchWithZypropsWnd_Common(pane, parent);
  return parent;
}
