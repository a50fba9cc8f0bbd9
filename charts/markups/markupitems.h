// Readers of a markup's stored items and attributes, shared by the markups that keep their
// entries as items (events, shades, trades, dividends).
#pragma once
#include <cstdint>
#include <string>

#include "halvex/tree.h"
#include "uihelpers/coletime.h"
#include "uihelpers/gdihelpers.h"

namespace markupitem {

// An item's text; a value of another type as its text form; nothing when the item is missing.
inline std::wstring Text(const QevmsgField& node, const wchar_t* name) {
  QevmsgField f = node.SelectItem(name);
  if (!f.IsField()) return {};
  const QevmsgData& d = f.c_data();
  return d.IsText() ? std::wstring(d.c_wstr()) : d.ToString();
}

// The same for an attribute of the node.
inline std::wstring Attr(QevmsgField& node, const wchar_t* name) {
  QevmsgField f = node.r_Attr().SelectItem(name);
  if (!f.IsField()) return {};
  const QevmsgData& d = f.c_data();
  return d.IsText() ? std::wstring(d.c_wstr()) : d.ToString();
}

// A type letter: the stores keep it as one 16-bit character, a peer may send text (its first
// letter counts); 0 when the item is missing. Read as text, a character would come out as its
// number ("66").
inline wchar_t Letter(const QevmsgField& node, const wchar_t* name) {
  QevmsgField f = node.SelectItem(name);
  if (!f.IsField()) return L'\0';
  const QevmsgData& d = f.c_data();
  if (d.IsText()) return d.c_wstr() ? d.c_wstr()[0] : L'\0';
  return static_cast<wchar_t>(d.c_uint() & 0xFFFFu);
}

inline double Num(const QevmsgField& node, const wchar_t* name) {
  QevmsgField f = node.SelectItem(name);
  return f.IsField() ? f.c_data().c_double() : 0.0;
}

// A date item: an OLE date, or a day written as yyyymmdd.
inline double DateOf(const QevmsgField& node, const wchar_t* name) {
  QevmsgField f = node.SelectItem(name);
  if (!f.IsField()) return 0.0;
  const QevmsgData& d = f.c_data();
  if (d.c_type() != hvx::kDouble && !d.IsText()) {
    const std::int64_t v = d.c_int64();
    if (v >= 10000101 && v <= 99991231) return static_cast<double>(YYYYMMDD_COleTime(static_cast<int>(v)));
  }
  return d.c_double();
}

// Right and bottom edges excluded.
inline bool Inside(const CRect& r, const CPoint& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace markupitem
