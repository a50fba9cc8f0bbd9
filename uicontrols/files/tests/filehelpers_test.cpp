/*
 * Checks the CFile_ helpers for splitting paths, filling in placeholders, testing, loading,
 * replacing and copying files. The disk tests use the FileHelpers fixture, which gives each test a
 * folder of its own and afterwards takes off write and rename hooks and drops a pending event. A
 * failing load, write or length query leaves a Zypevent pending, which the tests take out and
 * compare by module and message. PeekZypevent looks without taking, to show that good calls left
 * nothing behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "halvex/halvex.h"
#include "platform/paths.h"
#include "uicontrols/files/filehelpers.h"
#include "uicontrols/files/tests/fixture.h"
#include "uihelpers/apphelpers.h"

namespace {

// Takes the pending event and gives its module and first line.
std::pair<std::wstring, std::wstring> TakePending() {
  ZypSafePtr<Zypevent> e(Zypevent::GetZypevent());
  // With nothing pending both strings come back empty, so a caller's comparison with a module name
  // fails cleanly.
  if (!e) return {};
  // An event without messages gives an empty second string; GetMessage(0) is asked only when there
  // is one.
  return {e->GetModule(), e->GetMessageCount() ? e->GetMessage(0) : std::wstring()};
}

class FileHelpers : public ScratchFolder {
 protected:
  void TearDown() override {
    // TearDown also runs after a fatal assertion, so a hook or event left by an aborted test can't
    // disturb the next one.
    plat::set_write_hook({});
    plat::set_rename_hook({});
    Zypevent::ClearZypevent();
    ScratchFolder::TearDown();
  }
};

TEST(FilePaths, DirectoryAndDrive) {
  // The directory part keeps its closing slash: "/scan.pys" gives "/", "rel/dir/" is all directory
  // and a bare "scan.pys" gives an empty string.
  struct Case {
    const wchar_t* path;
    const wchar_t* dir;
  } cases[] = {
      {L"/home/ann/scripts/scan.pys", L"/home/ann/scripts/"},
      {L"/scan.pys", L"/"},
      {L"scan.pys", L""},
      {L"rel/dir/", L"rel/dir/"},
      {L"", L""},
      {L"/a b/\u00e9/x", L"/a b/\u00e9/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFile_Directory(c.path), c.dir) << plat::to_utf8(c.path);
    // The sum equals the directory alone, so the drive part has to be empty for these paths.
    EXPECT_EQ(CFile_Drive(c.path) + CFile_Directory(c.path), c.dir);
  }
  EXPECT_EQ(CFile_Directory(nullptr), L"");
}

TEST(FilePaths, PreprocessReplacesOnlyTheFirstKindFound) {
  // The expected paths contain the name of whoever runs the tests, so it is read at run time. An
  // empty name would make the comparisons meaningless, hence the assertion.
  const std::wstring user = CWndApp_GetUsername();
  ASSERT_FALSE(user.empty());
  // Every occurrence of the kind found is replaced, but other kinds stay: "/home/<user>/<name>"
  // keeps its <name>, while "/x/<name>/<name>" gets both filled. Matching is case-sensitive, as
  // <USER> shows.
  struct Case {
    const wchar_t* in;
    std::wstring out;
  } cases[] = {
      {L"/home/<user>/data/<user>.qvs", L"/home/" + user + L"/data/" + user + L".qvs"},
      {L"/home/<user>/<name>", L"/home/" + user + L"/<name>"},
      {L"/home/<username>/<name>", L"/home/" + user + L"/<name>"},
      {L"/x/<name>/<name>", L"/x/" + user + L"/" + user},
      {L"/x/<USER>/plain", L"/x/<USER>/plain"},
      {L"/no/placeholder", L"/no/placeholder"},
  };
  for (const Case& c : cases) EXPECT_EQ(CFile_PreprocessPath(c.in), c.out) << plat::to_utf8(c.in);
}

TEST_F(FileHelpers, ExistsIsDirectoryAndLength) {
  Write("f.bin", std::string(1234, 'x'));
  std::filesystem::create_directory(Path("d"));
  EXPECT_EQ(CFile_Exists(WPath("f.bin").c_str()), 1);
  EXPECT_EQ(CFile_Exists(WPath("d").c_str()), 1);
  EXPECT_EQ(CFile_Exists(WPath("nope").c_str()), 0);
  EXPECT_EQ(CFile_IsDirectory(WPath("d").c_str()), 1);
  EXPECT_EQ(CFile_IsDirectory(WPath("f.bin").c_str()), 0);
  EXPECT_EQ(CFile_IsDirectory(WPath("nope").c_str()), 0);
  EXPECT_EQ(CFile_Length(WPath("f.bin").c_str()), 1234u);
  // Checked before the failing length query, so it also proves that asking about the missing
  // "nope" above raised no event.
  EXPECT_EQ(Zypevent::PeekZypevent(), nullptr);
  // Zero alone can't tell an empty file from a missing one; the pending event makes the
  // difference.
  EXPECT_EQ(CFile_Length(WPath("nope").c_str()), 0u);
  EXPECT_EQ(TakePending().first, L"CFile_Length");
}

TEST_F(FileHelpers, LoadAtTheLimitAndOneByteOver) {
  // The length 5 is given because a C string would end at the embedded zero. With 995 more bytes
  // the file has exactly 1000, including a zero and a byte that isn't valid UTF-8.
  const std::string bytes = std::string("abc\0\xff", 5) + std::string(995, 'z');
  Write("limit.pys", bytes);
  std::unique_ptr<char[]> buf(CFile_Load2Memory(WPath("limit.pys").c_str(), 1000));
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(std::memcmp(buf.get(), bytes.data(), 1000), 0);
  // Two zero bytes must follow the data, so the buffer holds at least 1002 bytes for a file of
  // 1000.
  EXPECT_EQ(buf[1000], 0);
  EXPECT_EQ(buf[1001], 0);
  EXPECT_EQ(Zypevent::PeekZypevent(), nullptr);

  // The limit is inclusive: 1000 bytes load with limit 1000 and fail with 999. The message then
  // names the size check, not the opening.
  EXPECT_EQ(CFile_Load2Memory(WPath("limit.pys").c_str(), 999), nullptr);
  ZypSafePtr<Zypevent> e(Zypevent::GetZypevent());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetModule(), L"CFile_Load2Memory");
  EXPECT_EQ(e->GetMessage(0), L"GetFileSize(" + WPath("limit.pys") + L") failed");
  EXPECT_EQ(std::wstring(e->GetFParam(L"lpszFilename").c_wstr()), WPath("limit.pys"));
}

TEST_F(FileHelpers, LoadEmptyMissingAndNonFiles) {
  Write("empty.pys", "");
  std::unique_ptr<char[]> buf(CFile_Load2Memory(WPath("empty.pys").c_str(), 10));
  // An empty file gives a buffer holding just the closing zeros, so null is left to mean failure.
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0);

  std::filesystem::create_directory(Path("dir"));
  // A blocking open of a fifo for reading waits for a writer, so a loader that tried it would hang
  // here.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  for (const char* name : {"missing.pys", "dir", "fifo"}) {
    EXPECT_EQ(CFile_Load2Memory(WPath(name).c_str(), 1000), nullptr) << name;
    const auto pending = TakePending();
    EXPECT_EQ(pending.first, L"CFile_Load2Memory") << name;
    EXPECT_EQ(pending.second, L"CreateFile(" + WPath(name) + L") failed") << name;
  }
}

TEST_F(FileHelpers, Memory2FileReplacesWholeAndKeepsMode) {
  // The old text is longer than the new one, so a tail left by overwriting in place would show.
  Write("s.pys", "old contents that are longer than the new ones");
  ::chmod(Path("s.pys").c_str(), 0640);
  const std::string fresh = "print('new')\n";
  EXPECT_EQ(CFile_Memory2File(WPath("s.pys").c_str(), fresh.data(), DWORD(fresh.size())), 0);
  EXPECT_EQ(Read("s.pys"), fresh);
  struct stat st {};
  ASSERT_EQ(::stat(Path("s.pys").c_str(), &st), 0);
  // The mask drops the file type bits. A replacement made as a new file would get default
  // permissions, so 0640 has to be carried over.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(CountEntries(), 1u);  // no temporary file left
  // Null data is accepted with length 0 and empties the file.
  EXPECT_EQ(CFile_Memory2File(WPath("s.pys").c_str(), nullptr, 0), 0);
  EXPECT_EQ(Read("s.pys"), "");
}

TEST_F(FileHelpers, Memory2FileWritesThroughALink) {
  Write("real.pys", "old");
  std::filesystem::create_symlink("real.pys", Path("link.pys"));
  EXPECT_EQ(CFile_Memory2File(WPath("link.pys").c_str(), "new", 3), 0);
  // Renaming a new file onto the link's own path would turn the link into a regular file; the
  // target has to be replaced instead.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.pys")));
  EXPECT_EQ(Read("real.pys"), "new");
}

TEST_F(FileHelpers, Memory2FileDoesNotCreateMissingFiles) {
  // Returns 1 on failure and 0 on success. Unlike a failed write, a missing target or a folder is
  // reported as CreateFile.
  EXPECT_EQ(CFile_Memory2File(WPath("gone.pys").c_str(), "x", 1), 1);
  const auto pending = TakePending();
  EXPECT_EQ(pending.first, L"CFile_Memory2File");
  EXPECT_EQ(pending.second, L"CreateFile(" + WPath("gone.pys") + L") failed");
  EXPECT_FALSE(std::filesystem::exists(Path("gone.pys")));
  std::filesystem::create_directory(Path("dir"));
  EXPECT_EQ(CFile_Memory2File(WPath("dir").c_str(), "x", 1), 1);
  EXPECT_EQ(TakePending().second, L"CreateFile(" + WPath("dir") + L") failed");
}

TEST_F(FileHelpers, Memory2FileFaultsKeepTheOldFile) {
  const std::string old = "the old script\n";
  const std::string fresh(100000, 'n');
  // An empty function leaves that step as it is, so each row disturbs either the writing or the
  // rename.
  struct Fault {
    const char* what;
    std::function<long(int, const void*, std::size_t)> write;
    std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> rename;
  };
  const std::vector<Fault> faults = {
      {"short write that makes no progress", [](int, const void*, std::size_t) -> long { return 0; }, {}},
      {"disk full midway",
       [n = std::make_shared<int>(0)](int fd, const void* d, std::size_t s) -> long {
         if (++*n > 1) {
           errno = ENOSPC;
           return -1;
         }
         return long(::write(fd, d, s / 2));
       },
       {}},
      {"write error", [](int, const void*, std::size_t) -> long { errno = EIO; return -1; }, {}},
      {"crash before the rename", {}, [](const std::filesystem::path&, const std::filesystem::path&) { return false; }},
  };
  for (const Fault& f : faults) {
    Write("s.pys", old);
    plat::set_write_hook(f.write);
    plat::set_rename_hook(f.rename);
    EXPECT_EQ(CFile_Memory2File(WPath("s.pys").c_str(), fresh.data(), DWORD(fresh.size())), 1) << f.what;
    plat::set_write_hook({});
    plat::set_rename_hook({});
    ZypSafePtr<Zypevent> e(Zypevent::GetZypevent());
    ASSERT_TRUE(e) << f.what;
    EXPECT_EQ(e->GetModule(), L"CFile_Memory2File") << f.what;
    // A failed rename is reported as WriteFile too, so callers see one message for every fault
    // after opening.
    EXPECT_EQ(e->GetMessage(0), L"WriteFile(" + WPath("s.pys") + L") failed") << f.what;
    // The code must be nonzero even for the hooks that set no errno, such as the write that
    // returns 0.
    EXPECT_NE(e->GetHRESULT(), 0) << f.what;
    EXPECT_EQ(std::wstring(e->GetFParam(L"lpszFilename").c_wstr()), WPath("s.pys")) << f.what;
    EXPECT_EQ(Read("s.pys"), old) << f.what;
    EXPECT_EQ(CountEntries(), 1u) << f.what;  // the temporary file is gone
  }
}

TEST_F(FileHelpers, CopyFilesAndFoldersIntoAFolder) {
  Write("src/a.pys", "A");
  Write("src/sub/b.pya", "B");
  std::filesystem::create_symlink("..", Path("src/sub/up"));  // a loop if followed
  Write("dest/a.pys", "stale");
  // A file into an existing folder, replacing the file there.
  EXPECT_EQ(CFile_SHFileOperation(nullptr, WPath("src/a.pys").c_str(), WPath("dest").c_str()), 0);
  EXPECT_EQ(Read("dest/a.pys"), "A");
  // A folder into a folder that does not exist yet.
  EXPECT_EQ(CFile_SHFileOperation(nullptr, WPath("src").c_str(), WPath("new/deeper").c_str()), 0);
  // A folder is copied under its own name and missing parents are made: src into new/deeper
  // becomes new/deeper/src.
  EXPECT_EQ(Read("new/deeper/src/a.pys"), "A");
  EXPECT_EQ(Read("new/deeper/src/sub/b.pya"), "B");
  EXPECT_TRUE(std::filesystem::is_symlink(Path("new/deeper/src/sub/up")));
  // A closing slash on the source must not lose the name; the copy still lands in slash/src.
  EXPECT_EQ(CFile_SHFileOperation(nullptr, (WPath("src") + L"/").c_str(), WPath("slash").c_str()), 0);
  EXPECT_EQ(Read("slash/src/sub/b.pya"), "B");
  // Failures give the system's code and copy nothing.
  EXPECT_EQ(CFile_SHFileOperation(nullptr, WPath("src/none.pys").c_str(), WPath("dest").c_str()), ENOENT);
  // Copying a folder into itself would keep meeting its own output, so it is refused before
  // src/sub/src is made.
  EXPECT_EQ(CFile_SHFileOperation(nullptr, WPath("src").c_str(), WPath("src/sub").c_str()), EINVAL);
  EXPECT_FALSE(std::filesystem::exists(Path("src/sub/src")));
  EXPECT_NE(CFile_SHFileOperation(nullptr, L"", WPath("dest").c_str()), 0);
}

}  // namespace
