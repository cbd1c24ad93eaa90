/*
 * Finds a TCP port on IPv4 loopback that is free at the moment of the call.
 */
#include "support/ui/screens_harness.h"

#include <gio/gio.h>

namespace quorvel::test {

int unusedLoopbackPort() {
  GSocket* s = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* addr = g_inet_socket_address_new(lo, 0);
  // Binding to port 0 lets the system choose a free port. Reading the bound address reveals it,
  // and closing the socket releases it. Port 9 is returned if the address cannot be read.
  g_socket_bind(s, addr, FALSE, nullptr);
  GSocketAddress* bound = g_socket_get_local_address(s, nullptr);
  int port = bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 9;
  if (bound) g_object_unref(bound);
  g_object_unref(addr);
  g_object_unref(lo);
  g_socket_close(s, nullptr);
  g_object_unref(s);
  return port;
}

}  // namespace quorvel::test
