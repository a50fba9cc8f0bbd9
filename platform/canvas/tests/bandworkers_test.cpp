// Queued lines, fills and labels drawn by several threads, a band of rows each, against the same
// scenes drawn by one thread: every byte the same.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/canvas.h"
#include "platform/canvas/bandworkers.h"

using namespace plat;
namespace cd = plat::canvas_detail;

namespace {

constexpr int kW = 640, kH = 720;

struct Rng {
  std::uint32_t seed;
  int operator()(int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % std::uint32_t(n));
  }
};

std::vector<std::uint8_t> bytes(ImageCanvas& c) {
  cairo_surface_t* s = c.surface();
  const int stride = cairo_image_surface_get_stride(s);
  const std::uint8_t* d = cairo_image_surface_get_data(s);
  return std::vector<std::uint8_t>(d, d + std::size_t(stride) * std::size_t(cairo_image_surface_get_height(s)));
}

// Polylines, boxes and lone lines over each other in turn; each call's drawing finished before the
// next when `flushEach`.
void polylinesAndBoxes(ImageCanvas& c, bool flushEach) {
  Graphics g(c);
  Rng rnd{17};
  const DashStyle dashes[] = {DashStyle::Solid, DashStyle::Dot, DashStyle::Dash};
  auto step = [&] {
    if (flushEach) c.flush();
  };
  for (int i = 0; i < 60; ++i) {
    g.setSmoothing(i % 4 != 3);
    const int x = rnd(kW - 200), y = rnd(kH - 300);
    g.drawLine(GpPen{0x80000000u | std::uint32_t(rnd(0xFFFFFF)), 2.0f}, x, y, x + 200, y + 300);
    step();
    g.fillRectangle(GpBrush{0xFF000000u | std::uint32_t(rnd(0xFFFFFF))}, x + rnd(100), y + rnd(200), 20 + rnd(80), 10 + rnd(90));
    step();
    Point zig[7];
    for (int k = 0; k < 7; ++k) zig[k] = Point{x + rnd(200), y + 45 * k + rnd(30)};
    if (i % 5 == 0) zig[6] = zig[1];  // back across itself
    const ARGB col = (i % 3 == 0 ? 0xFF000000u : 0xA0000000u) | std::uint32_t(rnd(0xFFFFFF));
    g.drawLines(GpPen{col, i % 2 ? 1.0f : 2.0f, dashes[i % 3]}, zig);
    step();
    // Smoothed outlines wider than a pixel are cairo's: one pixel wide there.
    g.drawRectangle(GpPen{0xFF000000u | std::uint32_t(rnd(0xFFFFFF)), i % 4 == 3 ? 2.0f : 1.0f}, x + rnd(50), y + rnd(100),
                    30 + rnd(120), 20 + rnd(150));
    step();
  }
  c.flush();
}

// Each scene is queued whole and flushed once (but where cairo draws a label), with far more work
// than a queue needs to be shared.
struct Scene {
  const char* name;
  std::function<void(ImageCanvas&)> draw;
};

const std::vector<Scene>& scenes() {
  static const std::vector<Scene> all = {
      // Long dashed lines, smoothed and not, steep and shallow: a band's dash must start where
      // the segment's pattern puts it, whoever drew the band above.
      {"dashed lines",
       [](ImageCanvas& c) {
         Graphics g(c);
         Rng rnd{3};
         const DashStyle dashes[] = {DashStyle::Dash, DashStyle::Dot, DashStyle::DashDot, DashStyle::DashDotDot};
         for (int i = 0; i < 120; ++i) {
           g.setSmoothing(i % 3 != 0);
           const GpPen pen{(i % 2 ? 0xFF000000u : 0x90000000u) | std::uint32_t(rnd(0xFFFFFF)), i % 4 ? 1.0f : 2.0f,
                           dashes[i % 4]};
           g.drawLine(pen, rnd(kW), rnd(40), rnd(kW), kH - 1 - rnd(40));
           g.drawLine(pen, rnd(40), rnd(kH), kW - 1 - rnd(40), rnd(kH));
         }
       }},
      // Tall smoothed fills, translucent and overlapping, starting and ending inside bands and
      // with edges that begin rows below the top of their box: each band walks the edges down.
      {"fills",
       [](ImageCanvas& c) {
         Graphics g(c);
         g.setSmoothing(true);
         Rng rnd{5};
         for (int i = 0; i < 40; ++i) {
           const int x = rnd(kW - 120), y = rnd(kH / 2), h = 150 + rnd(kH / 2 - 10);
           const std::uint32_t col = std::uint32_t(0x30 + rnd(0xC0)) << 24 | std::uint32_t(rnd(0xFFFFFF));
           if (i % 2) {
             const Point tri[] = {{x + rnd(120), y}, {x + 120, y + h}, {x, y + h - rnd(h / 2)}};
             g.fillPolygon(GpBrush{col}, tri);
           } else {
             const Point quad[] = {{x, y + rnd(30)}, {x + 60 + rnd(60), y}, {x + 110, y + h}, {x + rnd(40), y + h - 20}};
             g.fillPolygon(GpBrush{col}, quad);
           }
         }
       }},
      // Everything at once under clips set and restored around each item: thin lines two
      // pixels thick, axis lines written as boxes, fills, dashes, a label in the middle.
      {"mixed with clips",
       [](ImageCanvas& c) {
         Graphics g(c);
         Rng rnd{9};
         const Rect clips[] = {{0, 0, kW, kH}, {30, 37, 600, 690}, {200, 0, 260, kH}, {0, 300, kW, 333}};
         const FontHandle font = Font::defaultFont(96);
         for (int i = 0; i < 240; ++i) {
           const int level = c.saveState();
           c.setClip(clips[i % 4]);
           g.setSmoothing(i % 5 != 0 || i % 4 == 3);  // unsmoothed fills go to cairo
           const Point a{rnd(kW), rnd(kH)}, b{rnd(kW), rnd(kH)};
           if (i % 4 == 3) {
             const Point quad[] = {a, b, {b.x, b.y + 90}, {a.x, a.y + 90}};
             g.fillPolygon(GpBrush{0x50208000u + std::uint32_t(i)}, quad);
           } else if (i % 4 == 2) {
             g.drawLine(GpPen{0xC0103060u, 2.0f}, a.x, a.y, a.x, b.y);  // an axis line
             g.drawLine(GpPen{0xC0601030u, 1.0f}, a.x, a.y, b.x, a.y);
           } else {
             g.drawLine(GpPen{0xA0000000u | std::uint32_t(i * 7919), i % 2 ? 2.0f : 1.0f,
                              i % 3 ? DashStyle::Solid : DashStyle::Dash},
                        a.x, a.y, b.x, b.y);
           }
           c.restoreState(level);
           if (i == 120) g.drawString(L"split", font, PointF{300, 300}, 0xFF000000u);
         }
       }},
      // Labels queued between translucent lines and fills, overlapping them and each other, on
      // rows across band edges, in two fonts; some cut by a clip or translucent (drawn by cairo,
      // ending the queue), some through textOut.
      {"labels between lines and fills",
       [](ImageCanvas& c) {
         Graphics g(c);
         g.setSmoothing(true);
         Rng rnd{13};
         const FontHandle fonts[] = {Font::defaultFont(96), Font::defaultFont(150)};
         const wchar_t* labels[] = {L"61.8%", L"B 0.618 (61%)", L"X", L"Gartley", L"100.0% 120.29", L"Bat"};
         const Rect clips[] = {{0, 0, kW, kH}, {100, 90, 540, 610}};
         for (int i = 0; i < 300; ++i) {
           const int level = c.saveState();
           c.setClip(clips[i % 10 == 9]);
           const int x = rnd(kW - 100), y = 32 * (1 + rnd(kH / 32 - 2)) - 12 + rnd(16);
           if (i % 3 == 0) {
             const Point quad[] = {{x - 30, y - 90}, {x + 90, y - 20 + rnd(20)}, {x + 70, y + 110}, {x - 10, y + 40}};
             g.fillPolygon(GpBrush{std::uint32_t(0x40 + rnd(0x80)) << 24 | std::uint32_t(rnd(0xFFFFFF))}, quad);
           } else {
             g.drawLine(GpPen{0x90000000u | std::uint32_t(rnd(0xFFFFFF)), i % 4 ? 1.0f : 2.0f}, x - 20, y + rnd(30),
                        x + 110, y - rnd(30));
           }
           const ARGB col = (i % 50 == 49 ? 0x80000000u : 0xFF000000u) | std::uint32_t(rnd(0xFFFFFF));
           g.drawString(labels[i % 6], fonts[i % 2], PointF{float(x), float(y)}, col);
           if (i % 5 == 0) {
             c.selectFont(fonts[(i / 5) % 2]);
             c.setTextColor(RGB(rnd(256), rnd(256), rnd(256)));
             c.setBkMode(i % 20 ? TRANSPARENT : OPAQUE);
             c.textOut(x + 7, y + 5, labels[(i + 1) % 6]);
           }
           c.restoreState(level);
         }
       }},
      // Thin polylines (zigzags over many bands, crossing themselves, dashed, translucent, with
      // opaque unsmoothed ones set straight into the pixels) between opaque boxes and outlines.
      {"polylines and boxes", [](ImageCanvas& c) { polylinesAndBoxes(c, false); }},
  };
  return all;
}

// The scene drawn with the workers forced to `threads` slots in all; with more than one, drawn
// again until the workers took a band (they may wake after the caller drew them all).
std::vector<std::uint8_t> drawn(const Scene& scene, int threads, bool* shared = nullptr) {
  cd::restartBandWorkers(threads);
  for (int attempt = 0;; ++attempt) {
    const unsigned long long before = cd::bandsDrawnByWorkers();
    ImageCanvas c(kW, kH);
    scene.draw(c);
    std::vector<std::uint8_t> out = bytes(c);
    const bool byWorkers = cd::bandsDrawnByWorkers() > before;
    if (threads == 1 || byWorkers || attempt == 50) {
      if (shared) *shared = byWorkers;
      return out;
    }
  }
}

class BandWorkersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    cd::setTextQueued(true);
    if (!keepRunning_) cd::restartBandWorkers(0);
  }
  bool keepRunning_ = false;
};

TEST_F(BandWorkersTest, ScenesDrawnByManyThreadsEqualOneThreadByteForByte) {
  for (const Scene& scene : scenes()) {
    // A text is drawn by cairo until its coverage is kept (its second drawing): drawn once before,
    // every label below that can be queued is.
    drawn(scene, 1);
    // Labels drawn at once, each after the queue before it, give the pixels queued labels must.
    cd::setTextQueued(false);
    const std::vector<std::uint8_t> atOnce = drawn(scene, 1);
    cd::setTextQueued(true);
    const std::vector<std::uint8_t> alone = drawn(scene, 1);
    EXPECT_TRUE(alone == atOnce) << scene.name << ": queued labels differ from labels drawn at once";
    for (int threads : {2, 4}) {
      bool shared = false;
      const std::vector<std::uint8_t> together = drawn(scene, threads, &shared);
      EXPECT_TRUE(shared) << scene.name << ", " << threads << " threads: the workers drew no band";
      ASSERT_EQ(alone.size(), together.size());
      std::size_t diff = 0, first = alone.size();
      for (std::size_t i = 0; i < alone.size(); ++i)
        if (alone[i] != together[i]) ++diff, first = std::min(first, i);
      EXPECT_EQ(diff, 0u) << scene.name << ", " << threads << " threads; first at byte " << first << " (row "
                          << first / std::size_t(cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, kW)) << ")";
    }
  }
}

// Labels that need no cairo wait in the queue with the lines around them: one flush for all. A
// label keeps its own copy of its coverage, which the text cache may drop before the queue is drawn
// (measuring thousands of other texts).
TEST_F(BandWorkersTest, LabelsWaitInTheQueueWithTheirOwnCoverage) {
  const FontHandle font = Font::defaultFont(96);
  const auto scene = [&](ImageCanvas& c, bool measureMany) {
    Graphics g(c);
    g.setSmoothing(true);
    for (int i = 0; i < 40; ++i) {
      g.drawLine(GpPen{0xC0204080u, 2.0f}, 10 + 15 * i, 5, 30 + 15 * i, kH - 5);
      g.drawString(L"label " + std::to_wstring(i % 4), font, PointF{float(5 + 15 * i), float(10 + 17 * i)}, 0xFF802010u);
    }
    if (measureMany)
      for (int i = 0; i < 5000; ++i) g.measureString(L"other " + std::to_wstring(i), font);
    c.flush();
  };
  ImageCanvas warm(kW, kH), blank(kW, kH);
  scene(warm, false);  // the labels' coverage kept from here on
  cd::setTextQueued(false);
  ImageCanvas atOnce(kW, kH);
  scene(atOnce, false);
  cd::setTextQueued(true);
  const std::vector<std::uint8_t> expected = bytes(atOnce);
  ASSERT_NE(expected, bytes(blank));
  const unsigned long long before = cd::bandQueueFlushes();
  ImageCanvas c(kW, kH);
  scene(c, true);
  EXPECT_EQ(cd::bandQueueFlushes() - before, 1u);
  EXPECT_TRUE(bytes(c) == expected);
}

// Polylines and boxes wait in the queue in their place among the lines: the pixels of each call
// finished before the next, with one flush for all.
TEST_F(BandWorkersTest, PolylinesAndBoxesWaitInTheQueueInOrder) {
  cd::restartBandWorkers(1);
  ImageCanvas each(kW, kH);
  polylinesAndBoxes(each, true);
  const unsigned long long before = cd::bandQueueFlushes();
  ImageCanvas queued(kW, kH);
  polylinesAndBoxes(queued, false);
  EXPECT_EQ(cd::bandQueueFlushes() - before, 1u);
  const std::vector<std::uint8_t> a = bytes(each), b = bytes(queued);
  std::size_t diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff += a[i] != b[i];
  EXPECT_EQ(diff, 0u);
}

// A few short lines are not worth waking anyone: the caller draws them.
TEST_F(BandWorkersTest, SmallQueuesStayOnTheCallingThread) {
  cd::restartBandWorkers(4);
  drawn(scenes()[1], 4);  // the workers running
  const unsigned long long before = cd::bandsDrawnByWorkers();
  ImageCanvas c(kW, kH);
  Graphics g(c);
  g.setSmoothing(true);
  for (int i = 0; i < 20; ++i) g.drawLine(GpPen{0xFF000000u, 1.0f}, 10 * i, 0, 10 * i + 5, 300);
  c.flush();
  EXPECT_EQ(cd::bandsDrawnByWorkers(), before);
  EXPECT_NE(c.pixel(12, 150), RGB(255, 255, 255));
}

// Two canvases flushed by two threads at once: one shares, the other draws alone, both right.
TEST_F(BandWorkersTest, TwoCanvasesFlushedAtOnceBothDrawRight) {
  const Scene& scene = scenes()[0];
  const std::vector<std::uint8_t> expected = drawn(scene, 1);
  cd::restartBandWorkers(3);
  for (int round = 0; round < 10; ++round) {
    std::vector<std::uint8_t> got[2];
    std::thread other([&] {
      ImageCanvas c(kW, kH);
      scene.draw(c);
      got[1] = bytes(c);
    });
    ImageCanvas c(kW, kH);
    scene.draw(c);
    got[0] = bytes(c);
    other.join();
    EXPECT_TRUE(got[0] == expected) << round;
    EXPECT_TRUE(got[1] == expected) << round;
  }
}

// Started and stopped many times in one process: each start runs the workers asked for, each stop
// joins them (a hang or a leak fails the run).
TEST_F(BandWorkersTest, WorkersStartAndStopCleanlyManyTimes) {
  const Scene& scene = scenes()[1];
  const std::vector<std::uint8_t> expected = drawn(scene, 1);
  EXPECT_EQ(cd::bandWorkersRunning(), 0);
  for (int i = 0; i < 40; ++i) {
    const int threads = 2 + i % 3;
    EXPECT_TRUE(drawn(scene, threads) == expected) << i;
    EXPECT_EQ(cd::bandWorkersRunning(), threads - 1) << i;
    cd::restartBandWorkers(threads);
    EXPECT_EQ(cd::bandWorkersRunning(), 0) << i;
  }
  // Left running: the end of the process stops them (a hang or a leak there fails the run).
  EXPECT_TRUE(drawn(scene, 3) == expected);
  EXPECT_EQ(cd::bandWorkersRunning(), 2);
  keepRunning_ = true;
}

}  // namespace
