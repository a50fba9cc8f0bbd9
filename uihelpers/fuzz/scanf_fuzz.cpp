// libFuzzer target: CStringParser::Scanf with a random format and text. Input bytes are
// "format \0 text", each byte one wide character. The format is made safe for the variadic call:
// widths are explicit and at most 64, and at most kArgs arguments are taken, each a buffer that
// holds any of the output types. Jumps nested in jumps rescan the text once per outer position, so
// the time grows with the text's length to the power of the nesting: formats keep at most two
// jumps, and texts at most 256 characters, to keep each run short.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>

#include "halvex/halvex.h"
#include "uihelpers/stringparser.h"

namespace {

constexpr int kArgs = 24;
constexpr int kBuffer = 64;
constexpr int kJumps = 2;
constexpr std::size_t kText = 256;

// Rewrites the format so every width is explicit and at most kBuffer, and cuts it where it would
// take more than kArgs arguments.
std::wstring SafeFormat(const std::wstring& in) {
  std::wstring out;
  int args = 0, jumps = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    wchar_t c = in[i];
    if (c == L'%') {
      if (args + 1 > kArgs) break;
      ++args;
      out += c;
      std::size_t j = i + 1;
      if (j < in.size() && in[j] == L'*') {
        out += L"9";
        ++j;
      } else {
        long width = 0;
        bool any = false;
        while (j < in.size() && in[j] >= L'0' && in[j] <= L'9') {
          width = std::min<long>(kBuffer, width * 10 + (in[j] - L'0'));
          any = true;
          ++j;
        }
        if (any) out += std::to_wstring(width);
      }
      if (j < in.size()) out += in[j];
      i = j;
      continue;
    }
    if (c == L'\\') {
      out += c;
      if (i + 1 < in.size()) out += in[++i];
      continue;
    }
    if (c == L'$') {
      out += c;
      if (i + 1 < in.size()) {
        wchar_t k = in[++i];
        if (k == L'E' || k == L'J') {
          if (args + 1 > kArgs || (k == L'J' && ++jumps > kJumps)) {
            out.pop_back();
            break;
          }
          ++args;
        }
        out += k;
      }
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring format, text;
  std::size_t i = 0;
  for (; i < size && data[i] != 0; ++i) format += wchar_t(data[i]);
  for (++i; i < size && text.size() < kText; ++i)
    if (data[i] != 0) text += wchar_t(data[i]);
  std::wstring safe = SafeFormat(format);

  alignas(16) static wchar_t buffers[kArgs][kBuffer];
  void* a[kArgs];
  for (int k = 0; k < kArgs; ++k) a[k] = buffers[k];

  CStringParser parser(text.c_str());
  for (int round = 0; round < 3; ++round) {
    try {
      parser.Scanf(safe.c_str(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                   a[13], a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21], a[22], a[23]);
    } catch (Zypevent* e) {
      e->Cancel(false);
    }
  }
  std::wstring seps = text.substr(0, 2);
  parser.Argument(1, seps.c_str());
  parser.Switch(0, L" ", 1, seps.c_str());
  parser.JumpOver(seps.c_str());
  parser.Consume();
  (void)parser[3];
  CLParser_ExtractDomain(text.c_str());
  return 0;
}
