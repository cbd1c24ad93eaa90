#include "vpn/server_ping.h"

#include <gio/gio.h>

#include <chrono>
#include <coroutine>
#include <deque>
#include <memory>

#include "runtime/async.h"
#include "runtime/loop.h"
#include "vpn/xray_link.h"

namespace quorvel {

namespace {

using Connection = std::shared_ptr<GSocketConnection>;

template <class T>
std::shared_ptr<T> owned(T* object) {
  return std::shared_ptr<T>(object, [](T* o) {
    if (o) g_object_unref(o);
  });
}

// Closes the socket at once; what the stream objects do later is moot.
void closeNow(const Connection& connection) {
  if (!connection) return;
  g_socket_close(g_socket_connection_get_socket(connection.get()), nullptr);
}

// A plain TCP connection, never through a proxy: the path to the server itself
// is what is measured, even while the desktop's proxy points at our core.
Task<Connection> connectTcp(std::string host, int port) {
  auto client = owned(g_socket_client_new());
  g_socket_client_set_enable_proxy(client.get(), FALSE);
  auto address = owned(g_network_address_new(host.c_str(), guint16(port)));
  GAsyncResult* result = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_socket_client_connect_async(client.get(), address.get(), c, cb, d);
  });
  GError* error = nullptr;
  auto connection = owned(g_socket_client_connect_finish(client.get(), result, &error));
  throwIfError(error);
  co_return connection;
}

Task<void> tlsHandshake(Connection connection, std::string serverName, int port) {
  auto identity = owned(g_network_address_new(serverName.c_str(), guint16(port)));
  GError* error = nullptr;
  auto tls = owned(g_tls_client_connection_new(G_IO_STREAM(connection.get()), identity.get(), &error));
  throwIfError(error);
  // Reality servers present some other site's certificate; only the
  // handshake itself matters here. Without a trust database nothing is
  // verified, which also spares every check the trust-store lookup.
  g_tls_connection_set_database(G_TLS_CONNECTION(tls.get()), nullptr);
  g_signal_connect(tls.get(), "accept-certificate",
                   G_CALLBACK(+[](GTlsConnection*, GTlsCertificate*, GTlsCertificateFlags, gpointer) -> gboolean {
                     return TRUE;
                   }),
                   nullptr);
  GAsyncResult* result = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_tls_connection_handshake_async(G_TLS_CONNECTION(tls.get()), G_PRIORITY_DEFAULT, c, cb, d);
  });
  g_tls_connection_handshake_finish(G_TLS_CONNECTION(tls.get()), result, &error);
  closeNow(connection);
  throwIfError(error);
}

// GIO runs each TLS handshake on a worker of one small shared pool and keeps
// the worker for the whole handshake. Started all at once, a few hundred
// checks starve that pool and run out their time limits waiting for a
// worker, so checks take turns in a few slots; each one's time limit starts
// with its turn.
class CheckSlots {
 public:
  static constexpr int kSlots = 4;

  auto acquire() {
    struct Awaiter {
      CheckSlots* slots;
      bool await_ready() noexcept {
        if (slots->inUse < kSlots) {
          ++slots->inUse;
          return true;
        }
        return false;
      }
      void await_suspend(std::coroutine_handle<> h) { slots->waiting.push_back(h); }
      void await_resume() noexcept {}
    };
    return Awaiter{this};
  }
  // Hands the slot straight to the next waiter, from the loop.
  void release() {
    if (waiting.empty()) {
      --inUse;
      return;
    }
    auto next = waiting.front();
    waiting.pop_front();
    postToLoop([next] { next.resume(); });
  }

 private:
  int inUse = 0;
  std::deque<std::coroutine_handle<>> waiting;
};

CheckSlots& checkSlots() {
  static CheckSlots slots;
  return slots;
}

struct SlotHeld {
  ~SlotHeld() { checkSlots().release(); }
};

bool refused(const GioError& e) { return e.domain() == G_IO_ERROR && e.code() == G_IO_ERROR_CONNECTION_REFUSED; }

int elapsedMs(std::chrono::steady_clock::time_point start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

Task<std::optional<int>> ping(VpnServer server, PingLimits limits) {
  std::optional<int> best;
  for (int n = 0; n < 2; ++n) {
    auto start = std::chrono::steady_clock::now();
    std::optional<int> took;
    try {
      auto connection = co_await withTimeout(limits.connectMs, connectTcp(server.host, server.port));
      took = elapsedMs(start);
      closeNow(connection);
    } catch (const GioError& e) {
      if (refused(e) && server.protocol == ServerProtocol::hysteria2) took = elapsedMs(start);
    } catch (const std::exception&) {
    }
    // A host that did not answer once is not tried again.
    if (!took) {
      if (n == 0) co_return std::nullopt;
      continue;
    }
    if (!best || *took < *best) best = took;
  }
  co_return best;
}

Task<std::optional<bool>> realCheck(VpnServer server, PingLimits limits) {
  auto sni = realitySni(server);
  if (!sni) co_return std::nullopt;
  co_await checkSlots().acquire();
  SlotHeld slot;
  Connection connection;
  try {
    connection = co_await withTimeout(limits.checkConnectMs, connectTcp(server.host, server.port));
    co_await withTimeout(limits.handshakeMs, tlsHandshake(connection, *sni, server.port));
  } catch (const std::exception&) {
    closeNow(connection);
    co_return false;
  }
  closeNow(connection);
  co_return true;
}

std::optional<std::string> realitySni(const VpnServer& server) {
  try {
    ShareLink link = parseShareLink(server.url);
    if (link.query.get("security") != "reality") return std::nullopt;
    std::string sni = link.query.get("sni");
    if (sni.empty()) return std::nullopt;
    return sni;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quorvel
