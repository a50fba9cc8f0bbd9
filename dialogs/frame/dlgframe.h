// The frame every dialog of the library follows, without widgets: a dialog is a table of controls
// (DlgDef) and a model (TavrinDlg) that reads its fields from the caller's nodes when it opens and
// writes them back only in OnOK. A view moves values between its controls and the model through
// DlgControls; tests pass a fake (dialogs/frame/fakecontrols.h).
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halvex/tree.h"
#include "uihelpers/asker.h"

class wxWindow;
class wxDialog;
class ZypmsgMgr;

// The dialog results DoModal answers.
namespace dlgframe {
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
}  // namespace dlgframe

// Password: an edit box that masks what it holds; Memo: a multi-line edit box. A Group holds the
// controls after it up to the next Group (one without a label ends the box only).
enum class CtlKind { Label, Edit, Check, Radio, Combo, Date, Time, Button, Group, Tab, Note, List, Password, Memo };

// A column of a list control (report view) and an entry of a context menu (id 0: a separator).
struct ListColumn {
  std::wstring title;
  int width = 100;
};
struct MenuEntry {
  int id = 0;
  std::wstring text;
};

// One control of a dialog's table. limit: maximum length of an edit box (0: none); group: for a
// radio button the id of its group's first button, for a combo box 1 when it keeps its entries
// sorted and kComboDropDown when its text can be typed (GetText/SetText reach it); notify: an
// edit box whose changes, a check box whose clicks, a combo box whose choice or a date picker
// whose day call the model's OnEdtChanged.
inline constexpr int kComboDropDown = 2;
struct CtlDef {
  CtlDef(int id_, CtlKind kind_, std::wstring label_ = {}, int limit_ = 0, int group_ = 0, bool notify_ = false,
         bool empty_ = false)
      : id(id_), kind(kind_), label(std::move(label_)), limit(limit_), group(group_), notify(notify_), empty(empty_) {}
  int id = 0;
  CtlKind kind = CtlKind::Label;
  std::wstring label;
  int limit = 0;
  int group = 0;
  bool notify = false;
  // A date picker whose value may be "no date" (OLE 0): it shows and accepts an empty date.
  bool empty = false;
};

// How Return and Escape behave: the frame swallows both (the dialog closes by OK, Cancel or the
// close box only); the class library's own handling makes Return OK and Escape Cancel; DialogOnly
// swallows them only when the dialog window itself has the focus (a control keeps its own use).
enum class DlgKeys { Frame, ClassLibrary, DialogOnly };

struct DlgDef {
  int idd = 0;
  std::wstring caption;
  std::vector<CtlDef> controls;
  DlgKeys keys = DlgKeys::Frame;
  const CtlDef* Find(int id) const;
};

// What a model needs of its controls. Ids are the table's; a control missing from the view is
// read as empty and ignores writes.
class DlgControls {
 public:
  virtual ~DlgControls() = default;
  virtual std::wstring GetText(int id) = 0;
  virtual void SetText(int id, const std::wstring& text) = 0;
  virtual bool GetCheck(int id) = 0;
  virtual void SetCheck(int id, bool on) = 0;
  // The index of the checked button of the group starting at firstId; -1 when none is.
  virtual int GetRadio(int firstId) = 0;
  virtual void SetRadio(int firstId, int index) = 0;  // any other index clears the group
  // Combo boxes: a sorted box inserts in order (case-blind) and answers the index it used.
  virtual void ComboReset(int id) = 0;
  virtual int ComboAdd(int id, const std::wstring& text, std::uint64_t data) = 0;
  virtual int ComboCount(int id) = 0;
  virtual std::wstring ComboText(int id, int index) = 0;
  virtual std::uint64_t ComboData(int id, int index) = 0;
  virtual int ComboGetSel(int id) = 0;  // -1: none
  virtual void ComboSetSel(int id, int index) = 0;
  // Date and time pickers as OLE dates (a date picker's time part and a time picker's date part
  // are of no meaning). A picker that may be empty shows 0 as no date and gives 0 when emptied.
  virtual double GetDateTime(int id) = 0;
  virtual void SetDateTime(int id, double oleDate) = 0;
  virtual void Enable(int id, bool on) = 0;
  virtual void Focus(int id) = 0;
  virtual std::wstring GetCaption() = 0;  // the window text of the template
  virtual void SetTitle(const std::wstring& title) = 0;
  // Tab controls: a page built from its table as a hidden child, its tab appended with text;
  // null when the page cannot be created. The controls stay owned by the view.
  virtual DlgControls* AddPage(int tabId, const DlgDef& page, const std::wstring& text) = 0;
  virtual int GetCurTab(int tabId) = 0;  // -1 without tabs
  virtual void SetCurTab(int tabId, int index) = 0;  // an index without a tab changes nothing
  // Opens the folder chooser; false when the user cancels.
  virtual bool ChooseFolder(const std::wstring& title, std::wstring& path) = 0;
  // Who hears the clicks of buttons and radio buttons other than OK and Cancel.
  virtual void OnCommands(std::function<void(int id)> handler) { (void)handler; }
  // List controls in report view, one row of cells and a number (the item data) per row. Marking
  // a row selected from here raises no selection notice: the model acts on it itself.
  virtual void ListColumns(int id, const std::vector<ListColumn>& columns) { (void)id, (void)columns; }
  virtual void ListClear(int id) { (void)id; }
  virtual int ListAppend(int id, const std::vector<std::wstring>& cells, std::uint64_t data) {
    (void)id, (void)cells, (void)data;
    return -1;
  }
  // Rows the dialog keeps itself: the list asks cells for the cells it shows (of the columns it
  // has) and a row's data is its index. The list keeps cells until it is cleared, given columns or
  // given rows again, and cells must stay valid that long. Appending to such a list or swapping
  // its rows first copies them into the list.
  virtual void ListRows(int id, int count, std::function<std::wstring(int row, int column)> cells) {
    (void)id, (void)count, (void)cells;
  }
  virtual int ListCount(int id) { return (void)id, 0; }
  virtual std::uint64_t ListData(int id, int row) { return (void)id, (void)row, 0; }
  virtual std::wstring ListCell(int id, int row, int column) { return (void)id, (void)row, (void)column, std::wstring(); }
  virtual void ListSelect(int id, int row) { (void)id, (void)row; }
  // Swaps two rows: cells and data (out-of-range rows change nothing).
  virtual void ListSwap(int id, int a, int b) { (void)id, (void)a, (void)b; }
  // Paints a label as a swatch of a GDI colour value (0x00BBGGRR).
  virtual void SetSwatch(int id, std::uint32_t colour) { (void)id, (void)colour; }
};

namespace dlgframe {

// Reads of a box as the class library's exchange does them; false with the message to show.
bool ReadUInt(const std::wstring& text, std::uint32_t min, std::uint32_t max, std::uint32_t& out, std::wstring& why);
bool ReadDouble(const std::wstring& text, double min, double max, double& out, std::wstring& why);
// A text longer than its box allows.
bool CheckLength(const std::wstring& text, int limit, std::wstring& why);

// Return (13) and Escape (27) are swallowed by dialogs with the frame's key handling.
bool SwallowsKey(DlgKeys keys, int keyCode);
// The same, knowing whether the key is aimed at the dialog window itself.
bool SwallowsKeyAt(DlgKeys keys, int keyCode, bool atDialog);

// The first index whose text begins with prefix, case-blind; -1 for none or an empty prefix.
int FindPrefix(const std::vector<std::wstring>& texts, const std::wstring& prefix);
// Where a sorted box puts a new entry: after every entry that is not greater (case-blind).
std::size_t SortedPos(const std::vector<std::wstring>& texts, const std::wstring& text);

// The static-rename contract: runs the step; whatever it throws becomes the calling thread's
// pending event (a class-library exception with the module, anything else "Unknown exception")
// and is thrown again as a Zypevent pointer. Returns the step's result.
int RunRename(const wchar_t* module, const std::function<int()>& step);

// Runs a step of a handler and reports what it throws in the three forms: an event as it is (with
// the module when it has none), a class-library exception as an event of the module, anything
// else as "Unknown exception". True when the step returned.
bool Guard(const std::wstring& module, const std::function<void()>& step);

// A list's rows: its own (rows and data), or those a source answers as they are read (ListRows),
// while rows and data stay empty. Cell is the text type the list draws from.
template <class Cell>
struct SourcedRows {
  std::vector<std::vector<Cell>> rows;
  std::vector<std::uint64_t> data;
  std::function<std::wstring(int row, int column)> source;
  int sourceRows = 0;
  int Count() const { return source ? sourceRows : static_cast<int>(rows.size()); }
  // The source's rows copied in, before rows are added or moved; a row's data is its index.
  void Own(int columns) {
    if (!source) return;
    rows.assign(static_cast<std::size_t>(sourceRows), std::vector<Cell>(static_cast<std::size_t>(columns)));
    data.resize(rows.size());
    for (int r = 0; r < sourceRows; ++r) {
      data[static_cast<std::size_t>(r)] = static_cast<std::uint64_t>(r);
      for (int c = 0; c < columns; ++c) rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = source(r, c);
    }
    source = nullptr, sourceRows = 0;
  }
};

}  // namespace dlgframe

// A page of a tab control: its table, its tab text and what it does when the dialog opens and
// on OK.
class TavrinPage {
 public:
  virtual ~TavrinPage() = default;
  virtual const DlgDef& Def() const = 0;
  virtual std::wstring TabText() const = 0;
  virtual const wchar_t* ClassName() const = 0;
  virtual void Attach(DlgControls& c) = 0;
  virtual bool OnInitDialog() = 0;
  virtual void DoOK() = 0;
  // Clicks, and the notices of the page's edit and check boxes that ask for them.
  virtual void OnCommand(int id) { (void)id; }
};

// The tab control of a dialog with pages: builds its pages in order on the dialog's node, opens on
// the stored "ActiveTabIndex" and stores the tab in front at OK.
class DlgTabHost {
 public:
  using Factory = std::function<std::unique_ptr<TavrinPage>(QevmsgField& node)>;
  DlgTabHost(int tabId, std::vector<Factory> factories) : m_tabId(tabId), m_factories(std::move(factories)) {}

  // Builds the pages; building stops at the first page that cannot be constructed or created.
  void Build(QevmsgField& node, DlgControls& c);
  // Calls DoOK of every page built, then stores the tab in front.
  void OnOK();
  std::size_t PageCount() const { return m_pages.size(); }
  TavrinPage* Page(std::size_t i) const { return i < m_pages.size() ? m_pages[i].get() : nullptr; }

 private:
  int m_tabId;
  std::vector<Factory> m_factories;
  std::vector<std::unique_ptr<TavrinPage>> m_pages;
  QevmsgField m_node;
  DlgControls* m_ctl = nullptr;
};

// The model of a dialog: its table, its controls, its caption and the shared steps.
class TavrinDlg {
 public:
  virtual ~TavrinDlg() = default;
  TavrinDlg(const TavrinDlg&) = delete;
  TavrinDlg& operator=(const TavrinDlg&) = delete;

  virtual const DlgDef& Def() const = 0;
  virtual const wchar_t* ClassName() const = 0;
  // The view (or a test's fake) and the asker that shows refusals.
  void Attach(DlgControls& c, Asker& asker);

  // Declares and reads the fields, then shows them; always true (failures are reported and the
  // dialog opens with what it could read).
  virtual bool OnInitDialog() = 0;
  // Checks and writes back; false keeps the dialog open.
  virtual bool OnOK() = 0;
  // save true: controls into members (false when a box is refused); false: members into controls.
  virtual bool DoDataExchange(bool save) = 0;
  // Members into controls, then the title.
  virtual void DoStatusUpdate();
  // Controls into members and back (the title follows the name as it is typed).
  void OnEdtChanged();
  // The text after the caption in the title.
  virtual std::wstring TitleName() const = 0;
  // A click of a button or radio button other than OK and Cancel, or a context-menu command.
  virtual void OnCommand(int id) { (void)id; }
  // The user selected a row of a list.
  virtual void OnListSelected(int listId, int row) { (void)listId, (void)row; }
  // A right click reached the dialog: the row of the first list under the pointer (-1: none), or
  // keyboard when the menu was asked for from the keys. Answers the menu to show (empty: none).
  virtual std::vector<MenuEntry> OnContextMenu(int hitRow, bool keyboard) { return (void)hitRow, (void)keyboard, std::vector<MenuEntry>{}; }
  virtual bool MenuEnabled(int id) { return (void)id, true; }
  // Return was pressed; the frame's key handling swallows it afterwards.
  virtual void OnReturn() {}
  void Detach() { m_ctl = nullptr; }
  // The view that shows the dialog, once built, and null when it goes (for models that must reach
  // their window from elsewhere, such as a peer's answer).
  virtual void BindView(wxDialog* view) { (void)view; }

  // Runs the dialog in its wx view: kIdOk, kIdCancel, or -1 when it cannot be created.
  int DoModal(wxWindow* parent = nullptr);

  const std::wstring& Caption() const { return m_caption; }
  std::wstring Module(const wchar_t* function) const { return std::wstring(ClassName()) + L"::" + function; }

 protected:
  TavrinDlg() = default;
  // Runs a step of a handler, reporting what it throws in the three forms; true when it returned.
  bool Guard(const wchar_t* function, const std::function<void()>& step);
  void ReadCaption();
  // Text exchange of one edit box with its member and the table's limit.
  bool Exchange(bool save, int id, std::wstring& member);
  bool ExchangeCheck(bool save, int id, bool& member);
  void Refuse(int id, const std::wstring& why);
  DlgControls& Ctl() { return *m_ctl; }
  bool Attached() const { return m_ctl != nullptr; }
  // The asker given with the controls (the message box when none was).
  Asker& Questions() { return m_asker ? *m_asker : MessageBoxAsker(); }

  std::wstring m_caption;

 private:
  DlgControls* m_ctl = nullptr;
  Asker* m_asker = nullptr;
};

// What a dialog's opening writes into the caller's nodes (fields declared with their defaults, the
// settings of its tab pages) is put back when it is cancelled: Cancel leaves the tree, and the
// store's changed flag, as they were. Items the opening added go, values and names it changed come
// back, items it removed are made again; items that were there keep their places (a chart refers
// to a data set by its place). Kept aside before it opens: `depth` levels below each node (where a
// dialog's fields live).
class DlgCancelUndo {
 public:
  DlgCancelUndo(ZypmsgMgr* store, std::initializer_list<const QevmsgField*> nodes, int depth = 3);
  // One more node kept aside, `depth` levels below it, its descendants' lists `descDepth` levels;
  // a negative descDepth leaves the node's descendants to the dialog (an import's fetched data
  // stays whatever ends it), its attributes are kept.
  void Add(const QevmsgField& node, int depth, int descDepth);
  // A result of DoModal: Cancel puts the nodes back. Answers the result.
  int Keep(int result);
  // Puts the nodes back now.
  void Undo();

  struct Level {
    std::wstring name;
    QevmsgData value;
    std::uint32_t perm = 0, access = 0;
    std::uint64_t pos = 0;  // where it stood: made again, it takes that place back
    std::vector<Level> attrs, descs;
    bool deep = false;       // its lists were kept aside
    bool descsKept = true;   // and its descendants' (not when left to what the dialog does)
  };
  struct Kept {
    QevmsgField node;
    Level level;
    std::wstring text;  // the whole node as text, when it is small enough to compare
  };

 private:
  ZypmsgMgr* m_store;
  bool m_wasModified = false;
  std::uint64_t m_nextPos = 0;
  std::vector<Kept> m_nodes;
};

// Fields with defaults: a stored value wins (overwrite false), the value is then read back.
namespace dlgframe {
std::wstring DeclareText(QevmsgField& node, const wchar_t* name, const wchar_t* dflt);
std::wstring DeclareAttrText(QevmsgField& node, const wchar_t* name, const wchar_t* dflt);
void WriteText(QevmsgField& node, const wchar_t* name, const std::wstring& text);
void WriteAttrText(QevmsgField& node, const wchar_t* name, const std::wstring& text);
}  // namespace dlgframe
