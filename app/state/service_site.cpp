/*
 * Passes site and domain through to the referenced endpoints, and gives the first configured
 * mirror, or an empty string when none exist.
 */
#include "state/service_site.h"

#include "api/endpoints.h"

namespace quorvel {

std::string ServiceSite::site() const { return endpoints.site(); }

std::string ServiceSite::domain() const { return endpoints.domain(); }

std::string ServiceSite::primaryMirror() const {
  const auto& mirrors = endpoints.config().mirrors;
  return mirrors.empty() ? std::string() : mirrors.front();
}

}  // namespace quorvel
