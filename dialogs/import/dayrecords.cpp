#include "dialogs/import/dayrecords.h"

#include <cwchar>
#include <utility>

#include "halvex/event.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace {

QevmsgData PlaceholderRecord(std::int32_t yyyymmdd) {
  dstore::Bar b;
  b.date = yyyymmdd;
  return dstore::BarData(b);
}

}  // namespace

QevmsgField DayRecords_DeclarePeriod(QevmsgField& parent, const wchar_t* name, std::int32_t yyyymmdd) {
  QevmsgDesc& desc = parent.r_Desc();
  QevmsgObject found = desc.SelectObject(name);
  QevmsgField node;
  if (found.IsVoid()) {
    // Older history imported later goes before the later periods, so readers see dates in order.
    std::uint32_t at = desc.GetCount();
    while (at > 0) {
      QevmsgField prev = desc.GetAt(at - 1);
      const wchar_t* pn = prev.c_name();
      if (pn[0] != name[0] || plat::icompare(pn, name) <= 0) break;
      --at;
    }
    node.Seat(desc.InsertAt(at, name, PlaceholderRecord(yyyymmdd)));
    if (node.IsVoid()) Zypevent::ThrowZypevent();
  } else {
    node.Seat(found);
  }
  // a year or month keeps its days in a section of its own; a day has none (an empty section each
  // would grow the file's table, written whole at every save, by an entry a day)
  if (name[0] != L'D') node.r_Desc().SetPermissions(4, 0);
  return node;
}

namespace {

// The period node of the level the date falls in, made when missing, and the stored bar it holds
// (a placeholder dated at the period's start when it holds none).
QevmsgField DeclareTarget(QevmsgField& dset, const plat::DateParts& p, int level, QevmsgData& value,
                          dstore::Bar& stored) {
  wchar_t name[16];
  std::swprintf(name, 16, L"Y%04d", p.year);
  QevmsgField target = DayRecords_DeclarePeriod(dset, name, p.year * 10000 + 101);
  if (level >= DRL_MONTHLY) {
    std::swprintf(name, 16, L"M%02d", p.month);
    QevmsgField year = target;
    target.Seat(DayRecords_DeclarePeriod(year, name, p.year * 10000 + p.month * 100 + 1));
  }
  if (level >= DRL_DAILY) {
    std::swprintf(name, 16, L"D%02d", p.day);
    QevmsgField month = target;
    target.Seat(DayRecords_DeclarePeriod(month, name, p.year * 10000 + p.month * 100 + p.day));
  }
  value = target.c_data();
  if (!dstore::ReadBar(value, stored)) {
    std::int32_t start = level == DRL_YEARLY    ? p.year * 10000 + 101
                         : level == DRL_MONTHLY ? p.year * 10000 + p.month * 100 + 1
                                                : p.year * 10000 + p.month * 100 + p.day;
    value = PlaceholderRecord(start);
    dstore::ReadBar(value, stored);
  }
  return target;
}

constexpr std::pair<double dstore::Bar::*, std::uint32_t> kFields[] = {
    {&dstore::Bar::open, dstore::kFillOpen},   {&dstore::Bar::high, dstore::kFillHigh},
    {&dstore::Bar::low, dstore::kFillLow},     {&dstore::Bar::close, dstore::kFillClose},
    {&dstore::Bar::volume, dstore::kFillVolume}};

// Whether the data set's bars live only in its cache file, in a store whose paging callbacks merge
// the set's own nodes into that file field-wise (the data-store pane's).
bool WritesBehind(ZypmsgMgr* store, const QevmsgField& dset) {
  if (!store || !dset.IsField()) return false;
  ZypPageInFn in;
  ZypPageOutFn out;
  store->GetPaging(in, out);
  if (!in || !out) return false;
  const std::uint32_t bits = store->PageState(dset, 0, 0);
  return (bits & kZypPageCacheFile) && !(bits & kZypPageLoaded);
}

}  // namespace

namespace {

// The write rule: each present value replaces the held one with overwrite on, else fills an absent
// one. Written behind, the values that only filled are marked so for the merge into the cache.
bool WriteRecord(QevmsgField& dset, DATE date, const dstore::Bar& values, int level, bool overwrite, bool behind) {
  plat::DateParts p;
  if (!plat::ole_to_parts(date, p)) return false;
  QevmsgData value;
  dstore::Bar held;
  QevmsgField target = DeclareTarget(dset, p, level, value, held);
  std::uint32_t mask = behind ? dstore::FillOnlyMask(target) : 0;
  bool any = false;
  for (auto [field, bit] : kFields) {
    const double v = values.*field;
    if (!dstore::IsPresentToWrite(v)) continue;
    if (overwrite) {
      held.*field = v;
      mask &= ~bit;
      any = true;
    } else if (!dstore::IsPresentToWrite(held.*field)) {
      // a value held here already came first
      held.*field = v;
      mask |= bit;
      any = true;
    }
  }
  if (!any) return false;
  dstore::WriteBar(value, held);
  if (!target.SetData(value)) Zypevent::ThrowZypevent();
  if (behind) dstore::SetFillOnlyMask(target, mask);
  return true;
}

}  // namespace

bool DayRecords_WriteBar(QevmsgField& dset, DATE date, const dstore::Bar& values, int level, bool overwrite) {
  return WriteRecord(dset, date, values, level, overwrite, false);
}

bool DayRecords_WriteBarBehind(QevmsgField& dset, DATE date, const dstore::Bar& values, int level, bool overwrite) {
  return WriteRecord(dset, date, values, level, overwrite, true);
}

bool DayRecords_WriteInto(ZypmsgMgr* store, QevmsgField& dset, DATE date, const dstore::Bar& values, int level,
                          bool overwrite) {
  if (WritesBehind(store, dset)) {
    dset.r_Desc().SetPermissions(4, 0);
    const bool any = DayRecords_WriteBarBehind(dset, date, values, level, overwrite);
    store->PageState(dset, kZypPageModified, 0);
    return any;
  }
  DayRecordsEditBracket bracket(store, dset);
  return DayRecords_WriteBar(dset, date, values, level, overwrite);
}

DayRecordsEditBracket::DayRecordsEditBracket(ZypmsgMgr* store, const QevmsgField& dset) : m_store(store) {
  m_dset.Seat(dset);
  if (m_store && m_dset.IsField()) {
    m_pos = m_dset.GetZypos();
    m_bits = m_store->PageState(m_dset, 0, 0);
    m_store->PageIn(m_pos);
    // Paging in may give the set new node handles: seat on the node at its position again.
    if (!m_dset.IsField()) m_dset.Seat(m_store->Zypos2Object(m_pos));
  }
  if (m_dset.IsField()) m_dset.r_Desc().SetPermissions(4, 0);
}

DayRecordsEditBracket::~DayRecordsEditBracket() {
  if (!m_store || m_pos == 0) return;
  QevmsgObject node = m_store->Zypos2Object(m_pos);
  if (node.IsVoid()) return;
  m_store->PageState(node, kZypPageModified, 0);
  if (m_bits & kZypPagedOut) m_store->PageOut(m_pos, true);
}

void ImportSettings_Upgrade(QevmsgField& block) {
  for (const wchar_t* name : {L"Filename", L"Format", L"Overwrite"}) QevmsgRefactor_Move(block, name);
}

void ImportSettings_Write(QevmsgField& block, const std::wstring& path, const std::wstring& tag, bool overwrite) {
  ImportSettings_Upgrade(block);
  bool ok = !block.DeclareItem(L"Filename", QevmsgData(path), 1).IsVoid();
  ok = ok && !block.DeclareItem(L"Format", QevmsgData(tag), 1).IsVoid();
  ok = ok && !block.DeclareItem(L"Overwrite", QevmsgData(std::uint32_t(overwrite ? 1 : 0)), 1).IsVoid();
  if (!ok) Zypevent::ThrowZypevent();
}

QevmsgData ImportSettings_Read(const QevmsgField& block, const wchar_t* name) {
  QevmsgObject d = block.SelectObject(name);
  if (!d.IsVoid()) return QevmsgField(d).c_data();
  QevmsgObject a = block.r_Attr().SelectObject(name);
  if (!a.IsVoid()) return QevmsgField(a).c_data();
  return {};
}

void ImportSettings_Open(const QevmsgField& block, std::wstring& path, std::wstring& tag, bool& overwrite) {
  if (path.empty()) path = ImportSettings_Read(block, L"Filename").c_wstr();
  if (tag.empty()) tag = ImportSettings_Read(block, L"Format").c_wstr();
  overwrite = ImportSettings_Read(block, L"Overwrite").c_uint() != 0;
}
