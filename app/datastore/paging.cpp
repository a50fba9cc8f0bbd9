// Paging of data sets and sets between the store and their cache files.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/datastore/merge.h"
#include "app/datastore/qvstore.h"
#include "app/datastore/raise.h"
#include "datastore/TavrinDStore.h"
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
  CheckInside(*where, module);
  const fs::path path = qvs::MatchOnDisk(m_dir, *where);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    // made by an import before any save: what it holds is all there is, and the next save
    // writes it
    if (kind != Kind::Set) dstore::DropFillOnlyMasks(node);
    PageDatasetState(node, kZypPageModified | kZypPageLoaded, kZypPagedOut);
    return 1;
  }
  std::unique_ptr<ZypmsgMgr> cache(ZypmsgMgr::Factory(path, 0));
  if (!cache) {
    PageDatasetState(node, kZypPageModified, kZypPageLoaded);
    Zypevent* e = qvs::Pending(module);
    for (const wchar_t* a : kCorruptAdvice) e->Advice(L"%s", a);
    e->Throw();
  }
  cache->ClearPaging();
  cache->r_Desc().SetPermissions(4, 0);
  QevmsgField content(*cache);
  if (node.r_Desc().GetCount()) MergeInto(content, node, kind);  // edits made while paged out win
  PageDatasetState(node, 0, kZypPageLoaded | kZypPagedOut);
  EmptyContentOf(node);
  node.r_Desc() += cache->r_Desc();
  node.r_Desc().SetPermissions(4, 0);
  PageDatasetState(node, kZypPageLoaded, kZypPagedOut);
  return 0;
}

void QVStoreCore::EmptyContentOf(QevmsgField& node) { node.r_Desc().Truncate(0); }

int QVStoreCore::PageDatasetOut(std::uint64_t pos, bool drop) {
  CacheWrite job;
  const int answer = PrepareOut(pos, drop, true, job);
  if (!job.cache) return answer;
  if (!job.cache->Save()) qvs::Pending(L"QVStoreView::PageDatasetOut")->Throw();
  job.cache.reset();
  FinishOut(job);
  return 0;
}

int QVStoreCore::PrepareOut(std::uint64_t pos, bool drop, bool ask, CacheWrite& job) {
  const wchar_t* module = L"QVStoreView::PageDatasetOut";
  if (!m_store || !m_store->IsField(pos)) return 1;
  QevmsgField node(m_store->Zypos2Object(pos));
  std::uint32_t bits = PageDatasetState(node, 0, 0);
  if (!(bits & kZypPageModified) && drop && node.r_Desc().GetCount() && KindOf(node) != Kind::None) {
    // content that no cache file holds (a store saved before its sets had caches): dropping it
    // unwritten would lose it
    std::optional<fs::path> where = GetItemDiskPath(node);
    std::error_code ec;
    if (where && !fs::exists(qvs::MatchOnDisk(m_dir, *where), ec))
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
  CheckInside(*where, module);
  const fs::path path = qvs::MatchOnDisk(m_dir, *where);
  std::unique_ptr<ZypmsgMgr> cache;
  std::error_code ec;
  if (fs::exists(path, ec)) {
    cache.reset(ZypmsgMgr::Factory(path, 0));
    if (!cache) {
      Zypevent::ClearZypevent();
      if (!ask) return -1;
      AskAnswer a = m_asker.Ask(W(path),
                                L"Cached Dataset has found to be corrupted\nOverwrite corrupted file(Yes), Skip file "
                                L"flush(No)or Abandon flush sequence (Cancel)",
                                AskButtons::YesNoCancel, AskIcon::Question);
      if (a == AskAnswer::Cancel) qvs::Pending(module)->Throw();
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
    cache.reset(ZypmsgMgr::Factory(path, 2, 2048, 0));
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
    cache->r_Attr().CopyFrom(node.r_Attr());
  }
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
  }
}

void QVStoreCore::WriteModifiedCaches() {
  if (!m_store) return;
  std::vector<std::uint64_t> modified;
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
  for (std::uint64_t pos : modified) {
    while (inFlight >= most) collect(true);
    auto job = std::make_unique<CacheWrite>();
    try {
      PrepareOut(pos, false, false, *job);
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

int QVStoreCore::PageDatasetSave(const QevmsgObject& top, std::uint32_t bits, bool drop) {
  const wchar_t* module = L"QVStoreView::PageDatasetSave";
  auto one = [&](const QevmsgField& n) {
    qvs::UpgradeOHLCvsMarkers(n);
    if (KindOf(n) == Kind::None) return;
    try {
      PageDatasetState(n, bits | kZypPageCacheFile, 0);
      PageDatasetOut(n.GetZypos(), drop);
    } catch (Zypevent* e) {
      e->Cancel();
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
  } catch (Zypevent* e) {
    e->SetLast();
    return nullptr;
  }
  path = qvs::MatchOnDisk(m_dir, path);
  std::error_code ec;
  if (fs::exists(path, ec)) {
    std::unique_ptr<ZypmsgMgr> old(ZypmsgMgr::Factory(path, 0));
    const bool valid = old && ZypmsgMgr_IsValid(path);
    Zypevent::ClearZypevent();
    std::wstring text;
    AskButtons buttons = AskButtons::OKCancel;
    if (!valid) {
      text = plat::wformat(L"Nominated *%s file already exists with either\ncorrupted or incomplatible '%s' file "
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
