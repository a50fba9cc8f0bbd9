// The output pane at the bottom of the main frame: every reported event of the process as a few
// lines in its "Events List" tab (the newest 500 lines kept), beside "Debug" and "Find" lists.
#pragma once
#include <memory>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/listbox.h>
#include <wx/panel.h>

#include "app/shell/outputlines.h"
#include "platform/sinkpump.h"
#include "uihelpers/asker.h"

class COutputWnd;

// One list of the pane, with its context menu (Copy, Clear, Hide).
class COutputList : public wxListBox {
 public:
  COutputList(wxWindow* parent, wxWindowID id, COutputWnd* pane);
  void OnContextMenu(wxContextMenuEvent& e);
  void OnEditCopy();
  void OnEditClear();
  void OnViewOutput();

 private:
  COutputWnd* m_pane;
};

class COutputWnd : public wxPanel {
 public:
  static constexpr int kPaneId = 149;
  COutputWnd(wxWindow* parent, Asker& asker);
  ~COutputWnd() override;

  // Adds a heap event's lines (the pane owns and frees it); what WM_ZypeventNOTN brings.
  void OnZypeventNOTN(Zypevent* e);
  // Handles the events queued for the pane now (the GUI loop does it by itself).
  std::size_t DrainEvents();
  // Empties the events list and the lines behind it.
  void ClearEvents();
  void UpdateFonts();
  // Lines a script printed, to the "Debug" list (the newest 500 kept). The first output of a run
  // shows the hidden pane on that list; an error of the run then turns it to the events.
  void AddScriptOutput(const std::vector<wxString>& lines, bool firstOfRun);
  wxListBox* EventsList() const { return m_events; }
  wxListBox* DebugList() const { return m_debug; }
  wxListBox* FindList() const { return m_find; }
  const COutputLines& Lines() const { return m_lines; }
  Asker& GetAsker() { return m_asker; }
  // Set by the frame: hides the pane.
  std::function<void()> onHide;
  // Set by the frame: called once for each batch of events that holds an error, so that the user
  // sees a failure without opening the pane by hand; true when it showed the hidden pane, which
  // then opens on its events list.
  std::function<bool()> onError;

  // The monospace face the pane's font ("Courier New") maps to here.
  static wxString MapFaceName(const wxString& face);

 private:
  Asker& m_asker;
  wxAuiNotebook* m_tabs = nullptr;
  COutputList *m_events = nullptr, *m_debug = nullptr, *m_find = nullptr;
  void SyncEventsList();

  COutputLines m_lines;
  std::size_t m_removedPending = 0, m_addedPending = 0;  // since the list last followed the lines
  bool m_errorPending = false;
  bool m_shownForOutput = false;  // the pane shows on the "Debug" list for a script's output
  bool m_debugPlaceholder = true;  // the list's first lines are the placeholder text
  bool m_syncQueued = false;
  wxFont m_font;
  std::unique_ptr<plat::WxSinkPump> m_pump;
};
