// The message-tree control against a real store: triggers, lazy expansion, sorting, session marks
// and path lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "platform/text.h"
#include "uicontrols/ZypmsgMFC.h"
#include "platform/testing/wxtest.h"

namespace {

// Gives each test a fresh store and a shown frame holding the control. The tree starts
// unconnected, so a test can fill the store first and then call Bind to see what Connect makes of
// it.
class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_unique<ZypmsgMgr>(L"Root");
    frame = new wxFrame(nullptr, wxID_ANY, "tree");
    tree = new CZypmsgTreeCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(400, 600));
    frame->Show();
  }
  void TearDown() override {
    // Destroy only schedules the deletion of a top-level window. Pumping until the window list is
    // empty lets the frame take the tree with it while the store still exists; only then is the
    // store released.
    frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    store.reset();
  }
  QevmsgField Root() { return QevmsgField(*store); }
  // The tree's own handle is the notify window, so the store's triggers come back to the tree, and
  // the deletion handler, which drops triggers by that same handle, finds them again.
  void Bind() { tree->Connect(store.get(), store->GetZypos(), tree->GetSafeHwnd(), 0, 0); }
  // The $Folder attribute is what IsTreeFolder looks for, so only nodes made here can get an
  // expand button before they have child items.
  static QevmsgField Folder(QevmsgField parent, const wchar_t* name) {
    QevmsgField f = parent.r_Desc().PushBack(name);
    f.r_Attr().DeclareItem(L"$Folder");
    return f;
  }
  std::vector<std::wstring> ChildTexts(const wxTreeItemId& item) {
    std::vector<std::wstring> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
      out.push_back(tree->GetItemText(c).ToStdWstring());
    return out;
  }
  std::vector<std::wstring> StoreNames(const QevmsgField& node) {
    std::vector<std::wstring> out;
    for (std::uint32_t i = 0; i < node.r_Desc().GetCount(); ++i) out.push_back(node.r_Desc().GetAt(i).c_name());
    return out;
  }
  // Looks in the control's map, so the result is not valid for a node whose parent has not been
  // expanded yet. Ids change when an item is moved or rebuilt, so tests ask again afterwards.
  wxTreeItemId ItemOf(const QevmsgField& node) { return tree->MappedItem(node.GetZypos()); }

  // Every item with children shows exactly its node's items, in order, with their names; every
  // mapped position names a live item carrying it. Returns the count of items checked.
  int CheckMatchesStore(const wxTreeItemId& item) {
    int count = 1;
    const std::uint64_t pos = tree->GetItemZypos(item);
    EXPECT_NE(pos, 0u);
    EXPECT_TRUE(store->IsField(pos)) << "item for a removed node: " << tree->GetItemText(item);
    QevmsgField node = store->Zypos2Field(pos);
    EXPECT_EQ(tree->GetItemText(item).ToStdWstring(), std::wstring(node.c_name()));
    // Checks the way back: the map must lead from the position to this very item, not to an older
    // or duplicate one.
    EXPECT_EQ(tree->MappedItem(pos), item);
    // An item without child items may simply not have been expanded yet, so its node's children
    // are not compared. Once one child item exists, the full list has to match.
    if (tree->GetChildrenCount(item, false) == 0) return count;
    std::vector<std::uint64_t> want, got;
    for (std::uint32_t i = 0; i < node.r_Desc().GetCount(); ++i) want.push_back(node.r_Desc().GetAt(i).GetZypos());
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie)) {
      got.push_back(tree->GetItemZypos(c));
      count += CheckMatchesStore(c);
    }
    // Compares positions rather than texts, so two children with equal names in the wrong order
    // would still be noticed.
    EXPECT_EQ(got, want) << "children of " << tree->GetItemText(item);
    return count;
  }

  std::unique_ptr<ZypmsgMgr> store;
  wxFrame* frame = nullptr;
  CZypmsgTreeCtrl* tree = nullptr;
};

// Mixes inserts, renames, subtree deletions and user clicks while trigger messages are still
// waiting, then checks that the tree has caught up with the store.
TEST_F(TreeTest, RandomStoreEditsLeaveTreeShowingExactlyTheStore) {
  QevmsgField root = Root();
  Folder(root, L"F0");
  Folder(root, L"F1");
  Bind();
  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(1234);
  // Positions the loop may pick from. F0 and F1 are not in it, so they are never renamed, deleted
  // or given children.
  std::vector<std::uint64_t> live{store->GetZypos()};
  int names = 0;
  for (int step = 0; step < 1000; ++step) {
    const std::uint64_t pos = live[rng() % live.size()];
    QevmsgField node = store->Zypos2Field(pos);
    ASSERT_TRUE(node.IsField());
    const int op = rng() % 10;
    // Values 0 to 5 insert, 6 and 7 rename, 8 deletes and 9 toggles an item. With fewer than four
    // live nodes the step inserts whatever was drawn, so the tree cannot die out early.
    if (op < 6 || live.size() < 4) {  // insert
      QevmsgField child = node.r_Desc().PushBack(plat::wformat(L"n%i", names++).c_str());
      if (rng() % 2) child.r_Attr().DeclareItem(L"$Folder");
      live.push_back(child.GetZypos());
      // The insert trigger names the parent that gained a child, not the child itself.
      store->TriggerINSERT(node);
    } else if (op < 8) {  // update
      node.c_name(plat::wformat(L"r%i", names++).c_str(), 0);
      store->TriggerUPDATE(node);
    } else if (op < 9) {  // delete (whole subtrees)
      // The root must stay, since the item tree hangs from it. This also skips the pump at the end
      // of the step.
      if (pos == store->GetZypos()) continue;
      store->TriggerDELETE(node);
      // The positions below the node are collected before Drop, while the subtree can still be
      // walked. Left in live, they would be picked later and fail the IsField check.
      std::vector<std::uint64_t> gone;
      ZypmsgRecurs walk(node, true);
      while (walk.Next()) gone.push_back(walk.GetZypos());
      ASSERT_TRUE(node.Drop());
      std::erase_if(live, [&](std::uint64_t p) { return std::find(gone.begin(), gone.end(), p) != gone.end(); });
    } else {  // the user opens or closes an item
      wxTreeItemId item = tree->MappedItem(pos);
      if (item.IsOk()) {
        if (tree->IsExpanded(item))
          tree->Collapse(item);
        else
          tree->Expand(item);
      }
    }
    // Pumping only on some steps lets several triggers queue up, so handlers also meet positions
    // whose nodes were removed after the message was posted.
    if (step % 7 == 0) PumpOnce();
  }
  ASSERT_TRUE(PumpUntil([&] { return tree->DrainTriggers() == 0; }));
  const int shown = CheckMatchesStore(tree->GetRootZypmsg());
  // Guards against an empty success: had the tree stayed nearly unloaded, the comparison above
  // would have checked next to nothing.
  EXPECT_GT(shown, 100);
  // Equal counts mean the map holds no entries left over from deleted items, as each shown item
  // was already found in it.
  EXPECT_EQ(tree->MapSize(), static_cast<std::size_t>(shown));

  // A delete trigger on the root's position keeps the root.
  tree->OnZypmsgTrigDELETE(store->GetZypos(), reinterpret_cast<LPARAM>(store.get()));
  EXPECT_TRUE(tree->GetRootZypmsg().IsOk());
  EXPECT_EQ(tree->MappedItem(store->GetZypos()), tree->GetRootZypmsg());
}

// Calls the handlers directly, so each rejection can be checked without the message queue in
// between.
TEST_F(TreeTest, TriggersFromAnotherStoreOrForStaleItemsAreIgnored) {
  QevmsgField a = Folder(Root(), L"A");
  Bind();
  ZypmsgMgr other(L"Other");
  wxTreeItemId item = ItemOf(a);
  ASSERT_TRUE(item.IsOk());
  // Renaming without a trigger leaves the item showing A, so the text tells whether a later
  // handler call did any work.
  a.c_name(L"A2", 0);
  tree->OnZypmsgTrigUPDATE(a.GetZypos(), reinterpret_cast<LPARAM>(&other));
  EXPECT_EQ(tree->GetItemText(item), "A");
  tree->OnZypmsgTrigDELETE(a.GetZypos(), reinterpret_cast<LPARAM>(&other));
  EXPECT_EQ(ItemOf(a), item);
  // An item whose data no longer equals the position is not refreshed.
  tree->SetItemZypos(item, 0);
  tree->OnZypmsgTrigUPDATE(a.GetZypos(), reinterpret_cast<LPARAM>(store.get()));
  EXPECT_EQ(tree->GetItemText(item), "A");
  tree->SetItemZypos(item, a.GetZypos());
  tree->OnZypmsgTrigUPDATE(a.GetZypos(), reinterpret_cast<LPARAM>(store.get()));
  EXPECT_EQ(tree->GetItemText(item), "A2");
}

TEST_F(TreeTest, ExpansionInsertsOnlyMissingChildrenAndButtonsFollowFolders) {
  QevmsgField a = Folder(Root(), L"A");
  a.r_Desc().PushBack(L"a1");
  a.r_Desc().PushBack(L"a2");
  QevmsgField b = Root().r_Desc().PushBack(L"B");  // not a folder, but has a child
  b.r_Desc().PushBack(L"b1");
  QevmsgField empty = Folder(Root(), L"Empty");
  Bind();

  const wxTreeItemId ia = ItemOf(a), ib = ItemOf(b), ie = ItemOf(empty);
  EXPECT_EQ(ChildTexts(tree->GetRootZypmsg()), (std::vector<std::wstring>{L"A", L"B", L"Empty"}));
  EXPECT_TRUE(tree->ItemHasChildren(ia));
  // B has a child in the store but no $Folder attribute and no child items, so it gets no button.
  // Empty has the attribute but nothing to show.
  EXPECT_FALSE(tree->ItemHasChildren(ib));
  EXPECT_FALSE(tree->ItemHasChildren(ie));
  EXPECT_EQ(tree->GetChildrenCount(ia, false), 0u);  // nothing before expansion

  tree->Expand(ia);
  EXPECT_EQ(ChildTexts(ia), (std::vector<std::wstring>{L"a1", L"a2"}));
  // Remembers the item id so that a later comparison can tell a kept item from a deleted and
  // re-created one with the same text.
  const wxTreeItemId a1 = tree->MappedItem(a.r_Desc().GetAt(0).GetZypos());
  a.r_Desc().PushBack(L"a3");  // no trigger: the next expansion finds it
  tree->Collapse(ia);
  tree->Expand(ia);
  EXPECT_EQ(ChildTexts(ia), (std::vector<std::wstring>{L"a1", L"a2", L"a3"}));
  EXPECT_EQ(tree->MappedItem(a.r_Desc().GetAt(0).GetZypos()), a1);  // kept, not re-inserted

  // Expand inserts children by the node's position and does not ask for the $Folder attribute.
  tree->Expand(ib);  // by program: children come although there is no button
  EXPECT_EQ(ChildTexts(ib), (std::vector<std::wstring>{L"b1"}));

  // An insert trigger on a collapsed folder inserts its new child and opens it.
  tree->Collapse(ia);
  QevmsgField a4 = a.r_Desc().PushBack(L"a4");
  store->TriggerINSERT(a);
  // Waiting for the new item is enough for the checks below: the handler inserts the child and
  // expands the folder within one call.
  ASSERT_TRUE(PumpUntil([&] { return tree->MappedItem(a4.GetZypos()).IsOk(); }));
  EXPECT_TRUE(tree->IsExpanded(ia));
  EXPECT_EQ(ChildTexts(ia).size(), 4u);

  // Deleting an item drops the triggers of the control on it.
  const std::uint64_t pa4 = a4.GetZypos();
  // InsertZypmsg registered this trigger when the item was made. Deleting the item must remove it
  // along with the map entry, while the node itself stays in the store.
  EXPECT_NE(store->SelectTrigger(pa4, tree->GetSafeHwnd()), 0u);
  tree->Delete(tree->MappedItem(pa4));
  EXPECT_EQ(store->SelectTrigger(pa4, tree->GetSafeHwnd()), 0u);
  EXPECT_FALSE(tree->MappedItem(pa4).IsOk());
}

// The bubble passes the sort replaces, kept as the reference for its order rules.
struct SortEntry {
  std::wstring name;
  std::vector<std::wstring> attrs;
  double stamp;
  bool Has(const std::wstring& a) const { return std::find(attrs.begin(), attrs.end(), a) != attrs.end(); }
};

// Returns the expected order as indexes into the input. Example with flags 0x11 and marker $G1: b,
// a with $G1, c with $G1. The pass swaps b and a, restarts, swaps b and c, restarts and finds
// nothing to do, giving a, c, b. The next marker starts after c.
std::vector<int> ReferenceSort(const std::vector<SortEntry>& in, std::uint32_t flags,
                               const std::vector<std::wstring>& markers) {
  std::vector<int> v(in.size());
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = int(i);
  const bool group = flags & 0x30, byName = flags & 1, byTime = flags & 4;
  // Going through upper and then lower case puts the underscore (0x5F) before the letters (from
  // 0x61), so m_x comes before mx. Upper case alone would put it after Z (0x5A).
  auto up = [](const std::wstring& s) { return plat::to_lower(plat::to_upper(s)); };
  // The last member of the groups already placed; later markers only touch what follows it. -1
  // means nothing is placed yet. It is an id and not an index, because swaps move entries.
  int resume = -1;  // an entry id
  for (const auto& m : markers) {
    int noted = resume;
    for (bool swapped = true; swapped;) {
      swapped = false;
      // Each restart forgets what the interrupted pass noted, so the value that survives comes
      // from the final pass, the one without swaps.
      noted = resume;
      std::size_t first = 0;
      if (resume >= 0) first = std::find(v.begin(), v.end(), resume) - v.begin() + 1;
      // A pass stops at its first swap and starts over. Equal keys never swap, which keeps their
      // original order.
      for (std::size_t i = first + 1; i < v.size() && !swapped; ++i) {
        const SortEntry &p = in[v[i - 1]], &c = in[v[i]];
        bool swap = false;
        if (group) {
          if (!p.Has(m) && c.Has(m)) swap = true;
          else if (p.Has(m) && !c.Has(m)) {
            // The border between members and the rest: the left entry is the last member so far,
            // and keys are not compared across the border.
            noted = v[i - 1];
            continue;
          } else if (p.Has(m) && c.Has(m))
            noted = v[i];
        }
        if (!swap && byName && up(p.name) > up(c.name)) swap = true;
        if (!swap && byTime && p.stamp > c.stamp) swap = true;
        if (swap) {
          std::swap(v[i - 1], v[i]);
          swapped = true;
        }
      }
    }
    resume = noted;
  }
  return v;
}

TEST_F(TreeTest, Sort4FolderFollowsTheBubbleOrderRules) {
  std::mt19937 rng(77);
  const std::vector<std::wstring> markers{L"$G1", L"$G2", L"$None"};
  // Contains names that differ only in case and is drawn from with repeats, so ties occur and the
  // stability of the sort is tested too.
  const std::vector<std::wstring> pool{L"alpha", L"Beta", L"_under", L"beta", L"Gamma", L"a", L"ZED", L"m_x", L"mx"};
  for (int round = 0; round < 60; ++round) {
    QevmsgField f = Folder(Root(), plat::wformat(L"F%i", round).c_str());
    std::vector<SortEntry> entries;
    const int n = 1 + rng() % 12;
    for (int i = 0; i < n; ++i) {
      // Only five different stamps for up to twelve children, so time sorting meets ties as well.
      SortEntry e{pool[rng() % pool.size()], {}, double(rng() % 5)};
      if (rng() % 3 == 0) e.attrs.push_back(L"$G1");
      if (rng() % 3 == 0) e.attrs.push_back(L"$G2");
      QevmsgField c = f.r_Desc().PushBack(e.name.c_str());
      for (const auto& a : e.attrs) c.r_Attr().DeclareItem(a.c_str());
      Qevmsg_SetTStamp(c, e.stamp);
      entries.push_back(e);
    }
    // Positions in the original order, taken before the sort. They travel with their nodes, so the
    // expected order can be written as positions of the reference indexes.
    std::vector<std::uint64_t> positions;
    for (int i = 0; i < n; ++i) positions.push_back(f.r_Desc().GetAt(i).GetZypos());
    if (round == 0) Bind();
    wxTreeItemId item = ItemOf(f);
    // Bind runs in the first round only and no insert trigger is sent for the root, so later
    // folders get their items by hand.
    if (!item.IsOk()) item = tree->InsertZypmsg(tree->GetRootZypmsg(), f);
    tree->Expand(item);

    // Name, time, group with name, group with time, and group alone, where members move forward
    // and otherwise keep their order. Name and time are never combined.
    const std::uint32_t flags = std::vector<std::uint32_t>{1, 4, 0x11, 0x24, 0x10}[round % 5];
    // No child carries $None, so its round only orders what the other groups left. Without
    // grouping one marker is still passed, because an empty list sorts nothing.
    const std::vector<std::wstring> used = (flags & 0x30) ? markers : std::vector<std::wstring>{L"$None"};
    const std::vector<int> want = ReferenceSort(entries, flags, used);
    bool moves = false;
    for (int i = 0; i < n; ++i) moves |= want[i] != i;

    const std::list<std::wstring> list(used.begin(), used.end());
    EXPECT_EQ(CZypmsgTreeCtrl_Sort4Folder(*tree, item, flags, list, 0xFFFFFFFF), moves ? 1 : 0) << round;
    std::vector<std::uint64_t> got, expect;
    for (int i = 0; i < n; ++i) got.push_back(f.r_Desc().GetAt(i).GetZypos());
    for (int i : want) expect.push_back(positions[i]);
    EXPECT_EQ(got, expect) << "round " << round << " flags " << flags;
    // The items follow the new order and the folder stays open.
    EXPECT_TRUE(tree->IsExpanded(item));
    std::vector<std::uint64_t> shown;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
      shown.push_back(tree->GetItemZypos(c));
    EXPECT_EQ(shown, expect);
  }
}

TEST_F(TreeTest, Sort4FolderLeavesOrderedOrUnselectedFoldersAlone) {
  QevmsgField f = Folder(Root(), L"F");
  for (const wchar_t* n : {L"_a", L"b", L"C"}) f.r_Desc().PushBack(n);
  Bind();
  const wxTreeItemId item = ItemOf(f);
  tree->Expand(item);
  // The folded names _a, b, c are already in order, so the sort must return before it rebuilds any
  // items; the unchanged id shows that.
  const wxTreeItemId first = tree->MappedItem(f.r_Desc().GetAt(0).GetZypos());
  EXPECT_EQ(CZypmsgTreeCtrl_Sort4Folder(*tree, item, kSortByName, {L"$none"}, 0xFFFFFFFF), 0);
  EXPECT_EQ(tree->MappedItem(f.r_Desc().GetAt(0).GetZypos()), first);  // items untouched
  f.r_Desc().Swap(0, 2);
  // The mask has no bit in common with the flags, so the folder is left alone although it is now
  // out of order.
  EXPECT_EQ(CZypmsgTreeCtrl_Sort4Folder(*tree, item, kSortByName, {L"$none"}, kSortByTime), 0);  // masked out
  EXPECT_EQ(CZypmsgTreeCtrl_Sort4Folder(*tree, wxTreeItemId(), kSortByName, {L"$none"}, 0xFFFFFFFF), 0);
  EXPECT_EQ(StoreNames(f), (std::vector<std::wstring>{L"C", L"b", L"_a"}));
  EXPECT_EQ(CZypmsgTreeCtrl_Sort4Folder(*tree, item, kSortByName, {L"$none"}, 0xFFFFFFFF), 1);
  EXPECT_EQ(StoreNames(f), (std::vector<std::wstring>{L"_a", L"b", L"C"}));
  EXPECT_EQ(ChildTexts(item), (std::vector<std::wstring>{L"_a", L"b", L"C"}));
}

// Chart is taken and chart(0) blocks Chart(0) because names match without regard to case, so
// Chart(1) is the first free name. It is the third candidate: two tries give an empty result and
// three find it. Zero tries check nothing, so even Free fails.
TEST(UniqueItemName, CandidatesInOrder) {
  QevmsgField parent(L"P");
  parent.r_Desc().PushBack(L"Chart");
  parent.r_Desc().PushBack(L"chart(0)");
  parent.r_Desc().PushBack(L"Other");
  struct Case {
    const wchar_t* base;
    int tries;
    std::wstring want;
  } cases[] = {
      {L"Free", 100, L"Free"},     {L"Chart", 100, L"Chart(1)"}, {L"Chart", 2, L""},
      {L"Chart", 3, L"Chart(1)"}, {L"Free", 0, L""},            {L"Other", 1, L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZypmsgTreeCtrl_UniqueItemName(parent, c.base, c.tries), c.want) << c.base << " " << c.tries;
}

TEST_F(TreeTest, SessionMarksRestoreExpansionOnce) {
  QevmsgField a = Folder(Root(), L"A");
  QevmsgField sub = Folder(a, L"Sub");
  sub.r_Desc().PushBack(L"leaf");
  QevmsgField b = Folder(Root(), L"B");
  b.r_Desc().PushBack(L"b1");
  Bind();
  tree->Expand(tree->GetRootZypmsg());
  tree->Expand(ItemOf(a));
  tree->Expand(ItemOf(sub));
  tree->Expand(ItemOf(b));
  // B has its child items loaded but is closed, so this shows that the mark follows the open state
  // and not the presence of items.
  tree->Collapse(ItemOf(b));
  CZypmsgTreeCtrl_SerialiseSession(*tree, tree->GetRootZypmsg());
  EXPECT_TRUE(a.r_Desc().GetPermissions(64));
  EXPECT_TRUE(sub.r_Desc().GetPermissions(64));
  EXPECT_FALSE(b.r_Desc().GetPermissions(64));

  // Empties the control but not the store. The marks live on the nodes, so the next Bind can find
  // them.
  tree->RecyleThisObject();
  EXPECT_EQ(tree->GetCount(), 0u);
  EXPECT_EQ(tree->MapSize(), 0u);
  Bind();
  EXPECT_TRUE(tree->IsExpanded(tree->GetRootZypmsg()));
  ASSERT_TRUE(ItemOf(a).IsOk());
  EXPECT_TRUE(tree->IsExpanded(ItemOf(a)));
  // This item can only exist if restoring really expanded A, since Connect itself inserts no
  // deeper than the root's children.
  ASSERT_TRUE(ItemOf(sub).IsOk());
  EXPECT_TRUE(tree->IsExpanded(ItemOf(sub)));
  EXPECT_FALSE(tree->IsExpanded(ItemOf(b)));
  // Restoring consumed the marks.
  EXPECT_FALSE(a.r_Desc().GetPermissions(64));
  EXPECT_FALSE(sub.r_Desc().GetPermissions(64));
  EXPECT_FALSE(QevmsgField(*store).r_Desc().GetPermissions(64));
}

// Paths start with a dot and name the root first. A missing first dot, an empty segment between or
// after dots, and an unknown name each give no item, even where the earlier segments matched.
TEST_F(TreeTest, SelectRootItemFollowsDottedPaths) {
  QevmsgField a = Folder(Root(), L"Alpha");
  QevmsgField b = Folder(a, L"Beta");
  b.r_Desc().PushBack(L"Gamma");
  Bind();
  struct Case {
    const wchar_t* path;
    const wchar_t* want;  // null: no item
  } cases[] = {
      {L".Root", L"Root"},        {L".root.ALPHA", L"Alpha"},    {L".Root.Alpha.Beta.gamma", L"Gamma"},
      {L"", nullptr},             {L"Root.Alpha", nullptr},      {L".Root..Alpha", nullptr},
      {L".Root.Alpha.", nullptr}, {L".Root.Missing", nullptr},   {L".", nullptr},
      {L".Alpha", nullptr},
  };
  for (const auto& c : cases) {
    wxTreeItemId got = tree->SelectRootItem(c.path);
    if (!c.want) {
      EXPECT_FALSE(got.IsOk()) << "path '" << plat::to_utf8(c.path) << "'";
      continue;
    }
    ASSERT_TRUE(got.IsOk()) << plat::to_utf8(c.path);
    EXPECT_EQ(tree->GetItemText(got).ToStdWstring(), c.want);
    EXPECT_EQ(tree->GetSelection(), got);
  }
  // The path comes from the store, in the same dotted form that SelectRootItem accepts.
  EXPECT_EQ(tree->GetItemPath(tree->SelectRootItem(L".Root.Alpha.Beta")), L".Root.Alpha.Beta");
}

// Starts from x, y, z. The first move gives x, z, y and the second z, x, y, while the store keeps
// x, y, z.
TEST_F(TreeTest, ShuffleItemUpMovesDisplayOnlyAndKeepsTheMap) {
  QevmsgField f = Folder(Root(), L"F");
  QevmsgField x = f.r_Desc().PushBack(L"x");
  f.r_Desc().PushBack(L"y");
  QevmsgField z = Folder(f, L"z");
  z.r_Desc().PushBack(L"z1");
  Bind();
  const wxTreeItemId fi = ItemOf(f);
  tree->Expand(fi);
  tree->Expand(ItemOf(z));
  const wxTreeItemId oldZ = ItemOf(z);
  tree->ShuffleItemUp(oldZ);
  EXPECT_EQ(ChildTexts(fi), (std::vector<std::wstring>{L"x", L"z", L"y"}));
  EXPECT_EQ(StoreNames(f), (std::vector<std::wstring>{L"x", L"y", L"z"}));
  // The move builds a new item and deletes the old one, so oldZ must not be used from here on.
  const wxTreeItemId newZ = ItemOf(z);
  ASSERT_TRUE(newZ.IsOk());
  EXPECT_EQ(tree->GetItemZypos(newZ), z.GetZypos());
  EXPECT_EQ(ChildTexts(newZ), (std::vector<std::wstring>{L"z1"}));
  // The trigger is kept per window and position, so deleting the old item must not take it away
  // from the new one.
  EXPECT_NE(store->SelectTrigger(z.GetZypos(), tree->GetSafeHwnd()), 0u);
  tree->ShuffleItemUp(newZ);
  EXPECT_EQ(ChildTexts(fi), (std::vector<std::wstring>{L"z", L"x", L"y"}));
  // First child, root and items without position stay.
  tree->ShuffleItemUp(ItemOf(z));
  tree->ShuffleItemUp(tree->GetRootZypmsg());
  EXPECT_EQ(ChildTexts(fi), (std::vector<std::wstring>{L"z", L"x", L"y"}));
  // A rename trigger still reaches the moved item.
  z.c_name(L"zz", 0);
  store->TriggerUPDATE(z);
  ASSERT_TRUE(PumpUntil([&] { return tree->GetItemText(ItemOf(z)) == "zz"; }));
  EXPECT_TRUE(ItemOf(x).IsOk());
}

}  // namespace

namespace {

std::string PrintedBy(void (*print)(CZypmsgTreeCtrl&, FILE*, const wxTreeItemId&), CZypmsgTreeCtrl& tree,
                      const wxTreeItemId& item) {
  FILE* f = std::tmpfile();
  print(tree, f, item);
  std::fflush(f);
  // A stream opened for update needs a flush or a repositioning between writing and reading.
  std::rewind(f);
  std::string out;
  for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<char>(c));
  std::fclose(f);
  return out;
}

TEST_F(TreeTest, PrintItemFramesTheNodeWithItsPath) {
  QevmsgField a = Folder(Root(), L"Alpha");
  a.r_Desc().PushBack(L"Value", QevmsgData(std::int32_t(42)));
  Bind();
  const wxTreeItemId item = ItemOf(a);
  const std::string node = PrintedBy(&CZypmsgTreeCtrl_PrintItem, *tree, item);
  // Searching backwards from index 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(node.rfind("\n------Item Path: .Root.Alpha ------\n", 0), 0u) << node;
  EXPECT_NE(node.find("Value"), std::string::npos);
  EXPECT_TRUE(node.ends_with("\n--------------------------\n")) << node;
  const std::string attrs = PrintedBy(&CZypmsgTreeCtrl_PrintItemAttr, *tree, item);
  EXPECT_EQ(attrs.rfind("\n------Attr Path: .Root.Alpha@ ------\n", 0), 0u) << attrs;
  EXPECT_NE(attrs.find("$Folder"), std::string::npos);
  EXPECT_EQ(attrs.find("Value"), std::string::npos);
  // An item whose node is gone prints the frame only.
  tree->SetItemZypos(item, 999999);
  // The position is not in the store, so the path is empty, which leaves two spaces before the
  // dashes, and no node is printed.
  EXPECT_EQ(PrintedBy(&CZypmsgTreeCtrl_PrintItem, *tree, item),
            "\n------Item Path:  ------\n--------------------------\n");
  // Puts the position back so that deleting the item at tear-down matches its map entry again.
  tree->SetItemZypos(item, a.GetZypos());
}

}  // namespace

namespace {

TEST_F(TreeTest, AddNodeNoticeAndFilters) {
  QevmsgField a = Folder(Root(), L"A");
  QevmsgField plain = Root().r_Desc().PushBack(L"Plain");
  Bind();
  auto got = std::make_shared<std::vector<std::pair<WPARAM, LPARAM>>>();  // outlives the test with the frame
  auto& notices = *got;
  frame->Bind(ZYP_EVT_WINDOW_MESSAGE, [got](ZypWindowMessageEvent& e) {
    if (e.message == kZypmsgAddNodeMsg) got->emplace_back(e.wParam, e.lParam);
  });
  QevmsgField child = a.r_Desc().PushBack(L"new");
  EXPECT_TRUE(tree->NotifyZypmsg_AddNode(frame, a, child));
  EXPECT_TRUE(tree->MappedItem(child.GetZypos()).IsOk());
  EXPECT_EQ(tree->GetItemParent(tree->MappedItem(child.GetZypos())), ItemOf(a));
  EXPECT_TRUE(notices.empty());  // posted, not sent
  ASSERT_TRUE(PumpUntil([&] { return !notices.empty(); }));
  EXPECT_EQ(notices[0], std::make_pair(WPARAM(a.GetZypos()), LPARAM(child.GetZypos())));
  // A parent from another tree never matches, whatever its position.
  for (int i = 0; i < 50; ++i) {
    // Each orphan belongs to a store of its own, where its position may happen to equal a mapped
    // one. The comparison of stores has to reject it before the map is asked.
    QevmsgField orphan(L"orphan");
    EXPECT_FALSE(tree->NotifyZypmsg_AddNode(frame, orphan, child));
  }

  EXPECT_TRUE(tree->IsFilteredItem(plain));  // no filters: everything passes
  // Written in lower case on purpose: attribute names match $Folder without regard to case.
  tree->GetListZypmsgFilters().push_back(L"$folder");
  EXPECT_TRUE(tree->IsFilteredItem(a));
  EXPECT_FALSE(tree->IsFilteredItem(plain));
  EXPECT_FALSE(tree->HasFilteredItems(QevmsgObject()));
  EXPECT_EQ(tree->IsTreeFolder(ItemOf(a)), a.GetZypos());
  EXPECT_EQ(tree->IsTreeFolder(ItemOf(plain)), 0u);
  EXPECT_EQ(tree->IsTreeFolder(wxTreeItemId()), 0u);
  // The cut mark needs an item with a position.
  EXPECT_EQ(tree->SelectCutItem(ItemOf(a)), ItemOf(a));
  // An invalid item clears the mark instead of keeping the previous one.
  EXPECT_FALSE(tree->SelectCutItem(wxTreeItemId()).IsOk());
}

}  // namespace

namespace {

TEST_F(TreeTest, RecoverExpandsMarkedItemsAfterTheCurrentEvent) {
  QevmsgField a = Folder(Root(), L"A");
  a.r_Desc().PushBack(L"a1");
  QevmsgField b = Folder(Root(), L"B");
  b.r_Desc().PushBack(L"b1");
  Bind();
  // The first argument sets bits and the second clears them, so this marks A as expanded without
  // opening it.
  a.r_Desc().SetPermissions(64, 0);
  tree->RecoverZypmsg(ItemOf(a), a);
  tree->RecoverZypmsg(ItemOf(b), b);  // not marked
  EXPECT_FALSE(tree->IsExpanded(ItemOf(a)));  // not yet
  ASSERT_TRUE(PumpUntil([&] { return tree->IsExpanded(ItemOf(a)); }));
  EXPECT_EQ(ChildTexts(ItemOf(a)), std::vector<std::wstring>{L"a1"});
  EXPECT_FALSE(tree->IsExpanded(ItemOf(b)));
  // An item deleted before its turn is simply skipped.
  b.r_Desc().SetPermissions(64, 0);
  // Read while the node still exists, because the wait below needs the position after Drop.
  const std::uint64_t pb = b.GetZypos();
  tree->RecoverZypmsg(ItemOf(b), b);
  store->TriggerDELETE(b);
  b.Drop();
  // Either order of the queued work is fine. If the expansion runs first, the node is no longer in
  // the store and nothing is inserted; if it runs later, the position is no longer mapped.
  ASSERT_TRUE(PumpUntil([&] { return !tree->MappedItem(pb).IsOk(); }));
  PumpOnce();
}

}  // namespace
