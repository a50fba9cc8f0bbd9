// The parser manager on a working copy: edits, appends and deletes on pre-installed and user
// entries, the refusals, the delete question, and what OK and Cancel leave in the folder.
#include <gtest/gtest.h>

#include <functional>

#include "dialogs/frame/fakecontrols.h"
#include "dialogs/import/parsertemplates.h"
#include "dialogs/importui/parsersdlg.h"
#include "dialogs/importui/tests/eventlog.h"

namespace {

using D = CManageParsersOHLCvDlg;

// Gives each case its own folder: the default parsers for period 1 plus one user entry, Mine. The
// block is declared ahead of the folder seated from it, so it is built first and destroyed last.
struct Fixture {
  QevmsgField block{L"QVStoreParseOHLCvDSetDlg"};
  QevmsgField folder;
  Fixture() {
    folder.Seat(ParsingDefs4OHLCvPeriod(block, 1));
    QevmsgField mine = folder.r_Desc().PushBack(L"Mine");
    mine.r_Attr().DeclareItem(L"Parse", QevmsgData(L"<Code>,<Year><MM><DD>,<Close>"));
    // This marker is what makes Mine a user entry: it is listed without a star and its definition
    // can be edited, while entries without the marker are pre-installed.
    mine.r_Attr().DeclareItem(L"$Edit");
  }
  // Compares the text as shown in the first column, so a pre-installed entry is found only with
  // its trailing star. Returns the first match, or -1 when no row shows the text, which the cases
  // use to prove that an entry is gone.
  int RowOf(FakeControls& fc, const std::wstring& shown) {
    auto& rows = fc.lists[D::kList].rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i][0] == shown) return static_cast<int>(i);
    return -1;
  }
};

std::wstring ParseOf(const QevmsgField& folder, const wchar_t* tag) {
  QevmsgObject e = folder.SelectObject(tag);
  if (e.IsVoid()) return L"<none>";
  return QevmsgField(QevmsgField(e).r_Attr().SelectObject(L"Parse")).c_wstr();
}

TEST(ParserManager, EditsAppendsAndDeletesReachTheFolderOnlyThroughOK) {
  struct Case {
    const char* name;
    std::function<void(Fixture&, D&, FakeControls&, ScriptedAsker&)> steps;
    // False plays Cancel: OnOK is simply not called, and the check runs while the dialog still
    // exists.
    bool ok;
    // The second argument is the folder's text from before the dialog was made, so a case that
    // expects no change can compare the whole folder instead of single entries.
    std::function<void(const QevmsgField& folder, const std::wstring& before)> check;
  };
  const std::wstring builtIn = L"Metastock-TXT";
  const Case cases[] = {
      {"user entry edited and renamed",
       [](Fixture& f, D& d, FakeControls& fc, ScriptedAsker&) {
         d.OnListSelected(D::kList, f.RowOf(fc, L"Mine"));
         EXPECT_EQ(L"Save", fc.texts[D::kAction]);
         EXPECT_TRUE(fc.enabled[D::kDefinition]);
         fc.Type(D::kTag, L"Mine2");
         fc.Type(D::kDefinition, L"<Code>,<Close>");
         d.OnCommand(D::kAction);
         EXPECT_NE(-1, f.RowOf(fc, L"Mine2")) << "the list is filled again";
       },
       true,
       [](const QevmsgField& folder, const std::wstring&) {
         // A rename must remove the old tag as well as add the new one; looking for Mine2 alone
         // would miss a leftover Mine.
         EXPECT_EQ(L"<none>", ParseOf(folder, L"Mine"));
         EXPECT_EQ(L"<Code>,<Close>", ParseOf(folder, L"Mine2"));
       }},
      {"pre-installed entry renamed keeps its definition",
       [&](Fixture& f, D& d, FakeControls& fc, ScriptedAsker&) {
         // The star belongs to the list only. The row is looked up as "Metastock-TXT*", while the
         // folder checks below use the bare tag.
         d.OnListSelected(D::kList, f.RowOf(fc, builtIn + L"*"));
         EXPECT_FALSE(fc.enabled[D::kDefinition]) << "a pre-installed definition is read-only";
         fc.Type(D::kTag, L"Renamed");
         d.OnCommand(D::kAction);
       },
       true,
       [&](const QevmsgField& folder, const std::wstring&) {
         EXPECT_EQ(L"<none>", ParseOf(folder, builtIn.c_str()));
         // The expected definition comes from a second, fresh set of defaults, so it can't be
         // affected by what the dialog did to the folder under test.
         QevmsgField block(L"b");
         QevmsgField defaults = ParsingDefs4OHLCvPeriod(block, 1);
         EXPECT_EQ(ParseOf(defaults, builtIn.c_str()), ParseOf(folder, L"Renamed"));
       }},
      {"append takes tag and definition and marks the entry as the user's",
       [](Fixture& f, D& d, FakeControls& fc, ScriptedAsker&) {
         d.OnCommand(D::ID_APPEND);
         // With entries in the list, starting an append puts a placeholder in the tag field; the
         // empty-list test further down shows the typed tag being kept instead.
         EXPECT_EQ(L"<Parser Item Tag>", fc.texts[D::kTag]);
         EXPECT_EQ(L"Append", fc.texts[D::kAction]);
         fc.Type(D::kTag, L"Fresh");
         fc.Type(D::kDefinition, L"<Day>/<Month>/<Year>,<Close>");
         d.OnCommand(D::kAction);
         // A successful append leaves append mode by itself, so the next press of the action
         // button saves an entry rather than adding another.
         EXPECT_EQ(D::kModeSave, d.GetMode());
         EXPECT_NE(-1, f.RowOf(fc, L"Fresh"));
       },
       true,
       [](const QevmsgField& folder, const std::wstring&) {
         EXPECT_EQ(L"<Day>/<Month>/<Year>,<Close>", ParseOf(folder, L"Fresh"));
         EXPECT_TRUE(QevmsgField(folder.SelectObject(L"Fresh")).r_Attr().Exists(L"$Edit"));
       }},
      {"empty tag and empty definition are refused",
       [](Fixture&, D& d, FakeControls& fc, ScriptedAsker&) {
         // Has to exist before the commands run, because the refusals are read back from it. The
         // comparison below also fixes their order.
         importui::EventLog log;
         d.OnCommand(D::ID_APPEND);
         // Each attempt leaves just one field empty, so each message has a single possible cause.
         fc.Type(D::kTag, L"");
         fc.Type(D::kDefinition, L"<Close>");
         d.OnCommand(D::kAction);
         fc.Type(D::kTag, L"T");
         fc.Type(D::kDefinition, L"");
         d.OnCommand(D::kAction);
         EXPECT_EQ((std::vector<std::wstring>{L"Parser Management: Empty Parser Tag",
                                              L"Parser Management: Empty Parser Definition"}),
                   log.Errors());
         // A refused append must not count as a change; the OK that follows then has to leave the
         // folder's text as it was.
         EXPECT_FALSE(d.Changed());
       },
       true,
       [](const QevmsgField& folder, const std::wstring& before) { EXPECT_EQ(before, folder.ToText()); }},
      {"delete answered Yes drops the pre-installed entry",
       [&](Fixture& f, D& d, FakeControls& fc, ScriptedAsker& asker) {
         d.OnListSelected(D::kList, f.RowOf(fc, builtIn + L"*"));
         d.OnCommand(D::ID_DELETE);
         // The answer is queued before the action button is pressed, since the question is asked
         // during that command. Choosing delete beforehand needs no answer, as it only sets the
         // mode.
         asker.Push(AskAnswer::Yes);
         d.OnCommand(D::kAction);
         // A failed ASSERT returns from this lambda only; OnOK and the folder check still run
         // afterwards.
         ASSERT_EQ(1u, asker.Asked().size());
         EXPECT_EQ(builtIn, asker.Asked()[0].caption);
         EXPECT_EQ(L"Are you really sure you wish to delete OHLCv parser", asker.Asked()[0].text);
         EXPECT_EQ(AskButtons::YesNoCancel, asker.Asked()[0].buttons);
         EXPECT_EQ(-1, f.RowOf(fc, builtIn + L"*"));
         EXPECT_EQ(L"", fc.texts[D::kTag]);
       },
       true, [&](const QevmsgField& folder, const std::wstring&) { EXPECT_FALSE(folder.Exists(builtIn.c_str())); }},
      {"delete answered No or Cancel keeps it",
       [](Fixture& f, D& d, FakeControls& fc, ScriptedAsker& asker) {
         d.OnListSelected(D::kList, f.RowOf(fc, L"Mine"));
         d.OnCommand(D::ID_DELETE);
         asker.Push(AskAnswer::No);
         asker.Push(AskAnswer::Cancel);
         // One choice of delete and two presses give two questions, so delete mode and the
         // selected row both survive a No.
         d.OnCommand(D::kAction);
         d.OnCommand(D::kAction);
         EXPECT_EQ(2u, asker.Asked().size());
         EXPECT_FALSE(d.Changed());
       },
       true, [](const QevmsgField& folder, const std::wstring& before) { EXPECT_EQ(before, folder.ToText()); }},
      {"delete without a context row asks nothing",
       [](Fixture&, D& d, FakeControls&, ScriptedAsker& asker) {
         // No row was selected in this case, so delete has no entry to act on and the action must
         // stay silent.
         d.OnCommand(D::ID_DELETE);
         d.OnCommand(D::kAction);
         EXPECT_TRUE(asker.Asked().empty());
       },
       true, [](const QevmsgField& folder, const std::wstring& before) { EXPECT_EQ(before, folder.ToText()); }},
      {"Cancel after an append leaves the folder as it was",
       [](Fixture&, D& d, FakeControls& fc, ScriptedAsker&) {
         d.OnCommand(D::ID_APPEND);
         fc.Type(D::kTag, L"Gone");
         fc.Type(D::kDefinition, L"<Close>");
         d.OnCommand(D::kAction);
         // Shows that the append did reach the working copy. Without this, an append that failed
         // would also leave the folder unchanged and the case would pass for the wrong reason.
         EXPECT_TRUE(d.Changed());
       },
       false, [](const QevmsgField& folder, const std::wstring& before) { EXPECT_EQ(before, folder.ToText()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // Taken before the dialog is constructed, so a change made by the constructor itself would
    // show up too.
    const std::wstring before = f.folder.ToText();
    D d(f.folder);
    d.m_title = L"OHLCv Parsing - Period Formats Management Dialog";
    // The fake controls are built from the dialog's own definition, and Attach must come before
    // OnInitDialog, which writes the title and fills the list through them.
    FakeControls fc(&d.Def());
    ScriptedAsker asker;
    d.Attach(fc, asker);
    d.OnInitDialog();
    EXPECT_EQ(d.m_title, fc.title);
    c.steps(f, d, fc, asker);
    if (c.ok) { EXPECT_TRUE(d.OnOK()); }
    c.check(f.folder, before);
  }
}

TEST(ParserManager, OpeningListsEntriesAndOKWithoutAChangeLeavesTheFolderAlone) {
  Fixture f;
  // A handle on the entry itself. Comparing text would miss a folder rewritten with equal content,
  // whereas replacing the entry makes this handle stop being a field.
  QevmsgField held = f.folder.SelectItem(L"Mine");
  D d(f.folder);
  FakeControls fc(&d.Def());
  ScriptedAsker asker;
  d.Attach(fc, asker);
  d.OnInitDialog();
  const auto& list = fc.lists[D::kList];
  ASSERT_EQ(2u, list.columns.size());
  EXPECT_EQ(L"Parser Tag", list.columns[0].title);
  EXPECT_EQ(1200, list.columns[1].width);
  ASSERT_EQ(ParserFolder_Choices(f.folder).size(), list.rows.size());
  // Mine was pushed after the defaults, so it is expected in the last row and a starred default in
  // the first.
  EXPECT_EQ(L"Mine", list.rows.back()[0]) << "a user entry carries no mark";
  EXPECT_EQ(L"*", list.rows.front()[0].substr(list.rows.front()[0].size() - 1));
  EXPECT_FALSE(fc.enabled[D::kAction]) << "no action before a mode";
  // a look at an entry is no change
  d.OnListSelected(D::kList, 0);
  EXPECT_TRUE(d.OnOK());
  EXPECT_TRUE(held.IsField()) << "the folder was rewritten";
}

// With no entries at all there is nothing to select, and the tag typed before append is chosen
// must still be there afterwards and reach the folder through OK.
TEST(ParserManager, AppendOnAnEmptyListKeepsTheTag) {
  QevmsgField folder(L"Parsers");
  D d(folder);
  FakeControls fc(&d.Def());
  ScriptedAsker asker;
  d.Attach(fc, asker);
  d.OnInitDialog();
  fc.Type(D::kTag, L"Typed");
  d.OnCommand(D::ID_APPEND);
  EXPECT_EQ(L"Typed", fc.texts[D::kTag]);
  fc.Type(D::kDefinition, L"<Close>");
  d.OnCommand(D::kAction);
  EXPECT_TRUE(d.OnOK());
  EXPECT_EQ(L"<Close>", ParseOf(folder, L"Typed"));
}

}  // namespace
