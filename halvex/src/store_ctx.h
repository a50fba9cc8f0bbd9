// Internal state of a store: position index, sections, triggers, paging.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "halvex/store.h"
#include "halvex/src/node.h"

namespace hvx {

// Where the descendants of a lazy node are kept.
struct Section {
  std::uint64_t offset = 0;  // in the open file (file source)
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint32_t count = 0;   // records
  std::uint32_t children = 0;  // direct descendants of the owner
  std::uint64_t minPos = 0, maxPos = 0;
  std::uint64_t parent = 0;  // owner of the section it nests in (the root's for a top one)
  bool inMemory = false;     // paged out by the store itself
  std::string bytes;         // memory source
  // owners of the sections inside this one: a run of the index's list (SectionIndex::Nested)
  std::uint32_t nestedAt = 0, nestedCount = 0;
  std::uint32_t tableAt = ~0u;  // its entry in the table of the file it was read from or saved as
  std::uint32_t mark = 0;       // scratch of a single pass over the index
};

// Owner position -> section, for a store whose file lists every section in its table: a save
// walks and rebuilds the index whole, so it is flat (sections one after the other, found through
// an open-addressed table of their indexes, the nested owners of all in one list) and keeps its
// storage between rebuilds. A cache opened, changed and saved at each walk reads hundreds of
// entries; a node and two lists an entry cost more than what the walk writes.
class SectionIndex {
 public:
  using value_type = std::pair<std::uint64_t, Section>;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  SectionIndex() = default;
  SectionIndex(const SectionIndex&) = delete;
  SectionIndex& operator=(const SectionIndex&) = delete;

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  iterator begin() { return m_items.data(); }
  iterator end() { return m_items.data() + m_size; }
  const_iterator begin() const { return m_items.data(); }
  const_iterator end() const { return m_items.data() + m_size; }

  iterator find(std::uint64_t owner) {
    const std::size_t s = Slot(owner);
    return s == kNone ? end() : begin() + (m_slots[s] - 1);
  }
  const_iterator find(std::uint64_t owner) const { return const_cast<SectionIndex*>(this)->find(owner); }
  bool contains(std::uint64_t owner) const { return Slot(owner) != kNone; }
  // The section of owner, made empty when the index had none (second: true).
  std::pair<iterator, bool> try_emplace(std::uint64_t owner) {
    if (iterator it = find(owner); it != end()) return {it, false};
    if ((m_size + 1) * 2 > m_slots.size()) Rehash(std::max<std::size_t>(16, m_slots.size() * 2));
    if (m_size == m_items.size()) m_items.emplace_back();
    value_type& v = m_items[m_size];
    v.first = owner;
    Reset(v.second);
    std::size_t i = Home(owner);
    while (m_slots[i]) i = (i + 1) & (m_slots.size() - 1);
    m_slots[i] = static_cast<std::uint32_t>(++m_size);
    return {&v, true};
  }
  Section& operator[](std::uint64_t owner) { return try_emplace(owner).first->second; }
  void erase(std::uint64_t owner) {
    if (iterator it = find(owner); it != end()) erase(it);
  }
  // The last section takes the place of the one erased: iterators past it are no longer valid.
  void erase(iterator it) {
    const std::size_t at = static_cast<std::size_t>(it - begin());
    Unslot(Slot(it->first));
    const std::size_t last = m_size - 1;
    if (at != last) {
      std::swap(m_items[at], m_items[last]);
      m_slots[Slot(m_items[at].first, last + 1)] = static_cast<std::uint32_t>(at + 1);
    }
    Release(m_items[last].second);
    --m_size;
  }
  // Room for n sections without growing the storage or the slots.
  void reserve(std::size_t n) {
    if (m_items.size() < n) m_items.reserve(n);
    if (n * 2 > m_slots.size()) Rehash(std::bit_ceil(std::max<std::size_t>(16, n * 2)));
  }
  // Empties the index, keeping its storage.
  void clear() {
    for (std::size_t i = 0; i < m_size; ++i) Release(m_items[i].second);
    std::fill(m_slots.begin(), m_slots.end(), 0u);
    m_size = 0;
    m_nested.clear();
  }
  std::pair<const std::uint64_t*, std::size_t> Nested(const Section& s) const {
    return {m_nested.data() + s.nestedAt, s.nestedCount};
  }
  // Replaces the section's list: in its place when no longer than the one it had, so that a
  // section paged out again and again between saves does not grow the index's storage.
  void SetNested(Section& s, const std::vector<std::uint64_t>& owners) {
    if (owners.size() > s.nestedCount) {
      s.nestedAt = static_cast<std::uint32_t>(m_nested.size());
      m_nested.resize(m_nested.size() + owners.size());
    }
    std::copy(owners.begin(), owners.end(), m_nested.begin() + s.nestedAt);
    s.nestedCount = static_cast<std::uint32_t>(owners.size());
  }
  // Lists each section's nested owners in the order of `owners` (a table's, whose sections are
  // all in the index by now): a section's parent must be in the index or be `top`. False when a
  // parent is missing or a section nests in itself.
  template <typename OwnerParent>
  bool LinkNested(std::size_t count, std::uint64_t top, OwnerParent at) {
    m_nested.clear();
    for (std::size_t i = 0; i < m_size; ++i) m_items[i].second.nestedCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const auto [owner, parent] = at(i);
      if (parent == top) continue;
      iterator p = find(parent);
      if (p == end() || parent == owner) {
        for (std::size_t k = 0; k < m_size; ++k) m_items[k].second.nestedCount = 0;
        return false;
      }
      ++p->second.nestedCount;
    }
    std::uint32_t run = 0;
    for (std::size_t i = 0; i < m_size; ++i) {
      Section& s = m_items[i].second;
      s.nestedAt = run;
      run += s.nestedCount;
      s.nestedCount = 0;
    }
    m_nested.resize(run);
    for (std::size_t i = 0; i < count; ++i) {
      const auto [owner, parent] = at(i);
      if (parent == top) continue;
      Section& p = find(parent)->second;
      m_nested[p.nestedAt + p.nestedCount++] = owner;
    }
    return true;
  }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t Home(std::uint64_t owner) const {
    return static_cast<std::size_t>((owner * 0x9E3779B97F4A7C15ull) >> 32) & (m_slots.size() - 1);
  }
  // The slot of owner (of the section at index `item` - 1 when given), or kNone.
  std::size_t Slot(std::uint64_t owner, std::size_t item = 0) const {
    if (m_slots.empty()) return kNone;
    for (std::size_t i = Home(owner);; i = (i + 1) & (m_slots.size() - 1)) {
      const std::uint32_t v = m_slots[i];
      if (!v) return kNone;
      if (item ? v == item : m_items[v - 1].first == owner) return i;
    }
  }
  // Backward-shift deletion: no tombstones.
  void Unslot(std::size_t i) {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t hole = i;
    for (std::size_t j = (i + 1) & mask; m_slots[j]; j = (j + 1) & mask) {
      const std::size_t home = Home(m_items[m_slots[j] - 1].first);
      const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (!between) {
        m_slots[hole] = m_slots[j];
        hole = j;
      }
    }
    m_slots[hole] = 0;
  }
  void Rehash(std::size_t cap) {
    m_slots.assign(cap, 0u);
    for (std::size_t k = 0; k < m_size; ++k) {
      std::size_t i = Home(m_items[k].first);
      while (m_slots[i]) i = (i + 1) & (cap - 1);
      m_slots[i] = static_cast<std::uint32_t>(k + 1);
    }
  }
  static void Reset(Section& s) { s = Section{}; }
  static void Release(Section& s) {
    if (!s.bytes.empty()) std::string().swap(s.bytes);
  }
  std::vector<value_type> m_items;  // the first m_size are the index's; the rest kept for reuse
  std::size_t m_size = 0;
  std::vector<std::uint32_t> m_slots;  // item index + 1; 0: free
  std::vector<std::uint64_t> m_nested;
};

// Position -> node. Positions are handed out in order and a tree made or read at once holds a run
// of them, so the index keeps them in pages of 64 consecutive positions, found through a small
// open-addressed table of pages (linear probing, backward-shift deletion, no tombstones). A run
// fills or empties one page after another, touching the table once a page, instead of scattering
// over a table sized for the whole store. A page goes with its last node and the table halves when
// an eighth full: a store that pages most of its nodes out keeps an index for those that stay.
class PosIndex {
 public:
  PosIndex() = default;
  PosIndex(const PosIndex&) = delete;
  PosIndex& operator=(const PosIndex&) = delete;
  ~PosIndex() { clear(); }
  std::size_t size() const { return m_count; }
  // What the index holds now: its table and pages.
  std::size_t bytes() const { return m_cap * sizeof(Slot) + m_pages * sizeof(Page); }
  Node* get(std::uint64_t pos) const {
    const Page* p = FindPage(pos >> kPageBits);
    return p ? p->nodes[pos & kLow] : nullptr;
  }
  // False when the position is taken (0 is never a node's).
  bool insert(std::uint64_t pos, Node* n) {
    if (!pos || !n) return false;
    Page* p = Keep(FindPage(pos >> kPageBits));
    if (!p) p = AddPage(pos >> kPageBits);
    Node*& at = p->nodes[pos & kLow];
    if (at) return false;
    at = n;
    ++p->count;
    ++m_count;
    return true;
  }
  void erase(std::uint64_t pos, const Node* n) {
    Page* p = Keep(FindPage(pos >> kPageBits));
    if (!p || !n || p->nodes[pos & kLow] != n) return;
    p->nodes[pos & kLow] = nullptr;
    --m_count;
    if (--p->count == 0) DropPage(p);
  }
  // The highest position held (0 when none).
  std::uint64_t maxPos() const {
    const Page* top = nullptr;
    for (std::size_t i = 0; i < m_cap; ++i)
      if (m_slots[i].page && (!top || m_slots[i].key > top->key)) top = m_slots[i].page;
    if (!top) return 0;
    std::size_t k = kPageSize;
    while (!top->nodes[k - 1]) --k;
    return top->key << kPageBits | (k - 1);
  }
  void clear() {
    for (std::size_t i = 0; i < m_cap; ++i)
      if (m_slots[i].page) Free(m_slots[i].page);
    Free(m_slots);
    m_slots = nullptr;
    m_last = nullptr;
    m_cap = m_mask = m_pages = m_count = 0;
    m_shift = 64;
  }
  template <typename F>
  void for_each(F&& f) const {
    for (std::size_t i = 0; i < m_cap; ++i)
      if (const Page* p = m_slots[i].page)
        for (std::size_t k = 0; k < kPageSize; ++k)
          if (p->nodes[k]) f(p->key << kPageBits | k, p->nodes[k]);
  }

 private:
  static constexpr unsigned kPageBits = 6;
  static constexpr std::size_t kPageSize = std::size_t{1} << kPageBits;
  static constexpr std::uint64_t kLow = kPageSize - 1;
  static constexpr std::size_t kMinCap = 16;
  struct Page {
    std::uint64_t key;  // position >> kPageBits
    std::size_t count;
    Node* nodes[kPageSize];
  };
  struct Slot {
    std::uint64_t key;
    Page* page;  // null: free
  };
  std::size_t Home(std::uint64_t key) const { return static_cast<std::size_t>(key * 0x9E3779B97F4A7C15ull >> m_shift); }
  // Lookups write nothing (readers may share a store); the changes keep m_last.
  Page* FindPage(std::uint64_t key) const {
    if (m_last && m_last->key == key) return m_last;
    if (!m_pages) return nullptr;
    for (std::size_t i = Home(key);; i = (i + 1) & m_mask) {
      if (!m_slots[i].page) return nullptr;
      if (m_slots[i].key == key) return m_slots[i].page;
    }
  }
  Page* Keep(Page* p) { return p ? m_last = p : p; }
  Page* AddPage(std::uint64_t key) {
    if ((m_pages + 1) * 4 > m_cap * 3) Rehash(m_cap ? m_cap * 2 : kMinCap);
    auto* p = static_cast<Page*>(AllocZeroed(sizeof(Page)));
    p->key = key;
    Place(key, p);
    ++m_pages;
    return m_last = p;
  }
  void Place(std::uint64_t key, Page* p) {
    std::size_t i = Home(key);
    while (m_slots[i].page) i = (i + 1) & m_mask;
    m_slots[i] = {key, p};
  }
  void DropPage(Page* p) {
    std::size_t i = Home(p->key);
    while (m_slots[i].page != p) i = (i + 1) & m_mask;
    // shift later members of the cluster back into the hole
    std::size_t hole = i;
    for (std::size_t j = (i + 1) & m_mask; m_slots[j].page; j = (j + 1) & m_mask) {
      std::size_t home = Home(m_slots[j].key);
      bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (!between) {
        m_slots[hole] = m_slots[j];
        hole = j;
      }
    }
    m_slots[hole] = {0, nullptr};
    if (m_last == p) m_last = nullptr;
    Free(p);
    --m_pages;
    if (!m_pages)
      clear();
    else if (m_cap > kMinCap && m_pages * 8 < m_cap)
      Rehash(m_cap / 2);
  }
  void Rehash(std::size_t cap) {
    Slot* old = m_slots;
    const std::size_t oldCap = m_cap;
    m_slots = static_cast<Slot*>(AllocZeroed(cap * sizeof(Slot)));
    m_cap = cap;
    m_mask = cap - 1;
    m_shift = 64 - static_cast<unsigned>(std::countr_zero(cap));
    for (std::size_t i = 0; i < oldCap; ++i)
      if (old[i].page) Place(old[i].key, old[i].page);
    Free(old);
  }
  Slot* m_slots = nullptr;
  Page* m_last = nullptr;  // the page last changed: a run of positions stays on it
  std::size_t m_cap = 0;
  std::size_t m_mask = 0;
  unsigned m_shift = 64;
  std::size_t m_pages = 0;
  std::size_t m_count = 0;
};

// Triggers by position and by window, so that registering, firing and dropping cost O(1) each
// however many triggers a store has (a tree control keeps one per item). The windows of one
// position stay in the order they were registered: messages are posted in that order.
class TriggerIndex {
 public:
  bool empty() const { return m_byPos.empty(); }
  std::size_t size() const { return m_count; }
  // ORs mask into the trigger of (pos, window), creating it at the end of pos's list; mask 0
  // registers nothing.
  void Add(std::uint64_t pos, HWND window, std::uint32_t mask);
  std::uint32_t Mask(std::uint64_t pos, HWND window) const;
  // Windows of pos's triggers taking `bit`, in registration order.
  void Targets(std::uint64_t pos, std::uint32_t bit, std::vector<HWND>& out) const;
  // Clears mask bits of the triggers matching window (null = any) and pos (0 = any); returns the
  // count of triggers left without bits, which are removed.
  int Drop(std::uint32_t mask, HWND window, std::uint64_t pos);
  // Removes every trigger on pos.
  void ErasePos(std::uint64_t pos);

 private:
  struct Entry {
    HWND window;
    std::uint32_t mask;
  };
  using Entries = std::vector<Entry>;
  // Clears bits of list's triggers for window (null = any), removing those left without bits;
  // returns how many were removed.
  int DropAt(Entries& list, std::uint64_t pos, std::uint32_t mask, HWND window);
  void Unlink(HWND window, std::uint64_t pos);

  std::unordered_map<std::uint64_t, Entries> m_byPos;
  std::unordered_map<HWND, std::unordered_set<std::uint64_t>> m_byWin;
  std::size_t m_count = 0;
};

class StoreCtx {
 public:
  explicit StoreCtx(ZypmsgMgr* mgr) : mgr(mgr) {}
  ~StoreCtx();

  std::uint64_t NewPos() { return nextPos++; }
  void Register(Node* n) { index.insert(n->pos, n); }
  void Unregister(Node* n);
  Node* Find(std::uint64_t pos);  // loads sections on a miss

  ZypmsgMgr* mgr;
  PosIndex index;
  std::uint64_t nextPos = 1;
  bool modified = false;
  std::filesystem::path path;
  int fd = -1;                 // the open store file (sections are read from it)
  std::uint64_t fileSize = 0;
  // The store file as this store last read or wrote it: a save over a file changed since (another
  // instance's save) is refused rather than losing that change.
  struct Stamp {
    bool set = false;
    std::uint64_t dev = 0, ino = 0, size = 0;
    std::int64_t sec = 0, nsec = 0;
    bool operator==(const Stamp&) const = default;
  } stamp;
  // Hold: the store keeps an exclusive advisory lock on its file (on fd) while it is open, and
  // each save carries it over to the file it writes. holding: the lock is held now.
  bool hold = false;
  bool holding = false;
  std::uint32_t arg1 = 0, arg2 = 0;
  SectionIndex sections;  // by owner position
  std::unordered_map<std::uint64_t, bool> dirty;         // loaded section owners changed since save
  bool rootDirty = true;
  TriggerIndex triggers;
  ZypPageInFn pageIn;
  ZypPageOutFn pageOut;
  std::vector<std::uint64_t> inCallback;  // positions whose callback is running
  bool loading = false;                   // reading a section: no touches
  bool closing = false;                   // the store's tree is being freed with it: no index upkeep
  std::string scratch;                    // encoding buffer reused by saves
  bool appendSaves = false;
  std::uint64_t lastSaveBytes = 0;
  // The file's section table as its last save left it (64-byte entries, in order), and the saves
  // since it was written whole with the records they wrote (a save adding at the end writes what
  // changed in it).
  std::string table;
  std::uint32_t chainLength = 0;
  std::uint64_t chainRecords = 0;
  // The format of the file read: one without save records (version 1) is written whole next.
  std::uint32_t version = 0;
  // Called before a save writes the file whole (not when it adds at the end).
  std::function<void()> beforeWholeSave;
  // Watched nodes (WatchChanges): the direct descendants changed under each, or all of them;
  // every node on the way down to a change (`path`), and the nodes whose list changed as a whole
  // below it (`lists`).
  struct Watch {
    bool all = false;
    std::unordered_set<std::uint64_t> children, path, lists;
  };
  std::unordered_map<std::uint64_t, Watch> watched;
};

}  // namespace hvx
