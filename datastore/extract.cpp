// Readers of data sets: the period list with its synthesised weeks, months and quarters, limits,
// counts, single records and the market's currency.
#include <cstddef>
#include <cwchar>
#include <limits>

#include "datastore/TavrinDStore.h"
#include "datastore/splitwalk.h"
#include "platform/oledate.h"

namespace {

using dstore::IsPresent;
using dstore::kMissing;

// Marks an index that points at no list entry yet; index 0 is a real entry.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Calendar fields of a stored date integer; an impossible date reads as OLE day 0 (30 December
// 1899), as the calendar functions give it.
struct When {
  double ole = 0;
  int year = 1899, month = 12;
};
When DateOf(std::int32_t yyyymmdd) {
  When w;
  const COleDateTime t = YYYYMMDD_COleTime(yyyymmdd);
  if (!t.IsValid()) return w;
  w.ole = t.m_dt;
  w.year = yyyymmdd / 10000;
  w.month = yyyymmdd / 100 % 100;
  return w;
}
// The same for the days of a set, which come month by month: the calendar is asked once a month
// and the days of that month counted from its first.
class Dates {
 public:
  // Asks the calendar for the first of a month once and adds the day offset: for 20240229 it keeps
  // 1 February 2024 with 29 days and returns that first plus 28. An impossible month leaves m_days
  // at 0, so its days, like a day 30 in February, go to DateOf and come out as day 0.
  When Of(std::int32_t yyyymmdd) {
    const std::int32_t month = yyyymmdd / 100, day = yyyymmdd % 100;
    if (month != m_month || m_month == 0) {
      m_month = month;
      const When first = DateOf(month * 100 + 1);
      m_first = first.ole;
      m_days = first.ole != 0 ? plat::days_in_month(first.year, first.month) : 0;
      m_when = first;
    }
    if (day < 1 || day > m_days) return DateOf(yyyymmdd);
    When w = m_when;
    w.ole = m_first + (day - 1);
    return w;
  }
  // The Monday of the date's week (the date itself is a whole day).
  static double Monday(double ole) {
    // OLE day 2 is Monday 1 January 1900 and (2 + 5) % 7 is 0, so it stays; Sunday, day 8, gives 6
    // and goes back to day 2. Days outside the range go to the calendar function.
    if (ole >= 0 && ole <= 2958465) return ole - static_cast<double>((static_cast<std::int64_t>(ole) + 5) % 7);
    return COleTime_SoWeek(COleDateTime(ole)).m_dt;
  }

 private:
  std::int32_t m_month = 0;
  double m_first = 0;
  int m_days = 0;
  When m_when;
};

// The year is part of the key, so the same quarter of two years differs: May 2024 gives 2024 * 4 +
// 1 = 8097.
int QuarterKey(const When& w) { return w.year * 4 + (w.month - 1) / 3; }
int MonthKey(const When& w) { return w.year * 12 + (w.month - 1); }

// A synthesised period, to be filled by Fold. The volume must start at 0 because FoldInto adds to
// it without testing it.
OHLCvsPeriod Empty(char16_t unit, double date) {
  OHLCvsPeriod p;
  p.volume = 0;
  p.unit = unit;
  p.date = date;
  return p;
}

// A negative stored volume becomes 0, so later sums and split factors need no test for a missing
// one.
OHLCvsPeriod FromBar(const dstore::Bar& b, wchar_t unit, double date) {
  OHLCvsPeriod p;
  p.open = b.open;
  p.high = b.high;
  p.low = b.low;
  p.close = b.close;
  p.volume = b.volume < 0 ? 0 : b.volume;
  p.shorts = b.hasShorts ? b.shorts : kMissing;
  p.shortsShare = b.hasShorts ? b.share : 0;
  p.unit = static_cast<char16_t>(unit);
  p.date = date;
  return p;
}

// Expects b in date order after what a already holds: the first present open stays, the last
// present close wins, high and low widen, volumes add up. Shorts are a level and not a flow, so
// the latest value replaces the earlier one.
void FoldInto(OHLCvsPeriod& a, const OHLCvsPeriod& b) {
  if (!IsPresent(a.open) && IsPresent(b.open)) a.open = b.open;
  if (IsPresent(b.low) && (!IsPresent(a.low) || a.low > b.low)) a.low = b.low;
  if (IsPresent(b.high) && (!IsPresent(a.high) || a.high < b.high)) a.high = b.high;
  if (IsPresent(b.close)) a.close = b.close;
  if (IsPresent(b.volume)) a.volume += b.volume;
  if (IsPresent(b.shorts)) {
    a.shorts = b.shorts;
    a.shortsShare = b.shortsShare;
  }
}

double ItemDouble(const QevmsgField& rec, const wchar_t* name, double dflt) {
  QevmsgObject o = rec.r_Desc().SelectObject(name);
  return o ? QevmsgField(o).c_double() : dflt;
}
std::uint32_t ItemUint(const QevmsgField& rec, const wchar_t* name, std::uint32_t dflt) {
  QevmsgObject o = rec.r_Desc().SelectObject(name);
  return o ? QevmsgField(o).c_uint() : dflt;
}

// The split factors in force while reading days in date order.
struct SplitState {
  // The number read from the opening split record; 0 means that no factors are in force.
  std::uint32_t n = 0;
  bool look = true;
  double p = 1, v = 1;

  // The first day's record opens the run. With 3 there, records numbered 1 and 2 each load their
  // own factors, and 3, not below n, puts both factors back to 1. The factors change before the
  // prices are scaled, so a split day already has the new ones.
  void Day(const QevmsgField& day, OHLCvsPeriod& period) {
    if (look && day.r_Attr().GetCount() != 0) {
      if (QevmsgObject found = day.r_Attr().SelectObject(L"Split")) {
        QevmsgField rec(found);
        const std::uint32_t k = rec.c_uint();
        if (n == 0) {
          n = k;
          if (k != 0) Factors(rec);
        } else if (k >= n) {
          n = 0;
          p = v = 1;
        } else {
          Factors(rec);
        }
        if (const std::uint32_t type = ItemUint(rec, L"Type", 0)) {
          period.splitKind = static_cast<std::uint16_t>(type);
          period.sharesBefore = static_cast<std::uint16_t>(ItemUint(rec, L"Before", 0));
          period.sharesAfter = static_cast<std::uint16_t>(ItemUint(rec, L"After", 0));
          period.demerge = ItemDouble(rec, L"Demerge", 0);
        }
      }
    }
    // Once n is 0 no later day is searched for a split record, so a set whose first day has none
    // is read without factors and without split details.
    look = n != 0;
    if (n == 0) return;
    // A missing price is a marker value and must not be scaled, or it would no longer compare
    // equal to kMissing.
    for (double* price : {&period.open, &period.high, &period.low, &period.close})
      if (*price != kMissing) *price *= p;
    period.volume *= v;
  }
  void Factors(const QevmsgField& rec) {
    p = ItemDouble(rec, L"PFactor", 1);
    v = ItemDouble(rec, L"VFactor", 1);
  }
};

// The first pass: periods in stored order, with the synthesised ones placed among them.
class Reader {
 public:
  // Periods already in the list lie before m_head and are neither moved nor folded into.
  Reader(OHLCvsPeriodList& list) : m_list(list), m_head(list.size()) {}

  // Takes the nodes in stored order, a level before its children. Stored years and quarters are
  // only noted; for finer units a missing quarter, month or week is put in ahead of the period
  // that needs it. Only days get split factors, so stored weeks, months, quarters and years keep
  // their prices here.
  void Node(const QevmsgField& node, wchar_t unit) {
    dstore::Bar bar;
    dstore::ReadBar(node.c_data(), bar);
    const When when = m_dates.Of(bar.date);
    OHLCvsPeriod period = FromBar(bar, unit, when.ole);
    switch (unit) {
      case L'Y':
        m_lastY = Append(period);
        m_yearStart = COleTime_SoYear(COleDateTime(when.ole)).m_dt;
        return;
      case L'Q':
        m_lastQ = Append(period);
        SetQuarter(when);
        return;
      default:
        break;
    }
    if (!m_hasQuarter || QuarterKey(when) != m_quarterKey) {
      SetQuarter(when);
      m_lastQ = Append(Empty(u'Q', m_quarterStart));
    }
    if (unit == L'M') {
      m_lastM = Append(period);
      SetMonth(when);
      return;
    }
    if (!m_hasMonth || MonthKey(when) != m_monthKey) {
      SetMonth(when);
      m_lastM = Append(Empty(u'M', m_monthStart));
    }
    const double monday = Dates::Monday(when.ole);
    if (unit == L'W') {
      Append(period);
      m_weekStart = monday;
      return;
    }
    // A week running over a month end keeps its one entry: 1 February 2024 has the same Monday, 29
    // January, as the day before it.
    if (monday != m_weekStart) {
      PlaceWeek(Empty(u'W', monday));
      m_weekStart = monday;
    }
    m_splits.Day(node, period);
    Append(period);
  }

  // The second pass: days into their week and month, months into their quarter and year.
  void Fold() {
    // Runs after all inserts, when indexes no longer move, and sees days that already have their
    // split factors.
    std::size_t week = kNone, month = kNone, quarter = kNone, year = kNone;
    std::size_t open = kNone, openQ = kNone, openY = kNone;  // the month being filled
    // Adds a finished month to its quarter and year. The dates are compared because years are
    // never synthesised: days of 2021 without a year node may follow the year 2020 and must not
    // count towards it.
    auto close = [&] {
      if (open == kNone) return;
      const COleDateTime m(m_list[open].date);
      const int y = m.GetYear(), q = (m.GetMonth() - 1) / 3;
      if (openQ != kNone) {
        const COleDateTime qd(m_list[openQ].date);
        if (qd.GetYear() == y && (qd.GetMonth() - 1) / 3 == q) FoldInto(m_list[openQ], m_list[open]);
      }
      if (openY != kNone && COleDateTime(m_list[openY].date).GetYear() == y) FoldInto(m_list[openY], m_list[open]);
    };
    for (std::size_t i = m_head; i < m_list.size(); ++i) {
      switch (m_list[i].unit) {
        case u'Y': year = i; break;
        case u'Q': quarter = i; break;
        case u'W': week = i; break;
        case u'M':
          close();
          open = month = i;
          // Kept per month: by the time the next month closes this one, quarter and year may
          // already point at the following ones.
          openQ = quarter;
          openY = year;
          break;
        case u'D':
          if (week != kNone) FoldInto(m_list[week], m_list[i]);
          if (month != kNone) FoldInto(m_list[month], m_list[i]);
          break;
        default: break;
      }
    }
    close();
  }

 private:
  std::size_t Append(const OHLCvsPeriod& p) {
    m_list.push_back(p);
    return m_list.size() - 1;
  }
  // Moves the remembered indexes at or behind the new entry along with their periods.
  void InsertAt(std::size_t at, const OHLCvsPeriod& p) {
    m_list.insert(m_list.begin() + static_cast<std::ptrdiff_t>(at), p);
    for (std::size_t* i : {&m_lastY, &m_lastQ, &m_lastM})
      if (*i != kNone && *i >= at) ++*i;
  }
  // Keeps the list ordered by start date. For a first day of 2 January 2020 the week starts on 30
  // December 2019 and goes before the year. The outermost level is tested first, since a week
  // before the year also starts before its quarter and month and would otherwise land between
  // them.
  void PlaceWeek(const OHLCvsPeriod& w) {
    if (!(w.date < m_monthStart)) {
      Append(w);
    } else if (w.date < m_yearStart) {
      InsertAt(m_lastY == kNone ? m_head : m_lastY, w);
    } else if (w.date < m_quarterStart) {
      InsertAt(m_lastQ == kNone ? m_head : m_lastQ, w);
    } else {
      InsertAt(m_lastM == kNone ? m_head : m_lastM, w);
    }
  }
  void SetQuarter(const When& w) {
    m_hasQuarter = true;
    m_quarterKey = QuarterKey(w);
    m_quarterStart = COleTime_SoQuarter(COleDateTime(w.ole)).m_dt;
  }
  void SetMonth(const When& w) {
    m_hasMonth = true;
    m_monthKey = MonthKey(w);
    m_monthStart = COleTime_SoMonth(COleDateTime(w.ole)).m_dt;
  }

  OHLCvsPeriodList& m_list;
  const std::size_t m_head;
  Dates m_dates;
  double m_yearStart = 0, m_quarterStart = 0, m_monthStart = 0, m_weekStart = 0;
  bool m_hasQuarter = false, m_hasMonth = false;
  int m_quarterKey = 0, m_monthKey = 0;
  std::size_t m_lastY = kNone, m_lastQ = kNone, m_lastM = kNone;
  SplitState m_splits;
};

// Smaller is finer; the limits follow the smallest value met.
int Fineness(wchar_t unit) {
  switch (unit) {
    case L'D': return 0;
    case L'W': return 1;
    case L'M': return 2;
    case L'Q': return 3;
    default: return 4;
  }
}

const wchar_t* UnitName(wchar_t unit) {
  switch (unit) {
    case L'D': return L"Day";
    case L'W': return L"Week";
    case L'M': return L"Month";
    case L'Q': return L"Quarter";
    default: return L"Year";
  }
}

bool SetDate(COleDateTime* out, std::int32_t n) {
  if (!out) return false;
  out->SetDate(n / 10000, n / 100 % 100, n % 100);
  return true;
}

}  // namespace

// Appends to the list without clearing it, so a caller reusing one must empty it first.
bool DStoreExtract_OHLCvsItems(const QevmsgField& set, OHLCvsPeriodList& list) {
  Reader reader(list);
  dstore::ForEachBar(set, [&](QevmsgField& node, wchar_t unit) {
    reader.Node(node, unit);
    return true;
  });
  reader.Fold();
  return true;
}

// Counts the finest unit in the set. A year, a month and three days move the tracking from 4 to 2
// to 0, restarting each time, and give 3 with the first and last day. The dates are those met
// first and last, not a minimum and maximum, so the set must be in date order. The three pointers
// may be null; an empty set returns 0 and leaves them untouched.
int DStoreExtract_OHLCvsLimits(const QevmsgField& set, COleDateTime* first, COleDateTime* last,
                               std::wstring* unitName) {
  int tracked = -1, count = 0;
  std::int32_t firstDate = 0, lastDate = 0;
  dstore::ForEachBar(set, [&](QevmsgField& node, wchar_t unit) {
    dstore::Bar bar;
    dstore::ReadBar(node.c_data(), bar);
    const int f = Fineness(unit);
    if (tracked < 0 || f < tracked) {
      tracked = f;
      if (unitName) *unitName = UnitName(unit);
      firstDate = bar.date;
      count = 0;
    }
    if (f == tracked) {
      lastDate = bar.date;
      ++count;
    }
    return true;
  });
  if (count != 0 && firstDate != 0) {
    SetDate(first, firstDate);
    SetDate(last, lastDate);
  }
  return count;
}

// Goes by names alone and reads no record. Levels count as well as days, so a year with one month
// of two days gives 4; nodes without a period name are skipped with all below them.
unsigned int DStoreExtract_OHLCvsCount(const QevmsgField& set) {
  unsigned int count = 0;
  ZypmsgRecurs w(set);
  bool descend = true;
  while (w.Next(descend)) {
    const wchar_t unit = dstore::PeriodUnitOf(w.c_name());
    count += unit != 0;
    descend = unit != 0 && unit != L'D';
  }
  return count;
}

unsigned int DStoreExtract_IndexDSetCount(const QevmsgField& set) { return DStoreExtract_OHLCvsCount(set); }

// Returns 0, or -1 when the record can't be read. Unlike the period list, the volume is passed on
// as stored, without turning a negative one into 0.
int DStoreExtract_OHLCvs(const QevmsgField& item, double& open, double& high, double& low, double& close,
                         double& volume, double& shorts, std::int32_t& share) {
  dstore::Bar b;
  const bool ok = dstore::ReadBar(item.c_data(), b);
  open = b.open;
  high = b.high;
  low = b.low;
  close = b.close;
  volume = b.volume;
  shorts = b.hasShorts ? b.shorts : kMissing;
  share = b.hasShorts ? b.share : 0;
  return ok ? 0 : -1;
}

int DStoreExtract_IndexDSet(const QevmsgField& item, double& open, double& high, double& low, double& close) {
  // Set before the checks, so a refused record leaves four missing prices and no stale ones.
  open = high = low = close = kMissing;
  const QevmsgData& v = item.c_data();
  // the four prices end at byte 36: an index record needs no more
  if (!hvx::IsBinaryType(v.c_type()) || v.c_size() < 36) return -1;
  double prices[4];
  // The prices start at byte 4, which need not be aligned for a double, so they are copied out and
  // not read in place.
  std::memcpy(prices, v.data() + 4, sizeof prices);
  open = prices[0];
  high = prices[1];
  low = prices[2];
  close = prices[3];
  return 0;
}

// Returns 1 only when the market node, its Config attribute and the CurrencyCode item are all
// found; otherwise 0 with an empty code.
int DStoreExtract_CurrencyCode(const QevmsgField& node, std::wstring& code) {
  code.clear();
  QevmsgField market = Qevmsg_FindParentWithAttr(node, L"$Market");
  if (!market) return 0;
  QevmsgObject config = market.r_Attr().SelectObject(L"Config");
  if (!config) return 0;
  QevmsgObject currency = QevmsgField(config).r_Desc().SelectObject(L"CurrencyCode");
  if (!currency) return 0;
  code = QevmsgField(currency).c_wstr();
  return 1;
}
