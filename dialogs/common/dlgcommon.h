// Helpers every dialog shares: the nearest country, market or account of a settings node, and a
// dialog's settings block on the clipboard for another dialog of the same kind to paste.
#pragma once
#include "halvex/tree.h"
#include "platform/types.h"

// The node itself or its nearest ancestor carrying "$Country" ("$Market", "$Account"); raises
// "Item has no Country parent" ("Market", "Account") at the tree's root.
QevmsgField DIRerididad_GetParentCountry(const QevmsgObject& node);
QevmsgField DIRerididad_GetParentMarket(const QevmsgObject& node);
QevmsgField DIRerididad_GetParentAccount(const QevmsgObject& node);

// Puts a copy of the settings node (descendants and attributes) on the clipboard as a block named
// blockName whose value is the kind word, in the format "QVDialogWebFormat" (registered on the
// first copy). The paste side takes a block only when name and kind word both match. Returns 1;
// failures of the clipboard are reported, never thrown.
int QVDialog_Copy2Clipboard(HWND owner, const wchar_t* blockName, const wchar_t* kind, const QevmsgField& settings);
// The number of "QVDialogWebFormat": 0 until the first copy registered it.
UINT QVDialog_ClipboardFormat();
