/*
 * Keeps the armed tools and switched-on modes of a chart stack and carries each change to the
 * panes. Commands arrive through OnCommand, which arms a tool, toggles a mode or runs an action,
 * while OnUpdateCommand reads the same state for the buttons. Panes answer through the On...
 * handlers, which record what they report. Most changes travel as posted messages through the
 * host, but arming calls the panes directly. The command lists are built once from the registry.
 */
#include "app/charts/stackmodes.h"

#include <algorithm>

#include "app/charts/chartrows.h"
#include "app/charts/chartsguard.h"
#include "dialogs/charts/chartdlgs.h"
#include "halvex/store.h"

namespace charts {

namespace {

using F = ToolFamily;

// The tools, modes and buttons as the registry has them, each kept in one list for the view.
struct Lists {
  std::vector<ToolCommand> tools;
  std::vector<ModeCommand> modes;
  std::vector<unsigned> plain;
};

const Lists& TheLists() {
  // Built at the first call and never again, so registry rows added later do not appear in these
  // lists.
  static const Lists lists = [] {
    // the rows are the charts' own: a stack view made where the program's start did not add them
    // (a test's, a bench's) adds them itself
    AddChartTabRows();
    Lists l;
    for (const cmdreg::Row* r : cmdreg::RowsOf(cmdreg::Scope::ChartTab)) {
      using A = ChartAct;
      const A act = ActOf(*r);
      switch (act) {
        case A::DrawingTool:
        case A::HarmonicTool:
        case A::CurveFit: {
          const F family = act == A::DrawingTool ? F::Drawing : act == A::HarmonicTool ? F::Harmonic : F::Curve;
          l.tools.push_back({r->id, r->caption.c_str(), r->arg, family, r->visibleOnly, r->module});
          break;
        }
        case A::Mode: l.modes.push_back({r->id, r->caption.c_str()}); break;
        case A::MenuButton: l.plain.push_back(r->id); break;
        default: break;
      }
    }
    // the panes' pop-up lists each family's tools by kind
    std::stable_sort(l.tools.begin(), l.tools.end(), [](const ToolCommand& a, const ToolCommand& b) {
      return a.family != b.family ? a.family < b.family : a.kind < b.kind;
    });
    return l;
  }();
  return lists;
}

}  // namespace

const wchar_t* const kEraseAllText =
    L"Are you sure you wish to permanently erase all DTool items, for all types, from this Chart Stack?\n"
    L"NOTES: Erased DTool items may be re-created, but not recovered, later for chart stack.";
const wchar_t* const kEraseAllCaption = L"Erase All Drawing Tools";

std::span<const ToolCommand> ToolCommands() { return TheLists().tools; }
std::span<const ModeCommand> ModeCommands() { return TheLists().modes; }
std::span<const unsigned> PlainCommands() { return TheLists().plain; }

// The pointer leads into the static list and stays valid; null means the id is not a tool.
const ToolCommand* FindToolCommand(unsigned id) {
  for (const ToolCommand& c : TheLists().tools)
    if (c.id == id) return &c;
  return nullptr;
}

// Choosing the armed tool again disarms it: with kind 3 armed, 3 gives 0 and 5 gives 5. Each
// family has its own armed kind, so arming a drawing tool leaves a harmonic one armed.
void StackModes::Arm(const ToolCommand& c) {
  std::uint32_t& armed = c.family == F::Drawing ? dtoolKind : c.family == F::Harmonic ? htoolKind : curveKind;
  const std::uint32_t kind = armed == c.kind ? 0 : c.kind;
  armed = kind;
  Guarded(c.module, [&] {
    for (StackModePane* pane : m_host.ModePanes()) {
      // Tools marked visibleOnly skip panes that are not enabled.
      if (c.visibleOnly && !pane->IsObjectEnabled()) continue;
      switch (c.family) {
        // Each pane first gets 0, which ends the tool it had, and then the new kind; when
        // disarming, both calls pass 0.
        case F::Drawing: pane->DToolItemEoD(0), pane->DToolItemEoD(kind); break;
        case F::Harmonic: pane->HToolItemEoD(0), pane->HToolItemEoD(kind); break;
        case F::Curve: pane->DCurveItemEoD(0), pane->DCurveItemEoD(kind); break;
      }
    }
  });
}

// Flips the flag first and then posts the new value, so a receiver is told the state after the
// change. The number posted with kSnkCtrlChart names the mode: 2 replay, 3 advisor limits, 4 curve
// editing, 6 drawing-tool editing, 8 harmonic-tool editing.
void StackModes::ToggleMode(unsigned id) {
  switch (id) {
    case kCmdInspect:
    case kCmdPyInspect:
      inspect = !inspect;
      // Both inspect commands share one flag; the last value, 1 or 11, tells the receiver which of
      // them was used.
      m_host.PostSink(kSnkInspect, static_cast<std::uint64_t>(On(inspect)), id == kCmdInspect ? 1 : 11);
      break;
    case kCmdReplay:
      replay = !replay;
      m_host.PostSink(kSnkCtrlChart, 2, On(replay));
      m_host.ReplayToggled(replay != 0);
      break;
    case kCmdAdvisorLimits: {
      // This flag lives in the host, not here; the reference lets the toggle write it in place.
      std::int32_t& limits = m_host.AdvisorLimits();
      limits = !limits;
      m_host.PostSink(kSnkCtrlChart, 3, On(limits));
      break;
    }
    case kCmdAdjustLimits:
      curveEdit = !curveEdit;
      m_host.PostSink(kSnkCtrlChart, 4, On(curveEdit));
      break;
    case kCmdDToolEdit:
      dtoolEdit = !dtoolEdit;
      m_host.PostSink(kSnkCtrlChart, 6, On(dtoolEdit));
      break;
    case kCmdHToolEdit:
      htoolEdit = !htoolEdit;
      m_host.PostSink(kSnkCtrlChart, 8, On(htoolEdit));
      break;
  }
}

// Tools are looked up first, then the fixed commands. True means the command was taken.
bool StackModes::OnCommand(unsigned id) {
  if (const ToolCommand* c = FindToolCommand(id)) {
    Arm(*c);
    return true;
  }
  switch (id) {
    case kCmdInspect:
    case kCmdPyInspect:
    case kCmdReplay:
    case kCmdAdvisorLimits:
    case kCmdAdjustLimits:
    case kCmdDToolEdit:
    case kCmdHToolEdit: ToggleMode(id); return true;
    case kCmdPythonCallbacks: m_host.TogglePythonDebug(); return true;
    case kCmdClearConsole: m_host.ClearConsole(); return true;
    case kCmdEraseDTools: OnDToolDeleteAll(); return true;
    case kCmdCopyImage: m_host.CopyImage(); return true;
    case kCmdChartConfig:
    case kCmdChartConfig2:
    case kCmdAxisConfig: OnChartConfig(id); return true;
  }
  // Menu buttons do nothing here, but they are claimed so that the caller does not treat them as
  // unknown.
  for (unsigned plain : PlainCommands())
    if (plain == id) return true;
  return false;
}

// Both outputs are set on every path. An unknown id leaves the command disabled and returns false,
// so the caller can ask elsewhere.
bool StackModes::OnUpdateCommand(unsigned id, bool& enabled, bool& checked) const {
  enabled = true;
  checked = false;
  if (const ToolCommand* c = FindToolCommand(id)) {
    const std::uint32_t armed = c->family == F::Drawing ? dtoolKind : c->family == F::Harmonic ? htoolKind : curveKind;
    checked = armed == c->kind;
    return true;
  }
  switch (id) {
    case kCmdInspect:
    case kCmdPyInspect: checked = inspect; return true;
    case kCmdReplay: checked = replay; return true;
    // AdvisorLimits returns a writable reference and so is not const; the cast is only for
    // reading.
    case kCmdAdvisorLimits: checked = const_cast<StackModeHost&>(m_host).AdvisorLimits() != 0; return true;
    case kCmdAdjustLimits: checked = curveEdit; return true;
    case kCmdDToolEdit: checked = dtoolEdit; return true;
    case kCmdHToolEdit: checked = htoolEdit; return true;
    case kCmdPythonCallbacks: checked = m_host.PythonDebug() != 0; return true;
    case kCmdClearConsole:
    case kCmdEraseDTools:
    case kCmdCopyImage: return true;
    case kCmdChartConfig:
    case kCmdChartConfig2:
    case kCmdAxisConfig: return true;  // the frame greys them without a chart tab (their rows' needs)
  }
  for (unsigned plain : PlainCommands())
    if (plain == id) return true;
  enabled = false;
  return false;
}

// Records what a pane reports without calling the panes back, which would start a loop of
// messages. A zero w clears the kind whatever l holds: w 1 with l 4 stores 4, w 0 with l 4 stores
// 0. The next two handlers do the same for their families.
int StackModes::OnDTool(std::uint64_t w, std::int64_t l) {
  dtoolKind = w ? static_cast<std::uint32_t>(l) : 0;
  return 1;
}
int StackModes::OnHTool(std::uint64_t w, std::int64_t l) {
  htoolKind = w ? static_cast<std::uint32_t>(l) : 0;
  return 1;
}
int StackModes::OnDCurve(std::uint64_t w, std::int64_t l) {
  curveKind = w ? static_cast<std::uint32_t>(l) : 0;
  return 1;
}

// Goes through ToggleMode, so a pane's request has the same effect as the button. Other values of
// w change nothing but are still answered with 1.
int StackModes::OnToggle(std::uint64_t w, std::int64_t) {
  if (w == 1) ToggleMode(kCmdInspect);
  if (w == 2) ToggleMode(kCmdReplay);
  return 1;
}

// Even kinds and 3 only record a state that a pane reports. Odd kinds from 5 to 9 are requests
// that are passed on to the receivers.
int StackModes::On_CtrlChart(std::uint64_t kind, std::int64_t control) {
  Guarded(L"CStackView::On_CtrlChart", [&] {
    switch (kind) {
      case 3: m_host.AdvisorLimits() = control ? 1 : 0; break;
      case 4: curveEdit = control ? 1 : 0; break;
      case 6: dtoolEdit = control ? 1 : 0; break;
      case 8: htoolEdit = control ? 1 : 0; break;
      case 5:
      case 7:
      case 9: {
        std::int32_t& flag = kind == 5 ? curveEdit : kind == 7 ? dtoolEdit : htoolEdit;
        if (control) {
          flag = 1;
          // The request is turned into the matching state message one number lower: 5 goes out as
          // 4, 7 as 6 and 9 as 8, with the asking control attached.
          m_host.PostSink(kSnkCtrlChart, kind - 1, static_cast<std::int64_t>(m_host.OnValue()), control);
        } else {
          // A zero control posts the family's tool-off message instead and leaves the edit flag as
          // it is here.
          m_host.PostSink(kind == 5 ? kSnkDCurve : kind == 7 ? kSnkDTool : kSnkHTool, 0, 0);
        }
        break;
      }
      default: break;  // 1 and 2 from a pane are ignored
    }
  });
  return 1;
}

// Nothing is switched off directly: the commands posted here toggle each active mode when they are
// handled later. That is why only modes that are on get one; a mode that is off would be switched
// on. The result tells the caller whether Escape had anything to end.
bool StackModes::OnEscape() {
  bool posted = false;
  auto command = [&](std::int32_t on, unsigned id) {
    if (on) m_host.PostCommand(id), posted = true;
  };
  command(inspect, kCmdInspect);
  command(replay, kCmdReplay);
  command(m_host.AdvisorLimits(), kCmdAdvisorLimits);
  command(curveEdit, kCmdAdjustLimits);
  command(dtoolEdit, kCmdDToolEdit);
  command(htoolEdit, kCmdHToolEdit);
  // An edit mode also sends the tool-off message, even when no tool of that family is armed.
  if (dtoolKind || dtoolEdit) m_host.PostSink(kSnkDTool, 0, 0), posted = true;
  if (htoolKind || htoolEdit) m_host.PostSink(kSnkHTool, 0, 0), posted = true;
  if (curveKind || curveEdit) m_host.PostSink(kSnkDCurve, 0, 0), posted = true;
  return posted;
}

// Unlike Escape, clears the armed kinds at once and leaves inspect, replay and the edit modes
// alone. A family with nothing armed posts nothing.
void StackModes::DisarmAll() {
  if (dtoolKind) dtoolKind = 0, m_host.PostSink(kSnkDTool, 0, 0);
  if (htoolKind) htoolKind = 0, m_host.PostSink(kSnkHTool, 0, 0);
  if (curveKind) curveKind = 0, m_host.PostSink(kSnkDCurve, 0, 0);
}

void StackModes::OnDToolDeleteAll() {
  Guarded(L"CStackView::OnDToolDeleteAll", [&] {
    // Anything but Yes, Cancel included, leaves the drawings untouched; the erasure cannot be
    // undone.
    if (m_host.TheAsker().Ask(kEraseAllCaption, kEraseAllText, AskButtons::YesNoCancel, AskIcon::Question) !=
        AskAnswer::Yes)
      return;
    for (StackModePane* pane : m_host.ModePanes()) {
      pane->EraseAllDTools();
      m_host.InvalidateView();
    }
  });
}

void StackModes::OnChartConfig(unsigned id) {
  const wchar_t* module = id == kCmdAxisConfig ? L"CStackView::OnChartAxisConfig" : L"CStackView::OnChartConfig";
  Guarded(module, [&] {
    ChartDialogLauncher* launcher = TheChartDialogLauncher();
    QevmsgField* item = m_host.ChartItem();
    // Without an installed launcher or a valid chart item, the command ends quietly.
    if (!launcher || !item || item->IsVoid()) return;
    QevmsgField node = *item;
    QevmsgField parent = node.GetParent();
    const ChartsShell::TabKind kind = TheChartsShell().ActiveChartTabKind();
    // what the dialog writes as it opens goes with its Cancel, as from the workspace explorer
    DlgCancelUndo kept = chartdlg::KeptForCancel(parent, node);
    int result = 0;
    if (id == kCmdAxisConfig) {
      // The axis dialog exists for price charts only; the general one also serves point-and-figure
      // tabs.
      if (kind != ChartsShell::TabKind::PriceChart) return;
      result = launcher->Run(ChartDialogLauncher::Dialog::ChartOHLCvsAxis, parent, node, node.c_name(),
                             m_host.OwnerWindow());
    } else if (kind == ChartsShell::TabKind::PriceChart) {
      result = launcher->Run(ChartDialogLauncher::Dialog::ChartOHLCvs, parent, node, L"", m_host.OwnerWindow());
    } else if (kind == ChartsShell::TabKind::PFigure) {
      result = launcher->Run(ChartDialogLauncher::Dialog::ChartPFigure, parent, node, L"", m_host.OwnerWindow());
    } else {
      return;
    }
    // Only a result of 1 goes on to stamp the node, announce the update and refresh.
    if (kept.Keep(result) != 1) return;
    Qevmsg_SetTStamp(node, -1);
    if (ZypmsgMgr* ws = m_host.Workspace()) ws->TriggerUPDATE(node);
    // The refresh is posted, so it runs after this handler has returned and not inside it.
    m_host.PostCommand(kCmdRefresh);
  });
}

}  // namespace charts
