// The stand-in side of `make run`: writes a core directory for the demo
// client (a launcher over Debian's v2ray and minimal data files), starts a
// loopback VLESS server and a connectivity-check server that answers 204,
// prints the share link of the VLESS server and runs until it is stopped.
//
//   quorvel-demo-core CORE_DIR CHECK_PORT
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <string>

#include "support/core_fixture.h"

namespace {

const char kAnswer[] = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer) {
  // Read whatever the request sends, answer 204 and close.
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  char buffer[4096];
  g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  g_output_stream_write_all(out, kAnswer, sizeof kAnswer - 1, nullptr, nullptr, nullptr);
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CORE_DIR CHECK_PORT\n", argv[0]);
    return 2;
  }
  std::string coreDir = argv[1];
  int checkPort = std::atoi(argv[2]);
  gchar* v2ray = g_find_program_in_path("v2ray");
  if (!v2ray) {
    std::fprintf(stderr, "v2ray is not installed (scripts/install-deps.sh installs it)\n");
    return 1;
  }
  g_mkdir_with_parents(coreDir.c_str(), 0700);
  quorvel::test::writeGeoFiles(coreDir);
  quorvel::test::writeCoreLauncher(coreDir, v2ray);
  g_free(v2ray);

  GSocketService* check = g_socket_service_new();
  GInetAddress* loopback = g_inet_address_new_from_string("127.0.0.1");
  GSocketAddress* address = g_inet_socket_address_new(loopback, guint16(checkPort));
  GError* error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(check), address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                     nullptr, nullptr, &error)) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d: %s\n", checkPort, error->message);
    return 1;
  }
  g_signal_connect(check, "incoming", G_CALLBACK(onIncoming), nullptr);
  g_socket_service_start(check);

  quorvel::test::StandInCore server;
  if (!server.ok()) {
    std::fprintf(stderr, "the stand-in server did not start: %s\n", server.error().c_str());
    return 1;
  }
  std::printf("link %s\n", server.link().c_str());
  std::fflush(stdout);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = +[](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  g_main_loop_run(loop);
  return 0;
}
