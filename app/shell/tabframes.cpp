#include "app/shell/tabframes.h"

#include <wx/aui/auibook.h>
#include <wx/docview.h>

#include "app/shell/activetabs.h"
#include "app/shell/commands.h"
#include "app/shell/opentabs.h"
#include "app/shell/tavrinwx.h"
#include "app/shell/wsdocument.h"
#include "uicontrols/props/zypropertieswnd.h"

CChildFrame::CChildFrame(wxAuiNotebook* book, const wxString& caption)
    : wxPanel(book, wxID_ANY), m_book(book), m_sizer(new wxBoxSizer(wxVERTICAL)) {
  m_client = new wxPanel(this, wxID_ANY);
  m_client->SetSizer(new wxBoxSizer(wxVERTICAL));
  m_sizer->Add(m_client, 1, wxEXPAND);
  SetSizer(m_sizer);
  // Printing needs a print preview, which tabs do not have.
  Bind(wxEVT_MENU, [](wxCommandEvent&) {}, shellcmd::ID_FILE_PRINT, shellcmd::ID_FILE_PRINT_PREVIEW);
  cmdreg::HandleWith(&HandleDocumentRows);
  book->AddPage(this, caption, true);
}

CChildFrame::~CChildFrame() { activetabs::TabClosed(m_view); }

void ShowTabView(wxView* view) {
  // the properties pane shows the previous tab's object: it goes when another tab comes up
  if (activetabs::PageChanged(view) && view && CZypropertiesWnd::GetDefaultWnd()) CZypropertiesWnd::EmptyDefaultWnd();
  if (view) view->Activate(true);
}

void CChildFrame::ActivateTab() {
  const int i = m_book->GetPageIndex(this);
  if (i == wxNOT_FOUND) return;
  if (m_book->GetSelection() != i) {
    m_book->SetSelection(static_cast<size_t>(i));  // the page change activates the view
    return;
  }
  // a page selected as it was added changed before its view was attached: nothing activated it
  wxDocManager* docs = wxDocManager::GetDocumentManager();
  if (m_view && docs && (docs->GetCurrentView() != m_view || activetabs::Current() != m_view)) ShowTabView(m_view);
}

bool CChildFrame::CloseTab() {
  if (!MayClose()) return false;
  if (wxView* view = m_view) {
    if (!view->Close(false)) return false;
    activetabs::TabClosed(view);
    m_view = nullptr;
    view->SetFrame(nullptr);
    delete view;  // the document goes with its last view
  }
  const int i = m_book->GetPageIndex(this);
  if (i != wxNOT_FOUND) m_book->RemovePage(static_cast<size_t>(i));
  Destroy();
  return true;
}

void CChildFrame::ViewGone(wxView* view) {
  activetabs::TabClosed(view);
  if (!view || m_view != view) return;  // CloseTab is taking the tab down itself
  m_view = nullptr;
  const int i = m_book->GetPageIndex(this);
  if (i != wxNOT_FOUND) m_book->RemovePage(static_cast<size_t>(i));
  Destroy();
}

namespace {
// The toolkit's status bar paints a new text at once, waiting for the display: during an automatic
// scan, whose slices each change all three fields, that took a quarter of the run. Here a new text
// only marks its field, which paints with the rest of the window when the loop is next idle.
class CDeferredStatusBar : public wxStatusBar {
 public:
  using wxStatusBar::wxStatusBar;

 protected:
  void DoUpdateStatusText(int field) override {
    wxRect rect;
    if (GetFieldRect(field, rect)) RefreshRect(rect);
  }
};
}  // namespace

CChildFrameScan::CChildFrameScan(wxAuiNotebook* book, const wxString& caption) : CChildFrame(book, caption) {
  m_status = new CDeferredStatusBar(this, wxID_ANY, wxSTB_SIZEGRIP | wxSTB_SHOW_TIPS | wxSTB_ELLIPSIZE_END);
  m_status->SetFieldsCount(3);
  const int widths[] = {-1, 90, 90};
  m_status->SetStatusWidths(3, widths);
  m_sizer->Add(m_status, 0, wxEXPAND);
  Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
    e.Skip();
    UpdateStatus();
  });
}

void CChildFrameScan::UpdateStatus() {
  if (!m_source) return;
  const childframe::ScanStatus s = childframe::ScanStatusTexts(*m_source);
  const wxString texts[] = {wxString(s.text), wxString(s.selected), wxString(s.scanned)};
  for (int i = 0; i < 3; ++i)
    if (m_status->GetStatusText(i) != texts[i]) m_status->SetStatusText(texts[i], i);
}

CChildFrameScript::CChildFrameScript(wxAuiNotebook* book, const wxString& caption) : CChildFrame(book, caption) {
  m_status = new wxStatusBar(this, wxID_ANY, wxSTB_SIZEGRIP);
  m_status->SetFieldsCount(3);
  const int widths[] = {-1, 70, 70};
  m_status->SetStatusWidths(3, widths);
  m_sizer->Add(m_status, 0, wxEXPAND);
  Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
    e.Skip();
    UpdateStatus();
  });
}

void CChildFrameScript::UpdateStatus() {
  if (!m_source) return;
  const auto [line, column] = childframe::ScriptStatusTexts(*m_source);
  if (m_status->GetStatusText(1) != wxString(line)) m_status->SetStatusText(wxString(line), 1);
  if (m_status->GetStatusText(2) != wxString(column)) m_status->SetStatusText(wxString(column), 2);
}

std::vector<ITabView*> AllTabViews() {
  std::vector<ITabView*> out;
  wxDocManager* docs = wxDocManager::GetDocumentManager();
  if (!docs) return out;
  for (wxDocTemplate* t : docs->GetTemplatesVector())
    for (wxDocument* d : docs->GetDocumentsVector()) {
      if (d->GetDocumentTemplate() != t) continue;
      for (wxView* v : d->GetViewsVector())
        if (auto* tv = dynamic_cast<ITabView*>(v)) out.push_back(tv);
    }
  return out;
}

CChildFrame* ChildFrameOf(wxView* view) { return view ? dynamic_cast<CChildFrame*>(view->GetFrame()) : nullptr; }

void OpenDocTemplate(wxDocTemplate* templ, const std::wstring& path, WorkspaceDocument* workspace) {
  if (!templ) return;
  // not added to the recent list: only workspaces go there
  wxDocument* doc = templ->CreateDocument(wxString(path), wxDOC_SILENT);
  if (!doc) return;
  if (auto* tab = dynamic_cast<WorkspaceTab*>(doc); tab && workspace && workspace->store) tab->SetWorkspace(*workspace);
  if (!doc->OnOpenDocument(wxString(path))) {
    doc->DeleteAllViews();  // the document goes with its views: no tab is left
    return;
  }
  doc->Modify(false);
  doc->UpdateAllViews();
  if (auto* v = dynamic_cast<ITabView*>(doc->GetFirstView())) v->ActivateTab();
}

void HandleDocumentRows() {
  using namespace shellcmd;
  using cmdreg::State;
  // Save and Save As run on the document of the tab shown. One with no file of its own is a part
  // of the workspace: its Save saves the workspace, its Save As the workspace under a new name. One
  // with a file of its own (the script's) saves that file on both, its Save named after it and
  // enabled while it has changes.
  static constexpr auto shownDocument = []() -> wxDocument* {
    wxView* view = activetabs::Current();
    return view ? view->GetDocument() : nullptr;
  };
  static constexpr auto ownFile = [](wxDocument& d) {
    auto* tab = dynamic_cast<WorkspaceTab*>(&d);
    return tab && tab->HasOwnFile();
  };
  static constexpr auto workspacePart = [](wxDocument& d) { return dynamic_cast<WorkspaceTab*>(&d) != nullptr; };
  static constexpr auto theApp = [] { return dynamic_cast<VanteloApp*>(wxTheApp); };
  auto document = [](UINT id, void (*run)(wxDocument&, UINT), void (*state)(wxDocument&, UINT, State&)) {
    cmdreg::Handle(cmdreg::Scope::Document, id, cmdreg::Handler::Of<wxDocument>(shownDocument, run, state));
  };
  document(
      ID_FILE_SAVE,
      [](wxDocument& d, UINT) {
        if (ownFile(d)) d.Save();
        else if (VanteloApp* a = theApp(); a && workspacePart(d)) CTavrinApp::OnFileSaveWorkspace(*a);
      },
      [](wxDocument& d, UINT, State& s) {
        if (ownFile(d)) {
          s.enabled = d.IsModified();
          s.text = L"&Save " + d.GetTitle().ToStdWstring();
          return;
        }
        s.enabled = theApp() && workspacePart(d) && CTavrinApp::m_workspace.IsModified();
      });
  document(
      ID_FILE_SAVE_AS,
      [](wxDocument& d, UINT) {
        if (ownFile(d)) d.Save();
        else if (VanteloApp* a = theApp(); a && workspacePart(d)) a->SaveWorkspaceAs();
      },
      [](wxDocument& d, UINT, State& s) { s.enabled = ownFile(d) || (theApp() && workspacePart(d)); });
}
