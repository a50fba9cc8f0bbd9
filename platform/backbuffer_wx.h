// Shows a canvas back buffer in a wx window: a paint handler draws everything into the buffer,
// then copies the damaged area to the window with one cairo blit.
#pragma once
#include "platform/canvas.h"

class wxWindowDC;

namespace plat {

// Copies area (buffer coordinates, clipped to the buffer) to the window of dc at the same place.
// dc is the wxPaintDC or wxClientDC of the window. False when the DC has no cairo context.
bool BlitBackBuffer(wxWindowDC& dc, BackBuffer& buffer, const Rect& area);

}  // namespace plat
