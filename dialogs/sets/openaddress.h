// Addresses kept in stores (set and data-set references, templates filled with a code). Stores
// are exchanged between users, so an address is outside input: only http and https addresses go
// to a browser, an existing local file that is no program opens after a question, and nothing
// else is started.
#pragma once
#include <string>

#include "uihelpers/asker.h"

// The web reference a new set or trade starts with.
inline constexpr const wchar_t* kSearchHome = L"https://duckduckgo.com/";

enum class AddressKind { Web, LocalFile, Refused };

// What the text is under those rules; for a local file (a path or a file: address) path is the
// file's path.
AddressKind ClassifyAddress(const std::wstring& text, std::wstring* path = nullptr);

// Who starts the browser or the file's viewer; tests pass a recorder.
class AddressOpener {
 public:
  virtual ~AddressOpener() = default;
  virtual bool OpenWeb(const std::wstring& url) = 0;
  // The application's own web-page message (its browser tab or the system browser).
  virtual bool PostToApp(const std::wstring& url) = 0;
  virtual bool OpenFile(const std::wstring& path) = 0;
};
AddressOpener& DesktopOpener();

// Opens the text under the rules (toApp: web addresses through the application's message); a
// file only when the user answers Yes. A refused address is reported as an error event of the
// module. True when something was opened.
bool OpenStoredAddress(const std::wstring& text, Asker& asker, AddressOpener& opener, const std::wstring& module,
                       bool toApp = false);

// A code as it may stand in an address: every byte of its UTF-8 form other than letters, digits
// and "-._~" as %XX.
std::wstring PercentEncode(const std::wstring& code);
