// The wizard's window: a dialog with the picture on the left, the five pages on one placeholder
// and Prev, Next and Cancel below. It follows the frame model after every status update; the
// pages' check boxes and edits exchange their values with the page models.
#include <array>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "uihelpers/ctrlhelpers.h"
#include "wizard/TavrinWizard.h"

namespace {

// Create builds a WizardWindow and runs Init, which initialises the model first, then makes the
// pages from its page models and loads their values. From then on a press of Prev or Next saves
// the controls and calls the model, and the model's onStatus callback leads to Follow, which reads
// page, buttons, texts and steps back from the model. The window decides none of these itself.
// Controls are tied to the page models by raw pointers, and the models reach the controls through
// callbacks, so the model's destructor clears the callbacks before it destroys the window.
constexpr int kPrev = 1001, kNext = 1002;

// Check boxes and edits bound to page values.
struct Bindings {
  // The pointers go straight into the page models, so the bound values must stay at the same
  // address for as long as Exchange can run.
  std::vector<std::pair<wxCheckBox*, int*>> boxes;
  std::vector<std::pair<wxTextCtrl*, std::wstring*>> edits;
  // With save true the controls are written to the model, with false the model to the controls. A
  // save overwrites every bound value, the fixed destinations included: a destination changed in
  // the model must be loaded into its edit before the next save, or the old text comes back.
  void Exchange(bool save) {
    for (auto& [box, value] : boxes) {
      // A box is stored as exactly 1 or 0, while on loading any nonzero value ticks it.
      if (save)
        *value = box->GetValue() ? 1 : 0;
      else
        box->SetValue(*value != 0);
    }
    for (auto& [edit, value] : edits) {
      if (save)
        *value = edit->GetValue().ToStdWstring();
      else
        edit->ChangeValue(*value);
    }
  }
};

class WizardWindow;

// One page: a panel with its group box, rows of box plus destination, and the notes.
class PagePanel : public wxPanel {
 public:
  // Rows are stacked in the group box in the order of the calls to Box, Edit and Notes, so the
  // order in MakePages is the order on screen.
  PagePanel(wxWindow* parent, const wxString& group) : wxPanel(parent, wxID_ANY) {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    m_box = new wxStaticBoxSizer(wxVERTICAL, this, group);
    outer->Add(m_box, 1, wxEXPAND | wxALL, 6);
    SetSizer(outer);
  }
  // The control is a child of the static box, not of the panel itself. A search by id from the
  // panel still finds it, because FindWindow descends through the children.
  wxCheckBox* Box(int id, const wxString& text, int* value) {
    auto* b = new wxCheckBox(m_box->GetStaticBox(), id, text);
    m_box->Add(b, 0, wxLEFT | wxTOP, 6);
    bind.boxes.emplace_back(b, value);
    return b;
  }
  // The edit starts empty and gets its text from the first Exchange(false). Being disabled does
  // not take it out of the exchange.
  wxTextCtrl* Edit(int id, std::wstring* value) {
    auto* e = new wxTextCtrl(m_box->GetStaticBox(), id, wxEmptyString, wxDefaultPosition, wxSize(560, -1));
    e->Disable();  // destinations are fixed; they are shown, never typed into
    m_box->Add(e, 0, wxLEFT | wxBOTTOM, 24);
    bind.edits.emplace_back(e, value);
    return e;
  }
  void Notes(const wchar_t* text) {
    m_box->AddSpacer(6);
    m_box->Add(new wxStaticText(m_box->GetStaticBox(), wxID_ANY, L"NOTES:"), 0, wxLEFT, 6);
    auto* t = new wxTextCtrl(m_box->GetStaticBox(), wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP | wxBORDER_THEME);
    // The minimum height is nine text lines. Longer notes scroll, and as the notes have the only
    // stretching row of the group, they also take the spare height.
    t->SetMinSize(wxSize(560, t->GetCharHeight() * 9));
    m_box->Add(t, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
  }
  wxStaticBoxSizer* Group() { return m_box; }
  // Public because WizardWindow runs the exchange itself, both for all pages at once and from the
  // page models' callbacks.
  Bindings bind;

 private:
  wxStaticBoxSizer* m_box;
};

// Notes are paragraphs: the box wraps them to its width and scrolls, so none is cut off.
constexpr const wchar_t* kNotes0 =
    L"1. Vantelo is shipped with a small starter sample workspace file that is usually copied to the "
    L"folder shown above by this wizard.\n"
    L"2. Above Workspace contains a small number of charts (OHLCvs, P&Figure) and scanners, within a single "
    L"file.  Workspace files are loaded into memory when opened and may grow to 100MBytes+.\n"
    L"3. As workspace content varies, additional charts and scanners added, consideration should be given "
    L"to renaming the underlying file to prevent accidental over-write by a subsequent wizard run.\n"
    L"4. Workspaces may be shared between multiple Vantelo instances but NOT used concurrently.\n"
    L"5. Whole Workspace instances, independent of attachments, may be exchanged between machines as a "
    L"single file.  Care should be exercised regarding meta-data privacy.";
constexpr const wchar_t* kNotes1 =
    L"1. Vantelo is shipped with a small sample datastore folder with minimal OHLCvs data that is usually "
    L"copied to the folder shown above by this wizard.\n"
    L"2. The copied folder contains numerous data types (OHLCvs, Shades, Events, Timesets) and associated "
    L"meta-data using paged memory files.  These paged Datastore repositories can grow to 1Tbytes+.\n"
    L"3. As datastore content varies, and additional datasets added, consideration should be given to "
    L"renaming the underlying datastore folder to prevent accidental over-write by a subsequent wizard run.\n"
    L"4. Datastore folders may be attached to multiple Workspaces but NOT used concurrently.\n"
    L"5. Datastore instances, independent of Workspace, may be exchanged between machines as a whole "
    L"folder hierarchy.  Care should be exercised regarding meta-data privacy.\n"
    L"6. Refer [File >> Data Store >> Open Data Store...] to attach a datastore to the Workspace by hand.";
constexpr const wchar_t* kNotes2 =
    L"1. Vantelo is shipped with sample portfolio, modelling and scripts-map attachments that are usually "
    L"copied to the folders shown above by this wizard.\n"
    L"2. Portfolio attachment(s) are only necessary for markup of actual private trades.  Modelling "
    L"attachment(s) are only necessary if trade modelling is to be performed.\n"
    L"3. The same Attachments may be attached to multiple Workspaces but NOT used concurrently.\n"
    L"4. Attachments, independent of Workspace, may be exchanged between machines as single files.  Care "
    L"should be exercised regarding meta-data privacy, in particular of portfolio attachments.\n"
    L"5. Refer [File >> Portfolio >> Open Portfolio...], [File >> Modelling >> Open Model...] and "
    L"[File >> Scripts >> Open Scripts Map...] to attach them to the Workspace by hand.";
constexpr const wchar_t* kNotes3 =
    L"1. Vantelo is shipped with several python Advisor, Modelling (*.pya) and Scanning (*.pys) scripts.  "
    L"These scripts are usually copied to the folders shown above by this initial setup wizard.\n"
    L"2. Should you vary script content, consideration should be given to renaming or copy-pasting the "
    L"script to prevent accidental over-write by a subsequent wizard run.\n"
    L"3. Script repositories or folders may be mapped directly into the Vantelo environment via the "
    L"ScriptsMap.Kelmpsm attachment.  Such attachments are usually specific to local environments.\n"
    L"4. Python scripts, independent of scripts map, may be exchanged between machines as text files.  "
    L"However, care should be taken when accepting such scripts with respect to python related security "
    L"issues.\n"
    L"5. Refer [File >> Scripts >> Open Scripts Map...] to attach a Python ScriptsMap to the Workspace by hand.";

// Follow picks one of these three pairs of caption and hint from the install result. The ready
// pair is also what the step page is built with.
constexpr const wchar_t* kReadyCaption = L"Ready to Install";
constexpr const wchar_t* kReadyHint =
    L"Click {Install} to continue with the setup, or click {<<Prev} if you wish to review or change any settings.";
constexpr const wchar_t* kDoneCaption = L"Installation Complete";
constexpr const wchar_t* kDoneHint =
    L"The samples were copied and attached as listed below. Click {Close} to start working with them.";
constexpr const wchar_t* kFailedCaption = L"Installation Incomplete";
constexpr const wchar_t* kFailedHint =
    L"Some steps failed: they are marked (FAILED) below, and the Output pane tells why. Click {Close} to go on "
    L"with what was installed.";

// The picture beside the pages: drawn, so the library carries no image file.
wxBitmap WizardPicture(const wxSize& size) {
  // The background is a vertical gradient of one line per row. At a height of 170 the shade runs
  // from 40 in row 0 to 40 + 119 = 159 in row 169, so blue goes from 130 to 249. The shade stays
  // below 160 at any height, which keeps the colour parts under 255.
  wxBitmap bmp(size);
  wxMemoryDC dc(bmp);
  for (int y = 0; y < size.y; ++y) {
    const int shade = 40 + 120 * y / std::max(1, size.y);
    dc.SetPen(wxPen(wxColour(20, 60 + shade / 2, 90 + shade)));
    dc.DrawLine(0, y, size.x, y);
  }
  dc.SetPen(wxPen(wxColour(240, 200, 60), 3));
  // The points scale with the size: 80 by 170 gives (8,140), (26,85), (40,113) and (72,34), a line
  // that climbs, dips and climbs higher.
  const wxPoint rise[] = {{8, size.y - 30}, {size.x / 3, size.y / 2}, {size.x / 2, size.y * 2 / 3},
                          {size.x - 8, size.y / 5}};
  dc.DrawLines(4, rise);
  dc.SetTextForeground(*wxWHITE);
  dc.SetFont(wxFontInfo(18).Bold());
  dc.DrawText(L"V", 10, 8);
  // The bitmap must be released from the DC before it is handed on, as a bitmap still selected
  // into a memory DC may not be usable elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bmp;
}

class WizardWindow : public wxDialog {
 public:
  WizardWindow(QVStartupWizardDlg& model, wxWindow* parent)
      : wxDialog(parent, wxID_ANY, QVStartupWizardDlg::kTemplateCaption, wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
        m_model(model) {
    CDialog_SetIconFromApp(*this);
    Bind(wxEVT_CHAR_HOOK, &WizardWindow::OnCharHook, this);
    // Closing by the title bar takes the same way as Cancel. The event is not skipped, so the
    // default close handling does not run and the window object lives on until the model destroys
    // it.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { End(); });
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->AddSpacer(90);
    left->Add(new wxStaticBitmap(this, 1016, WizardPicture(wxSize(80, 170))), 0, wxLEFT | wxRIGHT, 30);
    top->Add(left, 0);
    m_holder = new wxBoxSizer(wxVERTICAL);
    top->Add(m_holder, 1, wxEXPAND | wxALL, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    m_prev = new wxButton(this, kPrev, L"<< Prev");
    m_next = new wxButton(this, kNext, L"Next >>");
    m_cancel = new wxButton(this, wxID_CANCEL, L"Cancel");
    buttons->Add(m_prev, 0, wxRIGHT, 6);
    buttons->Add(m_next, 0, wxRIGHT, 6);
    buttons->Add(m_cancel, 0);
    buttons->AddStretchSpacer();
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 1, wxEXPAND);
    all->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(all);
    m_prev->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Navigate(false); });
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Navigate(true); });
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { End(); });
    // With no escape or affirmative id the dialog's built-in handling ties neither Esc nor an OK
    // button to closing it, though the Cancel button carries wxID_CANCEL.
    SetEscapeId(wxID_NONE);
    SetAffirmativeId(wxID_NONE);
  }

  // The model's initialisation, then the pages over its page models. False: the set-up check
  // failed (the window closes itself).
  bool Init() {
    // Set before OnInitDialog, so the model may report during its initialisation. Such early
    // reports do nothing, because Follow returns while there are no pages; the Follow call further
    // down catches up with them.
    m_model.onStatus = [this] { Follow(); };
    // Busy cursors are counted by wxWidgets, so each call with true needs a matching one with
    // false, or the wait cursor stays.
    m_model.waitCursor = [](bool on) {
      if (on)
        wxBeginBusyCursor();
      else
        wxEndBusyCursor();
    };
    // the pages are made before the model's first status update so it can exchange with them
    const bool ok = m_model.OnInitDialog();
    if (!ok || !m_model.StepsPage()) {
      // The end is put off to the event loop because DoModal shows the window only after Init has
      // returned. Called directly, End would find no modal loop, merely hide the window, and
      // ShowModal would then show it again.
      CallAfter([this] { End(); });
      return false;
    }
    MakePages();
    // the placeholder takes the largest page, so no page is cut when it is shown
    wxSize most;
    // IncTo grows width and height separately: pages of 600 by 400 and 650 by 380 would give 650
    // by 400. The pages are hidden at this point, but their best size can still be asked for.
    for (wxWindow* w : {static_cast<wxWindow*>(m_pages[0]), static_cast<wxWindow*>(m_pages[1]),
                        static_cast<wxWindow*>(m_pages[2]), static_cast<wxWindow*>(m_pages[3]), m_steps})
      most.IncTo(w->GetBestSize());
    m_holder->SetMinSize(most);
    for (PagePanel* p : m_pages)
      if (p) p->bind.Exchange(false);
    Follow();
    Layout();
    Fit();
    CentreOnParent();
    return true;
  }

  // Gives null for the step page (4 and above), for a negative index, and for every index until
  // MakePages has run.
  PagePanel* PageWindow(int i) const { return i >= 0 && i < 4 ? m_pages[i] : nullptr; }
  wxListCtrl* StepList() const { return m_list; }

 private:
  // All pages are saved, not just the visible one, before the model moves, so its decisions rest
  // on what the controls show. Nothing is redrawn here: the window changes when the model calls
  // onStatus.
  void Navigate(bool forward) {
    for (PagePanel* p : m_pages)
      if (p) p->bind.Exchange(true);
    if (forward)
      m_model.OnBtnClickedNext();
    else
      m_model.OnBtnClickedPrev();
  }

  // EndModal is only allowed while a modal loop runs, so a window shown in another way is hidden
  // instead. The wxID_CANCEL code has no effect on DoModal's result.
  void End() {
    if (IsModal())
      EndModal(wxID_CANCEL);
    else
      Hide();
  }

  void OnCharHook(wxKeyEvent& e) {
    // A key that is not skipped is used up here, so Enter does not press a button and Esc does not
    // cancel. All other keys must be skipped or they would never reach the controls.
    const int code = e.GetKeyCode();
    // neither key ends the wizard, on any page
    if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER || code == WXK_ESCAPE) return;
    e.Skip();
  }

  // Runs once, after the model has been initialised, since it takes references to the page models.
  // Controls come first, then the callbacks that use them, then the click handlers, and last the
  // first pass over the control states, which needs the callbacks in place.
  void MakePages() {
    QVStartupWizard0Dlg& p0 = *m_model.WorkspacePage();
    QVStartupWizard1Dlg& p1 = *m_model.DatastorePage();
    QVStartupWizard2Dlg& p2 = *m_model.AttachmentsPage();
    QVStartupWizard3Dlg& p3 = *m_model.ScriptsPage();

    auto* w0 = new PagePanel(this, L"SampleWorkspace.Kelmws");
    w0->Box(1024, L"Copy SampleWorkspace.Kelmws to:", &p0.m_bCopy);
    w0->Edit(1027, &p0.m_strDest);
    w0->Notes(kNotes0);

    auto* w1 = new PagePanel(this, L"SampleDatastore.Kelmqvs");
    wxCheckBox* copy1 = w1->Box(1013, L"Copy SampleDatastore.Kelmqvs to:", &p1.m_bCopy);
    w1->Edit(1015, &p1.m_strDest);
    wxCheckBox* attach1 = w1->Box(1022, L"Attach to SampleWorkspace.Kelmws:", &p1.m_bAttach);
    w1->Notes(kNotes1);

    auto* w2 = new PagePanel(this, L"SamplePortfolio, Modelling and Python ScriptsMap Attachments");
    // The three arrays and the model's arrays share one index. For i = 1 the copy box is 1031, its
    // edit 1032 and its attach box 1025, bound to m_bCopy[1], m_strDest[1] and m_bAttach[1].
    const int copyIds[3] = {1029, 1031, 1033}, editIds[3] = {1030, 1032, 1034}, attachIds[3] = {1023, 1025, 1026};
    const wchar_t* copyTexts[3] = {L"Copy SamplePortfolio.Kelmpfo Attachment to:",
                                   L"Copy SampleModelling.Kelmpmo Attachment to:", L"Copy SampleScriptsMap.Kelmpsm to:"};
    wxCheckBox* attach2[3];
    wxCheckBox* copy2[3];
    for (int i = 0; i < 3; ++i) {
      copy2[i] = w2->Box(copyIds[i], copyTexts[i], &p2.m_bCopy[i]);
      w2->Edit(editIds[i], &p2.m_strDest[i]);
      attach2[i] = w2->Box(attachIds[i], L"Attach to SampleWorkspace:", &p2.m_bAttach[i]);
    }
    w2->Notes(kNotes2);

    auto* w3 = new PagePanel(this, L"Python Advisor, Modelling and Scanner script Samples");
    using P3 = QVStartupWizard3Dlg;
    wxCheckBox* box3[3];
    box3[P3::kAdvisor] = w3->Box(1010, L"Copy Python Advisor scripts (*.pya) to:", &p3.m_bBox[P3::kAdvisor]);
    w3->Edit(1011, &p3.m_strDest[P3::kAdvisor]);
    // 1031 and 1032 also occur on the attachments page, so ids are unique only within a page and a
    // lookup by id has to start at the page's panel, not at the dialog.
    box3[P3::kModelling] = w3->Box(1031, L"Copy Python Modelling scripts (*.pya) to:", &p3.m_bBox[P3::kModelling]);
    w3->Edit(1032, &p3.m_strDest[P3::kModelling]);
    box3[P3::kScanner] = w3->Box(1012, L"Copy Python Scanning scripts (*.pys) to:", &p3.m_bBox[P3::kScanner]);
    w3->Edit(1014, &p3.m_strDest[P3::kScanner]);
    w3->Notes(kNotes3);

    auto* wn = new wxPanel(this, wxID_ANY);
    auto* nsizer = new wxStaticBoxSizer(wxVERTICAL, wn, kReadyCaption);
    m_stepsBox = nsizer->GetStaticBox();
    m_hint = new wxStaticText(m_stepsBox, wxID_ANY, kReadyHint);
    // Static text does not break lines by itself; Wrap inserts the breaks for a width of 620
    // pixels.
    m_hint->Wrap(620);
    nsizer->Add(m_hint, 0, wxALL, 6);
    m_list = new wxListCtrl(nsizer->GetStaticBox(), 1021, wxDefaultPosition, wxSize(640, 330),
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    m_list->InsertColumn(0, QVStartupWizardnDlg::kColumn, wxLIST_FORMAT_LEFT, QVStartupWizardnDlg::kColumnWidth);
    nsizer->Add(m_list, 1, wxEXPAND | wxALL, 6);
    auto* nouter = new wxBoxSizer(wxVERTICAL);
    nouter->Add(nsizer, 1, wxEXPAND | wxALL, 6);
    wn->SetSizer(nouter);

    m_pages = {w0, w1, w2, w3};
    m_steps = wn;
    for (wxWindow* w : {static_cast<wxWindow*>(w0), static_cast<wxWindow*>(w1), static_cast<wxWindow*>(w2),
                        static_cast<wxWindow*>(w3), static_cast<wxWindow*>(wn)}) {
      // The pages share one sizer. It gives hidden windows no room, so the one page that Follow
      // shows fills the whole placeholder.
      m_holder->Add(w, 1, wxEXPAND);
      w->Hide();
    }

    // the page models exchange through their windows
    p0.updateData = [w0](bool save) { w0->bind.Exchange(save); };
    // p1 is itself a reference, so the capture refers to the page model and stays valid after
    // MakePages returns. The attach box is enabled only on loading, when AttachEnabled is asked
    // again.
    p1.updateData = [w1, attach1, &p1](bool save) {
      w1->bind.Exchange(save);
      if (!save) attach1->Enable(p1.AttachEnabled());
    };
    // The local array attach2 is captured by value, so the callback keeps its own copy of the
    // three pointers after MakePages has ended. The same holds for box3 below.
    p2.updateData = [w2, attach2, &p2](bool save) {
      w2->bind.Exchange(save);
      if (!save)
        for (wxCheckBox* b : attach2) b->Enable(p2.AttachEnabled());
    };
    p3.updateData = [w3, box3, &p3](bool save) {
      w3->bind.Exchange(save);
      // Boxes are reached by index 0 to 2 here but were filled through kAdvisor, kModelling and
      // kScanner, so those constants must remain exactly these three values.
      if (!save)
        for (int c = 0; c < 3; ++c) box3[c]->Enable(p3.BoxEnabled(c));
    };

    // clicks: read the controls, apply the control states
    copy1->Bind(wxEVT_CHECKBOX, [&p1](wxCommandEvent&) {
      // The save has to come first: loading first would put the old value back over the user's
      // click. The load then brings the attach box's enabled state in line with the new copy
      // choice.
      p1.UpdateData(true);
      p1.UpdateData(false);
    });
    // the attach box's choice is kept: it decides whether the store is attached
    attach1->Bind(wxEVT_CHECKBOX, [&p1](wxCommandEvent&) { p1.UpdateData(true); });
    for (wxCheckBox* b : copy2)
      b->Bind(wxEVT_CHECKBOX, [&p2](wxCommandEvent&) {
        p2.UpdateData(true);
        p2.UpdateData(false);
      });
    // Saving is enough here, because the loading callback does not have to change other controls
    // after an attach choice.
    for (wxCheckBox* b : attach2) b->Bind(wxEVT_CHECKBOX, [&p2](wxCommandEvent&) { p2.UpdateData(true); });
    for (wxCheckBox* b : box3)
      b->Bind(wxEVT_CHECKBOX, [&p3](wxCommandEvent&) {
        p3.UpdateData(true);
        p3.ApplyControlStates();
      });
    w0->FindWindow(1024)->Bind(wxEVT_CHECKBOX, [&p0](wxCommandEvent&) {
      p0.UpdateData(true);
      p0.UpdateData(false);
    });
    // The pages start with their boxes enabled or disabled to suit the model's initial values,
    // before anything is clicked.
    p1.UpdateData(false);
    p2.UpdateData(false);
    p3.ApplyControlStates();
  }

  // Shows what the model says: the page, the buttons, the caption and the step list.
  void Follow() {
    // Until MakePages fills the array there is nothing to update, and the pointers used below are
    // still null.
    if (m_pages[0] == nullptr) return;
    const int page = m_model.Page();
    for (int i = 0; i < 4; ++i) m_pages[i]->Show(i == page);
    // Pages 0 to 3 have their own panels; every number from 4 up shows the one step page, before
    // and after the install.
    m_steps->Show(page >= 4);
    // a shown page re-applies its control states
    if (page == 1) m_model.DatastorePage()->UpdateData(false);
    if (page == 2) m_model.AttachmentsPage()->UpdateData(false);
    m_prev->Show(m_model.PrevShown());
    m_prev->Enable(m_model.PrevEnabled());
    m_next->Show(m_model.NextShown());
    m_next->SetLabel(m_model.NextText());
    m_cancel->SetLabel(m_model.CancelText());
    SetTitle(m_model.Caption());
    // after the install the page says how it went; before it, what Install will do
    const int installed = m_model.InstallResult();
    const wxString box = installed < 0 ? kReadyCaption : installed ? kDoneCaption : kFailedCaption;
    const wxString hint = installed < 0 ? kReadyHint : installed ? kDoneHint : kFailedHint;
    if (m_stepsBox->GetLabel() != box) m_stepsBox->SetLabel(box);
    if (m_hint->GetLabel() != hint) {
      // A new label comes without line breaks, so it has to be wrapped again each time it is set.
      m_hint->SetLabel(hint);
      m_hint->Wrap(620);
    }
    const auto& rows = m_model.StepsPage()->Rows();
    // The list is rebuilt from scratch on every update; freezing it keeps the emptying and
    // refilling from flickering. Rows keep the model's order, since each goes in at its own index.
    m_list->Freeze();
    m_list->DeleteAllItems();
    for (std::size_t i = 0; i < rows.size(); ++i) m_list->InsertItem(static_cast<long>(i), rows[i]);
    m_list->Thaw();
    // Showing and hiding pages or buttons does not move anything until the sizers run again.
    // Update then paints at once instead of waiting for the event loop, so a status reported in
    // the middle of a longer model call can be seen.
    Layout();
    Update();
  }

  // Held by reference and not owned; it is the model that creates and destroys this window.
  QVStartupWizardDlg& m_model;
  // This sizer and the controls below belong to the window and its sizers, which delete them; they
  // must not be deleted here.
  wxBoxSizer* m_holder;
  wxButton *m_prev, *m_next, *m_cancel;
  // Starts as four nulls, which is how Follow, Navigate and PageWindow know that the pages do not
  // exist yet.
  std::array<PagePanel*, 4> m_pages{};
  wxWindow* m_steps = nullptr;
  wxListCtrl* m_list = nullptr;
  wxStaticBox* m_stepsBox = nullptr;
  wxStaticText* m_hint = nullptr;
};

}  // namespace

// Makes the window once and returns the same one on later calls. The parent is m_parent if set,
// else the application's top window, else none.
wxDialog* QVStartupWizardDlg::Create() {
  if (m_window) return m_window;
  auto* w = new WizardWindow(*this, m_parent ? m_parent : wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  // Stored before Init runs, so the destructor can still destroy the window if Init throws. Init's
  // result is not needed: after a failed check the window is returned all the same and ends itself
  // once its loop runs.
  m_window = w;
  w->Init();
  return w;
}

// Returns -1 if the window could not be made and 2 otherwise, however the user left the wizard;
// the outcome must be read from the model. The window is only hidden afterwards and stays until
// the model is destroyed.
long QVStartupWizardDlg::DoModal() {
  wxDialog* w = nullptr;
  try {
    w = Create();
  } catch (...) {
    return -1;
  }
  if (!w) return -1;
  w->ShowModal();
  return 2;
}

QVStartupWizardDlg::~QVStartupWizardDlg() {
  // The callbacks hold pointers to the window and its controls, so they are dropped before the
  // window goes. Destroy may delete a top-level window only later, from the event loop, and no
  // model code may call into it in the meantime.
  onStatus = nullptr;
  waitCursor = nullptr;
  for (QVStartupWizardPage* p : {static_cast<QVStartupWizardPage*>(m_pPage0.get()),
                                 static_cast<QVStartupWizardPage*>(m_pPage1.get()),
                                 static_cast<QVStartupWizardPage*>(m_pPage2.get()),
                                 static_cast<QVStartupWizardPage*>(m_pPage3.get())})
    if (p) p->updateData = nullptr;
  if (m_window) m_window->Destroy();
}
