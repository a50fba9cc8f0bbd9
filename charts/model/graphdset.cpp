#include "charts/model/graphdset.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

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
#if !defined(VANTELO_ADDRESS_CHECKED) && !defined(VANTELO_THREAD_CHECKED)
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
  while (m_runCount > 0 && Run(m_runCount - 1).from >= from) --m_runCount;
  if (m_runCount == kRuns) {
    Run(1).from = Run(0).from;
    m_runHead = (m_runHead + 1) & (kRuns - 1);
    --m_runCount;
  }
  Run(m_runCount++) = {m_changes, from};
}

std::size_t GraphDSetList::ChangedFrom(const Stamp& since) const {
  if (since.list != m_id || since.changes > m_changes) return 0;
  for (std::size_t i = 0; i < m_runCount; ++i)
    if (Run(i).upTo > since.changes) return std::min(Run(i).from, m_items.size());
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

namespace {

// The last step taken on this thread, so that a step from the same start in the same direction
// that goes further goes on from where the last one ended: a script reads offset after offset
// from one cursor, and walking from the cursor each time costs more the further it reaches. The
// list's change stamp, which neither another list nor a later state of the same list shares,
// says that the positions still name the same records.
struct LastStep {
  GraphDSetList::Stamp stamp;
  int unit = -1;
  POSITION from = nullptr;
  int steps = 0;
  POSITION to = nullptr;
};
thread_local LastStep t_last;

}  // namespace

GraphDSet* GraphDSet_StepPos(const GraphDSetList& list, POSITION& pos, int unit, int steps) {
  if (steps == 0) return GraphDSet_WalkPos(list, pos, unit, steps);
  LastStep& last = t_last;
  const GraphDSetList::Stamp stamp = list.ChangeStamp();
  POSITION p;
  GraphDSet* rec;
  if (last.unit == unit && last.stamp == stamp && last.from == pos && (last.steps > 0) == (steps > 0) &&
      (steps > 0 ? steps >= last.steps : steps <= last.steps) && list.IsNode(last.to)) {
    // the rest of the way from the last step's record (of the unit): the same record as the whole
    // way from the start
    p = last.to;
    rec = GraphDSet_WalkPos(list, p, unit, steps - last.steps);
  } else {
    p = pos;
    rec = GraphDSet_WalkPos(list, p, unit, steps);
  }
  last = LastStep{stamp, unit, pos, steps, p};
  pos = p;
  return rec;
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
