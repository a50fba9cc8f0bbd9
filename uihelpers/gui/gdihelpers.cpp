// Drawing helpers, CBitmapExt and CPictureBox.
#include "uihelpers/gdihelpers.h"

#include <algorithm>
#include <cstring>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/log.h>

#include "halvex/event.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"

namespace {

BOOL Ok(bool b) { return b ? TRUE : FALSE; }

// Copies pixel by pixel into the tightly packed red, green, blue bytes of wxImage. Only these
// three channels are carried over.
wxImage ToWxImage(const plat::Image& img) {
  // The last argument skips clearing the new image, which is fine because the loops below write
  // every byte.
  wxImage out(img.width(), img.height(), false);
  unsigned char* rgb = out.GetData();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const COLORREF c = img.pixel(x, y);
      *rgb++ = GetRValue(c);
      *rgb++ = GetGValue(c);
      *rgb++ = GetBValue(c);
    }
  return out;
}

// The reverse of ToWxImage. The source pointer moves on by three bytes per pixel and needs no step
// at a row end, since wxImage rows have no padding. An alpha channel of the source is not read.
plat::Image FromWxImage(const wxImage& in) {
  plat::Image img(in.GetWidth(), in.GetHeight());
  const unsigned char* rgb = in.GetData();
  for (int y = 0; y < in.GetHeight(); ++y)
    for (int x = 0; x < in.GetWidth(); ++x, rgb += 3) img.setPixel(x, y, RGB(rgb[0], rgb[1], rgb[2]));
  return img;
}

// wxWidgets takes ownership of the added handler. The lookup first keeps repeated loads from
// registering a second one.
void EnsureImageHandlers() {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
}

}  // namespace

// After this, left <= right and top <= bottom, so the width and height are not negative.
void CRect::NormalizeRect() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

// ---- SafeCDC ----

SafeCDC::SafeCDC(CDC* dc) : m_dc(dc) {
  // A level above 0 marks a saved state that still has to be restored. With a null context the
  // level is not set here and Restore does nothing.
  if (m_dc) m_level = m_dc->saveState();
}

SafeCDC::~SafeCDC() { Restore(); }

// Setting the level to 0 makes a second call harmless, so the destructor can run after an explicit
// Restore.
void SafeCDC::Restore() {
  if (m_dc && m_level > 0) m_dc->restoreState(m_level);
  m_level = 0;
}

// Switching contexts gives the old one its state back before the new one is saved. Assigning the
// context already held changes nothing, so the first saved state stays the one to return to.
SafeCDC& SafeCDC::operator=(CDC* dc) {
  if (dc == m_dc) return *this;
  Restore();
  m_dc = dc;
  if (m_dc) m_level = m_dc->saveState();
  return *this;
}

SafeCDC& SafeCDC::operator=(const SafeCDC& o) {
  m_dc = o.m_dc;
  m_level = o.m_level;
  return *this;
}

// ---- shapes and text ----

BOOL CDC_Circle(CDC* dc, int x, int y, int r) { return CDC_Circle(dc, x, y, r, 1); }

BOOL CDC_Circle(CDC* dc, int x, int y, int r, int fill) {
  if (!dc) return FALSE;
  // The GDI face has no ellipse: draw through an unsmoothed GDI+ face with the selected pen and
  // brush, covering the same pixels as Ellipse(x-r, y-r, x+r, y+r).
  plat::Graphics g(*dc);
  g.setSmoothing(false);
  // The size passed on is one less than the diameter: r = 5 starts at x - 5 with a size of 9. For
  // r = 0 the formula gives -1, which is raised to 0.
  const int d = std::max(0, 2 * r - 1);
  bool ok = true;
  if (fill) ok = g.fillEllipse(plat::GpBrush{plat::COLORREF2ARGB(dc->brush().color)}, x - r, y - r, d, d) ==
                 plat::GpStatus::Ok;
  plat::GpPen pen;
  pen.color = plat::COLORREF2ARGB(dc->pen().color);
  pen.width = float(dc->pen().width);
  // The outline comes after the fill so that it lies on top. The call stands before "&& ok" so
  // that it is drawn even when the fill failed.
  ok = g.drawEllipse(pen, x - r, y - r, d, d) == plat::GpStatus::Ok && ok;
  return Ok(ok);
}

// The arms start half a length before the centre and add the full length, so odd sizes lose
// nothing: w = 5 runs from x - 2 to x + 3.
BOOL CDC_Cross(CDC* dc, int x, int y, int w, int h) {
  if (!dc) return FALSE;
  dc->moveTo(x - w / 2, y);
  bool ok = dc->lineTo(x - w / 2 + w, y);
  dc->moveTo(x, y - h / 2);
  ok = dc->lineTo(x, y - h / 2 + h) && ok;
  return Ok(ok);
}

// Centred on the point, with the rounding put on the far side: h = 5 gives a top of y - 2 and a
// bottom of y + 3, still 5 apart.
BOOL CDC_Rect(CDC* dc, int x, int y, int w, int h) {
  if (!dc) return FALSE;
  const int left = x - w / 2, top = y - h / 2;
  return Ok(dc->rectangle(left, top, left + w, y + h - h / 2));
}

// The corners may come in any order. When filled they are sorted and the far edges grow by one,
// because a GDI rectangle leaves out its right and bottom edge: (10,10) and (4,4) become 4, 4, 11,
// 11. Without fill only four lines are drawn, so the inside keeps its pixels.
BOOL CDC_Rect(CDC* dc, int x1, int y1, int x2, int y2, int fill) {
  if (!dc) return FALSE;
  if (fill)
    return Ok(dc->rectangle(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1));
  dc->moveTo(x1, y1);
  bool ok = dc->lineTo(x1, y2);
  ok = dc->lineTo(x2, y2) && ok;
  ok = dc->lineTo(x2, y1) && ok;
  ok = dc->lineTo(x1, y1) && ok;
  return Ok(ok);
}

// Takes the rectangle as it stands, with neither the sorting nor the extra pixel of the two-corner
// form.
BOOL CDC_Rect(CDC* dc, const RECT* r, int fill) {
  if (!dc || !r) return FALSE;
  if (fill) return Ok(dc->rectangle(r->left, r->top, r->right, r->bottom));
  dc->moveTo(r->left, r->top);
  bool ok = dc->lineTo(r->right, r->top);
  ok = dc->lineTo(r->right, r->bottom) && ok;
  ok = dc->lineTo(r->left, r->bottom) && ok;
  ok = dc->lineTo(r->left, r->top) && ok;
  return Ok(ok);
}

// The alignment stays set on the context after the call. A caller that needs the earlier one has
// to save and restore the state around it.
BOOL CDC_TextOut(CDC* dc, int x, int y, std::wstring_view text, UINT align) {
  if (!dc) return FALSE;
  dc->setTextAlign(align);
  return Ok(dc->textOut(x, y, text));
}

// Places text on a character grid whose columns are half a cell height wide: with a height of 16,
// column 3 and row 2 land at 24, 32. Multiplying before halving keeps odd heights from drifting:
// height 15 puts column 3 at 22, not 21.
BOOL CDC_TexttyOut(CDC* dc, int col, int row, UINT align, std::wstring_view text) {
  if (!dc) return FALSE;
  const int h = dc->textMetrics().cellHeight;
  return CDC_TextOut(dc, col * h / 2, row * h, text, align);
}

// The format argument is ignored. A null context or empty text gives an empty rectangle, and so a
// width of 0 in CDC_GetStringWidth.
RECT CDC_GetStringRect(CDC* dc, std::wstring_view text, UINT) {
  if (!dc || text.empty()) return {};
  return dc->measureTextGdi(text);
}

int CDC_GetStringWidth(CDC* dc, std::wstring_view text, UINT format) {
  return CDC_GetStringRect(dc, text, format).width();
}

// Rectangles that only share an edge count as overlapping: 0 to 10 and 10 to 20 give true.
bool RECT_Overlap(const RECT& a, const RECT& b) {
  return !(a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top);
}

int CRect_Intersect(const CRect& a, const CRect& b) { return RECT_Overlap(a, b) ? 1 : 0; }

// ---- CBitmapExt ----

void CBitmapExt::Empty() {
  // m_rect and m_offset are left alone here. Attach and SaveFromDC set them again for the next
  // picture.
  m_bmp = plat::Image();
  m_info.clear();
}

void CBitmapExt::Attach(plat::Image&& img) {
  m_bmp = std::move(img);
  m_rect = RECT{0, 0, m_bmp.width(), m_bmp.height()};
  m_offset = 0;
  // The stored header describes the previous picture, so it is dropped and GetBITMAPINFO builds a
  // new one on demand.
  m_info.clear();
}

// Ownership of the pixels passes to the caller, and Empty puts the member back into a definite
// empty state after the move.
plat::Image CBitmapExt::Detach() {
  plat::Image out = std::move(m_bmp);
  Empty();
  return out;
}

// The previous picture is dropped first, so after a failed load the object is empty. The returned
// pointer refers to the member and must not be freed by the caller.
plat::Image* CBitmapExt::LoadFromFile(const wchar_t* path) {
  Empty();
  if (!path || !*path) return nullptr;
  EnsureImageHandlers();
  wxImage img;
  {
    wxLogNull quiet;  // a missing or damaged file is answered with null, not a log window
    if (!img.LoadFile(wxString(path), wxBITMAP_TYPE_ANY) || !img.IsOk()) return nullptr;
  }
  Attach(FromWxImage(img));
  return &m_bmp;
}

plat::Image* CBitmapExt::SaveFromDC(CDC* dc, const RECT* r) {
  if (!dc || !r) return nullptr;
  Empty();
  // Only the part right of 0 is kept, and it is kept from where it lies, so that painting back
  // puts every kept column where it came from.
  const int left = std::max(r->left, 0), right = std::max(r->right, 0);
  m_rect = *r;
  // The number of columns cut off on the left. For a rectangle from -10 to 50, left is 0 and the
  // offset 10, so 50 columns are copied and Restore2DC pastes them at -10 + 10 = 0.
  m_offset = left - r->left;
  if (right - left <= 0 || r->bottom - r->top <= 0) return nullptr;
  m_bmp = dc->copyRect(RECT{left, r->top, right, r->bottom});
  return m_bmp.isEmpty() ? nullptr : &m_bmp;
}

plat::Image* CBitmapExt::SaveClientFromDC(CDC* dc) {
  if (!dc) return nullptr;
  const RECT client{0, 0, std::max(dc->width(), 0), std::max(dc->height(), 0)};
  return SaveFromDC(dc, &client);
}

// Pastes the saved pixels back. A given point moves m_rect there for later calls too, keeping its
// size. With a null context only this move happens, and the picture is still returned.
plat::Image* CBitmapExt::Restore2DC(CDC* dc, const CPoint* at) {
  if (m_bmp.isEmpty()) return nullptr;
  if (at) {
    m_rect = RECT{at->x, at->y, at->x + m_rect.width(), at->y + m_rect.height()};
  }
  if (dc) dc->pasteRect(m_bmp, plat::Point{m_rect.left + m_offset, m_rect.top});
  return &m_bmp;
}

int CBitmapExt::Display(wxWindow* wnd) {
  if (!wnd || m_bmp.isEmpty()) return 0;
  const wxSize client = wnd->GetClientSize();
  m_rect = RECT{0, 0, client.x, client.y};
  m_offset = 0;
  wxClientDC dc(wnd);
  dc.DrawBitmap(wxBitmap(ToWxImage(m_bmp)), 0, 0, false);
  return 0;
}

BITMAP CBitmapExt::GetBitmap() const {
  BITMAP b;
  if (m_bmp.isEmpty()) return b;
  b.bmWidth = m_bmp.width();
  b.bmHeight = m_bmp.height();
  // Four bytes per pixel already end each row on a 32-bit boundary, so no padding is added: a
  // width of 5 gives 20.
  b.bmWidthBytes = m_bmp.width() * 4;
  b.bmPlanes = 1;
  b.bmBitsPixel = 32;
  return b;
}

// The pointer leads into m_info, so it holds only until the next call, or until Empty or Attach
// clears that buffer.
BITMAPINFO* CBitmapExt::GetBITMAPINFO(CDC* dc) {
  m_info.clear();
  if (m_bmp.isEmpty()) return nullptr;
  // 32 bits per pixel: the header alone (room for the colour table only below 16 bits).
  m_info.assign(sizeof(BITMAPINFO), 0);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = m_bmp.width();
  h.biHeight = m_bmp.height();
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = 0;
  h.biSizeImage = std::uint32_t(m_bmp.width()) * 4u * std::uint32_t(m_bmp.height());
  const int dpi = dc ? dc->dpi() : 96;
  // Dots per inch to pixels per metre in whole numbers, an inch being 0.0254 m: 96 gives 960000 /
  // 254 = 3779.
  h.biXPelsPerMeter = h.biYPelsPerMeter = std::int32_t(dpi * 10000 / 254);
  std::memcpy(m_info.data(), &h, sizeof h);
  return reinterpret_cast<BITMAPINFO*>(m_info.data());
}

int CBitmapExt::StretchDIBits(CDC* dc, const RECT* r) {
  // GetBITMAPINFO serves here as the test for a picture, since it answers null when there is none.
  // A failed stretch is only recorded as a trace event, and the return value is 0 either way.
  if (!dc || !r || !GetBITMAPINFO(dc)) return 0;
  if (!dc->stretchImage(m_bmp, *r)) {
    Zypevent* e = Zypevent::MakeEvent(Zypevent::kTrace);
    e->Module_(L"CBitmapExt::StretchDIBits")->Message(L"StretchDIBits() failed");
    e->HResult(HRESULT(dc->lastStatus()));
    e->Cancel(true);
  }
  return 0;
}

// ---- CPictureBox ----

CPictureBox::CPictureBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  Create(parent, id, pos, size);
}

bool CPictureBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  // The picture is stretched to the client area, so every resize must repaint the whole window and
  // not just the newly exposed strip.
  if (!wxWindow::Create(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE)) return false;
  // Tells wxWidgets not to erase the background itself. OnPaint therefore has to cover the whole
  // client area.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPictureBox::OnPaint, this);
  return true;
}

bool CPictureBox::LoadBitmapW(const wchar_t* name) {
  if (!name || !*name) return false;
  std::wstring path = name;
  if (path[0] != L'/') path = CWinApp_ModuleFolderPath() + path;
  // Loading into a local object first keeps the current picture on display when the file cannot be
  // read.
  CBitmapExt loaded;
  if (!loaded.LoadFromFile(path.c_str())) return false;
  m_bitmap.Attach(loaded.Detach());
  m_desc = m_bitmap.GetBitmap();
  Refresh();
  return true;
}

void CPictureBox::OnPaint(wxPaintEvent&) {
  // wxWidgets requires a paint context in every paint handler, even when there is nothing to draw.
  // The white rectangle then stands as the background when no picture is loaded.
  wxPaintDC dc(this);
  CRect client(0, 0, GetClientSize().x, GetClientSize().y);
  client.NormalizeRect();
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(client.left, client.top, client.Width(), client.Height());
  const plat::Image& img = m_bitmap.GetImage();
  // Scale needs a positive target size, so a collapsed window stops here.
  if (img.isEmpty() || client.Width() <= 0 || client.Height() <= 0) return;
  wxImage scaled = ToWxImage(img).Scale(client.Width(), client.Height(), wxIMAGE_QUALITY_NEAREST);
  dc.DrawBitmap(wxBitmap(scaled), client.left, client.top, false);
}
