// Market replay and advisor limits on a pane: the replay commands with their changing texts,
// stepping by period unit, the events to the driver, the script callbacks and the clearing of an
// advisor's locks and objects.
#include <algorithm>
#include <utility>

#include "charts/controls/chartctrl.h"
#include "charts/markups/graphmarkups.h"
#include "charts/model/axis.h"
#include "charts/model/graphformat.h"
#include "charts/series/base/graphdseries.h"

using namespace chartcmd;

namespace {
// The caption and its date; a date not yet known (0, the calendar's zero) is left out rather
// than shown as 1899-12-30.
std::wstring WithDate(const wchar_t* head, double date) {
  // Written as a negated comparison so that NaN is also left out; a test for date <= 0 would let
  // it through.
  if (!(date > 0)) return head;
  // For example, the caption "Limit" with 45000 gives "Limit 2023-03-15".
  return std::wstring(head) + L" " + COleTime_Format(COleDateTime(date), L"%Y-%m-%d");
}

// Names just the five units that StepPeriod can step by. For another unit the null makes
// OnUpdateReplayCommand leave the menu text alone.
const wchar_t* UnitName(std::uint32_t unit) {
  switch (unit) {
    case PU_YEARLY: return L"Year";
    case PU_QUARTERLY: return L"Quarter";
    case PU_MONTHLY: return L"Month";
    case PU_WEEKLY: return L"Week";
    case PU_DAILY: return L"Day";
    default: return nullptr;
  }
}
}  // namespace

// Turns the device x of contextPoint into an axis value, keeps it within the scaled limits and
// lets the main series map it back. Without a main series the bare axis value is returned and
// found stays false; without a form or axis the result is 0.0. Callers that need a real date must
// therefore check found.
double ChartCtrl::ContextDate(bool* found) {
  if (found) *found = false;
  if (!form) return 0.0;
  const GraphForm& f = *form;
  GraphAxis* axis = f.SelectAxis(int{0});
  if (!axis) axis = f.SelectAxis(int{1});
  if (!axis) return 0.0;
  double x = axis->Device2worldX(contextPoint.x);
  // Past the plot's ends (over an axis, in a margin) the date is the one the axis shows at its end.
  const double lo = axis->ScaledLimitMin(), hi = axis->ScaledLimitMax();
  // The limits must both exist and be in order, because std::clamp is undefined when the low bound
  // exceeds the high one. With limits 100 and 200, an x of 230 becomes 200.
  if (axis::HasValue(lo) && axis::HasValue(hi) && lo < hi) x = std::clamp(x, lo, hi);
  if (GraphDSeries* s = MainSeries()) {
    x = s->World2PreworldX(x);
    if (found) *found = true;
  }
  return x;
}

// A negative n steps back. For an unlisted unit the date comes back unchanged, so a step command
// leaves the cursor where it was.
double ChartCtrl::StepPeriod(double date, int n) {
  const COleDateTime d(date);
  switch (periodUnit) {
    case PU_YEARLY: {
      // 29 February has no day in a common year: land on the month's end, as months do.
      const COleDateTime r = COleTime_AddYears(d, n);
      // From 2024-02-29 one year on, AddYears has no valid day, and twelve months lead to
      // 2025-02-28 instead. The factor 12LL keeps the product in 64 bits, so a large n cannot
      // overflow int.
      return r.IsValid() ? r : COleTime_AddMonths(d, 12LL * n);
    }
    case PU_QUARTERLY: return COleTime_AddQuarters(d, n);
    case PU_MONTHLY: return COleTime_AddMonths(d, n);
    case PU_WEEKLY: return COleTime_AddWeeks(d, n);
    case PU_DAILY: return COleTime_AddDaysInWeek(d, GetDaysInWeek(), n);
    default: return date;
  }
}

// The caller sets the new dates first. They are copied to the other panes before the event is
// posted, so whoever handles it finds the whole stack in agreement. Without a driver nothing is
// posted, but the form's cursor and the picture are still updated.
void ChartCtrl::ReplayEvent(std::uint64_t event) {
  StoreReplayDates();
  if (replaySink) PostZypeerSnc(replaySink, CSTK_REPLAY, event, 0);
  if (form) form->SetReplayCursor(static_cast<int>(replaySink), replayCursor);
  Invalidate();
}

void ChartCtrl::SetEADate(bool start, double date) {
  (start ? advisorStart : advisorStop) = date;
  // Keeps the begin at or before the end, whichever was picked: with an end of 45000, picking
  // 45100 as the begin leaves 45000 to 45100. The swap comes before the copy and the event, so
  // both see ordered limits.
  if (advisorStart > advisorStop) std::swap(advisorStart, advisorStop);
  StoreReplayDates();
  if (form) form->SetLimitEA(advisorStart, advisorStop);
  if (advisorSink) PostZypeerSnc(advisorSink, CSTK_EADVISOR, 4, 0);
  Invalidate();
}

void ChartCtrl::OnReplayCommand(UINT id) {
  switch (id) {
    case kReplayLimit:
      replayLimit = ContextDate();
      // A new limit also places the cursor on it, the same position that rewind returns to.
      replayCursor = replayLimit;
      ReplayEvent(1);
      break;
    // Goes to stackSink, not replaySink: the command is enabled only while no driver is attached,
    // so replaySink is still 0 here.
    case kReplayPlay: PostZypeerSnc(stackSink, CSTK_REPLAYPLAY, 2, 0); break;
    case kReplayStep:
      replayCursor = StepPeriod(replayCursor, 1);
      ReplayEvent(3);
      break;
    case kReplayStepBack:
      replayCursor = StepPeriod(replayCursor, -1);
      ReplayEvent(3);
      break;
    case kReplayMove:
      replayCursor = ContextDate();
      ReplayEvent(4);
      break;
    case kReplayRewind:
      replayCursor = replayLimit;
      ReplayEvent(5);
      break;
    case kReplayStop:
      // Posted directly and not through ReplayEvent, since stopping changes no date that would
      // have to be shared or redrawn.
      if (replaySink) PostZypeerSnc(replaySink, CSTK_REPLAY, 6, 0);
      break;
    case kReplayEnd:
      // Moves the dates exactly as rewind does; only the event number, 8 instead of 5, tells the
      // driver that the replay is over.
      replayCursor = replayLimit;
      ReplayEvent(8);
      break;
    case kModelBegin: SetEADate(true, ContextDate()); break;
    case kModelEnd: SetEADate(false, ContextDate()); break;
    default: break;
  }
}

void ChartCtrl::OnUpdateReplayCommand(ChartCmdUI& ui) {
  GraphDSeries* s = MainSeries();
  const bool hasData = s && !s->isEmpty();
  const bool runs = replaySink != 0;
  switch (ui.Id()) {
    case kReplayLimit:
      ui.Enable(!runs && hasData);
      if (replayLimit > 0) ui.SetText(WithDate(L"Limit", replayLimit));
      break;
    case kReplayPlay: ui.Enable(!runs); break;
    case kReplayStep:
    case kReplayStepBack: {
      ui.Enable(runs);
      if (const wchar_t* unit = UnitName(periodUnit))
        ui.SetText(std::wstring(ui.Id() == kReplayStep ? L"Step (->Right) (" : L"Step (") + unit + L")");
      break;
    }
    case kReplayMove: {
      bool found = false;
      const double d = ContextDate(&found);
      // The order of the tests matters: hasData is false when there is no main series, so s is
      // never dereferenced as null. The upper end is exclusive, which means a date equal to
      // ValueXmax() disables the command.
      ui.Enable(runs && hasData && found && d >= s->ValueXmin() && d < s->ValueXmax());
      if (found) ui.SetText(WithDate(L"Move", d));
      break;
    }
    case kReplayRewind:
    case kReplayEnd: ui.Enable(replayLimit > 0); break;
    case kReplayStop: ui.Enable(runs); break;
    case kModelBegin:
    case kModelEnd:
      if (!hasData) {
        ui.Enable(false);
        break;
      }
      {
        ui.Enable(advisorSink != 0);
        // Before the limits are first set, the date the pick would set.
        const double stored = ui.Id() == kModelBegin ? advisorStart : advisorStop;
        const double date = stored > 0 ? stored : ContextDate();
        ui.SetText(WithDate(ui.Id() == kModelBegin ? L"Model Begin" : L"Model End", date));
      }
      break;
    default: ui.Enable(false); break;
  }
}

// --- script callbacks ---------------------------------------------------------------------------------

double ChartCtrl::PYCB_Rewind(EPUnits unit) { return form ? form->PYCB_Rewind(unit) : 0.0; }
// Like its neighbours, this only forwards to the form; without a form the script receives 0.
double ChartCtrl::PYCB_FastForward(EPUnits unit) { return form ? form->PYCB_FastForward(unit) : 0.0; }
int ChartCtrl::PYCB_Step(EPUnits unit, int count) { return form ? form->PYCB_Step(unit, count) : 0; }
double ChartCtrl::PYCB_SetCursorPos(double date, EPUnits unit) {
  return form ? form->PYCB_SetCursorPos(date, unit) : 0.0;
}
double ChartCtrl::PYCB_GetCursorPos() { return form ? form->PYCB_GetCursorPos() : 0.0; }

// --- advisor locks ------------------------------------------------------------------------------------

void ChartCtrl::ClearEALocks() {
  if (StateFlags() & GOBJ_EACREATED) PostRequest(L"EADrop");
  if (StateFlags() & GOBJ_EAPREREQ) {
    SetEALocks(0, 0x280);
    PostRequest(L"PYCB_ChartCtrlEoD");
  }
  if (form) {
    // Destroying changes the lists: start the walk again after each one.
    for (bool again = true; again;) {
      again = false;
      for (auto pos = form->EnumDSeries(); pos;) {
        auto* s = dynamic_cast<GraphDSeries*>(form->GetNextDSeries(pos));
        if (!s) continue;
        // What the advisor created is destroyed; anything else merely has its locks reset. Given
        // A, B and C with only B created by the advisor, the first pass resets A and destroys B,
        // and the second resets A again and then C. Repeating the reset just sets the same values,
        // and the loop ends with the first pass that destroys nothing.
        if (s->StateFlags() & GOBJ_EACREATED) {
          Destroy_DSeries(s);
          again = true;
          break;
        }
        s->SetEALocks(0, 0x280);
      }
    }
    for (bool again = true; again;) {
      again = false;
      for (auto pos = form->EnumMarkups(); pos;) {
        GraphPaneMarkup* m = form->GetNextMarkup(pos);
        if (m->StateFlags() & GOBJ_EACREATED) {
          Destroy_Markups(m);
          again = true;
          break;
        }
        m->SetEALocks(0, 0x280);
      }
    }
    // Labels are only unlocked, never destroyed here, so the list does not change and one pass is
    // enough.
    for (auto pos = form->EnumLabels(); pos;) form->GetNextLabel(pos)->SetEALocks(0, 0x280);
  }
  SetEALocks(0, 0x280);
}
