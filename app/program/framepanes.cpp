/*
 * Plugs the workspace explorer and the maker of attachment panes into the main frame's factories,
 * for the frame to call when it needs them.
 */
#include "app/program/framepanes.h"

#include <memory>

#include "app/datastore/qvstoreview.h"
#include "app/shell/mainframe.h"
#include "app/workspace/wschartsview.h"

void InstallFramePanes() {
  CMainFrame::WorkspacePaneFactory() = [](wxWindow* parent, WorkspaceDocument& workspace) -> CWorkspacePane* {
    auto* pane = new CWSChartsView(workspace);
    if (pane->Create(parent)) return pane;
    // A pane whose window was not created is deleted here, and the frame gets null.
    delete pane;
    return nullptr;
  };
  CMainFrame::AttachPaneFactory() = [] { return std::make_unique<QVStorePaneFactory>(); };
}
