// The data-set target and the stock-details request over a running in-process hub.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "datastore/TavrinDStore.h"
#include "datastore/testing/dstoretest.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/testing/peertest.h"

namespace {

// Stands in for the data-store explorer: keeps what each request carried and answers it.
class FakeExplorer : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(FakeExplorer, ZypeerTarget)

 public:
  FakeExplorer(ZypeerTarget* parent, short order) : ZypeerTarget(parent, order) {}
  // Runs on the hub's thread while the test reads from its own, hence the lock around the list.
  int On_Request(ZypeerMsg* msg) {
    QevmsgField data = msg->r_datn();
    {
      std::lock_guard<std::mutex> hold(m);
      // A clone, because the test looks at the data after the message is gone. The inner block
      // releases the lock before the answer is posted.
      requests.push_back(data.Clone());
    }
    // Building the answer from the request is what ties it to the target that asked; Asker relies
    // on this when it tests for ownership.
    ZypeerMsg* answer = msg->ResponseFactory(L"DStoreStockDetailsRSP", nullptr, 0);
    QevmsgField a = answer->r_datn();
    a.DeclareItem(L"StkCde", QevmsgData(L"BHP"));
    a.DeclareItem(L"DSetName", QevmsgData(L"BHP Group"));
    // Posting returns a message that is still the caller's to delete, or null once the hub has
    // taken it, and deleting null does nothing.
    delete PostZypeerMsg(answer);
    return 1;
  }
  std::vector<QevmsgField> Requests() {
    std::lock_guard<std::mutex> hold(m);
    return requests;
  }

 private:
  std::mutex m;
  std::vector<QevmsgField> requests;
};

// The message map routes the request by name to On_Request. The other three maps are empty but
// still have to be defined, as the class declares them.
BEGIN_ZYPEER_MSGMAP(FakeExplorer)
  ZYP_ON_MSG(L"DStoreStockDetailsREQ", On_Request)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(FakeExplorer)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(FakeExplorer)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(FakeExplorer)
END_ZYPEER_CONMAP()

// A dialog asking for details: takes only answers marked as its own.
class Asker : public CDStoreTarget {
  DECLARE_ZYPEER_MAPS(Asker, CDStoreTarget)

 public:
  Asker(ZypeerTarget* parent, short order) : CDStoreTarget(parent, order) {}
  int On_Answer(ZypeerMsg* msg) {
    // Both askers register for the same answer name, so this test is what keeps one from recording
    // the other's. Returning 0 reports the message as not handled.
    if (!HasOwnership(msg)) return 0;
    std::lock_guard<std::mutex> hold(m);
    // Stored as a string of its own, so it stays valid after the message has been deleted.
    answers.push_back(QevmsgField(msg->r_datn()).SelectItem(L"StkCde").c_wstr());
    return 1;
  }
  std::vector<std::wstring> Answers() {
    std::lock_guard<std::mutex> hold(m);
    return answers;
  }

 private:
  std::mutex m;
  std::vector<std::wstring> answers;
};

BEGIN_ZYPEER_MSGMAP(Asker)
  ZYP_ON_MSG(L"DStoreStockDetailsRSP", On_Answer)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Asker)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Asker)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Asker)
END_ZYPEER_CONMAP()

class Requester : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what an earlier test may have left running before the runtime is started anew.
    CleanupZypmsg();
    StartupZypmsg(64);
    Zypevent::ClearZypevent();
    // The baseline is taken after startup, so TearDown compares against a count in which startup
    // is already included.
    m_msgs = g_ZypeerMsgInstances.load();
  }
  void TearDown() override {
    // Must come before the count is compared, so that messages the runtime still holds are
    // released and not taken for leaks.
    CleanupZypmsg();
    EXPECT_EQ(g_ZypeerMsgInstances.load(), m_msgs) << "messages leaked";
    Zypevent::ClearZypevent();
  }
  std::uint32_t m_msgs = 0;
};

}  // namespace

TEST_F(Requester, TheAnswerReachesTheAskerAndOnlyIt) {
  peertest::TextLog log;
  peertest::PlainHub hub(L"MFC");
  FakeExplorer explorer(&hub, -127);
  Asker asking(&hub, 1), other(&hub, 2);
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());

  struct Case {
    const wchar_t* store;
    const wchar_t* exchange;
    const wchar_t* code;
  };
  // All fields given, then an empty store name with a null exchange, then nothing at all. Empty
  // and null are expected to have the same effect: the field is absent from the request.
  const Case cases[] = {{L"Prices", L"ASX", L"BHP"}, {L"", nullptr, L"BHP"}, {nullptr, nullptr, nullptr}};
  std::size_t n = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(asking.Post_DStoreStockDetailsREQ(c.store, c.exchange, c.code), 1);
    ++n;
    // Answers pile up over the cases, so the n-th case waits for n of them. Once its answer is in,
    // the explorer's last stored request is certain to belong to this case.
    ASSERT_TRUE(peertest::WaitUntil([&] { return asking.Answers().size() == n; })) << log.All();
    const QevmsgField data = explorer.Requests().back();
    // wParam carries the asker's owner tag. The types are checked as well as the values, since one
    // is unsigned and the other signed.
    EXPECT_EQ(data.SelectItem(L"wParam").c_data().c_uint64(), asking.GetOwnerTag());
    EXPECT_EQ(data.SelectItem(L"wParam").c_type(), hvx::kUInt64);
    EXPECT_EQ(data.SelectItem(L"lParam").c_data().c_int64(), 0);
    EXPECT_EQ(data.SelectItem(L"lParam").c_type(), hvx::kInt64);
    struct Field {
      const wchar_t* name;
      const wchar_t* value;
    };
    for (Field f : {Field{L"DStoreName", c.store}, Field{L"Exchange", c.exchange}, Field{L"StockCode", c.code}}) {
      const bool given = f.value && *f.value;
      EXPECT_EQ(data.Exists(f.name), given) << n;
      if (given) {
        EXPECT_STREQ(data.SelectItem(f.name).c_wstr(), f.value);
      }
    }
  }
  EXPECT_EQ(asking.Answers(), std::vector<std::wstring>(3, L"BHP"));
  // This target was linked to the hub all the time, so its empty list shows that the ownership
  // test held back all three answers.
  EXPECT_TRUE(other.Answers().empty());

  // The targets are locals, so they leave the hub before it closes. The thread must be joined
  // before th is destroyed, as destroying a joinable std::thread ends the program.
  hub.RemoveTarget(&explorer);
  hub.RemoveTarget(&asking);
  hub.RemoveTarget(&other);
  hub.CloseHub();
  th.join();
}

TEST_F(Requester, ARequesterWithoutAHubReportsTheLostRequestAndLeaksNothing) {
  peertest::TextLog log;
  // Built without a parent, so there is no hub to post to.
  struct Lone : CDStoreTarget {};
  Lone lone;
  const std::uint32_t before = g_ZypeerMsgInstances.load();
  // The return value is still 1, so a caller cannot tell from it that the request was lost; the
  // log entry does.
  EXPECT_EQ(lone.Post_DStoreStockDetailsREQ(L"Prices", L"ASX", L"BHP"), 1);
  EXPECT_EQ(g_ZypeerMsgInstances.load(), before);
  EXPECT_TRUE(log.Has({L"CDStoreTarget::Post_DStoreStockDetailsREQ", L"No linked ZypeerHub"})) << log.All();
  EXPECT_EQ(Zypevent::PeekZypevent(), nullptr) << "reported, not left pending";
  EXPECT_STREQ(CDStoreTarget::GetThisClassName(), L"CDStoreTarget");
}

TEST_F(Requester, AttachLoadsASetByPathAndLeavesAMissingOnePending) {
  ZypmsgMgr store(L"Prices");
  // The nesting gives the path used below: store, market and set are joined by dots, with one in
  // front, as in ".Prices.ASX.BHP".
  QevmsgField market(store.DeclareItem(L"ASX"));
  QevmsgField set(market.DeclareItem(L"BHP"));
  for (const dstoretest::Day& d : {dstoretest::Bar(20200106, 10, 11, 9, 10, 100), dstoretest::Bar(20200107, 10, 12, 9, 11, 200)})
    dstoretest::AddDay(set, d);
  QevmsgField small(market.DeclareItem(L"XYZ"));
  dstoretest::AddDay(small, dstoretest::Bar(20210104, 1, 1, 1, 1, 1));

  CDStoreOHLCv target(L"Chart1");
  EXPECT_STREQ(target.GetTag(), L"Chart1");
  EXPECT_EQ(target.GetTargetName(), L"Chart1");
  EXPECT_EQ(target.AttachOHLCv(&store, L".Prices.ASX.BHP"), 0);
  // Fetched once and used after each later attach, so the target has to refill this same list and
  // not replace it.
  OHLCvsPeriodList* periods = target.GetOHLCvDataset();
  // Two days of the same week share the four longer periods, which gives 4 + 2 = 6. The last entry
  // is the later day.
  ASSERT_EQ(periods->size(), 6u);
  EXPECT_EQ(periods->back().close, 11);
  EXPECT_EQ(Zypevent::PeekZypevent(), nullptr);

  // a second attach replaces the first
  EXPECT_EQ(target.AttachOHLCv(&store, L".Prices.ASX.XYZ"), 0);
  ASSERT_EQ(periods->size(), 5u);
  EXPECT_EQ(periods->back().close, 1);

  // Starts with no pending event, so the one found below must come from the failing attach.
  Zypevent::ClearZypevent();
  EXPECT_EQ(target.AttachOHLCv(&store, L".Prices.ASX.NONE"), 1);
  // A failed attach also empties the list, so the periods of the set attached before are not taken
  // for the missing one.
  EXPECT_TRUE(periods->empty());
  Zypevent* e = Zypevent::GetZypevent();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetModule(), L"CDStoreOHLCv::AttachOHLCv");
  ASSERT_EQ(e->GetMessageCount(), 2u);
  EXPECT_EQ(e->GetMessage(0), L".Prices.ASX.NONE");
  EXPECT_EQ(e->GetMessage(1), L"Dataset [.Prices.ASX.NONE] does not exist in Datastore[Prices]");
  EXPECT_STREQ(e->GetFParam(L"lpszDatasetPath").c_wstr(), L".Prices.ASX.NONE");
  e->Cancel(false);
}
