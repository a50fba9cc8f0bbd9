// The store renames on a temporary folder and the country, folder and markups dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cwctype>
#include <set>
#include <unistd.h>

#include "datastore/storenames.h"
#include "dialogs/config/marketdlg.h"
#include "dialogs/config/storedlgs.h"
#include "dialogs/frame/fakecontrols.h"
#include "halvex/event.h"
#include "peer/testing/peertest.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Every instance gets its own folder: the process id keeps test runs side by side apart, and the
// counter keeps the cases of one run apart. The destructor deletes the folder with all it holds,
// so cases leave nothing to each other.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("dialogs56-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    // A process id can come round again, so a folder left by a run that died is emptied first; the
    // Listing comparisons rely on an empty start.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::wstring W() const { return plat::from_utf8(path.string()); }
  void Make(const std::wstring& name) { fs::create_directories(path / plat::to_utf8(name)); }
  // Only the top level is listed, extensions included. A set makes the comparison independent of
  // the order in which the file system answers.
  std::set<std::string> Listing() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(path)) out.insert(e.path().filename().string());
    return out;
  }
  static inline int count = 0;
};

using RenameFn = int (*)(QevmsgField*, const std::wstring&, const std::wstring&, const std::wstring&);

// One row per static rename. The texts are compared whole with the event's lines, so a wording
// changed in a dialog has to be changed here too.
struct RenameKindCase {
  const char* what;
  RenameFn fn;
  const wchar_t* ext;
  const wchar_t* module;
  const wchar_t* missing;  // null: no such failure
  const wchar_t* missingAdvice;
  const wchar_t* both;
  const wchar_t* bothAdvice;
  const wchar_t* newExists;
  const wchar_t* newExistsAdvice;
  const wchar_t* info;
};

// The first three kinds refuse whenever the old folder is missing, whether or not the new one
// exists. The folder kind has no such failure: with neither folder present it renames the node
// alone, and a new folder standing alone is its own error.
const RenameKindCase kRenames[] = {
    {"country", &QVStoreConfigCountryDlg::RenameCountry, L".Kelmcountry", L"QVStoreConfigCountryDlg::RenameCountry",
     L"Country folder does not exist, corruption?", L"Perhaps manually remove old Country folder from the Datastore tree",
     L"Both old and new Country folders exist, corruption?", L"Perhaps manually remove new Country folder and try again",
     nullptr, nullptr, L"Datastore Country folder renamed, used Dataset links no longer valid"},
    {"market", &QVStoreConfigMarketDlg::RenameMarket, L".Kelmmarket", L"QVStoreConfigMarketDlg::RenameMarket",
     L"Market folder does not exist, corruption?", L"Perhaps manually remove old Market folder from the Datastore tree",
     L"Both old and new Market folders exist, corruption?", L"Perhaps manually remove new Market folder and try again",
     nullptr, nullptr, L"Datastore Market folder renamed, used Dataset links no longer valid"},
    {"markups", &QVStoreConfigMarkupsDlg::RenameMarkups, L".Kelmmarkup", L"QVStoreConfigMarkupsDlg::RenameMarkups",
     L"Markups folder does not exist, corruption?", L"Perhaps manually remove old Markups folder from the Datastore tree",
     L"Both old and new Markups folders exist, corruption?", L"Perhaps manually remove new Markups folder and try again",
     nullptr, nullptr, L"Datastore Markups folder renamed, used Dataset links no longer valid"},
    {"folder", &QVStoreConfigFolderDlg::RenameFolder, L".Kelmfolder", L"QVStoreConfigFolderDlg::RenameFolder", nullptr,
     nullptr, L"Both old and new folders exist, corruption?", L"Perhaps manually remove new folder file and try again",
     L"New folder exists, corruption?", L"Perhaps manually remove new folder and try again",
     L"Datastore folder renamed"},
};

// ".Kelmcountry" as the platform this came from wrote it: ".KelmCountry".
std::wstring OtherSpelling(const wchar_t* ext) {
  std::wstring s(ext);
  // Index 5 is the first letter after ".Kelm", so each extension in the table has to begin with
  // those five characters.
  s[5] = plat::to_upper(s.substr(5, 1))[0];
  return s;
}

// The event a rename threw, taken; null when it returned.
Zypevent* Rename(RenameFn fn, QevmsgField* node, const TempDir& d, const wchar_t* from, const wchar_t* to,
                 int* result = nullptr) {
  // The rename leaves its event pending on the thread as well as throwing it, so the pending slot
  // is cleared before the event is handed over. The caller then ends the event with Cancel. When
  // the rename throws, *result keeps the value it had.
  try {
    const int r = fn(node, d.W(), from, to);
    if (result) *result = r;
  } catch (Zypevent* e) {
    Zypevent::ClearZypevent();
    return e;
  }
  return nullptr;
}

TEST(StoreRename, FourKindsByWhichFoldersExist) {
  for (const RenameKindCase& k : kRenames) {
    for (bool oldExists : {false, true}) {
      for (bool newExists : {false, true}) {
        const std::string what = std::string(k.what) + (oldExists ? " old" : " -") + (newExists ? " new" : " -");
        TempDir d;
        // the old folder in the other spelling of the extension: matched whatever the case
        if (oldExists) d.Make(L"Old" + OtherSpelling(k.ext));
        if (newExists) d.Make(std::wstring(L"New") + k.ext);
        // Taken after the folders are made, so a refusal can be shown to have left the disk
        // exactly as it was.
        const auto before = d.Listing();
        QevmsgField node(L"Old");
        peertest::TextLog log;
        Zypevent* e = Rename(k.fn, &node, d, L"Old", L"New");
        const std::wstring oldPath = d.W() + L"/Old" + k.ext, newPath = d.W() + L"/New" + k.ext;
        const wchar_t* text = nullptr;
        const wchar_t* advice = nullptr;
        // The order matters. For a country with only the new folder the first branch wins and
        // "does not exist" is expected. For the folder kind missing is null, so the same state
        // falls through to "New folder exists". With neither folder the text stays null and the
        // rename has to succeed.
        if (!oldExists && k.missing) text = k.missing, advice = k.missingAdvice;
        else if (oldExists && newExists) text = k.both, advice = k.bothAdvice;
        else if (newExists && k.newExists) text = k.newExists, advice = k.newExistsAdvice;
        if (text) {
          ASSERT_NE(e, nullptr) << what;
          EXPECT_EQ(e->GetClass(), Zypevent::kError);
          EXPECT_EQ(e->GetModule(), k.module) << what;
          // The three messages are the reason, the old path and the new path. Both paths carry the
          // store's own spelling of the extension, even though the old folder was made in the
          // other one.
          ASSERT_EQ(e->GetMessageCount(), 3u) << what;
          EXPECT_EQ(e->GetMessage(0), text) << what;
          EXPECT_EQ(e->GetMessage(1), L"Old[" + oldPath + L"]") << what;
          EXPECT_EQ(e->GetMessage(2), L"New[" + newPath + L"]") << what;
          ASSERT_EQ(e->GetAdviceCount(), 1u) << what;
          EXPECT_EQ(e->GetAdvice(0), advice) << what;
          e->Cancel(false);
          // A refusal has no half-way state: the disk, the node's name and the log all stay as
          // they were.
          EXPECT_EQ(d.Listing(), before) << what;
          EXPECT_STREQ(node.c_name(), L"Old") << what;
          EXPECT_EQ(log.Count(Zypevent::kInfo, L"renamed"), 0) << what;
          continue;
        }
        ASSERT_EQ(e, nullptr) << what << " " << plat::to_utf8(e->Format());
        EXPECT_STREQ(node.c_name(), L"New") << what;
        EXPECT_TRUE(log.Has({k.info, (L"Old=" + oldPath).c_str(), (L"New=" + newPath).c_str()})) << what << log.All();
        EXPECT_EQ(log.Count(Zypevent::kInfo, k.info), 1) << what;
        if (oldExists) {
          EXPECT_EQ(d.Listing(), std::set<std::string>{"New" + plat::to_utf8(k.ext)}) << "one move, to the store's spelling";
        } else {
          // Only the folder kind with neither folder gets here, so the listing is empty before and
          // after.
          EXPECT_EQ(d.Listing(), before) << what;
        }
      }
    }
  }
}

TEST(StoreRename, HostileNamesAreRefusedBeforeAnyPathIsBuilt) {
  for (const RenameKindCase& k : kRenames) {
    // The names cover a separator inside a name, the parent folder, a control character, a
    // trailing dot and a path leading out of the store.
    for (const wchar_t* bad : {L"a/b", L"..", L"ctl\x01name", L"dot.", L"../Outside", L""}) {
      TempDir d;
      // With the old folder present and no new one, the existence checks would let the rename
      // through, so the refusal can only come from the check of the name.
      d.Make(std::wstring(L"Old") + k.ext);
      const auto before = d.Listing();
      // "../Outside" would land beside the temporary folder, where Listing does not look. The
      // state before is kept because the parent is shared and may already hold such an entry.
      const auto parentBefore = fs::exists(d.path.parent_path() / "Outside.Kelmcountry");
      QevmsgField node(L"Old");
      Zypevent* e = Rename(k.fn, &node, d, L"Old", bad);
      ASSERT_NE(e, nullptr) << k.what << " " << plat::to_utf8(bad);
      EXPECT_EQ(e->GetModule(), k.module);
      EXPECT_NE(e->GetMessage(0).find(L"cannot name a folder"), std::wstring::npos) << plat::to_utf8(e->GetMessage(0));
      e->Cancel(false);
      EXPECT_EQ(d.Listing(), before);
      EXPECT_EQ(fs::exists(d.path.parent_path() / "Outside.Kelmcountry"), parentBefore);
      EXPECT_STREQ(node.c_name(), L"Old");
    }
    // an old name from an exchanged store is checked too
    TempDir d;
    QevmsgField node(L"..");
    // The new name is a good one here, so the refusal has to come from the old name.
    Zypevent* e = Rename(k.fn, &node, d, L"..", L"Fine");
    ASSERT_NE(e, nullptr);
    e->Cancel(false);
  }
}

TEST(StoreRename, ACaseOnlyChangeRenamesTheNodeOnly) {
  for (const RenameKindCase& k : kRenames) {
    TempDir d;
    d.Make(std::wstring(L"Asx") + k.ext);
    QevmsgField node(L"Asx");
    peertest::TextLog log;
    // Starts at 0 so that the 1 expected below can only be the step's own result.
    int r = 0;
    Zypevent* e = Rename(k.fn, &node, d, L"Asx", L"ASX", &r);
    ASSERT_EQ(e, nullptr) << k.what;
    EXPECT_EQ(r, 1);
    EXPECT_STREQ(node.c_name(), L"ASX");
    // Folders are matched whatever their case, so "Asx" still serves the node now called "ASX" and
    // no move is needed.
    EXPECT_EQ(d.Listing(), std::set<std::string>{"Asx" + plat::to_utf8(k.ext)});
  }
}

// A tree with one country and the matching folder on disk. The country member is a handle seated
// on the node inside root, so what a dialog changes through it can be read back from the tree.
struct Store {
  TempDir disk;
  QevmsgField root{L"Store"};
  QevmsgField country;
  Store() {
    country.Seat(root.DeclareItem(L"Australia"));
    country.r_Attr().DeclareItem(L"$Country");
    disk.Make(L"Australia.Kelmcountry");
  }
};

TEST(CountryDialog, NewCountriesAreAddedUnlessTheNameIsTaken) {
  Store s;
  peertest::TextLog log;
  // A null node asks for a new country; the rename cases further down pass the existing node
  // instead.
  QVStoreConfigCountryDlg dlg(s.root, nullptr);
  FakeControls fc(&dlg.Def());
  ScriptedAsker asker;
  dlg.Attach(fc, asker);
  // The name and folder path are set before OnInitDialog, which already shows the name in the
  // title.
  dlg.m_name = L"New Country";
  dlg.m_folderPath = s.disk.W();
  dlg.OnInitDialog();
  EXPECT_EQ(fc.title, L"Datastore Explorer Country Configuration Dialog - New Country");
  // 2004 is the name box and 2000 the description. The lower-case spelling still collides with
  // "Australia", so names are compared case-blind.
  fc.Type(2004, L"australia");
  EXPECT_FALSE(dlg.OnOK()) << "a duplicate keeps the dialog open";
  EXPECT_TRUE(log.Has({L"QVStoreConfigCountryDlg::OnOK", L"Datastore country name already exists"})) << log.All();
  EXPECT_EQ(s.root.r_Desc().GetCount(), 1u) << "nothing added";
  fc.Type(2004, L"../Evil");
  EXPECT_FALSE(dlg.OnOK());
  EXPECT_EQ(s.root.r_Desc().GetCount(), 1u);
  // The same dialog goes on after two refusals: a refused OnOK must leave it usable, and only this
  // third try may add a node.
  fc.Type(2004, L"Japan");
  fc.Type(2000, L"Tokyo");
  EXPECT_TRUE(dlg.OnOK());
  ASSERT_EQ(s.root.r_Desc().GetCount(), 2u);
  QevmsgField added = s.root.SelectItem(L"Japan");
  ASSERT_TRUE(added);
  EXPECT_TRUE(added.IsSame(dlg.Node())) << "the handle is seated on the appended node";
  EXPECT_STREQ(added.r_Attr().SelectItem(L"Description").c_wstr(), L"Tokyo");
  EXPECT_EQ(s.disk.Listing(), std::set<std::string>{"Australia.Kelmcountry"}) << "the caller makes its folder";
}

TEST(MarkupsDialog, ADuplicateNewNameIsRefused) {
  Store s;
  // The taken name sits among the country's descendants, which is where the new markups node would
  // go; the count of 1 at the end is this entry.
  s.country.DeclareItem(L"Events");
  peertest::TextLog log;
  QVStoreConfigMarkupsDlg dlg(s.country, nullptr);
  FakeControls fc(&dlg.Def());
  ScriptedAsker asker;
  dlg.Attach(fc, asker);
  dlg.m_name = L"Markups";
  dlg.OnInitDialog();
  fc.Type(2004, L"Events");
  EXPECT_FALSE(dlg.OnOK());
  EXPECT_TRUE(log.Has({L"QVStoreConfigMarkupsDlg::OnOK", L"Datastore markups name already exists"})) << log.All();
  EXPECT_EQ(s.country.r_Desc().GetCount(), 1u);
}

TEST(CountryDialog, RenamesMoveTheFolderOrKeepEverything) {
  struct Case {
    const char* what;
    const wchar_t* typed;
    bool folderThere;
    bool ok;
    const wchar_t* nodeName;
    // What the store's folder has to hold after OnOK, whether it succeeded or not.
    std::set<std::string> disk;
  };
  const Case cases[] = {
      {"unchanged name: only the description", L"Australia", true, true, L"Australia", {"Australia.Kelmcountry"}},
      {"case only: the node's name", L"AUSTRALIA", true, true, L"AUSTRALIA", {"Australia.Kelmcountry"}},
      {"renamed", L"Oz", true, true, L"Oz", {"Oz.Kelmcountry"}},
      {"folder missing: refused", L"Oz", false, false, L"Australia", {}},
      {"hostile", L"a/b", true, false, L"Australia", {"Australia.Kelmcountry"}},
  };
  for (const Case& c : cases) {
    Store s;
    // Store has already made the folder, so the missing case takes it away before the dialog
    // opens.
    if (!c.folderThere) fs::remove_all(s.disk.path / "Australia.Kelmcountry");
    peertest::TextLog log;
    QVStoreConfigCountryDlg dlg(s.root, &s.country);
    FakeControls fc(&dlg.Def());
    ScriptedAsker asker;
    dlg.Attach(fc, asker);
    dlg.m_name = L"Australia";
    dlg.m_folderPath = s.disk.W();
    dlg.OnInitDialog();
    // The country has no description of its own, so opening declares the default text. A refused
    // OnOK must leave that default in place, as checked below.
    EXPECT_EQ(fc.texts[2000], L"Description") << c.what;
    fc.Type(2004, c.typed);
    // Typing into the fake changes the box only; the title follows once OnEdtChanged has carried
    // the text into the member and back.
    EXPECT_EQ(fc.title, L"Datastore Explorer Country Configuration Dialog - Australia");
    dlg.OnEdtChanged();
    EXPECT_EQ(fc.title, std::wstring(L"Datastore Explorer Country Configuration Dialog - ") + c.typed) << c.what;
    fc.Type(2000, L"Down under");
    EXPECT_EQ(dlg.OnOK(), c.ok) << c.what << log.All();
    EXPECT_STREQ(s.country.c_name(), c.nodeName) << c.what;
    // The description was typed in every case, yet it reaches the node only when the name was
    // accepted as well.
    EXPECT_STREQ(s.country.r_Attr().SelectItem(L"Description").c_wstr(), c.ok ? L"Down under" : L"Description")
        << c.what;
    EXPECT_EQ(s.disk.Listing(), c.disk) << c.what;
    if (!c.ok) {
      // The report names the static rename and not OnOK, since dlgframe::Guard fills in a module
      // only when the event has none.
      EXPECT_TRUE(log.Has(L"QVStoreConfigCountryDlg::RenameCountry")) << c.what << log.All();
    }
  }
}

TEST(FolderDialog, TakesTheOldNameFromTheNodeAndRenamesItsFolder) {
  Store s;
  QevmsgField folder = s.country.DeclareItem(L"Banks");
  s.disk.Make(L"Australia.Kelmcountry/Banks.Kelmfolder");
  QVStoreConfigFolderDlg dlg(s.country, &folder);
  FakeControls fc(&dlg.Def());
  ScriptedAsker asker;
  dlg.Attach(fc, asker);
  // For an existing node the name comes from the node, so this value must show up neither in
  // OldName nor in the box.
  dlg.m_name = L"ignored";
  // The path is that of the country's folder, which directly holds the folder being renamed, and
  // not the top of the store.
  dlg.m_folderPath = plat::from_utf8((s.disk.path / "Australia.Kelmcountry").string());
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.OldName(), L"Banks");
  EXPECT_EQ(fc.texts[2004], L"Banks");
  fc.Type(2004, L"Lenders");
  EXPECT_TRUE(dlg.OnOK());
  EXPECT_STREQ(folder.c_name(), L"Lenders");
  EXPECT_TRUE(fs::is_directory(s.disk.path / "Australia.Kelmcountry/Lenders.Kelmfolder"));
  EXPECT_FALSE(fs::exists(s.disk.path / "Australia.Kelmcountry/Banks.Kelmfolder"));
}

}  // namespace
