// A chart window for tests: a settable handle, a counted Invalidate, a switchable update region
// and a recording canvas as back buffer.
#pragma once
#include <memory>

#include "charts/model/chartwnd.h"
#include "platform/canvas.h"

class FakeChartWnd : public ChartWnd {
 public:
  explicit FakeChartWnd(bool withHandle = true) : handle(withHandle ? reinterpret_cast<HWND>(this) : nullptr) {}
  HWND GetSafeHwnd() const override { return handle; }
  void Invalidate(BOOL erase) override {
    ++invalidations;
    lastErase = erase;
    updateRegion = true;
  }
  bool HasUpdateRegion() const override { return updateRegion; }
  CDC* GetDC() override {
    ++dcsOut;
    return &canvas;
  }
  void ReleaseDC(CDC*) override { --dcsOut; }

  HWND handle;
  int invalidations = 0;
  BOOL lastErase = FALSE;
  bool updateRegion = false;
  int dcsOut = 0;
  plat::RecordingCanvas canvas{200, 100};
};
