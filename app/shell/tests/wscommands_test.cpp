// The workspace commands and the list of open attachment stores.
#include "app/shell/commands.h"
#include "app/shell/tests/fixture.h"

#include <memory>

using namespace shelltest;

namespace {

// The workspace under test is not held here: it is the static CTavrinApp::m_workspace, so what one
// case leaves behind reaches the next unless CTavrinApp::ResetForTests runs between them. OpenOld
// puts a store there, the tests run a command against a recording host, and Current and Saved then
// tell which file is open and what reached the disk.
class WSCommands : public ShellTest {
 protected:
  // A workspace file "Old.Kelmws" opened as the current workspace, modified when asked.
  void OpenOld(bool modified) {
    old = dir / "Old.Kelmws";
    MakeStore(old, {L"$Kelmws"});
    // The store is set directly and not through OpenWorkspace, so this setup asks nothing and
    // leaves no calls in a host.
    CTavrinApp::m_workspace.store = ZypmsgMgr::Factory(old, 0);
    // ASSERT_NE leaves this helper only, not the test that called it, and it needs a function
    // returning void.
    ASSERT_NE(nullptr, CTavrinApp::m_workspace.store);
    if (modified) {
      // Two things are needed: the flag makes the commands ask about saving, and the item "Added"
      // is what Saved later looks for in the file.
      CTavrinApp::m_workspace.store->DeclareItem(L"Added");
      CTavrinApp::m_workspace.store->SetModified();
    }
  }
  // With no workspace open this gives an empty string, so a comparison with an expected path fails
  // cleanly where a null store would crash.
  static std::wstring Current() {
    return CTavrinApp::m_workspace.store ? CTavrinApp::m_workspace.store->GetFilename() : std::wstring();
  }
  static bool Saved(const fs::path& p) {
    // The file is read through a second store, so the answer reflects what was written and not
    // what the open workspace holds in memory. A null store counts as not saved, and deleting null
    // does nothing.
    ZypmsgMgr* s = ZypmsgMgr::Factory(p, 0);
    const bool has = s && s->Exists(L"Added");
    delete s;
    return has;
  }
  fs::path old;
};

using Calls = std::vector<std::string>;

// New, Open, Close and a recent entry from each state of the current workspace and each answer.
TEST_F(WSCommands, LeavingTheWorkspaceTable) {
  // These values are printed as numbers in the trace: "command 2 state 1" is Close with an
  // unmodified workspace.
  enum Cmd { New, Open, Close, Recent };
  enum State { None, Clean, Modified };
  const Calls left = {"documents closed", "send 258"};
  for (Cmd cmd : {New, Open, Close, Recent})
    for (State state : {None, Clean, Modified})
      for (AskAnswer answer : {AskAnswer::Yes, AskAnswer::No, AskAnswer::Cancel}) {
        // Without a question the answer makes no difference, so one pass is enough. For each
        // command that leaves 1 + 1 + 3 cases, 20 in total out of 36.
        if (state != Modified && answer != AskAnswer::Yes) continue;  // nothing is asked
        SCOPED_TRACE(testing::Message() << "command " << cmd << " state " << state << " answer " << int(answer));
        CTavrinApp::ResetForTests();
        // Files of the previous case must go. A leftover Target.Kelmws would make New ask whether
        // to replace it, and no answer is queued for that question. remove_all deletes the
        // directory itself too, so it is created again.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        if (state != None) OpenOld(state == Modified);
        // Kept for comparing addresses on the Cancel path. Once a command has left the workspace
        // this pointer may dangle, so it is not dereferenced.
        ZypmsgMgr* const before = CTavrinApp::m_workspace.store;
        const fs::path target = dir / "Target.Kelmws";
        // Open and Recent need a file to open, while New must find none at that path.
        if (cmd == Open || cmd == Recent) MakeStore(target, {L"$Kelmws"});
        if (cmd == Recent) CTavrinApp::m_recent.Add(W(target));
        RecordingHost host;
        ScriptedChooser chooser;
        const bool asks = state == Modified;
        if (asks) host.asker.Push(answer);
        // The command stops only when the question was asked and answered with Cancel. The script
        // below follows from that: Open on a modified workspace with No gets one answer and one
        // path, and with Cancel gets the answer but no path, because the file dialog must not be
        // reached.
        const bool goes = !(asks && answer == AskAnswer::Cancel);
        if (goes && (cmd == New || cmd == Open)) chooser.Push(W(target));
        switch (cmd) {
          case New: CTavrinApp::OnFileNewWorkspace(host, chooser); break;
          case Open: CTavrinApp::OnFileOpenWorkspace(host, chooser); break;
          case Close: CTavrinApp::OnFileCloseWorkspace(host); break;
          case Recent: CTavrinApp::OnMRUFileHandler(host, shellcmd::ID_FILE_MRU_FIRST); break;
        }
        // Both queues must be used up. A leftover answer or path means that an expected question
        // or dialog did not come.
        EXPECT_EQ(0u, host.asker.Pending());
        EXPECT_EQ(0u, chooser.Pending());
        if (asks) {
          // This has to be an ASSERT, since the lines below index the first question.
          ASSERT_EQ(1u, host.asker.Asked().size());
          EXPECT_EQ(cmd == Close ? L"Save workspace changes?" : L"Save existing workspace changes?",
                    host.asker.Asked()[0].text);
          EXPECT_EQ(L"Old.Kelmws", host.asker.Asked()[0].caption);
          EXPECT_EQ(AskButtons::YesNoCancel, host.asker.Asked()[0].buttons);
        }
        if (!goes) {
          EXPECT_EQ(before, CTavrinApp::m_workspace.store) << "Cancel changes nothing";
          EXPECT_TRUE(host.calls.empty());
          EXPECT_TRUE(CTavrinApp::m_workspace.store->IsModified());
          continue;
        }
        // "Added" is in the old file after Yes alone. After No the change is dropped, and a clean
        // workspace had no such item to begin with, so both expect false.
        if (state != None) { EXPECT_EQ(asks && answer == AskAnswer::Yes, Saved(old)); }
        // Closing when nothing is open makes no calls. The other three commands go through the
        // leaving steps even then, and add one post once the new workspace is in place.
        Calls want = (cmd == Close && state == None) ? Calls{} : left;
        if (cmd != Close) want.push_back("post 257");
        Calls got;
        // Entries that start with "restarts" are skipped, and a " restarts=" suffix is cut from
        // the others. An entry without the suffix stays whole, because find gives npos and substr
        // then takes everything. What remains is compared in order.
        for (const std::string& c : host.calls)
          if (c.rfind("restarts", 0) != 0) got.push_back(c.substr(0, c.find(" restarts=")));
        EXPECT_EQ(want, got);
        if (cmd == Close) {
          EXPECT_EQ(nullptr, CTavrinApp::m_workspace.store);
        } else {
          EXPECT_EQ(W(target), Current());
          EXPECT_EQ(W(target), CTavrinApp::m_recent[0]);
          ASSERT_NE(nullptr, CTavrinApp::m_workspace.store);
          // For Open and Recent the file was made with $Kelmws alone, so the other five attributes
          // have to be supplied while the workspace is being opened.
          for (const wchar_t* a : {L"$Kelmws", L"ZURezav", L"QDStore", L"WDStore", L"WSFolio", L"$Root"})
            EXPECT_TRUE(CTavrinApp::m_workspace.store->r_Attr().Exists(a)) << plat::to_utf8(a);
          // The root is named after the file without its extension: Target.Kelmws gives "Target".
          EXPECT_STREQ(L"Target", CTavrinApp::m_workspace.store->c_name());
        }
      }
}

// One sequence with state carried from step to step. The chooser also remembers the dialogs it was
// shown, and they are checked together at the end, so adding or moving a dialog step changes the
// table there.
TEST_F(WSCommands, DialogsAndEnabling) {
  RecordingHost host;
  ScriptedChooser chooser;
  using shellcmd::ID_FILE_CLOSE_WORKSPACE, shellcmd::ID_FILE_SAVE_WORKSPACE, shellcmd::ID_FILE_SAVE_WORKSPACE_AS,
      shellcmd::ID_FILE_NEW_WORKSPACE, shellcmd::ID_FILE_OPEN_WORKSPACE, shellcmd::ID_FILE_SAVE_ALL;
  // Gives one digit per command in the order of the list: New, Open, Close, Save, Save As, Save
  // All. Thus "110001" means New, Open and Save All are enabled.
  auto enabled = [] {
    std::string s;
    for (UINT id : {ID_FILE_NEW_WORKSPACE, ID_FILE_OPEN_WORKSPACE, ID_FILE_CLOSE_WORKSPACE, ID_FILE_SAVE_WORKSPACE,
                    ID_FILE_SAVE_WORKSPACE_AS, ID_FILE_SAVE_ALL})
      s += CTavrinApp::IsWorkspaceCommandEnabled(id) ? '1' : '0';
    return s;
  };
  EXPECT_EQ("110001", enabled());
  CTavrinApp::OnFileSaveAll(host);
  EXPECT_TRUE(host.calls.empty()) << "Save All does nothing without a workspace";
  // The cancelled dialog opens nothing, but it still counts as the first of the three shown.
  chooser.PushCancel();
  CTavrinApp::OnFileOpenWorkspace(host, chooser);
  chooser.Push(W(dir / "W.Kelmws"));
  CTavrinApp::OnFileNewWorkspace(host, chooser);
  EXPECT_EQ("111111", enabled()) << "a new workspace has unsaved changes";
  CTavrinApp::OnFileSaveWorkspace(host);
  // Only the fourth digit changes: Save goes off once nothing is unsaved, while Save As and Close
  // stay on.
  EXPECT_EQ("111011", enabled());
  EXPECT_TRUE(fs::exists(dir / "W.Kelmws"));
  chooser.Push(W(dir / "Copy.Kelmws"));
  CTavrinApp::OnFileSaveWorkspaceAs(host, chooser);
  EXPECT_TRUE(fs::exists(dir / "Copy.Kelmws"));
  // Saving under another name puts that name at the head of the recent list.
  EXPECT_EQ(W(dir / "Copy.Kelmws"), CTavrinApp::m_recent[0]);
  // Calls from the earlier commands are dropped so that the list below is Save All's own. It is
  // expected in full although the workspace has just been saved.
  host.calls.clear();
  CTavrinApp::OnFileSaveAll(host);
  EXPECT_EQ((Calls{"broadcast 268", "documents saved", "command 32773"}), host.calls);

  // The loop below indexes three dialogs in the order they were shown: Open, New, Save As.
  ASSERT_EQ(3u, chooser.Shown().size());
  struct Want {
    bool save;
    const wchar_t* title;
    // True requires both hideReadOnly and overwritePrompt; false passes as soon as one of them is
    // off. New expects false: there the question about an existing file comes from the command
    // itself, through host.asker.
    bool flags;
  } wants[] = {{false, L"Open Workspace Name", false},
               {true, L"New Workspace Name", false},
               {true, L"Save Workspace As", true}};
  for (std::size_t i = 0; i < 3; ++i) {
    const CFileDialogSpec& s = chooser.Shown()[i];
    EXPECT_EQ(wants[i].save, s.save);
    EXPECT_EQ(wants[i].title, s.title);
    EXPECT_EQ(wants[i].flags, s.hideReadOnly && s.overwritePrompt);
    EXPECT_EQ(L"Kelmws", s.defaultExt);
    EXPECT_EQ(L"Vantelo Workspace Files (Kelmws)|*.Kelmws|All Files (*.*)|*.*||", s.filter);
  }
}

// Any file picked by mistake that is not a workspace (another kind's file, or one carrying no
// kind's mark at all: settings, the configuration store, exports, caches) is not taken as the
// workspace: it would be rewritten at the next save. The refusal names what the file is.
TEST_F(WSCommands, AFileThatIsNotAWorkspaceIsRefusedAndLeftByteIdentical) {
  // The first six rows carry the mark of another kind, and the advice must name that kind. The
  // last four have none that counts: a root merely named "Kelmws" is not marked, since the mark is
  // an attribute, and "$Kelm#Market" is not accepted as one either.
  const struct Row {
    const char* file;
    std::vector<const wchar_t*> attrs;
    const wchar_t* rootName;  // null: the file's own
    const wchar_t* value;     // the root's value, null for none
    const wchar_t* advice;
  } rows[] = {
      {"a data store", {L"$QVStore"}, nullptr, nullptr, L"is a data store file, not a workspace file"},
      {"a portfolio", {L"$WSFolio"}, nullptr, nullptr, L"is a portfolio file, not a workspace file"},
      {"a model", {L"$WSModel"}, nullptr, nullptr, L"is a modelling file, not a workspace file"},
      {"a scripts map", {L"$WSAdvisors"}, nullptr, nullptr, L"is a Python scripts map file, not a workspace file"},
      {"a data set", {L"$OHLCvs"}, nullptr, nullptr, L"is a data set file, not a workspace file"},
      {"a time-set cache", {L"$TimeSet", L"$Folder"}, nullptr, nullptr, L"is a time set file, not a workspace file"},
      {"the settings", {}, L"Settings", nullptr, L"is not a workspace file: it carries no mark of one"},
      {"a workspace-items export", {}, L"Kelmws", L"Charts", L"is not a workspace file: it carries no mark of one"},
      {"a portfolio export", {}, L"Kelmws", L"WSFolio", L"is not a workspace file: it carries no mark of one"},
      {"a market export", {L"$Kelm#Market"}, L"DIRerididad", L"Market-OHLCvs",
       L"is not a workspace file: it carries no mark of one"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    CTavrinApp::ResetForTests();
    OpenOld(false);
    ZypmsgMgr* const before = CTavrinApp::m_workspace.store;
    // Every row uses this same name and extension, so the different advice texts can come only
    // from what the file contains.
    const fs::path foreign = dir / "Foreign.Kelmpfo";
    fs::remove(foreign);
    {
      // The block ends the store's life before the bytes are read and before the command opens the
      // file, so this writer is out of the way by then.
      std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(foreign, 2, 2024, 0));
      ASSERT_NE(nullptr, s);
      if (row.rootName) s->c_name(row.rootName, 0);
      if (row.value) s->SetData(QevmsgData(row.value));
      for (const wchar_t* a : row.attrs) s->r_Attr().DeclareItem(a);
      s->DeclareItem(L"Account").DeclareItem(L"Trades");
      ASSERT_NE(0, s->Save());
    }
    const std::string bytes = ReadBytes(foreign);
    RecordingHost host;
    ScriptedChooser chooser;
    chooser.Push(W(foreign));
    EventLog log;
    CTavrinApp::OnFileOpenWorkspace(host, chooser);
    // Two texts are needed: the general message, and the advice that says what the file is.
    EXPECT_TRUE(log.Has(L"Invalid or corrupted Vantelo workspace file"));
    EXPECT_TRUE(log.Has(row.advice));
    EXPECT_EQ(before, CTavrinApp::m_workspace.store) << "the current workspace stays";
    EXPECT_TRUE(host.calls.empty());
    // the recent entry is refused the same way and leaves the list
    CTavrinApp::m_recent.Add(W(foreign));
    CTavrinApp::OnMRUFileHandler(host, shellcmd::ID_FILE_MRU_FIRST);
    EXPECT_EQ(before, CTavrinApp::m_workspace.store);
    EXPECT_NE(W(foreign), CTavrinApp::m_recent[0]);
    // Called directly to see the result, which the command handlers do not return: 1 for a refusal
    // here, 0 for success below.
    EXPECT_EQ(1, CTavrinApp::OpenWorkspace(host, W(foreign)));
    // The reset comes before the comparison so that a write made while the application state is
    // dropped would show up too.
    CTavrinApp::ResetForTests();
    EXPECT_EQ(bytes, ReadBytes(foreign));
  }
  // a workspace marked with the older spelling opens, and carries the mark of today's from then on
  const fs::path older = dir / "Older.Kelmws";
  MakeStore(older, {L"$Workspace"}, {{L"Charts", nullptr}});
  RecordingHost host;
  EXPECT_EQ(0, CTavrinApp::OpenWorkspace(host, W(older)));
  ASSERT_NE(nullptr, CTavrinApp::m_workspace.store);
  EXPECT_TRUE(CTavrinApp::m_workspace.store->r_Attr().Exists(L"$Kelmws"));
}

// New Workspace with the name of an existing file asks before it replaces it: Yes makes the new,
// empty workspace there; No offers the name dialog again; Cancel keeps everything as it was.
TEST_F(WSCommands, ANewWorkspaceOverAnExistingFileAsksFirst) {
  for (AskAnswer answer : {AskAnswer::Yes, AskAnswer::No, AskAnswer::Cancel}) {
    SCOPED_TRACE(answer == AskAnswer::Yes ? "Yes" : answer == AskAnswer::No ? "No" : "Cancel");
    CTavrinApp::ResetForTests();
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    // The open workspace is unmodified, so no question about saving it comes first and the one
    // question counted below is about replacing the file.
    OpenOld(false);
    ZypmsgMgr* const before = CTavrinApp::m_workspace.store;
    const fs::path kept = dir / "Kept.Kelmws", other = dir / "Other.Kelmws";
    // The Charts item gives the file something to lose: its absence after Yes shows that the
    // workspace there is new.
    MakeStore(kept, {L"$Kelmws"}, {{L"Charts", L"ALM0 Daily"}});
    const std::string bytes = ReadBytes(kept);
    RecordingHost host;
    ScriptedChooser chooser;
    chooser.Push(W(kept));
    host.asker.Push(answer);
    // No brings the name dialog back, which takes this second path. Other.Kelmws does not exist,
    // so it is accepted without another question.
    if (answer == AskAnswer::No) chooser.Push(W(other));
    CTavrinApp::OnFileNewWorkspace(host, chooser);
    EXPECT_EQ(0u, chooser.Pending());
    EXPECT_EQ(0u, host.asker.Pending());
    ASSERT_EQ(1u, host.asker.Asked().size());
    // This caption is the full path, while the question about saving changes shows just the file
    // name.
    EXPECT_EQ(W(kept), host.asker.Asked()[0].caption);
    EXPECT_EQ(L"Selected workspace already exists\nReplace it with a new, empty workspace?\nNOTES: Everything it holds "
              L"is lost. No chooses another name.",
              host.asker.Asked()[0].text);
    switch (answer) {
      case AskAnswer::Yes:
        EXPECT_EQ(W(kept), Current());
        EXPECT_FALSE(CTavrinApp::m_workspace.store->Exists(L"Charts")) << "the new workspace is empty";
        break;
      case AskAnswer::No:
        EXPECT_EQ(W(other), Current());
        EXPECT_EQ(bytes, ReadBytes(kept));
        break;
      // Cancel is the only answer of the loop that gets here.
      default:
        EXPECT_EQ(before, CTavrinApp::m_workspace.store) << "the open workspace stays";
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(bytes, ReadBytes(kept));
    }
  }
}

// A workspace another copy of the program has open: each way of opening it tells the user which
// copy has it and opens it read-only; its saves are refused, the other copy's file is kept, and
// once that copy has closed it, this one saves and holds it.
TEST_F(WSCommands, AWorkspaceAnotherCopyHasOpenOpensReadOnly) {
  enum Way { CommandLine, Open, Recent };
  for (Way way : {CommandLine, Open, Recent}) {
    SCOPED_TRACE(way);
    CTavrinApp::ResetForTests();
    const fs::path file = dir / "Shared.Kelmws";
    fs::remove(file);
    MakeStore(file, {L"$Kelmws"});
    // The other copy is played by a second store in this same process. That is why the message
    // below is expected to show this process's own id.
    std::unique_ptr<ZypmsgMgr> other(ZypmsgMgr::Factory(file, 0));  // the other copy's
    // The hold must succeed, or there would be no conflict and the file would open normally.
    ASSERT_TRUE(other && other->Hold());
    const std::string bytes = ReadBytes(file);
    RecordingHost host;
    ScriptedChooser chooser;
    host.asker.Push(AskAnswer::OK);
    switch (way) {
      case CommandLine: {
        CTavrinCommandLine cmd;
        // The fields are filled in by hand, so command line parsing plays no part here.
        cmd.shell = CTavrinCommandLine::FileOpen;
        cmd.file = W(file);
        CTavrinApp::PreProcessShellCommand(cmd, host);
        break;
      }
      case Open:
        chooser.Push(W(file));
        CTavrinApp::OnFileOpenWorkspace(host, chooser);
        break;
      case Recent:
        CTavrinApp::m_recent.Add(W(file));
        CTavrinApp::OnMRUFileHandler(host, shellcmd::ID_FILE_MRU_FIRST);
        break;
    }
    ASSERT_NE(nullptr, CTavrinApp::m_workspace.store) << "opened";
    ASSERT_EQ(1u, host.asker.Asked().size());
    const auto& told = host.asker.Asked()[0];
    EXPECT_EQ(L"Shared.Kelmws", told.caption);
    EXPECT_EQ(AskButtons::OK, told.buttons);
    EXPECT_NE(std::wstring::npos, told.text.find(W(file) + L" is open in another window of this program (process " +
                                                 std::to_wstring(::getpid()) + L")"))
        << plat::to_utf8(told.text);
    EXPECT_NE(std::wstring::npos, told.text.find(L"It opens here read-only")) << plat::to_utf8(told.text);
    // Read-only shows here as a store that is open but does not hold its file.
    EXPECT_FALSE(CTavrinApp::m_workspace.store->IsHeld());

    CTavrinApp::m_workspace.store->DeclareItem(L"Added");
    CTavrinApp::m_workspace.store->SetModified();
    EventLog log;
    CTavrinApp::OnFileSaveWorkspace(host);
    EXPECT_TRUE(log.Has(L"is in use by another window of this program")) << log.texts.size();
    EXPECT_EQ(bytes, ReadBytes(file)) << "the other copy's file is kept";
    // The refused save leaves the change pending, so the retry below still has something to write.
    EXPECT_TRUE(CTavrinApp::m_workspace.IsModified());

    // Destroying the store gives up its hold. The same workspace can then save without being
    // opened again.
    other.reset();  // the other copy closes it, unsaved
    log.texts.clear();
    CTavrinApp::OnFileSaveWorkspace(host);
    // The text after << is evaluated only on failure, when the list has at least one entry, so
    // front() is valid there.
    EXPECT_TRUE(log.texts.empty()) << plat::to_utf8(log.texts.front());
    EXPECT_TRUE(Saved(file));
    EXPECT_TRUE(CTavrinApp::m_workspace.store->IsHeld()) << "saved, this copy holds it now";
  }
}

TEST_F(WSCommands, RecentEntries) {
  const fs::path missing = dir / "Missing.Kelmws", broken = dir / "Broken.Kelmws";
  {
    std::ofstream f(broken, std::ios::binary);
    f << "not a tree store at all";
  }
  const std::string brokenBytes = ReadBytes(broken);
  // Yes comes last on purpose: it removes the entry, so the broken file added after the loop is
  // the sole entry and sits at the first position.
  for (AskAnswer a : {AskAnswer::No, AskAnswer::Cancel, AskAnswer::Yes}) {
    // A new list in each round keeps the count at 1 or 0, whatever the round before did.
    CTavrinApp::m_recent = CRecentFileList(4);
    CTavrinApp::m_recent.Add(W(missing));
    RecordingHost host;
    host.asker.Push(a);
    CTavrinApp::OnMRUFileHandler(host, shellcmd::ID_FILE_MRU_FIRST);
    ASSERT_EQ(1u, host.asker.Asked().size());
    EXPECT_EQ(L"Selected workspace does not exist\nRemove from list", host.asker.Asked()[0].text);
    EXPECT_EQ(W(missing), host.asker.Asked()[0].caption);
    EXPECT_EQ(a == AskAnswer::Yes ? 0u : 1u, CTavrinApp::m_recent.Count());
  }
  CTavrinApp::m_recent.Add(W(broken));
  RecordingHost host;
  EventLog log;
  // No answer is queued: unlike a missing file, an unreadable one is dropped without a question,
  // and the reason goes to the event log.
  CTavrinApp::OnMRUFileHandler(host, shellcmd::ID_FILE_MRU_FIRST);
  EXPECT_EQ(0u, CTavrinApp::m_recent.Count()) << "an unreadable file leaves the list";
  EXPECT_EQ(brokenBytes, ReadBytes(broken));
  EXPECT_FALSE(log.texts.empty());
  log.texts.clear();
  // The list is empty by now, so this id points at no entry.
  CTavrinApp::OnMRUFileHandler(host, shellcmd::ID_FILE_MRU_FIRST + 3);
  EXPECT_TRUE(log.Has(L"CTavrinApp::OnMRUFileHandler")) << "an entry outside the list is reported";
}

TEST_F(WSCommands, OpenStoresRegistry) {
  // Gives a raw pointer that its caller must place. Stores that get registered are handed over and
  // not deleted here; those expected to be refused go into a unique_ptr, because they stay with
  // the caller.
  auto make = [](const wchar_t* name, const wchar_t* kind) {
    auto* s = new ZypmsgMgr(name);
    s->r_Attr().DeclareItem(kind);
    return s;
  };
  // Runs the call and gives the first message of the event it throws, or an empty string if
  // nothing was thrown or there was no message. The text is copied before Cancel, after which the
  // event is not touched.
  auto raised = [](auto&& f) -> std::wstring {
    try {
      f();
    } catch (Zypevent* e) {
      std::wstring m = e->GetMessageCount() ? e->GetMessage(0) : L"";
      e->Cancel(false);
      return m;
    }
    return L"";
  };
  EXPECT_EQ(1u, CTavrinApp::m_workspace.InsertDStore(make(L"Prices", L"$QVStore")));
  // Names clash whatever their case, and the message quotes the newcomer's spelling.
  std::unique_ptr<ZypmsgMgr> twin(make(L"PRICES", L"$QVStore"));
  EXPECT_EQ(L"Application data store [PRICES] already exists", raised([&] { CTavrinApp::m_workspace.InsertDStore(twin.get()); }));
  // The clash also crosses kinds: a portfolio may not take a data store's name, though two
  // portfolios may share one, as shown below.
  std::unique_ptr<ZypmsgMgr> folioTwin(make(L"prices", L"$WSFolio"));
  EXPECT_EQ(L"Application data store [prices] already exists",
            raised([&] { CTavrinApp::m_workspace.InsertDStore(folioTwin.get()); }));
  ZypmsgMgr* folioA = make(L"Shares", L"$WSFolio");
  ZypmsgMgr* folioB = make(L"Shares", L"$WSFolio");
  // The result is the number of registered stores. It is 2 here, so the two refused inserts added
  // nothing.
  EXPECT_EQ(2u, CTavrinApp::m_workspace.InsertDStore(folioA));
  EXPECT_EQ(3u, CTavrinApp::m_workspace.InsertDStore(folioB)) << "two portfolios of one name are both registered";
  ZypmsgMgr* prices = CTavrinApp::m_workspace.FindDStore(L"prices");
  ASSERT_NE(nullptr, prices);
  // "Shares" is registered twice, but as portfolios, and this lookup does not report them. It
  // gives null, where SelectAttachment raises an event.
  EXPECT_EQ(nullptr, CTavrinApp::m_workspace.FindDStore(L"Shares"));
  EXPECT_EQ(folioA, CTavrinApp::m_workspace.SelectAttachment(L"$WSFolio", L"SHARES")) << "the first of a name";
  // The kind is matched without regard to case as well.
  EXPECT_EQ(prices, CTavrinApp::m_workspace.SelectAttachment(L"$qvstore", L"Prices"));
  // Four kinds have a word of their own in the message. An unknown kind appears as it is: "Vantelo
  // $Other[Nope] attachment not found".
  const std::pair<const wchar_t*, const wchar_t*> words[] = {{L"$WSAdvisors", L"Workspace"},
                                                             {L"$QVStore", L"Datastore"},
                                                             {L"$WSFolio", L"Portfolio"},
                                                             {L"$WSModel", L"Modelling"},
                                                             {L"$Other", L"$Other"}};
  for (const auto& [kind, word] : words) {
    const wchar_t* k = kind;  // clang 14 cannot capture a structured binding
    EXPECT_EQ(L"Vantelo " + std::wstring(word) + L"[Nope] attachment not found",
              raised([k] { CTavrinApp::m_workspace.SelectAttachment(k, L"Nope"); }));
  }
}

}  // namespace
