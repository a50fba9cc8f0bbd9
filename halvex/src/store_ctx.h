// Internal state of a store: position index, sections, triggers, paging.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
  bool inMemory = false;     // paged out by the store itself
  std::string bytes;         // memory source
  std::vector<std::uint64_t> nested;  // owners of sections inside this one
};

// Position -> node, open addressing with linear probing and backward-shift deletion (no
// tombstones): 16 bytes a slot, no allocation per node. The slots come zeroed from the node heap:
// a store of a million nodes doubles its table into tens of megabytes, which fresh from the system
// are zero already and need no second pass.
class PosIndex {
 public:
  PosIndex() = default;
  PosIndex(const PosIndex&) = delete;
  PosIndex& operator=(const PosIndex&) = delete;
  ~PosIndex() { Free(m_slots); }
  std::size_t size() const { return m_count; }
  Node* get(std::uint64_t pos) const {
    if (!m_count) return nullptr;
    for (std::size_t i = Slot(pos);; i = (i + 1) & m_mask) {
      if (m_slots[i].pos == pos) return m_slots[i].node;
      if (m_slots[i].pos == 0) return nullptr;
    }
  }
  // False when the position is taken.
  bool insert(std::uint64_t pos, Node* n) {
    if ((m_count + 1) * 4 > m_cap * 3) Grow();
    for (std::size_t i = Slot(pos);; i = (i + 1) & m_mask) {
      if (m_slots[i].pos == pos) return false;
      if (m_slots[i].pos == 0) {
        m_slots[i] = {pos, n};
        ++m_count;
        return true;
      }
    }
  }
  void erase(std::uint64_t pos, const Node* n) {
    if (!m_count) return;
    std::size_t i = Slot(pos);
    for (;; i = (i + 1) & m_mask) {
      if (m_slots[i].pos == 0) return;
      if (m_slots[i].pos == pos) break;
    }
    if (m_slots[i].node != n) return;
    // shift later members of the cluster back into the hole
    std::size_t hole = i;
    for (std::size_t j = (i + 1) & m_mask; m_slots[j].pos != 0; j = (j + 1) & m_mask) {
      std::size_t home = Slot(m_slots[j].pos);
      bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (!between) {
        m_slots[hole] = m_slots[j];
        hole = j;
      }
    }
    m_slots[hole] = {0, nullptr};
    --m_count;
  }
  // The highest position held (0 when none).
  std::uint64_t maxPos() const {
    std::uint64_t top = 0;
    for (std::size_t i = 0; i < m_cap; ++i) top = std::max(top, m_slots[i].pos);
    return top;
  }
  void clear() {
    Free(m_slots);
    m_slots = nullptr;
    m_cap = 0;
    m_mask = 0;
    m_count = 0;
  }
  template <typename F>
  void for_each(F&& f) const {
    for (std::size_t i = 0; i < m_cap; ++i)
      if (m_slots[i].pos) f(m_slots[i].pos, m_slots[i].node);
  }

 private:
  struct Entry {
    std::uint64_t pos;
    Node* node;
  };
  std::size_t Slot(std::uint64_t pos) const { return (pos * 0x9E3779B97F4A7C15ull >> 20) & m_mask; }
  void Grow() {
    const std::size_t cap = m_cap ? m_cap * 2 : 64;
    auto* slots = static_cast<Entry*>(AllocZeroed(cap * sizeof(Entry)));
    Entry* old = m_slots;
    const std::size_t oldCap = m_cap;
    m_slots = slots;
    m_cap = cap;
    m_mask = cap - 1;
    m_count = 0;
    for (std::size_t i = 0; i < oldCap; ++i)
      if (old[i].pos) insert(old[i].pos, old[i].node);
    Free(old);
  }
  Entry* m_slots = nullptr;
  std::size_t m_cap = 0;
  std::size_t m_mask = 0;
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
  std::uint32_t arg1 = 0, arg2 = 0;
  std::unordered_map<std::uint64_t, Section> sections;  // by owner position
  std::unordered_map<std::uint64_t, bool> dirty;         // loaded section owners changed since save
  bool rootDirty = true;
  TriggerIndex triggers;
  ZypPageInFn pageIn;
  ZypPageOutFn pageOut;
  std::vector<std::uint64_t> inCallback;  // positions whose callback is running
  bool loading = false;                   // reading a section: no touches
  std::string scratch;                    // encoding buffer reused by saves
};

}  // namespace hvx
