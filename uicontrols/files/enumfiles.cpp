// Folder enumeration: "." and "..", then the folder's entries, one step at a time.
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "halvex/halvex.h"
#include "platform/oledate.h"
#include "uicontrols/files/filehelpers.h"
#include "uicontrols/files/files_internal.h"
#include "uihelpers/texthelpers.h"

namespace fs = std::filesystem;

// The stage tells what the last successful call handed out, so GetNextFile moves on from it. In
// kEntries the iterator still stands on the entry last returned.
struct CEnumFilesinFolder::Search {
  enum Stage { kDot, kDotDot, kEntries, kEnded };
  Stage stage = kDot;
  fs::path folder;
  fs::directory_iterator it;
};

namespace {

void report_failure(const std::wstring& folder) {
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"CEnumFilesinFolder::GetNextFile")
      ->Message(L"[%s] directory access failure", folder.c_str())
      ->Advice(L"Folder enumeration failed")
      ->Cancel(true);
}

// The entry's find data. Links are described by what they name (a link to a folder is a folder)
// and carry the reparse-point flag; a dangling link is described by itself.
ZypFindData find_data(const fs::path& path, std::wstring name) {
  ZypFindData d;
  d.cFileName = std::move(name);
  struct stat link {}, st {};
  const bool haveLink = ::lstat(path.c_str(), &link) == 0;
  const bool haveTarget = ::stat(path.c_str(), &st) == 0;
  // When the target cannot be read, the link's own mode, size and time stand in for it.
  if (!haveTarget) st = link;
  if (!haveLink && !haveTarget) return d;
  DWORD attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= FILE_ATTRIBUTE_DIRECTORY;
  // Tests the owner's write bit alone, not whether this process may write the file.
  if (!(st.st_mode & S_IWUSR)) attr |= FILE_ATTRIBUTE_READONLY;
  if (haveLink && S_ISLNK(link.st_mode)) attr |= FILE_ATTRIBUTE_REPARSE_POINT;
  // The length test keeps "." from counting as a hidden name.
  if (d.cFileName.size() > 1 && d.cFileName[0] == L'.' && d.cFileName != L"..") attr |= FILE_ATTRIBUTE_HIDDEN;
  if (attr == 0) attr = FILE_ATTRIBUTE_NORMAL;
  d.dwFileAttributes = attr;
  if (S_ISREG(st.st_mode)) {
    const std::uint64_t size = std::uint64_t(st.st_size);
    // A file of 5 GiB is 0x140000000 bytes: high part 1, low part 0x40000000.
    d.nFileSizeHigh = DWORD(size >> 32);
    d.nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
  }
  const double when = plat::ole_from_time_t(st.st_mtime);
  // Only a NaN differs from itself, so a time that has no date value becomes 0.
  d.ftLastWriteTime = when == when ? when : 0;
  return d;
}

}  // namespace

CEnumFilesinFolder::CEnumFilesinFolder(const wchar_t* folder) : m_folder(folder ? folder : L"") {}

CEnumFilesinFolder::~CEnumFilesinFolder() = default;

// Returns 1 with m_find filled, or 0 at the end or on failure. The first call opens the folder and
// yields ".", the second yields "..", and later calls yield the entries. Failures are also
// reported as an event, which is how they differ from a plain end.
int CEnumFilesinFolder::GetNextFile() {
  if (!m_search) {
    auto search = std::make_unique<Search>();
    search->folder = zypfiles::to_path(m_folder.c_str());
    // Starting from an error sends an empty folder name down the failure path without opening
    // anything.
    std::error_code ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (!m_folder.empty()) {
      ec.clear();
      search->it = fs::directory_iterator(search->folder, ec);
    }
    if (ec) {
      report_failure(m_folder);
      return 0;
    }
    // Kept only after a successful open, so a call after a failed one tries to open the folder
    // again.
    m_search = std::move(search);
    m_find = find_data(m_search->folder, L".");
    return 1;
  }
  Search& s = *m_search;
  switch (s.stage) {
    case Search::kDot:
      s.stage = Search::kDotDot;
      m_find = find_data(s.folder / "..", L"..");
      return 1;
    case Search::kDotDot:
      // The iterator already stands on the first entry; advancing it here would lose that entry.
      s.stage = Search::kEntries;
      break;
    case Search::kEntries: {
      std::error_code ec;
      s.it.increment(ec);
      if (ec) {
        // Ends the walk for good, so later calls return 0 without reporting again.
        s.stage = Search::kEnded;
        report_failure(m_folder);
        return 0;
      }
      break;
    }
    case Search::kEnded:
      return 0;
  }
  if (s.it == fs::directory_iterator()) {
    s.stage = Search::kEnded;
    return 0;
  }
  m_find = find_data(s.it->path(), zypfiles::from_path(s.it->path().filename()));
  return 1;
}

const wchar_t* CEnumFilesinFolder::GetFilename() {
  // Copied so that the returned text outlives the next GetNextFile; another GetFilename call
  // overwrites it.
  m_lastName = m_find.cFileName;
  return m_lastName.c_str();
}

const wchar_t* CEnumFilesinFolder::GetFilepath() {
  m_lastPath = m_folder;
  if (m_lastPath.empty() || m_lastPath.back() != L'/') m_lastPath += L'/';
  m_lastPath += m_find.cFileName;
  return m_lastPath.c_str();
}

int CEnumFilesinFolder::IsFileType(const wchar_t* filter) {
  return CString_Wildcard(m_find.cFileName, filter ? filter : L"", 1) ? 1 : 0;
}

int CEnumFilesinFolder::IsFolder() { return (m_find.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0; }
