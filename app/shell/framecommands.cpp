/*
 * Works out what the main frame's commands should do and returns the answer as plain values,
 * leaving the windows to the caller. Most functions depend on their arguments alone. The
 * exceptions are the external-browser switch and the frame-sizing tracker, which keep their state
 * in process-wide flags, so every user of a flag sees the same state.
 */
#include "app/shell/framecommands.h"

#include <algorithm>
#include <filesystem>

#include <wx/defs.h>

#include "app/shell/activeviews.h"
#include "app/shell/commands.h"
#include "halvex/store.h"
#include "platform/text.h"
#include "uihelpers/stringparser.h"

int g_bExternalURL = 0;

namespace framecmd {

AppLook ChooseAppLook(UINT id, int styleInForce) {
  AppLook look;
  // Looks without a style of their own pass the current one through, so it survives a change to
  // another look and back.
  look.office2007Style = styleInForce;
  using namespace shellcmd;
  switch (id) {
    case ID_VIEW_APPLOOK_WIN_2000: look.manager = AppLook::Base; look.smartDocking = false; break;
    case ID_VIEW_APPLOOK_OFF_XP: look.manager = AppLook::OfficeXP; look.smartDocking = false; break;
    case ID_VIEW_APPLOOK_WIN_XP: look.manager = AppLook::Windows; look.smartDocking = false; break;
    case ID_VIEW_APPLOOK_OFF_2003: look.manager = AppLook::Office2003; break;
    case ID_VIEW_APPLOOK_VS_2005: look.manager = AppLook::VS2005; break;
    case ID_VIEW_APPLOOK_VS_2008: look.manager = AppLook::VS2008; break;
    case ID_VIEW_APPLOOK_OFF_2007_BLUE: look.manager = AppLook::Office2007; look.office2007Style = 0; break;
    case ID_VIEW_APPLOOK_OFF_2007_BLACK: look.manager = AppLook::Office2007; look.office2007Style = 1; break;
    // Silver is 3 and aqua 2, the reverse of their command ids' order, so the style cannot be
    // computed from the id.
    case ID_VIEW_APPLOOK_OFF_2007_SILVER: look.manager = AppLook::Office2007; look.office2007Style = 3; break;
    case ID_VIEW_APPLOOK_OFF_2007_AQUA: look.manager = AppLook::Office2007; look.office2007Style = 2; break;
    case ID_VIEW_APPLOOK_WINDOWS_7: look.manager = AppLook::Windows7; break;
    // An unknown id gives Office 2007 in the style in force, not the VS2008 that a fresh AppLook
    // holds.
    default: look.manager = AppLook::Office2007; break;
  }
  look.ribbonWindows7 = id == ID_VIEW_APPLOOK_WINDOWS_7;
  return look;
}

ContextDecision DecideContextCategory(UINT category, LPARAM lParam, const ActiveKinds& a) {
  ContextDecision d;
  const bool on = lParam > 0;
  // A show request counts only while a view of that kind is active; a hide request is always
  // carried out.
  auto byPointer = [&](bool set) {
    d.action = on ? (set ? ContextDecision::Show : ContextDecision::Ignore) : ContextDecision::Hide;
  };
  switch (category) {
    case kCtxChartOHLCvs: byPointer(a.chartOHLCvs); break;
    case kCtxChartPFigure: byPointer(a.chartPFigure); break;
    case kCtxPortfolio: byPointer(a.folioList); break;
    case kCtxModelling: byPointer(a.modelTrans); break;
    case kCtxScriptEditor:
      // The other way round from the rest: showing is unconditional, while hiding needs an active
      // script view.
      d.action = on ? ContextDecision::Show : (a.scriptPython ? ContextDecision::Hide : ContextDecision::Ignore);
      break;
    case kCtxScriptScan: byPointer(a.advisorScan); break;
    default: break;
  }
  return d;
}

UINT EditCommandOfKey(int keyCode, int modifiers) {
  // The table holds capitals, so 'c' (99) becomes 'C' (67). Modifiers must match exactly:
  // Ctrl+Shift+C finds nothing and gives 0.
  const int letter = keyCode >= 'a' && keyCode <= 'z' ? keyCode - ('a' - 'A') : keyCode;
  static const struct {
    int code, modifiers;
    UINT command;
  } keys[] = {{'C', wxMOD_CONTROL, 57634}, {WXK_INSERT, wxMOD_CONTROL, 57634}, {'V', wxMOD_CONTROL, 57637},
              {WXK_INSERT, wxMOD_SHIFT, 57637},  {'X', wxMOD_CONTROL, 57635}, {WXK_DELETE, wxMOD_SHIFT, 57635}};
  for (const auto& k : keys)
    if (k.code == letter && k.modifiers == modifiers) return k.command;
  return 0;
}

std::wstring NewsFeedButtonText(const std::wstring& url) {
  if (url.empty()) return {};
  std::wstring domain = CLParser_ExtractDomain(url.c_str());
  // A domain of example.com becomes "example".
  if (domain.size() > 7) domain.resize(7);
  return domain;
}

int ToggleExternalURL(QevmsgField* config) {
  // The switch flips even without a configuration store; then the new value lives only in memory.
  g_bExternalURL = g_bExternalURL ? 0 : 1;
  if (config) {
    const BOOL value = g_bExternalURL;
    config->DeclareItem(L"Home").DeclareItem(L"ExternalURL").SetData(QevmsgData(&value, sizeof value, hvx::kBool));
  }
  return g_bExternalURL;
}

std::wstring ReleaseNotesPath(const std::wstring& programFolder) {
  namespace fs = std::filesystem;
  // Normalising first resolves "." and ".." so that they cannot hide or fake a "bin" component. A
  // trailing slash leaves an empty last part, which the loop below drops.
  const fs::path folder = fs::path(plat::to_utf8(programFolder)).lexically_normal();
  std::vector<fs::path> parts;
  for (const fs::path& p : folder)
    if (!p.empty()) parts.push_back(p);
  std::size_t bin = parts.size();
  // Searches from the end, so /opt/bin/app/bin gives /opt/bin/app/share/doc/vantelo/Readme.txt.
  // The test comes before the decrement, which keeps the unsigned index from wrapping below zero.
  for (std::size_t i = parts.size(); i-- > 0;)
    if (parts[i] == "bin") {
      bin = i;
      break;
    }
  if (bin == parts.size()) return {};
  fs::path out;
  for (std::size_t i = 0; i < bin; ++i) out /= parts[i];
  out /= "share/doc/vantelo/Readme.txt";
  return plat::from_utf8(out.string());
}

// The result is a separate list, so the caller's own list may shrink while the views are being
// closed. With no active view, "all but active" returns every view and "all like active" returns
// none.
std::vector<ITabView*> ViewsToClose(UINT command, const std::vector<ITabView*>& views, ITabView* active) {
  std::vector<ITabView*> out;
  switch (command) {
    case shellcmd::ID_CLOSE_ALL_DOCS: out = views; break;
    case shellcmd::ID_CLOSE_ALL_BUT_ACTIVE:
      for (ITabView* v : views)
        if (v != active) out.push_back(v);
      break;
    case shellcmd::ID_CLOSE_ALL_LIKE_ACTIVE: {
      if (!active) break;
      static constexpr TabViewKind kLike[] = {TabViewKind::ChartOHLCvs, TabViewKind::ChartPFigure,
                                              TabViewKind::WebView2,    TabViewKind::FolioTrans,
                                              TabViewKind::ModelTrans,  TabViewKind::AdvisorScan,
                                              TabViewKind::ScriptPython, TabViewKind::ZURezavList};
      const TabViewKind kind = active->TabKind();
      // For a kind outside kLike only the active view itself is closed.
      if (std::find(std::begin(kLike), std::end(kLike), kind) != std::end(kLike))
        for (ITabView* v : views)
          if (v != active && v->TabKind() == kind) out.push_back(v);
      out.push_back(active);
      break;
    }
    case appmsg::kCloseBrowserTabs:
      for (ITabView* v : views)
        if (v->TabKind() == TabViewKind::WebView2) out.push_back(v);
      break;
    default: break;
  }
  return out;
}

bool FrameSizingTracker::OnGeometryChange() {
  // A drag already under way returns false, so the caller starts polling once per drag, not once
  // per move.
  if (g_bMainFrameSizing || !m_buttonDown || !m_buttonDown()) return false;
  g_bMainFrameSizing = 1;
  return true;
}

bool FrameSizingTracker::Poll() {
  // With no drag in progress the answer is also true, so a leftover poll stops.
  if (!g_bMainFrameSizing) return true;
  if (m_buttonDown && m_buttonDown()) return false;
  g_bMainFrameSizing = 0;
  return true;
}

bool FrameSizingTracker::Sizing() const { return g_bMainFrameSizing != 0; }

}  // namespace framecmd
