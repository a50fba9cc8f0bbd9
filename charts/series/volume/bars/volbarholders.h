// Small helpers the bar-drawn volume labels share: default brushes, taking an edited or pasted
// item into a bound holder, their pop-ups and the "Properties" command they post.
#pragma once
#include <span>

#include "charts/series/base/graphlabel.h"
#include "halvex/holders.h"
#include "platform/text.h"

class wxMenu;

namespace volbarholders {

// Solid, hatch 3, opacity 40, fill on.
inline LOGBRUSHcrx Brush(COLORREF colour) {
  LOGBRUSHcrx b{};
  b.lb.lbStyle = 0;
  b.lb.lbColor = colour;
  b.lb.lbHatch = 3;
  b.opacity = 40;
  b.enabled = 1;
  return b;
}

// Copies the value of `item` into the holder when the names match (without regard to case);
// true when they did. The holder's own item already holds the value when it is the one edited.
template <typename Holder>
bool Take(const wchar_t* name, const wchar_t* key, Holder& holder, const QevmsgField& item) {
  if (!name || !plat::iequals(name, key)) return false;
  QevmsgField& bound = holder.Item();
  if (bound.IsField() && !bound.IsSame(item)) bound.SetData(item.c_data());
  return true;
}

// Copies the tree's item `key` into the holder when the tree holds it.
template <typename Holder>
bool Paste(QevmsgField& tree, const wchar_t* key, Holder& holder) {
  QevmsgField it = tree.SelectItem(key);
  if (!it.IsField()) return false;
  if (holder.Item().IsField()) holder.Item().SetData(it.c_data());
  return true;
}

wxMenu* MakeMenu(std::span<const LabelMenuItem> items);
void FreeMenu(wxMenu* menu);
// Posts the chart control's label-properties command (32991) to the chart window.
void PostLabelProperties(GraphLabel& label);

}  // namespace volbarholders
