// Mirror-domain bookkeeping and the failover pass, driven by in-process
// performers so every fault can sit on every position without a network.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <map>

#include "api/endpoints.h"
#include "runtime/async.h"
#include "runtime/pref_store.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

// Three mirror domains in the order they are configured. The first one is the domain in use when
// nothing valid is saved, and the tests below assume that.
const std::vector<std::string> kMirrors{"m1.localhost", "m2.localhost", "m3.localhost"};

// Each test gets its own temporary directory for preference files and an Endpoints built from the
// three mirrors on port 8443.
class EndpointsTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  Endpoints endpoints{EndpointConfig{kMirrors, 8443, ""}};
};

// A saved domain is restored only when it equals one of the mirrors exactly. A foreign host, a
// subdomain of a mirror, another letter case and the empty string all fall back to the first
// mirror.
TEST_F(EndpointsTest, InitRestoresOnlyOneOfTheMirrors) {
  struct Case {
    std::optional<std::string> saved;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "m1.localhost"},
      {"m2.localhost", "m2.localhost"},
      {"m3.localhost", "m3.localhost"},
      {"evil.example", "m1.localhost"},
      {"api.m2.localhost", "m1.localhost"},
      {"M2.LOCALHOST", "m1.localhost"},
      {"", "m1.localhost"},
  };
  for (const auto& c : cases) {
    // The loop depends on configure resetting the domain in use. Without it, the m2 or m3 restored
    // by one case would still be there when a later case expects m1.
    endpoints.configure(EndpointConfig{kMirrors, 8443, ""});
    PrefStore prefs(dir.file("p.json"));
    // Every pass reopens the same file, so the key is removed first. Otherwise the nullopt case
    // could see a value an earlier case left behind.
    prefs.remove("api_domain");
    if (c.saved) prefs.setString("api_domain", *c.saved);
    endpoints.init(prefs);
    // The saved value is streamed into the failure message so a failing row can be identified.
    EXPECT_EQ(endpoints.domain(), c.expected) << c.saved.value_or("<none>");
    endpoints.configure(EndpointConfig{kMirrors, 8443, ""});
  }
}

// A number stored under the key is not read as a domain, and the first mirror stays in use.
TEST_F(EndpointsTest, InitIgnoresAValueOfAnotherType) {
  PrefStore prefs(dir.file("p.json"));
  prefs.setInt("api_domain", 2);
  endpoints.init(prefs);
  EXPECT_EQ(endpoints.domain(), "m1.localhost");
}

// order() puts the domain in use first and the remaining mirrors in their configured order. For
// example, after remembering m3 the result is m3, m1, m2, not m3, m2, m1.
TEST_F(EndpointsTest, OrderPutsTheDomainInUseFirst) {
  EXPECT_EQ(endpoints.order(), kMirrors);
  endpoints.remember("m2.localhost");
  EXPECT_EQ(endpoints.order(), (std::vector<std::string>{"m2.localhost", "m1.localhost", "m3.localhost"}));
  endpoints.remember("m3.localhost");
  EXPECT_EQ(endpoints.order(), (std::vector<std::string>{"m3.localhost", "m1.localhost", "m2.localhost"}));
}

// remember writes to the store handed to init, and only when the domain actually changes.
// Remembering the current m1 leaves the key absent.
TEST_F(EndpointsTest, RememberPersistsOnlyChanges) {
  PrefStore prefs(dir.file("p.json"));
  endpoints.init(prefs);
  endpoints.remember("m1.localhost");
  EXPECT_FALSE(prefs.contains("api_domain"));  // equal domain: nothing happens
  endpoints.remember("m3.localhost");
  EXPECT_EQ(prefs.getString("api_domain"), "m3.localhost");
  // Reopening the file after flush checks that the value reached disk, not only the open store.
  prefs.flush();
  PrefStore reopened(dir.file("p.json"));
  EXPECT_EQ(reopened.getString("api_domain"), "m3.localhost");
}

// ourDomainOf returns the mirror, in its configured spelling, when the host equals it or ends in
// "." plus it, compared without case. "xm1.localhost" fails the label boundary,
// "m1.localhost.evil.example" only contains a mirror, and a bare "localhost", an IP address or an
// unparsable text give nullopt.
TEST_F(EndpointsTest, OurDomainOfMatchesWholeLabelsOnly) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://m1.localhost/x", "m1.localhost"},
      {"https://api.m2.localhost:8443/sub/abc", "m2.localhost"},
      {"https://a.b.m3.localhost/", "m3.localhost"},
      {"https://xm1.localhost/", std::nullopt},
      {"https://m1.localhost.evil.example/", std::nullopt},
      {"https://localhost/", std::nullopt},
      {"https://127.0.0.1:8443/sub", std::nullopt},
      {"not a uri", std::nullopt},
      // Host names know no case.
      {"https://API.M2.LOCALHOST/sub/x", "m2.localhost"},
      {"https://Api.M1.Localhost:8443/x", "m1.localhost"},
      {"https://XM1.LOCALHOST/", std::nullopt},
  };
  for (const auto& [uri, expected] : cases) EXPECT_EQ(endpoints.ourDomainOf(uri), expected) << uri;
}

// onDomain replaces only the mirror part of the host. Scheme, subdomain labels (with their case),
// port, escaped path, query and fragment are kept byte for byte. A foreign host or an IP comes
// back unchanged, and the new domain is written as given, so "API.M1.LOCALHOST" becomes
// "API.m3.localhost".
TEST_F(EndpointsTest, OnDomainSwapsOnlyTheMirrorSuffix) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"https://sub.m1.localhost:8443/s/abc?x=1&y=%20#frag", "m3.localhost",
       "https://sub.m3.localhost:8443/s/abc?x=1&y=%20#frag"},
      {"https://m2.localhost/app.deb", "m1.localhost", "https://m1.localhost/app.deb"},
      {"https://api.m1.localhost/a%2Fb", "m2.localhost", "https://api.m2.localhost/a%2Fb"},
      {"https://foreign.example/sub/abc", "m3.localhost", "https://foreign.example/sub/abc"},
      {"https://127.0.0.1:8443/x", "m2.localhost", "https://127.0.0.1:8443/x"},
      {"https://API.M1.LOCALHOST/sub/x", "m3.localhost", "https://API.m3.localhost/sub/x"},
  };
  for (const auto& [uri, domain, expected] : cases) EXPECT_EQ(endpoints.onDomain(uri, domain), expected) << uri;
}

// URLs are built as scheme, optional "api." prefix, domain, then ":port". The port is omitted only
// when it is 443, which configure switches to here.
TEST_F(EndpointsTest, UrlsCarryThePortUnlessItIsTheDefault) {
  EXPECT_EQ(endpoints.site(), "https://m1.localhost:8443");
  EXPECT_EQ(endpoints.apiUrl("m2.localhost", "/me"), "https://api.m2.localhost:8443/me");
  EXPECT_EQ(endpoints.siteUrl("m3.localhost", "/app-version.json"), "https://m3.localhost:8443/app-version.json");
  endpoints.configure(EndpointConfig{kMirrors, 443, ""});
  EXPECT_EQ(endpoints.site(), "https://m1.localhost");
  EXPECT_EQ(endpoints.apiUrl("m1.localhost", "/me"), "https://api.m1.localhost/me");
}

// Whatever the build supplies, the defaults must list exactly three non-empty mirrors.
TEST(EndpointConfigTest, BuildDefaultsAreThreeMirrors) {
  auto c = EndpointConfig::fromBuild();
  EXPECT_EQ(c.mirrors.size(), 3u);
  for (const auto& m : c.mirrors) EXPECT_FALSE(m.empty());
}

// Each row pairs an exception with its class. The loop also checks that only FailureKind::other
// stops the failover. A cancelled GIO operation counts as other, so a cancellation is never
// retried on another domain, while partial input counts as transport.
TEST(FailureKinds, TableOfFailoverClasses) {
  struct Case {
    std::exception_ptr error;
    FailureKind kind;
  };
  auto gio = [](GQuark d, int c) { return std::make_exception_ptr(GioError(d, c, "x")); };
  const Case cases[] = {
      {std::make_exception_ptr(TimeoutError()), FailureKind::timeout},
      {gio(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED), FailureKind::socket},
      {gio(G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED), FailureKind::socket},
      {gio(G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE), FailureKind::socket},
      {gio(G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE), FailureKind::socket},
      {gio(G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND), FailureKind::socket},
      {gio(G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT), FailureKind::transport},
      {std::make_exception_ptr(TransportError("x")), FailureKind::transport},
      {gio(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE), FailureKind::tls},
      {gio(G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE), FailureKind::tls},
      {gio(SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING), FailureKind::protocol},
      {std::make_exception_ptr(HttpProtocolError("x")), FailureKind::protocol},
      {gio(G_IO_ERROR, G_IO_ERROR_CANCELLED), FailureKind::other},
      {std::make_exception_ptr(Exception("x")), FailureKind::other},
      {std::make_exception_ptr(std::logic_error("x")), FailureKind::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classifyFailure(c.error), c.kind) << textOf(c.error);
    EXPECT_EQ(triesNextDomain(c.kind), c.kind != FailureKind::other);
  }
}

// ---- send, with scripted outcomes per domain ----

enum class Fault { ok, hang, refused, reset, tls, protocol, status451, status522, html403, json403, status500, other };

// faults maps each domain to its scripted outcome. tried records, in call order, each domain the
// performer was asked for, or the whole URI when no domain matched.
struct Script {
  std::map<std::string, Fault> faults;
  std::vector<std::string> tried;
};

// Builds an answer with a lowercase content-type header, so the send logic can inspect the type of
// a 403.
HttpAnswer answerWith(int status, std::string type, std::string body) {
  HttpAnswer a;
  a.status = status;
  a.headers["content-type"] = std::move(type);
  a.body = std::move(body);
  return a;
}

// Turns a fault into either an answer or a thrown error. The ok answer echoes the URI in its body
// so a test can tell which domain served it. hang sleeps a minute, so only send's own limit ends
// it. The 451, 522 and HTML 403 cases are real answers that send has to judge, while json403 and
// 500 stand for the service's own replies.
Task<HttpAnswer> perform(Fault f, std::string uri) {
  switch (f) {
    case Fault::ok:
      co_return answerWith(200, "application/json", "{\"from\":\"" + uri + "\"}");
    case Fault::hang:
      co_await sleep(60000);
      co_return answerWith(200, "application/json", "{}");
    case Fault::refused:
      throw GioError(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "Could not connect: Connection refused");
    case Fault::reset:
      throw GioError(G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "Connection reset by peer");
    case Fault::tls:
      throw GioError(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, "Unacceptable TLS certificate");
    case Fault::protocol:
      throw GioError(SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING, "Could not parse HTTP response");
    case Fault::status451:
      co_return answerWith(451, "text/plain", "blocked");
    case Fault::status522:
      co_return answerWith(522, "text/html", "<html/>");
    case Fault::html403:
      co_return answerWith(403, "text/html; charset=utf-8", "<html>denied</html>");
    case Fault::json403:
      co_return answerWith(403, "application/json", "{\"detail\":\"no\"}");
    case Fault::status500:
      co_return answerWith(500, "application/json", "{}");
    case Fault::other:
      throw Exception("programming fault");
  }
  // Reached only for a value outside the enumerators. It gives every path through the coroutine a
  // co_return.
  co_return HttpAnswer{};
}

// After a run, exactly one of the two members is set: the answer on success, the caught exception
// on failure.
struct Outcome {
  std::optional<HttpAnswer> answer;
  std::exception_ptr error;
};

// Runs a single send to completion on the test loop, with 20000 as the outer limit. first and next
// go to send unchanged; the hang cases end only through them, so they must stay well below that
// limit.
Outcome runSend(Endpoints& endpoints, Script& script, unsigned first = 300, unsigned next = 200) {
  Outcome out;
  test::runTask(
      [](Endpoints& endpoints, Script& s, Outcome& o, unsigned first, unsigned next) -> Task<void> {
        try {
          Endpoints* e = &endpoints;
          // Each domain send tries becomes that domain's "/me" API URL, which carries ":8443"
          // under the fixture's configuration.
          Endpoints::UriBuilder uriFor = [e](const std::string& d) { return e->apiUrl(d, "/me"); };
          Endpoints::Performer performer = [&s](std::string uri) {
            for (const auto& [domain, fault] : s.faults) {
              // The pattern includes the ":" after the domain, so it matches only URLs that carry
              // a port. With port 443 the match would fail, and the URI would be recorded whole
              // and answered ok.
              if (uri.find("api." + domain + ":") != std::string::npos) {
                s.tried.push_back(domain);
                return perform(fault, uri);
              }
            }
            // A URI matching no scripted domain is still answered, so an unexpected request shows
            // up in tried instead of hanging the test.
            s.tried.push_back(uri);
            return perform(Fault::ok, uri);
          };
          o.answer = co_await endpoints.send(std::move(uriFor), std::move(performer), first, next);
        } catch (...) {
          // Any failure is stored, not rethrown, so the caller can inspect its class and text.
          o.error = std::current_exception();
        }
      }(endpoints, script, out, first, next),
      20000);
  return out;
}

std::string textOfOutcome(const Outcome& o) { return o.error ? textOf(o.error) : "<answer>"; }

// Every failover fault, on the first and on the second position, falls
// through to the next domain, whose answer is returned and remembered.
TEST_F(EndpointsTest, EachFailoverFaultOnEachPositionMovesOn) {
  // These are the faults that must fail over. The HTML 403 is among them and the JSON 403 is not:
  // only an answer that does not look like the service's own is skipped.
  const Fault faults[] = {Fault::hang,     Fault::refused,   Fault::reset,     Fault::tls,
                          Fault::protocol, Fault::status451, Fault::status522, Fault::html403};
  for (Fault f : faults) {
    for (int position = 0; position < 2; ++position) {
      // Configure, the preference key and init are reset on every pass, so each run starts on m1
      // with nothing saved.
      endpoints.configure(EndpointConfig{kMirrors, 8443, ""});
      PrefStore prefs(dir.file("p.json"));
      prefs.remove("api_domain");
      endpoints.init(prefs);
      Script s;
      s.faults = {{"m1.localhost", Fault::ok}, {"m2.localhost", Fault::ok}, {"m3.localhost", Fault::ok}};
      // The fault goes on positions 0 through position. With position 1, m1 and m2 fail, m3 must
      // win, and three domains are tried.
      for (int i = 0; i <= position; ++i) s.faults[kMirrors[i]] = f;
      auto o = runSend(endpoints, s);
      SCOPED_TRACE(::testing::Message() << "fault " << int(f) << " on positions 0.." << position);
      ASSERT_TRUE(o.answer) << textOfOutcome(o);
      EXPECT_EQ(o.answer->status, 200);
      std::string winner = kMirrors[position + 1];
      // The winner's host appears in the body because the ok performer echoes the URI it was
      // given.
      EXPECT_NE(o.answer->body.find("api." + winner), std::string::npos);
      EXPECT_EQ(endpoints.domain(), winner);
      // The winning domain is written to the store bound by init, not only kept in memory.
      EXPECT_EQ(prefs.getString("api_domain"), winner);
      // Each domain is tried at most once, in order, with no retry of a failed one.
      EXPECT_EQ(s.tried.size(), size_t(position + 2));
    }
  }
}

// A JSON 403 and a 500 come from the service itself. They are returned as they are, after only m1
// was tried.
TEST_F(EndpointsTest, AnswersOfTheServiceAreReturnedWhateverTheirStatus) {
  for (Fault f : {Fault::json403, Fault::status500}) {
    Script s;
    s.faults = {{"m1.localhost", f}};
    auto o = runSend(endpoints, s);
    ASSERT_TRUE(o.answer) << textOfOutcome(o);
    EXPECT_EQ(s.tried, std::vector<std::string>{"m1.localhost"});
  }
  Script s;
  s.faults = {{"m1.localhost", Fault::json403}};
  // The answer's own status reaches the caller, not a replacement.
  EXPECT_EQ(runSend(endpoints, s).answer->status, 403);
}

// A failure of class other is raised from the first attempt. m2 is never called, and the domain in
// use stays m1.
TEST_F(EndpointsTest, OtherFailuresAreRaisedAtOnce) {
  Script s;
  s.faults = {{"m1.localhost", Fault::other}, {"m2.localhost", Fault::ok}};
  auto o = runSend(endpoints, s);
  ASSERT_TRUE(o.error);
  EXPECT_EQ(textOf(o.error), "Exception: programming fault");
  EXPECT_EQ(s.tried, std::vector<std::string>{"m1.localhost"});
  EXPECT_EQ(endpoints.domain(), "m1.localhost");
}

// Once m2 is remembered it is tried first, followed by m1 and m3 in configured order. Success on
// m3 then makes m3 the domain in use.
TEST_F(EndpointsTest, WithTheSecondRememberedItIsTriedFirstThenPrimaryThenThird) {
  endpoints.remember("m2.localhost");
  Script s;
  s.faults = {{"m1.localhost", Fault::refused}, {"m2.localhost", Fault::refused}, {"m3.localhost", Fault::ok}};
  auto o = runSend(endpoints, s);
  ASSERT_TRUE(o.answer);
  EXPECT_EQ(s.tried, (std::vector<std::string>{"m2.localhost", "m1.localhost", "m3.localhost"}));
  EXPECT_EQ(endpoints.domain(), "m3.localhost");
}

// What surfaces after all three domains failed.
TEST_F(EndpointsTest, FinalFailureAfterAllDomains) {
  // Each case names the faults of m1, m2 and m3, a check on the class of the raised failure, and
  // its exact text.
  struct Case {
    Fault a, b, c;
    std::function<bool(std::exception_ptr)> check;
    std::string text;
  };
  // Returns its argument unchanged. The probe lambdas pass through it to initialise the
  // std::function member of each row.
  auto is = [](auto probe) { return probe; };
  // In every row the text is that of the third domain's failure. Three hangs stay timeout and a
  // refused connection stays socket, while a TLS, parsing or rejected-answer failure comes out as
  // transport.
  const Case cases[] = {
      {Fault::hang, Fault::hang, Fault::hang,
       is([](std::exception_ptr e) { return classifyFailure(e) == FailureKind::timeout; }),
       "TimeoutException: the operation timed out"},
      {Fault::tls, Fault::hang, Fault::refused,
       is([](std::exception_ptr e) { return classifyFailure(e) == FailureKind::socket; }),
       "Could not connect: Connection refused"},
      {Fault::hang, Fault::refused, Fault::tls,
       is([](std::exception_ptr e) { return classifyFailure(e) == FailureKind::transport; }),
       "Unacceptable TLS certificate"},
      {Fault::status451, Fault::html403, Fault::status522,
       is([](std::exception_ptr e) { return classifyFailure(e) == FailureKind::transport; }),
       "ответ не от нашего сервера (522)"},
      {Fault::refused, Fault::reset, Fault::protocol,
       is([](std::exception_ptr e) { return classifyFailure(e) == FailureKind::transport; }),
       "Could not parse HTTP response"},
  };
  for (const auto& c : cases) {
    endpoints.configure(EndpointConfig{kMirrors, 8443, ""});
    Script s;
    s.faults = {{"m1.localhost", c.a}, {"m2.localhost", c.b}, {"m3.localhost", c.c}};
    // Shorter limits keep the rows with hanging domains brief.
    auto o = runSend(endpoints, s, 150, 100);
    ASSERT_TRUE(o.error) << c.text;
    EXPECT_TRUE(c.check(o.error)) << textOf(o.error);
    EXPECT_EQ(textOf(o.error), c.text);
    // Nothing answered, so nothing was remembered and m1 stays in use.
    EXPECT_EQ(endpoints.domain(), "m1.localhost");  // nothing answered: nothing remembered
  }
}

// With an empty mirror list, send raises a transport failure.
TEST_F(EndpointsTest, NoDomainsAtAllIsNoConnection) {
  endpoints.configure(EndpointConfig{{}, 8443, ""});
  Script s;
  auto o = runSend(endpoints, s);
  ASSERT_TRUE(o.error);
  EXPECT_EQ(classifyFailure(o.error), FailureKind::transport);
  EXPECT_EQ(textOf(o.error), "нет связи");
}

// Only the first performer call hangs. send must give up on it after its limit, take the second
// call's 200, and cancel the hanging task.
TEST_F(EndpointsTest, ATimedOutAttemptIsCancelled) {
  // The hanging performer ends early (cancelled) instead of running its full
  // minute once send has moved on.
  bool ended = false;
  bool cancelled = false;
  // The cancellation reaches the sleep as a GioError. The task records whether it was a
  // cancellation and then finishes normally, so its end is observable.
  auto hang = [](bool* ended, bool* cancelled) -> Task<HttpAnswer> {
    try {
      co_await sleep(60000);
    } catch (const GioError& e) {
      *cancelled = e.cancelled();
    }
    *ended = true;
    co_return HttpAnswer{};
  };
  test::runTask(
      [](Endpoints& endpoints, auto hang, bool* ended, bool* cancelled) -> Task<void> {
        bool first = true;
        // The URI is unused: the performer decides by call count alone.
        Endpoints::UriBuilder uriFor = [](const std::string& d) { return d; };
        Endpoints::Performer performer = [&](std::string) {
          // std::exchange returns true exactly once, so every later call answers ok.
          if (std::exchange(first, false)) return hang(ended, cancelled);
          return perform(Fault::ok, "x");
        };
        auto answer = co_await endpoints.send(std::move(uriFor), std::move(performer), 100, 100);
        EXPECT_EQ(answer.status, 200);
      }(endpoints, hang, &ended, &cancelled),
      10000);
  // The hanging task finishes on the loop after send has already returned, so the test waits up to
  // 5000 for it.
  EXPECT_TRUE(test::spinUntil([&] { return ended; }, 5000));
  EXPECT_TRUE(cancelled);
}

}  // namespace
}  // namespace quorvel
