// The arithmetic of the resizing dialog's Apply buttons.
#include "dialogs/sets/resizegeom.h"

namespace resizegeom {

namespace {
// One axis: [lo, hi) of the window within [screenLo, screenHi).
void Place(int& lo, int& hi, int screenLo, int screenHi, std::uint32_t& size) {
  const int screen = screenHi - screenLo;
  // Only a positive extent caps the size: cast to unsigned, a negative one would turn into a huge
  // limit.
  if (screen > 0 && size > static_cast<std::uint32_t>(screen)) size = static_cast<std::uint32_t>(screen);
  const int s = static_cast<int>(size);
  if (lo + s > screenHi) {
    lo = screenHi - s;
    hi = screenHi;
  } else {
    hi = lo + s;
  }
}

void Grow(int& lo, int& hi, int screenLo, int screenHi, int delta) {
  hi += delta;
  if (hi > screenHi) {
    lo -= hi - screenHi;
    hi = screenHi;
  }
  // Runs second so that the start edge wins. A span of 100 to 1800 grown by 1000 on a 0 to 1920
  // screen first becomes -780 to 1920, then 0 to 2700.
  if (lo < screenLo) {
    hi += screenLo - lo;
    lo = screenLo;
  }
}
}  // namespace

Box AppWidth(const Box& window, const Box& screen, std::uint32_t& width) {
  Box b = window;
  Place(b.left, b.right, screen.left, screen.right, width);
  return b;
}

Box AppHeight(const Box& window, const Box& screen, std::uint32_t& height) {
  Box b = window;
  Place(b.top, b.bottom, screen.top, screen.bottom, height);
  return b;
}

Box ViewWidth(const Box& window, int viewArea, const Box& screen, std::uint32_t viewWidth) {
  Box b = window;
  // The difference is taken in int so that a smaller view gives a negative delta: 400 wanted
  // against 600 now is -200 and pulls the right edge in.
  Grow(b.left, b.right, screen.left, screen.right, static_cast<int>(viewWidth) - viewArea);
  return b;
}

Box ViewHeight(const Box& window, int viewArea, const Box& screen, std::uint32_t viewHeight) {
  Box b = window;
  Grow(b.top, b.bottom, screen.top, screen.bottom, static_cast<int>(viewHeight) - viewArea);
  return b;
}

}  // namespace resizegeom
