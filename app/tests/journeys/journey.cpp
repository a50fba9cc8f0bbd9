/*
 * Runs the real wxWidgets program inside a GoogleTest process and works it as a user would. SetUp
 * builds a private home and starts the application, helpers send it input and read its windows,
 * and TearDown stops it and turns GTK's complaints into failures. A journey queues its dialog
 * actions, answers, file paths or popup choice in one shared State before the step that needs
 * them; the modal hook and the menu handler take them from there. No main loop runs between steps,
 * so events move while WaitFor or Settle pumps them. That state belongs to the process, so
 * journeys run one after another.
 */
#include "app/tests/journeys/journey.h"

#include <dlfcn.h>
#include <glib.h>
#if defined(VANTELO_ADDRESS_CHECKED)
#include <sanitizer/common_interface_defs.h>
#endif
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <wx/renderer.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "app/program/programwiring.h"
#include "app/shell/appsettings.h"
#include "app/shell/commands.h"
#include "app/shell/firstrun.h"
#include "app/shell/mainframe.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/tavrinwx.h"
#include "app/shell/workspacepane.h"
#include "app/tests/journeys/xdisplay.h"
#include "halvex/event.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "wizard/TavrinWizard.h"

namespace journey {

namespace {
// Passes drawing on to the platform's default renderer, except for the header button calls
// overridden here, which go to wxWidgets' own generic renderer.
class GenericHeaders : public wxDelegateRendererNative {
 public:
  GenericHeaders() : wxDelegateRendererNative(wxRendererNative::GetDefault()) {}
  int DrawHeaderButton(wxWindow* win, wxDC& dc, const wxRect& rect, int flags, wxHeaderSortIconType sort,
                       wxHeaderButtonParams* params) override {
    return wxRendererNative::GetGeneric().DrawHeaderButton(win, dc, rect, flags, sort, params);
  }
  int DrawHeaderButtonContents(wxWindow* win, wxDC& dc, const wxRect& rect, int flags, wxHeaderSortIconType sort,
                               wxHeaderButtonParams* params) override {
    return wxRendererNative::GetGeneric().DrawHeaderButtonContents(win, dc, rect, flags, sort, params);
  }
  int GetHeaderButtonHeight(wxWindow* win) override { return wxRendererNative::GetGeneric().GetHeaderButtonHeight(win); }
  int GetHeaderButtonMargin(wxWindow* win) override { return wxRendererNative::GetGeneric().GetHeaderButtonMargin(win); }
};
}  // namespace

// Set returns the renderer it replaces and leaves it to the caller to free, hence the delete; a
// null one does no harm there. The new renderer belongs to wxWidgets from then on.
void DrawHeadersGenerically() { delete wxRendererNative::Set(new GenericHeaders); }

namespace {

// --- the process's homes ------------------------------------------------------------------------------

// One folder per test process: the live home (wiped and refilled for every test), the shared data
// folder the wizard copies the data store to, the runtime folder, and the pristine copies.
struct Homes {
  fs::path root, home, common, runtime, pristine;
  // The workspace as the wizard copied it; StartProgram hands this path to the program on its
  // command line.
  fs::path workspace;
  // Why the preparation failed. Once it is filled, PrepareHomes does not try again, so each later
  // test stops at once with the same reason.
  std::string error;
  bool ready = false;
};

// Built on first use, so nothing here depends on the order in which static objects of different
// files are initialised.
Homes& H() {
  static Homes h;
  return h;
}

// GoogleTest owns this environment and calls TearDown after the last test. The root is empty when
// no test got as far as making the folder, and the error code keeps a failed removal from throwing
// at the very end.
class HomesCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ec;
    if (!H().root.empty()) fs::remove_all(H().root, ec);
  }
};
::testing::Environment* const kHomesCleanup = ::testing::AddGlobalTestEnvironment(new HomesCleanup);

// Makes `to` an exact copy of `from`. The target goes first, because copying over it would keep
// files the source does not have. A missing source therefore leaves no target at all, and symbolic
// links are copied as links instead of being followed.
void CopyTree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove_all(to, ec);
  if (!fs::exists(from)) return;
  fs::create_directories(to.parent_path());
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// Sets the process up as a fresh user's, and copies the samples the way the first-run wizard
// copies them (its own routine); the result is kept as the pristine home of every test.
void PrepareHomes() {
  Homes& h = H();
  // The work is done once per process: success and failure both end later calls here.
  if (h.ready || !h.error.empty()) return;
  std::string tmpl = (fs::temp_directory_path() / "vantelo-journey-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's in place, so tmpl holds the real folder
  // afterwards.
  if (!::mkdtemp(tmpl.data())) {
    h.error = "no temporary folder";
    return;
  }
  h.root = tmpl;
  h.home = h.root / "home";
  h.common = h.root / "common";
  h.runtime = h.root / "run";
  h.pristine = h.root / "pristine";
  fs::create_directories(h.home);
  fs::create_directories(h.common);
  // The runtime folder is closed to other users as soon as it exists, as the XDG base directory
  // specification asks of XDG_RUNTIME_DIR.
  fs::create_directories(h.runtime);
  ::chmod(h.runtime.c_str(), 0700);
  setenv("HOME", h.home.c_str(), 1);
  // With the XDG variables unset their defaults lie under HOME, so settings from the developer's
  // own session cannot lead the program out of the temporary home.
  for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "VANTELO_STARTUP_PROBE"})
    unsetenv(v);
  // The shared folder comes first, so its data is found before any the system has installed.
  setenv("XDG_DATA_DIRS", (h.common.string() + ":/usr/local/share:/usr/share").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", h.runtime.c_str(), 1);

  {
    ScriptedAsker asker;  // a fresh home: no overwrite question
    // The wizard runs without a modal loop: OnInitDialog fills it, and each OnBtnClickedNext call
    // stands for a press of Next until page 5 is reached. It is declared after the asker it points
    // to, so it is destroyed first.
    QVStartupWizardDlg wizard(nullptr, nullptr, &asker);
    if (!wizard.OnInitDialog()) {
      h.error = "the wizard found no samples (build the target vantelo_samples)";
      return;
    }
    while (wizard.Page() < 5) wizard.OnBtnClickedNext();
    h.workspace = fs::path(plat::to_utf8(g_strWorkspaceCopied));
  }
  if (h.workspace.empty() || !fs::exists(h.workspace)) {
    h.error = "the wizard copied no workspace";
    return;
  }
  // The version the wizard's run leaves behind: the program starts without offering it again.
  if (auto settings = CAppSettings::Open(CAppSettings::DefaultPath())) {
    CSettingsVersionValue version(*settings);
    version.Write(ProgramVersionText());
  }
  // The pristine copies are taken last, so they include the version written just above. `ready`
  // follows only when both copies are made; RefreshHome relies on them.
  CopyTree(h.home, h.pristine / "home");
  CopyTree(h.common, h.pristine / "common");
  h.ready = true;
}

// Puts both folders back at the same paths, so the environment set by PrepareHomes stays valid.
// The runtime folder itself is kept and only emptied, which preserves its 0700 mode.
void RefreshHome() {
  Homes& h = H();
  CopyTree(h.pristine / "home", h.home);
  CopyTree(h.pristine / "common", h.common);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(h.runtime, ec)) fs::remove_all(e.path(), ec);
}

// --- GTK, reached through the loaded toolkit (no headers of its own needed) ---------------------------

template <class F>
F Gtk(const char* name) {
  // RTLD_DEFAULT searches the libraries already loaded into the process. A name that none of them
  // exports gives null, so the callers test the pointer before they use it.
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// The function is looked up on the first call and kept. A menu with no GTK widget behind it is
// left alone.
void Popdown(wxMenu& menu) {
  static auto popdown = Gtk<void (*)(void*)>("gtk_menu_popdown");
  if (popdown && menu.m_menu) popdown(menu.m_menu);
}

void Activate(wxMenuItem& item) {
  static auto activate = Gtk<void (*)(void*)>("gtk_menu_item_activate");
  if (activate && item.GetMenuItem()) activate(item.GetMenuItem());
}

// --- what the journey has asked for and what the program showed ---------------------------------------

struct State {
  // One action for each modal dialog expected, taken in the order the dialogs open. ChooseDataSet
  // adds at the front instead, because its dialog opens while another's action is still running.
  std::deque<std::function<void(wxDialog&)>> dialogs;
  // `contains` is a fragment the question's text must have; an empty one fits any question. An
  // optional answer is dropped when the question asked lacks the fragment, where an ordinary one
  // fails the journey.
  struct Answer {
    AskAnswer answer;
    std::wstring contains;
    bool optional = false;
  };
  std::deque<Answer> answers;
  std::deque<wxString> files;  // the next file choosers' paths, as if typed and confirmed
  std::vector<ChooserShown> choosers;
  std::vector<Question> questions;
  // Counts the dialogs that are let through to be shown or cancelled by an action. Message boxes
  // and file or folder choosers are answered earlier in the hook and are not counted.
  std::size_t dialogsShown = 0;
  // The dialogs whose modal run has begun and not ended. A deferred action looks its pointer up
  // here before touching the dialog, which may have been destroyed in the meantime.
  std::set<wxDialog*> modal;
  bool stopping = false;  // tear-down: every question gets its safe answer, every dialog Cancel

  enum class PopupMode { Off, Pick, List } popupMode = PopupMode::Off;
  wxString popupPath;
  // popupSeen is set when the menu starts to open, popupDone when ActOnPopup has finished with it.
  // Between the two, popupSeen keeps a second menu from being caught.
  bool popupSeen = false, popupDone = false;
  std::vector<wxString> popupItems;
  std::string popupError;

  // The next popup is caught: its item at `path` chosen (Pick), or its items listed (List).
  void ArmPopup(PopupMode mode, const wxString& path = {}) {
    popupMode = mode;
    popupPath = path;
    popupSeen = popupDone = false;
    popupItems.clear();
    popupError.clear();
  }
};

// The object stays where it is for the whole process; SetUp and TearDown assign a fresh State to
// it, so a reference taken from here remains usable.
State& S() {
  static State s;
  return s;
}

// GetLabelText removes the mnemonic marks and the accelerator text, so "&Open" compares as "Open".
// A doubled ampersand still left after that becomes a single one.
wxString Plain(const wxString& label) {
  wxString s = wxMenuItem::GetLabelText(label);
  s.Replace("&&", "&");
  return s;
}

// Flattens the menu depth first. A submenu has no line of its own, only its items do, with the way
// to them in front: an item "Weekly" in the submenu "Period" is listed as "Period|Weekly", with "
// (disabled)" added when it is greyed.
void ListMenu(wxMenu& menu, const wxString& prefix, std::vector<wxString>& out) {
  for (wxMenuItem* item : menu.GetMenuItems()) {
    if (item->IsSeparator()) continue;
    const wxString text = prefix + item->GetItemLabelText();
    if (item->IsSubMenu()) {
      ListMenu(*item->GetSubMenu(), text + "|", out);
      continue;
    }
    out.push_back(item->IsEnabled() ? text : text + " (disabled)");
  }
}

// Follows the path one label at a time; each part but the last must name a submenu, or the result
// is null. For "Period|Weekly" the first round finds "Period" and steps into it, the second
// returns "Weekly". The '\0' passed to wxSplit switches escaping off, so a backslash in a label is
// an ordinary character.
wxMenuItem* FindMenuItem(wxMenu& menu, const wxString& path) {
  wxMenu* at = &menu;
  wxMenuItem* found = nullptr;
  wxArrayString parts = wxSplit(path, '|', '\0');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    found = nullptr;
    for (wxMenuItem* item : at->GetMenuItems())
      if (!item->IsSeparator() && item->GetItemLabelText() == parts[i]) {
        found = item;
        break;
      }
    if (!found) return nullptr;
    if (i + 1 < parts.size()) {
      if (!found->IsSubMenu()) return nullptr;
      at = found->GetSubMenu();
    }
  }
  return found;
}

std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

std::string Joined(const std::vector<wxString>& items) {
  std::string out;
  for (const auto& i : items) out += "\n  " + Utf8(i);
  return out;
}

// The popup as it shows: the journey's item chosen as GTK chooses it (the menu goes down, then the
// item is activated), or the list taken.
void ActOnPopup(wxMenu& menu) {
  State& s = S();
  // The list is taken in Pick mode as well, because the message about a missing item quotes what
  // the popup did offer.
  ListMenu(menu, "", s.popupItems);
  if (s.popupMode == State::PopupMode::Pick) {
    wxMenuItem* item = FindMenuItem(menu, s.popupPath);
    if (!item)
      s.popupError = "the popup has no item \"" + Utf8(s.popupPath) + "\"; it offers:" + Joined(s.popupItems);
    else if (!item->IsEnabled())
      s.popupError = "the popup's item \"" + Utf8(s.popupPath) + "\" is disabled";
    // The menu goes down even when the item is missing or disabled, since an open GTK menu keeps
    // the input grab and later steps would not get through.
    Popdown(menu);
    if (s.popupError.empty()) Activate(*item);
  } else {
    Popdown(menu);
  }
  // Set after the item's activation, so whoever waits for popupDone continues with the choice
  // already made. Switching the mode off lets the next menu open untouched.
  s.popupDone = true;
  s.popupMode = State::PopupMode::Off;
}

void OnMenuOpen(wxMenuEvent& e) {
  // Skipping the event lets the program's own handlers see the menu open too.
  e.Skip();
  State& s = S();
  wxMenu* menu = e.GetMenu();
  // A menu with a parent is a submenu of the one already showing; its items are reached from the
  // top by path, so its own opening is of no interest.
  if (s.popupMode == State::PopupMode::Off || s.popupSeen || !menu || menu->GetParent()) return;
  s.popupSeen = true;
  // This event is sent while the menu is still on its way up. Acting through CallAfter waits until
  // the toolkit handles pending events again; the menu must still exist then.
  wxTheApp->CallAfter([menu] { ActOnPopup(*menu); });
}

// --- modal dialogs and message boxes --------------------------------------------------------------------

int WxAnswer(AskAnswer a) {
  switch (a) {
    case AskAnswer::OK: return wxID_OK;
    case AskAnswer::Cancel: return wxID_CANCEL;
    case AskAnswer::Retry: return wxID_OK;  // the box's OK relabelled "Retry"
    case AskAnswer::Yes: return wxID_YES;
    case AskAnswer::No: return wxID_NO;
  }
  // A value outside the cases above ends here and counts as Cancel.
  return wxID_CANCEL;
}

// Whether a box of this style has a button for the answer. A box without Yes and No has an OK
// button even when its style does not name one: style 0 offers wxID_OK, but not wxID_CANCEL.
bool Offers(long style, int id) {
  switch (id) {
    case wxID_YES:
    case wxID_NO: return (style & wxYES_NO) != 0;
    case wxID_OK: return (style & wxYES_NO) == 0 || (style & wxOK) != 0;
    case wxID_CANCEL: return (style & wxCANCEL) != 0;
  }
  return false;
}

// The answer closing a box would give, never a save.
int SafeAnswer(long style) {
  // With Yes, No and Cancel all present the answer is No, because the wxNO bit rules out the first
  // choice. Cancel comes from this line only for a box with Yes and Cancel but no No.
  if (style & wxYES_NO) return (style & wxCANCEL) && !(style & wxNO) ? wxID_CANCEL : wxID_NO;
  return (style & wxCANCEL) ? wxID_CANCEL : wxID_OK;
}

void RunDialogAction(wxDialog* dlg, std::function<void(wxDialog&)> action);

ChooserShown Shown(wxFileDialog& chooser) {
  ChooserShown c{chooser.GetTitle(), (chooser.GetWindowStyle() & wxFD_SAVE) != 0, {}};
  // the wildcard's parts alternate between a filter's text and its patterns
  const wxArrayString parts = wxSplit(chooser.GetWildcard(), '|', '\0');
  // Each filter takes two parts, so its text sits at twice its index. With "Text|*.txt|All|*.*"
  // and index 1, at is 2 and the filter is "All". A negative index counts as 0, and an index past
  // the end leaves the filter empty.
  const std::size_t at = 2 * static_cast<std::size_t>(std::max(0, chooser.GetFilterIndex()));
  if (at < parts.size()) c.filter = parts[at];
  return c;
}

// wxWidgets calls Enter before a modal dialog is shown. Any result other than wxID_NONE becomes
// the dialog's answer and it never appears; wxID_NONE lets it open. Message boxes and choosers are
// answered the first way, other dialogs open and are worked by an action.
class DialogHook : public wxModalDialogHook {
 protected:
  int Enter(wxDialog* dialog) override {
    State& s = S();
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) return AnswerBox(*box);
    if (auto* chooser = dynamic_cast<wxFileDialog*>(dialog); chooser && !s.stopping && !s.files.empty()) {
      s.choosers.push_back(Shown(*chooser));
      chooser->SetPath(s.files.front());
      s.files.pop_front();
      // the toolkit loads the folder just set for the chooser's list: let it finish while the
      // chooser is there, as it does while a user looks at it (after it is gone, the load's end
      // would reach a list that is no more)
      using Clock = std::chrono::steady_clock;
      // Two limits hold at once: the wait ends after 150 ms in which GLib had nothing to dispatch,
      // and in any case after 3 seconds. Each dispatched source starts the 150 ms anew, so a load
      // busy for 400 ms takes about 550 ms here.
      const auto until = Clock::now() + std::chrono::seconds(3);
      for (auto last = Clock::now(); Clock::now() - last < std::chrono::milliseconds(150) && Clock::now() < until;) {
        if (g_main_context_iteration(nullptr, FALSE))
          last = Clock::now();
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      // The program now reads the path from the chooser as if the user had confirmed it.
      return wxID_OK;
    }
    // Reached by a folder chooser, by a file chooser with no path queued, and by any chooser
    // during tear-down. Cancelling keeps the test from hanging in a dialog that nobody will
    // answer.
    if (dynamic_cast<wxFileDialog*>(dialog) || dynamic_cast<wxDirDialog*>(dialog)) {
      if (!s.stopping) ADD_FAILURE() << "a file chooser opened (\"" << Utf8(dialog->GetTitle()) << "\") with no path to give it";
      return wxID_CANCEL;
    }
    ++s.dialogsShown;
    s.modal.insert(dialog);
    std::function<void(wxDialog&)> action;
    if (s.stopping) {
      action = [](wxDialog& d) { d.EndModal(wxID_CANCEL); };
    } else if (s.dialogs.empty()) {
      ADD_FAILURE() << "a dialog the journey did not expect opened: \"" << Utf8(dialog->GetTitle()) << "\" (cancelled)";
      action = [](wxDialog& d) { d.EndModal(wxID_CANCEL); };
    } else {
      // Taken off the queue now, not when it runs, so that a dialog opened in the meantime finds
      // its own action at the front.
      action = std::move(s.dialogs.front());
      s.dialogs.pop_front();
    }
    // The dialog is not on screen yet, so its action cannot run here. It is queued and carried out
    // by the dialog's own modal loop, which starts once wxID_NONE has been returned.
    wxTheApp->CallAfter([dialog, action] { RunDialogAction(dialog, action); });
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override { S().modal.erase(dialog); }

 private:
  int AnswerBox(wxMessageDialog& box) {
    State& s = S();
    const long style = box.GetMessageDialogStyle();
    const Question q{box.GetCaption().ToStdWstring(), box.GetMessage().ToStdWstring()};
    // Recorded before any decision, so Questions() also lists those that were unexpected or came
    // during tear-down.
    s.questions.push_back(q);
    if (s.stopping) return SafeAnswer(style);
    // optional answers apply only to the question they name
    while (!s.answers.empty() && s.answers.front().optional && q.text.find(s.answers.front().contains) == std::wstring::npos)
      s.answers.pop_front();
    if (s.answers.empty()) {
      ADD_FAILURE() << "a question the journey did not expect: \"" << plat::to_utf8(q.caption) << "\": "
                    << plat::to_utf8(q.text);
      return SafeAnswer(style);
    }
    const State::Answer a = s.answers.front();
    s.answers.pop_front();
    // The answer has already left the queue: a mismatch uses it up, and the next question meets
    // the next answer.
    if (!a.contains.empty() && q.text.find(a.contains) == std::wstring::npos) {
      ADD_FAILURE() << "expected a question with \"" << plat::to_utf8(a.contains) << "\", the program asked: "
                    << plat::to_utf8(q.text);
      return SafeAnswer(style);
    }
    const int id = WxAnswer(a.answer);
    // An answer the box has no button for would lead the program down a way no user can take, so
    // it is refused here.
    if (!Offers(style, id)) {
      ADD_FAILURE() << "the question \"" << plat::to_utf8(q.text) << "\" offers no such answer";
      return SafeAnswer(style);
    }
    return id;
  }
};

// Whether a failure now takes the screen's picture (once per journey, while the program is up).
bool& ShotArmed() {
  static bool armed = false;
  return armed;
}
// Where the current journey's picture goes.
fs::path& ShotFile() {
  static fs::path file;
  return file;
}
void InstallFirstFailureShot();
fs::path ShotPath();

// One hook object serves every start of the program. StartProgram registers it and StopProgram
// takes it out again.
DialogHook& Hook() {
  static DialogHook hook;
  return hook;
}

// Runs in the dialog's modal loop and puts itself back in the queue until the dialog is up. An
// action that leaves the dialog open would block the test, so the dialog is then cancelled and,
// outside tear-down, the journey fails.
void RunDialogAction(wxDialog* dlg, std::function<void(wxDialog&)> action) {
  State& s = S();
  if (!s.modal.count(dlg)) return;  // gone already
  if (!dlg->IsShown()) {
    // not up yet: once it is
    wxTheApp->CallAfter([dlg, action] { RunDialogAction(dlg, action); });
    return;
  }
  action(*dlg);
  // The set is asked first: the action may have closed and destroyed the dialog, and then calling
  // IsModal on the pointer would be an error.
  if (s.modal.count(dlg) && dlg->IsModal()) {
    if (!s.stopping)
      ADD_FAILURE() << "the dialog \"" << Utf8(dlg->GetTitle()) << "\" stayed open after the journey's action (cancelled)";
    dlg->EndModal(wxID_CANCEL);
  }
}

// --- what the program reports --------------------------------------------------------------------------

// Every event the program reports while it lives, with its messages and advice, as one line each.
class ReportLog {
 public:
  // The object's own address is registered as the user pointer, which is why copying is forbidden:
  // a copy would not be the one that receives events. The destructor unregisters by the same id.
  ReportLog() { Zypevent::Register4Zypevents(kId, &ReportLog::Got, 0xFFFFFFFFu, this); }
  ~ReportLog() { Zypevent::Unregister4Zypevents(kId); }
  ReportLog(const ReportLog&) = delete;
  ReportLog& operator=(const ReportLog&) = delete;
  std::vector<std::wstring> texts;
  std::vector<int> classes;

 private:
  static constexpr int kId = 71001;
  static int Got(int, void* user, Zypevent* e) {
    auto* self = static_cast<ReportLog*>(user);
    // one line: the report's lines joined
    std::wstring text = e->Format();
    // A report "Failed", line break, tab, "No data" becomes "Failed | No data". The replacement
    // contains no line break, so searching again from the same place cannot find it twice.
    for (std::size_t at = 0; (at = text.find(L"\n\t", at)) != std::wstring::npos;) text.replace(at, 2, L" | ");
    // texts and classes grow together: the same index in both is the same event, and Errors()
    // depends on that.
    self->texts.push_back(text);
    self->classes.push_back(e->GetClass());
    e->Cancel(false);
    return 0;
  }
};

// --- what GTK complains of on standard error ---------------------------------------------------------

// GTK's criticals (a widget given a negative size, a call on a widget in the wrong state) while a
// journey runs: each still goes to standard error as before, and fails the journey. GTK raises most
// of them with g_critical through GLib's structured log, which passes by handlers set with
// g_log_set_handler; the log's writer sees both kinds. It is set once a process (GLib allows no
// second writer) and hands each line to the journey that listens then.
class GtkComplaints {
 public:
  GtkComplaints() {
    // The initialiser of a function's static runs once, so later journeys in the process skip the
    // installation and only make themselves the listener.
    static const bool installed = [] {
      g_log_set_writer_func(&GtkComplaints::Write, nullptr, nullptr);
      return true;
    }();
    (void)installed;
    // GLib may log from any thread, so the listener's pointer and its lines are both guarded by
    // this mutex.
    std::lock_guard<std::mutex> lock(Mutex());
    Current() = this;
  }
  ~GtkComplaints() {
    std::lock_guard<std::mutex> lock(Mutex());
    // Between journeys there is no listener; complaints then go to standard error without being
    // collected.
    Current() = nullptr;
  }
  GtkComplaints(const GtkComplaints&) = delete;
  GtkComplaints& operator=(const GtkComplaints&) = delete;
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return m_lines;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static GtkComplaints*& Current() {
    static GtkComplaints* c = nullptr;
    return c;
  }
  static GLogWriterOutput Write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer user) {
    // The level is a set of flags, so the critical bit is tested instead of comparing the whole
    // value.
    if (level & G_LOG_LEVEL_CRITICAL) {
      std::string domain, message;
      for (gsize i = 0; i < count; ++i) {
        const GLogField& f = fields[i];
        if (!f.key || !f.value) continue;
        // GLib marks a NUL-terminated field with a length of -1; other fields give their size in
        // bytes and need not end in NUL.
        const std::string value = f.length < 0 ? std::string(static_cast<const char*>(f.value))
                                               : std::string(static_cast<const char*>(f.value), static_cast<std::size_t>(f.length));
        if (std::strcmp(f.key, "GLIB_DOMAIN") == 0) domain = value;
        else if (std::strcmp(f.key, "MESSAGE") == 0) message = value;
      }
      // Only criticals of the domain "Gtk" count against the journey. Those of other libraries are
      // passed on to the default writer and nothing more.
      if (domain == "Gtk") {
        std::lock_guard<std::mutex> lock(Mutex());
        if (GtkComplaints* c = Current()) c->m_lines.push_back("Gtk-CRITICAL **: " + message);
      }
    }
    // Called outside the lock's scope, so the default writer does not run while the mutex is held.
    return g_log_writer_default(level, fields, count, user);
  }
  std::vector<std::string> m_lines;
};

}  // namespace

// --- the fixture ----------------------------------------------------------------------------------------

void Journey::SetUp() {
  InstallFirstFailureShot();
  // Failures before the program is up take no picture; StartProgram arms it again.
  ShotArmed() = false;
  ShotFile() = ShotPath();
  PrepareHomes();
  // ASSERT_TRUE returns from SetUp here, so without prepared homes no program is started and
  // m_running is left alone.
  ASSERT_TRUE(H().ready) << H().error;
  RefreshHome();
  // A first start finds an empty home without settings or samples. The shared folder keeps its
  // copy of the data.
  if (m_firstStart) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(H().home, ec)) fs::remove_all(e.path(), ec);
  }
  S() = State{};
  // Both listeners exist before the program starts, so events and GTK complaints raised during its
  // start are recorded too.
  m_events = std::make_shared<ReportLog>();
  m_gtk = std::make_shared<GtkComplaints>();
  StartProgram(!m_firstStart);
}

void Journey::TearDown() {
  // Picture and reports come before StopProgram, while the windows are still up and before the
  // event log is dropped.
  if (HasFailure()) {
    ScreenshotOnFailure();
    for (const std::wstring& t : Reported()) std::fprintf(stderr, "journey: the program reported: %s\n", plat::to_utf8(t).c_str());
  }
  if (m_running) StopProgram(false, AskAnswer::No);
  S() = State{};
  m_events.reset();
  // the program's whole life, its start and end included, without a complaint of GTK's
  if (auto gtk = std::static_pointer_cast<GtkComplaints>(m_gtk)) {
    // each line once, with how often it came
    std::vector<std::pair<std::string, int>> seen;
    for (const std::string& line : gtk->Lines()) {
      auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == line; });
      if (it == seen.end()) seen.emplace_back(line, 1);
      else ++it->second;
    }
    for (const auto& [line, times] : seen) ADD_FAILURE() << "standard error (" << times << " times): " << line;
  }
  // Released only after its lines are read. Destroying it also removes it as the listener.
  m_gtk.reset();
}

void Journey::StartProgram(bool named) {
  InstallProgramWiring();
  // The toolkit keeps hold of argc and argv after wxEntryStart returns, so they and the strings
  // they point to are static. A restart fills the same storage again.
  static char arg0[] = "vantelo";
  static std::string workspace;
  static char* argv[3] = {};
  static int argc = 0;
  workspace = H().workspace.string();
  argv[0] = arg0;
  argv[1] = named ? workspace.data() : nullptr;
  argv[2] = nullptr;
  argc = named ? 2 : 1;
  // wxWidgets takes the application object over and deletes it in wxEntryCleanup, hence a new one
  // for each start.
  wxApp::SetInstance(new VanteloApp);
  ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run journeys under scripts/xvfb-exec.sh";
  // Saving screenshots as PNG needs this handler. A second one is not added when the program
  // already has it; AddHandler takes ownership.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  // The hook and the menu handler are in place before CallOnInit, so a dialog opened during the
  // start is answered as well.
  Hook().Register();
  wxTheApp->Bind(wxEVT_MENU_OPEN, &OnMenuOpen);
  // Set before CallOnInit: if that fails, TearDown still stops the program and cleans the toolkit
  // up.
  m_running = true;
  ShotArmed() = true;
  ASSERT_TRUE(wxTheApp->CallOnInit()) << "the program did not start";
  // Runs when the initialisation has returned but before the wait for the workspace, so a journey
  // can step in while the program is still starting.
  if (m_atStart) m_atStart();
  // The frame alone is not enough: the workspace must be loaded and its pane must show it, or the
  // first step would search an empty tree.
  ASSERT_TRUE(WaitFor([] {
    CMainFrame* f = static_cast<VanteloApp*>(wxTheApp)->GetMainFrame();
    return f && f->IsShownOnScreen() && CTavrinApp::m_workspace.store && f->GetWorkspaceView()->GetStore();
  })) << "the workspace was not restored";
  EXPECT_TRUE(Settle()) << "the program did not come to rest after its start";
}

// Ends the program the way a user does, or forces it down for TearDown. Both ways lead to the same
// clean-up, which leaves the process ready for another StartProgram.
void Journey::StopProgram(bool asUser, AskAnswer save) {
  State& s = S();
  auto* app = static_cast<VanteloApp*>(wxTheApp);
  if (asUser) {
    // the save question comes only when the workspace changed
    s.answers.push_front(State::Answer{save, L"Save workspace changes?", true});
    if (m_exitBy == ExitBy::AltF4) {
      EXPECT_TRUE(WindowManagerRuns()) << "Alt+F4 closes a window only under a window manager";
      EXPECT_TRUE(PressKeysOnDisplay({kKeysymAltL, kKeysymF4})) << "the display server fakes no keys";
    } else {
      PressRibbon("File", "Exit");
    }
  } else {
    // From here message boxes get SafeAnswer and dialogs are cancelled without a failure, so an
    // open dialog or an unsaved change does not hold up the end.
    s.stopping = true;
    if (CMainFrame* f = app->GetMainFrame()) {
      wxCommandEvent exit(wxEVT_MENU, CommandWxId(shellcmd::ID_APP_EXIT_CMD));
      exit.SetEventObject(f);
      f->ProcessWindowEvent(exit);
    }
  }
  // The main frame's pointer and the list of top-level windows must both be empty; a dialog left
  // open also counts as still running.
  const bool gone = WaitFor([app] { return !app->GetMainFrame() && wxTopLevelWindows.IsEmpty(); });
  if (asUser) { EXPECT_TRUE(gone) << (m_exitBy == ExitBy::AltF4 ? "Alt+F4" : "File > Exit") << " did not end the program"; }
  if (!gone) {
    s.stopping = true;
    // Destroy puts off the deletion of a top-level window until idle time, which the wait after
    // this loop provides.
    for (wxWindow* w : wxTopLevelWindows) w->Destroy();
    WaitFor([] { return wxTopLevelWindows.IsEmpty(); });
  }
  // Unused answers and paths must not reach the next start. Questions and choosers already
  // recorded stay, so a journey can still read them after Restart.
  s.answers.clear();
  s.files.clear();
  // Both are undone while the application object still exists; wxEntryCleanup deletes it.
  wxTheApp->Unbind(wxEVT_MENU_OPEN, &OnMenuOpen);
  Hook().Unregister();
  // as wxEntry ends: the application's exit, then the toolkit's
  ShotArmed() = false;
  wxTheApp->OnExit();
  wxEntryCleanup();
  CTavrinApp::ResetForTests();
  m_running = false;
  // Restart goes on with the same State, where questions and dialogs must count as expected or
  // unexpected again.
  s.stopping = false;
}

bool Journey::WaitPlacedByWindowManager() {
  // Without a window manager there is nobody to take the frame over, so only the check for an
  // unchanged place remains.
  if (WindowManagerRuns() && !WaitFor([this] { return ManagedByWindowManager(&Frame()); })) return false;
  // the manager's moves and resizes come as events of their own: the place has stopped changing
  // once a settled program shows it unchanged
  for (int turn = 0; turn < 50; ++turn) {
    const wxRect was = Frame().GetScreenRect();
    if (!Settle()) return false;
    if (Frame().GetScreenRect() == was) return true;
  }
  return false;
}

// `meanwhile` runs while the program is down and may change files it will read. The home is not
// refreshed, so what the first run saved is what the second one finds.
void Journey::Restart(AskAnswer save, const std::function<void()>& meanwhile) {
  ASSERT_TRUE(m_running);
  StopProgram(true, save);
  if (meanwhile) meanwhile();
  StartProgram();
}

VanteloApp& Journey::App() { return *static_cast<VanteloApp*>(wxTheApp); }

CMainFrame& Journey::Frame() {
  CMainFrame* f = App().GetMainFrame();
  // There is no frame before the start has finished or after the program has ended. GoogleTest
  // reports the exception as a failure of the test, which is easier to read than a crash on a null
  // reference.
  if (!f) throw std::logic_error("the program has no main frame");
  return *f;
}

wxAuiNotebook* Journey::Tabs() { return Frame().GetTabs(); }

// A tab's name: its caption without the "*" a document with unsaved changes shows.
static wxString TabName(const wxString& caption) {
  return caption.EndsWith("*") ? caption.Left(caption.length() - 1) : caption;
}

std::vector<wxString> Journey::TabTitles() {
  std::vector<wxString> out;
  wxAuiNotebook* tabs = Tabs();
  for (size_t i = 0; i < tabs->GetPageCount(); ++i) out.push_back(TabName(tabs->GetPageText(i)));
  return out;
}

wxString Journey::ActiveCaption() {
  const int at = Tabs()->GetSelection();
  return at == wxNOT_FOUND ? wxString() : Tabs()->GetPageText(static_cast<size_t>(at));
}

wxString Journey::ActiveTitle() { return TabName(ActiveCaption()); }

wxWindow* Journey::ActiveTab() {
  wxAuiNotebook* tabs = Tabs();
  const int sel = tabs->GetSelection();
  return sel == wxNOT_FOUND ? nullptr : tabs->GetPage(static_cast<size_t>(sel));
}

// Accepts the caption with or without its "*", and takes the first tab that fits. It returns false
// without a failure, leaving the caller to decide what a missing tab means.
bool Journey::SelectTab(const wxString& title) {
  wxAuiNotebook* tabs = Tabs();
  for (size_t i = 0; i < tabs->GetPageCount(); ++i)
    if (tabs->GetPageText(i) == title || TabName(tabs->GetPageText(i)) == title) {
      // a click on a tab selects it through the notebook's own change events
      tabs->SetSelection(i);
      Settle();
      return true;
    }
  return false;
}

// Presses the close button where it is drawn instead of asking the notebook to remove the page, so
// the program's own close handling runs.
bool Journey::CloseTabWithItsButton(const wxString& title) {
  Settle();
  wxAuiTabCtrl* strip = nullptr;
  wxRect rect;
  // The first pass wants the exact caption and the second accepts part of it, so "Chart" prefers a
  // tab "Chart" to an earlier "Chart 2". A split notebook has several strips, hence the loop over
  // all of them; the first hit ends the search.
  for (const bool exact : {true, false})
    for (wxAuiTabCtrl* ctrl : FindAll<wxAuiTabCtrl>(Tabs()))
      for (size_t i = 0; !strip && i < ctrl->GetPageCount(); ++i) {
        const wxString& caption = ctrl->GetPage(i).caption;
        if (exact ? caption == title : caption.Contains(title)) {
          strip = ctrl;
          rect = ctrl->GetPage(i).rect;
        }
      }
  if (!strip) return false;
  const int y = rect.y + rect.height / 2;
  // The button's rectangle is not asked for. The tab's middle line is probed pixel by pixel from
  // the right, where the close button normally sits, until the strip's hit test reports it.
  for (int x = rect.GetRight(); x >= rect.x; --x) {
    wxAuiTabContainerButton* button = nullptr;
    if (strip->ButtonHitTest(x, y, &button) && button && button->id == wxAUI_BUTTON_CLOSE) {
      Click(strip, wxPoint(x, y));
      return true;
    }
  }
  return false;
}

void Journey::CloseTab(const wxString& title) {
  const std::size_t count = TabTitles().size();
  ASSERT_TRUE(CloseTabWithItsButton(title)) << "no close button on the tab " << title.utf8_string();
  // Adding one to the new count avoids subtracting from the unsigned old one, which would wrap at
  // zero.
  ASSERT_TRUE(WaitFor([&] { return TabTitles().size() + 1 == count; })) << "the tab did not close";
  Settle();
}

// Checks both halves of a hidden page, its label on the bar and its body, since either could stay
// behind alone. The page left active must itself be shown, or the ribbon would be blank.
void Journey::ExpectNoRibbonPages(const std::vector<wxString>& labels) {
  wxRibbonBar* ribbon = Frame().GetRibbon();
  for (size_t i = 0; i < ribbon->GetPageCount(); ++i) {
    wxRibbonPage* p = ribbon->GetPage(i);
    if (std::none_of(labels.begin(), labels.end(), [&](const wxString& l) { return p->GetLabel().Contains(l); }))
      continue;
    EXPECT_FALSE(ribbon->IsPageShown(i)) << p->GetLabel() << ": its label stayed on the ribbon";
    EXPECT_FALSE(p->IsShown()) << p->GetLabel() << ": its greyed groups stayed on the ribbon";
  }
  const int active = ribbon->GetActivePage();
  ASSERT_GE(active, 0);
  EXPECT_TRUE(ribbon->IsPageShown(static_cast<size_t>(active)));
  EXPECT_TRUE(ribbon->GetPage(static_cast<size_t>(active))->IsShown());
}

const fs::path& Journey::Workspace() const { return H().workspace; }
const fs::path& Journey::Home() const { return H().home; }

// --- waiting ---------------------------------------------------------------------------------------------

bool Journey::WaitFor(const std::function<bool()>& done, std::uint64_t bound_ms) {
  // No main loop is running between steps, so a loop is created here and made the active one. The
  // activator restores the previous loop at the end, which lets a wait run inside a dialog or
  // another wait.
  wxEventLoop loop;
  wxEventLoopActivator activate(&loop);
  const std::uint64_t end = plat::tick_ms() + bound_ms;
  while (!done() && plat::tick_ms() < end) {
    while (loop.Pending()) loop.Dispatch();
    // Dispatching alone does not run CallAfter calls or idle work; deferred deletions and
    // interface updates depend on these two.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    if (done()) break;
    loop.DispatchTimeout(5);
  }
  // Asked once more, so a condition met just at the deadline still counts. `done` is called many
  // times and should be cheap and free of side effects.
  return done();
}

// Returns true after three rounds in a row without work, with a pause of up to 5 ms between
// rounds; any activity starts the count again. False means the program was still busy when the
// bound ran out.
bool Journey::Settle(std::uint64_t bound_ms) {
  wxEventLoop loop;
  wxEventLoopActivator activate(&loop);
  const std::uint64_t end = plat::tick_ms() + bound_ms;
  int quiet = 0;
  // A notice whose handler is still running (it opened the modal dialog this step works in) stays
  // counted until that handler returns: a count that has not moved for this long is not waited on.
  constexpr std::uint64_t kStuck_ms = 250;
  // If the count goes to 1 at 100 ms and stays there, the rounds are busy until 350 ms. After that
  // the notice is ignored, and three quiet rounds end the wait.
  std::uint64_t lastCount = 0, lastMove = plat::tick_ms();
  while (plat::tick_ms() < end) {
    bool busy = false;
    while (loop.Pending()) {
      loop.Dispatch();
      busy = true;
    }
    // Asked before the queue is processed, because afterwards it may be empty and the round would
    // pass for a quiet one.
    if (wxTheApp->HasPendingEvents()) busy = true;
    wxTheApp->ProcessPendingEvents();
    if (wxTheApp->ProcessIdle()) busy = true;
    // a notice still on its way through the program's messaging (a pump thread, a window it is
    // handed to): what it does lands after a quiet loop otherwise
    if (const std::uint64_t count = GetZypmsgCount(0xFFFFFFFFu); count != 0) {
      if (count != lastCount) lastMove = plat::tick_ms();
      if (plat::tick_ms() - lastMove < kStuck_ms) busy = true;
      lastCount = count;
    } else {
      lastCount = 0;
    }
    quiet = busy ? 0 : quiet + 1;
    if (quiet >= 3) return true;
    loop.DispatchTimeout(5);
  }
  return false;
}

// --- ribbon ----------------------------------------------------------------------------------------------

Journey::Ribbon Journey::FindRibbonButton(const wxString& pageLabel, const wxString& caption, bool mustShow) {
  // With mustShow a missing page or button is a failure and the page is opened. Without it this is
  // a plain look: nothing is reported and the ribbon stays as it is. Anything not found returns an
  // empty Ribbon, whose null bar the callers test.
  wxRibbonBar* ribbon = Frame().GetRibbon();
  std::string seen;
  for (size_t i = 0; i < ribbon->GetPageCount(); ++i) {
    wxRibbonPage* page = ribbon->GetPage(i);
    // "Point && Figure" is a caption's way of writing the "Point & Figure" the page shows
    if (Plain(page->GetLabel()) != Plain(pageLabel) && page->GetLabel() != pageLabel && page->GetLabel() != Plain(pageLabel))
      continue;
    if (!ribbon->IsPageShown(i)) {
      if (mustShow) ADD_FAILURE() << "the ribbon page \"" << Utf8(pageLabel) << "\" is not shown";
      return {};
    }
    for (wxWindow* panel : page->GetChildren())
      for (wxWindow* child : panel->GetChildren()) {
        auto* bar = dynamic_cast<wxRibbonButtonBar*>(child);
        if (!bar) continue;
        for (size_t n = 0; n < bar->GetButtonCount(); ++n) {
          // The caption comes from the frame by command id, with the command recovered from the
          // wxWidgets id; texts that do not match are kept for the failure message.
          const int id = bar->GetItemId(bar->GetItem(n));
          const wxString label = Frame().RibbonText(CommandFromWxId(id), bar);
          if (label == caption) {
            if (mustShow) ribbon->SetActivePage(i);  // the user opens the page first
            return {bar, id};
          }
          seen += "\n  " + Utf8(label);
        }
      }
    if (mustShow)
      ADD_FAILURE() << "the ribbon page \"" << Utf8(pageLabel) << "\" has no button \"" << Utf8(caption) << "\"; it has:" << seen;
    return {};
  }
  if (mustShow) ADD_FAILURE() << "the ribbon has no page \"" << Utf8(pageLabel) << "\"";
  return {};
}

RibbonButtonState Journey::RibbonState(const wxString& page, const wxString& caption) {
  RibbonButtonState st;
  const Ribbon b = FindRibbonButton(page, caption, false);
  if (!b.bar) return st;
  st.found = true;
  // what the ribbon's own update asks
  wxUpdateUIEvent ui(b.id);
  ui.SetEventObject(b.bar);
  b.bar->ProcessWindowEvent(ui);
  // An update event no handler touches leaves a control usable, so the button counts as enabled
  // unless a handler said otherwise. Checked is the reverse: it needs a handler that set it.
  st.enabled = !ui.GetSetEnabled() || ui.GetEnabled();
  st.checked = ui.GetSetChecked() && ui.GetChecked();
  return st;
}

std::vector<wxString> Journey::RibbonGroups(const wxString& pageLabel) {
  // Opens the page as a side effect and settles before measuring, because panels of a page that is
  // not active need not have their final sizes.
  std::vector<wxString> out;
  Settle();
  wxRibbonBar* ribbon = Frame().GetRibbon();
  for (size_t i = 0; i < ribbon->GetPageCount(); ++i) {
    wxRibbonPage* page = ribbon->GetPage(i);
    if (Plain(page->GetLabel()) != Plain(pageLabel) || !ribbon->IsPageShown(i)) continue;
    if (static_cast<int>(i) != ribbon->GetActivePage()) ribbon->SetActivePage(i);  // the user opens the page
    Settle();
    for (wxWindow* child : page->GetChildren()) {
      auto* panel = dynamic_cast<wxRibbonPanel*>(child);
      if (!panel || !panel->IsShownOnScreen()) continue;
      const wxSize size = panel->GetSize();
      // a group drawn with room for what it holds, or collapsed to its button
      bool room = size.x > 8 && size.y > 8;
      for (wxWindow* inner : panel->GetChildren())
        if (inner->IsShown() && (inner->GetSize().x <= 0 || inner->GetSize().y <= 0) && !panel->IsMinimised()) room = false;
      if (room) out.push_back(Plain(panel->GetLabel()));
    }
  }
  return out;
}

void Journey::PressRibbon(const wxString& page, const wxString& caption) {
  const Ribbon b = FindRibbonButton(page, caption, true);
  if (!b.bar) return;
  // The state is checked first because an event sent by hand would reach the handler even if the
  // button were greyed.
  const RibbonButtonState st = RibbonState(page, caption);
  if (!st.enabled) {
    ADD_FAILURE() << "the ribbon button \"" << Utf8(caption) << "\" on \"" << Utf8(page) << "\" is disabled";
    return;
  }
  wxRibbonButtonBarEvent click(wxEVT_RIBBONBUTTONBAR_CLICKED, b.id, b.bar, b.bar->GetItemById(b.id));
  click.SetEventObject(b.bar);
  click.SetInt(st.checked ? 0 : 1);  // a toggle flips
  b.bar->ProcessWindowEvent(click);
  Settle();
}

void Journey::PressRibbonMenu(const wxString& page, const wxString& caption, const wxString& item) {
  const Ribbon b = FindRibbonButton(page, caption, true);
  if (!b.bar) return;
  if (!RibbonState(page, caption).enabled) {
    ADD_FAILURE() << "the ribbon button \"" << Utf8(caption) << "\" on \"" << Utf8(page) << "\" is disabled";
    return;
  }
  State& s = S();
  // Armed before the click is sent: showing a menu can run the toolkit's loop inside the handler,
  // so the popup may be finished before ProcessWindowEvent returns. The wait then ends at once.
  s.ArmPopup(State::PopupMode::Pick, item);
  wxRibbonButtonBarEvent drop(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, b.id, b.bar, b.bar->GetItemById(b.id));
  drop.SetEventObject(b.bar);
  b.bar->ProcessWindowEvent(drop);
  const bool done = WaitFor([&s] { return s.popupDone; }, 5000);
  // Disarmed even after a timeout, so a menu that comes late is not taken for the one wanted here.
  s.popupMode = State::PopupMode::Off;
  if (!done) ADD_FAILURE() << "the ribbon button \"" << Utf8(caption) << "\" showed no menu";
  else if (!s.popupError.empty()) ADD_FAILURE() << s.popupError;
  Settle();
}

// --- popups ----------------------------------------------------------------------------------------------

void Journey::RightClick(wxWindow* w, wxPoint at) {
  SendMouse(w, wxEVT_MOTION, at, 0, 0);
  // the toolkit asks for a context menu when the press is not taken, then the release comes
  wxMouseEvent down(wxEVT_RIGHT_DOWN);
  down.SetPosition(at);
  down.m_rightDown = true;
  down.SetEventObject(w);
  down.SetId(w->GetId());
  const bool taken = w->GetEventHandler()->ProcessEvent(down);
  if (!taken) {
    // A context menu event carries screen coordinates, whereas the mouse events around it use the
    // window's own.
    wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, w->GetId(), w->ClientToScreen(at));
    menu.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(menu);
  }
  SendMouse(w, wxEVT_RIGHT_UP, at, 0, 0);
}

void Journey::PickPopup(wxWindow* w, wxPoint at, const wxString& item) {
  ASSERT_NE(nullptr, w);
  State& s = S();
  s.ArmPopup(State::PopupMode::Pick, item);
  RightClick(w, at);
  const bool done = WaitFor([&s] { return s.popupDone; }, 5000);
  s.popupMode = State::PopupMode::Off;
  if (!done) ADD_FAILURE() << "a right click showed no popup (wanted \"" << Utf8(item) << "\")";
  else if (!s.popupError.empty()) ADD_FAILURE() << s.popupError;
  Settle();
}

// ArmPopup empties the list first, so when no popup comes the result is empty and not a previous
// menu's items.
std::vector<wxString> Journey::PopupItems(wxWindow* w, wxPoint at) {
  State& s = S();
  s.ArmPopup(State::PopupMode::List);
  RightClick(w, at);
  const bool done = WaitFor([&s] { return s.popupDone; }, 5000);
  s.popupMode = State::PopupMode::Off;
  if (!done) ADD_FAILURE() << "a right click showed no popup";
  Settle();
  return s.popupItems;
}

// List mode also takes down a popup that does appear, so a wrong result leaves no menu open for
// the next step.
bool Journey::ShowsNoPopup(wxWindow* w, wxPoint at) {
  State& s = S();
  s.ArmPopup(State::PopupMode::List);
  RightClick(w, at);
  Settle();
  const bool shown = s.popupDone;
  s.popupMode = State::PopupMode::Off;
  return !shown;
}

// --- explorer panes --------------------------------------------------------------------------------------

wxTreeCtrl* Journey::ExplorerTree(const wxString& paneCaption) {
  // Looks through the shown docked panes first, then through the tabs of the two explorer
  // notebooks, selecting each tab that fits before it searches there. Captions are compared by
  // their beginning. If nothing fits, the failure lists what there was.
  CMainFrame& f = Frame();
  wxAuiPaneInfoArray& panes = f.GetAuiManager().GetAllPanes();
  for (size_t i = 0; i < panes.size(); ++i) {
    const wxAuiPaneInfo& p = panes[i];
    if (!p.IsShown() || !p.caption.StartsWith(paneCaption)) continue;
    if (auto* tree = FindFirst<wxTreeCtrl>(p.window)) return tree;
  }
  for (bool right : {false, true}) {
    wxAuiNotebook* book = f.GetExplorerBook(right);
    if (!book || !f.GetAuiManager().GetPane(book).IsShown()) continue;
    for (size_t i = 0; i < book->GetPageCount(); ++i) {
      if (!book->GetPageText(i).StartsWith(paneCaption)) continue;
      book->SetSelection(i);  // a click on the pane's tab
      Settle();
      if (auto* tree = FindFirst<wxTreeCtrl>(book->GetPage(i))) return tree;
    }
  }
  std::string shown;
  for (size_t i = 0; i < panes.size(); ++i)
    if (panes[i].IsShown()) shown += "\n  " + Utf8(panes[i].caption);
  for (bool right : {false, true})
    if (wxAuiNotebook* book = f.GetExplorerBook(right))
      for (size_t i = 0; i < book->GetPageCount(); ++i) shown += "\n  tab " + Utf8(book->GetPageText(i));
  ADD_FAILURE() << "no shown pane \"" << Utf8(paneCaption) << "\"; there are:" << shown;
  return nullptr;
}

wxTreeItemId Journey::FindInSubfolders(wxTreeCtrl* tree, const wxTreeItemId& folder, const wxString& text,
                                       std::string* seen) {
  wxTreeItemId found;
  // Two cookies, because the walk over an inner folder runs in the middle of the walk over the
  // outer one and each needs its own place.
  wxTreeItemIdValue c1, c2;
  tree->Expand(folder);  // its expander clicked
  Settle();
  for (wxTreeItemId sub = tree->GetFirstChild(folder, c1); sub.IsOk(); sub = tree->GetNextChild(folder, c1)) {
    if (!tree->IsExpanded(sub)) {
      tree->Expand(sub);  // its expander clicked
      Settle();
    }
    for (wxTreeItemId it = tree->GetFirstChild(sub, c2); it.IsOk(); it = tree->GetNextChild(sub, c2)) {
      if (seen) *seen += "\n  " + tree->GetItemText(it).utf8_string();
      // The first match is kept, but the walk goes on: `seen` then lists every item and all the
      // subfolders end up open.
      if (!found.IsOk() && tree->GetItemText(it).Contains(text)) found = it;
    }
  }
  return found;
}

wxTreeItemId Journey::FindItem(wxTreeCtrl* tree, const wxString& path) {
  if (!tree) return {};
  wxArrayString parts = wxSplit(path, '|', '\0');
  wxTreeItemId at = tree->GetRootItem();
  size_t first = 0;
  // A visible root is part of the path and must match its first part, as in
  // "SampleWorkspace|Prices", where the search begins at part 1. With a hidden root the first part
  // already names a branch below it.
  if (!tree->HasFlag(wxTR_HIDE_ROOT)) {
    if (parts.empty() || tree->GetItemText(at) != parts[0]) {
      ADD_FAILURE() << "the tree's root is \"" << Utf8(tree->GetItemText(at)) << "\", not \"" << Utf8(parts.empty() ? "" : parts[0]) << "\"";
      return {};
    }
    first = 1;
  }
  for (size_t i = first; i < parts.size(); ++i) {
    // A branch is opened before its children are read and the program is given time to settle,
    // since a tree may fill a branch only when it opens.
    if (tree->ItemHasChildren(at) && !tree->IsExpanded(at)) {
      tree->Expand(at);  // the user opens the branch
      Settle();
    }
    wxTreeItemIdValue cookie;
    wxTreeItemId found;
    std::string there;
    for (wxTreeItemId c = tree->GetFirstChild(at, cookie); c.IsOk(); c = tree->GetNextChild(at, cookie)) {
      if (tree->GetItemText(c) == parts[i]) {
        found = c;
        break;
      }
      there += "\n  " + Utf8(tree->GetItemText(c));
    }
    if (!found.IsOk()) {
      ADD_FAILURE() << "no item \"" << Utf8(parts[i]) << "\" under \"" << Utf8(tree->GetItemText(at)) << "\"; there are:" << there;
      return {};
    }
    at = found;
  }
  return at;
}

wxPoint Journey::ItemPoint(wxTreeCtrl* tree, const wxTreeItemId& item) {
  tree->EnsureVisible(item);
  Settle();
  wxRect rect;
  // The last argument asks for the rectangle of the text alone, without the expander or the rest
  // of the row, so a click there lands on the item.
  if (!tree->GetBoundingRect(item, rect, true)) {
    ADD_FAILURE() << "the item \"" << Utf8(tree->GetItemText(item)) << "\" is not in view";
    return {};
  }
  // At most 20 pixels into the text: a text 200 wide is hit at 20, one 30 wide at its middle, 15.
  // A long label that runs out of view is still hit near its start.
  return wxPoint(rect.x + std::min(rect.width / 2, 20), rect.y + rect.height / 2);
}

void Journey::SelectItem(wxTreeCtrl* tree, const wxTreeItemId& item) {
  // A missing tree or item is passed over quietly; ExplorerTree and FindItem have already reported
  // it.
  if (!tree || !item.IsOk()) return;
  Click(tree, ItemPoint(tree, item));
}

void Journey::DoubleClick(wxTreeCtrl* tree, const wxTreeItemId& item) {
  if (!tree || !item.IsOk()) return;
  DoubleClickAt(tree, ItemPoint(tree, item));
}

// `item` is the name directly under the root, because the same text is then looked for in the
// caption of the active tab. The wait is needed as the tab may open some time after the double
// click.
void Journey::OpenFromWorkspace(const wxString& item) {
  wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  DoubleClick(tree, FindItem(tree, "SampleWorkspace|" + item));
  ASSERT_TRUE(WaitFor([&] {
    return ActiveTab() && Tabs()->GetSelection() >= 0 &&
           Tabs()->GetPageText(static_cast<size_t>(Tabs()->GetSelection())).Contains(item);
  })) << "the tab of " << Utf8(item) << " did not open";
  Settle();
}

bool Journey::DragDraws(wxWindow* pane) {
  if (!pane) return false;
  const wxImage was = Shot(pane);
  const wxSize s = pane->GetClientSize();
  Drag(pane, wxPoint(s.x / 3, s.y / 3), wxPoint(s.x / 2, s.y / 2));
  Settle();
  // The comparison is made before Escape is sent, since that key is there to drop what the drag
  // began and leave the pane for the next step.
  const bool drew = !SameImage(was, Shot(pane));
  Key(pane, WXK_ESCAPE);
  Settle();
  return drew;
}

void Journey::RightClickPick(wxTreeCtrl* tree, const wxTreeItemId& item, const wxString& caption) {
  if (!tree || !item.IsOk()) {
    ADD_FAILURE() << "no item to right-click for \"" << Utf8(caption) << "\"";
    return;
  }
  PickPopup(tree, ItemPoint(tree, item), caption);
}

bool Journey::DragItemTo(wxTreeCtrl* tree, const wxTreeItemId& item, wxWindow* target, wxPoint at) {
  if (!tree || !item.IsOk() || !target) return false;
  return PointerDrag(tree, ItemPoint(tree, item), target, at);
}

bool Journey::PointerDrag(wxWindow* source, wxPoint from, wxWindow* target, wxPoint to) {
  if (!source || !target) return false;
  // Shared, because each step below holds a copy of the pointer object and the steps outlive this
  // scope's statements.
  auto pointer = std::make_shared<Pointer>();
  if (!pointer->Ready()) {
    ADD_FAILURE() << "no XTest on this display";
    return false;
  }
  // Display-level input goes to whatever window lies under the pointer, so the frame has to be in
  // front. The screen points are worked out after settling, in case that moved anything.
  Frame().Raise();
  Settle();
  const wxPoint a = source->ClientToScreen(from), b = target->ClientToScreen(to);
  // The steps run from a timer: once a drag and drop starts, the toolkit's own loop runs until the
  // drop. A few small moves first: a press that moves a little starts a drag.
  std::vector<std::function<void()>> steps;
  steps.push_back([=] { pointer->Move(a); });
  steps.push_back([=] { pointer->Button(true); });
  for (int i = 1; i <= 6; ++i) steps.push_back([=] { pointer->Move(a + wxPoint(4 * i, 2 * i)); });
  // Multiplying before dividing makes the last step land exactly on the target. From (100,100) to
  // (300,200), step 5 gives (200,150) and step 10 gives (300,200).
  for (int i = 1; i <= 10; ++i) steps.push_back([=] { pointer->Move(a + (b - a) * i / 10); });
  // Small moves to and fro over the target give it motion events to answer before the button is
  // released. That makes 25 steps in all, about a second at 40 ms each.
  for (int i = 0; i < 6; ++i) steps.push_back([=] { pointer->Move(b + wxPoint(i % 2, 0)); });
  steps.push_back([=] { pointer->Button(false); });
  auto next = std::make_shared<std::size_t>(0);
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [steps, next](wxTimerEvent&) {
    // The timer can fire again between the last step and Stop, hence the check.
    if (*next < steps.size()) steps[(*next)++]();
  });
  timer.Start(40);
  const bool played = WaitFor([&] { return *next >= steps.size(); }, 20000);
  timer.Stop();
  Settle();
  // True says that all steps were played, not that the target accepted the drop.
  return played;
}

// --- mouse and keys --------------------------------------------------------------------------------------

void Journey::SendMouse(wxWindow* w, wxEventType type, wxPoint at, int modifiers, int buttonsDown) {
  wxMouseEvent e(type);
  e.SetPosition(at);
  e.SetEventObject(w);
  e.SetId(w->GetId());
  e.SetControlDown(modifiers & wxMOD_CONTROL);
  e.SetShiftDown(modifiers & wxMOD_SHIFT);
  e.SetAltDown(modifiers & wxMOD_ALT);
  // buttonsDown is a set of bits for the buttons held during the event: 1 left, 2 right, 4 middle.
  // A release is therefore sent without its own button's bit.
  e.SetLeftDown(buttonsDown & 1);
  e.SetRightDown(buttonsDown & 2);
  e.SetMiddleDown(buttonsDown & 4);
  if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK) e.m_clickCount = type == wxEVT_LEFT_DCLICK ? 2 : 1;
  // The handler runs before this returns, but what it queued or posted does not; that is why the
  // callers settle.
  w->GetEventHandler()->ProcessEvent(e);
}

void Journey::Click(wxWindow* w, wxPoint at, int modifiers, wxMouseButton button) {
  ASSERT_NE(nullptr, w);
  if (button == wxMOUSE_BTN_RIGHT) {
    RightClick(w, at);
    Settle();
    return;
  }
  SendMouse(w, wxEVT_MOTION, at, modifiers, 0);
  if (w->AcceptsFocus()) w->SetFocus();  // a press focuses a window that takes focus
  SendMouse(w, wxEVT_LEFT_DOWN, at, modifiers, 1);
  SendMouse(w, wxEVT_LEFT_UP, at, modifiers, 0);
  Settle();
}

wxWindow* Journey::WindowAt(wxWindow* root, wxPoint at, wxPoint* local) {
  // Goes down from root to the innermost shown child under the point. Top-level children such as
  // dialogs are skipped, being windows of their own on the screen. `local` receives the point in
  // the coordinates of the window found.
  if (!root) return nullptr;
  const wxPoint screen = root->ClientToScreen(at);
  wxWindow* found = root;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (wxWindow* c : found->GetChildren())
      if (!c->IsTopLevel() && c->IsShownOnScreen() && c->GetScreenRect().Contains(screen)) {
        found = c;
        deeper = true;
        break;
      }
  }
  if (local) *local = found->ScreenToClient(screen);
  return found;
}

void Journey::ClickListRow(wxListCtrl* list, long row) {
  ASSERT_NE(nullptr, list);
  wxRect rect;
  ASSERT_TRUE(list->GetItemRect(row, rect)) << "the list has no row " << row;
  wxPoint local;
  // A list control may draw its rows in an inner window, and the mouse events must go to that one,
  // not to the control around it.
  wxWindow* w = WindowAt(list, wxPoint(rect.x + std::min(rect.width / 2, 20), rect.y + rect.height / 2), &local);
  Click(w, local);
}

void Journey::DoubleClickAt(wxWindow* w, wxPoint at, int modifiers) {
  ASSERT_NE(nullptr, w);
  SendMouse(w, wxEVT_MOTION, at, modifiers, 0);
  if (w->AcceptsFocus()) w->SetFocus();
  SendMouse(w, wxEVT_LEFT_DOWN, at, modifiers, 1);
  SendMouse(w, wxEVT_LEFT_UP, at, modifiers, 0);
  // The second press arrives as a double-click event in place of another button-down, as the
  // toolkit reports it.
  SendMouse(w, wxEVT_LEFT_DCLICK, at, modifiers, 1);
  SendMouse(w, wxEVT_LEFT_UP, at, modifiers, 0);
  Settle();
}

void Journey::Drag(wxWindow* w, wxPoint from, wxPoint to, int modifiers, int steps) {
  ASSERT_NE(nullptr, w);
  // At least one move with the button held, as a press and release without one would be a click.
  steps = std::max(steps, 1);
  SendMouse(w, wxEVT_MOTION, from, modifiers, 0);
  if (w->AcceptsFocus()) w->SetFocus();
  SendMouse(w, wxEVT_LEFT_DOWN, from, modifiers, 1);
  Settle();
  for (int i = 1; i <= steps; ++i) {
    // Moving from 0 to 10 in 4 steps gives 2, 5, 7 and 10: whole-number division rounds on the
    // way, but the last step is exact.
    SendMouse(w, wxEVT_MOTION, from + (to - from) * i / steps, modifiers, 1);
    Settle();
  }
  SendMouse(w, wxEVT_LEFT_UP, to, modifiers, 0);
  Settle();
}

void Journey::MoveMouse(wxWindow* w, wxPoint at) {
  ASSERT_NE(nullptr, w);
  SendMouse(w, wxEVT_MOTION, at, 0, 0);
  Settle();
}

void Journey::Wheel(wxWindow* w, wxPoint at, int rotation, int modifiers) {
  ASSERT_NE(nullptr, w);
  // a turn the window does not take goes on to its parents, as the toolkit passes it on
  wxPoint screen = w->ClientToScreen(at);
  // The position is worked out anew for each window from the screen point. The climb ends at the
  // first window that handles the turn, or at the top-level window.
  for (wxWindow* win = w; win; win = win->IsTopLevel() ? nullptr : win->GetParent()) {
    wxMouseEvent e(wxEVT_MOUSEWHEEL);
    e.SetPosition(win->ScreenToClient(screen));
    e.SetEventObject(win);
    e.SetId(win->GetId());
    e.SetControlDown(modifiers & wxMOD_CONTROL);
    e.SetShiftDown(modifiers & wxMOD_SHIFT);
    e.SetAltDown(modifiers & wxMOD_ALT);
    e.m_wheelRotation = rotation;
    // wxWidgets counts 120 as one notch, so a rotation of 120 is one notch forward and -120 one
    // back.
    e.m_wheelDelta = 120;
    e.m_linesPerAction = 3;
    e.m_columnsPerAction = 3;
    e.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    if (win->GetEventHandler()->ProcessEvent(e)) break;
  }
  Settle();
}

void Journey::Key(wxWindow* w, int keycode, int modifiers) {
  ASSERT_NE(nullptr, w);
  w->SetFocus();
  Settle();
  auto make = [&](wxEventType type, int code) {
    wxKeyEvent e(type);
    e.m_keyCode = code;
    // Codes from WXK_START on are special keys such as the arrows, which have no character.
    e.m_uniChar = code < WXK_START ? static_cast<wxChar>(code) : static_cast<wxChar>(WXK_NONE);
    e.SetControlDown(modifiers & wxMOD_CONTROL);
    e.SetShiftDown(modifiers & wxMOD_SHIFT);
    e.SetAltDown(modifiers & wxMOD_ALT);
    e.SetEventObject(w);
    e.SetId(w->GetId());
    return e;
  };
  // key codes of letters are the upper-case ASCII ones
  const int down = keycode >= 'a' && keycode <= 'z' ? keycode - ('a' - 'A') : keycode;
  // the hook first (it goes up to the frame), then down, char, up as the toolkit sends them
  wxKeyEvent hook = make(wxEVT_CHAR_HOOK, down);
  // A handled hook ends the key press unless its handler explicitly allowed the next event, and a
  // handled key-down likewise suppresses the character. The release is sent in all cases.
  if (!w->GetEventHandler()->ProcessEvent(hook) || hook.IsNextEventAllowed()) {
    wxKeyEvent press = make(wxEVT_KEY_DOWN, down);
    if (!w->GetEventHandler()->ProcessEvent(press)) {
      // The character keeps the code as given: for 'a' the key events carry 65, but this one
      // carries 97.
      wxKeyEvent ch = make(wxEVT_CHAR, keycode);
      w->GetEventHandler()->ProcessEvent(ch);
    }
  }
  wxKeyEvent up = make(wxEVT_KEY_UP, down);
  w->GetEventHandler()->ProcessEvent(up);
  Settle();
}

// --- dialogs and questions -------------------------------------------------------------------------------

void Journey::OnNextDialog(std::function<void(wxDialog&)> action) { S().dialogs.push_back(std::move(action)); }

void Journey::PickInSelection(wxDialog& sel, const wxString& path) {
  auto* stores = FindFirst<wxListCtrl>(&sel);
  wxTreeCtrl* items = FindFirst<wxTreeCtrl>(&sel);
  if (!stores || !items) {
    ADD_FAILURE() << "\"" << Utf8(sel.GetTitle()) << "\" is not a selection dialog";
    return;
  }
  // the row of the store the path starts with
  const wxString store = path.BeforeFirst('|');
  long row = -1;
  for (long i = 0; i < stores->GetItemCount(); ++i)
    if (stores->GetItemText(i).Contains(store)) row = i;
  if (row < 0) {
    ADD_FAILURE() << "the selection dialog offers no store " << Utf8(store);
    return;
  }
  // The click settles, so the tree is searched only after the program has reacted to the chosen
  // store.
  ClickListRow(stores, row);
  const wxTreeItemId item = FindItem(items, path);
  // FindItem has reported the failure. The dialog stays open here and RunDialogAction cancels it.
  if (!item.IsOk()) return;
  SelectItem(items, item);
  PressButton(sel, wxID_OK);
}

void Journey::ChooseDataSet(wxDialog& dlg, int button, const wxString& path) {
  // the selection dialog opens inside this dialog's action: its own action goes first
  S().dialogs.push_front([this, path](wxDialog& sel) { PickInSelection(sel, path); });
  PressButton(dlg, button);
}

// Unlike the save answer queued by StopProgram this one is not optional: the next question must
// contain the text, though an empty text fits any.
void Journey::AnswerNextQuestion(AskAnswer answer, const std::wstring& textContains) {
  S().answers.push_back(State::Answer{answer, textContains, false});
}

void Journey::ChooseNextFile(const fs::path& path) { S().files.push_back(wxString::FromUTF8(path.string())); }

const std::vector<Question>& Journey::Questions() const { return S().questions; }

const std::vector<ChooserShown>& Journey::ChoosersShown() const { return S().choosers; }

std::size_t Journey::DialogsShown() const { return S().dialogsShown; }

// Picks out the reports of the error class, in the order they came; without a log the result is
// empty.
std::vector<std::wstring> Journey::Errors() const {
  std::vector<std::wstring> out;
  if (auto* log = static_cast<ReportLog*>(m_events.get()))
    for (std::size_t i = 0; i < log->texts.size(); ++i)
      if (log->classes[i] == Zypevent::kError) out.push_back(log->texts[i]);
  return out;
}

std::vector<std::wstring> Journey::Reported() const {
  auto* log = static_cast<ReportLog*>(m_events.get());
  return log ? log->texts : std::vector<std::wstring>{};
}

namespace {
void Press(wxDialog& dlg, wxButton* button, const std::string& what) {
  if (!button) {
    ADD_FAILURE() << "the dialog \"" << Utf8(dlg.GetTitle()) << "\" has no button " << what;
    return;
  }
  // An event sent by hand would work on a hidden or greyed button as well, so what a user could
  // not press is refused here.
  if (!button->IsShownOnScreen() || !button->IsEnabled()) {
    ADD_FAILURE() << "the button " << what << " of \"" << Utf8(dlg.GetTitle()) << "\" cannot be pressed";
    return;
  }
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}
}  // namespace

void Journey::PressButton(wxDialog& dlg, int id) {
  Press(dlg, dynamic_cast<wxButton*>(dlg.FindWindow(id)), "#" + std::to_string(id));
}

void Journey::PressButton(wxDialog& dlg, const wxString& caption) {
  wxButton* found = nullptr;
  for (wxButton* b : FindAll<wxButton>(&dlg))
    if (Plain(b->GetLabel()) == caption) found = b;
  Press(dlg, found, "\"" + Utf8(caption) + "\"");
}

void Journey::SetField(wxDialog& dlg, int id, const wxString& text) {
  auto* box = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(id));
  if (!box || !box->IsEnabled()) {
    ADD_FAILURE() << "the dialog \"" << Utf8(dlg.GetTitle()) << "\" has no field #" << id << " to type in";
    return;
  }
  box->SetFocus();
  // With the old text selected, the text written next replaces it instead of being added.
  box->SelectAll();
  box->WriteText(text);  // as typed: the box's text events follow
}

bool Journey::Choose(wxDialog& dlg, int id, const wxString& item, wxString* offered) {
  auto* box = dynamic_cast<wxChoice*>(dlg.FindWindow(id));
  if (!box) return false;
  if (offered)
    for (unsigned i = 0; i < box->GetCount(); ++i) *offered += box->GetString(i) + ";";
  const int at = box->FindString(item);
  if (at == wxNOT_FOUND) return false;
  // SetSelection changes the box without sending an event, so the choice event a user's pick would
  // cause is sent by hand below.
  box->SetSelection(at);
  wxCommandEvent chosen(wxEVT_CHOICE, id);
  chosen.SetEventObject(box);
  chosen.SetInt(at);
  box->ProcessWindowEvent(chosen);
  return true;
}

bool IsChartMenu(const std::vector<wxString>& items) {
  // The second form is how ListMenu writes a disabled item.
  return std::any_of(items.begin(), items.end(),
                     [](const wxString& i) { return i == "Period Axis" || i == "Period Axis (disabled)"; });
}

void EmptyClipboard() {
  wxClipboardLocker lock;
  // wxClipboardLocker only offers operator!, so the double negation asks whether the clipboard was
  // opened.
  if (!!lock) wxTheClipboard->Clear();
}

// --- pictures --------------------------------------------------------------------------------------------

bool SameImage(const wxImage& a, const wxImage& b) {
  // The sizes must agree before the bytes are compared, as the length comes from the first image
  // alone. There are three bytes to a pixel, so 100 by 50 compares 15000; an alpha channel is not
  // looked at.
  return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
         std::memcmp(a.GetData(), b.GetData(), static_cast<std::size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

wxImage WithoutScrollBars(const wxImage& img) {
  constexpr int kBar = 16;
  // Cuts 16 pixels off the right and the bottom, so 200 by 100 becomes 184 by 84. A picture too
  // small for that comes back whole.
  if (!img.IsOk() || img.GetWidth() <= kBar || img.GetHeight() <= kBar) return img;
  return img.GetSubImage(wxRect(0, 0, img.GetWidth() - kBar, img.GetHeight() - kBar));
}

wxImage Journey::Shot(wxWindow* w) {
  if (!w) return {};
  w->Refresh();
  w->Update();
  Settle();
  // The picture two grabs agree on, some time apart: the toolkit paints on its frame clock and a
  // pane composes on worker threads, so on a loaded machine the first grab may catch the screen
  // before the last paint has reached it.
  // The reads are compared as the server gives them, in two buffers kept for the process: only
  // the one returned becomes a picture.
  static ScreenRead reads[2];
  ScreenRead* last = &reads[0];
  ScreenRead* now = &reads[1];
  ReadScreen(w->GetScreenRect(), *last);
  const std::uint64_t end = plat::tick_ms() + 3000;
  while (plat::tick_ms() < end) {
    const std::uint64_t pause = plat::tick_ms() + 40;
    // Waiting through WaitFor keeps the program painting during the 40 ms, which a plain sleep
    // would not.
    WaitFor([&] { return plat::tick_ms() >= pause; }, 100);
    Settle();
    ReadScreen(w->GetScreenRect(), *now);
    if (SameRead(*now, *last)) return now->Image();
    // The newest read becomes the one to compare with and the older buffer is used again. So if no
    // two reads agree within 3 seconds, the picture returned is the latest.
    std::swap(now, last);
  }
  return last->Image();
}

int Journey::CountPixels(const wxImage& img, const wxRect& rect, const PixelTest& test) {
  if (!img.IsOk()) return 0;
  // Clipped to the picture, so the index below stays inside its data whatever rectangle is asked
  // for.
  const wxRect r = rect.Intersect(wxRect(0, 0, img.GetWidth(), img.GetHeight()));
  const unsigned char* data = img.GetData();
  int n = 0;
  // GetBottom and GetRight name the last row and column inside the rectangle, hence the + 1; an
  // empty rectangle gives no rounds.
  for (int y = r.y; y < r.GetBottom() + 1; ++y)
    for (int x = r.x; x < r.GetRight() + 1; ++x) {
      // Pixels are stored row by row, three bytes each: at a width of 100, x 5 and y 2 start at
      // byte 615.
      const unsigned char* p = data + 3 * (static_cast<std::size_t>(y) * img.GetWidth() + x);
      if (test(p[0], p[1], p[2])) ++n;
    }
  return n;
}

void Journey::SaveShot(wxWindow* w, const std::string& name) {
  const char* dir = std::getenv("VANTELO_JOURNEY_SHOTS");
  // Pictures are saved only when the variable names a folder; otherwise the call costs nothing.
  if (!dir || !*dir) return;
  const wxImage img = Shot(w);
  EXPECT_TRUE(img.IsOk() && img.SaveFile(wxString(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG)) << name;
}

void Journey::Collect(wxWindow* root, const std::function<void(wxWindow*)>& visit) {
  if (!root) return;
  // Parents are visited before their children, and siblings in the order the toolkit lists them.
  visit(root);
  for (wxWindow* c : root->GetChildren()) Collect(c, visit);
}

namespace {
// Where the suite's report goes (--gtest_output=xml:<dir>/<name>.xml): the picture goes beside it as
// <name>.<Test>.png; without a report, test-reports/ beside the program's folder.
fs::path ShotPath() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // parameterised names carry '/': one file name all the same
  auto flat = [](std::string s) {
    std::replace(s.begin(), s.end(), '/', '_');
    return s;
  };
  const std::string test = flat(info ? info->name() : "journey");
  const std::string suite = flat(info ? info->test_suite_name() : "Journey");
  std::string out = ::testing::GTEST_FLAG(output);
  // With "xml:out/shell.xml" and a test named Opens the picture becomes out/shell.Opens.png.
  if (out.rfind("xml:", 0) == 0) {
    const fs::path report(out.substr(4));
    return report.parent_path() / (report.stem().string() + "." + test + ".png");
  }
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Two levels up from the executable: /b/bin/app gives /b/test-reports, with the program, suite
  // and test in the file's name.
  const fs::path dir = exe.parent_path().parent_path() / "test-reports";
  return dir / (exe.filename().string() + "." + suite + "." + test + ".png");
}
}  // namespace

namespace {
// The screen as it is, to a file (no pumping: it may run from inside the failure's own handler).
bool SaveScreen(const fs::path& path) {
  std::error_code ec;
  // An error here is not examined, because saving then fails and the function returns false.
  fs::create_directories(path.parent_path(), ec);
  int w = 0, h = 0;
  wxDisplaySize(&w, &h);
  const wxImage img = GrabScreen(wxRect(0, 0, w, h));
  return img.IsOk() && img.SaveFile(wxString(path.string()), wxBITMAP_TYPE_PNG);
}

// The first failure of a journey keeps the screen as that moment shows it (a dialog still open, a
// menu still up), before anything is cancelled or torn down.
class FirstFailureShot : public ::testing::EmptyTestEventListener {
 public:
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed() || !ShotArmed() || !wxTheApp) return;
    // Disarmed before the grab, so later failures of the journey do not replace the first picture.
    ShotArmed() = false;
    // the path was worked out at the start: gtest's own lock is held here
    const fs::path& path = ShotFile();
    if (SaveScreen(path)) std::fprintf(stderr, "journey: the screen at the first failure: %s\n", path.c_str());
  }
};

#if defined(VANTELO_ADDRESS_CHECKED)
// A journey that crashes the program leaves the screen too: taken on a connection of its own, the
// toolkit's may be the one that broke.
void ShotOnDeath() {
  if (!ShotArmed() || ShotFile().empty()) return;
  // Disarmed first here too, so a second trouble while the program is dying does not start another
  // grab.
  ShotArmed() = false;
  std::error_code ec;
  fs::create_directories(ShotFile().parent_path(), ec);
  const wxImage img = GrabWholeScreenAlone();
  if (img.IsOk() && img.SaveFile(wxString(ShotFile().string()), wxBITMAP_TYPE_PNG))
    std::fprintf(stderr, "journey: the screen when the program died: %s\n", ShotFile().c_str());
}
#endif

void InstallFirstFailureShot() {
  static bool installed = false;
  // Each journey calls this from SetUp, but a listener appended twice would handle each failure
  // twice. GoogleTest owns the listener after Append.
  if (installed) return;
  installed = true;
  ::testing::UnitTest::GetInstance()->listeners().Append(new FirstFailureShot);
#if defined(VANTELO_ADDRESS_CHECKED)
  __sanitizer_set_death_callback(&ShotOnDeath);
#endif
}
}  // namespace

void Journey::ScreenshotOnFailure() {
  // taken at the first failure already when the program was up then
  if (!ShotArmed()) return;
  ShotArmed() = false;
  const fs::path& path = ShotFile();
  if (SaveScreen(path)) std::fprintf(stderr, "journey: the screen as the failure left it: %s\n", path.c_str());
}

}  // namespace journey
