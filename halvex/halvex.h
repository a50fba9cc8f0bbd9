// Halvex: trees, values, message records, events and the file-backed tree store.
//
// Threads: a tree is used by one thread at a time unless a call says otherwise; events may be
// made and cancelled on any thread.
// Failures: failing calls return null/zero (or a void handle) and leave a pending event on the
// calling thread (Zypevent::GetZypevent, Zypevent::ThrowZypevent).
// Text: wchar_t in the interface; UTF-16LE in files and images.
#pragma once
#include "halvex/value.h"
#include "halvex/tree.h"
#include "halvex/event.h"
#include "halvex/record.h"
#include "halvex/store.h"
#include "halvex/holders.h"
