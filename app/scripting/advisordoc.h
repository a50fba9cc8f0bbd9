// What the script editor tab's document does without a window: its title, reading and writing the script file, and its restart record.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "halvex/tree.h"

namespace advdoc {

// The largest script file a tab opens.
constexpr std::uint32_t kMaxScriptBytes = 200000;

// The item's name with one "*" while modified.
std::wstring Title(const std::wstring& name, bool modified);

// The file's bytes; raises the loader's event ("CreateFile(%s) failed", "GetFileSize(%s) failed"
// for a file over the limit, "ReadFile(%s) data failed").
std::string Load(const std::wstring& path);
// Scripts are UTF-8; a file that is not valid UTF-8 is read as Windows-1252.
std::wstring Decode(const std::string& bytes);
// UTF-8 without a byte-order mark.
std::string Encode(const std::wstring& text);
// Writes the text whole (temporary file, flush, rename); a file removed meanwhile is written
// anew. Raises ("CreateFile(%s) failed", "WriteFile(%s) failed"); the old file is then untouched.
void Save(const std::wstring& path, const std::wstring& text);

// The tab's entry under the workspace root's "Restarts": named by the title, valued by the path.
void RecordRestart(QevmsgField& workspaceRoot, const std::wstring& title, const std::wstring& path,
                   const std::wstring& mapRootName, bool active);

}  // namespace advdoc
