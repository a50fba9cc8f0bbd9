// A window that paints through a back buffer shows exactly the buffer's pixels.
#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "platform/backbuffer_wx.h"
#include "platform/testing/wxtest.h"

namespace {

// Paints a known buffer through a real window's paint handler and compares it with the pixels read
// back from that window. The handler records that a paint happened and whether the blit reported
// success; the test pumps events until the count rises, then grabs the client area and probes
// pixels on both sides of the inner rectangle's edges. The window holds the buffer by reference,
// so the buffer has to outlive every paint.
class BufferedWindow : public wxWindow {
 public:
  BufferedWindow(wxWindow* parent, plat::BackBuffer& buffer)
      : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(120, 80)), buffer_(buffer) {
    // Leaves the background to the paint handler, so that no separate erase step draws in the
    // window.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      ok_ = plat::BlitBackBuffer(dc, buffer_, plat::Rect{0, 0, 120, 80});
      ++paints_;
    });
  }
  int paints() const { return paints_; }
  bool ok() const { return ok_; }

 private:
  plat::BackBuffer& buffer_;
  int paints_ = 0;
  bool ok_ = false;
};

// Reads what the window shows now.
wxImage Grab(wxWindow* w) {
  wxClientDC src(w);
  const wxSize size = w->GetClientSize();
  wxBitmap bmp(size.x, size.y);
  wxMemoryDC mem(bmp);
  mem.Blit(0, 0, size.x, size.y, &src, 0, 0);
  // The bitmap has to be out of the memory DC before it is converted.
  mem.SelectObject(wxNullBitmap);
  return bmp.ConvertToImage();
}

TEST(BackBufferWindow, WindowShowsTheBufferPixels) {
  plat::BackBuffer buffer(120, 80, 96);
  buffer.fillSolidRect(plat::Rect{0, 0, 120, 80}, RGB(255, 255, 255));
  buffer.fillSolidRect(plat::Rect{10, 10, 60, 40}, RGB(200, 30, 40));

  auto* frame = new wxFrame(nullptr, wxID_ANY, "buffer", wxDefaultPosition, wxSize(200, 160));
  auto* win = new BufferedWindow(frame, buffer);
  frame->Show();
  win->Refresh();
  ASSERT_TRUE(PumpUntil([&] { return win->paints() > 0; }));
  win->Update();
  PumpOnce();
  EXPECT_TRUE(win->ok());

  const wxImage img = Grab(win);
  auto rgb = [&](int x, int y) { return RGB(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)); };
  // Right and bottom are exclusive: {10, 10, 60, 40} fills x 10 to 59 and y 10 to 39, so (59, 39)
  // has the inner colour and (60, 40) is white.
  EXPECT_EQ(rgb(10, 10), RGB(200, 30, 40));
  EXPECT_EQ(rgb(59, 39), RGB(200, 30, 40));
  EXPECT_EQ(rgb(60, 40), RGB(255, 255, 255));
  EXPECT_EQ(rgb(9, 9), RGB(255, 255, 255));

  // Destroy only queues the frame for deletion; pumping until the list is empty lets the child
  // window go while its buffer still exists.
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

}  // namespace
