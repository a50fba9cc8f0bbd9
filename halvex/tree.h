// Halvex trees: nodes with a name, a value, an attribute list and an ordered descendant list, and
// the handles, lists, cursors and walkers over them.
//
// Threads: a tree is used by one thread at a time unless a call says otherwise. Events (Zypevent)
// may be made and cancelled on any thread.
// Failures: failing calls return null, zero, false or a void handle and leave a pending event on the
// calling thread (Zypevent::GetZypevent, Zypevent::ThrowZypevent).
// Names: items are found without regard to case and keep the case they were stored with.
// Positions: every node, in a store or a plain tree, has a 64-bit position that is stable across
// edits of its siblings and, in a store, across save, reopen, compaction and paging.
// Handles: a handle keeps the node it is seated on alive; a node removed from its tree while
// handles hold it becomes detached ("dead"): reads give empty results, edits fail. A plain tree
// lives as long as a handle on its root (a store's tree as long as the store): when the last one
// goes, the tree is freed and handles on its other nodes go void.
#pragma once
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "halvex/value.h"

namespace hvx {
struct Node;
class StoreCtx;
}  // namespace hvx

class QevmsgField;
class QevmsgAttr;
class QevmsgDesc;
class ZypmsgMgr;

// A node handle, void or seated on a node. Copying a handle seats the copy on the same node.
class QevmsgObject {
 public:
  QevmsgObject() = default;
  QevmsgObject(const QevmsgObject& o);
  QevmsgObject(QevmsgObject&& o) noexcept;
  QevmsgObject& operator=(const QevmsgObject& o);  // re-seats (a plain handle has no content)
  virtual ~QevmsgObject();

  bool IsVoid() const;                      // not seated, or the node was removed
  explicit operator bool() const { return !IsVoid(); }
  bool IsField() const;                     // seated on a live node
  bool IsItem() const;                      // a live named item
  bool IsList() const;                      // a live anonymous list node
  bool HasParent() const;
  bool IsSame(const QevmsgObject& o) const { return m_node == o.m_node && m_node; }

  // Seats this handle on another handle's node; a void argument makes this handle void.
  bool Seat(const QevmsgObject& o);
  void Release();  // makes the handle void
  // Seats this handle on the node at a position: in a store, or in the plain tree of `tree`.
  bool Connectx(ZypmsgMgr* store, std::uint64_t pos, int flags = 0);
  bool Connectx(const QevmsgObject& tree, std::uint64_t pos, int flags = 0);

  std::uint64_t GetZypos() const;  // 0 for a void handle
  const wchar_t* c_name() const;   // L"" for a void handle
  const wchar_t* c_name(const wchar_t* rename, int flags);  // renames; returns the new name
  ZypmsgMgr* GetStore() const;     // the store holding the node, or null

  hvx::Node* node() const { return m_node; }
  explicit QevmsgObject(hvx::Node* n);

 protected:
  void Bind(hvx::Node* n);
  hvx::Node* m_node = nullptr;
};

// Name of a node: read, or rename with (text, 0).
class QevmsgName {
 public:
  explicit QevmsgName(QevmsgObject& o) : m_obj(o) {}
  const wchar_t* c_name() const { return m_obj.c_name(); }
  const wchar_t* c_name(const wchar_t* rename, int flags) { return m_obj.c_name(rename, flags); }

 private:
  QevmsgObject& m_obj;
};

// One list of a node: its attributes or its descendants.
class QevmsgList {
 public:
  QevmsgList() = default;
  QevmsgList(hvx::Node* owner, bool desc);
  QevmsgList(const QevmsgList& o);
  QevmsgList& operator=(const QevmsgList& o);  // re-seats
  ~QevmsgList();

  bool IsVoid() const;
  std::uint32_t GetCount() const;
  QevmsgField GetAt(std::uint32_t i) const;  // void past the end
  QevmsgField operator[](std::uint32_t i) const;
  int Find(const wchar_t* name) const;       // index, or -1 (case-blind)
  bool Exists(const wchar_t* name) const;
  // The named item, void when absent (and a pending event).
  QevmsgField SelectItem(const wchar_t* name) const;
  // The named item, void when absent (no event).
  QevmsgObject SelectObject(const wchar_t* name) const;
  // The named item, created with `value` when absent; overwrite 0 keeps a stored value.
  QevmsgField DeclareItem(const wchar_t* name, const QevmsgData& value = {}, int overwrite = 0);
  // Appends a new item (names may repeat).
  QevmsgField PushBack(const wchar_t* name, const QevmsgData& value = {});
  // Appends a deep copy of a node.
  QevmsgField PushBack(const QevmsgObject& node);
  // Appends an anonymous list node.
  QevmsgField PushBackList();
  // Inserts a new item, or a deep copy of a node, before entry `index` (names may repeat); an
  // index at or past the end appends.
  QevmsgField InsertAt(std::uint32_t index, const wchar_t* name, const QevmsgData& value = {});
  QevmsgField InsertAt(std::uint32_t index, const QevmsgObject& node);
  // Removes entries from index `from` on.
  bool Truncate(std::uint32_t from = 0);
  // Removes every entry of that name; returns the count.
  int Delete(const wchar_t* name);
  bool DeleteAt(std::uint32_t i);
  bool Swap(std::uint32_t a, std::uint32_t b);
  // Appends deep copies of every entry of another list.
  QevmsgList& operator+=(const QevmsgList& o);
  // Appends a deep copy of a node.
  QevmsgList& operator+=(const QevmsgObject& node);
  // Replaces this list's entries with deep copies of another list's.
  bool CopyFrom(const QevmsgList& o);

  bool IsDesc() const { return m_desc; }
  hvx::Node* owner() const { return m_owner; }

 protected:
  hvx::Node* m_owner = nullptr;
  bool m_desc = true;
};

class QevmsgAttr : public QevmsgList {
 public:
  QevmsgAttr() : QevmsgList(nullptr, false) {}
  explicit QevmsgAttr(hvx::Node* owner) : QevmsgList(owner, false) {}
};

class QevmsgDesc : public QevmsgList {
 public:
  QevmsgDesc() : QevmsgList(nullptr, true) {}
  explicit QevmsgDesc(hvx::Node* owner) : QevmsgList(owner, true) {}
  // Sets, then clears, permission bits of the list; returns the former bits. Bit 4 marks a data
  // set or folder: its descendants are kept as a separate section of a store file that is read
  // only when needed. Bit 64 is free for callers (an "expanded" session mark).
  std::uint32_t SetPermissions(std::uint32_t set, std::uint32_t clear);
  std::uint32_t GetPermissions(std::uint32_t mask = 0xFFFFFFFFu) const;
};

// The address stack of a field: entries are fields; the top is the last pushed.
class QevmsgStck {
 public:
  explicit QevmsgStck(hvx::Node* owner = nullptr);
  QevmsgStck(const QevmsgStck& o);
  QevmsgStck& operator=(const QevmsgStck& o);  // re-seats
  ~QevmsgStck();
  std::uint32_t GetCount() const;
  QevmsgField Push(const QevmsgData& value, const wchar_t* name = L"");
  bool Pop();
  QevmsgField Top() const;                    // void when empty
  QevmsgField GetAt(std::uint32_t i) const;   // 0 = bottom
  void Clear();
  bool CopyFrom(const QevmsgStck& o);        // deep copy of another stack's entries

 private:
  hvx::Node* m_owner = nullptr;
};

// A field: a handle with the node's content operations. Copy construction seats the copy on the
// same node; assignment copies content (see operator=). To point an existing handle at another
// node use Seat(): `h = parent.DeclareItem(...)` copies the item into h's node (or, for a void h,
// into a new plain tree), while `h.Seat(parent.DeclareItem(...))` makes h reach the item.
class QevmsgField : public QevmsgObject {
 public:
  QevmsgField() = default;
  // A new plain tree of one node.
  explicit QevmsgField(const wchar_t* name, const QevmsgData& value = {});
  QevmsgField(const QevmsgField& o) : QevmsgObject(o) {}
  QevmsgField(QevmsgField&& o) noexcept : QevmsgObject(std::move(o)) {}
  QevmsgField(const QevmsgObject& o) : QevmsgObject(o) {}  // seats on o's node
  explicit QevmsgField(hvx::Node* n) : QevmsgObject(n) {}

  // Copies name, value, attributes, descendants and stack of `o` into this node; the handle keeps
  // its place (position, parent). A void handle gets a new plain tree holding the copy.
  QevmsgField& operator=(const QevmsgField& o);
  QevmsgField& operator=(const QevmsgObject& o) { return *this = QevmsgField(o); }
  // Appends a deep copy of `o` to the descendants.
  QevmsgField& operator+=(const QevmsgObject& o);
  // A new plain tree holding a deep copy of this node.
  QevmsgField Clone() const;

  // Value.
  const QevmsgData& c_data() const;   // an empty value for a void handle
  bool SetData(const QevmsgData& v);  // false for a void handle
  QevmsgData& r_Data();               // edits reach the node (a scratch value for a void handle)
  const wchar_t* c_wstr() const { return c_data().c_wstr(); }
  std::int32_t c_int() const { return c_data().c_int(); }
  std::uint32_t c_uint() const { return c_data().c_uint(); }
  double c_double() const { return c_data().c_double(); }
  std::uint8_t c_type() const { return c_data().c_type(); }

  // Lists (valid while the handle stays seated on the same node).
  QevmsgAttr& r_Attr();
  QevmsgDesc& r_Desc();
  const QevmsgAttr& r_Attr() const;
  const QevmsgDesc& r_Desc() const;
  QevmsgObject& r_Object() { return *this; }
  QevmsgName r_Name() { return QevmsgName(*this); }

  // Descendant lookups (the same as through r_Desc()).
  QevmsgField DeclareItem(const wchar_t* name, const QevmsgData& value = {}, int overwrite = 0);
  bool Exists(const wchar_t* name) const;
  QevmsgField SelectItem(const wchar_t* name) const;
  QevmsgObject SelectObject(const wchar_t* name) const;
  QevmsgField GetParent() const;
  QevmsgField GetRoot() const;

  // Removes this node from its parent (the handle becomes void). False for a root.
  bool Drop();
  bool Delete() { return Drop(); }
  // Removes descendants named `name`; returns the count.
  int Delete(const wchar_t* name);
  // Removes descendants from index `from` on (and, with attrs true, every attribute).
  bool Truncate(std::uint32_t from = 0, bool attrs = false);

  // Access bits of the node; bit 1 hides an attribute from viewers.
  std::uint32_t GetAccess(std::uint32_t mask = 0xFFFFFFFFu) const;
  std::uint32_t SetAccess(std::uint32_t set, std::uint32_t clear);  // returns former bits

  // Address stack.
  bool IsStacked() const;  // has a non-empty stack
  QevmsgStck& r_Stck();

  // Text dump: depth = indentation level, flags bit 0 = attributes too.
  void Print(FILE* f, int depth = 0, int flags = 1) const;
  std::wstring ToText(int flags = 1) const;
  // Self-check of the subtree: links, names, value sizes. False + pending event on a fault.
  bool AssertValid() const;
  // Count of nodes in the subtree (this one included).
  std::uint64_t CountNodes() const;

 private:
  void SyncLists() const;
  mutable QevmsgAttr m_attr;
  mutable QevmsgDesc m_desc;
  mutable QevmsgStck m_stck;
};

// Walks the entries of a list: Goto(i) seats the cursor on entry i; false past the end.
class QevmsgCurs : public QevmsgField {
 public:
  QevmsgCurs() = default;
  explicit QevmsgCurs(const QevmsgList& list);
  explicit QevmsgCurs(const QevmsgField& field);  // its descendants
  bool Goto(std::uint32_t i);
  bool Next();  // the entry after the current one
  std::uint32_t Index() const { return m_index; }
  std::uint32_t GetCount() const { return m_list.GetCount(); }

 private:
  QevmsgList m_list;
  std::uint32_t m_index = 0;
};

// Depth-first walker. Next(descend) moves to the first descendant of the current node when
// descend is true and it has one, else to the next node after the current subtree. The first
// Next() gives the root itself (or its first descendant when includeRoot is false).
class ZypmsgRecurs : public QevmsgField {
 public:
  explicit ZypmsgRecurs(const QevmsgField& root, bool includeRoot = false);
  bool Next(bool descend = true);
  int Depth() const { return static_cast<int>(m_stack.size()); }  // 0 = root

 private:
  QevmsgField m_root;
  struct Frame {
    QevmsgObject parent;
    std::uint32_t index;
  };
  std::vector<Frame> m_stack;
  bool m_started = false;
  bool m_includeRoot;
  bool m_done = false;
};

// --- helpers -------------------------------------------------------------------------------

// Adds to a diagnostic tree an item `name` with `value` and, when given, a "Dsc" attribute.
QevmsgField QevmsgField_SERIALISE(QevmsgField& tree, const wchar_t* name, const QevmsgData& value, int flags = 0,
                                  const wchar_t* description = nullptr);
// Wide printf (Windows meaning of %s) to a stream, written as UTF-8.
int Qevmsg_fwprintf(FILE* f, const wchar_t* fmt, ...);

// Converts between node values and the grid variant. Write-backs return 0 on failure.
bool ZypmsgData_var(const QevmsgField& node, QevmsgVariant& out);
int ZypmsgData_var(QevmsgField& node, const QevmsgVariant& in);
int QevmsgData_var(ZypmsgMgr* store, std::uint64_t pos, const QevmsgVariant& in);

// Upgrade steps: each does nothing (and returns 0) when the item is absent.
int QevmsgRefactor_Rename(QevmsgList& list, const wchar_t* oldName, const wchar_t* newName);
int QevmsgRefactor_Rename(QevmsgField& node, const wchar_t* oldName, const wchar_t* newName);  // descendants
int QevmsgRefactor_Delete(QevmsgField& node, const wchar_t* name);  // descendants
int QevmsgRefactor_Delete(QevmsgList& list, const wchar_t* name);
// Attribute `name` of node becomes a descendant item of the same name (replacing its value).
int QevmsgRefactor_Move(QevmsgField& node, const wchar_t* name);
// Removes items (descendants and attributes) named `name` from every ancestor of node.
int QevmsgRefactor_DeleteFromParents(QevmsgField& node, const wchar_t* name);
// Removes the descendants of node that carry every given marker attribute.
int QevmsgRefactor_DeleteWithQualAttributes(QevmsgField& node, const wchar_t* marker,
                                            const wchar_t* marker2 = nullptr);
// An item `name` stored with a type other than `value`'s is converted to that type (numbers are
// converted, anything else takes `value`).
int QevmsgRefactor_DataType(QevmsgField& node, const wchar_t* name, const QevmsgData& value);
// Converts the value of item `name` to `type` in place.
int QevmsgRefactor_CastDataType(QevmsgField& node, const wchar_t* name, std::uint8_t type);
// Copies every attribute of src into dst; src's values win.
int ZypmsgAttr_AbsoluteMerge(QevmsgAttr& dst, const QevmsgAttr& src);
// Removes descendants whose names match a wildcard ("*" any run, "?" one character), case-blind.
int ZypmsgDesc_WCDelete(QevmsgDesc& list, const wchar_t* wildcard);
bool ZypmsgDesc_Swap(QevmsgDesc& list, std::uint32_t a, std::uint32_t b);
bool ZypmsgDesc_Swap(QevmsgDesc& list, const QevmsgObject& a, const QevmsgObject& b);
// Descendant `name` of item becomes an attribute of item (replacing a same-named attribute).
int Zypmsg_UpgradeMove(QevmsgField& item, const wchar_t* name);
// Copies back into item the values of backup's same-named items (attributes and descendants,
// recursively); returns the count of values restored.
int ZypmsgField_AND(QevmsgField& item, const QevmsgField& backup);

// ".root.name..." from the root down.
std::wstring Qevmsg_GetPath(const QevmsgObject& node);
std::wstring Qevmsg_GetRootname(const QevmsgObject& node);
QevmsgField Qevmsg_GetRoot(const QevmsgObject& node);
// The nearest ancestor (node itself included) carrying attribute `marker`; void when none.
QevmsgField Qevmsg_FindParentWithAttr(const QevmsgObject& node, const wchar_t* marker);
// The first descendant (depth first) carrying attribute `marker`; void when none.
QevmsgField Qevmsg_FindChildWithAttr(const QevmsgObject& node, const wchar_t* marker);
// Attribute `name` of the node or of its nearest ancestor that has it; void when none.
QevmsgField Qevmsg_FindParentAttr(const QevmsgObject& node, const wchar_t* name);
// 1 to 255 characters, no control characters, none of . \ / : * ? " < > |, no leading or
// trailing blank.
bool Qevmsg_IsValidItemname(const wchar_t* name);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::wstring GuidToString(const GUID& g);
// Case-blind wildcard match ("*", "?").
bool Qevmsg_WildcardMatch(const wchar_t* pattern, const wchar_t* text);
