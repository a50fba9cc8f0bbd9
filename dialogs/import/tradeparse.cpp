/*
 * Reads lines of a broker's export against the steps of a translated template, and stores the
 * records compactly. A line goes through ParseRow or Parse to ParseWith, which takes the steps in
 * order with one of two scanners: the compiled one first, then CLParser when the compiled one is
 * unsure. A line becomes a record only if no step fails and its day, month and year make a date;
 * otherwise its list row shows the line alone. TradeRecordStore packs each record's three texts
 * into an arena and its numbers into a slot, and TradeRowCells rebuilds a row's cells by parsing
 * its line again.
 */
#include "dialogs/import/tradeparse.h"
#include "dialogs/import/lineparse.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>

#include "halvex/event.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uihelpers/stringparser.h"

namespace {

// A value as "%.0f" or "%.2f" writes it (as FixedDecimals), into out without a string of its own.
std::wstring_view FixedDecimalsInto(double v, int precision, wchar_t (&out)[400], std::wstring& spill) {
  // The returned view points into out, or into spill when the digits do not fit, so it holds only
  // until that buffer is next written.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  if (r.ec != std::errc()) {
    spill = FixedDecimals(v, precision);
    return spill;
  }
  const std::size_t n = std::size_t(r.ptr - buf);
  for (std::size_t i = 0; i < n; ++i) out[i] = wchar_t(buf[i]);
  return std::wstring_view(out, n);
}

// The view points into the caller's buffer, so the text must be used before the next cell is
// formatted there.
std::wstring_view IntInto(int v, wchar_t (&out)[400]) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  const std::size_t n = std::size_t(r.ptr - buf);
  for (std::size_t i = 0; i < n; ++i) out[i] = wchar_t(buf[i]);
  return std::wstring_view(out, n);
}

bool IsIntKind(std::int32_t k) { return k == TK_DAY || k == TK_MONTH || k == TK_YEAR; }
bool IsTextKind(std::int32_t k) { return k == TK_CODE || k == TK_COMPANY || k == TK_BOS || k == TK_CONTRACTNO; }
bool IsNumberKind(std::int32_t k) {
  return k == TK_QUANTITY || k == TK_UNITPRICE || k == TK_TRADEVALUE || k == TK_BROKERAGE || k == TK_GST ||
         k == TK_TOTALVALUE;
}
bool IsFieldKind(std::int32_t k) { return IsIntKind(k) || IsTextKind(k) || IsNumberKind(k); }

// ParseWith dereferences the result unchecked, so each kind IsNumberKind accepts needs a case
// here.
double* NumberSlot(STransData& r, std::int32_t kind) {
  switch (kind) {
    case TK_QUANTITY: return &r.quantity;
    case TK_UNITPRICE: return &r.unitPrice;
    case TK_TRADEVALUE: return &r.tradeValue;
    case TK_BROKERAGE: return &r.brokerage;
    case TK_GST: return &r.gst;
    case TK_TOTALVALUE: return &r.totalValue;
    default: return nullptr;
  }
}

// The step cannot read the line: the row fails.
struct StepFailed {};
// The compiled reader is not sure of the line: it goes to CLParser.
struct StepUnsure {};

}  // namespace

// Reads steps through CLParser, which carries the position from one call to the next, so steps
// must be scanned in template order. A failure of any sort leaves as StepFailed.
class TradeLineParser::SlowScanner {
 public:
  SlowScanner(const TradeLineParser& owner, const std::wstring& line) : m_owner(owner), m_parser(line.c_str()) {}
  bool IsEmpty() { return m_parser.IsEmpty(); }
  int ScanInt(std::size_t i, int& v) { return Scan([&](const wchar_t* f) { return m_parser.Scanf(f, &v); }, i); }
  int ScanDouble(std::size_t i, double& v) { return Scan([&](const wchar_t* f) { return m_parser.Scanf(f, &v); }, i); }
  int ScanString(std::size_t i, wchar_t* s) {
    return Scan([&](const wchar_t* f) { return m_parser.Scanf(f, kTradeTextChars, s); }, i);
  }

 private:
  template <typename F>
  int Scan(F&& f, std::size_t i) {
    // Scanf takes untyped arguments, so a fragment that asks for others than those passed must be
    // stopped before the call.
    if (m_owner.m_unfit[i]) throw StepFailed{};
    try {
      return f(m_owner.m_items[i].fragment.c_str());
    } catch (Zypevent* ev) {
      // The event ends here and becomes StepFailed, so a bad line costs its own row and not the
      // whole import.
      ev->Cancel(false);
      throw StepFailed{};
    }
  }
  const TradeLineParser& m_owner;
  CLParser m_parser;
};

// Runs the compiled fragments over the line, with m_pos carrying the place reached from step to
// step. It keeps a pointer into the line, which must outlive it.
class TradeLineParser::FastScanner {
 public:
  FastScanner(const TradeLineParser& owner, const std::wstring& line)
      : m_owner(owner), m_text(line.c_str()), m_n(line.size()) {}
  bool IsEmpty() const { return m_pos >= m_n; }
  int ScanInt(std::size_t i, int& v) { return Check(Fragment(i).Run(m_text, m_n, m_pos, &v, nullptr, nullptr, 0)); }
  int ScanDouble(std::size_t i, double& v) {
    return Check(Fragment(i).Run(m_text, m_n, m_pos, nullptr, &v, nullptr, 0));
  }
  int ScanString(std::size_t i, wchar_t* s) {
    return Check(Fragment(i).Run(m_text, m_n, m_pos, nullptr, nullptr, s, kTradeTextChars));
  }

 private:
  const CompiledFragment& Fragment(std::size_t i) const { return *m_owner.m_compiled[i]; }
  static int Check(const CompiledFragment::Result& r) {
    // Unsure is not failure: StepUnsure passes the StepFailed handler in ParseWith and reaches
    // Parse, which reads the line again with CLParser.
    if (r.status == CompiledFragment::Status::Unsure) throw StepUnsure{};
    if (r.status == CompiledFragment::Status::Raised) throw StepFailed{};
    return r.count;
  }
  const TradeLineParser& m_owner;
  const wchar_t* m_text;
  std::size_t m_n;
  std::size_t m_pos = 0;
};

TradeLineParser::TradeLineParser(const SParseItems& items) : m_items(items) {
  m_unfit.assign(m_items.size(), false);
  m_compiled.resize(m_items.size());
  m_fast = true;
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    const std::int32_t k = m_items[i].kind;
    if (!IsFieldKind(k)) continue;
    // template text goes into the patterns: one that asks for other arguments never runs
    const std::int32_t argsKind = IsIntKind(k) ? k : IsTextKind(k) ? PK_CODE : PK_CLOSE;
    if (!ParseFragmentFits(m_items[i].fragment, argsKind)) {
      m_unfit[i] = true;
      continue;
    }
    m_compiled[i] = CompiledFragment::Compile(m_items[i].fragment);
    // One fragment that does not compile sends whole lines to CLParser, since a line is never
    // split between the two scanners.
    if (!m_compiled[i]) m_fast = false;
  }
  // A row can be kept as its line only if exactly one column shows the line and it stands right of
  // all the others. The default template qualifies: its fields take columns 0 to 12 and the line
  // takes 13.
  int lines = 0;
  std::int32_t lineColumn = -1, others = -1;
  for (const SParseItem& it : m_items) {
    if (it.kind == TK_ORIGINAL) {
      ++lines;
      lineColumn = it.column;
    } else {
      others = std::max(others, it.column);
    }
  }
  if (lines == 1 && lineColumn > others) m_lineColumn = lineColumn;
}

bool TradeLineParser::ParseRow(const std::wstring& line, LineFault fault, STransData& rec, ParseListView& view,
                               int viewRow) const {
  // Without such a column, or with a line the list's text would not give back exactly, the cells
  // could not be made again later, so they are written now.
  if (m_lineColumn < 0 || !TradeRowCells::LineReadsBack(line)) return Parse(line, fault, rec, &view, viewRow);
  const bool kept = Parse(line, fault, rec);
  // The line must be in its cell before KeepLineOnly, because the other cells are derived from it
  // from then on.
  view.SetItemText(viewRow, m_lineColumn, line);
  if (kept) {
    if (!view.KeepLineOnly(viewRow)) Parse(line, fault, rec, &view, viewRow);  // a list without the source: whole
  } else {
    // Parse ran without the view, so the cells are cleared here, including any text the row was
    // inserted with.
    for (const SParseItem& it : m_items)
      if (it.kind != TK_ORIGINAL && it.column >= 0) view.ClearText(viewRow, it.column);
  }
  return kept;
}

bool TradeLineParser::Parse(const std::wstring& line, LineFault fault, STransData& rec, ParseListView* view,
                            int viewRow, bool compiled) const {
  if (compiled && m_fast) {
    try {
      FastScanner fast(*this, line);
      // If this attempt stops midway, the second one starts from the first character. Nothing
      // stale remains, as ParseWith resets the record and either rewrites or clears the field
      // cells.
      return ParseWith(fast, line, fault, rec, view, viewRow);
    } catch (const StepUnsure&) {
    }
  }
  SlowScanner slow(*this, line);
  return ParseWith(slow, line, fault, rec, view, viewRow);
}

template <typename Scanner>
bool TradeLineParser::ParseWith(Scanner& parser, const std::wstring& line, LineFault fault, STransData& rec,
                                ParseListView* view, int viewRow) const {
  int day = 0, month = 0, year = 0;
  rec.code.clear();
  rec.company.clear();
  rec.contractNo.clear();
  rec.date = 0;
  rec.bos = 0;
  // Fields the template does not name keep kTradeMissing, which tells them apart from a zero in
  // the file.
  rec.brokerage = rec.totalValue = rec.tradeValue = rec.unitPrice = rec.quantity = rec.gst = kTradeMissing;
  bool error = fault != LineFault::None;
  wchar_t cell[400];
  std::wstring spill;
  auto show = [&](std::int32_t column, std::wstring_view text) {
    if (view && column >= 0) view->SetItemText(viewRow, column, text);
  };
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    const SParseItem& it = m_items[i];
    if (it.kind == TK_ORIGINAL) {
      show(it.column, line);
      continue;
    }
    // The loop goes on after an error instead of breaking, so that a later TK_ORIGINAL step still
    // shows the line.
    if (error) continue;
    // a line that ends before a field its template names is cut short: it gives no record
    if (!IsFieldKind(it.kind) || parser.IsEmpty()) {
      error = true;
      continue;
    }
    try {
      if (IsIntKind(it.kind)) {
        int v = 0;
        if (parser.ScanInt(i, v) <= 0) throw StepFailed{};
        // Years below 70 go to the 2000s and the rest below 1900 get 1900 added: 69 gives 2069, 70
        // gives 1970, and 2023 stays.
        if (it.kind == TK_YEAR) v = v < 70 ? v + 2000 : v < 1900 ? v + 1900 : v;
        (it.kind == TK_DAY ? day : it.kind == TK_MONTH ? month : year) = v;
        if (view && it.column >= 0) show(it.column, IntInto(v, cell));
      } else if (IsTextKind(it.kind)) {
        wchar_t text[kTradeTextChars];
        text[0] = 0;
        if (parser.ScanString(i, text) <= 0) throw StepFailed{};
        switch (it.kind) {
          case TK_CODE: rec.code.assign(text); break;
          case TK_COMPANY: rec.company.assign(text); break;
          case TK_CONTRACTNO: rec.contractNo.assign(text); break;
          // The record keeps only the first character, so "Buy" is stored as B while the cell
          // shows the whole word.
          default: rec.bos = text[0]; break;
        }
        show(it.column, std::wstring_view(text));
      } else {
        double v = 0;
        if (parser.ScanDouble(i, v) <= 0) throw StepFailed{};
        // A multiplier of 0 means no scale. With <Quantity/100> it is 100, so 5 becomes 500; with
        // <UnitPrice$*100> it is 1/100, so 4,510 becomes 45.10.
        if (it.multiplier != 0) v *= it.multiplier;
        // Tested after scaling, so a product that overflows fails the row as well.
        if (!std::isfinite(v)) throw StepFailed{};
        *NumberSlot(rec, it.kind) = v;
        // Rounding touches the cell alone: quantities show no decimals and the others two, while
        // the record keeps the full value.
        if (view && it.column >= 0) show(it.column, FixedDecimalsInto(v, it.kind == TK_QUANTITY ? 0 : 2, cell, spill));
      }
    } catch (const StepFailed&) {
      error = true;
    }
  }
  bool kept = false;
  // A template without a year leaves year at 0, so its lines give no record.
  if (!error && year > 100) {
    double date = 0;
    // an impossible calendar date gives no record rather than some other day's
    if (plat::ole_from_parts(year, month, day, 0, 0, 0, date) && date > 0) {
      rec.date = date;
      kept = true;
    }
  }
  // Steps before the failure may have written their cells already; these are emptied so the row
  // shows only its line. The record's texts and numbers may likewise be partly filled, so callers
  // must go by the result.
  if (!kept && view)
    for (const SParseItem& it : m_items)
      if (it.kind != TK_ORIGINAL && it.column >= 0) view->ClearText(viewRow, it.column);
  if (!kept) rec.date = 0;
  return kept;
}

// ---- the records' store and the list's rows ----------------------------------------------

namespace {

// Must agree with PutVar byte for byte, since Push sizes its allocation with it.
std::size_t VarSize(std::uint64_t v) {
  std::size_t n = 1;
  for (; v >= 0x80; v >>= 7) ++n;
  return n;
}

// Writes seven bits a byte, lowest first, with the high bit set on all but the last: 300 becomes
// AC 02.
unsigned char* PutVar(unsigned char* p, std::uint64_t v) {
  for (; v >= 0x80; v >>= 7) *p++ = static_cast<unsigned char>(v | 0x80);
  *p++ = static_cast<unsigned char>(v);
  return p;
}

// Leaves p just past the number. The end is found only by a byte below 0x80, so p must stand at
// the start of what PutVar wrote.
std::uint64_t TakeVar(const unsigned char*& p) {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char b = *p++;
    v |= std::uint64_t(b & 0x7F) << shift;
    if (b < 0x80) return v;
  }
}

// The head holds the length shifted left once, with the low bit set for wide characters. "BHP" has
// head 6 and three bytes after it. p ends at the next text.
template <typename Text>
void TakeText(const unsigned char*& p, Text& text) {
  const std::uint64_t head = TakeVar(p);
  const std::size_t n = std::size_t(head >> 1);
  if (!(head & 1)) {
    text.assign_bytes(p, n);
    p += n;
    return;
  }
  std::wstring wide(n, L'\0');  // the arena's bytes are not aligned for wide characters
  std::memcpy(wide.data(), p, n * sizeof(wchar_t));
  text.assign(wide);
  p += n * sizeof(wchar_t);
}

}  // namespace

TradeRecordStore::TradeRecordStore(const TradeRecordStore& o) { *this = o; }

// Slots point into their own store's arena, so records are read out and pushed again rather than
// the slots copied.
TradeRecordStore& TradeRecordStore::operator=(const TradeRecordStore& o) {
  if (this == &o) return *this;
  clear();
  reserve(o.size());
  STransData r;
  for (std::size_t i = 0; i < o.size(); ++i) {
    o.Get(i, r);
    Push(r);
  }
  return *this;
}

// The slots' text pointers refer to the arena, so both must be emptied together.
void TradeRecordStore::clear() {
  m_slots.clear();
  if (m_texts) m_texts->Release();
}

void TradeRecordStore::Push(const STransData& r) {
  const std::wstring_view texts[3] = {r.code.view(), r.company.view(), r.contractNo.view()};
  bool wide[3];
  std::size_t bytes = 0;
  for (int k = 0; k < 3; ++k) {
    const std::wstring_view t = texts[k];
    std::uint32_t any = 0;  // every bit of any character: past 0xFF when one is
    for (wchar_t c : t) any |= std::uint32_t(c);
    // One character past 0xFF makes the whole text wide; other texts take a byte a character
    // without loss.
    wide[k] = any > 0xFF;
    bytes += VarSize(std::uint64_t(t.size()) << 1 | wide[k]) + t.size() * (wide[k] ? sizeof(wchar_t) : 1);
  }
  if (!m_texts) m_texts = std::make_unique<ImportTextArena>();
  // All three texts go into one piece, because the slot keeps only its start and Get walks on from
  // there.
  unsigned char* const start = reinterpret_cast<unsigned char*>(m_texts->Allocate(bytes));
  unsigned char* p = start;
  for (int k = 0; k < 3; ++k) {
    const std::wstring_view t = texts[k];
    p = PutVar(p, std::uint64_t(t.size()) << 1 | wide[k]);
    if (wide[k]) {
      std::memcpy(p, t.data(), t.size() * sizeof(wchar_t));
      p += t.size() * sizeof(wchar_t);
    } else {
      for (wchar_t c : t) *p++ = static_cast<unsigned char>(c);
    }
  }
  // The values are matched by position, and swapped doubles would still compile, so the order must
  // follow Slot's members.
  m_slots.push_back(Slot{start, r.date, r.brokerage, r.totalValue, r.tradeValue, r.unitPrice, r.quantity, r.gst,
                         std::uint32_t(r.bos)});
}

// The texts have no index of their own and must be taken in the order Push wrote them. The index i
// is not checked.
void TradeRecordStore::Get(std::size_t i, STransData& r) const {
  const Slot& s = m_slots[i];
  const unsigned char* p = s.texts;
  TakeText(p, r.code);
  TakeText(p, r.company);
  TakeText(p, r.contractNo);
  r.date = s.date;
  r.brokerage = s.brokerage;
  r.totalValue = s.totalValue;
  r.tradeValue = s.tradeValue;
  r.unitPrice = s.unitPrice;
  r.quantity = s.quantity;
  r.gst = s.gst;
  r.bos = wchar_t(s.bos);
}

// The new row starts with m_newRowText, and the parse then writes the cells over it just as a
// direct parse into the list would.
void TradeRowCells::Cells(const std::wstring& line, ParseListView& into) const {
  into.InsertItem(0, m_newRowText, 2 * line.size() + 64);
  STransData rec;
  // LineFault::None is right here because ParseRow keeps only rows that gave a record, and a
  // faulty line gives none.
  m_parser.Parse(line, LineFault::None, rec, &into, 0);
}

bool TradeRowCells::LineReadsBack(const std::wstring& line) {
  std::uint32_t bad = 0;  // without branches, so the loop runs several characters a step
  for (wchar_t c : line) {
    const std::uint32_t u = std::uint32_t(c);
    // The surrogate test relies on unsigned wrap: D7FF wraps to a huge number and passes, D800 to
    // DFFF give 0 to 7FF and are caught, and E000 gives 800 and passes.
    bad |= std::uint32_t(u == 0) | std::uint32_t(u - 0xD800u < 0x800u) | std::uint32_t(u > 0x10FFFFu);
  }
  return bad == 0;
}
