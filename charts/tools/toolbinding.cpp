#include "charts/tools/toolbinding.h"

#include "halvex/event.h"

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

void SetStoredKey(QevmsgField item, const wchar_t* module, const wchar_t* name, const QevmsgData& value) {
  if (!name) name = L"";
  if (item.IsVoid())
    Zypevent::MakeEvent(1)->Module_(L"%s", module)->Message(L"%s grid property does not exist", name)->Throw();
  if (item.c_type() != value.c_type())
    Zypevent::MakeEvent(1)
        ->Module_(L"%s", module)
        ->Message(L"%s grid property type mismatch [%i vs %i]", name, static_cast<int>(item.c_type()),
                  static_cast<int>(value.c_type()))
        ->Throw();
  item.SetData(value);
}

}  // namespace toolbind
