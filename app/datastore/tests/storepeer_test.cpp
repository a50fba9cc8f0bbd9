// Stock details over a running in-process hub with two store panes: the pane whose store holds
// the code answers, the other stays silent.
#include <mutex>

#include "app/datastore/storepeer.h"
#include "app/datastore/tests/detailsasker.h"
#include "app/datastore/tests/fixture.h"
#include "datastore/TavrinDStore.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/testing/peertest.h"

namespace qvstest {
namespace {

class StorePeer : public StoreTest {
 protected:
  void SetUp() override {
    CleanupZypmsg();
    StartupZypmsg(64);
    StoreTest::SetUp();
  }
  void TearDown() override {
    StoreTest::TearDown();
    CleanupZypmsg();
  }
  static QevmsgField Add(QevmsgField parent, const wchar_t* name, std::initializer_list<const wchar_t*> markers) {
    QevmsgField n(parent.r_Desc().PushBack(name));
    for (const wchar_t* m : markers) n.r_Attr().DeclareItem(m);
    return n;
  }
  static void Market(QVStoreCore& core, std::initializer_list<const wchar_t*> sets) {
    QevmsgField root(*core.Store());
    QevmsgField m = Add(Add(root, L"C", {L"$Country", L"$Folder"}), L"M", {L"$Market", L"$Folder"});
    m.r_Attr().DeclareItem(L"ExchangeCode", QevmsgData(L"XM"));
    for (const wchar_t* s : sets) {
      QevmsgField set = Add(m, s, {L"$DataSet", L"$OHLCvs"});
      set.r_Attr().DeclareItem(L"StockName", QevmsgData(std::wstring(L"Name ") + s));
      set.r_Attr().DeclareItem(L"ExchangeCode", QevmsgData(std::wstring(L"X") + s));
    }
    Add(m, L"IDX", {L"$IndexDSet"});
  }
};

TEST_F(StorePeer, TheStoreHoldingTheCodeAnswersAndNoOneElse) {
  QVStoreCore& first = NewPane();
  first.NewQVStoreMgr(tmp / "First.Kelmqvs");
  Market(first, {L"S1", L"S2"});
  QVStoreCore& second = NewPane();
  second.NewQVStoreMgr(tmp / "Second.Kelmqvs");
  Market(second, {L"T9"});

  peertest::TextLog log;
  peertest::PlainHub hub(L"MFC");
  QVStorePeer a(&hub, -127, first), b(&hub, -127, second);
  a.swapToUi = b.swapToUi = false;
  DetailsAsker dialog(&hub, 1);
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());

  // each row's answer arrives before the next request goes: a request without an answer shows
  // as the next row's answer coming first
  struct Row {
    const wchar_t* code;
    const wchar_t* answer;  // null: none
  } rows[] = {{L"S1", L"S1 Name S1 XS1"}, {L"S*", L"S* Name S1 XS1"}, {L"IDX", nullptr},
              {L"T9", L"T9 Name T9 XT9"}, {L"Q7", nullptr},          {L"S2", L"S2 Name S2 XS2"}};
  std::vector<std::wstring> want;
  for (const Row& r : rows) {
    EXPECT_EQ(dialog.Post_DStoreStockDetailsREQ(L"Any", L"ASX", r.code), 1);
    if (!r.answer) continue;
    want.push_back(r.answer);
    if (!peertest::WaitUntil([&] { return dialog.Answers().size() == want.size(); })) {
      ADD_FAILURE() << "no answer to " << S(r.code) << log.All();
      break;
    }
    EXPECT_EQ(S(dialog.Answers().back()), S(r.answer));
  }
  hub.CloseHub();
  th.join();
  EXPECT_EQ(dialog.Answers().size(), want.size());
  // the older attribute keeps its new name in the store
  QevmsgField s1 = QevmsgField(*first.Store()).SelectItem(L"C").SelectItem(L"M").SelectItem(L"S1");
  EXPECT_TRUE(s1.r_Attr().Exists(L"DSetName"));
}

}  // namespace
}  // namespace qvstest
