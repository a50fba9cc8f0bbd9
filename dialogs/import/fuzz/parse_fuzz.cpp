// libFuzzer target: template translation and the line parse. Input bytes are "template \0 lines",
// the lines read by the import line reader (so byte-order marks, endings and NULs are exercised
// too). Each template is translated with every token set and each line parsed three times, with the
// compiled fragments, with CLParser and by the line plan (without a list view): all must agree, or
// the run aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/import/lineparse.h"

namespace {

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* split = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  std::size_t tlen = split ? std::size_t(split - data) : size;
  if (tlen > 512) return 0;
  std::wstring tmpl;
  for (std::size_t i = 0; i < tlen; ++i) tmpl += Windows1252ToWide(data[i]);
  std::string lines = split ? std::string(reinterpret_cast<const char*>(split + 1), size - tlen - 1) : std::string();
  if (lines.size() > 4096) return 0;

  for (ParseTokenSet set : {ParseTokenSet::Single, ParseTokenSet::EndOfDay, ParseTokenSet::Index}) {
    SParseItems items;
    ParseListView columns;
    SynthesisBoxes boxes;
    boxes.SetBits(15);
    TranslateParserTemplate(tmpl.c_str(), set, &columns, items, &boxes);
    Check(items.size() >= 2);
    ImportLineParser parser(items, set);
    ImportLineReader reader;
    reader.OpenBytes(lines);
    std::wstring line;
    LineFault fault;
    bool anyKept = false;
    while (reader.Next(line, fault)) {
      ParseListView a = columns, b = columns;
      a.InsertItem(0, L"Item");
      b.InsertItem(0, L"Item");
      _STradeData ra, rb;
      ParseLineOutcome oa = parser.Parse(line, fault, L"CODE", boxes, anyKept, ra, &a, 0, true);
      ParseLineOutcome ob = parser.Parse(line, fault, L"CODE", boxes, anyKept, rb, &b, 0, false);
      Check(oa.kept == ob.kept && oa.error == ob.error && ra.code == rb.code && ra.failed == rb.failed);
      Check(Same(ra.date, rb.date) && Same(ra.open, rb.open) && Same(ra.high, rb.high) && Same(ra.low, rb.low) &&
            Same(ra.close, rb.close) && Same(ra.adjClose, rb.adjClose) && Same(ra.ignore, rb.ignore) &&
            Same(ra.volume, rb.volume));
      for (int c = 0; c < int(columns.Columns().size()); ++c) Check(a.GetItemText(0, c) == b.GetItemText(0, c));
      _STradeData rw;
      ParseLineOutcome ow = parser.ParseWhole(line, fault, L"CODE", boxes, anyKept, rw);
      Check(ow.kept == oa.kept && ow.error == oa.error && rw.code == ra.code && rw.failed == ra.failed);
      Check(Same(rw.date, ra.date) && Same(rw.open, ra.open) && Same(rw.high, ra.high) && Same(rw.low, ra.low) &&
            Same(rw.close, ra.close) && Same(rw.adjClose, ra.adjClose) && Same(rw.ignore, ra.ignore) &&
            Same(rw.volume, ra.volume));
      anyKept = anyKept || oa.kept;
    }
  }
  return 0;
}
