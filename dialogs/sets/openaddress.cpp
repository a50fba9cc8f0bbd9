// The one way the dialogs open a stored address.
#include "dialogs/sets/openaddress.h"

#include <filesystem>
#include <system_error>

#include <wx/utils.h>

#include "halvex/event.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"

namespace fs = std::filesystem;

namespace {

// Launchers the desktop would run rather than show.
bool IsLauncher(const fs::path& p) {
  // extension() keeps the dot and returns just the last suffix, so "report.pdf.exe" yields ".exe"
  // and matches; the entries in the list therefore need their dots too.
  const std::wstring ext = plat::from_utf8(p.extension().string());
  for (const wchar_t* e : {L".desktop", L".exe", L".bat", L".cmd", L".com", L".msi", L".jar", L".appimage"})
    if (plat::iequals(ext, e)) return true;
  return false;
}

class Desktop : public AddressOpener {
 public:
  bool OpenWeb(const std::wstring& url) override { return CWndApp_OpenExternalURL(url.c_str()); }
  bool PostToApp(const std::wstring& url) override { return CWndApp_PostHtmlURL(url.c_str(), 0) != 0; }
  bool OpenFile(const std::wstring& path) override { return wxLaunchDefaultApplication(wxString(path)); }
};

}  // namespace

AddressKind ClassifyAddress(const std::wstring& text, std::wstring* pathOut) {
  if (CWndApp_IsWebAddress(text.c_str())) return AddressKind::Web;
  std::wstring path = text;
  if (path.size() > 7 && plat::iequals(std::wstring_view(path).substr(0, 7), L"file://")) {
    path = path.substr(7);
    // file://localhost/x and file:///x name the same file
    if (path.size() > 9 && plat::iequals(std::wstring_view(path).substr(0, 9), L"localhost")) path = path.substr(9);
  }
  if (path.empty() || path[0] != L'/') return AddressKind::Refused;
  for (wchar_t c : path)
    if (c < 0x20 || c == 0x7F) return AddressKind::Refused;
  // The error_code overloads report a failed lookup through ec instead of throwing, so a missing
  // or unreadable path ends as Refused. Folders and devices fail the regular-file test.
  std::error_code ec;
  const fs::path p(plat::to_utf8(path));
  if (!fs::is_regular_file(p, ec) || ec) return AddressKind::Refused;
  const fs::perms perms = fs::status(p, ec).permissions();
  if (ec) return AddressKind::Refused;
  // One execute bit for owner, group or others is enough to refuse: mode 0755 is turned away, 0644
  // goes on to the name test.
  constexpr fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  if ((perms & exec) != fs::perms::none || IsLauncher(p)) return AddressKind::Refused;
  if (pathOut) *pathOut = path;
  return AddressKind::LocalFile;
}

AddressOpener& DesktopOpener() {
  // Built on the first call and kept until exit, so dialogs can hold its address as their default
  // opener.
  static Desktop desktop;
  return desktop;
}

bool OpenStoredAddress(const std::wstring& text, Asker& asker, AddressOpener& opener, const std::wstring& module,
                       bool toApp) {
  std::wstring path;
  // Answering No returns false without an event; only Refused reaches the error report below the
  // switch.
  switch (ClassifyAddress(text, &path)) {
    case AddressKind::Web: return toApp ? opener.PostToApp(text) : opener.OpenWeb(text);
    case AddressKind::LocalFile:
      if (asker.Ask(L"Open local file", L"Open the local file\n" + path + L"\nwith its viewer?", AskButtons::YesNo,
                    AskIcon::Question) != AskAnswer::Yes)
        return false;
      return opener.OpenFile(path);
    case AddressKind::Refused: break;
  }
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%s", module.c_str())
      ->Message(L"Address[%s] is not opened", text.c_str())
      ->Advice(L"Only http and https addresses and existing documents on this computer are opened")
      ->Cancel(true);
  return false;
}

std::wstring PercentEncode(const std::wstring& code) {
  static const char* const kHex = "0123456789ABCDEF";
  std::wstring out;
  // The bytes must be unsigned: a negative char would index kHex out of bounds. "é" is C3 A9 in
  // UTF-8 and comes out as "%C3%A9"; "^" is 5E and becomes "%5E".
  for (unsigned char b : plat::to_utf8(code)) {
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      out += static_cast<wchar_t>(b);
    } else {
      out += L'%';
      out += static_cast<wchar_t>(kHex[b >> 4]);
      out += static_cast<wchar_t>(kHex[b & 15]);
    }
  }
  return out;
}
