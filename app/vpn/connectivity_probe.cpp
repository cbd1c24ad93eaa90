/*
 * Decides whether the internet is reachable by racing one plain HTTP GET per target, each on its
 * own libsoup session, either straight to the target's address or through an HTTP proxy. The first
 * request that answers 200 or 204 settles the answer as true. If every request fails, or the
 * overall timer fires first, the answer is false. A shared Race holds the single answer, the
 * suspended caller and the sessions: runOne reports into it and probeInternet waits on it. Once
 * settled, probeInternet cancels the scope and aborts every session so that no connection outlives
 * the probe.
 */
#include "runtime/gobject_ptr.h"
#include "vpn/connectivity_probe.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <coroutine>
#include <memory>

#include "runtime/async.h"
#include "runtime/loop.h"

namespace quorvel {

std::vector<ProbeTarget> defaultProbeTargets() {
  // Each target gives an address used for direct requests, a port, a path, and the host name sent
  // as the Host header or put in the URL when a proxy is used.
  return {
      {"1.1.1.1", 80, "/generate_204", "cp.cloudflare.com"},
      {"1.0.0.1", 80, "/generate_204", "cp.cloudflare.com"},
      {"17.253.144.10", 80, "/hotspot-detect.html", "captive.apple.com"},
  };
}

namespace {

template <class T>
GPtr<T> ref(T* p) {
  // g_object_ref adds a reference, so the GPtr owns its own reference and the caller's reference
  // stays untouched.
  return GPtr<T>(static_cast<T*>(g_object_ref(p)));
}

std::string urlFor(const std::string& host, int port, const std::string& path) {
  std::string url = "http://" + host;
  if (port != 80) url += ":" + std::to_string(port);
  return url + path;
}

Task<GInputStream*> sendRequest(SoupSession* s, SoupMessage* m) {
  // GIO may call back after the caller gave up; keep both alive until then.
  auto session = ref(s);
  auto message = ref(m);
  GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    soup_session_send_async(session.get(), message.get(), G_PRIORITY_DEFAULT, c, cb, d);
  });
  GError* error = nullptr;
  GInputStream* in = soup_session_send_finish(session.get(), res, &error);
  throwIfError(error);
  co_return in;
}

Task<void> drain(GInputStream* s) {
  auto in = ref(s);
  while (true) {
    GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
      g_input_stream_read_bytes_async(in.get(), 8192, G_PRIORITY_DEFAULT, c, cb, d);
    });
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(in.get(), res, &error);
    throwIfError(error);
    gsize size = g_bytes_get_size(bytes);
    g_bytes_unref(bytes);
    // A zero-length read marks the end of the stream, so the whole body is read before the status
    // is taken.
    if (size == 0) co_return;
  }
}

// One request; true for 200 or 204, false for anything else, never raises.
Task<bool> probeOne(SoupSession* session, std::string url, std::string hostName, unsigned timeoutMs) {
  GPtr<SoupMessage> msg(soup_message_new("GET", url.c_str()));
  if (!msg) co_return false;
  // Exactly one request: a redirect (a captive portal's login page) is no
  // internet, whatever the page it leads to answers.
  soup_message_add_flags(msg.get(), SOUP_MESSAGE_NO_REDIRECT);
  try {
    // A request to a bare address still names the host the target expects.
    soup_message_headers_replace(soup_message_get_request_headers(msg.get()), "Host", hostName.c_str());
    // Sending and draining each get their own timeout, so one probe may take up to twice
    // timeoutMs; the overall timer bounds the race.
    GPtr<GInputStream> body(co_await withTimeout(timeoutMs, sendRequest(session, msg.get())));
    co_await withTimeout(timeoutMs, drain(body.get()));
    guint status = soup_message_get_status(msg.get());
    co_return status == SOUP_STATUS_NO_CONTENT || status == SOUP_STATUS_OK;
  } catch (...) {
    co_return false;
  }
}

// The one-shot overall answer, shared with the racing requests.
struct Race {
  std::optional<bool> answer;
  std::coroutine_handle<> waiter;
  int outstanding = 0;
  guint timer = 0;
  std::vector<GPtr<SoupSession>> sessions;

  // Only the first call counts and later ones return at once; it removes the pending timer and
  // resumes the waiter if one is suspended.
  void give(bool value) {
    if (answer) return;
    answer = value;
    if (timer) g_source_remove(timer);
    timer = 0;
    if (auto h = std::exchange(waiter, {})) {
      // Resumed from the loop, never from inside a session's callback.
      postToLoop([h] { h.resume(); });
    }
  }
};

Task<void> runOne(std::shared_ptr<Race> race, SoupSession* session, std::string url, std::string hostName,
                  unsigned timeoutMs) {
  bool ok = co_await probeOne(session, std::move(url), std::move(hostName), timeoutMs);
  // Only failures count down outstanding, so false is given when the last request fails and no
  // success came before it.
  if (ok && !race->answer) {
    race->give(true);
  } else if (--race->outstanding == 0 && !race->answer) {
    race->give(false);
  }
}

}  // namespace

Task<bool> probeInternet(std::optional<std::string> proxy, unsigned timeoutMs, std::vector<ProbeTarget> targets) {
  auto parent = co_await currentScope();
  auto scope = std::make_shared<CancelScope>(parent);
  auto race = std::make_shared<Race>();
  race->outstanding = int(targets.size());
  // With no targets the answer is false at once, and both the timer and the wait are skipped.
  if (targets.empty()) race->answer = false;

  // Session timeouts are whole seconds, rounded up and at least one: 1500 ms gives 2 and 0 ms
  // gives 1.
  guint seconds = std::max(1u, (timeoutMs + 999) / 1000);
  GPtr<GProxyResolver> resolver;
  // Without a proxy the resolver stays null.
  if (proxy) resolver.reset(g_simple_proxy_resolver_new(("http://" + *proxy).c_str(), nullptr));

  for (const auto& t : targets) {
    GPtr<SoupSession> session(soup_session_new_with_options("timeout", seconds, "idle-timeout", seconds, nullptr));
    // Direct means direct: never the desktop's proxy settings, which may point
    // at our own core.
    soup_session_set_proxy_resolver(session.get(), resolver.get());
    // Through a proxy the URL names the host, which the proxy resolves; direct requests go to the
    // address.
    std::string url = proxy ? urlFor(t.hostName, t.port, t.path) : urlFor(t.host, t.port, t.path);
    SoupSession* raw = session.get();
    race->sessions.push_back(std::move(session));
    detail::startDetached(runOne(race, raw, url, t.hostName, timeoutMs), scope);
  }

  if (!race->answer) {
    struct Keep {
      std::weak_ptr<Race> race;
    };
    // The timer holds only a weak reference, so it does nothing once the race is gone; its destroy
    // notify deletes the Keep.
    race->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, timeoutMs,
        +[](gpointer data) -> gboolean {
          if (auto r = static_cast<Keep*>(data)->race.lock()) {
            r->timer = 0;
            r->give(false);
          }
          return G_SOURCE_REMOVE;
        },
        new Keep{race}, +[](gpointer data) { delete static_cast<Keep*>(data); });
    // A raw pointer: GCC 12 may destroy an aggregate awaiter temporary twice.
    struct Wait {
      Race* race;
      bool await_ready() noexcept { return race->answer.has_value(); }
      void await_suspend(std::coroutine_handle<> h) noexcept { race->waiter = h; }
      void await_resume() noexcept {}
    };
    // Resumed by give through the loop; await_ready skips suspending when the answer is already
    // set.
    co_await Wait{race.get()};
  }

  // No connection outlives the probe.
  scope->cancel();
  for (auto& s : race->sessions) soup_session_abort(s.get());
  co_return *race->answer;
}

}  // namespace quorvel
