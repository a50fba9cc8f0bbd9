// TavrinDStore: market data store helpers.
//
// A data set is a node of a store whose descendants are year, month and day nodes ("Y%04d",
// "M%02d", "D%02d"), each carrying one stored bar record. This header holds the one codec of that
// record, the period record every reader of prices works with, and the readers, merges and split
// preprocessing of data sets.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <string>

#include "halvex/store.h"
#include "halvex/tree.h"
#include "halvex/value.h"
#include "peer/core/zypeertarget.h"
#include "uihelpers/coletime.h"

// ---- stored bar record ----------------------------------------------------------------------
//
// Little-endian, read and written unaligned:
//   0 i32 date (year * 10000 + month * 100 + day)   4 f64 open   12 f64 high   20 f64 low
//   28 f64 close   36 f64 volume   [44 f64 short positions   52 i32 short share * 100]
// 44 or more bytes make a bar; 56 or more carry the short positions. Bytes past 56 belong to
// whoever wrote them and are kept by every writer here.
namespace dstore {

static_assert(std::endian::native == std::endian::little, "the bar record is read in place as little-endian");

// A value that was not supplied: the most negative finite double.
inline constexpr double kMissing = std::numeric_limits<double>::lowest();

inline constexpr std::size_t kBarBytes = 44;
inline constexpr std::size_t kBarShortsBytes = 56;

// Present values. Readers count a value above 1e-6, writers one above 1e-7; no real price, volume
// or short count lies between, so the two never disagree on real data.
inline constexpr double kReadThreshold = 1e-6;
inline constexpr double kWriteThreshold = 1e-7;
constexpr bool IsPresent(double v) { return v > kReadThreshold; }
constexpr bool IsPresentToWrite(double v) { return v > kWriteThreshold; }

#pragma pack(push, 1)
struct BarImage {
  std::int32_t date;
  double open, high, low, close, volume;
};
struct BarShortsImage {
  BarImage bar;
  double shorts;
  std::int32_t share;
};
#pragma pack(pop)
static_assert(sizeof(BarImage) == kBarBytes);
static_assert(sizeof(BarShortsImage) == kBarShortsBytes);
static_assert(offsetof(BarImage, open) == 4 && offsetof(BarImage, high) == 12 && offsetof(BarImage, low) == 20 &&
              offsetof(BarImage, close) == 28 && offsetof(BarImage, volume) == 36);
static_assert(offsetof(BarShortsImage, shorts) == 44 && offsetof(BarShortsImage, share) == 52);

// One record, decoded. hasShorts tells the 56-byte form; without it shorts is kMissing, share 0.
struct Bar {
  std::int32_t date = 0;
  double open = kMissing, high = kMissing, low = kMissing, close = kMissing, volume = kMissing;
  bool hasShorts = false;
  double shorts = kMissing;
  std::int32_t share = 0;
};

// False (out untouched) below 44 bytes.
inline bool DecodeBar(const void* bytes, std::size_t size, Bar& out) {
  if (!bytes || size < kBarBytes) return false;
  BarImage b;
  std::memcpy(&b, bytes, sizeof b);
  out.date = b.date;
  out.open = b.open;
  out.high = b.high;
  out.low = b.low;
  out.close = b.close;
  out.volume = b.volume;
  out.hasShorts = size >= kBarShortsBytes;
  out.shorts = kMissing;
  out.share = 0;
  if (out.hasShorts) {
    BarShortsImage s;
    std::memcpy(&s, bytes, sizeof s);
    out.shorts = s.shorts;
    out.share = s.share;
  }
  return true;
}

// Writes 44 bytes, or 56 when the bar has shorts; returns the count. `out` holds at least 56.
inline std::size_t EncodeBar(const Bar& bar, void* out) {
  BarShortsImage s{{bar.date, bar.open, bar.high, bar.low, bar.close, bar.volume}, bar.shorts, bar.share};
  const std::size_t n = bar.hasShorts ? kBarShortsBytes : kBarBytes;
  std::memcpy(out, &s, n);
  return n;
}

// Whether a stored value is a bar record (a byte value of 44 or more bytes), and one with shorts.
inline bool IsBarRecord(const QevmsgData& v) {
  return hvx::IsBinaryType(v.c_type()) && v.c_size() >= kBarBytes;
}
inline bool HasShortsRecord(const QevmsgData& v) {
  return hvx::IsBinaryType(v.c_type()) && v.c_size() >= kBarShortsBytes;
}

inline bool ReadBar(const QevmsgData& v, Bar& out) {
  return IsBarRecord(v) && DecodeBar(v.data(), v.c_size(), out);
}

// A new stored value of 44 or 56 bytes.
inline QevmsgData BarData(const Bar& bar) {
  unsigned char bytes[kBarShortsBytes];
  const std::size_t n = EncodeBar(bar, bytes);
  return QevmsgData::Bytes(bytes, n);
}

// Writes the bar into a stored value, never shortening it: a longer record keeps its size and its
// bytes past the bar (a 56-byte record written from a bar without shorts keeps its shorts), a
// shorter or non-record value becomes a new record.
inline void WriteBar(QevmsgData& v, const Bar& bar) {
  unsigned char bytes[kBarShortsBytes];
  const std::size_t n = EncodeBar(bar, bytes);
  if (!IsBarRecord(v) || v.c_size() < n) {
    std::vector<unsigned char> grown(n);
    if (IsBarRecord(v)) std::memcpy(grown.data(), v.data(), v.c_size());
    std::memcpy(grown.data(), bytes, n);
    v = QevmsgData::Bytes(grown.data(), grown.size());
    return;
  }
  std::memcpy(v.data(), bytes, n);
}

// Fields of a bar record, as bits of a fill-only mask (see kFillOnlyAttr).
enum : std::uint32_t { kFillOpen = 1, kFillHigh = 2, kFillLow = 4, kFillClose = 8, kFillVolume = 16 };

// Field-wise merge of one bar into another: each present source value (open, high, low, close,
// volume; shorts with their share) replaces dst's when overwrite is set, else fills an absent one;
// the price and volume fields named in fillOnly only fill, whatever overwrite says. dst keeps its
// date unless it has none. Returns whether dst changed.
inline bool MergeBar(Bar& dst, const Bar& src, bool overwrite, std::uint32_t fillOnly = 0) {
  bool changed = false;
  auto take = [&](double& d, double s, std::uint32_t bit) {
    if (IsPresentToWrite(s) && ((overwrite && !(fillOnly & bit)) || !IsPresentToWrite(d)) && d != s) {
      d = s;
      changed = true;
    }
  };
  if (dst.date == 0 && src.date != 0) {
    dst.date = src.date;
    changed = true;
  }
  take(dst.open, src.open, kFillOpen);
  take(dst.high, src.high, kFillHigh);
  take(dst.low, src.low, kFillLow);
  take(dst.close, src.close, kFillClose);
  take(dst.volume, src.volume, kFillVolume);
  if (src.hasShorts && IsPresentToWrite(src.shorts) &&
      (overwrite || !dst.hasShorts || !IsPresentToWrite(dst.shorts))) {
    if (!dst.hasShorts || dst.shorts != src.shorts || dst.share != src.share) changed = true;
    dst.hasShorts = true;
    dst.shorts = src.shorts;
    dst.share = src.share;
  }
  return changed;
}

// The period unit a node name gives ('D', 'W', 'M', 'Q' or 'Y'), 0 for a node that is no bar.
constexpr wchar_t PeriodUnitOf(const wchar_t* name) {
  if (!name) return 0;
  switch (name[0]) {
    case L'D': case L'W': case L'M': case L'Q': case L'Y': return name[0];
    default: return 0;
  }
}

// ---- edits written behind ---------------------------------------------------------------------
//
// An import may write into a data set whose bars live only in its cache file: the record goes
// into the set's own period nodes, and the merge below applies it to the stored bars when the set
// is next paged in or saved. Values written with Overwrite off must then fill stored values that
// are absent and leave present ones: their record node carries this attribute, a mask of kFill*
// bits. The merge honours it and never copies it into the merged set.
inline constexpr const wchar_t* kFillOnlyAttr = L"$FillOnly";

// The fill-only mask of a record node; 0 when it carries none.
std::uint32_t FillOnlyMask(const QevmsgField& node);
// Sets (mask 0: removes) the fill-only mask of a record node.
void SetFillOnlyMask(QevmsgField& node, std::uint32_t mask);
// Removes every fill-only mask from the period nodes below node (node included): once a set's own
// nodes are its whole content there are no stored values left to judge against.
void DropFillOnlyMasks(QevmsgField& node);

}  // namespace dstore

// ---- periods ----------------------------------------------------------------------------------

// One bar of a data set as the extraction gives it. The split fields carry meaning only when
// splitKind is not 0.
struct OHLCvsPeriod {
  double open = dstore::kMissing;
  double high = dstore::kMissing;
  double low = dstore::kMissing;
  double close = dstore::kMissing;
  double volume = 0;                    // never negative
  double shorts = dstore::kMissing;     // short positions
  std::int32_t shortsShare = 0;         // short positions' share * 100
  char16_t unit = u'D';                 // 'D', 'W', 'M', 'Q' or 'Y'
  double date = 0;                      // OLE date; a synthesised period's first day
  std::uint16_t splitKind = 0;          // 0 none, 1 split, 2 reverse split, 3 demerger
  std::uint16_t sharesBefore = 0;
  std::uint16_t sharesAfter = 0;
  double demerge = 0;                   // retained ratio of a demerger
};

// The period list: in the extraction's order, copied by value.
using OHLCvsPeriodList = std::vector<OHLCvsPeriod>;

// ---- merges and split preprocessing -------------------------------------------------------------

// Merges the bar nodes of src into dest, level by level; unit is the letter expected at this level
// ('Y' for a data-set node). Matching nodes are merged field by field: a present source value
// replaces dest's (overwrite nonzero, unless the source node's fill-only mask names the field) or
// fills an absent one; a record is never shortened; dest keeps its attributes and gains those it
// lacks. Missing nodes are inserted in name (date) order. Fill-only masks never reach dest.
// After a merge into a data-set node that changes which day starts the set, or brings split
// records, the split preprocessing runs again. Throws a Zypevent* when a month node stands where
// years are expected. Returns 1.
int QVStore_MergeOHLCvsItems(QevmsgField& dest, const QevmsgField& src, wchar_t unit, int overwrite);
// The same for index data sets.
int QVStore_MergeIndexDSetItems(QevmsgField& dest, const QevmsgField& src, wchar_t unit, int overwrite);
// Numbers the split records of an OHLCv set and writes their cumulative price and volume factors;
// the first day carries the base marker (the count of splits and the product of all factors), a
// real split recorded on it keeps its kind. Returns the number of splits.
int QVStorePreprocess_OHLCvsSplits(QevmsgField& set);

// ---- extraction -------------------------------------------------------------------------------

// Appends the periods of a set to list: every stored bar in stored order (days adjusted for the
// splits the preprocessing numbered) with the weeks, months and quarters the days fall in, and
// the days folded into their week and month and the months into their quarter and year. A set
// that was never preprocessed is read unadjusted. Always true.
bool DStoreExtract_OHLCvsItems(const QevmsgField& set, OHLCvsPeriodList& list);
// The number of bars of the finest unit in the set, the dates of its first and last bar and the
// unit's name ("Day", "Week", "Month", "Quarter", "Year"). Outputs may be null; with no bars
// they are left untouched.
int DStoreExtract_OHLCvsLimits(const QevmsgField& set, COleDateTime* first, COleDateTime* last,
                               std::wstring* unitName);
// The number of period nodes (names beginning with D, W, M, Q or Y) at every level; day nodes are
// not descended into.
unsigned int DStoreExtract_OHLCvsCount(const QevmsgField& set);
unsigned int DStoreExtract_IndexDSetCount(const QevmsgField& set);
// The values of one stored bar as stored; shorts and share from the 56-byte form, else the
// missing value and 0. 0, or -1 (outputs missing) when the item carries no bar record.
int DStoreExtract_OHLCvs(const QevmsgField& item, double& open, double& high, double& low, double& close,
                         double& volume, double& shorts, std::int32_t& share);
// The four prices of one index record. 0, or -1 (outputs missing) when it carries no record.
int DStoreExtract_IndexDSet(const QevmsgField& item, double& open, double& high, double& low, double& close);
// The "CurrencyCode" of the market the node lies in (the nearest node marked "$Market"). 1 when
// found; 0 with an empty code when not, or outside any market.
int DStoreExtract_CurrencyCode(const QevmsgField& node, std::wstring& code);

// ---- peer targets ---------------------------------------------------------------------------------

// A named target holding the periods of one OHLCv data set, loaded from a store by its path.
class CDStoreOHLCv : public ZypeerTarget {
 public:
  explicit CDStoreOHLCv(const wchar_t* tag);
  ~CDStoreOHLCv() override;

  const wchar_t* GetTag() const { return m_tag.c_str(); }
  OHLCvsPeriodList* GetOHLCvDataset() { return &m_periods; }
  // Replaces the periods with those of the data set at path (".root.name..."): 0. When the store
  // has no such node the list stays empty and 1 is returned, with the error event left pending on
  // the calling thread (not thrown).
  int AttachOHLCv(ZypmsgMgr* store, const wchar_t* path);

 private:
  std::wstring m_tag;
  OHLCvsPeriodList m_periods;
};

// The base of dialogs that ask the data-store explorer for a stock's details: the answer,
// "DStoreStockDetailsRSP", comes back to the asking target marked as its own (HasOwnership).
class CDStoreTarget : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(CDStoreTarget, ZypeerTarget)

 public:
  CDStoreTarget() = default;
  CDStoreTarget(ZypeerTarget* parent, short order) : ZypeerTarget(parent, order) {}
  ~CDStoreTarget() override;
  static const wchar_t* GetThisClassName() { return L"CDStoreTarget"; }

  // Posts "DStoreStockDetailsREQ" from and to "MFC"; each text is sent only when given and not
  // empty. Failures are reported here; always 1.
  int Post_DStoreStockDetailsREQ(const wchar_t* storeName, const wchar_t* exchange, const wchar_t* stockCode);
};
