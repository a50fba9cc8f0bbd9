// The shell's state shared with the tabs. The tab shown is not here: ask activetabs.h.
#pragma once

class wxView;

// 1 while the user moves or sizes the main frame; chart tabs skip work meanwhile.
extern int g_bMainFrameSizing;
// 1 while the application handles a request to open a tab that more queued requests follow (a
// restored workspace asks for all its tabs at once): a chart tab opened meanwhile builds its
// charts once the queue is drained, and then only when its page is the one shown; the others
// build when first shown.
extern int g_bMoreTabRequestsQueued;
