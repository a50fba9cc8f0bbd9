#include "platform/ui/icons.h"

#include <wx/artprov.h>
#include <wx/window.h>

#include <map>

namespace icons {

// Generated from resources/icons/*.svg at build time (platform/ui/embed_icons.cmake).
struct OwnIcon {
  const char* name;
  const char* svg;
};
const OwnIcon* OwnIconTable(std::size_t& count);

namespace {

const char* OwnSvg(const std::string& name) {
  static const std::map<std::string, const char*> byName = [] {
    std::map<std::string, const char*> m;
    std::size_t count = 0;
    const OwnIcon* own = OwnIconTable(count);
    for (std::size_t i = 0; i < count; ++i) m.emplace(own[i].name, own[i].svg);
    return m;
  }();
  auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

// Only the freedesktop names go to the theme: asking it for one of ours ("trend-line") could find
// some unrelated picture of that name. Each has a drawing of ours behind it, for a theme without
// it. Save As is ours alone: the usual themes draw it as Save with a mark too small to tell the two
// apart on one ribbon group.
bool ThemeName(const std::string& name) {
  static const char* const kFreedesktop[] = {
      "document-new",   "document-open",  "document-save",      "document-print",      "document-properties",
      "window-close",   "window-new",     "application-exit",   "help-about",          "view-refresh",
      "web-browser",    "folder",         "folder-open",        "folder-new",          "text-x-generic",
      "utilities-terminal"};
  for (const char* n : kFreedesktop)
    if (name == n) return true;
  return false;
}

// The theme's line drawing of the name (its "-symbolic" form: one dark colour, as ours are) where it
// has one, else its coloured picture.
wxBitmapBundle FromTheme(const std::string& name, int size) {
  for (const std::string& n : {name + "-symbolic", name})
    if (wxBitmapBundle b = wxArtProvider::GetBitmapBundle(wxArtID(n), wxART_TOOLBAR, wxSize(size, size)); b.IsOk())
      return b;
  return {};
}

}  // namespace

From Source(const std::string& name) {
  if (ThemeName(name) && FromTheme(name, 16).IsOk()) return From::Theme;
  if (OwnSvg(name)) return From::Own;
  return From::None;
}

wxBitmapBundle Get(const std::string& name, int size) {
  if (ThemeName(name))
    if (wxBitmapBundle b = FromTheme(name, size); b.IsOk()) return b;
  if (const char* svg = OwnSvg(name)) return wxBitmapBundle::FromSVG(svg, wxSize(size, size));
  return {};
}

wxBitmap BitmapFor(const std::string& name, int size, const wxWindow* window) {
  const wxBitmapBundle b = Get(name, size);
  if (!b.IsOk()) return wxNullBitmap;
  return window ? b.GetBitmapFor(window) : b.GetBitmap(wxSize(size, size));
}

std::vector<std::string> OwnNames() {
  std::vector<std::string> names;
  std::size_t count = 0;
  const OwnIcon* own = OwnIconTable(count);
  for (std::size_t i = 0; i < count; ++i) names.emplace_back(own[i].name);
  return names;
}

}  // namespace icons
