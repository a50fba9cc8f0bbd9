// The main frame's properties pane: the docking properties window with two more toolbar buttons
// that open the wiki and video pages of the object shown.
#pragma once
#include <string>

#include "uicontrols/props/zypropertieswnd.h"


class CWSGridPropsView : public CZypropertiesWnd {
 public:
  static constexpr int kPaneId = 150;
  static constexpr int ID_PROPS_WIKI = 32786, ID_PROPS_VIDEO = 32787;

  CWSGridPropsView();
  ~CWSGridPropsView() override;
  bool Create(wxWindow* parent);

  void ClearToolbarMaps() override;
  // "Wiki" and "Youtube1" (any case) are taken here; other keys go to the base.
  int SetToolbarURLmap(const wchar_t* key, const wchar_t* url) override;
  const std::wstring& WikiURL() const { return m_wiki; }
  const std::wstring& VideoURL() const { return m_video; }
  CZypropertiesToolBar* GetToolBar() const { return m_bar; }

  void OnWiki();
  void OnVideo();

 private:
  void OnUpdateCmd(wxUpdateUIEvent& e);
  std::wstring m_wiki, m_video;
  CZypropertiesToolBar* m_bar = nullptr;
};
