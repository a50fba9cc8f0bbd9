/*
 * Builds the import dialogs as one view template, ImportView, over three headless models. Small
 * overloads chosen by model type supply what differs, such as path limits, filters and the OK
 * step, while kShorts drops the controls the shorts import lacks. A user action usually copies the
 * controls into the model, calls one model method and then writes the whole model state back to
 * the controls. The parsed rows are not copied: a virtual list asks the model for the text of the
 * rows it paints. The view keeps only a reference, so the model must be prepared beforehand and
 * outlive it.
 */
#include "dialogs/importui/importdlgs.h"

#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "dialogs/frame/dlgview.h"
#include "dialogs/importui/parsersdlg.h"
#include "uihelpers/apphelpers.h"

namespace importdlg {
namespace {

// Pairs of description and pattern separated by bars, closed by a double bar that WxFilter strips
// before the file dialog sees it.
const wchar_t* const kShortsFilter =
    L"Comma Separated Variable files (*.csv)|*.csv|Text files (*.txt)|*.txt|Vantelo Dataset Import files "
    L"(.Kelm#Dataset)|*.Kelm#Dataset|All files (*.*)|*.*||";

// The list of parsed lines: a virtual report over the model's rows, so a parse of a million lines
// costs nothing here but the rows painted.
class ParseRowsList : public wxListCtrl {
 public:
  ParseRowsList(wxWindow* parent, const ParseListView& rows)
      : wxListCtrl(parent, kList, wxDefaultPosition, wxSize(720, 220),
                   wxLC_REPORT | wxLC_VIRTUAL | wxBORDER_SUNKEN),
        m_rows(rows) {}

  // Columns, grid lines and the row count as the model holds them.
  void Sync() {
    // Compared with the columns last given to the control. The sizes are compared first, so the
    // loop's index stays within both vectors.
    const auto& cols = m_rows.Columns();
    bool same = cols.size() == m_shown.size();
    for (std::size_t i = 0; same && i < cols.size(); ++i)
      same = cols[i].title == m_shown[i].title && cols[i].width == m_shown[i].width;
    if (!same) {
      // Emptied first, so that no row is asked for while the columns are being replaced.
      SetItemCount(0);
      DeleteAllColumns();
      for (std::size_t i = 0; i < cols.size(); ++i)
        InsertColumn(static_cast<long>(i), cols[i].title, wxLIST_FORMAT_LEFT, cols[i].width);
      m_shown = cols;
    }
    const long grid = wxLC_HRULES | wxLC_VRULES;
    // Both rule bits must be set to count as having grid lines; the style is touched only when
    // that differs from the model.
    if (m_rows.HasGridLines() != ((GetWindowStyleFlag() & grid) == grid))
      SetWindowStyleFlag(m_rows.HasGridLines() ? GetWindowStyleFlag() | grid : GetWindowStyleFlag() & ~grid);
    // Set even when the columns are unchanged. A new parse can give the same count with other
    // text, so the Refresh below is needed as well.
    SetItemCount(m_rows.GetItemCount());
    Refresh();
  }

 protected:
  wxString OnGetItemText(long item, long column) const override {
    // The control may still hold an old count when the model already has fewer rows. If a parse
    // goes from 10 rows to 3, a paint asking for row 5 before the next Sync gets an empty text.
    if (item < 0 || column < 0 || item >= m_rows.GetItemCount()) return {};
    return m_rows.GetItemText(static_cast<int>(item), static_cast<int>(column));
  }

 private:
  // The model's own list, not a copy; it has to live as long as this control.
  const ParseListView& m_rows;
  std::vector<ParseListColumn> m_shown;
};

// What the three models answer apart.
const std::wstring& TemplateOf(ImportDialogModel& m) { return m.TemplateText(); }
// These overloads are resolved at compile time from the model's type, so ImportView needs one body
// for all three. Classes derived from ImportDialogModel use that base's overload.
const std::wstring& TemplateOf(CZURezavParseBulkOHLCvModel& m) { return m.TemplateText(); }
const std::wstring& TemplateOf(CZURezavParseBulkShortsModel& m) { return m.Description(); }
QevmsgField& FolderOf(ImportDialogModel& m) { return m.ParserFolder(); }
QevmsgField& FolderOf(CZURezavParseBulkOHLCvModel& m) { return m.ParserFolder(); }
QevmsgField& FolderOf(CZURezavParseBulkShortsModel& m) { return m.FormatFolder(); }
std::wstring ManageTitle(ImportDialogModel& m) { return m.ManageCaption(); }
std::wstring ManageTitle(CZURezavParseBulkOHLCvModel&) { return CZURezavParseBulkOHLCvModel::ManageCaption(); }
std::wstring ManageTitle(CZURezavParseBulkShortsModel&) { return {}; }
const wchar_t* FilterOf(ImportDialogModel& m) { return m.FileFilter(); }
const wchar_t* FilterOf(CZURezavParseBulkOHLCvModel&) { return ImportFlavour_OHLCv().fileFilter; }
const wchar_t* FilterOf(CZURezavParseBulkShortsModel&) { return kShortsFilter; }
// The files the chosen template reads, shown first.
int FilterIndexOf(ImportDialogModel& m) { return ParserFolder_FilterIndex(m.FileFilter(), m.Tag()); }
int FilterIndexOf(CZURezavParseBulkOHLCvModel& m) { return ParserFolder_FilterIndex(FilterOf(m), m.Tag()); }
int FilterIndexOf(CZURezavParseBulkShortsModel& m) { return ParserFolder_FilterIndex(kShortsFilter, m.Format()); }
// The most characters the path box lets the user type.
int PathLimit(ImportDialogModel&) { return 127; }
int PathLimit(CZURezavParseBulkOHLCvModel&) { return 256; }
int PathLimit(CZURezavParseBulkShortsModel&) { return 255; }
// For the single import OK only closes the dialog; both bulk models get their OnOK first.
void OkOf(ImportDialogModel&) {}
void OkOf(CZURezavParseBulkOHLCvModel& m) { m.OnOK(); }
void OkOf(CZURezavParseBulkShortsModel& m) { m.OnOK(); }

// A compile-time flag: under if constexpr the view can call Boxes(), ParseStatus() or SaveStatus()
// without the shorts model having to offer them.
template <class Model>
constexpr bool kShorts = std::is_same_v<Model, CZURezavParseBulkShortsModel>;

// The class library's filter ends with "||"; the toolkit's does not.
wxString WxFilter(const wchar_t* filter) {
  // Strips every closing bar, so "All files (*.*)|*.*||" becomes "All files (*.*)|*.*". A filter
  // of bars alone ends up empty.
  std::wstring f = filter;
  while (!f.empty() && f.back() == L'|') f.pop_back();
  return f;
}

template <class Model>
class ImportView : public wxDialog {
 public:
  ImportView(wxWindow* parent, Model& model)
      : wxDialog(parent, wxID_ANY, model.Caption(), wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
        m_model(model) {
    // The order matters: ToControls writes to controls that Build creates and shows what
    // OnInitDialog has set up. Sizing comes last so that it measures the real texts.
    Build();
    m_model.OnInitDialog();
    ToControls();
    GetSizer()->SetSizeHints(this);
    Fit();
    CentreOnParent();
  }

 private:
  void Build() {
    // The windows made with new belong to the dialog as their parent, and the sizers to the dialog
    // through SetSizer, so nothing here is deleted by hand.
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(3, 4, 6);
    grid->AddGrowableCol(1, 1);
    grid->Add(new wxStaticText(this, wxID_ANY, kShorts<Model> ? "Update filename:" : "Import filename:"), 0,
              wxALIGN_CENTER_VERTICAL);
    m_path = new wxTextCtrl(this, kPath);
    m_path->SetMaxLength(PathLimit(m_model));
    // a typed path is as good as a chosen one
    m_path->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
      // Each edit of the path updates the model and the Parse button only, without rewriting the
      // other controls. The lookup is checked for null because the button is created later in
      // Build.
      FromControls();
      m_model.DoStatusUpdate();
      if (wxWindow* parse = FindWindow(kParse)) parse->Enable(m_model.ParseEnabled());
    });
    grid->Add(m_path, 1, wxEXPAND);
    grid->Add(new wxButton(this, kBrowse, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT));
    grid->Add(new wxStaticText(this, wxID_ANY, kShorts<Model> ? "Update parsing style" : "Import parsing style"), 0,
              wxALIGN_CENTER_VERTICAL);
    m_style = new wxChoice(this, kStyle);
    grid->Add(m_style, 1, wxEXPAND);
    grid->Add(new wxButton(this, kManage, "Manage..."));
    top->Add(grid, 0, wxEXPAND | wxALL, 8);
    m_template = new wxStaticText(this, kTemplate, "", wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    top->Add(m_template, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    if constexpr (!kShorts<Model>) {
      auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, "Synthesized fields");
      const char* names[] = {"Open", "High", "Low", "Close"};
      for (int i = 0; i < 4; ++i) {
        // The ids kOpen to kClose must stay consecutive and in this order, since the same i is
        // also the model's index: i = 2 gives 2033, which is kLow.
        m_boxes[i] = new wxCheckBox(box->GetStaticBox(), kOpen + i, names[i]);
        box->Add(m_boxes[i], 0, wxALL, 4);
        m_boxes[i]->Bind(wxEVT_CHECKBOX, [this, i](wxCommandEvent& e) {
          m_model.OnBnClickedSynthesize(i, e.IsChecked());
          // One click can change the ticks or enabled state of the other boxes, so all are written
          // back.
          ToControls();
        });
      }
      top->Add(box, 0, wxEXPAND | wxALL, 8);
    }
    m_list = new ParseRowsList(this, m_model.List());
    top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* parseRow = new wxBoxSizer(wxHORIZONTAL);
    parseRow->Add(new wxButton(this, kParse, "Parse"), 0, wxRIGHT, 8);
    // Both kinds share the member m_parseCounts but under different ids: the shorts import shows
    // its progress there, the others their parse counts.
    if constexpr (kShorts<Model>) {
      m_parseCounts = new wxStaticText(this, kProgress, "Progress:");
    } else {
      m_parseCounts = new wxStaticText(this, kParseCounts, "");
    }
    parseRow->Add(m_parseCounts, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(parseRow, 0, wxEXPAND | wxALL, 8);

    auto* saveRow = new wxBoxSizer(wxHORIZONTAL);
    saveRow->Add(new wxStaticText(this, wxID_ANY, "Data Period:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    const char* periods[] = {"Yearly", "Monthly", "Daily"};
    for (int i = 0; i < 3; ++i) {
      // Only the first button opens a group, which makes the three exclusive. The index i is both
      // the offset from kYearly and the model's period level: 0 yearly, 1 monthly, 2 daily.
      m_period[i] = new wxRadioButton(this, kYearly + i, periods[i], wxDefaultPosition, wxDefaultSize,
                                      i == 0 ? wxRB_GROUP : 0);
      saveRow->Add(m_period[i], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
      m_period[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) {
        m_model.OnBnClickedRadio(i);
        ToControls();
      });
    }
    saveRow->AddSpacer(12);
    saveRow->Add(new wxButton(this, kSave, "Save"), 0, wxRIGHT, 6);
    m_overwrite = new wxCheckBox(this, kOverwrite, "Overwrite");
    saveRow->Add(m_overwrite, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    if constexpr (!kShorts<Model>) {
      m_saveCounts = new wxStaticText(this, kSaveCounts, "");
      saveRow->Add(m_saveCounts, 1, wxALIGN_CENTER_VERTICAL);
    }
    top->Add(saveRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, "OK"));
    // Cancel has no handler here; wxDialog itself ends the modal loop with wxID_CANCEL.
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);

    // Bound on the dialog by id, which works because button events rise from the button to its
    // parents.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, kBrowse);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnManage(); }, kManage);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Act([&] { m_model.OnBnClickedParse(); }); }, kParse);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Act([&] { m_model.OnBnClickedSave(); }); }, kSave);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      // The model's OK step has to see the current path and overwrite choice, so they are read
      // before it, and the dialog closes only after the step returns.
      FromControls();
      OkOf(m_model);
      EndModal(wxID_OK);
    }, wxID_OK);
    m_style->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
      // Read first, because ToControls afterwards overwrites the path and the Overwrite box with
      // the model's values.
      FromControls();
      m_model.OnCboSelChangeImportFormat(m_style->GetSelection());
      ToControls();
    });
  }

  // Parse and Save: the controls are read first, with a wait cursor.
  template <class F>
  void Act(F step) {
    FromControls();
    {
      // The inner scope restores the cursor before the controls are refreshed, and also when step
      // throws.
      wxBusyCursor wait;
      step();
    }
    ToControls();
  }

  // The Overwrite box has no handler of its own, so its state reaches the model only through here.
  // Call this before a model step that depends on it.
  void FromControls() {
    m_model.SetImportPath(m_path->GetValue().ToStdWstring());
    m_model.SetOverwrite(m_overwrite->GetValue());
  }

  // Writes the whole model state to the controls. The setters used here raise no text, check or
  // radio events, so the handlers that call this are not entered again.
  void ToControls() {
    m_model.DoStatusUpdate();
    // Written only when different, so that the caret stays put while the text is unchanged.
    // ChangeValue, unlike SetValue, sends no wxEVT_TEXT.
    if (m_path->GetValue().ToStdWstring() != m_model.ImportPath()) m_path->ChangeValue(m_model.ImportPath());
    const auto& choices = m_model.Choices();
    // The choice is refilled only when its tags differ from the model's, in number, text or order.
    bool same = static_cast<std::size_t>(m_style->GetCount()) == choices.size();
    for (std::size_t i = 0; same && i < choices.size(); ++i)
      same = m_style->GetString(static_cast<unsigned>(i)).ToStdWstring() == choices[i].tag;
    if (!same) {
      m_style->Clear();
      for (const ParserChoice& c : choices) m_style->Append(c.tag);
    }
    const int sel = m_model.ComboIndex();
    // Checked against the new choices: with three of them, -1 or 3 clears the selection and 0 to 2
    // select.
    m_style->SetSelection(sel >= 0 && sel < static_cast<int>(choices.size()) ? sel : wxNOT_FOUND);
    m_template->SetLabel(TemplateOf(m_model));
    if constexpr (!kShorts<Model>) {
      const SynthesisBoxes& b = m_model.Boxes();
      for (int i = 0; i < 4; ++i) {
        m_boxes[i]->SetValue(b.checked[i]);
        m_boxes[i]->Enable(b.enabled[i]);
      }
      m_parseCounts->SetLabel(m_model.ParseStatus());
      m_saveCounts->SetLabel(m_model.SaveStatus());
    } else {
      m_parseCounts->SetLabel(m_model.Progress());
    }
    const int level = m_model.PeriodLevel();
    // Setting one button clears the other two. A level outside 0 to 2 leaves the buttons as they
    // are.
    if (level >= 0 && level < 3) m_period[level]->SetValue(true);
    m_overwrite->SetValue(m_model.Overwrite());
    // No null check is needed as in the text handler, since Build has created both buttons by now.
    FindWindow(kParse)->Enable(m_model.ParseEnabled());
    FindWindow(kSave)->Enable(m_model.SaveEnabled());
    m_list->Sync();
    SetTitle(m_model.Caption());
  }

  void OnBrowse() {
    FromControls();
    wxFileDialog files(this, "Import File", CWndApp_ChooserFolder(L"import"), wxEmptyString,
                       WxFilter(FilterOf(m_model)), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // Opens on the file type that fits the current template; the user can still pick another.
    files.SetFilterIndex(FilterIndexOf(m_model));
    if (files.ShowModal() != wxID_OK) return;
    CWndApp_RememberChooserFolder(L"import", files.GetPath().ToStdWstring());
    // The path goes to the model first and comes back to the box through ToControls, along with
    // whatever else the model changed for that file.
    m_model.OnFileChosen(files.GetPath().ToStdWstring());
    ToControls();
  }

  void OnManage() {
    FromControls();
    // Taken before the parser list is edited, and handed to the model afterwards so it can deal
    // with the earlier selection.
    const int remembered = m_style->GetSelection();
    QevmsgField& folder = FolderOf(m_model);
    // Without a folder there are no parsers to manage, so the button does nothing.
    if (folder.IsVoid()) return;
    CManageParsersOHLCvDlg manage(folder, this);
    manage.m_title = ManageTitle(m_model);
    // On Cancel the manager has left the folder untouched, as it edits a copy, so nothing needs
    // refreshing.
    if (manage.DoModal() != dlgframe::kIdOk) return;
    m_model.OnManageOK(remembered);
    ToControls();
  }

  Model& m_model;
  wxTextCtrl* m_path = nullptr;
  wxChoice* m_style = nullptr;
  wxStaticText* m_template = nullptr;
  // The boxes and m_saveCounts stay null in the shorts view; code using them belongs under
  // !kShorts.
  wxCheckBox* m_boxes[4] = {};
  ParseRowsList* m_list = nullptr;
  wxStaticText* m_parseCounts = nullptr;
  wxStaticText* m_saveCounts = nullptr;
  wxRadioButton* m_period[3] = {};
  wxCheckBox* m_overwrite = nullptr;
};

// Blocks until the dialog closes. Any result other than wxID_OK counts as Cancel.
template <class Model>
int Run(wxWindow* parent, Model& model) {
  ImportView<Model> view(parent, model);
  return view.ShowModal() == wxID_OK ? dlgframe::kIdOk : dlgframe::kIdCancel;
}

}  // namespace

// ImportView is private to this source, so these overloads are how callers get one. The caller
// keeps the model alive until the returned dialog is gone.
std::unique_ptr<wxDialog> MakeView(wxWindow* parent, ImportDialogModel& model) {
  return std::make_unique<ImportView<ImportDialogModel>>(parent, model);
}
std::unique_ptr<wxDialog> MakeView(wxWindow* parent, CZURezavParseBulkOHLCvModel& model) {
  return std::make_unique<ImportView<CZURezavParseBulkOHLCvModel>>(parent, model);
}
std::unique_ptr<wxDialog> MakeView(wxWindow* parent, CZURezavParseBulkShortsModel& model) {
  return std::make_unique<ImportView<CZURezavParseBulkShortsModel>>(parent, model);
}

int RunModal(wxWindow* parent, ImportDialogModel& model) { return Run(parent, model); }
int RunModal(wxWindow* parent, CZURezavParseBulkOHLCvModel& model) { return Run(parent, model); }
int RunModal(wxWindow* parent, CZURezavParseBulkShortsModel& model) { return Run(parent, model); }

}  // namespace importdlg

int CZURezavParseBulkOHLCvDlg::DoModal(ZypmsgMgr* store) {
  // Prepare comes first because the view's constructor already runs OnInitDialog and shows the
  // result.
  m_model.Prepare(store);
  return importdlg::RunModal(m_parent, m_model);
}

int CZURezavParseBulkOHLCvDlg::DoModal(const std::wstring& path, const std::wstring& tag, ZypmsgMgr* store) {
  m_model.Prepare(store, path, tag);
  return importdlg::RunModal(m_parent, m_model);
}

int CZURezavParseBulkShortsDlg::DoModal(ZypmsgMgr* store) {
  m_model.Prepare(store);
  return importdlg::RunModal(m_parent, m_model);
}

int CZURezavParseBulkShortsDlg::DoModal(const std::wstring& path, const std::wstring& format, ZypmsgMgr* store) {
  // As for the bulk prices, a given path and format are set before the view reads the model.
  m_model.Prepare(store, path, format);
  return importdlg::RunModal(m_parent, m_model);
}
