// The message-box asker.
#include <wx/msgdlg.h>
#include <wx/app.h>
#include <wx/window.h>

#include "uihelpers/asker.h"

namespace {

// Shows a modal wx message dialog and turns its result into an AskAnswer. Ask builds one style
// word from the button set and the icon, runs the box over the application's top window, then
// reads the returned id together with the button set, since wxID_OK and a closed box mean
// different answers for different sets.
class WxMessageBoxAsker : public Asker {
 public:
  AskAnswer Ask(std::wstring_view caption, std::wstring_view text, AskButtons buttons, AskIcon icon) override {
    long style = 0;
    switch (buttons) {
      case AskButtons::OK: style = wxOK; break;
      case AskButtons::OKCancel: style = wxOK | wxCANCEL; break;
      case AskButtons::YesNo: style = wxYES_NO; break;
      case AskButtons::YesNoCancel: style = wxYES_NO | wxCANCEL; break;
      case AskButtons::RetryCancel: style = wxOK | wxCANCEL; break;  // OK relabelled below
    }
    switch (icon) {
      case AskIcon::None: style |= wxICON_NONE; break;
      case AskIcon::Information: style |= wxICON_INFORMATION; break;
      case AskIcon::Question: style |= wxICON_QUESTION; break;
      case AskIcon::Warning: style |= wxICON_WARNING; break;
      case AskIcon::Error: style |= wxICON_ERROR; break;
    }
    // Without a running application the box has no parent and stands alone.
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxMessageDialog box(parent, wxString(std::wstring(text)), wxString(std::wstring(caption)), style);
    if (buttons == AskButtons::RetryCancel) box.SetOKCancelLabels("&Retry", wxID_CANCEL);
    switch (box.ShowModal()) {
      // Retry shares wxID_OK with OK, so only the requested button set tells them apart.
      case wxID_OK: return buttons == AskButtons::RetryCancel ? AskAnswer::Retry : AskAnswer::OK;
      case wxID_YES: return AskAnswer::Yes;
      case wxID_NO: return AskAnswer::No;
      default:  // closing the box is the safe answer its buttons offer
        return buttons == AskButtons::YesNo ? AskAnswer::No
               : buttons == AskButtons::OK  ? AskAnswer::OK
                                            : AskAnswer::Cancel;
    }
  }
};

}  // namespace

Asker& MessageBoxAsker() {
  // Built on the first call; every caller shares this one stateless object.
  static WxMessageBoxAsker asker;
  return asker;
}
