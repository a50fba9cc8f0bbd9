#include "app/scripting/scriptwatch.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/mainframe.h"
#include "app/shell/outputwnd.h"
#include "python/ZypmsgPython.h"

namespace {

constexpr std::size_t kMaxPending = 1 << 20;  // bytes of output held between two hand-overs

class ScriptRunWatch : public zypy::RunWatch {
 public:
  bool Running() override {
    if (!m_window) Open();
    // the Cancel button's click and the repaints; timers and the rest wait for the run's end
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
      loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
    HandOver(false);
    return !m_cancelled;
  }
  void Printed(const std::string& utf8) override {
    m_pending += utf8;
    // a flood: the newest text is what the list keeps anyway
    if (m_pending.size() > kMaxPending) {
      const std::size_t cut = m_pending.find('\n', m_pending.size() - kMaxPending / 2);
      m_pending.erase(0, cut == std::string::npos ? m_pending.size() - kMaxPending / 2 : cut + 1);
    }
  }
  void Ended(bool) override {
    HandOver(true);
    m_disabler.reset();
    if (m_window) m_window->Destroy();
    m_window = nullptr;
    m_cancelled = false;
    m_outputShown = false;
  }

 private:
  void Open() {
    CMainFrame* frame = CMainFrame::Main();
    m_window = new wxDialog(frame, wxID_ANY, "Python Script Running", wxDefaultPosition, wxDefaultSize,
                            wxCAPTION | wxCLOSE_BOX);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(m_window, wxID_ANY, "A Python script is running.\nCancel stops it."), 0, wxALL, 12);
    auto* cancel = new wxButton(m_window, wxID_CANCEL, "Cancel");
    sizer->Add(cancel, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    m_window->SetSizerAndFit(sizer);
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_cancelled = true; });
    m_window->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
      m_cancelled = true;
      e.Veto();
    });
    m_window->CentreOnParent();
    m_window->Show();
    // only the window takes the user's hand while the script runs
    m_disabler = std::make_unique<wxWindowDisabler>(m_window);
    m_window->Update();
  }
  // The whole lines printed so far (all at the run's end) to the output pane.
  void HandOver(bool all) {
    if (all && !m_pending.empty() && m_pending.back() != '\n') m_pending += '\n';
    const std::size_t end = m_pending.rfind('\n');
    if (end == std::string::npos) return;
    std::vector<wxString> lines;
    std::size_t from = 0;
    while (from <= end) {
      const std::size_t nl = m_pending.find('\n', from);
      std::string line = m_pending.substr(from, nl - from);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(wxString::FromUTF8(line));
      from = nl + 1;
    }
    m_pending.erase(0, end + 1);
    CMainFrame* frame = CMainFrame::Main();
    if (COutputWnd* out = frame ? frame->GetOutputWnd() : nullptr) {
      out->AddScriptOutput(lines, !m_outputShown);
      m_outputShown = true;
    }
  }
  wxDialog* m_window = nullptr;
  std::unique_ptr<wxWindowDisabler> m_disabler;
  bool m_cancelled = false;
  bool m_outputShown = false;  // this run's output reached the pane
  std::string m_pending;
};

}  // namespace

void InstallScriptRunWatch() {
  static ScriptRunWatch* watch = nullptr;
  if (watch) return;
  watch = new ScriptRunWatch;  // lives as long as the interpreter may run scripts
  zypy::SetRunWatch(watch);
}
