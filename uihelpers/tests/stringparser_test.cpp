/*
 * Drives a CStringParser over short texts and checks four things: the count Scanf returns, the
 * values it stores, the text left at the cursor and the wording of errors. A scan reads from the
 * cursor, but its progress lasts only where the format reaches $C, so many cases read Command()
 * afterwards. Scans that share a parser depend on their order, because each starts where the last
 * commit ended. A mismatch inside [ ] ends that section quietly, while one outside raises a
 * Zypevent, which RaisedBy turns into plain values to compare.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include "platform/text.h"
#include "uihelpers/HalvexMFC.h"
#include "uihelpers/stringparser.h"

namespace {

// The default message equals none of the expected texts, so a scan that wrongly succeeds fails the
// comparison and shows that nothing was raised.
struct Raised {
  std::wstring message = L"<nothing raised>";
  std::wstring module;
  int cls = 0;
};

// Only a Zypevent pointer is caught here; any other exception leaves the function and fails the
// test.
Raised RaisedBy(const std::function<void()>& f) {
  Raised r;
  try {
    f();
  } catch (Zypevent* e) {
    // An event may carry no message, so message 0 is read only after the count is checked.
    r.message = e->GetMessageCount() ? e->GetMessage(0) : L"";
    r.module = e->GetModule();
    r.cls = e->GetClass();
    // Message, module and class are already stored in r, so nothing reads the event after this
    // call.
    e->Cancel(false);
  }
  return r;
}

std::string u8(const std::wstring& w) { return plat::to_utf8(w); }

}  // namespace

TEST(StringParser, WorkedExamples) {
  {
    int period = -5, unit = -5;
    CStringParser p(L"SMA20w");
    // Names count from zero: ~ is 0, y 1, q 2, m 3 and w 4, so "20w" stores 20 and 4.
    EXPECT_EQ(p.Scanf(L"SMA%i$E{~|y|q|m|w|d}", &period, &unit), 2);
    EXPECT_EQ(period, 20);
    EXPECT_EQ(unit, 4);
    CStringParser q(L"sma20W");
    EXPECT_EQ(q.Scanf(L"SMA%i$E{~|y|q|m|w|d}", &period, &unit), 2);
    EXPECT_EQ(unit, 4);
    CStringParser r(L"SMA20");
    // Nothing follows the 20, and the ~ entry does not match an empty rest, so the enumeration
    // raises with empty parentheses.
    EXPECT_EQ(RaisedBy([&] { r.Scanf(L"SMA%i$E{~|y|q|m|w|d}", &period, &unit); }).message,
              L"Cannot enumerate sequence ()");
  }
  {
    double v = -1;
    CStringParser p(L"  3.5 ");
    EXPECT_EQ(p.Scanf(L"[ ][%f][ ]", &v), 1);
    EXPECT_EQ(v, 3.5);
    v = -1;
    CStringParser q(L"abc");
    // The number is optional here, so "abc" gives a count of 0 and v keeps its -1.
    EXPECT_EQ(q.Scanf(L"[ ][%f][ ]", &v), 0);
    EXPECT_EQ(v, -1);
  }
  {
    int d = 0, m = 0, y = 0;
    CStringParser p(L"07/11/2024");
    // The width is an upper limit: %2i takes "07" here, and just "7" from "7-11" below. $C then
    // commits, so the next scan starts at the slash.
    EXPECT_EQ(p.Scanf(L"[%2i$C]", &d), 1);
    EXPECT_STREQ(p.Command(), L"/11/2024");
    EXPECT_EQ(p.Scanf(L"[/%2i$C]", &m), 1);
    EXPECT_STREQ(p.Command(), L"/2024");
    EXPECT_EQ(p.Scanf(L"[/%4i$C]", &y), 1);
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(d, 7);
    EXPECT_EQ(m, 11);
    EXPECT_EQ(y, 2024);
    CStringParser q(L"7-11");
    EXPECT_EQ(q.Scanf(L"[%2i$C]", &d), 1);
    // The dash fails against the slash before $C is reached, so the cursor stays on "-11".
    EXPECT_EQ(q.Scanf(L"[/%2i$C]", &m), 0);
    EXPECT_STREQ(q.Command(), L"-11");
  }
  {
    int month = 0;
    CStringParser p(L"mar 2024");
    // The "<>" entry holds index 0, which makes Jan 1 and Mar 3. Only the name is consumed, and
    // the blank before the year stays.
    EXPECT_EQ(p.Scanf(L"$E{<>|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec}$C", &month), 1);
    EXPECT_EQ(month, 3);
    EXPECT_STREQ(p.Command(), L" 2024");
  }
  {
    wchar_t code[128] = L"?";
    CStringParser p(L"ABC,12.5");
    // The star takes the buffer size from the arguments, ahead of the buffer itself. The string
    // stops at the comma, which [,] then consumes.
    EXPECT_EQ(p.Scanf(L"[%*s[,]$C]", 128, code), 1);
    EXPECT_STREQ(code, L"ABC");
    EXPECT_STREQ(p.Command(), L"12.5");
    CStringParser q(L"\"A B\",1");
    // The quotes are dropped and the blank between them is kept.
    EXPECT_EQ(q.Scanf(L"[%*s[,]$C]", 128, code), 1);
    EXPECT_STREQ(code, L"A B");
    EXPECT_STREQ(q.Command(), L"1");
  }
  {
    wchar_t title[32];
    CStringParser p(L"Open price  \t12");
    // The single blank inside the title is kept; the text ends before the run of two blanks and a
    // tab.
    EXPECT_EQ(p.Scanf(L"%32T", title), 1);
    EXPECT_STREQ(title, L"Open price");
    EXPECT_STREQ(p.Command(), L"Open price  \t12");  // no commit mark: nothing consumed
  }
  {
    int which = -5, n = 0;
    CStringParser p(L"ab;12");
    // The jump passes over "ab", stores the index of the separator it found and goes on behind it,
    // so %i reads 12.
    EXPECT_EQ(p.Scanf(L"$J{;|:}%i", &which, &n), 2);
    EXPECT_EQ(which, 0);
    EXPECT_EQ(n, 12);
    CStringParser q(L"ab:cd:7");
    // Both jumps store into the same variable, yet each counts, which makes 3 with the number.
    EXPECT_EQ(q.Scanf(L"$J{;|:}$J{;|:}%i$C", &which, &which, &n), 3);
    EXPECT_EQ(which, 1);
    EXPECT_EQ(n, 7);
    EXPECT_TRUE(q.IsEmpty());
  }
  {
    int a = 0, b = 0, c = 0;
    CStringParser p(L"X*42");
    // One field type gives three kinds of result: a letter yields its character code (X is 88), a
    // star yields INT_MAX and digits yield their number.
    EXPECT_EQ(p.Scanf(L"%a%a%a", &a, &b, &c), 3);
    EXPECT_EQ(a, 88);
    EXPECT_EQ(b, INT_MAX);
    EXPECT_EQ(c, 42);
  }
  {
    unsigned x = 0;
    CStringParser p(L"0x1F");
    // The prefix picks the base: 0x1F is 31 and 017 is octal, 1 * 8 + 7 = 15. Without a prefix
    // "ff" has no decimal digit to start with, so it raises.
    p.Scanf(L"%x", &x);
    EXPECT_EQ(x, 31u);
    CStringParser q(L"017");
    q.Scanf(L"%x", &x);
    EXPECT_EQ(x, 15u);
    CStringParser r(L"ff");
    EXPECT_EQ(RaisedBy([&] { r.Scanf(L"%x", &x); }).message, L"Missing integer data field");
  }
}

TEST(StringParser, EveryErrorText) {
  struct Case {
    const wchar_t* text;
    const wchar_t* format;
    const wchar_t* message;
    const wchar_t* module;
  };
  // The quoted input depends on where the scan stood. "xyz" with $J{a|b} shows empty parentheses
  // because the jump ran to the end, and ";y" shows the place where two alternatives matched. The
  // sixteen-letter text is cut to twelve letters. An unclosed $E{ reports level 2, as the count
  // starts at 1.
  const Case cases[] = {
      {L"a", L"$Ex", L"Enumerated format must start with '$E{'", L""},
      {L"a", L"$Jx", L"Jump sequence must start with '$J{'", L"CStringParser::Scanf"},
      {L"a", L"$Q", L"Unknown format logic control field ($Q)", L"CStringParser::Scanf"},
      {L"a", L"%q", L"Valid data control fields %(i,x,f,s,a or c) not [q]\nADVICE\t: Bug(SNHappen)", L""},
      {L"a", L"]", L"Decode format ] mismatch", L""},
      {L"a", L"a|", L"| and } only valid in $E and $F field types", L""},
      {L"a", L"}", L"| and } only valid in $E and $F field types", L""},
      {L"abc", L"$E{a|ab}", L"Command sequence (abc) is not unique", L""},
      {L"x;y", L"$J{;|\\;}", L"Jump sequence (;y) is not unique", L""},
      {L"c", L"$E{a|b}", L"Cannot enumerate sequence (c)", L""},
      {L"xyz", L"$J{a|b}", L"Cannot jump to sequence ()", L""},
      {L"ax1", L"ab%i", L"Invalid command sequence (ax1)", L"CStringParser::Scanf"},
      {L"abcdefghijklmnop", L"abcX", L"Invalid command sequence (abcdefghijkl)", L"CStringParser::Scanf"},
      {L"a", L"$E{a", L"Command level(2) did not return to zero", L""},
      {L"x", L"%i", L"Missing integer data field", L""},
      {L"\"3.5", L"%f", L"Miss-matched quotes for float data field", L""},
      {L"x", L"%f", L"Missing float data field", L""},
      {L"1,2345", L"%F", L"Missing currency data field", L""},
      {L"-", L"%a", L"Invalid integer-ascii field (-)", L""},
      {L"", L"%a", L"Invalid integer-ascii field ()", L""},
      {L"abcdef", L"%4s", L"Attempted buffer overrun (<4 chars)", L""},
      {L"abc", L"%s", L"Attempted buffer overrun (<0 chars)", L""},
      {L",x", L"%4s", L"Missing string in command line", L""},
      {L"ab", L"$J{%i|x}", L"Missing integer data field", L""},  // a jump is no optional section
  };
  for (const Case& c : cases) {
    CStringParser p(c.text);
    // The size equals the width in %4s, which includes the closing zero, so "abcdef" overruns it
    // and raises.
    wchar_t buf[4] = {};
    int i1 = 0, i2 = 0;
    // Each format takes at most two arguments; pass harmless ones.
    Raised r = RaisedBy([&] {
      // The $ test comes first because a jump may store its index and a nested value, as in
      // $J{%i|x}, and so needs two integers.
      if (std::wstring(c.format).find(L'$') != std::wstring::npos)
        p.Scanf(c.format, &i1, &i2);
      else if (std::wstring(c.format).find(L's') != std::wstring::npos)
        p.Scanf(c.format, buf);
      else {
        // Left unset because nothing reads it; only the raised event counts in this table.
        double d;
        p.Scanf(c.format, &d);
      }
    });
    EXPECT_EQ(u8(r.message), u8(c.message)) << u8(c.format) << " on " << u8(c.text);
    EXPECT_EQ(u8(r.module), u8(c.module)) << u8(c.format);
    EXPECT_EQ(r.cls, 1);
  }
  // The dialogs' name for the parser shows in the module text.
  CLParser lp(L"ax");
  EXPECT_EQ(RaisedBy([&] { lp.Scanf(L"ab"); }).module, L"CLParser::Scanf");
}

TEST(StringParser, ScanRules) {
  int n = -1;
  {
    CStringParser p(L"abc");
    EXPECT_EQ(p.Scanf(L""), 0);
    EXPECT_STREQ(p.Command(), L"abc");
  }
  {
    CStringParser p(L"12345");
    // Without $C the cursor stays at the start, so the second scan reads 123 again before it
    // commits and leaves "45".
    EXPECT_EQ(p.Scanf(L"%3i", &n), 1);
    EXPECT_EQ(n, 123);
    EXPECT_STREQ(p.Command(), L"12345");
    EXPECT_EQ(p.Scanf(L"%3i$C", &n), 1);
    EXPECT_STREQ(p.Command(), L"45");
  }
  {
    CStringParser p(L" -12 +7 99999999999");
    int a, b, c;
    // The format has no blanks: %i skips those in front of a number by itself and accepts either
    // sign.
    EXPECT_EQ(p.Scanf(L"%i%i%i$C", &a, &b, &c), 3);
    EXPECT_EQ(a, -12);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(c, INT_MAX);  // saturates like a 32-bit strtol
  }
  {
    // A section that fails part-way keeps what it matched.
    CStringParser p(L"abx");
    // "ab" matches and c fails against x, so the cursor stands on x for the literal that follows.
    // The count is 0 because literals store nothing.
    EXPECT_EQ(p.Scanf(L"[abc]x$C"), 0);
    EXPECT_TRUE(p.IsEmpty());
  }
  {
    int r = 7;
    CStringParser p(L"z");
    // The index is set to -1 but not counted, and %i is never reached, so n is not written.
    EXPECT_EQ(p.Scanf(L"$E{a|b|^}%i", &r, &n), 0);  // ends quietly at "^"
    EXPECT_EQ(r, -1);
    CStringParser q(L"b5");
    EXPECT_EQ(q.Scanf(L"$E{a|b|^}%i$C", &r, &n), 2);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(n, 5);
  }
  {
    CStringParser p(L"5");
    int a = 0, b = -3;
    // Stopping here raises no level error although the bracket is still open, and b keeps its -3.
    EXPECT_EQ(p.Scanf(L"%i$C[$N%i]", &a, &b), 1);  // ends at $N inside the open section
    EXPECT_EQ(b, -3);
    EXPECT_TRUE(p.IsEmpty());
  }
  {
    // Blank rule: a format blank takes a run of blanks and tabs; without one it is a literal.
    int a = 0, b = 0;
    CStringParser p(L"1 \t  2");
    EXPECT_EQ(p.Scanf(L"%i  %i$C", &a, &b), 2);
    EXPECT_EQ(b, 2);
    CStringParser q(L"1x2");
    // The message quotes the text from the start of the scan, not from the x where the match
    // failed.
    EXPECT_EQ(RaisedBy([&] { q.Scanf(L"%i %i", &a, &b); }).message, L"Invalid command sequence (1x2)");
    CStringParser t(L"a\tb");
    EXPECT_EQ(t.Scanf(L"a\tb$C"), 0);
    EXPECT_TRUE(t.IsEmpty());
  }
  {
    // "\" makes any character literal; letters match regardless of case, others exactly.
    CStringParser p(L"[X]$%|");
    // The compiler halves the doubled backslashes, so the parser sees one before each bracket, $,
    // % and |.
    EXPECT_EQ(p.Scanf(L"\\[x\\]\\$\\%\\|$C"), 0);
    EXPECT_TRUE(p.IsEmpty());
  }
  {
    wchar_t c1 = L'?', c2 = L'?';
    CStringParser p(L"q");
    // At the end of the text %c does not raise as %i would: it stores a zero character and still
    // counts.
    EXPECT_EQ(p.Scanf(L"%c%c$C", &c1, &c2), 2);
    EXPECT_EQ(c1, L'q');
    EXPECT_EQ(c2, L'\0');
    EXPECT_TRUE(p.IsEmpty());
  }
  {
    // An empty string in an optional level is stored and counted.
    wchar_t s[8] = L"zz";
    CStringParser p(L",");
    // Outside brackets the same empty field raises "Missing string in command line", as the table
    // of errors shows.
    EXPECT_EQ(p.Scanf(L"[%8s]", s), 1);
    EXPECT_STREQ(s, L"");
    wchar_t big[8];
    CStringParser q(L"1234567");  // seven characters and the zero fill eight
    EXPECT_EQ(q.Scanf(L"%8s", big), 1);
    EXPECT_STREQ(big, L"1234567");
  }
  {
    // Each position a jump tries reads its alternatives again with the same arguments.
    int j = -5;
    wchar_t c = 0;
    CStringParser p(L"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx=q;");
    // The alternative fails on every x and matches at "=q". Failed tries add nothing to the count,
    // so the index and the character make 2.
    EXPECT_EQ(p.Scanf(L"$J{=%c}$C", &j, &c), 2);
    EXPECT_EQ(j, 0);
    EXPECT_EQ(c, L'q');
    EXPECT_STREQ(p.Command(), L";");
  }
  {
    // An optional jump that finds nothing fails its section and reads no further.
    int j = 0;
    CStringParser p(L"abc");
    EXPECT_EQ(p.Scanf(L"[$J{;}%i]$C", &j, &n), 0);
    EXPECT_EQ(j, -1);
    // The positions the jump tried are given up, so $C behind the section commits the old place.
    EXPECT_STREQ(p.Command(), L"abc");
  }
}

TEST(StringParser, Numbers) {
  struct Case {
    const wchar_t* text;
    const wchar_t* format;
    double want;
    const wchar_t* rest;  // after "$C"
  };
  // %F accepts commas only between groups of three digits, while %f stops at the first one, so
  // "12,34" fails under %F and gives 12 under %f. Hexadecimal floats work too: -0x1.8p1 is -(1.5 *
  // 2) = -3. An exponent without digits is left unread, as in "1e".
  const Case cases[] = {
      {L"1,234.50", L"%F$C", 1234.5, L""},
      {L"1,234", L"%F$C", 1234, L""},
      {L"1,234,567.25x", L"%F$C", 1234567.25, L"x"},
      {L"\"1,234.50\",7", L"%F$C", 1234.5, L",7"},
      {L"  -7", L"%F$C", -7, L""},
      {L"+.5", L"%F$C", 0.5, L""},
      {L"1234,56", L"[%F]$C", -99, L"1234,56"},  // two digits after a comma are no group
      {L"1234,x", L"%F$C", 1234, L",x"},    // a comma before a non-digit ends the number
      {L"12,34", L"[%F]$C", -99, L"12,34"},
      {L"1,2345", L"[%F]$C", -99, L"1,2345"},
      {L"\"12.5", L"[%F]$C", -99, L"\"12.5"},  // a quoted number needs its closing quote
      {L"abc", L"[%F]$C", -99, L"abc"},
      {L" 3.25e2 ", L"%f$C", 325, L" "},
      {L"\"12.75\"x", L"%f$C", 12.75, L"x"},
      {L"-0x1.8p1", L"%f$C", -3, L""},
      {L"1e", L"%f$C", 1, L"e"},
      {L".5.", L"%f$C", 0.5, L"."},
      {L"1e999", L"%f$C", HUGE_VAL, L""},
      {L"12,34", L"%f$C", 12, L",34"},
  };
  for (const Case& c : cases) {
    // Rows that must fail wrap %F in brackets, so the scan returns quietly and -99 survives.
    // Without them it would raise, and this loop catches nothing.
    double v = -99;
    CStringParser p(c.text);
    p.Scanf(c.format, &v);
    EXPECT_EQ(v, c.want) << u8(c.text);
    EXPECT_STREQ(p.Command(), c.rest) << u8(c.text);
  }
  unsigned x = 0;
  CStringParser h(L"-1 0x 4294967296 08");
  EXPECT_EQ(h.Scanf(L"%x$C", &x), 1);
  // The minus sign is accepted and -1 wraps to the largest 32-bit value.
  EXPECT_EQ(x, 0xFFFFFFFFu);
  EXPECT_EQ(h.Scanf(L" %x$C", &x), 1);
  EXPECT_EQ(x, 0u);
  EXPECT_STREQ(h.Command(), L"x 4294967296 08");  // "0x" without digits is 0 then 'x'
  // The literal x steps over the letter left behind. 4294967296 is 2^32, one more than fits, so
  // the value saturates.
  EXPECT_EQ(h.Scanf(L"x%x$C", &x), 1);
  EXPECT_EQ(x, 0xFFFFFFFFu);
  // The leading 0 selects octal, where 8 is no digit, so the number ends after the 0.
  EXPECT_EQ(h.Scanf(L"%x$C", &x), 1);
  EXPECT_EQ(x, 0u);
  EXPECT_STREQ(h.Command(), L"8");
}

TEST(StringParser, EndOfDayLineByImportFragments) {
  // The fragments a template such as "<Code>,<YY><MM><DD>,<Open>,...,<Volume>" translates into.
  CStringParser p(L"BHP,240315,45.10,45.80,44.90,\"1,045.50\",1234567");
  wchar_t code[128];
  int yy = 0, mm = 0, dd = 0;
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  EXPECT_EQ(p.Scanf(L"[[ ]%*s[,]$C]", 128, code), 1);
  // The previous scan already took the comma after the code; [,] is optional, so its absence does
  // no harm. The date has no separators, and the widths alone split 240315 into 24, 3 and 15.
  EXPECT_EQ(p.Scanf(L"[[,][ ]%2i$C]", &yy), 1);
  EXPECT_EQ(p.Scanf(L"[%2i$C]", &mm), 1);
  EXPECT_EQ(p.Scanf(L"[%2i$C]", &dd), 1);
  EXPECT_EQ(p.Scanf(L"[[,][ ]%f$C]", &open), 1);
  EXPECT_EQ(p.Scanf(L"[[,][ ]%f$C]", &high), 1);
  EXPECT_EQ(p.Scanf(L"[[,][ ]%f$C]", &low), 1);
  // This price is quoted and has a grouping comma, which %F accepts and %f does not.
  EXPECT_EQ(p.Scanf(L"[[,][ ]%F$C]", &close), 1);
  EXPECT_EQ(p.Scanf(L"[[,][ ]%f$C]", &volume), 1);
  EXPECT_TRUE(p.IsEmpty());
  EXPECT_STREQ(code, L"BHP");
  EXPECT_EQ(yy * 10000 + mm * 100 + dd, 240315);
  EXPECT_EQ(open, 45.10);
  EXPECT_EQ(high, 45.80);
  EXPECT_EQ(low, 44.90);
  EXPECT_EQ(close, 1045.50);
  EXPECT_EQ(volume, 1234567);
}

TEST(StringParser, LevelsLeftByAnErrorRefuseLaterScans) {
  CStringParser p(L"a1");
  int n = 0, e = 0;
  // Levels start at 1, and the open [ and $E{ add one each, which gives 3.
  EXPECT_EQ(RaisedBy([&] { p.Scanf(L"[a$E{1", &e); }).message, L"Command level(3) did not return to zero");
  // The closing marks would balance the levels, but the scan is refused before the format is read,
  // so n stays 0.
  EXPECT_EQ(RaisedBy([&] { p.Scanf(L"}]%i", &n); }).message, L"Command level(3) did not return to zero");
  EXPECT_EQ(n, 0);
  // Returns the number of levels it closed, here 2. The failed scan committed nothing, so the next
  // one still finds "a1".
  EXPECT_EQ(p.Reformat(), 2);
  EXPECT_EQ(p.Scanf(L"a%i$C", &n), 1);
  EXPECT_EQ(n, 1);
}

TEST(StringParser, CursorMembers) {
  CStringParser p(L"key=value;rest");
  EXPECT_EQ(p[0], L'k');
  // Indexes count from the cursor, and one outside the text gives a zero character instead of
  // reading out of bounds.
  EXPECT_EQ(p[-1], L'\0');
  EXPECT_EQ(p[100], L'\0');
  EXPECT_EQ(p.Consume(), L'k');
  EXPECT_EQ(p[0], L'e');
  // The cursor lands behind the separator; when there is no match, as with "#", it does not move.
  EXPECT_EQ(p.JumpOver(L"="), 1);
  EXPECT_STREQ(p.Command(), L"value;rest");
  EXPECT_EQ(p.JumpOver(L"#"), 0);
  EXPECT_STREQ(p.Command(), L"value;rest");
  p.Empty();
  EXPECT_TRUE(p.IsEmpty());
  EXPECT_EQ(p.Consume(), L'\0');
  EXPECT_EQ(p.JumpOver(L""), 0);
  // Returns the whole former text although the cursor was at its end, then starts at the front of
  // the new one.
  EXPECT_EQ(p.Substitute(L"next"), L"key=value;rest");
  EXPECT_STREQ(p.Command(), L"next");
  CStringParser copy = p;
  // A copy has its own cursor, so consuming from it leaves p on "next".
  copy.Consume();
  EXPECT_STREQ(copy.Command(), L"ext");
  EXPECT_STREQ(p.Command(), L"next");
  CStringParser none;
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.Scanf(L"[x]"), 0);
}

TEST(StringParser, ArgumentsAndSwitches) {
  CStringParser p(L"  cmd   \"a b\",c;d  e,,f");
  // A run of blanks counts as one separator and leading blanks are skipped. Blanks inside quotes
  // do not split, so argument 1 keeps "a b" whole with its quotes.
  EXPECT_EQ(p.Argument(0, L" "), L"cmd");
  EXPECT_EQ(p.Argument(1, L" "), L"\"a b\",c;d");
  EXPECT_EQ(p.Argument(2, L" "), L"e,,f");
  EXPECT_EQ(p.Argument(3, L" "), L"");
  // Splits the chosen argument again by the second set of separators, counting from 0, and drops
  // the quotes that Argument keeps.
  EXPECT_EQ(p.Switch(1, L" ", 0, L",;"), L"a b");
  EXPECT_EQ(p.Switch(1, L" ", 1, L",;"), L"c");
  EXPECT_EQ(p.Switch(1, L" ", 2, L",;"), L"d");
  // A position past the last field also gives an empty string, so a caller cannot tell it from an
  // empty field.
  EXPECT_EQ(p.Switch(1, L" ", 3, L",;"), L"");
  EXPECT_EQ(p.Switch(2, L" ", 1, L","), L"");  // adjacent sub-separators make an empty field
  EXPECT_EQ(p.Switch(2, L" ", 2, L","), L"f");
}

TEST(StringParser, ExtractDomain) {
  struct Case {
    const wchar_t* url;
    const wchar_t* want;
  };
  const Case cases[] = {
      {L"https://www.example.org/path", L"example"},
      {L"example.org/path", L"example"},
      {L"http://www.ab.org/x", L"ab.org/x"},  // the ending stays after a two-letter name
      {L"https://en.wikipedia.org/wiki/Stock", L"Wikipedia"},
      {L"https://finance.yahoo.com/quote/X", L"Yahoo"},
      {L"stocks.com", L"stocks"},  // a partial prefix ("s" of https) is not stripped
      {L"https://web.site.net", L"web.site"},
      {L"hotmail.com", L"hotmail"},
      {L"", L""},
      {nullptr, L""},
  };
  // The null row needs its own label, because u8 would build a std::wstring from a null pointer.
  for (const Case& c : cases) EXPECT_EQ(CLParser_ExtractDomain(c.url), c.want) << (c.url ? u8(c.url) : "null");
}
