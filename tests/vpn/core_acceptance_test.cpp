// The documents the client writes, checked by a real VLESS core (Debian's
// v2ray, which reads the same configuration dialect) in its test mode. Only
// the transports that core speaks are here; REALITY, xhttp, gRPC and Hysteria
// are covered by the document tables.
#include <gtest/gtest.h>
#include <glib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/core_fixture.h"
#include "support/loop_test.h"
#include "vpn/client_config.h"
#include "vpn/xray_link.h"

namespace quorvel {
namespace {

// exitCode stays -1 when the core could not be started. output then holds the spawn error, and
// otherwise the core's standard output.
struct CoreCheck {
  int exitCode = -1;
  std::string output;
};

// Runs the core's test mode on one file. V2RAY_LOCATION_ASSET points at assetDir so the core finds
// the geo files there. Standard error is discarded and only standard output is kept.
CoreCheck testWithCore(const std::string& v2ray, const std::string& assetDir, const std::string& configFile) {
  std::vector<std::string> args{v2ray, "-test", "-config", configFile};
  std::vector<char*> argv;
  // argv points into the strings held by args, so args must live until the spawn returns. The list
  // ends in nullptr, as g_spawn_sync requires.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar** env = g_get_environ();
  // g_environ_setenv returns the array to use from now on, which is why env is reassigned before
  // being freed with g_strfreev.
  env = g_environ_setenv(env, "V2RAY_LOCATION_ASSET", assetDir.c_str(), TRUE);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  CoreCheck check;
  if (g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr, &status,
                   &error)) {
    // A clean exit gives 0. Otherwise the raw wait status is decoded with WEXITSTATUS.
    check.exitCode = g_spawn_check_wait_status(status, nullptr) ? 0 : WEXITSTATUS(status);
    check.output = out ? out : "";
  } else {
    // On spawn failure only the message is kept, and exitCode stays -1, so the check fails and
    // prints the reason.
    check.output = error->message;
    g_error_free(error);
  }
  g_free(out);
  g_strfreev(env);
  return check;
}

// Skips rather than fails when no v2ray is on PATH.
TEST(CoreAcceptanceTest, RealCoreAcceptsTheDocuments) {
  gchar* found = g_find_program_in_path("v2ray");
  if (!found) GTEST_SKIP() << "Debian's v2ray is not installed";
  const std::string v2ray = found;
  g_free(found);

  test::TempDir dir;
  // The rules reference geosite and geoip lists, so the core needs these files to accept the
  // documents.
  test::writeGeoFiles(dir.path());
  const std::string id = "5783a3e7-e373-51cd-8642-c83782b807c5";
  // One link per transport this core speaks, all aimed at loopback. Test mode only loads the
  // configuration, so no server has to listen.
  const std::vector<std::string> links = {
      "vless://" + id + "@127.0.0.1:20443",
      "vless://" + id + "@127.0.0.1:20443?type=tcp&security=tls&sni=a.localhost&fp=chrome&alpn=h2,http/1.1",
      "vless://" + id + "@127.0.0.1:20443?type=tcp&headerType=http&host=a.localhost&path=/x",
      "vless://" + id + "@127.0.0.1:20443?type=ws&security=tls&host=a.localhost&path=%2Fws",
      "vless://" + id + "@127.0.0.1:20443?type=h2&security=tls&host=a.localhost&path=/h2",
      "vless://" + id + "@127.0.0.1:20443?type=kcp&headerType=wechat-video&seed=s33d",
      "vless://" + id + "@127.0.0.1:20443?type=quic&quicSecurity=aes-128-gcm&key=k&headerType=srtp",
  };
  for (const std::string& link : links) {
    for (bool bypassRu : {true, false}) {
      // The same file is overwritten for each link and flag pair.
      const std::string file = dir.file("quorvel-xray.json");
      test::writeFile(file, clientConfig(xrayConfigFromLink(link), bypassRu));
      CoreCheck check = testWithCore(v2ray, dir.path(), file);
      EXPECT_EQ(check.exitCode, 0) << link << " bypassRu " << bypassRu << "\n" << check.output;
    }
  }
}

}  // namespace
}  // namespace quorvel
