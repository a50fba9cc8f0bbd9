// The tree of portfolio (".Kelmpfo") and model (".Kelmpmo") files: names, markers and fields, the
// contract names, the year folders, the bookings between contracts and the version upgrade.
//
// Every reader and writer of those files goes through here, so that a booking is always written,
// undone and removed the same way: one entry on each of the two contracts, each named after the
// other, and the booked quantity on both "QtyBkd" values.
#pragma once
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "halvex/tree.h"

// A stored amount to up to 15 significant digits: how the dialogs tell a value they gave from one
// typed.
inline std::wstring FolioNumber(double v) {
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%.15g", v);
  return buf;
}

// A unit price as the program shows prices: four decimals below 1, else two.
inline std::wstring FolioPrice(double v) {
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%.*f", v < 1 ? 4 : 2, v);
  return buf;
}

// A money amount as the trade lists show it: two decimals.
inline std::wstring FolioAmount(double v) {
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%.2f", v);
  return buf;
}

namespace folio {

inline constexpr std::uint32_t kVersion = 30007;

// Markers and attributes.
inline constexpr const wchar_t* kFolioRoot = L"$WSFolio";
inline constexpr const wchar_t* kModelRoot = L"$WSModel";
inline constexpr const wchar_t* kVersionAttr = L"$Version";
inline constexpr const wchar_t* kAccount = L"$Account";
inline constexpr const wchar_t* kFolder = L"$Folder";
inline constexpr const wchar_t* kTransaction = L"$Transaction";
inline constexpr const wchar_t* kPosition = L"$Position";
inline constexpr const wchar_t* kDividends = L"$Dividends";
inline constexpr const wchar_t* kContract = L"$Contract";
inline constexpr const wchar_t* kPayment = L"$Payment";

// Contract fields.
inline constexpr const wchar_t* kCntNum = L"CntNum";
inline constexpr const wchar_t* kCde = L"Cde";
inline constexpr const wchar_t* kCpyDsc = L"CpyDsc";
inline constexpr const wchar_t* kDte = L"Dte";
inline constexpr const wchar_t* kTrdTyp = L"TrdTyp";
inline constexpr const wchar_t* kQty = L"Qty";
inline constexpr const wchar_t* kUntPrc = L"UntPrc";
inline constexpr const wchar_t* kTrdVal = L"TrdVal";
inline constexpr const wchar_t* kBrkage = L"Brkage";
inline constexpr const wchar_t* kGST = L"GST";
inline constexpr const wchar_t* kTotVal = L"TotVal";
inline constexpr const wchar_t* kQtyBkd = L"QtyBkd";
inline constexpr const wchar_t* kTrdValBkd = L"TrdValBkd";
inline constexpr const wchar_t* kTotValBkd = L"TotValBkd";
inline constexpr const wchar_t* kUntPrcBkd = L"UntPrcBkd";
inline constexpr const wchar_t* kGSTBkd = L"GSTBkd";
inline constexpr const wchar_t* kBkd = L"Bkd";
inline constexpr const wchar_t* kWebRef = L"WebRef";
inline constexpr const wchar_t* kComments = L"Comments";
inline constexpr const wchar_t* kDescription = L"Description";
inline constexpr const wchar_t* kUsrTag = L"UsrTag";

// A date as the dialogs keep it: an OLE date and whether it is a calendar date at all.
bool IsValidDate(double ole);
// "Y%04d" of the date's year; "Y-001" for an invalid date.
std::wstring YearFolderName(double ole);
// kind + "%04d%02d%02d" + "-" + type + "-" + code [+ "-" + n]; year, month and day are -1 for an
// invalid date ("F-001-1-1-B-XYZ").
std::wstring ContractName(wchar_t kind, double ole, wchar_t type, const std::wstring& code, unsigned n);
// The first candidate name (n = 0, 1, ...) that no item of the folder other than `self` holds;
// there is no upper limit on n.
std::wstring FreeContractName(const QevmsgField& folder, wchar_t kind, double ole, wchar_t type,
                              const std::wstring& code, const QevmsgObject* self = nullptr);
// Whether name is one of the candidates of (kind, date, type, code), compared as the store compares
// names (case-blind).
bool IsCandidateName(const std::wstring& name, wchar_t kind, double ole, wchar_t type, const std::wstring& code);

// The year folder of the date in a transaction (or dividends) folder, created when absent with
// the date as its value, "$Folder" and the descendant list's permission bit 4.
QevmsgField DeclareYearFolder(QevmsgField& folder, double ole);

// The folder of an account that a dialog opened on `start` works in: start, its parent or its
// grandparent, the first that carries the marker attribute ("$Transaction", "$Dividends"). Void
// when the search reaches the top of the tree first; an error event "Folder synchronisation
// failed" of `module` is raised when the grandparent does not carry the marker either.
QevmsgField FindFolder(const QevmsgField& start, const wchar_t* marker, const std::wstring& module);

// The file kind of the tree holding the node: 'M' under a "$WSModel" root, else 'F'.
wchar_t FileKind(const QevmsgObject& node);
bool IsModelFile(const QevmsgObject& node);

// Field reads with the dialogs' conversions.
double ReadDouble(const QevmsgField& contract, const wchar_t* name, double dflt = 0.0);
std::wstring ReadText(const QevmsgField& contract, const wchar_t* name);
// "TrdTyp": a wide character (or the first letter of a text); 0 when absent.
wchar_t ReadTradeType(const QevmsgField& contract);
QevmsgData TradeTypeValue(wchar_t type);
// Quantities as the dialogs show them: the absolute value, truncated to 32 bits unsigned.
std::uint32_t ToCount(double v);
// The value of "QtyBkd", declared with 0.0 when absent (a stored value is kept).
QevmsgField DeclareBooked(QevmsgField& contract);

// "OPEN"/"CLOSED" for buys, "PENDING"/"MATCHED" for sells, "PENDING" for any other letter once
// the quantity is covered.
const wchar_t* StatusWord(wchar_t type, std::uint32_t qty, std::uint32_t booked);

// Day-by-day order of OLE dates (dates before 30 December 1899 count their fraction forwards).
double ChronoDay(double ole);

// The bought contracts of a stock (code compared case-blind) below a transaction folder, dated no
// later than the given day when that date is valid, except `exclude`: one row of cells per
// contract ("QtyBkd" is declared with 0 where absent) with its store position. The cells: name,
// code, date, unit price, quantity, total value, booked quantity, remaining value.
struct ParcelRow {
  std::vector<std::wstring> cells;
  std::uint64_t pos = 0;
};
std::vector<ParcelRow> ListParcels(const QevmsgField& root, const std::wstring& code, double date, bool dateValid,
                                   const QevmsgObject* exclude = nullptr);

// ---- bookings ----------------------------------------------------------------------------------

// The unbooked remainder of a contract: |Qty| - QtyBkd (may be negative in a damaged file).
double Remainder(const QevmsgField& contract);

// Books q between two contracts: both "QtyBkd" values grow by q, and each gets an entry named
// after the other (an existing entry of that name grows by q). False, with why and nothing
// written, when q is not a positive finite number, the two are one contract or either side has
// less than q left.
bool Allocate(QevmsgField& a, QevmsgField& b, double q, std::wstring& why);

// Undoes the booking between two contracts: on each side the entry named after the other is
// removed and its value taken off "QtyBkd". A side without such an entry is left alone. False,
// with why and nothing written, when an entry's value is not a number between 0 and its own
// "QtyBkd". changed tells whether anything was written.
bool UndoPair(QevmsgField& a, QevmsgField& b, std::wstring& why, bool* changed = nullptr);

// The contract an entry of `contract` names: the first contract of the transaction folder (the
// nearest "$Transaction" ancestor, else the root) named like the entry that holds an entry named
// after `contract`, one with the same booked value first. Void when there is none.
QevmsgField FindCounterContract(const QevmsgField& contract, const QevmsgField& entry);

// Undoes every booking of a contract on both sides. Entries whose counter-contract cannot be
// found are removed from this side alone. False, with why and nothing written, when an entry is
// damaged (see UndoPair).
bool UndoAllBookings(QevmsgField& contract, std::wstring& why);

// Removes a contract or a whole subtree: every booking of every contract in it is undone on both
// sides, then the node is dropped. False, with why and nothing changed, when a booking is damaged
// or the node is a root.
bool RemoveContracts(QevmsgField& node, std::wstring& why);

// ---- version upgrade ---------------------------------------------------------------------------

// Renames every contract of a file to its date-type-code name (kind 'F' or 'M') and the booking
// entries that name it, then writes "$Version" = 30007. A contract whose name is already one of its
// candidates keeps it; a file at 30007 or later is left as it is. An event (a damaged contract)
// abandons the upgrade before anything is renamed: it is reported with the advice line and the
// version read is returned (0 when none), "$Version" unwritten.
std::uint32_t UpgradeTradeNames(QevmsgField& root, wchar_t kind);

}  // namespace folio
