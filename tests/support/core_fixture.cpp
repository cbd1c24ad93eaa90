#include "support/core_fixture.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "runtime/async.h"

namespace quorvel::test {

namespace {

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s' and the shell takes spaces and $ literally.
std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// ---- protobuf records for the core's data files ----

std::string varint(uint64_t n) {
  // Emits seven bits at a time, least significant first, setting the high bit while more bits
  // follow: 300 gives 0xAC 0x02. The do-while makes 0 still produce the single byte 0x00.
  std::string out;
  do {
    uint8_t b = n & 0x7f;
    n >>= 7;
    if (n) b |= 0x80;
    out += char(b);
  } while (n);
  return out;
}

// The tag is the field number shifted left three with wire type 2 (length-delimited), followed by
// the payload length and the payload, so bytesField(1, "RU") gives 0x0A 0x02 'R' 'U'.
std::string bytesField(int number, const std::string& payload) {
  return varint(uint64_t(number) << 3 | 2) + varint(payload.size()) + payload;
}

// Wire type 0 leaves the tag as number << 3 alone, so varintField(2, 8) gives 0x10 0x08.
std::string varintField(int number, uint64_t value) { return varint(uint64_t(number) << 3) + varint(value); }

// GeoIP {1: country_code, 2: repeated CIDR {1: ip bytes, 2: prefix}}
std::string geoIp(const std::string& code, const std::vector<std::pair<std::string, int>>& cidrs) {
  std::string body = bytesField(1, code);
  for (auto& [ip, prefix] : cidrs) {
    // The native size is 4 bytes for an IPv4 literal and 16 for IPv6, and the copied bytes are the
    // address in network order, which is what the CIDR ip field carries.
    GInetAddress* address = g_inet_address_new_from_string(ip.c_str());
    std::string raw(reinterpret_cast<const char*>(g_inet_address_to_bytes(address)),
                    g_inet_address_get_native_size(address));
    g_object_unref(address);
    // Each CIDR is its own embedded message, appended as a repeated field 2 of the GeoIP body.
    body += bytesField(2, bytesField(1, raw) + varintField(2, uint64_t(prefix)));
  }
  // Wrapping the entry as field 1 of an outer list means that concatenating several geoIp results
  // yields one valid file with repeated entries.
  return bytesField(1, body);
}

// GeoSite {1: country_code, 2: repeated Domain {1: type, 2: value}}; type 2
// is a domain with its subdomains.
std::string geoSite(const std::string& code, const std::vector<std::string>& domains) {
  std::string body = bytesField(1, code);
  // Every domain gets type 2 as varint field 1 and the name as field 2, so each category matches
  // its domain and all of its subdomains.
  for (auto& d : domains) body += bytesField(2, varintField(1, 2) + bytesField(2, d));
  return bytesField(1, body);
}

// Every category the client's routing names.
const std::vector<std::string> kCategories = {"private",   "ru",       "category-ads", "category-ru", "youtube",
                                              "telegram",  "whatsapp", "instagram",    "facebook",    "twitter",
                                              "discord",   "signal",   "tiktok"};

std::string upper(std::string text) {
  // g_ascii_toupper ignores the locale, so "category-ads" always becomes "CATEGORY-ADS" for both
  // data files.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(g_ascii_toupper(c)); });
  return text;
}

}  // namespace

// Lets the kernel choose by binding port 0 on `address`, reads the chosen port back, then closes
// the socket. The port is therefore unused when this returns, but nothing keeps it reserved. When
// the bind fails, the result is 0.
int freePort(const std::string& address) {
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* inet = g_inet_address_new_from_string(address.c_str());
  GSocketAddress* any = g_inet_socket_address_new(inet, 0);
  int port = 0;
  if (g_socket_bind(socket, any, FALSE, nullptr)) {
    GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
    port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
    g_object_unref(local);
  }
  g_socket_close(socket, nullptr);
  g_object_unref(any);
  g_object_unref(inet);
  g_object_unref(socket);
  return port;
}

// Makes one blocking connect to 127.0.0.1. A refusal or any other failure gives false, and a
// connection that succeeds is closed at once.
bool portOpen(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

bool waitForPort(const std::string& address, int port, unsigned timeoutMs) {
  // Monotonic time is in microseconds, so the default 10000 ms sets the deadline 10,000,000 µs
  // ahead.
  gint64 end = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
  GSocketClient* client = g_socket_client_new();
  bool open = false;
  // Tries a blocking connect, sleeps 50 ms after each failure, and checks the deadline only
  // between attempts. Main-loop sources do not run while this waits.
  while (!open && g_get_monotonic_time() < end) {
    GSocketConnection* conn = g_socket_client_connect_to_host(client, address.c_str(), guint16(port), nullptr, nullptr);
    if (conn) {
      open = true;
      g_io_stream_close(G_IO_STREAM(conn), nullptr, nullptr);
      g_object_unref(conn);
    } else {
      g_usleep(50 * 1000);
    }
  }
  g_object_unref(client);
  return open;
}

// ---- CheckServer ----

struct CheckServer::State {
  // serve reads this after each await, because the CheckServer may be destroyed while a request is
  // in flight.
  CheckServer* owner = nullptr;  // cleared when the server goes away
  // Extra references to unanswered connections in hang mode, so the destructor can close them.
  std::vector<GSocketConnection*> held;
};

namespace {

// Unknown codes get the generic phrase "Status". The response carries the numeric code either way.
const char* reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Strips a trailing CR and skips lines without a colon. The first line whose name matches
// case-insensitively wins, with leading spaces removed from the value, so "host:  a" gives "a". A
// missing header gives "".
std::string headerValue(const std::string& head, const std::string& name) {
  std::istringstream lines(head);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (g_ascii_strcasecmp(line.substr(0, colon).c_str(), name.c_str()) != 0) continue;
    auto value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    return value;
  }
  return "";
}

// Each connection runs in its own coroutine that owns one reference to conn and drops it on every
// exit path. A peer that closes or errors before the blank line ends the connection without
// recording anything.
Task<void> serve(std::shared_ptr<CheckServer::State> st, GSocketConnection* conn) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(conn));
  std::string head;
  // The 64 KiB cap stops a client that never finishes its headers from growing the buffer.
  // Reaching the cap goes on with whatever head has arrived.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
      g_input_stream_read_bytes_async(in, 4096, G_PRIORITY_DEFAULT, c, cb, d);
    });
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(in, res, &error);
    if (!bytes || g_bytes_get_size(bytes) == 0) {
      if (error) g_error_free(error);
      if (bytes) g_bytes_unref(bytes);
      g_object_unref(conn);
      co_return;
    }
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    head.append(data, size);
    g_bytes_unref(bytes);
  }
  // The server went away while the headers were being read, so nothing is recorded or answered.
  if (!st->owner) {
    g_object_unref(conn);
    co_return;
  }
  CheckServer::Request request;
  request.requestLine = head.substr(0, head.find("\r\n"));
  request.host = headerValue(head.substr(head.find("\r\n") + 2), "Host");
  // For requests that crossed the VLESS server, this address is 127.0.0.3. Otherwise it is the
  // address the client connected from.
  if (GSocketAddress* remote = g_socket_connection_get_remote_address(conn, nullptr)) {
    gchar* text = g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote)));
    request.peer = text;
    g_free(text);
    g_object_unref(remote);
  }
  // Nothing suspends between the owner check above and the uses of owner below, so the raw pointer
  // stays valid. After the awaits, only st->owner is consulted.
  CheckServer* owner = st->owner;
  owner->record(request);
  if (owner->hanging()) {
    // Never answer; notice when the client gives up.
    st->held.push_back(G_SOCKET_CONNECTION(g_object_ref(conn)));
    // Reads and discards input until a read returns nothing or fails, which is counted as the
    // client giving up.
    while (true) {
      GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
        g_input_stream_read_bytes_async(in, 4096, G_PRIORITY_DEFAULT, c, cb, d);
      });
      GBytes* bytes = g_input_stream_read_bytes_finish(in, res, nullptr);
      bool ended = !bytes || g_bytes_get_size(bytes) == 0;
      if (bytes) g_bytes_unref(bytes);
      if (ended) break;
    }
    // Counted only if the server still exists after the wait.
    if (st->owner) st->owner->noteClosedByPeer();
    g_object_unref(conn);
    co_return;
  }
  int status = owner->status();
  // For 302 this produces "HTTP/1.1 302 Found\r\n", followed by a Location line from redirect().
  std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\n";
  // Every 3xx gets Location, including codes reasonOf does not name, such as 308 with the phrase
  // "Status".
  if (status / 100 == 3) response += "Location: " + owner->redirect() + "\r\n";
  response += "Content-Length: 0\r\nConnection: close\r\n\r\n";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(conn));
  GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_output_stream_write_all_async(out, response.data(), response.size(), G_PRIORITY_DEFAULT, c, cb, d);
  });
  // Write errors are ignored, and the connection is closed after the single answer either way.
  g_output_stream_write_all_finish(out, res, nullptr, nullptr);
  g_io_stream_close(G_IO_STREAM(conn), nullptr, nullptr);
  g_object_unref(conn);
}

}  // namespace

// Binds `address` with port 0 and stores the port that was actually chosen. If the bind fails, the
// constructor logs a warning and port() stays 0.
CheckServer::CheckServer(const std::string& address, int status)
    : addr(address), answer(status), state(std::make_shared<State>()) {
  state->owner = this;
  service = g_socket_service_new();
  GInetAddress* inet = g_inet_address_new_from_string(address.c_str());
  GSocketAddress* want = g_inet_socket_address_new(inet, 0);
  GSocketAddress* effective = nullptr;
  GError* error = nullptr;
  if (g_socket_listener_add_address(G_SOCKET_LISTENER(service), want, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                    nullptr, &effective, &error)) {
    listenPort = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
    g_object_unref(effective);
  } else {
    g_warning("check server: %s", error->message);
    g_error_free(error);
  }
  g_object_unref(want);
  g_object_unref(inet);
  // The handler holds only a heap weak_ptr, deleted by the closure's destroy notifier, so the
  // signal never keeps State alive on its own.
  auto* keep = new std::weak_ptr<State>(state);
  g_signal_connect_data(
      service, "incoming",
      G_CALLBACK(+[](GSocketService*, GSocketConnection* conn, GObject*, gpointer data) -> gboolean {
        // An expired State or a cleared owner means the server is being destroyed, so the
        // connection is not taken.
        auto st = static_cast<std::weak_ptr<State>*>(data)->lock();
        if (!st || !st->owner) return FALSE;
        // The extra reference goes to serve, which releases it when the connection ends.
        spawn(serve(st, G_SOCKET_CONNECTION(g_object_ref(conn))), "check server request");
        return TRUE;
      }),
      keep, +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<State>*>(data); }, GConnectFlags(0));
  // Listening starts only after the handler is connected, so no early connection goes unhandled.
  g_socket_service_start(service);
}

// Clears the owner first, so coroutines still running skip recording and counting. Coroutines keep
// State alive through their shared_ptr, and they keep their own connection references after the
// held ones are closed here.
CheckServer::~CheckServer() {
  state->owner = nullptr;
  g_socket_service_stop(service);
  g_socket_listener_close(G_SOCKET_LISTENER(service));
  g_object_unref(service);
  for (auto* conn : state->held) {
    g_io_stream_close(G_IO_STREAM(conn), nullptr, nullptr);
    g_object_unref(conn);
  }
  state->held.clear();
}

// ---- the core's files ----

void writeGeoFiles(const std::string& dir) {
  std::string geoip;
  for (auto& c : kCategories) {
    if (c == "private") {
      geoip += geoIp("PRIVATE", {{"10.0.0.0", 8}, {"172.16.0.0", 12}, {"192.168.0.0", 16}, {"169.254.0.0", 16}});
    } else if (c == "ru") {
      geoip += geoIp("RU", {{"5.8.0.0", 16}, {"77.88.0.0", 18}});
    } else {
      // Documentation ranges: never reached by the tests.
      geoip += geoIp(upper(c), {{"203.0.113.0", 24}});
    }
  }
  std::string geosite;
  // Each category gets one domain under its uppercased code, so "youtube" becomes YOUTUBE with
  // youtube.example and its subdomains.
  for (auto& c : kCategories) geosite += geoSite(upper(c), {c + ".example"});
  writeFile(dir + "/geoip.dat", geoip);
  writeFile(dir + "/geosite.dat", geosite);
}

void writeCoreLauncher(const std::string& dir, const std::string& v2rayPath, const std::string& sayFile) {
  // v2ray 4.34 reads the client document as the engine writes it (keys it does
  // not know, such as "dnsLog" or "queryStrategy", are ignored), so the
  // launcher passes the file through untouched.
  std::string usage =
      "if [ \"$1\" != run ] || [ \"$2\" != -c ] || [ -z \"$3\" ]; then\n"
      "  echo \"usage: xray run -c FILE\" >&2\n"
      "  exit 2\n"
      "fi\n";
  // bash for `exec -a`: the core keeps the launcher's name as its first
  // argument, as the real core's command line starts with its own path.
  std::string script = "#!/bin/bash\n# Stand-in for the proxy core: Debian's v2ray reads the same configuration.\n" + usage;
  // Without a say file, exec replaces the shell, so the engine's signals and exit status go
  // straight to v2ray under the launcher's own name.
  if (sayFile.empty()) {
    script += "V2RAY_LOCATION_ASSET=\"$XRAY_LOCATION_ASSET\" exec -a \"$0\" " + shellQuote(v2rayPath) + " -config \"$3\"\n";
  } else {
    // With a say file, v2ray runs in the background. The loop polls every 50 ms while the core is
    // alive, printing and deleting the file; the trap passes TERM and INT on, and wait returns the
    // core's exit status.
    script += "say=" + shellQuote(sayFile) + "\n" +
              "V2RAY_LOCATION_ASSET=\"$XRAY_LOCATION_ASSET\" " + shellQuote(v2rayPath) + " -config \"$3\" &\n" +
              "core=$!\n"
              "trap 'kill -TERM $core 2>/dev/null' TERM INT\n"
              "while kill -0 $core 2>/dev/null; do\n"
              "  if [ -e \"$say\" ]; then /bin/cat \"$say\"; /bin/rm -f \"$say\"; fi\n"
              "  /bin/sleep 0.05\n"
              "done\n"
              "wait $core\n"
              "exit $?\n";
  }
  // The third argument makes the written file executable, so the engine can run it as its core.
  writeFile(dir + "/xray", script, true);
}

// ---- StandInCore ----

StandInCore::StandInCore(bool talking) {
  // Every failure sets problem and returns early, leaving the later members unset. That is why
  // ok() must be checked before the core is used.
  std::string v2ray = findProgram("v2ray");
  if (v2ray.empty()) {
    problem = "v2ray is not installed (scripts/install-deps.sh installs it)";
    return;
  }
  g_mkdir_with_parents(coreDir().c_str(), 0700);
  g_mkdir_with_parents(configDir().c_str(), 0700);
  writeGeoFiles(coreDir());
  // Only a talking core gets a launcher that watches core-says in the temporary root.
  writeCoreLauncher(coreDir(), v2ray, talking ? root.file("core-says") : "");
  check = std::make_unique<CheckServer>("127.0.0.1", 204);

  serverPort = freePort("127.0.0.2");
  std::string config = std::string("{\"log\":{\"loglevel\":\"warning\"},") +
                       "\"inbounds\":[{\"listen\":\"127.0.0.2\",\"port\":" + std::to_string(serverPort) +
                       ",\"protocol\":\"vless\",\"settings\":{\"clients\":[{\"id\":\"" + userId +
                       "\"}],\"decryption\":\"none\"},\"streamSettings\":{\"network\":\"tcp\",\"security\":\"none\"}}],"
                       "\"outbounds\":[{\"protocol\":\"freedom\",\"sendThrough\":\"" +
                       kServerExitAddress + "\"}]}";
  writeFile(root.file("server.json"), config);
  // The lambda captures the shared vector, which keeps the collected output lines alive for as
  // long as the callback exists.
  auto lines = std::make_shared<std::vector<std::string>>();
  try {
    server = ChildProcess::start({{v2ray, "-config", root.file("server.json")}, root.path(), {}},
                                 [lines](const std::string& line) { lines->push_back(line); }, nullptr);
  } catch (const std::exception& e) {
    problem = std::string("cannot start the VLESS server: ") + e.what();
    return;
  }
  // Waits up to the default 10 seconds for the VLESS inbound to accept connections.
  if (!waitForPort("127.0.0.2", serverPort)) problem = "the VLESS server did not open its port";
}

StandInCore::~StandInCore() {
  // A core that never started or has already exited needs nothing. Otherwise the destructor spins
  // the loop for up to 5 s until the exit has been observed.
  if (server && server->running()) {
    server->terminate();
    // Reap it, so no core outlives the test that started it.
    spinUntil([&] { return !server->running(); }, 5000);
  }
}

void StandInCore::say(const std::vector<std::string>& lines) {
  // Each line ends with a newline, so say({"a", "b"}) writes "a\nb\n".
  std::string text;
  for (auto& l : lines) text += l + "\n";
  // Renamed into place, so the launcher never prints half a file.
  writeFile(root.file("core-says.tmp"), text);
  // A file the launcher has not printed yet is replaced, not appended to.
  g_rename(root.file("core-says.tmp").c_str(), root.file("core-says").c_str());
}

// The launcher deletes the file right after printing it, so the file's existence means the last
// say is still pending.
bool StandInCore::sayPending() const { return g_file_test(root.file("core-says").c_str(), G_FILE_TEST_EXISTS); }

std::string StandInCore::link() const {
  return "vless://" + userId + "@127.0.0.2:" + std::to_string(serverPort) + "?type=tcp&security=none#stand-in";
}

std::string StandInCore::deadLink() const {
  return "vless://" + userId + "@127.0.0.2:" + std::to_string(freePort("127.0.0.2")) +
         "?type=tcp&security=none#nobody";
}

size_t StandInCore::requestsThroughServer() const {
  if (!check) return 0;
  return size_t(std::count_if(check->requests().begin(), check->requests().end(),
                              [](const CheckServer::Request& r) { return r.peer == kServerExitAddress; }));
}

// ---- DesktopSandbox ----

namespace {

std::string findOn(const std::string& path, const std::string& name) {
  // Splits on ':' and skips empty entries. The first executable match wins, so "/usr/bin:/bin"
  // with "sh" gives /usr/bin/sh if it exists, and no match gives "".
  gchar** dirs = g_strsplit(path.c_str(), ":", -1);
  std::string found;
  for (gchar** d = dirs; *d && found.empty(); ++d) {
    std::string candidate = std::string(*d) + "/" + name;
    if (**d && g_file_test(candidate.c_str(), G_FILE_TEST_IS_EXECUTABLE)) found = candidate;
  }
  g_strfreev(dirs);
  return found;
}

std::string systemPath() {
  const char* p = g_getenv("PATH");
  // Used only when PATH is unset.
  return p ? p : "/usr/local/bin:/usr/bin:/bin";
}

}  // namespace

// Saves the previous value, or its absence, before overwriting. Setting the same name twice saves
// both, and the reverse restore in the destructor ends on the first one.
void DesktopSandbox::setEnv(const std::string& name, const std::string& value) {
  const char* old = g_getenv(name.c_str());
  saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  g_setenv(name.c_str(), value.c_str(), TRUE);
}

DesktopSandbox::DesktopSandbox(bool keepSystemPath) {
  bin = root.file("bin");
  state = root.file("state");
  g_mkdir_with_parents(bin.c_str(), 0700);
  g_mkdir_with_parents(state.c_str(), 0700);
  g_mkdir_with_parents(root.file("config-home").c_str(), 0700);
  g_mkdir_with_parents(root.file("runtime").c_str(), 0700);
  // Starts each sandbox with an empty call log for both scripts to append to.
  writeFile(state + "/calls.log", "");
  // Kept for gsettingsGet and linkTools, which must not depend on the
  // sandbox's PATH.
  std::string original = systemPath();
  writeFile(root.file("system-path"), original);

  // Logs every call and takes the last argument as the unit. Unless the unit is
  // quorvel-tun.service and the installed marker exists, cat exits 1 and other verbs exit 5.
  // Otherwise cat prints a unit file, start creates running only when comes-up exists, stop
  // removes running, and other verbs exit 1.
  addScript("systemctl",
            "# Stand-in for systemctl where systemd does not run: answers for the\n"
            "# tunnel service from files in the state directory.\n"
            "state=" + shellQuote(state) + "\n"
            "echo \"systemctl $*\" >> \"$state/calls.log\"\n"
            "cmd=\"$1\"\n"
            "for a in \"$@\"; do unit=\"$a\"; done\n"
            "if [ \"$unit\" != quorvel-tun.service ] || [ ! -e \"$state/installed\" ]; then\n"
            "  case \"$cmd\" in\n"
            "    cat) echo \"No files found for $unit.\" >&2; exit 1;;\n"
            "    *) echo \"Failed to $cmd $unit: Unit $unit not found.\" >&2; exit 5;;\n"
            "  esac\n"
            "fi\n"
            "case \"$cmd\" in\n"
            "  cat) echo '# /lib/systemd/system/quorvel-tun.service'; echo '[Service]';\n"
            "       echo 'ExecStart=/opt/quorvel/sing-box/sing-box run'; exit 0;;\n"
            "  start) if [ -e \"$state/comes-up\" ]; then : > \"$state/running\"; fi; exit 0;;\n"
            "  stop) /bin/rm -f \"$state/running\"; exit 0;;\n"
            "  *) echo \"Unknown command verb $cmd.\" >&2; exit 1;;\n"
            "esac\n");
  // Only "-f /opt/quorvel/sing-box/sing-box" consults the running marker, printing PID 4242 and
  // logging hit or miss. Any other call is logged and exits 1.
  addScript("pgrep",
            "# Stand-in for pgrep: finds the tunnel process when the state says it runs.\n"
            "state=" + shellQuote(state) + "\n"
            "if [ \"$1\" = -f ] && [ \"$2\" = /opt/quorvel/sing-box/sing-box ]; then\n"
            "  if [ -e \"$state/running\" ]; then\n"
            "    echo \"pgrep $* -> hit\" >> \"$state/calls.log\"; echo 4242; exit 0\n"
            "  fi\n"
            "  echo \"pgrep $* -> miss\" >> \"$state/calls.log\"; exit 1\n"
            "fi\n"
            "echo \"pgrep $*\" >> \"$state/calls.log\"\n"
            "exit 1\n");

  setEnv("XDG_CONFIG_HOME", root.file("config-home"));
  // The keyfile backend stores its file under XDG_CONFIG_HOME, so settings written by tests land
  // in the temporary root.
  setEnv("GSETTINGS_BACKEND", "keyfile");
  // The engine's private folder and the record of its core: never the
  // session's, where a running client keeps its own.
  setEnv("XDG_RUNTIME_DIR", root.file("runtime"));
  // bin comes first, so the scripts shadow system programs of the same name.
  setEnv("PATH", keepSystemPath ? bin + ":" + original : bin);
}

DesktopSandbox::~DesktopSandbox() {
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
    if (it->second)
      g_setenv(it->first.c_str(), it->second->c_str(), TRUE);
    else
      g_unsetenv(it->first.c_str());
  }
}

// Uses the PATH saved at construction, not the current one. Tools that are not found are skipped,
// and an existing entry in bin makes symlink fail and stay as it is.
void DesktopSandbox::linkTools(const std::vector<std::string>& names) {
  std::string original = readFile(root.file("system-path"));
  for (auto& name : names) {
    std::string target = findOn(original, name);
    if (!target.empty()) symlink(target.c_str(), (bin + "/" + name).c_str());
  }
}

void DesktopSandbox::addScript(const std::string& name, const std::string& body) {
  // The shell line is prepended here, so script bodies start directly with commands.
  writeFile(bin + "/" + name, "#!/bin/sh\n" + body, true);
}

void DesktopSandbox::setServiceInstalled(bool on) {
  // Only the existence of the marker matters to the scripts, so an empty file is enough, and
  // removing an absent one changes nothing.
  if (on)
    writeFile(state + "/installed", "");
  else
    g_remove((state + "/installed").c_str());
}

void DesktopSandbox::setServiceComesUp(bool on) {
  if (on)
    writeFile(state + "/comes-up", "");
  else
    g_remove((state + "/comes-up").c_str());
}

void DesktopSandbox::setTunnelRunning(bool on) {
  if (on)
    writeFile(state + "/running", "");
  else
    g_remove((state + "/running").c_str());
}

bool DesktopSandbox::tunnelRunning() const { return g_file_test((state + "/running").c_str(), G_FILE_TEST_EXISTS); }

std::vector<std::string> DesktopSandbox::calls() const {
  std::vector<std::string> result;
  std::istringstream in(readFile(state + "/calls.log"));
  std::string line;
  // Blank lines, including the empty log written at construction, are dropped.
  while (std::getline(in, line))
    if (!line.empty()) result.push_back(line);
  return result;
}

void DesktopSandbox::clearCalls() { writeFile(state + "/calls.log", ""); }

std::string DesktopSandbox::gsettingsGet(const std::string& schema, const std::string& key) const {
  return gsettings({"get", schema, key});
}

std::string DesktopSandbox::gsettings(const std::vector<std::string>& args) const {
  // Looks gsettings up on the saved system PATH, so it works even when the sandbox's PATH holds
  // only bin.
  std::string program = findOn(readFile(root.file("system-path")), "gsettings");
  if (program.empty()) return "";
  std::vector<const char*> argv{program.c_str()};
  for (auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  // Runs synchronously with the inherited environment, so the sandbox's XDG_CONFIG_HOME and
  // GSETTINGS_BACKEND apply. stderr is discarded.
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                    &out, nullptr, &status, nullptr))
    return "";
  std::string result = out ? out : "";
  g_free(out);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
  // Trailing newlines are stripped first. A non-zero exit still gives "", even when output was
  // printed.
  return g_spawn_check_wait_status(status, nullptr) ? result : "";
}

}  // namespace quorvel::test
