#include "dialogs/import/tradeparse.h"
#include "dialogs/import/lineparse.h"

#include <charconv>
#include <cmath>

#include "halvex/event.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uihelpers/stringparser.h"

namespace {

// A value as "%.0f" or "%.2f" writes it (as FixedDecimals), into out without a string of its own.
std::wstring_view FixedDecimalsInto(double v, int precision, wchar_t (&out)[400], std::wstring& spill) {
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
    if (m_owner.m_unfit[i]) throw StepFailed{};
    try {
      return f(m_owner.m_items[i].fragment.c_str());
    } catch (Zypevent* ev) {
      ev->Cancel(false);
      throw StepFailed{};
    }
  }
  const TradeLineParser& m_owner;
  CLParser m_parser;
};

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
    if (!m_compiled[i]) m_fast = false;
  }
}

bool TradeLineParser::Parse(const std::wstring& line, LineFault fault, STransData& rec, ParseListView* view,
                            int viewRow, bool compiled) const {
  if (compiled && m_fast) {
    try {
      FastScanner fast(*this, line);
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
          default: rec.bos = text[0]; break;
        }
        show(it.column, std::wstring_view(text));
      } else {
        double v = 0;
        if (parser.ScanDouble(i, v) <= 0) throw StepFailed{};
        if (it.multiplier != 0) v *= it.multiplier;
        if (!std::isfinite(v)) throw StepFailed{};
        *NumberSlot(rec, it.kind) = v;
        if (view && it.column >= 0) show(it.column, FixedDecimalsInto(v, it.kind == TK_QUANTITY ? 0 : 2, cell, spill));
      }
    } catch (const StepFailed&) {
      error = true;
    }
  }
  bool kept = false;
  if (!error && year > 100) {
    double date = 0;
    // an impossible calendar date gives no record rather than some other day's
    if (plat::ole_from_parts(year, month, day, 0, 0, 0, date) && date > 0) {
      rec.date = date;
      kept = true;
    }
  }
  if (!kept && view)
    for (const SParseItem& it : m_items)
      if (it.kind != TK_ORIGINAL && it.column >= 0) view->ClearText(viewRow, it.column);
  if (!kept) rec.date = 0;
  return kept;
}
