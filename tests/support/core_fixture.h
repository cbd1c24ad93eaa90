#pragma once
// A real proxy core for the engine's tests, the controller's tests and the
// demo, entirely on loopback:
//
//   engine ──> "xray" launcher ──> Debian's v2ray (client, the engine's
//   document) ──VLESS──> second v2ray (server on 127.0.0.2, leaving from
//   127.0.0.3) ──> CheckServer on 127.0.0.1 answering 204.
//
// The check server sees the server core's source address, so a test can tell
// traffic that crossed the VLESS server (127.0.0.3) from traffic that did not.
//
// DesktopSandbox keeps the tests away from the real desktop: GSettings on the
// keyfile backend under a temporary XDG_CONFIG_HOME, a temporary
// XDG_RUNTIME_DIR, and stand-ins for systemctl and pgrep (no systemd here) on
// PATH that record their arguments.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/process.h"
#include "support/loop_test.h"

typedef struct _GSocketService GSocketService;

namespace quorvel::test {

// A port on `address` that nobody listens on right now.
int freePort(const std::string& address = "127.0.0.1");
// Whether something accepts connections on this loopback port now.
bool portOpen(int port);

// True when a TCP connection to address:port opens within `timeoutMs`
// (blocking; for set-up code only).
bool waitForPort(const std::string& address, int port, unsigned timeoutMs = 10000);

// A plain-HTTP server on the main loop that answers every request with a
// fixed status (or never answers) and records what it received.
class CheckServer {
 public:
  struct Request {
    std::string peer;         // source address of the connection
    std::string requestLine;  // "GET /generate_204 HTTP/1.1"
    std::string host;         // value of the Host header
  };

  explicit CheckServer(const std::string& address = "127.0.0.1", int status = 204);
  ~CheckServer();
  CheckServer(const CheckServer&) = delete;
  CheckServer& operator=(const CheckServer&) = delete;

  const std::string& address() const { return addr; }
  int port() const { return listenPort; }
  // Changes the answer for later requests; `hang` keeps connections open
  // without answering.
  void setStatus(int status) { answer = status; }
  void setHang(bool on) { hang = on; }
  // The Location header of 3xx answers (a refused port unless set).
  void setRedirect(std::string location) { redirectTo = std::move(location); }
  const std::string& redirect() const { return redirectTo; }
  const std::vector<Request>& requests() const { return received; }
  int status() const { return answer; }
  bool hanging() const { return hang; }
  void record(Request r) { received.push_back(std::move(r)); }
  // Held (unanswered) connections that the client closed.
  int closedByPeer() const { return peerClosed; }
  void noteClosedByPeer() { ++peerClosed; }

  struct State;

 private:
  std::string addr;
  int listenPort = 0;
  int answer = 204;
  bool hang = false;
  int peerClosed = 0;
  std::string redirectTo = "http://127.0.0.1:1/elsewhere";
  std::vector<Request> received;
  GSocketService* service = nullptr;
  std::shared_ptr<State> state;
};

// Writes the core's data files: minimal geoip.dat and geosite.dat with every
// category the client's routing names. 127.0.0.0/8 is left out of "private",
// so loopback destinations go through the proxy like outside ones would.
void writeGeoFiles(const std::string& dir);

// Writes an executable "xray" into `dir` that runs `v2rayPath` the way the
// engine runs the real core ("run -c FILE", XRAY_LOCATION_ASSET). With a
// non-empty `sayFile` the launcher stays the core's parent and also prints
// whatever lines appear in that file (then removes it): a test's way to make
// the core report something v2ray itself never prints.
void writeCoreLauncher(const std::string& dir, const std::string& v2rayPath, const std::string& sayFile = "");

// The whole chain above, ready to use. Check ok() (and error()) after
// construction; everything is stopped and removed at destruction.
class StandInCore {
 public:
  // `talking`: the core can be made to print lines (say).
  explicit StandInCore(bool talking = false);
  ~StandInCore();
  StandInCore(const StandInCore&) = delete;
  StandInCore& operator=(const StandInCore&) = delete;

  bool ok() const { return problem.empty(); }
  const std::string& error() const { return problem; }

  // Directory with the "xray" launcher and the data files.
  std::string coreDir() const { return root.file("core"); }
  // A fresh directory for the engine's configuration file.
  std::string configDir() const { return root.file("config"); }
  // A share link to the loopback VLESS server (no encryption layer: v2ray
  // cannot speak REALITY).
  std::string link() const;
  // A link that looks fine but leads to a port nobody listens on.
  std::string deadLink() const;
  CheckServer& checkServer() { return *check; }
  // Makes the running core print `lines` on its standard output (talking
  // cores only). A file written before the core starts is printed at once.
  void say(const std::vector<std::string>& lines);
  // True while the core has not printed the last `say` yet.
  bool sayPending() const;
  // Source address of traffic that crossed the VLESS server.
  static constexpr const char* kServerExitAddress = "127.0.0.3";
  // Requests that reached the check server through the VLESS server.
  size_t requestsThroughServer() const;

 private:
  TempDir root;
  std::string problem;
  std::unique_ptr<CheckServer> check;
  std::shared_ptr<ChildProcess> server;
  int serverPort = 0;
  std::string userId = "5783a3e7-e373-51cd-8642-c83782b807c5";
};

// Environment isolation for engine and controller tests; restores everything
// at destruction.
class DesktopSandbox {
 public:
  // `keepSystemPath`: PATH keeps the system directories behind the stand-ins;
  // false leaves only the stand-in directory (plus what `linkTools` adds).
  explicit DesktopSandbox(bool keepSystemPath = true);
  ~DesktopSandbox();
  DesktopSandbox(const DesktopSandbox&) = delete;
  DesktopSandbox& operator=(const DesktopSandbox&) = delete;

  // Makes system programs (by name) reachable from a PATH without the system
  // directories.
  void linkTools(const std::vector<std::string>& names);
  // Writes an executable stand-in script named `name` into the stand-in
  // directory.
  void addScript(const std::string& name, const std::string& body);

  // The tunnel service's state as the systemctl and pgrep stand-ins see it.
  void setServiceInstalled(bool on);
  // Whether "systemctl start" brings the tunnel process up.
  void setServiceComesUp(bool on);
  // Whether the tunnel process runs now (pgrep finds it).
  void setTunnelRunning(bool on);
  bool tunnelRunning() const;

  // Every recorded invocation of the stand-ins, one per line: the program
  // name and its arguments separated by single spaces (pgrep adds " -> hit"
  // or " -> miss").
  std::vector<std::string> calls() const;
  void clearCalls();

  // "gsettings get SCHEMA KEY" on the sandbox's settings; "" when it fails.
  std::string gsettingsGet(const std::string& schema, const std::string& key) const;
  // Runs the real gsettings with `args` on the sandbox's settings; yields its
  // standard output, "" when it fails.
  std::string gsettings(const std::vector<std::string>& args) const;

  const std::string& binDir() const { return bin; }
  // The file the stand-ins append their calls to (for further stand-ins).
  std::string callsLog() const { return state + "/calls.log"; }
  std::string path(const std::string& name) const { return root.file(name); }

 private:
  TempDir root;
  std::string bin;
  std::string state;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void setEnv(const std::string& name, const std::string& value);
};

}  // namespace quorvel::test
