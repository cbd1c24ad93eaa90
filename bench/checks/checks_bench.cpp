// 200 server checks (ping, then the TLS check of a Reality server) against
// 200 loopback TLS servers that answer the handshake after 50-150 ms. In the
// first run every tenth port refuses connections; in the second every tenth
// server accepts TCP and never answers the handshake, so its check runs out
// its 4-second limit. Goal: the whole round within 1.1 × that limit, every
// live server measured.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/client.h"
#include "api/endpoints.h"
#include "runtime/pref_store.h"
#include "state/app_state.h"
#include "support/core_fixture.h"
#include "support/loop_test.h"
#include "support/scripted_engine.h"

namespace quorvel {
namespace {

constexpr int kServers = 200;

enum class Kind { answers, refuses, stalls };

// The servers run in a child process (this program started with --farm), a
// thread and a blocking OpenSSL handshake per connection, like servers
// elsewhere: GIO's TLS handshakes, even the blocking ones, run on a
// per-process worker pool, and servers on it would wait for workers in step
// with the client under test.
class TlsFarm {
 public:
  explicit TlsFarm(bool stalls) {
    makeCertificate();
    if (pipe(wake) != 0) throw std::runtime_error("pipe");
    for (int i = 0; i < kServers; ++i) {
      Kind kind = i % 10 == 9 ? (stalls ? Kind::stalls : Kind::refuses) : Kind::answers;
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t n = sizeof a;
      bind(fd, reinterpret_cast<sockaddr*>(&a), n);
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
      // A refusing server: the port stays bound (so nothing else takes it)
      // but nobody listens, so connections are refused.
      if (kind == Kind::refuses) {
        ports.push_back(ntohs(a.sin_port));
        kinds.push_back(kind);
        bound.push_back(fd);
        continue;
      }
      listen(fd, 64);
      ports.push_back(ntohs(a.sin_port));
      kinds.push_back(kind);
      listeners.push_back({fd, kind, 50 + (i % 5) * 25});
    }
    acceptor = std::thread([this] { acceptLoop(); });
  }

  ~TlsFarm() {
    stopping = true;
    ssize_t n = write(wake[1], "x", 1);
    (void)n;
    acceptor.join();
    for (auto& l : listeners) close(l.fd);
    for (int fd : bound) close(fd);
    close(wake[0]);
    close(wake[1]);
    // Connection threads end when their peer closes or after 10 s.
    std::unique_lock lock(mutex);
    for (auto& t : workers) t.join();
    SSL_CTX_free(context);
  }

  const std::vector<int>& portList() const { return ports; }
  const std::vector<Kind>& kindList() const { return kinds; }
  int handshakes() const { return done; }

 private:
  struct Listener {
    int fd;
    Kind kind;
    int delayMs;
  };

  void makeCertificate() {
    std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
    const char* argv[] = {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                          "-nodes", "-keyout", key.c_str(), "-out", cert.c_str(), "-days", "2", "-subj",
                          "/CN=www.example.localhost", nullptr};
    gint status = 0;
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                 GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                 nullptr, nullptr, nullptr, &status, nullptr);
    context = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_file(context, cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("no certificate (is openssl installed?)");
  }

  void acceptLoop() {
    std::vector<pollfd> fds;
    for (auto& l : listeners) fds.push_back({l.fd, POLLIN, 0});
    fds.push_back({wake[0], POLLIN, 0});
    while (!stopping) {
      if (poll(fds.data(), fds.size(), -1) <= 0) continue;
      for (size_t i = 0; i < listeners.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        int c = accept(listeners[i].fd, nullptr, nullptr);
        if (c < 0) continue;
        Listener l = listeners[i];
        std::unique_lock lock(mutex);
        workers.emplace_back([this, c, l] { serve(c, l); });
      }
    }
  }

  // A connection that sends nothing and closes was a ping; one that speaks
  // is a TLS check.
  void serve(int fd, Listener l) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    if (poll(&p, 1, 10000) <= 0 || recv(fd, &byte, 1, MSG_PEEK) <= 0) {
      close(fd);
      return;
    }
    if (l.kind == Kind::stalls) {
      // Read and ignore until the client gives up.
      char buffer[4096];
      while (poll(&p, 1, 10000) > 0 && recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(l.delayMs));
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      ++done;
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    close(fd);
  }

  test::TempDir dir;
  SSL_CTX* context = nullptr;
  std::vector<Listener> listeners;
  std::vector<int> bound;
  std::vector<int> ports;
  std::vector<Kind> kinds;
  int wake[2] = {-1, -1};
  std::atomic<bool> stopping = false;
  std::atomic<int> done = 0;
  std::thread acceptor;
  std::mutex mutex;
  std::vector<std::thread> workers;
};

// Nothing listens on the API port: the loads fetch fails at once.
struct Offline {
  Offline() { g_setenv("QUORVEL_NO_KEYRING", "1", TRUE); }
  test::TempDir dir;
  PrefStore prefs{dir.file("prefs.json")};
  ApiClient api{prefs, EndpointConfig{{"m1.localhost", "m2.localhost", "m3.localhost"}, test::freePort(), ""}};
};

// The farm as seen from the benchmark: the child's ports and server kinds.
class FarmProcess {
 public:
  explicit FarmProcess(bool stalls) {
    std::string self = g_file_read_link("/proc/self/exe", nullptr);
    const gchar* argv[] = {self.c_str(), "--farm", stalls ? "1" : "0", nullptr};
    gint in = -1, out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &pid,
                                  &in, &out, nullptr, &error))
      throw std::runtime_error(error->message);
    toChild = in;
    FILE* f = fdopen(out, "r");
    int port = 0, kind = 0;
    while (int(ports.size()) < kServers && std::fscanf(f, "%d %d", &port, &kind) == 2) {
      ports.push_back(port);
      kinds.push_back(Kind(kind));
    }
    std::fclose(f);
    if (int(ports.size()) != kServers) throw std::runtime_error("the server farm did not start");
  }
  ~FarmProcess() {
    close(toChild);  // the child ends when its input closes
    int status = 0;
    waitpid(pid, &status, 0);
  }
  std::vector<int> ports;
  std::vector<Kind> kinds;

 private:
  GPid pid = 0;
  int toChild = -1;
};

void BM_TwoHundredChecks(benchmark::State& state) {
  const bool stalls = state.range(0) == 1;
  FarmProcess farm(stalls);
  Offline env;
  int measured = 0, expected = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AppState s(env.api, env.prefs, std::make_unique<test::ScriptedEngine>());
    for (int i = 0; i < kServers; ++i) {
      std::string link = "vless://0b5fd1a2-3c4d-4e5f-8a9b-0c1d2e3f4a5b@127.0.0.1:" + std::to_string(farm.ports[i]) +
                         "?security=reality&sni=www.example.localhost&type=tcp#server-" + std::to_string(i);
      s.servers.push_back(*VpnServer::tryParse(link));
    }
    state.ResumeTiming();
    test::runTask(s.measurePings(), 60000);
    state.PauseTiming();
    measured = expected = 0;
    for (int i = 0; i < kServers; ++i) {
      if (farm.kinds[i] == Kind::answers) ++expected;
      if (s.pings[s.servers[i].url].has_value()) ++measured;
    }
    state.ResumeTiming();
  }
  state.counters["measured"] = measured;
  state.counters["live"] = expected;
  state.SetLabel(stalls ? "10 % stall the TLS handshake" : "10 % refuse");
  if (measured != expected)
    state.SkipWithError((std::to_string(expected - measured) + " of " + std::to_string(expected) +
                         " live servers went unmeasured")
                            .c_str());
}
BENCHMARK(BM_TwoHundredChecks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The child: serves until its standard input closes.
int runFarm(bool stalls) {
  signal(SIGPIPE, SIG_IGN);  // a client that gave up must not end the farm
  TlsFarm farm(stalls);
  for (int i = 0; i < kServers; ++i) std::printf("%d %d\n", farm.portList()[i], int(farm.kindList()[i]));
  std::fflush(stdout);
  char buffer[64];
  while (read(0, buffer, sizeof buffer) > 0) {
  }
  std::_Exit(0);  // connection threads may still wait for idle clients
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--farm") return quorvel::runFarm(std::string(argv[2]) == "1");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
