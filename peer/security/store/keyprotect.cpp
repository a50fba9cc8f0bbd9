// Key images at rest are sealed with AES-256-GCM under a 32-byte master key that belongs to the
// account: a key file copied to another account or machine cannot be opened there.
#include "peer/security/store/keyprotect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "peer/security/store/filestore.h"
#include "peer/security/zypcng.h"
#include "platform/paths.h"

namespace zypcng::store {
namespace {

constexpr char kMasterName[] = "quorvan-master.key";
constexpr std::uint8_t kMasterMagic[8] = {'Z', 'y', 'p', 'M', 'K', 'E', 'Y', 0x1A};
constexpr std::size_t kMasterFileSize = sizeof kMasterMagic + 32;

// Labels bound into every sealed image (associated data), one per key kind.
constexpr char kIdentityLabel[] = "Zyp identity-key guard";    // 22 bytes
constexpr char kAgreementLabel[] = "Zyp agreement-key guard";  // 23 bytes
static_assert(sizeof kIdentityLabel - 1 == 22 && sizeof kAgreementLabel - 1 == 23);
constexpr char kIdentityDescription[] = "Quorvan identity";
constexpr char kAgreementDescription[] = "Quorvan agreement";

std::mutex g_folderLock;
std::string g_folder;  // empty: the user's data folder

std::filesystem::path MasterFolder() {
  {
    std::lock_guard<std::mutex> lock(g_folderLock);
    if (!g_folder.empty()) return g_folder;
  }
  return plat::user_data_dir();
}

// Reads the master key; refuses a file that is not a plain owner-only file of this account.
bool ReadMaster(const std::filesystem::path& file, std::uint8_t* key) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::uint8_t buffer[kMasterFileSize];
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) == 0 && std::uint64_t(st.st_size) == kMasterFileSize;
  std::size_t got = 0;
  while (ok && got < sizeof buffer) {
    ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else got += std::size_t(n);
  }
  ::close(fd);
  ok = ok && std::memcmp(buffer, kMasterMagic, sizeof kMasterMagic) == 0;
  if (ok) std::memcpy(key, buffer + sizeof kMasterMagic, 32);
  SecureWipe(buffer, sizeof buffer);
  return ok;
}

// Creates the master key unless another process got there first; either way reads the winner.
bool CreateMaster(const std::filesystem::path& folder, const std::filesystem::path& file, std::uint8_t* key) {
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  std::uint8_t buffer[kMasterFileSize];
  std::memcpy(buffer, kMasterMagic, sizeof kMasterMagic);
  if (!RandomBytes(buffer + sizeof kMasterMagic, 32)) return false;
  std::string temp = file.string() + "." + std::to_string(unsigned(::getpid())) + ".tmp";
  store::RemoveKeyTemp(temp);  // a leftover of an earlier run of this process id: it may hold a key
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  if (ok) {
    ok = ::fchmod(fd, 0600) == 0 && ::write(fd, buffer, sizeof buffer) == ssize_t(sizeof buffer) &&
         ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
  }
  SecureWipe(buffer, sizeof buffer);
  // A link never replaces: of two creators one wins and the other adopts its key.
  bool linked = false;
  if (ok) {
    linked = ::link(temp.c_str(), file.c_str()) == 0;
    if (!linked && errno != EEXIST) ok = false;
  }
  // Linked, the temporary is a second name of the master key; otherwise nothing else holds it.
  if (linked) ::unlink(temp.c_str());
  else if (fd >= 0) store::RemoveKeyTemp(temp);
  if (!ok) return false;
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ReadMaster(file, key);
}

bool MasterKey(bool create, std::uint8_t* key) {
  try {
    std::filesystem::path folder = MasterFolder();
    if (folder.empty()) return false;
    std::filesystem::path file = folder / kMasterName;
    store::RemoveStaleKeyTemps(file.c_str());
    if (ReadMaster(file, key)) return true;
    std::error_code ec;
    if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found)
      // Another process may have linked its complete key in since the read: read once more. A damaged or
      // foreign master key is never replaced: keys sealed under it stay recoverable.
      return ReadMaster(file, key);
    return create && CreateMaster(folder, file, key);
  } catch (...) {
    return false;
  }
}

std::vector<std::uint8_t> Aad(KeyKind kind, int scope) {
  const char* label = kind == KeyKind::Identity ? kIdentityLabel : kAgreementLabel;
  const char* description = kind == KeyKind::Identity ? kIdentityDescription : kAgreementDescription;
  std::vector<std::uint8_t> aad(label, label + std::strlen(label));
  aad.push_back(std::uint8_t(scope));
  aad.insert(aad.end(), description, description + std::strlen(description));
  return aad;
}

}  // namespace

void SetMasterKeyFolder(const char* folder) {
  std::lock_guard<std::mutex> lock(g_folderLock);
  g_folder = folder ? folder : "";
}

bool ProtectImage(KeyKind kind, int scope, const std::uint8_t* image, std::vector<std::uint8_t>& blob) {
  try {
    blob.clear();
    std::uint8_t key[32];
    if (!MasterKey(true, key)) return false;
    AesGcm gcm;
    bool ok = gcm.SetKey(key, sizeof key);
    SecureWipe(key, sizeof key);
    if (!ok) return false;
    std::vector<std::uint8_t> aad = Aad(kind, scope);
    blob.resize(kPrivateImageSize + kGcmOverhead);
    std::size_t length = 0;
    if (!gcm.Encrypt(image, kPrivateImageSize, aad.data(), std::uint32_t(aad.size()), blob.data(), blob.size(),
                     &length)) {
      blob.clear();
      return false;
    }
    blob.resize(length);
    return true;
  } catch (...) {
    blob.clear();
    return false;
  }
}

bool UnprotectImage(KeyKind kind, int scope, const std::uint8_t* blob, std::size_t size,
                    std::vector<std::uint8_t>& image) {
  try {
    SecureWipe(image.data(), image.size());
    image.clear();
    if (blob == nullptr || size < kGcmOverhead) return false;
    std::uint8_t key[32];
    if (!MasterKey(false, key)) return false;
    AesGcm gcm;
    bool ok = gcm.SetKey(key, sizeof key);
    SecureWipe(key, sizeof key);
    if (!ok) return false;
    std::vector<std::uint8_t> aad = Aad(kind, scope);
    image.resize(size - kGcmOverhead + 1);  // +1 keeps the buffer non-empty for an empty text
    std::size_t length = 0;
    if (!gcm.Decrypt(blob, size, aad.data(), std::uint32_t(aad.size()), image.data(), image.size(), &length)) {
      SecureWipe(image.data(), image.size());
      image.clear();
      return false;
    }
    image.resize(length);
    return true;
  } catch (...) {
    SecureWipe(image.data(), image.size());
    image.clear();
    return false;
  }
}

}  // namespace zypcng::store
