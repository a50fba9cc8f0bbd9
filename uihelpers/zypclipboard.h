// Copy and paste of message trees through the clipboard, one registered format per kind of
// content; a window's picture to the clipboard; scope guards for the clipboard and for movable
// memory blocks. User-interface thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "halvex/halvex.h"
#include "platform/types.h"

class wxWindow;

// Movable memory blocks, as the clipboard calls take them.
struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;
constexpr UINT GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040;
// Null when the block cannot be had.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// The block's bytes (null for a null handle); every lock is matched by an unlock.
void* GlobalLock(HGLOBAL h);
BOOL GlobalUnlock(HGLOBAL h);  // nonzero while still locked
// Null on success.
HGLOBAL GlobalFree(HGLOBAL h);
std::size_t GlobalSize(HGLOBAL h);

// Owns a block and its lock.
class SafeHGLOBAL {
 public:
  SafeHGLOBAL() = default;
  explicit SafeHGLOBAL(HGLOBAL h) : m_h(h) {}
  SafeHGLOBAL(const SafeHGLOBAL&) = delete;
  ~SafeHGLOBAL();
  // Releases the block held so far, then holds h.
  SafeHGLOBAL& operator=(HGLOBAL h);
  // Copies both members (the caller decides which of the two guards keeps the block).
  SafeHGLOBAL& operator=(const SafeHGLOBAL& o);

  HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
  void* GlobalLock();  // locks once; later calls give the same pointer
  void GlobalUnlock();
  void GlobalFree();
  HGLOBAL Deref();  // gives the block up: it is no longer freed here
  HGLOBAL Handle() const { return m_h; }
  void* Locked() const { return m_p; }

 private:
  HGLOBAL m_h = nullptr;
  void* m_p = nullptr;
};

// Opens the clipboard for the scope (whether or not that succeeded, it is closed afterwards).
class SafeClipboard {
 public:
  explicit SafeClipboard(HWND owner = nullptr);
  SafeClipboard(const SafeClipboard&) = delete;
  SafeClipboard& operator=(const SafeClipboard&) { return *this; }
  ~SafeClipboard();
  bool IsOpen() const { return m_open; }

 private:
  bool m_open = false;
};

// The format number registered for the name (names compare without regard to case); 0 for an
// empty name.
UINT Zypmsg_RegisterClipboardFormat(const wchar_t* name);
// Puts the tree on the clipboard in the format, replacing its contents. Failures are reported
// (cancelled events), never thrown.
void Zypmsg_Copy2Clipboard(HWND owner, UINT format, QevmsgField& tree);
// When the format is on the clipboard: replaces the target's content by the tree on it; true.
// False (target untouched) otherwise; failures are reported, never thrown.
bool Zypmsg_Clipboard2Paste(HWND owner, UINT format, QevmsgField& target);
// True when a registered format is on the clipboard now.
bool Zypmsg_ClipboardHolds(UINT format);
// A bitmap of the window's client area (or of the whole window) on the clipboard.
void CWnd_CopyImage2Clipboard(wxWindow* wnd, bool wholeWindow);

// The clipboard block of a tree, and back. The block is outside input: a damaged one is refused
// (false, a pending event says why) and the target is left untouched.
std::vector<std::uint8_t> Zypmsg_Tree2ClipboardBlock(const QevmsgField& tree);
bool Zypmsg_ClipboardBlock2Tree(const void* bytes, std::size_t size, QevmsgField& target);
