/*
 * Turns the gap between two times into a short Russian relative phrase.
 */
#include "features/corp/corp_format.h"

namespace quorvel {

std::string ago(Time time, Time now) {
  using namespace std::chrono;
  long long mins = duration_cast<minutes>(now - time).count();
  if (mins < 2) return "только что";
  if (mins < 60) return std::to_string(mins) + " мин назад";
  // Example: 150 min gives "2 ч назад"; 3000 min is 50 h, which gives "2 дн назад".
  long long hours = mins / 60;
  if (hours < 24) return std::to_string(hours) + " ч назад";
  return std::to_string(hours / 24) + " дн назад";
}

}  // namespace quorvel
