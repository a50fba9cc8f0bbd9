// Writes the seed inputs of uihelpers_scanf_fuzz ("format \0 text", one byte a character): the
// formats the program reads its lines with, each beside a text it takes, so every kind of field
// and control (%i %x %f %F %a %c %s %T, [ ], $E, $J, $C, $N, ^) starts from a match.
// Usage: uihelpers_scanf_fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/testing/fuzzseeds.h"

namespace fs = std::filesystem;

namespace {

bool WriteSeeds(const fs::path& dir) {
  const struct {
    const char* name;
    const char* format;
    const char* text;
  } seeds[] = {
      {"number-cell", "[ ][%f][ ]", "  3.5 "},
      {"price-line", "[[ ]%9s[,]$C][[,][ ]%2i$C][%2i$C][%2i$C][[,][ ]%f$C][[,][ ]%f$C]", "BHP,24,03,15,41.2,42.75"},
      {"date", "[%2i$C][/%2i$C][/%4i$C]", "07/11/2024"},
      {"month-names", "$E{<>|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec}$C[ %4i]", "mar 2024"},
      {"average-name", "SMA%i$E{~|y|q|m|w|d}", "SMA20w"},
      {"tabbed-title", "%32T", "Open price  \t12"},
      {"jumps", "$J{;|:}$J{;|:}%i$C", "ab;cd:12"},
      {"ascii-and-char", "%a%a%c", "X*42"},
      {"hexadecimal", "%x[ %x]", "0x1F 2a"},
      {"currency", "%F$C[ %f]", "1,234.50 7e3"},
      {"early-end", "%i$C[$N%i]", "5"},
      {"none-of", "$E{a|b|^}%i$C", "b5"},
  };
  bool ok = true;
  for (const auto& s : seeds) {
    const std::string input = std::string(s.format) + '\0' + s.text;
    ok &= plat::atomic_write(dir / s.name, input.data(), input.size());
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) { return fuzzseeds::Main(argc, argv, WriteSeeds); }
