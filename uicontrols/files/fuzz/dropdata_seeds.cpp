// Writes the seed inputs of zypmsgmfc_dropdata_fuzz: file-list blocks made by the block's own
// writer (wide and 8-bit names, one name and several, names the wildcard takes and leaves) and
// uri lists as a desktop's file manager hands them over (CRLF and bare LF lines, comments, the
// local host forms, escapes, a query and other schemes).
// Usage: zypmsgmfc_dropdata_fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/testing/fuzzseeds.h"
#include "uicontrols/files/dragdrop.h"

namespace fs = std::filesystem;

namespace {

bool WriteSeeds(const fs::path& dir) {
  bool ok = true;
  auto write = [&](const std::string& name, const void* bytes, std::size_t size) {
    ok &= plat::atomic_write(dir / name, bytes, size);
  };
  const std::vector<std::wstring> scripts = {L"/home/u/scripts/scan.pys", L"/home/u/scripts/a b.pas",
                                             L"/home/u/notes.txt", L"/home/u/\u00e9t\u00e9/model.pys"};
  const struct {
    const char* name;
    std::vector<std::wstring> files;
    bool wide;
  } blocks[] = {
      {"block-wide-one", {L"/home/u/scan.pys"}, true},
      {"block-wide-several", scripts, true},
      {"block-narrow", scripts, false},
      {"block-empty", {}, true},
  };
  for (const auto& b : blocks) {
    const std::vector<std::uint8_t> block = FileDropBlock_Make(b.files, b.wide);
    write(b.name, block.data(), block.size());
  }
  const char* uris[][2] = {
      {"uris-one", "file:///home/u/scripts/scan.pys\r\n"},
      {"uris-several",
       "# dragged from the file manager\r\nfile:///home/u/a%20b.pys\r\nfile://localhost/home/u/c.pas\r\n"
       "file:/home/u/d.pys\nfile:///home/u/%C3%A9t%C3%A9/e.pys?x=1#top\r\n\r\n"},
      {"uris-other-schemes", "https://example.invalid/a.pys\r\nfile://otherhost/home/u/a.pys\r\nfile:///\r\n"},
  };
  for (const auto& u : uris) write(u[0], u[1], std::char_traits<char>::length(u[1]));
  return ok;
}

}  // namespace

int main(int argc, char** argv) { return fuzzseeds::Main(argc, argv, WriteSeeds); }
