/*
 * Carries the non-template helpers that BoundTool and MovedTool call. SavedPixels works as a
 * cycle: Save captures a region before a tool is drawn, Restore puts it back on the next move, and
 * Drop ends the cycle when focus is lost. The other functions fill a tool's stored keys from its
 * series, build and find pop-up rows, and judge trees read from the clipboard.
 */
#include "charts/tools/toolbinding.h"

#include <algorithm>
#include <cstdio>

#include "halvex/event.h"
#include "platform/text.h"
#include "uihelpers/gdihelpers.h"

namespace toolbind {

SavedPixels::SavedPixels() = default;
// Defined here because the header only forward-declares CBitmapExt, and unique_ptr needs the
// complete type to delete it.
SavedPixels::~SavedPixels() = default;

void SavedPixels::Save(CDC* dc, const RECT* rect, const CRect* clip) {
  if (!m_bitmap) m_bitmap = std::make_unique<CBitmapExt>();
  if (!rect) {
    m_bitmap->SaveClientFromDC(dc);
    return;
  }
  CRect r(*rect);
  r.NormalizeRect();
  if (clip)
    r = CRect(std::max(r.left, clip->left), std::max(r.top, clip->top), std::min(r.right, clip->right),
              std::min(r.bottom, clip->bottom));
  m_bitmap->SaveFromDC(dc, &r);
}

void SavedPixels::Restore(CDC* dc) {
  if (Held()) m_bitmap->Restore2DC(dc);
}

bool SavedPixels::Held() const { return m_bitmap && !m_bitmap->IsEmpty(); }

void SavedPixels::Drop() {
  if (Held()) m_bitmap->Empty();
}

void TakeSeriesKeys(GraphDSeries* series, Zypuint32& unit, Zypuint32& draw, Zypuint32& calc, Zypuint32& mask) {
  if (series) {
    // Zero means not yet chosen, so a key already stored in the tool wins over the series' value.
    if (unit.Get() == 0) unit = static_cast<std::uint32_t>(series->PeriodUnits());
    if (draw.Get() == 0) draw = static_cast<std::uint32_t>(series->GetDrawStyle());
    if (calc.Get() == 0) calc = static_cast<std::uint32_t>(series->GetCalcType());
  }
  const std::uint32_t u = unit.Get();
  // Unit 3 sets bit value 8. The range check keeps the shift defined, as shifting a 32-bit value
  // by 32 or more is not.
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

void AppendUnitRows(ChartMenu& popup, UINT yearly) {
  // The ids must stay consecutive and in this order: ToggleUnit derives the bit as id - yearly +
  // 1, so Weekly (yearly + 3) is bit 4, value 16.
  const ChartMenuRow rows[] = {{yearly, L"Yearly", true},
                               {yearly + 1, L"Quarterly", true},
                               {yearly + 2, L"Monthly", true},
                               {yearly + 3, L"Weekly", true},
                               {yearly + 4, L"Daily", true}};
  popup.AppendRows(rows);
}

const ChartMenu* PopupAt(const ChartMenu& menu, int index) {
  const auto& entries = menu.Entries();
  if (index <= 0 || index >= static_cast<int>(entries.size())) return nullptr;
  return entries[static_cast<std::size_t>(index)].sub.get();
}

bool IsCopyOf(const QevmsgField& tree, const wchar_t* kind, const std::wstring& type) {
  const wchar_t* value = tree.c_data().IsText() ? tree.c_wstr() : L"";
  // Either match is enough here, whereas PasteAccepted insists on the kind.
  return plat::iequals(tree.c_name(), kind) || plat::iequals(value, type);
}

bool PasteAccepted(QevmsgField& tree, const wchar_t* kind, const std::vector<const wchar_t*>& types) {
  if (!plat::iequals(tree.c_name(), kind)) return false;
  const wchar_t* value = tree.c_data().IsText() ? tree.c_wstr() : L"";
  for (const wchar_t* t : types)
    if (plat::iequals(value, t)) return true;
  // Reached only when the kind matched but no type did; another kind returns silently above.
  tree.Print(stdout, 0, 1);
  std::fflush(stdout);
  return false;
}

}  // namespace toolbind
