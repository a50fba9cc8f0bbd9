/*
 * Forwards each request through a function pointer set by Install, and answers 0 or null while
 * that pointer is null.
 */
#include "charts/series/base/shownhandles.h"

namespace shownhandles {
namespace {
constinit IssueFn g_issue = nullptr;
constinit FindFn g_find = nullptr;
}  // namespace

void Install(IssueFn issue, FindFn find) {
  g_issue = issue;
  g_find = find;
}

std::int64_t Issue(const GraphDSeries* series, GraphObject* object) {
  return g_issue ? g_issue(series, object) : 0;
}

GraphObject* Find(const GraphDSeries* series, std::int64_t handle) {
  return g_find ? g_find(series, handle) : nullptr;
}
}  // namespace shownhandles
