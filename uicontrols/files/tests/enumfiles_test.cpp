/*
 * Runs the folder enumerator over real files, folders and links made in a scratch folder. The
 * tests step with GetNextFile and then read the name, path, attributes and size of the current
 * entry, which are replaced by the next step. Between them they cover entry kinds, wildcard
 * picking, the end of a listing, and folders that cannot be read. The file system's order is not
 * fixed, so results are compared by name or after sorting.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "uicontrols/files/filehelpers.h"
#include "uicontrols/files/tests/event_log.h"
#include "uicontrols/files/tests/fixture.h"

namespace {

class EnumFiles : public ScratchFolder {};

struct Entry {
  std::wstring path;
  int folder;
  DWORD attributes;
  std::uint64_t size;
};

// Steps through to the end and keys the entries by name, "." and ".." included. The size comes in
// two 32-bit halves, so the high one is shifted up before they are joined.
std::map<std::wstring, Entry> walk(CEnumFilesinFolder& e) {
  std::map<std::wstring, Entry> out;
  while (e.GetNextFile()) {
    const ZypFindData& d = e.GetFindData();
    out[e.GetFilename()] = {e.GetFilepath(), e.IsFolder(),
                            d.dwFileAttributes, (std::uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow};
  }
  return out;
}

TEST_F(EnumFiles, ListsEveryEntryWithItsKind) {
  Write("scan.pys", "12345");
  Write("OLD.PYS", "");
  Write("notes.txt", "n");
  Write(".hidden.pys", "h");
  std::filesystem::create_directory(Path("sub"));
  std::filesystem::create_directory(Path("ro"));
  std::filesystem::create_symlink(".", Path("loop"));        // a folder link back to itself
  // A link without a target cannot count as a folder, yet it must still be listed, with size 0.
  std::filesystem::create_symlink("nowhere", Path("dangling"));
  ::chmod(Path("ro").c_str(), 0555);
  ::chmod(Path("notes.txt").c_str(), 0444);

  CEnumFilesinFolder e(WRoot().c_str());
  const auto entries = walk(e);
  struct Want {
    const wchar_t* name;
    int folder;
    DWORD must;  // attributes that must be set
    std::uint64_t size;
  } wants[] = {
      {L".", 1, FILE_ATTRIBUTE_DIRECTORY, 0},
      {L"..", 1, FILE_ATTRIBUTE_DIRECTORY, 0},
      {L"scan.pys", 0, FILE_ATTRIBUTE_NORMAL, 5},
      {L"OLD.PYS", 0, FILE_ATTRIBUTE_NORMAL, 0},
      {L"notes.txt", 0, FILE_ATTRIBUTE_READONLY, 1},
      {L".hidden.pys", 0, FILE_ATTRIBUTE_HIDDEN, 1},
      {L"sub", 1, FILE_ATTRIBUTE_DIRECTORY, 0},
      {L"ro", 1, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, 0},
      {L"loop", 1, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0},
      {L"dangling", 0, FILE_ATTRIBUTE_REPARSE_POINT, 0},
  };
  // Eight entries made above and the two dots give ten. An exact count also shows that the link
  // back to the folder was not followed.
  ASSERT_EQ(entries.size(), std::size(wants));
  for (const Want& w : wants) {
    const auto it = entries.find(w.name);
    ASSERT_NE(it, entries.end()) << plat::to_utf8(w.name);
    EXPECT_EQ(it->second.path, WRoot() + L"/" + w.name);
    EXPECT_EQ(it->second.folder, w.folder) << plat::to_utf8(w.name);
    // Only the required bits are compared; an entry may carry others as well.
    EXPECT_EQ(it->second.attributes & w.must, w.must) << plat::to_utf8(w.name);
    EXPECT_EQ(it->second.size, w.size) << plat::to_utf8(w.name);
  }
  // After the end it keeps answering 0.
  EXPECT_EQ(e.GetNextFile(), 0);
  EXPECT_EQ(e.GetNextFile(), 0);
}

TEST_F(EnumFiles, PicksFilesByFilterIgnoringCase) {
  // The filter must cover the whole name, so "c.Pys.txt" is not taken by "*.pys".
  for (const char* n : {"a.pys", "B.PYS", "c.Pys.txt", "d.pya", "Model.pya", "xModelx.PYA"}) Write(n, "x");
  // This folder's name fits "*.pys" too; only the IsFolder test in the loop keeps it out of the
  // results.
  std::filesystem::create_directory(Path("dir.pys"));
  // Expected names are in sorted order, where capitals come before small letters: "B.PYS" before
  // "a.pys".
  struct Case {
    const wchar_t* filter;
    std::vector<std::wstring> names;
  } cases[] = {
      {L"*.pys", {L"B.PYS", L"a.pys"}},
      {L"*.pya", {L"Model.pya", L"d.pya", L"xModelx.PYA"}},
      {L"*model*", {L"Model.pya", L"xModelx.PYA"}},
      {L"?.pys", {L"B.PYS", L"a.pys"}},
      {L"*.doc", {}},
  };
  for (const Case& c : cases) {
    // Each filter needs a new enumerator, because one that has reached its end does not start
    // over.
    CEnumFilesinFolder e(WRoot().c_str());
    std::vector<std::wstring> picked;
    while (e.GetNextFile())
      if (!e.IsFolder() && e.IsFileType(c.filter)) picked.push_back(e.GetFilename());
    std::sort(picked.begin(), picked.end());
    EXPECT_EQ(picked, c.names) << plat::to_utf8(c.filter);
  }
}

TEST_F(EnumFiles, EmptyFolderGivesDotsThenEnds) {
  std::filesystem::create_directory(Path("empty"));
  // The folder is given with a trailing separator, which must not be doubled in the path checked
  // below.
  CEnumFilesinFolder e((WRoot() + L"/empty/").c_str());
  ASSERT_EQ(e.GetNextFile(), 1);
  EXPECT_STREQ(e.GetFilename(), L".");
  EXPECT_EQ(e.IsFolder(), 1);
  EXPECT_EQ(std::wstring(e.GetFilepath()), WRoot() + L"/empty/.");
  ASSERT_EQ(e.GetNextFile(), 1);
  EXPECT_STREQ(e.GetFilename(), L"..");
  EXPECT_EQ(e.IsFolder(), 1);
  EXPECT_EQ(e.GetNextFile(), 0);
  EXPECT_EQ(e.GetNextFile(), 0);
}

// A failed first step must not use up the enumerator: the same object is stepped again once the
// folder exists.
TEST_F(EnumFiles, UnreadableFolderIsReportedAndRetried) {
  const std::wstring folder = WPath("later");
  CEnumFilesinFolder e(folder.c_str());
  {
    // The inner block ends this log before the retry, so the single event belongs to the failed
    // step alone.
    EventLog log;
    EXPECT_EQ(e.GetNextFile(), 0);
    const auto events = log.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].module, L"CEnumFilesinFolder::GetNextFile");
    ASSERT_EQ(events[0].lines.size(), 1u);
    EXPECT_EQ(events[0].lines[0], L"[" + folder + L"] directory access failure");
    ASSERT_EQ(events[0].advice.size(), 1u);
    EXPECT_EQ(events[0].advice[0], L"Folder enumeration failed");
  }
  // The folder appears: the next call starts the search.
  Write("later/one.pys", "1");
  // The two dots and one.pys make three.
  EXPECT_EQ(walk(e).size(), 3u);

  EventLog log;
  // A path to a file and an empty path are not readable folders either; each answers 0 and adds
  // one event, hence two in the log.
  CEnumFilesinFolder file(WPath("later/one.pys").c_str());
  EXPECT_EQ(file.GetNextFile(), 0);
  CEnumFilesinFolder none(L"");
  EXPECT_EQ(none.GetNextFile(), 0);
  EXPECT_EQ(log.events().size(), 2u);
}

}  // namespace
