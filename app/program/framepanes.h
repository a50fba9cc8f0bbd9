// The main frame's feature panes: the workspace explorer and the makers of the attachment panes.
// The shell knows them only through CMainFrame's factories; the program installs them here (so do
// tests that create a main frame).
#pragma once

// Sets CMainFrame::WorkspacePaneFactory and CMainFrame::AttachPaneFactory (again on each call).
void InstallFramePanes();
