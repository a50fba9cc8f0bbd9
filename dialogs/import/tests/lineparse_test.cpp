/*
 * Checks how the text import turns lines into rows: a template is translated into parse items, a
 * parser is built over them, and a line then yields an outcome, a row and the cells of a list
 * view. The first tests compare dates, price checks, filled-in prices and refusal reasons with
 * literal expectations. Later ones send one line through two readings, compiled or one-pass
 * against CLParser or field by field, and require equal results, on fixed lines and on lines
 * damaged by seeded generators. The last test covers the pool of row memory, which outlives a
 * single call and is therefore emptied before it is measured.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dialogs/import/lineparse.h"
#include "halvex/event.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace {

// Bracketed parts are optional in a line, which is why this one template reads both
// "BHP,240102,1,2,..." and "bhp 240102 1 2.005 ..." in the tests below.
const wchar_t* const kMetastock =
    L"[ ]<Code>[,][ ]<YY><MM><DD>[,][ ]<Open>[,][ ]<High>[,][ ]<Low>[,][ ]<Close>[,][ ]<Volume> [ ]";

// The message is the text of the last column, so it appears again as the last element of cells.
struct Parsed {
  ParseLineOutcome out;
  _STradeData row;
  std::wstring message;
  std::vector<std::wstring> cells;
};

// The defaults describe the first line of a single import: no price filled in, no row kept before
// it, no fault from the reader, and the cells of a failed line cleared.
struct Options {
  int synthesise = 0;  // box bits
  bool anyKept = false;
  LineFault fault = LineFault::None;
  bool keepFailedCells = false;
};

// Builds fresh items, list, boxes and parser for one line, so no case depends on another. The
// translation adds the columns to the list, and the parse then writes into row 0, which must exist
// by that time. The translation's result is not checked, so a template with an unknown token can
// go through here too and show how its lines fail.
Parsed ParseOne(const std::wstring& tmpl, const std::wstring& line, Options o = {}) {
  SParseItems items;
  ParseListView view;
  SynthesisBoxes boxes;
  boxes.SetBits(o.synthesise);
  TranslateParserTemplate(tmpl.c_str(), ParseTokenSet::Single, &view, items, &boxes);
  ImportLineParser parser(items, ParseTokenSet::Single);
  parser.SetKeepFailedCells(o.keepFailedCells);
  view.InsertItem(0, L"Item");
  Parsed p;
  p.out = parser.Parse(line, o.fault, L"DSET", boxes, o.anyKept, p.row, &view, 0);
  // The reason for a refusal is always looked for in the last column, whatever number of fields
  // the template has.
  int columns = int(view.Columns().size());
  p.message = view.GetItemText(0, columns - 1);
  for (int c = 0; c < columns; ++c) p.cells.push_back(view.GetItemText(0, c));
  return p;
}

// Packs a date into one number, 29 February 2024 becoming 2024 * 10000 + 2 * 100 + 29 = 20240229.
// A date that cannot be converted gives -1, which matches no expected value and so fails the
// comparison.
int Yyyymmdd(double date) {
  plat::DateParts p;
  if (!plat::ole_to_parts(date, p)) return -1;
  return p.year * 10000 + p.month * 100 + p.day;
}

std::string u8(const std::wstring& w) { return plat::to_utf8(w); }
// A missing value reads as 0, so a comparison through this function cannot tell a missing value
// from a real zero.
double V(double v) { return ParsePresent(v) ? v : 0; }

}  // namespace

// The expected dates show how short years are completed: 69 and 5 gain 2000 and become 2069 and
// 2005, while 70, 99, 100 and even 1899 gain 1900 and become 1970, 1999, 2000 and 3799. The year
// 12345 is left as it stands and then refused as no calendar date. Range checks on day and month
// come before the calendar check, so day 0 and month 13 have messages of their own.
TEST(ImportLineParse, YearWindowAndCalendarDates) {
  struct Case {
    const wchar_t* tmpl;
    const wchar_t* line;
    int date;  // 0: not kept
    bool error;
    const wchar_t* message;
  } cases[] = {
      {L"<YY><MM><DD>,<Close>", L"690115,1", 20690115, false, L""},
      {L"<YY><MM><DD>,<Close>", L"700115,1", 19700115, false, L""},
      {L"<YY><MM><DD>,<Close>", L"991231,1", 19991231, false, L""},
      {L"<YY><MM><DD>,<Close>", L"240229,1", 20240229, false, L""},
      {L"<YY><MM><DD>,<Close>", L"230229,1", 0, true, L"Date 2023-02-29 is not a calendar date"},
      {L"<YY><MM><DD>,<Close>", L"240431,1", 0, true, L"Date 2024-04-31 is not a calendar date"},
      {L"<YY><MM><DD>,<Close>", L"240100,1", 0, true, L"<Day>=0 is not between 1 and 31"},
      {L"<YY><MM><DD>,<Close>", L"241301,1", 0, true, L"<Month>=13 is not between 1 and 12"},
      {L"<Day>/<Month>/<Year>,<Close>", L"1/2/1899,1", 37990201, false, L""},
      {L"<Day>/<Month>/<Year>,<Close>", L"1/2/5,1", 20050201, false, L""},
      {L"<Day>/<Month>/<Year>,<Close>", L"1/2/100,1", 20000201, false, L""},
      {L"<Day>/<Month>/<Year>,<Close>", L"1/2/12345,1", 0, true, L"Date 12345-02-01 is not a calendar date"},
      // A day out of range before any other value: a data line all the same, refused with its reason.
      {L"<Day>/<Month>/<Year>,<Close>", L"32/1/2024,1", 0, true, L"<Day>=32 is not between 1 and 31"},
      {L"<Day>/<Month>/<Year>,<Close>", L"0/1/2024,1", 0, true, L"<Day>=0 is not between 1 and 31"},
      // No year in the template: never kept.
      {L"<Day>/<Month>,<Close>", L"1/2,1", 0, true, L"Line gives no <Year>"},
      {L"<DD>-<Mon>-<YYYY>,<Close>", L"05-mar-2024,1", 20240305, false, L""},
      {L"<DD>-<Mon>-<YYYY>,<Close>", L"05-Mrz-2024,1", 0, true, L"<Month> cannot be read from \"Mrz\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.tmpl) + " | " + u8(c.line));
    Parsed p = ParseOne(c.tmpl, c.line);
    EXPECT_EQ(p.out.kept, c.date != 0);
    EXPECT_EQ(p.out.error, c.error);
    // The date is compared for kept lines alone, since 0 in the table means refused and not a
    // date.
    if (c.date) {
      EXPECT_EQ(Yyyymmdd(p.row.date), c.date);
    }
    EXPECT_EQ(p.message, c.message);
  }
}

// Equal prices pass, as 10,10,10,10 shows. When several checks fail, the reason of the last one
// stands: for 10,10,11,10.5 the high is below the low and below the close, yet the message is that
// the low 11 is above the close 10.5. A check needs both of its prices, so templates with just two
// of them are tried as well.
TEST(ImportLineParse, PriceChecks) {
  const wchar_t* ohlc = L"<YYYY>-<MM>-<DD>,<Open>,<High>,<Low>,<Close>";
  struct Case {
    const wchar_t* tmpl;
    const wchar_t* line;
    const wchar_t* message;  // empty: kept
  } cases[] = {
      {ohlc, L"2024-01-02,10,12,9,11", L""},
      {ohlc, L"2024-01-02,10,10,10,10", L""},
      {L"<YYYY>-<MM>-<DD>,<High>,<Low>", L"2024-01-02,10,11", L"<High>=10.00 less than <Low>=11.00"},
      {ohlc, L"2024-01-02,13,12,9,11", L"<High>=12.00 less than <Open>=13.00"},
      {ohlc, L"2024-01-02,10,12,9,13", L"<High>=12.00 less than <Close>=13.00"},
      {ohlc, L"2024-01-02,8,12,9,11", L"<Low>=9.00 greater than <Open>=8.00"},
      {ohlc, L"2024-01-02,10,12,9,8.5", L"<Low>=9.00 greater than <Close>=8.50"},
      // The later checks win: high below low with the close between them.
      {ohlc, L"2024-01-02,10,10,11,10.5", L"<Low>=11.00 greater than <Close>=10.50"},
      {ohlc, L"2024-01-02,11,10,11,12", L"<High>=10.00 less than <Close>=12.00"},
      {L"<YYYY>-<MM>-<DD>,<Low>,<Close>", L"2024-01-02,9,8", L"<Low>=9.00 greater than <Close>=8.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.line));
    Parsed p = ParseOne(c.tmpl, c.line);
    // In this table kept and error are exact opposites. That does not hold for headings and blank
    // lines, which are refused without being counted.
    EXPECT_EQ(p.out.kept, *c.message == 0);
    EXPECT_EQ(p.out.error, *c.message != 0);
    EXPECT_EQ(p.message, c.message);
  }
}

// The same template keeps the Open for 2009 and drops it for 2010, so the limit lies between those
// two years. The third case shows that the order of the fields matters: an Open that follows the
// year is kept even for 2024.
TEST(ImportLineParse, OpenBeforeALateYearIsDropped) {
  const wchar_t* t = L"<Open>,<YYYY>-<MM>-<DD>,<Close>";
  EXPECT_FALSE(ParsePresent(ParseOne(t, L"5,2010-01-04,6").row.open));
  EXPECT_EQ(ParseOne(t, L"5,2009-01-05,6").row.open, 5);
  EXPECT_EQ(ParseOne(L"<YYYY>-<MM>-<DD>,<Open>,<Close>", L"2024-01-04,5,6").row.open, 5);
}

// The boxes ask for missing prices to be filled in from those the line gives. An Open is filled
// from the Close only once an earlier row was kept, so the line with Close 7 gives no Open as the
// first row and Open 7 afterwards. High and low prefer the Open: with Open 5 and Close 6 both
// become 5. With nothing but a Low of 3 the High becomes 3, and the Open stays missing for want of
// a Close.
TEST(ImportLineParse, Synthesis) {
  // Bits of the synthesis boxes, combined with | in the table: 1 for the open, 2 for the high and
  // 4 for the low.
  const int O = 1, H = 2, L = 4;
  struct Case {
    const wchar_t* tmpl;
    const wchar_t* line;
    int boxes;
    bool anyKept;
    double open, high, low;  // 0: missing
  } cases[] = {
      {L"<YYYY>-<MM>-<DD>,<Close>", L"2024-01-02,7", O | H | L, false, 0, 7, 7},
      {L"<YYYY>-<MM>-<DD>,<Close>", L"2024-01-02,7", O | H | L, true, 7, 7, 7},
      {L"<YYYY>-<MM>-<DD>,<Close>", L"2024-01-02,7", 0, true, 0, 0, 0},
      {L"<YYYY>-<MM>-<DD>,<Open>,<Close>", L"2024-01-02,5,6", H | L, false, 5, 5, 5},
      // A box whose field the template reads is disabled: the read value stays.
      {L"<YYYY>-<MM>-<DD>,<High>,<Close>", L"2024-01-02,8,6", O | H | L, true, 6, 8, 6},
      {L"<YYYY>-<MM>-<DD>,<Low>", L"2024-01-02,3", O | H, true, 0, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.tmpl) + " boxes " + std::to_string(c.boxes) + (c.anyKept ? " after a kept row" : " first"));
    Parsed p = ParseOne(c.tmpl, c.line, Options{c.boxes, c.anyKept});
    ASSERT_TRUE(p.out.kept);
    auto value = [](double v) { return ParsePresent(v) ? v : 0; };
    EXPECT_EQ(value(p.row.open), c.open);
    EXPECT_EQ(value(p.row.high), c.high);
    EXPECT_EQ(value(p.row.low), c.low);
  }
}

TEST(ImportLineParse, DamagedLinesFailWithTheirReason) {
  // Longer than the 128 characters named in the expected message, so the code field itself fails,
  // although the date before it was read.
  std::wstring longCode(200, L'A');
  struct Case {
    const wchar_t* tmpl;
    std::wstring line;
    // The fault is what a line reader would report about the raw line. The two cases that set it
    // use a text that would parse well, which shows that the fault alone refuses the line.
    LineFault fault;
    bool error;
    std::wstring message;
  } cases[] = {
      {kMetastock, L"BHP,240102,1,2,0.5,1.5,nan", LineFault::None, true,
       L"<Volume>=nan is not a finite decimal number"},
      {kMetastock, L"BHP,240102,1,2,0.5,1.5,-inf", LineFault::None, true,
       L"<Volume>=-inf is not a finite decimal number"},
      {kMetastock, L"BHP,240102,1,2,0.5,1e999,10", LineFault::None, true,
       L"<Close>=1e999 is not a finite decimal number"},
      {kMetastock, L"BHP,240102,1,2,0.5,1.5," + std::wstring(400, L'9'), LineFault::None, true,
       L"<Volume>=" + std::wstring(400, L'9') + L" is not a finite decimal number"},
      {kMetastock, L"BHP,240102,1,2,0.5,1.5,0x1p4", LineFault::None, true,
       L"<Volume>=0x1p4 is not a finite decimal number"},
      {L"<YYYY>,<Open*0>", L"2024,5", LineFault::None, true, L"<Open>=5 is not a finite decimal number"},
      {kMetastock, L"BHP,240102,1,2,0.5", LineFault::None, true, L"Line ends before <Close>"},
      {kMetastock, L"BHP,240102,1,2,0.5, ", LineFault::None, true, L"Line ends before <Close>"},
      {kMetastock, L"BHP,240102,1,2,0.5,x,5", LineFault::None, true, L"<Close>=x is not a finite decimal number"},
      {L"<YYYY>,\"<Close$>\",<Volume$>", L"2024,\"12.5\"", LineFault::None, true, L"Line ends before <Volume>"},
      {L"<YY><MM><DD>,<Code>", L"240102," + longCode, LineFault::None, true, L"Attempted buffer overrun (<128 chars)"},
      {L"<YYYY>,<Close>", L"2024,\"12.5", LineFault::None, true, L"Miss-matched quotes for float data field"},
      {kMetastock, L"BHP,240102,1,2,0.5,1.5,10", LineFault::HasNul, true, L"Line holds a NUL character"},
      {kMetastock, L"BHP,240102,1,2,0.5,1.5,10", LineFault::TooLong, true, L"Line longer than 1048576 characters"},
      // An unknown token fails every line before any number is read: no error counted, the reason shown.
      {L"<Bogus><YYYY>,<Close>", L"2024,5", LineFault::None, false, L"Template holds a field this import cannot read"},
      // Headings and blank lines are not counted as errors, but say why they were not kept.
      {kMetastock, L"<ticker>,<date>,<open>,<high>,<low>,<close>,<vol>", LineFault::None, false,
       L"<Year> cannot be read from \"<date>\""},
      {kMetastock, L"", LineFault::None, false, L"Line ends before <Code>"},
  };
  for (const Case& c : cases) {
    // Some of these lines hold 400 digits, so the trace is cut to the first 60 characters.
    SCOPED_TRACE(u8(c.line.substr(0, 60)));
    Options o;
    o.fault = c.fault;
    Parsed p = ParseOne(c.tmpl, c.line, o);
    EXPECT_FALSE(p.out.kept);
    // The row is marked as failed for each of these lines, even those that are not counted as
    // errors. A caller that has just the row can still see that it must not be used.
    EXPECT_TRUE(p.row.failed);
    EXPECT_EQ(p.out.error, c.error);
    EXPECT_EQ(p.message, c.message);
  }
}

// Every refused line carries its reason in the "Parsing Error" cell; a line from which no number
// was read (a heading, a blank line) is not counted as an error, every other refused line is.
TEST(ImportLineParse, EveryRefusedLineSaysWhy) {
  // The date is taken as four, two and two digits. For 240102 that gives the year 2401 and the
  // month 02 and leaves no digits for the day, which is then looked for in the next field and
  // fails at 110.5.
  const wchar_t* const stockEasy =
      L"[ ]<Code>[,][ ]<YYYY><MM><DD>[,][ ]<Open>[,][ ]<High>[,][ ]<Low>[,][ ]<Close>[,][ ]<Volume> [ ]";
  // Leading blanks and commas are optional and the date may be split by dashes or slashes. The
  // heading therefore gets as far as the year before it fails, and no number has been read by
  // then.
  const wchar_t* const fred = L"[ ][,][,][,][,][ ]<Year>[-][/]<Month>[-][/]<Day>[ ][,][ ]<Close$>";
  struct Case {
    const wchar_t* tmpl;
    const wchar_t* line;
    bool error;
    const wchar_t* message;
  } cases[] = {
      {kMetastock, L"<ticker>,<date>,<open>,<high>,<low>,<close>,<vol>", false, L"<Year> cannot be read from \"<date>\""},
      {fred, L"observation_date,DGS10", false, L"<Year> cannot be read from \"observation_date\""},
      {kMetastock, L"BHP,240100,1,2,0.5,1.5,10", true, L"<Day>=0 is not between 1 and 31"},
      {kMetastock, L"BHP,241301,1,2,0.5,1.5,10", true, L"<Month>=13 is not between 1 and 12"},
      // six digits where the template wants eight: the day is missing
      {stockEasy, L"CBA,240102,110.5,111.2,109.8,110.9,2000000", true, L"<Day> cannot be read from \"110.5\""},
      {fred, L"2024-01-04,.", true, L"<Close>=. is not a finite decimal number"},
      {fred, L"2024-01-04,nan", true, L"<Close>=nan is not a finite decimal number"},
      {fred, L"2024-01-04,inf", true, L"<Close>=inf is not a finite decimal number"},
      {fred, L"2024-01-04,1e400", true, L"<Close>=1e400 is not a finite decimal number"},
      {L"<Day>/<Month>,<Close>", L"1/2,1", true, L"Line gives no <Year>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.line));
    Parsed p = ParseOne(c.tmpl, c.line);
    EXPECT_FALSE(p.out.kept);
    EXPECT_EQ(p.out.error, c.error);
    // Kept apart from the comparison below so that a table entry with a blank message could not
    // pass for a reason.
    EXPECT_FALSE(p.message.empty());
    EXPECT_EQ(p.message, c.message);
  }
}

// The end-of-day set numbers volume, original data and parsing error differently; the index set
// reads its value into the close.
TEST(ImportLineParse, OtherTokenSetsFillTheSameRow) {
  // Each set has its own template and line. The index line carries "4,742.83" in quotes, and its
  // thousands comma must not end the number: the close has to come out as 4742.83.
  for (ParseTokenSet set : {ParseTokenSet::EndOfDay, ParseTokenSet::Index}) {
    const wchar_t* tmpl = set == ParseTokenSet::Index ? L"<Code>[,]<YYYY>-<MM>-<DD>,<Index$>"
                                                      : L"<Code>[,]<YYYY>-<MM>-<DD>,<Close>,<Volume>";
    const wchar_t* line = set == ParseTokenSet::Index ? L"SPX,2024-01-02,\"4,742.83\"" : L"BHP,2024-01-02,45.5,1200";
    SParseItems items;
    ParseListView view;
    // No boxes are given to the translation here, and the parse gets a default set of them, so no
    // price is filled in.
    TranslateParserTemplate(tmpl, set, &view, items, nullptr);
    ImportLineParser parser(items, set);
    view.InsertItem(0, L"Item");
    _STradeData row;
    ParseLineOutcome out = parser.Parse(line, LineFault::None, L"", SynthesisBoxes(), false, row, &view, 0);
    ASSERT_TRUE(out.kept);
    EXPECT_EQ(row.close, set == ParseTokenSet::Index ? 4742.83 : 45.5);
    EXPECT_EQ(V(row.volume), set == ParseTokenSet::Index ? 0 : 1200);
    // The original line and the parsing error are the last two columns in both sets, though the
    // sets number these fields differently. Counting from the end works for either.
    int last = int(view.Columns().size()) - 1;
    EXPECT_EQ(view.GetItemText(0, last - 1), line);
    EXPECT_EQ(view.GetItemText(0, last), L"");
    if (set == ParseTokenSet::EndOfDay) {
      // The same row and list line are used again after a good line, so the reason has to replace
      // the empty error cell that the first parse left.
      parser.Parse(L"BHP,2024-01-02,45.5", LineFault::None, L"", SynthesisBoxes(), false, row, &view, 0);
      EXPECT_EQ(view.GetItemText(0, last), L"Line ends before <Volume>");
    }
  }
}

// "%%" in a template's text is one literal per-cent sign, read alike by both readers.
TEST(ImportLineParse, APerCentSignIsWrittenTwiceInATemplate) {
  struct Case {
    const wchar_t* tmpl;
    const wchar_t* line;
    bool kept;
    double close;
  };
  // Two signs stand for one in the line and four for two. The third case leaves the sign out of
  // the line, which refuses it: the sign is literal text that must be there.
  const Case cases[] = {
      {L"<Code>[,]<YYYY>-<MM>-<DD>,<Close>%%,<Volume>", L"BHP,2024-01-02,45.5%,1200", true, 45.5},
      {L"<Code>[,]<YYYY>-<MM>-<DD>,%%<Close>,<Volume>", L"BHP,2024-01-02,%45.5,1200", true, 45.5},
      {L"<Code>[,]<YYYY>-<MM>-<DD>,<Close>%%,<Volume>", L"BHP,2024-01-02,45.5,1200", false, 0},
      {L"<Code>[,]<YYYY>-<MM>-<DD>,<Close>%%%%,<Volume>", L"BHP,2024-01-02,45.5%%,1200", true, 45.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.tmpl) + " / " + u8(c.line));
    // Events left by earlier work are dropped first, so that the text shown when the translation
    // fails belongs to this template.
    Zypevent::ClearZypevent();
    SParseItems items;
    ParseListView view;
    ASSERT_TRUE(TranslateParserTemplate(c.tmpl, ParseTokenSet::EndOfDay, &view, items, nullptr))
        << (Zypevent::PeekZypevent() ? u8(Zypevent::PeekZypevent()->GetMessage(0)) : "");
    ImportLineParser parser(items, ParseTokenSet::EndOfDay);
    // The last argument of the parse selects the reading: true for the compiled fragments, false
    // for CLParser. Both have to agree with the table, not just with each other.
    for (bool compiled : {true, false}) {
      SCOPED_TRACE(compiled ? "compiled" : "CLParser");
      view.InsertItem(0, L"Item");
      _STradeData row;
      ParseLineOutcome out = parser.Parse(c.line, LineFault::None, L"", SynthesisBoxes(), false, row, &view, 0, compiled);
      EXPECT_EQ(out.kept, c.kept);
      if (c.kept) {
        EXPECT_EQ(row.close, c.close);
        EXPECT_EQ(V(row.volume), 1200);
      }
    }
  }
}

TEST(ImportLineParse, CellsOfKeptAndFailedRows) {
  // The cells show values as formatted and not as typed: the year 24 as 2024, the month 01 as 1
  // and the volume 1234.6 as 1235. The price 2.005 shows as 2.00 because the nearest double lies
  // slightly below 2.005.
  Parsed ok = ParseOne(kMetastock, L"bhp 240102 1 2.005 0.5 1.5 1234.6");
  ASSERT_TRUE(ok.out.kept);
  EXPECT_EQ(ok.row.code, L"bhp");
  EXPECT_EQ(ok.cells, (std::vector<std::wstring>{L"bhp", L"2024", L"1", L"2", L"1.00", L"2.00", L"0.50", L"1.50",
                                                 L"1235", L"bhp 240102 1 2.005 0.5 1.5 1234.6", L""}));
  Parsed bad = ParseOne(kMetastock, L"BHP,240102,1,2,0.5");
  // By default a failed line loses the values read before the failure, here the code, date and
  // first three prices. Just the line itself and the reason stay in the list.
  EXPECT_EQ(bad.cells, (std::vector<std::wstring>{L"", L"", L"", L"", L"", L"", L"", L"", L"", L"BHP,240102,1,2,0.5",
                                                  L"Line ends before <Close>"}));
  // The bulk import's list keeps what a failed line gave before the failure, whatever failed it.
  struct Kept {
    const wchar_t* line;
    std::vector<std::wstring> cells;
  } kept[] = {
      {L"BHP,240102,1,2,0.5", {L"BHP", L"2024", L"1", L"2", L"1.00", L"2.00", L"0.50", L"", L"", L"BHP,240102,1,2,0.5",
                               L"Line ends before <Close>"}},
      {L"BHP 240102 1 2 0.5 x 7", {L"BHP", L"2024", L"1", L"2", L"1.00", L"2.00", L"0.50", L"", L"",
                                   L"BHP 240102 1 2 0.5 x 7", L"<Close>=x is not a finite decimal number"}},
      {L"BHP 240102 1 2 3 1.5 7", {L"BHP", L"2024", L"1", L"2", L"1.00", L"2.00", L"3.00", L"1.50", L"7",
                                   L"BHP 240102 1 2 3 1.5 7", L"<Low>=3.00 greater than <Close>=1.50"}},
      {L"BHP 240230 1 2 0.5 1.5 7", {L"BHP", L"2024", L"2", L"30", L"1.00", L"2.00", L"0.50", L"1.50", L"7",
                                     L"BHP 240230 1 2 0.5 1.5 7", L"Date 2024-02-30 is not a calendar date"}},
  };
  for (const Kept& k : kept) {
    Parsed p = ParseOne(kMetastock, k.line, {.keepFailedCells = true});
    EXPECT_TRUE(p.row.failed) << u8(k.line);
    EXPECT_EQ(p.cells, k.cells) << u8(k.line);
    // The same line without the option must leave the code cell blank, which ties the difference
    // to the option and not to the line.
    EXPECT_EQ(ParseOne(kMetastock, k.line).cells[0], L"") << "the single import clears them: " << u8(k.line);
  }
  // Cells round as "%.2f" and "%.0f" do, halves and large values included.
  for (const wchar_t* line : {L"240102 0.125 0.005 2.5", L"240102 2.675 1e20 3.5", L"240102 -0.005 1.005 -0.5"}) {
    Parsed p = ParseOne(L"<YY><MM><DD> <AdjClose> <Ignore> <Volume>", line);
    ASSERT_TRUE(p.out.kept) << u8(line);
    // Year, month and day take cells 0 to 2, so the three numbers start at cell 3. The expected
    // text is formatted from the parsed value itself, so this compares the formatting and not the
    // reading.
    EXPECT_EQ(p.cells[3], plat::wformat(L"%.2f", p.row.adjClose));
    EXPECT_EQ(p.cells[4], plat::wformat(L"%.2f", p.row.ignore));
    EXPECT_EQ(p.cells[5], plat::wformat(L"%.0f", p.row.volume));
  }
  // Without "<Code>" rows carry the given code.
  EXPECT_EQ(ParseOne(L"<YYYY>-<MM>-<DD>,<Close>", L"2024-01-02,7").row.code, L"DSET");
}

// ---- the compiled reading against CLParser ----------------------------------------------------

namespace {

// What one reading of a line produced, in the form that ExpectSame compares.
struct Run {
  ParseLineOutcome out;
  _STradeData row;
  std::vector<std::wstring> cells;
};

// Reads the line once, in the way the compiled argument selects; callers run it twice and compare.
// The list and the row are new on each call, so neither reading can see what the other left. The
// columns are added by hand up to the translated number, so that each cell the parse writes has a
// place. A row is taken as kept before, which lets a missing Open be filled in where the boxes ask
// for it.
Run ParseBoth(const ImportLineParser& parser, std::size_t columns, const std::wstring& line, bool compiled,
              const SynthesisBoxes& boxes) {
  ParseListView view;
  for (std::size_t c = 0; c < columns; ++c) view.InsertColumn(int(c), L"c", 1);
  view.InsertItem(0, L"Item");
  Run r;
  r.out = parser.Parse(line, LineFault::None, L"DSET", boxes, true, r.row, &view, 0, compiled);
  for (std::size_t c = 0; c < columns; ++c) r.cells.push_back(view.GetItemText(0, int(c)));
  return r;
}

// Compares the bits, so 0 and -0 count as different although == calls them equal. Two NaNs count
// as the same whatever their bits, since NaN is unequal even to itself.
bool SameValue(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

// Refused lines are compared in full as well: the values read before the failure and the cells
// must agree, not just the outcome.
void ExpectSame(const Run& a, const Run& b) {
  EXPECT_EQ(a.out.kept, b.out.kept);
  EXPECT_EQ(a.out.error, b.out.error);
  EXPECT_EQ(a.row.code, b.row.code);
  EXPECT_EQ(a.row.failed, b.row.failed);
  EXPECT_TRUE(SameValue(a.row.date, b.row.date));
  for (auto f : {&_STradeData::open, &_STradeData::high, &_STradeData::low, &_STradeData::close,
                 &_STradeData::adjClose, &_STradeData::ignore, &_STradeData::volume})
    EXPECT_TRUE(SameValue(a.row.*f, b.row.*f)) << a.row.*f << " vs " << b.row.*f;
  EXPECT_EQ(a.cells, b.cells);
}

// Starting lines for the random edits. They come from several layouts and each template is given
// all of them, so most pairings test how a line that does not suit the template fails. Headings, a
// blank line, hexadecimal text and nan are among them.
const char* const kCorpus[] = {
    "BHP,240102,45.10,45.80,44.90,45.50,1234567", "BHP 2/1/2024 4510 4580 4490 4550 12345",
    "CBA,20240102,110.5,111.2,109.8,110.9,2000000", "NAB,05-Mar-2024,33.10,33.50,32.90,33.40,4500000",
    "2024-01-02,187.15,188.44,183.89,185.64,184.94,82488700",
    "01/03/2024,\"1,045.20\",\"1,052.75\",\"1,040.10\",\"1,050.00\",\"2,345,678\"",
    "01/03/2024,\"4.25%\",\"4.31%\",\"4.20%\",\"4.28%\"",
    "01/02/2024, \"10.50\", \"10.80\", \"10.40\", \"10.70\"", "02-01-2024,\"2,062.40\"", "2024-01-02,3.95",
    "<ticker>,<date>,<open>,<high>,<low>,<close>,<vol>", "Date,Open,High,Low,Close,Volume", "",
    "BHP,240104,45.9,46.0,45.5,45.8,0x10", "BHP 4/1/2024 4590 4600 4580 4595 nan", "\"BHP X\",240102,1,2,0.5,1,5",
    "2024-01-02,x45.5X100",
};

}  // namespace

TEST(ImportLineParse, CompiledReadingMatchesCLParser) {
  std::vector<std::wstring> templates;
  for (const auto* list : {&ParserDefaultsOHLCv(), &ParserDefaultsWeb()})
    for (const ParserDefault& d : *list) templates.push_back(d.parse);
  templates.push_back(L"[ ]<Code>[, ]<DD>[ ][-]<Mon>[-]<YY>\\ <Open$*100>\"<Close/2>\"^{x");
  // an x the template itself reads before a number: the line is refused as hexadecimal text
  templates.push_back(L"<YYYY>-<MM>-<DD>,x<Close>X<Volume>");
  // The seed is fixed and the raw numbers are reduced with %, not through a library distribution,
  // whose results may differ between implementations. A failure therefore comes back with the same
  // lines.
  std::mt19937 rng(35);
  // Characters that can change how a line is read: separators, quotes, signs, digits, the x of
  // hexadecimal numbers, the e of exponents, and letters of nan, inf and month names.
  const std::wstring alphabet = L",.\"-/ 0123456789%xXeEnNaiI\t+$:jJaAnMr";
  std::size_t lines = 0;
  for (const std::wstring& t : templates) {
    SCOPED_TRACE(u8(t));
    SParseItems items;
    ParseListView cols;
    SynthesisBoxes boxes;
    boxes.SetBits(15);
    TranslateParserTemplate(t.c_str(), ParseTokenSet::Single, &cols, items, &boxes);
    ImportLineParser parser(items, ParseTokenSet::Single);
    // Without compiled fragments for this template, the comparison below would say nothing about
    // the compiled reading.
    EXPECT_TRUE(parser.Compiled());
    for (const char* seed : kCorpus) {
      std::wstring base = plat::from_utf8(seed);
      for (int m = 0; m < 40; ++m) {
        std::wstring line = base;
        // From none to three edits, so about a quarter of the variants are the seed line
        // unchanged.
        int edits = int(rng() % 4);
        for (int k = 0; k < edits; ++k) {
          // The place may be one past the last character. An insertion there appends, while
          // erasing and replacing check for it and do nothing.
          std::size_t at = line.empty() ? 0 : rng() % (line.size() + 1);
          switch (rng() % 3) {
            case 0: line.insert(line.begin() + std::ptrdiff_t(at), alphabet[rng() % alphabet.size()]); break;
            case 1: if (at < line.size()) line.erase(at, 1); break;
            default: if (at < line.size()) line[at] = alphabet[rng() % alphabet.size()]; break;
          }
        }
        SCOPED_TRACE(u8(line));
        ExpectSame(ParseBoth(parser, cols.Columns().size(), line, true, boxes),
                   ParseBoth(parser, cols.Columns().size(), line, false, boxes));
        ++lines;
        // Stops at the first difference, as thousands of further lines could otherwise report the
        // same cause.
        if (HasFailure()) return;
      }
    }
  }
  // Each template compares 17 seeds with 40 variants each, 680 lines, so passing 8000 takes at
  // least 12 templates. The check would notice if the lists of defaults came back short or empty.
  EXPECT_GT(lines, 8000u);
}

// The compiled reader takes a short decimal without a text round trip; every numeral must come
// out bit for bit as from_chars reads it, at the edges of that path (2^53, 10^22, many digits) too.
TEST(ImportLineParse, CompiledNumbersAreReadAsFromChars) {
  std::vector<std::string> numerals = {"0",   "0.1",  "0.3",   "123.456", "9007199254740991", "9007199254740992",
                                       "9007199254740993", "1.7976931348623157", "0.0000000000000000000001",
                                       "0.00000000000000000000001", "1234567890.12345678", "000123.4500", "5.",
                                       ".5", "12345678901234567890123"};
  std::mt19937_64 rng(53);
  for (int i = 0; i < 20000; ++i) {
    // The upper limit goes from 2 to 2 to the power of 60 as i rises, so short and long numbers
    // are both common. A plain 64-bit draw would nearly always give about twenty digits.
    std::string s = std::to_string(rng() % (std::uint64_t(1) << (1 + i % 60)));
    const std::size_t point = rng() % (s.size() + 1);
    // One number in five stays whole. In the others the point may land before the first digit or
    // after the last, which gives forms such as ".5" and "5.".
    if (i % 5) s.insert(point, ".");
    numerals.push_back(s);
  }
  // One fragment reads a plain number and the other the currency form. None of the numerals holds
  // a comma, so both must give the same value.
  const auto fragment = CompiledFragment::Compile(L"[%f]");
  const auto currency = CompiledFragment::Compile(L"[%F]");
  ASSERT_TRUE(fragment && currency);
  for (const std::string& n : numerals) {
    double want = 0;
    std::from_chars(n.data(), n.data() + n.size(), want);
    for (const auto* f : {&*fragment, &*currency}) {
      const std::wstring text = plat::from_utf8(n);
      std::size_t pos = 0;
      // No numeral here is negative, so a result that was not written would show up as -1.
      double got = -1;
      const CompiledFragment::Result r = f->Run(text.c_str(), text.size(), pos, nullptr, &got, nullptr, 0);
      ASSERT_EQ(r.status, CompiledFragment::Status::Done) << n;
      // The bits are compared because a value wrong in the last place would look the same when
      // printed with few digits.
      ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << n << " read " << got << " for " << want;
    }
  }
}

// One parser and row over lines whose codes and numbers shrink from line to line: nothing of a
// longer line is left in the next one's fields.
TEST(ImportLineParse, ShorterLinesKeepNothingOfTheLongerBefore) {
  // One set of items and one parser serve all lines, and the translation is given no list, so the
  // rows are checked without any cells.
  SParseItems items;
  SynthesisBoxes boxes;
  TranslateParserTemplate(kMetastock, ParseTokenSet::Single, nullptr, items, &boxes);
  ImportLineParser parser(items, ParseTokenSet::Single);
  ASSERT_TRUE(parser.Compiled());
  struct Case {
    const wchar_t* line;
    const wchar_t* code;
    double open, volume;
  } const cases[] = {
      {L"ABCDEFGHIJKLMNOPQRSTUVWXYZ,240102,123456.789,123457,123456,123456.5,987654321", L"ABCDEFGHIJKLMNOPQRSTUVWXYZ",
       123456.789, 987654321},
      {L"BHPX,240103,45.10,45.80,44.90,45.50,1234", L"BHPX", 45.10, 1234},
      {L"C,240104,4.5,4.6,4.4,4.5,7", L"C", 4.5, 7},
      {L"\"D E\",240105,1,2,0.5,1,5", L"D E", 1, 5},
  };
  // Declared outside the loop on purpose: a new row for each line would hide characters or values
  // left over from the one before.
  _STradeData row;
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.line));
    ASSERT_TRUE(parser.Parse(c.line, LineFault::None, L"X", boxes, true, row).kept);
    // The views compare length and characters. The codes have 26, 4, 1 and 3 characters, so a tail
    // left from the first would show in the second and third. The last code also loses its quotes
    // but keeps the blank inside.
    EXPECT_EQ(std::wstring_view(row.code), std::wstring_view(c.code));
    EXPECT_EQ(row.open, c.open);
    EXPECT_EQ(row.volume, c.volume);
  }
}

// Fragments one level deep run as a list of steps; wrapped in a further level the same fragment
// runs on the stack of levels, and must read every text alike: position, count, status, value.
TEST(ImportLineParse, SteppedFragmentsReadAsTheStackOfLevels) {
  const wchar_t* const fragments[] = {L"[[,][ ]%f$C]", L"[[ ][,][ ]%F$C]", L"[[,][ ]%2i$C]",  L"[%2i$C]",
                                      L"[[-][/]%i$C]", L"[[ ]%*s[,]$C]",   L"[ab[ ]%f$C]",    L"[[ab]%i$C]",
                                      L"[x[yz]\\\\%f$C[,]$C]",
                                      L"[[ ]$E{<>|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec}$C]",
                                      L"[[,][ ]\"%F\"$C]", L"[[]%i$C]"};
  const wchar_t* const texts[] = {L"",          L",",        L", ",       L",12.5",     L", -12.5",   L",+3",
                                  L",-",        L"1e3",      L",1E+2x",   L",1e",       L",1e-",      L",.5",
                                  L",5.",       L",.",       L",,7",      L"\"4.5\"",   L",\"4.5",     L"\"1,234.50\"",
                                  L"1,23",      L" \t 42",   L"abc 1",    L"AB 2",      L"ab1",       L"a 1",
                                  L"xyz\\3,",   L"xy\\3",     L"-7/",      L"/07",       L"2024-01-02", L"24\r",
                                  L"Mar",       L" mAr 5",   L"Ma",       L"0x1F",      L",inf",      L",NaN",
                                  L"\"BHP X\",1", L"99999999999999999999", L"-2147483649", L",1.7976931348623157e309"};
  int compared = 0;
  for (const wchar_t* f : fragments) {
    const auto stepped = CompiledFragment::Compile(f);
    // The extra pair of brackets adds a level without changing what the fragment accepts, which
    // moves it from the list of steps to the stack of levels.
    const auto stacked = CompiledFragment::Compile(std::wstring(L"[") + f + L"]");
    ASSERT_TRUE(stepped && stacked) << u8(f);
    for (const wchar_t* t : texts) {
      const std::wstring text(t);
      // Both sides start from the same markers, -99 and a question mark. If one reading stores a
      // value and the other does not, the difference shows even when status and count agree. The
      // rest of the string is zero, so it can be compared as text when nothing was written.
      struct Out {
        CompiledFragment::Result r;
        std::size_t pos = 0;
        int integer = -99;
        double value = -99;
        wchar_t string[16] = {L'?'};
      } a, b;
      // Position, number and text are passed for all fragments, whichever of them a fragment
      // fills, so a value stored in the wrong place is noticed too.
      a.r = stepped->Run(text.c_str(), text.size(), a.pos, &a.integer, &a.value, a.string, 16);
      b.r = stacked->Run(text.c_str(), text.size(), b.pos, &b.integer, &b.value, b.string, 16);
      SCOPED_TRACE(u8(f) + " on \"" + u8(text) + "\"");
      EXPECT_EQ(a.r.status, b.r.status);
      EXPECT_EQ(a.r.count, b.r.count);
      EXPECT_EQ(a.r.message, b.r.message);
      EXPECT_EQ(a.pos, b.pos);
      EXPECT_EQ(a.integer, b.integer);
      EXPECT_TRUE(SameValue(a.value, b.value)) << a.value << " vs " << b.value;
      EXPECT_EQ(std::wstring(a.string), std::wstring(b.string));
      ++compared;
    }
  }
  EXPECT_EQ(compared, int(std::size(fragments) * std::size(texts)));
}

// Whole lines of the usual layouts, as the reader hands them from a file with CRLF endings, read
// alike by the compiled fragments and by CLParser: signs, exponents, missing fields and
// separators, impossible dates, quotes.
TEST(ImportLineParse, TrickyLinesReadAsCLParserReadsThem) {
  // The text holds 19 lines, the heading included, and ends with a line break that must not
  // produce a twentieth. It mixes three layouts, so for each template many of the lines are of the
  // wrong kind.
  const std::string file =
      "Date,Open,High,Low,Close,Volume\r\n2024-01-02,+45.10,45.8,-1,45.5,1234567\r\n"
      "2024-01-03,4.51e1,4.58E+1,44.9e0,45.5,1e6\r\n2024-01-04,45.1,,44.9,45.5,100\r\n"
      "2024-02-30,45.1,45.8,44.9,45.5,100\r\n2023-13-01,1,2,0.5,1,5\r\n2024-01-05,45.1,45.8\r\n"
      "2024-01-06 , 45.1 , 45.8 , 44.9 , 45.5 , 100 \r\n\"2024-01-07\",\"45.1\",45.8,44.9,45.5,100\r\n"
      "2024-01-08,1e400,2,1,1.5,7\r\n2024-01-11 45.1,45.8,44.9,45.5,100\r\n2024-01-09,1e,2,1,1.5,7\r\n"
      "2024-01-10,-0,0,-0,0,0\r\n"
      "BHP,240102,45.10,45.80,44.90,45.50,1234567\r\nBHP,240230,1,2,0.5,1,5\r\n\"BHP X\",240102,1,2,0.5,1,5\r\n"
      "01/03/2024,\"1,045.20\",\"1,052.75\",\"1,040.10\",\"1,050.00\",\"2,345,678\"\r\n"
      "01/03/2024,\"1,04.20\",\"-1,052.75\",\"1,040.10,\"1,050.00\",\"2,345,678\"\r\n"
      "13/45/2024,\"1.00\",\"2.00\",\"0.50\",\"1.00\",\"5\"\r\n";
  const wchar_t* const templates[] = {
      L"[ ]<YYYY>[-]<MM>[-]<DD>[,][ ]<Open>[,][ ]<High>[,][ ]<Low>[,][ ]<Close>[,][ ]<Volume> [ ]", kMetastock,
      L"[ ]<MM>[ ][/][ ]<DD>[ ][/][ ]<YYYY>[ ][,][ ]\"<Open$>\"[ ][,][ ]\"<High$>\"[ ][,][ ]\"<Low$>\"[ ][,][ "
      L"]\"<Close$>\"[ ][,][ ]\"<Volume$>[ ]\"[ ]",
      L"<YYYY>-<MM>-<DD>,<Open>,<High>,<Low>,<Close>,<Volume>"};  // literals a line must hold
  int kept = 0, lines = 0;
  for (const wchar_t* t : templates) {
    SCOPED_TRACE(u8(t));
    SParseItems items;
    ParseListView cols;
    // No bits are set, so missing prices stay missing and the rows show what was read from the
    // line itself.
    SynthesisBoxes boxes;
    TranslateParserTemplate(t, ParseTokenSet::Single, &cols, items, &boxes);
    ImportLineParser parser(items, ParseTokenSet::Single);
    ASSERT_TRUE(parser.Compiled());
    ImportLineReader reader;
    // The reader is new for each template and starts again at the first line. Passing the text
    // through it also tests that the carriage returns do not end up in the last field.
    reader.OpenBytes(file);
    std::wstring line;
    LineFault fault;
    while (reader.Next(line, fault)) {
      SCOPED_TRACE(u8(line));
      const auto a = ParseBoth(parser, cols.Columns().size(), line, true, boxes);
      ExpectSame(a, ParseBoth(parser, cols.Columns().size(), line, false, boxes));
      // Counting one side is enough, since ExpectSame has just required the other to agree.
      kept += a.out.kept;
      ++lines;
    }
  }
  // Four templates read 19 lines each, 76 in all. A reader that joined, dropped or added lines
  // would change the number.
  EXPECT_EQ(lines, 4 * 19);
  EXPECT_GT(kept, 3);  // not every line refused
}

// The line plan reads a whole line in one pass; it must keep and refuse exactly the lines the
// field-by-field parse keeps and refuses, with the same row (a refused one's reason included): good
// and damaged lines, quotes, odd characters, lines cut short or running on, codes too long for the
// buffer, faults, and templates whose fragments the plan runs whole.
TEST(ImportLineParse, LinePlanReadsAsTheFieldByFieldParse) {
  // A template is paired with the token set it is translated under, because the set decides how
  // fields are numbered.
  struct Tmpl {
    const wchar_t* text;
    ParseTokenSet set;
  };
  std::vector<Tmpl> templates;
  // The two lists of defaults are read under different token sets, so the plan is tested with both
  // ways of numbering the fields.
  for (const ParserDefault& d : ParserDefaultsOHLCv()) templates.push_back({d.parse, ParseTokenSet::EndOfDay});
  for (const ParserDefault& d : ParserDefaultsWeb()) templates.push_back({d.parse, ParseTokenSet::Single});
  const wchar_t* const more[] = {
      L"[ ]<Code>[, ]<DD>[ ][-]<Mon>[-]<YY>\\ <Open$*100>\"<Close/2>\"",
      L"<YYYY>-<MM>-<DD>,x<Close>X<Volume>",                          // literals a line must hold
      L"<Open>,<High>,<Low>,<Close>,<YYYY><MM><DD>",                  // a late year drops the Open
      L"<YYYY>[[-] ]<MM>[[-] ]<DD>,<Close>,<Volume>",                 // fragments beyond the stepped shape
      L"<Day>/<Month>/<Year>,<Code>,<Close>,<AdjClose>,<Ignore>",      // free-width dates, no code buffer limit
      L"<Close>,<Code>,<YYYY><MM><DD>",
  };
  for (const wchar_t* t : more) templates.push_back({t, ParseTokenSet::Single});

  std::vector<std::wstring> lines;
  for (const char* seed : kCorpus) lines.push_back(plat::from_utf8(seed));
  const std::wstring longCode(200, L'Q');
  // Hand-written lines for the edges of the plan. Codes of 126, 127 and 200 characters lie around
  // the 128 character limit, and some lines stop after one or two fields while another runs on
  // past the volume. Others hold accented letters, full-width digits or a byte order mark, none of
  // which may be taken for plain text by one reading and not by the other.
  for (const std::wstring& l : std::vector<std::wstring>{
           L"S1,20260105,10.00,11.00,9.00,10.50,1000", L"  S1 , 20260105 , 10 , 11 , 9 , 10.5 , 1000  ",
           L"S1\t20260105\t10\t11\t9\t10.5\t1000", L"S1,20260105,10,11,9,10.5", L"S1,20260105", L"S1,2026",
           L"S1,", L"S1", L",20260105,1,2,0.5,1,5", L"\"S 1\",20260105,1,2,0.5,1,5", L"S\"1,20260105,1,2,0.5,1,5",
           longCode + L",20260105,1,2,0.5,1,5", std::wstring(126, L'C') + L",20260105,1,2,0.5,1,5",
           std::wstring(127, L'C') + L",20260105,1,2,0.5,1,5", L"S1,20260105,1,2,0.5,1,5,6,7,8",
           L"S1,20260105,1.5e3,2e3,1e3,1.6e3,5", L"S1,20260105,1,2,0.5,1,1e400", L"S1,20260105,1,2,0.5,1,0x10",
           L"S1,20260105,inf,2,0.5,1,5", L"S1,20260105,\"1\",\"2\",\"0.5\",\"1\",\"5\"", L"S1,20260105,1,0.5,2,1,5",
           L"S1,20260230,1,2,0.5,1,5", L"S1,20261301,1,2,0.5,1,5", L"S1,20260100,1,2,0.5,1,5",
           L"S1,00990105,1,2,0.5,1,5", L"S1,20090105,1,2,0.5,1,5", L"B\u00c9H,20260105,1,2,0.5,1,5",
           L"\u20ac1,20260105,1,2,0.5,1,5", L"S1,\uff12\uff10\uff12\uff16\uff10\uff11\uff10\uff15,1,2,0.5,1,5",
           L"S1,20260105,1,2,0.5,1,\u2400", L"\ufeffS1,20260105,1,2,0.5,1,5", L"S1,20260105,-1,2,-3,1,5",
           L"S1,20260105,+1,+2,+0.5,+1,+5", L"S1,20260105,.5,2.,0.5,1,5", L"05/01/2026,S1,10,11,9",
           L"5/1/26,S1,10,11,9", L"31/12/1999,S1,10,11,9", L"10.5,S1,20260105", L"10.5,,20260105",
           L"2026-01-05,x10.5X100", L"2026-01-05,x10.5x100", L"2026-01-05,X0x1X100", L"2026 01 05,3,4",
           L"2026-0105,3,4", L"202601-05,3,4", L"1,2,0.5,1,20260105", L"1,2,0.5,3,20260105", L"1,2,0.5,1,20080105",
           L"BHP,05-Mar-2024,1,2,0.5,1,5", L"BHP,05 - mar - 24 1 \"2\"", L"BHP,05-<>-24 1 \"2\"",
           L"BHP,05-Xyz-24 1 \"2\"", L"\"1,045.20\",x", L"01/03/2024,\"1,04.20\",\"2,345,678\""})
    lines.push_back(l);
  std::mt19937 rng(127);
  // Like the alphabet of the earlier test, with two characters outside ASCII added.
  const std::wstring alphabet = L",.\"-/ 0123456789%xXeEnNaiI\t+$:jJaAnMr\u00e9\u20ac";
  // The number of seeds is fixed before the loop starts. The loop appends to the same vector, so a
  // test against the current size would go on without end.
  for (std::size_t i = 0, seeds = lines.size(); i < seeds; ++i)
    for (int m = 0; m < 12; ++m) {
      // Edits a copy: the seed stays as it is for its other variants, and the append below may
      // move the vector's storage.
      std::wstring line = lines[i];
      for (int k = int(rng() % 4); k > 0; --k) {
        const std::size_t at = line.empty() ? 0 : rng() % (line.size() + 1);
        switch (rng() % 3) {
          case 0: line.insert(line.begin() + std::ptrdiff_t(at), alphabet[rng() % alphabet.size()]); break;
          case 1: if (at < line.size()) line.erase(at, 1); break;
          default: if (at < line.size()) line[at] = alphabet[rng() % alphabet.size()]; break;
        }
      }
      lines.push_back(line);
    }

  std::size_t planned = 0, kept = 0, compared = 0;
  for (const Tmpl& t : templates) {
    SCOPED_TRACE(u8(t.text));
    SParseItems items;
    SynthesisBoxes enabled;
    ASSERT_TRUE(TranslateParserTemplate(t.text, t.set, nullptr, items, &enabled));
    ImportLineParser parser(items, t.set);
    // Adds 1 for a template with a plan, to be compared with the number of templates after the
    // loop.
    planned += parser.Planned();
    for (const std::wstring& line : lines)
      for (int bits : {0, 15})
        for (bool anyKept : {false, true})
          for (LineFault fault : {LineFault::None, LineFault::HasNul}) {
            // The fault is tried with one setting of boxes and history. Each line is thus compared
            // five times per template: four combinations without a fault and one with it.
            if (fault != LineFault::None && (bits || anyKept)) continue;
            SCOPED_TRACE(u8(line));
            // Starts from the boxes as the translation left them, since a box is disabled where
            // the template reads that field, and then sets the bits for this run.
            SynthesisBoxes boxes = enabled;
            boxes.SetBits(bits);
            ::Run whole, byField;
            whole.out = parser.ParseWhole(line, fault, L"DSET", boxes, anyKept, whole.row);
            byField.out = parser.Parse(line, fault, L"DSET", boxes, anyKept, byField.row);
            // Neither call is given a list, so the cells are empty on both sides and the
            // comparison rests on the outcome and the row.
            ExpectSame(whole, byField);
            kept += whole.out.kept;
            ++compared;
            // Leaves the test at the first difference, since the loops would otherwise repeat it
            // for many lines and settings.
            if (HasFailure()) return;
          }
  }
  EXPECT_EQ(planned, templates.size());  // every template here has a plan
  // Agreement alone could come from refusing nearly everything, so a good number of the lines must
  // also have been kept.
  EXPECT_GT(kept, 1000u);
  // The lines of the usual layouts are read by the plan itself, not handed on.
  struct Usual {
    const wchar_t* tmpl;
    std::vector<const wchar_t*> lines;
  };
  // The default is found by its tag and not by its place in the list, so the order of the defaults
  // may change. If the tag is gone, the check below stops the test before the null pointer is
  // used.
  const wchar_t* stockEasy = nullptr;
  for (const ParserDefault& d : ParserDefaultsOHLCv())
    if (std::wstring(d.tag) == L"StockEasy-TXT") stockEasy = d.parse;
  ASSERT_NE(stockEasy, nullptr);
  const Usual usual[] = {
      {stockEasy,
       {L"S1,20260105,10.00,11.00,9.00,10.50,1000", L" S1, 20260105, 10, 11, 9, 10.5, 1000 ",
        L"S1\t20260105\t10\t11\t9\t10.5\t1000", L"S1 20260105 10 11 9 10.5 1000", L"S1,20260105,1e1,11,9,10.5,1000"}},
      {L"<YYYY>-<MM>-<DD>,<Open>,<High>,<Low>,<Close>,<Volume>", {L"2026-01-05,10,11,9,10.5,1000"}},
      {L"[ ]<DD>[ ][-]<Mon>[ ][-]<YYYY>[,][ ]<Close>", {L"05-Jan-2026,10.5", L"05 -jan-2026, 10.5"}},
      {L"<YYYY>[[-] ]<MM>[[-] ]<DD>,<Close>", {L"2026-01-05,10.5", L"2026 01 05,10.5"}},
  };
  for (const Usual& u : usual) {
    SParseItems items;
    ASSERT_TRUE(TranslateParserTemplate(u.tmpl, ParseTokenSet::EndOfDay, nullptr, items, nullptr));
    ImportLineParser parser(items, ParseTokenSet::EndOfDay);
    // Stronger than the comparison above, where a line that the plan hands on would give the right
    // row as well and so go unnoticed.
    for (const wchar_t* line : u.lines) EXPECT_TRUE(parser.PlanReads(line)) << u8(u.tmpl) << " | " << u8(line);
  }
  // A template with a token the import does not know has none: its lines fail as they always did.
  SParseItems items;
  TranslateParserTemplate(L"<YYYY><MM><DD>,<Bogus>,<Close>", ParseTokenSet::Single, nullptr, items, nullptr);
  ImportLineParser unknown(items, ParseTokenSet::Single);
  EXPECT_FALSE(unknown.Planned());
  _STradeData row;
  // Calling ParseWhole without a plan is allowed. The line is refused and the row marked as
  // failed, as with any other refused line.
  EXPECT_FALSE(unknown.ParseWhole(L"20260105,x,5", LineFault::None, L"D", SynthesisBoxes{}, false, row).kept);
  EXPECT_TRUE(row.failed);
}

TEST(ImportLineParse, FragmentsBeyondTheCompiledShapeStayWithCLParser) {
  // Each template has a different obstacle: a $N, a bar, a bracket left open, a bracket closed
  // without an opening, a %s that reads a text of its own, and brackets in reverse order. Not
  // compiled does not mean refused; such text can still go to CLParser.
  for (const wchar_t* t : {L"<Code>$N<Close>", L"<YYYY>|<Close>", L"[<YYYY>,<Close>", L"<YYYY>],<Close>",
                           L"<YYYY>%s<Close>", L"<YYYY>,0] x[<Close>"}) {
    SParseItems items;
    TranslateParserTemplate(t, ParseTokenSet::Single, nullptr, items, nullptr);
    EXPECT_FALSE(ImportLineParser(items, ParseTokenSet::Single).Compiled()) << u8(t);
  }
}

// Templates travel with stores and exchange files: text around the tokens that asks the scanner
// for other arguments than the field gives is refused at translation, and never scanned.
TEST(ImportLineParse, TemplatesThatDoNotFitTheirFieldsAreRefusedAndNeverScanned) {
  struct Case {
    const wchar_t* tmpl;
    const wchar_t* line;
  };
  // Each line is chosen to suit its template, so that a scanner running the text as written would
  // find something to store. A refusal must therefore come from the template and not from a line
  // that fails to match.
  const Case cases[] = {
      {L"%i<Code>", L"1"},                               // an int through the code buffer's width
      {L"<Code>%615s<Close>", L"ABC x"},                 // a long text into a double
      {L"<YYYY>%s<Close>", L"2001 abc 5"},               // text into a double
      {L"<YYYY>$E{a|b}<Close>", L"2001a5"},              // two arguments where one is given
      {L"$J{x|y}<DD>", L"x12"},                          // a jump takes an argument of its own
      {L"<YYYY>%*c<Close>", L"2001x5"},                  // a width and a character into a double
      {L"<Code>%f<Close>", L"ABC 1.5 2"},                // a double into nothing
      {L"%4s<Code>", L"ABCDEFGHIJ"},                     // a fixed width where a width is given
      {L"<YYYY>%q<Close>", L"2001q5"},                   // an unknown field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.tmpl));
    // The event examined below must come from this translation, so older ones are removed first.
    Zypevent::ClearZypevent();
    SParseItems items;
    ParseListView view;
    EXPECT_FALSE(TranslateParserTemplate(c.tmpl, ParseTokenSet::Single, &view, items, nullptr));
    const Zypevent* e = Zypevent::PeekZypevent();
    ASSERT_NE(e, nullptr);
    // The message is read before the events are cleared, as the pointer refers to the event that
    // clearing removes.
    EXPECT_NE(e->GetMessage(0).find(L"does not fit its fields"), std::wstring::npos) << u8(e->GetMessage(0));
    Zypevent::ClearZypevent();
    // A parser is built over the refused items all the same. A caller that ignores the result of
    // the translation must still get failed rows, from both readings.
    ImportLineParser parser(items, ParseTokenSet::Single);
    EXPECT_FALSE(parser.Compiled());
    for (bool compiled : {true, false}) {
      _STradeData row;
      view.InsertItem(0, L"Item");
      ParseLineOutcome out = parser.Parse(c.line, LineFault::None, L"DSET", SynthesisBoxes{}, false, row, &view, 0,
                                          compiled);
      EXPECT_FALSE(out.kept);
      EXPECT_TRUE(row.failed);
    }
  }
  // what the defaults write around their tokens (escapes, optional blanks, enumerations) fits
  for (const auto* list : {&ParserDefaultsOHLCv(), &ParserDefaultsWeb()})
    for (const ParserDefault& d : *list) {
      SParseItems items;
      // The counterpart of the refusals above: a check that was too strict would shut out the
      // templates the import itself offers.
      EXPECT_TRUE(TranslateParserTemplate(d.parse, ParseTokenSet::Single, nullptr, items, nullptr)) << u8(d.parse);
      Zypevent::ClearZypevent();
    }
}

// Large blocks of rows and list texts given back are kept for the next parse (the system zeroes
// every fresh page), cut to what the next one asks, and bounded.
TEST(ImportRows, LargeBlocksAreKeptForTheNextParse) {
  constexpr std::size_t kMiB = std::size_t(1) << 20;
  // Other tests in the same process may have left blocks behind, and the byte counts below assume
  // an empty pool.
  ImportRows_ReleaseKept();
  char* first = static_cast<char*>(ImportRows_Allocate(5 * kMiB));
  std::memset(first, 1, 5 * kMiB);
  ImportRows_Free(first, 5 * kMiB);
  // Sizes are rounded up to multiples of 2 MiB, so 5 MiB count as 6. The size given when freeing
  // is the one asked for, not the rounded one.
  EXPECT_EQ(ImportRows_KeptBytes(), 6 * kMiB);  // whole huge pages
  char* again = static_cast<char*>(ImportRows_Allocate(3 * kMiB));
  // The same address shows that the kept block was used again. The request for 3 MiB rounds up to
  // 4, so the 6 MiB block is cut, and the 2 MiB left over are not kept, as the count of 0 on the
  // next line shows.
  EXPECT_EQ(again, first);
  EXPECT_EQ(ImportRows_KeptBytes(), 0u);
  std::memset(again, 2, 3 * kMiB);
  ImportRows_Free(again, 3 * kMiB);
  EXPECT_EQ(ImportRows_KeptBytes(), 4 * kMiB);
  // Small blocks are the heap's.
  ImportRows_Free(ImportRows_Allocate(1000), 1000);
  // The count is unchanged after a block of 1000 bytes came and went, so small blocks do not enter
  // the pool.
  EXPECT_EQ(ImportRows_KeptBytes(), 4 * kMiB);
  // At most 32 blocks are kept, the oldest given back first.
  std::vector<void*> many;
  // All 40 blocks are held at once before the first is freed. Freeing each one straight away would
  // hand the same block out again, and the limit would not be reached.
  for (int i = 0; i < 40; ++i) many.push_back(ImportRows_Allocate(2 * kMiB));
  for (void* p : many) ImportRows_Free(p, 2 * kMiB);
  // Of the 40 blocks freed, 32 stay, which makes 64 MiB; the other 8 have left the pool.
  EXPECT_EQ(ImportRows_KeptBytes(), 32 * 2 * kMiB);
  // Empties the pool again, so that the test does not hold on to 64 MiB for the rest of the run.
  ImportRows_ReleaseKept();
  EXPECT_EQ(ImportRows_KeptBytes(), 0u);
}
