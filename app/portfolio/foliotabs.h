// The list tabs of portfolio and model files: the documents bind one folder of an open portfolio or
// model store through its position ("<store>:<position>", made by the application from an open
// store), and the three views show the folder's contracts or payments in a virtual report list over
// the rows of app/portfolio/foliolists.h. A list refills after an edit made through a dialog on
// its store (on OK), and on F5, Refresh, a filter or reopening the tab; deleting the folder closes
// the tab.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <wx/docview.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include "app/datastore/listheader.h"
#include "app/portfolio/foliocommands.h"
#include "app/portfolio/foliolists.h"
#include "app/shell/viewrequests.h"

class CChildFrame;
namespace plat {
class WxSinkPump;
}

extern int g_nWSFolioTransView, g_nWSFolioDivnsView, g_nWSModelTransView;

class CWSFolioDoc : public wxDocument {
 public:
  bool OnOpenDocument(const wxString& path) override;
  // The title is the folder's name, "*" while modified.
  void Modify(bool modified) override;
  ZypmsgMgr* Store() const { return m_store; }
  std::uint64_t FolderPos() const { return m_pos; }
  QevmsgField& Folder() { return m_folder; }
  void UpdateTitle();

 protected:
  virtual const wchar_t* Module() const { return L"CWSFolioDoc::OnOpenDocument"; }

 private:
  ZypmsgMgr* m_store = nullptr;
  std::uint64_t m_pos = 0;
  QevmsgField m_folder;
  wxDECLARE_DYNAMIC_CLASS(CWSFolioDoc);
};

class CWSModelDoc : public CWSFolioDoc {
 protected:
  const wchar_t* Module() const override { return L"CWSModelDoc::OnOpenDocument"; }
  wxDECLARE_DYNAMIC_CLASS(CWSModelDoc);
};

class CWSFolioListCtrl : public wxListCtrl {
 public:
  CWSFolioListCtrl(wxWindow* parent, const folist::Rows& rows, bool noHeader);
  wxString OnGetItemText(long item, long column) const override;

 private:
  const folist::Rows& m_rows;
};

class CWSFolioListBase : public wxView, public ITabView {
 public:
  ~CWSFolioListBase() override;
  bool OnCreate(wxDocument* doc, long flags) override;
  void OnUpdate(wxView* sender, wxObject* hint) override;
  void OnDraw(wxDC*) override {}
  void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;

  // ITabView
  bool TabHasDocument() const override { return GetDocument() != nullptr; }
  ZypmsgMgr* TabStore() const override;
  std::int64_t TabItemPos() const override;
  std::int64_t TabWorkspaceItemPos() const override { return -1; }
  void ActivateTab() override;
  void CloseTab() override;

  CWSFolioDoc* Doc() const { return static_cast<CWSFolioDoc*>(GetDocument()); }
  const folist::Rows& Rows() const { return m_rows; }
  folist::Filters& Filters() { return m_filters; }
  CWSFolioListCtrl* List() const { return m_list; }
  // The owner-drawn header of the transactions lists; null in the dividends list.
  CListHeader* Header() const { return m_strip ? m_strip->Header() : nullptr; }
  wxWindow* Window() const { return m_window; }
  HWND GetSafeHwnd() const;
  void RefreshContents();
  // The commands: refresh and the four filters.
  void OnCommand(UINT id);
  bool IsChecked(UINT id) const;
  // Whether the list runs the command: once shown, the filters, and its refresh (a dividends list
  // has none).
  bool Takes(UINT id) const;
  static bool IsFilter(UINT id);
  // Gives the transaction lists' rows their handlers: on the list shown.
  static void HandleListRows();
  // 0x80A3: (position, store).
  void OnDeleteTrigger(WPARAM wParam, LPARAM lParam);

 protected:
  CWSFolioListBase(folist::ListKind kind, int* count, UINT refreshId, UINT context);

 private:
  void OnInitialUpdate();
  void SaveWidths();
  void PostContext(int count) const;
  std::wstring Module(const wchar_t* handler) const;

  folist::ListKind m_kind;
  int* m_count;
  UINT m_refreshId, m_context;
  folist::Rows m_rows;
  folist::Filters m_filters;
  CChildFrame* m_frame = nullptr;
  wxWeakRef<wxPanel> m_window;
  CWSFolioListCtrl* m_list = nullptr;
  CListHeaderStrip* m_strip = nullptr;
  std::unique_ptr<plat::WxSinkPump> m_pump;
  bool m_started = false, m_closing = false;
  int m_editListener = 0;  // the refill after a dialog's edit
};

class CWSFolioTransView : public CWSFolioListBase {
 public:
  CWSFolioTransView();
  TabViewKind TabKind() const override { return TabViewKind::FolioTrans; }
  wxDECLARE_DYNAMIC_CLASS(CWSFolioTransView);
};
class CWSFolioDivnsView : public CWSFolioListBase {
 public:
  CWSFolioDivnsView();
  TabViewKind TabKind() const override { return TabViewKind::FolioDivns; }
  wxDECLARE_DYNAMIC_CLASS(CWSFolioDivnsView);
};
class CWSModelTransView : public CWSFolioListBase {
 public:
  CWSModelTransView();
  TabViewKind TabKind() const override { return TabViewKind::ModelTrans; }
  wxDECLARE_DYNAMIC_CLASS(CWSModelTransView);
};

// Fills the document-template rows of the three list tabs (templates 8, 9 and 10).
void RegisterPortfolioTemplates();
