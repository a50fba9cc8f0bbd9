// The line parse of the broker trade imports: a trade template's entries applied to one line give
// a trade record and the cells of its list row. Headless; the dialogs own the records and save them.
#pragma once
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/import/fragmentscan.h"
#include "dialogs/import/linereader.h"
#include "dialogs/import/parsertemplates.h"
#include "dialogs/import/tradetext.h"
#include "platform/text.h"
#include "platform/types.h"

// A number the line did not give.
constexpr double kTradeMissing = -DBL_MAX;

// One trade read from a broker's file.
struct STransData {
  // room for most codes, company names and contract numbers as brokers write them
  TradeText<7> code;
  TradeText<23> company;
  TradeText<11> contractNo;
  DATE date = 0;  // 0: none
  wchar_t bos = 0;
  double brokerage = kTradeMissing, totalValue = kTradeMissing, tradeValue = kTradeMissing,
         unitPrice = kTradeMissing, quantity = kTradeMissing, gst = kTradeMissing;
};
// The dividend import reads the same records.
struct SDivnsData : STransData {};

class TradeLineParser {
 public:
  // items: translated with TranslateTradeTemplate.
  explicit TradeLineParser(const SParseItems& items);

  // Parses one line into rec and, with a view, the cells of list row viewRow (already inserted).
  // True when the line gives a record: every step of the template read its field, a year was read
  // and day, month and year form a calendar date. A line that fails shows only itself in
  // "Original Data".
  bool Parse(const std::wstring& line, LineFault fault, STransData& rec, ParseListView* view = nullptr,
             int viewRow = 0, bool compiled = true) const;
  // Whether every step compiled (lines are then read without interpreting the patterns).
  bool Compiled() const { return m_fast; }
  // Parse into a list that makes the cells of its rows again from their lines (SetLineCells with
  // this parser): a record's row is its line alone where that reads back, a failed one the line
  // in its column and the other cells cleared, as Parse leaves it; no cell is written only to be
  // thrown away.
  bool ParseRow(const std::wstring& line, LineFault fault, STransData& rec, ParseListView& view, int viewRow) const;

 private:
  class SlowScanner;
  class FastScanner;
  template <typename Scanner>
  bool ParseWith(Scanner& scanner, const std::wstring& line, LineFault fault, STransData& rec, ParseListView* view,
                 int viewRow) const;

  SParseItems m_items;
  std::vector<bool> m_unfit;  // a step whose pattern reads other arguments than its field: never run
  std::vector<std::optional<CompiledFragment>> m_compiled;
  bool m_fast = false;
  std::int32_t m_lineColumn = -1;  // of the one "Original Data" step when it is the last column; else -1
};

// The records of a whole file in about a third of the room they take as STransData: a record's numbers
// in a slot of huge-page blocks, as the price import's rows, and its three texts one after the
// other in a shared arena, a byte a character where each character fits one (as in most files).
class TradeRecordStore {
 public:
  TradeRecordStore() = default;
  TradeRecordStore(const TradeRecordStore& o);
  TradeRecordStore& operator=(const TradeRecordStore& o);
  TradeRecordStore(TradeRecordStore&&) noexcept = default;
  TradeRecordStore& operator=(TradeRecordStore&&) noexcept = default;

  std::size_t size() const { return m_slots.size(); }
  bool empty() const { return m_slots.empty(); }
  void reserve(std::size_t n) { m_slots.reserve(n); }
  // Empties the list; the slots' block stays for the next parse, the texts' blocks are kept by
  // ImportRows_Free.
  void clear();
  void Push(const STransData& r);
  // Record i into r (whose texts' room is used again).
  void Get(std::size_t i, STransData& r) const;

 private:
  struct Slot {
    const unsigned char* texts;  // code, company, contract number: each its length, then its characters
    double date, brokerage, totalValue, tradeValue, unitPrice, quantity, gst;
    std::uint32_t bos;
  };
  std::vector<Slot, ImportRowAllocator<Slot>> m_slots;
  std::unique_ptr<ImportTextArena> m_texts;
};

template <typename Record>
class TradeRecordList : public TradeRecordStore {
 public:
  using value_type = Record;
  void push_back(const Record& r) { Push(r); }
  Record operator[](std::size_t i) const {
    Record r;
    Get(i, r);
    return r;
  }
};

// The cells of a trade list's row made again from its line, by the parse that first made them:
// the list keeps a kept record's row as its line alone.
class TradeRowCells : public ParseListCells {
 public:
  TradeRowCells(const SParseItems& items, std::wstring newRowText) : m_parser(items), m_newRowText(std::move(newRowText)) {}
  const TradeLineParser& Parser() const { return m_parser; }
  void Cells(const std::wstring& line, ParseListView& into) const override;
  // Whether the list's text of line reads back as line (no NUL, surrogate or code past U+10FFFF).
  static bool LineReadsBack(const std::wstring& line);

 private:
  TradeLineParser m_parser;
  std::wstring m_newRowText;
};

// Parses every line of the reader: a row per line (its first cell newRowText) and a record appended
// to records for each line that gives one. Returns the count of records appended.
template <typename Records>
int ParseTradeLines(ImportLineReader& reader, const SParseItems& items, ParseListView* view,
                    const std::wstring& newRowText, Records& records) {
  const auto cells = std::make_shared<const TradeRowCells>(items, newRowText);
  const TradeLineParser& parser = cells->Parser();
  if (view) view->SetLineCells(cells);
  std::wstring line;
  LineFault fault = LineFault::None;
  typename Records::value_type rec;
  int added = 0;
  // The list's rows and the records sized once from the first lines (a header alone would
  // mislead): grown by doubling, a million records were moved twenty times over into fresh pages.
  constexpr int kSizedAfter = 64;
  constexpr std::size_t kSizingCap = std::size_t(4) << 20;  // a wild estimate asks no more than a large file needs
  for (int r = 0; reader.Next(line, fault); ++r) {
    if (r == kSizedAfter) {
      const std::size_t more = std::min(reader.RoomForRemainingLines(std::size_t(r)), kSizingCap) + 1;
      if (view) view->ReserveRows(std::size_t(view->GetItemCount()) + more);
      // the records as many as the lines so far gave, in proportion
      records.reserve(records.size() + std::size_t(double(more) * double(added + 1) / double(r)) + 1);
    }
    // a row holds the line and its fields' texts, at most about as long again
    if (view) view->InsertItem(r, newRowText, 2 * line.size() + 64);
    if (view ? parser.ParseRow(line, fault, rec, *view, r) : parser.Parse(line, fault, rec)) {
      records.push_back(rec);
      ++added;
    }
  }
  return added;
}
