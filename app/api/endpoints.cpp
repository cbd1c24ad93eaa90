/*
 * Holds the mirror list, the domain in use and one lazily built libsoup session, and runs every
 * backend request. After construction, init() restores the remembered domain from the preference
 * store, and remember() writes it back there. send() tries the domains in order(), each attempt
 * under its own time limit, and skips answers that come from something other than the service.
 * fetch() performs one exchange and reads the body in chunks, up to the request's limit.
 * configure() resets the domain, the store and the session; the destructor clears aliveFlag, which
 * ends sends still running as cancelled.
 */
#include "runtime/gobject_ptr.h"
#include "api/endpoints.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "build_config.h"
#include "runtime/async.h"
#include "runtime/pref_store.h"

namespace quorvel {

namespace {

// Preference key that init() reads and remember() writes.
constexpr const char* kDomainKey = "api_domain";
// Bytes asked for per body read in fetch (64 KiB); the body limit is checked against each chunk.
constexpr gsize kReadChunk = 64 * 1024;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// ';' separates domains and every space is dropped, so "a.net; b.net;;c.net" gives {"a.net",
// "b.net", "c.net"}.
std::vector<std::string> splitMirrors(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ';') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else if (c != ' ') {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Host of a URI, or none when it does not parse.
std::optional<std::string> hostOf(const std::string& uri) {
  GError* error = nullptr;
  gchar* host = nullptr;
  // A URI that splits but has no host also yields none, because `out` stays empty.
  if (!g_uri_split(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr, nullptr, &host, nullptr, nullptr, nullptr, nullptr,
                   &error)) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::optional<std::string> out;
  if (host) out = host;
  g_free(host);
  return out;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

EndpointConfig EndpointConfig::fromBuild() {
  EndpointConfig c;
  c.mirrors = splitMirrors(build::kMirrors);
  c.port = build::kApiPort;
  c.caFile = build::kCaFile;
  return c;
}

// fetch stores header names in lower case, so the lookup lowers `name` to match them.
std::string HttpAnswer::header(const std::string& name) const {
  auto it = headers.find(lower(name));
  return it == headers.end() ? std::string() : it->second;
}

Endpoints::Endpoints(EndpointConfig config) { configure(std::move(config)); }

Endpoints::~Endpoints() {
  *aliveFlag = false;
  // Running exchanges hold their own reference.
  if (session) g_object_unref(session);
}

// With no mirrors `current` becomes empty and order() returns nothing. Dropping the session makes
// the next sharedSession() build one with the new caFile, and clearing `store` stops remember()
// from persisting until init() runs again.
void Endpoints::configure(EndpointConfig config) {
  cfg = std::move(config);
  current = cfg.mirrors.empty() ? std::string() : cfg.mirrors.front();
  store = nullptr;
  if (session) {
    g_object_unref(session);
    session = nullptr;
  }
}

SoupSession* Endpoints::sharedSession() {
  if (session) return session;
  session = soup_session_new();
  // Backend requests go straight to the service: the desktop proxy may be our
  // own core, which is not running while the client signs in or connects.
  soup_session_set_proxy_resolver(session, nullptr);
  // A timeout of 0 means libsoup sets no limit of its own; the limit per attempt comes from
  // withTimeout in send().
  soup_session_set_timeout(session, 0);
  std::string agent = std::string("Quorvel/") + build::kVersionName;
  soup_session_set_user_agent(session, agent.c_str());
  trustError.clear();
  if (!cfg.caFile.empty()) {
    GError* error = nullptr;
    GTlsDatabase* db = g_tls_file_database_new(cfg.caFile.c_str(), &error);
    if (db) {
      soup_session_set_tls_database(session, db);
      g_object_unref(db);
    } else {
      // Never fall back to a wider trust store than the one configured.
      trustError = error ? error->message : "cannot read the trust store";
      g_clear_error(&error);
    }
  }
  return session;
}

// Port 443 is left out of addresses; port 8443 gives ":8443".
std::string Endpoints::portPart() const { return cfg.port == 443 ? std::string() : ":" + std::to_string(cfg.port); }

bool Endpoints::isMirror(const std::string& d) const {
  return std::find(cfg.mirrors.begin(), cfg.mirrors.end(), d) != cfg.mirrors.end();
}

void Endpoints::init(PrefStore& prefs) {
  store = &prefs;
  std::optional<std::string> saved;
  try {
    saved = prefs.getString(kDomainKey);
  } catch (const std::exception&) {
    // A value of another type is as good as none.
  }
  // A saved domain that is no longer in the mirror list is ignored, and the primary stays in use.
  if (saved && isMirror(*saved)) current = *saved;
}

void Endpoints::remember(const std::string& domain) {
  // An unchanged domain is not written again, so a successful request causes no store write.
  if (domain == current) return;
  current = domain;
  if (store) store->setString(kDomainKey, domain);
}

// With mirrors {a, b, c} and b in use, the order is {b, a, c}.
std::vector<std::string> Endpoints::order() const {
  if (cfg.mirrors.empty()) return {};
  std::vector<std::string> out{current};
  for (const auto& d : cfg.mirrors)
    if (d != current) out.push_back(d);
  return out;
}

std::optional<std::string> Endpoints::ourDomainOf(const std::string& uri) const {
  auto host = hostOf(uri);
  if (!host) return std::nullopt;
  // Host names know no case: "API.Quorvel.NET" is ours too.
  std::string h = lower(*host);
  for (const auto& d : cfg.mirrors) {
    std::string m = lower(d);
    // The match is either the whole host or a suffix after a dot: "x.api.a.net" belongs to
    // "a.net", but "evila.net" does not. The result is returned in its configured spelling.
    if (h == m || endsWith(h, "." + m)) return d;
  }
  return std::nullopt;
}

std::string Endpoints::onDomain(const std::string& uri, const std::string& domain) const {
  auto ours = ourDomainOf(uri);
  if (!ours) return uri;
  gchar *scheme = nullptr, *userinfo = nullptr, *host = nullptr, *path = nullptr, *query = nullptr,
        *fragment = nullptr;
  gint port = -1;
  GError* error = nullptr;
  if (!g_uri_split(uri.c_str(), G_URI_FLAGS_ENCODED, &scheme, &userinfo, &host, &port, &path, &query, &fragment,
                   &error)) {
    g_clear_error(&error);
    return uri;
  }
  std::string h = host;
  // Only the trailing mirror part of the host is replaced. With ours "a.net", "cdn.A.NET" becomes
  // "cdn." + domain; the lengths are equal because the match ignores only case.
  std::string moved = h.substr(0, h.size() - ours->size()) + domain;
  gchar* joined = g_uri_join(G_URI_FLAGS_ENCODED, scheme, userinfo, moved.c_str(), port, path, query, fragment);
  // If joining fails, the original URI comes back unchanged.
  std::string out = joined ? joined : uri;
  g_free(joined);
  g_free(scheme);
  g_free(userinfo);
  g_free(host);
  g_free(path);
  g_free(query);
  g_free(fragment);
  return out;
}

std::string Endpoints::site() const { return "https://" + current + portPart(); }

std::string Endpoints::apiUrl(const std::string& domain, const std::string& path) const {
  return "https://api." + domain + portPart() + path;
}

std::string Endpoints::siteUrl(const std::string& domain, const std::string& path) const {
  return "https://" + domain + portPart() + path;
}

// Treated as not from the service: 403 with an HTML body, 451, and 520 to 530.
bool Endpoints::notOurs(const HttpAnswer& answer) {
  int s = answer.status;
  if (s == 403) return answer.header("content-type").find("text/html") != std::string::npos;
  if (s == 451) return true;
  return s >= 520 && s <= 530;
}

Task<HttpAnswer> Endpoints::send(UriBuilder uriFor, Performer perform, unsigned firstTryMs, unsigned nextTryMs) {
  // Work of a page or of the state may still wait on an answer when this
  // instance goes (the end of a run, a test): it then ends as cancelled
  // instead of touching what is gone.
  std::shared_ptr<bool> alive = aliveFlag;
  // `alive` is a copy of the shared flag, so the check still works after the instance is
  // destroyed.
  auto gone = [&alive] {
    if (!*alive) throw GioError::cancellation("the mirror domains are gone");
  };
  auto domains = order();
  std::exception_ptr last;
  for (std::size_t i = 0; i < domains.size(); ++i) {
    const auto& d = domains[i];
    std::optional<HttpAnswer> answer;
    gone();
    try {
      // Every part named before the await: GCC 12 may destroy temporaries of
      // a co_await expression twice.
      std::string uri = uriFor(d);
      Task<HttpAnswer> attempt = perform(std::move(uri));
      // Only the first domain gets firstTryMs; each later domain gets nextTryMs.
      Task<HttpAnswer> bounded = withTimeout(i == 0 ? firstTryMs : nextTryMs, std::move(attempt), OnTimeout::cancel);
      answer = co_await std::move(bounded);
    } catch (...) {
      auto e = std::current_exception();
      // A failure that does not call for another domain propagates at once; the rest are kept as
      // `last`, and the loop moves on.
      if (!triesNextDomain(classifyFailure(e))) throw;
      last = e;
      continue;
    }
    gone();
    if (!notOurs(*answer)) {
      // Only a domain that answered as the service becomes the first one tried next time.
      remember(d);
      co_return std::move(*answer);
    }
    last = std::make_exception_ptr(
        HttpProtocolError("ответ не от нашего сервера (" + std::to_string(answer->status) + ")"));
  }
  if (last) {
    auto kind = classifyFailure(last);
    // After all domains fail, timeout and socket failures keep their kind; any other failure
    // becomes a TransportError carrying its text.
    if (kind == FailureKind::timeout || kind == FailureKind::socket) std::rethrow_exception(last);
    throw TransportError(textOf(last));
  }
  throw TransportError("нет связи");
}

Task<HttpAnswer> Endpoints::fetch(HttpRequest request) {
  // Everything of this instance is read before the first wait.
  GPtr<SoupSession> shared(SOUP_SESSION(g_object_ref(sharedSession())));
  if (!trustError.empty()) throw GioError(G_TLS_ERROR, G_TLS_ERROR_MISC, trustError);

  GError* error = nullptr;
  GUri* parsed = g_uri_parse(request.uri.c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), &error);
  if (!parsed) throw GioError::take(error);
  GPtr<SoupMessage> msg(soup_message_new_from_uri(request.method.c_str(), parsed));
  g_uri_unref(parsed);
  if (!msg) throw Failure("unusable request address");

  SoupMessageHeaders* out = soup_message_get_request_headers(msg.get());
  for (const auto& [name, value] : request.headers) soup_message_headers_append(out, name.c_str(), value.c_str());
  if (request.body) {
    GBytes* bytes = g_bytes_new(request.body->data(), request.body->size());
    // No content type here: the caller's header stays as and where it was added.
    soup_message_set_request_body_from_bytes(msg.get(), nullptr, bytes);
    g_bytes_unref(bytes);
  }
  // Without this flag libsoup follows redirects; callers clear followRedirects for requests that
  // carry the token.
  if (!request.followRedirects) soup_message_add_flags(msg.get(), SOUP_MESSAGE_NO_REDIRECT);

  GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    soup_session_send_async(shared.get(), msg.get(), G_PRIORITY_DEFAULT, c, cb, d);
  });
  GInputStream* raw = soup_session_send_finish(shared.get(), res, &error);
  throwIfError(error);
  GPtr<GInputStream> stream(raw);

  HttpAnswer answer;
  answer.status = int(soup_message_get_status(msg.get()));
  SoupMessageHeaders* in = soup_message_get_response_headers(msg.get());
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, in);
  const char *name = nullptr, *value = nullptr;
  // A repeated header is joined into one value with ", ".
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    auto key = lower(name);
    auto it = answer.headers.find(key);
    if (it == answer.headers.end())
      answer.headers.emplace(key, value);
    else
      it->second += ", " + std::string(value);
  }

  bool tooBig = false;
  for (;;) {
    res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
      g_input_stream_read_bytes_async(stream.get(), kReadChunk, G_PRIORITY_DEFAULT, c, cb, d);
    });
    GBytes* chunk = g_input_stream_read_bytes_finish(stream.get(), res, &error);
    throwIfError(error);
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    // A chunk of size 0 marks the end of the stream.
    if (size == 0) {
      g_bytes_unref(chunk);
      break;
    }
    // The limit is checked before appending, so the body never exceeds maxBody, and the chunk that
    // would overflow it is dropped.
    if (answer.body.size() + size > request.maxBody) {
      g_bytes_unref(chunk);
      tooBig = true;
      break;
    }
    answer.body.append(data, size);
    g_bytes_unref(chunk);
  }
  // The stream is closed even when the body is too big, and any error from closing is ignored; the
  // size failure is raised only after the close.
  res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_input_stream_close_async(stream.get(), G_PRIORITY_DEFAULT, c, cb, d);
  });
  g_input_stream_close_finish(stream.get(), res, nullptr);
  if (tooBig) throw HttpProtocolError("ответ сервера слишком велик");
  co_return answer;
}

}  // namespace quorvel
