/*
 * Turns staff-console JSON objects into the records declared in admin_records.h, with one fromJson
 * per record. Each reader first calls object(j, label), where the label names the record kind,
 * then reads each key with a jsonread helper in the order the struct lists its fields. A few keys
 * are checked for type but never stored. So an answer whose payments_succeeded, payment id or
 * payments value has the wrong type is refused, even though the record keeps nothing of it.
 */
#include "api/admin_records.h"

#include "api/json_read.h"

namespace quorvel {

using namespace jsonread;

AdminStats AdminStats::fromJson(const nlohmann::json& j) {
  object(j, "stats");
  AdminStats s;
  s.usersTotal = reqInt(j, "users_total");
  // Only users_paid goes through cutOr with 0 as its last argument, the reader AdminUser and
  // AdminSupportSummary use for their counters; every other count here must pass reqInt.
  s.usersPaid = cutOr(j, "users_paid", 0);
  s.usersActive = reqInt(j, "users_active");
  s.usersOnline24h = reqInt(j, "users_online_24h");
  s.newUsers7d = reqInt(j, "new_users_7d");
  s.trafficTotalGb = reqReal(j, "traffic_total_gb");
  s.revenueRub = reqInt(j, "revenue_rub");
  s.revenue30dRub = reqInt(j, "revenue_30d_rub");
  // Checked only: AdminStats has no field for it.
  mustBeInt(j, "payments_succeeded");
  return s;
}

AdminSystem AdminSystem::fromJson(const nlohmann::json& j) {
  object(j, "system");
  AdminSystem s;
  s.load1m = reqReal(j, "load_1m");
  s.memUsedGb = reqReal(j, "mem_used_gb");
  s.memTotalGb = reqReal(j, "mem_total_gb");
  s.diskUsedGb = reqReal(j, "disk_used_gb");
  s.diskTotalGb = reqReal(j, "disk_total_gb");
  s.xrayVersion = optString(j, "xray_version");
  s.bandwidthUpGb = optReal(j, "bandwidth_up_gb");
  s.bandwidthDownGb = optReal(j, "bandwidth_down_gb");
  return s;
}

AdminDay AdminDay::fromJson(const nlohmann::json& j) {
  object(j, "day");
  AdminDay d;
  d.day = reqString(j, "day");
  // Both numbers go through reqCut here, not through reqInt as the totals of AdminStats do.
  d.signups = reqCut(j, "signups");
  d.revenueRub = reqCut(j, "revenue_rub");
  // Checked for being a number, not an integer as in AdminStats, and not stored, since AdminDay
  // keeps no payment count.
  mustBeNumber(j, "payments");
  return d;
}

AdminUser AdminUser::fromJson(const nlohmann::json& j) {
  object(j, "user");
  AdminUser u;
  u.id = reqInt(j, "id");
  u.email = optLabel(j, "email");
  u.telegramId = optInt(j, "telegram_id");
  u.marzbanUsername = reqLabel(j, "marzban_username");
  // created_at, expire and online_at are read into Time through reqUnix or optUnix, whereas
  // AdminLead keeps its created_at as the plain number sent.
  u.createdAt = reqUnix(j, "created_at");
  u.status = optString(j, "status");
  u.expire = optUnix(j, "expire");
  u.usedTraffic = cutOr(j, "used_traffic", 0);
  u.onlineAt = optUnix(j, "online_at");
  u.paidTotalRub = cutOr(j, "paid_total_rub", 0);
  u.devicesUsed = cutOr(j, "devices_used", 0);
  u.devicesLimit = cutOr(j, "devices_limit", 0);
  u.devicesOverride = optCut(j, "devices_override");
  return u;
}

AdminPayment AdminPayment::fromJson(const nlohmann::json& j) {
  object(j, "payment");
  AdminPayment p;
  // The id must be an integer, yet AdminPayment has no field to hold it.
  mustBeInt(j, "id");
  p.email = optLabel(j, "email");
  p.planId = reqString(j, "plan_id");
  p.amountRub = reqInt(j, "amount_rub");
  p.days = reqInt(j, "days");
  p.status = reqString(j, "status");
  p.createdAt = reqUnix(j, "created_at");
  return p;
}

AdminServer AdminServer::fromJson(const nlohmann::json& j) {
  object(j, "server");
  AdminServer s;
  s.ip = reqString(j, "ip");
  s.city = reqLabel(j, "city");
  s.role = reqString(j, "role");
  s.provider = optLabel(j, "provider");
  s.exitIp = optString(j, "exit_ip");
  s.nodeId = optCut(j, "node_id");
  s.status = reqString(j, "status");
  s.message = optLabel(j, "message");
  s.xrayVersion = optString(j, "xray_version");
  s.pingMs = optCut(j, "ping_ms");
  s.load = optReal(j, "load");
  s.trafficGb = optReal(j, "traffic_gb");
  s.added = optString(j, "added");
  return s;
}

AdminLead AdminLead::fromJson(const nlohmann::json& j) {
  object(j, "lead");
  AdminLead l;
  // AdminLead reads every field with a req* helper, so it has no optional members at all.
  l.id = reqCut(j, "id");
  l.company = reqLabel(j, "company");
  l.inn = reqLabel(j, "inn");
  l.contactName = reqLabel(j, "contact_name");
  l.email = reqLabel(j, "email");
  l.phone = reqLabel(j, "phone");
  l.devices = reqCut(j, "devices");
  l.comment = reqLines(j, "comment");
  l.status = reqString(j, "status");
  // Read with reqCut into a long long and left as sent, unlike the Time fields of AdminUser and
  // AdminPayment.
  l.createdAt = reqCut(j, "created_at");
  return l;
}

AdminConsent AdminConsent::fromJson(const nlohmann::json& j) {
  object(j, "consent");
  AdminConsent c;
  c.email = reqLabel(j, "email");
  c.kind = reqString(j, "kind");
  c.granted = reqBool(j, "granted");
  c.docVersion = reqString(j, "doc_version");
  c.source = optLabel(j, "source");
  c.ip = optString(j, "ip");
  // created_at may be absent here, while AdminLead requires it.
  c.createdAt = optCut(j, "created_at");
  return c;
}

AdminSupportSummary AdminSupportSummary::fromJson(const nlohmann::json& j) {
  object(j, "support");
  AdminSupportSummary s;
  // All three counts go through cutOr with 0, the same reader the user counters use.
  s.inProgress = cutOr(j, "in_progress", 0);
  s.open = cutOr(j, "open", 0);
  s.unread = cutOr(j, "unread", 0);
  return s;
}

}  // namespace quorvel
