// What the bar-drawn volume labels share: the enabled state and mark of their pop-up commands,
// asked by the panes that route the label range.
#pragma once
#include "charts/series/base/graphlabel.h"

class LabelRangeChecks {
 public:
  virtual ~LabelRangeChecks() = default;
  // Enabled state of a command of the label's pop-up, with its check or radio mark.
  virtual bool CheckLabelRange(UINT command, bool& checked) const = 0;
};
