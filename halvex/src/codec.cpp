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


void EncodeBody(std::string& out, const Node* n, EncodeOptions& opt) {
  bool sectioned = opt.store && opt.sectioned && opt.sectioned(n, opt.user);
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
  if (n->Stack()) EncodeBody(out, n->Stack(), opt);
  for (const Node* a : n->attrs) EncodeBody(out, a, opt);
  if (!sectioned) {
    EnsureLoaded(const_cast<Node*>(n));
    for (const Node* c : n->desc) EncodeBody(out, c, opt);
  }
}

}  // namespace

void EncodeNode(std::string& out, const Node* n, EncodeOptions& opt) { EncodeBody(out, n, opt); }

void EncodeChildren(std::string& out, const Node* n, EncodeOptions& opt) {
  EnsureLoaded(const_cast<Node*>(n));
  for (const Node* c : n->desc) EncodeBody(out, c, opt);
}

namespace {

Node* DecodeRec(Reader& r, DecodeOptions& opt, int depth);

bool DecodeList(Reader& r, Node* parent, std::uint32_t count, bool attr, DecodeOptions& opt, int depth) {
  if (count > r.Left() / kMinNode) {
    r.error = L"list count exceeds the bytes left";
    return false;
  }
  auto& v = attr ? parent->attrs : parent->desc;
  if (v.empty())
    v.reserveIn(count, parent->arena());
  else
    v.reserve(v.size() + count);
  for (std::uint32_t i = 0; i < count; ++i) {
    Node* c = DecodeRec(r, opt, depth + 1);
    if (!c) return false;
    c->parent = parent;
    c->isAttr = attr;
    ++c->refs;
    v.push_back(c);
  }
  return true;
}

Node* DecodeRec(Reader& r, DecodeOptions& opt, int depth) {
  if (depth > opt.maxDepth) {
    r.error = L"nesting deeper than allowed";
    return nullptr;
  }
  std::uint64_t pos = 0;
  if (opt.store) {
    if (!r.Get(pos)) return nullptr;
    if (pos == 0) {
      r.error = L"position 0";
      return nullptr;
    }
  }
  std::uint8_t flags;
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
  ++n->refs;  // held by the decoder until attached or freed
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
  std::uint32_t nattr, ndesc;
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
  if (flags & kRecStack) {
    Node* s = DecodeRec(r, opt, depth + 1);
    if (!s) return fail();
    s->parent = n;
    ++s->refs;
    n->setStack(s);
  }
  if (!DecodeList(r, n, nattr, true, opt, depth)) return fail();
  if (flags & kRecSectioned) {
    n->lazy = true;
    if (!opt.onSectioned || !opt.onSectioned(n, ndesc, opt.user)) {
      r.error = L"a section the file does not hold";
      return fail();
    }
  } else if (!DecodeList(r, n, ndesc, false, opt, depth)) {
    return fail();
  }
  --n->refs;  // the caller attaches it (or keeps it with its own reference)
  return n;
}

}  // namespace

Node* DecodeNode(Reader& r, DecodeOptions& opt) {
  Node* n = DecodeRec(r, opt, 0);
  return n;
}

bool DecodeChildren(Reader& r, Node* parent, std::uint32_t count, DecodeOptions& opt) {
  std::size_t before = parent->desc.size();
  if (DecodeList(r, parent, count, false, opt, 1)) return true;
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
