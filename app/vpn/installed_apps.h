#pragma once
// The current user's running programs, offered for sending around the VPN.
#include <string>
#include <vector>

#include "runtime/task.h"

namespace quorvel {

struct InstalledApp {
  std::string appId;  // the process name: what is stored and handed to the tunnel
  std::string label;  // the name shown
  bool isSystem = false;  // desktop and system services, shown apart
  bool operator==(const InstalledApp&) const = default;
};

// Distinct process names of the user's running programs (shells, kernel
// workers, the core, the tunnel and this program left out), sorted by label
// in lower case. Raises when the process lister cannot be started.
Task<std::vector<InstalledApp>> loadInstalledApps();

}  // namespace quorvel
