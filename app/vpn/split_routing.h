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

// The same without its fixed blocks, for writing the text of the result
// quickly: "routing" becomes null and, with bypassRu, the Russian DNS server
// at the head of "dns.servers" a null, each where the block would stand.
// Their compact JSON text, made once, is routingText and
// russianDnsServerText.
void applySplitRoutingSkeleton(nlohmann::ordered_json& doc, bool bypassRu);
const std::string& routingText(bool bypassRu);
const std::string& russianDnsServerText();

}  // namespace quorvel
