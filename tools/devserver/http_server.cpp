/*
 * Serves the local backend over HTTPS with libsoup. An early handler refuses a body that has no
 * length, or one over the endpoint's limit, before it is read. The main handler turns each message
 * into an HttpRequest, logs it, then applies the mirror domain's fault switch or a queued one-off
 * failure, and only then routes it. Faults that must not answer normally take the connection away
 * from the server in an idle callback and finish it by hand in TakenConnection, which frees itself
 * once the connection is closed. Each HttpError becomes its status with a JSON detail, and any
 * other exception becomes a 500.
 */
#include "http_server.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <stdexcept>

#include "runtime/errors.h"
#include "store.h"

namespace quorvel::devserver {

// The path checks are prefix tests (rfind at 0). A POST to "/support/tickets/5/messages" gets 8
// MiB, while a GET to the same path, or a POST anywhere else, gets 64 KiB.
size_t bodyLimitFor(const std::string& method, const std::string& path) {
  // A 4 MiB picture grows by a third as Base64, plus the text around it.
  constexpr size_t kWithPicture = 8u << 20;
  constexpr size_t kPlain = 64u << 10;
  bool support = path.rfind("/support/tickets", 0) == 0 || path.rfind("/admin/support/tickets", 0) == 0 ||
                 path == "/__dev/support/reply";
  return method == "POST" && support ? kWithPicture : kPlain;
}

namespace {

struct Target {
  std::string host;
  std::string domain;
  bool apiHost = false;
};

// Strips the port or the IPv6 brackets and a trailing dot, lowers the case, then matches the host
// against a mirror domain, either the domain itself or a subdomain. "[::1]:8443" gives host "::1"
// and no domain. "API.M1.localhost.:443" gives host "api.m1.localhost", domain "m1.localhost" and
// apiHost true. "xm1.localhost" matches nothing, because a dot must come right before the domain.
Target targetOf(const char* hostHeader) {
  Target t;
  std::string h = hostHeader ? hostHeader : "";
  if (!h.empty() && h.front() == '[') {
    size_t close = h.find(']');
    h = close == std::string::npos ? h : h.substr(1, close - 1);
  } else {
    size_t colon = h.rfind(':');
    if (colon != std::string::npos) h = h.substr(0, colon);
  }
  if (!h.empty() && h.back() == '.') h.pop_back();
  t.host = asciiLower(h);
  for (const char* d : kMirrorDomains) {
    std::string dom = d;
    if (t.host == dom || (t.host.size() > dom.size() && t.host.compare(t.host.size() - dom.size(), dom.size(), dom) == 0 &&
                          t.host[t.host.size() - dom.size() - 1] == '.')) {
      t.domain = dom;
      t.apiHost = t.host == "api." + dom;
      break;
    }
  }
  return t;
}

// An address GLib cannot parse counts as not loopback, so /__dev/ refuses it.
bool isLoopback(const std::string& ip) {
  GInetAddress* a = g_inet_address_new_from_string(ip.c_str());
  if (!a) return false;
  bool loop = g_inet_address_get_is_loopback(a);
  g_object_unref(a);
  return loop;
}

// Cache-Control is set before the handler's headers, so a handler may replace it. The body is
// copied (SOUP_MEMORY_COPY), so r need not outlive the call.
void respond(SoupServerMessage* msg, const HttpResponse& r, const char* reason = nullptr) {
  SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(h, "Cache-Control", "no-store");
  for (auto& [k, v] : r.headers) soup_message_headers_replace(h, k.c_str(), v.c_str());
  soup_server_message_set_status(msg, guint(r.status), reason);
  soup_server_message_set_response(msg, r.contentType.c_str(), SOUP_MEMORY_COPY, r.body.data(), r.body.size());
}

// A connection taken away from the server: an optional raw answer is
// written, then the rest of the request is read and dropped for a while
// (closing with unread data would reset the connection and the peer could
// lose the answer), then the connection is closed.
struct TakenConnection {
  GIOStream* stream = nullptr;
  // Bytes written as they are before closing. When this is empty the connection is closed without
  // any answer.
  std::string raw;
  bool drain = false;
  // Cancelled by the drain timer so that a pending read ends and close runs.
  GCancellable* cancel = g_cancellable_new();
  guint timer = 0;
  size_t drained = 0;
  char buf[65536];

  static constexpr size_t kDrainLimit = 16u << 20;
  static constexpr guint kDrainMs = 5000;

  // Runs only from close()'s callback. It removes a drain timer that is still pending so the timer
  // cannot fire on freed memory.
  ~TakenConnection() {
    if (timer) g_source_remove(timer);
    g_object_unref(cancel);
    if (stream) g_object_unref(stream);
  }

  void start() {
    if (raw.empty()) return close();
    g_output_stream_write_all_async(
        g_io_stream_get_output_stream(stream), raw.data(), raw.size(), G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* src, GAsyncResult* res, gpointer d) {
          auto* self = static_cast<TakenConnection*>(d);
          bool ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(src), res, nullptr, nullptr);
          // When writing failed, or no draining is wanted, the connection is closed at once.
          if (!ok || !self->drain) return self->close();
          // Closing the writing side tells the peer the answer is complete
          // (TLS close_notify) while its body can still come in.
          g_output_stream_close_async(G_OUTPUT_STREAM(src), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
          // Draining ends at whichever comes first: kDrainMs passing (the timer cancels the read),
          // the peer ending its side, a read error, or kDrainLimit bytes read.
          self->timer = g_timeout_add(
              kDrainMs,
              +[](gpointer d) -> gboolean {
                auto* self = static_cast<TakenConnection*>(d);
                self->timer = 0;
                g_cancellable_cancel(self->cancel);
                return G_SOURCE_REMOVE;
              },
              self);
          self->readMore();
        },
        this);
  }

  void readMore() {
    g_input_stream_read_async(
        g_io_stream_get_input_stream(stream), buf, sizeof buf, G_PRIORITY_DEFAULT, cancel,
        +[](GObject* src, GAsyncResult* res, gpointer d) {
          auto* self = static_cast<TakenConnection*>(d);
          gssize n = g_input_stream_read_finish(G_INPUT_STREAM(src), res, nullptr);
          // n is 0 at end of stream and negative on error, including a read cancelled by the
          // timer.
          if (n <= 0 || (self->drained += size_t(n)) > kDrainLimit) return self->close();
          self->readMore();
        },
        this);
  }

  // The object deletes itself when the close finishes, so nothing may touch it after close() is
  // called.
  void close() {
    g_io_stream_close_async(
        stream, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject*, GAsyncResult*, gpointer d) { delete static_cast<TakenConnection*>(d); }, this);
  }
};

// Takes the connection of a message from the server in an idle callback
// (stealing inside a handler would free the message under us).
void takeOverLater(SoupServerMessage* msg, std::string raw) {
  // Pausing stops libsoup from finishing the message when the handler returns.
  soup_server_message_pause(msg);
  auto* job = new TakenConnection;
  job->drain = !raw.empty();
  job->raw = std::move(raw);
  // The job rides on the message with no destroy function. The idle callback reads it back and
  // owns it from then on.
  g_object_set_data_full(G_OBJECT(msg), "quorvel-taken", job, nullptr);
  // This reference keeps msg alive until the idle callback has stolen its connection.
  g_object_ref(msg);
  g_idle_add(
      +[](gpointer data) -> gboolean {
        auto* m = static_cast<SoupServerMessage*>(data);
        auto* job = static_cast<TakenConnection*>(g_object_get_data(G_OBJECT(m), "quorvel-taken"));
        job->stream = soup_server_message_steal_connection(m);
        g_object_unref(m);
        // Without a stream there is nothing to write to or close, so the job is freed directly.
        if (!job->stream) delete job;
        else job->start();
        return G_SOURCE_REMOVE;
      },
      msg);
}

// Refuses a request before its body is read: the answer goes out on the raw
// connection, which is then closed, so an announced huge body is never taken in.
void refuseBeforeBody(SoupServerMessage* msg, int status, const char* reason, const std::string& detail) {
  // The status line, the Content-Length of the JSON detail and "Connection: close" are written by
  // hand, because the raw stream bypasses libsoup's answer.
  std::string body = nlohmann::json{{"detail", detail}}.dump();
  std::string raw = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body;
  takeOverLater(msg, std::move(raw));
}

// The scheme is compared ignoring case, so "Bearer abc" and "bearer  abc " both give "abc". Any
// other header gives "".
std::string bearerToken(const HttpRequest& r) {
  std::string auth = trim(r.header("Authorization"));
  if (auth.size() > 7 && asciiLower(auth.substr(0, 7)) == "bearer ") return trim(auth.substr(7));
  return "";
}

}  // namespace

struct HttpServer::Impl {
  ServerParts parts;
  SoupServer* server = nullptr;
  int port = 0;

  // Runs once the headers are in and before the body is read. Returning without refusing lets the
  // body be read as usual.
  static void early(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    SoupMessageHeaders* h = soup_server_message_get_request_headers(msg);
    std::string method = soup_server_message_get_method(msg);
    SoupEncoding enc = soup_message_headers_get_encoding(h);
    // Chunked bodies and bodies that run until close have no length to check in advance, so both
    // get 411.
    if (enc == SOUP_ENCODING_CHUNKED || enc == SOUP_ENCODING_EOF) {
      refuseBeforeBody(msg, 411, "Length Required", "Нужен заголовок Content-Length");
      return;
    }
    if (enc == SOUP_ENCODING_CONTENT_LENGTH &&
        size_t(soup_message_headers_get_content_length(h)) > bodyLimitFor(method, path ? path : "")) {
      refuseBeforeBody(msg, 413, "Payload Too Large", "Слишком большой запрос");
    }
  }

  static void handle(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
    static_cast<Impl*>(data)->serve(msg);
  }

  // rawPath and rawQuery stay as sent, for routing, the log and failNext. path is percent-decoded
  // and falls back to the raw path when decoding yields nothing.
  HttpRequest read(SoupServerMessage* msg) {
    HttpRequest r;
    r.method = soup_server_message_get_method(msg);
    GUri* uri = soup_server_message_get_uri(msg);
    r.rawPath = g_uri_get_path(uri);
    const char* q = g_uri_get_query(uri);
    r.rawQuery = q ? q : "";
    gchar* decoded = g_uri_unescape_string(r.rawPath.c_str(), nullptr);
    r.path = decoded ? decoded : r.rawPath;
    g_free(decoded);
    SoupMessageHeaders* h = soup_server_message_get_request_headers(msg);
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, h);
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value)) r.headers.emplace_back(name, value);
    // A missing Host header makes targetOf yield an empty host and domain.
    Target t = targetOf(soup_message_headers_get_one(h, "Host"));
    r.host = t.host;
    r.domain = t.domain;
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    if (body) {
      GBytes* bytes = soup_message_body_flatten(body);
      gsize n = 0;
      const char* p = static_cast<const char*>(g_bytes_get_data(bytes, &n));
      if (p) r.body.assign(p, n);
      g_bytes_unref(bytes);
    }
    const char* remote = soup_server_message_get_remote_host(msg);
    r.remoteIp = remote ? remote : "";
    // Our listening port, which siteUrl uses to build links back to this server.
    r.port = port;
    return r;
  }

  // WWW-form parsing turns "+" into a space. A query GLib cannot parse ends the request with 400,
  // and an empty query leaves r.query empty.
  void parseQuery(HttpRequest& r) {
    if (r.rawQuery.empty()) return;
    GError* error = nullptr;
    GHashTable* params = g_uri_parse_params(r.rawQuery.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, &error);
    if (!params) {
      g_error_free(error);
      throw HttpError(400, "Некорректная строка запроса");
    }
    GHashTableIter it;
    gpointer k, v;
    g_hash_table_iter_init(&it, params);
    while (g_hash_table_iter_next(&it, &k, &v)) r.query[static_cast<char*>(k)] = static_cast<char*>(v);
    g_hash_table_unref(params);
  }

  // Tries the table chosen by apiHost first. For non-mirror hosts it then tries the site routes,
  // and takes them when they match, or when the first try knew no such path. For example, a wrong
  // method on the first try plus no path on the site keeps 405; no path on both gives 404.
  HttpResponse dispatch(Router& router, HttpRequest& r, bool apiHost, bool anyHost) {
    Router::Match m = router.match(r.method, r.rawPath, apiHost);
    if (m.outcome != Router::Outcome::found && anyHost) {
      Router::Match site = router.match(r.method, r.rawPath, false);
      if (site.outcome == Router::Outcome::found || m.outcome == Router::Outcome::noPath) m = std::move(site);
    }
    if (m.outcome == Router::Outcome::noPath) throw HttpError(404, "Не найдено");
    if (m.outcome == Router::Outcome::wrongMethod) throw HttpError(405, "Метод не поддерживается");
    r.params = std::move(m.params);
    // Open routes skip the token lookup, so r.account stays null for them.
    if (m.route->access != Access::open) {
      r.token = bearerToken(r);
      r.account = parts.store->accountForToken(r.token, &r.deviceRowId);
      if (!r.account) throw HttpError(401, "Не авторизован");
      if (m.route->access == Access::staff && !r.account->isAdmin) throw HttpError(403, "Недостаточно прав");
      // Last contact is recorded only after sign-in and staff rights have both passed.
      seen(r);
    }
    return m.route->handler(r);
  }

  // Last contact of the account and its device, for the staff's figures.
  void seen(HttpRequest& r) {
    int64_t now = nowSec();
    r.account->onlineAt = now;
    if (Device* d = parts.store->deviceById(r.deviceRowId)) {
      d->lastSeen = now;
      // An empty or absent X-App-Version keeps the device's stored version.
      std::string version = r.header("X-App-Version");
      if (!version.empty()) d->appVersion = version;
    }
    parts.store->changed();
  }

  void serve(SoupServerMessage* msg) {
    HttpResponse answer;
    try {
      HttpRequest r = read(msg);
      // /__dev/ requests skip the log, the fault switches and the one-off failures, and only
      // loopback peers may use them.
      if (r.rawPath.rfind("/__dev/", 0) == 0) {
        if (!isLoopback(r.remoteIp)) throw HttpError(403, "Только с этой машины");
        parseQuery(r);
        answer = dispatch(*parts.devRoutes, r, false, true);
        respond(msg, answer);
        return;
      }
      // Logged before any fault is applied, so hung and reset requests still appear. The key is
      // the mirror domain, or the bare host for other hosts.
      parts.log->add(r.domain.empty() ? r.host : r.domain, r.method, r.rawPath, r.rawQuery, r.headers, r.body);
      if (g_getenv("QUORVEL_DEVSERVER_TRACE"))
        std::fprintf(stderr, "%s %s%s\n", r.method.c_str(), r.host.c_str(), r.rawPath.c_str());
      if (!r.domain.empty()) {
        Fault fault = parts.faults->of(r.domain);
        if (fault == Fault::hang) {
          // The message is never resumed, so the client waits until it gives up.
          soup_server_message_pause(msg);
          return;
        }
        if (fault == Fault::reset) {
          takeOverLater(msg, "");
          return;
        }
        // Domain faults apply only to mirror hosts. Carrying a token here means a non-empty
        // Authorization header.
        if (auto canned = faultAnswer(fault, !r.header("Authorization").empty())) {
          HttpResponse fr;
          fr.status = canned->status;
          fr.contentType = canned->contentType;
          fr.body = canned->body;
          respond(msg, fr, canned->reason.c_str());
          return;
        }
      }
      // One-off failures apply to any host, after the domain fault, and are keyed by the raw path.
      if (auto failure = parts.faults->takeFailure(r.rawPath)) {
        HttpResponse fr;
        fr.status = failure->status;
        fr.contentType = failure->contentType;
        fr.body = failure->body;
        respond(msg, fr);
        return;
      }
      // The query is parsed only now, so a request hit by a fault never fails on its query string.
      parseQuery(r);
      bool anyHost = r.domain.empty();
      // API routes apply on the domain's "api." host. Hosts outside the mirrors try both tables.
      answer = dispatch(*parts.routes, r, anyHost || r.host == "api." + r.domain, anyHost);
    } catch (const HttpError& e) {
      answer = HttpResponse::detail(e.status(), e.what());
    } catch (const std::exception& e) {
      // Unexpected errors reach stderr but not the client, which gets a fixed sentence.
      std::fprintf(stderr, "request failed: %s\n", e.what());
      answer = HttpResponse::detail(500, "Внутренняя ошибка сервера");
    }
    respond(msg, answer);
  }
};

// Both handlers are registered for every path with impl as user data. The destructor disconnects
// the server before impl goes away.
HttpServer::HttpServer(ServerParts parts, const std::string& certFile, const std::string& keyFile)
    : impl(std::make_unique<Impl>()) {
  impl->parts = parts;
  GError* error = nullptr;
  GTlsCertificate* cert = g_tls_certificate_new_from_files(certFile.c_str(), keyFile.c_str(), &error);
  throwIfError(error);
  impl->server = soup_server_new("server-header", "quorvel-devserver", "tls-certificate", cert, nullptr);
  g_object_unref(cert);
  soup_server_add_early_handler(impl->server, nullptr, &Impl::early, impl.get(), nullptr);
  soup_server_add_handler(impl->server, nullptr, &Impl::handle, impl.get(), nullptr);
}

HttpServer::~HttpServer() {
  if (impl->server) {
    soup_server_disconnect(impl->server);
    g_object_unref(impl->server);
  }
}

// Binds with TLS on the IPv4 loopback only. With port 0 the system picks the port, so the real one
// is read back from the listener sockets and kept in impl for links built from requests.
int HttpServer::listen(int port) {
  GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* addr = g_inet_socket_address_new(lo, guint16(port));
  g_object_unref(lo);
  GError* error = nullptr;
  gboolean ok = soup_server_listen(impl->server, addr, SOUP_SERVER_LISTEN_HTTPS, &error);
  g_object_unref(addr);
  throwIfError(error);
  if (!ok) throw std::runtime_error("cannot listen");
  GSList* listeners = soup_server_get_listeners(impl->server);
  for (GSList* l = listeners; l; l = l->next) {
    GSocketAddress* local = g_socket_get_local_address(G_SOCKET(l->data), nullptr);
    if (local) {
      boundPort = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
      g_object_unref(local);
    }
  }
  g_slist_free(listeners);
  impl->port = boundPort;
  return boundPort;
}

}  // namespace quorvel::devserver
