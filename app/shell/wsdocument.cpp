/*
 * Keeps the open workspace and its attachment stores together: the document owns its own store
 * through a raw pointer, the list owns the attachments through unique_ptr. Lookups by kind walk
 * the list in order and match a marker on the store's root plus its root name, case ignored. When
 * a store is closed or freed its id is withdrawn first, so a later lookup by id cannot reach freed
 * memory. Saving writes the open tabs into the store before the store goes to disk.
 */
#include "app/shell/wsdocument.h"

#include <algorithm>
#include <utility>

#include "app/shell/viewrequests.h"
#include "halvex/event.h"
#include "platform/text.h"

bool ZypmsgMgrList::Contains(const ZypmsgMgr* store) const {
  return std::any_of(m_stores.begin(), m_stores.end(), [&](const auto& s) { return s.get() == store; });
}

void ZypmsgMgrList::Append(std::unique_ptr<ZypmsgMgr> store) {
  if (store && !Contains(store.get())) m_stores.push_back(std::move(store));
}

bool ZypmsgMgrList::Close(ZypmsgMgr* store) {
  auto it = std::find_if(m_stores.begin(), m_stores.end(), [&](const auto& s) { return s.get() == store; });
  if (it == m_stores.end()) return false;
  storeid::Forget(store);
  m_stores.erase(it);
  return true;
}

void ZypmsgMgrList::Clear() {
  for (const auto& s : m_stores) storeid::Forget(s.get());
  m_stores.clear();
}

const WorkspaceDocument& WorkspaceDocument::None() {
  static const WorkspaceDocument none;
  return none;
}

// Tabs count only while a store is open, so leftover tab changes do not make a closed workspace
// look modified.
bool WorkspaceDocument::IsModified() const { return store && (store->IsModified() || tabs.Changed()); }

bool WorkspaceDocument::Save(const wchar_t* path) {
  if (!store) return false;
  try {
    tabs.Write(*store);
  } catch (...) {
    // the entry of a tab that could not be written: the save goes on without it, said once
    Zypevent_ReportCaught(L"CTavrinApp::SaveWorkspace");
  }
  const bool saved = path ? store->Save(path) != 0 : store->Save() != 0;
  // After a failed save the tabs are not told they were saved, so their changes still count in
  // IsModified.
  if (saved) tabs.Saved();
  return saved;
}

// Nulling the pointer is what makes IsModified and Save treat the workspace as closed. The
// attachments stay listed and are closed separately.
void WorkspaceDocument::Free() {
  storeid::Forget(store);
  delete store;
  store = nullptr;
}

ZypmsgMgr* WorkspaceDocument::FindDStore(const wchar_t* rootName) const {
  if (!rootName) return nullptr;
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    ZypmsgMgr* s = attachments.at(i);
    if (s->r_Attr().Exists(L"$QVStore") && plat::iequals(s->GetRootname(), rootName)) return s;
  }
  return nullptr;
}

std::size_t WorkspaceDocument::InsertDStore(ZypmsgMgr* added) {
  if (!added) return attachments.size();
  const std::wstring name = added->GetRootname();
  // Checked before the unique_ptr takes the pointer, which leaves a refused store with the caller.
  if (FindDStore(name.c_str()))
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"CTavrinApp::InsertDStore")
        ->Message(L"Application data store [%s] already exists", name.c_str())
        ->Throw();
  attachments.Append(std::unique_ptr<ZypmsgMgr>(added));
  return attachments.size();
}

// An existing attribute wins over a descendant of the same name. The descendant is returned only
// when declare is false; declaring is the one path here that changes the store.
QevmsgField WorkspaceDocument::AttachList(const wchar_t* name, bool declare) const {
  if (!store) return QevmsgField();
  QevmsgObject attr = store->r_Attr().SelectObject(name);
  if (attr.IsField()) return QevmsgField(attr);
  QevmsgObject old = store->r_Desc().SelectObject(name);
  if (old.IsField() && !declare) return QevmsgField(old);
  return declare ? store->r_Attr().DeclareItem(name) : QevmsgField();
}

std::vector<ZypmsgMgr*> WorkspaceDocument::Attached() const {
  std::vector<ZypmsgMgr*> out;
  for (std::size_t i = 0; i < attachments.size(); ++i) out.push_back(attachments.at(i));
  return out;
}

namespace {
const wchar_t* KindWord(const wchar_t* kind) {
  static const std::pair<const wchar_t*, const wchar_t*> words[] = {
      {L"$WSAdvisors", L"Workspace"}, {L"$QVStore", L"Datastore"}, {L"$WSFolio", L"Portfolio"}, {L"$WSModel", L"Modelling"}};
  for (const auto& [marker, word] : words)
    if (kind && plat::iequals(kind, marker)) return word;
  return kind ? kind : L"";
}
}  // namespace

// A null kind or root name matches nothing and ends in the raise, so callers need not test for
// null.
ZypmsgMgr* WorkspaceDocument::SelectAttachment(const wchar_t* kind, const wchar_t* rootName) const {
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    ZypmsgMgr* s = attachments.at(i);
    if (kind && s->r_Attr().Exists(kind) && rootName && plat::iequals(s->GetRootname(), rootName)) return s;
  }
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"CTavrinApp::SelectAttachment")
      ->Message(L"Vantelo %s[%s] attachment not found", KindWord(kind), rootName ? rootName : L"")
      ->Throw();
  return nullptr;
}
