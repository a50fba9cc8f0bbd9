/*
 * Queues finished labels through the template Offer, hands them out by swapping the queue empty,
 * and shortens trailing thousands.
 */
#include "charts/model/axislabels.h"

#include <utility>

#include "uihelpers/texthelpers.h"

bool AxisLabelQueue::Offer(AxisLabel label) {
  const RECT rect = label.rect;
  return Offer(rect, label.level, [&] { return std::move(label); });
}

std::vector<AxisLabel> AxisLabelQueue::Take() {
  std::vector<AxisLabel> out;
  out.swap(m_labels);
  return out;
}

AxisLabelQueue& AxisLabels() {
  static AxisLabelQueue queue;
  return queue;
}

void ApplyThousandsSuffixes(std::wstring& text) {
  // Each step needs the one before: 1000000 becomes 1000K, then 1M.
  if (CString_RightReplace(text, L"000", L"K") && CString_RightReplace(text, L"000K", L"M"))
    CString_RightReplace(text, L"000M", L"B");
}
