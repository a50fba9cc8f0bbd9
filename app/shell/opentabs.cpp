#include "app/shell/opentabs.h"

#include "halvex/event.h"

namespace {

constexpr const wchar_t* kRestarts = L"Restarts";

QevmsgField RestartsOf(const QevmsgField& root) {
  if (!root.IsField()) return {};
  QevmsgObject list = root.r_Attr().SelectObject(kRestarts);
  return list.IsField() ? QevmsgField(list) : QevmsgField();
}

// An empty list and no list are the same: nothing to reopen.
std::wstring TextOf(const QevmsgField& restarts) {
  if (!restarts.IsField() || restarts.r_Desc().GetCount() == 0) return {};
  return restarts.ToText(1);
}

// The tabs' entries written on a root of their own.
QevmsgField Scratch(const OpenTabs::Now& now) {
  QevmsgField root(L"Workspace");
  for (WorkspaceTab* tab : now.tabs)
    if (tab) tab->WriteRestart(root, tab == now.active);
  return root;
}

}  // namespace

std::wstring OpenTabs::ListOf(const QevmsgField& workspaceRoot) { return TextOf(RestartsOf(workspaceRoot)); }

void OpenTabs::Opened(const QevmsgField& workspaceRoot) { m_saved = ListOf(workspaceRoot); }

bool OpenTabs::Changed() const {
  const Now now = Read();
  for (WorkspaceTab* tab : now.tabs)
    if (tab && tab->HasWorkspaceChanges()) return true;
  // a tab that cannot write its entry counts as a change: the save says what failed
  try {
    QevmsgField root = Scratch(now);
    return ListOf(root) != m_saved;
  } catch (...) {
    return true;
  }
}

void OpenTabs::Write(QevmsgField& workspaceRoot) {
  QevmsgField root = Scratch(Read());
  QevmsgField fresh = RestartsOf(root);
  const std::wstring text = TextOf(fresh);
  // the same list already there is left alone: the file changes only with the tabs
  if (text != ListOf(workspaceRoot)) {
    QevmsgField restarts = workspaceRoot.r_Attr().DeclareItem(kRestarts);
    if (!restarts.IsField()) Zypevent::ThrowZypevent();
    if (fresh.IsField()) restarts = fresh;
    else restarts.Truncate(0, true);
  }
  m_saved = text;
}

void OpenTabs::Saved() {
  for (WorkspaceTab* tab : Read().tabs)
    if (tab) tab->WorkspaceSaved();
}
