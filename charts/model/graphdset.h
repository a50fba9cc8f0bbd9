// GraphDSet, the record of one bar from which the price record and the item record of every
// series derive, and GraphDSetList, the owning record list that data sets and series keep and
// cursors walk. A list position is null before the start, PosPastEnd() past the end, otherwise
// the place of one record; positions stay valid while records are only appended.
//
// Threads: user-interface thread only.
#pragma once
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "uihelpers/coletime.h"

// A place in a list; null for none.
struct ZypListPosition__;
using POSITION = ZypListPosition__*;

// The position past the last record.
inline POSITION PosPastEnd() { return reinterpret_cast<POSITION>(~std::uintptr_t(0)); }

// Letter of a stored bar to its period unit: D 5, W 4, M 3, Q 2, Y 1, anything else 0.
constexpr int PUnitsFromLetter(wchar_t letter) {
  switch (letter) {
    case L'D': return PU_DAILY;
    case L'W': return PU_WEEKLY;
    case L'M': return PU_MONTHLY;
    case L'Q': return PU_QUARTERLY;
    case L'Y': return PU_YEARLY;
    default: return 0;
  }
}

// The value of an item that has none.
constexpr double GDSET_MISSING = -DBL_MAX;

class GraphDSet {
 public:
  GraphDSet() = default;
  virtual ~GraphDSet() = default;

  double x = 0.0;            // position on the date axis
  std::int32_t xDevice = 0;  // pixel column the item was last drawn at
  double value = GDSET_MISSING;
  std::uint8_t nPUnits = 0;  // EPUnits
  double date = 0.0;
  double open = 0.0;
  double close = 0.0;
  double high = 0.0;
  double low = 0.0;
  double volume = 0.0;
  std::uint32_t index = 0;  // place in its list when appended
};

// A block of memory from the pool that record lists (and the values of their records) are made
// in; given back to the pool when dropped. The pool keeps given blocks for the next owner: a
// scanner fills and drops the series of one stock after another, and memory handed back to the
// system costs a page fault per 4 KB when it comes back.
class RecordBlock {
 public:
  static constexpr std::size_t kBytes = 64 * 1024;
  RecordBlock();
  ~RecordBlock();
  RecordBlock(RecordBlock&& other) noexcept : m_memory(other.m_memory) { other.m_memory = nullptr; }
  RecordBlock& operator=(RecordBlock&& other) noexcept;
  RecordBlock(const RecordBlock&) = delete;
  RecordBlock& operator=(const RecordBlock&) = delete;
  std::byte* get() const { return m_memory; }

 private:
  std::byte* m_memory;
};

class GraphDSetList {
 public:
  GraphDSetList() = default;
  virtual ~GraphDSetList() { DestroyPlaced(); }
  GraphDSetList(const GraphDSetList&) = delete;
  GraphDSetList& operator=(const GraphDSetList&) = delete;

  std::size_t GetCount() const { return m_items.size(); }
  bool IsEmpty() const { return m_items.empty(); }
  POSITION GetHeadPosition() const { return m_items.empty() ? nullptr : ToPos(0); }
  POSITION GetTailPosition() const { return m_items.empty() ? nullptr : ToPos(m_items.size() - 1); }
  // The first and last record; an empty list raises std::invalid_argument.
  GraphDSet* GetHead() const {
    if (m_items.empty()) throw std::invalid_argument("GraphDSetList::GetHead on an empty list");
    return m_items.front();
  }
  GraphDSet* GetTail() const {
    if (m_items.empty()) throw std::invalid_argument("GraphDSetList::GetTail on an empty list");
    return m_items.back();
  }
  // The record at a position (a node); the position moves to the next (previous) one, null at
  // the end.
  GraphDSet* GetNext(POSITION& pos) const {
    const std::size_t i = ToIndex(pos);
    pos = i + 1 < m_items.size() ? ToPos(i + 1) : nullptr;
    return m_items[i];
  }
  GraphDSet* GetPrev(POSITION& pos) const {
    const std::size_t i = ToIndex(pos);
    pos = i > 0 ? ToPos(i - 1) : nullptr;
    return m_items[i];
  }
  GraphDSet* GetAt(POSITION pos) const { return m_items[ToIndex(pos)]; }
  // Positions next to a node, without reading a record.
  POSITION NextPos(POSITION pos) const {
    const std::size_t i = ToIndex(pos);
    return i + 1 < m_items.size() ? ToPos(i + 1) : nullptr;
  }
  POSITION PrevPos(POSITION pos) const {
    const std::size_t i = ToIndex(pos);
    return i > 0 ? ToPos(i - 1) : nullptr;
  }
  // True for a position that names a record of this list.
  bool IsNode(POSITION pos) const { return pos && pos != PosPastEnd() && ToIndex(pos) < m_items.size(); }
  bool IsHead(POSITION pos) const { return pos && pos == GetHeadPosition(); }
  bool IsTail(POSITION pos) const { return pos && pos == GetTailPosition(); }
  GraphDSet* operator[](std::size_t i) const { return m_items[i]; }

  // What a copy of the records' dates and values is checked against: equal stamps mean the same
  // list with the same records, dated and valued alike. Appending and removing change it;
  // whoever changes dates or values in place (a recalculation, an edit) calls MarkChanged, with
  // the first place it wrote when it knows it. Lists draw their ids from one counter, so a list
  // made where an old one was never passes for it.
  struct Stamp {
    std::uint64_t list = 0, changes = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp ChangeStamp() const { return {m_id, m_changes}; }
  void MarkChanged(std::size_t from = 0) { NoteChange(std::min(from, m_items.size())); }
  // The first place whose record may differ from what it was under `since`: records before it
  // are the same ones, unchanged (GetCount() when nothing changed; 0 for another list's stamp).
  // A copy then reads only the records from there on.
  std::size_t ChangedFrom(const Stamp& since) const;

  // Appends a record the list then owns.
  POSITION AddTail(std::unique_ptr<GraphDSet> rec) {
    NoteChange(m_items.size());
    m_items.push_back(rec.get());
    m_owned.push_back(std::move(rec));
    return ToPos(m_items.size() - 1);
  }
  // A new default record of type T at the end of the list, which owns it. Records are made in
  // blocks of the list, not one heap object each: a series of decades of bars is filled, walked
  // and dropped at a fraction of the cost.
  template <class T>
  T* Emplace() {
    static_assert(std::is_base_of_v<GraphDSet, T>, "list records derive from GraphDSet");
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks are of plain new alignment");
    static_assert(sizeof(T) <= RecordBlock::kBytes);
    constexpr auto base = [](void* p) -> GraphDSet* { return static_cast<T*>(p); };
    if (m_placed.empty() || (m_placed.back().used + 1) * sizeof(T) > RecordBlock::kBytes ||
        m_placed.back().stride != sizeof(T) || m_placed.back().base != +base)
      m_placed.push_back(PlacedBlock{RecordBlock(), sizeof(T), 0, +base});
    PlacedBlock& b = m_placed.back();
    NoteChange(m_items.size());
    m_items.push_back(nullptr);  // room first: a record is never made that the list cannot hold
    T* rec = nullptr;
    try {
      // default-initialised: record members all carry initialisers, and T() would zero-fill the
      // whole record before them (a second pass over every record a series is filled with)
      rec = new (b.memory.get() + b.used * sizeof(T)) T;
    } catch (...) {
      m_items.pop_back();
      throw;
    }
    ++b.used;
    m_items.back() = rec;
    return rec;
  }
  // Deletes every record.
  virtual void RemoveAll() {
    NoteChange(0);
    m_items.clear();
    m_owned.clear();
    DestroyPlaced();
  }
  void Reserve(std::size_t n) { m_items.reserve(n); }

  static POSITION ToPos(std::size_t i) { return reinterpret_cast<POSITION>(i + 1); }
  static std::size_t ToIndex(POSITION pos) { return reinterpret_cast<std::uintptr_t>(pos) - 1; }

 protected:
  std::vector<GraphDSet*> m_items;  // in list order
  std::vector<std::unique_ptr<GraphDSet>> m_owned;

 private:
  // Records of one size made in place; destroyed through their virtual destructor.
  struct PlacedBlock {
    RecordBlock memory;
    std::size_t stride = 0, used = 0;
    GraphDSet* (*base)(void*) = nullptr;
  };
  void DestroyPlaced() {
    for (PlacedBlock& b : m_placed)
      for (std::size_t i = 0; i < b.used; ++i) b.base(b.memory.get() + i * b.stride)->~GraphDSet();
    m_placed.clear();
  }
  std::vector<PlacedBlock> m_placed;
  static std::uint64_t NewListId() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  // Counts a change whose first place written is `from`.
  void NoteChange(std::size_t from);
  std::uint64_t m_id = NewListId();
  std::uint64_t m_changes = 0;
  // Changes by number: entry i stands for the changes after entry i - 1's `upTo` up to its own,
  // and none of them wrote before its `from`; both rise along the entries, so the first entry
  // past a stamp gives the first place changed since. When full, the two oldest become one
  // (their lower place, which only makes an old stamp read more than it must). The entries are
  // a ring from m_runHead: a list filled by appends merges its oldest two at every append, which
  // must not move the others.
  struct ChangeRun {
    std::uint64_t upTo;
    std::size_t from;
  };
  static constexpr std::size_t kRuns = 8;
  static_assert((kRuns & (kRuns - 1)) == 0, "the ring wraps by mask");
  ChangeRun& Run(std::size_t i) { return m_runs[(m_runHead + i) & (kRuns - 1)]; }
  const ChangeRun& Run(std::size_t i) const { return m_runs[(m_runHead + i) & (kRuns - 1)]; }
  ChangeRun m_runs[kRuns] = {};
  std::size_t m_runHead = 0;
  std::size_t m_runCount = 0;
};

// A list whose records are all of one kind.
template <class T>
class TGraphDSetList : public GraphDSetList {
 public:
  T* GetHead() const { return static_cast<T*>(GraphDSetList::GetHead()); }
  T* GetTail() const { return static_cast<T*>(GraphDSetList::GetTail()); }
  T* GetNext(POSITION& pos) const { return static_cast<T*>(GraphDSetList::GetNext(pos)); }
  T* GetPrev(POSITION& pos) const { return static_cast<T*>(GraphDSetList::GetPrev(pos)); }
  T* GetAt(POSITION pos) const { return static_cast<T*>(GraphDSetList::GetAt(pos)); }
  T* operator[](std::size_t i) const { return static_cast<T*>(GraphDSetList::operator[](i)); }
  POSITION AddTail(std::unique_ptr<T> rec) { return GraphDSetList::AddTail(std::move(rec)); }
  // A new default record at the end of the list.
  T* Append() { return Emplace<T>(); }
};

// The unit searches and steps every walk of a record list uses (data sets and cursors).
//
// From the record at a node, the record of the requested unit that belongs to it: the record
// itself when of that unit; from a coarser record forward, from a finer one backward, giving up
// where the units show that another period began. On success the position moves there; on
// failure null, position unchanged.
GraphDSet* GraphDSet_AtPosPUnits(const GraphDSetList& list, POSITION& pos, int unit);
// Steps over `steps` records of the unit (negative: backward). From null a forward walk starts
// at the first record (which counts when of the unit), from PosPastEnd() a backward walk at the
// last. Running off an end leaves the position null (backward) or PosPastEnd() (forward) and
// gives null. Zero steps give the record at the position, null off the list.
GraphDSet* GraphDSet_StepPos(const GraphDSetList& list, POSITION& pos, int unit, int steps);
// The same steps taken record by record from the start (GraphDSet_StepPos goes on from where the
// last step from the same start ended).
GraphDSet* GraphDSet_WalkPos(const GraphDSetList& list, POSITION& pos, int unit, int steps);
// The replay step of scripts over a list, with the position and record a walker keeps: unit 0
// clears both; from the first record a backward step leaves the list (null); a forward step from
// the last record goes past the end and holds nothing; a backward step from the last record
// reaches the previous record of the unit; from past the end it reaches the last one. 1 when a
// record of the unit is held afterwards.
int GraphDSet_ReplayStep(const GraphDSetList& list, POSITION& pos, GraphDSet*& rec, int unit, int steps);
