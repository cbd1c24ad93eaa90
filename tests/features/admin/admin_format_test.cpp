// The console's formats and rules as tables: dates, traffic, subscription
// ends, bar colours and heights, share lists, server, lead and consent texts.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <ctime>

#include <nlohmann/json.hpp>

#include "features/admin/admin_format.h"

namespace quorvel::admin {
namespace {

using std::chrono::hours;
using std::chrono::seconds;
using Clock = std::chrono::system_clock;

// Runs the test body in a fixed time zone and gives the old one back.
class InZone : public ::testing::Test {
 protected:
  // Saves TZ before overwriting it, and records separately whether TZ existed at all, so TearDown
  // can tell "restore this value" apart from "there was none". Each test calls this once, before
  // anything is formatted.
  void use(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved = old;
    hadZone = std::getenv("TZ") != nullptr;
    setenv("TZ", zone, 1);
    // The C library caches the zone, so without tzset the local-time formatting in the code under
    // test could still use the previous zone.
    tzset();
  }
  // Puts TZ back exactly as it was: the saved value if one existed, otherwise unset. The second
  // tzset reloads the zone so later tests do not inherit this one.
  void TearDown() override {
    if (hadZone) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // Holds the previous TZ text, and is meaningful only when hadZone is true.
  std::string saved;
  bool hadZone = false;
};

// The console date is zero-padded day.month.year hour:minute in local time. Three hours east, the
// epoch's 00:00 UTC becomes 03:00 on the same day, and 06:05 becomes 09:05.
TEST_F(InZone, ConsoleDateIsLocalDayMonthYearHourMinute) {
  use("UTC-3");  // POSIX sign: three hours east of Greenwich
  EXPECT_EQ(date(0), "01.01.1970 03:00");
  // 7 March 2025 06:05 UTC
  EXPECT_EQ(date(1741327500), "07.03.2025 09:05");
}

// The short user date keeps a two-digit day and month but prints the year modulo 100 as a bare
// number: 2025 gives 25 and 2005 gives 5.
TEST_F(InZone, UsersDateHasTheYearModuloHundred) {
  use("UTC");
  EXPECT_EQ(users::date(Clock::from_time_t(1741327500)), "07.03.25");
  // 2005: the year is the plain number, without a leading zero.
  EXPECT_EQ(users::date(Clock::from_time_t(1110153600)), "07.03.5");
}

// Unix times at or past the ends of what the clock holds are stand-ins for
// no date (the years 1 and 9999 among them): every console text shows them
// as it shows a missing date, never as a day the readers held them at.
TEST_F(InZone, FarOffUnixTimesReadAsAMissingDate) {
  // The times here are formatted in UTC, so the expected strings do not depend on the machine's
  // zone.
  use("UTC");
  // A fixed "now" makes the remaining-days arithmetic below reproducible.
  const Clock::time_point now = Clock::from_time_t(1766000000);
  const long long farOff[] = {
      -62135596800LL,         // 0001-01-01
      253402300799LL,         // 9999-12-31 23:59:59
      9'000'000'000LL,        // the clock's end, about 2255
      -9'000'000'000LL,       // its start, about 1685
      9223372036854775807LL,  // the largest a record holds
      -9223372036854775807LL - 1,
  };
  // Each far-off time goes through every formatter that takes a date, so one record format cannot
  // slip past while the others pass. SCOPED_TRACE tags any failure with the offending value.
  for (long long t : farOff) {
    SCOPED_TRACE(t);
    EXPECT_EQ(date(t), "—");
    // created_at, expire and online_at all carry the same far-off value. A far-off expire reads as
    // no end, which gives "безлимит", and the absent traffic gives "0 ГБ".
    auto u = AdminUser::fromJson({{"id", 1}, {"marzban_username", "qv_1"}, {"status", "active"}, {"created_at", t},
                                  {"expire", t}, {"online_at", t}});
    EXPECT_EQ(users::rowLine(u, now), "активен · безлимит · 0 ГБ");
    auto info = users::sheetInfo(u, now);
    EXPECT_EQ(info[0], "активен · безлимит");
    EXPECT_EQ(info[3], "Регистрация: —");
    auto p = AdminPayment::fromJson(
        {{"id", 1}, {"plan_id", "month"}, {"amount_rub", 799}, {"days", 30}, {"status", "succeeded"}, {"created_at", t}});
    // In a payment line a missing date still takes its slot and shows the dash.
    EXPECT_EQ(paymentLine(p), "month · 30 дн. · —");
    auto c = AdminConsent::fromJson(
        {{"email", "a@b.test"}, {"kind", "offer"}, {"granted", true}, {"doc_version", "2025-02"}, {"created_at", t}});
    // In a consent line the date part is dropped entirely, as with the bare consent in
    // ConsentTexts, rather than shown as a dash.
    EXPECT_EQ(consentLine(c), "a@b.test · ред. 2025-02");
    AdminLead l;
    l.contactName = "Андрей";
    l.email = "ak@k.test";
    l.createdAt = t;
    // The lead's date is always its last line.
    EXPECT_EQ(leadLines(l).back(), "—");
    EXPECT_EQ(users::deviceSeen({{"last_seen", t}}), "был в сети —");
    // The status line keeps its separator and leaves the date empty, the same text as for a
    // document with no created_at.
    EXPECT_EQ(users::paymentStatusLine({{"status", "succeeded"}, {"created_at", t}}), "оплачен · ");
  }
  // Just inside the ends, a time is the day it says.
  EXPECT_EQ(date(8'999'999'999LL), "14.03.2255 15:59");
  // One second inside each bound still formats as a real date, so the cut-off lies exactly at
  // ±9,000,000,000 seconds.
  EXPECT_EQ(date(-8'999'999'999LL), "19.10.1684 08:00");
  // A record with no status and an expire just inside the clock's end.
  auto u = AdminUser::fromJson({{"id", 1}, {"marzban_username", "qv_1"}, {"created_at", 8'999'999'999LL},
                                {"expire", 8'999'999'999LL}});
  // The short date of the year 2255 prints its year as 55.
  EXPECT_EQ(users::sheetInfo(u, now)[3], "Регистрация: 14.03.55");
  // A missing status reads "нет данных". The remaining days are whole days, floored:
  // (8,999,999,999 − 1,766,000,000) / 86,400 = 83,726 with a remainder.
  EXPECT_EQ(users::sheetInfo(u, now)[0], "нет данных · ещё " + std::to_string((8'999'999'999LL - 1766000000) / 86400) + " дн.");
}

// Time left is floored: under a day it is counted in hours (59 s gives 0 ч., 23 h gives 23 ч.),
// and from a day on in days (25 h gives 1 дн.; 30 days plus 5 s gives 30 дн.). Any end already
// past, even by one second, reads "истёк" with the short date of that end. No end means
// "безлимит".
TEST(AdminFormat, ExpireText) {
  const Clock::time_point now = Clock::from_time_t(1766000000);
  struct Case {
    std::optional<Clock::time_point> end;
    std::string text;
  };
  const Case cases[] = {
      {std::nullopt, "безлимит"},
      {now + hours(23), "ещё 23 ч."},
      {now + hours(25), "ещё 1 дн."},
      {now + hours(24 * 30) + seconds(5), "ещё 30 дн."},
      {now + seconds(59), "ещё 0 ч."},
      {now - seconds(1), "истёк " + users::date(now - seconds(1))},
      {now - hours(24 * 3), "истёк " + users::date(now - hours(24 * 3))},
  };
  for (const auto& c : cases) EXPECT_EQ(users::expireText(c.end, now), c.text);
}

// Exactly zero bytes prints without decimals, while any positive count prints two decimals after
// dividing by 1024³. So 1 byte gives 0.00, and 1,610,612,736 bytes (1.5 × 1024³) gives 1.50.
TEST(AdminFormat, Gigabytes) {
  EXPECT_EQ(users::gb(0), "0 ГБ");
  EXPECT_EQ(users::gb(1), "0.00 ГБ");
  EXPECT_EQ(users::gb(1024LL * 1024 * 1024 * 3 / 2), "1.50 ГБ");
  EXPECT_EQ(users::gb(80LL * 1024 * 1024 * 1024), "80.00 ГБ");
}

// The ratio times 100 is printed with one decimal: 1/8 gives 12.5 and 1/3 gives 33.33…, shown as
// 33.3. A zero denominator gives the dash instead of dividing.
TEST(AdminFormat, ConversionWithOneDecimal) {
  EXPECT_EQ(conversionText(0, 0), "—");
  EXPECT_EQ(conversionText(1, 8), "12.5%");
  EXPECT_EQ(conversionText(3, 3), "100.0%");
  EXPECT_EQ(conversionText(1, 3), "33.3%");
}

TEST(AdminFormat, ShortestDecimalsWholeNumbersWithOneDecimal) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{8, "8.0"}, {0, "0.0"}, {0.1, "0.1"}, {2.25, "2.25"}, {1834.5, "1834.5"}, {15.63, "15.63"}};
  for (const auto& c : cases) EXPECT_EQ(decimal(c.value), c.text) << c.value;
  // 1.25 at one place gives 1.2, so an exact tie here goes to the even digit and not up.
  EXPECT_EQ(fixed(1.25, 1), "1.2");
  EXPECT_EQ(fixed(2.0, 2), "2.00");
}

// The fraction is value/maximum clamped to [0, 1]. A zero maximum gives 1 for a positive value and
// 0 for zero. By the table, the tone is success below 0.6, warning from 0.6 up to below 0.85, and
// danger from 0.85 on: 0.575 is success, 0.825 is warning.
TEST(AdminFormat, BarFractionAndColourThresholds) {
  struct Case {
    double value, maximum;
    double fraction;
    Tone tone;
  };
  const Case cases[] = {
      {2.0, 4, 0.5, Tone::success},   {2.3, 4, 0.575, Tone::success}, {2.4, 4, 0.6, Tone::warning},
      {3.3, 4, 0.825, Tone::warning}, {3.4, 4, 0.85, Tone::danger},  {4.0, 4, 1.0, Tone::danger},
      {9.0, 4, 1.0, Tone::danger},    {5, 0, 1.0, Tone::danger},     {0, 0, 0.0, Tone::success},
      {0, 16, 0.0, Tone::success},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " / " + std::to_string(c.maximum));
    // EXPECT_NEAR allows for inexact division, and the tone is judged on the computed fraction, as
    // the UI would judge it.
    double f = barFraction(c.value, c.maximum);
    EXPECT_NEAR(f, c.fraction, 1e-9);
    EXPECT_EQ(barTone(f), c.tone);
  }
}

// Three bars in a fixed order: load, memory, disk. The load text is decimal(load1m). Memory 8/16
// is 0.5, hence success. Disk with a zero total follows the zero-maximum rule: fraction 1, danger.
TEST(AdminFormat, ServerCardBarsAndPairs) {
  AdminSystem s;
  s.load1m = 2.4;
  s.memUsedGb = 8;
  s.memTotalGb = 16;
  s.diskUsedGb = 3;
  s.diskTotalGb = 0;
  auto bars = serverBars(s);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0].label, "Нагрузка CPU (load)");
  EXPECT_EQ(bars[0].valueText, "2.4");
  EXPECT_EQ(bars[0].tone, Tone::warning);
  EXPECT_EQ(bars[1].valueText, "8.0 / 16.0 ГБ");
  EXPECT_EQ(bars[1].tone, Tone::success);
  EXPECT_EQ(bars[2].valueText, "3.0 / 0.0 ГБ");
  EXPECT_EQ(bars[2].fraction, 1.0);
  EXPECT_EQ(bars[2].tone, Tone::danger);

  AdminStats stats;
  stats.trafficTotalGb = 1234.56;
  // Keeps only the labels, so presence and order can be compared in one assertion.
  auto labels = [](const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> out;
    for (auto& p : pairs) out.push_back(p.first);
    return out;
  };
  // With no node bandwidth and no core version, only the user traffic pair appears, rounded to one
  // decimal: 1234.56 gives 1234.6.
  EXPECT_EQ(labels(serverPairs(s, &stats)), std::vector<std::string>{"Трафик пользователей"});
  EXPECT_EQ(serverPairs(s, &stats)[0].second, "1234.6 ГБ");
  s.bandwidthUpGb = 611.5;
  s.bandwidthDownGb = 1834;
  s.xrayVersion = "25.1.30";
  // Once bandwidth and version are set, the node traffic comes first and the core last. Whole
  // gigabytes still show one decimal (1834.0), and the version gains a "v".
  auto full = serverPairs(s, &stats);
  EXPECT_EQ(labels(full), (std::vector<std::string>{"Трафик ноды", "Трафик пользователей", "Ядро"}));
  EXPECT_EQ(full[0].second, "↑ 611.5 ГБ · ↓ 1834.0 ГБ");
  EXPECT_EQ(full[2].second, "v25.1.30");
}

TEST(AdminFormat, ChartBarsHeadlineAndTooltips) {
  // Height is 2 plus 88 times value/peak: 0 gives 2 (also when the peak is 0), 5 of 10 gives 2 +
  // 44 = 46, and the peak itself gives 90.
  EXPECT_EQ(chartBarHeight(0, 0), 2);
  EXPECT_EQ(chartBarHeight(0, 10), 2);
  EXPECT_EQ(chartBarHeight(5, 10), 46);
  EXPECT_EQ(chartBarHeight(10, 10), 90);

  // The second field of each day feeds the signups series and the third the revenue series.
  std::vector<AdminDay> days{{"2026-12-15", 3, 0}, {"2026-12-16", 0, 799}, {"2026-12-17", 5, 299}};
  EXPECT_EQ(seriesValues(days, Series::signups), (std::vector<long long>{3, 0, 5}));
  EXPECT_EQ(peakOf(seriesValues(days, Series::revenue)), 799);
  // An empty series has a peak of 0 rather than failing.
  EXPECT_EQ(peakOf({}), 0);
  EXPECT_EQ(chartHeadline(Series::signups, 8), "+8");
  // The revenue headline groups thousands with a non-breaking space, as rub() does.
  EXPECT_EQ(chartHeadline(Series::revenue, 1098), "1\u00A0098 ₽");
  EXPECT_EQ(chartCaption(Series::signups), "новых пользователей за период");
  EXPECT_EQ(chartCaption(Series::revenue), "выручка за период");
  // A tooltip is "date: value"; only revenue adds the rouble sign.
  EXPECT_EQ(chartTooltip("2026-12-16", 799, Series::revenue), "2026-12-16: 799 ₽");
  EXPECT_EQ(chartTooltip("2026-12-16", 0, Series::signups), "2026-12-16: 0");
  EXPECT_EQ(seriesTone(Series::revenue), Tone::success);
  EXPECT_EQ(seriesTone(Series::signups), Tone::accent);
}

// The prefix comes from granted ("Согласие" or "Отказ"), followed by a Russian name for each known
// kind.
TEST(AdminFormat, ConsentTexts) {
  struct Case {
    const char* kind;
    bool granted;
    const char* title;
  };
  const Case cases[] = {{"pd", true, "Согласие: обработка ПД"},
                        {"marketing", false, "Отказ: рассылка"},
                        {"autorenew", true, "Согласие: автопродление"},
                        {"cookies", true, "Согласие: cookies"}};
  for (const auto& c : cases) {
    AdminConsent consent;
    consent.kind = c.kind;
    consent.granted = c.granted;
    EXPECT_EQ(consentTitle(consent), c.title);
  }
  // Without a date and with an empty IP, the line has only the email and the document version.
  AdminConsent bare;
  bare.email = "a@b.test";
  bare.docVersion = "2025-02";
  bare.ip = "";
  EXPECT_EQ(consentLine(bare), "a@b.test · ред. 2025-02");
  // Pieces appear in a fixed order: email, date, version, source, IP. A createdAt of 0 counts as
  // present and prints the epoch date.
  AdminConsent full = bare;
  full.createdAt = 0;
  full.source = "web";
  full.ip = "198.51.100.23";
  EXPECT_EQ(consentLine(full), "a@b.test · " + date(0) + " · ред. 2025-02 · web · 198.51.100.23");
}

TEST(AdminFormat, ShareListPercentAndFill) {
  // The percent is taken of the total count (3 of 4 is 75%), but the fill is relative to the
  // largest count (1 against 3 gives 1/3).
  auto rows = shares(nlohmann::json::parse(R"([{"name":"android","count":3},{"name":"ios","count":1}])"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].figure, "3 · 75%");
  EXPECT_DOUBLE_EQ(rows[0].fill, 1.0);
  EXPECT_EQ(rows[1].figure, "1 · 25%");
  EXPECT_DOUBLE_EQ(rows[1].fill, 1.0 / 3);
  EXPECT_TRUE(shares(nlohmann::json::array()).empty());
  // A null document is treated like an empty array.
  EXPECT_TRUE(shares(nlohmann::json()).empty());
  // All-zero counts give 0% and a zero fill, with no division by zero.
  auto zeros = shares(nlohmann::json::parse(R"([{"name":"x","count":0}])"));
  EXPECT_EQ(zeros[0].figure, "0 · 0%");
  EXPECT_EQ(zeros[0].fill, 0.0);

  // Height is 4 plus 80 times value/peak: 4, 44 and 84 for 0, half and full.
  EXPECT_EQ(installBarHeight(0, 0), 4);
  EXPECT_EQ(installBarHeight(5, 10), 44);
  EXPECT_EQ(installBarHeight(10, 10), 84);
  auto doc = nlohmann::json::parse(R"({"devices_active": 12, "users_active": null})");
  EXPECT_EQ(countOf(doc, "devices_active"), 12);
  // A null count and a missing key both read as 0.
  EXPECT_EQ(countOf(doc, "users_active"), 0);
  EXPECT_EQ(countOf(doc, "devices_total"), 0);
}

TEST(AdminFormat, ServerTexts) {
  AdminServer s;
  s.ip = "203.0.113.10";
  s.city = "Амстердам";
  s.role = "exit";
  s.status = "down";
  // With only an IP, the address line is the IP alone; the city is never part of it.
  EXPECT_EQ(serverAddressLine(s), "203.0.113.10");
  // The status and ping pairs are always present, and a missing ping reads "нет ответа".
  EXPECT_EQ(serverFigures(s), (std::vector<std::pair<std::string, std::string>>{{"статус", "down"},
                                                                                  {"пинг", "нет ответа"}}));
  // Reconnect is offered only for an unhealthy server that has a node id. Status "connected"
  // counts as healthy.
  EXPECT_FALSE(offersReconnect(s));
  s.nodeId = 3;
  EXPECT_TRUE(offersReconnect(s));
  s.status = "connected";
  EXPECT_TRUE(s.healthy());
  EXPECT_FALSE(offersReconnect(s));

  s.provider = "Hetzner";
  s.exitIp = "198.51.100.7";
  s.pingMs = 11;
  s.load = 0.456;
  s.trafficGb = 922.25;
  s.xrayVersion = "25.1.30";
  s.added = "2025-04-11";
  // The provider and "→ exit IP" are appended when set.
  EXPECT_EQ(serverAddressLine(s), "203.0.113.10 · Hetzner · → 198.51.100.7");
  // The optional figures keep a fixed order after status and ping. A load of 0.456 rounds to 46%,
  // and traffic uses decimal(), so 922.25 keeps both places.
  EXPECT_EQ(serverFigures(s), (std::vector<std::pair<std::string, std::string>>{{"статус", "connected"},
                                                                                  {"пинг", "11 мс"},
                                                                                  {"нагрузка", "46%"},
                                                                                  {"трафик", "922.25 ГБ"},
                                                                                  {"ядро", "25.1.30"},
                                                                                  {"с", "2025-04-11"}}));
  EXPECT_EQ(roleLabel("main"), "главный");
  EXPECT_EQ(roleLabel("entry"), "вход РФ");
  EXPECT_EQ(roleLabel("exit"), "выход");
  EXPECT_EQ(roleTone("entry"), Tone::violet);
  EXPECT_EQ(roleTone("main"), Tone::accent);
}

TEST(AdminFormat, LeadStatusesAndLines) {
  auto names = [](const std::vector<LeadStatus>& list) {
    std::vector<std::string> out;
    for (auto& s : list) out.push_back(s.label);
    return out;
  };
  // The moves are every status except the current one, in the order Новая, В работе, Закрыта. An
  // unknown status such as "archived" gets all three.
  EXPECT_EQ(names(leadMoves("new")), (std::vector<std::string>{"В работе", "Закрыта"}));
  EXPECT_EQ(names(leadMoves("done")), (std::vector<std::string>{"Новая", "В работе"}));
  EXPECT_EQ(names(leadMoves("archived")), (std::vector<std::string>{"Новая", "В работе", "Закрыта"}));
  // An unknown status keeps its raw text as its label and takes the muted tone.
  EXPECT_EQ(leadStatusOf("archived").label, "archived");
  EXPECT_EQ(leadStatusOf("archived").tone, Tone::muted);
  EXPECT_EQ(leadStatusOf("in_work").tone, Tone::accent);

  AdminLead l;
  l.contactName = "Андрей";
  l.email = "ak@k.test";
  l.createdAt = 0;
  // A minimal lead gives two lines: "name · email", then the date.
  EXPECT_EQ(leadLines(l), (std::vector<std::string>{"Андрей · ak@k.test", date(0)}));
  l.inn = "7701234567";
  l.phone = "+7 900";
  l.devices = 25;
  // INN goes first, phone and device count follow the contact, and the date stays last.
  EXPECT_EQ(leadLines(l),
            (std::vector<std::string>{"ИНН 7701234567", "Андрей · ak@k.test", "+7 900", "Устройств: 25", date(0)}));
  EXPECT_EQ(leadsEmptyText("m1.localhost"), "Заявок от компаний пока нет.\nОни приходят с m1.localhost/dlya-biznesa/");
}

TEST(AdminFormat, PaymentToneAndLine) {
  EXPECT_EQ(paymentTone("succeeded"), Tone::success);
  EXPECT_EQ(paymentTone("canceled"), Tone::danger);
  EXPECT_EQ(paymentTone("pending"), Tone::warning);
  // A payment line is plan · days · short user date.
  AdminPayment p;
  p.planId = "month";
  p.days = 30;
  p.createdAt = Clock::from_time_t(1741327500);
  EXPECT_EQ(paymentLine(p), "month · 30 дн. · " + users::date(p.createdAt));
}

TEST(AdminFormat, UserTexts) {
  const auto now = Clock::from_time_t(1766000000);
  AdminUser u;
  u.marzbanUsername = "qv_1042";
  u.createdAt = now - hours(24 * 10);
  u.status = "active";
  u.expire = now + hours(23);
  // Row titles prefer email, then the Telegram id, else "tg:?". The sheet title falls back to the
  // account name instead of the question mark.
  EXPECT_EQ(users::rowTitle(u), "tg:?");
  EXPECT_EQ(users::sheetTitle(u), "tg:qv_1042");
  EXPECT_EQ(users::accountName(u), "qv_1042");
  EXPECT_EQ(users::rowLine(u, now), "активен · ещё 23 ч. · 0 ГБ");
  u.telegramId = 583920114;
  EXPECT_EQ(users::rowTitle(u), "tg:583920114");
  EXPECT_EQ(users::sheetTitle(u), "tg:583920114");
  u.email = "anna@quorvel.test";
  u.paidTotalRub = 799;
  EXPECT_EQ(users::rowTitle(u), "anna@quorvel.test");
  // The paid total is appended to the row once it is set.
  EXPECT_EQ(users::rowLine(u, now), "активен · ещё 23 ч. · 0 ГБ · 799 ₽");
  u.devicesUsed = 2;
  u.devicesLimit = 3;
  // The sheet always has four lines: status and expiry, traffic and payments, devices, and
  // registration.
  auto info = users::sheetInfo(u, now);
  ASSERT_EQ(info.size(), 4u);
  EXPECT_EQ(info[0], "активен · ещё 23 ч.");
  EXPECT_EQ(info[1], "Трафик: 0 ГБ · Оплачено: 799 ₽");
  EXPECT_EQ(info[2], "Устройства: 2 из 3 (по тарифу)");
  EXPECT_EQ(info[3], "Регистрация: " + users::date(u.createdAt));
  u.paidTotalRub = 0;
  u.devicesOverride = 5;
  u.onlineAt = now - hours(2);
  info = users::sheetInfo(u, now);
  EXPECT_EQ(info[1], "Трафик: 0 ГБ · Оплачено: 0 ₽");
  // Setting devicesOverride switches the device line's note from the plan to a personal limit.
  EXPECT_EQ(info[2], "Устройства: 2 из 3 (персональный лимит)");
  // An onlineAt time is appended to the registration line.
  EXPECT_EQ(info[3], "Регистрация: " + users::date(u.createdAt) + " · Был онлайн: " + users::date(*u.onlineAt));

  struct Look {
    std::optional<std::string> status;
    const char* label;
    Tone tone;
  };
  // Both the unlisted "on_hold" and a missing status fall back to "нет данных" with the muted
  // tone.
  const Look looks[] = {{"active", "активен", Tone::success},      {"disabled", "заблокирован", Tone::danger},
                        {"expired", "истёк", Tone::warning},        {"limited", "лимит трафика", Tone::warning},
                        {"on_hold", "нет данных", Tone::muted},     {std::nullopt, "нет данных", Tone::muted}};
  for (const auto& l : looks) {
    EXPECT_EQ(users::statusLook(l.status).label, l.label);
    EXPECT_EQ(users::statusLook(l.status).tone, l.tone);
  }
}

TEST(AdminFormat, DeviceLimitField) {
  struct Case {
    const char* text;
    std::optional<long long> limit;
  };
  // Only whole numbers from 1 to 100 are accepted, after trimming surrounding spaces and with an
  // optional "+". Zero, 101, negatives, words, empty text, decimals and trailing letters all give
  // no limit.
  const Case cases[] = {{"0", std::nullopt},   {"101", std::nullopt}, {"-3", std::nullopt}, {"три", std::nullopt},
                        {"", std::nullopt},    {"5.5", std::nullopt}, {"1", 1},              {"100", 100},
                        {"  7 ", 7},           {"+2", 2},             {"12abc", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(users::parseDeviceLimit(c.text), c.limit) << c.text;
}

TEST(AdminFormat, DetailDocumentTexts) {
  auto d = nlohmann::json::parse(R"({"id": 1042, "email": null, "telegram_id": 583920114, "autorenew": true})");
  // A null email falls back to "Telegram" and the id.
  EXPECT_EQ(users::detailTitle(d), "Telegram 583920114");
  EXPECT_EQ(users::detailSubtitle(d), "ID 1042 · автопродление: вкл");
  d["email"] = "anna@quorvel.test";
  d["autorenew"] = nullptr;
  EXPECT_EQ(users::detailTitle(d), "anna@quorvel.test");
  // A null autorenew reads as off.
  EXPECT_EQ(users::detailSubtitle(d), "ID 1042 · автопродление: выкл");

  // A null last_seen gives the dash, while 0 is the real epoch date.
  EXPECT_EQ(users::deviceSeen(nlohmann::json::parse(R"({"name": "x", "last_seen": null})")), "был в сети —");
  EXPECT_EQ(users::deviceSeen(nlohmann::json::parse(R"({"last_seen": 0})")), "был в сети " + date(0));

  auto p = nlohmann::json::parse(R"({"amount_rub": 799, "days": 90, "devices": null, "status": "succeeded"})");
  // The device count is added only when "devices" is not null.
  EXPECT_EQ(users::paymentHeadline(p), "799 ₽ · 90 дн.");
  // A missing created_at leaves the status line ending in its separator.
  EXPECT_EQ(users::paymentStatusLine(p), "оплачен · ");
  p["devices"] = 3;
  p["created_at"] = 0;
  EXPECT_EQ(users::paymentHeadline(p), "799 ₽ · 90 дн. · 3 устр.");
  EXPECT_EQ(users::paymentStatusLine(p), "оплачен · " + date(0));
}

TEST(AdminFormat, RoublesAndPaymentStatusesReadAsRussian) {
  struct Case {
    long long amount;
    const char* text;
  } sums[] = {{0, "0 ₽"}, {799, "799 ₽"}, {1000, "1\u00A0000 ₽"}, {34262, "34\u00A0262 ₽"},
              {1234567, "1\u00A0234\u00A0567 ₽"}, {-1500, "−1\u00A0500 ₽"}};
  for (const Case& c : sums) EXPECT_EQ(rub(c.amount), c.text) << c.amount;
  struct Word {
    const char* status;
    const char* text;
  } words[] = {{"succeeded", "оплачен"}, {"canceled", "отменён"}, {"pending", "ожидает оплаты"},
               {"waiting_for_capture", "ожидает подтверждения"}, {"something_new", "something_new"}};
  for (const Word& w : words) EXPECT_EQ(paymentStatusText(w.status), w.text) << w.status;
}

TEST(AdminFormat, StaffChatTexts) {
  // A null app_version reads "(до 2.4.9)", and the model follows after " · " when present.
  EXPECT_EQ(deviceLine(nlohmann::json::parse(R"({"name": "Телефон", "app_version": null, "model": null})")),
            "• Телефон (до 2.4.9)");
  EXPECT_EQ(deviceLine(nlohmann::json::parse(R"({"name": "Ноутбук", "app_version": "2.5.1", "model": "Windows 11"})")),
            "• Ноутбук 2.5.1 · Windows 11");
  // A missing name leaves an empty slot, hence the two spaces after the bullet.
  EXPECT_EQ(deviceLine(nlohmann::json::parse(R"({"app_version": "2.5.1"})")), "•  2.5.1");
  // The separator stays even when the subject is empty.
  EXPECT_EQ(ticketTitle(12, ""), "#12 · ");
  EXPECT_EQ(ticketTitle(12, "Оплата"), "#12 · Оплата");
}

}  // namespace
}  // namespace quorvel::admin
