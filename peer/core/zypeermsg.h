// ZypeerMsg: the named peer message (source, destination, data) on a Halvex record, its factories,
// nesting and name matchers.
//
// The record's own data is a 24-byte control block that travels in the image (little-endian):
//   0  5 bytes reserved      5  u64 owner tag        13  4 bytes reserved
//   17 u16 state (bit 15 = reflected)                19  u8 control options (2 = report not-handled)
//   20 u8 priority           21 u16 runtime flags (8 = posted)                 23  reserved
// Items: 1 addresses ("Src", "Dst", "Scp", "Map", "Sld", "Att"), 4 events, 8 wrapped image, 16 data.
//
// Threads: a message belongs to one thread at a time; the live-instance counter is atomic.
// Failures: accessors never throw; nesting errors are thrown as Zypevent*.
#pragma once
#include <atomic>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "halvex/halvex.h"
#include "peer/core/zypaddr.h"

class ZypeerMsg;

// Live ZypeerMsg objects in the process. Counted per thread and summed when read: a message is
// usually made on one thread and deleted on another, and one shared counter written by both for
// every message costs more than the message's own handover.
class ZypeerMsgInstanceCount {
 public:
  std::uint32_t load(std::memory_order = std::memory_order_seq_cst) const;
  operator std::uint32_t() const { return load(); }
};
extern ZypeerMsgInstanceCount g_ZypeerMsgInstances;

namespace zyp {
constexpr std::uint32_t kCtrlSize = 24;
constexpr std::uint16_t kStateReflected = 0x8000;
constexpr std::uint8_t kCtrlReportNotHandled = 2;
constexpr std::uint16_t kRtPosted = 8;
// Offsets in the control block (see the top of this file).
constexpr std::size_t kCtrlOffTag = 5;
constexpr std::size_t kCtrlOffState = 17;
constexpr std::size_t kCtrlOffRuntime = 21;
constexpr int kMaxWrapDepth = 16;
constexpr std::uint32_t kMaxEmbedImage = 16384;
constexpr unsigned kFormatBuffer = 2048;  // wide characters, two kept for the terminator
constexpr std::size_t kShortTextMax = 253;
// The address leaves of item 1, read on every hop.
inline constexpr QevmsgLeafKey kLeafSrc{L"Src"};
inline constexpr QevmsgLeafKey kLeafDst{L"Dst"};
inline constexpr QevmsgLeafKey kLeafScp{L"Scp"};
inline constexpr QevmsgLeafKey kLeafMap{L"Map"};

// Pattern match of text against pattern: "*" any run (dots too), "?" one character but a dot,
// "#" (when digits is true) a run of one or more decimal digits; the rest exact and case-sensitive.
// Only the last star seen is retried.
bool MatchPattern(const wchar_t* pattern, const wchar_t* text, bool digits);
}  // namespace zyp

// Free function: "*" and "?" only ("#" stands for itself).
bool Wildcard(const wchar_t* pattern, const wchar_t* text);

class ZypeerMsg : public QevmsgBSTR {
 public:
  ZypeerMsg();
  explicit ZypeerMsg(const wchar_t* name);
  // Kept compact (addresses, name, data and control block in one piece of the message's block) until
  // a call needs the tree; texts and data read meanwhile stay valid after the tree is built.
  ZypeerMsg(const wchar_t* src, const wchar_t* dst, const wchar_t* name, const void* data, unsigned int size);
  ZypeerMsg(const QevmsgField& src, const QevmsgField& dst, const wchar_t* name, const void* data,
            unsigned int size);
  // Formatted data text (Windows wide-printf meaning). Only a wide-text format selects this form;
  // pass wide text meant as raw bytes as const void*.
  template <typename F, typename... A>
    requires std::same_as<std::decay_t<F>, const wchar_t*> || std::same_as<std::decay_t<F>, wchar_t*>
  ZypeerMsg(const wchar_t* src, const wchar_t* dst, const wchar_t* name, F format, A... args) : ZypeerMsg() {
    InitFormatted(src, dst, name, format, args...);
  }
  ZypeerMsg(unsigned char format, std::uint64_t hint);
  // Rebuilt from an image. The unsized forms trust the head's size: in-process images only. The
  // sized form takes over a buffer from Zypiomage_Alloc. A bad image (or a bad control block) gives
  // an empty message with IsValid() false and a pending event.
  explicit ZypeerMsg(const VBListIOmage& img);
  explicit ZypeerMsg(VBListIOmage* img);
  ZypeerMsg(VBListIOmage* img, std::uint64_t size);
  explicit ZypeerMsg(const void* raw);
  ZypeerMsg(const ZypeerMsg& o);
  ZypeerMsg& operator=(const ZypeerMsg& o);
  ~ZypeerMsg() override;

  // Rebuilds a message from untrusted bytes: a new message, or null and a pending event. An image
  // of the plain shape (name, source, destination, data up to 1 KiB) stays compact until read.
  static ZypeerMsg* FromBytes(const void* bytes, std::size_t size);
  // Record valid and control block well formed.
  bool IsValid() const { return QevmsgBSTR::IsValid() && m_ctrlOk; }
  // Still in compact form: no tree built yet.
  bool IsCompact() const { return IsLazy(); }

  // --- accessors ---
  const wchar_t* c_name() const;
  const wchar_t* GetSource() const { return AddrText(zyp::kLeafSrc); }
  const wchar_t* GetDestin() const { return AddrText(zyp::kLeafDst); }
  const wchar_t* GetScope() const { return AddrText(zyp::kLeafScp); }
  const wchar_t* GetConmap() const { return AddrText(zyp::kLeafMap); }
  const wchar_t* GetScopeOrDestin() const;
  // The destination's interned id (ZypaddrIntern): resolved once while the message is compact.
  ZypaddrId DestinId() const;
  bool HasScope() const;
  const wchar_t* SetSource(const wchar_t* addr) { return SetAddr(zyp::kLeafSrc, addr); }
  const wchar_t* SetDestin(const wchar_t* addr) { return SetAddr(zyp::kLeafDst, addr); }
  const wchar_t* SetScope(const wchar_t* addr) { return SetAddr(zyp::kLeafScp, addr); }
  const wchar_t* SetConmap(const wchar_t* addr) { return SetAddr(zyp::kLeafMap, addr); }
  QevmsgField SetSource(const QevmsgField& f) { return SetAddrField(L"Src", f); }
  QevmsgField SetDestin(const QevmsgField& f) { return SetAddrField(L"Dst", f); }
  QevmsgField r_Source() const;
  QevmsgField r_Destin() const;

  const void* Data() const;
  unsigned int DataSize() const;
  unsigned int SetData(const wchar_t* name, const void* data, unsigned int size);

  unsigned char Priority() const;
  unsigned char SetPriority(unsigned char p);
  // The control block's fields a message's every hop reads: a compact message's in line.
  std::uint64_t AddrTag() const {
    if (IsLazy()) {
      const std::uint8_t* p = LazyCtrl() + zyp::kCtrlOffTag;
      std::uint64_t v = 0;
      for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
      return v;
    }
    return AddrTagTree();
  }
  std::uint64_t SetAddrTag(const void* tag, unsigned int size);
  bool IsReflected() const { return (GetState() & zyp::kStateReflected) != 0; }
  std::uint16_t GetState() const { return IsLazy() ? Le16(LazyCtrl() + zyp::kCtrlOffState) : GetStateTree(); }
  unsigned char GetCtrlOptions() const;

  bool IsSealed(std::uint64_t* length = nullptr) const {
    if (IsLazy()) {  // the compact form holds no seal mark
      if (length) *length = 0;
      return false;
    }
    return IsSealedTree(length);
  }
  void SetSealed(std::uint64_t length);
  void ClearSealed();
  const void* GetRelayAttest(std::uint64_t* size) const;
  void SetRelayAttest(const void* bytes, std::uint64_t size);
  bool HasRelayAttest() const;

  void AttachZypevent(const Zypevent* ev, const wchar_t* name = nullptr);
  Zypevent* ExtractZypevent(const wchar_t* name = nullptr) const;

  bool IsWrapped() const;

  // --- virtual operations ---
  bool AssertValid() const override;
  virtual void Print(FILE* f);
  virtual const wchar_t* GetVisualRTSummary();
  virtual QevmsgField SetZypeventFParams(const wchar_t* name = nullptr);
  std::uint32_t Sizeof() const override;
  virtual int GetDepth() const;

  // --- factories: each returns a new heap message the caller owns, not posted ---
  ZypeerMsg* ResponseFactory(const wchar_t* name, const void* data, unsigned int size) const;
  ZypeerMsg* ReflectFactory() const;
  ZypeerMsg* LoopbackFactory() const;
  ZypeerMsg* RedirectFactory(const wchar_t* dst) const;
  ZypeerMsg* RedirectFactory(const wchar_t* dst, const wchar_t* name, const void* data, unsigned int size) const;
  ZypeerMsg* WrapFactory(const wchar_t* name, const void* data, unsigned int size) const;
  ZypeerMsg* WrappedResponseFactory(const wchar_t* name, const void* data, unsigned int size);
  ZypeerMsg* ExceptionFactory(Zypevent* ev);
  ZypeerMsg* UnwrapFactory() const;

  // --- nesting ---
  // The message n levels down (0 = this); rebuilt and cached on first use; owned by its outer one.
  ZypeerMsg& operator[](int n);
  void WrapAttach(ZypeerMsg* inner);
  // Levels nested under this message (0 when not wrapped), counted up to kMaxWrapDepth + 1.
  int WrappedDepth();

  // --- matchers ---
  bool Map_MatchName(const wchar_t* pattern) const { return zyp::MatchPattern(pattern, c_name(), true); }
  bool Map_MatchState(unsigned short state) const { return ((state & zyp::kStateReflected) != 0) == IsReflected(); }

  // Control block access for the free functions and the runtime.
  std::uint16_t GetRuntimeFlags() const {
    return IsLazy() ? Le16(LazyCtrl() + zyp::kCtrlOffRuntime) : GetRuntimeFlagsTree();
  }
  void SetRuntimeFlags(std::uint16_t f) {
    if (IsLazy()) {
      std::uint8_t* c = const_cast<std::uint8_t*>(LazyCtrl()) + zyp::kCtrlOffRuntime;
      c[0] = static_cast<std::uint8_t>(f);
      c[1] = static_cast<std::uint8_t>(f >> 8);
      return;
    }
    SetRuntimeFlagsTree(f);
  }
  void SetState(std::uint16_t s);
  void SetCtrlOptionsByte(unsigned char o);

  // The runtime's link while the message waits on a pump's inbox: a posted message needs no queue
  // item of its own until the pump takes it in. Not copied; meaningless once the message is taken.
  // Kept in the six bytes behind the flags, so that a small message stays in its heap size class:
  // user-space addresses have 48 bits (the system maps nothing above unless asked to), and a
  // message at an address that does not fit is queued with an item instead.
  static bool FitsQueueLink(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 48) == 0; }
  void* QueueLink() const {
    return reinterpret_cast<void*>((std::uintptr_t{m_linkHigh} << 32) | std::uintptr_t{m_linkLow});
  }
  void SetQueueLink(void* next) {
    const auto v = reinterpret_cast<std::uintptr_t>(next);
    m_linkLow = static_cast<std::uint32_t>(v);
    m_linkHigh = static_cast<std::uint16_t>(v >> 32);
  }

 protected:
  void InitFormatted(const wchar_t* src, const wchar_t* dst, const wchar_t* name, const wchar_t* fmt, ...);
  void BuildLazy() override;
  bool EncodeLazy(std::string& out, std::uint32_t mask) const override;

 private:
  // The fields of a message made from addresses, name and data, kept compact until its tree is
  // first asked for: what the runtime reads on every hop comes from here.
  struct Lazy;
  explicit ZypeerMsg(LazyTree);
  // The compact block for that many data bytes and characters (terminators included) of name,
  // source and destination, header filled and control block zeroed; the caller copies the rest.
  Lazy* MakeLazy(unsigned size, std::size_t ns, std::size_t ss, std::size_t ds);
  // A received image of the shape a compact message encodes to, taken in compact form; null
  // (nothing pending) for any other image, which is rebuilt as a tree.
  static ZypeerMsg* FromCompactImage(const std::uint8_t* image, std::size_t size);
  void Fill(const wchar_t* name, const wchar_t* src, const wchar_t* dst, const void* data, unsigned size);
  void Count();
  void InstallCtrl();           // an all-zero control block
  void CheckCtrl();             // after a rebuild: refuse a malformed control block
  const std::uint8_t* Ctrl() const;
  std::uint8_t* CtrlW();
  // A compact message's control block: the first member of its compact block (asserted there).
  const std::uint8_t* LazyCtrl() const { return reinterpret_cast<const std::uint8_t*>(m_lazy); }
  static std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
  std::uint64_t AddrTagTree() const;
  bool IsSealedTree(std::uint64_t* length) const;
  std::uint16_t GetStateTree() const;
  std::uint16_t GetRuntimeFlagsTree() const;
  void SetRuntimeFlagsTree(std::uint16_t f);
  const wchar_t* AddrText(const QevmsgLeafKey& sub) const;
  const wchar_t* SetAddr(const QevmsgLeafKey& sub, const wchar_t* addr);
  QevmsgField SetAddrField(const wchar_t* sub, const QevmsgField& f);
  ZypeerMsg* RebuildInner() const;  // a new message from item 8; throws on a bad image
  void CopyCtrlFrom(const ZypeerMsg& o);

  // What few messages use, made on first use: a million small ones may wait in the queues.
  struct Rare {
    std::unique_ptr<ZypeerMsg> wrapped;  // the nested message, rebuilt or attached
    std::unique_ptr<std::wstring> summary;
    const ZypeerMsg* outer = nullptr;
  };
  Rare& RareOf() {
    if (!m_rare) m_rare = std::make_unique<Rare>();
    return *m_rare;
  }
  ZypeerMsg* Wrapped() const { return m_rare ? m_rare->wrapped.get() : nullptr; }
  const ZypeerMsg* Outer() const { return m_rare ? m_rare->outer : nullptr; }
  std::unique_ptr<Rare> m_rare;
  Lazy* m_lazy = nullptr;  // kept while the message lives: texts read from it stay valid
  bool m_ctrlOk = true;
  bool m_lazyOwned = false;  // on the heap rather than in the message's own block
  std::uint16_t m_linkHigh = 0;
  std::uint32_t m_linkLow = 0;
};
static_assert(sizeof(ZypeerMsg) == sizeof(QevmsgBSTR) + 24, "the queue link fills the padding behind the flags");

// Free functions exported with the class.
ZypeerMsg* ZypeerMsg_DstSwapSrc(ZypeerMsg* m);
inline int ZypeerMsg_IsPosted(const ZypeerMsg* m) { return m && (m->GetRuntimeFlags() & zyp::kRtPosted) ? 1 : 0; }
inline void ZypeerMsg_SetPosted(ZypeerMsg* m, bool posted) {
  if (!m) return;
  const std::uint16_t f = m->GetRuntimeFlags();
  const std::uint16_t nf = posted ? (f | zyp::kRtPosted) : (f & ~zyp::kRtPosted);
  if (nf != f) m->SetRuntimeFlags(nf);
}
unsigned char ZypeerMsg_SetCtrlOptions(ZypeerMsg* m, unsigned int set, unsigned char keep);
ZypeerMsg* ZypeerMsg_SetReflected(ZypeerMsg* m, bool reflected);

// A message between pumps of the program's own hub: addresses "MFC", empty data.
template <int N>
class ZypeerMsgnn : public ZypeerMsg {
 public:
  explicit ZypeerMsgnn(const wchar_t* name) : ZypeerMsg(static_cast<unsigned char>(N), 2024) {
    SetName(name);
    QevmsgField mfc(L"MFC", QevmsgData(L"MFC", hvx::kWText));
    SetSource(static_cast<const QevmsgField&>(mfc));
    SetDestin(static_cast<const QevmsgField&>(mfc));
    InitItem(16).SetData(QevmsgData::Bytes(nullptr, 0));
  }
};
