// Trees: declaration, lookup, handles, copies, removal, positions, walkers and upgrade steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "halvex/halvex.h"

namespace {

// Takes the pending event of the thread and tells whether there was one.
bool TakeEvent() {
  // The caller owns the event it gets here, hence the delete. Tests also call this without looking
  // at the result, right after a step that is expected to fail, so that its event is not still
  // pending at the next check.
  Zypevent* e = Zypevent::GetZypevent();
  bool had = e != nullptr;
  delete e;
  return had;
}

// Each case runs on its own clone, so the overwriting case cannot reach root. That is why the last
// line still reads 5 from the original tree.
TEST(HalvexTree, DeclareKeepsOrOverwritesStoredValue) {
  QevmsgField root(L"Root");
  root.DeclareItem(L"Width", QevmsgData(std::int32_t(5)));
  struct Case {
    int overwrite;
    std::int32_t expected;
  } cases[] = {{0, 5}, {1, 9}};
  for (const auto& c : cases) {
    QevmsgField t = root.Clone();
    // The item already holds 5, so the 9 passed here is stored only when overwrite is 1. In both
    // cases the returned handle is seated on the one existing item.
    QevmsgField w = t.DeclareItem(L"Width", QevmsgData(std::int32_t(9)), c.overwrite);
    EXPECT_EQ(w.c_int(), c.expected) << "overwrite " << c.overwrite;
    EXPECT_EQ(t.r_Desc().GetCount(), 1u) << "declaring an existing item must not add one";
  }
  // attributes work the same way and are a separate list
  root.r_Attr().DeclareItem(L"Width", QevmsgData(L"attr"));
  // The attribute and the descendant share the name Width. Finding text here and 5 on the next
  // line shows that neither lookup strays into the other list.
  EXPECT_STREQ(root.r_Attr().SelectItem(L"width").c_wstr(), L"attr");
  EXPECT_EQ(root.SelectItem(L"WIDTH").c_int(), 5);
}

TEST(HalvexTree, CaseBlindLookupKeepsStoredCase) {
  QevmsgField root(L"R");
  root.DeclareItem(L"Fibview", QevmsgData(std::int32_t(1)));
  root.DeclareItem(L"$OHLCvsRatio", QevmsgData(std::int32_t(2)));
  root.DeclareItem(L"Straße\u00C4", QevmsgData(std::int32_t(3)));
  // The last two rows separate one-to-one folding from expansion: Ä and ä differ only by case and
  // match, while ß would have to become two characters to match SS. A null stored name means that
  // no item may be found.
  const struct {
    const wchar_t* ask;
    const wchar_t* stored;
  } cases[] = {{L"FibView", L"Fibview"}, {L"$ohlcvsratio", L"$OHLCvsRatio"}, {L"STRASSE\u00E4", nullptr},
               {L"straße\u00E4", L"Straße\u00C4"}};
  for (const auto& c : cases) {
    QevmsgObject o = root.SelectObject(c.ask);
    if (!c.stored) {
      EXPECT_TRUE(o.IsVoid()) << "simple folding must not expand ß";
      continue;
    }
    ASSERT_FALSE(o.IsVoid());
    EXPECT_STREQ(o.c_name(), c.stored);
  }
  // declaring under another case finds the stored item instead of adding one
  root.DeclareItem(L"FIBVIEW", QevmsgData(std::int32_t(7)), 1);
  // Still three items. The declaration above reached entry 0 through its folded name and, with
  // overwrite 1, replaced the value 1 with 7, while the stored spelling Fibview stayed.
  EXPECT_EQ(root.r_Desc().GetCount(), 3u);
  EXPECT_STREQ(root.r_Desc().GetAt(0).c_name(), L"Fibview");
  EXPECT_EQ(root.r_Desc().GetAt(0).c_int(), 7);
}

TEST(HalvexTree, AbsentLookupsGiveVoidAndAPendingEvent) {
  QevmsgField root(L"R");
  // Events belong to the thread and can outlast the code that raised them, so one left by an
  // earlier test would make the quiet-lookup check below fail.
  Zypevent::ClearZypevent();
  EXPECT_TRUE(root.SelectObject(L"none").IsVoid());
  EXPECT_FALSE(TakeEvent()) << "SelectObject is the quiet lookup";
  EXPECT_TRUE(root.SelectItem(L"none").IsVoid());
  EXPECT_TRUE(TakeEvent());
  EXPECT_FALSE(root.Exists(L"none"));
}

TEST(HalvexTree, HandlesOnTheSameItemSeeEachOthersWrites) {
  QevmsgField root(L"R");
  QevmsgField a = root.DeclareItem(L"Item", QevmsgData(std::int32_t(1)));
  QevmsgField b = root.SelectItem(L"item");
  QevmsgObject o;
  // Here root only tells which tree to search. The node is found by a's position, which gives a
  // third handle on it without a lookup by name.
  ASSERT_TRUE(o.Connectx(root, a.GetZypos()));
  QevmsgField c(o);
  a.SetData(QevmsgData(std::int32_t(42)));
  EXPECT_EQ(b.c_int(), 42);
  EXPECT_EQ(c.c_int(), 42);
  // r_Data gives a reference to the node's value, so this assignment changes the type from integer
  // to text for every handle seated there.
  c.r_Data() = QevmsgData(L"text");
  EXPECT_STREQ(a.c_wstr(), L"text");
  // The holder is bound through b, yet its write shows up in a. The later write through a shows up
  // in the holder, so a bound holder may not answer from a value it read earlier.
  Zypint32 holder;
  holder.Bind(b);
  holder = 7;
  EXPECT_EQ(a.c_int(), 7);
  a.SetData(QevmsgData(std::int32_t(8)));
  EXPECT_EQ(holder.Get(), 8);
}

TEST(HalvexTree, AssignCopiesContentAndKeepsPlace) {
  QevmsgField src(L"Src", QevmsgData(std::int32_t(3)));
  src.DeclareItem(L"A").DeclareItem(L"Deep", QevmsgData(L"x"));
  src.r_Attr().DeclareItem(L"At", QevmsgData(std::int32_t(1)));
  QevmsgField dst(L"Dst");
  // This is an initialization, so slot is seated on the new item inside dst. The later slot = src
  // is an assignment: it copies content into that item, name included, and does not re-seat the
  // handle.
  QevmsgField slot = dst.DeclareItem(L"Slot");
  std::uint64_t pos = slot.GetZypos();
  slot = src;
  EXPECT_EQ(slot.GetZypos(), pos) << "the handle keeps its place";
  EXPECT_TRUE(slot.HasParent());
  EXPECT_STREQ(slot.c_name(), L"Src");
  EXPECT_STREQ(slot.SelectItem(L"A").SelectItem(L"Deep").c_wstr(), L"x");
  // deep: changing the copy leaves the source alone
  slot.SelectItem(L"A").SelectItem(L"Deep").SetData(QevmsgData(L"y"));
  EXPECT_STREQ(src.SelectItem(L"A").SelectItem(L"Deep").c_wstr(), L"x");
  // assigning a node to a copy of one of its own descendants is safe
  QevmsgField inner = slot.SelectItem(L"A");
  // The source lies inside the subtree that this assignment replaces, so its content has to be
  // taken before slot's old descendants go. Afterwards slot is itself named A and holds Deep
  // directly, with the y written above.
  slot = inner;
  EXPECT_STREQ(slot.c_name(), L"A");
  EXPECT_STREQ(slot.SelectItem(L"Deep").c_wstr(), L"y");
  EXPECT_TRUE(dst.AssertValid());
}

TEST(HalvexTree, PlusEqualsAppendsDeepCopies) {
  QevmsgField a(L"A");
  QevmsgField item = a.DeclareItem(L"I", QevmsgData(std::int32_t(1)));
  item.DeclareItem(L"Sub", QevmsgData(std::int32_t(2)));
  QevmsgField b(L"B");
  // Appending does not look for an existing name, so the two calls give two entries named I, each
  // with its own Sub.
  b += item;
  b += item;
  ASSERT_EQ(b.r_Desc().GetCount(), 2u);
  // Only the first copy becomes 9. The source and the second copy must both still read 2, which
  // fails if any two of them share the Sub node.
  b.r_Desc().GetAt(0).SelectItem(L"Sub").SetData(QevmsgData(std::int32_t(9)));
  EXPECT_EQ(item.SelectItem(L"Sub").c_int(), 2);
  EXPECT_EQ(b.r_Desc().GetAt(1).SelectItem(L"Sub").c_int(), 2);
  EXPECT_NE(b.r_Desc().GetAt(0).GetZypos(), item.GetZypos());
  // a list appended to itself doubles, it does not loop
  b.r_Desc() += b.r_Desc();
  // The two entries present at the start are copied once each, giving 4. The count has to be fixed
  // before appending, because a loop that ran to the end of the growing list would never finish.
  EXPECT_EQ(b.r_Desc().GetCount(), 4u);
  QevmsgAttr& at = b.r_Attr();
  at.DeclareItem(L"x", QevmsgData(std::int32_t(1)));
  QevmsgField c(L"C");
  c.r_Attr() += at;
  EXPECT_TRUE(c.r_Attr().Exists(L"X"));
}

TEST(HalvexTree, DropDeleteTruncateLeaveHandlesVoidNotDangling) {
  QevmsgField root(L"R");
  // The values equal the indexes, 0 to 4, so the checks below can tell which entries are left
  // although all share one name.
  for (int i = 0; i < 5; ++i) root.r_Desc().PushBack(L"N", QevmsgData(std::int32_t(i)));
  QevmsgField third = root.r_Desc().GetAt(2);
  QevmsgField grandchild = third.DeclareItem(L"G");
  ASSERT_TRUE(third.Drop());
  EXPECT_TRUE(third.IsVoid());
  EXPECT_TRUE(grandchild.IsVoid()) << "a removed subtree's handles go void";
  EXPECT_EQ(grandchild.c_data().c_type(), 0);
  // An edit through a detached handle reports failure and leaves an event. The event is taken
  // without a check, only to keep it away from later steps.
  EXPECT_FALSE(grandchild.SetData(QevmsgData(std::int32_t(1))));
  TakeEvent();
  EXPECT_TRUE(grandchild.DeclareItem(L"X").IsVoid());
  TakeEvent();
  EXPECT_EQ(root.r_Desc().GetCount(), 4u);
  // The lookup ignores case and the removal covers every match, so n removes all four remaining N
  // entries in one call.
  EXPECT_EQ(root.Delete(L"n"), 4);
  for (int i = 0; i < 5; ++i) root.r_Desc().PushBack(L"M", QevmsgData(std::int32_t(i)));
  // Truncate takes the first index to remove. With 2, entries 0 and 1 stay, so the last one left
  // holds 1.
  root.Truncate(2);
  EXPECT_EQ(root.r_Desc().GetCount(), 2u);
  EXPECT_EQ(root.r_Desc().GetAt(1).c_int(), 1);
  EXPECT_FALSE(root.Drop()) << "a root has nothing to be dropped from";
  TakeEvent();
  EXPECT_TRUE(root.AssertValid());
}

TEST(HalvexTree, ChildHandleOutlivingItsTreeIsVoid) {
  QevmsgField child;
  {
    QevmsgField root(L"R");
    // Seat is needed here. Assigning to the void child would copy the item into a new plain tree
    // of its own, which would outlive root and leave nothing to test.
    child.Seat(root.DeclareItem(L"C"));
  }
  // The only handle on the root went with the block above. A handle on a child keeps its node but
  // not the tree, so it reads as void with an empty name.
  EXPECT_TRUE(child.IsVoid());
  EXPECT_STREQ(child.c_name(), L"");
}

TEST(HalvexTree, PositionsStableAcrossSiblingEdits) {
  QevmsgField root(L"R");
  std::vector<std::uint64_t> pos;
  for (int i = 0; i < 10; ++i) pos.push_back(root.r_Desc().PushBack(L"N", QevmsgData(std::int32_t(i))).GetZypos());
  std::sort(pos.begin(), pos.end());
  // std::unique drops adjacent repeats, which is why the list is sorted first. It returns the old
  // end only when there was nothing to drop, meaning all ten positions differ.
  EXPECT_EQ(std::unique(pos.begin(), pos.end()), pos.end());
  std::uint64_t keep = root.r_Desc().GetAt(7).GetZypos();
  // The edits move the entry with value 7 from index 7 to index 5: deleting 0 and then 4 leaves
  // 1,2,3,5,6,7,8,9, and the swap turns that into 6,2,3,5,1,7,8,9. Its position must still lead to
  // it.
  root.r_Desc().DeleteAt(0);
  root.r_Desc().DeleteAt(3);
  root.r_Desc().Swap(0, 4);
  root.r_Desc().PushBack(L"New");
  QevmsgObject o;
  ASSERT_TRUE(o.Connectx(root, keep));
  EXPECT_EQ(QevmsgField(o).c_int(), 7);
  // No node of this tree has this position, so the call must return false.
  EXPECT_FALSE(o.Connectx(root, 0xFFFFFFFFFFull));
  TakeEvent();
}

TEST(HalvexTree, InsertAtPlacesItemsAndCopiesBeforeAnIndex) {
  // Joins the entry names in list order with a comma after each, so one comparison checks both
  // order and count.
  auto names = [](const QevmsgList& l) {
    std::wstring all;
    for (std::uint32_t i = 0; i < l.GetCount(); ++i) all += std::wstring(l.GetAt(i).c_name()) + L",";
    return all;
  };
  QevmsgField root(L"R");
  QevmsgDesc& d = root.r_Desc();
  d.PushBack(L"B");
  d.PushBack(L"D");
  EXPECT_STREQ(d.InsertAt(0, L"A", QevmsgData(std::int32_t(1))).c_name(), L"A");
  // The list is A,B,D by now, so index 2 puts C before D. Index 99 is past the end of the four
  // entries and therefore appends.
  d.InsertAt(2, L"C");
  d.InsertAt(99, L"E");
  EXPECT_EQ(names(d), L"A,B,C,D,E,");
  EXPECT_EQ(d.SelectItem(L"A").c_int(), 1);

  // a copy of a node of the same list, with its subtree, lands before the index
  QevmsgField b(d.SelectItem(L"B"));
  b.DeclareItem(L"Child", QevmsgData(std::int32_t(7)));
  // The source is itself an entry of the list being changed: b sits at index 1 and moves to 2 when
  // its copy goes in at 0. The handle stays on the original, as the differing positions show.
  QevmsgField copy = d.InsertAt(0, b);
  EXPECT_EQ(names(d), L"B,A,B,C,D,E,");
  EXPECT_EQ(copy.SelectItem(L"Child").c_int(), 7);
  EXPECT_NE(copy.GetZypos(), b.GetZypos());
  EXPECT_TRUE(copy.GetParent().IsSame(root));

  // attributes too
  root.r_Attr().PushBack(L"Z");
  root.r_Attr().InsertAt(0, L"Y");
  EXPECT_EQ(names(root.r_Attr()), L"Y,Z,");

  // A default list has no owner node, so there is nothing to insert into. The next case has a
  // valid list but a void source. Both must fail with an event, and the count of 6 below shows
  // that the second added nothing.
  QevmsgDesc none;
  EXPECT_TRUE(none.InsertAt(0, L"X").IsVoid());
  EXPECT_TRUE(TakeEvent());
  EXPECT_TRUE(d.InsertAt(0, QevmsgObject()).IsVoid());
  EXPECT_TRUE(TakeEvent());
  EXPECT_EQ(d.GetCount(), 6u);
}

TEST(HalvexTree, InsertAtInASectionOfAStoreSurvivesSaveAndReopen) {
  // The process id in the name keeps test processes running at the same time off each other's
  // file.
  const std::wstring path = (std::filesystem::temp_directory_path() /
                             ("halvex-insert-" + std::to_string(::getpid()) + ".hvx")).wstring();
  {
    ZypmsgMgr* s = ZypmsgMgr::Factory(path.c_str(), 2, 2048, 0);
    ASSERT_NE(s, nullptr);
    QevmsgField set = s->DeclareItem(L"Set");
    // Bit 4 puts the descendants of Set into a section of their own in the store file, read only
    // when needed. This is what makes the insert after reopening a separate case.
    set.r_Desc().SetPermissions(4, 0);
    set.r_Desc().PushBack(L"Y2021");
    ASSERT_NE(s->Save(), 0);
    delete s;
  }
  {
    ZypmsgMgr* s = ZypmsgMgr::Factory(path.c_str(), 0);
    ASSERT_NE(s, nullptr);
    QevmsgField set = s->SelectItem(L"Set");
    // The insert is the first use of the section after reopening. It has to bring in the stored
    // Y2021 before placing the new entry, or the save would lose it or get the order wrong.
    set.r_Desc().InsertAt(0, L"Y2020");
    ASSERT_NE(s->Save(), 0);
    delete s;
  }
  // A third opening reads the result from the file and not from the tree that was edited in
  // memory.
  ZypmsgMgr* s = ZypmsgMgr::Factory(path.c_str(), 0);
  ASSERT_NE(s, nullptr);
  QevmsgField set = s->SelectItem(L"Set");
  ASSERT_EQ(set.r_Desc().GetCount(), 2u);
  EXPECT_STREQ(set.r_Desc().GetAt(0).c_name(), L"Y2020");
  EXPECT_STREQ(set.r_Desc().GetAt(1).c_name(), L"Y2021");
  delete s;
  std::filesystem::remove(path);
}

TEST(HalvexTree, CursorAndWalker) {
  QevmsgField root(L"R");
  QevmsgField a = root.DeclareItem(L"A");
  a.DeclareItem(L"A1");
  a.DeclareItem(L"A2").DeclareItem(L"A2x");
  root.DeclareItem(L"B");
  root.r_Desc().PushBackList();
  QevmsgCurs cur(root);
  std::vector<std::wstring> seen;
  // The cursor stays on one level, so A1, A2 and A2x do not appear. The list node has no name and
  // gets a placeholder, and Goto(3) returning false ends the loop.
  for (std::uint32_t i = 0; cur.Goto(i); ++i) seen.push_back(cur.IsItem() ? cur.c_name() : L"<list>");
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"A", L"B", L"<list>"}));
  EXPECT_FALSE(cur.Goto(3));

  const struct {
    bool descendIntoA2;
    std::vector<std::wstring> order;
  } cases[] = {{true, {L"R", L"A", L"A1", L"A2", L"A2x", L"B", L""}}, {false, {L"R", L"A", L"A1", L"A2", L"B", L""}}};
  for (const auto& c : cases) {
    ZypmsgRecurs walk(root, true);
    std::vector<std::wstring> order;
    bool descend = true;
    // The flag passed to Next concerns the node visited last, so it is worked out after each visit
    // for the following step. False on A2 skips A2x and goes on to B. The empty name at the end of
    // both orders is the anonymous list node.
    while (walk.Next(descend)) {
      order.push_back(walk.c_name());
      descend = c.descendIntoA2 || std::wstring(walk.c_name()) != L"A2";
    }
    EXPECT_EQ(order, c.order);
  }
  // removing the current node while walking does not skip its next sibling
  ZypmsgRecurs walk(root, false);
  std::vector<std::wstring> order;
  while (walk.Next(false)) {
    order.push_back(walk.c_name());
    // Drop leaves the walker's own handle void and moves B into A's former index. Next must still
    // give B, so it may neither rely on the removed node nor simply add one to the index.
    if (order.back() == L"A") walk.Drop();
  }
  EXPECT_EQ(order, (std::vector<std::wstring>{L"A", L"B", L""}));
}

TEST(HalvexTree, StackPushPopAndCopy) {
  QevmsgField f(L"Src", QevmsgData(L"Hub.Con1"));
  EXPECT_FALSE(f.IsStacked());
  f.r_Stck().Push(QevmsgData(L"a"));
  f.r_Stck().Push(QevmsgData(L"b"));
  EXPECT_TRUE(f.IsStacked());
  EXPECT_STREQ(f.r_Stck().Top().c_wstr(), L"b");
  // The clone is taken while the stack holds two entries and has its own copies, so the Pop on f
  // that follows leaves g at 2.
  QevmsgField g = f.Clone();
  EXPECT_TRUE(f.r_Stck().Pop());
  EXPECT_STREQ(f.r_Stck().Top().c_wstr(), L"a");
  EXPECT_EQ(g.r_Stck().GetCount(), 2u);
  QevmsgField h(L"H");
  h.r_Stck().CopyFrom(g.r_Stck());
  // Index 0 is the bottom of the stack, so the copied stack keeps its order: a, pushed first,
  // comes first.
  EXPECT_STREQ(h.r_Stck().GetAt(0).c_wstr(), L"a");
  h.r_Stck().Clear();
  EXPECT_FALSE(h.IsStacked());
}

TEST(HalvexTree, DeleteFromParentsClimbsWithoutTouchingTheLevelsItPasses) {
  QevmsgField root(L"Root");
  QevmsgField mid(root.DeclareItem(L"Mid", QevmsgData(std::int32_t(2))));
  mid.r_Attr().DeclareItem(L"Old", QevmsgData(std::int32_t(7)));
  mid.DeclareItem(L"Keep", QevmsgData(std::int32_t(3)));
  root.DeclareItem(L"Old", QevmsgData(std::int32_t(1)));
  QevmsgField leaf(mid.DeclareItem(L"Leaf", QevmsgData(std::int32_t(4))));
  leaf.DeclareItem(L"Old", QevmsgData(std::int32_t(9)));

  // The climb starts at leaf's parent. It removes the attribute Old from mid and the descendant
  // Old from root, which makes 2; the item under leaf is neither counted nor touched.
  EXPECT_EQ(QevmsgRefactor_DeleteFromParents(leaf, L"Old"), 2);
  // The leaf's own item stays; each ancestor loses its own and keeps the rest.
  EXPECT_TRUE(leaf.r_Desc().Exists(L"Old"));
  EXPECT_FALSE(mid.r_Attr().Exists(L"Old"));
  EXPECT_FALSE(root.r_Desc().Exists(L"Old"));
  EXPECT_EQ(mid.c_int(), 2);
  EXPECT_EQ(mid.SelectItem(L"Keep").c_int(), 3);
  // Root keeps only Mid, and Mid keeps Keep and Leaf.
  EXPECT_EQ(root.r_Desc().GetCount(), 1u);
  EXPECT_EQ(mid.r_Desc().GetCount(), 2u);
}

TEST(HalvexTree, UpgradeStepsDoNothingWhenAbsent) {
  QevmsgField n(L"N");
  n.DeclareItem(L"Old", QevmsgData(std::int32_t(1)));
  n.r_Attr().DeclareItem(L"Description", QevmsgData(L"d"));
  // The clone is the reference for the text comparison below. ToText includes attributes by
  // default, so a step that changed only the attribute list would show up too.
  QevmsgField before = n.Clone();
  EXPECT_EQ(QevmsgRefactor_Rename(n, L"Missing", L"X"), 0);
  EXPECT_EQ(QevmsgRefactor_Delete(n, L"Missing"), 0);
  EXPECT_EQ(QevmsgRefactor_Move(n, L"Missing"), 0);
  EXPECT_EQ(Zypmsg_UpgradeMove(n, L"Missing"), 0);
  EXPECT_EQ(QevmsgRefactor_DataType(n, L"Missing", QevmsgData(1.0)), 0);
  EXPECT_EQ(QevmsgRefactor_CastDataType(n, L"Missing", hvx::kDouble), 0);
  EXPECT_EQ(QevmsgRefactor_DeleteFromParents(n, L"Missing"), 0);
  EXPECT_EQ(n.ToText(), before.ToText());

  // From here the steps do find their items, and each builds on the one before: Old becomes New,
  // and New then changes type.
  EXPECT_EQ(QevmsgRefactor_Rename(n, L"old", L"New"), 1);
  EXPECT_EQ(n.SelectItem(L"New").c_int(), 1);
  // The argument supplies the type, and its value is only a fallback for what is not a number. The
  // stored integer 1 therefore becomes 1.0 and not 0.0.
  EXPECT_EQ(QevmsgRefactor_DataType(n, L"New", QevmsgData(0.0)), 1);
  EXPECT_EQ(n.SelectItem(L"New").c_type(), hvx::kDouble);
  EXPECT_DOUBLE_EQ(n.SelectItem(L"New").c_double(), 1.0);
  EXPECT_EQ(QevmsgRefactor_Move(n, L"Description"), 1);
  EXPECT_FALSE(n.r_Attr().Exists(L"Description"));
  EXPECT_STREQ(n.SelectItem(L"Description").c_wstr(), L"d");
  // This is the reverse of the QevmsgRefactor_Move above: the descendant goes back to being an
  // attribute and keeps its text.
  EXPECT_EQ(Zypmsg_UpgradeMove(n, L"Description"), 1);
  EXPECT_STREQ(n.r_Attr().SelectItem(L"Description").c_wstr(), L"d");
  EXPECT_FALSE(n.Exists(L"Description"));
}

TEST(HalvexTree, HelpersOnTrees) {
  QevmsgField root(L"Root");
  QevmsgField set = root.DeclareItem(L"Folder").DeclareItem(L"Set");
  root.SelectItem(L"Folder").r_Attr().DeclareItem(L"$Folder");
  set.r_Attr().DeclareItem(L"$OHLCvs");
  for (const wchar_t* n : {L"CopyrightStamp@Check", L"CopyrightStamp@check2", L"Keep"}) set.DeclareItem(n);
  EXPECT_EQ(Qevmsg_GetPath(set), L".Root.Folder.Set");
  EXPECT_EQ(Qevmsg_GetRootname(set), L"Root");
  // Set itself does not carry the marker, so the search climbs one level to Folder. The next check
  // goes the other way, down from the root.
  EXPECT_STREQ(Qevmsg_FindParentWithAttr(set, L"$folder").c_name(), L"Folder");
  EXPECT_STREQ(Qevmsg_FindChildWithAttr(root, L"$OHLCvs").c_name(), L"Set");
  EXPECT_TRUE(Qevmsg_FindChildWithAttr(set, L"$Nothing").IsVoid());
  // The wildcard ignores case, so both stamp items match although their spelling differs, and Keep
  // remains.
  EXPECT_EQ(ZypmsgDesc_WCDelete(set.r_Desc(), L"copyrightstamp@*"), 2);
  EXPECT_EQ(set.r_Desc().GetCount(), 1u);
  root.SelectItem(L"Folder").DeclareItem(L"Marked").r_Attr().DeclareItem(L"$Charts");
  root.SelectItem(L"Folder").SelectItem(L"Marked").r_Attr().DeclareItem(L"$EAscan");
  // A named handle is needed because the helper takes a non-const reference, which a returned
  // temporary cannot bind to.
  QevmsgField folder = root.SelectItem(L"Folder");
  // Only Marked carries both markers, so the count is 1. Set has neither of them and stays.
  EXPECT_EQ(QevmsgRefactor_DeleteWithQualAttributes(folder, L"$Charts", L"$EAscan"), 1);

  // A blank inside a name and letters beyond ASCII are allowed. The dot is refused, and it is also
  // what separates the levels in Qevmsg_GetPath.
  const struct {
    const wchar_t* name;
    bool ok;
  } names[] = {{L"Data set 1", true}, {L"", false}, {L"a.b", false}, {L" lead", false}, {L"tab\there", false},
               {L"x/y", false}, {L"Ä-ok", true}};
  for (const auto& c : names) EXPECT_EQ(Qevmsg_IsValidItemname(c.name), c.ok) << c.name;

  QevmsgField item(L"Tool");
  item.DeclareItem(L"Pen", QevmsgData(std::int32_t(1)));
  item.DeclareItem(L"Text", QevmsgData(L"a"));
  QevmsgField backup = item.Clone();
  item.SelectItem(L"Pen").SetData(QevmsgData(std::int32_t(5)));
  item.SelectItem(L"Text").SetData(QevmsgData(L"b"));
  item.DeclareItem(L"Added");
  // Pen and Text have counterparts in the backup and are restored, which makes 2. Added has none,
  // so it is not counted.
  EXPECT_EQ(ZypmsgField_AND(item, backup), 2);
  EXPECT_EQ(item.SelectItem(L"Pen").c_int(), 1);
  EXPECT_STREQ(item.SelectItem(L"Text").c_wstr(), L"a");

  QevmsgAttr dst = QevmsgField(L"D").r_Attr();
  QevmsgField s(L"S");
  s.r_Attr().DeclareItem(L"K", QevmsgData(std::int32_t(2)));
  QevmsgField d(L"D2");
  d.r_Attr().DeclareItem(L"k", QevmsgData(std::int32_t(1)));
  d.r_Attr().DeclareItem(L"Other", QevmsgData(std::int32_t(3)));
  // K and k count as the same attribute, so the source's 2 replaces the 1 and no third entry
  // appears. Other is not in the source and stays.
  ZypmsgAttr_AbsoluteMerge(d.r_Attr(), s.r_Attr());
  EXPECT_EQ(d.r_Attr().SelectItem(L"K").c_int(), 2);
  EXPECT_EQ(d.r_Attr().GetCount(), 2u);

  GUID g{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The first three fields print as whole numbers, and the eight bytes print in order, split into
  // two and six.
  EXPECT_EQ(GuidToString(g), L"{01234567-89AB-CDEF-0102-030405060708}");
}

TEST(HalvexValue, TypedReadsAndConversions) {
  EXPECT_EQ(QevmsgData(std::int32_t(-5)).c_int(), -5);
  EXPECT_EQ(QevmsgData(std::uint32_t(0xFFFFFFFFu)).c_uint(), 0xFFFFFFFFu);
  EXPECT_DOUBLE_EQ(QevmsgData(std::int32_t(3)).c_double(), 3.0);
  EXPECT_EQ(QevmsgData(2.9).c_int(), 2);
  EXPECT_EQ(QevmsgData(L"123").c_int(), 123);
  // Conversion between numbers and text goes one way: text is parsed by c_int, but a number read
  // as text gives an empty string.
  EXPECT_STREQ(QevmsgData(std::int32_t(7)).c_wstr(), L"");
  EXPECT_EQ(QevmsgData(L"abc").c_wcscmp(L"abc"), 0);
  EXPECT_NE(QevmsgData(L"abc").c_wcscmp(L"ABC"), 0);
  // The size is in bytes and includes the terminator: three characters plus one.
  EXPECT_EQ(QevmsgData(L"abc").c_size(), 4 * sizeof(wchar_t));
  EXPECT_TRUE(QevmsgData().IsNull());
  std::uint8_t bytes[300];
  for (int i = 0; i < 300; ++i) bytes[i] = std::uint8_t(i);
  // Byte values change type with their length: 255 bytes still give type 32, and 256 give type 34.
  EXPECT_EQ(QevmsgData::Bytes(bytes, 255).c_type(), 32);
  EXPECT_EQ(QevmsgData::Bytes(bytes, 256).c_type(), 34);
  QevmsgData d = QevmsgData::Bytes(bytes, 20);
  // Recreate keeps the bytes that fit. Growing from 20 to 28 leaves byte 19 as it was and fills
  // the new ones with zero, and shrinking to 4 keeps bytes 0 to 3.
  d.Recreate(hvx::kRecord, 28);
  EXPECT_EQ(d.c_size(), 28u);
  EXPECT_EQ(static_cast<const std::uint8_t*>(d.c_vBlob())[19], 19);
  EXPECT_EQ(static_cast<const std::uint8_t*>(d.c_vBlob())[27], 0);
  d.Recreate(hvx::kRecord, 4);
  EXPECT_EQ(static_cast<const std::uint8_t*>(d.c_vBlob())[3], 3);
  // Unlike Recreate, this replaces the content and sets the size to the given count, so the 4-byte
  // record grows to 50 bytes starting with 100.
  d.c_memcpy(bytes + 100, 50);
  EXPECT_EQ(d.c_size(), 50u);
  EXPECT_EQ(static_cast<const std::uint8_t*>(d.c_vBlob())[0], 100);
  QevmsgData t(L"x", hvx::kText);
  // Only the 11 characters are passed, without a terminator, yet the value must read back as a
  // terminated string.
  t.c_memcpy(L"longer text", 11 * sizeof(wchar_t));
  EXPECT_STREQ(t.c_wstr(), L"longer text");
  QevmsgData& same = d;
  d = same;  // self-assignment keeps the bytes
  EXPECT_EQ(d.c_size(), 50u);
}

TEST(HalvexHolders, BoundReadsAndWritesGoToTheItem) {
  struct Rec {
    std::int32_t a;
    double b;
  };
  QevmsgField n(L"N");
  Zypdouble dbl;
  dbl.Bind(n.DeclareItem(L"D", Zypdouble(1.5)));
  EXPECT_DOUBLE_EQ(dbl, 1.5);
  n.SelectItem(L"D").SetData(QevmsgData(std::int32_t(4)));  // older type: reads convert
  EXPECT_DOUBLE_EQ(dbl, 4.0);
  // Reading through the holder left the integer type alone, but writing stores the holder's own
  // type, so the item is a double again.
  dbl = 2.25;
  EXPECT_EQ(n.SelectItem(L"D").c_type(), hvx::kDouble);

  Zypc_str<26> s;
  s.Bind(n.DeclareItem(L"S", Zypc_str<26>(L"def")));
  EXPECT_EQ(s.Get(), L"def");
  s = L"new";
  EXPECT_STREQ(n.SelectItem(L"S").c_wstr(), L"new");
  EXPECT_EQ(n.SelectItem(L"S").c_type(), 26);

  Zypc_vBlob<Rec> blob(Rec{1, 2.0});
  n.DeclareItem(L"R", QevmsgData::Bytes("\x05\x00\x00\x00", 4));  // an older, shorter record
  blob.Bind(n.SelectItem(L"R"));
  // Once bound, the holder reads the item and not its initial {1, 2.0}. The four stored bytes give
  // a = 5 in little-endian order, and b, which lies beyond them, reads as zero.
  EXPECT_EQ(blob.Get().a, 5);
  EXPECT_EQ(blob.Get().b, 0.0);
  blob->b = 9.5;  // widens the stored record in place
  EXPECT_EQ(n.SelectItem(L"R").c_data().c_size(), sizeof(Rec));
  EXPECT_EQ(Zypc_vBlob<Rec>(blob.Get()).Get().b, 9.5);

  ZYPBOOL flag;
  QevmsgField f = n.DeclareItem(L"F", QevmsgData::Bool(true));
  flag.Bind(f);
  EXPECT_TRUE(flag.Get());
  f.Drop();  // the holder falls back to its own copy
  EXPECT_FALSE(flag.IsBound());
}

// The binding all holders share: a copy takes the value and not the binding, assigning a holder
// to a bound one writes through to its item, and Unbind keeps the value last read.
template <typename H, typename V>
void CheckSharedBinding(const char* what, V first, V second, V third) {
  QevmsgField n(L"N");
  H bound;
  ASSERT_TRUE(bound.Bind(n.DeclareItem(L"V", H(first)))) << what;
  EXPECT_TRUE(bound.BindGridItem(n.SelectItem(L"V"))) << what;
  H copy(bound);
  EXPECT_FALSE(copy.IsBound()) << what;
  EXPECT_TRUE(copy.Get() == first) << what;
  copy = H(second);  // the copy is its own: the item keeps the first value
  EXPECT_TRUE(bound.Get() == first) << what;
  bound = copy;  // assignment to a bound holder goes to the item
  // The value is read through a fresh copy of the bound holder, so copying must fetch the item's
  // current value.
  EXPECT_TRUE(H(bound).Get() == second) << what;
  EXPECT_TRUE(bound.Item().IsField()) << what;
  // A second holder on the same item shows what the item really contains, apart from anything the
  // first holder may keep itself. It also proves below that the write after Unbind did not reach
  // the item.
  H reread;
  reread.Bind(n.SelectItem(L"V"));
  EXPECT_TRUE(reread.Get() == second) << what;
  bound.Unbind();
  EXPECT_FALSE(bound.IsBound()) << what;
  EXPECT_TRUE(bound.Get() == second) << what;
  bound = H(third);  // unbound: the item is left alone
  EXPECT_TRUE(reread.Get() == second) << what;
  EXPECT_TRUE(bound.Get() == third) << what;
}

TEST(HalvexHolders, CopiesTakeTheValueAndAssignmentWritesThrough) {
  struct Rec {
    std::int32_t a;
    std::int32_t b;
    // CheckSharedBinding compares records with ==, which a plain struct does not have by itself.
    bool operator==(const Rec& o) const { return a == o.a && b == o.b; }
  };
  CheckSharedBinding<Zypint32>("int32", 1, 2, 3);
  CheckSharedBinding<Zypdouble>("double", 1.5, -2.25, 8.0);
  // The value type is named because the three arguments have different integer types and deduction
  // would conflict. 1LL << 40 needs more than 32 bits: cut to 32, it would read as 0.
  CheckSharedBinding<Zypint64, std::int64_t>("int64", 1LL << 40, -7, 0);
  CheckSharedBinding<Zypc_str<26>, std::wstring>("text", L"one", L"two", L"three");
  CheckSharedBinding<Zypc_vBlob<Rec>>("record", Rec{1, 2}, Rec{3, 4}, Rec{5, 6});
  Zypc_vBlob<Rec> zero;
  EXPECT_TRUE(zero.Get() == (Rec{0, 0}));
  EXPECT_EQ(zero.StoredSize(), sizeof(Rec));
}

}  // namespace

// Access and permission bits and time stamps are kept apart from the node until one is set: they
// follow clones, content copies and images, and a node set back to zero writes the image of one
// never set.
TEST(HalvexTree, SideFieldsFollowCopiesAndImages) {
  auto imageOf = [](QevmsgBSTR& r) {
    // The image must be prepared before it is fetched, and the call gives its length. The length
    // is passed on because the image may contain zero bytes, and the string keeps its own copy.
    std::uint32_t n = r.PrepareZypiomage();
    return std::string(reinterpret_cast<const char*>(r.Zypiomage()), n);
  };
  // The baseline record has the same item and leaf as rec below but never sets a side field. Its
  // image is what rec must return to at the end.
  QevmsgBSTR plain;
  plain.InitItem(1).DeclareItem(L"Leaf", QevmsgData(7));
  const std::string unset = imageOf(plain);

  QevmsgBSTR rec;
  QevmsgField leaf = rec.InitItem(1).DeclareItem(L"Leaf", QevmsgData(7));
  EXPECT_EQ(leaf.SetAccess(0x11, 0), 0u);
  leaf.r_Desc().SetPermissions(0x44, 0);
  Qevmsg_SetTStamp(leaf, 45123.25, 0);
  QevmsgField clone = leaf.Clone();
  QevmsgField assigned(L"Other");
  assigned = leaf;
  for (const QevmsgField* f : {&leaf, &clone, &assigned}) {
    EXPECT_EQ(f->GetAccess(), 0x11u);
    EXPECT_EQ(f->r_Desc().GetPermissions(), 0x44u);
  }
  EXPECT_EQ(Qevmsg_GetTStamp(clone), 45123.25);
  // The image string is a temporary that ends with this statement, so the new record must not
  // depend on it in the reads that follow.
  QevmsgBSTR back(static_cast<const void*>(imageOf(rec).data()));
  QevmsgField b = back.r_item(1).SelectItem(L"Leaf");
  EXPECT_EQ(b.GetAccess(), 0x11u);
  EXPECT_EQ(b.r_Desc().GetPermissions(), 0x44u);
  EXPECT_EQ(Qevmsg_GetTStamp(b), 0.0) << "time stamps travel in store files only";

  // Nothing is set and all bits are cleared. The return value is the former 0x11, not the new
  // zero.
  EXPECT_EQ(leaf.SetAccess(0, 0xFFFFFFFFu), 0x11u);
  leaf.r_Desc().SetPermissions(0, 0xFFFFFFFFu);
  // The time stamp on leaf was not reset, yet the images are equal, because images do not carry
  // time stamps.
  EXPECT_EQ(imageOf(rec), unset);
}
