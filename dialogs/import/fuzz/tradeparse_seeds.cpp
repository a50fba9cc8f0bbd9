// Writes the seed inputs of dlgimport_trade_fuzz ("template \0 lines", the template one byte a
// character): the broker template the program carries with a broker's header line, a buy and a
// sale in amounts as brokers write them, and templates built from the trade set's other tokens
// (month names, two-digit years, multipliers) with lines they read. Each line meant to be read is
// parsed here with the program's own parser first, so a template that changes fails this program
// instead of leaving the fuzzer a seed it rejects at the first field.
// Usage: dlgimport_trade_fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/import/tradeparse.h"
#include "halvex/event.h"
#include "platform/paths.h"
#include "platform/testing/fuzzseeds.h"

namespace fs = std::filesystem;

namespace {

std::wstring Wide(const char* s) {
  std::wstring out;
  for (; *s; ++s) out += wchar_t(static_cast<unsigned char>(*s));
  return out;
}

std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += char(c);  // the templates are ASCII
  return out;
}

bool Reads(const std::wstring& tmpl, const char* line) {
  SParseItems items;
  const bool fits = TranslateTradeTemplate(tmpl.c_str(), nullptr, items);
  Zypevent::ClearZypevent();
  STransData rec;
  return fits && TradeLineParser(items).Parse(Wide(line), LineFault::None, rec);
}

bool WriteSeeds(const fs::path& dir) {
  const struct {
    const char* name;
    std::wstring tmpl;
    const char* header;
    std::vector<const char*> lines;
    const char* ending;
  } seeds[] = {
      {"broker-csv", ParserDefaultTransactions().parse,
       "Code,Company,Date,Type,Quantity,Unit Price,Trade Value,Brokerage,GST,Contract Note,Total Value\n",
       {"XYZ,\"XYZ HOLDINGS LTD\",15/03/2024,B,100,41.20,4120.00,19.95,2.00,C1234567,4141.95",
        "XYZ,\"XYZ HOLDINGS LTD\",18/03/2024,S,70,42.10,\"2,947.00\",19.95,2.00,C1234601,\"2,925.05\"",
        "ABC , ABCMINING , 01/07/2024 , B , 5000 , 0.355 , 1775.00 , 19.95 , 1.99 , C1240001 , 1796.94"},
       "\r\n"},
      {"month-names", L"[ ]<Day>-<Mon>-<Year>[,]<Code>[,]<BoS>[,]<Quantity>[,]<UnitPrice$>[,]<TotalValue$>",
       "", {"15-Mar-2024,XYZ,B,100,41.20,4141.95", "18-mar-2024,XYZ,S,70,42.10,2925.05"}, "\n"},
      {"scaled", L"<YY><MM><DD> <Code> <BoS> <Quantity/100> <UnitPrice*100> <Brokerage> <ContractNo>",
       "", {"240315 XYZ B 10000 0.4120 19.95 C1234567"}, "\n"},
  };
  bool ok = true;
  for (const auto& s : seeds) {
    std::string input = Narrow(s.tmpl) + '\0' + s.header;
    for (const char* line : s.lines) {
      if (!Reads(s.tmpl, line)) {
        std::fprintf(stderr, "%s: the template does not read %s\n", s.name, line);
        ok = false;
      }
      input += std::string(line) + s.ending;
    }
    ok &= plat::atomic_write(dir / s.name, input.data(), input.size());
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) { return fuzzseeds::Main(argc, argv, WriteSeeds); }
