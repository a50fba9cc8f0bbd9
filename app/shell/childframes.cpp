/*
 * Turns what a scanner or script view reports into its frame's status texts and its decision to
 * close, keeping no state.
 */
#include "app/shell/childframes.h"

#include "platform/text.h"

namespace childframe {

ScanStatus ScanStatusTexts(const IScanFrameSource& view) {
  return {view.StatusText(), plat::wformat(L"Sel %i ", view.SelectedCount()),
          plat::wformat(L"Scan %i ", view.ScannedCount())};
}

bool ScanFrameMayClose(IScanFrameSource* view) {
  if (!view) return true;
  const unsigned flags = view->RunFlags();
  if (!(flags & IScanFrameSource::kRunning)) return true;
  // The other flags are kept: 0x2 becomes 0x22. A later call allows the close once kRunning is
  // cleared.
  view->SetRunFlags(flags | IScanFrameSource::kStopRequested);
  return false;
}

std::pair<std::wstring, std::wstring> ScriptStatusTexts(const IScriptFrameSource& view) {
  int line = 0, column = 0;
  if (!view.CaretPosition(line, column)) return {};
  return {plat::wformat(L"Ln %i", line), plat::wformat(L"Col %i", column)};
}

}  // namespace childframe
