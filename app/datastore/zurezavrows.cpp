/*
 * Turns the day records of one data set into list rows and writes edited cells back into those
 * records. Attach names the set, ReadColumns decides the columns and Refill walks the set into
 * m_rows; Cell then answers from those rows without touching the store. EndEdit returns to the
 * store through DayNode, and both it and Refill start from PageInSet, because paging can give
 * nodes new handles. The paging listener sets m_stale and calls onStale, except while a fill is
 * running. The free functions resolve a document path and record a tab's restart entry.
 */
#include "app/datastore/zurezavrows.h"

#include <cmath>
#include <cstring>

#include "app/datastore/qvstore.h"
#include "app/datastore/raise.h"
#include "app/shell/viewrequests.h"
#include "dialogs/split/splitdlg.h"
#include "platform/text.h"
#include "uihelpers/stringparser.h"

namespace zurezav {

namespace {

constexpr wchar_t kKeySep = L'\x1f';

// Negated so that a NaN, which compares false with everything, counts as missing along with
// kMissing and values below it.
bool Missing(double v) { return !(v > dstore::kMissing); }

// Offset of a price field in the day record.
std::size_t OffsetOf(Field f) {
  // The fields are 8-byte doubles packed from byte 4 on, so they are not aligned within the record
  // and are reached with memcpy. Close, for example, takes bytes 28 to 35. A field not listed
  // answers 0, so the caller must let Editable filter the column first.
  switch (f) {
    case Field::Open: return 4;
    case Field::High: return 12;
    case Field::Low: return 20;
    case Field::Close: return 28;
    case Field::Volume: return 36;
    default: return 0;
  }
}

// Must agree with OffsetOf, since EndEdit writes the record through one and the row through the
// other.
double& ValueOf(dstore::Bar& b, Field f) {
  switch (f) {
    case Field::Open: return b.open;
    case Field::High: return b.high;
    case Field::Low: return b.low;
    case Field::Volume: return b.volume;
    default: return b.close;
  }
}

bool IsDayName(const wchar_t* name) { return name && name[0] == L'D'; }

bool IsDayRecord(const QevmsgField& node) {
  // A record shorter than a full bar is refused here, before a field is read or written at its
  // offset.
  const QevmsgData& v = node.c_data();
  return v.c_size() >= dstore::kBarBytes && hvx::IsBinaryType(v.c_type());
}

}  // namespace

std::vector<Column> Columns(ListKind kind, bool shorts) {
  std::vector<Column> c{{L"Year", Align::Centre, 55, Field::Year},
                        {L"Month", Align::Centre, 55, Field::Month},
                        {L"Day", Align::Centre, 55, Field::Day}};
  if (kind == ListKind::IndexDSet) {
    // The index value lives in the close field, so showing and editing it take the same path as a
    // close price.
    c.push_back({L"Index", Align::Right, 60, Field::Close});
  } else {
    c.push_back({L"Open", Align::Right, 60, Field::Open});
    c.push_back({L"High", Align::Right, 60, Field::High});
    c.push_back({L"Low", Align::Right, 60, Field::Low});
    c.push_back({L"Close", Align::Right, 60, Field::Close});
    c.push_back({L"Volume", Align::Right, 120, Field::Volume});
    if (shorts) {
      c.push_back({L"Shorts", Align::Right, 100, Field::Shorts});
      c.push_back({L"% of Total", Align::Right, 100, Field::Share});
    }
  }
  c.push_back({L"Comments", Align::Left, 400, Field::Comments});
  return c;
}

const wchar_t* ViewKindName(ListKind kind) {
  return kind == ListKind::IndexDSet ? L"$CTabViewListIndexDSet" : L"$CTabViewListOHLCvs";
}

const wchar_t* WidthsClassName(ListKind kind) {
  return kind == ListKind::IndexDSet ? L"CTabViewListIndexDSet" : L"CZURezavListView";
}

double ReadCellValue(const std::wstring& text) {
  double v = 0;
  try {
    CLParser parser(text.c_str());
    // Exactly one number must be read: "12.5" gives 12.5, a text without a number the missing
    // value. A parser event ends the same way, cancelled here and not passed on.
    if (parser.Scanf(L"[ ][%f][ ]", &v) != 1) return dstore::kMissing;
  } catch (Zypevent* e) {
    e->Cancel(false);
    return dstore::kMissing;
  }
  // an overflow ("1e999") is no price either
  return std::isfinite(v) ? v : dstore::kMissing;
}

CZURezavRows::CZURezavRows(ListKind kind) : m_kind(kind) { m_cols = Columns(kind, false); }

CZURezavRows::~CZURezavRows() {
  // The listener captures this, so it must be gone before the members are.
  if (m_listener) QVStoreCore::RemoveSetContentListener(m_listener);
}

void CZURezavRows::Attach(ZypmsgMgr* store, std::uint64_t setPos) {
  m_store = store;
  m_setPos = setPos;
  m_rows.clear();
  // Registered once for the object's life. The callback compares with the current m_store and
  // m_setPos, so a second Attach needs no new listener.
  if (!m_listener)
    m_listener = QVStoreCore::AddSetContentListener([this](ZypmsgMgr* s, std::uint64_t pos) {
      if (s != m_store || pos != m_setPos) return;
      m_stale = true;
      // Held back during a fill, whose own page-in could otherwise ask for another fill without
      // end.
      if (!m_filling && onStale) onStale();
    });
}

void CZURezavRows::ReadColumns() {
  // Reset first, so that an index set, or a set that is gone, leaves the switch off.
  m_shorts = false;
  if (m_store && m_kind == ListKind::OHLCvs && m_store->IsField(m_setPos))
    m_shorts = QevmsgField(m_store->Zypos2Object(m_setPos)).r_Attr().Exists(L"$SHORTS");
  m_cols = Columns(m_kind, m_shorts);
}

// Handles taken before this call may no longer fit after it, so callers look up their day nodes
// only once it has returned.
QevmsgField CZURezavRows::PageInSet() {
  if (!m_store || !m_store->IsField(m_setPos))
    throw qvs::Error(L"CZURezavRows::PageInSet")->Message(L"The data set is no longer in its store");
  m_store->PageIn(m_setPos);
  // a page-in may give the set new handles: seat on the node at its position again
  QevmsgField set(m_store->Zypos2Object(m_setPos, 1));
  if (set.IsVoid())
    throw qvs::Error(L"CZURezavRows::PageInSet")->Message(L"The data set is no longer in its store");
  return set;
}

std::size_t CZURezavRows::Refill() {
  m_rows.clear();
  // Clears the flag on every way out, also when PageInSet throws; a flag left set would silence
  // onStale for good.
  struct Filling {
    bool& flag;
    explicit Filling(bool& f) : flag(f) { flag = true; }
    ~Filling() { flag = false; }
  } filling(m_filling);
  QevmsgField set = PageInSet();
  // Only after the page-in, since the listener may set the flag during it. If the page-in throws,
  // the rows stay empty and the flag keeps its value.
  m_stale = false;
  std::vector<std::wstring> path;  // names from below the set to the current node
  ZypmsgRecurs walk(set, false);
  bool descend = true;
  while (walk.Next(descend)) {
    const int depth = walk.Depth();
    // Drops the names of the branch just left. A node at depth 3 keeps the two names above it and
    // then adds its own.
    path.resize(static_cast<std::size_t>(depth > 0 ? depth - 1 : 0));
    path.emplace_back(walk.c_name());
    // a day candidate is not walked into
    descend = !IsDayName(walk.c_name());
    // A node with a day's name but no full binary record gives no row, and its children are
    // skipped too.
    if (descend || !IsDayRecord(walk)) continue;
    DayRow row;
    row.pos = walk.GetZypos();
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (i) row.key += kKeySep;
      row.key += path[i];
    }
    dstore::ReadBar(walk.c_data(), row.bar);
    if (m_kind == ListKind::OHLCvs) {
      QevmsgObject split = walk.r_Attr().SelectObject(L"Split");
      if (split.IsField()) row.comment = QVStoreStockSplitDlg::MakeSplitSummaryLabel(QevmsgField(split));
    }
    m_rows.push_back(std::move(row));
  }
  return m_rows.size();
}

std::wstring CZURezavRows::Cell(std::size_t r, int col) const {
  if (r >= m_rows.size() || col < 0 || col >= static_cast<int>(m_cols.size())) return {};
  const DayRow& row = m_rows[r];
  const Field f = m_cols[col].field;
  // Edited texts win over the record's own format: a volume of 1500 reads "1500.00" after an edit
  // and "1500" after the next fill.
  for (const auto& [field, text] : row.edited)
    if (field == f) return text;
  const dstore::Bar& b = row.bar;
  const int date = b.date;
  switch (f) {
    // For the date 20240315 the year is 20240315 / 10000 = 2024, the month 202403 - 202400 = 3 and
    // the day the remainder 15, each padded to four characters.
    case Field::Year: return plat::wformat(L"%4i", date / 10000);
    case Field::Month: return plat::wformat(L"%4i", date / 100 - (date / 10000) * 100);
    case Field::Day: return plat::wformat(L"%4i", date % 100);
    case Field::Open:
    case Field::High:
    case Field::Low:
    case Field::Close: {
      // The const_cast only serves ValueOf's signature; the value is read, not changed.
      const double v = ValueOf(const_cast<dstore::Bar&>(b), f);
      return Missing(v) ? std::wstring() : plat::wformat(L"%.2f", v);
    }
    case Field::Volume: return Missing(b.volume) ? std::wstring() : plat::wformat(L"%.0f", b.volume);
    case Field::Shorts:
      return m_shorts && b.hasShorts && b.shorts > 0 ? plat::wformat(L"%.0f", b.shorts) : std::wstring();
    case Field::Share:
      // the import stores the percentage times 100
      return m_shorts && b.hasShorts && b.share > 0 ? plat::wformat(L"%.3f", b.share / 100.0) : std::wstring();
    case Field::Comments: return m_kind == ListKind::OHLCvs ? row.comment : std::wstring();
  }
  return {};
}

bool CZURezavRows::Editable(int col) const {
  if (col < 0 || col >= static_cast<int>(m_cols.size())) return false;
  switch (m_cols[col].field) {
    case Field::Open:
    case Field::High:
    case Field::Low:
    case Field::Volume: return m_kind == ListKind::OHLCvs;
    case Field::Close: return true;
    default: return false;
  }
}

QevmsgField CZURezavRows::DayNode(std::size_t r) {
  if (r >= m_rows.size())
    throw qvs::Error(L"CZURezavRows::DayNode")->Message(L"Row %zu is not in the list", r);
  QevmsgField set = PageInSet();
  DayRow& row = m_rows[r];
  // The stored position is a shortcut. It counts only if the node's parents lead up to this set
  // and the node is still a day record, because after paging the position may belong to something
  // else.
  if (row.pos && m_store->IsField(row.pos)) {
    QevmsgField day(m_store->Zypos2Object(row.pos));
    for (QevmsgField up = day.GetParent(); up.IsField(); up.Seat(up.GetParent()))
      if (up.IsSame(set)) {
        if (IsDayName(day.c_name()) && IsDayRecord(day)) return day;
        break;
      }
  }
  QevmsgField node = set;
  std::size_t from = 0;
  // Follows the key one name at a time. For the names A, B and D1 the key has 6 characters: from
  // runs 0, 2, 4 and ends at 7, past the size. A name that is not found stops the loop early.
  while (node.IsField() && from <= row.key.size()) {
    std::size_t to = row.key.find(kKeySep, from);
    if (to == std::wstring::npos) to = row.key.size();
    node.Seat(node.r_Desc().SelectObject(row.key.substr(from, to - from).c_str()));
    from = to + 1;
  }
  if (!node.IsField() || !IsDayRecord(node)) {
    std::wstring shown = row.key;
    for (wchar_t& c : shown)
      if (c == kKeySep) c = L'/';
    throw qvs::Error(L"CZURezavRows::DayNode")
        ->Message(L"The day %s is no longer in the data set", shown.c_str())
        ->Advice(L"Refresh the list (F5)");
  }
  // Lets the next edit of this row take the shortcut again.
  row.pos = node.GetZypos();
  return node;
}

std::wstring CZURezavRows::EndEdit(std::size_t r, int col, const std::wstring& text) {
  if (!Editable(col) || r >= m_rows.size()) return Cell(r, col);
  const Field f = m_cols[col].field;
  QevmsgField day = DayNode(r);
  const double value = ReadCellValue(text);
  QevmsgData record = day.c_data();
  double stored = 0;
  std::memcpy(&stored, record.data() + OffsetOf(f), sizeof stored);
  std::wstring shown = Missing(value) ? std::wstring() : plat::wformat(L"%.2f", value);
  // a missing value is one bit pattern: only a real change marks the set
  const bool changed = std::isnan(stored) || stored != value;
  if (changed) {
    std::memcpy(record.data() + OffsetOf(f), &value, sizeof value);
    // A failure throws before the row is updated, so the list goes on showing the old value.
    if (!day.SetData(record)) Zypevent::ThrowZypevent();
    QevmsgField set(m_store->Zypos2Object(m_setPos));
    // the set's own modified bit: the next flush writes its cache file
    m_store->PageState(set, kZypPageModified, 0);
    m_store->SetModified();
  }
  // The row follows even when the record needed no writing: typing "12.5" over 12.5 shows "12.50".
  // The reference stays valid because the paging callback may only schedule a refill, not run one.
  DayRow& row = m_rows[r];
  ValueOf(row.bar, f) = value;
  bool replaced = false;
  for (auto& [field, t] : row.edited)
    if (field == f) {
      t = shown;
      replaced = true;
    }
  if (!replaced) row.edited.emplace_back(f, shown);
  return shown;
}

bool OpenDocPath(const std::wstring& path, ZypmsgMgr*& store, std::uint64_t& position, const wchar_t* module) {
  std::int64_t pos = 0;
  // Cleared before the checks, so that each false return leaves a null store and position 0.
  store = nullptr;
  position = 0;
  ZypmsgMgr* s = nullptr;
  if (!ParseStoreItemPath(path, s, pos, module)) return false;
  // The sign is tested before the cast, as a negative position would turn into a huge unsigned
  // one.
  if (pos <= 0 || !s->IsField(static_cast<std::uint64_t>(pos)) ||
      QevmsgField(s->Zypos2Object(static_cast<std::uint64_t>(pos), 1)).IsVoid()) {
    Zypevent::ClearZypevent();
    Zypevent::MakeEvent(Zypevent::kWarning)
        ->Module_(L"%s", module)
        ->Message(L"The data set named by the document path is not in its store")
        ->Message(L"%s", path.c_str())
        ->Advice(L"The tab is not opened")
        ->Cancel();
    return false;
  }
  store = s;
  position = static_cast<std::uint64_t>(pos);
  return true;
}

std::wstring DocTitle(const std::wstring& name, bool modified) { return modified ? name + L"*" : name; }

void RecordRestart(QevmsgField& workspaceRoot, ZypmsgMgr& store, std::uint64_t position, const wchar_t* viewKind,
                   bool active) {
  QevmsgField restarts(workspaceRoot.r_Attr().DeclareItem(L"Restarts"));
  const std::wstring storeName = store.GetRootname();
  const std::wstring base = plat::wformat(L"%lld", static_cast<long long>(position));
  std::wstring name = base;
  // Ends at a free name or at an entry that may be replaced. If another store holds "4096", the
  // next names tried are "4096 (2)" and "4096 (3)".
  for (int n = 2;; ++n) {
    QevmsgObject taken = restarts.r_Desc().SelectObject(name.c_str());
    if (!taken.IsField()) break;
    QevmsgObject other = QevmsgField(taken).r_Attr().SelectObject(L"QVDStoreName");
    const wchar_t* otherName = other.IsField() ? QevmsgField(other).c_wstr() : nullptr;
    // the same tab recorded before, or an entry of no store: replaced
    if (!otherName || plat::iequals(std::wstring_view(otherName), storeName)) {
      restarts.r_Desc().Delete(name.c_str());
      break;
    }
    name = plat::wformat(L"%s (%i)", base.c_str(), n);
  }
  // The value stays the plain position even when the name got a suffix, so a reader must take the
  // position from the value.
  QevmsgField entry(restarts.r_Desc().PushBack(name.c_str(), QevmsgData(position)));
  if (entry.IsVoid()) Zypevent::ThrowZypevent();
  entry.r_Attr().DeclareItem(viewKind, QevmsgData(std::int32_t{0}));
  entry.r_Attr().DeclareItem(L"QVDStoreName", QevmsgData(storeName));
  if (active) entry.r_Attr().DeclareItem(L"$TabViewActive", QevmsgData(position));
}

}  // namespace zurezav
