/*
 * Keeps track of which web reference origins still exist, and turns their templates and stock code
 * into addresses and command texts for a browser tab. Origins enter a shared set on construction
 * and leave it on destruction; the reference functions ask that set first and call into an origin
 * only when it is found there. RecordRestart and ErrorPage stand apart: one writes a tab's restart
 * entry, the other builds the HTML shown in place of a page.
 */
#include "app/shell/webtab.h"

#include <cwctype>
#include <mutex>
#include <set>

#include "halvex/store.h"
#include "platform/text.h"

namespace {
std::set<const IWebRefOrigin*>& LiveOrigins() {
  static std::set<const IWebRefOrigin*> live;
  return live;
}
}  // namespace

IWebRefOrigin::IWebRefOrigin() { LiveOrigins().insert(this); }
IWebRefOrigin::~IWebRefOrigin() { LiveOrigins().erase(this); }
// Looks the address up without following it, so a pointer to a destroyed origin may be passed;
// null gives false.
bool IWebRefOrigin::IsLive(const IWebRefOrigin* origin) { return origin && LiveOrigins().count(origin) != 0; }

namespace webtab {

int RefIndexOfCommand(UINT id) {
  for (int k = 0; k < IWebRefOrigin::kRefs; ++k)
    if (kRefCommands[k] == id) return k;
  return -1;
}

const wchar_t* DefaultRefText(int k) {
  static const wchar_t* const texts[] = {L"Home Page", L"Wikipedia", L"Webref #1",
                                         L"Webref #2", L"Webref #3", L"Webref #4"};
  return k >= 0 && k < IWebRefOrigin::kRefs ? texts[k] : L"";
}

std::wstring FillTemplate(const std::wstring& tmpl, const std::wstring& code) {
  if (code.empty()) return tmpl;
  std::wstring encoded;
  // Works on UTF-8 bytes taken as unsigned, so a byte above 127 gives two hex digits: "A B"
  // becomes "A%20B" and "é" becomes "%C3%A9".
  for (unsigned char c : plat::to_utf8(code)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~')
      encoded += static_cast<wchar_t>(c);
    else
      encoded += plat::wformat(L"%%%02X", c);
  }
  static const std::wstring placeholder = L"<stockcode>";
  std::wstring out;
  std::size_t i = 0;
  while (i < tmpl.size()) {
    // The length test keeps a placeholder cut off by the end as plain text. The scan moves over
    // tmpl only, so inserted text is never searched again.
    if (i + placeholder.size() <= tmpl.size() &&
        plat::iequals(std::wstring_view(tmpl).substr(i, placeholder.size()), placeholder)) {
      out += encoded;
      i += placeholder.size();
    } else {
      out += tmpl[i++];
    }
  }
  return out;
}

RefUpdate RefCommandUpdate(const IWebRefOrigin* origin, int k) {
  RefUpdate u;
  u.text = DefaultRefText(k);
  if (!IWebRefOrigin::IsLive(origin) || k < 0 || k >= IWebRefOrigin::kRefs) return u;
  u.enabled = !origin->WebRefTemplate(k).empty();
  const std::wstring label = origin->WebRefLabel(k);
  if (!label.empty()) u.text = label;
  return u;
}

std::wstring RefCommandAddress(const IWebRefOrigin* origin, int k) {
  if (!IWebRefOrigin::IsLive(origin) || k < 0 || k >= IWebRefOrigin::kRefs) return {};
  return FillTemplate(origin->WebRefTemplate(k), origin->WebRefStockCode());
}

void RecordRestart(QevmsgField& root, const std::wstring& title, const std::wstring& path,
                   const std::wstring& currentURL, bool active) {
  QevmsgField restarts = root.r_Attr().DeclareItem(L"Restarts");
  std::wstring name = title.empty() ? std::wstring(L"WebView2") : title;
  // With "News" and "News (2)" already there and marked, n reaches 3 and the entry is named "News
  // (3)".
  for (int n = 2; restarts.Exists(name.c_str()); ++n) {
    QevmsgField taken(restarts.SelectObject(name.c_str()));
    if (!taken.r_Attr().Exists(L"$TabViewWebView2")) break;  // not one of ours: overwritten
    name = plat::wformat(L"%s (%i)", title.c_str(), n);
  }
  QevmsgField item = restarts.DeclareItem(name.c_str());
  item.SetData(QevmsgData(path));
  // The loop above tests only that this mark exists; it does not read the value 0.
  item.r_Attr().DeclareItem(L"$TabViewWebView2").SetData(QevmsgData(std::int32_t{0}));
  item.r_Attr().DeclareItem(L"WebView2URL").SetData(QevmsgData(currentURL));
  if (active) item.r_Attr().DeclareItem(L"$TabViewActive", QevmsgData(std::int32_t{0}));
}

std::wstring ErrorPage(const std::wstring& url, const std::wstring& reason) {
  // A single pass over the source, so the ampersand that starts each entity it writes is not
  // escaped in turn.
  auto escape = [](const std::wstring& s) {
    std::wstring o;
    for (wchar_t c : s) {
      switch (c) {
        case L'<': o += L"&lt;"; break;
        case L'>': o += L"&gt;"; break;
        case L'&': o += L"&amp;"; break;
        case L'"': o += L"&quot;"; break;
        default: o += c;
      }
    }
    return o;
  };
  return L"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Page not shown</title></head>"
         L"<body style=\"font-family:sans-serif;margin:2em\"><h2>This page cannot be shown</h2><p><code>" +
         escape(url) + L"</code></p><p>" + escape(reason) + L"</p></body></html>";
}

}  // namespace webtab
