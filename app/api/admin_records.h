/*
 * Declares the plain value records of the staff console, each filled only by its static fromJson
 * in admin_records.cpp from one JSON object that ApiClient returns. Fields read by an opt* helper
 * are std::optional. The rest start at 0, false or empty until fromJson sets them. Two records add
 * a small check on their status string that pages can call.
 */
#pragma once
// Records of the staff console.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "api/records.h"

namespace quorvel {

// Dashboard totals filled by ApiClient::adminStats. Money is kept in whole long long units as the
// rub keys give it, and traffic as a double of gigabytes.
struct AdminStats {
  long long usersTotal = 0;
  long long usersPaid = 0;
  long long usersActive = 0;
  long long usersOnline24h = 0;
  long long newUsers7d = 0;
  double trafficTotalGb = 0;
  long long revenueRub = 0;
  long long revenue30dRub = 0;

  static AdminStats fromJson(const nlohmann::json& j);
};

// Host figures for the console. The three bandwidth and version fields stay empty when the answer
// leaves them out, so a page must check them before showing a value.
struct AdminSystem {
  double load1m = 0;
  double memUsedGb = 0;
  double memTotalGb = 0;
  double diskUsedGb = 0;
  double diskTotalGb = 0;
  std::optional<std::string> xrayVersion;
  std::optional<double> bandwidthUpGb;
  std::optional<double> bandwidthDownGb;

  static AdminSystem fromJson(const nlohmann::json& j);
};

// One day of the console charts.
struct AdminDay {
  std::string day;
  long long signups = 0;
  long long revenueRub = 0;

  static AdminDay fromJson(const nlohmann::json& j);
};

// One row of the staff user list, read from /admin/users or a search through
// ApiClient::adminUsers.
struct AdminUser {
  long long id = 0;
  std::optional<std::string> email;
  std::optional<long long> telegramId;
  std::string marzbanUsername;
  Time createdAt;
  std::optional<std::string> status;
  std::optional<Time> expire;
  long long usedTraffic = 0;  // bytes
  std::optional<Time> onlineAt;
  long long paidTotalRub = 0;
  long long devicesUsed = 0;
  long long devicesLimit = 0;
  // Kept apart from devicesLimit: empty means the answer carried no devices_override value, not
  // that the limit is zero.
  std::optional<long long> devicesOverride;

  static AdminUser fromJson(const nlohmann::json& j);
  // A missing status counts as not disabled, and only the exact text "disabled" matches, so
  // "Disabled" would not.
  bool isDisabled() const { return status && *status == "disabled"; }
};

// No id is kept, although fromJson requires one to be an integer.
struct AdminPayment {
  std::optional<std::string> email;
  std::string planId;
  long long amountRub = 0;
  long long days = 0;
  std::string status;
  Time createdAt;

  static AdminPayment fromJson(const nlohmann::json& j);
};

// One node server.
struct AdminServer {
  std::string ip;
  std::string city;
  std::string role;
  std::optional<std::string> provider;
  std::optional<std::string> exitIp;
  // This id, not ip, is what ApiClient::adminReconnectServer puts into its path.
  std::optional<long long> nodeId;
  std::string status;
  std::optional<std::string> message;
  std::optional<std::string> xrayVersion;
  std::optional<long long> pingMs;
  std::optional<double> load;
  std::optional<double> trafficGb;
  std::optional<std::string> added;

  static AdminServer fromJson(const nlohmann::json& j);
  // Only "up" and "connected" count as healthy; any other status, including an empty one, does
  // not.
  bool healthy() const { return status == "up" || status == "connected"; }
};

// A company's request for a business account.
struct AdminLead {
  long long id = 0;
  std::string company;
  std::string inn;
  std::string contactName;
  std::string email;
  std::string phone;
  long long devices = 0;
  std::string comment;
  std::string status;
  long long createdAt = 0;  // Unix seconds, as sent

  static AdminLead fromJson(const nlohmann::json& j);
};

// One recorded consent decision. docVersion and kind are kept exactly as sent, for the console to
// show as they are.
struct AdminConsent {
  std::string email;
  std::string kind;
  bool granted = false;
  std::string docVersion;
  std::optional<std::string> source;
  std::optional<std::string> ip;
  std::optional<long long> createdAt;  // Unix seconds

  static AdminConsent fromJson(const nlohmann::json& j);
};

// Support figures for staff.
struct AdminSupportSummary {
  long long inProgress = 0;
  long long open = 0;
  long long unread = 0;

  static AdminSupportSummary fromJson(const nlohmann::json& j);
};

}  // namespace quorvel
