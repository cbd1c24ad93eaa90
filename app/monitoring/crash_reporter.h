#pragma once
// Error reporting: a build-time switch, off in the delivered build. When on,
// every failure of the start-up and of the work it spawns is scrubbed of
// personal data and sent to the reporting endpoint.
#include <optional>
#include <string>
#include <vector>

#include "runtime/task.h"

namespace quorvel {

struct ErrorEvent {
  struct User {
    std::string id;
    std::string email;
    std::string ipAddress;
  };
  struct ExceptionEntry {
    std::string type;
    std::optional<std::string> value;
  };
  struct Breadcrumb {
    std::optional<std::string> message;
  };
  std::optional<User> user;
  std::vector<ExceptionEntry> exceptions;
  std::vector<Breadcrumb> breadcrumbs;
};

namespace crash_reporter {

// Settings of the reporting client.
inline constexpr double kTracesSampleRate = 0.0;
inline constexpr bool kSendDefaultPii = false;

// Runs the start-up body; with reporting on, its failures (and failures of
// work it spawns) are captured, scrubbed and sent.
Task<void> runGuarded(Task<void> body);
bool reportingEnabled();

// The before-send hook: removes the user record and masks e-mail addresses,
// IPv4 addresses and lower-case UUIDs in exception values and breadcrumb
// messages. Never drops an event; changes it in place and returns it.
ErrorEvent& scrub(ErrorEvent& event);

}  // namespace crash_reporter
}  // namespace quorvel
