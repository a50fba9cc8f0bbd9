// The trade token set: its translation and the line parse over a broker's export.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/import/tradeparse.h"
#include "halvex/event.h"
#include "platform/oledate.h"

namespace {

std::wstring Default() { return ParserDefaultTransactions().parse; }

double Ole(int y, int m, int d) {
  double out = 0;
  plat::ole_from_parts(y, m, d, 0, 0, 0, out);
  return out;
}

struct Parsed {
  ParseListView view;
  TradeRecordList<STransData> records;
};

Parsed ParseBytes(const std::wstring& templ, const std::string& bytes, bool dividend = false) {
  Parsed p;
  SParseItems items;
  TranslateTradeTemplate(templ.c_str(), &p.view, items, dividend);
  Zypevent::ClearZypevent();
  ImportLineReader reader;
  reader.OpenBytes(bytes);
  ParseTradeLines(reader, items, &p.view, dividend ? L"Item" : L"", p.records);
  return p;
}

// The cells of a row, as the list shows them.
std::vector<std::wstring> Row(const ParseListView& v, int r) {
  std::vector<std::wstring> out;
  for (int c = 0; c < int(v.Columns().size()); ++c) out.push_back(v.GetItemText(r, c));
  return out;
}

}  // namespace

TEST(TradeTemplate, DefaultTranslatesIntoItsStepsAndColumns) {
  ParseListView view;
  SParseItems items;
  ASSERT_TRUE(TranslateTradeTemplate(Default().c_str(), &view, items));
  struct Want {
    std::int32_t kind;
    const wchar_t* fragment;
    const wchar_t* title;
    int width;
  };
  const Want want[] = {
      {TK_CODE, L"[[ ]%*s[,]$C]", L"Code", 50},
      {TK_COMPANY, L"[[ ][,][ ]%*s[,]$C]", L"Company", 80},
      {TK_DAY, L"[[ ][,][ ]%2i$C]", L"Day", 40},
      {TK_MONTH, L"[/%2i$C]", L"Month", 60},
      {TK_YEAR, L"[/%4i$C]", L"Year", 45},
      {TK_BOS, L"[[ ][,][ ]%*s[,]$C]", L"BoS", 40},
      {TK_QUANTITY, L"[[ ][,][ ]%f$C]", L"Quantity", 80},
      {TK_UNITPRICE, L"[[ ][,][ ]%F$C]", L"UnitPrice", 80},
      {TK_TRADEVALUE, L"[[ ][,][ ]%F$C]", L"TradeValue", 95},
      {TK_BROKERAGE, L"[[ ][,][ ]%F$C]", L"Brokerage", 85},
      {TK_GST, L"[[ ][,][ ]%F$C]", L"GST", 45},
      {TK_CONTRACTNO, L"[[ ][,][ ]%*s[,]$C]", L"ContractNo", 80},
      {TK_TOTALVALUE, L"[[ ][,][ ]%F$C]", L"TotalValue", 95},
      {TK_ORIGINAL, L"[", L"Original Data", 2000},
  };
  ASSERT_EQ(items.size(), std::size(want));
  ASSERT_EQ(view.Columns().size(), std::size(want));
  EXPECT_TRUE(view.HasGridLines());
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].kind, want[i].kind);
    EXPECT_EQ(items[i].fragment, want[i].fragment);
    EXPECT_EQ(items[i].multiplier, 0);
    EXPECT_EQ(items[i].column, int(i));
    EXPECT_EQ(view.Columns()[i].title, want[i].title);
    EXPECT_EQ(view.Columns()[i].width, want[i].width);
  }
  // the dividend import's widths
  ParseListView divn;
  SParseItems again;
  TranslateTradeTemplate(Default().c_str(), &divn, again, true);
  std::vector<int> widths;
  for (const ParseListColumn& c : divn.Columns()) widths.push_back(c.width);
  EXPECT_EQ(widths, (std::vector<int>{40, 40, 35, 45, 40, 40, 60, 45, 45, 45, 45, 40, 45, 200}));
}

TEST(TradeTemplate, ScalesOtherTokensAndTheUnknownToken) {
  ParseListView view;
  SParseItems items;
  TranslateTradeTemplate(L"<Day>-<Mon>-<YY> <Quantity/100> <UnitPrice$*100> <Bogus> <TotalValue*4>", &view, items);
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items[1].fragment, L"[-$E{<>|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec}$C]");
  EXPECT_EQ(items[2].fragment, L"[-%2i$C]");
  EXPECT_EQ(items[3].multiplier, 100);        // "/" multiplies
  EXPECT_EQ(items[4].multiplier, 1.0 / 100);  // "*" divides
  EXPECT_EQ(items[4].fragment, L"[ %F$C]");
  EXPECT_EQ(items[5].kind, TK_NONE);
  EXPECT_EQ(items[5].column, -1);
  EXPECT_EQ(items[5].fragment, L"[ ");
  // the rest of the unknown token is text of the next step
  EXPECT_EQ(items[6].fragment, L"[Bogus> %f$C]");
  EXPECT_EQ(items[6].multiplier, 0.25);
  EXPECT_EQ(view.Columns().size(), 7u);  // no column for the unknown token
}

// A broker's export: a heading, a company quoted with blanks, grouped dollar amounts, two-digit
// years either side of the window, a line cut short, a 600-character line in the middle, a date
// that is no calendar day, CRLF endings and a final line break.
TEST(TradeLines, BrokerFileGivesExactlyItsCompleteLines) {
  const std::string longCompany(560, 'W');
  const std::string file =
      "Code,Company,Date,Type,Quantity,Unit Price ($),Trade Value ($),Brokerage ($),GST ($),Contract Note,Total "
      "Value ($)\r\n"
      "BHP,\"BHP GROUP LIMITED\",03/07/2023,B,100,45.10,\"4,510.00\",19.95,1.81,C123,\"4,531.76\"\r\n"
      "CBA,COMMONWEALTH,15/01/69,S,50,100.00,5000.00,29.95,2.72,C124,4970.05\r\n"
      "NAB,NATIONAL,01/02/2023,B,10\r\n"
      "WES,\"" + longCompany + "\",28/02/70,B,7,50.00,350.00,10.00,1.00,C125,361.00\r\n"
      "TLS,TELSTRA,31/04/2023,B,1000,4.00,4000.00,19.95,1.81,C126,4021.76\r\n"
      "ANZ,\"ANZ GROUP\",02/01/2024,S,20,25.00,500.00,10.00,0.91,C127,489.09\r\n";
  ASSERT_GT(file.find(longCompany) + longCompany.size(), 600u);
  for (bool dividend : {false, true}) {
    SCOPED_TRACE(dividend);
    Parsed p = ParseBytes(Default(), file, dividend);
    ASSERT_EQ(p.view.GetItemCount(), 7);
    ASSERT_EQ(p.records.size(), 4u);
    const STransData& a = p.records[0];
    EXPECT_EQ(a.code, L"BHP");
    EXPECT_EQ(a.company, L"BHP GROUP LIMITED");
    EXPECT_EQ(a.date, Ole(2023, 7, 3));
    EXPECT_EQ(a.bos, L'B');
    EXPECT_EQ(a.quantity, 100);
    EXPECT_DOUBLE_EQ(a.unitPrice, 45.10);
    EXPECT_EQ(a.tradeValue, 4510);
    EXPECT_DOUBLE_EQ(a.brokerage, 19.95);
    EXPECT_DOUBLE_EQ(a.gst, 1.81);
    EXPECT_EQ(a.contractNo, L"C123");
    EXPECT_DOUBLE_EQ(a.totalValue, 4531.76);
    EXPECT_EQ(p.records[1].date, Ole(2069, 1, 15));
    EXPECT_EQ(p.records[1].bos, L'S');
    EXPECT_EQ(p.records[2].company, std::wstring(longCompany.begin(), longCompany.end()));
    EXPECT_EQ(p.records[2].date, Ole(1970, 2, 28));
    EXPECT_EQ(p.records[3].contractNo, L"C127");
    EXPECT_EQ(p.records[3].date, Ole(2024, 1, 2));

    const std::size_t original = p.view.Columns().size() - 1;
    EXPECT_EQ(Row(p.view, 1), (std::vector<std::wstring>{L"BHP", L"BHP GROUP LIMITED", L"3", L"7", L"2023", L"B",
                                                           L"100", L"45.10", L"4510.00", L"19.95", L"1.81", L"C123",
                                                           L"4531.76",
                                                           L"BHP,\"BHP GROUP LIMITED\",03/07/2023,B,100,45.10,"
                                                           L"\"4,510.00\",19.95,1.81,C123,\"4,531.76\""}));
    EXPECT_EQ(p.view.GetItemText(2, 4), L"2069");
    // heading, short line and 31 April: the line alone
    for (int r : {0, 3, 5}) {
      SCOPED_TRACE(r);
      std::vector<std::wstring> row = Row(p.view, r);
      EXPECT_FALSE(row[original].empty());
      row[original].clear();
      EXPECT_EQ(row, std::vector<std::wstring>(row.size()));
    }
    EXPECT_EQ(p.view.GetItemText(3, int(original)), L"NAB,NATIONAL,01/02/2023,B,10");
  }
}

TEST(TradeLines, TwoDigitYearsAndScales) {
  struct Case {
    const char* year;
    int want;
  } cases[] = {{"69", 2069}, {"70", 1970}, {"99", 1999}, {"00", 2000}, {"2023", 2023}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    Parsed p = ParseBytes(L"<Code>[,]<DD>/<MM>/<Year>[,]<ContractNo>", std::string("X,01/03/") + c.year + ",N1\n");
    ASSERT_EQ(p.view.GetItemCount(), 1);
    EXPECT_EQ(p.view.GetItemText(0, 3), std::to_wstring(c.want));
    if (c.want >= 1900) {
      ASSERT_EQ(p.records.size(), 1u);
      EXPECT_EQ(p.records[0].date, Ole(c.want, 3, 1));
    }
  }
  Parsed p = ParseBytes(L"<Code>[,]<DD>/<MM>/<YYYY>[,]<Quantity/100>[,]<UnitPrice$*100>[,]<ContractNo>",
                        "ABC,01/02/2023,5,\"4,510\",C1\n");
  ASSERT_EQ(p.records.size(), 1u);
  EXPECT_EQ(p.records[0].quantity, 500);
  EXPECT_DOUBLE_EQ(p.records[0].unitPrice, 45.10);
  EXPECT_EQ(p.view.GetItemText(0, 4), L"500");
  EXPECT_EQ(p.view.GetItemText(0, 5), L"45.10");
  // fields the template does not name stay missing
  EXPECT_EQ(p.records[0].gst, kTradeMissing);
}

TEST(TradeLines, AnUnknownTokenFailsEveryLine) {
  const std::string lines = "ABC,x,01/02/2023,C1\nDEF,y,02/02/2023,C2\n";
  Parsed good = ParseBytes(L"<Code>[,]<Company>[,]<DD>/<MM>/<YYYY>[,]<ContractNo>", lines);
  EXPECT_EQ(good.records.size(), 2u);
  Parsed p = ParseBytes(L"<Code>[,]<Bogus>[,]<DD>/<MM>/<YYYY>[,]<ContractNo>", lines);
  EXPECT_EQ(p.view.GetItemCount(), 2);
  EXPECT_TRUE(p.records.empty());
  EXPECT_EQ(p.view.GetItemText(0, 0), L"");
  EXPECT_EQ(p.view.GetItemText(1, 5), L"DEF,y,02/02/2023,C2");
}

TEST(TradeLines, CompiledAndInterpretedReadingsAgree) {
  const std::wstring lines[] = {
      L"BHP,\"BHP GROUP\",03/07/2023,B,100,45.10,\"4,510.00\",19.95,1.81,C123,\"4,531.76\"",
      L"BHP,BHP,03/07/2023,B,100,$45.10,4510.00,19.95,1.81,C123,4531.76",
      L" CBA , CBA , 15/01/69 , S , 50 , 100 , 5000 , 29.95 , 2.72 , C124 , 4970.05 ",
      L"NAB,NATIONAL,01/02/2023,B,10",
      L"X,Y,1/2/2023,B,0x10,1,1,1,1,C,1",
      L"X,Y,1/2/2023,B,1e400,1,1,1,1,C,1",
      L"",
  };
  SParseItems items;
  TranslateTradeTemplate(Default().c_str(), nullptr, items);
  TradeLineParser parser(items);
  ASSERT_TRUE(parser.Compiled());
  for (const std::wstring& l : lines) {
    SCOPED_TRACE(std::string(l.begin(), l.end()));
    STransData a, b;
    ParseListView va, vb;
    va.InsertItem(0, L"");
    vb.InsertItem(0, L"");
    const bool ka = parser.Parse(l, LineFault::None, a, &va, 0, true);
    const bool kb = parser.Parse(l, LineFault::None, b, &vb, 0, false);
    EXPECT_EQ(ka, kb);
    EXPECT_EQ(a.date, b.date);
    EXPECT_EQ(a.quantity, b.quantity);
    EXPECT_EQ(a.totalValue, b.totalValue);
    EXPECT_EQ(a.company, b.company);
    for (int c = 0; c < 14; ++c) EXPECT_EQ(va.GetItemText(0, c), vb.GetItemText(0, c)) << c;
  }
}

// Files past the point where the list and the records are sized from the first lines, in every
// line ending, with the first lines shorter or longer than the rest: each line is one row, and
// each row and record is what the parser makes of that line alone.
TEST(TradeLines, LongFilesGiveEachLineAsParsedAlone) {
  const std::string shapes[] = {
      "BHP,\"BHP GROUP LIMITED\",03/07/2023,B,100,45.10,\"4,510.00\",19.95,1.81,C%d,\"4,531.76\"",
      "C%d,Q,01/02/2023,S,5,1.5,7.5,0,0,N1,7.5",
      "X%d,\"A \"\"Q\"\" CO\",01/02/2023,B,1,1,1,1,1,N2,1",  // quotes inside quotes
      "",                                                   // a blank line
      "E%d,,01/02/2023,S,5,1.5,7.5,0,0,N1,7.5",              // an empty company
      "W%d,\"" + std::string(300, 'W') + "\",28/02/70,B,7,50.00,350.00,10.00,1.00,C,361.00",
  };
  struct Case {
    const char* name;
    const char* eol;
    bool shortFirst;  // short lines before the sizing point, long ones after
    bool lastEnds;    // the last line has its ending
  } cases[] = {{"CRLF", "\r\n", true, true},  {"LF", "\n", false, true}, {"CR", "\r", true, false},
               {"LF, last line open", "\n", true, false}, {"CRLF, last line open", "\r\n", false, false}};
  SParseItems items;
  TranslateTradeTemplate(Default().c_str(), nullptr, items);
  TradeLineParser parser(items);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::wstring> lines;
    std::string file;
    const int n = 200;
    for (int i = 0; i < n; ++i) {
      const bool early = i < 70;
      const std::string& shape = early == c.shortFirst ? shapes[1 + i % 4] : shapes[i % 3 == 0 ? 5 : i % 3 == 1 ? 0 : 1];
      char buf[512];
      std::snprintf(buf, sizeof buf, shape.c_str(), i);
      lines.emplace_back(buf, buf + std::strlen(buf));
      file += buf;
      if (i + 1 < n || c.lastEnds) file += c.eol;
    }
    Parsed p = ParseBytes(Default(), file);
    ASSERT_EQ(p.view.GetItemCount(), n);
    std::size_t k = 0;
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      STransData want;
      ParseListView alone;
      SParseItems columns;
      TranslateTradeTemplate(Default().c_str(), &alone, columns);
      alone.InsertItem(0, L"");
      if (parser.Parse(lines[std::size_t(i)], LineFault::None, want, &alone, 0)) {
        ASSERT_LT(k, p.records.size());
        const STransData& got = p.records[k++];
        EXPECT_EQ(got.code, want.code);
        EXPECT_EQ(got.company, want.company);
        EXPECT_EQ(got.contractNo, want.contractNo);
        EXPECT_EQ(got.date, want.date);
        EXPECT_EQ(got.totalValue, want.totalValue);
        EXPECT_EQ(got.quantity, want.quantity);
      }
      EXPECT_EQ(Row(p.view, i), Row(alone, 0));
    }
    EXPECT_EQ(k, p.records.size());
    EXPECT_GT(k, std::size_t(n / 5));
  }
}

// A record's text across the length it holds inside the record: each length assigned over every
// other (the room kept or grown), copied, moved and moved into, keeps its characters.
TEST(TradeLines, RecordTextsOfEveryLengthAcrossCopiesAndMoves) {
  std::vector<std::wstring> texts;
  for (std::size_t n : {0, 1, 6, 7, 8, 23, 24, 100, 1023})
    texts.push_back(std::wstring(n ? n - 1 : 0, L'a') + std::wstring(n ? 1 : 0, L'\u00E9'));
  for (const std::wstring& a : texts)
    for (const std::wstring& b : texts) {
      SCOPED_TRACE(std::to_string(a.size()) + " then " + std::to_string(b.size()));
      TradeText<7> t;
      t = a;
      EXPECT_EQ(t.str(), a);
      t = b;
      EXPECT_EQ(t.str(), b);
      EXPECT_EQ(std::wcslen(t.c_str()), b.size());
      TradeText<7> copy(t), assigned;
      assigned = a;
      assigned = copy;
      TradeText<7>& self = t;
      t = self;  // onto itself
      TradeText<7> moved(std::move(copy));
      EXPECT_TRUE(copy.empty());
      copy = a;  // a moved-from text takes a new one
      TradeText<7> into;
      into = b;
      into = std::move(moved);
      for (const TradeText<7>* x : {&t, &assigned, &into}) EXPECT_EQ(x->view(), b);
      EXPECT_EQ(copy.view(), a);
      EXPECT_TRUE(moved.empty());
      t.clear();
      EXPECT_TRUE(t.empty());
      EXPECT_EQ(t.c_str()[0], L'\0');
    }
}

namespace {

// What differs between two records, empty when nothing; numbers compared bit for bit.
std::string Differs(const STransData& a, const STransData& b) {
  std::string out;
  if (a.code != b.code) out += " code";
  if (a.company != b.company) out += " company";
  if (a.contractNo != b.contractNo) out += " contractNo";
  if (a.bos != b.bos) out += " bos";
  const double STransData::*numbers[] = {&STransData::date, &STransData::brokerage, &STransData::totalValue,
                                         &STransData::tradeValue, &STransData::unitPrice, &STransData::quantity,
                                         &STransData::gst};
  for (auto m : numbers)
    if (std::memcmp(&(a.*m), &(b.*m), sizeof(double)) != 0) out += " number";
  return out;
}

}  // namespace

// The records' store across many records and several blocks of its texts: texts empty, of a byte a
// character, of wider characters and long; numbers missing or signed zero. Each record reads back
// as pushed, in the list, its copy and the list it moved into, and after a clear that keeps the
// storage for records pushed anew.
TEST(TradeRecords, StoreGivesBackEveryRecordAsPushed) {
  const std::wstring texts[] = {L"",
                                L"BHP",
                                L"\u00FF\u00E9t\u00E9",  // the widest a byte holds
                                L"\u0100",                // the narrowest it does not
                                L"\u682A\u5F0F\u4F1A\u793E",
                                L"\U0001F600x",
                                std::wstring(1023, L'W'),
                                std::wstring(200, L'a') + L'\u0101',
                                L"x\U0010FFFF"};
  const std::size_t kinds = std::size(texts);
  auto make = [&](int i) {
    SDivnsData r;
    r.code = texts[std::size_t(i) % kinds];
    r.company = texts[std::size_t(i / 3) % kinds];
    r.contractNo = L"N" + std::to_wstring(i) + texts[std::size_t(i / 11) % kinds];
    if (i % 97 == 0) r.company = std::wstring(6000, L'\u4E2D');  // a piece larger than a block's quarter
    r.date = i % 13 ? 40000.0 + i : 0;
    r.bos = i % 3 == 0 ? L'B' : i % 3 == 1 ? L'\u00DF' : L'\u58F2';
    r.brokerage = i % 5 ? 19.95 + i : kTradeMissing;
    r.totalValue = i % 7 ? -0.0 : 1e300;
    r.tradeValue = 0.1 * i;
    r.unitPrice = -1.5 * i;
    r.quantity = i % 2 ? double(i) : kTradeMissing;
    r.gst = 1.0 / (i + 1);
    return r;
  };
  auto check = [&](const TradeRecordList<SDivnsData>& list, int n, int from) {
    ASSERT_EQ(list.size(), std::size_t(n));
    SDivnsData got;
    for (int i = 0; i < n; ++i) {
      list.Get(std::size_t(i), got);  // the same record's room used again
      ASSERT_EQ(Differs(got, make(from + i)), "") << "record " << i;
    }
    ASSERT_EQ(Differs(list[std::size_t(n / 2)], make(from + n / 2)), "");
  };
  const int n = 3000;
  TradeRecordList<SDivnsData> list;
  list.reserve(n / 2);  // grown past its reserve too
  for (int i = 0; i < n; ++i) list.push_back(make(i));
  check(list, n, 0);
  TradeRecordList<SDivnsData> copy(list);
  check(copy, n, 0);
  TradeRecordList<SDivnsData> moved(std::move(copy));
  check(moved, n, 0);
  copy = moved;
  check(copy, n, 0);
  list.clear();
  EXPECT_TRUE(list.empty());
  for (int i = 0; i < 500; ++i) list.push_back(make(i + 7));
  check(list, 500, 7);
  check(moved, n, 0);
  copy = TradeRecordList<SDivnsData>();
  EXPECT_TRUE(copy.empty());
  copy.push_back(make(1));  // a list moved into takes records again
  check(copy, 1, 1);
}

// The list keeps a kept record's row as its line alone and makes its cells again when they are
// read: every row reads as the line's row made whole, in any order of reading, in copies, after a
// cell of it changes and after a row goes in before it.
TEST(TradeLines, RowsKeptAsTheirLineReadAsTheParseWroteThem) {
  static const char kNulLine[] = "NUL,\"A\0B\",03/07/2023,S,10,2.00,20.00,1.00,0.10,C11,18.90";
  const std::string lines[] = {
      "BHP,\"BHP GROUP LIMITED\",03/07/2023,B,100,45.10,\"4,510.00\",19.95,1.81,C123,\"4,531.76\"",
      "CBA,COMMONWEALTH,15/01/69,S,50,100.00,5000.00,29.95,2.72,C124,4970.05",
      "NAB,NATIONAL,01/02/2023,B,10",  // cut short: no record
      "\xC3\xA9T\xC3\xA9,\"SOCI\xC3\x89T\xC3\x89 \xE4\xB8\xAD\",03/07/2023,Buy,10,2.00,20.00,1.00,0.10,C\xF0\x9F\x98\x80,21.10",
      "SUR,\"A\xED\xA0\x80Z\",03/07/2023,S,10,2.00,20.00,1.00,0.10,C9,18.90",  // an encoded surrogate
      "SYM,\"\xE2\x90\x80 \xEF\xBF\xBD\",03/07/2023,S,10,2.00,20.00,1.00,0.10,C10,18.90",  // U+2400 and U+FFFD themselves
      std::string(kNulLine, sizeof kNulLine - 1),  // a NUL: the line fails
      "TLS,TELSTRA,31/04/2023,B,1000,4.00,4000.00,19.95,1.81,C126,4021.76",  // no such day
      "ANZ,\"ANZ GROUP\",02/01/2024,S,20,25.00,500.00,10.00,0.91,C127,489.09",
      "WBC,WESTPAC,02/01/2024,S,20,25.00,500.00,10.00,0.91,C128,489.09",
  };
  std::string file = "\xEF\xBB\xBF";
  for (const std::string& l : lines) file += l + "\r\n";
  for (bool dividend : {false, true}) {
    SCOPED_TRACE(dividend);
    Parsed p = ParseBytes(Default(), file, dividend);
    // each line parsed alone into a row of its own
    SParseItems items;
    TranslateTradeTemplate(Default().c_str(), nullptr, items);
    TradeLineParser parser(items);
    std::vector<std::vector<std::wstring>> want;
    ImportLineReader reader;
    reader.OpenBytes(file);
    std::wstring line;
    LineFault fault = LineFault::None;
    while (reader.Next(line, fault)) {
      ParseListView alone;
      SParseItems columns;
      TranslateTradeTemplate(Default().c_str(), &alone, columns, dividend);
      alone.InsertItem(0, dividend ? L"Item" : L"");
      STransData rec;
      parser.Parse(line, fault, rec, &alone, 0);
      want.push_back(Row(alone, 0));
    }
    const int n = int(std::size(lines));
    ASSERT_EQ(int(want.size()), n);
    ASSERT_EQ(p.view.GetItemCount(), n);
    EXPECT_EQ(p.records.size(), 7u);
    EXPECT_EQ(want[3][1], L"SOCI\u00C9T\u00C9 \u4E2D");
    for (int i = n - 1; i >= 0; --i) EXPECT_EQ(Row(p.view, i), want[std::size_t(i)]) << "row " << i;
    // column after column: each read makes another row than the one before
    const int columns = int(p.view.Columns().size());
    for (int c = 0; c < columns; ++c)
      for (int i = 0; i < n; ++i) ASSERT_EQ(p.view.GetItemText(i, c), want[std::size_t(i)][std::size_t(c)]) << i;
    EXPECT_EQ(p.view.GetItemText(0, columns), L"");  // past the last column
    ParseListView copy(p.view);
    ParseListView moved(std::move(copy));
    for (int i = 0; i < n; ++i) EXPECT_EQ(Row(moved, i), want[std::size_t(i)]) << "copied row " << i;
    // a cell changed in a row kept as its line: the others stay
    p.view.SetItemText(8, 1, L"CHANGED");
    want[8][1] = L"CHANGED";
    p.view.ClearText(9, 4);
    want[9][4] = L"";
    EXPECT_EQ(Row(p.view, 8), want[8]);
    EXPECT_EQ(Row(p.view, 9), want[9]);
    // a row read, then a row put before it: the same index is now the row before
    EXPECT_EQ(Row(p.view, 1), want[1]);
    p.view.InsertItem(0, L"new");
    EXPECT_EQ(p.view.GetItemText(1, 0), want[0][0]);
    EXPECT_EQ(Row(p.view, 1), want[0]);
    EXPECT_EQ(Row(p.view, 2), want[1]);
    EXPECT_EQ(Row(moved, 8)[1], L"ANZ GROUP");  // the copy kept its own
  }
  // which lines read back from the list's text as they were
  const std::pair<std::wstring, bool> back[] = {
      {L"abc", true},
      {std::wstring(L"a\0b", 3), false},
      {std::wstring(1, wchar_t(0xD7FF)), true},
      {std::wstring(1, wchar_t(0xD800)), false},
      {std::wstring(1, wchar_t(0xDFFF)), false},
      {std::wstring(1, wchar_t(0xE000)), true},
      {L"\u2400\uFFFD", true},
      {std::wstring(1, wchar_t(0x10FFFF)), true},
      {std::wstring(1, wchar_t(0x110000)), false},
      {L"", true},
  };
  for (const auto& [text, reads] : back) EXPECT_EQ(TradeRowCells::LineReadsBack(text), reads) << text.size();
}
