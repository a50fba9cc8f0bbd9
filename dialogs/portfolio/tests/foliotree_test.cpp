// The file tree: contract names, the upgrade, and bookings written, undone and removed on both
// sides without a quantity lost or counted twice.
#include <gtest/gtest.h>

#include <limits>

#include "dialogs/portfolio/contractdlg.h"
#include "dialogs/portfolio/foliotree.h"
#include "dialogs/portfolio/selldlg.h"
#include "dialogs/portfolio/tests/foliofixture.h"
#include "halvex/event.h"
#include "peer/testing/peertest.h"

using foliotest::Booked;
using foliotest::BookingsHold;
using foliotest::Entry;
using foliotest::EntryCount;
using foliotest::File;
using foliotest::Ole;

namespace {
const double kMar15 = Ole(2024, 3, 15);
// Serves both as an invalid date and as an invalid quantity. Comparisons with it, other than !=,
// are false.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(FolioNames, DateTypeCodeAndNumber) {
  struct Case {
    wchar_t kind, type;
    unsigned n;
    const wchar_t* name;
  };
  // Number 0 leaves the name bare; other numbers are appended after a dash without padding, so 2
  // gives "-2" and 12 gives "-12".
  const Case cases[] = {
      {L'F', L'B', 0, L"F20240315-B-XYZ"},   {L'F', L'S', 0, L"F20240315-S-XYZ"},
      {L'M', L'B', 0, L"M20240315-B-XYZ"},   {L'M', L'S', 1, L"M20240315-S-XYZ-1"},
      {L'F', L'B', 2, L"F20240315-B-XYZ-2"}, {L'F', L'B', 12, L"F20240315-B-XYZ-12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folio::ContractName(c.kind, kMar15, c.type, L"XYZ", c.n), c.name);
    std::wstring out;
    // The dialog has its own entry point for names, which must agree with the tree's function, or
    // a contract saved from the dialog would not fit the name the upgrade expects.
    EXPECT_EQ(CWSFolioContractDlg::MakeContractName(c.kind, plat::OleDateTime(kMar15), c.type, L"XYZ", int(c.n), out), 0);
    EXPECT_EQ(out, c.name);
  }
  // an invalid date
  EXPECT_EQ(folio::YearFolderName(kNaN), L"Y-001");
  EXPECT_EQ(folio::YearFolderName(kMar15), L"Y2024");
  // The text is what -1 gives for year, month and day when padded to four, two and two places:
  // "-001", "-1" and "-1". An invalid date thus still yields a name instead of failing.
  EXPECT_EQ(folio::ContractName(L'F', kNaN, L'B', L"XYZ", 0), L"F-001-1-1-B-XYZ");
  plat::OleDateTime bad;
  // Clearing the flag is enough to make the date invalid, whatever value it holds; the result has
  // to match the one for a NaN date above.
  bad.m_valid = false;
  std::wstring out;
  CWSFolioContractDlg::MakeContractName(L'F', bad, L'B', L"XYZ", 0, out);
  EXPECT_EQ(out, L"F-001-1-1-B-XYZ");
}

// Walks the number upwards as names are taken: bare name, then -1, -2 and so on, with no stop at
// one digit. The checks build on each other, since each PushBack takes one more name in the same
// folder.
TEST(FolioNames, AFreeNameIsFoundPastTenOfOneDay) {
  File f;
  QevmsgField year = f.Year(2024);
  EXPECT_EQ(folio::FreeContractName(year, L'F', kMar15, L'B', L"XYZ"), L"F20240315-B-XYZ");
  year.r_Desc().PushBack(L"f20240315-b-xyz");  // names are compared as the store finds them
  year.r_Desc().PushBack(L"F20240315-B-XYZ-1");
  EXPECT_EQ(folio::FreeContractName(year, L'F', kMar15, L'B', L"XYZ"), L"F20240315-B-XYZ-2");
  // With the bare name and -1 already there, -2 to -9 bring the folder to ten taken names, so the
  // next free one needs two digits.
  for (int n = 2; n <= 9; ++n) year.r_Desc().PushBack(folio::ContractName(L'F', kMar15, L'B', L"XYZ", n).c_str());
  EXPECT_EQ(folio::FreeContractName(year, L'F', kMar15, L'B', L"XYZ"), L"F20240315-B-XYZ-10") << "the eleventh";
  year.r_Desc().PushBack(L"F20240315-B-XYZ-10");
  EXPECT_EQ(folio::FreeContractName(year, L'F', kMar15, L'B', L"XYZ"), L"F20240315-B-XYZ-11") << "the twelfth";
  // a contract does not take its own name away
  QevmsgField self = year.r_Desc().GetAt(0);
  ASSERT_STREQ(self.c_name(), L"f20240315-b-xyz");
  // Passing the contract's own node leaves it out of the search. Without that, its lower-case name
  // would block the bare name and the contract would be given -11 instead.
  EXPECT_EQ(folio::FreeContractName(year, L'F', kMar15, L'B', L"XYZ", &self), L"F20240315-B-XYZ");
  EXPECT_TRUE(folio::IsCandidateName(L"F20240315-B-XYZ-11", L'F', kMar15, L'B', L"XYZ"));
  // A suffix counts only in the form ContractName writes it: no leading zero, no dash without a
  // number, and no longer code that merely begins with XYZ.
  EXPECT_FALSE(folio::IsCandidateName(L"F20240315-B-XYZ-01", L'F', kMar15, L'B', L"XYZ"));
  EXPECT_FALSE(folio::IsCandidateName(L"F20240315-B-XYZ-", L'F', kMar15, L'B', L"XYZ"));
  EXPECT_FALSE(folio::IsCandidateName(L"F20240315-B-XYZW", L'F', kMar15, L'B', L"XYZ"));
}

TEST(FolioNames, StatusWords) {
  struct Case {
    wchar_t type;
    std::uint32_t qty, booked;
    const wchar_t* word;
  };
  // The second word of each type appears once booked reaches the quantity: CLOSED for a buy, also
  // at 0 of 0, and MATCHED for a sell. A type that is neither stays PENDING even at 100 of 100.
  for (const Case& c : {Case{L'B', 100, 30, L"OPEN"}, Case{L'B', 100, 100, L"CLOSED"}, Case{L'B', 0, 0, L"CLOSED"},
                        Case{L'S', 100, 30, L"PENDING"}, Case{L'S', 100, 100, L"MATCHED"},
                        Case{L'X', 100, 100, L"PENDING"}})
    EXPECT_STREQ(folio::StatusWord(c.type, c.qty, c.booked), c.word) << int(c.type) << " " << c.qty << "/" << c.booked;
}

// ---- bookings -------------------------------------------------------------------------------------

TEST(FolioBookings, AllocateThenUndoRestoresBothSides) {
  // The parcel A gets a booking from OTHER first, so that undoing the pair SELL-1 and A has
  // something to leave alone. Comparing the text of the whole tree catches changes that checks of
  // single values would miss.
  File f;
  QevmsgField sell = f.Add(2024, L"SELL-1", L"XYZ", L'S', kMar15, 150);
  QevmsgField a = f.Add(2024, L"A", L"XYZ", L'B', Ole(2024, 1, 2), 100, 10, 1000, 0);
  QevmsgField other = f.Add(2024, L"OTHER", L"XYZ", L'S', Ole(2024, 2, 2), 30);
  std::wstring why;
  // Here the buy comes first and the sell second, below it is the other way round; Allocate books
  // both sides in either order.
  ASSERT_TRUE(folio::Allocate(a, other, 30, why)) << plat::to_utf8(why);
  const std::wstring before = f.root.ToText();

  // The sell has 150 free and the parcel 100 - 30 = 70, so the parcel sets the limit.
  const double q = std::min(folio::Remainder(sell), folio::Remainder(a));
  EXPECT_EQ(q, 70);
  ASSERT_TRUE(folio::Allocate(sell, a, q, why)) << plat::to_utf8(why);
  EXPECT_EQ(Booked(sell), 70);
  EXPECT_EQ(Entry(sell, L"A"), 70);
  // 30 from OTHER and 70 from SELL-1 fill the parcel, so its remainder is now 0.
  EXPECT_EQ(Booked(a), 100);
  EXPECT_EQ(Entry(a, L"SELL-1"), 70);
  EXPECT_EQ(Entry(a, L"OTHER"), 30);
  EXPECT_TRUE(BookingsHold(f.tx));

  // nothing left on the parcel: every further booking is refused and writes nothing
  const std::wstring booked = f.root.ToText();
  struct Bad {
    double q;
    const wchar_t* says;
  };
  // 1 is more than the 0 left. The other three must fail the "greater than 0" rule, NaN included:
  // a check written as q <= 0 would let NaN pass, because that comparison is false.
  for (Bad b : {Bad{1, L"Only 0 of [A]"}, Bad{0, L"greater than 0"}, Bad{-5, L"greater than 0"},
                Bad{kNaN, L"greater than 0"}}) {
    // Emptied so that the text searched below comes from this call and not from the round before.
    why.clear();
    EXPECT_FALSE(folio::Allocate(sell, a, b.q, why)) << b.q;
    EXPECT_NE(why.find(b.says), std::wstring::npos) << plat::to_utf8(why);
    EXPECT_EQ(f.root.ToText(), booked) << b.q;
  }
  // A contract cannot be its own counter-contract, even though the sell still has 80 of its 150
  // free.
  EXPECT_FALSE(folio::Allocate(sell, sell, 1, why));
  EXPECT_EQ(f.root.ToText(), booked);

  bool changed = false;
  ASSERT_TRUE(folio::UndoPair(sell, a, why, &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(f.root.ToText(), before) << "both sides as they were";
  // Finding no booking is success, not an error. A caller that needs to know whether anything was
  // written has to look at changed.
  ASSERT_TRUE(folio::UndoPair(sell, a, why, &changed));
  EXPECT_FALSE(changed) << "a second undo finds nothing";
  EXPECT_TRUE(BookingsHold(f.tx));
}

// A pair has one entry on each side, named after the other contract, so a repeated booking adds to
// it: 40 + 25 = 65. The undo takes back the whole 65 and not just the last 25.
TEST(FolioBookings, ASecondBookingOfOnePairSumsItsEntry) {
  File f;
  QevmsgField sell = f.Add(2024, L"S", L"XYZ", L'S', kMar15, 100);
  QevmsgField a = f.Add(2024, L"A", L"XYZ", L'B', kMar15, 100);
  std::wstring why;
  ASSERT_TRUE(folio::Allocate(sell, a, 40, why));
  ASSERT_TRUE(folio::Allocate(sell, a, 25, why));
  EXPECT_EQ(EntryCount(sell), 1);
  EXPECT_EQ(Entry(sell, L"A"), 65);
  EXPECT_EQ(Entry(a, L"S"), 65);
  EXPECT_TRUE(BookingsHold(f.tx));
  ASSERT_TRUE(folio::UndoPair(sell, a, why));
  EXPECT_EQ(Booked(sell), 0);
  EXPECT_EQ(Booked(a), 0);
  EXPECT_EQ(EntryCount(a), 0);
}

TEST(FolioBookings, DamagedEntriesAreRefusedAndNothingChanges) {
  File f;
  QevmsgField sell = f.Add(2024, L"S", L"XYZ", L'S', kMar15, 100);
  QevmsgField a = f.Add(2024, L"A", L"XYZ", L'B', kMar15, 100);
  std::wstring why;
  ASSERT_TRUE(folio::Allocate(sell, a, 40, why));
  // Just the sell's entry is turned to -40; its value and the parcel's side still say 40. Undoing
  // with a negative entry would raise the booked quantity instead of lowering it.
  QevmsgField(QevmsgField(sell.SelectObject(folio::kQtyBkd)).SelectObject(L"A")).SetData(QevmsgData(-40.0));
  const std::wstring damaged = f.root.ToText();
  EXPECT_FALSE(folio::UndoPair(sell, a, why));
  EXPECT_NE(why.find(L"damaged"), std::wstring::npos);
  EXPECT_FALSE(folio::UndoAllBookings(sell, why));
  // Removal has to undo the bookings first, so a damaged entry stops it as well. Otherwise the
  // contract would go while its counter-contract kept a booking to a name that no longer exists.
  EXPECT_FALSE(folio::RemoveContracts(sell, why));
  QevmsgField year = sell.GetParent();
  EXPECT_FALSE(folio::RemoveContracts(year, why)) << "a folder holding it too";
  EXPECT_EQ(f.root.ToText(), damaged);
  // text where a quantity belongs
  QevmsgField(QevmsgField(sell.SelectObject(folio::kQtyBkd)).SelectObject(L"A")).SetData(QevmsgData(L"forty"));
  // The entry is refused because of its type here, where the negative one above was refused
  // because of its value.
  EXPECT_FALSE(folio::UndoPair(sell, a, why));
  // Now the value above the entries is damaged. Arithmetic with NaN gives NaN, and a test such as
  // q > remainder is then false, so a limit check alone would not stop the booking.
  QevmsgField(sell.SelectObject(folio::kQtyBkd)).SetData(QevmsgData(kNaN));
  EXPECT_FALSE(folio::Allocate(sell, a, 1, why));
  EXPECT_FALSE(folio::RemoveContracts(f.root, why)) << "a root is no item";
}

// A sell booked A = 70 and B = 20, and buys of the same names in another year folder.
struct Booked2 {
  // Declared first and therefore destroyed last, after the fields below that are seated in its
  // tree.
  File f;
  QevmsgField sell, a, b, a2023, b2023, c;
  Booked2() {
    // After the constructor SELL-1 is full with 70 + 20 = 90, A has 70 of 100 booked and B 20 of
    // 20. A of 2023 has 10 of 50 booked by C, and B of 2023 has nothing.
    a2023.Seat(f.Add(2023, L"A", L"XYZ", L'B', Ole(2023, 5, 1), 50));
    b2023.Seat(f.Add(2023, L"B", L"XYZ", L'B', Ole(2023, 5, 2), 50));
    sell.Seat(f.Add(2024, L"SELL-1", L"XYZ", L'S', kMar15, 90));
    a.Seat(f.Add(2024, L"A", L"XYZ", L'B', Ole(2024, 1, 2), 100));
    b.Seat(f.Add(2024, L"B", L"XYZ", L'B', Ole(2024, 1, 3), 20));
    c.Seat(f.Add(2024, L"C", L"XYZ", L'S', Ole(2024, 4, 3), 10));
    // A constructor cannot use the ASSERT macros, which return from the function on failure, so a
    // failed booking is reported with EXPECT and the rest still runs.
    std::wstring why;
    // the look-alikes carry bookings of their own
    EXPECT_TRUE(folio::Allocate(c, a2023, 10, why));
    EXPECT_TRUE(folio::Allocate(sell, a, 70, why));
    EXPECT_TRUE(folio::Allocate(sell, b, 20, why));
  }
};

TEST(FolioBookings, UndoBookedTradeFindsTheRightCounterContracts) {
  Booked2 t;
  EXPECT_TRUE(BookingsHold(t.f.tx));
  // Entries carry a name and no year, and both A and B exist in two year folders. The undo must
  // reach the ones that hold an entry for SELL-1; A of 2023 holds one for C instead.
  EXPECT_EQ(CWSTradeSellDlg::UndoBookedTrade(t.sell), 1);
  EXPECT_EQ(Booked(t.a), 0);
  EXPECT_EQ(Booked(t.b), 0);
  EXPECT_EQ(EntryCount(t.a), 0);
  EXPECT_EQ(EntryCount(t.b), 0);
  EXPECT_EQ(Booked(t.sell), 0) << "both entries go and both values drop";
  EXPECT_EQ(EntryCount(t.sell), 0);
  EXPECT_EQ(Booked(t.a2023), 10) << "the look-alike keeps its own booking";
  EXPECT_EQ(Booked(t.b2023), 0);
  EXPECT_EQ(Entry(t.a2023, L"C"), 10);
  EXPECT_TRUE(BookingsHold(t.f.tx));

  // outside a transaction folder
  peertest::TextLog log;
  // A field that stands alone has no transaction folder above it in which counter-contracts could
  // be looked up. The call answers 0 and leaves a report in the log.
  QevmsgField lone(L"Lone");
  EXPECT_EQ(CWSTradeSellDlg::UndoBookedTrade(lone), 0);
  EXPECT_TRUE(log.Has({L"CWSTradeSellDlg::UndoBookedTrade", L"Transaction parent NOT located", L"Logic error, SNHappen"}))
      << log.All();
}

TEST(FolioBookings, ACounterContractIsKnownByItsEntryEvenWhenTheValuesDisagree) {
  Booked2 t;
  // an older file: B's side of the booking holds less than the sell's
  QevmsgField(t.b.SelectObject(folio::kQtyBkd)).SetData(QevmsgData(15.0));
  // The value and the entry of B are both lowered to 15, so B agrees with itself and differs only
  // from the 20 on the sell's side.
  QevmsgField(QevmsgField(t.b.SelectObject(folio::kQtyBkd)).SelectObject(L"SELL-1")).SetData(QevmsgData(15.0));
  EXPECT_EQ(CWSTradeSellDlg::UndoBookedTrade(t.sell), 1);
  // Each side has to drop by its own entry: B goes 15 - 15 = 0 and the sell 90 - 70 - 20 = 0.
  // Taking the sell's 20 from B would leave -5.
  EXPECT_EQ(Booked(t.b), 0);
  EXPECT_EQ(EntryCount(t.b), 0);
  EXPECT_EQ(Booked(t.sell), 0);
  EXPECT_TRUE(BookingsHold(t.f.tx));
}

// Each round starts from a fresh Booked2, because the removal changes the tree. The checks read
// only contracts outside the removed node, as the fields seated inside it have lost their place.
TEST(FolioBookings, RemovalUndoesEveryBookingOfTheSubtree) {
  for (const char* what : {"sell", "buy A", "year 2024", "year 2023", "account"}) {
    Booked2 t;
    QevmsgField node = std::string(what) == "sell"        ? t.sell
                       : std::string(what) == "buy A"     ? t.a
                       : std::string(what) == "year 2024" ? t.sell.GetParent()
                       : std::string(what) == "year 2023" ? t.a2023.GetParent()
                                                          : t.f.account;
    std::wstring why;
    ASSERT_TRUE(folio::RemoveContracts(node, why)) << what << plat::to_utf8(why);
    // The caller's field is emptied by the call, so it cannot go on pointing at the deleted node.
    EXPECT_TRUE(node.IsVoid()) << what;
    const std::string w = what;
    if (w == "sell") {
      EXPECT_EQ(Booked(t.a), 0);
      EXPECT_EQ(Booked(t.b), 0);
      EXPECT_EQ(Booked(t.a2023), 10);
    } else if (w == "buy A") {
      // 90 - 70 = 20 is left, which is the booking with B; the entry for A is gone, hence the -1
      // below.
      EXPECT_EQ(Booked(t.sell), 20);
      EXPECT_EQ(Entry(t.sell, L"A"), -1);
      EXPECT_EQ(Entry(t.sell, L"B"), 20);
      EXPECT_EQ(Booked(t.a2023), 10) << "the look-alike is not the one removed";
    } else if (w == "year 2023") {
      EXPECT_EQ(Booked(t.c), 0) << "a sell outside the folder lets go of the removed buy";
      EXPECT_EQ(Booked(t.a), 70);
      EXPECT_EQ(Booked(t.sell), 90);
    }
    // The transaction folder goes with the account, so nothing is left to walk. For "year 2024",
    // which has no branch above, this check alone shows that A of 2023 has let go of C.
    if (w != "account") {
      EXPECT_TRUE(BookingsHold(t.f.tx)) << what;
    }
  }
}

// ---- upgrade --------------------------------------------------------------------------------------

namespace {
// A file written before contract names were fixed: free names, bookings between them.
struct OldFile {
  File f;
  QevmsgField b1, b2, s1, x;
  explicit OldFile(bool model = false) : f(model) {
    // The order matters: both parcels lead to the same new name, and the one added first gets it
    // bare while the second gets -1.
    b1.Seat(f.Add(2024, L"Parcel one", L"XYZ", L'B', kMar15, 100));
    b2.Seat(f.Add(2024, L"Parcel two", L"XYZ", L'B', kMar15, 50));  // same date, type and code
    s1.Seat(f.Add(2024, L"CN-778", L"XYZ", L'S', Ole(2024, 4, 1), 120));
    // Shares its name with b1 but has no booking. Entries called "Parcel one" belong to b1, so
    // this contract's new name must not end up in the sell.
    x.Seat(f.Add(2023, L"Parcel one", L"ABC", L'B', Ole(2023, 2, 1), 10));  // a look-alike name
    std::wstring why;
    // The sell is filled by 100 + 20 = 120; b2 keeps 30 of its 50 free.
    EXPECT_TRUE(folio::Allocate(s1, b1, 100, why));
    EXPECT_TRUE(folio::Allocate(s1, b2, 20, why));
  }
};
}  // namespace

TEST(FolioUpgrade, NamesEveryContractAndKeepsEveryBookingLinked) {
  for (bool model : {false, true}) {
    OldFile o(model);
    const wchar_t k = model ? L'M' : L'F';
    const std::wstring p(1, k);
    EXPECT_EQ(folio::UpgradeTradeNames(o.f.root, k), folio::kVersion);
    EXPECT_EQ(std::wstring(o.b1.c_name()), p + L"20240315-B-XYZ");
    EXPECT_EQ(std::wstring(o.b2.c_name()), p + L"20240315-B-XYZ-1");
    EXPECT_EQ(std::wstring(o.s1.c_name()), p + L"20240401-S-XYZ");
    EXPECT_EQ(std::wstring(o.x.c_name()), p + L"20230201-B-ABC");
    // An entry is named after its counter-contract, so renaming a contract means renaming its
    // entry on the other side as well. Changing just one of them would break the link.
    EXPECT_EQ(Entry(o.s1, (p + L"20240315-B-XYZ").c_str()), 100);
    EXPECT_EQ(Entry(o.b1, (p + L"20240401-S-XYZ").c_str()), 100);
    EXPECT_EQ(Entry(o.b2, (p + L"20240401-S-XYZ").c_str()), 20);
    EXPECT_TRUE(BookingsHold(o.f.tx));
    EXPECT_EQ(o.f.root.r_Attr().SelectItem(folio::kVersionAttr).c_uint(), folio::kVersion);
    // The stored type is checked apart from the value, since reading it as an unsigned number does
    // not show how it was written.
    EXPECT_EQ(o.f.root.r_Attr().SelectItem(folio::kVersionAttr).c_type(), hvx::kUInt32);

    // a second run changes nothing, also when the version is taken away
    const std::wstring once = o.f.root.ToText();
    // With the version in place the file is left at once. Taking the version away afterwards makes
    // the upgrade go through the tree again, where it has to accept the names it gave before.
    EXPECT_EQ(folio::UpgradeTradeNames(o.f.root, k), folio::kVersion);
    o.f.root.r_Attr().Delete(folio::kVersionAttr);
    EXPECT_EQ(folio::UpgradeTradeNames(o.f.root, k), folio::kVersion);
    EXPECT_EQ(o.f.root.ToText(), once);
  }
}

TEST(FolioUpgrade, NamesThatAlreadyFitStay) {
  File f;
  // A version older than the current one does not hold the upgrade back.
  f.root.r_Attr().DeclareItem(folio::kVersionAttr, QevmsgData(std::uint32_t{30006}));
  QevmsgField plain = f.Add(2024, L"F20240315-B-XYZ", L"XYZ", L'B', kMar15, 100);
  QevmsgField two = f.Add(2024, L"F20240315-B-XYZ-2", L"XYZ", L'B', kMar15, 100);
  QevmsgField odd = f.Add(2024, L"odd", L"XYZ", L'B', kMar15, 100);
  EXPECT_EQ(folio::UpgradeTradeNames(f.root, L'F'), folio::kVersion);
  EXPECT_STREQ(plain.c_name(), L"F20240315-B-XYZ");
  EXPECT_STREQ(two.c_name(), L"F20240315-B-XYZ-2");
  // The bare name and -2 are taken, so the gap at -1 is filled. The contract with -2 is not moved
  // down, because its name already fits its date, type and code.
  EXPECT_STREQ(odd.c_name(), L"F20240315-B-XYZ-1") << "the first free number";
}

TEST(FolioUpgrade, ADamagedContractAbandonsTheUpgradeUntouched) {
  peertest::TextLog log;
  OldFile o;
  // The code holds a control character. The hex escape ends before Y, as Y is not a hex digit.
  o.f.Add(2024, L"bad", L"X\x01Y", L'B', kMar15, 1);
  const std::wstring before = o.f.root.ToText();
  // 0 is the answer for a file without a version. One bad contract stops the whole upgrade,
  // although the other four could have been renamed.
  EXPECT_EQ(folio::UpgradeTradeNames(o.f.root, L'F'), 0u);
  EXPECT_EQ(o.f.root.ToText(), before) << "no name changed and no version written";
  EXPECT_TRUE(log.Has(L"Folio trade name upgrade abandoned")) << log.All();
  o.f.root.r_Attr().DeclareItem(folio::kVersionAttr, QevmsgData(std::uint32_t{30006}));
  // With a version present, an abandoned upgrade returns that old number. The letter passed in
  // selects the word "Model" in the report, even for this folio root.
  EXPECT_EQ(folio::UpgradeTradeNames(o.f.root, L'M'), 30006u);
  EXPECT_TRUE(log.Has(L"Model trade name upgrade abandoned")) << log.All();
  // a file already upgraded is not walked
  o.f.root.r_Attr().DeclareItem(folio::kVersionAttr, QevmsgData(std::uint32_t{30007}), 1);
  // The damaged contract is still in the tree, so the count of two reports below shows that the
  // walk did not take place.
  EXPECT_EQ(folio::UpgradeTradeNames(o.f.root, L'F'), 30007u);
  EXPECT_EQ(log.Count(L"abandoned"), 2);
}

TEST(FolioTree, ParcelRowsAndTheirFilter) {
  File f;
  const double sellDay = kMar15 + 0.4;  // 09:36 on the day of the sell
  f.Add(2024, L"A", L"XYZ", L'B', Ole(2024, 1, 2), 100, 10, 1000, 30);
  // Lies at 21:36, later than the sell but on the same day, and has its code in lower case. It is
  // listed, so the limit works by day and the code is compared without regard to case.
  f.Add(2024, L"SAME-DAY", L"xyz", L'B', kMar15 + 0.9, 10);
  f.Add(2024, L"LATER", L"XYZ", L'B', Ole(2024, 3, 16), 10);
  f.Add(2024, L"SOLD", L"XYZ", L'S', Ole(2024, 1, 2), 10);
  f.Add(2024, L"OTHER", L"ABC", L'B', Ole(2024, 1, 2), 10);
  // In a negative OLE date the whole part counts days backwards while the fraction still runs
  // forward: -1 is 29 December and .25 is 06:00.
  QevmsgField old = f.Add(1899, L"OLD", L"XYZ", L'B', -1.25, 10);  // 29 December 1899, 06:00
  // Without this field the list has to cope with a contract that lacks it; the check further down
  // expects it to be there again.
  old.Delete(folio::kQtyBkd);
  auto names = [](const std::vector<folio::ParcelRow>& rows) {
    std::vector<std::wstring> out;
    for (const auto& r : rows) out.push_back(r.cells[0]);
    return out;
  };
  std::vector<folio::ParcelRow> rows = folio::ListParcels(f.tx, L"XYZ", sellDay, true);
  // Sorted by name so that the test does not depend on the order in which the tree is walked.
  std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.cells[0] < y.cells[0]; });
  EXPECT_EQ(names(rows), (std::vector<std::wstring>{L"A", L"OLD", L"SAME-DAY"}));
  // The last cell is the cost of what is still free: 1000 * (100 - 30) / 100 = 700.
  EXPECT_EQ(rows[0].cells, (std::vector<std::wstring>{L"A", L"XYZ", L"2024-01-02", L"10.00", L"100", L"1000.00",
                                                       L"30", L"700"}));
  EXPECT_TRUE(old.Exists(folio::kQtyBkd)) << "declared for the list";
  // LATER joins the three from before. SOLD stays out as a sell and OTHER for its code, whatever
  // the date.
  EXPECT_EQ(names(folio::ListParcels(f.tx, L"XYZ", kNaN, false)).size(), 4u) << "an invalid date limits nothing";
  // a damaged quantity still makes a row
  f.Add(2024, L"HUGE", L"XYZ", L'B', Ole(2024, 1, 2), 1e300, 1e300, -1, 1e300);
  rows = folio::ListParcels(f.tx, L"XYZ", sellDay, true);
  ASSERT_EQ(rows.size(), 4u);
  // The quantity cell writes 1e300 in full, one digit followed by 300 more, so a buffer of fixed
  // small size would not do. The total, 1e300 * 1e300, has overflowed to infinity by then.
  for (const auto& r : rows)
    if (r.cells[0] == L"HUGE") { EXPECT_EQ(r.cells[4].size(), 301u); }
}
