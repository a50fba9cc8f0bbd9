// The tree of portfolio and model files.
#include "dialogs/portfolio/foliotree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include "halvex/event.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace folio {

namespace {

// Allocate lets a quantity exceed what is left by this much. With 0.3 held and 0.1 booked, the
// subtraction gives 0.19999999999999998, and without the slack a request for 0.2 would be refused.
constexpr double kSlack = 1e-9;

// Names compare without regard to case, and a null name counts as empty.
bool SameName(const wchar_t* a, const wchar_t* b) { return plat::iequals(a ? a : L"", b ? b : L""); }

bool HasAttr(const QevmsgField& node, const wchar_t* name) { return node.r_Attr().Exists(name); }

// The contracts below a node, depth first; a contract is not entered.
void CollectContracts(const QevmsgField& top, std::vector<QevmsgField>& out) {
  if (top.IsVoid()) return;
  // A top that is itself a contract yields just itself, so RemoveContracts can pass either one
  // contract or a folder.
  if (HasAttr(top, kContract)) {
    out.push_back(top);
    return;
  }
  ZypmsgRecurs walk(top, false);
  bool descend = true;
  while (walk.Next(descend)) {
    const bool contract = HasAttr(walk, kContract);
    if (contract) out.emplace_back(QevmsgField(static_cast<const QevmsgObject&>(walk)));
    // Next() reads this on its following call, so the walk passes over a contract's own items and
    // goes on beside it.
    descend = !contract;
  }
}

// Bookings refer to contracts by name, so this sets how far such a name reaches: the enclosing
// transaction folder, or the whole tree when there is none above the contract.
QevmsgField ScopeOf(const QevmsgField& contract) {
  QevmsgField tx = Qevmsg_FindParentWithAttr(contract, kTransaction);
  if (!tx.IsVoid() && !tx.IsSame(contract)) return tx;
  return Qevmsg_GetRoot(contract);
}

// Only looks: a contract without "QtyBkd" gives a void field, where DeclareBooked would create the
// item.
QevmsgField BookedOf(const QevmsgField& contract) {
  QevmsgObject o = contract.SelectObject(kQtyBkd);
  return o.IsVoid() ? QevmsgField() : QevmsgField(o);
}

// The entry of `holder` named after `name`, the one worth `value` first.
QevmsgField EntryNamed(const QevmsgField& holder, const wchar_t* name, double value) {
  QevmsgField booked = BookedOf(holder);
  if (booked.IsVoid()) return {};
  QevmsgField first;
  const QevmsgDesc& d = booked.r_Desc();
  for (std::uint32_t i = 0, n = d.GetCount(); i < n; ++i) {
    QevmsgField e = d.GetAt(i);
    if (!SameName(e.c_name(), name)) continue;
    // The match is exact. With two entries of one name worth 100 and 40, asking for 40 returns the
    // second, and asking for 70 falls back to the first. NaN equals nothing, so passing it asks
    // for the first entry of that name.
    if (e.c_double() == value) return e;
    if (first.IsVoid()) first.Seat(e);
  }
  return first;
}

bool Sane(double v) { return std::isfinite(v) && v >= 0; }

std::wstring Describe(const QevmsgField& c) { return std::wstring(L"[") + c.c_name() + L"]"; }

// An entry must be of a number type, finite and not negative. The holder serves only the message,
// and why is written only on failure.
bool CheckEntry(const QevmsgField& holder, const QevmsgField& entry, std::wstring& why) {
  const QevmsgData& v = entry.c_data();
  if (!hvx::IsNumberType(v.c_type()) || !Sane(v.c_double())) {
    why = L"The booking " + std::wstring(entry.c_name()) + L" of " + Describe(holder) + L" is damaged";
    return false;
  }
  return true;
}

// Takes an entry off its contract: the entry goes and its value leaves "QtyBkd" (never below 0).
void TakeOff(QevmsgField& holder, QevmsgField& entry) {
  // The entry's value is read before the entry is dropped. A total of 100 less an entry of 40
  // leaves 60; a total of 30 less the same entry is held at 0.
  QevmsgField booked = BookedOf(holder);
  const double left = booked.c_double() - entry.c_double();
  booked.SetData(QevmsgData(left > 0 ? left : 0.0));
  entry.Drop();
}

// Keeps the total and its entries in step. Booking 50 more against a name that already has 100
// raises that entry to 150 and the total by 50, rather than adding a second entry of that name.
void AddEntry(QevmsgField& holder, const wchar_t* name, double q) {
  QevmsgField booked = DeclareBooked(holder);
  booked.SetData(QevmsgData(booked.c_double() + q));
  QevmsgObject e = booked.SelectObject(name);
  if (!e.IsVoid()) {
    QevmsgField entry(e);
    entry.SetData(QevmsgData(entry.c_double() + q));
  } else {
    booked.r_Desc().PushBack(name, QevmsgData(q));
  }
}

// A contract without bookings passes. The total need only be finite, while each entry has to
// satisfy CheckEntry. Nothing is changed, so callers can run this ahead of their edits.
bool CheckContractBookings(const QevmsgField& c, std::wstring& why) {
  QevmsgField booked = BookedOf(c);
  if (booked.IsVoid()) return true;
  if (!std::isfinite(booked.c_double())) {
    why = L"The booked quantity of " + Describe(c) + L" is damaged";
    return false;
  }
  const QevmsgDesc& d = booked.r_Desc();
  for (std::uint32_t i = 0, n = d.GetCount(); i < n; ++i)
    if (!CheckEntry(c, d.GetAt(i), why)) return false;
  return true;
}

// Contracts by name within one transaction folder (or root).
class ContractIndex {
 public:
  // The key is taken from the name as it is now. A contract renamed later is still found under its
  // old name, so lookups belong before any renaming.
  void Add(const QevmsgField& scope, const QevmsgField& c) { m_map[Key(scope, c.c_name())].push_back(c); }
  const std::vector<QevmsgField>* Find(const QevmsgField& scope, const wchar_t* name) const {
    auto it = m_map.find(Key(scope, name));
    return it == m_map.end() ? nullptr : &it->second;
  }

 private:
  // The folder's node address goes in front of the lowercased name, so equal names in two
  // transaction folders stay apart. The address identifies the folder only while its node exists,
  // so the index must not outlive the tree.
  static std::wstring Key(const QevmsgField& scope, const wchar_t* name) {
    return std::to_wstring(reinterpret_cast<std::uintptr_t>(scope.node())) + L"|" + plat::to_lower(name ? name : L"");
  }
  std::unordered_map<std::wstring, std::vector<QevmsgField>> m_map;
};

// Names can repeat, so a candidate counts only if it has an entry naming the contract back. One
// whose entry has the same value wins at once; otherwise the first with such an entry is taken,
// and void means none had one. If a booking of 40 could belong to two contracts whose entries back
// are 100 and 40, the second is chosen.
QevmsgField PickCounter(const std::vector<QevmsgField>& candidates, const QevmsgField& contract,
                        const QevmsgField& entry) {
  QevmsgField first;
  for (const QevmsgField& x : candidates) {
    if (x.IsSame(contract)) continue;
    QevmsgField back = EntryNamed(x, contract.c_name(), entry.c_double());
    if (back.IsVoid()) continue;
    if (back.c_double() == entry.c_double()) return x;
    if (first.IsVoid()) first.Seat(x);
  }
  return first;
}

// Fixed-point cells of any double a file may hold (the largest takes over 300 digits).
std::wstring Fmt(const wchar_t* format, double v) {
  wchar_t buf[400];
  if (std::swprintf(buf, 400, format, v) < 0) return L"?";
  return buf;
}

std::wstring DayText(double ole) {
  plat::DateParts p;
  if (!plat::ole_to_parts(ole, p)) return {};
  wchar_t buf[32];
  std::swprintf(buf, 32, L"%04d-%02d-%02d", p.year, p.month, p.day);
  return buf;
}

bool SameCode(const std::wstring& a, const std::wstring& b) { return plat::iequals(a, b); }

// Accepts 1 to 255 characters, none of them a control character.
bool NameUsable(const std::wstring& name) {
  if (name.empty() || name.size() > 255) return false;
  for (wchar_t c : name)
    if (c < 32 || c == 127) return false;
  return true;
}

}  // namespace

// ---- names and fields -----------------------------------------------------------------------------

bool IsValidDate(double ole) {
  plat::DateParts p;
  return plat::ole_to_parts(ole, p);
}

std::wstring YearFolderName(double ole) {
  plat::DateParts p;
  // A date that cannot be split gives year -1 and so the name "Y-001"; a date in 2024 gives
  // "Y2024".
  const int year = plat::ole_to_parts(ole, p) ? p.year : -1;
  wchar_t buf[32];
  std::swprintf(buf, 32, L"Y%04d", year);
  return buf;
}

// Kind F, 5 March 2024, type B, code ABC and n 0 give "F20240305-B-ABC"; n 2 adds "-2". Only the
// short front part goes through the fixed buffer, and the code is appended afterwards, so its
// length cannot overrun it. A date that cannot be split puts -1 in all three date fields.
std::wstring ContractName(wchar_t kind, double ole, wchar_t type, const std::wstring& code, unsigned n) {
  plat::DateParts p;
  int y = -1, m = -1, d = -1;
  if (plat::ole_to_parts(ole, p)) y = p.year, m = p.month, d = p.day;
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%lc%04d%02d%02d-%lc-", static_cast<wint_t>(kind), y, m, d, static_cast<wint_t>(type));
  std::wstring name = buf + code;
  if (n != 0) name += L"-" + std::to_wstring(n);
  return name;
}

bool IsCandidateName(const std::wstring& name, wchar_t kind, double ole, wchar_t type, const std::wstring& code) {
  const std::wstring base = plat::to_lower(ContractName(kind, ole, type, code, 0));
  const std::wstring lower = plat::to_lower(name);
  if (lower == base) return true;
  // Two more characters is the least a numbered name needs: the dash and one digit.
  if (lower.size() < base.size() + 2 || lower.compare(0, base.size(), base) != 0 || lower[base.size()] != L'-')
    return false;
  const std::wstring digits = lower.substr(base.size() + 1);
  // ContractName writes no suffix of 0 and no leading zeros, so "-0" and "-02" are not its names.
  if (digits[0] == L'0') return false;
  for (wchar_t c : digits)
    if (c < L'0' || c > L'9') return false;
  return true;
}

std::wstring FreeContractName(const QevmsgField& folder, wchar_t kind, double ole, wchar_t type,
                              const std::wstring& code, const QevmsgObject* self) {
  // the names of the folder, once, so that a crowded day costs no more than the folder's size
  std::map<std::wstring, int> taken;
  const QevmsgDesc& d = folder.r_Desc();
  for (std::uint32_t i = 0, n = d.GetCount(); i < n; ++i) {
    QevmsgField item = d.GetAt(i);
    // A contract being renamed does not block its own name; without this it would be pushed on to
    // the next number.
    if (self && item.IsSame(*self)) continue;
    ++taken[plat::to_lower(item.c_name())];
  }
  // The loop ends because the folder holds a finite number of names. If the plain name and "-1"
  // are taken, "-2" is returned.
  for (unsigned n = 0;; ++n) {
    std::wstring name = ContractName(kind, ole, type, code, n);
    if (!taken.count(plat::to_lower(name))) return name;
  }
}

// The year folder carries the date as its value and the kFolder marker as an attribute. Failure to
// declare it throws, so callers need not test the result for void.
QevmsgField DeclareYearFolder(QevmsgField& folder, double ole) {
  const std::wstring name = YearFolderName(ole);
  QevmsgField year(folder.DeclareItem(name.c_str(), QevmsgData(ole), 0));
  if (year.IsVoid()) Zypevent::ThrowZypevent();
  year.r_Desc().SetPermissions(4, 0);
  year.r_Attr().DeclareItem(kFolder, QevmsgData(std::int32_t{0}), 0);
  return year;
}

// Tests the start, its parent and its grandparent for the marker. Running out of tree, or a void
// start, must be told apart from a third miss: the first returns void or ends in the event, as the
// steps below decide, so callers handle both a void result and a throw.
QevmsgField FindFolder(const QevmsgField& start, const wchar_t* marker, const std::wstring& module) {
  QevmsgField node = start;
  for (int steps = 0; !node.IsVoid(); ++steps) {
    if (node.r_Attr().Exists(marker)) return node;
    if (steps == 2) break;
    if (!node.HasParent()) return QevmsgField();  // the top of the tree: no folder, and no error
    node.Seat(node.GetParent());
  }
  Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module.c_str())->Message(L"Folder synchronisation failed")->Throw();
  return QevmsgField();
}

wchar_t FileKind(const QevmsgObject& node) { return IsModelFile(node) ? L'M' : L'F'; }

// The marker sits on the root, so any node of a tree gives the same answer. Without a root the
// answer is false, and FileKind then says F.
bool IsModelFile(const QevmsgObject& node) {
  QevmsgField root = Qevmsg_GetRoot(node);
  return !root.IsVoid() && root.r_Attr().Exists(kModelRoot);
}

// The default stands in only for a missing item; one that is present gives whatever number its
// data converts to.
double ReadDouble(const QevmsgField& contract, const wchar_t* name, double dflt) {
  QevmsgObject o = contract.SelectObject(name);
  return o.IsVoid() ? dflt : QevmsgField(o).c_double();
}

std::wstring ReadText(const QevmsgField& contract, const wchar_t* name) {
  QevmsgObject o = contract.SelectObject(name);
  if (o.IsVoid()) return {};
  const QevmsgData& v = QevmsgField(o).c_data();
  // A value stored as a number, such as an all-digit stock code, is turned into text instead of
  // being lost.
  return v.IsText() ? std::wstring(v.c_wstr()) : v.ToString();
}

// Accepts both stored forms: text gives its first character, and a number gives its low 16 bits as
// a character, so 66 reads as B. A missing item or empty text gives 0, which matches neither B nor
// S.
wchar_t ReadTradeType(const QevmsgField& contract) {
  QevmsgObject o = contract.SelectObject(kTrdTyp);
  if (o.IsVoid()) return 0;
  const QevmsgData& v = QevmsgField(o).c_data();
  if (v.IsText()) return v.c_wstr()[0];
  return static_cast<wchar_t>(v.c_uint() & 0xFFFF);
}

// Stores the type as a 16-bit number whatever the width of wchar_t; ReadTradeType reads it back.
QevmsgData TradeTypeValue(wchar_t type) {
  const std::uint16_t c = static_cast<std::uint16_t>(type);
  return QevmsgData(&c, sizeof c, hvx::kUInt16);
}

// The range is checked before the cast because converting a double that does not fit is undefined
// in C++. The sign and fraction are dropped: -250.7 gives 250, 1e12 gives 4294967295, and NaN or
// infinity gives 0.
std::uint32_t ToCount(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::fabs(v);
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

QevmsgField DeclareBooked(QevmsgField& contract) {
  QevmsgField booked(contract.DeclareItem(kQtyBkd, QevmsgData(0.0), 0));
  if (booked.IsVoid()) Zypevent::ThrowZypevent();
  return booked;
}

// A quantity equal to the booked one counts as fully booked. A buy of 100 with 40 booked is OPEN
// and with 100 booked CLOSED; a sell goes from PENDING to MATCHED. Other types stay PENDING.
const wchar_t* StatusWord(wchar_t type, std::uint32_t qty, std::uint32_t booked) {
  if (qty > booked) return type == L'B' ? L"OPEN" : L"PENDING";
  if (type == L'B') return L"CLOSED";
  if (type == L'S') return L"MATCHED";
  return L"PENDING";
}

// In an OLE date before day 0 the fraction still counts forward from the whole day, so -1.25 is
// 06:00 on day -1. The ceiling gives -1, the mirrored value is -0.75 and its floor is -1; a plain
// floor would give -2, the day before.
double ChronoDay(double ole) {
  if (ole < 0) {
    const double whole = std::ceil(ole);
    ole = whole - (ole - whole);
  }
  return std::floor(ole);
}

std::vector<ParcelRow> ListParcels(const QevmsgField& root, const std::wstring& code, double date, bool dateValid,
                                   const QevmsgObject* exclude) {
  std::vector<ParcelRow> rows;
  if (root.IsVoid()) return rows;
  const double limit = ChronoDay(date);
  ZypmsgRecurs walk(root, false);
  bool descend = true;
  while (walk.Next(descend)) {
    // Folders are entered and contracts are not, so the same flag also tells whether this node can
    // be a row.
    descend = !walk.r_Attr().Exists(kContract);
    if (descend) continue;
    QevmsgField c(static_cast<const QevmsgObject&>(walk));
    if (exclude && c.IsSame(*exclude)) continue;
    if (!SameCode(ReadText(c, kCde), code) || ReadTradeType(c) != L'B') continue;
    const double dte = ReadDouble(c, kDte);
    // Whole days are compared, so a buy later on the limit day is still listed. The negated form
    // also leaves out a date that is NaN.
    if (dateValid && !(ChronoDay(dte) <= limit)) continue;
    // This writes to the tree: a listed contract without "QtyBkd" gets one of 0.
    const double booked = DeclareBooked(c).c_double();
    const double unit = ReadDouble(c, kUntPrc), total = ReadDouble(c, kTotVal);
    ParcelRow row;
    row.pos = c.GetZypos();
    // The last cell is the cost not yet booked. With a total of 220, a unit price of 2 and 40
    // booked, it shows 220 - 80 = 140.
    row.cells = {c.c_name(),
                 ReadText(c, kCde),
                 DayText(dte),
                 Fmt(L"%.2f", unit),
                 Fmt(L"%.0f", ReadDouble(c, kQty)),
                 Fmt(L"%.02f", total),
                 Fmt(L"%.0f", booked),
                 Fmt(L"%.0f", total - unit * booked)};
    rows.push_back(std::move(row));
  }
  return rows;
}

// ---- bookings -------------------------------------------------------------------------------------

double Remainder(const QevmsgField& contract) {
  // A quantity stored as negative counts by its size: -100 with 40 booked leaves 60.
  return std::fabs(ReadDouble(contract, kQty)) - ReadDouble(contract, kQtyBkd);
}

bool Allocate(QevmsgField& a, QevmsgField& b, double q, std::wstring& why) {
  if (a.IsVoid() || b.IsVoid()) {
    why = L"No contract to book against";
    return false;
  }
  if (a.IsSame(b)) {
    why = L"A contract cannot be booked against itself";
    return false;
  }
  if (!std::isfinite(q) || q <= 0) {
    why = L"The quantity to book must be greater than 0";
    return false;
  }
  // Both contracts are checked before either is written, so a refusal leaves the pair as it was.
  for (const QevmsgField* c : {&a, &b}) {
    const double booked = ReadDouble(*c, kQtyBkd);
    if (!std::isfinite(booked) || !std::isfinite(ReadDouble(*c, kQty))) {
      why = L"The quantities of " + Describe(*c) + L" are damaged";
      return false;
    }
    if (q > Remainder(*c) + kSlack) {
      why = L"Only " + std::to_wstring(static_cast<long long>(std::max(0.0, Remainder(*c)))) + L" of " + Describe(*c) +
            L" is left to book";
      return false;
    }
  }
  // Each side gets an entry under the other's name and its total grows by q. Booking 40 between B1
  // and S1 puts 40 under S1 in B1 and 40 under B1 in S1. PickCounter and the undo functions find
  // the other side through this mirror.
  const std::wstring nameA = a.c_name(), nameB = b.c_name();
  AddEntry(a, nameB.c_str(), q);
  AddEntry(b, nameA.c_str(), q);
  return true;
}

bool UndoPair(QevmsgField& a, QevmsgField& b, std::wstring& why, bool* changed) {
  if (changed) *changed = false;
  if (a.IsVoid() || b.IsVoid()) {
    why = L"No contract to undo";
    return false;
  }
  // NaN asks for the first entry by name. The other side is then searched for an entry of the same
  // value, so that repeated names undo the matching halves.
  QevmsgField ea = EntryNamed(a, b.c_name(), std::numeric_limits<double>::quiet_NaN());
  QevmsgField eb = EntryNamed(b, a.c_name(), ea.IsVoid() ? std::numeric_limits<double>::quiet_NaN() : ea.c_double());
  if (!ea.IsVoid() && !CheckEntry(a, ea, why)) return false;
  if (!eb.IsVoid() && !CheckEntry(b, eb, why)) return false;
  // Decided before the entries go, since a dropped entry's handle becomes void. An entry found on
  // one side only is still taken off; with none on either side the call succeeds and reports no
  // change.
  if (changed) *changed = !ea.IsVoid() || !eb.IsVoid();
  if (!ea.IsVoid()) TakeOff(a, ea);
  if (!eb.IsVoid()) TakeOff(b, eb);
  return true;
}

// Walks the whole scope on each call. ContractIndex spares that cost where many entries are
// resolved together.
QevmsgField FindCounterContract(const QevmsgField& contract, const QevmsgField& entry) {
  std::vector<QevmsgField> all;
  CollectContracts(ScopeOf(contract), all);
  std::vector<QevmsgField> named;
  for (const QevmsgField& c : all)
    if (SameName(c.c_name(), entry.c_name())) named.push_back(c);
  return PickCounter(named, contract, entry);
}

namespace {
struct Link {
  QevmsgField entry;    // on the contract
  QevmsgField counter;  // void when not found
};

// Changes nothing in the tree. On false, links may already hold some entries and must not be
// applied.
bool PlanUndo(const QevmsgField& contract, const ContractIndex* index, std::vector<Link>& links, std::wstring& why) {
  if (!CheckContractBookings(contract, why)) return false;
  QevmsgField booked = BookedOf(contract);
  if (booked.IsVoid()) return true;
  const QevmsgDesc& d = booked.r_Desc();
  for (std::uint32_t i = 0, n = d.GetCount(); i < n; ++i) {
    Link l{d.GetAt(i), {}};
    if (index) {
      if (const auto* named = index->Find(ScopeOf(contract), l.entry.c_name()))
        l.counter.Seat(PickCounter(*named, contract, l.entry));
    } else {
      l.counter.Seat(FindCounterContract(contract, l.entry));
    }
    // ApplyUndo also takes a value off the counter contract, so its bookings have to be sound too.
    if (!l.counter.IsVoid() && !CheckContractBookings(l.counter, why)) return false;
    links.push_back(l);
  }
  return true;
}

void ApplyUndo(QevmsgField& contract, std::vector<Link>& links) {
  const std::wstring name = contract.c_name();
  for (Link& l : links) {
    if (l.entry.IsVoid()) continue;  // gone with an earlier contract of the same removal
    if (!l.counter.IsVoid()) {
      // The contract's own entry supplies the value to look for, so it has to be taken off last.
      // Without a counter contract, only this side is undone.
      QevmsgField back = EntryNamed(l.counter, name.c_str(), l.entry.c_double());
      if (!back.IsVoid()) TakeOff(l.counter, back);
    }
    TakeOff(contract, l.entry);
  }
}
}  // namespace

bool UndoAllBookings(QevmsgField& contract, std::wstring& why) {
  std::vector<Link> links;
  if (!PlanUndo(contract, nullptr, links, why)) return false;
  ApplyUndo(contract, links);
  return true;
}

bool RemoveContracts(QevmsgField& node, std::wstring& why) {
  // The root has no parent to be removed from, so it is refused here.
  if (node.IsVoid() || !node.HasParent()) {
    why = L"Only an item of a tree can be removed";
    return false;
  }
  std::vector<QevmsgField> contracts;
  CollectContracts(node, contracts);
  // every booking is checked before anything changes
  for (const QevmsgField& c : contracts) {
    std::vector<Link> links;
    if (!PlanUndo(c, nullptr, links, why)) return false;
  }
  for (QevmsgField& c : contracts) {
    // Planned afresh for each contract, because undoing one drops entries on others. If a buy and
    // its sell are both below the node, undoing the buy also empties the sell's side, and links
    // kept from the first pass would point at entries already gone.
    std::vector<Link> links;
    PlanUndo(c, nullptr, links, why);
    ApplyUndo(c, links);
  }
  if (!node.Drop()) {
    Zypevent::ClearZypevent();
    why = L"The item could not be removed";
    return false;
  }
  return true;
}

// ---- version upgrade -------------------------------------------------------------------------------

std::uint32_t UpgradeTradeNames(QevmsgField& root, wchar_t kind) {
  // A file without the version attribute counts as version 0. The result is the version the file
  // has afterwards: kVersion on success, or the old number if the upgrade is abandoned, so a later
  // call tries again.
  std::uint32_t version = 0;
  QevmsgObject v = root.r_Attr().SelectObject(kVersionAttr);
  if (!v.IsVoid()) version = QevmsgField(v).c_uint();
  if (version >= kVersion) return version;
  try {
    // Plan first, from the tree as it stands: the links between contracts are resolved by node,
    // and the names chosen, before anything is renamed, so an event leaves the file untouched.
    std::vector<QevmsgField> contracts;
    CollectContracts(root, contracts);
    ContractIndex index;
    for (const QevmsgField& c : contracts) index.Add(ScopeOf(c), c);
    std::vector<Link> links;
    for (const QevmsgField& c : contracts) {
      QevmsgField booked = BookedOf(c);
      if (booked.IsVoid()) continue;
      const QevmsgDesc& d = booked.r_Desc();
      for (std::uint32_t i = 0, n = d.GetCount(); i < n; ++i) {
        Link l{d.GetAt(i), {}};
        if (const auto* named = index.Find(ScopeOf(c), l.entry.c_name())) l.counter.Seat(PickCounter(*named, c, l.entry));
        // An entry whose counter contract is not found is left out and keeps its name.
        if (!l.counter.IsVoid()) links.push_back(l);
      }
    }
    std::unordered_map<hvx::Node*, std::map<std::wstring, int>> taken;
    std::vector<std::pair<QevmsgField, std::wstring>> renames;
    for (const QevmsgField& c : contracts) {
      if (!c.Exists(kDte) || !c.Exists(kCde) || !c.Exists(kTrdTyp)) continue;  // nothing to name it by
      const double date = ReadDouble(c, kDte);
      const wchar_t type = ReadTradeType(c);
      const std::wstring code = ReadText(c, kCde);
      const std::wstring current = c.c_name();
      // A name that already fits, with or without a number, is kept, so numbered contracts are not
      // shuffled.
      if (IsCandidateName(current, kind, date, type, code)) continue;
      QevmsgField parent = c.GetParent();
      // The names under each parent are counted once, then updated with every planned rename, so
      // later choices see the folder as it will be.
      auto [it, fresh] = taken.try_emplace(parent.node());
      std::map<std::wstring, int>& names = it->second;
      if (fresh) {
        const QevmsgDesc& d = parent.r_Desc();
        for (std::uint32_t i = 0, n = d.GetCount(); i < n; ++i) ++names[plat::to_lower(d.GetAt(i).c_name())];
      }
      std::wstring name;
      for (unsigned n = 0;; ++n) {
        name = ContractName(kind, date, type, code, n);
        if (!names.count(plat::to_lower(name))) break;
      }
      // An overlong code or a control character in it is caught here, while the tree is still
      // unchanged.
      if (!NameUsable(name))
        Zypevent::MakeEvent(Zypevent::kError)
            ->Message(L"The contract %s cannot be named %s", current.c_str(), name.c_str())
            ->Throw();
      // Names are counted because items can share one. If two are called X and one is renamed, the
      // count falls to 1 and X stays taken; at 0 it is free for a later contract.
      if (--names[plat::to_lower(current)] <= 0) names.erase(plat::to_lower(current));
      ++names[plat::to_lower(name)];
      renames.emplace_back(c, name);
    }
    // Keyed by node, since the names are what is changing.
    std::unordered_map<hvx::Node*, bool> renamed;
    for (auto& [c, name] : renames) {
      c.c_name(name.c_str(), 0);
      renamed[c.node()] = true;
    }
    // only the entries naming a contract renamed here follow it
    for (Link& l : links)
      if (renamed.count(l.counter.node())) l.entry.c_name(l.counter.c_name(), 0);
    // The version is stamped last, so an event during the renaming leaves the old number in place.
    root.r_Attr().DeclareItem(kVersionAttr, QevmsgData(kVersion), 1);
    return kVersion;
  } catch (Zypevent* e) {
    e->Advice(kind == L'M' ? L"Model trade name upgrade abandoned" : L"Folio trade name upgrade abandoned")->Cancel(true);
  } catch (const std::exception& x) {
    Zypevent_catch(x)
        ->Advice(kind == L'M' ? L"Model trade name upgrade abandoned" : L"Folio trade name upgrade abandoned")
        ->Cancel(true);
  }
  return version;
}

}  // namespace folio
