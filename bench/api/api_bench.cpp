/*
 * Benchmarks the client's reading of subscriptions, console user lists and large JSON answers,
 * plus one signed-in request against a local development server. Each benchmark builds its input
 * once, outside the timed loop, so only decoding or the request itself is measured. Items or bytes
 * handled are reported per iteration so results compare across sizes.
 */
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "api/admin_records.h"
#include "api/documents.h"

#include "api/client.h"
#include "api/endpoints.h"
#include "runtime/loop.h"
#include "runtime/pref_store.h"
#include "support/devserver_process.h"
#include "support/loop_test.h"

namespace {

using nlohmann::json;

void ReadSubscription(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < state.range(0); ++i) {
    // The id ends in i % 10, so only ten distinct ids repeat, while each host and name is unique;
    // every line ends with CRLF.
    text += "vless://00000000-0000-0000-0000-00000000000" + std::to_string(i % 10) +
            "@node" + std::to_string(i) + ".example:443?type=tcp&security=reality&sni=www.example.com"
            "&fp=chrome&pbk=abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG&sid=0123abcd#Node%20" +
            std::to_string(i) + "\r\n";
  }
  // The joined lines are base64-encoded into one body; g_base64_encode allocates, so the text is
  // copied into body and then freed with g_free.
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string body = b;
  g_free(b);
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::readSubscription(body));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReadSubscription)->Arg(50)->Arg(1000);

void ReadConsoleUsers(benchmark::State& state) {
  json list = json::array();
  for (int i = 0; i < state.range(0); ++i) {
    // Two fields are null and the rest are set, so fromJson handles both kinds of value on every
    // record.
    list.push_back({{"id", i}, {"email", "user" + std::to_string(i) + "@example.com"}, {"telegram_id", nullptr},
                    {"marzban_username", "u" + std::to_string(i)}, {"created_at", 1700000000 + i},
                    {"status", "active"}, {"expire", 1800000000}, {"used_traffic", 123456789.0},
                    {"online_at", 1700000500}, {"paid_total_rub", 990}, {"devices_used", 1}, {"devices_limit", 3},
                    {"devices_override", nullptr}});
  }
  std::string body = list.dump();
  for (auto _ : state) {
    json j = quorvel::decodeJsonOrFail(body);
    std::vector<quorvel::AdminUser> users;
    // Reserving j.size() keeps vector growth out of the measured time.
    users.reserve(j.size());
    for (const auto& u : j) users.push_back(quorvel::AdminUser::fromJson(u));
    benchmark::DoNotOptimize(users);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReadConsoleUsers)->Arg(100)->Arg(2000);

// A 5 MB answer of load entries, as a hostile mirror might send: the client's
// decoding (depth check, then parse) next to a plain parse of the same text.
std::string largeAnswer() {
  std::string body = "[";
  // 5u << 20 is 5,242,880 bytes; the loop stops once that size is reached, so the body ends
  // slightly larger. Loads read "0." + i % 100, so i = 7 gives 0.7 and i = 42 gives 0.42.
  for (int i = 0; body.size() < (5u << 20); ++i) {
    if (i) body += ',';
    body += R"({"host":"node)" + std::to_string(i) + R"(.example","load":0.)" + std::to_string(i % 100) + "}";
  }
  return body + "]";
}

void DecodeLargeAnswer(benchmark::State& state) {
  const std::string body = largeAnswer();
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::decodeJson(body));
  state.SetBytesProcessed(state.iterations() * std::int64_t(body.size()));
}
BENCHMARK(DecodeLargeAnswer)->Unit(benchmark::kMillisecond);

void PlainParseOfLargeAnswer(benchmark::State& state) {
  const std::string body = largeAnswer();
  // The same body as DecodeLargeAnswer, so the gap between the two is the cost of the client's
  // extra checks.
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(body));
  state.SetBytesProcessed(state.iterations() * std::int64_t(body.size()));
}
BENCHMARK(PlainParseOfLargeAnswer)->Unit(benchmark::kMillisecond);

// One signed-in GET /me through the failover, TLS connection kept alive.
void MeOverLoopback(benchmark::State& state) {
  setenv("QUORVEL_NO_KEYRING", "1", 1);
  quorvel::test::DevServer server;
  quorvel::test::TempDir dir;
  quorvel::PrefStore prefs(dir.file("prefs.json"));
  prefs.setString("auth_token", server.tokenFor("user@quorvel.test"));
  quorvel::ApiClient api(prefs, {{"m1.localhost", "m2.localhost", "m3.localhost"}, server.port(), server.caFile()});
  for (auto _ : state) {
    // api is passed as a parameter, not captured: a coroutine frame keeps its parameters but not
    // the lambda object's captures.
    quorvel::runUntilDone([](quorvel::ApiClient& api) -> quorvel::Task<void> {
      auto me = co_await api.me();
      benchmark::DoNotOptimize(me);
    }(api));
  }
}
BENCHMARK(MeOverLoopback)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
