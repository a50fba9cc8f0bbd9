// The script editor tab: the document binds one script item of an open scripts map and holds the
// file's text; the view is a Python editor in a tab of the main window whose status bar shows the
// caret's line and column.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <wx/docview.h>

#include "app/scripting/advisordoc.h"
#include "app/shell/childframes.h"
#include "app/shell/viewrequests.h"
#include "app/shell/opentabs.h"
#include "halvex/halvex.h"

class wxStyledTextCtrl;
class CChildFrameScript;
namespace plat {
class WxSinkPump;
}

class CWSAdvisorDoc : public wxDocument, public WorkspaceTab {
 public:
  CWSAdvisorDoc();
  // "<store>:<position>": an open scripts map and one of its script items.
  bool OnOpenDocument(const wxString& path) override;
  // WorkspaceTab: the script's entry (title, path, scripts map by name); nothing for an empty
  // script or a closed map.
  void WriteRestart(QevmsgField& workspaceRoot, bool active) override;
  // Writes the first view's text to the script file; a failure keeps the document modified.
  bool OnSaveDocument(const wxString& path) override;
  bool Save() override;
  // The title follows the flag: the item's name, one "*" while modified.
  void Modify(bool modified) override;
  // Save and Save As write the script file (the document's file is the item's).
  bool HasOwnFile() const override { return true; }

  ZypmsgMgr* Store() const { return m_store; }
  std::uint64_t ItemPos() const { return m_pos; }
  const std::wstring& ScriptPath() const { return m_path; }
  const std::wstring& Text() const { return m_text; }
  // Set by the view when it is first shown.
  std::wstring m_restartKind;

  void UpdateTitle();

 private:
  ZypmsgMgr* m_store = nullptr;
  std::uint64_t m_pos = 0;
  QevmsgField m_item;
  std::wstring m_name;
  std::wstring m_path;
  std::wstring m_text;
  advdoc::Encoding m_encoding = advdoc::Encoding::Utf8;  // the file's, kept at save
  wxDECLARE_DYNAMIC_CLASS(CWSAdvisorDoc);
};

class TabViewScriptPython : public wxView, public ITabView, public IScriptFrameSource {
 public:
  TabViewScriptPython();
  ~TabViewScriptPython() override;
  bool OnCreate(wxDocument* doc, long flags) override;
  void OnUpdate(wxView* sender, wxObject* hint) override;
  void OnDraw(wxDC*) override {}
  void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;

  // ITabView
  TabViewKind TabKind() const override { return TabViewKind::ScriptPython; }
  bool TabHasDocument() const override { return GetDocument() != nullptr; }
  ZypmsgMgr* TabStore() const override { return Doc() ? Doc()->Store() : nullptr; }
  std::int64_t TabItemPos() const override { return Doc() ? static_cast<std::int64_t>(Doc()->ItemPos()) : 0; }
  std::int64_t TabWorkspaceItemPos() const override { return -1; }
  void ActivateTab() override;
  void CloseTab() override;
  // IScriptFrameSource
  bool CaretPosition(int& line, int& column) const override;

  CWSAdvisorDoc* Doc() const { return static_cast<CWSAdvisorDoc*>(GetDocument()); }
  wxStyledTextCtrl* Editor() const { return m_editor; }
  std::wstring EditorText() const;
  // Open script tabs in the process.
  static int Count();
  // Gives the script tab's row ("Run LOCAL") its handler: on the editor shown.
  static void HandleScriptRows();

 private:
  void OnInitialUpdate();
  void RefreshCaret();
  // "Run LOCAL" with the editor in front: an advisor script runs on the price chart shown last.
  bool CanRunOnChartBehind() const;
  void RunOnChartBehind();
  CChildFrameScript* m_frame = nullptr;
  wxStyledTextCtrl* m_editor = nullptr;
  int m_line = 0, m_column = 0;
  bool m_started = false;
  wxDECLARE_DYNAMIC_CLASS(TabViewScriptPython);
};

// The editor as the tab shows it: Python lexer and colours, line numbers, spaces for tabs.
void SetupPythonEditor(wxStyledTextCtrl& editor);

// Fills the script editor's document template (row 7).
void RegisterScriptTemplate();
