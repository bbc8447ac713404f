/*
 * Checks how client settings are put together: server addresses are parsed from text, JSON is laid
 * over the built-in defaults, and environment variables are laid over both. The environment comes
 * in as a lookup function, so each test supplies its own variables and leaves those of the process
 * alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "client/deployment_settings.h"
#include "core/version.h"

namespace kop::client {
namespace {

// The lambda keeps its own copy of the map, so the lookup stays valid after the argument is gone.
// An absent name gives nullopt, which differs from a variable set to an empty string.
DeploymentSettings::EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars](const std::string& k) -> std::optional<std::string> {
    auto it = vars.find(k);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
}

// Ports 1 and 65535 are the accepted limits, with 0 and 65536 refused beside them. An IPv6 host
// needs brackets, since in "::1:7350" nothing marks where the host ends.
TEST(ServerAddress, ParsesHostAndPort) {
  const std::pair<const char*, const char*> good[] = {
      {"127.0.0.1:7350", "127.0.0.1:7350"}, {"localhost:1", "localhost:1"}, {"[::1]:65535", "[::1]:65535"}};
  for (auto [in, want] : good) {
    auto a = parseServerAddress(in);
    ASSERT_TRUE(a) << in;
    EXPECT_EQ(a->text(), want);
  }
  for (const char* bad : {"", "127.0.0.1", "127.0.0.1:", ":7350", "host:0", "host:65536", "host:12a", "::1:7350",
                          "[::1]7350", "host:123456"})
    EXPECT_FALSE(parseServerAddress(bad)) << bad;
}

TEST(DeploymentSettings, ShippedFileLoadsWithLoopbackRegions) {
  DeploymentSettings s;
  std::string error;
  ASSERT_TRUE(s.load(std::string(KOP_CONTENT_DIR) + "/settings/client.json", envOf({}), &error)) << error;
  EXPECT_EQ(s.version, appVersion());
  ASSERT_FALSE(s.appIds.empty());
  // Pointing one of these regions in the shipped file at another host makes this fail.
  for (const char* region : {"asia", "kr", "jp", "us", "eu"}) EXPECT_EQ(s.serverFor(region).host, "127.0.0.1");
  EXPECT_EQ(s.streamRate, 20);
  EXPECT_EQ(s.sendRate, 33);
}

TEST(DeploymentSettings, FileThenEnvironmentOverride) {
  DeploymentSettings s;
  ASSERT_TRUE(s.loadJsonText(R"({"appIds": ["one", "two"], "regions": {"eu": "127.0.0.3:9000"},
      "goldenBoxAccounts": ["vip@example.com"], "values": {"urlFeedback": "https://feedback", "urlShop": "https://shop"}})"));
  EXPECT_EQ(s.appIds, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(s.serverFor("eu").text(), "127.0.0.3:9000");
  // The file gives no "usw", which must resolve to the same address as "us". Comparing the two
  // results keeps the test independent of the address itself.
  EXPECT_EQ(s.serverFor("usw").text(), s.serverFor("us").text());
  EXPECT_EQ(s.serverFor("mars").text(), s.serverFor("asia").text());  // unknown: the default region
  EXPECT_TRUE(DeploymentSettings::listContains(s.goldenBoxAccounts, "vip@example.com"));
  EXPECT_FALSE(DeploymentSettings::listContains(s.goldenBoxAccounts, ""));

  // KOPRATU_URL_FEEDBACK is the name; the older run-together spelling still counts, and loses to it.
  s.applyEnvironment(envOf({{"KOPRATU_SERVER", "127.0.0.5:7400"},
                            {"KOPRATU_URL_FEEDBACK", "https://other"},
                            {"KOPRATU_URLFEEDBACK", "https://older"},
                            {"KOPRATU_URLSHOP", "https://older-shop"}}));
  EXPECT_EQ(s.serverFor("eu").text(), "127.0.0.5:7400");
  EXPECT_EQ(s.serverFor("asia").text(), "127.0.0.5:7400");
  EXPECT_EQ(s.value("urlFeedback"), "https://other");
  EXPECT_EQ(s.value("urlShop"), "https://older-shop");
  // An unknown key reads as an empty string, not as an error.
  EXPECT_EQ(s.value("notThere"), "");
}

// Valid JSON is not enough: a list at the top level gets the same reason as broken text. An empty
// appIds list is refused, while leaving the key out is fine, as the region-only file in the next
// test shows.
TEST(DeploymentSettings, BadFilesAreRefusedWithAReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"not json", "not a JSON object"},
      {"[1,2]", "not a JSON object"},
      {R"({"appIds": []})", "at least one"},
      {R"({"regions": {"eu": "nowhere"}})", "bad address"},
      {R"({"sendRate": "fast"})", "bad settings value"},
      {R"({"streamRate": 0})", "at least 1"},
  };
  for (auto [text, reason] : cases) {
    DeploymentSettings s;
    std::string error;
    EXPECT_FALSE(s.loadJsonText(text, &error)) << text;
    EXPECT_NE(error.find(reason), std::string::npos) << text << " -> " << error;
  }
}

// A missing file counts as success, so a client without one still starts from the defaults.
TEST(DeploymentSettings, MissingFileKeepsDefaultsAndTheEnvironmentCanNameAnother) {
  DeploymentSettings s;
  EXPECT_TRUE(s.load("/nonexistent/settings.json", envOf({})));
  EXPECT_EQ(s.serverFor("asia").text(), "127.0.0.1:7350");

  auto file = std::filesystem::temp_directory_path() / ("kop-settings-" + std::to_string(::getpid()) + ".json");
  // The temporary stream closes at the end of this statement, so the text is on disk before load
  // reads it.
  std::ofstream(file) << R"({"regions": {"asia": "127.0.0.9:1234"}})";
  DeploymentSettings t;
  // The path passed in does not exist, so this address can only come from the file that the
  // variable names.
  EXPECT_TRUE(t.load("/nonexistent/settings.json", envOf({{"KOPRATU_SETTINGS", file.string()}})));
  EXPECT_EQ(t.serverFor("asia").text(), "127.0.0.9:1234");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace kop::client
