// Reopening the tabs of a workspace's "Restarts" list. Each tab kind registers how its entries come
// back, keyed by the marker its WriteRestart puts on them; the workspace's restore reopens each
// entry on its own.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "app/shell/wsdocument.h"
#include "halvex/store.h"
#include "platform/messages.h"

// Where the restart requests go: the application's thread messages and the web-address post.
class CRestartPoster {
 public:
  virtual ~CRestartPoster() = default;
  virtual void PostThread(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void PostHtmlURL(const std::wstring& url, int external) = 0;
};

// What an entry's request asked for: the store and position of the tab's item (or the address of
// a web tab) that bring it to the front when it is the active one.
struct TabReopened {
  ZypmsgMgr* store = nullptr;
  std::uint64_t pos = 0;
  std::wstring url;
};

struct TabRestoreKind {
  // The tab's name as the user knows it (its item's, its title); the entry's name when empty.
  std::function<std::wstring(WorkspaceDocument& workspace, const QevmsgField& entry)> name;
  // Sends the tab's request. Why it cannot come back is raised (an event: its message is what the
  // user reads).
  std::function<TabReopened(WorkspaceDocument& workspace, QevmsgField& entry, CRestartPoster& poster)> reopen;
};

namespace tabrestore {

void Register(const std::wstring& marker, TabRestoreKind kind);
// The kind that knows the entry by one of its markers; null when none does.
const TabRestoreKind* Find(const QevmsgField& entry);

// A text attribute of an entry; empty when absent.
std::wstring Text(const QevmsgField& entry, const wchar_t* name);
// The name of the workspace item at the entry's position (the entry's value).
std::wstring ItemName(WorkspaceDocument& workspace, const QevmsgField& entry);
// An entry whose value is a position of a workspace item, asked for with `message` (the item's
// store id and position): the item must still be there.
TabReopened ReopenWorkspaceItem(WorkspaceDocument& workspace, const QevmsgField& entry, CRestartPoster& poster, UINT message);

// The kind of a tab over a workspace item: named by the item, asked for with `message`.
TabRestoreKind WorkspaceItemKind(UINT message);

// Every entry of the list reopened on its own, in its order, the active one brought to the front
// last. An entry that cannot come back is reported (module `module`, the tab's name and why) and
// stays listed; the indexes of those entries are returned.
std::vector<std::uint32_t> ReopenAll(WorkspaceDocument& workspace, QevmsgField& restarts, CRestartPoster& poster,
                                     const wchar_t* module);

}  // namespace tabrestore
