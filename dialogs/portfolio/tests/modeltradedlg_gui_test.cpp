// The modelled-trade dialog on a display, opened as the chart tab opens it: the model file and
// account chosen in their boxes, Return posts the trade, Escape closes nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>

#include "dialogs/frame/dlgview.h"
#include "dialogs/portfolio/modeltradedlg.h"
#include "dialogs/portfolio/tests/foliofixture.h"
#include "halvex/event.h"
#include "halvex/store.h"
#include "peer/core/zypeermsg.h"
#include "peer/testing/peertest.h"
#include "platform/testing/wxshot.h"
#include "platform/testing/wxtest.h"

namespace {

// Stands in for the link to the hub: it supplies an address and keeps the message, so the test can
// read what would have been sent.
class PostingDlg : public CWSTradeCreateModelDlg {
 public:
  using CWSTradeCreateModelDlg::CWSTradeCreateModelDlg;
  const wchar_t* GetZypaddrHub() override { return L"MFC"; }
  // Takes ownership of the message and returns null, as there is no reply. A later post would
  // replace the one kept.
  ZypeerMsg* PostZypeerMsg(ZypeerMsg* msg) override {
    posted.reset(msg);
    return nullptr;
  }
  std::unique_ptr<ZypeerMsg> posted;
};

// The event goes straight to the view's handler and is processed before the call returns, so the
// test does not depend on which window has the focus.
void Key(wxWindow& view, int code) {
  wxKeyEvent k(wxEVT_CHAR_HOOK);
  k.m_keyCode = code;
  k.SetEventObject(&view);
  view.GetEventHandler()->ProcessEvent(k);
}

// SetSelection changes the box without sending an event, so the one a user's choice would cause is
// built by hand. The ASSERT leaves just this helper; the calling test runs on.
void Choose(wxWindow& view, int id, int index) {
  auto* c = dynamic_cast<WxDlgCombo*>(view.FindWindow(WxIdOf(id)));
  ASSERT_NE(c, nullptr) << id;
  c->SetSelection(index);
  wxCommandEvent e(wxEVT_COMBOBOX, c->GetId());
  e.SetEventObject(c);
  e.SetInt(index);
  c->GetEventHandler()->ProcessEvent(e);
}

}  // namespace

TEST(ModelTradeDialogOnADisplay, OpenedFromAChartPostsAndCloses) {
  peertest::TextLog log;
  namespace fs = std::filesystem;
  // The process id keeps runs at the same time out of each other's folder.
  const fs::path tmp = fs::temp_directory_path() / ("mtd-gui-" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  std::unique_ptr<ZypmsgMgr> model(ZypmsgMgr::Factory(tmp / "Trend.Kelmpmo", 2, 2024, 0));
  model->c_name(L"Trend", 0);
  QevmsgField(*model).r_Attr().DeclareItem(folio::kModelRoot);
  QevmsgField(*model).r_Desc().PushBack(L"Momentum");
  QevmsgField(*model).r_Desc().PushBack(L"Breakouts");
  std::vector<ZypmsgMgr*> stores{model.get()};
  QevmsgField chart(L"Chart");
  QevmsgField models = chart.DeclareItem(L"MarkupModels");
  {
    // The inner block ends the view and the dialog before the store they use is released. Within
    // it the view is declared last, so it goes before the dialog and the asker it was given.
    PostingDlg dlg(models, nullptr);
    dlg.m_nMode = CWSTradeCreateModelDlg::kPost;
    dlg.m_pListStores = &stores;
    dlg.m_code = L"BHP";
    dlg.m_stockName = L"BHP Group";
    dlg.m_date = foliotest::Ole(2024, 3, 15);
    dlg.m_unitPrice = 44.8;
    ScriptedAsker asker;
    TavrinDlgView view(nullptr, dlg, asker);
    view.Show();
    ASSERT_TRUE(PumpUntil([&] { return view.IsShownOnScreen(); }));
    EXPECT_EQ(view.GetTitle(), "Modelling Transaction - ");
    // The file is chosen before the account, because the account box lists what the chosen file
    // contains. Index 1 is then Breakouts.
    Choose(view, CWSTradeCreateModelDlg::kAttachment, 0);
    Choose(view, CWSTradeCreateModelDlg::kAccount, 1);
    auto* qty = dynamic_cast<wxTextCtrl*>(view.FindWindow(WxIdOf(FolioTradeDlg::kQty)));
    ASSERT_NE(qty, nullptr);
    // SetValue, unlike ChangeValue, sends a text event, which lets the dialog see the quantity and
    // enable Post.
    qty->SetValue("250");
    auto* action = dynamic_cast<wxButton*>(view.FindWindow(WxIdOf(FolioTradeDlg::kAction)));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetLabel(), "Post");
    EXPECT_TRUE(action->IsEnabled());
    ShotIfAsked(view, "model-trade-dialog");

    // Sent before Return, so that the post below also shows the dialog still works after Escape.
    Key(view, WXK_ESCAPE);
    PumpOnce();
    EXPECT_TRUE(view.IsShown()) << "Escape closes nothing";
    Key(view, WXK_RETURN);
    PumpOnce();
    ASSERT_TRUE(dlg.posted) << log.All();
    QevmsgField d = dlg.posted->r_datn();
    EXPECT_EQ(folio::ReadText(d, L"WSMStore"), L"Trend");
    EXPECT_EQ(folio::ReadText(d, L"WSMStoreAccount"), L"Breakouts");
    EXPECT_EQ(folio::ReadDouble(d, L"Qty"), 250);
    // 250 * 44.8 is 11200; 44.8 has no exact binary form, hence the comparison with a tolerance.
    EXPECT_DOUBLE_EQ(folio::ReadDouble(d, L"TrdVal"), 250 * 44.8);
    EXPECT_EQ(folio::ReadText(d, L"Cde"), L"BHP");
    EXPECT_EQ(action->GetLabel(), "Save");
    view.Hide();
  }
  EXPECT_EQ(0, log.Count(L"Could not find any attached"));
  // Released before its folder is deleted, so the store is no longer there when its file goes.
  model.reset();
  fs::remove_all(tmp);
}
