// Typed item values of the price labels' stored records.
#pragma once
#include <cstdint>

#include "halvex/tree.h"

namespace labelvalue {
inline QevmsgData U32(std::uint32_t v) { return QevmsgData(&v, sizeof v, hvx::kUInt32); }
inline QevmsgData I32(std::int32_t v) { return QevmsgData(&v, sizeof v, hvx::kInt32); }
}  // namespace labelvalue
