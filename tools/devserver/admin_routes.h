#pragma once
// The staff console: statistics, users, payments, support desk, announcement,
// installs, node servers, business leads and consents. Staff only.
#include "router.h"
#include "service_context.h"

namespace quorvel::devserver {

void addAdminRoutes(Router& router, ServiceContext& ctx);

}  // namespace quorvel::devserver
