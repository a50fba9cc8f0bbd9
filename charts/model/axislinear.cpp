/*
 * Scales, draws and edits a value axis whose marks lie at equal steps. The layout pass turns the
 * view limits into a step, a precision and a units-per-device factor, and drawing walks the marks
 * from those members, so scaling must have run before drawing. A label step of 0 means there is no
 * scale, and only the base class then draws. Fonts, pens and tic sizes are bound to property items
 * shared through the root object, while the rest sits under the axis's own node. The logarithmic
 * axis reuses the scaling and drawing here when it works linearly.
 */
#include "charts/model/axislinear.h"

#include <cmath>

#include "charts/model/graphdraw.h"
#include "charts/model/graphformat.h"
#include "platform/text.h"
#include "uihelpers/gdirecords.h"

GraphAxisLinear::GraphAxisLinear(const wchar_t* tag, int synchronised) : GraphAxis(tag) {
  m_dLabelStep = 0;
  // Zero units per device with one device unit per value is the no-scale state; ScaleLinear
  // returns to it before each computation.
  m_dUnitsPerDevice = 0;
  m_dDevicePerUnit = 1;
  m_nType = 1;
  m_strType = L"Linear";
  m_nSubMenu = 2;
  // The extra axis's title font starts as a copy of the common one and can then take its own
  // colour.
  m_fontTitleExtra = m_fontTitle.Get();
  m_style = m_style.Get() | AXIS_STYLE_LABELS | AXIS_STYLE_TITLE;
  m_bSynchronised = synchronised;
}

// Transform is virtual and runs before the scaling, so the logarithmic axis gets its own mapping
// through this method without overriding it.
int GraphAxisLinear::Axis2devX(double value, int offset) {
  return GraphAxis::Axis2devX(axis::DeviceTrunc(Scale2axis(Transform(value)) + 0.4), offset);
}
int GraphAxisLinear::Axis2devY(double value, int offset) {
  return GraphAxis::Axis2devY(axis::DeviceTrunc(Scale2axis(Transform(value)) + 0.4), offset);
}

// --- scale ----------------------------------------------------------------------------------------

int GraphAxisLinear::ScaleLinear(double oldUpd) {
  // Everything is reset to the no-scale state first. The early returns below thus leave a label
  // step of 0, which makes DrawLinear skip the marks, rather than values from the previous range.
  m_dScaledMin = GetViewLimitMin();
  m_dScaledMax = GetViewLimitMax();
  m_dDevicePerUnit = 1;
  m_dUnitsPerDevice = 0;
  m_dLabelStep = 0;
  m_dMinorStep = 0;
  // No length, a missing limit or a range without span can't carry a scale. The result is still 1,
  // so the caller treats it as a change.
  if (m_nLength == 0 || !axis::HasValue(m_dScaledMin) || !axis::HasValue(m_dScaledMax) ||
      axis::NearlyEqual(m_dScaledMin, m_dScaledMax))
    return 1;
  int g = 0;
  // A vertical axis gives up half the height of its primary label font: with a length of 200 and a
  // font height of 14, 193 remain for the scale.
  if (IsVert()) {
    plat::Graphics gr(LayoutCanvas());
    g = GDIp_GetFontHeight(&gr, plat::Font::fromRecord(m_fontLabel[0].Get(), LayoutCanvas().dpi())) / 2;
  }
  // Signed: a short axis with a tall label font has no room for a scale at all.
  const int length = static_cast<int>(GetLengthEffective()) - g;
  // With a scale code of 0 the step and the factor keep their reset values, so no marks are drawn.
  if (m_nScaleCode != 0) {
    const axis::LinearScale s =
        axis::ComputeLinearScale(m_dScaledMin, m_dScaledMax, length, m_nDigitsMin, CalcDSetPrecision());
    if (!s.scaled) return 1;
    m_nPrecision = s.precision;
    m_dLabelStep = s.step;
    m_dMinorStep = s.minor;
    // The limits returned by the computation replace the view limits, and the marks are later
    // walked between these.
    SetScaledLimitMin(s.min);
    SetScaledLimitMax(s.max);
    m_nExponent = s.exponent;
    m_dUnitsPerDevice = s.unitsPerDevice;
    m_dDevicePerUnit = s.devicePerUnit;
  }
  // Must come before the comparison, because oldUpd already carries the sign of the last flip.
  // Compared unflipped, 0.5 against -0.5 would report a change on each pass.
  ApplyFlip();
  if (m_dUnitsPerDevice != oldUpd) {
    SetRecalcMask(AXIS_RECALC_LABELS | AXIS_RECALC_TITLES, 0);
    return 1;
  }
  return 0;
}

void GraphAxisLinear::ApplyFlip() {
  // A factor of 0 is turned away here because the reciprocal below would divide by it.
  if (!m_flip.Get() || !(IsAdjacent() || IsOpposed() || m_position == GS_LEFT) || m_dUnitsPerDevice == 0) return;
  // For 0 to 100 over 200 device units, 0.5 becomes -0.5, the reciprocal becomes -2, and the
  // limits become 100 and 0. After a flip the scaled minimum is the larger number, so code that
  // walks the range has to order the two itself.
  m_dUnitsPerDevice = -m_dUnitsPerDevice;
  m_dDevicePerUnit = 1 / m_dUnitsPerDevice;
  std::swap(m_dScaledMin, m_dScaledMax);
}

int GraphAxisLinear::RecalcLayout_Scale() {
  if (!Pending(AXIS_RECALC_SCALE)) return 0;
  Clear(AXIS_RECALC_SCALE);
  // The old factor is passed by value, so it survives the reset at the start of ScaleLinear and
  // can be compared at its end.
  return ScaleLinear(m_dUnitsPerDevice);
}

// --- drawing ---------------------------------------------------------------------------------------

void GraphAxisLinear::DoDraw(CDC* dc, plat::Graphics& g) { DrawLinear(dc, g); }

void GraphAxisLinear::DrawLinear(CDC* dc, plat::Graphics& g) {
  // Without data or a usable scale the marks are left out, but the base class still draws its
  // part.
  if (!axis::HasValue(m_dScaledMin) || !axis::HasValue(m_dScaledMax) || !IsObjectEoD() || m_dLabelStep == 0) {
    GraphAxis::DoDraw(dc, g);
    return;
  }
  plat::GpPen pen1, pen2;
  GDIp_SetPen(pen1, m_penAnno1.Get());
  GDIp_SetPen(pen2, m_penAnno2.Get());
  const plat::FontHandle font =
      MakeFont(m_fontLabel[0], g.canvas().dpi(), (m_style.Get() & AXIS_STYLE_PORTRAIT) ? 900 : 0);
  const bool gridAllowed = !IsTemplated();
  const DWORD labels = m_labels.Get(), anno = m_anno.Get();
  const int tic1 = m_ticAnno1.Get(), tic2 = m_ticAnno2.Get();
  const int effective = static_cast<int>(GetLengthEffective());
  const int w = m_penAxis.Get().lp.lopnWidth.x;
  // A flipped axis holds its limits in reverse, so they are put in ascending order for the walk.
  const double lo = std::min(m_dScaledMin, m_dScaledMax), hi = std::max(m_dScaledMin, m_dScaledMax);
  const double step = std::fabs(m_dLabelStep), minor = std::fabs(m_dMinorStep);
  for (double v : axis::StepMarks(lo, hi, step)) {
    // The mask spans the primary labelling bits, including the 0x80 and 0x100 offered by
    // BuildPage; with none of them set, the marks stay unlabelled.
    if (labels & 0x1E0) DoLabel(g, font, v, axis::LinearLabelText(v, m_nExponent, m_nPrecision, step), 1, false);
    int d = axis::DeviceTrunc(Scale2axis(Transform(v)));
    // Reduces d to the distance from the nearer end of the axis. With an effective length of 200
    // and a pen width of 1, a mark at 198 gets 200 - 1 - 198 = 1.
    if (d >= effective - w - d) d = effective - w - d;
    // Marks closer than 3 to either end get no annotation, which keeps them clear of the axis
    // ends. Their labels were already handled above.
    if (d >= 3) Annotate(g, v, anno, 0x1, 0x100, 0x10000, 0x1000000, tic1, pen1, gridAllowed);
    if (!(minor > 0)) continue;
    // Counted from the primary mark, never past the next one.
    const double u = v + step;
    // The cap bounds the loop when the minor step is tiny compared with the label step.
    for (int k = 1; k < axis::kMarkCap; ++k) {
      const double m = v + k * minor;
      // The small tolerance keeps rounding from putting a secondary mark on top of the next
      // primary one. From 0 with step 10 and minor 2.5 the marks are 2.5, 5 and 7.5; the fourth,
      // 10, ends the loop.
      if (!(m < u - step * 1e-9)) break;
      if (labels & 0x3C00) DoLabel(g, font, m, axis::LinearLabelText(m, m_nExponent, m_nPrecision, minor), 2, false);
      // A false result ends the secondary marks of this interval only; the outer loop goes on with
      // the next primary mark.
      if (!Annotate(g, m, anno, 0x2, 0x200, 0x20000, 0x2000000, tic2, pen2)) break;
    }
  }
  GraphAxis::DoDraw(dc, g);
}

// --- properties --------------------------------------------------------------------------------------

void GraphAxisLinear::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // The node is seated once, so later calls keep the same item and only repeat the bindings.
  if (m_nodeLinear.IsVoid()) {
    const std::wstring name = L"AxisLinear[" + m_strTag + L"]";
    // Names of earlier trees.
    if (name == L"AxisLinear[STDEV]" && node.Exists(L"AxisLinear[StdDev]"))
      QevmsgRefactor_Rename(node, L"AxisLinear[StdDev]", name.c_str());
    if (name == L"AxisLinear[WmR]" && node.Exists(L"AxisLinear[Williams]"))
      QevmsgRefactor_Rename(node, L"AxisLinear[Williams]", name.c_str());
    // Has to follow the renames, so that settings kept under an old name are already found under
    // the current one.
    m_nodeLinear.Seat(node.DeclareItem(name.c_str()));
  }
  if (m_nodeLinear.Exists(L"PenAnno1")) m_nodeLinear.Truncate(0);  // the layout of earlier trees
  m_pParentObject = parent;
  GraphObject* root = parent ? parent->GetRootObject() : nullptr;
  // Without a root object or its global node, the fonts, pens and tics below aren't bound here and
  // keep their current values.
  if (root && !root->r_GridPropsGlobal().IsVoid()) {
    QevmsgField ps1 = root->r_GridPropsGlobal().DeclareItem(L"GraphAxisPS1");
    m_fontLabel[0].Bind(ps1.DeclareItem(L"FontLabel1", m_fontLabel[0].c_data()));
    m_fontTitle.Bind(ps1.DeclareItem(L"FontTitle", m_fontTitle.c_data()));
    static const wchar_t* const kFonts[] = {L"FontLabel2", L"FontLabel3", L"FontLabel4", L"FontLabel5"};
    for (int i = 0; i < 4; ++i) {
      // Index 0 was bound above, so FontLabel2 to FontLabel5 go to entries 1 to 4.
      LOGFONTcrx def = m_fontLabel[static_cast<std::size_t>(i + 1)].Get();
      m_fontLabel[static_cast<std::size_t>(i + 1)].Bind(LOGFONTcrxDeclareItem(ps1, kFonts[i], def));
    }
    // Only an extra axis binds this font, and it does so under its own node, so its title colour
    // isn't shared with the stack.
    if (!m_bSynchronised) m_fontTitleExtra.Bind(m_nodeLinear.DeclareItem(L"FontTitleExtra", m_fontTitleExtra.c_data()));
    LOGPEN2LOGPENcrx(ps1, L"PenAnno1");
    LOGPEN2LOGPENcrx(ps1, L"PenAnno2");
    m_penAnno1.Bind(ps1.DeclareItem(L"PenAnno1", m_penAnno1.c_data()));
    m_penAnno2.Bind(ps1.DeclareItem(L"PenAnno2", m_penAnno2.c_data()));
    m_ticAnno1.Bind(ps1.DeclareItem(L"TicAnno1", m_ticAnno1.c_data()));
    m_ticAnno2.Bind(ps1.DeclareItem(L"TicAnno2", m_ticAnno2.c_data()));
  }
  QevmsgRefactor_Delete(m_nodeLinear, L"ScaleLimitMin");
  QevmsgRefactor_Delete(m_nodeLinear, L"ScaleLimitMax");
  // The base class receives this axis's node instead of the caller's, so its items nest below it.
  GraphAxis::CreateGridProps(parent, m_nodeLinear);
}

int GraphAxisLinear::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  // Only a title font edit on an extra axis is handled here, since it must reach two fonts;
  // everything else goes to the base class.
  const std::wstring name = item.c_name();
  if (m_bSynchronised || !(plat::iequals(name, L"FontTitle") || plat::iequals(name, L"FontTitleExtra")))
    return GraphAxis::UpdateGridProps(item, flags);
  // Face and size are shared by the stack; the colour stays this extra axis's own.
  Zypc_vBlob<LOGFONTcrx> read;
  read.Bind(item);
  LOGFONTcrx v = read.Get();
  v.lf.lfOutPrecision = 7;
  // When the edited item is the one already bound, it holds the new value and needs no second
  // write.
  if (!m_fontTitleExtra.Item().IsSame(item)) m_fontTitleExtra = v;
  LOGFONTcrx shared = v;
  shared.textColor = m_fontTitle.Get().textColor;
  const LOGFONTcrx cur = m_fontTitle.Get();
  // The whole record is compared, so the common font is written only when face, size or another
  // shared attribute really differs.
  if (std::memcmp(&cur, &shared, sizeof shared) != 0) m_fontTitle = shared;
  RootRecalc(AXIS_RECALC_SCALE | AXIS_RECALC_LABELS | AXIS_RECALC_TITLES | AXIS_RECALC_MARGINS);
  return 1;
}

void GraphAxisLinear::CopyGridProps(QevmsgField& target, int flags) {
  QevmsgField into = target.DeclareItem(L"GraphAxisLinear");
  GraphAxis::CopyGridProps(into, flags);
}

void GraphAxisLinear::PasteGridProps(QevmsgField& pasted, int flags) {
  // CopyGridProps wraps its data in an item of this name. Without it the paste does nothing, so
  // data copied from a logarithmic axis, whose outer item is named differently, is ignored.
  if (!pasted.Exists(L"GraphAxisLinear")) return;
  QevmsgField from = pasted.SelectItem(L"GraphAxisLinear");
  GraphAxis::PasteGridProps(from, flags);
}

AxisPage GraphAxisLinear::BuildPage() {
  AxisPage page;
  page.comboTag = L"Linear Axis";
  // Before the axis node exists there is no title item to edit, so the row gets a void field.
  QevmsgField title = m_nodeAxis.IsVoid() ? QevmsgField() : m_nodeAxis.DeclareItem(L"Title", QevmsgData(L"", hvx::kWText2));
  // Title visibility, title offset, orientation and label offset are different bits of this one
  // style word. The same number may mean something else in m_labels: 0x80 is a left label offset
  // here but normal primary labelling there.
  QevmsgField& style = m_style.Item();
  const wchar_t* common = L"  Common to all charts in this stack.";
  auto withCommon = [&](const wchar_t* text) { return std::wstring(text) + common; };

  AxisPageGroup t{L"Axis Title Details", L"Axis title details and display management", {}};
  t.items.push_back({AxisItemKind::Text, L"Title", L"Title to be applied to the Axis", title, {}});
  t.items.push_back({AxisItemKind::Bnum, L"Title visibility", L"Combo for selecting title visibility options (Yes | No)",
                     style, {{L"Yes", 0x1000}, {L"No", 0}}});
  t.items.push_back({AxisItemKind::Bnum, L"Title Offset", L"Combo for selecting title offset options (Left | Centre | Right)",
                     style, {{L"Left", 0x4000}, {L"Center", 0x8000}, {L"Right", 0x10000}}});

  AxisPageGroup f{L"Axis Fonts", L"Common Linear Axis pens and labelling fonts", {}};
  if (IsTemplated())
    f.items.push_back({AxisItemKind::PenCrx, L"Axis Pen",
                       L"Activates Properties Grid Pen Selection Dialog for axis pen.  Common to all 'extra' chart axis in this stack.",
                       m_penAxis.Item(), {}});
  f.items.push_back({AxisItemKind::Font, L"Primary Label Font",
                     withCommon(L"Activates Properties Grid Font Selection Dialog for primary labels."), m_fontLabel[0].Item(), {}});
  f.items.push_back({AxisItemKind::Font, L"Secondary Label Font",
                     withCommon(L"Activates Properties Grid Font Selection Dialog for secondary labels."), m_fontLabel[1].Item(), {}});
  std::wstring titleDesc = withCommon(L"Activates Properties Grid Font Selection Dialog for titles.");
  if (!m_bSynchronised) titleDesc += L"  Color unique to this extra axis only.";
  // Shows the font this axis really uses for its title, matching the binding in CreateGridProps.
  f.items.push_back({AxisItemKind::Font, L"Title Font", titleDesc,
                     m_bSynchronised ? m_fontTitle.Item() : m_fontTitleExtra.Item(), {}});

  AxisPageGroup l{L"Axis Labelling", L"Common Axis labelling details", {}};
  l.items.push_back({AxisItemKind::Bnum, L"Orientation",
                     L"Activates combo for selection of axis labelling orientation (Portrait | Landscape)", style,
                     {{L"Landscape", 0x400}, {L"Portrait", 0x800}}});
  l.items.push_back({AxisItemKind::Bnum, L"Labels Offset",
                     L"Activates combo for selection of axis labels offset from (Left | Center | Right)", style,
                     {{L"Left", 0x80}, {L"Centre", 0x100}, {L"Right", 0x200}}});
  // These values must stay inside the masks DrawLinear tests, 0x1E0 for primary and 0x3C00 for
  // secondary labels; a style bit outside them would draw no labels.
  l.items.push_back({AxisItemKind::Bnum, L"Primary Labelling",
                     L"Activates combo for selection of primary axis labelling style from (Normal | Abbreviated | None)",
                     m_labels.Item(), {{L"Normal", 0x80}, {L"Abbreviated", 0x100}, {L"None", 0}}});
  l.items.push_back({AxisItemKind::Bnum, L"Secondary Labelling",
                     L"Secondary labelling style from (Full, Normal, Abbreviated or None)", m_labels.Item(),
                     {{L"Full", 0x800}, {L"Normal", 0x1000}, {L"Abbreviated", 0x2000}, {L"None", 0}}});

  const wchar_t* annoDesc =
      L"Activates combo for selection of primary axis labelling style from (Grid | Internal Tics | External Tics | Checks | None)";
  AxisPageGroup a{L"Axis Annotations", L"Common Axis annotation details", {}};
  a.items.push_back({AxisItemKind::Bnum, L"Primary Annotation", annoDesc, m_anno.Item(), axisopt::kPrimaryAnno});
  a.items.push_back({AxisItemKind::Bnum, L"Secondary Annotation", annoDesc, m_anno.Item(), axisopt::kSecondaryAnno});

  AxisPageGroup gr{L"Axis Gridding, Checks and Tics", L"Axis gridding, checks and tics.  Common to all charts in this stack.", {}};
  gr.items.push_back({AxisItemKind::PenCrx, L"Primary Pen",
                      withCommon(L"Activates Properties Grid Pen Selection Dialog for primary axis annotations pen."),
                      m_penAnno1.Item(), {}});
  gr.items.push_back({AxisItemKind::Int, L"Primary check size", withCommon(L"Size of primary axis checks and tics."),
                      m_ticAnno1.Item(), {}});
  gr.items.push_back({AxisItemKind::PenCrx, L"Secondary Pen",
                      withCommon(L"Activates Properties Grid Pen Selection Dialog for secondary axis annotations pen."),
                      m_penAnno2.Item(), {}});
  gr.items.push_back({AxisItemKind::Int, L"Secondary check size", withCommon(L"Size of secondary axis checks and tics."),
                      m_ticAnno2.Item(), {}});

  AxisPageGroup s{L"Axis Scaling (Manual)", L"Axis manual scaling parameters", {}};
  s.items.push_back({AxisItemKind::Double, L"Upper Limit", L"Upper manual scaling limit", m_manualMax.Item(), {}});
  s.items.push_back({AxisItemKind::Double, L"Lower Limit", L"Lower manual scaling limit", m_manualMin.Item(), {}});

  // The order of this list is the order of the groups on the page. The groups are moved out, so
  // they must not be used afterwards.
  for (AxisPageGroup* g : {&t, &f, &l, &a, &gr, &s}) page.groups.push_back(std::move(*g));
  return page;
}
