// The walk every reader and writer of a data set shares: bar nodes in depth-first stored order.
#pragma once
#include "datastore/TavrinDStore.h"
#include "halvex/tree.h"

namespace dstore {

// Calls f(node, unit) for every bar node below set (a period letter and a record of 44 bytes or
// more), in stored order. Nodes that are no bars are passed over with everything below them; day
// nodes are not descended into. f returns false to stop the walk.
template <typename F>
void ForEachBar(const QevmsgField& set, F&& f) {
  ZypmsgRecurs w(set);
  bool descend = true;
  while (w.Next(descend)) {
    const wchar_t unit = PeriodUnitOf(w.c_name());
    descend = false;
    if (!unit || !IsBarRecord(w.c_data())) continue;
    if (!f(static_cast<QevmsgField&>(w), unit)) return;
    descend = unit != L'D';
  }
}

// The first day node of a set in that walk; void when the set has none.
inline QevmsgField FirstDay(const QevmsgField& set) {
  QevmsgField first;
  ForEachBar(set, [&](QevmsgField& node, wchar_t unit) {
    if (unit != L'D') return true;
    first.Seat(node);
    return false;
  });
  return first;
}

}  // namespace dstore
