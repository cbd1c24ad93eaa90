/*
 * Starts the quorvel-devserver binary from the build tree as a child process, reads its single
 * ready line to learn the port and the CA file, and sends blocking HTTPS requests to it over GIO
 * TLS. Waits for the ready line and for the exit run on a private main context pushed as thread
 * default, so the test's own sources are not dispatched meanwhile. request sends one raw HTTP/1.1
 * request with Connection: close per call and parses the status, headers and body from everything
 * read until the close. api and the /__dev helpers build on request, and the helpers throw on any
 * status but 200.
 */
#include "support/devserver_process.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "support/loop_test.h"

namespace quorvel::test {

namespace {

// Frees the error and builds "what: message", or "what: unknown failure" when no error was set.
std::string takeError(GError* error, const std::string& what) {
  std::string text = what + ": " + (error ? error->message : "unknown failure");
  if (error) g_error_free(error);
  return text;
}

std::string lower(std::string s) {
  // The unsigned char cast keeps std::tolower defined for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string urlEncode(const std::string& s) {
  gchar* e = g_uri_escape_string(s.c_str(), nullptr, FALSE);
  std::string out = e;
  g_free(e);
  return out;
}

// Runs a private main context until `done` holds or `timeoutMs` passes, so
// that waiting here never dispatches the test's own sources.
bool iterateUntil(GMainContext* ctx, const bool& done, unsigned timeoutMs) {
  gint64 end = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
  while (!done) {
    if (g_get_monotonic_time() >= end) return false;
    // The 20 ms timeout makes the blocking iteration wake up even when no event arrives, so the
    // deadline is checked at least that often. The source is destroyed after each pass.
    GSource* tick = g_timeout_source_new(20);
    g_source_set_callback(tick, +[](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, ctx);
    g_main_context_iteration(ctx, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  return true;
}

// Decodes a chunked transfer-encoded body.
std::string unchunk(const std::string& raw) {
  // Each chunk is a hex size line, the data and a CRLF, and a zero size ends the body. stoul stops
  // at ';', so chunk extensions are ignored, and "5\r\nhello\r\n0\r\n\r\n" gives "hello".
  std::string out;
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t eol = raw.find("\r\n", pos);
    if (eol == std::string::npos) break;
    size_t len = std::stoul(raw.substr(pos, eol - pos), nullptr, 16);
    pos = eol + 2;
    if (len == 0) break;
    out += raw.substr(pos, len);
    // Skips the chunk's data and the CRLF that follows it.
    pos += len + 2;
  }
  return out;
}

}  // namespace

// stateDir is removed together with Impl. lastRequests holds the last /__dev/requests answer, so
// the reference requests() returns stays valid until the next call.
struct DevServer::Impl {
  TempDir stateDir;
  GSubprocess* process = nullptr;
  int port = 0;
  std::string caFile;
  nlohmann::json lastRequests;
};

DevServer::DevServer() : DevServer(std::vector<std::string>{}) {}

DevServer::DevServer(std::vector<std::string> extraArgs) : impl(std::make_unique<Impl>()) {
  std::string binary = std::string(QUORVEL_BUILD_DIR) + "/tools/devserver/quorvel-devserver";
  // --port 0 leaves the choice to the server, which reports it on the ready line. Extra arguments
  // follow the fixed ones.
  std::vector<std::string> args = {binary, "--port", "0", "--state-dir", impl->stateDir.path()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  GError* error = nullptr;
  // Only stdout is piped for the ready line, and stderr stays the test's own.
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  // A test that dies (a crash, a time-out kill) takes the server with it
  // instead of leaving it running with the test's output pipes open.
  g_subprocess_launcher_set_child_setup(
      launcher, +[](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
  impl->process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  if (!impl->process) throw std::runtime_error(takeError(error, "cannot start " + binary));

  // Wait for the one ready line on a private context.
  GMainContext* ctx = g_main_context_new();
  // The async read dispatches its callback on the context that is thread default when it starts,
  // so it must be pushed before the read.
  g_main_context_push_thread_default(ctx);
  GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(impl->process));
  struct Read {
    bool done = false;
    std::string line;
    std::string error;
  } read;
  g_data_input_stream_read_line_async(
      lines, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* src, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Read*>(data);
        GError* err = nullptr;
        gchar* l = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(src), res, nullptr, &err);
        if (l) r->line = l;
        else r->error = err ? err->message : "the program ended before it was ready";
        if (err) g_error_free(err);
        g_free(l);
        r->done = true;
      },
      &read);
  // Allows the server up to 30 seconds to print its ready line.
  bool arrived = iterateUntil(ctx, read.done, 30000);
  if (!arrived) {
    // Let the pending read finish (cancelled by the closing pipe) before the
    // context goes away.
    g_subprocess_force_exit(impl->process);
    iterateUntil(ctx, read.done, 5000);
  }
  g_object_unref(lines);
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
  if (!arrived) throw std::runtime_error("quorvel-devserver did not report ready");
  if (!read.error.empty()) throw std::runtime_error("quorvel-devserver: " + read.error);

  // "ready https://api.m1.localhost:PORT /path/to/ca.pem"
  const std::string prefix = "ready https://api.m1.localhost:";
  // rfind with position 0 is a starts-with test.
  if (read.line.rfind(prefix, 0) != 0) throw std::runtime_error("unexpected ready line: " + read.line);
  size_t space = read.line.find(' ', prefix.size());
  if (space == std::string::npos) throw std::runtime_error("unexpected ready line: " + read.line);
  impl->port = std::stoi(read.line.substr(prefix.size(), space - prefix.size()));
  impl->caFile = read.line.substr(space + 1);
}

DevServer::~DevServer() {
  if (!impl || !impl->process) return;
  // Sends TERM first, waits up to 5 s on a private context, then forces an exit and waits another
  // 5 s.
  g_subprocess_send_signal(impl->process, SIGTERM);
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  bool ended = false;
  g_subprocess_wait_async(
      impl->process, nullptr,
      +[](GObject* src, GAsyncResult* res, gpointer data) {
        g_subprocess_wait_finish(G_SUBPROCESS(src), res, nullptr);
        *static_cast<bool*>(data) = true;
      },
      &ended);
  if (!iterateUntil(ctx, ended, 5000)) {
    g_subprocess_force_exit(impl->process);
    iterateUntil(ctx, ended, 5000);
  }
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
  g_object_unref(impl->process);
}

int DevServer::port() const { return impl->port; }
std::string DevServer::caFile() const { return impl->caFile; }
std::string DevServer::baseUrl() const { return "https://api.m1.localhost:" + std::to_string(impl->port); }
const std::string& DevServer::stateDir() const { return impl->stateDir.path(); }

// Header names are lowercased when parsed, so the lookup takes a lowercase name. The first match
// wins, and a missing header gives "".
std::string DevServer::Response::header(const std::string& lowerName) const {
  for (auto& [k, v] : headers)
    if (k == lowerName) return v;
  return "";
}

nlohmann::json DevServer::Response::json() const { return nlohmann::json::parse(body); }

DevServer::Response DevServer::request(const std::string& method, const std::string& host,
                                       const std::string& pathAndQuery, const std::string& body,
                                       const std::vector<std::pair<std::string, std::string>>& headers,
                                       unsigned timeoutSec) {
  GError* error = nullptr;
  GSocketClient* client = g_socket_client_new();
  // The timeout in seconds applies to each socket operation: the connect, the handshake, the
  // writes and the reads.
  g_socket_client_set_timeout(client, timeoutSec);
  GSocketConnection* tcp = g_socket_client_connect_to_host(client, host.c_str(), guint16(impl->port), nullptr, &error);
  g_object_unref(client);
  if (!tcp) throw std::runtime_error(takeError(error, "connect to " + host));

  // The identity is the name and port the certificate is checked against, so a host the CA's
  // certificate does not cover fails the handshake.
  GSocketConnectable* identity = g_network_address_new(host.c_str(), guint16(impl->port));
  GIOStream* tls = g_tls_client_connection_new(G_IO_STREAM(tcp), identity, &error);
  g_object_unref(identity);
  g_object_unref(tcp);
  if (!tls) throw std::runtime_error(takeError(error, "TLS"));
  GTlsDatabase* db = g_tls_file_database_new(impl->caFile.c_str(), &error);
  if (!db) {
    g_object_unref(tls);
    throw std::runtime_error(takeError(error, "CA file"));
  }
  g_tls_connection_set_database(G_TLS_CONNECTION(tls), db);
  g_object_unref(db);
  if (!g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, &error)) {
    g_object_unref(tls);
    throw std::runtime_error(takeError(error, "TLS handshake with " + host));
  }

  // Host carries the port as well, since the server listens on a non-default port.
  std::string head = method + " " + pathAndQuery + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(impl->port) +
                     "\r\nConnection: close\r\n";
  bool hasLength = false;
  for (auto& [k, v] : headers) {
    head += k + ": " + v + "\r\n";
    // A caller-supplied Content-Length or Transfer-Encoding suppresses the automatic length
    // header.
    if (lower(k) == "content-length" || lower(k) == "transfer-encoding") hasLength = true;
  }
  // A POST with an empty body still gets "Content-Length: 0".
  if (!hasLength && (!body.empty() || method == "POST")) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += "\r\n";
  std::string wire = head + body;
  GOutputStream* out = g_io_stream_get_output_stream(tls);
  if (!g_output_stream_write_all(out, wire.data(), wire.size(), nullptr, nullptr, &error)) {
    g_object_unref(tls);
    throw std::runtime_error(takeError(error, "send"));
  }

  std::string raw;
  GInputStream* in = g_io_stream_get_input_stream(tls);
  char buf[16384];
  for (;;) {
    // Reads until a read returns 0 at a clean end or fails. Connection: close makes the server end
    // the stream after its answer.
    gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, &error);
    if (n > 0) {
      raw.append(buf, size_t(n));
      continue;
    }
    if (n < 0) {
      // A peer that closes without a TLS close_notify after a complete answer
      // is still a complete answer.
      bool eof = g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_EOF);
      // A TLS EOF after some data ends the read normally. Any other error, or an EOF before any
      // data, throws.
      if (!eof || raw.empty()) {
        g_object_unref(tls);
        throw std::runtime_error(takeError(error, "receive from " + host));
      }
      g_error_free(error);
      error = nullptr;
    }
    break;
  }
  g_io_stream_close(tls, nullptr, nullptr);
  g_object_unref(tls);

  size_t headEnd = raw.find("\r\n\r\n");
  if (headEnd == std::string::npos) throw std::runtime_error("connection closed without an answer");
  Response r;
  std::string statusLine = raw.substr(0, raw.find("\r\n"));
  size_t sp = statusLine.find(' ');
  if (sp == std::string::npos) throw std::runtime_error("bad status line: " + statusLine);
  // Takes the three digits after the first space, so "HTTP/1.1 404 Not Found" gives 404.
  r.status = std::stoi(statusLine.substr(sp + 1, 3));
  size_t pos = statusLine.size() + 2;
  // Walks each header line up to the blank line. Names are lowercased, leading spaces are removed
  // from values, and lines without a colon are skipped.
  while (pos < headEnd) {
    size_t eol = raw.find("\r\n", pos);
    std::string line = raw.substr(pos, eol - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      r.headers.emplace_back(lower(line.substr(0, colon)), value);
    }
    pos = eol + 2;
  }
  std::string rest = raw.substr(headEnd + 4);
  // Chunked encoding takes precedence over Content-Length. Content-Length cuts off trailing bytes,
  // and with neither header the body is all that remains.
  if (lower(r.header("transfer-encoding")).find("chunked") != std::string::npos) {
    r.body = unchunk(rest);
  } else if (!r.header("content-length").empty()) {
    r.body = rest.substr(0, std::stoul(r.header("content-length")));
  } else {
    r.body = rest;
  }
  return r;
}

DevServer::Response DevServer::api(const std::string& method, const std::string& pathAndQuery,
                                   const std::string& token, const nlohmann::json* body) {
  // Sends a JSON content type to api.m1.localhost and adds a bearer token only when one is given.
  // A POST without a body sends "{}", and other methods send nothing.
  std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "application/json"}};
  if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
  std::string text = body ? body->dump() : (method == "POST" ? "{}" : "");
  return request(method, "api.m1.localhost", pathAndQuery, text, headers);
}

namespace {
// Any status other than 200 throws, with the endpoint, the status and the body in the message.
DevServer::Response expectOk(DevServer::Response r, const std::string& what) {
  if (r.status != 200) throw std::runtime_error(what + " answered " + std::to_string(r.status) + ": " + r.body);
  return r;
}
}  // namespace

void DevServer::setFault(const std::string& domain, const std::string& fault) {
  nlohmann::json body = {{"domain", domain}, {"fault", fault}};
  // Test-control endpoints are reached on the same port under the host name "localhost".
  expectOk(request("POST", "localhost", "/__dev/fault", body.dump()), "/__dev/fault");
}

void DevServer::adminFigures(const nlohmann::json& body) {
  expectOk(request("POST", "localhost", "/__dev/admin-figures", body.dump()), "/__dev/admin-figures");
}

void DevServer::supportReply(const nlohmann::json& body) {
  expectOk(request("POST", "localhost", "/__dev/support/reply", body.dump()), "/__dev/support/reply");
}

void DevServer::resetFaults() { expectOk(request("POST", "localhost", "/__dev/reset"), "/__dev/reset"); }

std::string DevServer::lastCode(const std::string& email) {
  auto r = request("GET", "localhost", "/__dev/code?email=" + urlEncode(email));
  // A 404 means no code is on record for that address, which gives "".
  if (r.status == 404) return "";
  return expectOk(r, "/__dev/code").json().at("code").get<std::string>();
}

std::string DevServer::tokenFor(const std::string& email) {
  nlohmann::json body = {{"email", email}};
  return expectOk(request("POST", "localhost", "/__dev/token", body.dump()), "/__dev/token")
      .json()
      .at("token")
      .get<std::string>();
}

const nlohmann::json& DevServer::requests(const std::string& domain) {
  // The stored copy backs the returned reference, which a later call to requests() overwrites.
  impl->lastRequests =
      expectOk(request("GET", "localhost", "/__dev/requests?domain=" + urlEncode(domain)), "/__dev/requests").json();
  return impl->lastRequests;
}

void DevServer::clearRequests() {
  expectOk(request("POST", "localhost", "/__dev/requests/clear"), "/__dev/requests/clear");
}

}  // namespace quorvel::test
