#include "app/shell/wxfilechooser.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

#include "uihelpers/apphelpers.h"

std::wstring CWxFileChooser::WxFilter(const std::wstring& filter) {
  std::wstring f = filter;
  while (!f.empty() && f.back() == L'|') f.pop_back();
  return f;
}

std::optional<std::wstring> CWxFileChooser::Choose(const CFileDialogSpec& spec) {
  if (spec.folder) {
    wxDirDialog dlg(m_parent, wxString(spec.title), CWndApp_ChooserFolder(L"folder"), wxDD_DEFAULT_STYLE);
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    CWndApp_RememberChooserFolder(L"folder", dlg.GetPath().ToStdWstring());
    return dlg.GetPath().ToStdWstring();
  }
  long style = spec.save ? wxFD_SAVE : wxFD_OPEN;
  if (spec.overwritePrompt && spec.save) style |= wxFD_OVERWRITE_PROMPT;
  const std::wstring kind = spec.defaultExt.empty() ? spec.filter : spec.defaultExt;
  wxFileDialog dlg(m_parent, wxString(spec.title), CWndApp_ChooserFolder(kind), "", wxString(WxFilter(spec.filter)),
                   style);
  if (dlg.ShowModal() != wxID_OK) return std::nullopt;
  std::wstring path = dlg.GetPath().ToStdWstring();
  // a dialog answered without being shown (the journeys' hook) has no toolkit widget to ask: its
  // folder and name are what was set
  if (path.empty() && !dlg.GetFilename().empty())
    path = (wxFileName(dlg.GetDirectory(), dlg.GetFilename())).GetFullPath().ToStdWstring();
  CWndApp_RememberChooserFolder(kind, path);
  // the default extension, as the class library's dialog adds it
  if (!spec.defaultExt.empty() && path.find(L'.', path.find_last_of(L'/') == std::wstring::npos ? 0 : path.find_last_of(L'/')) == std::wstring::npos)
    path += L"." + spec.defaultExt;
  return path;
}
