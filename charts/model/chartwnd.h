// The window a chart object draws in, as the chart objects see it. A chart control implements it
// over its wx window; tests use a fake. User-interface thread only.
#pragma once
#include "uihelpers/gdihelpers.h"
#include "uihelpers/wndbcast.h"

class ChartWnd : public CWnd {
 public:
  // Marks the whole client area for repainting (erase: the background is painted first).
  virtual void Invalidate(BOOL erase = TRUE) = 0;
  // True while part of the window waits to be repainted.
  virtual bool HasUpdateRegion() const = 0;
  // The canvas that drawing outside a paint goes to (the window's back buffer); null when the
  // window has none yet. Every canvas got here is given back with ReleaseDC.
  virtual CDC* GetDC() = 0;
  virtual void ReleaseDC(CDC* dc) = 0;
};
