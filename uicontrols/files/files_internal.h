// Shared by the file helpers' sources: wide paths to file-system paths and back (UTF-8 names).
#pragma once
#include <filesystem>
#include <string>

namespace zypfiles {
std::filesystem::path to_path(const wchar_t* path);
std::wstring from_path(const std::filesystem::path& path);
}  // namespace zypfiles
