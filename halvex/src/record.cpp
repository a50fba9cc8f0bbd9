// QevmsgBSTR: records and their images.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "halvex/alloc.h"
#include "halvex/event.h"
#include "halvex/record.h"
#include "halvex/src/codec.h"
#include "platform/text.h"

using hvx::Node;

namespace {
constexpr std::uint8_t kBodyVersion = 1;
}  // namespace

std::uint32_t Zypiomage_Sizeof(const VBListIOmage* img) { return img ? (img->head & 0xFFFFFFu) : 0; }
std::uint32_t IOmage_Sizeof(const VBListIOmage* img) {
  std::uint32_t s = Zypiomage_Sizeof(img);
  return s >= 8 ? s - 8 : 0;
}
std::uint32_t Zypiomage_Flags(const VBListIOmage* img) { return img ? (img->head >> 24) & 3u : 0; }

namespace {
std::uint32_t ImageHead(std::uint32_t totalSize, std::uint32_t flags) {
  return (totalSize & 0xFFFFFFu) | ((flags & 3u) << 24) | kZypiomageGeneration;
}

// An image written after 8 bytes left for its head: the head and check word put there; false
// (with the pending event, naming `module`) when it is larger than an image may be.
bool SealImage(std::string& out, std::uint32_t flags, const wchar_t* module) {
  if (out.size() > kZypiomageMaxSize) {
    hvx::Fail(module, L"Image of %zu bytes exceeds the largest image (%u)", out.size(), kZypiomageMaxSize);
    return false;
  }
  const std::uint32_t head = ImageHead(static_cast<std::uint32_t>(out.size()), flags), check = ~head;
  std::memcpy(out.data(), &head, 4);
  std::memcpy(out.data() + 4, &check, 4);
  return true;
}
}  // namespace

void Zypiomage_SetHead(VBListIOmage* img, std::uint32_t totalSize, std::uint32_t flags) {
  img->head = ImageHead(totalSize, flags);
  img->check = ~img->head;
}

VBListIOmage* Zypiomage_Alloc(std::uint32_t payload) {
  if (payload > kZypiomageMaxSize - 8) {
    hvx::Fail(L"Zypiomage_Alloc", L"Image of %u bytes exceeds the largest image (%u)", payload + 8u,
              kZypiomageMaxSize);
    return nullptr;
  }
  auto* img = static_cast<VBListIOmage*>(std::malloc(payload + 8));
  if (!img) {
    hvx::Fail(L"Zypiomage_Alloc", L"Out of memory for %u bytes", payload + 8u);
    return nullptr;
  }
  Zypiomage_SetHead(img, payload + 8, 0);
  return img;
}
void Zypiomage_Free(VBListIOmage* img) { std::free(img); }

bool Zypiomage_CheckHead(const void* bytes, std::size_t available, std::wstring* why) {
  auto say = [&](std::wstring w) {
    if (why) *why = std::move(w);
    return false;
  };
  if (!bytes) return say(L"no image");
  if (available < 9) return say(plat::wformat(L"image of %zu bytes is below the minimum of 9", available));
  std::uint32_t head, check;
  std::memcpy(&head, bytes, 4);
  std::memcpy(&check, static_cast<const std::uint8_t*>(bytes) + 4, 4);
  if (head + check != 0xFFFFFFFFu) return say(plat::wformat(L"check word 0x%08X does not complement head 0x%08X", check, head));
  if ((head & 0xFC000000u) != kZypiomageGeneration)
    return say(plat::wformat(L"layout generation 0x%02X is not 0xA4", (head >> 24) & 0xFC));
  std::uint32_t size = head & 0xFFFFFFu;
  if (size < 9) return say(plat::wformat(L"image size %u is below the minimum of 9", size));
  if (size > available) return say(plat::wformat(L"image size %u exceeds the %zu bytes given", size, available));
  return true;
}

namespace {
bool ItemKey(const Node* n, std::uint8_t& key) {
  std::wstring_view s = n->name;
  if (s.empty() || s.size() > 3) return false;
  unsigned v = 0;
  for (wchar_t c : s) {
    if (c < L'0' || c > L'9') return false;
    v = v * 10 + static_cast<unsigned>(c - L'0');
  }
  if (v > 255) return false;
  key = static_cast<std::uint8_t>(v);
  return true;
}
// The decimal name of item n, at the end of buf (4 characters).
wchar_t* KeyName(std::uint8_t n, wchar_t* buf) {
  wchar_t* p = buf + 3;
  *p = 0;
  do {
    *--p = static_cast<wchar_t>(L'0' + n % 10);
    n /= 10;
  } while (n);
  return p;
}
}  // namespace

namespace {
// Item n is looked up on every read of a message: its decimal name is compared with each item's
// inline name as two words; only a name with a leading zero ("01") can name it otherwise.
Node* FindItem(Node* root, std::uint8_t n) {
  if (!hvx::Live(root)) return nullptr;
  std::uint32_t ch[4] = {};
  if (n >= 100) {
    ch[0] = L'0' + n / 100;
    ch[1] = L'0' + n / 10 % 10;
    ch[2] = L'0' + n % 10;
  } else if (n >= 10) {
    ch[0] = L'0' + n / 10;
    ch[1] = L'0' + n % 10;
  } else {
    ch[0] = L'0' + n;
  }
  const std::uint64_t want0 = ch[0] | (std::uint64_t{ch[1]} << 32), want1 = ch[2];
  for (Node* c : root->desc) {
    std::uint64_t w[2];
    c->name.Words(w);
    if (w[0] == want0 && w[1] == want1) return c;
    std::uint8_t k;
    if (static_cast<std::uint32_t>(w[0]) == L'0' && ItemKey(c, k) && k == n) return c;
  }
  return nullptr;
}

// The first item node of list named as key says, without regard to case.
Node* FindLeaf(const hvx::NodeVec& list, const QevmsgLeafKey& key) {
  if (!key.fast) return hvx::FindIn(list, key.text, key.len, nullptr);
  constexpr std::uint64_t kWide = 0xFFFFFF80FFFFFF80ull;
  for (Node* c : list) {
    if (c->kind != hvx::kItemNode) continue;
    std::uint64_t w[2];
    c->name.Words(w);
    // Out of line: longer than three characters or holding a NUL, so never a fast key's name.
    if ((w[1] >> 32) != 0) continue;
    if ((w[0] & kWide) | (w[1] & kWide)) {  // a character beyond ASCII: the case-blind scan decides
      if (hvx::NameEq(c->name, key.text, key.len)) return c;
      continue;
    }
    if ((w[0] | key.fold[0]) == key.word[0] && (w[1] | key.fold[1]) == key.word[1]) return c;
  }
  return nullptr;
}
Node* MakeItem(Node* root, std::uint8_t n, hvx::Arena* arena) {
  wchar_t buf[4];
  const wchar_t* name = KeyName(n, buf);
  Node* item = hvx::NewNode(root->ctx, name, static_cast<std::size_t>(buf + 3 - name), nullptr, arena);
  // A message has an address item and a data item, and two addresses: one block each.
  if (root->desc.empty()) root->desc.reserveIn(2, root->arena());
  hvx::Attach(root, item, false);
  return item;
}

// The block of a record made with new: records built in the same thread claim it in their first
// member initialiser, so one made on the stack or inside another object never takes it.
struct PendingArena {
  const void* record = nullptr;
  hvx::Arena* arena = nullptr;
};
// Both read at every record made (initial-exec: a general-model thread-local costs a call a use).
thread_local PendingArena t_made __attribute__((tls_model("initial-exec")));
// Room after the record: a small message (five nodes, their short names, two address values and
// two lists) fits in the default. A thread whose records want more gets more, up to kMaxRoom, and
// drifts back once they stop wanting it.
constexpr std::size_t kDefaultRoom = 736;
constexpr std::size_t kMaxRoom = 3072;
thread_local std::size_t t_room __attribute__((tls_model("initial-exec"))) = kDefaultRoom;
}  // namespace

void hvx::Arena::Missed(std::size_t n) {
  const std::size_t want = std::size_t{used} + missed + n;
  missed = static_cast<std::uint16_t>(std::min<std::size_t>(0xFFFF, std::size_t{missed} + n));
  if (want <= kMaxRoom && want > t_room) t_room = want;
}

void* QevmsgBSTR::operator new(std::size_t size) {
  const std::size_t rec = (size + 15) & ~std::size_t{15};
  std::size_t& room = t_room;
  const std::size_t total = hvx::GoodSize(sizeof(hvx::Arena) + rec + room);
  if (room > kDefaultRoom) room -= (room - kDefaultRoom + 31) / 32;
  auto* a = new (hvx::Alloc(total)) hvx::Arena;
  a->live.store(hvx::Arena::kBias, std::memory_order_relaxed);
  a->carved = 0;
  a->missed = 0;
  a->used = 0;
  // Nodes name their block by a 16-bit count of words, and room is counted in 16 bits.
  const bool fits = rec <= 0xFFF0 && total - sizeof(hvx::Arena) - rec <= 0xFFFF && total <= 0xFFFF * 8;
  a->cap = fits ? static_cast<std::uint16_t>(total - sizeof(hvx::Arena) - rec) : 0;
  a->recordBytes = fits ? static_cast<std::uint16_t>(rec) : 0;
  HVX_POISON(a->room(), a->cap);
  void* p = a + 1;
  t_made = {p, a};
  return p;
}
void QevmsgBSTR::operator delete(void* p) noexcept {
  if (!p) return;
  hvx::Arena* a = static_cast<hvx::Arena*>(p) - 1;
  if (t_made.record == p) t_made = {};  // a constructor that threw before claiming it
  // Nothing carved from the block: the record is its only holder, and no locked write is needed.
  if (a->carved == 0) {
    hvx::Free(a);
    return;
  }
  hvx::ArenaDrop(a, hvx::Arena::kBias - static_cast<std::int32_t>(a->carved));
}
hvx::Arena* QevmsgBSTR::ClaimArena(const void* self) {
  if (t_made.record != self) return nullptr;
  hvx::Arena* a = t_made.arena;
  t_made = {};
  return a;
}

void* QevmsgBSTR::LazyRoom(std::size_t n) {
  // Room below the default stays where the compact records of this thread put it, until a record
  // of the thread misses room again (Arena::Missed).
  n = (n + 7) & ~std::size_t{7};
  if (n < t_room) t_room = std::max<std::size_t>(n, 8);
  return m_arena ? m_arena->Take(n) : nullptr;
}

void QevmsgBSTR::ExpandNow() const {
  auto* self = const_cast<QevmsgBSTR*>(this);
  self->m_lazy = false;
  // Not through Init: the block's room is not reset, since the compact form (and texts read from
  // it) stays valid while the record lives.
  self->m_root.Seat(QevmsgField(hvx::NewNode(nullptr, L"", 0, nullptr, m_arena)));
  self->BuildLazy();
}

void QevmsgBSTR::SetRoot(Node* root) {
  m_root.Release();
  // Nothing carved from the block is left: its room can be carved again.
  if (m_arena && m_arena->Empty()) {
    m_arena->Reset();
    m_arena->live.store(hvx::Arena::kBias, std::memory_order_relaxed);
    m_arena->carved = 0;
  }
  if (root) m_root.Seat(QevmsgField(root));
}

void QevmsgBSTR::Init() {
  SetRoot(nullptr);
  m_root.Seat(QevmsgField(hvx::NewNode(nullptr, L"", 0, nullptr, m_arena)));
}

QevmsgBSTR::QevmsgBSTR() { Init(); }
QevmsgBSTR::QevmsgBSTR(std::uint8_t format, std::uint64_t hint) : m_format(format) {
  Init();
  if (hint && hint < kZypiomageMaxSize) ReserveImage((hint + 7) / 8);
}
QevmsgBSTR::QevmsgBSTR(const VBListIOmage& img) {
  Init();
  Rebuild(&img, Zypiomage_Sizeof(&img));
}
QevmsgBSTR::QevmsgBSTR(VBListIOmage* img) {
  Init();
  Rebuild(img, Zypiomage_Sizeof(img));
}
QevmsgBSTR::QevmsgBSTR(VBListIOmage* img, std::uint64_t size) {
  Init();
  Rebuild(img, static_cast<std::size_t>(size));
  Zypiomage_Free(img);
}
QevmsgBSTR::QevmsgBSTR(const void* raw) {
  Init();
  std::uint32_t head = 0;
  if (raw) std::memcpy(&head, raw, 4);
  Rebuild(raw, head & 0xFFFFFFu);
}
QevmsgBSTR::QevmsgBSTR(const QevmsgBSTR& o) : m_flags(o.m_flags), m_format(o.m_format), m_valid(o.m_valid) {
  o.Expand();
  Node* src = o.m_root.node();
  if (hvx::Live(src)) m_root.Seat(QevmsgField(hvx::DeepCopy(src, nullptr, m_arena)));
}
QevmsgBSTR& QevmsgBSTR::operator=(const QevmsgBSTR& o) {
  if (this == &o) return *this;
  o.Expand();
  m_lazy = false;  // replaced whole: this record's compact form is dropped unread
  Node* src = o.m_root.node();
  QevmsgField keep(o.m_root);  // o's tree stays whole while this one's room is freed and reused
  SetRoot(nullptr);
  if (hvx::Live(src)) m_root.Seat(QevmsgField(hvx::DeepCopy(src, nullptr, m_arena)));
  m_flags = o.m_flags;
  m_format = o.m_format;
  m_valid = o.m_valid;
  SetImageSize(0);
  return *this;
}
QevmsgBSTR::~QevmsgBSTR() { hvx::Free(m_image); }

void QevmsgBSTR::ReserveImage(std::size_t words) {
  const std::size_t room = m_image ? static_cast<std::size_t>(m_image[0] >> 32) : 0;
  if (words <= room) return;
  auto* grown = static_cast<std::uint64_t*>(hvx::Alloc((words + 1) * sizeof(std::uint64_t)));
  grown[0] = std::uint64_t{words} << 32;  // nothing kept: a larger image is written whole
  hvx::Free(m_image);
  m_image = grown;
}

bool QevmsgBSTR::Rebuild(const void* bytes, std::size_t size) {
  std::wstring why;
  SetImageSize(0);
  m_lazy = false;
  if (!Zypiomage_CheckHead(bytes, size, &why)) {
    m_valid = false;
    Init();
    hvx::Fail(L"QevmsgBSTR::Rebuild", L"Bad message image: %s", why.c_str());
    return false;
  }
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::uint32_t head;
  std::memcpy(&head, p, 4);
  std::uint32_t total = head & 0xFFFFFFu;
  hvx::Reader r{p + 8, p + total, {}};
  std::uint8_t version = 0;
  if (!r.Get(version) || version != kBodyVersion) {
    m_valid = false;
    Init();
    hvx::Fail(L"QevmsgBSTR::Rebuild", L"Bad message image: body version %u is not %u", version, kBodyVersion);
    return false;
  }
  SetRoot(nullptr);  // the old tree's room goes to the new one (a bad image leaves the record empty)
  hvx::DecodeOptions opt;
  opt.store = false;
  opt.arena = m_arena;
  Node* root = hvx::DecodeNode(r, opt);
  if (root && r.Left() != 0) {
    r.error = plat::wformat(L"%zu bytes after the record", r.Left());
    hvx::KillTree(root);
    delete root;
    root = nullptr;
  }
  if (!root) {
    m_valid = false;
    Init();
    hvx::Fail(L"QevmsgBSTR::Rebuild", L"Bad message image: %s at byte %zu", r.error.c_str(),
              static_cast<std::size_t>(r.p - p));
    return false;
  }
  m_root.Seat(QevmsgField(root));
  m_flags = (head >> 24) & 3u;
  m_valid = true;
  return true;
}

const wchar_t* QevmsgBSTR::c_name() const {
  Expand();
  return m_root.c_name();
}
void QevmsgBSTR::SetName(const wchar_t* name) {
  Expand();
  Node* root = m_root.node();
  if (!name) name = L"";
  if (!hvx::Live(root) || !root->arena()) {
    m_root.c_name(name, 0);  // the failure event of a void record, or a name on the heap
    return;
  }
  root->name.assign(name, std::wcslen(name), root->arena());
  hvx::Touch(root);
}
QevmsgData& QevmsgBSTR::r_data() {
  Expand();
  return m_root.r_Data();
}
const QevmsgData& QevmsgBSTR::c_data() const {
  Expand();
  return m_root.c_data();
}

QevmsgField QevmsgBSTR::InitItem(std::uint8_t n) {
  Expand();
  Node* root = m_root.node();
  if (!hvx::Live(root)) {
    wchar_t buf[4];
    return m_root.r_Desc().PushBack(KeyName(n, buf), QevmsgData());  // fails as a void list does
  }
  Node* item = FindItem(root, n);
  return QevmsgField(item ? item : MakeItem(root, n, m_arena));
}
QevmsgField QevmsgBSTR::r_item(std::uint8_t n) const {
  Expand();
  Node* item = FindItem(m_root.node(), n);
  return item ? QevmsgField(item) : QevmsgField();
}

const QevmsgData* QevmsgBSTR::ItemValue(std::uint8_t n) const {
  Expand();
  Node* item = FindItem(m_root.node(), n);
  return item ? &item->value : nullptr;
}

const QevmsgData* QevmsgBSTR::ItemLeaf(std::uint8_t n, const QevmsgLeafKey& sub) const {
  Expand();
  Node* item = FindItem(m_root.node(), n);
  if (!item) return nullptr;
  Node* leaf = FindLeaf(item->desc, sub);
  return leaf ? &leaf->value : nullptr;
}

void QevmsgBSTR::SetItemValue(std::uint8_t n, QevmsgData&& value) {
  Expand();
  Node* root = m_root.node();
  if (!hvx::Live(root)) return;
  Node* item = FindItem(root, n);
  if (!item) item = MakeItem(root, n, m_arena);
  item->value = std::move(value);
  hvx::Touch(item);
}

void QevmsgBSTR::SetItemValue(std::uint8_t n, std::uint8_t type, const void* bytes, std::size_t size) {
  Expand();
  Node* root = m_root.node();
  if (!hvx::Live(root)) return;
  Node* item = FindItem(root, n);
  if (!item) item = MakeItem(root, n, m_arena);
  item->value.AssignIn(type, bytes, size, hvx::ValueRoom(item, size));
  hvx::Touch(item);
}

// Leaf `sub` of item n, both made when absent (made tells whether the leaf was); null for a void
// record.
Node* QevmsgBSTR::Leaf(std::uint8_t n, const QevmsgLeafKey& sub, bool& made) {
  made = false;
  Expand();
  Node* root = m_root.node();
  if (!hvx::Live(root)) return nullptr;
  Node* item = FindItem(root, n);
  if (!item) {
    item = MakeItem(root, n, m_arena);
    item->desc.reserveIn(2, item->arena());
  }
  Node* leaf = FindLeaf(item->desc, sub);
  if (!leaf) {
    leaf = hvx::NewNode(item->ctx, sub.text, sub.len, nullptr, m_arena);
    hvx::Attach(item, leaf, false);
    made = true;
  }
  return leaf;
}

namespace {
const QevmsgData& NoValue() {
  thread_local QevmsgData none;
  none.Clear();
  return none;
}
}  // namespace

const QevmsgData& QevmsgBSTR::SetItemLeaf(std::uint8_t n, const QevmsgLeafKey& sub, QevmsgData&& value) {
  bool made;
  Node* leaf = Leaf(n, sub, made);
  if (!leaf) return NoValue();
  leaf->value = std::move(value);
  if (!made) hvx::Touch(leaf);
  return leaf->value;
}

const QevmsgData& QevmsgBSTR::SetItemLeaf(std::uint8_t n, const QevmsgLeafKey& sub, std::uint8_t type, const void* bytes,
                                          std::size_t size) {
  bool made;
  Node* leaf = Leaf(n, sub, made);
  if (!leaf) return NoValue();
  leaf->value.AssignIn(type, bytes, size, hvx::ValueRoom(leaf, size));
  if (!made) hvx::Touch(leaf);
  return leaf->value;
}

bool QevmsgBSTR::Exists(std::uint8_t n) const {
  Expand();
  return FindItem(m_root.node(), n) != nullptr;
}
bool QevmsgBSTR::DeleteItem(std::uint8_t n) {
  QevmsgField f = r_item(n);
  return !f.IsVoid() && f.Drop();
}
void QevmsgBSTR::ClearItems() {
  Expand();
  m_root.r_Desc().Truncate(0);
}

namespace {
// The image being written by this thread.
std::string& ImageScratch() {
  thread_local std::string out;
  return out;
}
}  // namespace

std::uint32_t QevmsgBSTR::AppendZypiomage(std::vector<std::uint8_t>& out, std::uint32_t mask) {
  if (m_lazy) {
    // Straight into `out`: the record's own image is not kept.
    std::string& body = ImageScratch();
    body.assign(8, '\0');
    if (EncodeLazy(body, mask)) {
      if (!SealImage(body, m_flags, L"QevmsgBSTR::AppendZypiomage")) return 0;
      out.insert(out.end(), body.begin(), body.end());
      return static_cast<std::uint32_t>(body.size());
    }
  }
  const std::uint32_t n = PrepareZypiomage(mask);
  const std::uint8_t* p = ImageBytes();
  if (n) out.insert(out.end(), p, p + n);
  return n;
}

std::uint32_t QevmsgBSTR::PrepareZypiomage(std::uint32_t mask) {
  std::string& out = ImageScratch();
  const int encoded = EncodeImage(out, mask);
  if (encoded < 0) SetImageSize(0);
  return encoded > 0 ? FinishImage(out) : 0;
}

const std::uint8_t* QevmsgBSTR::ScratchZypiomage(std::uint32_t mask, std::uint32_t* size) {
  *size = 0;
  std::string& out = ImageScratch();
  if (EncodeImage(out, mask) <= 0 || !SealImage(out, m_flags, L"QevmsgBSTR::ScratchZypiomage")) return nullptr;
  *size = static_cast<std::uint32_t>(out.size());
  return reinterpret_cast<const std::uint8_t*>(out.data());
}

int QevmsgBSTR::EncodeImage(std::string& out, std::uint32_t mask) {
  out.clear();
  out.resize(8);
  bool encoded;
  if (m_lazy && EncodeLazy(out, mask)) return 1;
  out.resize(8);
  Expand();
  Node* root = m_root.node();
  if (!hvx::Live(root)) return 0;
  out.push_back(static_cast<char>(kBodyVersion));
  hvx::EncodeOptions opt;
  if (mask == 0xFFFFFFFFu) {
    encoded = hvx::EncodeNode(out, root, opt);
  } else {
    // the root with only the selected items: encode a shallow stand-in
    Node stand;
    stand.name = root->name;
    stand.value = root->value;
    stand.setAccess(root->Access());
    stand.setPerm(root->Perm());
    stand.kind = root->kind;
    stand.attrs = root->attrs;
    stand.setStack(root->Stack());
    for (Node* c : root->desc) {
      std::uint8_t k;
      if (!ItemKey(c, k) || (mask & (1u << (k & 31)))) stand.desc.push_back(c);
    }
    encoded = hvx::EncodeNode(out, &stand, opt);
    stand.attrs.clear();
    stand.desc.clear();
    stand.setStack(nullptr);
  }
  if (!encoded) {
    hvx::Fail(L"QevmsgBSTR::PrepareZypiomage", L"The record nests deeper than the %d levels an image may hold",
              hvx::kMaxDepth);
    return -1;
  }
  return 1;
}

std::uint32_t QevmsgBSTR::FinishImage(std::string& out) {
  if (!SealImage(out, m_flags, L"QevmsgBSTR::PrepareZypiomage")) {
    SetImageSize(0);
    return 0;
  }
  std::uint32_t total = static_cast<std::uint32_t>(out.size());
  std::size_t words = (total + 7) / 8;
  ReserveImage(words);
  std::memcpy(m_image + 1, out.data(), total);
  SetImageSize(total);
  return total;
}

// --- plain records ------------------------------------------------------------------------------

namespace {
void PutU8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }
void PutU16(std::string& out, std::uint16_t v) {
  const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  out.append(b, 2);
}
void PutU32(std::string& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  out.append(b, 4);
}
// A node's record up to its value: flags 0, the name, the value's type and length.
bool PutHead(std::string& out, const wchar_t* name, std::size_t n, std::uint8_t type, std::uint32_t valueBytes) {
  PutU8(out, 0);
  const std::size_t lenAt = out.size();
  PutU16(out, 0);
  if (!hvx::AppendUtf16Exact(out, name, n)) return false;
  const std::size_t units = (out.size() - lenAt - 2) / 2;
  if (units > 0xFFFF) return false;  // the tree's encoder cuts such a name
  out[lenAt] = static_cast<char>(units);
  out[lenAt + 1] = static_cast<char>(units >> 8);
  PutU8(out, type);
  PutU32(out, valueBytes);
  return true;
}
// A node's record after its value: no attributes, then its descendants' count.
void PutCounts(std::string& out, std::uint32_t descendants) {
  PutU32(out, 0);
  PutU32(out, descendants);
}
bool PutTextLeaf(std::string& out, const wchar_t* name, const wchar_t* text) {
  if (!PutHead(out, name, std::wcslen(name), hvx::kWText, 0)) return false;
  const std::size_t valueAt = out.size();
  if (!hvx::AppendUtf16Exact(out, text, std::wcslen(text))) return false;
  const std::size_t bytes = out.size() - valueAt;  // the length written as 0 above
  for (int i = 0; i < 4; ++i) out[valueAt - 4 + i] = static_cast<char>(bytes >> (8 * i));
  PutCounts(out, 0);
  return true;
}
// An item's name, its number in decimal.
struct ItemName {
  wchar_t text[4];
  std::size_t n = 0;
  explicit ItemName(std::uint8_t item) {
    wchar_t digits[3];
    do {
      digits[n++] = static_cast<wchar_t>(L'0' + item % 10);
      item = static_cast<std::uint8_t>(item / 10);
    } while (item != 0);
    for (std::size_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = 0;
  }
};

// Bounds-checked reading of the same records.
struct BodyReader {
  const std::uint8_t* p;
  const std::uint8_t* end;
  bool ok = true;
  std::uint32_t Get(int bytes) {
    if (end - p < bytes) {
      ok = false;
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    p += bytes;
    return v;
  }
  // A node's record up to its value, which must have flags 0, this name (of BMP characters), type
  // and length; returns the value's bytes.
  const std::uint8_t* Node(const wchar_t* name, std::size_t n, std::uint8_t type, std::uint32_t* bytes) {
    if (Get(1) != 0) ok = false;
    if (Get(2) != n) ok = false;
    for (std::size_t i = 0; ok && i < n; ++i)
      if (Get(2) != static_cast<std::uint32_t>(name[i])) ok = false;
    if (Get(1) != type) ok = false;
    *bytes = Get(4);
    const std::uint8_t* value = p;
    if (!ok || static_cast<std::size_t>(end - p) < *bytes) {
      ok = false;
      return nullptr;
    }
    p += *bytes;
    return value;
  }
  void Counts(std::uint32_t descendants) {
    if (Get(4) != 0 || Get(4) != descendants) ok = false;
  }
};
// UTF-16LE text without NUL or surrogates.
bool PlainUtf16(const std::uint8_t* p, std::size_t units) {
  for (std::size_t i = 0; i < units; ++i) {
    const unsigned u = p[2 * i] | (p[2 * i + 1] << 8);
    if (u == 0 || (u >= 0xD800 && u <= 0xDFFF)) return false;
  }
  return true;
}
}  // namespace

bool PlainRecord_AppendBody(std::string& out, const PlainRecord& r) {
  const std::size_t start = out.size();
  PutU8(out, kBodyVersion);
  bool ok = PutHead(out, r.name, std::wcslen(r.name), hvx::RecordTypeFor(r.valueSize), r.valueSize);
  out.append(static_cast<const char*>(r.value), r.valueSize);
  PutCounts(out, 2);
  const ItemName texts(r.textItem), data(r.dataItem);
  ok = ok && PutHead(out, texts.text, texts.n, 0, 0);
  PutCounts(out, 2);
  ok = ok && PutTextLeaf(out, r.leafNames[0], r.leafTexts[0]) && PutTextLeaf(out, r.leafNames[1], r.leafTexts[1]);
  ok = ok && PutHead(out, data.text, data.n, hvx::RecordTypeFor(r.dataSize), r.dataSize);
  if (r.dataSize) out.append(static_cast<const char*>(r.data), r.dataSize);
  PutCounts(out, 0);
  if (!ok) out.resize(start);
  return ok;
}

bool PlainRecord_ReadBody(const std::uint8_t* body, const std::uint8_t* end, const PlainRecord& shape,
                          PlainRecordView& view) {
  BodyReader r{body, end};
  if (r.Get(1) != kBodyVersion) return false;
  // The root: flags, name (kept as read), the value.
  if (r.Get(1) != 0) return false;
  view.nameUnits = r.Get(2);
  view.name = r.p;
  if (!r.ok || static_cast<std::size_t>(r.end - r.p) < std::size_t{view.nameUnits} * 2 ||
      !PlainUtf16(view.name, view.nameUnits))
    return false;
  r.p += std::size_t{view.nameUnits} * 2;
  if (r.Get(1) != hvx::RecordTypeFor(shape.valueSize) || r.Get(4) != shape.valueSize ||
      static_cast<std::size_t>(r.end - r.p) < shape.valueSize)
    return false;
  view.value = r.p;
  r.p += shape.valueSize;
  r.Counts(2);
  const ItemName texts(shape.textItem), data(shape.dataItem);
  std::uint32_t n = 0;
  r.Node(texts.text, texts.n, 0, &n);
  if (n != 0) return false;
  r.Counts(2);
  std::uint32_t bytes[2] = {};
  for (int i = 0; i < 2; ++i) {
    view.texts[i] = r.Node(shape.leafNames[i], std::wcslen(shape.leafNames[i]), hvx::kWText, &bytes[i]);
    r.Counts(0);
  }
  if (!r.ok || (bytes[0] | bytes[1]) & 1) return false;
  // The data's type follows its size: taken as found (after flags, name length and name), then
  // checked.
  const std::size_t typeAt = 3 + 2 * data.n;
  if (static_cast<std::size_t>(r.end - r.p) <= typeAt) return false;
  const std::uint8_t type = r.p[typeAt];
  view.data = r.Node(data.text, data.n, type, &view.dataSize);
  r.Counts(0);
  if (!r.ok || r.p != r.end || type != hvx::RecordTypeFor(view.dataSize)) return false;
  for (int i = 0; i < 2; ++i) {
    view.textUnits[i] = bytes[i] / 2;
    if (!PlainUtf16(view.texts[i], view.textUnits[i])) return false;
  }
  return true;
}

VBListIOmage* QevmsgBSTR::Zypiomage() {
  if (!ImageSize() && !PrepareZypiomage()) return nullptr;
  return reinterpret_cast<VBListIOmage*>(m_image + 1);
}
std::uint32_t QevmsgBSTR::ZypiomageSize() {
  if (!ImageSize()) PrepareZypiomage();
  return ImageSize();
}
VBListIOmage* QevmsgBSTR::DetachZypiomage() {
  VBListIOmage* img = Zypiomage();
  if (!img) return nullptr;
  VBListIOmage* copy = Zypiomage_Alloc(ImageSize() - 8);
  if (copy) std::memcpy(copy, img, ImageSize());
  return copy;
}

bool QevmsgBSTR::AssertValid() const {
  Expand();
  return m_root.AssertValid();
}
void QevmsgBSTR::Print(FILE* f, int depth, int flags) const {
  if (!f) return;
  Expand();
  std::fprintf(f, "%*sQevmsgBSTR flags=%u {\n", depth * 2, "", m_flags);
  m_root.Print(f, depth + 1, flags | 1);
  std::fprintf(f, "%*s}\n", depth * 2, "");
}
std::uint32_t QevmsgBSTR::Sizeof() const {
  return const_cast<QevmsgBSTR*>(this)->PrepareZypiomage();
}
