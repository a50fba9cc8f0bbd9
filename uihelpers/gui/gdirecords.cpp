// Stored pen, brush and font items.
#include "uihelpers/gdirecords.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

#include "platform/text.h"

namespace {

// A value below 1 means not measured yet. ScreenDpi then measures on first use, so storing 0
// through LOGFONTcrxSetScreenDPI forces a new measurement.
int g_screenDpi = 0;
std::function<int()> g_measurer;

int DefaultMeasure() {
  // The main window's context when there is one; a process without a display answers 96.
  if (!wxTheApp) return 96;
  if (wxWindow* top = wxTheApp->GetTopWindow()) {
    wxClientDC dc(top);
    const int y = dc.GetPPI().y;
    if (y > 0) return y;
  }
  const int y = wxGetDisplayPPI().y;
  return y > 0 ? y : 96;
}

int ScreenDpi() {
  if (g_screenDpi < 1) LOGFONTcrxMeasureScreenDPI();
  return g_screenDpi;
}

int DpiOf(plat::Canvas* dc) { return dc ? dc->dpi() : ScreenDpi(); }

// A null name and an absent item both give a void field, so callers need only one IsVoid test.
QevmsgField ItemOf(const QevmsgList& list, const wchar_t* name) {
  if (!name) return {};
  QevmsgObject o = list.SelectObject(name);
  if (o.IsVoid()) return {};
  return QevmsgField(o);
}

// Reads the first bytes of a stored value into a zeroed record.
template <typename T>
T ReadPrefix(const QevmsgData& d) {
  // Bytes missing from a short value read as zero and bytes beyond the record are ignored. T must
  // be a plain record, since it is filled by memcpy.
  T v;
  std::memset(&v, 0, sizeof v);
  std::memcpy(&v, d.data(), std::min<std::size_t>(d.c_size(), sizeof v));
  return v;
}

// Tells the old record from the new one by size alone. A shorter value is read as a plain LOGPEN
// and stored again as a full record with opacity 255 and flag 1. The result is 1 only when
// something was converted, so a second call returns 0.
int WidenPen(QevmsgField item) {
  if (item.IsVoid()) return 0;
  const QevmsgData& d = item.c_data();
  if (d.c_size() >= sizeof(LOGPENcrx)) return 0;
  LOGPENcrx pen{};
  pen.lp = ReadPrefix<LOGPEN>(d);
  pen.opacity = 255;
  pen.flag = 1;
  pen.reserved = 0;
  item.SetData(QevmsgData(&pen, sizeof pen, hvx::kRecord));
  return 1;
}

// The same upgrade for brushes: a short value becomes a full record that is opaque and enabled.
int WidenBrush(QevmsgField item) {
  if (item.IsVoid()) return 0;
  const QevmsgData& d = item.c_data();
  if (d.c_size() >= sizeof(LOGBRUSHcrx)) return 0;
  LOGBRUSHcrx brush{};
  brush.lb = ReadPrefix<LOGBRUSH>(d);
  brush.opacity = 255;
  brush.enabled = 1;
  brush.reserved = 0;
  item.SetData(QevmsgData(&brush, sizeof brush, hvx::kRecord));
  return 1;
}

// Point size from a height at a resolution, for fonts that were stored without one.
std::int32_t PointsFromHeight(std::int32_t height, int dpi) { return MulDiv(-height, 72, dpi); }

}  // namespace

// Multiplies in 64 bits and rounds halves away from zero: 8 * 96 / 72 becomes (768 + 36) / 72 =
// 11. A zero divisor or a result outside 32 bits gives -1, which can also be a genuine result.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t n = std::int64_t(a) * b;
  // The divisor is widened before its sign is changed, because the lowest 32-bit value has no
  // positive counterpart in 32 bits.
  const std::int64_t half = (c < 0 ? -std::int64_t(c) : std::int64_t(c)) / 2;
  const bool negative = (n < 0) != (c < 0);
  const std::int64_t mag = ((n < 0 ? -n : n) + half) / (c < 0 ? -std::int64_t(c) : std::int64_t(c));
  const std::int64_t r = negative ? -mag : mag;
  if (r > INT32_MAX || r < INT32_MIN) return -1;
  return int(r);
}

int LOGFONTcrxScreenDPI() { return g_screenDpi; }
void LOGFONTcrxSetScreenDPI(int dpi) { g_screenDpi = dpi; }
void LOGFONTcrxSetDPIMeasurer(std::function<int()> measure) { g_measurer = std::move(measure); }

// Measures again on every call and replaces the cached value. An installed measurer takes the
// place of the default one, and an answer below 1 from either becomes 96.
int LOGFONTcrxMeasureScreenDPI() {
  int dpi = g_measurer ? g_measurer() : DefaultMeasure();
  if (dpi < 1) dpi = 96;
  g_screenDpi = dpi;
  return dpi;
}

int LOGPEN2LOGPENcrx(const QevmsgField& field, const wchar_t* name) { return WidenPen(ItemOf(field.r_Desc(), name)); }
int LOGBRUSH2LOGBRUSHcrx(QevmsgAttr& attrs, const wchar_t* name) { return WidenBrush(ItemOf(attrs, name)); }
int LOGBRUSH2LOGBRUSHcrx(const QevmsgField& field, const wchar_t* name) {
  return WidenBrush(ItemOf(field.r_Desc(), name));
}

// Finds the named font or adds it from def. A short stored record is rebuilt in the full layout,
// and a full one is rescaled if it was made at another resolution. A missing one is declared from
// def, which is itself changed on the way.
QevmsgObject LOGFONTcrxDeclareItem(QevmsgField& field, const wchar_t* name, LOGFONTcrx& def) {
  const int res = ScreenDpi();
  QevmsgField item = ItemOf(field.r_Desc(), name);
  if (!item.IsVoid()) {
    QevmsgData& d = item.r_Data();
    const std::size_t len = d.c_size();
    if (len < sizeof(LOGFONTcrx)) {
      LOGFONTcrx f{};
      const LOGFONTW old = ReadPrefix<LOGFONTW>(d);
      f.lf = old;
      // The name is cleared and copied only up to its terminator, so leftover characters behind it
      // do not reach the new record.
      std::fill(std::begin(f.lf.lfFaceName), std::end(f.lf.lfFaceName), u'\0');
      for (int i = 0; i < LF_FACESIZE && old.lfFaceName[i]; ++i) f.lf.lfFaceName[i] = old.lfFaceName[i];
      f.marker = kLOGFONTcrxMarker;
      struct Tail {
        std::uint32_t a, b, c;
      };
      // The zeroed copy lets the tail be read at a fixed place however short the value is, with
      // absent fields reading as 0.
      std::uint8_t bytes[sizeof(LOGFONTcrx)] = {};
      std::memcpy(bytes, d.data(), len);
      Tail tail;
      std::memcpy(&tail, bytes + 92, sizeof tail);
      std::int32_t storedPoints = 0;
      // LOGFONTW takes 92 bytes. A record of up to 96 bytes has room for one more word, the text
      // colour. In a longer one the colour is the second word and the point size the third.
      if (len <= 96) {
        f.textColor = tail.a;
      } else {
        f.textColor = tail.b;
        storedPoints = std::int32_t(tail.c);
      }
      // A height of 0 names no size, so 8 points are used, which is a height of -11 at 96 dpi.
      if (f.lf.lfHeight == 0) {
        f.pointSize = 8;
        f.lf.lfHeight = -MulDiv(8, res, 72);
      } else {
        f.pointSize = storedPoints != 0 ? storedPoints : PointsFromHeight(f.lf.lfHeight, res);
      }
      f.dpi = res;
      item.SetData(QevmsgData(&f, sizeof f, hvx::kBigRecord));
    } else {
      LOGFONTcrx f;
      std::memcpy(&f, d.data(), sizeof f);
      // A record already at this resolution is not written at all, so the store sees no needless
      // change.
      if (f.dpi != res) {
        // A record that lost its point size keeps its size through the resolution it was made at.
        if (f.pointSize < 1 && f.dpi >= 1 && f.lf.lfHeight < 0) f.pointSize = PointsFromHeight(f.lf.lfHeight, f.dpi);
        // The point size is the fixed quantity and the pixel height follows from it: 8 points go
        // from -11 at 96 dpi to -16 at 144 dpi.
        if (f.pointSize >= 1) f.lf.lfHeight = -MulDiv(f.pointSize, res, 72);
        f.dpi = res;
        // Through SetData, so a store sees the change; bytes past the record are kept.
        std::vector<std::uint8_t> bytes(d.data(), d.data() + len);
        std::memcpy(bytes.data(), &f, sizeof f);
        item.SetData(QevmsgData(bytes.data(), bytes.size(), d.c_type()));
      }
    }
    return item;
  }
  // Without a point size, a negative height is converted and any other falls back to 8 points. The
  // height is then recomputed so that both fields agree, and def has to be complete before it is
  // copied into the new item.
  if (def.pointSize < 1) def.pointSize = def.lf.lfHeight < 0 ? PointsFromHeight(def.lf.lfHeight, res) : 8;
  def.lf.lfHeight = -MulDiv(def.pointSize, res, 72);
  def.dpi = res;
  return field.DeclareItem(name, QevmsgData(&def, sizeof def, hvx::kBigRecord), 0);
}

// Fills in a missing point size at the screen resolution and stamps that resolution on the record,
// leaving the height as it is. The canvas is not used.
void LOGFONTcrxGlobalise(LOGFONTcrx& f, plat::Canvas*) {
  const int res = ScreenDpi();
  if (f.lf.lfHeight != 0 && f.pointSize <= 0) f.pointSize = PointsFromHeight(f.lf.lfHeight, res);
  f.dpi = res;
}

// Does nothing without a point size or when the record already matches the screen resolution. A
// given canvas also sets the cached screen resolution, so later conversions without a canvas use
// it too.
void LOGFONTcrxLocaliseDPI(LOGFONTcrx& f, plat::Canvas* dc) {
  if (f.pointSize < 1 || f.dpi == ScreenDpi()) return;
  int res;
  if (dc) {
    res = dc->dpi();
    g_screenDpi = res;
  } else {
    res = LOGFONTcrxMeasureScreenDPI();
  }
  f.lf.lfHeight = -MulDiv(f.pointSize, res, 72);
  f.dpi = res;
}

// The counterpart of LOGFONTcrxSerialise: that one derives points from the height, this one
// derives the height from points. A record without a positive point size keeps its height.
void LOGFONTcrxRestore(LOGFONTcrx& f, plat::Canvas* dc) {
  if (f.pointSize > 0) f.lf.lfHeight = Point2LOGFONTSize(dc, f.pointSize);
}

void LOGFONTcrxSerialise(LOGFONTcrx& f, plat::Canvas* dc) { f.pointSize = std::int32_t(LOGFONT2PointSize(dc, f.lf)); }

unsigned LOGFONT2PointSize(plat::Canvas* dc, const LOGFONTW& lf) {
  // Only a negative height is converted, such as -16 at 96 dpi to 12 points. Zero and positive
  // values come back unchanged.
  if (lf.lfHeight >= 0) return unsigned(lf.lfHeight);
  return unsigned(MulDiv(-lf.lfHeight, 72, DpiOf(dc)));
}

long LOGFONT2PointSize(long h) { return MulDiv(int(-h), 72, ScreenDpi()); }

unsigned LOGFONT2PixelSize(plat::Canvas* dc, long h) {
  // A negative height is already in pixels and just loses its sign. A positive one is taken as
  // points: 12 at 96 dpi gives 16.
  if (h < 0) return unsigned(-h);
  return unsigned(MulDiv(int(h), DpiOf(dc), 72));
}

unsigned LOGFONT2PixelSize(plat::Canvas* dc, const LOGFONTW& lf) { return LOGFONT2PixelSize(dc, long(lf.lfHeight)); }

// The result is negative because GDI reads a negative height as the character height and a
// positive one as the cell height.
long Point2LOGFONTSize(plat::Canvas* dc, long points) { return -MulDiv(int(points), DpiOf(dc), 72); }

long LOGFONT2cellHeight(plat::Canvas* dc, const LOGFONTW& lf) {
  if (!dc) return 0;
  plat::FontHandle font = plat::Font::fromLogFont(lf, dc->dpi());
  if (!font) return 0;
  // The font is selected only for measuring, and the previous one goes back before returning, so
  // the caller's drawing is unaffected.
  plat::FontHandle old = dc->selectFont(font);
  const long h = dc->textMetrics().cellHeight;
  dc->selectFont(old);
  return h;
}

// Stops at the end of the array as well, so a name that fills it without a terminator is read
// correctly.
std::wstring LOGFONT_GetFaceName(const LOGFONTW& lf) {
  std::size_t n = 0;
  while (n < std::size_t(LF_FACESIZE) && lf.lfFaceName[n]) ++n;
  return plat::from_utf16(std::u16string_view(lf.lfFaceName, n));
}

// Clearing the whole array first supplies the terminator, and a null face leaves the name empty.
// Lengths count UTF-16 units, of which at most LF_FACESIZE - 1 are kept.
void LOGFONT_SetFaceName(LOGFONTW& lf, const wchar_t* face) {
  std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
  if (!face) return;
  std::u16string u = plat::to_utf16(face);
  if (u.size() > std::size_t(LF_FACESIZE - 1)) {
    u.resize(LF_FACESIZE - 1);
    // Never leave half a surrogate pair at the cut.
    if (!u.empty() && u.back() >= 0xD800 && u.back() <= 0xDBFF) u.pop_back();
  }
  std::copy(u.begin(), u.end(), lf.lfFaceName);
}

// Fills lf with fixed values for the stock font and returns 1 for any input. Numbers not listed
// get the values of the default GUI font.
int StockObject2LOGFONT(int stock, LOGFONTW& lf, const wchar_t* face) {
  std::memset(&lf, 0, sizeof lf);
  lf.lfWeight = 400;
  lf.lfCharSet = 1;  // default character set
  switch (stock) {
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
      lf.lfHeight = 16;
      lf.lfWeight = 700;
      lf.lfCharSet = 0;
      lf.lfPitchAndFamily = 0x22;
      LOGFONT_SetFaceName(lf, L"System");
      break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
      lf.lfHeight = 12;
      lf.lfWidth = 9;
      lf.lfCharSet = 0;
      lf.lfPitchAndFamily = 0x31;
      LOGFONT_SetFaceName(lf, L"Courier");
      break;
    case ANSI_VAR_FONT:
      lf.lfHeight = 12;
      lf.lfWidth = 9;
      lf.lfCharSet = 0;
      lf.lfPitchAndFamily = 0x22;
      LOGFONT_SetFaceName(lf, L"MS Sans Serif");
      break;
    default:  // DEFAULT_GUI_FONT and anything else
      lf.lfHeight = -11;
      lf.lfCharSet = 1;
      LOGFONT_SetFaceName(lf, L"MS Shell Dlg");
      break;
  }
  // A given face replaces only the name. Height, weight and pitch stay those of the stock font.
  if (face && *face) LOGFONT_SetFaceName(lf, face);
  return 1;
}
