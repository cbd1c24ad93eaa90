/*
 * Resolves the host of a share link to IPv4 address texts for the full-tunnel setup. A literal
 * address is used directly; otherwise an asynchronous resolver lookup runs, limited in time and
 * count, and every failure becomes an empty list.
 */
#include "vpn/tun_config.h"

#include <gio/gio.h>

#include <algorithm>

#include "runtime/async.h"
#include "runtime/errors.h"
#include "vpn/xray_link.h"

namespace quorvel {

namespace {

constexpr unsigned kLookupMs = 3000;
constexpr size_t kMaxAddresses = 8;

Task<std::vector<std::string>> lookupIpv4(std::string host) {
  // The default resolver comes with a reference, dropped once the lookup finishes and before any
  // error is raised.
  GResolver* resolver = g_resolver_get_default();
  GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_resolver_lookup_by_name_with_flags_async(resolver, host.c_str(), G_RESOLVER_NAME_LOOKUP_FLAGS_IPV4_ONLY, c, cb,
                                               d);
  });
  GError* error = nullptr;
  GList* addresses = g_resolver_lookup_by_name_with_flags_finish(resolver, res, &error);
  g_object_unref(resolver);
  throwIfError(error);
  std::vector<std::string> result;
  for (GList* l = addresses; l; l = l->next) {
    auto* address = G_INET_ADDRESS(l->data);
    // Duplicates are skipped and the loop stops at kMaxAddresses; the family check stays even
    // though the lookup asks for IPv4 only.
    if (g_inet_address_get_family(address) != G_SOCKET_FAMILY_IPV4) continue;
    gchar* text = g_inet_address_to_string(address);
    std::string s = text;
    g_free(text);
    if (std::find(result.begin(), result.end(), s) == result.end()) result.push_back(s);
    if (result.size() == kMaxAddresses) break;
  }
  g_resolver_free_addresses(addresses);
  co_return result;
}

}  // namespace

Task<std::vector<std::string>> serverAddressesFor(std::string link) {
  try {
    std::string host = parseShareLink(trimSpace(link)).host;
    if (host.empty()) co_return std::vector<std::string>{};
    // A literal needs no lookup: an IPv4 literal is returned as given, and an IPv6 one gives an
    // empty list.
    if (GInetAddress* literal = g_inet_address_new_from_string(host.c_str())) {
      bool v4 = g_inet_address_get_family(literal) == G_SOCKET_FAMILY_IPV4;
      g_object_unref(literal);
      co_return v4 ? std::vector<std::string>{host} : std::vector<std::string>{};
    }
    co_return co_await withTimeout(kLookupMs, lookupIpv4(host));
  } catch (...) {
    co_return std::vector<std::string>{};
  }
}

}  // namespace quorvel
