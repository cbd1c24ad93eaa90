/*
 * Sends scrubbed error reports when the build switch turns reporting on. runGuarded wraps the
 * start-up task and installs a spawn-failure hook, and each failure becomes an ErrorEvent through
 * eventFor. scrub then changes that event in place, toJson serialises it, and post sends it in the
 * background through a libsoup session.
 */
#include "monitoring/crash_reporter.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "build_config.h"
#include "runtime/async.h"
#include "runtime/errors.h"

namespace quorvel::crash_reporter {

namespace {

// Each pattern is compiled once, on first use, and shared from then on.
const std::regex& emailPattern() {
  static const std::regex re(R"([\w.+-]+@[\w-]+\.[\w.-]+)");
  return re;
}
const std::regex& ipv4Pattern() {
  static const std::regex re(R"(\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b)");
  return re;
}
const std::regex& idPattern() {
  static const std::regex re(R"(\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)");
  return re;
}

void scrubText(std::string& text) {
  text = std::regex_replace(text, emailPattern(), "[email]");
  text = std::regex_replace(text, ipv4Pattern(), "[ip]");
  text = std::regex_replace(text, idPattern(), "[id]");
}

// The user field is always written as null, and an absent exception value or breadcrumb message is
// written as an empty string.
std::string toJson(const ErrorEvent& event) {
  nlohmann::json doc;
  doc["platform"] = "native";
  doc["release"] = build::kVersionName;
  doc["user"] = nullptr;
  auto& values = doc["exception"]["values"] = nlohmann::json::array();
  for (auto& e : event.exceptions) values.push_back({{"type", e.type}, {"value", e.value ? *e.value : ""}});
  auto& crumbs = doc["breadcrumbs"] = nlohmann::json::array();
  for (auto& b : event.breadcrumbs) crumbs.push_back({{"message", b.message ? *b.message : ""}});
  // Compact output keeps non-ASCII text as it is and replaces invalid UTF-8 instead of throwing.
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Posts one scrubbed event as JSON to the reporting endpoint; delivery
// problems are only logged.
Task<void> post(std::string body) {
  // The session gets a 15 second timeout, and both the session and the message are released on
  // every path out of the function.
  SoupSession* session = soup_session_new_with_options("timeout", 15, nullptr);
  SoupMessage* msg = soup_message_new("POST", build::kCrashEndpoint);
  if (!msg) {
    g_object_unref(session);
    co_return;
  }
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
  g_bytes_unref(bytes);
  // The coroutine suspends until libsoup completes the request; the session and message live in
  // the coroutine frame until then.
  GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    soup_session_send_and_read_async(session, msg, G_PRIORITY_DEFAULT, c, cb, d);
  });
  GError* error = nullptr;
  // The response body is read and then discarded, and only a transport error is logged.
  GBytes* answer = soup_session_send_and_read_finish(session, res, &error);
  if (answer) g_bytes_unref(answer);
  if (error) {
    g_debug("error report not delivered: %s", error->message);
    g_error_free(error);
  }
  g_object_unref(msg);
  g_object_unref(session);
}

void send(ErrorEvent event) {
  // An empty endpoint disables sending even when reporting is switched on.
  if (std::string(build::kCrashEndpoint).empty()) return;
  scrub(event);
  spawnQuietly(post(toJson(event)));
}

// The where label goes into the type field and the failure's text into the value field, so a
// start-up failure gets the type "start-up".
ErrorEvent eventFor(const std::string& where, std::exception_ptr failure) {
  ErrorEvent event;
  event.exceptions.push_back({where, textOf(failure)});
  return event;
}

}  // namespace

bool reportingEnabled() { return build::kCrashReporting; }

ErrorEvent& scrub(ErrorEvent& event) {
  event.user.reset();
  for (auto& e : event.exceptions)
    if (e.value) scrubText(*e.value);
  for (auto& b : event.breadcrumbs)
    if (b.message) scrubText(*b.message);
  return event;
}

Task<void> runGuarded(Task<void> body) {
  // With reporting off, the body runs with no hook installed and nothing is caught.
  if (!reportingEnabled()) {
    co_await std::move(body);
    co_return;
  }
  // The hook is installed before the body runs, so failures of work spawned during start-up are
  // also sent.
  setSpawnFailureHook([](const std::string& what, std::exception_ptr failure) { send(eventFor(what, failure)); });
  try {
    co_await std::move(body);
  } catch (...) {
    send(eventFor("start-up", std::current_exception()));
    // The exception is rethrown after sending, so the caller still sees the start-up failure.
    throw;
  }
}

}  // namespace quorvel::crash_reporter
