/*
 * Checks the plat text helpers: printf-style formatting in wide and narrow form, conversions
 * between wide text, UTF-8 and UTF-16, case-blind comparison and search, tokenizing and trimming.
 * Much of the checking is table-driven: a row pairs an input or a finished result with the
 * expected one, and a loop compares them. The locale is shared by the whole process, so a test
 * that switches it first copies the old name and puts it back before it ends.
 */
#include "platform/text.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using plat::format;
using plat::wformat;

// One row of a wide formatting table. The call runs while the table is being built, so the loop
// only compares; line holds the row's own __LINE__, because the check in the shared loop would
// otherwise report the same place for every row.
struct WideCase {
  std::wstring got;
  const wchar_t* want;
  int line;
};

// Narrow counterpart of WideCase, for results that are UTF-8 bytes.
struct NarrowCase {
  std::string got;
  const char* want;
  int line;
};

// In a wide format a bare %s takes wide text and %S narrow text, while the h, l and w prefixes fix
// the kind whatever the format is.
TEST(WFormat, WindowsMeaningTable) {
  const wchar_t unterminated[2] = {L'a', L'b'};  // read only as far as the precision allows
  // Three characters with no terminator; "%.3hs" must stop after exactly these three.
  const char unterminated8[3] = {'x', 'y', 'z'};
  // Rows worth working out: 70000 is 65536 + 4464, so %hd and %hu keep 4464, and 200 as a signed
  // char is 200 - 256 = -56. A '*' width of -4 means left-justified in 4, and a '*' precision of
  // -1 means no precision at all. "%05s" pads text with zeros. The unknown "%y" and "%]" are
  // copied and take no argument.
  const std::vector<WideCase> cases = {
      {wformat(L"%s|%hs|%S|%ls|%ws", L"wide", "narrow", "N2", L"w2", L"w3"), L"wide|narrow|N2|w2|w3", __LINE__},
      {wformat(L"%s / %hs", L"Z\u00fcrich \u20ac \U0001F600", "Z\xc3\xbcrich"), L"Z\u00fcrich \u20ac \U0001F600 / Z\u00fcrich", __LINE__},
      {wformat(L"%I64i", INT64_MIN), L"-9223372036854775808", __LINE__},
      {wformat(L"%I64d|%I64u", std::int64_t(-5), UINT64_MAX), L"-5|18446744073709551615", __LINE__},
      {wformat(L"%I64x|%I64X", std::uint64_t(0xDEADBEEFCAFEBABEull), std::uint64_t(0xABCull)), L"deadbeefcafebabe|ABC", __LINE__},
      {wformat(L"%lld|%llu", INT64_MAX, 1ull << 63), L"9223372036854775807|9223372036854775808", __LINE__},
      {wformat(L"%I32i|%I32u", -7, 4000000000u), L"-7|4000000000", __LINE__},
      {wformat(L"%i %d %u", -1, -2, 3000000000u), L"-1 -2 3000000000", __LINE__},
      {wformat(L"%ld|%lu", -1, 0xFFFFFFFFu), L"-1|4294967295", __LINE__},
      {wformat(L"%hd|%hu|%hhd", 70000, 70000, 200), L"4464|4464|-56", __LINE__},
      {wformat(L"%x %X %o %#x %#o", 255, 255, 8, 255, 8), L"ff FF 10 0xff 010", __LINE__},
      {wformat(L"%5d|%-5d|%05d|%+d|% d|%.3d", 42, 42, 42, 5, 5, 7), L"   42|42   |00042|+5| 5|007", __LINE__},
      {wformat(L"%-5s|%5s|%.2s|%05s", L"ab", L"ab", L"abcdef", L"ab"), L"ab   |   ab|ab|000ab", __LINE__},
      {wformat(L"%.2s|%.3hs", unterminated, unterminated8), L"ab|xyz", __LINE__},
      {wformat(L"%05.1f|%f|%.2e|%g|%g|%E", 3.14159, 1.5, 12345.678, 0.0001, 1e20, 2.0), L"003.1|1.500000|1.23e+04|0.0001|1e+20|2.000000E+00", __LINE__},
      {wformat(L"%.0f|%.10f|%-8.3f|", 2.5, 1.0 / 3, -1.0), L"2|0.3333333333|-1.000  |", __LINE__},
      {wformat(L"%*d|%-*d|%.*f|%*d", 4, 7, 4, 7, 2, 3.14159, -4, 7), L"   7|7   |3.14|7   ", __LINE__},
      {wformat(L"%.*s|%.*d", -1, L"all", -1, 5), L"all|5", __LINE__},
      {wformat(L"%c%hc%C%lc|%3c|%-3c|", L'\u00e9', 'x', 'y', L'\u20ac', L'a', L'b'), L"\u00e9xy\u20ac|  a|b  |", __LINE__},
      {wformat(L"%hc", 0xC3), L"\ufffd", __LINE__},
      {wformat(L"100%% %s", L"sure"), L"100% sure", __LINE__},
      {wformat(L"%s|%hs|%.3s|%8s", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr),
               static_cast<const wchar_t*>(nullptr), static_cast<const wchar_t*>(nullptr)),
       L"(null)|(null)|(nu|  (null)", __LINE__},
      {wformat(L"%p|%p", reinterpret_cast<void*>(0x1234), static_cast<void*>(nullptr)), L"0000000000001234|0000000000000000", __LINE__},
      {wformat(L"[%y] [%] [100%", 1), L"[%y] [%] [100%", __LINE__},
      {wformat(L"%d %s %d", 1, L"two", 3), L"1 two 3", __LINE__},  // argument walk stays in step
      {wformat(L""), L"", __LINE__},
  };
  // EXPECT_EQ compares contents here because got is a std::wstring. It doesn't stop the test, so
  // one failing row leaves the later ones checked.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << "case at line " << c.line;
}

// A width or precision too large to print is shown as written, but its arguments (the value and any
// '*' ones) are still taken, so what follows prints its own arguments.
TEST(WFormat, OverCapConversionsKeepTheArgumentWalk) {
  // The trailing "%d|%s" is what reveals a lost argument. In the "%*d" row the star takes 2000000
  // and the rejected conversion takes 1, so the next %d prints 2; if the 1 were left behind, it
  // would print there and %s would read an integer as a pointer.
  const std::vector<WideCase> cases = {
      {wformat(L"%99999999d|%d|%s", 1, 2, L"ok"), L"%99999999d|2|ok", __LINE__},
      {wformat(L"%.99999999f|%d|%s", 1.5, 2, L"ok"), L"%.99999999f|2|ok", __LINE__},
      {wformat(L"%2000000s|%d|%s", L"big", 2, L"ok"), L"%2000000s|2|ok", __LINE__},
      {wformat(L"%.2000000hs|%d|%s", "big", 2, L"ok"), L"%.2000000hs|2|ok", __LINE__},
      {wformat(L"%*d|%d|%s", 2000000, 1, 2, L"ok"), L"%*d|2|ok", __LINE__},
      {wformat(L"%.*f|%d|%s", 2000000, 1.5, 2, L"ok"), L"%.*f|2|ok", __LINE__},
      {wformat(L"%*.*I64d|%d|%s", 2000000, 3, std::int64_t(1) << 40, 2, L"ok"), L"%*.*I64d|2|ok", __LINE__},
      {wformat(L"%99999999c|%d|%s", L'x', 2, L"ok"), L"%99999999c|2|ok", __LINE__},
      {wformat(L"%99999999p|%d|%s", static_cast<void*>(nullptr), 2, L"ok"), L"%99999999p|2|ok", __LINE__},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << "case at line " << c.line;
  const std::wstring at_cap = wformat(L"%1000000d|%d", 1, 2);  // the cap itself still prints
  // The first number fills 1000000 characters (999999 spaces and "1"), and "|2" adds two more.
  EXPECT_EQ(at_cap.size(), 1000000u + 2);
  // The last padded digit and the text after it, which shows that the padding went on the left.
  EXPECT_EQ(at_cap.substr(at_cap.size() - 3), L"1|2");
  // The same rule in narrow output. The "%9999999lld" row passes a 64-bit value, so the skipped
  // argument has to be taken at that size too.
  const std::vector<NarrowCase> narrow = {
      {format("%99999999d|%d|%s", 1, 2, "ok"), "%99999999d|2|ok", __LINE__},
      {format("%*s|%d|%s", 5000000, "big", 2, "ok"), "%*s|2|ok", __LINE__},
      {format("%.*ls|%d|%s", 5000000, L"big", 2, "ok"), "%.*ls|2|ok", __LINE__},
      {format("%9999999lld|%d|%s", 1ll << 40, 2, "ok"), "%9999999lld|2|ok", __LINE__},
  };
  for (const auto& c : narrow) EXPECT_EQ(c.got, c.want) << "case at line " << c.line;
}

TEST(WFormat, VaListFormsAgree) {
  // The lambda captures nothing and has a C-style "..." so that it can build a real va_list to
  // hand on.
  auto via_v = [](const wchar_t* f, ...) {
    va_list ap;
    va_start(ap, f);
    // The va_list is started and ended here, by the caller; vwformat works on a copy of it.
    std::wstring s = plat::vwformat(f, ap);
    va_end(ap);
    return s;
  };
  // The value is cast to 64 bits because %I64i reads that many; a plain int would not match the
  // conversion.
  EXPECT_EQ(via_v(L"%s=%I64i", L"x", std::int64_t(-3)), L"x=-3");
}

TEST(Format, NarrowMeaningTable) {
  const std::vector<NarrowCase> cases = {
      {format("%s|%ls|%S|%hs", "n", L"w\u00fc", L"x", "h"), "n|w\xc3\xbc|x|h", __LINE__},
      {format("%I64i|%I64u|%lld", INT64_MIN, UINT64_MAX, -1ll), "-9223372036854775808|18446744073709551615|-1", __LINE__},
      // Narrow output counts bytes and never splits a character.
      {format("%-6ls|%.4ls|%.3ls", L"\u20ac", L"a\u20acb", L"a\u20acb"), "\xe2\x82\xac   |a\xe2\x82\xac|a", __LINE__},
      {format("%c%lc%C", 'a', L'\u20ac', L'b'), "a\xe2\x82\xac" "b", __LINE__},
      {format("%08.3f|%x|%s", -3.5, 0xbeefu, static_cast<const char*>(nullptr)), "-003.500|beef|(null)", __LINE__},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << "case at line " << c.line;
}

// Builds a locale whose only change is a decimal comma (localedef ships with the C library), so the
// check runs even where no such locale is installed.
bool use_decimal_comma_locale(std::string& dir) {
  // mkdtemp overwrites the six X characters in place, so this has to be a writable array.
  char tmpl[] = "/tmp/vantelo-locale-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  // Set before any later step can fail: the caller removes the directory whenever dir is
  // non-empty, even if this function returns false.
  dir = tmpl;
  std::FILE* f = std::fopen((dir + "/src").c_str(), "w");
  if (!f) return false;
  std::fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3\nEND LC_NUMERIC\n", f);
  std::fclose(f);
  // The -c option makes localedef write its output despite warnings, which a source with a single
  // category can cause.
  const std::string cmd = "localedef -c -i " + dir + "/src " + dir + "/comma >/dev/null 2>&1";
  // A result of -1 means that no shell could be run. A localedef that is absent or fails shows up
  // below instead, when setlocale can't load "comma".
  if (std::system(cmd.c_str()) == -1) return false;
  // LOCPATH tells the C library where to look for locales, so it has to be set before the
  // setlocale call.
  setenv("LOCPATH", dir.c_str(), 1);
  if (std::setlocale(LC_NUMERIC, "comma")) return true;
  // Without this the installed locales tried next would be searched for in the temporary
  // directory.
  unsetenv("LOCPATH");
  for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_NUMERIC, n)) return true;
  return false;
}

TEST(Format, DecimalPointIgnoresProcessLocale) {
  // A null name only queries the locale. The result is copied because a later setlocale call may
  // overwrite the string it points to.
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  const char* old_path = std::getenv("LOCPATH");
  // Copied before the helper changes the environment, which may invalidate what getenv returned.
  // Afterwards old_path serves only to tell an unset variable from a set one.
  const std::string saved_path = old_path ? old_path : "";
  std::string dir;
  const bool comma = use_decimal_comma_locale(dir);
  // Results are collected while the comma locale is active and checked after it is gone, so
  // neither a failure nor a skip can leave it switched on.
  std::wstring w;
  std::string s, c;
  if (comma) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 0.5);  // proves the locale took effect
    c = buf;
    w = wformat(L"%.2f", 1.5);
    s = format("%g", 0.25);
  }
  // From here to the removal of the directory everything is undone, whether or not a comma locale
  // was found.
  std::setlocale(LC_NUMERIC, old.c_str());
  if (old_path)
    setenv("LOCPATH", saved_path.c_str(), 1);
  else
    unsetenv("LOCPATH");
  if (!dir.empty()) {
    // With an error_code, remove_all reports failure through ec instead of throwing, so a failed
    // cleanup doesn't fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // GTEST_SKIP returns from the test, so it has to come after the cleanup above.
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma could be made";
  // If the C library itself still printed "0.5", the two checks below would prove nothing.
  EXPECT_EQ(c, "0,5");
  EXPECT_EQ(w, L"1.50");
  EXPECT_EQ(s, "0.25");
}

// Valid text chosen at the edges: U+D7FF and U+E000 lie on either side of the surrogate range, and
// U+10000 and U+10FFFF are the first and last code points that need two UTF-16 units. The last
// sample gives its length, 8 + 1 + 3 = 12, because a bare literal would end at the embedded nul.
const std::vector<std::wstring> kSamples = {
    L"",
    L"plain ASCII",
    L"Z\u00fcrich \u20ac \u00e9t\u00e9",
    L"\U0001F600\U0001D11E non-BMP \U00010000\U0010FFFF",
    L"\uFFFD\uFFFF\uE000\uD7FF",
    std::wstring(L"embedded\0nul", 12),
};

TEST(Utf, RoundTripsAllForms) {
  for (const auto& w : kSamples) {
    SCOPED_TRACE(plat::to_utf8(w));
    EXPECT_EQ(plat::from_utf8(plat::to_utf8(w)), w);
    const std::u16string u = plat::to_utf16(w);
    EXPECT_EQ(plat::from_utf16(u), w);
    EXPECT_EQ(u.size(), plat::utf16_length(w));
    // The prefix shows that append_utf16le adds to the string instead of replacing it.
    std::string bytes = "pre";
    const std::size_t units = plat::append_utf16le(bytes, w);
    EXPECT_EQ(units, u.size());
    // ASSERT rather than EXPECT: with too few bytes the read below would run past the end of the
    // string.
    ASSERT_EQ(bytes.size(), 3 + 2 * units);
    // Starting at offset 3 also shows that the reader works from an odd position.
    EXPECT_EQ(plat::read_utf16le(bytes.data() + 3, units), w);
  }
}

TEST(Utf, KnownEncodings) {
  std::string le;
  EXPECT_EQ(plat::append_utf16le(le, L"A\U0001F600"), 3u);
  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits are 0x3D, giving D83D, and its lower ten
  // are 0x200, giving DE00; each unit is stored low byte first. The explicit length 6 keeps the
  // zero bytes.
  EXPECT_EQ(le, std::string("\x41\x00\x3D\xD8\x00\xDE", 6));
  EXPECT_EQ(plat::to_utf8(L"\u20ac\U0001F600"), "\xe2\x82\xac\xf0\x9f\x98\x80");
  // The highest code point leaves 0xFFFFF, so both ten-bit halves are 0x3FF, the top of each
  // surrogate range.
  EXPECT_EQ(plat::to_utf16(L"\U0010FFFF"), std::u16string(u"\xDBFF\xDFFF"));
}

TEST(Utf, InvalidInputBecomesReplacement) {
  const std::wstring R = L"\uFFFD";
  // An unpaired surrogate costs exactly one replacement and leaves its neighbours alone. In the
  // last row the D800 before 'x' is replaced, while the proper pair after it still decodes.
  struct U16 {
    std::u16string in;
    std::wstring want;
  } u16[] = {
      {std::u16string(u"a") + char16_t(0xD800), L"a" + R},          // high surrogate at the end
      {std::u16string(1, char16_t(0xDC00)) + u"b", R + L"b"},        // lone low surrogate
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, R + R},  // reversed pair
      {std::u16string{char16_t(0xD800), u'x', char16_t(0xD83D), char16_t(0xDE00)}, R + L"x\U0001F600"},
  };
  for (const auto& c : u16) {
    EXPECT_EQ(plat::from_utf16(c.in), c.want);
    std::string le;
    // Splits each unit into two bytes, low byte first, so that read_utf16le meets the same
    // malformed input as from_utf16.
    for (char16_t ch : c.in) {
      le += char(ch & 0xFF);
      le += char(ch >> 8);
    }
    EXPECT_EQ(plat::read_utf16le(le.data(), c.in.size()), c.want);
  }
  // The number of replacements matters. E2 82 is a valid beginning, so both bytes give one
  // replacement; in E0 80 AF the 80 can't follow E0, so each of the three bytes is replaced by
  // itself.
  struct U8 {
    std::string in;
    std::wstring want;
  } u8[] = {
      {"\xC3", R},                          // truncated
      {"\xE2\x82x", R + L"x"},              // truncated inside, next character kept
      {"\xC0\xAF", R + R},                  // overlong
      {"\xE0\x80\xAF", R + R + R},          // overlong three-byte
      {"\xED\xA0\x80", R + R + R},          // encoded surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"a\xFF" "b\x80", L"a" + R + L"b" + R},
  };
  // The size stands in for the input in the message, since the bytes aren't valid text.
  for (const auto& c : u8) EXPECT_EQ(plat::from_utf8(c.in), c.want) << c.in.size();
  // Wide values that are no Unicode scalar cannot be encoded.
  const std::wstring bad = {L'a', wchar_t(0xD800), wchar_t(0x110000)};
  // Both bad values become U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(plat::to_utf8(bad), "a\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(plat::from_utf16(plat::to_utf16(bad)), L"a" + R + R);
  // U+FFFD fits in one unit, so the count is 3, even though 0x110000 is above 0xFFFF.
  EXPECT_EQ(plat::utf16_length(bad), 3u);
}

TEST(CaseBlind, CompareFindAndMap) {
  EXPECT_EQ(plat::icompare(L"Z\u00fcrich", L"Z\u00dcRICH"), 0);
  EXPECT_TRUE(plat::iequals(L"\u0394\u0395\u039b\u03a4\u0391", L"\u03b4\u03b5\u03bb\u03c4\u03b1"));
  EXPECT_FALSE(plat::iequals(L"abc", L"abcd"));
  EXPECT_LT(plat::icompare(L"abc", L"ABD"), 0);
  EXPECT_GT(plat::icompare(L"abd", L"ABC"), 0);
  // Equal up to the end of the shorter text, which then sorts first.
  EXPECT_LT(plat::icompare(L"ab", L"AB c"), 0);
  EXPECT_GT(plat::icompare(L"ab c", L"AB"), 0);

  const auto npos = std::wstring_view::npos;
  // An empty needle is found wherever the search starts, including at the end (from 3 in "abc"),
  // but not beyond it (from 4).
  struct Find {
    const wchar_t* hay;
    const wchar_t* needle;
    std::size_t from, want;
  } finds[] = {
      {L"Hello World", L"WORLD", 0, 6}, {L"aXa", L"x", 2, npos},    {L"aXax", L"x", 2, 3},
      {L"abc", L"", 0, 0},              {L"abc", L"", 3, 3},        {L"abc", L"", 4, npos},
      {L"ab", L"abc", 0, npos},         {L"\u00c9T\u00c9", L"\u00e9", 1, 2},
  };
  for (const auto& f : finds) EXPECT_EQ(plat::ifind(f.hay, f.needle, f.from), f.want) << plat::to_utf8(f.hay);

  // The process locale has no say: "C" knows no letters beyond ASCII, yet these still fold.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  for (const char* loc : {"C", "C.UTF-8"}) {
    // setlocale returns null for a locale the machine lacks; that one is passed over.
    if (!std::setlocale(LC_ALL, loc)) continue;
    EXPECT_EQ(plat::fold_case(L'\u00c9'), L'\u00e9') << loc;
    EXPECT_EQ(plat::fold_case(L'\u0394'), L'\u03b4') << loc;
    EXPECT_TRUE(plat::iequals(L"\u00c9T\u00c9", L"\u00e9t\u00e9")) << loc;
  }
  std::setlocale(LC_ALL, old.c_str());

  EXPECT_EQ(plat::to_upper(L"\u00e9a\u03b4"), L"\u00c9A\u0394");
  EXPECT_EQ(plat::to_lower(L"\u00c9A\u0394"), L"\u00e9a\u03b4");
  EXPECT_EQ(plat::to_lower(std::string("\xC3\x84" "BC")), "\xC3\x84" "bc");  // UTF-8 bytes untouched
}

// All of Unicode's simple case pairs fold, with the same answers under the "C" locale and a UTF-8
// one: Greek (final sigma too), Cyrillic, Turkish dotted and dotless i (no simple folding to "i"),
// German sharp s (capital sharp s folds to it; "ss" is full folding, not simple), and pairs that no
// locale's lower-casing joins (long s, Kelvin sign, Cherokee, letters beyond the first plane).
TEST(CaseBlind, SimpleFoldingUnderAnyLocale) {
  // One pair of texts and whether they match without regard to case. Each row goes through
  // iequals, icompare and ifind, which have to agree.
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool equal;
  } cases[] = {
      {L"\u039f\u0394\u039f\u03a3", L"\u03bf\u03b4\u03bf\u03c2", true},   // ΟΔΟΣ / οδος
      {L"\u03c3\u03bf\u03c6\u03bf\u03c2", L"\u03a3\u039f\u03a6\u039f\u03a3", true},  // σοφος / ΣΟΦΟΣ
      {L"\u041c\u041e\u0421\u041a\u0412\u0410", L"\u043c\u043e\u0441\u043a\u0432\u0430", true},  // МОСКВА
      {L"\u0401\u043b\u043a\u0430", L"\u0451\u041b\u041a\u0410", true},   // Ёлка / ёЛКА
      {L"I", L"i", true},
      {L"\u0130", L"i", false},      // İ: only full (or Turkic) folding gives i
      {L"\u0130", L"I", false},
      {L"\u0131", L"I", false},      // ı
      {L"\u0131", L"i", false},
      {L"\u1e9e", L"\u00df", true},  // ẞ / ß
      {L"\u00df", L"ss", false},
      {L"\u017f", L"S", true},        // long s
      {L"\u212a", L"k", true},        // Kelvin sign
      {L"\u2126", L"\u03c9", true},   // Ohm sign
      {L"\u13a0", L"\uab70", true},   // Cherokee
      {L"\U00010400", L"\U00010428", true},  // Deseret
      {L"\u01c5", L"\u01c6", true},   // Dž / dž
  };
  const std::string old = std::setlocale(LC_ALL, nullptr);
  // Counts the locales that could be set, so that the test can't pass without having run the
  // table.
  int ran = 0;
  for (const char* loc : {"C", "C.UTF-8"}) {
    if (!std::setlocale(LC_ALL, loc)) continue;
    ++ran;
    for (const Case& c : cases) {
      EXPECT_EQ(plat::iequals(c.a, c.b), c.equal) << loc << ": " << plat::to_utf8(c.a) << " / " << plat::to_utf8(c.b);
      EXPECT_EQ(plat::icompare(c.a, c.b) == 0, c.equal) << loc << ": " << plat::to_utf8(c.a);
      // The added "x" puts the only acceptable match at index 1, so the search has to step past a
      // mismatch first.
      EXPECT_EQ(plat::ifind(std::wstring(L"x") + c.a, c.b) == 1, c.equal) << loc << ": " << plat::to_utf8(c.a);
    }
    EXPECT_EQ(plat::fold_case(L'\u0130'), L'\u0130') << loc;
    EXPECT_EQ(plat::fold_case(L'\u03c2'), L'\u03c3') << loc;
    // Upper-casing isn't folding in reverse: dotless i does become "I" here, though the two don't
    // compare equal. Sharp s stays, since "SS" would be two characters.
    EXPECT_EQ(plat::to_upper(L"\u0131\u00df\u03c2\u0451"), L"I\u00df\u03a3\u0401") << loc;
    EXPECT_EQ(plat::to_lower(L"\u0130\u1e9e\u0401"), L"\u0130\u00df\u0451") << loc;
  }
  std::setlocale(LC_ALL, old.c_str());
  EXPECT_GE(ran, 1);
}

TEST(Tokenize, DropsEmptyTokens) {
  using V = std::vector<std::wstring>;
  // delims is a set of single characters, not one separator string: with ",;" the text "a,b;;c"
  // splits at either character.
  struct Case {
    const wchar_t* text;
    const wchar_t* delims;
    V want;
  } cases[] = {
      {L"|A.*||B.Con#|", L"|", V{L"A.*", L"B.Con#"}},
      {L"", L"|", V{}},
      {L"|||", L"|", V{}},
      {L"a,b;;c", L",;", V{L"a", L"b", L"c"}},
      {L"one", L",", V{L"one"}},
      {L" x  y ", L" ", V{L"x", L"y"}},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::tokenize(c.text, c.delims), c.want) << plat::to_utf8(c.text);
}

TEST(Trim, WhitespaceBothEnds) {
  EXPECT_EQ(plat::trim(L"  \t x y \r\n"), L"x y");
  // The ideographic space U+3000 and the no-break space U+00A0 count as whitespace as well.
  EXPECT_EQ(plat::trim(L"\u3000a\u00a0"), L"a");
  // When nothing but whitespace is given, the two ends meet and the result is empty.
  EXPECT_EQ(plat::trim(L" \t "), L"");
  EXPECT_EQ(plat::trim(L"keep"), L"keep");
}

}  // namespace
