// Parse speed of the import line engine (file to kept rows) and save speed of one data set.
// The generated files stay in the temporary folder ("vantelo_bench_metastock.txt",
// "vantelo_bench_marketwatch.csv") so the same files can be read by other tools in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dialogs/import/importmodel.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

const wchar_t* TemplateOf(const wchar_t* tag) {
  // The OHLCv defaults are searched first, so they win if both lists have the tag. The comparison
  // is exact, with case, and an unknown tag gives an empty template.
  for (const auto* list : {&ParserDefaultsOHLCv(), &ParserDefaultsWeb()})
    for (const ParserDefault& d : *list)
      if (std::wstring(d.tag) == tag) return d.parse;
  return L"";
}

// Trading days from 2000 on, Monday to Friday.
std::vector<std::int64_t> TradingDays(std::size_t n) {
  std::vector<std::int64_t> days;
  for (std::int64_t z = plat::days_from_civil(2000, 1, 3); days.size() < n; ++z)
    if (((z % 7) + 11) % 7 < 5) days.push_back(z);
  return days;
}

std::string MetastockFile(std::size_t lines, int codes) {
  fs::path p = fs::temp_directory_path() / "vantelo_bench_metastock.txt";
  std::FILE* f = std::fopen(p.c_str(), "wb");
  // The seed is fixed, so repeated runs of the same program write the same rows. That lets several
  // benchmarks write this file anew under one name without changing what the others measure.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  // One extra day covers a remainder. A million lines over 400 codes need 2500 days and get 2501;
  // 1000 lines over 400 codes fill two days and use the third in part.
  auto days = TradingDays(lines / std::size_t(codes) + 1);
  std::fputs("<ticker>,<date>,<open>,<high>,<low>,<close>,<vol>\n", f);
  std::size_t written = 0;
  for (std::size_t d = 0; written < lines; ++d) {
    int y, m, dd;
    plat::civil_from_days(days[d], y, m, dd);
    // The second condition ends the last day early, so the file has exactly the requested number
    // of rows below its header, whatever the number of codes.
    for (int c = 0; c < codes && written < lines; ++c, ++written) {
      // The close lies within three percent of the open. The high is taken from the larger of the
      // two and raised, the low from the smaller and lowered, so each row is a consistent bar.
      double open = 10 + 90 * u(rng), close = open * (0.97 + 0.06 * u(rng));
      double high = std::max(open, close) * (1 + 0.01 * u(rng)), low = std::min(open, close) * (1 - 0.01 * u(rng));
      // The year is written with two digits and no separators, so 3 January 2000 becomes 000103.
      std::fprintf(f, "C%03d,%02d%02d%02d,%.3f,%.3f,%.3f,%.3f,%d\n", c, y % 100, m, dd, open, high, low, close,
                   int(1000 + 1e6 * u(rng)));
    }
  }
  std::fclose(f);
  return p.string();
}

std::string MarketWatchFile(std::size_t lines) {
  fs::path p = fs::temp_directory_path() / "vantelo_bench_marketwatch.csv";
  std::FILE* f = std::fopen(p.c_str(), "wb");
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0, 1);
  auto days = TradingDays(5000);  // twenty years, repeated: a concatenation of several stocks' files
  std::fputs("Date,Open,High,Low,Close,Volume\n", f);
  // The value is rounded to cents first and then split, so a carry reaches the whole part.
  // 123456.789 becomes 12345679 cents, that is 123456 and 79, and is written as 123,456.79. It is
  // meant for values that are not negative, since the half is added upwards.
  auto money = [](double v) {
    long long cents = static_cast<long long>(v * 100 + 0.5);
    long long whole = cents / 100;
    std::string digits = std::to_string(whole), grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      // A comma goes before a digit when the number of digits from there to the end is a multiple
      // of three. The test of i keeps it away from the very front, where 123 would otherwise begin
      // with one.
      if (i && (digits.size() - i) % 3 == 0) grouped += ',';
      grouped += digits[i];
    }
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%02lld", cents % 100);
    return grouped + frac;
  };
  for (std::size_t i = 0; i < lines; ++i) {
    int y, m, dd;
    plat::civil_from_days(days[i % days.size()], y, m, dd);
    double open = 900 + 2000 * u(rng), close = open * (0.97 + 0.06 * u(rng));
    double high = std::max(open, close) * (1 + 0.01 * u(rng)), low = std::min(open, close) * (1 - 0.01 * u(rng));
    std::string vol = money(1e5 + 5e6 * u(rng));
    // The volume has no cents: cutting three characters removes the point and its two digits and
    // leaves the grouped whole number.
    vol.resize(vol.size() - 3);
    // The figures are quoted because their grouping commas would otherwise be read as field
    // separators.
    std::fprintf(f, "%02d/%02d/%04d,\"%s\",\"%s\",\"%s\",\"%s\",\"%s\"\n", m, dd, y, money(open).c_str(),
                 money(high).c_str(), money(low).c_str(), money(close).c_str(), vol.c_str());
  }
  std::fclose(f);
  return p.string();
}

// File to kept rows, as the import's parse does it, without the list view. With keep false the
// rows are counted, not stored: the engine's share of the time.
std::size_t ParseFile(const std::string& path, const wchar_t* tag, bool keep = true) {
  SParseItems items;
  SynthesisBoxes boxes;
  // The template is translated into items and boxes first, because the parser is constructed from
  // those items and each line is parsed with the boxes.
  TranslateParserTemplate(TemplateOf(tag), ParseTokenSet::Single, nullptr, items, &boxes);
  ImportLineParser parser(items, ParseTokenSet::Single);
  ImportLineReader reader;
  // A file that cannot be opened gives 0 rows, which the callers notice as a count that differs
  // from the expected one.
  if (!reader.Open(path)) return 0;
  ImportRowList rows;
  std::wstring line;
  LineFault fault;
  _STradeData row;
  std::size_t kept = 0;
  for (std::size_t i = 0; reader.Next(line, fault); ++i) {
    // Room is reserved once, after 256 lines have been handled, so that the reader can judge the
    // remaining need from what it has seen. The list then seldom has to grow and copy its rows.
    // Shorter files never get here and grow in the ordinary way.
    if (keep && i == 256) rows.reserve(rows.size() + reader.RoomForRemainingLines(256) + 256);
    // Lines that are not kept, such as the header, are passed over without being counted. The file
    // of a million rows has one more line than that and still has to give exactly a million. The
    // row object is reused from line to line and copied when stored.
    if (parser.Parse(line, fault, L"X", boxes, kept > 0, row).kept) {
      ++kept;
      if (keep) rows.push_back(row);
    }
  }
  return kept;
}

// A file of Date,Open,High,Low,Close,Volume lines with ISO dates named by VANTELO_EOD_CSV (the
// pandas anchor's file), parsed to kept rows; the close sum shows both read the same values.
void BM_ParseEodCsv(benchmark::State& state) {
  const char* path = std::getenv("VANTELO_EOD_CSV");
  if (!path || !*path) {
    // The error is reported before the timing loop is entered, and the return keeps the loop from
    // running at all.
    state.SkipWithError("VANTELO_EOD_CSV not set");
    return;
  }
  const wchar_t* kTemplate = L"[ ]<YYYY>[-]<MM>[-]<DD>[,][ ]<Open>[,][ ]<High>[,][ ]<Low>[,][ ]<Close>[,][ ]<Volume> [ ]";
  std::size_t kept = 0;
  double closeSum = 0;
  // Translating the template, opening the file, reading, parsing and adding up the closes all fall
  // into the measured time. The count and the sum start again in each pass, so they describe one
  // pass; the rate multiplies the count by the number of passes.
  for (auto _ : state) {
    SParseItems items;
    SynthesisBoxes boxes;
    TranslateParserTemplate(kTemplate, ParseTokenSet::Single, nullptr, items, &boxes);
    ImportLineParser parser(items, ParseTokenSet::Single);
    ImportLineReader reader;
    if (!reader.Open(path)) {
      state.SkipWithError("cannot open VANTELO_EOD_CSV");
      // SkipWithError does not leave the loop by itself, so the return is needed.
      return;
    }
    ImportRowList rows;
    std::wstring line;
    LineFault fault;
    _STradeData row;
    kept = 0;
    for (std::size_t i = 0; reader.Next(line, fault); ++i) {
      if (i == 256) rows.reserve(rows.size() + reader.RoomForRemainingLines(256) + 256);
      if (parser.Parse(line, fault, L"X", boxes, kept > 0, row).kept) {
        ++kept;
        rows.push_back(row);
      }
    }
    closeSum = 0;
    for (const _STradeData& r : rows) closeSum += r.close;
    // This makes the compiler treat the rows as used, so it cannot drop the work of storing them.
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["lines"] = double(kept);
  state.counters["close_sum"] = closeSum;
  state.counters["lines/s"] = benchmark::Counter(double(kept) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Timed as the anchor times pandas: three parses in one process, the median of them (the first
// of a process maps its rows afresh, in either program).
BENCHMARK(BM_ParseEodCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_ParseMetastock(benchmark::State& state) {
  // The file is written at the first call and outside the timed loop. The benchmark function is
  // called again for each repetition, and the static path keeps those calls from writing the file
  // anew.
  static const std::string path = MetastockFile(1000000, 400);
  std::size_t kept = 0;
  for (auto _ : state) benchmark::DoNotOptimize(kept = ParseFile(path, L"Metastock-TXT"));
  // A fast run that drops rows must not pass for a good result, so a wrong count turns the
  // benchmark into an error.
  if (kept != 1000000) state.SkipWithError("rows lost");
  state.counters["lines/s"] = benchmark::Counter(double(kept) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseMetastock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// Reading the lines alone, for comparison.
void BM_ReadMetastock(benchmark::State& state) {
  static const std::string path = MetastockFile(1000000, 400);
  std::size_t n = 0;
  for (auto _ : state) {
    ImportLineReader reader;
    reader.Open(path);
    std::wstring line;
    LineFault fault;
    n = 0;
    while (reader.Next(line, fault)) n += line.size();
    benchmark::DoNotOptimize(n);
  }
  // The rate counts the million data rows; the header is read as well but not counted. Adding up
  // the line lengths gives the loop a result that depends on each line read.
  state.counters["lines/s"] = benchmark::Counter(1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadMetastock)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseMetastockUnstored(benchmark::State& state) {
  static const std::string path = MetastockFile(1000000, 400);
  std::size_t kept = 0;
  // Subtracting this time from that of BM_ParseMetastock gives roughly what storing the rows
  // costs.
  for (auto _ : state) benchmark::DoNotOptimize(kept = ParseFile(path, L"Metastock-TXT", false));
  if (kept != 1000000) state.SkipWithError("rows lost");
  state.counters["lines/s"] = benchmark::Counter(double(kept) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseMetastockUnstored)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseMarketWatch(benchmark::State& state) {
  static const std::string path = MarketWatchFile(200000);
  std::size_t kept = 0;
  // Compared with the other format, these lines add quoted fields, grouping commas and four-digit
  // years to the work. The 200000 rows go through the 5000 days forty times.
  for (auto _ : state) benchmark::DoNotOptimize(kept = ParseFile(path, L"MarketWatch-CSV"));
  if (kept != 200000) state.SkipWithError("rows lost");
  state.counters["lines/s"] = benchmark::Counter(double(kept) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseMarketWatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole parse of the import model, list view included.
void BM_ModelParseMetastock(benchmark::State& state) {
  static const std::string path = MetastockFile(1000000, 400);
  ZypmsgMgr store(L"Store");
  // The store and the set are made once, while the model is new in each pass, so no pass starts
  // with rows parsed by an earlier one.
  QevmsgField set(store.DeclareItem(L"C001"));
  for (auto _ : state) {
    QVStoreParseOHLCvDSetModel m(&store);
    m.SubClass_AsOHLCvWebUpdate(QevmsgField(), set, QevmsgField(), L"", plat::from_utf8(path));
    QevmsgField folder(L"Parsers");
    // The folder is filled before its OHLCvPeriod entry is selected for the call below; the model
    // takes its parser choices from that entry.
    ParsingDefs4OHLCvPeriod(folder, 1);
    m.SubClass_AsOHLCvWebUpdate(QevmsgField(), set, QevmsgField(folder.SelectObject(L"OHLCvPeriod")), L"Metastock-TXT",
                                plat::from_utf8(path));
    m.OnInitDialog();
    // The choice is made after the opening, as a user would do it, and the parse then starts
    // through the button's handler. The measured time therefore includes the model's own setup and
    // not the line engine alone.
    m.OnCboSelChangeImportFormat(m.FindChoice(L"Metastock-TXT"));
    m.OnBnClickedParse();
    if (m.ParsedRows() != 1000000) state.SkipWithError("rows lost");
  }
  state.counters["lines/s"] = benchmark::Counter(1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModelParseMetastock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A 25-year daily history saved into one data set.
std::vector<_STradeData> History25() {
  std::vector<_STradeData> rows;
  // 261 is about the number of weekdays in a year, so 25 years give 6525 rows.
  for (std::int64_t z : TradingDays(25 * 261)) {
    int y, m, d;
    plat::civil_from_days(z, y, m, d);
    _STradeData r;
    r.code = L"BHP";
    // The time of day is zero, so each row has a whole-number date of its own. Dates are the only
    // thing that differs between the rows; the prices and the volume are constant.
    plat::ole_from_parts(y, m, d, 0, 0, 0, r.date);
    r.open = 10;
    r.high = 11;
    r.low = 9;
    r.close = 10.5;
    r.volume = 1000;
    rows.push_back(r);
  }
  return rows;
}

void SaveHistory(benchmark::State& state, bool pagedOut) {
  static const std::vector<_STradeData> rows = History25();
  for (auto _ : state) {
    // Each pass writes into a new, empty data set, so the bars are always added and never replace
    // those of an earlier pass. Making the store is kept out of the measured time.
    state.PauseTiming();
    auto store = std::make_unique<ZypmsgMgr>(L"Store");
    QevmsgField set(store->DeclareItem(L"BHP"));
    set.r_Attr().DeclareItem(L"$OHLCvs");
    // The position is noted while the set is loaded. After paging out, the set is fetched again by
    // that position inside the measured part, so the paged-out variant includes the cost of
    // bringing it back.
    std::uint64_t pos = set.GetZypos();
    if (pagedOut) store->PageOut(pos, true);
    state.ResumeTiming();
    {
      // The inner braces end the bracket before the timing is paused, so what it does at its end
      // is measured with the writes. They also make sure that it is gone before the store it was
      // given is destroyed.
      DayRecordsEditBracket bracket(store.get(), QevmsgField(store->Zypos2Object(pos)));
      QevmsgField target(store->Zypos2Object(pos));
      // One bar is reused for all rows; the loop sets the same five fields each time, so no value
      // of the previous row is left in them.
      dstore::Bar bar;
      for (const _STradeData& r : rows) {
        bar.open = r.open;
        bar.high = r.high;
        bar.low = r.low;
        bar.close = r.close;
        bar.volume = r.volume;
        DayRecords_WriteBar(target, r.date, bar, DRL_DAILY, false);
      }
    }
    state.PauseTiming();
    // Destroying the store is not part of saving, so it happens while the clock stands still.
    store.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = double(rows.size());
}
void BM_SaveHistoryLoaded(benchmark::State& state) { SaveHistory(state, false); }
void BM_SaveHistoryPagedOut(benchmark::State& state) { SaveHistory(state, true); }
BENCHMARK(BM_SaveHistoryLoaded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveHistoryPagedOut)->Unit(benchmark::kMillisecond);

}  // namespace

// The macro defines main and therefore stands outside the unnamed namespace.
BENCHMARK_MAIN();
