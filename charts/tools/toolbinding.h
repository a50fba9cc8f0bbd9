// What drawing tools, harmonic tools and curve fits share of their binding: the form's axis and
// series named by a stored tag, held once found, and the keys a tool takes from its series.
#pragma once
#include <cstdint>
#include <string>

#include "charts/model/axis.h"
#include "charts/model/graphform.h"
#include "charts/series/base/graphdseries.h"
#include "halvex/holders.h"

namespace toolbind {

// Holds a reference to the form in place of the one held.
inline void HoldForm(GraphForm*& held, GraphForm* form) {
  if (form) form->AddRef();
  if (held) held->Release();
  held = form;
}

// The axis of the form the tag names, kept in `held` once found (`hold` takes it: the tool's
// attachment or a reference); its type is recorded when none was. `held` as it is when set already.
template <std::uint8_t N, typename Hold>
GraphAxis* FindAxis(GraphForm* form, GraphAxis*& held, Zypc_str<N>& tag, Zypuint32& type, Hold hold) {
  if (held || !form) return held;
  const std::wstring t = tag.Get();
  if (t.empty()) return nullptr;
  GraphAxis* a = form->SelectAxis(t.c_str());
  if (!a) return nullptr;
  hold(a);
  held = a;
  if (type.Get() == 0) type = static_cast<std::uint32_t>(a->GetType());
  return held;
}

// The series of the form the tag names, with a reference kept in `held`; true when it was found
// now (the caller then takes its keys from it).
template <std::uint8_t N>
bool FindSeries(GraphForm* form, GraphDSeries*& held, Zypc_str<N>& tag) {
  if (held || !form) return false;
  const std::wstring t = tag.Get();
  if (t.empty()) return false;
  auto* s = dynamic_cast<GraphDSeries*>(form->SelectDSeries(t.c_str()));
  if (!s) return false;
  s->AddRef();
  held = s;
  return true;
}

// Names another axis: held no longer (`drop` lets it go), its type recorded again once found.
template <std::uint8_t N, typename Drop>
void RenameAxis(GraphAxis*& held, Zypc_str<N>& tag, Zypuint32& type, const wchar_t* name, Drop drop) {
  if (held) drop(held);
  held = nullptr;
  tag = name ? name : L"";
  type = 0;
}

// Names another series: the one held is let go and the keys taken from it start again from 0.
template <std::uint8_t N>
void RenameSeries(GraphDSeries*& held, Zypc_str<N>& tag, const wchar_t* name, Zypuint32& mask, Zypuint32& unit,
                  Zypuint32& draw, Zypuint32& calc) {
  if (held) held->Release();
  held = nullptr;
  tag = name ? name : L"";
  mask = 0;
  unit = 0;
  draw = 0;
  calc = 0;
}

// A script's setting of a stored key by name: the key's item (void when there is none) takes the
// value; a missing key or another type throws a Zypevent* from `module`.
void SetStoredKey(QevmsgField item, const wchar_t* module, const wchar_t* name, const QevmsgData& value);

// The series' unit, draw style and calculation for the keys still 0 (none without a series), then
// the unit's bit in the mask.
void TakeSeriesKeys(GraphDSeries* series, Zypuint32& unit, Zypuint32& draw, Zypuint32& calc, Zypuint32& mask);

}  // namespace toolbind
