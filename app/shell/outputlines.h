// The lines of the output pane's "Events List": each reported event becomes a few indented lines
// (class and module, result code, description lines, advice), tabs expanded every 7 columns, and
// the list is cut back to its newest 500 lines before each event is added.
//
// Threads: one thread (the pane's, the user-interface thread).
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

class Zypevent;

// The pane's pop-up, in its order: each entry's command and what the list does with it.
enum class OutputAction { None, Copy, Clear, Hide };
struct OutputMenuEntry {
  unsigned id;  // 0: a separator
  const wchar_t* text;
  OutputAction action;
};
const std::vector<OutputMenuEntry>& OutputMenu();

class COutputLines {
 public:
  static constexpr std::size_t kMaxLines = 500;
  static constexpr unsigned kTabStop = 7;

  // The event's lines, tabs expanded; empty lines left out.
  static std::vector<std::wstring> FormatEvent(const Zypevent& e);

  struct Change {
    std::size_t removed = 0;  // oldest lines dropped from the front
    std::size_t added = 0;    // lines appended at the end
  };
  Change AddEvent(const Zypevent& e);
  void Clear() { m_lines.clear(); }
  std::size_t size() const { return m_lines.size(); }
  const std::wstring& operator[](std::size_t i) const { return m_lines[i]; }

 private:
  std::deque<std::wstring> m_lines;
};
