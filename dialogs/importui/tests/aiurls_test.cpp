// AI query addresses: the repository and its upward search, the six built-in entries, and the
// dialog's edits on its working copy, its delete step and its test posts to the opener's sink.
#include <gtest/gtest.h>

#include <mutex>

#include "dialogs/frame/fakecontrols.h"
#include "dialogs/importui/aiurlsdlg.h"
#include "dialogs/importui/tests/eventlog.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/testing/peertest.h"

namespace {

using D = CManageAiURLsDlg;
// The order matters: Tags yields names by position, so comparing with this list fails on a
// reordered or repeated entry as well as on a missing one.
const std::vector<std::wstring> kBuiltIn = {L"Fundamental", L"Technical", L"Swing Trade",
                                            L"Momentum",    L"Dividend",  L"Risk"};

// Walks the description list by index, so the result keeps both the order and any duplicates.
std::vector<std::wstring> Tags(const QevmsgField& repo) {
  std::vector<std::wstring> out;
  for (std::uint32_t i = 0; i < repo.r_Desc().GetCount(); ++i) out.push_back(repo.r_Desc().GetAt(i).c_name());
  return out;
}
std::wstring Text(const QevmsgField& repo, const wchar_t* tag, const wchar_t* item) {
  QevmsgObject e = repo.SelectObject(tag);
  if (e.IsVoid()) return L"<none>";
  return QevmsgField(QevmsgField(e).SelectObject(item)).c_wstr();
}

// A market with a data set under a folder, and the set's year and day nodes.
struct Store {
  // The day lies five steps below the market: D02, M01, Y2025, BHP, Miners, then ASX. That leaves
  // room for a second repository on the set, between the two.
  QevmsgField root{L"Store"};
  QevmsgField market, set, day;
  Store() {
    market.Seat(root.DeclareItem(L"AU").DeclareItem(L"ASX"));
    market.r_Attr().DeclareItem(L"$Market");
    set.Seat(market.DeclareItem(L"Miners").DeclareItem(L"BHP"));
    day.Seat(set.DeclareItem(L"Y2025").DeclareItem(L"M01").DeclareItem(L"D02"));
  }
};

// Three calls show the fill rule: with 0 only absent entries are written, with 1 the built-in
// texts replace what is there.
TEST(AiURLs, BuiltInEntriesComeInTableOrderOnceAndForceRewritesThem) {
  Store s;
  QevmsgField repo = CommonChartDefs4AiURLs(D::GetAiURLsObject(s.market, true), 0);
  EXPECT_EQ(kBuiltIn, Tags(repo));
  EXPECT_TRUE(s.market.r_Attr().Exists(L"CManageAiURLsDlg"));
  EXPECT_EQ(4u, repo.r_Desc().GetPermissions(4));
  EXPECT_EQ(L"Analysis via ChatGPT", Text(repo, L"Risk", L"ToolTip"));
  EXPECT_EQ(std::wstring(kAiURLsHost) + L"/?q=Analyse+technical+chart+setup+for+stock+<stockcode>.<exchange>",
            Text(repo, L"Technical", L"AiURL"));
  EXPECT_EQ(L"Analyse fundamental setup for stock <stockcode>.<exchange> via ChatGPT",
            Text(repo, L"Fundamental", L"Description"));
  for (const std::wstring& tag : kBuiltIn)
    EXPECT_EQ(0u, Text(repo, tag.c_str(), L"AiURL").find(L"https://")) << "a secure address";

  // an edited entry stays through a second call, comes back with force
  QevmsgField(repo.SelectItem(L"Risk")).DeclareItem(L"AiURL", QevmsgData(L"https://example.org/x"), 1);
  // With 0 the edited Risk entry counts as present, so its address stays and no second Risk
  // appears.
  CommonChartDefs4AiURLs(D::GetAiURLsObject(s.market, true), 0);
  EXPECT_EQ(kBuiltIn, Tags(repo));
  EXPECT_EQ(L"https://example.org/x", Text(repo, L"Risk", L"AiURL"));
  // With 1 the built-in address returns in place: the tags keep their order and Risk remains last.
  CommonChartDefs4AiURLs(repo, 1);
  EXPECT_EQ(kBuiltIn, Tags(repo));
  EXPECT_EQ(std::wstring(kAiURLsHost) + L"/?q=Assess+investment+risks+and+downside+factors+for+stock+<stockcode>.<exchange>",
            Text(repo, L"Risk", L"AiURL"));
}

// With false the lookup climbs from the given node and raises an event if it reaches no
// repository; with true it makes one at the node it was given.
TEST(AiURLs, TheRepositoryIsFoundUpwardsOrItsAbsenceRaised) {
  Store s;
  importui::EventLog log;
  // The checks in the handler are skipped if nothing is thrown, so the flag is what turns a silent
  // return into a failure.
  bool raised = false;
  try {
    D::GetAiURLsObject(s.day, false);
  } catch (Zypevent* e) {
    raised = true;
    EXPECT_EQ(L"CManageAiURLsDlg::GetAiURLsObject", e->GetModule());
    EXPECT_EQ(L"Item has no AiURLs repository in hierarchy", e->GetMessage(0));
    e->Cancel(false);
  }
  EXPECT_TRUE(raised);
  QevmsgField made = D::GetAiURLsObject(s.market, true);
  QevmsgField found = D::GetAiURLsObject(s.day, false);
  EXPECT_TRUE(found.IsSame(made)) << "the market's repository is the day's";
  // the nearest one wins
  QevmsgField own = D::GetAiURLsObject(s.set, true);
  // BHP now has a repository of its own, so the climb from D02 ends there and never gets to the
  // one on ASX.
  EXPECT_TRUE(D::GetAiURLsObject(s.day, false).IsSame(own));
}

// The dialog over a market's repository, with a sink the test reads.
class Receiver : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Receiver, ZypeerTarget)
 public:
  // Texts are copied under the lock, and a null item is stored as empty strings, so that a post
  // without a field still counts.
  int On_Test(QevmsgField* item, std::uint64_t wParam, std::int64_t) {
    std::lock_guard<std::mutex> hold(m);
    posts.push_back({item ? item->c_name() : L"", item ? item->c_wstr() : L"", wParam});
    return 1;
  }
  struct Post {
    std::wstring name, text;
    std::uint64_t on;
  };
  // Takes the lock itself. std::mutex is not recursive, so code that already holds m must read
  // posts directly instead of calling this.
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(m);
    return posts.size();
  }
  std::mutex m;
  std::vector<Post> posts;
};
// Code 2852 has to agree in three places: this sink map, the ZypmsgSinkRegister call and the
// dialog's m_testCode.
BEGIN_ZYPEER_MSGMAP(Receiver) END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Receiver)
  ZYP_ON_SNC_FIELD(2852, On_Test)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Receiver) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Receiver) END_ZYPEER_CONMAP()

class AiDialog : public ::testing::Test {
 protected:
  // The order is fixed: the runtime starts before the hub, the hub exists before its sink and
  // target, and the repository is filled before the dialog copies it. The leading cleanup gives
  // each test a fresh runtime whatever ran before.
  void SetUp() override {
    CleanupZypmsg();
    StartupZypmsg(64);
    ASSERT_TRUE(hub.CreateHub(nullptr, 15));
    sink = hub.CreateTargetSink(L"WSDStoreSink");
    hub.RegisterTarget(&receiver, 0);
    ZypmsgSinkRegister(sink, &receiver, 2852);
    repo.Seat(CommonChartDefs4AiURLs(D::GetAiURLsObject(s.market, true), 0));
    dlg = std::make_unique<D>(repo);
    dlg->m_title = L"Manage Ai URL's - Market ASX";
    fc = std::make_unique<FakeControls>(&dlg->Def());
    // Attach comes before OnInitDialog because the latter already writes the title and the rows
    // into the controls.
    dlg->Attach(*fc, asker);
    dlg->OnInitDialog();
  }
  // Runs before the members are destroyed, so the hub is closed while the receiver it delivers to
  // still exists.
  void TearDown() override {
    hub.CloseHub();
    CleanupZypmsg();
    Zypevent::ClearZypevent();
  }
  // Matches the shown text, so a built-in entry needs its "*". With equal rows the first one is
  // returned, and -1 means no match.
  int Row(const std::wstring& shown) {
    auto& rows = fc->lists[D::kList].rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i][0] == shown) return static_cast<int>(i);
    return -1;
  }
  // Pumps on the test's own thread between looks at the count. The comparison is for equality, so
  // one post too many does not pass either.
  bool WaitPosts(std::size_t n) {
    return peertest::WaitUntil([&] {
      std::uint32_t sig = 0;
      PumpZypmsg(5, sig);
      return receiver.Count() == n;
    });
  }
  Store s;
  peertest::PlainHub hub{L"Host"};
  std::uint32_t sink = 0;
  Receiver receiver;
  QevmsgField repo;
  std::unique_ptr<D> dlg;
  std::unique_ptr<FakeControls> fc;
  ScriptedAsker asker;
};

// The list goes from 6 rows to 7 and 8 with two appends, then to 7 with the delete. OK writes
// those 7, and the next fill adds the two missing built-ins, giving 9.
TEST_F(AiDialog, AppendEditRenameDeleteAndOK) {
  EXPECT_EQ(L"Manage Ai URL's - Market ASX", fc->title);
  ASSERT_EQ(6, fc->ListCount(D::kList));
  EXPECT_EQ(L"Fundamental*", fc->lists[D::kList].rows[0][0]);
  EXPECT_FALSE(fc->enabled[D::kAction]);

  // a built-in entry: address and description read-only, a rename works
  dlg->OnListSelected(D::kList, Row(L"Technical*"));
  EXPECT_EQ(L"Save", fc->texts[D::kAction]);
  EXPECT_FALSE(fc->enabled[D::kAddress]);
  EXPECT_FALSE(fc->enabled[D::kDescription]);
  EXPECT_TRUE(fc->enabled[D::kAction]);
  fc->Type(D::kTag, L"Chart");
  dlg->OnCommand(D::kAction);
  EXPECT_NE(-1, Row(L"Chart*"));

  // append keeps the shown texts but the tag; empty texts are refused
  dlg->OnCommand(D::ID_APPEND);
  EXPECT_EQ(L"<Ai URL Tag>", fc->texts[D::kTag]);
  {
    // The inner block limits the log to the two refused saves.
    importui::EventLog log;
    fc->Type(D::kTag, L"");
    dlg->OnCommand(D::kAction);
    // Each press leaves one text empty and so reports one error. Append mode survives both
    // refusals: the press after the last Type calls still appends.
    fc->Type(D::kTag, L"News");
    fc->Type(D::kAddress, L"");
    dlg->OnCommand(D::kAction);
    EXPECT_EQ((std::vector<std::wstring>{L"AiURL Management: Empty AiURL Tag",
                                         L"AiURL Management: Empty AiURL Definition"}),
              log.Errors());
  }
  fc->Type(D::kAddress, L"https://example.org/?q=<stockcode>");
  fc->Type(D::kToolTip, L"Latest news");
  fc->Type(D::kDescription, L"News for <stockcode>");
  dlg->OnCommand(D::kAction);
  // A successful append loads the new entry for editing, and without the "*" its address box is
  // open.
  EXPECT_EQ(D::kModeEdit, dlg->GetMode());
  ASSERT_NE(-1, Row(L"News"));
  EXPECT_TRUE(fc->enabled[D::kAddress]) << "the user's address can be edited";
  // the same tag twice is allowed
  dlg->OnCommand(D::ID_APPEND);
  // Only the tag needs typing, because the address of the first News is still in its box.
  fc->Type(D::kTag, L"News");
  dlg->OnCommand(D::kAction);
  EXPECT_EQ(8, fc->ListCount(D::kList));

  // delete: enabled in mode 4 with a current row; No keeps, Yes drops
  dlg->OnContextMenu(Row(L"Momentum*"), false);
  // The right click made Momentum the current row; the delete command acts on that row.
  EXPECT_TRUE(dlg->MenuEnabled(D::ID_DELETE));
  EXPECT_FALSE(dlg->MenuEnabled(D::ID_MOVEUP));
  dlg->OnCommand(D::ID_DELETE);
  EXPECT_EQ(L"Delete", fc->texts[D::kAction]);
  EXPECT_TRUE(fc->enabled[D::kAction]);
  // Two answers for two presses. After No the dialog stays in delete mode, so the second press
  // asks again without a new menu command.
  asker.Push(AskAnswer::No);
  asker.Push(AskAnswer::Yes);
  dlg->OnCommand(D::kAction);
  EXPECT_NE(-1, Row(L"Momentum*"));
  dlg->OnCommand(D::kAction);
  EXPECT_EQ(-1, Row(L"Momentum*"));
  ASSERT_EQ(2u, asker.Asked().size());
  // The caption is the bare tag, without the "*" of the list.
  EXPECT_EQ(L"Momentum", asker.Asked()[1].caption);
  EXPECT_EQ(L"Are you really sure you wish to delete AiURL definition", asker.Asked()[1].text);
  EXPECT_EQ(AskIcon::Question, asker.Asked()[1].icon);

  EXPECT_EQ(kBuiltIn, Tags(repo)) << "edits stay on the copy until OK";
  EXPECT_TRUE(dlg->OnOK());
  // Positions survive the save: Chart stands where Technical was, Momentum leaves no gap, and both
  // News entries follow at the end.
  EXPECT_EQ((std::vector<std::wstring>{L"Fundamental", L"Chart", L"Swing Trade", L"Dividend", L"Risk", L"News",
                                       L"News"}),
            Tags(repo));
  EXPECT_EQ(L"https://example.org/?q=<stockcode>", Text(repo, L"News", L"AiURL"));
  EXPECT_EQ(L"Latest news", Text(repo, L"News", L"ToolTip"));
  // the next use brings the renamed and the deleted built-ins back beside the others
  CommonChartDefs4AiURLs(D::GetAiURLsObject(s.market, false), 0);
  // Built-ins are matched by tag, so the renamed Chart does not count as Technical.
  const auto tags = Tags(repo);
  EXPECT_EQ(9u, tags.size());
  EXPECT_NE(tags.end(), std::find(tags.begin(), tags.end(), L"Technical"));
  EXPECT_NE(tags.end(), std::find(tags.begin(), tags.end(), L"Momentum"));
}

TEST_F(AiDialog, TestAndClearPostTheAddressToTheSinkAndCancelDiscards) {
  const std::wstring before = repo.ToText();
  dlg->OnListSelected(D::kList, Row(L"Dividend*"));
  EXPECT_FALSE(fc->enabled[D::kTest]) << "no test sink set";
  // Pressed without a sink, this must send nothing; the exact count of two posts further down
  // covers it.
  dlg->OnCommand(D::kTest);
  dlg->m_testSink = sink;
  dlg->m_testCode = 2852;
  // Selecting another row refreshes the buttons, which is when the new sink is noticed.
  dlg->OnListSelected(D::kList, Row(L"Risk*"));
  EXPECT_TRUE(fc->enabled[D::kTest]);
  dlg->OnCommand(D::kTest);
  // Clearing uses the same item name and code as a test, but with an empty text and 0 in place of
  // 1.
  dlg->OnCommand(D::kClearTests);
  ASSERT_TRUE(WaitPosts(2));
  {
    std::lock_guard<std::mutex> hold(receiver.m);
    EXPECT_EQ(L"TestAiURL", receiver.posts[0].name);
    EXPECT_EQ(Text(repo, L"Risk", L"AiURL"), receiver.posts[0].text);
    EXPECT_EQ(1u, receiver.posts[0].on);
    EXPECT_EQ(L"TestAiURL", receiver.posts[1].name);
    EXPECT_EQ(L"", receiver.posts[1].text);
    EXPECT_EQ(0u, receiver.posts[1].on);
  }
  // typing an address alone does not enable Test; an empty one posts nothing
  fc->Type(D::kAddress, L"");
  // The button is still enabled but the address is empty, so the final count has to stay at two.
  dlg->OnCommand(D::kTest);
  EXPECT_TRUE(fc->enabled[D::kTest]) << "the button follows the address at the next refresh only";

  // edits and Cancel: the repository is untouched
  dlg->OnCommand(D::ID_APPEND);
  fc->Type(D::kTag, L"Gone");
  fc->Type(D::kAddress, L"https://example.org/");
  dlg->OnCommand(D::kAction);
  EXPECT_TRUE(dlg->Modified());
  // Destroying the dialog without OnOK stands for Cancel: the appended entry goes with the working
  // copy.
  dlg.reset();
  EXPECT_EQ(before, repo.ToText());
  std::uint32_t sig = 0;
  // One more pump gives a late post the chance to arrive before the count is checked.
  PumpZypmsg(5, sig);
  EXPECT_EQ(2u, receiver.Count()) << "no further posts";
}

}  // namespace
