// The program's window messages, each number written once. The headers of the shell and the
// features name their messages from here (a feature's own name may stay, as an alias), so two
// files cannot give one message two numbers, nor one number to two messages by accident.
// The library layers below app/ (charts, uihelpers) keep their own few.
#pragma once
#include "platform/types.h"

namespace appmsg {

// (store, item position) of the tab shown, broadcast to the explorers and the lists.
constexpr UINT kItemActive = 0x80A4;

constexpr UINT kRefreshWorkspace = WM_APP + 257;
constexpr UINT kCloseAttachments = WM_APP + 258;
// Requests for a tab, posted to the application (viewrequests.h has the table).
constexpr UINT kReqChartOHLCvs = WM_APP + 263;
constexpr UINT kReqDataSetList = WM_APP + 265;
constexpr UINT kReqChartPFigure = WM_APP + 270;
constexpr UINT kReqBrowser = WM_APP + 271;
constexpr UINT kReqFolioTrans = WM_APP + 273;
constexpr UINT kReqModelTrans = WM_APP + 275;
constexpr UINT kReqFolioDivns = WM_APP + 276;
constexpr UINT kReqScriptPython = WM_APP + 280;
constexpr UINT kReqAdvisorScan = WM_APP + 283;
constexpr UINT kReqChartScanResult = WM_APP + 285;
constexpr UINT kReqSeasonal = WM_APP + 289;
constexpr UINT kReqTabActivate = WM_APP + 292;
constexpr UINT kReqIndexDataSetList = WM_APP + 293;
// Broadcast to every explorer pane: save your store.
constexpr UINT kSaveAllPanes = WM_APP + 268;
// (category, open tabs of that kind) to the main frame: show or hide a ribbon context page.
constexpr UINT kContextCategory = WM_APP + 269;
// Release of an attachment pane, to the main frame (attachpanes.h).
constexpr UINT kDropFolioPane = WM_APP + 272;
constexpr UINT kDropModelPane = WM_APP + 274;
constexpr UINT kDropAdvisorPane = WM_APP + 277;
constexpr UINT kDropStorePane = WM_APP + 281;
// (scripts map id, script position) to the price-chart tab shown.
constexpr UINT kRunLocalAdvisor = WM_APP + 278;
constexpr UINT kRunGlobalAdvisor = WM_APP + 279;
// (scripts map id, script position) to the scanner tab shown; the number of kReqAdvisorScan, but
// never posted where tab requests go.
constexpr UINT kSetScanScript = WM_APP + 283;
// (store id, data set position) from the data-store explorer to the price-chart tab shown.
constexpr UINT kSetScanDataSet = WM_APP + 284;
constexpr UINT kPostToChart = WM_APP + 286;
constexpr UINT kStackRelayout = WM_APP + 287;
constexpr UINT kStartupWizard = WM_APP + 288;
constexpr UINT kEndCellEdit = WM_APP + 290;
constexpr UINT kRemoveItem = WM_APP + 291;
constexpr UINT kCloseBrowserTabs = WM_APP + 294;

}  // namespace appmsg
