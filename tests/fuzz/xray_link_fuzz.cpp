// Fuzzes the share-link readers: any text must either give a document that
// the configuration step can finish and write out, or fail with one of the
// failures the controller expects. Server records must never fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "vpn/client_config.h"
#include "vpn/server_info.h"
#include "vpn/xray_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string link(reinterpret_cast<const char*>(data), size);
  const bool bypassRu = size > 0 && (data[0] & 1);

  try {
    nlohmann::ordered_json doc = quorvel::xrayConfigFromLink(link);
    std::string text = quorvel::clientConfig(std::move(doc), bypassRu);
    // The written text must read back as the same document.
    if (nlohmann::ordered_json::parse(text).dump() != text) std::abort();
  } catch (const quorvel::UnsupportedProtocolException&) {
  } catch (const quorvel::LinkFormatError&) {
  } catch (const std::invalid_argument& e) {
    if (std::string(e.what()) != "url is invalid") std::abort();
  }

  if (auto server = quorvel::VpnServer::tryParse(link)) {
    if (server->host.empty()) std::abort();
    (void)server->displayName();
    (void)server->placeKey();
    (void)server->variantLabel();
    (void)server->flag();
  }
  return 0;
}
