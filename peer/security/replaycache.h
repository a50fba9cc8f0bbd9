// Replay cache of the peer security protocol: a set of 32-byte keys with the time each entered,
// kept in arrival order, each with 64 mark bits its owner may use (the places of a batch already
// seen under one key). Look-ups are hashed (the keys are digests or fresh random nonces, so they
// are spread evenly); pruning walks from the oldest arrival. No lock: the owner serialises calls.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>

namespace zypauth {

using ReplayKey = std::array<std::uint8_t, 32>;

class ReplayCache {
 public:
  struct Entry {
    ReplayKey key;
    std::int64_t time;
  };

  bool Contains(const ReplayKey& key) const { return m_index.count(key) != 0; }
  std::size_t size() const { return m_order.size(); }
  bool empty() const { return m_order.empty(); }
  const Entry& oldest() const { return m_order.front(); }

  // Adds a key that is not yet present, its marks clear.
  void Add(const ReplayKey& key, std::int64_t time) {
    if (m_index.emplace(key, 0).second) m_order.push_back(Entry{key, time});
  }

  // The mark bits of a present key; null when absent.
  std::uint64_t* Marks(const ReplayKey& key) {
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &it->second;
  }

  // Drops the oldest arrival; its time goes to *time when given.
  void DropOldest(std::int64_t* time = nullptr) {
    if (m_order.empty()) return;
    if (time) *time = m_order.front().time;
    m_index.erase(m_order.front().key);
    m_order.pop_front();
  }

  // Drops the entries for which expired(time) holds: first from the oldest arrival on, and, with
  // full set, every such entry wherever it stands (a clock that went back can leave expired entries
  // behind fresh ones). onDrop(time) sees each dropped time. Returns the count dropped.
  template <typename Expired, typename OnDrop>
  std::size_t Prune(Expired expired, OnDrop onDrop, bool full) {
    std::size_t dropped = 0;
    while (!m_order.empty() && expired(m_order.front().time)) {
      onDrop(m_order.front().time);
      DropOldest();
      ++dropped;
    }
    if (full && !m_order.empty()) {
      std::deque<Entry> kept;
      for (const Entry& e : m_order) {
        if (expired(e.time)) {
          onDrop(e.time);
          m_index.erase(e.key);
          ++dropped;
        } else {
          kept.push_back(e);
        }
      }
      m_order.swap(kept);
    }
    return dropped;
  }

  void Clear() {
    m_order.clear();
    m_index.clear();
  }

 private:
  struct KeyHash {
    std::size_t operator()(const ReplayKey& k) const {
      return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(k.data()), k.size()));
    }
  };
  std::deque<Entry> m_order;
  std::unordered_map<ReplayKey, std::uint64_t, KeyHash> m_index;
};

}  // namespace zypauth
