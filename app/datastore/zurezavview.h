// The data-set list tabs: the document that binds one data-set node of an attached store, and its
// two views, the OHLCv list and the index list. Each view is a virtual list over the rows of
// app/datastore/zurezavrows.h under an owner-drawn header in a serif face; the Open to Volume (or
// Index) cells are edited in place. The tab closes when its data set is deleted from the store,
// refills on F5 and after a flush of its set, and opens the set's properties (33301) and the
// import of a price file (32806) on request.
//
// The shell does not know these classes: the program fills the two document-template rows with
// RegisterZURezavTemplates() before the application starts.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <wx/docview.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include "platform/messages.h"
#include "app/datastore/dsetcommands.h"
#include "app/datastore/zurezavrows.h"
#include "app/shell/viewrequests.h"
#include "app/shell/opentabs.h"
#include "platform/msgsink.h"
#include "uicontrols/editablelist.h"
#include "uicontrols/smallctrls.h"
#include "app/datastore/listheader.h"

class CChildFrame;
class ImportDialogModel;
namespace plat {
class WxSinkPump;
}

// The commands and messages of the list tabs.
constexpr int kListCtrlId = 20001;

class CZURezavDoc : public wxDocument, public WorkspaceTab {
 public:
  // "<store>:<position>": the store must be open and the position a node of it.
  bool OnOpenDocument(const wxString& path) override;
  // WorkspaceTab: the list's entry (its store by name); nothing while the store is closed or
  // the view has not said its kind.
  void WriteRestart(QevmsgField& workspaceRoot, bool active) override;
  // The title follows the flag: the node's name, "*" while modified.
  void Modify(bool modified) override;

  ZypmsgMgr* Store() const { return m_store; }
  std::uint64_t SetPos() const { return m_pos; }
  QevmsgField& SetNode() { return m_node; }
  // Set by the view at its first update.
  std::wstring m_viewKind;

  void UpdateTitle();

 private:
  ZypmsgMgr* m_store = nullptr;
  std::uint64_t m_pos = 0;
  QevmsgField m_node;
  wxDECLARE_DYNAMIC_CLASS(CZURezavDoc);
};

// The list control: its rows are the model's.
class CZURezavListCtrl : public CEditableListCtrl {
 public:
  CZURezavListCtrl(wxWindow* parent, const zurezav::CZURezavRows& rows);
  wxString OnGetItemText(long item, long column) const override;

 private:
  const zurezav::CZURezavRows& m_rows;
};

using CZURezavHeader = CListHeader;

class CZURezavListBase : public wxView, public ITabView {
 public:
  ~CZURezavListBase() override;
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

  // The handlers, by their messages and commands.
  void OnInitialUpdate();
  void RefreshContents();
  void OnNMDblClick();
  // 0x8122: (list id, end-of-edit record); 1.
  LRESULT OnEndCellEdit(WPARAM wParam, LPARAM lParam);
  // 0x80A3: (position, store).
  void OnDSetDeleteTrigger(WPARAM wParam, LPARAM lParam);
  void OnRefresh();
  void OnDSetConfigure();
  void OnImport();
  // Gives the data-set lists' rows their handlers: on the list shown.
  static void HandleListRows();

  CZURezavDoc* Doc() const { return static_cast<CZURezavDoc*>(GetDocument()); }
  zurezav::CZURezavRows& Rows() { return m_rows; }
  CZURezavListCtrl* List() const { return m_list; }
  CListHeader* Header() const { return m_strip ? m_strip->Header() : nullptr; }
  wxWindow* Window() const { return m_window; }
  HWND GetSafeHwnd() const;
  // Refills that ran (the first fill included).
  int Fills() const { return m_fills; }

  // The import dialog the program installs: runs the prepared model modally; 1 for OK.
  using ImportRunner = std::function<int(wxWindow* parent, ImportDialogModel& model)>;
  static ImportRunner& ImportDialogRunner();

 protected:
  // className names the handlers in reports.
  CZURezavListBase(zurezav::ListKind kind, const wchar_t* className);
  const wchar_t* ClassName() const { return m_className; }
  // The tab shown is a list of this one's kind.
  bool KindShown() const;
  std::wstring Module(const wchar_t* handler) const { return std::wstring(ClassName()) + L"::" + handler; }

 private:
  void SaveWidths();
  void OnMessage(const MSG& m);
  bool StoreOpen() const;

  zurezav::ListKind m_kind;
  const wchar_t* m_className;
  zurezav::CZURezavRows m_rows;
  CChildFrame* m_frame = nullptr;
  wxWeakRef<wxPanel> m_window;
  CZURezavListCtrl* m_list = nullptr;
  CListHeaderStrip* m_strip = nullptr;
  std::unique_ptr<plat::WxSinkPump> m_pump;
  bool m_started = false, m_refillPosted = false, m_closing = false;
  int m_fills = 0;
};

class CZURezavListView : public CZURezavListBase {
 public:
  CZURezavListView();
  TabViewKind TabKind() const override { return TabViewKind::ZURezavList; }

 private:
  wxDECLARE_DYNAMIC_CLASS(CZURezavListView);
};

class CTabViewListIndexDSet : public CZURezavListBase {
 public:
  CTabViewListIndexDSet();
  TabViewKind TabKind() const override { return TabViewKind::IndexDSetList; }

 private:
  wxDECLARE_DYNAMIC_CLASS(CTabViewListIndexDSet);
};

// Fills the document-template rows of the two list tabs (templates 1 and 2).
void RegisterZURezavTemplates();
