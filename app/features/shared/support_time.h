#pragma once
// The short time text of the support desk, used by ticket rows and chat
// bubbles: "09:07" for a time today, "5 мар, 09:07" for any other day. The
// year is never shown.
#include <string>

#include "api/records.h"

namespace quorvel {

// `now` decides what "today" is; both are shown in the local time zone.
std::string supportTime(Time time, Time now = std::chrono::system_clock::now());

}  // namespace quorvel
