// The docking properties pane: an object combo box, an optional toolbar and a property grid in
// which chart objects, panes and dialogs show and edit their settings. Edits are written into the
// nodes the items denote and told to the owner by window message or through the named sink
// "ZypropertiesWnd".
#pragma once
#include <cstdint>
#include <string>

#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/propgrid/manager.h>
#include <wx/toolbar.h>

#include "halvex/halvex.h"
#include "uicontrols/props/propdialogs.h"
#include "uicontrols/props/propitems.h"
#include "uicontrols/props/propsmodel.h"

class ZypeerTarget;

// Commands of the pane's toolbar.
constexpr int ID_SORTPROPERTIES = 151;
constexpr int ID_PROPERTIES1 = 152;
constexpr int ID_PROPERTIES2 = 153;
constexpr int ID_EXPAND_ALL = 154;
constexpr int ID_PROPERTIES_WIKI = 32777;
constexpr int ID_PROPERTIES_YOUTUBE = 32778;
constexpr int IDR_PROPERTIES = 183;
extern const wchar_t* const kZypropsWikiText;     // "Wiki Page\nActivate Wiki page entry for properties"
extern const wchar_t* const kZypropsYouTubeText;  // "YouTube Page\nActivate YouTube entry for properties "

// The pane's toolbar (created by a derived pane); its command states come from its owner.
class CZypropertiesToolBar : public wxToolBar {
 public:
  CZypropertiesToolBar() = default;
  CZypropertiesToolBar(wxWindow* parent, wxWindowID id = IDR_PROPERTIES)
      : wxToolBar(parent, id, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT) {}
  // Command-state updates (wxUpdateUIEvent) travel up to the pane that owns the toolbar.
};

class CZypropertiesWnd : public wxPanel {
 public:
  explicit CZypropertiesWnd(const wchar_t* name = nullptr);
  ~CZypropertiesWnd() override;
  // The window itself (child of the frame that docks it). The pane with an empty name becomes
  // the default pane.
  bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  static CZypropertiesWnd* GetDefaultWnd();
  // True while p is a pane that has not been destroyed.
  static bool IsLivePane(const CZypropertiesWnd* p);
  CMFCPropertyGridCtrl* GetGridCtrl() const { return m_grid; }
  wxComboBox* GetComboBox() const { return m_combo; }

  // Bindings.
  void CreatePropList(ZypeerTarget* target, GUID guid, unsigned messageId);
  void CreatePropList(GUID guid, HWND window, unsigned message);
  void AttachPropList(QevmsgField* node, HWND window, unsigned message);
  void DetachPropList(HWND window);
  static void DetachDefaultWnd(HWND window);
  static void EmptyDefaultWnd();
  void ClearPropList();

  void SetComboTag(const wchar_t* text);
  void InitPropList();
  void SetPropListFont();
  void SetVSDotNetLook(int on);
  virtual void ClearToolbarMaps() {}
  virtual int SetToolbarURLmap(const wchar_t* key, const wchar_t* url) {
    (void)key;
    (void)url;
    return 0;
  }
  void AdjustLayout();

  // Item adders.
  CMFCPropertyGridProperty* AddGroup(CMFCPropertyGridProperty* item);
  CMFCPropertyGridProperty* AddGroup(CMFCPropertyGridProperty* parent, const wchar_t* value, const wchar_t* label,
                                     const wchar_t* description);
  CMFCPropertyGridProperty* AddGroup_HEADING(CMFCPropertyGridProperty* parent, const wchar_t* label,
                                             const wchar_t* description);
#define ZYP_PROPS_ADDER(Name)                                                                           \
  CMFCPropertyGridProperty* Name(CMFCPropertyGridProperty* parent, QevmsgField& node, const wchar_t* label, \
                                 const wchar_t* description, QevmsgAttr* attributes = nullptr);
  ZYP_PROPS_ADDER(AddItem)
  ZYP_PROPS_ADDER(AddItem_BNUM)
  ZYP_PROPS_ADDER(AddItem_BRUSHcrx)
  ZYP_PROPS_ADDER(AddItem_COLOR)
  ZYP_PROPS_ADDER(AddItem_CSV)
  ZYP_PROPS_ADDER(AddItem_ENUM)
  ZYP_PROPS_ADDER(AddItem_FONT)
  ZYP_PROPS_ADDER(AddItem_FONTcrx)
  ZYP_PROPS_ADDER(AddItem_OleDateTime)
  ZYP_PROPS_ADDER(AddItem_PEN)
  ZYP_PROPS_ADDER(AddItem_PENcrx)
  ZYP_PROPS_ADDER(AddItem_URL)
#undef ZYP_PROPS_ADDER
  CMFCPropertyGridProperty* AddItem_SPIN(CMFCPropertyGridProperty* parent, QevmsgField& node, unsigned minimum,
                                         unsigned maximum, const wchar_t* label, const wchar_t* description,
                                         QevmsgAttr* attributes = nullptr);
  // The tree viewer: the node's attributes and direct descendants.
  void InitPropList(QevmsgField* node, CMFCPropertyGridProperty* parent);

  // State read by owners and guards.
  const GUID& GetGuid() const { return m_model.Guid(); }
  ZypeerTarget* GetTarget() const { return m_model.Target(); }
  zprops::PropsModel& Model() { return m_model; }
  CZypPropGrid& GridItems() { return m_items; }
  const std::wstring& GetPaneName() const { return m_name; }

  void OnExpandAllProperties();
  void OnSortProperties();

 protected:
  CZypropertiesToolBar* m_wndToolBar = nullptr;  // created by a derived pane

 private:
  void OnPropertyChanged(wxPropertyGridEvent& e);
  void OnSize(wxSizeEvent& e);
  void OnSetFocus(wxFocusEvent& e);
  void OnSysColourChanged(wxSysColourChangedEvent& e);

  std::wstring m_name;
  CZypPropGrid m_items;
  zprops::PropsModel m_model;
  wxFont m_fntPropList;
  wxComboBox* m_combo = nullptr;
  wxPropertyGridManager* m_manager = nullptr;
  wxPropertyGrid* m_grid = nullptr;
  int m_nComboHeight = 0;
  int m_vsLook = 1;
  int m_descSet = -1;          // the description height as last placed; another is the user's drag
  bool m_descDragged = false;  // the user has set the description's height
};

// The owners' binding of the default pane, released when the owner goes.
class SafeZypropsConfig {
 public:
  SafeZypropsConfig() = default;
  SafeZypropsConfig(const SafeZypropsConfig& o) { *this = o; }
  ~SafeZypropsConfig();
  SafeZypropsConfig& operator=(const SafeZypropsConfig& o);

  CZypropertiesWnd* CreatePropList(ZypeerTarget* target, GUID guid, unsigned messageId);
  int IsLoaded(const ZypeerTarget* target, GUID guid) const;
  void Release();
  operator CZypropertiesWnd*() const { return r_pZypropertiesWnd; }

  GUID m_guid{};
  CZypropertiesWnd* r_pZypropertiesWnd = nullptr;
  ZypeerTarget* m_pTarget = nullptr;
  unsigned m_nMessageID = 0;
};

// Schema builders over a property grid.
int CMFCPropertyGridCtrl_Init(CMFCPropertyGridCtrl* grid, QevmsgField* node);
CMFCPropertyGridProperty* CMFCPropertyGridCtrl_CreateGroup(QevmsgField* node);
CMFCPropertyGridProperty* Create4Grid(QevmsgField& node, const char* label, const wchar_t* description);
CMFCPropertyGridProperty* Create4Grid_COLOR(QevmsgField& node, const char* label, const wchar_t* description);
CMFCPropertyGridProperty* Create4Grid_HEADING(const char* label, const wchar_t* description);
