#include "app/tests/journeys/xdisplay.h"

#include <dlfcn.h>

#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace journey {

namespace {
wxImage Grab(wxRect rect, Display* d) {
  if (!d) return {};
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  rect.Intersect(wxRect(0, 0, sw, sh));
  if (rect.IsEmpty()) return {};
  XImage* xi = XGetImage(d, DefaultRootWindow(d), rect.x, rect.y, rect.width, rect.height, AllPlanes, ZPixmap);
  if (!xi) return {};
  auto shift = [](unsigned long mask) {
    int n = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++n;
    }
    return n;
  };
  const int rs = shift(xi->red_mask), gs = shift(xi->green_mask), bs = shift(xi->blue_mask);
  wxImage img(rect.width, rect.height);
  unsigned char* out = img.GetData();
  for (int y = 0; y < rect.height; ++y)
    for (int x = 0; x < rect.width; ++x) {
      const unsigned long p = XGetPixel(xi, x, y);
      *out++ = static_cast<unsigned char>((p & xi->red_mask) >> rs);
      *out++ = static_cast<unsigned char>((p & xi->green_mask) >> gs);
      *out++ = static_cast<unsigned char>((p & xi->blue_mask) >> bs);
    }
  XDestroyImage(xi);
  return img;
}
}  // namespace

struct Pointer::Impl {
  using MotionFn = int (*)(Display*, int, int, int, unsigned long);
  using ButtonFn = int (*)(Display*, unsigned, int, unsigned long);
  Display* display = nullptr;
  MotionFn motion = nullptr;
  ButtonFn button = nullptr;
};

Pointer::Pointer() : m(std::make_unique<Impl>()) {
  m->display = XOpenDisplay(nullptr);
  if (void* lib = dlopen("libXtst.so.6", RTLD_NOW)) {
    m->motion = reinterpret_cast<Impl::MotionFn>(dlsym(lib, "XTestFakeMotionEvent"));
    m->button = reinterpret_cast<Impl::ButtonFn>(dlsym(lib, "XTestFakeButtonEvent"));
  }
}

Pointer::~Pointer() {
  if (m->display) XCloseDisplay(m->display);
}

bool Pointer::Ready() const { return m->display && m->motion && m->button; }

void Pointer::Move(wxPoint screen) {
  m->motion(m->display, -1, screen.x, screen.y, 0);
  XFlush(m->display);
}

void Pointer::Button(bool down) {
  m->button(m->display, 1, down ? True : False, 0);
  XFlush(m->display);
}

wxImage GrabScreen(wxRect rect) { return Grab(rect, wxGetX11Display()); }

wxImage GrabWholeScreenAlone() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return {};
  const wxImage img = Grab(wxRect(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))), d);
  XCloseDisplay(d);
  return img;
}

}  // namespace journey
