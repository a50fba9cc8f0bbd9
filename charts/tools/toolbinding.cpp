#include "charts/tools/toolbinding.h"

namespace toolbind {

void TakeSeriesKeys(GraphDSeries* series, Zypuint32& unit, Zypuint32& draw, Zypuint32& calc, Zypuint32& mask) {
  if (series) {
    if (unit.Get() == 0) unit = static_cast<std::uint32_t>(series->PeriodUnits());
    if (draw.Get() == 0) draw = static_cast<std::uint32_t>(series->GetDrawStyle());
    if (calc.Get() == 0) calc = static_cast<std::uint32_t>(series->GetCalcType());
  }
  const std::uint32_t u = unit.Get();
  if (u && u < 32 && !(mask.Get() & (1u << u))) mask = mask.Get() | (1u << u);
}

}  // namespace toolbind
