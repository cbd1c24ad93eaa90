#pragma once
// The local backend's data: accounts, sessions, devices, tickets, staff data.
// One in-memory state, saved as a JSON file (written atomically) when a state
// folder is given. Handlers change the vectors directly and call changed().
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::devserver {

struct Account {
  int64_t id = 0;
  std::string email;        // "" = none (accounts made from the Telegram bot)
  int64_t telegramId = 0;   // 0 = none
  std::string username;     // the account's name on the proxy panel
  std::string uuid;         // VLESS user id in the share links
  std::string subToken;     // secret part of the subscription link
  std::string status = "active";  // active, disabled, limited ("expired" is derived)
  int64_t expire = 0;       // Unix seconds; 0 = no end
  int64_t createdAt = 0;
  int64_t onlineAt = 0;     // 0 = never
  int64_t usedTraffic = 0;  // bytes
  bool isAdmin = false;
  int planDevices = 3;
  int devicesOverride = -1;  // -1 = the plan's limit
  bool autorenew = false;
  std::string referralCode;
  int64_t referredBy = 0;
  // Corporate customers: an owner has seats; its employee accounts (wards)
  // point back at it. Managers may detach devices of a work account.
  int corpSeats = 0;
  int corpEmployeeDevices = 3;
  int64_t ownerId = 0;
  std::string title;
  std::vector<int64_t> managers;
  int bulkServers = 0;  // generated servers after the shared ones (large-account measurements)
};

struct Device {
  int64_t id = 0;
  int64_t accountId = 0;
  std::string deviceId;  // the client's own identity
  std::string name;
  std::string platform;
  std::string appVersion;
  std::string model;
  int64_t createdAt = 0;
  int64_t lastSeen = 0;
};

struct Session {
  std::string tokenHash;  // SHA-256 of the bearer token; the token itself is never kept
  int64_t accountId = 0;
  int64_t deviceRowId = 0;  // 0 = signed in without a device
  int64_t createdAt = 0;
};

struct Message {
  int64_t id = 0;
  bool fromAdmin = false;
  std::string author;
  std::string text;
  std::string image;  // picture identifier, "" = none
  int64_t createdAt = 0;
};

struct Ticket {
  int64_t id = 0;
  int64_t accountId = 0;
  std::string subject;
  std::string status = "open";  // open, in_progress, resolved
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  nlohmann::json diagnostics = nlohmann::json::object();
  int userUnread = 0;   // staff messages the user has not seen
  int staffUnread = 0;  // user messages staff have not seen
  std::vector<Message> messages;
};

struct Payment {
  int64_t id = 0;
  int64_t accountId = 0;
  std::string email;
  std::string planId;
  int64_t amountRub = 0;
  int64_t days = 0;
  int devices = 0;  // 0 = not part of the plan
  std::string status;  // succeeded, canceled, pending
  int64_t createdAt = 0;
};

struct Lead {
  int64_t id = 0;
  std::string company, inn, contactName, email, phone;
  int64_t devices = 0;
  std::string comment;
  std::string status = "new";  // new, in_work, done
  int64_t createdAt = 0;
};

struct Consent {
  int64_t accountId = 0;
  std::string email;
  std::string kind;  // pd, marketing, autorenew
  bool granted = true;
  std::string docVersion;
  std::string source;  // "" = none
  std::string ip;      // "" = none
  int64_t createdAt = 0;  // 0 = none
};

// App installs of every platform (the installs tab); signed-in devices count
// as installs as well.
struct Install {
  int64_t id = 0;
  int64_t accountId = 0;
  std::string platform;
  std::string version;  // "" = sent none (old apps)
  std::string os;
  int64_t createdAt = 0;
  int64_t lastSeen = 0;
};

struct NodeServer {
  int64_t nodeId = 0;  // 0 = not managed by the panel
  std::string ip, city, role, provider, exitIp;  // "" = none
  std::string status;
  std::string message;
  std::string xrayVersion;
  int pingMs = -1;       // -1 = no answer
  double load = -1;      // -1 = unknown
  double trafficGb = -1;  // -1 = unknown
  std::string added;
};

// One server of the subscription; the share link is made per account.
struct ServerEntry {
  std::string kind;  // reality, xhttp, hysteria2
  std::string label;
  std::string host;
  int port = 443;
  std::string sni;
  std::string publicKey;
  std::string shortId;
  std::string path;
  std::string obfsPassword;
  std::string scheme = "vless";  // vless, hysteria2, hy2
  double load = 0;
};

struct Announcement {
  int64_t id = 0;
  std::string title;
  std::string body;
};

// What the console reports about the main server. Seeded figures (this
// machine's own would make the console look different on every run); the
// document is served as it stands, so a test may replace it whole.
nlohmann::json defaultMainServer();

struct State {
  int64_t nextId = 1000;
  std::vector<Account> accounts;
  std::vector<Device> devices;
  std::vector<Session> sessions;
  std::vector<Ticket> tickets;
  std::vector<Payment> payments;
  std::vector<Lead> leads;
  std::vector<Consent> consents;
  std::vector<Install> installs;
  std::vector<NodeServer> nodes;
  std::vector<ServerEntry> servers;
  std::optional<Announcement> announcement;
  int64_t lastAnnouncementId = 0;
  nlohmann::json mainServer = defaultMainServer();
  // A statistics document served instead of the computed one (tests of the
  // console's edge cases); null = computed.
  nlohmann::json pinnedStats = nullptr;
  // Chart days served for every period instead of the computed ones; null =
  // computed.
  nlohmann::json pinnedCharts = nullptr;
  // Most rows the console's user and payment lists answer.
  int listCap = 200;
  // The default large data was added at a start (--large-data adds it once).
  bool largeData = false;
};

// Seconds since 1970, now.
int64_t nowSec();
// `bytes` random bytes from the kernel's secure source, as lower-case hex.
std::string randomHex(size_t bytes);
// A uniformly drawn number in [0, n) from the secure source.
uint32_t randomBelow(uint32_t n);
// Lower-case hex SHA-256 of `text`.
std::string sha256Hex(const std::string& text);
// ISO 8601 in UTC: "2026-12-17T09:30:00Z", or without the zone designator.
std::string isoUtc(int64_t unixSec, bool withZone = true);

class Store {
 public:
  // An empty `stateDir` keeps everything in memory.
  explicit Store(std::string stateDir);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  State& state() { return st; }
  int64_t newId() { return st.nextId++; }
  // Schedules a save (coalesced) after a change.
  void changed();
  // Writes the state file now, when there is one.
  void save();

  Account* accountById(int64_t id);
  Account* accountByEmail(const std::string& email);  // compared in lower case
  // A new ordinary account with the trial period.
  Account& createAccount(const std::string& email);
  // Removes the account with its sessions and devices.
  void deleteAccount(int64_t id);

  // "active", "disabled", "limited" or, for an active account past its end, "expired".
  static std::string statusOf(const Account& a, int64_t now);
  static bool isActive(const Account& a, int64_t now) { return statusOf(a, now) == "active"; }
  static int devicesLimit(const Account& a) { return a.devicesOverride >= 0 ? a.devicesOverride : a.planDevices; }
  int devicesUsed(int64_t accountId) const;

  // Sessions: the token is handed out once and only its hash is kept.
  std::string issueToken(int64_t accountId, int64_t deviceRowId);
  Account* accountForToken(const std::string& token, int64_t* deviceRowId = nullptr);
  void dropSessionsOfAccount(int64_t accountId);
  void dropSessionsOfDevice(int64_t deviceRowId);
  void dropToken(const std::string& token);

  // Registers or refreshes the device `deviceId` of an account.
  Device& touchDevice(int64_t accountId, const std::string& deviceId, const std::string& name,
                      const std::string& platform, const std::string& appVersion, const std::string& model);
  Device* deviceById(int64_t id);
  void removeDevice(int64_t id);

  // Sign-in codes live in memory only: six random digits, ten minutes, five tries.
  std::string issueCode(const std::string& email);
  enum class CodeCheck { ok, wrong, expired, none, tooManyTries };
  CodeCheck checkCode(const std::string& email, const std::string& code);
  std::optional<std::string> lastCode(const std::string& email) const;

  // Support pictures, by identifier.
  std::string addFile(const std::string& bytes);
  const std::string* file(const std::string& id) const;

  Ticket* ticketById(int64_t id);
  Lead* leadById(int64_t id);

 private:
  void load();
  void seed();
  std::string statePath() const;
  std::string filesDir() const;

  std::string dir;
  State st;
  std::map<std::string, std::string> files;
  struct Code {
    std::string code;
    int64_t expires = 0;
    int tries = 0;
    bool used = false;
  };
  std::map<std::string, Code> codes;
  std::map<std::string, std::string> lastCodes;
  unsigned saveSource = 0;
};

// Lower case for ASCII letters (e-mail addresses are compared that way).
std::string asciiLower(std::string s);
// Unicode-aware case folding for searches.
std::string foldCase(const std::string& s);
// True when `haystack` contains `needle`, ignoring case (Unicode).
bool containsFolded(const std::string& haystack, const std::string& needle);

}  // namespace quorvel::devserver
