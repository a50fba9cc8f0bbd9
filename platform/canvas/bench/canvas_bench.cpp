// Frame costs on an off-screen 1920x1080 canvas.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/canvas.h"

using namespace plat;

namespace {

struct Candle {
  int x, open, close, high, low;
};

std::vector<Candle> makeCandles(int n) {
  std::vector<Candle> out;
  out.reserve(n);
  double p = 540;
  unsigned seed = 12345;
  auto rnd = [&] {
    seed = seed * 1103515245u + 12345u;
    return double((seed >> 8) & 0xFFFF) / 65536.0;
  };
  for (int i = 0; i < n; ++i) {
    double o = p, c = p + (rnd() - 0.5) * 30;
    c = std::clamp(c, 100.0, 980.0);
    double hi = std::min(o, c) - rnd() * 15, lo = std::max(o, c) + rnd() * 15;
    out.push_back(Candle{10 + i * 1900 / n, int(o), int(c), int(hi), int(lo)});
    p = c;
  }
  return out;
}

std::vector<std::vector<Point>> makeSeries(int series, int points) {
  std::vector<std::vector<Point>> out(series);
  for (int s = 0; s < series; ++s)
    for (int i = 0; i < points; ++i)
      out[s].push_back(Point{10 + i * 1900 / points, int(540 + 300 * std::sin(i * 0.01 + s) + 40 * std::sin(i * 0.37))});
  return out;
}

// Candles on the GDI+ face (a body and a wick each), then five 2,000-point series.
void BM_CandlesAndSeries(benchmark::State& state) {
  const bool smooth = state.range(0) != 0;
  ImageCanvas c(1920, 1080);
  const auto candles = makeCandles(10000);
  const auto series = makeSeries(5, 2000);
  const GpPen wick{0xFF000000, 1};
  const GpBrush up{0xFF20A040}, down{0xFFD03030};
  const ARGB colours[5] = {0xFF0050FF, 0xFFFF8000, 0x80008000, 0xFF800080, 0xFF404040};
  for (auto _ : state) {
    Graphics g(c);
    c.setClip(Rect{0, 0, 1920, 1080});
    for (const Candle& k : candles) {
      const int top = std::min(k.open, k.close), h = std::max(1, std::abs(k.close - k.open));
      g.fillRectangle(k.close < k.open ? up : down, k.x, top, 3, h);
      g.drawLine(wick, k.x + 1, k.high, k.x + 1, k.low);
    }
    g.setSmoothing(smooth);
    for (int s = 0; s < 5; ++s) g.drawLines(GpPen{colours[s], 2}, series[s]);
    c.flush();
    benchmark::DoNotOptimize(c.pixel(5, 5));
  }
}
BENCHMARK(BM_CandlesAndSeries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The two halves apart.
void BM_CandlesOnly(benchmark::State& state) {
  ImageCanvas c(1920, 1080);
  const auto candles = makeCandles(10000);
  const GpPen wick{0xFF000000, 1};
  for (auto _ : state) {
    Graphics g(c);
    for (const Candle& k : candles) {
      const int top = std::min(k.open, k.close), h = std::max(1, std::abs(k.close - k.open));
      g.fillRectangle(GpBrush{k.close < k.open ? 0xFF20A040u : 0xFFD03030u}, k.x, top, 3, h);
      g.drawLine(wick, k.x + 1, k.high, k.x + 1, k.low);
    }
    c.flush();
    benchmark::DoNotOptimize(c.pixel(5, 5));
  }
}
BENCHMARK(BM_CandlesOnly)->Unit(benchmark::kMillisecond);

void BM_SeriesOnly(benchmark::State& state) {
  ImageCanvas c(1920, 1080);
  const auto series = makeSeries(5, 2000);
  for (auto _ : state) {
    Graphics g(c);
    g.setSmoothing(state.range(0) != 0);
    for (int s = 0; s < 5; ++s) g.drawLines(GpPen{0xFF0050FF, float(state.range(1))}, series[s]);
    c.flush();
    benchmark::DoNotOptimize(c.pixel(5, 5));
  }
}
BENCHMARK(BM_SeriesOnly)->Args({0, 1})->Args({0, 2})->Args({1, 1})->Args({1, 2})->Unit(benchmark::kMillisecond);

// The same candles on the GDI face (Rectangle and MoveTo/LineTo).
void BM_CandlesGdi(benchmark::State& state) {
  ImageCanvas c(1920, 1080);
  const auto candles = makeCandles(10000);
  for (auto _ : state) {
    for (const Candle& k : candles) {
      c.selectBrush(GdiBrush{k.close < k.open ? RGB(32, 160, 64) : RGB(208, 48, 48)});
      const int top = std::min(k.open, k.close), h = std::max(1, std::abs(k.close - k.open));
      c.rectangle(k.x, top, k.x + 3, top + h + 1);
      c.moveTo(k.x + 1, k.high);
      c.lineTo(k.x + 1, k.low);
    }
    c.flush();
    benchmark::DoNotOptimize(c.pixel(5, 5));
  }
}
BENCHMARK(BM_CandlesGdi)->Unit(benchmark::kMillisecond);

// 1,000 short labels per frame; labels repeat from frame to frame as axis and legend labels do.
void BM_ShortText(benchmark::State& state) {
  const bool gdi = state.range(0) != 0;
  ImageCanvas c(1920, 1080);
  LOGFONTcrx rec{};
  rec.lf.lfHeight = -12;
  rec.lf.lfWeight = 400;
  const char16_t face[] = u"Arial";
  for (int i = 0; face[i]; ++i) rec.lf.lfFaceName[i] = face[i];
  FontHandle f = Font::fromRecord(rec, 96);
  std::vector<std::wstring> labels;
  for (int i = 0; i < 1000; ++i) labels.push_back(std::to_wstring(100 + i * 7 % 900) + L"." + std::to_wstring(i % 100));
  c.selectFont(f);
  c.setBkMode(TRANSPARENT);
  for (auto _ : state) {
    Graphics g(c);
    for (int i = 0; i < 1000; ++i) {
      const int x = (i % 20) * 95, y = (i / 20) * 21;
      if (gdi)
        c.textOut(x, y, labels[i]);
      else
        g.drawString(labels[i], f, PointF{float(x), float(y)}, 0xFF000000);
    }
    benchmark::DoNotOptimize(c.pixel(5, 5));
  }
}
BENCHMARK(BM_ShortText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same with every label new (nothing shaped before): the cost of a first frame.
void BM_ShortTextUncached(benchmark::State& state) {
  ImageCanvas c(1920, 1080);
  LOGFONTcrx rec{};
  rec.lf.lfHeight = -12;
  FontHandle f = Font::fromRecord(rec, 96);
  long n = 0;
  for (auto _ : state) {
    Graphics g(c);
    for (int i = 0; i < 1000; ++i, ++n)
      g.drawString(std::to_wstring(n), f, PointF{float((i % 20) * 95), float((i / 20) * 21)}, 0xFF000000);
    benchmark::DoNotOptimize(c.pixel(5, 5));
  }
}
BENCHMARK(BM_ShortTextUncached)->Unit(benchmark::kMillisecond);

// Numbers below n from a fixed seed: every run draws the same pane.
struct Draws {
  std::uint32_t seed = 7;
  int operator()(int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % std::uint32_t(n));
  }
};

// Drawing tools over a pane: 500 tools, a third lone smoothed lines two pixels wide and the rest
// two such lines with a translucent quadrilateral between them, each spanning ten to forty bars
// and any height (steep lines over many rows): the canvas's share of a repaint full of tools.
void BM_ToolLinesAndFills(benchmark::State& state) {
  ImageCanvas c(1920, 1080);
  Draws rnd;
  struct Tool {
    Point a1, a2, b1, b2;
    bool fill;
  };
  std::vector<Tool> tools;
  for (int i = 0; i < 500; ++i) {
    const int x1 = 8 + rnd(1700), x2 = x1 + 77 + rnd(230);
    const int y1 = 40 + rnd(940), y2 = 40 + rnd(940);
    tools.push_back(Tool{{x1, y1}, {x2, y2}, {x1, y1 + 40}, {x2, y2 + 40}, i % 3 != 0});
  }
  const GpPen pen{0xFFE01010u, 2.0f};
  const GpBrush brush{0x2880FF80u};
  for (auto _ : state) {
    c.fillSolidRect(Rect{0, 0, 1920, 1080}, RGB(255, 255, 255));
    Graphics g(c);
    g.setSmoothing(true);
    c.setClip(Rect{0, 20, 1860, 1040});
    for (const Tool& t : tools) {
      g.drawLine(pen, t.a1.x, t.a1.y, t.a2.x, t.a2.y);
      if (!t.fill) continue;
      g.drawLine(pen, t.b1.x, t.b1.y, t.b2.x, t.b2.y);
      const Point quad[] = {t.a1, t.a2, t.b2, t.b1, t.a1};
      g.fillPolygon(brush, quad);
    }
    c.resetClip();
    c.flush();
  }
}
BENCHMARK(BM_ToolLinesAndFills)->Unit(benchmark::kMillisecond);

// The thin smoothed lines of a pane full of tools, by the form that costs: 0, fans (dotted
// two-segment polylines from a point through a level on to the right edge); 1, zones (dotted lone
// lines the whole height); 2, callouts (solid closed outlines of a box with a long pointer).
void BM_ThinToolLines(benchmark::State& state) {
  ImageCanvas c(1920, 1080);
  Draws rnd;
  std::vector<std::vector<Point>> lines;
  const int kind = int(state.range(0));
  for (int i = 0; i < 100; ++i) {
    const int x1 = 8 + rnd(1700), x2 = x1 + 77 + rnd(230);
    const int y1 = 60 + rnd(920), y2 = 60 + rnd(920);
    if (kind == 0) {
      for (int level = 0; level < 3; ++level) {
        const int fy = y1 + (y2 - y1) * (level + 1) / 4;
        lines.push_back({{x1, y1}, {x2, fy}});
        lines.push_back({{x2, fy}, {1900, int(y1 + (long long)(fy - y1) * (1900 - x1) / (x2 - x1))}});
      }
    } else if (kind == 1) {
      for (int zone = x1; zone < 1900; zone += 40 + rnd(200)) lines.push_back({{zone, 1060}, {zone, 20}});
    } else {
      const int right = x1 + 60, bottom = y1 + 24, cx = x1 + 30;
      lines.push_back({{x1, y1}, {right, y1}, {right, bottom}, {cx + 2, bottom}, {x2, y2}, {cx - 2, bottom},
                       {x1, bottom}, {x1, y1}});
    }
  }
  const GpPen pen{0xFFC0C0C0u, 1.0f, kind == 2 ? DashStyle::Solid : DashStyle::Dot};
  for (auto _ : state) {
    c.fillSolidRect(Rect{0, 0, 1920, 1080}, RGB(255, 255, 255));
    Graphics g(c);
    g.setSmoothing(true);
    c.setClip(Rect{0, 20, 1860, 1040});
    for (const auto& l : lines) g.drawLines(pen, l);
    c.resetClip();
    c.flush();
  }
}
BENCHMARK(BM_ThinToolLines)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Circle tools over a pane: 500 circles of radius 15 drawn with a smoothed pen two pixels wide,
// each followed by a short line (the queue they join), some cut by the pane's edges. Arg 0 repaints
// the same frame; 1 scrolls the whole set 7 pixels a frame, so the circles at the edges are cut
// anew in every frame.
void BM_CirclesAmongLines(benchmark::State& state) {
  ImageCanvas c(1920, 1080);
  Draws rnd;
  std::vector<Point> centres;
  for (int i = 0; i < 500; ++i) centres.push_back(Point{rnd(1900), 10 + rnd(1050)});
  const GpPen pen{0xFFE01010u, 2.0f}, line{0xFF2020C0u, 1.0f};
  const bool scroll = state.range(0) != 0;
  int frame = 0;
  for (auto _ : state) {
    c.fillSolidRect(Rect{0, 0, 1920, 1080}, RGB(255, 255, 255));
    Graphics g(c);
    g.setSmoothing(true);
    c.setClip(Rect{0, 20, 1860, 1040});
    const int shift = scroll ? (7 * frame++) % 1900 : 0;
    for (const Point& p : centres) {
      const int x = (p.x + shift) % 1900 - 20;
      g.drawEllipse(pen, x - 15, p.y - 15, 30, 30);
      g.drawLine(line, x + 15, p.y, x + 60, p.y - 20);
    }
    c.resetClip();
    c.flush();
  }
}
BENCHMARK(BM_CirclesAmongLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
