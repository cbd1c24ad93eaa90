#pragma once
// The client's own routing on top of a core configuration document: sniffing
// on every inbound, the rules, the outbounds they name and, for the "smart"
// route mode, the Russian DNS server.
#include <nlohmann/json_fwd.hpp>

namespace quorvel {

// Changes `doc` in place. bypassRu: Russian names and addresses go direct
// (route mode "smart"). Applying it twice gives the same document.
void applySplitRouting(nlohmann::ordered_json& doc, bool bypassRu);

}  // namespace quorvel
