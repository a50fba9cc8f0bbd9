// Writes the seed inputs of dlgimport_parse_fuzz ("template \0 lines", the template one byte a
// character): every price template the program carries (the period and end-of-day parsers, the
// web update's, the index one), each with lines in its layout, with the header line a downloaded
// file starts with, its line endings and, once, a byte-order mark. Each line meant to be read is
// parsed here with the program's own parser first, so a template that changes fails this program
// instead of leaving the fuzzer a seed it rejects at the first field.
// Usage: dlgimport_parse_fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/import/lineparse.h"
#include "platform/paths.h"
#include "platform/testing/fuzzseeds.h"

namespace fs = std::filesystem;

namespace {

struct Seed {
  const wchar_t* tag;
  ParseTokenSet set;
  std::vector<const char*> kept;  // lines the template reads
  const char* before = "";        // a header line or a line it refuses, written first
  const char* ending = "\n";
};

std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += char(c);  // the templates are ASCII
  return out;
}

bool Kept(const std::wstring& tmpl, ParseTokenSet set, const char* line) {
  SParseItems items;
  SynthesisBoxes boxes;
  TranslateParserTemplate(tmpl.c_str(), set, nullptr, items, &boxes);
  ImportLineParser parser(items, set);
  _STradeData row;
  std::wstring text;
  for (const char* p = line; *p; ++p) text += wchar_t(static_cast<unsigned char>(*p));
  return parser.Parse(text, LineFault{}, L"CODE", boxes, false, row).kept;
}

bool WriteSeeds(const fs::path& dir) {
  std::vector<Seed> seeds = {
      {L"Gold Council-CSV", ParseTokenSet::Single, {"15/03/2024,2158.20", "18-03-2024,2160.5"}, "Date,USD\n"},
      {L"Metastock-TXT", ParseTokenSet::EndOfDay, {"XYZ,240315,41.2,42.75,40.9,42.1,1234500", "ABC,240315,3.5,3.6,3.45,3.55,80000"}},
      {L"EzyChart-TXT", ParseTokenSet::EndOfDay, {"XYZ,240315,4120,4275,4090,4210,1234500"}, "", "\r\n"},
      {L"InsightTrader-TXT", ParseTokenSet::Single, {"XYZ 15/3/2024 4120 4275 4090 4210 12345"}},
      {L"StockEasy-TXT", ParseTokenSet::Single, {"XYZ,20240315,41.2,42.75,40.9,42.1,1234500"}, "\xEF\xBB\xBF"},
      {L"MetastockVol(100)-TXT", ParseTokenSet::EndOfDay, {"XYZ,240315,41.2,42.75,40.9,42.1,12345"}},
      {L"Commsec-CSV", ParseTokenSet::Single, {"XYZ,15-Mar-2024,41.2,42.75,40.9,42.1,1234500", "XYZ,18-mar-2024,42.1,42.2,41,41.5,900"}},
      {L"Yahoo-CSV", ParseTokenSet::Single, {"2024-03-15,41.20,42.75,40.90,42.10,41.80,1234500"},
       "Date,Open,High,Low,Close,Adj Close,Volume\n", "\r\n"},
      {L"MarketWatch-CSV", ParseTokenSet::Single, {"03/15/2024,\"41.20\",\"42.75\",\"40.90\",\"42.10\",\"1,234,500\""},
       "Date,Open,High,Low,Close,Volume\n"},
      {L"MarketWatch[NoVolume]-CSV", ParseTokenSet::Single, {"03/15/2024,\"41.20\",\"42.75\",\"40.90\",\"42.10\","}},
      {L"MarketWatch%[NoVolume]-CSV", ParseTokenSet::Single, {"03/15/2024,\"1.20%\",\"2.75%\",\"0.90%\",\"2.10%\","}},
      {L"MMDDYYYY-CSV", ParseTokenSet::Single, {"03/15/2024,\"41.20\", \"42.75\", \"40.90\", \"42.10\""}},
      {L"FRED-Simple-CSV", ParseTokenSet::Single, {"2024-03-15,4.31", "2024-03-18,4.33"}, "DATE,DGS10\n"},
  };
  std::vector<ParserDefault> templates = ParserDefaultsOHLCv();
  templates.insert(templates.end(), ParserDefaultsWeb().begin(), ParserDefaultsWeb().end());
  bool ok = true;
  int written = 0;
  for (const ParserDefault& d : templates) {
    for (const Seed& s : seeds) {
      if (std::wstring(s.tag) != d.tag) continue;
      std::string input = Narrow(d.parse) + '\0' + s.before;
      for (const char* line : s.kept) {
        if (!Kept(d.parse, s.set, line)) {
          std::fprintf(stderr, "%ls does not read %s\n", d.tag, line);
          ok = false;
        }
        input += std::string(line) + s.ending;
      }
      ok &= plat::atomic_write(dir / Narrow(d.tag), input.data(), input.size());
      ++written;
    }
  }
  // the index import's template, read in its own token set
  const ParserDefault& index = ParserDefaultIndexFRED();
  const char* indexLine = "2024-03-15,5117.09";
  ok &= Kept(index.parse, ParseTokenSet::Index, indexLine);
  const std::string input = Narrow(index.parse) + '\0' + "DATE,SP500\n" + indexLine + "\n2024-03-18,.\n";
  ok &= plat::atomic_write(dir / "FRED-Index-CSV", input.data(), input.size());
  // every template the program carries has its seed (the web update's and the period's share some tags)
  if (written != int(templates.size())) {
    std::fprintf(stderr, "%d of %zu templates have a seed\n", written, templates.size());
    ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) { return fuzzseeds::Main(argc, argv, WriteSeeds); }
