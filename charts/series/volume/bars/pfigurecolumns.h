// What the volume and short-position series share over a point-and-figure source: the pens of
// the columns and the drawing of one bar or line point per column in view.
#pragma once
#include <vector>

#include "charts/model/axis.h"
#include "charts/model/graphdraw.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/base/seriescalc.h"

// The bar pens, or the line colours at the line width in the line style; the time axis' first
// label font is made ready for the column labels (portrait when the axis is).
template <class Label>
void PFigureColumnPens(GraphAxis* axisX, Label& label, bool lineStyle, LOGPEN& up, LOGPEN& down) {
  if (axisX) {
    Zypc_vBlob<LOGFONTcrx>& font = axisX->LabelFont(1);
    LOGFONTcrx f = font.Get();
    f.lf.lfOutPrecision = 7;
    f.lf.lfEscapement = f.lf.lfOrientation = (axisX->GetStyle() & 0x800) ? 900 : 0;
    font = f;
  }
  up = label.PenBarsUp();
  down = label.PenBarsDown();
  if (!lineStyle) return;
  up.lopnWidth = {label.LineWidth(), label.LineWidth()};
  down.lopnWidth = up.lopnWidth;
  up.lopnColor = label.ColorLineUp();
  down.lopnColor = label.ColorLineDown();
}

struct PFigureColumnPaint {
  bool bars = false, opposing = false, line = false;  // the series' draw style
  const plat::GpPen* up = nullptr;
  const plat::GpPen* down = nullptr;
  const plat::GpBrush* upBrush = nullptr;  // null: not filled
  const plat::GpBrush* downBrush = nullptr;
};

// Columns in view (nothing while the view's limits are missing), after the replay limit (missing:
// none) not drawn; each drawn column gets its device x and is told to setLast.
template <class Item, class SetLast>
void DrawPFigureColumns(plat::Graphics& gr, SeriesAxes& axes, std::vector<Item>& columns, int grid,
                        double replayLimit, const PFigureColumnPaint& paint, SetLast&& setLast) {
  using seriescalc::IsMissing;
  const int w = (grid + 1) / 3, c = grid / 2;
  const int zero = axes.Axis2devY(0);
  double from = GDSET_MISSING, to = GDSET_MISSING;
  axes.ViewLimitsX(from, to);
  bool started = false;
  int px = 0, py = 0;
  for (Item& r : columns) {
    r.xDevice = -1;
    if (IsMissing(r.firstDate) || !(r.total > 0)) continue;
    if (IsMissing(from) || IsMissing(to) || r.column < from || r.column > to) continue;
    if (!IsMissing(replayLimit) && r.firstDate > replayLimit) continue;
    const int centre = axes.Axis2devX(r.column) + 1 + c;
    const bool rising = r.kind == L'X';
    const plat::GpPen& pen = rising ? *paint.up : *paint.down;
    const plat::GpBrush* brush = rising ? paint.upBrush : paint.downBrush;
    const int y = axes.Axis2devY(paint.opposing && !rising ? -r.total : r.total);
    if (paint.bars || paint.opposing) {
      GDIp_DrawRectangle(gr, pen, centre - w, y, centre + w, zero, brush);
    } else if (paint.line) {
      if (started) gr.drawLine(pen, px, py, centre, y);
      px = centre, py = y, started = true;
    } else {
      continue;
    }
    r.xDevice = centre;
    setLast(r.total);
  }
}
