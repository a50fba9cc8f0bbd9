// Dialogs built from their tables.
#include "dialogs/frame/dlgview.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dateevt.h>
#include <wx/datectrl.h>
#include <wx/dirdlg.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/odcombo.h>
#include <wx/panel.h>
#include <wx/display.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <algorithm>
#include <cmath>

#include "platform/oledate.h"
#include "platform/wxids.h"
#include "uihelpers/apphelpers.h"

int WxIdOf(int tableId) {
  if (tableId == 1) return wxID_OK;
  if (tableId == 2) return wxID_CANCEL;
  // wx refuses window ids from 0x7FFF up (command numbers such as Copy 32796)
  if (tableId >= 0x7FFF) return CommandWxId(static_cast<unsigned int>(tableId));
  return tableId > 0 ? tableId : wxID_ANY;
}

// A report list whose rows live beside the control: filling thousands of rows is then a matter of
// vectors, and the control asks for the cells it shows.
class WxRowsList : public wxListCtrl, public dlgframe::SourcedRows<wxString> {
 public:
  WxRowsList(wxWindow* parent, int id)
      : wxListCtrl(parent, id, wxDefaultPosition, wxSize(560, 170),
                   wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES | wxLC_VRULES | wxBORDER_SUNKEN) {}
  std::wstring SourceCell(long item, long column) const {
    return item >= 0 && item < sourceRows && column >= 0 && column < GetColumnCount() ? source(int(item), int(column))
                                                                                      : std::wstring();
  }
  void Own() { SourcedRows::Own(GetColumnCount()); }

 protected:
  wxString OnGetItemText(long item, long column) const override {
    if (source) return SourceCell(item, column);
    if (item < 0 || item >= long(rows.size()) || column < 0) return {};
    const auto& r = rows[item];
    return column < long(r.size()) ? r[column] : wxString();
  }
};

namespace {
bool IsInput(CtlKind k) {
  return k == CtlKind::Edit || k == CtlKind::Password || k == CtlKind::Memo || k == CtlKind::Combo ||
         k == CtlKind::Date;
}
// Labels longer than this stand on a line of their own above their box.
constexpr std::size_t kShortLabel = 32;
}  // namespace

WxDlgControls::WxDlgControls(wxWindow* host, const DlgDef& def) : m_host(host), m_def(def) {}

wxSizer* WxDlgControls::Build() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  wxSizer* body = top;
  wxWindow* parent = m_host;
  wxFlexGridSizer* grid = nullptr;
  std::vector<wxButton*> closing;
  const auto& cs = m_def.controls;
  auto endGrid = [&] { grid = nullptr; };
  auto track = [&](const CtlDef& c, wxWindow* w) {
    if (c.id > 0) m_windows[c.id] = w;
  };
  // The input and the small buttons or pickers that follow it on the same line.
  auto makeInput = [&](std::size_t& i) -> wxSizer* {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (bool first = true; i < cs.size(); ++i, first = false) {
      const CtlDef& c = cs[i];
      const bool follows = c.kind == CtlKind::Time || (c.kind == CtlKind::Button && c.id != 1 && c.id != 2);
      if (!first && !follows) break;
      wxWindow* w = nullptr;
      switch (c.kind) {
        case CtlKind::Edit:
        case CtlKind::Password:
        case CtlKind::Memo: {
          const long style = c.kind == CtlKind::Password ? wxTE_PASSWORD : c.kind == CtlKind::Memo ? wxTE_MULTILINE : 0;
          auto* t = new wxTextCtrl(parent, WxIdOf(c.id), wxEmptyString, wxDefaultPosition,
                                   wxSize(260, c.kind == CtlKind::Memo ? 72 : -1), style);
          if (c.limit > 0 && c.kind != CtlKind::Memo) {
            t->SetMaxLength(c.limit);
          } else if (c.limit > 0) {
            // GTK's multi-line box has no length limit of its own
            t->Bind(wxEVT_TEXT, [t, limit = static_cast<size_t>(c.limit)](wxCommandEvent& e) {
              e.Skip();
              if (t->GetValue().length() > limit) {
                t->ChangeValue(t->GetValue().Left(limit));
                t->SetInsertionPointEnd();
              }
            });
          }
          if (c.notify)
            t->Bind(wxEVT_TEXT, [this, id = c.id](wxCommandEvent&) {
              if (!m_quiet && onEdit) onEdit(id);
            });
          w = t;
          break;
        }
        case CtlKind::Combo:
          // drawn by wx: the toolkit's own box makes a menu item for every entry as it is added,
          // which made a parser list of 200 the larger part of building its page
          w = new WxDlgCombo(parent, WxIdOf(c.id), wxEmptyString, wxDefaultPosition, wxSize(220, -1), 0, nullptr,
                             c.group == kComboDropDown ? wxCB_DROPDOWN : wxCB_READONLY);
          if (c.notify)
            w->Bind(wxEVT_COMBOBOX, [this, id = c.id](wxCommandEvent&) {
              if (!m_quiet && onEdit) onEdit(id);
            });
          break;
        case CtlKind::Date:
          w = new wxDatePickerCtrl(parent, WxIdOf(c.id), wxDefaultDateTime, wxDefaultPosition, wxDefaultSize,
                                   wxDP_DROPDOWN | wxDP_SHOWCENTURY | (c.empty ? wxDP_ALLOWNONE : 0));
          if (c.notify)
            w->Bind(wxEVT_DATE_CHANGED, [this, id = c.id](wxDateEvent&) {
              if (!m_quiet && onEdit) onEdit(id);
            });
          break;
        case CtlKind::Time: w = new wxTimePickerCtrl(parent, WxIdOf(c.id)); break;
        case CtlKind::Button: {
          auto* b = new wxButton(parent, WxIdOf(c.id), c.label, wxDefaultPosition, wxDefaultSize,
                                 c.label.size() <= 3 ? wxBU_EXACTFIT : 0);
          w = b;
          break;
        }
        default: break;
      }
      if (!w) break;
      track(c, w);
      row->Add(w, first ? 1 : 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    }
    --i;
    return row;
  };
  for (std::size_t i = 0; i < cs.size(); ++i) {
    const CtlDef& c = cs[i];
    switch (c.kind) {
      case CtlKind::Group: {
        endGrid();
        // a group ends the one before it; a group without a label only ends it
        body = top;
        parent = m_host;
        if (c.label.empty()) break;
        auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, c.label);
        body->Add(box, 1, wxEXPAND | wxALL, 6);
        body = box;
        parent = box->GetStaticBox();
        break;
      }
      case CtlKind::Label: {
        const bool paired = i + 1 < cs.size() && IsInput(cs[i + 1].kind);
        auto* label = new wxStaticText(parent, WxIdOf(c.id), c.label);
        track(c, label);
        if (paired && c.label.size() <= kShortLabel) {
          if (!grid) {
            grid = new wxFlexGridSizer(2, 4, 8);
            grid->AddGrowableCol(1, 1);
            body->Add(grid, 0, wxEXPAND | wxALL, 6);
          }
          grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
          ++i;
          grid->Add(makeInput(i), 1, wxEXPAND);
        } else {
          endGrid();
          body->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 6);
          if (paired) {
            ++i;
            body->Add(makeInput(i), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
          }
        }
        break;
      }
      case CtlKind::Edit:
      case CtlKind::Password:
      case CtlKind::Memo:
      case CtlKind::Combo:
      case CtlKind::Date:
        endGrid();
        body->Add(makeInput(i), 0, wxEXPAND | wxALL, 6);
        break;
      case CtlKind::Check: {
        endGrid();
        auto* w = new wxCheckBox(parent, WxIdOf(c.id), c.label);
        track(c, w);
        if (c.notify)
          w->Bind(wxEVT_CHECKBOX, [this, id = c.id](wxCommandEvent&) {
            if (!m_quiet && onEdit) onEdit(id);
          });
        body->Add(w, 0, wxALL, 6);
        break;
      }
      case CtlKind::Radio: {
        endGrid();
        auto& group = m_radios[c.group ? c.group : c.id];
        auto* w = new wxRadioButton(parent, WxIdOf(c.id), c.label, wxDefaultPosition, wxDefaultSize,
                                    group.empty() ? wxRB_GROUP : 0);
        group.push_back(w);
        track(c, w);
        body->Add(w, 0, wxLEFT | wxRIGHT | wxTOP, 6);
        break;
      }
      case CtlKind::Tab: {
        endGrid();
        auto* w = new wxNotebook(parent, WxIdOf(c.id));
        track(c, w);
        w->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this, w](wxBookCtrlEvent& e) {
          e.Skip();
          if (e.GetEventObject() == w) RealisePage(w, e.GetSelection());
        });
        body->Add(w, 1, wxEXPAND | wxALL, 6);
        break;
      }
      case CtlKind::Note: {
        endGrid();
        auto* w = new wxStaticText(parent, wxID_ANY, c.label);
        w->Wrap(460);
        body->Add(w, 0, wxLEFT | wxRIGHT | wxTOP, 6);
        break;
      }
      case CtlKind::Button: {
        endGrid();
        // OK and Cancel stand in the dialog's own row, outside any group box
        const bool closes = c.id == 1 || c.id == 2;
        auto* b = new wxButton(closes ? m_host : parent, WxIdOf(c.id), c.label);
        track(c, b);
        if (c.id == 1 || c.id == 2)
          closing.push_back(b);
        else
          body->Add(b, 0, wxALL, 6);
        break;
      }
      case CtlKind::Time: {
        endGrid();
        body->Add(makeInput(i), 0, wxALL, 6);
        break;
      }
      case CtlKind::List: {
        endGrid();
        auto* w = new WxRowsList(parent, WxIdOf(c.id));
        track(c, w);
        w->Bind(wxEVT_LIST_ITEM_SELECTED, [this, id = c.id](wxListEvent& e) {
          if (!m_quiet && onListSelect) onListSelect(id, static_cast<int>(e.GetIndex()));
          e.Skip();
        });
        body->Add(w, 1, wxEXPAND | wxALL, 6);
        break;
      }
    }
  }
  if (!closing.empty()) {
    auto* buttons = new wxStdDialogButtonSizer();
    for (wxButton* b : closing) buttons->AddButton(b);
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    m_closing = buttons;
  }
  // clicks of the other buttons and of radio buttons go to the model, under the table id of the
  // control they come from (its wx id may differ, WxIdOf); 0 for none
  const auto TableIdOf = [this](const wxCommandEvent& e) {
    if (m_windows.count(e.GetId())) return e.GetId();
    for (const auto& [id, w] : m_windows)
      if (w == e.GetEventObject()) return id;
    return 0;
  };
  m_host->Bind(wxEVT_RADIOBUTTON, [this, TableIdOf](wxCommandEvent& e) {
    if (const int id = TableIdOf(e); m_onCommand && id) m_onCommand(id);
  });
  m_host->Bind(wxEVT_BUTTON, [this, TableIdOf](wxCommandEvent& e) {
    if (const int id = TableIdOf(e); e.GetId() != wxID_OK && e.GetId() != wxID_CANCEL && m_onCommand && id) {
      m_onCommand(id);
      return;
    }
    e.Skip();
  });
  return top;
}

wxWindow* WxDlgControls::Window(int id) const {
  auto it = m_windows.find(id);
  return it == m_windows.end() ? nullptr : it->second;
}

std::wstring WxDlgControls::GetText(int id) {
  if (auto* t = dynamic_cast<wxTextCtrl*>(Window(id))) return t->GetValue().ToStdWstring();
  if (auto* c = dynamic_cast<WxDlgCombo*>(Window(id))) return c->GetValue().ToStdWstring();
  if (auto* w = Window(id)) return w->GetLabel().ToStdWstring();
  return {};
}

void WxDlgControls::SetText(int id, const std::wstring& text) {
  m_quiet = true;
  if (auto* t = dynamic_cast<wxTextCtrl*>(Window(id))) {
    // a box holds no more than its limit, whoever writes into it
    const CtlDef* d = m_def.Find(id);
    const std::wstring value =
        d && d->limit > 0 && text.size() > std::size_t(d->limit) ? text.substr(0, d->limit) : text;
    // the box being typed into keeps its caret when the model writes back what it holds
    if (t->GetValue().ToStdWstring() != value) t->ChangeValue(value);
  } else if (auto* c = dynamic_cast<WxDlgCombo*>(Window(id))) {
    c->SetValue(text);
  } else if (auto* w = Window(id)) {
    w->SetLabel(text);
  }
  m_quiet = false;
}

bool WxDlgControls::GetCheck(int id) {
  auto* c = dynamic_cast<wxCheckBox*>(Window(id));
  return c && c->GetValue();
}
void WxDlgControls::SetCheck(int id, bool on) {
  if (auto* c = dynamic_cast<wxCheckBox*>(Window(id))) c->SetValue(on);
}

int WxDlgControls::GetRadio(int firstId) {
  auto it = m_radios.find(firstId);
  if (it == m_radios.end()) return -1;
  for (std::size_t i = 0; i < it->second.size(); ++i)
    if (it->second[i]->GetValue()) return static_cast<int>(i);
  return -1;
}
void WxDlgControls::SetRadio(int firstId, int index) {
  auto it = m_radios.find(firstId);
  if (it == m_radios.end()) return;
  for (std::size_t i = 0; i < it->second.size(); ++i) it->second[i]->SetValue(static_cast<int>(i) == index);
}

void WxDlgControls::ComboReset(int id) {
  if (auto* c = dynamic_cast<WxDlgCombo*>(Window(id))) c->Clear();
  m_comboData[id].clear();
  m_comboTexts[id].clear();
}
int WxDlgControls::ComboAdd(int id, const std::wstring& text, std::uint64_t data) {
  auto* c = dynamic_cast<WxDlgCombo*>(Window(id));
  if (!c) return -1;
  // the entries are kept beside the box: asking the toolkit for each would make filling quadratic
  auto& texts = m_comboTexts[id];
  const CtlDef* d = m_def.Find(id);
  const std::size_t at = d && d->group == 1 ? dlgframe::SortedPos(texts, text) : texts.size();
  c->Insert(text, static_cast<unsigned>(at));
  texts.insert(texts.begin() + at, text);
  auto& data_ = m_comboData[id];
  data_.insert(data_.begin() + at, data);
  return static_cast<int>(at);
}
int WxDlgControls::ComboCount(int id) { return static_cast<int>(m_comboTexts[id].size()); }
std::wstring WxDlgControls::ComboText(int id, int index) {
  const auto& t = m_comboTexts[id];
  return index >= 0 && index < int(t.size()) ? t[index] : std::wstring();
}
std::uint64_t WxDlgControls::ComboData(int id, int index) {
  const auto& d = m_comboData[id];
  return index >= 0 && index < int(d.size()) ? d[index] : 0;
}
int WxDlgControls::ComboGetSel(int id) {
  auto* c = dynamic_cast<WxDlgCombo*>(Window(id));
  return c ? c->GetSelection() : -1;
}
void WxDlgControls::ComboSetSel(int id, int index) {
  auto* c = dynamic_cast<WxDlgCombo*>(Window(id));
  if (!c) return;
  if (index >= 0 && index < int(c->GetCount()))
    c->SetSelection(index);
  else
    c->SetSelection(wxNOT_FOUND);
}

double WxDlgControls::GetDateTime(int id) {
  wxDateTime v;
  if (auto* d = dynamic_cast<wxDatePickerCtrl*>(Window(id))) v = d->GetValue();
  if (auto* t = dynamic_cast<wxTimePickerCtrl*>(Window(id))) v = t->GetValue();
  double out = 0;
  if (v.IsValid())
    plat::ole_from_parts(v.GetYear(), int(v.GetMonth()) + 1, v.GetDay(), v.GetHour(), v.GetMinute(), v.GetSecond(),
                         out);
  return out;
}
void WxDlgControls::SetDateTime(int id, double oleDate) {
  if (auto* d = dynamic_cast<wxDatePickerCtrl*>(Window(id)); d && oleDate == 0 && d->HasFlag(wxDP_ALLOWNONE)) {
    d->SetValue(wxInvalidDateTime);  // no date, rather than 30 December 1899
    return;
  }
  plat::DateParts p;
  if (!plat::ole_to_parts(oleDate, p)) return;
  const wxDateTime v(wxDateTime::wxDateTime_t(p.day), wxDateTime::Month(p.month - 1), p.year,
                     wxDateTime::wxDateTime_t(p.hour), wxDateTime::wxDateTime_t(p.minute),
                     wxDateTime::wxDateTime_t(p.second));
  if (auto* d = dynamic_cast<wxDatePickerCtrl*>(Window(id))) d->SetValue(v);
  if (auto* t = dynamic_cast<wxTimePickerCtrl*>(Window(id))) t->SetValue(v);
}

void WxDlgControls::Enable(int id, bool on) {
  if (auto* w = Window(id)) w->Enable(on);
}
void WxDlgControls::Focus(int id) {
  if (auto* w = Window(id)) w->SetFocus();
}
std::wstring WxDlgControls::GetCaption() { return m_def.caption; }
void WxDlgControls::SetTitle(const std::wstring& title) {
  if (auto* tlw = dynamic_cast<wxTopLevelWindow*>(m_host)) tlw->SetTitle(title);
}

DlgControls* WxDlgControls::AddPage(int tabId, const DlgDef& page, const std::wstring& text) {
  auto* book = dynamic_cast<wxNotebook*>(Window(tabId));
  if (!book) return nullptr;
  auto* panel = new wxPanel(book, page.idd);
  if (!book->AddPage(panel, text, false)) {
    panel->Destroy();
    return nullptr;
  }
  m_pages.push_back(std::make_unique<WxPageControls>(book, panel, page));
  return m_pages.back().get();
}
int WxDlgControls::GetCurTab(int tabId) {
  auto* book = dynamic_cast<wxNotebook*>(Window(tabId));
  return book ? book->GetSelection() : -1;
}
void WxDlgControls::SetCurTab(int tabId, int index) {
  auto* book = dynamic_cast<wxNotebook*>(Window(tabId));
  if (!book || index < 0 || index >= int(book->GetPageCount())) return;
  book->SetSelection(index);
  RealisePage(book, index);
}

bool WxDlgControls::RealisePage(wxNotebook* book, int index) {
  if (index < 0 || index >= int(book->GetPageCount())) return false;
  const wxWindow* panel = book->GetPage(index);
  for (auto& p : m_pages) {
    if (p->Panel() != panel || !p->Realise()) continue;
    // a page larger than those built before grows the dialog (never shrinks what the user sized)
    wxWindow* top = wxGetTopLevelParent(m_host);
    if (top && top->IsShown() && top->GetSizer()) {
      const wxSize need = top->GetSizer()->ComputeFittingWindowSize(top);
      wxSize min = top->GetMinSize(), size = top->GetSize();
      min.IncTo(need);
      size.IncTo(need);
      top->SetMinSize(min);
      if (size != top->GetSize()) top->SetSize(size);
      top->Layout();
    }
    return true;
  }
  return false;
}

void WxDlgControls::RealiseShownPages() {
  for (auto& p : m_pages) {
    auto* book = dynamic_cast<wxNotebook*>(p->Panel()->GetParent());
    if (book && book->GetCurrentPage() == p->Panel()) p->Realise();
  }
}

// ---- pages -------------------------------------------------------------------------------------

WxPageControls::WxPageControls(wxNotebook* book, wxWindow* panel, const DlgDef& def)
    : m_book(book), m_panel(panel), m_def(def), m_pending(std::make_unique<MemoryControls>(&def)) {
  // what the windows answer before anything is written into them
  const double now = plat::ole_now();
  for (const CtlDef& c : def.controls) {
    if (c.id <= 0) continue;
    switch (c.kind) {
      case CtlKind::Label:
      case CtlKind::Check:
      case CtlKind::Button:
      case CtlKind::Note: m_pending->texts[c.id] = c.label; break;
      case CtlKind::Radio: m_pending->radios.emplace(c.group ? c.group : c.id, 0); break;
      case CtlKind::Date:
      case CtlKind::Time: m_pending->dates[c.id] = now; break;
      default: break;
    }
  }
}

WxPageControls::~WxPageControls() = default;

bool WxPageControls::Realise() {
  if (m_built) return false;
  auto built = std::make_unique<WxDlgControls>(m_panel, m_def);
  m_panel->SetSizer(built->Build());
  // a page has no OnEdtChanged of its own: its notices arrive as commands
  built->onEdit = [this](int id) {
    if (m_onCommand) m_onCommand(id);
  };
  built->OnCommands(m_onCommand);
  // the values the model gave while the page waited, in an order where none undoes another
  MemoryControls& was = *m_pending;
  for (auto& [id, combo] : was.combos) {
    built->ComboReset(id);
    for (std::size_t i = 0; i < combo.texts.size(); ++i) built->ComboAdd(id, combo.texts[i], combo.data[i]);
    built->ComboSetSel(id, combo.sel);
  }
  for (auto& [id, list] : was.lists) {
    if (!list.columns.empty()) built->ListColumns(id, list.columns);
    if (list.source) built->ListRows(id, list.sourceRows, list.source);
    for (std::size_t i = 0; i < list.rows.size(); ++i) built->ListAppend(id, list.rows[i], list.data[i]);
    for (std::size_t i = 0; i < list.selected.size(); ++i)
      if (list.selected[i]) built->ListSelect(id, static_cast<int>(i));
  }
  for (auto& [id, text] : was.texts) built->SetText(id, text);
  for (auto& [id, on] : was.checks) built->SetCheck(id, on);
  for (auto& [id, index] : was.radios) built->SetRadio(id, index);
  for (auto& [id, date] : was.dates) built->SetDateTime(id, date);
  for (auto& [id, colour] : was.swatches) built->SetSwatch(id, colour);
  for (auto& [id, on] : was.enabled) built->Enable(id, on);
  m_built = std::move(built);
  m_pending.reset();
  m_panel->InvalidateBestSize();
  // a page built before its book gave it room still has a window's default size: its controls laid
  // out in that would be squeezed below their minimum, which GTK warns of as it allocates them
  wxSize size = m_panel->GetSize();
  size.IncTo(m_panel->GetBestSize());
  if (size != m_panel->GetSize()) m_panel->SetSize(size);
  m_panel->Layout();
  return true;
}

void WxPageControls::Focus(int id) {
  const int index = m_book->FindPage(m_panel);
  if (index != wxNOT_FOUND && m_book->GetSelection() != index) m_book->SetSelection(index);
  Realise();
  m_built->Focus(id);
}

DlgControls* WxPageControls::AddPage(int tabId, const DlgDef& page, const std::wstring& text) {
  Realise();  // a tab control inside a page needs its window
  return m_built->AddPage(tabId, page, text);
}

void WxPageControls::SetCurTab(int tabId, int index) {
  Realise();
  m_built->SetCurTab(tabId, index);
}

void WxPageControls::OnCommands(std::function<void(int id)> handler) {
  m_onCommand = std::move(handler);
  if (m_built) m_built->OnCommands(m_onCommand);
}

bool WxDlgControls::ChooseFolder(const std::wstring& title, std::wstring& path) {
  wxDirDialog chooser(nullptr, title, CWndApp_ChooserFolder(L"folder"), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (chooser.ShowModal() != wxID_OK) return false;
  path = chooser.GetPath().ToStdWstring();
  CWndApp_RememberChooserFolder(L"folder", path);
  return !path.empty();
}

int WxDlgControls::FirstList() const {
  for (const CtlDef& c : m_def.controls)
    if (c.kind == CtlKind::List) return c.id;
  return 0;
}

void WxDlgControls::ListColumns(int id, const std::vector<ListColumn>& columns) {
  auto* l = RowsList(id);
  if (!l) return;
  ListClear(id);
  l->DeleteAllColumns();
  for (std::size_t i = 0; i < columns.size(); ++i)
    l->InsertColumn(static_cast<long>(i), columns[i].title, wxLIST_FORMAT_LEFT, columns[i].width);
}

void WxDlgControls::ListClear(int id) {
  auto* l = RowsList(id);
  if (!l) return;
  m_quiet = true;
  l->rows.clear();
  l->data.clear();
  l->source = nullptr, l->sourceRows = 0;
  // no row stays selected past a refill
  l->SetItemCount(0);
  l->Refresh();
  m_quiet = false;
}

int WxDlgControls::ListAppend(int id, const std::vector<std::wstring>& cells, std::uint64_t data) {
  auto* l = RowsList(id);
  if (!l) return -1;
  l->Own();
  std::vector<wxString> row;
  row.reserve(cells.size());
  for (const std::wstring& c : cells) row.emplace_back(c);
  l->rows.push_back(std::move(row));
  l->data.push_back(data);
  // the control shows as many rows as it is told it has: a fill that asks nothing afterwards must
  // show its rows too (setting the count of a virtual list only marks it for its next paint)
  m_quiet = true;
  l->SetItemCount(static_cast<long>(l->rows.size()));
  m_quiet = false;
  return static_cast<int>(l->rows.size()) - 1;
}

void WxDlgControls::ListRows(int id, int count, std::function<std::wstring(int row, int column)> cells) {
  auto* l = RowsList(id);
  if (!l) return;
  ListClear(id);
  l->source = std::move(cells);
  l->sourceRows = l->source ? std::max(count, 0) : 0;
  m_quiet = true;
  l->SetItemCount(l->sourceRows);
  l->Refresh();
  m_quiet = false;
}

WxRowsList* WxDlgControls::RowsList(int id) const { return dynamic_cast<WxRowsList*>(Window(id)); }

int WxDlgControls::ListCount(int id) {
  auto* l = RowsList(id);
  return l ? l->Count() : 0;
}

std::uint64_t WxDlgControls::ListData(int id, int row) {
  auto* l = RowsList(id);
  if (l && l->source) return row >= 0 && row < l->sourceRows ? std::uint64_t(row) : 0;
  return l && row >= 0 && row < int(l->data.size()) ? l->data[row] : 0;
}

std::wstring WxDlgControls::ListCell(int id, int row, int column) {
  auto* l = RowsList(id);
  if (l && l->source) return l->SourceCell(row, column);
  if (!l || row < 0 || row >= int(l->rows.size()) || column < 0 || column >= int(l->rows[row].size())) return {};
  return l->rows[row][column].ToStdWstring();
}

void WxDlgControls::ListSelect(int id, int row) {
  auto* l = RowsList(id);
  if (!l || row < 0 || row >= l->Count()) return;
  m_quiet = true;
  l->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  l->EnsureVisible(row);
  m_quiet = false;
}

void WxDlgControls::ListSwap(int id, int a, int b) {
  auto* l = RowsList(id);
  const int n = l ? l->Count() : 0;
  if (!l || a < 0 || b < 0 || a >= n || b >= n || a == b) return;
  l->Own();
  std::swap(l->rows[a], l->rows[b]);
  std::swap(l->data[a], l->data[b]);
  m_quiet = true;
  const long sa = l->GetItemState(a, wxLIST_STATE_SELECTED), sb = l->GetItemState(b, wxLIST_STATE_SELECTED);
  l->SetItemState(a, sb, wxLIST_STATE_SELECTED);
  l->SetItemState(b, sa, wxLIST_STATE_SELECTED);
  m_quiet = false;
  l->RefreshItems(std::min(a, b), std::max(a, b));
}

void WxDlgControls::SetSwatch(int id, std::uint32_t colour) {
  wxWindow* w = Window(id);
  if (!w) return;
  w->SetBackgroundColour(wxColour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
  w->Refresh();
}

// ---- the dialog ----------------------------------------------------------------------------------

TavrinDlgView::TavrinDlgView(wxWindow* parent, TavrinDlg& model, Asker& asker)
    : wxDialog(parent, model.Def().idd, model.Def().caption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_model(model),
      m_controls(this, model.Def()) {
  SetSizer(m_controls.Build());
  m_controls.onEdit = [this](int) { m_model.OnEdtChanged(); };
  m_controls.OnCommands([this](int id) { m_model.OnCommand(id); });
  m_controls.onListSelect = [this](int id, int row) { m_model.OnListSelected(id, row); };
  Bind(wxEVT_CONTEXT_MENU, &TavrinDlgView::OnContextMenu, this);
  Bind(wxEVT_BUTTON, &TavrinDlgView::OnButton, this, wxID_OK);
  Bind(wxEVT_BUTTON, &TavrinDlgView::OnButton, this, wxID_CANCEL);
  if (model.Def().keys != DlgKeys::ClassLibrary) Bind(wxEVT_CHAR_HOOK, &TavrinDlgView::OnCharHook, this);
  if (auto* ok = FindWindow(wxID_OK)) static_cast<wxButton*>(ok)->SetDefault();
  m_model.Attach(m_controls, asker);
  m_model.BindView(this);
  m_model.OnInitDialog();
  m_controls.RealiseShownPages();
  // sets the minimum and the size from one fitting pass: a Fit() after it would run the whole
  // best-size pass (every page of a tab host) again for the same size
  GetSizer()->SetSizeHints(this);
  FitToScreen();
  CentreOnParent();
}

void TavrinDlgView::FitToScreen() {
  const int screen = wxDisplay::GetFromWindow(GetParent() ? GetParent() : this);
  const wxRect area = wxDisplay(screen == wxNOT_FOUND ? 0u : static_cast<unsigned>(screen)).GetClientArea();
  // the window manager's title bar and borders take their share of the screen too
  const wxSize room(area.width - 16, area.height - 48);
  const wxSize need = GetSize();
  if (need.y <= room.y && need.x <= room.x) return;
  wxSizer* body = GetSizer();
  wxSizer* buttons = m_controls.ClosingButtons();
  if (buttons) body->Detach(buttons);
  // every control but OK and Cancel, which stay in sight below the scrolled part, on one page that
  // the scrolled window moves: GTK's scrolling shifts each child of the scrolled window and refuses
  // (with a critical) to place a hidden one. A window moved into a shown parent is hidden until the
  // next idle time, so the page is made where it stays and is hidden while the controls move in.
  auto* scroll = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxVSCROLL | wxHSCROLL | wxTAB_TRAVERSAL | wxBORDER_NONE);
  auto* page = new wxPanel(scroll);
  page->Hide();
  const wxWindowList children = GetChildren();
  for (wxWindow* child : children)
    if (child != scroll && !child->IsTopLevel() && !(buttons && buttons->GetItem(child, true))) child->Reparent(page);
  page->Show();
  page->SetSizer(body);
  auto* inside = new wxBoxSizer(wxVERTICAL);
  inside->Add(page, 1, wxEXPAND);
  scroll->SetSizer(inside);
  auto* top = new wxBoxSizer(wxVERTICAL);
  SetSizer(top, false);
  top->Add(scroll, 1, wxEXPAND);
  if (buttons) top->Add(buttons, 0, wxEXPAND | wxALL, 8);
  const int bar = std::max(16, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this));
  const wxSize content = body->GetMinSize();
  scroll->SetScrollRate(10, 10);
  scroll->SetMinSize(wxSize(std::min(content.x + bar, room.x), std::min(content.y, 160)));
  const wxSize size(std::min(need.x + bar, room.x), std::min(need.y, room.y));
  SetMinSize(wxSize(std::min(size.x, 320), std::min(size.y, 240)));
  SetSize(size);
  Layout();
  scroll->FitInside();
}

TavrinDlgView::~TavrinDlgView() {
  m_model.BindView(nullptr);
  m_model.Detach();
}

void TavrinDlgView::OnButton(wxCommandEvent& e) {
  // the code is kept also when the view runs modeless (EndDialog only hides it then)
  if (e.GetId() == wxID_OK) {
    if (!m_model.OnOK()) return;
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
    return;
  }
  SetReturnCode(wxID_CANCEL);
  EndDialog(wxID_CANCEL);
}

void TavrinDlgView::OnContextMenu(wxContextMenuEvent& e) {
  const wxPoint at = e.GetPosition();
  const bool keyboard = at == wxDefaultPosition;
  int row = -1;
  if (auto* list = dynamic_cast<wxListCtrl*>(m_controls.Window(m_controls.FirstList())); list && !keyboard) {
    // tested against the rows' rectangles, which are in the control's own coordinates on every
    // port (the generic control's hit test is not: it leaves out the header)
    const wxPoint p = list->ScreenToClient(at);
    const long top = std::max(0L, list->GetTopItem());
    const long end = std::min<long>(list->GetItemCount(), top + list->GetCountPerPage() + 2);
    for (long i = top; i < end && row < 0; ++i) {
      wxRect r;
      if (list->GetItemRect(i, r) && r.Contains(p)) row = static_cast<int>(i);
    }
  }
  const std::vector<MenuEntry> entries = m_model.OnContextMenu(row, keyboard);
  if (entries.empty()) {
    e.Skip();
    return;
  }
  // menu ids of the table pass the toolkit's limit for menu items: the items are numbered apart
  wxMenu menu;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& m = entries[i];
    if (m.id == 0) {
      menu.AppendSeparator();
      continue;
    }
    const int wxId = wxID_HIGHEST + 1 + static_cast<int>(i);
    menu.Append(wxId, m.text);
    menu.Enable(wxId, m_model.MenuEnabled(m.id));
  }
  const wxPoint local = ScreenToClient(at);
  const int chosen = showMenu ? showMenu(menu, local) : GetPopupMenuSelectionFromUser(menu, local);
  const int index = chosen - wxID_HIGHEST - 1;
  if (index >= 0 && index < static_cast<int>(entries.size()) && entries[index].id != 0)
    m_model.OnCommand(entries[index].id);
}

void TavrinDlgView::OnCharHook(wxKeyEvent& e) {
  int code = e.GetKeyCode();
  if (code == WXK_NUMPAD_ENTER) code = WXK_RETURN;
  if (m_model.Def().keys == DlgKeys::DialogOnly) {
    if (!dlgframe::SwallowsKeyAt(DlgKeys::DialogOnly, code, wxWindow::FindFocus() == this)) e.Skip();
    return;
  }
  if (code == WXK_RETURN && m_model.Def().keys == DlgKeys::Frame) m_model.OnReturn();
  // swallowed here, neither the default button nor the dialog's Escape handling sees them
  if (dlgframe::SwallowsKey(DlgKeys::Frame, code)) return;
  e.Skip();
}

int TavrinDlg::DoModal(wxWindow* parent) {
  std::unique_ptr<TavrinDlgView> view;
  try {
    view = std::make_unique<TavrinDlgView>(parent, *this, MessageBoxAsker());
  } catch (...) {
    return -1;
  }
  const int r = view->ShowModal();
  return r == wxID_OK ? dlgframe::kIdOk : dlgframe::kIdCancel;
}
