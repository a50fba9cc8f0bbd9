// For tests and benchmarks of a column of panes outside a tab: lines them up as the chart stack
// does (every pane's axes laid out, then the column's widest left and right bands granted to all,
// until nothing changes). Without it each pane keeps its own bands and the plots do not align.
#pragma once
#include <vector>

#include "charts/controls/chartctrl.h"
#include "charts/model/graphform.h"
#include "charts/model/graphformgeom.h"

// The pass on which nothing changed (1–6), or 7 when the column had not settled after six.
inline int LineUpColumn(const std::vector<ChartCtrl*>& all) {
  for (int pass = 1; pass <= 6; ++pass) {
    int changed = 0;
    std::vector<SFormGeometry> calc;
    for (ChartCtrl* c : all) {
      changed |= c->GetGraphForm()->RecalcLayout(0, 1);
      calc.push_back(*c->GetGraphForm()->GetCalcGeometry());
    }
    const SFormGeometry merged = FormGeometry_MergeStack(calc);
    for (ChartCtrl* c : all) changed |= c->GetGraphForm()->SynchroniseStack(merged);
    if (!changed) return pass;
  }
  return 7;
}
