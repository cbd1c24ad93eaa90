#pragma once
// What the full-tunnel service needs to know about the server in use.
#include <string>
#include <vector>

#include "runtime/task.h"

namespace quorvel {

// IPv4 addresses of the host in a share link, as texts: the literal itself, or
// a lookup (IPv4 only, 3 seconds at most), distinct, at most 8. IPv6 literals
// and every failure give an empty list. Never raises.
Task<std::vector<std::string>> serverAddressesFor(std::string link);

}  // namespace quorvel
