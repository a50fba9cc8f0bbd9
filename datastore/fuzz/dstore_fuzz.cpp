// Data sets from arbitrary bytes: a record image is rebuilt (item 1 the destination set, item 2
// the source) and run through extraction, limits, counts, both merges and the split
// preprocessing. Nothing may crash, read out of bounds or loop; merges may refuse by throwing.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "datastore/TavrinDStore.h"
#include "halvex/halvex.h"

namespace {

void Read(const QevmsgField& set) {
  OHLCvsPeriodList list;
  DStoreExtract_OHLCvsItems(set, list);
  for (const OHLCvsPeriod& p : list)
    if (p.unit != u'D' && p.unit != u'W' && p.unit != u'M' && p.unit != u'Q' && p.unit != u'Y') __builtin_trap();
  COleDateTime first, last;
  std::wstring unit;
  DStoreExtract_OHLCvsLimits(set, &first, &last, &unit);
  DStoreExtract_OHLCvsCount(set);
  std::wstring code;
  DStoreExtract_CurrencyCode(set, code);
  ZypmsgRecurs w(set);
  double o, h, l, c, v, s;
  std::int32_t share;
  for (int i = 0; i < 64 && w.Next(); ++i) {
    DStoreExtract_OHLCvs(w, o, h, l, c, v, s, share);
    DStoreExtract_IndexDSet(w, o, h, l, c);
  }
}

template <typename F>
void Refusable(F f) {
  try {
    f();
  } catch (Zypevent* e) {
    e->Cancel(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // the preprocessing prints every record it changes
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[size ? size : 1]);
  if (size) std::memcpy(buf.get(), data, size);
  QevmsgBSTR rec;
  if (rec.Rebuild(buf.get(), size)) {
    QevmsgField a = rec.r_item(1), b = rec.r_item(2);
    if (!a) a.Seat(rec.r_root());
    if (!b) b.Seat(a);
    Read(a);
    Read(b);
    const int overwrite = size & 1;
    QevmsgField merged = a.Clone();
    Refusable([&] { QVStore_MergeOHLCvsItems(merged, b, L'Y', overwrite); });
    Refusable([&] { QVStore_MergeOHLCvsItems(merged, merged, L'Y', !overwrite); });
    Read(merged);
    QevmsgField index = b.Clone();
    Refusable([&] { QVStore_MergeIndexDSetItems(index, a, L'Y', overwrite); });
    QVStorePreprocess_OHLCvsSplits(index);
    QVStorePreprocess_OHLCvsSplits(index);
    Read(index);
    if (!merged.AssertValid() || !index.AssertValid()) __builtin_trap();
  }
  Zypevent::ClearZypevent();
  return 0;
}
