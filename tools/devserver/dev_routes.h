#pragma once
// Test control endpoints under /__dev/: fault switches, sign-in codes,
// the request log and sign-in without mail.
#include "router.h"
#include "service_context.h"

namespace quorvel::devserver {

void addDevRoutes(Router& router, ServiceContext& ctx);

}  // namespace quorvel::devserver
