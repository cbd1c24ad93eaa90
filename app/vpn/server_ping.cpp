#include "vpn/server_ping.h"

#include <errno.h>
#include <gio/gio.h>
#include <gnutls/gnutls.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <coroutine>
#include <deque>
#include <memory>
#include <system_error>
#include <thread>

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

// The handshake itself, blocking on the calling thread with a non-blocking
// socket: until done, failed, `limitMs` passed or `cancellable` fired. Any
// certificate is accepted: nothing is verified, only that the server speaks
// TLS under that name.
bool handshakeOn(int fd, const std::string& serverName, unsigned limitMs, GCancellable* cancellable,
                 GError** error) {
  const gint64 deadline = g_get_monotonic_time() + gint64(limitMs) * 1000;
  gnutls_certificate_credentials_t credentials = nullptr;
  gnutls_session_t session = nullptr;
  int r = gnutls_certificate_allocate_credentials(&credentials);
  if (r == 0) r = gnutls_init(&session, GNUTLS_CLIENT | GNUTLS_NONBLOCK);
  if (r == 0) r = gnutls_set_default_priority(session);
  if (r == 0) r = gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials);
  if (r == 0) r = gnutls_server_name_set(session, GNUTLS_NAME_DNS, serverName.data(), serverName.size());
  if (r == 0) {
    gnutls_transport_set_int(session, fd);
    const int cancelFd = g_cancellable_get_fd(cancellable);
    for (;;) {
      r = gnutls_handshake(session);
      if (r == 0) break;
      if (r != GNUTLS_E_AGAIN && r != GNUTLS_E_INTERRUPTED && gnutls_error_is_fatal(r)) break;
      if (r != GNUTLS_E_AGAIN && r != GNUTLS_E_INTERRUPTED) continue;  // a warning alert
      const gint64 left = (deadline - g_get_monotonic_time()) / 1000;
      if (left <= 0) {
        r = GNUTLS_E_TIMEDOUT;
        break;
      }
      pollfd waits[2] = {{fd, short(gnutls_record_get_direction(session) ? POLLOUT : POLLIN), 0}, {cancelFd, POLLIN, 0}};
      if (poll(waits, cancelFd >= 0 ? 2 : 1, int(left)) < 0 && errno != EINTR) {
        r = GNUTLS_E_PUSH_ERROR;
        break;
      }
      if (g_cancellable_is_cancelled(cancellable)) {
        r = GNUTLS_E_INTERRUPTED;
        break;
      }
    }
    if (cancelFd >= 0) g_cancellable_release_fd(cancellable);
  }
  if (session) gnutls_deinit(session);
  if (credentials) gnutls_certificate_free_credentials(credentials);
  if (r == 0) return true;
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return false;
  g_set_error(error, G_IO_ERROR, r == GNUTLS_E_TIMEDOUT ? G_IO_ERROR_TIMED_OUT : G_IO_ERROR_FAILED,
              "TLS handshake with %s failed: %s", serverName.c_str(), gnutls_strerror(r));
  return false;
}

// GIO runs every TLS handshake on a worker of one small pool shared by the
// whole process (ten threads, and it grows only slowly), and a handshake
// keeps its worker until it ends. A server that takes TCP and then stays
// silent would hold a worker for the whole time limit; a few of them starve
// the checks behind them and the client's own TLS requests. So a check runs
// its handshake on a thread of its own, on its own copy of the socket.
Task<void> tlsHandshake(Connection connection, std::string serverName, unsigned limitMs) {
  const int fd = dup(g_socket_get_fd(g_socket_connection_get_socket(connection.get())));
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "dup");
  GAsyncResult* result = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    GTask* task = g_task_new(nullptr, c, cb, d);
    std::thread([task, fd, serverName, limitMs] {
      GError* error = nullptr;
      bool ok = handshakeOn(fd, serverName, limitMs, g_task_get_cancellable(task), &error);
      close(fd);
      if (ok) g_task_return_boolean(task, TRUE);
      else g_task_return_error(task, error);
      g_object_unref(task);
    }).detach();
  });
  GError* error = nullptr;
  g_task_propagate_boolean(G_TASK(result), &error);
  throwIfError(error);
}

// Checks take turns in slots, so that a few hundred servers never mean a
// few hundred threads at once. Stalled servers hold a slot for the whole
// time limit; there are enough slots that the live ones behind them still
// finish within it.
class CheckSlots {
 public:
  static constexpr int kSlots = 48;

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
  // The limits run from the start of the check, not from its turn: waiting
  // for a slot counts against both steps, so a round of checks ends within
  // its limits however many servers it has.
  const auto start = std::chrono::steady_clock::now();
  co_await checkSlots().acquire();
  SlotHeld slot;
  Connection connection;
  try {
    const int waited = elapsedMs(start);
    if (waited >= int(limits.checkConnectMs) || waited >= int(limits.handshakeMs)) co_return false;
    connection = co_await withTimeout(limits.checkConnectMs - unsigned(waited), connectTcp(server.host, server.port));
    // The thread keeps to its limit by itself; the timeout is a backstop.
    const unsigned handshakeLimit = limits.handshakeMs - unsigned(waited);
    co_await withTimeout(handshakeLimit + 1000, tlsHandshake(connection, *sni, handshakeLimit));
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
