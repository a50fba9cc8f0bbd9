#include "dialogs/import/fragmentscan.h"

#include <charconv>
#include <climits>
#include <cstring>

#include "platform/text.h"

namespace {

constexpr std::size_t kMaxDepth = 32;
const wchar_t* const kMonthAlternatives[] = {L"<>",  L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                             L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
const wchar_t* const kMonthsEnum = L"$E{<>|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec}";

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
bool IsAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
wchar_t Upper(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c; }

// A numeral as the reader collects it; false when it is too long to hold here (the line then goes
// to the full reader).
struct Numeral {
  char buf[80];
  std::size_t n = 0;
  // The digits as an integer and the count after the point, while the integer is exact.
  std::uint64_t mantissa = 0;
  int fraction = 0;
  bool exact = true, afterPoint = false;
  bool Push(wchar_t c) {
    if (n >= sizeof buf) return false;
    buf[n++] = char(c);
    if (c == L'.') {
      afterPoint = true;
    } else if (c >= L'0' && c <= L'9') {
      if (mantissa >= kExactBelow / 10) exact = false;
      mantissa = mantissa * 10 + std::uint64_t(c - L'0');
      fraction += afterPoint;
    } else {
      exact = false;  // an exponent
    }
    return true;
  }
  // The value as from_chars reads it: an integer below 2^53 over a power of ten up to 10^22 is
  // two exact numbers, and their quotient is the correctly rounded value of the numeral.
  bool Value(double& v) const {
    if (exact && mantissa < kExactBelow && fraction <= 22) {
      v = fraction ? double(mantissa) / kPowers[fraction] : double(mantissa);
      return true;
    }
    return std::from_chars(buf, buf + n, v).ec == std::errc();
  }
  static constexpr std::uint64_t kExactBelow = std::uint64_t(1) << 53;
  static constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
};

// The common decimal at d (digits, an optional point and digits, no exponent, at most 15 digits):
// its value by the same exact quotient Numeral::Value takes, d moved past it. Nothing when the
// numeral needs the full path; digits 0 when there is no number at d.
constexpr int kShortDigits = 15;  // below 2^53 whatever the digits
[[gnu::always_inline]] inline bool ShortDecimal(const wchar_t*& d, double& v, int& digits) {
  const wchar_t* g = d;
  std::uint64_t m = 0;
  int k = 0, fraction = 0;
  for (; IsDigit(*g); ++g) {
    if (++k > kShortDigits) return false;
    m = m * 10 + std::uint64_t(*g - L'0');
  }
  if (*g == L'.') {
    const wchar_t* h = g + 1;
    for (; IsDigit(*h); ++h, ++fraction) {
      if (++k > kShortDigits) return false;
      m = m * 10 + std::uint64_t(*h - L'0');
    }
    if (k > 0) g = h;
  }
  if (*g == L'e' || *g == L'E') {
    const wchar_t* e = g + 1;
    if (*e == L'+' || *e == L'-') ++e;
    if (IsDigit(*e)) return false;
  }
  digits = k;
  if (k == 0) return true;
  v = fraction ? double(m) / Numeral::kPowers[fraction] : double(m);
  d = g;
  return true;
}

// Up to width digits at q (no blanks, no sign), q moved past them; false when there is none.
inline bool FixedWidthInteger(const wchar_t*& q, int width, std::int64_t& v) {
  int k = 0;
  while (k < width && IsDigit(*q)) {
    v = v * 10 + (*q++ - L'0');
    if (v > INT_MAX) v = INT_MAX;
    ++k;
  }
  return k > 0;
}

// A plain unquoted decimal at pos read in the run's own loop, as the Float conversion reads it;
// false leaves everything to that conversion (quotes, hexadecimal, infinities, long numerals).
[[gnu::always_inline]] inline bool QuickFloat(const wchar_t* text, std::size_t& pos, double* value) {
  const wchar_t* d = text + pos;
  while (IsSpace(*d)) ++d;
  bool neg = false;
  if (*d == L'+' || *d == L'-') neg = *d++ == L'-';
  if (!(IsDigit(*d) || *d == L'.') || (d[0] == L'0' && (d[1] == L'x' || d[1] == L'X'))) return false;
  double v = 0;
  int digits = 0;
  if (!ShortDecimal(d, v, digits) || digits == 0) return false;
  pos = std::size_t(d - text);
  if (value) *value = neg ? -v : v;
  return true;
}

// A point and the digits after it, when the number has digits on either side; p moves past them.
// False when the numeral is full.
bool PushFraction(Numeral& num, const wchar_t*& p, int& digits) {
  if (*p != L'.') return true;
  const wchar_t* g = p + 1;
  int fraction = 0;
  while (IsDigit(g[fraction])) ++fraction;
  if (digits + fraction == 0) return true;
  if (!num.Push(L'.')) return false;
  for (int i = 0; i < fraction; ++i)
    if (!num.Push(g[i])) return false;
  digits += fraction;
  p = g + fraction;
  return true;
}

// One literal character against the text, with the blank rule; false on a mismatch.
[[gnu::always_inline]] inline bool MatchLiteral(const wchar_t* text, std::size_t& pos, wchar_t c) {
  wchar_t t = text[pos];
  if (c == L' ' && (t == L' ' || t == L'\t')) {
    while (text[pos] == L' ' || text[pos] == L'\t') ++pos;
    return true;
  }
  if (t != 0 && (t == c || (IsAlpha(t) && Upper(t) == Upper(c)))) {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

std::optional<CompiledFragment> CompiledFragment::Compile(const std::wstring& fragment) {
  CompiledFragment f;
  std::size_t depth = 0;
  const wchar_t* p = fragment.c_str();
  auto literal = [&](wchar_t c) {
    f.m_code.push_back({LIT, c});
    if (c == L' ')
      while (p[0] == L' ') ++p;  // a blank takes the blanks after it in the format
  };
  // One optional group around everything: a level that is not optional raises in CLParser where
  // this reader would only fail the group.
  if (*p != L'[') return std::nullopt;
  while (*p) {
    if (depth == 0 && p != fragment.c_str()) return std::nullopt;
    wchar_t c = *p++;
    switch (c) {
      case L'[':
        if (++depth > kMaxDepth) return std::nullopt;
        f.m_code.push_back({OPEN});
        break;
      case L']':
        if (depth == 0) return std::nullopt;
        --depth;
        f.m_code.push_back({CLOSE});
        break;
      case L'$':
        if (*p == L'C' || *p == L'S') {
          ++p;
          f.m_code.push_back({COMMIT});
        } else if (std::wcsncmp(p - 1, kMonthsEnum, std::wcslen(kMonthsEnum)) == 0 &&
                   f.m_conversion == Conversion::None) {
          p += std::wcslen(kMonthsEnum) - 1;
          f.m_conversion = Conversion::Months;
          f.m_code.push_back({CONVERT});
        } else {
          return std::nullopt;
        }
        break;
      case L'%': {
        if (f.m_conversion != Conversion::None) return std::nullopt;
        if (*p == L'*' && p[1] == L's') {
          p += 2;
          f.m_conversion = Conversion::String;
        } else {
          int width = 0;
          while (IsDigit(*p) && width < 1000) width = width * 10 + (*p++ - L'0');
          if (IsDigit(*p)) return std::nullopt;
          wchar_t letter = *p++;
          if (letter == L'i')
            f.m_conversion = Conversion::Integer;
          else if (letter == L'f' && width == 0)
            f.m_conversion = Conversion::Float;
          else if (letter == L'F' && width == 0)
            f.m_conversion = Conversion::Currency;
          else
            return std::nullopt;
          f.m_width = width;
        }
        f.m_code.push_back({CONVERT});
        break;
      }
      case L'\\':
        if (*p) {
          literal(*p++);
        } else {
          literal(L'\\');
        }
        break;
      case L'|':
      case L'}':
        return std::nullopt;
      default: literal(c); break;
    }
  }
  if (depth != 0) return std::nullopt;
  f.Plan();
  return f;
}

bool CompiledFragment::MayPassLetterX() const {
  if (m_conversion != Conversion::Float && m_conversion != Conversion::Currency) return true;
  for (const Ins& ins : m_code)
    if (ins.op == LIT && Upper(ins.c) == L'X') return true;
  return false;
}

void CompiledFragment::Plan() {
  std::vector<Step> plan;
  if (m_code.size() < 2 || m_code.front().op != OPEN || m_code.back().op != CLOSE) return;
  for (std::size_t i = 1; i + 1 < m_code.size(); ++i) {
    switch (m_code[i].op) {
      case LIT: plan.push_back({MUST, 0, m_code[i].c}); break;
      case CONVERT: plan.push_back({FIELD}); break;
      case COMMIT: plan.push_back({KEEP}); break;
      case OPEN: {
        const std::size_t group = plan.size();
        plan.push_back({GROUP});
        for (++i; i + 1 < m_code.size() && m_code[i].op == LIT; ++i) plan.push_back({GROUP_LIT, 0, m_code[i].c});
        const std::size_t n = plan.size() - group - 1;
        if (m_code[i].op != CLOSE || i + 1 >= m_code.size() || n > 255) return;  // a deeper level
        plan[group].n = std::uint8_t(n);
        break;
      }
      case CLOSE: return;
    }
  }
  m_plan = std::move(plan);
}

CompiledFragment::Flow CompiledFragment::Convert(const wchar_t* text, std::size_t start, std::size_t& pos,
                                                 bool& failed, int* integer, double* value, wchar_t* string,
                                                 int stringWidth, Result& r) const {
  // Every level here is an optional one: a missing field fails the level, never raises.
  const wchar_t* q = text + pos;
  switch (m_conversion) {
    case Conversion::Integer: {
      std::int64_t v = 0;
      if (m_width > 0) {
        if (!FixedWidthInteger(q, m_width, v)) {
          failed = true;
          return Flow::Go;
        }
      } else {
        while (IsSpace(*q)) ++q;
        bool neg = false;
        if (*q == L'+' || *q == L'-') neg = *q++ == L'-';
        if (!IsDigit(*q)) {
          failed = true;
          return Flow::Go;
        }
        while (IsDigit(*q)) {
          v = v * 10 + (*q++ - L'0');
          if (v > std::int64_t(INT_MAX) + 1) v = std::int64_t(INT_MAX) + 1;
        }
        v = neg ? -v : (v > INT_MAX ? INT_MAX : v);
      }
      pos = std::size_t(q - text);
      if (integer) *integer = int(v);
      ++r.count;
      break;
    }
    case Conversion::Float: {
      bool quoted = *q == L'"';
      const wchar_t* s = quoted ? q + 1 : q;
      const wchar_t* d = s;
      while (IsSpace(*d)) ++d;
      bool neg = false;
      if (*d == L'+' || *d == L'-') neg = *d++ == L'-';
      // Hexadecimal, infinity and NaN are the full reader's.
      if ((d[0] == L'0' && (d[1] == L'x' || d[1] == L'X')) || Upper(*d) == L'I' || Upper(*d) == L'N') {
        r.status = Status::Unsure;
        return Flow::Stop;
      }
      double v = 0;
      int digits = 0;
      if (!ShortDecimal(d, v, digits)) {  // a long numeral or one with an exponent
        Numeral num;
        while (IsDigit(*d)) {
          if (!num.Push(*d++)) return Stop(r, Status::Unsure, {});
          ++digits;
        }
        if (!PushFraction(num, d, digits)) return Stop(r, Status::Unsure, {});
        if (digits != 0) {
          if (*d == L'e' || *d == L'E') {
            const wchar_t* e = d + 1;
            if (*e == L'+' || *e == L'-') ++e;
            if (IsDigit(*e)) {
              if (!num.Push(L'e')) return Stop(r, Status::Unsure, {});
              for (const wchar_t* c = d + 1; c < e; ++c)
                if (!num.Push(*c)) return Stop(r, Status::Unsure, {});
              while (IsDigit(*e))
                if (!num.Push(*e++)) return Stop(r, Status::Unsure, {});
              d = e;
            }
          }
          if (!num.Value(v)) return Stop(r, Status::Unsure, {});
        }
      }
      if (digits == 0) {
        failed = true;
        return Flow::Go;
      }
      if (quoted) {
        if (*d != L'"') return Stop(r, Status::Raised, L"Miss-matched quotes for float data field");
        ++d;
      }
      pos = std::size_t(d - text);
      if (value) *value = neg ? -v : v;
      ++r.count;
      break;
    }
    case Conversion::Currency: {
      while (*q == L' ') ++q;
      bool quoted = *q == L'"';
      if (quoted) ++q;
      bool neg = false;
      if (*q == L'-' || *q == L'+') neg = *q++ == L'-';
      Numeral num;
      int digits = 0;
      bool missing = false;
      for (;;) {
        if (IsDigit(*q)) {
          if (!num.Push(*q++)) return Stop(r, Status::Unsure, {});
          ++digits;
          continue;
        }
        if (*q == L',' && digits > 0 && IsDigit(q[1])) {
          if (!(IsDigit(q[2]) && IsDigit(q[3]) && !IsDigit(q[4]))) {
            missing = true;
            break;
          }
          if (!num.Push(q[1]) || !num.Push(q[2]) || !num.Push(q[3])) return Stop(r, Status::Unsure, {});
          digits += 3;
          q += 4;
          continue;
        }
        break;
      }
      if (missing) {
        failed = true;
        return Flow::Go;
      }
      if (!PushFraction(num, q, digits)) return Stop(r, Status::Unsure, {});
      if (digits == 0 || (quoted && *q != L'"')) {
        failed = true;
        return Flow::Go;
      }
      if (quoted) ++q;
      double v = 0;
      if (!num.Value(v)) return Stop(r, Status::Unsure, {});
      pos = std::size_t(q - text);
      if (value) *value = neg ? -v : v;
      ++r.count;
      break;
    }
    case Conversion::String: {
      int k = 0;
      bool inQuote = false;
      for (;;) {
        wchar_t c = *q;
        if (c == 0) break;
        if (c == L'"') {
          ++q;
          if (inQuote) break;
          inQuote = true;
          continue;
        }
        if (!inQuote && (c == L',' || c == L'\t' || c == L' ')) break;
        if (k + 1 >= stringWidth)
          return Stop(r, Status::Raised, plat::wformat(L"Attempted buffer overrun (<%i chars)", stringWidth));
        if (string) string[k] = c;
        ++k;
        ++q;
      }
      if (stringWidth < 1)
        return Stop(r, Status::Raised, plat::wformat(L"Attempted buffer overrun (<%i chars)", stringWidth));
      if (string) string[k] = 0;
      pos = std::size_t(q - text);
      ++r.count;
      break;
    }
    case Conversion::Months: {
      if (integer) *integer = -1;
      int matched = -1;
      std::size_t end = 0;
      for (int i = 0; i < 13; ++i) {
        std::size_t at = pos;
        bool ok = true;
        for (const wchar_t* c = kMonthAlternatives[i]; *c && ok; ++c) ok = MatchLiteral(text, at, *c);
        if (ok) {
          matched = i;
          end = at;
          break;  // the names differ in their first three letters: one match at most
        }
      }
      if (matched >= 0) {
        pos = end;
        if (integer) *integer = matched;
        ++r.count;
      } else {
        pos = start;  // an enumeration that matched nothing leaves its level where the scan began
      }
      break;
    }
    case Conversion::None: break;
  }
  return Flow::Go;
}

CompiledFragment::Result CompiledFragment::Run(const wchar_t* text, std::size_t n, std::size_t& pos, int* integer,
                                               double* value, wchar_t* string, int stringWidth) const {
  (void)n;
  const std::size_t start = pos;
  Result r;
  if (!m_plan.empty()) {
    // A group of literals matches what it can: a literal that fails ends the group where it got to.
    std::size_t at = start, commit = start;
    bool failed = false;
    for (std::size_t k = 0; k < m_plan.size(); ++k) {
      const Step& s = m_plan[k];
      switch (s.kind) {
        case MUST:
          if (!failed && !MatchLiteral(text, at, s.c)) failed = true;
          break;
        case GROUP: {
          const std::size_t last = k + s.n;
          if (!failed)
            while (k < last && MatchLiteral(text, at, m_plan[k + 1].c)) ++k;
          k = last;
          break;
        }
        case GROUP_LIT: break;
        case FIELD:
          if (failed) break;
          if (m_conversion == Conversion::Float && QuickFloat(text, at, value)) {
            ++r.count;
            break;
          }
          if (m_conversion == Conversion::Integer && m_width > 0) {  // the dates' fixed-width parts
            const wchar_t* q = text + at;
            std::int64_t v = 0;
            if (!FixedWidthInteger(q, m_width, v)) {
              failed = true;
              break;
            }
            at = std::size_t(q - text);
            if (integer) *integer = int(v);
            ++r.count;
            break;
          }
          if (Convert(text, start, at, failed, integer, value, string, stringWidth, r) == Flow::Stop) return r;
          break;
        case KEEP:
          if (!failed) commit = at;
          break;
      }
    }
    pos = commit;
    return r;
  }
  struct Frame {
    std::size_t pos;
    bool failed;
  } frames[kMaxDepth + 1];
  std::size_t top = 0;
  frames[0] = {start, false};
  std::size_t commit = start;
  for (const Ins& ins : m_code) {
    Frame& f = frames[top];
    switch (ins.op) {
      case OPEN:
        // field by field: a whole-frame copy right after a field was written stalls on the store
        frames[top + 1].pos = f.pos;
        frames[top + 1].failed = f.failed;
        ++top;
        break;
      case CLOSE: {
        std::size_t at = f.pos;
        --top;
        frames[top].pos = at;
        break;
      }
      case COMMIT:
        if (!f.failed) commit = f.pos;
        break;
      case LIT:
        if (!f.failed && !MatchLiteral(text, f.pos, ins.c)) f.failed = true;
        break;
      case CONVERT:
        if (!f.failed && Convert(text, start, f.pos, f.failed, integer, value, string, stringWidth, r) == Flow::Stop)
          return r;
        break;
    }
  }
  pos = commit;
  return r;
}

std::optional<CompiledLine> CompiledLine::Plan(const std::vector<const CompiledFragment*>& fields, int textWidth) {
  if (fields.size() > kMaxFields) return std::nullopt;
  CompiledLine line;
  line.m_textWidth = textWidth;
  line.m_fragments.reserve(fields.size());
  for (const CompiledFragment* f : fields) {
    const std::uint32_t first = std::uint32_t(line.m_steps.size());
    if (f->m_plan.empty()) {
      // a text field is read into a buffer by the whole run: the plan keeps its place instead
      if (f->m_conversion == CompiledFragment::Conversion::String) return std::nullopt;
      line.m_steps.push_back({WHOLE});
    }
    const std::vector<CompiledFragment::Step>& plan = f->m_plan;
    for (std::size_t k = 0; k < plan.size(); ++k) {
      const CompiledFragment::Step& s = plan[k];
      switch (s.kind) {
        case CompiledFragment::MUST: line.m_steps.push_back({MUST, 0, false, s.c}); break;
        case CompiledFragment::GROUP:
          if (s.n == 1) {  // the common group of one literal: taken when it is there
            const wchar_t c = plan[k + 1].c;
            line.m_steps.push_back({c == L' ' ? BLANKS : MAYBE, 0, false, c});
            ++k;
          } else {
            line.m_steps.push_back({GROUP, s.n, false, 0});
          }
          break;
        case CompiledFragment::GROUP_LIT: line.m_steps.push_back({GROUP_LIT, 0, false, s.c}); break;
        case CompiledFragment::KEEP:
          if (!line.m_steps.empty() && std::uint32_t(line.m_steps.size()) > first &&
              line.m_steps.back().op >= FIXED_INT && line.m_steps.back().op <= CONVERT && !line.m_steps.back().keep)
            line.m_steps.back().keep = true;  // the commit right after the field, in the field's step
          else
            line.m_steps.push_back({KEEP});
          break;
        case CompiledFragment::FIELD:
          switch (f->m_conversion) {
            case CompiledFragment::Conversion::Integer:
              if (f->m_width > 0 && f->m_width < 256)
                line.m_steps.push_back({FIXED_INT, std::uint8_t(f->m_width), false, 0});
              else
                line.m_steps.push_back({CONVERT});
              break;
            case CompiledFragment::Conversion::Float: line.m_steps.push_back({FLOAT}); break;
            case CompiledFragment::Conversion::String: line.m_steps.push_back({TEXT}); break;
            default: line.m_steps.push_back({CONVERT}); break;
          }
          break;
      }
    }
    line.m_fields.push_back({first, std::uint32_t(line.m_steps.size()), std::uint32_t(line.m_fragments.size())});
    line.m_fragments.push_back(*f);
  }
  return line;
}

bool CompiledLine::Run(const wchar_t* text, std::size_t n, Read* out) const {
  // A step that fails ends its field: what a fragment does after a failure changes nothing but
  // the commit, which stays where it was. A field whose conversion fails reads nothing, and
  // nothing is what the field-by-field parse refuses.
  std::size_t pos = 0;
  const Step* const steps = m_steps.data();
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    const Field& field = m_fields[i];
    Read& read = out[i];
    if (pos >= n) return false;  // the line ends before the field
    const std::size_t start = pos;
    read.from = std::uint32_t(start);
    std::size_t at = start, commit = start;
    int count = 0;
    for (std::uint32_t k = field.first; k < field.last; ++k) {
      const Step& s = steps[k];
      switch (s.op) {
        case MUST:
          if (!MatchLiteral(text, at, s.c)) goto fieldEnd;
          break;
        case BLANKS:
          while (text[at] == L' ' || text[at] == L'\t') ++at;
          break;
        case MAYBE: {
          const wchar_t t = text[at];
          if (t != 0 && (t == s.c || (IsAlpha(t) && Upper(t) == Upper(s.c)))) ++at;
          break;
        }
        case GROUP: {
          // a group of literals matches what it can: one that fails ends the group where it got to
          const std::uint32_t last = k + s.n;
          while (k < last && MatchLiteral(text, at, steps[k + 1].c)) ++k;
          k = last;
          break;
        }
        case GROUP_LIT: break;
        case KEEP: commit = at; break;
        case FIXED_INT: {
          const wchar_t* q = text + at;
          std::int64_t v = 0;
          if (!FixedWidthInteger(q, s.n, v)) return false;
          at = std::size_t(q - text);
          read.integer = int(v);
          ++count;
          if (s.keep) commit = at;
          break;
        }
        case FLOAT:
          if (QuickFloat(text, at, &read.value)) {
            ++count;
            if (s.keep) commit = at;
            break;
          }
          [[fallthrough]];
        case CONVERT: {
          CompiledFragment::Result r;
          bool failed = false;
          if (m_fragments[field.fragment].Convert(text, start, at, failed, &read.integer, &read.value, nullptr, 0, r) ==
                  CompiledFragment::Flow::Stop ||
              failed)
            return false;
          count += r.count;
          if (s.keep) commit = at;
          break;
        }
        case TEXT: {
          // what the String conversion takes unquoted; a quote is the field-by-field parse's
          const wchar_t* q = text + at;
          std::size_t k = 0;
          for (wchar_t c = *q; c != 0 && c != L',' && c != L'\t' && c != L' '; c = *++q) {
            if (c == L'"' || int(k) + 1 >= m_textWidth) return false;
            ++k;
          }
          if (m_textWidth < 1) return false;
          read.textFrom = std::uint32_t(at);
          read.textLength = std::uint32_t(k);
          at = std::size_t(q - text);
          ++count;
          if (s.keep) commit = at;
          break;
        }
        case WHOLE: {
          CompiledFragment::Result r =
              m_fragments[field.fragment].Run(text, n, commit, &read.integer, &read.value, nullptr, 0);
          if (r.status != CompiledFragment::Status::Done) return false;
          count = r.count;
          break;
        }
      }
    }
  fieldEnd:
    if (count <= 0) return false;  // the field read nothing
    pos = commit;
    read.to = std::uint32_t(commit);
  }
  return true;
}
