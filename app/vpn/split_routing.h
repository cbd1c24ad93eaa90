#pragma once
// The client's own routing on top of a core configuration document: sniffing
// on every inbound, the rules, the outbounds they name and, for the "smart"
// route mode, the Russian DNS server.
#include <nlohmann/json_fwd.hpp>

#include <string>

namespace quorvel {

// Changes `doc` in place. bypassRu: Russian names and addresses go direct
// (route mode "smart"). Applying it twice gives the same document.
void applySplitRouting(nlohmann::ordered_json& doc, bool bypassRu);

// The pieces of the routed document, for writing its text without building
// it (clientConfig): the "routing" section and the Russian DNS server as
// compact JSON text, made once; the text of the outbounds the routing adds
// to `outbounds` (comma-separated, empty when none is missing; anything but
// a list counts as holding none).
const std::string& routingText(bool bypassRu);
const std::string& russianDnsServerText();
const std::string& missingOutboundsText(const nlohmann::ordered_json& outbounds);

// The "dns" section with bypassRu: the Russian server first among the
// servers, an older copy of it dropped. `dns` is the section before (null
// when absent).
nlohmann::ordered_json smartDns(nlohmann::ordered_json dns);
bool isRussianDnsServer(const nlohmann::ordered_json& server);

}  // namespace quorvel
