// The line parse of the import dialogs: applies a translated template's entries to one line,
// fills a row, checks it, synthesises missing prices and says whether the row is kept.
#pragma once
#include <cfloat>
#include <cstdint>
#include <string>

#include <cstddef>
#include <new>
#include <optional>
#include <vector>

#include "dialogs/import/fragmentscan.h"
#include "dialogs/import/linereader.h"
#include "dialogs/import/parsertemplates.h"
#include "dialogs/import/tradetext.h"
#include "platform/types.h"

// v with the given number of decimals, as imported prices and quantities are written back.
std::wstring FixedDecimals(double v, int precision);

// A price or volume that the line did not give.
constexpr double kParseMissing = -DBL_MAX;
inline bool ParsePresent(double v) { return v > kParseMissing; }

// One row of a single data-set import, kept in file order.
struct _STradeData {
  TradeText<7> code;  // most codes fit in place: no allocation a row
  DATE date = 0;
  double open = kParseMissing, high = kParseMissing, low = kParseMissing, close = kParseMissing;
  double adjClose = kParseMissing, ignore = kParseMissing, volume = kParseMissing;
  bool failed = false;
};

using ImportRowList = std::vector<_STradeData, ImportRowAllocator<_STradeData>>;

// The large blocks of rows and list texts that imports gave back, kept for the next import (their
// mapped bytes); and their release to the system.
std::size_t ImportRows_KeptBytes();
void ImportRows_ReleaseKept();

struct ParseLineOutcome {
  bool kept = false;   // the row is accepted
  bool error = false;  // a rejected row that counts as a parse error
};

class ImportLineParser {
 public:
  // items: the template's entries as translated with `set`.
  ImportLineParser(const SParseItems& items, ParseTokenSet set);

  // Parses one line into row. defaultCode is the code of rows whose template names none;
  // synthesise says which boxes are enabled and checked; anyKept whether a row is already kept.
  // With a view, the row's cells are written to list row `viewRow`.
  ParseLineOutcome Parse(const std::wstring& line, LineFault fault, const std::wstring& defaultCode,
                         const SynthesisBoxes& synthesise, bool anyKept, _STradeData& row,
                         ParseListView* view = nullptr, int viewRow = 0, bool compiled = true) const;
  // Parse without a list view, reading the line in one pass by the template's line plan where
  // there is one: the same outcome and row. Lines the plan leaves (refused ones among them) go
  // through Parse. Keeps the last calendar date it worked out: one parser serves one thread.
  ParseLineOutcome ParseWhole(const std::wstring& line, LineFault fault, const std::wstring& defaultCode,
                              const SynthesisBoxes& synthesise, bool anyKept, _STradeData& row) const;
  // Whether every fragment compiled (lines are then read without interpreting the format).
  bool Compiled() const { return m_fast; }
  // Whether ParseWhole reads lines by a plan (the template's fields all compiled and fit it), and
  // whether the plan reads this line's fields itself.
  bool Planned() const { return m_line.has_value(); }
  bool PlanReads(const std::wstring& line) const;
  // Whether a failed row keeps the cells it filled before the failure (the bulk import's list);
  // off, they are cleared and only the line and its error stay (the single import's).
  void SetKeepFailedCells(bool on) { m_keepFailedCells = on; }

  // The year window: two-digit years below 70 are this century's, other years below 1900 gain
  // 1900.
  static int WindowYear(int year) { return year < 70 ? year + 2000 : year < 1900 ? year + 1900 : year; }

 private:
  struct Entry {
    std::int32_t kind;  // normalised to the single data-set numbering
    std::wstring fragment;
    double multiplier;
    std::int32_t column;
    std::wstring title;  // for messages
    std::wstring unfit;  // why the fragment cannot read its field (never scanned then)
  };
  // The line plan of a template whose entries it can serve.
  void PlanLine();
  class SlowScanner;
  class FastScanner;
  template <typename Scanner>
  ParseLineOutcome ParseWith(Scanner& scanner, const std::wstring& line, LineFault fault,
                             const std::wstring& defaultCode, const SynthesisBoxes& synthesise, bool anyKept,
                             _STradeData& row, ParseListView* view, int viewRow) const;

  std::vector<Entry> m_entries;
  std::vector<std::optional<CompiledFragment>> m_compiled;
  std::vector<char> m_plainNumber;  // a compiled number field whose text needs no check for hexadecimal
  std::optional<CompiledLine> m_line;
  bool m_lineCode = false;                   // the plan reads a code
  // What ParseWhole checks of each entry but Original Data, in order, without the entry's texts.
  struct LineCheck {
    std::int32_t kind;
    bool plainNumber;
    double multiplier;
    double _STradeData::*slot;  // of a value
  };
  std::vector<LineCheck> m_lineChecks;
  mutable std::int64_t m_lastDay = -1;       // the last date ParseWhole worked out, as year, month, day
  mutable DATE m_lastDate = 0;
  bool m_fast = false;
  bool m_keepFailedCells = false;
  std::int32_t m_errorColumn = -1;
  std::int32_t m_originalColumn = -1;
};

// Tells the user, as an information event of `module`, that `errors` lines failed to parse: the
// list marks them and `notUpdated` says what stays unwritten.
void ImportParse_ReportErrors(const std::wstring& module, int errors, const wchar_t* notUpdated);
