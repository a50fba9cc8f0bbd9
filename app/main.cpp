// Vantelo: the program.
#include <wx/wx.h>

#include "uihelpers/HalvexMFC.h"

namespace {

class MainFrame : public wxFrame {
 public:
  MainFrame() : wxFrame(nullptr, wxID_ANY, "Vantelo", wxDefaultPosition, wxSize(1280, 800)) {
    CreateStatusBar();
    SetStatusText("Ready");
  }
};

class VanteloApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new MainFrame();
    frame->Show();
    return true;
  }
};

}  // namespace

wxIMPLEMENT_APP(VanteloApp);
