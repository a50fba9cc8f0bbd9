// The modes, arming and command tables of a chart tab over recording panes and a recording host.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/charts/chartrows.h"
#include "app/charts/stackmodes.h"
#include "app/charts/tests/doc_fixture.h"
#include "app/shell/commandregistry.h"
#include "charts/tools/dcurvekinds.h"
#include "charts/tools/dtoolkinds.h"
#include "charts/tools/htoolkinds.h"
#include "platform/text.h"

using namespace charts;

namespace {

// One call a pane received. The defaulted comparison lets a test check a pane's whole call list,
// order included, in one expectation.
struct Call {
  char family;  // 'd', 'h', 'c', 'e' erase
  std::uint32_t kind;
  bool operator==(const Call&) const = default;
};

// Takes the place of a chart pane: it draws nothing and notes what StackModes asks of it, so the
// tests can tell which panes were reached and in which order.
class RecordingPane : public StackModePane {
 public:
  bool IsObjectEnabled() const override { return enabled; }
  void DToolItemEoD(std::uint32_t k) override { Record('d', k); }
  void HToolItemEoD(std::uint32_t k) override { Record('h', k); }
  void DCurveItemEoD(std::uint32_t k) override { Record('c', k); }
  // Does not go through Record, so failOn has no effect on erasing.
  void EraseAllDTools() override { calls.push_back({'e', 0}); }
  // The call is noted before the throw, so a refused call still appears in the list. A failOn of 0
  // means no failure, which also means the disarming call with kind 0 cannot be made to fail.
  void Record(char f, std::uint32_t k) {
    calls.push_back({f, k});
    if (failOn && k == failOn) throw std::runtime_error("pane refused");
  }
  bool enabled = true;
  std::uint32_t failOn = 0;
  std::vector<Call> calls;
};

// One message to the sink. What w and l carry depends on the code: kSnkCtrlChart has the mode's
// kind in w and the on value in l, while kSnkInspect has the on value in w.
struct Post {
  std::uint32_t code;
  std::uint64_t w;
  std::int64_t l;
  std::int64_t source;
  bool operator==(const Post&) const = default;
};

// Posts and commands are only stored here and reach nobody. A test that needs their effect has to
// play the receiver and call StackModes itself.
class RecordingHost : public StackModeHost {
 public:
  // The pointers lead into the host's own array, so the host has to outlive the StackModes built
  // on it. The tests declare it first for that reason.
  std::vector<StackModePane*> ModePanes() override { return {&panes[0], &panes[1], &panes[2]}; }
  // An on value other than 1, so a post that carries it can be told from one with a plain flag.
  std::uint64_t OnValue() const override { return 77; }
  void PostSink(std::uint32_t code, std::uint64_t w, std::int64_t l, std::int64_t source) override {
    posts.push_back({code, w, l, source});
  }
  void PostCommand(unsigned id) override { commands.push_back(id); }
  void InvalidateView() override { ++invalidated; }
  // Handed out by reference: StackModes changes the host's value directly, and the tests read the
  // result from limits.
  std::int32_t& AdvisorLimits() override { return limits; }
  // Flips between 0 and 1 and returns the new state.
  std::int32_t TogglePythonDebug() override { return debug = !debug; }
  std::int32_t PythonDebug() const override { return debug; }
  void ClearConsole() override { ++cleared; }
  void CopyImage() override { ++copied; }
  Asker& TheAsker() override { return asker; }
  QevmsgField* ChartItem() override { return item; }

  RecordingPane panes[3];
  std::vector<Post> posts;
  std::vector<unsigned> commands;
  int invalidated = 0, cleared = 0, copied = 0;
  std::int32_t limits = 0, debug = 0;
  ScriptedAsker asker;
  QevmsgField* item = nullptr;
};

// Collects reported events.
struct Reports {
  // The sink is global and keeps a bare pointer to this object. The destructor has to take it out
  // again, or a later event would write into a dead object. A second Reports alive at the same
  // time would take over the sink.
  Reports() { Zypevent::SetTextSink(&Sink, this); }
  ~Reports() { Zypevent::SetTextSink(nullptr, nullptr); }
  static void Sink(int, const wchar_t* text, void* self) { static_cast<Reports*>(self)->texts.push_back(text); }
  std::vector<std::wstring> texts;
};

}  // namespace

TEST(StackModes, SecondClickDisarms) {
  RecordingHost host;
  StackModes modes(host);
  ASSERT_TRUE(modes.OnCommand(33201));
  EXPECT_EQ(1u, modes.dtoolKind);
  // Arming first sends kind 0 to drop what the pane held, then the new kind.
  for (auto& p : host.panes) EXPECT_EQ((std::vector<Call>{{'d', 0}, {'d', 1}}), p.calls);
  bool enabled = false, checked = false;
  ASSERT_TRUE(modes.OnUpdateCommand(33201, enabled, checked));
  EXPECT_TRUE(checked);
  // Another command of the same family shows unchecked, since the family has one armed kind at a
  // time.
  ASSERT_TRUE(modes.OnUpdateCommand(33202, enabled, checked));
  EXPECT_FALSE(checked);
  for (auto& p : host.panes) p.calls.clear();
  modes.OnCommand(33201);
  EXPECT_EQ(0u, modes.dtoolKind);
  // Clicking the armed tool again makes the new kind 0. The leading drop is sent all the same,
  // hence two calls with 0.
  for (auto& p : host.panes) EXPECT_EQ((std::vector<Call>{{'d', 0}, {'d', 0}}), p.calls);
}

// With the middle pane disabled, a visibleOnly tool passes it by, while the other tools arm it
// like the rest.
TEST(StackModes, FamiliesAndVisiblePanes) {
  RecordingHost host;
  StackModes modes(host);
  host.panes[1].enabled = false;
  struct Case {
    unsigned id;
    char family;
    // Drawing and curve kinds are single bits, harmonic kinds plain numbers. 40440 carries 9 and
    // 40441 carries 11, so a harmonic kind cannot be worked out as a distance from the first id.
    std::uint32_t kind;
    bool visibleOnly;
  } cases[] = {
      {33201, 'd', 1, false},     {33221, 'd', 8, true},     {33111, 'd', 32, true},   {33204, 'd', 16384, false},
      {33229, 'd', 2048, true},   {40432, 'h', 1, false},    {40440, 'h', 9, false},   {40441, 'h', 11, false},
      {40449, 'h', 19, false},    {33257, 'c', 2, false},    {33259, 'c', 16, false},  {33261, 'c', 32, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    for (auto& p : host.panes) p.calls.clear();
    modes.OnCommand(k.id);
    EXPECT_EQ((std::vector<Call>{{k.family, 0}, {k.family, k.kind}}), host.panes[0].calls);
    const std::vector<Call> second =
        k.visibleOnly ? std::vector<Call>{} : std::vector<Call>{{k.family, 0}, {k.family, k.kind}};
    EXPECT_EQ(second, host.panes[1].calls);
    modes.OnCommand(k.id);  // disarm for the next row
  }
  // Pins the size of the table: adding or dropping a tool command means changing this number.
  EXPECT_EQ(37u, ToolCommands().size());
  EXPECT_EQ(nullptr, FindToolCommand(40450));  // 10 is not a harmonic kind
}

// The families are armed independently: picking a harmonic leaves the drawing tool on, and one
// Escape then drops both.
TEST(StackModes, HarmonicBesideADrawingToolAndEscape) {
  RecordingHost host;
  StackModes modes(host);
  EXPECT_FALSE(modes.OnEscape());  // nothing on: the key goes on
  EXPECT_TRUE(host.posts.empty());
  modes.OnCommand(33202);
  modes.OnCommand(40433);
  EXPECT_EQ(2u, modes.dtoolKind);
  EXPECT_EQ(2u, modes.htoolKind);
  EXPECT_TRUE(modes.OnEscape());
  // The drops go out as posts with kind 0, the drawing tool's first. The host does not deliver
  // them, so the calls below act out the panes' answer.
  EXPECT_EQ((std::vector<Post>{{kSnkDTool, 0, 0, 0}, {kSnkHTool, 0, 0, 0}}), host.posts);
  EXPECT_TRUE(host.commands.empty());
  // the panes report the drop back
  modes.OnDTool(0, 0);
  modes.OnHTool(0, 0);
  EXPECT_EQ(0u, modes.dtoolKind);
  EXPECT_EQ(0u, modes.htoolKind);
  // The kind is the second argument. StackModes takes it over as its own state, here 8.
  modes.OnDCurve(1, 8);
  EXPECT_EQ(8u, modes.curveKind);
}

// Each row switches on a single mode and presses Escape once. Modes with a toggle are left by
// posting that toggle's command, and a tool family is dropped by posting its sink code with zeros.
// The three edit modes need both, an armed curve only the drop.
TEST(StackModes, EscapeTable) {
  struct Case {
    const char* what;
    // Gets the host as well, because the advisor limits are kept there and not in StackModes.
    std::function<void(StackModes&, RecordingHost&)> set;
    std::vector<unsigned> commands;
    std::vector<std::uint32_t> codes;
  } cases[] = {
      {"inspection by the script cursor", [](StackModes& m, RecordingHost&) { m.OnCommand(kCmdPyInspect); },
       {kCmdInspect}, {}},
      {"replay", [](StackModes& m, RecordingHost&) { m.OnCommand(kCmdReplay); }, {kCmdReplay}, {}},
      {"advisor limits", [](StackModes&, RecordingHost& h) { h.limits = 1; }, {kCmdAdvisorLimits}, {}},
      {"curve edit", [](StackModes& m, RecordingHost&) { m.curveEdit = 1; }, {kCmdAdjustLimits}, {kSnkDCurve}},
      {"drawing edit", [](StackModes& m, RecordingHost&) { m.dtoolEdit = 1; }, {kCmdDToolEdit}, {kSnkDTool}},
      {"harmonic edit", [](StackModes& m, RecordingHost&) { m.htoolEdit = 1; }, {kCmdHToolEdit}, {kSnkHTool}},
      {"armed curve", [](StackModes& m, RecordingHost&) { m.curveKind = 4; }, {}, {kSnkDCurve}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingHost host;
    StackModes modes(host);
    k.set(modes, host);
    // Switching a mode on by command posts messages of its own, which must not count as Escape's.
    // The commands are not cleared, so a setup that posted one would fail the row.
    host.posts.clear();
    EXPECT_TRUE(modes.OnEscape());
    EXPECT_EQ(k.commands, host.commands);
    std::vector<std::uint32_t> codes;
    for (const Post& p : host.posts) {
      codes.push_back(p.code);
      EXPECT_EQ(0u, p.w);
      EXPECT_EQ(0, p.l);
    }
    EXPECT_EQ(k.codes, codes);
  }
  // the posted command switches the inspection off with 2819 (0, 1) though 11 switched it on
  RecordingHost host;
  StackModes modes(host);
  modes.OnCommand(kCmdPyInspect);
  // The script cursor's inspection is told by the 11 in l. The on value travels in w.
  EXPECT_EQ((Post{kSnkInspect, 77, 11, 0}), host.posts.back());
  modes.OnEscape();
  // The command is taken by index below, so the list must hold it.
  ASSERT_EQ(std::vector<unsigned>{kCmdInspect}, host.commands);
  modes.OnCommand(host.commands[0]);
  EXPECT_EQ((Post{kSnkInspect, 0, 1, 0}), host.posts.back());
  EXPECT_EQ(0, modes.inspect);
}

// The first click posts the mode's kind with the on value 77, the second the same kind with 0. The
// rows share one StackModes, which works because each row leaves its mode off again.
TEST(StackModes, ModeTogglesPostTheirKinds) {
  RecordingHost host;
  StackModes modes(host);
  struct Case {
    unsigned id;
    std::uint64_t kind;
  } cases[] = {{kCmdReplay, 2}, {kCmdAdvisorLimits, 3}, {kCmdAdjustLimits, 4}, {kCmdDToolEdit, 6}, {kCmdHToolEdit, 8}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    bool enabled, checked;
    modes.OnCommand(k.id);
    EXPECT_EQ((Post{kSnkCtrlChart, k.kind, 77, 0}), host.posts.back());
    modes.OnUpdateCommand(k.id, enabled, checked);
    EXPECT_TRUE(checked);
    modes.OnCommand(k.id);
    EXPECT_EQ((Post{kSnkCtrlChart, k.kind, 0, 0}), host.posts.back());
    modes.OnUpdateCommand(k.id, enabled, checked);
    EXPECT_FALSE(checked);
  }
  // These three go straight to the host and keep no mode in StackModes.
  modes.OnCommand(kCmdPythonCallbacks);
  modes.OnCommand(kCmdClearConsole);
  modes.OnCommand(kCmdCopyImage);
  EXPECT_EQ(1, host.debug);
  EXPECT_EQ(1, host.cleared);
  EXPECT_EQ(1, host.copied);
  // a pane asks for a toggle
  modes.OnToggle(1, 0);
  // Toggle 1 is the inspection and 2 the replay. Both were off before, so one call each switches
  // them on.
  EXPECT_EQ(1, modes.inspect);
  modes.OnToggle(2, 0);
  EXPECT_EQ(1, modes.replay);
}

// Covers the message coming in: a control other than 0 switches the mode on, 0 switches it off.
// Kinds 4, 6 and 8 only set the flag. Kinds 5, 7 and 9 set the same flags and also post: when on,
// the kind one lower with the sender as source (5 gives 4, 77, 555), when off, the drop of the
// tool family. Kind 3 works on the host's limits.
TEST(StackModes, CtrlChartKinds) {
  struct Case {
    std::uint64_t kind;
    bool control;
    std::int32_t StackModes::*flag;  // null: the advisor limits, or none
    std::int32_t value;
    std::vector<Post> posts;
  } cases[] = {
      {1, true, nullptr, 0, {}},
      {2, true, nullptr, 0, {}},
      {3, true, nullptr, 1, {}},
      {3, false, nullptr, 0, {}},
      {4, true, &StackModes::curveEdit, 1, {}},
      {4, false, &StackModes::curveEdit, 0, {}},
      {6, true, &StackModes::dtoolEdit, 1, {}},
      {8, true, &StackModes::htoolEdit, 1, {}},
      {8, false, &StackModes::htoolEdit, 0, {}},
      {5, true, &StackModes::curveEdit, 1, {{kSnkCtrlChart, 4, 77, 555}}},
      {7, true, &StackModes::dtoolEdit, 1, {{kSnkCtrlChart, 6, 77, 555}}},
      {9, true, &StackModes::htoolEdit, 1, {{kSnkCtrlChart, 8, 77, 555}}},
      {5, false, &StackModes::curveEdit, 0, {{kSnkDCurve, 0, 0, 0}}},
      {7, false, &StackModes::dtoolEdit, 0, {{kSnkDTool, 0, 0, 0}}},
      {9, false, &StackModes::htoolEdit, 0, {{kSnkHTool, 0, 0, 0}}},
  };
  for (const Case& k : cases) {
    // Packs both inputs into one number: kind 5 switched on shows as 51, switched off as 50.
    SCOPED_TRACE(k.kind * 10 + k.control);
    RecordingHost host;
    StackModes modes(host);
    // Starts the limits at the opposite of the expected value, so a call that did nothing would
    // fail the row.
    host.limits = k.kind == 3 ? 1 - k.value : 0;
    modes.On_CtrlChart(k.kind, k.control ? 555 : 0);
    if (k.flag) {
      EXPECT_EQ(k.value, modes.*k.flag);
    }
    if (k.kind == 3) {
      EXPECT_EQ(k.value, host.limits);
    }
    if (k.kind <= 2) {
      // Kinds 1 and 2 leave all four of these at 0.
      EXPECT_EQ(0, modes.curveEdit + modes.dtoolEdit + modes.htoolEdit + host.limits);
    }
    EXPECT_EQ(k.posts, host.posts);
  }
}

// An exception from a pane does not leave OnCommand. It becomes one reported event that names the
// command's handler and carries the exception's text.
TEST(StackModes, FailingArmStopsWithTheHandlersModule) {
  RecordingHost host;
  StackModes modes(host);
  // Only the arming call is refused. The call with kind 0 before it goes through.
  host.panes[0].failOn = 32;
  Reports reports;
  modes.OnCommand(33111);
  // The new kind is set before the panes are told and is not taken back on failure, so the toolbar
  // state and the panes can differ here.
  EXPECT_EQ(32u, modes.dtoolKind);
  // The first failure ends the round, so the remaining panes do not even get the call with kind 0.
  EXPECT_TRUE(host.panes[1].calls.empty());
  EXPECT_TRUE(host.panes[2].calls.empty());
  ASSERT_EQ(1u, reports.texts.size());
  EXPECT_NE(std::wstring::npos, reports.texts[0].find(L"CStackView::OnBtnDToolSRBar"));
  EXPECT_NE(std::wstring::npos, reports.texts[0].find(L"pane refused"));
}

TEST(StackModes, EraseAllAsksFirst) {
  for (AskAnswer answer : {AskAnswer::No, AskAnswer::Cancel, AskAnswer::Yes}) {
    RecordingHost host;
    // The answer must be queued before the command runs, because the question is asked and
    // answered inside it.
    host.asker.Push(answer);
    StackModes modes(host);
    modes.OnCommand(kCmdEraseDTools);
    ASSERT_EQ(1u, host.asker.Asked().size());
    const auto& q = host.asker.Asked()[0];
    EXPECT_EQ(L"Erase All Drawing Tools", q.caption);
    EXPECT_EQ(L"Are you sure you wish to permanently erase all DTool items, for all types, from this Chart Stack?\n"
              L"NOTES: Erased DTool items may be re-created, but not recovered, later for chart stack.",
              q.text);
    EXPECT_EQ(AskButtons::YesNoCancel, q.buttons);
    // No and Cancel come to the same: nothing is erased and nothing redrawn.
    const bool yes = answer == AskAnswer::Yes;
    const std::vector<Call> erased = yes ? std::vector<Call>{{'e', 0}} : std::vector<Call>{};
    for (auto& p : host.panes) EXPECT_EQ(erased, p.calls);
    // Three redraws for a stack of three panes.
    EXPECT_EQ(yes ? 3 : 0, host.invalidated);
  }
}

namespace {
// Runs no dialog: it notes which one was asked for and with which names, and returns the prepared
// answer. The names are copied into strings, so the records do not depend on the items afterwards.
class RecordingLauncher : public ChartDialogLauncher {
 public:
  int Run(Dialog d, QevmsgField& parent, QevmsgField& item, const std::wstring& name, wxWindow*) override {
    runs.push_back({d, parent.c_name(), item.c_name(), name});
    return answer;
  }
  struct RunRec {
    Dialog d;
    std::wstring parent, item, name;
  };
  std::vector<RunRec> runs;
  // 1 counts as OK. The row that answers 2 expects neither a refresh nor a new stamp.
  int answer = 1;
};
}  // namespace

// Takes the workspace and the shell, whose tabKind the rows set, from the shared document fixture.
class ModesConfigTest : public chartstest::DocTest {};

TEST_F(ModesConfigTest, ConfigurationDialogs) {
  RecordingLauncher launcher;
  // The launcher is registered globally but lives on this test's stack, so it has to be taken out
  // at the end. An ASSERT inside the loop would return early and skip that.
  SetChartDialogLauncher(&launcher);
  QevmsgField folder = QevmsgField(*workspace).r_Desc().PushBack(L"Folder");
  QevmsgField item = folder.r_Desc().PushBack(L"Chart A");
  RecordingHost host;
  host.item = &item;
  StackModes modes(host);
  bool enabled = true, checked;
  using K = ChartsShell::TabKind;
  using D = ChartDialogLauncher::Dialog;
  // The active tab picks the dialog, not the command's id: kCmdChartConfig2 opens the price dialog
  // on a price tab and the point and figure one on the other.
  struct Case {
    K active;
    unsigned id;
    int answer;
    std::vector<D> dialogs;
    bool refresh;
  } cases[] = {
      {K::None, kCmdChartConfig, 1, {}, false},
      {K::PriceChart, kCmdChartConfig, 1, {D::ChartOHLCvs}, true},
      {K::PriceChart, kCmdChartConfig2, 2, {D::ChartOHLCvs}, false},
      {K::PFigure, kCmdChartConfig2, 1, {D::ChartPFigure}, true},
      {K::PFigure, kCmdAxisConfig, 1, {}, false},  // the axis dialog is for price charts only
      {K::PriceChart, kCmdAxisConfig, 1, {D::ChartOHLCvsAxis}, true},
  };
  for (const Case& k : cases) {
    shell.tabKind = k.active;
    launcher.runs.clear();
    launcher.answer = k.answer;
    host.commands.clear();
    // the frame greys them without a chart tab; the dialog still runs only for its own kind
    modes.OnUpdateCommand(k.id, enabled, checked);
    EXPECT_TRUE(enabled);
    // Puts the stamp back to an old value for each row. Otherwise the stamp from an earlier OK
    // would pass for a new one.
    Qevmsg_SetTStamp(item, 1.0);
    modes.OnCommand(k.id);
    std::vector<D> dialogs;
    for (const auto& r : launcher.runs) {
      dialogs.push_back(r.d);
      EXPECT_EQ(L"Folder", r.parent);
      EXPECT_EQ(L"Chart A", r.item);
      // Only the axis dialog is given the chart's name. The others get an empty one.
      EXPECT_EQ(r.d == D::ChartOHLCvsAxis ? L"Chart A" : L"", r.name);
    }
    EXPECT_EQ(k.dialogs, dialogs);
    // OK posts a refresh command, it does not redraw on the spot.
    EXPECT_EQ(k.refresh ? std::vector<unsigned>{kCmdRefresh} : std::vector<unsigned>{}, host.commands);
    EXPECT_EQ(k.refresh, Qevmsg_GetTStamp(item) > 1.0);  // stamped only on OK
  }
  SetChartDialogLauncher(nullptr);
}

// The tool catalogue against the chart tabs' rows: each kind's command, place and texts once, and
// each kind armed by exactly one row made from its entry (id, caption, icon, where the ribbon
// shows it); no drawing-tool row without its entry. The Drawing group lists the tools in their
// places, each drop-down's button before its entries.
TEST(ChartRows, EveryDrawingToolRowIsItsCatalogueEntry) {
  using cmdreg::Kind;
  // Both row tests make this call, normally in one process, and both expect a single row per kind,
  // so a repeated call must not add the rows again.
  AddChartTabRows();
  const std::span<const DToolKind> kinds = DToolKinds();
  std::set<std::uint32_t> commands;
  std::set<unsigned> places;
  std::set<std::wstring> armers;
  for (const DToolKind& k : kinds) {
    SCOPED_TRACE(plat::to_utf8(k.caption));
    EXPECT_TRUE(commands.insert(k.command).second) << "a second kind of command " << k.command;
    EXPECT_TRUE(places.insert(k.place).second) << "a second kind in place " << int(k.place);
    EXPECT_TRUE(armers.insert(k.armer).second);
    // Compares addresses: the lookup has to return the catalogue's own entry. The loop therefore
    // goes by reference, as a copy of the entry would fail here.
    EXPECT_EQ(&k, FindDToolCommand(k.command));
    ASSERT_NE(nullptr, k.help);
  }
  EXPECT_EQ(1u, *places.begin());
  // The set is sorted and free of duplicates, so starting at 1 and ending at the number of kinds
  // leaves no room for a gap. Places 1, 2 and 4 would end at 4 with only 3 kinds.
  EXPECT_EQ(kinds.size(), *places.rbegin()) << "the places run from 1 without a gap";

  std::map<std::uint32_t, const cmdreg::Row*> rowOf;  // by kind
  std::vector<std::uint8_t> drawingPlaces;            // the price page's Drawing group, in row order
  for (const cmdreg::Row* r : cmdreg::RowsOf(cmdreg::Scope::ChartTab)) {
    if (ActOf(*r) != ChartAct::DrawingTool) continue;
    const DToolKind* k = FindDToolKind(r->arg);
    ASSERT_NE(nullptr, k) << "a drawing tool's row of no kind of the catalogue: " << r->id;
    // emplace refuses a key it already holds, which exposes a second row for the same kind.
    EXPECT_TRUE(rowOf.emplace(k->bit, r).second) << "a second row of kind " << k->bit;
    drawingPlaces.push_back(k->place);
  }
  // The order in which the rows were added has to follow the places. A new tool's row must go in
  // at its place, not at the end.
  EXPECT_TRUE(std::is_sorted(drawingPlaces.begin(), drawingPlaces.end()));
  for (const DToolKind& k : kinds) {
    SCOPED_TRACE(plat::to_utf8(k.caption));
    // Must hold before the at() below, which throws for a kind without a row.
    ASSERT_TRUE(rowOf.count(k.bit)) << "a kind of the catalogue no row arms";
    const cmdreg::Row& r = *rowOf.at(k.bit);
    EXPECT_EQ(k.command, r.id);
    EXPECT_EQ(k.caption, r.caption);
    EXPECT_STREQ(k.icon, r.icon);
    EXPECT_EQ(k.visibleOnly, r.visibleOnly);
    EXPECT_EQ(std::wstring(k.help), r.Help());
    EXPECT_EQ(cmdreg::kNeedBars, r.needs);
    // Splits the row's ribbon entries by page. Anything not on the price page lands in pf, so the
    // count checked further down also catches an entry on an unexpected page.
    std::vector<const cmdreg::RibbonPlace*> price, pf;
    for (const cmdreg::RibbonPlace& p : r.ribbon)
      (std::wstring(p.page) == cmdreg::kPricePage ? price : pf).push_back(&p);
    ASSERT_EQ(1u, price.size());
    EXPECT_EQ(std::wstring(L"Drawing"), price[0]->group);
    // A tool outside the drop-downs is a plain button with menu 0. A tool inside one is a check
    // entry whose menu holds the id of the drop-down's button row.
    if (k.menu == DToolMenu::None) {
      EXPECT_EQ(Kind::Button, price[0]->kind);
      EXPECT_EQ(0u, price[0]->menu);
    } else {
      EXPECT_EQ(Kind::Check, price[0]->kind);
      const cmdreg::Row* button = cmdreg::Find(cmdreg::Scope::ChartTab, price[0]->menu);
      ASSERT_NE(nullptr, button);
      EXPECT_EQ(ChartAct::MenuButton, ActOf(*button));
    }
    // Exactly one entry on the second page for a kind flagged pointAndFigure, none for the others.
    ASSERT_EQ(k.pointAndFigure ? 1u : 0u, pf.size());
    if (k.pointAndFigure) {
      EXPECT_EQ(std::wstring(cmdreg::kPFigurePage), pf[0]->page);
      EXPECT_EQ(Kind::Button, pf[0]->kind);
    }
  }
}

// The harmonic and curve-fit catalogues against the chart tabs' rows: each kind armed by exactly
// one row made from its entry (id, caption, prompt, icon, handler's name, an entry of its
// drop-down on the price page's group), in catalogue order; each drop-down a button row of the
// group; no harmonic or curve-fit row without its entry.
TEST(ChartRows, EveryHarmonicAndCurveFitRowIsItsCatalogueEntry) {
  using cmdreg::Kind;
  AddChartTabRows();
  // What a row should contain, put together from the catalogue. Harmonics and curve fits take
  // these values from different places, and this common form lets one loop check both.
  struct Expected {
    std::uint32_t command;
    std::wstring caption, prompt, module;
    const char* icon;
    UINT menu;
  };
  std::map<std::uint32_t, Expected> harmonics, fits;  // by kind
  for (const HToolKind& k : HToolKinds()) {
    // A harmonic row borrows its prompt, icon and drop-down from the side its kind belongs to.
    // Only the command, the caption and the end of the handler's name are its own.
    const HToolSide& s = *FindHToolSide(k.kind);
    harmonics[k.kind] = {k.command, k.caption, s.kindPrompt, std::wstring(L"CStackView::OnBtnHTool") + k.armer, s.icon, s.menu};
  }
  // A curve fit has its own icon, and its prompt is the help text, a line break and the caption.
  // All fits share one drop-down.
  for (const DCurveKind& k : DCurveKinds())
    fits[k.bit] = {k.command, k.caption, std::wstring(k.help) + L"\n" + k.caption,
                   std::wstring(L"CStackView::OnBtnDCurve") + k.armer, k.icon, charts::stackcmd::kCurveFits};
  struct {
    ChartAct act;
    const wchar_t* group;
    // A reference to the maps filled above, which therefore have to outlive this table.
    std::map<std::uint32_t, Expected>& expected;
    std::vector<std::uint32_t> order;  // the catalogue's
  } families[] = {
      {ChartAct::HarmonicTool, L"Harmonics", harmonics, {}},
      {ChartAct::CurveFit, L"Curve Fits", fits, {}},
  };
  for (const HToolKind& k : HToolKinds()) families[0].order.push_back(k.kind);
  for (const DCurveKind& k : DCurveKinds()) families[1].order.push_back(k.bit);
  for (const auto& f : families) {
    SCOPED_TRACE(plat::to_utf8(f.group));
    std::vector<std::uint32_t> seen;
    for (const cmdreg::Row* r : cmdreg::RowsOf(cmdreg::Scope::ChartTab)) {
      if (ActOf(*r) != f.act) continue;
      // Also guards the at() below against a kind missing from the map.
      ASSERT_TRUE(f.expected.count(r->arg)) << "a row of no kind of the catalogue: " << r->id;
      seen.push_back(r->arg);
      const Expected& e = f.expected.at(r->arg);
      SCOPED_TRACE(plat::to_utf8(e.caption));
      EXPECT_EQ(e.command, r->id);
      EXPECT_EQ(e.caption, r->caption);
      EXPECT_EQ(e.prompt, r->prompt);
      EXPECT_STREQ(e.icon, r->icon);
      ASSERT_NE(nullptr, r->module);
      EXPECT_EQ(e.module, r->module);
      EXPECT_FALSE(r->visibleOnly);
      EXPECT_EQ(cmdreg::kNeedBars, r->needs);
      // A single place in the ribbon, which the next check puts on the price page, so these tools
      // have no entry on another page.
      ASSERT_EQ(1u, r->ribbon.size());
      const cmdreg::RibbonPlace& p = r->ribbon[0];
      EXPECT_EQ(std::wstring(cmdreg::kPricePage), p.page);
      EXPECT_EQ(std::wstring(f.group), p.group);
      EXPECT_EQ(Kind::Check, p.kind);
      EXPECT_EQ(e.menu, p.menu);
      // The entry's menu id has to lead to a row that opens a drop-down and sits in the same
      // group. An id that leads nowhere would leave the entry without a button.
      const cmdreg::Row* button = cmdreg::Find(cmdreg::Scope::ChartTab, p.menu);
      ASSERT_NE(nullptr, button);
      EXPECT_EQ(ChartAct::MenuButton, ActOf(*button));
      ASSERT_EQ(1u, button->ribbon.size());
      EXPECT_EQ(std::wstring(f.group), button->ribbon[0].group);
      EXPECT_EQ(Kind::Menu, button->ribbon[0].kind);
    }
    // Comparing the whole list covers a kind without a row, a kind with two rows and a wrong order
    // at once.
    EXPECT_EQ(f.order, seen) << "one row per kind, in catalogue order";
  }
  // a side's drop-down is made from its row
  for (const HToolSide& s : HToolSides()) {
    // The side's button builds its prompt like a curve fit does: help, line break, caption.
    const cmdreg::Row* button = cmdreg::Find(cmdreg::Scope::ChartTab, s.menu);
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(s.caption, button->caption);
    EXPECT_EQ(std::wstring(s.help) + L"\n" + s.caption, button->prompt);
    EXPECT_STREQ(s.icon, button->icon);
  }
}
