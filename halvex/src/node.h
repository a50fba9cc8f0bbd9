// Internal node representation and the helpers every part of the library shares.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "halvex/alloc.h"
#include "halvex/nesting.h"
#include "halvex/value.h"

#if defined(VANTELO_ADDRESS_CHECKED)
#include <sanitizer/asan_interface.h>
// Room of a record's block not carved yet is poisoned, so that the address checker sees a write
// past a carved piece as it would past a block of its own.
#define HVX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define HVX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define HVX_POISON(p, n) ((void)(p), (void)(n))
#define HVX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

class ZypmsgMgr;

namespace hvx {

// A zeroed block of the node heap (see alloc.cpp); fresh pages from the system are not written
// twice.
void* AllocZeroed(std::size_t size);

class StoreCtx;

enum NodeKind : std::uint8_t { kItemNode = 0, kListNode = 1 };

struct Node;

// A record's block: the record object, then room for its first nodes and for their names, values
// and lists, so that a small message is one allocation (it is made on one thread and freed on
// another, and every block freed across threads costs the maker later). Room is carved front to
// back and only by the record's own thread; the block goes when the record and every node carved
// from it are gone. A node only ever borrows storage from the block it was carved from, so the
// block outlives whatever it lends.
struct Arena {
  // Holders, counted without a locked add per node made: the record adds kBias when made, each node
  // freed takes one off on whichever thread frees it, and the record, when it goes, adds the count
  // of nodes carved minus kBias. The count reaches zero once, after the last of them.
  static constexpr std::int32_t kBias = 1 << 30;
  std::atomic<std::int32_t> live;
  std::uint32_t carved;       // nodes carved; the record's thread only, while the record lives
  std::uint16_t recordBytes;  // the record object's room, right after this header
  std::uint16_t missed;       // bytes asked for that did not fit
  std::uint16_t used, cap;
  std::uint8_t* room() { return reinterpret_cast<std::uint8_t*>(this + 1) + recordBytes; }
  void* Take(std::size_t n) {  // 8-aligned; null when full
    n = (n + 7) & ~std::size_t{7};
    if (static_cast<std::size_t>(cap - used) < n) {
      Missed(n);
      return nullptr;
    }
    void* p = room() + used;
    used = static_cast<std::uint16_t>(used + n);
    HVX_UNPOISON(p, n);
    return p;
  }
  // Makes all the room free again (nothing carved from it may be left).
  void Reset() {
    used = 0;
    HVX_POISON(room(), cap);
  }
  // Tells the thread's next records how much room this one would have wanted.
  void Missed(std::size_t n);
  // True when no node carved from the block is left (the record's thread, while it lives).
  bool Empty() const { return live.load(std::memory_order_acquire) == kBias - static_cast<std::int32_t>(carved); }
};
static_assert(sizeof(Arena) == 16);
// Drops holders; the last frees the block.
inline void ArenaDrop(Arena* a, std::int32_t n = 1) noexcept {
  if (a->live.fetch_sub(n, std::memory_order_acq_rel) == n) Free(a);
}

// A list of node pointers in one pointer's room: most nodes have no attributes or descendants, so
// the count and capacity live in the heap block.
class NodeVec {
 public:
  NodeVec() = default;
  NodeVec(const NodeVec& o) { *this = o; }
  NodeVec& operator=(const NodeVec& o) {
    if (this == &o) return *this;
    clear();
    reserve(o.size());
    for (Node* n : o) push_back(n);
    return *this;
  }
  ~NodeVec() {
    if (!borrowed()) Free(m_block);
  }
  std::size_t size() const { return m_block ? m_block->size : 0; }
  bool empty() const { return size() == 0; }
  Node** begin() { return m_block ? m_block->data : nullptr; }
  Node** end() { return begin() + size(); }
  Node* const* begin() const { return m_block ? m_block->data : nullptr; }
  Node* const* end() const { return begin() + size(); }
  Node*& operator[](std::size_t i) { return m_block->data[i]; }
  Node* operator[](std::size_t i) const { return m_block->data[i]; }
  Node* back() const { return m_block->data[m_block->size - 1]; }
  void pop_back() { --m_block->size; }
  void push_back(Node* n) {
    if (size() == capacity()) grow(size() + 1);
    m_block->data[m_block->size++] = n;
  }
  void reserve(std::size_t n) {
    if (n > capacity()) grow(n);
  }
  // The first block in room lent by the owner's arena (null room: an ordinary reserve).
  void reserveIn(std::size_t n, Arena* a) {
    if (m_block || !a || n == 0) return reserve(n);
    auto* b = static_cast<Block*>(a->Take(sizeof(Block) + (n - 1) * sizeof(Node*)));
    if (!b) return reserve(n);
    b->size = 0;
    b->cap = static_cast<std::uint32_t>(n) | kBorrowed;
    m_block = b;
  }
  static std::size_t BytesFor(std::size_t n) { return sizeof(Block) + (n - 1) * sizeof(Node*); }
  void clear() {
    if (!borrowed()) Free(m_block);
    m_block = nullptr;
  }
  void swap(NodeVec& o) { std::swap(m_block, o.m_block); }
  Node** erase(Node** it) {
    std::size_t i = static_cast<std::size_t>(it - begin());
    std::memmove(it, it + 1, (size() - i - 1) * sizeof(Node*));
    --m_block->size;
    return begin() + i;
  }
  void insert(std::size_t index, Node* n) {
    push_back(n);
    Node** d = begin();
    std::memmove(d + index + 1, d + index, (size() - 1 - index) * sizeof(Node*));
    d[index] = n;
  }

 private:
  struct Block {
    std::uint32_t size, cap;  // cap's top bit: the block is an arena's (never freed here)
    Node* data[1];
  };
  static constexpr std::uint32_t kBorrowed = 0x80000000u;
  bool borrowed() const { return m_block && (m_block->cap & kBorrowed); }
  std::size_t capacity() const { return m_block ? (m_block->cap & ~kBorrowed) : 0; }
  void grow(std::size_t need) {
    std::size_t cap = capacity() ? capacity() * 2 : 1;
    if (cap < need) cap = need;
    Block* b;
    if (borrowed()) {  // outgrown its room: move to the heap
      b = static_cast<Block*>(Alloc(BytesFor(cap)));
      b->size = m_block->size;
      std::memcpy(b->data, m_block->data, m_block->size * sizeof(Node*));
    } else {
      b = static_cast<Block*>(Realloc(m_block, BytesFor(cap)));
      if (!m_block) b->size = 0;
    }
    b->cap = static_cast<std::uint32_t>(cap);
    m_block = b;
  }
  Block* m_block = nullptr;
};

// A node's name in 16 bytes, half a std::wstring: most names in stores are day, month and item
// numbers of up to 3 characters, kept inline; longer ones take an exact heap block. Always
// terminated. The last inline character doubles as the mode tag: 0 (the terminator) inline,
// 1 on the heap, 2 in room lent by the node's arena. A short name holding a NUL goes out of line,
// where its length is kept.
class NodeName {
 public:
  NodeName() noexcept : m_inl{} {}
  NodeName(const NodeName& o) : m_inl{} { assign(o.data(), o.size()); }
  NodeName& operator=(const NodeName& o) {
    if (this != &o) assign(o.data(), o.size());
    return *this;
  }
  NodeName& operator=(std::wstring_view s) {
    assign(s.data(), s.size());
    return *this;
  }
  NodeName& operator=(const wchar_t* s) { return *this = std::wstring_view(s); }
  ~NodeName() {
    if (m_heap.tag == 1) hvx::Free(m_heap.ptr);
  }

  bool onHeap() const { return m_heap.tag != 0; }
  const wchar_t* data() const { return onHeap() ? m_heap.ptr : m_inl; }
  const wchar_t* c_str() const { return data(); }
  std::size_t size() const {
    if (onHeap()) return m_heap.len;
    return m_inl[0] == 0 ? 0 : m_inl[1] == 0 ? 1 : m_inl[2] == 0 ? 2 : 3;
  }
  bool empty() const { return size() == 0; }
  operator std::wstring_view() const { return {data(), size()}; }
  std::wstring str() const { return std::wstring(data(), size()); }
  // The name's 16 bytes as two words: inline characters (the fourth 0), or on a heap name the
  // pointer, length and a nonzero tag in the top half of the second.
  void Words(std::uint64_t (&w)[2]) const { std::memcpy(w, m_inl, sizeof w); }

  // Out-of-line names go to room of the arena a (when given and not full) instead of the heap.
  void assign(const wchar_t* s, std::size_t n, Arena* a = nullptr) {
    if (n <= kInline && std::wmemchr(s, 0, n) == nullptr) {
      wchar_t tmp[kInline + 1] = {};  // s may point into this name
      std::wmemcpy(tmp, s, n);
      Free();
      std::wmemcpy(m_inl, tmp, kInline + 1);
      return;
    }
    if (n > 0xFFFFFFFFu) throw std::length_error("name too long");
    std::uint32_t tag = 2;
    auto* block = a ? static_cast<wchar_t*>(a->Take((n + 1) * sizeof(wchar_t))) : nullptr;
    if (!block) {
      block = static_cast<wchar_t*>(Alloc((n + 1) * sizeof(wchar_t)));
      tag = 1;
    }
    std::wmemcpy(block, s, n);
    block[n] = 0;
    Free();
    m_heap.ptr = block;
    m_heap.len = static_cast<std::uint32_t>(n);
    m_heap.tag = tag;
  }

 private:
  static constexpr std::size_t kInline = 3;
  void Free() {
    if (m_heap.tag == 1) hvx::Free(m_heap.ptr);
    std::wmemset(m_inl, 0, kInline + 1);
  }
  union {
    wchar_t m_inl[kInline + 1];
    struct {
      wchar_t* ptr;
      std::uint32_t len;
      std::uint32_t tag;  // the same bytes as m_inl[3]
    } m_heap;
  };
};
static_assert(sizeof(wchar_t) == 4 && sizeof(NodeName) == 16);

// Fields most nodes leave at zero (messages always), kept apart.
struct NodeMeta {
  Node* stack = nullptr;    // owned list node of the address stack
  std::uint32_t access = 0;
  std::uint32_t perm = 0;   // permission bits of the descendant list
  std::uint32_t page = 0;   // page bits
  std::uint32_t pins = 0;   // SafeDSetPaging scopes
  double tstamp = 0;
};

struct Node {
  static void* operator new(std::size_t size) { return Alloc(size); }
  static void* operator new(std::size_t, void* at) noexcept { return at; }
  static void operator delete(void* p) noexcept { Free(p); }  // a constructor that threw
  static void operator delete(void*, void*) noexcept {}
  // A node carved from an arena gives its room back to the arena's count instead.
  static void operator delete(Node* n, std::destroying_delete_t) noexcept {
    Arena* a = n->arena();
    n->~Node();
    if (a)
      ArenaDrop(a);
    else
      Free(n);
  }
  Arena* arena() const {
    return arenaOff ? reinterpret_cast<Arena*>(const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(this)) -
                                               std::size_t{arenaOff} * 8)
                    : nullptr;
  }
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() {
    if (meta) Free(meta);
  }

  NodeName name;
  QevmsgData value;
  Node* parent = nullptr;
  StoreCtx* ctx = nullptr;  // the store holding the node; null in plain trees
  NodeVec attrs;
  NodeVec desc;
  std::uint64_t pos = 0;
  NodeMeta* meta = nullptr;  // made when one of its fields first becomes nonzero
  std::uint32_t refs = 0;  // handles + 1 while attached to a parent
  std::uint8_t kind = kItemNode;
  bool isAttr : 1 = false;
  bool dead : 1 = false;
  bool lazy : 1 = false;    // descendants kept in a section not yet read
  std::uint16_t arenaOff = 0;  // distance to the arena it was carved from, in 8-byte units; 0 = heap

  Node* Stack() const { return meta ? meta->stack : nullptr; }
  std::uint32_t Access() const { return meta ? meta->access : 0; }
  std::uint32_t Perm() const { return meta ? meta->perm : 0; }
  std::uint32_t Page() const { return meta ? meta->page : 0; }
  std::uint32_t Pins() const { return meta ? meta->pins : 0; }
  double Tstamp() const { return meta ? meta->tstamp : 0; }
  void setStack(Node* s) {
    if (s || meta) Meta().stack = s;
  }
  void setAccess(std::uint32_t v) {
    if (v || meta) Meta().access = v;
  }
  void setPerm(std::uint32_t v) {
    if (v || meta) Meta().perm = v;
  }
  void setPage(std::uint32_t v) {
    if (v || meta) Meta().page = v;
  }
  void setPins(std::uint32_t v) {
    if (v || meta) Meta().pins = v;
  }
  void setTstamp(double v) {
    if (v != 0 || meta) Meta().tstamp = v;
  }

 private:
  NodeMeta& Meta() {
    if (!meta) meta = new (Alloc(sizeof(NodeMeta))) NodeMeta;
    return *meta;
  }
};
// A loaded tree is mostly nodes, and a message is five of them: every word of a node is paid five
// times in each message's block (and in 112-byte size classes on the heap).
static_assert(sizeof(Node) <= 104, "Node grew");

// The work stack of a tree walk, its first entries in place: most walks are of small trees (a
// message is three levels deep), and a heap block made and freed for each would cost more than the
// walk. Deep trees spill to the heap, never to the call stack.
template <typename T, std::size_t kInline>
class WalkStack {
 public:
  bool empty() const { return m_size == 0; }
  std::size_t size() const { return m_size; }
  T& back() { return m_size <= kInline ? m_inline[m_size - 1] : m_spill.back(); }
  void push_back(const T& v) {
    if (m_size < kInline)
      m_inline[m_size] = v;
    else
      m_spill.push_back(v);
    ++m_size;
  }
  void pop_back() {
    if (m_size > kInline) m_spill.pop_back();
    --m_size;
  }

 private:
  T m_inline[kInline];
  std::vector<T> m_spill;
  std::size_t m_size = 0;
};

// Allocation and lifetime. With an arena (a record's), the node and its out-of-line name and value
// are carved from it while it has room.
Node* NewNode(StoreCtx* ctx, const wchar_t* name, std::size_t nameLen, const QevmsgData* value,
              Arena* arena = nullptr);
// An empty node (no position yet), carved from the arena when it has room.
Node* RawNode(Arena* arena);
// Lends value room from the node's own arena for a value of size bytes (null: the heap).
std::uint8_t* ValueRoom(Node* n, std::size_t size);
inline Node* NewNode(StoreCtx* ctx, std::wstring_view name, const QevmsgData& value) {
  return NewNode(ctx, name.data(), name.size(), &value);
}
void Ref(Node* n);
void Unref(Node* n);
// Detaches n from its parent (if any) and kills its subtree: positions unregistered, children
// freed unless handles hold them, every node marked dead. Drops the parent's reference.
void Remove(Node* n);
// Kills a root (or detached) subtree without touching a parent.
void KillTree(Node* n);

// Appends child to parent's list (desc or attributes); the child must be detached.
void Attach(Node* parent, Node* child, bool attr);
// Inserts at index.
void AttachAt(Node* parent, Node* child, bool attr, std::size_t index);

// The one nesting limit (halvex/nesting.h): no node lies deeper below its root.
constexpr int kMaxDepth = kZypmsgMaxDepth;
// Links from n up to its root.
int DepthOf(const Node* n);
// Levels below n (0 when nothing lies below it), unread sections read.
int HeightOf(const Node* n);
// True when `levels` more levels fit below parent; else false with a pending event of module
// naming `what`.
bool RoomBelow(const Node* parent, int levels, const wchar_t* what, const wchar_t* module);

// Deep copy of src for a tree with context ctx (new positions), walked without recursion. Null
// when something in src lies more than `room` levels below it (the caller says why), or when a
// section below src cannot be read (*unreadable set, the reader's event pending): a copy without
// that section's nodes would pass for whole. The partial copy is freed.
Node* DeepCopy(const Node* src, StoreCtx* ctx, Arena* arena = nullptr, int room = kMaxDepth,
               bool* unreadable = nullptr);
// A copy of src to be put `below` levels under parent (1 for a list entry, 2 for an address-stack
// entry); null with a pending event of module when it would nest too deep, or with the reader's
// when a section below src cannot be read.
Node* CopyBelow(const Node* src, const Node* parent, int below, const wchar_t* module);
// Replaces dst's content (name, value, attributes, descendants, stack, access, perm) with a copy
// of src's. False (pending event, dst as it was) when the copy would nest too deep or a section
// below src cannot be read.
bool CopyContent(Node* dst, const Node* src);

// Positions of plain trees.
std::uint64_t NextPlainPos();

// Store hooks (no-ops for plain trees).
void Touch(Node* n);           // a node's own record changed
void TouchList(Node* n);       // a node's lists changed
void NoteListChanged(Node* n);  // for a watch only: a node left n's list
bool EnsureLoaded(Node* n);    // reads lazy descendants; false + pending event on failure
inline bool Live(const Node* n) { return n && !n->dead; }

// Case-blind name compare.
bool NameEq(std::wstring_view a, const wchar_t* b, std::size_t blen);
Node* FindIn(const NodeVec& list, const wchar_t* name, std::size_t* index = nullptr);
Node* FindIn(const NodeVec& list, const wchar_t* name, std::size_t len, std::size_t* index);

// Pending events made by the library.
void Fail(const wchar_t* module, const wchar_t* fmt, ...);

// UTF-16LE helpers (fast paths).
void AppendUtf16(std::string& out, const wchar_t* s, std::size_t n);
// As AppendUtf16, but false (nothing written) on a character AppendUtf16 would replace.
bool AppendUtf16Exact(std::string& out, const wchar_t* s, std::size_t n);
std::size_t Utf16Units(const wchar_t* s, std::size_t n);
// Decodes count UTF-16LE units; unpaired surrogates become U+FFFD.
void DecodeUtf16(const std::uint8_t* p, std::size_t units, std::wstring& out);

std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

}  // namespace hvx
