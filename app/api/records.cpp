/*
 * Reads the backend's records from JSON through the jsonread helpers, and parses the date texts
 * some of them carry. A date text goes first through IsoReader, which splits it into IsoParts and
 * checks their ranges. instantOf then turns the parts into an instant, using the offset written in
 * the text or, when there is none, the GLib zone the caller passes in. readDateOrNow uses the
 * local zone and falls back to now; readUtc uses UTC and throws. SupportThread::fromJson builds on
 * the ticket and message readers.
 */
#include "api/records.h"

#include <glib.h>

#include <algorithm>
#include <string_view>

#include "api/json_read.h"
#include "api/support_thread.h"
#include "runtime/text.h"

namespace quorvel {

using namespace jsonread;

namespace {

// The fields of an ISO 8601 date-time as servers write it: a calendar date
// (extended or basic), optionally a time after "T", "t" or a space (hours,
// minutes and seconds each optional from the right, a fraction of the last
// one with "." or ","), optionally a zone ("Z", ±hh, ±hh:mm, ±hhmm).
struct IsoParts {
  // Parts the text leaves out (the whole time, or minutes, seconds and fraction) keep these zeros,
  // so a bare date reads as midnight.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  long long micros = 0;
  // Empty when the text names no zone; instantOf then asks the fallback zone for the offset.
  std::optional<int> offsetSeconds;
};

class IsoReader {
 public:
  explicit IsoReader(std::string_view t) : text(t) {}

  // The dash after the year picks extended or basic form for the rest, so the month-day dash and
  // the time's colons must match it: "YYYY-MMDD" fails.
  std::optional<IsoParts> read() {
    IsoParts p;
    if (!number(4, p.year)) return std::nullopt;
    bool extended = take('-');
    if (!number(2, p.month) || (extended && !take('-')) || !number(2, p.day)) return std::nullopt;
    // The time part is optional; without one of these separators the text must end right after the
    // day.
    if (at < text.size() && (text[at] == 'T' || text[at] == 't' || text[at] == ' ')) {
      ++at;
      if (!time(p, extended)) return std::nullopt;
      if (!zone(p)) return std::nullopt;
    }
    // Any character left unread fails the whole text, so trailing text is never ignored.
    if (at != text.size() || !valid(p)) return std::nullopt;
    return p;
  }

 private:
  bool take(char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  bool digitAt(std::size_t i) const { return i < text.size() && text[i] >= '0' && text[i] <= '9'; }
  // Takes exactly `digits` digits with no sign; a shorter run fails the read, with `at` already
  // past the digits it took.
  bool number(int digits, int& out) {
    out = 0;
    for (int i = 0; i < digits; ++i) {
      if (!digitAt(at)) return false;
      out = out * 10 + (text[at++] - '0');
    }
    return true;
  }
  // Seconds' fraction: microseconds kept, finer digits dropped.
  bool fraction(long long& micros) {
    if (!(take('.') || take(','))) return true;
    // A separator with no digit after it fails.
    if (!digitAt(at)) return false;
    // The first digit is worth 100000 µs and each next one a tenth as much, until scale reaches 0
    // after six digits: ".1234567" gives 100000+20000+3000+400+50+6 = 123456, and the seventh
    // digit is consumed but adds nothing.
    long long scale = 100000;
    for (; digitAt(at); ++at, scale /= 10)
      if (scale > 0) micros += (text[at] - '0') * scale;
    return true;
  }
  bool time(IsoParts& p, bool extended) {
    if (!number(2, p.hour)) return false;
    // Extended dates go with extended times; basic with basic ("T1000").
    bool colon = extended ? take(':') : false;
    // In basic form minutes follow only when a digit does, so "T10" is hours only and "T1000"
    // hours and minutes.
    if (colon || (!extended && digitAt(at))) {
      if (!number(2, p.minute)) return false;
      // Seconds come only after minutes and a fraction only after seconds; a fraction on hours or
      // minutes is left unread and fails the end check in read().
      bool more = extended ? take(':') : digitAt(at);
      if (more) {
        if (!number(2, p.second)) return false;
        if (!fraction(p.micros)) return false;
      }
    }
    return true;
  }
  bool zone(IsoParts& p) {
    if (take('Z') || take('z')) {
      p.offsetSeconds = 0;
      return true;
    }
    // No sign means no zone, and the text must then end here.
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return true;
    int sign = text[at++] == '-' ? -1 : 1;
    int hours = 0, minutes = 0;
    if (!number(2, hours)) return false;
    // Zone minutes are optional and may come after a colon or directly, in either form: "+05"
    // gives 18000 seconds, "-0130" gives -5400.
    if (take(':') || digitAt(at)) {
      if (!number(2, minutes)) return false;
    }
    if (hours > 23 || minutes > 59) return false;
    p.offsetSeconds = sign * (hours * 3600 + minutes * 60);
    return true;
  }
  static bool valid(const IsoParts& p) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month range is checked before it indexes the day table.
    if (p.year < 1 || p.month < 1 || p.month > 12 || p.day < 1) return false;
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
    if (p.day > days[p.month - 1] + (p.month == 2 && leap ? 1 : 0)) return false;
    // 24:00 is the end of the day; 60 seconds a leap second.
    if (p.hour == 24) return p.minute == 0 && p.second == 0 && p.micros == 0;
    // A leap second passes here; instantOf counts it as a plain second, so hh:59:60 lands on the
    // next minute's :00.
    return p.hour < 24 && p.minute < 60 && p.second <= 60;
  }

  std::string_view text;
  std::size_t at = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, int m, int d) {
  // Counting from March puts the leap day at the end of the counted year. Trace for 1970-01-01:
  // y=1969, era=4, yoe=369, doy=306, doe=135080, 4*146097+135080-719468 = 0.
  y -= m <= 2;
  // Rounds the era down for negative years too, since / truncates toward zero.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Day of the year counted from March 1: March gives 0, January (m=1, so 1+9=10) gives (1530+2)/5
  // = 306.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The instant of `p`; a time without zone is read in `fallbackZone`.
// Computed in whole seconds and held within the clock's range, so far-off
// years ("0001-01-01", "9999-12-31") neither overflow nor wrap round.
Time instantOf(const IsoParts& p, GTimeZone* fallbackZone) {
  // Hour 24 adds a full 86400 seconds, landing on the next day's midnight.
  long long wall = daysFromCivil(p.year, p.month, p.day) * 86400 + p.hour * 3600LL + p.minute * 60LL + p.second;
  long long offset = 0;
  if (p.offsetSeconds) {
    offset = *p.offsetSeconds;
  } else {
    // The zone's offset at that wall time (daylight saving included); far
    // outside GLib's range the nearest year's offset is as good.
    int year = std::clamp(p.year, 2, 9998);
    int day = year == p.year ? p.day : std::min(p.day, 28);
    // GLib takes hours 0 to 23, so hour 24 asks for the offset at 23:00 of the same day.
    GDateTime* dt = g_date_time_new(fallbackZone, year, p.month, day, std::min(p.hour, 23), p.minute, 0);
    // When GLib returns no date, the offset stays 0 and the wall time reads as UTC.
    if (dt) {
      // GLib gives the offset in microseconds; dividing by G_TIME_SPAN_SECOND gives seconds.
      offset = g_date_time_get_utc_offset(dt) / G_TIME_SPAN_SECOND;
      g_date_time_unref(dt);
    }
  }
  // Subtracting the offset turns wall time into UTC: 12:00 at +02:00 is 10:00 UTC. Clamping is
  // done on the whole seconds, before the microseconds are added.
  return jsonread::fromUnix(wall - offset) + std::chrono::microseconds(p.micros);
}

std::optional<Time> parseIso(const std::string& text, GTimeZone* fallbackZone) {
  auto parts = IsoReader(text).read();
  if (!parts) return std::nullopt;
  return instantOf(*parts, fallbackZone);
}

// A date key: a text or none; other types fail the read.
Time dateOrNow(const nlohmann::json& j, const char* key) {
  // Absent and null both give a default (null) json, which reads as now.
  auto v = field(j, key);
  if (v && !v->is_string()) fail(key);
  return readDateOrNow(v ? *v : nlohmann::json());
}

}  // namespace

Time readDateOrNow(const nlohmann::json& value) {
  auto now = std::chrono::system_clock::now();
  // Non-strings, null included, read as now; dateOrNow has already failed the other types for its
  // keys.
  if (!value.is_string()) return now;
  auto text = value.get<std::string>();
  if (text.empty()) return now;
  // A bare date counts as its local midnight.
  GTimeZone* local = g_time_zone_new_local();
  auto t = parseIso(text, local);
  g_time_zone_unref(local);
  // "No date" stand-ins such as 0001-01-01 or 9999-12-31 lie outside what
  // the clock holds; shown, they would be some wrong day. They read as a
  // missing date.
  if (t && isFarOff(*t)) return now;
  // An unreadable text gives now instead of throwing.
  return t.value_or(now);
}

// Both ends are inclusive, so a value held exactly at either bound counts as far off.
bool isFarOff(Time t) { return t <= fromUnix(-kFarOff) || t >= fromUnix(kFarOff); }

bool isFarOff(long long unixSeconds) { return unixSeconds <= -kFarOff || unixSeconds >= kFarOff; }

Time readUtc(const std::string& text) {
  GTimeZone* utc = g_time_zone_new_utc();
  auto t = parseIso(text, utc);
  g_time_zone_unref(utc);
  // Only the first 40 bytes go into the message, with control characters removed.
  if (!t) throw RecordError("Неверный ответ сервера (время " + withoutControls(text.substr(0, 40)) + ")");
  return *t;
}

Account Account::fromJson(const nlohmann::json& j) {
  // The result is discarded; the call only makes a non-object fail under the record's name.
  object(j, "account");
  Account a;
  a.email = optString(j, "email");
  a.status = reqString(j, "status");
  // A JSON integer of Unix seconds; absent or null means no end date.
  a.expire = optUnix(j, "expire");
  a.subscriptionUrl = reqString(j, "subscription_url");
  a.isAdmin = boolOr(j, "is_admin", false);
  a.devicesUsed = cutOr(j, "devices_used", 0);
  a.devicesLimit = cutOr(j, "devices_limit", 0);
  (void)optReal(j, "used_traffic");
  return a;
}

// The comparison is strict, so an account whose end equals `now` is already inactive.
bool Account::isActive(Time now) const { return status == "active" && (!expire || *expire > now); }

std::optional<std::chrono::seconds> Account::timeLeft(Time now) const {
  if (!expire) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(*expire - now);
}

Announcement Announcement::fromJson(const nlohmann::json& j) {
  object(j, "announcement");
  Announcement a;
  a.id = reqInt(j, "id");
  a.title = reqLabel(j, "title");
  a.body = reqLines(j, "body");
  return a;
}

Referral Referral::fromJson(const nlohmann::json& j) {
  object(j, "referral");
  Referral r;
  r.code = stringOr(j, "code", "");
  r.link = stringOr(j, "link", "");
  // An absent bonus_days gives 14, the same as the struct's default.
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
  w.title = labelOr(j, "title", "");
  w.email = labelOr(j, "email", "");
  w.devicesUsed = intOr(j, "devices_used", 0);
  w.devicesLimit = intOr(j, "devices_limit", 0);
  // A non-boolean "owned" is not an error here; it reads as false.
  w.owned = exactlyTrue(j, "owned");
  w.status = optString(j, "status");
  return w;
}

SupportTicket SupportTicket::fromJson(const nlohmann::json& j) {
  object(j, "ticket");
  SupportTicket t;
  t.id = reqCut(j, "id");
  t.subject = labelOr(j, "subject", "");
  t.status = stringOr(j, "status", "open");
  t.unread = cutOr(j, "unread", 0);
  // Must be a string or absent; a text that does not parse gives now.
  t.updatedAt = dateOrNow(j, "updated_at");
  t.lastText = linesOr(j, "last_text", "");
  t.lastFromAdmin = exactlyTrue(j, "last_from_admin");
  t.email = optLabel(j, "email");
  (void)optString(j, "status_ru");
  return t;
}

SupportMessage SupportMessage::fromJson(const nlohmann::json& j) {
  object(j, "message");
  SupportMessage m;
  // The message keeps no id, but one must be present as a number.
  mustBeNumber(j, "id");
  m.fromAdmin = exactlyTrue(j, "from_admin");
  m.author = labelOr(j, "author", "");
  m.text = linesOr(j, "text", "");
  m.image = optString(j, "image");
  m.createdAt = dateOrNow(j, "created_at");
  return m;
}

CorpDevice CorpDevice::fromJson(const nlohmann::json& j) {
  object(j, "device");
  CorpDevice d;
  d.id = reqCut(j, "id");
  d.name = labelOr(j, "name", "Устройство");
  // Both times must be present and parse as UTC; created_at is checked and thrown away, so a bad
  // created_at fails the whole device.
  d.lastSeen = readUtc(reqString(j, "last_seen"));
  (void)readUtc(reqString(j, "created_at"));
  return d;
}

SupportThread SupportThread::fromJson(const nlohmann::json& j) {
  object(j, "thread");
  SupportThread t;
  auto ticket = field(j, "ticket");
  // The ticket is required; messages, diagnostics and user are optional, but each must have the
  // right type when present.
  if (!ticket) fail("ticket");
  t.ticket = SupportTicket::fromJson(*ticket);
  if (auto msgs = field(j, "messages")) {
    if (!msgs->is_array()) fail("messages");
    // A single malformed message fails the whole thread.
    for (const auto& m : *msgs) t.messages.push_back(SupportMessage::fromJson(m));
  }
  if (auto diag = field(j, "diagnostics")) {
    if (!diag->is_object()) fail("diagnostics");
    // When the key is absent, diagnostics keeps its default empty object.
    t.diagnostics = *diag;
  }
  if (auto user = field(j, "user")) {
    if (!user->is_object()) fail("user");
    t.user = *user;
  }
  return t;
}

}  // namespace quorvel
