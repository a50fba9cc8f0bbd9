// Merges of one data set into another, level by level and field by field.
#include <cwchar>
#include <cwctype>

#include "datastore/TavrinDStore.h"
#include "datastore/splitwalk.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace {

// Real sets are at most five levels deep (year, quarter, month, week, day).
constexpr int kMaxDepth = 32;

wchar_t NextUnit(wchar_t unit) {
  switch (unit) {
    case L'Y': return L'Q';
    case L'Q': return L'M';
    case L'M': return L'W';
    default: return L'D';
  }
}

// Period names sort as dates: compare the numbers after the letter ("Y2020" < "Y2021",
// "D5" < "D05" never happens as writers pad, but numbers compare by value either way).
bool NameLess(const wchar_t* a, const wchar_t* b) {
  const wchar_t* pa = a + 1;
  const wchar_t* pb = b + 1;
  auto digits = [](const wchar_t* p) {
    if (!*p) return false;
    for (; *p; ++p)
      if (*p < L'0' || *p > L'9') return false;
    return true;
  };
  if (digits(pa) && digits(pb)) {
    while (*pa == L'0' && pa[1]) ++pa;
    while (*pb == L'0' && pb[1]) ++pb;
    const std::size_t la = std::wcslen(pa), lb = std::wcslen(pb);
    if (la != lb) return la < lb;
    return std::wcscmp(pa, pb) < 0;
  }
  return plat::icompare(a, b) < 0;
}

// Where a new period node goes: after the last node of its unit that does not sort after it,
// before the first that does; at the end when the list holds none of its unit.
std::uint32_t InsertPosition(const QevmsgDesc& list, const wchar_t* name) {
  const wchar_t unit = dstore::PeriodUnitOf(name);
  const std::uint32_t n = list.GetCount();
  std::uint32_t pos = n;
  for (std::uint32_t i = n; i-- > 0;) {
    QevmsgField c = list.GetAt(i);
    const wchar_t* cn = c.c_name();
    if (dstore::PeriodUnitOf(cn) != unit) continue;
    if (!NameLess(name, cn)) break;
    pos = i;
  }
  return pos;
}

bool HasSplitDay(const QevmsgField& node) {
  if (dstore::PeriodUnitOf(node.c_name()) == L'D') return node.r_Attr().Exists(L"Split");
  ZypmsgRecurs w(node);
  bool descend = true;
  while (w.Next(descend)) {
    const wchar_t u = dstore::PeriodUnitOf(w.c_name());
    if (u == L'D' && w.r_Attr().Exists(L"Split")) return true;
    descend = u != 0 && u != L'D';
  }
  return false;
}

struct Merge {
  const wchar_t* module;
  const wchar_t* advice;
  bool overwrite;
  bool splitsGained = false;

  void Record(QevmsgField& d, const QevmsgField& s) const {
    dstore::Bar sb;
    if (!dstore::ReadBar(s.c_data(), sb)) return;
    dstore::Bar db;
    const bool had = dstore::ReadBar(d.c_data(), db);
    if (!had) db = dstore::Bar{};
    const bool grow = sb.hasShorts && dstore::IsPresentToWrite(sb.shorts) && !db.hasShorts;
    if (!dstore::MergeBar(db, sb, overwrite, dstore::FillOnlyMask(s)) && had && !grow) return;
    QevmsgData v = d.c_data();
    dstore::WriteBar(v, db);
    d.SetData(v);
  }

  void Attributes(QevmsgField& d, const QevmsgField& s, bool day) {
    const QevmsgAttr& sa = s.r_Attr();
    const std::uint32_t n = sa.GetCount();
    if (n == 0) return;
    QevmsgAttr& da = d.r_Attr();
    for (std::uint32_t i = 0; i < n; ++i) {
      QevmsgField a = sa.GetAt(i);
      if (da.Exists(a.c_name()) || plat::iequals(a.c_name(), dstore::kFillOnlyAttr)) continue;
      da.PushBack(a);
      if (day && plat::iequals(a.c_name(), L"Split")) splitsGained = true;
    }
  }

  // A level copied in whole gets the section flag on itself and on every level below it.
  static void MarkLevels(QevmsgField& added) {
    const wchar_t top = dstore::PeriodUnitOf(added.c_name());
    if (!top || top == L'D') return;
    added.r_Desc().SetPermissions(4, 0);
    ZypmsgRecurs w(added);
    bool descend = true;
    while (w.Next(descend)) {
      const wchar_t u = dstore::PeriodUnitOf(w.c_name());
      descend = u != 0 && u != L'D';
      if (descend) w.r_Desc().SetPermissions(4, 0);
    }
  }

  void Level(QevmsgField& dest, const QevmsgField& src, wchar_t unit, int depth) {
    if (depth > kMaxDepth)
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"%s", module)
          ->Message(L"Period levels nested deeper than %d", kMaxDepth)
          ->Advice(L"%s", advice)
          ->Throw();
    QevmsgDesc& dd = dest.r_Desc();
    // every level keeps its children in a section of their own, as every writer of levels does
    dd.SetPermissions(4, 0);
    const QevmsgDesc& sd = src.r_Desc();
    const std::uint32_t n = sd.GetCount();
    for (std::uint32_t i = 0; i < n; ++i) {
      QevmsgField s = sd.GetAt(i);
      const wchar_t* name = s.c_name();
      const wchar_t u = dstore::PeriodUnitOf(name);
      if (!u || !dstore::IsBarRecord(s.c_data())) continue;
      if (u == L'M' && unit != L'M' && unit != L'Q')
        Zypevent::MakeEvent(Zypevent::kError)
            ->Module_(L"%s", module)
            ->Message(L"Recursive period units mismatch[%lc vs %lc]", static_cast<wint_t>(unit),
                      static_cast<wint_t>(L'M'))
            ->Advice(L"%s", advice)
            ->Throw();
      QevmsgField d(dd.SelectObject(name));
      if (!d) {
        // nothing stored to judge a fill-only value against: the copy is plain
        QevmsgField added = dd.InsertAt(InsertPosition(dd, name), s);
        dstore::DropFillOnlyMasks(added);
        MarkLevels(added);
        if (!splitsGained && HasSplitDay(s)) splitsGained = true;
        continue;
      }
      Record(d, s);
      Attributes(d, s, u == L'D');
      if (u != L'D') Level(d, s, NextUnit(unit), depth + 1);
    }
  }
};

}  // namespace

namespace dstore {

std::uint32_t FillOnlyMask(const QevmsgField& node) {
  const QevmsgAttr& attrs = node.r_Attr();
  if (attrs.GetCount() == 0) return 0;
  QevmsgObject mark = attrs.SelectObject(kFillOnlyAttr);
  return mark.IsVoid() ? 0 : QevmsgField(mark).c_uint();
}

void SetFillOnlyMask(QevmsgField& node, std::uint32_t mask) {
  if (mask)
    node.r_Attr().DeclareItem(kFillOnlyAttr, QevmsgData(mask), 1);
  else if (node.r_Attr().GetCount())
    node.r_Attr().Delete(kFillOnlyAttr);
}

void DropFillOnlyMasks(QevmsgField& node) {
  if (PeriodUnitOf(node.c_name())) SetFillOnlyMask(node, 0);
  ZypmsgRecurs w(node);
  bool descend = true;
  while (w.Next(descend)) {
    const wchar_t u = PeriodUnitOf(w.c_name());
    if (u && w.r_Attr().GetCount()) w.r_Attr().Delete(kFillOnlyAttr);
    descend = u != 0 && u != L'D';
  }
}

}  // namespace dstore

namespace {

int MergeSets(const wchar_t* module, const wchar_t* advice, bool splits, QevmsgField& dest, const QevmsgField& src,
              wchar_t unit, int overwrite) {
  const bool top = unit == L'Y';
  // a data-set node keeps its levels in a section of their own
  if (top) dest.r_Desc().SetPermissions(4, 0);
  QevmsgField firstBefore;
  bool firstHadSplit = false;
  if (top && splits) {
    firstBefore.Seat(dstore::FirstDay(dest));
    firstHadSplit = firstBefore && firstBefore.r_Attr().Exists(L"Split");
  }
  Merge m{module, advice, overwrite != 0};
  auto resplit = [&] {
    if (!top || !splits) return;
    // where the first day went matters only when it had a split: the walk to it is not taken again
    bool firstMoved = false;
    if (firstHadSplit && !m.splitsGained) {
      QevmsgField firstAfter = dstore::FirstDay(dest);
      firstMoved = firstAfter && !firstAfter.IsSame(firstBefore);
    }
    if (m.splitsGained || firstMoved) QVStorePreprocess_OHLCvsSplits(dest);
  };
  try {
    m.Level(dest, src, unit, 0);
  } catch (Zypevent*) {
    resplit();  // what was merged before the fault stays, with its factors right
    throw;
  }
  resplit();
  return 1;
}

}  // namespace

int QVStore_MergeOHLCvsItems(QevmsgField& dest, const QevmsgField& src, wchar_t unit, int overwrite) {
  return MergeSets(L"QVStore_MergeOHLCvsItems", L"Internal OHLCvs dataset corruption", true, dest, src, unit,
                   overwrite);
}

int QVStore_MergeIndexDSetItems(QevmsgField& dest, const QevmsgField& src, wchar_t unit, int overwrite) {
  return MergeSets(L"QVStore_MergeIndexDSetItems", L"Internal IndexDSet corruption", false, dest, src, unit,
                   overwrite);
}
