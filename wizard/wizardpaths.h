// Where the installation keeps the samples, below its root.
#pragma once
#include <string>

namespace wizpath {
inline std::wstring Samples(const std::wstring& root) { return root + L"/share/vantelo"; }
inline std::wstring Scripts(const std::wstring& root) { return Samples(root) + L"/PythonScripts"; }
inline std::wstring Attachments(const std::wstring& root) { return Samples(root) + L"/WS&Attachments"; }
}  // namespace wizpath
