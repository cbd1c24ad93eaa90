/*
 * Talks to the service backend for the desktop app. Every call builds an HttpRequest with
 * headers() and hands Endpoints a builder that turns each domain into a URL, plus a performer that
 * fetches that URL, and gets back an HttpAnswer. request() sends through exchange() and decodes
 * with readAnswer(), which throws ApiException for error statuses; record(), list() and the
 * fromJson readers then turn that JSON into records. The client shares a PrefStore for the cached
 * account and the device id, and keeps a TokenStore for the sign-in token. Large lists are parsed
 * on a worker through largeGet, and fetchConfigs runs the hysteria request alongside the
 * subscription download through Started.
 */
#include "api/client.h"

#include <glib.h>
#include <sys/random.h>
#include <sys/utsname.h>

#include <cerrno>
#include <coroutine>
#include <nlohmann/json.hpp>

#include "api/documents.h"
#include "api/endpoints.h"
#include "api/json_read.h"
#include "api/support_thread.h"
#include "api/token_store.h"
#include "runtime/async.h"
#include "runtime/pref_store.h"
#include "runtime/text.h"
#include "runtime/worker.h"

namespace quorvel {

using nlohmann::json;
using namespace jsonread;
// Request bodies keep their keys in the order they are written, as the
// backend documents them (nlohmann::json would sort them).
using Body = nlohmann::ordered_json;

namespace {

// Pref key holding the JSON of the last account that parsed: me() writes it, cachedMe() reads it
// and logout() removes it.
constexpr const char* kMeCacheKey = "me_cache";
// Pref key of the per-install identity that deviceId() creates on first use and sends in every
// header set.
constexpr const char* kDeviceIdKey = "device_id";


// A function-local static, so the version given to setAppVersion is shared by every client and is
// empty until set; headers() then leaves X-App-Version out.
std::string& appVersionText() {
  static std::string v;
  return v;
}

// What _request raises when the pass over the domains failed.
[[noreturn]] void raiseSendFailure(std::exception_ptr e) {
  // Timeouts keep their own sentence, socket and transport failures share the socket sentence, and
  // every other failure is rethrown unchanged for the caller to handle.
  switch (classifyFailure(e)) {
    case FailureKind::timeout:
      throw Exception(sentenceOf(FailureKind::timeout));
    case FailureKind::socket:
    case FailureKind::transport:
      throw Exception(sentenceOf(FailureKind::socket));
    default:
      std::rethrow_exception(e);
  }
}

std::string encodeBase64(const Bytes& bytes) {
  // GLib allocates the encoded text, so it is copied into a std::string and released with g_free.
  gchar* text = g_base64_encode(bytes.data(), bytes.size());
  std::string out = text;
  g_free(text);
  return out;
}

// Keeps the unreserved characters and writes every other byte as %XX in upper-case hex, so UTF-8
// text is encoded byte by byte. Example: "a b/é" with spaceAsPlus gives "a+b%2F%C3%A9", and
// without it gives "a%20b%2F%C3%A9".
std::string percentEncode(const std::string& text, bool spaceAsPlus) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += char(c);
    } else if (c == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      // The high nibble comes first: byte 0x2F yields '2' then 'F'.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// True only when every byte is in 0x20..0x7E, so CR, LF, tabs and non-ASCII bytes all fail. An
// empty string passes.
bool printableAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// The returned performer holds endpoints by reference, so that Endpoints must outlive it. It
// copies base on each call and fills in only the URI of the domain being tried.
Endpoints::Performer performerFor(Endpoints& endpoints, HttpRequest base) {
  return [&endpoints, base](std::string uri) {
    HttpRequest r = base;
    r.uri = std::move(uri);
    return endpoints.fetch(std::move(r));
  };
}

// A task started now whose result is collected later; it owns its state, so
// it may safely outlive the task that started it.
template <class T>
class Started {
 public:
  // The task starts at once, detached under the given scope, and writes its outcome into the
  // shared St rather than into this object.
  Started(Task<T> task, std::shared_ptr<CancelScope> scope) : st(std::make_shared<St>()) {
    detail::startDetached(run(std::move(task), st), std::move(scope));
  }
  // The frame that holds this may be destroyed while it waits: the task then
  // ends without resuming it.
  ~Started() {
    // Clearing the waiter means a task finishing after this object is gone stores its outcome and
    // resumes nobody.
    if (st) st->waiter = {};
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  // Only one waiter is kept, so join is awaited once; its result moves the value out of the shared
  // state.
  auto join() {
    // The Started object keeps the state alive while it is awaited; a plain
    // pointer avoids GCC 12 releasing a co_await operand twice.
    struct Awaiter {
      typename Started::St* st;
      // If the task already finished, the awaiting coroutine goes on without suspending.
      bool await_ready() noexcept { return st->done; }
      void await_suspend(std::coroutine_handle<> h) noexcept { st->waiter = h; }
      T await_resume() {
        if (st->error) std::rethrow_exception(st->error);
        return std::move(*st->value);
      }
    };
    return Awaiter{st.get()};
  }

 private:
  struct St {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> waiter;
  };
  // Every exception is caught into error, so join rethrows it to the awaiting coroutine instead of
  // letting it escape the detached task.
  static Task<void> run(Task<T> task, std::shared_ptr<St> st) {
    try {
      st->value.emplace(co_await std::move(task));
    } catch (...) {
      st->error = std::current_exception();
    }
    // done is set before resuming, so a join that starts after this point takes the ready path.
    // exchange empties the waiter so it is resumed only once.
    st->done = true;
    if (auto h = std::exchange(st->waiter, {})) h.resume();
  }
  std::shared_ptr<St> st;
};

// The hysteria link list with the given API headers.
Task<std::vector<std::string>> hysteriaWith(Endpoints& endpoints, Headers headers) {
  // The request carries the caller's API headers and follows no redirects. The two numbers passed
  // to send are its limits for this request.
  HttpRequest base;
  base.headers = std::move(headers);
  base.followRedirects = false;
  Endpoints* e = &endpoints;
  Endpoints::UriBuilder uriFor = [e](const std::string& d) { return e->apiUrl(d, "/servers/hysteria"); };
  Endpoints::Performer perform = performerFor(endpoints, base);
  auto answer = co_await endpoints.send(std::move(uriFor), std::move(perform), 8000, 6000);
  std::vector<std::string> links;
  // Any status but 200 yields an empty list rather than an error.
  if (answer.status != 200) co_return links;
  json j = decodeJsonOrFail(answer.body);
  if (!j.is_object()) throw RecordError("Неверный ответ сервера");
  auto it = j.find("links");
  // A missing or non-array links key also yields an empty list; but a single non-string entry
  // fails the whole answer.
  if (it == j.end() || !it->is_array()) co_return links;
  for (const auto& l : *it) {
    if (!l.is_string()) throw RecordError("Неверный ответ сервера (links)");
    links.push_back(l.get<std::string>());
  }
  co_return links;
}

// Decimal text of an id for a path, e.g. 42 gives "42".
std::string id(long long v) { return std::to_string(v); }

// One record or document out of an answer: anything but a JSON object comes
// from the request wrapped as {"result": value}, and is a protocol failure
// here rather than a record of defaults or a surprise for a page.
json record(json j) {
  // An answer of [1,2] arrives as {"result":[1,2]} and throws here. A real object whose only key
  // is a non-object result is refused the same way.
  if (j.size() == 1 && j.contains("result") && !j["result"].is_object()) throw RecordError("Неверный ответ сервера");
  return j;
}

}  // namespace

// The same text serves as the Failure message and as the text field, next to the HTTP status.
ApiException::ApiException(int statusCode, std::string detail)
    : Failure(detail), status(statusCode), text(std::move(detail)) {}

ApiClient::ApiClient(PrefStore& p) : ApiClient(p, EndpointConfig::fromBuild()) {}

ApiClient::ApiClient(PrefStore& p, EndpointConfig config)
    : prefs(p), mirrors(std::make_unique<Endpoints>(std::move(config))), tokens(std::make_unique<TokenStore>(p)) {
  // Endpoints is given the prefs after construction, before any request goes out.
  mirrors->init(p);
}
ApiClient::~ApiClient() = default;

void ApiClient::setAppVersion(std::string version) { appVersionText() = std::move(version); }
std::string ApiClient::appVersion() { return appVersionText(); }

// Drops every byte outside 0x20..0x7E, including UTF-8 bytes, then cuts the result to 80
// characters. Example: "Linux 6.1\n" gives "Linux 6.1".
std::string ApiClient::cleanOsVersion(const std::string& text) {
  std::string out;
  for (unsigned char c : text)
    if (c >= 0x20 && c <= 0x7E) out += char(c);
  if (out.size() > 80) out.resize(80);
  return out;
}

std::string ApiClient::osVersion() {
  struct utsname u {};
  // If uname fails, the model falls back to the bare word "Linux".
  if (uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release + " " + u.version;
}

std::string ApiClient::encodeQueryComponent(const std::string& text) { return percentEncode(text, true); }

std::string ApiClient::encodePathSegment(const std::string& text) {
  // "." and ".." would be read as steps through the path.
  if (text == "." || text == "..") return text == "." ? "%2E" : "%2E%2E";
  return percentEncode(text, false);
}

// ---- sign-in state ----

Task<void> ApiClient::loadToken() { co_await tokens->load(); }

Task<void> ApiClient::reloadToken() { co_await tokens->reload(); }

std::optional<std::string> ApiClient::token() const { return tokens->get(); }

// A missing, undecodable or unreadable cached copy gives nullopt. Only std::exception is caught,
// so other throws pass through.
std::optional<Account> ApiClient::cachedMe() const {
  try {
    auto text = prefs.getString(kMeCacheKey);
    if (!text) return std::nullopt;
    auto j = decodeJson(*text);
    if (!j) return std::nullopt;
    return Account::fromJson(*j);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Reads prefs on every call, and headers() calls it for each request. A stored value of the wrong
// type is overwritten with a fresh identity.
std::string ApiClient::deviceId() const {
  try {
    if (auto v = prefs.getString(kDeviceIdKey)) return *v;
  } catch (const PrefTypeError&) {
    // Replaced below by a fresh identity.
  }
  unsigned char random[16];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked or fail with EINTR, so it loops until all 16 are
  // filled; any other error throws.
  while (got < sizeof random) {
    ssize_t n = getrandom(random + got, sizeof random - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Failure("no secure random source");
    }
    got += std::size_t(n);
  }
  static const char* hex = "0123456789abcdef";
  // Sixteen bytes become 32 lower-case hex characters.
  std::string out;
  for (unsigned char b : random) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  prefs.setString(kDeviceIdKey, out);
  return out;
}

std::vector<std::pair<std::string, std::string>> ApiClient::headers() const {
  Headers h;
  // Headers are sent in this order. The device identity and OS text go on every request, signed in
  // or not.
  h.emplace_back("Content-Type", "application/json");
  auto t = token();
  // A token that could not travel in a header is not sent at all.
  if (t && printableAscii(*t)) h.emplace_back("Authorization", "Bearer " + *t);
  h.emplace_back("X-Device-Id", deviceId());
  h.emplace_back("X-Device-Name", "Linux");
  h.emplace_back("X-App-Platform", "linux");
  auto version = appVersion();
  if (!version.empty() && printableAscii(version)) h.emplace_back("X-App-Version", version);
  h.emplace_back("X-Device-Model", cleanOsVersion(osVersion()));
  return h;
}

Task<HttpAnswer> ApiClient::exchange(std::string method, std::string path, std::string body) {
  HttpRequest base;
  // Any method other than GET or DELETE is sent as POST, and a body is attached only to POST.
  base.method = (method == "GET" || method == "DELETE") ? method : "POST";
  base.headers = headers();
  if (base.method == "POST") base.body = std::move(body);
  base.followRedirects = false;
  std::optional<HttpAnswer> answer;
  std::exception_ptr failure;
  // Send failures are caught here and translated after the handler. HTTP error statuses are not
  // failures at this stage and come back in the answer.
  try {
    // Named, not a temporary: GCC 12 destroys a lambda converted to a
    // std::function argument of a co_await expression twice.
    Endpoints* e = mirrors.get();
    Endpoints::UriBuilder uriFor = [e, path](const std::string& d) { return e->apiUrl(d, path); };
    answer = co_await mirrors->send(std::move(uriFor), performerFor(*mirrors, std::move(base)));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) raiseSendFailure(failure);
  co_return std::move(*answer);
}

Task<json> ApiClient::request(std::string method, std::string path, std::string body) {
  HttpAnswer answer = co_await exchange(std::move(method), std::move(path), std::move(body));
  co_return readAnswer(answer.status, answer.body);
}

// An undecodable body throws ApiException with the status, whatever it is. Below 400, an object is
// returned as it is and any other value is wrapped under "result".
json ApiClient::readAnswer(int status, const std::string& body) {
  auto value = decodeJson(body);
  if (!value) throw ApiException(status, sentenceOf(FailureKind::unreadableAnswer));
  if (status < 400) {
    if (value->is_object()) return std::move(*value);
    return json{{"result", std::move(*value)}};
  }
  std::string fallback = sentenceOf(FailureKind::serverError, std::to_string(status));
  std::string detail = fallback;
  // For 400 and above, a non-null detail is used: a string as it is, anything else dumped with bad
  // UTF-8 replaced, then passed through forPeople. Example: 422 with {"detail":["x"]} gives the
  // text ["x"] after forPeople. Empty text falls back to the server-error sentence.
  if (value->is_object()) {
    auto it = value->find("detail");
    if (it != value->end() && !it->is_null()) {
      // Only what a label can hold: the backend's sentence may be anything.
      detail = forPeople(it->is_string() ? it->get<std::string>()
                                         : it->dump(-1, ' ', false, json::error_handler_t::replace));
      if (detail.empty()) detail = fallback;
    }
  }
  throw ApiException(status, detail);
}

namespace {

// Unlike ticketsOf, a missing or non-array result throws here.
const json& resultList(const json& j) {
  auto it = j.find("result");
  if (it == j.end() || !it->is_array()) throw RecordError("Неверный ответ сервера (result)");
  return *it;
}

}  // namespace

// Returns a copy of the result array. Records are read from it by the caller.
Task<json> ApiClient::list(std::string path) {
  json j = co_await request("GET", std::move(path));
  co_return resultList(j);
}

namespace {
template <class R>
std::vector<R> readAll(const json& items) {
  std::vector<R> out;
  out.reserve(items.size());
  for (const auto& i : items) out.push_back(R::fromJson(i));
  return out;
}

// The records of a {"result": [...]} answer.
template <class R>
std::vector<R> recordsOf(const json& answer) {
  return readAll<R>(resultList(answer));
}
}  // namespace

template <class T>
Task<T> ApiClient::largeGet(std::string path, T (*read)(const json& answer)) {
  auto answer = std::make_shared<HttpAnswer>(co_await exchange("GET", std::move(path), ""));
  // Ten thousand records take the parser a few hundred milliseconds.
  // Named, not a temporary: GCC 12 destroys a lambda converted to a
  // std::function argument of a co_await expression twice.
  std::function<T()> work = [answer, read] { return read(readAnswer(answer->status, answer->body)); };
  co_return co_await onWorker<T>(std::move(work));
}

Task<void> ApiClient::requestCode(std::string email) {
  // The answer is discarded; only an error status matters, thrown by request.
  std::string payload = Body{{"email", email}}.dump();
  co_await request("POST", "/auth/request-code", payload);
}

Task<void> ApiClient::verifyCode(std::string email, std::string code) {
  Body body{{"email", email}, {"code", code}, {"device_id", deviceId()}, {"device_name", "Linux"}};
  json j = co_await request("POST", "/auth/verify-code", body.dump());
  // An answer without a string token throws before anything is stored.
  auto token = reqString(j, "token");
  co_await tokens->set(std::move(token));
}

Task<Account> ApiClient::me() {
  json j = record(co_await request("GET", "/me"));
  // Read before it is kept: an answer that is no account must not replace
  // the offline copy of the last good one.
  Account account = Account::fromJson(j);
  prefs.setString(kMeCacheKey, j.dump());
  co_return account;
}

// The token is checked before awaiting, so logout can tell afterwards whether this client was
// destroyed in the meantime.
Task<void> ApiClient::logout() {
  AliveToken alive = liveness.token();
  HttpRequest base;
  base.method = "POST";
  // Headers are built before the token is cleared, so the request still carries it.
  base.headers = headers();
  base.body = Body{{"device_id", deviceId()}}.dump();
  base.followRedirects = false;
  try {
    // Named first: GCC 12 destroys temporaries made inside co_await twice.
    Endpoints* e = mirrors.get();
    Endpoints::UriBuilder uriFor = [e](const std::string& d) { return e->apiUrl(d, "/auth/logout"); };
    Endpoints::Performer perform = performerFor(*mirrors, std::move(base));
    co_await mirrors->send(std::move(uriFor), std::move(perform), 5000, 4000);
  } catch (...) {
    // Signing out never depends on the backend hearing about it.
  }
  // Unless this client went away meanwhile: nothing of it is left to forget.
  if (!alive) throw GioError::cancellation("the client is gone");
  // The cached account is removed before the token is cleared, and only when the client is still
  // alive.
  prefs.remove(kMeCacheKey);
  co_await tokens->clear();
}

// ---- account and connection ----

Task<std::vector<std::string>> ApiClient::fetchHysteria() {
  // Without a token no request is made and the list is empty.
  if (!token()) co_return std::vector<std::string>{};
  co_return co_await hysteriaWith(*mirrors, headers());
}

Task<std::vector<std::string>> ApiClient::fetchConfigs(std::string subscriptionUrl) {
  std::optional<Started<std::vector<std::string>>> hysteria;
  // The hysteria request starts first, under a child of the current scope, so it runs while the
  // subscription downloads.
  if (token()) {
    auto parent = co_await currentScope();
    hysteria.emplace(hysteriaWith(*mirrors, headers()), std::make_shared<CancelScope>(parent));
  }

  // An invalid link throws before any download. A running hysteria task then ends without resuming
  // anyone, because the Started destructor clears its waiter.
  if (!g_uri_is_valid(subscriptionUrl.c_str(), G_URI_FLAGS_NONE, nullptr)) throw Exception(sentenceOf(FailureKind::subscriptionLink));
  HttpRequest base;  // a plain GET: the link carries its own credentials
  HttpAnswer answer;
  // A link on one of the backend's own domains is tried across the mirrors, with onDomain
  // rewriting it for each domain. Any other link gets one fetch that is cancelled after 15000 ms.
  if (mirrors->ourDomainOf(subscriptionUrl)) {
    Endpoints* e = mirrors.get();
    Endpoints::UriBuilder uriFor = [e, subscriptionUrl](const std::string& d) {
      return e->onDomain(subscriptionUrl, d);
    };
    answer = co_await mirrors->send(std::move(uriFor), performerFor(*mirrors, base), 12000, 8000);
  } else {
    base.uri = subscriptionUrl;
    Task<HttpAnswer> once = withTimeout(15000, mirrors->fetch(base), OnTimeout::cancel);
    answer = co_await std::move(once);
  }
  if (answer.status >= 400) throw ApiException(answer.status, sentenceOf(FailureKind::subscriptionRefused));
  auto links = readSubscription(answer.body);

  // Hysteria links are appended after the subscription links, and a hysteria failure of any
  // std::exception leaves the subscription list as it is.
  if (hysteria) {
    try {
      auto extra = co_await hysteria->join();
      links.insert(links.end(), extra.begin(), extra.end());
    } catch (const std::exception&) {
      // The hysteria list is a bonus; the subscription stands without it.
    }
  }
  co_return links;
}

Task<std::map<std::string, double>> ApiClient::fetchServerLoads() {
  // Named first: GCC 12 destroys temporaries made inside co_await twice.
  Endpoints* e = mirrors.get();
  Endpoints::UriBuilder uriFor = [e](const std::string& d) { return e->apiUrl(d, "/servers/load"); };
  // HttpRequest{} carries none of headers(), so this request goes without token or device
  // identity; any status but 200 yields an empty map.
  Endpoints::Performer perform = performerFor(*mirrors, HttpRequest{});
  auto answer = co_await mirrors->send(std::move(uriFor), std::move(perform), 5000, 4000);
  if (answer.status != 200) co_return std::map<std::string, double>{};
  co_return readServerLoads(answer.body);
}

Task<std::optional<AppUpdate>> ApiClient::checkUpdate(long long currentBuild) {
  // Every failure, whether network, status or manifest reading, yields nullopt, so an update check
  // never throws to its caller. The manifest comes from siteUrl, not apiUrl.
  try {
    Endpoints* e = mirrors.get();
    Endpoints::UriBuilder uriFor = [e](const std::string& d) { return e->siteUrl(d, "/app-version.json"); };
    Endpoints::Performer perform = performerFor(*mirrors, HttpRequest{});
    auto answer = co_await mirrors->send(std::move(uriFor), std::move(perform), 6000, 5000);
    if (answer.status != 200) co_return std::nullopt;
    co_return readUpdateManifest(answer.body, currentBuild, *mirrors);
  } catch (...) {
    co_return std::nullopt;
  }
}

Task<std::optional<Announcement>> ApiClient::currentAnnouncement() {
  json j = record(co_await request("GET", "/announcements/current"));
  auto a = field(j, "announcement");
  // When field finds no announcement in the answer, the caller gets nullopt rather than an error.
  if (!a) co_return std::nullopt;
  co_return Announcement::fromJson(*a);
}

Task<Referral> ApiClient::referral() { co_return Referral::fromJson(record(co_await request("GET", "/me/referral"))); }

Task<SupportSummary> ApiClient::supportSummary() {
  co_return SupportSummary::fromJson(record(co_await request("GET", "/support/summary")));
}

Task<CorpInfo> ApiClient::corpInfo() { co_return CorpInfo::fromJson(record(co_await request("GET", "/corp/info"))); }

Task<std::vector<CorpWard>> ApiClient::corpWards() {
  json items = co_await list("/corp/wards");
  std::vector<CorpWard> out;
  for (const auto& i : items) out.push_back(CorpWard::fromJson(i));
  co_return out;
}

// ---- support and corporate management ----

namespace {
// A missing result gives an empty list, unlike resultList; a result that is there but not an array
// fails.
std::vector<SupportTicket> ticketsOf(const json& j) {
  std::vector<SupportTicket> out;
  auto r = field(j, "result");
  if (!r) return out;
  if (!r->is_array()) fail("result");
  for (const auto& i : *r) out.push_back(SupportTicket::fromJson(i));
  return out;
}

std::string withPicture(Body body, const std::optional<Bytes>& picture) {
  // The picture is sent as base64 under "image" only when one is given.
  if (picture) body["image"] = encodeBase64(*picture);
  return body.dump();
}
}  // namespace

Task<std::vector<SupportTicket>> ApiClient::supportTickets() {
  co_return co_await largeGet("/support/tickets", &ticketsOf);
}

Task<SupportThread> ApiClient::supportThread(long long ticketId) {
  co_return SupportThread::fromJson(record(co_await request("GET", "/support/tickets/" + id(ticketId))));
}

Task<SupportTicket> ApiClient::createSupportTicket(std::string subject, std::string text, std::optional<Bytes> picture,
                                                   std::optional<std::string> diagnostics) {
  nlohmann::ordered_json body;
  body["subject"] = subject;
  body["text"] = text;
  if (picture) body["image"] = encodeBase64(*picture);
  // Diagnostics that do not parse, or parse to something other than an object, are dropped and the
  // ticket is still sent. Parsing as ordered_json keeps their key order.
  if (diagnostics) {
    auto record = nlohmann::ordered_json::parse(*diagnostics, nullptr, false);
    if (!record.is_discarded() && record.is_object()) body["diagnostics"] = std::move(record);
  }
  co_return SupportTicket::fromJson(co_await request("POST", "/support/tickets", body.dump()));
}

Task<void> ApiClient::supportReply(long long ticketId, std::string text, std::optional<Bytes> picture) {
  Body message = Body::object();
  message["text"] = text;
  std::string payload = withPicture(std::move(message), picture);
  co_await request("POST", "/support/tickets/" + id(ticketId) + "/messages", payload);
}

Task<Bytes> ApiClient::supportFile(std::string pictureId) {
  HttpRequest base;
  base.headers = headers();
  base.followRedirects = false;
  // The body is limited to kSupportPictureLimit. The picture id is encoded as one path segment, so
  // it cannot reach another path.
  base.maxBody = kSupportPictureLimit;
  std::string path = "/support/files/" + encodePathSegment(pictureId);
  Endpoints* e = mirrors.get();
  Endpoints::UriBuilder uriFor = [e, path](const std::string& d) { return e->apiUrl(d, path); };
  auto answer = co_await mirrors->send(std::move(uriFor), performerFor(*mirrors, std::move(base)), 20000, 15000);
  // Any status but 200 throws the picture-unavailable sentence with that status.
  if (answer.status != 200) throw ApiException(answer.status, sentenceOf(FailureKind::pictureUnavailable));
  co_return Bytes(answer.body.begin(), answer.body.end());
}

Task<std::vector<CorpDevice>> ApiClient::corpDevices(long long wardId) {
  json items = co_await list("/corp/wards/" + id(wardId) + "/devices");
  std::vector<CorpDevice> out;
  for (const auto& i : items) out.push_back(CorpDevice::fromJson(i));
  co_return out;
}

Task<void> ApiClient::addEmployee(std::string email, std::string name) {
  std::string payload = Body{{"email", email}, {"name", name}}.dump();
  co_await request("POST", "/corp/employees", payload);
}

Task<void> ApiClient::removeEmployee(long long wardId) { co_await request("DELETE", "/corp/wards/" + id(wardId)); }

Task<void> ApiClient::setEmployeeActive(long long wardId, bool active) {
  std::string payload = Body{{"active", active}}.dump();
  co_await request("POST", "/corp/wards/" + id(wardId) + "/status", payload);
}

Task<void> ApiClient::dropCorpDevice(long long wardId, long long deviceId) {
  co_await request("DELETE", "/corp/wards/" + id(wardId) + "/devices/" + id(deviceId));
}

// ---- staff console ----

Task<AdminStats> ApiClient::adminStats() {
  co_return AdminStats::fromJson(record(co_await request("GET", "/admin/stats")));
}

Task<AdminSystem> ApiClient::adminSystem() {
  co_return AdminSystem::fromJson(record(co_await request("GET", "/admin/system")));
}

Task<std::vector<AdminDay>> ApiClient::adminCharts(int days) {
  // days is written into the query in decimal; the answer must hold a result array.
  co_return readAll<AdminDay>(co_await list("/admin/charts?days=" + std::to_string(days)));
}

Task<std::vector<AdminUser>> ApiClient::adminUsers(std::string query) {
  std::string path = "/admin/users";
  // q is added only for a non-empty query, with spaces encoded as '+'.
  if (!query.empty()) path += "?q=" + encodeQueryComponent(query);
  co_return co_await largeGet(std::move(path), &recordsOf<AdminUser>);
}

Task<json> ApiClient::adminUserDetail(long long userId) {
  co_return record(co_await request("GET", "/admin/users/" + id(userId) + "/detail"));
}

Task<void> ApiClient::adminSetUserStatus(long long userId, std::string status) {
  std::string payload = Body{{"status", status}}.dump();
  co_await request("POST", "/admin/users/" + id(userId) + "/status", payload);
}

Task<void> ApiClient::adminResetTraffic(long long userId) {
  co_await request("POST", "/admin/users/" + id(userId) + "/reset-traffic", "{}");
}

Task<void> ApiClient::adminSetDeviceLimit(long long userId, std::optional<long long> limit) {
  Body body = Body::object();
  // limit is always present: {"limit":null} when no limit is given, otherwise e.g. {"limit":3}.
  body["limit"] = nullptr;
  if (limit) body["limit"] = *limit;
  std::string payload = body.dump();
  co_await request("POST", "/admin/users/" + id(userId) + "/device-limit", payload);
}

Task<void> ApiClient::adminExtendUser(long long userId, int days) {
  std::string payload = Body{{"days", days}}.dump();
  co_await request("POST", "/admin/users/" + id(userId) + "/extend", payload);
}

Task<std::string> ApiClient::adminSubLink(long long userId) {
  json j = co_await request("POST", "/admin/users/" + id(userId) + "/sub-link", "{}");
  // The answer must carry a string url, or this throws.
  co_return reqString(j, "url");
}

Task<void> ApiClient::adminDeleteUser(long long userId) { co_await request("DELETE", "/admin/users/" + id(userId)); }

Task<void> ApiClient::adminUnlinkDevice(long long userId, long long deviceId) {
  co_await request("DELETE", "/admin/users/" + id(userId) + "/devices/" + id(deviceId));
}

Task<std::vector<AdminPayment>> ApiClient::adminPayments() {
  co_return co_await largeGet("/admin/payments", &recordsOf<AdminPayment>);
}

Task<AdminSupportSummary> ApiClient::adminSupportSummary() {
  co_return AdminSupportSummary::fromJson(record(co_await request("GET", "/admin/support/summary")));
}

Task<std::vector<SupportTicket>> ApiClient::adminSupportTickets(std::string query, std::string statusFilter) {
  // statusFilter goes into the query as given while query is encoded, and both keys are sent even
  // when empty.
  co_return co_await largeGet("/admin/support/tickets?status=" + statusFilter + "&q=" + encodeQueryComponent(query),
                              &ticketsOf);
}

Task<SupportThread> ApiClient::adminSupportThread(long long ticketId) {
  co_return SupportThread::fromJson(record(co_await request("GET", "/admin/support/tickets/" + id(ticketId))));
}

Task<void> ApiClient::adminSupportReply(long long ticketId, std::string text, std::optional<Bytes> picture) {
  Body message = Body::object();
  message["text"] = text;
  std::string payload = withPicture(std::move(message), picture);
  co_await request("POST", "/admin/support/tickets/" + id(ticketId) + "/messages", payload);
}

Task<void> ApiClient::adminSupportStatus(long long ticketId, std::string status) {
  std::string payload = Body{{"status", status}}.dump();
  co_await request("POST", "/admin/support/tickets/" + id(ticketId) + "/status", payload);
}

Task<std::optional<bool>> ApiClient::publishAnnouncement(std::string title, std::string body, bool push) {
  std::string payload = Body{{"title", title}, {"body", body}, {"push", push}}.dump();
  json j = co_await request("POST", "/admin/announcement", payload);
  // Empty when the answer carries no pushed value.
  co_return optBool(j, "pushed");
}

Task<void> ApiClient::clearAnnouncement() { co_await request("DELETE", "/admin/announcement"); }

Task<json> ApiClient::adminInstalls(int days) {
  // The installs answer is returned as raw JSON for the page to read; only its object shape is
  // checked.
  co_return record(co_await request("GET", "/admin/installs?days=" + std::to_string(days)));
}

Task<std::vector<AdminServer>> ApiClient::adminServers() {
  co_return readAll<AdminServer>(co_await list("/admin/servers"));
}

Task<void> ApiClient::adminReconnectServer(long long nodeId) {
  co_await request("POST", "/admin/servers/" + id(nodeId) + "/reconnect", "{}");
}

Task<std::vector<AdminLead>> ApiClient::adminLeads() { co_return co_await largeGet("/admin/leads", &recordsOf<AdminLead>); }

Task<void> ApiClient::adminSetLeadStatus(long long leadId, std::string status) {
  std::string payload = Body{{"status", status}}.dump();
  co_await request("POST", "/admin/leads/" + id(leadId) + "/status", payload);
}

Task<std::vector<AdminConsent>> ApiClient::adminConsents(std::string emailFilter) {
  std::string path = "/admin/consents";
  // The email filter is encoded as a query value and added only when it is non-empty.
  if (!emailFilter.empty()) path += "?email=" + encodeQueryComponent(emailFilter);
  co_return co_await largeGet(std::move(path), &recordsOf<AdminConsent>);
}

}  // namespace quorvel
