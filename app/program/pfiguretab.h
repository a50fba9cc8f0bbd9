// The point-and-figure tab in the program: the view of the main window's template row 4 over the
// charts document, putting the tab's chart stack into a tab page.
//
// Threads: the user-interface thread only.
#pragma once
#include <wx/docview.h>

#include "app/program/charttabs.h"

class CTabViewChartPFigure;

class CTabViewChartPFigureWx : public ChartTabViewWx<CTabViewChartPFigure> {
 public:
  TabViewKind TabKind() const override { return TabViewKind::ChartPFigure; }

 protected:
  void StackActivated(bool activate) override;

 private:
  wxDECLARE_DYNAMIC_CLASS(CTabViewChartPFigureWx);
};

// Fills the point-and-figure row of the document templates.
void RegisterPFigureTab();
