// The byte language of dialogs_portfolio_fuzz, shared by the target that reads it and by the seeds
// program that writes it. A run is: a byte whose low bit makes a model file, a byte that leaves the
// transaction marker off when it is a multiple of 8, then steps. A step is a byte (modulo 8, see
// Step) and its arguments, each one byte: a pool entry is the byte modulo the pool's size, and a
// contract is the byte modulo the count of contracts when there is one (no byte read otherwise).
#pragma once
#include <cstdint>
#include <limits>

namespace foliofuzz {

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const wchar_t* const kNames[] = {L"A",  L"a",     L"B",    L"F20240315-B-XYZ", L"F20240315-B-XYZ-1", L"M20240315-S-XYZ",
                                        L"X\x01", L"", L"CN-1", L"Y2024"};
inline const wchar_t* const kCodes[] = {L"XYZ", L"xyz", L"", L"X\x01Y", L"ABC"};
inline const double kDates[] = {45366.0, 45366.7, -1.25, 0.0, kNaN, 1e300, -700000.0, 45000.0};
inline const double kQuantities[] = {100.0, -100.0, 0.0, 30.0, 70.0, kNaN, 1e300, 0.5, -0.0, 5e9};
constexpr int kYearFolders = 3;  // made before the steps, dated kDates[0], kDates[3], kDates[6]

enum Step : std::uint8_t {
  // year folder, name, code given (low bit) [code], trade type (TradeType) , date given (low bit)
  // [date], then "Qty" and "QtyBkd" each as a NumberForm [quantity]
  kAddContract = 0,
  // contract, a number (low bit: name, quantity; else name and a text value) entered under its "QtyBkd"
  kAddBooking = 2,
  kAllocate = 3,        // contract, contract, quantity
  kUndoPair = 4,        // contract, contract
  kUndoAll = 5,         // contract
  kRemove = 6,          // a year folder when the byte is a multiple of 4 (then the folder), else a contract
  kListParcels = 7,     // code, date, date valid (low bit)
};

// "TrdTyp" of a new contract: a buy, a sell or another letter stored as a character, the word
// "Sell" stored as a text, or none.
enum TradeType : std::uint8_t { kBuy = 0, kSell = 1, kOther = 2, kSellWord = 3, kNoType = 4 };

// How a number field of a new contract is given.
enum NumberForm : std::uint8_t { kAbsent = 0, kAsText = 1, kAsNumber = 2 };

}  // namespace foliofuzz
