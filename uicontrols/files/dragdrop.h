// Drag and drop of files: the dropped-data object and drop-target stand-ins over wxWidgets, the
// shell's file-list block, text/uri-list parsing, and the wildcard test, enumerating wrapper and
// callback drop target that windows use to take script files dropped from the desktop.
// User-interface thread only (the parsing and block functions are pure and may run anywhere).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"
#include "uihelpers/gdihelpers.h"   // CPoint
#include "uihelpers/zypclipboard.h"  // HGLOBAL and the Global* block calls

class wxWindow;

// Clipboard formats.
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_HDROP = 15;  // the shell's list of dropped files

using DROPEFFECT = DWORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4;

// Key state bits handed to the drag callbacks.
constexpr DWORD MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10,
                MK_ALT = 0x20;

// A place in a list of names; null for none.
struct ZypListPosition__;
using POSITION = ZypListPosition__*;

// ---- the file-list block -------------------------------------------------------------------
// Layout: a 20-byte header (32-bit offset of the first name at 0, a point at 4, a flag at 12,
// a nonzero 32-bit word at 16 when the names are wide), then zero-terminated names, then an
// empty name. Wide names are UTF-16LE, 8-bit names UTF-8.
constexpr std::size_t kFileDropHeaderSize = 20;
std::vector<std::uint8_t> FileDropBlock_Make(const std::vector<std::wstring>& names, bool wide = true);

// What a walk of a block found: whether the header could be read (and its offset lies inside the
// block), whether the names are wide, the names in order, and whether the block was sound (every
// name and the closing empty name inside it).
struct FileDropList {
  bool header = false;
  bool sound = false;
  bool wide = false;
  std::vector<std::wstring> names;
};
// Never reads outside [bytes, bytes + size).
FileDropList FileDropBlock_Parse(const void* bytes, std::size_t size);

// ---- text/uri-list -------------------------------------------------------------------------
// The local file paths of a text/uri-list: lines end with CRLF (a bare LF is taken too), lines
// starting with '#' are comments, blank lines are skipped. Only file URIs of this machine are
// taken ("file:///p", "file://localhost/p", "file://<this host>/p", "file:/p"); the path is
// percent-decoded as UTF-8 and any query or fragment is cut off. Entries of other schemes or
// hosts, with broken escapes, with an encoded zero or with a path that is not absolute are skipped.
std::vector<std::wstring> ParseUriList(std::string_view text);

// ---- the dropped data ----------------------------------------------------------------------
// The data of one drag: the formats the source offers and, once delivered, their bytes. During a
// drag the desktop tells which formats are offered; their bytes arrive with the drop.
class COleDataObject {
 public:
  COleDataObject() = default;
  virtual ~COleDataObject() = default;

  // The format is offered; its bytes are not (yet) at hand.
  void Offer(UINT format);
  // The format's bytes.
  void SetData(UINT format, std::vector<std::uint8_t> bytes);
  // A wide file list (CF_HDROP) of the names, and wide text (CF_UNICODETEXT, UTF-16LE, terminated).
  void SetFiles(const std::vector<std::wstring>& names);
  void SetText(const std::wstring& text);
  // Drops every format.
  void Empty();

  BOOL IsDataAvailable(UINT format) const;
  // A new block holding a copy of the format's bytes; the caller frees it (GlobalFree). Null when
  // the format is not offered or its bytes are not at hand.
  virtual HGLOBAL GetGlobalData(UINT format) const;

 private:
  std::set<UINT> m_offered;
  std::map<UINT, std::vector<std::uint8_t>> m_data;
};

// Nonzero when the data holds a wide file list with at least one name matching the filter
// (ignoring case). Every failure answers 0.
int COleDropTarget_Wildcard(COleDataObject* data, const wchar_t* filter);

// Enumerates the names of the dropped files that match a filter.
class COleDataObjectEx {
 public:
  explicit COleDataObjectEx(COleDataObject* data);
  ~COleDataObjectEx();
  COleDataObjectEx(const COleDataObjectEx&) = delete;
  COleDataObjectEx& operator=(const COleDataObjectEx&) = delete;

  // Replaces the filter and the list with the matching names in the order of the file list; the
  // first position, null when nothing matches or on failure (failures are reported).
  POSITION EnumerateFiles(const wchar_t* filter);
  // The name at the position, which moves on (null after the last); with a null position or an
  // empty list, an empty text and a null position. The text lives until the next enumeration.
  const wchar_t* GetNextFile(POSITION& position) const;
  // Nonzero when EnumerateFiles(filter) found a name.
  int Wildcard(const wchar_t* filter);

  const std::wstring& Filter() const { return m_filter; }
  std::size_t Count() const { return m_files.size(); }

 private:
  COleDataObject* m_data;  // not owned
  std::wstring m_filter;
  HGLOBAL m_block = nullptr;  // fetched on the first enumeration, held locked until destruction
  const void* m_locked = nullptr;
  std::vector<std::wstring> m_files;
};

// Drop handlers of a window, as a view has them. When a window registered with a drop target also
// derives from this, the target's default handling forwards to it.
class COleDropSite {
 public:
  virtual ~COleDropSite() = default;
  virtual DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point);
  virtual DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point);
  virtual BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point);
  virtual void OnDragLeave();
};

// A window's drop target. Register installs a wx drop target on the window that takes file lists
// (text/uri-list) and text and turns the desktop's drag events into these calls. The desktop hands
// the names of dragged files over only with the drop: during the drag the data offers CF_HDROP
// without its bytes, and a file-list drag that OnDragEnter/OnDragOver refuse for want of names is
// let through; at the drop OnDragOver is asked again with the names, and its answer (none refuses
// the drop) is the effect passed to OnDrop.
class COleDropTarget {
 public:
  COleDropTarget() = default;
  virtual ~COleDropTarget();
  COleDropTarget(const COleDropTarget&) = delete;
  COleDropTarget& operator=(const COleDropTarget&) = delete;

  // FALSE when the window is null or this target is already registered (Revoke first).
  BOOL Register(wxWindow* window);
  void Revoke();
  wxWindow* GetWindow() const { return m_window; }

  // The platform's handling: forwarded to the window when it is a COleDropSite, else refused.
  virtual DROPEFFECT OnDragEnter(wxWindow* window, COleDataObject* data, DWORD keyState, CPoint point);
  virtual DROPEFFECT OnDragOver(wxWindow* window, COleDataObject* data, DWORD keyState, CPoint point);
  virtual BOOL OnDrop(wxWindow* window, COleDataObject* data, DROPEFFECT effect, CPoint point);
  virtual void OnDragLeave(wxWindow* window);

 private:
  wxWindow* m_window = nullptr;
  class Adapter;
  Adapter* m_adapter = nullptr;  // owned by the window once set
  friend class Adapter;
  friend int ZypDropTarget_DeliverForTest(COleDropTarget*, const void*, std::size_t, int, int);
};

// For tests: hands the window's registered wx drop target the bytes of a desktop drop of a
// text/uri-list, as GTK delivers them, and returns the effect of the drop (-1 when the target has
// no window or the bytes were refused).
int ZypDropTarget_DeliverForTest(COleDropTarget* target, const void* uriList, std::size_t size, int x, int y);

using ZypDragCallback = DWORD (*)(std::uint64_t user, COleDataObject* data, DWORD keyState, CPoint point);
using ZypDropCallback = BOOL (*)(COleDataObject* data, DROPEFFECT effect, CPoint point);

// A drop target that hands the drag events to callbacks of its owner.
class COleDropTargetEx : public COleDropTarget {
 public:
  COleDropTargetEx() = default;
  // Any callback may be null: its event then gets the platform's handling.
  void RegisterCallbacks(std::uint64_t user, ZypDragCallback enter, ZypDragCallback over, ZypDropCallback drop);

  DROPEFFECT OnDragEnter(wxWindow* window, COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(wxWindow* window, COleDataObject* data, DWORD keyState, CPoint point) override;
  BOOL OnDrop(wxWindow* window, COleDataObject* data, DROPEFFECT effect, CPoint point) override;
  void OnDragLeave(wxWindow* window) override;

 private:
  std::uint64_t m_user = 0;
  ZypDragCallback m_enter = nullptr;
  ZypDragCallback m_over = nullptr;
  ZypDropCallback m_drop = nullptr;
};
