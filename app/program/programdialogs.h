// The program's dialogs behind the interfaces the chart tabs and the workspace explorer call:
// installed once at start-up, so those libraries never depend on the dialog library.
#pragma once

// Installs the launchers (idempotent). The open stores are read at each run from the
// application's list, so the data-set buttons offer what is attached at that moment.
class WorkspaceDocument;

void InstallProgramDialogs(const WorkspaceDocument& workspace);
