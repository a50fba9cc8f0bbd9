/*
 * Adds a logarithmic mode to the linear value axis. Two flags steer it: m_mode is the stored wish
 * of the user, and m_bLogScale, set by the layout pass, says whether the current range allows a
 * logarithm. Mapping, drawing and label stepping follow the second flag, so an axis in logarithmic
 * mode falls back to the linear code while its range touches 0 or less. Switching modes also
 * rebinds the annotation and label masks, so each mode keeps its own choices. The layout pass must
 * run after a switch before the scale matches the mode.
 */
#include <cmath>

#include "charts/model/axislinear.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphformat.h"
#include "platform/text.h"
#include "uihelpers/gdirecords.h"

GraphAxisLog10::GraphAxisLog10(const wchar_t* tag, int synchronised) : GraphAxisLinear(tag, synchronised) {
  m_nSubMenu = 4;
  // The third label font is derived from the second, keeping its face but with its own height and
  // normal weight.
  LOGFONTcrx f3 = m_fontLabel[1].Get();
  f3.lf.lfHeight = -11;
  f3.lf.lfWeight = 400;
  m_fontLabel[2] = f3;
  LOGPEN p3{};
  p3.lopnStyle = 0;
  p3.lopnWidth.x = 1;
  p3.lopnColor = 0xEDEBEB;
  m_penAnno3 = p3;
  m_style = m_style.Get() | AXIS_STYLE_LABELS | AXIS_STYLE_TITLE;
  m_strType = L"Log10";
}

// Relies on values above 0 while m_bLogScale is set, since log10 gives minus infinity for 0 and
// NaN below it. The inherited Axis2devX and Axis2devY go through here.
double GraphAxisLog10::Transform(double v) { return m_bLogScale ? std::log10(v) : v; }

double GraphAxisLog10::Dev2ValueY(int y) {
  if (!m_bLogScale) return GraphAxisLinear::Dev2ValueY(y);
  // Positions at or below the origin are held at the scaled minimum.
  if (y >= m_nOriginY) return m_dScaledMin;
  // Device distance is linear in the exponent. With a minimum of 10 and 0.01 units per device, a
  // point 100 above the origin gives 10 to the power 1 + 1, that is 100. A flipped axis works too:
  // its minimum holds the larger limit and its factor is negative.
  return std::pow(10.0, (m_nOriginY - y) * m_dUnitsPerDevice + std::log10(m_dScaledMin));
}

double GraphAxisLog10::Device2worldY(int y) { return m_bLogScale ? Dev2ValueY(y) : GraphAxisLinear::Device2worldY(y); }

std::wstring GraphAxisLog10::GetNextLabel(LabelCursor*& position) {
  // The type stays 2 during the linear fallback, so m_bLogScale has to be tested as well.
  if (m_nType != 2 || !m_bLogScale) return GraphAxisLinear::GetNextLabel(position);
  // A null position means the walk is over and yields an empty text.
  if (!position) return L"";
  const double v = position->value;
  std::wstring text = FormatLabelNumber(v, m_nExponent, m_nPrecision);
  const double next = axis::NextLogLabel(v);
  ++position->index;
  position->value = next;
  const double hi = std::max(m_dScaledMin, m_dScaledMax);
  // Clearing the caller's pointer ends the walk, while the text of the current label is still
  // returned. The first test, written as a negation, also stops on NaN or on a step that makes no
  // progress.
  if (!(next > v) || next > hi || position->index >= axis::kMarkCap) position = nullptr;
  return text;
}

int GraphAxisLog10::RecalcLayout_Scale() {
  // With the mode off, the pending flag is left alone, because the linear version tests and clears
  // it itself.
  if (!m_mode.Get()) {
    m_nType = 1;
    m_bLogScale = false;
    return GraphAxisLinear::RecalcLayout_Scale();
  }
  m_nType = 2;
  if (!Pending(AXIS_RECALC_SCALE)) return 0;
  Clear(AXIS_RECALC_SCALE);
  const double lo = GetViewLimitMin(), hi = GetViewLimitMax();
  if (!axis::LogRangeUsable(lo, hi)) {
    // A range reaching 0 or below has no logarithm: it is drawn linearly until it lies above 0.
    m_bLogScale = false;
    // Calls ScaleLinear directly: the pending flag is already cleared, so the linear
    // RecalcLayout_Scale would return at once without scaling.
    return ScaleLinear(m_dUnitsPerDevice);
  }
  m_bLogScale = true;
  // Saved before the new limits are set. They are the values after the last flip, which is why the
  // comparison below waits until ApplyFlip has run.
  const double oldMin = m_dScaledMin, oldMax = m_dScaledMax;
  SetScaledLimitMin(lo);
  SetScaledLimitMax(hi);
  // No length or no span: the same no-scale values as in ScaleLinear, reported as a change.
  if (m_nLength == 0 || axis::NearlyEqual(lo, hi)) {
    m_dUnitsPerDevice = 0;
    m_dDevicePerUnit = 1;
    m_dLabelStep = 0;
    return 1;
  }
  if (m_nScaleCode != 0) {
    // Only precision, step and factors are taken from the result. Unlike the linear scale, the
    // axis keeps the view limits themselves as its ends.
    const axis::LogScale s = axis::ComputeLogScale(lo, hi, m_nLength, m_nDigitsMin);
    m_nPrecision = s.precision;
    m_dLabelStep = s.step;
    m_dUnitsPerDevice = s.unitsPerDevice;
    m_dDevicePerUnit = s.devicePerUnit;
  }
  ApplyFlip();
  // Unchanged limits count as no change, and the labels and titles aren't marked for
  // recalculation.
  if (m_dScaledMin == oldMin && m_dScaledMax == oldMax) return 0;
  SetRecalcMask(AXIS_RECALC_LABELS | AXIS_RECALC_TITLES, 0);
  return 1;
}

void GraphAxisLog10::DoDraw(CDC* dc, plat::Graphics& g) {
  // Covers both a mode that is off and a range that has no logarithm; the linear marks then use
  // the linear step computed by the layout pass.
  if (!m_mode.Get() || !m_bLogScale) {
    DrawLinear(dc, g);
    return;
  }
  if (!axis::HasValue(m_dScaledMin) || !axis::HasValue(m_dScaledMax)) {
    GraphAxis::DoDraw(dc, g);
    return;
  }
  plat::GpPen pen1, pen2, pen3;
  GDIp_SetPen(pen1, m_penAnno1.Get());
  GDIp_SetPen(pen2, m_penAnno2.Get());
  GDIp_SetPen(pen3, m_penAnno3.Get());
  const int dpi = g.canvas().dpi();
  const plat::FontHandle f1 = MakeFont(m_fontLabel[0], dpi, -1), f2 = MakeFont(m_fontLabel[1], dpi, -1),
                         f3 = MakeFont(m_fontLabel[2], dpi, -1);
  const DWORD labels = m_labels.Get(), anno = m_anno.Get();
  const int tic1 = m_ticAnno1.Get(), tic2 = m_ticAnno2.Get(), tic3 = m_ticAnno3.Get();
  const int w = m_penAxis.Get().lp.lopnWidth.x;
  // ApplyFlip may have swapped the limits, and the walk is given them in ascending order.
  const double lo = std::min(m_dScaledMin, m_dScaledMax), hi = std::max(m_dScaledMin, m_dScaledMax);
  // The callback handles one mark at a time and picks font, pen, tic size and mask bits by its
  // level. Primary marks return true whatever happens; the finer levels pass on the result of
  // Annotate, the same result that ends the secondary loop in DrawLinear.
  axis::WalkLogMarks(lo, hi, [&](double v, int level) {
    const std::wstring text = FormatAxisNumber(v, m_nPrecision);
    if (level == 1) {
      if (labels & 0x1E0) DoLabel(g, f1, v, text, 1, false);
      int d = axis::DeviceTrunc(Scale2axis(Transform(v)));
      // As on the linear axis, d becomes the distance from the nearer end, and marks closer than 3
      // get no annotation. With a length of 300 and a pen width of 2, a mark at 297 gets 1 and is
      // left out.
      if (d >= m_nLength - w - d) d = m_nLength - w - d;
      if (d >= 3) Annotate(g, v, anno, 0x1, 0x100, 0x10000, 0x1000000, tic1, pen1);
      return true;
    }
    if (level == 2) {
      if (labels & 0x3C00) DoLabel(g, f2, v, text, 2, false);
      return Annotate(g, v, anno, 0x2, 0x200, 0x20000, 0x2000000, tic2, pen2);
    }
    // The third level has its own bits: 0x78000 covers the tertiary labelling values of BuildPage,
    // and 0x4 to 0x4000000 select its annotations.
    if (labels & 0x78000) DoLabel(g, f3, v, text, 2, false);
    return Annotate(g, v, anno, 0x4, 0x400, 0x40000, 0x4000000, tic3, pen3);
  });
  GraphAxis::DoDraw(dc, g);
}

// Switches the mode and points m_anno and m_labels at that mode's items, so edits made in one mode
// don't overwrite the masks of the other. It only marks the scale and labels as pending; the
// caller has to run the layout.
int GraphAxisLog10::Log10Subclass(int on) {
  if (on) {
    // Before the node is seated there is nothing to bind to, so the masks stay where they are
    // while the mode still changes.
    if (!m_nodeLog.IsVoid()) {
      m_anno.Bind(m_nodeLog.DeclareItem(L"AnnoBMask", QevmsgData(DWORD(0x1C03))));
      m_labels.Bind(m_nodeLog.DeclareItem(L"LabelBMask", QevmsgData(DWORD(0x1080))));
    }
  } else if (!m_nodeAxis.IsVoid()) {
    m_anno.Bind(m_nodeAxis.DeclareItem(L"AnnoBMask", m_anno.c_data()));
    m_labels.Bind(m_nodeAxis.DeclareItem(L"LabelBMask", m_labels.c_data()));
  }
  m_strType = on ? L"Log10" : L"Linear";
  // Both sides are reduced to true or false, so the stored item is written only when the mode
  // really changes.
  if ((m_mode.Get() != 0) != (on != 0)) m_mode = on ? TRUE : FALSE;
  SetRecalcMask(AXIS_RECALC_SCALE | AXIS_RECALC_LABELS, 0);
  return GetLog10Subclass();
}

void GraphAxisLog10::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // Seated before the mode, pen and tic size are bound, since all of them live below this node.
  if (m_nodeLog.IsVoid()) m_nodeLog.Seat(node.DeclareItem((L"AxisLog10[" + m_strTag + L"]").c_str()));
  m_mode.Bind(m_nodeLog.DeclareItem(L"LogSubclass", m_mode.c_data()));
  if (!m_penAnno3.IsBound()) m_penAnno3.Bind(m_nodeLog.DeclareItem(L"PenAnno3", m_penAnno3.c_data()));
  if (!m_ticAnno3.IsBound()) m_ticAnno3.Bind(m_nodeLog.DeclareItem(L"TicAnno3", m_ticAnno3.c_data()));
  // Both masks are declared even when the axis starts out linear, so the logarithmic items exist
  // before the first switch.
  m_nodeLog.DeclareItem(L"AnnoBMask", QevmsgData(DWORD(0x1C03)));
  m_nodeLog.DeclareItem(L"LabelBMask", QevmsgData(DWORD(0x1080)));
  GraphAxisLinear::CreateGridProps(parent, node);
  // Comes last because the mode has been bound to its stored item by now, and it decides which
  // masks the axis uses. Passing the current mode leaves the stored value untouched.
  Log10Subclass(m_mode.Get());
}

int GraphAxisLog10::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  // Handles the three properties of the third level and passes the rest to the linear axis. Pen
  // and tic size ask for no recalculation, as neither enters into the scale.
  const std::wstring name = item.c_name();
  if (plat::iequals(name, L"PenAnno3")) {
    // If the item is already the bound one, the new value is in place; otherwise it is copied into
    // this axis's own.
    if (!m_penAnno3.Item().IsSame(item)) {
      Zypc_vBlob<LOGPEN> r;
      r.Bind(item);
      m_penAnno3 = r.Get();
    }
    return 1;
  }
  if (plat::iequals(name, L"TicAnno3")) {
    if (!m_ticAnno3.Item().IsSame(item)) m_ticAnno3 = item.c_int();
    return 1;
  }
  if (plat::iequals(name, L"FontLabel3")) {
    Zypc_vBlob<LOGFONTcrx> r;
    r.Bind(item);
    LOGFONTcrx v = r.Get();
    v.lf.lfOutPrecision = 7;
    const LOGFONTcrx cur = m_fontLabel[2].Get();
    if (std::memcmp(&cur, &v, sizeof v) != 0) m_fontLabel[2] = v;
    // Labels alone are enough: ScaleLinear measures only the first label font, and the logarithmic
    // scale uses none.
    RootRecalc(AXIS_RECALC_LABELS);
    return 1;
  }
  return GraphAxisLinear::UpdateGridProps(item, flags);
}

void GraphAxisLog10::CopyGridProps(QevmsgField& target, int flags) {
  // The linear axis nests its own item inside this one, so PasteGridProps has to unwrap them in
  // the same order.
  QevmsgField into = target.DeclareItem(L"GraphAxisLog10");
  GraphAxisLinear::CopyGridProps(into, flags);
}

void GraphAxisLog10::PasteGridProps(QevmsgField& pasted, int flags) {
  // Data copied from a plain linear axis lacks this outer item and is ignored.
  if (!pasted.Exists(L"GraphAxisLog10")) return;
  QevmsgField from = pasted.SelectItem(L"GraphAxisLog10");
  GraphAxisLinear::PasteGridProps(from, flags);
}

void GraphAxisLog10::OnDAxisContextRange(UINT command) {
  if (command == axiscmd::kLogarithmic)
    Log10Subclass(1);
  else if (command == axiscmd::kLinear)
    Log10Subclass(0);
  else
    GraphAxisLinear::OnDAxisContextRange(command);
  // Runs for each command, including those handled by the base class. After a mode switch it is
  // needed because Log10Subclass only marks the work as pending.
  RecalcLayout(0x8100, 1);
  InvalidateParentWnd();
}

void GraphAxisLog10::OnUpdateDAxisContextRange(AxisCmdUI& state) {
  // The menu shows the chosen mode, not the scale in use, so Logarithmic stays marked while the
  // range forces a linear drawing.
  if (state.Id() == axiscmd::kLogarithmic)
    state.SetRadio(GetLog10Subclass() != 0);
  else if (state.Id() == axiscmd::kLinear)
    state.SetRadio(GetLog10Subclass() == 0);
  else
    GraphAxisLinear::OnUpdateDAxisContextRange(state);
}

AxisPage GraphAxisLog10::BuildPage() {
  // Follows the mode as well, so the tertiary rows stay available during the linear fallback.
  if (!m_mode.Get()) return GraphAxisLinear::BuildPage();
  AxisPage page;
  page.comboTag = L"Log10 Axis";
  QevmsgField title = m_nodeAxis.IsVoid() ? QevmsgField() : m_nodeAxis.DeclareItem(L"Title", QevmsgData(L"", hvx::kWText2));
  // One style word serves four rows, each with its own bits: title visibility, title offset,
  // orientation and label offset.
  QevmsgField& style = m_style.Item();
  AxisPageGroup t{L"Axis Title Details (Log10)", L"Axis title details and display management", {}};
  t.items.push_back({AxisItemKind::Text, L"Title", L"Title that will be applied to the Axis", title, {}});
  t.items.push_back({AxisItemKind::Bnum, L"Title visibility", L"Visibility of axis title", style, {{L"Yes", 0x1000}, {L"No", 0}}});
  t.items.push_back({AxisItemKind::Bnum, L"Title Offset", L"Alignment used for axis title", style,
                     {{L"Left", 0x4000}, {L"Centre", 0x8000}, {L"Right", 0x10000}}});
  AxisPageGroup f{L"Axis Fonts", L"Common Log10 Axis pens and labelling fonts", {}};
  if (IsTemplated())
    f.items.push_back({AxisItemKind::PenCrx, L"Axis Pen", L"Common pen that will be used for all axis base lines", m_penAxis.Item(), {}});
  f.items.push_back({AxisItemKind::Font, L"Primary Label Font", L"Common font that will be used for primary axis labelling", m_fontLabel[0].Item(), {}});
  f.items.push_back({AxisItemKind::Font, L"Secondary Label Font", L"Common font that will be used for secondary axis labelling", m_fontLabel[1].Item(), {}});
  f.items.push_back({AxisItemKind::Font, L"Tertiary Label Font", L"Common font that will be used for tertiary axis labelling", m_fontLabel[2].Item(), {}});
  f.items.push_back({AxisItemKind::Font, L"Title Font", L"Common font that will be used for optional axis titles", m_fontTitle.Item(), {}});
  AxisPageGroup l{L"Axis Labelling", L"Common Axis labelling details", {}};
  l.items.push_back({AxisItemKind::Bnum, L"Orientation", L"Common orientation that will be used for all axis value labels", style,
                     {{L"Landscape", 0x400}, {L"Portrait", 0x800}}});
  l.items.push_back({AxisItemKind::Bnum, L"Labels Offset", L"Common offset that will be used for all axis value labels", style,
                     {{L"Left", 0x80}, {L"Center", 0x100}, {L"Right", 0x200}}});
  l.items.push_back({AxisItemKind::Bnum, L"Primary Labelling", L"Primary labelling style from Normal, Abbreviated or none",
                     m_labels.Item(), {{L"Normal", 0x80}, {L"Abbreviated", 0x100}, {L"None", 0}}});
  l.items.push_back({AxisItemKind::Bnum, L"Secondary Labelling",
                     L"Secondary labelling style from Full, Normal, Abbreviated or none", m_labels.Item(),
                     {{L"Full", 0x800}, {L"Normal", 0x1000}, {L"Abbreviated", 0x2000}, {L"None", 0}}});
  // The values must stay within the 0x78000 mask that DoDraw tests, and clear of the secondary
  // bits 0x800 to 0x2000, because all three labelling rows share one word.
  l.items.push_back({AxisItemKind::Bnum, L"Tertiary Labelling",
                     L"Tertiary labelling style from Full, Normal, Abbreviated or none", m_labels.Item(),
                     {{L"Full", 0x10000}, {L"Normal", 0x20000}, {L"Abbreviated", 0x40000}, {L"None", 0}}});
  AxisPageGroup a{L"Axis Annotations", L"Common Axis annotation details", {}};
  a.items.push_back({AxisItemKind::Bnum, L"Primary Annotation",
                     L"Primary annotation style from Grid, Internal & External Tics, Checks or none", m_anno.Item(), axisopt::kPrimaryAnno});
  a.items.push_back({AxisItemKind::Bnum, L"Secondary Annotation",
                     L"Secondary annotation style from Grid, Internal & External Tics, Checks or none", m_anno.Item(), axisopt::kSecondaryAnno});
  a.items.push_back({AxisItemKind::Bnum, L"Tertiary Annotation",
                     L"Tertiary annotation style from Grid, Internal & External Tics, Checks or none", m_anno.Item(), axisopt::kTertiaryAnno});
  AxisPageGroup gr{L"Axis Gridding, Checks and Tics", L"Common axis gridding, checks and tics", {}};
  gr.items.push_back({AxisItemKind::PenCrx, L"Primary Pen", L"Common pen that will be used for all primary axis checks tics", m_penAnno1.Item(), {}});
  gr.items.push_back({AxisItemKind::Int, L"Primary check size", L"Common size of primary axis checks and tics", m_ticAnno1.Item(), {}});
  gr.items.push_back({AxisItemKind::PenCrx, L"Secondary Pen", L"Common pen that will be used for all secondary axis checks and tics", m_penAnno2.Item(), {}});
  gr.items.push_back({AxisItemKind::Int, L"Secondary check size", L"Common size of secondary axis checks and tics", m_ticAnno2.Item(), {}});
  gr.items.push_back({AxisItemKind::Pen, L"Tertiary Pen", L"Common pen that will be used for all tertiary axis checks and tics", m_penAnno3.Item(), {}});
  gr.items.push_back({AxisItemKind::Int, L"Tertiary check size", L"Common size of tertiary axis checks and tics", m_ticAnno3.Item(), {}});
  AxisPageGroup s{L"Axis Scaling (Manual)", L"Axis manual scaling parameters", {}};
  s.items.push_back({AxisItemKind::Double, L"Upper Limit", L"Upper manual scaling limit", m_manualMax.Item(), {}});
  s.items.push_back({AxisItemKind::Double, L"Lower Limit", L"Lower manual scaling limit", m_manualMin.Item(), {}});
  // Sets the order of the groups on the page and moves their contents out of the local variables.
  for (AxisPageGroup* g : {&t, &f, &l, &a, &gr, &s}) page.groups.push_back(std::move(*g));
  return page;
}
