#include "loopback_server.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gnutls/gnutls.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/loop_test.h"

namespace quorvel::test {

std::string selfSignedCertificate() {
  // The lambda runs once per process. A failure is reported once, and the empty result is cached
  // for every later server.
  static const std::string pem = [] {
    TempDir dir;
    std::string certPath = dir.file("cert.pem");
    std::string keyPath = dir.file("key.pem");
    // -nodes leaves the key unencrypted, so GnuTLS can load it from memory without a password.
    const char* argv[] = {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                          "-nodes", "-keyout", keyPath.c_str(), "-out", certPath.c_str(), "-days", "2", "-subj",
                          "/CN=www.example.localhost", nullptr};
    gint status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, &error)) {
      ADD_FAILURE() << "openssl: " << error->message;
      g_error_free(error);
      return std::string();
    }
    // g_spawn_sync succeeds whenever openssl ran at all, so its exit status is checked separately.
    if (!g_spawn_check_wait_status(status, nullptr)) {
      ADD_FAILURE() << "openssl failed";
      return std::string();
    }
    // Kept in memory only: the folder and its key go with `dir`.
    return readFile(certPath) + readFile(keyPath);
  }();
  return pem;
}

struct LoopbackServer::State {
  Mode mode = Mode::tls;
  int holdTarget = 0;
  int silent = 0;
  int talking = 0;
  int maxHeld = 0;
  // This is atomic because the detached handshake threads increment it, while the other counters
  // are changed only in the main-context callbacks.
  std::atomic<int> handshakes = 0;
  gnutls_certificate_credentials_t credentials = nullptr;
  // Each parked connection owns one reference, released here or when it is handed to handshake.
  std::vector<GSocketConnection*> held;

  ~State() {
    for (auto* c : held) g_object_unref(c);
    if (credentials) gnutls_certificate_free_credentials(credentials);
  }

  // Server handshakes run on their own threads with GnuTLS directly: GIO
  // runs even blocking handshakes on its small shared worker pool, where a
  // couple of hundred of them would queue and slow the server down.
  void handshake(GSocketConnection* connection) {
    // The duplicate descriptor belongs to the thread alone, so the GIO connection can be released
    // at once while the TCP connection stays open through the copy.
    int fd = dup(g_socket_get_fd(g_socket_connection_get_socket(connection)));
    g_object_unref(connection);
    if (fd < 0) return;
    // The locked shared_ptr keeps State, and with it the credentials, alive until the thread ends,
    // even if the LoopbackServer is destroyed first.
    std::thread([fd, st = self.lock()] {
      // GIO sockets are non-blocking, and the handshake here uses blocking I/O. The 10 s send and
      // receive limits bound a client that stops talking.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      timeval limit{10, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      gnutls_session_t session = nullptr;
      if (gnutls_init(&session, GNUTLS_SERVER) == 0) {
        gnutls_set_default_priority(session);
        gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, st->credentials);
        gnutls_transport_set_int(session, fd);
        int r;
        do {
          r = gnutls_handshake(session);
        } while (r < 0 && !gnutls_error_is_fatal(r));
        // Only completed handshakes are counted. GNUTLS_SHUT_WR sends close_notify without waiting
        // for the client's reply.
        if (r == 0) {
          ++st->handshakes;
          gnutls_bye(session, GNUTLS_SHUT_WR);
        }
        gnutls_deinit(session);
      }
      close(fd);
    }).detach();
  }

  // The client spoke (or closed): decide what this connection is.
  void readable(GSocketConnection* connection) {
    char byte = 0;
    int fd = g_socket_get_fd(g_socket_connection_get_socket(connection));
    // MSG_PEEK leaves the byte in place for the TLS handshake to read. A result of 0 means the
    // peer closed without sending anything.
    ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n <= 0) {
      ++silent;
      g_object_unref(connection);
      return;
    }
    ++talking;
    switch (mode) {
      case Mode::breakTls:
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        g_object_unref(connection);
        return;
      case Mode::tls:
        handshake(connection);
        return;
      case Mode::holdTls:
        held.push_back(connection);
        maxHeld = std::max(maxHeld, int(held.size()));
        // With holdTarget 4, the first three talking connections wait and the fourth releases all
        // four, so maxHeld ends at 4. With holdTarget 0, the first connection releases itself.
        if (int(held.size()) >= holdTarget) {
          mode = Mode::tls;  // later connections are answered at once
          // std::exchange empties held before the handshakes start, so the destructor cannot
          // release these references a second time.
          for (auto* c : std::exchange(held, {})) handshake(c);
        }
        return;
    }
  }

  // The constructor sets this so that handshake can take a strong reference from inside State.
  std::weak_ptr<State> self;
};

LoopbackServer::LoopbackServer(Mode mode, int holdTarget) : state(std::make_shared<State>()) {
  state->self = state;
  state->mode = mode;
  state->holdTarget = holdTarget;
  std::string pem = selfSignedCertificate();
  GError* error = nullptr;
  // The certificate and its key are one PEM text; GnuTLS picks each block.
  gnutls_datum_t data{reinterpret_cast<unsigned char*>(pem.data()), unsigned(pem.size())};
  gnutls_certificate_allocate_credentials(&state->credentials);
  int loaded = gnutls_certificate_set_x509_key_mem(state->credentials, &data, &data, GNUTLS_X509_FMT_PEM);
  if (loaded < 0) ADD_FAILURE() << "certificate: " << gnutls_strerror(loaded);

  service = g_socket_service_new();
  // The large backlog keeps hundreds of simultaneous connects from being refused.
  g_socket_listener_set_backlog(G_SOCKET_LISTENER(service), 2048);
  GInetAddress* loopback = g_inet_address_new_from_string("127.0.0.1");
  // Port 0 lets the kernel choose a free port, and the effective address reports which one it
  // chose.
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* effective = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &error)) {
    ADD_FAILURE() << "listen: " << error->message;
    g_error_free(error);
  } else {
    listenPort = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
    g_object_unref(effective);
  }
  g_object_unref(address);
  g_object_unref(loopback);

  // The heap weak_ptr is deleted by the closure's destroy notify when the handler is disconnected.
  auto* weak = new std::weak_ptr<State>(state);
  g_signal_connect_data(
      service, "incoming",
      G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*, gpointer data) -> gboolean {
        auto st = static_cast<std::weak_ptr<State>*>(data)->lock();
        if (!st) return FALSE;
        // The extra reference keeps the connection alive after the handler returns. The Wait
        // record owns it until readable takes it.
        g_object_ref(connection);
        GSource* source = g_socket_create_source(g_socket_connection_get_socket(connection), G_IO_IN, nullptr);
        struct Wait {
          std::weak_ptr<State> state;
          GSocketConnection* connection;
        };
        g_source_set_callback(
            source, G_SOURCE_FUNC(+[](GSocket*, GIOCondition, gpointer data) -> gboolean {
              auto* w = static_cast<Wait*>(data);
              // Nulling w->connection hands its reference to readable, so the destroy notify
              // releases it only when State is already gone.
              if (auto st = w->state.lock()) st->readable(std::exchange(w->connection, nullptr));
              return G_SOURCE_REMOVE;
            }),
            new Wait{st, connection}, +[](gpointer data) {
              auto* w = static_cast<Wait*>(data);
              if (w->connection) g_object_unref(w->connection);
              delete w;
            });
        g_source_attach(source, nullptr);
        // The attached main context holds the source, so this reference can be dropped.
        g_source_unref(source);
        return TRUE;
      }),
      weak, +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<State>*>(data); }, GConnectFlags(0));
  g_socket_service_start(service);
}

LoopbackServer::~LoopbackServer() {
  g_socket_service_stop(service);
  g_socket_listener_close(G_SOCKET_LISTENER(service));
  g_object_unref(service);
}

// A new mode applies only to connections that become readable after this call.
void LoopbackServer::setMode(Mode m) { state->mode = m; }
int LoopbackServer::silentConnections() const { return state->silent; }
int LoopbackServer::talkingConnections() const { return state->talking; }
int LoopbackServer::maxHeld() const { return state->maxHeld; }
int LoopbackServer::handshakes() const { return state->handshakes; }

}  // namespace quorvel::test
