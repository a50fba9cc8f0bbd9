// The stock-scanner tab: the document wraps the scan document, the view shows the scanner's legend
// above a virtual result list in a scanner frame of the main window, runs the automatic scan from
// timer 187 and forwards the "Scan" commands, the context menu and dropped ".pys" files to the
// engine (CWSAdvisorScanView of scanview.h).
//
// Threads: the user-interface thread only.
#pragma once
#include <memory>

#include <wx/docview.h>
#include <wx/timer.h>

#include "app/scripting/scanview.h"
#include "app/shell/childframes.h"
#include "app/shell/viewrequests.h"
#include "app/shell/opentabs.h"
#include "uicontrols/props/zypropertieswnd.h"

class CChildFrameScan;
class wxListCtrl;
class wxPanel;

// The scanner's settings live in its workspace item: the document's changes are the workspace's,
// asked about and saved with it.
class CWSAdvisorScanDocWx : public wxDocument, public WorkspaceTab {
 public:
  // "<workspace store>:<position>" of the scanner item.
  bool OnOpenDocument(const wxString& path) override;
  CWSAdvisorScanDoc& Scan() { return m_scan; }
  // The scan document's own flag.
  bool IsModified() const override { return m_scan.IsModified(); }
  void Modify(bool modified) override {
    m_scan.SetModifiedFlag(modified);
    wxDocument::Modify(modified);
  }
  bool OnSaveModified() override { return true; }
  bool Save() override { return m_scan.DoFileSave(); }

  // WorkspaceTab
  void WriteRestart(QevmsgField& workspaceRoot, bool active) override { m_scan.WriteRestart(workspaceRoot, active); }
  bool HasWorkspaceChanges() const override { return IsModified(); }
  void WorkspaceSaved() override { Modify(false); }
  void SetWorkspace(WorkspaceDocument& workspace) override { m_scan.SetWorkspace(workspace); }

 private:
  CWSAdvisorScanDoc m_scan;
  std::uint64_t m_pos = 0;
  wxDECLARE_DYNAMIC_CLASS(CWSAdvisorScanDocWx);
};

class CWSAdvisorScanViewWx : public wxView, public ITabView, public IScanFrameSource, public ScanViewHost {
 public:
  CWSAdvisorScanViewWx();
  ~CWSAdvisorScanViewWx() override;
  bool OnCreate(wxDocument* doc, long flags) override;
  void OnUpdate(wxView* sender, wxObject* hint) override;
  void OnDraw(wxDC*) override {}
  bool OnClose(bool deleteWindow) override;
  void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;

  // ITabView
  TabViewKind TabKind() const override { return TabViewKind::AdvisorScan; }
  bool TabHasDocument() const override { return GetDocument() != nullptr; }
  ZypmsgMgr* TabStore() const override;
  std::int64_t TabItemPos() const override;
  std::int64_t TabWorkspaceItemPos() const override { return TabItemPos(); }
  void ActivateTab() override;
  void CloseTab() override;
  // IScanFrameSource
  unsigned RunFlags() const override { return m_engine ? m_engine->RunState() : 0; }
  void SetRunFlags(unsigned flags) override;
  int SelectedCount() const override { return m_engine ? m_engine->SelectedCount() : 0; }
  int ScannedCount() const override { return m_engine ? m_engine->ScannedCount() : 0; }
  std::wstring StatusText() const override { return m_engine ? m_engine->StatusText() : std::wstring(); }
  // ScanViewHost
  void ScanTableChanged() override;
  void ScanLegendChanged() override;
  void ScanStatusChanged() override;
  void ScanTimer(bool on) override;
  void ScanPostRewind() override;
  void ScanCloseFrame() override;
  bool ScanConfirmScript(QevmsgField& item, const std::wstring& path) override;
  void ScanPostChartItem(std::uint64_t pos) override;
  bool ScanPropertiesShown() override;

  // A command of the "Scan" category or the context menu.
  void RunCommand(unsigned id);
  bool CommandEnabled(unsigned id) const;
  bool CommandChecked(unsigned id) const;
  // The commands the view answers for the frame (the "Scan" page and the context menu).
  static bool IsScanCommand(unsigned id);
  // A data-store folder posted as the scan's data set; the properties shown follow it.
  void SetScanDataset(const std::wstring& folderPath);
  // Gives the scanner tab's rows (the "Scan" page) their handlers: on the scanner shown.
  static void HandleScanRows();
  // Dropped files: the first "*.pys" becomes the script and the scan rewinds.
  bool DropFiles(const std::vector<std::wstring>& files);
  // A dragged store path: a script (516, 518), a store folder (515) or a price data set (513,
  // accepted, changes nothing); false for other formats.
  bool DropStorePath(unsigned format, const std::wstring& path);

  CWSAdvisorScanView* Engine() const { return m_engine.get(); }
  wxListCtrl* List() const;
  CChildFrameScan* Frame() const { return m_frame; }
  static int Count();

 private:
  void OnInitialUpdate();
  void OnTimer(wxTimerEvent&);
  void OnIdle(wxIdleEvent& e);
  // The ribbon's look-back box and date picker show the view's settings.
  void SyncRibbon();
  void OnRefDatePicked();
  void OnLBPeriodsEdited();
  void ConfigureScanner();
  void PostContextCategory();
  void SaveColumnWidths();
  // "Python Scanner" in the default properties window (40425, a click on the list).
  void ShowProperties();
  CChildFrameScan* m_frame = nullptr;
  wxPanel* m_legend = nullptr;
  wxListCtrl* m_list = nullptr;
  wxTimer m_timer;
  bool m_inAutoSlice = false;  // within the automatic run's slice: table and status wait for its end
  std::unique_ptr<CWSAdvisorScanView> m_engine;
  bool m_started = false;
  SafeZypropsConfig m_properties;
  GUID m_propsGuid;
  wxDECLARE_DYNAMIC_CLASS(CWSAdvisorScanViewWx);
};

// Fills the scanner's document template (row 11).
void RegisterScanTemplate();
