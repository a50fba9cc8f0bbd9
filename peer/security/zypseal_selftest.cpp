// Sealed-body self-test: fresh keys every run; prints nothing.
#include <cstring>
#include <vector>

#include "peer/security/zypseal.h"

namespace zypseal {

// Runs one sender and one reader through the whole life of a sealed body and returns false at the
// first wrong outcome. It first proves the key operations that sealing rests on: export, import
// and agreement. One sealed image then serves the checks that follow: it must open for its reader
// and be refused for a wrong key, name, byte or length. Because that image is reused, each step
// has to leave it intact.
bool SealSelfTest() {
  try {
    zypcng::EcdsaP256 sender, stranger;
    zypcng::EcdhP256 recipient, outsider;
    std::uint8_t senderPt[64], strangerPt[64], recipientPt[64], outsiderPt[64];
    if (!sender.Generate() || !stranger.Generate() || !recipient.Generate() || !outsider.Generate()) return false;
    if (!sender.ExportPublic(senderPt) || !stranger.ExportPublic(strangerPt) || !recipient.ExportPublic(recipientPt) ||
        !outsider.ExportPublic(outsiderPt))
      return false;
    std::uint8_t image[96];
    if (!recipient.ExportPrivate(image)) return false;
    zypcng::EcdhP256 reloaded;
    std::uint8_t reloadedPt[64];
    bool ok = reloaded.ImportPrivate(image) && reloaded.ExportPublic(reloadedPt) &&
              std::memcmp(reloadedPt, recipientPt, 64) == 0;
    if (!ok) {
      zypcng::SecureWipe(image, sizeof image);
      return false;
    }

    // Both directions of an agreement give the same secret.
    zypcng::EcdhP256 fresh;
    std::uint8_t freshPt[64], s1[32], s2[32];
    // Using the re-imported key on one side shows that its private half survived the round trip,
    // not just its public point.
    ok = fresh.Generate() && fresh.ExportPublic(freshPt) && fresh.DeriveRawSecret(reloadedPt, s1) &&
         reloaded.DeriveRawSecret(freshPt, s2) && std::memcmp(s1, s2, 32) == 0;
    // Wiped before the result is tested, so success and failure both clear the secrets.
    zypcng::SecureWipe(s1, 32);
    zypcng::SecureWipe(s2, 32);
    if (!ok) {
      zypcng::SecureWipe(image, sizeof image);
      return false;
    }

    // A damaged private image does not import.
    for (int i = 0; i < 16; ++i) image[i] = std::uint8_t(~image[i]);
    zypcng::EcdhP256 damaged;
    ok = !damaged.ImportPrivate(image);
    zypcng::SecureWipe(image, sizeof image);
    if (!ok) return false;

    static const char kPayload[19] = "sealed self-test!!";  // 18 characters and the terminator
    const wchar_t* from = L"VNet1:Root";
    const wchar_t* to = L"VNet1:Root.B.C";
    std::vector<std::uint8_t> sealed(512), again(512), plain(64);
    std::uint64_t len = 0, len2 = 0, got = 0;
    std::int64_t when = 0;
    // One reader and 19 bytes: 166 + 68 + 19 = 253.
    if (Seal(sender, recipientPt, from, to, kPayload, 19, sealed.data(), sealed.size(), &len) != SealOk || len != 253)
      return false;
    sealed.resize(len);
    for (std::size_t i = 0; i + 19 <= sealed.size(); ++i)
      if (std::memcmp(sealed.data() + i, kPayload, 19) == 0) return false;

    if (Open(recipient, senderPt, from, to, sealed.data(), len, plain.data(), plain.size(), &got, &when) != SealOk ||
        got != 19 || std::memcmp(plain.data(), kPayload, 19) != 0 || when == 0)
      return false;

    // The same input must give the same length but different bytes, since each seal uses fresh
    // keys.
    if (Seal(sender, recipientPt, from, to, kPayload, 19, again.data(), again.size(), &len2) != SealOk ||
        len2 != len || std::memcmp(again.data(), sealed.data(), len) == 0)
      return false;

    // The signature is valid here, so the refusal must come from finding no slot for this reader.
    if (Open(outsider, senderPt, from, to, sealed.data(), len, plain.data(), plain.size(), &got, &when) != SealNoSlot)
      return false;
    if (Open(recipient, strangerPt, from, to, sealed.data(), len, plain.data(), plain.size(), &got, &when) !=
        SealBadSignature)
      return false;
    // Swapped names fail as a bad signature: the signature binds both names and their direction.
    if (Open(recipient, senderPt, to, from, sealed.data(), len, plain.data(), plain.size(), &got, &when) !=
        SealBadSignature)
      return false;
    if (Open(recipient, senderPt, from, L"VNet1:Root.B.OTHER", sealed.data(), len, plain.data(), plain.size(), &got,
             &when) != SealBadSignature)
      return false;

    for (std::size_t offset : {0, 9, 74, 82, 142, 154, 188, 252}) {
      sealed[offset] ^= 0x01;
      SealResult r = Open(recipient, senderPt, from, to, sealed.data(), len, plain.data(), plain.size(), &got, &when);
      // Undone before the result is tested, so the next offset and the length check start from the
      // intact image.
      sealed[offset] ^= 0x01;
      if (r == SealOk) return false;
    }
    // Even an empty body for one reader takes 166 + 68 = 234 bytes, so 233 is one too few.
    if (Open(recipient, senderPt, from, to, sealed.data(), 233, plain.data(), plain.size(), &got, &when) !=
        SealNotSealed)
      return false;

    zypcng::EcdsaP256 publicOnly;
    if (!publicOnly.ImportPublic(senderPt)) return false;
    if (Seal(publicOnly, recipientPt, from, to, kPayload, 19, again.data(), again.size(), &len2) != SealNoIdentity)
      return false;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace zypseal
