// The axis drop dialog's decisions.
#include "charts/model/axisdropdlgmodel.h"

#include "charts/model/ohlcvsdset.h"

namespace axisdrop {

const Choice* Status::Find(int id) const {
  for (const Choice& c : choices)
    if (c.id == id) return &c;
  return nullptr;
}

// At most one of the tests below holds for a given pair, and each checks exactly one choice, so
// the radio group never gets two checked buttons.
Status Decide(int t, int d) {
  Status s;
  for (std::size_t i = 0; i < kOrder.size(); ++i) s.choices[i].id = kOrder[i];
  auto set = [&](int id, bool enabled, bool checked) {
    for (Choice& c : s.choices)
      if (c.id == id) c.enabled = enabled, c.checked = checked;
  };
  if (t == DSET_OHLCV && d == DSET_OHLCV) set(kDisplaceOHLCv, true, true);
  if (t == DSET_OHLCV && d == DSET_INDEX) {
    set(kAdjustIndex, true, true);
    set(kDisplaceIndexOnOHLCv, true, false);
  }
  if (t == DSET_RATIO && d == DSET_OHLCV) set(kRatioDisplaceOHLCv, true, true);
  // Both ratio choices are open here, but adjusting is the preselected one: 4003 is enabled, 4006
  // enabled and checked.
  if (t == DSET_RATIO && d == DSET_INDEX) {
    set(kRatioDisplaceOHLCv, true, false);
    set(kRatioAdjustIndex, true, true);
  }
  // An index target offers its single choice whatever d is.
  if (t == DSET_INDEX) set(kDisplaceIndex, true, true);
  return s;
}

// A null kind text counts as empty, leaving the caption ending in " - ".
std::wstring Caption(const std::wstring& caption, const wchar_t* kindText) {
  return caption + L" - " + (kindText ? kindText : L"");
}

// Both flags count, since a button may stay checked while it is disabled.
int FirstChosen(const Status& s) {
  for (const Choice& c : s.choices)
    if (c.enabled && c.checked) return c.id;
  return 0;
}

Effect EffectOf(int choice) {
  switch (choice) {
    case kDisplaceOHLCv: return {DSET_OHLCV, 1};
    case kAdjustIndex:
    case kDisplaceIndexOnOHLCv: return {0, 2};
    case kRatioDisplaceOHLCv: return {0, 1};
    case kRatioAdjustIndex: return {0, 2};
    case kDisplaceIndex: return {DSET_INDEX, 2};
    default: return {};
  }
}

bool Apply(int choice, GraphOHLCvsDSet& target, const std::wstring& droppedPath) {
  const Effect e = EffectOf(choice);
  // Choice 0 and unknown ids stop here, before either setter has touched the target.
  if (!e.path) return false;
  if (e.kind) target.SetDSetType(e.kind);
  if (e.path == 1)
    target.SetDSetPath(droppedPath);
  else
    target.SetIndexDSetPath(droppedPath);
  return true;
}

}  // namespace axisdrop
