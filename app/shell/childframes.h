// What the scanner and script tabs' frames read from their views, and the frames' decisions
// without windows: the scanner frame's status texts and its refusal to close while a scan runs,
// the script frame's caret texts. The scanner view and the script editor implement the sources.
//
// Threads: the user-interface thread only.
#pragma once
#include <string>

// The scanner view as its frame sees it.
class IScanFrameSource {
 public:
  virtual ~IScanFrameSource() = default;
  static constexpr unsigned kRunning = 0x2, kStopRequested = 0x20;
  virtual unsigned RunFlags() const = 0;
  virtual void SetRunFlags(unsigned flags) = 0;
  virtual int SelectedCount() const = 0;
  virtual int ScannedCount() const = 0;
  virtual std::wstring StatusText() const = 0;
};

// The script editor as its frame sees it: the caret's 1-based line and column; false without one.
class IScriptFrameSource {
 public:
  virtual ~IScriptFrameSource() = default;
  virtual bool CaretPosition(int& line, int& column) const = 0;
};

namespace childframe {

// The scanner frame's three status panes: the scanner's text, "Sel %i ", "Scan %i ".
struct ScanStatus {
  std::wstring text, selected, scanned;
};
ScanStatus ScanStatusTexts(const IScanFrameSource& view);
// Whether the scanner frame may close now; while a scan runs it refuses and asks the scan to stop.
bool ScanFrameMayClose(IScanFrameSource* view);
// "Ln %i" and "Col %i"; empty without a caret.
std::pair<std::wstring, std::wstring> ScriptStatusTexts(const IScriptFrameSource& view);

}  // namespace childframe
