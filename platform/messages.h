// Every window and thread message number of the code base, each written once with one name. The
// libraries and the program name their messages from here, so no two files can give one message
// two numbers, nor one number two names: the list at the end is checked when this header compiles.
// A new message gets its number here and a row in the list.
#pragma once
#include <cstddef>

#include "platform/types.h"

// The system's command message (wParam the command id).
constexpr UINT WM_COMMAND = 0x0111;

// --- the libraries -----------------------------------------------------------------------------

// A store's triggers, posted (never sent) with wParam = node position and lParam = the store.
constexpr UINT WM_ZypmsgTrigUPDATE = 0x80A1;
constexpr UINT WM_ZypmsgTrigINSERT = 0x80A2;
constexpr UINT WM_ZypmsgTrigDELETE = 0x80A3;
// What event receivers get: wParam = a heap Zypevent* the receiver owns (delete it, or
// Cancel(false)), lParam = the user value given at registration.
constexpr UINT WM_ZypeventNOTN = WM_APP + 0x0E01;
// A node was added under a shown tree item (wParam parent position, lParam child position).
constexpr UINT kZypmsgAddNodeMsg = WM_APP + 2;
// Window messages a chart pane takes: the properties pane's edit notice and the inspection broadcast.
constexpr UINT CHART_WM_PROPERTIES = 0x80A5;
constexpr UINT CHART_WM_INSPECTION = 0x8A01;

// --- the program -------------------------------------------------------------------------------

namespace appmsg {

// (store, item position) of the tab shown, broadcast to the explorers and the lists.
constexpr UINT kItemActive = 0x80A4;

constexpr UINT kRefreshWorkspace = WM_APP + 257;
constexpr UINT kCloseAttachments = WM_APP + 258;
// Requests for a tab, posted to the application (app/shell/viewrequests.h has the table). A web
// address for a browser tab or the desktop browser goes to the application under kReqBrowser too
// (g_uiWM_PostHtmlURL).
constexpr UINT kReqChartOHLCvs = WM_APP + 263;
constexpr UINT kReqDataSetList = WM_APP + 265;
constexpr UINT kReqChartPFigure = WM_APP + 270;
constexpr UINT kReqBrowser = WM_APP + 271;
constexpr UINT kReqFolioTrans = WM_APP + 273;
constexpr UINT kReqModelTrans = WM_APP + 275;
constexpr UINT kReqFolioDivns = WM_APP + 276;
constexpr UINT kReqScriptPython = WM_APP + 280;
// Posted to the application: (workspace store, scanner item position) opens or shows the scanner
// tab. Posted to a scanner tab's window: (scripts map id, script position) sets its script.
constexpr UINT kAdvisorScan = WM_APP + 283;
constexpr UINT kReqChartScanResult = WM_APP + 285;
constexpr UINT kReqSeasonal = WM_APP + 289;
constexpr UINT kReqTabActivate = WM_APP + 292;
constexpr UINT kReqIndexDataSetList = WM_APP + 293;
// Broadcast to every explorer pane: save your store.
constexpr UINT kSaveAllPanes = WM_APP + 268;
// (category, open tabs of that kind) to the main frame: show or hide a ribbon context page.
constexpr UINT kContextCategory = WM_APP + 269;
// Release of an attachment pane, to the main frame (app/shell/attachpanes.h).
constexpr UINT kDropFolioPane = WM_APP + 272;
constexpr UINT kDropModelPane = WM_APP + 274;
constexpr UINT kDropAdvisorPane = WM_APP + 277;
constexpr UINT kDropStorePane = WM_APP + 281;
// (scripts map id, script position) to the price-chart tab shown.
constexpr UINT kRunLocalAdvisor = WM_APP + 278;
constexpr UINT kRunGlobalAdvisor = WM_APP + 279;
// (store id, data set position) from the data-store explorer to the price-chart tab shown.
constexpr UINT kSetScanDataSet = WM_APP + 284;
constexpr UINT kPostToChart = WM_APP + 286;
constexpr UINT kStackRelayout = WM_APP + 287;
constexpr UINT kStartupWizard = WM_APP + 288;
constexpr UINT kEndCellEdit = WM_APP + 290;
constexpr UINT kRemoveItem = WM_APP + 291;
constexpr UINT kCloseBrowserTabs = WM_APP + 294;

// Every number above, once.
inline constexpr UINT kAll[] = {
    WM_COMMAND, WM_ZypmsgTrigUPDATE, WM_ZypmsgTrigINSERT, WM_ZypmsgTrigDELETE, WM_ZypeventNOTN, kZypmsgAddNodeMsg,
    CHART_WM_PROPERTIES, CHART_WM_INSPECTION,
    kItemActive, kRefreshWorkspace, kCloseAttachments, kReqChartOHLCvs, kReqDataSetList, kReqChartPFigure,
    kReqBrowser, kReqFolioTrans, kReqModelTrans, kReqFolioDivns, kReqScriptPython, kAdvisorScan,
    kReqChartScanResult, kReqSeasonal, kReqTabActivate, kReqIndexDataSetList, kSaveAllPanes, kContextCategory,
    kDropFolioPane, kDropModelPane, kDropAdvisorPane, kDropStorePane, kRunLocalAdvisor, kRunGlobalAdvisor,
    kSetScanDataSet, kPostToChart, kStackRelayout, kStartupWizard, kEndCellEdit, kRemoveItem, kCloseBrowserTabs,
};

template <std::size_t N>
constexpr bool NumbersDistinct(const UINT (&numbers)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j)
      if (numbers[i] == numbers[j]) return false;
  return true;
}
static_assert(NumbersDistinct(kAll), "two message names share one number");

}  // namespace appmsg
