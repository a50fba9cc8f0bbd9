// The one queue of axis labels of the whole library. Axes offer their labels while they draw;
// of two overlapping labels the lower level (the coarser row) wins, of equal levels the one queued
// first. The queue is drawn and emptied when an axis finishes drawing. User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "uihelpers/gdihelpers.h"

struct AxisLabel {
  std::wstring text;  // after the thousands suffixes
  RECT rect{};        // device rectangle of the overlap test
  std::int32_t level = 1;
  std::int32_t upright = 1;  // 0: turned by 90 degrees
  plat::FontHandle font;     // kept alive by the label until the queue is flushed
  std::uint32_t alignment = 0;
  float x = 0, y = 0;  // anchor
};

class AxisLabelQueue {
 public:
  // Queues the label unless an overlapping queued label has a level at or below its own; queued
  // labels of a higher level that overlap it and come before such a one are removed. True when
  // queued.
  bool Offer(AxisLabel label);
  // The same, with the label made only when it is queued: most labels an axis offers lose to a
  // coarser one and are never built.
  template <class Make>
  bool Offer(const RECT& rect, std::int32_t level, Make&& make);
  const std::vector<AxisLabel>& Labels() const { return m_labels; }
  bool Empty() const { return m_labels.empty(); }
  std::size_t Size() const { return m_labels.size(); }
  void Reset() { m_labels.clear(); }
  // Hands the labels over in queue order and empties the queue.
  std::vector<AxisLabel> Take();

 private:
  std::vector<AxisLabel> m_labels;
};

template <class Make>
bool AxisLabelQueue::Offer(const RECT& rect, std::int32_t level, Make&& make) {
  for (std::size_t i = 0; i < m_labels.size();) {
    if (!RECT_Overlap(m_labels[i].rect, rect)) {
      ++i;
      continue;
    }
    if (m_labels[i].level <= level) return false;
    m_labels.erase(m_labels.begin() + static_cast<std::ptrdiff_t>(i));
  }
  m_labels.push_back(make());
  return true;
}

// The process-wide queue.
AxisLabelQueue& AxisLabels();

// A trailing "000" becomes "K"; only then a trailing "000K" becomes "M"; only then "000M" "B".
void ApplyThousandsSuffixes(std::wstring& text);
