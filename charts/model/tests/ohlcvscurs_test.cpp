// The replay cursor on one mixed-unit data set: rewind, fast forward, steps (also back from the
// last record), set by date, data-set dates and records at an offset; and on random lists, steps
// forward and back return to where they started.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "charts/model/ohlcvscurs.h"
#include "charts/model/ohlcvsdset.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace {

// Midnight of the given day as an OLE date, a whole number of days: Day(2024, 1, 2) is 45293.
double Day(int y, int m, int d) {
  double out = 0;
  plat::ole_from_parts(y, m, d, 0, 0, 0, out);
  return out;
}

// Records in list order: D1 D2 W1 D3 M1 D4 Q1 D5.
enum Rec { D1, D2, W1, D3, M1, D4, Q1, D5, kNone = -1, kPastEnd = -2 };
// The order must match Rec, because an enumerator doubles as the index into this table and into
// the data set's list. Dates rise throughout, and the week, month and quarter bars carry the date
// of their period's end: W1 is Friday 5 January, between D2 on the 3rd and D3 on the 8th.
const struct {
  wchar_t letter;
  double date;
} kBars[] = {
    {L'D', Day(2024, 1, 2)},  {L'D', Day(2024, 1, 3)}, {L'W', Day(2024, 1, 5)}, {L'D', Day(2024, 1, 8)},
    {L'M', Day(2024, 1, 31)}, {L'D', Day(2024, 2, 1)}, {L'Q', Day(2024, 3, 29)}, {L'D', Day(2024, 4, 1)},
};

// Gives each test a fresh data set with the bars of kBars and a cursor on it. The prices are all
// 1, since the cursor tests look at dates and units alone.
class MixedUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    dset = GraphOHLCvsDSet::Factory(L"DSet");
    for (const auto& b : kBars) dset->AppendOHLCvsDSet(b.date, b.letter, 1, 1, 1, 1, 1, 0, 0);
    curs = dset->GraphOHLCvsCursFactory();
  }
  // The fixture owns one reference on each object. The cursor holds a further one on the data set,
  // so both have to be released for the set to go.
  void TearDown() override {
    curs->Release();
    dset->Release();
  }
  // Where the cursor stands: a record, before the start (kNone) or past the end (kPastEnd).
  int Where() const {
    const POSITION pos = curs->GetCursorPos();
    if (!pos) return kNone;
    // The past-end mark is a non-null position that belongs to no record, so it has to be sorted
    // out before ToIndex.
    if (pos == PosPastEnd()) return kPastEnd;
    return static_cast<int>(GraphDSetList::ToIndex(pos));
  }
  // Both negative places give 0, which is also what the cursor answers as its date when it holds
  // no record.
  double DateOf(int rec) const { return rec >= 0 ? kBars[rec].date : 0.0; }

  GraphOHLCvsDSet* dset = nullptr;
  GraphOHLCvsCurs* curs = nullptr;
};

// One table row: the cursor is cleared, `before` places it, `act` makes the call under test, and
// then the returned value and the final place are compared separately. They can differ: a date
// outside the list returns 0 while the cursor still stands on the nearest end record.
struct Script {
  const char* name;
  std::function<void(GraphOHLCvsCurs*)> before;
  std::function<double(GraphOHLCvsCurs*)> act;
  double result;  // a record's date is given by its name below
  int resultRec;  // >= 0: the result is that record's date
  int where;      // where the cursor stands afterwards
};

TEST_F(MixedUnits, RewindForwardStepAndSetByDate) {
  // These helpers build the callables for the rows. They capture their arguments by value, because
  // the callables run long after the helper has returned.
  auto rw = [](int u) { return [u](GraphOHLCvsCurs* c) { c->PYCB_Rewind(u); }; };
  auto ff = [](int u) { return [u](GraphOHLCvsCurs* c) { c->PYCB_FastForward(u); }; };
  auto set = [](double d, int u) { return [d, u](GraphOHLCvsCurs* c) { c->PYCB_SetCursorPos(d, u); }; };
  auto none = [](GraphOHLCvsCurs*) {};
  // Step returns 1 or 0 for reached or not; the conversion to double lets it share the result
  // column with the calls that return dates.
  auto step = [](int u, int n) { return [u, n](GraphOHLCvsCurs* c) { return double(c->PYCB_Step(u, n)); }; };
  auto setTo = [](double d, int u) { return [d, u](GraphOHLCvsCurs* c) { return c->PYCB_SetCursorPos(d, u); }; };
  auto rewind = [](int u) { return [u](GraphOHLCvsCurs* c) { return c->PYCB_Rewind(u); }; };
  auto forward = [](int u) { return [u](GraphOHLCvsCurs* c) { return c->PYCB_FastForward(u); }; };

  // Units run from 1 for a year to 5 for a day. Stepping counts records of the asked unit: two
  // daily steps from D1 pass D2 and W1 and land on D3, and nine run past the end as four daily
  // bars follow D1. A date in a gap depends on the direction of the walk: for 10 January, coming
  // from D1 ends on D3 (8 January), coming from the end on D4 (1 February).
  const Script rows[] = {
      {"rewind daily", none, rewind(5), 0, D1, D1},
      // A search from a finer record goes backward only: nothing is before D1.
      {"rewind weekly", none, rewind(4), 0, kNone, kNone},
      {"rewind monthly", none, rewind(3), 0, kNone, kNone},
      {"forward daily", none, forward(5), 0, D5, D5},
      {"forward quarterly", none, forward(2), 0, Q1, Q1},
      {"forward monthly stops at the quarter", none, forward(3), 0, kNone, kPastEnd},
      {"step passes other units", rw(5), step(5, 2), 1, kNone, D3},
      {"step past the end", ff(5), step(5, 1), 0, kNone, kPastEnd},
      {"step back from the last record", ff(5), step(5, -1), 1, kNone, D4},
      {"step back two from the last record", ff(5), step(5, -2), 1, kNone, D3},
      {"step back from the first record", rw(5), step(5, -1), 0, kNone, kNone},
      {"step from before the start", rw(3), step(3, 1), 1, kNone, M1},
      {"step beyond the records of a unit", rw(5), step(5, 9), 0, kNone, kPastEnd},
      {"unit 0 clears", rw(5), step(0, 1), 0, kNone, kNone},
      {"date before the first record", none, setTo(Day(2023, 12, 1), 5), 0, kNone, D1},
      {"date after the last record", none, setTo(Day(2024, 5, 1), 5), 0, kNone, D5},
      {"date of D2 forward", rw(5), setTo(Day(2024, 1, 3), 5), 0, D2, D2},
      {"date of D2 backward", ff(5), setTo(Day(2024, 1, 3), 5), 0, D2, D2},
      {"gap walked forward ends before it", rw(5), setTo(Day(2024, 1, 10), 5), 0, D3, D3},
      {"gap walked backward ends after it", none, setTo(Day(2024, 1, 10), 5), 0, D4, D4},
      {"month found from its middle", none, setTo(Day(2024, 1, 15), 3), 0, M1, M1},
      {"week found from its Tuesday", none, setTo(Day(2024, 1, 2), 4), 0, W1, W1},
      // On a record of another unit with the same date the unit is searched from there.
      {"same date, other unit", set(Day(2024, 1, 5), 4), setTo(Day(2024, 1, 5), 5), 0, D3, D3},
  };
  for (const Script& r : rows) {
    // Clears the place left by the previous row, so that rows with an empty `before` start without
    // a record and the order of rows does not matter.
    curs->SetCursorPos(nullptr, nullptr, 0);
    r.before(curs);
    const double got = r.act(curs);
    // A record index takes precedence over the plain number, so `result` counts just in rows whose
    // resultRec is kNone.
    EXPECT_EQ(r.resultRec >= 0 ? DateOf(r.resultRec) : r.result, got) << r.name;
    EXPECT_EQ(r.where, Where()) << r.name;
    const int held = Where();
    EXPECT_EQ(held >= 0 ? DateOf(held) : 0.0, curs->PYCB_GetCursorPos()) << r.name;
    if (held >= 0) {
      // The cursor reports the unit of the record it holds, which has to agree with the record
      // itself.
      EXPECT_EQ(dset->GetOHLCvsDataset()->GetAt(curs->GetCursorPos())->nPUnits, curs->PYCB_GetPUnits());
    }
  }
}

// Past the end is a place of its own, one step after the last record. The first step back
// therefore lands on D5 and not on D4.
TEST_F(MixedUnits, StepForwardAtTheEndThenBackReturnsToTheLastRecord) {
  EXPECT_EQ(DateOf(D5), curs->PYCB_FastForward(5));
  EXPECT_EQ(0, curs->PYCB_Step(5, 1));
  EXPECT_EQ(kPastEnd, Where());
  EXPECT_EQ(1, curs->PYCB_Step(5, -1));
  EXPECT_EQ(D5, Where());
  EXPECT_EQ(1, curs->PYCB_Step(5, -1));  // and on: one step is one record
  EXPECT_EQ(D4, Where());
}

TEST_F(MixedUnits, DataSetDates) {
  struct Row {
    const wchar_t* verb;
    int unit;
    double expected;
  };
  // Verbs match without regard to case. An unknown or empty verb gives -1, while a search that
  // finds nothing gives 0: the earliest weekly date is 0 although W1 exists, as with a weekly
  // rewind that starts at D1.
  const Row rows[] = {
      {L"DATEmax", 5, DateOf(D5)}, {L"datemax", 5, DateOf(D5)}, {L"DATEMIN", 5, DateOf(D1)},
      {L"DATEmax", 2, DateOf(Q1)}, {L"DATEmin", 4, 0.0},        {L"DATE", 5, -1.0},
      {L"", 5, -1.0},
  };
  for (const Row& r : rows) EXPECT_EQ(r.expected, curs->PYCB_GetDSetDATE(L"ZyScanner", r.verb, r.unit)) << r.verb;

  EXPECT_EQ(0.0, curs->PYCB_GetDSetDATE(L"ZyScanner", L"DATEcurs", 5));  // nothing held
  curs->PYCB_Rewind(5);
  EXPECT_EQ(DateOf(D1), curs->PYCB_GetDSetDATE(L"ZyScanner", L"DateCurs", 5));
  curs->PYCB_SetCursorPos(Day(2024, 1, 5), 4);
  ASSERT_EQ(W1, Where());
  // Asking for the held record's own unit comes first, since the daily question after it moves the
  // cursor. No daily bar has the date 5 January, so that search goes on from W1 to D3.
  EXPECT_EQ(DateOf(W1), curs->PYCB_GetDSetDATE(L"ZyScanner", L"DATEcurs", 4));
  EXPECT_EQ(DateOf(D3), curs->PYCB_GetDSetDATE(L"ZyScanner", L"DATEcurs", 5));
  EXPECT_EQ(D3, Where());  // the search moved the cursor

  // Output is captured around the two debug calls alone. Each prints one line with the verb
  // spelled as it was passed in, ended by line feed and then carriage return; the date has two
  // decimals, here 45380.00 for Q1.
  testing::internal::CaptureStdout();
  curs->SetPythonDebug(1);
  curs->PYCB_GetDSetDATE(L"ZyScanner", L"datemax", 2);
  curs->PYCB_GetDSetDATE(L"ZyScanner", L"DATE", 2);
  curs->SetPythonDebug(0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(plat::format("ZyScanner.GetDSetDATE('datemax',2)=%.2f\n\rZyScanner.GetDSetDATE('DATE',2)=-1.0(Unknownverb)\n\r",
                         DateOf(Q1)),
            printed);
}

TEST_F(MixedUnits, RecordsAtAnOffsetLeaveTheCursorWhereItIs) {
  struct Row {
    int from;  // D3, kNone or kPastEnd
    int unit, offset;
    int expected;  // record or kNone for null
  };
  // Offset 0 gives the held record for its own unit, and for another unit the nearest one before
  // it: W1 from D3. Offset 1 looks ahead, to M1 for months. From before the start, offset 0 is
  // already the first record, so 1 gives D2. From past the end even -1 gives null, unlike a step
  // back, which reaches D5.
  const Row rows[] = {
      {D3, 5, -1, D2},     {D3, 5, 1, D4},        {D3, 5, -2, D1},   {D3, 5, -3, kNone}, {D3, 5, 0, D3},
      {D3, 4, 0, W1},      {D3, 3, 1, M1},        {D3, 5, 3, kNone}, {kNone, 5, 0, D1},  {kNone, 5, 1, D2},
      {kPastEnd, 5, 0, kNone}, {kPastEnd, 5, -1, kNone},
  };
  auto* list = dset->GetOHLCvsDataset();
  for (const Row& r : rows) {
    if (r.from == D3)
      curs->SetCursorPos(list->GetAt(GraphDSetList::ToPos(D3)), GraphDSetList::ToPos(D3), 5);
    else
      curs->SetCursorPos(nullptr, r.from == kNone ? nullptr : PosPastEnd(), 0);
    const POSITION before = curs->GetCursorPos();
    const GraphDSet* got = curs->GetPosDSetPUnits(r.unit, r.offset);
    // Compared by address: the cursor has to hand out the list's own record and not an equal one.
    const GraphDSet* want = r.expected >= 0 ? (*list)[r.expected] : nullptr;
    EXPECT_EQ(want, got) << "from " << r.from << " unit " << r.unit << " offset " << r.offset;
    EXPECT_EQ(before, curs->GetCursorPos());
  }
}

// Two different kinds of nothing. A cursor on an empty data set has a list to walk, and asking for
// its first or last record throws; a cursor made without a source answers null to the same
// question for the first record.
TEST(OHLCvsCursEmpty, EmptyAndSourcelessCursorsAnswerWithoutMoving) {
  GraphOHLCvsDSet* d = GraphOHLCvsDSet::Factory(L"DSet");
  GraphOHLCvsCurs* c = GraphOHLCvsCurs::Factory(d);
  EXPECT_EQ(0, c->PYCB_Rewind(5));
  EXPECT_EQ(0, c->PYCB_FastForward(5));
  EXPECT_EQ(0, c->PYCB_Step(5, 1));
  EXPECT_EQ(0, c->PYCB_Step(5, -1));
  EXPECT_EQ(0, c->PYCB_SetCursorPos(45000, 5));
  // On an empty list the moves before this leave the cursor past the end, where its date reads 0.
  EXPECT_EQ(PosPastEnd(), c->GetCursorPos());
  EXPECT_EQ(0, c->PYCB_GetCursorPos());
  EXPECT_EQ(-1.0, c->PYCB_GetDSetDATE(L"ZyScanner", L"DATEmax", 5));
  EXPECT_EQ(nullptr, c->GetPosDSetPUnits(5, 0));
  EXPECT_EQ(0u, c->GetDSetCount());
  EXPECT_THROW(c->GetFirstDSet(), std::invalid_argument);
  EXPECT_THROW(c->GetLastDSet(), std::invalid_argument);
  c->Release();
  d->Release();

  GraphOHLCvsCurs* none = GraphOHLCvsCurs::Factory(nullptr);
  EXPECT_EQ(nullptr, none->GetFirstDSet());
  EXPECT_EQ(nullptr, none->GetFirstPosDSet());
  EXPECT_EQ(0, none->PYCB_Rewind(5));
  EXPECT_EQ(0, none->PYCB_Step(5, 1));
  EXPECT_EQ(-1.0, none->PYCB_GetDSetDATE(L"x", L"DATEmin", 5));
  none->Release();
}

// The cursor takes no reference on a series, so the series and its item list have to outlive it.
// Both are locals declared ahead of the cursor, which is released before they go out of scope.
TEST(OHLCvsCursSeries, WalksASeriesItemsAsItsChild) {
  GraphObject series;
  GraphDSetList items;
  for (int i = 0; i < 3; ++i) {
    auto rec = std::make_unique<GraphDSet>();
    rec->nPUnits = PU_DAILY;
    // Three daily items dated 100, 101 and 102.
    rec->date = 100 + i;
    items.AddTail(std::move(rec));
  }
  GraphOHLCvsCurs* c = GraphOHLCvsCurs::Factory(&series, items);
  EXPECT_EQ(&series, c->GetParentObject());
  EXPECT_EQ(1u, series.GetRefCount());  // no reference on the series
  EXPECT_EQ(3u, c->GetDSetCount());
  // A series cursor starts every date search from the last item.
  EXPECT_EQ(101, c->PYCB_SetCursorPos(101, 5));
  EXPECT_EQ(1, c->PYCB_Step(5, -1));
  EXPECT_EQ(100, c->PYCB_GetCursorPos());
  c->Release();
}

// Random lists of mixed units: k steps forward and k back (or back, then forward) come back to
// the same record whenever both moves reach one.
TEST(OHLCvsCursProperty, StepsForwardAndBackReturnToTheSameRecord) {
  // The fixed seed gives the same sequence of random numbers in each run, so a failing round and
  // trial can be repeated.
  std::mt19937 rng(20240101);
  int checked = 0;
  for (int round = 0; round < 300; ++round) {
    GraphOHLCvsDSet* d = GraphOHLCvsDSet::Factory(L"DSet");
    const int n = 1 + int(rng() % 40);
    // Three of the eight letters are daily, which makes runs of daily records likely. X maps to
    // unit 0, which is never asked for below, so such records just have to be passed over.
    const wchar_t letters[] = {L'Y', L'Q', L'M', L'W', L'D', L'D', L'D', L'X'};
    for (int i = 0; i < n; ++i) d->AppendOHLCvsDSet(40000 + i, letters[rng() % 8], 1, 1, 1, 1, 1, 0, 0);
    GraphOHLCvsCurs* c = d->GraphOHLCvsCursFactory();
    for (int trial = 0; trial < 20; ++trial) {
      const int unit = 1 + int(rng() % 5);
      const int j = int(rng() % 6), k = 1 + int(rng() % 5);
      const int sign = (rng() % 2) ? 1 : -1;
      c->SetCursorPos(nullptr, nullptr, 0);
      // From the cleared cursor one step lands on the first record of the unit; the optional j
      // steps then spread the starting points over the list.
      if (!c->PYCB_Step(unit, 1)) continue;  // no record of the unit
      if (j && !c->PYCB_Step(unit, j)) continue;
      const GraphDSet* start = c->GetCursorDSet();
      // A move that runs off either end is skipped, since the property speaks of moves that reach
      // a record. Once this one has succeeded, the way back has to succeed too, hence the
      // assertion.
      if (!c->PYCB_Step(unit, sign * k)) continue;
      ASSERT_EQ(unit, c->GetCursorDSet()->nPUnits);
      ASSERT_EQ(1, c->PYCB_Step(unit, -sign * k)) << "round " << round << " trial " << trial;
      ASSERT_EQ(start, c->GetCursorDSet()) << "round " << round << " trial " << trial << " k " << sign * k;
      ++checked;
    }
    c->Release();
    d->Release();
  }
  // Guards against a test that passes because nearly all trials were skipped; there are at most
  // 300 times 20, or 6000.
  EXPECT_GT(checked, 500);
}

}  // namespace
