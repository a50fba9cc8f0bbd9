// Labels and small helpers shared by the token, revocation and sealing code (internal).
#pragma once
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

}  // namespace zypauth::detail
