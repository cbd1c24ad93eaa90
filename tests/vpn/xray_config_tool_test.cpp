// The quorvel-xray-config program, run as a real process.
#include <gtest/gtest.h>
#include <glib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vpn/client_config.h"
#include "vpn/xray_link.h"

namespace quorvel {
namespace {

// Outcome of one child run. exitCode stays -1 when the binary is missing or the spawn fails, and
// no assertion here expects -1, so those cases show up as failures.
struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the built tool synchronously and captures stdout and stderr whole. args is taken by value
// because argv needs mutable char* pointers into these strings, which must stay alive until
// g_spawn_sync returns.
ToolRun runTool(std::vector<std::string> args) {
  std::string program = std::string(QUORVEL_BUILD_DIR) + "/quorvel-xray-config";
  // A missing binary becomes a test failure that names the expected path, instead of a spawn
  // error.
  if (!g_file_test(program.c_str(), G_FILE_TEST_IS_EXECUTABLE)) {
    ADD_FAILURE() << "build the quorvel-xray-config target first: " << program;
    return {};
  }
  std::vector<char*> argv{program.data()};
  for (auto& a : args) argv.push_back(a.data());
  // g_spawn_sync reads argv up to a terminating null pointer.
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  ToolRun run;
  // With null working directory and environment the child inherits the test's own. Without
  // G_SPAWN_SEARCH_PATH the absolute program path is run as is.
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error)) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return run;
  }
  run.out = out;
  run.err = err;
  g_free(out);
  g_free(err);
  // g_spawn_check_wait_status succeeds only for a normal exit with code 0; otherwise WEXITSTATUS
  // supplies the code. In these tests that is 1 for refused links and 2 for usage errors.
  run.exitCode = g_spawn_check_wait_status(status, nullptr) ? 0 : WEXITSTATUS(status);
  return run;
}

const char* const kLink =
    "vless://0b3f9c1e-7d2a-4e55-9a61-2c8d4f1b7e90@nl1.example.net:443?type=xhttp&security=reality"
    "&sni=www.apple.com&fp=chrome&pbk=Zx9pQk3Lr7&sid=6b&path=%2Fx&mode=stream-one#Амстердам · XHTTP";

// Each --route value is checked twice. stdout must equal clientConfigDocument dumped with
// two-space indent plus a newline, and its reparse must equal clientConfig's compact text. Only
// "smart" turns bypassRu on.
TEST(XrayConfigToolTest, PrintsTheDocumentConnectWrites) {
  using nlohmann::ordered_json;
  for (const auto& [route, bypassRu] : {std::pair{"smart", true}, {"custom", false}, {"off", false}}) {
    ToolRun run = runTool({kLink, "--route", route});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Same text as the document pretty-printed in document order; parsing it
    // back gives exactly the compact text the core would read.
    ordered_json expected = clientConfigDocument(xrayConfigFromLink(kLink), bypassRu);
    EXPECT_EQ(run.out, expected.dump(2) + "\n") << route;
    EXPECT_EQ(ordered_json::parse(run.out).dump(), clientConfig(xrayConfigFromLink(kLink), bypassRu)) << route;
  }
  // Smart is the default.
  EXPECT_EQ(runTool({kLink}).out, runTool({kLink, "--route", "smart"}).out);
}

// Exit code 1 puts the refusal on stderr with nothing on stdout. That is the user sentence for an
// unsupported scheme, "url is invalid" for an upper-case vless scheme, and an "Exception:
// "-prefixed text for a port above 65535. An unknown --route value is a usage error with code 2.
TEST(XrayConfigToolTest, RefusedLinksPrintTheirTextAndExitOne) {
  ToolRun unsupported = runTool({"trojan://pw@t.example:443"});
  EXPECT_EQ(unsupported.exitCode, 1);
  EXPECT_EQ(unsupported.out, "");
  EXPECT_EQ(unsupported.err, "Этот протокол появится в следующем обновлении — выберите другой сервер\n");
  ToolRun invalid = runTool({"VLESS://id@v.example"});
  EXPECT_EQ(invalid.exitCode, 1);
  EXPECT_EQ(invalid.err, "url is invalid\n");
  ToolRun badPort = runTool({"vless://id@v.example:99999"});
  EXPECT_EQ(badPort.exitCode, 1);
  EXPECT_EQ(badPort.err.rfind("Exception: ", 0), 0u) << badPort.err;
  EXPECT_EQ(runTool({kLink, "--route", "sideways"}).exitCode, 2);
}

// Asking for help is no link; an unknown option is no link either.
TEST(XrayConfigToolTest, HelpPrintsUsageAndOptionsAreNeverLinks) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {kLink, "--help"}}) {
    ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, 0) << args[0];
    EXPECT_EQ(run.out.rfind("usage: quorvel-xray-config LINK", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
  // A misspelt long option, an unknown short option and no arguments at all each exit 2, with
  // usage on stderr and nothing on stdout.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--rout", "off", kLink}, {"-x"}, {}}) {
    ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage:"), std::string::npos);
  }
}

// --server prints the VpnServer record as JSON in a fixed key order. exit is null for one hop and
// the exit label for two, and an unsupported scheme exits 1.
TEST(XrayConfigToolTest, ServerMode) {
  ToolRun run = runTool({"--server", kLink});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(nlohmann::ordered_json::parse(run.out).dump(),
            std::string(R"({"url":")") + kLink +
                R"(","name":"Амстердам · XHTTP","exit":null,"host":"nl1.example.net","port":443,"protocol":"xhttp",)"
                R"("displayName":"Нидерланды, Амстердам","placeKey":"Амстердам · XHTTP|nl1.example.net",)"
                R"("variantLabel":"XHTTP","flag":"🇳🇱"})");
  ToolRun twoHop = runTool({"--server", "hy2://a@ru.example:8443#Москва > Рига"});
  ASSERT_EQ(twoHop.exitCode, 0);
  EXPECT_EQ(nlohmann::ordered_json::parse(twoHop.out)["exit"], "Рига");
  EXPECT_EQ(runTool({"--server", "ss://abc@s.example:1"}).exitCode, 1);
}

}  // namespace
}  // namespace quorvel
