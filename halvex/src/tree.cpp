// Nodes, handles, lists, cursors and walkers.
#include <algorithm>
#include <atomic>
#include <cwchar>

#include "halvex/event.h"
#include "halvex/src/node.h"
#include "halvex/src/store_ctx.h"
#include "halvex/tree.h"
#include "platform/text.h"

namespace hvx {

namespace {
// Next position for nodes that belong to no store; store nodes draw theirs from StoreCtx::nextPos
// instead. Counting starts at 1, which leaves 0 free to mean no node, as GetZypos returns for a
// void handle.
std::atomic<std::uint64_t> g_plainPos{1};
}

// Each thread draws blocks of positions: one shared counter bumped per node would be written by
// every thread that builds trees (message posters above all). Positions stay unique and stable;
// they rise in the order of making only within a thread.
std::uint64_t NextPlainPos() {
  constexpr std::uint64_t kBlock = 256;
  thread_local std::uint64_t next __attribute__((tls_model("initial-exec"))) = 0, end __attribute__((tls_model("initial-exec"))) = 0;
  // Both values start at 0, so a thread's first call draws a block too. The first draw returns 1
  // and covers 1 to 256; the next one, by whichever thread, covers 257 to 512. What is left of a
  // block when its thread ends is not handed out again, so gaps are normal.
  if (next == end) {
    // Relaxed order is enough: the atomic add alone keeps the blocks apart, and no other data is
    // published through the counter.
    next = g_plainPos.fetch_add(kBlock, std::memory_order_relaxed);
    end = next + kBlock;
  }
  return next++;
}

// Places a node in the arena when one is given and has room, and on the heap otherwise. Callers
// must therefore ask the node for its arena() rather than assume that it lies in the one they
// passed.
Node* RawNode(Arena* arena) {
  if (arena) {
    if (void* at = arena->Take(sizeof(Node))) {
      Node* n = new (at) Node;
      // The distance back to the arena is stored in units of 8 bytes to fit 16 bits: a node 128
      // bytes past the arena's start gets 16. The largest distance that can be stored is 65535 * 8
      // = 524280 bytes.
      n->arenaOff = static_cast<std::uint16_t>((static_cast<std::uint8_t*>(at) - reinterpret_cast<std::uint8_t*>(arena)) / 8);
      ++arena->carved;
      return n;
    }
  }
  return new Node;
}

// Room for a value's bytes in the node's own arena. The result is null for a heap node, for a
// value of 24 bytes or fewer (24 asks for nothing, 25 does), and when the arena has no room left.
std::uint8_t* ValueRoom(Node* n, std::size_t size) {
  Arena* a = n->arena();
  return a && size > 24 ? static_cast<std::uint8_t*>(a->Take(size)) : nullptr;
}

// Makes a node that is not yet linked to a parent. The caller has to attach it, bind a handle to
// it, or get rid of it with KillTree and delete. A null value leaves the node's default one.
Node* NewNode(StoreCtx* ctx, const wchar_t* name, std::size_t nameLen, const QevmsgData* value, Arena* arena) {
  Node* n = RawNode(arena);
  // The arena the node really lies in, which is null if RawNode fell back to the heap. Name and
  // value follow this one, not the argument, so that a heap node does not point into an arena it
  // holds no count on.
  Arena* own = n->arena();
  if (name && nameLen) n->name.assign(name, nameLen, own);
  if (value) {
    if (own)
      n->value.AssignIn(value->c_type(), value->data(), value->c_size(), ValueRoom(n, value->c_size()));
    else
      n->value = *value;
  }
  n->ctx = ctx;
  if (ctx) {
    n->pos = ctx->NewPos();
    // Registering needs the position, so it comes after NewPos. From here on the node can be found
    // through the store, even before it has a parent.
    ctx->Register(n);
  } else {
    n->pos = NextPlainPos();
  }
  return n;
}

void Ref(Node* n) { ++n->refs; }

namespace {
void KillTreeAnd(Node* root, bool freeRoot);
}

// Drops one reference and frees the node with the last. A parent holds a reference on its
// children, so a node that reaches zero while not dead has no parent: it is the root of a tree
// that goes with it. A dead node was emptied by KillTreeAnd before, and just its own memory is
// left to free.
void Unref(Node* n) {
  if (--n->refs != 0) return;
  if (!n->dead)
    KillTreeAnd(n, true);
  else
    delete n;
}

namespace {
// The work lists of KillTree: every message freed kills a small tree, and two vectors made and
// freed for each would cost more than the walk; small trees stay on the stack.
class KillList {
 public:
  // The first 32 entries go to the inline array, later ones to the vector. Entry 31 is the last
  // inline one and entry 32 becomes m_spill[0], the mapping that operator[] relies on.
  void push_back(Node* n) {
    if (m_size < kInline)
      m_inline[m_size] = n;
    else
      m_spill.push_back(n);
    ++m_size;
  }
  // Must not be called on an empty list, since the unsigned size would wrap. The size is lowered
  // first, so it is the index of the entry taken: with 33 entries it becomes 32, and the entry
  // comes from the vector.
  Node* pop_back() {
    --m_size;
    if (m_size < kInline) return m_inline[m_size];
    Node* n = m_spill.back();
    m_spill.pop_back();
    return n;
  }
  bool empty() const { return m_size == 0; }
  std::size_t size() const { return m_size; }
  Node* operator[](std::size_t i) const { return i < kInline ? m_inline[i] : m_spill[i - kInline]; }

 private:
  static constexpr std::size_t kInline = 32;
  Node* m_inline[kInline];
  std::vector<Node*> m_spill;
  std::size_t m_size = 0;
};
}  // namespace

namespace {
// Frees nodes, giving the blocks they were carved from one count per run of nodes from the same
// block rather than one locked update each.
class NodeFreer {
 public:
  ~NodeFreer() { Flush(); }
  // Destroys a node whose last reference is gone. Arena nodes are counted and reported when the
  // arena changes or the freer ends: nodes from blocks A, A, A, B give one drop of 3 on A and one
  // of 1 on B.
  void Free(Node* n) {
    Arena* a = n->arena();
    if (!a) {
      delete n;
      return;
    }
    // The arena was read before this line because it is found through the node. Only the
    // destructor runs here; the memory belongs to the block, which must stay until Flush has
    // reported the count.
    n->~Node();
    if (a != m_arena) {
      Flush();
      m_arena = a;
    }
    ++m_count;
  }

 private:
  void Flush() {
    if (m_arena) ArenaDrop(m_arena, m_count);
    m_arena = nullptr;
    m_count = 0;
  }
  Arena* m_arena = nullptr;
  std::int32_t m_count = 0;
};

// Takes a whole tree apart without recursion: each node is marked dead, leaves its store's index
// and loses its links. A node that a handle still refers to survives as a dead, empty one until
// its last Unref. With freeRoot the root is freed too, so its count must be zero by then;
// otherwise the caller keeps charge of it.
void KillTreeAnd(Node* root, bool freeRoot) {
  KillList work, release;
  work.push_back(root);
  while (!work.empty()) {
    Node* n = work.pop_back();
    n->dead = true;
    if (n->ctx) {
      // Unregister comes before the context is cleared, because the node reaches its store through
      // that pointer.
      n->ctx->Unregister(n);
      n->ctx = nullptr;
    }
    // Moves a list's nodes to both work lists: `work` to be visited, `release` to give up the
    // reference the parent held. The list is emptied here, so freeing the parent later does not
    // meet its children again.
    auto take = [&](NodeVec& v) {
      for (Node* c : v) {
        c->parent = nullptr;
        work.push_back(c);
        release.push_back(c);
      }
      v.clear();
    };
    take(n->attrs);
    take(n->desc);
    if (n->Stack()) {
      n->Stack()->parent = nullptr;
      work.push_back(n->Stack());
      release.push_back(n->Stack());
      n->setStack(nullptr);
    }
  }
  if (root != nullptr) root->parent = nullptr;
  // References are dropped only after the walk has ended. Freeing a child when it is taken from
  // its parent would leave a freed node waiting in `work`.
  NodeFreer freer;
  for (std::size_t i = 0; i < release.size(); ++i) {
    Node* c = release[i];
    if (--c->refs == 0) freer.Free(c);
  }
  if (freeRoot) freer.Free(root);
}
}  // namespace

void KillTree(Node* root) { KillTreeAnd(root, false); }

// Unlinks a node from its parent, kills the tree below it and gives up the parent's reference. For
// a node without a parent there is no such reference, so it is killed but not freed here.
void Remove(Node* n) {
  Node* p = n->parent;
  if (p) {
    if (p->Stack() == n) {
      // Touch runs while the node is still linked; once the parent pointer is gone, the way up
      // from the node to what holds it is lost.
      Touch(n);
      p->setStack(nullptr);
    } else {
      Touch(n);  // marks the section that held n's record
      if (!n->isAttr) NoteListChanged(p);
      auto& v = n->isAttr ? p->attrs : p->desc;
      auto it = std::find(v.begin(), v.end(), n);
      if (it != v.end()) v.erase(it);
    }
    n->parent = nullptr;
  }
  // The subtree is killed even when handles still refer to n: they turn void at once, and the last
  // of them frees the node through Unref.
  KillTree(n);
  if (p && --n->refs == 0) delete n;
}

// Links a child at the end of a list without touching, for copies under construction. The parent's
// reference is counted here, the one that KillTreeAnd or Remove gives up later.
static void AttachRaw(Node* parent, Node* child, bool attr) {
  child->parent = parent;
  child->isAttr = attr;
  ++child->refs;
  (attr ? parent->attrs : parent->desc).push_back(child);
}

void Attach(Node* parent, Node* child, bool attr) {
  AttachRaw(parent, child, attr);
  Touch(child);
}

void AttachAt(Node* parent, Node* child, bool attr, std::size_t index) {
  child->parent = parent;
  child->isAttr = attr;
  ++child->refs;
  auto& v = attr ? parent->attrs : parent->desc;
  // An index past the end appends: 9 on a list of three becomes 3. The clamp has to come before
  // the insert, which takes the index as a place in the list.
  if (index > v.size()) index = v.size();
  v.insert(index, child);
  Touch(child);
}

// Number of parents above the node: 0 for a root, 1 for its children. Attributes and stack entries
// count the same way, since their parent pointers are set alike.
int DepthOf(const Node* n) {
  int depth = 0;
  for (const Node* p = n->parent; p; p = p->parent) ++depth;
  return depth;
}

// Levels below the node, 0 for a leaf. Attributes, descendants and the stack all count; a stack
// with one plain entry adds 2, one for its list node and one for the entry. Lazy nodes are loaded
// on the way, so this can read from the store's file.
int HeightOf(const Node* n) {
  int height = 0;
  std::vector<std::pair<const Node*, int>> work{{n, 0}};
  while (!work.empty()) {
    auto [at, d] = work.back();
    work.pop_back();
    if (d > height) height = d;
    EnsureLoaded(const_cast<Node*>(at));
    for (const Node* c : at->attrs) work.emplace_back(c, d + 1);
    for (const Node* c : at->desc) work.emplace_back(c, d + 1);
    if (at->Stack()) work.emplace_back(at->Stack(), d + 1);
  }
  return height;
}

namespace {
// The name a message gives a node: list nodes and unnamed items have none to show.
const wchar_t* Shown(const Node* n) { return n->kind == kListNode ? L"[list]" : n->name.c_str(); }
}  // namespace

// Tells whether `levels` more levels fit below parent, and raises an event if not. A parent at
// kMaxDepth - 1 has room for 1 level but not for 2, so it can take a plain item but not the first
// entry of a stack.
bool RoomBelow(const Node* parent, int levels, const wchar_t* what, const wchar_t* module) {
  const int depth = DepthOf(parent);
  if (depth + levels <= kMaxDepth) return true;
  Fail(module, L"Cannot put \"%s\" in \"%s\": \"%s\" lies %d levels deep, and a tree nests at most %d levels",
       what ? what : L"", Shown(parent), Shown(parent), depth, kMaxDepth);
  return false;
}

namespace {
// A node like src, without its lists.
Node* CopyOne(const Node* src, StoreCtx* ctx, Arena* arena) {
  Node* n = NewNode(ctx, src->name.data(), src->name.size(), &src->value, arena);
  n->setAccess(src->Access());
  n->setPerm(src->Perm());
  n->kind = src->kind;
  n->setTstamp(src->Tstamp());
  return n;
}
}  // namespace

// Copies a tree with an explicit stack of frames and returns it unattached, or null. `room` is how
// many levels may lie below the copy's root: 0 allows a single node, and a negative one gives null
// at once. `unreadable` tells a section that could not be read from a tree that is too deep; no
// event is raised here for the second case, so callers word it themselves.
Node* DeepCopy(const Node* src, StoreCtx* ctx, Arena* arena, int room, bool* unreadable) {
  if (unreadable) *unreadable = false;
  if (room < 0) return nullptr;
  // Nodes are made in the order a recursive copy would make them (a node, its attributes, its
  // descendants, its stack), so positions and the arena's room are handed out as before.
  struct Frame {
    const Node* src;
    Node* dst;
    std::uint32_t next;
    std::uint8_t phase;  // 0 attributes, 1 descendants, 2 stack, 3 done
  };
  WalkStack<Frame, 16> work;
  auto enter = [&](const Node* s, Node* d) {
    // The source is loaded before its lists are looked at, otherwise a lazy node would be copied
    // as if it had no descendants.
    if (!EnsureLoaded(const_cast<Node*>(s))) return false;
    d->attrs.reserveIn(s->attrs.size(), d->arena());
    work.push_back(Frame{s, d, 0, 0});
    return true;
  };
  Node* top = CopyOne(src, ctx, arena);
  auto unread = [&] {
    KillTree(top);
    delete top;
    if (unreadable) *unreadable = true;
    return nullptr;
  };
  if (!enter(src, top)) return unread();
  while (!work.empty()) {
    Frame& f = work.back();
    const Node* from = nullptr;
    if (f.phase == 0) {
      if (f.next < f.src->attrs.size()) {
        from = f.src->attrs[f.next++];
      } else {
        f.phase = 1;
        f.next = 0;
        // Room for the descendants is reserved only now, after the attributes were copied with
        // what lies below them, which keeps the order in which the arena is used.
        f.dst->desc.reserveIn(f.src->desc.size(), f.dst->arena());
        continue;
      }
    } else if (f.phase == 1) {
      if (f.next < f.src->desc.size()) {
        from = f.src->desc[f.next++];
      } else {
        f.phase = 2;
        continue;
      }
    } else if (f.phase == 2) {
      // The phase moves on before the stack is copied, so this frame is popped when the walk
      // returns to it. It also means that phase 3 marks a stack node when the copy is linked
      // below.
      f.phase = 3;
      from = f.src->Stack();
      if (!from) continue;
    } else {
      work.pop_back();
      continue;
    }
    // The frames on the stack equal the depth `from` would have below the top. With room 1, a
    // child of the top passes (1 > 1 is false) and a grandchild is refused (2 > 1).
    if (static_cast<int>(work.size()) > room) {  // from would lie deeper than the room below
      KillTree(top);
      delete top;
      return nullptr;
    }
    Node* parent = f.dst;
    const std::uint8_t phase = f.phase;
    Node* c = CopyOne(from, ctx, arena);
    // The copy is linked before its own lists are entered, so that killing the top on a failure
    // also reaches it. A stack node is linked by hand because it sits in neither list.
    if (phase == 3) {
      c->parent = parent;
      ++c->refs;
      parent->setStack(c);
    } else {
      AttachRaw(parent, c, phase == 0);
    }
    if (!enter(from, c)) return unread();  // f is not used after this: the push may move it
  }
  return top;
}

// Copies src for a place `below` levels under parent, in parent's store. With parent at depth 3
// and below 1 the copy's root lies at depth 4, leaving kMaxDepth - 4 levels under it. The result
// is not attached. Null always has an event: the one raised here for depth, or the one pending
// from a failed read.
Node* CopyBelow(const Node* src, const Node* parent, int below, const wchar_t* module) {
  const int depth = DepthOf(parent);
  bool unreadable = false;
  Node* n = DeepCopy(src, parent->ctx, nullptr, kMaxDepth - depth - below, &unreadable);
  if (!n && !unreadable)
    Fail(module,
         L"Cannot copy \"%s\" into \"%s\": \"%s\" lies %d levels deep, and the copy would nest deeper than the %d "
         L"levels a tree may hold",
         Shown(src), Shown(parent), Shown(parent), depth, kMaxDepth);
  return n;
}

// Replaces what dst holds while dst itself stays: it keeps its position, its parent and its place
// in the list, and handles to it remain good. Nodes below it are new ones with new positions.
bool CopyContent(Node* dst, const Node* src) {
  if (dst == src || !Live(dst) || !Live(src)) return true;
  EnsureLoaded(dst);
  // src may lie inside dst: copy first; the copy takes dst's place
  const int depth = DepthOf(dst);
  bool unreadable = false;
  // The copy's root takes dst's own level, so nothing is subtracted for an extra level as
  // CopyBelow does. Nothing in dst has been dropped yet, so a failure leaves its content as it
  // was.
  Node* tmp = DeepCopy(src, dst->ctx, nullptr, kMaxDepth - depth, &unreadable);
  if (!tmp && unreadable) return false;
  if (!tmp) {
    Fail(L"QevmsgField::operator=",
         L"Cannot copy \"%s\" over \"%s\": \"%s\" lies %d levels deep, and the copy would nest deeper than the %d "
         L"levels a tree may hold",
         Shown(src), Shown(dst), Shown(dst), depth, kMaxDepth);
    return false;
  }
  // One reference for this function, given up by the Unref at the end, which frees the shell and
  // takes it out of the store's index.
  ++tmp->refs;
  // drop dst's content
  while (!dst->attrs.empty()) Remove(dst->attrs.back());
  while (!dst->desc.empty()) Remove(dst->desc.back());
  if (dst->Stack()) Remove(dst->Stack());
  dst->name = tmp->name;
  dst->value = std::move(tmp->value);
  dst->setAccess(tmp->Access());
  dst->setPerm(tmp->Perm());
  dst->kind = tmp->kind;
  // The children change owner without a change of count: the reference tmp held becomes dst's. The
  // parent pointers must be set before the swap, while tmp's lists still hold the new nodes.
  for (Node* c : tmp->attrs) c->parent = dst;
  for (Node* c : tmp->desc) c->parent = dst;
  dst->attrs.swap(tmp->attrs);
  dst->desc.swap(tmp->desc);
  if (tmp->Stack()) {
    dst->setStack(tmp->Stack());
    dst->Stack()->parent = dst;
    // Cleared so that freeing tmp does not kill the stack that dst has just taken over.
    tmp->setStack(nullptr);
  }
  Touch(dst);
  TouchList(dst);
  Unref(tmp);  // an empty shell now
  return true;
}

// Compares names without regard to case. ASCII letters are folded in place, so "Ab" equals "aB"
// without a call. The lengths must match first, which also keeps the index within both names.
bool NameEq(std::wstring_view a, const wchar_t* b, std::size_t blen) {
  if (a.size() != blen) return false;
  const wchar_t* p = a.data();
  for (std::size_t i = 0; i < blen; ++i) {
    wchar_t x = p[i], y = b[i];
    if (x == y) continue;
    if (x < 128 && y < 128) {
      if (x >= L'A' && x <= L'Z') x += 32;
      if (y >= L'A' && y <= L'Z') y += 32;
      if (x != y) return false;
      continue;
    }
    // At the first pair that differs and has a character outside ASCII, the rest of both names is
    // left to the platform's comparison. What came before has already matched.
    return plat::iequals(std::wstring_view(p + i, blen - i), std::wstring_view(b + i, blen - i));
  }
  return true;
}

// A null name is looked up as an empty one, so it finds the first item without a name.
Node* FindIn(const NodeVec& list, const wchar_t* name, std::size_t* index) {
  if (!name) name = L"";
  return FindIn(list, name, std::wcslen(name), index);
}

// Linear search for the first item of that name. List nodes are passed over even when their name
// would match, and `index` is written only on a hit.
Node* FindIn(const NodeVec& list, const wchar_t* name, std::size_t len, std::size_t* index) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    Node* c = list[i];
    if (c->kind == kItemNode && NameEq(c->name, name, len)) {
      if (index) *index = i;
      return c;
    }
  }
  return nullptr;
}

}  // namespace hvx

using hvx::Live;
using hvx::Node;

// --- QevmsgObject --------------------------------------------------------------------------

QevmsgObject::QevmsgObject(hvx::Node* n) { Bind(n); }
QevmsgObject::QevmsgObject(const QevmsgObject& o) { Bind(o.m_node); }
// Takes over the reference without counting; the source becomes a void handle, whose destructor
// then has nothing to drop.
QevmsgObject::QevmsgObject(QevmsgObject&& o) noexcept : m_node(o.m_node) { o.m_node = nullptr; }
QevmsgObject& QevmsgObject::operator=(const QevmsgObject& o) {
  Bind(o.m_node);
  return *this;
}
QevmsgObject::~QevmsgObject() {
  if (m_node) hvx::Unref(m_node);
}

// Points the handle at another node, or at none. The new node is referenced before the old one is
// dropped: dropping the old may free a whole tree, and n may lie in it.
void QevmsgObject::Bind(hvx::Node* n) {
  if (n == m_node) return;
  if (n) hvx::Ref(n);
  Node* old = m_node;
  m_node = n;
  if (old) hvx::Unref(old);
}

// A handle can hold a node and still be void: a removed node stays in memory for its handles but
// is no longer live.
bool QevmsgObject::IsVoid() const { return !Live(m_node); }
bool QevmsgObject::IsField() const { return Live(m_node); }
bool QevmsgObject::IsItem() const { return Live(m_node) && m_node->kind == hvx::kItemNode; }
bool QevmsgObject::IsList() const { return Live(m_node) && m_node->kind == hvx::kListNode; }
bool QevmsgObject::HasParent() const { return Live(m_node) && m_node->parent != nullptr; }

// Unlike a plain copy, this does not take on a dead node: the handle ends up empty and the result
// is false.
bool QevmsgObject::Seat(const QevmsgObject& o) {
  Bind(Live(o.m_node) ? o.m_node : nullptr);
  return m_node != nullptr;
}
void QevmsgObject::Release() { Bind(nullptr); }

// Binds to a node by its position in the store. Find may read a section to reach it. On failure
// the handle is released, so it does not go on showing the node it had before.
bool QevmsgObject::Connectx(ZypmsgMgr* store, std::uint64_t pos, int) {
  if (!store || !store->ctx()) {
    hvx::Fail(L"QevmsgObject::Connectx", L"No store given");
    Release();
    return false;
  }
  Node* n = store->ctx()->Find(pos);
  if (!n) {
    hvx::Fail(L"QevmsgObject::Connectx", L"Position %llu is not a node of the store", (unsigned long long)pos);
    Release();
    return false;
  }
  Bind(n);
  return true;
}

bool QevmsgObject::Connectx(const QevmsgObject& tree, std::uint64_t pos, int flags) {
  Node* t = tree.m_node;
  if (!Live(t)) {
    hvx::Fail(L"QevmsgObject::Connectx", L"Void tree handle");
    Release();
    return false;
  }
  // A tree in a store is looked up through the store's index, so the position may lie anywhere in
  // that store, not just below the handle given.
  if (t->ctx) return Connectx(t->ctx->mgr, pos, flags);
  while (t->parent) t = t->parent;
  // Trees outside a store have no index, so the search starts from the root and visits attributes,
  // descendants and stacks until the position turns up. Its cost grows with the size of the tree.
  std::vector<Node*> work{t};
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    if (n->pos == pos) {
      Bind(n);
      return true;
    }
    for (Node* c : n->attrs) work.push_back(c);
    for (Node* c : n->desc) work.push_back(c);
    if (n->Stack()) work.push_back(n->Stack());
  }
  hvx::Fail(L"QevmsgObject::Connectx", L"Position %llu is not a node of the tree", (unsigned long long)pos);
  Release();
  return false;
}

std::uint64_t QevmsgObject::GetZypos() const { return Live(m_node) ? m_node->pos : 0; }
const wchar_t* QevmsgObject::c_name() const { return Live(m_node) ? m_node->name.c_str() : L""; }
// Renames the node and returns the new name; null gives it an empty one. A sibling of the same
// name is not looked for, so lookups by name may then find the other one first.
const wchar_t* QevmsgObject::c_name(const wchar_t* rename, int) {
  if (!Live(m_node)) {
    hvx::Fail(L"QevmsgName::c_name", L"Void handle");
    return L"";
  }
  m_node->name = rename ? rename : L"";
  hvx::Touch(m_node);
  return m_node->name.c_str();
}
ZypmsgMgr* QevmsgObject::GetStore() const { return Live(m_node) && m_node->ctx ? m_node->ctx->mgr : nullptr; }

// --- QevmsgList ----------------------------------------------------------------------------

QevmsgList::QevmsgList(hvx::Node* owner, bool desc) : m_owner(owner), m_desc(desc) {
  if (m_owner) hvx::Ref(m_owner);
}
QevmsgList::QevmsgList(const QevmsgList& o) : m_owner(o.m_owner), m_desc(o.m_desc) {
  if (m_owner) hvx::Ref(m_owner);
}
QevmsgList& QevmsgList::operator=(const QevmsgList& o) {
  // The new owner is referenced before the old one is dropped, so that assigning a list to itself
  // cannot free the owner in between.
  if (o.m_owner) hvx::Ref(o.m_owner);
  if (m_owner) hvx::Unref(m_owner);
  m_owner = o.m_owner;
  m_desc = o.m_desc;
  return *this;
}
QevmsgList::~QevmsgList() {
  if (m_owner) hvx::Unref(m_owner);
}

namespace {
// The list that a handle stands for, or null when the owner is void or its section cannot be read.
// Only the descendants need a section, so attributes are reached without reading.
hvx::NodeVec* ListOf(Node* owner, bool desc) {
  if (!Live(owner)) return nullptr;
  if (desc && owner->lazy && !hvx::EnsureLoaded(owner)) return nullptr;
  return desc ? &owner->desc : &owner->attrs;
}

// Reads every unread section below the nodes before they are copied: a section that fails its
// check would otherwise leave a copy without what it held, and no one would know. False (with the
// pending event) when one cannot be read.
bool LoadForCopy(const hvx::NodeVec& nodes) {
  std::vector<Node*> work(nodes.begin(), nodes.end());
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    if (!hvx::EnsureLoaded(n)) return false;
    work.insert(work.end(), n->desc.begin(), n->desc.end());
    work.insert(work.end(), n->attrs.begin(), n->attrs.end());
    if (n->Stack()) work.push_back(n->Stack());
  }
  return true;
}

// Copies of every node of a list for new entries of owner's lists; all or none (false with the
// pending event).
bool CopyAll(const hvx::NodeVec& nodes, const Node* owner, std::vector<Node*>& copies, const wchar_t* module) {
  copies.reserve(nodes.size());
  for (const Node* c : nodes) {
    // Copies stay unattached until all are made. The list being read may be the one they are meant
    // for, and it must not grow during the loop.
    Node* n = hvx::CopyBelow(c, owner, 1, module);
    if (!n) {
      // The copies made so far belong to no parent, so each is killed and then freed by hand;
      // killing also takes them out of the store's index.
      for (Node* made : copies) {
        hvx::KillTree(made);
        delete made;
      }
      copies.clear();
      return false;
    }
    copies.push_back(n);
  }
  return true;
}
}  // namespace

bool QevmsgList::IsVoid() const { return !Live(m_owner); }

std::uint32_t QevmsgList::GetCount() const {
  if (m_desc && Live(m_owner) && m_owner->lazy && m_owner->ctx) {
    // counting does not read an unread section
    auto it = m_owner->ctx->sections.find(m_owner->pos);
    // The section records how many direct descendants the owner has, so the count is there before
    // the nodes are. A lazy owner with no section goes the usual way through ListOf.
    if (it != m_owner->ctx->sections.end()) return it->second.children;
  }
  auto* v = ListOf(m_owner, m_desc);
  return v ? static_cast<std::uint32_t>(v->size()) : 0;
}
QevmsgField QevmsgList::GetAt(std::uint32_t i) const {
  auto* v = ListOf(m_owner, m_desc);
  if (!v || i >= v->size()) return QevmsgField();
  return QevmsgField((*v)[i]);
}
QevmsgField QevmsgList::operator[](std::uint32_t i) const { return GetAt(i); }
int QevmsgList::Find(const wchar_t* name) const {
  auto* v = ListOf(m_owner, m_desc);
  std::size_t idx = 0;
  if (!v || !hvx::FindIn(*v, name, &idx)) return -1;
  return static_cast<int>(idx);
}
bool QevmsgList::Exists(const wchar_t* name) const { return Find(name) >= 0; }

QevmsgField QevmsgList::SelectItem(const wchar_t* name) const {
  auto* v = ListOf(m_owner, m_desc);
  Node* n = v ? hvx::FindIn(*v, name) : nullptr;
  if (!n) {
    hvx::Fail(L"QevmsgList::SelectItem", L"Item \"%s\" not found", name ? name : L"");
    return QevmsgField();
  }
  return QevmsgField(n);
}
// The quiet form of SelectItem: a name that is not found gives a void object and raises no event.
QevmsgObject QevmsgList::SelectObject(const wchar_t* name) const {
  auto* v = ListOf(m_owner, m_desc);
  Node* n = v ? hvx::FindIn(*v, name) : nullptr;
  return n ? QevmsgObject(n) : QevmsgObject();
}

// Returns the item of that name, or makes it at the end of the list. An existing item keeps its
// value unless `overwrite` is set, and its own attributes and descendants stay in either case.
QevmsgField QevmsgList::DeclareItem(const wchar_t* name, const QevmsgData& value, int overwrite) {
  auto* v = ListOf(m_owner, m_desc);
  if (!v) {
    hvx::Fail(L"QevmsgList::DeclareItem", L"Void list handle declaring \"%s\"", name ? name : L"");
    return QevmsgField();
  }
  if (!name) name = L"";
  Node* n = hvx::FindIn(*v, name);
  if (n) {
    if (overwrite) {
      n->value = value;
      hvx::Touch(n);
    }
    return QevmsgField(n);
  }
  // Depth is checked before the node is made, because NewNode would already have registered it in
  // the store.
  if (!hvx::RoomBelow(m_owner, 1, name, L"QevmsgList::DeclareItem")) return QevmsgField();
  n = hvx::NewNode(m_owner->ctx, name, std::wcslen(name), &value);
  hvx::Attach(m_owner, n, !m_desc);
  return QevmsgField(n);
}

QevmsgField QevmsgList::PushBack(const wchar_t* name, const QevmsgData& value) {
  auto* v = ListOf(m_owner, m_desc);
  if (!v) {
    hvx::Fail(L"QevmsgList::PushBack", L"Void list handle");
    return QevmsgField();
  }
  if (!name) name = L"";
  if (!hvx::RoomBelow(m_owner, 1, name, L"QevmsgList::PushBack")) return QevmsgField();
  Node* n = hvx::NewNode(m_owner->ctx, name, std::wcslen(name), &value);
  hvx::Attach(m_owner, n, !m_desc);
  return QevmsgField(n);
}

QevmsgField QevmsgList::PushBack(const QevmsgObject& node) {
  auto* v = ListOf(m_owner, m_desc);
  if (!v || !Live(node.node())) {
    hvx::Fail(L"QevmsgList::PushBack", L"Void handle");
    return QevmsgField();
  }
  Node* n = hvx::CopyBelow(node.node(), m_owner, 1, L"QevmsgList::PushBack");
  if (!n) return QevmsgField();
  hvx::Attach(m_owner, n, !m_desc);
  return QevmsgField(n);
}

QevmsgField QevmsgList::InsertAt(std::uint32_t index, const wchar_t* name, const QevmsgData& value) {
  auto* v = ListOf(m_owner, m_desc);
  if (!v) {
    hvx::Fail(L"QevmsgList::InsertAt", L"Void list handle");
    return QevmsgField();
  }
  if (!name) name = L"";
  if (!hvx::RoomBelow(m_owner, 1, name, L"QevmsgList::InsertAt")) return QevmsgField();
  Node* n = hvx::NewNode(m_owner->ctx, name, std::wcslen(name), &value);
  hvx::AttachAt(m_owner, n, !m_desc, index);
  return QevmsgField(n);
}

QevmsgField QevmsgList::InsertAt(std::uint32_t index, const QevmsgObject& node) {
  auto* v = ListOf(m_owner, m_desc);
  if (!v || !Live(node.node())) {
    hvx::Fail(L"QevmsgList::InsertAt", L"Void handle");
    return QevmsgField();
  }
  Node* n = hvx::CopyBelow(node.node(), m_owner, 1, L"QevmsgList::InsertAt");  // node may lie in this list
  if (!n) return QevmsgField();
  hvx::AttachAt(m_owner, n, !m_desc, index);
  return QevmsgField(n);
}

QevmsgField QevmsgList::PushBackList() {
  QevmsgField f = PushBack(L"", QevmsgData());
  if (f.node()) f.node()->kind = hvx::kListNode;
  return f;
}

bool QevmsgList::Truncate(std::uint32_t from) {
  auto* v = ListOf(m_owner, m_desc);
  if (!v) return false;
  while (v->size() > from) hvx::Remove(v->back());
  return true;
}

// Removes each item of that name and returns how many there were. The search starts afresh after
// every removal, since the list has shifted under the old index.
int QevmsgList::Delete(const wchar_t* name) {
  auto* v = ListOf(m_owner, m_desc);
  if (!v) return 0;
  int count = 0;
  std::size_t idx = 0;
  while (Node* n = hvx::FindIn(*v, name, &idx)) {
    hvx::Remove(n);
    ++count;
  }
  return count;
}

bool QevmsgList::DeleteAt(std::uint32_t i) {
  auto* v = ListOf(m_owner, m_desc);
  if (!v || i >= v->size()) return false;
  hvx::Remove((*v)[i]);
  return true;
}

bool QevmsgList::Swap(std::uint32_t a, std::uint32_t b) {
  auto* v = ListOf(m_owner, m_desc);
  if (!v || a >= v->size() || b >= v->size()) {
    hvx::Fail(L"QevmsgList::Swap", L"Index out of range (%u, %u)", a, b);
    return false;
  }
  std::swap((*v)[a], (*v)[b]);
  // No node was added or changed itself, just the order, so it is the owner's list that is marked.
  hvx::TouchList(m_owner);
  return true;
}

QevmsgList& QevmsgList::operator+=(const QevmsgList& o) {
  auto* v = ListOf(m_owner, m_desc);
  auto* src = ListOf(o.m_owner, o.m_desc);
  if (!v || !src || !LoadForCopy(*src)) return *this;
  std::vector<Node*> copies;  // copy first: o may be this
  if (!CopyAll(*src, m_owner, copies, L"QevmsgList::operator+=")) return *this;
  for (Node* c : copies) hvx::Attach(m_owner, c, !m_desc);
  return *this;
}

QevmsgList& QevmsgList::operator+=(const QevmsgObject& node) {
  PushBack(node);
  return *this;
}

bool QevmsgList::CopyFrom(const QevmsgList& o) {
  auto* v = ListOf(m_owner, m_desc);
  auto* src = ListOf(o.m_owner, o.m_desc);
  if (!v || !src) return false;
  if (v == src) return true;
  // Reading and copying both come before the old entries are removed: a failure leaves this list
  // as it was, and the source may lie below one of the entries about to go.
  if (!LoadForCopy(*src)) return false;
  std::vector<Node*> copies;
  if (!CopyAll(*src, m_owner, copies, L"QevmsgList::CopyFrom")) return false;
  while (!v->empty()) hvx::Remove(v->back());
  for (Node* c : copies) hvx::Attach(m_owner, c, !m_desc);
  return true;
}

std::uint32_t QevmsgDesc::SetPermissions(std::uint32_t set, std::uint32_t clear) {
  if (!Live(m_owner)) return 0;
  std::uint32_t old = m_owner->Perm();
  // Bits are set first and cleared after, so a bit given in both ends up clear: old 1, set 6,
  // clear 2 gives 5. The old bits are returned, which lets a caller put them back.
  std::uint32_t now = (old | set) & ~clear;
  if (((old ^ now) & 4u) && m_owner->lazy) hvx::EnsureLoaded(m_owner);
  m_owner->setPerm(now);
  if (now != old) {
    hvx::Touch(m_owner);
    hvx::TouchList(m_owner);
  }
  return old;
}
std::uint32_t QevmsgDesc::GetPermissions(std::uint32_t mask) const {
  return Live(m_owner) ? (m_owner->Perm() & mask) : 0;
}

// --- QevmsgStck ----------------------------------------------------------------------------

QevmsgStck::QevmsgStck(hvx::Node* owner) : m_owner(owner) {
  if (m_owner) hvx::Ref(m_owner);
}
QevmsgStck::QevmsgStck(const QevmsgStck& o) : m_owner(o.m_owner) {
  if (m_owner) hvx::Ref(m_owner);
}
QevmsgStck& QevmsgStck::operator=(const QevmsgStck& o) {
  if (o.m_owner) hvx::Ref(o.m_owner);
  if (m_owner) hvx::Unref(m_owner);
  m_owner = o.m_owner;
  return *this;
}
QevmsgStck::~QevmsgStck() {
  if (m_owner) hvx::Unref(m_owner);
}
std::uint32_t QevmsgStck::GetCount() const {
  return Live(m_owner) && m_owner->Stack() ? static_cast<std::uint32_t>(m_owner->Stack()->desc.size()) : 0;
}
QevmsgField QevmsgStck::Push(const QevmsgData& value, const wchar_t* name) {
  if (!Live(m_owner)) {
    hvx::Fail(L"QevmsgStck::Push", L"Void handle");
    return QevmsgField();
  }
  if (!name) name = L"";
  // the entry lies below the stack's list node
  if (!hvx::RoomBelow(m_owner, 2, name, L"QevmsgStck::Push")) return QevmsgField();
  if (!m_owner->Stack()) {
    Node* s = hvx::NewNode(m_owner->ctx, L"", 0, nullptr);
    s->kind = hvx::kListNode;
    s->parent = m_owner;
    // Counts the owner's reference by hand, since the list node goes through neither Attach nor
    // AttachAt. The Attach of the entry below does the touching for both.
    ++s->refs;
    m_owner->setStack(s);
  }
  Node* n = hvx::NewNode(m_owner->ctx, name, std::wcslen(name), &value);
  hvx::Attach(m_owner->Stack(), n, false);
  return QevmsgField(n);
}
// Removes the last entry. The list node stays when the stack becomes empty, which is why IsStacked
// also looks at whether it has entries.
bool QevmsgStck::Pop() {
  if (!GetCount()) return false;
  hvx::Remove(m_owner->Stack()->desc.back());
  return true;
}
QevmsgField QevmsgStck::Top() const {
  if (!GetCount()) return QevmsgField();
  return QevmsgField(m_owner->Stack()->desc.back());
}
QevmsgField QevmsgStck::GetAt(std::uint32_t i) const {
  if (i >= GetCount()) return QevmsgField();
  return QevmsgField(m_owner->Stack()->desc[i]);
}
// Removes the list node itself, and with it each entry; the next Push makes a new one.
void QevmsgStck::Clear() {
  if (Live(m_owner) && m_owner->Stack()) hvx::Remove(m_owner->Stack());
}
// Makes this stack like the other; a void or unstacked source leaves it empty. The copy is made
// before Clear, so a failed copy changes nothing, and a source that lies inside this stack has
// been read by then.
bool QevmsgStck::CopyFrom(const QevmsgStck& o) {
  if (!Live(m_owner)) return false;
  if (o.m_owner == m_owner) return true;
  Node* copy = nullptr;
  if (Live(o.m_owner) && o.m_owner->Stack()) {
    copy = hvx::CopyBelow(o.m_owner->Stack(), m_owner, 1, L"QevmsgStck::CopyFrom");
    if (!copy) return false;
  }
  Clear();
  if (copy) {
    copy->parent = m_owner;
    ++copy->refs;
    m_owner->setStack(copy);
    hvx::Touch(m_owner);
  }
  return true;
}

// --- QevmsgField ---------------------------------------------------------------------------

QevmsgField::QevmsgField(const wchar_t* name, const QevmsgData& value) {
  Bind(hvx::NewNode(nullptr, name ? name : L"", name ? std::wcslen(name) : 0, &value));
}

// Copies content, not the handle. A void target gets a tree of its own outside any store, while a
// live one has its node's content replaced where it stands, so other handles to that node see the
// change.
QevmsgField& QevmsgField::operator=(const QevmsgField& o) {
  if (this == &o) return *this;
  if (!Live(o.m_node)) {
    hvx::Fail(L"QevmsgField::operator=", L"Copy from a void handle");
    return *this;
  }
  if (!Live(m_node)) {
    bool unreadable = false;
    if (Node* copy = hvx::DeepCopy(o.m_node, nullptr, nullptr, hvx::kMaxDepth, &unreadable))
      Bind(copy);
    else if (!unreadable)  // only a tree broken some other way nests deeper than its root allows
      hvx::Fail(L"QevmsgField::operator=", L"\"%s\" nests deeper than %d levels", o.m_node->name.c_str(), hvx::kMaxDepth);
    return *this;
  }
  hvx::CopyContent(m_node, o.m_node);
  return *this;
}

QevmsgField& QevmsgField::operator+=(const QevmsgObject& o) {
  r_Desc().PushBack(o);
  return *this;
}

QevmsgField QevmsgField::Clone() const {
  if (!Live(m_node)) return QevmsgField();
  bool unreadable = false;
  Node* copy = hvx::DeepCopy(m_node, nullptr, nullptr, hvx::kMaxDepth, &unreadable);
  if (!copy && !unreadable) hvx::Fail(L"QevmsgField::Clone", L"\"%s\" nests deeper than %d levels", m_node->name.c_str(), hvx::kMaxDepth);
  return QevmsgField(copy);
}

namespace {
const QevmsgData& EmptyData() {
  static const QevmsgData empty;
  return empty;
}
}  // namespace

const QevmsgData& QevmsgField::c_data() const { return Live(m_node) ? m_node->value : EmptyData(); }
bool QevmsgField::SetData(const QevmsgData& v) {
  if (!Live(m_node)) {
    hvx::Fail(L"QevmsgField::SetData", L"Void handle");
    return false;
  }
  // the value it holds already: no change, and the store keeps its unchanged state
  if (m_node->value == v) return true;
  m_node->value = v;
  hvx::Touch(m_node);
  return true;
}
// A void handle gets a scratch value, emptied on each call and shared by the void handles of the
// thread. What is written to it reaches no node and is gone at the next such call.
QevmsgData& QevmsgField::r_Data() {
  if (!Live(m_node)) {
    thread_local QevmsgData scratch;
    scratch.Clear();
    return scratch;
  }
  // Touched before the edit, because nothing reports back when the caller writes through the
  // reference. The node therefore counts as changed even if the caller only reads; c_data is the
  // way to read.
  hvx::Touch(m_node);  // the caller is about to edit it
  return m_node->value;
}

// Brings the two cached list handles in line with the node the field is bound to now. They are
// replaced only when the owner differs, so repeated calls do not count references up and down.
void QevmsgField::SyncLists() const {
  Node* n = m_node;
  if (m_attr.owner() != n) m_attr = QevmsgAttr(n);
  if (m_desc.owner() != n) m_desc = QevmsgDesc(n);
}
QevmsgAttr& QevmsgField::r_Attr() {
  SyncLists();
  return m_attr;
}
QevmsgDesc& QevmsgField::r_Desc() {
  SyncLists();
  return m_desc;
}
const QevmsgAttr& QevmsgField::r_Attr() const {
  SyncLists();
  return m_attr;
}
const QevmsgDesc& QevmsgField::r_Desc() const {
  SyncLists();
  return m_desc;
}

QevmsgField QevmsgField::DeclareItem(const wchar_t* name, const QevmsgData& value, int overwrite) {
  return r_Desc().DeclareItem(name, value, overwrite);
}
bool QevmsgField::Exists(const wchar_t* name) const { return r_Desc().Exists(name); }
QevmsgField QevmsgField::SelectItem(const wchar_t* name) const { return r_Desc().SelectItem(name); }
QevmsgObject QevmsgField::SelectObject(const wchar_t* name) const { return r_Desc().SelectObject(name); }
QevmsgField QevmsgField::GetParent() const {
  return Live(m_node) && m_node->parent ? QevmsgField(m_node->parent) : QevmsgField();
}
QevmsgField QevmsgField::GetRoot() const {
  if (!Live(m_node)) return QevmsgField();
  Node* n = m_node;
  while (n->parent) n = n->parent;
  return QevmsgField(n);
}

bool QevmsgField::Drop() {
  if (!Live(m_node)) return false;
  if (!m_node->parent) {
    hvx::Fail(L"QevmsgField::Drop", L"A root node cannot be dropped");
    return false;
  }
  Node* n = m_node;
  // Remove gives up the parent's reference and Release the handle's. This one keeps the node in
  // memory through both, and the Unref at the end frees it if no other handle is left.
  hvx::Ref(n);
  hvx::Remove(n);
  Release();
  hvx::Unref(n);
  return true;
}

int QevmsgField::Delete(const wchar_t* name) { return r_Desc().Delete(name); }

// `from` applies to the descendants alone; with `attrs` the attributes are removed altogether.
bool QevmsgField::Truncate(std::uint32_t from, bool attrs) {
  if (!Live(m_node)) return false;
  r_Desc().Truncate(from);
  if (attrs) r_Attr().Truncate(0);
  return true;
}

std::uint32_t QevmsgField::GetAccess(std::uint32_t mask) const { return Live(m_node) ? (m_node->Access() & mask) : 0; }
std::uint32_t QevmsgField::SetAccess(std::uint32_t set, std::uint32_t clear) {
  if (!Live(m_node)) return 0;
  std::uint32_t old = m_node->Access();
  m_node->setAccess((old | set) & ~clear);
  if (old != m_node->Access()) hvx::Touch(m_node);
  return old;
}

bool QevmsgField::IsStacked() const { return Live(m_node) && m_node->Stack() && !m_node->Stack()->desc.empty(); }
QevmsgStck& QevmsgField::r_Stck() {
  m_stck = QevmsgStck(m_node);
  return m_stck;
}

namespace {
// One line per node, its attributes and stack entries indented below it, then its descendants,
// walked without recursion.
void PrintTree(FILE* f, const Node* top, int depth, int flags) {
  std::wstring out;
  auto line = [&](int indent) {
    out.assign(static_cast<std::size_t>(indent) * 2, L' ');
  };
  auto emit = [&] {
    std::string u = plat::to_utf8(out);
    std::fprintf(f, "%s\n", u.c_str());
  };
  std::vector<std::pair<const Node*, int>> work{{top, depth}};
  while (!work.empty()) {
    const auto [n, level] = work.back();
    work.pop_back();
    line(level);
    out += n->kind == hvx::kListNode ? std::wstring_view(L"[list]") : std::wstring_view(n->name);
    // Type 0 is printed as a bare name, without a value or a type number.
    if (n->value.c_type() != 0) {
      out += L" = ";
      out += n->value.ToString();
      out += plat::wformat(L" (%u)", static_cast<unsigned>(n->value.c_type()));
    }
    emit();
    hvx::EnsureLoaded(const_cast<Node*>(n));
    if (flags & 1) {
      for (const Node* a : n->attrs) {
        line(level + 1);
        out += L"@";
        out += std::wstring_view(a->name);
        out += L" = ";
        out += a->value.ToString();
        emit();
      }
    }
    if (n->Stack())
      for (const Node* s : n->Stack()->desc) {
        line(level + 1);
        out += L"^ ";
        out += s->value.ToString();
        emit();
      }
    // Pushed from last to first, so that the first descendant is popped next and the output
    // follows the list's order. Each is printed with its whole subtree before its next sibling.
    for (std::size_t i = n->desc.size(); i-- > 0;) work.emplace_back(n->desc[i], level + 1);
  }
}
}  // namespace

void QevmsgField::Print(FILE* f, int depth, int flags) const {
  if (!f) return;
  if (!Live(m_node)) {
    std::fprintf(f, "%*s(void)\n", depth * 2, "");
    return;
  }
  PrintTree(f, m_node, depth, flags);
}

std::wstring QevmsgField::ToText(int flags) const {
  char* buf = nullptr;
  std::size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  if (!f) return L"";
  Print(f, 0, flags);
  // Closing the stream is what makes buf and len final, so it has to come before the conversion.
  // The buffer is then this function's to free.
  std::fclose(f);
  std::wstring w = plat::from_utf8(std::string_view(buf, len));
  std::free(buf);
  return w;
}

// Checks the links, depths and text values below the node and stops with an event at the first
// that does not hold. Nothing is loaded for this, so an unread section is not looked into.
bool QevmsgField::AssertValid() const {
  if (!Live(m_node)) {
    hvx::Fail(L"QevmsgField::AssertValid", L"Void handle");
    return false;
  }
  // Starts from the node's real depth in its tree, not from 0, so the limit is measured from the
  // root even when a subtree is checked.
  std::vector<std::pair<const Node*, int>> work{{m_node, hvx::DepthOf(m_node)}};
  while (!work.empty()) {
    const Node* n = work.back().first;
    const int depth = work.back().second;
    work.pop_back();
    if (depth > hvx::kMaxDepth) {
      hvx::Fail(L"QevmsgField::AssertValid", L"Node \"%s\" lies %d levels deep, deeper than the %d a tree may nest",
                n->name.c_str(), depth, hvx::kMaxDepth);
      return false;
    }
    auto check = [&](const Node* c, bool attr) -> bool {
      if (c->dead || c->parent != n || c->isAttr != attr || c->ctx != n->ctx || c->refs == 0) {
        hvx::Fail(L"QevmsgField::AssertValid", L"Broken link below \"%s\" at \"%s\"", n->name.c_str(),
                  c->name.c_str());
        return false;
      }
      return true;
    };
    const QevmsgData& v = n->value;
    // Text must be a whole number of characters, not be empty, and end in a zero. With 4-byte
    // characters "ab" takes 12 bytes: 12 / 4 - 1 = 2 is the index of the terminator. The size
    // tests come first so that the index cannot fall below 0.
    if (v.IsText() && (v.c_size() % sizeof(wchar_t) != 0 || v.c_size() == 0 ||
                       reinterpret_cast<const wchar_t*>(v.data())[v.c_size() / sizeof(wchar_t) - 1] != 0)) {
      hvx::Fail(L"QevmsgField::AssertValid", L"Unterminated text value at \"%s\"", n->name.c_str());
      return false;
    }
    if (n->ctx) {
      if (n->ctx->index.get(n->pos) != n) {
        hvx::Fail(L"QevmsgField::AssertValid", L"Node \"%s\" missing from the position index", n->name.c_str());
        return false;
      }
    }
    for (const Node* c : n->attrs) {
      if (!check(c, true)) return false;
      work.emplace_back(c, depth + 1);
    }
    for (const Node* c : n->desc) {
      if (!check(c, false)) return false;
      work.emplace_back(c, depth + 1);
    }
    if (n->Stack()) {
      if (n->Stack()->parent != n || n->Stack()->dead) {
        hvx::Fail(L"QevmsgField::AssertValid", L"Broken stack at \"%s\"", n->name.c_str());
        return false;
      }
      work.emplace_back(n->Stack(), depth + 1);
    }
  }
  return true;
}

// Counts the node itself, its attributes and its descendants at each level; stacks are not walked.
// Lazy nodes are loaded, so counting a large store brings it into memory.
std::uint64_t QevmsgField::CountNodes() const {
  if (!Live(m_node)) return 0;
  std::uint64_t count = 0;
  std::vector<Node*> work{m_node};
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    ++count;
    hvx::EnsureLoaded(n);
    for (Node* c : n->attrs) work.push_back(c);
    for (Node* c : n->desc) work.push_back(c);
  }
  return count;
}

// --- QevmsgCurs ----------------------------------------------------------------------------

QevmsgCurs::QevmsgCurs(const QevmsgList& list) : m_list(list) {}
QevmsgCurs::QevmsgCurs(const QevmsgField& field) : m_list(field.node(), true) {}

// Past the end the cursor releases its node, so a loop on Next stops there. m_index is set only on
// success.
bool QevmsgCurs::Goto(std::uint32_t i) {
  QevmsgField f = m_list.GetAt(i);
  if (f.IsVoid()) {
    Release();
    return false;
  }
  Bind(f.node());
  m_index = i;
  return true;
}
// A void cursor begins at 0, so the first call gives the first entry, and a call after the end
// starts over.
bool QevmsgCurs::Next() { return Goto(IsVoid() ? 0 : m_index + 1); }

// --- ZypmsgRecurs --------------------------------------------------------------------------

ZypmsgRecurs::ZypmsgRecurs(const QevmsgField& root, bool includeRoot) : m_root(root), m_includeRoot(includeRoot) {}

// Steps to the next node, parents before their descendants. `descend` false skips what lies below
// the current node. Attributes and stacks are not visited. Once the walk has ended, further calls
// return false.
bool ZypmsgRecurs::Next(bool descend) {
  if (m_done) return false;
  if (!m_started) {
    m_started = true;
    if (!Live(m_root.node())) {
      m_done = true;
      return false;
    }
    if (m_includeRoot) {
      Bind(m_root.node());
      return true;
    }
    // Without the root in the walk, the first call stands on it and goes straight down, whatever
    // the caller passed.
    descend = true;
    Bind(m_root.node());
  }
  Node* cur = m_node;
  if (descend && Live(cur)) {
    hvx::EnsureLoaded(cur);
    if (!cur->desc.empty()) {
      // The frame holds a handle to the parent, so the parent stays in memory even if it is
      // removed while the walk is below it.
      m_stack.push_back(Frame{QevmsgObject(cur), 0});
      Bind(cur->desc[0]);
      return true;
    }
  }
  while (!m_stack.empty()) {
    Frame& f = m_stack.back();
    Node* p = f.parent.node();
    if (Live(p)) {
      // step past the current child unless it was removed from the list meanwhile
      std::uint32_t next = f.index;
      // With A, B, C and the walk at B (index 1), the step goes to 2. If B was removed meanwhile,
      // C has moved to index 1, does not equal cur, and is taken there. The handle still holds B,
      // so its address cannot have been reused by a new node.
      if (next < p->desc.size() && p->desc[next] == cur) ++next;
      if (next < p->desc.size()) {
        f.index = next;
        Bind(p->desc[next]);
        return true;
      }
    }
    // This parent's list is used up or the parent is dead, so the walk goes on with the parent as
    // the child to step past, one level higher.
    cur = p;
    m_stack.pop_back();
  }
  m_done = true;
  Release();
  return false;
}

// --- nesting -------------------------------------------------------------------------------

int Qevmsg_GetDepth(const QevmsgObject& node) { return Live(node.node()) ? hvx::DepthOf(node.node()) : -1; }
int Qevmsg_GetHeight(const QevmsgObject& node) { return Live(node.node()) ? hvx::HeightOf(node.node()) : 0; }

bool Qevmsg_HasRoomBelow(const QevmsgObject& node, int levels, const wchar_t* what, const wchar_t* module) {
  if (!Live(node.node())) {
    hvx::Fail(module ? module : L"Qevmsg_HasRoomBelow", L"Void handle");
    return false;
  }
  return hvx::RoomBelow(node.node(), levels, what, module ? module : L"Qevmsg_HasRoomBelow");
}

bool Qevmsg_HasRoomForCopy(const QevmsgObject& node, const QevmsgObject& item, const wchar_t* module) {
  if (!Live(item.node())) {
    hvx::Fail(module ? module : L"Qevmsg_HasRoomForCopy", L"Void handle");
    return false;
  }
  // The item takes one level itself, plus its height: an item with children but no grandchildren
  // has height 1 and needs 2 levels. Measuring the height loads the item's unread sections.
  return Qevmsg_HasRoomBelow(node, 1 + hvx::HeightOf(item.node()), item.c_name(),
                             module ? module : L"Qevmsg_HasRoomForCopy");
}
