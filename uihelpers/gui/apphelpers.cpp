// Process-level helpers.
#include "uihelpers/apphelpers.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include "platform/msgsink.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/text.h"

// Keeps process-wide state (main thread id, main window, chooser folders) and answers questions
// about folders, the user and web addresses. Paths are built as filesystem paths in UTF-8 and
// handed out as wide strings. CWndApp_PostHtmlURL sends an address to the main thread as a thread
// message, and stays inactive until this message id is set to a nonzero value.
// RunMsgPump2Completion drains waiting events for as long as its flag allows.
UINT g_uiWM_PostHtmlURL = 0;
// Run flag of RunMsgPump2Completion: an event handler that sets it to 0 stops the pump once that
// handler returns. Nothing here sets it back to 1.
std::uint64_t g_dwRunMsgPump2Completion = 1;

namespace {

namespace fs = std::filesystem;

// The loader runs static initialisers on the thread that loads the library: the program's main
// thread for a library it links.
DWORD g_mainThread = plat::thread_id();

std::wstring Join(const fs::path& folder, const wchar_t* name) {
  fs::path p = folder;
  // An absolute name replaces the folder instead of being added to it. A null or empty name adds
  // an empty part, which leaves a trailing separator: /opt/app becomes /opt/app/.
  if (name && *name) p /= plat::to_utf8(name);
  else p /= "";
  return plat::from_utf8(p.string());
}

}  // namespace

std::wstring CWinApp_LocalAppDataFilePath(const wchar_t* name) {
  // The platform always answers with a folder: the environment's, else the XDG default under home.
  return Join(plat::user_data_dir(), name);
}

std::wstring CWinApp_ProgramDataFilePath(const wchar_t* name) {
  fs::path base;
  if (const char* dirs = std::getenv("XDG_DATA_DIRS"); dirs && *dirs) {
    // The first absolute entry wins, whether or not it exists; relative ones are skipped.
    // "share:/opt/share:/usr/share" gives /opt/share.
    for (const std::wstring& d : plat::tokenize(plat::from_utf8(dirs), L":")) {
      if (!d.empty() && d[0] == L'/') {
        base = plat::to_utf8(d);
        break;
      }
    }
  }
  if (base.empty()) base = "/usr/local/share";
  return Join(base / "Vantelo", name);
}

namespace {
std::mutex g_chooserLock;
// Hold g_chooserLock for as long as the returned reference or an iterator into it is in use.
std::map<std::wstring, std::wstring>& ChooserFolders() {
  static std::map<std::wstring, std::wstring> folders;
  return folders;
}
}  // namespace

std::wstring CWndApp_ChooserFolder(const std::wstring& kind) {
  {
    std::lock_guard<std::mutex> lock(g_chooserLock);
    const auto& folders = ChooserFolders();
    if (auto it = folders.find(kind); it != folders.end()) {
      std::error_code ec;
      // A remembered folder that has since vanished is passed over, but its entry stays and counts
      // again if the folder returns.
      if (fs::is_directory(plat::to_utf8(it->second), ec)) return it->second;
    }
  }
  // Tried in order, the most specific first; the root folder is the last resort, so the result is
  // never empty.
  std::vector<fs::path> candidates = {plat::to_utf8(CWinApp_LocalAppDataFilePath(L"Vantelo")), plat::user_data_dir()};
  if (const char* home = std::getenv("HOME"); home && *home) candidates.emplace_back(home);
  for (const fs::path& p : candidates) {
    std::error_code ec;
    if (!p.empty() && fs::is_directory(p, ec)) return plat::from_utf8(p.lexically_normal().string());
  }
  return plat::from_utf8(fs::path("/").string());
}

void CWndApp_RememberChooserFolder(const std::wstring& kind, const std::wstring& chosen) {
  if (chosen.empty()) return;
  fs::path p = plat::to_utf8(chosen);
  std::error_code ec;
  // A file, even one not yet created, stands for its folder: /data/new.csv stores /data. A bare
  // file name has no parent and stores nothing.
  if (!fs::is_directory(p, ec)) p = p.parent_path();
  if (p.empty()) return;
  std::lock_guard<std::mutex> lock(g_chooserLock);
  ChooserFolders()[kind] = plat::from_utf8(p.string());
}

std::wstring CWinApp_ModuleFolderPath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Callers get an empty string when the link can't be read, otherwise a folder ending in a
  // separator.
  if (ec || exe.empty()) return {};
  return Join(exe.parent_path(), nullptr);
}

std::wstring CWndApp_AccountUserPart(const std::wstring& account) {
  const std::size_t cut = account.find_last_of(L'\\');
  return cut == std::wstring::npos ? account : account.substr(cut + 1);
}

std::wstring CWndApp_GetUsername() {
  std::wstring account = plat::user_name();
  // The limit applies to the whole account, before the domain part is removed.
  if (account.size() > 256) account.resize(256);
  return CWndApp_AccountUserPart(account);
}

BOOL IsRunAsAdministrator() { return plat::runs_elevated() ? TRUE : FALSE; }

wxView* CWndApp_GetActiveView() {
  wxDocManager* docs = wxDocManager::GetDocumentManager();
  return docs ? docs->GetCurrentView() : nullptr;
}

DWORD CWndApp_GetMainThreadId() { return g_mainThread; }
void CWndApp_SetMainThreadId(DWORD threadId) { g_mainThread = threadId; }

namespace {
std::atomic<HWND> g_mainWindow{nullptr};
}  // namespace

HWND CWndApp_GetMainWindow() { return g_mainWindow.load(); }
void CWndApp_SetMainWindow(HWND window) { g_mainWindow.store(window); }

BOOL CWndApp_PostHtmlURL(const wchar_t* url, LPARAM lParam) {
  if (g_uiWM_PostHtmlURL == 0) return 0;
  // The message outlives this call, so it carries a heap copy. Once posted, the copy belongs to
  // the receiver, which must delete the std::wstring behind WPARAM.
  auto* copy = new std::wstring(url ? url : L"");
  if (!PostThreadMessage(g_mainThread, g_uiWM_PostHtmlURL, reinterpret_cast<WPARAM>(copy), lParam)) {
    delete copy;  // nobody will receive it
    return 0;
  }
  return 1;
}

bool CWndApp_IsWebAddress(const wchar_t* url) {
  if (!url) return false;
  std::wstring_view u(url);
  std::size_t schemeEnd;
  // Strictly longer than the prefix, so at least one character follows the scheme.
  if (u.size() > 7 && plat::iequals(u.substr(0, 7), L"http://")) schemeEnd = 7;
  else if (u.size() > 8 && plat::iequals(u.substr(0, 8), L"https://")) schemeEnd = 8;
  else return false;
  for (wchar_t c : u)
    if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) return false;
  // A host must follow: the authority ends at the first '/', '?' or '#'.
  std::wstring_view rest = u.substr(schemeEnd);
  std::wstring_view authority = rest.substr(0, rest.find_first_of(L"/?#"));
  // Drops user information up to the last @, so the host test sees what really follows it:
  // a@b@host leaves host.
  if (const std::size_t at = authority.rfind(L'@'); at != std::wstring_view::npos) authority = authority.substr(at + 1);
  std::wstring_view host = authority;
  if (!host.empty() && host.front() == L'[') {
    // Keeps a bracketed address with its colons, so [::1]:8080 gives [::1]. Without a closing
    // bracket the host becomes empty and the address is refused.
    host = host.substr(0, host.find(L']') == std::wstring_view::npos ? 0 : host.find(L']') + 1);
  } else if (const std::size_t colon = host.find(L':'); colon != std::wstring_view::npos) {
    host = host.substr(0, colon);
  }
  return !host.empty() && host != L"[]";
}

bool CWndApp_OpenExternalURL(const wchar_t* url) {
  // Keeps other schemes, such as file:, from reaching the desktop's launcher.
  if (!CWndApp_IsWebAddress(url)) return false;
  return wxLaunchDefaultBrowser(wxString(url));
}

void RunMsgPump2Completion() {
  if (!wxTheApp) return;
  for (;;) {
    if (!g_dwRunMsgPump2Completion) return;
    // Handlers may queue further events, so passes repeat until one finds nothing to do.
    bool ran = false;
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
      // The flag is read again before each event because the previous handler may have cleared it.
      while (g_dwRunMsgPump2Completion && loop->Pending()) {
        loop->Dispatch();
        ran = true;
      }
    }
    if (g_dwRunMsgPump2Completion && wxTheApp->HasPendingEvents()) {
      wxTheApp->ProcessPendingEvents();
      ran = true;
    }
    if (!ran) return;
  }
}
