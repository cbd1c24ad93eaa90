// quorvel-devserver: the service's API, subscription and site on loopback,
// for the client's tests, the widget tests and the demo.
//
//   quorvel-devserver --port N [--state-dir DIR] [--extra-link LINK]...
//                     [--app-build N] [--app-version TEXT] [--package FILE]
//                     [--large-data]
//
// Prints exactly one line on standard output when ready:
//   ready https://api.m1.localhost:PORT /path/to/ca.pem
// Everything else (log lines, sign-in codes) goes to standard error.
#include <glib-unix.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "admin_routes.h"
#include "auth_routes.h"
#include "certificates.h"
#include "corp_routes.h"
#include "dev_routes.h"
#include "fault_switches.h"
#include "http_server.h"
#include "large_data.h"
#include "runtime/errors.h"
#include "runtime/loop.h"
#include "site_routes.h"
#include "store.h"
#include "support_routes.h"

using namespace quorvel;
using namespace quorvel::devserver;

namespace {

// Parsed command line. port stays -1 until --port is given, and parse rejects that default, so a
// successful parse always has a port in 0..65535.
struct Options {
  int port = -1;
  std::string stateDir;
  ServiceOptions service;
  bool largeData = false;
};

void usage(FILE* to) {
  std::fprintf(to,
               "usage: quorvel-devserver --port N [--state-dir DIR] [--extra-link LINK]...\n"
               "                         [--app-build N] [--app-version TEXT] [--package FILE] [--large-data]\n"
               "  --port N          HTTPS port on 127.0.0.1 (0 picks a free one)\n"
               "  --state-dir DIR   keep data and certificates in DIR (default: memory and a temporary folder)\n"
               "  --extra-link LINK put LINK in front of every subscription (repeatable)\n"
               "  --app-build N     build number the update manifest announces (default 1)\n"
               "  --app-version V   version name the update manifest announces (default 1.0.0)\n"
               "  --package FILE    serve FILE as the Linux package of the update\n"
               "  --large-data      add the large data for measurements (once per state folder)\n");
}

// Accepts only a whole decimal argument within lo..hi. An empty string, trailing characters
// ("80x") or a value out of range gives nullopt.
std::optional<int> number(const char* s, int lo, int hi) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < lo || v > hi) return std::nullopt;
  return int(v);
}

// Reads options left to right, and a repeated option overwrites the earlier value, except
// --extra-link, which appends. An unknown option, a missing value or no --port makes main print
// usage to standard error and exit with 2.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Help goes to standard output and ends the process at once, even when other arguments follow.
    if (a == "--help" || a == "-h") {
      usage(stdout);
      std::exit(0);
    }
    if (a == "--large-data") {
      o.largeData = true;
      continue;
    }
    // Every option but --large-data takes the next argument as its value, so a last option with
    // nothing after it fails the parse.
    if (i + 1 >= argc) return std::nullopt;
    const char* v = argv[++i];
    if (a == "--port") {
      auto n = number(v, 0, 65535);
      if (!n) return std::nullopt;
      o.port = *n;
    } else if (a == "--state-dir") {
      o.stateDir = v;
    } else if (a == "--extra-link") {
      o.service.extraLinks.push_back(v);
    } else if (a == "--app-build") {
      auto n = number(v, 0, 1 << 30);
      if (!n) return std::nullopt;
      o.service.appBuild = *n;
    } else if (a == "--app-version") {
      o.service.appVersion = v;
    } else if (a == "--package") {
      o.service.packageFile = v;
    } else {
      return std::nullopt;
    }
  }
  if (o.port < 0) return std::nullopt;
  return o;
}

// Deletes a folder and everything under it, depth first, ignoring errors. A symbolic link to a
// folder is removed as a link, because the IS_DIR test follows links and would otherwise descend
// into the target.
void removeTree(const std::string& path) {
  GDir* d = g_dir_open(path.c_str(), 0, nullptr);
  if (d) {
    while (const char* name = g_dir_read_name(d)) {
      std::string child = path + "/" + name;
      if (g_file_test(child.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(child.c_str(), G_FILE_TEST_IS_SYMLINK))
        removeTree(child);
      else
        g_remove(child.c_str());
    }
    g_dir_close(d);
  }
  g_rmdir(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Keys, state and pictures are for this user only.
  umask(077);
  auto options = parse(argc, argv);
  if (!options) {
    usage(stderr);
    return 2;
  }

  // Without --state-dir the certificates go into a fresh temporary folder that is removed at exit,
  // and the store gets the empty stateDir, so its data stays in memory. A given folder is created
  // with owner-only permissions when missing.
  std::string certDir = options->stateDir;
  std::string tempDir;
  if (certDir.empty()) {
    GError* error = nullptr;
    gchar* t = g_dir_make_tmp("quorvel-devserver-XXXXXX", &error);
    if (!t) {
      std::fprintf(stderr, "cannot make a temporary folder: %s\n", error->message);
      return 1;
    }
    tempDir = certDir = t;
    g_free(t);
  } else if (g_mkdir_with_parents(certDir.c_str(), 0700) != 0) {
    std::fprintf(stderr, "cannot make the state folder %s\n", certDir.c_str());
    return 1;
  }

  int code = 0;
  try {
    CertificateFiles certs;
    // The certificate coroutine runs to completion before anything listens. The folder and the
    // output pointer are parameters, so the coroutine frame holds its own copies.
    runUntilDone([](std::string dir, CertificateFiles* out) -> Task<void> {
      *out = co_await prepareCertificates(dir);
    }(certDir, &certs));

    Store store(options->stateDir);
    // The largeData flag is saved with the state, so with a state folder the data is added on the
    // first run only; in memory it is added on every start.
    if (options->largeData && !store.state().largeData) {
      addLargeData(store, LargeData{});
      store.state().largeData = true;
      store.save();
    }
    FaultSwitches faults;
    RequestLog log;
    ServiceContext ctx{store, faults, log, options->service};
    // The development endpoints get their own router, which is handed to the server separately.
    Router routes, devRoutes;
    addDevRoutes(devRoutes, ctx);
    addAuthRoutes(routes, ctx);
    addSiteRoutes(routes, ctx);
    addSupportRoutes(routes, ctx);
    addCorpRoutes(routes, ctx);
    addAdminRoutes(routes, ctx);

    HttpServer server(ServerParts{&store, &routes, &devRoutes, &faults, &log}, certs.serverCert, certs.serverKey);
    // With --port 0, listen returns the port the system picked, and that is the port announced.
    int port = server.listen(options->port);
    std::printf("ready https://api.m1.localhost:%d %s\n", port, certs.caCert.c_str());
    // Standard output is usually a pipe to the test harness, so it is flushed at once instead of
    // waiting in the buffer.
    std::fflush(stdout);
    std::fprintf(stderr, "quorvel-devserver on https://api.m1.localhost:%d (state: %s)\n", port,
                 options->stateDir.empty() ? "memory" : options->stateDir.c_str());

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // The unary plus turns the captureless lambda into a plain function pointer, as the GLib
    // signal callback needs; returning G_SOURCE_REMOVE drops the source after its first signal.
    auto quit = +[](gpointer l) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(l));
      return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGINT, quit, loop);
    g_unix_signal_add(SIGTERM, quit, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    // Saved again once SIGINT or SIGTERM has ended the loop.
    store.save();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel-devserver: %s\n", textOf(e).c_str());
    code = 1;
  }
  // The temporary folder is removed whether start-up succeeded or threw.
  if (!tempDir.empty()) removeTree(tempDir);
  return code;
}
