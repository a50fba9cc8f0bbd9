// libFuzzer target: the trade token set over a broker's lines. Input bytes are "template \0 lines",
// the lines read by the import line reader. Each line is parsed twice, with the compiled fragments
// and with CLParser: the two must agree, the row the import keeps (its line alone where it reads back)
// must read as the whole one, a record must read back from the records' store, and a kept record
// must carry a calendar date and finite numbers, or the run aborts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dialogs/import/tradeparse.h"
#include "halvex/event.h"
#include "platform/oledate.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool Sound(double v) { return v == kTradeMissing || std::isfinite(v); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* split = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  const std::size_t tlen = split ? std::size_t(split - data) : size;
  if (tlen > 512) return 0;
  std::wstring tmpl;
  for (std::size_t i = 0; i < tlen; ++i) tmpl += Windows1252ToWide(data[i]);
  const std::string lines =
      split ? std::string(reinterpret_cast<const char*>(split + 1), size - tlen - 1) : std::string();
  if (lines.size() > 8192) return 0;

  for (bool dividend : {false, true}) {
    SParseItems items;
    ParseListView columns;
    TranslateTradeTemplate(tmpl.c_str(), &columns, items, dividend);
    Zypevent::ClearZypevent();
    Check(!items.empty() && items.back().kind == TK_ORIGINAL);
    Check(int(columns.Columns().size()) == items.back().column + 1);
    TradeLineParser parser(items);
    const auto cells = std::make_shared<const TradeRowCells>(items, L"Item");
    ImportLineReader reader;
    reader.OpenBytes(lines);
    std::wstring line;
    LineFault fault;
    while (reader.Next(line, fault)) {
      ParseListView a = columns, b = columns;
      a.InsertItem(0, L"Item");
      b.InsertItem(0, L"Item");
      STransData ra, rb;
      const bool ka = parser.Parse(line, fault, ra, &a, 0, true);
      const bool kb = parser.Parse(line, fault, rb, &b, 0, false);
      Check(ka == kb);
      // the row as the import keeps it (its line alone where that reads back) reads the same
      ParseListView kept = columns;
      kept.SetLineCells(cells);
      kept.InsertItem(0, L"Item");
      STransData rk;
      Check(cells->Parser().ParseRow(line, fault, rk, kept, 0) == ka);
      for (int c = 0; c < int(columns.Columns().size()); ++c) Check(kept.GetItemText(0, c) == a.GetItemText(0, c));
      if (!ka) continue;
      // and the record as the import's list keeps it
      TradeRecordList<STransData> stored;
      stored.push_back(ra);
      const STransData back = stored[0];
      Check(back.code == ra.code && back.company == ra.company && back.contractNo == ra.contractNo &&
            back.bos == ra.bos && Same(back.date, ra.date) && Same(back.gst, ra.gst) && Same(back.quantity, ra.quantity));
      Check(ra.date > 0 && Same(ra.date, rb.date));
      plat::DateParts parts{};
      Check(plat::ole_to_parts(ra.date, parts));
      Check(ra.code == rb.code && ra.company == rb.company && ra.contractNo == rb.contractNo && ra.bos == rb.bos);
      for (auto m : {&STransData::brokerage, &STransData::totalValue, &STransData::tradeValue, &STransData::unitPrice,
                     &STransData::quantity, &STransData::gst}) {
        Check(Sound(ra.*m));
        Check(Same(ra.*m, rb.*m));
      }
      for (int c = 0; c < int(columns.Columns().size()); ++c) Check(a.GetItemText(0, c) == b.GetItemText(0, c));
    }
  }
  Zypevent::ClearZypevent();
  return 0;
}
