#include "charts/model/graphdset.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// Kept up to a bound. Sanitizer builds, which must see every block, keep none.
class RecordBlocks {
 public:
  RecordBlocks() { m_kept.reserve(kMaxKept); }  // giving back never allocates
  static RecordBlocks& Instance() {
    static RecordBlocks* pool = new RecordBlocks;  // never destroyed: blocks may outlive statics
    return *pool;
  }
  std::byte* Take() {
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      if (!m_kept.empty()) {
        std::byte* b = m_kept.back();
        m_kept.pop_back();
        return b;
      }
    }
    return new std::byte[RecordBlock::kBytes];
  }
  void Give(std::byte* block) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      if (m_kept.size() < kMaxKept) {
        m_kept.push_back(block);
        return;
      }
    }
#endif
    delete[] block;
  }

 private:
  static constexpr std::size_t kMaxKept = (std::size_t(64) << 20) / RecordBlock::kBytes;
  std::mutex m_mutex;
  std::vector<std::byte*> m_kept;
};

}  // namespace

void GraphDSetList::NoteChange(std::size_t from) {
  ++m_changes;
  // Runs that wrote no lower than this change are folded into it.
  while (m_runCount > 0 && m_runs[m_runCount - 1].from >= from) --m_runCount;
  if (m_runCount == kRuns) {
    m_runs[1].from = m_runs[0].from;
    std::copy(m_runs + 1, m_runs + kRuns, m_runs);
    --m_runCount;
  }
  m_runs[m_runCount++] = {m_changes, from};
}

std::size_t GraphDSetList::ChangedFrom(const Stamp& since) const {
  if (since.list != m_id || since.changes > m_changes) return 0;
  for (std::size_t i = 0; i < m_runCount; ++i)
    if (m_runs[i].upTo > since.changes) return std::min(m_runs[i].from, m_items.size());
  return m_items.size();
}

RecordBlock::RecordBlock() : m_memory(RecordBlocks::Instance().Take()) {}

RecordBlock::~RecordBlock() {
  if (m_memory) RecordBlocks::Instance().Give(m_memory);
}

RecordBlock& RecordBlock::operator=(RecordBlock&& other) noexcept {
  if (this != &other) {
    if (m_memory) RecordBlocks::Instance().Give(m_memory);
    m_memory = other.m_memory;
    other.m_memory = nullptr;
  }
  return *this;
}

GraphDSet* GraphDSet_AtPosPUnits(const GraphDSetList& list, POSITION& pos, int unit) {
  if (!list.IsNode(pos)) return nullptr;
  GraphDSet* r = list.GetAt(pos);
  if (r->nPUnits == unit) return r;
  if (r->nPUnits < unit) {
    // Coarser: forward, until a finer record shows that the next period began (a weekly record
    // may be followed by the daily records of its week).
    const GraphDSet* prev = r;
    for (POSITION p = pos; p; p = list.NextPos(p)) {
      GraphDSet* rec = list.GetAt(p);
      if (rec->nPUnits == unit) {
        pos = p;
        return rec;
      }
      if (prev->nPUnits > rec->nPUnits && prev->nPUnits != PU_WEEKLY) return nullptr;
      prev = rec;
      if (rec->nPUnits > unit) return nullptr;
    }
    return nullptr;
  }
  // Finer: backward, until a record follows a finer one.
  const GraphDSet* prev = r;
  for (POSITION p = pos; p; p = list.PrevPos(p)) {
    GraphDSet* rec = list.GetAt(p);
    if (rec->nPUnits == unit) {
      pos = p;
      return rec;
    }
    if (prev->nPUnits > rec->nPUnits) return nullptr;
    prev = rec;
    if (rec->nPUnits < unit) return nullptr;
  }
  return nullptr;
}

int GraphDSetList::WorkOutSoleUnit() const {
  if (m_items.empty()) return -1;
  const int unit = m_items.front()->nPUnits;
  for (const GraphDSet* rec : m_items)
    if (rec->nPUnits != unit) return -1;
  return unit;
}

namespace {

// The places of a unit's records in a list, in list order, for the last few lists stepped over (a
// script reads the same series again and again): kept by the list's change stamp, which neither
// another list nor a later state of the same list shares.
const std::vector<std::uint32_t>& UnitPlaces(const GraphDSetList& list, int unit) {
  struct Memo {
    GraphDSetList::Stamp stamp;
    int unit = -1;
    std::vector<std::uint32_t> places;
  };
  constexpr unsigned kMemos = 4;
  thread_local Memo memos[kMemos];
  thread_local unsigned next = 0;
  const GraphDSetList::Stamp stamp = list.ChangeStamp();
  for (Memo& m : memos)
    if (m.unit == unit && m.stamp == stamp) return m.places;
  Memo& m = memos[next++ % kMemos];
  m.stamp = stamp;
  m.unit = unit;
  m.places.clear();
  for (std::size_t i = 0; i < list.GetCount(); ++i)
    if (list[i]->nPUnits == unit) m.places.push_back(static_cast<std::uint32_t>(i));
  return m.places;
}

}  // namespace

GraphDSet* GraphDSet_StepPos(const GraphDSetList& list, POSITION& pos, int unit, int steps) {
  if (steps == 0 || unit < 0 || list.GetCount() > UINT32_MAX) return GraphDSet_WalkPos(list, pos, unit, steps);
  // Steps by index over the places of the unit's records (every place on a list of one unit):
  // from null the first of them is one step on, from PosPastEnd() the last one is one step back.
  const long long n = static_cast<long long>(list.GetCount());
  long long from;
  if (!pos)
    from = -1;
  else if (pos == PosPastEnd())
    from = n;
  else if (list.IsNode(pos))
    from = static_cast<long long>(GraphDSetList::ToIndex(pos));
  else
    return GraphDSet_WalkPos(list, pos, unit, steps);
  if (steps > 0 ? pos == PosPastEnd() : !pos) return nullptr;
  const bool every = list.SoleUnit() == unit;
  const std::vector<std::uint32_t>* places = every ? nullptr : &UnitPlaces(list, unit);
  const long long count = every ? n : static_cast<long long>(places->size());
  // how many of the places lie before the start (forward: at it or before)
  long long before;
  if (every)
    before = steps > 0 ? from + 1 : from;
  else if (steps > 0)
    before = std::upper_bound(places->begin(), places->end(), from,
                              [](long long v, std::uint32_t at) { return v < static_cast<long long>(at); }) -
             places->begin();
  else
    before = std::lower_bound(places->begin(), places->end(), from,
                              [](std::uint32_t at, long long v) { return static_cast<long long>(at) < v; }) -
             places->begin();
  const long long k = steps > 0 ? before + steps - 1 : before + steps;
  if (k < 0) {
    pos = nullptr;
    return nullptr;
  }
  if (k >= count) {
    pos = PosPastEnd();
    return nullptr;
  }
  const std::size_t i = every ? static_cast<std::size_t>(k) : (*places)[static_cast<std::size_t>(k)];
  pos = GraphDSetList::ToPos(i);
  return list[i];
}

GraphDSet* GraphDSet_WalkPos(const GraphDSetList& list, POSITION& pos, int unit, int steps) {
  if (steps == 0) return list.IsNode(pos) ? list.GetAt(pos) : nullptr;
  long long count = 0;
  const long long want = steps > 0 ? steps : -static_cast<long long>(steps);
  if (steps > 0) {
    if (pos == PosPastEnd()) return nullptr;
    POSITION p = pos;
    if (!p) {
      p = list.GetHeadPosition();
      if (p && list.GetAt(p)->nPUnits == unit && ++count == want) {
        pos = p;
        return list.GetAt(p);
      }
    }
    for (p = p ? list.NextPos(p) : nullptr; p; p = list.NextPos(p)) {
      GraphDSet* rec = list.GetAt(p);
      if (rec->nPUnits == unit && ++count == want) {
        pos = p;
        return rec;
      }
    }
    pos = PosPastEnd();
    return nullptr;
  }
  if (!pos) return nullptr;
  POSITION p = pos;
  if (p == PosPastEnd()) {
    p = list.GetTailPosition();
    if (p && list.GetAt(p)->nPUnits == unit && ++count == want) {
      pos = p;
      return list.GetAt(p);
    }
  }
  for (p = p ? list.PrevPos(p) : nullptr; p; p = list.PrevPos(p)) {
    GraphDSet* rec = list.GetAt(p);
    if (rec->nPUnits == unit && ++count == want) {
      pos = p;
      return rec;
    }
  }
  pos = nullptr;
  return nullptr;
}

int GraphDSet_ReplayStep(const GraphDSetList& list, POSITION& pos, GraphDSet*& rec, int unit, int steps) {
  if (unit == 0) {
    pos = nullptr;
    rec = nullptr;
    return 0;
  }
  if (steps < 0 && list.IsHead(pos)) {
    pos = nullptr;
    rec = nullptr;
  }
  if (!pos && steps < 0) return 0;
  if (steps > 0 && list.IsTail(pos)) {
    pos = PosPastEnd();
    rec = nullptr;
    return 0;
  }
  if (pos == PosPastEnd() && steps > 0) return 0;
  GraphDSet* r = GraphDSet_StepPos(list, pos, unit, steps);
  if (r && r->nPUnits != unit) r = GraphDSet_AtPosPUnits(list, pos, unit);
  rec = r;
  return rec ? 1 : 0;
}
