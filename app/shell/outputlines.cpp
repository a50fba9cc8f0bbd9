/*
 * Turns an event into indented text lines and keeps them in a bounded queue. AddEvent trims the
 * queue, appends what FormatEvent returns and reports both counts, so a view can follow the change
 * without comparing lines.
 */
#include "app/shell/outputlines.h"

#include "app/shell/commands.h"
#include "halvex/event.h"
#include "platform/text.h"
#include "uihelpers/texthelpers.h"

const std::vector<OutputMenuEntry>& OutputMenu() {
  static const std::vector<OutputMenuEntry> menu = {
      {shellcmd::ID_EDIT_COPY, L"&Copy", OutputAction::Copy},
      {shellcmd::ID_EDIT_CLEAR, L"&Clear", OutputAction::Clear},
      {0, nullptr, OutputAction::None},
      {shellcmd::ID_VIEW_OUTPUTWND, L"&Hide", OutputAction::Hide},
  };
  return menu;
}

std::vector<std::wstring> COutputLines::FormatEvent(const Zypevent& e) {
  std::vector<std::wstring> out;
  auto add = [&](const std::wstring& line) {
    std::wstring expanded = CString_ReplaceTabs(line, kTabStop);
    if (!expanded.empty()) out.push_back(std::move(expanded));
  };
  // The class text heads the first of the module, code or message lines; after that head is a lone
  // tab.
  std::wstring head = std::wstring(e.GetClassText()) + L":\t";
  const std::wstring module = e.GetModule();
  if (!module.empty()) {
    add(head + module);
    head = L"\t";
  }
  if (const HRESULT code = e.GetHRESULT(); code != 0) {
    add(head + plat::wformat(L"HRESULT: [%i] ", static_cast<int>(code)));
    head = L"\t";
  }
  for (std::uint32_t i = 0; i < e.GetMessageCount(); ++i) {
    add(head + e.GetMessage(i));
    head = L"\t";
  }
  for (std::uint32_t i = 0; i < e.GetAdviceCount(); ++i)
    add((i == 0 ? L"\tAdvice: " : L"\t\t ") + e.GetAdvice(i));
  return out;
}

COutputLines::Change COutputLines::AddEvent(const Zypevent& e) {
  Change c;
  // The cut comes before the append, so an event may take the list past the limit: 503 lines lose
  // 3, then four new ones leave 504.
  while (m_lines.size() > kMaxLines) {
    m_lines.pop_front();
    ++c.removed;
  }
  for (std::wstring& line : FormatEvent(e)) {
    m_lines.push_back(std::move(line));
    ++c.added;
  }
  return c;
}
