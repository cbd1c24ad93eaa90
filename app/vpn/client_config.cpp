#include "vpn/client_config.h"

#include <nlohmann/json.hpp>

#include "vpn/split_routing.h"

namespace quorvel {

using nlohmann::ordered_json;

ordered_json clientConfigDocument(ordered_json doc, bool bypassRu, int socksPort, int httpPort) {
  if (!doc.is_object()) doc = ordered_json::object();
  // Local proxies only, without authentication: they listen on loopback.
  ordered_json socks = ordered_json::object();
  socks["tag"] = "socks";
  socks["listen"] = "127.0.0.1";
  socks["port"] = socksPort;
  socks["protocol"] = "socks";
  socks["settings"] = ordered_json::object();
  socks["settings"]["udp"] = true;
  ordered_json http = ordered_json::object();
  http["tag"] = "http";
  http["listen"] = "127.0.0.1";
  http["port"] = httpPort;
  http["protocol"] = "http";
  ordered_json inbounds = ordered_json::array();
  inbounds.push_back(std::move(socks));
  inbounds.push_back(std::move(http));
  doc["inbounds"] = std::move(inbounds);
  applySplitRouting(doc, bypassRu);
  return doc;
}

std::string clientConfig(ordered_json doc, bool bypassRu, int socksPort, int httpPort) {
  return clientConfigDocument(std::move(doc), bypassRu, socksPort, httpPort)
      .dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace quorvel
