// A portfolio (or model) file attached to a pane core in a temporary folder with a workspace: an
// account with its three folders, contracts filed by year and bookings between them.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/portfolio/foliopane.h"
#include "app/shell/tavrinapp.h"
#include "dialogs/portfolio/foliotree.h"
#include "dialogs/portfolio/tests/foliofixture.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace foliopanetest {

namespace fs = std::filesystem;
using foliotest::Ole;

// Records the dialogs asked for and answers as told.
class FakeDialogs : public wsfolio::FolioDialogs {
 public:
  // Paths are stored as text taken when the dialog is asked for, so an `onOpen` that renames or
  // removes the node does not change what was recorded.
  struct Call {
    wsfolio::Dlg kind;
    wchar_t fileKind;
    std::wstring first, item;
    int mode;
  };
  std::vector<Call> calls;
  std::vector<int> answers;  // popped from the front; kIdOk when empty
  // Runs after the call is recorded and before the answer is taken, standing in for what a dialog
  // writes while it is open. It gets the request itself and so can write through its fields.
  std::function<void(wsfolio::DlgRequest&)> onOpen;
  int Open(CWSFolioView&, wsfolio::DlgRequest& r) override {
    // A request without an item, such as one for a new contract, is recorded with an empty path.
    calls.push_back({r.kind, r.fileKind, r.first.IsField() ? Qevmsg_GetPath(r.first) : L"",
                     r.item.IsField() ? Qevmsg_GetPath(r.item) : L"", r.mode});
    if (onOpen) onOpen(r);
    if (answers.empty()) return wsfolio::kIdOk;
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
};

class PaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the error code a missing /dev/shm yields false instead of an exception, and the
    // system's temporary folder is used.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                                            : fs::temp_directory_path();
    // The process id keeps test programs running side by side apart, and the test's name keeps the
    // tests of one suite apart.
    tmp = base / ("folio-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    workspace.reset(ZypmsgMgr::Factory(tmp / "ws.Kelmws", 2, 2024, 0));
    ASSERT_TRUE(workspace);
    // A plain pointer: `workspace` owns the store, so TearDown sets this to null before it frees
    // it.
    CTavrinApp::m_workspace.store = workspace.get();
    Zypevent::ClearZypevent();
  }
  void TearDown() override {
    // The panes go first, while the workspace they were constructed with still has its store and
    // the folder still holds their files.
    panes.clear();
    CTavrinApp::m_workspace.attachments.Clear();
    CTavrinApp::m_workspace.store = nullptr;
    workspace.reset();
    Zypevent::ClearZypevent();
    fs::remove_all(tmp);
  }
  std::wstring P(const std::string& name) { return plat::from_utf8((tmp / name).string()); }

  // A new pane with a new file of the kind.
  CWSFolioView& Pane(bool model = false, const std::string& name = "") {
    if (model)
      panes.push_back(std::make_unique<CWSModelView>(asker, CTavrinApp::m_workspace));
    else
      panes.push_back(std::make_unique<CWSFolioView>(asker, CTavrinApp::m_workspace));
    // The vector holds pointers, so this reference stays good when a later call adds another pane.
    CWSFolioView& p = *panes.back();
    p.SetDialogs(&dialogs);
    // A second pane of one kind in the same test needs a name of its own, since NewMgr refuses a
    // file that is already open.
    p.NewMgr(P(name.empty() ? (model ? "Model.Kelmpmo" : "Folio.Kelmpfo") : name));
    return p;
  }
  static QevmsgField Root(CWSFolioView& p) { return QevmsgField(*p.Store()); }

  // An account with its three folders below the root.
  static QevmsgField Account(CWSFolioView& p, const wchar_t* name, const wchar_t* accId = L"ACC-1") {
    QevmsgField root = Root(p);
    QevmsgField a = root.r_Desc().PushBack(name);
    a.r_Attr().DeclareItem(L"$Account");
    a.r_Attr().DeclareItem(L"$Folder");
    a.r_Attr().DeclareItem(L"Description", QevmsgData(L"Broker account"));
    QevmsgField tx = a.r_Desc().PushBack(L"Transactions");
    // The account and its folders carry `$Folder` beside the mark of their own kind: copying asks
    // for a folder, while the kind of item follows the other mark.
    tx.r_Attr().DeclareItem(L"$Folder");
    tx.r_Attr().DeclareItem(L"$Transaction");
    tx.r_Attr().DeclareItem(L"AccId", QevmsgData(accId));
    tx.r_Attr().DeclareItem(L"AccNam", QevmsgData(L"J Citizen"));
    tx.r_Attr().DeclareItem(L"HIN", QevmsgData(L"H123"));
    QevmsgField pos = a.r_Desc().PushBack(L"Positions");
    pos.r_Attr().DeclareItem(L"$Folder");
    pos.r_Attr().DeclareItem(L"$Position");
    QevmsgField dv = a.r_Desc().PushBack(L"Dividends");
    dv.r_Attr().DeclareItem(L"$Folder");
    dv.r_Attr().DeclareItem(L"$Dividends");
    dv.r_Attr().DeclareItem(L"AccId", QevmsgData(accId));
    dv.r_Attr().DeclareItem(L"AccNam", QevmsgData(L"J Citizen"));
    return a;
  }
  static QevmsgField Tx(const QevmsgField& account) { return account.SelectItem(L"Transactions"); }
  static QevmsgField Divns(const QevmsgField& account) { return account.SelectItem(L"Dividends"); }

  // A contract filed by its date, named as the dialogs name it, stamped `stamp`.
  static QevmsgField Contract(QevmsgField tx, wchar_t kind, const wchar_t* code, wchar_t type, double date, double qty,
                              double unit = 10, double stamp = 100.0) {
    QevmsgField y = folio::DeclareYearFolder(tx, date);
    // The name is made of kind, date, type and code: F, 15 March 2024, S and XYZ give
    // F20240315-S-XYZ.
    const std::wstring name = folio::FreeContractName(y, kind, date, type, code);
    QevmsgField c = y.r_Desc().PushBack(name.c_str(), QevmsgData(stamp));
    c.r_Attr().DeclareItem(L"$Contract", QevmsgData(1.0));
    c.DeclareItem(L"Cde", QevmsgData(code));
    c.DeclareItem(L"CpyDsc", QevmsgData(std::wstring(code) + L" Ltd"));
    c.DeclareItem(L"TrdTyp", folio::TradeTypeValue(type));
    c.DeclareItem(L"Dte", QevmsgData(date));
    c.DeclareItem(L"Qty", QevmsgData(qty));
    c.DeclareItem(L"UntPrc", QevmsgData(unit));
    c.DeclareItem(L"TrdVal", QevmsgData(qty * unit));
    c.DeclareItem(L"Brkage", QevmsgData(9.95));
    c.DeclareItem(L"GST", QevmsgData(0.99));
    // The total adds the two charges, 9.95 + 0.99 = 10.94: 100 at 2.50 gives 250.00 and 260.94. A
    // sell gets the same positive sums, so a test that needs signs sets them itself.
    c.DeclareItem(L"TotVal", QevmsgData(qty * unit + 10.94));
    c.DeclareItem(L"CntNum", QevmsgData(L"0000001234"));
    // The booked quantity starts at zero; the booking entries that Entries() reads lie below this
    // field.
    c.DeclareItem(L"QtyBkd", QevmsgData(0.0));
    return c;
  }
  static void Book(QevmsgField a, QevmsgField b, double q) {
    std::wstring why;
    // A failed assertion here leaves Book() but not the test that called it.
    ASSERT_TRUE(folio::Allocate(a, b, q, why)) << plat::to_utf8(why);
  }
  // Every "QtyBkd" entry below the node, as "contract>entry".
  static std::vector<std::wstring> Entries(const QevmsgField& top) {
    std::vector<std::wstring> out;
    ZypmsgRecurs walk(top, false);
    while (walk.Next(true)) {
      QevmsgField n(static_cast<const QevmsgObject&>(walk));
      if (std::wstring(n.c_name()) != L"QtyBkd") continue;
      QevmsgField c = n.GetParent();
      for (std::uint32_t i = 0; i < n.r_Desc().GetCount(); ++i)
        out.push_back(std::wstring(c.c_name()) + L">" + QevmsgField(n.r_Desc().GetAt(i)).c_name());
    }
    return out;
  }
  // Runs f, which must throw an event; its message lines joined by "|".
  template <typename F>
  static std::wstring Raised(F&& f) {
    try {
      f();
    } catch (Zypevent* e) {
      std::wstring text;
      for (std::uint32_t i = 0; i < e->GetMessageCount(); ++i) text += (i ? L"|" : L"") + e->GetMessage(i);
      e->Cancel(false);
      return text;
    }
    // A text no event carries, so a test that expected a refusal fails with a readable difference.
    return L"(nothing raised)";
  }

  fs::path tmp;
  std::unique_ptr<ZypmsgMgr> workspace;
  ScriptedAsker asker;
  FakeDialogs dialogs;
  // Declared last and so destroyed first: the panes hold on to `asker` and `dialogs` above.
  std::vector<std::unique_ptr<CWSFolioView>> panes;
};

}  // namespace foliopanetest
