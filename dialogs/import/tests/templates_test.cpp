/*
 * Checks that import templates turn into the right parse entries, that folders of templates
 * survive repeated declaration, and that the list view and the text arena keep every cell intact.
 * A template's text goes through TranslateParserTemplate with a token set; the resulting entries
 * are rendered as strings and compared with golden lists, and the same call can also fill a view's
 * columns and the synthesis boxes. The folder tests declare the defaults into a QevmsgField, edit
 * or delete entries, declare again and read back tags and Parse texts. The view and arena tests
 * work by overwriting, growing, copying and moving, then reading everything back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/import/parsertemplates.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace {

// One entry as "kind column multiplier fragment".
std::vector<std::string> Render(const SParseItems& items) {
  std::vector<std::string> out;
  // Printing the multiplier with %g keeps the golden strings short: 0.01 stays "0.01" and an entry
  // without a factor ends up as a plain 0.
  for (const SParseItem& it : items)
    out.push_back(plat::format("%d %d %g %ls", int(it.kind), int(it.column), it.multiplier, it.fragment.c_str()));
  return out;
}

// Leaving view and boxes null checks the entries alone. A failed translation is recorded, but the
// entries are still rendered, so the caller's comparison also shows how far it got.
std::vector<std::string> Translate(const std::wstring& text, ParseTokenSet set, ParseListView* view = nullptr,
                                   SynthesisBoxes* boxes = nullptr) {
  SParseItems items;
  EXPECT_TRUE(TranslateParserTemplate(text.c_str(), set, view, items, boxes));
  return Render(items);
}

// The OHLCv list is searched before the web list, so a tag present in both gives the OHLCv text.
// An unknown tag fails the test and yields an empty template instead of stopping the run.
std::wstring DefaultText(const wchar_t* tag) {
  for (const auto* list : {&ParserDefaultsOHLCv(), &ParserDefaultsWeb()})
    for (const ParserDefault& d : *list)
      if (std::wstring(d.tag) == tag) return d.parse;
  ADD_FAILURE() << "no default " << plat::to_utf8(tag);
  return {};
}

// The tail of the fragment expected for "<Mon>". The opening bracket is left out so that a case
// can put its own separators first, as Commsec-CSV does with "[[ ][-]".
const char* const kMon = "$E{<>|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec}$C]";

}  // namespace

// Every default template through the single data-set token set.
TEST(TemplateTranslation, DefaultsInTheSingleSet) {
  // The outer "[" opens the fragment and is closed by the "$C]" after the number format; between
  // them stand the template's literal separators, here a comma and then a space.
  const std::string sep = "[[,][ ]";
  struct Case {
    const wchar_t* tag;
    // One string per entry, in template order, with columns counted from 0. The last two entries,
    // 12 and 13 in this set, hold the text after the final token and have no "$C]". A multiplier
    // is what the value gets divided by: "/100" gives 100, "*100" gives 0.01, and 0 means the
    // token named no factor.
    std::vector<std::string> golden;
  } cases[] = {
      {L"Gold Council-CSV",
       {"1 0 0 [[ ][,][,][,][,][ ]%i$C]", "2 1 0 [[-][/]%i$C]", "3 2 0 [[-][/]%i$C]", "8 3 0 [[ ][,][ ]%F$C]",
        "12 4 0 [", "13 5 0 ["}},
      {L"Metastock-TXT",
       {"4 0 0 [[ ]%*s[,]$C]", "3 1 0 [[,][ ]%2i$C]", "2 2 0 [%2i$C]", "1 3 0 [%2i$C]", "5 4 0 " + sep + "%f$C]",
        "6 5 0 " + sep + "%f$C]", "7 6 0 " + sep + "%f$C]", "8 7 0 " + sep + "%f$C]", "11 8 0 " + sep + "%f$C]",
        "12 9 0 [ [ ]", "13 10 0 [ [ ]"}},
      {L"EzyChart-TXT",
       {"4 0 0 [[ ]%*s[,]$C]", "3 1 0 [[,][ ]%2i$C]", "2 2 0 [%2i$C]", "1 3 0 [%2i$C]", "5 4 0.01 " + sep + "%f$C]",
        "6 5 0.01 " + sep + "%f$C]", "7 6 0.01 " + sep + "%f$C]", "8 7 0.01 " + sep + "%f$C]",
        "11 8 0 " + sep + "%f$C]", "12 9 0 [ [ ]", "13 10 0 [ [ ]"}},
      {L"InsightTrader-TXT",
       {"4 0 0 [[ ]%*s[,]$C]", "1 1 0 [ %i$C]", "2 2 0 [/%i$C]", "3 3 0 [/%i$C]", "5 4 0.01 [ %f$C]",
        "6 5 0.01 [ %f$C]", "7 6 0.01 [ %f$C]", "8 7 0.01 [ %f$C]", "11 8 100 [ %f$C]", "12 9 0 [ [ ]",
        "13 10 0 [ [ ]"}},
      {L"StockEasy-TXT",
       {"4 0 0 [[ ]%*s[,]$C]", "3 1 0 [[,][ ]%4i$C]", "2 2 0 [%2i$C]", "1 3 0 [%2i$C]", "5 4 0 " + sep + "%f$C]",
        "6 5 0 " + sep + "%f$C]", "7 6 0 " + sep + "%f$C]", "8 7 0 " + sep + "%f$C]", "11 8 0 " + sep + "%f$C]",
        "12 9 0 [ [ ]", "13 10 0 [ [ ]"}},
      {L"MetastockVol(100)-TXT",
       {"4 0 0 [[ ]%*s[,]$C]", "3 1 0 [[,][ ]%2i$C]", "2 2 0 [%2i$C]", "1 3 0 [%2i$C]", "5 4 0 " + sep + "%f$C]",
        "6 5 0 " + sep + "%f$C]", "7 6 0 " + sep + "%f$C]", "8 7 0 " + sep + "%f$C]", "11 8 100 " + sep + "%f$C]",
        "12 9 0 [ [ ]", "13 10 0 [ [ ]"}},
      {L"Commsec-CSV",
       {"4 0 0 [[ ]%*s[,]$C]", "1 1 0 [[,][ ]%2i$C]", std::string("2 2 0 [[ ][-]") + kMon, "3 3 0 [[ ][-]%4i$C]",
        "5 4 0 " + sep + "%f$C]", "6 5 0 " + sep + "%f$C]", "7 6 0 " + sep + "%f$C]", "8 7 0 " + sep + "%f$C]",
        "11 8 0 " + sep + "%f$C]", "12 9 0 [ [ ]", "13 10 0 [ [ ]"}},
      {L"Yahoo-CSV",
       {"3 0 0 [[ ]%4i$C]", "2 1 0 [[ ][-][ ]%2i$C]", "1 2 0 [[ ][-][ ]%2i$C]", "5 3 0 [[ ][,][ ]%f$C]",
        "6 4 0 [[ ][,][ ]%f$C]", "7 5 0 [[ ][,][ ]%f$C]", "8 6 0 [[ ][,][ ]%f$C]", "9 7 0 [[ ][,][ ]%f$C]",
        "11 8 0 [[ ][,][ ]%f$C]", "12 9 0 [ [ ]", "13 10 0 [ [ ]"}},
      {L"MarketWatch-CSV",
       {"2 0 0 [[ ]%2i$C]", "1 1 0 [[ ][/][ ]%2i$C]", "3 2 0 [[ ][/][ ]%4i$C]", "5 3 0 [[ ][,][ ]\"%F$C]",
        "6 4 0 [\"[ ][,][ ]\"%F$C]", "7 5 0 [\"[ ][,][ ]\"%F$C]", "8 6 0 [\"[ ][,][ ]\"%F$C]",
        "11 7 0 [\"[ ][,][ ]\"%F$C]", "12 8 0 [[ ]\"[ ]", "13 9 0 [[ ]\"[ ]"}},
      {L"MarketWatch[NoVolume]-CSV",
       {"2 0 0 [[ ]%2i$C]", "1 1 0 [[ ][/][ ]%2i$C]", "3 2 0 [[ ][/][ ]%4i$C]", "5 3 0 [[ ][,][ ]\"%F$C]",
        "6 4 0 [\"[ ][,][ ]\"%F$C]", "7 5 0 [\"[ ][,][ ]\"%F$C]", "8 6 0 [\"[ ][,][ ]\"%F$C]",
        "12 7 0 [\"[ ][,][ ]", "13 8 0 [\"[ ][,][ ]"}},
      {L"MarketWatch%[NoVolume]-CSV",
       {"2 0 0 [[ ]%2i$C]", "1 1 0 [[ ][/][ ]%2i$C]", "3 2 0 [[ ][/][ ]%4i$C]", "5 3 0 [[ ][,][ ]\"%F$C]",
        "6 4 0 [\\%\"[ ][,][ ]\"%F$C]", "7 5 0 [\\%\"[ ][,][ ]\"%F$C]", "8 6 0 [\\%\"[ ][,][ ]\"%F$C]",
        "12 7 0 [\\%\"[ ][,][ ]", "13 8 0 [\\%\"[ ][,][ ]"}},
      {L"MMDDYYYY-CSV",
       {"2 0 0 [[ ]%2i$C]", "1 1 0 [[ ][/][ ]%2i$C]", "3 2 0 [[ ][/][ ]%4i$C]", "5 3 0 [[ ][,][ ]\"%F$C]",
        "6 4 0 [\"[ ][, ][ ]\"%F$C]", "7 5 0 [\"[ ][, ][ ]\"%F$C]", "8 6 0 [\"[ ][, ][ ]\"%F$C]", "12 7 0 [\"",
        "13 8 0 [\""}},
      {L"FRED-Simple-CSV",
       {"3 0 0 [[ ][,][,][,][,][ ]%i$C]", "2 1 0 [[-][/]%i$C]", "1 2 0 [[-][/]%i$C]", "8 3 0 [[ ][,][ ]%F$C]",
        "12 4 0 [", "13 5 0 ["}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::to_utf8(c.tag));
    // The tag in the trace tells which default failed, since all of them run through this one
    // comparison.
    EXPECT_EQ(Translate(DefaultText(c.tag), ParseTokenSet::Single), c.golden);
  }
}

// The end-of-day set numbers Volume, Original Data and Parsing Error 9, 10, 11 and knows no
// AdjClose; the index set reads only dates, code, "<Index" and "<Ignore".
TEST(TemplateTranslation, OtherTokenSets) {
  EXPECT_EQ(Translate(DefaultText(L"Metastock-TXT"), ParseTokenSet::EndOfDay),
            (std::vector<std::string>{"4 0 0 [[ ]%*s[,]$C]", "3 1 0 [[,][ ]%2i$C]", "2 2 0 [%2i$C]",
                                      "1 3 0 [%2i$C]", "5 4 0 [[,][ ]%f$C]", "6 5 0 [[,][ ]%f$C]",
                                      "7 6 0 [[,][ ]%f$C]", "8 7 0 [[,][ ]%f$C]", "9 8 0 [[,][ ]%f$C]",
                                      "10 9 0 [ [ ]", "11 10 0 [ [ ]"}));
  // "<AdjClose" is unknown there: its text before becomes a failing entry, its name literal text.
  auto yahoo = Translate(DefaultText(L"Yahoo-CSV"), ParseTokenSet::EndOfDay);
  // Three date parts, four prices, the failing entry, the volume and the two closing entries make
  // 11.
  ASSERT_EQ(yahoo.size(), 11u);
  // A failing entry has kind 0 and column -1 and uses up no column, which is why the volume after
  // it is column 7 and not 8.
  EXPECT_EQ(yahoo[7], "0 -1 0 [[ ][,][ ]");
  EXPECT_EQ(yahoo[8], "9 7 0 [AdjClose>[ ][,][ ]%f$C]");

  // "<Index$>" is given kind 8, the number the single set uses for the close, and its "$" selects
  // %F instead of %f.
  EXPECT_EQ(Translate(ParserDefaultIndexFRED().parse, ParseTokenSet::Index),
            (std::vector<std::string>{"3 0 0 [[ ][,][,][,][,][ ]%i$C]", "2 1 0 [[-][/]%i$C]", "1 2 0 [[-][/]%i$C]",
                                      "8 3 0 [[ ][,][ ]%F$C]", "12 4 0 [", "13 5 0 ["}));
  // "/2" gives the multiplier 2 and "*4" gives 1/4 = 0.25. The closing character after a factor
  // may be ")" as well as ">".
  EXPECT_EQ(Translate(L"<Code>,<Ignore/2>,<Index*4)", ParseTokenSet::Index),
            (std::vector<std::string>{"4 0 0 [%*s[,]$C]", "10 1 2 [,%f$C]", "8 2 0.25 [,%f$C]", "12 3 0 [",
                                      "13 4 0 ["}));
  // "<Open>" is no token of this set. Entry 0 is the year; entry 1 fails with the empty text
  // between the two tokens, and "Open>", without its "<", becomes the text of the closing entries.
  auto openInIndex = Translate(L"<YYYY><Open>", ParseTokenSet::Index);
  EXPECT_EQ(openInIndex[1], "0 -1 0 [");
  EXPECT_EQ(openInIndex[2], "12 1 0 [Open>");
}

TEST(TemplateTranslation, TokensAndTheirEdges) {
  // Edges worth tracing: "*2.5e1" is read as 25, so the multiplier is 1/25 = 0.04. An empty
  // template still gives the two closing entries, in columns 0 and 1. "<Day" without its ">" is
  // not a token, so the line fails there and "Day" is left over as literal text.
  struct Case {
    const wchar_t* text;
    std::vector<std::string> golden;
  } cases[] = {
      {L"", {"12 0 0 [", "13 1 0 ["}},
      // Case-blind names; "<Month>" before "<Mon>", "<YY>" only with its '>' right after.
      {L"<month><MON><yyyy><yy>",
       {"2 0 0 [%i$C]", std::string("2 1 0 [") + kMon, "3 2 0 [%4i$C]", "3 3 0 [%2i$C]", "12 4 0 [", "13 5 0 ["}},
      {L"<Close$*100>", {"8 0 0.01 [%F$C]", "12 1 0 [", "13 2 0 ["}},
      {L"<Volume/100>", {"11 0 100 [%f$C]", "12 1 0 [", "13 2 0 ["}},
      // The character after the number is skipped whatever it is.
      {L"<Open*100)x", {"5 0 0.01 [%f$C]", "12 1 0 [x", "13 2 0 [x"}},
      {L"<Open*2.5e1>", {"5 0 0.04 [%f$C]", "12 1 0 [", "13 2 0 ["}},
      // An unknown token: the text before it fails every line, the rest is literal text.
      {L"a<Bogus>b<Close>", {"0 -1 0 [a", "8 0 0 [Bogus>b%f$C]", "12 1 0 [", "13 2 0 ["}},
      {L"<Day", {"0 -1 0 [", "12 0 0 [Day", "13 1 0 [Day"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::to_utf8(c.text));
    EXPECT_EQ(Translate(c.text, ParseTokenSet::Single), c.golden);
  }
}

TEST(TemplateTranslation, ColumnsAndSynthesisBoxes) {
  ParseListView view;
  // This column must be gone after the translation, which replaces a view's columns instead of
  // adding to them.
  view.InsertColumn(0, L"stale", 5);
  SynthesisBoxes boxes;
  // Switched off beforehand, so that finding it on below proves the translation set it.
  boxes.enabled[0] = false;
  Translate(DefaultText(L"Gold Council-CSV"), ParseTokenSet::Single, &view, &boxes);
  EXPECT_TRUE(view.HasGridLines());
  std::vector<std::pair<std::wstring, int>> cols;
  for (const auto& c : view.Columns()) cols.push_back({c.title, c.width});
  // Comparing the whole list, not single columns, also catches a leftover "stale" column.
  EXPECT_EQ(cols, (std::vector<std::pair<std::wstring, int>>{
                      {L"Day", 40}, {L"Month", 50}, {L"Year", 50}, {L"Close", 60}, {L"Original Data", 500},
                      {L"Parsing Error", 1000}}));
  // Gold Council-CSV has a close but no entries of kinds 5, 6 and 7, and the first three boxes are
  // enabled for it; the fourth stays off.
  EXPECT_TRUE(boxes.enabled[0] && boxes.enabled[1] && boxes.enabled[2]);
  EXPECT_FALSE(boxes.enabled[3]);

  // The same view and boxes are used again on purpose: six columns have to give way to eleven, and
  // the boxes enabled above have to be switched off, as this template brings all four prices.
  Translate(DefaultText(L"Commsec-CSV"), ParseTokenSet::EndOfDay, &view, &boxes);
  std::vector<int> widths;
  for (const auto& c : view.Columns()) widths.push_back(c.width);
  EXPECT_EQ(widths, (std::vector<int>{70, 40, 60, 50, 60, 60, 60, 60, 100, 200, 1000}));
  for (bool e : boxes.enabled) EXPECT_FALSE(e);

  Translate(DefaultText(L"Yahoo-CSV"), ParseTokenSet::Single, &view, &boxes);
  // In the single set AdjClose is known and takes column 7, which moves the volume to column 8.
  EXPECT_EQ(view.Columns()[7].title, L"AdjClose");
  EXPECT_EQ(view.Columns()[8].width, 80);
}

// ---- parser folders -------------------------------------------------------------------------

namespace {

// Keeps the order in which the folder offers its choices, so comparisons with this list check
// order and duplicates as well as presence.
std::vector<std::wstring> Tags(const QevmsgField& folder) {
  std::vector<std::wstring> out;
  for (const ParserChoice& c : ParserFolder_Choices(folder)) out.push_back(c.tag);
  return out;
}

// A missing tag is recorded as a failure, and whatever is in the text then goes to the caller's
// comparison.
std::wstring ParseOf(const QevmsgField& folder, const wchar_t* tag) {
  std::wstring text;
  EXPECT_TRUE(ParserFolder_Template(folder, tag, text)) << plat::to_utf8(tag);
  return text;
}

// Expected tags come from the default lists themselves, so adding a default there needs no second
// list here.
std::vector<std::wstring> TagsOf(const std::vector<ParserDefault>& list) {
  std::vector<std::wstring> out;
  for (const ParserDefault& d : list) out.push_back(d.tag);
  return out;
}

}  // namespace

TEST(ParserFolders, DeclaredTwiceKeepOneEntryPerTagAndUserEntries) {
  using Defs = QevmsgField (*)(QevmsgField&, int);
  struct Case {
    const char* name;
    Defs defs;
    const wchar_t* folder;
  } cases[] = {
      {"EoD", &ParsingDefs4OHLCvEoD, L"OHLCvEoD"},
      {"Period", &ParsingDefs4OHLCvPeriod, L"OHLCvPeriod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QevmsgField block(L"Parsers4X");
    block.DeclareItem(L"Trades");  // an older folder, dropped
    QevmsgField folder = c.defs(block, 1);
    EXPECT_EQ(std::wstring(folder.c_name()), c.folder);
    // Only the end-of-day function drops the old "Trades" folder; the period one leaves it.
    // Deleting it next brings both cases to the same state, which the count of 1 at the end relies
    // on.
    EXPECT_EQ(block.Exists(L"Trades"), std::string(c.name) == "Period");
    block.Delete(L"Trades");
    EXPECT_NE(folder.r_Desc().GetPermissions(4), 0u);
    EXPECT_EQ(Tags(folder), TagsOf(ParserDefaultsOHLCv()));

    // A user entry and a user's edit of a default's text.
    QevmsgField mine(folder.DeclareItem(L"Mine-CSV"));
    mine.r_Attr().DeclareItem(L"Parse", QevmsgData(L"<Code>,<Close>"));
    mine.r_Attr().DeclareItem(L"$Edit");
    // Selected in lower case although declared as "Metastock-TXT": tags are matched without regard
    // to case.
    QevmsgField meta(folder.SelectItem(L"metastock-txt"));
    meta.r_Attr().DeclareItem(L"Parse", QevmsgData(L"edited"), 1);

    // Declaring with 1 a second time must find the existing folder, put the default's text back
    // over the edit and leave the user's entry alone.
    QevmsgField again = c.defs(block, 1);
    EXPECT_TRUE(again.IsSame(folder));
    auto expected = TagsOf(ParserDefaultsOHLCv());
    // The user's entry is expected behind seven defaults. This position is a fixed number and does
    // not follow the length of the default list.
    expected.insert(expected.begin() + 7, L"Mine-CSV");
    EXPECT_EQ(Tags(folder), expected);
    EXPECT_EQ(ParseOf(folder, L"Mine-CSV"), L"<Code>,<Close>");
    EXPECT_EQ(ParseOf(folder, L"Metastock-TXT"), DefaultText(L"Metastock-TXT"));
    // Neither declaration may leave a second folder in the block.
    EXPECT_EQ(block.r_Desc().GetCount(), 1u);
  }
}

TEST(ParserFolders, ForceOffLeavesPresentEntries) {
  QevmsgField block(L"B");
  QevmsgField folder = ParsingDefs4OHLCvEoD(block, 1);
  QevmsgField(folder.SelectItem(L"Commsec-CSV")).r_Attr().DeclareItem(L"Parse", QevmsgData(L"mine"), 1);
  folder.Delete(L"Yahoo-CSV");
  folder.Delete(L"Gold Council-CSV");
  // With 0, entries already there keep their text and only missing defaults are added; with 1, as
  // in the test above, a default's text is written again.
  ParsingDefs4OHLCvEoD(block, 0);
  EXPECT_EQ(ParseOf(folder, L"Commsec-CSV"), L"mine");
  // A missing default comes back, at the end.
  EXPECT_EQ(Tags(folder).back(), L"Gold Council-CSV");
}

TEST(ParserFolders, WebFredIndexShortsAndTrades) {
  QevmsgField block(L"Parsers");
  QevmsgField web = ParsingDefs4OHLCvWeb(block, 1);
  // The FRED entry is added by its own call after the web defaults. Calling it twice must not add
  // a second entry, and the text passed here does not become the entry's value, which reads
  // "FREDataParsers" below.
  ParsingDefs4PeriodFRED(web, L"unused", 1);
  ParsingDefs4PeriodFRED(web, L"unused", 1);
  EXPECT_EQ(Tags(web), TagsOf(ParserDefaultsWeb()));
  QevmsgField fred(web.SelectItem(L"FRED-Simple-CSV"));
  EXPECT_EQ(fred.c_type(), hvx::kText);
  EXPECT_EQ(std::wstring(fred.c_wstr()), L"FREDataParsers");
  // An ordinary entry has no data of its own; its template is in the "Parse" attribute. The FRED
  // entry carries a text value besides.
  EXPECT_EQ(QevmsgField(web.SelectItem(L"Yahoo-CSV")).c_data().c_size(), 0u);

  QevmsgField index(L"WebIndex");
  // Here the field passed in is itself the folder that gets the entries; no folder is made beneath
  // it.
  ParsingDefs4IndexDSetWeb(index, 1);
  EXPECT_NE(index.r_Desc().GetPermissions(4), 0u);
  EXPECT_EQ(Tags(index), std::vector<std::wstring>{L"FRED-Simple-CSV"});
  EXPECT_EQ(ParseOf(index, L"FRED-Simple-CSV"),
            L"[ ][,][,][,][,][ ]<Year>[-][/]<Month>[-][/]<Day>[ ][,][ ]<Index$>");
  EXPECT_EQ(QevmsgField(index.SelectItem(L"FRED-Simple-CSV")).c_type(), hvx::kText);

  QevmsgField shorts(L"Parsers");
  ParsingDefs4Shorts(shorts, 0);
  ParsingDefs4Shorts(shorts, 0);
  EXPECT_EQ(Tags(shorts), (std::vector<std::wstring>{L"ASIC[Pre2022]-CSV", L"ASIC[Post2022]-CSV"}));
  QevmsgField post(shorts.SelectItem(L"ASIC[Post2022]-CSV"));
  EXPECT_EQ(std::wstring(post.c_wstr()), L"ShortsY2Date");
  std::wstring text = ParseOf(shorts, L"ASIC[Post2022]-CSV");
  // The phrase is 49 characters long, so finding it at size minus 49 means the template ends with
  // it.
  EXPECT_EQ(text.rfind(L"#repeated for each stock for each year todate day"), text.size() - 49);
  EXPECT_EQ(ParseOf(shorts, L"ASIC[Pre2022]-CSV").back(), L'.');

  QevmsgField trade(L"Settings");
  // As with the end-of-day folder, an older "Trades" folder must be gone once the transaction
  // templates are declared.
  trade.DeclareItem(L"Trades");
  QevmsgField tx = ParsingDefs4Transactions(trade, 1);
  EXPECT_FALSE(trade.Exists(L"Trades"));
  EXPECT_EQ(Tags(tx), std::vector<std::wstring>{L"Commsec - CSV"});
}

// A period folder given the web templates: the web ones after its own, one entry per tag, a
// template the user changed kept, no FRED entry.
TEST(ParserFolders, WebTemplatesJoinAPeriodFolder) {
  QevmsgField holder(L"Parsers4Period");
  QevmsgField period = ParsingDefs4OHLCvPeriod(holder, 1);
  QevmsgField(period.SelectItem(L"Gold Council-CSV")).r_Attr().DeclareItem(L"Parse", QevmsgData(L"mine"), 1);
  // The second call must find every web tag already there and add nothing.
  ParsingDefs4WebTemplates(period);
  ParsingDefs4WebTemplates(period);
  std::vector<std::wstring> want = TagsOf(ParserDefaultsOHLCv());
  const std::vector<std::wstring> web = TagsOf(ParserDefaultsWeb());
  // The bound leaves out the last web default, the FRED entry, which this folder must not receive.
  // Written as i + 1 < size, it also holds for an empty list, where size - 1 would wrap round.
  for (std::size_t i = 0; i + 1 < web.size(); ++i)
    if (std::find(want.begin(), want.end(), web[i]) == want.end()) want.push_back(web[i]);
  EXPECT_EQ(Tags(period), want);
  EXPECT_EQ(ParseOf(period, L"Gold Council-CSV"), L"mine");
  EXPECT_EQ(ParseOf(period, L"Yahoo-CSV"), ParserDefaultsWeb()[1].parse);
  // the folder read again as the dialog opens it keeps them
  ParsingDefs4OHLCvPeriod(holder, 1);
  // Only the tags are compared here, since declaring with 1 may write a default's text again.
  EXPECT_EQ(Tags(period), want);
}

TEST(ParserFolders, TheChooserShowsTheFilesATemplateReads) {
  // The filter is a row of label and pattern pairs split by "|" and ended by "||". The index
  // counts pairs from 0, so *.txt is 0 and *.csv is 1 here; the second filter has them the other
  // way round, so the index must come from the filter and not from the kind.
  const std::wstring prices = L"Text files (*.txt)|*.txt|Comma Separated Variable files (*.csv)|*.csv|Vantelo "
                              L"Dataset Import files (.Kelm#Dataset)|*.Kelm#Dataset|All files (*.*)|*.*||";
  const std::wstring shorts = L"Comma Separated Variable files (*.csv)|*.csv|Text files (*.txt)|*.txt||";
  const struct {
    // A reference, so the filter strings have to outlive the rows.
    const std::wstring& filter;
    const wchar_t* tag;
    int index;
  } rows[] = {
      {prices, L"Yahoo-CSV", 1},
      {prices, L"MarketWatch[NoVolume]-CSV", 1},
      {prices, L"Metastock-TXT", 0},
      {prices, L"Commsec - CSV", 1},  // spaces about the kind
      {prices, L"mine-csv", 1},
      {prices, L"Sheet-XLS", 0},      // no such pattern: the first
      {prices, L"NoKind", 0},
      {prices, L"Trailing-", 0},
      {prices, L"", 0},
      {shorts, L"ASIC[Post2022]-CSV", 0},
      {shorts, L"Old-TXT", 1},
  };
  for (const auto& r : rows)
    EXPECT_EQ(r.index, ParserFolder_FilterIndex(r.filter, r.tag)) << plat::to_utf8(r.tag);
}

// Cells of every width of character, ASCII runs between them, kept as they were given (a NUL
// shows as U+2400, a code point that is no character as U+FFFD).
TEST(ParseListView, CellTextsOfEveryCharacterWidth) {
  // The NUL case passes its length of 4, because a plain literal would end at the first NUL. The
  // last case holds a lone surrogate, a value past U+10FFFF and a negative one, which needs a
  // wchar_t wider than 16 bits.
  struct Case {
    std::wstring text, shown;
  } cases[] = {
      {L"plain ASCII, 1234.56", L"plain ASCII, 1234.56"},
      {L"\u00E9", L"\u00E9"},
      {L"ab\u00E9cd\u20ACef\U0001F600gh", L"ab\u00E9cd\u20ACef\U0001F600gh"},
      {L"\u20AC\u20AC123", L"\u20AC\u20AC123"},
      {std::wstring(L"x\0y\0", 4), L"x\u2400y\u2400"},
      {std::wstring(1, wchar_t(0xD800)) + L"z" + wchar_t(0x110000) + wchar_t(-5) + L"\u007F\u0080",
       L"\uFFFDz\uFFFD\uFFFD\u007F\u0080"},
  };
  ParseListView v;
  // The room of 8 is too small for this text, which takes 17 bytes in UTF-8, so the first cell
  // already goes past it.
  v.InsertItem(0, cases[2].text, 8);
  EXPECT_EQ(v.GetItemText(0, 0), cases[2].shown);
  int c = 1;
  for (const Case& k : cases) {
    v.SetItemText(0, c, k.text);  // appended
    EXPECT_EQ(v.GetItemText(0, c), k.shown) << c;
    ++c;
  }
  // Cases are written back in reverse: with six of them, column 1 + i changes from case i to case
  // 5 - i, so each cell gets a different text while its neighbours must stay readable.
  for (int i = 0; i < int(std::size(cases)); ++i) {  // replaced, in the middle of the row
    const Case& k = cases[std::size(cases) - 1 - std::size_t(i)];
    v.SetItemText(0, 1 + i, k.text);
    EXPECT_EQ(v.GetItemText(0, 1 + i), k.shown) << i;
  }
  EXPECT_EQ(v.GetItemText(0, c - 1), cases[0].shown);
}

TEST(ParseListView, CellsKeepTheirText) {
  ParseListView v;
  v.InsertItem(0, L"Item");
  // Column 3 is set before columns 1 and 2 exist; the gap must read as empty, and filling column 1
  // later must not disturb column 3.
  v.SetItemText(0, 3, L"caf\u00E9 \U0001F600");
  v.SetItemText(0, 1, L"x");
  v.ClearText(0, 7);  // past the last cell: nothing to clear
  EXPECT_EQ(v.GetItemText(0, 0), L"Item");
  EXPECT_EQ(v.GetItemText(0, 1), L"x");
  EXPECT_EQ(v.GetItemText(0, 2), L"");
  EXPECT_EQ(v.GetItemText(0, 3), L"caf\u00E9 \U0001F600");
  EXPECT_EQ(v.GetItemText(0, 7), L"");
  // The NUL is stored as U+2400, so this cell grows from one byte to five in front of the cells
  // after it.
  v.SetItemText(0, 1, std::wstring(L"a\0b", 3));
  v.SetItemText(0, 3, L"");
  EXPECT_EQ(v.GetItemText(0, 1), L"a\u2400b");
  EXPECT_EQ(v.GetItemText(0, 3), L"");
  // Inserting at 0 moves the existing row to index 1, with its cells unchanged.
  v.InsertItem(0, L"first");
  EXPECT_EQ(v.GetItemCount(), 2);
  EXPECT_EQ(v.GetItemText(0, 0), L"first");
  EXPECT_EQ(v.GetItemText(1, 1), L"a\u2400b");
}

// The rows' texts share large blocks: rows across many blocks, a row larger than a block, rows
// grown past their room and rows inserted in the middle keep their texts; a copy keeps them
// after the original's rows are cleared and new ones written; a moved-from view takes new rows.
TEST(ParseListView, RowsKeepTheirTextsAcrossBlocksCopiesAndMoves) {
  // Lengths run from 0 to 299 letters, so rows meet the block ends at varying places, and the
  // number makes each text unique. For i = 301 it is "row 301 " and a single "p".
  auto text = [](int i) { return L"row " + std::to_wstring(i) + L" " + std::wstring(std::size_t(i % 300), L'a' + i % 26); };
  ParseListView v;
  v.InsertColumn(0, L"Item", 40);
  const int n = 4000;
  for (int i = 0; i < n; ++i) {
    v.InsertItem(i, text(i), i % 7 == 0 ? 0 : 64);
    v.SetItemText(i, 1, std::to_wstring(i));
    v.SetItemText(i, 2, text(i + 1));  // past the room given: the row grows
  }
  const std::wstring huge(std::size_t(3) << 20, L'\u00E9');  // 6 MiB of UTF-8: a block of its own
  // Inserted at index 2000, so rows from there on move up by one; the check allows for this with i
  // + 1.
  v.InsertItem(n / 2, L"middle");
  v.SetItemText(n / 2, 1, huge);
  // An ASSERT leaves only this lambda, so the later checks still run after one has failed.
  auto check = [&](const ParseListView& w, const char* what) {
    ASSERT_EQ(w.GetItemCount(), n + 1) << what;
    EXPECT_EQ(w.Columns().size(), 1u) << what;
    EXPECT_EQ(w.GetItemText(n / 2, 0), L"middle") << what;
    // Compared inside EXPECT_TRUE so that a failure does not print three million characters.
    EXPECT_TRUE(w.GetItemText(n / 2, 1) == huge) << what;
    for (int i = 0; i < n; ++i) {
      const int row = i < n / 2 ? i : i + 1;
      ASSERT_EQ(w.GetItemText(row, 0), text(i)) << what << " " << i;
      ASSERT_EQ(w.GetItemText(row, 1), std::to_wstring(i)) << what << " " << i;
      ASSERT_EQ(w.GetItemText(row, 2), text(i + 1)) << what << " " << i;
    }
  };
  check(v, "original");
  ParseListView copy(v);
  ParseListView assigned;
  // Gives the target a row of its own, which the assignment has to replace.
  assigned.InsertItem(0, L"old");
  assigned = v;
  v.DeleteAllItems();
  // If the copies still pointed into the original's blocks, these rows of "z" would show up in
  // their texts.
  for (int i = 0; i < n; ++i) v.InsertItem(i, std::wstring(40, L'z'), 300);  // the freed blocks written over
  check(copy, "copy");
  check(assigned, "assigned");
  ParseListView moved(std::move(copy));
  check(moved, "moved");
  copy.InsertItem(0, L"again");
  EXPECT_EQ(copy.GetItemText(0, 0), L"again");
  // Moves over a view that already holds rows, the counterpart of the copy assignment above.
  assigned = std::move(moved);
  check(assigned, "move-assigned");
}

// The row filled last grows in place and gives back the room it did not use when the next row is
// inserted; rows edited afterwards, longer or shorter, leave their neighbours' texts alone.
TEST(ParseListView, RowsEditedAfterLaterRowsLeaveTheirNeighbours) {
  auto text = [](int i, int len) { return std::to_wstring(i) + L":" + std::wstring(std::size_t(len), L'a' + i % 26); };
  ParseListView v;
  const int n = 60;
  for (int i = 0; i < n; ++i) {
    // Odd rows get room to spare and even rows none, so both trimming and growing happen on the
    // way.
    v.InsertItem(i, text(i, 3), i % 2 ? 400 : 0);  // room to spare, or none
    v.SetItemText(i, 1, text(i, 10));
    v.SetItemText(i, 2, text(i, i % 5));
  }
  int inserted = 0;
  for (int i = 0; i < n; ++i) {
    // One row has been inserted for each earlier i divisible by 4. For i = 5, those for 0 and 4
    // make two, so its row is 7.
    const int row = i + inserted;
    v.SetItemText(row, 3, text(i, 40 + i));  // appended to a trimmed row
    v.SetItemText(row, 1, text(i, i % 3 ? 30 : 1));  // replaced, longer or shorter, mid-row
    if (i % 4 == 0) {  // a row inserted before it, then the row grown again
      v.InsertItem(row, L"new", 100);
      ++inserted;
      // The insertion pushed the row being edited to row + 1; it gets a fifth cell there, after
      // another row has taken the last place in the arena.
      v.SetItemText(row + 1, 4, text(i, 50));
    }
  }
  // Read back only after all edits, so that damage done to an earlier row by a later edit is seen
  // as well.
  int row = 0;
  for (int i = 0; i < n; ++i, ++row) {
    // Steps over the inserted row; the macro evaluates its argument once, so row moves on by
    // exactly one.
    if (i % 4 == 0) ASSERT_EQ(v.GetItemText(row++, 0), L"new") << i;
    ASSERT_EQ(v.GetItemText(row, 0), text(i, 3)) << i;
    ASSERT_EQ(v.GetItemText(row, 1), text(i, i % 3 ? 30 : 1)) << i;
    ASSERT_EQ(v.GetItemText(row, 2), text(i, i % 5)) << i;
    ASSERT_EQ(v.GetItemText(row, 3), text(i, 40 + i)) << i;
    // Rows without a fifth cell must read as empty there.
    ASSERT_EQ(v.GetItemText(row, 4), i % 4 == 0 ? text(i, 50) : L"") << i;
  }
}

// The arena's last piece is resized in place within its block; any other piece, and a piece with
// a block of its own, is not.
TEST(ImportTextArena, OnlyTheLastPieceIsResizedInPlace) {
  ImportTextArena a;
  char* p = a.Allocate(100);
  // The caller passes the piece's current size along with the new one; here 90 of 100 bytes go
  // back to the block.
  EXPECT_TRUE(a.ResizeLast(p, 100, 10));
  char* q = a.Allocate(5);
  EXPECT_EQ(q, p + 10);  // the room given back is carved next
  // q now lies directly behind p, so growing p in place would run into it.
  EXPECT_FALSE(a.ResizeLast(p, 10, 50));
  EXPECT_TRUE(a.ResizeLast(q, 5, 1000));
  EXPECT_FALSE(a.ResizeLast(q, 1000, std::size_t(1) << 20));  // past its block's end
  char* own = a.Allocate(std::size_t(1) << 20);  // larger than a quarter of a block: a block of its own
  // Refused even though the piece would shrink: a piece in its own block does not count as the
  // last one.
  EXPECT_FALSE(a.ResizeLast(own, std::size_t(1) << 20, 10));
  // The refused resize left q at 1000 bytes, and the large piece did not replace the current
  // block, so the next byte comes straight after q.
  EXPECT_EQ(a.Allocate(1), q + 1000);  // the current block serves on
}
