#include "dialogs/import/lineparse.h"

#include "dialogs/import/fragmentscan.h"

#include <sys/mman.h>

#include <mutex>

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cwchar>

#include "halvex/event.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uihelpers/coletime.h"
#include "uihelpers/stringparser.h"

namespace {
constexpr std::size_t kHugeBlock = std::size_t(2) << 20;

// A large block's mapping: whole huge pages.
std::size_t MappedBytes(std::size_t bytes) { return (bytes + kHugeBlock - 1) & ~(kHugeBlock - 1); }

// Large blocks an import gave back, kept for the next one. The system zeroes every fresh page
// before its first touch, which cost a parse of a million rows as much as the parse itself; a
// kept block is handed to the system as free to take (its pages are reclaimed only when memory
// runs short), so holding it costs nothing while memory lasts.
class KeptBlocks {
 public:
  static KeptBlocks& Of() {
    static KeptBlocks* kept = new KeptBlocks;  // never destroyed: rows may be freed at exit
    return *kept;
  }
  // The smallest kept block of at least `bytes` (mapped size), cut to that size; null for none.
  void* Take(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t best = m_blocks.size();
    for (std::size_t i = 0; i < m_blocks.size(); ++i)
      if (m_blocks[i].bytes >= bytes && (best == m_blocks.size() || m_blocks[i].bytes < m_blocks[best].bytes))
        best = i;
    if (best == m_blocks.size()) return nullptr;
    const Block b = m_blocks[best];
    m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(best));
    m_bytes -= b.bytes;
    if (b.bytes > bytes) ::munmap(static_cast<char*>(b.p) + bytes, b.bytes - bytes);
    return b.p;
  }
  // Keeps a block (mapped size), or unmaps it when it is past the bounds; the oldest blocks make
  // room for it.
  void Give(void* p, std::size_t bytes) {
    if (bytes > kMaxBytes) {
      ::munmap(p, bytes);
      return;
    }
    ::madvise(p, bytes, MADV_FREE);
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_blocks.empty() && (m_blocks.size() >= kMaxBlocks || m_bytes + bytes > kMaxBytes)) {
      ::munmap(m_blocks.front().p, m_blocks.front().bytes);
      m_bytes -= m_blocks.front().bytes;
      m_blocks.erase(m_blocks.begin());
    }
    m_blocks.push_back(Block{p, bytes});
    m_bytes += bytes;
  }
  std::size_t Bytes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Block& b : m_blocks) ::munmap(b.p, b.bytes);
    m_blocks.clear();
    m_bytes = 0;
  }

 private:
  static constexpr std::size_t kMaxBlocks = 32;
  static constexpr std::size_t kMaxBytes = std::size_t(1) << 30;
  struct Block {
    void* p;
    std::size_t bytes;
  };
  std::mutex m_mutex;
  std::vector<Block> m_blocks;
  std::size_t m_bytes = 0;
};

// A fresh mapping of `bytes` (whole huge pages) that starts on a huge-page boundary, so that
// every page of it can be a huge one.
void* MapAligned(std::size_t bytes) {
  const std::size_t over = bytes + kHugeBlock;
  void* raw = ::mmap(nullptr, over, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  char* const base = static_cast<char*>(raw);
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(base);
  char* const p = base + ((kHugeBlock - (at & (kHugeBlock - 1))) & (kHugeBlock - 1));
  if (p > base) ::munmap(base, std::size_t(p - base));
  if (base + over > p + bytes) ::munmap(p + bytes, std::size_t(base + over - (p + bytes)));
  ::madvise(p, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the block works all the same
  return p;
}
}  // namespace

void* ImportRows_Allocate(std::size_t bytes) {
  if (bytes >= kHugeBlock) {
    const std::size_t mapped = MappedBytes(bytes);
    if (void* p = KeptBlocks::Of().Take(mapped)) return p;
    return MapAligned(mapped);
  }
  return ::operator new(bytes);
}

void ImportRows_Free(void* p, std::size_t bytes) {
  if (!p) return;
  if (bytes >= kHugeBlock)
    KeptBlocks::Of().Give(p, MappedBytes(bytes));
  else
    ::operator delete(p);
}

std::size_t ImportRows_KeptBytes() { return KeptBlocks::Of().Bytes(); }
void ImportRows_ReleaseKept() { KeptBlocks::Of().Clear(); }

namespace {

const wchar_t* KindTitle(std::int32_t kind) {
  static const wchar_t* const kTitles[] = {L"",      L"Day",   L"Month", L"Year",     L"Code",
                                           L"Open",  L"High",  L"Low",   L"Close",    L"AdjClose",
                                           L"Ignore", L"Volume", L"Original Data", L"Parsing Error"};
  return kind >= 0 && kind <= PK_ERROR ? kTitles[kind] : L"";
}

// A value as "%.0f" or "%.2f" writes it (the same exact rounding), without a format parser.

bool IsDataKind(std::int32_t kind) { return kind >= PK_DAY && kind <= PK_VOLUME; }

// The price checks of a row; empty when the prices agree.
std::wstring PriceCheck(const _STradeData& r) {
  std::wstring msg;
  bool open = ParsePresent(r.open), high = ParsePresent(r.high), low = ParsePresent(r.low),
       close = ParsePresent(r.close);
  if (high) {
    if (low && r.low > r.high)
      msg = plat::wformat(L"<High>=%.2f less than <Low>=%.2f", r.high, r.low);
    else if (open && r.open > r.high)
      msg = plat::wformat(L"<High>=%.2f less than <Open>=%.2f", r.high, r.open);
    else if (close && r.close > r.high)
      msg = plat::wformat(L"<High>=%.2f less than <Close>=%.2f", r.high, r.close);
  }
  if (low) {
    if (open && r.open < r.low)
      msg = plat::wformat(L"<Low>=%.2f greater than <Open>=%.2f", r.low, r.open);
    else if (high && close && r.close > r.high)
      msg = plat::wformat(L"<High>=%.2f less than <Close>=%.2f", r.high, r.close);
  }
  // A close below the low is as wrong as one above the high.
  if (low && close && r.close < r.low) msg = plat::wformat(L"<Low>=%.2f greater than <Close>=%.2f", r.low, r.close);
  return msg;
}

// Whether PriceCheck finds nothing, without building its message: the common row.
bool PricesAgree(const _STradeData& r) {
  const bool open = ParsePresent(r.open), high = ParsePresent(r.high), low = ParsePresent(r.low),
             close = ParsePresent(r.close);
  if (high && ((low && r.low > r.high) || (open && r.open > r.high) || (close && r.close > r.high))) return false;
  if (low && ((open && r.open < r.low) || (close && r.close < r.low))) return false;
  return true;
}

double* ValueSlot(_STradeData& r, std::int32_t kind) {
  switch (kind) {
    case PK_OPEN: return &r.open;
    case PK_HIGH: return &r.high;
    case PK_LOW: return &r.low;
    case PK_CLOSE: return &r.close;
    case PK_ADJCLOSE: return &r.adjClose;
    case PK_IGNORE: return &r.ignore;
    case PK_VOLUME: return &r.volume;
    default: return nullptr;
  }
}

bool IsDigitChar(wchar_t c) { return c >= L'0' && c <= L'9'; }

// A value is a plain decimal number: hexadecimal notation is refused along with infinities and NaN.
bool IsDecimalText(const wchar_t* from, const wchar_t* to) {
  for (const wchar_t* p = from; p < to; ++p)
    if (*p == L'x' || *p == L'X') return false;
  return true;
}

// What is left of a line that stops short of a field: blanks, quotes and separators only.
bool OnlySeparatorsLeft(const wchar_t* rest) {
  for (; *rest; ++rest)
    if (!std::wcschr(L" \t\",;%", *rest)) return false;
  return true;
}

// The number as the line wrote it, without the separators and quotes the fragment read around it.
std::wstring NumberText(const wchar_t* from, const wchar_t* to) {
  while (from < to && std::wcschr(L" \t\",;", *from)) ++from;
  while (to > from && std::wcschr(L" \t\"", to[-1])) --to;
  return std::wstring(from, to);
}

std::wstring EndsBefore(const std::wstring& title) { return plat::wformat(L"Line ends before <%s>", title.c_str()); }

// Why a field could not be read where the line goes on: the text found there, up to the next
// separator (or a short stretch of the line when a separator comes first).
std::wstring Unreadable(const std::wstring& title, std::int32_t kind, const wchar_t* rest) {
  const bool date = kind == PK_DAY || kind == PK_MONTH || kind == PK_YEAR;
  const wchar_t* const separators = date ? L",\t;\" -/" : L",\t;\" ";
  const wchar_t* from = rest;
  while (*from && std::wcschr(separators, *from)) ++from;
  const wchar_t* to = from;
  while (*to && !std::wcschr(separators, *to) && to - from < 40) ++to;
  if (to == from) {
    std::wstring near(rest, std::min<std::size_t>(std::wcslen(rest), 20));
    return plat::wformat(L"<%s> not found at \"%s\"", title.c_str(), near.c_str());
  }
  const std::wstring text(from, to);
  if (kind == PK_CODE) return plat::wformat(L"<%s> not found at \"%s\"", title.c_str(), text.c_str());
  if (date)
    return plat::wformat(L"<%s> cannot be read from \"%s\"", title.c_str(), text.c_str());
  return plat::wformat(L"<%s>=%s is not a finite decimal number", title.c_str(), text.c_str());
}


// What a scan raised: the row fails with this message.
struct ScanRaised {
  std::wstring message;
};

// The line sent back to the full reader.
struct ScanUnsure {};

}  // namespace

// Reads a line's fields with CLParser.
class ImportLineParser::SlowScanner {
 public:
  SlowScanner(const ImportLineParser& owner, const std::wstring& line) : m_owner(owner), m_parser(line.c_str()) {}
  bool IsEmpty() { return m_parser.IsEmpty(); }
  const wchar_t* Command() { return m_parser.Command(); }
  int ScanInt(std::size_t i, int& v) { return Scan([&](const wchar_t* f) { return m_parser.Scanf(f, &v); }, i); }
  int ScanDouble(std::size_t i, double& v) { return Scan([&](const wchar_t* f) { return m_parser.Scanf(f, &v); }, i); }
  static constexpr bool PlainNumber(std::size_t) { return false; }
  static constexpr bool kTerminatesString = false;
  int ScanString(std::size_t i, wchar_t* s) {
    return Scan([&](const wchar_t* f) { return m_parser.Scanf(f, kParseCodeChars, s); }, i);
  }

 private:
  template <typename F>
  int Scan(F&& f, std::size_t i) {
    // the scanner writes through whatever the fragment asks for: an unfit one never runs
    if (!m_owner.m_entries[i].unfit.empty()) throw ScanRaised{m_owner.m_entries[i].unfit};
    try {
      return f(m_owner.m_entries[i].fragment.c_str());
    } catch (Zypevent* ev) {
      ScanRaised raised{ev->GetMessageCount() ? ev->GetMessage(0) : L"Template cannot read the line"};
      ev->Cancel(false);
      throw raised;
    }
  }
  const ImportLineParser& m_owner;
  CLParser m_parser;
};

// Reads a line's fields with the compiled fragments.
class ImportLineParser::FastScanner {
 public:
  FastScanner(const ImportLineParser& owner, const std::wstring& line)
      : m_owner(owner), m_text(line.c_str()), m_n(line.size()) {}
  bool IsEmpty() const { return m_pos >= m_n; }
  const wchar_t* Command() const { return m_text + m_pos; }
  int ScanInt(std::size_t i, int& v) { return Check(Fragment(i).Run(m_text, m_n, m_pos, &v, nullptr, nullptr, 0)); }
  int ScanDouble(std::size_t i, double& v) {
    return Check(Fragment(i).Run(m_text, m_n, m_pos, nullptr, &v, nullptr, 0));
  }
  bool PlainNumber(std::size_t i) const { return m_owner.m_plainNumber[i] != 0; }
  static constexpr bool kTerminatesString = true;  // a string read is always ended
  int ScanString(std::size_t i, wchar_t* s) {
    return Check(Fragment(i).Run(m_text, m_n, m_pos, nullptr, nullptr, s, kParseCodeChars));
  }

 private:
  const CompiledFragment& Fragment(std::size_t i) const { return *m_owner.m_compiled[i]; }
  static int Check(CompiledFragment::Result r) {
    if (r.status == CompiledFragment::Status::Unsure) throw ScanUnsure{};
    if (r.status == CompiledFragment::Status::Raised) throw ScanRaised{std::move(r.message)};
    return r.count;
  }
  const ImportLineParser& m_owner;
  const wchar_t* m_text;
  std::size_t m_n;
  std::size_t m_pos = 0;
};

ImportLineParser::ImportLineParser(const SParseItems& items, ParseTokenSet set) {
  m_entries.reserve(items.size());
  for (const SParseItem& it : items) {
    std::int32_t kind = NormalisedKind(set, it.kind);
    m_entries.push_back(Entry{kind, it.fragment, it.multiplier, it.column, KindTitle(kind), {}});
    std::wstring why;
    if (IsDataKind(kind) && !ParseFragmentFits(it.fragment, kind, &why))
      m_entries.back().unfit = L"Template does not fit its field: " + why;
    if (kind == PK_ERROR) m_errorColumn = it.column;
    if (kind == PK_ORIGINAL) m_originalColumn = it.column;
  }
  // Compile the fragments that are read; any that does not compile leaves every line to CLParser.
  m_compiled.resize(m_entries.size());
  m_fast = true;
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (!IsDataKind(m_entries[i].kind)) continue;
    if (!m_entries[i].unfit.empty()) {
      m_fast = false;
      continue;
    }
    m_compiled[i] = CompiledFragment::Compile(m_entries[i].fragment);
    if (!m_compiled[i]) m_fast = false;
  }
  m_plainNumber.assign(m_entries.size(), 0);
  for (std::size_t i = 0; i < m_entries.size(); ++i)
    m_plainNumber[i] = m_compiled[i] && !m_compiled[i]->MayPassLetterX();
  PlanLine();
}

namespace {

// A missing price taken from the first of the others present.
void FillFromFirstPresent(double& price, double a, double b, double c) {
  if (ParsePresent(price)) return;
  if (ParsePresent(a))
    price = a;
  else if (ParsePresent(b))
    price = b;
  else if (ParsePresent(c))
    price = c;
}

// Missing prices filled from those present, as the template's synthesis boxes ask; an open only
// once a row was kept before.
void SynthesisePrices(_STradeData& row, const SynthesisBoxes& synthesise, bool anyKept) {
  if (!ParsePresent(row.open) && synthesise.On(0) && anyKept && ParsePresent(row.close)) row.open = row.close;
  if (synthesise.On(1)) FillFromFirstPresent(row.high, row.open, row.close, row.low);
  if (synthesise.On(2)) FillFromFirstPresent(row.low, row.open, row.close, row.high);
}

}  // namespace

void ImportLineParser::PlanLine() {
  if (!m_fast) return;
  using Conversion = CompiledFragment::Conversion;
  std::vector<const CompiledFragment*> fields;
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    const std::int32_t kind = m_entries[i].kind;
    if (kind == PK_ORIGINAL || kind == PK_ERROR) continue;
    if (!IsDataKind(kind)) return;  // an entry that fails every line it meets
    // what each kind's scan asks of its fragment (a fitting template gives no other)
    const Conversion c = m_compiled[i]->GetConversion();
    const bool fits = kind == PK_CODE                                         ? c == Conversion::String
                      : kind == PK_DAY || kind == PK_MONTH || kind == PK_YEAR ? c == Conversion::Integer || c == Conversion::Months
                                                                              : c == Conversion::Float || c == Conversion::Currency;
    if (!fits) return;
    fields.push_back(&*m_compiled[i]);
    m_lineCode = m_lineCode || kind == PK_CODE;
  }
  m_line = CompiledLine::Plan(fields, kParseCodeChars);
  if (!m_line) return;
  _STradeData r;
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    const std::int32_t kind = m_entries[i].kind;
    if (kind == PK_ORIGINAL) continue;
    double _STradeData::*slot = nullptr;
    if (double* v = ValueSlot(r, kind))
      for (double _STradeData::*m : {&_STradeData::open, &_STradeData::high, &_STradeData::low, &_STradeData::close,
                                    &_STradeData::adjClose, &_STradeData::ignore, &_STradeData::volume})
        if (&(r.*m) == v) slot = m;
    m_lineChecks.push_back({kind, m_plainNumber[i] != 0, m_entries[i].multiplier, slot});
  }
}

bool ImportLineParser::PlanReads(const std::wstring& line) const {
  CompiledLine::Read reads[CompiledLine::kMaxFields];
  return m_line && m_line->Run(line.c_str(), line.size(), reads);
}

ParseLineOutcome ImportLineParser::ParseWhole(const std::wstring& line, LineFault fault,
                                              const std::wstring& defaultCode, const SynthesisBoxes& synthesise,
                                              bool anyKept, _STradeData& row) const {
  CompiledLine::Read reads[CompiledLine::kMaxFields];
  const wchar_t* const text = line.c_str();
  if (!m_line || fault != LineFault::None || !m_line->Run(text, line.size(), reads))
    return Parse(line, fault, defaultCode, synthesise, anyKept, row);
  // What the fields read, checked in the template's order as Parse checks them; whatever Parse
  // would refuse the line for sends it there, to be refused in its words.
  auto fieldByField = [&] { return Parse(line, fault, defaultCode, synthesise, anyKept, row); };
  if (!m_lineCode) row.code.assign(defaultCode);
  row.open = row.high = row.low = row.close = row.adjClose = row.ignore = row.volume = kParseMissing;
  row.failed = false;
  int day = 0, month = 0, year = 0;
  std::size_t field = 0;
  for (const LineCheck& e : m_lineChecks) {
    if (e.kind == PK_ERROR) {
      if (!PricesAgree(row)) return fieldByField();
      continue;
    }
    const CompiledLine::Read& r = reads[field++];
    switch (e.kind) {
      case PK_DAY:
        day = r.integer;
        if (day < 1 || day > 31) return fieldByField();
        break;
      case PK_MONTH:
        month = r.integer;
        if (month < 1 || month > 12) return fieldByField();
        break;
      case PK_YEAR:
        year = WindowYear(r.integer);
        if (year > 2009) row.open = kParseMissing;
        break;
      case PK_CODE: row.code.assign(std::wstring_view(text + r.textFrom, r.textLength)); break;
      default: {
        double v = r.value;
        if (e.multiplier != 0) v *= e.multiplier;
        const wchar_t* const to = text + r.to;
        const bool cutExponent = (*to == L'e' || *to == L'E') &&
                                 (IsDigitChar(to[1]) || ((to[1] == L'+' || to[1] == L'-') && IsDigitChar(to[2])));
        if (cutExponent || !std::isfinite(v) || (!e.plainNumber && !IsDecimalText(text + r.from, to)))
          return fieldByField();
        row.*e.slot = v;
        break;
      }
    }
  }

  SynthesisePrices(row, synthesise, anyKept);
  if (year <= 100) return fieldByField();
  // a day's file gives one date on every line
  const std::int64_t ymd = (std::int64_t(year) * 16 + month) * 32 + day;
  if (ymd != m_lastDay) {
    double date = 0;
    if (!plat::ole_from_parts(year, month, day, 0, 0, 0, date)) return fieldByField();
    m_lastDate = DATE2Normalised(date);
    m_lastDay = ymd;
  }
  row.date = m_lastDate;
  ParseLineOutcome out;
  out.kept = true;
  return out;
}

ParseLineOutcome ImportLineParser::Parse(const std::wstring& line, LineFault fault, const std::wstring& defaultCode,
                                         const SynthesisBoxes& synthesise, bool anyKept, _STradeData& row,
                                         ParseListView* view, int viewRow, bool compiled) const {
  if (compiled && m_fast) {
    try {
      FastScanner fast(*this, line);
      return ParseWith(fast, line, fault, defaultCode, synthesise, anyKept, row, view, viewRow);
    } catch (const ScanUnsure&) {
      if (view)
        for (const Entry& e : m_entries) view->ClearText(viewRow, e.column);
    }
  }
  SlowScanner slow(*this, line);
  return ParseWith(slow, line, fault, defaultCode, synthesise, anyKept, row, view, viewRow);
}

template <typename Scanner>
ParseLineOutcome ImportLineParser::ParseWith(Scanner& parser, const std::wstring& line, LineFault fault,
                                             const std::wstring& defaultCode, const SynthesisBoxes& synthesise,
                                             bool anyKept, _STradeData& row, ParseListView* view, int viewRow) const {
  // Reset in place: the code keeps its buffer from line to line.
  row.code.assign(defaultCode);
  row.date = 0;
  row.open = row.high = row.low = row.close = row.adjClose = row.ignore = row.volume = kParseMissing;
  row.failed = false;
  int day = 0, month = 0, year = 0, counted = 0;
  bool numberRead = false;  // a refused line that gave no number at all is a heading or blank
  bool stop = false;  // an error occurred: no further data entries
  std::wstring message;
  auto show = [&](std::int32_t column, std::wstring_view text) {
    if (view) view->SetItemText(viewRow, column, text);
  };
  auto failRow = [&](const std::wstring& why) {
    row.failed = true;
    stop = true;
    if (!why.empty()) message = why;
    if (view && !m_keepFailedCells)
      for (const Entry& e : m_entries)
        if (e.kind != PK_ORIGINAL && e.kind != PK_ERROR) view->ClearText(viewRow, e.column);
  };

  auto scanFailed = [&](const Entry& e) {
    failRow(OnlySeparatorsLeft(parser.Command()) ? EndsBefore(e.title) : Unreadable(e.title, e.kind, parser.Command()));
  };

  if (fault == LineFault::TooLong)
    failRow(plat::wformat(L"Line longer than %i characters", int(ImportLineReader::kMaxLineChars)));
  else if (fault == LineFault::HasNul)
    failRow(L"Line holds a NUL character");

  for (std::size_t index = 0; index < m_entries.size(); ++index) {
    const Entry& e = m_entries[index];
    if (e.kind == PK_ORIGINAL) {
      show(e.column, line);
      continue;
    }
    if (e.kind == PK_ERROR) {
      if (PricesAgree(row)) continue;
      std::wstring check = PriceCheck(row);
      if (!check.empty()) failRow(check);
      continue;
    }
    if (stop) continue;
    if (parser.IsEmpty()) {
      // A line that ends before a field of the template is damaged, not a row with blanks.
      if (IsDataKind(e.kind)) failRow(EndsBefore(e.title));
      continue;
    }
    try {
      switch (e.kind) {
        case PK_DAY:
        case PK_MONTH: {
          int v = 0;
          if (parser.ScanInt(index, v) <= 0) {
            scanFailed(e);
            break;
          }
          numberRead = true;
          if (view) show(e.column, std::to_wstring(v));
          const int last = e.kind == PK_DAY ? 31 : 12;
          (e.kind == PK_DAY ? day : month) = v;
          if (v < 1 || v > last) failRow(plat::wformat(L"<%s>=%i is not between 1 and %i", e.title.c_str(), v, last));
          break;
        }
        case PK_YEAR: {
          int v = 0;
          if (parser.ScanInt(index, v) > 0) {
            numberRead = true;
            year = WindowYear(v);
            if (view) show(e.column, std::to_wstring(year));
            ++counted;
          } else {
            scanFailed(e);
          }
          // Files that give a year past 2009 before the prices carry no usable Open.
          if (year > 2009) row.open = kParseMissing;
          break;
        }
        case PK_CODE: {
          wchar_t code[kParseCodeChars];
          code[0] = 0;
          if (!Scanner::kTerminatesString) std::fill(std::begin(code), std::end(code), L'\0');
          if (parser.ScanString(index, code) <= 0) {
            scanFailed(e);
            break;
          }
          row.code.assign(code);
          show(e.column, row.code);
          break;
        }
        case PK_OPEN:
        case PK_HIGH:
        case PK_LOW:
        case PK_CLOSE:
        case PK_ADJCLOSE:
        case PK_IGNORE:
        case PK_VOLUME: {
          double v = 0;
          const wchar_t* from = parser.Command();  // the parser's own copy of the line
          if (parser.ScanDouble(index, v) <= 0) {
            scanFailed(e);
            break;
          }
          numberRead = true;
          if (e.multiplier != 0) v *= e.multiplier;
          const wchar_t* to = parser.Command();
          // An exponent the field's reader stopped at is part of the number: "1e400" is not a 1.
          const bool cutExponent = (*to == L'e' || *to == L'E') &&
                                   (IsDigitChar(to[1]) || ((to[1] == L'+' || to[1] == L'-') && IsDigitChar(to[2])));
          if (cutExponent) {
            to += 2;
            while (IsDigitChar(*to)) ++to;
          }
          if (cutExponent || !std::isfinite(v) || (!parser.PlainNumber(index) && !IsDecimalText(from, to))) {
            failRow(plat::wformat(L"<%s>=%s is not a finite decimal number", e.title.c_str(),
                                  NumberText(from, to).c_str()));
            break;
          }
          *ValueSlot(row, e.kind) = v;
          if (view) show(e.column, FixedDecimals(v, e.kind == PK_VOLUME ? 0 : 2));
          if (e.kind != PK_IGNORE) ++counted;
          break;
        }
        default: failRow(L"Template holds a field this import cannot read"); break;
      }
    } catch (const ScanRaised& raised) {
      failRow(raised.message);
    }
  }

  // Synthesis of missing prices.
  SynthesisePrices(row, synthesise, anyKept);

  ParseLineOutcome out;
  if (!row.failed && year > 100) {
    double date = 0;
    if (plat::ole_from_parts(year, month, day, 0, 0, 0, date)) {
      row.date = DATE2Normalised(date);
      out.kept = true;
    } else {
      failRow(plat::wformat(L"Date %04i-%02i-%02i is not a calendar date", year, month, day));
    }
  } else if (!row.failed) {
    failRow(L"Line gives no <Year>");
  }
  // Every refused line says why. It counts as a parse error unless it is a heading or a blank line:
  // one from which not a single number was read.
  if (!out.kept) out.error = counted > 0 || numberRead || fault != LineFault::None;
  if (view && m_errorColumn >= 0 && !message.empty()) view->SetItemText(viewRow, m_errorColumn, message);
  return out;
}

void ImportParse_ReportErrors(const std::wstring& module, int errors, const wchar_t* notUpdated) {
  Zypevent::MakeEvent(Zypevent::kInfo)
      ->Module_(L"%s", module.c_str())
      ->Message(L"Parsing errors(=%i) encountered", errors)
      ->Advice(L"Refer list control 'Parsing Error' column for details")
      ->Advice(L"%s", notUpdated)
      ->Cancel(true);
}

std::wstring FixedDecimals(double v, int precision) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  if (r.ec != std::errc()) return plat::wformat(precision ? L"%.2f" : L"%.0f", v);
  return std::wstring(buf, r.ptr);
}
