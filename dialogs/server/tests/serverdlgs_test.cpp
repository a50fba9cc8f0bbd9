// The connect dialogs over fake controls and a plain hub with a fake database peer: the connection
// string read back by an ODBC parser of the test's own, the trace without the password, the
// answers from pump threads, and a dialog without a hub.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <thread>

#include "dialogs/frame/fakecontrols.h"
#include "dialogs/server/serverdlgs.h"
#include "dialogs/server/tests/serverfake.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/service/msgexceptionlog.h"
#include "uihelpers/apphelpers.h"

namespace {

// The connection-string grammar: attribute = key "=" value; value is either a run without ";"
// that does not begin with "{", or "{" ... "}" in which "}}" stands for "}". Keys in order;
// nothing when the text does not follow the grammar.
std::optional<std::vector<std::pair<std::wstring, std::wstring>>> ParseOdbc(const std::wstring& s) {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  std::size_t i = 0;
  while (i < s.size()) {
    // The key runs up to the next equals sign, so stray text joins the key after it: in
    // UID=sa;junk;PWD=x the second key reads junk;PWD and is refused below for its semicolon.
    const std::size_t eq = s.find(L'=', i);
    if (eq == std::wstring::npos) return std::nullopt;
    std::wstring key = s.substr(i, eq - i), value;
    if (key.empty() || key.find_first_of(L";{}") != std::wstring::npos) return std::nullopt;
    i = eq + 1;
    if (i < s.size() && s[i] == L'{') {
      // Has no end condition of its own: it leaves at a single closing brace, or gives up when the
      // text ends before one.
      for (++i;; ++i) {
        if (i >= s.size()) return std::nullopt;
        if (s[i] == L'}') {
          // Looks one character ahead. In {p}}w;d} the first two closing braces yield one, the
          // semicolon is plain text and the last brace ends the value, giving p}w;d.
          if (i + 1 < s.size() && s[i + 1] == L'}') {
            value += L'}';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        value += s[i];
      }
      // After the closing brace only a semicolon or the end may follow; anything else means that
      // the value was closed too early.
      if (i < s.size() && s[i] != L';') return std::nullopt;
    } else {
      const std::size_t end = s.find(L';', i);
      value = s.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i);
      // Stricter than a plain search for the semicolon: a brace in an unbraced value fails the
      // parse, so a value that should have been quoted shows up here.
      if (value.find_first_of(L"{}") != std::wstring::npos) return std::nullopt;
      i = end == std::wstring::npos ? s.size() : end;
    }
    out.emplace_back(key, value);
    // Both branches leave i on the semicolon or at the end of the text.
    if (i < s.size()) ++i;  // the ";"
  }
  return out;
}

// Builds a string from each row and compares the parsed pairs, order included, so a value that
// breaks out of its attribute shows as an extra or changed pair. The password p}w=d{;}} for
// instance travels as {p}}w=d{;}}}}} and has to come back as typed.
TEST(ConnectionString, EveryValueReadsBackAsTyped) {
  using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;
  struct Case {
    const wchar_t* what;
    std::wstring server;
    std::uint64_t auth;
    std::wstring user, password;
    Pairs expected;
  } cases[] = {
      {L"windows", L"HOST\\SQLEXPRESS", sqlconnect::kWindowsAuth, L"ignored", L"ignored",
       {{L"DRIVER", L"SQL Server"}, {L"SERVER", L"HOST\\SQLEXPRESS"}, {L"Trusted_Connection", L"yes"}}},
      {L"plain login", L"db1", sqlconnect::kSqlAuth, L"sa", L"secret",
       {{L"DRIVER", L"SQL Server"}, {L"SERVER", L"db1"}, {L"UID", L"sa"}, {L"PWD", L"secret"}}},
      {L"a user adding a keyword", L"db1", sqlconnect::kSqlAuth, L"sa;Trusted_Connection=yes", L"x",
       {{L"DRIVER", L"SQL Server"}, {L"SERVER", L"db1"}, {L"UID", L"sa;Trusted_Connection=yes"}, {L"PWD", L"x"}}},
      {L"braces and equals", L"db;1", sqlconnect::kSqlAuth, L"{admin}", L"p}w=d{;}}",
       {{L"DRIVER", L"SQL Server"}, {L"SERVER", L"db;1"}, {L"UID", L"{admin}"}, {L"PWD", L"p}w=d{;}}"}}},
      {L"blanks at the ends", L" db1", sqlconnect::kSqlAuth, L" admin ", L"pass ",
       {{L"DRIVER", L"SQL Server"}, {L"SERVER", L" db1"}, {L"UID", L" admin "}, {L"PWD", L"pass "}}},
      {L"empty password", L"db1", sqlconnect::kSqlAuth, L"sa", L"",
       {{L"DRIVER", L"SQL Server"}, {L"SERVER", L"db1"}, {L"UID", L"sa"}, {L"PWD", L""}}},
      {L"no authentication chosen", L"db1", sqlconnect::kNoAuth, L"sa", L"x",
       {{L"DRIVER", L"SQL Server"}, {L"SERVER", L"db1"}}},
  };
  for (const Case& c : cases) {
    std::wstring cs, masked, why;
    ASSERT_TRUE(sqlconnect::BuildConnectionString(c.server, c.auth, c.user, c.password, cs, masked, why)) << c.what;
    auto parsed = ParseOdbc(cs);
    ASSERT_TRUE(parsed.has_value()) << c.what;
    EXPECT_EQ(*parsed, c.expected) << c.what;
    // Either the masked text has no password attribute, or it shows the stars.
    EXPECT_EQ(masked.find(L"PWD=") == std::wstring::npos || masked.find(L"PWD=***;") != std::wstring::npos, true);
    // An empty password is left out because find() reports an empty text at position 0. A password
    // added to the table must not occur elsewhere in its masked string: sa would be found in
    // UID=sa.
    if (!c.password.empty() && c.auth == sqlconnect::kSqlAuth) { EXPECT_EQ(masked.find(c.password), std::wstring::npos); }
  }
  // values that need nothing keep the plain form
  std::wstring cs, masked, why;
  ASSERT_TRUE(sqlconnect::BuildConnectionString(L"db1", sqlconnect::kSqlAuth, L"sa", L"", cs, masked, why));
  // Compared as raw text, since the parser would accept needless braces just as well.
  EXPECT_EQ(cs, L"DRIVER={SQL Server};SERVER=db1;UID=sa;PWD=;");
  // A newline, a 0x01 and a tab inside the name: such values are refused, with a reason, and not
  // put in braces.
  for (const wchar_t* bad : {L"sa\nUID=x", L"sa\x01", L"a\tb"}) {
    EXPECT_FALSE(sqlconnect::BuildConnectionString(L"db1", sqlconnect::kSqlAuth, bad, L"x", cs, masked, why));
    EXPECT_FALSE(why.empty());
  }
  // The length of 4 keeps the NUL and the x behind it. Built from the bare literal, the string
  // would end at db and be accepted. Windows authentication shows that the server is checked
  // whatever the login.
  EXPECT_FALSE(sqlconnect::BuildConnectionString(std::wstring(L"db\0x", 4), sqlconnect::kWindowsAuth, L"", L"", cs,
                                                 masked, why));
}

// An opened dialog with fake controls and a queue in place of the GUI thread. dlg is declared
// before fc because fc is built from its Def(). The hooks capture this, so the object has to stay
// where it was made.
template <class Dlg>
struct Open {
  Dlg dlg;
  FakeControls fc;
  ScriptedAsker asker;
  std::deque<std::function<void()>> queued;
  std::vector<int> ended;
  explicit Open(QevmsgField& node) : fc(&dlg.Def()) {
    // The settings have to be attached before OnInitDialog, which loads the lists from them.
    dlg.AttachProps(node);
    dlg.uiPost = [this](std::function<void()> f) {
      // A handler may call this from a pump thread while the test waits on the queue.
      std::lock_guard<std::mutex> hold(lock);
      queued.push_back(std::move(f));
    };
    // Needs no lock: it is called from steps that RunPosted runs on the test's own thread.
    dlg.endDialog = [this](int r) { ended.push_back(r); };
    dlg.traceTo = nullptr;
    dlg.Attach(fc, asker);
    dlg.OnInitDialog();
  }
  // Runs what was handed to the GUI thread (this one); false when nothing came in time.
  bool RunPosted() {
    if (!peertest::WaitUntil([&] {
          std::lock_guard<std::mutex> hold(lock);
          return !queued.empty();
        }))
      return false;
    // The step is taken out under the lock and run after it is released, so that a step which
    // posts another doesn't lock the mutex twice.
    std::function<void()> f;
    {
      std::lock_guard<std::mutex> hold(lock);
      f = std::move(queued.front());
      queued.pop_front();
    }
    f();
    return true;
  }
  // Sets the choice, then sends the command the dialog reacts to, so that the authentication rule
  // is applied.
  void Choose(int combo, int index) {
    fc.ComboSetSel(combo, index);
    dlg.OnCommand(combo);
  }
  std::mutex lock;
};

// Gives each test a fresh runtime, a running hub on its own thread and a GUI pump under it. The
// test's thread stands in for the GUI thread by running the queued steps.
class ConnectDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    CleanupZypmsg();
    StartupZypmsg(64);
    hubThread = hub.SpawnHub();
    // The pump below is created under the hub's id, so the hub has to be running first.
    ASSERT_TRUE(peertest::WaitUntil([&] { return hub.IsRunning(); }));
    ui = CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub);
    // With this id set, the catch handler can tell that it is running outside the GUI context and
    // must hand its work over.
    SetZypmsgUiThread(ui);
  }
  void TearDown() override {
    // Tests that got an answer have called this already. The zeroed ui and joinable() keep the
    // pump from being closed, and the thread from being joined, a second time.
    EndHub();
    CleanupZypmsg();
    SetZypmsgUiThread(0);
    Zypevent::ClearZypevent();
  }
  // A handler on the hub's thread hands its step to this thread and then returns through the
  // dialog: once the step has run, the dialog may still be in use there. The hub's thread ends
  // before a dialog it answered is removed and destroyed.
  void EndHub() {
    if (ui) CloseZypmsgPump();
    ui = 0;
    hub.CloseHub();
    if (hubThread.joinable()) hubThread.join();
  }
  FakeDatabaseHub hub;
  std::thread hubThread;
  std::uint32_t ui = 0;
  // Outlives the dialogs of a test, so a second one can open on what the first stored.
  QevmsgField settings{L"Store"};
  peertest::TextLog log;
};

TEST_F(ConnectDialogs, FirstUseOffersTheHostAndTheAuthenticationRule) {
  Open<CQDStoreConfigDlg> o(settings);
  EXPECT_EQ(o.fc.combos[QDStoreServerDlg::kServer].texts, std::vector<std::wstring>{WSA_GetHostName() + L"\\SQLEXPRESS"});
  // The host's instance is in the list but not chosen, so the box still shows the default server.
  EXPECT_EQ(o.fc.combos[QDStoreServerDlg::kServer].sel, -1);
  EXPECT_EQ(o.fc.texts[QDStoreServerDlg::kServer], sqlconnect::kDefaultServer);
  EXPECT_EQ(o.fc.texts[QDStoreServerDlg::kUser], CWndApp_GetUsername());
  EXPECT_EQ(o.fc.combos[QDStoreServerDlg::kServerType].texts, std::vector<std::wstring>{L"Database Engine"});
  EXPECT_EQ(o.fc.combos[QDStoreServerDlg::kAuth].sel, 0);
  EXPECT_FALSE(o.fc.enabled[QDStoreServerDlg::kUser]);
  EXPECT_FALSE(o.fc.enabled[QDStoreServerDlg::kPassword]);
  o.Choose(QDStoreServerDlg::kAuth, 1);
  EXPECT_TRUE(o.fc.enabled[QDStoreServerDlg::kUser]);
  EXPECT_TRUE(o.fc.enabled[QDStoreServerDlg::kPassword]);
  EXPECT_TRUE(o.fc.checks[CQDStoreConfigDlg::kAutoConnect]);
  // Opening alone creates the item, from the member's default of true.
  EXPECT_EQ(settings.SelectItem(L"CQDStoreConfigDlg").SelectItem(L"AutoConnect").c_int(), 1);
  ASSERT_TRUE(o.dlg.OnOK());
  QevmsgField servers = settings.SelectItem(L"CQDStoreConfigDlg").SelectItem(L"ServerName");
  ASSERT_EQ(servers.r_Desc().GetCount(), 1u);
  EXPECT_EQ(servers.r_Desc().GetAt(0).c_name(), WSA_GetHostName() + L"\\SQLEXPRESS");
  // No entry was chosen, and OK stores that as -1.
  EXPECT_EQ(servers.r_Attr().SelectItem(L"CurSel").c_int(), -1);
  // stored lists come back with their stored choice
  QevmsgField users = settings.SelectItem(L"CQDStoreConfigDlg").SelectItem(L"Username");
  users.r_Desc().PushBack(L"reader");
  users.r_Desc().PushBack(L"writer");
  // Points past the two names on purpose: with a count of 2, LoadList brings 7 down to 1.
  users.r_Attr().DeclareItem(L"CurSel", QevmsgData(std::int32_t{7}), 1);
  Open<CQDStoreConfigDlg> again(settings);
  EXPECT_EQ(again.fc.combos[QDStoreServerDlg::kUser].sel, 1) << "clamped to the last entry";
}

TEST_F(ConnectDialogs, AReflectedAnswerEndsTheDialogWithOK) {
  Open<CQDStoreConnect2ServerDlg> o(settings);
  hub.RegisterTarget(&o.dlg, 1);
  o.fc.Type(QDStoreServerDlg::kServer, L"db;1");
  o.Choose(QDStoreServerDlg::kAuth, 1);
  o.fc.Type(QDStoreServerDlg::kUser, L"sa");
  o.fc.Type(QDStoreServerDlg::kPassword, L"p}w;d");
  o.dlg.OnCommand(CQDStoreConnect2ServerDlg::kConnect);
  // No race with the answer: its step waits in the queue until RunPosted, so the controls are
  // still off here.
  EXPECT_FALSE(o.dlg.ControlsEnabled());
  for (int id : {2, QDStoreServerDlg::kServer, CQDStoreConnect2ServerDlg::kConnect}) EXPECT_FALSE(o.fc.enabled[id]) << id;
  ASSERT_TRUE(o.RunPosted()) << log.All();
  // The 1 is the OK result, recorded once.
  EXPECT_EQ(o.ended, std::vector<int>{1});
  EXPECT_TRUE(o.dlg.ControlsEnabled());
  EXPECT_TRUE(o.fc.enabled[2]);
  ASSERT_EQ(hub.Count(), 1u);
  auto parsed = ParseOdbc(hub.received[0]);
  ASSERT_TRUE(parsed.has_value()) << hub.received[0];
  // The pairs come in the order DRIVER, SERVER, UID, PWD, so index 1 is the server and index 3 the
  // password.
  EXPECT_EQ((*parsed)[1].second, L"db;1");
  EXPECT_EQ((*parsed)[3].second, L"p}w;d");
  EXPECT_NE(hub.threads[0], plat::thread_id()) << "the peer answers from a pump thread";
  EXPECT_TRUE(settings.SelectItem(L"CQDStoreConnect2ServerDlg").Exists(L"ServerName")) << "OK stored the lists";
  EndHub();
  hub.RemoveTarget(&o.dlg);
}

TEST_F(ConnectDialogs, ACaughtAnswerBringsTheControlsBackOnTheGuiThread) {
  hub.accept = false;
  // Without a main window the catch handler can't swap through it and has to use uiPost, which is
  // the path tested here.
  CWndApp_SetMainWindow(nullptr);
  Open<CQDStoreConfigDlg> o(settings);
  hub.RegisterTarget(&o.dlg, 1);
  o.dlg.OnCommand(CQDStoreConfigDlg::kConnect);
  EXPECT_FALSE(o.dlg.ControlsEnabled());
  // Waits for the peer to have the message, so the next check is made while the refusal is on its
  // way or already queued.
  ASSERT_TRUE(peertest::WaitUntil([&] { return hub.Count() == 1; }));
  EXPECT_FALSE(o.fc.enabled[1]) << "nothing is touched from the pump thread";
  ASSERT_TRUE(o.RunPosted()) << log.All();
  EXPECT_TRUE(o.dlg.ControlsEnabled());
  EXPECT_TRUE(o.fc.enabled[1]);
  EXPECT_TRUE(o.fc.enabled[CQDStoreConfigDlg::kConnect]);
  EXPECT_FALSE(o.fc.enabled[QDStoreServerDlg::kPassword]) << "the authentication rule holds again";
  // A refused connection leaves the dialog open for another try.
  EXPECT_TRUE(o.ended.empty());
  // Nothing was typed, so this is the default server with the first authentication entry.
  EXPECT_EQ(hub.received[0], L"DRIVER={SQL Server};SERVER=localhost\\SQLEXPRESS;Trusted_Connection=yes;");
  EndHub();
  hub.RemoveTarget(&o.dlg);
}

TEST_F(ConnectDialogs, TheTraceNeverHoldsThePassword) {
  std::FILE* trace = std::tmpfile();
  ASSERT_NE(trace, nullptr);
  Open<CQDStoreConnect2ServerDlg> o(settings);
  // Open turned the trace off; it has to be set before the click, which writes it.
  o.dlg.traceTo = trace;
  hub.RegisterTarget(&o.dlg, 1);
  o.Choose(QDStoreServerDlg::kAuth, 1);
  o.fc.Type(QDStoreServerDlg::kUser, L"sa");
  o.fc.Type(QDStoreServerDlg::kPassword, L"Hunter2Secret");
  o.dlg.OnCommand(CQDStoreConnect2ServerDlg::kConnect);
  // The trace is complete once OnCommand returns; this wait makes sure that the peer has received
  // the message checked further down.
  ASSERT_TRUE(o.RunPosted());
  std::rewind(trace);
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, trace)) > 0;) text.append(buf, n);
  std::fclose(trace);
  EXPECT_NE(text.find("SQLDriverConnect"), std::string::npos) << text;
  EXPECT_NE(text.find("PWD=***"), std::string::npos) << text;
  EXPECT_EQ(text.find("Hunter2Secret"), std::string::npos) << text;
  ASSERT_EQ(hub.Count(), 1u);
  // Masking applies to the traced copy alone.
  EXPECT_NE(hub.received[0].find(L"PWD=Hunter2Secret;"), std::wstring::npos) << "the peer gets it";
  EndHub();
  hub.RemoveTarget(&o.dlg);
}

TEST_F(ConnectDialogs, ValuesWithControlCharactersAreRefused) {
  Open<CQDStoreConnect2ServerDlg> o(settings);
  hub.RegisterTarget(&o.dlg, 1);
  o.Choose(QDStoreServerDlg::kAuth, 1);
  // The carriage return makes QuoteValue fail. The click handler throws the reason, and Guard logs
  // it under the class and method name.
  o.fc.Type(QDStoreServerDlg::kUser, L"sa\rUID=other");
  o.dlg.OnCommand(CQDStoreConnect2ServerDlg::kConnect);
  EXPECT_TRUE(o.dlg.ControlsEnabled());
  EXPECT_TRUE(log.Has({L"control characters", L"CQDStoreConnect2ServerDlg::OnClickedBtnConnect2Server"})) << log.All();
  EXPECT_EQ(hub.Count(), 0u);
  // The hub needn't be ended first: nothing was sent, so no answer can be running in the dialog.
  hub.RemoveTarget(&o.dlg);
}

TEST_F(ConnectDialogs, WithoutAHubNothingIsSentAndTheControlsStay) {
  Open<CQDStoreConnect2ServerDlg> o(settings);
  // Clears what opening may have left, so the event found below comes from the click.
  Zypevent::ClearZypevent();
  o.dlg.OnCommand(CQDStoreConnect2ServerDlg::kConnect);
  const Zypevent* pending = Zypevent::PeekZypevent();
  ASSERT_NE(pending, nullptr) << log.All();
  EXPECT_EQ(pending->GetMessage(0), L"No linked ZypeerHub");
  EXPECT_TRUE(o.dlg.ControlsEnabled());
  // User and password are excepted because Windows authentication, the first entry, keeps them
  // disabled.
  for (const auto& [id, on] : o.fc.enabled)
    if (id != QDStoreServerDlg::kUser && id != QDStoreServerDlg::kPassword) { EXPECT_TRUE(on) << id; }
  EXPECT_EQ(hub.Count(), 0u);
}

}  // namespace
