// The dialog frame without a display: reads of boxes, key handling, prefix selection, the three
// error forms, the static-rename contract and the tab host.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/frame/dlgframe.h"
#include "dialogs/frame/fakecontrols.h"
#include "halvex/event.h"
#include "halvex/store.h"
#include "peer/testing/peertest.h"

namespace {

// Two refusals are told apart. Text that reads as an unsigned integer but lies outside the bounds
// gets a message naming them, while text that cannot be read as one gets the plain message. So 0
// and 1001 name the range, and -3 and the empty text do not.
TEST(DlgFrame, BoxReadsAndTheirMessages) {
  struct Case {
    const wchar_t* text;
    bool ok;
    std::uint32_t value;
    const wchar_t* why;
  };
  // Blanks around the number and a leading plus are accepted. 4294967296 is 2 to the power 32, one
  // more than 32 unsigned bits hold, so it is refused as no integer at all and never reaches the
  // comparison with 1000.
  const Case ints[] = {
      {L" 7 ", true, 7, L""},
      {L"+1000", true, 1000, L""},
      {L"0", false, 0, L"Please enter an integer between 1 and 1000."},
      {L"1001", false, 0, L"Please enter an integer between 1 and 1000."},
      {L"-3", false, 0, L"Please enter an integer."},
      {L"", false, 0, L"Please enter an integer."},
      {L"4294967296", false, 0, L"Please enter an integer."},
  };
  for (const Case& c : ints) {
    std::uint32_t v = 0;
    // The message starts empty for each case, so the successful rows also show that a good read
    // writes no message.
    std::wstring why;
    EXPECT_EQ(dlgframe::ReadUInt(c.text, 1, 1000, v, why), c.ok) << c.text;
    // The value is compared after a success only; what a refused read leaves in v is not part of
    // the contract tested here.
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
    EXPECT_EQ(why, c.why) << c.text;
  }
  double d = 0;
  std::wstring why;
  EXPECT_TRUE(dlgframe::ReadDouble(L"0.85", 0, 1, d, why));
  EXPECT_EQ(d, 0.85);
  EXPECT_FALSE(dlgframe::ReadDouble(L"1.5", 0, 1, d, why));
  EXPECT_EQ(why, L"Please enter a number between 0 and 1.");
  // An infinity gets the message for unreadable text, not the one naming the range, although it
  // also lies above 1.
  EXPECT_FALSE(dlgframe::ReadDouble(L"inf", 0, 1, d, why));
  EXPECT_EQ(why, L"Please enter a number.");
  // The limit is inclusive: three characters pass a limit of 3 and the fourth is refused.
  EXPECT_TRUE(dlgframe::CheckLength(L"abc", 3, why));
  EXPECT_FALSE(dlgframe::CheckLength(L"abcd", 3, why));
  EXPECT_EQ(why, L"Enter no more than 3 characters.");
}

// A list given its rows as a source answers them as if appended, and takes them in before rows
// are appended or swapped; clearing it or giving it columns or rows again lets go of the source.
TEST(DlgFrame, AListOfRowsFromASourceAnswersThemAndLetsGoOfIt) {
  MemoryControls c;
  const int kList = 5;
  c.ListColumns(kList, {{L"A", 10}, {L"B", 10}});
  int reads = 0;
  // The cell text tells where it came from: the letter is the row and the digit the column, so row
  // 2, column 1 reads c1. The counter is captured by reference and therefore goes on counting when
  // the list calls its own copy of the function.
  auto source = [&reads](int row, int column) {
    ++reads;
    return std::wstring(1, wchar_t(L'a' + row)) + std::to_wstring(column);
  };
  c.ListRows(kList, 3, source);
  EXPECT_EQ(reads, 0) << "cells read before they are asked for";
  EXPECT_EQ(c.ListCount(kList), 3);
  EXPECT_EQ(c.ListCell(kList, 2, 1), L"c1");
  // A row from a source has its row number as item data, here 2. A row past the end answers 0,
  // which is also what row 0 answers, so the data alone does not tell whether a row exists.
  EXPECT_EQ(c.ListData(kList, 2), 2u);
  // The list has rows 0 to 2 and columns 0 and 1. One step outside on any of the four sides gives
  // an empty text.
  for (auto [row, column] : {std::pair{3, 0}, {-1, 0}, {0, 2}, {0, -1}}) EXPECT_EQ(c.ListCell(kList, row, column), L"");
  EXPECT_EQ(c.ListData(kList, 3), 0u);
  c.ListSelect(kList, 1);
  EXPECT_EQ(c.lists[kList].selected, (std::vector<bool>{false, true, false}));
  // swapped and appended to: the source's rows are the list's own first
  c.ListSwap(kList, 0, 2);
  c.ListAppend(kList, {L"x", L"y"}, 40);
  // The count is taken after the swap and the append, because taking the rows in reads the source.
  // Reads beyond this count would mean that the list still asks for cells it already owns.
  const int before = reads;
  ASSERT_EQ(c.ListCount(kList), 4);
  EXPECT_EQ(c.lists[kList].rows, (std::vector<std::vector<std::wstring>>{{L"c0", L"c1"}, {L"b0", L"b1"}, {L"a0", L"a1"}, {L"x", L"y"}}));
  // Item data travels with its row: swapping rows 0 and 2 turns 0, 1, 2 into 2, 1, 0, and the
  // appended row brings its own 40. The selected row 1 is not touched by the swap, and the new row
  // comes in unselected.
  EXPECT_EQ(c.lists[kList].data, (std::vector<std::uint64_t>{2, 1, 0, 40}));
  EXPECT_EQ(c.lists[kList].selected, (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(c.ListCell(kList, 0, 0), L"c0");
  EXPECT_EQ(reads, before) << "a list that owns its rows still reads the source";
  // given rows again, cleared, or given columns: the source is not read any more
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    // Each round connects the source again and reads one cell through it, so the release that
    // follows starts from a list that really is attached. In the first round this also replaces
    // the four rows the list owned.
    c.ListRows(kList, 2, source);
    EXPECT_EQ(c.ListCount(kList), 2);
    EXPECT_EQ(c.ListCell(kList, 1, 0), L"b0");
    if (how == 0) c.ListRows(kList, 1, [](int, int) { return std::wstring(L"new"); });
    if (how == 1) c.ListClear(kList);
    if (how == 2) c.ListColumns(kList, {{L"A", 10}, {L"B", 10}});
    const int now = reads;
    // Clearing the list and setting its columns both leave no rows; only the replacement source of
    // round 0 leaves one. That source does not touch the counter, so a higher count below could
    // only come from the old one.
    EXPECT_EQ(c.ListCount(kList), how == 0 ? 1 : 0);
    EXPECT_EQ(c.ListCell(kList, 0, 0), how == 0 ? L"new" : L"");
    EXPECT_EQ(c.ListCell(kList, 1, 0), L"");
    EXPECT_EQ(reads, now);
  }
}

// 13 is Return, 27 is Escape and 9 is Tab. Letters and Tab must pass even in a dialog with frame
// keys, or typing and moving between boxes would stop working.
TEST(DlgFrame, OnlyFrameKeyDialogsSwallowReturnAndEscape) {
  EXPECT_TRUE(dlgframe::SwallowsKey(DlgKeys::Frame, 13));
  EXPECT_TRUE(dlgframe::SwallowsKey(DlgKeys::Frame, 27));
  EXPECT_FALSE(dlgframe::SwallowsKey(DlgKeys::Frame, 'A'));
  EXPECT_FALSE(dlgframe::SwallowsKey(DlgKeys::Frame, 9));
  EXPECT_FALSE(dlgframe::SwallowsKey(DlgKeys::ClassLibrary, 13));
  EXPECT_FALSE(dlgframe::SwallowsKey(DlgKeys::ClassLibrary, 27));
}

TEST(DlgFrame, PrefixSelectionAndSortedInsertIgnoreCase) {
  const std::vector<std::wstring> sorted{L"ASIC - CSV", L"EzyChart", L"Metastock", L"MetastockVol", L"StockEasy-TXT"};
  struct Case {
    const wchar_t* prefix;
    int index;
  };
  // The first entry that begins with the prefix wins: Metastock matches entries 2 and 3 and gives
  // 2, and one more letter is needed to reach 3. An empty prefix selects nothing, although each
  // entry could be said to begin with it, and a prefix longer than the entry does not match.
  for (const Case& c : {Case{L"StockEasy", 4}, Case{L"stockeasy", 4}, Case{L"Metastock", 2}, Case{L"MetastockV", 3},
                        Case{L"Nothing", -1}, Case{L"", -1}, Case{L"StockEasy-TXT-longer", -1}})
    EXPECT_EQ(dlgframe::FindPrefix(sorted, c.prefix), c.index) << c.prefix;

  std::vector<std::wstring> box;
  // SortedPos relies on the box being sorted already, so each text goes in at the answered
  // position before the next is asked for. Metastock arrives after metastockVol and goes before
  // it, being its shorter beginning. An order that minded case would have put ezyChart and
  // metastockVol behind all the capitals.
  for (const wchar_t* t : {L"metastockVol", L"StockEasy", L"ezyChart", L"Metastock", L"ASIC"})
    box.insert(box.begin() + dlgframe::SortedPos(box, t), t);
  EXPECT_EQ(box, (std::vector<std::wstring>{L"ASIC", L"ezyChart", L"Metastock", L"metastockVol", L"StockEasy"}));
}

// A dialog whose opening throws what the test asks.
class ProbeDlg : public TavrinDlg {
 public:
  // This may stay empty. Calling an empty std::function throws, so the opening tests it first;
  // otherwise a plain dialog would report a failure of its own.
  std::function<void()> opening;
  std::wstring name = L"Shares", text;
  const DlgDef& Def() const override {
    // One definition serves all instances, and FakeControls is given its address. Box 10 has the
    // limit of 5 characters that the length tests count on.
    static const DlgDef def{9001, L"Probe Dialog", {{0, CtlKind::Label, L"Name"}, {10, CtlKind::Edit, L"", 5}}};
    return def;
  }
  const wchar_t* ClassName() const override { return L"ProbeDlg"; }
  bool OnInitDialog() override {
    // Only the work inside the guard is cut short by an exception. The caption, the status update
    // and the true result come after it and run either way, which is why a failed opening still
    // gives an open dialog with its title.
    Guard(L"OnInitDialog", [&] {
      if (opening) opening();
      // This comes after the call that may throw, so the value read tells whether the step ran to
      // its end.
      text = L"read";
    });
    ReadCaption();
    DoStatusUpdate();
    return true;
  }
  bool OnOK() override { return DoDataExchange(true); }
  bool DoDataExchange(bool save) override { return Exchange(save, 10, text); }
  std::wstring TitleName() const override { return name; }
};

TEST(DlgFrame, OpeningFailuresAreReportedInTheThreeFormsAndTheDialogStillOpens) {
  struct Case {
    const char* what;
    std::function<void()> throws;
    std::vector<const wchar_t*> needles;
  };
  // The four kinds differ in what they can say for themselves. An event with a module keeps it,
  // and one without is given the class and step name. A standard exception supplies its what()
  // text, and a thrown int has no text, so a fixed one stands in.
  const Case cases[] = {
      {"event", [] { Zypevent::MakeEvent(Zypevent::kError)->Module_(L"Own::Module")->Message(L"Own text")->Throw(); },
       {L"Own::Module", L"Own text"}},
      {"event without module", [] { Zypevent::MakeEvent(Zypevent::kError)->Message(L"Bare text")->Throw(); },
       {L"ProbeDlg::OnInitDialog", L"Bare text"}},
      {"class-library exception", [] { throw std::runtime_error("disk gone"); },
       {L"ProbeDlg::OnInitDialog", L"disk gone"}},
      {"anything else", [] { throw 42; }, {L"ProbeDlg::OnInitDialog", L"Unknown exception"}},
  };
  for (const Case& c : cases) {
    peertest::TextLog log;
    ProbeDlg dlg;
    dlg.opening = c.throws;
    FakeControls fc(&dlg.Def());
    ScriptedAsker asker;
    // Controls and asker are attached before the opening runs, because the opening already writes
    // the caption through them.
    dlg.Attach(fc, asker);
    EXPECT_TRUE(dlg.OnInitDialog()) << c.what;
    EXPECT_TRUE(log.Has({c.needles[0], c.needles[1]})) << c.what << "\n" << log.All();
    EXPECT_EQ(fc.title, L"Probe Dialog - Shares") << c.what;
    EXPECT_EQ(dlg.text, L"") << "the step stopped at the failure";
  }
}

TEST(DlgFrame, ATooLongTextIsRefusedWithTheMessageAndTheFocus) {
  ProbeDlg dlg;
  FakeControls fc(&dlg.Def());
  // One answer is scripted for the one message box that the refusal brings up.
  ScriptedAsker asker{AskAnswer::OK};
  dlg.Attach(fc, asker);
  dlg.OnInitDialog();
  fc.texts[10] = L"abcdef";  // put there past the box's limit
  // OnOK goes through DoDataExchange(true) to Exchange, which finds six characters against the
  // limit of 5. It asks with the message, puts the focus on box 10 and returns false, and the
  // member keeps its earlier text.
  EXPECT_FALSE(dlg.OnOK());
  ASSERT_EQ(asker.Asked().size(), 1u);
  EXPECT_EQ(asker.Asked()[0].text, L"Enter no more than 5 characters.");
  EXPECT_EQ(fc.focused, std::vector<int>{10});
  EXPECT_EQ(dlg.text, L"read");
  fc.Type(10, L"abcdef");
  EXPECT_EQ(fc.texts[10], L"abcde") << "typing stops at the limit";
  // The same dialog confirms once the box holds five characters, so a refusal leaves nothing
  // behind that blocks a later OK.
  EXPECT_TRUE(dlg.OnOK());
  EXPECT_EQ(dlg.text, L"abcde");
}

TEST(DlgFrame, TheTitleFollowsTheNameWhileItIsTyped) {
  ProbeDlg dlg;
  FakeControls fc(&dlg.Def());
  ScriptedAsker asker;
  dlg.Attach(fc, asker);
  dlg.OnInitDialog();
  fc.texts[10] = L"typed";
  dlg.name = L"Other";
  // The change handler does two things at once: it reads the box into text and writes the title
  // anew. The title comes from TitleName, which returns name and not text, so the two are given
  // different values to tell them apart.
  dlg.OnEdtChanged();
  EXPECT_EQ(dlg.text, L"typed");
  EXPECT_EQ(fc.title, L"Probe Dialog - Other");
}

TEST(DlgFrame, RenamesAlwaysThrowAnEventThatIsAlsoPending) {
  struct Case {
    const char* what;
    std::function<int()> step;
    const wchar_t* module;
    const wchar_t* text;
  };
  // A thrown event keeps its own module and text. The other two kinds are turned into events that
  // carry the name handed to RunRename as their module, so a caller needs one catch clause for all
  // three.
  const Case cases[] = {
      {"event", [] () -> int { Zypevent::MakeEvent(Zypevent::kError)->Module_(L"Kept")->Message(L"Own")->Throw(); return 0; },
       L"Kept", L"Own"},
      {"class-library exception", []() -> int { throw std::runtime_error("no space"); }, L"X::Rename", L"no space"},
      {"anything else", []() -> int { throw 7; }, L"X::Rename", L"Unknown exception"},
  };
  for (const Case& c : cases) {
    // Pending events are cleared before each case, so that an event left by an earlier step cannot
    // be taken for this one.
    Zypevent::ClearZypevent();
    Zypevent* caught = nullptr;
    try {
      dlgframe::RunRename(L"X::Rename", c.step);
    } catch (Zypevent* e) {
      caught = e;
    }
    ASSERT_NE(caught, nullptr) << c.what;
    EXPECT_EQ(caught->GetModule(), c.module) << c.what;
    EXPECT_EQ(caught->GetMessage(0), c.text) << c.what;
    // The caught event is cancelled and the pending state cleared once its fields have been read;
    // after that the pointer is not used again.
    caught->Cancel(false);
    Zypevent::ClearZypevent();
  }
  // Without an exception the result of the step is passed through unchanged.
  EXPECT_EQ(dlgframe::RunRename(L"X::Rename", [] { return 1; }), 1);
}

// A page that keeps what happened to it.
struct ProbePage : TavrinPage {
  // The log is shared by all pages, so it shows the order across pages and not just within one. It
  // also outlives them, which is why a test has to clear it before it builds a host.
  static inline std::vector<std::wstring> log;
  std::wstring text;
  DlgDef def{100, L"page", {{7, CtlKind::Edit}}};
  explicit ProbePage(std::wstring t) : text(std::move(t)) {}
  const DlgDef& Def() const override { return def; }
  std::wstring TabText() const override { return text; }
  const wchar_t* ClassName() const override { return L"ProbePage"; }
  void Attach(DlgControls&) override {}
  bool OnInitDialog() override {
    log.push_back(L"open " + text);
    return true;
  }
  void DoOK() override { log.push_back(L"ok " + text); }
};

DlgTabHost ThreePages(int throwAt = -1) {
  std::vector<DlgTabHost::Factory> f;
  // Index and failing position are captured by value, since the factories run later, when the host
  // builds its pages and this loop is over. The default of -1 equals no index, so by default no
  // page throws.
  for (int i = 0; i < 3; ++i)
    f.push_back([i, throwAt](QevmsgField&) -> std::unique_ptr<TavrinPage> {
      if (i == throwAt) throw std::runtime_error("no page");
      return std::make_unique<ProbePage>(L"P" + std::to_wstring(i));
    });
  return DlgTabHost(50, f);
}

TEST(DlgTabHost, OpensOnTheStoredTabAndStoresTheTabInFront) {
  struct Case {
    const char* what;
    bool stored;
    std::int32_t active;
    int opensOn;
    int front;  // the tab in front at OK
  };
  const Case cases[] = {
      {"absent: declared 0", false, 0, 0, 0},
      {"2 opens the third page; OK on the first stores 0", true, 2, 2, 0},
      {"1, OK on the third", true, 1, 1, 2},
      {"past the last page: the first stays", true, 9, 0, 1},
  };
  for (const Case& c : cases) {
    QevmsgField config(L"Config");
    // In the absent case nothing is declared here, so the item that is checked after Build must
    // have been declared by the host itself, as a 32-bit integer.
    if (c.stored) config.DeclareItem(L"ActiveTabIndex", QevmsgData(c.active));
    FakeControls fc;
    DlgTabHost host = ThreePages();
    ProbePage::log.clear();
    host.Build(config, fc);
    EXPECT_EQ(fc.tabs[50].texts, (std::vector<std::wstring>{L"P0", L"P1", L"P2"})) << c.what;
    EXPECT_EQ(fc.GetCurTab(50), c.opensOn) << c.what;
    EXPECT_EQ(config.SelectItem(L"ActiveTabIndex").c_type(), hvx::kInt32);
    // The front tab is changed between Build and OK, so the stored number can only come from the
    // tab control at OK and not from the index that was read at the start.
    fc.SetCurTab(50, c.front);
    host.OnOK();
    EXPECT_EQ(config.SelectItem(L"ActiveTabIndex").c_int(), c.front) << c.what;
    // The order does not depend on the tab in front: all pages are opened in tab order by Build,
    // and all of them are confirmed in the same order by OK.
    EXPECT_EQ(ProbePage::log,
              (std::vector<std::wstring>{L"open P0", L"open P1", L"open P2", L"ok P0", L"ok P1", L"ok P2"}))
        << c.what;
  }
}

TEST(DlgTabHost, BuildingStopsAtAPageThatFails) {
  peertest::TextLog log;
  {
    QevmsgField config(L"Config");
    FakeControls fc;
    // Counted from 0. The third page could be made, yet the count stays at 1, so building ends at
    // the first failure and does not skip over it.
    fc.failPageAt = 1;  // the window of the second page cannot be created
    DlgTabHost host = ThreePages();
    host.Build(config, fc);
    EXPECT_EQ(host.PageCount(), 1u);
    EXPECT_EQ(fc.tabs[50].texts, std::vector<std::wstring>{L"P0"});
  }
  {
    QevmsgField config(L"Config");
    FakeControls fc;
    // Here the factory itself throws. Build does not let the exception out: the host keeps the
    // page it already has, and the reason goes to the log.
    DlgTabHost host = ThreePages(1);  // the second page cannot be constructed
    host.Build(config, fc);
    EXPECT_EQ(host.PageCount(), 1u);
    EXPECT_TRUE(log.Has(L"no page")) << log.All();
  }
}

}  // namespace

namespace {

// A dialog's opening declares fields with defaults, renames and sets values, adds items two levels
// down and removes one, gives the node its own section and an item access bits; Cancel puts all of
// it back, leaves the items that were there in their places, the store counts as unchanged again
// and saves the bytes it saved before (the store's root, kept whole ahead of the node, is compared
// once the node is put back). OK keeps what was written. A store changed before the dialog stays
// changed.
TEST(DlgCancelUndo, CancelPutsBackWhatTheOpeningWroteAndOKKeepsIt) {
  // The order matters: Kept is found by name, so its data and its Deep attribute are written
  // before it is renamed. Second has an item beneath it, so putting it back means restoring more
  // than one level.
  auto opening = [](QevmsgField& node) {
    node.DeclareItem(L"Title", QevmsgData(std::wstring(L"default")));
    node.r_Attr().DeclareItem(L"Colour", QevmsgData(std::int32_t{5}));
    node.SelectItem(L"Kept").SetData(QevmsgData(std::int32_t{99}));
    node.SelectItem(L"Kept").r_Attr().DeclareItem(L"Deep", QevmsgData(std::int32_t{1}));
    node.SelectItem(L"Kept").c_name(L"KeptRenamed", 0);
    node.Delete(L"Second");
    node.c_name(L"Renamed", 0);
    node.r_Desc().SetPermissions(4, 0);
    node.SelectItem(L"Third").SetAccess(1, 0);
  };
  for (const bool changedBefore : {false, true})
    for (const int result : {dlgframe::kIdCancel, dlgframe::kIdOk}) {
      SCOPED_TRACE(std::string(result == dlgframe::kIdOk ? "OK" : "Cancel") + (changedBefore ? ", changed before" : ""));
      // The process number in the folder name keeps test processes that run side by side apart.
      // The four rounds share the name, as each removes the folder at its end.
      const auto dir = std::filesystem::temp_directory_path() / ("dlgundo-" + std::to_string(::getpid()));
      std::filesystem::create_directories(dir);
      std::unique_ptr<ZypmsgMgr> store(ZypmsgMgr::Factory(dir / "store", 2, 2048));
      ASSERT_TRUE(store);
      QevmsgField node = store->DeclareItem(L"Market");
      node.DeclareItem(L"Kept", QevmsgData(std::int32_t{1}));
      node.DeclareItem(L"Second", QevmsgData(std::int32_t{2})).r_Attr().DeclareItem(L"Under", QevmsgData(std::int32_t{3}));
      node.DeclareItem(L"Third", QevmsgData(std::int32_t{4}));
      // Saving clears the modified state, so each round starts from a known one. Only the item
      // declared below, in the rounds that ask for it, makes the store modified before the dialog.
      ASSERT_TRUE(store->Save());
      const auto fileBytes = [&] {
        std::ifstream in(dir / "store", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
      };
      const std::string saved = fileBytes();
      if (changedBefore) store->DeclareItem(L"Other");
      const std::wstring before = node.ToText(1);
      // The positions are noted besides the text, because an item deleted and declared anew could
      // print the same text and still be another item to whoever holds its position.
      const std::uint64_t keptAt = node.SelectItem(L"Kept").GetZypos();
      const std::uint64_t thirdAt = node.SelectItem(L"Third").GetZypos();
      DlgCancelUndo undo(store.get(), {});
      undo.Add(QevmsgField(static_cast<const QevmsgObject&>(*store)), 0, -1);
      // Both entries are added before the opening writes anything, since the undo must hold the
      // state from before those writes.
      undo.Add(node, 3, 3);
      opening(node);
      ASSERT_TRUE(store->IsModified());
      // Keep hands back the result it was given, so a caller can pass the dialog's result straight
      // through it.
      EXPECT_EQ(result, undo.Keep(result));
      if (result == dlgframe::kIdCancel) {
        EXPECT_EQ(before, node.ToText(1));
        EXPECT_EQ(keptAt, node.SelectItem(L"Kept").GetZypos()) << "a renamed item is not the one that was there";
        EXPECT_EQ(thirdAt, node.SelectItem(L"Third").GetZypos()) << "an item that was there moved";
        EXPECT_EQ(changedBefore, store->IsModified());
        // The bytes are compared only when nothing was changed before the dialog. Otherwise the
        // new save would contain the item Other, which the first file does not have.
        if (!changedBefore) {
          ASSERT_TRUE(store->Save());
          // Comparing inside EXPECT_TRUE makes a failure print the message and not two binary
          // files.
          EXPECT_TRUE(saved == fileBytes()) << "the store saved again after Cancel writes other bytes";
        }
      } else {
        EXPECT_EQ(L"Renamed", std::wstring(node.c_name()));
        EXPECT_TRUE(node.Exists(L"Title"));
        EXPECT_TRUE(store->IsModified());
      }
      store.reset();
      std::filesystem::remove_all(dir);
    }
}

}  // namespace
