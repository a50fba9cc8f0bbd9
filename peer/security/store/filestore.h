// File helpers shared by the key and list store (internal to the peer library and its tests).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "peer/security/store/keystore.h"

namespace zypcng::store {

// 1 for a null, empty or not strictly UTF-8 path, else 0.
IdResult CheckPath(const char* path);

// Reads a whole regular file of at most limit bytes: 3 when missing, 5 when too large, 2 on any
// other failure (the buffer is then wiped and emptied).
IdResult ReadWholeFile(const char* path, std::size_t limit, std::vector<std::uint8_t>& out);

// Replaces a key container: written to "<path>.<pid>.tmp" (created new, owner-only 0600, never
// through a symbolic link), flushed, then moved onto the path -- refusing an existing file with 4
// when failIfExists. On failure no temporary file is left and the old file is untouched.
IdResult ReplaceKeyFile(const char* path, const void* data, std::size_t size, bool failIfExists);

// Removes the temporary files "<path>.<pid>.tmp" of key writes whose writing process is gone (a
// write killed half way), overwriting each with zeros first: one may hold a whole private-key image.
// A temporary file of a process still running, or of this one, is left alone. Returns how many went.
int RemoveStaleKeyTemps(const char* path);
// Overwrites one temporary key file with zeros (a regular file of this account only; a link is not
// followed) and removes the name.
void RemoveKeyTemp(const std::string& file);

// Replaces a publishable text file (public key, lists) whole.
IdResult ReplaceTextFile(const char* path, const void* data, std::size_t size);

// Exclusive advisory lock of "<path>.lock", held across read, add and replace of a list file.
class ListLock {
 public:
  explicit ListLock(const char* path);
  ~ListLock();
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  bool locked() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// Splits one line into at most four tokens: whitespace separates, "#" ends the tokens.
struct Tokens {
  std::string_view token[4];
  int count = 0;
};
Tokens Tokenize(std::string_view line);

// Calls fn(line) for every line (split at line feeds); 5 for a line over 4096 bytes or one
// holding a zero byte, else what fn returns when it is not 0, else 0.
template <typename Fn>
IdResult ForEachLine(const std::vector<std::uint8_t>& text, Fn&& fn) {
  std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(start, end - start);
    if (line.size() > kLineLimit || line.find('\0') != std::string_view::npos) return IdMalformed;
    IdResult r = fn(line);
    if (r != IdOk) return r;
    start = end + 1;
  }
  return IdOk;
}

// A private temporary folder (mkdtemp: mode 0700, unguessable name) for self-test fixtures, so no
// other account can plant or read them; removed with its contents on destruction. Falls back to
// the current folder when the temporary folder cannot be determined.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  bool ok() const { return !m_path.empty(); }
  std::string File(const char* name) const;

 private:
  std::string m_path;
};

// Exactly 128 hex digits (either case) into 64 bytes.
bool DecodePointHex(std::string_view token, std::uint8_t* out);
std::string EncodeHexLower(const std::uint8_t* data, std::size_t size);

}  // namespace zypcng::store
