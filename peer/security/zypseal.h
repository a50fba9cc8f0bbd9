// Sealed bodies: a body encrypted once under a fresh content key, the key wrapped for each of one to
// eight readers under a key agreed with a fresh ephemeral key, and the whole image signed by the
// sender's identity. Stateless and re-entrant; nothing throws.
#pragma once
#include <cstdint>

#include "peer/security/zypcng.h"

namespace zypseal {

enum SealResult : std::int32_t {
  SealOk = 0,
  SealBadArgs = 1,
  SealNoIdentity = 2,
  SealNoAgreement = 3,
  SealNotSealed = 4,
  SealBadSignature = 5,
  SealBadTag = 6,
  SealRevoked = 7,
  SealInternal = 8,
  SealReplay = 9,
  SealBadLayout = 10,
  SealStale = 11,
  SealBadReaders = 12,
  SealNoSlot = 13,
};
const char* SealResultText(std::int32_t result);

inline constexpr std::uint32_t kMaxReaders = 8;
inline constexpr std::uint64_t kSlotSize = 68;
inline constexpr std::uint64_t SealedSize(std::uint64_t readers, std::uint64_t bodyLength) {
  return 166 + kSlotSize * readers + bodyLength;
}

// Seals body to k reader agreement points (k x 64 bytes, all distinct). sealTime 0 means now.
SealResult SealTo(const zypcng::EcdsaP256& sender, const std::uint8_t* readerPoints, std::uint32_t k,
                  const wchar_t* from, const wchar_t* to, const void* body, std::uint64_t length, std::uint8_t* out,
                  std::uint64_t capacity, std::uint64_t* outLength, std::int64_t sealTime = 0);
SealResult Seal(const zypcng::EcdsaP256& sender, const std::uint8_t* readerPoint, const wchar_t* from,
                const wchar_t* to, const void* body, std::uint64_t length, std::uint8_t* out, std::uint64_t capacity,
                std::uint64_t* outLength, std::int64_t sealTime = 0);
// Checks the sender's signature first, then opens the slot that belongs to own.
SealResult Open(const zypcng::EcdhP256& own, const std::uint8_t* senderPoint, const wchar_t* from, const wchar_t* to,
                const std::uint8_t* sealed, std::uint64_t length, std::uint8_t* out, std::uint64_t capacity,
                std::uint64_t* outLength, std::int64_t* sealTime);

bool LooksSealed(const void* buffer, std::uint64_t length);
std::uint32_t SealReaderCount(const void* buffer, std::uint64_t length);
bool SealSlotTag(const std::uint8_t* ephemeral64, const std::uint8_t* readerPoint64, std::uint8_t* out8);

bool SealSelfTest();

}  // namespace zypseal
