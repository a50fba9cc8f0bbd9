// Price-band labels: band count, extent, brushes, legend line, page and pop-ups by mode.
#include <cstdio>

#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/series/volume/bands/graphdseriespbands.h"
#include "charts/series/volume/bars/volbarholders.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

using plat::iequals;

// The kind and mode are fixed here and steer the rest of the class: the kind picks tags, property
// keys and command numbers, the mode picks the caption, the pop-up and whether the band count is
// offered. Until CreateGridProps binds them, the properties hold only their defaults, 20 bands and
// an extent of 40.
GraphLabelPBands::GraphLabelPBands(GraphDSeries* series, PBandKind kind, int mode)
    : GraphLabel(series, kind == PBandKind::kPBS ? L"PBS" : L"PBV", nullptr),
      m_kind(kind),
      m_mode(mode),
      m_brushBuy(volbarholders::Brush(0x00FF00)),
      m_brushSell(volbarholders::Brush(0x0000FF)),
      m_pen(LOGPEN{kNullPen, {1, 0}, 0}) {
  m_nOrder = kind == PBandKind::kPBS ? 29109 : 29108;
}

GraphLabelPBands::~GraphLabelPBands() = default;

// Writes the held count back into the property, so that the grid shows what is used: 3 becomes 5
// and 250 becomes 100. BandCount clamps again on reading, so callers get a valid count even before
// this has run.
void GraphLabelPBands::HoldCount() {
  // Stored and pasted trees may carry any count: the bands take 5 to 100.
  const std::int32_t n = m_nPeriods.Get();
  // A count already in range is not written again.
  if (n != volbars::ClampBands(n)) m_nPeriods = volbars::ClampBands(n);
}

// The label's own node must be seated first, because the base and the items below are declared
// under it. HoldCount comes after the count is bound, since binding is what may bring in a stored
// value. The count and pen keys carry the kind, while the extent and brush keys are the same for
// both kinds.
void GraphLabelPBands::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  // A second call keeps the node already seated.
  if (!m_nodeOwn.IsField()) m_nodeOwn.Seat(parent.DeclareItem(Tag(), QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeOwn);
  m_nExtent.Bind(m_nodeOwn.DeclareItem(L"Extent", m_nExtent));
  m_nPeriods.Bind(m_nodeOwn.DeclareItem(CountKey(), m_nPeriods));
  HoldCount();
  m_brushBuy.Bind(m_nodeOwn.DeclareItem(L"BrushBuy", m_brushBuy));
  m_brushSell.Bind(m_nodeOwn.DeclareItem(L"BrushSell", m_brushSell));
  m_pen.Bind(m_nodeOwn.DeclareItem(PenKey(), m_pen));
}

// Items carrying this label's marker attribute, which LatchWithZypropsWnd hands to its rows, are
// handled here, and others go to the base. The result is 1 when the item was taken and 0 for a
// marked item whose name is not known.
int GraphLabelPBands::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  if (!f.r_Attr().Exists(Marker().c_str())) {
    const int r = GraphLabel::UpdateGridProps(item, code);
    if (m_kind == PBandKind::kPBV) InvalidateParentWnd();
    return r;
  }
  const wchar_t* name = f.c_name();
  using volbarholders::Take;
  int result = 0;
  // The first key that matches ends the chain. Brushes and the pen change no geometry, so no new
  // layout is asked for.
  if (Take(name, L"BrushBuy", m_brushBuy, item) || Take(name, L"BrushSell", m_brushSell, item) ||
      Take(name, PenKey(), m_pen, item)) {
    result = 1;
  } else if (iequals(name, CountKey()) || iequals(name, L"Extent")) {
    const bool count = iequals(name, CountKey());
    // The extent is clamped while still a long long, so a number too large for 32 bits ends as 100
    // instead of wrapping; 5 becomes 10.
    const long long v = item.c_data().c_int();
    if (count)
      m_nPeriods = volbars::ClampBands(v);
    else
      m_nExtent = static_cast<std::int32_t>(std::clamp<long long>(v, 10, 100));
    // Count and extent change how many bars there are and how far they reach, so the series must
    // lay out again, if the label has one.
    if (GraphDSeries* s = GetDSeries()) s->RecalcLayout(2, 1);
    result = 1;
  }
  if (m_kind == PBandKind::kPBV) InvalidateParentWnd();
  return result;
}

// The node must be a GraphLabel whose text is this label's tag, so PBV settings cannot land in a
// PBS label. On a wrong tag the node is printed and nothing changes. A flag of 0 takes only the
// looks: brushes and pen.
void GraphLabelPBands::PasteGridProps(QevmsgField& field, int flag) {
  if (!iequals(field.c_name(), L"GraphLabel")) return;
  if (!iequals(field.c_wstr() ? field.c_wstr() : L"", Tag())) {
    field.Print(stdout);
    return;
  }
  using volbarholders::Paste;
  if (flag) {
    Paste(field, L"Extent", m_nExtent);
    Paste(field, CountKey(), m_nPeriods);
  }
  Paste(field, L"BrushBuy", m_brushBuy);
  Paste(field, L"BrushSell", m_brushSell);
  Paste(field, PenKey(), m_pen);
  // The base copies every item both nodes hold: the calculation parameters stay out of it
  // unless asked for, and a pasted count is held to what the bands take.
  QevmsgField copy = field.Clone();
  if (!flag) {
    copy.Delete(L"Extent");
    copy.Delete(CountKey());
  }
  // The base gets the trimmed clone, which leaves the caller's node whole. The count is held only
  // afterwards, because the base may write it once more.
  GraphLabel::PasteGridProps(copy, flag);
  HoldCount();
  if (m_kind == PBandKind::kPBV) InvalidateParentWnd();
}

// Mode 1 gives "PBV (20)"; mode 0 gives the tag and a space, without the count, which its property
// page does not offer either.
std::wstring GraphLabelPBands::CaptionText() const {
  return m_mode == 1 ? plat::wformat(L"%s (%i)", Tag(), BandCount()) : std::wstring(Tag()) + L" ";
}

void GraphLabelPBands::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (!IsObjectEoD()) return;
  GraphLabel::DoDraw(dc, gr);
  const plat::FontHandle font = LabelFont(dc);
  if (!font) return;
  const plat::ARGB colour = COLORREF2ARGB(GetLabelFont().textColor);
  // Measured as the value, so that the label's box takes the text's height.
  DoDraw_TitleValue(gr, font, L"", colour, CaptionText(), colour);
}

// The two modes of a kind differ only in the command of the title entry. The tables are static, so
// the returned span stays valid after the call.
std::span<const LabelMenuItem> GraphLabelPBands::ContextMenu() const {
  static const LabelMenuItem kPBS0[] = {{L"PBS", 33914, 1}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
                                        {L"Paste", 33183, 0}, {nullptr, 0, 0}, {L"Properties", 33919, 0}};
  static const LabelMenuItem kPBS1[] = {{L"PBS", 32949, 1}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
                                        {L"Paste", 33183, 0}, {nullptr, 0, 0}, {L"Properties", 33919, 0}};
  static const LabelMenuItem kPBV0[] = {{L"PBV", 33062, 1}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
                                        {L"Paste", 33183, 0}, {nullptr, 0, 0}, {L"Properties", 33067, 0}};
  static const LabelMenuItem kPBV1[] = {{L"PBV", 32950, 1}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
                                        {L"Paste", 33183, 0}, {nullptr, 0, 0}, {L"Properties", 33067, 0}};
  if (m_kind == PBandKind::kPBS) {
    if (m_mode == 1) return kPBS0;
    return kPBS1;
  }
  if (m_mode == 1) return kPBV0;
  return kPBV1;
}

wxMenu* GraphLabelPBands::DoContextMenu(wxWindow*, const CPoint&) { return LoadMenu(ContextMenu()); }

// Only the Properties command of the label's own kind is acted on here.
void GraphLabelPBands::OnLabelContextRange(UINT command) {
  if (command == (m_kind == PBandKind::kPBS ? 33919u : 33067u)) volbarholders::PostLabelProperties(*this);
}

// Must name the same command as OnLabelContextRange; no entry is ever ticked.
bool GraphLabelPBands::CheckLabelRange(UINT command, bool& checked) const {
  checked = false;
  return command == (m_kind == PBandKind::kPBS ? 33919u : 33067u);
}

CMFCPropertyGridProperty* GraphLabelPBands::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                               CMFCPropertyGridProperty* parent) {
  if (!pane) return parent;
  const bool pbs = m_kind == PBandKind::kPBS;
  pane->SetComboTag(pbs ? L"Price By Shorts (PBS) Overlay Label" : L"Price By Volume (PBV) Overlay Label");
  CMFCPropertyGridProperty* refs =
      pane->AddGroup_HEADING(parent, pbs ? L"External (PBS) web references" : L"External (PBV) web references",
                             pbs ? L"Price By Shorts (PBS) Overlay, external web reference URL's"
                                 : L"Price By Volume (PBV) Overlay, external web reference URL's");
  LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, Tag());
  if (refs) refs->SetExpanded(false);
  // UpdateGridProps looks for this attribute to know the label's own rows, so a row added below
  // without it would be passed to the base.
  QevmsgField marker(L"attrs");
  marker.r_Attr().DeclareItem(Marker().c_str(), QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  CMFCPropertyGridProperty* calc = pane->AddGroup_HEADING(
      parent, L"Calculations",
      pbs ? L"Price by Shorts overlay calculation parameters" : L"Price by Volume overlay calculation parameters");
  if (m_mode == 1)
    pane->AddItem(calc, m_nPeriods.Item(), pbs ? L"PBS Periods" : L"PBV Periods",
                  pbs ? L"Number of horizontal short bars or PBS intervals, usually 20"
                      : L"Number of horizontal volume bars or PBV intervals, usually 20",
                  attrs);
  pane->AddItem(calc, m_nExtent.Item(), L"Extension",
                pbs ? L"Percentage by which short bars extend horizontally across the chart, usually 40pc"
                    : L"Percentage by which volume bars extend horizontally across the chart, usually 40pc",
                attrs);
  CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(
      parent, L"Cosmetics",
      pbs ? L"Price by Shorts (PBS) overlay display cosmetics" : L"Price by Value (PBV) overlay display cosmetics");
  pane->AddItem_BRUSHcrx(cos, m_brushBuy.Item(), L"Buy Brush",
                         pbs ? L"Brush used to paint short buy back bars" : L"Brush used to paint buy volume bars",
                         attrs);
  pane->AddItem_BRUSHcrx(cos, m_brushSell.Item(), L"Sell Brush",
                         pbs ? L"Brush used to paint short selling bars" : L"Brush used to paint sell volume bars",
                         attrs);
  pane->AddItem_PEN(cos, m_pen.Item(), L"Band Pen",
                    pbs ? L"Pen used to outline the short bars (none: no outline)"
                        : L"Pen used to outline the volume bars (none: no outline)",
                    attrs);
  LatchWithZypropsWnd_Common(pane, parent);
  return parent;
}
