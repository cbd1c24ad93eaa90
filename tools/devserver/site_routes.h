#pragma once
// The subscription documents, the hysteria list, server loads, the update
// manifest and package, the current announcement and the web site pages.
#include "router.h"
#include "service_context.h"

namespace quorvel::devserver {

void addSiteRoutes(Router& router, ServiceContext& ctx);

}  // namespace quorvel::devserver
