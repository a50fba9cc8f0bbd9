// Writes the seed inputs of dialogs_portfolio_fuzz in its byte language (foliotree_steps.h): the
// trees the portfolio dialogs make (a buy and the sales booked against it, in a portfolio and in a
// model file), then bookings undone one pair at a time, all at once, by removing a contract or its
// year folder, refused, damaged and listed, so each of the target's steps starts from a tree that
// holds bookings instead of from the empty file the fuzzer's own bytes rarely get past.
// Usage: dialogs_portfolio_fuzz_seeds <folder>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <vector>

#include "dialogs/portfolio/fuzz/foliotree_steps.h"
#include "platform/paths.h"
#include "platform/testing/fuzzseeds.h"

namespace fs = std::filesystem;
using namespace foliofuzz;

namespace {

template <std::size_t N>
std::uint8_t IndexOf(const wchar_t* const (&pool)[N], const wchar_t* value) {
  for (std::size_t i = 0; i < N; ++i)
    if (std::wcscmp(pool[i], value) == 0) return std::uint8_t(i);
  std::fprintf(stderr, "no %ls in the target's pool\n", value);  // a seed names what the pool no longer holds
  std::abort();
}

template <std::size_t N>
std::uint8_t IndexOf(const double (&pool)[N], double value) {
  for (std::size_t i = 0; i < N; ++i)
    if (std::memcmp(&pool[i], &value, sizeof value) == 0) return std::uint8_t(i);
  std::fprintf(stderr, "no %g in the target's pool\n", value);
  std::abort();
}

// A run written step by step; contracts are numbered in the order they were added (all go into
// the first year folder, so that is the order the target finds them in).
class Run {
 public:
  explicit Run(bool model, bool marked = true) : m_bytes{std::uint8_t(model ? 1 : 0), std::uint8_t(marked ? 1 : 0)} {}

  // qty, booked: NaN leaves the field out.
  Run& Contract(const wchar_t* name, const wchar_t* code, TradeType type, double date, double qty, double booked = kNaN) {
    Put(kAddContract, 0, IndexOf(kNames, name));
    if (code) Put(1, IndexOf(kCodes, code));
    else Put(0);
    Put(type);
    if (std::isnan(date)) Put(0);
    else Put(1, IndexOf(kDates, date));
    Number(qty);
    Number(booked);
    ++m_contracts;
    return *this;
  }
  // "QtyBkd" as a text: a damaged file.
  Run& TextBooked(const wchar_t* name, const wchar_t* code, TradeType type, double date, double qty) {
    Contract(name, code, type, date, qty);
    m_bytes.back() = kAsText;
    return *this;
  }
  Run& Booking(int contract, const wchar_t* name, double q) {
    Put(kAddBooking, C(contract));
    if (std::isnan(q)) Put(0, IndexOf(kNames, name));
    else Put(1, IndexOf(kNames, name), IndexOf(kQuantities, q));
    return *this;
  }
  Run& Allocate(int a, int b, double q) { return Put(kAllocate, C(a), C(b), IndexOf(kQuantities, q)); }
  Run& UndoPair(int a, int b) { return Put(kUndoPair, C(a), C(b)); }
  Run& UndoAll(int c) { return Put(kUndoAll, C(c)); }
  Run& RemoveContract(int c) { return Put(kRemove, 1, C(c)); }
  Run& RemoveYear(int y) { return Put(kRemove, 0, std::uint8_t(y)); }
  Run& List(const wchar_t* code, double date, bool valid) {
    return Put(kListParcels, IndexOf(kCodes, code), IndexOf(kDates, date), valid ? 1 : 0);
  }

  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

 private:
  template <typename... T>
  Run& Put(T... b) {
    (m_bytes.push_back(std::uint8_t(b)), ...);
    return *this;
  }
  void Number(double v) {
    if (std::isnan(v)) Put(kAbsent);
    else Put(kAsNumber, IndexOf(kQuantities, v));
  }
  std::uint8_t C(int contract) const {
    if (contract < 0 || contract >= m_contracts) std::abort();
    return std::uint8_t(contract);
  }

  std::vector<std::uint8_t> m_bytes;
  int m_contracts = 0;
};

bool WriteSeeds(const fs::path& dir) {
  const double day = 45366.0, earlier = 45000.0;
  const wchar_t* const buy = L"F20240315-B-XYZ";
  const wchar_t* const buy2 = L"F20240315-B-XYZ-1";
  const wchar_t* const sale = L"M20240315-S-XYZ";
  const struct {
    const char* name;
    Run run;
  } seeds[] = {
      {"sale-booked", Run(false)
                          .Contract(buy, L"XYZ", kBuy, day, 100.0)
                          .Contract(sale, L"XYZ", kSell, day, 70.0)
                          .Allocate(0, 1, 70.0)
                          .List(L"XYZ", day, true)},
      {"two-parcels-one-sale", Run(false)
                                   .Contract(buy, L"XYZ", kBuy, earlier, 100.0)
                                   .Contract(buy2, L"xyz", kBuy, day, 30.0)
                                   .Contract(sale, L"XYZ", kSell, day, -100.0)
                                   .Allocate(0, 2, 70.0)
                                   .Allocate(1, 2, 30.0)
                                   .List(L"xyz", day, true)},
      {"pair-undone", Run(false)
                          .Contract(buy, L"XYZ", kBuy, day, 100.0)
                          .Contract(sale, L"XYZ", kSell, day, 30.0)
                          .Allocate(0, 1, 30.0)
                          .UndoPair(1, 0)
                          .List(L"XYZ", day, false)},
      {"all-undone", Run(false)
                         .Contract(buy, L"XYZ", kBuy, day, 100.0)
                         .Contract(sale, L"XYZ", kSell, day, 30.0)
                         .Contract(L"B", L"XYZ", kSell, day, 70.0)
                         .Allocate(0, 1, 30.0)
                         .Allocate(0, 2, 70.0)
                         .UndoAll(0)},
      {"contract-removed", Run(false)
                               .Contract(buy, L"XYZ", kBuy, day, 100.0)
                               .Contract(sale, L"XYZ", kSell, day, 70.0)
                               .Allocate(1, 0, 70.0)
                               .RemoveContract(1)
                               .List(L"XYZ", day, true)},
      {"year-removed", Run(false)
                           .Contract(buy, L"XYZ", kBuy, day, 100.0)
                           .Contract(sale, L"XYZ", kSell, day, 70.0)
                           .Allocate(0, 1, 70.0)
                           .RemoveYear(0)},
      {"refused", Run(false)
                      .Contract(buy, L"XYZ", kBuy, day, 30.0)
                      .Contract(sale, L"XYZ", kSell, day, -100.0)
                      .Allocate(0, 1, 70.0)
                      .Allocate(0, 0, 30.0)
                      .Allocate(0, 1, 0.0)},
      {"damaged", Run(false)
                      .TextBooked(buy, L"XYZ", kBuy, day, 100.0)
                      .Contract(sale, L"XYZ", kSell, day, 70.0)
                      .Booking(1, buy, kNaN)
                      .Booking(1, L"CN-1", 30.0)
                      .UndoAll(1)
                      .RemoveContract(0)},
      {"model-names-upgraded", Run(true)
                                   .Contract(L"A", L"XYZ", kBuy, day, 100.0)
                                   .Contract(L"a", L"XYZ", kSellWord, day, 70.0)
                                   .Contract(L"CN-1", L"ABC", kOther, day, 0.5)
                                   .Contract(L"Y2024", nullptr, kNoType, kNaN, kNaN)
                                   .Allocate(0, 1, 70.0)},
      {"unmarked-folder", Run(false, false)
                              .Contract(buy, L"XYZ", kBuy, day, 100.0, 0.0)
                              .List(L"XYZ", day, true)},
  };
  bool ok = true;
  for (const auto& s : seeds) ok &= plat::atomic_write(dir / s.name, s.run.Bytes().data(), s.run.Bytes().size());
  return ok;
}

}  // namespace

int main(int argc, char** argv) { return fuzzseeds::Main(argc, argv, WriteSeeds); }
