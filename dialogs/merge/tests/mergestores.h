// A source file and a destination store for the merge tests.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "datastore/testing/dstoretest.h"
#include "halvex/store.h"

namespace mergetest {

namespace fs = std::filesystem;

inline QevmsgField AddSet(QevmsgField parent, const wchar_t* name, const wchar_t* marker) {
  QevmsgField set = parent.r_Desc().PushBack(name);
  set.r_Attr().DeclareItem(marker);
  return set;
}
inline QevmsgField AddFolder(QevmsgField parent, const wchar_t* name) {
  QevmsgField f = parent.r_Desc().PushBack(name);
  f.r_Attr().DeclareItem(L"$Folder");
  return f;
}
// The stored bar of a day; date 0 when the day is absent.
inline dstore::Bar BarOf(const QevmsgField& set, int date) {
  dstore::Bar b;
  QevmsgField d = dstoretest::DayNode(set, date);
  if (d.IsField() && !dstore::ReadBar(d.c_data(), b)) b.date = -1;
  return b;
}

// A temporary directory per test.
struct TempDir {
  fs::path dir;
  explicit TempDir(const char* name) {
    dir = fs::temp_directory_path() / ("merge-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~TempDir() { fs::remove_all(dir); }
};

}  // namespace mergetest
