// The interaction modes of a chart tab and the arming of its placing tools, without windows:
// only one drawing tool, harmonic tool or curve fit waits to be placed; a cursor or edit mode
// switched on in one pane is switched on in all; Escape leaves every mode. The tab's view hosts
// this model: it hands over its panes and carries out the posts.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/charts/chartsshell.h"
#include "app/charts/tabcommands.h"
#include "uihelpers/asker.h"

class QevmsgField;
class ZypeerTarget;

namespace charts {

// Sink codes the tab sends and handles.
enum : std::uint32_t {
  kSnkInspect = 2819,
  kSnkHTool = 2824,
  kSnkDTool = 2827,
  kSnkToggle = 2841,
  kSnkCtrlChart = 2842,
  kSnkReplay = 2843,
  kSnkDataChanged = 2846,
  kSnkAdvisor = 2847,
  kSnkDCurve = 2848,
  kSnkAxis = 2851,
  kSnkAiTest = 2852,
  kSnkPortfolio = 2832,
};

// Commands of the tab: the registry's ids of the chart tabs' scope.
enum : unsigned {
  kCmdInspect = charts::stackcmd::kInspect,
  kCmdPyInspect = charts::stackcmd::kPyInspect,
  kCmdReplay = charts::stackcmd::kReplay,
  kCmdAdvisorLimits = charts::stackcmd::kAdvisorLimits,
  kCmdAdjustLimits = charts::stackcmd::kAdjustLimits,
  kCmdDToolEdit = charts::stackcmd::kDToolEdit,
  kCmdHToolEdit = charts::stackcmd::kHToolEdit,
  kCmdPythonCallbacks = charts::stackcmd::kPythonCallbacks,
  kCmdClearConsole = charts::stackcmd::kClearConsole,
  kCmdEraseDTools = charts::stackcmd::kEraseDTools,
  kCmdChartConfig = charts::stackcmd::kChartConfig,
  kCmdChartConfig2 = charts::stackcmd::kChartConfig2,
  kCmdAxisConfig = charts::stackcmd::kAxisConfig,
  kCmdCopyImage = charts::stackcmd::kCopyImage,
  kCmdRefresh = charts::stackcmd::kRefresh,
};

enum class ToolFamily { Drawing, Harmonic, Curve };

// One arming command: a registry row of the chart tabs whose handler arms a placing tool.
struct ToolCommand {
  unsigned id;
  const wchar_t* label;
  std::uint32_t kind;
  ToolFamily family;
  bool visibleOnly;       // only panes whose object is enabled
  const wchar_t* module;  // the handler's module for a failing arm
};
std::span<const ToolCommand> ToolCommands();
const ToolCommand* FindToolCommand(unsigned id);

// A mode toggle command (a row of the chart tabs handled as a mode).
struct ModeCommand {
  unsigned id;
  const wchar_t* label;
};
std::span<const ModeCommand> ModeCommands();
// Commands that are only enabled (the drop-down buttons).
std::span<const unsigned> PlainCommands();

// A pane as the modes see it.
class StackModePane {
 public:
  virtual ~StackModePane() = default;
  virtual bool IsObjectEnabled() const = 0;
  virtual void DToolItemEoD(std::uint32_t kind) = 0;
  virtual void HToolItemEoD(std::uint32_t kind) = 0;
  virtual void DCurveItemEoD(std::uint32_t kind) = 0;
  // Removes every drawing tool of every drawing-tool container of its form.
  virtual void EraseAllDTools() = 0;
};

// What the modes need of the view.
class StackModeHost {
 public:
  virtual ~StackModeHost() = default;
  virtual std::vector<StackModePane*> ModePanes() = 0;
  // The id of the tab's "ChartStack_Sink" (the "on value").
  virtual std::uint64_t OnValue() const = 0;
  // A notice to the tab's sink, from the view or (source) a pane.
  virtual void PostSink(std::uint32_t code, std::uint64_t w, std::int64_t l, std::int64_t source = 0) = 0;
  // A command posted to the view window.
  virtual void PostCommand(unsigned id) = 0;
  virtual void InvalidateView() = 0;
  // The advisor-limits flag is the chart stack's own.
  virtual std::int32_t& AdvisorLimits() = 0;
  // "PythonDebug" toggled: the new value is to be copied into the chart object.
  virtual std::int32_t TogglePythonDebug() = 0;
  virtual std::int32_t PythonDebug() const = 0;
  virtual void ClearConsole() = 0;
  virtual void CopyImage() = 0;
  // The replay cursor changed (the advisor's replay registration follows it).
  virtual void ReplayToggled(bool on) { (void)on; }
  virtual Asker& TheAsker() = 0;
  // The chart item and the workspace store (for the configuration dialogs).
  virtual QevmsgField* ChartItem() = 0;
  virtual ZypmsgMgr* Workspace() const { return nullptr; }
  // The window the dialogs are owned by (the stack view); null headless.
  virtual wxWindow* OwnerWindow() { return nullptr; }
};

class StackModes {
 public:
  explicit StackModes(StackModeHost& host) : m_host(host) {}

  // Commands: true when the id is one of the modes' commands.
  bool OnCommand(unsigned id);
  // Update of a command: false when the id is not the modes'.
  bool OnUpdateCommand(unsigned id, bool& enabled, bool& checked) const;

  // Sink notices.
  int OnDTool(std::uint64_t w, std::int64_t l);
  int OnHTool(std::uint64_t w, std::int64_t l);
  int OnDCurve(std::uint64_t w, std::int64_t l);
  int OnToggle(std::uint64_t w, std::int64_t l);
  int On_CtrlChart(std::uint64_t kind, std::int64_t control);

  // The Escape key: true when it was taken.
  bool OnEscape();
  // Disarms every armed kind, posting its code with 0 and 0 (a period-unit switch).
  void DisarmAll();

  void OnDToolDeleteAll();
  void OnChartConfig(unsigned id);

  // State.
  std::int32_t inspect = 0, replay = 0, curveEdit = 0, dtoolEdit = 0, htoolEdit = 0;
  std::uint32_t dtoolKind = 0, htoolKind = 0, curveKind = 0;

 private:
  void Arm(const ToolCommand& c);
  void ToggleMode(unsigned id);
  std::int64_t On(std::int32_t flag) const { return flag ? static_cast<std::int64_t>(m_host.OnValue()) : 0; }
  StackModeHost& m_host;
};

// The question of the erase-all command.
extern const wchar_t* const kEraseAllText;
extern const wchar_t* const kEraseAllCaption;

}  // namespace charts
