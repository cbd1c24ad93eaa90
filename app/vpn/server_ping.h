#pragma once
// Measuring a server from here: the TCP connect time as its ping and, for
// Reality servers, a TLS handshake with the camouflage name as proof that the
// server really answers. Only the server's own host and port are contacted.
#include <optional>
#include <string>

#include "runtime/task.h"
#include "vpn/server_info.h"

namespace quorvel {

// Time limits of one measurement, in milliseconds.
struct PingLimits {
  unsigned connectMs = 3000;       // each ping attempt
  unsigned checkConnectMs = 4000;  // the TCP step of the TLS check
  unsigned handshakeMs = 4000;     // the TLS step of the TLS check
};

// The connect time in ms, or none. Two attempts, the second only after the
// first gave a time; the smaller time counts. A hysteria2 server listens on
// UDP, so a refused TCP connection proves its host answers and counts too.
Task<std::optional<int>> ping(VpnServer server, PingLimits limits = {});

// True when a TLS handshake with the REALITY server name succeeds (any
// certificate is accepted), false when the connection or the handshake fails,
// none when the server is not a Reality server.
Task<std::optional<bool>> realCheck(VpnServer server, PingLimits limits = {});

// The link's "sni" when its "security" is "reality" and the name is not empty.
std::optional<std::string> realitySni(const VpnServer& server);

}  // namespace quorvel
