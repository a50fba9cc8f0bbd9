/*
 * Adds the point and figure chart to the program's tabs: its template row gets the view class here
 * and the document class of the price charts, and its restart entry is tied to the request that
 * reopens it.
 */
#include "app/program/pfiguretab.h"

#include "app/program/charttabs.h"

#include <wx/aui/auibook.h>
#include <wx/sizer.h>

#include "app/charts/tabpfigure.h"
#include "app/shell/activeviews.h"
#include "app/shell/doctemplates.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tabrestore.h"
#include "app/shell/tavrinapp.h"
#include "uicontrols/props/zypropertieswnd.h"

wxIMPLEMENT_DYNAMIC_CLASS(CTabViewChartPFigureWx, wxView);

void CTabViewChartPFigureWx::StackActivated(bool activate) {
  // No null check: the base class calls this only once the stack is built.
  m_stack->OnActivateView(activate);
}

void RegisterPFigureTab() {
  // Rows are matched by view name, so a renamed row would silently keep its old classes.
  for (CTavrinDocTemplate& t : TavrinDocTemplates())
    if (std::wstring(t.view) == L"CTabViewChartPFigure") {
      t.docClass = wxCLASSINFO(CWSChartsDocWx);
      t.viewClass = wxCLASSINFO(CTabViewChartPFigureWx);
    }
  tabrestore::Register(L"$CPFigureChartView", tabrestore::WorkspaceItemKind(appmsg::kReqChartPFigure));
}
