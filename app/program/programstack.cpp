// The services the chart tabs' intake asks the program for: the attachment explorer, the AI
// address dialog, the script runner and the address opener.
#include "app/program/programstack.h"

#include <string>

#include <wx/window.h>

#include "app/charts/stackintake.h"
#include "app/charts/stackview.h"
#include "app/shell/wsdocument.h"
#include "dialogs/importui/aiurlsdlg.h"
#include "dialogs/portfolio/modeltradedlg.h"
#include "dialogs/select/selectdlg.h"
#include "dialogs/sets/openaddress.h"
#include "python/ZypmsgPython.h"

namespace {

// What a script sees of the tab that runs it.
class ProgramChartView final : public ZyChartView {
 public:
  explicit ProgramChartView(CStackView& view) : m_view(view) {}
  CStackView& View() const { return m_view; }
  std::wstring ScriptFile() const override { return m_view.RunScriptPath(); }

 private:
  CStackView& m_view;
};

class ProgramStackServices final : public charts::StackServices {
 public:
  explicit ProgramStackServices(const WorkspaceDocument& workspace) : m_workspace(workspace) {}
  bool PickAttachmentItem(wxWindow* owner, const std::list<std::wstring>& filters, QevmsgField& node,
                          std::wstring& path) override {
    OfferedStores stores = m_workspace.Attached();
    CWSDataExplorerDlg dlg(owner);
    dlg.m_pListZypmsgMgr = &stores;
    dlg.m_listFilters = filters;
    if (dlg.DoModal() != 1) return false;
    node.Seat(dlg.GetSelectedObject());
    path = dlg.GetSelectedItemPath();
    return node.IsField();
  }
  // The modelled-trade dialog over the attached stores, registered under the tab so that the
  // model pane's error reply finds it.
  int RunModelTradeDialog(wxWindow* owner, QevmsgField& node, const charts::ModelTradePreset& preset) override {
    std::vector<ZypmsgMgr*> stores = m_workspace.Attached();
    CWSTradeCreateModelDlg dlg(node, nullptr, owner);
    dlg.m_nMode = preset.mode;
    dlg.m_pListStores = &stores;
    dlg.m_code = preset.code;
    dlg.m_stockName = preset.description;
    dlg.m_date = preset.date;
    dlg.m_dateValid = preset.date != 0;
    dlg.m_unitPrice = preset.unitPrice;
    auto* parent = dynamic_cast<ZypeerTarget*>(owner);
    if (parent) parent->RegisterTarget(&dlg, -127);
    int result = 0;
    try {
      result = dlg.DoModal();
    } catch (...) {
      if (parent) parent->RemoveTarget(&dlg);
      throw;
    }
    if (parent) parent->RemoveTarget(&dlg);
    return result;
  }
  int RunAiURLsDialog(wxWindow* owner, QevmsgField& repository, const std::wstring& title, std::uint32_t code,
                      std::uint32_t sink) override {
    CManageAiURLsDlg dlg(repository, owner);
    dlg.m_title = title;
    dlg.m_testCode = code;
    dlg.m_testSink = sink;
    return dlg.DoModal();
  }
  QevmsgField AiRepository(QevmsgField& viewConfig) override {
    return CommonChartDefs4AiURLs(CManageAiURLsDlg::GetAiURLsObject(viewConfig, true), 0);
  }
  int PythonInstalled() override { return PythonAutomation_IsInstalled(); }
  // root runs scripts where the variable allows it, so the chart offers them there
  bool Elevated() override { return PythonAutomation_RootRefused(); }
  int RunAdvisor(CStackView& view, GraphCStack& stack, const std::string& text) override {
    ProgramChartView v(view);
    return ExpertAdvisor_RunScript(&v, &stack, text.c_str());
  }
  bool OpenAddress(const std::wstring& url, Asker& asker, const std::wstring& module) override {
    return OpenStoredAddress(url, asker, DesktopOpener(), module, true);
  }

 private:
  const WorkspaceDocument& m_workspace;
};

}  // namespace

void InstallProgramStackServices(const WorkspaceDocument& workspace) {
  static ProgramStackServices services(workspace);
  charts::SetStackServices(&services);
}
