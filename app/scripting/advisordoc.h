// What the script editor tab's document does without a window: its title, reading and writing the script file, and its restart record.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "halvex/tree.h"
#include "uihelpers/asker.h"

namespace advdoc {

// The largest script file a tab opens.
constexpr std::uint32_t kMaxScriptBytes = 200000;

// The item's name with one "*" while modified.
std::wstring Title(const std::wstring& name, bool modified);

// The file's bytes; raises the loader's event ("CreateFile(%s) failed", "GetFileSize(%s) failed"
// for a file over the limit, "ReadFile(%s) data failed").
std::string Load(const std::wstring& path);
// How a script's bytes are read and written back: scripts are UTF-8 (without a byte-order mark);
// a file that is not valid UTF-8 is an older one in Windows-1252, and stays so when saved.
enum class Encoding { Utf8, Windows1252 };
std::wstring Decode(const std::string& bytes, Encoding* read = nullptr);
// The text's bytes in the encoding; nothing when a character has no Windows-1252 byte. Text
// decoded from Windows-1252 bytes gives those bytes back, every one of the 256.
std::optional<std::string> Encode(const std::wstring& text, Encoding as = Encoding::Utf8);
// Writes the text whole in the encoding (temporary file, flush, rename); a file removed meanwhile
// is written anew. Raises ("CreateFile(%s) failed", "WriteFile(%s) failed", "%s cannot be
// written in Windows-1252 ..."); the old file is then untouched.
void Save(const std::wstring& path, const std::wstring& text, Encoding as = Encoding::Utf8);
// The encoding a save of the text writes: the file's own, unless it is Windows-1252 and the text
// holds a character Windows-1252 lacks; then the user is asked (the file as caption) whether to
// write UTF-8 instead. Nothing when the user declines: the file is not written.
std::optional<Encoding> SaveEncoding(const std::wstring& path, const std::wstring& text, Encoding read, Asker& asker);

// The tab's entry under the workspace root's "Restarts": named by the title, valued by the path.
void RecordRestart(QevmsgField& workspaceRoot, const std::wstring& title, const std::wstring& path,
                   const std::wstring& mapRootName, bool active);

}  // namespace advdoc
