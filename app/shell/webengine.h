// The browser component, in a module of its own (libvantelo_web.so) loaded when the first browser
// tab needs it. Linked into the program, the web engine's libraries (some forty, with hundreds of
// thousands of relocations) cost every start several hundred milliseconds, browser tab or not.
//
// Threads: the user-interface thread only.
#pragma once
#include <functional>
#include <string>

#include <wx/string.h>

class wxWebView;
class wxWindow;

namespace webengine {

// What the module hands out. A browser is an ordinary wxWebView: its virtual members work without
// the module's help; only making one needs it.
struct Api {
  int version;
  bool (*available)();
  // A browser in parent showing url; onError hears load failures (a load cancelled by a newer one
  // is not a failure). Null when the engine could not make one.
  wxWebView* (*create)(wxWindow* parent, const wxString& url,
                       std::function<void(const std::wstring& url, const std::wstring& message)> onError);
};

inline constexpr int kApiVersion = 1;
inline constexpr const char* kModuleName = "libvantelo_web.so";
inline constexpr const char* kEntryName = "vantelo_web_api";

// The module's functions, loaded on the first call; null with error saying why when the module
// is missing or of another version. A failed load is tried again on the next call.
const Api* Load(std::wstring& error);

}  // namespace webengine
