// Shared pieces of the bulk import tests: a store pane per test, the content of a data set as
// period path -> record bytes (read from its cache file while it is paged out), and files.
#pragma once
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/datastore/tests/fixture.h"
#include "datastore/testing/dstoretest.h"

namespace bulktest {

namespace fs = std::filesystem;

// Events reported while a test runs.
class EventLog {
 public:
  struct Entry {
    int cls;
    std::wstring module, message;
    std::vector<std::wstring> advice;
  };
  EventLog() { Zypevent::Register4Zypevents(kId, &Capture, 0xFFFFFFFFu, this); }
  ~EventLog() { Zypevent::Unregister4Zypevents(kId); }
  std::vector<Entry> entries;
  std::vector<std::wstring> Messages(int cls) const {
    std::vector<std::wstring> out;
    for (const Entry& e : entries)
      if (e.cls == cls) out.push_back(e.message);
    return out;
  }

 private:
  static constexpr int kId = 36036;
  static int Capture(int, void* user, Zypevent* e) {
    Entry entry{e->GetClass(), e->GetModule(), e->GetMessageCount() ? e->GetMessage(0) : L"", {}};
    for (std::uint32_t i = 0; i < e->GetAdviceCount(); ++i) entry.advice.push_back(e->GetAdvice(i));
    static_cast<EventLog*>(user)->entries.push_back(entry);
    e->Cancel(false);
    return 0;
  }
};

// "Y2025/M12/D31" -> the record's bytes, with "+split" appended when the node carries a split.
using Content = std::map<std::wstring, std::string>;

inline Content ReadContent(const QevmsgField& set) {
  Content out;
  ZypmsgRecurs walk(set, false);
  std::vector<std::wstring> path;
  while (walk.Next()) {
    path.resize(std::size_t(walk.Depth() - 1));
    path.push_back(walk.c_name());
    std::wstring key;
    for (const std::wstring& p : path) key += (key.empty() ? L"" : L"/") + p;
    const QevmsgData& d = walk.c_data();
    std::string bytes(reinterpret_cast<const char*>(d.data()), d.c_size());
    if (walk.r_Attr().Exists(L"Split")) bytes += "+split";
    out[key] = bytes;
  }
  return out;
}

// A set's content wherever it lives: in memory, or in its cache file when paged out (edits
// written behind into a paged-out set are flushed into the cache first, as a save would).
inline Content SetContent(QVStoreCore& pane, std::uint64_t pos) {
  QevmsgField set(pane.Store()->Zypos2Object(pos));
  const std::uint32_t bits = pane.Store()->PageState(set, 0, 0);
  if ((bits & kZypPagedOut) && (bits & kZypPageModified)) pane.PageDatasetOut(pos, true);
  if (pane.Store()->PageState(set, 0, 0) & kZypPagedOut) {
    std::unique_ptr<ZypmsgMgr> cache(ZypmsgMgr::Factory(*pane.GetItemDiskPath(set), 0));
    if (!cache) return {};
    QevmsgField root;
    root.Seat(*cache);
    return ReadContent(root);
  }
  return ReadContent(set);
}

inline bool IsPagedOut(QVStoreCore& pane, std::uint64_t pos) {
  return pane.Store()->PageState(pane.Store()->Zypos2Object(pos), 0, 0) & kZypPagedOut;
}

inline dstore::Bar Decode(const std::string& bytes) {
  dstore::Bar b;
  dstore::DecodeBar(bytes.data(), bytes.size() >= 56 ? 56 : bytes.size(), b);
  return b;
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A country and a market with the folders on disk; returns the market.
inline QevmsgField MakeMarket(QVStoreCore& pane) {
  QevmsgField root;
  root.Seat(*pane.Store());
  QevmsgField country(root.r_Desc().PushBack(L"AU"));
  country.r_Attr().DeclareItem(L"$Country");
  country.r_Attr().DeclareItem(L"$Folder");
  QevmsgField market(country.r_Desc().PushBack(L"ASX"));
  market.r_Attr().DeclareItem(L"$Market");
  market.r_Attr().DeclareItem(L"$Folder");
  pane.MakeQVStoreFolder(country);
  pane.MakeQVStoreFolder(market);
  return market;
}

inline QevmsgField MakeFolder(QVStoreCore& pane, QevmsgField& parent, const wchar_t* name) {
  QevmsgField f(parent.r_Desc().PushBack(name));
  f.r_Attr().DeclareItem(L"$Folder");
  pane.MakeQVStoreFolder(f);
  return f;
}

// A data set of the given days, left in memory and marked modified as an edit leaves it.
inline QevmsgField MakeSet(QVStoreCore& pane, QevmsgField& parent, const wchar_t* name,
                           const std::vector<dstoretest::Day>& days) {
  QevmsgField set(parent.r_Desc().PushBack(name));
  set.r_Attr().DeclareItem(L"$DataSet");
  set.r_Attr().DeclareItem(L"$OHLCvs");
  set.r_Desc().SetPermissions(4, 0);
  for (const dstoretest::Day& d : days) dstoretest::AddDay(set, d);
  pane.Store()->PageState(set, kZypPageCacheFile | kZypPageLoaded | kZypPageModified, 0);
  return set;
}

}  // namespace bulktest
