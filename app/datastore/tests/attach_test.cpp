// Creating, opening and restoring stores; the workspace list; the open-stores list.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "app/datastore/tests/fixture.h"
#include "halvex/testing/eventlog.h"
#include "platform/text.h"

namespace qvstest {
namespace {

using Attach = StoreTest;

TEST_F(Attach, NewStoreSavesItsMarkersAndReopens) {
  const fs::path dir = tmp / "My.Data.Kelmqvs";
  QVStoreCore& pane = NewPane();
  pane.NewQVStoreMgr(dir);
  EXPECT_EQ(pane.Caption(), L"Datastore Attachment - My.Data");
  EXPECT_EQ(pane.Store()->GetRootname(), L"My.Data");
  EXPECT_EQ(CTavrinApp::m_workspace.FindDStore(L"MY.DATA"), pane.Store());
  pane.SaveCustomState();
  pane.SaveCustomState();
  const std::uint64_t entry = QVStoreCore::FindCustomState(CTavrinApp::m_workspace, tmp / "MY.DATA.KELMQVS");
  ASSERT_NE(entry, 0u) << "found without regard to case";
  QevmsgField list(workspace->r_Attr().SelectItem(L"QVStore"));
  EXPECT_EQ(list.r_Desc().GetCount(), 1u);
  EXPECT_STREQ(list.r_Desc().GetAt(0).c_name(), L"QVS");

  // a second pane cannot take a listed store, and a name already open is refused
  QVStoreCore& again = NewPane();
  EXPECT_EQ(Raised([&] { again.NewQVStoreMgr(dir); }), L"QVStore previously opened");
  EXPECT_EQ(Raised([&] { again.OpenQVStoreMgr(dir); }), L"Vantelo Data Store previously opened");
  EXPECT_EQ(Raised([&] { pane.OpenQVStoreMgr(tmp / "other.Kelmqvs"); }), L"Previously opened Vantelo Data Store exists");
  EXPECT_EQ(Raised([&] { pane.NewQVStoreMgr(tmp / "other.Kelmqvs"); }), L"Previously opened QVStore exists");
  EXPECT_EQ(Raised([&] { again.NewQVStoreMgr(dir); }), L"QVStore previously opened");
  fs::create_directory(tmp / "twin");
  EXPECT_NE(Raised([&] { again.NewQVStoreMgr(tmp / "twin" / "my.data.Kelmqvs"); }).find(L"already exists"),
            std::wstring::npos);
  EXPECT_FALSE(fs::exists(tmp / "twin" / "my.data.Kelmqvs" / "Kelmqvs.Kelmroot.lock")) << "the refused attach left its lock";
  EXPECT_TRUE(fs::exists(dir / "Kelmqvs.Kelmroot.lock")) << "the open store is not locked";
  EXPECT_EQ(again.Store(), nullptr);
  EXPECT_EQ(CTavrinApp::m_workspace.attachments.size(), 1u);
  EXPECT_EQ(Raised([&] { again.NewQVStoreMgr(tmp / "missing" / "x.Kelmqvs"); }),
            L"Failed to create QVStore containment directory|" +
                plat::from_utf8((tmp / "missing" / "x.Kelmqvs").string()));

  panes.clear();  // closing the pane saves its store
  CTavrinApp::m_workspace.attachments.Clear();
  QVStoreCore& back = NewPane();
  back.RestoreQVStoreMgr(dir);
  for (const wchar_t* m : {L"$QVStore", L"$WSEvent", L"$WShades"}) EXPECT_TRUE(back.Store()->r_Attr().Exists(m));
  EXPECT_EQ(back.Caption(), L"Datastore Attachment - My.Data");
  EXPECT_FALSE(back.ViewConfig().IsField()) << "no per-user configuration loaded";
  // with the per-user configuration loaded, binding the tree binds the pane's settings in it
  ASSERT_NE(CTavrinApp::GetZypconfig(tmp / "Vantelo.Zypconfig", tmp / "Tavrin.Zypconfig"), nullptr);
  back.RefreshView();
  EXPECT_TRUE(back.ViewConfig().IsSame(QevmsgField(*CTavrinApp::m_pZypconfig).r_Attr().SelectItem(L"QVStoreView")));
  QevmsgField config(L"Config");
  back.AttachViewConfig(config);
  back.AttachViewConfig(config);
  delete CTavrinApp::m_pZypconfig;
  CTavrinApp::m_pZypconfig = nullptr;
  ASSERT_TRUE(back.ViewConfig().IsField());
  QevmsgField(back.ViewConfig()).DeclareItem(L"Width", QevmsgData(std::int32_t{7}));
  EXPECT_EQ(config.r_Attr().GetCount(), 1u);
  EXPECT_EQ(config.r_Attr().SelectItem(L"QVStoreView").SelectItem(L"Width").c_int(), 7) << "edits reach the tree";
}

TEST_F(Attach, AForeignTreeFileIsRefusedAndNeverRewritten) {
  const fs::path dir = tmp / "Foreign.Kelmqvs";
  fs::create_directory(dir);
  {
    std::unique_ptr<ZypmsgMgr> foreign(ZypmsgMgr::Factory(dir / "Kelmqvs.Kelmroot", 2, 2024, 0));
    foreign->DeclareItem(L"Mine", QevmsgData(1));
    ASSERT_TRUE(foreign->Save());
  }
  const std::string before = ReadAll(dir / "Kelmqvs.Kelmroot");
  QVStoreCore& pane = NewPane();
  EXPECT_EQ(Raised([&] { pane.OpenQVStoreMgr(dir); }),
            plat::from_utf8((dir / "Kelmqvs.Kelmroot").string()) + L"|Invalid or corrupted Vantelo Data Store file");
  EXPECT_EQ(pane.Store(), nullptr);
  EXPECT_EQ(CTavrinApp::m_workspace.attachments.size(), 0u);

  // restoring it gets as far as the refresh, which stops it
  pane.SaveCustomState();  // no store: nothing listed
  workspace->r_Attr().DeclareItem(L"QVStore").r_Desc().PushBack(L"QVS", QevmsgData(plat::from_utf8(dir.string())));
  EXPECT_EQ(Raised([&] { pane.RestoreQVStoreMgr(dir); }),
            plat::from_utf8((dir / "Kelmqvs.Kelmroot").string()) + L"|Cannot isolate QVStore entry point in nominated file");
  EXPECT_EQ(pane.Store(), nullptr);
  panes.clear();
  EXPECT_EQ(ReadAll(dir / "Kelmqvs.Kelmroot"), before);

  // a root file that cannot be read is refused, never replaced
  const std::string junk = "not a store at all";
  std::ofstream(dir / "Kelmqvs.Kelmroot", std::ios::binary | std::ios::trunc) << junk;
  workspace->r_Attr().Delete(L"QVStore");
  QVStoreCore& third = NewPane();
  EXPECT_NE(Raised([&] { third.OpenQVStoreMgr(dir); }).find(L"not a valid store"), std::wstring::npos);
  panes.clear();
  EXPECT_EQ(ReadAll(dir / "Kelmqvs.Kelmroot"), junk);
}

TEST_F(Attach, RestoreNeedsAListedPathAndTheListIgnoresCase) {
  const fs::path dir = tmp / "S.Kelmqvs";
  QVStoreCore& pane = NewPane();
  EXPECT_EQ(Raised([&] { pane.RestoreQVStoreMgr(dir); }), L"Vantelo Data Store does not exist");
  pane.NewQVStoreMgr(dir);
  pane.SaveCustomState();
  QevmsgField listed(workspace->r_Attr().SelectItem(L"QVStore"));
  QevmsgDesc& list = listed.r_Desc();
  const std::wstring d = plat::from_utf8(dir.string());
  const std::wstring upper = plat::to_upper(d);
  list.PushBack(L"QVS", QevmsgData(upper));
  list.PushBack(L"QVS", QevmsgData(plat::from_utf8((dir / "Kelmqvs.Kelmroot").string())));
  list.PushBack(L"QVS", QevmsgData(L"/elsewhere/Other.Kelmqvs"));
  pane.DropCustomState();
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_STREQ(list.GetAt(0).c_wstr(), L"/elsewhere/Other.Kelmqvs");
  EXPECT_EQ(QVStoreCore::FindCustomState(CTavrinApp::m_workspace, dir), 0u);

  // an older workspace kept the list as a descendant of its root
  workspace->r_Attr().Delete(L"QVStore");
  workspace->DeclareItem(L"QVStore").r_Desc().PushBack(L"QVS", QevmsgData(upper));
  EXPECT_NE(QVStoreCore::FindCustomState(CTavrinApp::m_workspace, dir), 0u);
  CTavrinApp::m_workspace.store = nullptr;
  EXPECT_EQ(QVStoreCore::FindCustomState(CTavrinApp::m_workspace, dir), 0u) << "no workspace: nothing listed";
}

TEST_F(Attach, AStoreWhoseSetsHaveNoCachesYetKeepsTheirContentThroughFlushAndSave) {
  // written while data sets kept their days in the root file
  const fs::path dir = tmp / "Old.Kelmqvs";
  fs::create_directories(dir / "C.Kelmcountry" / "M.Kelmmarket");
  std::vector<std::uint64_t> sets;
  {
    std::unique_ptr<ZypmsgMgr> old(ZypmsgMgr::Factory(dir / "Kelmqvs.Kelmroot", 2, 2048, 0));
    old->c_name(L"Old", 0);
    old->r_Attr().DeclareItem(L"$QVStore");
    QevmsgField c(old->r_Desc().PushBack(L"C"));
    c.r_Attr().DeclareItem(L"$Country");
    c.r_Attr().DeclareItem(L"$Folder");
    QevmsgField m(c.r_Desc().PushBack(L"M"));
    m.r_Attr().DeclareItem(L"$Market");
    m.r_Attr().DeclareItem(L"$Folder");
    m.r_Desc().SetPermissions(4, 0);
    for (int i = 0; i < 3; ++i) {
      QevmsgField set(m.r_Desc().PushBack((L"S" + std::to_wstring(i)).c_str()));
      set.r_Attr().DeclareItem(L"$OHLCv");  // an older marker too
      set.r_Desc().SetPermissions(4, 0);
      for (int d = 1; d <= 5; ++d) set.r_Desc().PushBack((L"D0" + std::to_wstring(d)).c_str(), QevmsgData(d));
      sets.push_back(set.GetZypos());
    }
    ASSERT_TRUE(old->Save());
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    QVStoreCore& pane = NewPane();
    pane.OpenQVStoreMgr(dir);
    pane.PageDatasetSave(QevmsgField(*pane.Store()), 0, true);  // flush
    pane.SaveAttachmentMgr();
    panes.clear();
    CTavrinApp::m_workspace.attachments.Clear();
    QVStoreCore& back = NewPane();
    back.OpenQVStoreMgr(dir);
    for (std::uint64_t pos : sets) {
      QevmsgField set(back.Store()->Zypos2Object(pos));
      back.PageDatasetIn(pos);
      EXPECT_EQ(set.r_Desc().GetCount(), 5u) << S(set.c_name());
      EXPECT_TRUE(set.r_Attr().Exists(L"$OHLCvs"));
    }
    panes.clear();
    CTavrinApp::m_workspace.attachments.Clear();
  }
  EXPECT_TRUE(fs::exists(dir / "C.Kelmcountry/M.Kelmmarket/S0.KelmOHLCvs"));
}

TEST_F(Attach, OpenStoresListFindsByRootNameAndKind) {
  QVStoreCore& a = NewPane();
  a.NewQVStoreMgr(tmp / "Alpha.Kelmqvs");
  auto* portfolio = new ZypmsgMgr(L"Alpha");
  portfolio->r_Attr().DeclareItem(L"$Portfolio");
  EXPECT_NE(Raised([&] { CTavrinApp::m_workspace.InsertDStore(portfolio); }).find(L"already exists"), std::wstring::npos);
  portfolio->c_name(L"Beta", 0);
  CTavrinApp::m_workspace.InsertDStore(portfolio);
  EXPECT_EQ(CTavrinApp::m_workspace.FindDStore(L"alpha"), a.Store());
  EXPECT_EQ(CTavrinApp::m_workspace.FindDStore(L"Beta"), nullptr) << "not a data store";
  EXPECT_EQ(CTavrinApp::m_workspace.SelectAttachment(L"$Portfolio", L"BETA"), portfolio);
  EXPECT_EQ(Raised([&] { CTavrinApp::m_workspace.SelectAttachment(L"$Portfolio", L"Alpha"); }),
            L"Vantelo $Portfolio[Alpha] attachment not found");
}

// A root file that is a link out of the store would be written through: refused at open, and the
// file it points at is not touched.
TEST_F(Attach, ARootLinkedOutsideTheStoreIsRefusedAtOpen) {
  QVStoreCore& again = NewPane();
  const fs::path linked = tmp / "L.Kelmqvs", outside = tmp / "outside.Kelmroot";
  {
    std::unique_ptr<ZypmsgMgr> foreign(ZypmsgMgr::Factory(outside, 2, 2048, 0));
    foreign->r_Attr().DeclareItem(L"$QVStore");
    ASSERT_TRUE(foreign->Save());
  }
  const std::string before = ReadAll(outside);
  fs::create_directory(linked);
  fs::create_symlink(outside, linked / "Kelmqvs.Kelmroot");
  EXPECT_NE(Raised([&] { again.OpenQVStoreMgr(linked); }).find(L"outside the store"), std::wstring::npos);
  EXPECT_EQ(again.Store(), nullptr);
  EXPECT_EQ(ReadAll(outside), before);
}

// A store file whose nested section is damaged (under a market's list or under one of its
// attributes, where its parser settings live) is found at open: the user is shown the items whose
// contents are lost and asked whether to open the rest read-only. No refuses it; Yes opens what can
// be read, read-only, so the intact markets stay reachable; the file is never touched.
TEST_F(Attach, ADamagedSectionIsNamedAndTheRestOpensReadOnlyWhenTheUserAgrees) {
  const struct {
    const char* what;
    bool underAttribute;
    AskAnswer answer;
  } cases[] = {{"under a node, No", false, AskAnswer::No},
               {"under an attribute, No", true, AskAnswer::No},
               {"under a node, Yes", false, AskAnswer::Yes},
               {"under an attribute, Yes", true, AskAnswer::Yes}};
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = tmp / ("D" + std::to_string(i++) + ".Kelmqvs");
    {
      QVStoreCore& pane = NewPane();
      pane.NewQVStoreMgr(dir);
      QevmsgField market(QevmsgField(*pane.Store()).r_Desc().PushBack(L"M"));
      market.r_Attr().DeclareItem(L"$Market");
      QevmsgField parser(c.underAttribute ? market.r_Attr().DeclareItem(L"ImportFormats")
                                          : market.r_Desc().PushBack(L"ImportFormats"));
      parser.r_Desc().SetPermissions(4, 0);
      parser.r_Desc().PushBack(L"Tmpl", QevmsgData(L"<YYYY><MM><DD>,<Close>"));
      QevmsgField intact(QevmsgField(*pane.Store()).r_Desc().PushBack(L"Intact"));
      intact.r_Attr().DeclareItem(L"$Market");
      intact.r_Desc().SetPermissions(4, 0);
      intact.r_Desc().PushBack(L"Kept");
      pane.SaveAttachmentMgr();
    }
    panes.clear();
    CTavrinApp::m_workspace.attachments.Clear();
    const fs::path root = dir / "Kelmqvs.Kelmroot";
    FlipNestedSection(root);
    const std::string damaged = ReadAll(root);
    const std::size_t asked = asker.Asked().size();
    asker.Push(c.answer);
    hvxtest::EventLog log;
    QVStoreCore& again = NewPane();
    const std::wstring text = Raised([&] { again.OpenQVStoreMgr(dir); });
    ASSERT_EQ(asker.Asked().size(), asked + 1) << "not asked";
    const auto& q = asker.Asked().back();
    EXPECT_EQ(q.caption, plat::from_utf8(root.string()));
    EXPECT_NE(q.text.find(L"Part of this data store file is damaged"), std::wstring::npos) << S(q.text);
    EXPECT_NE(q.text.find(L"ImportFormats"), std::wstring::npos) << S(q.text);
    EXPECT_NE(q.text.find(L"Open the store read-only with what could be read?"), std::wstring::npos) << S(q.text);
    if (c.answer == AskAnswer::No) {
      EXPECT_NE(text.find(L"A section of the store file is damaged"), std::wstring::npos) << S(text);
      EXPECT_NE(text.find(L"\"ImportFormats\""), std::wstring::npos) << S(text);
      EXPECT_EQ(again.Store(), nullptr);
    } else {
      EXPECT_EQ(text, L"(nothing raised)");
      ASSERT_NE(again.Store(), nullptr);
      EXPECT_NE(again.ReadOnlyReason().find(L"part of its file is damaged"), std::wstring::npos)
          << S(again.ReadOnlyReason());
      EXPECT_NE(again.ReadOnlyReason().find(L"ImportFormats"), std::wstring::npos) << S(again.ReadOnlyReason());
      EXPECT_TRUE(log.Has(L"The Vantelo Data Store opens read-only: part of its file is damaged"));
      QevmsgObject intact = QevmsgField(*again.Store()).r_Desc().SelectObject(L"Intact");
      ASSERT_TRUE(intact.IsField());
      EXPECT_TRUE(QevmsgField(intact).r_Desc().Exists(L"Kept")) << "the intact market is reachable";
      QevmsgField(*again.Store()).r_Desc().PushBack(L"N");
      again.Store()->SetModified();
      EXPECT_NE(Raised([&] { again.SaveAttachmentMgr(); }).find(L"is open read-only: part of its file is damaged"),
                std::wstring::npos);
    }
    panes.clear();
    CTavrinApp::m_workspace.attachments.Clear();
    EXPECT_EQ(ReadAll(root), damaged);
  }
}

// What a folder holds: every file and folder below it, with the bytes of each file.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? ReadAll(e.path()) : std::string("(folder)");
  return out;
}

// A folder that is not a store (the home folder chosen by mistake) is refused before anything in it
// is touched: no lock file made, no temporary file of anyone's removed at any depth, no removal's
// folder swept; so is a folder whose root file is another kind's or no store at all.
TEST_F(Attach, AFolderThatIsNotAStoreIsLeftAsItIs) {
  const fs::path home = tmp / "home";
  const char* files[] = {".x.0123456789abcdef.tmp", ".notes.txt.fedcba9876543210.tmp", "notes.txt",
                         "Docs/.report.odt.0123456789abcdef.tmp", "Docs/Deep/.S.KelmOHLCvs.0123456789abcdef.tmp",
                         ".removing-0123456789abcdef/M.Kelmmarket/S.KelmOHLCvs"};
  for (const char* f : files) {
    fs::create_directories((home / f).parent_path());
    std::ofstream(home / f) << "someone's " << f;
  }
  const struct {
    const char* what;
    const char* root;  // what the root file is: nothing, another kind's store, not a store
  } rows[] = {{"no root file", nullptr}, {"a portfolio's root file", "portfolio"}, {"a root file of junk", "junk"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(home / "Kelmqvs.Kelmroot");
    if (row.root && std::string(row.root) == "junk") std::ofstream(home / "Kelmqvs.Kelmroot") << "not a store";
    if (row.root && std::string(row.root) == "portfolio") {
      std::unique_ptr<ZypmsgMgr> other(ZypmsgMgr::Factory(home / "Kelmqvs.Kelmroot", 2, 2024, 0));
      other->r_Attr().DeclareItem(L"$WSFolio");
      ASSERT_TRUE(other->Save());
    }
    const auto before = Tree(home);
    for (const bool restore : {false, true}) {
      SCOPED_TRACE(restore ? "restored" : "opened");
      QVStoreCore& pane = NewPane();
      if (restore)
        workspace->r_Attr().DeclareItem(L"QVStore").r_Desc().PushBack(L"QVS", QevmsgData(plat::from_utf8(home.string())));
      const std::wstring text =
          Raised([&] { restore ? pane.RestoreQVStoreMgr(home) : pane.OpenQVStoreMgr(home); });
      EXPECT_NE(text, L"(nothing raised)");
      EXPECT_EQ(pane.Store(), nullptr);
      EXPECT_EQ(Tree(home), before);
      workspace->r_Attr().Delete(L"QVStore");
      panes.clear();
    }
  }
}

// Every file below dir with its bytes (the lock file left out).
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() != ".lock") out[e.path().string()] = ReadAll(e.path());
  return out;
}

// A store in a folder this user may not write opens read-only and says so; a save is refused with
// the reason and writes nothing; so it does, naming that process, while a process that may write
// holds the store. Permissions do not bind the superuser: the opener runs as another user.
TEST_F(Attach, AStoreInAFolderThisUserMayNotWriteOpensReadOnly) {
  const fs::path dir = tmp / "RO.Kelmqvs";
  {
    QVStoreCore& pane = NewPane();
    pane.NewQVStoreMgr(dir);
    QevmsgField(*pane.Store()).r_Desc().PushBack(L"M").r_Attr().DeclareItem(L"$Market");
    pane.SaveAttachmentMgr();
    pane.CloseStore(false);  // and its lock: the openers are forks of this process
  }
  panes.clear();
  CTavrinApp::m_workspace.attachments.Clear();
  const auto before = Files(dir);
  // the opener: 0 when all went as it should, else the step that did not
  auto opener = [&](pid_t holder) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(20);
      if (::access(dir.c_str(), W_OK) == 0) ::_exit(21);
      hvxtest::EventLog log;
      QVStoreCore& pane = NewPane();
      const std::wstring raised = Raised([&] { pane.OpenQVStoreMgr(dir); });
      if (raised != L"(nothing raised)" || !pane.Store()) ::_exit(10);
      const std::wstring why = holder ? L"open in another process (process " + std::to_wstring(holder) + L")"
                                      : L"Permission denied";
      if (pane.ReadOnlyReason().find(why) == std::wstring::npos) ::_exit(11);
      if (log.texts.size() != 1 || log.texts[0].find(L"opens read-only") == std::wstring::npos) ::_exit(12);
      QevmsgField(*pane.Store()).r_Desc().PushBack(L"N").r_Attr().DeclareItem(L"$Market");
      pane.Store()->SetModified();
      if (Raised([&] { pane.SaveAttachmentMgr(); }).find(L"open read-only") == std::wstring::npos) ::_exit(13);
      if (Files(dir) != before) ::_exit(14);
      ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  };
  const char* steps = "10 not opened, 11 no reason, 12 not said, 13 a save not refused, 14 a file changed, 20 no "
                      "other user, 21 the folder writable";
  EXPECT_EQ(opener(0), 0) << steps;
  // the writer: another process that holds the store until told to go
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    QVStoreCore& pane = NewPane();
    const bool opened = Raised([&] { pane.OpenQVStoreMgr(dir); }) == L"(nothing raised)" && pane.ReadOnlyReason().empty();
    const char c = opened ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(2);
    char done = 0;
    if (::read(go[0], &done, 1) != 1) ::_exit(3);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y') << "the writer opened the store";
  EXPECT_EQ(opener(writer), 0) << "beside the writer: " << steps;
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  EXPECT_EQ(Files(dir), before);
}

// Two processes saving one store lose each other's saves: the second opens it read-only, told the
// first's process id, and its saves are refused and write nothing; once that process has ended
// (killed here) the store opens to be changed.
TEST_F(Attach, ASecondProcessReadsUntilTheFirstHasGone) {
  const fs::path dir = tmp / "Two.Kelmqvs";
  {
    QVStoreCore& made = NewPane();
    made.NewQVStoreMgr(dir);
  }
  panes.clear();
  CTavrinApp::m_workspace.attachments.Clear();

  // The holder is a child process: it opens the store, says so through a pipe and waits.
  // (This process keeps its own lock for stores it opened, so the store is made but left
  // unopened here: the child takes it first.)
  int ready[2], hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  const fs::path other = tmp / "Other.Kelmqvs";
  fs::create_directory(other);
  fs::copy_file(dir / "Kelmqvs.Kelmroot", other / "Kelmqvs.Kelmroot");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(hold[1]);
    char ok = 'n';
    try {
      QVStoreCore pane(asker, CTavrinApp::m_workspace);
      pane.OpenQVStoreMgr(other);
      ok = 'y';
      (void)!::write(ready[1], &ok, 1);
      char c;
      (void)!::read(hold[0], &c, 1);  // held until the parent kills this process
    } catch (...) {
    }
    (void)!::write(ready[1], &ok, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  const auto before = Files(other);
  QVStoreCore& second = NewPane();
  {
    hvxtest::EventLog log;
    EXPECT_EQ(Raised([&] { second.OpenQVStoreMgr(other); }), L"(nothing raised)");
    ASSERT_NE(second.Store(), nullptr);
    const std::wstring held = L"open in another process (process " + std::to_wstring(child) + L")";
    EXPECT_NE(second.ReadOnlyReason().find(held), std::wstring::npos) << S(second.ReadOnlyReason());
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_NE(log.texts[0].find(L"opens read-only: it is " + held), std::wstring::npos) << S(log.texts[0]);
    QevmsgField(*second.Store()).r_Desc().PushBack(L"N").r_Attr().DeclareItem(L"$Market");
    second.Store()->SetModified();
    const std::wstring refused = Raised([&] { second.SaveAttachmentMgr(); });
    EXPECT_NE(refused.find(held), std::wstring::npos) << S(refused);
    EXPECT_EQ(Files(other), before);
  }
  second.CloseStore(false);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  ::close(hold[1]);
  second.OpenQVStoreMgr(other);  // the lock died with its process
  ASSERT_NE(second.Store(), nullptr);
  EXPECT_EQ(second.ReadOnlyReason(), L"");
}

// Temporary files of cache writes killed half way are swept when the store is opened, not left
// until their set is next read; other dot files stay, and so do other files' temporary files.
TEST_F(Attach, TemporaryFilesOfKilledWritesGoWhenTheStoreOpens) {
  const fs::path dir = tmp / "T.Kelmqvs";
  {
    QVStoreCore& pane = NewPane();
    pane.NewQVStoreMgr(dir);
  }
  panes.clear();
  CTavrinApp::m_workspace.attachments.Clear();
  fs::create_directories(dir / "C.Kelmcountry" / "M.Kelmmarket");
  const fs::path dead = dir / "C.Kelmcountry" / "M.Kelmmarket" / ".S.KelmOHLCvs.0123456789abcdef.tmp";
  const fs::path kept[] = {dir / "C.Kelmcountry" / ".notes.txt", dir / ".S.KelmOHLCvs.0123456789ABCDEF.tmp",
                           dir / "C.Kelmcountry" / ".notes.txt.0123456789abcdef.tmp",  // not the store's
                           dir / ".removing-0123456789ABCDEF" / "S.KelmOHLCvs",
                           dir / "C.Kelmcountry" / ".removing-0123456789abcdef" / "S.KelmOHLCvs"};
  // a removal moved aside whose deletion a crash cut short
  const fs::path aside = dir / ".removing-0123456789abcdef";
  fs::create_directories(aside / "M.Kelmmarket");
  std::ofstream(aside / "M.Kelmmarket" / "S.KelmOHLCvs") << "bars";
  std::ofstream(dead) << "half";
  for (const fs::path& k : kept) {
    fs::create_directories(k.parent_path());
    std::ofstream(k) << "mine";
  }
  QVStoreCore& pane = NewPane();
  pane.OpenQVStoreMgr(dir);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(aside));
  for (const fs::path& k : kept) EXPECT_TRUE(fs::exists(k)) << k;
}

}  // namespace
}  // namespace qvstest
