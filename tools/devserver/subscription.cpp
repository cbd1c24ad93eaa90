/*
 * Builds an account's share links from its server entries and packs them into the subscription
 * document. shareLink turns one ServerEntry into a URI whose user part is the account's uuid.
 * subscriptionLinks and hysteriaLinks choose which entries to turn, and both take nothing from the
 * store's servers when Store::isActive is false for the given time. subscriptionDocument joins any
 * list of links into one Base64 text.
 */
#include "subscription.h"

#include <glib.h>

#include <utility>

#include "http_types.h"
#include "large_data.h"
#include "store.h"

namespace quorvel::devserver {

namespace {

// Percent-encodes every character outside the unreserved set, since no reserved characters are let
// through; a label "A B#1" becomes "A%20B%231".
std::string escape(const std::string& s) {
  gchar* e = g_uri_escape_string(s.c_str(), nullptr, FALSE);
  std::string out = e;
  g_free(e);
  return out;
}

// Joins the pairs as k=v with "&". Only the values are escaped, so the keys must already be
// URI-safe; {{"sni","a b"}} gives "sni=a%20b".
std::string query(const std::vector<std::pair<std::string, std::string>>& params) {
  std::string q;
  for (auto& [k, v] : params) {
    if (!q.empty()) q += "&";
    q += k + "=" + escape(v);
  }
  return q;
}

}  // namespace

std::string shareLink(const ServerEntry& s, const Account& a) {
  // The port is left out when it is zero or negative: host "h" with port 443 gives "h:443", and
  // with port 0 just "h".
  std::string hostPort = s.host + (s.port > 0 ? ":" + std::to_string(s.port) : "");
  if (s.kind == "hysteria2") {
    std::vector<std::pair<std::string, std::string>> p = {{"sni", s.sni}};
    if (!s.obfsPassword.empty()) {
      p.emplace_back("obfs", "salamander");
      p.emplace_back("obfs-password", s.obfsPassword);
    }
    return s.scheme + "://" + escape(a.uuid) + "@" + hostPort + "/?" + query(p) + "#" + escape(s.label);
  }
  std::vector<std::pair<std::string, std::string>> p;
  if (s.kind == "xhttp") {
    p = {{"type", "xhttp"}, {"security", "reality"}, {"pbk", s.publicKey}, {"sid", s.shortId}, {"sni", s.sni},
         {"fp", "chrome"},  {"path", s.path},        {"mode", "auto"},      {"encryption", "none"}};
  } else {
    p = {{"type", "tcp"}, {"security", "reality"}, {"pbk", s.publicKey}, {"sid", s.shortId}, {"sni", s.sni},
         {"fp", "chrome"}, {"flow", "xtls-rprx-vision"}, {"encryption", "none"}};
  }
  return "vless://" + a.uuid + "@" + hostPort + "?" + query(p) + "#" + escape(s.label);
}

std::vector<std::string> subscriptionLinks(const State& state, const Account& account,
                                           const std::vector<std::string>& extra, int64_t now, int port) {
  // The extra links are copied in before the activity check, so they head the list even for an
  // inactive account.
  std::vector<std::string> links = extra;
  if (!Store::isActive(account, now)) return links;
  for (const auto& s : state.servers)
    if (s.kind != "hysteria2") links.push_back(shareLink(s, account));
  for (const auto& s : bulkServers(account, port)) links.push_back(shareLink(s, account));
  return links;
}

std::vector<std::string> hysteriaLinks(const State& state, const Account& account, int64_t now) {
  std::vector<std::string> links;
  if (!Store::isActive(account, now)) return links;
  for (const auto& s : state.servers)
    if (s.kind == "hysteria2") links.push_back(shareLink(s, account));
  return links;
}

std::string subscriptionDocument(const std::vector<std::string>& links) {
  std::string text;
  // Every link ends in "\r\n", the last one included; an empty list encodes to an empty string.
  for (const auto& l : links) text += l + "\r\n";
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string out = b64;
  g_free(b64);
  return out;
}

std::string subscriptionUrl(const Account& account, const HttpRequest& request) {
  return request.siteUrl() + "/sub/" + account.subToken;
}

}  // namespace quorvel::devserver
