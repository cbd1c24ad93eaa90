/*
 * Turns admin records and loose JSON documents into the console's display strings, bar fractions,
 * pixel heights and Tone roles, with no widgets involved. Numbers are formatted with
 * std::to_chars, so the process locale does not matter. Dates are formatted through localtime_r
 * and strftime. textOf and numberOf read JSON fields leniently and give empty or none for missing
 * or mistyped fields. Lead statuses come from one static table that both lookup and move lists
 * read.
 */
#include "features/admin/admin_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include <nlohmann/json.hpp>

#include "runtime/errors.h"
#include "runtime/text.h"

namespace quorvel::admin {

namespace {

// strftime returns 0 when the text does not fit the 32-byte buffer, which gives an empty string.
std::string localTime(std::time_t t, const char* format) {
  std::tm parts{};
  localtime_r(&t, &parts);
  char out[32];
  std::size_t n = std::strftime(out, sizeof out, format, &parts);
  return std::string(out, n);
}

// The separator is added only once out is non-empty, so leading empty parts get no separator.
std::string join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

}  // namespace

std::string err(const std::exception& e) { return userText(e); }
std::string err(std::exception_ptr e) { return userText(std::move(e)); }

std::string date(long long unixSeconds) {
  // Values that isFarOff flags show "—" instead of a date.
  if (isFarOff(unixSeconds)) return "—";
  return localTime(std::time_t(unixSeconds), "%d.%m.%Y %H:%M");
}

std::string decimal(double value) {
  // Finite whole numbers below 1e15 get one decimal (8 → "8.0"). Everything else takes the
  // shortest round-trip form (0.25 → "0.25").
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) return fixed(value, 1);
  char out[64];
  auto r = std::to_chars(out, out + sizeof out, value);
  return std::string(out, r.ptr);
}

std::string fixed(double value, int digits) {
  char out[64];
  auto r = std::to_chars(out, out + sizeof out, value, std::chars_format::fixed, digits);
  return std::string(out, r.ptr);
}

std::string conversionText(long long paid, long long total) {
  // With no users this returns "—" rather than dividing by zero. Example: 1 paid of 8 gives
  // "12.5%".
  if (total == 0) return "—";
  return fixed(double(paid) * 100.0 / double(total), 1) + "%";
}

double barFraction(double value, double maximum) {
  // With a maximum of 0 or less, the bar is full if there is any value and empty otherwise.
  if (maximum <= 0) return value > 0 ? 1.0 : 0.0;
  return std::clamp(value / maximum, 0.0, 1.0);
}

// The bounds are exclusive: 0.6 is already a warning and 0.85 is already danger.
Tone barTone(double fraction) {
  if (fraction < 0.6) return Tone::success;
  if (fraction < 0.85) return Tone::warning;
  return Tone::danger;
}

std::vector<ServerBar> serverBars(const AdminSystem& s) {
  // Each bar's fraction is computed once and drives both its length and its tone.
  auto bar = [](std::string label, std::string text, double value, double maximum) {
    double f = barFraction(value, maximum);
    return ServerBar{std::move(label), std::move(text), f, barTone(f)};
  };
  // CPU load is measured against a fixed maximum of 4: a load of 3 gives 0.75, which is a warning.
  return {
      bar("Нагрузка CPU (load)", decimal(s.load1m), s.load1m, 4),
      bar("Память", decimal(s.memUsedGb) + " / " + decimal(s.memTotalGb) + " ГБ", s.memUsedGb, s.memTotalGb),
      bar("Диск", decimal(s.diskUsedGb) + " / " + decimal(s.diskTotalGb) + " ГБ", s.diskUsedGb, s.diskTotalGb),
  };
}

std::vector<std::pair<std::string, std::string>> serverPairs(const AdminSystem& s, const AdminStats* stats) {
  std::vector<std::pair<std::string, std::string>> out;
  if (s.bandwidthUpGb) {
    // The down figure travels with the up one; a missing one reads as 0.
    out.emplace_back("Трафик ноды", "↑ " + decimal(*s.bandwidthUpGb) + " ГБ · ↓ " +
                                        decimal(s.bandwidthDownGb.value_or(0)) + " ГБ");
  }
  // stats may be null, and then the user-traffic row is left out.
  if (stats) out.emplace_back("Трафик пользователей", fixed(stats->trafficTotalGb, 1) + " ГБ");
  if (s.xrayVersion) out.emplace_back("Ядро", "v" + *s.xrayVersion);
  return out;
}

std::vector<long long> seriesValues(const std::vector<AdminDay>& days, Series series) {
  std::vector<long long> out;
  out.reserve(days.size());
  for (const auto& d : days) out.push_back(series == Series::revenue ? d.revenueRub : d.signups);
  return out;
}

long long peakOf(const std::vector<long long>& values) {
  // The peak starts at 0, so an empty or all-negative list gives 0.
  long long peak = 0;
  for (long long v : values) peak = std::max(peak, v);
  return peak;
}

double chartBarHeight(long long value, long long peak) {
  // Example: value 5 with peak 10 gives 2 + 44 = 46 pixels.
  if (peak <= 0) return 2;
  return 2 + double(value) * 88.0 / double(peak);
}

std::string chartHeadline(Series series, long long total) {
  // Revenue is shown as roubles; sign-ups are shown as "+N".
  return series == Series::revenue ? rub(total) : "+" + std::to_string(total);
}

std::string chartCaption(Series series) {
  return series == Series::revenue ? "выручка за период" : "новых пользователей за период";
}

std::string chartTooltip(const std::string& day, long long value, Series series) {
  return day + ": " + (series == Series::revenue ? rub(value) : std::to_string(value));
}

Tone seriesTone(Series series) { return series == Series::revenue ? Tone::success : Tone::accent; }

std::string consentKindLabel(const std::string& kind) {
  if (kind == "pd") return "обработка ПД";
  if (kind == "marketing") return "рассылка";
  if (kind == "autorenew") return "автопродление";
  return kind;
}

std::string consentTitle(const AdminConsent& c) {
  return std::string(c.granted ? "Согласие" : "Отказ") + ": " + consentKindLabel(c.kind);
}

std::string consentLine(const AdminConsent& c) {
  std::vector<std::string> parts{c.email};
  // The date is left out when it is absent or isFarOff.
  if (c.createdAt && !isFarOff(*c.createdAt)) parts.push_back(date(*c.createdAt));
  parts.push_back("ред. " + c.docVersion);
  if (c.source && !c.source->empty()) parts.push_back(*c.source);
  if (c.ip && !c.ip->empty()) parts.push_back(*c.ip);
  return join(parts, " · ");
}

// Any input that is not an array gives no rows.
std::vector<Share> shares(const nlohmann::json& list) {
  std::vector<Share> out;
  if (!list.is_array()) return out;
  // The peak starts at 1 and a zero total becomes 1, so neither division can be by zero. Example:
  // counts 3 and 1 give fills 1.0 and 0.33 and figures "3 · 75%" and "1 · 25%".
  long long peak = 1, total = 0;
  for (const auto& e : list) {
    Share s;
    s.name = textOf(e, "name");
    s.count = numberOf(e, "count").value_or(0);
    peak = std::max(peak, s.count);
    total += s.count;
    out.push_back(std::move(s));
  }
  if (total == 0) total = 1;
  for (auto& s : out) {
    s.fill = std::clamp(double(s.count) / double(peak), 0.0, 1.0);
    s.figure = std::to_string(s.count) + " · " + std::to_string(std::llround(double(s.count) * 100.0 / double(total))) + "%";
  }
  return out;
}

double installBarHeight(long long value, long long peak) {
  // Example: value 10 with peak 20 gives 44 pixels. A peak of 0 or less counts as 1.
  return double(value) * 80.0 / double(std::max(peak, 1LL)) + 4;
}

long long countOf(const nlohmann::json& doc, const char* key) { return numberOf(doc, key).value_or(0); }

std::string roleLabel(const std::string& role) {
  if (role == "main") return "главный";
  if (role == "entry") return "вход РФ";
  // Any role other than "main" or "entry", including an empty one, is labelled as an exit.
  return "выход";
}

Tone roleTone(const std::string& role) { return role == "entry" ? Tone::violet : Tone::accent; }

std::string serverAddressLine(const AdminServer& s) {
  std::vector<std::string> parts{s.ip};
  if (s.provider) parts.push_back(*s.provider);
  if (s.exitIp) parts.push_back("→ " + *s.exitIp);
  return join(parts, " · ");
}

std::vector<std::pair<std::string, std::string>> serverFigures(const AdminServer& s) {
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back("статус", s.status);
  // An absent ping reads "нет ответа".
  out.emplace_back("пинг", s.pingMs ? std::to_string(*s.pingMs) + " мс" : "нет ответа");
  // The load is a fraction shown as a rounded percent: 0.424 → "42%".
  if (s.load) out.emplace_back("нагрузка", std::to_string(std::llround(*s.load * 100)) + "%");
  if (s.trafficGb) out.emplace_back("трафик", decimal(*s.trafficGb) + " ГБ");
  if (s.xrayVersion) out.emplace_back("ядро", *s.xrayVersion);
  if (s.added) out.emplace_back("с", *s.added);
  return out;
}

bool offersReconnect(const AdminServer& s) { return s.nodeId.has_value() && !s.healthy(); }

const std::vector<LeadStatus>& leadStatuses() {
  // Built once. Its order sets the order of the moves that leadMoves returns.
  static const std::vector<LeadStatus> all{
      {"new", "Новая", Tone::warning},
      {"in_work", "В работе", Tone::accent},
      {"done", "Закрыта", Tone::success},
  };
  return all;
}

LeadStatus leadStatusOf(const std::string& status) {
  for (const auto& s : leadStatuses())
    if (s.status == status) return s;
  // An unknown status keeps its raw text as the label and gets the muted tone.
  return {status, status, Tone::muted};
}

std::vector<LeadStatus> leadMoves(const std::string& status) {
  std::vector<LeadStatus> out;
  // The current status is left out; an unknown status gets all three moves.
  for (const auto& s : leadStatuses())
    if (s.status != status) out.push_back(s);
  return out;
}

std::vector<std::string> leadLines(const AdminLead& l) {
  std::vector<std::string> out;
  if (!l.inn.empty()) out.push_back("ИНН " + l.inn);
  out.push_back(l.contactName + " · " + l.email);
  if (!l.phone.empty()) out.push_back(l.phone);
  if (l.devices > 0) out.push_back("Устройств: " + std::to_string(l.devices));
  out.push_back(date(l.createdAt));
  return out;
}

std::string leadsEmptyText(const std::string& domain) {
  return "Заявок от компаний пока нет.\nОни приходят с " + domain + "/dlya-biznesa/";
}

Tone paymentTone(const std::string& status) {
  if (status == "succeeded") return Tone::success;
  if (status == "canceled") return Tone::danger;
  return Tone::warning;
}

std::string paymentStatusText(const std::string& status) {
  static const std::pair<const char*, const char*> words[] = {
      {"succeeded", "оплачен"},           {"canceled", "отменён"},   {"cancelled", "отменён"},
      {"pending", "ожидает оплаты"},      {"waiting_for_capture", "ожидает подтверждения"},
      {"refunded", "возвращён"},          {"failed", "не прошёл"},
  };
  // A linear scan; both spellings of cancelled map to the same word.
  for (auto& [raw, word] : words)
    if (status == raw) return word;
  return status;
}

std::string rub(long long amount) {
  // Digits come from the absolute value, and a non-breaking space goes before every digit whose
  // remaining count is a multiple of 3. Example: 34262 has 5 digits, the space goes before index
  // 2, giving "34 262 ₽". A negative amount gets the U+2212 minus sign.
  std::string digits = std::to_string(amount < 0 ? -amount : amount);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u00A0";
    out += digits[i];
  }
  return (amount < 0 ? "−" : "") + out + " ₽";
}

std::string paymentLine(const AdminPayment& p) {
  return p.planId + " · " + std::to_string(p.days) + " дн. · " + users::date(p.createdAt);
}

namespace users {

std::string gb(long long bytes) {
  // Zero is special-cased so it reads "0 ГБ" rather than "0.00 ГБ".
  if (bytes == 0) return "0 ГБ";
  // Binary gigabytes: 1610612736 bytes gives "1.50 ГБ".
  return fixed(double(bytes) / (1024.0 * 1024.0 * 1024.0), 2) + " ГБ";
}

std::string date(Time t) {
  if (isFarOff(t)) return "—";
  std::time_t raw = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
  localtime_r(&raw, &parts);
  // Day and month with two digits, the year modulo 100 as a plain number.
  return localTime(raw, "%d.%m.") + std::to_string((parts.tm_year + 1900) % 100);
}

std::string expireText(const std::optional<Time>& end, Time now) {
  // A far-off end is a stand-in for none.
  if (!end || isFarOff(*end)) return "безлимит";
  // A past end shows its date. Otherwise the time left is cut down to whole hours under a day
  // (86399 s → "ещё 23 ч.") or whole days from then on (90000 s → "ещё 1 дн.").
  if (*end < now) return "истёк " + date(*end);
  auto left = std::chrono::duration_cast<std::chrono::seconds>(*end - now).count();
  if (left < 86400) return "ещё " + std::to_string(left / 3600) + " ч.";
  return "ещё " + std::to_string(left / 86400) + " дн.";
}

StatusLook statusLook(const std::optional<std::string>& status) {
  // A missing status becomes "" and falls through to "нет данных", as any unknown status does.
  const std::string s = status.value_or("");
  if (s == "active") return {"активен", Tone::success};
  if (s == "disabled") return {"заблокирован", Tone::danger};
  if (s == "expired") return {"истёк", Tone::warning};
  if (s == "limited") return {"лимит трафика", Tone::warning};
  return {"нет данных", Tone::muted};
}

std::string rowTitle(const AdminUser& u) {
  if (u.email) return *u.email;
  return "tg:" + (u.telegramId ? std::to_string(*u.telegramId) : std::string("?"));
}

std::string rowLine(const AdminUser& u, Time now) {
  std::string out = statusLook(u.status).label + " · " + expireText(u.expire, now) + " · " + gb(u.usedTraffic);
  // The paid sum is added only when it is at least 1 rouble.
  if (u.paidTotalRub >= 1) out += " · " + rub(u.paidTotalRub);
  return out;
}

std::string sheetTitle(const AdminUser& u) {
  if (u.email) return *u.email;
  // Unlike rowTitle, this falls back to the account's username field instead of "?".
  return "tg:" + (u.telegramId ? std::to_string(*u.telegramId) : u.marzbanUsername);
}

std::vector<std::string> sheetInfo(const AdminUser& u, Time now) {
  std::string registered = "Регистрация: " + date(u.createdAt);
  if (u.onlineAt && !isFarOff(*u.onlineAt)) registered += " · Был онлайн: " + date(*u.onlineAt);
  return {
      statusLook(u.status).label + " · " + expireText(u.expire, now),
      "Трафик: " + gb(u.usedTraffic) + " · Оплачено: " + rub(u.paidTotalRub),
      "Устройства: " + std::to_string(u.devicesUsed) + " из " + std::to_string(u.devicesLimit) +
          (u.devicesOverride ? " (персональный лимит)" : " (по тарифу)"),
      registered,
  };
}

std::string accountName(const AdminUser& u) { return u.email ? *u.email : u.marzbanUsername; }

std::optional<long long> parseDeviceLimit(const std::string& text) {
  // Spaces, tabs and line breaks are trimmed first, so " +5 " gives 5, while an all-blank text
  // gives none.
  auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string::npos) return std::nullopt;
  auto last = text.find_last_not_of(" \t\n\r");
  std::string t = text.substr(first, last - first + 1);
  const char* begin = t.data();
  const char* end = t.data() + t.size();
  if (*begin == '+') ++begin;
  long long v = 0;
  auto r = std::from_chars(begin, end, v);
  // from_chars must consume the whole text, so "5x" and a lone "+" are rejected. A negative value
  // such as "-3" parses but then fails the range check.
  if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
  if (v < 1 || v > 100) return std::nullopt;
  return v;
}

std::string detailTitle(const nlohmann::json& d) {
  std::string email = textOf(d, "email");
  if (!email.empty()) return email;
  auto tg = numberOf(d, "telegram_id");
  return "Telegram " + (tg ? std::to_string(*tg) : std::string("—"));
}

std::string detailSubtitle(const nlohmann::json& d) {
  auto id = numberOf(d, "id");
  // Only a JSON boolean true counts as on; a missing field or any other type reads "выкл".
  bool autorenew = d.is_object() && d.contains("autorenew") && d["autorenew"].is_boolean() && d["autorenew"].get<bool>();
  return "ID " + (id ? std::to_string(*id) : std::string("—")) + " · автопродление: " + (autorenew ? "вкл" : "выкл");
}

std::string deviceSeen(const nlohmann::json& device) {
  auto seen = numberOf(device, "last_seen");
  return "был в сети " + (seen ? admin::date(*seen) : std::string("—"));
}

std::string paymentHeadline(const nlohmann::json& p) {
  std::string out = rub(numberOf(p, "amount_rub").value_or(0)) + " · " +
                    std::to_string(numberOf(p, "days").value_or(0)) + " дн.";
  if (auto devices = numberOf(p, "devices")) out += " · " + std::to_string(*devices) + " устр.";
  return out;
}

std::string paymentStatusLine(const nlohmann::json& p) {
  auto at = numberOf(p, "created_at");
  // A missing or far-off date leaves the status followed by " · " with nothing after it.
  return paymentStatusText(textOf(p, "status")) + " · " + (at && !isFarOff(*at) ? admin::date(*at) : std::string());
}

}  // namespace users

std::string deviceLine(const nlohmann::json& device) {
  std::string version = textOf(device, "app_version");
  // An empty or missing version shows "(до 2.4.9)".
  std::string out = "• " + textOf(device, "name") + " " + (version.empty() ? std::string("(до 2.4.9)") : version);
  std::string model = textOf(device, "model");
  if (!model.empty()) out += " · " + model;
  return out;
}

std::string ticketTitle(long long id, const std::string& subject) {
  return "#" + std::to_string(id) + " · " + subject;
}

std::string textOf(const nlohmann::json& doc, const char* key) {
  if (!doc.is_object()) return {};
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return {};
  // The string is passed through withoutControls before it is returned.
  return withoutControls(it->get<std::string>());
}

std::optional<long long> numberOf(const nlohmann::json& doc, const char* key) {
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_number()) return std::nullopt;
  // A float is truncated toward zero by the cast: 2.9 → 2.
  if (it->is_number_float()) return static_cast<long long>(it->get<double>());
  return it->get<long long>();
}

}  // namespace quorvel::admin
