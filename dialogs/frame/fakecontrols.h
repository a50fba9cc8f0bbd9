// Controls without a window for the dialog models' tests: they keep what the model writes, let a
// test type into them, and behave like the real boxes where a model relies on it (a sorted combo
// box inserts in order, a tab index outside the tabs is ignored, a refused page fails to create).
#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/frame/memcontrols.h"

class FakeControls : public MemoryControls {
 public:
  struct Tabs {
    std::vector<std::unique_ptr<FakeControls>> pages;
    std::vector<std::wstring> texts;
    int cur = -1;
  };

  explicit FakeControls(const DlgDef* def = nullptr) : MemoryControls(def) {}

  std::map<int, Tabs> tabs;
  int failPageAt = -1;                  // AddPage answers null from this page on
  std::wstring chosenFolder;            // what the folder chooser answers; empty: cancelled
  std::vector<std::wstring> chooserTitles;

  // As if typed: the box's limit applies.
  void Type(int id, const std::wstring& t) { SetText(id, t); }
  DlgControls* AddPage(int tabId, const DlgDef& page, const std::wstring& text) override {
    Tabs& t = tabs[tabId];
    if (failPageAt >= 0 && static_cast<int>(t.pages.size()) >= failPageAt) return nullptr;
    t.pages.push_back(std::make_unique<FakeControls>(&page));
    t.texts.push_back(text);
    if (t.cur < 0) t.cur = 0;
    return t.pages.back().get();
  }
  int GetCurTab(int tabId) override { return tabs.count(tabId) ? tabs[tabId].cur : -1; }
  void SetCurTab(int tabId, int index) override {
    Tabs& t = tabs[tabId];
    if (index >= 0 && index < static_cast<int>(t.pages.size())) t.cur = index;
  }
  bool ChooseFolder(const std::wstring& title, std::wstring& path) override {
    chooserTitles.push_back(title);
    if (chosenFolder.empty()) return false;
    path = chosenFolder;
    return true;
  }

  FakeControls& Page(int tabId, int i) { return *tabs[tabId].pages.at(i); }
};
