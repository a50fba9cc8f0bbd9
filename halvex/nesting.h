// How deep Halvex trees may nest: one limit for every tree, known to whatever writes or reads one.
//
// A node (item, list node, attribute or address-stack entry) lies at most kZypmsgMaxDepth links
// below the root of its tree: a root lies at depth 0, its attributes, descendants and address
// stack at 1, the stack's entries at 2. Calls that would put a node deeper (new items, copies,
// stack pushes) are refused as they are made: they fail the usual way (void handle or false, and a
// pending event saying what was refused) and leave the tree as it was. Store files and images
// nesting deeper are refused when read, so whatever is saved can be read back. ZypmsgMgr_IsValid
// reads every record of a file as opening it and reading all its sections would: the files it
// calls valid are the ones that open and read whole.
#pragma once

class QevmsgObject;

constexpr int kZypmsgMaxDepth = 1024;

// Links from the node up to its root: 0 for a root, -1 for a void handle.
int Qevmsg_GetDepth(const QevmsgObject& node);

// Levels below the node: 0 when nothing lies below it (sections not read yet are read). What a
// copy of the node's subtree needs below the place it goes.
int Qevmsg_GetHeight(const QevmsgObject& node);

// True when `levels` more levels fit below the node: 1 for a new child, 2 for a child that gets
// attributes of its own, and so on. Otherwise false, with a pending event of `module` that names
// `what` (the item that was to be made) and the limit. Callers that build an item in several steps
// ask first, so that a refusal half way does not leave a half-made item.
bool Qevmsg_HasRoomBelow(const QevmsgObject& node, int levels, const wchar_t* what, const wchar_t* module);
// The same for a copy of `item` with all it holds, as a new child of the node: callers that put
// several items from outside (a paste, an import) ask for each before the first goes in.
bool Qevmsg_HasRoomForCopy(const QevmsgObject& node, const QevmsgObject& item, const wchar_t* module);
