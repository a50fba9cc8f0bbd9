// The explorer pane base without a window: folder names, renames, images, the remove question,
// the menu and key tables, the event-set service, and folders nested as deep as a tree may.
#include "app/shell/tests/fixture.h"
#include "app/shell/wsexplorer.h"
#include "halvex/nesting.h"

#include <algorithm>
#include <set>

using namespace shelltest;

namespace {

// A pane over a store with the root, a folder and an event set of two same-named events.
class Explorer : public ShellTest {
 protected:
  // Builds the tree Store > Markups > Events with the events AGM, AGM and Split, registers the
  // store with the workspace, and puts a pane over it. The field members are handles into this
  // tree, not copies, so a test sees through them what the pane renames, stamps or removes. The
  // sink callbacks stand between pane and windows: what would be sent lands in `sent` and
  // `records`.
  void SetUp() override {
    ShellTest::SetUp();
    store = new ZypmsgMgr(L"Store");
    store->r_Attr().DeclareItem(L"$Root");
    // The workspace's attachment list owns the store from here on; `store` is a plain pointer and
    // must not be deleted.
    CTavrinApp::m_workspace.attachments.Append(std::unique_ptr<ZypmsgMgr>(store));
    folder.Seat(store->DeclareItem(L"Markups"));
    folder.r_Attr().DeclareItem(L"$Folder");
    set.Seat(folder.DeclareItem(L"Events"));
    set.r_Attr().DeclareItem(L"$EventSet");
    set.r_Attr().DeclareItem(L"Description", QevmsgData(L"Company events"));
    set.r_Attr().DeclareItem(L"WebRef", QevmsgData(L"https://example.org"));
    // The two events share a name and differ in value. The third has no value at all, which is the
    // case of an event without a date.
    first.Seat(set.r_Desc().PushBack(L"AGM", QevmsgData(45000.5)));
    second.Seat(set.r_Desc().PushBack(L"AGM", QevmsgData(45100.5)));
    undated.Seat(set.r_Desc().PushBack(L"Split"));
    pane = std::make_unique<Pane>(asker, store);
    pane->SetSinkOps(
        [this](std::uint32_t sink, std::uint32_t code, const QevmsgField& rec, std::uint64_t wp, std::int64_t lp) {
          // One line per message: sink, code, record name and the two parameters, as in "7 2844
          // AGM 99 -3". The casts make the arguments fit %llu and %lld.
          sent.push_back(plat::wformat(L"%u %u %s %llu %lld", sink, code, rec.c_name(),
                                       static_cast<unsigned long long>(wp), static_cast<long long>(lp)));
          // The record is cloned because the tests look at it after the pane's call has returned.
          records.push_back(rec.Clone());
        },
        [this](std::uint32_t sink) { return closed.count(sink) == 0; });
  }
  void TearDown() override {
    // The pane works on a store that the workspace owns, so it goes before the base class tears
    // down.
    pane.reset();
    ShellTest::TearDown();
  }
  struct Pane : CWSExplorerCore {
    Pane(Asker& a, ZypmsgMgr* s) : CWSExplorerCore(a, L"WSFolio") { SetStore(s, L"/tmp/x", CTavrinApp::m_workspace); }
  };
  // Builds a request from name and value pairs. Leaving a pair out is how the tests reach the
  // pane's default for that item.
  static QevmsgField Msg(std::initializer_list<std::pair<const wchar_t*, QevmsgData>> items) {
    QevmsgField m(L"Msg");
    for (const auto& [name, value] : items) m.DeclareItem(name, value);
    return m;
  }
  std::wstring Path(const QevmsgField& n) { return Qevmsg_GetPath(n); }
  ScriptedAsker asker;
  ZypmsgMgr* store = nullptr;
  QevmsgField folder, set, first, second, undated;
  std::unique_ptr<Pane> pane;
  std::vector<std::wstring> sent;
  std::vector<QevmsgField> records;
  std::set<std::uint32_t> closed;
};

TEST_F(Explorer, NewFolderNamesAndRenames) {
  QevmsgField node(L"N");
  std::vector<std::wstring> got;
  // Ten names are available: "Folder", then "Folder(0)" to "Folder(8)". The eleventh round finds
  // them all taken and gets an empty string, which is not declared as an item.
  for (int i = 0; i < 11; ++i) {
    got.push_back(CWSExplorerCore::NewFolderName(node));
    if (!got.back().empty()) node.DeclareItem(got.back().c_str());
  }
  EXPECT_EQ((std::vector<std::wstring>{L"Folder", L"Folder(0)", L"Folder(1)", L"Folder(2)", L"Folder(3)", L"Folder(4)",
                                       L"Folder(5)", L"Folder(6)", L"Folder(7)", L"Folder(8)", L""}),
            got);
  // under the root and under a folder; never under a non-folder item
  const std::uint64_t a = pane->NewFolder(0, true);
  // NewFolder gives the position of the new folder, and 0 when it makes none.
  ASSERT_NE(0u, a);
  EXPECT_STREQ(L"Folder", store->Zypos2Field(a).c_name());
  EXPECT_TRUE(store->Zypos2Field(a).r_Attr().Exists(L"$Folder"));
  EXPECT_NE(0u, pane->NewFolder(folder.GetZypos(), false));
  // An event set is not a folder, so nothing is made under it.
  EXPECT_EQ(0u, pane->NewFolder(set.GetZypos(), false));

  // The rows run in order on the same event. An empty name, a dot, a slash and a leading space are
  // refused, while a space inside the name is accepted.
  const struct {
    const wchar_t* text;
    bool taken;
  } renames[] = {{L"Board", true}, {L"", false}, {L"a.b", false}, {L" lead", false}, {L"x/y", false}, {L"Ok name", true}};
  for (const auto& r : renames) {
    // Cleared in each round so that the flag tells about this rename alone.
    store->SetModified(false);
    EXPECT_EQ(r.taken, pane->Rename(first.GetZypos(), r.text)) << plat::to_utf8(r.text);
    EXPECT_EQ(r.taken, store->IsModified());
    EXPECT_STREQ(r.taken ? r.text : first.c_name(), first.c_name());
  }
  // a sibling's name (any case) is refused with a message
  store->SetModified(false);
  // This refusal shows a message, which needs an answer.
  asker.Push(AskAnswer::OK);
  // The clash is with the event "Split". A rename may not create a duplicate name, even though the
  // set already holds two events called AGM.
  EXPECT_FALSE(pane->Rename(first.GetZypos(), L"split"));
  EXPECT_STREQ(L"Ok name", first.c_name());
  EXPECT_FALSE(store->IsModified());
  // A single question in the whole test: the names refused in the table above were turned down
  // without a message.
  ASSERT_EQ(1u, asker.Asked().size());
  EXPECT_NE(std::wstring::npos, asker.Asked()[0].text.find(L"\"split\" is already")) << plat::to_utf8(asker.Asked()[0].text);
}

// Folder in folder through the pane's command: the folder that would nest deeper than a tree may
// (its mark deeper still) raises a refusal that names it, and nothing of it is made.
TEST_F(Explorer, NestedNewFoldersStopAtTheLimitWithARefusal) {
  std::uint64_t at = folder.GetZypos();
  int made = 0;
  try {
    // The throw comes before both the assignment and the increment, so afterwards `at` is the last
    // folder made and `made` counts the successes. The doubled bound just ends the loop if no
    // refusal comes.
    for (; made < 2 * kZypmsgMaxDepth; ++made) at = pane->NewFolder(at, false);
    ADD_FAILURE() << "no refusal";
  } catch (Zypevent* e) {
    EXPECT_EQ(L"CWSExplorerView::OnNewFolder", e->GetModule());
    // The last folder lies at level 1023. A new one would be at 1024, which is still allowed, but
    // its $Folder mark would be at 1025, and so the whole folder is refused.
    EXPECT_EQ(L"Cannot put \"Folder\" in \"Folder\": \"Folder\" lies 1023 levels deep, and a tree nests at most 1024 levels",
              e->GetMessage(0));
    EXPECT_EQ(L"Make the folder higher up the tree", e->GetAdvice(0));
    e->Cancel(false);
  }
  // Markups is at level 1, so 1022 nested folders reach level 1023.
  EXPECT_EQ(kZypmsgMaxDepth - 2, made);  // "Markups" lies one level below the root
  QevmsgField deepest = store->Zypos2Field(at);
  EXPECT_EQ(kZypmsgMaxDepth - 1, Qevmsg_GetDepth(deepest));
  // Nothing half made is left: the deepest folder has no child, and the tree is still valid.
  EXPECT_EQ(0u, deepest.r_Desc().GetCount());
  EXPECT_TRUE(deepest.r_Attr().Exists(L"$Folder"));
  EXPECT_TRUE(store->AssertValid());
}

TEST_F(Explorer, ImagesMenusKeysAndEnabling) {
  QevmsgField shade = folder.DeclareItem(L"Shades");
  shade.r_Attr().DeclareItem(L"$ShadeSet");
  QevmsgField dset = folder.DeclareItem(L"BHP");
  // This item carries both $DataSet and $Folder, and image 7 is expected below: the data set mark
  // wins over the folder mark.
  dset.r_Attr().DeclareItem(L"$DataSet");
  dset.r_Attr().DeclareItem(L"$Folder");
  const struct {
    QevmsgField node;
    bool expanded;
    int image;
  } images[] = {{dset, false, 7}, {folder, false, 1}, {folder, true, 2}, {shade, false, 8},
                {QevmsgField(*store), false, 0}, {set, false, 7}};
  // Only the folder appears in both states, with image 1 when closed and 2 when expanded.
  for (const auto& c : images) EXPECT_EQ(c.image, pane->ItemImage(c.node.GetZypos(), c.expanded)) << plat::to_utf8(c.node.c_name());

  using wsexp::KeyAction;
  // KeyFor takes the codes of the two function keys as arguments, so the test can choose them. 27
  // and 13 are the character codes of Escape and Enter; they go to the edit control when the third
  // argument is true, and Escape is left to the default when it is false.
  const int F2 = 341, F6 = 345;
  EXPECT_EQ(KeyAction::ToEditControl, wsexp::KeyFor(27, true, true, F2, F6));
  EXPECT_EQ(KeyAction::ToEditControl, wsexp::KeyFor(13, true, true, F2, F6));
  EXPECT_EQ(KeyAction::Default, wsexp::KeyFor(27, true, false, F2, F6));
  EXPECT_EQ(KeyAction::Rename, wsexp::KeyFor(F2, true, false, F2, F6));
  EXPECT_EQ(KeyAction::PrintAttributes, wsexp::KeyFor(F6, true, false, F2, F6));
  // With the second argument false even the rename key does nothing special.
  EXPECT_EQ(KeyAction::Default, wsexp::KeyFor(F2, false, false, F2, F6));

  store->SetModified(false);
  // Save follows the store's modified flag.
  EXPECT_FALSE(pane->IsCommandEnabled(wsexp::ID_FILE_WSPACE_SAVE, 0, false, false));
  store->SetModified();
  EXPECT_TRUE(pane->IsCommandEnabled(wsexp::ID_FILE_WSPACE_SAVE, 0, false, false));
  EXPECT_TRUE(pane->IsCommandEnabled(wsexp::ID_FILE_WSPACE_DEFRAG, 0, false, false));
  // A tab on this store makes its item bold, and a null store clears it again. While an item is
  // bold, defragmenting is disabled.
  pane->OnActiveTab(store, set.GetZypos());
  EXPECT_EQ(set.GetZypos(), pane->BoldItem());
  EXPECT_FALSE(pane->IsCommandEnabled(wsexp::ID_FILE_WSPACE_DEFRAG, 0, false, false)) << "not while an item is bold";
  pane->OnActiveTab(nullptr, set.GetZypos());
  EXPECT_EQ(0u, pane->BoldItem());
  EXPECT_TRUE(pane->IsCommandEnabled(wsexp::ID_REMOVE_FOLDER, folder.GetZypos(), false, true));
  EXPECT_FALSE(pane->IsCommandEnabled(wsexp::ID_REMOVE_FOLDER, set.GetZypos(), false, true));
  EXPECT_TRUE(pane->IsCommandEnabled(wsexp::ID_NEW_FOLDER, 0, true, true));
  EXPECT_FALSE(pane->SetSortOption(145));
  EXPECT_TRUE(pane->SetSortOption(147));
  EXPECT_EQ(147u, pane->SortOption());
  EXPECT_FALSE(pane->SetSortOption(149));
  int root = 0, misc = 0;
  // The conditional names one of the two counters and ++ raises it. Entries that are not on the
  // root's pop-up all count as misc.
  for (const auto& e : wsexp::ExplorerMenu()) (e.popup == wsexp::kPopupRoot ? root : misc)++;
  EXPECT_GT(root, 0);
  EXPECT_GT(misc, 0);
}

// The folder entry's list names a folder only.
TEST_F(Explorer, FolderPropertiesNameOnlyAFolder) {
  EXPECT_EQ(L"Markups", pane->FolderName(folder.GetZypos(), false));
  EXPECT_EQ(L"", pane->FolderName(set.GetZypos(), false));
  // Position 0 with true addresses the root, as in NewFolder(0, true), and the root gives no
  // folder name.
  EXPECT_EQ(L"", pane->FolderName(0, true));
}

// The pop-up of an attachment's explorer without a pane of its own, as the registry's rows: one row
// per entry of the table the pop-up is built from, each run by the view.
TEST(Reach, AttachmentExplorerPopupsAreRegistryRowsTheViewRuns) {
  std::vector<cmdreg::Row> rows;
  // The order of the registry is kept, because the comparison below is element by element: a row
  // out of place fails just as a missing or doubled one does.
  for (const cmdreg::Row& r : cmdreg::ExplorerRows())
    if (r.scope == cmdreg::Scope::AttachExplorer) rows.push_back(r);
  std::vector<std::pair<std::wstring, UINT>> fromRows, fromMenu;
  // at(0) throws for a row that names no pop-up, so such a row fails the test.
  for (const cmdreg::Row& r : rows) fromRows.emplace_back(r.panePopups.at(0), r.id);
  // Entries with id 0 carry no command and have no row in the registry.
  for (const wsexp::MenuEntry& e : wsexp::ExplorerMenu())
    if (e.id) fromMenu.emplace_back(e.popup == wsexp::kPopupRoot ? L"Root(0)" : L"Miscellaneous(5)", e.id);
  EXPECT_EQ(fromMenu, fromRows);
  // Checked separately, since the comparison above would also pass if both tables lacked this
  // entry.
  EXPECT_TRUE(std::count(fromRows.begin(), fromRows.end(), std::pair<std::wstring, UINT>{L"Root(0)", wsexp::ID_RELEASE}))
      << "Release from Workspace is on the root's pop-up";
  // Check gives a list of complaints, and each becomes a failure of its own; an empty list passes.
  for (const std::wstring& p : cmdreg::Check(rows)) ADD_FAILURE() << plat::to_utf8(p);
}

TEST_F(Explorer, RemovingAFolderAsksFirstNamingIt) {
  QevmsgField empty = store->DeclareItem(L"Empty");
  empty.r_Attr().DeclareItem(L"$Folder");
  // Cancel and No both keep the folder; only Yes removes it.
  asker.Push(AskAnswer::Cancel);
  EXPECT_FALSE(pane->RemoveFolder(empty.GetZypos(), false));
  EXPECT_TRUE(empty.IsField());
  asker.Push(AskAnswer::Yes);
  EXPECT_TRUE(pane->RemoveFolder(empty.GetZypos(), false));
  // The handle notices that its item is gone: IsField turns false without the handle being seated
  // again.
  EXPECT_FALSE(empty.IsField());
  asker.Push(AskAnswer::No);
  EXPECT_FALSE(pane->RemoveFolder(folder.GetZypos(), false));
  EXPECT_TRUE(folder.IsField());
  asker.Push(AskAnswer::Yes);
  EXPECT_TRUE(pane->RemoveFolder(folder.GetZypos(), false));
  // The questions in order are Cancel and Yes for Empty, then No and Yes for Markups, so index 2
  // is the first one about the non-empty folder.
  ASSERT_EQ(4u, asker.Asked().size());
  EXPECT_EQ(L"Empty", asker.Asked()[0].caption);
  EXPECT_EQ(L"Are you sure you wish to remove the folder \"Empty\"?", asker.Asked()[0].text);
  EXPECT_EQ(L"Markups", asker.Asked()[2].caption);
  // Searching backwards from position 0 can match only at the start, so this checks how the text
  // begins and leaves its end open.
  EXPECT_EQ(0u, asker.Asked()[2].text.rfind(L"Are you sure you wish to remove a NON-empty folder?\nThe folder \"Markups\"", 0))
      << plat::to_utf8(asker.Asked()[2].text);
  EXPECT_FALSE(folder.IsField());
  // No answer is queued, so the root has to be turned down without a question.
  EXPECT_FALSE(pane->RemoveFolder(store->GetZypos(), true)) << "never the root";
}

TEST_F(Explorer, EventRegistrationsRefreshAndReplace) {
  // 0 means the request was not for this pane, and nothing is registered; 1 means it was handled.
  EXPECT_EQ(0, pane->On_WSEventsReg(Msg({{L"SinkID", QevmsgData(std::uint32_t{7})},
                                         {L"EventsPath", QevmsgData(L".Store.Markups.Nope")},
                                         {L"ZypsysID", QevmsgData(std::uint32_t{2844})}})))
      << "a path this store does not hold is left to the next pane";
  EXPECT_TRUE(pane->Registrations().empty());
  ASSERT_EQ(1, pane->On_WSEventsReg(Msg({{L"SinkID", QevmsgData(std::uint32_t{7})},
                                         {L"EventsPath", QevmsgData(Path(set))},
                                         {L"ZypsysID", QevmsgData(std::uint32_t{2844})},
                                         {L"wParam", QevmsgData(std::uint64_t{99})},
                                         {L"lParam", QevmsgData(std::int64_t{-3})}})));
  // A refresh sends one $REFRESH record first and then one record per event in the order of the
  // set. Both AGM events are sent, and the two parameters of the request come back with every
  // message, the negative one included.
  EXPECT_EQ((std::vector<std::wstring>{L"7 2844 $REFRESH 99 -3", L"7 2844 AGM 99 -3", L"7 2844 AGM 99 -3",
                                       L"7 2844 Split 99 -3"}),
            sent);
  EXPECT_TRUE(records[0].r_Attr().Exists(L"$REFRESH"));
  // Starts at 1 because record 0 is the $REFRESH. The description and the link belong to the set
  // and are passed on with each of its events.
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_STREQ(L"Company events", records[i].r_Attr().SelectItem(L"Description").c_wstr());
    EXPECT_STREQ(L"https://example.org", records[i].r_Attr().SelectItem(L"WebRef").c_wstr());
  }
  // EventPos is what tells the two AGM records apart; a delete request can send it back.
  EXPECT_EQ(first.GetZypos(), records[1].r_Attr().SelectItem(L"EventPos").c_data().c_uint64());
  EXPECT_EQ(second.GetZypos(), records[2].r_Attr().SelectItem(L"EventPos").c_data().c_uint64());
  // The stamp is written into the event in the tree, not just into the record that was sent.
  EXPECT_EQ(hvx::kDouble, undated.c_type()) << "an event without a date is stamped";
  EXPECT_GT(pane->Registrations().front().refreshed, 0.0);

  // the same sink again replaces its registration
  sent.clear();
  // Registrations are keyed by the sink. The new one replaces the old in full: wParam, left out
  // this time, becomes 0 and does not keep the earlier 99.
  ASSERT_EQ(1, pane->On_WSEventsReg(Msg({{L"SinkID", QevmsgData(std::uint32_t{7})},
                                         {L"EventsPath", QevmsgData(Path(set))},
                                         {L"ZypsysID", QevmsgData(std::uint32_t{2845})},
                                         {L"WildcardEvents", QevmsgData(L"A*")}})));
  ASSERT_EQ(1u, pane->Registrations().size());
  EXPECT_EQ(0u, pane->Registrations().front().wParam);
  EXPECT_EQ(L"A*", pane->Registrations().front().wildcard);
  EXPECT_EQ(2845u, pane->Registrations().front().code);
  // a second sink, then the first closes: it is dropped at the next refresh
  pane->On_WSEventsReg(Msg({{L"SinkID", QevmsgData(std::uint32_t{8})},
                            {L"EventsPath", QevmsgData(Path(set))},
                            {L"ZypsysID", QevmsgData(std::uint32_t{2844})}}));
  EXPECT_EQ(2u, pane->Registrations().size());
  // Closing a sink removes nothing by itself. The refresh asks whether each sink is still open and
  // drops those that are not.
  closed.insert(7);
  sent.clear();
  pane->RefreshEventRegistrations();
  ASSERT_EQ(1u, pane->Registrations().size());
  EXPECT_EQ(8u, pane->Registrations().front().sinkId);
  // The first character is the sink number, which works because the sinks used here have one
  // digit.
  for (const auto& s : sent) EXPECT_EQ(L'8', s[0]);

  // the edit opens the editor once and refreshes
  int opened = 0;
  // The hook is static and shared by all panes, and this lambda refers to a local variable, so it
  // is set back to null right after its use.
  CWSExplorerCore::EventsetEditorHook() = [&](CWSExplorerCore&, QevmsgField& parent, QevmsgField& s) {
    ++opened;
    EXPECT_TRUE(parent.IsSame(folder));
    EXPECT_TRUE(s.IsSame(set));
  };
  sent.clear();
  EXPECT_EQ(1, pane->On_WSEventsEdit(Msg({{L"EventsPath", QevmsgData(Path(set))}})));
  CWSExplorerCore::EventsetEditorHook() = nullptr;
  EXPECT_EQ(1, opened);
  // Sink 8 gets the $REFRESH and three events.
  EXPECT_EQ(4u, sent.size());
}

// A set kept in a page file of its own holds no events until it is read back: its registration
// still sends every event, and so does the next refresh after it went out again.
TEST_F(Explorer, APagedOutEventSetIsReadBackForItsRegistration) {
  // the page file as the data store keeps it: the events leave the tree until the set is paged in
  QevmsgField file;
  // The first callback reads a set in and the second writes it out, with `file` in the role of the
  // page file. Both give 0 for a position that is not theirs and 1 when done.
  store->RegisterPaging(
      [&](std::uint64_t pos) {
        if (pos != set.GetZypos()) return 0;
        // The IsField test covers a read before anything was written out, when `file` is still
        // unseated.
        for (std::uint32_t i = 0; file.IsField() && i < file.r_Desc().GetCount(); ++i) set += file.r_Desc().GetAt(i);
        // Emptied after reading, so reading in again cannot add the events twice.
        file.Release();
        store->PageState(set, kZypPageLoaded, kZypPagedOut);
        return 1;
      },
      [&](std::uint64_t pos, bool) {
        if (pos != set.GetZypos()) return 0;
        // The copy has to come before Truncate, which removes the events from the tree.
        file = set.Clone();
        set.r_Desc().Truncate(0);
        store->PageState(set, kZypPagedOut, kZypPageLoaded);
        return 1;
      });
  ASSERT_EQ(1, store->PageOut(set.GetZypos(), true));
  // Makes sure the set really is empty; otherwise the registration below would find its events
  // without reading anything back.
  ASSERT_EQ(0u, set.r_Desc().GetCount());
  ASSERT_EQ(1, pane->On_WSEventsReg(Msg({{L"SinkID", QevmsgData(std::uint32_t{7})},
                                         {L"EventsPath", QevmsgData(Path(set))},
                                         {L"ZypsysID", QevmsgData(std::uint32_t{2844})}})));
  const std::vector<std::wstring> all{L"7 2844 $REFRESH 0 0", L"7 2844 AGM 0 0", L"7 2844 AGM 0 0",
                                      L"7 2844 Split 0 0"};
  EXPECT_EQ(all, sent);
  // Paged out a second time: the refresh must read the set back by itself, without a new
  // registration.
  ASSERT_EQ(1, store->PageOut(set.GetZypos(), true));
  sent.clear();
  pane->RefreshEventRegistrations();
  EXPECT_EQ(all, sent);
  // The callbacks refer to the local `file`, while the store lives on until TearDown, so they are
  // removed before this function ends.
  store->ClearPaging();
}

// Tags need not be unique: a delete naming the event's position removes that event only; without
// a position every event of the name goes, as before.
TEST_F(Explorer, DeletingOneOfTwoSameNamedEvents) {
  // A registration is needed so that the refresh after a delete has someone to go to.
  pane->On_WSEventsReg(Msg({{L"SinkID", QevmsgData(std::uint32_t{7})},
                            {L"EventsPath", QevmsgData(Path(set))},
                            {L"ZypsysID", QevmsgData(std::uint32_t{2844})}}));
  const std::uint64_t pos = second.GetZypos();
  // a position of another set's item, or of an item of another name, deletes nothing
  QevmsgField elsewhere = folder.DeclareItem(L"AGM");
  // A position that does not fit still gives 1, because the path was found and the request
  // handled, but nothing is removed.
  EXPECT_EQ(1, pane->On_WSEventsDelete(Msg({{L"EventsPath", QevmsgData(Path(set))},
                                            {L"EventId", QevmsgData(L"AGM")},
                                            {L"EventPos", QevmsgData(elsewhere.GetZypos())}})));
  // Here the position is that of the second AGM while the name says Split. Name and position must
  // agree.
  EXPECT_EQ(1, pane->On_WSEventsDelete(Msg({{L"EventsPath", QevmsgData(Path(set))},
                                            {L"EventId", QevmsgData(L"Split")},
                                            {L"EventPos", QevmsgData(pos)}})));
  EXPECT_EQ(3u, set.r_Desc().GetCount());
  EXPECT_TRUE(elsewhere.IsField());
  sent.clear();
  // With the right name and position only the second AGM goes, leaving the first AGM and Split.
  EXPECT_EQ(1, pane->On_WSEventsDelete(Msg({{L"EventsPath", QevmsgData(Path(set))},
                                            {L"EventId", QevmsgData(L"AGM")},
                                            {L"EventPos", QevmsgData(pos)}})));
  ASSERT_EQ(2u, set.r_Desc().GetCount());
  EXPECT_TRUE(first.IsField());
  EXPECT_FALSE(second.IsField());
  EXPECT_EQ(L"7 2844 $REFRESH 0 0", sent.at(0)) << "the registrants are refreshed";
  // without a position the name rule stands
  set.r_Desc().PushBack(L"AGM", QevmsgData(45200.5));
  // The set holds AGM, Split and the new AGM. Both AGM events go, so one item is left.
  EXPECT_EQ(1, pane->On_WSEventsDelete(Msg({{L"EventsPath", QevmsgData(Path(set))}, {L"EventId", QevmsgData(L"AGM")}})));
  EXPECT_EQ(1u, set.r_Desc().GetCount());
  EXPECT_EQ(0, pane->On_WSEventsDelete(Msg({{L"EventsPath", QevmsgData(L".Store.None")}, {L"EventId", QevmsgData(L"AGM")}})));
}

}  // namespace
