#include "app/charts/panewarmup.h"

#include <cairo.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <wx/cursor.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "charts/controls/graphlegend.h"
#include "charts/model/axis.h"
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

// The display server draws a frame into an off-screen image of the frame's area, made fresh from
// its memory: one of area's size is made and filled twice (the first may be mapped afresh and
// handed back, the second comes from the server's heap, which keeps it), its pages then written
// once before the first tab's frame needs them.
void FillFrameSized(cairo_surface_t* target, const wxSize& area) {
  for (int i = 0; i < 2; ++i) {
    cairo_surface_t* off = cairo_surface_create_similar(target, CAIRO_CONTENT_COLOR, area.x, area.y);
    if (cairo_surface_status(off) == CAIRO_STATUS_SUCCESS) {
      cairo_t* cr = cairo_create(off);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      cairo_destroy(cr);
      cairo_surface_flush(off);
    }
    cairo_surface_destroy(off);
  }
}

// A price tab over decades of bars builds its series and lists in some ten megabytes of the C
// library's heap, and every page of it touched for the first time is a fault. The heap is grown by
// bytes now and handed back to the library, which keeps it for the tab: one block past the
// library's map threshold first, given back at once, raises that threshold (and the free heap top
// it keeps) as the tab's own large blocks would; then the heap's blocks, on transparent huge pages
// where the system grants them (a few faults instead of thousands), are written once and freed,
// and stay as its free top.
void WarmHeap(std::size_t bytes) {
  constexpr std::size_t kRaise = std::size_t(16) << 20;
  constexpr std::size_t kChunk = std::size_t(8) << 20;
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  void* volatile raise = malloc(kRaise);
  free(raise);
  std::vector<char*> chunks;
  chunks.reserve(bytes / kChunk + 1);
  for (std::size_t got = 0; got < bytes; got += kChunk)
    if (auto* p = static_cast<char*>(malloc(kChunk))) chunks.push_back(p);
  if (chunks.empty()) return;
  const auto [lo, hi] = std::minmax_element(chunks.begin(), chunks.end());
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(*lo) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(*hi) + kChunk) & ~(kHuge - 1);
#ifdef MADV_HUGEPAGE
  if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // advice only
#endif
  for (char* p : chunks) memset(p, 1, kChunk);  // not zero: a zeroing malloc skips fresh memory
  for (auto i = chunks.rbegin(); i != chunks.rend(); ++i) free(*i);
}

}  // namespace

double WarmPanePainting(wxWindow* shown, const wxSize& area) {
  static bool done = false;
  if (done || !shown || !shown->IsShownOnScreen() || area.x < 1 || area.y < 1) return 0;
  done = true;
  const auto began = std::chrono::steady_clock::now();
  // The fonts the axes and the legend draw with, their glyphs and shaping caches.
  const int dpi = 96;
  const int legend = std::clamp(GraphLegend::LoadDefaultFonts(), 0, area.y / 4);
  {
    plat::BackBuffer strip(400, 40, dpi);
    plat::Graphics g(strip);
    for (const LOGFONTcrx& rec : {GraphAxis::DefaultFont(-16, 400, 8), GraphAxis::DefaultFont(-16, 700, 8),
                                  GraphAxis::DefaultFont(-13, 400, 10)})
      g.drawString(L"0123456789 .,-/ JFMASOND", plat::Font::fromRecord(rec, dpi), plat::PointF{0, 0}, plat::MakeARGB(255, 0, 0, 0));
  }
  // The panes of a new price tab share its height under the legend strip about 4 : 1 : 1. Each is
  // uploaded once: the largest first, as the upload buffer is sized by its first upload, then the
  // legend strip and the smaller panes, so that the buffer's blocks the tab's first frame takes
  // are the ones written now.
  const int rest = area.y - legend;
  std::vector<std::unique_ptr<plat::BackBuffer>> panes;
  for (const int h : {rest * 4 / 6, legend, rest / 6, rest / 6})
    if (h > 0) panes.push_back(std::make_unique<plat::BackBuffer>(area.x, h, dpi));
  if (wxGraphicsRenderer* renderer = wxGraphicsRenderer::GetCairoRenderer()) {
    wxClientDC dc(shown);
    std::unique_ptr<wxGraphicsContext> gc(renderer->CreateContext(dc));
    if (auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr) {
      for (auto& pane : panes) UploadOnce(cairo_get_target(cr), *pane);
      FillFrameSized(cairo_get_target(cr), area);
    }
  }
  panes.clear();  // back to the buffer pool, their pages kept
  WarmHeap(std::size_t(24) << 20);
  // The toolkit's first scrolled window (its classes and style) in a hidden child, gone again.
  {
    auto* probe = new wxWindow;
    probe->Hide();
    if (probe->Create(shown, wxID_ANY, wxPoint(0, 0), wxSize(1, 1), wxHSCROLL | wxVSCROLL)) probe->Destroy();
    else delete probe;
  }
  (void)*wxHOURGLASS_CURSOR;  // the tabs show it while they build their panes
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

}  // namespace charts
