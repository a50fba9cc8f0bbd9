/*
 * Shows reported events and script output in list boxes on notebook tabs. Each event arrives as a
 * message at OnZypeventNOTN, which stores its lines in m_lines and raises the pending counts;
 * SyncEventsList later brings the list box up to date from both. The list box, m_lines and the
 * counts must stay in step, so ClearEvents resets them together. Script output goes straight to
 * the "Debug" list, with no stored lines behind it.
 */
#include "app/shell/outputwnd.h"

#include <wx/clipbrd.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <algorithm>
#include <utility>

#include "app/shell/commands.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace {
constexpr int kIdEvents = 2, kIdDebug = 3, kIdFind = 4;
}  // namespace

COutputList::COutputList(wxWindow* parent, wxWindowID id, COutputWnd* pane)
    : wxListBox(parent, id, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_HSCROLL | wxLB_NEEDED_SB | wxLB_EXTENDED),
      m_pane(pane) {
  Bind(wxEVT_CONTEXT_MENU, &COutputList::OnContextMenu, this);
}

void COutputList::OnContextMenu(wxContextMenuEvent&) {
  wxMenu menu;
  for (const OutputMenuEntry& entry : OutputMenu()) {
    if (!entry.id) menu.AppendSeparator();
    else menu.Append(CommandWxId(entry.id), wxString(entry.text));
  }
  SetFocus();
  // The popup returns the chosen id instead of sending a command, so the choice acts on the list
  // that was clicked.
  const int chosen = GetPopupMenuSelectionFromUser(menu);
  if (chosen == wxID_NONE) return;
  const UINT cmd = CommandFromWxId(chosen);
  for (const OutputMenuEntry& entry : OutputMenu()) {
    if (!entry.id || entry.id != cmd) continue;
    switch (entry.action) {
      case OutputAction::Copy: OnEditCopy(); return;
      case OutputAction::Clear: OnEditClear(); return;
      case OutputAction::Hide: OnViewOutput(); return;
      case OutputAction::None: return;
    }
  }
}

// The selected lines, or every line when none is, as text on the clipboard.
void COutputList::OnEditCopy() {
  wxArrayInt chosen;
  GetSelections(chosen);
  if (chosen.empty())
    for (unsigned i = 0; i < GetCount(); ++i) chosen.Add(static_cast<int>(i));
  wxString text;
  for (int i : chosen) text << GetString(static_cast<unsigned>(i)) << "\n";
  if (text.empty()) return;
  // The locker opens the clipboard and closes it on return; SetData takes over the data object.
  wxClipboardLocker lock;
  if (!lock) return;
  wxTheClipboard->SetData(new wxTextDataObject(text));
}

void COutputList::OnEditClear() {
  const std::wstring text = plat::wformat(
      L"Are you sure you wish to permanently remove all these messages?\nNOTES: List size is managed at %i entries.",
      static_cast<int>(COutputLines::kMaxLines));
  // No, Cancel or a closed question leaves the list as it is. The events list has stored lines and
  // counts behind it, so it is cleared through the pane; the other lists hold their text only in
  // the box.
  if (m_pane->GetAsker().Ask(L"Vantelo", text, AskButtons::YesNoCancel, AskIcon::Question) != AskAnswer::Yes) return;
  if (this == m_pane->EventsList())
    m_pane->ClearEvents();
  else
    Clear();
}

void COutputList::OnViewOutput() {
  if (m_pane->onHide) m_pane->onHide();
}

wxString COutputWnd::MapFaceName(const wxString& face) {
  const std::wstring name = face.ToStdWstring();
  return plat::iequals(name, L"Courier New") || plat::iequals(name, L"Courier") ? wxString("Monospace") : face;
}

COutputWnd::COutputWnd(wxWindow* parent, Asker& asker) : wxPanel(parent, kPaneId), m_asker(asker) {
  m_tabs = new wxAuiNotebook(this, 1, wxDefaultPosition, wxDefaultSize, wxAUI_NB_BOTTOM | wxAUI_NB_TAB_MOVE);
  m_events = new COutputList(m_tabs, kIdEvents, this);
  m_debug = new COutputList(m_tabs, kIdDebug, this);
  m_find = new COutputList(m_tabs, kIdFind, this);
  UpdateFonts();
  m_tabs->AddPage(m_events, "Events List", true);
  m_tabs->AddPage(m_debug, "Debug");
  m_tabs->AddPage(m_find, "Find");
  m_debug->Append("Debug output is being displayed here.");
  m_debug->Append("The output is being displayed in rows of a list view");
  m_debug->Append("but you can change the way it is displayed as you wish...");
  m_find->Append("Find output is being displayed here.");
  m_find->Append("The output is being displayed in rows of a list view");
  m_find->Append("but you can change the way it is displayed as you wish...");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_tabs, 1, wxEXPAND);
  SetSizer(sizer);
  m_pump = std::make_unique<plat::WxSinkPump>(this, [this](const MSG& m) {
    if (m.message == WM_ZypeventNOTN) OnZypeventNOTN(reinterpret_cast<Zypevent*>(m.wParam));
  });
  // An event travels as a raw pointer in wParam. OnZypeventNOTN frees a delivered one, and this
  // handler frees one whose message is discarded.
  m_pump->sink().SetDiscard([](const MSG& m) {
    if (m.message == WM_ZypeventNOTN) delete reinterpret_cast<Zypevent*>(m.wParam);
  });
  // Registered only now because the handle belongs to the pump and the handler fills the lists
  // made above.
  Zypevent::Register4Zypevents(m_pump->handle(), WM_ZypeventNOTN, 0xFFFFFFFFu, this);
  // what went wrong at start-up before this list existed (an unreadable settings file) is listed too
  for (Zypevent* e : Zypevent::TakeEarlyEvents()) OnZypeventNOTN(e);
}

COutputWnd::~COutputWnd() {
  // The handle comes from the pump, so it is unregistered while the pump still exists.
  if (m_pump) Zypevent::Unregister4Zypevents(m_pump->handle());
  m_pump.reset();
}

void COutputWnd::UpdateFonts() {
  // The stored record: height -20 at weight 600, "Courier New", 8 points.
  m_font = wxFont(wxFontInfo(8).FaceName(MapFaceName("Courier New")).Family(wxFONTFAMILY_TELETYPE).Weight(600));
  for (wxListBox* l : {static_cast<wxListBox*>(m_events), static_cast<wxListBox*>(m_debug),
                       static_cast<wxListBox*>(m_find)})
    if (l) l->SetFont(m_font);
}

void COutputWnd::OnZypeventNOTN(Zypevent* e) {
  if (!e) return;
  const COutputLines::Change c = m_lines.AddEvent(*e);
  // The class is read before the delete below, and an error stays pending when later events of the
  // batch are not errors.
  m_errorPending |= e->GetClass() == Zypevent::kError;
  delete e;
  m_removedPending += c.removed;
  m_addedPending += c.added;
  // The list follows once per batch of events: each insert or delete of the GTK list box walks
  // every row's selection, so a line-by-line update could not keep up with a flood of events.
  if (!m_syncQueued) {
    // SyncEventsList clears this flag, so a batch queues one call. If DrainEvents has already
    // synced, that call finds both counts at zero and returns.
    m_syncQueued = true;
    CallAfter([this] { SyncEventsList(); });
  }
}

std::size_t COutputWnd::DrainEvents() {
  const std::size_t n = m_pump ? m_pump->DrainNow() : 0;
  SyncEventsList();
  return n;
}

void COutputWnd::ClearEvents() {
  m_events->Clear();
  m_lines.Clear();
  // The counts describe lines that are now gone; at zero, a sync still queued has nothing to do.
  m_removedPending = m_addedPending = 0;
}

// Applies the pending changes to the list box and scrolls to the newest line. If the batch held an
// error, onError is called; when it did not show the pane, m_shownForOutput still turns a pane
// opened for script output to the events, once, because reading the flag clears it.
void COutputWnd::SyncEventsList() {
  m_syncQueued = false;
  if (m_removedPending == 0 && m_addedPending == 0) return;
  m_events->Freeze();
  // With nothing removed, only the tail is appended: 120 lines with 4 pending add indexes 116 to
  // 119. The size test keeps that subtraction from wrapping below zero.
  if (m_removedPending == 0 && m_addedPending <= m_lines.size()) {
    wxArrayString added;
    for (std::size_t i = m_lines.size() - m_addedPending; i < m_lines.size(); ++i) added.Add(wxString(m_lines[i]));
    m_events->Append(added);
  } else {
    // Lines left the top: the list is set anew from the lines kept, the selection moved with them.
    wxArrayInt selected;
    m_events->GetSelections(selected);
    wxArrayString all;
    all.Alloc(m_lines.size());
    for (std::size_t i = 0; i < m_lines.size(); ++i) all.Add(wxString(m_lines[i]));
    m_events->Set(all);
    for (int i : selected) {
      // Rows move up by the number removed: after 5 removals row 12 becomes 7, while rows 0 to 4
      // turn negative and lose their selection. Signed arithmetic makes that test possible.
      const long long j = static_cast<long long>(i) - static_cast<long long>(m_removedPending);
      if (j >= 0 && j < static_cast<long long>(m_lines.size())) m_events->SetSelection(static_cast<int>(j), true);
    }
  }
  m_removedPending = m_addedPending = 0;
  m_events->Thaw();
  if (m_events->GetCount() > 0) m_events->EnsureVisible(static_cast<int>(m_events->GetCount()) - 1);
  // a pane shown for the error opens on the events, where it is; one on show is left as the user
  // set it
  if (std::exchange(m_errorPending, false) && onError && (onError() || std::exchange(m_shownForOutput, false)))
    m_tabs->SetSelection(static_cast<size_t>(m_tabs->GetPageIndex(m_events)));
}

void COutputWnd::AddScriptOutput(const std::vector<wxString>& lines, bool firstOfRun) {
  constexpr unsigned kKept = 500;
  if (lines.empty()) return;
  m_debug->Freeze();
  // The first real output replaces the placeholder text, once in the pane's life.
  if (std::exchange(m_debugPlaceholder, false)) m_debug->Clear();
  wxArrayString added;
  // of a flood, only what the list keeps
  for (std::size_t i = lines.size() > kKept ? lines.size() - kKept : 0; i < lines.size(); ++i) added.Add(lines[i]);
  const unsigned count = m_debug->GetCount() + static_cast<unsigned>(added.size());
  if (count > kKept) {
    wxArrayString all = m_debug->GetStrings();
    // Drops the oldest rows to make room: 480 rows and 50 new ones make 530, so 30 go. With 600
    // new lines, 500 are taken, the count is 980 and all 480 old rows go.
    all.RemoveAt(0, std::min<std::size_t>(all.size(), count - kKept));
    for (const wxString& l : added) all.Add(l);
    m_debug->Set(all);
  } else {
    m_debug->Append(added);
  }
  m_debug->Thaw();
  if (m_debug->GetCount() > 0) m_debug->EnsureVisible(static_cast<int>(m_debug->GetCount()) - 1);
  if (!firstOfRun) return;
  // Reset before asking, so a run that finds the pane already open does not inherit the mark of an
  // earlier run and have its tab switched on an error.
  m_shownForOutput = false;
  if (onError && onError()) {
    m_shownForOutput = true;
    // The user can drag tabs into another order, so the page is looked up by its window and not by
    // a fixed index.
    m_tabs->SetSelection(static_cast<size_t>(m_tabs->GetPageIndex(m_debug)));
  }
}
