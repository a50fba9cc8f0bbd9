// The stock split dialog over fake controls: opening state, boxes enabled by kind, writes and
// removals of the day's record, refused values and the summary line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dialogs/split/splitdlg.h"
#include "halvex/event.h"
#include "peer/testing/peertest.h"
#include "platform/text.h"

namespace {

using namespace splitdlg;

// Plain maps replace the widgets. Reading an id that was never set creates an empty text or a
// false flag, so a box the dialog never enabled counts as disabled.
class FakeControls : public SplitControls {
 public:
  int kind = -1;
  std::map<int, std::wstring> texts;
  std::map<int, bool> enabled;
  std::wstring title;
  // Refusals are kept in order with their box, so a test can check both which box was refused and
  // that there was exactly one refusal.
  std::vector<std::pair<int, std::wstring>> refused;

  int GetKind() override { return kind; }
  // Clears the group for unknown kinds just as the frame does, so kind 7 reads back as -1.
  void SetKind(int k) override { kind = k >= 0 && k <= 3 ? k : -1; }
  std::wstring GetText(int id) override { return texts[id]; }
  void SetText(int id, const std::wstring& t) override { texts[id] = t; }
  void Enable(int id, bool on) override { enabled[id] = on; }
  std::wstring GetCaption() override { return L"Datastore Stock Split Dialog"; }
  void SetTitle(const std::wstring& t) override { title = t; }
  void Refuse(int id, const std::wstring& message) override { refused.emplace_back(id, message); }
  // The order is Before, After, ratio; the expected vectors in the tests rely on it.
  std::vector<bool> Boxes() { return {enabled[kBefore], enabled[kAfter], enabled[kRatio]}; }
};

// One data set with one day. The day's handle is seated on the node inside the set, so what the
// dialog writes through its own handle can be read back here.
struct Day {
  QevmsgField set{L"BHP"};
  QevmsgField day;
  Day() { day.Seat(set.DeclareItem(L"D05")); }
  // The number becomes the record node's own value, while the items become its children. Tests
  // pass 3 or 1 to have a value other than the 0 that OK writes.
  QevmsgField Record(std::initializer_list<std::pair<const wchar_t*, QevmsgData>> items, std::uint32_t number = 0) {
    QevmsgField rec(day.r_Attr().DeclareItem(L"Split", QevmsgData(number)));
    for (const auto& [name, value] : items) rec.DeclareItem(name, value, 1);
    return rec;
  }
  // Looks the record up afresh at each call; the result tests false once the record has been
  // removed.
  QevmsgField Split() const { return QevmsgField(day.r_Attr().SelectObject(L"Split")); }
};

// Fixes the literals as 32-bit unsigned, the type the dialog is expected to write for the kind and
// the counts.
QevmsgData U(std::uint32_t v) { return QevmsgData(v); }

}  // namespace

// Opening must fill in whatever the record lacks: a missing kind reads as 1, and missing values
// show as Before 1, After 2 and ratio 1. With no record at all the kind is 0, so the remove button
// is chosen and the three boxes are disabled.
TEST(SplitDialog, OpensOnTheDaysRecord) {
  struct Case {
    const char* what;
    std::vector<std::pair<const wchar_t*, QevmsgData>> record;  // none: no "Split"
    bool hasRecord;
    int kind;
    const wchar_t *before, *after, *ratio;
    std::vector<bool> boxes;
  };
  const Case cases[] = {
      {"no record", {}, false, 0, L"1", L"2", L"1", {false, false, false}},
      {"only counts: a split", {{L"Before", U(1)}, {L"After", U(10)}}, true, 1, L"1", L"10", L"1", {true, true, false}},
      {"a reverse split", {{L"Type", U(2)}, {L"Before", U(8)}, {L"After", U(1)}}, true, 2, L"8", L"1", L"1",
       {true, true, false}},
      {"a demerger", {{L"Type", U(3)}, {L"Demerge", QevmsgData(0.85)}}, true, 3, L"1", L"2", L"0.85",
       {false, false, true}},
      {"an unknown kind chooses no button", {{L"Type", U(7)}}, true, -1, L"1", L"2", L"1", {false, false, false}},
  };
  for (const Case& c : cases) {
    Day d;
    // An empty item list could mean an empty record or none, so the flag decides whether the node
    // is made.
    if (c.hasRecord) {
      QevmsgField rec(d.day.r_Attr().DeclareItem(L"Split", U(0)));
      for (const auto& [name, value] : c.record) rec.DeclareItem(name, value, 1);
    }
    FakeControls fc;
    QVStoreStockSplitDlg dlg(d.set, d.day, fc);
    EXPECT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(fc.kind, c.kind) << c.what;
    EXPECT_EQ(fc.texts[kBefore], c.before) << c.what;
    EXPECT_EQ(fc.texts[kAfter], c.after) << c.what;
    EXPECT_EQ(fc.texts[kRatio], c.ratio) << c.what;
    EXPECT_EQ(fc.Boxes(), c.boxes) << c.what;
    EXPECT_EQ(fc.title, L"Datastore Stock Split Dialog - BHP") << c.what;
  }
}

// The steps run on one dialog without reopening it, so each click must also undo the enabling of
// the kind before it: going from 3 to 0 turns the ratio box off, and going on to 2 turns both
// count boxes on.
TEST(SplitDialog, RadioClicksEnableTheBoxesOfTheirKind) {
  Day d;
  FakeControls fc;
  QVStoreStockSplitDlg dlg(d.set, d.day, fc);
  dlg.OnInitDialog();
  struct Step {
    int kind;
    std::vector<bool> boxes;
  };
  for (Step s : {Step{3, {false, false, true}}, Step{0, {false, false, false}}, Step{2, {true, true, false}},
                 Step{1, {true, true, false}}}) {
    fc.kind = s.kind;
    // In the first step the kind is 3 and the After box ends up disabled, yet its text is still
    // taken: the exchange reads the boxes whatever the kind.
    fc.texts[kAfter] = L"10";
    dlg.OnBnClickedRadio();
    EXPECT_EQ(fc.Boxes(), s.boxes) << s.kind;
    EXPECT_EQ(dlg.Kind(), s.kind);
    EXPECT_EQ(dlg.After(), 10u) << "a typed value is taken on the click";
  }
  // a box out of range is refused on the click, keeps its text, and the kind still changes
  fc.texts[kBefore] = L"0";
  // The kind changes together with the bad Before text, so one click has to do both: refuse "0",
  // leaving the member at 1, and still switch the boxes to those of a demerger.
  fc.kind = 3;
  dlg.OnBnClickedRadio();
  ASSERT_EQ(fc.refused.size(), 1u);
  EXPECT_EQ(fc.texts[kBefore], L"0");
  EXPECT_EQ(fc.Boxes(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(dlg.Before(), 1u);
  EXPECT_TRUE(d.day.r_Attr().GetCount() == 0) << "clicks write nothing";
}

// Kinds 1 to 3 write a full record with kind, both counts and ratio, even where the kind does not
// use them: a demerger still stores Before 1 and After 2. Kinds 0 and -1 remove the record, which
// must also succeed on a day that has none.
TEST(SplitDialog, OkWritesOrRemovesTheRecord) {
  struct Case {
    const char* what;
    bool existing;  // a preprocessed record: number 3, factors 0.5 and 2
    int kind;
    const wchar_t *before, *after, *ratio;
    bool written;
    std::uint32_t type, wantBefore, wantAfter;
    double demerge;
  };
  // The bounds row also shows that blanks around a count are accepted, since " 1 " is stored as 1.
  const Case cases[] = {
      {"remove on a day without a record", false, 0, L"1", L"2", L"1", false, 0, 0, 0, 0},
      {"a split of 1 into 10", false, 1, L"1", L"10", L"1", true, 1, 1, 10, 1.0},
      {"a demerger keeps the current counts", false, 3, L"1", L"2", L"0.85", true, 3, 1, 2, 0.85},
      {"bounds are allowed", false, 2, L"1000", L" 1 ", L"0", true, 2, 1000, 1, 0.0},
      {"a change keeps the factors until the preprocessing", true, 2, L"8", L"1", L"1", true, 2, 8, 1, 1.0},
      {"remove drops the whole record", true, 0, L"1", L"2", L"1", false, 0, 0, 0, 0},
      {"no button chosen removes it too", true, -1, L"1", L"2", L"1", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Day d;
    if (c.existing)
      d.Record({{L"Type", U(1)}, {L"Before", U(1)}, {L"After", U(2)}, {L"PFactor", QevmsgData(0.5)},
                {L"VFactor", QevmsgData(2.0)}},
               3);
    FakeControls fc;
    QVStoreStockSplitDlg dlg(d.set, d.day, fc);
    dlg.OnInitDialog();
    // The controls are set after opening because OnInitDialog fills them from the record and would
    // overwrite earlier values.
    fc.kind = c.kind;
    fc.texts[kBefore] = c.before;
    fc.texts[kAfter] = c.after;
    fc.texts[kRatio] = c.ratio;
    EXPECT_TRUE(dlg.OnOK()) << c.what;
    EXPECT_TRUE(fc.refused.empty()) << c.what;
    QevmsgField rec = d.Split();
    // An assertion failure leaves the whole test, which keeps the reads below from running on a
    // record that is not there.
    ASSERT_EQ(bool(rec), c.written) << c.what;
    if (!c.written) {
      // A count of zero shows that the node itself is gone and not merely emptied.
      EXPECT_EQ(d.day.r_Attr().GetCount(), 0u) << c.what;
      continue;
    }
    // The existing record starts with number 3, so a 0 here shows that OK resets the node's own
    // value while its factor items stay.
    EXPECT_EQ(rec.c_uint(), 0u) << c.what;
    EXPECT_EQ(rec.c_type(), hvx::kUInt32);
    EXPECT_EQ(rec.SelectItem(L"Type").c_uint(), c.type) << c.what;
    EXPECT_EQ(rec.SelectItem(L"Type").c_type(), hvx::kUInt32);
    EXPECT_EQ(rec.SelectItem(L"Before").c_uint(), c.wantBefore) << c.what;
    EXPECT_EQ(rec.SelectItem(L"After").c_uint(), c.wantAfter) << c.what;
    EXPECT_EQ(rec.SelectItem(L"Demerge").c_double(), c.demerge) << c.what;
    EXPECT_EQ(rec.SelectItem(L"Demerge").c_type(), hvx::kDouble);
    EXPECT_EQ(rec.Exists(L"PFactor"), c.existing) << c.what;
    if (c.existing) {
      EXPECT_EQ(rec.SelectItem(L"PFactor").c_double(), 0.5);
    }
  }
}

// Counts that go the other way from the chosen kind are refused on OK, in both directions, and
// the day keeps its record; the same counts under the kind they fit are taken.
TEST(SplitDialog, CountsContradictingTheKindAreRefused) {
  struct Case {
    int kind;
    const wchar_t *before, *after;
    int refusedBox;  // 0: taken
  };
  // Equal counts are refused under both kinds: 2 to 2 is neither more nor fewer shares. A split
  // blames the After box and a reverse split the Before box. A demerger accepts 8 to 1 because its
  // counts are not compared.
  const Case cases[] = {
      {1, L"8", L"1", kAfter}, {1, L"2", L"2", kAfter}, {2, L"1", L"8", kBefore}, {2, L"3", L"3", kBefore},
      {1, L"1", L"8", 0},      {2, L"8", L"1", 0},      {3, L"8", L"1", 0},
  };
  for (const Case& c : cases) {
    Day d;
    d.Record({{L"Type", U(3)}, {L"Demerge", QevmsgData(0.5)}}, 1);
    // The day's text is taken before the dialog opens and compared after the refusal, so a partial
    // write that shows in it fails the test.
    const std::wstring kept = d.day.ToText();
    FakeControls fc;
    QVStoreStockSplitDlg dlg(d.set, d.day, fc);
    dlg.OnInitDialog();
    fc.kind = c.kind;
    fc.texts[kBefore] = c.before;
    fc.texts[kAfter] = c.after;
    fc.texts[kRatio] = L"0.5";
    const std::string what = std::to_string(c.kind) + " " + plat::to_utf8(c.before) + "/" + plat::to_utf8(c.after);
    // OnOK runs inside this check, and the lines below look at what that single call left behind.
    EXPECT_EQ(c.refusedBox == 0, dlg.OnOK()) << what;
    if (c.refusedBox) {
      ASSERT_EQ(1u, fc.refused.size()) << what;
      EXPECT_EQ(c.refusedBox, fc.refused[0].first) << what;
      EXPECT_NE(std::wstring::npos, fc.refused[0].second.find(c.kind == 1 ? L"more shares" : L"fewer shares")) << what;
      EXPECT_EQ(kept, d.day.ToText()) << what << ": the record changed";
    } else {
      EXPECT_TRUE(fc.refused.empty()) << what;
      EXPECT_EQ(static_cast<std::uint32_t>(c.kind), d.Split().SelectItem(L"Type").c_uint()) << what;
    }
  }
}

// There are two kinds of message. Text that does not parse as a 32-bit unsigned number, such as
// "-1", "2x" or 99999999999, gets the plain one, while 0 and 1001 parse and fail the range check.
// Each row has one bad box, so the expected refusal is unambiguous.
TEST(SplitDialog, ValuesOutOfRangeAreRefusedAndTheRecordStays) {
  struct Case {
    const wchar_t *before, *after, *ratio;
    int box;
    const wchar_t* message;
  };
  const Case cases[] = {
      {L"0", L"2", L"1", kBefore, L"Please enter an integer between 1 and 1000."},
      {L"1", L"1001", L"1", kAfter, L"Please enter an integer between 1 and 1000."},
      {L"1", L"2", L"1.2", kRatio, L"Please enter a number between 0 and 1."},
      {L"1", L"2", L"-0.1", kRatio, L"Please enter a number between 0 and 1."},
      {L"-1", L"2", L"1", kBefore, L"Please enter an integer."},
      {L"1", L"2x", L"1", kAfter, L"Please enter an integer."},
      {L"1", L"99999999999", L"1", kAfter, L"Please enter an integer."},
      {L"1", L"2", L"", kRatio, L"Please enter a number."},
      {L"1", L"2", L"nan", kRatio, L"Please enter a number."},
  };
  for (const Case& c : cases) {
    Day d;
    d.Record({{L"Type", U(1)}, {L"Before", U(1)}, {L"After", U(2)}, {L"PFactor", QevmsgData(0.5)}}, 1);
    const std::wstring before = d.day.ToText();
    FakeControls fc;
    QVStoreStockSplitDlg dlg(d.set, d.day, fc);
    dlg.OnInitDialog();
    // Under a demerger the count boxes are disabled, but a bad count still stops OK.
    fc.kind = 3;
    fc.texts[kBefore] = c.before;
    fc.texts[kAfter] = c.after;
    fc.texts[kRatio] = c.ratio;
    EXPECT_FALSE(dlg.OnOK());
    ASSERT_EQ(fc.refused.size(), 1u);
    EXPECT_EQ(fc.refused[0].first, c.box) << c.message;
    EXPECT_EQ(fc.refused[0].second, c.message);
    EXPECT_EQ(d.day.ToText(), before) << "the record is left as it was";
    // The record opened as kind 1 and the button now says 3. Unlike a radio click, a failed OK
    // must not take over the new kind.
    EXPECT_EQ(dlg.Kind(), 1) << "and so are the dialog's values";
  }
  // removal is checked the same way
  Day d;
  d.Record({{L"Type", U(1)}});
  FakeControls fc;
  QVStoreStockSplitDlg dlg(d.set, d.day, fc);
  dlg.OnInitDialog();
  // Removing needs no counts, yet an After of "0" is refused here too and the record survives.
  fc.kind = 0;
  fc.texts[kAfter] = L"0";
  EXPECT_FALSE(dlg.OnOK());
  EXPECT_TRUE(d.Split());
}

// The label's fallbacks differ from the dialog's: missing counts both read as 1, giving "1 to 1",
// where the dialog would show After 2. A missing kind means a split, but a stored kind of 0 is
// unknown.
TEST(SplitDialog, SummaryLabels) {
  struct Case {
    std::vector<std::pair<const wchar_t*, QevmsgData>> items;
    const wchar_t* text;
  };
  const Case cases[] = {
      {{{L"Type", U(1)}, {L"Before", U(1)}, {L"After", U(10)}}, L"Stock Split 1 to 10"},
      {{{L"Type", U(2)}, {L"Before", U(8)}, {L"After", U(1)}}, L"Reverse Stock Split 8 to 1"},
      {{{L"Type", U(3)}, {L"Demerge", QevmsgData(0.85)}}, L"Stock Demerger, retained ratio 0.850"},
      {{{L"Before", U(1)}, {L"After", U(10)}}, L"Stock Split 1 to 10"},
      {{}, L"Stock Split 1 to 1"},
      {{{L"Type", U(3)}}, L"Stock Demerger, retained ratio 1.000"},
      {{{L"Type", U(7)}}, L"Unknown split type"},
      {{{L"Type", U(0)}}, L"Unknown split type"},
  };
  for (const Case& c : cases) {
    // The record stands alone without a day, as the label is made from the record's own items.
    QevmsgField rec(L"Split", U(0));
    for (const auto& [name, value] : c.items) rec.DeclareItem(name, value, 1);
    EXPECT_EQ(QVStoreStockSplitDlg::MakeSplitSummaryLabel(rec), c.text);
  }
  // The log is opened just before the void record is passed, since only that call is expected to
  // report an event besides returning its error text.
  peertest::TextLog log;
  EXPECT_EQ(QVStoreStockSplitDlg::MakeSplitSummaryLabel(QevmsgField()), L"Split Error");
  EXPECT_TRUE(log.Has(L"QVStoreStockSplitDlg::MakeSplitSummaryLabel")) << log.All();
}
