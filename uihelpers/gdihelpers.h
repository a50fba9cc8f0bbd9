// Drawing helpers on a canvas: a scope guard for the canvas state, shapes and text, rectangle
// tests, CBitmapExt (saves the pixels under a moving object and paints them back) and CPictureBox
// (a control that shows a bitmap stretched over its client area). User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <wx/window.h>

#include "platform/canvas.h"
#include "platform/types.h"

class wxPaintEvent;

// A device context is a canvas here.
using CDC = plat::Canvas;
using RECT = plat::Rect;  // left/top inclusive, right/bottom exclusive
using POINT = plat::Point;

class CPoint : public plat::Point {
 public:
  CPoint() = default;
  CPoint(int x_, int y_) : plat::Point{x_, y_} {}
  CPoint(const plat::Point& p) : plat::Point(p) {}
};

class CRect : public plat::Rect {
 public:
  CRect() = default;
  CRect(int l, int t, int r, int b) : plat::Rect{l, t, r, b} {}
  CRect(const plat::Rect& r) : plat::Rect(r) {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CPoint TopLeft() const { return {left, top}; }
  // Left not right of right, top not below bottom.
  void NormalizeRect();
};

// Saves the canvas state when made and restores it (by that level) when destroyed.
class SafeCDC {
 public:
  SafeCDC() = default;
  explicit SafeCDC(CDC* dc);
  SafeCDC(const SafeCDC&) = delete;
  ~SafeCDC();
  // Restores the held context, then saves the new one (the same context: nothing happens).
  SafeCDC& operator=(CDC* dc);
  // Copies both members.
  SafeCDC& operator=(const SafeCDC& o);
  operator CDC*() const { return m_dc; }
  CDC* GetDC() const { return m_dc; }
  int GetLevel() const { return m_level; }

 private:
  void Restore();
  CDC* m_dc = nullptr;
  int m_level = 0;
};

// Shapes and text in the current pen, brush, font and colours; nonzero when every call succeeded.
BOOL CDC_Circle(CDC* dc, int x, int y, int r);
BOOL CDC_Circle(CDC* dc, int x, int y, int r, int fill);
BOOL CDC_Cross(CDC* dc, int x, int y, int w, int h);
// Exactly w by h centred on (x, y).
BOOL CDC_Rect(CDC* dc, int x, int y, int w, int h);
// Filled: the box that includes both corners; not filled: four lines through the corners.
BOOL CDC_Rect(CDC* dc, int x1, int y1, int x2, int y2, int fill);
BOOL CDC_Rect(CDC* dc, const RECT* r, int fill);
BOOL CDC_TextOut(CDC* dc, int x, int y, std::wstring_view text, UINT align);
// Text on a grid of cells half the font's height wide and one height tall.
BOOL CDC_TexttyOut(CDC* dc, int col, int row, UINT align, std::wstring_view text);
// The box the text needs (single line); empty for an empty text. format is kept for callers.
RECT CDC_GetStringRect(CDC* dc, std::wstring_view text, UINT format = 0);
int CDC_GetStringWidth(CDC* dc, std::wstring_view text, UINT format = 0);

// Overlap or touch (edges inclusive).
bool RECT_Overlap(const RECT& a, const RECT& b);
int CRect_Intersect(const CRect& a, const CRect& b);

// The platform bitmap description.
struct BITMAP {
  std::int32_t bmType = 0;
  std::int32_t bmWidth = 0;
  std::int32_t bmHeight = 0;
  std::int32_t bmWidthBytes = 0;
  std::uint16_t bmPlanes = 0;
  std::uint16_t bmBitsPixel = 0;
  void* bmBits = nullptr;
};

// The 40-byte header of a device-independent bitmap (little-endian).
struct BITMAPINFOHEADER {
  std::uint32_t biSize;
  std::int32_t biWidth;
  std::int32_t biHeight;  // positive: rows bottom up
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  std::uint32_t biCompression;
  std::uint32_t biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  std::uint32_t biClrUsed;
  std::uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  std::uint32_t bmiColors[1];
};

class CBitmapExt {
 public:
  CBitmapExt() = default;
  CBitmapExt(const CBitmapExt&) = delete;
  CBitmapExt& operator=(const CBitmapExt&) = delete;
  ~CBitmapExt() = default;

  BOOL IsEmpty() const { return m_bmp.isEmpty(); }
  void Empty();
  // Any image file wx reads (BMP, PNG); null when it cannot be loaded (the held bitmap is gone).
  plat::Image* LoadFromFile(const wchar_t* path);
  // A copy of rectangle r of the context (the part left of 0 is not kept); null when nothing
  // remains of it.
  plat::Image* SaveFromDC(CDC* dc, const RECT* r);
  plat::Image* SaveClientFromDC(CDC* dc);
  // Paints the pixels back where they came from, or with the saved rectangle moved to start at
  // *at (the move is kept); null when nothing is held.
  plat::Image* Restore2DC(CDC* dc, const CPoint* at = nullptr);
  // Paints the held bitmap into the window's client area, which becomes the saved rectangle.
  int Display(wxWindow* wnd);
  // The header of the held bitmap (32 bits per pixel); null when nothing is held.
  BITMAPINFO* GetBITMAPINFO(CDC* dc = nullptr);
  // Paints the held bitmap stretched into r.
  int StretchDIBits(CDC* dc, const RECT* r);
  // The description of the held bitmap.
  BITMAP GetBitmap() const;

  const RECT& GetSavedRect() const { return m_rect; }
  const plat::Image& GetImage() const { return m_bmp; }
  // Takes over an image (the saved rectangle becomes its size at the origin); gives it up.
  void Attach(plat::Image&& img);
  plat::Image Detach();

 private:
  plat::Image m_bmp;
  RECT m_rect;
  int m_offset = 0;  // columns of the saved rectangle left of the context that were not kept
  std::vector<std::uint8_t> m_info;
};

// A control that shows a bitmap stretched over its client area on white.
class CPictureBox : public wxWindow {
 public:
  CPictureBox() = default;
  CPictureBox(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  // Bitmaps ship as files: a relative name is looked up beside the program. Keeps the held bitmap
  // when loading fails; false then.
  bool LoadBitmapW(const wchar_t* name);
  const BITMAP& GetBitmapDesc() const { return m_desc; }
  CBitmapExt& Bitmap() { return m_bitmap; }

 private:
  void OnPaint(wxPaintEvent& e);
  CBitmapExt m_bitmap;
  BITMAP m_desc;
};
