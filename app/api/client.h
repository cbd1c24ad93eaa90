#pragma once
// The client of the service's HTTPS JSON API: request core, device identity,
// sign-in state and every endpoint operation. One instance per run, built on
// the preference store; every request goes through Endpoints' failover.
//
// The sign-in token is kept by the Secret Service where one answers on the
// session bus, otherwise in the preference store under "auth_token" (a 0600
// file). Setting the environment variable QUORVEL_NO_KEYRING=1 forces the
// preference store (tests, headless runs). Read the token through token(),
// never through the preference key.
//
// Operations take their arguments by value and must not outlive the client.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "api/admin_records.h"
#include "api/records.h"
#include "runtime/errors.h"
#include "runtime/liveness.h"
#include "runtime/task.h"

namespace quorvel {

class Endpoints;
struct HttpAnswer;
class PrefStore;
class TokenStore;
struct EndpointConfig;
struct SupportThread;

// The backend answered, but not with success. Its text form is `detail`.
class ApiException : public Failure {
 public:
  ApiException(int statusCode, std::string detail);
  int statusCode() const { return status; }
  const std::string& detail() const { return text; }
  std::string textForm() const override { return text; }

 private:
  int status;
  std::string text;
};

using Bytes = std::vector<std::uint8_t>;

// The largest support picture, sent or received: exactly this many bytes
// pass. Downloads are held to it too, so what someone else sent costs no
// more to fetch than what one may send.
inline constexpr std::size_t kSupportPictureLimit = 4194304;

class ApiClient {
 public:
  // Talks to the build's mirror domains, or to the ones `config` names (tests
  // and tools); the remembered domain is restored from `prefs`.
  explicit ApiClient(PrefStore& prefs);
  ApiClient(PrefStore& prefs, EndpointConfig config);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  // The application version for "X-App-Version", recorded once at start;
  // the header is left out while it is empty.
  static void setAppVersion(std::string version);
  static std::string appVersion();
  // The operating-system text as sent in "X-Device-Model": printable ASCII
  // only, at most 80 characters.
  static std::string cleanOsVersion(const std::string& text);
  static std::string osVersion();

  // The mirror domains every request of this client goes through.
  Endpoints& endpoints() const { return *mirrors; }

  // Sign-in state. loadToken() reads the kept token without blocking the
  // loop (a locked keyring may ask the person first); start-up awaits it
  // before anything reads token().
  Task<void> loadToken();
  // Reads the kept token again: another instance of the program may have
  // signed in or out.
  Task<void> reloadToken();
  std::optional<std::string> token() const;
  std::optional<Account> cachedMe() const;
  std::string deviceId() const;
  Task<void> requestCode(std::string email);
  Task<void> verifyCode(std::string email, std::string code);
  Task<Account> me();
  // Tells the backend (failures ignored), then forgets token and cached account.
  Task<void> logout();

  // Account and connection.
  Task<std::vector<std::string>> fetchConfigs(std::string subscriptionUrl);
  Task<std::vector<std::string>> fetchHysteria();
  Task<std::map<std::string, double>> fetchServerLoads();
  // Never raises: none on any failure or when `currentBuild` is up to date.
  Task<std::optional<AppUpdate>> checkUpdate(long long currentBuild);
  Task<std::optional<Announcement>> currentAnnouncement();
  Task<Referral> referral();
  Task<SupportSummary> supportSummary();
  Task<CorpInfo> corpInfo();
  Task<std::vector<CorpWard>> corpWards();

  // Support and corporate management.
  Task<std::vector<SupportTicket>> supportTickets();
  Task<SupportThread> supportThread(long long ticketId);
  // `diagnostics`: the diagnostic record as JSON object text; its keys are
  // sent in the order they have there.
  Task<SupportTicket> createSupportTicket(std::string subject, std::string text, std::optional<Bytes> picture,
                                          std::optional<std::string> diagnostics);
  Task<void> supportReply(long long ticketId, std::string text, std::optional<Bytes> picture);
  Task<Bytes> supportFile(std::string pictureId);
  Task<std::vector<CorpDevice>> corpDevices(long long wardId);
  Task<void> addEmployee(std::string email, std::string name);
  Task<void> removeEmployee(long long wardId);
  Task<void> setEmployeeActive(long long wardId, bool active);
  Task<void> dropCorpDevice(long long wardId, long long deviceId);

  // Staff console.
  Task<AdminStats> adminStats();
  Task<AdminSystem> adminSystem();
  Task<std::vector<AdminDay>> adminCharts(int days);
  Task<std::vector<AdminUser>> adminUsers(std::string query);
  Task<nlohmann::json> adminUserDetail(long long userId);
  Task<void> adminSetUserStatus(long long userId, std::string status);
  Task<void> adminResetTraffic(long long userId);
  Task<void> adminSetDeviceLimit(long long userId, std::optional<long long> limit);
  Task<void> adminExtendUser(long long userId, int days);
  Task<std::string> adminSubLink(long long userId);
  Task<void> adminDeleteUser(long long userId);
  Task<void> adminUnlinkDevice(long long userId, long long deviceId);
  Task<std::vector<AdminPayment>> adminPayments();
  Task<AdminSupportSummary> adminSupportSummary();
  Task<std::vector<SupportTicket>> adminSupportTickets(std::string query, std::string statusFilter);
  Task<SupportThread> adminSupportThread(long long ticketId);
  Task<void> adminSupportReply(long long ticketId, std::string text, std::optional<Bytes> picture);
  Task<void> adminSupportStatus(long long ticketId, std::string status);
  Task<std::optional<bool>> publishAnnouncement(std::string title, std::string body, bool push);
  Task<void> clearAnnouncement();
  Task<nlohmann::json> adminInstalls(int days);
  Task<std::vector<AdminServer>> adminServers();
  Task<void> adminReconnectServer(long long nodeId);
  Task<std::vector<AdminLead>> adminLeads();
  Task<void> adminSetLeadStatus(long long leadId, std::string status);
  Task<std::vector<AdminConsent>> adminConsents(std::string emailFilter);

  // Percent-encoding used for query components ("+" for spaces) and for one
  // path segment.
  static std::string encodeQueryComponent(const std::string& text);
  static std::string encodePathSegment(const std::string& text);

  // One answer of the JSON API: the object for a status below 400 (other
  // values wrapped as {"result": value}); raises ApiException otherwise, and
  // for a body that is no readable JSON.
  static nlohmann::json readAnswer(int status, const std::string& body);

 private:
  std::vector<std::pair<std::string, std::string>> headers() const;
  // One JSON request through the failover; `body` is sent for POST (JSON text).
  Task<nlohmann::json> request(std::string method, std::string path, std::string body = "{}");
  Task<nlohmann::json> list(std::string path);
  // The answer of a request as it came (sent through the failover).
  Task<HttpAnswer> exchange(std::string method, std::string path, std::string body);
  // A GET whose answer may hold thousands of records: parsed and handed to
  // `read` on a worker thread, not the main loop.
  template <class T>
  Task<T> largeGet(std::string path, T (*read)(const nlohmann::json& answer));

  PrefStore& prefs;
  std::unique_ptr<Endpoints> mirrors;
  std::unique_ptr<TokenStore> tokens;
  Liveness liveness;
};

}  // namespace quorvel
