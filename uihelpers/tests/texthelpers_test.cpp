/*
 * Checks the free text helpers for wildcards, case-blind search and replace, digit grouping, tab
 * expansion and cutting. Most tests run a table of inputs and expected results, and the helpers
 * return their result, except CString_RightReplace, which edits the string it is given. The tests
 * share no data, but the locale test changes a setting of the whole process and has to put it
 * back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/text.h"
#include "uihelpers/HalvexMFC.h"

TEST(TextHelpers, Wildcard) {
  struct Case {
    const wchar_t* text;
    const wchar_t* pattern;
    int nocase;
    bool want;
  };
  // The pattern must cover the whole text: "*.csv" fails on "report.csv.bak" because ".bak" is
  // left over. "*" may match nothing, while "#" needs at least one digit and takes the whole run.
  const Case cases[] = {
      {L"AB12.txt", L"AB#.*", 0, true},
      {L"AB12.txt", L"AB?2.txt", 0, true},
      {L"AB.txt", L"AB?txt", 0, false},  // "?" never takes the dot
      {L"ab", L"ab*", 0, true},
      {L"ab", L"ab**", 0, false},  // only a single "*" may remain at the end of the text
      {L"abX", L"ab**", 0, true},
      {L"", L"*", 0, true},
      {L"", L"", 0, true},
      {L"", L"?", 0, false},
      {L"x", L"", 0, false},
      {L"AB.txt", L"AB#.*", 0, false},  // "#" needs a digit
      {L"A123B", L"A#B", 0, true},
      {L"A123", L"A#3", 0, false},  // "#" takes all digits and gives none back
      {L"A12x3", L"A*x#", 0, true},  // retried after the "*"
      {L"sma20w", L"SMA#W", 0, false},
      {L"sma20w", L"SMA#W", 1, true},
      {L"Chart.Line1", L"*.line#", 1, true},
      {L"Chart.Line1", L"*.line#", 0, false},
      {L"abcabd", L"*abd", 0, true},
      {L"aXbXc", L"a*c", 0, true},
      {L"aXbXd", L"a*c", 0, false},
      {L"report.csv", L"*.csv", 0, true},
      {L"report.csv.bak", L"*.csv", 0, false},
      {L"mississippi", L"m*iss*ppi", 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CString_Wildcard(c.text, c.pattern, c.nocase), c.want) << "'" << plat::to_utf8(c.text) << "' vs '"
                                                                     << plat::to_utf8(c.pattern) << "'";
}

// Every case-blind helper folds letters the same way, whatever locale the process runs in.
TEST(TextHelpers, CaseBlindHelpersAgreeInEveryLocale) {
  // A later setlocale call may overwrite the returned text, so the name is copied before the loop
  // changes the locale.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  for (const char* loc : {"C", "C.UTF-8", "POSIX"}) {
    // A locale that is not installed is skipped, so the test also runs on systems without it.
    if (!std::setlocale(LC_ALL, loc)) continue;
    EXPECT_TRUE(CString_Wildcard(L"\u00c9t\u00e9.csv", L"\u00e9T\u00c9.*", 1)) << loc;
    EXPECT_TRUE(CString_Wildcard(L"\u0394elta1", L"\u03b4ELTA#", 1)) << loc;
    EXPECT_FALSE(CString_Wildcard(L"\u00c9t\u00e9", L"\u00e9t\u00e9", 0)) << loc;
    // The position counts wide characters, not bytes: c, a and f come before the accented letter.
    EXPECT_EQ(CString_FindNocase(L"caf\u00c9 bar", L"\u00e9 B"), 3) << loc;
    EXPECT_EQ(CString_ReplaceNC(L"caf\u00c9", L"\u00e9", L"e"), L"cafe") << loc;
  }
  // EXPECT failures do not leave the test, so this line is still reached and later tests get the
  // old locale.
  std::setlocale(LC_ALL, old.c_str());
}

TEST(TextHelpers, FindAndReplaceIgnoringCase) {
  EXPECT_EQ(CString_FindNocase(L"Go <STOCKCODE> now", L"<stockcode>"), 3);
  EXPECT_EQ(CString_FindNocase(L"abc", L"D"), -1);
  // An empty search text is found at once at 0, whereas CString_ReplaceNC leaves the text
  // unchanged for one.
  EXPECT_EQ(CString_FindNocase(L"abc", L""), 0);
  EXPECT_EQ(CString_FindNocase(L"", L"a"), -1);

  struct Case {
    const wchar_t* text;
    const wchar_t* from;
    const wchar_t* to;
    const wchar_t* want;
  };
  // Replacement goes left to right without overlap: "aaaa" holds two "aa" and becomes "bb". In
  // "Aba" each a becomes "aa" around the b, giving "aabaa".
  const Case cases[] = {
      {L"Go <STOCKCODE> now", L"<stockcode>", L"XYZ", L"Go XYZ now"},
      {L"Aba", L"a", L"aa", L"aabaa"},  // inserted text is not searched again
      {L"http://x/<Exchange>/<exchange>?q=<IndexCode>", L"<exchange>", L"ASX", L"http://x/ASX/ASX?q=<IndexCode>"},
      {L"AbC", L"abc", L"ABC", L"AbC"},  // equal ignoring case: unchanged
      {L"aaaa", L"aa", L"b", L"bb"},
      {L"abc", L"", L"x", L"abc"},
      {L"abc", L"b", L"", L"ac"},
      {L"", L"b", L"x", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(CString_ReplaceNC(c.text, c.from, c.to), c.want) << plat::to_utf8(c.text);
}

TEST(TextHelpers, ThousandsCommas) {
  struct Case {
    const wchar_t* text;
    const wchar_t* want;
  };
  // Groups are counted leftwards from the decimal point, or from the end of the last digit run
  // when there is none. Thus 1234567.891 splits into 1, 234 and 567, while signs, currency marks
  // and trailing words stay in place.
  const Case cases[] = {
      {L"1234567.891", L"1,234,567.891"},
      {L"-1234", L"-1,234"},
      {L"$1234.5", L"$1,234.5"},
      {L"999", L"999"},
      {L"1000", L"1,000"},
      {L"100000", L"100,000"},
      {L"1234567 AUD", L"1,234,567 AUD"},
      {L"abc", L"abc"},
      {L"", L""},
      {L".5", L".5"},
      {L"12345.6789", L"12,345.6789"},  // the fraction keeps its digits
      {L"v2 123456", L"v2 123,456"},    // only the run nearest the point
  };
  for (const Case& c : cases) EXPECT_EQ(CString_FormatwithCommas(c.text), c.want) << plat::to_utf8(c.text);
}

TEST(TextHelpers, Tabs) {
  struct Case {
    const wchar_t* text;
    unsigned width;
    const wchar_t* want;
  };
  // A tab fills up to the next multiple of the width. After "ab" at width 4 that takes two blanks;
  // after "abcd" the column is already a multiple, so a full four follow. The line break counts as
  // a column, so "a", the break and "b" leave room for one blank.
  const Case cases[] = {
      {L"\tx", 4, L"    x"},
      {L"ab\tx", 4, L"ab  x"},
      {L"abcd\tx", 4, L"abcd    x"},
      {L"a\nb\tx", 4, L"a\nb x"},  // line breaks do not reset the column
      {L"\t\t", 3, L"      "},
      {L"a\tb", 0, L"a b"},  // width at least 1
      {L"no tabs", 8, L"no tabs"},
  };
  for (const Case& c : cases) EXPECT_EQ(CString_ReplaceTabs(c.text, c.width), c.want);
}

TEST(TextHelpers, CuttingAndEndings) {
  // A separator in the first position does not cut, so the result does not become empty.
  EXPECT_EQ(CString_Truncate(L".ext", L"."), L".ext");
  EXPECT_EQ(CString_Truncate(L"a.b", L"."), L"a");
  // The earliest separator in the text decides, not the first one listed.
  EXPECT_EQ(CString_Truncate(L"a.b;c", L";."), L"a");
  EXPECT_EQ(CString_Truncate(L"abc", L"."), L"abc");
  EXPECT_EQ(CString_Extract(L"key=value", L"="), L"value");
  EXPECT_EQ(CString_Extract(L"key=", L"="), L"");
  // Without a separator the whole text comes back, unlike "key=", which gives an empty string.
  EXPECT_EQ(CString_Extract(L"key", L"="), L"key");
  EXPECT_EQ(CString_Extract(L"a:b=c", L"=:"), L"b=c");

  EXPECT_EQ(CString_RightCompare(L"report.csv", L".csv"), 1);
  EXPECT_EQ(CString_RightCompare(L"report.csv", L".CSV"), 0);
  // A text shorter than the ending cannot match and gives 0.
  EXPECT_EQ(CString_RightCompare(L"sv", L".csv"), 0);

  CString s = L"report.csv";
  EXPECT_EQ(CString_RightReplace(s, L".csv", L".txt"), 1);
  EXPECT_EQ(s, L"report.txt");
  // The return value tells whether the ending matched; on 0 the string is left as it was.
  EXPECT_EQ(CString_RightReplace(s, L".xls", L".csv"), 0);
  EXPECT_EQ(s, L"report.txt");
  CString shorter = L"xt";
  EXPECT_EQ(CString_RightReplace(shorter, L".txt", L""), 0);
  EXPECT_EQ(shorter, L"xt");
}
