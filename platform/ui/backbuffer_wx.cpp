#include "platform/backbuffer_wx.h"

#include <memory>

#include <cairo.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>

namespace plat {

bool BlitBackBuffer(wxWindowDC& dc, BackBuffer& buffer, const Rect& area) {
  // The cairo renderer hands out the window's own cairo context; other renderers have none.
  wxGraphicsRenderer* renderer = wxGraphicsRenderer::GetCairoRenderer();
  if (!renderer) return false;
  std::unique_ptr<wxGraphicsContext> gc(renderer->CreateContext(dc));
  if (!gc) return false;
  auto* cr = static_cast<cairo_t*>(gc->GetNativeContext());
  if (!cr) return false;
  buffer.blitTo(cr, area);
  return true;
}

}  // namespace plat
