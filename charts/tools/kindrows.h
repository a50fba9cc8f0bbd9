// What the tools' kind catalogues (dtoolkinds, htoolkinds, dcurvekinds) share: finding a row by a
// field, and registering the rows with their container's kinds.
#pragma once
#include <span>

namespace kindrows {

// The first row whose field is value; null for none.
template <typename Row, typename Field, typename Value>
const Row* FindBy(std::span<const Row> rows, Field Row::*field, Value value) {
  for (const Row& r : rows)
    if (r.*field == value) return &r;
  return nullptr;
}

// The container builds each row's kind from its attribute (looked up in table order) and renames
// the older attribute of a row that has one before it builds.
template <typename Kinds, typename Row>
void Register(Kinds& kinds, std::span<const Row> rows) {
  for (const Row& r : rows) kinds.Register(r.attribute, r.make);
  for (const Row& r : rows)
    if (r.renamedOnLoad) kinds.RenameOnLoad(r.renamedOnLoad, r.attribute);
}

}  // namespace kindrows
