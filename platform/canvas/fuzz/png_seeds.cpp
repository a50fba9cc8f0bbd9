// Writes the seed inputs of platform_canvas_png_fuzz with the canvas's own PNG writers: one pixel,
// odd and lopsided sizes, flat and busy pictures (shapes and text compress differently) and an
// image set pixel by pixel.
// Usage: platform_canvas_png_fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/canvas.h"
#include "platform/testing/fuzzseeds.h"

namespace fs = std::filesystem;

namespace {

bool WriteSeeds(const fs::path& dir) {
  bool ok = true;
  auto path = [&](const char* name) { return (dir / name).string(); };
  const struct {
    const char* name;
    int width, height;
    bool busy;
  } canvases[] = {
      {"one-pixel", 1, 1, false}, {"flat", 33, 7, false}, {"wide", 300, 2, true},
      {"tall", 3, 120, true},     {"busy", 64, 48, true},
  };
  for (const auto& c : canvases) {
    plat::ImageCanvas canvas(c.width, c.height, 96, RGB(240, 240, 255));
    if (c.busy) {
      canvas.fillSolidRect(plat::Rect{1, 1, c.width / 2 + 1, c.height / 2 + 1}, RGB(32, 96, 160));
      canvas.moveTo(0, c.height - 1);
      canvas.lineTo(c.width - 1, 0);
      canvas.rectangle(c.width / 4, c.height / 4, c.width * 3 / 4 + 1, c.height * 3 / 4 + 1, false);
      canvas.textOut(2, 2, L"Aq 12.5");
    }
    ok &= canvas.writePng(path(c.name)) == plat::GpStatus::Ok;
  }
  plat::Image dots(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) dots.setPixel(x, y, RGB(x * 16, y * 16, (x ^ y) * 16));
  ok &= dots.writePng(path("pixels")) == plat::GpStatus::Ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) { return fuzzseeds::Main(argc, argv, WriteSeeds); }
