// The support desk's short time text, in a fixed time zone so that "today"
// and the day boundaries do not depend on the machine.
#include "features/shared/support_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace quorvel {
namespace {

class SupportTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "Europe/Moscow", 1);
    tzset();
  }
  void TearDown() override {
    if (saved) setenv("TZ", saved->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // A local time in the test's zone.
  static Time local(int year, int month, int day, int hour, int minute, int second = 0) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&parts));
  }
  std::optional<std::string> saved;
};

TEST_F(SupportTime, TodayShowsTheClockOtherDaysTheDateWithoutYear) {
  const Time now = local(2026, 3, 14, 12, 30);
  struct Case {
    Time time;
    const char* text;
  } cases[] = {
      {local(2026, 3, 14, 0, 5), "00:05"},
      {local(2026, 3, 14, 9, 7), "09:07"},
      {local(2026, 3, 14, 23, 59, 59), "23:59"},  // later today (clock skew) is still today
      {local(2026, 3, 13, 23, 59), "13 мар, 23:59"},
      {local(2026, 3, 15, 0, 0), "15 мар, 00:00"},
      {local(2025, 12, 31, 23, 59), "31 дек, 23:59"},  // last year: no year shown
      {local(2025, 3, 14, 12, 30), "14 мар, 12:30"},   // the same date a year ago is not today
      {local(2026, 5, 5, 9, 7), "5 мая, 09:07"},
      {local(2026, 1, 1, 0, 0), "1 янв, 00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(supportTime(c.time, now), c.text);
}

TEST_F(SupportTime, EveryMonthAbbreviation) {
  const Time now = local(2026, 7, 20, 12, 0);
  const char* months[] = {"янв", "фев", "мар", "апр", "мая", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(supportTime(local(2026, m, 2, 10, 0), now), std::string("2 ") + months[m - 1] + ", 10:00");
}

}  // namespace
}  // namespace quorvel
