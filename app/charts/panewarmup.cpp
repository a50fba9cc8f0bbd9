#include "app/charts/panewarmup.h"

#include <cairo.h>
#include <wx/cursor.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/window.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/canvas.h"

namespace charts {

namespace {

// Copies buffer to a surface like target's once: through the display connection's shared-memory
// upload buffer, which the toolkit keeps for the frames that follow.
void UploadOnce(cairo_surface_t* target, plat::BackBuffer& buffer) {
  cairo_surface_t* off = cairo_surface_create_similar(target, CAIRO_CONTENT_COLOR, buffer.width(), buffer.height());
  if (cairo_surface_status(off) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(off);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, buffer.surface(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(off);
  }
  cairo_surface_destroy(off);
}

}  // namespace

double WarmPanePainting(wxWindow* shown, const wxSize& area) {
  static bool done = false;
  if (done || !shown || !shown->IsShownOnScreen() || area.x < 1 || area.y < 1) return 0;
  done = true;
  const auto began = std::chrono::steady_clock::now();
  // A new price tab's panes share its height about 4 : 1 : 1; the largest first, as the upload
  // buffer is sized by the first upload.
  const int dpi = 96;
  std::vector<std::unique_ptr<plat::BackBuffer>> panes;
  for (const int share : {4, 1, 1}) panes.push_back(std::make_unique<plat::BackBuffer>(area.x, area.y * share / 6, dpi));
  // Text as the axes draw it: the font, its glyphs and the shaping caches.
  {
    plat::Graphics g(*panes.back());
    g.drawString(L"0123456789 .,-/ JFMASOND", plat::Font::defaultFont(dpi), plat::PointF{0, 0}, plat::MakeARGB(255, 0, 0, 0));
  }
  if (wxGraphicsRenderer* renderer = wxGraphicsRenderer::GetCairoRenderer()) {
    wxClientDC dc(shown);
    std::unique_ptr<wxGraphicsContext> gc(renderer->CreateContext(dc));
    if (auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr)
      for (auto& pane : panes) UploadOnce(cairo_get_target(cr), *pane);
  }
  panes.clear();  // back to the buffer pool, their pages kept
  (void)*wxHOURGLASS_CURSOR;  // the tabs show it while they build their panes
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

}  // namespace charts
