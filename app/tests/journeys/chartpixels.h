// What the journeys read off a chart's picture: the colours of candles and boxes, the header's
// date, the plot inside the axes.
#pragma once
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace journey {

// A falling day's candle body is filled red; a point-and-figure "O" is red, an "X" black.
inline bool Red(unsigned char r, unsigned char g, unsigned char b) { return r > 150 && g < 110 && b < 110; }
inline bool Dark(unsigned char r, unsigned char g, unsigned char b) { return r < 90 && g < 90 && b < 90; }
inline bool Box(unsigned char r, unsigned char g, unsigned char b) { return Red(r, g, b) || Dark(r, g, b); }

// A date as the header writes it ("31-Dec-2025") as yyyymmdd; 0 for anything else.
inline int HeaderDay(const std::wstring& text) {
  static const std::wregex form(LR"(^(\d\d)-([A-Z][a-z]{2})-(\d{4})$)");
  static const std::map<std::wstring, int> months{{L"Jan", 1}, {L"Feb", 2}, {L"Mar", 3}, {L"Apr", 4},
                                                  {L"May", 5}, {L"Jun", 6}, {L"Jul", 7}, {L"Aug", 8},
                                                  {L"Sep", 9}, {L"Oct", 10}, {L"Nov", 11}, {L"Dec", 12}};
  std::wsmatch m;
  if (!std::regex_match(text, m, form)) return 0;
  const auto month = months.find(m[2].str());
  if (month == months.end()) return 0;
  return std::stoi(m[3].str()) * 10000 + month->second * 100 + std::stoi(m[1].str());
}

// The plot of a pane on the screen: a band clear of the price labels at the left and the dates
// below.
inline wxRect Plot(const wxImage& img) {
  const int w = img.GetWidth(), h = img.GetHeight();
  return wxRect(w / 8, h / 12, w - w / 8 - 4, h - h / 12 - h / 8);
}

// The pixels of a rectangle that differ between two pictures of one size (none when the sizes
// differ): what a step drew or took away. A pixel differs when its three channels' differences
// add up to more than `step` (a rounding's noise stays below it).
inline std::vector<wxPoint> ChangedPixels(const wxImage& a, const wxImage& b, const wxRect& rect, int step = 24) {
  std::vector<wxPoint> out;
  if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return out;
  const unsigned char *pa = a.GetData(), *pb = b.GetData();
  const wxRect r = rect.Intersect(wxRect(a.GetSize()));
  for (int y = r.y; y <= r.GetBottom(); ++y)
    for (int x = r.x; x <= r.GetRight(); ++x) {
      const std::size_t i = 3 * (static_cast<std::size_t>(y) * a.GetWidth() + x);
      if (std::abs(pa[i] - pb[i]) + std::abs(pa[i + 1] - pb[i + 1]) + std::abs(pa[i + 2] - pb[i + 2]) > step)
        out.emplace_back(x, y);
    }
  return out;
}

// Pixels of the plot that differ between two pictures of one pane (a colour step above a rounding's
// noise); -1 when the pictures cannot be compared.
inline int PlotChanged(const wxImage& a, const wxImage& b) {
  if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return -1;
  return static_cast<int>(ChangedPixels(a, b, Plot(a), 6).size());
}

// The plot as its frame lines bound it: the outermost rows and columns drawn across most of the
// pane (the plot's edges among the grid lines); an empty rectangle when there are none.
inline wxRect PlotFrame(const wxImage& img) {
  const int w = img.GetWidth(), h = img.GetHeight();
  auto ink = [&](int x, int y) { return img.GetRed(x, y) + img.GetGreen(x, y) + img.GetBlue(x, y) < 740; };
  int left = -1, right = -1, top = -1, bottom = -1;
  for (int x = 0; x < w; ++x) {
    int n = 0;
    for (int y = 0; y < h; ++y) n += ink(x, y);
    if (n > h * 7 / 10) (left < 0 ? left : right) = x;
  }
  for (int y = 0; y < h; ++y) {
    int n = 0;
    for (int x = 0; x < w; ++x) n += ink(x, y);
    if (n > w * 7 / 10) (top < 0 ? top : bottom) = y;
  }
  if (left < 0 || right < 0 || top < 0 || bottom < 0) return wxRect();
  return wxRect(wxPoint(left, top), wxPoint(right, bottom));
}

}  // namespace journey
