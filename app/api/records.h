#pragma once
// Records the backend sends, read from JSON objects by key. A missing
// required key or a value of the wrong type makes `fromJson` throw
// RecordError, which fails the whole operation.
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "runtime/errors.h"

namespace quorvel {

// Absolute instants; pages show them in local time.
using Time = std::chrono::system_clock::time_point;

// An answer that does not have the expected shape.
class RecordError : public Exception {
 public:
  using Exception::Exception;
};

// The signed-in account (GET /me).
struct Account {
  std::optional<std::string> email;
  std::string status;
  std::optional<Time> expire;  // none: no end date
  std::string subscriptionUrl;
  bool isAdmin = false;
  long long devicesUsed = 0;
  long long devicesLimit = 0;

  static Account fromJson(const nlohmann::json& j);

  // Active status and an end that is still ahead (or none).
  bool isActive(Time now = std::chrono::system_clock::now()) const;
  // Time until the end (negative once past), none without an end.
  std::optional<std::chrono::seconds> timeLeft(Time now = std::chrono::system_clock::now()) const;
};

// A newer build of the application.
struct AppUpdate {
  long long build = 0;
  std::string version;
  std::string url;  // Linux package download (https), on the mirror domain in use
  std::optional<long long> size;  // the package's size in bytes, when the manifest gives it
};

struct Announcement {
  long long id = 0;
  std::string title;
  std::string body;

  static Announcement fromJson(const nlohmann::json& j);
};

struct Referral {
  std::string code;
  std::string link;
  long long bonusDays = 14;
  long long invited = 0;
  long long paid = 0;
  long long earnedDays = 0;

  static Referral fromJson(const nlohmann::json& j);
};

// The user's support badge.
struct SupportSummary {
  std::string topic;
  long long unread = 0;

  static SupportSummary fromJson(const nlohmann::json& j);
};

struct CorpInfo {
  long long seats = 0;
  long long employees = 0;
  long long employeeDevices = 0;

  static CorpInfo fromJson(const nlohmann::json& j);
};

// An account a corporate owner manages.
struct CorpWard {
  long long id = 0;
  std::string title;
  std::string email;
  long long devicesUsed = 0;
  long long devicesLimit = 0;
  bool owned = false;
  std::optional<std::string> status;

  static CorpWard fromJson(const nlohmann::json& j);
  bool isDisabled() const { return status && *status == "disabled"; }
};

struct SupportTicket {
  long long id = 0;
  std::string subject;
  std::string status = "open";
  long long unread = 0;
  Time updatedAt;
  std::string lastText;
  bool lastFromAdmin = false;
  std::optional<std::string> email;

  static SupportTicket fromJson(const nlohmann::json& j);
};

struct SupportMessage {
  bool fromAdmin = false;
  std::string author;
  std::string text;
  std::optional<std::string> image;  // identifier for ApiClient::supportFile
  Time createdAt;

  static SupportMessage fromJson(const nlohmann::json& j);
};

// A device signed into an employee account.
struct CorpDevice {
  long long id = 0;
  std::string name = "Устройство";
  Time lastSeen;

  static CorpDevice fromJson(const nlohmann::json& j);
};

// Date readers shared by the record readers.
// A text in ISO 8601 form, or now when the value is null, empty, unreadable
// or a far-off stand-in for no date (the years 1 or 9999).
Time readDateOrNow(const nlohmann::json& value);
// A time text read as UTC when it carries no zone; throws RecordError when it
// does not parse.
Time readUtc(const std::string& text);
// Times beyond what the clock holds (about the years 1685 and 2255), and Unix
// seconds as far off: stand-ins for no date such as the years 1 or 9999,
// which readers hold at the clock's ends. Shown, they would be some wrong day.
bool isFarOff(Time t);
bool isFarOff(long long unixSeconds);

}  // namespace quorvel
