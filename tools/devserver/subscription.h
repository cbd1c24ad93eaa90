#pragma once
// Share links of the account's servers and the subscription document: Base64
// of the links, one per line, with "\r\n" line ends.
#include <string>
#include <vector>

namespace quorvel::devserver {

struct Account;
struct ServerEntry;
struct HttpRequest;
struct State;

// The share link of one server for one account (its VLESS user id or
// Hysteria password is the account's uuid).
std::string shareLink(const ServerEntry& server, const Account& account);

// The links of the subscription document: `extra` first, then the account's
// VLESS servers, then its generated ones pointing at `port` (none for an
// account that is not active).
std::vector<std::string> subscriptionLinks(const State& state, const Account& account,
                                           const std::vector<std::string>& extra, int64_t now, int port);
// The Hysteria 2 links, delivered apart from the subscription.
std::vector<std::string> hysteriaLinks(const State& state, const Account& account, int64_t now);

std::string subscriptionDocument(const std::vector<std::string>& links);

// "https://DOMAIN:PORT/sub/TOKEN" on the mirror domain of the request.
std::string subscriptionUrl(const Account& account, const HttpRequest& request);

}  // namespace quorvel::devserver
