/*
 * A loopback test server built on GSocketService. The constructor creates a shared State, makes a
 * CA and a server certificate with openssl when TLS is on, and then listens on an ephemeral port.
 * Each accepted connection reaches onIncoming, which starts a serve coroutine holding its own
 * shared_ptr to the State. That coroutine does the TLS handshake, reads the request head, and
 * picks the reply for the path or else the default. It writes the status line, the framing headers
 * and the body in pieces, then closes. Because each exchange shares ownership, the State outlives
 * the DownloadServer object while any exchange is still running.
 */
#include "runtime/gobject_ptr.h"
#include "support/download_server.h"

#include <gio/gio.h>

#include <stdexcept>

#include "runtime/async.h"
#include "runtime/errors.h"
#include "support/loop_test.h"

namespace quorvel::test {

namespace {

// Runs the command synchronously, found through PATH, with stdout discarded and stderr captured.
// It throws with the GError text when the spawn itself fails, and with the captured stderr when
// the child exits unsuccessfully.
void run(const std::vector<std::string>& args, const std::string& what) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  gchar* err = nullptr;
  gboolean ok = g_spawn_sync(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                             nullptr, nullptr, &err, &status, &error);
  std::string errText = err ? err : "";
  g_free(err);
  if (!ok) {
    std::string msg = error ? error->message : "spawn failed";
    g_clear_error(&error);
    throw std::runtime_error("download server: cannot " + what + ": " + msg);
  }
  if (!g_spawn_check_wait_status(status, nullptr)) {
    throw std::runtime_error("download server: cannot " + what + ": " + errText);
  }
}

// Any status not listed gets the generic phrase, so 418 yields the line "HTTP/1.1 418 Status".
const char* reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Chunk sizes in chunked framing are lowercase hex with no padding: 16384 becomes "4000".
std::string hex(std::size_t n) {
  char buf[32];
  g_snprintf(buf, sizeof buf, "%zx", n);
  return buf;
}

}  // namespace

// The DownloadServer and every running serve coroutine each hold a shared_ptr to this, so it is
// freed only after both are done.
struct DownloadServer::State {
  // Owned here but removed with the server: an exchange still running (a
  // client that stopped reading) may keep the state a while longer.
  std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
  bool tls = true;
  GSocketService* service = nullptr;
  GTlsCertificate* certificate = nullptr;
  int port = 0;
  Reply reply;
  std::map<std::string, Reply> replies;  // by path
  // Counted in onIncoming, before any TLS handshake, so a client that refuses the certificate
  // still counts.
  int connections = 0;
  std::vector<std::string> requests;

  // Stops and closes the listener so the port is released once the last owner lets go.
  ~State() {
    if (service) {
      g_socket_service_stop(service);
      g_socket_listener_close(G_SOCKET_LISTENER(service));
      g_object_unref(service);
    }
    if (certificate) g_object_unref(certificate);
  }
};

namespace {

// The data is taken by value so its bytes live in the coroutine frame until the asynchronous write
// completes. A write error is rethrown.
Task<void> writeAll(GOutputStream* out, std::string data) {
  GAsyncResult* res = co_await gio([out, &data](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_output_stream_write_all_async(out, data.data(), data.size(), G_PRIORITY_DEFAULT, c, cb, d);
  });
  GError* error = nullptr;
  g_output_stream_write_all_finish(out, res, nullptr, &error);
  throwIfError(error);
}

// Takes over the reference that onIncoming added to the connection. The TLS wrapper, when present,
// replaces the raw stream for all reads and writes.
Task<void> serve(GSocketConnection* raw, std::shared_ptr<DownloadServer::State> st) {
  GPtr<GSocketConnection> connection(raw);
  GError* error = nullptr;
  GPtr<GIOStream> tls;
  GIOStream* stream = G_IO_STREAM(raw);
  if (st->tls) {
    tls.reset(g_tls_server_connection_new(G_IO_STREAM(raw), st->certificate, &error));
    throwIfError(error);
    stream = tls.get();
    GAsyncResult* shaken = co_await gio([stream](GCancellable* c, GAsyncReadyCallback cb, void* d) {
      g_tls_connection_handshake_async(G_TLS_CONNECTION(stream), G_PRIORITY_DEFAULT, c, cb, d);
    });
    g_tls_connection_handshake_finish(G_TLS_CONNECTION(stream), shaken, &error);
    throwIfError(error);
  }

  GInputStream* in = g_io_stream_get_input_stream(stream);
  std::string head;
  // Reads in 4096-byte pieces until the blank line appears, the head reaches 64 KiB, or EOF
  // arrives as a zero-size read. A head with no blank line gets no reply and is not recorded. Any
  // request body is ignored.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
    GAsyncResult* res = co_await gio([in](GCancellable* c, GAsyncReadyCallback cb, void* d) {
      g_input_stream_read_bytes_async(in, 4096, G_PRIORITY_DEFAULT, c, cb, d);
    });
    GBytes* bytes = g_input_stream_read_bytes_finish(in, res, &error);
    throwIfError(error);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    head.append(data ? data : "", size);
    g_bytes_unref(bytes);
    if (size == 0) break;
  }
  auto end = head.find("\r\n\r\n");
  if (end == std::string::npos) co_return;
  st->requests.push_back(head.substr(0, end));

  // "GET /path?query HTTP/1.1"
  std::string target;
  // For "GET /a.deb?x=1 HTTP/1.1" the spaces sit at 3 and 14, so target is "/a.deb?x=1", cut to
  // "/a.deb". A line with fewer than two spaces leaves target empty, which normally falls to the
  // default reply.
  auto sp1 = head.find(' ');
  auto sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
  if (sp2 != std::string::npos) target = head.substr(sp1 + 1, sp2 - sp1 - 1);
  target = target.substr(0, target.find('?'));
  auto byPath = st->replies.find(target);
  // Copied, so a setReply made while this body is still being written does not change this
  // exchange.
  const DownloadServer::Reply reply = byPath != st->replies.end() ? byPath->second : st->reply;
  std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) + "\r\n";
  response += "Content-Type: application/vnd.debian.binary-package\r\nConnection: close\r\n";
  switch (reply.framing) {
    case DownloadServer::Framing::contentLength:
      // An announcedLength larger than the body gives a short body. The server still closes after
      // sending what it has.
      response += "Content-Length: " + std::to_string(reply.announcedLength.value_or(reply.body.size())) + "\r\n";
      break;
    case DownloadServer::Framing::chunked:
      response += "Transfer-Encoding: chunked\r\n";
      break;
    case DownloadServer::Framing::untilClose:
      break;
  }
  // Extra headers follow the framing headers, with no check for duplicates.
  for (const auto& [name, value] : reply.headers) response += name + ": " + value + "\r\n";
  response += "\r\n";
  GOutputStream* out = g_io_stream_get_output_stream(stream);
  co_await writeAll(out, response);
  // A pieceSize of 0 sends the whole body in one write. For example, 40000 bytes with the default
  // 16384 go out as 16384, 16384 and 7232. An empty body writes nothing here.
  std::size_t piece = reply.pieceSize ? reply.pieceSize : reply.body.size();
  for (std::size_t at = 0; at < reply.body.size(); at += piece) {
    std::string part = reply.body.substr(at, piece);
    if (reply.framing == DownloadServer::Framing::chunked) part = hex(part.size()) + "\r\n" + part + "\r\n";
    co_await writeAll(out, std::move(part));
    // Let the client read this piece before the next one arrives.
    co_await nextTurn();
  }
  // The zero-length chunk ends a chunked body. The other framings need no trailer.
  if (reply.framing == DownloadServer::Framing::chunked) co_await writeAll(out, "0\r\n\r\n");
  // The outcome of the close is ignored.
  GAsyncResult* closed = co_await gio([stream](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_io_stream_close_async(stream, G_PRIORITY_DEFAULT, c, cb, d);
  });
  g_io_stream_close_finish(stream, closed, nullptr);
}

// Data is the heap weak_ptr set up in listen. If the State is already gone, the connection is left
// unhandled. The extra reference is needed because the signal only lends the connection, while
// serve keeps it past this call.
gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* weak = static_cast<std::weak_ptr<DownloadServer::State>*>(data);
  auto st = weak->lock();
  if (!st) return FALSE;
  ++st->connections;
  // A client that gives up (a refused certificate, say) ends the exchange
  // early; that is the test's business, not a failure to report here.
  spawnQuietly(serve(G_SOCKET_CONNECTION(g_object_ref(connection)), st));
  return TRUE;
}

}  // namespace

// The certificate is made before listening, so no connection can arrive while it is still missing.
DownloadServer::DownloadServer(Transport transport) : state(std::make_shared<State>()) {
  state->tls = transport == Transport::https;
  if (state->tls) makeCertificate();
  listen();
}

// Three openssl steps: a self-signed CA, a key and CSR for CN=localhost, and a signature with an
// extension file that restricts names to localhost and 127.0.0.1. All of it is valid for two days.
// Only the server pair is loaded; caFile exposes the CA.
void DownloadServer::makeCertificate() {
  const std::string& d = state->dir->path();
  const std::string caKey = d + "/ca.key", caCert = d + "/ca.pem", key = d + "/server.key", csr = d + "/server.csr",
                    cert = d + "/server.pem", ext = d + "/server.ext";
  run({"openssl", "req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-keyout", caKey, "-out", caCert, "-days", "2", "-subj", "/CN=Download test CA", "-addext",
       "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
      "make the CA");
  run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       key, "-out", csr, "-subj", "/CN=localhost"},
      "make the server key");
  writeFile(ext,
            "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
            "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n");
  run({"openssl", "x509", "-req", "-in", csr, "-CA", caCert, "-CAkey", caKey, "-CAcreateserial", "-days", "2",
       "-sha256", "-extfile", ext, "-out", cert},
      "sign the server certificate");

  GError* error = nullptr;
  state->certificate = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), &error);
  if (!state->certificate) {
    std::string msg = error ? error->message : "unknown";
    g_clear_error(&error);
    throw std::runtime_error("download server: cannot load the certificate: " + msg);
  }
}

// Binding port 0 lets the kernel choose the port, and the effective address reports it. The
// handler holds only a weak_ptr, so the listener never keeps the State alive. Its destroy notify
// frees that weak_ptr when the handler is disconnected.
void DownloadServer::listen() {
  GError* error = nullptr;
  state->service = g_socket_service_new();
  GPtr<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  GPtr<GSocketAddress> address(g_inet_socket_address_new(loopback.get(), 0));
  GSocketAddress* effective = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(state->service), address.get(), G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &error)) {
    std::string msg = error ? error->message : "unknown";
    g_clear_error(&error);
    throw std::runtime_error("download server: cannot listen: " + msg);
  }
  state->port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
  g_object_unref(effective);
  g_signal_connect_data(
      state->service, "incoming", G_CALLBACK(onIncoming), new std::weak_ptr<State>(state),
      +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<State>*>(data); }, GConnectFlags(0));
  g_socket_service_start(state->service);
}

// The State itself may live on until running exchanges finish.
DownloadServer::~DownloadServer() {
  // The certificate is in memory; its files go now.
  state->dir.reset();
}

void DownloadServer::setReply(Reply reply) { state->reply = std::move(reply); }

// Matched exactly against the request path with its query removed. A second call for the same path
// replaces the first.
void DownloadServer::setReply(const std::string& path, Reply reply) { state->replies[path] = std::move(reply); }

int DownloadServer::port() const { return state->port; }

std::string DownloadServer::caFile() const { return state->tls ? state->dir->file("ca.pem") : std::string(); }

std::string DownloadServer::url(const std::string& path) const {
  return std::string(state->tls ? "https" : "http") + "://localhost:" + std::to_string(state->port) + path;
}

int DownloadServer::connections() const { return state->connections; }

// Returns a copy, so later requests do not change the vector a test is looking at.
std::vector<std::string> DownloadServer::requests() const { return state->requests; }

// Byte i is (i*131 + i/4099) & 0xff, which gives 0 and 131 at i = 0 and 1, and 138 at i = 4099.
// The i/4099 term shifts the sequence every 4099 bytes, so a repeated or dropped block changes the
// bytes that follow.
std::string patternBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = char((i * 131 + i / 4099) & 0xff);
  return body;
}

}  // namespace quorvel::test
