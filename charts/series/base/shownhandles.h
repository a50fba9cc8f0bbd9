// Script handles of the objects a series gives out (its pattern objects). The handles belong to
// the stack whose panes show the series, and the stack sits above the series: it installs these
// calls when one is made. Until then no stack shows any series: no handle and no object.
// Threads: user-interface thread only.
#pragma once
#include <cstdint>

class GraphDSeries;
class GraphObject;

namespace shownhandles {
// The handle of `object` in the stack whose panes show `series`; 0 when none shows it.
using IssueFn = std::int64_t (*)(const GraphDSeries* series, GraphObject* object);
// The object a handle names in the stack whose panes show `series`; null when none.
using FindFn = GraphObject* (*)(const GraphDSeries* series, std::int64_t handle);

void Install(IssueFn issue, FindFn find);
std::int64_t Issue(const GraphDSeries* series, GraphObject* object);
GraphObject* Find(const GraphDSeries* series, std::int64_t handle);
}  // namespace shownhandles
