/*
 * Adds wiki and video buttons to the properties window and keeps the address behind each.
 * SetToolbarURLmap fills the two addresses and ClearToolbarMaps empties them. The buttons' update
 * handler reads the same strings, so a button is enabled just while its address is non-empty, and
 * a click posts that address to be opened.
 */
#include "app/shell/gridpropsview.h"

#include <wx/sizer.h>

#include "app/shell/panetoolbars.h"
#include "platform/text.h"
#include "platform/ui/icons.h"
#include "uihelpers/apphelpers.h"

CWSGridPropsView::CWSGridPropsView() : CZypropertiesWnd(nullptr) {}
CWSGridPropsView::~CWSGridPropsView() = default;

// The base window must exist first, because it is the toolbar's parent; if it fails, m_bar stays
// null.
bool CWSGridPropsView::Create(wxWindow* parent) {
  if (!CZypropertiesWnd::Create(parent, kPaneId)) return false;
  m_bar = new CZypropertiesToolBar(this, IDR_PROPERTIES);
  m_bar->AddTool(ID_EXPAND_ALL, "Expand All", icons::Get("expand-all", 16), "Expands all grid properties");
  m_bar->AddTool(ID_SORTPROPERTIES, "Expand All", icons::Get("sort", 16), "Expands all grid properties and sorts");
  m_bar->AddSeparator();
  m_bar->AddTool(ID_PROPS_WIKI, "Wiki Page", icons::Get("web-wiki", 16), "Activates the URL assigned to the WIKI button");
  m_bar->AddTool(ID_PROPS_VIDEO, "Youtube Page", icons::Get("video", 16), "Activates the URL assigned to the Youtube button");
  m_bar->Realize();
  m_wndToolBar = m_bar;  // the base lays it out between the object list and the grid
  Bind(wxEVT_TOOL, [this](wxCommandEvent&) { OnWiki(); }, ID_PROPS_WIKI);
  Bind(wxEVT_TOOL, [this](wxCommandEvent&) { OnVideo(); }, ID_PROPS_VIDEO);
  for (int id : {ID_PROPS_WIKI, ID_PROPS_VIDEO}) Bind(wxEVT_UPDATE_UI, &CWSGridPropsView::OnUpdateCmd, this, id);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    // Skipping lets the other size handlers run too.
    e.Skip();
    AdjustLayout();
  });
  // The toolbar was added after the base window was created, so it is laid out here without
  // waiting for a size event.
  AdjustLayout();
  return true;
}

void CWSGridPropsView::OnUpdateCmd(wxUpdateUIEvent& e) {
  switch (e.GetId()) {
    case ID_PROPS_WIKI: e.Enable(!m_wiki.empty()); break;
    case ID_PROPS_VIDEO: e.Enable(!m_video.empty()); break;
    default: e.Skip(); break;
  }
}

void CWSGridPropsView::ClearToolbarMaps() {
  m_wiki.clear();
  m_video.clear();
}

// Returns 1 for a key taken here, matched without regard to case, so "WIKI" sets the wiki address.
// A null address clears the stored one. A null key matches neither name and reaches the base as
// null.
int CWSGridPropsView::SetToolbarURLmap(const wchar_t* key, const wchar_t* url) {
  const std::wstring k = key ? key : L"";
  if (plat::iequals(k, L"Wiki")) {
    m_wiki = url ? url : L"";
    return 1;
  }
  if (plat::iequals(k, L"Youtube1")) {
    m_video = url ? url : L"";
    return 1;
  }
  return CZypropertiesWnd::SetToolbarURLmap(key, url);
}

void CWSGridPropsView::OnWiki() {
  // Tested again because this method is public and can be called while the button is disabled.
  if (!m_wiki.empty()) CWndApp_PostHtmlURL(m_wiki.c_str(), 0);
}

void CWSGridPropsView::OnVideo() {
  if (!m_video.empty()) CWndApp_PostHtmlURL(m_video.c_str(), 0);
}
