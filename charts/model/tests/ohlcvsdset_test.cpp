// The price data set: appending bars and splits, kinds, texts, validity, precision, its own replay
// position and the refused store attach.
#include <gtest/gtest.h>

#include <vector>

#include "charts/model/ohlcvscurs.h"
#include "charts/model/ohlcvsdset.h"
#include "halvex/event.h"
#include "halvex/store.h"

namespace {

// Owns the one reference that the factory returns and gives it back when the scope ends, also when
// an ASSERT leaves the test early. Passing `d.d` to a helper lends the pointer without a further
// reference.
struct DSetHolder {
  explicit DSetHolder(const wchar_t* tag = L"DSet") : d(GraphOHLCvsDSet::Factory(tag)) {}
  ~DSetHolder() { d->Release(); }
  GraphOHLCvsDSet* operator->() const { return d; }
  GraphOHLCvsDSet* d;
};

// Adds a flat bar, with open, high, low and close all equal, for tests in which date, unit letter
// and close are what matters.
void AddBar(GraphOHLCvsDSet* d, double date, wchar_t letter, double close = 10) {
  d->AppendOHLCvsDSet(date, letter, close, close, close, close, 100, 0, 0);
}

TEST(OHLCvsDSet, NewDataSetAndTexts) {
  DSetHolder d;
  EXPECT_EQ(1u, d->GetRefCount());
  EXPECT_EQ(L"OHLCvsDSet", d->GetObjectType());
  EXPECT_EQ(L"DSet", d->GetTag());
  EXPECT_EQ(1, d->GetDSetType());
  EXPECT_STREQ(L"OHLCvsDSet", d->GetDSetTypestr());
  // Precision starts at 2 for a new set; CalcDSetprecision on a set without bars would give 0.
  EXPECT_EQ(2, d->GetDSetprecision());
  EXPECT_EQ(0u, d->GetOHLCvsDataset()->GetCount());
  EXPECT_EQ(nullptr, d->EnumSplits());
  EXPECT_EQ(1, d->IsValid(0));
  EXPECT_EQ(0, d->IsRatio());

  const struct {
    // Setting returns the number passed in even when it has no text of its own; 0 and 4 both read
    // as UnknownDSet.
    int type;
    const wchar_t* text;
  } kinds[] = {{1, L"OHLCvsDSet"}, {2, L"RatioDSet"}, {3, L"IndexDSet"}, {4, L"UnknownDSet"}, {0, L"UnknownDSet"}};
  for (const auto& k : kinds) {
    EXPECT_EQ(k.type, d->SetDSetType(k.type));
    EXPECT_STREQ(k.text, d->GetDSetTypestr());
  }
  EXPECT_EQ(L"ACME", d->SetOHLCvsDSetname(L"ACME"));
  EXPECT_EQ(L"Acme Corp", d->SetOHLCvsDSetdesc(L"Acme Corp"));
  EXPECT_EQ(L"", d->SetState(nullptr));
  EXPECT_EQ(L"ACME", d->GetOHLCvsDSetname());
  EXPECT_EQ(L"Acme Corp", d->GetOHLCvsDSetdesc());
}

TEST(OHLCvsDSet, BarsKeepTheirFieldsLettersAndOrder) {
  DSetHolder d;
  d->AppendOHLCvsDSet(45000, L'D', 10, 12, 9, 11, 1000, 5, 7);
  // Letters are case sensitive: a small d is as unknown as X and gets unit 0. The record still
  // keeps the letter it was given.
  const wchar_t letters[] = {L'W', L'M', L'Q', L'Y', L'X', L'd'};
  const int units[] = {4, 3, 2, 1, 0, 0};
  for (wchar_t l : letters) AddBar(d.d, 45001, l);
  auto* recs = d->GetOHLCvsDataset();
  ASSERT_EQ(7u, recs->GetCount());
  const OHLCvsDSet* first = (*recs)[0];
  EXPECT_EQ(10, first->open);
  EXPECT_EQ(12, first->high);
  EXPECT_EQ(9, first->low);
  EXPECT_EQ(11, first->close);
  EXPECT_EQ(1000, first->volume);
  EXPECT_EQ(5, first->shorts);
  EXPECT_EQ(7, first->flag);
  EXPECT_EQ(5, first->nPUnits);
  EXPECT_EQ(L'D', first->nPLetter);
  // Record 0 is the daily bar added first, hence the shift by one between the letters and the
  // list.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(units[i], (*recs)[i + 1]->nPUnits) << char(letters[i]);
    EXPECT_EQ(std::uint32_t(letters[i]), (*recs)[i + 1]->nPLetter);
    EXPECT_EQ(i + 1, (*recs)[i + 1]->index);  // the place in the list, whatever the unit
  }
}

TEST(OHLCvsDSet, SplitsKeepWholeCountsInOrder) {
  DSetHolder d;
  // 70000 does not fit into 16 bits and would come back as 4464 if it were cut; the second split
  // uses the largest unsigned 32-bit number.
  d->AppendOHLCvsSplits(45000, L'D', 1, 70000, 2, 0.0);
  d->AppendOHLCvsSplits(45100, L'W', 3, 1, 4294967295u, 0.25);
  POSITION pos = d->EnumSplits();
  ASSERT_NE(nullptr, pos);
  // GetNextSplit returns the split at the position and moves the position on, so it is null once
  // the last split has been handed out.
  const OHLCvsSplit* a = d->GetNextSplit(pos);
  EXPECT_EQ(70000u, a->before);  // not cut to 16 bits
  EXPECT_EQ(2u, a->after);
  EXPECT_EQ(5, a->nPUnits);
  ASSERT_NE(nullptr, pos);
  const OHLCvsSplit* b = d->GetNextSplit(pos);
  EXPECT_EQ(nullptr, pos);
  EXPECT_EQ(4294967295u, b->after);
  EXPECT_EQ(4, b->nPUnits);
  EXPECT_EQ(3u, b->kind);
  EXPECT_EQ(0.25, b->factor);
}

TEST(OHLCvsDSet, ValidityFollowsDatesAcrossUnits) {
  // A set is valid while no record is dated earlier than the one before it in the list, with units
  // ignored: a weekly bar at 12 followed by a daily one at 11 already breaks the order.
  struct Row {
    std::vector<std::pair<double, wchar_t>> bars;
    int valid;
  };
  const Row rows[] = {
      {{}, 1},
      {{{10, L'D'}}, 1},
      {{{10, L'D'}, {10, L'W'}, {11, L'D'}}, 1},  // equal dates are fine
      {{{10, L'D'}, {12, L'W'}, {11, L'D'}}, 0},  // earlier than a record of another unit
      {{{10, L'M'}, {9, L'M'}}, 0},
  };
  for (const Row& r : rows) {
    DSetHolder d;
    for (auto& b : r.bars) AddBar(d.d, b.first, b.second);
    EXPECT_EQ(r.valid, d->IsValid(0)) << r.bars.size();
  }
}

TEST(OHLCvsDSet, PrecisionIsTheDecimalsOfTheSmallestCloseStep) {
  struct Row {
    std::vector<double> closes;
    int decimals;
  };
  // Equal closes give no step and are passed over: 10.00, 10.05, 10.05, 10.10 has the step 0.05
  // and so 2 decimals. Without a step, as with one bar or constant closes, the answer is 0. In the
  // last row the step of about 1e-9 is dropped and 0.5 leaves 1 decimal.
  const Row rows[] = {
      {{10.00, 10.05, 10.05, 10.10}, 2},
      {{10}, 0},
      {{}, 0},
      {{7.5, 7.5, 7.5}, 0},
      {{100, 103, 101}, 0},
      {{1.5, 2.0}, 1},
      {{0.0012, 0.0013}, 4},
      {{1e-15, 2e-15}, 12},  // capped
      // A rounding-noise step next to a real one: the noise is dropped.
      {{1e6, 1e6 + 1e-9, 1e6 + 0.5}, 1},
  };
  for (const Row& r : rows) {
    DSetHolder d;
    for (double c : r.closes) AddBar(d.d, 1, L'D', c);
    EXPECT_EQ(r.decimals, d->CalcDSetprecision()) << r.closes.size() << " closes, first " << (r.closes.empty() ? 0 : r.closes[0]);
  }
}

// The data set has a replay position of its own, apart from any cursor made on it. Rewind and fast
// forward return the date of the record found, or 0; steps return 1 or 0.
TEST(OHLCvsDSet, OwnReplayPosition) {
  DSetHolder d;
  EXPECT_EQ(0, d->PYCB_Rewind(5));
  EXPECT_EQ(nullptr, d->GetReplayPos());
  EXPECT_EQ(0, d->PYCB_FastForward(5));
  // On an empty set the two moves end in different places: rewind before the start, fast forward
  // past the end.
  EXPECT_EQ(PosPastEnd(), d->GetReplayPos());

  AddBar(d.d, 1, L'W');
  AddBar(d.d, 2, L'D');
  AddBar(d.d, 3, L'D');
  AddBar(d.d, 4, L'M');
  EXPECT_EQ(2, d->PYCB_Rewind(5));  // the first daily record, after the weekly one
  EXPECT_EQ(1, d->PYCB_Rewind(4));
  EXPECT_EQ(0, d->PYCB_Rewind(2));
  EXPECT_EQ(nullptr, d->GetReplayPos());
  EXPECT_EQ(3, d->PYCB_FastForward(5));
  EXPECT_EQ(4, d->PYCB_FastForward(3));
  // With bars present but none of the asked unit, fast forward clears the position, where on the
  // empty set it went past the end.
  EXPECT_EQ(0, d->PYCB_FastForward(1));
  EXPECT_EQ(nullptr, d->GetReplayPos());

  EXPECT_EQ(2, d->PYCB_Rewind(5));
  EXPECT_EQ(1, d->PYCB_Step(5, 1));
  EXPECT_EQ(3, d->GetReplayRecord()->date);
  EXPECT_EQ(1, d->PYCB_Step(5, -1));
  EXPECT_EQ(2, d->GetReplayRecord()->date);
  // The weekly bar stands before the first daily one, but a daily step does not stop on it, so the
  // position falls off the start.
  EXPECT_EQ(0, d->PYCB_Step(5, -1));
  EXPECT_EQ(nullptr, d->GetReplayPos());
  EXPECT_EQ(0, d->PYCB_Step(0, 1));
  EXPECT_EQ(nullptr, d->GetReplayRecord());
}

TEST(OHLCvsDSet, AttachFromAStoreEmptiesTheRecordsAndReportsOnlyAMissingPath) {
  ZypmsgMgr store(L"DataStore");
  // The store holds the path DataStore, ASX, BHP. The first case names it in full; the second asks
  // for a sibling that was never declared.
  store.DeclareItem(L"ASX").DeclareItem(L"BHP");
  struct Case {
    const wchar_t* path;
    int result;
    bool event;
  };
  const Case cases[] = {{L".DataStore.ASX.BHP", 0, false}, {L".DataStore.ASX.XYZ", 1, true}};
  for (const Case& c : cases) {
    // Clears an event left by an earlier case or test, so that the one looked up below belongs to
    // this attach.
    Zypevent::ClearZypevent();
    DSetHolder d;
    AddBar(d.d, 1, L'D');
    AddBar(d.d, 2, L'D');
    d->AppendOHLCvsSplits(1, L'D', 1, 1, 2, 0);
    // Puts the replay on the second bar before the attach. The attach empties the list, so it has
    // to drop this position as well, or the step below would start from a record that is gone.
    ASSERT_EQ(2, d->PYCB_FastForward(5));
    EXPECT_EQ(c.result, d->AttachOHLCv(&store, c.path)) << c.path;
    EXPECT_EQ(0u, d->GetOHLCvsDataset()->GetCount()) << c.path;
    EXPECT_NE(nullptr, d->EnumSplits()) << c.path;  // the splits stay
    EXPECT_EQ(nullptr, d->GetReplayRecord()) << c.path;
    EXPECT_EQ(0, d->PYCB_Step(5, 1)) << c.path;  // the replay walks no freed record
    ZypSafePtr<Zypevent> ev(Zypevent::GetZypevent());
    // An event is expected exactly when the path is missing; its first message is the path and its
    // second the explanation.
    ASSERT_EQ(c.event, static_cast<bool>(ev)) << c.path;
    if (!ev) continue;
    EXPECT_EQ(Zypevent::kError, ev->GetClass());
    EXPECT_EQ(L"GraphOHLCvsDSet::AttachOHLCv", ev->GetModule());
    EXPECT_STREQ(c.path, ev->GetFParam(L"lpszDatasetPath").c_wstr());
    EXPECT_EQ(c.path, ev->GetMessage(0));
    EXPECT_EQ(L"Dataset [DataStore] does not exist in Datastore[.DataStore.ASX.XYZ]", ev->GetMessage(1));
  }

  GraphPFigureDSet* pf = GraphPFigureDSet::Factory(L"PF");
  for (const Case& c : cases) {
    Zypevent::ClearZypevent();
    // One data set serves both cases, so a record is added again each time for the attach to
    // remove.
    pf->AppendPFigureDSet(3, L'D', 1, 2, 0.5, 1.5, 10, 0, 0);
    EXPECT_EQ(c.result, pf->AttachPFigure(&store, c.path));
    EXPECT_EQ(0u, pf->GetPFigureDataset()->GetCount());
    ZypSafePtr<Zypevent> pev(Zypevent::GetZypevent());
    ASSERT_EQ(c.event, static_cast<bool>(pev)) << c.path;
    if (pev) { EXPECT_EQ(L"GraphPFigureDSet::AttachPFigure", pev->GetModule()); }
  }
  pf->Release();
}

TEST(PFigureDSet, RecordsAndSplits) {
  GraphPFigureDSet* pf = GraphPFigureDSet::Factory(L"PF");
  EXPECT_EQ(L"PFigureDSet", pf->GetObjectType());
  EXPECT_EQ(L"PF", pf->GetTag());
  pf->AppendPFigureDSet(3, L'W', 1, 2, 0.5, 1.5, 10, 4, 9);
  const PFigureDSet* r = (*pf->GetPFigureDataset())[0];
  // Price records turn the letter into a rank, 4 for a week; here the unit field holds the
  // character code, 87 for W.
  EXPECT_EQ(L'W', r->nPUnits);  // the letter's low byte itself
  EXPECT_EQ(1.5, r->close);
  EXPECT_EQ(4, r->shorts);
  EXPECT_EQ(9, r->flag);
  pf->AppendPFigureSplits(3, L'D', 2, 80000, 1, 0);
  POSITION pos = pf->EnumSplits();
  EXPECT_EQ(80000u, pf->GetNextSplit(pos)->before);
  EXPECT_EQ(nullptr, pos);
  pf->Release();
}

TEST(OHLCvsDSet, CursorKeepsTheDataSetAlive) {
  GraphOHLCvsDSet* d = GraphOHLCvsDSet::Factory(L"DSet");
  GraphOHLCvsCurs* c = d->GraphOHLCvsCursFactory();
  // One reference is the test's own and one is the cursor's.
  EXPECT_EQ(2u, d->GetRefCount());
  EXPECT_EQ(d, c->GetParentObject());
  EXPECT_EQ(L"OHLCvsCurs", c->GetObjectType());
  EXPECT_EQ(L"lpszTagDataset", c->GetTag());
  // After this the cursor alone keeps the set alive, so `d` may be used until the cursor is
  // released and not beyond.
  d->Release();
  AddBar(d, 5, L'D');  // still alive through the cursor
  EXPECT_EQ(5, c->PYCB_Rewind(5));
  c->Release();
}

}  // namespace
