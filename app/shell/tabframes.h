// The tabs of the main window: each is a page of the frame's notebook holding one view's window,
// always shown whole. The scanner's and the script editor's frames carry a status bar that follows
// their view. The shell reaches every tab view through ITabView.
//
// Threads: the user-interface thread only.
#pragma once
#include <vector>

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include "app/shell/childframes.h"
#include "app/shell/viewrequests.h"

class WorkspaceDocument;

class wxAuiNotebook;
class wxDocTemplate;
class wxView;

class CChildFrame : public wxPanel {
 public:
  CChildFrame(wxAuiNotebook* book, const wxString& caption);
  ~CChildFrame() override;
  void SetView(wxView* view) { m_view = view; }
  wxView* GetView() const { return m_view; }
  // Where the view puts its window (fills the tab).
  wxPanel* ClientArea() const { return m_client; }
  // Brings the tab to the front.
  void ActivateTab();
  // The window's close: the view and its document close, then the tab; false when refused.
  bool CloseTab();
  // The view is being destroyed by its document (Close All, Exit): the tab goes with it.
  void ViewGone(wxView* view);

 protected:
  virtual bool MayClose() { return true; }
  wxAuiNotebook* m_book;
  wxBoxSizer* m_sizer;
  wxPanel* m_client;
  wxView* m_view = nullptr;
};

// The scanner tab: "Sel %i ", "Scan %i " and the scanner's status text; refuses to close while
// the scan runs.
// The notebook shows the tab of view (null: a page without its view yet): it becomes the active
// tab (activetabs.h), then the view is activated.
void ShowTabView(wxView* view);

class CChildFrameScan : public CChildFrame {
 public:
  CChildFrameScan(wxAuiNotebook* book, const wxString& caption);
  void SetSource(IScanFrameSource* source) { m_source = source; }
  void UpdateStatus();
  wxStatusBar* StatusBar() const { return m_status; }

 protected:
  bool MayClose() override { return childframe::ScanFrameMayClose(m_source); }

 private:
  IScanFrameSource* m_source = nullptr;
  wxStatusBar* m_status;
};

// The script editor tab: "Ln %i" and "Col %i" of the caret.
class CChildFrameScript : public CChildFrame {
 public:
  CChildFrameScript(wxAuiNotebook* book, const wxString& caption);
  void SetSource(IScriptFrameSource* source) { m_source = source; }
  void UpdateStatus();
  wxStatusBar* StatusBar() const { return m_status; }

 private:
  IScriptFrameSource* m_source = nullptr;
  wxStatusBar* m_status;
};

// Gives the document rows Save and Save As their handlers, on the document of the tab shown: a
// tab of the workspace saves the workspace, a document with a file of its own (a script) that file.
void HandleDocumentRows();

// Every tab view of the document manager, in template registration order.
std::vector<ITabView*> AllTabViews();
// The tab frame of a view; null when it has none.
CChildFrame* ChildFrameOf(wxView* view);
// Opens the path as a document of the template, visible and not in the recent list; a document
// that fails to open leaves no tab. A document of the workspace's items is handed the workspace
// (null: none is open).
void OpenDocTemplate(wxDocTemplate* templ, const std::wstring& path, WorkspaceDocument* workspace);
