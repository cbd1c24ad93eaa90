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
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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

// The servers run on their own threads with blocking sockets, so that they
// never compete with the client for GIO's worker threads or the main loop.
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
      // A refusing server: the port is known, nothing listens on it.
      if (kind == Kind::refuses) {
        ports.push_back(ntohs(a.sin_port));
        close(fd);
        kinds.push_back(kind);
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
    close(wake[0]);
    close(wake[1]);
    // Connection threads end when their peer closes or after 10 s.
    std::unique_lock lock(mutex);
    for (auto& t : workers) t.join();
    if (certificate) g_object_unref(certificate);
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
    certificate = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), nullptr);
    if (!certificate) throw std::runtime_error("no certificate (is openssl installed?)");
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
    GSocket* socket = g_socket_new_from_fd(fd, nullptr);
    if (!socket) {
      close(fd);
      return;
    }
    g_socket_set_timeout(socket, 10);
    GSocketConnection* connection = g_socket_connection_factory_create_connection(socket);
    GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(connection), certificate, nullptr);
    if (tls) {
      if (g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, nullptr)) ++done;
      g_io_stream_close(tls, nullptr, nullptr);
      g_object_unref(tls);
    }
    g_object_unref(connection);
    g_object_unref(socket);
  }

  test::TempDir dir;
  GTlsCertificate* certificate = nullptr;
  std::vector<Listener> listeners;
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
  Offline() {
    g_setenv("QUORVEL_NO_KEYRING", "1", TRUE);
    Endpoints::configure(EndpointConfig{{"m1.localhost", "m2.localhost", "m3.localhost"}, test::freePort(), ""});
  }
  test::TempDir dir;
  PrefStore prefs{dir.file("prefs.json")};
  ApiClient api{prefs};
};

void BM_TwoHundredChecks(benchmark::State& state) {
  const bool stalls = state.range(0) == 1;
  TlsFarm farm(stalls);
  Offline env;
  int measured = 0, expected = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AppState s(env.api, env.prefs, std::make_unique<test::ScriptedEngine>());
    for (int i = 0; i < kServers; ++i) {
      std::string link = "vless://0b5fd1a2-3c4d-4e5f-8a9b-0c1d2e3f4a5b@127.0.0.1:" +
                         std::to_string(farm.portList()[i]) +
                         "?security=reality&sni=www.example.localhost&type=tcp#server-" + std::to_string(i);
      s.servers.push_back(*VpnServer::tryParse(link));
    }
    state.ResumeTiming();
    test::runTask(s.measurePings(), 60000);
    state.PauseTiming();
    measured = expected = 0;
    for (int i = 0; i < kServers; ++i) {
      if (farm.kindList()[i] == Kind::answers) ++expected;
      if (s.pings[s.servers[i].url].has_value()) ++measured;
    }
    // Let the stalled server threads see their clients go.
    test::spinFor(50);
    state.ResumeTiming();
  }
  state.counters["measured"] = measured;
  state.counters["live"] = expected;
  state.SetLabel(stalls ? "10 % stall the TLS handshake" : "10 % refuse");
  if (measured != expected) state.SkipWithError("live servers went unmeasured");
}
BENCHMARK(BM_TwoHundredChecks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
