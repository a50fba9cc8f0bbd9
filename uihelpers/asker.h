// Questions to the user: caption, text, buttons and icon in, the button chosen out.
//
// Models ask through an Asker they are given, so they run headless: the program hands them the
// message box (MessageBoxAsker, in HalvexMFC's window helpers), tests a ScriptedAsker.
#pragma once
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum class AskButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel };
enum class AskIcon { None, Information, Question, Warning, Error };
// The answers carry the dialog result numbers callers compare with (IDOK, IDCANCEL, IDRETRY, IDYES,
// IDNO).
enum class AskAnswer { OK = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

class Asker {
 public:
  virtual ~Asker() = default;
  virtual AskAnswer Ask(std::wstring_view caption, std::wstring_view text, AskButtons buttons, AskIcon icon) = 0;
};

// The wx message box (task-modal over the active top window); the process keeps one.
Asker& MessageBoxAsker();

// Answers from a script, in order, and keeps every question. A question the script has no answer
// for, or whose buttons cannot give the scripted answer, fails loudly: a test must not pass on a
// question it did not expect.
class ScriptedAsker : public Asker {
 public:
  struct Question {
    std::wstring caption, text;
    AskButtons buttons;
    AskIcon icon;
  };
  ScriptedAsker() = default;
  ScriptedAsker(std::initializer_list<AskAnswer> answers) : m_answers(answers) {}
  void Push(AskAnswer a) { m_answers.push_back(a); }
  std::size_t Pending() const { return m_answers.size(); }
  const std::vector<Question>& Asked() const { return m_asked; }

  AskAnswer Ask(std::wstring_view caption, std::wstring_view text, AskButtons buttons, AskIcon icon) override {
    m_asked.push_back(Question{std::wstring(caption), std::wstring(text), buttons, icon});
    if (m_answers.empty()) throw std::logic_error("unexpected question");
    AskAnswer a = m_answers.front();
    m_answers.pop_front();
    if (!Offers(buttons, a)) throw std::logic_error("scripted answer is not one of the question's buttons");
    return a;
  }
  static bool Offers(AskButtons b, AskAnswer a) {
    switch (b) {
      case AskButtons::OK: return a == AskAnswer::OK;
      case AskButtons::OKCancel: return a == AskAnswer::OK || a == AskAnswer::Cancel;
      case AskButtons::YesNo: return a == AskAnswer::Yes || a == AskAnswer::No;
      case AskButtons::YesNoCancel: return a == AskAnswer::Yes || a == AskAnswer::No || a == AskAnswer::Cancel;
      case AskButtons::RetryCancel: return a == AskAnswer::Retry || a == AskAnswer::Cancel;
    }
    return false;
  }

 private:
  std::deque<AskAnswer> m_answers;
  std::vector<Question> m_asked;
};
