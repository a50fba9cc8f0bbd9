// Writes the seed inputs of peer_msg_fuzz: message images made by the message's own writers, one
// of each shape the reader takes apart (compact and tree forms, scope and connection map, sealed,
// relay attestation, an attached event, wrapped levels, an exception reply).
// Usage: peer_msg_fuzz_seeds <folder>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "halvex/event.h"
#include "peer/core/zypeermsg.h"

namespace fs = std::filesystem;

namespace {

bool Write(const fs::path& dir, const char* name, ZypeerMsg& m) {
  const std::uint32_t n = m.PrepareZypiomage();
  if (n == 0) return false;
  FILE* f = std::fopen((dir / name).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(m.Zypiomage(), 1, n, f) == n;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  const std::string small = "tick 42", large(4000, 'x');
  bool ok = true;

  ZypeerMsg plain(L"Host.Hub.Con1", L"Peer.Hub", L"Tick", small.data(), static_cast<unsigned>(small.size()));
  ok &= Write(dir, "plain", plain);
  ZypeerMsg empty(L"Host.Hub", L"Peer.Hub", L"Ping", nullptr, 0);
  ok &= Write(dir, "empty", empty);
  ZypeerMsg big(L"Host.Hub.Con1", L"Peer.Hub", L"Bulk", large.data(), static_cast<unsigned>(large.size()));
  ok &= Write(dir, "tree", big);

  ZypeerMsg addressed(L"Host.Hub.Con1", L"Peer.Hub.Target", L"Quote", small.data(), static_cast<unsigned>(small.size()));
  addressed.SetScope(L"Peer.Hub.Scope");
  addressed.SetConmap(L"Map1");
  ok &= Write(dir, "scope-conmap", addressed);

  ZypeerMsg sealed(L"Host.Hub", L"Peer.Hub", L"Sealed", small.data(), static_cast<unsigned>(small.size()));
  sealed.SetSealed(small.size());
  const std::uint8_t attest[32] = {1, 2, 3, 4, 5, 6, 7, 8};
  sealed.SetRelayAttest(attest, sizeof attest);
  ok &= Write(dir, "sealed-attest", sealed);

  ZypeerMsg withEvent(L"Host.Hub", L"Peer.Hub", L"Failed", nullptr, 0);
  Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError)->Message(L"the data set is gone")->Advice(L"open it again");
  withEvent.AttachZypevent(ev);
  ok &= Write(dir, "event", withEvent);

  std::unique_ptr<ZypeerMsg> reply(withEvent.ExceptionFactory(ev));
  ev->Cancel(false);
  if (reply) ok &= Write(dir, "exception", *reply);

  // wrapped levels: a message inside a message inside a message
  std::unique_ptr<ZypeerMsg> once(plain.WrapFactory(L"Relay", small.data(), static_cast<unsigned>(small.size())));
  std::unique_ptr<ZypeerMsg> twice(once ? once->WrapFactory(L"Relay2", nullptr, 0) : nullptr);
  if (once) ok &= Write(dir, "wrapped1", *once);
  if (twice) ok &= Write(dir, "wrapped2", *twice);
  ok &= once && twice && reply;
  Zypevent::ClearZypevent();
  if (!ok) std::fprintf(stderr, "peer_msg_fuzz_seeds: a seed could not be made\n");
  return ok ? 0 : 1;
}
