/*
 * Drives ZypeerTarget trees through child registration, item dispatch, posting and the answers
 * given when nobody takes an item. Small target classes declare tables whose handlers append a
 * word to g_calls and return a result, so a test can check who was asked, in what order, and what
 * came back. An item enters through a call on the parent target, passes to the children and the
 * parent's own tables, and the trace is then compared with the expected words. The fixture empties
 * g_calls before a test and resets the hooks and the pending event after it; tests that loop over
 * cases clear g_calls themselves on each turn.
 */
#include "peer/core/zypeertarget.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "peer/testing/peertest.h"

namespace {

// One list for the whole file, because the tests check the order of calls across different
// objects. With a list per target, the order between parent and children would be lost.
std::vector<std::wstring> g_calls;

using ReportLog = peertest::TextLog;

// Runs f and gives the thrown event (the caller owns it), or null.
Zypevent* Thrown(const std::function<void()>& f) {
  // Only a thrown Zypevent pointer is turned into a result. Anything else that is thrown passes on
  // to the test framework and fails the test there.
  try {
    f();
  } catch (Zypevent* e) {
    return e;
  }
  return nullptr;
}

// A target whose "Ping" handler logs its id and answers a chosen result.
class Node : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Node, ZypeerTarget)
 public:
  // The id serves twice: it is the word On_Ping logs, and the target name that the child list test
  // reads back.
  explicit Node(const wchar_t* id, int result = 0) : m_id(id), m_result(result) { SetTargetName(id); }
  int On_Ping(ZypeerMsg*) {
    g_calls.push_back(m_id);
    return m_result;
  }
  std::wstring m_id;
  // What On_Ping answers: 0 declines the message, and 7, 8 and 9 come back from dispatch
  // unchanged. Another non-zero value such as 5 comes back as 1.
  int m_result;
};
BEGIN_ZYPEER_MSGMAP(Node)
  ZYP_ON_MSG(L"Ping", On_Ping)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Node) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Node) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Node) END_ZYPEER_CONMAP()

// The same, with the continue flag on its entry.
class ContNode : public Node {
  DECLARE_ZYPEER_MAPS(ContNode, Node)
 public:
  using Node::Node;
};
// The Ping entry is repeated with the continue flag, so children of positive order are still asked
// after P has returned 1. Node's own table also lists Ping, yet the expected trace holds P only
// once.
BEGIN_ZYPEER_MSGMAP(ContNode)
  ZYP_ON_MSG_CONTINUE(L"Ping", On_Ping)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(ContNode) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(ContNode) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(ContNode) END_ZYPEER_CONMAP()

// Declines in two entries of its own table, so the base class's entry takes the message.
class Decliner : public Node {
  DECLARE_ZYPEER_MAPS(Decliner, Node)
 public:
  // The result 1 makes Node's own Ping entry take the message once both entries of this class have
  // declined it.
  Decliner() : Node(L"base", 1) {}
  int On_First(ZypeerMsg*) { return g_calls.push_back(L"first"), 0; }
  int On_Second(ZypeerMsg*) { return g_calls.push_back(L"second"), 0; }
  int On_Normal(ZypeerMsg*) { return g_calls.push_back(L"normal"), 1; }
  int On_Reflected(ZypeerMsg*) { return g_calls.push_back(L"reflected"), 1; }
};
// Ping matches the first two patterns, so both decline in turn before Node's table is tried. The
// two Echo entries share a name and are told apart only by the message's reflected state.
BEGIN_ZYPEER_MSGMAP(Decliner)
  ZYP_ON_MSG(L"Ping", On_First)
  ZYP_ON_MSG(L"P*", On_Second)
  ZYP_ON_MSG(L"Echo", On_Normal)
  ZYP_ON_MSG_REFLECTED(L"Echo", On_Reflected)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Decliner) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Decliner) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Decliner) END_ZYPEER_CONMAP()

// Laid out like a hub's table: a group header whose nested search runs on past its own entries.
class HubLike : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(HubLike, ZypeerTarget)
 public:
  int On_BCast(ZypeerMsg*) { return g_calls.push_back(L"bcast"), 1; }
  int On_BCastCatch(ZypeerMsg*) { return g_calls.push_back(L"bcast-catch"), 1; }
  // Logs the name of the message it is handed. For a wrapped ZypmsgError that is the outer
  // ZypmsgException, which shows that the nested search matches by the inner name but passes on
  // the reply itself.
  int On_Error(ZypeerMsg* m) { return g_calls.push_back(std::wstring(L"error:") + m->c_name()), 1; }
  // Logs first, then leaves the work to the base handler, whose checks and report of the carried
  // event are part of what is tested.
  int On_MsgCatch(ZypeerMsg* m) override { return g_calls.push_back(L"catch"), ZypeerTarget::On_MsgCatch(m); }
  int On_MsgCatchCatch(ZypeerMsg*) override { return g_calls.push_back(L"catchcatch"), 1; }
};
// The order of the entries matters. A reply wrapping ZypmsgBCast must reach the catch entry below
// the header, not the plain entry above it, and ZypmsgError must stay after the group to show that
// the nested search runs on.
BEGIN_ZYPEER_MSGMAP(HubLike)
  ZYP_ON_MSG(L"ZypmsgBCast", On_BCast)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 1)
    ZYP_ON_MSG_CATCH(L"ZypmsgBCast", On_BCastCatch)
  ZYP_ON_MSG(L"ZypmsgError", On_Error)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(HubLike) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(HubLike) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(HubLike) END_ZYPEER_CONMAP()

// Names alike in length, first, middle and last letters, and a handler that renames what it
// declines: dispatch must answer each message by its own name, whatever came before it.
class Alike : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Alike, ZypeerTarget)
 public:
  int On_Ping(ZypeerMsg*) { return g_calls.push_back(L"ping"), 1; }
  int On_Pung(ZypeerMsg*) { return g_calls.push_back(L"pung"), 1; }
  int On_Any(ZypeerMsg* m) { return g_calls.push_back(std::wstring(L"any:") + m->c_name()), 1; }
  // Renames a message that carries data, declines the rest as they are.
  int On_Rename(ZypeerMsg* m) {
    // The data size picks the path: one byte means rename, none means a plain decline. The two
    // cases log different words, so the trace shows which one ran.
    if (m->DataSize() == 0) return g_calls.push_back(L"decline"), 0;
    g_calls.push_back(L"rename");
    // The new name must count for the entries still to come. A Stale message with data is logged
    // as rename, then taken by the Fresh entry further down, and On_Stale is not called.
    m->SetName(L"Fresh");
    return 0;
  }
  int On_Fresh(ZypeerMsg*) { return g_calls.push_back(L"fresh"), 1; }
  int On_Stale(ZypeerMsg*) { return g_calls.push_back(L"stale"), 1; }
};
// The entry for Fresh has to stand below the one for On_Rename, because the search moves forward
// only. The pattern P*g comes last, so Ping and Pung go to their exact entries and Pxng falls
// through to On_Any.
BEGIN_ZYPEER_MSGMAP(Alike)
  ZYP_ON_MSG(L"Ping", On_Ping)
  ZYP_ON_MSG(L"Pung", On_Pung)
  ZYP_ON_MSG(L"Stale", On_Rename)
  ZYP_ON_MSG(L"Fresh", On_Fresh)
  ZYP_ON_MSG(L"Stale", On_Stale)
  ZYP_ON_MSG(L"P*g", On_Any)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Alike) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Alike) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Alike) END_ZYPEER_CONMAP()

// Stands in for the hub at the top of a tree: keeps what is posted to it.
class TopTarget : public Node {
 public:
  // Declares no tables of its own and so uses Node's. With the result 0 it declines Ping as well.
  TopTarget() : Node(L"top", 0) {}
  // Takes ownership of the message. The null result tells the poster that it was accepted; a
  // returned pointer would mean that the caller still owns it.
  ZypeerMsg* PostZypeerMsg(ZypeerMsg* m) override {
    posted.emplace_back(m);
    return nullptr;
  }
  std::vector<std::unique_ptr<ZypeerMsg>> posted;
};

// Sink and system tables.
class Coded : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Coded, ZypeerTarget)
 public:
  // Shared by On_Snc and On_Sys, so that a test can turn one object from handling to declining
  // without another class.
  int m_result = 1;
  int On_Snc(std::uint64_t w, std::int64_t l) {
    g_calls.push_back(L"snc:" + std::to_wstring(w) + L"," + std::to_wstring(l));
    return m_result;
  }
  int On_Skipped(std::uint64_t, std::int64_t) { return g_calls.push_back(L"skipped"), 1; }
  // The field comes from the hook set with ZypeerTarget_SetItemField, which turns the raw item
  // pointer into a QevmsgField. A null field is logged as a word instead of being read.
  int On_Field(QevmsgField* f, std::uint64_t, std::int64_t) {
    return g_calls.push_back(std::wstring(L"field:") + (f ? f->c_name() : L"null")), 1;
  }
  // The 9 must reach the caller unchanged and end the search, so On_After, which has the same code
  // 0x12, is not run.
  int On_Nine(std::uint64_t, std::int64_t) { return g_calls.push_back(L"nine"), 9; }
  int On_After(std::uint64_t, std::int64_t) { return g_calls.push_back(L"after"), 1; }
  int On_Sys(std::uint64_t w, std::int64_t) { return g_calls.push_back(L"sys:" + std::to_wstring(w)), m_result; }
};
// The first sink row is written out by hand to pair code 0x10 with SigGroup. It matches by code
// and stands before On_Snc, so it would run first if the search did not pass over it. Code 0x11
// has no handler and still answers 1.
BEGIN_ZYPEER_MSGMAP(Coded) END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Coded)
  {0x10, 0, zyp::kKindSnc, 0, zyp::SigGroup, ZypPmfCast<ZYP_PMSG>(static_cast<ZYP_PMSG_PARAMS>(&Coded::On_Skipped)), 0, 1},
  ZYP_ON_SNC(0x10, On_Snc)
  ZYP_ON_SNC_HANDLED(0x11)
  ZYP_ON_SNC_FIELD(0xBF1, On_Field)
  ZYP_ON_SNC(0x12, On_Nine)
  ZYP_ON_SNC(0x12, On_After)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Coded)
  ZYP_ON_SYS(0x400, On_Sys)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Coded) END_ZYPEER_CONMAP()

// Connections: a fake object read through the access hooks.
struct FakeCon {
  FakeCon(const wchar_t* a, int m) : address(a), mode(m) {}
  std::wstring address;
  int mode;
  // Count of leading data bytes hidden from the login handler. With the nine bytes of TOKENdata, 5
  // leaves "data", and 9 leaves nothing, so the handler gets a null pointer.
  std::uint32_t strip = 0;
  // Gets the first message text of each event passed to the drop hook.
  std::vector<std::wstring> dropped;
};
// The cast is sound only for pointers made by AsCon: the object really is a FakeCon, and nothing
// here reads it as a ZypeerCon.
FakeCon* Fake(ZypeerCon* c) { return reinterpret_cast<FakeCon*>(c); }
ZypeerCon* AsCon(FakeCon& f) { return reinterpret_cast<ZypeerCon*>(&f); }
// The hooks are filled in by position: address, mode, strip count, drop. The address hook returns
// a pointer into the FakeCon's own string, so it holds only while that object lives and its
// address is unchanged.
const ZypeerConAccess kFakeAccess = {
    [](const ZypeerCon* c) { return reinterpret_cast<const FakeCon*>(c)->address.c_str(); },
    [](const ZypeerCon* c) { return reinterpret_cast<const FakeCon*>(c)->mode; },
    [](const ZypeerCon* c) { return reinterpret_cast<const FakeCon*>(c)->strip; },
    [](ZypeerCon* c, Zypevent* e) {
      // The text is stored before Cancel, and the event is not touched after that call.
      Fake(c)->dropped.push_back(e->GetMessage(0));
      e->Cancel(false);
    },
};

class Conned : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Conned, ZypeerTarget)
 public:
  int On_ServiceConnect(ZypeerCon*, unsigned int, unsigned short t) { return g_calls.push_back(L"service"), 1; }
  int On_Connect(ZypeerCon*, unsigned int, unsigned short) { return g_calls.push_back(L"connect"), 1; }
  int On_Login(ZypeerCon*, const wchar_t* src, const void* data, unsigned int size) {
    // The bytes are widened one by one into the logged text. The size is used only when data is
    // not null, as a fully stripped message arrives without a pointer.
    g_calls.push_back(std::wstring(L"login:") + src + L":" +
                      (data ? std::wstring(static_cast<const char*>(data), static_cast<const char*>(data) + size)
                            : std::wstring(L"<none>")));
    return 1;
  }
};
// Both entries for code 2 could match a client by address, since the first accepts any, but its
// service flag limits it to mode 2. The second lists two domains between bars; Side.Con42 matches
// the latter, with # covering the 42.
BEGIN_ZYPEER_MSGMAP(Conned) END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Conned) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Conned) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Conned)
  ZYP_ON_CON(2, L"*", zyp::kConFlagService, On_ServiceConnect)
  ZYP_ON_CON(2, L"|Peer.*||Side.Con#|", 0, On_Connect)
  ZYP_ON_CON_LOGIN(L"Trusted.*", 0, On_Login)
END_ZYPEER_CONMAP()

int Dispatch(ZypeerTarget& t, ZypeerMsg& m, unsigned int kind = zyp::kKindMsg) {
  // The message's own source is passed as the address to match. The last argument is null so that
  // handlers really run; with a ZYP_MSGHANDLERINFO there, the call only looks up who would.
  return t.On_ZypeerMsg(m.GetSource(), kind, 0, &m, nullptr, nullptr);
}

class TargetTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }
  // Runs even when an ASSERT ends a test early, so fake hooks and a pending event do not reach the
  // next test. The posting test, for one, makes a call that sets an event.
  void TearDown() override {
    ZypeerTarget_SetConAccess(nullptr);
    ZypeerTarget_SetItemField(nullptr);
    Zypevent::ClearZypevent();
  }
};

}  // namespace

TEST_F(TargetTest, ChildListsKeepOrderAndLinks) {
  ZypeerTarget parent;
  // Declared after parent, so these are destroyed first and unlink themselves from a parent that
  // still exists.
  Node a(L"5"), b(L"-1"), c(L"0"), d(L"3"), e(L"-4");
  parent.RegisterTarget(&a, 5);
  parent.RegisterTarget(&b, -1);
  parent.RegisterTarget(&c, 0);
  parent.RegisterTarget(&d, 3);
  parent.RegisterTarget(&e, -4);
  auto names = [](ZypeerTarget* head) {
    std::vector<std::wstring> out;
    ZypeerTarget* last = nullptr;
    for (ZypeerTarget* t = head; t; t = t->NextSibling()) {
      // Checks the backward link at each step, so a list that reads correctly forwards but was
      // relinked badly still fails.
      EXPECT_EQ(t->PrevSibling(), last);
      last = t;
      out.push_back(t->GetTargetName());
    }
    return out;
  };
  // Orders up to 0 are kept ascending and positive orders descending. Registering 5, -1, 0, 3, -4
  // therefore gives -4, -1, 0 in one list and 5, 3 in the other.
  EXPECT_EQ(names(parent.FirstChildLE0()), (std::vector<std::wstring>{L"-4", L"-1", L"0"}));
  EXPECT_EQ(names(parent.FirstChildGT0()), (std::vector<std::wstring>{L"5", L"3"}));
  EXPECT_EQ(a.IsRegistered(), &parent);

  ZypeerTarget other;
  Node n9(L"9"), n5(L"5b"), n2(L"2");
  other.RegisterTarget(&n9, 9);
  other.RegisterTarget(&n5, 5);
  other.RegisterTarget(&n2, 2);
  EXPECT_EQ(names(other.FirstChildGT0()), (std::vector<std::wstring>{L"9", L"5b", L"2"}));
  // Removes the middle child first, so that 9 and 2 have to be joined in both directions. The next
  // removals take the head and then the last one left.
  other.RemoveTarget(&n5);
  EXPECT_EQ(names(other.FirstChildGT0()), (std::vector<std::wstring>{L"9", L"2"}));
  other.RemoveTarget(&n9);
  other.RemoveTarget(&n2);
  EXPECT_EQ(other.FirstChildGT0(), nullptr);
  EXPECT_EQ(n9.IsRegistered(), nullptr);

  // A refused registration or removal must change nothing: a is still under parent, whose list is
  // read again after both attempts.
  ZypSafePtr<Zypevent> dup(Thrown([&] { other.RegisterTarget(&a, 1); }));
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->GetAdvice(0), L"Duplicate registration");
  EXPECT_EQ(dup->GetMessage(0), L"ZypeerTarget(5) is already registered with ()");
  ZypSafePtr<Zypevent> wrong(Thrown([&] { other.RemoveTarget(&a); }));
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->GetAdvice(0), L"Not registered with this object");
  EXPECT_EQ(names(parent.FirstChildGT0()), (std::vector<std::wstring>{L"5", L"3"}));

  // A target may not end up below itself.
  Node root(L"root"), mid(L"mid");
  root.RegisterTarget(&mid, 1);
  // mid already hangs below root, so taking root as its child would close a loop. The refusal must
  // also leave root without a parent.
  ZypSafePtr<Zypevent> cycle(Thrown([&] { mid.RegisterTarget(&root, 1); }));
  ASSERT_TRUE(cycle);
  EXPECT_EQ(root.IsRegistered(), nullptr);

  // Destruction unlinks both ways: from the parent, and the children survive unregistered.
  Node grand(L"grand");
  {
    Node temp(L"temp");
    // Order 4 places temp between 5 and 3, so its destructor has to join two neighbours as well as
    // release grand.
    parent.RegisterTarget(&temp, 4);
    temp.RegisterTarget(&grand, 0);
    EXPECT_TRUE(ZypeerTarget::IsValidObject(&temp));
  }
  EXPECT_EQ(grand.IsRegistered(), nullptr);
  EXPECT_EQ(names(parent.FirstChildGT0()), (std::vector<std::wstring>{L"5", L"3"}));
  EXPECT_FALSE(ZypeerTarget::IsValidObject(nullptr));
}

TEST_F(TargetTest, DispatchOrderOverChildrenAndOwnChain) {
  using V = std::vector<std::wstring>;
  struct Case {
    const char* what;
    // Results of the five nodes in the order they are asked: child -4, child 0, the parent, child
    // 7, child 3.
    int rm4, rz0, rP, rp7, rp3;
    bool parentContinue;
    bool kindContinue;
    V calls;
    // What dispatch returns. 7, 8 and 9 end the walk at once, even when both continue switches are
    // set. In the row where m4 answers 1 and z0 answers 8, the caller gets 8 and the earlier 1 is
    // dropped.
    int result;
  } cases[] = {
      {"nobody takes it", 0, 0, 0, 0, 0, false, false, {L"m4", L"z0", L"P", L"p7", L"p3"}, 0},
      {"child of order 0 takes it", 0, 1, 0, 0, 0, false, false, {L"m4", L"z0"}, 1},
      {"continue bit in the kind word", 0, 1, 0, 0, 0, false, true, {L"m4", L"z0", L"P", L"p7", L"p3"}, 1},
      {"own handler takes it", 0, 0, 1, 0, 0, false, false, {L"m4", L"z0", L"P"}, 1},
      {"own handler with continue flag", 0, 0, 1, 0, 0, true, false, {L"m4", L"z0", L"P", L"p7", L"p3"}, 1},
      {"first positive child takes it", 0, 0, 0, 1, 0, false, false, {L"m4", L"z0", L"P", L"p7"}, 1},
      {"context swap returns at once", 0, 0, 7, 0, 0, true, true, {L"m4", L"z0", L"P"}, 7},
      {"redirect returns at once", 0, 0, 8, 0, 0, true, true, {L"m4", L"z0", L"P"}, 8},
      {"repump returns at once", 0, 0, 9, 0, 0, true, true, {L"m4", L"z0", L"P"}, 9},
      {"a child's redirect is not merged", 1, 8, 0, 0, 0, false, true, {L"m4", L"z0"}, 8},
      {"other non-zero counts as handled", 0, 0, 5, 0, 0, false, false, {L"m4", L"z0", L"P"}, 1},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    std::unique_ptr<Node> parent(c.parentContinue ? new ContNode(L"P", c.rP) : new Node(L"P", c.rP));
    // Declared and registered in a mixed order, so the trace m4, z0, P, p7, p3 can come only from
    // the order numbers.
    Node p3(L"p3", c.rp3), m4(L"m4", c.rm4), p7(L"p7", c.rp7), z0(L"z0", c.rz0);
    parent->RegisterTarget(&p3, 3);
    parent->RegisterTarget(&m4, -4);
    parent->RegisterTarget(&p7, 7);
    parent->RegisterTarget(&z0, 0);
    ZypeerMsg m(L"A", L"B", L"Ping", nullptr, 0u);
    // The continue bit travels in the kind word. It lets the walk go on after a child's 1, whereas
    // ContNode's flag belongs to a single table entry.
    int r = Dispatch(*parent, m, zyp::kKindMsg | (c.kindContinue ? zyp::kContinue : 0));
    EXPECT_EQ(g_calls, c.calls) << c.what;
    EXPECT_EQ(r, c.result) << c.what;
    parent->RemoveTarget(&p3);
    parent->RemoveTarget(&m4);
    parent->RemoveTarget(&p7);
    parent->RemoveTarget(&z0);
  }
}

// Children registered with orders 5, -1, 0, 3, -4 see an item in the order -4, -1, 0 (before the
// parent's own maps), then 5, 3 (after them); the first that handles it ends the walk.
TEST_F(TargetTest, ChildOrderTableDecidesWhoSeesAnItem) {
  using V = std::vector<std::wstring>;
  const V all = {L"-4", L"-1", L"0", L"P", L"5", L"3"};
  for (const wchar_t* taker : {L"", L"-4", L"-1", L"0", L"P", L"5", L"3"}) {
    g_calls.clear();
    // A node answers 1 only if its id equals taker, so each round has at most one node that
    // handles the message.
    auto make = [&](const wchar_t* id) { return std::make_unique<Node>(id, std::wstring(id) == taker ? 1 : 0); };
    auto parent = make(L"P");
    std::vector<std::unique_ptr<Node>> children;
    for (short order : {5, -1, 0, 3, -4}) {
      children.push_back(make(std::to_wstring(order).c_str()));
      parent->RegisterTarget(children.back().get(), order);
    }
    ZypeerMsg m(L"A", L"B", L"Ping", nullptr, 0u);
    const int result = Dispatch(*parent, m);
    // Built by cutting the full order just after the taker. For taker 0 this gives -4, -1, 0, so
    // the parent and the positive children must not be asked.
    V expected;
    for (const std::wstring& id : all) {
      expected.push_back(id);
      if (id == taker) break;
    }
    EXPECT_EQ(g_calls, expected) << "taken by [" << std::string(taker, taker + std::wcslen(taker)) << "]";
    EXPECT_EQ(result, *taker ? 1 : 0);
    for (auto& c : children) parent->RemoveTarget(c.get());
  }
}

TEST_F(TargetTest, DeclinedEntriesFallThroughToBaseMapAndStateSelects) {
  Decliner d;
  ZypeerMsg ping(L"A", L"B", L"Ping", nullptr, 0u);
  EXPECT_EQ(Dispatch(d, ping), 1);
  EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"first", L"second", L"base"}));

  g_calls.clear();
  ZypeerMsg echo(L"A", L"B", L"Echo", nullptr, 0u);
  // The same message is sent in both states. Since the reflected entry stands after the normal
  // one, a search by name alone would stop at On_Normal.
  ZypeerMsg_SetReflected(&echo, true);
  EXPECT_EQ(Dispatch(d, echo), 1);
  EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"reflected"}));
  g_calls.clear();
  ZypeerMsg_SetReflected(&echo, false);
  EXPECT_EQ(Dispatch(d, echo), 1);
  EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"normal"}));

  // Wrong kind: nothing matches.
  g_calls.clear();
  EXPECT_EQ(Dispatch(d, ping, zyp::kKindSys), 0);
  EXPECT_TRUE(g_calls.empty());

  // Asking which handler would take it runs none.
  ZYP_MSGHANDLERINFO info{nullptr, nullptr};
  ZypeerTarget parent;
  Node child(L"c", 1);
  parent.RegisterTarget(&child, 2);
  // The search starts at parent but must name the child that holds the entry. It returns 1 as a
  // real dispatch would, and g_calls stays empty.
  EXPECT_EQ(parent.On_ZypeerMsg(L"A", zyp::kKindMsg, 0, &ping, nullptr, &info), 1);
  EXPECT_EQ(info.pTarget, &child);
  // Member pointers compare only when they have the same type, so On_Ping is first cast to the
  // message signature and then to the general ZYP_PMSG.
  EXPECT_TRUE(info.pfn == ZypPmfCast<ZYP_PMSG>(static_cast<ZYP_PMSG_MSG>(&Node::On_Ping)));
  EXPECT_TRUE(g_calls.empty());
  parent.RemoveTarget(&child);
}

// Each message is matched by its own name and state however often its shape was seen before on
// the thread; a name a declining handler changed is matched anew by the entries after it.
TEST_F(TargetTest, RepeatedNamesFindTheirOwnEntries) {
  // Both targets outlive the two rounds, so later steps meet tables that have already been
  // searched for the same names.
  Alike t;
  Decliner d;
  struct Step {
    ZypeerTarget* target;
    const wchar_t* name;
    bool reflected;
    std::vector<std::wstring> calls;
    const char* data = nullptr;
  } steps[] = {
      {&t, L"Ping", false, {L"ping"}},
      {&t, L"Pung", false, {L"pung"}},
      {&t, L"Ping", false, {L"ping"}},
      {&t, L"Pxng", false, {L"any:Pxng"}},
      {&t, L"Pung", false, {L"pung"}},
      {&t, L"Stale", false, {L"rename", L"fresh"}, "r"},
      {&t, L"Stale", false, {L"decline", L"stale"}},
      {&t, L"Stale", false, {L"rename", L"fresh"}, "r"},
      {&t, L"Fresh", false, {L"fresh"}},
      {&d, L"Echo", true, {L"reflected"}},
      {&d, L"Echo", false, {L"normal"}},
      {&d, L"Echo", true, {L"reflected"}},
      {&d, L"Ping", false, {L"first", L"second", L"base"}},
      {&t, L"Ping", false, {L"ping"}},
  };
  // The second round repeats the steps when each name has been seen before; a remembered match
  // that ignored name, state or target would show up here.
  for (int round = 0; round < 2; ++round)
    for (const Step& s : steps) {
      g_calls.clear();
      // A new message for each step, because On_Rename may have changed the name of the last one.
      ZypeerMsg m(L"A", L"B", s.name, s.data, s.data ? 1u : 0u);
      ZypeerMsg_SetReflected(&m, s.reflected);
      EXPECT_EQ(Dispatch(*s.target, m), 1) << s.name;
      EXPECT_EQ(g_calls, s.calls) << s.name << (s.reflected ? " reflected" : "") << " round " << round;
    }
}

TEST_F(TargetTest, ExceptionRepliesReachTheRootCatchHandlers) {
  HubLike hub;
  ZypSafePtr<Zypevent> ev(Zypevent::MakeEvent(Zypevent::kError));
  ev->Module_(L"Test")->Message(L"carried failure");

  struct {
    const wchar_t* inner;
    std::vector<std::wstring> calls;
  } cases[] = {
      {L"ZypmsgUndeliv", {L"catch"}},
      {L"ZypmsgBCast", {L"bcast-catch"}},
      {L"ZypmsgError", {L"error:ZypmsgException"}},  // nested search runs on past the group
  };
  for (const auto& c : cases) {
    g_calls.clear();
    ReportLog log;
    ZypeerMsg failed(L"Hub.A", L"Hub.B", c.inner, nullptr, 0u);
    // The reply wraps the failed message and carries the event. Dispatch matches the reply's name
    // at the group header and then searches by the name inside.
    std::unique_ptr<ZypeerMsg> reply(failed.ExceptionFactory(ev.get()));
    EXPECT_EQ(Dispatch(hub, *reply), 1) << c.inner;
    EXPECT_EQ(g_calls, c.calls) << c.inner;
    // Only the base On_MsgCatch reports the carried event, so the text is counted once for
    // ZypmsgUndeliv and not at all when another handler takes the reply.
    EXPECT_EQ(log.Count(L"carried failure"), c.calls[0] == L"catch" ? 1 : 0) << c.inner;
  }

  g_calls.clear();
  ZypeerMsg ping(L"Hub.A", L"Hub.B", L"Ping", nullptr, 0u);
  std::unique_ptr<ZypeerMsg> first(ping.ExceptionFactory(ev.get()));
  // A reply about a reply. It must go to On_MsgCatchCatch and not to On_MsgCatch.
  std::unique_ptr<ZypeerMsg> second(first->ExceptionFactory(ev.get()));
  EXPECT_EQ(Dispatch(hub, *second), 1);
  EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"catchcatch"}));

  // A header over an exception reply that wraps nothing cannot search it.
  ZypeerMsg bare(L"Hub.A", L"Hub.B", L"ZypmsgException", nullptr, 0u);
  ZypSafePtr<Zypevent> e(Thrown([&] { Dispatch(hub, bare); }));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetMessage(0), L"ZypeerMsg not wrapped");

  // The catch handler checks what it is given.
  ZypSafePtr<Zypevent> wrongName(Thrown([&] { hub.ZypeerTarget::On_MsgCatch(&ping); }));
  ASSERT_TRUE(wrongName);
  EXPECT_EQ(wrongName->GetMessage(0), L"Expected Zypmsg_Exception type message, got [Ping]");
}

TEST_F(TargetTest, UnhandledMessageGetsExactlyOneExceptionReply) {
  for (bool report : {false, true}) {
    ReportLog log;
    TopTarget top;
    Node leaf(L"leaf", 0), sibling(L"sib", 0);
    top.RegisterTarget(&leaf, 2);
    top.RegisterTarget(&sibling, -2);
    ZypeerMsg m(L"Far.Hub", L"Near.Hub", L"Unknown", "x", 1u);
    if (report) ZypeerMsg_SetCtrlOptions(&m, zyp::kCtrlReportNotHandled, 0xFF);
    // As the dispatcher does: nobody takes it, so the target answers it.
    int r = Dispatch(top, m);
    ASSERT_EQ(r, 0);
    // Builds the exception reply and posts it. As top is itself the top of the tree, its own
    // PostZypeerMsg keeps the reply for the checks below.
    top.NotHandled(&m);
    ASSERT_EQ(top.posted.size(), 1u);
    ZypeerMsg& reply = *top.posted[0];
    EXPECT_STREQ(reply.c_name(), L"ZypmsgException");
    // The reply goes back the way the message came: the original source is now the destination,
    // and the reverse.
    EXPECT_STREQ(reply.GetDestin(), L"Far.Hub");
    EXPECT_STREQ(reply.GetSource(), L"Near.Hub");
    // Index 1 reaches the wrapped original, which must still have its name and its one byte of
    // data.
    EXPECT_STREQ(reply[1].c_name(), L"Unknown");
    EXPECT_EQ(reply[1].DataSize(), 1u);
    ZypSafePtr<Zypevent> carried(reply.ExtractZypevent());
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->GetMessage(0), L"Message[Unknown] not handled");
    EXPECT_EQ(static_cast<std::uint32_t>(carried->GetHRESULT()), 0x1000002u);
    EXPECT_EQ(carried->GetModule(), L"ZypeerTarget::NotHandled");
    EXPECT_EQ(log.Count(L"Message[Unknown] not handled"), report ? 1 : 0);
    EXPECT_EQ(m.GetCtrlOptions(), report ? 2 : 0) << "reading the options leaves them";

    // The root map takes only replies about undeliverable messages and about replies; this one is
    // left to the sender's own maps.
    TopTarget sender;
    EXPECT_EQ(Dispatch(sender, reply), 0) << "an exception about an ordinary message is the sender's to map";
    top.RemoveTarget(&leaf);
    top.RemoveTarget(&sibling);
  }
}

TEST_F(TargetTest, PostingClimbsToTheTopWithThePosterTag) {
  TopTarget top;
  Node mid(L"mid"), leaf(L"leaf");
  top.RegisterTarget(&mid, 1);
  mid.RegisterTarget(&leaf, -1);
  EXPECT_EQ(leaf.PostZypeerMsg(new ZypeerMsg(L"A", L"B", L"Up", nullptr, 0u)), nullptr);
  ASSERT_EQ(top.posted.size(), 1u);
  // The message passes through mid on its way up, yet the tag must remain that of leaf, where it
  // was first posted.
  EXPECT_EQ(top.posted[0]->AddrTag(), leaf.GetOwnerTag());
  // Without this the check above would prove little, since equal tags could not tell leaf from
  // mid.
  EXPECT_NE(leaf.GetOwnerTag(), mid.GetOwnerTag());

  Node lone(L"lone");
  std::unique_ptr<ZypeerMsg> m(new ZypeerMsg(L"A", L"B", L"Up", nullptr, 0u));
  // With no parent to climb to, the same pointer comes back and the unique_ptr still owns it. The
  // reason is left as the pending event and is not thrown.
  EXPECT_EQ(lone.PostZypeerMsg(m.get()), m.get()) << "without a hub the message stays the caller's";
  ZypSafePtr<Zypevent> why(Zypevent::GetZypevent());
  ASSERT_TRUE(why);
  EXPECT_EQ(why->GetMessage(0), L"No linked ZypeerHub");
  EXPECT_EQ(why->GetAdvice(1), L"Application bug (SNHappen)");
  mid.RemoveTarget(&leaf);
  top.RemoveTarget(&mid);
}

TEST_F(TargetTest, SinkAndSystemTables) {
  ZypeerTarget_SetItemField([](void* item) { return static_cast<QevmsgField*>(item); });
  Coded t;
  QevmsgField carried(L"Edited");
  struct {
    unsigned short code;
    int result;
    // Words expected for the arguments 5 and -6. Code 0x11 answers 1 with no call, while 0x99 has
    // no entry and answers 0.
    std::vector<std::wstring> calls;
  } sinks[] = {
      {0x10, 1, {L"snc:5,-6"}},  // the skipped entry before it is never called
      {0x11, 1, {}},
      {0xBF1, 1, {L"field:Edited"}},
      {0x12, 9, {L"nine"}},
      {0x99, 0, {}},
  };
  for (const auto& s : sinks) {
    g_calls.clear();
    EXPECT_EQ(t.On_ZypeerSnc(zyp::kKindSnc, s.code, 5, -6, &carried, nullptr), s.result) << s.code;
    EXPECT_EQ(g_calls, s.calls) << s.code;
  }
  g_calls.clear();
  t.m_result = 0;
  // With m_result at 0, On_Snc declines, and as no later entry for 0x10 takes the item, the caller
  // gets 0.
  EXPECT_EQ(t.On_ZypeerSnc(zyp::kKindSnc, 0x10, 1, 2, nullptr, nullptr), 0);

  // System: children and own table, continue bit.
  Coded parent, child;
  parent.m_result = 1;
  child.m_result = 1;
  // Order 1 places the child after the parent's own table. The parent's 1 therefore ends the first
  // walk with one sys:7, and the continue bit gives sys:8 twice.
  parent.RegisterTarget(&child, 1);
  g_calls.clear();
  EXPECT_EQ(parent.On_ZypeerSys(zyp::kKindSys, 0x400, 7, 0, nullptr, nullptr), 1);
  EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"sys:7"}));
  g_calls.clear();
  EXPECT_EQ(parent.On_ZypeerSys(zyp::kKindSys | zyp::kContinue, 0x400, 8, 0, nullptr, nullptr), 1);
  EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"sys:8", L"sys:8"}));
  EXPECT_EQ(parent.On_ZypeerSys(zyp::kKindSys, 0x401, 8, 0, nullptr, nullptr), 0);
  parent.RemoveTarget(&child);

  ReportLog log;
  // The cast selects the overload for system codes. Both reports print the code in decimal, so the
  // sink code 0x99 below appears as 153.
  t.NotHandled(static_cast<unsigned short>(1234), 1, 2);
  t.NotHandledSnc(0x99, 1, 2);
  EXPECT_EQ(log.Count(L"W32 Message (1234) not handled"), 1);
  EXPECT_EQ(log.Count(L"Domain sink Message (153) not handled"), 1);
}

TEST_F(TargetTest, ConnectionEntriesByModeDomainAndLogin) {
  ZypeerTarget_SetConAccess(&kFakeAccess);
  Conned t;
  FakeCon service{L"Host.Svc", 2}, client{L"Peer.Hub", 1}, numbered{L"Side.Con42", 1}, stranger{L"Other", 1},
      accepted{L"Host.Svc.A", 3};
  struct {
    // Each connection is sent with code 2 and its own address; only mode and address decide. Mode
    // 3 does not satisfy the service flag, and Host.Svc.A is in neither listed domain, so accepted
    // is refused.
    FakeCon* con;
    int result;
    std::vector<std::wstring> calls;
  } cases[] = {
      {&service, 1, {L"service"}},    // mode flag 1 applies to mode 2, by its own address
      {&client, 1, {L"connect"}},     // flagged entry skipped for mode 1
      {&numbered, 1, {L"connect"}},   // second domain of the list
      {&stranger, 0, {}},
      {&accepted, 0, {}},
  };
  for (const auto& c : cases) {
    g_calls.clear();
    EXPECT_EQ(t.On_ZypeerCon(Zypaddr(c.con->address.c_str()), zyp::kKindCon, 2, nullptr, AsCon(*c.con), nullptr),
              c.result)
        << c.con->address;
    EXPECT_EQ(g_calls, c.calls) << c.con->address;
  }

  // Login notices need the login message; its source is tested, and the verified token is stripped.
  ZypSafePtr<Zypevent> none(Thrown([&] { t.On_ZypeerCon(Zypaddr(L"x"), 1, 7, nullptr, AsCon(client), nullptr); }));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetMessage(0), L"Incomplete Zyp_Login sequence, pMsg=NULL");
  ZypeerMsg wrong(L"Trusted.A", L"Me", L"Hello", nullptr, 0u);
  // The message is present this time but has the wrong name. The source Trusted.A fits the entry,
  // so only the name can cause the throw.
  ZypSafePtr<Zypevent> misnamed(Thrown([&] { t.On_ZypeerCon(Zypaddr(L"x"), 1, 7, &wrong, AsCon(client), nullptr); }));
  ASSERT_TRUE(misnamed);
  EXPECT_EQ(misnamed->GetMessage(0), L"Invalid Zyp_Login sequence, pMsg!=ZypmsgLogin");

  ZypeerMsg login(L"Trusted.A", L"Me", L"ZypmsgLogin", "TOKENdata", 9u);
  client.strip = 5;
  g_calls.clear();
  // The address x given here does not fit Trusted.*, so the match must come from the login
  // message's source.
  EXPECT_EQ(t.On_ZypeerCon(Zypaddr(L"x"), 1, 7, &login, AsCon(client), nullptr), 1);
  client.strip = 9;
  EXPECT_EQ(t.On_ZypeerCon(Zypaddr(L"x"), 1, 7, &login, AsCon(client), nullptr), 1);
  EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"login:Trusted.A:data", L"login:Trusted.A:<none>"}));
  ZypeerMsg untrusted(L"Else.A", L"Me", L"ZypmsgLogin", nullptr, 0u);
  EXPECT_EQ(t.On_ZypeerCon(Zypaddr(L"x"), 1, 7, &untrusted, AsCon(client), nullptr), 0);

  // Nobody takes it: the connection is dropped with the event.
  EXPECT_EQ(t.On_DefaultCon(1, 9, nullptr, AsCon(client), nullptr), 0);
  // Code 5 is shown by name as CLOSE, while 14 is printed as four hex digits, 0x000e. Both calls
  // end in the drop hook, which records the text on the client.
  t.NotHandled(AsCon(client), 5);
  t.NotHandled(AsCon(client), 14);
  EXPECT_EQ(client.dropped,
            (std::vector<std::wstring>{L"ON_ZypeerCon_CLOSE(Peer.Hub,...) not handled",
                                       L"ON_ZypeerCon_0x000e(Peer.Hub,...) not handled"}));
}
