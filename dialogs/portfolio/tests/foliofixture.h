// Small portfolio and model trees for the tests: an account with its transactions folder, year
// folders and contracts, and a check that every booking is held on both sides.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dialogs/portfolio/foliotree.h"
#include "halvex/tree.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace foliotest {

// Gives midnight of a day as an OLE day number, so Ole(2024, 3, 15) is 45366. Adding a fraction
// moves the time within that day, as the parcel test does with 0.4 and 0.9.
inline double Ole(int y, int m, int d) {
  double out = 0;
  plat::ole_from_parts(y, m, d, 0, 0, 0, out);
  return out;
}

// The constructor works from the root down, because a child can be declared only under a parent
// that is already seated. The attributes, not the node names, mark what a node is, so a hand-built
// node needs them as well.
struct File {
  QevmsgField root;
  QevmsgField account, tx;
  explicit File(bool model = false, const wchar_t* name = L"Folio") : root(name) {
    root.r_Attr().DeclareItem(model ? folio::kModelRoot : folio::kFolioRoot);
    account.Seat(root.DeclareItem(L"Broker"));
    account.r_Attr().DeclareItem(folio::kAccount);
    account.r_Attr().DeclareItem(folio::kFolder);
    tx.Seat(account.DeclareItem(L"Transactions"));
    tx.r_Attr().DeclareItem(folio::kFolder);
    tx.r_Attr().DeclareItem(folio::kTransaction);
    tx.r_Attr().DeclareItem(L"AccId", QevmsgData(L"ACC-1"));
    tx.r_Attr().DeclareItem(L"AccNam", QevmsgData(L"J Citizen"));
    tx.r_Attr().DeclareItem(L"HIN", QevmsgData(L"H123"));
  }
  // The folder is asked for by date, so 1 June stands for the whole year.
  QevmsgField Year(int y) { return folio::DeclareYearFolder(tx, Ole(y, 6, 1)); }
  // A contract with its fields; booked only sets the value of "QtyBkd".
  QevmsgField Add(int year, const wchar_t* name, const wchar_t* code, wchar_t type, double date, double qty,
                  double unit = 10, double total = -1, double booked = 0) {
    // The folder follows year and not date. A caller has to keep the two in step, or the contract
    // lies in a folder that does not match its own date.
    QevmsgField y = Year(year);
    QevmsgField c(y.r_Desc().PushBack(name, QevmsgData(1.0)));
    c.r_Attr().DeclareItem(folio::kContract, QevmsgData(1.0));
    c.DeclareItem(folio::kCde, QevmsgData(code));
    c.DeclareItem(folio::kTrdTyp, folio::TradeTypeValue(type));
    c.DeclareItem(folio::kDte, QevmsgData(date));
    c.DeclareItem(folio::kQty, QevmsgData(qty));
    c.DeclareItem(folio::kUntPrc, QevmsgData(unit));
    // A negative total means "work it out": 100 at 10 gives 1000. A total of 0 is stored as 0.
    c.DeclareItem(folio::kTotVal, QevmsgData(total < 0 ? qty * unit : total));
    // A nonzero booked has no entries below it, so such a contract fails BookingsHold: its entries
    // sum to 0.
    c.DeclareItem(folio::kQtyBkd, QevmsgData(booked));
    return c;
  }
};

inline double Booked(const QevmsgField& c) { return folio::ReadDouble(c, folio::kQtyBkd); }
inline int EntryCount(const QevmsgField& c) {
  QevmsgObject b = c.SelectObject(folio::kQtyBkd);
  return b.IsVoid() ? 0 : static_cast<int>(QevmsgField(b).r_Desc().GetCount());
}
// A missing entry gives -1, which cannot be mistaken for a booked quantity, since Allocate refuses
// anything not above 0.
inline double Entry(const QevmsgField& c, const wchar_t* name) {
  QevmsgObject b = c.SelectObject(folio::kQtyBkd);
  if (b.IsVoid()) return -1;
  QevmsgObject e = QevmsgField(b).SelectObject(name);
  return e.IsVoid() ? -1 : QevmsgField(e).c_double();
}

// Every entry names a contract of its transaction folder that holds the same quantity named after
// it, and every "QtyBkd" value is the sum of its entries.
inline ::testing::AssertionResult BookingsHold(const QevmsgField& tx) {
  ZypmsgRecurs walk(tx, false);
  bool descend = true;
  int n = 0;
  while (walk.Next(descend)) {
    // Set for the following Next call: folders are entered, while a contract's own fields are not
    // walked.
    descend = !walk.r_Attr().Exists(folio::kContract);
    if (descend) continue;
    QevmsgField c(static_cast<const QevmsgObject&>(walk));
    QevmsgObject b = c.SelectObject(folio::kQtyBkd);
    if (b.IsVoid()) continue;
    QevmsgField holder(b);
    const QevmsgDesc& d = holder.r_Desc();
    double sum = 0;
    for (std::uint32_t i = 0; i < d.GetCount(); ++i) {
      QevmsgField e = d.GetAt(i);
      sum += e.c_double();
      QevmsgField counter = folio::FindCounterContract(c, e);
      if (counter.IsVoid())
        return ::testing::AssertionFailure() << "entry " << plat::to_utf8(e.c_name()) << " of "
                                             << plat::to_utf8(c.c_name()) << " has no counter-contract";
      // The two sides are compared exactly, as they should hold the same number; a missing entry
      // reads as -1 and fails here too. The sum below gets a tolerance because adding doubles can
      // round.
      if (Entry(counter, c.c_name()) != e.c_double())
        return ::testing::AssertionFailure() << "entry " << plat::to_utf8(e.c_name()) << " of "
                                             << plat::to_utf8(c.c_name()) << " is not held back";
      ++n;
    }
    if (std::fabs(sum - Booked(c)) > 1e-9)
      return ::testing::AssertionFailure() << plat::to_utf8(c.c_name()) << " books " << Booked(c) << " but its entries "
                                           << sum;
  }
  // Entries are counted on both sides, so one booked pair adds 2 to n.
  return ::testing::AssertionSuccess() << n << " entries";
}

}  // namespace foliotest
