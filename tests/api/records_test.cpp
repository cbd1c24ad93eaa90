// Reading every record the backend sends: required keys, defaults, the
// difference between integer-only keys and numbers cut to integers, and keys
// that must be present although they are not kept.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "api/admin_records.h"
#include "api/records.h"
#include "api/support_thread.h"

namespace quorvel {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// Turns whole seconds since the Unix epoch into Time. The expected instants below can then be
// written as plain numbers; for example, unix(1714557600) is the value that every
// "2024-05-01T10:00:00 UTC" spelling in DtAndUtc must read as.
Time unix(long long s) { return Time(seconds(s)); }

// One record reader with a complete valid object, and what must make it fail
// or still succeed.
struct ReaderCase {
  // Passed to SCOPED_TRACE, so any failure inside the loop names the record it came from.
  std::string name;
  // Only whether the call throws is tested. The record it builds is thrown away.
  std::function<void(const json&)> read;
  // Each variant below starts from a fresh copy of this object and changes exactly one key, so a
  // failure points at that key alone.
  json valid;
  std::vector<std::string> required;                   // removing (or nulling) any fails
  // Held as pairs rather than a map so one key can be tried with several bad values, as Account's
  // expire is with 1.5 and "soon".
  std::vector<std::pair<std::string, json>> rejected;  // replacing the value fails
  // Shows where readers are lenient. For Account, devices_used = 2.7 is cut to an integer, while
  // Announcement rejects id = 3.0 outright; which keys are integer-only differs per record.
  std::vector<std::pair<std::string, json>> accepted;  // replacing the value still reads
};

// Adapts each record's static fromJson to the common signature. The (void) cast discards the
// result.
template <class R>
std::function<void(const json&)> reader() {
  return [](const json& j) { (void)R::fromJson(j); };
}

// Returns the full table of cases. Points worth noting: CorpWard accepts id = 7.9 but rejects "7".
// AdminStats keeps users_paid fractional yet rejects users_total = 12.0. AdminLead requires every
// key, comment included, even though the valid comment is empty.
std::vector<ReaderCase> cases() {
  // SupportThread rejects a messages array whose single element lacks id, so one bad element fails
  // the whole thread. Null for messages, diagnostics or user is accepted. A SupportTicket
  // updated_at of "garbage" or "" reads without error, while a CorpDevice date that does not parse
  // is rejected.
  return {
      {"Account",
       reader<Account>(),
       {{"email", "a@b.c"}, {"status", "active"}, {"expire", 1700000000}, {"subscription_url", "https://x/s"},
        {"is_admin", true}, {"devices_used", 1}, {"devices_limit", 3}, {"used_traffic", 12.5}},
       {"status", "subscription_url"},
       {{"status", 1}, {"expire", 1.5}, {"expire", "soon"}, {"is_admin", "yes"}, {"devices_used", "1"},
        {"used_traffic", "big"}, {"email", 5}},
       {{"expire", nullptr}, {"devices_used", 2.7}, {"used_traffic", 3}, {"email", nullptr}}},
      {"Announcement",
       reader<Announcement>(),
       {{"id", 3}, {"title", "t"}, {"body", "b"}},
       {"id", "title", "body"},
       {{"id", 3.0}, {"id", "3"}, {"title", 1}},
       {}},
      {"Referral",
       reader<Referral>(),
       {{"code", "c"}, {"link", "l"}, {"bonus_days", 14}, {"invited", 2}, {"paid", 1}, {"earned_days", 7}},
       {},
       {{"invited", 2.0}, {"paid", "1"}, {"code", 5}},
       {{"bonus_days", 14.9}}},
      {"SupportSummary", reader<SupportSummary>(), {{"push_topic", "t"}, {"unread", 2}}, {}, {{"unread", "2"}},
       {{"unread", 2.5}}},
      {"CorpInfo",
       reader<CorpInfo>(),
       {{"seats", 5}, {"employees", 3}, {"employee_devices", 4}},
       {},
       {{"seats", 5.0}},
       {}},
      {"CorpWard",
       reader<CorpWard>(),
       {{"id", 7}, {"title", "T"}, {"email", "e"}, {"devices_used", 1}, {"devices_limit", 2}, {"owned", true},
        {"status", "disabled"}},
       {"id"},
       {{"id", "7"}, {"devices_used", 1.0}, {"status", 3}},
       {{"id", 7.9}, {"owned", "yes"}, {"owned", 1}}},
      {"SupportTicket",
       reader<SupportTicket>(),
       {{"id", 1}, {"subject", "s"}, {"status", "answered"}, {"status_ru", "Отвечен"}, {"unread", 1},
        {"updated_at", "2024-05-01T10:00:00Z"}, {"last_text", "x"}, {"last_from_admin", true}, {"email", "e"}},
       {"id"},
       {{"id", "1"}, {"status_ru", 5}, {"unread", "1"}, {"updated_at", 5}},
       {{"id", 1.5}, {"status_ru", nullptr}, {"updated_at", "garbage"}, {"updated_at", ""}}},
      {"SupportMessage",
       reader<SupportMessage>(),
       {{"id", 9}, {"from_admin", false}, {"author", "a"}, {"text", "t"}, {"image", "pic-1"},
        {"created_at", "2024-05-01T10:00:00+03:00"}},
       {"id"},
       {{"id", "9"}, {"image", 3}},
       {{"id", 9.5}, {"created_at", nullptr}}},
      {"CorpDevice",
       reader<CorpDevice>(),
       {{"id", 4}, {"name", "Ноутбук"}, {"last_seen", "2024-05-01T10:00:00"}, {"created_at", "2024-04-01T10:00:00"}},
       {"id", "last_seen", "created_at"},
       {{"last_seen", "yesterday"}, {"created_at", "nope"}, {"name", 1}},
       {{"name", nullptr}, {"last_seen", "2024-05-01T10:00:00+0300"}}},
      {"SupportThread",
       reader<SupportThread>(),
       {{"ticket", {{"id", 1}}}, {"messages", json::array({{{"id", 1}}})}, {"diagnostics", {{"k", "v"}}},
        {"user", {{"email", "e"}}}},
       {"ticket"},
       {{"messages", json::array({{{"text", "no id"}}})}, {"diagnostics", "x"}, {"user", 5}, {"ticket", 1}},
       {{"messages", nullptr}, {"diagnostics", nullptr}, {"user", nullptr}}},
      {"AdminStats",
       reader<AdminStats>(),
       {{"users_total", 12}, {"users_paid", 3.5}, {"users_active", 5}, {"users_online_24h", 2}, {"new_users_7d", 1},
        {"traffic_total_gb", 10.5}, {"revenue_rub", 1000}, {"revenue_30d_rub", 300}, {"payments_succeeded", 4}},
       {"users_total", "users_active", "users_online_24h", "new_users_7d", "traffic_total_gb", "revenue_rub",
        "revenue_30d_rub", "payments_succeeded"},
       {{"users_total", 12.0}, {"payments_succeeded", 4.0}, {"traffic_total_gb", "1"}},
       {{"traffic_total_gb", 10}, {"users_paid", nullptr}}},
      {"AdminSystem",
       reader<AdminSystem>(),
       {{"load_1m", 0.5}, {"mem_used_gb", 1}, {"mem_total_gb", 2}, {"disk_used_gb", 3}, {"disk_total_gb", 4},
        {"xray_version", "1.8"}, {"bandwidth_up_gb", 1.5}, {"bandwidth_down_gb", 2.5}},
       {"load_1m", "mem_used_gb", "mem_total_gb", "disk_used_gb", "disk_total_gb"},
       {{"load_1m", "0.5"}, {"xray_version", 1}},
       {{"bandwidth_up_gb", nullptr}}},
      {"AdminDay",
       reader<AdminDay>(),
       {{"day", "2024-05-01"}, {"signups", 3}, {"revenue_rub", 100.7}, {"payments", 2}},
       {"day", "signups", "revenue_rub", "payments"},
       {{"payments", "2"}, {"day", 1}},
       {{"payments", 2.5}, {"signups", 3.2}}},
      {"AdminUser",
       reader<AdminUser>(),
       {{"id", 1}, {"email", "e"}, {"telegram_id", 5}, {"marzban_username", "u1"}, {"created_at", 1700000000},
        {"status", "disabled"}, {"expire", 1800000000}, {"used_traffic", 1e9}, {"online_at", 1700000100},
        {"paid_total_rub", 990}, {"devices_used", 1}, {"devices_limit", 3}, {"devices_override", 5}},
       {"id", "marzban_username", "created_at"},
       {{"id", 1.0}, {"telegram_id", 5.0}, {"created_at", 1.7e9}, {"expire", 1.5}},
       {{"telegram_id", nullptr}, {"devices_override", 2.5}, {"expire", nullptr}}},
      {"AdminPayment",
       reader<AdminPayment>(),
       {{"id", 1}, {"email", "e"}, {"plan_id", "m1"}, {"amount_rub", 299}, {"days", 30}, {"status", "succeeded"},
        {"created_at", 1700000000}},
       {"id", "plan_id", "amount_rub", "days", "status", "created_at"},
       {{"id", 1.0}, {"amount_rub", 299.0}},
       {{"email", nullptr}}},
      {"AdminServer",
       reader<AdminServer>(),
       {{"ip", "1.2.3.4"}, {"city", "Амстердам"}, {"role", "main"}, {"provider", "p"}, {"exit_ip", "5.6.7.8"},
        {"node_id", 2}, {"status", "up"}, {"message", "m"}, {"xray_version", "1.8"}, {"ping_ms", 20},
        {"load", 0.3}, {"traffic_gb", 5}, {"added", "2024"}},
       {"ip", "city", "role", "status"},
       {{"node_id", "2"}, {"load", "x"}},
       {{"node_id", 2.5}, {"ping_ms", 20.9}, {"provider", nullptr}}},
      {"AdminLead",
       reader<AdminLead>(),
       {{"id", 1}, {"company", "c"}, {"inn", "123"}, {"contact_name", "n"}, {"email", "e"}, {"phone", "p"},
        {"devices", 10}, {"comment", ""}, {"status", "new"}, {"created_at", 1700000000}},
       {"id", "company", "inn", "contact_name", "email", "phone", "devices", "comment", "status", "created_at"},
       {{"inn", 123}},
       {{"id", 1.5}, {"created_at", 1.7e9}}},
      {"AdminConsent",
       reader<AdminConsent>(),
       {{"email", "e"}, {"kind", "terms"}, {"granted", true}, {"doc_version", "1"}, {"source", "app"},
        {"ip", "203.0.113.7"}, {"created_at", 1700000000}},
       {"email", "kind", "granted", "doc_version"},
       {{"granted", 1}, {"created_at", "x"}},
       {{"created_at", nullptr}, {"source", nullptr}}},
      {"AdminSupportSummary", reader<AdminSupportSummary>(), {{"in_progress", 1}, {"open", 2}, {"unread", 3}}, {},
       {{"open", "2"}}, {{"open", 2.5}}},
  };
}

// For every case: the valid object reads, and non-object documents are refused. Then each
// required, rejected and accepted variant is checked against a fresh copy of valid, so changes
// never accumulate between checks.
TEST(RecordReaders, RequiredKeysTypesAndAcceptedVariants) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_THROW(c.read(c.valid));
    // EXPECT_THROW with RecordError requires that exact type (or one derived from it). A top-level
    // array must therefore surface as RecordError, not as whatever the json library throws.
    EXPECT_THROW(c.read(json::array()), RecordError);
    EXPECT_THROW(c.read(json("text")), RecordError);
    for (const auto& key : c.required) {
      // A missing key and a key set to null must both fail, so each required key is tried both
      // ways.
      json missing = c.valid;
      missing.erase(key);
      EXPECT_THROW(c.read(missing), RecordError) << "without " << key;
      json nulled = c.valid;
      nulled[key] = nullptr;
      EXPECT_THROW(c.read(nulled), RecordError) << key << " = null";
    }
    for (const auto& [key, value] : c.rejected) {
      json changed = c.valid;
      // operator[] replaces the existing value; for a key not in valid, it adds one.
      changed[key] = value;
      EXPECT_THROW(c.read(changed), RecordError) << key << " = " << value.dump();
    }
    for (const auto& [key, value] : c.accepted) {
      json changed = c.valid;
      changed[key] = value;
      EXPECT_NO_THROW(c.read(changed)) << key << " = " << value.dump();
    }
  }
}

TEST(RecordReaders, AccountFieldsAndDerivedValues) {
  // devices_used 2.9 is cut toward zero to 2. The absent devices_limit and is_admin take 0 and
  // false.
  auto a = Account::fromJson({{"email", "a@b.c"}, {"status", "active"}, {"expire", 2000000000},
                              {"subscription_url", "https://s"}, {"devices_used", 2.9}});
  EXPECT_EQ(a.email, "a@b.c");
  EXPECT_EQ(a.expire, unix(2000000000));
  EXPECT_EQ(a.devicesUsed, 2);
  EXPECT_EQ(a.devicesLimit, 0);
  EXPECT_FALSE(a.isAdmin);

  // With expire at 2000000000 and now at 1900000000, timeLeft is 2000000000 − 1900000000 =
  // 100000000 seconds.
  Time now = unix(1900000000);
  EXPECT_TRUE(a.isActive(now));
  EXPECT_EQ(a.timeLeft(now), seconds(100000000));
  EXPECT_FALSE(a.isActive(unix(2000000000)));  // the end itself is no longer active
  // timeLeft is not clamped at zero. One hundred seconds past the end it reports −100.
  EXPECT_EQ(a.timeLeft(unix(2000000100)), seconds(-100));

  // Without expire the account never ends: it is active even at 4000000000, and timeLeft is
  // nullopt rather than some large duration.
  auto forever = Account::fromJson({{"status", "active"}, {"subscription_url", "s"}});
  EXPECT_TRUE(forever.isActive(unix(4000000000)));
  EXPECT_EQ(forever.timeLeft(now), std::nullopt);
  EXPECT_EQ(forever.email, std::nullopt);

  // Any status other than "active" makes isActive false, even with no expire at all.
  auto limited = Account::fromJson({{"status", "limited"}, {"subscription_url", "s"}});
  EXPECT_FALSE(limited.isActive(now));
}

TEST(RecordReaders, DefaultsOfOptionalKeys) {
  // Referral has no required keys, so even an empty object reads. A missing bonus_days and a null
  // one both give 14.
  auto r = Referral::fromJson(json::object());
  EXPECT_EQ(r.bonusDays, 14);
  EXPECT_EQ(r.code, "");
  EXPECT_EQ(Referral::fromJson({{"bonus_days", nullptr}}).bonusDays, 14);

  // Here id 4.7 is cut to 4. The missing status defaults to "open", and the missing updated_at
  // becomes the current time.
  auto t = SupportTicket::fromJson({{"id", 4.7}});
  EXPECT_EQ(t.id, 4);
  EXPECT_EQ(t.status, "open");
  EXPECT_EQ(t.subject, "");
  EXPECT_FALSE(t.lastFromAdmin);
  EXPECT_EQ(t.email, std::nullopt);
  // t was read before this timestamp is taken, so its updatedAt can only be slightly earlier. The
  // check therefore allows five seconds back.
  auto before = std::chrono::system_clock::now();
  EXPECT_GE(t.updatedAt, before - seconds(5));

  // Only the JSON boolean true sets lastFromAdmin. The string "true" is not refused either; it
  // simply reads as false.
  EXPECT_FALSE(SupportTicket::fromJson({{"id", 1}, {"last_from_admin", "true"}}).lastFromAdmin);
  EXPECT_TRUE(SupportTicket::fromJson({{"id", 1}, {"last_from_admin", true}}).lastFromAdmin);

  auto m = SupportMessage::fromJson({{"id", 1}});
  EXPECT_GE(m.createdAt, before - seconds(5));
  EXPECT_EQ(m.image, std::nullopt);

  // A device without a name gets the fixed default name shown in the expectation.
  auto d = CorpDevice::fromJson({{"id", 2}, {"last_seen", "2024-05-01T10:00:00"}, {"created_at", "2024-05-01T09:00:00"}});
  EXPECT_EQ(d.name, "Устройство");

  // isDisabled holds only for status "disabled". With no status the ward counts as enabled, and a
  // missing owned key reads as false.
  auto w = CorpWard::fromJson({{"id", 1}, {"status", "disabled"}});
  EXPECT_TRUE(w.isDisabled());
  EXPECT_FALSE(CorpWard::fromJson({{"id", 1}}).isDisabled());
  EXPECT_FALSE(w.owned);

  // A null push_topic becomes an empty topic, and a missing unread becomes 0.
  auto s = SupportSummary::fromJson({{"push_topic", nullptr}});
  EXPECT_EQ(s.topic, "");
  EXPECT_EQ(s.unread, 0);

  // With only ticket given, diagnostics becomes an empty object rather than null, and user stays
  // nullopt.
  auto th = SupportThread::fromJson({{"ticket", {{"id", 1}}}});
  EXPECT_TRUE(th.messages.empty());
  EXPECT_TRUE(th.diagnostics.is_object() && th.diagnostics.empty());
  EXPECT_EQ(th.user, std::nullopt);
}

TEST(RecordReaders, ThreadKeepsMessageOrderAndDocuments) {
  // Messages keep the order they were sent in, not id order: id 2 comes first here. diagnostics
  // and user are kept as JSON documents.
  auto th = SupportThread::fromJson({{"ticket", {{"id", 5}, {"subject", "S"}}},
                                     {"messages", json::array({{{"id", 2}, {"text", "first"}},
                                                               {{"id", 1}, {"text", "second"}, {"from_admin", true}}})},
                                     {"diagnostics", {{"app", "1.0"}, {"route", "smart"}}},
                                     {"user", {{"email", "u@x"}}}});
  // ASSERT stops the test here, so the indexing below never reads past the end.
  ASSERT_EQ(th.messages.size(), 2u);
  EXPECT_EQ(th.messages[0].text, "first");
  EXPECT_TRUE(th.messages[1].fromAdmin);
  EXPECT_EQ(th.diagnostics["route"], "smart");
  EXPECT_EQ((*th.user)["email"], "u@x");
}

TEST(RecordReaders, AdminFieldsAndTimes) {
  // created_at and online_at are Unix seconds. used_traffic 1.5e9 arrives as a double and must
  // read as the integer 1500000000.
  auto u = AdminUser::fromJson({{"id", 1}, {"marzban_username", "u"}, {"created_at", 1700000000},
                                {"status", "disabled"}, {"used_traffic", 1.5e9}, {"online_at", 1700000500}});
  EXPECT_TRUE(u.isDisabled());
  EXPECT_EQ(u.createdAt, unix(1700000000));
  EXPECT_EQ(u.onlineAt, unix(1700000500));
  EXPECT_EQ(u.usedTraffic, 1500000000);
  EXPECT_EQ(u.expire, std::nullopt);
  EXPECT_EQ(u.devicesOverride, std::nullopt);

  // healthy() is checked without JSON by setting status directly: "up" and "connected" are
  // healthy, "down" and the empty string are not.
  AdminServer s;
  for (const auto& [status, healthy] : {std::pair{"up", true}, {"connected", true}, {"down", false}, {"", false}}) {
    s.status = status;
    EXPECT_EQ(s.healthy(), healthy) << status;
  }

  // devices 3.6 is cut to 3. created_at 1700000000.9 is cut to 1700000000 and compared as a plain
  // integer, not as a Time.
  auto lead = AdminLead::fromJson({{"id", 1}, {"company", "c"}, {"inn", "1"}, {"contact_name", "n"}, {"email", "e"},
                                   {"phone", "p"}, {"devices", 3.6}, {"comment", ""}, {"status", "new"},
                                   {"created_at", 1700000000.9}});
  EXPECT_EQ(lead.devices, 3);
  EXPECT_EQ(lead.createdAt, 1700000000);

  // users_paid is left out and reads as 0. traffic_total_gb arrives as the integer 10 but is held
  // as a double.
  auto stats = AdminStats::fromJson({{"users_total", 12}, {"users_active", 5}, {"users_online_24h", 2},
                                     {"new_users_7d", 1}, {"traffic_total_gb", 10}, {"revenue_rub", 1000},
                                     {"revenue_30d_rub", 300}, {"payments_succeeded", 4}});
  EXPECT_EQ(stats.usersTotal, 12);
  EXPECT_EQ(stats.usersPaid, 0);
  EXPECT_DOUBLE_EQ(stats.trafficTotalGb, 10.0);
}

TEST(DateReaders, DtAndUtc) {
  auto now = std::chrono::system_clock::now();
  // readDateOrNow never throws. Null, empty, unreadable and out-of-range dates all give the
  // current time, checked in both directions with abs.
  for (const json& v : {json(nullptr), json(""), json("not a date"), json("2024-13-45T99:00:00Z")}) {
    auto t = readDateOrNow(v);
    EXPECT_LT(std::chrono::abs(t - now), seconds(5)) << v.dump();
  }
  EXPECT_EQ(readDateOrNow("2024-05-01T10:00:00Z"), unix(1714557600));
  // 13:00 at +03:00 is 10:00 UTC, the same instant as the Z form above.
  EXPECT_EQ(readDateOrNow("2024-05-01T13:00:00+03:00"), unix(1714557600));

  EXPECT_EQ(readUtc("2024-05-01T10:00:00"), unix(1714557600));  // no zone: UTC
  EXPECT_EQ(readUtc("2024-05-01T10:00:00Z"), unix(1714557600));
  EXPECT_EQ(readUtc("2024-05-01T13:00:00+03:00"), unix(1714557600));
  // The offset may be written without a colon.
  EXPECT_EQ(readUtc("2024-05-01T13:00:00+0300"), unix(1714557600));
  // Negative offsets are added back: 07:00 at −03:00 is 10:00 UTC.
  EXPECT_EQ(readUtc("2024-05-01T07:00:00-03:00"), unix(1714557600));
  // Unlike readDateOrNow, readUtc refuses unreadable text with RecordError.
  EXPECT_THROW(readUtc("soon"), RecordError);
  EXPECT_THROW(readUtc(""), RecordError);
}

// Every form of ISO 8601 date-time a server may send reads as the same
// instant; times without seconds once failed whole device lists.
TEST(DateReaders, EveryIsoFormAServerMaySend) {
  const Time at = unix(1704448800);  // 2024-01-05 10:00:00 UTC
  // The table covers case-insensitive T and Z, a space separator, hour-only and basic forms, and a
  // comma as decimal mark. Fractions finer than microseconds are cut, not rounded: .1234567891
  // gives 123456 µs. Both 24:00 on 4 January and the bare date 2024-01-05 read as the same
  // midnight.
  const std::pair<std::string, Time> cases[] = {
      {"2024-01-05T10:00:00Z", at},
      {"2024-01-05T10:00Z", at},
      {"2024-01-05T10Z", at},
      {"2024-01-05t10:00:00z", at},
      {"2024-01-05 10:00:00Z", at},
      {"2024-01-05T13:00+03:00", at},
      {"2024-01-05T13:00:00+0300", at},
      {"2024-01-05T13:00+03", at},
      {"2024-01-05T07:30:00-02:30", at},
      {"20240105T100000Z", at},
      {"20240105T1000Z", at},
      {"2024-01-05T10:00:00.250Z", at + std::chrono::milliseconds(250)},
      {"2024-01-05T10:00:00,5Z", at + std::chrono::milliseconds(500)},
      {"2024-01-05T10:00:00.1234567891Z", at + std::chrono::microseconds(123456)},
      {"2024-01-04T24:00:00Z", unix(1704412800)},
      {"2016-12-31T23:59:60Z", unix(1483228800)},
      {"2024-01-05T10:00", at},  // no zone: UTC for readUtc
      {"2024-01-05", unix(1704412800)},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(readUtc(text), expected) << text;
    // readDateOrNow is checked only for texts with an explicit Z or '+' zone. The −02:30 and
    // zone-less forms are therefore tested against readUtc alone.
    if (text.back() == 'Z' || text.back() == 'z' || text.find('+') != std::string::npos) {
      EXPECT_EQ(readDateOrNow(text), expected) << text;
    }
  }
  // A date must exist on the calendar: February 30, February 29 of 2023, month 13, hour 25 and
  // minute 60 all fail. So do an offset of 24 hours, a dangling T or dot, text after Z, year 0000,
  // unpadded fields, words and the empty string.
  for (const std::string bad : {"2024-02-30T00:00Z", "2023-02-29", "2024-13-01", "2024-01-05T25:00Z",
                                "2024-01-05T10:60Z", "2024-01-05T10:00:00+24:00", "2024-01-05T", "2024-01-05T10:00:00Zx",
                                "2024-01-05T10:00:00.Z", "0000-01-01", "2024-1-5", "soon", ""}) {
    EXPECT_THROW(readUtc(bad), RecordError) << bad;
  }
  // February 29 reads in the leap year 2024.
  EXPECT_EQ(readUtc("2024-02-29T00:00Z"), unix(1709164800));

  // Device dates go through the same lenient reading. A last_seen to the minute and a date-only
  // created_at both read, the case the comment above says once failed.
  auto device = CorpDevice::fromJson({{"id", 1}, {"last_seen", "2024-01-05T10:00Z"}, {"created_at", "2024-01-05"}});
  EXPECT_EQ(device.lastSeen, at);
}

// "No date" values far from now neither overflow the clock (an abort under
// the sanitizers) nor wrap round to some other year: they are held at the
// ends of its range, as Unix times are. Where a missing date reads as now,
// so do they: shown, the held value would be some wrong day.
TEST(DateReaders, FarOffIsoTimesAreHeldAtTheEndsOrReadAsMissing) {
  // readUtc holds out-of-range dates at these two values instead of overflowing.
  const Time earliest = unix(-9'000'000'000LL), latest = unix(9'000'000'000LL);
  // Accepts only times from the last minute that are not in the future. Every value checked is
  // read before now() is called here, so the gap is never negative.
  auto isNow = [](Time t) {
    auto gap = std::chrono::system_clock::now() - t;
    return gap >= seconds(0) && gap < seconds(60);
  };
  // Years 1 and 1000 give the earliest value from readUtc, while readDateOrNow treats them as
  // missing and gives now.
  for (const std::string text : {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00", "1000-06-15T12:00:00+05:00"}) {
    EXPECT_EQ(readUtc(text), earliest) << text;
    EXPECT_TRUE(isNow(readDateOrNow(text))) << text;
  }
  for (const std::string text : {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59.999999", "3000-01-01"}) {
    // A fraction of a second may survive above the held value, as with .999999, so the check
    // allows up to one second past latest.
    EXPECT_GE(readUtc(text), latest) << text;
    EXPECT_LT(readUtc(text), latest + seconds(1)) << text;
    EXPECT_TRUE(isNow(readDateOrNow(text))) << text;
  }
  // The same holds through the record readers: far-off values in SupportTicket's updated_at and
  // SupportMessage's created_at both show as now.
  for (const char* key : {"updated_at"}) {
    for (const char* text : {"0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}) {
      auto t = SupportTicket::fromJson({{"id", 1}, {key, text}});
      EXPECT_TRUE(isNow(t.updatedAt)) << text;
      auto m = SupportMessage::fromJson({{"id", 1}, {"created_at", text}});
      EXPECT_TRUE(isNow(m.createdAt)) << text;
    }
  }
  // Dates near the ends that are real stay what they say.
  EXPECT_EQ(readDateOrNow("2200-01-01T00:00:00Z"), readUtc("2200-01-01T00:00:00Z"));
  EXPECT_EQ(readDateOrNow("1900-01-01T00:00:00Z"), readUtc("1900-01-01T00:00:00Z"));
}

TEST(DateReaders, FarOffUnixTimesDoNotOverflow) {
  // Unix seconds at the int64 limits must not overflow when turned into Time. The largest still
  // counts as active, and its negation does not.
  auto a = Account::fromJson({{"status", "active"}, {"subscription_url", "s"}, {"expire", 9223372036854775807LL}});
  EXPECT_TRUE(a.isActive());
  auto b = Account::fromJson({{"status", "active"}, {"subscription_url", "s"}, {"expire", -9223372036854775807LL}});
  EXPECT_FALSE(b.isActive());
  // A number too large for an integer, such as 1e300, is refused with RecordError rather than cut.
  EXPECT_THROW(Account::fromJson({{"status", "active"}, {"subscription_url", "s"}, {"devices_used", 1e300}}),
               RecordError);
}

}  // namespace
}  // namespace quorvel
