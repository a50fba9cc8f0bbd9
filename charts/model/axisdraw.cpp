// Labels, titles, margins and the base drawing of an axis.
#include <algorithm>
#include <cstdarg>
#include <map>
#include <string_view>
#include <unordered_set>
#include <unordered_map>

#include "charts/model/axis.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphformat.h"
#include "platform/text.h"
#include "uihelpers/gdirecords.h"

namespace {
// Declared ahead of its body because the label layout step needs it before the section that
// defines it.
CRect MeasureLabel(plat::Graphics& g, const std::wstring& text, const plat::FontHandle& font);
}

// --- fonts -------------------------------------------------------------------------------------------

void GraphAxis::PrepareFont(Zypc_vBlob<LOGFONTcrx>& font, int escapement) {
  // Every write of a stored item marks the workspace modified: write only what changes.
  LOGFONTcrx f = font.Get();
  if (f.lf.lfOutPrecision == 7 && f.lf.lfEscapement == escapement && f.lf.lfOrientation == escapement) return;
  f.lf.lfOutPrecision = 7;
  f.lf.lfEscapement = escapement;
  f.lf.lfOrientation = escapement;
  font = f;
}

// An escapement of zero or more is written into the stored record through PrepareFont. A negative
// one leaves the record as it is, which is how the painting path asks for a font without touching
// stored data.
plat::FontHandle GraphAxis::MakeFont(Zypc_vBlob<LOGFONTcrx>& font, int dpi, int escapement) {
  if (escapement >= 0) PrepareFont(font, escapement);
  return plat::Font::fromRecord(font.Get(), dpi);
}

// One shared canvas at 96 dpi serves every axis, so the layout sizes do not depend on the
// resolution of the surface painted later.
plat::Canvas& GraphAxis::LayoutCanvas() {
  static plat::MeasureCanvas canvas(96);
  return canvas;
}

// --- label walk --------------------------------------------------------------------------------------

GraphAxis::LabelCursor* GraphAxis::EnumLabels(LabelCursor& cursor) {
  // A zero step or a missing limit yields null, so a caller's loop over the labels runs no pass at
  // all.
  if (m_dLabelStep == 0 || !axis::HasValue(m_dScaledMin) || !axis::HasValue(m_dScaledMax)) return nullptr;
  // The walk starts from the smaller limit, so an axis whose limits are reversed is still walked
  // upwards.
  cursor.value = std::min(m_dScaledMin, m_dScaledMax);
  cursor.index = 0;
  return &cursor;
}

// Returns the text of the current value and moves the cursor on. The pointer is taken by reference
// and becomes null once the last text is handed out, so the caller tests it before each call.
std::wstring GraphAxis::GetNextLabel(LabelCursor*& position) {
  if (!position) return L"";
  std::wstring text = axis::LinearLabelText(position->value, m_nExponent, m_nPrecision, m_dLabelStep);
  // Walked by index from the lower limit: a step below the values' resolution still ends.
  const double lo = std::min(m_dScaledMin, m_dScaledMax), hi = std::max(m_dScaledMin, m_dScaledMax);
  const double step = std::fabs(m_dLabelStep);
  ++position->index;
  // Computed afresh from the index rather than added up, so rounding errors do not build up along
  // the axis.
  position->value = lo + position->index * step;
  // The billionth of a step lets a last value that lands a rounding error above the limit still
  // count. From 0 to 1 by 0.1, index 10 is kept and index 11, at 1.1, ends the walk after eleven
  // texts. The cap bounds the count for very small steps.
  if (position->value > hi + step * 1e-9 || position->index >= axis::kMarkCap) position = nullptr;
  return text;
}

// --- layout steps ------------------------------------------------------------------------------------

int GraphAxis::RecalcLayout_Labels() {
  // The three layout steps run in the order labels, titles, margins: each reads sizes set by the
  // one before and marks the later ones pending when its own result changes. The return value is 1
  // when something changed.
  if (!Pending(AXIS_RECALC_LABELS)) return 0;
  Clear(AXIS_RECALC_LABELS);
  using namespace axisgeo;
  const int oldOffset = m_geo[kLabelOffset], oldSize = m_geo[kLabelSize], oldBand = m_geo[kLabelBand];
  m_geo[kLabelOffset] = m_geo[kLabelSize] = m_geo[kLabelBand] = 0;
  if (IsTemplated()) m_nWidthAdj = m_penAxis.Get().lp.lopnWidth.x;

  plat::Canvas& dc = LayoutCanvas();
  plat::Graphics g(dc);
  int h = 0;
  plat::FontHandle font1;
  for (int i = 0; i < 5; ++i) {
    plat::FontHandle f = plat::Font::fromRecord(m_fontLabel[static_cast<std::size_t>(i)].Get(), dc.dpi());
    if (i == 0) font1 = f;
    // The five font heights go into consecutive slots, so the slots after kFontHeight1 must stay
    // together and in this order.
    m_geo[kFontHeight1 + i] = GDIp_GetFontHeight(&g, f);
    h = std::max(h, m_geo[kFontHeight1 + i]);
  }
  m_geo[kLabelHeight] = h;
  // A quarter of the tallest font, but at least 2: a height of 16 gives 4, a height of 6 would
  // give 1 and is raised to 2.
  const int gap = std::max(h / 4, 2);
  const DWORD s = m_style.Get();
  const bool on = ((s & AXIS_STYLE_LABELS_SERIES) && !m_series.empty()) || (s & AXIS_STYLE_LABELS);
  // Here the text runs along the axis, so the room it takes away from the axis is one line height
  // and no text needs measuring. With h 16 and a width adjustment of 1, the offset is 5, the size
  // 16 and the band 21.
  if (((s & AXIS_STYLE_LANDSCAPE) && IsHorz()) || ((s & AXIS_STYLE_PORTRAIT) && IsVert())) {
    if (on) {
      m_geo[kLabelOffset] = m_nWidthAdj + gap;
      m_geo[kLabelSize] = h;
      m_geo[kLabelBand] = m_geo[kLabelOffset] + h;
    }
  } else if (on) {
    // Otherwise the text stands across the axis and the widest label decides the room, so every
    // label is walked and measured in the first label font.
    int widest = 0;
    std::unordered_set<std::wstring> seen;  // equal texts measure alike
    LabelCursor cursor;
    for (LabelCursor* pos = EnumLabels(cursor); pos;) {
      std::wstring text = GetNextLabel(pos);
      ApplyThousandsSuffixes(text);
      if (!seen.insert(text).second) continue;
      widest = std::max(widest, MeasureLabel(g, text, font1).Width());
    }
    m_geo[kLabelSize] = widest;
    // Only a vertical axis adds the line width to the gap in this case; the branch above adds it
    // for both directions.
    m_geo[kLabelOffset] = gap + (IsVert() ? m_nWidthAdj : 0);
    m_geo[kLabelBand] = m_geo[kLabelOffset] + widest;
  }
  m_geo[kLabelSizeCopy] = m_geo[kLabelSize];
  // The later steps are woken only by a real change, which keeps a repeated layout from spreading
  // to the titles and margins.
  if (m_geo[kLabelOffset] != oldOffset || m_geo[kLabelSize] != oldSize || m_geo[kLabelBand] != oldBand) {
    SetRecalcMask(AXIS_RECALC_TITLES | AXIS_RECALC_MARGINS, 0);
    return 1;
  }
  return 0;
}

int GraphAxis::RecalcLayout_Titles() {
  if (!Pending(AXIS_RECALC_TITLES)) return 0;
  Clear(AXIS_RECALC_TITLES);
  using namespace axisgeo;
  const int oldOffset = m_geo[kTitleOffset], oldHeight = m_geo[kTitleHeight], oldBand = m_geo[kTitleBand];
  m_geo[kTitleOffset] = m_geo[kTitleHeight] = m_geo[kTitleBand] = 0;
  if (IsScanning()) return 1;
  std::wstring text = plat::trim(GetTitle());
  // The summary makes the text non-empty even without a title, so the empty-title case below no
  // longer applies. It also stops a "Volume" title from matching the comparison that follows.
  if (!m_strDSetSummary.empty()) text += L" (" + m_strDSetSummary + L")";
  const bool volume = plat::iequals(text, L"Volume");
  const DWORD s = m_style.Get();
  // Title room requires labels to be on. It is then reserved for a shown title, and also for an
  // empty one unless the style rules that out.
  if ((s & AXIS_STYLE_LABELS) && ((s & AXIS_STYLE_TITLE) || (text.empty() && !(s & AXIS_STYLE_NO_EMPTY_TITLE)))) {
    plat::Canvas& dc = LayoutCanvas();
    plat::Graphics g(dc);
    const int h = GDIp_GetFontHeight(&g, plat::Font::fromRecord(m_fontTitle.Get(), dc.dpi()));
    // The title begins where the label band ends, so the label step must have run first.
    m_geo[kTitleOffset] = m_geo[kLabelBand];
    m_geo[kTitleHeight] = h;
    m_geo[kTitleBand] = h;
    m_geo[kTitleGap] = h / 4 + 1;
  }
  // For a volume title any non-zero offset counts as a change, even one equal to the previous
  // offset, so the margins are computed again.
  const bool offsetChanged = volume ? m_geo[kTitleOffset] != 0 : m_geo[kTitleOffset] != oldOffset;
  if (m_geo[kTitleBand] != oldBand || m_geo[kTitleHeight] != oldHeight || offsetChanged) {
    SetRecalcMask(AXIS_RECALC_MARGINS, 0);
    return 1;
  }
  return 0;
}

int GraphAxis::RecalcLayout_Margins() {
  if (!Pending(AXIS_RECALC_MARGINS)) return 0;
  using namespace axisgeo;
  // The sum of everything beside the axis: a title gap of 5, a title band of 16 and a label band
  // of 21 make 42.
  const int margin = m_geo[kTitleGap] + m_geo[kTitleBand] + m_geo[kLabelBand];
  Clear(AXIS_RECALC_MARGINS);
  // An unchanged total stops here, so the pane is not asked for a new layout.
  if (margin == m_geo[kMargin]) return 0;
  m_geo[kMargin] = margin;
  GraphObject::SetRecalcMask(0xC00, 0);  // the pane lays out its axes again
  return 1;
}

// --- labels ------------------------------------------------------------------------------------------

namespace {
// Axes measure the same few texts ("1" to "31", month names, years) over and over: keep their boxes
// per font (fonts of equal records are one object, with one id) and resolution.
struct TextHash {
  using is_transparent = void;
  // Together with is_transparent and equal_to<>, this lets find take a view directly, with no
  // temporary wstring.
  std::size_t operator()(std::wstring_view s) const { return std::hash<std::wstring_view>{}(s); }
};
using TextBoxes = std::unordered_map<std::wstring, CRect, TextHash, std::equal_to<>>;

// The cache is static data without a lock, so calls must not overlap between threads.
CRect MeasureLabel(plat::Graphics& g, const std::wstring& text, const plat::FontHandle& font) {
  // Looked up without making a key: a label is measured on every paint of every axis.
  static std::map<std::pair<std::uint64_t, int>, TextBoxes> cache;
  // Counts the boxes over all fonts together, not per font.
  static std::size_t held = 0;
  // A null font shares the key id 0. The resolution is part of the key because the same font
  // measures differently on another canvas.
  const std::pair<std::uint64_t, int> key{font ? font->id() : 0, g.canvas().dpi()};
  if (auto boxes = cache.find(key); boxes != cache.end())
    if (auto it = boxes->second.find(std::wstring_view(text)); it != boxes->second.end()) return it->second;
  // Tested before inserting, so up to 4097 boxes are held; the next miss then drops them all and
  // starts again, with no ageing of single entries.
  if (held > 4096) {
    cache.clear();
    held = 0;
  }
  const CRect box = GDIp_MeasureString(g, text, font);
  cache[key].emplace(text, box);
  ++held;
  return box;
}

// Picks the alignment bits for a label from the axis position and the style. AXIS_STYLE_ALIGN1
// wins when both alignment flags are set, neither flag selects the third variant, and a position
// outside 0 to 9 gives 0.
unsigned LabelAlignment(int position, DWORD style) {
  const bool t = (style & AXIS_STYLE_PORTRAIT) != 0;
  const int variant = (style & AXIS_STYLE_ALIGN1) ? 0 : (style & AXIS_STYLE_ALIGN2) ? 1 : 2;
  if (position >= 2 && position <= 5) {
    if (variant == 0) return t ? 0x42 : 0x84;
    if (variant == 1) return 0x44;
    return t ? 0x41 : 0x24;
  }
  if (position == 0) {
    if (variant == 0) return t ? 0x06 : 0x42;
    if (variant == 1) return t ? 0x04 : 0x44;
    return t ? 0x44 : 0x41;
  }
  if (position >= 6 && position <= 9) {
    if (variant == 0) return 0x82;
    if (variant == 1) return t ? 0x84 : 0x42;
    return t ? 0x81 : 0x22;
  }
  if (position == 1) return variant == 0 ? 0x42 : variant == 1 ? 0x44 : 0x41;
  return 0;
}
}  // namespace

// Places a label and offers it to the queue; nothing is drawn until DoLabelFlush. The result is
// false in every case, so it says nothing about whether the label was taken.
bool GraphAxis::DoLabel(plat::Graphics& g, const plat::FontHandle& font, double value, const std::wstring& text,
                        int level, bool measureOnly) {
  using namespace axisgeo;
  std::wstring label = text;
  // Types 4 and 8 keep their text as given, and so does a text that already has a decimal point.
  if (m_nType != 4 && m_nType != 8 && label.find(L'.') == std::wstring::npos) ApplyThousandsSuffixes(label);
  const DWORD s = m_style.Get();
  const bool upright = !(s & AXIS_STYLE_PORTRAIT);
  const unsigned align = LabelAlignment(m_position, s);
  const CRect box = MeasureLabel(g, label, font);
  const double p = Scale2axis(Transform(value));
  const int o = m_geo[kLabelOffset];
  // On a horizontal axis the value moves x along the axis. On a vertical one x is the label
  // offset, and Sign decides on which side of the axis it falls.
  int x = IsHorz() ? m_nOriginX + axis::DeviceRound(p) : m_nOriginX - o * Sign();
  int y = GraphAxis::Axis2devY(p, -o);
  if (m_position == 0 && upright) y += m_geo[kLabelHeight];
  if (m_position == 0 && !upright && !(s & (AXIS_STYLE_ALIGN1 | AXIS_STYLE_ALIGN2))) x += m_geo[kLabelHeight] / 2;
  RECT r{x, y, x + box.Width(), y + box.Height()};
  // Only the rectangle is shifted; x and y stay the anchor, because the alignment bits move the
  // text when it is drawn. With x 100 and a width of 40, bit 0x01 gives 80 to 120 and bit 0x04
  // gives 60 to 100.
  if (IsHorz() && upright) {
    const int shift = (align & 0x01) ? box.Width() / 2 : (align & 0x04) ? box.Width() : 0;
    r.left -= shift;
    r.right -= shift;
  }
  if (!measureOnly) {
    // The builder captures locals by reference and moves the text out, so it must run at most once
    // and before this method returns.
    AxisLabels().Offer(r, level, [&] {
      AxisLabel a;
      a.text = std::move(label);
      a.rect = r;
      a.level = level;
      a.upright = upright ? 1 : 0;
      a.font = font;
      a.alignment = align;
      a.x = float(x);
      a.y = float(y);
      return a;
    });
  }
  // Recorded even when only measuring, so the box of the latest label is known either way.
  m_lastLabelRect = r;
  m_lastLabelLevel = level;
  return false;
}

bool GraphAxis::DoLabel(plat::Graphics& g, double value, const std::wstring& text, int level, bool measureOnly) {
  if (level < 1 || level > 4) return false;
  // The -1 keeps the stored escapement, so painting a label does not modify the stored font.
  const plat::FontHandle font = MakeFont(LabelFont(level), g.canvas().dpi(), -1);
  return DoLabel(g, font, value, text, level, measureOnly);
}

namespace {
// GDI text alignment for a label on a device context, and which offsets it takes.
struct DCLabelPlace {
  UINT align = 0;
  bool halfHeightX = false, halfHeightY = false, labelSizeY = false;
};
// The device context counterpart of LabelAlignment, with the same precedence of the alignment
// flags. Besides the alignment it reports which offsets the caller has to add to the anchor.
DCLabelPlace PlaceOnDC(int position, DWORD style) {
  constexpr UINT kRight = 2, kCentre = 6, kBottom = 8;
  const bool t = (style & AXIS_STYLE_PORTRAIT) != 0;
  const int variant = (style & AXIS_STYLE_ALIGN1) ? 0 : (style & AXIS_STYLE_ALIGN2) ? 1 : 2;
  DCLabelPlace p;
  if (position >= 2 && position <= 5) {
    if (variant == 0) p.align = t ? kBottom : kRight;
    else if (variant == 1) p.align = t ? kBottom : kBottom | kRight;
    else if (t) p.align = kBottom | kCentre;
    else p.align = kBottom | kRight, p.halfHeightY = true;
  } else if (position == 0) {
    if (variant == 0) p.align = t ? kRight : kBottom, p.labelSizeY = !t;
    else if (variant == 1) p.align = t ? kRight : kBottom | kRight, p.labelSizeY = !t;
    else if (t) p.align = kBottom | kRight, p.halfHeightX = true;
    else p.align = kBottom | kCentre, p.labelSizeY = true;
  } else if (position >= 6 && position <= 9) {
    if (variant == 0) p.align = 0;
    else if (variant == 1) p.align = kBottom;
    else if (t) p.align = kCentre;
    else p.align = kBottom, p.halfHeightY = true;
  } else if (position == 1) {
    p.align = variant == 0 ? kBottom : variant == 1 ? kBottom | kRight : kBottom | kCentre;
  }
  return p;
}
}  // namespace

// Unlike the Graphics version this one draws at once, without the queue. The context's state is
// saved first and restored at the end, so the font and colour set here do not reach the caller.
bool GraphAxis::DoLabel(CDC* dc, const plat::FontHandle& font, double value, const std::wstring& text, int level,
                        bool measureOnly) {
  using namespace axisgeo;
  if (!dc) return false;
  const int saved = dc->saveState();
  dc->selectFont(font);
  // Levels 2 to 5 use their own font's colour; any other level falls back to the first.
  const int colourLevel = level >= 2 && level <= 5 ? level : 1;
  dc->setTextColor(LabelFont(colourLevel).Get().textColor & 0xFFFFFF);
  const DWORD s = m_style.Get();
  const bool upright = !(s & AXIS_STYLE_PORTRAIT);
  const DCLabelPlace place = PlaceOnDC(m_position, s);
  const RECT box = CDC_GetStringRect(dc, text);
  const int w = box.right - box.left, h = box.bottom - box.top;
  // A LOGFONT height is negative when it gives the character height, hence the absolute value.
  const int fontHeight = std::abs(LabelFont(1).Get().lf.lfHeight);
  const double p = Scale2axis(Transform(value));
  const int o = m_geo[kLabelOffset];
  int x = IsHorz() ? m_nOriginX + axis::DeviceRound(p) : m_nOriginX - o * Sign();
  int y = GraphAxis::Axis2devY(p, -o);
  if (place.halfHeightX) x += fontHeight / 2;
  if (place.halfHeightY) y += fontHeight / 2;
  if (place.labelSizeY) y += m_geo[kLabelSize];
  RECT r{x, y, x + w, y + h};
  if (upright) {
    // Centre (6) contains the right bit (2), so it must be tested first, on both bits; otherwise
    // centred text would be shifted as right-aligned. A width of 40 shifts by 20 when centred and
    // by 40 when right-aligned.
    const int shift = (place.align & 6) == 6 ? w / 2 : (place.align & 2) ? w : 0;
    r.left -= shift;
    r.right -= shift;
  }
  // A lower level number outranks a higher one: a level 1 label overlapping the previous level 3
  // label paints it over with the background. With equal levels nothing is erased. Only the most
  // recent label is remembered, so older ones are not compared.
  if (!m_lastLabelRect.isEmpty() && RECT_Overlap(r, m_lastLabelRect) && level < m_lastLabelLevel) {
    dc->fillSolidRect(m_lastLabelRect, dc->bkColor());
    m_lastLabelRect = RECT{};
  }
  if (!measureOnly) CDC_TextOut(dc, x, y, text, place.align);
  m_lastLabelRect = r;
  m_lastLabelLevel = level;
  dc->restoreState(saved);
  return false;
}

bool GraphAxis::DoLabel(CDC* dc, double value, const std::wstring& text, int level, bool measureOnly) {
  if (!dc || level < 1 || level > 4) return false;
  // The rotation is set on a copy, so the stored font stays unmodified. Escapement counts tenths
  // of a degree, so 900 is a quarter turn.
  LOGFONTcrx f = LabelFont(level).Get();
  const int turn = (m_style.Get() & AXIS_STYLE_PORTRAIT) ? 900 : 0;
  f.lf.lfEscapement = turn;
  f.lf.lfOrientation = turn;
  f.lf.lfOutPrecision = 7;
  return DoLabel(dc, plat::Font::fromRecord(f, dc->dpi()), value, text, level, measureOnly);
}

// Draws the labels queued by the Graphics version of DoLabel, then resets the queue. Returns false
// when there was nothing to draw.
bool GraphAxis::DoLabelFlush(plat::Graphics& g) {
  if (AxisLabels().Empty()) return false;
  // Drawn from the queue itself, which keeps its room for the next axis (drawing offers nothing).
  for (const AxisLabel& a : AxisLabels().Labels()) {
    const int level = a.level >= 2 && a.level <= 5 ? a.level : 1;
    plat::GpBrush brush;
    brush.color = COLORREF2ARGB(LabelFont(level).Get().textColor & 0xFFFFFF);
    if (a.upright)
      GDIp_DrawStringAligned(g, a.text, a.font, {a.x, a.y}, &brush, a.alignment);
    else
      GDIp_DrawStringPortrait(g, a.text, a.font, {a.x, a.y}, &brush, a.alignment);
  }
  DoLabelReset();
  return true;
}

bool GraphAxis::DoLabelReset() {
  AxisLabels().Reset();
  // With an empty rectangle the first label of the next run has no predecessor to overlap, so the
  // leftover level does no harm.
  m_lastLabelRect = RECT{};
  return true;
}

// --- grid and tics -----------------------------------------------------------------------------------

void GraphAxis::DrawGridLine(plat::Graphics& g, double value, const plat::GpPen& pen) {
  // The line starts on the axis and crosses the plot by the grid width. With origin (40, 300), a
  // width of 200, Sign 1 and p 50, a horizontal axis gets a line at x 90 from y 300 to 100.
  const int p = axis::DeviceRound(Scale2axis(Transform(value)));
  if (IsHorz())
    g.drawLine(pen, m_nOriginX + p, m_nOriginY, m_nOriginX + p, m_nOriginY - m_nGridWidth * Sign());
  else
    g.drawLine(pen, m_nOriginX, m_nOriginY - p, m_nOriginX + m_nGridWidth * Sign(), m_nOriginY - p);
}

// Draws one tic across the axis line: outward is the length on the side of the labels, inward the
// length towards the grid. Either may be 0 for a one-sided tic.
void GraphAxis::DoAnnotation(plat::Graphics& g, double value, int outward, int inward, const plat::GpPen& pen) {
  const int p = axis::DeviceRound(Scale2axis(Transform(value)));
  if (IsHorz())
    g.drawLine(pen, m_nOriginX + p, m_nOriginY + outward * Sign(), m_nOriginX + p, m_nOriginY - inward * Sign());
  else
    g.drawLine(pen, m_nOriginX - outward * Sign(), m_nOriginY - p, m_nOriginX + inward * Sign(), m_nOriginY - p);
}

bool GraphAxis::Annotate(plat::Graphics& g, double value, DWORD mask, DWORD grid, DWORD internal, DWORD external,
                         DWORD check, int tic, const plat::GpPen& pen, bool gridAllowed) {
  // At most one mark is drawn, in the order grid, internal, external, both sides. When the grid is
  // not allowed, a value that also carries a tic bit still gets its tic.
  if ((mask & grid) && gridAllowed)
    DrawGridLine(g, value, pen);
  else if (mask & internal)
    DoAnnotation(g, value, 0, tic, pen);
  else if (mask & external)
    DoAnnotation(g, value, tic, 0, pen);
  else if (mask & check)
    DoAnnotation(g, value, tic, tic, pen);
  // Reports whether the mask asked for a mark, not whether one was drawn: a grid bit alone with
  // the grid disallowed still returns true.
  return (mask & (grid | internal | external | check)) != 0;
}

// --- titles ------------------------------------------------------------------------------------------

std::wstring GraphAxis::GetTitle() {
  // Without a node the member holds the title; with one the node's item does, declared with an
  // empty default. An item that is not text reads as an empty title.
  if (m_nodeAxis.IsVoid()) return m_strTitle;
  QevmsgField item = m_nodeAxis.DeclareItem(L"Title", QevmsgData(L"", hvx::kWText2));
  return item.c_data().IsText() ? std::wstring(item.c_data().c_wstr(), item.c_data().c_wlen()) : L"";
}

std::wstring GraphAxis::SetTitle(const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::wstring text = format ? plat::vwformat(format, ap) : L"";
  va_end(ap);
  if (text.size() > 2047) text.resize(2047);  // the stored title is cut, never refused
  m_strTitle = text;
  if (!m_nodeAxis.IsVoid()) {
    QevmsgField item = m_nodeAxis.DeclareItem(L"Title", QevmsgData(L"", hvx::kWText2));
    // Written only when the text differs, so setting the same title again does not store it anew.
    if (GetTitle() != text) item.SetData(QevmsgData(text, hvx::kWText2));
  }
  // An axis that already has a length gets its title layout at once; one without a length leaves
  // it to a later layout.
  if (m_nLength > 0) {
    SetRecalcMask(AXIS_RECALC_TITLES, 0);
    RecalcLayout_Titles();
  }
  return GetTitle();
}

// Returns 1 when the summary changed. It only marks the title step pending, while SetTitle may run
// that step itself.
int GraphAxis::SetTitleDSetSummary(const std::wstring& text) {
  if (text == m_strDSetSummary) return 0;
  m_strDSetSummary = text;
  SetRecalcMask(AXIS_RECALC_TITLES, 0);
  return 1;
}

// --- the base drawing ---------------------------------------------------------------------------------

void GraphAxis::DoDraw(CDC* dc, plat::Graphics& g) {
  using namespace axisgeo;
  (void)dc;
  int shift = 0;
  const std::wstring title = GetTitle();
  // The title is drawn only when the layout reserved a band for it.
  if (m_geo[kTitleBand] > 0 && !title.empty() && IsObjectEoD()) {
    const DWORD s = m_style.Get();
    LOGFONTcrx rec = m_fontTitle.Get();
    if (rec.lf.lfOutPrecision != 7) {
      rec.lf.lfOutPrecision = 7;
      m_fontTitle = rec;
    }
    // Set after the stored record was corrected, so the rotation stays in the local copy.
    rec.lf.lfEscapement = rec.lf.lfOrientation = m_bVert ? 900 : 0;
    const plat::FontHandle font = plat::Font::fromRecord(rec, g.canvas().dpi());
    plat::GpBrush brush;
    brush.color = COLORREF2ARGB((m_bSynchronised ? rec : m_fontTitleExtra.Get()).textColor & 0xFFFFFF);
    int a = 0;
    // Start of the title along the axis. For a length of 400 and a width of 100 it is 0 at the
    // start, 300 at the end and 150 centred. A title longer than the axis makes it negative, so a
    // centred one overhangs both ends alike.
    if (!(s & AXIS_STYLE_TITLE_START)) {
      a = int(GetLengthEffective()) - GDIp_MeasureStringWidth(g, title, font);
      if (!(s & AXIS_STYLE_TITLE_END)) a /= 2;
    }
    const int gap = m_geo[kTitleGap], d = m_geo[kDepth], to = m_geo[kTitleOffset], th = m_geo[kTitleHeight];
    if (m_position == 0) {
      GDIp_DrawStringAligned(g, title, font, {float(m_nOriginX + a), float(m_nOriginY + to)}, &brush, 0);
    } else if (m_position == 1) {
      // The anchor is the top of the text, so on this side the title's own height is taken off as
      // well as the offset.
      GDIp_DrawStringAligned(g, title, font, {float(m_nOriginX + a), float(m_nOriginY - to - th)}, &brush, 0);
    } else if (m_position >= 2 && m_position <= 5) {
      // The turned text runs upwards, so the distance along the axis is subtracted from y.
      GDIp_DrawStringPortrait(g, title, font, {float(m_nOriginX + (gap - d) * Sign()), float(m_nOriginY - a)}, &brush,
                              0);
      shift = -m_nWidthAdj / 2;
    } else if (m_position >= 6 && m_position <= 9) {
      GDIp_DrawStringPortrait(g, title, font, {float(m_nOriginX + (gap - d) * Sign()), float(m_nOriginY - a)}, &brush,
                              0x40);
      shift = m_nWidthAdj / 2;
    }
  }
  if (IsTemplated()) {
    plat::GpPen pen;
    GDIp_SetPen(pen, m_penAxis.Get());
    g.drawLine(pen, m_nOriginX + shift, m_nOriginY, m_nOriginX + shift, m_nOriginY - m_nLength);
  }
  const int d = m_geo[kDepth];
  int right, bottom;
  // With a depth the object's rectangle covers the axis and the room beside it; without one it
  // shrinks to the axis line.
  if (d != 0) {
    right = IsHorz() ? m_nOriginX + m_nLength : m_nOriginX - d * Sign();
    bottom = IsHorz() ? m_nOriginY + d * Sign() : m_nOriginY - m_nLength;
  } else {
    right = m_nOriginX + (IsHorz() ? m_nLength : 0);
    bottom = m_nOriginY - (IsVert() ? m_nLength : 0);
  }
  CRect hit(m_nOriginX, m_nOriginY, right, bottom);
  // The corners may come in reverse order, for example on a vertical axis, whose far end lies
  // above its origin.
  hit.NormalizeRect();
  SetObjectRect(hit);
  // Flushed last, so the labels lie on top of the title and the axis line.
  DoLabelFlush(g);
}

// --- SafeLabelFlush ------------------------------------------------------------------------------------

SafeLabelFlush::SafeLabelFlush(plat::Graphics& g, GraphAxis* axis) : m_g(g) { *this = axis; }

SafeLabelFlush::~SafeLabelFlush() {
  // The final flush draws and may throw. An exception leaving a destructor would end the program,
  // so it is swallowed here.
  try {
    *this = nullptr;
  } catch (...) {
  }
}

// Switches to another axis, or to none with null. The object holds one reference on its current
// axis, and assigning the same axis again neither flushes nor changes the count.
SafeLabelFlush& SafeLabelFlush::operator=(GraphAxis* axis) {
  if (axis == m_axis) return *this;
  if (m_axis) {
    // The flush must come before Release, which may give up the last reference to the axis.
    m_axis->DoLabelFlush(m_g);
    m_axis->Release();
  }
  m_axis = axis;
  if (m_axis) m_axis->AddRef();
  return *this;
}
