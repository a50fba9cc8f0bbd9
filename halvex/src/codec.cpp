// Encoding and bounds-checked decoding of nodes.
#include "halvex/src/codec.h"

#include "halvex/src/store_ctx.h"

namespace hvx {

namespace {

template <typename T>
inline void Put(std::string& out, T v) {
  std::size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(&out[at], &v, sizeof(T));
}

// Smallest encoded node: flags, name length, type, value length, two counts.
constexpr std::size_t kMinNode = 1 + 2 + 1 + 4 + 4 + 4;

// Writes a node's own record: position, flags, name, value, bits and counts, not what lies below
// it. Returns whether its descendants go to a section of their own.
bool EncodeRecord(std::string& out, const Node* n, EncodeOptions& opt) {
  bool sectioned = opt.store && opt.sectioned && opt.sectioned(n, opt.user);
  // read before the count is written: a section that cannot be read is written as no descendants,
  // not as a count the bytes do not follow
  if (!sectioned) EnsureLoaded(const_cast<Node*>(n));
  std::uint8_t flags = 0;
  if (n->Stack()) flags |= kRecStack;
  if (n->kind == kListNode) flags |= kRecList;
  if (n->Access() || n->Perm()) flags |= kRecAccess;
  if (opt.store && (n->Page() || n->Tstamp() != 0)) flags |= kRecPage;
  if (sectioned) flags |= kRecSectioned;
  if (opt.store) {
    Put<std::uint64_t>(out, n->pos);
    if (n->pos < opt.minPos) opt.minPos = n->pos;
    if (n->pos > opt.maxPos) opt.maxPos = n->pos;
  }
  ++opt.count;
  Put<std::uint8_t>(out, flags);
  std::size_t lenAt = out.size();
  Put<std::uint16_t>(out, 0);
  std::size_t nameLen = n->name.size() > 0xFFFF ? 0xFFFF : n->name.size();
  std::size_t before = out.size();
  AppendUtf16(out, n->name.data(), nameLen);
  std::size_t units = (out.size() - before) / 2;
  if (units > 0xFFFF) {  // names are cut at 65535 UTF-16 units
    out.resize(before + 0xFFFF * 2);
    units = 0xFFFF;
  }
  std::uint16_t u16 = static_cast<std::uint16_t>(units);
  std::memcpy(&out[lenAt], &u16, 2);

  const QevmsgData& v = n->value;
  Put<std::uint8_t>(out, v.c_type());
  std::size_t vlenAt = out.size();
  Put<std::uint32_t>(out, 0);
  std::size_t vstart = out.size();
  if (v.IsText())
    AppendUtf16(out, v.c_wstr(), v.c_wlen());
  else if (v.c_size())
    out.append(reinterpret_cast<const char*>(v.data()), v.c_size());
  std::uint32_t vlen = static_cast<std::uint32_t>(out.size() - vstart);
  std::memcpy(&out[vlenAt], &vlen, 4);
  if (flags & kRecAccess) {
    Put<std::uint32_t>(out, n->Access());
    Put<std::uint32_t>(out, n->Perm());
  }
  if (flags & kRecPage) {
    Put<std::uint32_t>(out, n->Page());
    Put<double>(out, n->Tstamp());
  }
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(n->attrs.size()));
  std::uint32_t ndesc = static_cast<std::uint32_t>(n->desc.size());
  if (n->lazy && n->ctx) {
    auto it = n->ctx->sections.find(n->pos);
    ndesc = it != n->ctx->sections.end() ? it->second.children : 0;
  }
  Put<std::uint32_t>(out, ndesc);
  return sectioned;
}

// Writes the records of the nodes below the top node (whose own record is written, or not wanted),
// depth first in the order a reader takes them: the stack node, the attributes, the descendants.
// Runs of leaves are written without a frame of their own: most nodes are leaves.
bool EncodeBelow(std::string& out, const Node* top, bool topSectioned, int topDepth, EncodeOptions& opt) {
  struct Frame {
    const Node* n;
    std::uint32_t next;
    std::uint8_t phase;  // 0 stack, 1 attributes, 2 descendants
    bool sectioned;
  };
  if (!top->Stack() && top->attrs.empty() && (topSectioned || top->desc.empty())) return true;
  WalkStack<Frame, 16> work;  // every frame has something below its node
  work.push_back(Frame{top, 0, 0, topSectioned});
  while (!work.empty()) {
    Frame& f = work.back();
    const Node* n = f.n;
    // what is written now lies one level below n
    if (topDepth + static_cast<int>(work.size()) > opt.maxDepth) return false;
    // Writes c; true when it has something below it, which is written next.
    auto visit = [&](const Node* c) {
      const bool sectioned = EncodeRecord(out, c, opt);
      if (!c->Stack() && c->attrs.empty() && (sectioned || c->desc.empty())) return false;
      work.push_back(Frame{c, 0, 0, sectioned});  // f is not used after this: the push may move it
      return true;
    };
    if (f.phase == 0) {
      f.phase = 1;
      if (n->Stack() && visit(n->Stack())) continue;
    }
    if (f.phase == 1) {
      bool pushed = false;
      while (!pushed && f.next < n->attrs.size()) pushed = visit(n->attrs[f.next++]);
      if (pushed) continue;
      f.phase = 2;
      f.next = 0;
    }
    if (!f.sectioned) {
      bool pushed = false;
      while (!pushed && f.next < n->desc.size()) pushed = visit(n->desc[f.next++]);
      if (pushed) continue;
    }
    work.pop_back();
  }
  return true;
}

}  // namespace

bool EncodeNode(std::string& out, const Node* n, EncodeOptions& opt) {
  if (opt.depth > opt.maxDepth) return false;
  const bool sectioned = EncodeRecord(out, n, opt);
  return EncodeBelow(out, n, sectioned, opt.depth, opt);
}

bool EncodeChildren(std::string& out, const Node* n, EncodeOptions& opt) {
  EnsureLoaded(const_cast<Node*>(n));
  if (!n->desc.empty() && opt.depth + 1 > opt.maxDepth) return false;
  for (const Node* c : n->desc) {
    const bool sectioned = EncodeRecord(out, c, opt);
    if (!EncodeBelow(out, c, sectioned, opt.depth + 1, opt)) return false;
  }
  return true;
}

namespace {

// Reads one record: the node with its name, value, bits and position, not what lies below it.
// Null with r.error set on bad bytes (the node is freed).
inline Node* DecodeRecord(Reader& r, DecodeOptions& opt, std::uint8_t& flags, std::uint32_t& nattr,
                          std::uint32_t& ndesc) {
  std::uint64_t pos = 0;
  if (opt.store) {
    if (!r.Get(pos)) return nullptr;
    if (pos == 0) {
      r.error = L"position 0";
      return nullptr;
    }
  }
  std::uint16_t nameUnits;
  if (!r.Get(flags) || !r.Get(nameUnits)) return nullptr;
  if (flags & ~(kRecStack | kRecList | kRecAccess | kRecPage | kRecSectioned)) {
    r.error = L"unknown record flags";
    return nullptr;
  }
  if (!opt.store && (flags & (kRecSectioned | kRecPage))) {
    r.error = L"store-only record flags in an image";
    return nullptr;
  }
  if (!r.Need(static_cast<std::size_t>(nameUnits) * 2)) return nullptr;
  Node* n = RawNode(opt.arena);
  Arena* room = n->arena();
  ++n->refs;  // held here until given to the caller
  auto fail = [&]() -> Node* {
    Unref(n);
    return nullptr;
  };
  if (nameUnits <= 3) {  // short names without surrogates go straight into the node
    wchar_t units[3];
    std::size_t k = 0;
    for (; k < nameUnits; ++k) {
      std::uint16_t u = static_cast<std::uint16_t>(r.p[2 * k] | (r.p[2 * k + 1] << 8));
      if (u >= 0xD800 && u <= 0xDFFF) break;
      units[k] = static_cast<wchar_t>(u);
    }
    if (k == nameUnits) n->name.assign(units, k);
  }
  if (n->name.empty() && nameUnits) {
    thread_local std::wstring name;
    DecodeUtf16(r.p, nameUnits, name);
    n->name.assign(name.data(), name.size(), room);
  }
  r.p += static_cast<std::size_t>(nameUnits) * 2;
  std::uint8_t type;
  std::uint32_t vlen;
  if (!r.Get(type) || !r.Get(vlen)) return fail();
  if (!r.Need(vlen)) return fail();
  if (IsTextType(type)) {
    if (vlen % 2) {
      r.error = L"odd byte count of a text value";
      return fail();
    }
    thread_local std::wstring text;
    DecodeUtf16(r.p, vlen / 2, text);
    std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    n->value.AssignIn(type, text.c_str(), bytes, ValueRoom(n, bytes));
  } else {
    n->value.AssignIn(type, r.p, vlen, ValueRoom(n, vlen));
  }
  r.p += vlen;
  if (flags & kRecAccess) {
    std::uint32_t access, perm;
    if (!r.Get(access) || !r.Get(perm)) return fail();
    n->setAccess(access);
    n->setPerm(perm);
  }
  if (flags & kRecPage) {
    std::uint32_t page;
    double tstamp;
    if (!r.Get(page) || !r.Get(tstamp)) return fail();
    n->setPage(page);
    n->setTstamp(tstamp);
  }
  n->kind = (flags & kRecList) ? kListNode : kItemNode;
  if (!r.Get(nattr) || !r.Get(ndesc)) return fail();
  if (opt.store) {
    n->pos = pos;
    n->ctx = opt.ctx;
    if (opt.ctx) {
      if (!opt.ctx->index.insert(pos, n)) {
        n->ctx = nullptr;  // not registered: must not unregister the other node
        r.error = L"duplicate position";
        return fail();
      }
      if (pos >= opt.ctx->nextPos) opt.ctx->nextPos = pos + 1;
    }
  } else {
    n->pos = NextPlainPos();
  }
  --n->refs;
  return n;
}

// A node being decoded: which of its lists is being read and how many of its entries are left.
struct DecodeFrame {
  enum Phase : std::uint8_t { kStack, kStackRead, kAttrs, kDesc };
  Node* n;
  std::uint32_t left;   // entries left of the list being read
  std::uint32_t nattr;  // attributes, read after the stack node
  std::uint32_t ndesc;  // descendants, read after the attributes
  Phase phase;
  bool sectioned;
};

// Starts a list of the frame's node: its count checked against the bytes left, its room reserved.
inline bool StartList(Reader& r, DecodeFrame& f, std::uint32_t count, bool attr) {
  if (count > r.Left() / kMinNode) {
    r.error = L"list count exceeds the bytes left";
    return false;
  }
  f.left = count;
  auto& v = attr ? f.n->attrs : f.n->desc;
  if (v.empty())
    v.reserveIn(count, f.n->arena());
  else
    v.reserve(v.size() + count);
  return true;
}

// The frame's node is past its attributes: its descendants come next, or are in a section.
inline bool StartDesc(Reader& r, DecodeFrame& f, DecodeOptions& opt) {
  f.phase = DecodeFrame::kDesc;
  if (f.sectioned) {
    f.n->lazy = true;
    f.left = 0;
    if (!opt.onSectioned || !opt.onSectioned(f.n, f.ndesc, opt.user)) {
      r.error = L"a section the file does not hold";
      return false;
    }
    return true;
  }
  return StartList(r, f, f.ndesc, false);
}

// A node just read: a frame for what lies below it, when anything does. False on bad bytes;
// pushed tells whether a frame was pushed.
inline bool PushNode(Reader& r, DecodeOptions& opt, WalkStack<DecodeFrame, 16>& work, Node* n, std::uint8_t flags,
                     std::uint32_t nattr, std::uint32_t ndesc, bool& pushed) {
  DecodeFrame f{n, 0, nattr, ndesc, DecodeFrame::kStack, (flags & kRecSectioned) != 0};
  pushed = false;
  if (!(flags & kRecStack)) {
    f.phase = DecodeFrame::kAttrs;
    if (!StartList(r, f, nattr, true)) return false;
    if (nattr == 0) {
      if (!StartDesc(r, f, opt)) return false;
      if (f.left == 0) return true;  // a leaf: most nodes
    }
  }
  work.push_back(f);
  pushed = true;
  return true;
}

// Reads records until every frame is done, each node attached to its parent as soon as it is
// read: a failure leaves a whole tree for the caller to free. Runs of leaves are read without a
// frame of their own.
bool DecodeBelow(Reader& r, DecodeOptions& opt, WalkStack<DecodeFrame, 16>& work) {
  while (!work.empty()) {
    DecodeFrame& f = work.back();
    // what is read now lies one level below the frame's node
    if (opt.depth + static_cast<int>(work.size()) > opt.maxDepth) {
      r.error = L"nesting deeper than the " + std::to_wstring(opt.maxDepth) + L" levels allowed";
      return false;
    }
    Node* p = f.n;
    bool pushed = false;
    // Reads one record below p into the frame's list (or as its stack node); false on bad bytes.
    // f is not used once a frame is pushed: the push may move it.
    auto readOne = [&]() {
      std::uint8_t flags;
      std::uint32_t nattr, ndesc;
      Node* c = DecodeRecord(r, opt, flags, nattr, ndesc);
      if (!c) return false;
      c->parent = p;
      ++c->refs;
      if (f.phase == DecodeFrame::kStack) {
        p->setStack(c);
        f.phase = DecodeFrame::kStackRead;
      } else {
        const bool attr = f.phase == DecodeFrame::kAttrs;
        c->isAttr = attr;
        (attr ? p->attrs : p->desc).push_back(c);
        --f.left;
      }
      return PushNode(r, opt, work, c, flags, nattr, ndesc, pushed);
    };
    if (f.phase == DecodeFrame::kStack) {
      if (!readOne()) return false;
      if (pushed) continue;
    }
    if (f.phase == DecodeFrame::kStackRead) {  // the stack node and all below it are read
      f.phase = DecodeFrame::kAttrs;
      if (!StartList(r, f, f.nattr, true)) return false;
    }
    if (f.phase == DecodeFrame::kAttrs) {
      while (!pushed && f.left)
        if (!readOne()) return false;
      if (pushed) continue;
      if (!StartDesc(r, f, opt)) return false;
    }
    while (!pushed && f.left)
      if (!readOne()) return false;
    if (pushed) continue;
    work.pop_back();
  }
  return true;
}

}  // namespace

Node* DecodeNode(Reader& r, DecodeOptions& opt) {
  if (opt.depth > opt.maxDepth) {
    r.error = L"nesting deeper than the " + std::to_wstring(opt.maxDepth) + L" levels allowed";
    return nullptr;
  }
  std::uint8_t flags;
  std::uint32_t nattr, ndesc;
  Node* root = DecodeRecord(r, opt, flags, nattr, ndesc);
  if (!root) return nullptr;
  ++root->refs;  // held until given to the caller
  WalkStack<DecodeFrame, 16> work;
  bool pushed;
  if (!PushNode(r, opt, work, root, flags, nattr, ndesc, pushed) || !DecodeBelow(r, opt, work)) {
    Unref(root);  // and everything attached below it
    return nullptr;
  }
  --root->refs;  // the caller attaches it (or keeps it with its own reference)
  return root;
}

bool DecodeChildren(Reader& r, Node* parent, std::uint32_t count, DecodeOptions& opt) {
  std::size_t before = parent->desc.size();
  WalkStack<DecodeFrame, 16> work;
  DecodeFrame f{parent, 0, 0, count, DecodeFrame::kDesc, false};
  if (StartList(r, f, count, false)) {
    if (count == 0) return true;  // a node as deep as may be can own an empty section
    work.push_back(f);
    if (DecodeBelow(r, opt, work)) return true;
  }
  // free what was attached
  while (parent->desc.size() > before) {
    Node* c = parent->desc.back();
    parent->desc.pop_back();
    c->parent = nullptr;
    KillTree(c);
    if (--c->refs == 0) delete c;
  }
  return false;
}

}  // namespace hvx
