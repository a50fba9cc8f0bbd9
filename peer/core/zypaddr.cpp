/*
 * Gives peer addresses small process-wide ids, matches them against patterns and takes them apart
 * at their dots. Interning hashes a text and probes an array without a lock, taking a mutex just
 * to add an entry; entries stay where they are until the table goes, so other threads may keep
 * pointing to them. An address owns its string and hands out hops as copies in a per-thread ring.
 * A domain list is split again whenever its text changes, and a match tries the pieces in turn,
 * expanding alternative groups through a packed counter word that the caller carries between
 * calls.
 */
#include "peer/core/zypaddr.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cwchar>

#include "platform/text.h"

namespace {

constexpr std::size_t kFormatBuffer = 256;  // the expansion keeps at most 255 characters

// Results of c_hopname and c_name, reused in turn; each thread has its own ring.
struct ResultRing {
  std::array<std::wstring, 8> slot;
  unsigned next = 0;
  ResultRing() {
    for (auto& s : slot) s.reserve(64);  // most names fit, so earlier results keep their storage
  }
  const wchar_t* put(const wchar_t* begin, std::size_t len) {
    std::wstring& s = slot[next];
    next = (next + 1) % slot.size();
    s.assign(begin, len);
    return s.c_str();
  }
};

ResultRing& ring() {
  thread_local ResultRing r;
  return r;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// ZypaddrTable

struct ZypaddrTable::Entry {
  // Kept so that a probe can reject a different text by one number before it compares characters.
  std::uint64_t hash;
  ZypaddrId id;
  std::wstring text;
};

namespace {
std::uint64_t HashText(const wchar_t* text, std::size_t len) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the characters
  for (std::size_t i = 0; i < len; ++i) {
    h ^= static_cast<std::uint32_t>(text[i]);
    h *= 1099511628211ull;
  }
  // The slot index is taken from the low bits, so the high bits are folded into them.
  return h ^ (h >> 29);
}
}  // namespace

// Doubles from 4 until the request fits: 5 gives 8 ids, 16 slots and the mask 15. The slot count
// has to be a power of two for the mask to work as a modulo.
ZypaddrTable::ZypaddrTable(std::uint32_t capacity) {
  std::uint32_t c = 4;
  while (c < capacity) c <<= 1;
  m_capacity = c;
  m_mask = std::size_t{c} * 2 - 1;
  m_slots.reset(new std::atomic<Entry*>[m_mask + 1]);
  for (std::size_t i = 0; i <= m_mask; ++i) m_slots[i].store(nullptr, std::memory_order_relaxed);
  m_byId.reset(new std::atomic<Entry*>[c]);
  for (std::uint32_t i = 0; i < c; ++i) m_byId[i].store(nullptr, std::memory_order_relaxed);
}

ZypaddrTable::~ZypaddrTable() {
  // An entry stands in both arrays, so it is deleted through this one alone. Unused places hold
  // null, which delete ignores.
  for (std::uint32_t i = 0; i < m_capacity; ++i) delete m_byId[i].load(std::memory_order_relaxed);
}

ZypaddrTable& ZypaddrTable::Process() {
  // Never destroyed: ids stay valid for threads still running at exit.
  static ZypaddrTable* const t = new ZypaddrTable(16384);
  return *t;
}

// Linear probe that wraps at the end: with 16 slots and a hash whose low four bits are 15, it
// looks at slot 15, then 0, then 1. On a miss, free receives the empty slot, which stays usable
// for a store only while m_insert is held. The loop has no bound of its own; it ends because
// Intern leaves at least half the slots empty.
const ZypaddrTable::Entry* ZypaddrTable::Lookup(const wchar_t* text, std::size_t len, std::uint64_t hash,
                                                std::size_t* free) const {
  // Slots are only ever filled, never emptied or changed: an empty slot ends the probe.
  for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
    const Entry* e = m_slots[i].load(std::memory_order_acquire);
    if (e == nullptr) {
      if (free) *free = i;
      return nullptr;
    }
    if (e->hash == hash && e->text.size() == len && std::wmemcmp(e->text.data(), text, len) == 0) return e;
  }
}

ZypaddrId ZypaddrTable::Find(const wchar_t* text) const {
  if (text == nullptr || *text == 0) return 0;
  const std::size_t len = std::wcslen(text);
  if (len > kMaxText) return 0;
  const Entry* e = Lookup(text, len, HashText(text, len), nullptr);
  return e ? e->id : 0;
}

// Looks twice: without the lock, which settles a text already known, and again under m_insert,
// because two threads may both have missed the same new text. Without the second look one text
// could get two ids, and comparing ids would then call equal addresses different.
ZypaddrId ZypaddrTable::Intern(const wchar_t* text) {
  if (text == nullptr || *text == 0) return 0;
  const std::size_t len = std::wcslen(text);
  if (len > kMaxText) return 0;
  const std::uint64_t hash = HashText(text, len);
  if (const Entry* e = Lookup(text, len, hash, nullptr)) return e->id;
  std::lock_guard<std::mutex> lock(m_insert);
  std::size_t free = 0;
  if (const Entry* e = Lookup(text, len, hash, &free)) return e->id;  // another thread's insert
  const std::uint32_t n = m_count.load(std::memory_order_relaxed);
  if (n == m_capacity) return 0;  // full: the slots stay at most half used, so probes end soon
  auto* e = new Entry{hash, n + 1, std::wstring(text, len)};
  // The id array is filled before the slot is published, so a thread that finds the entry by its
  // text can already turn the id back into text. In the other order Text could answer null for an
  // id just handed out.
  m_byId[n].store(e, std::memory_order_release);
  m_slots[free].store(e, std::memory_order_release);
  m_count.store(n + 1, std::memory_order_release);
  return e->id;
}

const wchar_t* ZypaddrTable::Text(ZypaddrId id) const {
  // Checks against the size of the array, not the count; an id not yet given finds a null entry
  // below.
  if (id == 0 || id > m_capacity) return nullptr;
  const Entry* e = m_byId[id - 1].load(std::memory_order_acquire);
  return e ? e->text.c_str() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Zypaddr

Zypaddr::Zypaddr() = default;

Zypaddr::Zypaddr(const wchar_t* text) : m_addr(text ? text : L"") {}

// The dot is added in any case: a null prefix with the expansion A gives .A, and a null format
// gives the prefix followed by a dot.
Zypaddr::Zypaddr(const wchar_t* prefix, const wchar_t* format, ...) {
  std::wstring expansion;
  if (format) {
    va_list ap;
    va_start(ap, format);
    expansion = plat::vwformat(format, ap);
    va_end(ap);
    if (expansion.size() > kFormatBuffer - 1)
      expansion.resize(kFormatBuffer - 1);
  }
  m_addr = prefix ? prefix : L"";
  m_addr += L'.';
  m_addr += expansion;
}

// The two spare strings are not copied; they start empty.
Zypaddr::Zypaddr(const Zypaddr& other) : m_addr(other.m_addr) {}

Zypaddr& Zypaddr::operator=(const Zypaddr& other) {
  if (this != &other) {
    Empty();
    m_addr = other.m_addr;
  }
  return *this;
}

Zypaddr& Zypaddr::operator=(const wchar_t* text) {
  if (text == m_addr.c_str())
    return *this;
  std::wstring copy(text ? text : L"");  // text may point into this address
  Empty();
  m_addr = std::move(copy);
  return *this;
}

void Zypaddr::Empty() {
  m_addr.clear();
  m_spare1.clear();
  m_spare2.clear();
}

// For the address Hub, Hub.Con1 is a child, while Hub and Hub2.Con1 are not. The length is tested
// first so that the compare and text[n] stay inside text.
bool Zypaddr::IsChild(const wchar_t* text) const {
  if (!text)
    return false;
  const std::size_t n = m_addr.size();
  return std::wcslen(text) > n && m_addr.compare(0, n, text, n) == 0 && text[n] == L'.';
}

bool Zypaddr::IsRable(const wchar_t* text) const {
  if (!text)
    return false;
  const std::size_t n = m_addr.size();
  return std::wcslen(text) >= n && m_addr.compare(0, n, text, n) == 0 &&
         (text[n] == L'\0' || text[n] == L'.');
}

bool Zypaddr::IsMapped(const wchar_t* text) const { return MatchPattern(m_addr.c_str(), text); }

// Keeps one place to come back to, the last star, so it needs no recursion. With *.Con3 against
// Hub.A.Con3 the star first takes Hub, the dot matches, C fails on A, and the star then grows by
// one character at a time until .Con3 fits the end.
bool Zypaddr::MatchPattern(const wchar_t* pattern, const wchar_t* text) {
  if (!pattern || !text)
    return false;
  const wchar_t* p = pattern;
  const wchar_t* t = text;
  const wchar_t* star_p = nullptr;  // pattern after the last star seen
  const wchar_t* star_t = nullptr;  // where that star's run ends so far
  for (;;) {
    // Once the text is used up, the pattern may have nothing left but one final star: Hub* matches
    // Hub, Hub? does not.
    if (*t == L'\0')
      return *p == L'\0' || (p[0] == L'*' && p[1] == L'\0');
    bool ok;
    // Takes the whole run of digits and gives none back, so Con#5 does not match Con15.
    if (*p == L'#') {
      ok = IsDigit(*t);
      if (ok) {
        while (IsDigit(*t)) ++t;
        ++p;
        continue;
      }
    } else if (*p == L'*') {
      if (p[1] == L'\0')
        return true;
      star_p = ++p;
      star_t = t;
      continue;
    } else if (*p == L'?') {
      ok = *t != L'.';
    } else {
      ok = *p != L'\0' && *p == *t;
    }
    if (ok) {
      ++p;
      ++t;
      continue;
    }
    if (!star_p)
      return false;
    // The star takes one more character and the rest of the pattern starts over after it.
    t = ++star_t;
    p = star_p;
  }
}

const wchar_t* Zypaddr::c_hopname(int index) const {
  if (index < 0)
    index = 0;
  std::size_t begin = 0;
  for (int hop = 0; hop < index; ++hop) {
    std::size_t dot = m_addr.find(L'.', begin);
    if (dot == std::wstring::npos)
      return ring().put(L"", 0);
    begin = dot + 1;
  }
  std::size_t end = m_addr.find(L'.', begin);
  if (end == std::wstring::npos)
    end = m_addr.size();
  return ring().put(m_addr.c_str() + begin, end - begin);
}

const wchar_t* Zypaddr::c_name() const {
  std::size_t dot = m_addr.rfind(L'.');
  std::size_t begin = dot == std::wstring::npos ? 0 : dot + 1;
  return ring().put(m_addr.c_str() + begin, m_addr.size() - begin);
}

// ---------------------------------------------------------------------------------------------
// Zypadomain

Zypadomain::Zypadomain() = default;

Zypadomain::Zypadomain(const wchar_t* text) : m_text(text ? text : L"") { RebuildDomains(); }

Zypadomain::Zypadomain(const Zypadomain& other) : m_text(other.m_text) { RebuildDomains(); }

Zypadomain& Zypadomain::operator=(const wchar_t* text) {
  // The temporary is built before m_text changes, so text may point into this object's own text.
  m_text = std::wstring(text ? text : L"");
  RebuildDomains();
  return *this;
}

Zypadomain& Zypadomain::operator=(const Zypadomain& other) {
  if (this != &other) {
    m_text = other.m_text;
    RebuildDomains();
  }
  return *this;
}

// m_domains and m_mapsAll are derived from m_text, so a change of the text has to be followed by
// this call. A lone * sets the flag and also stays in the list.
void Zypadomain::RebuildDomains() {
  m_domains.clear();
  m_mapsAll = false;
  for (std::wstring& d : plat::tokenize(m_text, L"|")) {
    if (d == L"*")
      m_mapsAll = true;
    m_domains.push_back(std::move(d));
  }
}

bool Zypadomain::IsMapped(const wchar_t* address) const {
  if (m_mapsAll)
    return true;
  if (!address)
    return false;
  for (const std::wstring& d : m_domains) {
    // Comes before the pattern match because a text need not match itself as a pattern: Hub.#
    // equals Hub.#, but as a pattern it wants digits there.
    if (d == address)
      return true;
    // A domain without group marks expands to itself: match it in place.
    if (d.find_first_of(L"<,>") == std::wstring::npos) {
      if (Zypaddr::MatchPattern(d.c_str(), address))
        return true;
      continue;
    }
    Zypaddr expansion;
    long state = 0;
    while (GetNextZypaddr(d.c_str(), expansion, state)) {
      if (expansion.IsMapped(address))
        return true;
    }
  }
  return false;
}

namespace {

// Four one-byte counters fill the 32 bits of state that GetNextZypaddr works on.
constexpr int kMaxGroups = 4;
constexpr unsigned kOver = 255;

struct Group {
  std::vector<std::wstring> alternatives;
};

// Splits a domain into literal runs and groups; false for a malformed domain (a "," or ">"
// outside a group, a "<" inside one, a group left open, more than four groups).
bool ParseDomain(const wchar_t* d, std::vector<std::wstring>& literals, std::vector<Group>& groups) {
  literals.assign(1, std::wstring());
  groups.clear();
  for (const wchar_t* c = d; *c; ++c) {
    if (*c == L',' || *c == L'>')
      return false;
    if (*c != L'<') {
      literals.back() += *c;
      continue;
    }
    if (groups.size() == kMaxGroups)
      return false;
    Group g;
    g.alternatives.emplace_back();
    for (++c;; ++c) {
      if (*c == L'\0' || *c == L'<')
        return false;
      if (*c == L'>')
        break;
      if (*c == L',')
        g.alternatives.emplace_back();
      else
        g.alternatives.back() += *c;
    }
    groups.push_back(std::move(g));
    literals.emplace_back();
  }
  return true;
}

}  // namespace

// For Hub.<A,B>.<1,2> the calls give Hub.A.1, Hub.A.2, Hub.B.1 and Hub.B.2. After the second,
// state is 0x200: the last counter has run out, so the third call resets it, moves the first
// counter to 1 and goes round the loop again. A malformed domain returns false and leaves state as
// it was.
bool Zypadomain::GetNextZypaddr(const wchar_t* domain, Zypaddr& out, long& state) {
  const unsigned long whole = static_cast<unsigned long>(state);
  std::uint32_t s = static_cast<std::uint32_t>(whole);
  auto counter = [&](int g) { return (s >> (8 * g)) & 0xFFu; };
  auto set_counter = [&](int g, unsigned v) {
    s = (s & ~(0xFFu << (8 * g))) | ((v & 0xFFu) << (8 * g));
  };
  auto store = [&] {
    state = static_cast<long>((whole & ~0xFFFFFFFFul) | s);
  };

  if (!domain || counter(0) == kOver)
    return false;
  std::vector<std::wstring> literals;
  std::vector<Group> groups;
  if (!ParseDomain(domain, literals, groups))
    return false;

  if (groups.empty()) {
    set_counter(0, kOver);  // a plain domain is produced once
    store();
    out = domain;
    return !out.IsNull();
  }

  // Earlier groups hold their alternative; the last one advances on every call. A group that
  // reads as exhausted resets itself and those after it and moves the one before it on.
  const int last = static_cast<int>(groups.size()) - 1;
  for (;;) {
    std::wstring text = literals[0];
    int exhausted = -1;
    for (int g = 0; g <= last; ++g) {
      unsigned k = counter(g);
      if (k == kOver || k >= groups[g].alternatives.size()) {
        exhausted = g;
        break;
      }
      text += groups[g].alternatives[k];
      text += literals[g + 1];
      if (g == last)
        set_counter(g, k + 1);
    }
    if (exhausted < 0) {
      store();
      out = text.c_str();
      return !out.IsNull();
    }
    if (exhausted == 0) {
      // No group stands before the first to move on, so the end is recorded and later calls return
      // false at once.
      set_counter(0, kOver);
      store();
      return false;
    }
    for (int g = exhausted; g <= last; ++g) set_counter(g, 0);
    set_counter(exhausted - 1, counter(exhausted - 1) + 1);
  }
}
