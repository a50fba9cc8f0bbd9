/*
 * Reads values out of a text under a scanf-like format that also knows optional sections,
 * enumerations and jumps. VScanf walks the format and keeps a stack of levels; a section pushes a
 * copy of the current level, and the field readers advance the position of the top one. A mismatch
 * fails the level if it may fail, and otherwise raises a Zypevent. When a scan ends, the position
 * returns to the last commit mark, so the next scan starts there. Levels left open by an error
 * block further scans until Reset. The remaining methods move the position by hand or split the
 * text at separators.
 */
#include "uihelpers/stringparser.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <locale.h>

#include "halvex/halvex.h"
#include "platform/text.h"

namespace {

bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }
// The range from tab to carriage return covers the five ASCII control characters that C counts as
// white space, independent of the locale.
bool is_space(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
bool is_alpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
wchar_t ascii_upper(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c; }
int hex_value(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Narrow copy of a numeral for the converters; short numerals stay on the stack.
class Numeral {
 public:
  // Up to 64 characters fit in m_small; the 65th moves them to m_big, and data() switches over
  // because m_big is no longer empty. Only ASCII characters may be pushed, as each is cut to a
  // char.
  void push(wchar_t c) {
    if (m_n < sizeof m_small) {
      m_small[m_n++] = char(c);
      return;
    }
    if (m_big.empty()) m_big.assign(m_small, m_n);
    m_big.push_back(char(c));
    ++m_n;
  }
  const char* data() const { return m_big.empty() ? m_small : m_big.data(); }
  // Needed together with data(), because the small buffer has no terminating zero.
  std::size_t size() const { return m_n; }

 private:
  char m_small[64];
  std::size_t m_n = 0;
  std::string m_big;
};

// Converts a C numeral (decimal or, with hex, the digits after "0x"). Out of range values go to
// strtod in the C locale, which gives infinity or zero as C does.
double convert(const Numeral& num, bool hex) {
  double v = 0;
  auto fmt = hex ? std::chars_format::hex : std::chars_format::general;
  // from_chars wants hexadecimal digits without the "0x", which is why the scanner leaves the
  // prefix out, and the fallback below puts it back for strtod_l.
  auto r = std::from_chars(num.data(), num.data() + num.size(), v, fmt);
  if (r.ec == std::errc()) return v;
  // Created once on first use and kept for the life of the process, so a decimal comma in the
  // user's locale cannot change the result.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  std::string text = hex ? "0x" + std::string(num.data(), num.size()) : std::string(num.data(), num.size());
  return strtod_l(text.c_str(), nullptr, c_locale);
}

// A floating-point number in C notation at p (leading white space, sign, decimal or hexadecimal
// digits, exponent, inf, nan). Returns the end, or p when there is no number.
const wchar_t* scan_c_double(const wchar_t* p, double& value) {
  // p stays at the start so that it can be returned when no number is found; white space and a
  // sign then count as unread too.
  const wchar_t* q = p;
  while (is_space(*q)) ++q;
  bool neg = false;
  if (*q == L'+' || *q == L'-') neg = *q++ == L'-';
  Numeral num;
  if (q[0] == L'0' && (q[1] == L'x' || q[1] == L'X')) {
    const wchar_t* h = q + 2;
    int digits = 0;
    while (hex_value(*h) >= 0) num.push(*h++), ++digits;
    if (*h == L'.') {
      num.push(*h++);
      while (hex_value(*h) >= 0) num.push(*h++), ++digits;
    }
    if (digits == 0) {  // "0x" alone is the number 0 followed by 'x'
      value = neg ? -0.0 : 0.0;
      return q + 1;
    }
    // The exponent is taken only when a digit follows the letter and optional sign; otherwise the
    // number ends before the "p".
    if ((*h == L'p' || *h == L'P')) {
      const wchar_t* e = h + 1;
      if (*e == L'+' || *e == L'-') ++e;
      if (is_digit(*e)) {
        num.push(L'p');
        for (const wchar_t* c = h + 1; c < e; ++c) num.push(*c);
        while (is_digit(*e)) num.push(*e++);
        h = e;
      }
    }
    double v = convert(num, true);
    value = neg ? -v : v;
    return h;
  }
  // Gives the length of the word when the text at q starts with it in either letter case, else 0.
  // It stops at the first difference, so it does not run past the end of the text.
  auto word = [&](const wchar_t* w) {
    std::size_t i = 0;
    for (; w[i]; ++i)
      if (ascii_upper(q[i]) != w[i]) return std::size_t(0);
    return i;
  };
  if (std::size_t n = word(L"INF")) {
    // The longer word wins when it is complete. In "infinite" only the first three characters are
    // taken.
    std::size_t longer = word(L"INFINITY");
    value = neg ? -HUGE_VAL : HUGE_VAL;
    return q + (longer ? longer : n);
  }
  if (std::size_t n = word(L"NAN")) {
    const wchar_t* e = q + n;
    // A bracketed suffix belongs to the number only if it is closed; otherwise the number ends
    // right after "nan".
    if (*e == L'(') {
      const wchar_t* c = e + 1;
      while (is_digit(*c) || is_alpha(*c) || *c == L'_') ++c;
      if (*c == L')') e = c + 1;
    }
    value = neg ? -NAN : NAN;
    return e;
  }
  int digits = 0;
  const wchar_t* d = q;
  while (is_digit(*d)) num.push(*d++), ++digits;
  if (*d == L'.') {
    const wchar_t* f = d + 1;
    int fraction = 0;
    while (is_digit(*f)) ++f, ++fraction;
    // One digit on either side of the point is enough, so "5." and ".5" are numbers, while a point
    // alone is not.
    if (digits + fraction > 0) {
      num.push(L'.');
      for (const wchar_t* c = d + 1; c < f; ++c) num.push(*c);
      digits += fraction;
      d = f;
    }
  }
  if (digits == 0) return p;
  // As with the hexadecimal form, an "e" without digits stays in the text: "2em" gives 2 and
  // leaves "em".
  if (*d == L'e' || *d == L'E') {
    const wchar_t* e = d + 1;
    if (*e == L'+' || *e == L'-') ++e;
    if (is_digit(*e)) {
      num.push(L'e');
      for (const wchar_t* c = d + 1; c < e; ++c) num.push(*c);
      while (is_digit(*e)) num.push(*e++);
      d = e;
    }
  }
  double v = convert(num, false);
  value = neg ? -v : v;
  return d;
}

std::wstring first_chars(const wchar_t* text, std::size_t n) {
  std::size_t len = std::wcslen(text);
  return std::wstring(text, len < n ? len : n);
}

// For the terminating zero this gives an empty string, so messages do not carry a zero character
// in the middle.
std::wstring char_text(wchar_t c) { return c ? std::wstring(1, c) : std::wstring(); }

}  // namespace

// State of a single VScanf call. text points into m_text, so the parser's text must not be
// replaced while a scan runs.
struct CStringParser::Scan {
  // va_list may be an array type, which a container cannot hold directly, so each copy is wrapped
  // in a struct.
  struct Args {
    va_list ap;
  };
  const wchar_t* text = nullptr;
  std::size_t length = 0;
  const wchar_t* f = nullptr;
  int count = 0;
  std::size_t commit = 0;
  va_list* ap = nullptr;
  // The argument list as each jump found it: a jump that tries the next position reads its
  // alternatives again, and their fields must take the same arguments again, not the caller's next
  // ones (which may not exist).
  std::deque<Args> jumpArgs;
  // Each va_copy needs its own va_end. Doing it here also covers a scan that is left by an
  // exception.
  ~Scan() {
    for (Args& a : jumpArgs) va_end(a.ap);
  }
};

CStringParser::CStringParser(const wchar_t* text) : CStringParser(text, L"CStringParser::Scanf") {}

CStringParser::CStringParser() : CStringParser(L"", L"CStringParser::Scanf") {}

CStringParser::CStringParser(const wchar_t* text, const wchar_t* module) : m_text(text ? text : L""), m_module(module) {
  Reset();
}

CStringParser::~CStringParser() = default;

// Leaves one fresh level at the bottom of the stack. This is also the way out after an error that
// left sections open.
void CStringParser::Reset() {
  m_levels.clear();
  m_levels.reserve(8);
  m_levels.emplace_back();
}

void CStringParser::Raise(bool withModule, const std::wstring& message) const {
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError);
  if (withModule) e->Module_(L"%s", m_module);
  e->Message(L"%s", message.c_str());
  e->Throw(true);
  throw e;  // Throw(true) does not return; keep the contract should it ever do so
}

// Passes the address of the argument list because a jump may replace the list during the scan.
// va_end must run on both ways out, hence the catch that rethrows.
int CStringParser::Scanf(const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n;
  try {
    n = VScanf(format, &ap);
  } catch (...) {
    va_end(ap);
    throw;
  }
  va_end(ap);
  return n;
}

// Returns the number of fields read plus the number of enumerations and jumps that matched. Fields
// in failed sections do not count.
int CStringParser::VScanf(const wchar_t* format, va_list* ap) {
  // Levels left open by an earlier error hold places in a format that is gone: refuse at once.
  if (m_levels.size() != 1)
    Raise(false, plat::wformat(L"Command level(%i) did not return to zero", int(m_levels.back().depth)));
  Scan s;
  s.text = m_text.c_str();
  s.length = m_text.size();
  s.f = format ? format : L"";
  // Without a commit mark the scan ends where it began. On "12 34" the format "%i %i" returns 2
  // and leaves the position at 0, while "%i$C %i" leaves it at 2.
  s.commit = m_levels.back().fieldStart;
  s.ap = ap;

  auto push = [this] {
    // Copied into a local first, since growing the vector may move its elements. The new level
    // inherits the position and the flags, so a section inside a failed one starts out failed.
    ClpEnv level = m_levels.back();
    level.depth += 1;
    m_levels.push_back(level);
    return &m_levels.back();
  };
  auto finish = [this, &s] {
    if (m_levels.size() != 1)
      Raise(false, plat::wformat(L"Command level(%i) did not return to zero", int(m_levels.back().depth)));
    ClpEnv& base = m_levels.back();
    base.position = base.fieldStart = base.restart = s.commit;
    return s.count;
  };

  while (*s.f) {
    // Fetched anew on each turn, because pushing and popping can invalidate the pointer.
    ClpEnv* level = &m_levels.back();
    wchar_t c = *s.f;
    wchar_t literal = c;
    int advance = 1;
    switch (c) {
      case L'$': {
        wchar_t k = s.f[1];
        if (k == L'C' || k == L'S') {
          // A mark inside a failed section is ignored, so only text that really matched is given
          // up.
          if (!level->failed) s.commit = level->position;
          s.f += 2;
          continue;
        }
        if (k == L'E' || k == L'J') {
          if (s.f[2] != L'{') {
            if (k == L'E') Raise(false, L"Enumerated format must start with '$E{'");
            Raise(true, L"Jump sequence must start with '$J{'");
          }
          // The pointer is taken even when the surrounding level has failed; otherwise the
          // following fields would get the wrong arguments.
          int* result = va_arg(*s.ap, int*);
          bool dead = level->failed;
          ClpEnv* e = push();
          e->restart = e->position;
          e->alternativesStart = s.f + 3;
          e->kind = k;
          e->result = result;
          e->matched = -1;
          e->dead = dead;
          e->alternative = 0;
          // Index of this level in the stack. The alternatives inherit it through push, which
          // later shows whether a "|" or "}" closes an alternative directly inside it.
          e->owner = std::int32_t(m_levels.size() - 1);
          if (k == L'J') {
            s.jumpArgs.emplace_back();
            // Copied after the result pointer was taken, so a restart of the alternatives begins
            // with their own first argument.
            va_copy(s.jumpArgs.back().ap, *s.ap);
            e->args = std::int32_t(s.jumpArgs.size() - 1);
          }
          // Stays -1 when no alternative matches. Inside a failed section the caller's variable is
          // left alone.
          if (!dead && result) *result = -1;
          push();
          s.f += 3;
          continue;
        }
        if (k == L'N') {
          // At the end of the text the scan finishes successfully from whatever depth it is at;
          // the open levels are dropped and the count so far is returned.
          if (level->position >= s.length) {
            m_levels.resize(1);
            return finish();
          }
          s.f += 2;
          continue;
        }
        Raise(true, L"Unknown format logic control field ($" + char_text(k) + L")");
      }
      case L'%': {
        const wchar_t* q = s.f + 1;
        int width = 0;
        if (*q == L'*') {
          width = va_arg(*s.ap, int);
          ++q;
        } else {
          while (is_digit(*q)) {
            // Stops at INT_MAX instead of overflowing when the format has too many digits.
            width = width > (INT_MAX - 9) / 10 ? INT_MAX : width * 10 + (*q - L'0');
            ++q;
          }
        }
        wchar_t letter = *q;
        // The extra test for 0 is needed because wcschr also finds the terminating zero of the
        // letter list.
        if (std::wcschr(L"ixfFacsT", letter) == nullptr || letter == 0)
          Raise(false, L"Valid data control fields %(i,x,f,s,a or c) not [" + char_text(letter) +
                           L"]\nADVICE\t: Bug(SNHappen)");
        void* out = va_arg(*s.ap, void*);
        s.f = q + 1;
        if (!level->failed) {
          switch (letter) {
            case L'i': GetInteger(s, width, static_cast<int*>(out)); break;
            case L'x': GetHexadecimal(s, static_cast<unsigned*>(out)); break;
            case L'f': GetFloat(s, static_cast<double*>(out)); break;
            case L'F': GetFloatCurrency(s, static_cast<double*>(out)); break;
            case L'a': GetAscii(s, static_cast<int*>(out)); break;
            case L'c': GetChar(s, static_cast<wchar_t*>(out)); break;
            case L's': GetString(s, width, static_cast<wchar_t*>(out)); break;
            case L'T': GetStringTabbed(s, width, static_cast<wchar_t*>(out)); break;
          }
          // The readers report a missing field by marking the top level as failed, so it is looked
          // at again before counting.
          if (!m_levels.back().failed) ++s.count;
        }
        continue;
      }
      case L'[': {
        push()->optional = true;
        ++s.f;
        continue;
      }
      case L']': {
        if (!level->optional || m_levels.size() < 2) Raise(false, L"Decode format ] mismatch");
        // The position goes up to the outer level even when the section failed part way, but the
        // failed mark does not. With "[ab]c" on "ac" the "a" stays consumed and "c" still matches.
        std::size_t pos = level->position;
        m_levels.pop_back();
        m_levels.back().position = pos;
        ++s.f;
        continue;
      }
      case L'|':
      case L'}': {
        if ((level->kind != L'E' && level->kind != L'J') || m_levels.size() < 3)
          Raise(false, L"| and } only valid in $E and $F field types");
        ClpEnv alt = *level;
        // The level must be an alternative right inside its enumeration or jump; a "]" or "[" in
        // between leaves the format unbalanced.
        if (alt.owner != std::int32_t(m_levels.size() - 2))
          Raise(false, L"| and } only valid in $E and $F field types");
        m_levels.pop_back();
        ClpEnv* e = &m_levels.back();
        // The end of the match is kept in fieldStart while position goes back to the start, so the
        // remaining alternatives are tried at the same place. A second match raises: "$E{A|AB}" on
        // "AB" is not unique.
        if (!alt.failed) {
          e->fieldStart = alt.position;
          e->position = alt.restart;
          if (e->matched >= 0) {
            const wchar_t* what = e->kind == L'E' ? L"Command sequence (%s) is not unique"
                                                  : L"Jump sequence (%s) is not unique";
            Raise(false, plat::wformat(what, s.text + e->restart));
          }
          e->matched = e->alternative;
          if (e->result) *e->result = e->matched;
          ++s.count;
        }
        if (c == L'|') {
          e->alternative += 1;
          push();
          ++s.f;
          continue;
        }
        if (e->kind == L'E') {
          // An enumeration inside an optional section may stay without a match, and so may one in
          // a section that already failed; elsewhere this is an error.
          if (e->matched < 0 && !e->optional && !e->dead)
            Raise(false, L"Cannot enumerate sequence (" + first_chars(s.text + e->position, 64) + L")");
          std::size_t fieldStart = e->fieldStart;
          bool dead = e->dead;
          m_levels.pop_back();
          if (!dead) m_levels.back().position = fieldStart;
          ++s.f;
          continue;
        }
        // The end of a jump.
        if (e->matched < 0 && !e->dead) {
          if (e->position >= s.length) {
            if (!e->optional)
              Raise(false, L"Cannot jump to sequence (" + first_chars(s.text + e->position, 64) + L")");
            // Nothing ahead matched: the optional section fails here.
            m_levels.pop_back();
            m_levels.back().failed = true;
            ++s.f;
            continue;
          }
          e->alternative = 0;
          // Tries the alternatives again one character further on. "$J{cd}" on "abcd" fails at 0
          // and 1, matches at 2 and continues at 4.
          e->position += 1;
          e->fieldStart = e->restart = e->position;
          e->failed = false;
          if (e->args >= 0) {
            // Rewinds the caller's argument list to the saved copy, so the fields of the
            // alternatives store into the same variables as in the attempt before.
            va_end(*s.ap);
            va_copy(*s.ap, s.jumpArgs[std::size_t(e->args)].ap);
          }
          push();
          s.f = e->alternativesStart;
          continue;
        }
        std::size_t fieldStart = e->fieldStart;
        bool dead = e->dead;
        m_levels.pop_back();
        if (!dead) m_levels.back().position = fieldStart;
        ++s.f;
        continue;
      }
      case L'^':
        if (level->kind == L'E' && !level->dead && level->owner >= 0) {
          // As an alternative, "^" ends the whole scan successfully if none before it has matched.
          // If one has, this alternative just fails.
          if (m_levels[std::size_t(level->owner)].matched < 0) {
            m_levels.resize(1);
            return finish();
          }
          level->failed = true;
          ++s.f;
          continue;
        }
        break;  // a literal elsewhere
      case L'\\':
        // The next character is taken literally, which lets a format contain its own control
        // characters. A backslash at the very end stands for itself.
        if (s.f[1] != 0) {
          literal = s.f[1];
          advance = 2;
        }
        break;
      default: break;
    }

    // A literal character.
    if (level->failed) {
      s.f += advance;
      continue;
    }
    wchar_t t = s.text[level->position];
    // One or more spaces in the format match any run of spaces and tabs, but the text must have at
    // least one.
    if (literal == L' ' && (t == L' ' || t == L'\t')) {
      s.f += advance;
      while (*s.f == L' ') ++s.f;
      while (s.text[level->position] == L' ' || s.text[level->position] == L'\t') ++level->position;
      continue;
    }
    if (t != 0 && (t == literal || (is_alpha(t) && ascii_upper(t) == ascii_upper(literal)))) {
      ++level->position;
      s.f += advance;
      continue;
    }
    // The rest of the section is still walked through, so brackets stay paired and its fields take
    // their arguments without storing anything.
    if (level->optional || level->kind == L'E' || level->kind == L'J') {
      level->failed = true;
      s.f += advance;
      continue;
    }
    Raise(true, L"Invalid command sequence (" + first_chars(s.text + level->fieldStart, 12) + L")");
  }
  return finish();
}

void CStringParser::Missing(Scan&, const wchar_t* message) {
  // An optional section or an enumeration alternative absorbs a missing field by failing.
  // Elsewhere the message is raised.
  ClpEnv& level = m_levels.back();
  if (level.optional || level.kind == L'E')
    level.failed = true;
  else
    Raise(false, message);
}

void CStringParser::GetInteger(Scan& s, int width, int* out) {
  ClpEnv& level = m_levels.back();
  const wchar_t* p = s.text + level.position;
  const wchar_t* q = p;
  std::int64_t v = 0;
  // With a width, at most that many digits are read, without sign or blanks: width 4 on "20240115"
  // gives 2024 and leaves "0115".
  if (width > 0) {
    int n = 0;
    while (n < width && is_digit(*q)) {
      v = v * 10 + (*q++ - L'0');
      if (v > INT_MAX) v = INT_MAX;
      ++n;
    }
    if (n == 0) return Missing(s, L"Missing integer data field");
  } else {
    while (is_space(*q)) ++q;
    bool neg = false;
    if (*q == L'+' || *q == L'-') neg = *q++ == L'-';
    if (!is_digit(*q)) return Missing(s, L"Missing integer data field");
    while (is_digit(*q)) {
      v = v * 10 + (*q++ - L'0');
      // The cap is one above INT_MAX so that -2147483648 can still be reached, and it keeps a long
      // row of digits from overflowing the 64-bit value.
      if (v > std::int64_t(INT_MAX) + 1) v = std::int64_t(INT_MAX) + 1;
    }
    v = neg ? -v : (v > INT_MAX ? INT_MAX : v);  // saturates like a 32-bit strtol
  }
  level.position = std::size_t(q - s.text);
  if (out) *out = int(v);
}

void CStringParser::GetHexadecimal(Scan& s, unsigned* out) {
  ClpEnv& level = m_levels.back();
  const wchar_t* q = s.text + level.position;
  while (is_space(*q)) ++q;
  bool neg = false;
  if (*q == L'+' || *q == L'-') neg = *q++ == L'-';
  // The prefix decides the base, as with strtoul and base 0: "10" gives 10, "0x10" gives 16 and
  // "010" gives 8.
  int base = 10;
  if (q[0] == L'0' && (q[1] == L'x' || q[1] == L'X') && hex_value(q[2]) >= 0) {
    base = 16;
    q += 2;
  } else if (q[0] == L'0') {
    base = 8;
  }
  std::uint64_t v = 0;
  bool any = false, overflow = false;
  for (;; ++q) {
    int d = hex_value(*q);
    if (d < 0 || d >= base) break;
    any = true;
    v = v * unsigned(base) + unsigned(d);
    // Digits past the limit are still consumed but the value stays at the maximum, and a minus
    // sign then has no effect. Without overflow the sign wraps, so "-1" gives UINT32_MAX.
    if (v > UINT32_MAX) {
      overflow = true;
      v = UINT32_MAX;
    }
  }
  if (!any) return Missing(s, L"Missing integer data field");
  std::uint32_t r = overflow ? UINT32_MAX : std::uint32_t(v);
  if (neg && !overflow) r = std::uint32_t(0u - r);
  level.position = std::size_t(q - s.text);
  if (out) *out = r;
}

void CStringParser::GetFloat(Scan& s, double* out) {
  ClpEnv& level = m_levels.back();
  const wchar_t* p = s.text + level.position;
  bool quoted = *p == L'"';
  const wchar_t* start = quoted ? p + 1 : p;
  double v = 0;
  const wchar_t* end = scan_c_double(start, v);
  if (end == start) return Missing(s, L"Missing float data field");
  if (quoted) {
    // A number that opens with a quote must close with one. This raises even in an optional
    // section, unlike a missing number.
    if (*end != L'"') Raise(false, L"Miss-matched quotes for float data field");
    ++end;
  }
  level.position = std::size_t(end - s.text);
  if (out) *out = v;
}

// Currency numbers: blanks, an optional quote, sign, digits in groups of three after commas, and an
// optional fraction. A comma that is not followed by a digit ends the number before it.
void CStringParser::GetFloatCurrency(Scan& s, double* out) {
  ClpEnv& level = m_levels.back();
  const wchar_t* q = s.text + level.position;
  while (*q == L' ') ++q;
  bool quoted = *q == L'"';
  if (quoted) ++q;
  bool neg = false;
  if (*q == L'-' || *q == L'+') neg = *q++ == L'-';
  Numeral num;
  int digits = 0;
  for (;;) {
    if (is_digit(*q)) {
      num.push(*q++);
      ++digits;
      continue;
    }
    if (*q == L',' && digits > 0 && is_digit(q[1])) {
      // A comma needs exactly three digits after it: "1,234" gives 1234, while "1,23" and "1,2345"
      // count as missing. The first group may be of any length.
      if (!(is_digit(q[2]) && is_digit(q[3]) && !is_digit(q[4])))
        return Missing(s, L"Missing currency data field");
      num.push(q[1]);
      num.push(q[2]);
      num.push(q[3]);
      digits += 3;
      q += 4;
      continue;
    }
    break;
  }
  if (*q == L'.') {
    const wchar_t* f = q + 1;
    int fraction = 0;
    while (is_digit(f[fraction])) ++fraction;
    if (digits + fraction > 0) {
      num.push(L'.');
      for (int i = 0; i < fraction; ++i) num.push(f[i]);
      digits += fraction;
      q = f + fraction;
    }
  }
  if (digits == 0) return Missing(s, L"Missing currency data field");
  if (quoted) {
    // Here a missing closing quote is treated as a missing field, so an optional section can
    // absorb it.
    if (*q != L'"') return Missing(s, L"Missing currency data field");
    ++q;
  }
  double v = convert(num, false);
  level.position = std::size_t(q - s.text);
  if (out) *out = neg ? -v : v;
}

void CStringParser::GetAscii(Scan& s, int* out) {
  ClpEnv& level = m_levels.back();
  wchar_t c = s.text[level.position];
  // Digits are read as a number, a star gives INT_MAX and a letter gives its character code, so
  // "B7" stores 66 and leaves "7". Anything else raises, also in an optional section.
  if (is_digit(c)) {
    const wchar_t* q = s.text + level.position;
    std::int64_t v = 0;
    while (is_digit(*q)) {
      v = v * 10 + (*q++ - L'0');
      if (v > INT_MAX) v = INT_MAX;
    }
    level.position = std::size_t(q - s.text);
    if (out) *out = int(v);
    return;
  }
  int v;
  if (c == L'*')
    v = INT_MAX;
  else if (is_alpha(c))
    v = int(c);
  else
    Raise(false, L"Invalid integer-ascii field (" + char_text(c) + L")");
  ++level.position;
  if (out) *out = v;
}

void CStringParser::GetChar(Scan& s, wchar_t* out) {
  ClpEnv& level = m_levels.back();
  wchar_t c = s.text[level.position];
  // At the end of the text a zero is stored and the position stays, but the field still counts as
  // read.
  if (out) *out = c;
  if (c != 0) ++level.position;
}

void CStringParser::GetString(Scan& s, int width, wchar_t* out) { ReadString(s, width, out, false); }

void CStringParser::GetStringTabbed(Scan& s, int width, wchar_t* out) { ReadString(s, width, out, true); }

// Reads up to a comma, a tab or, unless tabbed, a space; the delimiter stays unread. Inside quotes
// these are ordinary characters, the quotes themselves are dropped, and the closing one ends the
// field. A null out skips the value but the width still applies.
void CStringParser::ReadString(Scan& s, int width, wchar_t* out, bool tabbed) {
  ClpEnv& level = m_levels.back();
  const wchar_t* p = s.text + level.position;
  int n = 0;
  bool inQuote = false;
  auto overrun = [&] { Raise(false, plat::wformat(L"Attempted buffer overrun (<%i chars)", width)); };
  for (;;) {
    wchar_t c = *p;
    if (c == 0) break;
    if (c == L'"') {
      ++p;
      if (inQuote) break;  // the closing quote ends the string
      inQuote = true;
      continue;
    }
    if (!inQuote && (c == L',' || c == L'\t' || (!tabbed && c == L' '))) break;
    // width includes the terminating zero, so 4 leaves room for three characters. Longer text
    // raises instead of being cut.
    if (n + 1 >= width) overrun();  // the terminating zero needs its place
    if (out) out[n] = c;
    ++n;
    ++p;
  }
  if (n == 0 && !level.optional) Raise(false, L"Missing string in command line");
  // Catches an empty field with no room even for the zero; the test in the loop only runs when a
  // character is stored.
  if (width < 1) overrun();
  if (tabbed && out)
    while (n > 0 && out[n - 1] == L' ') --n;
  if (out) out[n] = 0;
  level.position = std::size_t(p - s.text);
}

// Points into the parser's own text, so the pointer is only good until that text is replaced.
wchar_t* CStringParser::Command() { return m_text.data() + m_levels.back().position; }

wchar_t CStringParser::Consume() {
  ClpEnv& level = m_levels.back();
  wchar_t c = m_text.c_str()[level.position];
  if (c != 0) {
    // Both places move together: fieldStart is the default commit point of the next scan and the
    // origin of operator[].
    ++level.position;
    ++level.fieldStart;
  }
  return c;
}

void CStringParser::Empty() {
  ClpEnv& level = m_levels.back();
  level.position = level.fieldStart = m_text.size();
}

bool CStringParser::IsEmpty() { return m_levels.back().position >= m_text.size(); }

// Moves just behind the next occurrence of the given text, compared with letter case. If there is
// none, it returns 0 and the position stays.
int CStringParser::JumpOver(const wchar_t* text) {
  ClpEnv& level = m_levels.back();
  if (!text || level.position >= m_text.size()) return 0;
  std::size_t hit = m_text.find(text, level.position);
  if (hit == std::wstring::npos) return 0;
  level.position = level.fieldStart = hit + std::wcslen(text);
  return 1;
}

wchar_t CStringParser::operator[](int i) {
  // The index counts from fieldStart, so a negative one looks back. The sum is formed in 64 bits
  // with a sign, and places outside the text give 0.
  std::int64_t at = std::int64_t(m_levels.back().fieldStart) + i;
  if (at < 0 || at >= std::int64_t(m_text.size())) return 0;
  return m_text[std::size_t(at)];
}

CString CStringParser::Substitute(const wchar_t* text) {
  CString old = std::move(m_text);
  m_text = text ? text : L"";
  // The old positions refer to the replaced text, so the levels have to start over.
  Reset();
  return old;
}

int CStringParser::Reformat() {
  Reset();
  return int(m_text.size());
}

// Arguments count from 0 and keep their quotes. Separators inside quotes do not split, and without
// separators the whole text is argument 0.
CString CStringParser::Argument(int n, const wchar_t* separators) {
  std::wstring_view seps = separators ? std::wstring_view(separators) : std::wstring_view();
  CString current;
  int index = 0;
  int taken = 0;  // characters since the last separator
  bool inQuote = false;
  for (wchar_t c : m_text) {
    if (c == L'"') inQuote = !inQuote;
    if (!inQuote && c != L'"' && seps.find(c) != std::wstring_view::npos) {
      if (taken == 0) continue;  // leading separators and runs make no empty arguments
      if (index == n) return current;
      ++index;
      taken = 0;
      continue;
    }
    ++taken;
    if (index == n) current.push_back(c);
  }
  // The last argument has no separator behind it and is returned here; a number past the last one
  // gives an empty string.
  return index == n ? current : CString();
}

CString CStringParser::Switch(int n, const wchar_t* separators, int m, const wchar_t* subSeparators) {
  CString arg = Argument(n, separators);
  std::wstring_view subs = subSeparators ? std::wstring_view(subSeparators) : std::wstring_view();
  CString field;
  int index = 0;
  bool inQuote = false;
  for (wchar_t c : arg) {
    if (c == L'"') {
      inQuote = !inQuote;
      continue;
    }
    if (!inQuote && subs.find(c) != std::wstring_view::npos) {
      // Unlike in Argument, neighbouring separators do make empty fields: in "a::b" split at
      // colons, field 1 is empty and field 2 is "b". Quotes are dropped from the result.
      if (index == m) return field;
      ++index;
      field.clear();
      continue;
    }
    if (index == m) field.push_back(c);
  }
  return index == m ? field : CString();
}

// Cuts a web address down to a short site name, with a fixed label for known sites. Errors raised
// on the way give an empty string instead of reaching the caller.
CString CLParser_ExtractDomain(const wchar_t* url) {
  struct Site {
    const wchar_t* word;
    const wchar_t* label;
  };
  static const Site kSites[] = {
      {L"WIKIPEDIA", L"Wikipedia"}, {L"YAHOO", L"Yahoo"},     {L"GOOGLE", L"Google"},
      {L"MARKETWATCH", L"MktWatch"}, {L"BLOOMBERG", L"Bloomberg"}, {L"REUTERS", L"Reuters"},
  };
  try {
    CStringParser parser(url);
    // One prefix per scan, so a prefix that matches only in part ("s" of "stocks", "w" of "web")
    // moves nothing.
    for (const wchar_t* prefix : {L"[http[s]:$C]", L"[//$C]", L"[www$C]", L"[.$C]"}) parser.Scanf(prefix);
    // Each scan that matches commits its prefix. For text starting with "https:", two slashes,
    // "www" and a dot the position goes to 6, 8, 11 and 12, and the name begins there.
    CString work = parser.Command();
    for (const wchar_t* ending : {L".com", L".org", L".net", L".gov"}) {
      std::size_t at = work.find(ending);
      // Cuts the ending and whatever follows it, but only if at least three characters remain in
      // front.
      if (at != CString::npos && at >= 3) work.resize(at);
    }
    CString upper = plat::to_upper(work);
    // The table is searched in order and a word may stand anywhere in the name, so the earlier
    // entry wins when two would fit.
    for (const Site& site : kSites)
      if (upper.find(site.word) != CString::npos) return site.label;
    return work;
  } catch (Zypevent* e) {
    e->Cancel(false);
  } catch (const std::exception&) {
  }
  return CString();
}
