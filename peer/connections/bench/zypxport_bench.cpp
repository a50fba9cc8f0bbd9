// Two hubs over loopback TCP: 200-byte messages one way, 32 KiB frames one way and link set-up,
// each in plain frames and on hubs that require authentication (key exchange, signed login, then
// encrypted frames); beside them a TLS 1.3 stream over loopback TCP (OpenSSL, in process) moving
// the same bytes, and the tls_loopback anchor when VANTELO_TLS_LOOPBACK names its binary. The
// figures, their goals and the ratios are printed after the run.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <filesystem>
#include <thread>
#include <vector>

#include "peer/connections/transports/zypeerconwsa.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "peer/security/store/keystore.h"
#include "peer/testing/peertest.h"

namespace {

constexpr int kSmall = 200;
constexpr int kLarge = 32000;  // with the message image and frame head, one 32 KiB frame
constexpr int kSmallBatch = 20000;
constexpr int kLargeBatch = 2000;

std::mutex g_ratesLock;
std::map<std::string, double> g_rates;  // per second: messages or bytes

void Record(const std::string& name, double rate) {
  std::lock_guard<std::mutex> hold(g_ratesLock);
  g_rates[name] = rate;
}

// A benchmark waits on its whole batch, which is slow under the sanitizer build.
template <typename F>
bool WaitUntil(F f, int ms = 60000) {
  return peertest::WaitUntil(f, ms);
}

class CountHub : public ZypeerHub {
  DECLARE_ZYPEER_MAPS(CountHub, ZypeerHub)
 public:
  explicit CountHub(const wchar_t* addr) : ZypeerHub(addr) {
    RequireAuth(false);
    RequireSeal(false);
  }
  int On_Ping(ZypeerMsg* m) {
    bytes.fetch_add(m->DataSize(), std::memory_order_relaxed);
    count.fetch_add(1, std::memory_order_release);
    return 1;
  }
  std::atomic<std::uint64_t> count{0};
  std::atomic<std::uint64_t> bytes{0};
};

}  // namespace

BEGIN_ZYPEER_MSGMAP(CountHub)
  ZYP_ON_MSG(L"Ping", On_Ping)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(CountHub) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(CountHub) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(CountHub) END_ZYPEER_CONMAP()

namespace {

// Identity and agreement keys of both hubs and the allow-list naming them, made once per run in a
// private temporary folder.
class BenchKeys {
 public:
  BenchKeys() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantelo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    m_dir = pattern;
    m_ok = Add("Srv") && Add("Cli");
  }
  ~BenchKeys() {
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
  }
  // Loads the hub's keys and allow-list; loopback links authenticate like any other.
  bool Equip(ZypeerHub& hub, const char* name) const {
    if (!m_ok) return false;
    hub.RequireAuth(true);
    hub.SetLinkPolicy(ZypeerConTrust_Local, ZypeerLinkPolicy_Full);
    hub.RequireRevocation(false);
    return hub.SetIdentity(Path(name, ".id").c_str(), false, zypcng::IdProtectNone) == zypcng::IdOk &&
           hub.SetAgreementKey(Path(name, ".agr").c_str(), false, zypcng::IdProtectNone) == zypcng::IdOk &&
           hub.SetAllowList((m_dir + "/peers.allow").c_str()) == zypcng::IdOk;
  }

 private:
  std::string Path(const char* name, const char* ext) const { return m_dir + "/" + name + ext; }
  bool Add(const char* name) {
    zypcng::EcdsaP256 id;
    zypcng::EcdhP256 agr;
    std::uint8_t idPoint[64], agrPoint[64];
    return zypcng::LoadOrCreateIdentity(Path(name, ".id").c_str(), id, nullptr, zypcng::IdProtectNone) ==
               zypcng::IdOk &&
           zypcng::LoadOrCreateAgreement(Path(name, ".agr").c_str(), agr, nullptr, zypcng::IdProtectNone) ==
               zypcng::IdOk &&
           id.ExportPublic(idPoint) && agr.ExportPublic(agrPoint) &&
           zypcng::AppendAllowList((m_dir + "/peers.allow").c_str(), name, idPoint, agrPoint) == zypcng::IdOk;
  }
  std::string m_dir;
  bool m_ok = false;
};

const BenchKeys& Keys() {
  static BenchKeys keys;
  return keys;
}

// Two running hubs and a listening TCP service on 127.0.0.1; with `secure` both hubs require
// authentication, so every link agrees a key, signs its login and encrypts its frames.
struct TcpRig {
  CountHub srv{L"Srv"};
  CountHub cli{L"Cli"};
  std::thread srvThread, cliThread;
  ZypeerConWsa* svc = nullptr;
  bool secure;
  bool ready = true;
  // `attest` false: frames are still encrypted and logins signed, but messages carry no per-message
  // relay attestation (one ECDSA signature each under the default posture).
  explicit TcpRig(bool secure_, bool attest = true) : secure(secure_) {
    if (secure) ready = Keys().Equip(srv, "Srv") && Keys().Equip(cli, "Cli");
    if (secure && !attest) {
      srv.RequireRelayAuth(false);
      cli.RequireRelayAuth(false);
    }
    srvThread = srv.SpawnHub();
    cliThread = cli.SpawnHub();
    svc = ZypeerConWsa::ServiceFactory(L"Srv", 0);
    svc->SetZypadomain(L"*");  // any hub may log in
    svc->SetListenScope(ZypeerConScope_Loopback);
    srv.PostZypeerCon(svc);
    WaitUntil([&] { return svc->GetIPort() != 0; });
  }
  ~TcpRig() {
    cli.CloseHub();
    srv.CloseHub();
    cliThread.join();
    srvThread.join();
  }
  ZypeerConWsa* Connect() {
    auto* c = ZypeerConWsa::ClientFactory(L"Srv", L"127.0.0.1", svc->GetIPort());
    c->SetRestartDelay(0);
    c->AddRef();
    cli.PostZypeerCon(c);
    // Both ends logged in: the accepted end's login completes a moment after the client's.
    if (!WaitUntil([&] { return c->HasState(0x20); }) || (secure && !c->IsCypherActive())) {
      c->Release();
      return nullptr;
    }
    return c;
  }
};

// CPU seconds a thread has run so far (0 when its clock cannot be read).
double ThreadCpu(std::thread& t) {
  clockid_t id;
  timespec ts{};
  if (pthread_getcpuclockid(t.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0) return 0;
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void Quiet() {
  Zypevent::SetTextSink([](int, const wchar_t*, void*) {}, nullptr, nullptr);
}

// `prebuilt`: the batch's messages are made before the clock runs, so the figure is what the link
// itself costs (routing, framing, the socket, rebuilding and dispatch at the receiver).
void SendOneWay(benchmark::State& state, int size, int batch, bool secure, bool attest = true,
                bool prebuilt = false) {
  TcpRig rig(secure, attest);
  ZypeerConWsa* link = rig.ready ? rig.Connect() : nullptr;
  if (link == nullptr) {
    state.SkipWithError("no link");
    return;
  }
  const std::string body(std::size_t(size), 'q');
  const std::uint64_t window = std::min<std::uint64_t>(8192, (32u << 20) / std::uint64_t(size));
  std::uint64_t sent = 0;
  std::vector<ZypeerMsg*> made;
  // What a message costs each hub thread in CPU time, apart from how the machine scheduled them:
  // the sending hub's thread is the one that sets the rate.
  const double cli0 = ThreadCpu(rig.cliThread), srv0 = ThreadCpu(rig.srvThread);
  for (auto _ : state) {
    if (prebuilt) {
      state.PauseTiming();
      made.clear();
      for (int i = 0; i < batch; ++i)
        made.push_back(new ZypeerMsg(L"Cli", L"Srv", L"Ping", body.data(), unsigned(body.size())));
      state.ResumeTiming();
    }
    for (int i = 0; i < batch; ++i) {
      rig.cli.PostZypeerMsg(prebuilt ? made[std::size_t(i)]
                                     : new ZypeerMsg(L"Cli", L"Srv", L"Ping", body.data(), unsigned(body.size())));
      ++sent;
      // Keep the sender's queue within the process-wide budget and the link's cap.
      if ((i & 1023) == 1023 || sent - rig.srv.count.load(std::memory_order_relaxed) >= window)
        WaitUntil([&] { return sent - rig.srv.count.load(std::memory_order_acquire) < window; });
    }
    if (!WaitUntil([&] { return rig.srv.count.load(std::memory_order_acquire) >= sent; })) {
      state.SkipWithError("messages did not arrive");
      break;
    }
  }
  state.SetItemsProcessed(std::int64_t(sent));
  state.SetBytesProcessed(std::int64_t(sent) * size);
  state.counters["msgs_per_s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
  if (sent != 0) {
    state.counters["sender_us_per_msg"] = (ThreadCpu(rig.cliThread) - cli0) * 1e6 / double(sent);
    state.counters["receiver_us_per_msg"] = (ThreadCpu(rig.srvThread) - srv0) * 1e6 / double(sent);
  }
  link->Release();
}

void BM_Tcp200ByteMessages(benchmark::State& state) {
  Quiet();
  SendOneWay(state, kSmall, kSmallBatch, false);
}
void BM_TcpAuth200ByteMessages(benchmark::State& state) {
  Quiet();
  SendOneWay(state, kSmall, kSmallBatch, true);
}

void BM_TcpAuthFrames200ByteMessages(benchmark::State& state) {
  Quiet();
  SendOneWay(state, kSmall, kSmallBatch, true, false);
}
void BM_Tcp200ByteMessagesPrebuilt(benchmark::State& state) {
  Quiet();
  SendOneWay(state, kSmall, kSmallBatch, false, true, true);
}
void BM_TcpAuthFrames200ByteMessagesPrebuilt(benchmark::State& state) {
  Quiet();
  SendOneWay(state, kSmall, kSmallBatch, true, false, true);
}
void BM_TcpAuth200ByteMessagesPrebuilt(benchmark::State& state) {
  Quiet();
  SendOneWay(state, kSmall, kSmallBatch, true, true, true);
}

void BM_Tcp32KiBFrames(benchmark::State& state) { SendOneWay(state, kLarge, kLargeBatch, false); }
void BM_Tcp32KiBFramesPrebuilt(benchmark::State& state) { SendOneWay(state, kLarge, kLargeBatch, false, true, true); }
void BM_TcpAuthFrames32KiBFramesPrebuilt(benchmark::State& state) {
  SendOneWay(state, kLarge, kLargeBatch, true, false, true);
}
void BM_TcpAuth32KiBFrames(benchmark::State& state) { SendOneWay(state, kLarge, kLargeBatch, true); }
void BM_TcpAuthFrames32KiBFrames(benchmark::State& state) { SendOneWay(state, kLarge, kLargeBatch, true, false); }

void LinkSetup(benchmark::State& state, bool secure) {
  Quiet();
  TcpRig rig(secure);
  if (!rig.ready) {
    state.SkipWithError("no keys");
    return;
  }
  const std::uint32_t srvHub = rig.srv.GetHubID();
  for (auto _ : state) {
    ZypeerConWsa* c = rig.Connect();
    if (c == nullptr) {
      state.SkipWithError("no link");
      break;
    }
    state.PauseTiming();
    c->Signal(3, nullptr, 0);  // close and destroy
    c->Release();
    WaitUntil([&] { return GetZypmsgHubConCount(rig.cli.GetHubID()) == 0 && GetZypmsgHubConCount(srvHub) == 1; });
    state.ResumeTiming();
  }
}

void BM_TcpLinkSetup(benchmark::State& state) { LinkSetup(state, false); }
// Connect, key exchange, signed login both ways.
void BM_TcpAuthLinkSetup(benchmark::State& state) { LinkSetup(state, true); }

// --- TLS 1.3 over loopback TCP --------------------------------------------------------------------

struct Tls {
  SSL_CTX* server = nullptr;
  SSL_CTX* client = nullptr;
  Tls() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* n = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("bench"), -1, -1, 0);
    X509_set_issuer_name(cert, n);
    X509_sign(cert, key, EVP_sha256());
    server = SSL_CTX_new(TLS_server_method());
    client = SSL_CTX_new(TLS_client_method());
    for (SSL_CTX* c : {server, client}) {
      SSL_CTX_set_min_proto_version(c, TLS1_3_VERSION);
      SSL_CTX_set_max_proto_version(c, TLS1_3_VERSION);
    }
    SSL_CTX_use_certificate(server, cert);
    SSL_CTX_use_PrivateKey(server, key);
    SSL_CTX_set_verify(client, SSL_VERIFY_NONE, nullptr);  // a bench of the stream, not of the trust chain
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  ~Tls() {
    SSL_CTX_free(server);
    SSL_CTX_free(client);
  }
};

// A connected pair of TCP sockets over 127.0.0.1.
bool TcpPair(int& a, int& b) {
  const int l = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (bind(l, reinterpret_cast<sockaddr*>(&sa), len) != 0 || listen(l, 1) != 0 ||
      getsockname(l, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    close(l);
    return false;
  }
  a = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(a, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
    close(l);
    return false;
  }
  b = accept(l, nullptr, nullptr);
  close(l);
  const int one = 1;
  setsockopt(a, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(b, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return b >= 0;
}

void TlsOneWay(benchmark::State& state, int size, int batch) {
  static Tls tls;
  int a = -1, b = -1;
  if (!TcpPair(a, b)) {
    state.SkipWithError("no socket pair");
    return;
  }
  SSL* s = SSL_new(tls.server);
  SSL* c = SSL_new(tls.client);
  SSL_set_fd(s, b);
  SSL_set_fd(c, a);
  std::atomic<std::uint64_t> received{0};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    if (SSL_accept(s) != 1) return;
    std::vector<char> buf(65536);
    while (!stop.load()) {
      const int n = SSL_read(s, buf.data(), int(buf.size()));
      if (n <= 0) break;
      received.fetch_add(std::uint64_t(n), std::memory_order_release);
    }
  });
  if (SSL_connect(c) != 1) {
    state.SkipWithError("handshake failed");
  } else {
    const std::string body(std::size_t(size), 'q');
    std::uint64_t sent = 0;
    for (auto _ : state) {
      for (int i = 0; i < batch; ++i) {
        SSL_write(c, body.data(), size);  // one record per message, as one frame per message
        sent += std::uint64_t(size);
      }
      WaitUntil([&] { return received.load(std::memory_order_acquire) >= sent; });
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * batch);
    state.SetBytesProcessed(std::int64_t(sent));
    state.counters["msgs_per_s"] =
        benchmark::Counter(double(state.iterations()) * batch, benchmark::Counter::kIsRate);
  }
  stop = true;
  SSL_shutdown(c);
  shutdown(a, SHUT_RDWR);
  reader.join();
  SSL_free(c);
  SSL_free(s);
  close(a);
  close(b);
}

void BM_Tls200ByteMessages(benchmark::State& state) { TlsOneWay(state, kSmall, kSmallBatch); }
void BM_Tls32KiBRecords(benchmark::State& state) { TlsOneWay(state, kLarge, kLargeBatch); }

void BM_TlsLinkSetup(benchmark::State& state) {
  static Tls tls;
  for (auto _ : state) {
    int a = -1, b = -1;
    if (!TcpPair(a, b)) {
      state.SkipWithError("no socket pair");
      break;
    }
    SSL* s = SSL_new(tls.server);
    SSL* c = SSL_new(tls.client);
    SSL_set_fd(s, b);
    SSL_set_fd(c, a);
    std::thread t([&] { SSL_accept(s); });
    const int ok = SSL_connect(c);
    t.join();
    state.PauseTiming();
    if (ok != 1) state.SkipWithError("handshake failed");
    SSL_free(c);
    SSL_free(s);
    close(a);
    close(b);
    state.ResumeTiming();
    if (ok != 1) break;
  }
}

BENCHMARK(BM_Tcp200ByteMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TcpAuth200ByteMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TcpAuthFrames200ByteMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Tcp200ByteMessagesPrebuilt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TcpAuthFrames200ByteMessagesPrebuilt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TcpAuth200ByteMessagesPrebuilt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Tls200ByteMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Tcp32KiBFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TcpAuth32KiBFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TcpAuthFrames32KiBFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Tcp32KiBFramesPrebuilt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TcpAuthFrames32KiBFramesPrebuilt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Tls32KiBRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TcpLinkSetup)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TcpAuthLinkSetup)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TlsLinkSetup)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Keeps each run's rate so that the ratios can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      const double secs = r.real_accumulated_time;
      auto it = r.counters.find("msgs_per_s");
      if (name.find("LinkSetup") != std::string::npos && r.iterations > 0)
        Record(name.substr(0, name.find('/')), secs / double(r.iterations) * 1e6);  // microseconds per link
      else if (name.find("32KiB") != std::string::npos && it != r.counters.end())
        Record(name.substr(0, name.find('/')), it->second.value * kLarge / 1e6);  // MB/s
      else if (it != r.counters.end())
        Record(name.substr(0, name.find('/')), it->second.value);
    }
  }
};

// The anchor program tls_loopback (built from the shared anchors folder; its path in the
// environment variable VANTELO_TLS_LOOPBACK), run here after our own rows so that both figures come
// from the same run: msgs/s at 200-byte writes and MB/s at 32 KiB writes.
struct Anchor {
  double small = 0;  // msgs/s
  double large = 0;  // MB/s
};

double RunAnchor(const char* path, const char* args, bool megabytes) {
  const std::string cmd = std::string(path) + " " + args + " 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return 0;
  char line[512];
  double msgs = 0, mb = 0;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    const char* eq = std::strstr(line, "= ");
    if (eq != nullptr) std::sscanf(eq, "= %lf msgs/s, %lf MB/s", &msgs, &mb);
  }
  ::pclose(p);
  return megabytes ? mb : msgs;
}

Anchor RunAnchors() {
  Anchor a;
  const char* path = std::getenv("VANTELO_TLS_LOOPBACK");
  if (path == nullptr || *path == 0) return a;
  a.small = RunAnchor(path, "200000 200", false);
  a.large = RunAnchor(path, "20000 32768", true);
  return a;
}

// One row: our figure, the in-bench TLS 1.3 figure and the anchor's, each ratio written so that
// the reader is told which way is better (rates: higher; set-up times: lower).
void PrintRow(const char* what, const char* ours, const char* tls, double anchor, bool lowerIsBetter,
              const char* unit, const char* goal) {
  std::lock_guard<std::mutex> hold(g_ratesLock);
  auto a = g_rates.find(ours), b = g_rates.find(tls);
  if (a == g_rates.end()) return;
  const double inBench = b == g_rates.end() ? 0 : b->second;
  std::printf("%-34s %11.1f %-5s %-7s", what, a->second, unit, lowerIsBetter ? "lower" : "higher");
  if (inBench > 0)
    std::printf("  TLS in bench %11.1f  ours/TLS %5.2f", inBench, a->second / inBench);
  else
    std::printf("  %-38s", "");
  if (anchor > 0)
    std::printf("  tls_loopback %11.1f  ours/anchor %5.2f", anchor, a->second / anchor);
  else
    std::printf("  %-42s", "tls_loopback: not run");
  std::printf("  goal %s\n", goal);
}

}  // namespace

int main(int argc, char** argv) {
  StartupZypmsg(16);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const Anchor anchor = RunAnchors();
  std::printf("\nEach row: our figure, which way is better, then ours over TLS 1.3 run inside this bench and ours\n"
              "over the tls_loopback anchor (set VANTELO_TLS_LOOPBACK to its binary); a ratio above 1 is ahead\n"
              "for a higher-is-better row and behind for a lower-is-better row.\n");
  std::printf("\nplain frames (no cipher):\n");
  PrintRow("200 B msgs, built in the loop", "BM_Tcp200ByteMessages", "BM_Tls200ByteMessages", anchor.small, false,
           "msg/s", ">= 1.0 x tls_loopback");
  PrintRow("200 B msgs, prebuilt", "BM_Tcp200ByteMessagesPrebuilt", "BM_Tls200ByteMessages", anchor.small, false,
           "msg/s", "(link cost)");
  PrintRow("32 KiB frames", "BM_Tcp32KiBFrames", "BM_Tls32KiBRecords", anchor.large, false, "MB/s",
           ">= 1.0 x tls_loopback");
  PrintRow("32 KiB frames, prebuilt", "BM_Tcp32KiBFramesPrebuilt", "BM_Tls32KiBRecords", anchor.large, false,
           "MB/s", "(link cost)");
  PrintRow("link set-up", "BM_TcpLinkSetup", "BM_TlsLinkSetup", 0, true, "us", "< 1000 us");
  std::printf("\nauthenticated hubs, frames only (key exchange, signed login, AES-GCM frames; no per-message "
              "relay attestation):\n");
  PrintRow("200 B msgs, built in the loop", "BM_TcpAuthFrames200ByteMessages", "BM_Tls200ByteMessages",
           anchor.small, false, "msg/s", ">= 1.0 x tls_loopback");
  PrintRow("200 B msgs, prebuilt", "BM_TcpAuthFrames200ByteMessagesPrebuilt", "BM_Tls200ByteMessages",
           anchor.small, false, "msg/s", "(link cost)");
  PrintRow("32 KiB frames", "BM_TcpAuthFrames32KiBFrames", "BM_Tls32KiBRecords", anchor.large, false, "MB/s",
           ">= 1.0 x tls_loopback");
  PrintRow("32 KiB frames, prebuilt", "BM_TcpAuthFrames32KiBFramesPrebuilt", "BM_Tls32KiBRecords", anchor.large,
           false, "MB/s", "(link cost)");
  std::printf("\nauthenticated hubs, default posture (as above, and every message signed by its origin hub):\n");
  PrintRow("200 B msgs, built in the loop", "BM_TcpAuth200ByteMessages", "BM_Tls200ByteMessages", anchor.small,
           false, "msg/s", ">= 150000 msg/s");
  PrintRow("200 B msgs, prebuilt", "BM_TcpAuth200ByteMessagesPrebuilt", "BM_Tls200ByteMessages", anchor.small,
           false, "msg/s", "(link cost)");
  PrintRow("32 KiB frames", "BM_TcpAuth32KiBFrames", "BM_Tls32KiBRecords", anchor.large, false, "MB/s", "-");
  PrintRow("link set-up", "BM_TcpAuthLinkSetup", "BM_TlsLinkSetup", 0, true, "us", "< 3000 us");
  benchmark::Shutdown();
  CleanupZypmsg();
  return 0;
}
