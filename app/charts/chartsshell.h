// What the chart tabs need of the application's shell, as small interfaces: the shell installs
// its own; tests install recording fakes. Without one installed, a null shell answers: no main
// window, no active tab.
#pragma once
#include <cstdint>
#include <string>

class ZypeerTarget;
class wxWindow;
class QevmsgField;
class ZypmsgMgr;

class ChartsShell {
 public:
  virtual ~ChartsShell() = default;
  // The main window's peer target, parent of every chart document's target; null when none.
  virtual ZypeerTarget* MainTarget() { return nullptr; }
  // The chart tab of each kind recorded at its last activation (null: none).
  enum class TabKind { None, PriceChart, PFigure };
  virtual TabKind ActiveChartTabKind() const { return TabKind::None; }
  // A message posted to the main window, and one broadcast to the top windows.
  virtual void PostMainWindow(std::uint32_t msg, std::uint64_t w, std::int64_t l) { (void)msg, (void)w, (void)l; }
  virtual void Broadcast(std::uint32_t msg, std::uint64_t w, std::int64_t l) { (void)msg, (void)w, (void)l; }
  // Set while the main frame is being sized or moved.
  virtual bool FrameSizing() const { return false; }
  // The text of a ribbon edit (nothing when the ribbon has no such edit), and writing it unless
  // it has the keyboard focus.
  virtual bool RibbonEditText(unsigned id, std::wstring& text) const { (void)id, (void)text; return false; }
  virtual void SetRibbonEditText(unsigned id, const std::wstring& text) { (void)id, (void)text; }
  // Gives the workspace root's AI-address repository its built-in entries (kept when present);
  // the dialogs own the repository's layout, so the shell does it for the tabs.
  virtual void DeclareAiDefaults(QevmsgField& workspaceRoot) { (void)workspaceRoot; }
};

// The chart configuration dialogs: each runs modally on (parent folder, item) and answers the
// dialog result (1 OK).
class ChartDialogLauncher {
 public:
  enum class Dialog { ChartOHLCvs, ChartPFigure, ChartOHLCvsAxis };
  virtual ~ChartDialogLauncher() = default;
  virtual int Run(Dialog dialog, QevmsgField& parent, QevmsgField& item, const std::wstring& name, wxWindow* owner) = 0;
};

// The installed shell (never null) and launcher (null until one is installed).
ChartsShell& TheChartsShell();
void SetChartsShell(ChartsShell* shell);
ChartDialogLauncher* TheChartDialogLauncher();
void SetChartDialogLauncher(ChartDialogLauncher* launcher);
