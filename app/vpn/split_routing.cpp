/*
 * Layers the client's routing onto a core configuration document held as ordered JSON.
 * applySplitRouting turns on sniffing, replaces the routing section, adds whichever of the three
 * outbounds the rules name are missing and, in bypass mode, puts the Russian DNS server first. The
 * same pieces are also rendered once as compact text, so a caller can write the routed document
 * without building it; both paths use the same builders here, so they produce the same pieces.
 */
#include "vpn/split_routing.h"

#include "vpn/json_build.h"

#include <nlohmann/json.hpp>

#include <array>
#include <iterator>
#include <string>

namespace quorvel {

using nlohmann::ordered_json;

namespace {

constexpr const char* kRuDns = "77.88.8.8";

using json_build::arr;
using json_build::obj;

// Names under the Russian top-level domains, written as the core's regular
// expressions over the domain name.
ordered_json russianDomains() {
  return arr("geosite:category-ru", "regexp:\\.ru$", "regexp:\\.su$", "regexp:\\.xn--p1ai$");
}

// Foreign services that must keep using the VPN even where a Russian list
// would also match them.
ordered_json foreignServiceDomains() {
  return arr("geosite:youtube", "geosite:telegram", "geosite:whatsapp", "geosite:instagram", "geosite:facebook",
             "geosite:twitter", "geosite:discord", "geosite:signal", "geosite:tiktok", "domain:googlevideo.com",
             "domain:ytimg.com", "domain:viber.com", "domain:sms-activate.org");
}

// Telegram's and Meta's address ranges.
ordered_json foreignServiceRanges() {
  return arr("91.108.4.0/22", "91.108.8.0/22", "91.108.12.0/22", "91.108.16.0/22", "91.108.20.0/22",
             "91.108.56.0/22", "149.154.160.0/20", "185.76.151.0/24", "31.13.24.0/21", "31.13.64.0/18",
             "66.220.144.0/20", "69.171.224.0/19", "129.134.0.0/16", "157.240.0.0/16", "173.252.64.0/18",
             "179.60.192.0/22", "185.60.216.0/22");
}

// Every rule is a field rule that sends what matches `matchKey` ("domain" or "ip" here) to the
// outbound tagged `outboundTag`.
ordered_json rule(const char* outboundTag, const char* matchKey, ordered_json match) {
  return obj("type", "field", "outboundTag", outboundTag, matchKey, std::move(match));
}

// Overwrites any sniffing setting already on each object inbound, so HTTP and TLS traffic can be
// matched by host name against the domain rules; a missing or non-list "inbounds" is left alone.
void enableSniffing(ordered_json& doc) {
  auto inbounds = doc.find("inbounds");
  if (inbounds == doc.end() || !inbounds->is_array()) return;
  for (auto& inbound : *inbounds) {
    if (!inbound.is_object()) continue;
    inbound["sniffing"] = obj("enabled", true, "destOverride", arr("http", "tls"));
  }
}

// Rule order decides the match: DNS first, then private addresses, then ads. In bypass mode the
// foreign-service rules come before the Russian lists, so a name on both goes through the proxy.
// The reserve of seven is the bypass count (3 + 4).
ordered_json rules(bool bypassRu) {
  ordered_json list(nlohmann::detail::value_t::array);
  list.get_ref<ordered_json::array_t&>().reserve(7);
  // The port is text: the core reads it as a port list.
  list.push_back(obj("type", "field", "inboundTag", arr("in_proxy"), "network", "udp", "port", "53", "outboundTag",
                     "dns-out"));
  list.push_back(rule("direct", "ip", arr("geoip:private")));
  list.push_back(rule("block", "domain", arr("geosite:category-ads")));
  if (bypassRu) {
    list.push_back(rule("proxy", "domain", foreignServiceDomains()));
    list.push_back(rule("proxy", "ip", foreignServiceRanges()));
    list.push_back(rule("direct", "domain", russianDomains()));
    list.push_back(rule("direct", "ip", arr("geoip:ru")));
  }
  return list;
}

// The outbounds the rules name, added when a document lacks them.
struct Guaranteed {
  const char* tag;
  const char* protocol;
};
constexpr Guaranteed kGuaranteed[] = {{"direct", "freedom"}, {"block", "blackhole"}, {"dns-out", "dns"}};

ordered_json guaranteedOutbound(const Guaranteed& g) { return obj("protocol", g.protocol, "tag", g.tag); }

// Bit i set: kGuaranteed[i] is missing. Anything but a list lacks them all.
unsigned missingOutbounds(const ordered_json& outbounds) {
  // With three entries kAll is 0b111 = 7; a list holding only the tag "block" clears bit 1 and
  // leaves 0b101 = 5, so "direct" and "dns-out" are missing.
  constexpr unsigned kAll = (1u << std::size(kGuaranteed)) - 1;
  unsigned mask = kAll;
  if (!outbounds.is_array()) return mask;
  for (const auto& outbound : outbounds.get_ref<const ordered_json::array_t&>()) {
    if (!outbound.is_object()) continue;
    auto it = outbound.find("tag");
    if (it == outbound.end() || !it->is_string()) continue;
    const std::string& tag = it->get_ref<const std::string&>();
    for (size_t i = 0; i < std::size(kGuaranteed); ++i) {
      if (tag == kGuaranteed[i].tag) mask &= ~(1u << i);
    }
  }
  return mask;
}

void ensureOutbounds(ordered_json& doc) {
  auto it = doc.find("outbounds");
  // A non-list "outbounds" is dropped and replaced by a new list. A list is moved out, extended at
  // its end and moved back, so existing entries keep their order; a second run adds nothing.
  ordered_json outbounds = it != doc.end() && it->is_array() ? std::move(*it) : ordered_json::array();
  const unsigned missing = missingOutbounds(outbounds);
  for (size_t i = 0; i < std::size(kGuaranteed); ++i) {
    if (missing & (1u << i)) outbounds.push_back(guaranteedOutbound(kGuaranteed[i]));
  }
  doc["outbounds"] = std::move(outbounds);
}

ordered_json russianDnsServer() { return obj("address", kRuDns, "domains", russianDomains(), "skipFallback", true); }

ordered_json routingBlock(bool bypassRu) { return obj("domainStrategy", "IPIfNonMatch", "rules", rules(bypassRu)); }

// No indentation, and invalid UTF-8 in strings is replaced instead of throwing.
std::string compact(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

ordered_json smartDns(ordered_json dns) {
  // A non-object section becomes one with two servers, and an object without a server list starts
  // from one; in both cases the Russian server is then put in front.
  if (!dns.is_object()) dns = obj("servers", arr("8.8.8.8", "8.8.4.4"));
  auto serversIt = dns.find("servers");
  ordered_json old = serversIt != dns.end() && serversIt->is_array() ? std::move(*serversIt) : arr("8.8.8.8");
  ordered_json servers(nlohmann::detail::value_t::array);
  servers.get_ref<ordered_json::array_t&>().reserve(old.size() + 1);
  servers.push_back(russianDnsServer());
  for (auto& server : old) {
    // An earlier pass put its own copy in; keep exactly one at the front.
    if (!isRussianDnsServer(server)) servers.push_back(std::move(server));
  }
  dns["servers"] = std::move(servers);
  return dns;
}

// Matches only object entries whose "address" is exactly kRuDns, so smartDns keeps a bare address
// string as an ordinary server.
bool isRussianDnsServer(const ordered_json& server) {
  if (!server.is_object()) return false;
  auto address = server.find("address");
  return address != server.end() && address->is_string() && address->get_ref<const std::string&>() == kRuDns;
}

void applySplitRouting(ordered_json& doc, bool bypassRu) {
  if (!doc.is_object()) doc = ordered_json::object();
  enableSniffing(doc);
  doc["routing"] = routingBlock(bypassRu);
  ensureOutbounds(doc);
  if (bypassRu) {
    auto dns = doc.find("dns");
    doc["dns"] = smartDns(dns != doc.end() ? std::move(*dns) : ordered_json());
  }
}

const std::string& routingText(bool bypassRu) {
  // Both texts are built on the first call and then reused for the whole process.
  static const std::string texts[2] = {compact(routingBlock(false)), compact(routingBlock(true))};
  return texts[bypassRu ? 1 : 0];
}

const std::string& russianDnsServerText() {
  static const std::string text = compact(russianDnsServer());
  return text;
}

const std::string& missingOutboundsText(const ordered_json& outbounds) {
  static const auto texts = [] {
    // One text per mask, indexed like missingOutbounds: mask 5 (bits 0 and 2) gives the "direct"
    // outbound, a comma, then the "dns-out" one; mask 0 gives an empty string.
    std::array<std::string, 1u << std::size(kGuaranteed)> all;
    for (unsigned mask = 0; mask < all.size(); ++mask) {
      for (size_t i = 0; i < std::size(kGuaranteed); ++i) {
        if (!(mask & (1u << i))) continue;
        if (!all[mask].empty()) all[mask] += ',';
        all[mask] += compact(guaranteedOutbound(kGuaranteed[i]));
      }
    }
    return all;
  }();
  return texts[missingOutbounds(outbounds)];
}

}  // namespace quorvel
