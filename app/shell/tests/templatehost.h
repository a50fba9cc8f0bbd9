// For GUI tests of tabs: the application's tab requests over a document manager that holds the
// templates of the rows given, after the caller's registration filled their classes.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <wx/docview.h>

#include "app/shell/doctemplates.h"
#include "app/shell/tabframes.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/viewrequests.h"
#include "uihelpers/asker.h"

class TemplateTabHost : public CTabRequestHost {
 public:
  TemplateTabHost(void (*registration)(), const std::vector<int>& rows) {
    registration();
    for (int n : rows) {
      const CTavrinDocTemplate& t = TavrinDocTemplates()[static_cast<std::size_t>(n - 1)];
      m_templates[n] = new wxDocTemplate(&docs, "Tab", "", "", "", wxString(t.document), wxString(t.view),
                                         t.docClass, t.viewClass);
    }
  }
  wxDocManager docs;
  ScriptedAsker asker;
  std::vector<ITabView*> TabViews() override { return AllTabViews(); }
  void OpenTemplate(int number, const std::wstring& path) override {
    auto it = m_templates.find(number);
    ASSERT_NE(it, m_templates.end()) << "no template " << number;
    OpenDocTemplate(it->second, path, &CTavrinApp::m_workspace);
  }
  void OpenExternalURL(const std::wstring&) override { ADD_FAILURE() << "system browser"; }
  void OpenLocalFile(const std::wstring&) override { ADD_FAILURE() << "local file"; }
  Asker& RequestAsker() override { return asker; }
  bool ExternalURLSwitch() const override { return false; }

 private:
  std::map<int, wxDocTemplate*> m_templates;  // owned by the manager
};
