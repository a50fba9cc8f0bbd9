#include "app/shell/tavrinapp.h"

#include <algorithm>

#include "halvex/event.h"
#include "platform/text.h"

ZypmsgMgrList g_listZypmsgMgr;
ZypmsgMgr* CTavrinApp::m_pWSpaceMgr = nullptr;

bool ZypmsgMgrList::Contains(const ZypmsgMgr* store) const {
  return std::any_of(m_stores.begin(), m_stores.end(), [&](const auto& s) { return s.get() == store; });
}

void ZypmsgMgrList::Append(std::unique_ptr<ZypmsgMgr> store) {
  if (store && !Contains(store.get())) m_stores.push_back(std::move(store));
}

bool ZypmsgMgrList::Close(ZypmsgMgr* store) {
  auto it = std::find_if(m_stores.begin(), m_stores.end(), [&](const auto& s) { return s.get() == store; });
  if (it == m_stores.end()) return false;
  m_stores.erase(it);
  return true;
}

ZypmsgMgr* CTavrinApp::FindDStore(const wchar_t* rootName) {
  if (!rootName) return nullptr;
  for (std::size_t i = 0; i < g_listZypmsgMgr.size(); ++i) {
    ZypmsgMgr* s = g_listZypmsgMgr.at(i);
    if (s->r_Attr().Exists(L"$QVStore") && plat::iequals(s->GetRootname(), rootName)) return s;
  }
  return nullptr;
}

void CTavrinApp::InsertDStore(void*, ZypmsgMgr* store) {
  if (!store) return;
  const std::wstring name = store->GetRootname();
  for (std::size_t i = 0; i < g_listZypmsgMgr.size(); ++i)
    if (plat::iequals(g_listZypmsgMgr.at(i)->GetRootname(), name))
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"CTavrinApp::InsertDStore")
          ->Message(L"Vantelo Data Store[%s] is already open", name.c_str())
          ->Throw();
  g_listZypmsgMgr.Append(std::unique_ptr<ZypmsgMgr>(store));
}

ZypmsgMgr* CTavrinApp::SelectAttachment(int, const wchar_t* kind, const wchar_t* rootName) {
  for (std::size_t i = 0; i < g_listZypmsgMgr.size(); ++i) {
    ZypmsgMgr* s = g_listZypmsgMgr.at(i);
    if (kind && s->r_Attr().Exists(kind) && rootName && plat::iequals(s->GetRootname(), rootName)) return s;
  }
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"CTavrinApp::SelectAttachment")
      ->Message(L"Vantelo %s[%s] attachment not found", kind ? kind : L"", rootName ? rootName : L"")
      ->Throw();
  return nullptr;
}
