// Fonts from stored records, mapped through fontconfig, and cached text shaping.
#include <algorithm>
#include <cmath>
#include <cwctype>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

#include "platform/canvas/shapecover.h"
#include "platform/canvas/text_engine.h"
#include "platform/text.h"

namespace plat {
namespace canvas_detail {

// Pango takes valid UTF-8 only: NULs become the replacement character like any invalid code point.
std::string utf8(std::wstring_view w) {
  if (w.find(L'\0') == std::wstring_view::npos) return plat::to_utf8(w);
  std::wstring clean(w);
  for (wchar_t& c : clean)
    if (c == 0) c = 0xFFFD;
  return plat::to_utf8(clean);
}

namespace {

// One pango context per thread (pango font maps are per thread); fixed font options so that
// measurement does not depend on the desktop's settings.
class TextEngine {
 public:
  TextEngine() {
    map_ = pango_cairo_font_map_new();
    ctx_ = pango_font_map_create_context(map_);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(ctx_, fo);
    cairo_font_options_destroy(fo);
    pango_cairo_context_set_resolution(ctx_, 96);
    pango_context_set_language(ctx_, pango_language_from_string("en"));
  }
  ~TextEngine() {
    for (auto& e : entries_) g_object_unref(e.shaped.layout);
    g_object_unref(ctx_);
    g_object_unref(map_);
  }
  PangoContext* context() { return ctx_; }

  const ShapedText& shape(const Font& font, std::wstring_view text) { return find(font, text).shaped; }

  const GlyphMask* glyphMask(const Font& font, std::wstring_view text, double fx, double fy, int vx, int vy, int vw,
                             int vh) {
    if (font.underline() || font.strikeOut()) return nullptr;
    Entry& e = find(font, text);
    auto inside = [&](const GlyphMask& m) {
      return m.bx >= vx && m.by >= vy && m.bx + m.bw <= vx + vw && m.by + m.bh <= vy + vh;
    };
    // The box cut by the visible pixels.
    auto cutOf = [&](const GlyphMask& m, int& cx, int& cy, int& cw, int& ch) {
      cx = std::max(m.bx, vx), cy = std::max(m.by, vy);
      cw = std::max(0, std::min(m.bx + m.bw, vx + vw) - cx), ch = std::max(0, std::min(m.by + m.bh, vy + vh) - cy);
    };
    const GlyphMask* whole = nullptr;
    for (const GlyphMask& m : e.masks)
      if (m.fx == fx && m.fy == fy && !m.cut) whole = &m;
    if (whole && inside(*whole)) return whole;
    if (whole) {
      int cx, cy, cw, ch;
      cutOf(*whole, cx, cy, cw, ch);
      for (const GlyphMask& m : e.masks)
        if (m.fx == fx && m.fy == fy && m.cut && m.cx == cx && m.cy == cy && m.cw == cw && m.ch == ch) return &m;
    }
    // Kept from the second drawing on: a text drawn once (a first frame, a passing value) costs
    // no more than cairo drawing it.
    if (++e.asked < 2) return nullptr;
    // A text already holding its masks draws further offsets and cuts through cairo: replacing
    // one would cost a mask per drawing when they keep changing.
    if (e.masks.size() >= kMasksPerText) return nullptr;
    PangoRectangle ink;
    pango_layout_get_pixel_extents(e.shaped.layout, &ink, nullptr);
    // Hinting may move ink by a pixel; the margin keeps every covered pixel inside.
    constexpr int kMargin = 3;
    GlyphMask m;
    m.fx = fx, m.fy = fy;
    m.x = ink.x - kMargin, m.y = ink.y - kMargin;
    m.w = ink.width + 2 * kMargin + 1, m.h = ink.height + 2 * kMargin + 1;
    if (ink.width <= 0 || ink.height <= 0 || std::int64_t(m.w) * m.h > kMaskPixels) return nullptr;
    m.bx = m.x, m.by = m.y, m.bw = m.w, m.bh = m.h;
    // Wholly visible, the whole mask; else first the whole one (for other cuts), then this cut's.
    if (!inside(m)) {
      if (!whole) {
        if (!draw(e, m)) return nullptr;
        e.masks.push_back(m);
        ++masksMade_;
        if (e.masks.size() >= kMasksPerText) return nullptr;
      }
      m.cut = true;
      cutOf(m, m.cx, m.cy, m.cw, m.ch);
    }
    if (!draw(e, m)) return nullptr;
    e.masks.push_back(std::move(m));
    ++masksMade_;
    return &e.masks.back();
  }
  std::size_t masksMade() const { return masksMade_; }

 private:
  struct Entry;
  Entry& find(const Font& font, std::wstring_view text) {
    std::uint64_t id = font.id();
    key_.assign(reinterpret_cast<const char*>(&id), sizeof id);
    key_.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    // The text just shaped is usually the one asked for again (its mask, when drawn).
    if (!entries_.empty() && entries_.front().key == key_) return entries_.front();
    auto it = index_.find(key_);
    if (it != index_.end()) {
      entries_.splice(entries_.begin(), entries_, it->second);
      return *it->second;
    }
    if (entries_.size() >= kCapacity) {
      auto& last = entries_.back();
      g_object_unref(last.shaped.layout);
      index_.erase(last.key);
      entries_.pop_back();
    }
    PangoLayout* layout = pango_layout_new(ctx_);
    pango_layout_set_font_description(layout, font.impl().desc);
    if (font.underline() || font.strikeOut()) {
      PangoAttrList* attrs = pango_attr_list_new();
      if (font.underline()) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
      if (font.strikeOut()) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
      pango_layout_set_attributes(layout, attrs);
      pango_attr_list_unref(attrs);
    }
    // A single line: line breaks in the text are shown, not followed.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    std::string s = utf8(text);
    pango_layout_set_text(layout, s.data(), int(s.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    Entry e;
    e.key = key_;
    e.shaped.layout = layout;
    e.shaped.width = double(logical.width) / PANGO_SCALE;
    e.shaped.baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    entries_.push_front(std::move(e));
    index_.emplace(entries_.front().key, entries_.begin());
    return entries_.front();
  }

  // Draws the text's coverage into m (its box set): as onto the target, the same layout, glyph
  // positions and fractions, black onto white pixels of the target's format, so cairo takes the
  // same path (it crops a run of overlapping glyphs to their measured box there, not on an alpha
  // image), clipped to the cut as the target would be; the coverage is what is left of the white.
  bool draw(Entry& e, GlyphMask& m) {
    cairo_t* cr = scratch_.begin(m.bw, m.bh);
    if (!cr) return false;
    if (m.cut) {
      cairo_rectangle(cr, m.cx - m.bx, m.cy - m.by, m.cw, m.ch);
      cairo_clip(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, m.fx - m.bx, m.fy - m.by);
    pango_cairo_show_layout(cr, e.shaped.layout);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!ok) return false;
    // Kept trimmed to the covered pixels; the box stays what was checked against the clip.
    const CoverScratch::Box b = scratch_.read(m.bw, m.bh, m.a);
    m.x = m.bx + b.x, m.y = m.by + b.y, m.w = b.w, m.h = b.h;
    return true;
  }

  static constexpr std::size_t kCapacity = 4096;
  static constexpr std::size_t kMasksPerText = 4;
  static constexpr std::int64_t kMaskPixels = 64 * 1024;
  struct Entry {
    std::string key;
    ShapedText shaped;
    std::vector<GlyphMask> masks;
    int asked = 0;
  };
  CoverScratch scratch_;
  std::size_t masksMade_ = 0;
  PangoFontMap* map_ = nullptr;
  PangoContext* ctx_ = nullptr;
  std::string key_;
  std::list<Entry> entries_;
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

TextEngine& engine() {
  thread_local TextEngine e;
  return e;
}

}  // namespace

const ShapedText& shape(const Font& font, std::wstring_view text) { return engine().shape(font, text); }

const GlyphMask* glyphMask(const Font& font, std::wstring_view text, double fx, double fy, int vx, int vy, int vw,
                           int vh) {
  return engine().glyphMask(font, text, fx, fy, vx, vy, vw, vh);
}

std::size_t glyphMasksMade() { return engine().masksMade(); }

}  // namespace canvas_detail

using canvas_detail::engine;
using canvas_detail::utf8;

namespace {

std::mutex g_fontMutex;
std::wstring g_uiFamily = L"DejaVu Sans";
std::unordered_map<std::string, FontHandle> g_fontCache;
std::uint64_t g_nextFontId = 1;
constexpr std::size_t kFontCacheLimit = 512;

// The platform's dialog and sans faces, drawn with the one UI family.
bool isUiFace(const std::wstring& face) {
  static const wchar_t* const kFaces[] = {L"",
                                          L"MS Sans Serif",
                                          L"Microsoft Sans Serif",
                                          L"MS Shell Dlg",
                                          L"MS Shell Dlg 2",
                                          L"Arial",
                                          L"Tahoma",
                                          L"Segoe UI",
                                          L"System"};
  for (const wchar_t* f : kFaces) {
    std::wstring_view a(f);
    if (a.size() != face.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < a.size() && same; ++i) same = plat::fold_case(a[i]) == plat::fold_case(face[i]);
    if (same) return true;
  }
  return false;
}

std::wstring faceName(const LOGFONTW& lf) {
  std::wstring out;
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) {
    char16_t u = lf.lfFaceName[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < LF_FACESIZE && lf.lfFaceName[i + 1] >= 0xDC00 &&
        lf.lfFaceName[i + 1] <= 0xDFFF) {
      out += wchar_t(0x10000 + ((u - 0xD800) << 10) + (lf.lfFaceName[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += wchar_t(0xFFFD);
    } else {
      out += wchar_t(u);
    }
  }
  return out;
}

int mulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  long long p = static_cast<long long>(a) * b;
  long long q = (p >= 0 ? p + c / 2 : p - c / 2) / c;  // rounds half away from zero, as MulDiv
  return int(q);
}

struct RawMetrics {
  double ascent, descent, height;
};

RawMetrics measure(PangoFontDescription* desc) {
  PangoFontMetrics* m = pango_context_get_metrics(engine().context(), desc, nullptr);
  RawMetrics r{double(pango_font_metrics_get_ascent(m)) / PANGO_SCALE,
               double(pango_font_metrics_get_descent(m)) / PANGO_SCALE,
               double(pango_font_metrics_get_height(m)) / PANGO_SCALE};
  pango_font_metrics_unref(m);
  if (r.height < r.ascent + r.descent) r.height = r.ascent + r.descent;
  return r;
}

}  // namespace

struct FontFactory {
  static FontHandle make(const LOGFONTcrx& rec, int dpi, const std::wstring& uiFamily) {
    if (dpi < 1) dpi = 96;
    const LOGFONTW& lf = rec.lf;
    std::shared_ptr<Font> f(new Font());
    f->impl_ = std::make_unique<Font::Impl>();
    std::wstring face = faceName(lf);
    f->family_ = isUiFace(face) ? uiFamily : face;
    f->weight_ = lf.lfWeight <= 0 ? 400 : std::min(lf.lfWeight, 1000);
    f->italic_ = lf.lfItalic != 0;
    f->underline_ = lf.lfUnderline != 0;
    f->strikeOut_ = lf.lfStrikeOut != 0;
    f->textColor_ = rec.textColor & 0xFFFFFFu;

    PangoFontDescription* d = pango_font_description_new();
    std::string fam = utf8(f->family_);
    pango_font_description_set_family(d, fam.c_str());
    pango_font_description_set_weight(d, PangoWeight(std::max(100, f->weight_)));
    pango_font_description_set_style(d, f->italic_ ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);

    double em;
    if (lf.lfHeight < 0) {
      em = -double(lf.lfHeight);
    } else if (lf.lfHeight > 0) {
      // A cell height: scale the em so that ascent + descent fills it.
      pango_font_description_set_absolute_size(d, 1000.0 * PANGO_SCALE);
      RawMetrics ref = measure(d);
      double cell = ref.ascent + ref.descent;
      em = cell > 0 ? lf.lfHeight * 1000.0 / cell : lf.lfHeight;
    } else {
      int pt = rec.pointSize > 0 ? rec.pointSize : 8;
      em = std::max(1, mulDiv(pt, dpi, 72));
    }
    em = std::clamp(em, 1.0, 4096.0);
    pango_font_description_set_absolute_size(d, em * PANGO_SCALE);
    f->impl_->desc = d;

    RawMetrics m = measure(d);
    FontMetrics& fm = f->metrics_;
    fm.emHeight = float(em);
    fm.ascent = float(m.ascent);
    fm.descent = float(m.descent);
    fm.lineSpacing = float(m.height);
    fm.cellAscent = int(std::ceil(m.ascent - 1e-3));
    fm.cellDescent = int(std::ceil(m.descent - 1e-3));
    fm.cellHeight = fm.cellAscent + fm.cellDescent;
    return f;
  }
};

FontHandle Font::fromRecord(const LOGFONTcrx& rec, int dpi) {
  std::string key(reinterpret_cast<const char*>(&rec), sizeof rec);
  key.append(reinterpret_cast<const char*>(&dpi), sizeof dpi);
  std::lock_guard lock(g_fontMutex);
  auto it = g_fontCache.find(key);
  if (it != g_fontCache.end()) return it->second;
  std::shared_ptr<const Font> f = FontFactory::make(rec, dpi, g_uiFamily);
  const_cast<Font&>(*f).id_ = g_nextFontId++;
  if (g_fontCache.size() >= kFontCacheLimit) g_fontCache.clear();
  g_fontCache.emplace(std::move(key), f);
  return f;
}

FontHandle Font::fromLogFont(const LOGFONTW& lf, int dpi) {
  LOGFONTcrx rec{};
  rec.lf = lf;
  return fromRecord(rec, dpi);
}

FontHandle Font::defaultFont(int dpi) {
  LOGFONTcrx rec{};
  rec.lf.lfWeight = 400;
  const char16_t face[] = u"MS Shell Dlg";
  std::memcpy(rec.lf.lfFaceName, face, sizeof face);
  rec.pointSize = 8;
  rec.lf.lfHeight = -mulDiv(8, dpi < 1 ? 96 : dpi, 72);
  return fromRecord(rec, dpi);
}

Font::~Font() = default;

void setUiFontFamily(std::wstring_view family) {
  std::lock_guard lock(g_fontMutex);
  g_uiFamily.assign(family);
  g_fontCache.clear();
}

std::wstring uiFontFamily() {
  std::lock_guard lock(g_fontMutex);
  return g_uiFamily;
}

}  // namespace plat
