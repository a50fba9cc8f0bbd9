// Test fixtures for data sets: build a set from a list of day bars (either record size, or a
// record cut to any length) and split records, and seeded daily histories with gaps, missing
// volumes and short positions. Header only, for the tests of every library that reads prices.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "datastore/TavrinDStore.h"
#include "halvex/tree.h"
#include "platform/oledate.h"

namespace dstoretest {

using dstore::kMissing;

// One day as stored. size 0 writes the natural 44 or 56 bytes (56 when shorts is set); any other
// size cuts or pads the record to exactly that many bytes.
struct Day {
  int date = 0;  // yyyymmdd
  double open = kMissing, high = kMissing, low = kMissing, close = kMissing, volume = kMissing;
  double shorts = kMissing;  // set (even to kMissing, with withShorts) for the 56-byte form
  std::int32_t share = 0;
  bool withShorts = false;
  std::size_t size = 0;
};

inline Day Bar(int date, double o, double h, double l, double c, double v) {
  Day d;
  d.date = date;
  d.open = o;
  d.high = h;
  d.low = l;
  d.close = c;
  d.volume = v;
  return d;
}
inline Day BarShorts(int date, double o, double h, double l, double c, double v, double shorts,
                     std::int32_t share) {
  Day d = Bar(date, o, h, l, c, v);
  d.shorts = shorts;
  d.share = share;
  d.withShorts = true;
  return d;
}

// A split record on a day. number < 0 and factors < 0 leave those items out (as the split dialog
// writes it); type < 0 leaves "Type" out.
struct Split {
  int date = 0;
  int type = 1;
  std::uint32_t before = 1, after = 2;
  double demerge = 1.0;
  long long number = -1;
  double pfactor = -1, vfactor = -1;
};

inline std::wstring Name(wchar_t unit, int n, int width) {
  wchar_t buf[16];
  std::swprintf(buf, 16, L"%lc%0*d", static_cast<wint_t>(unit), width, n);
  return buf;
}

inline QevmsgData Record(const dstore::Bar& b, std::size_t size = 0) {
  unsigned char bytes[dstore::kBarShortsBytes];
  const std::size_t n = dstore::EncodeBar(b, bytes);
  if (size == 0) return QevmsgData::Bytes(bytes, n);
  std::vector<unsigned char> v(size, 0);
  std::memcpy(v.data(), bytes, size < n ? size : n);
  return QevmsgData::Bytes(v.data(), v.size());
}

// A year or month placeholder record: the period's first day and every value missing.
inline QevmsgData Placeholder(int date) {
  dstore::Bar b;
  b.date = date;
  return dstore::BarData(b);
}

inline dstore::Bar ToBar(const Day& d) {
  dstore::Bar b;
  b.date = d.date;
  b.open = d.open;
  b.high = d.high;
  b.low = d.low;
  b.close = d.close;
  b.volume = d.volume;
  b.hasShorts = d.withShorts;
  b.shorts = d.shorts;
  b.share = d.share;
  return b;
}

// The year, month and day nodes of a date, declared (placeholders for years and months) and
// appended in call order. Returns the day node.
inline QevmsgField AddDay(QevmsgField& set, const Day& d) {
  const int y = d.date / 10000, m = d.date / 100 % 100, dd = d.date % 100;
  QevmsgField year(set.r_Desc().DeclareItem(Name(L'Y', y, 4).c_str(), Placeholder(y * 10000 + 101)));
  QevmsgField month(year.r_Desc().DeclareItem(Name(L'M', m, 2).c_str(), Placeholder(y * 10000 + m * 100 + 1)));
  QevmsgField day(month.r_Desc().DeclareItem(Name(L'D', dd, 2).c_str()));
  day.SetData(Record(ToBar(d), d.size));
  return day;
}

// The day node of a date, void when absent.
inline QevmsgField DayNode(const QevmsgField& set, int date) {
  QevmsgField year(set.r_Desc().SelectObject(Name(L'Y', date / 10000, 4).c_str()));
  if (!year) return {};
  QevmsgField month(year.r_Desc().SelectObject(Name(L'M', date / 100 % 100, 2).c_str()));
  if (!month) return {};
  return QevmsgField(month.r_Desc().SelectObject(Name(L'D', date % 100, 2).c_str()));
}

inline void AddSplit(QevmsgField& set, const Split& s) {
  QevmsgField day = DayNode(set, s.date);
  if (!day) return;
  QevmsgField rec(day.r_Attr().DeclareItem(
      L"Split", QevmsgData(static_cast<std::uint32_t>(s.number < 0 ? 0 : s.number)), 1));
  if (s.type >= 0) rec.r_Desc().DeclareItem(L"Type", QevmsgData(static_cast<std::uint32_t>(s.type)), 1);
  rec.r_Desc().DeclareItem(L"Before", QevmsgData(s.before), 1);
  rec.r_Desc().DeclareItem(L"After", QevmsgData(s.after), 1);
  rec.r_Desc().DeclareItem(L"Demerge", QevmsgData(s.demerge), 1);
  if (s.pfactor >= 0) rec.r_Desc().DeclareItem(L"PFactor", QevmsgData(s.pfactor), 1);
  if (s.vfactor >= 0) rec.r_Desc().DeclareItem(L"VFactor", QevmsgData(s.vfactor), 1);
}

// A plain tree holding one data set.
inline QevmsgField MakeSet(const std::vector<Day>& days, const std::vector<Split>& splits = {},
                           const wchar_t* name = L"DSet") {
  QevmsgField set(name);
  for (const Day& d : days) AddDay(set, d);
  for (const Split& s : splits) AddSplit(set, s);
  return set;
}

inline int Yyyymmdd(int y, int m, int d) { return y * 10000 + m * 100 + d; }

// Trading days (Monday to Friday) of a seeded random walk from `from` to `to` (yyyymmdd, both
// included). About one weekday in twenty is a gap, one in ten has no volume, and the days from
// `shortsFrom` on (0: none) carry short positions.
struct HistoryOptions {
  unsigned seed = 1;
  int from = 20180101, to = 20201231;
  int shortsFrom = 0;
  double start = 20.0;
};
inline std::vector<Day> History(const HistoryOptions& o) {
  std::mt19937 rng(o.seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Day> days;
  std::int64_t z = plat::days_from_civil(o.from / 10000, o.from / 100 % 100, o.from % 100);
  const std::int64_t end = plat::days_from_civil(o.to / 10000, o.to / 100 % 100, o.to % 100);
  double price = o.start;
  for (; z <= end; ++z) {
    const int dow = static_cast<int>(((z % 7) + 10) % 7);  // 0 Monday (1970-01-01 was a Thursday, 3)
    if (dow >= 5) continue;
    if (u(rng) < 0.05) continue;
    int y, m, d;
    plat::civil_from_days(z, y, m, d);
    const double open = price;
    price *= 1.0 + (u(rng) - 0.5) * 0.04;
    const double close = price;
    const double high = (open > close ? open : close) * (1.0 + u(rng) * 0.01);
    const double low = (open < close ? open : close) * (1.0 - u(rng) * 0.01);
    const double volume = u(rng) < 0.1 ? kMissing : std::floor(1000 + u(rng) * 100000);
    const int date = Yyyymmdd(y, m, d);
    if (o.shortsFrom && date >= o.shortsFrom) {
      // drawn one at a time in the order the stores pinned by the tests were made with (two draws
      // in one call's arguments come in whatever order the compiler takes them)
      const auto contracts = static_cast<std::int32_t>(u(rng) * 500);
      const double shorts = std::floor(u(rng) * 50000);
      days.push_back(BarShorts(date, open, high, low, close, volume, shorts, contracts));
    } else
      days.push_back(Bar(date, open, high, low, close, volume));
  }
  return days;
}

}  // namespace dstoretest
