// Journeys: the real program (the VanteloApp application object, its main frame, ribbon, explorer
// panes and tabs, wired by InstallProgramWiring as main() wires it) started inside the test process
// on the generated samples in a temporary home, and driven only as its user drives it.
//
// Each TEST_F of a Journey gets a fresh home and a freshly started program:
//   SetUp      a home (HOME, XDG folders, runtime folder) holding the samples as the first-run
//              wizard copies them (its own copy routine, run once per process and then copied per
//              test), the program started on the copied workspace and pumped until the workspace is
//              restored and the program idle. The toolkit is started and ended with each program,
//              as wxEntry does.
//   TearDown   the program stopped without saving (questions get their safe answer, dialogs
//              Cancel). A GTK critical written to standard error while the program lived (a
//              widget given a negative size...) fails the journey.
//   Restart()  File > Exit (or Alt+F4, m_exitBy) as the user does it (the save question answered), then the program
//              started again on the same home (with a step of the journey's in between);
//              m_atStart runs before the new start's loop first runs.
// A failing journey leaves a picture of the screen beside its report, taken at its first failure
// (<report>.<Test>.png in test-reports/ of the build), and lists what the program reported.
//
// What a journey may use (nothing else: never a handler, model or dialog class directly):
//   Frame(), Tabs(), TabTitles(), ActiveTab(), ActiveTitle(), SelectTab(title), Workspace() (the file), Home()
//                                        (a tab's title: its name, without the "*" of unsaved
//                                        changes; Tabs()->GetPageText shows the mark)
//   PressRibbon(page, caption)           the button found by caption on the shown ribbon page and
//                                        pressed as the ribbon presses it (after the update the
//                                        ribbon asks); fails when absent or disabled.
//                                        PressRibbonMenu(page, caption, item) for a dropdown
//                                        button; RibbonState(page, caption) reads it;
//                                        RibbonGroups(page) lists the groups a page shows.
//   PickPopup(window, at, "Sub|Item")    a right click at `at` (client coordinates); the popup the
//                                        window builds is caught as it shows and the item chosen by
//                                        its caption (submenus joined by '|') the way GTK chooses
//                                        it; fails when absent or disabled. PopupItems(window, at)
//                                        lists what a popup offers without choosing.
//   ExplorerTree(paneCaption), FindItem(tree, "A|B|C"), ItemPoint, SelectItem, DoubleClick,
//   RightClickPick(tree, item, caption)  the explorer panes' trees, clicked where the item is.
//   DragItemTo(tree, item, target, at)   a drag and drop with the display's pointer (XTest): the
//                                        toolkit's own drag runs, the target's drop handling too.
//                                        PointerDrag(source, from, target, to) between any windows.
//   Click, DoubleClickAt, Drag, MoveMouse, Wheel, Key
//                                        mouse, wheel and key events delivered to a real window
//                                        (a chart pane, a tree) in the order the toolkit delivers
//                                        them; a wheel turn not taken goes to the parents.
//                                        WindowAt finds the window under a point, ClickListRow
//                                        clicks a list's row.
//   OnNextDialog(action)                 the next modal dialog: action runs once it shows (press
//                                        its buttons with PressButton, type with SetField).
//   ChooseDataSet(dlg, button, path)     a chart dialog's data set picked in the selection dialog.
//   PickInSelection(dlg, path)           an item picked in a selection dialog of the attached stores.
//   AnswerNextQuestion(answer[, text])   the next message box gets that answer; Questions() lists
//                                        every message box the program showed.
//   ChooseNextFile(path)                 the next file chooser answers that path;
//                                        ChoosersShown() says how each opened.
//                                        A dialog or question nobody expected fails the journey
//                                        and is cancelled; so is a dialog the action left open.
//   Reported(), Errors()                 what the program reported (errors, warnings) meanwhile.
//   WaitFor(condition), Settle()         pump the program's loop until a condition holds (bounded)
//                                        or until it is idle. Never sleep.
//   Shot(window)                         what the screen shows of a window (read from the display
//                                        server), CountPixels(image, rect, test) to count pixels,
//                                        SaveShot(window, name) into VANTELO_JOURNEY_SHOTS.
//   FindAll<T>(root), FindFirst<T>(root) the windows of a kind below a window (chart panes, the
//                                        legend, a dialog's list).
//
// A journey file keeps its names in a namespace of its own, journey::<file>_journey: the journeys
// compile in batches, one file after another in one unit, where two files' kStore would clash.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/treectrl.h>
#include <wx/window.h>

#include "uihelpers/asker.h"

class CMainFrame;
class VanteloApp;
class wxListCtrl;
class wxMenu;
class wxRibbonButtonBar;

namespace journey {

namespace fs = std::filesystem;

// A question a message box asked.
struct Question {
  std::wstring caption, text;
};

// A file chooser as it opened: its title, whether it asks for a name (a save chooser) and the
// text of the filter it shows.
struct ChooserShown {
  wxString title;
  bool asksName = false;
  wxString filter;
};

// What a ribbon button shows.
struct RibbonButtonState {
  bool found = false, enabled = false, checked = false;
};

using PixelTest = std::function<bool(unsigned char r, unsigned char g, unsigned char b)>;

// The toolkit's own list-header buttons are made once a process and freed when the toolkit ends:
// a header drawn by a later program start in the process would use freed widgets. A journey that
// restarts the program and shows lists calls this first: headers are drawn by wx's generic
// renderer from then on.
void DrawHeadersGenerically();

class Journey : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // --- the program -------------------------------------------------------------------------------
  // File > Exit, the "Save workspace changes?" question (when asked) answered with `save`, then the
  // program started again on the same home; `meanwhile` runs while it is not running (what another
  // program does then, the answers the next start needs).
  void Restart(AskAnswer save = AskAnswer::Yes, const std::function<void()>& meanwhile = {});
  VanteloApp& App();
  CMainFrame& Frame();
  wxAuiNotebook* Tabs();
  std::vector<wxString> TabTitles();
  // The page of the selected tab (null when there is none).
  wxWindow* ActiveTab();
  // The shown tab's caption as drawn, and its title: the caption without the "*" of unsaved changes.
  wxString ActiveCaption();
  wxString ActiveTitle();
  // Selects the tab of that title as a click on it does; false when there is none.
  bool SelectTab(const wxString& title);
  // A click on the close button of the tab titled `title` (else the first whose title holds it),
  // as the user closes a tab; false when there is no such tab or no button on it.
  bool CloseTabWithItsButton(const wxString& title);
  // The same, then waits for the tab to go (a failure names the tab that stayed).
  void CloseTab(const wxString& title);
  // No ribbon page whose label holds one of `labels` is on the ribbon (label or greyed groups),
  // and the page on show is a shown one.
  void ExpectNoRibbonPages(const std::vector<wxString>& labels);
  // The workspace file the program opened and the temporary home.
  const fs::path& Workspace() const;
  const fs::path& Home() const;
  // Runs at each later start as soon as the program's window exists, before its loop first runs
  // (the window moved or resized as a window manager would, early).
  std::function<void()> m_atStart;
  // Set before SetUp: the first start is a new user's, as a first start is on an empty home (the
  // shared data folder as an earlier install left it) with no workspace named; the start-up wizard
  // opens by itself (m_atStart queues its answers). Later starts name the workspace it copied.
  bool m_firstStart = false;
  // How Restart() leaves the program: File > Exit, or Alt+F4 pressed on the display's keyboard
  // (a window manager takes it and closes the window; only under one).
  enum class ExitBy { FileExit, AltF4 };
  ExitBy m_exitBy = ExitBy::FileExit;
  // Under a window manager: waits until it has framed the main window and the window's place and
  // size have stopped moving with the program idle; false when that did not come (bounded). Without
  // one: the program idle.
  bool WaitPlacedByWindowManager();

  // --- waiting -----------------------------------------------------------------------------------
  // Runs the program's loop until done() holds or bound_ms passes; returns done().
  bool WaitFor(const std::function<bool()>& done, std::uint64_t bound_ms = 20000);
  // Runs the loop until nothing is pending and idle handling asks for nothing more (bounded).
  bool Settle(std::uint64_t bound_ms = 20000);

  // --- ribbon ------------------------------------------------------------------------------------
  void PressRibbon(const wxString& page, const wxString& caption);
  void PressRibbonMenu(const wxString& page, const wxString& caption, const wxString& item);
  RibbonButtonState RibbonState(const wxString& page, const wxString& caption);
  // The groups the ribbon page shows with room for what they hold, by label (the page opened
  // first, as the user opens it); none when the page is not on the ribbon.
  std::vector<wxString> RibbonGroups(const wxString& page);

  // --- popups ------------------------------------------------------------------------------------
  // Right click at `at` (client coordinates of w) and the item of that caption chosen.
  void PickPopup(wxWindow* w, wxPoint at, const wxString& item);
  // Right click at `at`: the captions the popup offers ("Sub|Item" for submenu items; a disabled
  // item ends in " (disabled)"); the popup closes without a choice.
  std::vector<wxString> PopupItems(wxWindow* w, wxPoint at);
  // Right click at `at`: true when no popup shows (the program idle after it).
  bool ShowsNoPopup(wxWindow* w, wxPoint at);

  // --- explorer panes ----------------------------------------------------------------------------
  // The tree of the shown pane whose caption starts with paneCaption (an attachment pane's tab is
  // selected as a click on it does); fails the journey when there is none.
  wxTreeCtrl* ExplorerTree(const wxString& paneCaption);
  // The item at a path of labels from the root ("A|B|C"; a hidden root is left out), expanding on
  // the way as the user does; an invalid id (and a failure naming what was there) when absent.
  wxTreeItemId FindItem(wxTreeCtrl* tree, const wxString& path);
  // The first item two levels below `folder` (a trades folder's year folders) whose label holds
  // `text`, their expanders clicked on the way; `seen` gathers the labels passed.
  wxTreeItemId FindInSubfolders(wxTreeCtrl* tree, const wxTreeItemId& folder, const wxString& text,
                                std::string* seen = nullptr);
  // Where an item's label is, in the tree's client coordinates (scrolled into view first).
  wxPoint ItemPoint(wxTreeCtrl* tree, const wxTreeItemId& item);
  void SelectItem(wxTreeCtrl* tree, const wxTreeItemId& item);
  void DoubleClick(wxTreeCtrl* tree, const wxTreeItemId& item);
  void RightClickPick(wxTreeCtrl* tree, const wxTreeItemId& item, const wxString& caption);
  // Opens an item of the sample workspace ("ALM0 Daily") with a double click in the Workspace
  // Explorer and waits for its tab to come to the front.
  void OpenFromWorkspace(const wxString& item);
  // A drag across the middle of a chart pane with the armed tool, then Escape: true when the pane's
  // picture changed (the tool drew).
  bool DragDraws(wxWindow* pane);
  // A drag with the display's pointer from the item to `at` in target's client coordinates, and the
  // drop there (the toolkit's own drag and drop runs). False when the drop did not finish.
  bool DragItemTo(wxTreeCtrl* tree, const wxTreeItemId& item, wxWindow* target, wxPoint at);
  // The same with the display's pointer between any two windows (client coordinates of each): a
  // press, moves, a release, as the user's hand makes them. The window under the pointer gets
  // them, so nothing may cover the path.
  bool PointerDrag(wxWindow* source, wxPoint from, wxWindow* target, wxPoint to);

  // --- mouse and keys ----------------------------------------------------------------------------
  // modifiers: wxMOD_CONTROL, wxMOD_SHIFT, wxMOD_ALT. Positions in w's client coordinates.
  void Click(wxWindow* w, wxPoint at, int modifiers = 0, wxMouseButton button = wxMOUSE_BTN_LEFT);
  void DoubleClickAt(wxWindow* w, wxPoint at, int modifiers = 0);
  // The deepest shown window under a point of root (client coordinates), as the pointer finds it;
  // local gets the point in that window's coordinates.
  static wxWindow* WindowAt(wxWindow* root, wxPoint at, wxPoint* local = nullptr);
  // A click on a list's row (the list's own inner window takes it).
  void ClickListRow(wxListCtrl* list, long row);
  // Press at from, moves in steps, release at to.
  void Drag(wxWindow* w, wxPoint from, wxPoint to, int modifiers = 0, int steps = 8);
  // The pointer moved to `at` with no button down.
  void MoveMouse(wxWindow* w, wxPoint at);
  // One notch is 120; negative turns towards the user.
  void Wheel(wxWindow* w, wxPoint at, int rotation, int modifiers = 0);
  // Focus to w, then the key (a wxKeyCode or a character) down and up.
  void Key(wxWindow* w, int keycode, int modifiers = 0);

  // --- dialogs and questions ---------------------------------------------------------------------
  void OnNextDialog(std::function<void(wxDialog&)> action);
  void AnswerNextQuestion(AskAnswer answer, const std::wstring& textContains = {});
  // The next file chooser (not a folder chooser) answers that path, as if the user typed it and
  // confirmed.
  void ChooseNextFile(const fs::path& path);
  const std::vector<Question>& Questions() const;
  // The file choosers ChooseNextFile answered, in order.
  const std::vector<ChooserShown>& ChoosersShown() const;
  // Inside a dialog action: a click on the button of that id or caption (it must be shown and
  // enabled).
  static void PressButton(wxDialog& dlg, int id);
  static void PressButton(wxDialog& dlg, const wxString& caption);
  // A text field (by window id) typed into: the value replaced as the user selects and types.
  static void SetField(wxDialog& dlg, int id, const wxString& text);
  // A choice box's item (by window id) chosen as the user chooses it, its change event sent; false
  // when the box does not offer it. offered gets the items it offers, each followed by ";".
  static bool Choose(wxDialog& dlg, int id, const wxString& item, wxString* offered = nullptr);
  std::size_t DialogsShown() const;
  // Inside a dialog action: the button that opens the data-set selection dialog pressed, and in
  // that dialog the store's row clicked, the item at `path` ("Store|Country|Market|Stock") selected
  // in its tree and OK pressed.
  void ChooseDataSet(wxDialog& dlg, int button, const wxString& path);
  // In a selection dialog of the attached stores (a data set, a markup's set): the store's row
  // clicked, the item at `path` ("Store|...") selected in its tree and OK pressed.
  void PickInSelection(wxDialog& sel, const wxString& path);
  // The events the program reported (errors, warnings, notes) since the journey began, as the output
  // pane shows them; a failing journey lists them.
  std::vector<std::wstring> Reported() const;
  // Only the errors among them.
  std::vector<std::wstring> Errors() const;

  // --- pictures ----------------------------------------------------------------------------------
  // What the window shows on the screen now (painted first, and once the screen has settled).
  wxImage Shot(wxWindow* w);
  static int CountPixels(const wxImage& img, const wxRect& rect, const PixelTest& test);
  // Keeps a picture of the window under `name`.png in VANTELO_JOURNEY_SHOTS when set (pictures
  // for people; nothing compares them).
  void SaveShot(wxWindow* w, const std::string& name);

  // --- finding windows ---------------------------------------------------------------------------
  template <class T>
  static std::vector<T*> FindAll(wxWindow* root) {
    std::vector<T*> out;
    Collect(root, [&](wxWindow* w) {
      if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
    });
    return out;
  }
  template <class T>
  static T* FindFirst(wxWindow* root) {
    auto all = FindAll<T>(root);
    return all.empty() ? nullptr : all.front();
  }
  static void Collect(wxWindow* root, const std::function<void(wxWindow*)>& visit);

 private:
  void StartProgram(bool named = true);
  void StopProgram(bool asUser, AskAnswer save);
  struct Ribbon {
    wxRibbonButtonBar* bar = nullptr;
    int id = 0;
  };
  Ribbon FindRibbonButton(const wxString& page, const wxString& caption, bool mustShow);
  void RightClick(wxWindow* w, wxPoint at);
  void SendMouse(wxWindow* w, wxEventType type, wxPoint at, int modifiers, int buttonsDown);
  void ScreenshotOnFailure();
  bool m_running = false;
  std::shared_ptr<void> m_events;
  std::shared_ptr<void> m_gtk;
};

// Whether a pop-up's entries (PopupItems) are a chart area's own: only it offers "Period Axis".
bool IsChartMenu(const std::vector<wxString>& items);
// The clipboard emptied, so that what a Copy leaves there can be told.
void EmptyClipboard();

// Two pictures alike pixel for pixel.
bool SameImage(const wxImage& a, const wxImage& b);
// A window's picture without its right and bottom edges, where GTK's overlay scroll bars show for
// a second after a scroll and fade: for comparing what a chart shows.
wxImage WithoutScrollBars(const wxImage& img);

}  // namespace journey
