#include "app/tests/journeys/xdisplay.h"

#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XShm.h>

namespace journey {

namespace {
int Shift(unsigned long mask) {
  int n = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++n;
  }
  return n;
}

// A read of the server's usual form (32 bits a pixel, least significant byte first) is kept as it
// came; any other is turned into RGB at once.
bool Kept(const XImage& xi) { return xi.bits_per_pixel == 32 && xi.byte_order == LSBFirst; }

void Take(const XImage& xi, int width, int height, ScreenRead& out) {
  out.size = wxSize(width, height);
  out.masks[0] = xi.red_mask;
  out.masks[1] = xi.green_mask;
  out.masks[2] = xi.blue_mask;
  if (Kept(xi)) {
    out.rgb = false;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    out.bytes.resize(row * height);
    for (int y = 0; y < height; ++y)
      std::memcpy(out.bytes.data() + row * y, xi.data + static_cast<std::size_t>(y) * xi.bytes_per_line, row);
    return;
  }
  out.rgb = true;
  const int rs = Shift(xi.red_mask), gs = Shift(xi.green_mask), bs = Shift(xi.blue_mask);
  out.bytes.resize(static_cast<std::size_t>(width) * height * 3);
  unsigned char* to = out.bytes.data();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(const_cast<XImage*>(&xi), x, y);
      *to++ = static_cast<unsigned char>((p & xi.red_mask) >> rs);
      *to++ = static_cast<unsigned char>((p & xi.green_mask) >> gs);
      *to++ = static_cast<unsigned char>((p & xi.blue_mask) >> bs);
    }
}

// The screen read through shared memory (MIT-SHM): the server writes the pixels straight into a
// segment this process keeps, where a plain read sends them through the socket into a buffer
// allocated afresh each time. The journeys read the screen thousands of times; those copies and
// the page faults of the fresh buffers were a fifth of their time.
class SharedGrab {
 public:
  ~SharedGrab() {
    if (m_info.shmaddr) shmdt(m_info.shmaddr);
  }

  // False when the display cannot share memory with this process (the caller reads it plainly).
  bool Grab(Display* d, const wxRect& rect, ScreenRead& out) {
    if (!Attached(d)) return false;
    Visual* visual = DefaultVisual(d, DefaultScreen(d));
    const int depth = DefaultDepth(d, DefaultScreen(d));
    XImage* xi = XShmCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &m_info,
                                 static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height));
    if (!xi) return false;
    bool read = false;
    if (static_cast<std::size_t>(xi->bytes_per_line) * rect.height <= m_size) {
      xi->data = m_info.shmaddr;
      read = XShmGetImage(d, DefaultRootWindow(d), xi, rect.x, rect.y, AllPlanes);
      if (read) Take(*xi, rect.width, rect.height, out);
    }
    xi->data = nullptr;  // the segment is not the image's to free
    XDestroyImage(xi);
    return read;
  }

 private:
  static int Failed(Display*, XErrorEvent*) {
    s_failed = true;
    return 0;
  }
  // The toolkit's connection ends with each program a journey starts (and a new one may come at
  // the same address): the server lets go of the segment then, and so does this.
  static int Closed(Display* d, XExtCodes*) {
    if (s_self && s_self->m_display == d) s_self->m_display = nullptr;
    return 0;
  }

  // The segment, made once a process, large enough for the whole screen, and attached to the
  // display once a connection. Whether the server can attach it is tried once: a server on
  // another machine, or one without the extension, cannot.
  bool Attached(Display* d) {
    if (m_display == d) return true;
    if (m_tried && !m_ok) return false;
    if (!m_tried) {
      m_tried = true;
      if (!XShmQueryExtension(d)) return false;
      m_size = static_cast<std::size_t>(DisplayWidth(d, DefaultScreen(d))) * DisplayHeight(d, DefaultScreen(d)) * 4;
      m_info.shmid = shmget(IPC_PRIVATE, m_size, IPC_CREAT | 0600);
      if (m_info.shmid < 0) return false;
      void* at = shmat(m_info.shmid, nullptr, 0);
      // removed now, freed when the last process lets go of it: a test that aborts leaves no
      // segment behind (the server may still attach it until then)
      shmctl(m_info.shmid, IPC_RMID, nullptr);
      if (at == reinterpret_cast<void*>(-1)) return false;
      m_info.shmaddr = static_cast<char*>(at);
      m_info.readOnly = False;
    }
    XSync(d, False);
    s_failed = false;
    XErrorHandler was = XSetErrorHandler(&Failed);
    const bool attached = XShmAttach(d, &m_info);
    XSync(d, False);
    XSetErrorHandler(was);
    m_ok = attached && !s_failed;
    if (!m_ok) return false;
    XESetCloseDisplay(d, XAddExtension(d)->extension, &Closed);
    s_self = this;
    m_display = d;
    return true;
  }

  static inline bool s_failed = false;
  static inline SharedGrab* s_self = nullptr;
  XShmSegmentInfo m_info{};
  std::size_t m_size = 0;
  Display* m_display = nullptr;
  bool m_tried = false, m_ok = false;
};

bool Grab(wxRect rect, Display* d, bool shared, ScreenRead& out) {
  out.size = wxSize();
  out.bytes.clear();
  if (!d) return false;
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  rect.Intersect(wxRect(0, 0, sw, sh));
  if (rect.IsEmpty()) return false;
  if (shared) {
    static SharedGrab grab;
    if (grab.Grab(d, rect, out)) return true;
  }
  XImage* xi = XGetImage(d, DefaultRootWindow(d), rect.x, rect.y, rect.width, rect.height, AllPlanes, ZPixmap);
  if (!xi) return false;
  Take(*xi, rect.width, rect.height, out);
  XDestroyImage(xi);
  return true;
}
}  // namespace

bool SameRead(const ScreenRead& a, const ScreenRead& b) {
  return a.size == b.size && a.rgb == b.rgb && !a.bytes.empty() && a.bytes == b.bytes;
}

wxImage ScreenRead::Image() const {
  if (bytes.empty()) return {};
  wxImage img(size.x, size.y, false);  // every pixel is written below
  unsigned char* out = img.GetData();
  if (rgb) {
    std::memcpy(out, bytes.data(), bytes.size());
    return img;
  }
  const int rs = Shift(masks[0]), gs = Shift(masks[1]), bs = Shift(masks[2]);
  const unsigned char* in = bytes.data();
  for (std::size_t n = static_cast<std::size_t>(size.x) * size.y; n; --n, in += 4) {
    const std::uint32_t p = static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
                            static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
    *out++ = static_cast<unsigned char>((p & masks[0]) >> rs);
    *out++ = static_cast<unsigned char>((p & masks[1]) >> gs);
    *out++ = static_cast<unsigned char>((p & masks[2]) >> bs);
  }
  return img;
}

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

void Pointer::Button(bool down, unsigned number) {
  m->button(m->display, number, down ? True : False, 0);
  XFlush(m->display);
}

static_assert(kKeysymAltL == XK_Alt_L && kKeysymF4 == XK_F4);

bool PressKeysOnDisplay(const std::vector<unsigned long>& keysyms) {
  using KeyFn = int (*)(Display*, unsigned, int, unsigned long);
  static const KeyFn key = [] {
    void* lib = dlopen("libXtst.so.6", RTLD_NOW);
    return lib ? reinterpret_cast<KeyFn>(dlsym(lib, "XTestFakeKeyEvent")) : nullptr;
  }();
  Display* d = static_cast<Display*>(wxGetX11Display());
  if (!key || !d) return false;
  std::vector<unsigned> codes;
  for (unsigned long sym : keysyms) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (!code) return false;
    codes.push_back(code);
  }
  for (unsigned code : codes) key(d, code, True, 0);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) key(d, *it, False, 0);
  XFlush(d);
  return true;
}

namespace {
// A window's property as the server holds it: its format (8, 16 or 32; 0 when absent) and items.
struct Property {
  int format = 0;
  unsigned long count = 0;
  std::vector<unsigned char> bytes;
};
Property ReadProperty(Display* d, Window w, const char* name) {
  Property out;
  const Atom atom = XInternAtom(d, name, True);
  if (atom == 0) return out;
  Atom type = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, atom, 0, 1024, False, AnyPropertyType, &type, &out.format, &out.count, &after, &data) ==
          Success &&
      data && type != 0) {
    // 32-bit items come as longs
    const std::size_t size = out.format == 32 ? sizeof(long) : static_cast<std::size_t>(out.format / 8);
    out.bytes.assign(data, data + size * out.count);
  } else {
    out = Property{};
  }
  if (data) XFree(data);
  return out;
}
bool HasProperty(Display* d, Window w, const char* name) { return ReadProperty(d, w, name).count > 0; }
// Its items of 32 bits (windows, atoms, cardinals), or its bytes as text.
std::vector<unsigned long> Longs(Display* d, Window w, const char* name) {
  const Property p = ReadProperty(d, w, name);
  if (p.format != 32) return {};
  const auto* first = reinterpret_cast<const unsigned long*>(p.bytes.data());
  return std::vector<unsigned long>(first, first + p.count);
}
std::string Text(Display* d, Window w, const char* name) {
  const Property p = ReadProperty(d, w, name);
  return p.format == 8 ? std::string(p.bytes.begin(), p.bytes.end()) : std::string();
}
}  // namespace

bool WindowManagerRuns() {
  Display* d = static_cast<Display*>(wxGetX11Display());
  return d && HasProperty(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK");
}

bool ManagedByWindowManager(wxWindow* top) {
  // the toolkit's window of a top-level widget, found without the toolkit's headers
  using WindowOf = void* (*)(void*);
  using XidOf = unsigned long (*)(void*);
  static const WindowOf windowOf = reinterpret_cast<WindowOf>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
  static const XidOf xidOf = reinterpret_cast<XidOf>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
  Display* d = static_cast<Display*>(wxGetX11Display());
  if (!d || !top || !top->GetHandle() || !windowOf || !xidOf) return false;
  void* gdk = windowOf(top->GetHandle());
  if (!gdk) return false;
  return HasProperty(d, static_cast<Window>(xidOf(gdk)), "_NET_FRAME_EXTENTS");
}

namespace {
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

std::vector<ClientWindow> ClientsOfProcess(long pid) {
  std::vector<ClientWindow> out;
  Display* d = static_cast<Display*>(wxGetX11Display());
  if (!d) return out;
  // a window may go while it is read
  XErrorHandler was = XSetErrorHandler(&IgnoreErrors);
  const Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  for (unsigned long w : Longs(d, DefaultRootWindow(d), "_NET_CLIENT_LIST")) {
    const std::vector<unsigned long> owner = Longs(d, w, "_NET_WM_PID");
    if (owner.empty() || static_cast<long>(owner.front()) != pid) continue;
    ClientWindow c;
    c.id = w;
    c.title = Text(d, w, "_NET_WM_NAME");
    for (unsigned long type : Longs(d, w, "_NET_WM_WINDOW_TYPE")) c.dialog = c.dialog || type == dialog;
    out.push_back(c);
  }
  XSync(d, False);
  XSetErrorHandler(was);
  return out;
}

bool ActivateWindow(unsigned long id) {
  Display* d = static_cast<Display*>(wxGetX11Display());
  if (!d) return false;
  const std::vector<unsigned long> active = Longs(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW");
  if (!active.empty() && active.front() == id) return true;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = id;
  e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // from a pager: the user's own choice
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
  return false;
}

bool ReadScreen(wxRect rect, ScreenRead& out) { return Grab(rect, static_cast<Display*>(wxGetX11Display()), true, out); }

wxImage GrabScreen(wxRect rect) {
  ScreenRead read;
  return ReadScreen(rect, read) ? read.Image() : wxImage();
}

wxImage GrabWholeScreenAlone() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return {};
  ScreenRead read;
  Grab(wxRect(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))), d, false, read);
  XCloseDisplay(d);
  return read.Image();
}

}  // namespace journey
