#include "app/shell/opentabs.h"

#include "app/shell/viewrequests.h"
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

}  // namespace

// The tabs' entries written on a root of their own, the entries kept unopened put back at their places.
QevmsgField OpenTabs::Scratch() const {
  const Now now = Read();
  QevmsgField root(L"Workspace");
  for (WorkspaceTab* tab : now.tabs)
    if (tab) tab->WriteRestart(root, tab == now.active);
  if (m_unopened.empty()) return root;
  QevmsgField restarts = root.r_Attr().DeclareItem(kRestarts);
  for (const Kept& k : m_unopened) {
    QevmsgField entry = restarts.r_Desc().InsertAt(k.index, k.entry);
    if (entry.IsVoid()) Zypevent::ThrowZypevent();
    // the tab in front is one that is open
    if (now.active) entry.r_Attr().Delete(L"$TabViewActive");
  }
  return root;
}

void OpenTabs::KeepUnopened(const QevmsgField& workspaceRoot, const std::vector<std::uint32_t>& indexes) {
  m_unopened.clear();
  QevmsgField restarts = RestartsOf(workspaceRoot);
  if (!restarts.IsField()) return;
  for (std::uint32_t i : indexes)
    if (i < restarts.r_Desc().GetCount()) m_unopened.push_back(Kept{i, restarts.r_Desc().GetAt(i).Clone()});
}

void OpenTabs::Closed() {
  m_saved.clear();
  m_unopened.clear();
}

WorkspaceOpening::WorkspaceOpening(ZypmsgMgr* workspace)
    : m_clean(workspace && !workspace->IsModified() ? storeid::Of(workspace) : 0) {}

void WorkspaceOpening::Loaded() {
  // the same workspace still open
  if (ZypmsgMgr* ws = m_clean ? storeid::Find(m_clean) : nullptr) ws->SetModified(false);
  m_clean = 0;
}

std::wstring OpenTabs::ListOf(const QevmsgField& workspaceRoot) { return TextOf(RestartsOf(workspaceRoot)); }

void OpenTabs::Opened(const QevmsgField& workspaceRoot) { m_saved = ListOf(workspaceRoot); }

bool OpenTabs::Changed() const {
  for (WorkspaceTab* tab : Read().tabs)
    if (tab && tab->HasWorkspaceChanges()) return true;
  // a tab that cannot write its entry counts as a change: the save says what failed
  try {
    QevmsgField root = Scratch();
    return ListOf(root) != m_saved;
  } catch (...) {
    return true;
  }
}

void OpenTabs::Write(QevmsgField& workspaceRoot) {
  QevmsgField root = Scratch();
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
