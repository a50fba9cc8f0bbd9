// CZypeventDlg and CZypexploreCtrl: modeless dialogs that list reported events in a tree, with a
// toolbar that switches the error, debug and trace classes on and off and clears the list. The
// dialog registers its own window for event delivery; the delivery's class mask follows the toolbar.
#pragma once
#include <cstdint>
#include <memory>

#include <wx/dialog.h>
#include <wx/treectrl.h>

#include "halvex/halvex.h"
#include "platform/sinkpump.h"

class wxToolBar;

// Toolbar commands.
constexpr int ID_ZYPEVENT_EVERR = 32772, ID_ZYPEVENT_EVTRC = 32774, ID_ZYPEVENT_EVDBG = 32775,
              ID_ZYPEVENT_CLEAR = 32776;
constexpr int IDC_ZYPEVENT_TREE = 1001;
// Class bits of the toolbar (bit n = event class n).
constexpr std::uint32_t kEvBitError = 2, kEvBitDebug = 16, kEvBitTrace = 32;

class CZypeventDlg : public wxDialog {
 public:
  CZypeventDlg();
  explicit CZypeventDlg(wxWindow* parent);
  ~CZypeventDlg() override;

  // Creates the dialog modeless and takes every event class. Returns 0.
  int Create(wxWindow* parent = nullptr);
  std::uint32_t GetClassMask() const { return m_mask; }
  wxTreeCtrl* GetTree() const;
  HWND GetSafeHwnd() const { return m_pump ? m_pump->handle() : nullptr; }

  // Lists a heap event the dialog now owns (null is ignored). Returns 0.
  virtual LRESULT OnZypeventNOTN(WPARAM wParam, LPARAM lParam);
  void OnZypeventClear();
  void OnZypeventEVERR() { Toggle(kEvBitError); }
  void OnZypeventEVDBG() { Toggle(kEvBitDebug); }
  void OnZypeventEVTRC() { Toggle(kEvBitTrace); }
  bool IsClearEnabled() const;

 protected:
  virtual bool OnInitDialog();
  // Appends an item with a text under a parent (the top level when parent is not valid).
  wxTreeItemId AddLine(const wxTreeItemId& parent, const std::wstring& text);
  wxTreeItemId ListHeader(const Zypevent& e);
  bool m_centre = true;

 private:
  void Toggle(std::uint32_t bit);
  // Applies the mask to the window's event delivery (none when the mask is empty).
  void ApplyMask(std::uint32_t mask);
  std::unique_ptr<plat::WxSinkPump> m_pump;
  wxWindow* m_parentHint = nullptr;
  wxToolBar* m_toolbar = nullptr;
  std::uint32_t m_mask = 0;
};

class CZypexploreCtrl : public CZypeventDlg {
 public:
  // The same toolbar and list as its sibling; the dialog is not centred.
  CZypexploreCtrl() { m_centre = false; }
  explicit CZypexploreCtrl(wxWindow* parent) : CZypeventDlg(parent) { m_centre = false; }
  LRESULT OnZypeventNOTN(WPARAM wParam, LPARAM lParam) override;
};
