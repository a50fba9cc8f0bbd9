// The table of rows: registration at load time, lookups by short name and key.
#include "charts/series/oscillators/frame/oscrow.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "platform/text.h"

namespace {
// Keeps the registry of oscillator rows and checks each row before it gets in. Registrars in other
// source files run during static initialisation, in no fixed order between files, so the list is a
// function-local static that exists from its first use. OscRegisterRow passes a row through
// OscCheckRow and stores only its address; lookups then walk the list. Because refused rows never
// enter it, the frame can use a found row's indices without checking them against its lists again.
std::vector<const OscRow*>& Rows() {
  static std::vector<const OscRow*> rows;
  return rows;
}
}  // namespace

// Returns the first problem found, or an empty string. The basic tests return at once; after them
// `bad` keeps the first message while the remaining checks still run.
std::wstring OscCheckRow(const OscRow& r) {
  // Comes first because the short name is used to build the prefix of the later messages, and a
  // wide string cannot be made from a null pointer.
  if (!r.shortName || !*r.shortName || !r.seriesNode) return L"a row without a short name or series node";
  const std::wstring who = std::wstring(r.shortName) + L": ";
  if (r.columns < 1 || r.columns > kOscMaxColumns) return who + L"columns out of 1.." + std::to_wstring(kOscMaxColumns);
  if (!r.compute) return who + L"no kernel adapter";
  // The params are handed to the kernel in arrays of kOscMaxParams doubles, so a longer list would
  // not fit.
  if (r.params.size() > static_cast<std::size_t>(kOscMaxParams) || r.seriesParams.size() > static_cast<std::size_t>(kOscMaxParams))
    return who + L"too many params";
  if (r.cached > kOscMaxCached) return who + L"too many cached values";
  const int cols = r.columns, params = static_cast<int>(r.params.size()), styles = static_cast<int>(r.styles.size()),
            values = static_cast<int>(r.values.size());
  std::wstring bad;
  // With 3 columns, 0 to 2 pass. -1 means "none" and passes only where the column is optional.
  auto col = [&](int c, const wchar_t* what, bool optional) {
    if ((optional && c == -1) || (c >= 0 && c < cols)) return;
    if (bad.empty()) bad = who + L"column " + std::to_wstring(c) + L" of " + what;
  };
  // Unlike `col`, this accepts -1 everywhere, so an index that must be present needs a test of its
  // own, as a band's brush has below.
  auto in = [&](int i, int n, const wchar_t* what) {
    if ((i == -1 || (i >= 0 && i < n)) || !bad.empty()) return;
    bad = who + L"index " + std::to_wstring(i) + L" of " + what;
  };
  col(r.main, L"main", false);
  // kOscNoSignal is -2, which `col` would refuse, so it is let through here. -1 stands for the
  // main column.
  if (r.signalSource != kOscNoSignal) col(r.signalSource, L"signalSource", true);
  col(r.mapColumn, L"mapColumn", false);
  for (int c : r.limits.unitColumns) col(c, L"limits.unitColumns", false);
  col(r.limits.windowRequire, L"limits.windowRequire", true);
  for (int v : r.limits.windowValues) in(v, values, L"limits.windowValues");
  for (int p : r.limits.includeLevels) in(p, params, L"limits.includeLevels");
  col(r.crossing.main, L"crossing.main", true);
  col(r.crossing.compare, L"crossing.compare", true);
  in(r.crossing.levelParam, params, L"crossing.levelParam");
  col(r.smoothing.line, L"smoothing.line", true);
  col(r.smoothing.signal, L"smoothing.signal", true);
  col(r.smoothing.smoothed, L"smoothing.smoothed", true);
  if (r.smoothing.smoothed >= 0 && r.smoothing.line < 0 && bad.empty()) bad = who + L"smoothing without its line";
  // Only column and difference values read columns. The crossing state, its age and the signal
  // base's values may leave a and b at -1.
  for (const OscValue& v : r.values) {
    if (v.kind == OscValueKind::kColumn || v.kind == OscValueKind::kDiff) col(v.a, L"a value", false);
    if (v.kind == OscValueKind::kDiff) col(v.b, L"a difference", false);
  }
  for (const OscLegendLine& l : r.legend) {
    in(l.value, values, L"legend");
    col(l.presentColumn, L"legend presentColumn", true);
  }
  for (const OscLine& l : r.lines) {
    col(l.column, L"a line", false);
    col(l.smoothedColumn, L"a line's smoothedColumn", true);
    in(l.style, styles, L"a line's style");
    // Checked against the label's fixed number of cached slots, not against the row's own `cached`
    // count.
    in(l.cached, kOscMaxCached, L"a line's cached value");
  }
  for (const OscHistogram& h : r.histograms) {
    col(h.a, L"a histogram", false);
    col(h.b, L"a histogram", true);
    in(h.penColour, styles, L"a histogram's colour");
    in(h.brush, styles, L"a histogram's brush");
    in(h.cached, kOscMaxCached, L"a histogram's cached value");
  }
  for (const OscLevel& l : r.levels) {
    in(l.param, params, L"a level's param");
    in(l.pen, styles, L"a level's pen");
    in(l.fillBrush, styles, L"a level's brush");
    col(l.fillColumn, L"a level's fill", true);
  }
  for (const OscFillZero& f : r.fills) {
    col(f.column, L"a fill", false);
    in(f.brush, styles, L"a fill's brush");
  }
  const int variants = static_cast<int>(r.variants.size());
  for (const OscLine& l : r.lines) in(l.variant, variants, L"a line's variant");
  for (const OscBand& b : r.bands) {
    col(b.upper, L"a band", false);
    col(b.lower, L"a band", false);
    in(b.brush, styles, L"a band's brush");
    in(b.brushBelow, styles, L"a band's second brush");
    in(b.cachedUpper, kOscMaxCached, L"a band's cached value");
    in(b.cachedLower, kOscMaxCached, L"a band's cached value");
    // The index check above lets -1 through, but a band has nothing to be filled with unless it
    // names a brush.
    if (b.brush < 0 && bad.empty()) bad = who + L"a band without a brush";
    // shiftDate is null by default, so a shifted band or line has to come with the function that
    // gives its date.
    if (b.shifted && !r.shiftDate && bad.empty()) bad = who + L"a shifted band without shiftDate";
  }
  for (const OscLine& l : r.lines)
    if (l.shifted && !r.shiftDate && bad.empty()) bad = who + L"a shifted line without shiftDate";
  for (const OscLabelVariant& v : r.variants)
    if ((!v.tag || !*v.tag) && bad.empty()) bad = who + L"a label variant without a tag";
  // A column left to its readers may not be one the calculation or the drawing takes.
  for (int c : r.onRequest) {
    col(c, L"onRequest", false);
    // Gathers the columns that calculation and drawing read. The -1 and -2 entries for "none" do
    // no harm, since an on-request column below 0 has already been reported.
    std::vector<int> used = {r.main, r.signalSource, r.mapColumn, r.limits.windowRequire, r.crossing.main,
                             r.crossing.compare, r.smoothing.line, r.smoothing.signal, r.smoothing.smoothed};
    used.insert(used.end(), r.limits.unitColumns.begin(), r.limits.unitColumns.end());
    for (const OscLine& l : r.lines) used.insert(used.end(), {l.column, l.smoothedColumn});
    for (const OscHistogram& h : r.histograms) used.insert(used.end(), {h.a, h.b});
    for (const OscLevel& l : r.levels) used.push_back(l.fillColumn);
    for (const OscFillZero& f : r.fills) used.push_back(f.column);
    for (const OscBand& b : r.bands) used.insert(used.end(), {b.upper, b.lower});
    for (const OscLegendLine& l : r.legend) used.push_back(l.presentColumn);
    // Only values that widen the window limits count as used. Other script values may name an
    // on-request column, which is then computed when a reader asks.
    for (int v : r.limits.windowValues) {
      // A bad index was reported earlier but did not stop the checks, so it has to be skipped
      // before it is used on the list.
      if (v < 0 || v >= values) continue;
      const OscValue& value = r.values[static_cast<std::size_t>(v)];
      used.insert(used.end(), {value.a, value.b});
    }
    if (std::find(used.begin(), used.end(), c) != used.end() && bad.empty())
      bad = who + L"column " + std::to_wstring(c) + L" is drawn or calculated with, not left to a request";
  }
  for (const OscCaptionPiece& p : r.caption) {
    in(p.colourStyle, styles, L"a caption colour");
    // Each letter is turned into the index FormatOne will use: '2' is param 2 and 'c' is cached
    // value 2. In a row with five params '5' is refused. Letters such as 'm' need no index.
    for (const char* a = p.args ? p.args : ""; *a && bad.empty(); ++a) {
      if (*a >= '0' && *a <= '9') in(*a - '0', params, L"a caption param");
      if (*a >= 'a' && *a <= 'f') in(*a - 'a', kOscMaxCached, L"a caption value");
    }
  }
  return bad;
}

// The address is kept, not a copy, so the row must live as long as the program, as a static one
// does. A refused row is only reported; the program goes on and OscFindRow will not find it.
void OscRegisterRow(const OscRow& row) {
  if (const std::wstring bad = OscCheckRow(row); !bad.empty()) {
    std::fprintf(stderr, "oscillator row refused: %s\n", plat::to_utf8(bad).c_str());
    return;
  }
  auto& rows = Rows();
  // Compares addresses, so registering the same row twice has no effect. Two different rows with
  // one short name would both be kept.
  if (std::find(rows.begin(), rows.end(), &row) == rows.end()) rows.push_back(&row);
}

// Returns the first match in registration order, or null for a null or unknown name. The
// comparison needs no null test, because OscCheckRow refuses rows without a short name.
const OscRow* OscFindRow(const wchar_t* shortName) {
  if (!shortName) return nullptr;
  for (const OscRow* r : Rows())
    if (std::wcscmp(r->shortName, shortName) == 0) return r;
  return nullptr;
}

std::vector<const OscRow*> OscAllRows() {
  // Sorts a copy, which leaves the registry in its own order and makes the result independent of
  // the order in which source files were initialised.
  std::vector<const OscRow*> rows = Rows();
  std::sort(rows.begin(), rows.end(),
            [](const OscRow* a, const OscRow* b) { return std::wcscmp(a->shortName, b->shortName) < 0; });
  return rows;
}

// A null key fails the loop condition at once and gives -1. If a key occurs twice, the first entry
// wins.
int OscRowIndex(const std::vector<OscParam>& list, const wchar_t* key) {
  for (std::size_t i = 0; key && i < list.size(); ++i)
    if (plat::iequals(list[i].key, key)) return static_cast<int>(i);
  return -1;
}

int OscRowIndex(const std::vector<OscStyle>& list, const wchar_t* key) {
  for (std::size_t i = 0; key && i < list.size(); ++i)
    if (plat::iequals(list[i].key, key)) return static_cast<int>(i);
  return -1;
}

int OscRow::ParamIndex(const wchar_t* key) const { return OscRowIndex(params, key); }
int OscRow::StyleIndex(const wchar_t* key) const { return OscRowIndex(styles, key); }

// The index is a position in `values`, the same numbering that legend lines and window limits use.
int OscRow::ValueIndex(const wchar_t* name) const {
  for (std::size_t i = 0; name && i < values.size(); ++i)
    if (plat::iequals(values[i].name, name)) return static_cast<int>(i);
  return -1;
}
