// Protection of private-key images at rest: AES-256-GCM under a per-user master key kept in the
// user's data folder (internal to the peer library and its tests).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zypcng::store {

enum class KeyKind { Identity, Agreement };

// Seals a 96-byte image for the given scope (1 machine, 2 user), creating the master key on
// first use. False when the master key cannot be made or read.
bool ProtectImage(KeyKind kind, int scope, const std::uint8_t* image, std::vector<std::uint8_t>& blob);
// Opens a sealed image; false when the master key is missing or foreign, or the blob was
// tampered with or sealed under another master key, kind or scope.
bool UnprotectImage(KeyKind kind, int scope, const std::uint8_t* blob, std::size_t size,
                    std::vector<std::uint8_t>& image);

// Where the master key lives: the user's data folder unless a folder was set (tests use this to
// stand in for another account). An empty or null folder restores the default.
void SetMasterKeyFolder(const char* folder);

}  // namespace zypcng::store
