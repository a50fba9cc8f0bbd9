// The dialogs the explorer panes open, as the program has them; a kind without one answers "not
// available" from the one place below.
#include "app/portfolio/foliopane.h"

#include "app/shell/wsexplorerview.h"

#include "dialogs/config/rootdlgs.h"
#include "dialogs/portfolio/accountdlg.h"
#include "dialogs/portfolio/contractdlg.h"
#include "dialogs/portfolio/folderdlg.h"
#include "dialogs/portfolio/modeltradedlg.h"
#include "dialogs/portfolio/paymentdlg.h"
#include "dialogs/portfolio/selldlg.h"
#include "dialogs/portfolio/tradeimport.h"
#include "halvex/event.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace wsfolio;

// A dialog whose own buttons write what the user asked for before OK (a trade's Save, Insert or
// Post, a payment's, an import's Save and its formats' management) tells the pane after each, so
// that Cancel keeps it.
template <typename D>
class Told : public D {
 public:
  template <typename... A>
  Told(const DlgRequest& r, std::initializer_list<int> writing, A&&... a)
      : D(std::forward<A>(a)...), m_wrote(r.wrote), m_writing(writing) {}
  void OnCommand(int id) override {
    D::OnCommand(id);
    if (m_wrote && std::find(m_writing.begin(), m_writing.end(), id) != m_writing.end()) m_wrote();
  }

 private:
  std::function<void()> m_wrote;
  std::vector<int> m_writing;
};

// Runs a trade dialog as a child target of the pane, so that it can ask for stock details.
template <typename D>
int Result(D& dlg) {
  return dlg.DoModal() == kIdOk ? kIdOk : kIdCancel;
}

template <typename D>
int RunTradeDialog(CWSFolioView& pane, D& dlg, int mode) {
  dlg.m_nMode = mode;
  ZypeerTarget* parent = pane.peerParent;
  if (parent) parent->RegisterTarget(&dlg, kDialogOrder);
  int result = kIdCancel;
  try {
    result = dlg.DoModal();
  } catch (...) {
    if (parent) parent->RemoveTarget(&dlg);
    throw;
  }
  if (parent) parent->RemoveTarget(&dlg);
  return result == kIdOk ? kIdOk : kIdCancel;
}

class ProgramDialogs : public FolioDialogs {
 public:
  int Open(CWSFolioView& pane, DlgRequest& r) override {
    // the frame keeps the pane's explorer window there
    wxWindow* owner = pane.window;
    switch (r.kind) {
      case Dlg::Contract: {
        Told<CWSFolioContractDlg> dlg(r, {FolioTradeDlg::kAction}, r.fileKind, r.first, r.item.IsField() ? &r.item : nullptr, owner);
        return RunTradeDialog(pane, dlg, r.mode);
      }
      case Dlg::Sell: {
        Told<CWSTradeSellDlg> dlg(r, {FolioTradeDlg::kAction}, r.fileKind, r.first, r.item.IsField() ? &r.item : nullptr, owner);
        return RunTradeDialog(pane, dlg, r.mode);
      }
      case Dlg::ModelTrade: {
        Told<CWSTradeCreateModelDlg> dlg(r, {FolioTradeDlg::kAction}, r.first, r.item.IsField() ? &r.item : nullptr, owner);
        return RunTradeDialog(pane, dlg, r.mode ? r.mode : int{CWSTradeCreateModelDlg::kSave});
      }
      case Dlg::FolioAccount: {
        CWSFolioAccountDlg dlg(r.first, r.item.IsField() ? &r.item : nullptr, owner);
        return Result(dlg);
      }
      case Dlg::ModelAccount: {
        CWSModelAccountDlg dlg(r.first, r.item.IsField() ? &r.item : nullptr, owner);
        return Result(dlg);
      }
      case Dlg::FolioTransaction: {
        CWSFolioTransactionDlg dlg(r.first, owner);
        return Result(dlg);
      }
      case Dlg::FolioDividends: {
        CWSFolioDividendsDlg dlg(r.first, nullptr, owner);
        return Result(dlg);
      }
      case Dlg::ModelTransaction: {
        CWSModelTransactionDlg dlg(r.first, nullptr, owner);
        return Result(dlg);
      }
      case Dlg::FolioPayment: {
        Told<CWSFolioPaymentDlg> dlg(r, {CWSFolioPaymentDlg::kAction}, r.first, r.item.IsField() ? &r.item : nullptr, owner);
        dlg.m_nMode = r.mode;
        return Result(dlg);
      }
      case Dlg::ParseTrans: {
        Told<CWSFolioParseTransDlg> dlg(r, {FolioParseDlg::kSave, FolioParseDlg::kManage}, r.first, owner);
        dlg.Serialise();
        return Result(dlg);
      }
      case Dlg::ParseDivns: {
        Told<CWSFolioParseDivnsDlg> dlg(r, {FolioParseDlg::kSave, FolioParseDlg::kManage}, r.extra, r.first, owner);
        return Result(dlg);
      }
      case Dlg::ConfigureFolio: {
        QVFolioConfigureDlg dlg(r.first);
        dlg.m_name = r.name;
        return dlg.DoModal(owner) == kIdOk ? kIdOk : kIdCancel;
      }
      case Dlg::ConfigureModel: {
        QVModelConfigureDlg dlg(r.first);
        dlg.m_name = r.name;
        return dlg.DoModal(owner) == kIdOk ? kIdOk : kIdCancel;
      }
      default: return NotYetAvailable(r.kind);
    }
  }

 private:
  // A kind the program has no dialog for.
  static int NotYetAvailable(Dlg kind) {
    Zypevent::MakeEvent(Zypevent::kWarning)
        ->Module_(L"%s::DoModal", DlgClassName(kind))
        ->Message(L"The %s dialog is not available in this program", DlgClassName(kind))
        ->SetLast();
    return kNotAvailable;
  }
};

}  // namespace

FolioDialogs& ProgramFolioDialogs() {
  static ProgramDialogs dialogs;
  return dialogs;
}
