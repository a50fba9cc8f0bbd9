// Peer addresses (Host.Hub.Con1) and address domains ("|"-separated patterns).
#pragma once
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// An address resolved once to a small number, so that dispatch and routing compare numbers where
// they compared texts: two texts get the same id exactly when they are equal (whole text,
// case-sensitive, as Zypaddr's operator== compares them). Ids are never given back or reused: an
// address that stops being used keeps its id. A table is bounded (a peer chooses the addresses its
// messages carry): past its capacity, and for the empty text or a text too long to keep, it gives 0,
// which stands for "compare the texts" (ZypaddrSame).
using ZypaddrId = std::uint32_t;

class ZypaddrTable {
 public:
  // At most `capacity` ids (rounded up to a power of two, at least 4); texts up to kMaxText long.
  explicit ZypaddrTable(std::uint32_t capacity);
  ~ZypaddrTable();
  ZypaddrTable(const ZypaddrTable&) = delete;
  ZypaddrTable& operator=(const ZypaddrTable&) = delete;

  // The id of text, given one on first sight; 0 as above. Lookups take no lock.
  ZypaddrId Intern(const wchar_t* text);
  // The id text already has, 0 when none.
  ZypaddrId Find(const wchar_t* text) const;
  // The text of an id (null for 0 or an id this table never gave).
  const wchar_t* Text(ZypaddrId id) const;
  std::uint32_t Count() const { return m_count.load(std::memory_order_acquire); }

  static constexpr std::size_t kMaxText = 512;
  // The table of the process, which hubs, connections and messages share.
  static ZypaddrTable& Process();

 private:
  struct Entry;
  const Entry* Lookup(const wchar_t* text, std::size_t len, std::uint64_t hash, std::size_t* free) const;

  std::uint32_t m_capacity;
  std::size_t m_mask;  // slots - 1; the slots are twice the capacity
  std::unique_ptr<std::atomic<Entry*>[]> m_slots;
  std::unique_ptr<std::atomic<Entry*>[]> m_byId;  // id - 1 -> entry
  std::atomic<std::uint32_t> m_count{0};
  std::mutex m_insert;  // inserts only
};

// The process table's id of text.
inline ZypaddrId ZypaddrIntern(const wchar_t* text) { return ZypaddrTable::Process().Intern(text); }
// Whether two addresses are the same, by their ids when both have one, else by their texts.
inline bool ZypaddrSame(ZypaddrId a, const wchar_t* aText, ZypaddrId b, const wchar_t* bText) {
  if (a != 0 && b != 0) return a == b;
  return std::wcscmp(aText ? aText : L"", bText ? bText : L"") == 0;
}

// A hop-structured peer address; hops are the pieces between dots, the first is the leftmost.
class Zypaddr {
 public:
  Zypaddr();
  Zypaddr(const wchar_t* text);
  // prefix "." expansion: the printf-style (wide meaning) expansion of format, at most 255
  // characters; Zypaddr(L"Hub", L"Con%i", 3) is Hub.Con3.
  Zypaddr(const wchar_t* prefix, const wchar_t* format, ...);
  Zypaddr(const Zypaddr& other);
  Zypaddr& operator=(const Zypaddr& other);
  Zypaddr& operator=(const wchar_t* text);

  bool operator==(const Zypaddr& other) const { return m_addr == other.m_addr; }
  bool operator!=(const Zypaddr& other) const { return m_addr != other.m_addr; }
  bool operator==(const wchar_t* text) const { return m_addr == (text ? text : L""); }
  bool operator!=(const wchar_t* text) const { return !(*this == text); }

  // Never null; an empty address gives an empty text.
  operator const wchar_t*() const { return m_addr.c_str(); }
  const wchar_t* c_wstr() const { return m_addr.c_str(); }
  unsigned Sizeof() const { return static_cast<unsigned>(m_addr.size()); }
  int IsEmpty() const { return m_addr.empty() ? 1 : 0; }
  bool IsNull() const { return m_addr.empty(); }
  void Empty();

  // text is longer than this address, begins with it and has a dot right after it.
  bool IsChild(const wchar_t* text) const;
  // text equals this address or is a child of it.
  bool IsRable(const wchar_t* text) const;
  // text matches this address read as a pattern: "*" any run (dots too, may be empty), "?" one
  // character other than a dot, "#" a run of one or more decimal digits; case-sensitive.
  bool IsMapped(const wchar_t* text) const;
  static bool MatchPattern(const wchar_t* pattern, const wchar_t* text);

  // The hop at index (negative counts as 0; past the last hop: empty) and the last hop. Both point
  // into a per-thread ring of eight results: valid until the same thread made eight more calls.
  const wchar_t* c_hopname(int index) const;
  const wchar_t* c_name() const;

 private:
  std::wstring m_addr;
  // Two companions that live and are emptied with the address; nothing reads them.
  std::wstring m_spare1;
  std::wstring m_spare2;
};

// A list of address domains, each an address pattern that may hold "<a,b>" alternative groups.
class Zypadomain {
 public:
  Zypadomain();
  Zypadomain(const wchar_t* text);
  Zypadomain(const Zypadomain& other);
  Zypadomain& operator=(const wchar_t* text);
  Zypadomain& operator=(const Zypadomain& other);

  const wchar_t* c_wstr() const { return m_text.c_str(); }
  operator const wchar_t*() const { return m_text.c_str(); }
  unsigned Sizeof() const { return static_cast<unsigned>(m_text.size()); }
  bool IsNull() const { return m_text.empty(); }

  // True when some domain equals address exactly, or one of its expansions matches it as a pattern.
  bool IsMapped(const wchar_t* address) const;

  // The next expansion of the groups of domain, state starting at 0: one one-byte counter per
  // group (at most four, first group in the low byte); 255 in the first counter ends it. A domain
  // without groups yields itself once; Hub.<A,B> yields Hub.A, then Hub.B. Groups vary last-fastest.
  static bool GetNextZypaddr(const wchar_t* domain, Zypaddr& out, long& state);

  const std::vector<std::wstring>& Domains() const { return m_domains; }
  bool MapsAll() const { return m_mapsAll; }

 private:
  void RebuildDomains();

  std::wstring m_text;
  std::vector<std::wstring> m_domains;
  bool m_mapsAll = false;
};
