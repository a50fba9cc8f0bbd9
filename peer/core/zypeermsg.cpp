// ZypeerMsg: record fields, constructors, accessors, factories, nesting and matchers.
#include "peer/core/zypeermsg.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

#include "halvex/alloc.h"
#include "platform/text.h"

ZypeerMsgInstanceCount g_ZypeerMsgInstances;

namespace {
// One count per thread (messages it made minus messages it deleted), written by that thread only.
struct InstanceSlot {
  std::atomic<std::int64_t> value{0};
};
struct InstanceCounts {
  std::mutex m;
  std::vector<InstanceSlot*> slots;
  std::int64_t retired = 0;  // counts of threads that have ended
};
InstanceCounts& Counts() {
  static InstanceCounts* c = new InstanceCounts;  // outlives every thread's slot
  return *c;
}
// Read at every message made and freed. Initial-exec: the library is loaded with the program, and a
// thread-local of the general model costs a call at each use.
thread_local InstanceSlot* t_slot __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local bool t_slotGone __attribute__((tls_model("initial-exec"))) = false;  // the thread is ending: count straight into `retired`
struct SlotReaper {
  bool armed = false;
  ~SlotReaper() {
    if (t_slot) {
      InstanceCounts& c = Counts();
      std::lock_guard<std::mutex> lock(c.m);
      c.retired += t_slot->value.load(std::memory_order_relaxed);
      std::erase(c.slots, t_slot);
      delete t_slot;
      t_slot = nullptr;
    }
    t_slotGone = true;
  }
};
thread_local SlotReaper t_reaper __attribute__((tls_model("initial-exec")));

// The thread's first count, and counts after its slot went.
[[gnu::noinline]] void CountInstancesSlow(std::int64_t d) {
  InstanceCounts& c = Counts();
  InstanceSlot* s;
  {
    std::lock_guard<std::mutex> lock(c.m);
    if (t_slotGone) {  // a message deleted by a later thread-exit destructor
      c.retired += d;
      return;
    }
    s = t_slot = new InstanceSlot;
    c.slots.push_back(s);
    t_reaper.armed = true;  // makes the reaper, so the slot is retired when the thread ends
  }
  s->value.store(s->value.load(std::memory_order_relaxed) + d, std::memory_order_release);
}

// In line where a message is made or deleted; the rest out of line.
inline void CountInstances(std::int64_t d) {
  InstanceSlot* s = t_slot;
  if (!s) return CountInstancesSlow(d);
  s->value.store(s->value.load(std::memory_order_relaxed) + d, std::memory_order_release);
}
}  // namespace

std::uint32_t ZypeerMsgInstanceCount::load(std::memory_order) const {
  InstanceCounts& c = Counts();
  std::lock_guard<std::mutex> lock(c.m);
  std::int64_t total = c.retired;
  for (const InstanceSlot* s : c.slots) total += s->value.load(std::memory_order_acquire);
  return total > 0 ? static_cast<std::uint32_t>(total) : 0;
}

namespace {
constexpr std::size_t kOffTag = zyp::kCtrlOffTag;
constexpr std::size_t kOffState = zyp::kCtrlOffState;
constexpr std::size_t kOffOptions = 19;
constexpr std::size_t kOffPriority = 20;
constexpr std::size_t kOffRuntime = zyp::kCtrlOffRuntime;

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint64_t Get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
void Put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

[[noreturn]] void ThrowNotWrapped(const wchar_t* module) {
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%s", module)
      ->Message(L"ZypeerMsg not wrapped")
      ->Advice(L"Use IsWrapped() as pre-check")
      ->Group(L"Zyp")
      ->Throw(true);
  __builtin_unreachable();
}

// A stored address sub-field; void when absent.
QevmsgField SubField(const QevmsgBSTR& r, const wchar_t* sub) {
  QevmsgField a = r.r_item(1);
  if (a.IsVoid()) return QevmsgField();
  return QevmsgField(a.SelectObject(sub));
}
}  // namespace

namespace zyp {
bool MatchPattern(const wchar_t* p, const wchar_t* t, bool digits) {
  if (!p) p = L"";
  if (!t) t = L"";
  const wchar_t* starP = nullptr;  // pattern after the last star
  const wchar_t* starT = nullptr;  // text position the star restarts from
  for (;;) {
    if (*t == 0) return *p == 0 || (p[0] == L'*' && p[1] == 0);
    bool ok;
    if (digits && *p == L'#') {
      ok = *t >= L'0' && *t <= L'9';
      if (ok) {
        while (*t >= L'0' && *t <= L'9') ++t;
        ++p;
        continue;
      }
    } else if (*p == L'*') {
      if (p[1] == 0) return true;
      starP = ++p;
      starT = t;
      continue;
    } else if (*p == L'?') {
      ok = *t != L'.';
    } else {
      ok = *p != 0 && *p == *t;
    }
    if (ok) {
      ++p;
      ++t;
      continue;
    }
    if (!starP) return false;
    t = ++starT;
    p = starP;
  }
}
}  // namespace zyp

bool Wildcard(const wchar_t* pattern, const wchar_t* text) { return zyp::MatchPattern(pattern, text, false); }

// --- construction ---------------------------------------------------------------------------

void ZypeerMsg::Count() { CountInstances(1); }

void ZypeerMsg::InstallCtrl() {
  std::uint8_t zero[zyp::kCtrlSize] = {};
  r_data().Assign(hvx::kRecord, zero, sizeof zero);
}

void ZypeerMsg::CheckCtrl() {
  m_ctrlOk = true;
  if (!QevmsgBSTR::IsValid()) {
    InstallCtrl();  // the record already left its event; keep the accessors usable
    return;
  }
  const QevmsgData& d = c_data();
  if (d.c_type() == hvx::kRecord && d.c_size() == zyp::kCtrlSize) {
    SetRuntimeFlags(GetRuntimeFlags() & ~zyp::kRtPosted);
    return;
  }
  unsigned type = d.c_type(), size = d.c_size();
  ClearItems();
  SetName(L"");
  InstallCtrl();
  m_ctrlOk = false;
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"ZypeerMsg::ZypeerMsg")
      ->Message(L"Bad message image: control block of type %u and %u bytes (type 32, 24 bytes expected)", type, size)
      ->Advice(L"Message refused")
      ->Group(L"Zyp")
      ->SetLast();
}

ZypeerMsg::ZypeerMsg() {
  InstallCtrl();
  Count();
}

ZypeerMsg::ZypeerMsg(const wchar_t* name) {
  InstallCtrl();
  SetName(name);
  InitItem(1);
  InitItem(16).SetData(QevmsgData::Bytes(nullptr, 0));
  Count();
}

// One block: this header, the data (its size rounded up to 8), then name, source and destination,
// terminated. 28 bytes, so that a small message's block keeps to a smaller size class (a 32-byte
// header put the common small message in the next one: 320 bytes in place of 256); the destination
// is found behind the source. Data size, the source's place and the destination's id share one word:
// the id may be set while another thread reads the rest, so the word is atomic.
namespace {
constexpr unsigned kLazySizeBits = 11, kLazySrcBits = 10, kLazyIdBits = 11;
}  // namespace
struct ZypeerMsg::Lazy {
  static constexpr unsigned kSizeBits = kLazySizeBits, kSrcBits = kLazySrcBits, kIdBits = kLazyIdBits;
  std::uint8_t ctrl[zyp::kCtrlSize];
  std::atomic<std::uint32_t> word;  // data bytes | characters from the name to the source << 11 | id << 21

  void Set(unsigned size, unsigned srcAt) { ::new (&word) std::atomic<std::uint32_t>(size | srcAt << kSizeBits); }
  std::uint32_t Word() const { return word.load(std::memory_order_relaxed); }
  unsigned Size() const { return Word() & ((1u << kSizeBits) - 1); }
  unsigned SrcAt() const { return (Word() >> kSizeBits) & ((1u << kSrcBits) - 1); }
  // The destination's id once asked for; 0: not yet, or an id too large to keep here.
  ZypaddrId DstId() const { return Word() >> (kSizeBits + kSrcBits); }
  void KeepDstId(ZypaddrId id) {
    // Every thread that resolves the destination gets the same id: setting its bits twice is harmless.
    if (id < (1u << kIdBits)) word.fetch_or(id << (kSizeBits + kSrcBits), std::memory_order_relaxed);
  }
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(this + 1); }
  const wchar_t* name() const { return reinterpret_cast<const wchar_t*>(data() + ((std::size_t{Size()} + 7) & ~std::size_t{7})); }
  const wchar_t* src() const { return name() + SrcAt(); }
  const wchar_t* dst() const {
    const wchar_t* s = src();
    return s + std::wcslen(s) + 1;
  }
};

namespace {
// Data up to this size is copied into the compact form; a larger message (or one with addresses
// too long to place by 16-bit offsets) builds its tree at once, since it would otherwise hold its
// data twice once the tree is asked for.
constexpr unsigned kLazyDataMax = 1024;
constexpr std::size_t kLazyTextMax = 0xFFFF;
// A name (terminator included) longer than this, rare for a handler's name, makes the tree at once.
constexpr std::size_t kLazyNameMax = (1u << kLazySrcBits) - 1;
}  // namespace

// Made compact: the tree (built later by BuildLazy) comes out as the steps of the other
// constructors would make it: control block, name, source, destination, data.
ZypeerMsg::ZypeerMsg(const wchar_t* src, const wchar_t* dst, const wchar_t* name, const void* data,
                     unsigned int size)
    : QevmsgBSTR(LazyTree{}) {
  if (!src) src = L"";
  if (!dst) dst = L"";
  if (!name) name = L"";
  if (!data) size = 0;
  const std::size_t ns = std::wcslen(name) + 1, ss = std::wcslen(src) + 1, ds = std::wcslen(dst) + 1;
  if (size > kLazyDataMax || ns > kLazyNameMax || ns + ss > kLazyTextMax) {
    r_root();  // no compact form: the tree is made now
    Fill(name, src, dst, data, size);
    Count();
    return;
  }
  Lazy* z = MakeLazy(size, ns, ss, ds);
  if (size) std::memcpy(const_cast<std::uint8_t*>(z->data()), data, size);
  auto* text = const_cast<wchar_t*>(z->name());
  std::wmemcpy(text, name, ns);
  std::wmemcpy(text + ns, src, ss);
  std::wmemcpy(text + ns + ss, dst, ds);
  CountInstances(1);
}

ZypeerMsg::ZypeerMsg(LazyTree) : QevmsgBSTR(LazyTree{}) { Count(); }

ZypeerMsg::Lazy* ZypeerMsg::MakeLazy(unsigned size, std::size_t ns, std::size_t ss, std::size_t ds) {
  static_assert(sizeof(Lazy) == 28 && alignof(wchar_t) <= 4 && kLazyDataMax < (1u << kLazySizeBits));
  static_assert(offsetof(Lazy, ctrl) == 0, "LazyCtrl reads the control block at the compact block's start");
  const std::size_t textAt = sizeof(Lazy) + ((std::size_t{size} + 7) & ~std::size_t{7});
  const std::size_t total = textAt + (ns + ss + ds) * sizeof(wchar_t);
  auto* room = static_cast<std::uint8_t*>(LazyRoom(total));
  if (!room) {
    room = static_cast<std::uint8_t*>(hvx::Alloc(total));
    m_lazyOwned = true;
  }
  Lazy* z = m_lazy = reinterpret_cast<Lazy*>(room);
  std::memset(z->ctrl, 0, sizeof z->ctrl);
  z->Set(size, static_cast<unsigned>(ns));
  (void)ss;
  (void)ds;
  return z;
}

// --- the image of a compact message ------------------------------------------------------------
// A compact message's image is that of a plain record, written and read from its parts without the
// tree: the control block is the root's value, the addresses are item 1's leaves "Src" and "Dst",
// the data is item 16.

namespace {
// The plain shape of a message record: the control block, the addresses in item 1, the data in
// item 16; the parts are filled in by the caller.
PlainRecord PlainShape() {
  PlainRecord r;
  r.valueSize = zyp::kCtrlSize;
  r.textItem = 1;
  r.leafNames[0] = L"Src";
  r.leafNames[1] = L"Dst";
  r.dataItem = 16;
  return r;
}
void WidenUtf16(wchar_t* to, const std::uint8_t* p, std::size_t units) {
  for (std::size_t i = 0; i < units; ++i) to[i] = static_cast<wchar_t>(p[2 * i] | (p[2 * i + 1] << 8));
  to[units] = 0;
}
}  // namespace

bool ZypeerMsg::EncodeLazy(std::string& out, std::uint32_t mask) const {
  constexpr std::uint32_t kItems = (1u << 1) | (1u << 16);
  if ((mask & kItems) != kItems) return false;
  const Lazy& z = *m_lazy;
  PlainRecord r = PlainShape();
  r.name = z.name();
  r.value = z.ctrl;
  r.leafTexts[0] = z.src();
  r.leafTexts[1] = z.dst();
  r.data = z.data();
  r.dataSize = z.Size();
  return PlainRecord_AppendBody(out, r);
}

ZypeerMsg* ZypeerMsg::FromCompactImage(const std::uint8_t* image, std::size_t size) {
  if (size < kZypiomageHeadSize + 1) return nullptr;
  const std::uint32_t head = image[0] | (image[1] << 8) | (image[2] << 16) | (std::uint32_t{image[3]} << 24);
  const std::uint32_t total = head & kZypiomageMaxSize;
  if (total > size) return nullptr;
  PlainRecordView v;
  if (!PlainRecord_ReadBody(image + kZypiomageHeadSize, image + total, PlainShape(), v)) return nullptr;
  if (v.dataSize > kLazyDataMax) return nullptr;
  const std::size_t ns = v.nameUnits + 1, ss = v.textUnits[0] + 1, ds = v.textUnits[1] + 1;
  if (ns > kLazyNameMax || ns + ss > kLazyTextMax) return nullptr;
  // A control block the tree would refuse is left to the tree, which says why.
  auto m = std::unique_ptr<ZypeerMsg>(new ZypeerMsg(LazyTree{}));
  Lazy* z = m->MakeLazy(v.dataSize, ns, ss, ds);
  std::memcpy(z->ctrl, v.value, zyp::kCtrlSize);
  if (v.dataSize) std::memcpy(const_cast<std::uint8_t*>(z->data()), v.data, v.dataSize);
  auto* text = const_cast<wchar_t*>(z->name());
  WidenUtf16(text, v.name, ns - 1);
  WidenUtf16(text + ns, v.texts[0], ss - 1);
  WidenUtf16(text + ns + ss, v.texts[1], ds - 1);
  m->SetImageFlags((head >> 24) & 3u);
  m->SetRuntimeFlags(m->GetRuntimeFlags() & ~zyp::kRtPosted);
  return m.release();
}

void ZypeerMsg::Fill(const wchar_t* name, const wchar_t* src, const wchar_t* dst, const void* data, unsigned size) {
  InstallCtrl();
  SetName(name);
  SetSource(src);
  SetDestin(dst);
  SetItemValue(16, hvx::RecordTypeFor(data ? size : 0), data, data ? size : 0);
}

void ZypeerMsg::BuildLazy() {
  if (!m_lazy) return;  // made with its tree
  const Lazy& z = *m_lazy;
  Fill(z.name(), z.src(), z.dst(), z.Size() ? z.data() : nullptr, z.Size());
  std::memcpy(r_data().data(), z.ctrl, zyp::kCtrlSize);
}

ZypeerMsg::ZypeerMsg(const QevmsgField& src, const QevmsgField& dst, const wchar_t* name, const void* data,
                     unsigned int size) {
  InstallCtrl();
  SetName(name);
  SetSource(src);
  SetDestin(dst);
  SetItemValue(16, hvx::RecordTypeFor(data ? size : 0), data, data ? size : 0);
  Count();
}


void ZypeerMsg::InitFormatted(const wchar_t* src, const wchar_t* dst, const wchar_t* name, const wchar_t* fmt, ...) {
  SetName(name);
  SetSource(src);
  SetDestin(dst);
  std::wstring text;
  if (fmt) {
    va_list ap;
    va_start(ap, fmt);
    text = plat::vwformat(fmt, ap);
    va_end(ap);
    // The expansion has room for 2046 characters; a longer one is cut there.
    if (text.size() > zyp::kFormatBuffer - 2) text.resize(zyp::kFormatBuffer - 2);
  }
  std::uint8_t type = text.size() <= zyp::kShortTextMax ? hvx::kText : hvx::kLongText;
  InitItem(16).SetData(QevmsgData(text, type));
}

ZypeerMsg::ZypeerMsg(unsigned char format, std::uint64_t hint) : QevmsgBSTR(format, hint) {
  InstallCtrl();
  Count();
}

ZypeerMsg::ZypeerMsg(const VBListIOmage& img) : QevmsgBSTR(img) {
  CheckCtrl();
  Count();
}
ZypeerMsg::ZypeerMsg(VBListIOmage* img) : QevmsgBSTR(img) {
  CheckCtrl();
  Count();
}
ZypeerMsg::ZypeerMsg(VBListIOmage* img, std::uint64_t size) : QevmsgBSTR(img, size) {
  CheckCtrl();
  Count();
}
ZypeerMsg::ZypeerMsg(const void* raw) : QevmsgBSTR(raw) {
  CheckCtrl();
  Count();
}

ZypeerMsg::ZypeerMsg(const ZypeerMsg& o) : QevmsgBSTR(o), m_ctrlOk(o.m_ctrlOk) {
  ZypeerMsg_SetPosted(this, false);
  Count();
}

ZypeerMsg& ZypeerMsg::operator=(const ZypeerMsg& o) {
  if (this == &o) return *this;
  m_rare.reset();
  ClearItems();
  QevmsgBSTR::operator=(o);
  m_ctrlOk = o.m_ctrlOk;
  return *this;
}

ZypeerMsg::~ZypeerMsg() {
  if (m_lazyOwned) hvx::Free(m_lazy);
  CountInstances(-1);
}

ZypeerMsg* ZypeerMsg::FromBytes(const void* bytes, std::size_t size) {
  if (bytes && Zypiomage_CheckHead(bytes, size))
    if (ZypeerMsg* compact = FromCompactImage(static_cast<const std::uint8_t*>(bytes), size)) return compact;
  auto m = std::make_unique<ZypeerMsg>();
  if (!m->Rebuild(bytes, size)) return nullptr;
  m->CheckCtrl();
  if (!m->IsValid()) return nullptr;
  return m.release();
}

// --- control block ---------------------------------------------------------------------------

const std::uint8_t* ZypeerMsg::Ctrl() const {
  if (IsLazy()) return m_lazy->ctrl;
  const QevmsgData& d = c_data();
  if (d.c_type() != hvx::kRecord || d.c_size() != zyp::kCtrlSize) return nullptr;
  return d.data();
}
std::uint8_t* ZypeerMsg::CtrlW() {
  if (IsLazy()) return m_lazy->ctrl;
  if (!Ctrl()) InstallCtrl();
  return r_data().data();
}
void ZypeerMsg::CopyCtrlFrom(const ZypeerMsg& o) {
  const std::uint8_t* c = o.Ctrl();
  if (c) std::memcpy(CtrlW(), c, zyp::kCtrlSize);
}

unsigned char ZypeerMsg::Priority() const {
  const std::uint8_t* c = Ctrl();
  return c ? c[kOffPriority] : 0;
}
unsigned char ZypeerMsg::SetPriority(unsigned char p) { return CtrlW()[kOffPriority] = p; }
std::uint64_t ZypeerMsg::AddrTagTree() const {
  const std::uint8_t* c = Ctrl();
  return c ? Get64(c + kOffTag) : 0;
}
std::uint64_t ZypeerMsg::SetAddrTag(const void* tag, unsigned int) {
  std::uint64_t v = 0;
  if (tag) std::memcpy(&v, tag, 8);
  Put64(CtrlW() + kOffTag, v);
  return v;
}
std::uint16_t ZypeerMsg::GetStateTree() const {
  const std::uint8_t* c = Ctrl();
  return c ? Get16(c + kOffState) : 0;
}
void ZypeerMsg::SetState(std::uint16_t s) { Put16(CtrlW() + kOffState, s); }
unsigned char ZypeerMsg::GetCtrlOptions() const {
  const std::uint8_t* c = Ctrl();
  return c ? c[kOffOptions] : 0;
}
void ZypeerMsg::SetCtrlOptionsByte(unsigned char o) { CtrlW()[kOffOptions] = o; }
std::uint16_t ZypeerMsg::GetRuntimeFlagsTree() const {
  const std::uint8_t* c = Ctrl();
  return c ? Get16(c + kOffRuntime) : 0;
}
void ZypeerMsg::SetRuntimeFlagsTree(std::uint16_t f) { Put16(CtrlW() + kOffRuntime, f); }

// --- addresses ---------------------------------------------------------------------------------

const wchar_t* ZypeerMsg::c_name() const { return IsLazy() ? m_lazy->name() : QevmsgBSTR::c_name(); }

const wchar_t* ZypeerMsg::AddrText(const QevmsgLeafKey& sub) const {
  if (IsLazy()) {
    // By the key's words, not its address: inline accessors of other libraries pass their own copy.
    auto is = [&sub](const QevmsgLeafKey& k) { return sub.fast && sub.word[0] == k.word[0] && sub.word[1] == k.word[1]; };
    return is(zyp::kLeafSrc) ? m_lazy->src() : is(zyp::kLeafDst) ? m_lazy->dst() : L"";
  }
  const QevmsgData* v = ItemLeaf(1, sub);
  return v ? v->c_wstr() : L"";
}

ZypaddrId ZypeerMsg::DestinId() const {
  // A compact message's destination cannot change without building the tree: kept once resolved.
  if (IsLazy()) {
    if (const ZypaddrId kept = m_lazy->DstId()) return kept;
    const ZypaddrId id = ZypaddrIntern(m_lazy->dst());
    m_lazy->KeepDstId(id);
    return id;
  }
  return ZypaddrIntern(GetDestin());
}

const wchar_t* ZypeerMsg::GetScopeOrDestin() const { return HasScope() ? GetScope() : GetDestin(); }
bool ZypeerMsg::HasScope() const { return !IsLazy() && ItemLeaf(1, zyp::kLeafScp) != nullptr; }

const wchar_t* ZypeerMsg::SetAddr(const QevmsgLeafKey& sub, const wchar_t* addr) {
  if (!addr) addr = L"";
  return SetItemLeaf(1, sub, hvx::kWText, addr, (std::wcslen(addr) + 1) * sizeof(wchar_t)).c_wstr();
}

QevmsgField ZypeerMsg::SetAddrField(const wchar_t* sub, const QevmsgField& f) {
  QevmsgField a = InitItem(1);
  QevmsgField s(a.SelectObject(sub));
  if (!s.IsVoid() && s.IsSame(f)) return s;
  QevmsgData v = f.IsVoid() ? QevmsgData(L"", hvx::kWText) : f.c_data();
  if (s.IsVoid())
    s.Seat(a.DeclareItem(sub, v, 1));  // Seat: assignment would copy content into a new tree
  else
    s.SetData(v);
  QevmsgField src(f);  // a handle on the same node, for the non-const list readers
  if (!src.IsVoid() && src.r_Attr().GetCount())
    s.r_Attr().CopyFrom(src.r_Attr());
  else if (s.r_Attr().GetCount())
    s.r_Attr().Truncate(0);
  if (!src.IsVoid() && src.IsStacked())
    s.r_Stck().CopyFrom(src.r_Stck());
  else if (s.IsStacked())
    s.r_Stck().Clear();
  return s;
}

QevmsgField ZypeerMsg::r_Source() const { return SubField(*this, L"Src"); }
QevmsgField ZypeerMsg::r_Destin() const { return SubField(*this, L"Dst"); }

// --- data, seal, attestation, events ----------------------------------------------------------

const void* ZypeerMsg::Data() const {
  if (IsLazy()) return m_lazy->Size() ? m_lazy->data() : nullptr;
  const QevmsgData* d = ItemValue(16);
  if (!d || d->c_size() == 0) return nullptr;
  return d->data();
}
unsigned int ZypeerMsg::DataSize() const {
  if (IsLazy()) return m_lazy->Size();
  const QevmsgData* d = ItemValue(16);
  return d ? d->c_size() : 0;
}
unsigned int ZypeerMsg::SetData(const wchar_t* name, const void* data, unsigned int size) {
  if (name && *name) SetName(name);
  SetItemValue(16, hvx::RecordTypeFor(data ? size : 0), data, data ? size : 0);
  return Sizeof();
}

bool ZypeerMsg::IsSealedTree(std::uint64_t* length) const {
  if (length) *length = 0;
  QevmsgField s = SubField(*this, L"Sld");
  if (s.IsVoid() || s.c_data().c_size() == 0) return false;
  if (length && s.c_data().c_size() == 4 && hvx::IsBinaryType(s.c_type())) {
    const std::uint8_t* b = s.c_data().data();
    *length = (std::uint64_t{b[0]} << 24) | (std::uint64_t{b[1]} << 16) | (std::uint64_t{b[2]} << 8) | b[3];
  }
  return true;
}
void ZypeerMsg::SetSealed(std::uint64_t length) {
  std::uint8_t b[4] = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                       static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  InitItem(1).DeclareItem(L"Sld", QevmsgData::Bytes(b, 4), 1);
}
void ZypeerMsg::ClearSealed() {
  QevmsgField s = SubField(*this, L"Sld");
  if (!s.IsVoid()) s.SetData(QevmsgData::Bytes(nullptr, 0));
}
const void* ZypeerMsg::GetRelayAttest(std::uint64_t* size) const {
  if (size) *size = 0;
  if (IsLazy()) return nullptr;
  QevmsgField a = SubField(*this, L"Att");
  if (a.IsVoid() || a.c_data().c_size() == 0) return nullptr;
  if (size) *size = a.c_data().c_size();
  return a.c_data().data();
}
void ZypeerMsg::SetRelayAttest(const void* bytes, std::uint64_t size) {
  if (!bytes || !size || size > kZypiomageMaxSize) return;
  InitItem(1).DeclareItem(L"Att", QevmsgData(bytes, static_cast<std::size_t>(size), hvx::kBigRecord), 1);
}
bool ZypeerMsg::HasRelayAttest() const {
  std::uint64_t n;
  return GetRelayAttest(&n) != nullptr;
}

void ZypeerMsg::AttachZypevent(const Zypevent* ev, const wchar_t* name) {
  if (!ev) return;
  const wchar_t* n = name && *name ? name : L"Zypevent";
  QevmsgField item = InitItem(4);
  item.Delete(n);
  QevmsgField copy = item.r_Desc().PushBack(*ev);
  copy.c_name(n, 0);
}
Zypevent* ZypeerMsg::ExtractZypevent(const wchar_t* name) const {
  if (IsLazy()) return nullptr;
  QevmsgField item = r_item(4);
  if (item.IsVoid()) return nullptr;
  QevmsgField tree(item.SelectObject(name && *name ? name : L"Zypevent"));
  if (tree.IsVoid()) return nullptr;
  return new Zypevent(tree);
}

bool ZypeerMsg::IsWrapped() const { return Wrapped() || (!IsLazy() && Exists(8)); }

// --- virtual operations --------------------------------------------------------------------

bool ZypeerMsg::AssertValid() const {
  if (!IsLazy()) return QevmsgBSTR::AssertValid();
  // The compact form is checked where it stands: building the tree here would leave the runtime's
  // self-checked builds always working on trees.
  const Lazy& z = *m_lazy;
  const wchar_t* n = z.name();
  if (z.Size() <= kLazyDataMax && z.SrcAt() > 0 && n[z.SrcAt() - 1] == 0) return true;
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"ZypeerMsg::AssertValid")
      ->Message(L"Compact message damaged: %u data bytes, source at %u", z.Size(), z.SrcAt())
      ->Group(L"Zyp")
      ->SetLast();
  return false;
}

void ZypeerMsg::Print(FILE* f) {
  int d = GetDepth();
  for (int i = 0; i < d; ++i) std::fputs("  ", f);
  Qevmsg_fwprintf(f, L"ZypeerMsg[%i] {\n", d);
  QevmsgBSTR::Print(f, d + 1, 1);
  if (IsWrapped()) (*this)[1].Print(f);
  for (int i = 0; i < d; ++i) std::fputs("  ", f);
  std::fputs("}\n", f);
}

const wchar_t* ZypeerMsg::GetVisualRTSummary() {
  std::wstring s = plat::wformat(L"[Name=%s, Source=%s, Destin=%s]", c_name(), GetSource(), GetDestin());
  Rare& rare = RareOf();
  if (rare.summary)
    *rare.summary = std::move(s);
  else
    rare.summary = std::make_unique<std::wstring>(std::move(s));
  return rare.summary->c_str();
}

QevmsgField ZypeerMsg::SetZypeventFParams(const wchar_t*) { return r_root(); }

std::uint32_t ZypeerMsg::Sizeof() const {
  return QevmsgBSTR::Sizeof() + (Wrapped() ? Wrapped()->Sizeof() : 0);
}

int ZypeerMsg::GetDepth() const { return Outer() ? Outer()->GetDepth() + 1 : 0; }

// --- nesting -----------------------------------------------------------------------------------

ZypeerMsg* ZypeerMsg::RebuildInner() const {
  QevmsgField item = r_item(8);
  const QevmsgData& d = item.c_data();
  ZypeerMsg* m = hvx::IsBinaryType(d.c_type()) ? FromBytes(d.data(), d.c_size()) : nullptr;
  if (m) return m;
  Zypevent* why = Zypevent::GetZypevent();
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)
                    ->Module_(L"ZypeerMsg::operator []")
                    ->Message(L"Wrapped message of %u bytes could not be rebuilt", d.c_size());
  if (why) {
    for (std::uint32_t i = 0; i < why->GetMessageCount(); ++i) e->Message(L"%s", why->GetMessage(i).c_str());
    why->Cancel(false);
  }
  e->Advice(L"Damaged or hostile message image")->Group(L"Zyp")->Throw(true);
  return nullptr;
}

ZypeerMsg& ZypeerMsg::operator[](int n) {
  if (n <= 0) return *this;
  if (n > zyp::kMaxWrapDepth) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerMsg::operator []")
        ->SetFParam(L"e", QevmsgData(static_cast<std::int32_t>(n)))
        ->Message(L"Invalid wrapped message index=%i (0 to %i)", n, zyp::kMaxWrapDepth)
        ->Group(L"Zyp")
        ->Throw(true);
  }
  ZypeerMsg* cur = this;
  for (int i = 0; i < n; ++i) {
    if (!cur->IsWrapped()) ThrowNotWrapped(L"ZypeerMsg::operator []");
    if (!cur->Wrapped()) {
      cur->RareOf().wrapped.reset(cur->RebuildInner());
      cur->RareOf().wrapped->RareOf().outer = cur;
    }
    cur = cur->Wrapped();
  }
  return *cur;
}

void ZypeerMsg::WrapAttach(ZypeerMsg* inner) {
  if (Wrapped()) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerMsg::WrapAttach")
        ->Message(L"Zypmsg already contains wrapped Zypmsg")
        ->Advice(L"Bug, (SNHappen)")
        ->Group(L"Zyp")
        ->Throw(true);
  }
  RareOf().wrapped.reset(inner);
  if (inner) inner->RareOf().outer = this;
}

int ZypeerMsg::WrappedDepth() {
  int depth = 0;
  ZypeerMsg* cur = this;
  while (depth <= zyp::kMaxWrapDepth && cur->IsWrapped()) {
    ++depth;
    if (!cur->Wrapped()) {
      try {
        cur->RareOf().wrapped.reset(cur->RebuildInner());
      } catch (Zypevent* e) {
        e->Cancel(false);  // a damaged inner image ends the chain: it cannot nest further
        return depth;
      }
      cur->RareOf().wrapped->RareOf().outer = cur;
    }
    cur = cur->Wrapped();
  }
  return depth;
}

// --- factories --------------------------------------------------------------------------------

ZypeerMsg* ZypeerMsg::ResponseFactory(const wchar_t* name, const void* data, unsigned int size) const {
  auto* r = new ZypeerMsg(r_Destin(), r_Source(), name, data, size);
  r->CopyCtrlFrom(*this);
  ZypeerMsg_SetPosted(r, false);
  return r;
}

ZypeerMsg* ZypeerMsg::LoopbackFactory() const {
  auto r = std::make_unique<ZypeerMsg>(*this);
  QevmsgField src = r_Source().IsVoid() ? QevmsgField() : r_Source().Clone();
  QevmsgField dst = r_Destin().IsVoid() ? QevmsgField() : r_Destin().Clone();
  r->SetSource(dst);
  r->SetDestin(src);
  return r.release();
}

ZypeerMsg* ZypeerMsg::ReflectFactory() const {
  ZypeerMsg* r = LoopbackFactory();
  r->SetState(r->GetState() ^ zyp::kStateReflected);
  return r;
}

ZypeerMsg* ZypeerMsg::RedirectFactory(const wchar_t* dst) const {
  auto* r = new ZypeerMsg(*this);
  r->SetDestin(dst);
  return r;
}

ZypeerMsg* ZypeerMsg::RedirectFactory(const wchar_t* dst, const wchar_t* name, const void* data,
                                      unsigned int size) const {
  return new ZypeerMsg(GetSource(), dst, name, data, size);
}

ZypeerMsg* ZypeerMsg::WrapFactory(const wchar_t* name, const void* data, unsigned int size) const {
  auto* self = const_cast<ZypeerMsg*>(this);  // only the inner-message cache is filled
  if (self->WrappedDepth() >= zyp::kMaxWrapDepth) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerMsg::WrapFactory")
        ->Message(L"Message[%s] already nests %i levels; wrapping it would exceed the limit", c_name(),
                  zyp::kMaxWrapDepth)
        ->Advice(L"Unwrap before wrapping again")
        ->Group(L"Zyp")
        ->Throw(true);
  }
  auto r = std::make_unique<ZypeerMsg>(GetDestin(), GetSource(), name, data, size);
  r->CopyCtrlFrom(*this);
  ZypeerMsg_SetPosted(r.get(), false);
  std::uint32_t n = self->PrepareZypiomage();
  if (!n) Zypevent::ThrowZypevent();
  r->InitItem(8).SetData(QevmsgData(self->Zypiomage(), n, hvx::kBigRecord));
  return r.release();
}

ZypeerMsg* ZypeerMsg::WrappedResponseFactory(const wchar_t* name, const void* data, unsigned int size) {
  std::wstring dst = GetDestin(), src = GetSource();
  auto r = std::make_unique<ZypeerMsg>(dst.c_str(), src.c_str(), name, data, size);
  r->CopyCtrlFrom(*this);
  ZypeerMsg_SetPosted(r.get(), false);

  std::uint32_t n = PrepareZypiomage();
  bool tooDeep = WrappedDepth() >= zyp::kMaxWrapDepth;
  if (n && n <= zyp::kMaxEmbedImage && !tooDeep) {
    r->InitItem(8).SetData(QevmsgData(Zypiomage(), n, hvx::kBigRecord));
  } else {
    // Too large (or nested too deep) to embed: carry name and addresses so the sender can still tell
    // which message failed.
    ZypeerMsg stub(src.c_str(), dst.c_str(), c_name(), nullptr, 0);
    std::uint32_t sn = stub.PrepareZypiomage();
    if (!sn) Zypevent::ThrowZypevent();
    r->InitItem(8).SetData(QevmsgData(stub.Zypiomage(), sn, hvx::kBigRecord));
    Zypevent* e = Zypevent::MakeEvent(Zypevent::kTrace)->Module_(L"ZypeerMsg::WrappedResponseFactory");
    if (tooDeep)
      e->Message(L"Response body elided: the wrapped message already nests %i levels", zyp::kMaxWrapDepth);
    else
      e->Message(L"Response body elided: the wrapped message is %u bytes, over the %u-byte embedding bound", n,
                 zyp::kMaxEmbedImage);
    e->Advice(L"The response carries the message's name and addresses but not its payload")->Group(L"Zyp");
    e->Cancel(true);
  }
  ZypeerMsg_SetPosted(&(*r)[1], false);
  return r.release();
}

ZypeerMsg* ZypeerMsg::ExceptionFactory(Zypevent* ev) {
  ZypeerMsg* r = WrappedResponseFactory(L"ZypmsgException", nullptr, 0);
  r->AttachZypevent(ev, L"Zypevent");
  return r;
}

ZypeerMsg* ZypeerMsg::UnwrapFactory() const {
  if (ZypeerMsg* w = Wrapped()) return new ZypeerMsg(*w);
  if (!Exists(8)) ThrowNotWrapped(L"ZypeerMsg::UnwrapFactory");
  return RebuildInner();
}

// --- free functions ---------------------------------------------------------------------------

ZypeerMsg* ZypeerMsg_DstSwapSrc(ZypeerMsg* m) {
  if (!m) return m;
  QevmsgField a = m->r_item(1);
  if (a.IsVoid()) return m;
  QevmsgField s(a.SelectObject(L"Src"));
  QevmsgField d(a.SelectObject(L"Dst"));
  if (!s.IsVoid()) s.c_name(L"Dst", 0);
  if (!d.IsVoid()) d.c_name(L"Src", 0);
  return m;
}


unsigned char ZypeerMsg_SetCtrlOptions(ZypeerMsg* m, unsigned int set, unsigned char keep) {
  if (!m) return 0;
  unsigned char old = m->GetCtrlOptions();
  auto now = static_cast<unsigned char>((old & keep) | (set & 0xFFu));
  if (now != old) m->SetCtrlOptionsByte(now);
  return now;
}

ZypeerMsg* ZypeerMsg_SetReflected(ZypeerMsg* m, bool reflected) {
  if (!m) return m;
  std::uint16_t s = m->GetState();
  m->SetState(reflected ? (s | zyp::kStateReflected) : (s & ~zyp::kStateReflected));
  return m;
}
