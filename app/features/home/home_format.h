#pragma once
// The home page's texts and colours as functions of what they show: the
// connection status table and the subscription's time left.
#include <chrono>
#include <optional>
#include <string>

#include "kit/theme/palette.h"
#include "vpn/vpn_engine.h"

namespace quorvel {

enum class RouteMode;

// The colour, heading and detail line of a connection status.
Color statusColor(VpnStatus status);
std::string statusHeading(VpnStatus status);
// `stage` is the connect stage text while connecting (none before the first).
// `appsApart`: programs can go around the VPN one by one (the full tunnel
// carries the traffic); without it the "custom" mode sends everything through.
std::string statusDetail(VpnStatus status, const std::optional<std::string>& stage, RouteMode mode,
                         bool appsApart = true);

// Whole days as "<n> дн.", else whole hours as "<n> ч.", under an hour
// "меньше часа".
std::string formatLeft(std::chrono::seconds left);

}  // namespace quorvel
