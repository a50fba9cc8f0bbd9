// The short texts of imported records, kept inside the record.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text.h"

// A text field of an imported record (a trade's code and company, a price row's code). Strings
// allocated a record put an eighth of a million-line import in the allocator.
template <std::size_t N>
class TradeText {
 public:
  TradeText() { m_inline[0] = 0; }
  TradeText(const TradeText& o) : TradeText() { assign(o.view()); }
  TradeText(TradeText&& o) noexcept : TradeText() { Take(o); }
  ~TradeText() { delete[] m_heap; }
  TradeText& operator=(const TradeText& o) { return assign(o.view()); }
  TradeText& operator=(TradeText&& o) noexcept {
    if (this != &o) {
      delete[] m_heap;
      m_heap = nullptr;
      m_capacity = 0;
      Take(o);
    }
    return *this;
  }
  TradeText& operator=(std::wstring_view s) { return assign(s); }

  TradeText& assign(std::wstring_view s) {
    if (s.size() > Capacity()) {
      wchar_t* p = new wchar_t[s.size() + 1];
      delete[] m_heap;
      m_heap = p;
      m_capacity = std::uint32_t(s.size());
    }
    wchar_t* d = m_heap ? m_heap : m_inline;
    if (s.data() != d) std::copy(s.begin(), s.end(), d);
    d[s.size()] = 0;
    m_size = std::uint32_t(s.size());
    return *this;
  }
  // Characters of a byte each (U+0000 to U+00FF).
  TradeText& assign_bytes(const unsigned char* s, std::size_t n) {
    if (n > Capacity()) {
      wchar_t* p = new wchar_t[n + 1];
      delete[] m_heap;
      m_heap = p;
      m_capacity = std::uint32_t(n);
    }
    wchar_t* d = m_heap ? m_heap : m_inline;
    for (std::size_t i = 0; i < n; ++i) d[i] = wchar_t(s[i]);
    d[n] = 0;
    m_size = std::uint32_t(n);
    return *this;
  }
  void clear() { assign(std::wstring_view()); }
  bool empty() const { return m_size == 0; }
  std::size_t size() const { return m_size; }
  const wchar_t* c_str() const { return m_heap ? m_heap : m_inline; }
  const wchar_t* data() const { return c_str(); }
  std::wstring_view view() const { return std::wstring_view(c_str(), m_size); }
  operator std::wstring_view() const { return view(); }
  std::wstring str() const { return std::wstring(view()); }

  friend bool operator==(const TradeText& a, const TradeText& b) { return a.view() == b.view(); }
  friend bool operator==(const TradeText& a, std::wstring_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& os, const TradeText& t) { return os << plat::to_utf8(t.view()); }

 private:
  std::size_t Capacity() const { return m_heap ? m_capacity : N; }
  // o's text into this one (whose heap is already given back); o is left empty
  void Take(TradeText& o) noexcept {
    if (o.m_heap) {
      m_heap = std::exchange(o.m_heap, nullptr);
      m_capacity = std::exchange(o.m_capacity, 0);
    } else {
      std::copy(o.m_inline, o.m_inline + o.m_size + 1, m_inline);
    }
    m_size = std::exchange(o.m_size, 0);
    o.m_inline[0] = 0;
  }
  wchar_t* m_heap = nullptr;
  std::uint32_t m_capacity = 0;  // of m_heap
  std::uint32_t m_size = 0;
  wchar_t m_inline[N + 1];
};
