#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "app/scripting/tests/scriptsfixture.h"
#include "app/shell/commandregistry.h"
#include "platform/text.h"
#include "halvex/testing/damage.h"

using namespace scripttest;
using wsadv::ItemKind;

namespace {

bool Contains(const std::vector<std::wstring>& v, const std::wstring& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

// The mirror lists what the pane may run and edit: the three script kinds by their exact
// extension, and folders; nothing hidden, read-only, linked or of another kind.
TEST(ScriptsMap, MirrorsOnlyWritableScriptsAndFoldersOfTheMappedDirectory) {
  MapBed bed;
  WriteFile(bed.scripts / "UPPER.PYS", "z\n");
  WriteFile(bed.scripts / ".hidden.pys", "z\n");
  WriteFile(bed.scripts / "locked.pya", "z\n");
  fs::permissions(bed.scripts / "locked.pya", fs::perms::owner_write, fs::perm_options::remove);
  fs::create_symlink(bed.scripts / "trend.pya", bed.scripts / "link.pya");
  fs::create_directories(bed.scripts / ".git");
  ASSERT_EQ(bed.pane.RefreshFolder(bed.entry.GetZypos(), true), 1);

  std::vector<std::wstring> names = Names(bed.entry);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"both.pyw", L"scan.pys", L"sub", L"trend.pya"}));
  QevmsgField script = Child(bed.entry, L"trend.pya");
  EXPECT_EQ(std::wstring(script.c_wstr()), W(bed.scripts / "trend.pya"));
  EXPECT_EQ(bed.pane.KindOf(script.GetZypos(), false), ItemKind::Script);
  QevmsgField sub = Child(bed.entry, L"sub");
  EXPECT_EQ(bed.pane.KindOf(sub.GetZypos(), false), ItemKind::Folder);
  // sub-folders mirror when they are refreshed (the page-in and the Refresh command)
  ASSERT_EQ(bed.pane.RefreshFolder(sub.GetZypos(), true), 1);
  EXPECT_EQ(Names(sub), (std::vector<std::wstring>{L"deep.pys"}));
}

// Files come and go outside the program; long names appear only through a refresh by tree item.
TEST(ScriptsMap, RefreshFollowsTheDiskAndTheRebuildSkipsNamesOver62Characters) {
  MapBed bed;
  fs::remove(bed.scripts / "scan.pys");
  WriteFile(bed.scripts / "fresh.pys", "new\n");
  const std::string longName = std::string(60, 'x') + ".pys";  // 64 characters
  WriteFile(bed.scripts / longName, "long\n");
  ASSERT_EQ(bed.pane.RefreshFolder(bed.entry.GetZypos(), true), 1);
  std::vector<std::wstring> names = Names(bed.entry);
  EXPECT_FALSE(Contains(names, L"scan.pys"));
  EXPECT_TRUE(Contains(names, L"fresh.pys"));
  EXPECT_FALSE(Contains(names, plat::from_utf8(longName)));

  std::vector<std::uint64_t> removed;
  ASSERT_EQ(bed.pane.RefreshFolder(bed.entry.GetZypos(), false, &removed), 1);
  EXPECT_TRUE(Contains(Names(bed.entry), plat::from_utf8(longName)));
  EXPECT_TRUE(removed.empty());

  fs::remove(bed.scripts / longName);
  const std::uint64_t gone = Child(bed.entry, plat::from_utf8(longName).c_str()).GetZypos();
  ASSERT_EQ(bed.pane.RefreshFolder(bed.entry.GetZypos(), false, &removed), 1);
  EXPECT_EQ(removed, std::vector<std::uint64_t>{gone});
}

// The rebuild keeps the map entries and their settings, drops the mirrored descendants and the
// leftovers of older files, and re-reads the disk.
TEST(ScriptsMap, RebuildKeepsEntriesAndRereadsTheDisk) {
  MapBed bed;
  QevmsgField root = bed.Root();
  root.r_Attr().DeclareItem(L"$WSFolio");
  root.r_Attr().DeclareItem(L"Restarts").r_Desc().PushBack(L"old");
  bed.entry.r_Desc().PushBack(L"stale.pya").r_Attr().DeclareItem(L"$Script", QevmsgData(std::int32_t{1}));
  bed.entry.r_Attr().DeclareItem(L"PySort", QevmsgData(std::uint32_t{0x31}), 1);
  bed.pane.RebuildFromDisk();
  EXPECT_FALSE(root.r_Attr().Exists(L"$WSFolio"));
  EXPECT_FALSE(root.r_Attr().Exists(L"Restarts"));
  EXPECT_FALSE(Contains(Names(bed.entry), L"stale.pya"));
  EXPECT_TRUE(Contains(Names(bed.entry), L"trend.pya"));
  EXPECT_EQ(QevmsgField(bed.entry.r_Attr().SelectObject(L"PySort")).c_uint(), 0x31u);

  // a map file without its marker has no usable root
  root.r_Attr().Delete(L"$WSAdvisors");
  EXPECT_NE(Raised([&] { bed.pane.RebuildFromDisk(); }).find(L"Cannot isolate Python Scripts map entry point"),
            std::wstring::npos);
}

// A map already in step with its folder is left as it is by the rebuild (nothing to save, every
// item at its position) and not written when its pane closes; what changed on disk is listed, the
// items listed below a sub-folder go as before, and the changed map is written at the close.
TEST(ScriptsMap, AMapInStepWithTheDiskIsNeitherChangedByTheRebuildNorWrittenAtClose) {
  MapBed bed;
  ZypmsgMgr& store = *bed.pane.Store();
  const fs::path file = bed.dir / "Experts.Kelmpsm";
  bed.pane.SaveAttachmentMgr();
  const std::uint64_t trend = Child(bed.entry, L"trend.pya").GetZypos();
  bed.pane.RebuildFromDisk();
  EXPECT_FALSE(store.IsModified()) << "the rebuild of an unchanged folder changed the map";
  EXPECT_EQ(trend, Child(bed.entry, L"trend.pya").GetZypos());

  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::wstring> listed;
  };
  const Case cases[] = {
      {"a script added", [&] { WriteFile(bed.scripts / "fresh.pys", "z\n"); },
       {L"both.pyw", L"fresh.pys", L"scan.pys", L"sub", L"trend.pya"}},
      {"a script removed", [&] { fs::remove(bed.scripts / "fresh.pys"); }, {L"both.pyw", L"scan.pys", L"sub", L"trend.pya"}},
      {"a sub-folder's items listed", [&] { bed.pane.RefreshFolder(Child(bed.entry, L"sub").GetZypos(), true); },
       {L"both.pyw", L"scan.pys", L"sub", L"trend.pya"}},
  };
  for (const Case& c : cases) {
    store.SetModified(false);
    c.change();
    bed.pane.RebuildFromDisk();
    std::vector<std::wstring> names = Names(bed.entry);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(c.listed, names) << c.what;
    EXPECT_TRUE(Names(Child(bed.entry, L"sub")).empty()) << c.what;
    EXPECT_TRUE(store.IsModified()) << c.what;
  }

  // the close writes the map only when it changed (a save puts a new file in the old one's place)
  auto inode = [&] {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  bed.pane.SaveAttachmentMgr();
  const ino_t saved = inode();
  bed.pane.RebuildFromDisk();
  bed.pane.CloseStore();
  EXPECT_EQ(saved, inode()) << "an unchanged map was written at its close";

  WriteFile(bed.scripts / "later.pys", "z\n");
  bed.pane.OpenMgr(W(file));
  bed.pane.CloseStore();
  EXPECT_NE(saved, inode()) << "the changed map was not written at its close";
  std::unique_ptr<ZypmsgMgr> back(ZypmsgMgr::Factory(file, 0));
  ASSERT_NE(nullptr, back);
  EXPECT_TRUE(Contains(Names(Child(QevmsgField(*back), L"Experts")), L"later.pys")) << "the changed map was not saved";
}

// A mapped directory that cannot be listed fails its own refresh only; a relative one is the map
// file's neighbour.
TEST(ScriptsMap, UnreadableDirectoryIsReportedAndLeavesItsMapEmpty) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  MapBed bed;
  fs::create_directories(bed.dir / "closed");
  WriteFile(bed.dir / "closed" / "a.pys", "a\n");
  fs::permissions(bed.dir / "closed", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::remove);
  EventLog log;
  QevmsgField closed = bed.AddMap(L"Closed", W(bed.dir / "closed"));
  EXPECT_TRUE(log.Has(L"directory access failure"));
  EXPECT_TRUE(log.Has(L"Mapped file sequences abandoned"));
  EXPECT_TRUE(Names(closed).empty());
}

TEST(ScriptsMap, RelativeMappedDirectoryIsTheMapFilesNeighbour) {
  MapBed bed;
  QevmsgField rel = bed.AddMap(L"Relative", L"scripts/sub");
  EXPECT_EQ(Names(rel), (std::vector<std::wstring>{L"deep.pys"}));
}

// A map is owned by the workspace it was attached to, whichever that is: closing the pane takes it
// off that workspace's list (it was once looked for in the program's workspace only, and deleted
// while the other workspace still held it).
TEST(ScriptsMap, ClosingTakesTheMapOffTheWorkspaceItWasAttachedTo) {
  TempDir dir;
  WorkspaceDocument workspace;
  ScriptedAsker asker;
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "opened" : "new");
    const std::wstring path = W(dir / (open ? "opened.Kelmpsm" : "new.Kelmpsm"));
    {
      CWSEAdvisorView pane(asker, workspace);
      if (open) {
        { CWSEAdvisorView maker(asker, workspace); maker.NewMgr(path); }
        pane.OpenMgr(path);
      } else {
        pane.NewMgr(path);
      }
      ASSERT_NE(pane.Store(), nullptr);
      EXPECT_TRUE(workspace.attachments.Contains(pane.Store()));
      EXPECT_FALSE(CTavrinApp::m_workspace.attachments.Contains(pane.Store()));
    }
    EXPECT_EQ(workspace.attachments.size(), 0u);
  }
}

// Opening adopts a tree file as a scripts map, but never another kind's file: the refusal names
// both kinds and the file is left as it was.
// Open takes only a scripts map: another kind's file, or a tree file carrying no kind's mark (the
// settings, an export), is refused with what it is named, and never rewritten.
TEST(ScriptsMap, OpenTakesOnlyAScriptsMap) {
  TempDir dir;
  struct Case {
    const char* file;
    const wchar_t* marker;
    bool refused;
    const wchar_t* says = nullptr;  // what the refusal says the file is
  } cases[] = {{"map.Kelmpsm", L"$WSAdvisors", false},
               {"plain.Kelmpsm", L"Anything", true, L"is not a Python scripts map file: it carries no mark of one"},
               {"ws.Kelmws", L"$Kelmws", true, L"is a workspace file, not a Python scripts map file"},
               {"store.qvs", L"$QVStore", true, L"is a data store file, not a Python scripts map file"},
               {"folio.Kelmpfo", L"$WSFolio", true, L"is a portfolio file, not a Python scripts map file"},
               {"model.Kelmpmo", L"$WSModel", true, L"is a modelling file, not a Python scripts map file"},
               {"set.Kelmcache", L"$OHLCvs", true, L"is a data set file, not a Python scripts map file"},
               {"times.Kelmcache", L"$TimeSet", true, L"is a time set file, not a Python scripts map file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::wstring path = W(dir / c.file);
    {
      std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(path.c_str(), 2, 2024, 0));
      ASSERT_TRUE(s);
      s->r_Attr().DeclareItem(c.marker);
      ASSERT_TRUE(s->Save());
    }
    const auto before = ReadFile(dir / c.file);
    ScriptedAsker asker;
    CWSEAdvisorView pane(asker, CTavrinApp::m_workspace);
    const std::wstring error = Raised([&] { pane.OpenMgr(path); });
    if (c.refused) {
      EXPECT_NE(error.find(L"Invalid or corrupted Python Scripts map file"), std::wstring::npos);
      EXPECT_NE(error.find(c.says), std::wstring::npos) << plat::to_utf8(error);
      EXPECT_EQ(pane.Store(), nullptr);
      EXPECT_EQ(ReadFile(dir / c.file), before);
    } else {
      EXPECT_EQ(error, L"");
      ASSERT_NE(pane.Store(), nullptr);
      EXPECT_TRUE(pane.Store()->r_Attr().Exists(L"$WSAdvisors"));
      EXPECT_EQ(std::wstring(QevmsgField(pane.Store()->r_Attr().SelectObject(L"Filename")).c_wstr()), path);
      EXPECT_EQ(pane.Caption(), L"Python Scripts Map Explorer - map.Kelmpsm");
      // a second map on the same pane is refused
      EXPECT_NE(Raised([&] { pane.OpenMgr(path); }).find(L"Previously opened Python Scripts Map exists"),
                std::wstring::npos);
    }
  }
}

// A file with a damaged section is shown with what is lost and opened only when the user agrees:
// then with what could be read, and it saves; otherwise it stays closed and byte for byte as it was.
TEST(ScriptsMap, ADamagedSectionIsShownAndOpensOnlyWithConsent) {
  TempDir dir;
  struct Case {
    const char* what;
    const wchar_t* marker;
    AskAnswer answer;
  } cases[] = {{"a scripts map, No", L"$WSAdvisors", AskAnswer::No},
               {"a scripts map, Yes", L"$WSAdvisors", AskAnswer::Yes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "damaged.Kelmpsm";
    std::uint64_t lostPos = 0;
    {
      std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, 2, 2024, 0));
      ASSERT_TRUE(s);
      if (c.marker) s->r_Attr().DeclareItem(c.marker);
      for (const wchar_t* name : {L"Kept", L"Lost"}) {
        QevmsgField item = s->DeclareItem(name);
        item.r_Desc().SetPermissions(4, 0);
        for (int i = 0; i < 3; ++i) item.DeclareItem((L"I" + std::to_wstring(i)).c_str());
        if (name == std::wstring(L"Lost")) lostPos = item.GetZypos();
      }
      ASSERT_TRUE(s->Save());
    }
    ASSERT_TRUE(hvxtest::DamageSection(file, lostPos));
    const auto before = ReadFile(file);
    ScriptedAsker asker{c.answer};
    CWSEAdvisorView pane(asker, CTavrinApp::m_workspace);
    const std::wstring error = Raised([&] { pane.OpenMgr(W(file)); });
    ASSERT_EQ(asker.Asked().size(), 1u) << plat::to_utf8(error);
    EXPECT_NE(asker.Asked()[0].text.find(L".Lost"), std::wstring::npos) << plat::to_utf8(asker.Asked()[0].text);
    EXPECT_EQ(asker.Asked()[0].text.find(L".Kept"), std::wstring::npos);
    EXPECT_EQ(asker.Asked()[0].caption, W(file));
    if (c.answer == AskAnswer::No) {
      EXPECT_NE(error.find(L"Not opened"), std::wstring::npos) << plat::to_utf8(error);
      EXPECT_EQ(pane.Store(), nullptr);
      EXPECT_EQ(ReadFile(file), before);
      continue;
    }
    EXPECT_EQ(error, L"");
    ASSERT_NE(pane.Store(), nullptr);
    EXPECT_EQ(QevmsgField(pane.Store()->SelectObject(L"Kept")).r_Desc().GetCount(), 3u);
    EXPECT_EQ(QevmsgField(pane.Store()->SelectObject(L"Lost")).r_Desc().GetCount(), 0u);
    pane.Store()->SetModified();
    ASSERT_TRUE(pane.Store()->Save()) << "never left unsaveable";
    std::unique_ptr<ZypmsgMgr> back(ZypmsgMgr::Factory(file, 0));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->LoadAll());
    EXPECT_EQ(QevmsgField(back->SelectObject(L"Kept")).r_Desc().GetCount(), 3u);
    Zypevent::ClearZypevent();
  }
}

// Renaming moves the file first and only then the node; a label that would leave the directory
// or name something odd is refused with nothing moved.
TEST(ScriptsMap, RenameMovesOnDiskFirstAndRefusesLabelsThatLeaveTheDirectory) {
  MapBed bed;
  const std::uint64_t pos = Child(bed.entry, L"trend.pya").GetZypos();
  for (const wchar_t* bad : {L"../x.pya", L"a/b.pya", L"..", L".", L".dot.pya", L"tab\there.pya"}) {
    SCOPED_TRACE(plat::to_utf8(bad));
    EventLog log;
    EXPECT_FALSE(bed.pane.RenameItem(pos, false, bad));
    EXPECT_TRUE(fs::exists(bed.scripts / "trend.pya"));
    EXPECT_EQ(std::wstring(bed.pane.Store()->Zypos2Object(pos).c_name()), L"trend.pya");
  }
  EXPECT_FALSE(fs::exists(bed.dir / "x.pya"));

  // an existing target is not overwritten
  EXPECT_FALSE(bed.pane.RenameItem(pos, false, L"scan.pys"));
  EXPECT_EQ(ReadFile(bed.scripts / "scan.pys"), "print('scan')\n");

  EXPECT_TRUE(bed.pane.RenameItem(pos, false, L"momentum.pya"));
  EXPECT_FALSE(fs::exists(bed.scripts / "trend.pya"));
  EXPECT_EQ(ReadFile(bed.scripts / "momentum.pya"), "print('trend')\n");
  EXPECT_EQ(std::wstring(bed.pane.Store()->Zypos2Object(pos).c_name()), L"momentum.pya");

  // a map entry renames its node only
  EXPECT_TRUE(bed.pane.RenameItem(bed.entry.GetZypos(), false, L"Mine"));
  EXPECT_TRUE(fs::is_directory(bed.scripts));
}

// Everything below a folder: each path with its bytes (a folder's are empty); a folder gone is
// told by itself.
std::map<std::string, std::string> Snapshot(const fs::path& top) {
  if (!fs::is_directory(top)) return {{"(gone)", ""}};
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(top))
    out[fs::relative(e.path(), top).string()] = e.is_regular_file() ? ReadFile(e.path()) : "";
  return out;
}

// A map file comes from anywhere: an item naming a file outside the folders the map's entries map
// (below no entry, by "..", by a path of its own, through a folder that has become a link leading
// out) is refused by Remove and rename before any question, and by a paste or a new folder into
// it; nothing outside is touched.
TEST(ScriptsMap, ItemsNamingFilesOutsideTheMappedFoldersAreRefused) {
  const struct Row {
    const char* how;
    // plants the item in the map; answers its position
    std::function<std::uint64_t(MapBed&, const fs::path& outside)> plant;
  } rows[] = {
      {"a script below no entry, by its absolute path",
       [](MapBed& b, const fs::path& outside) {
         QevmsgField item = b.Root().r_Desc().PushBack(L"victim.pys", QevmsgData(W(outside / "victim.pys")));
         item.r_Attr().DeclareItem(L"$Script", QevmsgData(std::int32_t{1}));
         return item.GetZypos();
       }},
      {"a script of an entry whose path leaves by ..",
       [](MapBed& b, const fs::path& outside) {
         const fs::path up = b.scripts / ".." / outside.filename() / "victim.pys";
         QevmsgField item = b.entry.r_Desc().PushBack(L"victim.pys", QevmsgData(W(up)));
         item.r_Attr().DeclareItem(L"$Script", QevmsgData(std::int32_t{1}));
         return item.GetZypos();
       }},
      {"a script of an entry named ..",
       [](MapBed& b, const fs::path& outside) {
         QevmsgField item = b.entry.r_Desc().PushBack(L"..", QevmsgData(W(outside)));
         item.r_Attr().DeclareItem(L"$Script", QevmsgData(std::int32_t{1}));
         return item.GetZypos();
       }},
      {"a folder of an entry that became a link leading out",
       [](MapBed& b, const fs::path& outside) {
         fs::remove_all(b.scripts / "sub");
         fs::create_directory_symlink(outside, b.scripts / "sub");
         QevmsgField sub = Child(b.entry, L"sub");
         b.pane.RefreshFolder(sub.GetZypos(), true);
         return Child(sub, L"victim.pys").GetZypos();
       }},
      {"a folder below no entry, mapping the outside folder",
       [](MapBed& b, const fs::path& outside) {
         QevmsgField folder = b.Root().r_Desc().PushBack(L"Elsewhere", QevmsgData(W(outside)));
         folder.r_Attr().DeclareItem(L"$Folder", QevmsgData(std::int32_t{1}));
         b.pane.RefreshFolder(folder.GetZypos(), true);
         return Child(folder, L"victim.pys").GetZypos();
       }},
  };
  const wchar_t* const refused = L"The file is not inside a folder this scripts map maps";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    MapBed bed;
    const fs::path outside = bed.dir / "outside";
    WriteFile(outside / "victim.pys", "keep me\n");
    const std::uint64_t pos = row.plant(bed, outside);
    ASSERT_NE(pos, 0u);
    ASSERT_EQ(bed.pane.KindOf(pos, false), ItemKind::Script);
    const auto before = Snapshot(outside);
    const std::wstring name = bed.pane.Store()->Zypos2Object(pos).c_name();

    bed.asker.Push(AskAnswer::Yes);  // what a user answers who trusts the question
    EXPECT_NE(Raised([&] { bed.pane.RemoveScriptFile(pos); }).find(refused), std::wstring::npos);
    EXPECT_TRUE(bed.asker.Asked().empty()) << "asked before refusing";
    {
      EventLog log;
      EXPECT_FALSE(bed.pane.RenameItem(pos, false, L"renamed.pys"));
      EXPECT_TRUE(log.Has(refused));
    }
    EXPECT_EQ(std::wstring(bed.pane.Store()->Zypos2Object(pos).c_name()), name);
    const QevmsgField holder = QevmsgField(bed.pane.Store()->Zypos2Object(pos)).GetParent();
    if (holder.HasParent()) {
      QevmsgField clip = bed.pane.CopyField(Child(bed.entry, L"trend.pya").GetZypos());
      const std::wstring pasted = Raised([&] { bed.pane.PasteFile(holder.GetZypos(), false, clip); });
      const std::wstring made = Raised([&] { bed.pane.NewScriptFolder(holder.GetZypos(), false); });
      if (!holder.r_Attr().Exists(L"$EAMap")) {  // the entry itself is inside
        EXPECT_NE(pasted.find(refused), std::wstring::npos);
        EXPECT_NE(made.find(refused), std::wstring::npos);
      }
    }
    EXPECT_EQ(Snapshot(outside), before) << "something outside the mapped folders changed";
  }
}

// Pasting the same script repeatedly numbers the copies 1 to 9, then refuses.
TEST(ScriptsMap, PasteNumbersCopiesUpToNineThenRefuses) {
  MapBed bed;
  QevmsgField clip = bed.pane.CopyField(Child(bed.entry, L"trend.pya").GetZypos());
  ASSERT_TRUE(clip.IsField());
  EXPECT_EQ(std::wstring(clip.c_name()), L"WSscripts");
  EXPECT_EQ(Names(clip), (std::vector<std::wstring>{L"trend.pya"}));
  const std::uint64_t target = Child(bed.entry, L"sub").GetZypos();
  EXPECT_EQ(bed.pane.PasteFile(target, false, clip), W(bed.scripts / "sub" / "trend.pya"));
  for (int n = 1; n <= 9; ++n)
    EXPECT_EQ(bed.pane.PasteFile(target, false, clip),
              W(bed.scripts / "sub" / ("trend - Copy(" + std::to_string(n) + ").pya")));
  EXPECT_NE(Raised([&] { bed.pane.PasteFile(target, false, clip); }).find(L"Paste file limit reached"),
            std::wstring::npos);
  EXPECT_EQ(ReadFile(bed.scripts / "sub" / "trend - Copy(9).pya"), "print('trend')\n");
  // only scripts are copied
  EXPECT_FALSE(bed.pane.CopyField(target).IsField());
}

TEST(ScriptsMap, RemovingAScriptAsksThenDeletesFileAndNode) {
  MapBed bed;
  const std::uint64_t pos = Child(bed.entry, L"scan.pys").GetZypos();
  bed.asker.Push(AskAnswer::No);
  EXPECT_FALSE(bed.pane.RemoveScriptFile(pos));
  EXPECT_TRUE(fs::exists(bed.scripts / "scan.pys"));
  bed.asker.Push(AskAnswer::Yes);
  EXPECT_TRUE(bed.pane.RemoveScriptFile(pos));
  EXPECT_FALSE(fs::exists(bed.scripts / "scan.pys"));
  EXPECT_FALSE(bed.pane.Store()->IsField(pos));
  // a map entry with descendants asks; its files stay
  bed.asker.Push(AskAnswer::Cancel);
  EXPECT_FALSE(bed.pane.RemoveMap(bed.entry.GetZypos()));
  bed.asker.Push(AskAnswer::Yes);
  EXPECT_TRUE(bed.pane.RemoveMap(bed.entry.GetZypos()));
  EXPECT_TRUE(fs::exists(bed.scripts / "trend.pya"));
  EXPECT_TRUE(Names(bed.Root()).empty());
}

// New Folder inside a mapped directory makes the directory too, so the next refresh keeps it.
TEST(ScriptsMap, NewFolderInsideAMapSurvivesTheNextRefresh) {
  MapBed bed;
  const std::uint64_t pos = bed.pane.NewScriptFolder(bed.entry.GetZypos(), false);
  ASSERT_NE(pos, 0u);
  EXPECT_TRUE(fs::is_directory(bed.scripts / "Folder"));
  ASSERT_EQ(bed.pane.RefreshFolder(bed.entry.GetZypos(), true), 1);
  EXPECT_TRUE(Contains(Names(bed.entry), L"Folder"));
  EXPECT_NE(bed.pane.NewScriptFolder(bed.entry.GetZypos(), false), 0u);
  EXPECT_TRUE(fs::is_directory(bed.scripts / "Folder(0)"));
}

// Which command is offered for which item.
TEST(ScriptsMap, CommandsAreEnabledByItemKindAndSurroundings) {
  MapBed bed;
  const std::uint64_t pya = Child(bed.entry, L"trend.pya").GetZypos(), pys = Child(bed.entry, L"scan.pys").GetZypos(),
                      pyw = Child(bed.entry, L"both.pyw").GetZypos(), map = bed.entry.GetZypos(),
                      folder = Child(bed.entry, L"sub").GetZypos();
  wsadv::Env chart;
  chart.chartTabActive = true;
  chart.clipboardFormat = true;
  wsadv::Env elevated = chart;
  elevated.elevated = true;
  wsadv::Env none;
  struct Row {
    UINT id;
    std::uint64_t pos;
    const wsadv::Env* env;
    bool enabled;
  } rows[] = {
      {wsadv::ID_RUN_LOCAL, pya, &chart, true},       {wsadv::ID_RUN_LOCAL, pyw, &chart, true},
      {wsadv::ID_RUN_LOCAL, pys, &chart, false},      {wsadv::ID_RUN_LOCAL, pya, &none, false},
      {wsadv::ID_RUN_GLOBAL, pya, &elevated, false},  {wsadv::ID_SET_SCAN, pys, &none, true},
      {wsadv::ID_SET_SCAN, pyw, &none, true},         {wsadv::ID_SET_SCAN, pya, &none, false},
      {wsadv::ID_VIEW_SCRIPT, pys, &none, true},      {wsadv::ID_VIEW_SCRIPT, folder, &none, false},
      {wsadv::ID_EDIT_COPY, pya, &chart, true},       {wsadv::ID_EDIT_COPY, pya, &none, false},
      {wsadv::ID_EDIT_PASTE, folder, &none, false},   {wsadv::ID_REMOVE_MAP, map, &none, true},
      {wsadv::ID_REMOVE_MAP, folder, &none, false},   {wsadv::ID_REFRESH, folder, &none, true},
      {wsadv::ID_REFRESH, pya, &none, false},         {wsadv::ID_NEW_FOLDER, pys, &none, false},
      {wsadv::ID_EDIT_CUT, pya, &chart, false},       {wsadv::ID_REMOVE_SCRIPT, pyw, &none, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "command " << r.id << " at " << r.pos);
    EXPECT_EQ(bed.pane.IsCommandEnabled(r.id, r.pos, false, true, *r.env), r.enabled);
  }
  wsadv::Env clip;
  clip.clipboardData = true;
  EXPECT_TRUE(bed.pane.IsCommandEnabled(wsadv::ID_EDIT_PASTE, 0, true, true, clip));
  EXPECT_EQ(wsadv::PopupFor(bed.pane.KindOf(pys, false)), 3);
  EXPECT_EQ(wsadv::PopupFor(bed.pane.KindOf(map, false)), 1);
  EXPECT_EQ(bed.pane.DragFormat(pys), wsadv::kDragPys);
  EXPECT_EQ(bed.pane.DragFormat(folder), 0u);
}

// Every entry of a pop-up acts on an item of the pop-up's kind: none stands there greyed for good
// (Cut aside: a script is copied, never moved). A chart tab shown and the clipboard's format as
// the program has them.
TEST(Reach, ScriptsMapPopupEntriesActOnTheirItems) {
  MapBed bed;
  wsadv::Env env;
  env.chartTabActive = true;
  env.clipboardFormat = env.clipboardData = true;
  const struct {
    int popup;
    std::uint64_t pos;
    bool isRoot, any;
  } items[] = {
      {0, 0, true, true},
      {1, bed.entry.GetZypos(), false, true},
      {2, Child(bed.entry, L"sub").GetZypos(), false, true},
      {4, 0, false, false},
  };
  // greyed on purpose: Save until the map changes, Cut always, a folder's Copy (scripts only)
  auto greyed = [](int popup, UINT id) {
    return id == wsadv::ID_SAVE || id == wsadv::ID_EDIT_CUT || (popup == 2 && id == wsadv::ID_EDIT_COPY);
  };
  for (const auto& it : items) {
    SCOPED_TRACE(testing::Message() << "pop-up " << it.popup);
    if (it.any) { EXPECT_EQ(wsadv::PopupFor(bed.pane.KindOf(it.pos, it.isRoot)), it.popup); }
    for (const wsadv::MenuEntry& e : wsadv::ScriptsMapMenu()) {
      if (e.popup == it.popup && e.id && !greyed(e.popup, e.id)) {
        EXPECT_TRUE(bed.pane.IsCommandEnabled(e.id, it.pos, it.isRoot, it.any, env)) << e.id << " " << plat::to_utf8(e.text);
      }
    }
  }
  // the pop-ups as the registry has them: each entry known to the pane's enable rules, one
  // meaning per id in a pop-up
  cmdreg::AddExplorer(wsadv::CommandTable());
  std::vector<cmdreg::Row> rows;
  for (const cmdreg::Row& r : cmdreg::ExplorerRows())
    if (r.scope == cmdreg::Scope::ScriptsMap) rows.push_back(r);
  ASSERT_FALSE(rows.empty());
  // Cut, offered on a folder and run by no one, is the one entry without a handler
  const std::wstring cut = L"an entry no handler runs: " + std::to_wstring(wsadv::ID_EDIT_CUT) + L" (scripts-map explorer, \"Cut\") on \"Folder(2)\"";
  const std::vector<std::wstring> problems = cmdreg::Check(rows);
  EXPECT_NE(std::find(problems.begin(), problems.end(), cut), problems.end());
  for (const std::wstring& p : problems)
    if (p != cut) ADD_FAILURE() << plat::to_utf8(p);
  // the root's and a folder's Sort sub-menus are rows too, each option acting there
  for (const auto& it : items) {
    if (!wsadv::HasSortMenu(it.popup)) continue;
    const std::wstring sub = (it.popup == 0 ? std::wstring(L"Root(0)") : std::wstring(L"Folder(2)")) + L"|Sort";
    for (const wsadv::MenuEntry& e : wsadv::SortMenu()) {
      EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const cmdreg::Row& r) {
        return r.id == e.id && r.panePopups[0] == sub && r.act == cmdreg::Act::ExplorerRuns;
      })) << e.id << " on " << plat::to_utf8(sub);
      EXPECT_TRUE(bed.pane.IsCommandEnabled(e.id, it.pos, it.isRoot, it.any, env)) << e.id << " on " << plat::to_utf8(sub);
    }
  }
  // the scripts: some script of each kind takes each entry
  const std::uint64_t scripts[] = {Child(bed.entry, L"trend.pya").GetZypos(), Child(bed.entry, L"scan.pys").GetZypos()};
  for (const wsadv::MenuEntry& e : wsadv::ScriptsMapMenu()) {
    if (e.popup != 3 || !e.id) continue;
    bool some = false;
    for (std::uint64_t pos : scripts) some = some || bed.pane.IsCommandEnabled(e.id, pos, false, true, env);
    EXPECT_TRUE(some) << e.id << " " << plat::to_utf8(e.text);
  }
}

// The sort options change "PySort" of the selected folder as the four commands say.
TEST(ScriptsMap, SortOptionsFlipTheFoldersBits) {
  MapBed bed;
  std::vector<std::wstring> groups;
  const std::uint64_t map = bed.entry.GetZypos();
  EXPECT_EQ(bed.pane.Sort4Folder(wsadv::ID_SORT_ACCESS, map, false, groups), 0x14u);
  EXPECT_EQ(groups, (std::vector<std::wstring>{L"$Folder"}));
  EXPECT_EQ(bed.pane.SortCommand(), wsadv::ID_SORT_ACCESS);
  EXPECT_EQ(bed.pane.Sort4Folder(wsadv::ID_SORT_ALPHA, map, false, groups), 0x11u);
  EXPECT_EQ(bed.pane.Sort4Folder(wsadv::ID_SORT_TYPES, map, false, groups), 0x31u);
  EXPECT_EQ(groups, (std::vector<std::wstring>{L"$Folder", L"$EAMap"}));
  EXPECT_EQ(bed.pane.Sort4Folder(wsadv::ID_SORT_FOLDERS, map, false, groups), 0x21u);
  EXPECT_EQ(bed.pane.Sort4Folder(wsadv::ID_SORT_TYPES, map, false, groups), 0x01u);
  EXPECT_EQ(groups, (std::vector<std::wstring>{L"$N0th1ng$"}));
  EXPECT_TRUE(bed.pane.IsSortChecked(wsadv::ID_SORT_ALPHA, map, false));
  EXPECT_FALSE(bed.pane.IsSortChecked(wsadv::ID_SORT_FOLDERS, map, false));
  EXPECT_NE(Raised([&] { bed.pane.Sort4Folder(wsadv::ID_SORT_ALPHA, Child(bed.entry, L"scan.pys").GetZypos(), false, groups); }),
            L"");
}

TEST(ScriptsMap, PropertyListsAndSizes) {
  MapBed bed;
  wsadv::PropList script = bed.pane.ScriptProperties(Child(bed.entry, L"scan.pys").GetZypos());
  EXPECT_EQ(script.heading, L"Python Expert - scan.pys");
  ASSERT_EQ(script.rows.size(), 3u);
  EXPECT_EQ(script.rows[1].value, L"14 bytes");
  EXPECT_EQ(script.rows[2].value, L"Python Scanner");
  EXPECT_EQ(bed.pane.ScriptProperties(Child(bed.entry, L"both.pyw").GetZypos()).rows[2].value, L"Python ");
  wsadv::PropList map = bed.pane.MapProperties(bed.entry.GetZypos());
  EXPECT_EQ(map.rows[1].value, W(bed.scripts));
  EXPECT_EQ(map.rows[2].value, L"<Description>");
  EXPECT_EQ(wsadv::SizeText(999999), L"999999 bytes");
  EXPECT_EQ(wsadv::SizeText(1500000), L"1.500 Mbytes");
  EXPECT_EQ(wsadv::SizeText(2000000000ull), L"2.000 Gbytes");
}

TEST(ScriptsMap, ReleaseAsksToSaveThenToRemove) {
  MapBed bed;
  bed.pane.Store()->SetModified();
  bed.asker.Push(AskAnswer::Cancel);
  EXPECT_FALSE(bed.pane.ConfirmRelease());
  bed.asker.Push(AskAnswer::Yes);
  bed.asker.Push(AskAnswer::No);
  EXPECT_FALSE(bed.pane.ConfirmRelease());
  EXPECT_FALSE(bed.pane.Store()->IsModified());
  bed.asker.Push(AskAnswer::Yes);
  EXPECT_TRUE(bed.pane.ConfirmRelease());
  EXPECT_EQ(bed.asker.Asked().back().caption, L"Experts.Kelmpsm");
}
