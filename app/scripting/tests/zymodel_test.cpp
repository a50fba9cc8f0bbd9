// ZyModel through the embedded interpreter: real scripts against a model pane with its file and a
// windowless chart stack. Trades are filed in the call; handles die with their run and their pane.
#include <unistd.h>

#include <filesystem>

#include "app/portfolio/foliopane.h"
#include "app/scripting/tests/zyfixture.h"
#include "app/scripting/zymodules.h"
#include "app/shell/tavrinapp.h"
#include "charts/markups/graphmarkuptrades.h"
#include "charts/model/graphform.h"
#include "dialogs/portfolio/foliotree.h"
#include "python/tests/py_fixture.h"

using namespace pytest;

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh workspace and one model pane in its own temporary directory, with an
// Acc1 account holding a Transactions folder. Scripts reach the pane by its file's name through
// ZyModel; the C++ side then reads what was filed under the same folder through Filed(), or counts
// chart markups with ModelMarkups().
class ZyModelTest : public PyStackTest {
 protected:
  // Runs once, ahead of the first SetUp(), because the modules have to be registered before the
  // interpreter first starts.
  static void SetUpTestSuite() { zytest::RegisterModules(); }
  void SetUp() override {
    PyStackTest::SetUp();
    // Process id and test name together keep parallel runs apart; the directory is emptied first
    // in case an earlier process with the same id left one behind.
    tmp = fs::temp_directory_path() / ("zymodel-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    workspace.reset(ZypmsgMgr::Factory(tmp / "ws.Kelmws", 2, 2024, 0));
    // A plain pointer: the workspace member keeps ownership, so TearDown() has to clear this
    // before it frees the store.
    CTavrinApp::m_workspace.store = workspace.get();
    pane = std::make_unique<CWSModelView>(asker, CTavrinApp::m_workspace);
    pane->NewMgr(plat::from_utf8((tmp / "Model1.Kelmpmo").string()));
    QevmsgField root(*pane->Store());
    QevmsgField acc = root.r_Desc().PushBack(L"Acc1");
    acc.r_Attr().DeclareItem(folio::kAccount);
    QevmsgField tx = acc.r_Desc().PushBack(L"Transactions");
    tx.r_Attr().DeclareItem(folio::kTransaction);
    tx.r_Attr().DeclareItem(folio::kFolder);
    // The local tx hides the member of the same name, hence this->.
    this->tx.Seat(tx);
  }
  // Takes things down in reverse of SetUp(): the pane goes while the workspace it was built on
  // still exists, and the global store pointer is cleared before its target is freed. A test may
  // already have closed the pane; resetting an empty pointer does nothing.
  void TearDown() override {
    pane.reset();
    CTavrinApp::m_workspace.attachments.Clear();
    CTavrinApp::m_workspace.store = nullptr;
    workspace.reset();
    fs::remove_all(tmp);
    PyStackTest::TearDown();
  }
  // The filed contracts by name.
  std::map<std::wstring, QevmsgField> Filed() {
    std::map<std::wstring, QevmsgField> out;
    ZypmsgRecurs walk(tx, false);
    bool descend = true;
    while (walk.Next(descend)) {
      // A contract is collected and not entered, so items beneath it are never listed; anything
      // else is descended into. Contracts sharing a name would collapse into one map entry.
      descend = !walk.r_Attr().Exists(folio::kContract);
      if (!descend) out[walk.c_name()] = QevmsgField(static_cast<const QevmsgObject&>(walk));
    }
    return out;
  }
  int ModelMarkups() {
    int n = 0;
    GraphForm* form = price->GetGraphForm();
    // The loop has no step of its own: GetNextMarkup() moves pos on. The cast gives null for other
    // kinds of markup, so only model markups add 1.
    for (auto pos = form->EnumMarkups(); pos;) n += dynamic_cast<GraphMarkupModels*>(form->GetNextMarkup(pos)) != nullptr;
    return n;
  }
  // Put before every script. kCheckRows begins with a newline, which ends the import line. Its
  // eval() sees the script's globals, so rows can name a, acc, c and d; d is the day number of 1
  // March 2024.
  static inline const std::string kCall = "\nimport ZyModel as M, ZyStack" + zytest::kCheckRows + "d = 45352.0\n";
  fs::path tmp;
  std::unique_ptr<ZypmsgMgr> workspace;
  ScriptedAsker asker;
  std::unique_ptr<CWSModelView> pane;
  // Seated in the pane's store, so call Filed() before closing the pane.
  QevmsgField tx;
};

TEST(ZyModelTable, ElevenPositionalFunctionsInOrder) {
  const PyModuleDef* def = ZyModel_ModuleDef();
  EXPECT_STREQ("ZyModel", def->m_name);
  EXPECT_STREQ("Python-Vantelo Modelling series of functions", def->m_doc);
  std::vector<std::string> names;
  // The method table ends at an entry with a null name.
  for (const PyMethodDef* m = def->m_methods; m->ml_name; ++m) {
    names.emplace_back(m->ml_name);
    EXPECT_EQ(METH_VARARGS, m->ml_flags) << m->ml_name;
  }
  EXPECT_EQ((std::vector<std::string>{"AttachmentOpen", "AttachmentSummary", "AccountSummary", "AccountOpen",
                                      "BuyQuantity", "BuyValue", "SellQuantity", "SellValue", "GetValue_d",
                                      "Markups", "Cleanup"}),
            names);
  // Index 9 counts from zero in the order checked just above, so moving a function breaks this
  // line too.
  EXPECT_STREQ("Markups(obj, args) Manages disply of modelled trade(s)", def->m_methods[9].ml_doc);
}

TEST_F(ZyModelTest, AttachmentsAccountsAndTrades) {
  // Rows run in order and build on each other. 100.5 is filed as 101 at 2, worth 202; selling for
  // 100 at 2 takes off 50; buying for 40 at 4 adds 10. That leaves 101 - 50 + 10 = 61 and 202 -
  // 100 + 40 = 142. Opening an unknown account still yields a handle, but trades through it answer
  // 0 and file nothing.
  Ok(kCall + R"PY(
a = M.AttachmentOpen("model1")
acc = M.AccountOpen(a, "ACC1", "XYZ", "t")
missing = M.AccountOpen(a, "Nope", "XYZ", "t")
check([
    ("summary in other case", 'M.AttachmentSummary("MODEL1")', "'exists'"),
    ("summary of none", 'M.AttachmentSummary("Model2")', "'noModel'"),
    ("open none", 'M.AttachmentOpen("Model2")', "ValueError: ZyModel_AttachmentOpen() Attachment does not exist"),
    ("account", 'M.AccountSummary(a, "acc1")', "'exists'"),
    ("no account", 'M.AccountSummary(a, "Nope")', "'noAccount'"),
    ("account of no pane", 'M.AccountSummary(a + 1, "acc1")', "ValueError: ZyModel_AccountSummary() Invalid attachment handle"),
    ("open of no pane", 'M.AccountOpen(7, "acc1", "X", "t")', "ValueError: ZyModel_AccountOpen() Invalid attachment handle"),
    ("missing account opens", 'missing not in (0, acc)', "True"),
    ("buy 100.5 @ 2", 'M.BuyQuantity(acc, d, 100.5, 2.0)', "1"),
    ("a negative quantity is refused", 'M.BuyQuantity(acc, d, -2.5, 1.0)', "0"),
    ("sell for 100 @ 2", 'M.SellValue(acc, d + 3, 100.0, 2.0)', "1"),
    ("buy for 40 @ 4", 'M.BuyValue(acc, d + 4, 40.0, 4.0)', "1"),
    ("quantity", 'M.GetValue_d(acc, "Quantity")', "61.0"),
    ("value", 'M.GetValue_d(acc, "Value")', "142.0"),
    ("no account: nothing filed", 'M.SellQuantity(missing, d, 1, 1)', "0"),
    ("handle 0", 'M.BuyQuantity(0, d, 1, 1)', "ValueError: ZyModel_BuyQuantity() Invalid Account handle"),
    ("parameters", 'M.SellQuantity(acc, "x", 1, 1)', "ValueError: ZyModel_SellQuantity() Invalid parameter list"),
    ("value parameters", 'M.GetValue_d(acc)', "ValueError: ZyModel_GetValue_d() Invalid parameter list"),
    ("cleanup parameters", 'M.Cleanup(acc)', "ValueError: ZyModel_Cleanup() Invalid parameter list"),
    ("cleanup handle", 'M.Cleanup(1, "t")', "ValueError: ZyModel_Cleanup() Invalid Account handle"),
])
)PY");
  auto filed = Filed();
  // Checked before the lookups, since operator[] would add an empty entry for a missing name. The
  // refused trades must not appear here.
  ASSERT_EQ(3u, filed.size());
  // Names are built from the trade date, B or S, and the symbol given to AccountOpen: d gives
  // 20240301, d + 3 gives 20240304.
  const QevmsgField& buy = filed[L"M20240301-B-XYZ"];
  EXPECT_DOUBLE_EQ(101, folio::ReadDouble(buy, folio::kQty));
  EXPECT_DOUBLE_EQ(202, folio::ReadDouble(buy, folio::kTrdVal));
  EXPECT_DOUBLE_EQ(202, folio::ReadDouble(buy, folio::kTotVal));
  EXPECT_EQ(L"0000000000", folio::ReadText(buy, folio::kCntNum));
  EXPECT_EQ(L"t", folio::ReadText(buy, folio::kUsrTag));
  const QevmsgField& sell = filed[L"M20240304-S-XYZ"];
  EXPECT_DOUBLE_EQ(50, folio::ReadDouble(sell, folio::kQty)) << "by value";
  EXPECT_DOUBLE_EQ(50, folio::ReadDouble(sell, folio::kQtyBkd)) << "booked against the buy";
  EXPECT_DOUBLE_EQ(10, folio::ReadDouble(filed[L"M20240305-B-XYZ"], folio::kQty));
}

TEST_F(ZyModelTest, CleanupMarkupsAndHandlesThatOutliveTheirRunOrPane) {
  // The tag "T" clears trades filed under "t", and "quantity" works like "Quantity", so case is
  // ignored in both. The handles are parked in builtins so that later runs can try them again.
  Ok(kCall + R"PY(
a = M.AttachmentOpen("Model1")
acc = M.AccountOpen(a, "Acc1", "XYZ", "t")
c = ZyStack.ChartOpen(ZyStack.Open("CView", "this"), "OHLCv")
check([
    ("buy", 'M.BuyQuantity(acc, d, 100, 2.0)', "1"),
    ("sell", 'M.SellQuantity(acc, d + 1, 60, 3.0)', "1"),
    ("cleanup answers 0", 'M.Cleanup(acc, "T")', "0"),
    ("nothing left", 'M.GetValue_d(acc, "quantity")', "0.0"),
    ("markups", 'M.Markups(acc, c, 3)', "3"),
    ("markups again", 'M.Markups(acc, c, 5)', "5"),
    ("markups chart", 'M.Markups(acc, 12345, 5)', "ValueError: ZyModel_Markups() Invalid chart handle"),
    ("markups account", 'M.Markups(0, c, 5)', "ValueError: ZyModel_Markups() Invalid Account handle"),
])
import builtins
builtins.kept = (a, acc)
)PY");
  EXPECT_TRUE(Filed().empty());
  // Markups answered 3 and then 5, its last argument each time, yet the chart holds a single model
  // markup.
  EXPECT_EQ(1, ModelMarkups()) << "made once, found the second time";

  // the next run: the account handle died with its run; the attachment handle lives with its pane
  Ok(kCall + R"PY(
import builtins
a, acc = builtins.kept
check([
    ("old account", 'M.GetValue_d(acc, "Quantity")', "ValueError: ZyModel_GetValue_d() Invalid Account handle"),
    ("pane", 'M.AccountSummary(a, "Acc1")', "'exists'"),
])
acc = M.AccountOpen(a, "Acc1", "XYZ", "t")
builtins.kept = (a, acc)
)PY");
  // Two runs have each opened an account by now, so a count of 2 would mean the first record was
  // kept.
  EXPECT_LE(ZyModel_AccountCount(), 1u) << "records of ended runs are dropped";

  // the pane closes: both handles are dead
  pane.reset();
  // The account handle came from the previous run, so it is refused here whichever ended first,
  // its run or its pane.
  Ok(kCall + R"PY(
import builtins
a, acc = builtins.kept
check([
    ("closed pane", 'M.AccountSummary(a, "Acc1")', "ValueError: ZyModel_AccountSummary() Invalid attachment handle"),
    ("its account", 'M.BuyQuantity(acc, d, 1, 1)', "ValueError: ZyModel_BuyQuantity() Invalid Account handle"),
    ("no model", 'M.AttachmentSummary("Model1")', "'noModel'"),
])
)PY");
}

}  // namespace
