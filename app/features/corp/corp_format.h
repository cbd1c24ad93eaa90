#pragma once
// The employee screen's texts as functions of what they show.
#include <chrono>
#include <string>

#include "api/records.h"

namespace quorvel {

// When a device was last seen, in whole units truncated: "только что" (under
// two minutes, or a time in the future), "5 мин назад", "3 ч назад",
// "2 дн назад".
std::string ago(Time time, Time now = std::chrono::system_clock::now());

}  // namespace quorvel
