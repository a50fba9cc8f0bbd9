// Node form shared by images and store files (little-endian):
//   [store form: u64 position]
//   u8 flags: 1 stack follows, 2 list node, 4 access+permissions follow, 8 page bits+time stamp
//             follow, 16 descendants are in a separate section (store form only)
//   u16 name length in UTF-16 units, name (UTF-16LE)
//   u8 type, u32 value bytes, value (text types: UTF-16LE without terminator)
//   [4: u32 access, u32 permissions] [8: u32 page bits, f64 time stamp]
//   u32 attribute count, u32 descendant count (with 16: the count kept in the section)
//   [1: stack node] attributes, descendants (none with 16)
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "halvex/src/node.h"

static_assert(std::endian::native == std::endian::little, "stored forms are written as the host's bytes");

namespace hvx {

enum RecordFlags : std::uint8_t {
  kRecStack = 1,
  kRecList = 2,
  kRecAccess = 4,
  kRecPage = 8,
  kRecSectioned = 16,
};

struct EncodeOptions {
  bool store = false;
  // Store form: a node whose descendants go to their own section (decided by the caller).
  bool (*sectioned)(const Node* n, void* user) = nullptr;
  void* user = nullptr;
  std::uint64_t minPos = ~0ull, maxPos = 0;  // positions written
  std::uint32_t count = 0;                   // records written
  // Where the node given lies in its tree (EncodeNode: the node; EncodeChildren: their parent),
  // so that nothing goes out nested deeper than a reader takes.
  int depth = 0;
  int maxDepth = kMaxDepth;
};

// Both walk without recursion. False (out holds a part) when a node lies deeper than maxDepth,
// which only a tree broken some other way can hold: inserts refuse to nest that deep.
bool EncodeNode(std::string& out, const Node* n, EncodeOptions& opt);
// Encodes only a node's descendants (a section's content).
bool EncodeChildren(std::string& out, const Node* n, EncodeOptions& opt);

struct Reader {
  const std::uint8_t* p;
  const std::uint8_t* end;
  std::wstring error;
  bool Need(std::size_t n) {
    if (static_cast<std::size_t>(end - p) < n) {
      if (error.empty()) error = L"truncated";
      return false;
    }
    return true;
  }
  template <typename T>
  bool Get(T& v) {
    if (!Need(sizeof(T))) return false;
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return true;
  }
  std::size_t Left() const { return static_cast<std::size_t>(end - p); }
};

struct DecodeOptions {
  bool store = false;
  StoreCtx* ctx = nullptr;
  Arena* arena = nullptr;  // a record's, for the first nodes
  // Where the node decoded lies in its tree (DecodeNode: the node; DecodeChildren: their parent);
  // a record nesting deeper than maxDepth is refused.
  int depth = 0;
  int maxDepth = kMaxDepth;
  // Store form: called for every sectioned node (its direct descendant count given).
  bool (*onSectioned)(Node* n, std::uint32_t count, void* user) = nullptr;
  void* user = nullptr;
};

// Decodes one node and everything below it, without recursion; null with r.error set on bad
// bytes (nothing leaks, nothing is registered).
Node* DecodeNode(Reader& r, DecodeOptions& opt);
// Decodes `count` nodes as descendants of parent.
bool DecodeChildren(Reader& r, Node* parent, std::uint32_t count, DecodeOptions& opt);

}  // namespace hvx
