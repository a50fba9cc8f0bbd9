// Point-and-figure label: stored settings, clamps, the legend line, page and menu.
#include "charts/series/price/graphlabelpfigure.h"

#include <cstdio>
#include <cstring>

#include "charts/model/graphdraw.h"
#include "charts/model/storedrecord.h"
#include "charts/series/price/graphdseriespfigure.h"
#include "platform/text.h"
#include "uihelpers/gdirecords.h"

using plat::iequals;

// Holds the box settings of a point-and-figure series and turns them into a legend text and a
// property page. The page tags its items with an attribute, and UpdateGridProps uses that tag to
// tell this label's edits from those of the base class. Size edits are clamped, stored and
// followed by a recalculation of the series. Drawing asks TitleText for a fresh text, which
// depends on the series' calculation type, and then fits the label's rectangle to it. The sizes
// and colours sit under the label's own node, the box font under the root's global one.
GraphLabelPFigure::GraphLabelPFigure(GraphDSeriesPFigure* series) : GraphLabel(series, L"PFigure", nullptr) {
  m_nOrder = 10001;
}

GraphLabelPFigure::~GraphLabelPFigure() = default;

// The cast gives null when there is no series or it is of another class, so callers test the
// result before using it.
GraphDSeriesPFigure* GraphLabelPFigure::Series() const { return dynamic_cast<GraphDSeriesPFigure*>(GetDSeries()); }

void GraphLabelPFigure::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  // Declared once only; later calls keep the node that is already seated. Its name comes from
  // m_strTag.
  if (!m_nodeOwn.IsField()) m_nodeOwn.Seat(parent.DeclareItem(m_strTag.c_str(), QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeOwn);
  m_dManualSize.Bind(m_nodeOwn.DeclareItem(L"ManualSize", m_dManualSize));
  m_dPercentSize.Bind(m_nodeOwn.DeclareItem(L"PercentSize", m_dPercentSize));
  m_nReversals.Bind(m_nodeOwn.DeclareItem(L"Reversals", m_nReversals));
  m_colorUp.Bind(m_nodeOwn.DeclareItem(L"BoxColorUp", ZYPDWORD{0}));
  m_colorDown.Bind(m_nodeOwn.DeclareItem(L"BoxColorDown", ZYPDWORD{255}));
  // The box font is bound only if a root object exists and its global node is not void. Otherwise
  // m_fontBox is left as it was, while the settings above are bound all the same.
  if (GraphObject* r = root ? root->GetRootObject() : nullptr) {
    QevmsgField& globals = r->r_GridPropsGlobal();
    if (!globals.IsVoid()) {
      LOGFONTcrx def = m_fontBox.Get();
      m_fontBox.Bind(LOGFONTcrxDeclareItem(globals, L"FontPFigure", def));
    }
  }
}

void GraphLabelPFigure::PasteGridProps(QevmsgField& tree, int flags) {
  // Both tests come before the base class call, so a field of another name or a label of another
  // kind changes nothing. Only the second case is reported on stdout.
  if (!iequals(tree.c_name(), L"GraphLabel")) return;
  if (!iequals(tree.c_data().c_wstr(), L"PFigure")) {
    std::wprintf(L"GraphLabelPFigure: paste of a '%ls' label refused\n", tree.c_data().c_wstr());
    return;
  }
  GraphLabel::PasteGridProps(tree, flags);
}

int GraphLabelPFigure::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  QevmsgField f(item);
  // The attribute is put on the items by LatchWithZypropsWnd. An item without it goes to the base
  // class; an item with it stays here and yields 1, even if its name matches none of the branches.
  if (!f.r_Attr().Exists(L"$LabelPFigure")) return GraphLabel::UpdateGridProps(item, flags);
  const wchar_t* name = f.c_name();
  const QevmsgData& d = item.c_data();
  GraphDSeriesPFigure* s = Series();
  if (iequals(name, L"BoxColorUp")) {
    m_colorUp = d.c_uint();
  } else if (iequals(name, L"BoxColorDown")) {
    m_colorDown = d.c_uint();
  } else if (iequals(name, L"PercentSize")) {
    // The value is held between 0.01 and 5.2, so 0.001 becomes 0.01 and 9 becomes 5.2. The size
    // decides which box a price falls in, hence the data recalculation; without a series the value
    // is still stored.
    m_dPercentSize = ClampPercentSize(d.c_double());
    if (s) s->RecalcLayout(SERIES_RECALC_DATA, 1);
  } else if (iequals(name, L"ManualSize")) {
    // Same pattern with a wider range, from 0.01 to 10000000, since this size is in price units.
    m_dManualSize = ClampManualSize(d.c_double());
    if (s) s->RecalcLayout(SERIES_RECALC_DATA, 1);
  } else if (iequals(name, L"FontPFigure")) {
    LOGFONTcrx font = RecordOf<LOGFONTcrx>(d);
    // The escapement is the slant of the text line; zero keeps the text horizontal whatever the
    // incoming record says.
    font.lf.lfEscapement = 0;
    m_fontBox.Set(font);
    // The font is shared through the global node, so the whole root is marked for recalculation
    // and repainted, not just this label's series.
    if (GraphObject* r = GetRootObject()) {
      r->SetRecalcMask(0xFFFFFFFFu, 0);
      r->InvalidateRootWnd();
    }
  }
  return 1;
}

// Builds the text from the calculation type, with the size added for the manual and percent
// methods: a manual size of 1 shows as "(Manual 1.00)". With no series or an unknown type it hands
// back m_strDisplay as it stands, so the legend keeps its earlier text.
std::wstring GraphLabelPFigure::TitleText() const {
  GraphDSeriesPFigure* s = Series();
  if (!s) return m_strDisplay;
  const wchar_t mark = MakeEAsummary();
  const wchar_t* unit = s->GetPeriodUnits_s().c_str();
  switch (s->GetCalcType()) {
    case pfigurecalc::CALCPF_TRADITIONAL: return plat::wformat(L"PFigure%lc (%ls) (Traditional) ", mark, unit);
    case pfigurecalc::CALCPF_MANUAL:
      return plat::wformat(L"PFigure%lc (%ls) (Manual %.2f) ", mark, unit, m_dManualSize.Get());
    case pfigurecalc::CALCPF_PERCENT:
      return plat::wformat(L"PFigure%lc (%ls) (Percent %.2f) ", mark, unit, m_dPercentSize.Get());
    default: return m_strDisplay;
  }
}

void GraphLabelPFigure::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (!(StateFlags() & 0x201u)) return;
  GraphLabel::DoDraw(dc, gr);
  const plat::FontHandle font = LabelFont(dc);
  if (!font) return;
  m_strDisplay = TitleText();
  // The right edge is first pulled back to the left one, because the text is drawn at
  // m_rect.right. A width left from before would shift the text.
  m_rect.right = m_rect.left;
  DoDraw_String(gr, m_strDisplay, CPoint{m_rect.right, m_rect.top}, font, COLORREF2ARGB(GetLabelFont().textColor));
  // Measured with the same text and font as drawn, so the rectangle covers the legend: a left edge
  // of 10 and a width of 80 give a right edge of 90.
  const CRect box = GDIp_MeasureString(gr, m_strDisplay, font);
  m_rect.right += box.Width();
  m_rect.bottom = m_rect.top + box.Height();
}

CMFCPropertyGridProperty* GraphLabelPFigure::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                 CMFCPropertyGridProperty* parent) {
  if (!pane) return nullptr;
  GraphDSeriesPFigure* s = Series();
  // A throwaway field whose only use is to carry the attribute list handed to each item below.
  QevmsgField marker(L"attrs");
  marker.r_Attr().DeclareItem(L"$LabelPFigure", QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  CMFCPropertyGridProperty* method = nullptr;
  const wchar_t* cosmetics = nullptr;
  switch (s ? s->GetCalcType() : 0) {
    case pfigurecalc::CALCPF_TRADITIONAL:
      method = pane->AddGroup_HEADING(parent, L"PFigure Traditional",
                                      L"Point and Figure traditional calculation and cosmetic settings");
      cosmetics = L"PFigure Traditional display cosmetics";
      break;
    case pfigurecalc::CALCPF_MANUAL:
      method = pane->AddGroup_HEADING(parent, L"PFigure Manual",
                                      L"Point and Figure manual calculation and cosmetic settings");
      pane->AddItem(method, m_dManualSize.Item(), L"Manual Size", L"Constant size of all boxes in price units", attrs);
      cosmetics = L"PFigure Manual display cosmetics";
      break;
    case pfigurecalc::CALCPF_PERCENT:
      method = pane->AddGroup_HEADING(parent, L"PFigure Percent",
                                      L"Point and Figure percentage calculation and cosmetic settings");
      pane->AddItem(method, m_dPercentSize.Item(), L"Percent Size", L"Percentage used to calculate box size", attrs);
      cosmetics = L"PFigure Percent display cosmetics";
      break;
    default: break;
  }
  // The method group stays null for a calculation type not listed above, and the cosmetics are
  // then left out. Each case that creates the group also sets the cosmetics text. The common part
  // is added either way.
  if (method) {
    CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(parent, L"Cosmetics", cosmetics);
    pane->AddItem_COLOR(cos, m_colorUp.Item(), L"Trading up Color", L"Pen used to annotate trading up sequences",
                        attrs);
    pane->AddItem_COLOR(cos, m_colorDown.Item(), L"Trading down Color", L"Pen used to annotate trading down sequences",
                        attrs);
    pane->AddItem_FONTcrx(cos, m_fontBox.Item(), L"Point & Figure Font",
                          L"Font used to generate the Point & Figure chart, effectively controls grid size", attrs);
  }
  LatchWithZypropsWnd_Common(pane, parent);
  // The result is the method's group, not the parent, and it can be null.
  return method;
}

std::span<const LabelMenuItem> GraphLabelPFigure::ContextMenu() {
  // Static storage keeps the returned span valid after the call.
  static const LabelMenuItem kMenu[] = {
      {L"Copy", 33182, 0},
      {L"Paste", 33183, 0},
      {nullptr, 0, 0},
      {L"Properties", 33959, 0},
  };
  return kMenu;
}
