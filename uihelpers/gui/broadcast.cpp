// The process's window broadcast registry.
#include <deque>

#include "uihelpers/wndbcast.h"

namespace {

// Created with the library and never torn down, so a window destroyed late in process exit can
// still cancel its registrations.
std::deque<BCastRegister*>& Registry() {
  static auto* list = new std::deque<BCastRegister*>();
  return *list;
}

}  // namespace

CWnd::~CWnd() { CWnd_BCastCancel(this); }

int CWnd_BCastRegister(CWnd* wnd, UINT msg, BOOL bRegister) {
  auto& list = Registry();
  // Rotate through the list once: entries ahead of the pair end up behind those after it.
  BCastRegister* found = nullptr;
  for (std::size_t n = list.size(); n > 0; --n) {
    BCastRegister* e = list.front();
    list.pop_front();
    if (e->wnd == wnd && e->msg == msg) {
      found = e;
      break;
    }
    list.push_back(e);
  }
  if (bRegister) {
    if (!found) found = new BCastRegister{wnd, msg};
    list.push_back(found);
  } else {
    delete found;
  }
  return 1;
}

int CWnd_BCastCancel(const CWnd* wnd) {
  auto& list = Registry();
  int removed = 0;
  for (std::size_t n = list.size(); n > 0; --n) {
    BCastRegister* e = list.front();
    list.pop_front();
    if (e->wnd == wnd) {
      delete e;
      ++removed;
    } else {
      list.push_back(e);
    }
  }
  return removed ? 1 : 0;
}

int CWnd_BCastMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  int matched = 0;
  // Posting never re-enters the registry, so walking the list directly is safe.
  for (BCastRegister* e : Registry()) {
    if (e->msg != msg) continue;
    matched = 1;
    PostMessage(e->wnd->GetSafeHwnd(), msg, wParam, lParam);
  }
  return matched;
}
