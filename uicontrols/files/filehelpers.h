// Path and whole-file helpers, and the folder enumerator that picks files by a wildcard filter.
// The CFile_ functions never throw: failures leave the calling thread's pending event
// (Zypevent::GetZypevent) for the caller to throw or read.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/types.h"

using CString = std::wstring;

// The folder part of a path with its trailing separator ("/a/b/c.pys" -> "/a/b/"); empty when the
// path has no folder part.
CString CFile_Directory(const wchar_t* path);
// The drive part. Paths here have none: always empty, so drive + folder gives the folder.
CString CFile_Drive(const wchar_t* path);
// Nonzero when the path names an existing file or folder (links are followed).
int CFile_Exists(const wchar_t* path);
// Nonzero when the path names an existing folder.
int CFile_IsDirectory(const wchar_t* path);
// The file's length in bytes; 0 with the pending event set when it cannot be opened.
std::uint64_t CFile_Length(const wchar_t* path);
// The whole file in a new buffer (new[]; free with delete[]) followed by zero bytes; null with the
// pending event set when the file cannot be opened ("CreateFile(%s) failed"), is larger than the
// maximum or 4 GB ("GetFileSize(%s) failed") or cannot be read whole ("ReadFile(%s) data failed").
char* CFile_Load2Memory(const wchar_t* path, DWORD maximum);
// Replaces the contents of an existing file with the bytes: written whole to a temporary file in
// the same folder, checked, flushed and renamed over the old one, whose permissions it keeps.
// 0 on success; 1 with the pending event set on failure, the old file then untouched. A missing
// file is a failure ("CreateFile(%s) failed"), not created.
int CFile_Memory2File(const wchar_t* path, const char* buffer, DWORD count);
// The path with the first kind of user placeholder found ("<user>", then "<username>", then
// "<name>") replaced everywhere by the user's name.
CString CFile_PreprocessPath(const wchar_t* path);
// Copies a file or a whole folder into the destination folder (made when missing), replacing what
// is there, without asking. Links inside a copied folder are copied as links. 0 on success, else
// the system's error code.
int CFile_SHFileOperation(HWND window, const wchar_t* from, const wchar_t* to);

// Entry attributes.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01, FILE_ATTRIBUTE_HIDDEN = 0x02, FILE_ATTRIBUTE_DIRECTORY = 0x10,
                FILE_ATTRIBUTE_NORMAL = 0x80, FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

// One entry of a folder.
struct ZypFindData {
  DWORD dwFileAttributes = 0;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  double ftLastWriteTime = 0;  // OLE date, local time
  std::wstring cFileName;
};

// Walks one folder's entries: "." and ".." first, then the entries in the order the file system
// gives them. Links are not followed into: a link to a folder is listed as a folder entry only.
class CEnumFilesinFolder {
 public:
  explicit CEnumFilesinFolder(const wchar_t* folder);
  ~CEnumFilesinFolder();
  CEnumFilesinFolder(const CEnumFilesinFolder&) = delete;
  CEnumFilesinFolder& operator=(const CEnumFilesinFolder&) = delete;

  // Steps to the next entry; nonzero while there is one. A folder that cannot be read is reported
  // ("[%s] directory access failure") and answers 0; a later call tries again. After the last
  // entry every call answers 0.
  int GetNextFile();
  const wchar_t* GetFilename();
  // The folder, a separator and the current entry's name.
  const wchar_t* GetFilepath();
  // Nonzero when the current name matches the wildcard filter, ignoring case.
  int IsFileType(const wchar_t* filter);
  // Nonzero when the current entry has the folder attribute.
  int IsFolder();
  const ZypFindData& GetFindData() const { return m_find; }

 private:
  struct Search;
  std::wstring m_folder;
  std::unique_ptr<Search> m_search;  // null before the first successful step
  ZypFindData m_find;
  std::wstring m_lastName, m_lastPath;
};
