/*
 * Holds price bars and splits in memory, fills a pane series from the bars and keeps a replay
 * position over them. Bars enter through the append methods in the caller's order; nothing sorts
 * them, and IsValid reports whether the dates ascend. Replay state is a position and a record that
 * must change together, and it has to be dropped before the records are removed. Cursors made by
 * GraphOHLCvsCursFactory walk the same records with a position of their own. The second class
 * keeps records and splits in the same way but has no replay.
 */
#include "charts/model/ohlcvsdset.h"

#include <cmath>
#include <limits>
#include <new>

#include "charts/model/axis.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/model/graphformitems.h"
#include "halvex/event.h"
#include "halvex/store.h"

namespace {

OHLCvsSplit MakeSplit(double date, wchar_t letter, unsigned kind, unsigned before, unsigned after, double factor) {
  OHLCvsSplit s;
  s.nPUnits = PUnitsFromLetter(letter);
  s.date = date;
  s.kind = kind;
  s.before = before;
  s.after = after;
  s.factor = factor;
  return s;
}

// The older way of attaching: the records go (the splits stay) and the store is only asked
// whether the path exists; its node is not read, so the data set stays empty either way.
int AttachChecked(ZypmsgMgr* store, const wchar_t* path, const wchar_t* module) {
  const wchar_t* p = path ? path : L"";
  // A null store or null path counts as a missing path and takes the error route, which answers 1;
  // 0 means the path was found.
  const bool exists = store && path && !store->RootPath2Object(path).IsVoid();
  Zypevent::ClearZypevent();  // the lookup's own miss is replaced by the answer below
  if (exists) return 0;
  const std::wstring root = store ? store->GetRootname() : std::wstring();
  Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
  ev->Module_(L"%s", module);
  ev->SetFParam(L"lpszDatasetPath", QevmsgData(p));
  ev->Message(L"%s", p);
  ev->Message(L"Dataset [%s] does not exist in Datastore[%s]", root.c_str(), p);
  ev->SetLast();
  return 1;
}

// The stored period's bar as a data set keeps it.
template <typename Record>
void FillBar(Record& rec, double date, double open, double high, double low, double close, double volume,
             double shorts, int flag) {
  // Sets just the fields both record types fill alike; unit, letter and index are left to the
  // append methods.
  rec.date = date;
  rec.open = open;
  rec.high = high;
  rec.low = low;
  rec.close = close;
  rec.volume = volume;
  rec.shorts = shorts;
  rec.flag = flag;
}

}  // namespace

// --- GraphOHLCvsDSet ---------------------------------------------------------------------------

GraphOHLCvsDSet* GraphOHLCvsDSet::Factory(const wchar_t* tag) { return new (std::nothrow) GraphOHLCvsDSet(tag); }

GraphOHLCvsDSet::GraphOHLCvsDSet(const wchar_t* tag) : m_strTag(tag ? tag : L"") { m_strObjectType = L"OHLCvsDSet"; }

GraphOHLCvsDSet::~GraphOHLCvsDSet() = default;

// Equal neighbouring dates pass, so bars of different units may share a date. An empty set or a
// single record is valid, and the argument is ignored.
int GraphOHLCvsDSet::IsValid(int) const {
  for (std::size_t i = 1; i < m_records.GetCount(); ++i)
    if (m_records[i]->date < m_records[i - 1]->date) return 0;
  return 1;
}

void GraphOHLCvsDSet::AppendOHLCvsDSet(double date, wchar_t letter, double open, double high, double low, double close,
                                       double volume, double shorts, int flag) {
  OHLCvsDSet* rec = m_records.Append();
  FillBar(*rec, date, open, high, low, close, volume, shorts, flag);
  rec->nPLetter = static_cast<std::uint32_t>(letter);
  rec->nPUnits = static_cast<std::uint8_t>(PUnitsFromLetter(letter));
  // The record is already in the list here, so the count less one is its zero-based place: the
  // first bar gets 0.
  rec->index = static_cast<std::uint32_t>(m_records.GetCount() - 1);
}

void GraphOHLCvsDSet::AppendOHLCvsSplits(double date, wchar_t letter, unsigned kind, unsigned before, unsigned after,
                                         double factor) {
  m_splits.AddTail(MakeSplit(date, letter, kind, before, after, factor));
}

const wchar_t* GraphOHLCvsDSet::GetDSetTypestr() const {
  switch (m_nType) {
    case DSET_OHLCV: return L"OHLCvsDSet";
    case DSET_RATIO: return L"RatioDSet";
    case DSET_INDEX: return L"IndexDSet";
    default: return L"UnknownDSet";
  }
}

const std::wstring& GraphOHLCvsDSet::SetOHLCvsDSetname(const wchar_t* text) { return m_strName = text ? text : L""; }
const std::wstring& GraphOHLCvsDSet::SetOHLCvsDSetdesc(const wchar_t* text) { return m_strDesc = text ? text : L""; }
const std::wstring& GraphOHLCvsDSet::SetState(const wchar_t* text) { return m_strState = text ? text : L""; }

// Estimates the decimals of the closes from the smallest real change between neighbours, by
// counting how often it must be multiplied by ten to reach 1. Closes 10.10, 10.15 and 10.25 change
// by 0.05 and 0.10; 0.05 becomes 0.5 and then 5, so the answer is 2. Fewer than two records, or
// closes that never change, give 0.
int GraphOHLCvsDSet::CalcDSetprecision() const {
  const std::size_t n = m_records.GetCount();
  if (n < 2) return 0;
  std::vector<double> diffs;
  double sumAbs = std::fabs(m_records[0]->close);
  for (std::size_t i = 1; i < n; ++i) {
    sumAbs += std::fabs(m_records[i]->close);
    const double d = std::fabs(m_records[i]->close - m_records[i - 1]->close);
    if (d > 0) diffs.push_back(d);
  }
  if (diffs.empty()) return 0;
  // Differences at the level of rounding noise say nothing about the decimals.
  const double noise = (sumAbs / static_cast<double>(n)) * std::numeric_limits<double>::epsilon();
  double smallest = 0;
  bool any = false;
  for (double d : diffs) {
    // With closes averaging 100 the noise is about 2.2e-14, so changes up to about 2.2e-13 are
    // skipped. Without this, one rounding residue would become the smallest change and drive the
    // count up to its limit.
    if (d <= 10 * noise) continue;
    if (!any || d < smallest) smallest = d;
    any = true;
  }
  if (!any) return 0;
  int decimals = 0;
  // The limit of 12 bounds the loop and the answer for very small changes.
  while (smallest < 1 && smallest > 0 && decimals < 12) {
    smallest *= 10;
    ++decimals;
  }
  return decimals;
}

GraphOHLCvsCurs* GraphOHLCvsDSet::GraphOHLCvsCursFactory() { return GraphOHLCvsCurs::Factory(this); }

// Takes the first record whose own unit equals the requested one. Both replay fields are cleared
// first, so a miss leaves no stale record behind and answers 0.
double GraphOHLCvsDSet::PYCB_Rewind(int unit) {
  m_posReplay = nullptr;
  m_pReplay = nullptr;
  for (POSITION p = m_records.GetHeadPosition(); p; p = m_records.NextPos(p)) {
    if (m_records.GetAt(p)->nPUnits == unit) {
      m_posReplay = p;
      m_pReplay = m_records.GetAt(p);
      return m_pReplay->date;
    }
  }
  return 0;
}

double GraphOHLCvsDSet::PYCB_FastForward(int unit) {
  m_pReplay = nullptr;
  if (m_records.IsEmpty()) {
    // An empty set ends past the end, whereas a set that has records but none of the unit ends
    // with a null position.
    m_posReplay = PosPastEnd();
    return 0;
  }
  m_posReplay = nullptr;
  for (POSITION p = m_records.GetTailPosition(); p; p = m_records.PrevPos(p)) {
    if (m_records.GetAt(p)->nPUnits == unit) {
      m_posReplay = p;
      m_pReplay = m_records.GetAt(p);
      return m_pReplay->date;
    }
  }
  return 0;
}

int GraphOHLCvsDSet::PYCB_Step(int unit, int steps) {
  // The step rewrites the record through a GraphDSet pointer, so a local of the base type is
  // passed and cast back; the cast holds because this list's records are OHLCvsDSet.
  GraphDSet* rec = m_pReplay;
  const int held = GraphDSet_ReplayStep(m_records, m_posReplay, rec, unit, steps);
  m_pReplay = static_cast<OHLCvsDSet*>(rec);
  return held;
}

int GraphOHLCvsDSet::AttachOHLCv(ZypmsgMgr* store, const wchar_t* path) {
  // The replay position pointed into the records about to go.
  m_posReplay = nullptr;
  m_pReplay = nullptr;
  m_records.RemoveAll();
  return AttachChecked(store, path, L"GraphOHLCvsDSet::AttachOHLCv");
}

// Replaces the series' items with this set's bars, in list order. The data set is attached and the
// old items go before the first append, and recalculation is requested last, when the new items
// are in place. The same series comes back, or null for null.
GraphPaneSeries* GraphOHLCvsDSet::LoadOHLCvsDSet_NLR(GraphPaneSeries* series) {
  if (!series) return nullptr;
  series->AttachOHLCvsDSet_Old(this);
  series->DeleteAllItems();
  for (std::size_t i = 0; i < m_records.GetCount(); ++i) {
    const OHLCvsDSet* r = m_records[i];
    // The stored letter is handed over, not the unit derived from it.
    series->AppendOHLCvs(r->date, static_cast<wchar_t>(r->nPLetter), r->open, r->high, r->low, r->close, r->volume,
                         r->shorts, r->flag);
  }
  // A series may have no Y axis mapped; the state text is then not shown as a title.
  if (GraphAxis* axis = series->GetMapAxisY()) axis->SetTitleDSetSummary(m_strState);
  series->SetRecalcMask(0x102, 0);
  return series;
}

// --- GraphPFigureDSet ----------------------------------------------------------------------------

GraphPFigureDSet* GraphPFigureDSet::Factory(const wchar_t* tag) { return new (std::nothrow) GraphPFigureDSet(tag); }

GraphPFigureDSet::GraphPFigureDSet(const wchar_t* tag) : m_strTag(tag ? tag : L"") { m_strObjectType = L"PFigureDSet"; }

GraphPFigureDSet::~GraphPFigureDSet() = default;

void GraphPFigureDSet::AppendPFigureDSet(double date, wchar_t letter, double open, double high, double low,
                                         double close, double volume, double shorts, int flag) {
  PFigureDSet* rec = m_records.Append();
  // The unit here is the low byte of the letter itself, so 'D' is kept as 68; the price set stores
  // what PUnitsFromLetter returns instead.
  rec->nPUnits = static_cast<std::uint8_t>(static_cast<std::uint32_t>(letter) & 0xFF);
  FillBar(*rec, date, open, high, low, close, volume, shorts, flag);
}

void GraphPFigureDSet::AppendPFigureSplits(double date, wchar_t letter, unsigned kind, unsigned before,
                                           unsigned after, double factor) {
  m_splits.AddTail(MakeSplit(date, letter, kind, before, after, factor));
}

// There is no replay position to clear first, unlike in AttachOHLCv. Records are removed even when
// the path turns out to be missing.
int GraphPFigureDSet::AttachPFigure(ZypmsgMgr* store, const wchar_t* path) {
  m_records.RemoveAll();
  return AttachChecked(store, path, L"GraphPFigureDSet::AttachPFigure");
}

// Empties the series and requests recalculation; a null series is answered with null.
GraphPaneSeries* GraphPFigureDSet::LoadPFigureDSet(GraphPaneSeries* series) {
  if (!series) return nullptr;
  series->DeleteAllItems();
  series->SetRecalcMask(0x102, 0);
  return series;
}
