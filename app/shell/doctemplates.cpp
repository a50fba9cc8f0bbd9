#include "app/shell/doctemplates.h"

#include <cwchar>

CTavrinDocTemplates& TavrinDocTemplates() {
  static CTavrinDocTemplates table = {{
      {1, 128, L"CZURezavDoc", L"CChildFrame", L"CZURezavListView", false, WM_APP + 265},
      {2, 128, L"CZURezavDoc", L"CChildFrame", L"CTabViewListIndexDSet", false, WM_APP + 293},
      {3, 128, L"CWSChartsDoc", L"CChildFrame", L"CTabViewChartOHLCvs", false, WM_APP + 263},
      {4, 128, L"CWSChartsDoc", L"CChildFrame", L"CTabViewChartPFigure", false, WM_APP + 270},
      {5, 128, L"CWSChartsDoc", L"CChildFrame", L"CTabViewChartOHLCvs", false, 0},
      {6, 354, L"CZypmsgHtmlDoc", L"CChildFrame", L"CTabViewWebView2", true, WM_APP + 271, nullptr, nullptr,
       L"Edge Weg Page", L"Vantelo Files (*.Kelmws)|*.Kelmws", L"Kelmws"},
      {7, 128, L"CWSAdvisorDoc", L"CChildFrameScript", L"TabViewScriptPython", true, WM_APP + 280},
      {8, 128, L"CWSFolioDoc", L"CChildFrame", L"CWSFolioTransView", false, WM_APP + 273},
      {9, 128, L"CWSFolioDoc", L"CChildFrame", L"CWSFolioDivnsView", false, WM_APP + 276},
      {10, 128, L"CWSModelDoc", L"CChildFrame", L"CWSModelTransView", false, WM_APP + 275},
      {11, 128, L"CWSAdvisorScanDoc", L"CChildFrameScan", L"CWSAdvisorScanView", true, WM_APP + 283},
      {12, 128, L"CWSChartsDoc", L"CChildFrame", L"CTabViewChartOHLCvs", true, WM_APP + 285},
  }};
  return table;
}

CTavrinDocTemplate* FindDocTemplate(const wchar_t* view, UINT message) {
  for (CTavrinDocTemplate& t : TavrinDocTemplates())
    if (std::wcscmp(t.view, view) == 0 && (message == 0 || t.openMessage == message)) return &t;
  return nullptr;
}
