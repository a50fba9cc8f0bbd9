// The last-activated tab views: each tab view sets its pointer when it is activated and clears it
// when it is destroyed; the main frame and the application read them (command routing, the tab
// menu).
#pragma once

class wxView;

extern wxView* g_pActiveTabView;
extern wxView* g_pActiveTabViewChartOHLCvs;
extern wxView* g_pActiveTabViewChartPFigure;
extern wxView* g_pActiveTabViewWebView2;
extern wxView* g_pActiveWSFolioListView;
extern wxView* g_pActiveWSModelTransView;
extern wxView* g_pActiveTabViewScriptPython;
extern wxView* g_pActiveWSAdvisorScanView;
extern wxView* g_pActiveZURezavListView;

// 1 while the user moves or sizes the main frame; chart tabs skip work meanwhile.
extern int g_bMainFrameSizing;
// 1 while the application handles a request to open a tab that more queued requests follow (a
// restored workspace asks for all its tabs at once): a chart tab opened meanwhile builds its
// charts once the queue is drained, and then only when its page is the one shown; the others
// build when first shown.
extern int g_bMoreTabRequestsQueued;
