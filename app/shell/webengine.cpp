// Loads the browser module beside the program (or where the program's library path finds it).
#include "app/shell/webengine.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/text.h"

namespace webengine {

namespace {

[[maybe_unused]] void* OpenModule(std::wstring& error) {
  // The program's own library path first (the build and install folders), then beside the program.
  if (void* lib = dlopen(kModuleName, RTLD_NOW | RTLD_LOCAL)) return lib;
  const char* first = dlerror();
  std::string reason = first ? first : "";
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::string beside = (self.parent_path() / kModuleName).string();
    if (void* lib = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) return lib;
    if (const char* e = dlerror()) reason = e;
  }
  error = plat::from_utf8(reason.empty() ? std::string("cannot load ") + kModuleName : reason);
  return nullptr;
}

}  // namespace

#ifdef VANTELO_WEB_LINKED
extern "C" const Api* vantelo_web_api();
#endif

const Api* Load(std::wstring& error) {
#ifdef VANTELO_WEB_LINKED
  (void)error;
  return vantelo_web_api();
#else
  static const Api* api = nullptr;
  if (api) return api;
  void* lib = OpenModule(error);
  if (!lib) return nullptr;
  using Entry = const Api* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(lib, kEntryName));
  const Api* got = entry ? entry() : nullptr;
  if (!got || got->version != kApiVersion || !got->available || !got->create) {
    error = plat::from_utf8(std::string(kModuleName) + " is not the program's own browser module");
    dlclose(lib);
    return nullptr;
  }
  api = got;  // kept loaded: its browsers live on in the tabs
  return api;
#endif
}

}  // namespace webengine
