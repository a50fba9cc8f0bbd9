// Paging of data sets and sets between the store and their cache files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "app/datastore/merge.h"
#include "app/datastore/qvstore.h"
#include "app/datastore/raise.h"
#include "datastore/TavrinDStore.h"
#include "halvex/changes.h"
#include "platform/text.h"

using qvs::Error;
using qvs::Has;

namespace {

std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }

enum class Kind { None, OHLCvs, Index, Set };

Kind KindOf(const QevmsgObject& n) {
  if (Has(n, L"$OHLCvs")) return Kind::OHLCvs;
  if (Has(n, L"$IndexDSet")) return Kind::Index;
  if (Has(n, L"$EventSet") || Has(n, L"$TimeSet") || Has(n, L"$ShadeSet")) return Kind::Set;
  return Kind::None;
}

void MergeInto(QevmsgField& dst, const QevmsgField& src, Kind kind) {
  if (kind == Kind::Set)
    qvs::MergeSetEntries(dst, src);
  else
    qvs::MergeDataSet(dst, src, kind == Kind::Index);
}

// How a cache file stands before it is read. Only a regular file that opens is read; anything
// else is reported as what it is and never deleted or replaced.
enum class Probe { Missing, Unreadable, Readable };

Probe ProbeCache(const fs::path& path, std::wstring& why) {
  // no blocking on a FIFO or a device in the file's place
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return Probe::Missing;
    why = plat::from_utf8(std::strerror(err));
    return Probe::Unreadable;
  }
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!stated || !S_ISREG(st.st_mode)) {
    why = stated && S_ISDIR(st.st_mode) ? L"a folder stands in its place" : L"it is not a regular file";
    return Probe::Unreadable;
  }
  return Probe::Readable;
}

// A cache store whose every section passed its check; null (a pending event says why) for a file
// that was read and failed.
// The cache store opened ahead (WriteCaches' opener), or else the file at path opened now.
std::unique_ptr<ZypmsgMgr> OpenedOrOpen(const fs::path& path, std::unique_ptr<ZypmsgMgr> opened) {
  return opened ? std::move(opened) : std::unique_ptr<ZypmsgMgr>(ZypmsgMgr::Factory(path, 0));
}

// Damaged caches the user chose to keep as they are, by path, size and change time: a No holds for
// the session while the file stays as it was, since one look at a set reads it several times (its
// properties, its grid, its chart) and each would ask again.
class KeptDamaged {
 public:
  bool Has(const fs::path& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_files.count(Key(path)) != 0;
  }
  void Add(const fs::path& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.insert(Key(path));
  }

 private:
  static std::string Key(const fs::path& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return path.string();
    return path.string() + '\0' + std::to_string(st.st_size) + '\0' + std::to_string(st.st_mtim.tv_sec) + '.' +
           std::to_string(st.st_mtim.tv_nsec);
  }
  std::mutex m_mutex;
  std::unordered_set<std::string> m_files;
};
KeptDamaged& Kept() {
  static KeptDamaged kept;
  return kept;
}

std::unique_ptr<ZypmsgMgr> OpenCache(const fs::path& path, std::unique_ptr<ZypmsgMgr> opened = nullptr,
                                     Asker* asker = nullptr) {
  // asked, the user may open the save before a damaged last one (kept aside first)
  std::unique_ptr<ZypmsgMgr> cache =
      asker && !opened ? std::unique_ptr<ZypmsgMgr>(ZypmsgMgr::OpenOrOffer(path, [&](const std::wstring& question) {
        if (Kept().Has(path)) return false;
        if (asker->Ask(W(path), question, AskButtons::YesNo, AskIcon::Warning) == AskAnswer::Yes) return true;
        Kept().Add(path);
        return false;
      }))
                       : OpenedOrOpen(path, std::move(opened));
  if (cache && !cache->LoadAll()) cache.reset();  // a damaged nested section: the file is damaged
  return cache;
}

[[noreturn]] void RaiseUnreadable(const wchar_t* module, const fs::path& path, const std::wstring& why) {
  Error(module)->Message(L"Cannot open the cache file %s: %s", W(path).c_str(), why.c_str())
      ->Advice(L"The file is kept as it is: the data set stays unwritten until the file can be read")
      ->Throw();
  std::abort();
}

[[noreturn]] void RaiseMissing(const wchar_t* module, const QevmsgObject& node, const fs::path& path) {
  Error(module)->Message(L"The cache file of the paged-out data set %s is missing", QevmsgField(node).c_name())
      ->Message(L"%s", W(path).c_str())
      ->Advice(L"The data set stays paged out and is not written until the file is back or the data set is deleted")
      ->SetFParam(L"lpszFilename", QevmsgData(W(path)))
      ->Throw();
  std::abort();
}

// A marker an import leaves on a set in its cache and in the store's file: a process ended between
// the two writes leaves it in the cache only, and the store's file takes it from there.
void AdoptCacheMarkers(QevmsgField& node, ZypmsgMgr& cache) {
  for (const wchar_t* marker : {L"$SHORTS"}) {
    QevmsgField had(cache.r_Attr().SelectObject(marker));
    if (had.IsField() && node.r_Attr().SelectObject(marker).IsVoid()) node.r_Attr().DeclareItem(marker, had.c_data());
  }
}

// A year folded into one section: its quarters, months, weeks and days keep no sections of their
// own (read once, here).
void FoldYear(QevmsgField& year) {
  if (!year.r_Desc().GetPermissions(4)) year.r_Desc().SetPermissions(4, 0);
  ZypmsgRecurs w(year);
  bool descend = true;
  while (w.Next(descend)) {
    const wchar_t u = dstore::PeriodUnitOf(w.c_name());
    descend = u != 0 && u != L'D';
    if (u && w.r_Desc().GetPermissions(4)) w.r_Desc().SetPermissions(0, 4);
  }
}

// The last year's quarters, months and weeks keep their days in sections of their own, as a merge
// makes them: a new day then rewrites its week and the levels above it, not the year. An earlier
// year kept in the set's own section (a set whose levels were made without sections) is folded
// into one section of its own at once: the set's section is written at every save. Earlier years
// with sections below them keep them until the file is written whole (FoldEarlierYears): folding
// one sooner writes its year again, which for a long history outweighs what its entries in the
// table cost the saves until then; a merge reaching one rewrites only what it reached.
void SectionLevels(ZypmsgMgr& cache) {
  QevmsgField set(cache);
  const QevmsgDesc& top = set.r_Desc();
  std::uint32_t last = ~0u;
  for (std::uint32_t i = 0, n = top.GetCount(); i < n; ++i)
    if (dstore::PeriodUnitOf(QevmsgField(top.GetAt(i)).c_name()) == L'Y') last = i;
  std::vector<QevmsgField> work;
  for (std::uint32_t i = 0, n = top.GetCount(); i < n; ++i) {
    QevmsgField level = top.GetAt(i);
    if (i == last || dstore::PeriodUnitOf(level.c_name()) != L'Y')
      work.push_back(level);
    else if (!level.r_Desc().GetPermissions(4))
      FoldYear(level);
  }
  while (!work.empty()) {
    QevmsgField n = work.back();
    work.pop_back();
    const wchar_t unit = dstore::PeriodUnitOf(n.c_name());
    if (!unit || unit == L'D' || n.r_Desc().GetPermissions(4)) continue;
    n.r_Desc().SetPermissions(4, 0);
    const QevmsgDesc& d = n.r_Desc();
    for (std::uint32_t i = 0, c = d.GetCount(); i < c; ++i) work.emplace_back(d.GetAt(i));
  }
}

// Calls fn with each year of the cache before its last (none when it has no year: a set of days
// only, or empty).
template <typename F>
void ForEachEarlierYear(ZypmsgMgr& cache, F fn) {
  QevmsgField set(cache);
  const QevmsgDesc& top = set.r_Desc();
  std::uint32_t last = 0;
  for (std::uint32_t i = 0, n = top.GetCount(); i < n; ++i)
    if (dstore::PeriodUnitOf(QevmsgField(top.GetAt(i)).c_name()) == L'Y') last = i;
  for (std::uint32_t i = 0; i < last; ++i) {
    QevmsgField year = top.GetAt(i);
    if (dstore::PeriodUnitOf(year.c_name()) == L'Y') fn(year);
  }
}

// A cache written whole from a tree held in memory (a loaded set's copy, or a cache read whole):
// its earlier years with months in sections of their own are folded, as FoldEarlierYears does.
void FoldHeldEarlierYears(ZypmsgMgr& cache) {
  ForEachEarlierYear(cache, [](QevmsgField& year) {
    const QevmsgDesc& months = year.r_Desc();
    bool below = false;
    for (std::uint32_t k = 0, n = months.GetCount(); k < n && !below; ++k) below = QevmsgField(months.GetAt(k)).r_Desc().GetPermissions(4);
    if (below) FoldYear(year);
  });
}

// A cache written whole: its earlier years with sections below them are folded into one section
// each (every section is written anyway), so that the table, which lists each section, grows by an
// entry a year and not by every month of the years past.
void FoldEarlierYears(ZypmsgMgr& cache) {
  ForEachEarlierYear(cache, [&cache](QevmsgField& year) {
    if (ZypmsgMgr_SectionsBelow(cache, year)) FoldYear(year);
  });
}

// Whether two nodes' attributes are the same flat values (an attribute with lists of its own is
// taken as changed).
bool SameAttributes(const QevmsgField& a, const QevmsgField& b) {
  const QevmsgAttr& x = a.r_Attr();
  const QevmsgAttr& y = b.r_Attr();
  const std::uint32_t n = x.GetCount();
  if (n != y.GetCount()) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    QevmsgField p = x.GetAt(i), q = y.GetAt(i);
    if (std::wcscmp(p.c_name(), q.c_name()) != 0 || p.c_data() != q.c_data() || p.r_Attr().GetCount() ||
        q.r_Attr().GetCount() || p.r_Desc().GetCount() || q.r_Desc().GetCount() || p.IsStacked() || q.IsStacked())
      return false;
  }
  return true;
}

// What changed in a level of a loaded set since its cache was written (`path`, `lists`: the
// store's watch of the set) copied into the cache's form of that level: the record and attributes
// of each node on the way down to a change, nodes added at the end of a list, and whole a day, a
// list that lost a node or changed as a whole, or a list whose names no longer match. Levels the
// changes do not reach are neither read nor written: copying the whole level wrote the last year
// of every loaded set again at each save.
void CopyChanged(QevmsgField to, const QevmsgField& from, const std::unordered_set<std::uint64_t>& path,
                 const std::unordered_set<std::uint64_t>& lists) {
  std::vector<std::pair<QevmsgField, QevmsgField>> work;
  work.emplace_back(to, from);
  while (!work.empty()) {
    QevmsgField mine = work.back().first, theirs = work.back().second;
    work.pop_back();
    const wchar_t unit = dstore::PeriodUnitOf(theirs.c_name());
    const QevmsgDesc& td = theirs.r_Desc();
    QevmsgDesc& md = mine.r_Desc();
    const std::uint32_t n = td.GetCount(), had = md.GetCount();
    bool whole = !unit || unit == L'D' || lists.count(theirs.GetZypos()) || had > n || theirs.IsStacked() ||
                 mine.IsStacked() || std::wcscmp(mine.c_name(), theirs.c_name()) != 0;
    for (std::uint32_t i = 0; !whole && i < had; ++i)
      whole = std::wcscmp(QevmsgField(md.GetAt(i)).c_name(), QevmsgField(td.GetAt(i)).c_name()) != 0;
    if (whole) {
      mine = theirs;
      continue;
    }
    if (mine.c_data() != theirs.c_data()) mine.SetData(theirs.c_data());
    if (!SameAttributes(mine, theirs)) mine.r_Attr().CopyFrom(theirs.r_Attr());
    for (std::uint32_t i = 0; i < n; ++i) {
      QevmsgField t = td.GetAt(i);
      if (i >= had)
        md.InsertAt(i, t);
      else if (path.count(t.GetZypos()))
        work.emplace_back(md.GetAt(i), t);
    }
  }
}

// The cache of a data set with only what changed since it was last written put in: the edits of a
// paged-out set merged, or what changed in the years of a loaded one copied into their stored
// forms. Only those parts of the file are read, and its save adds them at the file's end. Null
// when this cannot be done (the cache reads badly somewhere, a year went or moved): the whole set
// is written.
std::unique_ptr<ZypmsgMgr> CacheWithChanges(const fs::path& path, ZypmsgMgr& store, QevmsgField& node, Kind kind,
                                            const std::vector<std::uint64_t>* changed,
                                            std::unique_ptr<ZypmsgMgr> opened) {
  // an event pending before is set aside: any pending after is a failure here
  struct SetAside {
    Zypevent* held = Zypevent::GetZypevent();
    ~SetAside() {
      if (held && !Zypevent::PeekZypevent()) held->SetLast();
      else if (held) held->Cancel(false);
    }
  } aside;
  std::unique_ptr<ZypmsgMgr> cache = OpenedOrOpen(path, std::move(opened));
  if (!cache) {
    Zypevent::ClearZypevent();
    return nullptr;
  }
  cache->ClearPaging();
  QevmsgField root(*cache);
  bool ok = true;
  if (!changed) {
    MergeInto(root, node, kind);
    AdoptCacheMarkers(node, *cache);
    cache->r_Attr().CopyFrom(node.r_Attr());
  } else {
    QevmsgDesc& to = root.r_Desc();
    const QevmsgDesc& from = node.r_Desc();
    std::unordered_set<std::uint64_t> path, lists;
    if (!ZypmsgMgr_ChangedBelow(node, path, lists)) return nullptr;
    for (std::uint64_t pos : *changed) {
      if (!store.IsField(pos)) return nullptr;
      QevmsgField c(store.Zypos2Object(pos));
      if (!c.HasParent() || !QevmsgField(c.GetParent()).IsSame(node)) return nullptr;
      const int at = to.Find(c.c_name());
      if (at >= 0) {
        CopyChanged(to.GetAt(static_cast<std::uint32_t>(at)), c, path, lists);
      } else {
        const int there = from.Find(c.c_name());
        if (there < 0 || std::uint32_t(there) > to.GetCount()) return nullptr;
        to.InsertAt(static_cast<std::uint32_t>(there), c);
      }
    }
    if (to.GetCount() != from.GetCount()) return nullptr;
    for (std::uint32_t i = 0, n = from.GetCount(); ok && i < n; ++i)
      ok = std::wcscmp(QevmsgField(to.GetAt(i)).c_name(), QevmsgField(from.GetAt(i)).c_name()) == 0;
    cache->r_Attr().CopyFrom(node.r_Attr());
    root.SetData(node.c_data());
  }
  if (ok) SectionLevels(*cache);
  if (!ok || Zypevent::PeekZypevent()) {
    Zypevent::ClearZypevent();
    return nullptr;
  }
  cache->AppendSaves(true);
  return cache;
}

constexpr const wchar_t* kCorruptAdvice[] = {L"Corrupted dataset will be nullified",
                                             L"Dataset will be re-created during next save operation",
                                             L"Alternatively may be deleted and re-created via explorer"};

}  // namespace

std::uint32_t QVStoreCore::PageDatasetState(const QevmsgObject& node, std::uint32_t set, std::uint32_t clear) {
  return m_store ? m_store->PageState(node, set, clear) : 0;
}

int QVStoreCore::PageDatasetIn(std::uint64_t pos) {
  const wchar_t* module = L"QVStoreView::PageDatasetIn";
  if (!m_store || !m_store->IsField(pos)) return 1;
  QevmsgField node(m_store->Zypos2Object(pos));
  const Kind kind = KindOf(node);
  if (kind == Kind::None) return 1;
  std::uint32_t bits = PageDatasetState(node, kZypPageCacheFile, 0);
  if (bits & kZypPageLoaded) return 1;
  std::optional<fs::path> where = GetItemDiskPath(node);
  if (!where) return 1;
  const fs::path path = CheckedOnDisk(*where, pos, module);
  std::wstring why;
  switch (ProbeCache(path, why)) {
    case Probe::Missing:
      // a set saved before has lost its file: read as empty, the next save would write an empty
      // set over its name
      if (bits & kZypPagedOut) RaiseMissing(module, node, path);
      // made by an import before any save: what it holds is all there is, and the next save
      // writes it
      if (kind != Kind::Set) dstore::DropFillOnlyMasks(node);
      PageDatasetState(node, kZypPageModified | kZypPageLoaded, kZypPagedOut);
      return 1;
    case Probe::Unreadable: RaiseUnreadable(module, path, why);
    case Probe::Readable: break;
  }
  std::unique_ptr<ZypmsgMgr> cache = OpenCache(path, nullptr, &m_asker);
  // reading a set in from its file is no change of the store
  const bool clean = !m_store->IsModified();
  if (!cache) {
    const Zypevent* refused = Zypevent::PeekZypevent();
    if (refused && refused->GetHRESULT() == kZypEarlierSave) {
      // the user kept the file as it is: the set stays unread and nothing is written over it
      qvs::Pending(module)->Advice(L"The file is kept as it is; the data set is not read")->Throw();
    }
    PageDatasetState(node, kZypPageModified, kZypPageLoaded);
    Zypevent* e = qvs::Pending(module);
    for (const wchar_t* a : kCorruptAdvice) e->Advice(L"%s", a);
    e->Throw();
  }
  cache->ClearPaging();
  AdoptCacheMarkers(node, *cache);
  cache->r_Desc().SetPermissions(4, 0);
  QevmsgField content(*cache);
  const bool edits = node.r_Desc().GetCount() != 0;
  if (edits) MergeInto(content, node, kind);  // edits made while paged out win
  PageDatasetState(node, 0, kZypPageLoaded | kZypPagedOut);
  EmptyContentOf(node);
  node.r_Desc() += cache->r_Desc();
  node.r_Desc().SetPermissions(4, 0);
  PageDatasetState(node, kZypPageLoaded, kZypPagedOut);
  // as its cache holds it: what changes from here is what its next write adds
  if (!edits && kind != Kind::Set) m_store->WatchChanges(node);
  if (clean) m_store->SetModified(false);
  return 0;
}

std::unique_ptr<ZypmsgMgr> QVStoreCore::ReadPagedOutDataset(std::uint64_t pos) {
  if (!m_store || !m_store->IsField(pos)) return nullptr;
  QevmsgField node(m_store->Zypos2Object(pos));
  const Kind kind = KindOf(node);
  if (kind != Kind::OHLCvs && kind != Kind::Index) return nullptr;
  const std::uint32_t bits = PageDatasetState(node, 0, 0);
  if ((bits & kZypPageLoaded) || !(bits & kZypPagedOut) || node.r_Desc().GetCount() != 0) return nullptr;
  std::optional<fs::path> where = GetItemDiskPath(node);
  if (!where) return nullptr;
  const wchar_t* module = L"QVStoreView::PageDatasetIn";
  const fs::path path = CheckedOnDisk(*where, pos, module);
  std::wstring why;
  if (ProbeCache(path, why) != Probe::Readable) return nullptr;
  std::unique_ptr<ZypmsgMgr> cache = OpenCache(path);
  if (!cache) {
    // the page-in that follows reads it again and reports it
    Zypevent::ClearZypevent();
    return nullptr;
  }
  return cache;
}

namespace {
std::map<int, QVStoreCore::SetContentListener>& ContentListeners() {
  static std::map<int, QVStoreCore::SetContentListener> listeners;
  return listeners;
}
}  // namespace

int QVStoreCore::AddSetContentListener(SetContentListener fn) {
  static int next = 0;
  ContentListeners()[++next] = std::move(fn);
  return next;
}

void QVStoreCore::RemoveSetContentListener(int id) { ContentListeners().erase(id); }

void QVStoreCore::EmptyContentOf(QevmsgField& node) {
  if (ZypmsgMgr* store = node.GetStore()) store->UnwatchChanges(node);
  node.r_Desc().Truncate(0);
  // a copy: a listener may remove itself
  const auto listeners = ContentListeners();
  for (const auto& [id, fn] : listeners)
    if (fn) fn(node.GetStore(), node.GetZypos());
}

int QVStoreCore::PageDatasetOut(std::uint64_t pos, bool drop) {
  CacheWrite job;
  const int answer = PrepareOut(pos, drop, true, job);
  if (!job.cache) return answer;
  if (!job.cache->Save()) qvs::Pending(L"QVStoreView::PageDatasetOut")->Throw();
  job.cache.reset();
  FinishOut(job);
  return 0;
}

int QVStoreCore::PrepareOut(std::uint64_t pos, bool drop, bool ask, CacheWrite& job, OpenedAhead* ahead) {
  const wchar_t* module = L"QVStoreView::PageDatasetOut";
  if (!m_store || !m_store->IsField(pos)) return 1;
  QevmsgField node(m_store->Zypos2Object(pos));
  std::uint32_t bits = PageDatasetState(node, 0, 0);
  if (!(bits & kZypPageModified) && drop && (node.r_Desc().GetCount() || !(bits & kZypPagedOut)) &&
      KindOf(node) != Kind::None) {
    // content that no cache file holds (a store saved before its sets had caches): dropping it
    // unwritten would lose it. A set never written (a new, empty one) gets its file too: paged
    // out without one, it could never be paged in again
    std::optional<fs::path> where = GetItemDiskPath(node);
    std::error_code ec;
    if (where && !fs::exists(OnDisk(*where), ec))
      bits = PageDatasetState(node, kZypPageModified | kZypPageLoaded, 0) | kZypPageModified | kZypPageLoaded;
  }
  if (!(bits & kZypPageModified)) {
    if (drop) {
      EmptyContentOf(node);
      PageDatasetState(node, kZypPagedOut, kZypPageLoaded | kZypPageRewrite);
    }
    return 1;
  }
  const Kind kind = KindOf(node);
  std::optional<fs::path> where = kind == Kind::None ? std::nullopt : GetItemDiskPath(node);
  if (!where) return 0;  // nothing of ours to write
  if (!m_readOnly.empty()) RaiseReadOnly(module);  // the set stays in memory, modified
  // opened ahead only where the set's path is the one asked for and plainly below the store: else
  // the checks that read the store's tree run here
  if (ahead && (!ahead->plain || ahead->where != *where)) ahead = nullptr;
  const fs::path path = ahead ? *where : CheckedOnDisk(*where, pos, module);
  std::unique_ptr<ZypmsgMgr> cache;
  std::error_code ec;
  std::wstring why;
  const Probe probe = ahead && ahead->cache ? Probe::Readable : ProbeCache(path, why);
  std::unique_ptr<ZypmsgMgr> opened = ahead ? std::move(ahead->cache) : nullptr;
  if (probe == Probe::Unreadable) RaiseUnreadable(module, path, why);
  // the node holds only edits made while it was out: written alone they would become the set
  if (probe == Probe::Missing && (bits & kZypPagedOut) && !(bits & kZypPageLoaded)) RaiseMissing(module, node, path);
  if (probe == Probe::Readable && kind != Kind::Set) {
    std::vector<std::uint64_t> changed;
    const bool loaded = bits & kZypPageLoaded;
    if (!loaded || m_store->ChangedChildren(node, changed)) {
      cache = CacheWithChanges(path, *m_store, node, kind, loaded ? &changed : nullptr, std::move(opened));
      if (cache) {
        ZypmsgMgr_BeforeWholeSave(*cache, [c = cache.get()] { FoldEarlierYears(*c); });
        job.editsOnly = !loaded;
        cache->PageState(QevmsgField(*cache), 0, 0xFFFFFFFFu);
        job.pos = pos;
        job.drop = drop;
        job.cache = std::move(cache);
        return 0;
      }
    }
  }
  if (probe == Probe::Readable) {
    cache = OpenCache(path, std::move(opened));
    // a finished save of the file that cannot be read while an earlier one can: that one is
    // offered, never the set's every bar deleted
    const Zypevent* damaged = cache ? nullptr : Zypevent::PeekZypevent();
    const std::wstring offer = damaged && damaged->GetHRESULT() == kZypEarlierSave && damaged->GetMessageCount()
                                   ? damaged->GetMessage(0)
                                   : std::wstring();
    if (!cache && !offer.empty()) {
      Zypevent::ClearZypevent();
      if (!ask) return -1;
      AskAnswer a = m_asker.Ask(W(path),
                                offer + L"\nOpen that save and write the data set into it (Yes; the damaged file is "
                                        L"kept beside it), Skip file flush (No) or Abandon flush sequence (Cancel)",
                                AskButtons::YesNoCancel, AskIcon::Question);
      if (a == AskAnswer::Cancel) {
        m_abandon = true;
        qvs::Pending(module)->Throw();
      }
      if (a == AskAnswer::No) return 0;
      cache.reset(ZypmsgMgr::OpenEarlierSave(path));
      if (cache && !cache->LoadAll()) cache.reset();
      if (!cache) qvs::Pending(module)->Throw();
    }
    if (!cache) {
      Zypevent::ClearZypevent();
      if (!ask) return -1;
      AskAnswer a = m_asker.Ask(W(path),
                                L"Cached Dataset has found to be corrupted\nOverwrite corrupted file(Yes), Skip file "
                                L"flush(No)or Abandon flush sequence (Cancel)",
                                AskButtons::YesNoCancel, AskIcon::Question);
      if (a == AskAnswer::Cancel) {
        m_abandon = true;
        qvs::Pending(module)->Throw();
      }
      Zypevent::ClearZypevent();
      if (a == AskAnswer::No) return 0;
      if (!fs::remove(path, ec) || ec) {
        Zypevent* e = Error(module)->Message(L"%s", W(path).c_str())->Advice(L"Failed to delete file");
        qvs::WithErrno(e, ec ? ec.value() : ENOENT)->Throw();
      }
    }
  }
  // whether the cache's content is the node's whole content, or the node holds only edits
  const bool whole = bits & kZypPageLoaded;
  job.editsOnly = !whole && cache;  // merged into stored content the node never held
  if (!cache) {
    // no stored bars: the node's own content is the whole set
    if (kind != Kind::Set) dstore::DropFillOnlyMasks(node);
    PageDatasetState(node, kZypPageModified | kZypPageLoaded, kZypPagedOut);
    // written once, by the save that follows, instead of first empty
    cache.reset(ZypmsgMgr::Factory(path, 4, 2048, 0));
    if (!cache) qvs::Pending(module)->Throw();
  }
  cache->ClearPaging();
  QevmsgField root(*cache);
  if (kind != Kind::Set) cache->r_Desc().SetPermissions(4, 0);
  if (whole) {
    // the node holds everything: the cache becomes its copy (removed days go with the rest)
    root = node;
  } else {
    // a paged-out node holds only what was written into it since: merged, never a rewrite,
    // which would lose every day the node does not hold
    MergeInto(root, node, kind);
    AdoptCacheMarkers(node, *cache);
    cache->r_Attr().CopyFrom(node.r_Attr());
  }
  if (kind != Kind::Set) ZypmsgMgr_BeforeWholeSave(*cache, [c = cache.get()] { FoldHeldEarlierYears(*c); });
  cache->PageState(root, 0, 0xFFFFFFFFu);
  job.pos = pos;
  job.drop = drop;
  job.cache = std::move(cache);
  return 0;
}

void QVStoreCore::FinishOut(const CacheWrite& job) {
  if (!m_store || !m_store->IsField(job.pos)) return;
  QevmsgField node(m_store->Zypos2Object(job.pos));
  PageDatasetState(node, kZypPageCacheFile, kZypPageModified | kZypPagedOut | kZypPageRewrite);
  if (job.drop || job.editsOnly) {
    // edits of a node that was not loaded are in the cache now: kept, a later page-in would merge
    // them again over whatever the cache holds by then
    EmptyContentOf(node);
    PageDatasetState(node, kZypPagedOut, kZypPageLoaded);
  } else if (KindOf(node) != Kind::Set) {
    m_store->WatchChanges(node);  // its cache holds it now
  }
}

void QVStoreCore::WriteModifiedCaches() {
  if (m_store) WriteCaches(ModifiedCacheNodes(), false);
}

void QVStoreCore::PageDatasetsOut(const std::vector<std::uint64_t>& sets) {
  WriteCaches(sets, true);
  for (std::uint64_t pos : sets)
    if (m_store && m_store->IsField(pos) &&
        (m_store->PageState(QevmsgField(m_store->Zypos2Object(pos)), 0, 0) & (kZypPageModified | kZypPageLoaded)))
      PageDatasetOut(pos, true);
}

void QVStoreCore::WriteCaches(const std::vector<std::uint64_t>& modified, bool drop) {
  if (!m_store) return;
  const unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  if (modified.size() < 2 || threads < 2) return;

  // Writing a cache file waits mostly on the disk's sync: several are written at once. The tree
  // work (reading caches, merging, page bits) stays on this thread; the writers only save and close
  // the cache stores handed to them, each its own tree.
  struct Done {
    std::unique_ptr<CacheWrite> job;
    bool ok;
  };
  std::mutex mu;
  std::condition_variable wake, back;
  std::deque<std::unique_ptr<CacheWrite>> queue;
  std::vector<Done> done;
  bool closing = false;
  std::vector<std::thread> writers;
  struct Join {
    std::vector<std::thread>& t;
    std::mutex& mu;
    std::condition_variable& wake;
    bool& closing;
    ~Join() {
      {
        std::lock_guard<std::mutex> lock(mu);
        closing = true;
      }
      wake.notify_all();
      for (std::thread& w : t) w.join();
    }
  } join{writers, mu, wake, closing};
  for (unsigned i = 0; i < threads; ++i)
    writers.emplace_back([&] {
      for (;;) {
        std::unique_ptr<CacheWrite> job;
        {
          std::unique_lock<std::mutex> lock(mu);
          wake.wait(lock, [&] { return closing || !queue.empty(); });
          if (queue.empty()) return;
          job = std::move(queue.front());
          queue.pop_front();
        }
        const bool ok = job->cache->Save() != 0;
        if (!ok) Zypevent::ClearZypevent();
        job->cache.reset();
        {
          std::lock_guard<std::mutex> lock(mu);
          done.push_back({std::move(job), ok});
        }
        back.notify_one();
      }
    });
  // Opening a cache file reads and checks its table and root section, which grow with the set's
  // history: an opener thread opens the next sets' files while this thread prepares the current
  // one. Their paths are taken from the tree here; the opener touches only the disk.
  constexpr std::size_t kAhead = 8;
  std::vector<std::unique_ptr<OpenedAhead>> ahead(modified.size());
  std::vector<char> asked(modified.size(), 0), opened(modified.size(), 0);
  std::deque<std::size_t> toOpen;
  std::condition_variable openWake, openBack;
  bool openerDone = false;
  std::vector<std::thread> opener;
  Join joinOpener{opener, mu, openWake, openerDone};
  opener.emplace_back([&] {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock<std::mutex> lock(mu);
        openWake.wait(lock, [&] { return openerDone || !toOpen.empty(); });
        if (toOpen.empty()) return;
        i = toOpen.front();
        toOpen.pop_front();
      }
      OpenedAhead& a = *ahead[i];
      try {
        bool exists = false;
        a.plain = qvs::PlainBelowStore(m_dir, a.where, &exists);
        std::wstring why;
        if (a.plain && exists && ProbeCache(a.where, why) == Probe::Readable) {
          a.cache.reset(ZypmsgMgr::Factory(a.where, 0));
          if (!a.cache) Zypevent::ClearZypevent();  // opened again where it is prepared, and reported there
        }
      } catch (...) {
        a.plain = false;
        a.cache.reset();
        Zypevent::ClearZypevent();
      }
      {
        std::lock_guard<std::mutex> lock(mu);
        opened[i] = 1;
      }
      openBack.notify_all();
    }
  });
  std::size_t nextAsk = 0;
  auto askAhead = [&](std::size_t upTo) {
    for (; nextAsk < modified.size() && nextAsk < upTo; ++nextAsk) {
      const std::uint64_t pos = modified[nextAsk];
      if (!m_store->IsField(pos)) continue;
      std::optional<fs::path> where;
      try {
        QevmsgField node(m_store->Zypos2Object(pos));
        if (KindOf(node) != Kind::None) where = GetItemDiskPath(node);
      } catch (Zypevent* e) {
        e->Cancel(false);  // met again where the set is prepared
      } catch (...) {
      }
      if (!where) continue;
      ahead[nextAsk] = std::make_unique<OpenedAhead>();
      ahead[nextAsk]->where = std::move(*where);
      {
        std::lock_guard<std::mutex> lock(mu);
        toOpen.push_back(nextAsk);
        asked[nextAsk] = 1;
      }
      openWake.notify_one();
    }
  };

  std::size_t inFlight = 0;
  const std::size_t most = std::size_t(threads) * 4;  // prepared caches held in memory at once
  auto collect = [&](bool wait) {
    std::vector<Done> finished;
    {
      std::unique_lock<std::mutex> lock(mu);
      if (wait) back.wait(lock, [&] { return !done.empty(); });
      finished.swap(done);
    }
    for (Done& d : finished) {
      --inFlight;
      // a failed write leaves the set modified: the store's own save writes it again and reports
      if (d.ok) FinishOut(*d.job);
    }
  };
  for (std::size_t at = 0; at < modified.size(); ++at) {
    const std::uint64_t pos = modified[at];
    while (inFlight >= most) collect(true);
    askAhead(at + kAhead);
    if (asked[at]) {
      std::unique_lock<std::mutex> lock(mu);
      openBack.wait(lock, [&] { return opened[at] != 0; });
    }
    std::unique_ptr<OpenedAhead> mine = std::move(ahead[at]);
    auto job = std::make_unique<CacheWrite>();
    try {
      PrepareOut(pos, drop, false, *job, mine.get());
    } catch (Zypevent* e) {
      e->Cancel(false);  // the store's own save meets it again and reports it
      continue;
    } catch (...) {
      continue;
    }
    if (!job->cache) continue;
    {
      std::lock_guard<std::mutex> lock(mu);
      queue.push_back(std::move(job));
      ++inFlight;
    }
    wake.notify_one();
    collect(false);
  }
  while (inFlight) collect(true);
}

namespace {

// Failures of many sets, reported once per cause: a full disk fails every set the same way.
class CauseReport {
 public:
  explicit CauseReport(const wchar_t* module) : m_module(module) {}
  // Takes the event (freed here). Causes are told apart with the path left out, so that one
  // cause reads alike for every set; the report names the files again.
  void Add(Zypevent* e, const std::wstring& name, const std::wstring& path) {
    std::wstring cause = e->GetMessageCount() ? e->GetMessage(0) : e->Format();
    for (std::uint32_t i = 1; i < e->GetMessageCount() && i < 3; ++i) cause += L"\n" + e->GetMessage(i);
    e->Cancel(false);
    Add(cause, name, path);
  }
  void Add(std::wstring cause, const std::wstring& name, const std::wstring& path = {}) {
    if (!path.empty())
      for (std::size_t at = 0; (at = cause.find(path, at)) != std::wstring::npos;) {
        cause.replace(at, path.size(), kFile);
        at += std::wcslen(kFile);
      }
    for (Cause& c : m_causes)
      if (c.text == cause) {
        c.names.push_back(name);
        c.paths.push_back(path);
        return;
      }
    m_causes.push_back(Cause{cause, {name}, {path}});
  }
  ~CauseReport() {
    for (const Cause& c : m_causes) {
      std::wstring list, files;
      for (std::size_t i = 0; i < c.names.size() && i < 10; ++i) list += (i ? L", " : L"") + c.names[i];
      if (c.names.size() > 10) list += L", ...";
      std::wstring text = c.text;
      // the first set's file stands in the cause; the others are listed after it
      for (std::size_t at = 0; (at = text.find(kFile, at)) != std::wstring::npos;) {
        text.replace(at, std::wcslen(kFile), c.paths[0]);
        at += c.paths[0].size();
      }
      for (std::size_t i = 1; i < c.paths.size() && i < 10; ++i)
        if (!c.paths[i].empty()) files += (files.empty() ? L"" : L", ") + c.paths[i];
      Zypevent* e = Error(m_module)->Message(L"%s", text.c_str())
          ->Message(L"%u data set(s) not written: %s", unsigned(c.names.size()), list.c_str());
      if (!files.empty()) e->Message(L"Also: %s%s", files.c_str(), c.paths.size() > 10 ? L", ..." : L"");
      e->Advice(L"They stay modified in memory; the rest of the store is saved")->Cancel(true);
    }
  }

 private:
  // Stands for a set's own file while causes are compared.
  static constexpr const wchar_t* kFile = L"\x01file\x01";
  struct Cause {
    std::wstring text;
    std::vector<std::wstring> names, paths;
  };
  const wchar_t* m_module;
  std::vector<Cause> m_causes;
};

}  // namespace

std::vector<std::uint64_t> QVStoreCore::ModifiedCacheNodes() const {
  std::vector<std::uint64_t> modified;
  if (!m_store) return modified;
  std::vector<QevmsgField> work{QevmsgField(*m_store)};
  while (!work.empty()) {
    QevmsgField n = work.back();
    work.pop_back();
    const std::uint32_t bits = n.HasParent() ? m_store->PageState(n, 0, 0) : 0;
    if (bits & kZypPageCacheFile) {
      if ((bits & kZypPageModified) && KindOf(n) != Kind::None) modified.push_back(n.GetZypos());
      continue;
    }
    QevmsgDesc& d = n.r_Desc();
    for (std::uint32_t i = d.GetCount(); i-- > 0;) work.push_back(d.GetAt(i));
  }
  return modified;
}

std::vector<std::uint64_t> QVStoreCore::WriteLeftCaches() {
  std::vector<std::uint64_t> skipped;
  CauseReport report(L"CWSExplorerView::SaveAttachmentMgr");
  for (std::uint64_t pos : ModifiedCacheNodes()) {
    if (!m_store->IsField(pos)) continue;
    QevmsgField n(m_store->Zypos2Object(pos));
    std::wstring path;
    try {
      if (std::optional<fs::path> p = GetItemDiskPath(n)) path = W(*p);
    } catch (Zypevent* e) {
      e->Cancel(false);
    }
    m_abandon = false;
    try {
      PageDatasetOut(pos, false);
    } catch (Zypevent* e) {
      if (m_abandon) throw;  // Cancel: the whole flush is abandoned, the store's file untouched
      report.Add(e, n.c_name(), path);
    } catch (const std::exception& x) {
      report.Add(plat::from_utf8(x.what()), n.c_name());
    }
    if (m_store->IsField(pos) && (m_store->PageState(n, 0, 0) & kZypPageModified)) skipped.push_back(pos);
  }
  return skipped;
}

int QVStoreCore::PageDatasetSave(const QevmsgObject& top, std::uint32_t bits, bool drop) {
  const wchar_t* module = L"QVStoreView::PageDatasetSave";
  CauseReport report(module);
  auto one = [&](const QevmsgField& n) {
    qvs::UpgradeOHLCvsMarkers(n);
    if (KindOf(n) == Kind::None) return;
    try {
      PageDatasetState(n, bits | kZypPageCacheFile, 0);
      PageDatasetOut(n.GetZypos(), drop);
    } catch (Zypevent* e) {
      std::wstring path;
      try {
        if (std::optional<fs::path> p = GetItemDiskPath(n)) path = W(*p);
      } catch (Zypevent* again) {
        again->Cancel(false);
      }
      report.Add(e, n.c_name(), path);
    }
  };
  try {
    if (!m_store || !top.IsField()) return 0;
    QevmsgField start(top);
    if (!Has(start, L"$Folder") && !Has(start, L"$Root") && start.HasParent()) {
      one(start);
      return 0;
    }
    MakeQVStoreFolder(start);
    ZypmsgRecurs walk(start, false);
    bool descend = true;
    while (walk.Next(descend)) {
      if (Has(walk, L"$Folder") || Has(walk, L"$Root")) {
        MakeQVStoreFolder(walk);
        descend = true;
      } else {
        one(walk);
        descend = false;
      }
    }
  } catch (...) {
    Zypevent_ReportCaught(module);
  }
  return 0;
}

ZypmsgMgr* QVStoreCore::MakeOHLCvZypmsgMgr(const QevmsgObject& parent, const wchar_t* name) {
  return MakeDSetZypmsgMgr(parent, name, false);
}
ZypmsgMgr* QVStoreCore::MakeIndexDSetZypmsgMgr(const QevmsgObject& parent, const wchar_t* name) {
  return MakeDSetZypmsgMgr(parent, name, true);
}

ZypmsgMgr* QVStoreCore::MakeDSetZypmsgMgr(const QevmsgObject& parent, const wchar_t* name, bool index) {
  const wchar_t* module = index ? L"QVStoreView::MakeIndexDSetZypmsgMgr" : L"QVStoreView::MakeOHLCvZypmsgMgr";
  const wchar_t* word = index ? L"IndexDSet" : L"OHLCvs";
  const wchar_t* ext = index ? qvs::kIndexDSetExt : qvs::kOHLCvsExt;
  const wchar_t* marker = index ? L"$IndexDSet" : L"$OHLCvs";
  std::wstring why;
  if (!name || !qvs::IsSafePathName(name, &why)) {
    Error(module)->Message(L"Data set name[%s] cannot name a file: %s", name ? name : L"", why.c_str())->SetLast();
    return nullptr;
  }
  fs::path path;
  try {
    std::optional<fs::path> dir = GetItemDiskPath(parent);
    if (!dir) {
      Error(module)->Message(L"The parent item has no folder on disk")->SetLast();
      return nullptr;
    }
    path = *dir / plat::to_utf8(std::wstring(name) + ext);
    CheckInside(path, module);
    CheckOwnFile(path, 0, module);
  } catch (Zypevent* e) {
    e->SetLast();
    return nullptr;
  }
  // a sibling whose file differs by case only: on a case-blind disk the two are one file, and the
  // question below would offer to delete the sibling's data
  const std::wstring diskName = plat::from_utf8(path.filename().string());
  const std::wstring twin = CaseTwin(parent, diskName, 0);
  if (!twin.empty()) {
    Error(module)->Message(L"Data set name[%s] differs only by case from %s beside it", name, twin.c_str())
        ->Message(L"%s", W(path).c_str())
        ->Advice(L"Choose a name that differs by more than case")
        ->SetLast();
    return nullptr;
  }
  path = OnDisk(path);
  std::error_code ec;
  std::wstring reason;
  const Probe probe = ProbeCache(path, reason);
  if (probe == Probe::Unreadable) {
    Error(module)->Message(L"Cannot open %s: %s", W(path).c_str(), reason.c_str())
        ->Advice(L"The file is kept as it is")
        ->SetLast();
    return nullptr;
  }
  if (probe == Probe::Readable) {
    std::unique_ptr<ZypmsgMgr> old(ZypmsgMgr::Factory(path, 0));
    const bool valid = old && ZypmsgMgr_IsValid(path);
    Zypevent::ClearZypevent();
    std::wstring text;
    AskButtons buttons = AskButtons::OKCancel;
    if (!valid) {
      text = plat::wformat(L"Nominated *%s file already exists with either\ncorrupted or incompatible '%s' file "
                           L"contents\nDelete this file, create new equivalent and continue?",
                           ext, word);
    } else if (old->r_Attr().Exists(marker)) {
      text = plat::wformat(L"Nominated *%s file already exists and\nappears to contain '%s' file contents\nDelete "
                           L"existing file, create new equivalent and continue",
                           ext, word);
      buttons = AskButtons::YesNoCancel;
    } else {
      text = plat::wformat(L"Nominated *%s file already exists but does\nnot appear to contain '%s' file "
                           L"contents\nDelete this file, create new equivalent and continue",
                           ext, word);
    }
    AskAnswer a = m_asker.Ask(W(path), text, buttons, AskIcon::Question);
    if (a == AskAnswer::Cancel) return nullptr;
    if (a == AskAnswer::No) return old.release();
    old.reset();
    if (!fs::remove(path, ec) || ec) {
      Zypevent* e = Error(module)->Message(L"%s file deletion failed", word)->Message(L"%s", W(path).c_str());
      qvs::WithErrno(e, ec ? ec.value() : ENOENT)->Throw();
    }
  }
  ZypmsgMgr* made = ZypmsgMgr::Factory(path, 2, 2048, 0);
  if (!made) return nullptr;
  made->ClearPaging();
  made->c_name(name, 0);
  made->r_Attr().DeclareItem(marker);
  return made;
}
