// The wx file and folder dialogs behind the commands' file chooser.
#pragma once
#include <wx/window.h>

#include "app/shell/filechooser.h"

class CWxFileChooser : public CFileChooser {
 public:
  explicit CWxFileChooser(wxWindow* parent = nullptr) : m_parent(parent) {}
  void SetParent(wxWindow* parent) { m_parent = parent; }
  std::optional<std::wstring> Choose(const CFileDialogSpec& spec) override;
  // "Text|*.ext|All Files (*.*)|*.*||" as wx wants it (no empty pairs at the end).
  static std::wstring WxFilter(const std::wstring& filter);

 private:
  wxWindow* m_parent;
};
