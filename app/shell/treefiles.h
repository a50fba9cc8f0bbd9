// The tree files the program keeps for the user (workspace, data store, portfolio, modelling,
// scripts map, data sets), told apart by their root's marker attribute, and the checks every
// open command makes before it adopts one.
//
// Threads: the user-interface thread only.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "halvex/store.h"
#include "uihelpers/asker.h"

struct TreeFileKind {
  const wchar_t* marker;  // the root attribute that marks the kind
  const wchar_t* word;    // what the user calls it: "workspace", "portfolio", ...
};

// The kind whose marker the root carries; null for a root without any.
const TreeFileKind* TreeFileKindOf(const QevmsgObject& root);
// The kind of a marker ("$WSFolio" -> portfolio); null when the marker is no kind's.
const TreeFileKind* TreeFileKindOfMarker(const wchar_t* marker);

// Opens a tree file for the user: ZypmsgMgr::Factory, and when the file's last saves cannot be
// read while an earlier save can (kZypEarlierSave), the user is shown what cannot be read and
// asked: Yes opens that save, the damaged file kept beside it as it was; No opens nothing. Null
// with the refusal pending (naming the file and what can be opened) on No, without an asker
// (headless) and on any other failure.
ZypmsgMgr* OpenTreeFile(const std::filesystem::path& path, Asker* asker);
ZypmsgMgr* OpenTreeFile(const std::wstring& path, Asker* asker);

// Passes only a root that carries `marker` or another spelling of the same kind's marker. Any
// other root raises (an event with the file, the open command's own `invalid` line and advice
// naming the kind found, or saying the file carries none; nothing changed): a file of no known
// kind is never adopted and rewritten as this one.
void RequireTreeFileKind(const QevmsgObject& root, const wchar_t* marker, const std::wstring& path,
                         const wchar_t* module, const wchar_t* invalid);

// Reads every section of a file just opened. When some cannot be read, the user is shown the
// file and the items whose contents are lost and asked whether to open it with what could be
// read: Yes lets go of the damaged parts (the next save replaces the file without them, so it is
// never left unsaveable); No raises and the file stays as it is on disk.
void CheckTreeFileSections(ZypmsgMgr& store, const std::wstring& path, const TreeFileKind* kind, Asker& asker,
                           const wchar_t* module);

// Reads every section of a file about to be imported (closed unsaved by the caller), before any
// of it is taken. When some cannot be read, raises naming the file and each item whose contents
// are lost, with `unchanged` as the advice: an import never brings in a truncated copy.
void RequireWholeImportFile(ZypmsgMgr& file, const std::wstring& path, const wchar_t* module, const wchar_t* unchanged);

// Writes a new tree file at `path` whole: the store is made beside it, filled, and saved over it
// in one step, so a failure (a full disk) leaves a former file byte for byte as it was and no
// scratch file behind. Raises with `module`: "Export file not written", the cause, "File=<path>".
void WriteTreeFileWhole(const std::wstring& path, const std::function<void(ZypmsgMgr& file)>& fill,
                        const wchar_t* module);
