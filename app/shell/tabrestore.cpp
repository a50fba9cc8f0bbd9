/*
 * Turns the entries of a restart list back into tabs by posting requests, one entry at a time. A
 * registry maps marker attributes to kinds; ReopenAll finds an entry's kind, asks it for a display
 * name and lets it post the request. What a kind throws is caught per entry and becomes the text
 * of a warning, so the loop goes on to the next one. Kinds have to be registered before ReopenAll
 * runs, or their entries count as unknown.
 */
#include "app/shell/tabrestore.h"

#include <exception>
#include <map>
#include <vector>

#include "app/shell/viewrequests.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace tabrestore {
namespace {

// A function-local static is built on first use, so Register works even when called from another
// file's static initialiser.
std::map<std::wstring, TabRestoreKind>& Kinds() {
  static std::map<std::wstring, TabRestoreKind> kinds;
  return kinds;
}

// Why the step threw, in the words of its event.
std::wstring Reason() {
  // The bare rethrow needs an exception in flight: call this from inside a catch block, or the
  // program terminates.
  try {
    throw;
  } catch (Zypevent* e) {
    std::wstring text;
    for (std::uint32_t i = 0; i < e->GetMessageCount(); ++i) {
      const std::wstring line = e->GetMessage(i);
      if (!line.empty()) text += (text.empty() ? L"" : L" ") + line;
    }
    e->Cancel(false);
    return text.empty() ? std::wstring(L"unknown failure") : text;
  } catch (const std::exception& e) {
    return plat::from_utf8(e.what());
  } catch (...) {
    return L"unknown failure";
  }
}

}  // namespace

// Registering a marker again replaces its kind.
void Register(const std::wstring& marker, TabRestoreKind kind) { Kinds()[marker] = std::move(kind); }

// Markers are tried in the map's sorted order, so an entry carrying two known markers gets the
// kind whose marker sorts first. The pointer leads into the map and survives later registrations
// of other markers.
const TabRestoreKind* Find(const QevmsgField& entry) {
  const QevmsgAttr& a = entry.r_Attr();
  for (const auto& [marker, kind] : Kinds())
    if (a.Exists(marker.c_str())) return &kind;
  return nullptr;
}

std::wstring Text(const QevmsgField& entry, const wchar_t* name) {
  QevmsgObject o = entry.r_Attr().SelectObject(name);
  const wchar_t* t = o.IsField() ? QevmsgField(o).c_wstr() : nullptr;
  return t ? t : L"";
}

std::wstring ItemName(WorkspaceDocument& workspace, const QevmsgField& entry) {
  const std::uint64_t pos = entry.c_data().c_uint64();
  QevmsgObject item = pos && workspace.store ? workspace.store->Zypos2Object(pos) : QevmsgObject();
  Zypevent::ClearZypevent();
  return item.IsField() ? std::wstring(QevmsgField(item).c_name()) : std::wstring();
}

TabReopened ReopenWorkspaceItem(WorkspaceDocument& workspace, const QevmsgField& entry, CRestartPoster& poster, UINT message) {
  const std::uint64_t pos = entry.c_data().c_uint64();
  // An item that exists but has an empty name counts as gone too.
  if (ItemName(workspace, entry).empty())
    Zypevent::MakeEvent(Zypevent::kError)->Message(L"its item is no longer in the workspace")->Throw();
  poster.PostThread(message, static_cast<WPARAM>(storeid::Of(workspace.store)), static_cast<LPARAM>(pos));
  return TabReopened{workspace.store, pos, L""};
}

TabRestoreKind WorkspaceItemKind(UINT message) {
  return TabRestoreKind{&ItemName, [message](WorkspaceDocument& workspace, QevmsgField& entry, CRestartPoster& poster) {
                          return ReopenWorkspaceItem(workspace, entry, poster, message);
                        }};
}

std::vector<std::uint32_t> ReopenAll(WorkspaceDocument& workspace, QevmsgField& restarts, CRestartPoster& poster,
                                     const wchar_t* module) {
  std::vector<std::uint32_t> failed;
  TabReopened active;
  bool anyActive = false;
  QevmsgDesc& items = restarts.r_Desc();
  for (std::uint32_t i = 0; i < items.GetCount(); ++i) {
    QevmsgField item = items.GetAt(i);
    const TabRestoreKind* kind = Find(item);
    std::wstring name;
    std::wstring why;
    // Naming has its own try: a throw here costs the entry its friendly name but not its
    // reopening. Reason is called for its handling of the event; its text is dropped.
    try {
      if (kind && kind->name) name = kind->name(workspace, item);
    } catch (...) {
      Reason();
    }
    if (name.empty()) name = item.c_name() ? item.c_name() : L"";
    if (!kind) {
      why = L"Vantelo does not know this kind of tab";
    } else {
      try {
        const TabReopened done = kind->reopen(workspace, item, poster);
        // Reached when reopen did not throw, so a failed tab is not activated. If several entries
        // carry the mark, the last one reopened wins.
        if (item.r_Attr().Exists(L"$TabViewActive")) {
          active = done;
          anyActive = true;
        }
      } catch (...) {
        why = Reason();
      }
    }
    if (why.empty()) continue;
    failed.push_back(i);
    Zypevent::MakeEvent(Zypevent::kWarning)
        ->Module_(L"%s", module)
        ->Message(L"Tab \"%s\" was not reopened: %s", name.c_str(), why.c_str())
        ->Cancel(true);
  }
  if (!anyActive) return failed;
  if (active.pos && active.store)
    poster.PostThread(appmsg::kReqTabActivate, static_cast<WPARAM>(storeid::Of(active.store)),
                      static_cast<LPARAM>(active.pos));
  else if (!active.url.empty())
    poster.PostHtmlURL(active.url, 0);  // an exact address activates its tab
  return failed;
}

}  // namespace tabrestore
