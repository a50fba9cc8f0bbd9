// Labels and small helpers shared by the token, revocation and sealing code (internal).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zypauth::detail {

// Fixed labels mixed into signed, hashed or derived data; one per purpose, never changed.
inline constexpr char kLoginLabel[] = "ZypAuthLogin";      // 12
inline constexpr char kAckLabel[] = "ZypAuthAck";          // 10
inline constexpr char kKeyXLabel[] = "ZypKeyXCB";          // 9
inline constexpr char kRelayLabel[] = "ZypRelayAttn";      // 12
inline constexpr char kRelayLeafLabel[] = "ZypRelayLeaf";  // 12
inline constexpr char kRelayRootLabel[] = "ZypRelayRoot";  // 12
inline constexpr char kRelayPadLabel[] = "ZypRelayPad";    // 11
inline constexpr char kRevLabel[] = "ZypRevocList01";      // 14
inline constexpr char kSealSigLabel[] = "ZypSealSignatur";   // 15
inline constexpr char kSealAdLabel[] = "ZypSealBodyAsoc";    // 15
inline constexpr char kSealTagLabel[] = "ZypSealSlotTags";   // 15
inline constexpr char kSealWrapLabel[] = "ZypSealKeyWraps";  // 15
inline constexpr char kSealWrapAdLabel[] = "ZypSealWrapAsoc";  // 15
inline constexpr char kSealContentLabel[] = "ZypSealContents";  // 15

static_assert(sizeof(kLoginLabel) - 1 == 12);
static_assert(sizeof(kAckLabel) - 1 == 10);
static_assert(sizeof(kKeyXLabel) - 1 == 9);
static_assert(sizeof(kRevLabel) - 1 == 14);
static_assert(sizeof(kRelayLabel) - 1 == 12);
static_assert(sizeof(kRelayLeafLabel) - 1 == 12 && sizeof(kRelayRootLabel) - 1 == 12 &&
              sizeof(kRelayPadLabel) - 1 == 11);
static_assert(sizeof(kSealSigLabel) - 1 == 15 && sizeof(kSealAdLabel) - 1 == 15 && sizeof(kSealTagLabel) - 1 == 15 &&
              sizeof(kSealWrapLabel) - 1 == 15 && sizeof(kSealWrapAdLabel) - 1 == 15 &&
              sizeof(kSealContentLabel) - 1 == 15);

// UTF-8 of a wide text; false for null or an unconvertible text (an empty text gives "").
bool ToUtf8(const wchar_t* text, std::string& out);
bool Field(std::vector<std::uint8_t>& out, const void* data, std::size_t length);
bool Field(std::vector<std::uint8_t>& out, const std::string& text);
template <std::size_t N>
bool Label(std::vector<std::uint8_t>& out, const char (&label)[N]) {
  return Field(out, label, N - 1);
}
void LowS(const std::uint8_t* s, std::uint8_t* out);

// Batched relay attestations: one signature over the root of a hash tree whose leaves are the
// messages of a send batch; each message carries the signature, its place and the hashes that lead
// from its leaf to the root. Leaves, inner nodes and padding hash different first bytes, so none
// can stand for another. The tree is padded to a power of two; a place at or past the signed count
// is never accepted, so padding never stands for a message.
using Hash32 = std::array<std::uint8_t, 32>;
// Levels above the leaves for a batch of `count` messages (0 for one).
unsigned RelayTreeDepth(std::size_t count);
// Hash of a leaf: its signed fields and its place in the batch.
bool RelayLeafHash(const std::vector<std::uint8_t>& leafMessage, std::uint8_t index, Hash32& out);
// Root of the batch's tree and, when `paths` is given, each leaf's path from the leaf up (depth
// hashes per leaf, leaf after leaf).
bool RelayTreeBuild(const std::vector<Hash32>& leaves, Hash32& root, std::vector<Hash32>* paths);
bool RelayRootFromPath(const Hash32& leaf, std::size_t index, unsigned depth, const std::uint8_t* path, Hash32& root);
// What the origin signs for a batch.
bool RelayRootMessage(std::vector<std::uint8_t>& m, const std::uint8_t* origin, std::size_t originLength,
                      const std::uint8_t* time8, std::uint8_t count, const Hash32& root);

}  // namespace zypauth::detail
