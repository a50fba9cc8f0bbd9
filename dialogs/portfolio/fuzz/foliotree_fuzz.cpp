// libFuzzer target: portfolio trees as another machine may send them. The bytes build a tree of
// contracts with odd names, codes, dates, quantities and booking entries; bookings are then
// allocated, undone and removed, the parcel list is read and the names are upgraded. A refused
// step must leave the tree as it was, an allocation must add exactly its quantity to both sides,
// and a second upgrade must change nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "dialogs/portfolio/foliotree.h"
#include "dialogs/portfolio/fuzz/foliotree_steps.h"
#include "halvex/event.h"

namespace {

// Turns a byte string into steps on one portfolio tree and aborts with a line number as soon as a
// rule is broken. Bytes hands the input out in order, and each step first lists the contracts
// afresh, then picks its arguments from the pools. The order of the reads is a format shared with
// the seeds program: moving, adding or dropping one shifts the meaning of the bytes after it. When
// the steps are done, the upgrade runs on whatever tree they left.
void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

// Past the end Next gives 0, so a step cut short still runs, with the first entry of each pool.
// Pick wraps by modulo: byte 12 on the ten names is index 2, "B".
class Bytes {
 public:
  Bytes(const std::uint8_t* d, std::size_t n) : m_d(d), m_n(n) {}
  bool More() const { return m_i < m_n; }
  std::uint8_t Next() { return m_i < m_n ? m_d[m_i++] : 0; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&pool)[N]) {
    return pool[Next() % N];
  }

 private:
  const std::uint8_t* m_d;
  std::size_t m_n, m_i = 0;
};

using namespace foliofuzz;

// Forms 2 and 3 both store a number. The quantity byte is read in that case alone: bytes 2 and 13
// store kQuantities[3], which is 30.
void SetNumber(QevmsgField& c, const wchar_t* name, Bytes& in) {
  switch (in.Next() % 4) {
    case kAbsent: break;
    case kAsText: c.DeclareItem(name, QevmsgData(L"text"), 1); break;
    default: c.DeclareItem(name, QevmsgData(in.Pick(kQuantities)), 1); break;
  }
}

// Does not go below a contract, so the booking entries under its "QtyBkd" are not taken for
// contracts.
std::vector<QevmsgField> Contracts(const QevmsgField& root) {
  std::vector<QevmsgField> out;
  ZypmsgRecurs walk(root, false);
  bool descend = true;
  while (walk.Next(descend)) {
    descend = !walk.r_Attr().Exists(folio::kContract);
    if (!descend) out.emplace_back(static_cast<const QevmsgObject&>(walk));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  Bytes in(data, size);
  const bool model = in.Next() & 1;
  const wchar_t kind = model ? L'M' : L'F';
  QevmsgField root(L"File");
  root.r_Attr().DeclareItem(model ? folio::kModelRoot : folio::kFolioRoot);
  QevmsgField account(root.DeclareItem(L"Account"));
  QevmsgField tx(account.DeclareItem(L"Transactions"));
  if (in.Next() % 8 != 0) tx.r_Attr().DeclareItem(folio::kTransaction);
  std::vector<QevmsgField> years;
  // y * 3 % 8 gives 0, 3 and 6: 15 March 2024, 30 December 1899 and a number before the earliest
  // OLE date.
  for (int y = 0; y < kYearFolders; ++y) years.emplace_back(folio::DeclareYearFolder(tx, kDates[y * 3 % 8]));

  for (int steps = 0; in.More() && steps < 64; ++steps) {
    // Listed anew for each step because kRemove may have dropped contracts that an older list
    // still held.
    std::vector<QevmsgField> all = Contracts(root);
    auto any = [&]() -> QevmsgField { return all.empty() ? QevmsgField() : all[in.Next() % all.size()]; };
    std::wstring why;
    switch (in.Next() % 8) {
      case kAddContract:
      case kAddContract + 1: {
        QevmsgField c(years[in.Next() % years.size()].r_Desc().PushBack(in.Pick(kNames), QevmsgData(1.0)));
        c.r_Attr().DeclareItem(folio::kContract, QevmsgData(1.0));
        if (in.Next() & 1) c.DeclareItem(folio::kCde, QevmsgData(in.Pick(kCodes)));
        const std::uint8_t t = in.Next() % 5;
        if (t <= kOther) c.DeclareItem(folio::kTrdTyp, folio::TradeTypeValue(L"BSX"[t]));
        if (t == kSellWord) c.DeclareItem(folio::kTrdTyp, QevmsgData(L"Sell"));
        if (in.Next() & 1) c.DeclareItem(folio::kDte, QevmsgData(in.Pick(kDates)));
        SetNumber(c, folio::kQty, in);
        SetNumber(c, folio::kQtyBkd, in);
        break;
      }
      case kAddBooking: {
        QevmsgField c = any();
        if (c.IsVoid()) break;
        // Flag 0 keeps a stored value, and the entry below is added without raising it. A new
        // "QtyBkd" of 0 with an entry of 100 is thus a damaged contract, and undoing that entry
        // must be refused.
        QevmsgField booked(c.DeclareItem(folio::kQtyBkd, QevmsgData(0.0), 0));
        // arguments read one statement at a time: their order in a call is the compiler's
        const bool number = in.Next() & 1;
        const wchar_t* name = in.Pick(kNames);
        booked.r_Desc().PushBack(name, number ? QevmsgData(in.Pick(kQuantities)) : QevmsgData(L"x"));
        break;
      }
      case kAllocate: {
        QevmsgField a = any(), b = any();
        if (a.IsVoid() || b.IsVoid()) break;
        const double q = in.Pick(kQuantities);
        const double ba = folio::ReadDouble(a, folio::kQtyBkd), bb = folio::ReadDouble(b, folio::kQtyBkd);
        const std::wstring before = root.ToText();
        if (folio::Allocate(a, b, q, why)) {
          Check(!a.IsSame(b) && q > 0);
          // Exact equality fits because both sides do the same single addition. NaN equals
          // nothing, so an allocation accepted on a NaN "QtyBkd" would fail here.
          Check(folio::ReadDouble(a, folio::kQtyBkd) == ba + q && folio::ReadDouble(b, folio::kQtyBkd) == bb + q);
        } else {
          // The whole tree is compared as text, so a write to one side before the refusal shows
          // too.
          Check(root.ToText() == before);
        }
        break;
      }
      case kUndoPair: {
        QevmsgField a = any(), b = any();
        if (a.IsVoid() || b.IsVoid()) break;
        const std::wstring before = root.ToText();
        if (!folio::UndoPair(a, b, why)) Check(root.ToText() == before);
        break;
      }
      case kUndoAll: {
        QevmsgField c = any();
        if (c.IsVoid()) break;
        const std::wstring before = root.ToText();
        if (!folio::UndoAllBookings(c, why)) Check(root.ToText() == before);
        break;
      }
      case kRemove: {
        QevmsgField c = (in.Next() & 3) == 0 ? years[in.Next() % years.size()] : any();
        if (c.IsVoid()) break;
        const std::wstring before = root.ToText();
        if (!folio::RemoveContracts(c, why)) Check(root.ToText() == before);
        Contracts(root);
        break;
      }
      default: {  // kListParcels
        const wchar_t* code = in.Pick(kCodes);
        const double date = in.Pick(kDates);
        const bool dateValid = in.Next() & 1;
        for (const auto& row : folio::ListParcels(tx, code, date, dateValid))
          Check(row.cells.size() == 8);
        break;
      }
    }
    Check(root.AssertValid());
  }

  const std::uint32_t v = folio::UpgradeTradeNames(root, kind);
  // Events left by an abandoned upgrade are cleared, since the next input runs in the same
  // process.
  Zypevent::ClearZypevent();
  if (v == folio::kVersion) {
    const std::wstring once = root.ToText();
    // With the version still there, the second call would return at once and prove nothing.
    root.r_Attr().Delete(folio::kVersionAttr);
    Check(folio::UpgradeTradeNames(root, kind) == folio::kVersion);
    const std::wstring twice = root.ToText();
    if (twice != once) std::fprintf(stderr, "first run:\n%ls\nsecond run:\n%ls\n", once.c_str(), twice.c_str());
    Check(twice == once);
  }
  Check(root.AssertValid());
  Zypevent::ClearZypevent();
  return 0;
}
