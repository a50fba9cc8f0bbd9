// The tree files the program keeps for the user (workspace, data store, portfolio, modelling,
// scripts map, data sets), told apart by their root's marker attribute, and the checks every
// open command makes before it adopts one.
//
// Threads: the user-interface thread only.
#pragma once
#include <string>

#include "halvex/store.h"
#include "uihelpers/asker.h"

struct TreeFileKind {
  const wchar_t* marker;  // the root attribute that marks the kind
  const wchar_t* word;    // what the user calls it: "workspace", "portfolio", ...
};

// The kind whose marker the root carries; null for a root without any (an older or plain tree
// file, which the open commands may adopt).
const TreeFileKind* TreeFileKindOf(const QevmsgObject& root);
// The kind of a marker ("$WSFolio" -> portfolio); null when the marker is no kind's.
const TreeFileKind* TreeFileKindOfMarker(const wchar_t* marker);

// Raises (an event with the file, the open command's own `invalid` line and advice naming both
// kinds; nothing changed) when the root carries another kind's marker and not `marker`. A root
// carrying `marker` or no marker at all passes.
void RequireTreeFileKind(const QevmsgObject& root, const wchar_t* marker, const std::wstring& path,
                         const wchar_t* module, const wchar_t* invalid);

// Reads every section of a file just opened. When some cannot be read, the user is shown the
// file and the items whose contents are lost and asked whether to open it with what could be
// read: Yes lets go of the damaged parts (the next save replaces the file without them, so it is
// never left unsaveable); No raises and the file stays as it is on disk.
void CheckTreeFileSections(ZypmsgMgr& store, const std::wstring& path, const TreeFileKind* kind, Asker& asker,
                           const wchar_t* module);
