/*
 * Formats a support timestamp from local calendar parts: a bare hh:mm when the time falls on the
 * same local day as now, otherwise the day number, a month abbreviation and hh:mm.
 */
#include "features/shared/support_time.h"

#include <ctime>
#include <cstdio>

namespace quorvel {

namespace {

// Genitive forms, as in "5 мая": the abbreviation of May is its whole name.
constexpr const char* kMonths[12] = {"янв", "фев", "мар", "апр", "мая", "июн",
                                     "июл", "авг", "сен", "окт", "ноя", "дек"};

std::tm localParts(Time t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
  localtime_r(&secs, &parts);
  return parts;
}

}  // namespace

std::string supportTime(Time time, Time now) {
  const std::tm t = localParts(time);
  const std::tm today = localParts(now);
  char clock[8];
  std::snprintf(clock, sizeof clock, "%02d:%02d", t.tm_hour, t.tm_min);
  // Same day means equal local year, month and day, so 23:59 on the day before today gives "4 мая,
  // 23:59", not "23:59".
  if (t.tm_year == today.tm_year && t.tm_mon == today.tm_mon && t.tm_mday == today.tm_mday) return clock;
  return std::to_string(t.tm_mday) + " " + kMonths[t.tm_mon] + ", " + clock;
}

}  // namespace quorvel
