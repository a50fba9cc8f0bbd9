// Choosing files and folders: the commands ask through a chooser they are given, so they run
// headless. The program gives the wx file dialog (CWxFileChooser), tests a ScriptedChooser.
#pragma once
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct CFileDialogSpec {
  bool save = false;  // save style (else open style)
  std::wstring title, defaultExt, filter;
  bool hideReadOnly = false, overwritePrompt = false, noRecent = false;
  bool folder = false;  // a folder picker (title only)
};

class CFileChooser {
 public:
  virtual ~CFileChooser() = default;
  // The chosen path, or nothing when the user cancelled.
  virtual std::optional<std::wstring> Choose(const CFileDialogSpec& spec) = 0;
};

// Answers from a script and keeps every dialog shown. A dialog without a scripted answer fails
// loudly. An empty answer stands for Cancel.
class ScriptedChooser : public CFileChooser {
 public:
  void Push(std::wstring path) { m_answers.push_back(std::move(path)); }
  void PushCancel() { m_answers.push_back(std::nullopt); }
  std::size_t Pending() const { return m_answers.size(); }
  const std::vector<CFileDialogSpec>& Shown() const { return m_shown; }
  std::optional<std::wstring> Choose(const CFileDialogSpec& spec) override {
    m_shown.push_back(spec);
    if (m_answers.empty()) throw std::logic_error("unexpected file dialog");
    auto a = m_answers.front();
    m_answers.pop_front();
    return a;
  }

 private:
  std::deque<std::optional<std::wstring>> m_answers;
  std::vector<CFileDialogSpec> m_shown;
};
