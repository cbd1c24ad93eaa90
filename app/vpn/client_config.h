#pragma once
// The configuration step of connect: the local inbounds the desktop uses plus
// the split routing, on top of the document a share link gave.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace quorvel {

inline constexpr int kDefaultSocksPort = 10808;
inline constexpr int kDefaultHttpPort = 10809;

// The finished document: inbounds replaced by the local SOCKS and HTTP proxy
// inbounds on 127.0.0.1, then applySplitRouting with `bypassRu`.
nlohmann::ordered_json clientConfigDocument(nlohmann::ordered_json doc, bool bypassRu,
                                            int socksPort = kDefaultSocksPort,
                                            int httpPort = kDefaultHttpPort);

// The same document as compact JSON text, as the core reads it.
std::string clientConfig(nlohmann::ordered_json doc, bool bypassRu, int socksPort = kDefaultSocksPort,
                         int httpPort = kDefaultHttpPort);

}  // namespace quorvel
