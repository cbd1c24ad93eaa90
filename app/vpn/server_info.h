#pragma once
// The client's record of one server of the subscription: its share link, where
// to measure it, its protocol family and the label the service gave it.
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

enum class ServerProtocol { reality, xhttp, hysteria2 };

enum class ServerRegion { europe, asia, america, russia };

class VpnServer {
 public:
  // A server for a share link, or none when the text is not a usable link
  // (not a URI, no host, a protocol this client does not run).
  static std::optional<VpnServer> tryParse(std::string_view text);

  std::string url;  // the whole link, trimmed; the server's identity
  std::string name;  // entry label: the first part of a two-hop label, else the label
  std::string host;
  int port = 443;
  ServerProtocol protocol = ServerProtocol::reality;
  // Exit label of a two-hop (whitelist) server; none for ordinary servers.
  std::optional<std::string> exit;

  bool isWhitelist() const { return exit.has_value(); }

  // "Германия, Франкфурт"; for two-hop servers "Москва → Нидерланды".
  std::string displayName() const;
  // Servers with equal keys are variants of one place on one host.
  std::string placeKey() const;
  // The variant words of the label, else the protocol's name.
  std::string variantLabel() const;
  // The flag emoji of the place, "🌐" when the place is not known.
  std::string flag() const;

  bool operator==(const VpnServer&) const = default;

 private:
  // `name` without flags and variant words.
  std::string place() const;
};

// "Reality", "XHTTP", "Hysteria2".
const char* protocolName(ServerProtocol protocol);

}  // namespace quorvel
