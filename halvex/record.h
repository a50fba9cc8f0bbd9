// Halvex message records and their contiguous images.
//
// Image layout (little-endian), one for every peer:
//   offset 0  u32 head: bits 0-23 total size (head included), bits 24-25 image flags,
//             bits 26-31 layout generation (top byte & 0xFC == 0xA4)
//   offset 4  u32 check: ~head
//   offset 8  u8 body version (1), then the record's root node (item 0) in node form:
//     u8 flags (1 stack follows, 2 list node, 4 access and permissions follow),
//     u16 name length in UTF-16 units, name (UTF-16LE), u8 type, u32 value bytes, value (text
//     types as UTF-16LE without terminator), [u32 access, u32 permissions],
//     u32 attribute count, u32 descendant count, [stack node], attributes, descendants.
//   Items are descendants of the root named by their number ("1", "4", "8", "16", ...).
//   Image flags (head bits 24-25) are the record's SetImageFlags value, carried unchanged.
// Rebuilding treats every byte as hostile: counts and lengths are bounds-checked against the
// buffer, nesting depth is limited, and a bad image leaves an empty record and a pending event.
//
// Threads: a record belongs to one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "halvex/tree.h"

namespace hvx {
struct Arena;
}

// A leaf name looked up on every message, prepared once (keep it in a constant): a name of up to
// three ASCII characters then compares against a node's inline name as two words, case folded by
// a mask, instead of a length count and a case-blind scan; any other name is scanned as before.
struct QevmsgLeafKey {
  constexpr explicit QevmsgLeafKey(const wchar_t* name) : text(name ? name : L"") {
    while (text[len]) ++len;
    fast = len <= 3;
    std::uint32_t ch[4] = {}, fo[4] = {};
    for (std::size_t i = 0; fast && i < len; ++i) {
      wchar_t c = text[i];
      if (c <= 0 || c >= 128) {
        fast = false;
        break;
      }
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
      if (c >= L'a' && c <= L'z') fo[i] = 0x20;
      ch[i] = static_cast<std::uint32_t>(c);
    }
    word[0] = ch[0] | (std::uint64_t{ch[1]} << 32);
    word[1] = ch[2] | (std::uint64_t{ch[3]} << 32);
    fold[0] = fo[0] | (std::uint64_t{fo[1]} << 32);
    fold[1] = fo[2] | (std::uint64_t{fo[3]} << 32);
  }
  const wchar_t* text;
  std::size_t len = 0;
  std::uint64_t word[2] = {}, fold[2] = {};  // folded characters; 0x20 where a letter's case is free
  bool fast = false;
};

// The image: the 8-byte head followed by the body.
struct VBListIOmage {
  std::uint32_t head;
  std::uint32_t check;
  // body bytes follow
  std::uint8_t* body() { return reinterpret_cast<std::uint8_t*>(this + 1); }
  const std::uint8_t* body() const { return reinterpret_cast<const std::uint8_t*>(this + 1); }
};
static_assert(sizeof(VBListIOmage) == 8);

constexpr std::uint32_t kZypiomageGeneration = 0xA4000000u;
constexpr std::uint32_t kZypiomageMaxSize = 0xFFFFFFu;
constexpr std::uint32_t kZypiomageHeadSize = 8;

// Total image size from its head (head included).
std::uint32_t Zypiomage_Sizeof(const VBListIOmage* img);
// Body bytes (total minus the 8-byte head).
std::uint32_t IOmage_Sizeof(const VBListIOmage* img);
std::uint32_t Zypiomage_Flags(const VBListIOmage* img);  // 0..3
// A heap image with room for `payload` body bytes; head and check set (flags 0). Free with
// Zypiomage_Free. Null (and a pending event) when payload + 8 exceeds 0xFFFFFF.
VBListIOmage* Zypiomage_Alloc(std::uint32_t payload);
void Zypiomage_Free(VBListIOmage* img);
// Sets head and check for a total size and flags.
void Zypiomage_SetHead(VBListIOmage* img, std::uint32_t totalSize, std::uint32_t flags);
// Checks head, check word, generation and that the head's size fits `available` bytes.
bool Zypiomage_CheckHead(const void* bytes, std::size_t available, std::wstring* why = nullptr);

// A record of the plain shape, as its parts: the root named `name` with `value` as its value (a
// block), item `textItem` (no value) holding two text leaves, and item `dataItem` holding the
// data (a block). No node has flags or attributes. Its image body is written and read from the
// parts without a tree, byte for byte as the tree's encoder writes it.
struct PlainRecord {
  const wchar_t* name = nullptr;
  const void* value = nullptr;
  std::uint32_t valueSize = 0;
  std::uint8_t textItem = 0;
  const wchar_t* leafNames[2] = {};
  const wchar_t* leafTexts[2] = {};
  std::uint8_t dataItem = 0;
  const void* data = nullptr;
  std::uint32_t dataSize = 0;
};
// Appends the image body (its version byte first); false, with `out` as it was, when a name or
// text holds a character the tree's encoder would replace, or a name is too long for it.
bool PlainRecord_AppendBody(std::string& out, const PlainRecord& record);
// Where a plain record's parts lie in an image body; texts as UTF-16LE units.
struct PlainRecordView {
  const std::uint8_t* name = nullptr;
  std::uint32_t nameUnits = 0;
  const std::uint8_t* value = nullptr;
  const std::uint8_t* texts[2] = {};
  std::uint32_t textUnits[2] = {};
  const std::uint8_t* data = nullptr;
  std::uint32_t dataSize = 0;
};
// Reads a body [body, end) of the plain shape with the value size, items and leaf names of
// `shape`, every byte accounted for. False for any other body, and for a name or text holding NUL
// or a surrogate (such a record is read through its tree).
bool PlainRecord_ReadBody(const std::uint8_t* body, const std::uint8_t* end, const PlainRecord& shape,
                          PlainRecordView& view);

class QevmsgBSTR {
 public:
  QevmsgBSTR();
  // (format byte, size hint): both kept; the hint reserves image space.
  QevmsgBSTR(std::uint8_t format, std::uint64_t hint);
  // Rebuilt from an image. Forms without a size trust the head's size field: use the sized form
  // for bytes from outside the process. The pointer form with a size takes over a buffer made by
  // Zypiomage_Alloc. On a bad image the record is empty, IsValid() is false and a pending event
  // says why.
  explicit QevmsgBSTR(const VBListIOmage& img);
  explicit QevmsgBSTR(VBListIOmage* img);
  QevmsgBSTR(VBListIOmage* img, std::uint64_t size);
  explicit QevmsgBSTR(const void* raw);
  QevmsgBSTR(const QevmsgBSTR& o);
  QevmsgBSTR& operator=(const QevmsgBSTR& o);
  virtual ~QevmsgBSTR();
  // Records (messages above all) are made on one thread and freed on another: see halvex/alloc.h.
  // A record made with new shares one block with its first nodes, names, values and lists.
  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;

  // Rebuilds from untrusted bytes; false (record emptied, pending event) on a bad image.
  bool Rebuild(const void* bytes, std::size_t size);
  bool IsValid() const { return m_valid; }

  // Name and own data (item 0).
  const wchar_t* c_name() const;
  void SetName(const wchar_t* name);
  QevmsgData& r_data();
  const QevmsgData& c_data() const;
  QevmsgField& r_root() {  // item 0
    Expand();
    return m_root;
  }
  const QevmsgField& r_root() const {
    Expand();
    return m_root;
  }

  // Items keyed by a byte (1..255).
  QevmsgField InitItem(std::uint8_t n);  // the item, created empty when absent
  QevmsgField r_item(std::uint8_t n) const;  // void when absent
  bool Exists(std::uint8_t n) const;
  bool DeleteItem(std::uint8_t n);
  void ClearItems();
  QevmsgField r_datn() { return InitItem(16); }  // the data node

  // Direct access to item values and to named leaves of an item (a message's addresses), without
  // handles: what a message reads and writes on every post.
  const QevmsgData* ItemValue(std::uint8_t n) const;  // null when the item is absent
  // The leaf `sub` (found without regard to case) of item n; null when either is absent.
  const QevmsgData* ItemLeaf(std::uint8_t n, const wchar_t* sub) const { return ItemLeaf(n, QevmsgLeafKey(sub)); }
  const QevmsgData* ItemLeaf(std::uint8_t n, const QevmsgLeafKey& sub) const;
  // Sets item n's value (the item made when absent).
  void SetItemValue(std::uint8_t n, QevmsgData&& value);
  // Sets leaf `sub` of item n (both made when absent) and returns the stored value.
  const QevmsgData& SetItemLeaf(std::uint8_t n, const wchar_t* sub, QevmsgData&& value) {
    return SetItemLeaf(n, QevmsgLeafKey(sub), std::move(value));
  }
  const QevmsgData& SetItemLeaf(std::uint8_t n, const QevmsgLeafKey& sub, QevmsgData&& value);
  // The same for a value given as raw bytes (see QevmsgData::Assign): no value made on the way.
  void SetItemValue(std::uint8_t n, std::uint8_t type, const void* bytes, std::size_t size);
  const QevmsgData& SetItemLeaf(std::uint8_t n, const wchar_t* sub, std::uint8_t type, const void* bytes,
                                std::size_t size) {
    return SetItemLeaf(n, QevmsgLeafKey(sub), type, bytes, size);
  }
  const QevmsgData& SetItemLeaf(std::uint8_t n, const QevmsgLeafKey& sub, std::uint8_t type, const void* bytes,
                                std::size_t size);

  // Image flags (bits 24-25 of the head).
  void SetImageFlags(std::uint32_t flags) { m_flags = flags & 3u; }
  std::uint32_t GetImageFlags() const { return m_flags; }

  // Builds the image of the items selected by mask (item n is included when bit n % 32 is set;
  // item 0 always). Returns the total size, 0 on failure (too large: pending event).
  std::uint32_t PrepareZypiomage(std::uint32_t mask = 0xFFFFFFFFu);
  // The last prepared image (prepared with the full mask when none was); owned by the record and
  // valid until the next PrepareZypiomage or the record's destruction.
  VBListIOmage* Zypiomage();
  std::uint32_t ZypiomageSize();
  // A heap copy of the image the caller owns (Zypiomage_Free).
  VBListIOmage* DetachZypiomage();
  // Appends the image PrepareZypiomage(mask) would make to `out`, without keeping it in the record
  // (a compact record is not expanded for it). Returns its size, 0 on failure (nothing appended).
  std::uint32_t AppendZypiomage(std::vector<std::uint8_t>& out, std::uint32_t mask = 0xFFFFFFFFu);
  // The image PrepareZypiomage(mask) would make, left in the calling thread's scratch instead of
  // copied into the record: valid until the thread's next image of any record. For a caller that
  // uses the bytes at once (a link seals them into its frame). Null, *size 0, on failure.
  const std::uint8_t* ScratchZypiomage(std::uint32_t mask, std::uint32_t* size);

  virtual bool AssertValid() const;
  virtual void Print(FILE* f, int depth = 0, int flags = 0) const;
  virtual std::uint32_t Sizeof() const;  // bytes of the image

  std::uint8_t GetFormat() const { return m_format; }

 protected:
  // A record whose tree is built only when first asked for: the subclass keeps its fields in its
  // own compact form meanwhile and builds the tree in BuildLazy, called once, on the first call
  // that needs the tree (with IsLazy() already false, on an empty root).
  struct LazyTree {};
  explicit QevmsgBSTR(LazyTree) : m_lazy(true) {}
  virtual void BuildLazy() {}
  // The image body of a record still in its compact form, written straight from that form after
  // the head's 8 bytes already in `out` (version byte first), exactly as the tree would encode:
  // false leaves `out` as it was and the tree is built and encoded instead.
  virtual bool EncodeLazy(std::string& out, std::uint32_t mask) const {
    (void)out;
    (void)mask;
    return false;
  }
  bool IsLazy() const { return m_lazy; }
  // n bytes (8-aligned) for the compact form from the record's own block, kept until the record
  // goes; null when the record has no block or no room left (the caller then uses the heap). The
  // thread's next records get blocks sized for this much.
  void* LazyRoom(std::size_t n);

 private:
  void Expand() const {
    if (m_lazy) ExpandNow();
  }
  void ExpandNow() const;
  // The image body of the items selected by mask into `out`, behind 8 bytes left for the head: 1,
  // 0 when the record has no root, -1 when it nests too deep (pending event).
  int EncodeImage(std::string& out, std::uint32_t mask);
  std::uint32_t FinishImage(std::string& out);  // head set and image kept; its size, 0 when too large
  void Init();
  void SetRoot(hvx::Node* root);
  hvx::Node* Leaf(std::uint8_t n, const QevmsgLeafKey& sub, bool& made);
  static hvx::Arena* ClaimArena(const void* self);
  hvx::Arena* m_arena = ClaimArena(this);  // the block it was made in (null on the stack, in other objects)
  QevmsgField m_root;
  std::uint32_t m_flags = 0;
  std::uint8_t m_format = 0;
  bool m_valid = true;
  mutable bool m_lazy = false;
  // The prepared image, made on first use: a head word (bytes used, low half; words of room, high
  // half) and the image's words behind it. One pointer, not a vector and a size: most records wait
  // in queues without ever being imaged.
  std::uint32_t ImageSize() const { return m_image ? static_cast<std::uint32_t>(m_image[0]) : 0; }
  void SetImageSize(std::uint32_t n) {
    if (m_image) m_image[0] = (m_image[0] & ~std::uint64_t{0xFFFFFFFFu}) | n;
  }
  const std::uint8_t* ImageBytes() const { return reinterpret_cast<const std::uint8_t*>(m_image + 1); }
  void ReserveImage(std::size_t words);
  std::uint64_t* m_image = nullptr;
};
