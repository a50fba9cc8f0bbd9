// What changed below a watched node (ZypmsgMgr::WatchChanges), beyond its direct descendants.
#pragma once
#include <cstdint>
#include <unordered_set>

#include "halvex/store.h"

// Every node on the way from a change up to `node` (`path`), and the nodes whose list of
// descendants lost one or changed as a whole (`lists`). False as ZypmsgMgr::ChangedChildren.
bool ZypmsgMgr_ChangedBelow(const QevmsgObject& node, std::unordered_set<std::uint64_t>& path,
                            std::unordered_set<std::uint64_t>& lists);
