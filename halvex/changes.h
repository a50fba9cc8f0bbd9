// What changed below a watched node (ZypmsgMgr::WatchChanges), beyond its direct descendants.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>

#include "halvex/store.h"

// Every node on the way from a change up to `node` (`path`), and the nodes whose list of
// descendants lost one or changed as a whole (`lists`). False as ZypmsgMgr::ChangedChildren.
bool ZypmsgMgr_ChangedBelow(const QevmsgObject& node, std::unordered_set<std::uint64_t>& path,
                            std::unordered_set<std::uint64_t>& lists);

// Called by a save of the store that is about to write its file whole (not by one adding at its
// end, ZypmsgMgr::AppendSaves): what is cheap to reshape only when every section is written
// anyway (null: nothing).
void ZypmsgMgr_BeforeWholeSave(ZypmsgMgr& store, std::function<void()> fn);
// How many sections the store's file keeps nested in the node's own (0 when it has none).
std::size_t ZypmsgMgr_SectionsBelow(const ZypmsgMgr& store, const QevmsgObject& node);
