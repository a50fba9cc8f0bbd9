// The program's services behind the chart tabs' intake (charts::StackServices): installed once at
// start-up with the other dialogs, so the chart library never depends on the dialog library or
// the interpreter.
#pragma once

class WorkspaceDocument;

void InstallProgramStackServices(const WorkspaceDocument& workspace);
