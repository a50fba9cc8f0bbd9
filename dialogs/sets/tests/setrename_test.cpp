// The page-file renames of event, shade and time sets and of index and OHLCv data sets, by
// themselves and from the dialogs' OK.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "dialogs/frame/fakecontrols.h"
#include "dialogs/sets/datedsets.h"
#include "dialogs/sets/dsetdlgs.h"
#include "halvex/event.h"
#include "peer/testing/peertest.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// A directory for one test case, made on construction and removed with its contents on
// destruction, also when an assertion leaves the test early. The process id keeps parallel runs
// apart and the counter keeps cases within one run apart.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("dialogs57-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    // Clears anything an interrupted earlier run with the same process id may have left, since
    // stray files would upset the listings.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::wstring W() const { return plat::from_utf8(path.string()); }
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before the next line runs.
  void File(const std::wstring& name, const char* text = "items") { std::ofstream(path / plat::to_utf8(name)) << text; }
  // File names only, without contents. The set sorts them, so two listings compare equal whatever
  // order the directory is read in.
  std::set<std::string> Listing() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(path)) out.insert(e.path().filename().string());
    return out;
  }
  static inline int count = 0;
};

using RenameFn = int (*)(QevmsgField*, const std::wstring&, const std::wstring&, const std::wstring&);

// One row for each of the five rename functions, which share a signature and a set of rules and
// differ in file extension and wording. A test that loops over the table therefore holds all of
// them to the same behaviour.
struct Kind {
  const char* what;
  // Returns 1 on success and reports failure by throwing a Zypevent pointer; Rename below turns
  // that into a return value.
  RenameFn fn;
  const char* ext;
  const wchar_t* module;
  const wchar_t* both;
  const wchar_t* bothAdvice;
  const wchar_t* newExists;
  const wchar_t* newAdvice;
  const wchar_t* info;
};

const Kind kKinds[] = {
    {"events", &QVStoreEventsetDlg::RenameEventset, ".KelmEvents", L"QVStoreEventsetDlg::RenameEventset",
     L"Both old and new Eventset's exist, corruption?", L"Perhaps manually remove new Eventset file and try again",
     L"New Eventset exists, corruption?", L"Perhaps manually remove new Eventset paging file and try again",
     L"Datastore Eventset dataset renamed"},
    {"shades", &QVStoreShadesetDlg::RenameShadeset, ".KelmShades", L"QVStoreShadesetDlg::RenameShadeset",
     L"Both old and new Shadeset's exist, corruption?", L"Perhaps manually remove new Shadeset file and try again",
     L"New Shadeset exists, corruption?", L"Perhaps manually remove new Shadeset paging file and try again",
     L"Datastore Shadeset dataset renamed"},
    {"times", &CTimelinesDlg::RenameTimeset, ".KelmTimes", L"CTimelinesDlg::RenameTimeset",
     L"Both old and new Timeset's exist, corruption?", L"Perhaps manually remove new Timeset file and try again",
     L"New Timeset exists, corruption?", L"Perhaps manually remove new Timeset paging file and try again",
     L"Datastore Timeset dataset renamed"},
    {"index", &QVStoreIndexDSetDlg::RenameIndexDSet, ".QVIndexDSet", L"QVStoreIndexDSetDlg::RenameIndexDSet",
     L"Both old and new IndexDSet's exist, corruption?", L"Perhaps manually remove new IndexDSet file and try again",
     L"New IndexDSet exists, corruption?", L"Perhaps manually remove new IndexDSet paging file and try again",
     L"Datastore IndexDSet dataset renamed"},
    {"stock", &QVStoreOHLCvsetDlg::RenameOHLCvsDSet, ".KelmOHLCvs", L"QVStoreOHLCvsetDlg::RenameOHLCvsDSet",
     L"Both old and new OHLCvs dataset's exist, corruption?", L"Perhaps manually remove new OHLCvs file and try again",
     L"New OHLCvs dataset exists, corruption?", L"Perhaps manually remove new OHLCvs paging file and try again",
     L"Datastore OHLCvs dataset renamed"},
};

// Null means the rename succeeded. Otherwise the caller gets the thrown event and must call Cancel
// on it once its messages have been read.
Zypevent* Rename(RenameFn fn, QevmsgField* node, const TempDir& d, const std::wstring& from, const std::wstring& to) {
  try {
    EXPECT_EQ(fn(node, d.W(), from, to), 1);
  } catch (Zypevent* e) {
    Zypevent::ClearZypevent();
    return e;
  }
  return nullptr;
}

// The outcome depends on which of the old and new page files are present. A new file that already
// exists always stops the rename, whether or not the old one is there, and then neither the disk
// nor the node changes.
TEST(SetRename, ByWhichPageFilesExist) {
  struct Case {
    const char* what;
    const wchar_t* to;
    bool oldFile, newFile;
    // Chooses between the two sets of texts in Kind, since the message and the advice both depend
    // on whether the old file is there too.
    int failure;  // 0 none, 1 both, 2 new exists
    const char* left;  // the file afterwards (null: none)
  };
  const Case cases[] = {
      {"moved", L"Beta", true, false, 0, "Beta"},
      {"both exist", L"Beta", true, true, 1, nullptr},
      {"only the new", L"Beta", false, true, 2, nullptr},
      {"no file: the node only", L"Beta", false, false, 0, nullptr},
      {"letter case only: the node only", L"ALPHA", true, false, 0, "Alpha"},
  };
  for (const Kind& k : kKinds) {
    for (const Case& c : cases) {
      const std::string what = std::string(k.what) + " " + c.what;
      TempDir d;
      const std::string ext = k.ext;
      if (c.oldFile) d.File(L"Alpha" + plat::from_utf8(ext), "old");
      if (c.newFile) d.File(L"Beta" + plat::from_utf8(ext), "new");
      // Taken after the files are made and before the call, so a failed rename can be compared
      // with the exact starting state.
      const auto before = d.Listing();
      QevmsgField node(L"Alpha");
      peertest::TextLog log;
      Zypevent* e = Rename(k.fn, &node, d, L"Alpha", c.to);
      const std::wstring oldPath = d.W() + L"/Alpha" + plat::from_utf8(ext);
      const std::wstring newPath = d.W() + L"/" + c.to + plat::from_utf8(ext);
      if (c.failure) {
        ASSERT_NE(e, nullptr) << what;
        EXPECT_EQ(e->GetModule(), k.module) << what;
        // The summary comes first, then the old path and the new path; the count must hold before
        // the three are read by index.
        ASSERT_EQ(e->GetMessageCount(), 3u) << what;
        EXPECT_EQ(e->GetMessage(0), c.failure == 1 ? k.both : k.newExists) << what;
        EXPECT_EQ(e->GetMessage(1), L"Old[" + oldPath + L"]");
        EXPECT_EQ(e->GetMessage(2), L"New[" + newPath + L"]");
        ASSERT_EQ(e->GetAdviceCount(), 1u);
        EXPECT_EQ(e->GetAdvice(0), c.failure == 1 ? k.bothAdvice : k.newAdvice) << what;
        // Comes after the last read of the event, which must not be used once it is cancelled.
        e->Cancel(false);
        EXPECT_EQ(d.Listing(), before) << what << ": nothing moved";
        EXPECT_STREQ(node.c_name(), L"Alpha") << what;
        continue;
      }
      // The streamed text is evaluated only when the assertion fails, so Format is not called on a
      // null event after a success.
      ASSERT_EQ(e, nullptr) << what << plat::to_utf8(e->Format());
      EXPECT_STREQ(node.c_name(), c.to) << what;
      if (c.left) {
        // When only the letter case changes, the node becomes ALPHA but the file keeps the name
        // Alpha.
        EXPECT_EQ(d.Listing(), std::set<std::string>{c.left + ext}) << what;
      } else {
        EXPECT_TRUE(d.Listing().empty()) << what;
      }
      // These cases include the one with no page file at all: the rename is still logged with both
      // paths, although only the node changed.
      if (std::wstring(c.to) == L"Beta") {
        EXPECT_TRUE(log.Has({k.info, (L"Old=" + oldPath).c_str(), (L"New=" + newPath).c_str()})) << what << log.All();
      }
    }
  }
}

// A new name becomes part of a path, so one that climbs out of the folder, contains a separator or
// control character, ends in a dot or is empty must be refused before anything is touched.
TEST(SetRename, HostileNamesAreRefusedWithTheDiskUnchanged) {
  for (const Kind& k : kKinds) {
    for (const wchar_t* bad : {L"../Outside", L"a/b", L"..", L"ctl\x01", L"trailing.", L""}) {
      TempDir d;
      d.File(L"Alpha" + plat::from_utf8(k.ext));
      const auto before = d.Listing();
      // Where "../Outside" plus the extension would land if the name were joined to the folder
      // unchecked: next to the temporary directory, which its own listing would not show.
      const auto outside = d.path.parent_path() / (std::string("Outside") + k.ext);
      QevmsgField node(L"Alpha");
      Zypevent* e = Rename(k.fn, &node, d, L"Alpha", bad);
      ASSERT_NE(e, nullptr) << k.what << " " << plat::to_utf8(bad);
      // The refusal is raised under the rename function's own name, as the page file conflicts
      // are.
      EXPECT_EQ(e->GetModule(), k.module);
      e->Cancel(false);
      EXPECT_EQ(d.Listing(), before);
      EXPECT_FALSE(fs::exists(outside));
      EXPECT_STREQ(node.c_name(), L"Alpha");
    }
  }
}

// ---- from the editors' OK --------------------------------------------------------------------------

template <class Dlg>
bool RunOK(QevmsgField& folder, QevmsgField& set, const std::wstring& folderPath, const std::wstring& typed,
           int nameBox) {
  // Opens a dialog on an existing set, types a new name and presses OK, returning whether the
  // dialog may close. False stands for a dialog kept open.
  Dlg dlg(folder, &set);
  dlg.dumpTo = nullptr;
  FakeControls fc(&dlg.Def());
  ScriptedAsker asker;
  dlg.Attach(fc, asker);
  dlg.m_name = L"ignored: the set's own name wins";
  // Must be set before OK, which looks here for the page files; an empty path limits the rename to
  // the node.
  dlg.m_folderPath = folderPath;
  dlg.OnInitDialog();
  // The old name is taken from the set, which shows that the m_name given above was overruled. OK
  // needs it to find the page file to move.
  EXPECT_EQ(dlg.OldName(), L"Alpha");
  fc.Type(nameBox, typed);
  return dlg.OnOK();
}

// Repeats the main rename outcomes through the dialogs, where a thrown event must end as a false
// from OK with the set still called Alpha, and not escape to the caller.
TEST(SetEditorsOK, RenamesMoveThePageFileOrKeepTheDialogOpen) {
  struct Case {
    const char* what;
    int editor;  // 0 events, 1 shades, 2 times
    const wchar_t* typed;
    bool newThere;
    bool passFolder;
    bool ok;
    const wchar_t* name;
    // The single file expected afterwards, or null where two files exist and the directory must be
    // exactly as before.
    const char* left;
  };
  const Case cases[] = {
      {"events moved", 0, L"Beta", false, true, true, L"Beta", "Beta.KelmEvents"},
      {"shades moved", 1, L"Beta", false, true, true, L"Beta", "Beta.KelmShades"},
      {"times moved as well", 2, L"Beta", false, true, true, L"Beta", "Beta.KelmTimes"},
      {"events: new exists", 0, L"Beta", true, true, false, L"Alpha", nullptr},
      {"times: new exists", 2, L"Beta", true, true, false, L"Alpha", nullptr},
      {"case only", 0, L"ALPHA", false, true, true, L"ALPHA", "Alpha.KelmEvents"},
      {"hostile", 1, L"../x", false, true, false, L"Alpha", "Alpha.KelmShades"},
      {"no folder given: the node only", 0, L"Beta", false, false, true, L"Beta", "Alpha.KelmEvents"},
  };
  // Indexed by the editor number of the case, so the order must stay events, shades, times.
  const char* exts[] = {".KelmEvents", ".KelmShades", ".KelmTimes"};
  for (const Case& c : cases) {
    TempDir d;
    d.File(L"Alpha" + plat::from_utf8(exts[c.editor]));
    if (c.newThere) d.File(L"Beta" + plat::from_utf8(exts[c.editor]));
    const auto before = d.Listing();
    QevmsgField root(L"Store");
    QevmsgField folder = root.DeclareItem(L"Markups");
    QevmsgField set = folder.DeclareItem(L"Alpha");
    // Without a path the dialog cannot know where the page files are, so the set becomes Beta
    // while Alpha.KelmEvents stays where it was.
    const std::wstring path = c.passFolder ? d.W() : L"";
    peertest::TextLog log;
    bool ok = false;
    // The name box differs: 2053 for events and times, 2021 for shades.
    if (c.editor == 0) ok = RunOK<QVStoreEventsetDlg>(folder, set, path, c.typed, 2053);
    if (c.editor == 1) ok = RunOK<QVStoreShadesetDlg>(folder, set, path, c.typed, 2021);
    if (c.editor == 2) ok = RunOK<CTimelinesDlg>(folder, set, path, c.typed, 2053);
    EXPECT_EQ(ok, c.ok) << c.what << log.All();
    // Reads through the handle taken before the dialog ran, so the rename must have been made on
    // the stored set itself.
    EXPECT_STREQ(set.c_name(), c.name) << c.what;
    if (c.left) {
      EXPECT_EQ(d.Listing(), std::set<std::string>{c.left}) << c.what;
    } else {
      EXPECT_EQ(d.Listing(), before) << c.what;
    }
  }
}

}  // namespace
