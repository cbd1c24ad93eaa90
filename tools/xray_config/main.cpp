// quorvel-xray-config: shows what the client makes of a share link.
//
//   quorvel-xray-config LINK [--route smart|custom|off]
//       the core configuration exactly as connect writes it, pretty-printed
//   quorvel-xray-config --server LINK
//       the server record the subscription reader makes of the link
//   quorvel-xray-config --help (or -h)
//       this usage
//
// A link the client refuses prints the failure's text and exits with 1.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/errors.h"
#include "vpn/client_config.h"
#include "vpn/server_info.h"
#include "vpn/xray_link.h"

namespace {

using nlohmann::ordered_json;
using quorvel::ServerProtocol;
using quorvel::VpnServer;

constexpr const char* kUsage =
    "usage: quorvel-xray-config LINK [--route smart|custom|off]\n"
    "       quorvel-xray-config --server LINK\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

const char* protocolKey(ServerProtocol p) {
  switch (p) {
    case ServerProtocol::reality:
      return "reality";
    case ServerProtocol::xhttp:
      return "xhttp";
    case ServerProtocol::hysteria2:
      return "hysteria2";
  }
  return "";
}

int printServer(const std::string& link) {
  std::optional<VpnServer> server = VpnServer::tryParse(link);
  if (!server) {
    std::cerr << "not a usable server link\n";
    return 1;
  }
  ordered_json out = ordered_json::object();
  out["url"] = server->url;
  out["name"] = server->name;
  out["exit"] = server->exit ? ordered_json(*server->exit) : ordered_json(nullptr);
  out["host"] = server->host;
  out["port"] = server->port;
  out["protocol"] = protocolKey(server->protocol);
  out["displayName"] = server->displayName();
  out["placeKey"] = server->placeKey();
  out["variantLabel"] = server->variantLabel();
  out["flag"] = server->flag();
  std::cout << out.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
  return 0;
}

int printConfig(const std::string& link, bool bypassRu) {
  try {
    ordered_json doc = quorvel::clientConfigDocument(quorvel::xrayConfigFromLink(link), bypassRu);
    std::cout << doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
    return 0;
  } catch (const std::exception& e) {
    // A failure of the client's own prints its text form; a refused vless
    // link (an argument error, not an ordinary failure) prints its message.
    if (auto* failure = dynamic_cast<const quorvel::Failure*>(&e)) std::cerr << failure->textForm() << "\n";
    else std::cerr << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsage;
      return 0;
    }
  }
  if (argc == 3 && std::strcmp(argv[1], "--server") == 0) return printServer(argv[2]);
  std::optional<std::string> link;
  std::string route = "smart";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--route") == 0 && i + 1 < argc) {
      route = argv[++i];
    } else if (argv[i][0] == '-') {
      return usage();  // an option we do not know; no link starts with "-"
    } else if (!link) {
      link = argv[i];
    } else {
      return usage();
    }
  }
  if (!link || (route != "smart" && route != "custom" && route != "off")) return usage();
  return printConfig(*link, route == "smart");
}
