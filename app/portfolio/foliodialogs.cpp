// The dialogs the explorer panes open, as the program has them. The contract and sell dialogs
// run here; the account, folder, payment, import, modelled-trade and configuration dialogs are
// not in the program yet and answer "not available" from the one place below.
#include "app/portfolio/foliopane.h"

#include "dialogs/portfolio/contractdlg.h"
#include "dialogs/portfolio/selldlg.h"
#include "halvex/event.h"

namespace {

using namespace wsfolio;

// Runs a trade dialog as a child target of the pane, so that it can ask for stock details.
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
    wxWindow* owner = static_cast<wxWindow*>(pane.window);
    switch (r.kind) {
      case Dlg::Contract: {
        CWSFolioContractDlg dlg(r.fileKind, r.first, r.item.IsField() ? &r.item : nullptr, owner);
        return RunTradeDialog(pane, dlg, r.mode);
      }
      case Dlg::Sell: {
        CWSTradeSellDlg dlg(r.fileKind, r.first, r.item.IsField() ? &r.item : nullptr, owner);
        return RunTradeDialog(pane, dlg, r.mode);
      }
      default: return NotYetAvailable(r.kind);
    }
  }

 private:
  // The dialogs still to come into the program: the account, transaction, dividend, payment and
  // import dialogs, the modelled-trade dialog and the attachment configuration.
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
