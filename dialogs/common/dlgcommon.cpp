/*
 * Finds the nearest marked ancestor of a settings node and copies a settings block to the
 * clipboard. The three lookups share one upward walk and differ only in the marker and the words
 * of the error. The first copy registers the clipboard format and keeps its number in an atomic
 * for later copies and for the getter.
 */
#include "dialogs/common/dlgcommon.h"

#include <atomic>

#include "halvex/event.h"
#include "uihelpers/zypclipboard.h"

namespace {

// Tests the node before its parent, so a marked node is its own answer. A void handle and an
// unmarked root both end in the same error.
QevmsgField Nearest(const QevmsgObject& node, const wchar_t* marker, const wchar_t* module, const wchar_t* kind) {
  QevmsgField at(node);
  while (!(at.IsField() && at.r_Attr().Exists(marker))) {
    if (!at.IsField() || !at.HasParent())
      Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module)->Message(L"Item has no %s parent", kind)->Throw();
    at.Seat(at.GetParent());
  }
  return at;
}

std::atomic<UINT> g_format{0};

}  // namespace

QevmsgField DIRerididad_GetParentCountry(const QevmsgObject& node) {
  return Nearest(node, L"$Country", L"DIRerididad_GetParentCountry", L"Country");
}
QevmsgField DIRerididad_GetParentMarket(const QevmsgObject& node) {
  return Nearest(node, L"$Market", L"DIRerididad_GetParentMarket", L"Market");
}
QevmsgField DIRerididad_GetParentAccount(const QevmsgObject& node) {
  return Nearest(node, L"$Account", L"DIRerididad_GetParentAccount", L"Account");
}

UINT QVDialog_ClipboardFormat() { return g_format.load(); }

int QVDialog_Copy2Clipboard(HWND owner, const wchar_t* blockName, const wchar_t* kind, const QevmsgField& settings) {
  UINT format = g_format.load();
  if (!format) {
    format = Zypmsg_RegisterClipboardFormat(L"QVDialogWebFormat");
    g_format.store(format);
  }
  QevmsgField block(blockName ? blockName : L"", QevmsgData(kind ? kind : L""));
  // The contents are added to a new block because its name and value are the caller's block name
  // and kind word, not those of the settings node.
  block.r_Desc() += settings.r_Desc();
  block.r_Attr() += settings.r_Attr();
  Zypmsg_Copy2Clipboard(owner, format, block);
  return 1;
}
