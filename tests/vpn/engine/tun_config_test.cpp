// Server addresses for the tunnel service. Name lookups go to a resolver that
// answers from a table (no outside DNS in tests), or to GLib's own for
// "localhost".
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <map>

#include "support/loop_test.h"
#include "vpn/tun_config.h"

namespace {

// GObject instance and class structs: each starts with its parent struct, as G_DEFINE_TYPE
// requires, and adds no fields.
struct TableResolver {
  GResolver parent;
};
struct TableResolverClass {
  GResolverClass parent;
};

// Shared with the lookup callbacks, which are plain functions and cannot capture. SetUp resets the
// count before each test.
int lookups = 0;
GResolverNameLookupFlags lastFlags = G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT;

// Builds a GList of new GInetAddress objects. g_resolver_free_addresses frees the list and its
// addresses once the task's result is released.
GList* addressesOf(const std::vector<const char*>& texts) {
  GList* list = nullptr;
  for (auto* t : texts) list = g_list_append(list, g_inet_address_new_from_string(t));
  return list;
}

// Counts each lookup, records the flags and answers from a fixed table. Only slow.test answers
// later; every other name completes the task before returning.
void lookupWithFlagsAsync(GResolver* resolver, const gchar* host, GResolverNameLookupFlags flags,
                          GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
  ++lookups;
  lastFlags = flags;
  GTask* task = g_task_new(resolver, cancellable, callback, data);
  std::string name = host;
  // Thirteen entries with duplicates and one IPv6 address. Keeping IPv4 addresses in order and
  // skipping repeats gives .1, .2, .3, .4, .5, .6, .7, .8 before .9 and .10, which is what the
  // FirstEightDistinctIpv4 case expects.
  if (name == "many.test") {
    g_task_return_pointer(task,
                          addressesOf({"10.0.0.1", "10.0.0.2", "10.0.0.1", "10.0.0.3", "2001:db8::5", "10.0.0.4",
                                       "10.0.0.5", "10.0.0.2", "10.0.0.6", "10.0.0.7", "10.0.0.8", "10.0.0.9",
                                       "10.0.0.10"}),
                          GDestroyNotify(g_resolver_free_addresses));
  } else if (name == "one.test") {
    g_task_return_pointer(task, addressesOf({"192.0.2.44"}), GDestroyNotify(g_resolver_free_addresses));
  } else if (name == "slow.test") {
    // Answers long after the engine stopped waiting.
    g_timeout_add(5000, +[](gpointer t) -> gboolean {
      g_task_return_pointer(G_TASK(t), addressesOf({"192.0.2.99"}), GDestroyNotify(g_resolver_free_addresses));
      g_object_unref(t);
      return G_SOURCE_REMOVE;
    }, task);
    return;
  } else {
    // Any other name fails with NOT_FOUND.
    g_task_return_new_error(task, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no such name: %s", host);
  }
  g_object_unref(task);
}

// The flagless entry point forwards with default flags, so both paths share the counter and the
// table.
void lookupAsync(GResolver* resolver, const gchar* host, GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
  lookupWithFlagsAsync(resolver, host, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, c, cb, d);
}

// One finish function serves both lookup variants; it hands the GList and ownership of it to the
// caller.
GList* lookupFinish(GResolver*, GAsyncResult* result, GError** error) {
  return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}

}  // namespace

// Generates table_resolver_get_type and expects the init functions defined below.
G_DEFINE_TYPE(TableResolver, table_resolver, G_TYPE_RESOLVER)

static void table_resolver_init(TableResolver*) {}
// Only the async name-lookup virtual functions are replaced, with and without flags; the others
// keep GResolver's defaults.
static void table_resolver_class_init(TableResolverClass* klass) {
  auto* r = G_RESOLVER_CLASS(klass);
  r->lookup_by_name_async = lookupAsync;
  r->lookup_by_name_finish = lookupFinish;
  r->lookup_by_name_with_flags_async = lookupWithFlagsAsync;
  r->lookup_by_name_with_flags_finish = lookupFinish;
}

namespace quorvel {
namespace {

// The result starts as "(not run)" so that a task that never assigns shows up as a mismatch
// instead of looking like an empty list.
std::vector<std::string> addressesFor(const std::string& link, unsigned watchdogMs = 10000) {
  std::vector<std::string> result{"(not run)"};
  test::runTask(
      [](std::string l, std::vector<std::string>* out) -> Task<void> { *out = co_await serverAddressesFor(l); }(
          link, &result),
      watchdogMs);
  return result;
}

class WithTableResolver : public ::testing::Test {
 protected:
  // g_resolver_get_default returns a new reference, kept for TearDown. The default resolver takes
  // its own reference to the table, so the local one is dropped at once.
  void SetUp() override {
    previous = g_resolver_get_default();
    GResolver* table = G_RESOLVER(g_object_new(table_resolver_get_type(), nullptr));
    g_resolver_set_default(table);
    g_object_unref(table);
    lookups = 0;
  }
  // Restores the previous default and releases the reference taken in SetUp.
  void TearDown() override {
    g_resolver_set_default(previous);
    g_object_unref(previous);
  }
  GResolver* previous = nullptr;
};

struct AddressCase {
  const char* name;
  const char* link;
  std::vector<std::string> expected;
  // The number of lookups expected to reach the table resolver.
  int lookups;
};

class ServerAddresses : public WithTableResolver, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(ServerAddresses, FromTheLinksHost) {
  EXPECT_EQ(addressesFor(GetParam().link), GetParam().expected);
  EXPECT_EQ(lookups, GetParam().lookups);
  // The flags are checked only when a lookup happened; every lookup must ask for IPv4 only.
  if (GetParam().lookups) {
    EXPECT_EQ(lastFlags, G_RESOLVER_NAME_LOOKUP_FLAGS_IPV4_ONLY);
  }
}

// Literal IPv4 hosts need no lookup, IPv6 literals give nothing, and surrounding spaces are
// trimmed. Empty hosts, non-links and a port above 65535 are rejected before any lookup is made.
INSTANTIATE_TEST_SUITE_P(
    Links, ServerAddresses,
    ::testing::Values(
        AddressCase{"Ipv4Literal", "vless://id@203.0.113.7:443?type=tcp#x", {"203.0.113.7"}, 0},
        AddressCase{"Ipv6Literal", "vless://id@[2001:db8::1]:443?type=tcp", {}, 0},
        AddressCase{"FirstEightDistinctIpv4",
                    "  vless://id@many.test:443?security=reality#far  ",
                    {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6", "10.0.0.7", "10.0.0.8"},
                    1},
        AddressCase{"HysteriaLink", "hysteria2://secret@one.test/?sni=x", {"192.0.2.44"}, 1},
        AddressCase{"FailedLookup", "vless://id@unknown.test:443", {}, 1},
        AddressCase{"EmptyHost", "vless://id@:443", {}, 0},
        AddressCase{"NotALink", "just some words", {}, 0},
        AddressCase{"BrokenPort", "vless://id@one.test:99999", {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// slow.test answers after 5 s, but the call gives up with an empty list at about 3 s. The 2900 ms
// lower bound allows for timer slack, and the 10 s watchdog leaves room above it.
TEST_F(WithTableResolver, ALateAnswerGivesAnEmptyListAfterThreeSeconds) {
  gint64 start = g_get_monotonic_time();
  EXPECT_EQ(addressesFor("vless://id@slow.test:443", 10000), std::vector<std::string>{});
  EXPECT_GE((g_get_monotonic_time() - start) / 1000, 2900);
}

// Uses GLib's own resolver; since lookups ask for IPv4 only, every address for localhost must
// start with "127.".
TEST(ServerAddressesReal, LocalhostResolvesToLoopback) {
  auto list = addressesFor("vless://id@localhost:443");
  ASSERT_FALSE(list.empty());
  for (auto& a : list) EXPECT_EQ(a.rfind("127.", 0), 0u) << a;
}

}  // namespace
}  // namespace quorvel
