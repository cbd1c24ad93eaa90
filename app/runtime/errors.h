#pragma once
// Failure types shared by every layer, the one table of failure kinds with
// the sentence a person reads for each, and the text form a page shows.
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

typedef struct _GError GError;
typedef unsigned int GQuark;

namespace quorvel {

// Every kind of failure a person can meet. The first five are the failover's
// classes: after them the next mirror domain is tried.
enum class FailureKind {
  timeout,    // the attempt's own time limit ran out
  socket,     // refused, reset, name not resolved, unreachable
  transport,  // the HTTP client's own transport failure (aborted request etc.)
  tls,        // handshake or certificate
  protocol,   // HTTP protocol failure
  other,      // anything unforeseen (programming faults, local files)
  cancelled,
  // The backend's answers.
  unreadableAnswer,
  serverError,
  subscriptionFormat,
  subscriptionLink,
  subscriptionRefused,
  pictureUnavailable,
  // Signing in and connecting.
  signInNoConnection,
  permissionRefused,
  sessionExpired,
  accountCheckFailed,
  subscriptionInactive,
  noConfiguration,
  noServers,
  connectFailed,
  serverLink,
  unsupportedProtocol,
  coreMissing,
  coreNotIncluded,  // a package built without the core
  coreDidNotStart,
  otherInstance,  // another running client holds the core and its ports
  portsBusy,
  tunnelSilent,
  otherVpn,
  tunnelNotInstalled,
  adapterFailed,
  adapterStopped,
  // The self-update.
  downloadRefused,
  downloadIncomplete,
  downloadTooLarge,
  installFailed,
  // The desktop's autostart entry.
  autostartNotWritten,
  autostartNotRemoved,
};

struct FailureRule {
  FailureKind kind;
  // What a person reads; "{}" stands for the detail given with it.
  const char* sentence;
  bool triesNextDomain;
};

// The table, one row per kind in the enum's order.
std::span<const FailureRule> failureRules();
const FailureRule& ruleOf(FailureKind kind);
// The sentence of `kind`, its "{}" replaced by `detail`.
std::string sentenceOf(FailureKind kind, std::string_view detail = {});
bool triesNextDomain(FailureKind kind);

// A failure with its own text form. Pages show userText(failure).
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual std::string textForm() const { return what(); }
  // The kind whose sentence a person reads instead of the text form; none
  // when the text form is itself meant for people.
  virtual std::optional<FailureKind> shownAs() const { return std::nullopt; }
};

// The ordinary failure: its text form is "Exception: " + message.
class Exception : public Failure {
 public:
  using Failure::Failure;
  std::string textForm() const override { return std::string("Exception: ") + what(); }
};

// A bounded wait ran out of time.
class TimeoutError : public Failure {
 public:
  TimeoutError() : Failure("TimeoutException: the operation timed out") {}
  std::optional<FailureKind> shownAs() const override { return FailureKind::timeout; }
};

// A failed GLib/GIO call, with its error domain and code.
class GioError : public Failure {
 public:
  GioError(GQuark domain, int code, const std::string& message);
  // Takes ownership of `error` and frees it.
  static GioError take(GError* error);
  // The failure of work whose owner went away while it waited.
  static GioError cancellation(const std::string& message);
  GQuark domain() const { return errDomain; }
  int code() const { return errCode; }
  bool cancelled() const;
  std::optional<FailureKind> shownAs() const override;

 private:
  GQuark errDomain;
  int errCode;
};

// The HTTP exchange broke below the level of an answer (the failover class
// "transport failure"); its text form is its message.
class TransportError : public Failure {
 public:
  using Failure::Failure;
  std::optional<FailureKind> shownAs() const override { return FailureKind::transport; }
};

// The peer did not speak HTTP as the service does (middlebox answers, broken
// framing, oversized bodies); its text form is its message.
class HttpProtocolError : public Failure {
 public:
  using Failure::Failure;
  std::optional<FailureKind> shownAs() const override { return FailureKind::protocol; }
};

// Throws a GioError made from `error` when it is set (and frees it).
void throwIfError(GError* error);

// How a failed attempt is treated by the failover: one of its five classes,
// else `other` (raised at once: cancellation, failures that speak for
// themselves, programming faults).
FailureKind classifyFailure(std::exception_ptr e);

// Text form of a failure: a Failure's own form, else "Exception: " + what().
std::string textOf(const std::exception& e);
std::string textOf(std::exception_ptr e);
// Removes a leading "Exception: " from a text form, as pages show it.
std::string stripException(const std::string& text);
// What a page shows for a failure: its kind's sentence, or its own text with
// a leading "Exception: " removed, without control characters and cut to a
// few lines.
std::string userText(const std::exception& e);
std::string userText(std::exception_ptr e);

}  // namespace quorvel
