#pragma once
// Corporate accounts: seats, employee accounts (wards) and their devices.
#include "router.h"
#include "service_context.h"

namespace quorvel::devserver {

void addCorpRoutes(Router& router, ServiceContext& ctx);

}  // namespace quorvel::devserver
