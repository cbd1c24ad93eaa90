#pragma once
// Readers for the service's plain documents: the subscription, the server
// load list and the update manifest, plus the JSON decoding every answer goes
// through.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "api/records.h"

namespace quorvel {

class Endpoints;

// UTF-8 JSON text to a value; none when the bytes are not UTF-8, not JSON or
// nested unreasonably deep.
std::optional<nlohmann::json> decodeJson(const std::string& body);
// Same, but a failure raises RecordError.
nlohmann::json decodeJsonOrFail(const std::string& body);

// The subscription: Base64 text of share links, one per line. Lines keep
// their own ends ("\r" included); blank lines are dropped. Raises Exception
// on a Base64 or UTF-8 format error.
std::vector<std::string> readSubscription(const std::string& body);

// JSON list of {"host": text, "load": number}; later entries for one host win.
std::map<std::string, double> readServerLoads(const std::string& body);

// The update manifest; none when `currentBuild` is not older than its
// build. The download address is moved onto the mirror domain in use, and is
// the service site when the manifest names none. Raises on malformed input.
std::optional<AppUpdate> readUpdateManifest(const std::string& body, long long currentBuild,
                                            const Endpoints& endpoints);

}  // namespace quorvel
