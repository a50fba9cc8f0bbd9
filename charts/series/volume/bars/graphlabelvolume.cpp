// Volume label: cosmetics, legend line, page and pop-up.
#include <cstring>

#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/series/volume/bars/graphdseriesvolume.h"
#include "charts/series/volume/bars/volbarholders.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/texthelpers.h"

using plat::iequals;

// Pens and brushes get their defaults here; the line colours, line width and Shorts switch keep
// those of the class definition, so lines start black and one pixel wide with the short positions
// off.
GraphLabelVolume::GraphLabelVolume(GraphDSeries* series)
    : GraphLabel(series, L"Volume", nullptr),
      m_brushUp(volbarholders::Brush(0x00FF00)),
      m_brushDown(volbarholders::Brush(0x0000FF)),
      m_penBarsUp(LOGPEN{0, {1, 1}, 0x000000}),
      m_penBarsDown(LOGPEN{0, {1, 1}, 0x0000FF}),
      m_penLinesUp(LOGPEN{0, {1, 1}, 0x000000}),
      m_penLinesDown(LOGPEN{0, {1, 1}, 0x0000FF}) {
  // The series is tested for null before it is asked, so a label without one gets the value used
  // outside an overlay.
  m_nOrder = series && series->IsOverlay() ? 29180 : 2000;
}

GraphLabelVolume::~GraphLabelVolume() { volbarholders::FreeMenu(m_overlayMenu); }

// The own node must be seated before the base call, which declares its items under it. Each item
// is declared with the holder's current value, then bound, so later edits of the tree and reads
// through the getters meet in the same holder.
void GraphLabelVolume::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  if (!m_nodeOwn.IsField()) m_nodeOwn.Seat(parent.DeclareItem(m_strTag.c_str(), QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeOwn);
  m_penBarsUp.Bind(m_nodeOwn.DeclareItem(L"PenBarsUp", m_penBarsUp));
  m_penBarsDown.Bind(m_nodeOwn.DeclareItem(L"PenBarsDown", m_penBarsDown));
  m_brushUp.Bind(m_nodeOwn.DeclareItem(L"BrushUp", m_brushUp));
  m_brushDown.Bind(m_nodeOwn.DeclareItem(L"BrushDown", m_brushDown));
  m_colorLineUp.Bind(m_nodeOwn.DeclareItem(L"ColorLineUp", m_colorLineUp));
  m_colorLineDown.Bind(m_nodeOwn.DeclareItem(L"ColorLineDown", m_colorLineDown));
  m_nLineWidth.Bind(m_nodeOwn.DeclareItem(L"LineWidth", m_nLineWidth));
  m_nodeOwn.Delete(L"PeriodsVolume");
  // The switch is an item like the cosmetics, so it can be edited by name in UpdateGridProps and
  // travels with a pasted label.
  m_bShorts.Bind(m_nodeOwn.DeclareItem(L"Shorts", m_bShorts));
}

// Tries the label's own names first and the base class only when none matched. Unlike the
// short-positions label it then asks for a repaint whichever of the two handled the item, and even
// if neither did.
int GraphLabelVolume::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  const wchar_t* name = f.c_name();
  using volbarholders::Take;
  const bool own = Take(name, L"PenBarsUp", m_penBarsUp, item) || Take(name, L"PenBarsDown", m_penBarsDown, item) ||
                   Take(name, L"BrushUp", m_brushUp, item) || Take(name, L"BrushDown", m_brushDown, item) ||
                   Take(name, L"PenLinesUp", m_penLinesUp, item) ||
                   Take(name, L"PenLinesDown", m_penLinesDown, item) ||
                   Take(name, L"ColorLineUp", m_colorLineUp, item) ||
                   Take(name, L"ColorLineDown", m_colorLineDown, item) ||
                   Take(name, L"LineWidth", m_nLineWidth, item) || Take(name, L"Shorts", m_bShorts, item);
  const int r = own ? 1 : GraphLabel::UpdateGridProps(item, code);
  InvalidateParentWnd();
  return r;
}

// Both checks must pass before anything is written: the node's name has to be GraphLabel and its
// value Volume. A short-positions label therefore cannot be pasted here, although most of its keys
// have the same names.
void GraphLabelVolume::PasteGridProps(QevmsgField& field, int flag) {
  if (!iequals(field.c_name(), L"GraphLabel")) return;
  if (!iequals(field.c_wstr() ? field.c_wstr() : L"", L"Volume")) {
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
  // A tree without this item leaves the switch as it is; it does not turn it off.
  Paste(field, L"Shorts", m_bShorts);
  InvalidateParentWnd();
  GraphLabel::PasteGridProps(field, flag);
}

// Must stay in step with DoDraw, which formats the same mark and value but passes them on as
// separate title and value. A last volume of 0, as after ClearState, still shows as " 0".
std::wstring GraphLabelVolume::CaptionText() const {
  return plat::wformat(L"Volume%lc", static_cast<wint_t>(MakeEAsummary())) +
         CString_FormatwithCommas(plat::wformat(L" %.0f", m_dLastVolume));
}

void GraphLabelVolume::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (!(StateFlags() & 0x201u)) return;
  GraphLabel::DoDraw(dc, gr);
  const plat::FontHandle font = LabelFont(dc);
  // Without a font only the caption is left out, as the base class has already drawn.
  if (!font) return;
  const plat::ARGB colour = COLORREF2ARGB(GetLabelFont().textColor);
  DoDraw_TitleValue(gr, font, plat::wformat(L"Volume%lc", static_cast<wint_t>(MakeEAsummary())), colour,
                    CString_FormatwithCommas(plat::wformat(L" %.0f", m_dLastVolume)), colour);
}

// Both tables hold the same commands, the overlay's with one more entry at the top, so a new
// command has to be added to each. Being static, they outlive the returned span.
std::span<const LabelMenuItem> GraphLabelVolume::ContextMenu(bool overlay) {
  static const LabelMenuItem kPane[] = {
      {L"Bar", ID_VOLUME_BAR, 2},    {L"Opposing Bars", ID_VOLUME_OPPBARS, 2}, {L"Line", ID_VOLUME_LINE, 2},
      {nullptr, 0, 0},               {L"Shorts", ID_VOLUME_SHORTS, 1},           {nullptr, 0, 0},
      {L"Copy", 33182, 0},           {L"Paste", 33183, 0},                       {nullptr, 0, 0},
      {L"Properties", ID_VOLUME_PROPERTIES, 0},
  };
  static const LabelMenuItem kOverlay[] = {
      {L"Volume", ID_VOLUME_OVERLAY, 1}, {nullptr, 0, 0},
      {L"Bar", ID_VOLUME_BAR, 2},        {L"Opposing Bars", ID_VOLUME_OPPBARS, 2}, {L"Line", ID_VOLUME_LINE, 2},
      {nullptr, 0, 0},                   {L"Shorts", ID_VOLUME_SHORTS, 1},           {nullptr, 0, 0},
      {L"Copy", 33182, 0},               {L"Paste", 33183, 0},                       {nullptr, 0, 0},
      {L"Properties", ID_VOLUME_PROPERTIES, 0},
  };
  if (overlay) return kOverlay;
  return kPane;
}

wxMenu* GraphLabelVolume::DoContextMenu(wxWindow*, const CPoint&) {
  // The resource holds both pop-ups; each is made once and kept.
  if (IsOverlay()) {
    // Kept for the life of the label and freed in its destructor; the caller only borrows it.
    if (!m_overlayMenu) m_overlayMenu = volbarholders::MakeMenu(ContextMenu(true));
    return m_overlayMenu;
  }
  return LoadMenu(ContextMenu(false));
}

// Commands that change the drawing leave the switch by break and share the layout and repaint
// below; the others return first. Without a series nothing is done, not even for Shorts or
// Properties, which do not use it.
void GraphLabelVolume::OnLabelContextRange(UINT command) {
  GraphDSeriesVolume* s = Series();
  if (!s) return;
  switch (command) {
    case ID_VOLUME_BAR: s->SetDrawStyle(DSVOLUME_BARS); break;
    case ID_VOLUME_LINE: s->SetDrawStyle(DSVOLUME_LINE); break;
    case ID_VOLUME_OPPBARS: s->SetDrawStyle(DSVOLUME_OPPBARS); break;
    // SetShorts stores just 0 or 1, so repeated commands alternate between the two. The switch
    // belongs to the label, not to the series.
    case ID_VOLUME_SHORTS: SetShorts(!Shorts()); break;
    // Passes the request on to the chart window as command 32991. It returns at once because
    // nothing drawn has changed.
    case ID_VOLUME_PROPERTIES: volbarholders::PostLabelProperties(*this); return;
    default: return;
  }
  if (GraphObject* chart = GetChartObject()) chart->RecalcLayout(0x10078002, 1);
  InvalidateParentWnd();
}

// Returns whether the command is enabled and puts its mark in `checked`. For Shorts, a switch at 1
// returns true without asking HasShorts; at 0 the answer is that of HasShorts, which looks at the
// current unit's items and so can change with the unit.
bool GraphLabelVolume::CheckLabelRange(UINT command, bool& checked) const {
  checked = false;
  GraphDSeriesVolume* s = Series();
  switch (command) {
    case ID_VOLUME_BAR: checked = s && s->GetDrawStyle() == DSVOLUME_BARS; return true;
    case ID_VOLUME_LINE: checked = s && s->GetDrawStyle() == DSVOLUME_LINE; return true;
    case ID_VOLUME_OPPBARS: checked = s && s->GetDrawStyle() == DSVOLUME_OPPBARS; return true;
    // without short positions the switch would draw nothing: greyed, unless it is to be turned off
    case ID_VOLUME_SHORTS: checked = Shorts() != 0; return checked || (s && s->HasShorts());
    // Enabled without a mark: `checked` keeps the false set at the top.
    case ID_VOLUME_PROPERTIES: return true;
    default: return false;
  }
}

// The items handed to the pane are the bound ones from CreateGridProps, so that has to come first.
// A null pane adds nothing and returns the parent unchanged.
CMFCPropertyGridProperty* GraphLabelVolume::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                               CMFCPropertyGridProperty* parent) {
  if (!pane) return parent;
  pane->SetComboTag(L"Volume Chart Label");
  CMFCPropertyGridProperty* refs =
      pane->AddGroup_HEADING(parent, L"External (Volume) web references", L"Volume Chart, reference URL's");
  LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, L"Volume");
  if (refs) refs->SetExpanded(false);
  // Without a series the style is 0, which is none of the draw styles and so ends in the line
  // branch below.
  const std::int32_t style = Series() ? Series()->GetDrawStyle() : 0;
  const wchar_t* upText = L"Color used to draw bars with current closing price greater than previous closing price";
  const wchar_t* downText = L"Color used to draw bars with current closing price less than previous closing price";
  // Bars and opposing bars share one set of pens and brushes, so an edit under either style
  // applies to both; only the heading differs.
  if (style == DSVOLUME_BARS || style == DSVOLUME_OPPBARS) {
    CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(
        parent, L"Cosmetics",
        style == DSVOLUME_BARS ? L"Volume (Bars) display cosmetics" : L"Volume (Opposing Bars) display cosmetics");
    pane->AddItem_PEN(cos, m_penBarsUp.Item(), L"Traded Up", upText);
    pane->AddItem_BRUSHcrx(cos, m_brushUp.Item(), L"Traded Up Brush", L"Brush used to fill the traded up bars");
    pane->AddItem_PEN(cos, m_penBarsDown.Item(), L"Traded Down", downText);
    pane->AddItem_BRUSHcrx(cos, m_brushDown.Item(), L"Traded Down Brush", L"Brush used to fill the traded down bars");
  } else {
    // Lines have colours and a width of their own, apart from the bar pens, so switching between
    // the styles keeps both sets.
    CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(parent, L"Cosmetics", L"Volume (Lines) display cosmetics");
    pane->AddItem_COLOR(cos, m_colorLineUp.Item(), L"Traded Up", upText);
    pane->AddItem_COLOR(cos, m_colorLineDown.Item(), L"Traded Down", downText);
    pane->AddItem(cos, m_nLineWidth.Item(), L"Line Width", L"Thickness of volume line in pixels (1-12)");
  }
  LatchWithZypropsWnd_Common(pane, parent);
  return parent;
}
