#include "api/records.h"

#include <glib.h>

#include <regex>

#include "api/json_read.h"
#include "api/support_thread.h"

namespace quorvel {

using namespace jsonread;

namespace {

std::optional<Time> parseIso(const std::string& text, GTimeZone* fallbackZone) {
  GDateTime* dt = g_date_time_new_from_iso8601(text.c_str(), fallbackZone);
  if (!dt) return std::nullopt;
  auto seconds = g_date_time_to_unix(dt);
  auto micros = g_date_time_get_microsecond(dt);
  g_date_time_unref(dt);
  return Time(std::chrono::seconds(seconds)) + std::chrono::microseconds(micros);
}

// A date key: a text or none; other types fail the read.
Time dateOrNow(const nlohmann::json& j, const char* key) {
  auto v = field(j, key);
  if (v && !v->is_string()) fail(key);
  return readDateOrNow(v ? *v : nlohmann::json());
}

}  // namespace

Time readDateOrNow(const nlohmann::json& value) {
  auto now = std::chrono::system_clock::now();
  if (!value.is_string()) return now;
  auto text = value.get<std::string>();
  if (text.empty()) return now;
  GTimeZone* local = g_time_zone_new_local();
  auto t = parseIso(text, local);
  // A bare date counts as its local midnight.
  if (!t && text.size() == 10) t = parseIso(text + "T00:00:00", local);
  g_time_zone_unref(local);
  return t.value_or(now);
}

Time readUtc(const std::string& text) {
  static const std::regex zone("[+-]\\d\\d:?\\d\\d$");
  bool hasZone = (!text.empty() && text.back() == 'Z') || std::regex_search(text, zone);
  auto t = parseIso(hasZone ? text : text + "Z", nullptr);
  if (!t) throw RecordError("Неверный ответ сервера (время " + text + ")");
  return *t;
}

Account Account::fromJson(const nlohmann::json& j) {
  object(j, "account");
  Account a;
  a.email = optString(j, "email");
  a.status = reqString(j, "status");
  a.expire = optUnix(j, "expire");
  a.subscriptionUrl = reqString(j, "subscription_url");
  a.isAdmin = boolOr(j, "is_admin", false);
  a.devicesUsed = cutOr(j, "devices_used", 0);
  a.devicesLimit = cutOr(j, "devices_limit", 0);
  (void)optReal(j, "used_traffic");
  return a;
}

bool Account::isActive(Time now) const { return status == "active" && (!expire || *expire > now); }

std::optional<std::chrono::seconds> Account::timeLeft(Time now) const {
  if (!expire) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(*expire - now);
}

Announcement Announcement::fromJson(const nlohmann::json& j) {
  object(j, "announcement");
  Announcement a;
  a.id = reqInt(j, "id");
  a.title = reqString(j, "title");
  a.body = reqString(j, "body");
  return a;
}

Referral Referral::fromJson(const nlohmann::json& j) {
  object(j, "referral");
  Referral r;
  r.code = stringOr(j, "code", "");
  r.link = stringOr(j, "link", "");
  r.bonusDays = cutOr(j, "bonus_days", 14);
  r.invited = intOr(j, "invited", 0);
  r.paid = intOr(j, "paid", 0);
  r.earnedDays = intOr(j, "earned_days", 0);
  return r;
}

SupportSummary SupportSummary::fromJson(const nlohmann::json& j) {
  object(j, "support");
  SupportSummary s;
  s.topic = stringOr(j, "push_topic", "");
  s.unread = cutOr(j, "unread", 0);
  return s;
}

CorpInfo CorpInfo::fromJson(const nlohmann::json& j) {
  object(j, "corp");
  CorpInfo c;
  c.seats = intOr(j, "seats", 0);
  c.employees = intOr(j, "employees", 0);
  c.employeeDevices = intOr(j, "employee_devices", 0);
  return c;
}

CorpWard CorpWard::fromJson(const nlohmann::json& j) {
  object(j, "ward");
  CorpWard w;
  w.id = reqCut(j, "id");
  w.title = stringOr(j, "title", "");
  w.email = stringOr(j, "email", "");
  w.devicesUsed = intOr(j, "devices_used", 0);
  w.devicesLimit = intOr(j, "devices_limit", 0);
  w.owned = exactlyTrue(j, "owned");
  w.status = optString(j, "status");
  return w;
}

SupportTicket SupportTicket::fromJson(const nlohmann::json& j) {
  object(j, "ticket");
  SupportTicket t;
  t.id = reqCut(j, "id");
  t.subject = stringOr(j, "subject", "");
  t.status = stringOr(j, "status", "open");
  t.unread = cutOr(j, "unread", 0);
  t.updatedAt = dateOrNow(j, "updated_at");
  t.lastText = stringOr(j, "last_text", "");
  t.lastFromAdmin = exactlyTrue(j, "last_from_admin");
  t.email = optString(j, "email");
  (void)optString(j, "status_ru");
  return t;
}

SupportMessage SupportMessage::fromJson(const nlohmann::json& j) {
  object(j, "message");
  SupportMessage m;
  mustBeNumber(j, "id");
  m.fromAdmin = exactlyTrue(j, "from_admin");
  m.author = stringOr(j, "author", "");
  m.text = stringOr(j, "text", "");
  m.image = optString(j, "image");
  m.createdAt = dateOrNow(j, "created_at");
  return m;
}

CorpDevice CorpDevice::fromJson(const nlohmann::json& j) {
  object(j, "device");
  CorpDevice d;
  d.id = reqCut(j, "id");
  d.name = stringOr(j, "name", "Устройство");
  d.lastSeen = readUtc(reqString(j, "last_seen"));
  (void)readUtc(reqString(j, "created_at"));
  return d;
}

SupportThread SupportThread::fromJson(const nlohmann::json& j) {
  object(j, "thread");
  SupportThread t;
  auto ticket = field(j, "ticket");
  if (!ticket) fail("ticket");
  t.ticket = SupportTicket::fromJson(*ticket);
  if (auto msgs = field(j, "messages")) {
    if (!msgs->is_array()) fail("messages");
    for (const auto& m : *msgs) t.messages.push_back(SupportMessage::fromJson(m));
  }
  if (auto diag = field(j, "diagnostics")) {
    if (!diag->is_object()) fail("diagnostics");
    t.diagnostics = *diag;
  }
  if (auto user = field(j, "user")) {
    if (!user->is_object()) fail("user");
    t.user = *user;
  }
  return t;
}

}  // namespace quorvel
