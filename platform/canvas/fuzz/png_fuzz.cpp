// PNG files come from the user's disk: any bytes must give an image or a clear error.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    std::string p = "/tmp/vantelo-png-fuzz-" + std::to_string(getpid()) + ".png";
    std::atexit([] { unlink(("/tmp/vantelo-png-fuzz-" + std::to_string(getpid()) + ".png").c_str()); });
    return p;
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  plat::GpStatus st = plat::GpStatus::GenericError;
  plat::Image img = plat::Image::readPng(path, &st);
  if ((st == plat::GpStatus::Ok) == img.isEmpty()) std::abort();  // a result and its status agree
  if (!img.isEmpty()) {
    // Whatever was read can be drawn and copied.
    plat::ImageCanvas c(32, 32);
    c.stretchImage(img, plat::Rect{0, 0, 32, 32});
    c.pasteRect(img, plat::Point{-1, -1});
    (void)c.pixel(img.width() % 32, img.height() % 32);
  }
  return 0;
}
