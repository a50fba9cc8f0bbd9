#include "charts/model/axislabels.h"

#include <utility>

#include "uihelpers/texthelpers.h"

bool AxisLabelQueue::Offer(AxisLabel label) {
  for (std::size_t i = 0; i < m_labels.size();) {
    if (!RECT_Overlap(m_labels[i].rect, label.rect)) {
      ++i;
      continue;
    }
    if (m_labels[i].level <= label.level) return false;
    m_labels.erase(m_labels.begin() + static_cast<std::ptrdiff_t>(i));
  }
  m_labels.push_back(std::move(label));
  return true;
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
  if (CString_RightReplace(text, L"000", L"K") && CString_RightReplace(text, L"000K", L"M"))
    CString_RightReplace(text, L"000M", L"B");
}
