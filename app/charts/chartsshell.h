// What the chart tabs need of the application's shell, as small interfaces: the shell installs
// its own; tests install recording fakes. Without one installed, a null shell answers: no main
// window, not closing, no active tab.
#pragma once
#include <cstdint>
#include <string>

class ZypeerTarget;
class CWSChartsDoc;
class QevmsgField;

class ChartsShell {
 public:
  virtual ~ChartsShell() = default;
  // The main window's peer target, parent of every chart document's target; null when none.
  virtual ZypeerTarget* MainTarget() { return nullptr; }
  // Set while the application closes its documents after the user agreed to save.
  virtual bool ClosingWithSaving() const { return false; }
  // The document of the tab view that was active last, and clearing that record.
  virtual const CWSChartsDoc* LastActiveViewDocument() const { return nullptr; }
  virtual void ClearLastActiveView() {}
  // The chart tab of each kind recorded at its last activation (null: none).
  enum class TabKind { None, PriceChart, PFigure };
  virtual TabKind ActiveChartTabKind() const { return TabKind::None; }
};

// The chart configuration dialogs: each runs modally on (parent folder, item) and answers the
// dialog result (1 OK).
class ChartDialogLauncher {
 public:
  enum class Dialog { ChartOHLCvs, ChartPFigure, ChartOHLCvsAxis };
  virtual ~ChartDialogLauncher() = default;
  virtual int Run(Dialog dialog, QevmsgField& parent, QevmsgField& item, const std::wstring& name, void* owner) = 0;
};

// The installed shell (never null) and launcher (null until one is installed).
ChartsShell& TheChartsShell();
void SetChartsShell(ChartsShell* shell);
ChartDialogLauncher* TheChartDialogLauncher();
void SetChartDialogLauncher(ChartDialogLauncher* launcher);
