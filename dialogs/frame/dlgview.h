// The one wx view of the library's dialogs: it builds a dialog (and the pages of its tab control)
// from the dialog's table and moves values for the model. Return and Escape follow the table's
// key handling.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <wx/dialog.h>

#include "dialogs/frame/dlgframe.h"
#include "dialogs/frame/memcontrols.h"

class wxMenu;
class wxOwnerDrawnComboBox;
class WxRowsList;
class wxNotebook;
class wxRadioButton;
class wxSizer;
class WxPageControls;

// The combo boxes of the tables (a generic box: filling the toolkit's own costs a menu item per entry).
using WxDlgCombo = wxOwnerDrawnComboBox;

// The controls of one window built from a table (the dialog or one page).
class WxDlgControls : public DlgControls {
 public:
  WxDlgControls(wxWindow* host, const DlgDef& def);
  // Lays the table's controls out in host and answers the sizer holding them.
  wxSizer* Build();

  std::wstring GetText(int id) override;
  void SetText(int id, const std::wstring& text) override;
  bool GetCheck(int id) override;
  void SetCheck(int id, bool on) override;
  int GetRadio(int firstId) override;
  void SetRadio(int firstId, int index) override;
  void ComboReset(int id) override;
  int ComboAdd(int id, const std::wstring& text, std::uint64_t data) override;
  int ComboCount(int id) override;
  std::wstring ComboText(int id, int index) override;
  std::uint64_t ComboData(int id, int index) override;
  int ComboGetSel(int id) override;
  void ComboSetSel(int id, int index) override;
  double GetDateTime(int id) override;
  void SetDateTime(int id, double oleDate) override;
  void Enable(int id, bool on) override;
  void Focus(int id) override;
  std::wstring GetCaption() override;
  void SetTitle(const std::wstring& title) override;
  DlgControls* AddPage(int tabId, const DlgDef& page, const std::wstring& text) override;
  int GetCurTab(int tabId) override;
  void SetCurTab(int tabId, int index) override;
  bool ChooseFolder(const std::wstring& title, std::wstring& path) override;
  void ListColumns(int id, const std::vector<ListColumn>& columns) override;
  void ListClear(int id) override;
  int ListAppend(int id, const std::vector<std::wstring>& cells, std::uint64_t data) override;
  void ListRows(int id, int count, std::function<std::wstring(int row, int column)> cells) override;
  int ListCount(int id) override;
  std::uint64_t ListData(int id, int row) override;
  std::wstring ListCell(int id, int row, int column) override;
  void ListSelect(int id, int row) override;
  void ListSwap(int id, int a, int b) override;
  void SetSwatch(int id, std::uint32_t colour) override;
  void OnCommands(std::function<void(int id)> handler) override { m_onCommand = std::move(handler); }

  wxWindow* Window(int id) const;
  // The row of OK and Cancel (null when the table has neither).
  wxSizer* ClosingButtons() const { return m_closing; }
  // Called with the id of an edit box whose table row asks for change notices.
  std::function<void(int id)> onEdit;
  // Called when the user selects a row of a list.
  std::function<void(int id, int row)> onListSelect;
  // The first list of the table (the one a right click is tested against); 0 for none.
  int FirstList() const;
  // Builds the controls of the pages in front of their tab controls (the others wait for their
  // first showing).
  void RealiseShownPages();

 private:
  wxWindow* m_host;
  const DlgDef& m_def;
  std::map<int, wxWindow*> m_windows;
  std::map<int, std::vector<wxRadioButton*>> m_radios;
  std::map<int, std::vector<std::uint64_t>> m_comboData;
  std::map<int, std::vector<std::wstring>> m_comboTexts;
  WxRowsList* RowsList(int id) const;
  // Builds the page at index of book if it waits; true when it did.
  bool RealisePage(wxNotebook* book, int index);
  friend class WxPageControls;
  std::vector<std::unique_ptr<WxPageControls>> m_pages;
  std::function<void(int id)> m_onCommand;
  bool m_quiet = false;  // values being set by the model raise no notices
  wxSizer* m_closing = nullptr;
};

// A page of a tab control. Creating a page's windows is most of the cost of opening a dialog with
// tabs, so a page keeps what its model writes in memory until it is first shown; then its windows
// are built and given those values. A page never shown answers its model from memory: OK writes
// back what it was given.
class WxPageControls : public DlgControls {
 public:
  WxPageControls(wxNotebook* book, wxWindow* panel, const DlgDef& def);
  ~WxPageControls() override;
  // Builds the windows and moves the values into them; false when they exist already.
  bool Realise();
  bool Realised() const { return m_built != nullptr; }
  wxWindow* Panel() const { return m_panel; }
  // The built controls (null while the page waits).
  WxDlgControls* Built() const { return m_built.get(); }

  std::wstring GetText(int id) override { return Now().GetText(id); }
  void SetText(int id, const std::wstring& text) override { Now().SetText(id, text); }
  bool GetCheck(int id) override { return Now().GetCheck(id); }
  void SetCheck(int id, bool on) override { Now().SetCheck(id, on); }
  int GetRadio(int firstId) override { return Now().GetRadio(firstId); }
  void SetRadio(int firstId, int index) override { Now().SetRadio(firstId, index); }
  void ComboReset(int id) override { Now().ComboReset(id); }
  int ComboAdd(int id, const std::wstring& text, std::uint64_t data) override { return Now().ComboAdd(id, text, data); }
  int ComboCount(int id) override { return Now().ComboCount(id); }
  std::wstring ComboText(int id, int index) override { return Now().ComboText(id, index); }
  std::uint64_t ComboData(int id, int index) override { return Now().ComboData(id, index); }
  int ComboGetSel(int id) override { return Now().ComboGetSel(id); }
  void ComboSetSel(int id, int index) override { Now().ComboSetSel(id, index); }
  double GetDateTime(int id) override { return Now().GetDateTime(id); }
  void SetDateTime(int id, double oleDate) override { Now().SetDateTime(id, oleDate); }
  void Enable(int id, bool on) override { Now().Enable(id, on); }
  // Brings the page to the front first: the box refused is the one the user must see.
  void Focus(int id) override;
  std::wstring GetCaption() override { return Now().GetCaption(); }
  void SetTitle(const std::wstring& title) override { Now().SetTitle(title); }
  DlgControls* AddPage(int tabId, const DlgDef& page, const std::wstring& text) override;
  int GetCurTab(int tabId) override { return Now().GetCurTab(tabId); }
  void SetCurTab(int tabId, int index) override;
  bool ChooseFolder(const std::wstring& title, std::wstring& path) override { return Now().ChooseFolder(title, path); }
  void OnCommands(std::function<void(int id)> handler) override;
  void ListColumns(int id, const std::vector<ListColumn>& columns) override { Now().ListColumns(id, columns); }
  void ListClear(int id) override { Now().ListClear(id); }
  int ListAppend(int id, const std::vector<std::wstring>& cells, std::uint64_t data) override {
    return Now().ListAppend(id, cells, data);
  }
  void ListRows(int id, int count, std::function<std::wstring(int row, int column)> cells) override {
    Now().ListRows(id, count, std::move(cells));
  }
  int ListCount(int id) override { return Now().ListCount(id); }
  std::uint64_t ListData(int id, int row) override { return Now().ListData(id, row); }
  std::wstring ListCell(int id, int row, int column) override { return Now().ListCell(id, row, column); }
  void ListSelect(int id, int row) override { Now().ListSelect(id, row); }
  void ListSwap(int id, int a, int b) override { Now().ListSwap(id, a, b); }
  void SetSwatch(int id, std::uint32_t colour) override { Now().SetSwatch(id, colour); }

 private:
  DlgControls& Now() { return m_built ? static_cast<DlgControls&>(*m_built) : *m_pending; }
  wxNotebook* m_book;
  wxWindow* m_panel;
  const DlgDef& m_def;
  std::unique_ptr<MemoryControls> m_pending;
  std::unique_ptr<WxDlgControls> m_built;
  std::function<void(int id)> m_onCommand;
};

class TavrinDlgView : public wxDialog {
 public:
  // Builds the window from the model's table, attaches the model and opens it (OnInitDialog).
  TavrinDlgView(wxWindow* parent, TavrinDlg& model, Asker& asker);
  ~TavrinDlgView() override;
  WxDlgControls& Controls() { return m_controls; }
  // Shows a context menu and answers the id chosen (wxID_NONE: none); tests replace it.
  std::function<int(wxMenu& menu, const wxPoint& at)> showMenu;

 private:
  void OnButton(wxCommandEvent& e);
  void OnContextMenu(wxContextMenuEvent& e);
  void OnCharHook(wxKeyEvent& e);
  // A dialog larger than the screen's free area scrolls, its OK and Cancel in sight.
  void FitToScreen();

  TavrinDlg& m_model;
  WxDlgControls m_controls;
};

// The wx ids of the table's OK (1) and Cancel (2) and of every other id.
int WxIdOf(int tableId);
