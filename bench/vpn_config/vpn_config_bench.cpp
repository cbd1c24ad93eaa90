// Share links to core configurations, and a large subscription to server
// records. Goals: at least 100 000 documents a second on one core; a
// 10 000-link subscription read in under 50 ms.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "vpn/client_config.h"
#include "vpn/server_info.h"
#include "vpn/xray_link.h"

namespace {

using namespace quorvel;

// The link forms the service hands out, in the proportions of a typical
// subscription.
const std::vector<std::string> kLinks = {
    "vless://0b3f9c1e-7d2a-4e55-9a61-2c8d4f1b7e90@nl1.example.net:443?type=tcp&security=reality"
    "&sni=www.microsoft.com&fp=chrome&pbk=Zx9pQk3Lr7uYq1wE5tR8&sid=6ba85179e30d4fc2&flow=xtls-rprx-vision"
    "#%D0%90%D0%BC%D1%81%D1%82%D0%B5%D1%80%D0%B4%D0%B0%D0%BC",
    "vless://0b3f9c1e-7d2a-4e55-9a61-2c8d4f1b7e90@de1.example.net:443?type=xhttp&security=reality"
    "&sni=www.apple.com&fp=chrome&pbk=Zx9pQk3Lr7uYq1wE5tR8&sid=6b&path=%2Fxh&mode=auto"
    "&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%7D#Франкфурт · XHTTP",
    "vless://0b3f9c1e-7d2a-4e55-9a61-2c8d4f1b7e90@cdn.example.net:443?type=ws&security=tls"
    "&host=cdn.example.net&path=%2Fws&sni=cdn.example.net&alpn=h2,http/1.1#Рига",
    "hysteria2://s3cretAuth@fi1.example.net:20443?sni=edge.example.org&obfs=salamander&obfs-password=m4sk"
    "&pinSHA256=3F%3AA1%3A09#Хельсинки · Hysteria",
};

// Cycles through kLinks so each link form is timed in turn. Items processed is one per iteration,
// so the reported rate is documents a second.
void linkToDocument(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    nlohmann::ordered_json doc = xrayConfigFromLink(kLinks[i++ % kLinks.size()]);
    benchmark::DoNotOptimize(doc);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(linkToDocument);

// What connect does: the document, the local inbounds, smart routing, text.
void linkToConfigText(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    std::string text = clientConfig(xrayConfigFromLink(kLinks[i++ % kLinks.size()]), true);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(linkToConfigText);

// Builds count lines, each made from kLinks[n % 4] with its fragment dropped, then given a
// distinct host and name. For n = 5: link 1, the three characters after '@' replaced by "s5.",
// then "#Стамбул · Резерв [n5]" and a newline.
std::string subscription(size_t count) {
  const char* cities[] = {"Амстердам", "Франкфурт", "Хельсинки", "Москва › Нидерланды", "🇯🇵 Токио",
                          "Стамбул · Резерв", "Атлантида"};
  std::string text;
  for (size_t n = 0; n < count; ++n) {
    std::string link = kLinks[n % kLinks.size()];
    link = link.substr(0, link.find('#'));
    link.replace(link.find('@') + 1, 3, "s" + std::to_string(n) + ".");
    // cities has 7 entries, matching the n % 7 index.
    text += link + "#" + cities[n % 7] + " [n" + std::to_string(n) + "]\n";
  }
  return text;
}

void subscriptionToServers(benchmark::State& state) {
  // The text is built before the timed loop, so only splitting and parsing are measured.
  const std::string text = subscription(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<VpnServer> servers;
    std::string_view rest = text;
    while (!rest.empty()) {
      // The text splits on '\n'. A final piece without a newline is taken whole and empties rest.
      // Since every generated line ends in '\n', the loop stops with rest empty after the last
      // line.
      size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (auto s = VpnServer::tryParse(line)) servers.push_back(std::move(*s));
    }
    // tryParse dropping any line makes the count differ from the argument, and the run is reported
    // as an error instead of a rate.
    if (servers.size() != static_cast<size_t>(state.range(0))) state.SkipWithError("links lost");
    benchmark::DoNotOptimize(servers);
  }
  // Items are links, so the rate reads as links a second across all iterations.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(subscriptionToServers)->Arg(10000)->Unit(benchmark::kMillisecond);

// The labels a server list page derives for every row.
void serverLabels(benchmark::State& state) {
  std::vector<VpnServer> servers;
  // The 1000 servers are parsed once before the timed loop, using the same splitting as above.
  std::string text = subscription(1000);
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    if (auto s = VpnServer::tryParse(rest.substr(0, end))) servers.push_back(std::move(*s));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  for (auto _ : state) {
    for (const VpnServer& s : servers) {
      benchmark::DoNotOptimize(s.displayName());
      benchmark::DoNotOptimize(s.variantLabel());
      benchmark::DoNotOptimize(s.flag());
    }
  }
  // Items are rows: three labels per server per iteration.
  state.SetItemsProcessed(state.iterations() * servers.size());
}
BENCHMARK(serverLabels);

}  // namespace

BENCHMARK_MAIN();
