// Writes the seed inputs of store_fuzz with the store's own writers: an identity and an agreement
// container, both public-key text files, an allow-list with and without agreement points and a
// revocation list with and without a reason.
// Usage: store_fuzz_seeds <folder>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "peer/security/store/keystore.h"
#include "peer/security/zypcng.h"
#include "platform/testing/fuzzseeds.h"

namespace fs = std::filesystem;

namespace {

bool WriteSeeds(const fs::path& dir) {
  auto at = [&](const char* name) {
    const std::string p = (dir / name).string();
    fs::remove(p);
    return p;
  };
  zypcng::EcdsaP256 id, other;
  zypcng::EcdhP256 agr;
  bool ok = id.Generate() && other.Generate() && agr.Generate();
  std::uint8_t idPoint[64], otherPoint[64], agrPoint[64];
  ok = ok && id.ExportPublic(idPoint) && other.ExportPublic(otherPoint) && agr.ExportPublic(agrPoint);
  using zypcng::IdOk;
  // the target looks up "Auth.Client" in a list
  ok = ok && zypcng::SaveIdentity(at("identity").c_str(), id, zypcng::IdProtectNone, true) == IdOk &&
       zypcng::SaveAgreement(at("agreement").c_str(), agr, zypcng::IdProtectNone, true) == IdOk &&
       zypcng::SavePublicKey(at("identity.pub").c_str(), id) == IdOk &&
       zypcng::SaveAgreementPublicKey(at("agreement.pub").c_str(), agr) == IdOk;
  const std::string allow = at("allow-list");
  ok = ok && zypcng::AppendAllowList(allow.c_str(), "Auth.Server", otherPoint, nullptr) == IdOk &&
       zypcng::AppendAllowList(allow.c_str(), "Auth.Client", idPoint, agrPoint) == IdOk &&
       zypcng::AppendAllowList(at("allow-one").c_str(), "Auth.Client", idPoint, nullptr) == IdOk;
  const std::string revoked = at("revocation-list");
  ok = ok && zypcng::AppendRevocationList(revoked.c_str(), idPoint, 1700000000, "key lost") == IdOk &&
       zypcng::AppendRevocationList(revoked.c_str(), otherPoint, 1700000500, nullptr) == IdOk;
  return ok;
}

}  // namespace

int main(int argc, char** argv) { return fuzzseeds::Main(argc, argv, WriteSeeds); }
