// Where the main window goes when the user asks for a window or view size: pure arithmetic on
// screen rectangles, and the small interface the presets dialog moves the window through.
#pragma once
#include <cstdint>

namespace resizegeom {

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Box&) const = default;
};

// The window given a width (at most the screen's, written back into width): it keeps its left
// edge unless it would pass the screen's right edge, then it stands flush with that edge.
Box AppWidth(const Box& window, const Box& screen, std::uint32_t& width);
Box AppHeight(const Box& window, const Box& screen, std::uint32_t& height);
// The window grown or shrunk so that a view area now viewArea wide becomes viewWidth wide: its
// right edge moves by the difference, then the window shifts left to end at the screen's right
// edge and right to start at its left edge (a window wider than the screen passes the right edge).
Box ViewWidth(const Box& window, int viewArea, const Box& screen, std::uint32_t viewWidth);
Box ViewHeight(const Box& window, int viewArea, const Box& screen, std::uint32_t viewHeight);

}  // namespace resizegeom

// The main window, its view area and its screen, as the presets dialog sees them.
class ResizeHost {
 public:
  virtual ~ResizeHost() = default;
  virtual resizegeom::Box Window() = 0;  // screen coordinates
  // The view window's client area; empty without a view window.
  virtual resizegeom::Box ViewArea() = 0;
  virtual resizegeom::Box Screen() = 0;
  virtual void Move(const resizegeom::Box& window) = 0;
};
