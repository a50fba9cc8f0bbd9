/*
 * Keeps one changeable table of document templates, built on first use, and finds rows in it by
 * view class name and opening message. Both functions give access to the rows themselves, so a
 * class pointer filled in through one is seen by every later user.
 */
#include "app/shell/doctemplates.h"

#include "platform/messages.h"

#include <cwchar>

CTavrinDocTemplates& TavrinDocTemplates() {
  static CTavrinDocTemplates table = {{
      {1, 128, L"CZURezavDoc", L"CChildFrame", L"CZURezavListView", false, appmsg::kReqDataSetList},
      {2, 128, L"CZURezavDoc", L"CChildFrame", L"CTabViewListIndexDSet", false, appmsg::kReqIndexDataSetList},
      {3, 128, L"CWSChartsDoc", L"CChildFrame", L"CTabViewChartOHLCvs", false, appmsg::kReqChartOHLCvs},
      {4, 128, L"CWSChartsDoc", L"CChildFrame", L"CTabViewChartPFigure", false, appmsg::kReqChartPFigure},
      {5, 128, L"CWSChartsDoc", L"CChildFrame", L"CTabViewChartOHLCvs", false, 0},
      {6, 354, L"CZypmsgHtmlDoc", L"CChildFrame", L"CTabViewWebView2", true, appmsg::kReqBrowser, nullptr, nullptr,
       L"Edge Weg Page", L"Vantelo Files (*.Kelmws)|*.Kelmws", L"Kelmws"},
      {7, 128, L"CWSAdvisorDoc", L"CChildFrameScript", L"TabViewScriptPython", true, appmsg::kReqScriptPython},
      {8, 128, L"CWSFolioDoc", L"CChildFrame", L"CWSFolioTransView", false, appmsg::kReqFolioTrans},
      {9, 128, L"CWSFolioDoc", L"CChildFrame", L"CWSFolioDivnsView", false, appmsg::kReqFolioDivns},
      {10, 128, L"CWSModelDoc", L"CChildFrame", L"CWSModelTransView", false, appmsg::kReqModelTrans},
      {11, 128, L"CWSAdvisorScanDoc", L"CChildFrameScan", L"CWSAdvisorScanView", true, appmsg::kAdvisorScan},
      {12, 128, L"CWSChartsDoc", L"CChildFrame", L"CTabViewChartOHLCvs", true, appmsg::kReqChartScanResult},
  }};
  return table;
}

// The first match in table order wins. CTabViewChartOHLCvs stands in rows 3, 5 and 12, so message
// 0 gives row 3, and row 12 needs its own message. Row 5, which has no message, is reached only by
// its index.
CTavrinDocTemplate* FindDocTemplate(const wchar_t* view, UINT message) {
  for (CTavrinDocTemplate& t : TavrinDocTemplates())
    if (std::wcscmp(t.view, view) == 0 && (message == 0 || t.openMessage == message)) return &t;
  return nullptr;
}
