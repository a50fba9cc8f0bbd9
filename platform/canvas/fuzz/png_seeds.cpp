// Writes the seed inputs of platform_canvas_png_fuzz with the canvas's own PNG writers: one pixel,
// odd and lopsided sizes, flat and busy pictures (shapes and text compress differently) and an
// image set pixel by pixel. Those are all 8-bit colour with alpha, so files made here byte by byte
// add what other programs write: every colour type and depth, interlaced ones, palettes with and
// without transparency, and damaged chunks (a wrong checksum, cut data, a missing end, a bad
// header, a palette missing or too long).
// Usage: platform_canvas_png_fuzz_seeds <folder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/testing/fuzzseeds.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

void Be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

std::uint32_t Crc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void Chunk(Bytes& png, const char* type, const Bytes& data, bool badCrc = false) {
  Be32(png, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  Be32(png, Crc(body.data(), body.size()) ^ (badCrc ? 1u : 0u));
}

// A zlib stream of stored (uncompressed) blocks: the reader's inflate runs all the same.
Bytes Stored(const Bytes& raw) {
  Bytes z = {0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(n & 0xFF), z.push_back(n >> 8), z.push_back(~n & 0xFF), z.push_back((~n >> 8) & 0xFF);
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  Be32(z, b << 16 | a);
  return z;
}

struct Png {
  int width, height, depth, colour;  // colour type 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  bool interlaced = false;
  int palette = 0;  // entries; 0: no palette chunk
  bool transparency = false;
  // damage
  bool badCrc = false, cut = false, noEnd = false, shortData = false;
};

// The scanlines of one picture (or of the seven passes of an interlaced one), each after a filter
// byte that cycles through the five filters.
Bytes Scanlines(const Png& p) {
  const int channels = p.colour == 2 ? 3 : p.colour == 4 ? 2 : p.colour == 6 ? 4 : 1;
  const int bits = channels * p.depth;
  static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};  // x0, y0, dx, dy
  Bytes raw;
  int row = 0;
  for (int pass = 0; pass < (p.interlaced ? 7 : 1); ++pass) {
    const int* q = p.interlaced ? kPass[pass] : nullptr;
    const int w = q ? (p.width - q[0] + q[2] - 1) / q[2] : p.width;
    const int h = q ? (p.height - q[1] + q[3] - 1) / q[3] : p.height;
    if (w <= 0 || h <= 0) continue;
    const std::size_t bytes = (static_cast<std::size_t>(w) * bits + 7) / 8;
    for (int y = 0; y < h; ++y, ++row) {
      raw.push_back(static_cast<std::uint8_t>(row % 5));
      for (std::size_t x = 0; x < bytes; ++x) {
        std::uint8_t v = static_cast<std::uint8_t>(x * 37 + y * 11 + pass * 5);
        if (p.colour == 3 && p.depth == 8 && p.palette) v %= static_cast<std::uint8_t>(p.palette);
        raw.push_back(v);
      }
    }
  }
  if (p.shortData) raw.resize(raw.size() / 2);
  return raw;
}

Bytes Encode(const Png& p) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  Be32(ihdr, static_cast<std::uint32_t>(p.width));
  Be32(ihdr, static_cast<std::uint32_t>(p.height));
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(p.depth), static_cast<std::uint8_t>(p.colour), 0, 0,
                           static_cast<std::uint8_t>(p.interlaced)});
  Chunk(png, "IHDR", ihdr);
  if (p.palette) {
    Bytes plte;
    for (int i = 0; i < p.palette; ++i) plte.insert(plte.end(), {std::uint8_t(i * 7), std::uint8_t(255 - i), std::uint8_t(i * 3)});
    Chunk(png, "PLTE", plte);
  }
  if (p.transparency) {
    Bytes trns;
    if (p.colour == 3) for (int i = 0; i < p.palette / 2; ++i) trns.push_back(static_cast<std::uint8_t>(i * 16));
    else if (p.colour == 0) trns = {0, 7};
    else trns = {0, 7, 0, 8, 0, 9};
    Chunk(png, "tRNS", trns);
  }
  Bytes idat = Stored(Scanlines(p));
  if (p.cut) idat.resize(idat.size() / 2);
  Chunk(png, "IDAT", idat, p.badCrc);
  if (!p.noEnd) Chunk(png, "IEND", {});
  return png;
}

// Pictures of other programs' kinds, made here byte by byte.
bool WriteMadePngs(const fs::path& dir) {
  const struct {
    const char* name;
    Png png;
  } made[] = {
      {"grey-1", {13, 5, 1, 0}},
      {"grey-2", {9, 4, 2, 0}},
      {"grey-4", {7, 3, 4, 0}},
      {"grey-8-transparent", {5, 5, 8, 0, false, 0, true}},
      {"grey-16", {4, 3, 16, 0}},
      {"rgb-8-transparent", {6, 4, 8, 2, false, 0, true}},
      {"rgb-16", {3, 3, 16, 2}},
      {"palette-1", {17, 2, 1, 3, false, 2}},
      {"palette-2", {11, 3, 2, 3, false, 4}},
      {"palette-4-transparent", {9, 4, 4, 3, false, 16, true}},
      {"palette-8", {8, 8, 8, 3, false, 200}},
      {"grey-alpha-8", {5, 4, 8, 4}},
      {"grey-alpha-16", {3, 2, 16, 4}},
      {"rgba-16", {4, 4, 16, 6}},
      {"interlaced-rgb", {13, 11, 8, 2, true}},
      {"interlaced-palette", {10, 9, 4, 3, true, 16, true}},
      {"interlaced-grey-1", {17, 17, 1, 0, true}},
      {"interlaced-rgba-16", {5, 7, 16, 6, true}},
      {"interlaced-one-pixel", {1, 1, 8, 6, true}},
      {"bad-crc", {6, 4, 8, 2, false, 0, false, true}},
      {"cut-data", {12, 10, 8, 6, false, 0, false, false, true}},
      {"no-end", {6, 4, 8, 2, false, 0, false, false, false, true}},
      {"short-data", {12, 10, 8, 2, false, 0, false, false, false, false, true}},
      {"palette-missing", {6, 4, 8, 3}},
      {"palette-too-long", {6, 4, 2, 3, false, 16}},
      {"rgb-depth-4", {6, 4, 4, 2}},
      {"zero-width", {0, 4, 8, 2}},
      {"colour-type-5", {6, 4, 8, 5}},
  };
  for (const auto& m : made) {
    const Bytes bytes = Encode(m.png);
    std::ofstream out(dir / m.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return true;
}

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
  return ok && WriteMadePngs(dir);
}

}  // namespace

int main(int argc, char** argv) { return fuzzseeds::Main(argc, argv, WriteSeeds); }
