// Hostile bytes as every file the store reads: key containers, public-key files and both lists.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "peer/security/store/keystore.h"
#include "peer/security/zypcng.h"

namespace {

const std::string& FuzzFile() {
  // A static local, so the folder is made once per process and every input reuses the same file.
  static const std::string path = [] {
    // mkdtemp writes the chosen name into this array, so it can't be a string literal.
    char pattern[] = "/tmp/store-fuzz-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    return std::string(dir ? dir : ".") + "/input";
  }();
  return path;
}

// Both callbacks take user as a pointer to int, so callers must pass one.
void Count(void* user, const char*, const std::uint8_t*, const std::uint8_t*) { ++*static_cast<int*>(user); }
void CountRevoked(void* user, const std::uint8_t*, std::int64_t) { ++*static_cast<int*>(user); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = FuzzFile();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  // Closing flushes the bytes; the loaders below open the file by path and would otherwise miss
  // them.
  std::fclose(f);

  zypcng::EcdsaP256 id;
  zypcng::EcdhP256 agr;
  zypcng::LoadIdentity(path.c_str(), id);
  zypcng::LoadAgreement(path.c_str(), agr);
  zypcng::LoadPublicKey(path.c_str(), id);
  int n = 0;
  zypcng::LoadAllowList(path.c_str(), Count, &n);
  zypcng::LoadRevocationList(path.c_str(), CountRevoked, &n);
  std::uint8_t point[64];
  zypcng::FindAllowed(path.c_str(), "Auth.Client", point, nullptr, nullptr);

  char16_t text[64];
  // Takes the raw input directly; inputs longer than the 64-unit buffer exercise its limit.
  zypcng::Utf8ToUtf16(data, size, text, 64);
  return 0;
}
