// quorvel-standin-core [--talking]
//
// Sets up the loopback core chain of the engine tests and prints, as one JSON
// line, what a client needs to use it: the core directory (launcher and data
// files), a share link to the VLESS server, and the check server that stands
// in for the connectivity-check addresses. Runs until SIGINT or SIGTERM, then
// stops the server core and removes its files. `--talking` adds the "say"
// file: every line written to it is printed by the client core.
#include <glib-unix.h>
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "support/core_fixture.h"

int main(int argc, char** argv) {
  bool talking = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--talking") == 0) {
      talking = true;
    } else {
      std::fprintf(stderr, "usage: %s [--talking]\n", argv[0]);
      return 2;
    }
  }
  quorvel::test::StandInCore core(talking);
  if (!core.ok()) {
    std::fprintf(stderr, "%s\n", core.error().c_str());
    return 1;
  }
  auto& check = core.checkServer();
  nlohmann::json out = {
      {"core_dir", core.coreDir()},
      {"link", core.link()},
      {"check", {{"host", check.address()}, {"port", check.port()}, {"path", "/generate_204"}}},
      {"server_exit_address", quorvel::test::StandInCore::kServerExitAddress},
  };
  std::printf("%s\n", out.dump().c_str());
  std::fflush(stdout);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = +[](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGINT, quit, loop);
  g_unix_signal_add(SIGTERM, quit, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
