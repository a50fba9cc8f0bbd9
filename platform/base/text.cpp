/*
 * Implements printf-style formatting with the Windows meaning of its conversions, and the
 * conversions, comparisons and splitting for wide text. Both format families run through
 * run_format, which parses a conversion into a Spec, takes its arguments in order, lets snprintf
 * print the numbers and pads strings and characters itself. Wide text is treated as one code point
 * per wchar_t, and values that can't be encoded or decoded turn into U+FFFD. Case mapping reads
 * fixed tables and number formatting switches the calling thread to the "C" locale, so neither
 * follows the process locale.
 */
#include "platform/text.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <locale.h>

namespace plat {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Excludes the surrogates D800 to DFFF and everything above 10FFFF. Callers convert wchar_t to
// unsigned first, so a negative value becomes a huge one and fails here as well.
bool is_scalar(std::uint32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// Replacing first means the last branch sees nothing above 10FFFF. For U+20AC the three-byte
// branch gives E0 | 2 = E2, 80 | 2 = 82 and 80 | 2C = AC.
void put_utf8(std::string& out, std::uint32_t c) {
  if (!is_scalar(c)) c = kReplacement;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Decodes one code point at s[i]; advances i past it. A malformed sequence yields U+FFFD and
// advances past its longest valid prefix (at least one byte), so good text after it survives.
std::uint32_t next_utf8(std::string_view s, std::size_t& i) {
  // The caller has to make sure that i is below s.size(). Moving on before any check means that a
  // loop over the text always makes progress.
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int need;
  std::uint32_t c;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII; they end in the
  // last branch together with stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return kReplacement;
  }
  for (int k = 0; k < need; ++k) {
    if (i >= s.size()) return kReplacement;
    const auto b = static_cast<unsigned char>(s[i]);
    // The offending byte isn't consumed: i still points at it, so the next call reads it as a
    // first byte. That is how the 'x' in E2 82 'x' survives.
    if (b < lo || b > hi) return kReplacement;
    // The narrowed range applies to the second byte only; any later one may be 80 to BF.
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (b & 0x3F);
    ++i;
  }
  return c;
}

// unit(i) supplies the i-th unit, so a u16string and raw bytes share one decoder. The units must
// be readable for every index below count.
template <class Units>
std::wstring decode_utf16(std::size_t count, Units unit) {
  std::wstring out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t u = unit(i);
    // The test of i + 1 keeps a high surrogate at the very end from reading beyond the input; it
    // falls through to the replacement below.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      const std::uint32_t v = unit(i + 1);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        out += wchar_t(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        // Skips the low half, in addition to the loop's own step.
        ++i;
        continue;
      }
    }
    // A surrogate that gets here has no partner. Just this one unit is replaced; the next is
    // looked at afresh.
    out += (u >= 0xD800 && u <= 0xDFFF) ? wchar_t(kReplacement) : wchar_t(u);
  }
  return out;
}

// Calls emit(unit) for each UTF-16 unit of w.
template <class Emit>
void encode_utf16(std::wstring_view w, Emit emit) {
  for (wchar_t wc : w) {
    auto c = static_cast<std::uint32_t>(wc);
    if (!is_scalar(c)) c = kReplacement;
    if (c < 0x10000) {
      emit(char16_t(c));
    } else {
      // What remains is a 20-bit number, split into ten bits for each surrogate.
      c -= 0x10000;
      emit(char16_t(0xD800 + (c >> 10)));
      emit(char16_t(0xDC00 + (c & 0x3FF)));
    }
  }
}

// Numbers are always formatted with the "C" conventions (decimal point '.'), whatever locale the
// GUI toolkit installed: formatted numbers end up in files and messages.
locale_t c_locale() {
  // Created on first use and kept for the life of the process. newlocale can fail and give null,
  // which ScopedCLocale checks for.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return loc;
}

// Unicode's simple case pairs, generated at development time (scripts/gen_casefold.py): the answer
// never depends on the process locale or on which locales the machine has installed.
struct CasePair {
  // The binary search in map_case needs each table sorted by ascending from.
  std::uint32_t from;
  // Signed distance from the character to its counterpart: U+00C9 to U+00E9 is 32.
  std::int32_t delta;
};
#include "platform/base/text_case_tables.inc"

// Finds the first entry whose from isn't below c, then checks that it is an exact match. A
// character without an entry comes back unchanged.
template <std::size_t N>
wchar_t map_case(const CasePair (&table)[N], wchar_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  std::size_t lo = 0, hi = N;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (table[mid].from < u) lo = mid + 1;
    else hi = mid;
  }
  // lo equals N when every key is smaller, so it is tested before the table is read. The sum is
  // made in 64 signed bits so that a negative delta works.
  return (lo < N && table[lo].from == u) ? wchar_t(std::int64_t(u) + table[lo].delta) : c;
}

// ASCII is settled without a table: 'A' is 65 and becomes 97. Comparison, search and wide
// lower-casing all go through this one function.
wchar_t fold(wchar_t c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? wchar_t(c + 32) : c;
  return map_case(kFoldPairs, c);
}

// Needs a table of its own because it isn't the reverse of fold: dotless i has the capital "I",
// yet doesn't fold together with it.
wchar_t upper(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c;
  return map_case(kUpperPairs, c);
}

// A fixed list, so the answer doesn't depend on the locale. It includes the no-break spaces A0 and
// 202F, which the C library's iswspace commonly leaves out.
bool is_space(wchar_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// ---- printf engine ------------------------------------------------------------------------------

// One parsed conversion.
struct Spec {
  // The flags as the format gave them; a negative '*' width also sets left.
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  // The meaning depends on the conversion: kLong32 is a 32-bit integer for %ld but wide text for
  // %ls, and kShort narrows an integer to 16 bits but means narrow text for %hs.
  enum Size { kDefault, kChar, kShort, kLong32, kInt64, kWide } size = kDefault;
  char conv = 0;
};

// Switches only the calling thread's locale and restores the previous one at the end of the scope.
// If there is no "C" locale object, nothing is switched and old stays null, so nothing is restored
// either.
struct ScopedCLocale {
  locale_t old;
  ScopedCLocale() : old(c_locale() ? uselocale(c_locale()) : locale_t(0)) {}
  ~ScopedCLocale() {
    if (old) uselocale(old);
  }
};

// Runs snprintf on a rebuilt narrow conversion and returns the text.
template <class T>
std::string c_format(const Spec& sp, const char* length, T value) {
  // Room to spare: '%', five flags, "*.*", a length of up to two letters, the conversion and the
  // terminator come to 13 characters.
  char spec[48];
  char* p = spec;
  *p++ = '%';
  if (sp.left) *p++ = '-';
  if (sp.plus) *p++ = '+';
  if (sp.space) *p++ = ' ';
  if (sp.alt) *p++ = '#';
  if (sp.zero) *p++ = '0';
  *p++ = '*';
  *p++ = '.';
  *p++ = '*';
  // length has to fit T, since snprintf reads the value by it: "ll" goes with 64-bit integers and
  // "" with double.
  for (const char* l = length; *l; ++l) *p++ = *l;
  *p++ = sp.conv;
  *p = 0;
  // Width and precision travel as '*' arguments; -1 means none to snprintf too.
  const int width = sp.width < 0 ? 0 : sp.width;
  std::string out(64, '\0');
  int n;
  {
    ScopedCLocale c;
    n = std::snprintf(out.data(), out.size(), spec, width, sp.precision, value);
    // snprintf returns the full length without the terminator, so a result of exactly 64 doesn't
    // fit either. The second call then has room for it all.
    if (n >= 0 && std::size_t(n) >= out.size()) {
      out.resize(std::size_t(n) + 1);
      n = std::snprintf(out.data(), out.size(), spec, width, sp.precision, value);
    }
  }
  // Drops the terminator and the unused tail; a failed snprintf gives empty text.
  out.resize(n < 0 ? 0 : std::size_t(n));
  return out;
}

// These overloads let the engine add text of either kind to output of either kind. Narrow text is
// taken as UTF-8, and only a change of kind needs a conversion.
void append(std::wstring& out, std::string_view s) { out += from_utf8(s); }
void append(std::string& out, std::string_view s) { out += s; }
void append(std::wstring& out, std::wstring_view s) { out += s; }
void append(std::string& out, std::wstring_view s) { out += to_utf8(s); }

template <class Out>
void pad(Out& out, const Spec& sp, std::size_t len) {
  using Ch = typename Out::value_type;
  // len is counted in units of the output: width 5 with two units already there adds three. A
  // width of -1 or 0 adds nothing.
  if (sp.width > 0 && std::size_t(sp.width) > len) out.append(std::size_t(sp.width) - len, Ch(sp.zero ? '0' : ' '));
}

// Strings and characters are padded in units of the output (characters in wide output, bytes in
// narrow), and '0' pads with zeros as the Windows runtime does.
template <class Out, class Body>
void put_padded(Out& out, const Spec& sp, const Body& body) {
  if (sp.left) {
    out += body;
    Spec s = sp;
    // Zeros after the text would change what it reads as, so left-justified text is filled with
    // spaces.
    s.zero = false;
    pad(out, s, body.size());
  } else {
    pad(out, sp, body.size());
    out += body;
  }
}

// Cuts UTF-8 text to at most max bytes without splitting a character.
void cut_utf8(std::string& s, std::size_t max) {
  if (s.size() <= max) return;
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
}

template <class Out>
void put_string(Out& out, const Spec& sp, bool wide_arg, const void* ptr) {
  using Ch = typename Out::value_type;
  // Tells the output kind by the size of its character type.
  constexpr bool wide_out = sizeof(Ch) == sizeof(wchar_t);
  std::basic_string<Ch> body;
  if (!ptr) {
    append(body, std::string_view("(null)"));
    if (sp.precision >= 0 && body.size() > std::size_t(sp.precision)) body.resize(std::size_t(sp.precision));
  } else if (wide_arg) {
    auto* w = static_cast<const wchar_t*>(ptr);
    // The precision bounds how far we read: the text need not be terminated within it.
    const std::size_t n = sp.precision >= 0 ? wcsnlen(w, std::size_t(sp.precision)) : wcslen(w);
    append(body, std::wstring_view(w, n));
    if constexpr (!wide_out) {
      // A wide character takes at least one byte in UTF-8, so reading that many characters was
      // enough to fill the limit. The result can still be longer in bytes, so it is cut again.
      if (sp.precision >= 0) cut_utf8(body, std::size_t(sp.precision));
    }
  } else {
    auto* s = static_cast<const char*>(ptr);
    const std::size_t n = sp.precision >= 0 ? strnlen(s, std::size_t(sp.precision)) : strlen(s);
    append(body, std::string_view(s, n));
  }
  put_padded(out, sp, body);
}

template <class Out>
void put_char(Out& out, const Spec& sp, bool wide_arg, int value) {
  using Ch = typename Out::value_type;
  std::basic_string<Ch> body;
  if (wide_arg) {
    const wchar_t c = wchar_t(value);
    // The explicit length of 1 means that a zero character is added like any other.
    append(body, std::wstring_view(&c, 1));
  } else {
    // The argument arrives as an int, of which only the low byte counts.
    const unsigned char b = static_cast<unsigned char>(value);
    if constexpr (sizeof(Ch) == sizeof(wchar_t))
      body += (b < 0x80) ? Ch(b) : Ch(kReplacement);  // a lone byte is not text in UTF-8
    else
      body += Ch(b);
  }
  put_padded(out, sp, body);
}

// Takes the argument a conversion would have printed.
void skip_arg(const Spec& sp, va_list* ap) {
  // These reads have to match those in run_format type for type, or later conversions would read
  // the wrong arguments. Types narrower than int arrive as int, and float as double. The list is
  // passed by pointer so that the caller's position moves too.
  switch (sp.conv) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
      if (sp.size == Spec::kInt64) (void)va_arg(*ap, long long);
      else (void)va_arg(*ap, int);
      break;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
      (void)va_arg(*ap, double);
      break;
    case 'p': case 's': case 'S': case 'n':
      (void)va_arg(*ap, void*);
      break;
    case 'c': case 'C':
      (void)va_arg(*ap, int);
      break;
    // An unknown conversion takes no argument, just as in run_format.
    default:
      break;
  }
}

template <class Ch>
bool is_digit(Ch c) {
  return c >= Ch('0') && c <= Ch('9');
}

// Parses and formats fmt. wide_fmt says which meaning the bare "%s" and "%c" have.
template <class Out, class Ch>
void run_format(Out& out, const Ch* fmt, va_list* ap, bool wide_fmt) {
  // A null format leaves the output empty.
  if (!fmt) return;
  const Ch* p = fmt;
  while (*p) {
    if (*p != Ch('%')) {
      // Copies everything up to the next '%' in one go, so multi-byte characters are converted
      // whole.
      const Ch* q = p;
      while (*q && *q != Ch('%')) ++q;
      if constexpr (sizeof(Ch) == sizeof(typename Out::value_type))
        out.append(p, q);
      else
        append(out, std::basic_string_view<Ch>(p, std::size_t(q - p)));
      p = q;
      continue;
    }
    // Keeps the position of the '%', so that a conversion that can't be printed can be copied as
    // written.
    const Ch* start = p++;
    if (*p == Ch('%')) {
      out += typename Out::value_type('%');
      ++p;
      continue;
    }
    Spec sp;
    // Flags may come in any order and may repeat. A '0' here is always a flag, because a width
    // starts with another digit.
    for (;; ++p) {
      if (*p == Ch('-')) sp.left = true;
      else if (*p == Ch('+')) sp.plus = true;
      else if (*p == Ch(' ')) sp.space = true;
      else if (*p == Ch('#')) sp.alt = true;
      else if (*p == Ch('0')) sp.zero = true;
      else break;
    }
    bool bad = false;
    // Reads a run of digits. Once v passes 1000000 it stops growing, at 10000009 at most, so it
    // can't overflow, but the remaining digits are still stepped over. With no digits the result
    // is 0, which is what "%.f" relies on.
    auto number = [&]() {
      long v = 0;
      while (is_digit(*p)) {
        if (v <= 1000000) v = v * 10 + (*p - Ch('0'));
        ++p;
      }
      if (v > 1000000) bad = true;  // no sane format asks for this
      return int(bad ? 0 : v);
    };
    if (*p == Ch('*')) {
      ++p;
      // Arguments are taken in the order width, precision, value, as the format lists them.
      int w = va_arg(*ap, int);
      if (w < 0) {
        sp.left = true;
        // Negating INT32_MIN would overflow, so it counts as no width.
        w = w == INT32_MIN ? 0 : -w;
      }
      sp.width = w;
    } else if (is_digit(*p)) {
      sp.width = number();
    }
    if (*p == Ch('.')) {
      ++p;
      if (*p == Ch('*')) {
        ++p;
        const int pr = va_arg(*ap, int);
        sp.precision = pr < 0 ? -1 : pr;
      } else {
        sp.precision = number();
      }
    }
    // Catches the '*' values, which don't go through number(). Exactly 1000000 is still allowed.
    if (sp.width > 1000000 || sp.precision > 1000000) bad = true;
    // Length: Windows "I64", "I32", "I" and "w" beside the C ones.
    if (*p == Ch('I')) {
      // p[2] is looked at only if p[1] matched, so a format that ends here isn't read beyond its
      // terminator.
      if (p[1] == Ch('6') && p[2] == Ch('4')) {
        sp.size = Spec::kInt64;
        p += 3;
      } else if (p[1] == Ch('3') && p[2] == Ch('2')) {
        sp.size = Spec::kLong32;
        p += 3;
      } else {
        sp.size = Spec::kInt64;  // pointer-sized
        ++p;
      }
    } else if (*p == Ch('h')) {
      ++p;
      sp.size = Spec::kShort;
      if (*p == Ch('h')) {
        sp.size = Spec::kChar;
        ++p;
      }
    } else if (*p == Ch('l')) {
      ++p;
      sp.size = Spec::kLong32;  // long is 32-bit in the Windows meaning
      if (*p == Ch('l')) {
        sp.size = Spec::kInt64;
        ++p;
      }
    } else if (*p == Ch('L') || *p == Ch('j') || *p == Ch('z') || *p == Ch('t') || *p == Ch('q')) {
      // An integer conversion with any of these prefixes reads 64 bits.
      sp.size = Spec::kInt64;
      ++p;
    } else if (*p == Ch('w')) {
      sp.size = Spec::kWide;
      ++p;
    }
    const Ch c = *p;
    // Either the format ended in the middle of a conversion or a non-ASCII character follows. At
    // the end p stays on the terminator, so that the outer loop stops.
    if (c == 0 || c > 0x7F) {
      // Not a conversion we know: copy it as it stands.
      const Ch* end = c ? p + 1 : p;
      append(out, std::basic_string_view<Ch>(start, std::size_t(end - start)));
      p = end;
      continue;
    }
    ++p;
    sp.conv = char(c);
    if (bad) {
      // Too wide to print, but its argument is still taken, so later conversions read their own.
      skip_arg(sp, ap);
      append(out, std::basic_string_view<Ch>(start, std::size_t(p - start)));
      continue;
    }
    switch (sp.conv) {
      case 'd':
      case 'i': {
        long long v;
        // Integers narrower than int were promoted when passed, so they are read as int and then
        // cut down: 70000 as short is 4464.
        if (sp.size == Spec::kInt64) v = va_arg(*ap, long long);
        else if (sp.size == Spec::kShort) v = short(va_arg(*ap, int));
        else if (sp.size == Spec::kChar) v = static_cast<signed char>(va_arg(*ap, int));
        else v = va_arg(*ap, int);
        append(out, std::string_view(c_format(sp, "ll", v)));
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        // Every size is widened to one type, so a single "ll" call prints them all. Reading as
        // unsigned first makes -1 with %x print eight f's rather than sixteen.
        unsigned long long v;
        if (sp.size == Spec::kInt64) v = va_arg(*ap, unsigned long long);
        else if (sp.size == Spec::kShort) v = static_cast<unsigned short>(va_arg(*ap, unsigned));
        else if (sp.size == Spec::kChar) v = static_cast<unsigned char>(va_arg(*ap, unsigned));
        else v = va_arg(*ap, unsigned);
        append(out, std::string_view(c_format(sp, "ll", v)));
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        // "%Lf" is a double too: long double is double in the Windows meaning.
        const double v = va_arg(*ap, double);
        append(out, std::string_view(c_format(sp, "", v)));
        break;
      }
      case 'p': {
        // Windows prints pointers as 16 upper-case hex digits.
        Spec hex = sp;
        hex.conv = 'X';
        hex.alt = hex.plus = hex.space = false;
        hex.precision = 16;
        hex.zero = false;
        const auto v = reinterpret_cast<std::uintptr_t>(va_arg(*ap, void*));
        append(out, std::string_view(c_format(hex, "ll", static_cast<unsigned long long>(v))));
        break;
      }
      case 's':
      case 'S': {
        // The lower-case letter means the format's own kind of text and the capital the other: %s
        // is wide in a wide format and narrow in a narrow one. An explicit h, l or w overrides
        // that.
        bool wide_arg = (sp.conv == 's') == wide_fmt;
        if (sp.size == Spec::kShort) wide_arg = false;
        else if (sp.size == Spec::kLong32 || sp.size == Spec::kWide) wide_arg = true;
        put_string(out, sp, wide_arg, va_arg(*ap, const void*));
        break;
      }
      case 'c':
      case 'C': {
        // The same choice as for strings, with %c and %C in place of %s and %S.
        bool wide_arg = (sp.conv == 'c') == wide_fmt;
        if (sp.size == Spec::kShort) wide_arg = false;
        else if (sp.size == Spec::kLong32 || sp.size == Spec::kWide) wide_arg = true;
        put_char(out, sp, wide_arg, va_arg(*ap, int));
        break;
      }
      case 'n':
        // Writing through an argument is refused, as the Windows runtime does by default.
        (void)va_arg(*ap, void*);
        break;
      // An ASCII letter or sign that is no conversion, such as "%y", is copied from its '%' on and
      // takes no argument.
      default:
        append(out, std::basic_string_view<Ch>(start, std::size_t(p - start)));
        break;
    }
  }
}

}  // namespace

std::string to_utf8(std::wstring_view w) {
  std::string out;
  // Just a starting size: non-ASCII characters take more bytes and the string grows as needed.
  out.reserve(w.size());
  for (wchar_t c : w) put_utf8(out, static_cast<std::uint32_t>(c));
  return out;
}

std::wstring from_utf8(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) out += wchar_t(next_utf8(s, i));
  return out;
}

std::u16string to_utf16(std::wstring_view w) {
  std::u16string out;
  out.reserve(w.size());
  encode_utf16(w, [&](char16_t u) { out += u; });
  return out;
}

std::wstring from_utf16(std::u16string_view s) {
  return decode_utf16(s.size(), [&](std::size_t i) { return std::uint32_t(s[i]); });
}

std::size_t append_utf16le(std::string& out, std::wstring_view w) {
  // Counts 16-bit units rather than bytes; the text grows by twice the returned number.
  std::size_t n = 0;
  out.reserve(out.size() + 2 * w.size());
  encode_utf16(w, [&](char16_t u) {
    out += char(u & 0xFF);
    out += char(u >> 8);
    ++n;
  });
  return n;
}

std::wstring read_utf16le(const void* bytes, std::size_t count) {
  auto* b = static_cast<const unsigned char*>(bytes);
  // bytes has to hold 2 * count bytes. Putting each unit together from single bytes makes the
  // result independent of alignment and of the machine's byte order.
  return decode_utf16(count, [&](std::size_t i) { return std::uint32_t(b[2 * i] | (b[2 * i + 1] << 8)); });
}

std::size_t utf16_length(std::wstring_view w) {
  std::size_t n = 0;
  for (wchar_t c : w) {
    const auto u = static_cast<std::uint32_t>(c);
    // Has to agree with encode_utf16. A value above 10FFFF counts as one, because it is written as
    // U+FFFD.
    n += (u >= 0x10000 && u <= 0x10FFFF) ? 2 : 1;
  }
  return n;
}

std::wstring vwformat(const wchar_t* fmt, va_list ap) {
  std::wstring out;
  va_list args;
  // The engine needs a pointer to a va_list it may advance. Where va_list is an array type, the
  // address of a parameter would have the wrong type, so a local copy is used; the caller's list
  // stays where it was and is still the caller's to end.
  va_copy(args, ap);
  run_format(out, fmt, &args, true);
  va_end(args);
  return out;
}

std::wstring wformat(const wchar_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::wstring out = vwformat(fmt, ap);
  va_end(ap);
  return out;
}

std::string vformat(const char* fmt, va_list ap) {
  std::string out;
  va_list args;
  va_copy(args, ap);
  // false gives the bare %s and %c their narrow meaning; otherwise this mirrors vwformat.
  run_format(out, fmt, &args, false);
  va_end(args);
  return out;
}

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = vformat(fmt, ap);
  va_end(ap);
  return out;
}

wchar_t fold_case(wchar_t c) { return fold(c); }

// Orders by folded code point, not by any language's alphabet. If one text is the beginning of the
// other, the shorter comes first.
int icompare(std::wstring_view a, std::wstring_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<std::uint32_t>(fold(a[i]));
    const auto y = static_cast<std::uint32_t>(fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Folding maps one character to one character, so texts of different length can't be equal and
// needn't be compared.
bool iequals(std::wstring_view a, std::wstring_view b) { return a.size() == b.size() && icompare(a, b) == 0; }

std::size_t ifind(std::wstring_view hay, std::wstring_view needle, std::size_t from) {
  // from is tested first so that the subtraction can't wrap around. An empty needle passes even
  // with from at the very end.
  if (from > hay.size() || needle.size() > hay.size() - from) return std::wstring_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && fold(hay[i + k]) == fold(needle[k])) ++k;
    // An empty needle matches at once and gives from.
    if (k == needle.size()) return i;
  }
  return std::wstring_view::npos;
}

std::wstring to_lower(std::wstring_view s) {
  std::wstring out(s);
  // Lower-casing is done by folding, so a final sigma becomes the ordinary small sigma.
  for (wchar_t& c : out) c = fold(c);
  return out;
}

std::wstring to_upper(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out) c = upper(c);
  return out;
}

// Narrow text is UTF-8: only ASCII letters change, so multi-byte sequences stay intact.
std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

std::vector<std::wstring> tokenize(std::wstring_view text, std::wstring_view delims) {
  std::vector<std::wstring> out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Skips any run of delimiters, which is why no empty token can arise. In "|A.*||B.Con#|" the
    // first token runs from 1 to 4 and the next search lands on 6.
    const std::size_t start = text.find_first_not_of(delims, i);
    if (start == std::wstring_view::npos) break;
    std::size_t end = text.find_first_of(delims, start);
    // The last token may end with the text instead of a delimiter.
    if (end == std::wstring_view::npos) end = text.size();
    out.emplace_back(text.substr(start, end - start));
    i = end;
  }
  return out;
}

std::wstring trim(std::wstring_view s) {
  // Both loops check b against e first, so text of nothing but whitespace stops with b equal to e
  // and gives an empty string.
  std::size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return std::wstring(s.substr(b, e - b));
}

}  // namespace plat
